// A joined player's welcome: the town's people raised to it, the quests it
// takes, what the rules let it share with the players already here, its
// beginning quest, the news of its arrival and its unique record.

#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "game/Game.h"
#include "game/ServerContext.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "rules/GameRules.h"
#include "world/World.h"

namespace {

// The first present player other than the one given.
Player* firstOtherPlayer(const Game& game, const Entity* joiner)
{
    for (int slot = 0; slot < game.getPlayers().slotCount(); ++slot)
        if (Player* other = Player::cast(game.getPlayers().get(slot)); other && other != joiner)
            return other;
    return nullptr;
}

void shareGates(Game& game, Player& joiner, const Player& other)
{
    const WorldAccess* world = &ServerContext::running()->world();
    const int levels = world ? world->getLevelCount() : 0;
    for (int level = 0; level < levels; ++level)
        if (joiner.hasActivatedGate(level) || other.hasActivatedGate(level))
            game.getContext().passages.activateGate(level, &joiner);
}

// Every key the other players carry, copied into the joiner's inventory.
// Keys live in the main group only where the rules give them places there;
// otherwise they ride in the bags, so both are searched, and a copy goes
// where a picked-up key would.
void shareKeys(const Game& game, Player& joiner)
{
    InventoryBase* into = joiner.getInventory();
    if (!into)
        return;
    const int main = int(InventoryGroupIndex::Main);
    const int groups[] = {main, int(InventoryGroupIndex::Bag1), int(InventoryGroupIndex::Bag2),
                          int(InventoryGroupIndex::Bag3), int(InventoryGroupIndex::Bag4)};
    for (int slot = 0; slot < game.getPlayers().slotCount(); ++slot) {
        const Player* other = Player::cast(game.getPlayers().get(slot));
        const InventoryBase* from = other && other != &joiner ? other->getInventory() : nullptr;
        if (!from)
            continue;
        for (int group : groups)
            for (int i = 0; i < from->getNumSlots(group); ++i) {
                const ItemBase* key = from->getItem(group, i);
                if (!key || !key->isKey())
                    continue;
                auto* copy = new Item;
                if (copy->copyFrom(*key))
                    PresentPlayers::placeKeyCopy(*into, copy);
                else
                    delete copy;
            }
    }
}

}

void Game::onPlayerJoined(Entity* entity)
{
    Player* player = Player::cast(entity);
    if (!player)
        return;
    const GameRules* rules = GameRules::instance();
    creation.levelTownNpcsTo(player->getStat(CharacterStat::Level));
    for (Quest* quest : questBoard.slots())
        if (quest && quest->definition && quest->definition->AutoGiveToPlayer)
            questBoard.giveQuestToPlayer(player, quest);
    // Quest items still waiting for a holder are placed now.
    for (int i = 0; i < questBoard.slots().count(); ++i)
        if (Quest* quest = questBoard.getQuest(i))
            quest->onPlayerJoined(player);
    if (Player* other = firstOtherPlayer(*this, player)) {
        if (rules->ShouldShareScore)
            for (CharacterStat stat : {CharacterStat::Score, CharacterStat::SecretsFound})
                player->stats.setStat(int(stat), other->stats.getStat(int(stat)));
        if (rules->ShouldShareGates)
            shareGates(*this, *player, *other);
    }
    if (rules->ShouldShareKeys)
        shareKeys(*this, *player);
    giveBeginningQuest(player);
    if (messages.isMultiplayer())
        messages.broadcastMessage(LocSystem::buildKey("PlayerJoinedGame", "%s", player->name.c_str()), 7, true);
    if (const UniquePlayer* record = getUniquePlayer(player, true))
        player->setPlayerFlag(PlayerFlag::TeleportStone, record->active);
}

void Game::giveBeginningQuest(Entity* entity)
{
    const Player* player = Player::cast(entity);
    const World* structure = World::instance();
    Database* database = Database::instance();
    if (!player || !database || questBoard.schedule.initialQuestsPending)
        return;
    const int base = structure ? structure->getDifficulty() : 0;
    // One beginning quest at a time: an open quest that counts as solved in
    // this world waits to end first.
    for (const Quest* quest : questBoard.slots())
        if (quest && !quest->isComplete() && !quest->failed && quest->hasSolvedBit())
            return;
    String name = GameRules::instance()->getString("BeginningQuest");
    // The chain is finite in any sane database; the bound keeps a loop of
    // "NextQuest" names from hanging the join.
    for (int step = 0; step < 256 && !name.empty(); ++step) {
        const DatabaseEntry* entry = database->getEntry(name, "Quest");
        if (!entry)
            return;
        const int bit = entry->getInt("QuestSolvedBit", 0);
        if (bit != -1 && !player->getPlayerFlag(bit + base)) {
            questBoard.createQuestOfType(questTypeNames().nameToNum(name, true), nullptr, -1);
            return;
        }
        name = entry->getString("NextQuest");
    }
}

Game::UniquePlayer* Game::getUniquePlayer(Entity* entity, bool create)
{
    const Player* player = Player::cast(entity);
    if (!player)
        return nullptr;
    for (UniquePlayer& record : uniquePlayers)
        if (record.id == player->uniqueId)
            return &record;
    if (!create)
        return nullptr;
    UniquePlayer record;
    record.id = player->uniqueId;
    uniquePlayers.push_back(record);
    return &uniquePlayers.back();
}
