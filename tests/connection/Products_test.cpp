/*
 * Checks the lookups between client names and product codes. ProductCode() takes a client name in
 * any ASCII letter case and gives an empty string for anything else, while ProductName() and
 * FindProduct() start from the code and also know products that cannot log on.
 */
#include "Products.h"

#include <gtest/gtest.h>

TEST(ProductCodeTest, OnlyTheFourClientNames)
{
    EXPECT_EQ(ProductCode("StarCraft"), "RATS");
    EXPECT_EQ(ProductCode("Brood War"), "PXES");
    EXPECT_EQ(ProductCode("Diablo 2"), "VD2D");
    EXPECT_EQ(ProductCode("WarCraft 2"), "NB2W");
    // Spaces count: one at the end or a doubled one in the middle already makes the name unknown.
    // A code-like "SEXP" is no client name either.
    for (const char *other : {"", "n/a", "StarCraft ", "Diablo II", "Chat", "BroodWar", "Brood  War", "SEXP"})
        EXPECT_EQ(ProductCode(other), "") << other;
}

struct LetterCase
{
    const char *name;
    const char *typed;  // UTF-8
    const char *code;   // empty: no client
};

// GoogleTest finds this overload by argument type and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const LetterCase &c, std::ostream *os) { *os << c.name; }

class ClientLetterCaseTest : public ::testing::TestWithParam<LetterCase>
{
};

TEST_P(ClientLetterCaseTest, NamesTheClientInAnyLetterCase)
{
    EXPECT_EQ(ProductCode(QString::fromUtf8(GetParam().typed)), QLatin1String(GetParam().code));
}

INSTANTIATE_TEST_SUITE_P(
    Clients, ClientLetterCaseTest,
    ::testing::Values(LetterCase{"StarCraftLower", "starcraft", "RATS"},
                      LetterCase{"StarCraftUpper", "STARCRAFT", "RATS"},
                      LetterCase{"BroodWarLower", "brood war", "PXES"},
                      LetterCase{"BroodWarMixed", "bROOD wAR", "PXES"},
                      LetterCase{"DiabloLower", "diablo 2", "VD2D"},
                      LetterCase{"WarCraftCamel", "Warcraft 2", "NB2W"},
                      LetterCase{"WarCraftUpper", "WARCRAFT 2", "NB2W"},
                      // Unicode folds the long s to "s", but it is no letter of the name.
                      LetterCase{"LongS", "\xC5\xBFtarCraft", ""},
                      LetterCase{"OtherCaseMisspelt", "brood wars", ""}),
    [](const auto &info) { return info.param.name; });

TEST(ProductCodeTest, ClientsMetInTheChannelAreNamedButCannotBePresented)
{
    EXPECT_EQ(ProductName("PXES"), "StarCraft Brood War");
    EXPECT_EQ(ProductName("TAHC"), "Chat");
    EXPECT_EQ(ProductName("XXXX"), "");
    // An assertion that ends the test, because the next line dereferences the result.
    ASSERT_NE(FindProduct("PX3W"), nullptr);
    EXPECT_FALSE(FindProduct("PX3W")->canLogOn());
    for (const char *code : {"RATS", "PXES", "VD2D", "NB2W"}) {
        const Product *p = FindProduct(code);
        ASSERT_NE(p, nullptr) << code;
        EXPECT_TRUE(p->canLogOn()) << code;
        // Closes the circle: the clientName found under a code must lead back to that same code.
        EXPECT_EQ(ProductCode(p->clientName), code);
    }
}
