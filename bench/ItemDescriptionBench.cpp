// Speed of the item description: the text of 1,000 items made from the
// starter database's item definitions (each definition in turn, as the
// spawner makes it), as a user with statistics and an inventory sees them
// in a vendor's listing with hints and prices.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchWorld.h"
#include "foundation/Stats.h"
#include "items/InventoryBase.h"
#include "items/InventoryOwner.h"
#include "items/ItemBase.h"
#include "items/ItemDescription.h"

namespace {

// Needs no game: the description is built from the item, the viewer and the flags alone.
class DescribedItem : public ItemBase {
public:
    GameBase* getGame() const override { return nullptr; }
};

class ViewerInventory : public InventoryBase {
public:
    void setOwner(InventoryOwner*) override {}
    InventoryOwner* getOwner() const override { return nullptr; }
    ItemBase* createItem() override { return new DescribedItem; }
    GameBase* getGame() const override { return nullptr; }
};

// The user the text is written for: level 10, 5,000 money and an inventory that nothing is put
// into.
class Viewer : public InventoryOwner {
public:
    Viewer()
    {
        stats.setCount(135);
        stats.setStat(int(CharacterStat::Level), 10);
        stats.setStat(int(CharacterStat::Money), 5000);
    }
    const Stats* getStats() const override { return &stats; }
    // The interface's const method returns a pointer to a mutable inventory, hence the cast on the
    // member.
    InventoryBase* getInventory() const override { return const_cast<ViewerInventory*>(&inventory); }

    Stats stats;
    ViewerInventory inventory;
};

void BM_ItemDescription(benchmark::State& state)
{
    bench_world::startFoundation();
    // The inner block ends before the services stop, so the items and the viewer are destroyed
    // while the database and the rules are still up.
    startServerServices(ServerServiceOptions::rulesOnly());
    {
        std::vector<DatabaseEntry*> entries;
        for (DatabaseEntry* e = Database::instance()->getFirstEntryOfType(DatabaseEntryType::Item); e;
             e = Database::instance()->getNextEntryOfType(e))
            entries.push_back(e);
        std::vector<std::unique_ptr<DescribedItem>> items;
        // Goes round the definitions until 1,000 items are kept. With 300 definitions that all
        // validate, each is used three times and the first 100 a fourth. The empty test also keeps
        // the modulo from dividing by zero.
        for (size_t i = 0; !entries.empty() && items.size() < 1000; ++i) {
            auto item = std::make_unique<DescribedItem>();
            item->setEntry(entries[i % entries.size()]);
            item->applyMagicModifiers();
            // A rejected item is freed here and not counted; the next definition takes its turn.
            if (!item->validate())
                continue;
            item->identified = true;
            items.push_back(std::move(item));
        }
        if (items.size() < 1000) {
            state.SkipWithError("the starter database gives no items");
        } else {
            Viewer viewer;
            ItemDescriptionFlags flags;
            flags.atVendor = flags.showHints = flags.showSellValue = true;
            size_t length = 0;
            for (auto _ : state) {
                for (const auto& item : items) {
                    // A new string for each item, because the description is appended; its
                    // allocations are part of the time.
                    String text;
                    appendItemDescription(*item, viewer, nullptr, flags, text);
                    // Summing the lengths and passing the sum to DoNotOptimize keeps the compiler
                    // from dropping the work.
                    length += size_t(text.length());
                }
                benchmark::DoNotOptimize(length);
            }
            state.counters["entries"] = double(entries.size());
            // Gives a rate per description: 50 iterations count as 50,000 items.
            state.SetItemsProcessed(state.iterations() * 1000);
        }
    }
    stopServerServices();
    bench_world::stopFoundation();
}
BENCHMARK(BM_ItemDescription)->Unit(benchmark::kMillisecond);

}  // namespace
