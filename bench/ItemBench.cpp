// Speed of the item and inventory records: a Rare item with three random
// modifiers written and read back (rebuilt into a fresh item, or refreshed in
// an item that already matches), and a full inventory of 36 groups in the
// network form (30 slot entries per group) read into a matching copy, as an
// update of an unchanged inventory is. Allocations per iteration are counted.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "AllocationCounter.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/ServerServices.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "rules/GameRules.h"

namespace {

// Items here belong to no game, so the records are written and read with getGame() giving null.
class BenchItem : public ItemBase {
public:
    GameBase* getGame() const override { return nullptr; }
};

class BenchInventory : public InventoryBase {
public:
    void setOwner(InventoryOwner*) override {}
    InventoryOwner* getOwner() const override { return nullptr; }
    ItemBase* createItem() override { return new BenchItem; }
    GameBase* getGame() const override { return nullptr; }
};

// The smallest database the cases need. The three modifiers match ItemRareRandomMagicModifiers 3,
// which is how a Sword carrying all of them is expected to come out Rare; BM_ItemRecord checks
// this before it measures.
const char* const definitions = R"(
GameSystem { Version "1.025"  TileSize 4  GridSize 1  LevelTileWidth 8  LevelTileHeight 8  BlockTileWidth 4
             BlockTileHeight 4  InventorySize 30  BookshelfSize 30  ItemCommonRandomMagicModifiers 1
             ItemUncommonRandomMagicModifiers 2  ItemRareRandomMagicModifiers 3  ItemVeryRareRandomMagicModifiers 4
             InitDurabilityMin 0.5  InitDurabilityMax 1  ValueEachPointDps 10  ItemRareDamageMult 0.1 }
ItemCommon { Type Item  BaseOnly 1  ItemType Other  ItemRequirement None  ItemTimer None  ValueMult 1
             ModifiersAllowed 1 }
Sword { Base ItemCommon  ItemType HandPrimary  ItemRequirement WeaponSword  ItemLevel 8  Speed 1.4
        MinDamageBase 3  MaxDamageBase 6  DurabilityBase 40  RandomHalfSpread 0.1 }
Bag { Base ItemCommon  ItemType Bag  Size 30 }
Potion { Base ItemCommon  ItemType Potion  MaxStack 10  MinHealthGainBase 10  MaxHealthGainBase 20 }
ModCommon { Type MagicModifier  BaseOnly 1  RequirementsMult 1 }
Keen { Base ModCommon  Prefix 1  ItemLevel 3  DamageMultBase 0.1  ValueBase 10 }
OfBear { Base ModCommon  ItemLevel 4  StatChangeStrengthBase 2  StatChangeStrengthPerLevel 0.5 }
OfEmbers { Base ModCommon  ItemLevel 5  MinFireDamageBase 1  MaxFireDamageBase 3 }
)";

// Systems start in dependency order and stop in reverse. Declare a World before any item or
// inventory in a function: locals are destroyed last to first, so the items go while the database
// their entries came from still exists.
struct World {
    World()
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        ColorSystem::create();
        Database::create();
        Database::instance()->loadSubDatabaseText("bench.gdb", 0, -1, definitions, int(std::strlen(definitions)));
        startServerServices(ServerServiceOptions::rulesOnly());
        // A fixed seed, set again for each World, so every run of a case starts from the same
        // random stream.
        Random::seed(0, 7u);
    }
    ~World()
    {
        stopServerServices();
        Database::destroy();
        ColorSystem::destroy();
        PlatformSystem::destroyInstance();
    }
};

// Returns a raw pointer the caller must place: BM_ItemRecord keeps it in a unique_ptr, fill()
// hands it to setItem(). Modifiers are added first, then applied, then the item is validated.
BenchItem* makeItem(const char* name, bool magic)
{
    BenchItem* item = new BenchItem;
    item->setEntry(Database::instance()->getEntry(name));
    if (magic)
        for (const char* modifier : {"Keen", "OfBear", "OfEmbers"})
            item->addMagicModifier(Database::instance()->getEntry(modifier), -1.0f, false);
    item->applyMagicModifiers();
    item->validate();
    return item;
}

