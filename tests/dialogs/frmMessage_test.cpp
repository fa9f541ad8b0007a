#include "DialogFixture.h"
#include "DataFiles.h"
#include "frmMessage.h"
#include "modINI.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace {

const char *const kKeys[] = {"Connect", "Start", "Stop", "Score", "Question", "Hint", "TimeUp",
                             "UserAnswer", "Ban", "Kick", "Whois", "AwardScore", "AwardRow", "Top",
                             "Skip", "Stats", "TopWeek", "TopMonth", "Report", "NoSet",
                             "KaosQuestion", "KaosFound", "KaosMissed", "Scramble"};

QList<QLineEdit *> fields(frmMessage &d)
{
    return {d.txtConnect, d.txtStart, d.txtStop, d.txtScore, d.txtQuestion, d.txtHint, d.txtTimeUp,
            d.txtUserAnswer, d.txtBan, d.txtKick, d.txtWhois, d.txtAwardScore, d.txtAwardRow, d.txtTop,
            d.txtSkip, d.txtStats, d.txtTopWeek, d.txtTopMonth, d.txtReport, d.txtNoSet,
            d.txtKaosQuestion, d.txtKaosFound, d.txtKaosMissed, d.txtScramble};
}

TEST(frmMessage, NoConfigFileShowsEmptyFieldsAndApplyWritesEveryOne)
{
    ConfigDir dir;
    DataFiles files(dir.path());
    frmMessage dialog(files);
    const QList<QLineEdit *> boxes = fields(dialog);
    for (int i = 0; i < boxes.size(); ++i) {
        // The commands that answer without a template show what they say.
        EXPECT_EQ(boxes[i]->text(), TemplateDefault(QLatin1String(kKeys[i]))) << kKeys[i];
    }
    dialog.btnApply->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dir.config(), readBytes(fixturePath("messages_none_applied.ini")));
    // The greeting is now empty: nothing is sent on connect any more.
    EXPECT_EQ(files.templateText(QStringLiteral("Connect")), QString());
    EXPECT_EQ(files.templateText(QStringLiteral("Top")), QStringLiteral("Top scores: *list*"));
}

TEST(frmMessage, LongTemplateIsShownAndSavedCut)
{
    ConfigDir dir("messages_long.ini");
    DataFiles files(dir.path());
    frmMessage dialog(files);
    EXPECT_EQ(dialog.txtConnect->text().size(), modINI::kMaxValueLength);
    EXPECT_TRUE(dialog.txtConnect->text().startsWith(QStringLiteral("abcdefghijklmnopqrstuvwxyzabc")));
    EXPECT_EQ(dialog.txtKick->text(), QStringLiteral("/kick *user*"));
    dialog.btnApply->click();
    EXPECT_EQ(dir.config(), readBytes(fixturePath("messages_long_applied.ini")));
}

TEST(frmMessage, EachFieldGoesToItsOwnKey)
{
    ConfigDir dir;
    DataFiles files(dir.path());
    frmMessage dialog(files);
    const QList<QLineEdit *> boxes = fields(dialog);
    for (int i = 0; i < boxes.size(); ++i)
        boxes[i]->setText(QLatin1String(kKeys[i]) + QStringLiteral(" *user*"));
    dialog.btnApply->click();
    for (const char *key : kKeys)
        EXPECT_EQ(files.templateText(QLatin1String(key)), QLatin1String(key) + QStringLiteral(" *user*"));

    frmMessage reopened(files);
    for (int i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(fields(reopened)[i]->text(), boxes[i]->text());
}

TEST(frmMessage, CancelAndEveryOtherWayOfClosingWriteNothing)
{
    const std::pair<const char *, std::function<void(frmMessage &)>> ways[] = {
        {"Cancel", [](frmMessage &d) { d.btnCancel->click(); }},
        {"Escape", [](frmMessage &d) { QTest::keyClick(d.txtStart, Qt::Key_Escape); }},
        {"Close", [](frmMessage &d) { d.close(); }},
        // Neither button is the default: Enter in a field saves nothing.
        {"Enter", [](frmMessage &d) { QTest::keyClick(d.txtStart, Qt::Key_Return); d.close(); }},
    };
    for (const auto &[name, closeIt] : ways) {
        SCOPED_TRACE(name);
        ConfigDir dir("messages_long.ini");
        DataFiles files(dir.path());
        frmMessage dialog(files);
        dialog.show();
        for (QLineEdit *field : fields(dialog))
            field->setText(QStringLiteral("changed"));
        closeIt(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dir.config(), readBytes(fixturePath("messages_long.ini")));
    }
}

TEST(frmMessage, LayoutButtonsAndTabOrder)
{
    ConfigDir dir;
    DataFiles files(dir.path());
    frmMessage dialog(files);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Message Editor"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(captions(&dialog),
              (QStringList{"Connect:->txtConnect", "Start Trivia:->txtStart", "Stop Trivia:->txtStop",
                           "Check Score:->txtScore", "Question:->txtQuestion", "Hint:->txtHint",
                           "Time Up:->txtTimeUp", "User Answered:->txtUserAnswer", "User Banned:->txtBan",
                           "User Kicked:->txtKick", "User Whois:->txtWhois", "Award, Score:->txtAwardScore",
                           "Award, Row:->txtAwardRow", "Top Scores:->txtTop", "Skip Vote:->txtSkip",
                           "Player Stats:->txtStats", "Top of the Week:->txtTopWeek",
                           "Top of the Month:->txtTopMonth", "Report Noted:->txtReport",
                           "No Such Set:->txtNoSet", "KAOS Question:->txtKaosQuestion",
                           "KAOS Answer Found:->txtKaosFound", "KAOS Answers Missed:->txtKaosMissed",
                           "Scramble:->txtScramble"}));
    for (QPushButton *button : {dialog.btnCancel, dialog.btnApply}) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog.btnApply->text(), QStringLiteral("Apply"));
    EXPECT_EQ(tabOrder(dialog.txtConnect),
              (QStringList{"txtConnect", "txtStart", "txtStop", "txtScore", "txtQuestion", "txtHint", "txtTimeUp",
                           "txtUserAnswer", "txtBan", "txtKick", "txtWhois", "btnCancel", "btnApply",
                           "txtAwardScore", "txtAwardRow", "txtTop", "txtSkip", "txtStats", "txtTopWeek",
                           "txtTopMonth", "txtReport", "txtNoSet", "txtKaosQuestion", "txtKaosFound",
                           "txtKaosMissed", "txtScramble"}));
}

} // namespace
