// A new world for an adventure, or a saved one, brought to the state in which
// the tick can run it: the layout, the world modifiers of the chosen options,
// the gates, the stashes, the town people and the announcement; and the
// restart that builds a fresh world around the players already in the game.

#include <algorithm>
#include <cmath>

#include "covenants/CovenantMind.h"
#include "covenants/FactionSystem.h"
#include "covenants/PlayerCovenant.h"
#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/Gate.h"
#include "entities/Player.h"
#include "entities/Stash.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "game/PersistentPlayerList.h"
#include "platform/PlatformSystem.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"
#include "world/spawn/WorldModifier.h"

namespace {

// A missing variable system and a missing variable both give the fallback, so the world options
// work without any user settings.
int userInt(const char* name, int fallback)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    if (!vars)
        return fallback;
    UserVar* var = vars->find(name, String(), false);
    return var ? var->getInt() : fallback;
}

bool userBool(const char* name) { return userInt(name, 0) != 0; }

// A position counts as unset when both coordinates are zero. The level is not looked at, so a
// place at exactly (0, 0) is taken as absent on any level.
bool hasCoordinate(const Position& place) { return place.x != 0.0f || place.y != 0.0f; }

}

// ---------------------------------------------------------------- options

String Game::getWorldSizeName(int worldSize)
{
    switch (worldSize) {
    case 0: return "Standard";
    case 1: return "Small";
    case 2: return "Large";
    // A size outside 0 to 2 gives the empty name, not "Standard", and createWorld hands that to
    // the layout as it stands.
    default: return String();
    }
}

String Game::getPaceModifierName(int worldPace)
{
    switch (worldPace) {
    case 0: return "WorldModifierVerySlowPace";
    case 1: return "WorldModifierSlowPace";
    case 3: return "WorldModifierFastPace";
    case 4: return "WorldModifierVeryFastPace";
    // Pace 2, the fallback createWorld uses, lands here together with any number out of range, so
    // there is always a pace modifier to add.
    default: return "WorldModifierNormalPace";
    }
}

String Game::getNpcPaceModifierName(int worldNpcPace)
{
    switch (worldNpcPace) {
    case 0: return "WorldModifierSlowNpcPace";
    case 2: return "WorldModifierFastNpcPace";
    // As with the world pace, the normal choice 1 and every unknown number share this branch.
    default: return "WorldModifierNormalNpcPace";
    }
}

// Keeps the level within 1 to 100: 0 becomes 1 and 250 becomes 100.
int Game::clampMonsterStartingLevel(int level) { return std::clamp(level, 1, 100); }

int Game::chooseAiCovenantCount(int requested) const
{
    GameRules* rules = GameRules::instance();
    int low = rules->MinAiCovenants;
    // A maximum below the minimum is raised to it, so the range cannot run backwards.
    int high = std::max(rules->MaxAiCovenants, low);
    // A request inside the range is kept, and one outside it is replaced by a random draw rather
    // than clamped. With a range of 2 to 5, a request of 4 stays 4, while 9 becomes a draw and not
    // 5.
    if (requested >= low && requested <= high)
        return requested;
    return Random::getIntRange(low, high, 0);
}

// ---------------------------------------------------------------- world modifiers

WorldModifier* Game::addWorldModifier(const String& name)
{
    WorldModifier* modifier = WorldModifier::createFromName(name);
    if (!modifier) {
        logPrint("Unknown world modifier %s\n", name.c_str());
        return nullptr;
    }
    // The list and the tuning numbers grow in step, so index i means the same modifier in both;
    // removeWorldModifier relies on that. The modifier is not applied here: callers add the whole
    // set first and then call applyWorldModifiers.
    worldModifiers.push_back(modifier);
    tuning.addWorldModifierNumbers(modifier->getNumbers());
    return modifier;
}

