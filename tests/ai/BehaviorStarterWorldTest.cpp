// The creatures of a whole generated starter world acting through their
// behaviour stacks, on a wild level loaded from its block files with its
// walls, paths and the creatures the world put there: a hound that sees a
// player hunts it, swings at its archetype's pace, tires of a long chase,
// heads back once it gave up and falls asleep once left alone; a wisp
// keeps its enemy within its shooting band; and a stretch of 2,000 ticks in
// which the starter creatures' pounces, packs and returns all happen.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ai/Behavior.h"
#include "ai/BehaviorFighting.h"
#include "ai/BehaviorMoves.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "entities/Projectile.h"
#include "foundation/Geometry.h"
#include "foundation/PackedData.h"
#include "game/Game.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "tests/entities/JoinRecord.h"
#include "tests/game/StarterWorldServices.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

constexpr float tick = 0.05f;
constexpr int sturdy = 1000000;

class BehaviorStarterWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 1u;
        startStarterWorldServices(setup);
        rules = GameRules::instance();
        game = Game::instance();
        game->getWorldCreation().startAdventure(false, 1, 1, 0, 2, "World", String(), 1);
        layout().finishLevelLoads();
        ASSERT_TRUE(game->isWorldCreated());
        for (int d = 0; d < 8 && wild == -1; ++d)
            wild = layout().getNeighbourLevel(0, SimpleDirection(d));
        ASSERT_NE(wild, -1);

        PackedData join;
        join.setBitPacked(true);
        writeNewJoin(join, "Tamsin", rules->getClassIndex("ClassWarden"));
        const Position gate = layout().playerGatePosition;
        player = addJoinedPlayer(join, gate);
        ASSERT_NE(player, nullptr);
        layout().addViewer(player->entityNumber, gate.level);
        player->maxHealth = player->health = sturdy;
        // Into the wild level, as the client takes it there.
        player->warpTo(layout().getRandomOpenPosition(wild));
        layout().updateViewer(player->entityNumber, player->position, nullptr);
        layout().finishLevelLoads();
    }

    void TearDown() override { stopStarterWorldServices(); }

    static World& layout() { return *World::instance(); }

    void run(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            game->update(tick);
    }

    // A spot of the level from which a straight line runs open eastward for
    // the length, with room behind it for a creature.
    bool findOpenRun(float length, Position& out) const
    {
        for (int attempt = 0; attempt < 400; ++attempt) {
            const Position start = layout().getRandomOpenPosition(wild);
            bool open = true;
            for (float s = -6.0f; open && s <= length; s += 0.25f) {
                Position at = start;
                at += Vector2(s, 0.0f);
                open = at.x > 1.0f && at.x < worldGrid().levelWidth - 1.0f && !layout().isPositionBlocked(at);
            }
            if (open) {
                out = start;
                return true;
            }
        }
        return false;
    }

    Actor* creature(const char* typeName, const Position& place)
    {
        Actor* actor = Actor::create(rules->findMonsterType(typeName), layout().getLevelDifficulty(wild), false);
        if (!actor)
            return nullptr;
        if (!actor->placeInWorld(place, false)) {
            delete actor;
            return nullptr;
        }
        actor->maxHealth = actor->health = sturdy;
        return actor;
    }

    void stand(const Position& place)
    {
        player->setPosition(place);
        player->setGridPosition(place);
    }

    static Position east(const Position& from, float distance)
    {
        Position at = from;
        at += Vector2(distance, 0.0f);
        return at;
    }

    // The middle of the level farthest from the place (the wild level stays
    // loaded: its viewer does not move).
    static Position farthestFrom(const Position& place)
    {
        Position best = place;
        for (int level = 0; level < layout().getLevelCount(); ++level) {
            const Position middle(level, Vector2(worldGrid().levelWidth * 0.5f, worldGrid().levelHeight * 0.5f));
            if (middle.getDistanceTo(place) > best.getDistanceTo(place))
                best = middle;
        }
        return best;
    }

    template <typename T>
    static T* behaviorOf(Actor* actor)
    {
        for (BehaviorBase* behavior : actor->getBehaviors())
            if (T* found = dynamic_cast<T*>(behavior))
                return found;
        return nullptr;
    }

    // Projectiles in flight that the shooter launched.
    int shotsInFlight(const Entity* shooter) const
    {
        int n = 0;
        for (int i = 0; i < Game::maxEntities; ++i)
            if (auto* p = Projectile::cast(game->getEntityTable().get(i)); p && p->getLauncher() == shooter)
                ++n;
        return n;
    }

    GameRules* rules = nullptr;
    Game* game = nullptr;
    Player* player = nullptr;
    int wild = -1;
};

