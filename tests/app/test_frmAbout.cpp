/*
 * Opens the About box under several fonts and constructor arguments and checks its lines, its
 * layout and what a click does. The opener given to the box only records or ignores the address,
 * so no browser starts. The font tests set the application font before they make a box, then
 * measure each text against the control that draws it. The designed size of 209 by 186 serves
 * throughout as the lower bound, met exactly at 6 points.
 */
#include "ChatColours.h"
#include "frmAbout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>

namespace {

class FrmAboutTest : public ::testing::Test
{
protected:
    void SetUp() override { about.show(); }

    // Declared before the box, so it is still there for as long as the box and its opener, which
    // appends to it, exist.
    QList<QUrl> opened;
    // The empty third argument is the readme path; the fourth is the website, without which no
    // link would show.
    frmAbout about{nullptr, [this](const QUrl &url) { opened << url; return true; }, {},
                   QStringLiteral("https://trivia.example.org/")};
};

} // namespace

TEST_F(FrmAboutTest, ShowsFiveLinesInIndexOrderZeroOneThreeTwoFour)
{
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Ostrand Brainwick"));
    // expandedTo takes the larger of each dimension, so the two sides are equal only if neither
    // width nor height is below the designed one.
    EXPECT_EQ(about.size(), about.size().expandedTo(QSize(209, 186))) << "never below the designed size";

    const QList<QLabel *> labels = about.findChildren<QLabel *>(QStringLiteral("lblGeneral"));
    ASSERT_EQ(labels.size(), 5);
    // The array index of a label is not its place on screen: label 3 sits above label 2. Sorting
    // by y gives the order a reader sees.
    QList<QLabel *> byTop = labels;
    std::sort(byTop.begin(), byTop.end(), [](QLabel *a, QLabel *b) { return a->y() < b->y(); });
    QList<int> indexes;
    for (QLabel *label : byTop) {
        indexes << label->property("index").toInt();
        EXPECT_FALSE(label->text().isEmpty());
    }
    EXPECT_EQ(indexes, (QList<int>{0, 1, 3, 2, 4}));
    EXPECT_LT(byTop.last()->geometry().bottom(), about.btnOkay->y()) << "the button sits under the labels";
    EXPECT_EQ(about.btnOkay->text(), QStringLiteral("&OK"));

    QLabel *link = about.lblGeneral[4];
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(link->font().underline());
    EXPECT_TRUE(QUrl(link->text()).isValid());
    EXPECT_TRUE(link->text().startsWith(QStringLiteral("https://")));
}

TEST_F(FrmAboutTest, EveryLineOpensTheWebAddressAndTheBoxStays)
{
    const QUrl address(about.lblGeneral[4]->text());
    for (int index = 0; index < frmAbout::kLabelCount; ++index) {
        // Emptied for each label, so the comparison below demands exactly one opening per click.
        opened.clear();
        QTest::mouseClick(about.lblGeneral[index], Qt::LeftButton);
        EXPECT_EQ(opened, QList<QUrl>{address}) << "label " << index;
        EXPECT_TRUE(about.isVisible());
    }
}