void Game::applyWorldModifiers()
{
    // Nothing records which modifiers have been applied, so a second call would run apply on all
    // of them again. Call it once, when the list is complete.
    for (WorldModifier* modifier : worldModifiers)
        modifier->apply();
}

void Game::clearWorldModifiers()
{
    // The Game owns its modifiers and deletes them here without calling their remove step, which
    // removeWorldModifier does call. The schedule's extra quests and events are emptied wholesale
    // below instead, with entries, weights and total cleared together so that they still agree.
    for (WorldModifier* modifier : worldModifiers)
        delete modifier;
    worldModifiers.clear();
    tuning.clearWorldModifierNumbers();
    questBoard.schedule.questExtraEntries.clear();
    questBoard.schedule.questExtraWeights.clear();
    questBoard.schedule.questExtraTotal = 0.0f;
    questBoard.schedule.eventExtraEntries.clear();
    questBoard.schedule.eventExtraWeights.clear();
    questBoard.schedule.eventExtraTotal = 0.0f;
}

void Game::removeWorldModifier(const String& name)
{
    for (int i = 0; i < worldModifiers.count(); ++i) {
        WorldModifier* modifier = worldModifiers[size_t(i)];
        if (modifier->getEntryName() != name)
            continue;
        // The modifier undoes its work while it is still alive and listed. After that the same
        // index drops its numbers from the tuning, which keeps the two lists aligned.
        modifier->remove();
        delete modifier;
        worldModifiers.erase(worldModifiers.begin() + i);
        tuning.removeWorldModifierNumbers(i);
        // Only the first modifier of this name goes; one added twice stays once. Leaving here also
        // means the loop never runs on over shifted indices.
        return;
    }
}

bool Game::modifiersListNpcType(NpcType type) const
{
    // True means the type is barred, and one modifier that disallows it is enough; createTownNpcs
    // then leaves the slot empty.
    for (const WorldModifier* modifier : worldModifiers)
        if (modifier->disallowsNpcType(type))
            return true;
    return false;
}

void Game::addUserWorldModifiers()
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    if (!vars)
        return;
    Array<UserVar*> found;
    vars->collectByPrefix("WorldModifier_", found);
    const size_t prefix = String("WorldModifier_").size();
    // The rest of the variable's name is the modifier's entry:
    // "WorldModifier_WorldModifierFastPace" set to true adds "WorldModifierFastPace". A variable
    // named by the bare prefix names no entry, and the size test passes over it.
    for (UserVar* var : found)
        if (var && var->getBool() && var->getName().size() > prefix)
            addWorldModifier(String(var->getName().substr(prefix)));
}

// ---------------------------------------------------------------- the adventure

void Game::startAdventure(bool load, int covenantStartingLevel, int covenantDifficultyLevel, int worldDifficulty,
                          int numCovenants, const String& adventureName, const String& worldFileName,
                          int monsterStartingLevel)
{
    townLevel = 0;
    // This has to come before both branches, since each of them applies the modifiers of the world
    // it brings in.
    if (SpawnSystem* spawn = SpawnSystem::instance())
        spawn->clearWorldModifierEnhancements();
    if (load) {
        // A missing or refused file leaves the Game empty; the reader has said why.
        worldFile.loadWorldAndPlayers(worldFileName);
    } else {
        createWorld(covenantStartingLevel, covenantDifficultyLevel, worldDifficulty, numCovenants, adventureName,
                    monsterStartingLevel);
        // The people come after the world because the layout gives their positions and the
        // modifiers can bar their types. Marriages follow because they are drawn among the NPCs
        // just placed.
        createTownNpcs();
        marryHouseMates();
        if (PersistentPlayerList* fallen = PersistentPlayerList::instance())
            fallen->load();
    }
    // createWorld has already set this for a new world; a load gets it here. saveWorld refuses to
    // write while it is false.
    worldCreated = true;
    // A loaded world is announced only when its adventure was named.
    Database* database = Database::instance();
    // An empty name, which restartWithPlayers passes, or a name without an entry starts the
    // adventure unannounced.
    DatabaseEntry* adventure = database && !adventureName.empty() ? database->getEntry(adventureName) : nullptr;
    if (adventure)
        messages.broadcastMessage(LocSystem::buildKey("AdventureStarted", "%s", adventure->getString("Name").c_str()),
                                  7, true);
}