TEST_F(BehaviorStarterWorldTest, AHoundHuntsSwingsAtItsPaceTiresOfTheChaseHeadsBackAndSleeps)
{
    Position start;
    ASSERT_TRUE(findOpenRun(30.0f, start)) << "no open stretch on the wild level";
    stand(start);
    Actor* hound = creature("MonsterFenHound", east(start, -4.0f));
    ASSERT_NE(hound, nullptr);
    BehaviorMelee* melee = behaviorOf<BehaviorMelee>(hound);
    ASSERT_NE(melee, nullptr);

    // It wakes for the player near it and sees it.
    int t = 0;
    for (; t < 100 && hound->getEnemy() != player; ++t)
        run();
    ASSERT_EQ(hound->getEnemy(), player) << "the hound never noticed the player";
    EXPECT_TRUE(hound->isAwake());

    // Swings while the player stands: each waits out the archetype's attack
    // time (the AttackSpeed stat in milliseconds) and a twentieth of a second.
    const float swing = float(hound->getStat(CharacterStat::AttackSpeed)) / 1000.0f + 0.05f;
    // Each creature draws its attack time within the archetype's spread.
    const MonsterArchetype* kind = rules->findMonsterType("MonsterFenHound")->archetype;
    EXPECT_NEAR(swing, kind->AttackTime + 0.05f, kind->AttackTime * kind->AttackTimeSpread + 0.01f);
    Array<int> swings;
    float lastRemaining = 0.0f;
    for (t = 0; t < 200 && swings.count() < 4; ++t) {
        run();
        const Timer& timer = melee->getAttackTimer();
        if (timer.isActive() && timer.getRemaining() > lastRemaining) {
            swings.push_back(t);
            EXPECT_FLOAT_EQ(timer.getDuration(), swing);
        }
        lastRemaining = timer.getRemaining();
    }
    ASSERT_EQ(swings.count(), 4) << "the hound did not keep swinging";
    EXPECT_EQ(hound->getCurrentBehavior(), melee);
    for (int i = 1; i < swings.count(); ++i) {
        const float between = float(swings[size_t(i)] - swings[size_t(i - 1)]) * tick;
        EXPECT_GE(between, swing - 0.001f);
        EXPECT_LT(between, swing + tick + 0.001f) << "a swing came late";
    }

    // The player runs east along the open stretch; the hound keeps after it
    // until its chase time of 10 seconds has run out. A swing under way when
    // it gives up is never cut off, so the chase may run on by up to one
    // swing (its animation lasts no longer than the attack timer), and the
    // tick the chase starts on and the selection after the swing add a tick each.
    Position at = player->position;
    int ran = 0;
    while (ran < 300 && hound->getCurrentBehavior() == melee) {
        at += Vector2(0.1f, 0.0f);
        stand(at);
        run();
        ++ran;
    }
    EXPECT_GT(float(ran) * tick, 10.0f);
    EXPECT_LE(float(ran) * tick, 10.0f + swing + 3.0f * tick + 0.001f);
    EXPECT_TRUE(hound->hasGivenUpChase());
    EXPECT_EQ(hound->getEnemy(), nullptr);
    ASSERT_NE(hound->getCurrentBehavior(), nullptr);
    const ActorBehavior after = hound->getCurrentBehavior()->getType();
    EXPECT_TRUE(after == ActorBehavior::ReturnHome || after == ActorBehavior::FollowLeader)
        << "the chase over, it heads back home or to its pack leader, not " << actorBehaviorName(after).c_str();

    // The player goes far off; left alone, the hound goes back and falls asleep.
    stand(farthestFrom(hound->position));
    for (t = 0; t < 400 && hound->isAwake(); ++t)
        run();
    ASSERT_NE(hound->getCurrentBehavior(), nullptr);
    EXPECT_EQ(hound->getCurrentBehavior()->getType(), ActorBehavior::Sleep);
    EXPECT_FALSE(hound->isAwake());
}

TEST_F(BehaviorStarterWorldTest, AWispKeepsItsEnemyWithinItsShootingBand)
{
    Position start;
    ASSERT_TRUE(findOpenRun(20.0f, start)) << "no open stretch on the wild level";
    stand(start);
    Actor* wisp = creature("MonsterMarshWisp", east(start, -1.5f));
    ASSERT_NE(wisp, nullptr);
    const BehaviorRanged* ranged = behaviorOf<BehaviorRanged>(wisp);
    ASSERT_NE(ranged, nullptr);

    int t = 0;
    for (; t < 100 && wisp->getEnemy() != player; ++t)
        run();
    ASSERT_EQ(wisp->getEnemy(), player) << "the wisp never noticed the player";

    // Too close to shoot: it backs off into its band and shoots from there.
    bool retreated = false;
    int shots = 0;
    for (t = 0; t < 160; ++t) {
        run();
        retreated = retreated ||
                    (wisp->getCurrentBehavior() && wisp->getCurrentBehavior()->getType() == ActorBehavior::Retreat);
        shots = std::max(shots, shotsInFlight(wisp));
    }
    EXPECT_TRUE(retreated);
    EXPECT_GT(shots, 0) << "it never shot";
    EXPECT_GE(wisp->distanceTo(player, false), ranged->minFireRange);
    EXPECT_LE(wisp->distanceTo(player, false), ranged->maxFireRange);

    // The player steps well out of the band; the wisp closes in to it again.
    stand(east(wisp->position, 16.0f));
    bool approached = false;
    for (t = 0; t < 200; ++t) {
        run();
        approached = approached ||
                     (wisp->getCurrentBehavior() && wisp->getCurrentBehavior()->getType() == ActorBehavior::Approach);
        if (approached && wisp->distanceTo(player, false) <= ranged->maxFireRange)
            break;
    }
    EXPECT_TRUE(approached);
    EXPECT_LE(wisp->distanceTo(player, false), ranged->maxFireRange) << "it never came back within range";
}

