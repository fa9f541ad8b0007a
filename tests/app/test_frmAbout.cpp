#include "ChatColours.h"
#include "frmAbout.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>

namespace {

class FrmAboutTest : public ::testing::Test
{
protected:
    void SetUp() override { about.show(); }

    QList<QUrl> opened;
    frmAbout about{nullptr, [this](const QUrl &url) { opened << url; return true; }};
};

} // namespace

TEST_F(FrmAboutTest, ShowsFiveLinesInIndexOrderZeroOneThreeTwoFour)
{
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Ostrand Brainwick"));
    EXPECT_EQ(about.size(), QSize(209, 186));

    const QList<QLabel *> labels = about.findChildren<QLabel *>(QStringLiteral("lblGeneral"));
    ASSERT_EQ(labels.size(), 5);
    QList<QLabel *> byTop = labels;
    std::sort(byTop.begin(), byTop.end(), [](QLabel *a, QLabel *b) { return a->y() < b->y(); });
    QList<int> indexes;
    for (QLabel *label : byTop) {
        indexes << label->property("index").toInt();
        EXPECT_FALSE(label->text().isEmpty());
    }
    EXPECT_EQ(indexes, (QList<int>{0, 1, 3, 2, 4}));
    EXPECT_LT(byTop.last()->geometry().bottom(), about.btnOkay->y()) << "the button sits under the labels";
    EXPECT_EQ(about.btnOkay->text(), QStringLiteral("&Okay"));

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
        opened.clear();
        QTest::mouseClick(about.lblGeneral[index], Qt::LeftButton);
        EXPECT_EQ(opened, QList<QUrl>{address}) << "label " << index;
        EXPECT_TRUE(about.isVisible());
    }
}

TEST_F(FrmAboutTest, OkayClosesTheBox)
{
    QTest::mouseClick(about.btnOkay, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_TRUE(opened.isEmpty());
}
