// The world file: a running adventure kept from one run of the program to the
// next. One plain stream, written through the file system's safe save and
// read back into a reset Game; older files are read by their version.
//
// A file is outside input: every count is checked against the bytes left
// before anything is sized or looped by it, and a file that is newer than
// the program or damaged is refused with a log line, leaving the Game empty
// as a missing file would.

#include "game/WorldFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/Entity.h"
#include "entities/EntityKinds.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/Geometry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "game/PersistentPlayerList.h"
#include "game/WorldFileName.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"
#include "world/spawn/WorldModifier.h"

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
constexpr int firstVersionWithRelationships = 89;
// The day of a file that has none: midsummer.
constexpr int dayOfOldFiles = 180;
constexpr int daysPerYear = GameClock::daysPerYear;

// Smallest stored sizes, in bytes, of the repeated records.
constexpr int minLevelRecordBytes = 8;  // the block count and the kept count
constexpr int respawnBytes = 16;        // a position and the seconds left
constexpr int relationshipBytes = 24;   // five numbers and a flag
constexpr int factionRecordBytes = 9;   // a name, a reputation, a flag
constexpr int uniquePlayerBytes = 8;    // an id and a flag

// What a world can hold of the lists a file sizes: far above what play makes,
// far below what would cost memory or time.
constexpr int maxUnlocks = 1024;
constexpr int maxUnlockBytes = 64 * 1024;
constexpr int maxWorldModifiers = 256;
constexpr int maxModelPathLength = 255;
constexpr int maxEntryNameLength = 255;
// The most quest slots a world file may name.
constexpr int maxQuestSlotsInFile = 4096;
// The clock of a world played for about 27 centuries at most; the tick adds
// seconds to it and must not overflow the days.
constexpr int maxGameDays = 1000000;
constexpr int maxLevelOffset = 100;
// A few dropped names are logged one by one, the rest counted.
constexpr int namedDrops = 8;

// The adventure a file that names none of this program's is read as.
const char* const defaultAdventure = "World";

// Whether count records of at least minBytes each can still be in the stream;
// marks the stream broken when not.
bool countFits(PackedData& in, int64_t count, int minBytes)
{
    if (count >= 0 && count <= int64_t(in.getBitsLeft() / 8) / minBytes)
        return true;
    in.setReadError();
    return false;
}

// The faction block: the faction system's, or none without one (its records
// are then read and dropped).
void writeFactionBlock(PackedData& out)
{
    if (FactionSystem* factions = FactionSystem::instance())
        factions->writeFactions(out);
    else
        out.writeUInt(0);
}

