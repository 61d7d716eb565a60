// The player's own dealings sent as commands: changing places with a friend
// close by, and the teleport stone home.

#include "tests/entities/PassageFixture.h"

namespace quellmoor_test {

// Sends switchPlaces and teleportStone the way a client does and checks where everyone stands
// afterwards. fromClient returns true for refused commands too, so a refusal shows only in
// unchanged positions or a missing announcement.
class GameSocialCommandsTest : public PassageFixture {};

TEST_F(GameSocialCommandsTest, PlacesChangeOnlyWithAFriendStandingClose)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    Actor* friendly = spawnActor("MonsterTownsfolk", 2, 11.3f, 10);
    Actor* farAway = spawnActor("MonsterTownsfolk", 2, 30, 10);
    ASSERT_TRUE(player && friendly && farAway);
    // Both places are copied first, because the command overwrites the positions they are compared
    // with.
    const Position start = player->position;
    const Position theirs = friendly->position;
    player->selectedEntity = friendly;
    EXPECT_TRUE(fromClient(player, "switchPlaces"));
    // Each lands on the cell the other stood on.
    EXPECT_EQ(player->position.level, theirs.level);
    // The landing may differ from the exact old place by a fraction of a cell, hence the tolerance
    // of 1.
    EXPECT_LT(player->position.getDistanceTo(theirs), 1.0f);
    EXPECT_EQ(friendly->position.level, start.level);
    EXPECT_LT(friendly->position.getDistanceTo(start), 1.0f);
    EXPECT_GT(player->position.x, friendly->position.x) << "they changed sides";

    // Too far, or one the player may fight: nobody moves.
    Actor* hound = spawnActor("MonsterFenHound", 2, player->position.x, player->position.y + 0.8f);
    ASSERT_NE(hound, nullptr);
    // Each fails for one reason: farAway is the same kind as the friend but about 20 units off,
    // while the hound is only 0.8 away but may be fought.
    for (Actor* refused : {farAway, hound}) {
        player->selectedEntity = refused;
        const Position mine = player->position;
        const Position before = refused->position;
        EXPECT_TRUE(fromClient(player, "switchPlaces"));
        EXPECT_EQ(player->position.getDistanceTo(mine), 0.0f);
        EXPECT_EQ(refused->position.getDistanceTo(before), 0.0f);
    }
}

TEST_F(GameSocialCommandsTest, TheTeleportStoneTakesALivingPlayerHomeOnce)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    // Counts over all lines the player has received so far, so a total that stays at 1 means the
    // later command announced nothing.
    auto announced = [&] {
        int n = 0;
        for (const String& line : linesTo(player))
            n += line.find("UsedTeleportStone") >= 0 ? 1 : 0;
        return n;
    };
    player->setPlayerFlag(PlayerFlag::TeleportStone, false);
    EXPECT_TRUE(fromClient(player, "teleportStone"));
    EXPECT_EQ(player->position.level, 1) << "no stone, no journey";

    player->setPlayerFlag(PlayerFlag::TeleportStone, true);
    EXPECT_TRUE(fromClient(player, "teleportStone"));
    EXPECT_EQ(player->position.level, 0);
    EXPECT_LT(player->position.getDistanceTo(Position(0, Vector2(128.5f, 128.5f))), 0.01f);
    // Using the stone clears its flag, and that is what stops the second use below.
    EXPECT_FALSE(player->getPlayerFlag(PlayerFlag::TeleportStone));
    EXPECT_EQ(announced(), 1);

    // Back on level 1, so that another journey home would show as level 0.
    player->warpTo(Position(1, Vector2(10, 10)));
    EXPECT_TRUE(fromClient(player, "teleportStone"));
    EXPECT_EQ(player->position.level, 1) << "the stone is spent for this world";
    EXPECT_EQ(announced(), 1);
}

}  // namespace quellmoor_test
