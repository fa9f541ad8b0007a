#include "DataFiles.h"
#include "DialogFixture.h"
#include "SecretStore.h"
#include "frmSettings.h"
#include "modINI.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace {

class SettingsTest : public ::testing::Test
{
protected:
    // A dialog over `dir` whose error messages land in m_errors.
    std::unique_ptr<frmSettings> open(const ConfigDir &dir)
    {
        m_files = std::make_unique<DataFiles>(dir.path());
        auto dialog = std::make_unique<frmSettings>(m_store, *m_files);
        dialog->setErrorReporter([this](const QString &message) { m_errors << message; });
        return dialog;
    }

    std::optional<QString> storedPassword(const ConfigDir &dir)
    {
        const auto it = m_store.entries.constFind(PasswordEntryName(dir.path()));
        return it == m_store.entries.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }

    MemorySecretStore m_store;
    std::unique_ptr<DataFiles> m_files;
    QStringList m_errors;
};

// A password that was never set shows as an empty field and stays unset:
// "n/a" is no password to log on with.
TEST_F(SettingsTest, NoConfigFileShowsNotSetAndApplyWritesItBack)
{
    ConfigDir dir;
    auto dialog = open(dir);
    for (QLineEdit *box : {dialog->txtUsername, dialog->txtHomeChannel, dialog->txtOwner, dialog->txtHintDelay,
                           dialog->txtQuestionDelay})
        EXPECT_EQ(box->text(), QStringLiteral("n/a")) << box->objectName().toStdString();
    EXPECT_EQ(dialog->txtPassword->text(), QString());
    EXPECT_EQ(dialog->txtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->txtTrigger->text(), QStringLiteral("n"));
    EXPECT_EQ(dialog->txtClient->currentIndex(), -1);
    EXPECT_EQ(dialog->txtClient->currentText(), QString());
    EXPECT_EQ(dialog->txtServer->currentText(), QString());

    dialog->btnApply->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dir.config(), readBytes(fixturePath("settings_none_applied.ini")));
    EXPECT_EQ(storedPassword(dir), std::nullopt);
    EXPECT_TRUE(m_errors.isEmpty());
}

// Brood War selected, a server of the operator's own kept as it is, a
// two-character trigger cut to one, and the old Password key moved into
// the store.
TEST_F(SettingsTest, FullFileRoundTripsAndThePasswordLeavesTheFile)
{
    ConfigDir dir("settings_full.ini");
    auto dialog = open(dir);
    EXPECT_EQ(dialog->txtUsername->text(), QStringLiteral("brainwick"));
    EXPECT_EQ(dialog->txtPassword->text(), QStringLiteral("hunter2"));
    EXPECT_EQ(dialog->txtPassword->displayText(), QString(7, dialog->txtPassword->displayText().at(0)));
    EXPECT_NE(dialog->txtPassword->displayText(), QStringLiteral("hunter2"));
    EXPECT_EQ(dialog->txtClient->currentText(), QStringLiteral("Brood War"));
    EXPECT_EQ(dialog->txtServer->currentIndex(), -1);
    EXPECT_EQ(dialog->txtServer->currentText(), QStringLiteral("myserver.example:6200"));
    EXPECT_EQ(dialog->txtHomeChannel->text(), QStringLiteral("Trivia"));
    EXPECT_EQ(dialog->txtOwner->text(), QStringLiteral("Alice"));
    EXPECT_EQ(dialog->txtHintDelay->text(), QStringLiteral("7000"));
    EXPECT_EQ(dialog->txtQuestionDelay->text(), QStringLiteral("15000"));
    EXPECT_EQ(dialog->txtTrigger->text(), QStringLiteral("!"));

    dialog->btnApply->click();
    EXPECT_EQ(dir.config(), readBytes(fixturePath("settings_full_applied.ini")));
    EXPECT_EQ(storedPassword(dir), QStringLiteral("hunter2"));
    EXPECT_FALSE(dir.config().contains("hunter2"));
}

