// Summoning under a cap, the set-up of a summoned monster, and raising only
// what can be raised, over the starter monsters.

#include "entities/Player.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "rules/MonsterArchetype.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// Holds the skill entries and helpers these tests share. The tests call methods such as
// spawnMonsters and raiseDeadTarget directly, so each one sees a single effect of a skill apart
// from how a use begins. Skills made here live in the fixture until the test ends, while wisps
// holds plain pointers to actors that this class does not delete.
class SkillSummonsTest : public ActorFixture {
protected:
    std::string extraEntries() const override
    {
        // SkillTestWispCall and SkillTestWispHost differ only in naming a MonsterType or a
        // MonsterArchetype, so a difference in how their cap of 3 works comes from that key alone.
        // SkillTestWispAtMouse sets no MonsterMaxCount itself, and its summons add up over several
        // casts.
        return "SkillTestWispCall\n{\n    Base SkillCommon\n    Self 1\n    MonstersToSpawn 2\n"
               "    MonsterType MonsterMarshWisp\n    MonsterAddAsFollower 1\n    MonsterMaxCount 3\n}\n"
               "SkillTestWispHost\n{\n    Base SkillCommon\n    Self 1\n    MonstersToSpawn 2\n"
               "    MonsterArchetype ArchetypeMarshWisp\n    MonsterAddAsFollower 1\n    MonsterMaxCount 3\n}\n"
               "SkillTestWispAtMouse\n{\n    Base SkillCommon\n    Self 1\n    MonstersToSpawn 1\n"
               "    MonsterType MonsterMarshWisp\n    MonsterAddAsFollower 1\n    MonsterSpawnAtMouse 1\n    MaxRange "
               "12\n}\n"
               "SkillTestTaunt\n{\n    Base SkillCommon\n    NeedsEnemy 1\n    MaxRange 6\n    HateChange 50\n"
               "    RandomHateVictim 1\n}\n"
               "SkillTestSoothe\n{\n    Base SkillCommon\n    NeedsEnemy 1\n    MaxRange 6\n    ReduceAllHate 0.5\n}\n"
               "SkillTestRaise\n{\n    Base SkillCommon\n    NeedsDeadBody 1\n    MonsterResurrect 1\n}\n";
    }
    Skill* make(const char* name, Sentient* owner)
    {
        // The vector holds pointers, so a Skill returned earlier stays where it is when a later
        // call grows the vector. The name is not checked here, which is why the first test asserts
        // getDefinition before it casts.
        skills.emplace_back(new Skill);
        Skill* s = skills.back().get();
        s->setDefinition(GameRules::instance()->findSkill(name));
        s->setParent(owner);
        return s;
    }
    // Three wisps following the summoner, with 30, 10 and 20 health.
    void giveWisps(Sentient* summoner)
    {
        // The strongest comes first, so a removal that simply took the oldest followers would send
        // away the 30 and fail the cap test.
        const int healths[] = {30, 10, 20};
        for (int i = 0; i < 3; ++i) {
            // The wisps are placed at x 12, 14 and 16, which is 8, 6 and 4 from a summoner at x 20
            // on the same line.
            Actor* wisp = spawnActor("MonsterMarshWisp", 3, 12.0f + 2.0f * float(i), 20.0f);
            ASSERT_NE(wisp, nullptr);
            wisp->health = healths[i];
            summoner->addFollower(wisp, -1);
            wisps.push_back(wisp);
        }
    }
    // Removal is an event queued on the entity, so a dismissed wisp can still be looked at right
    // after the cast, and the queued event tells it from one that stays.
    static bool leaving(Entity* e) { return e->hasQueuedEvent(Entity::deleteEvent); }

    std::vector<std::unique_ptr<Skill>> skills;
    std::vector<Actor*> wisps;
};

