// The world file: a running adventure kept from one run of the program to the
// next. One plain stream, written through the file system's safe save and
// read back into a reset Game; older files are read by their version.
//
// A file is outside input: every count is checked against the bytes left
// before anything is sized or looped by it, and a file that is newer than
// the program or damaged is refused with a log line, leaving the Game empty
// as a missing file would.

#include <cmath>
#include <cstdint>

#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/Entity.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/Geometry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/SpawnSystem.h"
#include "world/World.h"
#include "world/WorldModifier.h"

namespace {

// Version steps of the file.
constexpr int firstVersionWithLevelOffset = 62;
constexpr int firstVersionWithExpansion = 95;
constexpr int firstVersionWithSizeName = 97;
constexpr int firstVersionWithLevelCount = 70;
constexpr int firstVersionWithDay = 90;
constexpr int firstVersionWithTownSaved = 72;
constexpr int firstVersionWithWinLoss = 65;
constexpr int firstVersionWithUniquePlayers = 80;
constexpr int firstVersionWithAdventureRecord = 83;
constexpr int firstVersionWithCleared = 98;
constexpr int firstVersionWithFixedSpawns = 99;
constexpr int firstVersionWithSpawnedBefore = 100;
constexpr int firstVersionWithRespawns = 61;
constexpr int firstVersionWithWeather = 10;
constexpr int firstVersionWithRelationships = 89;
// The day of a file that has none: midsummer.
constexpr int dayOfOldFiles = 180;
constexpr int daysPerYear = 360;

// Smallest stored sizes, in bytes, of the repeated records.
constexpr int minLevelRecordBytes = 8;     // the block count and the kept count
constexpr int respawnBytes = 16;           // a position and the seconds left
constexpr int weatherFrontBytes = 132;     // four timers, then 13 numbers
constexpr int relationshipBytes = 24;      // five numbers and a flag
constexpr int factionRecordBytes = 9;      // a name, a reputation, a flag
constexpr int uniquePlayerBytes = 8;       // an id and a flag

const char* const worldFolder = "chars";
const char* const worldExtension = "wld";

// Whether count records of at least minBytes each can still be in the stream;
// marks the stream broken when not.
bool countFits(PackedData& in, int64_t count, int minBytes)
{
    if (count >= 0 && count <= int64_t(in.getBitsLeft() / 8) / minBytes)
        return true;
    in.setReadError();
    return false;
}

// The faction block with no factions, and the reading of one whose records
// are passed over: the faction system writes and applies them once it exists.
void writeFactionBlock(PackedData& out) { out.writeUInt(0); }

void readFactionBlock(PackedData& in)
{
    const int factions = in.readInt();
    if (!countFits(in, factions, 5))
        return;
    for (int i = 0; i < factions && !in.hasReadError(); ++i) {
        (void)in.readString();
        const int records = in.readInt();
        if (!countFits(in, records, factionRecordBytes))
            return;
        for (int r = 0; r < records && !in.hasReadError(); ++r) {
            (void)in.readString();
            (void)in.readFloat();
            (void)in.readBool();
        }
    }
}

// The weather block: no fronts until the weather system keeps them.
void writeWeatherBlock(PackedData& out) { out.writeInt(0); }

void readWeatherBlock(PackedData& in, int version)
{
    if (version < firstVersionWithWeather)
        return;
    const int fronts = in.readInt();
    if (!countFits(in, fronts, weatherFrontBytes))
        return;
    for (int i = 0; i < fronts * (weatherFrontBytes / 4) && !in.hasReadError(); ++i)
        (void)in.readInt();
}

// The NPC relationship block: none until the faction system keeps them.
void writeRelationshipBlock(PackedData& out) { out.writeBool(false); }

void readRelationshipBlock(PackedData& in, int version)
{
    if (version < firstVersionWithRelationships)
        return;
    while (!in.hasReadError() && in.readBool()) {
        (void)in.readInt();
        const int records = int(in.readUInt());
        if (!countFits(in, records, relationshipBytes))
            return;
        for (int i = 0; i < records * (relationshipBytes / 4) && !in.hasReadError(); ++i)
            (void)in.readInt();
    }
}

// Whether a stored place lies on one of the world's levels.
bool isPlaceOnLevel(const Position& place)
{
    const World* levels = World::instance();
    const WorldGrid& grid = worldGrid();
    return levels && place.level >= 0 && place.level < levels->getLevelCount() && std::isfinite(place.x) &&
           std::isfinite(place.y) && place.x >= 0.0f && place.y >= 0.0f && place.x <= grid.levelWidth &&
           place.y <= grid.levelHeight;
}

void refuse(const String& fileName)
{
    logError("Save game is either corrupt or from a newer version than the game: %s\n", fileName.c_str());
}

}

