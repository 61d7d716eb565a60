#pragma once
// One definition of the database: a name with key/value pairs, an optional
// base entry it inherits from, and the entries that override it or add to it.
//
// A single value is looked for in the overriding entries (in load order),
// then the entry's own pairs, then along the base chain. Lists collect the
// overriding entries' values, or else the added entries', the own values and
// the base chain's, each level after the one before.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "foundation/Containers.h"
#include "foundation/Database.h"
#include "foundation/String.h"

// One key and its value as read. Both are views: a pair read from a file
// into the text the database keeps of it, a pair stored at run time into
// text its entry owns; either lives as long as the entry.
class KeyValue {
public:
    KeyValue() = default;
    KeyValue(const char* key, uint32_t keyLength, const char* value, uint32_t valueLength)
        : key_(key), value_(value), keyLength_(keyLength), valueLength_(valueLength)
    {
    }
    // A copy views the same text and makes its own String when asked; a move
    // takes the String along, so that a reference to it stays good.
    KeyValue(const KeyValue& other) : KeyValue(other.key_, other.keyLength_, other.value_, other.valueLength_) {}
    KeyValue(KeyValue&& other) noexcept;
    KeyValue& operator=(const KeyValue& other);
    KeyValue& operator=(KeyValue&& other) noexcept;
    ~KeyValue() { delete made_.load(std::memory_order_relaxed); }

    std::string_view key() const { return {key_, keyLength_}; }
    std::string_view value() const { return {value_, valueLength_}; }
    // The value as a String, for readers that take one: made on the first
    // ask and kept with the pair.
    const String& valueText() const;

private:
    const char* key_ = "";
    const char* value_ = "";
    uint32_t keyLength_ = 0;
    uint32_t valueLength_ = 0;
    // Made at most once, from any thread that reads the database.
    mutable std::atomic<String*> made_{nullptr};
};

// A key asked of many entries: its text with the hash a lookup needs,
// worked out once where the same key is read again and again.
class DatabaseKey {
public:
    explicit DatabaseKey(const String& text);
    const String& text() const { return text_; }
    uint32_t hash() const { return hash_; }

private:
    String text_;
    uint32_t hash_;
};

class DatabaseEntry {
public:
    DatabaseEntry() = default;
    ~DatabaseEntry();
    DatabaseEntry(const DatabaseEntry&) = delete;
    DatabaseEntry& operator=(const DatabaseEntry&) = delete;

    void setName(const String& name);
    // Applies one key as read from a definition: Base, Type and BaseOnly set
    // the fields, every other key is stored as a pair after those already there.
    void setEntryValue(const String& key, const String& value);

    const String& getName() const { return name_; }
    uint32_t getNameHash() const { return nameHash_; }
    int getId() const { return id_; }
    DatabaseEntry* getBase() const { return base_; }
    bool isBaseOnly() const { return baseOnly_; }
    bool isMadeAtRunTime() const { return madeAtRunTime_; }
    // The own type, else the first type set along the base chain.
    DatabaseEntryType getType() const;
    DatabaseEntryType getOwnType() const { return type_; }
    // Whether other stands on this entry's base chain (the entry itself does not count).
    bool inheritsFrom(const DatabaseEntry* other) const;
    const Array<DatabaseEntry*>& getOverridingEntries() const { return overriding_; }
    const Array<DatabaseEntry*>& getAddedEntries() const { return added_; }
    // The own pairs in the order they were stored, and the key hash of each
    // at the same index.
    std::span<const KeyValue> getKeyValues() const { return {pairs_, pairCount_}; }
    std::span<const uint32_t> getKeyHashes() const { return {pairHashes_, pairCount_}; }

    // Single values. Each getter also takes a DatabaseKey, which reads the
    // same value without hashing the key again.
    const KeyValue* findValue(const String& key) const;
    const KeyValue* findValue(const DatabaseKey& key) const { return findValueHashed(key.text(), key.hash()); }
    bool hasValue(const String& key) const { return findValue(key) != nullptr; }
    // The value found, or the empty text.
    const String& getString(const String& key) const;
    const String& getString(const DatabaseKey& key) const;
    // The default only when there is no value or it is empty; a value that is
    // not a number reads as 0.
    int getInt(const String& key, int defaultValue = 0) const;
    int getInt(const DatabaseKey& key, int defaultValue = 0) const;
    float getFloat(const String& key, float defaultValue = 0.0f) const;
    float getFloat(const DatabaseKey& key, float defaultValue = 0.0f) const;
    bool getBool(const String& key) const { return getInt(key, 0) != 0; }
    bool getBool(const DatabaseKey& key) const { return getInt(key, 0) != 0; }

