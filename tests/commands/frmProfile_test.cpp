#include "frmProfile.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Field
{
    const char *key;
    const char *value;
};

struct OrderCase
{
    std::string name;
    std::vector<Field> fields;
    const char *visibleAfterEach;  // 'y' or 'n' per field; "" = no dialog made
    const char *sex, *location, *description;
};

void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }

class ProfileOrderTest : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(ProfileOrderTest, FillsWhatArrivesAndShowsOnTheDescription)
{
    const OrderCase &c = GetParam();
    ProfileViewer viewer;
    std::string visible;
    for (const Field &f : c.fields) {
        viewer.ProfileData(QString::fromUtf8(f.key), QString::fromUtf8(f.value));
        if (viewer.dialog())
            visible += viewer.dialog()->isVisible() ? 'y' : 'n';
    }
    EXPECT_EQ(visible, c.visibleAfterEach);
    if (!viewer.dialog())
        return;
    EXPECT_EQ(viewer.dialog()->txtSex->text(), QString::fromUtf8(c.sex));
    EXPECT_EQ(viewer.dialog()->txtLocation->text(), QString::fromUtf8(c.location));
    EXPECT_EQ(viewer.dialog()->txtDescription->toPlainText(), QString::fromUtf8(c.description));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ProfileOrderTest,
    ::testing::Values(
        OrderCase{"AsRequested",
                  {{"Profile\\Age", "31"}, {"Profile\\Sex", "f"}, {"Profile\\Description", "Trivia fan\r\nfrom far"},
                   {"Profile\\Location", "Oslo"}},
                  "nyy", "f", "Oslo", "Trivia fan\nfrom far"},
        OrderCase{"DescriptionFirst",
                  {{"Profile\\Description", "hi"}, {"Profile\\Sex", "m"}, {"Profile\\Location", "Lima"}},
                  "yyy", "m", "Lima", "hi"},
        OrderCase{"NoDescriptionStaysHidden",
                  {{"Profile\\Sex", "m"}, {"Profile\\Location", "Lima"}, {"Profile\\Age", "20"}},
                  "nnn", "m", "Lima", ""},
        OrderCase{"EmptyDescriptionStillShows", {{"Profile\\Description", ""}}, "y", "", "", ""},
        OrderCase{"OtherKeysMakeNoDialog",
                  {{"Profile\\Age", "20"}, {"profile\\sex", "m"}, {"Profile\\Sex ", "m"}, {"System\\Account Created", "x"}},
                  "", "", "", ""}),
    [](const auto &info) { return info.param.name; });

TEST(ProfileViewer, OneDialogAtATimeAndOkDiscardsIt)
{
    ProfileViewer viewer;
    viewer.ProfileData(QStringLiteral("Profile\\Location"), QStringLiteral("Oslo"));
    viewer.ProfileData(QStringLiteral("Profile\\Description"), QStringLiteral("first"));
    QPointer<frmProfile> first = viewer.dialog();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_FALSE(first->isModal());

    // A second answer while it is open overwrites the same dialog.
    viewer.ProfileData(QStringLiteral("Profile\\Description"), QStringLiteral("second"));
    EXPECT_EQ(viewer.dialog(), first.data());
    EXPECT_EQ(first->txtDescription->toPlainText(), QStringLiteral("second"));
    EXPECT_TRUE(first->isVisible());

    first->btnOk->click();
    EXPECT_EQ(viewer.dialog(), nullptr);
    // An answer before the old dialog is gone still fills a fresh one.
    viewer.ProfileData(QStringLiteral("Profile\\Sex"), QStringLiteral("f"));
    runDeferredDeletes();
    EXPECT_FALSE(first);
    ASSERT_NE(viewer.dialog(), nullptr);
    EXPECT_EQ(viewer.dialog()->txtLocation->text(), QString());
    EXPECT_EQ(viewer.dialog()->txtSex->text(), QStringLiteral("f"));
    EXPECT_FALSE(viewer.dialog()->isVisible());
}

TEST(ProfileViewer, ClosingByOtherMeansDiscardsToo)
{
    ProfileViewer viewer;
    viewer.ProfileData(QStringLiteral("Profile\\Description"), QStringLiteral("x"));
    QPointer<frmProfile> dialog = viewer.dialog();
    dialog->close();
    runDeferredDeletes();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(viewer.dialog(), nullptr);
}

TEST(frmProfile, ControlsAndCaptions)
{
    frmProfile dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Profile Lookup"));
    EXPECT_EQ(dialog.btnOk->text(), QStringLiteral("&OK"));
    for (QWidget *box : {static_cast<QWidget *>(dialog.txtSex), static_cast<QWidget *>(dialog.txtLocation),
                         static_cast<QWidget *>(dialog.txtDescription)})
        EXPECT_EQ(box->font().family(), QStringLiteral("Arial")) << box->objectName().toStdString();
    QStringList captions;
    for (QLabel *label : dialog.findChildren<QLabel *>())
        captions << label->text() + QStringLiteral("->") + label->buddy()->objectName();
    EXPECT_EQ(captions, (QStringList{"Sex:->txtSex", "Location:->txtLocation", "Description:->txtDescription"}));
}

} // namespace

namespace {

// The viewer names whose answer it shows, and its boxes take no edits:
// nothing typed there would go anywhere.
TEST(ProfileViewer, NamesTheUserAskedForAndShowsTheAnswerReadOnly)
{
    ProfileViewer viewer;
    viewer.expect(QStringLiteral("Alice"));
    viewer.ProfileData(QStringLiteral("Profile\\Sex"), QStringLiteral("f"));
    viewer.ProfileData(QStringLiteral("Profile\\Description"), QStringLiteral("hi"));
    frmProfile *dialog = viewer.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Profile Lookup: Alice"));
    EXPECT_TRUE(dialog->txtSex->isReadOnly());
    EXPECT_TRUE(dialog->txtLocation->isReadOnly());
    EXPECT_TRUE(dialog->txtDescription->isReadOnly());
    QTest::keyClicks(dialog->txtSex, "x");
    EXPECT_EQ(dialog->txtSex->text(), QStringLiteral("f"));

    // The next one asked for, while the dialog is still open.
    viewer.expect(QStringLiteral("Bob"));
    viewer.ProfileData(QStringLiteral("Profile\\Description"), QStringLiteral("yo"));
    EXPECT_EQ(viewer.dialog(), dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Profile Lookup: Bob"));
}

} // namespace