void readFactionBlock(PackedData& in)
{
    if (FactionSystem* factions = FactionSystem::instance()) {
        factions->readFactions(in);
        return;
    }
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

// The NPC relationship block: the faction system's, or none without one
// (its records are then read and dropped).
void writeRelationshipBlock(PackedData& out)
{
    if (FactionSystem* factions = FactionSystem::instance())
        factions->writeNpcRelationships(out);
    else
        out.writeBool(false);
}

void readRelationshipBlock(PackedData& in, int version)
{
    if (FactionSystem* factions = FactionSystem::instance()) {
        factions->readNpcRelationships(in, version);
        factions->reserveTownRelationships();
        return;
    }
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

// A model path from a file: relative, inside the asset folders, printable
// and of a bounded length. Anything else is not used.
bool isSafeModelPath(const String& path)
{
    if (path.size() > size_t(maxModelPathLength) || path[0] == '/' || path[0] == '\\')
        return false;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        const char c = i < path.size() ? path[i] : '/';
        if (i < path.size() && (static_cast<unsigned char>(c) < 32 || c == ':' || c == 127))
            return false;
        if (c != '/' && c != '\\')
            continue;
        const String part = path.substr(start, i - start);
        if (part == "..")
            return false;
        start = i + 1;
    }
    return true;
}

// How a saved entity of each definition type is made again, as restored;
// its own record follows in the file. A monster type's entry is a monster
// whatever its definition type.
using SavedEntityMaker = Entity* (*)(Game& game, DatabaseEntry* entry, const String& modelPath, const Position& place,
                                     int facing);

// Chests, traps, doors and the object kinds with a set-up of their own come
// from the spawn system's object rows.
Entity* makeSavedSpawnObject(Game&, DatabaseEntry* entry, const String& modelPath, const Position& place, int facing)
{
    SpawnSystem* spawn = SpawnSystem::instance();
    Entity* object = spawn ? spawn->spawnObjectFromModel(place, nullptr, facing, entry->getName(), true, false)
                           : nullptr;
    if (object && !modelPath.empty())
        object->setModel(modelPath);
    return object;
}

// The item itself follows in the entity's own record.
Entity* makeSavedGroundItem(Game&, DatabaseEntry* entry, const String& modelPath, const Position& place, int facing)
{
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

// A plain object is exactly the kinds table's plain entity; an object of
// another object type is the spawn system's.
Entity* makeSavedObject(Game& game, DatabaseEntry* entry, const String& modelPath, const Position& place, int facing)
{
    const String& kind = entry->getString("ObjectType");
    if (!kind.empty() && kind.compareNoCase("Normal") != 0 && kind.compareNoCase("SimpleAnimating") != 0)
        return makeSavedSpawnObject(game, entry, modelPath, place, facing);
    Entity* entity = makeEntityOfKind(NetworkObjectType::Entity);
    entity->restoredFromWorld = true;
    entity->load(entry);
    if (!modelPath.empty())
        entity->setModel(modelPath);
    entity->setPosition(place);
    entity->setGridPosition(place);
    entity->setFacing(facing);
    entity->initForLevel(place.level);
    game.addEntity(entity, true, false);
    return entity;
}

struct SavedEntityRow {
    DatabaseEntryType type;
    SavedEntityMaker make;
};

const SavedEntityRow savedEntityRows[] = {
    {DatabaseEntryType::Chest, &makeSavedSpawnObject}, {DatabaseEntryType::Trap, &makeSavedSpawnObject},
    {DatabaseEntryType::Door, &makeSavedSpawnObject},  {DatabaseEntryType::Item, &makeSavedGroundItem},
    {DatabaseEntryType::Money, &makeSavedGroundItem},  {DatabaseEntryType::QuestItem, &makeSavedGroundItem},
    {DatabaseEntryType::Object, &makeSavedObject},
};

const SavedEntityRow* findSavedEntityRow(DatabaseEntryType type)
{
    for (const SavedEntityRow& row : savedEntityRows)
        if (row.type == type)
            return &row;
    return nullptr;
}

// Whether an entry is one a saved entity can be made from.
bool isSavedEntityEntry(const String& entryName)
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !entryName.empty() ? database->getEntry(entryName) : nullptr;
    if (!entry)
        return false;
    GameRules* rules = GameRules::instance();
    if (rules->findMonsterType(entryName))
        return true;
    return findSavedEntityRow(entry->getType()) != nullptr;
}

// Reads the plain stream's bytes in place, for looking ahead without moving it.
struct ByteCursor {
    const uint8_t* data;
    int64_t size;
    int64_t at;

    bool has(int64_t count) const { return count >= 0 && at + count <= size; }
    bool skip(int64_t count)
    {
        if (!has(count))
            return false;
        at += count;
        return true;
    }
    bool readInt(int32_t& value)
    {
        if (!has(4))
            return false;
        uint32_t raw = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                       uint32_t(data[at + 3]) << 24;
        value = int32_t(raw);
        at += 4;
        return true;
    }
    bool readFloat(float& value)
    {
        int32_t raw = 0;
        if (!readInt(raw))
            return false;
        std::memcpy(&value, &raw, 4);
        return true;
    }
    // A printable string of at most maxLength bytes and its 0 byte.
    bool readString(String& value, int maxLength)
    {
        for (int64_t i = at; i < size && i - at <= maxLength; ++i) {
            if (data[i] == 0) {
                value.assign(reinterpret_cast<const char*>(data + at), size_t(i - at));
                at = i + 1;
                return true;
            }
            if (data[i] < 32 || data[i] == 127)
                return false;
        }
        return false;
    }
};

// Whether an entity record whose entity can be made starts here.
bool entityRecordStartsAt(ByteCursor cursor, int version)
{
    int32_t flag = 0;
    Position place;
    int32_t facing = 0;
    String model;
    String entryName;
    if (!cursor.readInt(flag) || flag != 1 || !cursor.readInt(place.level) || !cursor.readFloat(place.x) ||
        !cursor.readFloat(place.y) || !cursor.readInt(facing) || !cursor.readString(model, maxModelPathLength) ||
        !cursor.readString(entryName, maxEntryNameLength))
        return false;
    if (version > 53 && !cursor.has(4))
        return false;
    // The writer never stores a denormal coordinate; other numbers read as
    // floats often are one.
    auto plausible = [](float value) { return value == 0.0f || std::isnormal(value); };
    return plausible(place.x) && plausible(place.y) && isPlaceOnLevel(place) && isSavedEntityEntry(entryName);
}

bool worldTailEndsAt(ByteCursor cursor, int version);
bool questRecordStartsAt(ByteCursor cursor, int version);

// Whether the end of the entity list starts here: the false flag, then the
// rest of the file in its shape, ending with the stream.
bool entityListEndsAt(ByteCursor cursor, int version)
{
    int32_t value = 0;
    if (!cursor.readInt(value) || value != 0)
        return false;
    int32_t npcSlots = 0;
    if (!cursor.readInt(npcSlots) || npcSlots < 0 || !cursor.skip(int64_t(npcSlots) * 4))
        return false;
    if (version >= firstVersionWithRelationships) {
        for (;;) {
            int32_t present = 0;
            if (!cursor.readInt(present) || (present != 0 && present != 1))
                return false;
            if (present == 0)
                break;
            int32_t records = 0;
            if (!cursor.skip(4) || !cursor.readInt(records) || records < 0 ||
                !cursor.skip(int64_t(records) * relationshipBytes))
                return false;
        }
    }
    // Quest records carry no length: the slots before the first used one read
    // as flags, that one opens a record of a known quest definition, and the
    // rest of the file follows at some place after it.
    int32_t quests = 0;
    if (!cursor.readInt(quests) || quests < 0 || quests > maxQuestSlotsInFile || !cursor.has(int64_t(quests) * 4))
        return false;
    for (int32_t i = 0; i < quests; ++i) {
        int32_t used = 0;
        if (!cursor.readInt(used) || (used != 0 && used != 1))
            return false;
        if (used == 0)
            continue;
        if (!questRecordStartsAt(cursor, version))
            return false;
        for (int64_t at = cursor.at; at <= cursor.size; ++at) {
            ByteCursor here = cursor;
            here.at = at;
            if (worldTailEndsAt(here, version))
                return true;
        }
        return false;
    }
    return worldTailEndsAt(cursor, version);
}

// Whether a quest's record starts here: its level, seed and count, then the
// name (or, in old files, the id) of a quest definition the rules know.
bool questRecordStartsAt(ByteCursor cursor, int version)
{
    const GameRules* rules = GameRules::instance();
    Database* database = Database::instance();
    int32_t level = 0;
    if (!database || !cursor.readInt(level) || level < -1 || !cursor.skip(8))
        return false;
    const DatabaseEntry* entry = nullptr;
    if (version > 57) {
        String name;
        if (!cursor.readString(name, maxEntryNameLength))
            return false;
        entry = name.empty() ? nullptr : database->getEntry(name);
    } else {
        int32_t id = -1;
        if (!cursor.readInt(id))
            return false;
        entry = id < 0 ? nullptr : database->getEntryById(id);
    }
    return entry && rules->getQuestDefinitionOfEntry(entry);
}

// Whether the unique players and the adventure record start here and end with the stream.
bool worldTailEndsAt(ByteCursor cursor, int version)
{
    if (version >= firstVersionWithUniquePlayers) {
        int32_t players = 0;
        if (!cursor.readInt(players) || players < 0 || !cursor.skip(int64_t(players) * uniquePlayerBytes))
            return false;
    }
    if (version >= firstVersionWithAdventureRecord) {
        String text;
        if (!cursor.skip(4) || !cursor.readString(text, 1 << 16) || !cursor.skip(4) ||
            !cursor.readString(text, 1 << 16) || !cursor.skip(16))
            return false;
    }
    return cursor.at == cursor.size;
}

// After a record whose entity cannot be made: its class data carries no
// length, so the stream is moved to the next place where a record of an
// entity that can be made, or the end of the list, begins. False when there is
// none: the rest of the file cannot be read.
bool skipToNextEntityRecord(PackedData& in, int version)
{
    if (in.isBitPacked() || in.getBitPosition() != 0 || in.hasReadError())
        return false;
    ByteCursor cursor{in.getData(), int64_t(in.size()), int64_t(in.getBytePosition())};
    const int64_t from = cursor.at;
    for (int64_t at = from; at + 4 <= cursor.size; ++at) {
        ByteCursor here = cursor;
        here.at = at;
        if (!entityRecordStartsAt(here, version) && !entityListEndsAt(here, version))
            continue;
        for (int64_t i = from; i + 4 <= at; i += 4)
            (void)in.readInt();
        for (int64_t i = from + (at - from) / 4 * 4; i < at; ++i)
            (void)in.readByte();
        return !in.hasReadError();
    }
    return false;
}

bool isClockInRange(const Time& clock)
{
    return clock.days >= 0 && clock.days <= maxGameDays && clock.hours >= 0 && clock.hours < 24 && clock.minutes >= 0 &&
           clock.minutes < 60 && std::isfinite(clock.seconds) && clock.seconds >= 0.0f && clock.seconds < 60.0f;
}

void refuse(const String& fileName)
{
    logError("Save game is either corrupt or from a newer version than the game: %s\n", fileName.c_str());
}

}

