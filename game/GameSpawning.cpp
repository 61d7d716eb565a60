// Spawning for the running game: the blocks near the players are populated
// once (and again after a level was let go), objects and monsters are made
// on request, an item that starts a quest is refused, and the tutor stands
// in town while a player new to the game learns it.

#include <algorithm>

#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "game/Game.h"
#include "items/Item.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestRecord.h"
#include "rules/GameRules.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

void Game::spawnAroundPlayers()
{
    // Read slot by slot: spawning blocks and a tutor adds no player, and a
    // collected copy of the list cost allocations every tick.
    for (int slot = 0; slot < present.slotCount(); ++slot) {
        Entity* player = present.get(slot);
        if (!player)
            continue;
        spawnBlocksAround(player->position);
        placeTutorFor(Player::cast(player));
    }
}

void Game::placeTutorFor(const Player* player)
{
    if (tutor.get() || !player || player->getPlayerFlag(PlayerFlag::TutorialFinished))
        return;
    const int slot = town.typeSlot(NpcType::Tutor);
    const World* structure = World::instance();
    if (slot == -1 || !structure || !structure->hasNpcPosition(slot))
        return;
    // A tutor already standing in its slot (a world read back) is the one;
    // a second would stand beside it.
    if (Actor* standing = town.npc(slot); standing && standing->isAlive() && !standing->isBeingRemoved()) {
        tutor = standing;
        return;
    }
    tutor = creation.createTownNpc(slot, nullptr);
}

void Game::endTutorial(bool skipped)
{
    if (Entity* leaving = tutor.get())
        leaving->fadeAndRemove(5.0f);
    tutor = nullptr;
    if (!skipped)
        return;
    for (int slot = 0; slot < questBoard.getQuestSlotCount(); ++slot)
        if (const Quest* quest = questBoard.getQuest(slot);
            quest && quest->definition && quest->definition->ReturnNpcType == NpcType::Tutor)
            questBoard.removeQuest(slot);
}

void Game::spawnBlocksAround(const Position& place)
{
    if (place.level < 0)
        return;
    const int steps = tuning.spawnSteps < 0 ? 0 : tuning.spawnSteps;
    for (int i = -steps; i <= steps; ++i)
        for (int j = -steps; j <= steps; ++j) {
            Position point = place;
            point.x += float(j) * tuning.spawnStepDistance;
            point.y += float(i) * tuning.spawnStepDistance;
            int levelIndex = -1, block = -1;
            World::getBlockIndex(point, levelIndex, block);
            spawnBlock(levelIndex, block, false);
        }
}

void Game::spawnBlock(int levelIndex, int block, bool forced)
{
    GameLevelData* record = getLevelData(levelIndex);
    SpawnSystem* spawner = SpawnSystem::instance();
    if (!record || !spawner || block < 0 || block >= Level::getBlocksPerRow() * Level::getBlocksPerColumn())
        return;
    record->initialise();
    if (record->hasBeenSpawned(block))
        return;
    if (spawner->populateBlock(levelIndex, block, forced, record->hasBeenSpawnedBefore(block)))
        markBlockSpawned(*record, block);
}

void Game::markSpecialRoomBlock(int levelIndex, int block)
{
    GameLevelData* record = getLevelData(levelIndex);
    if (!record || block < 0 || block >= Level::getBlocksPerRow() * Level::getBlocksPerColumn())
        return;
    record->initialise();
    record->specialRoomBlocks.set(block);
}

Entity* Game::spawnObject(const String& entryName, const Position& place)
{
    SpawnSystem* spawner = SpawnSystem::instance();
    return spawner ? spawner->spawnObject(entryName, place, false) : nullptr;
}

Entity* Game::spawnLevelMonster(const Position& place)
{
    SpawnSystem* spawner = SpawnSystem::instance();
    if (!spawner)
        return nullptr;
    return SpawnedMonster::actorOf(spawner->spawnLevelMonster(place, MonsterRarity::Normal, MonsterRarity::Boss));
}

bool Game::startItemQuest(Entity* user, Item* item)
{
    Player* player = Player::cast(user);
    if (!player || !item)
        return false;
    bool roomLeft = false;
    for (const QuestRecord& record : player->quests)
        roomLeft = roomLeft || !record.isValid();
    if (!roomLeft) {
        messages.sendMessage(player, "$$FullQuestSlots$$", 4, true);
        return false;
    }
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !item->questName.empty() ? database->getEntry(item->questName) : nullptr;
    Quest* quest = nullptr;
    if (entry && item->startQuestOnDrop) {
        // The quest began when the item was dropped: the finder takes it up.
        quest = questBoard.findQuestOfDefinition(entry);
        if (quest)
            quest->hidden = false;
    } else if (entry) {
        // The item's count holds the level of the quest it starts.
        quest = questBoard.createQuest(entry, nullptr, item->count, false, false);
    }
    if (quest)
        questBoard.giveQuestToPlayer(player, quest);
    else
        messages.sendMessage(player, "$$ItemQuestStartBad$$", 2, true);
    return true;
}