    // Lists of values, appended to out (emptied first with clear). With
    // onlyIfNone the base chain is asked only while nothing has been found.
    void getValues(const String& key, Array<String>& out, bool clear = true, bool onlyIfNone = false) const;
    void getIntValues(const String& key, Array<int>& out, bool clear = true, bool onlyIfNone = false) const;
    void getFloatValues(const String& key, Array<float>& out, bool clear = true, bool onlyIfNone = false) const;
    void getValues(const DatabaseKey& key, Array<String>& out, bool clear = true, bool onlyIfNone = false) const;
    void getIntValues(const DatabaseKey& key, Array<int>& out, bool clear = true, bool onlyIfNone = false) const;
    void getFloatValues(const DatabaseKey& key, Array<float>& out, bool clear = true, bool onlyIfNone = false) const;
    void getBoolValues(const String& key, Array<bool>& out, bool clear = true, bool onlyIfNone = false) const;
    // The entries the values name; null for a value that names no entry.
    void getEntryValues(const String& key, Array<DatabaseEntry*>& out, bool clear = true,
                        bool onlyIfNone = false) const;

    // A number read from this entry's key that sizes a table or a loop, held
    // at maximum: a larger value gives maximum and a warning naming the entry.
    int clampToMaximum(const String& key, int value, int maximum) const;

    // The readings every typed getter uses: optional sign and decimal digits;
    // the longest decimal prefix (no hex, infinity or NaN forms). 0 when none.
    static int toWholeNumber(std::string_view text);
    static float toDecimal(std::string_view text);
    // Keys match ignoring ASCII case.
    static bool sameKey(std::string_view stored, std::string_view key)
    {
        return equalsNoCase(stored.data(), stored.size(), key.data(), key.size());
    }

    // Visits the entries a single lookup by key searches, in its order: the
    // overriding entries depth first, then the entry itself, then its base.
    // visit(entry) returns true to stop the walk. Chains can be as long as the
    // files make them, so the walk keeps a stack of its own.
    template <typename Visit>
    void walkLookupOrder(Visit&& visit) const;

    // Counts the changes to any definition after it joined the table (a pair
    // stored, an entry renamed, made or joined to another). What is worked out
    // from definitions and kept stays right while the count stays the same.
    static uint64_t definitionChanges() { return definitionChanges_.load(std::memory_order_relaxed); }

private:
    friend class Database;
    friend class DatabasePairBlocks;

    static void noteDefinitionChange() { definitionChanges_.fetch_add(1, std::memory_order_relaxed); }
    static std::atomic<uint64_t> definitionChanges_;

    // setEntryValue on text read in place, copied only into the pair it makes.
    void setEntryValue(const char* key, size_t keyLength, const char* value, size_t valueLength);
    // Applies Base, Type or BaseOnly; false for any other key, which makes a pair.
    // Nearly every key read is none of them, and its length alone says so:
    // that test is made in the reading loop, without a call.
    bool setField(const char* key, size_t keyLength, const char* value, size_t valueLength)
    {
        return (keyLength == 4 || keyLength == 8) && setNamedField(key, keyLength, value, valueLength);
    }
    bool setNamedField(const char* key, size_t keyLength, const char* value, size_t valueLength);
    // The entry's pairs as read from its file, kept by the database's blocks.
    void usePairs(const KeyValue* pairs, const uint32_t* hashes, size_t count);
    const KeyValue* findValueHashed(const String& key, uint32_t hash) const;
    template <typename T, typename Convert>
    void collect(const String& key, uint32_t hash, Array<T>& out, bool onlyIfNone, Convert convert) const;

