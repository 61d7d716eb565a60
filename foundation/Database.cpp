#include "foundation/Database.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/MemorySystem.h"
#include "foundation/TextParser.h"
#include "platform/PlatformSystem.h"

Database* Database::instance_ = nullptr;

namespace {

// Exists from program start; the database's constructor fills it.
EnumNames<DatabaseEntryType> entryTypeNames;

// clang-format off
const char* const entryTypeNameList[databaseEntryTypeCount] = {
    "None", "Item", "MagicModifier", "Actor", "MonsterArchetype", "MonsterType",
    "MonsterEnhancement", "Stat", "StatusEffect", "Skill", "SkillTree", "Class",
    "Info", "Projectile", "BehaviorStack", "BehaviorData", "Object", "Covenant",
    "CovenantTrait", "Money", "Chest", "Faction", "QuestItem", "Quest",
    "Area", "Trap", "Attachment", "NpcChat", "Adventure", "Unlock",
    "Music", "WorldModifier", "SpecialRoom", "Door", "Personality", "Activity",
    "Crime",
};
// clang-format on

const char* const listFileName = "Database/database.dbl";
const char* const expansionListFileName = "Database/databaseExp1.dbl";

bool isStrayControl(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// The place of the first byte that ends the text (0xFF) or is a stray
// control byte, or length: one pass over a file that has neither. Runs of
// text are tested a block at a time, without a branch per byte. With copy,
// the bytes before that place are copied there too, in the same pass.
int findNotText(const char* text, int length, char* copy)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    int i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a test: a byte below 0x20 other than tab and the line
    // ends, or 0xFF, stops the run.
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i carriage = _mm_set1_epi8('\r');
    const __m128i end = _mm_set1_epi8(char(0xFF));
    const __m128i belowBlank = _mm_set1_epi8(0x1F);
    auto load = [bytes](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)); };
    auto keep = [copy](int at, __m128i x) {
        if (copy)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + at), x);
    };
    auto stops = [&](__m128i x) {
        // Unsigned x <= 0x1F: the saturating difference is zero.
        const __m128i control = _mm_cmpeq_epi8(_mm_subs_epu8(x, belowBlank), _mm_setzero_si128());
        const __m128i allowed = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, newline)),
                                             _mm_cmpeq_epi8(x, carriage));
        return _mm_or_si128(_mm_andnot_si128(allowed, control), _mm_cmpeq_epi8(x, end));
    };
    // Files are nearly always clean: four tests share one branch, and the
    // sixteen-byte loop after it finds the block that stopped them.
    for (; i + 64 <= length; i += 64) {
        const __m128i a = load(i);
        const __m128i b = load(i + 16);
        const __m128i c = load(i + 32);
        const __m128i d = load(i + 48);
        const __m128i stop = _mm_or_si128(_mm_or_si128(stops(a), stops(b)), _mm_or_si128(stops(c), stops(d)));
        if (_mm_movemask_epi8(stop) != 0)
            break;
        keep(i, a);
        keep(i + 16, b);
        keep(i + 32, c);
        keep(i + 48, d);
    }
    for (; i + 16 <= length; i += 16) {
        const __m128i x = load(i);
        if (_mm_movemask_epi8(stops(x)) != 0)
            break;
        keep(i, x);
    }
#endif
    constexpr int block = 64;
    for (; i + block <= length; i += block) {
        // Byte-wide flags, so that the compiler tests many bytes per instruction.
        uint8_t any = 0;
        for (int j = 0; j < block; ++j) {
            const uint8_t c = bytes[i + j];
            any |= uint8_t((c < 0x20) & (c != '\t') & (c != '\n') & (c != '\r')) | uint8_t(c == 0xFF);
        }
        if (any)
            break;
        if (copy)
            std::memcpy(copy + i, text + i, size_t(block));
    }
    for (; i < length; ++i) {
        if (isStrayControl(bytes[i]) || bytes[i] == 0xFF)
            return i;
        if (copy)
            copy[i] = text[i];
    }
    return length;
}