// Without a store every other setting is still saved; the password the
// operator typed is not written anywhere, the operator is told how to give
// it, and the window may keep it for this run.
TEST_F(SettingsTest, UnreachableStoreSavesTheRestAndSaysHowToGiveThePassword)
{
    ConfigDir dir("settings_full.ini");
    m_store.reachable = false;
    auto dialog = open(dir);
    dialog->show();
    EXPECT_EQ(dialog->txtPassword->text(), QStringLiteral("hunter2"));  // the old key still works
    dialog->txtPassword->setText(QStringLiteral("new secret"));
    dialog->txtOwner->setText(QStringLiteral("Bob"));
    dialog->btnApply->click();

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors[0].contains(QStringLiteral("password is not"))) << qPrintable(m_errors[0]);
    EXPECT_TRUE(m_errors[0].contains(QStringLiteral("--password-file"))) << qPrintable(m_errors[0]);
    EXPECT_FALSE(m_errors[0].contains(QStringLiteral("new secret")));
    EXPECT_EQ(dialog->unstoredPassword(), QStringLiteral("new secret"));
    EXPECT_FALSE(dialog->passwordStored());
    QByteArray expected = readBytes(fixturePath("settings_full_applied.ini"));
    expected.replace("Owner=Alice", "Owner=Bob");
    expected.replace("Username=brainwick\r\n", "Username=brainwick\r\nPassword=hunter2\r\n");
    EXPECT_EQ(dir.config(), expected);
    EXPECT_TRUE(m_store.entries.isEmpty());
}

