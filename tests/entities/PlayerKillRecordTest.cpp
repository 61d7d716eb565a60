// The monster records a player keeps: the strongest and toughest monsters
// beaten, and the strongest and weakest monsters that killed the player.

#include <gtest/gtest.h>

#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

class PlayerKillRecordTest : public ActorFixture {
protected:
    // The recorded monster's level (the first byte of the record's second half).
    int recordedLevel(const Player* player, CharacterFunStat stat) const
    {
        return player->getFunStat(CharacterFunStat(int(stat) + 1)) & 0xFF;
    }
    int recordedRating(const Player* player, CharacterFunStat stat, bool againstOwnLevel) const
    {
        return rules->getRecordedMonsterRating(player->funStats, int(stat), againstOwnLevel);
    }
};

TEST_F(PlayerKillRecordTest, KillsKeepTheStrongestMonsterAndTheToughestBattle)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    player->setStat(CharacterStat::Level, 5);
    Actor* first = spawnActor("MonsterFenHound", 5, 14, 10);
    ASSERT_NE(first, nullptr);
    player->onKilledEntity(first, true, nullptr);
    EXPECT_EQ(recordedLevel(player, CharacterFunStat::StrongestMonsterDefeated), 5);
    EXPECT_EQ(recordedLevel(player, CharacterFunStat::ToughestBattleWon), 5);
    EXPECT_EQ(recordedRating(player, CharacterFunStat::StrongestMonsterDefeated, false), first->getMonsterRating(1));
    EXPECT_EQ(recordedRating(player, CharacterFunStat::ToughestBattleWon, true), first->getMonsterRating(5));

    // Much later a slightly stronger monster is the strongest ever beaten,
    // but against the player's new level it was the easier battle.
    player->setStat(CharacterStat::Level, 20);
    Actor* second = spawnActor("MonsterFenHound", 6, 18, 10);
    ASSERT_NE(second, nullptr);
    ASSERT_LT(second->getMonsterRating(20), first->getMonsterRating(5));
    player->onKilledEntity(second, true, nullptr);
    EXPECT_EQ(recordedLevel(player, CharacterFunStat::StrongestMonsterDefeated), 6);
    EXPECT_EQ(recordedLevel(player, CharacterFunStat::ToughestBattleWon), 5);

    // A weaker kill changes neither record.
    Actor* weak = spawnActor("MonsterFenHound", 1, 22, 10);
    ASSERT_NE(weak, nullptr);
    player->onKilledEntity(weak, true, nullptr);
    EXPECT_EQ(recordedLevel(player, CharacterFunStat::StrongestMonsterDefeated), 6);
    EXPECT_EQ(recordedLevel(player, CharacterFunStat::ToughestBattleWon), 5);
}

TEST_F(PlayerKillRecordTest, DeathsKeepTheStrongestAndWeakestKillers)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    player->setStat(CharacterStat::Level, 5);
    const struct {
        int killerLevel;
        int strongest, weakest;
    } deaths[] = {
        {4, 4, 4},  // the first killer fills both records
        {7, 7, 4},
        {2, 7, 2},
        {5, 7, 2},
    };
    float x = 14.0f;
    for (const auto& d : deaths) {
        Actor* killer = spawnActor("MonsterFenHound", d.killerLevel, x, 10);
        x += 4.0f;
        ASSERT_NE(killer, nullptr);
        player->health = 0;
        player->onKilled(killer, killer, true, nullptr);
        EXPECT_EQ(recordedLevel(player, CharacterFunStat::StrongestMonsterKilledBy), d.strongest) << d.killerLevel;
        EXPECT_EQ(recordedLevel(player, CharacterFunStat::WeakestMonsterKilledBy), d.weakest) << d.killerLevel;
        ASSERT_TRUE(player->resurrect(false));
    }
    // A death without a monster behind it leaves the records alone.
    player->health = 0;
    player->onKilled(nullptr, nullptr, false, nullptr);
    EXPECT_EQ(recordedLevel(player, CharacterFunStat::WeakestMonsterKilledBy), 2);
}

}  // namespace
}  // namespace quellmoor_test