void Game::createWorld(int covenantStartingLevel, int covenantDifficultyLevel, int worldDifficulty, int numCovenants,
                       const String& adventureName, int monsterStartingLevel)
{
    // A world already created is left alone, which is why restartWithPlayers resets the Game
    // before it comes here.
    if (worldCreated)
        return;
    GameRules* rules = GameRules::instance();
    const int startingLevel = clampMonsterStartingLevel(monsterStartingLevel);
    int levelStart = 0;
    if (worldDifficulty >= 0 && worldDifficulty < worldDifficultyLevelCount)
        levelStart = rules->getDifficultyMonsterLevelStart(WorldDifficultyLevel(worldDifficulty));
    // The offset is how far the wanted level lies above the difficulty's own start, and it is
    // never negative. Level 30 on a difficulty starting at 20 gives 10, and level 12 on the same
    // one gives 0. An unknown difficulty counts as starting at 0.
    const int levelOffset = std::max(0, startingLevel - levelStart);

    World* layout = World::instance();
    if (layout) {
        // A new world clears the seed at the point where a load sets the stored one, before the
        // same generate call.
        layout->clearSeed();
        layout->setSizeEntryId(-1);
        if (!layout->generate(adventureName, worldDifficulty, levelOffset, getWorldSizeName(userInt("WorldSize", 0)),
                              World::getAvailableContentMask()))
            logError("The world could not be built for the adventure %s\n", adventureName.c_str());
        // Drawn apart from the world's own seed. The world file does not store it, so a load draws
        // another.
        layout->setSecretLevelSeed(int(Random::getUInt(0)));
        layout->addPermanentViewer(0);
    }
    sizeLevelRecords(getWorld()->getLevelCount());

    // This fills the list directly and bypasses addWorldModifier, so the tuning numbers are
    // cleared and rebuilt from the list in its order. Only then may more modifiers be added, or
    // the indices of the two lists would differ.
    WorldModifier::chooseModifiers(worldModifiers, startingLevel);
    tuning.clearWorldModifierNumbers();
    for (WorldModifier* modifier : worldModifiers)
        tuning.addWorldModifierNumbers(modifier->getNumbers());
    addWorldModifier(getPaceModifierName(userInt("WorldPace", 2)));
    addWorldModifier(getNpcPaceModifierName(userInt("WorldNpcPace", 1)));
    if (userBool("WorldDangerousMonsters"))
        addWorldModifier("WorldModifierDangerousMonsters");
    addUserWorldModifiers();
    // By now the chosen, option and user modifiers are all listed, so one pass applies each of
    // them once.
    applyWorldModifiers();

    // The count is stored even where the rules use no covenants; only their making is skipped.
    numAiCovenants = chooseAiCovenantCount(numCovenants);
    if (rules->UsingCovenants)
        createComputerCovenants(numAiCovenants, covenantStartingLevel, covenantDifficultyLevel, worldDifficulty);

    placeGates();
    placeStashes();

    questBoard.schedule.initialQuestsPending = true;
    covenantDifficulty = covenantDifficultyLevel;
    // The bounds stay within the 0 to 359 that readWorld accepts. A saved day of 360 would have
    // the whole file refused.
    day = Random::getIntRange(0, 359, 0);
    worldCreated = true;
}

void Game::restartWithPlayers(int covenantStartingLevel, int covenantDifficultyLevel, int worldDifficulty,
                              int numCovenants, int monsterStartingLevel)
{
    // The players' covenants cross the reset in keptPlayerCovenants, not in the returned array, so
    // reset must leave that member untouched.
    Array<Entity*> kept = takePlayersOut();
    reset();
    startAdventure(false, covenantStartingLevel, covenantDifficultyLevel, worldDifficulty, numCovenants, String(),
                   String(), monsterStartingLevel);
    readdPlayers(kept);
}

