// The local player's interactions open the menus of their kind and close them
// when the player turns to something else; a trade partner opens and closes
// the trade between two players.

#include <gtest/gtest.h>

#include <functional>

#include "rules/GameEnums.h"

#include "client/EntityClient.h"
#include "client/InteractionKind.h"
#include "client/PlayerClient.h"
#include "tests/ui/UiFixture.h"

namespace quellmoor_test {
namespace {

// Drives a local player through interaction kinds and checks which menus are visible afterwards
// and which action mode the player is left in. The fixture creates the menus named in this table
// and later asks the UI about the same names, so a menu that is missing here is neither made by
// the fixture nor noticed when it opens. Results come back in table order, and expected lists have
// to follow it: "Buy-sell" stands before "BagControl" in both. The tests change fields on the
// player or its selected target first and then trigger the interaction, since those fields help
// decide the outcome.
const char* const interactionMenus[] = {
    "PlayerDead",
    "NpcMenu",
    "NpcUnavailableMenu",
    "NpcSharedAdventureMenu",
    "NpcInPartyMenu",
    "NpcInCovenantMenu",
    "Stash",
    "Bookshelf",
    "NpcList",
    "GateList",
    "NpcEquipment",
    "NpcEquipmentFull",
    "NpcEquipmentOnly",
    "House",
    "HouseEnemy",
    "Buy-sell",
    "VendorMenu",
    "VendorMenuWithQuests",
    "BagControl",
    "GetQuest",
    "QuestNpcMenu",
    "NpcPotentialRecruitMenu",
    "QuestQuestion",
    "SolveQuest",
    "NpcRescueMenu",
    "NpcDeliveryMenu",
    "NpcGiveDeliveryMenu",
    "NpcEscortMenu",
    "TradeItems",
};

class PlayerClientInteractTest : public UiFixture {
protected:
    // The base set-up runs first because makeMenu needs the UI it prepares. Covenant 3 is the
    // player's side in the equipment cases: a target with 3 counts as the same covenant, one with
    // 5 as another.
    void SetUp() override
    {
        UiFixture::SetUp();
        for (const char* name : interactionMenus)
            makeMenu(name);
        player.covenantId = 3;
        player.setSelectedTarget(&target, false);
    }

    // Deselects while the target still exists. Members are destroyed in reverse order, so target
    // goes before player, and the player should not be left pointing at it.
    void TearDown() override
    {
        player.setSelectedTarget(nullptr, false);
        UiFixture::TearDown();
    }

    // Collects names by walking the table, so the result does not depend on the order in which
    // menus opened, and an empty array means that no listed menu is showing.
    Array<String> visibleMenus() const
    {
        Array<String> shown;
        for (const char* name : interactionMenus)
            if (ui->isMenuVisibleByName(name))
                shown.push_back(name);
        return shown;
    }