// Eight bytes with 'A' to 'Z' made 'a' to 'z', the rest as they were: the
// folding of foldCase, eight at a time.
uint64_t foldWord(uint64_t word)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t tops = 0x8080808080808080ull;
    const uint64_t low7 = word & ~tops;
    const uint64_t fromA = low7 + (0x80 - 'A') * ones;      // top bit: at least 'A'
    const uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * ones;  // top bit: past 'Z'
    const uint64_t upper = fromA & ~pastZ & ~word & tops;   // and not above 127
    return word | (upper >> 2);
}

// The name index's hash: names equal ignoring case hash alike. Eight bytes a
// step, since every entry read and every lookup by name hashes one.
uint64_t nameIndexHash(const char* text, size_t length)
{
    constexpr uint64_t multiplier = 0x9E3779B97F4A7C15ull;
    uint64_t hash = length * multiplier;
    auto mix = [&hash](uint64_t word) {
        hash = (hash ^ foldWord(word)) * multiplier;
        hash ^= hash >> 29;
    };
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        mix(word);
    }
    if (i < length) {
        uint64_t word = 0;
        for (size_t j = 0; i + j < length; ++j)
            word |= uint64_t(static_cast<unsigned char>(text[i + j])) << (8 * j);
        mix(word);
    }
    // Every bit of the names into the low bits that pick a slot.
    hash *= 0xBF58476D1CE4E5B9ull;
    return hash ^ (hash >> 31);
}

size_t slotOfHash(uint64_t hash, size_t mask)
{
    return size_t(hash ^ (hash >> 29)) & mask;
}

// A name cut for a log line, so that a runaway token does not flood the log.
String shortName(const String& name)
{
    return name.size() <= 40 ? name : String(name.substr(0, 40) + "...");
}

}

// Definition text held while a file loads, counted under General in the
// memory statistics as the engine's other buffers are.
class TextBlock {
public:
    TextBlock() = default;
    ~TextBlock() { MemorySystem::free(data_); }
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    char* allocate(int length)
    {
        MemorySystem::free(data_);
        data_ = length > 0 ? static_cast<char*>(MemorySystem::allocate(size_t(length), MemoryCategory::General))
                           : nullptr;
        length_ = data_ ? length : 0;
        return data_;
    }
    char* data() const { return data_; }
    int length() const { return length_; }

private:
    char* data_ = nullptr;
    int length_ = 0;
};

// ---------------------------------------------------------------------------
// Life

Database::Database() : pairBlocks_(std::make_unique<DatabasePairBlocks>())
{
    entryTypeNames.setup("DatabaseEntryType", databaseEntryTypeCount, DatabaseEntryType::None);
    for (int i = 0; i < databaseEntryTypeCount; ++i)
        entryTypeNames.set(DatabaseEntryType(i), entryTypeNameList[i]);
}

Database::~Database()
{
    subDatabases_.deleteMembers();
}

DatabaseEntry* Database::makeEntry()
{
    if (entryBlocks_.empty() || entryBlockUsed_ == entryBlockSize) {
        // Every member has its own initialiser: zeroing the block first is wasted work.
        entryBlocks_.push_back(std::make_unique_for_overwrite<DatabaseEntry[]>(entryBlockSize));
        entryBlockUsed_ = 0;
    }
    return &entryBlocks_.back()[entryBlockUsed_++];
}

void Database::create()
{
    if (!instance_)
        instance_ = new Database();
}

void Database::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

const EnumNames<DatabaseEntryType>& Database::getEntryTypeNames()
{
    return entryTypeNames;
}

void Database::initialize()
{
    loadDatabase();
}

// ---------------------------------------------------------------------------
// Loading