Array<Entity*> Game::takePlayersOut()
{
    // The players leave the table so that a reset does not delete them, and
    // their covenants leave the list with their recruits' records.
    Array<Entity*> kept;
    keptPlayerCovenants.clear();
    for (Entity* player : players) {
        if (!player)
            continue;
        Player* character = Player::cast(player);
        PlayerCovenant* own = character ? character->getPlayerCovenant() : nullptr;
        if (own) {
            // The recruits are recorded before the covenant leaves the list and before the reset
            // that follows; rebuildTown is called once the player is back.
            own->storeRecruits();
            covenants.release(own);
        }
        kept.push_back(player);
        // Pushed even when null, so that index i means the same player in both arrays. Without it,
        // one player lacking a covenant would shift the covenants of all who follow.
        keptPlayerCovenants.push_back(own);
        releaseEntitySlot(player);
    }
    return kept;
}

void Game::readdPlayers(const Array<Entity*>& kept)
{
    World* layout = World::instance();
    Array<Covenant*> ownCovenants;
    // The swap empties the member, so no covenant can be handed back a second time by a later
    // restart.
    ownCovenants.swap(keptPlayerCovenants);
    for (int i = 0; i < kept.count(); ++i) {
        Entity* player = kept[size_t(i)];
        auto* own = i < ownCovenants.count() ? static_cast<PlayerCovenant*>(ownCovenants[size_t(i)]) : nullptr;
        // Back in the list at once: a client's record may still name it, so
        // even a dropped player's covenant is only marked destroyed.
        if (own) {
            covenants.add(own);
            // Whether the covenant found room is checked by looking it up under its own index. If
            // something else or nothing is there, the list does not hold it and it has to be
            // deleted here.
            if (covenants.get(own->index) != own) {
                logError("No room for the covenant of a player in the new world\n");
                delete own;
                own = nullptr;
            }
        }
        if (addEntity(player, false, true) == -1) {
            // One player that finds no room is dropped; the others play on.
            logError("Failed to readd players!\n");
            // The client is released while the player still exists, because the player is deleted
            // a few lines below.
            if (ServerOutbox* outbox = getOutbox())
                outbox->releasePlayerClient(player);
            if (own) {
                // The covenant stays in the list after the player is gone, so its link to the
                // player is cut before the delete.
                own->clearPlayer();
                own->destroy(nullptr, false, false);
            }
            delete player;
            continue;
        }
        Player* character = Player::cast(player);
        if (character && own)
            character->setCovenant(own);
        if (character)
            character->moveToNextWorld();
        if (own)
            own->rebuildTown();
        // The town NPCs were made while the players were out of the game and could not be levelled
        // to them then, so each returning player's level is applied here.
        levelTownNpcsTo(player->getStat(CharacterStat::Level));
        if (layout)
            layout->addViewer(player->entityNumber, townLevel);
    }
}

// ---------------------------------------------------------------- gates and stashes

