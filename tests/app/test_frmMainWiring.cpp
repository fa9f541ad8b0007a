// The window hands the user list, the profile answers and the two settings
// dialogs to their own classes.
#include "ModalProbe.h"
#include "RecordingBot.h"
#include "SecretStore.h"
#include "frmChannel.h"
#include "frmMain.h"
#include "frmProfile.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each test starts with a shown window and a user list holding Alice in row 0 and Bob in row 1.
// The tests pick a user by row number, so the order of these names matters.
class WindowWiring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A temporary directory for each test, so the check for config.ini in the last test can't
        // be met by a file from elsewhere.
        window.setProgramDirectory(dir.path());
        window.setSecretStore(&store);
        window.show();
        for (const char *name : {"Alice", "Bob"})
            window.lstChannel->addItem(name);
    }

    QTemporaryDir dir;
    MemorySecretStore store;
    RecordingBot bot;
    // Declared last and so destroyed first, while the bot and the store it holds pointers to still
    // exist.
    frmMain window{&bot};
};

TEST_F(WindowWiring, RightClickPopsTheChannelMenuForTheSelectedUser)
{
    window.lstChannel->setCurrentRow(1);
    QStringList captions;
    // Set up before the click: the captions are compared as soon as lstChannel_MouseUp returns, so
    // they must be gathered during that call.
    ModalProbe probe(
        [&](QWidget *popup) {
            for (QAction *a : static_cast<QMenu *>(popup)->actions())
                captions << a->text();
        },
        ModalProbe::Popup);
    const QRect row = window.lstChannel->visualItemRect(window.lstChannel->item(1));
    window.lstChannel_MouseUp(Qt::RightButton, Qt::NoModifier, row.center().x(), row.center().y());
    EXPECT_EQ(probe.seen(), 1);
    // QMenu::actions() lists separators as well, so they count towards the 16.
    EXPECT_EQ(captions.size(), 16);
    EXPECT_TRUE(captions.contains("&Designate"));

    window.channelWindow()->mnuKick->trigger();
    // The whisper takes its message from the send box and empties it; the kick before it needs
    // only the selected name.
    window.txtSend->setText("hello there");
    window.channelWindow()->mnuWhisper->trigger();
    EXPECT_EQ(bot.sent, (QStringList{"/kick Bob", "/w Bob hello there"}));
    EXPECT_TRUE(window.txtSend->text().isEmpty());
}

TEST_F(WindowWiring, ProfileAnswersFillTheViewer)
{
    window.lstChannel->setCurrentRow(0);
    window.channelWindow()->mnuProfile->trigger();
    EXPECT_EQ(bot.profileRequests,
              QStringList{"1 Alice Profile\\Age,Profile\\Sex,Profile\\Description,Profile\\Location"});

    emit bot.ProfileData("Profile\\Sex", "f");
    // The first answer creates the dialog but leaves it hidden. A null here ends the test before
    // the lines below use the pointer.
    ASSERT_NE(window.profileViewer()->dialog(), nullptr);
    EXPECT_FALSE(window.profileViewer()->dialog()->isVisible());
    // The description brings the dialog up, even though age and location were asked for and have
    // not been answered.
    emit bot.ProfileData("Profile\\Description", "Trivia fan");
    EXPECT_TRUE(window.profileViewer()->dialog()->isVisible());
    EXPECT_EQ(window.profileViewer()->dialog()->txtDescription->toPlainText(), "Trivia fan");
    EXPECT_EQ(window.profileViewer()->dialog()->txtSex->text(), "f");
    EXPECT_EQ(window.profileViewer()->dialog()->windowTitle(), "Profile Lookup: Alice");
}

TEST_F(WindowWiring, SettingsMenuItemsOpenTheirDialogsModal)
{
    const struct
    {
        void (frmMain::*open)();
        const char *title;
    } items[] = {
        {&frmMain::mnuBotSettingsItem_Click, "Bot Settings"},
        {&frmMain::mnuMessage_Click, "Message Editor"},
    };
    for (const auto &item : items) {
        // Fresh for each item: a dialog that never opens leaves it empty and fails the comparison,
        // instead of passing on the previous title.
        QString seen;
        ModalProbe probe([&](QWidget *dialog) { seen = dialog->windowTitle(); });
        (window.*item.open)();
        EXPECT_EQ(seen, item.title);
    }
    // Closed without Apply: nothing written.
    EXPECT_FALSE(QFile::exists(dir.filePath("config.ini")));
}

} // namespace
