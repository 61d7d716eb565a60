// Players: action modes and selection, item moves that are refused, kill
// sprees, level-up and points, resurrection rules, and the join records
// that are refused.

#include <cmath>
#include <functional>
#include <limits>

#include "entities/Projectile.h"
#include "foundation/DatabaseEntry.h"
#include "rules/CharacterClass.h"
#include "tests/entities/ActorFixture.h"
#include "tests/entities/ClientStateReader.h"
#include "tests/foundation/CapturedLog.h"

namespace quellmoor_test {

// An object that counts how players use it.
class CountingObject : public Entity {
public:
    // The entity doing the using is ignored in these three overrides, so the counters add up the
    // calls from whoever makes them.
    void use(Entity*) override { ++uses; }
    void finishUse(Entity*) override { ++finishes; }
    void stopUsing(Entity*) override { ++stops; }
    // Nothing sets these back, so a test compares running totals: a use that must not happen shows
    // as a count that stays where it was.
    int uses = 0, finishes = 0, stops = 0;
};

// Base of the other fixtures here. It adds two helpers: one that puts a counting object into the
// game, and one that makes loose items for inventories.
class PlayerTest : public ActorFixture {
protected:
    // Puts a counting object on level 1 at (x, y) and returns it, or null when the game has no
    // room for it. Callers assert the result before using it.
    CountingObject* place(float x, float y)
    {
        auto* object = new CountingObject;
        // Position and grid position are both set before the object is added, so it is already in
        // its place when the game takes it in.
        object->setPosition(Position(1, Vector2(x, y)));
        object->setGridPosition(object->position);
        // An answer of -1 means the object did not get into the game, so it still belongs to this
        // function and is deleted here. Once added it is left to the game, and no test deletes it.
        if (game->addEntity(object, false, false) == -1) {
            delete object;
            return nullptr;
        }
        return object;
    }
    // The name must be one the database knows, because the entry found is handed straight on. The
    // result is a loose item until a test puts it into an inventory.
    Item* newItem(const char* name) { return Item::createFromEntry(Database::instance()->getEntry(name)); }
};

// One object stands 0.8 from the player and the other 15 away, so the same calls can be tried
// within reach and beyond it. The counters on the objects tell which calls got through.
TEST_F(PlayerTest, ARepeatedActionChangesNothingAndUsesNeedReach)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    CountingObject* near = place(10.8f, 10);
    CountingObject* far = place(25, 10);
    ASSERT_TRUE(player && near && far);
    player->setAction(ActionMode::Use, near->entityNumber);
    EXPECT_EQ(near->uses, 1);
    player->setAction(ActionMode::Use, near->entityNumber);
    EXPECT_EQ(near->uses, 1) << "the same mode and target again";
    // Taking the same action again must not end the use that is going on either; a stop counted
    // here would mean the use was ended and begun anew.
    EXPECT_EQ(near->stops, 0);
    // Leaving the use mode stops the use.
    player->setAction(0, near->entityNumber);
    EXPECT_EQ(near->stops, 1);
    // Far away nothing is used or finished.
    player->setAction(ActionMode::Use, far->entityNumber);
    // Both modes are tried on the far object before its counters are read. They start at 0, so one
    // reading after the two calls covers both.
    player->setAction(ActionMode::FinishUse, far->entityNumber);
    EXPECT_EQ(far->uses, 0);
    EXPECT_EQ(far->finishes, 0);
    // The same mode on the near object does get through, which shows that distance, and not the
    // mode, kept the far object's counters at 0.
    player->setAction(ActionMode::FinishUse, near->entityNumber);
    EXPECT_EQ(near->finishes, 1);
}

// Watches the hound's list of attackers while the player's selection is set, set again and
// cleared. The list has to hold the player once, however often the hound is selected.
TEST_F(PlayerTest, SelectingTheCurrentEnemyAgainTellsItNothing)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    Actor* hound = spawnActor("MonsterFenHound", 2, 11, 10);
    ASSERT_TRUE(player && hound);
    player->setTarget(hound->entityNumber);
    ASSERT_EQ(hound->getAttackers().size(), 1u);
    player->setTarget(hound->entityNumber);
    EXPECT_EQ(hound->getAttackers().size(), 1u);
    // A target of -1 clears the selection. The hound must lose its attacker at that moment, or it
    // would go on counting a player who has turned away.
    player->setTarget(-1);
    EXPECT_EQ(hound->getAttackers().size(), 0u);
    EXPECT_EQ(player->getEnemy(), nullptr);
    // Auto-attacking falls back on the automatic target.
    player->autoTarget = hound;
    // An automatic target alone is no enemy. Until the action mode is AutoAttacking, getEnemy()
    // leaves it aside and returns null.
    EXPECT_EQ(player->getEnemy(), nullptr);
    // The -1 keeps any selected entity out of this, so the hound that getEnemy() now returns can
    // only have come from autoTarget.
    player->setAction(ActionMode::AutoAttacking, -1);
    EXPECT_EQ(player->getEnemy(), hound);
}

// The player is put on level 0 and then on level 1, which is what sets off the warning. The second
// half moves it by less than setPosition() takes notice of.
TEST_F(PlayerTest, LeavingTownUnarmedWarnsAndMovesWithinAHairDoNothing)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    player->setPosition(Position(0, Vector2(10, 10)));
    delete player->getInventory()->getItem(int(InventoryGroupIndex::Equipment), int(EquipedLocation::HandPrimary));
    player->getInventory()->removeItem(int(InventoryGroupIndex::Equipment), int(EquipedLocation::HandPrimary));
    // What was sent by the join and the step to level 0 is dropped here, so the warning found
    // below must come from the move to level 1.
    outbox.sent.clear();
    player->setPosition(Position(1, Vector2(10, 10)));
    EXPECT_TRUE(anyLineStarts(linesTo(player), "msg 4 \"$$NoWeaponEquipped$$\""));
    outbox.sent.clear();
    // A step of 0.005 along x on the same level is too small to count. Nothing is sent and x stays
    // exactly 10, which is why the position is compared without a tolerance.
    player->setPosition(Position(1, Vector2(10.005f, 10)));
    EXPECT_TRUE(outbox.sent.empty());
    EXPECT_EQ(player->position.x, 10.0f);
}

// First come moves that have to be refused, each for its own reason, then the same kind of move
// with its conditions met. Without the second part, a moveItem() that refused everything would
// pass too.
TEST_F(PlayerTest, ItemMovesThroughOtherContainersAreRefusedUnlessAllowed)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    Actor* corpse = spawnActor("MonsterFenHound", 2, 10.8f, 10);
    Actor* distant = spawnActor("MonsterFenHound", 2, 30, 10);
    ASSERT_TRUE(player && corpse && distant);
    InventoryBase* own = player->getInventory();
    // The house group holds anything; the main group holds only bags.
    const int main = int(InventoryGroupIndex::House);
    // The table writes this container as group 15, the number by which the player addresses what
    // it has opened: taking from (15, 0) further down empties slot 0 of the opened body's loot
    // group.
    const int loot = int(InventoryGroupIndex::Loot);
    // Places 0, 1 and 2 of the house group are used below, so it needs at least three.
    ASSERT_GT(own->getNumSlots(main), 2);
    // Both hounds hold a dagger in loot slot 0. The move from the distant one can therefore not
    // fail for want of an item; what sets it apart is its distance of 20. The near one is called
    // corpse but is not killed in this test.
    corpse->getInventory()->setItem(loot, 0, newItem("Dagger1-Crude"));
    distant->getInventory()->setItem(loot, 0, newItem("Dagger1-Crude"));

    // A null selection is passed to setAction() as -1, meaning no target. The last four numbers
    // are the arguments of moveItem() in their order.
    struct Case {
        const char* what;
        int mode;
        Actor* selected;
        int fromGroup, fromSlot, toGroup, toSlot;
    };
    const Case refused[] = {
        {"no container selected", ActionMode::LookInto, nullptr, 15, 0, main, 0},
        {"a mode that opens no container", 0, corpse, 15, 0, main, 0},
        {"out of reach", ActionMode::LookInto, distant, 15, 0, main, 0},
        {"a trade partner's bag without a trade", ActionMode::LookInto, corpse, 16, 0, main, 0},
        {"the last bag group", 0, nullptr, 23, 0, main, 0},
        {"a group outside the inventory", 0, nullptr, 36, 0, main, 0},
        {"a negative group", 0, nullptr, -1, 0, main, 0},
        {"another's equipment", ActionMode::Equipment, corpse, main, 1, 15, 14},
    };
    // The last row of the table tries to push this mace from house place 1 into another's
    // equipment, so it has to be there before the loop begins.
    own->setItem(main, 1, newItem("Mace1-Crude"));
    // Mode and target are set anew for each row, so a row does not lean on the container the row
    // before it had selected.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        player->setAction(c.mode, c.selected ? c.selected->entityNumber : -1);
        EXPECT_FALSE(player->moveItem(c.fromGroup, c.fromSlot, c.toGroup, c.toSlot));
    }
    // A refused move must leave the item where it was. The dagger out of reach and the mace
    // offered to another's equipment are both still in their places.
    EXPECT_NE(distant->getInventory()->getItem(loot, 0), nullptr);
    EXPECT_NE(own->getItem(main, 1), nullptr);
    // Looking into a body within reach, an item comes out into an empty place.
    player->setAction(ActionMode::LookInto, corpse->entityNumber);
    EXPECT_TRUE(player->moveItem(15, 0, main, 0));
    EXPECT_NE(own->getItem(main, 0), nullptr);
    EXPECT_EQ(corpse->getInventory()->getItem(loot, 0), nullptr);
    // Own moves go on; a dead player moves nothing.
    EXPECT_TRUE(player->moveItem(main, 0, main, 2));
    // The previous move has just put the dagger into place 2 and left place 0 empty. The move back
    // would be allowed to a living player, so its refusal comes from the health of 0.
    player->health = 0;
    EXPECT_FALSE(player->moveItem(main, 2, main, 0));
}