void Game::placeGates()
{
    World* layout = World::instance();
    GameRules* rules = GameRules::instance();
    if (!layout)
        return;
    auto stand = [](const String& entry, int kind, const Position& place) -> Entity* {
        return Gate::create(entry, place, kind);
    };
    for (int id = 0; id < layout->getLevelCount(); ++id) {
        Level* level = layout->getLevel(id);
        if (!level)
            continue;
        if (level->hasGate)
            stand("ObjectGate", 0, layout->getGatePosition(id));
        if (!rules->SpawnConnectingGates)
            continue;
        for (const LevelPointConnector& connector : level->pointConnectors) {
            Level* other = layout->getLevel(connector.targetLevel);
            // A connection is listed on both of its levels, and the pair is made from the lower
            // one: for levels 2 and 5 it is made at id 2 and passed over at id 5. The connector
            // checks also keep the index used below in range.
            if (!other || connector.targetLevel < id || connector.targetConnector < 0 ||
                connector.targetConnector >= other->pointConnectors.count())
                continue;
            passages.createGatePair(connector.position,
                                    other->pointConnectors[size_t(connector.targetConnector)].position, 2);
        }
    }
    for (int i = 0; i < layout->getNumTownGatePositions(); ++i)
        stand("ObjectTownGate", 4, layout->getTownGatePosition(i));
    // Called with null when the layout has no place for the main gate, so that no gate of an
    // earlier world stays registered.
    passages.setMainGate(
        hasCoordinate(layout->playerGatePosition) ? stand("ObjectGateMain", 0, layout->playerGatePosition) : nullptr);
}

void Game::placeStashes()
{
    World* layout = World::instance();
    if (!layout)
        return;
    auto stand = [](const String& entry, const Position& place) {
        // A stash is optional: a layout that leaves its position at zero gets none.
        if (hasCoordinate(place))
            Stash::create(entry, place);
    };
    stand("ObjectPlayerStash", layout->playerStashPosition);
    stand("ObjectSharedStash", layout->sharedStashPosition);
}

// ---------------------------------------------------------------- town people

void Game::createTownNpcs()
{
    townNpcs.clear();
    // Slot i belongs to tuning.npcTypes[i], so the table has its full size even when most slots
    // stay empty.
    townNpcs.resize(size_t(tuning.npcTypes.count()));
    for (int slot = 0; slot < tuning.npcTypes.count(); ++slot) {
        float chance = slot < tuning.npcChances.count() ? tuning.npcChances[size_t(slot)] : 0.0f;
        // A chance of 0.25 passes for draws below 0.25, about one world in four. A slot without a
        // listed chance counts as 0 and is skipped before any number is drawn.
        if (chance <= 0.0f || chance <= Random::getFloat(1.0f, 0))
            continue;
        if (!town.canFillSlot(slot))
            continue;
        if (modifiersListNpcType(npcTypeNames().nameToNum(tuning.npcTypes[size_t(slot)], true)))
            continue;
        createTownNpc(slot, nullptr);
    }
}

Actor* Game::createTownNpc(int slot, MonsterType* monsterType)
{
    if (slot < 0 || slot >= tuning.npcTypes.count())
        return nullptr;
    // A load sizes this table by the count in its file, which may be smaller than the number of
    // types now; growing it keeps the write below in range.
    if (townNpcs.count() < tuning.npcTypes.count())
        townNpcs.resize(size_t(tuning.npcTypes.count()));
    Actor* npc = spawnTownNpc(npcTypeNames().nameToNum(tuning.npcTypes[size_t(slot)], true), slot, monsterType);
    // A failed spawn stores null, so the slot reads as empty.
    townNpcs[size_t(slot)] = npc;
    if (npc) {
        int highest = 0;
        present.levels(nullptr, nullptr, &highest, nullptr);
        npc->levelUpTo(highest);
    }
    return npc;
}

