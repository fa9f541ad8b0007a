#include "ChatLogView.h"

#include <gtest/gtest.h>

#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

TEST(ChatLogViewTest, EmptiesOnlyAtExactlyTheLimitOrTheCeiling)
{
    const struct {
        const char *name;
        int lines;
        bool empties;
    } cases[] = {
        {"one line", 1, false},
        {"just below", 499, false},
        {"exactly the limit", 500, true},
        {"jumped past", 501, false},
        {"far past", 4999, false},
        {"ceiling", 5000, true},
        {"beyond ceiling", 7000, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LogNeedsEmptying(c.lines), c.empties) << c.name;
}

TEST(ChatLogViewTest, TimeStampKeepsSecondsAndDropsTimeZone)
{
    const struct {
        QLocale locale;
        QTime time;
        QString expected;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), QTime(9, 5, 7), QStringLiteral("09:05:07")},
        {QLocale(QLocale::English, QLocale::UnitedStates), QTime(21, 5, 7), QStringLiteral("9:05:07\u202fPM")},
        {QLocale::c(), QTime(21, 5, 7), QStringLiteral("21:05:07")},
    };
    for (const auto &c : cases) {
        ChatLogView view;
        view.setTimeLocale(c.locale);
        view.setClock([&] { return c.time; });
        const QString stamp = view.timeStamp();
        // CLDR versions differ on the blank before AM/PM; compare without it.
        EXPECT_EQ(stamp.simplified().remove(QChar(0x202f)).remove(' '),
                  QString(c.expected).remove(QChar(0x202f)).remove(' '))
            << qPrintable(c.locale.name()) << " gave " << qPrintable(stamp);
    }
}

TEST(ChatLogViewTest, IsReadOnlyOnADarkBackground)
{
    ChatLogView view;
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_LT(view.palette().color(QPalette::Base).lightness(), 64);
    EXPECT_DOUBLE_EQ(view.font().pointSizeF(), 8.25);
    EXPECT_EQ(view.font().families().value(0), QStringLiteral("Tahoma"));
}

namespace {

// Lines of every block once the real layout has laid it out.
int laidOutLines(ChatLogView &view)
{
    auto *layout = static_cast<QPlainTextDocumentLayout *>(view.document()->documentLayout());
    int lines = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        layout->ensureBlockLayout(block);
        lines += block.layout()->lineCount();
    }
    return lines;
}

} // namespace

TEST(ChatLogViewTest, CountsWrappedLinesAndRecountsOnResize)
{
    ChatLogView view;
    view.resize(200, 300);
    view.show();
    EXPECT_EQ(view.lineCount(), 1);

    view.insertColoured(QStringLiteral("short\n"), 0xFFFFFF);
    EXPECT_EQ(view.lineCount(), 2);

    view.insertColoured(QString(QStringLiteral("word ")).repeated(60), 0xFFFFFF);
    const int narrow = view.lineCount();
    EXPECT_GT(narrow, 4) << "a long line wraps into several displayed lines";
    EXPECT_EQ(view.document()->blockCount(), 2);

    for (int i = 0; i < 20; ++i)
        view.insertColoured(QString(QStringLiteral("word ")).repeated(60) + QStringLiteral("\r\n"), 0xFFFFFF);
    const int before = view.lineCount();
    // With the log scrolled to the top the view itself lays out only what it shows.
    view.moveCursor(QTextCursor::Start);
    view.resize(400, 300);
    const int after = view.lineCount();
    EXPECT_LT(after, before);
    EXPECT_EQ(after, laidOutLines(view));
}

TEST(ChatLogViewTest, CountsWrapsOfAPieceThatAlsoBreaksTheLine)
{
    ChatLogView view;
    view.resize(200, 300);
    view.show();
    // Text and line break in one insertion touch two blocks at once, which
    // the layout only estimates until it lays them out.
    QTextCursor cursor(view.document());
    cursor.insertText(QString(QStringLiteral("word ")).repeated(60) + QStringLiteral("\r\n"));
    cursor.insertText(QString(QStringLiteral("word ")).repeated(60) + QStringLiteral("\r\n"));
    EXPECT_EQ(view.document()->blockCount(), 3);
    const int counted = view.lineCount();
    EXPECT_GT(counted, 9);

    EXPECT_EQ(counted, laidOutLines(view));
}

namespace {

// The whole of the newest line, or as much of it as a very low view shows.
bool newestLineInView(const ChatLogView &view)
{
    QTextCursor end(view.document());
    end.movePosition(QTextCursor::End);
    const QRect caret = view.cursorRect(end);
    const int height = view.viewport()->height();
    return caret.top() >= 0 && (caret.bottom() <= height || caret.top() == 0);
}

int topBlock(const ChatLogView &view)
{
    return view.cursorForPosition(QPoint(2, 2)).blockNumber();
}

} // namespace

TEST(ChatLogViewTest, FollowsTheNewestLineAcrossResizesUnlessScrolledUp)
{
    ChatLogView view;
    view.resize(300, 200);
    view.show();
    for (int i = 0; i < 60; ++i) {
        view.moveCaretToEnd();
        view.insertColoured(QStringLiteral("entry %1 ").arg(i) + QString(QStringLiteral("word ")).repeated(12)
                                + QStringLiteral("\r\n"),
                            0xFFFFFF);
    }
    ASSERT_TRUE(newestLineInView(view));

    // Narrower re-wraps into more lines, wider into fewer; a tiny size is
    // what a window being minimised or restored passes through.
    const QSize sizes[] = {{150, 200}, {420, 200}, {160, 90}, {40, 10}, {300, 200}};
    for (const QSize &size : sizes) {
        view.resize(size);
        EXPECT_TRUE(newestLineInView(view)) << size.width() << "x" << size.height();
    }
    view.hide();
    view.resize(180, 150);
    view.show();
    EXPECT_TRUE(newestLineInView(view)) << "shown again after a resize while hidden";

    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 3);
    const int top = topBlock(view);
    ASSERT_FALSE(newestLineInView(view));
    for (const QSize &size : sizes) {
        view.resize(size);
        if (size.height() < 20)
            continue;  // too low to show a whole line
        EXPECT_EQ(topBlock(view), top) << size.width() << "x" << size.height();
        EXPECT_FALSE(newestLineInView(view)) << size.width() << "x" << size.height();
    }
}
