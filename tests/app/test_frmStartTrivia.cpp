// Start Trivia's dialog, driven by the keyboard as an operator does.
#include "frmStartTrivia.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The set, Tab, the points: what is typed after Tab is the match's.
TEST(frmStartTrivia, TabGoesFromTheSetToThePointsThenOKThenCancel)
{
    frmStartTrivia dialog({"trivia", "mixed"}, QString());
    dialog.show();
    dialog.activateWindow();
    // With no active window focusWidget() can be null, and the keys below go to whatever it
    // returns, so the test stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), dialog.cboSet);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.txtMatchTo);
    // Typed into whatever has the focus, not into txtMatchTo by name, so the 5 reaches the points
    // only if Tab led there.
    QTest::keyClicks(QApplication::focusWidget(), "5");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.btnOK);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.btnCancel);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.cboSet) << "round again";

    // The whole round of Tabs leaves both values alone: the typed 5, and the first set of the
    // list, which nobody picked.
    EXPECT_EQ(dialog.matchTo(), "5");
    EXPECT_EQ(dialog.set(), "trivia");
}

// Enter takes what is proposed; a typed name stays as typed.
TEST(frmStartTrivia, EnterStartsWhatIsProposedOrTyped)
{
    {
        // The inner block destroys this dialog before the next one is shown, so the two never
        // compete for the focus.
        frmStartTrivia proposed({"trivia", "mixed"}, QString());
        proposed.show();
        proposed.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&proposed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // A dialog's result starts as Rejected, so Accepted can only come from the key press.
        EXPECT_EQ(proposed.result(), QDialog::Accepted) << "the first Enter, not the second";
        EXPECT_EQ(proposed.set(), "trivia");
    }
    frmStartTrivia dialog({"trivia", "mixed"}, "20");
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Selected first so that typing replaces the proposed name; otherwise "Mixed" would be added
    // to the text already there.
    dialog.cboSet->lineEdit()->selectAll();
    QTest::keyClicks(dialog.cboSet->lineEdit(), "Mixed");
    QTest::keyClick(dialog.cboSet->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Differs from the listed "mixed" only in its capital. An editable combo box completes without
    // regard to case by default, so this catches the list's spelling replacing the typed one.
    EXPECT_EQ(dialog.set(), "Mixed");
    // Never typed here: the 20 passed to the constructor comes back as the points.
    EXPECT_EQ(dialog.matchTo(), "20");
}

// The README's word for a question set is the dialog's.
TEST(frmStartTrivia, SaysSetAndOK)
{
    frmStartTrivia dialog({"trivia"}, QString());
    QStringList texts;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        texts << label->text();
    // The list's contains() compares whole strings, and text() keeps the & of the shortcut, so the
    // caption must match exactly. The loop below looks for a part of each label instead, in any
    // case.
    EXPECT_TRUE(texts.contains("Question &set:")) << texts.join('|').toStdString();
    for (const QString &text : texts)
        EXPECT_FALSE(text.contains("trivia name", Qt::CaseInsensitive));
    EXPECT_EQ(dialog.btnOK->text(), "OK");
    EXPECT_EQ(dialog.windowTitle(), "Start Trivia");
}

} // namespace