// ---------------------------------------------------------------- saving

bool WorldFile::saveWorld(const String& name)
{
    if (!game.worldCreated || !game.getSaveLocalPlayer())
        return false;
    const String fileName = worldFileName(name);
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

bool WorldFile::saveWorldAndPlayers(const String& name)
{
    const bool saved = saveWorld(name);
    if (PersistentPlayerList* fallen = PersistentPlayerList::instance())
        fallen->save();
    return saved;
}

bool WorldFile::writeWorld(PackedData& out)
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
    out.writeInt(game.levelData.count());
    for (const GameLevelData& record : game.levelData)
        writeLevelRecord(record, out);
    game.clock.time.writePackedData(out);
    out.writeDouble(game.clock.timeOfDay);
    out.writeInt(game.day);
    out.writeBool(game.adventureBegun);
    out.writeBool(game.victory.adventureOver);
    out.writeBool(game.victory.townSavedGiven);
    out.writeBool(game.victory.adventureWon);
    out.writeBool(game.victory.adventureLost);
    writeFactionBlock(out);
    game.weather.write(out);
    out.writeCount(uint32_t(game.victory.unlocks.count()));
    for (const String& unlock : game.victory.unlocks)
        out.writeString(unlock);
    WorldModifier::writeList(game.creation.getWorldModifiers(), out);

    for (const GameEntityData& slot : game.table.all()) {
        Entity* entity = slot.entity;
        if (!entity || !entity->shouldSave() || !entity->isValidEntity())
            continue;
        out.writeBool(true);
        entity->writeWorldRecord(out);
        entity->writeWorldData(out);
    }
    out.writeBool(false);

    out.writeInt(game.townNpcs.count());
    for (const SafePtr<Entity>& npc : game.townNpcs)
        out.writeInt(npc.get() ? npc.get()->entityNumber : -1);
    writeRelationshipBlock(out);
    game.questBoard.writeQuests(out);
    out.writeUInt(uint32_t(game.uniquePlayers.count()));
    for (const Game::UniquePlayer& player : game.uniquePlayers) {
        out.writeUInt(player.id);
        out.writeBool(player.active);
    }
    out.writeInt(game.victory.hardestQuestScore);
    out.writeString(game.victory.hardestQuestTitle);
    out.writeInt(game.victory.toughestKillScore);
    out.writeString(game.victory.toughestKillName);
    out.writeInt(game.victory.questsSolved);
    out.writeInt(game.victory.questsFailed);
    out.writeInt(game.victory.questsFailedFlagged);
    out.writeInt(game.victory.townNpcsLost);
    return true;
}

