#pragma once
// The characters that died for good (hardcore mode), remembered across every
// world of the user: name, money, level, the difficulty of the level where
// each fell, a copy of its better equipment and the monster type that killed
// it. Later worlds make quests about a fallen hero from it: a hero of a
// fitting difficulty, its killer's type as the target, its items as the
// reward.
//
// The list lives in "chars/global.pwl" in the user's folder: read when an
// adventure starts, written whenever the world is saved. A file that is
// newer than the program, damaged, or that claims more entries or items than
// its bytes hold is refused with a log line, and this run never saves over it.

#include <memory>

#include "foundation/Containers.h"
#include "foundation/String.h"
#include "items/Inventory.h"

class Entity;
class ItemBase;
class MonsterType;
class PackedData;
class Player;

struct PersistentPlayer {
    String name;
    int32_t money = 0;
    int32_t level = 0;
    int32_t deathLevelDifficulty = 0;
    Inventory inventory;  // copies of the character's items, owned
    MonsterType* killerType = nullptr;
};

class PersistentPlayerList {
public:
    static constexpr int fileVersion = 101;

    static void create();
    static void destroy();
    static PersistentPlayerList* instance() { return instance_; }

    // "chars/global.pwl" in the user's folder.
    static String getFileName();
    // False when there is no file system or the file read at the last load
    // was refused (it is kept as it is).
    bool save();
    // Replaces the list with the file's entries; a missing file leaves it
    // empty. False when the file was refused.
    bool load();
    void write(PackedData& stream) const;
    // Reads a whole stream into the emptied list; false (the list emptied
    // again) for a refused stream, with a log line naming the file.
    bool read(PackedData& stream, const String& fileName);

    // Records a hardcore character that died; nothing for any other.
    void addFallenPlayer(Player* player, Entity* killer);
    int count() const { return entries.count(); }
    PersistentPlayer* getEntry(int index) const;
    String getName(int index) const;
    MonsterType* getKillerType(int index) const;
    // A hero who fell at a difficulty within [minDifficulty, maxDifficulty]
    // and left something worth taking; -1 when none.
    int pickFallenPlayer(int minDifficulty, int maxDifficulty) const;
    // Up to count items of the entry's groups 1 and above, drawn without
    // repeats; with remove they leave the entry and belong to the caller,
    // without it they stay the entry's.
    void takeItems(int index, int count, bool remove, Array<ItemBase*>& out);
    void clear();
    bool isFileRefused() const { return fileRefused; }

private:
    static bool hasItemsToGive(const PersistentPlayer& entry);
    bool readEntry(PackedData& stream, int version);

    Array<std::unique_ptr<PersistentPlayer>> entries;
    bool fileRefused = false;
    static PersistentPlayerList* instance_;
};
