// What belonging to a covenant changes for an entity: who may attack whom,
// how player-against-player damage scales, who is credited with a kill,
// which raid-only effects run, and which stash a player opens.

#include "covenants/Covenant.h"
#include "entities/Stash.h"
#include "entities/StatusEffect.h"
#include "entities/Vendor.h"
#include "rules/CovenantDefinition.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// A covenant whose answers a test sets through its fields. The pointers refer to entities of the
// game and are not owned here; left unset, the town is computer-run, has no leader and names no
// recruit.
struct MemberTown : Covenant {
    Sentient* getLeader() override { return leader; }
    bool playerControlled() const override { return byPlayer; }
    bool isRecruitActive(Entity* entity) override { return entity == raider; }
    bool isRecruitBusy(Entity* entity) override { return entity == defender; }

    Sentient* leader = nullptr;
    bool byPlayer = false;
    Entity* raider = nullptr;
    Entity* defender = nullptr;
};

class CovenantMemberRulesTest : public ActorFixture {
protected:
    std::string extraGameSystem() const override { return "    PvpDamageMult 0.5\n    MaxRecruits 4\n"; }

    // The town is added to the game first, since members refer to it by index. All towns made here
    // point at the fixture's one definition, which must outlive them.
    MemberTown* addTown()
    {
        auto* town = new MemberTown;
        game->getCovenants().add(town);
        town->definition = &definition;
        return town;
    }

    // A null town leaves the creature outside every covenant. A failed spawn comes back as null,
    // so the tests assert on their actors before using them.
    Actor* member(MemberTown* town, float x, float y)
    {
        Actor* actor = spawnActor("MonsterFenHound", 3, x, y);
        if (actor && town)
            actor->covenantId = town->index;
        return actor;
    }

    CovenantDefinition definition;
};

TEST_F(CovenantMemberRulesTest, MembersOfOneCovenantNeverAttackEachOther)
{
    MemberTown* a = addTown();
    MemberTown* b = addTown();
    Actor* hound = member(a, 10.0f, 10.0f);
    Actor* sameTown = member(a, 12.0f, 10.0f);
    Actor* otherTown = member(b, 14.0f, 10.0f);
    Actor* wild = member(nullptr, 16.0f, 10.0f);
    ASSERT_TRUE(hound && sameTown && otherTown && wild);
    EXPECT_FALSE(hound->canAttack(sameTown));
    EXPECT_TRUE(hound->canAttack(otherTown));
    EXPECT_TRUE(hound->canAttack(wild));
    // Two creatures outside every covenant are not one covenant.
    Actor* wild2 = member(nullptr, 18.0f, 10.0f);
    ASSERT_NE(wild2, nullptr);
    EXPECT_TRUE(wild->canAttack(wild2));
}