// Without [About] Website in config.ini there is nowhere to go: no link
// is shown, and no line opens anything.
TEST(FrmAboutLinkTest, WithoutAWebsiteNoLinkShowsAndNoLineOpensAnything)
{
    QList<QUrl> opened;
    frmAbout about(nullptr, [&](const QUrl &url) { opened << url; return true; });
    about.show();
    EXPECT_FALSE(about.lblGeneral[4]->isVisible());
    for (QLabel *label : about.lblGeneral)
        QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_NE(about.lblGeneral[0]->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(FrmAboutTest, OkayClosesTheBox)
{
    QTest::mouseClick(about.btnOkay, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    // Accepted shows that the box ended through its OK path and was not merely hidden.
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_TRUE(opened.isEmpty());
}

namespace {

// Every text drawn whole inside its control, the controls inside the box
// and clear of one another, top to bottom.
void expectEveryTextWhole(const frmAbout &about, const char *font)
{
    QList<QWidget *> controls;
    for (QLabel *label : about.lblGeneral) {
        const QFontMetrics metrics(label->font());
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width())
            << font << ": " << qPrintable(label->text());
        EXPECT_LE(metrics.height(), label->contentsRect().height()) << font << ": " << qPrintable(label->text());
        controls << label;
    }
    const QFontMetrics buttonMetrics(about.btnOkay->font());
    // Measured without the ampersand of "&OK", which marks the shortcut letter and is not drawn as
    // a character.
    EXPECT_LT(buttonMetrics.horizontalAdvance(QStringLiteral("OK")), about.btnOkay->width()) << font;
    EXPECT_LT(buttonMetrics.height(), about.btnOkay->height()) << font;
    controls << about.btnOkay;

    std::sort(controls.begin(), controls.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    for (int i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(about.rect().contains(controls[i]->geometry())) << font << ": control " << i;
        if (i > 0) {
            // bottom() is y plus height minus 1, the last row a control covers. A control at y 12
            // with height 17 ends at row 28, so the next may start at 29 at the earliest.
            EXPECT_GT(controls[i]->y(), controls[i - 1]->geometry().bottom()) << font << ": control " << i;
        }
    }
    EXPECT_EQ(controls.last(), about.btnOkay) << font;
}

QFont withPoints(QFont font, qreal points)
{
    font.setPointSizeF(points);
    return font;
}

// The system font, for the windows made while the guard lives.
class ApplicationFont
{
public:
    explicit ApplicationFont(qreal points) : m_saved(QApplication::font())
    {
        // Works from the saved font, so only the size changes and the family stays the system's.
        QApplication::setFont(withPoints(m_saved, points));
    }
    ~ApplicationFont() { QApplication::setFont(m_saved); }

private:
    QFont m_saved;
};

} // namespace

TEST(FrmAboutFontTest, EveryTextShowsWholeAtAnyFontAndTheBoxNeverShrinks)
{
    const UrlOpener ignore = [](const QUrl &) { return true; };
    {
        // Made before the box and so destroyed after it: the box lives wholly under this font.
        ApplicationFont font(6);
        frmAbout about(nullptr, ignore);
        about.show();
        expectEveryTextWhole(about, "6 pt");
        EXPECT_EQ(about.size(), QSize(209, 186)) << "a small font keeps the designed box";
        EXPECT_EQ(about.lblGeneral[0]->geometry(), QRect(4, 12, 201, 17));
        EXPECT_EQ(about.btnOkay->geometry(), QRect(64, 148, 81, 25));

        // The font changing under an open box.
        about.setFont(withPoints(about.font(), 20));
        // No event loop runs between the font change and this check, so the box has to lay itself
        // out again within setFont.
        expectEveryTextWhole(about, "6 pt, then 20 pt");
        EXPECT_GT(about.width(), 209);
        EXPECT_GT(about.height(), 186);
    }
    // Here the box meets the larger font when it is made, not while it is open as above.
    for (qreal points : {9.0, 14.0, 24.0}) {
        ApplicationFont font(points);
        frmAbout about(nullptr, ignore);
        about.show();
        const std::string name = std::to_string(int(points)) + " pt";
        expectEveryTextWhole(about, name.c_str());
        EXPECT_EQ(about.size(), about.size().expandedTo(QSize(209, 186))) << name;
    }
}

// What an operator looks for in an About box: the version, the license as
// the package states it, where the readme is; no contact that leads
// nowhere; a box wide enough for its own title.
TEST(FrmAboutContentTest, ShowsVersionLicenseAndReadmeAndNoPlaceholderContacts)
{
    frmAbout about(nullptr, [](const QUrl &) { return true; }, QStringLiteral("/opt/brainwick/readme.txt"));
    about.show();
    QStringList lines;
    for (QLabel *label : about.lblGeneral)
        lines << label->text();
    // The version macro has to be a string literal, since it is joined to the text at compile
    // time.
    EXPECT_EQ(lines[0], QStringLiteral("Ostrand Brainwick " BRAINWICK_TEST_VERSION));
    EXPECT_EQ(lines[1], QStringLiteral("Copyright 2026 Ostrand Crew"));
    // The box shows the path in the platform's own form, with backslashes on Windows, so the
    // expected text is converted too.
    EXPECT_EQ(lines[2], QStringLiteral("Readme: ") + QDir::toNativeSeparators("/opt/brainwick/readme.txt"));
    EXPECT_EQ(lines[3], QStringLiteral("License: proprietary, all rights reserved"));
    EXPECT_TRUE(about.lblGeneral[3]->toolTip().startsWith("All rights reserved.")) << qPrintable(about.lblGeneral[3]->toolTip());
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains('@')) << qPrintable(line);
        EXPECT_FALSE(line.contains("Messenger")) << qPrintable(line);
    }
    // The title is drawn by the window system and not by the box, so its width is estimated from
    // the application font, with 100 pixels to spare.
    EXPECT_GE(about.width(), QFontMetrics(QApplication::font()).horizontalAdvance(about.windowTitle()) + 100);
}