// Fixes the spree rules to small known numbers, so that the scores and counts in the tests do not
// hang on the game's own settings.
class PlayerSpreeTest : public PlayerTest {
protected:
    // Three kills within ten seconds are worth 30, and two of one kind within ten seconds are
    // worth 20. The courage and massacre bonuses are set to 0 so that they cannot add to the score
    // that is compared.
    std::string extraGameSystem() const override
    {
        return "    BonusKillingSpreeScore 30\n    BonusKillingSpreeTime 10\n    BonusKillingSpreeCount 3\n"
               "    BonusSpecificKillingSpreeScore 20\n    BonusSpecificKillingSpreeTime 10\n"
               "    BonusSpecificKillingSpreeCount 2\n    BonusCourageSpreeScore 0\n    BonusMassacreScore 0\n";
    }
};

// Calls recordSpreeKill() directly with times of its own making, so the window can be checked to
// the second without waiting or advancing the game.
TEST_F(PlayerSpreeTest, SpreesCountKillsWithinTheirWindow)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    DatabaseEntry* hound = type("MonsterFenHound")->getEntry();
    DatabaseEntry* wisp = type("MonsterMarshWisp")->getEntry();
    const Time t0;
    struct Kill {
        DatabaseEntry* entry;
        float at;
        bool spree;
    };
    // Three kills within ten seconds make a spree and counting starts over;
    // kills that fell out of the window no longer count.
    const Kill kills[] = {
        {hound, 0, false}, {wisp, 4, false},   {hound, 8, true},  {hound, 9, false},
        {wisp, 30, false}, {hound, 45, false}, {wisp, 47, false}, {hound, 50, true},
    };
    // The kills at 0, 4 and 8 fill the window, so the third reports a spree and the count begins
    // again; the one at 9 is a first kill. By 30 and again by 45 the earlier kills are more than
    // ten seconds old. Then 45, 47 and 50 lie within five seconds and make the second spree.
    for (const Kill& k : kills) {
        SCOPED_TRACE(k.at);
        EXPECT_EQ(player->recordSpreeKill(k.entry, t0 + k.at, 10.0f, 3, false, 0), k.spree);
    }
    // A specific spree counts one kind only: other kinds in front are dropped.
    EXPECT_FALSE(player->recordSpreeKill(wisp, t0 + 100, 10.0f, 2, true, 1));
    // Two kills would be enough here, so counting the wisp at 100 would already make this a spree.
    // It is dropped, the hound at 101 stands alone, and the hound at 102 is the second of its
    // kind.
    EXPECT_FALSE(player->recordSpreeKill(hound, t0 + 101, 10.0f, 2, true, 1));
    EXPECT_TRUE(player->recordSpreeKill(hound, t0 + 102, 10.0f, 2, true, 1));
    // With a count of 1 any single kill would be a spree, so the false can only come from the
    // missing entry.
    EXPECT_FALSE(player->recordSpreeKill(nullptr, t0 + 103, 10.0f, 1, false, 0)) << "no entry, no kill";
}

// Reports three hounds to checkKillSprees() without fighting them, so the score rises by the
// bonuses and not by anything a real kill might bring.
TEST_F(PlayerSpreeTest, KillingThreeMonstersAwardsTheSpreeBonus)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    const int score = player->getStat(CharacterStat::Score);
    for (int i = 0; i < 3; ++i) {
        Actor* hound = spawnActor("MonsterFenHound", 1, 11, 10);
        ASSERT_NE(hound, nullptr);
        // The second hound completes the specific spree and its count starts over, so the third is
        // again the first of its kind there. In the general count the third hound is the third
        // kill and completes that spree.
        player->checkKillSprees(hound);
        // The hound is taken out again before the next one is spawned on the same spot.
        game->removeEntity(hound, true);
    }
    // The specific spree (two hounds) came first, then the killing spree.
    EXPECT_EQ(player->getStat(CharacterStat::Score) - score, 20 + 30);
    // Two bonuses were paid, one per spree, which rules out a total of 50 reached in some other
    // way.
    EXPECT_EQ(player->getFunStat(CharacterFunStat::BonusScores), 2);
    EXPECT_TRUE(
        anyLineStarts(linesTo(player), formatString("dmg %d $$BonusKillingSpree", player->entityNumber).c_str()));
}

// Compares the sheet before and after levelUp(), then spends an attribute point as the client
// would. The gains are measured as differences because the joined player may already have points.
TEST_F(PlayerTest, LevelUpGivesPointsAndTellsThePlayer)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    const int attributePoints = player->getStat(CharacterStat::AttributePointsLeft);
    const int skillPoints = player->getStat(CharacterStat::SkillPointsLeft);
    const int needed = player->getStat(CharacterStat::XpNeeded);
    ASSERT_GT(needed, 0);
    outbox.sent.clear();
    ASSERT_TRUE(player->levelUp());
    EXPECT_EQ(player->getStat(CharacterStat::Level), 2);
    EXPECT_EQ(player->getStat(CharacterStat::AttributePointsLeft) - attributePoints, rules->AttributePointsPerLevel);
    // The skill points depend on the level reached, which is 2, and not on the level left behind.
    EXPECT_EQ(player->getStat(CharacterStat::SkillPointsLeft) - skillPoints, rules->getSkillPointsForLevel(2));
    EXPECT_TRUE(anyLineStarts(linesTo(player), "msg 3 \"$$NowLevelX~<2@@"));
    // An attribute point raises the attribute until its maximum, then nothing is spent.
    const int strength = player->getStat(CharacterStat::BaseStrength);
    // The point goes through a client line here, which covers the parsing of the command as well
    // as the raise. The two refusals that follow call increaseAttribute() directly to read its
    // result.
    ASSERT_TRUE(fromClient(player, "IncAtrb Strength"));
    EXPECT_EQ(player->getStat(CharacterStat::BaseStrength), strength + 1);
    // A name that is no attribute is refused and does not fall back on one of the real ones.
    EXPECT_FALSE(player->increaseAttribute("Luck"));
    // Index 0 is the maximum that goes with strength. The stat is set right onto it, so the next
    // raise would be the first one past the limit.
    player->stats.setStat(int(CharacterStat::BaseStrength), rules->getMaxAttribute(0));
    const int left = player->getStat(CharacterStat::AttributePointsLeft);
    EXPECT_FALSE(player->increaseAttribute("Strength"));
    // The refusal has to come before the point is taken, or the player would pay for a raise it
    // did not get.
    EXPECT_EQ(player->getStat(CharacterStat::AttributePointsLeft), left);
    // At the top level there is no rising further.
    player->stats.setStat(int(CharacterStat::Level), 100);
    EXPECT_FALSE(player->levelUp());
}

// Tries resurrect() on one player under one mode after another. Each mode flag is cleared before
// the next is set, so a refusal can be laid to the mode in force.
TEST_F(PlayerTest, ResurrectionFollowsTheModes)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->resurrect(false)) << "only the dead rise";
    player->health = 0;
    player->setPlayerFlag(PlayerFlag::Hardcore, true);
    // Hardcore refuses outright: the player is dead, as resurrect() requires, and still does not
    // rise.
    EXPECT_FALSE(player->resurrect(false));
    player->setPlayerFlag(PlayerFlag::Hardcore, false);
    // Semi-hardcore costs vitality; a resurrection that would leave none fails but keeps the loss.
    player->setPlayerFlag(PlayerFlag::SemiHardcore, true);
    // With a base vitality of 1 the price takes the last point. The result is 0, so the call
    // fails, and the stat stays at 0 instead of going back to 1.
    player->stats.setStat(int(CharacterStat::BaseVitality), 1);
    EXPECT_FALSE(player->resurrect(false));
    EXPECT_EQ(player->getStat(CharacterStat::BaseVitality), 0);
    player->setPlayerFlag(PlayerFlag::SemiHardcore, false);
    // With no mode set the dead player rises, although its base vitality is still 0 from the
    // failed try. The vitality limit belongs to the semi-hardcore mode.
    EXPECT_TRUE(player->resurrect(false));
    EXPECT_TRUE(player->isAlive());
    EXPECT_EQ(player->position.level, 1) << "it rises where it fell";
    // Flags outside the 80 bits are neither set nor read.
    player->setPlayerFlag(80, true);
    // The flags are numbered 0 to 79, so 80 is the first index outside them. Setting it does
    // nothing and reading it gives false.
    EXPECT_FALSE(player->getPlayerFlag(80));
}

// Uses the weapon the warden joins with. It is checked as wearable before any flag is set, so the
// refusals below are due to the flags.
TEST_F(PlayerTest, CursedAndPrimaDonnaModesRefuseOrdinaryItems)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    const ItemBase* weapon = player->getInventoryItem(int(InventoryGroupIndex::Equipment),
                                                      int(EquipedLocation::HandPrimary));
    ASSERT_NE(weapon, nullptr);
    ASSERT_FALSE(weapon->cursed);
    ASSERT_TRUE(weapon->meetsRequirements(player, false));
    // The flag is taken off again at the end of each round. That shows the refusal ends with the
    // mode, and keeps the first flag from causing the second one's result.
    for (int flag : {PlayerFlag::Cursed, PlayerFlag::PrimaDonna}) {
        SCOPED_TRACE(flag);
        player->setPlayerFlag(flag, true);
        EXPECT_FALSE(weapon->meetsRequirements(player, false)) << "an ordinary weapon is not for this mode";
        player->setPlayerFlag(flag, false);
        EXPECT_TRUE(weapon->meetsRequirements(player, false));
    }
}