// Every group at its largest, every slot filled: bags on the bag bars.
void fill(BenchInventory& inventory)
{
    // Bags go in before anything else, because the second loop fills whatever slot is still empty
    // and would put swords and potions where the bags belong. Slots without a bag group are left
    // for that loop.
    for (int holder : {0, 6, 27})
        for (int s = 0; s < 8; ++s) {
            inventory.setNumSlots(holder, InventoryBase::getMaxGroupSize(holder));
            if (InventoryBase::getBagGroup(holder, s) != InventoryBase::noGroup)
                inventory.setItem(holder, s, makeItem("Bag", false));
        }
    for (int g = 0; g < InventoryBase::groupCount; ++g) {
        // Capped at the number of slots the network form carries; a group that is already larger
        // keeps its size.
        const int size = std::min(InventoryBase::getMaxGroupSize(g), InventoryBase::networkSlots);
        if (inventory.getNumSlots(g) < size)
            inventory.setNumSlots(g, size);
        // Slots 0, 3, 6 and so on get a sword with three modifiers, the others a plain potion: an
        // empty group of 30 ends with 10 swords and 20 potions.
        for (int s = 0; s < inventory.getNumSlots(g); ++s)
            if (!inventory.getItem(g, s))
                inventory.setItem(g, s, makeItem(s % 3 == 0 ? "Sword" : "Potion", s % 3 == 0));
    }
}

void BM_ItemRecord(benchmark::State& state)
{
    World world;
    // 0 reads into a fresh item, 1 into an item that already matches, 2 reads the whole inventory.
    const int kind = int(state.range(0));
    std::unique_ptr<BenchItem> rare(makeItem("Sword", true));
    if (rare->rarity != ItemRarity::Rare) {
        state.SkipWithError("not rare");
        return;
    }
    BenchInventory inventory;
    BenchInventory copy;
    if (kind == 2) {
        fill(inventory);
        // One untimed round trip makes the copy equal to the source, so the loop measures
        // refreshing and not the first build.
        PackedData first;
        first.setBitPacked(true);
        inventory.write(first, false);
        first.rewind();
        copy.read(first, false, false, 0);
    }
    BenchItem matching;
    if (kind == 1)
        matching.copyFrom(*rare);

    PackedData stream;
    stream.setBitPacked(true);
    // Summed over all iterations, for the reading side alone. The time reported covers both
    // writing and reading.
    long long allocated = 0;
    for (auto _ : state) {
        stream.clear();
        if (kind == 2)
            inventory.write(stream, false);
        else
            rare->write(stream, false);
        // Back to the start, since the read must begin where the write began.
        stream.rewind();
        // Only the reading side is counted: an update that changes nothing allocates nothing.
        const long long before = allocationsSoFar();
        if (kind == 2) {
            if (!copy.read(stream, false, false, 0))
                state.SkipWithError("inventory refused");
        } else {
            if (kind == 0) {
                // Built inside the counted stretch, so whatever its construction allocates is part
                // of case 0's figure, and its construction and destruction are part of the time.
                BenchItem fresh;
                benchmark::DoNotOptimize(fresh.read(stream, false, 0));
            } else {
                benchmark::DoNotOptimize(matching.read(stream, false, 0));
            }
        }
        allocated += allocationsSoFar() - before;
    }
    // kAvgIterations divides the sum by the iterations: 3,000 allocations over 1,000 iterations
    // show as 3.
    state.counters["readAllocs"] = benchmark::Counter(double(allocated), benchmark::Counter::kAvgIterations);
    // The stream is cleared at the top of each iteration, so this is the size of one record, not a
    // running total.
    state.counters["bytes"] = double(stream.size());
    if (kind == 2) {
        int items = 0;
        for (int g = 0; g < InventoryBase::groupCount; ++g)
            items += inventory.countItems(g);
        state.counters["items"] = items;
    }
}

}  // namespace

BENCHMARK(BM_ItemRecord)->ArgName("case")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