// The password is written only when the operator typed one: a field left
// empty because the store could not be read, or because its answer has not
// come yet, never replaces what the store holds.
TEST_F(SettingsTest, PasswordIsWrittenOnlyWhenTyped)
{
    struct Case
    {
        const char *name;
        bool readable;       // the store answers the dialog's read
        bool held;           // ... only later
        bool typed;          // the operator types "typed" before that
        bool answerFirst;    // a held answer comes before Apply
        const char *stored;  // what the store holds after Apply
    };
    const Case cases[] = {
        {"Unreadable", false, false, false, false, "real"},
        {"AnswerNotYetCome", true, true, false, false, "real"},
        {"Typed", true, false, true, false, "typed"},
        {"TypedBeforeTheAnswer", true, true, true, true, "typed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConfigDir dir;
        m_store.entries = {{PasswordEntryName(dir.path()), QStringLiteral("real")}};
        m_store.reachable = c.readable;
        m_store.holdReads = c.held;
        auto dialog = open(dir);
        dialog->show();
        m_store.reachable = true;
        m_store.holdReads = false;
        if (c.typed) {
            dialog->txtPassword->selectAll();
            QTest::keyClicks(dialog->txtPassword, QStringLiteral("typed"));
        }
        if (c.answerFirst)
            m_store.releaseReads();
        if (c.typed) {
            EXPECT_EQ(dialog->txtPassword->text(), QStringLiteral("typed"));  // not replaced by the answer
        }
        dialog->btnApply->click();
        m_store.releaseReads();
        EXPECT_EQ(storedPassword(dir), QLatin1String(c.stored));
        EXPECT_TRUE(m_errors.isEmpty());
    }
}

TEST_F(SettingsTest, ClosedWhileTheStoreThinksIsSafe)
{
    ConfigDir dir;
    m_store.holdReads = true;
    open(dir).reset();
    EXPECT_EQ(m_store.releaseReads(), 0);
}

TEST_F(SettingsTest, CancelAndEveryOtherWayOfClosingWriteNothing)
{
    const std::pair<const char *, std::function<void(frmSettings &)>> ways[] = {
        {"Cancel", [](frmSettings &d) { d.btnCancel->click(); }},
        {"Escape", [](frmSettings &d) { QTest::keyClick(d.txtOwner, Qt::Key_Escape); }},
        {"Close", [](frmSettings &d) { d.close(); }},
    };
    for (const auto &[name, closeIt] : ways) {
        SCOPED_TRACE(name);
        ConfigDir dir("settings_full.ini");
        auto dialog = open(dir);
        dialog->show();
        for (QLineEdit *box : {dialog->txtUsername, dialog->txtPassword, dialog->txtHomeChannel, dialog->txtOwner,
                               dialog->txtHintDelay, dialog->txtQuestionDelay, dialog->txtTrigger})
            box->setText(QStringLiteral("x"));
        dialog->txtClient->setCurrentIndex(0);
        dialog->txtServer->setCurrentIndex(0);
        closeIt(*dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dir.config(), readBytes(fixturePath("settings_full.ini")));
        EXPECT_TRUE(m_store.entries.isEmpty());
    }
}

struct ListCase
{
    std::string name;
    QStringList settings;  // lines of [BotSettings]
    const char *shownServer;
    int serverIndex;
    int clientIndex;
    const char *savedServer;
    const char *savedClient;
};

void PrintTo(const ListCase &c, std::ostream *os) { *os << c.name; }

class SettingsListTest : public SettingsTest, public ::testing::WithParamInterface<ListCase>
{
};

TEST_P(SettingsListTest, ShowsAndSavesTheStoredEntry)
{
    const ListCase &c = GetParam();
    ConfigDir dir;
    {
        QFile f(dir.configFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((QStringList{"[BotSettings]"} + c.settings).join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    }
    auto dialog = open(dir);
    EXPECT_EQ(dialog->txtServer->currentText(), QLatin1String(c.shownServer));
    EXPECT_EQ(dialog->txtServer->currentIndex(), c.serverIndex);
    EXPECT_EQ(dialog->txtClient->currentIndex(), c.clientIndex);
    dialog->btnApply->click();
    const QString file = dir.configFile();
    EXPECT_EQ(ReadINI("BotSettings", "Server", kAbsent, file), QLatin1String(c.savedServer));
    EXPECT_EQ(ReadINI("BotSettings", "Client", kAbsent, file), QLatin1String(c.savedClient));
}

INSTANTIATE_TEST_SUITE_P(
    Stored, SettingsListTest,
    ::testing::Values(
        ListCase{"Gateways", {"Server=uswest.battle.net", "Client=StarCraft"}, "uswest.battle.net", 1, 0,
                 "uswest.battle.net", "StarCraft"},
        ListCase{"LastEntries", {"Server=asia.battle.net", "Client=WarCraft 2"}, "asia.battle.net", 3, 3,
                 "asia.battle.net", "WarCraft 2"},
        ListCase{"OwnServerWithPort", {"Server=bnet.example.org:6112"}, "bnet.example.org:6112", -1, -1,
                 "bnet.example.org:6112", ""},
        // A server is shown as written; a client's name in any letter case
        // is that client, as a connect takes it.
        ListCase{"OtherCase", {"Server=USEast.battle.net", "Client=brood war"}, "USEast.battle.net", -1, 1,
                 "USEast.battle.net", "Brood War"},
        ListCase{"NoClient", {"Client=Brood Wars"}, "", -1, -1, "", ""},
        ListCase{"Missing", {"Username=x"}, "", -1, -1, "", ""},
        ListCase{"StoredEmpty", {"Server=", "Client="}, "", -1, -1, "", ""}),
    [](const auto &info) { return info.param.name; });

TEST_F(SettingsTest, TypedServerTriggerAndEnterToApply)
{
    ConfigDir dir;
    auto dialog = open(dir);
    dialog->show();
    dialog->txtTrigger->clear();
    QTest::keyClicks(dialog->txtTrigger, QStringLiteral("?!"));
    EXPECT_EQ(dialog->txtTrigger->text(), QStringLiteral("?"));
    QTest::keyClicks(dialog->txtServer->lineEdit(), QStringLiteral("my.host:6112"));
    QTest::keyClick(dialog->txtOwner, Qt::Key_Return);

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->txtServer->count(), 4);
    const QString file = dir.configFile();
    EXPECT_EQ(ReadINI("BotSettings", "Server", kAbsent, file), QStringLiteral("my.host:6112"));
    EXPECT_EQ(ReadINI("BotSettings", "Trigger", kAbsent, file), QStringLiteral("?"));
}

TEST_F(SettingsTest, LayoutListsAndTabOrder)
{
    ConfigDir dir;
    auto dialog = open(dir);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Bot Settings"));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(captions(dialog.get()),
              (QStringList{"Username:->txtUsername", "Password:->txtPassword", "Client:->txtClient",
                           "Server:->txtServer", "Home Channel:->txtHomeChannel", "Owner:->txtOwner",
                           "Hint Delay:->txtHintDelay", "Question Delay:->txtQuestionDelay", "Trigger:->txtTrigger"}));
    for (QLabel *label : dialog->findChildren<QLabel *>())
        EXPECT_TRUE(label->alignment() & Qt::AlignRight) << label->text().toStdString();
    QStringList clients, servers;
    for (int i = 0; i < dialog->txtClient->count(); ++i)
        clients << dialog->txtClient->itemText(i);
    for (int i = 0; i < dialog->txtServer->count(); ++i)
        servers << dialog->txtServer->itemText(i);
    EXPECT_EQ(clients, (QStringList{"StarCraft", "Brood War", "Diablo 2", "WarCraft 2"}));
    EXPECT_EQ(servers,
              (QStringList{"useast.battle.net", "uswest.battle.net", "europe.battle.net", "asia.battle.net"}));
    EXPECT_FALSE(dialog->txtClient->isEditable());
    EXPECT_EQ(dialog->txtTrigger->maxLength(), 1);
    EXPECT_EQ(dialog->btnCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(dialog->btnApply->text(), QStringLiteral("&Apply"));
    EXPECT_TRUE(dialog->btnApply->isDefault());
    EXPECT_EQ(tabOrder(dialog->txtUsername),
              (QStringList{"txtUsername", "txtPassword", "txtClient", "txtServer", "txtHomeChannel", "txtOwner",
                           "txtHintDelay", "txtQuestionDelay", "txtTrigger", "btnCancel", "btnApply"}));
}

} // namespace