// Takes the same experience twice, without and with the Ego flag, from a source one level below
// the player and from one on its level. What addXp() returns is compared.
TEST_F(PlayerTest, EgoModeHalvesExperienceFromLowerLevels)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    player->stats.setStat(int(CharacterStat::Level), 5);
    // The level was written straight into the sheet, so the values that follow from it are brought
    // up to date before any experience is measured.
    player->updateStats(false);
    const int lower = player->addXp(4, 0, 0.5f);
    const int even = player->addXp(5, 0, 0.5f);
    // The half is compared within 1, so the full amount must be large enough to fall outside that.
    // With 4 the half is 2 and at most 3 would pass, which still tells it from 4.
    ASSERT_GT(lower, 3);
    player->setPlayerFlag(PlayerFlag::Ego, true);
    EXPECT_NEAR(player->addXp(4, 0, 0.5f), lower / 2.0, 1.0) << "a weaker source gives half";
    EXPECT_EQ(player->addXp(5, 0, 0.5f), even) << "a source of the player's own level gives it all";
    // A level gained along the way would change which source counts as weaker and make the earlier
    // comparisons worthless.
    EXPECT_EQ(player->getStat(CharacterStat::Level), 5) << "no level was gained on the way";
}

// Changes the rules in place between the calls. The answers must follow at once, so neither value
// may be remembered from an earlier call.
TEST_F(PlayerTest, SplitExperienceAndTheKillUpgradeChanceFollowTheRules)
{
    Player* first = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(first, nullptr);
    rules->ShouldSplitXP = true;
    EXPECT_FLOAT_EQ(first->getMultiplayerXpSplit(), 1.0f) << "alone nothing is split";
    Player* second = joinPlayer("ClassWarden", 12, 10);
    ASSERT_NE(second, nullptr);
    // Two players share equally, so each gets 1 / 2. With the rule switched off below, the share
    // is whole again although both are still there.
    EXPECT_FLOAT_EQ(first->getMultiplayerXpSplit(), 0.5f);
    rules->ShouldSplitXP = false;
    EXPECT_FLOAT_EQ(first->getMultiplayerXpSplit(), 1.0f);

    rules->MonsterKillPlayerUpgradeChance = 0.25f;
    EXPECT_FLOAT_EQ(first->getKillUpgradeChance(), 0.25f);
    Actor* hound = spawnActor("MonsterFenHound", 1, 30, 10);
    ASSERT_NE(hound, nullptr);
    // The hound is asked while the rule stands at 0.25. An answer of 0.25 would mean that the
    // player's chance had leaked into what other sentients use.
    EXPECT_NE(hound->getKillUpgradeChance(), 0.25f) << "the player's own chance, not every sentient's";
}

// Gives the fields values that differ from what reset() leaves, such as 1 against -1 for the view
// centre and 3 against 0 for the lowest health. A field that reset() forgot would then show.
TEST_F(PlayerTest, ResetForgetsTheWorldState)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    Actor* hound = spawnActor("MonsterFenHound", 1, 12, 10);
    ASSERT_TRUE(player && hound);
    player->setAction(ActionMode::AutoAttacking, hound->entityNumber);
    player->autoTarget = hound;
    player->viewCentreLevel = 1;
    player->awaitingWarpConfirm = true;
    player->lowestRecentHealth = 3;
    player->moving = player->winConfirmed = true;
    player->reset();
    EXPECT_EQ(player->getActionMode(), 0);
    EXPECT_EQ(player->viewCentreLevel, -1);
    EXPECT_EQ(player->selectedEntity.get(), nullptr);
    EXPECT_EQ(player->getEnemy(), nullptr);
    EXPECT_EQ(hound->getAttackers().size(), 0u) << "the old enemy is told";
    EXPECT_FALSE(player->awaitingWarpConfirm);
    EXPECT_EQ(player->lowestRecentHealth, 0);
    EXPECT_FALSE(player->moving || player->winConfirmed);
}

// Lays snares at chosen distances and moves the player, to find out which of them the step sets
// off.
class PlayerStepTest : public PlayerTest {
protected:
    // A speed of 0 keeps the snare where it is laid, so the distances worked out in the test still
    // hold when the player moves.
    std::string extraEntries() const override
    {
        return "ProjSnare\n{\n    ProjectileType Ring\n    Speed 0\n    Life 5\n    SteppedOnEffect snap.mdl\n}\n";
    }
    // A snare starts at its launcher; it is laid at x afterwards.
    Projectile* lay(Entity* launcher, float x)
    {
        const Position place(1, Vector2(x, 10.0f));
        Projectile* snare = Projectile::spawn("ProjSnare", DamageList(), false, false, launcher, nullptr, place,
                                              nullptr, 0, 0.0f, DamageList(), nullptr, 0.0f, false);
        if (snare) {
            // The snare is moved after the spawn, with position and grid position set together so
            // that the two agree. A failed spawn returns null, which the test asserts against.
            snare->setPosition(place);
            snare->setGridPosition(place);
        }
        return snare;
    }
};

TEST_F(PlayerStepTest, AMoveSetsOffTheSnaresWithinReach)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    Projectile* near = lay(player, 22.0f);
    Projectile* far = lay(player, 40.0f);
    ASSERT_TRUE(near && far);
    // The numbers are kept because a snare that goes off is gone after the tick. Its pointer must
    // not be used then, but its number can still be looked up in the table.
    const int nearNumber = near->entityNumber, farNumber = far->entityNumber;
    // From x = 12 the snares lie at 22 - 12 = 10 and 40 - 12 = 28. The reach of a step has to fall
    // between the two for both checks to hold.
    player->setPosition(Position(1, Vector2(12.0f, 10.0f)));
    tick();
    EXPECT_EQ(game->getEntityTable().get(nearNumber), nullptr) << "10 away: stepped on";
    EXPECT_EQ(game->getEntityTable().get(farNumber), far) << "28 away: out of reach";
}

// Writes join records by hand and feeds them to a new player. writeFullJoin() makes the long form
// and join() reads either form, leaving the player in last so that tests can look at it after a
// refusal too.
class PlayerJoinTest : public PlayerTest {
protected:
    std::string extraGameSystem() const override { return "    UseNewCharSkillBonuses 1\n"; }

    // A full-form record of a fresh character with the given changes.
    // Gate states, when given, are one per gated level of the world.
    void writeFullJoin(PackedData& out, const String& name, int classIndex, int level, int gateLevel, int warpLevel,
                       const Array<bool>* gateStates = nullptr)
    {
        // The record starts out as FullJoin makes it for this class, and the lines below replace
        // the parts a test wants to vary.
        FullJoin record(classIndex);
        record.name = name;
        record.stats[int(CharacterStat::Level)] = level;
        record.playerGate = Position(gateLevel, Vector2(1.0f, 1.0f));
        record.visited.assign(3, false);
        // The flag and the list go together: without a list the record says that it carries no
        // gate states, which is different from sending states that are all false.
        record.gateStates = gateStates != nullptr;
        if (gateStates)
            record.knownGates = *gateStates;
        // No warp is written as -2, so that -1 stays free to be passed as a level.
        record.warp = warpLevel != -2;
        record.warpPlace = Position(warpLevel, Vector2(5.0f, 5.0f));
        record.write(out);
    }
    // Rewinds the record, adds a new player on level 1 and lets it read the record. The result is
    // that of readJoinData(), or false when the player could not be added. A refused player is not
    // taken out of the game again here.
    bool join(PackedData& record)
    {
        record.rewind();
        auto* player = new Player;
        player->setPosition(Position(1, Vector2(10, 10)));
        if (game->addEntity(player, false, false) == -1) {
            delete player;
            return false;
        }
        // Set before the record is read, so last points at the new player even when the join is
        // refused. Tests rely on this to check that a refused name was not kept.
        last = player;
        return player->readJoinData(record);
    }
    // The player most recently added by join(), null before the first. An add that fails leaves
    // the earlier one in place.
    Player* last = nullptr;
};