void Database::loadDatabase()
{
    Array<String> loaded;
    loadSubDatabaseList(listFileName, loaded);
    PlatformSystem* platform = PlatformSystem::instance();
    if (platform && platform->isExpansionPresent(1))
        loadSubDatabaseList(expansionListFileName, loaded);

    Array<String> found;
    if (FileSystem* fileSystem = FileSystem::instance())
        fileSystem->listFiles("Database", "gdb", found, DirAssets, false, false, true, false);
    std::stable_sort(found.begin(), found.end(),
                     [](const String& a, const String& b) { return a.compareNoCase(b) < 0; });
    for (const String& name : found) {
        if (loaded.find(name) != -1)
            continue;
        loaded.push_back(name);
        loadSubDatabase(name, -1, -1);
    }
}

void Database::loadSubDatabaseList(const String& path, Array<String>& loadedNames)
{
    TextBlock file;
    if (!readFile(path, file))
        PlatformSystem::criticalError(formatString("Couldn't find %s!\n", path.c_str()));

    beginFile(path);
    TextBlock cleaned;
    int length = file.length();
    const char* text = prepareText(file.data(), length, cleaned, false);
    TextParser parser;
    parser.setBuffer(text, length, false);
    String name;
    while (parser.readToken(name, true)) {
        int index = parser.getInt(false);
        int companionIndex = -1;
        parser.readInt(companionIndex, false);
        // Nothing else belongs on the line; left there it would be read as the next file's name.
        String extra;
        while (parser.readToken(extra, false))
            reportProblem("ignored %s at the end of the line of %s", shortName(extra).c_str(), shortName(name).c_str());
        if (name.empty()) {
            reportProblem("a line names no file; it is skipped");
            continue;
        }
        if (name.length() > maxNameLength) {
            reportProblem("file name %s is longer than %d characters; the line is skipped", shortName(name).c_str(),
                          maxNameLength);
            continue;
        }
        const int listProblems = problemsInFile_;
        loadSubDatabase(name, index, companionIndex);
        loadedNames.push_back(name);
        problemFile_ = path;
        problemsInFile_ = listProblems;
    }
}

void Database::loadSubDatabase(const String& fileName, int index, int companionIndex)
{
    registerSubDatabase(fileName, index, companionIndex);

    const String path = "Database/" + fileName;
    auto file = std::make_unique<TextBlock>();
    if (!readFile(path, *file)) {
        // An empty file is a valid empty sub-database; a missing one is a mistake in the list.
        FileSystem* fileSystem = FileSystem::instance();
        if (!fileSystem || !fileSystem->fileExists(path, DirAssets))
            logWarning("Database file %s is missing; sub-database %d stays empty\n", path.c_str(), current_->index);
        return;
    }
    const char* text = file->data();
    const int length = file->length();
    readEntries(text, length, std::move(file));
}

bool Database::readFile(const String& path, TextBlock& block)
{
    FileSystem* fileSystem = FileSystem::instance();
    GenericFile* file = fileSystem ? fileSystem->openForRead(path, DirAssets) : nullptr;
    if (!file)
        return false;
    const int size = fileSystem->getFileSize(file);
    int length = 0;
    if (size > maxFileSize)
        logWarning("Database file %s is larger than %d bytes; it is not read\n", path.c_str(), maxFileSize);
    else if (size > 0 && block.allocate(size))
        length = fileSystem->readBytes(file, block.data(), size);
    fileSystem->closeFile(file);
    if (length <= 0) {
        block.allocate(0);
        return false;
    }
    if (length != size)
        logWarning("Read %d of %d bytes of %s\n", length, size, path.c_str());
    return true;
}

void Database::loadSubDatabaseText(const String& fileName, int index, int companionIndex, const char* text, int length)
{
    registerSubDatabase(fileName, index, companionIndex);
    // The caller keeps its text only for the call: reading copies it.
    if (text && length > 0)
        readEntries(text, length, nullptr);
}

void Database::registerSubDatabase(const String& fileName, int index, int companionIndex)
{
    if (companionIndex != -1)
        addSubDatabase(fileName, companionIndex, -1, -1);
    if (index == -1)
        index = subDatabases_.count();
    current_ = addSubDatabase(fileName, index, companionIndex, entries_.count());
}

