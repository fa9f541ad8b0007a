// The Message Editor on a 1366 x 768 screen, the smallest it must fit:
// every template is in it, and Apply and every field can be reached.
#include "DialogFixture.h"
#include "DataFiles.h"
#include "frmMessage.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

TEST(frmMessageOnALaptop, FitsTheScreenAndScrollsToEveryTemplate)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1366, 768));
    ConfigDir dir("messages_long.ini");
    DataFiles files(dir.path());
    frmMessage dialog(files);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QRect area = dialog.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(dialog.frameGeometry())) << dialog.frameGeometry().width() << "x"
                                                       << dialog.frameGeometry().height();
    // The buttons in sight, inside the dialog and the screen.
    for (QPushButton *button : {dialog.btnCancel, dialog.btnApply}) {
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(area.contains(onScreen)) << qPrintable(button->objectName());
        EXPECT_TRUE(dialog.rect().contains(QRect(button->mapTo(&dialog, QPoint(0, 0)), button->size())));
    }
    // No scrolling sideways: every field as wide as it stands.
    EXPECT_FALSE(dialog.scrTemplates->horizontalScrollBar()->isVisible());
    const QRect viewport(dialog.scrTemplates->viewport()->mapToGlobal(QPoint(0, 0)),
                         dialog.scrTemplates->viewport()->size());
    for (const TemplateKey &t : TemplateKeys()) {
        QLineEdit *box = dialog.field(t.key);
        ASSERT_NE(box, nullptr) << qPrintable(t.key);
        // Reached with Tab, a field scrolls into sight whole.
        dialog.activateWindow();
        box->setFocus(Qt::TabFocusReason);
        const QRect shown(box->mapToGlobal(QPoint(0, 0)), box->size());
        EXPECT_TRUE(viewport.contains(shown)) << qPrintable(t.key);
    }
}

} // namespace
