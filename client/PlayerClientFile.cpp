// The local player's character between games: the character file
// chars/<name>.chr, the join record the client sends when it joins a world,
// the shared stash in chars/global.sav and the journal's text log under
// chars/Logs. Every file here is outside input: a count or a length is
// checked against what is left of the file, a damaged or newer file is
// refused with a log line, and nothing is saved over a file this run refused,
// so the player can still take it to a program that reads it.

#include <algorithm>
#include <cmath>
#include <memory>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "client/UserProfile.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/SimpleData.h"
#include "foundation/UserVarSystem.h"
#include "render/GraphicsSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "skills/SkillTree.h"
#include "world/World.h"

namespace {

// The local player's covenant, while the rules use covenants.
PlayerCovenantClient* ownCovenant()
{
    // Null here makes writeCharacterFile leave out the covenant part and rebuildPartyRecruitSlots
    // end with an empty list.
    ClientFrontEnd* front = ClientFrontEnd::instance();
    return front ? front->getPlayerCovenant() : nullptr;
}

// The covenant a character file's covenant part is read into: the front
// end's for its own player; for the character screens' other characters a
// scratch one, so that their files never touch the player's covenant.
PlayerCovenantClient* covenantToRead(const PlayerClient* reader, std::unique_ptr<PlayerCovenantClient>& scratch)
{
    // With null the reader takes the stream to hold no covenant part and goes straight on to the
    // kept messages, so the choice must agree with what the writer put in.
    const GameRules* rules = GameRules::instance();
    ClientFrontEnd* front = ClientFrontEnd::instance();
    if (!rules || !rules->UsingCovenants)
        return nullptr;
    if (front && front->getPlayer() == reader && front->getPlayerCovenant())
        return front->getPlayerCovenant();
    // The caller owns the scratch covenant through its unique_ptr; the plain pointer returned is
    // good only as long as that one lives.
    scratch = std::make_unique<PlayerCovenantClient>();
    return scratch.get();
}

}  // namespace