TEST_F(BehaviorStarterWorldTest, OverTwoThousandTicksEveryStarterBehaviourRunsAndNoneHoldsAnActorForEver)
{
    Position start;
    ASSERT_TRUE(findOpenRun(30.0f, start)) << "no open stretch on the wild level";
    stand(start);
    // A shambler within pouncing range of the player, and a pack of two
    // hounds a little off with the follower strayed from its leader.
    Actor* shambler = creature("MonsterMireShambler", east(start, -5.0f));
    Actor* leader = creature("MonsterFenHound", east(start, 16.0f));
    Actor* follower = creature("MonsterFenHound", east(start, 27.0f));
    ASSERT_TRUE(shambler && leader && follower);
    leader->addFollower(follower, 1);
    // Every pounce attempt in range pounces, so that the few in 2,000 ticks are seen.
    BehaviorBase* pounce = nullptr;
    for (BehaviorBase* behavior : shambler->getBehaviors())
        if (behavior->getType() == ActorBehavior::Jump)
            pounce = behavior;
    ASSERT_NE(pounce, nullptr);
    static_cast<BehaviorJump*>(pounce)->attemptChance = 1.0f;
    ASSERT_EQ(follower->getLeader(false), leader);

    // Halfway the player goes to the far side of the level: the creatures
    // that fought it go home.
    Position away = start;
    for (int attempt = 0; attempt < 200 && away.getDistanceTo(start) < 60.0f; ++attempt)
        away = layout().getRandomOpenPosition(wild);
    ASSERT_GE(away.getDistanceTo(start), 60.0f);

    std::set<ActorBehavior> seen;
    // Per actor still in the table: its current behaviour, that behaviour's
    // type and the tick it became current.
    struct Held {
        const BehaviorBase* behavior = nullptr;
        ActorBehavior type = ActorBehavior::Sleep;
        int since = 0;
    };
    std::map<const Actor*, Held> current;
    int longestJump = 0;
    for (int t = 0; t < 2000; ++t) {
        // Now and then the player steps back out of the shambler's reach, as
        // far as it pounces.
        if (t < 1000 && t % 150 == 75)
            stand(east(shambler->position, 4.5f));
        if (t == 1000)
            stand(away);
        run();
        std::map<const Actor*, Held> now;
        for (int i = 0; i < Game::maxEntities; ++i) {
            const Actor* actor = Actor::cast(game->getEntityTable().get(i));
            if (!actor || !actor->isAlive())
                continue;
            const BehaviorBase* behavior = actor->getCurrentBehavior();
            Held held{behavior, behavior ? behavior->getType() : ActorBehavior::Sleep, t};
            if (auto before = current.find(actor); before != current.end() && before->second.behavior == behavior)
                held.since = before->second.since;
            now[actor] = held;
            if (behavior) {
                seen.insert(held.type);
                if (held.type == ActorBehavior::Jump)
                    longestJump = std::max(longestJump, t - held.since + 1);
            }
        }
        current.swap(now);
    }
    for (ActorBehavior type :
         {ActorBehavior::Jump, ActorBehavior::Melee, ActorBehavior::FollowLeader, ActorBehavior::ReturnHome})
        EXPECT_TRUE(seen.count(type)) << actorBehaviorName(type).c_str() << " never ran";
    EXPECT_GT(longestJump, 0);
    EXPECT_LT(longestJump, 60) << "a jump lasts as long as its animation";
    // Walks, jumps and one-think moves all end: none still holds its actor
    // after half a minute. Fighting, idling and sleep may last.
    for (const auto& [actor, held] : current) {
        const ActorBehavior type = held.type;
        if (!held.behavior || type == ActorBehavior::Melee || type == ActorBehavior::Ranged ||
            type == ActorBehavior::Idle || type == ActorBehavior::Sleep || type == ActorBehavior::Activity)
            continue;
        EXPECT_LT(1999 - held.since, 600) << actorBehaviorName(type).c_str() << " held an actor";
    }
}

}  // namespace
}  // namespace quellmoor_test