TEST_F(SkillSummonsTest, ACapByTypeRemovesTheWeakestToMakeRoom)
{
    Player* summoner = joinPlayer("ClassSeer", 20.0f, 20.0f);
    ASSERT_NE(summoner, nullptr);
    giveWisps(summoner);
    Skill* call = make("SkillTestWispCall", summoner);
    ASSERT_NE(call->getDefinition(), nullptr);
    call->spawnMonsters(summoner, nullptr, nullptr);
    // Three of a cap of three, two more wanted: the 10 and the 20 make room.
    EXPECT_FALSE(leaving(wisps[0]));
    EXPECT_TRUE(leaving(wisps[1]));
    EXPECT_TRUE(leaving(wisps[2]));
    Array<Sentient*> followers;
    summoner->collectFollowers(followers);
    // Dismissed wisps stay in the follower list while their delete events wait, so the count is 3
    // old plus 2 new, above the cap for the moment.
    ASSERT_EQ(followers.count(), 5);
    for (Sentient* f : followers) {
        Actor* actor = Actor::cast(f);
        ASSERT_NE(actor, nullptr);
        EXPECT_EQ(actor->getMonsterType(), wisps[0]->getMonsterType());
        // The old wisps are left out because their health was set by hand, and the first was
        // placed exactly 8 away, which the strict distance test below would reject.
        if (actor == wisps[0] || actor == wisps[1] || actor == wisps[2])
            continue;
        // New summons come at full health, near the summoner, not saved with
        // the world, and no longer counted as their level's (no respawn).
        EXPECT_EQ(f->health, f->maxHealth);
        EXPECT_FALSE(actor->canRespawn());
        EXPECT_LT(f->getPosition().getDistanceTo(summoner->getPosition()), 8.0f);
        EXPECT_TRUE(f->dontSave);
    }
}

TEST_F(SkillSummonsTest, ACapByArchetypeOnlyLimitsTheCount)
{
    Player* summoner = joinPlayer("ClassSeer", 20.0f, 20.0f);
    ASSERT_NE(summoner, nullptr);
    giveWisps(summoner);
    // Three wisps already fill the cap of three. A cap by type would free room here; a cap by
    // archetype makes the cast bring nobody.
    make("SkillTestWispHost", summoner)->spawnMonsters(summoner, nullptr, nullptr);
    Array<Sentient*> followers;
    summoner->collectFollowers(followers);
    EXPECT_EQ(followers.count(), 3);
    for (Actor* wisp : wisps)
        EXPECT_FALSE(leaving(wisp));
}

TEST_F(SkillSummonsTest, SummonsByArchetypeComeUntilTheCapIsReached)
{
    Player* summoner = joinPlayer("ClassSeer", 20.0f, 20.0f);
    ASSERT_NE(summoner, nullptr);
    Skill* host = make("SkillTestWispHost", summoner);
    // Two a cast under a cap of three: two, then one more, then none; nobody
    // already following is sent away to make room.
    const int expected[] = {2, 3, 3};
    Array<Sentient*> before;
    for (int cast = 0; cast < 3; ++cast) {
        SCOPED_TRACE(cast);
        host->spawnMonsters(summoner, nullptr, nullptr);
        Array<Sentient*> followers;
        summoner->collectFollowers(followers);
        ASSERT_EQ(followers.count(), expected[cast]);
        for (Sentient* f : followers) {
            Actor* actor = Actor::cast(f);
            ASSERT_NE(actor, nullptr);
            EXPECT_EQ(actor->getArchetype()->getEntryName(), "ArchetypeMarshWisp");
            EXPECT_FALSE(leaving(f));
            EXPECT_LT(f->getPosition().getDistanceTo(summoner->getPosition()), 8.0f);
            EXPECT_EQ(game->getEntityTable().get(f->entityNumber), static_cast<Entity*>(f)) << "stands in the world";
        }
        // Pointers are compared, since an equal count alone would also fit an old wisp swapped for
        // a new one. After the first cast there is nothing to compare yet.
        for (Sentient* old : before) {
            bool kept = false;
            for (Sentient* f : followers)
                kept = kept || f == old;
            EXPECT_TRUE(kept);
        }
        before = followers;
    }
}

TEST_F(SkillSummonsTest, OnlyCorpsesAreRaised)
{
    Player* user = joinPlayer("ClassSeer", 20.0f, 20.0f);
    Actor* hound = spawnActor("MonsterFenHound", 3, 22.0f, 20.0f);
    ASSERT_TRUE(user && hound);
    Skill* raise = make("SkillTestRaise", user);
    EXPECT_FALSE(raise->raiseDeadTarget(user, hound));
    EXPECT_FALSE(raise->raiseDeadTarget(user, nullptr));
    hound->health = 0;
    // True here does not mean that the body rose: the hound is still dead afterwards, and the user
    // gets a message instead.
    EXPECT_TRUE(raise->raiseDeadTarget(user, hound));
    // A body the actors' rules do not let rise: the user is told, nothing rises.
    bool told = false;
    for (const String& line : outbox.linesFor(user))
        told = told || line.find("CantBeRaised") >= 0;
    EXPECT_TRUE(told);
    EXPECT_TRUE(hound->isDead());
}