Actor* Game::spawnTownNpc(NpcType type, int slot, MonsterType* monsterType)
{
    GameRules* rules = GameRules::instance();
    World* layout = World::instance();
    const int townDifficulty = getWorld()->getLevelDifficulty(townLevel);
    // A type given by the caller skips all the tests and the draw below.
    if (!monsterType) {
        int reputation = 0;
        for (Entity* player : players)
            if (player)
                reputation = std::max(reputation, player->getStat(CharacterStat::ReputationLevel));
        const int worldDifficulty = layout ? layout->getDifficulty() : 0;
        Array<MonsterType*> candidates;
        float total = 0.0f;
        for (MonsterType* candidate : rules->monsterTypes) {
            const MonsterArchetype* archetype = candidate->archetype;
            if (!archetype || !archetype->Npc || archetype->npcType != type)
                continue;
            if (candidate->MinLevel > townDifficulty || candidate->MinReputationLevel > reputation)
                continue;
            // A DifficultyLevel of -1 fits every world difficulty; any other value must match
            // exactly.
            if (candidate->DifficultyLevel != -1 && candidate->DifficultyLevel != worldDifficulty)
                continue;
            // A unique NPC that already stands in the world is not made a second time.
            if (candidate->isUnique() && candidate->getEntry() && findEntityOfEntry(candidate->getEntry()))
                continue;
            candidates.push_back(candidate);
            total += candidate->getSpawnChance();
        }
        if (candidates.empty())
            return nullptr;
        float draw = Random::getFloat(total, 0);
        float sum = 0.0f;
        for (MonsterType* candidate : candidates) {
            sum += candidate->getSpawnChance();
            // A weighted draw: with chances 1 and 3 the total is 4, so a draw of 0.5 picks the
            // first and 2.5 the second. The strict comparison means a candidate with chance 0 is
            // not picked, and if all are 0 nobody is, which the check after the loop catches.
            if (sum > draw) {
                monsterType = candidate;
                break;
            }
        }
        if (!monsterType)
            return nullptr;
    }
    // With every slot taken the NPC could not join: building one only to
    // throw it away costs a whole set-up, and a full table asks every tick.
    if (isEntityTableFull())
        return nullptr;
    // A vendor type makes a vendor.
    Actor* npc = Actor::create(monsterType, std::max(monsterType->MinLevel, 1), false);
    if (!npc)
        return nullptr;
    Position home = layout ? layout->getNpcPosition(slot) : Position(townLevel, Vector2());
    // Preset to the home position, so that it holds a usable place should the search leave it
    // unchanged.
    Position place = home;
    spatial.findFreePosition(home, 4, place, npc, false, false, true, Entity::maskTeleport);
    npc->setPosition(place);
    npc->setGridPosition(place);
    // Facing the town centre needs both the layout's option and a centre that is set; otherwise
    // the layout's direction for the slot is used.
    if (layout && layout->faceNpcsTowardsTownCenter && hasCoordinate(layout->townCenterPosition))
        npc->turnTowards(layout->townCenterPosition, false);
    else if (layout)
        npc->setFacing(int(layout->getNpcDirection(slot)));
    npc->addStatusEffectByName("EnhancementTownNpc", npc, 1);
    // Filled after the status effect is on, so that any change it makes to the maximum is counted.
    npc->health = npc->maxHealth;
    float money = rules->getNpcStartingMoney(townDifficulty);
    // The modifiers act on the unrounded amount and the result is rounded down, so 12.7 becomes
    // 12.
    npc->setStat(CharacterStat::Money, int(std::floor(tuning.getModifiedNumber(ModifiedNumberType::NpcMoney, money))));
    // Until it is added the NPC belongs to this method, which therefore deletes it when no slot is
    // given.
    if (addEntity(npc, false, true) == -1) {
        delete npc;
        return nullptr;
    }
    return npc;
}

void Game::levelTownNpcsTo(int level)
{
    for (const SafePtr<Entity>& slot : townNpcs)
        if (Actor* npc = Actor::cast(slot.get()))
            npc->levelUpTo(level);
}

