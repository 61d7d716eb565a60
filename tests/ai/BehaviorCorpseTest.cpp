// The dead lying near: eating corpses (in place, the looks and the status
// effect of the n-th corpse), smashing one (the blow hurts the living near
// it), raising one (only of the definition named), and the spawner, prayer
// and their refusals.

#include "ai/BehaviorCorpse.h"
#include "ai/BehaviorSupport.h"
#include "entities/StatusEffect.h"
#include "foundation/FineDistance.h"
#include "tests/ai/BehaviorFixture.h"

namespace quellmoor_test {
namespace {

class BehaviorCorpseTest : public BehaviorFixture {
protected:
    // Health and death state are set directly, so the corpse comes about without a killing blow
    // and stands exactly at the given place.
    Actor* corpse(const char* typeName, float x, float y)
    {
        Actor* dead = spawnActor(typeName, 3, x, y);
        dead->health = 0;
        dead->deathState = DeathState::Corpse;
        return dead;
    }
    // Compares monster type pointers over the whole entity table. Health is not looked at, so dead
    // actors count too, and callers compare a count before with a count after.
    int countOf(const char* typeName) const
    {
        int n = 0;
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Actor* a = Actor::cast(game->getEntityTable().get(i)); a && a->getMonsterType() == type(typeName))
                ++n;
        return n;
    }
};

TEST_F(BehaviorCorpseTest, AnEaterThatCannotMoveEatsInPlaceAndTheNthCorpseShowsTheNthSurface)
{
    struct Case {
        const char* name;
        Array<int> surfaces;
        int shownAfterThird;  // -1: none
    };
    // The n-th corpse uses the n-th entry of the list. With {5, 6, 7} the third corpse shows
    // surface 7; with {5, 6} it has no entry left, so 7 must stay hidden.
    const Case cases[] = {{"three surfaces", {5, 6, 7}, 7}, {"two surfaces", {5, 6}, -1}};
    float row = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases stand 30 cells apart, far beyond the eating range of 4, so the fourth corpse
        // left over from one case cannot tempt the next eater.
        row += 30.0f;
        Actor* eater = monster("MonsterMireShambler", 40.0f, row);
        Array<bool> hidden;
        // Surfaces 0 to 7 start hidden, so one that is visible at the end was shown by the eating.
        for (int s = 0; s < 8; ++s)
            hidden.push_back(false);
        eater->setSurfaceMask(hidden);
        BehaviorEatCorpse eat;
        eat.setActor(eater);
        eat.maxRange = 4.0f;
        eat.maxCorpsesToEat = 3;
        eat.healthRegen = 0.1f;
        eat.showSurface = c.surfaces;
        eat.statusEffect = Database::instance()->getEntry("StatusEffectWellFed");
        ASSERT_NE(eat.statusEffect, nullptr);
        for (int n = 1; n <= 3; ++n) {
            Actor* dead = corpse("MonsterFenHound", 42.0f, row);
            // Lets 100 seconds pass for the behaviour's timers, so that a wait still running
            // cannot be the reason for a refusal.
            eat.updateTimers(100.0f);
            ASSERT_TRUE(eat.shouldRun()) << "corpse " << n;
            eat.activate();
            EXPECT_EQ(eat.getPhase(), BehaviorEatCorpse::Phase::Eating);
            // Starting from 1 keeps the heal clear of the maximum and makes it exact: with the
            // fixture's 1000000 maximum, a regen of 0.1 adds 100000 and leaves 100001.
            eater->health = 1;
            eat.think(0.05f);
            EXPECT_TRUE(eat.isFinished()) << "eaten in the think after the start";
            EXPECT_EQ(eater->health, 1 + int(float(eater->maxHealth) * 0.1f)) << "healed by a tenth";
            EXPECT_EQ(dead->deathState, DeathState::ToBeRemoved);
            EXPECT_EQ(eater->position.x, 40.0f) << "it did not move";
            EXPECT_FALSE(eat.shouldContinue());
            eat.end();
            // Eating only marks the corpse ToBeRemoved. Taking it out here leaves the next round
            // with a single corpse in reach.
            game->removeEntity(dead, true);
        }
        EXPECT_EQ(eat.getCorpsesEaten(), 3);
        const Array<bool>& mask = eater->getSurfaceMask();
        for (int s = 5; s < 8; ++s) {
            const bool shown = mask[size_t(s)];
            const bool wanted = s == 5 || s == 6 || s == c.shownAfterThird;
            EXPECT_EQ(shown, wanted) << "surface " << s;
        }
        bool fed = false;
        for (StatusEffect* effect : eater->getStatusEffectList())
            fed = fed || effect->getEntry() == eat.statusEffect;
        EXPECT_TRUE(fed);
        // A fourth fresh corpse in range, with the timers run down again, leaves the limit
        // maxCorpsesToEat as the reason to refuse.
        corpse("MonsterFenHound", 42.0f, row);
        eat.updateTimers(100.0f);
        EXPECT_FALSE(eat.shouldRun()) << "three corpses are its fill";
    }
}

