/*
 * Checks the text that appendItemDescription builds for an item as one user sees it: names, colour
 * codes, placeholders, hints and prices. The tests make an item, change its fields or the owner's
 * statistics, then mostly call describe, which hands item, owner and flags to the builder. Short
 * texts are compared whole, so an extra line fails; long ones go through expectInOrder, which
 * checks presence and sequence but allows text in between. The owner is read during the call, so
 * its statistics must be set before it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "foundation/ColorSystem.h"
#include "foundation/LocSystem.h"
#include "items/ItemDescription.h"
#include "items/Money.h"
#include "tests/items/ItemTestSupport.h"

namespace {

using quellmoor_test::ItemFixture;
using quellmoor_test::TestOwner;

// These codes are matched literally, so a change to the codes the description emits has to be
// repeated here. In the expected texts pop follows a coloured stretch and ends it.
const std::string font = "^f007";
const std::string pop = "^c145";
const std::string red = "^c001";
const std::string cyan = "^c008";

// A placeholder with its arguments, as the description builds it.
template <typename... Args>
std::string key(const char* name, const char* format, Args... args)
{
    // The conversion to std::string copies the characters before the full expression ends, so a
    // temporary returned by buildKey is still alive while c_str() is read.
    return LocSystem::buildKey(name, format, args...).c_str();
}

// The same placeholder after the text that leads into it (a line break, a sign).
template <typename... Args>
std::string keyAfter(const char* lead, const char* name, const char* format, Args... args)
{
    // The lead stays outside the placeholder: it is plain text in front of whatever buildKey
    // encodes, so "\n+" yields a line break and a plus sign and then the key.
    std::string text = lead;
    text += key(name, format, args...);
    return text;
}

// GoogleTest builds a new fixture object for each test, so changes to owner in one test cannot
// reach the next.
class ItemDescriptionTest : public ItemFixture {
protected:
    std::string describe(const ItemBase& item, const ItemDescriptionFlags& flags = {})
    {
        // Starts empty, so what comes back is the description alone and can be compared from its
        // first character.
        String text;
        appendItemDescription(item, owner, nullptr, flags, text);
        return text.c_str();
    }

    // Fails unless every part is found, each after the one before.
    static void expectInOrder(const std::string& text, std::initializer_list<std::string> parts)
    {
        // The search position only moves forward. Two equal parts therefore have to occur twice in
        // the text, and overlapping matches do not count.
        size_t at = 0;
        for (const std::string& part : parts) {
            const size_t found = text.find(part, at);
            // A fatal failure leaves only this helper, not the test that called it, so statements
            // after expectInOrder still run.
            ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\nin: " << text;
            // Continues behind the match rather than at it, or a part could be satisfied by
            // characters that the previous part already used.
            at = found + part.size();
        }
    }

    TestOwner owner;
};

TEST_F(ItemDescriptionTest, UserWithoutStatisticsGetsNothing)
{
    auto sword = make("Sword");
    owner.withStats = false;
    // Starts with content, so the check catches a builder that clears the string as well as one
    // that adds to it.
    String text = "kept";
    appendItemDescription(*sword, owner, nullptr, {}, text);
    EXPECT_EQ(std::string(text.c_str()), "kept");
}

TEST_F(ItemDescriptionTest, UnidentifiedMagicItemShowsOnlyNameRarityAndOneHint)
{
    auto sword = make("Sword", {"Sharp", "OfFlame"});
    sword->identified = false;
    sword->rarity = ItemRarity::Rare;
    const std::string rareColor = GameRules::instance()->getItemRarityColor(ItemRarity::Rare).c_str();
    // The rarity colour appears twice, around the name and around the rarity, and each time pop
    // closes it. The text ends in cyan because the one hint that follows is printed in that
    // colour.
    const std::string head = font + rareColor + sword->name.c_str() + pop + "\n$$Rarity$$: " + rareColor +
                             "$$RarityRare$$" + pop + "    $$Type$$: $$BasicTypeSword$$" + cyan;

    // The same item gets a different hint by where it lies and how it is shown. In Main it offers
    // identifying, but a listing only states that it is unidentified; in Loot it offers looting;
    // in Stash, with ownContainer set, it offers identifying again.
    const struct {
        int group;
        bool listing;
        bool ownContainer;
        const char* hint;
    } cases[] = {
        {int(InventoryGroupIndex::Main), false, false, "\n$$RightClickToIdentify$$"},
        {int(InventoryGroupIndex::Main), true, false, "\n$$Unidentified$$"},
        {int(InventoryGroupIndex::Loot), false, false, "\n$$RightClickToLoot$$"},
        {int(InventoryGroupIndex::Stash), false, true, "\n$$RightClickToIdentify$$"},
    };
    for (const auto& c : cases) {
        sword->group = c.group;
        ItemDescriptionFlags flags;
        flags.listing = c.listing;
        flags.ownContainer = c.ownContainer;
        // A sell value is requested too, yet the whole-text comparison below leaves no room for
        // one: an unidentified item gives no price away.
        flags.showHints = flags.showSellValue = true;
        EXPECT_EQ(describe(*sword, flags), head + c.hint + pop) << "group " << c.group;
    }
}

TEST_F(ItemDescriptionTest, GambleOfferEndsAfterItsPrice)
{
    auto sword = make("Sword", {"Sharp"});
    ItemDescriptionFlags flags;
    flags.forSale = flags.gamble = true;
    // These flags ask for further lines. Since the whole text is compared, the test fails if one
    // of them adds something after the gamble price.
    flags.listing = flags.atVendor = flags.showHints = flags.showSellValue = true;
    const int price = sword->getGamblePrice();
    // A price of zero would make the second half meaningless, because price - 1 would then be a
    // negative purse.
    ASSERT_GT(price, 0);
    const std::string money = formatMoney(price, false).c_str();
    const std::string offer = font + sword->baseName.c_str() + cyan + "\n$$RightClickToGambleOn$$" + pop;

    // Exactly the price is enough. One less, set below, turns the label red while the amount
    // itself stays in the normal colour, since pop comes before it.
    owner.stats.setStat(int(CharacterStat::Money), price);
    EXPECT_EQ(describe(*sword, flags), offer + "\n$$GamblePrice$$: " + money);
    owner.stats.setStat(int(CharacterStat::Money), price - 1);
    EXPECT_EQ(describe(*sword, flags), offer + red + "\n$$GamblePrice$$: " + pop + money);
}

TEST_F(ItemDescriptionTest, IdentifiedWeaponListsItsLinesInOrder)
{
    auto sword = make("Sword", {"Sharp", "OfFlame"});
    sword->identified = true;
    sword->group = int(InventoryGroupIndex::Bag1);         // equipped straight from a bag
    owner.stats.setStat(int(CharacterStat::Strength), 1);  // short of the need: the line turns red
    ItemDescriptionFlags flags;
    flags.atVendor = flags.showHints = true;
    const std::string text = describe(*sword, flags);
    // Taken from the item instead of written as numbers, so this test checks how the range is
    // shown and not how the damage is worked out.
    const int low = sword->getMinDamage(7), high = sword->getMaxDamage(7);
    // The fixed numbers belong to the two modifiers: 3 to 6 Fire damage, and a 50.0 percent style
    // argument with a 3 for the Burn line. The requirement opens in red because the owner's
    // Strength of 1 is too low, and pop closes it after the attribute's name.
    expectInOrder(text,
                  {font + sword->getDisplayName(true).c_str(), "\n$$Durability$$ ",
                   keyAfter("\n", "XtoYDamage", "%d %d", low, high), "     $$Speed$$ ",
                   " $$DamagePerSecond$$^c145^f002", keyAfter("\n+", "XtoYDamageType", "%d %d $$%s$$", 3, 6, "Fire"),
                   keyAfter("\n", "OnHitProcText", "$$%s$$ %.1f %d", "Burn", 50.0, 3), red + "\n$$Requires$$ ",
                   "$$Strength$$" + pop, "\n$$RequiresWeaponSkillSword$$", cyan + "\n\n$$RightClickToEquip$$",
                   "\n\n$$PressKeyOrDropOntoVendorToSell$$" + pop, "\n$$SellValue$$: ", "\n$$RetailValue$$: "});
    EXPECT_EQ(text.find("$$Rarity$$"), std::string::npos) << "rarities are shown only when the rules ask";
}

TEST_F(ItemDescriptionTest, ItemKindsShowTheirOwnLines)
{
    // The lists may be kept in the struct because aggregate initialization extends their backing
    // arrays to the lifetime of cases. Giving the struct a constructor that takes them would end
    // that.
    const struct {
        const char* item;
        int group;
        std::initializer_list<std::string> lines;
    } cases[] = {
        {"Potion",
         int(InventoryGroupIndex::Main),
         {keyAfter("\n", "RegainXtoYHealth", "%d %d", 10, 20), "\n$$MaxStack$$: 10",
          "\n$$ReuseTime$$: ", "\n\n$$RightClickToUse$$"}},
        {"Greatsword", int(InventoryGroupIndex::Main), {"\n$$Twohanded$$", "\n$$RequiresWeaponSkillTwoHandedSword$$"}},
        {"Shield", int(InventoryGroupIndex::Main), {"^f001^c061\n5 $$armor$$^c145^f002", "\n$$RequiresSkillShield$$"}},
        {"Bag", int(InventoryGroupIndex::Main), {"\n\n$$RightClickToOpen$$"}},
        {"Potion", int(InventoryGroupIndex::Loot), {"\n\n$$RightClickToLoot$$"}},
        {"Tonic",
         int(InventoryGroupIndex::Main),
         {keyAfter("\n", "RegainXtoYHealth", "%d %d", 10, 20), "$$Duration$$"}},
        {"WardenHelm",
         int(InventoryGroupIndex::Main),
         {cyan + "\n\n $$Set$$", "^c032WardenHelmName" + pop + "\n", keyAfter("\n", "WithXItems", "%d", 2) + ":\n",
          keyAfter("\n", "WithAllXItems", "%d", 3) + ":\n"}},
    };
    for (const auto& c : cases) {
        auto item = make(c.item);
        // The group picks the hint: the same Potion offers use in Main and looting in Loot.
        item->group = c.group;
        ItemDescriptionFlags flags;
        flags.showHints = true;
        const std::string text = describe(*item, flags);
        // Names the item in the failure output, as a failure inside expectInOrder is reported at
        // the helper's own line for all the rows.
        SCOPED_TRACE(c.item);
        expectInOrder(text, c.lines);
    }
}

TEST_F(ItemDescriptionTest, DamageAndStatsShowSanely)
{
    auto sword = make("Sword");
    sword->minDamage[0] = 12;
    sword->maxDamage[0] = 3;  // modifiers can push the minimum past the maximum
    auto ring = make("Ring", {"Blighted"});
    ring->identified = true;
    const std::string swordText = describe(*sword);
    // The stored pair 12 and 3 has to appear as 3 and 12, the smaller number first.
    EXPECT_NE(swordText.find(key("XtoYDamage", "%d %d", 3, 12)), std::string::npos) << swordText;

    const std::string ringText = describe(*ring);
    // A negative stat brings its own sign, so no plus stands in front of the 3.
    EXPECT_NE(ringText.find("^c005\n-3 $$Strength$$^c145"), std::string::npos) << ringText;
    EXPECT_EQ(ringText.find("$$Dexterity$$"), std::string::npos) << "a zero stat is not shown";
    EXPECT_NE(ringText.find("\n$$Requires$$ 4 $$Strength$$"), std::string::npos) << "lowering by 3 needs 4";
}

TEST_F(ItemDescriptionTest, GuardItemShowsOnlyItsGuardLines)
{
    auto guard = make("Sword");
    // The linked entry replaces the item's own name: the text opens with PlateName and SwordName
    // must not appear anywhere.
    guard->linkedEntry = entry("Plate");
    guard->durability = 0;
    const std::string text = describe(*guard);
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test.
    EXPECT_EQ(text.rfind(font + "PlateName $$Guard$$", 0), 0u) << text;
    EXPECT_EQ(text.find("SwordName"), std::string::npos);
    EXPECT_EQ(text.find("$$Rarity$$"), std::string::npos);
    expectInOrder(text, {"($$ItemBroken$$)", "\n$$ItemDead$$", "\n$$RequiresWeaponSkillSword$$"});
}

TEST_F(ItemDescriptionTest, ListingWithoutVendorEndsWithItsPrices)
{
    auto sword = make("Sword");
    ItemDescriptionFlags flags;
    // Only listing is set, without atVendor, and both prices are still expected at the end.
    flags.listing = true;
    const std::string text = describe(*sword, flags);
    // Nothing is equipped, so the sword is an upgrade: its price is set off in the default font.
    ASSERT_TRUE(sword->isUpgradeFor(&owner));
    const std::string prices = std::string("\n$$SellValue$$: ") + formatMoney(sword->getSellPrice(), false).c_str() +
                               "\n$$RetailValue$$: ^f001" + formatMoney(sword->getValue(false), false).c_str() + font;
    // Without this guard a shorter text would make the unsigned subtraction below wrap around, and
    // substr would throw instead of giving a readable failure.
    ASSERT_GE(text.size(), prices.size());
    EXPECT_EQ(text.substr(text.size() - prices.size()), prices);
    EXPECT_EQ(text.find("RightClick"), std::string::npos);
}

TEST_F(ItemDescriptionTest, HostileValuesGiveSaneText)
{
    auto sword = make("Sword");
    sword->speed = 0.0f;  // no attack time: no damage line, no division by zero
    sword->durability = -5;
    // The requirement for a lowered stat is one more than the loss: 1 + 2147483648 = 2147483649.
    // That does not fit a 32-bit int, so it has to be worked out in a wider type.
    sword->stats.setStat(int(CharacterStat::Strength), INT_MIN);
    // Leaves the list of multipliers empty, so a description that indexed it without checking its
    // size would read outside it.
    sword->covenantMults.clear();
    sword->perLevelCost = true;
    owner.stats.setStat(int(CharacterStat::Level), INT_MAX);
    ItemDescriptionFlags flags;
    flags.forSale = flags.showHints = true;
    const std::string text = describe(*sword, flags);
    EXPECT_EQ(text.find("XtoYDamage"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_NE(text.find("\n$$Requires$$ 2147483649 $$Strength$$"), std::string::npos) << text;
    EXPECT_NE(text.find("($$ItemBroken$$)"), std::string::npos);

    // A set naming items that do not exist lists only those that do.
    auto helm = make("WardenHelm");
    helm->itemSetEntry = entry("WardenSet");
    const std::string setText = describe(*helm);
    EXPECT_NE(setText.find("WardenHelmName"), std::string::npos);
}

}  // namespace