// Each row spoils one thing in a record that is otherwise in order, so the refusal and the reason
// in the log belong to that one thing.
TEST_F(PlayerJoinTest, MalformedJoinsAreRefusedWithALogLine)
{
    const int warden = rules->getClassIndex("ClassWarden");
    struct Case {
        const char* what;
        const char* reason;  // part of the log line; empty: any refusal
        // Chooses the record's form. Level, gate and warp are written in the full form alone, and
        // the bonuses in the short form alone, so the columns of the other form have no effect on
        // a row.
        bool full;
        String name;
        int classIndex;
        // Pairs of a stat's index and the amount to add to it.
        Array<std::pair<int, int>> bonuses;
        // Lets a record announce more bonuses than it holds: one row claims 1 << 30 of them and
        // sends none.
        int bonusCount;  // -1: as many as given
        int level, gateLevel, warpLevel;
        bool cut;  // the record stops halfway
    };
    // clang-format off
    const Case cases[] = {
        {"a class index below the classes", "class index", false, "Ada", -1, {}, -1, 1, -1, -2, false},
        {"a class index past the classes", "class index", false, "Ada", 999, {}, -1, 1, -1, -2, false},
        {"a bonus stat past the sheet", "character stat", false, "Ada", warden, {{135, 1}}, -1, 1, -1, -2, false},
        {"a negative bonus stat", "character stat", false, "Ada", warden, {{-1, 1}}, -1, 1, -1, -2, false},
        {"more bonuses than bytes", "larger than the record", false, "Ada", warden, {}, 1 << 30, 1, -1, -2, false},
        {"points above the skill's maximum", "maximum level", false, "Ada", warden, {{11, 1000}}, -1, 1, -1, -2, false},
        {"points above a basic skill's one level", "maximum level", false, "Ada", warden, {{10, 2}}, -1, 1, -1, -2, false},
        {"a quote in the name", "name holds", false, "A\"da", warden, {}, -1, 1, -1, -2, false},
        {"a line break in the name", "name holds", false, "A\nda", warden, {}, -1, 1, -1, -2, false},
        {"a text code in the name", "name holds", false, "^c001Ada", warden, {}, -1, 1, -1, -2, false},
        {"a placeholder in the name", "name holds", false, "$$Ada$$", warden, {}, -1, 1, -1, -2, false},
        {"an argument marker in the name", "name holds", false, "##1##", warden, {}, -1, 1, -1, -2, false},
        {"a cut record", "", false, "Ada", warden, {}, -1, 1, -1, -2, true},
        {"a full record's unknown class", "class index", true, "Ada", 999, {}, -1, 1, -1, -2, false},
        {"a level that does not exist", "level does not exist", true, "Ada", warden, {}, -1, 500, -1, -2, false},
        {"level zero", "level does not exist", true, "Ada", warden, {}, -1, 0, -1, -2, false},
        {"a gate on no level of the world", "gate position", true, "Ada", warden, {}, -1, 1, 7, -2, false},
        {"a warp to no level of the world", "warp position", true, "Ada", warden, {}, -1, 1, -1, 3, false},
        {"a full record cut short", "", true, "Ada", warden, {}, -1, 1, -1, -2, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackedData record;
        record.setBitPacked(true);
        if (c.full)
            writeFullJoin(record, c.name, c.classIndex, c.level, c.gateLevel, c.warpLevel);
        else
            writeNewJoin(record, c.name, c.classIndex, c.bonuses, c.bonusCount);
        PackedData used;
        used.setBitPacked(true);
        // For a cut row the first half of the bytes is copied, so the record breaks off in the
        // middle. The -1 copies everything, though uncut rows are read from the record itself.
        used.append(record, 0, c.cut ? record.size() / 2 : -1);
        // Begins a new capture for each row, so a log line left by an earlier row cannot stand in
        // for one that is missing.
        CapturedLog log;
        EXPECT_FALSE(join(c.cut ? used : record));
        bool logged = false;
        for (const auto& line : log.lines)
            logged |= line.text.find("Join refused") >= 0 && line.text.find(c.reason) >= 0;
        // Both parts have to stand in one line: a refusal for another reason does not pass.
        EXPECT_TRUE(logged);
    }
}

// Levels 1, 3 and 4 of six hold a gate.
class GatedWorld : public SimWorld {
public:
    GatedWorld() : SimWorld(6) {}
    bool levelHasGate(int level) const override { return level == 1 || level == 3 || level == 4; }
};

// Runs the join tests in a world with gates on some of its levels, so that records carry gate
// states.
class PlayerGateJoinTest : public PlayerJoinTest {
protected:
    void SetUp() override
    {
        // The base comes first, because it sets up the game that is then given another world.
        PlayerJoinTest::SetUp();
        // Game, layout and level records must all speak of the same world. The records are sized
        // by this world's own level count, which takes in gated levels 3 and 4.
        game->setWorld(&gated);
        LevelLayout::install(&gated);
        game->sizeLevelRecords(gated.levelCount);
    }
    GatedWorld gated;
};

// Follows the gate states all the way: into the player by a join record, out again in the client
// state, and away at a reset. One join without states comes first as the comparison.
TEST_F(PlayerGateJoinTest, KnownGatesComeWithTheJoinAndGoBackInTheLocalState)
{
    const int warden = rules->getClassIndex("ClassWarden");
    PackedData without;
    without.setBitPacked(true);
    writeFullJoin(without, "Ada", warden, 3, -1, -2);
    ASSERT_TRUE(join(without));
    for (int level : {1, 3, 4})
        EXPECT_FALSE(last->hasActivatedGate(level)) << "a record without gate states knows no gate";

    // One state per gated level in level order; what follows stays in step.
    const Array<bool> states{true, false, true};
    PackedData with;
    with.setBitPacked(true);
    writeFullJoin(with, "Ada", warden, 3, -1, 2, &states);
    ASSERT_TRUE(join(with));
    EXPECT_TRUE(last->hasActivatedGate(1));
    EXPECT_FALSE(last->hasActivatedGate(3));
    EXPECT_TRUE(last->hasActivatedGate(4));
    // The warp comes after the gate states in the record. Had the reader taken one state too many
    // or too few, the level would not come out as 2.
    EXPECT_EQ(last->position.level, 2) << "the warp after the gate states is read as sent";

    // The local state carries the same states after the state flags.
    PackedData out;
    out.setBitPacked(true);
    last->writeClientState(out);
    out.rewind();
    quellmoor_test::skipClientStateToInventory(out);
    Player scratch;
    // The inventory has to be read by an inventory to get past it in the stream. The scratch
    // player serves for that and for nothing else.
    ASSERT_TRUE(scratch.getInventory()->read(out, false, false, 0));
    EXPECT_EQ(out.readString(), "Ada");
    Array<int> followers;
    out.readIntArray(followers);
    // These counts are read only to reach what follows. The stream has no markers to jump to, so
    // every field in between must be taken in its order and type.
    for (int i = 0; i < characterFunStatCount; ++i)
        (void)out.readInt();
    (void)out.readUInt();
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ(readHandQuest(out).level, -1) << "quest slot " << slot;
    // The client state uses the join's own order, so the list that went in can be compared entry
    // by entry with what comes out.
    for (bool known : states)
        EXPECT_EQ(out.readBool(), known);
    EXPECT_EQ(out.readInt(), -1) << "no automatic target follows the states";
    EXPECT_FALSE(out.hasReadError());

    // Activating a gate teaches it; the gates known belong to the world left.
    last->activateGate(3);
    EXPECT_TRUE(last->hasActivatedGate(3));
    last->activateGate(2);
    EXPECT_FALSE(last->hasActivatedGate(2)) << "a level without a gate has nothing to know";
    // After a reset the three gates are unknown again, including level 3, which was learned by
    // activating it and not from the record.
    last->reset();
    for (int level : {1, 3, 4})
        EXPECT_FALSE(last->hasActivatedGate(level));
}

// Sends one record of each form with values that are in order and compares the player with them.
// This is the counterpart to the refusals, and shows that the checks let good records through.
TEST_F(PlayerJoinTest, WellFormedJoinsAreTakenAsSent)
{
    const int warden = rules->getClassIndex("ClassWarden");
    PackedData fresh;
    fresh.setBitPacked(true);
    writeNewJoin(fresh, "Ada Fenwright", warden, {{11, 2}, {40, 3}});
    CapturedLog log;
    ASSERT_TRUE(join(fresh));
    EXPECT_EQ(last->name, "Ada Fenwright");
    EXPECT_EQ(last->getStat(40), 3) << "a bonus outside the tree's skills still adds to its stat";
    EXPECT_EQ(last->getStat(11), 2);
    EXPECT_EQ(last->uniqueId, 77u);
    // The bonuses come on top: they do not use up the points a new character starts with.
    EXPECT_EQ(last->getStat(CharacterStat::SkillPointsLeft), rules->StartingSkillPoints);
    EXPECT_EQ(last->health, last->maxHealth);
    PackedData veteran;
    veteran.setBitPacked(true);
    writeFullJoin(veteran, "Ada", warden, 7, 1, 2);
    ASSERT_TRUE(join(veteran));
    Player* p = last;
    EXPECT_EQ(p->getStat(CharacterStat::Level), 7);
    EXPECT_EQ(p->position.level, 2) << "the warp flag carried it";
    // The log has been captured since before the first join, so this covers both records.
    EXPECT_TRUE(log.warnings().empty());
}

// Whether the player is still as a newly made one: a refused record changed nothing.
void expectUntouched(const Player& player)
{
    // Compares with a player made on the spot and not with written-out values, so the check still
    // holds if the defaults change.
    Player fresh;
    EXPECT_EQ(player.name, fresh.name);
    for (int s = 0; s < Sentient::statCount; ++s)
        EXPECT_EQ(player.getStat(s), fresh.getStat(s)) << "stat " << s;
    EXPECT_EQ(player.uniqueId, fresh.uniqueId);
    // Goes through every place of every group, so an item read before the refusal would be found
    // wherever it had been put.
    for (int g = 0; g < InventoryBase::groupCount; ++g)
        for (int i = 0; i < player.getInventory()->getNumSlots(g); ++i)
            EXPECT_EQ(player.getInventory()->getItem(g, i), nullptr) << "group " << g << " slot " << i;
}

// Starts each row from a sound full record and lets the row spoil it. A refusal must leave the
// player as new, write a log line and add nobody to the game.
TEST_F(PlayerJoinTest, HostileNumbersInAFullRecordAreRefusedAndChangeNothing)
{
    const int warden = rules->getClassIndex("ClassWarden");
    const int sword = Database::instance()->getEntry("Sword1-Crude")->getId();
    const int money = Database::instance()->getEntry("Money")->getId();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const int cleave = int(CharacterStat::Skill1) + 1;  // tree 0 slot 1, at most level 10
    // A row's fault is a function that alters the record, since the faults lie in quite different
    // parts of it: stats, items, quests, gate, warp and health.
    struct Case {
        const char* what;
        std::function<void(FullJoin&)> change;
    };
    auto stat = [](CharacterStat which, int value) {
        return [which, value](FullJoin& r) { r.stats[int(which)] = value; };
    };
    // Takes the plain index of a stat, for skill places that have no name of their own in the
    // enumeration.
    auto skill = [](int index, int value) { return [index, value](FullJoin& r) { r.stats[index] = value; }; };
    auto item = [](HandItem it) { return [it](FullJoin& r) { r.items.push_back(it); }; };
    // Sets the warp flag along with the place, as a place without the flag would not be a warp at
    // all.
    auto warp = [](float x, float y, int level) {
        return [x, y, level](FullJoin& r) {
            r.warp = true;
            r.warpPlace = Position(level, Vector2(x, y));
        };
    };
    // Gives quest slot 2 a level of 3 before the fault is put in. The slot then holds a quest, and
    // the bad field is not passed over as part of an empty one.
    auto quest = [](std::function<void(HandQuest&)> change) {
        return [change](FullJoin& r) {
            r.quests[2].level = 3;
            change(r.quests[2]);
        };
    };
    const Case cases[] = {
        {"a skill level near 1e9", skill(cleave, 1000000000)},
        {"a skill level at the integer limit", skill(cleave, std::numeric_limits<int>::max())},
        {"a skill level at the lowest integer", skill(cleave, std::numeric_limits<int>::min())},
        {"a negative skill level", skill(cleave, -1)},
        {"a skill one level past its maximum", skill(cleave, 11)},
        {"a slot without a skill near 1e9", skill(int(CharacterStat::Skill1) + 45, 999999999)},
        {"an attribute past the rules' maximum", stat(CharacterStat::BaseStrength, 251)},
        {"an attribute at the integer limit", stat(CharacterStat::BaseVitality, std::numeric_limits<int>::max())},
        {"a negative attribute", stat(CharacterStat::BaseSpirit, -3)},
        {"a level at the integer limit", stat(CharacterStat::Level, std::numeric_limits<int>::max())},
        {"negative money", stat(CharacterStat::Money, -1)},
        {"money past the purse", stat(CharacterStat::Money, std::numeric_limits<int>::max())},
        {"attribute points at the integer limit", stat(CharacterStat::AttributePointsLeft, 2000000000)},
        {"negative skill points", stat(CharacterStat::SkillPointsLeft, std::numeric_limits<int>::min())},
        {"experience at the integer limit", stat(CharacterStat::Xp, std::numeric_limits<int>::max())},
        {"armour at the lowest integer", stat(CharacterStat::Armor, std::numeric_limits<int>::min())},
        {"a class stat naming no class", stat(CharacterStat::Class, 77)},
        {"health at the integer limit", [](FullJoin& r) { r.maxHealth = r.health = std::numeric_limits<int>::max(); }},
        {"a negative deed count", [](FullJoin& r) { r.funStats[0] = -1000; }},
        {"a sword with damage near the integer limit",
         item({1, 14, sword, 0, 0, 2147483000, std::numeric_limits<int>::max(), 1, 10, 10})},
        {"a sword with armour at the lowest integer",
         item({1, 14, sword, std::numeric_limits<int>::min(), 0, 1, 3, 1, 10, 10})},
        {"money past the purse in the bags", item({0, 0, money, 0, 0, 0, 0, std::numeric_limits<int>::max(), 0, 0})},
        {"a warp to a NaN place", warp(nan, 5.0f, 1)},
        {"a warp to an infinite place", warp(5.0f, inf, 1)},
        {"a warp to 1e30", warp(1e30f, 5.0f, 1)},
        {"a warp to level -1", warp(5.0f, 5.0f, -1)},
        {"a player gate at a NaN place", [nan](FullJoin& r) { r.playerGate = Position(1, Vector2(nan, 1.0f)); }},
        {"a quest level at the integer limit", quest([](HandQuest& q) { q.level = std::numeric_limits<int>::max(); })},
        {"a quest with a million goals", quest([](HandQuest& q) { q.goalCount = 1000000; })},
        {"a quest goal with a negative count", quest([](HandQuest& q) {
             // The goal's -1 is not the fault: other tests send {-1, 1} and are taken. It is the
             // count of -5 that has to be refused.
             q.goals = {{-1, -5}};
         })},
        {"a quest failing for no reason known", quest([](HandQuest& q) { q.failReason = 99; })},
        {"a quest clock that is not a number", quest([nan](HandQuest& q) { q.seconds = nan; })},
        {"a quest naming no definition", quest([](HandQuest& q) { q.definitionId = 123456789; })},
        {"a quest naming no monster type", quest([](HandQuest& q) { q.monsterType = 999999; })},
    };
    // Taken before the first row, so a player left behind by any of the rows makes the later
    // counts differ.
    const int entitiesBefore = game->getEntityTable().count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FullJoin record(warden);
        c.change(record);
        PackedData stream;
        stream.setBitPacked(true);
        record.write(stream);
        CapturedLog log;
        // This player is never added to the game. It reads the record by itself, so
        // expectUntouched() looks at the work of readJoinData() alone.
        Player player;
        stream.rewind();
        EXPECT_FALSE(player.readJoinData(stream));
        expectUntouched(player);
        bool logged = false;
        for (const auto& line : log.lines)
            logged |= line.text.find("Join refused") >= 0;
        EXPECT_TRUE(logged);
        // The record is also put through the path that adds a player. It must return null, and the
        // entity count must be as before, so the player made for the join has to be taken away
        // again.
        EXPECT_EQ(addJoinedPlayer(stream, Position(1, Vector2(10, 10))), nullptr);
        EXPECT_EQ(game->getEntityTable().count(), entitiesBefore) << "a refused join leaves no player in the table";
    }
    // The same record unchanged is taken.
    FullJoin sound(warden);
    sound.items.push_back({1, 14, sword, 0, 0, 2, 5, 1, 10, 10});
    PackedData stream;
    stream.setBitPacked(true);
    sound.write(stream);
    ASSERT_TRUE(join(stream));
    ASSERT_NE(last->getInventory()->getItem(1, 14), nullptr);
    // The 5 is the seventh value of the item above, the same place in which a refused row sends
    // the integer limit as its highest damage.
    EXPECT_EQ(last->getInventory()->getItem(1, 14)->maxDamage[0], 5);
}

