// The player's own stash in town with real input: a click on it opens the
// stash menu, a bag carried from the pack goes into the stash and back out,
// and the covenant relations page opens on its key and closes on its button.

#include <gtest/gtest.h>

#include "entities/Player.h"
#include "entities/Stash.h"
#include "foundation/Database.h"
#include "game/Game.h"
#include "items/Item.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UISystem.h"

namespace {

constexpr int mainGroup = int(InventoryGroupIndex::Main);
constexpr int stashGroup = Stash::playerStashGroup;

class StashInWindow : public quellmoor_test::GameInWindowTest {
protected:
    static const ItemBase* held(int group, int slot) { return serverPlayer()->getInventory()->getItem(group, slot); }

    // The player's own stash that its client lets it fill: the one of the
    // player's covenant (the town's own stash, with no covenant, serves only
    // a player without one).
    static Stash* ownStash(const Player* player)
    {
        Game* game = Game::instance();
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Stash* stash = Stash::cast(game->getEntityTable().get(i));
                stash && stash->playerStash && !stash->sharedStash && stash->covenantId == player->covenantId)
                return stash;
        return nullptr;
    }
};

TEST_F(StashInWindow, AClickOpensTheStashAndABagGoesInAndBackOut)
{
    start();
    ASSERT_TRUE(newGame("Hoarder")) << "no game after New game";
    Player* player = serverPlayer();
    Stash* stash = ownStash(player);
    ASSERT_NE(stash, nullptr) << "no stash of the player's own stands in town";
    const int stashNumber = stash->entityNumber;

    // A spare bag in the pack's second place, and the player a few steps from the stash.
    Item* bag = Item::createFromEntry(Database::instance()->getEntry("BagSatchel"));
    ASSERT_NE(bag, nullptr);
    ASSERT_EQ(held(mainGroup, 1), nullptr);
    player->getInventory()->setItem(mainGroup, 1, bag);
    Position beside;
    ASSERT_TRUE(findOpenGround(stash->position, Vector2(5.0f, 0.0f), beside));
    player->warpTo(beside);
    ASSERT_TRUE(framesUntil(
        [&] { return replica(stashNumber) && clientPlayer()->getPosition().getDistanceTo(beside) < 0.3f; }, 200))
        << "the player never stood beside the stash";
    frames(5);

    bool open = false;
    for (int attempt = 0; attempt < 3 && !open; ++attempt) {
        click(onScreen(replica(stashNumber)->getPosition()));
        open = framesUntil([] { return menuShown("Stash"); }, 200);
    }
    if (!open) {
        Vector2 first, second;
        const Vector2 at = onScreen(replica(stashNumber)->getPosition());
        ClientFrontEnd::instance()->getEntityScreenBox(replica(stashNumber), first, second);
        const EntityClient* picked = ClientFrontEnd::instance()->pickEntity(int(at.x), int(at.y), clientPlayer(), true);
        ADD_FAILURE() << "click at " << at.x << "," << at.y << " box " << first.x << "," << first.y << " - " << second.x
                      << "," << second.y << " picked " << (picked ? picked->entityNumber : -1) << " stash "
                      << stashNumber << " interaction " << int(replica(stashNumber)->getInteractionType(1, 0, 0));
    }
    ASSERT_TRUE(open) << "no stash menu after the click on the stash";
    tap(SDL_SCANCODE_I);
    ASSERT_TRUE(framesUntil([] { return menuShown("Inventory"); }, 30)) << "I opened no inventory";
    ASSERT_TRUE(framesUntil([] { return clientPlayer()->inventory->getItem(mainGroup, 1) != nullptr; }, 60));

    // Carried from the pack into the stash's first place.
    clickWidget("Inventory", "BagSlot1");
    ASSERT_NE(UISystem::instance()->getHeldWidget(), nullptr) << "a press on the bag carried nothing";
    clickWidget("Stash", "Slot0");
    ASSERT_TRUE(framesUntil([&] { return held(stashGroup, 0) == bag && !held(mainGroup, 1); }, 60))
        << "the bag is not in the stash";
    EXPECT_TRUE(menuShown("Stash"));

    // And back into the pack, once the client shows it in the stash.
    ASSERT_TRUE(framesUntil([] { return clientPlayer()->inventory->getItem(int(InventoryGroupIndex::Loot), 0); }, 60))
        << "the client never showed the bag in the stash";
    clickWidget("Stash", "Slot0");
    ASSERT_NE(UISystem::instance()->getHeldWidget(), nullptr) << "a press on the stashed bag carried nothing";
    clickWidget("Inventory", "BagSlot1");
    ASSERT_TRUE(framesUntil([&] { return held(mainGroup, 1) == bag && !held(stashGroup, 0); }, 60))
        << "the bag did not come back to the pack";

    // The relations page opens on its key and closes on its first view's button.
    tap(SDL_SCANCODE_R);
    ASSERT_TRUE(framesUntil([] { return menuShown("CovenantRelations"); }, 30)) << "R opened no relations page";
    clickWidget("RelationsMain", "Close");
    EXPECT_TRUE(framesUntil([] { return !menuShown("CovenantRelations"); }, 30)) << "the page stayed open";
}

}  // namespace
