#include "foundation/DatabaseEntry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "foundation/LogSystem.h"
#include "foundation/ZipArchive.h"
#include "platform/PlatformSystem.h"

namespace {

const String emptyText;

// What each byte adds to nameHash: its folded value, read as signed.
struct KeyHashTerms {
    int32_t term[256];
};

constexpr KeyHashTerms makeKeyHashTerms()
{
    KeyHashTerms terms{};
    for (int c = 0; c < 256; ++c)
        terms.term[c] = int32_t(static_cast<signed char>(foldCase(char(c))));
    return terms;
}

constexpr KeyHashTerms keyHashTerms = makeKeyHashTerms();

// nameHash of a key read in place, without making a String of it. Every
// pair read hashes its key: one look-up a byte instead of folding it.
uint32_t keyHash(const char* key, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(key);
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum += uint32_t(keyHashTerms.term[bytes[i]]);
    return sum;
}

}

std::atomic<uint64_t> DatabaseEntry::definitionChanges_{0};

KeyValue::KeyValue(KeyValue&& other) noexcept
    : key_(other.key_),
      value_(other.value_),
      keyLength_(other.keyLength_),
      valueLength_(other.valueLength_),
      made_(other.made_.exchange(nullptr, std::memory_order_relaxed))
{
}

KeyValue& KeyValue::operator=(const KeyValue& other)
{
    if (this != &other)
        *this = KeyValue(other);
    return *this;
}

