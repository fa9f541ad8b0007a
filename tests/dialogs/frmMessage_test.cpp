/*
 * Drives the template editor the way an operator would and checks what ends up in the fields, in
 * config.ini and in DataFiles. The dialog tests build a directory, a DataFiles over its path and
 * the dialog over that, in this order because each step takes the one before. Most expectations
 * loop over TemplateKeys(), so a template added to that table is covered without a new test. Saved
 * files are compared byte for byte with fixtures, so line endings and key order count too.
 */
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

// Every field, in the order of the table of templates.
QList<QLineEdit *> fields(frmMessage &d)
{
    QList<QLineEdit *> all;
    // Each key must have a field, because the caller writes through these pointers unchecked; the
    // next test asserts that for the whole table.
    for (const TemplateKey &t : TemplateKeys())
        all << d.field(t.key);
    return all;
}

TEST(frmMessage, NoConfigFileShowsEmptyFieldsAndApplyWritesEveryOne)
{
    ConfigDir dir;
    DataFiles files(dir.path());
    frmMessage dialog(files);
    for (const TemplateKey &t : TemplateKeys()) {
        // The newer templates show what the bot says without them.
        ASSERT_NE(dialog.field(t.key), nullptr) << qPrintable(t.key);
        // A template without a built-in text has no value here and is expected to show as an empty
        // field.
        EXPECT_EQ(dialog.field(t.key)->text(), t.builtIn.value_or(QString())) << qPrintable(t.key);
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
    // The start of the text survives, so it is the tail beyond kMaxValueLength that is cut.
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
    // Each field gets a text made from its own key, so two fields that were swapped would show up
    // as a mismatch.
    for (const TemplateKey &t : TemplateKeys())
        dialog.field(t.key)->setText(t.key + QStringLiteral(" *user*"));
    dialog.btnApply->click();
    frmMessage reopened(files);
    for (const TemplateKey &t : TemplateKeys()) {
        // Read past the dialog as well: if loading and saving swapped the same two keys, the
        // reopened dialog alone would still look right.
        EXPECT_EQ(files.templateText(t.key), t.key + QStringLiteral(" *user*"));
        EXPECT_EQ(reopened.field(t.key)->text(), t.key + QStringLiteral(" *user*"));
    }
}

TEST(frmMessage, CancelAndEveryOtherWayOfClosingWriteNothing)
{
    // The keys go to txtStart because the operator would be typing in a field. Enter has to leave
    // the dialog open, so that entry closes it itself before the common checks run.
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
        // Without this the dialog would be invisible from the start, and the check that it closed
        // would prove nothing.
        dialog.show();
        // Every field is changed, so a write of even one of them would make the file differ from
        // the fixture.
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
    // The first thirteen as they always were, then every newer one.
    QStringList expected = {"Connect:->txtConnect", "Start Trivia:->txtStart", "Stop Trivia:->txtStop",
                            "Check Score:->txtScore", "Question:->txtQuestion", "Hint:->txtHint",
                            "Time Up:->txtTimeUp", "User Answered:->txtUserAnswer", "User Banned:->txtBan",
                            "User Kicked:->txtKick", "User Whois:->txtWhois", "Award, Score:->txtAwardScore",
                            "Award, Row:->txtAwardRow"};
    for (const TemplateKey &t : TemplateKeys().mid(13))
        expected << t.caption + "->txt" + t.key;
    EXPECT_EQ(captions(&dialog), expected);
    // The loop above takes its captions from the table; these two are spelled out so that the
    // newer part is also held to fixed words.
    EXPECT_TRUE(expected.contains("Match Started:->txtMatchStart"));
    EXPECT_TRUE(expected.contains("No Hint Left:->txtNoHintLeft"));
    for (QPushButton *button : {dialog.btnCancel, dialog.btnApply}) {
        // Both must be off: a push button in a QDialog is autoDefault unless told otherwise, and
        // Enter in a field would then press it.
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog.btnApply->text(), QStringLiteral("Apply"));
    // Tab order is not caption order: the buttons come straight after txtWhois, ahead of the two
    // award fields and the newer templates.
    QStringList order = {"txtConnect", "txtStart", "txtStop", "txtScore", "txtQuestion", "txtHint",
                         "txtTimeUp", "txtUserAnswer", "txtBan", "txtKick", "txtWhois", "btnCancel", "btnApply",
                         "txtAwardScore", "txtAwardRow"};
    for (const TemplateKey &t : TemplateKeys().mid(13))
        order << "txt" + t.key;
    EXPECT_EQ(tabOrder(dialog.txtConnect), order);
}

// Beside each caption, the placeholders its template takes, from the one
// table of templates; a text longer than its field shows whole in its tooltip.
TEST(frmMessage, EachFieldListsItsPlaceholders)
{
    ConfigDir dir;
    DataFiles files(dir.path());
    frmMessage dialog(files);
    // Sizes and positions are settled by the layout once the dialog is shown, and the checks below
    // measure them.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (const TemplateKey &t : TemplateKeys()) {
        SCOPED_TRACE(t.key.toStdString());
        QWidget *note = dialog.findChild<QWidget *>("tip" + t.key);
        ASSERT_NE(note, nullptr);
        // The note is found as a plain QWidget and read through its property. It cannot be a
        // QLabel, since captions() would then list it and the layout test would fail.
        EXPECT_EQ(note->property("text").toString(),
                  t.placeholders.isEmpty() ? QStringLiteral("no placeholders") : t.placeholders.join(' '));
        QLineEdit *box = dialog.field(t.key);
        EXPECT_GE(note->width(), note->sizeHint().width());
        // Both positions are relative to the parent widget, so this comparison needs the note and
        // the field to share one.
        EXPECT_LT(note->geometry().bottom(), box->y()) << "on the caption's line";
        EXPECT_EQ(box->toolTip(), box->text());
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
    // Skips the heading and the separator row, then reads rows until the first line that does not
    // begin with a bar.
    for (const QString &line : text.mid(start).split('\n').mid(2)) {
        if (!line.startsWith('|'))
            break;
        // A row "| `A` | when | `*user*` |" splits into "| `A`", "when" and "`*user*` |". The
        // first and last cells keep their outer bars, and a " | " inside a middle cell does no
        // harm because just those two are used.
        const QStringList cells = line.split(" | ");
        const QString last = cells.last().chopped(2).trimmed();  // " |" at the end
        // The placeholders in backticks; what stands beside them explains.
        QStringList placeholders;
        // The capture drops the backticks and keeps the stars, which is how the table of templates
        // spells a placeholder.
        static const QRegularExpression placeholder("`(\\*[a-z]+\\*)`");
        auto found = placeholder.globalMatch(last);
        while (found.hasNext())
            placeholders << found.next().captured(1);
        static const QRegularExpression keyPattern("`([A-Za-z]+)`");
        // One row may name several keys; each of them gets the row's whole placeholder list.
        auto keys = keyPattern.globalMatch(cells.first());
        while (keys.hasNext())
            documented[keys.next().captured(1)] = placeholders;
    }
    QMap<QString, QStringList> tabled;
    for (const TemplateKey &t : TemplateKeys())
        tabled[t.key] = t.placeholders;
    // Map equality covers both directions: a key found on one side alone fails, and so does a list
    // in another order.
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
    // Where a dialog of this size would stand if centred on the console. The centring check
    // applies only if that place lies wholly on the screen; the two pixels allow for odd and even
    // sizes.
    QRect centred = dialog.frameGeometry();
    centred.moveCenter(console.frameGeometry().center());
    if (area.contains(centred)) {
        EXPECT_LE(std::abs(dialog.frameGeometry().center().x() - console.frameGeometry().center().x()), 2);
        EXPECT_LE(std::abs(dialog.frameGeometry().center().y() - console.frameGeometry().center().y()), 2);
    }
    EXPECT_TRUE(area.contains(dialog.frameGeometry().topLeft()));
    // Where centring would leave the screen, it stays on it whole.
    console.move(area.right() - 310, area.bottom() - 210);
    // The console's centre is now about 160 pixels from the right edge and 110 from the bottom, so
    // a dialog more than twice that size would cross the edge if centred. A new dialog is needed,
    // as the first already has its place.
    frmMessage again(files, &console);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    // A dialog larger than the available area could not be contained in it, so the check is made
    // just when it fits.
    if (again.frameGeometry().width() <= area.width() && again.frameGeometry().height() <= area.height()) {
        EXPECT_TRUE(area.contains(again.frameGeometry())) << again.frameGeometry().x() << "," << again.frameGeometry().y();
    }
}

} // namespace
