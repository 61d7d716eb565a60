// Loading a database of 20,000 entries from generated text, and the lookups
// the game makes on it: by name, by id, single values, lists and walks.

#include <benchmark/benchmark.h>

#include <string>

#include "AllocationCounter.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"

namespace {

// Measures what building and reading a large Database costs. Two texts are generated once and
// kept: a main one with base entries followed by the items that inherit from them, and an
// overriding one that names some of those items. load() feeds both, in that order, to the one
// global Database, which must have been created beforehand. The load benchmark creates and
// destroys that instance itself in each iteration, while the lookup benchmarks hold it through a
// LoadedDatabase and prepare their inputs before the timed loop.
constexpr int entryCount = 20000;
// The bases count towards entryCount, so the items are numbered 20 to 19999 and there is no Item0
// to Item19. The lookups by name add baseCount for that reason.
constexpr int baseCount = 20;
// Bounded by the stride in overrideText(): the last target is 20 + 499 * 37 = 18483, still below
// entryCount. After a change to either, the targets must still be items that exist.
constexpr int overrideCount = 500;

// Base entries first (a base must be loaded before the entries naming it),
// then items with a handful of keys each.
const std::string& mainText()
{
    // Built on the first call and kept until the program ends, so later calls cost nothing and the
    // pointer load() takes from it stays valid.
    static const std::string text = [] {
        std::string out;
        out.reserve(size_t(entryCount) * 200);
        for (int b = 0; b < baseCount; ++b) {
            out += "ItemBase" + std::to_string(b) + "\n{\n    Type Item\n    BaseOnly 1\n    Weight " +
                   std::to_string(b + 1) + "\n    Rarity Common\n    Tag base" + std::to_string(b) + "\n}\n\n";
        }
        // Item 57, for example, names ItemBase17, whose Weight is 18, and has a Damage of 57, a
        // Speed of 1.7, a Level of 7 and the tags a57 and b57 of its own.
        for (int i = baseCount; i < entryCount; ++i) {
            const std::string n = std::to_string(i);
            out += "Item" + n + "\n{\n    Base ItemBase" + std::to_string(i % baseCount) + "\n    Damage " + n +
                   "\n    Speed 1." + std::to_string(i % 10) + "\n    Description \"Item number " + n +
                   " of the benchmark\"\n    Tag a" + n + "\n    Tag b" + n + "\n    Level " + std::to_string(i % 50) +
                   "\n    Icon icons/item" + n + ".png\n}\n\n";
        }
        return out;
    }();
    return text;
}

const std::string& overrideText()
{
    static const std::string text = [] {
        std::string out;
        for (int i = 0; i < overrideCount; ++i) {
            // The targets are Item20, Item57, Item94 and so on, each named once. The overriding
            // entry has its own name, such as Item57Exp, and holds only a Damage.
            const std::string target = std::to_string(baseCount + i * 37);
            out += "Item" + target + "Exp overrides Item" + target + "\n{\n    Damage 1\n}\n\n";
        }
        return out;
    }();
    return text;
}

// The overriding text goes in second because its entries name items of the first.
void load()
{
    Database* db = Database::instance();
    const std::string& items = mainText();
    const std::string& overrides = overrideText();
    db->loadSubDatabaseText("items.gdb", 0, 1, items.data(), int(items.size()));
    db->loadSubDatabaseText("itemsExp.gdb", 2, -1, overrides.data(), int(overrides.size()));
}

// The loaded database of one lookup benchmark, dropped when it ends so that
// the benchmarks after it start without it.
class LoadedDatabase {
public:
    // Drops an instance that may still stand before making its own, so that the texts are loaded
    // into a new database.
    LoadedDatabase()
    {
        Database::destroy();
        Database::create();
        load();
    }
    ~LoadedDatabase() { Database::destroy(); }
    // A copy's destructor would destroy the one global instance while the first object still
    // relies on it.
    LoadedDatabase(const LoadedDatabase&) = delete;
    LoadedDatabase& operator=(const LoadedDatabase&) = delete;
    Database* get() const { return Database::instance(); }
};

// 7919 shares no factor with the 19980 items, so the 1024 names all differ: the offsets 0, 7919,
// 15838 and 23757 - 19980 = 3777 give item20, item7939, item15858 and item3797. An empty suffix
// names existing items.
Array<String> namesToFind(const char* suffix)
{
    Array<String> names;
    // A spread of names in a fixed stride, so that hits wander over the table.
    for (int i = 0; i < 1024; ++i)
        names.push_back("item" + std::to_string(baseCount + (i * 7919) % (entryCount - baseCount)) + suffix);
    return names;
}

void BM_LoadDatabase(benchmark::State& state)
{
    Database::destroy();
    // The texts are made once, outside the loads counted.
    benchmark::DoNotOptimize(mainText().size() + overrideText().size());
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = allocationsSoFar();
        Database::create();
        load();
        benchmark::DoNotOptimize(Database::instance()->getEntryCount());
        // The allocations are added up before the timing pauses, so tearing the database down
        // counts in neither figure.
        allocations += allocationsSoFar() - before;
        state.PauseTiming();
        Database::destroy();
        state.ResumeTiming();
    }
    Database::destroy();
    state.SetItemsProcessed(state.iterations() * int64_t(entryCount + overrideCount));
    state.SetBytesProcessed(state.iterations() * int64_t(mainText().size() + overrideText().size()));
    state.counters["allocationsPerLoad"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_LoadDatabase)->Unit(benchmark::kMillisecond);
// A fixed number of loads: for instruction counts under callgrind, where the
// count divided by the loads is the cost of one.
BENCHMARK(BM_LoadDatabase)->Name("BM_LoadDatabaseCounted")->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_GetEntryByName(benchmark::State& state)
{
    LoadedDatabase database;
    Database* db = database.get();
    const Array<String> names = namesToFind("");
    size_t i = 0;
    for (auto _ : state) {
        // The array holds 1024 names, a power of two, so the mask wraps the growing index: 1023
        // stays 1023 and 1024 becomes 0.
        benchmark::DoNotOptimize(db->getEntry(names[i++ & 1023]));
    }
}
BENCHMARK(BM_GetEntryByName);

void BM_GetEntryByNameMiss(benchmark::State& state)
{
    LoadedDatabase database;
    Database* db = database.get();
    // The suffix makes names such as item20x, which neither text defines.
    const Array<String> names = namesToFind("x");
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db->getEntry(names[i++ & 1023]));
    }
}
BENCHMARK(BM_GetEntryByNameMiss);