    PlayerClient player;
    EntityClient target;
};

TEST_F(PlayerClientInteractTest, EachKindOpensItsMenusAndLeavingClosesThem)
{
    // One row is a kind, the menus expected for it in table order, an optional change to the
    // target, and the expected mode. A kind may appear in several rows when the target's fields
    // choose between menus, as NpcEquipment does with three.
    struct Case {
        int kind;
        Array<String> menus;
        std::function<void(EntityClient&)> setUp;
        int modeAfter = -1;  // -1: the kind itself
    };
    const Case cases[] = {
        {Interaction::Dead, {"PlayerDead"}, nullptr},
        {Interaction::NpcNoCovenant, {"NpcMenu"}, nullptr},
        {Interaction::NpcOtherCovenant, {"NpcUnavailableMenu"}, nullptr},
        {Interaction::NpcOtherCovenantParty, {"NpcSharedAdventureMenu"}, nullptr},
        {Interaction::NpcOwnCovenantParty, {"NpcInPartyMenu"}, nullptr},
        {Interaction::NpcOwnCovenant, {"NpcInCovenantMenu"}, nullptr},
        {Interaction::Stash, {"Stash"}, [](EntityClient& t) { t.isStash = t.isPlayerStash = true; }},
        {Interaction::Bookshelf, {"Bookshelf"}, nullptr},
        {Interaction::NpcList, {"NpcList"}, nullptr},
        {Interaction::PlayerGate, {"GateList"}, nullptr},
        {Interaction::NpcEquipment, {"NpcEquipment"}, [](EntityClient& t) { t.covenantId = 3; }},
        {Interaction::NpcEquipment, {"NpcEquipmentOnly"}, [](EntityClient& t) { t.covenantId = 5; }},
        {Interaction::NpcEquipment, {"NpcEquipmentFull"}, [](EntityClient& t) { t.npcEquipmentFull = true; }},
        {Interaction::OwnCovenantEntity, {"House"}, nullptr},
        {Interaction::OtherCovenantEntity, {"HouseEnemy"}, nullptr},
        {Interaction::UnknownGate, {}, nullptr},
        {Interaction::Use, {}, nullptr},
        {Interaction::Vendor, {"Buy-sell", "BagControl"}, nullptr},
        {Interaction::Vendor, {"VendorMenu"}, [](EntityClient& t) { t.talks = true; }},
        {Interaction::Vendor, {"VendorMenuWithQuests"}, [](EntityClient& t) { t.talks = t.givesQuests = true; }},
        {Interaction::QuestGiver, {"GetQuest"}, nullptr},
        {Interaction::QuestGiver, {"QuestNpcMenu"}, [](EntityClient& t) { t.talks = true; }},
        {Interaction::QuestGiver, {"NpcPotentialRecruitMenu"}, [](EntityClient& t) { t.npcType = NpcType::Recruit; }},
        {Interaction::QuestFinished, {"SolveQuest"}, nullptr},
        {Interaction::Rescue, {"NpcRescueMenu"}, nullptr},
        {Interaction::ReceiveDelivery, {"NpcDeliveryMenu"}, nullptr},
        {Interaction::GiveDelivery, {"NpcGiveDeliveryMenu"}, nullptr},
        {Interaction::Escort, {"NpcEscortMenu"}, nullptr},
        {Interaction::PickUp, {}, nullptr, Interaction::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A new target for each row keeps flags such as talks or givesQuests from leaking into the
        // next one.
        EntityClient fresh;
        player.setSelectedTarget(&fresh, false);
        // Rows with nullptr hold an empty std::function, and calling that would throw.
        if (c.setUp)
            c.setUp(fresh);
        player.doInteraction(c.kind, true);
        EXPECT_EQ(visibleMenus(), c.menus);
        EXPECT_EQ(player.actionMode, c.modeAfter == -1 ? c.kind : c.modeAfter);
        // Turning to None must close whatever the row opened, or the leftover menu would show up
        // in the next row's list.
        player.doInteraction(Interaction::None, false);
        EXPECT_TRUE(visibleMenus().empty());
        // fresh dies at the end of this iteration, so it is deselected first.
        player.setSelectedTarget(nullptr, false);
    }
}

TEST_F(PlayerClientInteractTest, TheSameKindAgainChangesNothingUnlessForced)
{
    player.doInteraction(Interaction::NpcNoCovenant, true);
    // Closes the menu directly through the UI, without telling the player. The unforced repeat
    // then leaves it closed, while the forced one opens it again.
    ui->popMenuByName("NpcMenu");
    player.doInteraction(Interaction::NpcNoCovenant, false);
    EXPECT_TRUE(visibleMenus().empty()) << "not opened again";
    player.doInteraction(Interaction::NpcNoCovenant, true);
    EXPECT_EQ(visibleMenus(), Array<String>({"NpcMenu"}));

    // The covenant gate draws the world map instead of a menu.
    player.doInteraction(Interaction::OwnCovenantGate, false);
    // NpcMenu was open from the forced call above, so the empty list also shows that switching
    // kinds closes the earlier menu.
    EXPECT_TRUE(visibleMenus().empty());
    EXPECT_EQ(UserVarSystemBase::instance()->getString("drawWorldMap"), "1");
    player.doInteraction(Interaction::None, false);
    EXPECT_EQ(UserVarSystemBase::instance()->getString("drawWorldMap"), "0");
}

TEST_F(PlayerClientInteractTest, AHardcoreCharacterGetsNoMenuAtASharedStash)
{
    player.playerFlags.set(65);
    target.isStash = true;
    player.doInteraction(Interaction::Stash, true);
    // The refused stash leaves the mode at None rather than Stash. The flag stays set for the
    // second attempt, where isPlayerStash alone makes the difference.
    EXPECT_EQ(player.actionMode, Interaction::None);
    EXPECT_TRUE(visibleMenus().empty());
    target.isPlayerStash = true;
    player.doInteraction(Interaction::Stash, true);
    EXPECT_EQ(visibleMenus(), Array<String>({"Stash"}));
}

TEST_F(PlayerClientInteractTest, ATradePartnerOpensTheTradeAndItsEndClosesIt)
{
    // Set beforehand so that the later false can only come from setTradePartner, which clears the
    // pending request as the trade opens.
    player.tradeRequestSent = true;
    player.setTradePartner(42);
    EXPECT_EQ(visibleMenus(), Array<String>({"TradeItems"}));
    EXPECT_FALSE(player.tradeRequestSent);
    // -1 stands for no partner and ends the trade begun with 42.
    player.setTradePartner(-1);
    EXPECT_TRUE(visibleMenus().empty());
}

}  // namespace
}  // namespace quellmoor_test
