#pragma once
// The definition database: every definition of the game is an entry of one
// text database read at start-up from the asset folder "Database". Each
// definition file is a sub-database; the list files say which files to load
// under which index, and every other "*.gdb" found there is loaded after them.
//
// Entry ids are sub-database index * 65536 + running number within the file,
// so machines with the same files agree on every id (ids travel in messages
// and saves). The entries of one sub-database stand together in the table.

#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/Containers.h"
#include "foundation/EnumNames.h"
#include "foundation/String.h"

class DatabaseEntry;
class DatabasePairBlocks;
class TextBlock;
class TextParser;

enum class DatabaseEntryType : int32_t {
    None,
    Item,
    MagicModifier,
    Actor,
    MonsterArchetype,
    MonsterType,
    MonsterEnhancement,
    Stat,
    StatusEffect,
    Skill,
    SkillTree,
    Class,
    Info,
    Projectile,
    BehaviorStack,
    BehaviorData,
    Object,
    Covenant,
    CovenantTrait,
    Money,
    Chest,
    Faction,
    QuestItem,
    Quest,
    Area,
    Trap,
    Attachment,
    NpcChat,
    Adventure,
    Unlock,
    Music,
    WorldModifier,
    SpecialRoom,
    Door,
    Personality,
    Activity,
    Crime,
};

constexpr int databaseEntryTypeCount = 37;

// One definition file. Everything but firstEntry and count is fixed when it is made.
class SubDatabase {
public:
    String name;
    int index = 0;
    int companionIndex = -1;  // receives the run-time entries made from this file's entries
    int firstEntry = -1;      // real index of its first entry
    int count = 0;
};

class Database {
public:
    static constexpr int maxSubDatabases = 10000;
    static constexpr int maxEntriesPerSubDatabase = 65536;
    // Entry names, keys and listed file names longer than this are refused.
    static constexpr int maxNameLength = 255;
    // Past this many problems in one file only a summary line is logged.
    static constexpr int maxProblemsLogged = 20;
    // Definition and list files larger than this are not read.
    static constexpr int maxFileSize = 256 * 1024 * 1024;

    static void create();
    static void destroy();
    static Database* instance() { return instance_; }
    // The names of DatabaseEntryType, labelled "DatabaseEntryType"; filled by create.
    static const EnumNames<DatabaseEntryType>& getEntryTypeNames();

    void initialize();
    void loadDatabase();
    // Reads a list file and loads every file it names; appends each name to loadedNames.
    void loadSubDatabaseList(const String& path, Array<String>& loadedNames);
    // index -1: the next free index. companionIndex -1: none.
    void loadSubDatabase(const String& fileName, int index, int companionIndex);
    // loadSubDatabase with the file's text already in memory (null text: an empty file).
    void loadSubDatabaseText(const String& fileName, int index, int companionIndex, const char* text, int length);
    SubDatabase* addSubDatabase(const String& fileName, int index, int companionIndex, int firstEntry);
    // Reads the rest of one entry (its name already read) and adds it.
    void parseEntry(TextParser& parser, const String& entryName);

    // Lookups.
    DatabaseEntry* getEntry(const String& name, const String& prefix = String());
    // The same lookup of a name read in place, with no prefix.
    DatabaseEntry* findEntry(std::string_view name) { return findByName(name.data(), name.size()); }
    DatabaseEntry* getEntryById(int id) const;
    int getRealIndex(int id) const;
    String getEntryString(const String& entryName, const String& key, const String& prefix = String());
    DatabaseEntry* getFirstEntryOfType(DatabaseEntryType type) const;
    DatabaseEntry* getNextEntryOfType(const DatabaseEntry* entry) const;
    // A run-time entry in the companion sub-database of source's file; null when that has none.
    DatabaseEntry* addEntry(const String& name, const DatabaseEntry* source);
    const SubDatabase* getSubDatabaseOfEntry(const DatabaseEntry* entry) const;