// Calls the multiplier directly, so hit rolls and armour play no part. At PvpDamageMult 0.5 a
// member of another town takes 50 of 100, while the lifestone of that same town and a creature
// without a covenant take the full 100.
TEST_F(CovenantMemberRulesTest, PlayerAgainstPlayerScalingSparesOnlyTheLifestone)
{
    MemberTown* a = addTown();
    MemberTown* b = addTown();
    Actor* attacker = member(a, 10.0f, 10.0f);
    Actor* defender = member(b, 12.0f, 10.0f);
    Actor* stone = member(b, 14.0f, 10.0f);
    Actor* loner = member(nullptr, 16.0f, 10.0f);
    ASSERT_TRUE(attacker && defender && stone && loner);
    // The stone is an ordinary member of the town until this call; being its lifestone is all that
    // exempts it.
    b->setLifestone(stone);
    CombatSystem* combat = CombatSystem::instance();
    ASSERT_NE(combat, nullptr);
    struct Case {
        Entity* target;
        int expected;
    };
    const Case cases[] = {{defender, 50}, {stone, 100}, {loner, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(combat->applyPvpMultiplier(attacker, c.target, 100), c.expected) << c.target->entityNumber;
}

// The damage is tallied per covenant: 30 and 5 make 35 for the small one against 50 for the big
// one. The kill then goes to the big covenant's leader, who struck no blow.
TEST_F(CovenantMemberRulesTest, TheCovenantThatDealtMostTakesTheKillThroughItsLeader)
{
    MemberTown* small = addTown();
    MemberTown* big = addTown();
    Actor* victim = member(nullptr, 10.0f, 10.0f);
    Actor* smallHitter = member(small, 12.0f, 10.0f);
    Actor* bigHitter = member(big, 14.0f, 10.0f);
    Actor* bigLeader = member(big, 16.0f, 10.0f);
    ASSERT_TRUE(victim && smallHitter && bigHitter && bigLeader);
    big->leader = bigLeader;
    victim->maxHealth = victim->health = 1000;
    victim->onDamageTaken(30, smallHitter, true, true);
    victim->onDamageTaken(50, bigHitter, true, true);
    // The test sets health by hand, and 0 must be in place before the last onDamageTaken call for
    // that call to settle the killer.
    victim->health = 0;
    // The last blow is the small covenant's, but the big one dealt more.
    victim->onDamageTaken(5, smallHitter, true, true);
    EXPECT_EQ(victim->killer.get(), bigLeader);
    // Both tallies are emptied once the kill is settled, so old damage cannot count towards a
    // later one.
    EXPECT_TRUE(victim->damageCovenants.empty());
    EXPECT_TRUE(victim->damageByCovenant.empty());
}

// The far covenant dealt 80 against 10, but its leader stands 590 units away and it is not
// player-controlled, so its claim falls away.
TEST_F(CovenantMemberRulesTest, AFarComputerLeaderLosesTheKillToTheNearerCovenant)
{
    MemberTown* near = addTown();
    MemberTown* far = addTown();
    Actor* victim = member(nullptr, 10.0f, 10.0f);
    Actor* nearHitter = member(near, 12.0f, 10.0f);
    Actor* farHitter = member(far, 14.0f, 10.0f);
    Actor* farLeader = member(far, 10.0f, 600.0f);
    ASSERT_TRUE(victim && nearHitter && farHitter && farLeader);
    far->leader = farLeader;
    victim->maxHealth = victim->health = 1000;
    victim->onDamageTaken(80, farHitter, true, true);
    victim->health = 0;
    victim->onDamageTaken(10, nearHitter, true, true);
    // The near covenant has no leader: its own member keeps the kill.
    EXPECT_EQ(victim->killer.get(), nearHitter);
}

// OnlyWhenRaiding follows isRecruitActive and OnlyWhenBeingRaided follows isRecruitBusy, each
// asked about the effect's owner. An effect with neither flag runs for members and outsiders
// alike; with a flag, membership alone is not enough, and an owner without a covenant does not
// qualify.
TEST_F(CovenantMemberRulesTest, RaidOnlyEffectsRunOnlyWhileTheirRaidConditionHolds)
{
    MemberTown* town = addTown();
    Actor* raider = member(town, 10.0f, 10.0f);
    Actor* defender = member(town, 12.0f, 10.0f);
    Actor* idle = member(town, 14.0f, 10.0f);
    Actor* wild = member(nullptr, 16.0f, 10.0f);
    ASSERT_TRUE(raider && defender && idle && wild);
    town->raider = raider;
    town->defender = defender;
    struct Case {
        Actor* owner;
        bool whenRaiding;
        bool whenRaided;
        bool active;
    };
    const Case cases[] = {
        {idle, false, false, true},   {wild, false, false, true}, {raider, true, false, true},
        {idle, true, false, false},   {wild, true, false, false}, {defender, false, true, true},
        {raider, false, true, false}, {wild, false, true, false},
    };
    for (const Case& c : cases) {
        StatusEffect effect;
        effect.OnlyWhenRaiding = c.whenRaiding;
        effect.OnlyWhenBeingRaided = c.whenRaided;
        effect.setOwner(c.owner);
        EXPECT_EQ(effect.isActive(), c.active)
            << c.owner->entityNumber << " raiding " << c.whenRaiding << " raided " << c.whenRaided;
    }
}

// Tries the same stash with no covenant, a computer-run one and a player-run one; only the last
// opens.
TEST_F(CovenantMemberRulesTest, ACovenantStashOpensThePlayersCovenantStoresOnly)
{
    Player* player = joinPlayer("ClassWarden", 5.0f, 5.0f);
    ASSERT_NE(player, nullptr);
    // A stash that is neither the player's own nor the shared one.
    Stash stash;
    stash.playerStash = false;
    stash.sharedStash = false;
    const int loot = int(InventoryGroupIndex::Loot);
    EXPECT_EQ(stash.getContainer(loot, player), nullptr) << "no covenant";
    MemberTown* computer = addTown();
    player->covenantId = computer->index;
    EXPECT_EQ(stash.getContainer(loot, player), nullptr) << "a computer-run covenant's stores stay closed";
    MemberTown* own = addTown();
    own->byPlayer = true;
    player->covenantId = own->index;
    ASSERT_NE(own->inventory, nullptr);
    EXPECT_EQ(stash.getContainer(loot, player), own->inventory);
    EXPECT_EQ(stash.mapGroup(loot), int(InventoryGroupIndex::Stash));
}

// First buys a ware for money to show that the trade itself works, then marks a ware as paid in
// crystals and changes only the covenant and its balance between attempts.
TEST_F(CovenantMemberRulesTest, ACrystalWareIsPaidFromTheCovenantsCrystalsOnly)
{
    Vendor* vendor = Vendor::cast(spawnActor("MonsterPeatTrader", 1, 10.0f, 10.0f));
    ASSERT_NE(vendor, nullptr);
    Player* player = joinPlayer("ClassWarden", 11.0f, 10.0f);
    ASSERT_NE(player, nullptr);
    // Ample money of the player's own, so a refusal below cannot be for want of it.
    player->setStat(CharacterStat::Money, 100000);
    player->setAction(ActionMode::Vendor, vendor->entityNumber);
    ASSERT_TRUE(fromClient(player, "buyItem 15 0 -1 -1"));
    Item* ware = vendor->getStock(0);
    ASSERT_NE(ware, nullptr);
    ware->buyWithCrystals = true;
    const int price = ware->getValue(false);
    ASSERT_GT(price, 0);
    const int purse = player->getStat(CharacterStat::Money);
    EXPECT_FALSE(player->buyItem(15, 0, -1, -1)) << "no covenant: no crystals";
    MemberTown* town = addTown();
    town->byPlayer = true;
    player->covenantId = town->index;
    // One short must refuse and leave the balance as it was; price + 5 must leave exactly 5.
    town->setStat(CovenantStat::Money, price - 1);
    EXPECT_FALSE(player->buyItem(15, 0, -1, -1)) << "a crystal short";
    EXPECT_EQ(town->getStat(CovenantStat::Money), price - 1);
    town->setStat(CovenantStat::Money, price + 5);
    EXPECT_TRUE(player->buyItem(15, 0, -1, -1));
    EXPECT_EQ(town->getStat(CovenantStat::Money), 5);
    EXPECT_EQ(player->getStat(CharacterStat::Money), purse) << "the player's own money is untouched";
}

}  // namespace
}  // namespace quellmoor_test