namespace {

// The file versions from which (or up to which) a field stands where it does now.
constexpr int lastVersionWithoutNames = 58;
// Files up to 74 hold the player flags after the discovered levels, files from 75 on before the
// inventory. readCharacterFile has a branch for each place, and exactly one of them runs.
constexpr int lastVersionWithLateFlags = 74;
constexpr int lastVersionWithOldFlag9 = 95;
// This one names the first version with the field, so it is compared with >=; the "last version"
// constants are compared with > and <=.
constexpr int firstVersionWithFourthUseValue = 20;
constexpr int lastVersionWithoutCharacterSeed = 79;
constexpr int lastVersionWithoutKills = 62;
// The player flag that older files kept with another meaning.
constexpr int retiredFlag = 9;

// The 14 challenge modes a new character is made with, in the join record's order.
const char* const challengeVariables[] = {
    "PlayerHardcore",     "PlayerLoner",          "PlayerCursed",   "PlayerEgo",    "PlayerUnlucky",
    "PlayerPoverty",      "PlayerHonorableDeath", "PlayerFragile",  "PlayerClumsy", "PlayerLost",
    "PlayerSemiHardcore", "PlayerPrimaDonna",     "PlayerOnlyHope", "PlayerHunger",
};
// The join record writes one bool for each mode and no count before them, so adding or dropping a
// name here shifts what the receiver reads.
static_assert(sizeof(challengeVariables) / sizeof(challengeVariables[0]) == 14);

UserVarSystemBase* vars()
{
    return UserVarSystemBase::instance();
}

String userVar(const char* name)
{
    return vars() ? vars()->getString(name) : String();
}

// Level -1 stands for no place, the same value the gate fields start with.
const Position noPlace = Position(-1, Vector2(0.0f, 0.0f));

// The character file names its class and trees by entry, so a file still finds them after their
// indexes have changed.
String entryNameOf(const SimpleData* data)
{
    const DatabaseEntry* entry = data ? data->getEntry() : nullptr;
    return entry ? entry->getName() : String();
}

String treeNameOf(int index)
{
    const GameRules* rules = GameRules::instance();
    // An unset tree has a negative index and gives an empty name instead of a lookup.
    return rules && index >= 0 ? entryNameOf(rules->getSkillTree(index)) : String();
}

bool isFinitePlace(const Position& place)
{
    // Coordinates from a file can be NaN or infinite, and such a place must not reach the gates or
    // warpTo.
    return std::isfinite(place.x) && std::isfinite(place.y);
}

// A count of records of at least minBytes each that the stream can still hold.
bool fitsStream(PackedData& stream, int count, int cap, int minBytes)
{
    // The size is worked out in 64 bits: 100 records of 16 bytes need 12800 bits, and fewer left
    // in the stream means a false count. Raising the stream's read error as well lets callers that
    // only look at hasReadError see the failure.
    if (stream.hasReadError() || count < 0 || count > cap || int64_t(count) * minBytes * 8 > stream.getBitsLeft()) {
        stream.setReadError();
        return false;
    }
    return true;
}

void writeRecords(PackedData& stream, const Array<KillData>& records)
{
    // The count covers each record, so one whose entry is gone is still written, with an empty
    // name; readRecords drops it when the file is read back.
    stream.writeInt(records.count());
    const Database* database = Database::instance();
    for (const KillData& record : records) {
        const DatabaseEntry* entry = database ? database->getEntryById(record.archetypeId) : nullptr;
        stream.writeString(entry ? entry->getName() : String());
        stream.writeInt(record.count);
    }
}

// Kills and deaths by entry name; a name that names no entry now is dropped.
template <typename Record>
bool readRecords(PackedData& stream, Array<Record>& records, int cap)
{
    // A failure part of the way leaves the records read so far in the list, which is why
    // readCharacterFile passes local lists and takes them over only on success.
    records.clear();
    const int count = stream.readInt();
    // Each record takes at least a string's closing byte and its count.
    if (!fitsStream(stream, count, cap, 5))
        return false;
    Database* database = Database::instance();
    for (int i = 0; i < count; ++i) {
        const String name = stream.readString();
        const int number = stream.readInt();
        if (stream.hasReadError())
            return false;
        // Name and number have both been taken from the stream by now, so dropping a record does
        // not put the next one out of step.
        const DatabaseEntry* entry = database && !name.empty() ? database->getEntry(name, "") : nullptr;
        if (!entry)
            continue;
        Record record;
        record.archetypeId = entry->getId();
        record.count = number;
        records.push_back(record);
    }
    return true;
}

// The kept messages; without a graphics system they are read past.
bool readTextEvents(PackedData& stream, int version)
{
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        return graphics->loadTextEvents(version, stream) && !stream.hasReadError();
    const int count = stream.readInt();
    if (!fitsStream(stream, count, 1 << 16, 4))
        return false;
    for (int i = 0; i < count && !stream.hasReadError(); ++i)
        stream.readString();
    return !stream.hasReadError();
}

}  // namespace

// ---------------------------------------------------------------- names

String PlayerClient::getCharacterFileName(const String& name)
{
    return FileSystem::makeFileName("chars", name, "chr", true);
}

String PlayerClient::getSharedStashFileName()
{
    return "chars/global.sav";
}

String PlayerClient::getLogFileName() const
{
    const World* world = World::instance();
    const String town = world ? world->getLevelName(0) : String();
    // characterName is set from a character file; a player without one falls back to the name the
    // server sent.
    const String logName = characterName.empty() ? playerName : characterName;
    // Player "Ann" in a world with town "Oak" and seed 42 gives the base "Ann-Oak-42", so each
    // world gets its own log for the player.
    const String base = formatString("%s-%s-%u", logName.c_str(), town.c_str(), unsigned(worldSeed));
    return FileSystem::makeFileName("chars/Logs", base, "txt", true);
}

// ---------------------------------------------------------------- the character file

