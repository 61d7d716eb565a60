// The systems that hear of every kill, and the kill and death statistics.

#include <gtest/gtest.h>

#include "game/GameSystems.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// Checks that a kill reported to the GameEventData registry reaches the registered systems in
// order and changes the players' kill and death statistics by the right amounts. Kills come in two
// ways: straight through notifyKill, and through a CombatSystem attack that has to end in a single
// count. The statistics are read back from the players, while each recorder appends its id to an
// array shared with the others, so the array's contents give the order of the calls.
class RecordingSystem : public GameSystem {
public:
    explicit RecordingSystem(Array<int>& order, int id) : order(order), id(id) {}
    void entityKilled(Entity*, Entity*, bool) override { order.push_back(id); }
    // Held by reference, so the caller's array must outlive the recorder.
    Array<int>& order;
    int id;
};

class GameSystemsTest : public ActorFixture {
protected:
    static int kills(const Player* p) { return p->getFunStat(CharacterFunStat::Kills); }
    static int deaths(const Player* p) { return p->getFunStat(CharacterFunStat::Deaths); }
};

TEST_F(GameSystemsTest, KillsAndDeathsAreCountedOnlyForWhatCountsAsAKill)
{
    Player* a = joinPlayer("ClassWarden", 10.0f, 10.0f);
    Player* b = joinPlayer("ClassWarden", 12.0f, 10.0f);
    Actor* hound = spawnActor("MonsterFenHound", 1, 20.0f, 20.0f);
    Actor* townsperson = spawnActor("MonsterTownsfolk", 1, 24.0f, 20.0f);
    ASSERT_TRUE(a && b && hound && townsperson);
    ASSERT_TRUE(hound->countAsKill());
    ASSERT_FALSE(townsperson->countAsKill());
    // The four numbers are the expected increases for this row, not totals.
    struct Case {
        const char* what;
        Entity* killer;
        Entity* victim;
        bool flag;
        int aKills, aDeaths, bKills, bDeaths;
    } cases[] = {
        {"a player kills a player", a, b, false, 1, 0, 0, 1},
        {"a monster kills a player", hound, a, false, 0, 1, 0, 0},
        {"no credited killer", nullptr, b, false, 0, 0, 0, 1},
        {"a player kills a monster", b, hound, false, 0, 0, 1, 0},
        {"a player kills a townsperson, who does not count", a, townsperson, false, 0, 0, 0, 0},
        {"a kill marked not to count", a, b, true, 0, 0, 0, 0},
        {"no victim", a, nullptr, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counters carry over between rows, so each row compares against its own snapshot: b's
        // deaths go from 0 to 1 in the first row and from 1 to 2 in the third.
        const int before[4] = {kills(a), deaths(a), kills(b), deaths(b)};
        GameEventData::instance()->notifyKill(c.killer, c.victim, c.flag);
        EXPECT_EQ(kills(a) - before[0], c.aKills);
        EXPECT_EQ(deaths(a) - before[1], c.aDeaths);
        EXPECT_EQ(kills(b) - before[2], c.bKills);
        EXPECT_EQ(deaths(b) - before[3], c.bDeaths);
    }
}

TEST_F(GameSystemsTest, ACombatKillIsCountedOnce)
{
    Player* player = joinPlayer("ClassWarden", 10.0f, 10.0f);
    Actor* hound = spawnActor("MonsterFenHound", 1, 11.0f, 10.0f);
    ASSERT_TRUE(player && hound);
    // With one health point left, the 1000 damage is meant to kill in a single attack.
    hound->health = 1;
    CombatSystem::instance()->attackWithDamage(player, hound, 1000, DamageType::Physical, false, false);
    ASSERT_TRUE(hound->isDead());
    EXPECT_EQ(kills(player), 1) << "the statistics count it; the player's own kill handling does not again";
    EXPECT_EQ(deaths(player), 0);
}

TEST_F(GameSystemsTest, SystemsHearOfKillsInTheOrderTheyRegistered)
{
    GameEventData* registry = GameEventData::instance();
    ASSERT_NE(registry, nullptr);
    ASSERT_NE(StatSystem::instance(), nullptr) << "the game made the statistics";
    Array<int> order;
    RecordingSystem first(order, 1), second(order, 2);
    registry->add(&first);
    registry->add(&second);
    // A destroyed system leaves an empty entry that is passed over.
    StatSystem::destroy();
    // The recorders ignore their arguments, so null entities are enough to test the order.
    registry->notifyKill(nullptr, nullptr, false);
    EXPECT_EQ(order, (Array<int>{1, 2}));
    // The registry was given the addresses of locals, so they are taken out before those go out of
    // scope.
    registry->forget(&first);
    registry->forget(&second);
}

}  // namespace
}  // namespace quellmoor_test