SubDatabase* Database::addSubDatabase(const String& fileName, int index, int companionIndex, int firstEntry)
{
    if (index < 0 || index >= maxSubDatabases)
        PlatformSystem::criticalError(formatString("SubDatabase %s index %d out of range!", fileName.c_str(), index));
    if (subDatabases_.count() <= index)
        subDatabases_.resize(size_t(index) + 1, nullptr);
    if (subDatabases_[index])
        PlatformSystem::criticalError(
            formatString("SubDatabase %s has a duplicate index %d!", fileName.c_str(), index));
    SubDatabase* sub = new SubDatabase();
    sub->name = fileName;
    sub->index = index;
    sub->companionIndex = companionIndex;
    sub->firstEntry = firstEntry;
    sub->count = 0;
    subDatabases_[index] = sub;
    return sub;
}

const char* Database::prepareText(const char* text, int& length, TextBlock& copy, bool copyAlways)
{
    if (!text || length <= 0) {
        length = 0;
        return text;
    }
    char* copied = copyAlways ? copy.allocate(length) : nullptr;
    if (copyAlways && !copied) {
        reportProblem("no memory to keep its text; nothing is read");
        length = 0;
        return nullptr;
    }
    // Copied up to the first byte that is not text.
    const int first = findNotText(text, length, copied);
    const char* const read = copied ? copied : text;
    if (first == length)
        return read;
    if (const void* end = std::memchr(text + first, 0xFF, size_t(length - first))) {
        const int at = int(static_cast<const char*>(end) - text);
        reportProblem("byte %d is not text; reading stops there", at);
        length = at;
        if (at == first)
            return read;
    }

    // A stray control byte (a form feed left by an editor, say) must not cost
    // the rest of the file: it reads as a blank, in a copy of the text.
    char* blanked = copied ? copied : copy.allocate(length);
    if (!blanked) {
        reportProblem("no memory to read past the control byte at byte %d; reading stops there", first);
        length = first;
        return text;
    }
    const int done = copied ? first : 0;
    std::memcpy(blanked + done, text + done, size_t(length - done));
    int count = 0;
    for (int i = first; i < length; ++i) {
        if (isStrayControl(static_cast<unsigned char>(blanked[i]))) {
            blanked[i] = ' ';
            ++count;
        }
    }
    const int line = 1 + int(std::count(text, text + first, '\n'));
    if (count == 1)
        reportProblem("control byte 0x%02X on line %d is read as a blank", unsigned(uint8_t(text[first])), line);
    else
        reportProblem("control byte 0x%02X on line %d and %d more are read as blanks", unsigned(uint8_t(text[first])),
                      line, count - 1);
    return blanked;
}

void Database::readEntries(const char* text, int length, std::unique_ptr<TextBlock> file)
{
    beginFile("Database/" + current_->name);
    auto cleaned = std::make_unique<TextBlock>();
    text = prepareText(text, length, *cleaned, !file);
    // Kept whether or not it holds any pair: the text read, which is the copy
    // when one was made (of the caller's text, or with control bytes blanked).
    std::unique_ptr<TextBlock> kept = cleaned->data() && text == cleaned->data() ? std::move(cleaned) : std::move(file);
    if (kept)
        fileTexts_.push_back(std::move(kept));
    // Room for about as many names as a file of this size usually holds, so
    // that the name index seldom grows while it loads (and then at least twofold).
    reserveNames(nameSlotsUsed_ + size_t(length) / 128);
    TextParser parser;
    parser.setBuffer(text, length, false);
    String name;
    String scratch;
    const char* token = nullptr;
    size_t tokenLength = 0;
    while (parser.readTokenView(token, tokenLength, scratch, true)) {
        name.assign(token, tokenLength);
        if (current_->count >= maxEntriesPerSubDatabase) {
            reportProblem("more than %d entries; the rest are skipped", maxEntriesPerSubDatabase);
            break;
        }
        parseEntry(parser, name);
    }
}

