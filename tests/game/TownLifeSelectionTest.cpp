// What the player sees of a townsperson it selects: the server sends the
// person's happiness and money only to the player who selected it, and the
// panel's texts show them with the gift it would take to please it.

#include <gtest/gtest.h>

#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/LocSystem.h"
#include "game/Game.h"
#include "items/Money.h"
#include "rules/GameRules.h"
#include "tests/client/LocalSessionTest.h"
#include "ui/UITextSources.h"
#include "ui/UIWidget.h"

namespace quellmoor_test {
namespace {

class TownLifeSelectionTest : public LocalSessionTest {
protected:
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame(0.05f, false);
    }

    static std::string text(UITextSource source)
    {
        UIWidget widget;
        return widget.getTextSourceText(source, 0, String()).c_str();
    }
};

TEST_F(TownLifeSelectionTest, ASelectedTownspersonShowsItsHappinessMoneyAndTheGiftItWants)
{
    startLocalGame();
    ASSERT_TRUE(frameUntilInGame());
    Player* serverPlayer = joinedPlayer();
    ASSERT_NE(serverPlayer, nullptr);
    Actor* warmaster = ServerContext::running()->town.npcOfType(NpcType::Warmaster);
    ASSERT_NE(warmaster, nullptr);
    warmaster->warpTo(serverPlayer->position + Vector2(2.0f, 0.0f));
    warmaster->setHappiness(37);
    warmaster->setStat(CharacterStat::Money, 1234);
    serverPlayer->setStat(CharacterStat::Money, 56);
    frames(4);

    EntityClient* replica = GameClient::instance()->getEntity(warmaster->entityNumber);
    ASSERT_NE(replica, nullptr);
    PlayerClient* player = localPlayer();
    ASSERT_NE(player, nullptr);
    // Unselected, nothing of its purse or mood is known.
    EXPECT_EQ(replica->happiness, 0);
    EXPECT_EQ(text(UITextSource::NpcHappiness), "");

    player->setSelectedTarget(replica, false);
    serverPlayer->setTarget(warmaster->entityNumber);
    frames(4);
    EXPECT_EQ(replica->happiness, 37);
    EXPECT_EQ(text(UITextSource::NpcHappiness), "37");
    EXPECT_EQ(text(UITextSource::NpcMoney), formatMoney(1234, true).c_str());
    const int gift = GameRules::instance()->getDonation(warmaster->getLevel());
    EXPECT_EQ(text(UITextSource::NpcDonation),
              LocSystem::buildKey("NpcDonationDesc", "%s %s", formatMoney(gift, true).c_str(),
                                  formatMoney(player->getStat(CharacterStat::Money), true).c_str())
                  .c_str());

    // Someone who is not of the town has no such panel.
    player->setSelectedTarget(GameClient::instance()->getEntity(serverPlayer->entityNumber), false);
    EXPECT_EQ(text(UITextSource::NpcHappiness), "");
    EXPECT_EQ(text(UITextSource::NpcDonation), "");
}

}  // namespace
}  // namespace quellmoor_test