// Does for the short record what the test before does for the full one. The bonuses aim at skills,
// an attribute, money and the level, so the limits cannot be for skills alone.
TEST_F(PlayerJoinTest, HostileBonusesOfANewCharacterAreRefused)
{
    const int warden = rules->getClassIndex("ClassWarden");
    const int cleave = int(CharacterStat::Skill1) + 1;
    const int biggest = std::numeric_limits<int>::max();
    const Array<std::pair<int, int>> cases[] = {
        {{cleave, biggest}},
        {{cleave, 6}, {cleave, 6}},  // twice, together past the maximum of 10
        {{cleave, -1}},
        {{int(CharacterStat::BaseStrength), biggest}},
        {{int(CharacterStat::Money), biggest}},
        {{int(CharacterStat::Skill1) + 30, biggest}},
        {{int(CharacterStat::Level), 1000}},
    };
    // The trace names the first bonus of a row, which is enough to tell the rows apart.
    for (const auto& bonuses : cases) {
        SCOPED_TRACE(::testing::Message() << "bonus " << bonuses[0].first << " " << bonuses[0].second);
        PackedData stream;
        stream.setBitPacked(true);
        writeNewJoin(stream, "Ada", warden, bonuses);
        CapturedLog log;
        Player player;
        stream.rewind();
        EXPECT_FALSE(player.readJoinData(stream));
        // In the row that gives 6 and 6 the first bonus is within the limit of 10 and the sum of
        // 12 is not. Nothing may be left of the first one, so the sheet must not be written before
        // the whole list has been checked.
        expectUntouched(player);
    }
}

// The limit on length lies between 32 characters, which are taken, and 33, which are not. The
// other refused rows hold a character or a form that will not do in a file name or is not
// printable.
TEST_F(PlayerJoinTest, NamesAreShortPrintableAndSafeAsFileNames)
{
    const int warden = rules->getClassIndex("ClassWarden");
    struct Case {
        String name;
        bool taken;
    };
    const Case cases[] = {
        {"", false},
        {String(33, 'a'), false},
        {String(5000, 'b'), false},
        {String(32, 'c'), true},
        {"Ada Fenwright", true},
        {"Tam/sin", false},
        {"Tam.sin", false},
        {"Tam:sin", false},
        {"Tam*sin", false},
        {"Tam|sin", false},
        {"..", false},
        {"Tam\x7fsin", false},
        {"Tam\tsin", false},
    };
    for (const Case& c : cases) {
        // One of the names has 5000 characters; cutting it to 40 keeps a failure message readable.
        SCOPED_TRACE(c.name.substr(0, 40));
        PackedData stream;
        stream.setBitPacked(true);
        writeNewJoin(stream, c.name, warden);
        CapturedLog log;
        EXPECT_EQ(join(stream), c.taken);
        // join() sets last for refused players too. Their name must still be empty: it is neither
        // kept nor shortened to fit.
        EXPECT_EQ(last->name, c.taken ? c.name : String());
    }
}