void Game::marryHouseMates()
{
    GameRules* rules = GameRules::instance();
    const float chance = rules->RoommateSpouseChance;
    // The diagonal of one block.
    const float blockWidth = float(rules->BlockTileWidth) * rules->TileSize;
    const float blockHeight = float(rules->BlockTileHeight) * rules->TileSize;
    // Two NPCs in one block cannot stand further apart than its diagonal, so this radius misses no
    // house mate: a block of 30 by 40 gives 50. It also reaches into neighbouring blocks, which
    // the block comparison below sorts out.
    const float reach = std::sqrt(blockWidth * blockWidth + blockHeight * blockHeight);
    Array<Entity*> around;
    for (const SafePtr<Entity>& slot : townNpcs) {
        Actor* npc = Actor::cast(slot.get());
        if (!npc)
            continue;
        int level = -1, block = -1;
        World::getBlockIndex(npc->position, level, block);
        spatial.findEntitiesAround(npc, reach, EntitySearchFlags::SearchAll | EntitySearchFlags::SkipSelf, false,
                                   around);
        for (Entity* other : around) {
            Actor* mate = Actor::cast(other);
            if (!mate || !mate->isNpc() || mate->isMale() == npc->isMale())
                continue;
            int otherLevel = -1, otherBlock = -1;
            World::getBlockIndex(mate->position, otherLevel, otherBlock);
            if (otherLevel != level || otherBlock != block)
                continue;
            FactionSystem* factions = FactionSystem::instance();
            if (chance > 0.0f && chance > Random::getFloat(1.0f, 0) && factions)
                factions->makeSpouses(npc, mate, true);
        }
    }
}

// ---------------------------------------------------------------- levels

String Game::getSecretChestName(int levelIndex) const
{
    GameRules* rules = GameRules::instance();
    World* layout = World::instance();
    Level* level = layout ? layout->getLevel(levelIndex) : nullptr;
    if (!level)
        return String();
    // The deepest threshold is tested first, because a level past it passes the next test too.
    // With thresholds 5 and 10, depth 12 gives the great chest, 7 the good and 3 the normal one.
    // restoreSecretChest recognises a loaded chest by this name, so the same level must keep
    // giving the same answer.
    if (level->depth >= rules->BonusChestGreatDepth)
        return rules->BonusChestGreatName;
    if (level->depth >= rules->BonusChestGoodDepth)
        return rules->BonusChestGoodName;
    // The decent chest of a level the layout marks as good joins here once
    // levels carry that mark.
    return rules->BonusChestNormalName;
}

void Game::placeSecretChest(int levelIndex)
{
    // The range tests come before the two lookups by index. A level whose chest is already placed
    // or found gets no other.
    if (levelIndex == townLevel || levelIndex < 0 || levelIndex >= passages.secretChestLevelCount() ||
        passages.isSecretChestFound(levelIndex) || secretChestPlaced.test(levelIndex))
        return;
    // A secret level is itself the find: its area allows no secret chest.
    WorldAccess* access = getWorld();
    if (access->isSecretLevel(levelIndex))
        return;
    String entry = getSecretChestName(levelIndex);
    SpawnSystem* spawn = SpawnSystem::instance();
    Database* database = Database::instance();
    DatabaseEntry* definition = database && !entry.empty() ? database->getEntry(entry) : nullptr;
    // Leaving here marks nothing, so a later call for the level can try again.
    if (!definition || !spawn)
        return;
    // The spot is searched around a random open place within the rings of a block.
    const Position open = access->getRandomOpenPosition(levelIndex);
    SpawnSystem::ObjectRequest request;
    request.entry = definition;
    request.position = open;
    request.facing = 5;
    GameRules* rules = GameRules::instance();
    // A block's width counted in grid cells, and at least 1: 10 tiles of size 4 on a grid of 0.5
    // give 80 rings.
    const int rings = std::max(1, int(std::round(float(rules->BlockTileWidth) * rules->TileSize / rules->GridSize)));
    spatial.findFreePosition(open, rings, request.position, nullptr, false, false, true, Entity::maskTeleport);
    auto* chest = Chest::cast(spawn->createObjectOfType(ObjectType::Chest, request));
    if (!chest)
        return;
    // The game learns of its opening: a secret chest is found once per level.
    chest->secretChest = true;
    chest->notifyWhenOpened = true;
    chest->setFacing(5);
    // Marked only once the chest stands, so a failed creation does not use up the level's one
    // chest.
    secretChestPlaced.set(levelIndex);
}