void Database::parseEntry(TextParser& parser, const String& entryName)
{
    if (!current_) {
        logError("Database entry %s read outside any definition file; it is skipped\n", shortName(entryName).c_str());
        return;
    }

    // Keys and values are read in place in the text; only the pair stored copies them.
    String keyScratch;
    String valueScratch;
    const char* token = nullptr;
    size_t tokenLength = 0;
    parser.readTokenView(token, tokenLength, keyScratch, true);
    auto tokenIs = [&](const char* word) { return equalsNoCase(token, tokenLength, word, std::strlen(word)); };
    String target;
    const char* relation = nullptr;
    if (tokenIs("overrides"))
        relation = "overrides";
    else if (tokenIs("addsTo"))
        relation = "addsTo";
    if (relation) {
        target = parser.getToken(false);
        if (target.empty())
            reportProblem("entry %s names no entry after %s", shortName(entryName).c_str(), relation);
        parser.readTokenView(token, tokenLength, keyScratch, true);
    }
    // The brace is taken as read; a wrong token is only worth a line.
    if (tokenLength > 0 && !(tokenLength == 1 && token[0] == '{'))
        reportProblem("expected { after entry %s but found %s", shortName(entryName).c_str(),
                      shortName(String(token, tokenLength)).c_str());

    const bool tooLong = entryName.length() > maxNameLength;
    if (tooLong)
        reportProblem("entry name %s is longer than %d characters; the entry is skipped", shortName(entryName).c_str(),
                      maxNameLength);

    // The name's slot is read when the entry joins the table, after its pairs:
    // asked for now, it is seldom still on its way from memory by then.
    const uint64_t hash = nameIndexHash(entryName.data(), entryName.size());
    if (!nameSlots_.empty())
        __builtin_prefetch(&nameSlots_[slotOfHash(hash, nameSlots_.size() - 1)]);

    // A name too long makes no entry: its pairs are read past and dropped.
    DatabaseEntry* entry = tooLong ? nullptr : makeEntry();
    if (entry) {
        // Not in the table yet: no index to keep, and joining it (appendEntry)
        // counts as the change.
        entry->name_ = entryName;
        entry->nameHash_ = nameHash(entryName);
    }
    pairBlocks_->beginRun();
    for (;;) {
        const char* key = nullptr;
        size_t keyLength = 0;
        if (!parser.readTokenView(key, keyLength, keyScratch, true)) {
            reportProblem("entry %s has no closing brace", shortName(entryName).c_str());
            break;
        }
        if (keyLength == 1 && key[0] == '}')
            break;
        if (keyLength == 0) {
            reportProblem("entry %s has an empty key; the entry ends there", shortName(entryName).c_str());
            break;
        }
        const char* value = nullptr;
        size_t valueLength = 0;
        if (!parser.readTokenView(value, valueLength, valueScratch, false)) {
            reportProblem("key %s of entry %s has no value on its line; the entry ends there",
                          shortName(String(key, keyLength)).c_str(), shortName(entryName).c_str());
            break;
        }
        if (!entry)
            continue;
        if (keyLength > size_t(maxNameLength)) {
            reportProblem("key %s of entry %s is longer than %d characters; the pair is skipped",
                          shortName(String(key, keyLength)).c_str(), shortName(entryName).c_str(), maxNameLength);
            continue;
        }
        if (entry->setField(key, keyLength, value, valueLength))
            continue;
        // A token stands in its scratch text only when reading changed it.
        if (key == keyScratch.data())
            key = keepChangedText(key, keyLength);
        if (value == valueScratch.data())
            value = keepChangedText(value, valueLength);
        pairBlocks_->add(key, keyLength, value, valueLength);
    }
    if (!entry)
        return;
    pairBlocks_->endRun(*entry);

    // The target is looked up before the entry joins the table, so that an
    // entry named like its target never finds itself.
    DatabaseEntry* targetEntry = target.empty() ? nullptr : getEntry(target);

    entry->id_ = current_->index * maxEntriesPerSubDatabase + current_->count;
    ++current_->count;
    if (current_->firstEntry == -1)
        current_->firstEntry = entries_.count();
    if (appendEntry(entry, hash))
        reportProblem("entry %s has the same name as an earlier entry", shortName(entryName).c_str());

    if (!targetEntry)
        return;
    // A lookup on the target would run into the new entry and, through it, back to the target.
    if (wouldLoop(targetEntry, entry)) {
        reportProblem("\"%s %s %s\" would make lookups go round in a loop; %s stays an ordinary entry",
                      shortName(entryName).c_str(), relation, shortName(target).c_str(), shortName(entryName).c_str());
        return;
    }
    DatabaseEntry::noteDefinitionChange();
    if (relation[0] == 'o')
        targetEntry->overriding_.push_back(entry);
    else
        targetEntry->added_.push_back(entry);
}

