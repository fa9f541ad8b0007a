/*
 * Checks the product table from both sides: client names to codes, and codes back to names and to
 * whether they may log on.
 */
#include "Products.h"

#include <gtest/gtest.h>

TEST(ProductCodeTest, OnlyTheFourExactClientNames)
{
    EXPECT_EQ(ProductCode("StarCraft"), "RATS");
    EXPECT_EQ(ProductCode("Brood War"), "PXES");
    EXPECT_EQ(ProductCode("Diablo 2"), "VD2D");
    EXPECT_EQ(ProductCode("WarCraft 2"), "NB2W");
    // One wrong letter case or a trailing space is enough to get the empty code.
    for (const char *other : {"brood war", "", "n/a", "StarCraft ", "Diablo II", "Chat"})
        EXPECT_EQ(ProductCode(other), "") << other;
}

TEST(ProductCodeTest, ClientsMetInTheChannelAreNamedButCannotBePresented)
{
    EXPECT_EQ(ProductName("PXES"), "StarCraft Brood War");
    EXPECT_EQ(ProductName("TAHC"), "Chat");
    EXPECT_EQ(ProductName("XXXX"), "");
    ASSERT_NE(FindProduct("PX3W"), nullptr);
    EXPECT_FALSE(FindProduct("PX3W")->canLogOn());
    // Code to client name and back must return the same code.
    for (const char *code : {"RATS", "PXES", "VD2D", "NB2W"}) {
        const Product *p = FindProduct(code);
        ASSERT_NE(p, nullptr) << code;
        EXPECT_TRUE(p->canLogOn()) << code;
        EXPECT_EQ(ProductCode(p->clientName), code);
    }
}