// Presses the raise many more times than can succeed and looks at where the level ends. A limit
// that was checked only on some tries would be overrun.
TEST_F(PlayerTest, RaisingASkillStopsAtItsMaximumAndAtThePointsLeft)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    // Level, money and points are set far above what is needed, so that a skill stops for the
    // reason its row gives and not for want of one of these.
    player->stats.setStat(int(CharacterStat::Level), 40);
    player->stats.setStat(int(CharacterStat::Money), 1000000);
    player->stats.setStat(int(CharacterStat::SkillPointsLeft), 100000);
    // A basic skill has no level of its own to look at, so its row watches base strength instead,
    // which must not move in spite of 300 tries.
    const int strength = player->getStat(CharacterStat::BaseStrength);
    const int cleave = int(CharacterStat::Skill1) + 1;
    struct Case {
        const char* what;
        // The place within skill tree 0; slot 1 is the one whose level is kept in the stat called
        // cleave.
        int slot;
        int startLevel;  // -2: as the join left it
        int points;      // skill points left before the tries
        int tries;
        int expectedStat;  // the level stat afterwards
        int stat;
    };
    const Case cases[] = {
        {"a basic skill has no level to raise", 0, -2, 100000, 300, strength, int(CharacterStat::BaseStrength)},
        {"a skill stops at its maximum", 1, 0, 100000, 300, 10, cleave},
        {"a skill already past its maximum stays", 1, 14, 100000, 5, 14, cleave},
        {"a negative level is not raised", 1, -7, 100000, 5, -7, cleave},
        {"no points, no level", 1, 0, 0, 5, 0, cleave},
        {"the points run out", 1, 0, 3, 5, 2, cleave},  // costs 1, then 2
    };
    // With 3 points the first level costs 1 and the second costs 2, which leaves 0, so the other
    // three tries fail and the level is 2. Levels of 14 and -7 are left alone: they are neither
    // raised nor brought back into range.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row of the basic skill leaves its stat as the join made it, because that stat is the
        // player's strength and not a skill level.
        if (c.startLevel != -2)
            player->stats.setStat(c.stat, c.startLevel);
        player->stats.setStat(int(CharacterStat::SkillPointsLeft), c.points);
        for (int i = 0; i < c.tries; ++i)
            (void)player->increaseSkill(0, c.slot);
        EXPECT_EQ(player->getStat(c.stat), c.expectedStat);
        // A raise that was paid for without a look at the points left would show here as a
        // negative number.
        EXPECT_GE(player->getStat(CharacterStat::SkillPointsLeft), 0);
    }
}

// A world of three levels with gates on levels 1 and 2, known by its size
// id and seed, whose adventure gives players four lives and two status
// effects (one unknown).
class JoinWorld : public SimWorld {
public:
    // Three levels, 0 to 2, with gates on the upper two.
    JoinWorld() : SimWorld(3) {}
    bool levelHasGate(int level) const override { return level == 1 || level == 2; }
    // The size id and the seed below are what a join record is compared with to tell whether its
    // character was last in this world.
    int getWorldSizeId() const override { return 7; }
    uint32_t getWorldSeed() const override { return 99u; }
    int getLivesForWorld() const override { return 4; }
    // The second name belongs to no effect. Joins in this world must succeed all the same, with
    // the known effect in force.
    void getPlayerStatusEffects(Array<String>& out) const override { out = {"StatusEffectWellFed", "NoSuchEffect"}; }
    // Answers from a member and not from a fixed list, so a test can change the order in which the
    // next world meets its gates.
    void getCarriedGateLevels(Array<int>& out) const override { out = carriedWalk; }
    // The gated Areas' levels in the order the gate numbers walk them.
    Array<int> carriedWalk = {1, 1, 1, 1, 2, 2, 2, 2};
};

// Puts the tests into JoinWorld and offers a ready record of a character that has already played,
// from this world or from another.
class PlayerWorldJoinTest : public PlayerJoinTest {
protected:
    void SetUp() override
    {
        PlayerJoinTest::SetUp();
        game->setWorld(&joined);
        LevelLayout::install(&joined);
        game->sizeLevelRecords(joined.levelCount);
    }
    // Makes a record with a given health and with quests in slots 0 and 5, the first and the last,
    // while the slots between stay empty.
    FullJoin veteran(bool sameWorld, int health)
    {
        FullJoin record(rules->getClassIndex("ClassWarden"));
        record.maxHealth = 100;
        record.health = health;
        // For another world the size id alone is changed and the seed stays the same. One
        // difference must be enough to make it a different world.
        record.worldSizeId = sameWorld ? 7 : 8;
        record.worldSeed = 99u;
        record.quests[0].level = 3;
        record.quests[0].seed = 42u;
        record.quests[0].count = 2;
        // One goal for the quest in slot 0. The quest in slot 5 is given none, so both kinds go
        // through the record.
        record.quests[0].goals = {{-1, 1}};
        record.quests[5].level = 5;
        record.quests[5].seed = 43u;
        return record;
    }
    bool joinWith(const FullJoin& record)
    {
        PackedData stream;
        stream.setBitPacked(true);
        record.write(stream);
        return join(stream);
    }
    JoinWorld joined;
};

