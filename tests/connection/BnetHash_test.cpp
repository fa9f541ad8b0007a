#include "BnetHash.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace bnet;

TEST(BnetHash, Xsha1Vectors)
{
    const struct
    {
        const char *input;
        const char *digest;
    } cases[] = {
        {"pass", "6ec8171477a64104a4a46f0518e6954fff40683e"},
        {"this is a test string", "2de1f7ce4a301485c59961e5348dc7173916ccbd"},
        {"1234567890", "b8faf0993e52b4b5efe5580d5ffa26e14b3b6312"},
        {"password", "ecc80d1d76e758c0b9da8c25ff106aff8e242916"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(xsha1(c.input).toHex(), QByteArray(c.digest)) << c.input;
}

TEST(BnetHash, PasswordHashesLowerCaseFirst)
{
    EXPECT_EQ(passwordHash(QStringLiteral("PaSsWoRd")).toHex(), QByteArray("ecc80d1d76e758c0b9da8c25ff106aff8e242916"));
    EXPECT_EQ(doubleHash(0x11223344, 0x22222222, passwordHash(QStringLiteral("Password"))).toHex(),
              QByteArray("51b5cd42e1ce43a7024b97e4218aa944357e14f7"));
}

TEST(BnetHash, CdKeyVectors)
{
    const struct
    {
        const char *key;
        quint32 product, publicValue, privateValue;
        const char *hash;
    } cases[] = {
        {"2642972311958", 1, 1234567, 890, "fbe55ff425538a14dc920da940aa7fee180f37ad"},
        {"1234567890123", 52, 6353193, 508, "c77c1765e16c4ea8076663a928fe392e048f3844"},
        {"27FPK9KKFCNDC7T9", 0x06, 0x123456, 0x89ABCDEF, "2ecc4593bf9d07f33ab3bbb953b52df5e2beaf1a"},
        {"J6RHTD8B8KK6HRMD", 0x04, 0x0ABCDE, 0x01234567, "77870b1fd672921404da93444c71db40f1555eaa"},
        // as typed by people: dashes, blanks, lower case
        {"2642-97231-1958", 1, 1234567, 890, "fbe55ff425538a14dc920da940aa7fee180f37ad"},
        {"j6rh td8b 8kk6 hrmd", 0x04, 0x0ABCDE, 0x01234567, "77870b1fd672921404da93444c71db40f1555eaa"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const std::optional<CdKey> k = decodeCdKey(QString::fromLatin1(c.key));
        ASSERT_TRUE(k);
        EXPECT_EQ(k->product, c.product);
        EXPECT_EQ(k->publicValue, c.publicValue);
        EXPECT_EQ(k->privateValue, c.privateValue);
        EXPECT_EQ(cdKeyHash(*k, 0x11223344, 0x22222222).toHex(), QByteArray(c.hash));
    }
}

TEST(BnetHash, InvalidCdKeysAreRejected)
{
    for (const char *key : {"2642972311959", /* wrong check digit */
                            "264297231195", /* too short */
                            "26429723119a8", /* not a digit */
                            "27FPK9KKFCNDC7T8", /* wrong checksum */
                            "27FPK9KKFCNDC7TA", /* 'A' is not in the alphabet */
                            ""}) {
        EXPECT_FALSE(decodeCdKey(QString::fromLatin1(key))) << key;
    }
}

TEST(BnetHash, CheckRevisionVectors)
{
    QByteArray ramp;
    for (int i = 0; i < 1024; ++i)
        ramp.append(char(i & 0xFF));
    EXPECT_EQ(checkRevision("A=1239576727 C=1604096186 B=4198521212 4 A=A+S B=B-C C=C^A A=A+B", 1, {ramp}, true),
              0x60FBB195u);
    EXPECT_EQ(checkRevision("A=3845581634 B=880823580 C=1363937103 4 A=A-S B=B-C C=C-A A=A-B", 1, {"StarCraft"},
                            true),
              0xBB8E1361u);
}

TEST(BnetHash, CheckRevisionRejectsWhatItCannotRun)
{
    for (const char *formula : {"", "A=1 B=2 4 A=A+S", "A=1 B=2 C=3 4", "A=1 B=2 C=3 4 A=A%S", "A=1 B=2 C=3 4 D=A+S",
                                "A=x B=2 C=3 4 A=A+S"})
        EXPECT_FALSE(checkRevision(formula, 1, {"abcd"}, true)) << formula;
    EXPECT_FALSE(checkRevision("A=1 B=2 C=3 4 A=A+S", 8, {"abcd"}, true));
}

TEST(BnetHash, MpqNamesSelectTheClassicCheck)
{
    const struct
    {
        const char *name;
        int number;
        bool padded;
    } cases[] = {
        {"ver-IX86-1.mpq", 1, true},
        {"IX86ver7.mpq", 7, false},
        {"VER-ix86-0.MPQ", 0, true},
        {"lockdown-IX86-03.mpq", -1, false},
        {"CheckRevision.mpq", -1, false},
        {"ver-IX86-8.mpq", -1, false},
    };
    for (const auto &c : cases) {
        const MpqInfo info = classicMpq(QString::fromLatin1(c.name));
        EXPECT_EQ(info.number, c.number) << c.name;
        EXPECT_EQ(info.padded, c.padded) << c.name;
    }
}

TEST(BnetHash, ExeVersionComesFromTheVersionResource)
{
    QByteArray image(200, 'M');
    QByteArray fixed(24, '\0');
    qToLittleEndian<quint32>(0xFEEF04BD, fixed.data());
    qToLittleEndian<quint32>(0x00010010, fixed.data() + 16); // product 1.16
    qToLittleEndian<quint32>(0x00010001, fixed.data() + 20); // .1.1
    image.insert(100, fixed);
    EXPECT_EQ(exeVersion(image), 0x01100101u);
    EXPECT_FALSE(exeVersion(QByteArray(200, 'M')));
}