const char* Database::keepChangedText(const char* text, size_t length)
{
    if (length == 0)
        return "";
    if (changedSize_ - changedUsed_ < length) {
        // Such tokens are rare: a block holds many, and a long one gets its own.
        constexpr size_t blockSize = 16 * 1024;
        changedSize_ = std::max(blockSize, length);
        changedTexts_.push_back(std::make_unique_for_overwrite<char[]>(changedSize_));
        changedUsed_ = 0;
    }
    char* copy = changedTexts_.back().get() + changedUsed_;
    std::memcpy(copy, text, length);
    changedUsed_ += length;
    return copy;
}

void Database::beginFile(const String& path)
{
    problemFile_ = path;
    problemsInFile_ = 0;
}

void Database::reportProblem(const char* format, ...)
{
    if (problemsInFile_ > maxProblemsLogged)
        return;
    ++problemsInFile_;
    if (problemsInFile_ > maxProblemsLogged) {
        logWarning("Database file %s: further problems are not shown\n", problemFile_.c_str());
        return;
    }
    va_list args;
    va_start(args, format);
    const String text = formatStringV(format, args);
    va_end(args);
    logWarning("Database file %s: %s\n", problemFile_.c_str(), text.c_str());
}

// ---------------------------------------------------------------------------
// The name index

bool Database::appendEntry(DatabaseEntry* entry)
{
    return appendEntry(entry, nameIndexHash(entry->name_.data(), entry->name_.size()));
}

bool Database::appendEntry(DatabaseEntry* entry, uint64_t nameHash)
{
    // A new name can change what any lookup by name finds.
    DatabaseEntry::noteDefinitionChange();
    entries_.push_back(entry);
    return indexEntry(entries_.count() - 1, nameHash);
}

size_t Database::findNameSlot(uint64_t hash) const
{
    const size_t mask = nameSlots_.size() - 1;
    size_t slot = slotOfHash(hash, mask);
    while (nameSlots_[slot].first != -1 && nameSlots_[slot].hash != hash)
        slot = (slot + 1) & mask;
    return slot;
}

void Database::reserveNames(size_t count)
{
    size_t size = nameSlots_.empty() ? 64 : nameSlots_.size();
    while (count * 2 > size)
        size *= 2;
    if (size == nameSlots_.size())
        return;
    Array<NameSlot> old(size, NameSlot{});
    old.swap(nameSlots_);
    for (const NameSlot& slot : old)
        if (slot.first != -1)
            nameSlots_[findNameSlot(slot.hash)] = slot;
}

bool Database::indexEntry(int realIndex)
{
    const String& name = entries_[realIndex]->name_;
    return indexEntry(realIndex, nameIndexHash(name.data(), name.size()));
}