TEST_F(BehaviorCorpseTest, SmashingACorpseHurtsTheLivingNearItForTheSmasher)
{
    Actor* smasher = monster("MonsterMireShambler", 30.0f, 30.0f);
    Actor* dead = corpse("MonsterFenHound", 32.0f, 30.0f);
    // Both hounds stand in line with the corpse, 80 and 140 fine units from it, so the edge of the
    // blow must fall between the two distances.
    Actor* near = monster("MonsterFenHound", 32.0f, 30.0f + fineDistance(80.0f));
    Actor* far = monster("MonsterFenHound", 32.0f, 30.0f + fineDistance(140.0f));
    const int nearBefore = near->health, farBefore = far->health;
    BehaviorDestroyCorpse destroy;
    destroy.setActor(smasher);
    destroy.maxRange = 5.0f;
    // This first answer is not checked. The behaviour is asked once, given a second to pass, and
    // must agree when asked again.
    destroy.shouldRun();
    destroy.updateTimers(1.0f);
    ASSERT_TRUE(destroy.shouldRun());
    destroy.activate();
    EXPECT_EQ(dead->deathState, DeathState::ToBeRemoved);
    EXPECT_LT(near->health, nearBefore);
    EXPECT_EQ(far->health, farBefore);
    EXPECT_FALSE(destroy.shouldContinue());
}

TEST_F(BehaviorCorpseTest, RaiseDeadRaisesOnlyTheDefinitionItNames)
{
    struct Case {
        const char* name;
        const char* raiseEntity;  // a monster type, or none
        bool raises;
    };
    float row = 0.0f;
    // The corpse is a shambler in each case, so the hound case shows that naming some definition
    // is not enough: it has to be the corpse's own.
    for (const Case& c : {Case{"no definition", nullptr, false}, Case{"a hound", "MonsterFenHound", false},
                          Case{"a shambler", "MonsterMireShambler", true}}) {
        SCOPED_TRACE(c.name);
        row += 25.0f;
        Actor* raiser = monster("MonsterMireShambler", 60.0f, row);
        Actor* dead = corpse("MonsterMireShambler", 62.0f, row);
        BehaviorRaiseDead raise;
        raise.setActor(raiser);
        raise.maxRange = 5.0f;
        raise.raiseTime = 1.0f;
        // The behaviour compares database entries, not type names, so the name is resolved first;
        // null stands for no definition.
        raise.raiseEntity = c.raiseEntity ? type(c.raiseEntity)->getEntry() : nullptr;
        raise.shouldRun();
        // Two seconds pass, more than the raiseTime of 1, so a refusal below comes from the
        // definition and not from the wait.
        raise.updateTimers(2.0f);
        const bool runs = raise.shouldRun();
        EXPECT_EQ(runs, c.raises);
        if (!runs)
            continue;
        raise.activate();
        EXPECT_EQ(raise.getTarget(), dead);
        raise.think(0.05f);
        // The corpse itself lives again: the check is on the same actor, not on a newly spawned
        // one.
        EXPECT_TRUE(dead->isAlive());
        EXPECT_TRUE(raise.isFinished());
    }
}

TEST_F(BehaviorCorpseTest, ASpawnerSpawnsBesideItselfOnlyWhatIsACreatureAndWhereThereIsRoom)
{
    struct Case {
        const char* name;
        const char* spawnEntity;
        bool walled;
        int spawned;
    };
    const Case cases[] = {{"a creature", "MonsterMarshWisp", false, 1},
                          {"an item", "Sword1-Crude", false, 0},
                          {"walled in", "MonsterMarshWisp", true, 0}};
    Player* player = sturdyPlayer(10.0f, 10.0f);
    float row = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row += 20.0f;
        Actor* spawner = monster("MonsterMireShambler", 40.5f, row + 0.5f);
        // Blocks the eight cells around the spawner's own. In the third case row is 60, so x runs
        // from 39 to 41 and y from 59 to 61, with (40, 60) left open.
        if (c.walled)
            for (int x = 39; x <= 41; ++x)
                for (int y = int(row) - 1; y <= int(row) + 1; ++y)
                    if (!(x == 40 && y == int(row)))
                        world.block(1, x, y);
        // One player serves all cases. At x 43 it is outside the wall ring yet well within the
        // spawner's maxRange of 8.
        moveTo(player, 43.0f, row);
        hate(spawner, player);
        BehaviorSpawner spawn;
        spawn.setActor(spawner);
        spawn.maxRange = 8.0f;
        spawn.spawnTime = 10.0f;
        spawn.spawnType = rules->findMonsterType(c.spawnEntity);
        // The wisp from the first case is still in the table, so only the difference in counts
        // tells what this case spawned.
        const int before = countOf("MonsterMarshWisp");
        ASSERT_TRUE(spawn.shouldRun());
        spawn.activate();
        EXPECT_EQ(countOf("MonsterMarshWisp") - before, c.spawned);
        EXPECT_TRUE(spawn.getSpawnTimer().isActive()) << "the timer runs in every case";
    }
}

TEST_F(BehaviorCorpseTest, PrayNeverRunsWithoutThePrayerSkillOrAtFullPower)
{
    Actor* shambler = monster("MonsterMireShambler", 30.0f, 30.0f);
    // Guards the premise: if shamblers ever gained the skill, the refusal below would no longer
    // prove anything about lacking it.
    ASSERT_EQ(shambler->findSkillByName("SkillPrayer"), nullptr);
    BehaviorPray pray;
    pray.setActor(shambler);
    pray.updateTimers(100.0f);
    // With power emptied and the timers run down, neither full power nor a wait can explain the
    // refusal, which leaves the missing skill.
    shambler->stats.setStat(int(CharacterStat::Power), 0);
    EXPECT_FALSE(pray.shouldRun());
}

}  // namespace
}  // namespace quellmoor_test