void WorldFile::writeLevelRecord(const GameLevelData& record, PackedData& out) const
{
    // A record never used has its block sets still unsized: they are written
    // as the cleared sets a read gives back, so a loaded world saves the same.
    BitArray cleared;
    if (!record.initialised) {
        GameRules* rules = GameRules::instance();
        cleared.resize(rules->blocksPerLevelX * rules->blocksPerLevelY);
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

bool WorldFile::loadWorld(const String& name)
{
    const String fileName = worldFileName(name);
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

bool WorldFile::loadWorldAndPlayers(const String& name)
{
    const bool loaded = loadWorld(name);
    if (PersistentPlayerList* fallen = PersistentPlayerList::instance())
        fallen->load();
    return loaded;
}

bool WorldFile::readWorld(PackedData& in, const String& fileName)
{
    GameRules* rules = GameRules::instance();
    World* levels = World::instance();
    if (!levels)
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
        game.reset();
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
    // A header that names no adventure or size of this program's content, or
    // an offset no new world gets, is read as the nearest world it can build.
    String adventureUsed = adventure;
    Database* database = Database::instance();
    DatabaseEntry* adventureEntry = database ? database->getEntry(adventure) : nullptr;
    if (!adventureEntry || adventureEntry->getType() != DatabaseEntryType::Adventure) {
        adventureUsed = defaultAdventure;
        logWarning("World file %s: adventure \"%s\" is unknown; %s is used instead\n", fileName.c_str(),
                   adventure.c_str(), adventureUsed.c_str());
    }
    int levelOffsetUsed = levelOffset;
    if (levelOffset < 0 || levelOffset > maxLevelOffset) {
        levelOffsetUsed = std::clamp(levelOffset, 0, maxLevelOffset);
        logWarning("World file %s: monster level offset %d is out of range; %d is used instead\n", fileName.c_str(),
                   levelOffset, levelOffsetUsed);
    }
    if (!sizeName.empty())
        levels->setSizeEntryId(-1);
    levels->setSeed(seed);
    if (!levels->generate(adventureUsed, difficulty, levelOffsetUsed, sizeName, expansion))
        return fail();
    if (!sizeName.empty() && levels->getWorldSizeName().compareNoCase(sizeName) != 0)
        logWarning("World file %s: world size \"%s\" is unknown; %s is used instead\n", fileName.c_str(),
                   sizeName.c_str(), levels->getWorldSizeName().c_str());
    levels->setSecretLevelSeed(int(Random::getUInt(0)));
    levels->addPermanentViewer(0);
    game.sizeLevelRecords(levels->getLevelCount());

    const int levelCount = version >= firstVersionWithLevelCount ? in.readInt() : levels->getLevelCount();
    if (!countFits(in, levelCount, minLevelRecordBytes))
        return fail();
    for (int i = 0; i < levelCount && !in.hasReadError(); ++i) {
        if (i < game.levelData.count()) {
            readLevelRecord(game.levelData[size_t(i)], version, in);
        } else {
            GameLevelData scratch;
            readLevelRecord(scratch, version, in);
        }
    }

    game.clock.time.readPackedData(in);
    game.clock.timeOfDay = in.readDouble();
    game.day = version >= firstVersionWithDay ? in.readInt() : dayOfOldFiles;
    // The tick only ever wraps the hour and the day by one step, and adds
    // seconds to the clock: every field must already be in its range.
    if (!isClockInRange(game.clock.time)) {
        logWarning("World file %s: the game clock %d days %d:%d:%g is out of range\n", fileName.c_str(),
                   game.clock.time.days, game.clock.time.hours, game.clock.time.minutes,
                   double(game.clock.time.seconds));
        return fail();
    }
    const double hour = game.clock.timeOfDay;
    if (!std::isfinite(hour) || hour < 0.0 || hour > 24.0 || game.day < 0 || game.day >= daysPerYear)
        return fail();
    game.adventureBegun = in.readBool();
    game.victory.adventureOver = in.readBool();
    game.victory.townSavedGiven = version >= firstVersionWithTownSaved ? in.readBool() : false;
    if (version >= firstVersionWithWinLoss) {
        game.victory.adventureWon = in.readBool();
        game.victory.adventureLost = in.readBool();
    }
    readFactionBlock(in);
    game.weather.read(in, version);

    const int unlockCount = in.readInt();
    if (!countFits(in, unlockCount, 1))
        return fail();
    game.victory.unlocks.clear();
    int unlockBytes = 0;
    int droppedUnlocks = 0;
    for (int i = 0; i < unlockCount && !in.hasReadError(); ++i) {
        String unlock = in.readString();
        if (game.victory.unlocks.count() >= maxUnlocks || unlockBytes + int(unlock.size()) > maxUnlockBytes) {
            ++droppedUnlocks;
            continue;
        }
        unlockBytes += int(unlock.size());
        game.victory.unlocks.push_back(std::move(unlock));
    }
    if (droppedUnlocks > 0)
        logWarning("World file %s: %d unlocks beyond the first %d dropped\n", fileName.c_str(), droppedUnlocks,
                   game.victory.unlocks.count());

    const int modifierCount = in.readInt();
    if (!countFits(in, modifierCount, 1))
        return fail();
    readWorldModifierNames(in, modifierCount, fileName);
    // Added unapplied, then applied once, as a new world does.
    game.creation.applyWorldModifiers();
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
        // Older files may hold a walker's place just past its level's edge.
        place.moveIntoNeighbourLevel();
        if (!isPlaceOnLevel(place)) {
            logWarning("World file %s: the saved entity %s stands off the world and is dropped\n", fileName.c_str(),
                       entryName.c_str());
            if (!skipToNextEntityRecord(in, version)) {
                in.setReadError();
                break;
            }
            continue;
        }
        if (!modelPath.empty() && !isSafeModelPath(modelPath)) {
            logWarning("World file %s: model path of %s is not a path inside the assets; its own model is used\n",
                       fileName.c_str(), entryName.c_str());
            modelPath.clear();
        }
        game.table.restoreNextInto(savedNumber);
        Entity* entity = spawnSavedEntity(modelPath, entryName, place, facing);
        game.table.restoreNextInto(-1);
        if (!entity) {
            logWarning("World file %s: the saved entity %s cannot be made and is dropped\n", fileName.c_str(),
                       entryName.c_str());
            if (!skipToNextEntityRecord(in, version)) {
                in.setReadError();
                break;
            }
            continue;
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
    // The roster has one slot per town NPC kind; a file's extra slots are
    // read and dropped. Saved numbers are looked up once each, in slot order,
    // so the entity of the lowest slot answers for a number.
    const int keptSlots = std::min(npcSlots, std::max(game.tuning.npcTypes.count(), 0));
    if (keptSlots < npcSlots)
        logWarning("World file %s: %d town NPC slots, of which the %d the roster has are kept\n", fileName.c_str(),
                   npcSlots, keptSlots);
    std::unordered_map<int, Entity*> bySavedNumber;
    for (const GameEntityData& slot : game.table.all())
        if (slot.entity)
            bySavedNumber.emplace(slot.entity->savedNumber, slot.entity);
    game.townNpcs.clear();
    game.townNpcs.resize(size_t(keptSlots));
    for (int i = 0; i < npcSlots && !in.hasReadError(); ++i) {
        const int number = in.readInt();
        if (i >= keptSlots || number < 0)
            continue;
        const auto found = bySavedNumber.find(number);
        game.townNpcs[size_t(i)] = Actor::cast(found == bySavedNumber.end() ? nullptr : found->second);
    }

    // Gates and stashes are never stored: they stand afresh where the
    // rebuilt layout puts them.
    game.creation.placeGates();
    game.creation.placeStashes();

    readRelationshipBlock(in, version);
    if (!game.questBoard.readQuests(version, in))
        return fail();

    if (version >= firstVersionWithUniquePlayers) {
        const uint32_t count = in.readUInt();
        if (!countFits(in, count, uniquePlayerBytes))
            return fail();
        game.uniquePlayers.clear();
        for (uint32_t i = 0; i < count; ++i) {
            Game::UniquePlayer player;
            player.id = in.readUInt();
            player.active = in.readBool();
            game.uniquePlayers.push_back(player);
        }
    }
    if (version >= firstVersionWithAdventureRecord) {
        game.victory.hardestQuestScore = in.readInt();
        game.victory.hardestQuestTitle = in.readString();
        game.victory.toughestKillScore = in.readInt();
        game.victory.toughestKillName = in.readString();
        game.victory.questsSolved = in.readInt();
        game.victory.questsFailed = in.readInt();
        game.victory.questsFailedFlagged = in.readInt();
        game.victory.townNpcsLost = in.readInt();
    }
    if (in.hasReadError())
        return fail();
    return true;
}

void WorldFile::readWorldModifierNames(PackedData& in, int count, const String& fileName)
{
    // A shared file may list anything: only world modifier entries are
    // added, each no more often than its definition allows, so repeated
    // names can neither compound a modifier nor grow the list without end.
    game.creation.clearWorldModifiers();
    Database* database = Database::instance();
    std::map<const DatabaseEntry*, int> copies;
    int dropped = 0;
    auto drop = [&](const String& name, const char* why) {
        if (++dropped <= namedDrops)
            logWarning("World file %s: world modifier \"%s\" dropped: %s\n", fileName.c_str(), name.c_str(), why);
    };
    for (int i = 0; i < count && !in.hasReadError(); ++i) {
        const String name = in.readString();
        if (name.empty())
            continue;
        DatabaseEntry* entry = database ? database->getEntry(name) : nullptr;
        if (!entry || entry->getType() != DatabaseEntryType::WorldModifier) {
            drop(name, "no world modifier has this name");
            continue;
        }
        int& held = copies[entry];
        if (held >= std::max(1, entry->getInt("MaxCopiesOfSelf"))) {
            drop(name, "more copies than it allows");
            continue;
        }
        if (game.creation.getWorldModifiers().count() >= maxWorldModifiers) {
            drop(name, "too many world modifiers");
            continue;
        }
        if (game.creation.addWorldModifier(name))
            ++held;
    }
    if (dropped > namedDrops)
        logWarning("World file %s: %d world modifier names dropped in all\n", fileName.c_str(), dropped);
}

void WorldFile::readLevelRecord(GameLevelData& record, int version, PackedData& in)
{
    // The stored sets may be longer or shorter than this program's blocks per level.
    record.initialise();
    in.readBoolArray(record.spawnedBlocks, false);
    // No more blocks are kept than a level has.
    record.keptBlockCount = std::clamp(in.readInt(), 0, record.spawnedBlocks.size());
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
        // No more can wait than the entity table holds.
        if (record.pendingRespawns.count() >= EntityTable::maxEntities)
            continue;
        if (seconds > 0.0f)
            respawn.timer.start(seconds);
        record.pendingRespawns.push_back(respawn);
    }
}

// ---------------------------------------------------------------- saved entities

void WorldFile::restoreSecretChest(Entity* entity)
{
    // The file keeps neither a level's secret-chest marks nor the chest's own
    // mark, but the bonus chest entries stand only as secret chests: one that
    // comes back is its level's, so the level's load places no second one and
    // opening it still counts as finding it.
    auto* chest = Chest::cast(entity);
    const int level = chest ? chest->position.level : -1;
    if (!chest || level == game.townLevel || level < 0 || level >= game.creation.secretChestPlaced.size())
        return;
    const String name = game.creation.getSecretChestName(level);
    if (name.empty() || chest->getEntryName() != name)
        return;
    chest->secretChest = true;
    chest->notifyWhenOpened = true;
    game.creation.secretChestPlaced.set(level);
}

Entity* WorldFile::spawnSavedEntity(const String& modelPath, const String& entryName, const Position& place, int facing)
{
    // Monsters are made here as restored; the rest by their definition type's row.
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !entryName.empty() ? database->getEntry(entryName) : nullptr;
    if (!entry)
        return nullptr;
    const int levelCount = game.getWorld()->getLevelCount();
    if (place.level < 0 || place.level >= levelCount)
        return nullptr;
    GameRules* rules = GameRules::instance();
    SpawnSystem* spawn = SpawnSystem::instance();

    if (MonsterType* type = rules->findMonsterType(entryName)) {
        if (!spawn)
            return nullptr;
        int level = spawn->getSpawnLevel(type, place.level);
        if (type->archetype && type->archetype->Npc)
            level = 1;
        // No enhancements are drawn: the saved ones come back with the actor's
        // own record, and fresh draws on top would change the monster at every load.
        SpawnedMonster* monster = spawn->createMonster(type, type->Rarity, level, false, true, true);
        Actor* actor = SpawnedMonster::actorOf(monster);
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
        if (game.addEntity(actor, true, true) != -1)
            actor->setFacing(facing);
        return actor;
    }

    const SavedEntityRow* row = findSavedEntityRow(entry->getType());
    return row ? row->make(game, entry, modelPath, place, facing) : nullptr;
}
