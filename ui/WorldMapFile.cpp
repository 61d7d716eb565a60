// The world map's file: one plain stream of 4-byte words per character,
// "chars/<name>.map" in the user folder. The side of a level's map is not
// stored, so the reader checks every count against what the file holds: a
// file written with another side fails those checks and is refused whole.

#include <memory>

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "ui/WorldMap.h"

String WorldMap::getFileName(const String& characterName)
{
    if (characterName.empty())
        return String();
    return FileSystem::makeFileName("chars", characterName, "map", true);
}

void WorldMap::write(PackedData& stream) const
{
    stream.writeInt(fileVersion, 32);
    stream.writeInt(worldSizeId_, 32);
    stream.writeUInt(worldSeed_, 32);
    const size_t texels = size_t(mapSide_) * size_t(mapSide_);
    for (int level = 0; level < int(levelMaps_.size()); ++level) {
        const LevelMap* map = levelMaps_[level];
        if (!map || map->pixels.size() != texels * 4)
            continue;
        stream.writeBool(true);
        stream.writeInt(level, 32);
        for (size_t i = 0; i < texels; ++i) {
            const uint8_t* t = &map->pixels[i * 4];
            stream.writeUInt(uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24, 32);
        }
        map->gatePosition.write(stream);
        stream.writeInt(int32_t(map->connectingGatePositions.size()), 32);
        for (const Position& gate : map->connectingGatePositions)
            gate.write(stream);
    }
    stream.writeBool(false);
}

namespace {

int wordsLeft(const PackedData& stream)
{
    return (stream.size() - stream.getBytePosition()) / 4;
}

}  // namespace

bool WorldMap::read(PackedData& stream, const String& fileName)
{
    auto refuse = [&](const char* why) {
        logWarning("World map file %s refused: %s\n", fileName.c_str(), why);
        return false;
    };
    if (wordsLeft(stream) < 4)
        return refuse("too short");
    const int version = stream.readInt(32);
    if (version > fileVersion) {
        logWarning("Save game is either corrupt or from a newer version than the game: %s\n", fileName.c_str());
        return false;
    }
    if (version < 0)
        return refuse("no version");
    const int sizeId = stream.readInt(32);
    const uint32_t seed = stream.readUInt(32);

    int cap = maxLevelsWithoutWorld;
    int worldSizeId = -1;
    uint32_t worldSeed = 0;
    if (queries_.getWorld)
        queries_.getWorld(worldSizeId, worldSeed, cap);

    const bool hasGates = version >= firstVersionWithGates;
    const int texels = mapSide_ * mapSide_;
    // level, texels and, with gates, a position and a count.
    const int recordWords = 1 + texels + (hasGates ? 4 : 0);
    Array<std::unique_ptr<LevelMap>> read;
    for (;;) {
        if (wordsLeft(stream) < 1)
            return refuse("cut short");
        const uint32_t present = stream.readUInt(32);
        if (present == 0)
            break;
        if (present != 1)
            return refuse("a record mark that is neither 0 nor 1");
        if (wordsLeft(stream) < recordWords)
            return refuse("a level record cut short");
        const int level = stream.readInt(32);
        if (level < 0 || level >= cap)
            return refuse("a level outside the world");
        if (level >= int(read.size()))
            read.resize(size_t(level) + 1);
        auto map = std::make_unique<LevelMap>();
        map->pixels.resize(size_t(texels) * 4);
        for (int i = 0; i < texels; ++i) {
            const uint32_t word = stream.readUInt(32);
            uint8_t* t = &map->pixels[size_t(i) * 4];
            t[0] = uint8_t(word);
            t[1] = uint8_t(word >> 8);
            t[2] = uint8_t(word >> 16);
            t[3] = uint8_t(word >> 24);
        }
        if (hasGates) {
            map->gatePosition = Position::read(stream);
            const int count = stream.readInt(32);
            if (count < 0 || count > wordsLeft(stream) / 3)
                return refuse("a gate count larger than the file");
            map->connectingGatePositions.resize(size_t(count));
            for (Position& gate : map->connectingGatePositions)
                gate = Position::read(stream);
        }
        read[level] = std::move(map);
    }
    if (stream.hasReadError())
        return refuse("cut short");
    if (wordsLeft(stream) != 0 || stream.getBytePosition() != stream.size())
        return refuse("data after the end");

    reset();
    worldSizeId_ = sizeId;
    worldSeed_ = seed;
    levelMaps_.resize(read.size(), nullptr);
    for (size_t i = 0; i < read.size(); ++i)
        levelMaps_[i] = read[i].release();
    return true;
}

bool WorldMap::save(const String& characterName) const
{
    const String name = getFileName(characterName);
    FileSystem* files = FileSystem::instance();
    if (name.empty() || !files)
        return false;
    PackedData stream;
    write(stream);
    if (files->savePackedData(name, DirWritableUser, stream))
        return true;
    // The safe save left the previous file in place.
    logError("Could not save the world map %s\n", name.c_str());
    return false;
}

bool WorldMap::load(const String& characterName)
{
    const String name = getFileName(characterName);
    FileSystem* files = FileSystem::instance();
    if (name.empty() || !files)
        return false;
    GenericFile* file = files->openForRead(name, DirWritableUser);
    if (!file)
        return false;
    PackedData stream;
    const bool readAll = files->readPackedData(file, stream);
    files->closeFile(file);
    if (!readAll) {
        logWarning("World map file %s refused: unreadable\n", name.c_str());
        return false;
    }
    stream.rewind();
    return read(stream, name);
}
