/*
 * Checks what AddChat leaves in a ChatLogView: the text, its colours, the caret, and when the log
 * is emptied. The fixture pins clock, locale and size, so each stamp reads "[12:34:56] " and the
 * width at which lines wrap is set. Tests add entries, then read the document back as coloured
 * pieces or plain text; those about emptying first fill the log to one line below the limit.
 */
#include "ChatColours.h"
#include "ChatLogView.h"
#include "modAddChat.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <utility>
#include <vector>

using namespace ChatColour;

namespace {

using Piece = std::pair<QString, quint32>;

class AddChatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.setTimeLocale(QLocale::c());
        view.setClock([] { return QTime(12, 34, 56); });
        view.resize(400, 300);
        view.show();
    }

    // Text runs of the log with their colours, block breaks as "\n".
    std::vector<Piece> pieces() const
    {
        std::vector<Piece> out;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            // A break between blocks belongs to no fragment, so it is added by hand before each
            // block but the first. Text that ends in a break thus gives a last "\n" with nothing
            // after it.
            if (block != view.document()->begin())
                out.emplace_back(QStringLiteral("\n"), 0);
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                out.emplace_back(fragment.text(), fromQColor(fragment.charFormat().foreground().color()));
            }
        }
        return out;
    }

    // Adds plain one-line entries until the log shows `lines` lines.
    void fillTo(int lines)
    {
        // An empty log already counts one line, so reaching 499 takes 498 fillers. Keep the target
        // below 500: the log empties on reaching that count, and the loop would start over without
        // end.
        while (view.lineCount() < lines)
            AddChat(&view, QStringLiteral("filler"), kGreen, QStringLiteral("\r\n"), kBlack);
        ASSERT_EQ(view.lineCount(), lines);
    }

    ChatLogView view;
};

} // namespace

TEST_F(AddChatTest, WritesStampAndBothPiecesInTheirColours)
{
    AddChat(&view, QStringLiteral("Bob: "), kYellow, QStringLiteral("hi there\r\n"), kLightGrey);
    AddChat(&view, QStringLiteral("BNET: Connecting..."), kOrange, QStringLiteral("\r\n"), kBlack);

    // Each "\r\n" comes back as a single break, and the second entry's kBlack shows up nowhere
    // because that piece holds no visible text.
    const std::vector<Piece> expected = {
        {"[12:34:56] ", kWhite}, {"Bob: ", kYellow}, {"hi there", kLightGrey}, {"\n", 0},
        {"[12:34:56] ", kWhite}, {"BNET: Connecting...", kOrange}, {"\n", 0},
    };
    EXPECT_EQ(pieces(), expected);
}

TEST_F(AddChatTest, ColoursAreBlueGreenRedWithRedInTheLowByte)
{
    AddChat(&view, QStringLiteral("x"), kOrange, QString(), kBlack);
    const QColor shown = view.document()->begin().begin().fragment().charFormat().foreground().color();
    // The stamp is the first fragment; the orange piece is the second.
    auto it = view.document()->begin().begin();
    ++it;
    const QColor orange = it.fragment().charFormat().foreground().color();
    EXPECT_EQ(shown, QColor(255, 255, 255));
    // Red and blue read the wrong way round would give (0, 128, 255) here. White could not reveal
    // such a swap, as its three parts are equal.
    EXPECT_EQ(orange, QColor(255, 128, 0));
}

// A second piece shorter than two characters is dropped, even a lone "\n", so the three entries
// run together on one line. "\r\n" has two characters and does get written.
TEST_F(AddChatTest, OneCharacterSecondPieceIsNotWritten)
{
    AddChat(&view, QStringLiteral("a"), kCyan, QStringLiteral("x"), kWhite);
    AddChat(&view, QStringLiteral("b"), kCyan, QString(), kWhite);
    AddChat(&view, QStringLiteral("c"), kCyan, QStringLiteral("\n"), kWhite);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("[12:34:56] a[12:34:56] b[12:34:56] c"));
}

TEST_F(AddChatTest, TextIsInsertedLiterallyNeverAsMarkup)
{
    AddChat(&view, QStringLiteral("<b>x</b>"), kCyan, QStringLiteral("&amp; <i>y</i>\r\n"), kWhite);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("[12:34:56] <b>x</b>&amp; <i>y</i>\n"));
}

TEST_F(AddChatTest, MovesCaretToTheEndAndDropsTheSelection)
{
    AddChat(&view, QStringLiteral("first"), kCyan, QStringLiteral("\r\n"), kBlack);
    // Text inserted at a cursor replaces its selection, so a caret left as it is here would cost
    // the first entry four characters. The startsWith check below shows that they survive.
    QTextCursor selection(view.document());
    selection.setPosition(1);
    selection.setPosition(5, QTextCursor::KeepAnchor);
    view.setTextCursor(selection);

    AddChat(&view, QStringLiteral("second"), kCyan, QStringLiteral("\r\n"), kBlack);
    EXPECT_FALSE(view.textCursor().hasSelection());
    // characterCount includes the final block's separator, so the last caret position is one less.
    EXPECT_EQ(view.textCursor().position(), view.document()->characterCount() - 1);
    EXPECT_TRUE(view.toPlainText().startsWith(QStringLiteral("[12:34:56] first\n")));
}

TEST_F(AddChatTest, EmptiesWhenAnEntryEndsOnExactlyFiveHundredLines)
{
    fillTo(499);
    AddChat(&view, QStringLiteral("last"), kGreen, QStringLiteral("\r\n"), kBlack);
    EXPECT_EQ(view.toPlainText(), QString());
    EXPECT_EQ(view.lineCount(), 1) << "emptying is a change too; it leaves one line and stops there";
    EXPECT_EQ(view.timesEmptied(), 1);

    AddChat(&view, QStringLiteral("fresh"), kGreen, QStringLiteral("\r\n"), kBlack);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("[12:34:56] fresh\n"));
}

TEST_F(AddChatTest, LaterPiecesOfAnEntryStartTheNewLog)
{
    // The count is tested after each piece, not once per entry. The stamp and "one" go with the
    // old log, and "two" starts the new one without a stamp.
    fillTo(499);
    // The first piece's break reaches 500; the second piece lands in the emptied log.
    AddChat(&view, QStringLiteral("one\r\n"), kYellow, QStringLiteral("two\r\n"), kWhite);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("two\n"));
    EXPECT_EQ(view.timesEmptied(), 1);
}

TEST_F(AddChatTest, AJumpPastFiveHundredDoesNotEmpty)
{
    // The 400 characters go in as one piece, so the count passes from 499 to beyond 500 without
    // ever being 500 when it is tested.
    fillTo(499);
    // One wrapped piece adds several displayed lines at once.
    AddChat(&view, QString(QStringLiteral("word ")).repeated(80), kYellow, QStringLiteral("\r\n"), kBlack);
    EXPECT_GT(view.lineCount(), 501);
    EXPECT_EQ(view.timesEmptied(), 0);

    // Five more breaks take a count of at least 502 to at least 507. The log still stands, so the
    // limit is matched exactly and is not a threshold.
    for (int i = 0; i < 5; ++i)
        AddChat(&view, QStringLiteral("more"), kGreen, QStringLiteral("\r\n"), kBlack);
    EXPECT_GT(view.lineCount(), 506);
    EXPECT_EQ(view.timesEmptied(), 0);
}