bool Database::indexEntry(int realIndex, uint64_t hash)
{
    const String& name = entries_[realIndex]->name_;
    reserveNames(nameSlotsUsed_ + 1);
    if (nameNext_.size() < entries_.size())
        nameNext_.resize(entries_.size(), -1);
    NameSlot& slot = nameSlots_[findNameSlot(hash)];
    if (slot.first == -1) {
        slot.hash = hash;
        slot.first = realIndex;
        nameNext_[realIndex] = -1;
        ++nameSlotsUsed_;
        return false;
    }
    bool taken = false;
    int32_t* link = &slot.first;
    for (int32_t other = slot.first; other != -1; other = nameNext_[other]) {
        // Listed twice, the entry would close its chain into a loop.
        if (other == realIndex)
            return taken;
        const String& otherName = entries_[other]->name_;
        taken = taken || equalsNoCase(otherName.data(), otherName.size(), name.data(), name.size());
        if (other < realIndex)
            link = &nameNext_[other];
    }
    nameNext_[realIndex] = *link;
    *link = realIndex;
    return taken;
}

void Database::unindexEntry(int realIndex, const String& name)
{
    if (nameSlots_.empty())
        return;
    size_t at = findNameSlot(nameIndexHash(name.data(), name.size()));
    int32_t* link = &nameSlots_[at].first;
    while (*link != -1 && *link != realIndex)
        link = &nameNext_[*link];
    if (*link == -1)
        return;
    *link = nameNext_[realIndex];
    nameNext_[realIndex] = -1;
    if (nameSlots_[at].first != -1)
        return;
    // The hash's last entry left: close the gap by moving back each later
    // slot of the probe run that may stand at the emptied one, so that no
    // lookup stops short at it.
    --nameSlotsUsed_;
    const size_t mask = nameSlots_.size() - 1;
    for (size_t next = (at + 1) & mask; nameSlots_[next].first != -1; next = (next + 1) & mask) {
        const size_t home = slotOfHash(nameSlots_[next].hash, mask);
        // Whether home lies cyclically in (at, next]: then the slot stays.
        const bool stays = at <= next ? (at < home && home <= next) : (at < home || home <= next);
        if (stays)
            continue;
        nameSlots_[at] = nameSlots_[next];
        nameSlots_[next] = NameSlot{};
        at = next;
    }
}

void Database::renameEntry(DatabaseEntry* entry, const String& oldName)
{
    if (!entry)
        return;
    int realIndex = getRealIndex(entry->id_);
    if (realIndex < 0 || realIndex >= entries_.count() || entries_[realIndex] != entry)
        return;
    unindexEntry(realIndex, oldName);
    indexEntry(realIndex);
}

DatabaseEntry* Database::findByName(const char* name, size_t length)
{
    if (length == 0)
        return nullptr;
    if (nameSlots_.empty())
        return nullptr;
    const NameSlot& slot = nameSlots_[findNameSlot(nameIndexHash(name, length))];
    if (slot.first == -1)
        return nullptr;

    // As a scan from the first entry of the last hit's file to the end, then
    // from the start: entries of one file are usually looked up together.
    int start = 0;
    if (const SubDatabase* sub = getSubDatabase(lastHit_ < 0 ? -1 : lastHit_ >> 16))
        start = std::max(sub->firstEntry, 0);
    DatabaseEntry* wrapped = nullptr;
    DatabaseEntry* result = nullptr;
    for (int32_t realIndex = slot.first; realIndex != -1; realIndex = nameNext_[realIndex]) {
        DatabaseEntry* entry = entries_[realIndex];
        if (!equalsNoCase(entry->name_.data(), entry->name_.size(), name, length))
            continue;
        if (realIndex >= start) {
            result = entry;
            break;
        }
        if (!wrapped)
            wrapped = entry;
    }
    if (!result)
        result = wrapped;
    if (result)
        lastHit_ = result->id_;
    return result;
}