String Game::getWorldFileName(const String& name)
{
    // The user's name becomes a file name. A name holding a separator, a dot
    // or another character a path gives meaning to is refused rather than
    // cleaned: cleaned, "Tam/sin" would be "Tamsin" and save over that
    // player's world. A control character is refused as well.
    if (!FileSystem::isCleanFileName(name))
        return String();
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32)
            return String();
    const String path = FileSystem::makeFileName(worldFolder, name, worldExtension, true);
    const size_t prefix = String(worldFolder).size() + 1;
    const size_t suffix = String(worldExtension).size() + 1;
    return path.size() > prefix + suffix ? path : String();
}

// ---------------------------------------------------------------- saving

bool Game::saveWorld(const String& name)
{
    if (!worldCreated || !getSaveLocalPlayer())
        return false;
    const String fileName = getWorldFileName(name);
    FileSystem* files = FileSystem::instance();
    if (fileName.empty() || !files) {
        logWarning("The world cannot be saved under the name \"%s\"\n", name.c_str());
        return false;
    }
    // A file this run could not read (newer or damaged) is the player's
    // world all the same: saving over it would lose it for good.
    if (fileName == unreadableWorldFile) {
        logError("The world file %s could not be read; it is kept and this world is not saved over it\n",
                 fileName.c_str());
        return false;
    }
    PackedData stream;
    if (!writeWorld(stream))
        return false;
    return files->savePackedData(fileName, DirWritableUser, stream);
}

bool Game::saveWorldAndPlayers(const String& name)
{
    const bool saved = saveWorld(name);
    // The persistent player list is written here once it exists.
    return saved;
}

bool Game::writeWorld(PackedData& out)
{
    World* levels = World::instance();
    if (!levels)
        return false;
    out.writeInt(GameRules::saveFormatVersion);
    out.writeString(levels->getWorldName());
    out.writeInt(levels->getDifficulty());
    out.writeUInt(levels->getSeed());
    out.writeInt(levels->getStartLevelOffset());
    out.writeInt(levels->getContentMask());
    out.writeString(levels->getWorldSizeName());
    out.writeInt(levelData.count());
    for (const GameLevelData& record : levelData)
        writeLevelRecord(record, out);
    gameTime.writePackedData(out);
    out.writeDouble(timeOfDay);
    out.writeInt(day);
    out.writeBool(adventureBegun);
    out.writeBool(adventureOver);
    out.writeBool(townSavedGiven);
    out.writeBool(adventureWon);
    out.writeBool(adventureLost);
    writeFactionBlock(out);
    writeWeatherBlock(out);
    out.writeCount(uint32_t(unlocks.count()));
    for (const String& unlock : unlocks)
        out.writeString(unlock);
    out.writeInt(worldModifiers.count());
    for (const WorldModifier* modifier : worldModifiers)
        out.writeString(modifier->getEntryName());

    for (const GameEntityData& slot : entities) {
        Entity* entity = slot.entity;
        if (!entity || !entity->shouldSave() || !entity->isValidEntity())
            continue;
        out.writeBool(true);
        entity->writeWorldRecord(out);
        entity->writeWorldData(out);
    }
    out.writeBool(false);

    out.writeInt(townNpcs.count());
    for (const SafePtr<Entity>& npc : townNpcs)
        out.writeInt(npc.get() ? npc.get()->entityNumber : -1);
    writeRelationshipBlock(out);
    // Quest slots (a present flag and the quest's record each) are written
    // here once quests exist; the list is empty until then.
    out.writeUInt(0);
    out.writeUInt(uint32_t(uniquePlayers.count()));
    for (const UniquePlayer& player : uniquePlayers) {
        out.writeUInt(player.id);
        out.writeBool(player.active);
    }
    out.writeInt(hardestQuestScore);
    out.writeString(hardestQuestTitle);
    out.writeInt(toughestKillScore);
    out.writeString(toughestKillName);
    out.writeInt(questsSolved);
    out.writeInt(questsFailed);
    out.writeInt(questsFailedFlagged);
    out.writeInt(townNpcsLost);
    return true;
}

