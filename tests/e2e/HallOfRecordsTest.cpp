// The hall of records, played in the window: a new character kills a
// creature, then Escape and "Hall of records" show it listed with the level
// and the score it has, and "Awards" shows the first-kill award earned; Back
// goes the same way home.

#include <gtest/gtest.h>

#include "client/GlobalStats.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "game/Game.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UIList.h"

namespace {

class HallOfRecords : public quellmoor_test::GameInWindowTest {
protected:
    // The centre of the in-game menu's "Hall of records" button, of the hall's "Awards" and of
    // the "Back" of the hall and of the awards (one place).
    const Vector2 recordsButton{320.0f, 296.0f};
    const Vector2 awardsButton{200.0f, 400.0f};
    const Vector2 backButton{460.0f, 400.0f};
};

TEST_F(HallOfRecords, AfterAKillTheHallShowsTheCharacterWithItsLevelAndScore)
{
    start();
    ASSERT_TRUE(newGame("Wren")) << "no game after New game";
    Player* player = serverPlayer();
    ASSERT_NE(player, nullptr);
    player->heal(player->maxHealth, nullptr, false);

    // One blow fells the creature: the test is about what the kill leaves in the records.
    Actor* creature = monsterNear("MonsterFenHoundWhelp", player->position, {3.0f, 0.0f});
    ASSERT_NE(creature, nullptr);
    creature->health = 1;
    const int number = creature->entityNumber;
    const Vector2 at = restPointerOn(number);
    ASSERT_EQ(ClientFrontEnd::instance()->getHoverEntity(), replica(number)) << "the creature is not under the pointer";
    button(at, true);
    const bool killed = framesUntil(
        [&] {
            Entity* c = Game::instance()->getEntityTable().get(number);
            return c != creature || c->isDead();
        },
        400);
    creature = nullptr;
    button(at, false);
    ASSERT_TRUE(killed) << "the creature was not killed";
    // The kill reaches the client's records with the next state of the player.
    ASSERT_TRUE(framesUntil([] { return clientPlayer()->funStats.getStat(0) >= 1; }, 100));
    frames(3);
    const int level = clientPlayer()->getStat(CharacterStat::Level);
    const int score = clientPlayer()->getStat(CharacterStat::Score);
    EXPECT_GT(score, 0) << "a kill should raise the score";

    tap(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(framesUntil([] { return menuShown("InGameMenu"); }, 20));
    click(recordsButton);
    ASSERT_TRUE(framesUntil([] { return menuShown("HallOfRecords"); }, 20)) << "the hall of records is not shown";
    EXPECT_FALSE(menuShown("InGameMenu")) << "the game menu covers the hall";
    auto* list = static_cast<UIList*>(UISystem::instance()->findWidgetInMenu("HallOfRecords", "Records"));
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->getItems().empty()) << "the hall lists nobody";
    const UIListBaseItem& first = list->getItems()[0];
    EXPECT_EQ(first.value, "Wren");
    EXPECT_EQ(first.name, formatString("Wren - $$Level$$ %d - $$Score$$ %d", level, score));

    // The awards are weighed on the way in: a kill earns the first one.
    click(awardsButton);
    ASSERT_TRUE(framesUntil([] { return menuShown("Unlocks"); }, 20)) << "the awards are not shown";
    EXPECT_TRUE(GlobalStats::instance()->hasUnlock("AwardFirstBlood"));
    EXPECT_FALSE(GlobalStats::instance()->hasUnlock("AwardSeasoned"));

    // Back from the awards to the hall, and from the hall to the game menu.
    click(backButton);
    ASSERT_TRUE(framesUntil([] { return !menuShown("Unlocks"); }, 20));
    EXPECT_TRUE(menuShown("HallOfRecords"));
    click(backButton);
    ASSERT_TRUE(framesUntil([] { return !menuShown("HallOfRecords"); }, 20));
    EXPECT_TRUE(framesUntil([] { return menuShown("InGameMenu"); }, 20)) << "Back leaves no game menu";
}

}  // namespace