bool Database::wouldLoop(const DatabaseEntry* from, const DatabaseEntry* to)
{
    if (!from || !to)
        return false;
    // Every way a lookup goes on from an entry: its overriding and added entries and its base.
    Array<const DatabaseEntry*> pending;
    std::unordered_set<const DatabaseEntry*> seen;
    pending.push_back(to);
    seen.insert(to);
    while (!pending.empty()) {
        const DatabaseEntry* entry = pending.back();
        pending.pop_back();
        if (entry == from)
            return true;
        auto visit = [&](const DatabaseEntry* next) {
            if (next && seen.insert(next).second)
                pending.push_back(next);
        };
        for (const DatabaseEntry* next : entry->overriding_)
            visit(next);
        for (const DatabaseEntry* next : entry->added_)
            visit(next);
        visit(entry->base_);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Lookups

DatabaseEntry* Database::getEntry(const String& name, const String& prefix)
{
    if (prefix.empty())
        return findByName(name.data(), name.size());
    const String full = prefix + name;
    return findByName(full.data(), full.size());
}

int Database::getRealIndex(int id) const
{
    if (id < 0)
        return -1;
    const SubDatabase* sub = getSubDatabase(id >> 16);
    const int running = id & 0xFFFF;
    if (!sub || sub->firstEntry < 0 || running >= sub->count)
        return -1;
    return sub->firstEntry + running;
}

DatabaseEntry* Database::getEntryById(int id) const
{
    if (id == -1)
        return nullptr;
    DatabaseEntry* entry = getEntryAt(getRealIndex(id));
    return entry && entry->id_ == id ? entry : nullptr;
}

String Database::getEntryString(const String& entryName, const String& key, const String& prefix)
{
    DatabaseEntry* entry = getEntry(entryName, prefix);
    return entry ? entry->getString(key) : String();
}

DatabaseEntry* Database::getFirstEntryOfType(DatabaseEntryType type) const
{
    for (DatabaseEntry* entry : entries_)
        if (!entry->baseOnly_ && entry->getType() == type)
            return entry;
    return nullptr;
}

DatabaseEntry* Database::getNextEntryOfType(const DatabaseEntry* entry) const
{
    if (!entry)
        return nullptr;
    const int realIndex = getRealIndex(entry->id_);
    if (realIndex < 0 || getEntryAt(realIndex) != entry)
        return nullptr;
    const DatabaseEntryType type = entry->getType();
    for (int i = realIndex + 1; i < entries_.count(); ++i)
        if (!entries_[i]->baseOnly_ && entries_[i]->getType() == type)
            return entries_[i];
    return nullptr;
}

DatabaseEntry* Database::addEntry(const String& name, const DatabaseEntry* source)
{
    const SubDatabase* from = getSubDatabaseOfEntry(source);
    if (!from || from->companionIndex == -1)
        return nullptr;
    if (from->companionIndex < 0 || from->companionIndex >= subDatabases_.count())
        return nullptr;
    SubDatabase* companion = subDatabases_[from->companionIndex];
    if (!companion)
        return nullptr;
    if (companion->count >= maxEntriesPerSubDatabase) {
        logError("Can't add database entry %s: sub-database %d is full\n", name.c_str(), companion->index);
        return nullptr;
    }
    // Ids find entries by their place in the table, so a companion's entries must stand together.
    if (companion->firstEntry != -1 && companion->firstEntry + companion->count != entries_.count()) {
        logError("Can't add database entry %s: the entries of sub-database %d would not stand together\n", name.c_str(),
                 companion->index);
        return nullptr;
    }
    DatabaseEntry* entry = makeEntry();
    entry->setName(name);
    entry->madeAtRunTime_ = true;
    entry->id_ = companion->index * maxEntriesPerSubDatabase + companion->count;
    ++companion->count;
    if (companion->firstEntry == -1)
        companion->firstEntry = entries_.count();
    if (appendEntry(entry))
        logWarning("Run-time database entry %s has the same name as an earlier entry\n", name.c_str());
    return entry;
}

const SubDatabase* Database::getSubDatabaseOfEntry(const DatabaseEntry* entry) const
{
    if (!entry || entry->id_ < 0)
        return nullptr;
    return getSubDatabase(entry->id_ >> 16);
}

DatabaseEntry* Database::getEntryAt(int realIndex) const
{
    if (realIndex < 0 || realIndex >= entries_.count())
        return nullptr;
    return entries_[realIndex];
}

const SubDatabase* Database::getSubDatabase(int index) const
{
    if (index < 0 || index >= subDatabases_.count())
        return nullptr;
    return subDatabases_[index];
}