KeyValue& KeyValue::operator=(KeyValue&& other) noexcept
{
    if (this == &other)
        return *this;
    key_ = other.key_;
    value_ = other.value_;
    keyLength_ = other.keyLength_;
    valueLength_ = other.valueLength_;
    delete made_.exchange(other.made_.exchange(nullptr, std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

const String& KeyValue::valueText() const
{
    if (const String* made = made_.load(std::memory_order_acquire))
        return *made;
    auto* text = new String(value_, valueLength_);
    String* expected = nullptr;
    if (made_.compare_exchange_strong(expected, text, std::memory_order_acq_rel, std::memory_order_acquire))
        return *text;
    // Another thread made it first.
    delete text;
    return *expected;
}

DatabaseKey::DatabaseKey(const String& text) : text_(text), hash_(nameHash(text))
{
}

DatabaseEntry::~DatabaseEntry() = default;

void DatabaseEntry::setName(const String& name)
{
    noteDefinitionChange();
    const String oldName = name_;
    name_ = name;
    nameHash_ = nameHash(name);
    // An entry already in the table is found by name through the database's index.
    if (id_ != -1 && Database::instance())
        Database::instance()->renameEntry(this, oldName);
}

void DatabaseEntry::setEntryValue(const String& key, const String& value)
{
    // The database reads its files through the other form and notes each
    // entry once, when it joins the table.
    noteDefinitionChange();
    setEntryValue(key.data(), key.size(), value.data(), value.size());
}

void DatabaseEntry::setEntryValue(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    if (!setField(key, keyLength, value, valueLength))
        storePair(key, keyLength, value, valueLength);
}

bool DatabaseEntry::setNamedField(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    auto keyIs = [&](std::string_view word) {
        return keyLength == word.size() && std::memcmp(key, word.data(), keyLength) == 0;
    };
    if (keyIs("Base")) {
        // Every entry with a base names it: looked up in place, with no copy of the name.
        Database* database = Database::instance();
        DatabaseEntry* base = database ? database->findEntry(std::string_view(value, valueLength)) : nullptr;
        if (!base)
            PlatformSystem::criticalError(formatString("Couldn't find base %s referenced in %s\n",
                                                       String(value, valueLength).c_str(), name_.c_str()));
        // Only an entry already in the table (made at run time) can be reached
        // from its base; a loop there would never end a lookup.
        if (id_ != -1 && Database::wouldLoop(this, base)) {
            logError("Database entry %s can't have %s as its base: it would inherit from itself\n", name_.c_str(),
                     String(value, valueLength).c_str());
            return true;
        }
        base_ = base;
    } else if (keyIs("Type")) {
        type_ = Database::getEntryTypeNames().nameToNum(String(value, valueLength), false, false);
    } else if (keyIs("BaseOnly")) {
        baseOnly_ = toWholeNumber(String(value, valueLength)) != 0;
    } else {
        return false;
    }
    return true;
}

DatabaseEntry::OwnPairs& DatabaseEntry::own()
{
    if (!own_)
        own_ = std::make_unique<OwnPairs>();
    return *own_;
}

void DatabaseEntry::storePair(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    if (keyLength > UINT32_MAX || valueLength > UINT32_MAX) {
        logError("Database entry %s: a value of %zu bytes is too long to store\n", name_.c_str(), valueLength);
        return;
    }
    const uint32_t hash = keyHash(key, keyLength);
    OwnPairs& own = this->own();
    // Copied first, into a text of the entry's own: the key and value may be
    // another pair's, and views of anything else could outlive it.
    String& text = own.texts.emplace_back(key, keyLength);
    text.append(value, valueLength);
    Array<KeyValue>& pairs = own.pairs;
    Array<uint32_t>& hashes = own.hashes;
    // Pairs read from a file stay in the database's block, which keeps them
    // there for others; the entry's own lists take them over.
    if (pairs.size() != pairCount_) {
        pairs.assign(pairs_, pairs_ + pairCount_);
        hashes.assign(pairHashes_, pairHashes_ + pairCount_);
    }
    // Pairs under one key keep the order they were stored in.
    pairs.emplace_back(text.data(), uint32_t(keyLength), text.data() + keyLength, uint32_t(valueLength));
    hashes.push_back(hash);
    pairs_ = pairs.data();
    pairHashes_ = hashes.data();
    pairCount_ = pairs.size();
    if (pairCount_ <= scanLimit)
        return;
    if (own.sorted.empty()) {
        sortPairs();
        return;
    }
    // The new index is the largest, so it goes after every pair of its hash.
    const uint64_t at = uint64_t(hash) << 32 | (pairCount_ - 1);
    own.sorted.insert(std::upper_bound(own.sorted.begin(), own.sorted.end(), at), at);
}

void DatabaseEntry::usePairs(const KeyValue* pairs, const uint32_t* hashes, size_t count)
{
    own_.reset();
    pairs_ = count ? pairs : nullptr;
    pairHashes_ = count ? hashes : nullptr;
    pairCount_ = count;
    if (count > scanLimit)
        sortPairs();
}

void DatabaseEntry::sortPairs()
{
    Array<uint64_t>& sorted = own().sorted;
    sorted.clear();
    sorted.reserve(pairCount_ * 2);
    for (size_t i = 0; i < pairCount_; ++i)
        sorted.push_back(uint64_t(pairHashes_[i]) << 32 | i);
    std::sort(sorted.begin(), sorted.end());
}

// ---------------------------------------------------------------------------
// The pair blocks

void DatabasePairBlocks::beginRun()
{
    runStart_ = blocks_.empty() ? 0 : blocks_.back()->pairs.size();
}

void DatabasePairBlocks::add(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    Block* block = blocks_.empty() ? nullptr : blocks_.back().get();
    if (!block || block->pairs.size() == block->pairs.capacity()) {
        // A full block: the entry's pairs so far move to the next one with it,
        // so that they still stand together.
        const size_t run = block ? block->pairs.size() - runStart_ : 0;
        auto next = std::make_unique<Block>();
        const size_t capacity = std::max(blockPairs, run * 2);
        next->pairs.reserve(capacity);
        next->hashes.reserve(capacity);
        if (block) {
            for (size_t i = runStart_; i < block->pairs.size(); ++i) {
                next->pairs.push_back(std::move(block->pairs[i]));
                next->hashes.push_back(block->hashes[i]);
            }
            block->pairs.erase(block->pairs.begin() + std::ptrdiff_t(runStart_), block->pairs.end());
            block->hashes.erase(block->hashes.begin() + std::ptrdiff_t(runStart_), block->hashes.end());
            if (block->pairs.empty())
                blocks_.pop_back();
        }
        blocks_.push_back(std::move(next));
        block = blocks_.back().get();
        runStart_ = 0;
    }
    block->pairs.emplace_back(key, uint32_t(keyLength), value, uint32_t(valueLength));
    block->hashes.push_back(keyHash(key, keyLength));
}

void DatabasePairBlocks::endRun(DatabaseEntry& entry)
{
    if (blocks_.empty()) {
        entry.usePairs(nullptr, nullptr, 0);
        return;
    }
    Block& block = *blocks_.back();
    entry.usePairs(block.pairs.data() + runStart_, block.hashes.data() + runStart_, block.pairs.size() - runStart_);
    runStart_ = block.pairs.size();
}

DatabaseEntryType DatabaseEntry::getType() const
{
    for (const DatabaseEntry* entry = this; entry; entry = entry->base_)
        if (entry->type_ != DatabaseEntryType::None)
            return entry->type_;
    return DatabaseEntryType::None;
}

bool DatabaseEntry::inheritsFrom(const DatabaseEntry* other) const
{
    if (!other)
        return false;
    for (const DatabaseEntry* entry = base_; entry; entry = entry->base_)
        if (entry == other)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Single values

const KeyValue* DatabaseEntry::findValueHashed(const String& key, uint32_t hash) const
{
    const KeyValue* found = nullptr;
    walkLookupOrder([&](const DatabaseEntry& entry) {
        return entry.visitPairs(hash, [&](size_t i) {
            if (!sameKey(entry.pairs_[i].key(), key))
                return false;
            found = &entry.pairs_[i];
            return true;
        });
    });
    return found;
}

const KeyValue* DatabaseEntry::findValue(const String& key) const
{
    return findValueHashed(key, nameHash(key));
}

namespace {

const String& textOf(const KeyValue* found)
{
    return found ? found->valueText() : emptyText;
}

int wholeNumberOf(const KeyValue* found, int defaultValue)
{
    if (!found || found->value().empty())
        return defaultValue;
    return DatabaseEntry::toWholeNumber(found->value());
}

float decimalOf(const KeyValue* found, float defaultValue)
{
    if (!found || found->value().empty())
        return defaultValue;
    return DatabaseEntry::toDecimal(found->value());
}

}  // namespace

const String& DatabaseEntry::getString(const String& key) const
{
    return textOf(findValue(key));
}
const String& DatabaseEntry::getString(const DatabaseKey& key) const
{
    return textOf(findValue(key));
}

int DatabaseEntry::getInt(const String& key, int defaultValue) const
{
    return wholeNumberOf(findValue(key), defaultValue);
}

int DatabaseEntry::getInt(const DatabaseKey& key, int defaultValue) const
{
    return wholeNumberOf(findValue(key), defaultValue);
}

float DatabaseEntry::getFloat(const String& key, float defaultValue) const
{
    return decimalOf(findValue(key), defaultValue);
}

float DatabaseEntry::getFloat(const DatabaseKey& key, float defaultValue) const
{
    return decimalOf(findValue(key), defaultValue);
}

int DatabaseEntry::clampToMaximum(const String& key, int value, int maximum) const
{
    if (value <= maximum)
        return value;
    logWarning("Database entry %s: %s %d is above its maximum %d; %d is used\n", name_.c_str(), key.c_str(), value,
               maximum, maximum);
    return maximum;
}

// ---------------------------------------------------------------------------
// Lists

template <typename T, typename Convert>
void DatabaseEntry::collect(const String& key, uint32_t hash, Array<T>& out, bool onlyIfNone, Convert convert) const
{
    // For each entry along a base chain: the overriding entries' lists (which
    // replace everything below when they hold anything), else the added
    // entries' lists, then the own values. The nested lists are walked with a
    // stack of our own, as chains can be as long as the files make them.
    auto collectOwn = [&](const DatabaseEntry* entry) {
        entry->visitPairs(hash, [&](size_t i) {
            if (sameKey(entry->pairs_[i].key(), key))
                out.push_back(convert(entry->pairs_[i].value()));
            return false;
        });
    };
    // Most chains are plain bases with nothing overriding or added: no stack needed.
    bool plain = true;
    for (const DatabaseEntry* entry = this; entry && plain; entry = entry->base_)
        plain = entry->overriding_.empty() && entry->added_.empty();
    if (plain) {
        for (const DatabaseEntry* entry = this; entry; entry = entry->base_) {
            collectOwn(entry);
            if (onlyIfNone && !out.empty())
                return;
        }
        return;
    }

    enum class Stage { Start, Overriding, Added, Values };
    struct Frame {
        const DatabaseEntry* entry;
        Stage stage;
        size_t next;
        size_t before;
    };
    Array<Frame> stack;
    stack.push_back({this, Stage::Start, 0, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const DatabaseEntry* entry = frame.entry;
        switch (frame.stage) {
        case Stage::Start:
            frame.before = out.size();
            frame.next = 0;
            frame.stage = Stage::Overriding;
            break;
        case Stage::Overriding:
            if (frame.next < entry->overriding_.size()) {
                const DatabaseEntry* child = entry->overriding_[frame.next++];
                stack.push_back({child, Stage::Start, 0, 0});
                break;
            }
            // Values from an overriding entry replace everything below it.
            if (!entry->overriding_.empty() && out.size() > frame.before) {
                stack.pop_back();
                break;
            }
            frame.next = 0;
            frame.stage = Stage::Added;
            break;
        case Stage::Added:
            if (frame.next < entry->added_.size()) {
                const DatabaseEntry* child = entry->added_[frame.next++];
                stack.push_back({child, Stage::Start, 0, 0});
                break;
            }
            frame.stage = Stage::Values;
            break;
        case Stage::Values: {
            collectOwn(entry);
            if ((onlyIfNone && !out.empty()) || !entry->base_) {
                stack.pop_back();
                break;
            }
            frame.entry = entry->base_;
            frame.stage = Stage::Start;
            break;
        }
        }
    }
}

void DatabaseEntry::getValues(const String& key, Array<String>& out, bool clear, bool onlyIfNone) const
{
    if (clear)
        out.clear();
    collect(key, nameHash(key), out, onlyIfNone,
            [](std::string_view value) { return String(value.data(), value.size()); });
}

void DatabaseEntry::getIntValues(const String& key, Array<int>& out, bool clear, bool onlyIfNone) const
{
    if (clear)
        out.clear();
    collect(key, nameHash(key), out, onlyIfNone, [](std::string_view value) { return toWholeNumber(value); });
}

void DatabaseEntry::getFloatValues(const String& key, Array<float>& out, bool clear, bool onlyIfNone) const
{
    if (clear)
        out.clear();
    collect(key, nameHash(key), out, onlyIfNone, [](std::string_view value) { return toDecimal(value); });
}

void DatabaseEntry::getValues(const DatabaseKey& key, Array<String>& out, bool clear, bool onlyIfNone) const
{
    if (clear)
        out.clear();
    collect(key.text(), key.hash(), out, onlyIfNone,
            [](std::string_view value) { return String(value.data(), value.size()); });
}

void DatabaseEntry::getIntValues(const DatabaseKey& key, Array<int>& out, bool clear, bool onlyIfNone) const
{
    if (clear)
        out.clear();
    collect(key.text(), key.hash(), out, onlyIfNone, [](std::string_view value) { return toWholeNumber(value); });
}

void DatabaseEntry::getFloatValues(const DatabaseKey& key, Array<float>& out, bool clear, bool onlyIfNone) const
{
    if (clear)
        out.clear();
    collect(key.text(), key.hash(), out, onlyIfNone, [](std::string_view value) { return toDecimal(value); });
}

void DatabaseEntry::getBoolValues(const String& key, Array<bool>& out, bool clear, bool onlyIfNone) const
{
    if (clear)
        out.clear();
    collect(key, nameHash(key), out, onlyIfNone, [](std::string_view value) { return toWholeNumber(value) != 0; });
}

void DatabaseEntry::getEntryValues(const String& key, Array<DatabaseEntry*>& out, bool clear, bool onlyIfNone) const
{
    Array<String> names;
    getValues(key, names, clear, onlyIfNone);
    if (clear)
        out.clear();
    Database* database = Database::instance();
    for (const String& name : names)
        out.push_back(database ? database->getEntry(name) : nullptr);
}

// ---------------------------------------------------------------------------
// Readings

int DatabaseEntry::toWholeNumber(std::string_view text)
{
    // Read in place: a value read is most often a number, and a copy to make
    // a String of it would cost more than the reading.
    return parseWholeNumber(text);
}

float DatabaseEntry::toDecimal(std::string_view text)
{
    // The reading needs a terminating zero; a number fits a String's own room.
    return parseDecimal(String(text.data(), text.size()));
}