void Game::writeLevelRecord(const GameLevelData& record, PackedData& out) const
{
    // A record never used has its block sets still unsized: they are written
    // as the cleared sets a read gives back, so a loaded world saves the same.
    BitArray cleared;
    if (!record.initialised) {
        GameRules* rules = GameRules::instance();
        cleared.resize(rules ? rules->blocksPerLevelX * rules->blocksPerLevelY : 0);
    }
    out.writeBoolArray(record.initialised ? record.spawnedBlocks : cleared);
    out.writeInt(record.keptBlockCount);
    out.writeBool(record.cleared);
    out.writeBoolArray(record.initialised ? record.fixedSpawnBlocks : cleared);
    out.writeBoolArray(record.initialised ? record.spawnedBeforeBlocks : cleared);
    out.writeInt(record.pendingRespawns.count());
    for (const MonsterSpawnData& respawn : record.pendingRespawns) {
        respawn.position.write(out);
        out.writeFloat(respawn.timer.getRemaining());
    }
}

// ---------------------------------------------------------------- loading

bool Game::loadWorld(const String& name)
{
    const String fileName = getWorldFileName(name);
    FileSystem* files = FileSystem::instance();
    if (fileName.empty() || !files) {
        logWarning("No world file can be named after \"%s\"\n", name.c_str());
        return false;
    }
    PackedData stream;
    // A file that cannot be opened leaves the Game empty, without a word.
    if (!files->fileExists(fileName, DirWritableUser) || !files->loadPackedData(fileName, DirWritableUser, stream))
        return false;
    stream.rewind();
    const bool loaded = readWorld(stream, fileName);
    unreadableWorldFile = loaded ? String() : fileName;
    return loaded;
}

bool Game::loadWorldAndPlayers(const String& name)
{
    const bool loaded = loadWorld(name);
    // The persistent player list is read here once it exists.
    return loaded;
}

