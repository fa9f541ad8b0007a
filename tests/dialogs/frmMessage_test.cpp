#include "DialogFixture.h"
#include "DataFiles.h"
#include "frmMessage.h"
#include "modINI.h"
#include "TemplateKeys.h"

#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>
#include <QScreen>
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

// Beside each caption, the placeholders its template takes, from the one
// table of templates; each field wide enough for its text.
TEST(frmMessage, EachFieldListsItsPlaceholdersAndShowsItsTextWhole)
{
    ConfigDir dir;
    DataFiles files(dir.path());
    frmMessage dialog(files);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QList<QLineEdit *> boxes = fields(dialog);
    for (int i = 0; i < boxes.size(); ++i) {
        const QString key = QLatin1String(kKeys[i]);
        QWidget *note = dialog.findChild<QWidget *>("tip" + key);
        ASSERT_NE(note, nullptr) << kKeys[i];
        const QStringList placeholders = TemplatePlaceholders(key);
        EXPECT_EQ(note->property("text").toString(),
                  placeholders.isEmpty() ? QStringLiteral("no placeholders") : placeholders.join(' '))
            << kKeys[i];
        EXPECT_GE(note->width(), note->sizeHint().width()) << kKeys[i];
        EXPECT_EQ(note->geometry().bottom() < boxes[i]->y(), true) << "on the caption's line, " << kKeys[i];
        // Whole, as far as two columns of it fit on the screen.
        const int needed = boxes[i]->fontMetrics().horizontalAdvance(boxes[i]->text());
        if (needed + 60 < dialog.screen()->availableGeometry().width() / 2) {
            EXPECT_LE(needed, boxes[i]->contentsRect().width()) << kKeys[i];
        }
    }
    EXPECT_EQ(TemplatePlaceholders("Stats"),
              (QStringList{"*user*", "*score*", "*answers*", "*row*", "*fastest*", "*rank*"}));
}

// The table and the operator's guide list the same placeholders for every
// template: one of them missing a placeholder misleads the operator.
TEST(TemplateKeys, AgreeWithTheReadmeTable)
{
    QFile readme(QStringLiteral(BRAINWICK_FIXTURES "/../../README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(readme.readAll());
    const int start = text.indexOf("| Key | Sent when | Placeholders |");
    ASSERT_GE(start, 0);
    QMap<QString, QStringList> documented;
    for (const QString &line : text.mid(start).split('\n').mid(2)) {
        if (!line.startsWith('|'))
            break;
        const QStringList cells = line.split(" | ");
        const QString last = cells.last().chopped(2).trimmed();  // " |" at the end
        // The placeholders in backticks; what stands beside them explains.
        QStringList placeholders;
        static const QRegularExpression placeholder("`(\\*[a-z]+\\*)`");
        auto found = placeholder.globalMatch(last);
        while (found.hasNext())
            placeholders << found.next().captured(1);
        static const QRegularExpression keyPattern("`([A-Za-z]+)`");
        auto keys = keyPattern.globalMatch(cells.first());
        while (keys.hasNext())
            documented[keys.next().captured(1)] = placeholders;
    }
    QMap<QString, QStringList> tabled;
    for (const TemplateKey &t : TemplateKeys())
        tabled[t.key] = t.placeholders;
    EXPECT_EQ(tabled, documented);
}

// Opened over the console, it stands centred over it.
TEST(frmMessage, OpensCentredOverTheWindowThatOpensIt)
{
    ConfigDir dir;
    DataFiles files(dir.path());
    QWidget console;
    console.resize(300, 200);
    console.move(250, 200);
    console.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));
    frmMessage dialog(files, &console);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QRect area = dialog.screen()->availableGeometry();
    QRect centred = dialog.frameGeometry();
    centred.moveCenter(console.frameGeometry().center());
    if (area.contains(centred)) {
        EXPECT_LE(std::abs(dialog.frameGeometry().center().x() - console.frameGeometry().center().x()), 2);
        EXPECT_LE(std::abs(dialog.frameGeometry().center().y() - console.frameGeometry().center().y()), 2);
    }
    EXPECT_TRUE(area.contains(dialog.frameGeometry().topLeft()));
    // Where centring would leave the screen, it stays on it whole.
    console.move(area.right() - 310, area.bottom() - 210);
    frmMessage again(files, &console);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    if (again.frameGeometry().width() <= area.width() && again.frameGeometry().height() <= area.height()) {
        EXPECT_TRUE(area.contains(again.frameGeometry())) << again.frameGeometry().x() << "," << again.frameGeometry().y();
    }
}

} // namespace