TEST_F(SkillSummonsTest, NewPowerupsNeverReplaceABag)
{
    Player* user = joinPlayer("ClassSeer", 20.0f, 20.0f);
    ASSERT_NE(user, nullptr);
    InventoryBase* inventory = user->getInventory();
    const int main = int(InventoryGroupIndex::Main);
    auto* bag = new Item;
    bag->itemType = ItemType::Bag;
    auto* old = new Item;
    old->itemType = ItemType::Potion;
    delete inventory->getItem(main, 0);  // the starting satchel
    inventory->removeItem(main, 0);
    inventory->setItem(main, 0, bag);
    inventory->setItem(main, 1, old);
    // The skill only serves to call the method on; its entry names no powerup keys.
    make("SkillTestWispCall", user)->rerollPowerups(user, 50);
    EXPECT_EQ(inventory->getItem(main, 0), bag);
    ItemBase* drawn = inventory->getItem(main, 1);
    ASSERT_NE(drawn, nullptr);
    EXPECT_NE(drawn, static_cast<ItemBase*>(old));
    EXPECT_TRUE(drawn->isUsable());
    // Two items were there, so a third slot is left alone.
    EXPECT_EQ(inventory->getItem(main, 2), nullptr);
}

TEST_F(SkillSummonsTest, SummonsAtTheAimedPointOnlyWithinReach)
{
    Player* summoner = joinPlayer("ClassSeer", 20.0f, 20.0f);
    ASSERT_NE(summoner, nullptr);
    Skill* call = make("SkillTestWispAtMouse", summoner);
    struct Case {
        Position aimed;
        bool atPoint;
    };
    const Case cases[] = {
        {Position(1, Vector2(30.0f, 20.0f)), true},   // 10 away: at the point
        {Position(1, Vector2(50.0f, 20.0f)), false},  // beyond reach: beside the summoner
        {Position(2, Vector2(30.0f, 20.0f)), false},  // another level: beside the summoner
    };
    for (const Case& c : cases) {
        summoner->targetPosition = c.aimed;
        call->spawnMonsters(summoner, nullptr, nullptr);
        Array<Sentient*> followers;
        summoner->collectFollowers(followers);
        ASSERT_FALSE(followers.empty());
        // Summons from earlier cases still follow, so the last one listed is taken as the newest.
        // This relies on followers being listed in the order they joined.
        const Position& at = followers.back()->getPosition();
        EXPECT_EQ(at.level, 1);
        // The point is put on level 1 whatever level was aimed at, so in the third case the
        // distance is measured within the summoner's own level.
        const Position point(1, Vector2(c.aimed.x, c.aimed.y));
        // The aimed points lie 10, 30 and 10 from the summoner against a MaxRange of 12. A summon
        // within 4 of one place cannot also be within 4 of the other, so exactly one of the two
        // distances may be small.
        EXPECT_EQ(at.getDistanceTo(point) < 4.0f, c.atPoint) << c.aimed.x << " " << c.aimed.level;
        EXPECT_EQ(at.getDistanceTo(summoner->getPosition()) < 4.0f, !c.atPoint);
    }
}

TEST_F(SkillSummonsTest, HateGoesToTheUserWithoutAnotherVictimAndShrinksByItsShare)
{
    Player* user = joinPlayer("ClassWarden", 20.0f, 20.0f);
    Actor* hound = spawnActor("MonsterFenHound", 3, 22.0f, 20.0f);
    ASSERT_TRUE(user && hound);
    bool stole = false;
    // Nobody else near the hound: the random victim is the user.
    EXPECT_TRUE(make("SkillTestTaunt", user)->applyToEnemies(user, hound, stole));
    // The amount is read back rather than fixed, because only the lower bound from HateChange 50
    // is certain; the halving is then measured against it, so 50 would become 25.
    const float hate = hound->getHate(user);
    EXPECT_GE(hate, 50.0f);
    EXPECT_TRUE(make("SkillTestSoothe", user)->applyToEnemies(user, hound, stole));
    EXPECT_FLOAT_EQ(hound->getHate(user), hate * 0.5f);
}

}  // namespace
}  // namespace quellmoor_test
