// The client's quest replica and what it asks of the client's world.

#include "client/QuestClient.h"

#include "client/GameClient.h"
#include "foundation/PackedData.h"
#include "items/Money.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "world/WorldQuestGame.h"

namespace {

// The levels come from the client's copy of the world (none until it is
// built); the money text is the client's.
class ClientQuestGame : public WorldQuestGame {
public:
    String formatMoney(int amount) const override { return ::formatMoney(amount, false); }
};

}  // namespace

QuestGame* QuestClient::getGame() const
{
    static ClientQuestGame game;
    return GameClient::instance() ? &game : nullptr;
}

int QuestClient::getNpcCount() const
{
    const GameClient* game = GameClient::instance();
    return game ? game->getNpcNames().count() : 0;
}

String QuestClient::getNpcName(int index) const
{
    const GameClient* game = GameClient::instance();
    if (!game || index < 0 || index >= game->getNpcNames().count())
        return String();
    return game->getNpcNames()[size_t(index)];
}

NpcType QuestClient::getNpcType(int index) const
{
    const GameClient* game = GameClient::instance();
    if (!game || index < 0 || index >= game->getNpcTypes().count())
        return NpcType::None;
    const int value = game->getNpcTypes()[size_t(index)];
    return value >= 0 && value < npcTypeCount ? NpcType(value) : NpcType::None;
}

bool QuestClient::readSlot(PackedData& stream, int slot)
{
    read(stream, true, false, 0);
    if (stream.hasReadError())
        return false;
    id = slot;
    return true;
}