    String name_;
    uint32_t nameHash_ = 0;
    int id_ = -1;
    DatabaseEntry* base_ = nullptr;
    Array<DatabaseEntry*> overriding_;
    Array<DatabaseEntry*> added_;
    // Pairs are stored while the entry is made and never after it is looked
    // up, so a found pair (and its text) stays where it is. A flat store: an
    // entry holds a handful of pairs, and a scan of their hashes beats a tree.
    // The pairs read from a file stand in the database's blocks and view the
    // text it keeps; a pair stored later copies them into the entry's own
    // lists first, and its text into the entry's own texts.
    const KeyValue* pairs_ = nullptr;
    const uint32_t* pairHashes_ = nullptr;
    size_t pairCount_ = 0;
    // Past a few dozen pairs (the game's rule tables hold hundreds) a scan
    // costs more than a search: (hash << 32 | index), sorted, so that pairs
    // under one hash still come in the order they were stored.
    static constexpr size_t scanLimit = 24;
    // Few entries have pairs of their own or a sorted list: those stand
    // apart, made when first needed, so that the entries a file fills stay
    // small (a load writes every one of them).
    struct OwnPairs {
        Array<KeyValue> pairs;
        Array<uint32_t> hashes;
        Array<uint64_t> sorted;
        // The key and value of each pair stored at run time, one text a pair;
        // list nodes never move, so the pairs' views stay good.
        LinkedList<String> texts;
    };
    std::unique_ptr<OwnPairs> own_;
    OwnPairs& own();
    void storePair(const char* key, size_t keyLength, const char* value, size_t valueLength);
    void sortPairs();
    // Calls visit(index) for each own pair stored under hash, in store order,
    // until it returns true; answers whether it did.
    template <typename Visit>
    bool visitPairs(uint32_t hash, Visit&& visit) const;
    DatabaseEntryType type_ = DatabaseEntryType::None;
    bool baseOnly_ = false;
    bool madeAtRunTime_ = false;
};

// The pairs of the entries read from files, in blocks that stay where they
// are: one allocation for the pairs of many entries instead of two an entry.
// An entry's pairs stand together in one block.
class DatabasePairBlocks {
public:
    // Starts the pairs of the next entry read.
    void beginRun();
    // The key and value are viewed, not copied: the caller keeps their text
    // for as long as the blocks.
    void add(const char* key, size_t keyLength, const char* value, size_t valueLength);
    // Gives the pairs added since beginRun to entry.
    void endRun(DatabaseEntry& entry);

private:
    struct Block {
        Array<KeyValue> pairs;
        Array<uint32_t> hashes;
    };
    static constexpr size_t blockPairs = 1024;
    // Filled up to their capacity and never past it, so that nothing in them moves.
    Array<std::unique_ptr<Block>> blocks_;
    size_t runStart_ = 0;
};

template <typename Visit>
bool DatabaseEntry::visitPairs(uint32_t hash, Visit&& visit) const
{
    if (!own_ || own_->sorted.empty()) {
        const uint32_t* hashes = pairHashes_;
        for (size_t i = 0, n = pairCount_; i < n; ++i)
            if (hashes[i] == hash && visit(i))
                return true;
        return false;
    }
    const Array<uint64_t>& sorted = own_->sorted;
    const uint64_t first = uint64_t(hash) << 32;
    for (auto it = std::lower_bound(sorted.begin(), sorted.end(), first); it != sorted.end() && (*it >> 32) == hash;
         ++it)
        if (visit(size_t(uint32_t(*it))))
            return true;
    return false;
}

template <typename Visit>
void DatabaseEntry::walkLookupOrder(Visit&& visit) const
{
    // Each frame is an entry whose overriding entries are searched up to next.
    struct Frame {
        const DatabaseEntry* entry;
        size_t next;
    };
    // Lookups run every tick: the few frames a chain of overrides needs stay
    // on the stack, and only a deeper chain spills into a list.
    constexpr size_t stackFrames = 8;
    Frame stacked[stackFrames];
    Array<Frame> spilled;
    size_t depth = 0;
    const DatabaseEntry* entry = this;
    size_t next = 0;
    for (;;) {
        if (!entry) {
            if (depth == 0)
                return;
            --depth;
            const Frame& top = depth < stackFrames ? stacked[depth] : spilled.back();
            entry = top.entry;
            next = top.next;
            if (depth >= stackFrames)
                spilled.pop_back();
            continue;
        }
        if (next < entry->overriding_.size()) {
            if (depth < stackFrames)
                stacked[depth] = {entry, next + 1};
            else
                spilled.push_back({entry, next + 1});
            ++depth;
            entry = entry->overriding_[next];
            next = 0;
            continue;
        }
        if (visit(*entry))
            return;
        entry = entry->base_;
        next = 0;
    }
}