void BM_GetEntryById(benchmark::State& state)
{
    LoadedDatabase database;
    Database* db = database.get();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db->getEntryById((i++ * 7919) % entryCount));
    }
}
BENCHMARK(BM_GetEntryById);

// Entries with an overriding entry first, then plain ones.
Array<DatabaseEntry*> entriesToRead(Database* db)
{
    // Found here by the stride of namesToFind(), so that the timed loops of the callers read
    // values and do not look up names.
    Array<DatabaseEntry*> entries;
    for (int i = 0; i < 1024; ++i)
        entries.push_back(db->getEntry("Item" + std::to_string(baseCount + (i * 7919) % (entryCount - baseCount))));
    return entries;
}

void BM_GetIntOwnValue(benchmark::State& state)
{
    LoadedDatabase database;
    const Array<DatabaseEntry*> entries = entriesToRead(database.get());
    const String key = "Level";
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(entries[i++ & 1023]->getInt(key, -1));
    }
}
BENCHMARK(BM_GetIntOwnValue);

void BM_GetIntFromBase(benchmark::State& state)
{
    LoadedDatabase database;
    const Array<DatabaseEntry*> entries = entriesToRead(database.get());
    // Weight is written only in the bases, so it can only be reached through an item's Base.
    const String key = "Weight";
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(entries[i++ & 1023]->getInt(key, -1));
    }
}
BENCHMARK(BM_GetIntFromBase);

void BM_GetIntMissing(benchmark::State& state)
{
    LoadedDatabase database;
    const Array<DatabaseEntry*> entries = entriesToRead(database.get());
    // Neither items, bases nor overriding entries hold this key, so the search has to run to its
    // end before the default is given.
    const String key = "NoSuchKey";
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(entries[i++ & 1023]->getInt(key, -1));
    }
}
BENCHMARK(BM_GetIntMissing);

void BM_GetFloat(benchmark::State& state)
{
    LoadedDatabase database;
    const Array<DatabaseEntry*> entries = entriesToRead(database.get());
    const String key = "Speed";
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(entries[i++ & 1023]->getFloat(key, -1.0f));
    }
}
BENCHMARK(BM_GetFloat);

void BM_GetString(benchmark::State& state)
{
    LoadedDatabase database;
    const Array<DatabaseEntry*> entries = entriesToRead(database.get());
    const String key = "Description";
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(entries[i++ & 1023]->getString(key).size());
    }
}
BENCHMARK(BM_GetString);

void BM_GetValuesList(benchmark::State& state)
{
    LoadedDatabase database;
    const Array<DatabaseEntry*> entries = entriesToRead(database.get());
    const String key = "Tag";
    // One array serves all the iterations, so making and freeing it is not timed. An item writes
    // Tag twice itself, and its base writes it once more.
    Array<String> values;
    size_t i = 0;
    for (auto _ : state) {
        entries[i++ & 1023]->getValues(key, values);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_GetValuesList);

void BM_GetIntValuesList(benchmark::State& state)
{
    LoadedDatabase database;
    const Array<DatabaseEntry*> entries = entriesToRead(database.get());
    const String key = "Damage";
    Array<int> values;
    size_t i = 0;
    for (auto _ : state) {
        entries[i++ & 1023]->getIntValues(key, values);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_GetIntValuesList);

void BM_WalkEntriesOfType(benchmark::State& state)
{
    LoadedDatabase database;
    Database* db = database.get();
    for (auto _ : state) {
        int count = 0;
        // Only the bases write Type, so the items count as this type through their base. The walk
        // ends at the null after the last match.
        for (DatabaseEntry* e = db->getFirstEntryOfType(DatabaseEntryType::Item); e; e = db->getNextEntryOfType(e))
            ++count;
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_WalkEntriesOfType)->Unit(benchmark::kMillisecond);

}