void PlayerClient::writeCharacterFile(PackedData& stream, const String& savedName)
{
    // The recruit list is derived from the current party and has to be brought up to date before
    // it is written further down.
    rebuildPartyRecruitSlots();
    const EntityClient* entity = serverEntity.get();
    // The version comes first because the reader picks the layout by it. The fields below carry no
    // tags: readCharacterFile must take them in this same order, and a moved or added field needs
    // a higher version and a branch there.
    stream.writeInt(characterFileVersion);
    stream.writeString(savedName);
    // The server's replica has the say on health; the player's own fields only stand in when there
    // is no replica.
    stream.writeInt(entity ? entity->maxHealth : maxHealth);
    stream.writeInt(entity ? entity->health : health);
    stream.writeInt(worldSizeId);
    stream.writeUInt(worldSeed);
    playerGate.write(stream);
    // The covenant is looked up once and decides two things: the raid gate is written as a real
    // place only while a raid target is set, and the covenant part further down is written only
    // when a covenant exists. The raid gate field itself is always there, so the layout does not
    // move.
    const PlayerCovenantClient* covenant = ownCovenant();
    (covenant && covenant->raidTarget != -1 ? raidGate : noPlace).write(stream);
    stats.save(stream);
    funStats.save(stream);
    // The statistics just written hold the class and trees as indexes too; on reading, these names
    // replace them.
    stream.writeString(entryNameOf(characterClass));
    stream.writeString(treeNameOf(stats.getStat(int(CharacterStat::SkillTree1))));
    stream.writeString(treeNameOf(stats.getStat(int(CharacterStat::SkillTree2))));
    stream.writeBoolArray(playerFlags);
    inventory->write(stream, true);
    stream.writeInt(weaponSet);
    saveCharacterUseSlots(stream);
    for (const PlayerQuest& quest : questSlots)
        quest.write(stream, true);
    stream.writeBoolArray(helpTopicsSeen);
    knownGates.write(stream);
    knownGateSlots.write(stream);
    stream.writeBoolArray(discoveredLevels);
    stream.writeIntArray(partyRecruitSlots);
    stream.writeUInt(characterSeed);
    // No marker tells whether this part is present; the reader decides it through covenantToRead.
    if (covenant)
        covenant->saveCharacter(stream);
    if (const GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->saveTextEvents(stream);
    else
        stream.writeInt(0);
    position.write(stream);
    stream.writeInt(facing);
    writeRecords(stream, kills);
    // writeRecords takes kill records only, and a death has the same two fields, so the deaths are
    // copied over and share the format.
    Array<KillData> deathRecords;
    for (const DeathData& death : deaths)
        deathRecords.push_back(KillData{death.archetypeId, death.count});
    writeRecords(stream, deathRecords);
}

bool PlayerClient::saveCharacter(const String& character)
{
    FileSystem* files = FileSystem::instance();
    if (!serverEntity.get() || fakePlayer || !files)
        return false;
    const String fileName = getCharacterFileName(character);
    // The flag is not tied to a file name: while it is set, a save under any name is turned away.
    if (characterFileRefused) {
        logError("The character file %s could not be read; it is kept and not saved over\n", fileName.c_str());
        return false;
    }
    // The whole character is put together in memory first, and the file is touched only when that
    // is done.
    PackedData stream;
    writeCharacterFile(stream, character);
    if (!files->savePackedData(fileName, DirWritableUser, stream)) {
        logWarning("The character was not saved to %s\n", fileName.c_str());
        return false;
    }
    return true;
}

bool PlayerClient::loadCharacter(const String& character, bool applyPosition, bool full)
{
    FileSystem* files = FileSystem::instance();
    if (!files)
        return false;
    const String fileName = getCharacterFileName(character);
    PackedData stream;
    // A missing file is no refusal: the flag stays as it was, so a new character can be saved
    // under this name.
    if (!files->fileExists(fileName, DirWritableUser))
        return false;
    // The file exists but does not load, so it is marked as refused and a later save leaves it
    // alone.
    if (!files->loadPackedData(fileName, DirWritableUser, stream)) {
        characterFileRefusal = formatString("The character file %s cannot be read", fileName.c_str());
        logError("%s\n", characterFileRefusal.c_str());
        characterFileRefused = true;
        return false;
    }
    stream.rewind();
    if (readCharacterFile(stream, fileName, applyPosition, full))
        return true;
    // Damage and a version that is too new both end up here, and either one blocks saving.
    characterFileRefused = true;
    return false;
}

bool PlayerClient::readCharacterFile(PackedData& stream, const String& fileName, bool applyPosition, bool full)
{
    const GameRules* rules = GameRules::instance();
    // Keeps the text for the screen, logs it and returns false, so each check below can leave with
    // one return.
    auto damaged = [&]() {
        characterFileRefusal = formatString("The character file %s is damaged and was not loaded", fileName.c_str());
        logError("%s\n", characterFileRefusal.c_str());
        return false;
    };
    const int version = stream.readInt();
    if (stream.hasReadError() || version < 0)
        return damaged();
    if (rules && !rules->checkSaveVersion(version, fileName)) {
        characterFileRefusal = formatString("Save game is either corrupt or from a newer version than the game: %s",
                                            fileName.c_str());
        return false;
    }

    // The head of the file is read into locals and checked as a whole; damage up to here leaves
    // the player unchanged.
    const String storedName = stream.readString();
    const int storedMaxHealth = stream.readInt();
    const int storedHealth = stream.readInt();
    const int sizeId = stream.readInt();
    const uint32_t seed = stream.readUInt();
    const Position gate = Position::read(stream);
    const Position raid = Position::read(stream);
    if (stream.hasReadError() || !isFinitePlace(gate) || !isFinitePlace(raid))
        return damaged();
    characterName = storedName;
    maxHealth = storedMaxHealth;
    // Stored health above the maximum is cut down: 120 of 100 loads as 100.
    health = std::min(storedHealth, storedMaxHealth);
    worldSizeId = sizeId;
    worldSeed = seed;
    playerGate = gate;
    raidGate = raid;
    // From here on parts go straight into the player, so damage found later leaves the earlier
    // parts in place.
    stats.load(stream);
    funStats.load(stream);
    if (stream.hasReadError())
        return damaged();

    // Files up to 58 have no names, and the indexes loaded with the statistics stand. From 59 on
    // the names are looked up in the present rules and overwrite those indexes.
    if (version > lastVersionWithoutNames) {
        const String className = stream.readString();
        const String tree1 = stream.readString();
        const String tree2 = stream.readString();
        if (stream.hasReadError())
            return damaged();
        if (rules) {
            stats.setStat(int(CharacterStat::Class), rules->getClassIndex(className));
            stats.setStat(int(CharacterStat::SkillTree1), rules->getSkillTreeIndex(tree1));
            stats.setStat(int(CharacterStat::SkillTree2), rules->getSkillTreeIndex(tree2));
        }
    }
    // This has to follow the name lookup, or the entity would take the class index of the rules
    // the file was saved under.
    setDatabaseIndex(stats.getStat(int(CharacterStat::Class)));
    if (version > lastVersionWithLateFlags) {
        stream.readBoolArray(playerFlags, false);
        // Versions 75 to 95 come through here with the old meaning of flag 9, so it is cleared.
        if (version <= lastVersionWithOldFlag9)
            playerFlags.set(retiredFlag, false);
        if (stream.hasReadError())
            return damaged();
        // The short read can stop here because the flags are in. A file up to 74 has them further
        // down, so it is read to its end even when full is false.
        if (!full) {
            loadedFromFile = true;
            return true;
        }
    }

    if (!inventory->read(stream, true, true, version))
        return damaged();
    // A failed read here is caught by the next call, whose count check looks at the stream's error
    // first.
    weaponSet = stream.readInt();
    if (!readCharacterUseSlots(stream, version))
        return damaged();
    for (PlayerQuest& quest : questSlots) {
        quest.read(stream, false, true, version);
        if (stream.hasReadError())
            return damaged();
    }
    stream.readBoolArray(helpTopicsSeen, false);
    // The gates go into the saved lists, not the live ones; writeCharacterData copies their states
    // over once it knows which world is being joined.
    if (!savedKnownGates.read(stream, version) || !savedKnownGateSlots.read(stream, version))
        return damaged();
    // Read into a local so that a list longer than 4096 levels never replaces the player's own.
    BitArray levels;
    stream.readBoolArray(levels, true);
    if (stream.hasReadError() || levels.size() > maxDiscoveredLevels)
        return damaged();
    discoveredLevels = levels;
    // The flags' place in older files. Each version that gets here is also below 95, so flag 9 is
    // cleared every time.
    if (version <= lastVersionWithLateFlags) {
        stream.readBoolArray(playerFlags, false);
        if (version <= lastVersionWithOldFlag9)
            playerFlags.set(retiredFlag, false);
    }
    Array<int> recruits;
    stream.readIntArray(recruits);
    if (stream.hasReadError() || recruits.count() > maxPartyMembers)
        return damaged();
    partyRecruitSlots = recruits;
    // A file up to 79 has no seed, and the player keeps the one it had.
    if (version > lastVersionWithoutCharacterSeed)
        characterSeed = stream.readUInt();
    std::unique_ptr<PlayerCovenantClient> scratch;
    if (PlayerCovenantClient* covenant = covenantToRead(this, scratch); covenant && !stream.hasReadError()) {
        if (!covenant->loadCharacter(version, stream))
            return damaged();
        fileCovenantName = covenant->name;
    }
    if (stream.hasReadError() || !readTextEvents(stream, version))
        return damaged();

    // Place and facing are read even when they are not applied, as the kill records stand behind
    // them.
    const Position place = Position::read(stream);
    const int storedFacing = stream.readInt();
    if (stream.hasReadError() || !isFinitePlace(place))
        return damaged();
    if (applyPosition) {
        warpTo(place);
        // The mask keeps the facing within 0..7 whatever the file says: 9 becomes 1.
        facing = storedFacing & 7;
    }
    // Files up to 62 end before the kills and leave the player's lists alone. In newer ones both
    // lists must read well before either is taken over.
    if (version > lastVersionWithoutKills) {
        Array<KillData> killRecords;
        Array<DeathData> deathRecords;
        if (!readRecords(stream, killRecords, maxKillRecords) || !readRecords(stream, deathRecords, maxKillRecords))
            return damaged();
        kills = killRecords;
        deaths = deathRecords;
    }
    loadedFromFile = true;
    return true;
}

void PlayerClient::saveCharacterUseSlots(PackedData& stream) const
{
    stream.writeInt(useSlots.count());
    for (const UseSlotInfo& slot : useSlots) {
        stream.writeInt(slot.kind);
        for (int value : slot.values)
            stream.writeInt(value);
    }
}

bool PlayerClient::readCharacterUseSlots(PackedData& stream, int version)
{
    const int count = stream.readInt();
    // Before version 20 a slot was its kind and two values, 12 bytes; now it is 16. The value
    // those files lack becomes -1, the same as in an empty slot.
    const bool fourth = version >= firstVersionWithFourthUseValue;
    if (!fitsStream(stream, count, maxUseSlots, fourth ? 16 : 12))
        return false;
    // The slots are gathered apart, so a failed read leaves the present ones as they were.
    Array<UseSlotInfo> slots;
    for (int i = 0; i < count; ++i) {
        UseSlotInfo slot;
        slot.kind = stream.readInt();
        slot.values[0] = stream.readInt();
        slot.values[1] = stream.readInt();
        slot.values[2] = fourth ? stream.readInt() : -1;
        slots.push_back(slot);
    }
    if (stream.hasReadError())
        return false;
    useSlots = slots;
    return true;
}

void PlayerClient::rebuildPartyRecruitSlots()
{
    partyRecruitSlots.clear();
    const PlayerCovenantClient* covenant = ownCovenant();
    if (!covenant)
        return;
    // The file keeps recruit numbers rather than entity numbers; a party member who is no recruit
    // of the covenant gives -1 and is left out.
    for (int member : partyMembers)
        if (const int slot = covenant->findRecruitNumber(member); slot != -1)
            partyRecruitSlots.push_back(slot);
}

// ---------------------------------------------------------------- the join record

void PlayerClient::writeCharacterData(PackedData& stream, int sizeId, uint32_t seed)
{
    // The first bool of the record tells the two kinds apart: true for a character from a file,
    // false for a new one. The fields that follow differ, so it must stay in front.
    if (!loadedFromFile) {
        writeNewCharacterData(stream);
        return;
    }
    const GameRules* rules = GameRules::instance();
    // Size and seed must both match; the same seed with another size is another world.
    const bool sameWorld = sizeId == worldSizeId && seed == worldSeed;
    stream.writeBool(true);
    stream.writeString(characterName);
    stream.writeInt(maxHealth);
    stream.writeInt(health);
    // The record carries trees and class as indexes, where the character file has names.
    stream.writeInt(stats.getStat(int(CharacterStat::SkillTree1)));
    stream.writeInt(stats.getStat(int(CharacterStat::SkillTree2)));
    stream.writeInt(stats.getStat(int(CharacterStat::Class)));
    stream.writeUInt(characterSeed);
    stats.writePackedData(stream);
    funStats.writePackedData(stream);
    inventory->write(stream, false);
    // A quest belongs to the world it was given in.
    if (!sameWorld)
        for (PlayerQuest& quest : questSlots)
            quest.clear();
    // All six slots are written, cleared ones too, so the record needs no count.
    for (const PlayerQuest& quest : questSlots)
        quest.write(stream, false);
    stream.writeBoolArray(playerFlags);
    // The flag stands in front of each block that depends on it, here and again before the gate
    // states.
    stream.writeBool(sameWorld);
    if (sameWorld) {
        playerGate.write(stream);
        raidGate.write(stream);
        stream.writeBoolArray(discoveredLevels);
    }
    // This is the world the character was last saved in, not the one being joined.
    stream.writeInt(worldSizeId);
    stream.writeUInt(worldSeed);
    stream.writeBool(sameWorld);
    if (sameWorld) {
        // The states from the file must be in the live lists before these are written, or the
        // server would not get the gates the character had found.
        knownGates.copyStatesFrom(savedKnownGates);
        knownGateSlots.copyStatesFrom(savedKnownGateSlots);
        knownGates.writeStates(stream);
        knownGateSlots.writeStates(stream);
        stream.writeIntArray(partyRecruitSlots);
    } else {
        // Nothing in the record says whether these states are present, so the receiving side has
        // to go by the same rule.
        if (rules && rules->CarryGatesToNextWorld) {
            knownGateSlots.copyStatesFrom(savedKnownGateSlots);
            knownGateSlots.writeStates(stream);
        }
        knownGates.rebuild();
        if (GraphicsSystem* graphics = GraphicsSystem::instance())
            graphics->clearTextEvents();
    }
    // The town's (0, 0) is where a character that never stood anywhere is kept.
    const bool hasPlace = sameWorld && position.level != -1 &&
                          (position.level != 0 || position.x != 0.0f || position.y != 0.0f);
    // In the same world, level 0 at (0, 0) sends no place, level 0 at (3, 0) does, and so does
    // level 2 at (0, 0). Level -1 never does.
    stream.writeBool(hasPlace);
    if (hasPlace)
        position.write(stream);
}

void PlayerClient::writeNewCharacterData(PackedData& stream)
{
    const GameRules* rules = GameRules::instance();
    String className = userVar("PlayerClass");
    Database* database = Database::instance();
    const DatabaseEntry* classEntry = database && !className.empty() ? database->getEntry(className, "") : nullptr;
    if (classEntry && classEntry->getBool("RandomClass")) {
        // The pick replaces both the entry and the name, as the index and the player's name below
        // are taken from them.
        classEntry = GameClient::pickRandomOfficialClass(true, false);
        className = classEntry ? classEntry->getName() : String();
    }
    // Index 0 counts as no known class, and the warrior is looked up instead.
    int chosenClass = rules ? rules->getClassIndex(className) : 0;
    if (rules && chosenClass == 0)
        chosenClass = rules->getClassIndex("ClassWarrior");
    // A class may bring its own name; else the chosen one, else the peer names' own fallback.
    String newName = classEntry ? classEntry->getString("PlayerName") : String();
    if (newName.empty())
        newName = userVar("PlayerName");
    if (newName.empty())
        newName = "Player";
    stream.writeBool(false);
    stream.writeString(newName);
    stream.writeInt(rules ? rules->getSkillTreeIndex(userVar("HybridTree1")) : -1);
    stream.writeInt(rules ? rules->getSkillTreeIndex(userVar("HybridTree2")) : -1);
    stream.writeInt(chosenClass);
    stream.writeUInt(characterSeed);
    inventory->write(stream, false);
    if (rules && rules->UseNewCharSkillBonuses) {
        // The current profile's skill levels above 0, as (statistic, value) pairs.
        const GameClient* game = GameClient::instance();
        const UserProfile* profile = game ? game->getUserProfile() : nullptr;
        Array<int> bonuses;
        // The 60 statistics are 3 trees of 20 slots. Without a profile the loop does not run and a
        // count of 0 is written.
        for (int stat = int(CharacterStat::Skill1); profile && stat < int(CharacterStat::Skill1) + 60; ++stat)
            if (profile->getStat(stat) > 0)
                bonuses.push_back(stat);
        stream.writeInt(bonuses.count());
        for (int stat : bonuses) {
            stream.writeInt(stat);
            stream.writeInt(profile->getStat(stat));
        }
    }
    // Without the variable system each mode is written as false, so the number of bools stays the
    // same.
    for (const char* mode : challengeVariables)
        stream.writeBool(vars() && vars()->getBool(mode));
}

// ---------------------------------------------------------------- the shared stash

bool PlayerClient::loadSharedStash()
{
    const GameRules* rules = GameRules::instance();
    FileSystem* files = FileSystem::instance();
    if (!rules || !rules->UseSharedStash || !files)
        return false;
    // Set before the file is looked for: a missing file still lets saveSharedStash write the first
    // one, while a save before any load is turned away and cannot replace a stash nobody has read.
    sharedStashLoadTried = true;
    const String fileName = getSharedStashFileName();
    PackedData stream;
    if (!files->fileExists(fileName, DirWritableUser) || !files->loadPackedData(fileName, DirWritableUser, stream))
        return false;
    stream.rewind();
    const int version = stream.readInt();
    bool read = !stream.hasReadError() && version >= 0;
    if (read && !rules->checkSaveVersion(version, fileName)) {
        sharedStashRefused = true;
        return false;
    }
    // The groups have no tags and are read in the order saveSharedStash writes them, 27 to 35. The
    // first one that fails ends the loop.
    for (int group = firstSharedStashGroup; read && group <= lastSharedStashGroup; ++group)
        read = inventory->readGroup(stream, group, true, true, version);
    if (!read) {
        logError("The shared stash %s is damaged; it is kept and not saved over\n", fileName.c_str());
        sharedStashRefused = true;
    }
    return read;
}

bool PlayerClient::saveSharedStash()
{
    const GameRules* rules = GameRules::instance();
    FileSystem* files = FileSystem::instance();
    if (!rules || !rules->UseSharedStash || !files || !sharedStashLoadTried || !serverEntity.get() || fakePlayer)
        return false;
    if (sharedStashRefused) {
        logError("The shared stash %s could not be read; it is kept and not saved over\n",
                 getSharedStashFileName().c_str());
        return false;
    }
    PackedData stream;
    // The stash shares the character file's version number, so raising that one also raises this.
    stream.writeInt(characterFileVersion);
    for (int group = firstSharedStashGroup; group <= lastSharedStashGroup; ++group)
        inventory->writeGroup(stream, group, true);
    return files->savePackedData(getSharedStashFileName(), DirWritableUser, stream);
}

// The covenant stash never shares this file: it is kept in chars/covenant.sav, in its own
// layout, read only by its own reader, so the two layouts never meet under one name.
// PlayerCovenantClient::saveStash and loadStash read and write it.

// ---------------------------------------------------------------- the log

bool PlayerClient::writeLog()
{
    FileSystem* files = FileSystem::instance();
    if (!serverEntity.get() || fakePlayer || !files)
        return false;
    const String fileName = getLogFileName();
    GenericFile* file = files->openForAppendText(fileName, DirWritableUser);
    // Opening for writing is tried only after appending has failed, so a log that can be appended
    // to keeps its earlier lines.
    if (!file)
        file = files->openForWriteText(fileName, DirWritableUser);
    if (!file)
        return false;
    bool written = true;
    // The write stands before the && so that each line is still tried after one has failed.
    for (const String& line : journal)
        written = files->writeString(file, line) && written;
    files->closeFile(file);
    // After any failed line the whole journal is kept for the next call.
    if (written)
        journal.clear();
    return written;
}