    int getEntryCount() const { return entries_.count(); }
    DatabaseEntry* getEntryAt(int realIndex) const;
    int getSubDatabaseCount() const { return subDatabases_.count(); }
    const SubDatabase* getSubDatabase(int index) const;
    int getLastHit() const { return lastHit_; }

    // Whether making 'from' look through 'to' (as its base, or by listing it
    // as overriding or adding to 'from') would let a lookup come back to 'from'.
    static bool wouldLoop(const DatabaseEntry* from, const DatabaseEntry* to);
    // Keeps the name index right when a registered entry changes its name.
    void renameEntry(DatabaseEntry* entry, const String& oldName);

private:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void registerSubDatabase(const String& fileName, int index, int companionIndex);
    // Reads a file's entries. The pairs read view its text, so the database
    // keeps it: file, the block holding text, or with none (the caller's
    // text) a copy.
    void readEntries(const char* text, int length, std::unique_ptr<TextBlock> file);
    // Reads a file of the asset folders whole into block; false when it is
    // missing, empty or too large.
    bool readFile(const String& path, TextBlock& block);
    // The readable text of a file's bytes: up to the first 0xFF byte, with any
    // other control byte but tab and line ends read as a blank (in copy).
    // Shortens length to what is readable; logs what it changed. With
    // copyAlways the text is read from copy in any case, copied in the same
    // pass that checks it.
    const char* prepareText(const char* text, int& length, TextBlock& copy, bool copyAlways);
    // Both answer whether an entry of the same name was there already. The
    // forms with a hash take the name index's hash of the entry's name.
    bool appendEntry(DatabaseEntry* entry);
    bool appendEntry(DatabaseEntry* entry, uint64_t nameHash);
    bool indexEntry(int realIndex);
    bool indexEntry(int realIndex, uint64_t hash);
    void unindexEntry(int realIndex, const String& name);
    DatabaseEntry* findByName(const char* name, size_t length);
    // The slot holding hash, or the empty slot where it would go.
    size_t findNameSlot(uint64_t hash) const;
    // Room for at least count names before the slots fill past half.
    void reserveNames(size_t count);
    // Problems of damaged files: one warning line each, naming the file,
    // then a summary once too many were logged for that file.
    void beginFile(const String& path);
    void reportProblem(const char* format, ...) QM_PRINTF(2, 3);

    // A new entry of the table, from a block of entries made at once: the
    // database owns them all, and a file's entries stand near each other.
    DatabaseEntry* makeEntry();

    Array<DatabaseEntry*> entries_;
    static constexpr size_t entryBlockSize = 256;
    Array<std::unique_ptr<DatabaseEntry[]>> entryBlocks_;
    size_t entryBlockUsed_ = 0;
    // The pairs of the entries read from files, and the text they view: each
    // file's text, kept whole, and the few tokens reading changed (an escaped
    // quote), copied into blocks of their own.
    std::unique_ptr<DatabasePairBlocks> pairBlocks_;
    Array<std::unique_ptr<TextBlock>> fileTexts_;
    Array<std::unique_ptr<char[]>> changedTexts_;
    size_t changedUsed_ = 0;
    size_t changedSize_ = 0;
    // A copy of a changed token where it stays as long as the database.
    const char* keepChangedText(const char* text, size_t length);
    Array<SubDatabase*> subDatabases_;
    SubDatabase* current_ = nullptr;
    int lastHit_ = -1;
    String problemFile_;
    int problemsInFile_ = 0;
    // The name index: the entries under a case-folded hash of their names,
    // in ascending real index. One flat table of slots (open addressing,
    // linear probing, a power of two long), each holding a hash and the first
    // entry under it; the rest follow through nameNext_, one place per entry.
    // Nearly every name has a hash of its own, so a lookup reads one slot
    // and one entry, and indexing an entry allocates nothing.
    struct NameSlot {
        uint64_t hash = 0;
        int32_t first = -1;  // -1: an empty slot
    };
    Array<NameSlot> nameSlots_;
    Array<int32_t> nameNext_;  // by real index: the next entry under the same hash, or -1
    size_t nameSlotsUsed_ = 0;

    static Database* instance_;
};