bool Game::readWorld(PackedData& in, const String& fileName)
{
    GameRules* rules = GameRules::instance();
    World* levels = World::instance();
    if (!rules || !levels)
        return false;
    const int version = in.readInt();
    if (in.hasReadError() || version < 0) {
        refuse(fileName);
        return false;
    }
    if (!rules->checkSaveVersion(version, fileName))
        return false;

    auto fail = [&]() {
        refuse(fileName);
        reset();
        levels->reset();
        return false;
    };

    levels->reset();
    const String adventure = in.readString();
    const int difficulty = in.readInt();
    const uint32_t seed = in.readUInt();
    const int levelOffset = version >= firstVersionWithLevelOffset ? in.readInt() : 0;
    const int expansion = version >= firstVersionWithExpansion ? in.readInt() : 0;
    const String sizeName = version >= firstVersionWithSizeName ? in.readString() : String();
    if (in.hasReadError())
        return fail();
    if (!sizeName.empty())
        levels->setSizeEntryId(-1);
    levels->setSeed(seed);
    if (!levels->generate(adventure, difficulty, levelOffset, sizeName, expansion))
        return fail();
    levels->setSecretLevelSeed(int(Random::getUInt(0)));
    levels->addPermanentViewer(0);
    sizeLevelRecords(levels->getLevelCount());

    const int levelCount = version >= firstVersionWithLevelCount ? in.readInt() : levels->getLevelCount();
    if (!countFits(in, levelCount, minLevelRecordBytes))
        return fail();
    for (int i = 0; i < levelCount && !in.hasReadError(); ++i) {
        if (i < levelData.count()) {
            readLevelRecord(levelData[size_t(i)], version, in);
        } else {
            GameLevelData scratch;
            readLevelRecord(scratch, version, in);
        }
    }

    gameTime.readPackedData(in);
    timeOfDay = in.readDouble();
    day = version >= firstVersionWithDay ? in.readInt() : dayOfOldFiles;
    // The tick only ever wraps the hour and the day by one step.
    if (!std::isfinite(timeOfDay) || timeOfDay < 0.0 || timeOfDay > 24.0 || day < 0 || day >= daysPerYear)
        return fail();
    adventureBegun = in.readBool();
    adventureOver = in.readBool();
    townSavedGiven = version >= firstVersionWithTownSaved ? in.readBool() : false;
    if (version >= firstVersionWithWinLoss) {
        adventureWon = in.readBool();
        adventureLost = in.readBool();
    }
    readFactionBlock(in);
    readWeatherBlock(in, version);

    const int unlockCount = in.readInt();
    if (!countFits(in, unlockCount, 1))
        return fail();
    unlocks.clear();
    for (int i = 0; i < unlockCount && !in.hasReadError(); ++i)
        unlocks.push_back(in.readString());

    const int modifierCount = in.readInt();
    if (!countFits(in, modifierCount, 1))
        return fail();
    clearWorldModifiers();
    for (int i = 0; i < modifierCount && !in.hasReadError(); ++i) {
        const String modifierName = in.readString();
        if (!modifierName.empty())
            addWorldModifier(modifierName);
    }
    // Added unapplied, then applied once, as a new world does.
    applyWorldModifiers();
    if (in.hasReadError())
        return fail();

    while (!in.hasReadError() && in.readBool()) {
        Position place;
        int facing = 0;
        String modelPath;
        String entryName;
        int savedNumber = -1;
        Entity::readWorldRecord(version, in, place, facing, modelPath, entryName, savedNumber);
        if (in.hasReadError())
            break;
        if (!isPlaceOnLevel(place)) {
            in.setReadError();
            break;
        }
        restoringSlot = savedNumber;
        Entity* entity = spawnSavedEntity(modelPath, entryName, place, facing);
        restoringSlot = -1;
        if (!entity) {
            // Its class data cannot be passed over without its class: the rest is lost.
            logWarning("World file %s: the saved entity %s cannot be made\n", fileName.c_str(), entryName.c_str());
            in.setReadError();
            break;
        }
        entity->readWorldData(version, in);
        if (entity->entityNumber == -1) {
            delete entity;
            continue;
        }
        entity->addedToGame(false);
        entity->savedNumber = savedNumber;
        restoreSecretChest(entity);
    }
    if (in.hasReadError())
        return fail();

    const int npcSlots = in.readInt();
    if (!countFits(in, npcSlots, 4))
        return fail();
    townNpcs.clear();
    townNpcs.resize(size_t(npcSlots));
    for (int i = 0; i < npcSlots && !in.hasReadError(); ++i) {
        const int number = in.readInt();
        Entity* npc = number >= 0 ? findEntityByUniqueId(number) : nullptr;
        townNpcs[size_t(i)] = Actor::cast(npc);
    }

    // Gates and stashes are never stored: they stand afresh where the
    // rebuilt layout puts them.
    placeGates();
    placeStashes();

    readRelationshipBlock(in, version);
    const uint32_t questCount = in.readUInt();
    if (!countFits(in, questCount, 4))
        return fail();
    for (uint32_t i = 0; i < questCount && !in.hasReadError(); ++i)
        if (in.readBool()) {
            // A quest's record can only be read by a quest.
            logWarning("World file %s holds quests, which this program cannot read yet\n", fileName.c_str());
            return fail();
        }

    if (version >= firstVersionWithUniquePlayers) {
        const uint32_t count = in.readUInt();
        if (!countFits(in, count, uniquePlayerBytes))
            return fail();
        uniquePlayers.clear();
        for (uint32_t i = 0; i < count; ++i) {
            UniquePlayer player;
            player.id = in.readUInt();
            player.active = in.readBool();
            uniquePlayers.push_back(player);
        }
    }
    if (version >= firstVersionWithAdventureRecord) {
        hardestQuestScore = in.readInt();
        hardestQuestTitle = in.readString();
        toughestKillScore = in.readInt();
        toughestKillName = in.readString();
        questsSolved = in.readInt();
        questsFailed = in.readInt();
        questsFailedFlagged = in.readInt();
        townNpcsLost = in.readInt();
    }
    if (in.hasReadError())
        return fail();
    return true;
}

void Game::readLevelRecord(GameLevelData& record, int version, PackedData& in)
{
    // The stored sets may be longer or shorter than this program's blocks per level.
    record.initialise();
    in.readBoolArray(record.spawnedBlocks, false);
    record.keptBlockCount = in.readInt();
    if (version >= firstVersionWithCleared)
        record.cleared = in.readBool();
    if (version >= firstVersionWithFixedSpawns)
        in.readBoolArray(record.fixedSpawnBlocks, false);
    if (version >= firstVersionWithSpawnedBefore)
        in.readBoolArray(record.spawnedBeforeBlocks, false);
    if (version < firstVersionWithRespawns)
        return;
    const int count = in.readInt();
    if (!countFits(in, count, respawnBytes))
        return;
    record.pendingRespawns.clear();
    for (int i = 0; i < count && !in.hasReadError(); ++i) {
        MonsterSpawnData respawn;
        respawn.position = Position::read(in);
        const float seconds = in.readFloat();
        // A place off the world's levels names nowhere to respawn.
        if (!isPlaceOnLevel(respawn.position) || !std::isfinite(seconds))
            continue;
        if (seconds > 0.0f)
            respawn.timer.start(seconds);
        record.pendingRespawns.push_back(respawn);
    }
}