// Crosses two questions, whether the world is the one played and whether the character is dead,
// and checks health, quests and effects for the four answers.
TEST_F(PlayerWorldJoinTest, TheWorldPlayedKeepsHealthQuestsAndDeathAnotherStartsFresh)
{
    struct Case {
        const char* what;
        bool sameWorld;
        int health;
        bool dead;  // afterwards
        bool questsKept;
    };
    const Case cases[] = {
        {"the world played, wounded", true, 40, false, true},
        {"the world played, dead", true, 0, true, true},
        {"another world, wounded", false, 40, false, false},
        {"another world, dead: risen and healed", false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(joinWith(veteran(c.sameWorld, c.health)));
        EXPECT_EQ(last->isDead(), c.dead);
        // The record says a maximum of 100, but the player's own maximum is worked out from its
        // sheet. The health sent is therefore expected only up to that maximum.
        if (c.sameWorld)
            EXPECT_EQ(last->health, std::min(c.health, last->maxHealth)) << "health as it was";
        else
            EXPECT_EQ(last->health, last->maxHealth) << "healed for the new world";
        EXPECT_EQ(last->quests[0].isValid(), c.questsKept);
        EXPECT_EQ(last->quests[5].isValid(), c.questsKept);
        if (c.questsKept) {
            EXPECT_EQ(last->quests[0].seed, 42u);
            EXPECT_EQ(last->quests[0].count, 2);
            ASSERT_EQ(last->quests[0].goals.count(), 1);
            EXPECT_EQ(last->quests[0].goals[0].count, 1);
        }
        // The living carry the standard effects and the adventure's known
        // ones; the dead take no effect at all.
        EXPECT_EQ(last->hasStatusEffect("StatusEffectBasicRegen"), !c.dead);
        EXPECT_EQ(last->hasStatusEffect("StatusEffectWellFed"), !c.dead);
    }
}

// Reads the client state field by field and not through a helper, because the order of the fields
// is the very thing under test. What was sent in the join is then compared with what comes back.
TEST_F(PlayerWorldJoinTest, QuestsAndGatePlacesGoBackInTheLocalStateInTheirPlace)
{
    FullJoin record = veteran(true, 100);
    record.playerGate = Position(2, Vector2(3.0f, 4.0f));
    ASSERT_TRUE(joinWith(record));
    PackedData out;
    out.setBitPacked(true);
    last->writeClientState(out);
    out.rewind();
    (void)out.readInt();
    (void)out.readString();
    // 71 whole numbers lie between the model name and the gate positions. The sum is left in its
    // parts to match the rows that the state is made of.
    for (int i = 0; i < 3 + 10 + 3 + 46 + 9; ++i)
        (void)out.readInt();
    EXPECT_EQ(out.readInt(), 2) << "the player gate's level";
    EXPECT_EQ(out.readFloat(), 3.0f);
    EXPECT_EQ(out.readFloat(), 4.0f);
    // The raid gate has the same form as the player gate, a level and two floats. The level of -1
    // says there is none, but its two floats are still sent and must be read.
    EXPECT_EQ(out.readInt(), -1) << "no raid gate";
    (void)out.readFloat();
    (void)out.readFloat();
    for (int i = 0; i < 60; ++i)
        (void)out.readInt();
    (void)out.readUInt();
    Player scratch;
    ASSERT_TRUE(scratch.getInventory()->read(out, false, false, 0));
    (void)out.readString();
    Array<int> followers;
    out.readIntArray(followers);
    for (int i = 0; i < characterFunStatCount; ++i)
        (void)out.readInt();
    (void)out.readUInt();
    // Six quest records in the join's own form, field by field.
    for (int slot = 0; slot < 6; ++slot) {
        SCOPED_TRACE(slot);
        // The comparison is with the record that went in, so the four empty slots are checked as
        // well as the two quests.
        const HandQuest& sent = record.quests[slot];
        const HandQuest back = readHandQuest(out);
        EXPECT_EQ(back.level, sent.level);
        EXPECT_EQ(back.seed, sent.seed);
        EXPECT_EQ(back.count, sent.count);
        EXPECT_EQ(back.definitionId, sent.definitionId);
        EXPECT_EQ(back.monsterType, sent.monsterType);
        EXPECT_EQ(back.goals, sent.goals);
        EXPECT_EQ(back.idle, sent.idle);
    }
    EXPECT_FALSE(out.readBool()) << "gate of level 1 unknown";
    EXPECT_FALSE(out.readBool()) << "gate of level 2 unknown";
    EXPECT_EQ(out.readInt(), -1) << "no automatic target follows the gate states";
    EXPECT_FALSE(out.hasReadError());
}

// Covers the ways a record can tell of gates: by known states, by carried states, or by neither.
// In the first row the lists contradict each other on purpose, to show which one decides.
TEST_F(PlayerWorldJoinTest, CarriedGatesAreReadInTheirPlaceAndTeachTheKnownGates)
{
    struct Case {
        const char* what;
        bool gateStates;
        bool carryRule;
        Array<bool> known;
        Array<bool> carried;
        // In the second row entry 0 makes level 1 known. Entry 4 is false, so level 2 stays
        // unknown although entries 5 to 7 are true: those are for other difficulties than this
        // world's.
        bool knowsLevel1, knowsLevel2;
    };
    // The carried list holds four entries per gated level, one per
    // difficulty; the world is of difficulty 0.
    // clang-format off
    const Case cases[] = {
        {"gate states: both lists, the known ones rule", true, false, {true, false},
         {false, false, false, false, true, true, true, true}, true, false},
        {"no gate states, gates carried: known from the carried list", false, true, {},
         {true, false, false, false, false, true, true, true}, true, false},
        {"no gate states, nothing carried: none known", false, false, {}, {}, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rule is set before the record is read, since it decides whether a record without
        // gate states has a carried list to be read.
        rules->CarryGatesToNextWorld = c.carryRule;
        FullJoin record = veteran(true, 100);
        record.gateStates = c.gateStates;
        record.knownGates = c.known;
        record.carriedGates = c.carried;
        // The carried list stands alone when there are no gate states and the rule is on. With
        // gate states present it goes along with them, even with the rule off.
        record.carriedAlone = !c.gateStates && c.carryRule;
        record.recruits = {3, 4};
        record.warp = true;
        record.warpPlace = Position(2, Vector2(6.0f, 7.0f));
        ASSERT_TRUE(joinWith(record));
        EXPECT_EQ(last->hasActivatedGate(1), c.knowsLevel1);
        EXPECT_EQ(last->hasActivatedGate(2), c.knowsLevel2);
        // The carried list is kept whole, with the entries of the other difficulties too, and not
        // just the part that made gates known here.
        for (int i = 0; i < c.carried.count(); ++i)
            EXPECT_EQ(last->carriedGates.get(i).state, c.carried[size_t(i)]) << "carried entry " << i;
        EXPECT_EQ(last->position.level, 2) << "the warp after the gates is read in step";
        // The place is compared within 1, so a small shift on arrival is allowed.
        EXPECT_NEAR(last->position.x, 6.0f, 1.0f);
    }
}

// Joins with one carried gate, then turns the order of the gates round and moves on. The same
// state must then open the gate on the other level.
TEST_F(PlayerWorldJoinTest, TheNextWorldKnowsTheGatesItsCarriedStatesName)
{
    // Known: gate number 0 (the first gated Area at difficulty 0), which is
    // level 1 in this world.
    rules->CarryGatesToNextWorld = true;
    FullJoin record = veteran(true, 100);
    record.carriedGates = {true, false, false, false, false, false, false, false};
    // Marks the list as sent without gate states, so what the player knows after the join comes
    // from the carried list alone.
    record.carriedAlone = true;
    ASSERT_TRUE(joinWith(record));
    ASSERT_TRUE(last->hasActivatedGate(1));
    ASSERT_FALSE(last->hasActivatedGate(2));

    // In the next world the walk meets the Areas the other way round: gate
    // number 0 is level 2 there. The state follows the number, not the level.
    joined.carriedWalk = {2, 2, 2, 2, 1, 1, 1, 1};
    // Number 0 was level 1 and is now level 2. The player must know level 2 and must have
    // forgotten level 1, so the known gates have to be worked out afresh from the numbers.
    last->moveToNextWorld();
    EXPECT_TRUE(last->hasActivatedGate(2));
    EXPECT_FALSE(last->hasActivatedGate(1));
    ASSERT_EQ(last->carriedGates.count(), 8);
    EXPECT_TRUE(last->carriedGates.get(0).state);
    // The state stays under its number and only the level written beside it changes, so the list
    // can be carried on into yet another world.
    EXPECT_EQ(last->carriedGates.get(0).levelId, 2);
}

// Joins the same new character twice, with the rule on and then off. The adventure's effect and
// the full health must not depend on it.
TEST_F(PlayerWorldJoinTest, ANewCharacterGetsTheWorldsLivesOnlyWithLimitedLives)
{
    const int warden = rules->getClassIndex("ClassWarden");
    for (bool limited : {true, false}) {
        SCOPED_TRACE(limited ? "limited lives" : "lives not limited");
        rules->LimitedLives = limited;
        PackedData stream;
        stream.setBitPacked(true);
        writeNewJoin(stream, "Ada", warden);
        ASSERT_TRUE(join(stream));
        // The world gives 4 lives and the sheet shows 3 of them. Without limited lives the world's
        // number is not used and the stat stays 0.
        EXPECT_EQ(last->getStat(CharacterStat::Lives), limited ? 3 : 0);
        EXPECT_TRUE(last->hasStatusEffect("StatusEffectWellFed")) << "the adventure's effect";
        EXPECT_EQ(last->health, last->maxHealth);
    }
}

}  // namespace quellmoor_test

namespace quellmoor_test {

// Reads the whole client state from the first field to the last. A field that is added, dropped or
// moved puts the rest out of step, so this list must change along with writeClientState().
TEST_F(PlayerTest, TheLocalStateCarriesEveryRowInOrder)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    // 12345 is no whole number of seconds, which lets the rounding down to 12000 be seen further
    // on.
    player->funStats.setStat(int(CharacterFunStat::TimePlayedMilliSeconds), 12345);
    player->funStats.setStat(int(CharacterFunStat::Kills), 4);
    PackedData first;
    first.setBitPacked(true);
    player->writeClientState(first);
    PackedData second;
    second.setBitPacked(true);
    player->writeClientState(second);
    // The second state is as long as the first although nothing has changed in between, so it is
    // not shortened to the differences.
    EXPECT_EQ(first.size(), second.size()) << "every row every time";

    first.rewind();
    EXPECT_EQ(first.readInt(), player->entityNumber);
    EXPECT_EQ(first.readString(), player->getModelFile());
    for (int i = 0; i < 3; ++i)
        (void)first.readInt();  // animation, priority, play mode
    // The first ten stats come early and by themselves; stats 10 to 69 follow after the gate
    // positions.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(first.readInt(), player->getStat(i));
    for (int i = 0; i < 3; ++i)
        (void)first.readInt();  // power, its maximum, rising
    // A block of 46 values in an order of its own, not that of the stat numbers. Two known places
    // in it, the level at 13 and the money at 24, show that the block is in step.
    int sheet[46];
    for (int& v : sheet)
        v = first.readInt();
    EXPECT_EQ(sheet[13], player->getStat(CharacterStat::Level));
    EXPECT_EQ(sheet[24], player->getStat(CharacterStat::Money));
    for (int i = 0; i < 9; ++i)
        (void)first.readInt();  // combat chances and regeneration
    // Two positions, each a whole number for the level and two floats. The conversion gives both
    // branches of the choice the same type; the value itself is thrown away.
    for (int i = 0; i < 6; ++i)
        (void)(i % 3 == 0 ? float(first.readInt()) : first.readFloat());  // gate positions
    for (int s = 10; s < 70; ++s)
        EXPECT_EQ(first.readInt(), player->getStat(s));
    EXPECT_EQ(first.readUInt(), player->flags);
    Player scratch;
    ASSERT_TRUE(scratch.getInventory()->read(first, false, false, 0));
    EXPECT_EQ(first.readString(), "Tamsin");
    Array<int> followers;
    first.readIntArray(followers);
    EXPECT_TRUE(followers.empty());
    int fun[characterFunStatCount];
    for (int& v : fun)
        v = first.readInt();
    EXPECT_EQ(fun[int(CharacterFunStat::Kills)], 4);
    EXPECT_EQ(fun[int(CharacterFunStat::TimePlayedMilliSeconds)], 12000) << "whole seconds only";
    (void)first.readUInt();  // state flags
    for (int slot = 0; slot < 6; ++slot) {
        // An empty quest slot: level -1, no definition, no goals.
        const HandQuest quest = readHandQuest(first);
        EXPECT_EQ(quest.level, -1);
        EXPECT_EQ(quest.definitionId, -1);
        EXPECT_TRUE(quest.goals.empty());
    }
    EXPECT_EQ(first.readInt(), -1);  // no automatic target
    for (int expected : {-1, -1, 0, -1})
        EXPECT_EQ(first.readInt(), expected);  // no trade
    BitArray visited, flagsRead;
    first.readBoolArray(visited, true);
    first.readBoolArray(flagsRead, true);
    // The array is sent with its own length, so this checks that all 80 flags are sent even when
    // none is set.
    EXPECT_EQ(flagsRead.size(), 80);
    EXPECT_EQ(first.readInt(), -1);
    (void)first.readFloat();
    EXPECT_TRUE(first.readBool());
    // Reading past the end would have been noted in the stream, so this one check covers all the
    // fields above.
    EXPECT_FALSE(first.hasReadError());
}

}  // namespace quellmoor_test

