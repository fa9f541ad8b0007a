/*
 * Pins down how chat text becomes the bytes that are sent, in Windows-1252 and in UTF-8. A table
 * of texts goes through both encoders, with the code page replacing letters it lacks, and the
 * names accepted for an encoding are checked. The encoded bytes then go to FloodLimits::cost and
 * splitOutgoing, so price and cut follow the byte count rather than the letter count.
 */
#include "ChatEncoding.h"
#include "SendQueue.h"

#include <gtest/gtest.h>

TEST(ChatEncodingTest, TheCodePageKeepsItsOwnAndTransliteratesTheRest)
{
    struct Case
    {
        const char *name;
        QString text;
        QByteArray windows1252;
    };
    const Case cases[] = {
        {"accents of the code page", QStringLiteral("Cr\u00e8me Br\u00fbl\u00e9e"), "Cr\xe8me Br\xfbl\xe9" "e"},
        {"its punctuation above 0x7F", QStringLiteral("\u201c\u20ac5\u201d \u2013 ok"), "\x93\x80" "5\x94 \x96 ok"},
        {"letters outside it, beside one inside", QStringLiteral("\u0141\u00f3d\u017a"), "L\xf3" "dz"},
        {"double acute", QStringLiteral("Erd\u0151s"), "Erdos"},
        {"a word of another script", QStringLiteral("\u0416\u0443\u043a"), "Zhuk"},
        {"a script without letters of its own", QStringLiteral("\u6771\u4eac"), "dong jing"},
        {"accents written apart", QStringLiteral("Cafe\u0301"), "Caf\xe9"},
        {"no transliteration", QStringLiteral("ok \U0001F600!"), "ok ?!"},
    };
    const ChatEncoding windows(ChatEncoding::Windows1252);
    const ChatEncoding utf8(ChatEncoding::Utf8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(windows.encode(c.text), c.windows1252);
        EXPECT_EQ(utf8.encode(c.text), c.text.toUtf8());
        // UTF-8 alone is checked for a round trip: the code page loses letters, as "Erdős" leaves
        // as "Erdos" and cannot come back.
        EXPECT_EQ(utf8.decode(utf8.encode(c.text)), c.text);
    }
    EXPECT_EQ(windows.decode("Cr\xe8me \x80"), QStringLiteral("Cr\u00e8me \u20ac"));
}

TEST(ChatEncodingTest, NamedInAnyLetterCase)
{
    EXPECT_EQ(ChatEncoding::fromName(QStringLiteral("Windows-1252")), ChatEncoding(ChatEncoding::Windows1252));
    EXPECT_EQ(ChatEncoding::fromName(QStringLiteral("UTF-8")), ChatEncoding(ChatEncoding::Utf8));
    for (const char *other : {"utf8", "latin1", "cp1252", ""})
        EXPECT_FALSE(ChatEncoding::fromName(QString::fromLatin1(other))) << other;
}

// The server counts the bytes it gets: an accented letter costs one in the
// code page and two in UTF-8, and the cutter cuts by those.
TEST(ChatEncodingTest, CostsAndCutsCountTheBytesAsSent)
{
    const FloodLimits limits;
    const QString accents(41, QChar(0x00e9));
    EXPECT_EQ(limits.cost(ChatEncoding(ChatEncoding::Windows1252).encode(accents)), 2);
    EXPECT_EQ(limits.cost(ChatEncoding(ChatEncoding::Utf8).encode(accents)), 3);
    const QString line(160, QChar(0x00e9));
    // The same 160 letters are 160 bytes here and fit one piece, but 320 bytes in UTF-8, which
    // need two.
    EXPECT_EQ(splitOutgoing(line, limits, ChatEncoding::Windows1252).pieces, QList<QByteArray>{QByteArray(160, '\xe9')});
    EXPECT_EQ(splitOutgoing(line, limits, ChatEncoding::Utf8).pieces.size(), 2);
    // A transliteration longer than its letters counts as sent.
    const QString cyrillic = QString(40, QChar(0x0416));  // each "ZH"
    // 40 letters at two bytes each make 80, all in the first piece.
    EXPECT_EQ(splitOutgoing(cyrillic, limits, ChatEncoding::Windows1252).pieces.first().size(), 80);
}