// ---------------------------------------------------------------- saved entities

void Game::restoreSecretChest(Entity* entity)
{
    // The file keeps neither a level's secret-chest marks nor the chest's own
    // mark, but the bonus chest entries stand only as secret chests: one that
    // comes back is its level's, so the level's load places no second one and
    // opening it still counts as finding it.
    auto* chest = dynamic_cast<Chest*>(entity);
    const int level = chest ? chest->position.level : -1;
    if (!chest || level == townLevel || level < 0 || level >= secretChestPlaced.size())
        return;
    const String name = getSecretChestName(level);
    if (name.empty() || chest->getEntryName() != name)
        return;
    chest->secretChest = true;
    chest->notifyWhenOpened = true;
    secretChestPlaced.set(level);
}

Entity* Game::spawnSavedEntity(const String& modelPath, const String& entryName, const Position& place, int facing)
{
    // Monsters, ground items and plain objects are made here as restored; the
    // other object kinds come from the spawn system.
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !entryName.empty() ? database->getEntry(entryName) : nullptr;
    if (!entry)
        return nullptr;
    const int levelCount = world ? world->getLevelCount() : 0;
    if (place.level < 0 || place.level >= levelCount)
        return nullptr;
    GameRules* rules = GameRules::instance();
    SpawnSystem* spawn = SpawnSystem::instance();

    if (MonsterType* type = rules ? rules->findMonsterType(entryName) : nullptr) {
        if (!spawn)
            return nullptr;
        int level = spawn->getSpawnLevel(type, place.level);
        if (type->archetype && type->archetype->Npc)
            level = 1;
        // No enhancements are drawn: the saved ones come back with the actor's
        // own record, and fresh draws on top would change the monster at every load.
        SpawnedMonster* monster = spawn->createMonster(type, type->Rarity, level, false, true, true);
        Actor* actor = dynamic_cast<Actor*>(monster);
        if (!actor) {
            delete monster;
            return nullptr;
        }
        actor->restoredFromWorld = true;
        if (!modelPath.empty())
            actor->setModel(modelPath);
        // It stands where it was saved: the spot was its own then, and its
        // level is not loaded yet, so a search for a free spot would find none.
        // Kept when it cannot be added: the caller deletes an entity without a number.
        actor->setPosition(place);
        actor->setGridPosition(place);
        if (addEntity(actor, true, true) != -1)
            actor->setFacing(facing);
        return actor;
    }

    switch (entry->getType()) {
    case DatabaseEntryType::Chest:
    case DatabaseEntryType::Trap:
    case DatabaseEntryType::Door: {
        Entity* object = spawn ? spawn->spawnObjectFromModel(place, nullptr, facing, entryName, true, false) : nullptr;
        if (object && !modelPath.empty())
            object->setModel(modelPath);
        return object;
    }
    case DatabaseEntryType::Item:
    case DatabaseEntryType::Money:
    case DatabaseEntryType::QuestItem: {
        // The item itself follows in the entity's own record.
        Item* item = Item::createFromEntry(entry);
        if (!item)
            return nullptr;
        ItemGround* ground = ItemGround::create(place, item, false, true, false, true);
        if (!ground) {
            delete item;
            return nullptr;
        }
        ground->restoredFromWorld = true;
        if (!modelPath.empty())
            ground->setModel(modelPath);
        ground->setFacing(facing);
        return ground;
    }
    case DatabaseEntryType::Object: {
        const String& kind = entry->getString("ObjectType");
        if (!kind.empty() && kind.compareNoCase("Normal") != 0 && kind.compareNoCase("SimpleAnimating") != 0) {
            // Doors, torches, chests, traps, gates and triggers are made by
            // the spawn system as restored; their own records follow.
            Entity* object = spawn ? spawn->spawnObjectFromModel(place, nullptr, facing, entryName, true, false)
                                   : nullptr;
            if (object && !modelPath.empty())
                object->setModel(modelPath);
            return object;
        }
        auto* entity = new Entity;
        entity->restoredFromWorld = true;
        entity->load(entry);
        if (!modelPath.empty())
            entity->setModel(modelPath);
        entity->setPosition(place);
        entity->setGridPosition(place);
        entity->setFacing(facing);
        entity->initForLevel(place.level);
        addEntity(entity, true, false);
        return entity;
    }
    default:
        return nullptr;
    }
}