namespace quellmoor_test {

// Moves the weapon by client lines and reads the attack speed straight after each. No tick and no
// updateStats() stand in between, so the move itself has to bring the sheet up to date.
TEST_F(PlayerTest, TakingTheWeaponOffChangesTheSheetAtOnce)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    const int equipment = int(InventoryGroupIndex::Equipment);
    const int hand = int(EquipedLocation::HandPrimary);
    const int house = int(InventoryGroupIndex::House);
    // The pointer is kept to show that the very same item comes back after the switches, not a
    // copy.
    ItemBase* sword = player->getInventoryItem(equipment, hand);
    ASSERT_NE(sword, nullptr);
    const int armed = player->getStat(CharacterStat::AttackSpeed);
    // The stat holds the weapon's attack time in whole milliseconds, rounded down: 1.25 seconds
    // would give 1250.
    EXPECT_EQ(armed, int(std::floor(sword->getAttackTime() * 1000.0f)));
    ASSERT_TRUE(fromClient(player, formatString("moveItem %d %d %d 0", equipment, hand, house)));
    EXPECT_EQ(player->getInventoryItem(equipment, hand), nullptr);
    EXPECT_EQ(player->getStat(CharacterStat::AttackSpeed), 1500) << "bare hands swing at the base speed";
    ASSERT_TRUE(fromClient(player, formatString("moveItem %d 0 %d %d", house, equipment, hand)));
    EXPECT_EQ(player->getStat(CharacterStat::AttackSpeed), armed);
    // Switching sets puts the sword in the backup place and the bare hands forward.
    ASSERT_TRUE(fromClient(player, "switchItemSet"));
    EXPECT_EQ(player->getInventoryItem(equipment, hand), nullptr);
    // The set switched away goes to the backup group, where the main hand's weapon takes place 0.
    EXPECT_EQ(player->getInventoryItem(int(InventoryGroupIndex::Backup), 0), sword);
    EXPECT_EQ(player->getStat(CharacterStat::AttackSpeed), 1500);
    // A second switch must undo the first, so the sword goes back to the hand.
    ASSERT_TRUE(fromClient(player, "switchItemSet"));
    EXPECT_EQ(player->getInventoryItem(equipment, hand), sword);
}

}  // namespace quellmoor_test

namespace quellmoor_test {

// The warden's class entry lists a lantern.
class ClassAttachmentTest : public PlayerTest {
protected:
    // The entry overrides the warden's class and adds an attachment to it. The seer's class is not
    // touched, which gives the test a class without one.
    std::string extraEntries() const override
    {
        return "ClassWardenLantern overrides ClassWarden\n{\n    Attachment AttachmentReedLantern\n}\n";
    }
};

// Counts the attachments through a series of class changes. A count that grows or drops to 0 at
// the wrong step shows old ones left behind or new ones not given.
TEST_F(ClassAttachmentTest, AClassChangeSwapsTheClassAttachmentsUnlessTheyAreKept)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    const int warden = rules->getClassIndex("ClassWarden");
    const int seer = rules->getClassIndex("ClassSeer");
    EXPECT_EQ(player->getAttachmentCount(), 1) << "the joining warden carries the lantern";
    ASSERT_TRUE(player->setClass(warden, true));
    EXPECT_EQ(player->getAttachmentCount(), 1) << "kept attachments are neither doubled nor dropped";
    ASSERT_TRUE(player->setClass(seer, false));
    EXPECT_EQ(player->getAttachmentCount(), 0) << "the seer's class lists none";
    // The first of these calls gives back the lantern that the seer did without. The second finds
    // it already there and must take it off before adding its own, or the count would be 2.
    ASSERT_TRUE(player->setClass(warden, false));
    ASSERT_TRUE(player->setClass(warden, false));
    EXPECT_EQ(player->getAttachmentCount(), 1) << "the same class again swaps the lantern for one";
}

}  // namespace quellmoor_test

namespace quellmoor_test {

// Passive skills that change the combat chances, and skills whose changes
// must not count when no skill is in use: an active one, one that enhances
// another skill, and one not learned.
class PlayerChancesTest : public PlayerTest {
protected:
    // KeenEye and HeavyHand are the two that should count. The other three carry large changes,
    // 50, 70 and 100, so that counting one of them by mistake cannot be lost in the rounding.
    std::string extraEntries() const override
    {
        // Writes a skill entry from its name and its own keys, with the keys common to the five in
        // between, so that each call shows just what makes that skill different.
        const auto skill = [](const char* name, const char* keys) {
            return std::string(name) +
                   " {\n    Type Skill\n    SkillType DirectDamage\n    RequiredEnemyStatus Normal\n"
                   "    EnemyEvent None\n    ProjDamageType Physical\n    DamageType Physical\n"
                   "    StatChangePerAttributeStat None\n    StatChangePerAttributeAttribute None\n"
                   "    UpgradeItemType Other\n" +
                   keys + "}\n";
        };
        return skill("KeenEye", "    Passive 1\n    StatReq None\n    BasicSkill 1\n"
                                "    DynamicStatChangeCriticalHit 3\n    DynamicStatMultCriticalHit 0.5\n"
                                "    DynamicStatChangeDeepWounds 4\n    DynamicStatChangeHealthRegen 2\n"
                                "    DynamicStatMultPowerRegen 0.25\n    DynamicStatMultMagicCriticalHit -1\n") +
               skill("HeavyHand", "    Passive 1\n    StatReq None\n    BasicSkill 1\n"
                                  "    DynamicStatChangeCrushingBlow 2\n    DynamicStatMultCriticalHit 0.25\n") +
               skill("ActiveStrike", "    StatReq None\n    BasicSkill 1\n    DynamicStatChangeCriticalHit 70\n") +
               skill("BoltFocus", "    Passive 1\n    StatReq None\n    BasicSkill 1\n    Skill ActiveStrike\n"
                                  "    DynamicStatChangeCriticalHit 50\n    DynamicStatMultStunningBlow 3\n") +
               skill("Unlearned", "    Passive 1\n    StatReq Armor\n    PointsReq 500\n"
                                  "    DynamicStatChangeCriticalHit 100\n");
    }
};

// Checks the chances in the client state in two ways: against getCombatChance(), which must agree
// with what is sent, and against the state from before the skills were added, by numbers worked
// out by hand.
TEST_F(PlayerChancesTest, TheStateCarriesTheChancesTheWholeSkillWalkGives)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    // This state has to be written before the skills are added, as it is the starting point for
    // the sums at the end.
    PackedData plain;
    plain.setBitPacked(true);
    player->writeClientState(plain);
    for (const char* name : {"KeenEye", "HeavyHand", "ActiveStrike", "BoltFocus", "Unlearned"})
        ASSERT_NE(player->addSkill(name), nullptr) << name;
    // The skills were added behind the sheet's back, so it is brought up to date before the second
    // state is written.
    player->updateStats(false);
    PackedData state;
    state.setBitPacked(true);
    player->writeClientState(state);

    // Reads the nine chance values of a state, after passing the entity number, the model name and
    // the 62 whole numbers ahead of them. The row is taken by reference to an array of nine, so a
    // row of another length does not compile.
    const auto readChances = [](PackedData& in, int(&row)[9]) {
        in.rewind();
        (void)in.readInt();
        (void)in.readString();
        for (int i = 0; i < 3 + 10 + 3 + 46; ++i)
            (void)in.readInt();
        for (int& value : row)
            value = in.readInt();
        return !in.hasReadError();
    };
    int before[9], row[9];
    ASSERT_TRUE(readChances(plain, before));
    ASSERT_TRUE(readChances(state, row));
    // The order here is the order of the first seven values sent, so it must be kept in step with
    // what writeClientState() writes.
    const DynamicStat kinds[] = {DynamicStat::CriticalHit,      DynamicStat::CrushingBlow,
                                 DynamicStat::StunningBlow,     DynamicStat::DeepWounds,
                                 DynamicStat::CriticalHeal,     DynamicStat::MagicCriticalHit,
                                 DynamicStat::MagicCrushingBlow};
    // Chances are sent as whole hundredths, rounded down: a chance of 5.25 goes out as 525.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(row[i], int(std::floor(player->getCombatChance(kinds[i], nullptr, nullptr) * 100.0f)))
            << "chance " << i;
    // The health regeneration stat is added as it stands, after the skills' share has been turned
    // into hundredths. For power, below, stat and share are added first and the sum is then
    // multiplied by 100.
    EXPECT_EQ(row[7],
              player->getStat(CharacterStat::HealthRegen) +
                  int(std::floor(player->getCombatChance(DynamicStat::HealthRegen, nullptr, nullptr) * 100.0f)));
    EXPECT_EQ(row[8], int(std::floor((float(player->getStat(CharacterStat::PowerRegen)) +
                                      player->getCombatChance(DynamicStat::PowerRegen, nullptr, nullptr)) *
                                     100.0f)));
    // Only the two plain passive skills count (the rows are whole hundredths,
    // so a sum may round a hundredth apart): critical hits gain 3 and are
    // multiplied by 1.75, crushing blows and deep wounds gain their changes,
    // magic critical hits are divided by 2, stunning blows stay as they were.
    EXPECT_NEAR(row[0], (float(before[0]) / 100.0f + 3.0f) * 1.75f * 100.0f, 2.0f);
    EXPECT_NEAR(row[1], before[1] + 200, 1);
    // BoltFocus would multiply this by its 3, but it is tied to ActiveStrike, which is not in use,
    // so the value must be exactly the same.
    EXPECT_EQ(row[2], before[2]);
    EXPECT_NEAR(row[3], before[3] + 400, 1);
    // A multiplier of -1 halves the chance and does not bring it down to 0. The division in whole
    // numbers may lose a half, which the tolerance of 1 takes up.
    EXPECT_NEAR(row[5], before[5] / 2, 1);
    EXPECT_NEAR(row[7], before[7] + 200, 1);
}

}  // namespace quellmoor_test
