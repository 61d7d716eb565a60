/*
 * Runs an inventory of numbered groups and slots through placing, moving, stacking, copying and
 * streaming. The fixture puts four bags into the Main group, which opens Bag1 to Bag4, so a bag
 * group's size follows the bag in its holder slot. Tests act through the inventory's calls, then
 * check its slots, the position stored in the items and what the owner was told. A placed item
 * belongs to the inventory; a refused one stays with the test. Delta-coded streams also need the
 * object kept from the last round as their baseline, on the writing and the reading side alike.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/items/ItemTestSupport.h"

namespace {

using quellmoor_test::CapturedLog;
using quellmoor_test::ItemFixture;
using quellmoor_test::TestInventory;
using quellmoor_test::TestItem;
using quellmoor_test::TestOwner;

// The inventory's calls take plain ints, hence the casts. Expected positions below are written
// with the numbers themselves: 0 is Main, 1 equipment, 2 Bag1 and 4 Bag3.
constexpr int mainGroup = int(InventoryGroupIndex::Main);
constexpr int equipment = int(InventoryGroupIndex::Equipment);
constexpr int bag1 = int(InventoryGroupIndex::Bag1);
constexpr int bag2 = int(InventoryGroupIndex::Bag2);
constexpr int bag3 = int(InventoryGroupIndex::Bag3);
constexpr int bag4 = int(InventoryGroupIndex::Bag4);
constexpr int stash = int(InventoryGroupIndex::Stash);
constexpr int primary = int(EquipedLocation::HandPrimary);
constexpr int secondary = int(EquipedLocation::HandSecondary);

// A player's groups: a bag bar of four bags with two slots each, equipment and a stash.
class InventoryBaseTest : public ItemFixture {
protected:
    // Main needs its slots before the bags go in. Bag1 to Bag4 get no size of their own here:
    // placing the four bags opens them.
    void SetUp() override
    {
        ItemFixture::SetUp();
        owner.reset(new TestOwner);
        inventory().setNumSlots(mainGroup, 4);
        inventory().setNumSlots(equipment, 18);
        inventory().setNumSlots(stash, 8);
        inventory().setNumSlots(int(InventoryGroupIndex::House), 8);
        inventory().setNumSlots(int(InventoryGroupIndex::Backup), 2);
        inventory().setNumSlots(int(InventoryGroupIndex::Loot), 8);
        for (int s = 0; s < 4; ++s)
            inventory().setItem(mainGroup, s, makeRaw("Bag"));
    }
    // The owner goes before the pool is freed, so that anything its inventory releases on the way
    // is covered too; the base fixture closes last, in the reverse order of SetUp.
    void TearDown() override
    {
        owner.reset();
        // Released children of delta-coded objects wait in the process-wide free list.
        PackedDataObject::freePool();
        ItemFixture::TearDown();
    }
    TestInventory& inventory() { return owner->inventory; }
    // Tops a group up with rings and leaves occupied slots as they are, so a test can place its
    // own items first and keep its pointers to them. A group without slots stays empty.
    void fill(int group)
    {
        for (int s = 0; s < inventory().getNumSlots(group); ++s)
            if (!inventory().getItem(group, s))
                inventory().setItem(group, s, makeRaw("Ring"));
    }
    // Reads the position the item itself stores, not the inventory's table. Comparing it therefore
    // checks that a move updated the item as well as the slot.
    static std::string where(const ItemBase* item)
    {
        return std::to_string(item->group) + ":" + std::to_string(item->slot);
    }

    std::unique_ptr<TestOwner> owner;
};

TEST_F(InventoryBaseTest, BagsSizeTheirGroups)
{
    for (int g = bag1; g <= bag4; ++g)
        EXPECT_EQ(inventory().getNumSlots(g), 2) << g;
    EXPECT_EQ(InventoryBase::getBagGroup(mainGroup, 2), bag3);
    // Holder slots map to consecutive groups. The stash's bags start at group 7, so slot 7 gives 7
    // + 7 = 14.
    EXPECT_EQ(InventoryBase::getBagGroup(stash, 7), 14);
    EXPECT_EQ(InventoryBase::getBagGroup(int(InventoryGroupIndex::Loot), 0), 16);
    EXPECT_EQ(InventoryBase::getBagGroup(27, 7), 35);
    // Main has bag groups for slots 0 to 3 only, and equipment has none at all; both cases answer
    // noGroup rather than some neighbouring group.
    EXPECT_EQ(InventoryBase::getBagGroup(mainGroup, 4), InventoryBase::noGroup);
    EXPECT_EQ(InventoryBase::getBagGroup(equipment, 0), InventoryBase::noGroup);
    EXPECT_EQ(inventory().getBagHolderItem(bag3), inventory().getItem(mainGroup, 2));

    ItemBase* bag = inventory().getItem(mainGroup, 0);
    // removeItem takes the bag out without deleting it, which is why the test deletes it at the
    // end. Its group closes at once.
    inventory().removeItem(mainGroup, 0);
    EXPECT_EQ(inventory().getNumSlots(bag1), 0);
    delete bag;
}

TEST_F(InventoryBaseTest, ATwoHandedWeaponPushesTheShieldIntoTheBags)
{
    TestItem* shield = makeRaw("Shield");
    TestItem* greatsword = makeRaw("Greatsword");
    inventory().setItem(equipment, secondary, shield);
    // The weapon is allowed although the off hand is taken, because the bags have room for the
    // shield. setItem then does the displacing itself and tells the owner of both items.
    ASSERT_TRUE(inventory().canPlaceItem(greatsword, equipment, primary));
    inventory().setItem(equipment, primary, greatsword);
    EXPECT_EQ(inventory().getItem(equipment, secondary), nullptr);
    EXPECT_EQ(where(shield), "2:0") << "first free slot of Bag1";
    EXPECT_EQ(owner->equippedPlaced, greatsword);
    EXPECT_EQ(owner->equippedDisplaced, shield);

    // Anything put in the off hand pushes the two-handed weapon out.
    TestItem* second = makeRaw("Shield");
    inventory().setItem(equipment, secondary, second);
    EXPECT_EQ(inventory().getItem(equipment, primary), nullptr);
    // The first shield still lies in slot 0 of Bag1, so the greatsword gets slot 1.
    EXPECT_EQ(where(greatsword), "2:1");

    // With every bag full, the weapon is refused beforehand.
    for (int g = bag1; g <= bag4; ++g)
        fill(g);
    TestItem* another = makeRaw("Greatsword");
    // Only canPlaceItem refuses here. setItem goes ahead even when the displaced item has nowhere
    // to go, so a caller has to ask first.
    EXPECT_FALSE(inventory().canPlaceItem(another, equipment, primary));
    // Placing it anyway leaves both hands filled; the owner still hears of it.
    inventory().setItem(equipment, primary, another);
    EXPECT_EQ(inventory().getItem(equipment, secondary), second);
    EXPECT_EQ(owner->equippedDisplaced, second);
}

TEST_F(InventoryBaseTest, StacksFillUpToTheirLimit)
{
    TestItem* target = makeRaw("Potion");
    TestItem* source = makeRaw("Potion");
    target->count = 8;
    source->count = 7;
    inventory().setItem(bag1, 0, target);
    inventory().setItem(bag1, 1, source);
    // A potion stack holds 10. Of the 7 moved onto 8, 2 fit and 5 stay behind in the source slot;
    // a partial move still answers true.
    EXPECT_TRUE(inventory().moveItem(bag1, 1, bag1, 0));
    EXPECT_EQ(target->count, 10);
    EXPECT_EQ(source->count, 5);
    EXPECT_EQ(inventory().getItem(bag1, 1), source);

    // Stacking 2 onto 8 leaves 10 and deletes the emptied source slot.
    target->count = 8;
    source->count = 2;
    // The source is deleted along with its slot's content, so the pointer to it must not be used
    // after this call.
    EXPECT_TRUE(inventory().moveItem(bag1, 1, bag1, 0));
    EXPECT_EQ(target->count, 10);
    EXPECT_EQ(inventory().getItem(bag1, 1), nullptr);

    // stackItem leaves a 0-count item to the caller; a full stack takes nothing.
    target->count = 7;
    // This item lives on the stack, so the inventory must neither keep nor delete it. stackItem
    // only moves the count over: 7 + 3 fills the target to 10 and leaves 0 here.
    TestItem loose;
    loose.setEntry(entry("Potion"));
    loose.count = 3;
    EXPECT_TRUE(inventory().stackItem(&loose, bag1));
    EXPECT_EQ(loose.count, 0);
    loose.count = 1;
    EXPECT_FALSE(inventory().stackItem(&loose, bag1));
    EXPECT_EQ(loose.count, 1);
    EXPECT_FALSE(inventory().canStack(target, make("Ring").get()));
}

TEST_F(InventoryBaseTest, AddingOverflowsForwardThroughTheBagsOnly)
{
    fill(bag2);
    TestItem* first = makeRaw("Ring");
    // A result of 0 means the item was placed. With 1 it was not, and the caller still owns it,
    // hence the deletes below.
    ASSERT_EQ(inventory().addItem(first, bag2), 0);
    EXPECT_EQ(where(first), "4:0") << "Bag2 full: Bag3";
    // One slot of Bag3 already holds the first ring; this fills the other, so that no bag from
    // Bag2 onwards has room while Bag1 stays empty.
    fill(bag3);
    fill(bag4);
    TestItem* none = makeRaw("Ring");
    EXPECT_EQ(inventory().addItem(none, bag2), 1) << "never back into Bag1";
    EXPECT_EQ(inventory().countItems(bag1), 0);
    delete none;

    fill(stash);
    TestItem* stashed = makeRaw("Ring");
    EXPECT_EQ(inventory().addItem(stashed, stash), 1) << "the stash overflows nowhere";
    delete stashed;
    TestItem blank;
    EXPECT_EQ(inventory().addItem(&blank, bag1), 1) << "no definition";
}

TEST_F(InventoryBaseTest, DroppingOnABagFillsItOrFails)
{
    TestItem* ring = makeRaw("Ring");
    inventory().setItem(bag1, 0, ring);
    // Main slot 2 holds a bag, so the move means its group, Bag3, and not a swap with the bag
    // itself.
    ASSERT_TRUE(inventory().moveItem(bag1, 0, mainGroup, 2));
    EXPECT_EQ(where(ring), "4:0") << "into Bag3";
    EXPECT_EQ(inventory().getItem(bag1, 0), nullptr);

    fill(bag3);
    TestItem* other = makeRaw("Ring");
    inventory().setItem(bag1, 0, other);
    EXPECT_FALSE(inventory().moveItem(bag1, 0, mainGroup, 2)) << "a full bag answers false";
    EXPECT_EQ(where(other), "2:0");
    // The refused move changed neither side: the ring is still in Bag1, and Bag3 holds its two.
    EXPECT_EQ(inventory().countItems(bag3), 2);
}

TEST_F(InventoryBaseTest, ABagHoldingItemsStaysInItsSlot)
{
    inventory().setItem(bag1, 0, makeRaw("Ring"));
    TestItem* spare = makeRaw("Bag");
    // The spare bag in stash slot 0 gives the move a bag as its target as well as the empty slot
    // 1. Both have to be refused, since taking the bag out of Main would close Bag1 with the ring
    // inside.
    inventory().setItem(stash, 0, spare);
    EXPECT_FALSE(inventory().moveItem(mainGroup, 0, stash, 1)) << "Bag1's ring would be lost";
    EXPECT_FALSE(inventory().moveItem(mainGroup, 0, stash, 0)) << "nor put into another bag";
    EXPECT_FALSE(inventory().moveItemToGroup(inventory().getItem(mainGroup, 0), stash));
    EXPECT_EQ(inventory().countItems(bag1), 1);
    // An empty bag moves freely.
    EXPECT_TRUE(inventory().moveItem(mainGroup, 1, stash, 1));
    EXPECT_EQ(inventory().getNumSlots(bag2), 0);
    // Stash slot 1 belongs to group 7 + 1 = 8, which takes its two slots from the bag that has
    // just arrived.
    EXPECT_EQ(inventory().getNumSlots(8), 2) << "the stash bag group opened";
}

TEST_F(InventoryBaseTest, ItemsThatMayNotLeaveStayWithTheCharacter)
{
    const int house = int(InventoryGroupIndex::House);
    // clang-format off
    const struct {
        // Groups 7 and 16 are the first bag groups of the stash and the loot: an item barred from
        // a group must not get in through a bag lying there either.
        int group;
        bool allowed;
    } places[] = {{bag1, true},  {bag4, true},    {house, true},          {stash, false},
                  {7, false},    {16, false},     {int(InventoryGroupIndex::Backup), false},
                  {int(InventoryGroupIndex::Loot), false}};
    // clang-format on
    TestItem* heirloom = makeRaw("Heirloom");
    for (const auto& place : places)
        EXPECT_EQ(inventory().canPlaceItem(heirloom, place.group, 0), place.allowed) << place.group;
    EXPECT_TRUE(inventory().canPlaceItem(heirloom, equipment, primary));
    // An ordinary sword may go into the stash, so the refusals above come from the heirloom and
    // not from the place.
    EXPECT_TRUE(inventory().canPlaceItem(make("Sword").get(), stash, 0));
    // canPlaceItem only answers and places nothing, so the heirloom still belongs to the test.
    delete heirloom;
}

TEST_F(InventoryBaseTest, CutOffItemsAreDeletedWithALogLine)
{
    inventory().setItem(int(InventoryGroupIndex::Backup), 1, makeRaw("Ring"));
    // The log has to be captured before the group shrinks, because the line is written during
    // setNumSlots. Going from two slots to one cuts off slot 1, where the ring lies.
    CapturedLog log;
    inventory().setNumSlots(int(InventoryGroupIndex::Backup), 1);
    EXPECT_EQ(inventory().getNumSlots(int(InventoryGroupIndex::Backup)), 1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, "1 item cut off from inventory group 26 deleted\n");
}

TEST_F(InventoryBaseTest, CopiesLeaveRedirectedGroupsAlone)
{
    inventory().setItem(bag1, 0, makeRaw("Ring"));
    inventory().setItem(equipment, primary, makeRaw("Sword"));
    TestOwner other;
    other.inventory.setNumSlots(int(InventoryGroupIndex::Loot), 3);
    // The shown item is a local variable that the redirected group merely points at. Deleting it
    // as if the inventory owned it would free memory that never came from the heap.
    TestItem shown;
    shown.setEntry(entry("Potion"));
    other.inventory.setItem(int(InventoryGroupIndex::Loot), 0, &shown);
    other.inventory.redirectGroup(int(InventoryGroupIndex::Loot));
    other.inventory.copyFrom(inventory());
    EXPECT_EQ(other.inventory.getItem(int(InventoryGroupIndex::Loot), 0), &shown) << "not deleted, not replaced";
    // The source has eight loot slots, so the 3 shows that a redirected group keeps its size as
    // well as its items.
    EXPECT_EQ(other.inventory.getNumSlots(int(InventoryGroupIndex::Loot)), 3);
    ASSERT_NE(other.inventory.getItem(equipment, primary), nullptr);
    EXPECT_EQ(other.inventory.getItem(equipment, primary)->getEntry(), entry("Sword"));
    EXPECT_NE(other.inventory.getItem(bag1, 0), inventory().getItem(bag1, 0)) << "a copy, not the item";
    EXPECT_EQ(other.inventory.getNumSlots(bag1), 2);
}

TEST_F(InventoryBaseTest, TheWholeInventoryRoundTrips)
{
    // The items sit apart, with empty slots between them, and the house ring is in the last of
    // eight slots. A slot skipped or read twice would shift what follows and show up in the
    // comparison.
    inventory().setItem(equipment, primary, make("Sword", {"Sharp", "OfBears", "Keen"}, -1.0f).release());
    inventory().setItem(equipment, 4, makeRaw("Plate"));
    inventory().setItem(bag2, 1, makeRaw("Potion"));
    inventory().getItem(bag2, 1)->count = 4;
    inventory().setItem(stash, 3, makeRaw("Fang"));
    inventory().setItem(int(InventoryGroupIndex::House), 7, makeRaw("Ring"));

    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "network");
        PackedData stream;
        // The save form is written unpacked and the network form bit-packed. The reader is told
        // the same through the full flag, which must match the one used for writing.
        stream.setBitPacked(!full);
        inventory().write(stream, full);
        stream.rewind();
        TestOwner copy;
        ASSERT_TRUE(copy.inventory.read(stream, false, full, GameRules::saveFormatVersion));
        EXPECT_FALSE(stream.hasReadError());
        for (int g = 0; g < InventoryBase::groupCount; ++g) {
            ASSERT_EQ(copy.inventory.getNumSlots(g), inventory().getNumSlots(g)) << g;
            for (int s = 0; s < inventory().getNumSlots(g); ++s) {
                const ItemBase* a = inventory().getItem(g, s);
                const ItemBase* b = copy.inventory.getItem(g, s);
                // This has to end the test on a mismatch, since the lines below follow both
                // pointers once one of them is known to be set.
                ASSERT_EQ(a == nullptr, b == nullptr) << g << ":" << s;
                if (!a)
                    continue;
                EXPECT_EQ(a->getEntry(), b->getEntry());
                EXPECT_EQ(a->count, b->count);
                EXPECT_EQ(a->rarity, b->rarity);
                EXPECT_EQ(a->getValue(true), b->getValue(true));
                EXPECT_EQ(where(b), std::to_string(g) + ":" + std::to_string(s));
            }
        }
    }
}

TEST_F(InventoryBaseTest, UpdatesCarryOnlyWhatChanged)
{
    inventory().setItem(equipment, primary, make("Sword", {"Sharp", "OfFlame"}, -1.0f).release());
    inventory().setItem(bag3, 1, makeRaw("Potion"));
    // Writes one update against the baseline and keeps the object it recorded, which serves as the
    // baseline of the next update. The object is detached only after endObjectWrite, when the
    // record is complete; a null baseline sends everything.
    auto send = [this](const PackedDataObject* baseline, std::unique_ptr<PackedDataObject>& kept) {
        PackedData stream;
        stream.setBitPacked(true);
        stream.beginObjectWrite(baseline, true);
        inventory().write(stream, false);
        stream.endObjectWrite(true);
        kept.reset(stream.detachObject());
        stream.rewind();
        return stream;
    };
    // Mirrors send on the client. The baseline must be the object read in the round that matches
    // the writer's baseline, because the stream carries only differences from it: readFirst goes
    // with sentFirst.
    auto receive = [](PackedData& stream, InventoryBase& into, const PackedDataObject* baseline,
                      std::unique_ptr<PackedDataObject>& kept) {
        stream.beginObjectRead(baseline, true);
        const bool ok = into.read(stream, true, false, GameRules::saveFormatVersion);
        stream.endObjectRead();
        kept.reset(stream.detachObject());
        return ok;
    };
    std::unique_ptr<PackedDataObject> sentFirst, sentSecond, readFirst, readSecond;
    PackedData first = send(nullptr, sentFirst);
    TestOwner client;
    ASSERT_TRUE(receive(first, client.inventory, nullptr, readFirst));
    ItemBase* sword = client.inventory.getItem(equipment, primary);
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(sword->modifiers.count(), 2);

    inventory().getItem(equipment, primary)->durability = 5;
    inventory().getItem(bag3, 1)->count = 3;
    PackedData second = send(sentFirst.get(), sentSecond);
    EXPECT_LT(second.size() * 10, first.size()) << "only the two changes travel";
    ASSERT_TRUE(receive(second, client.inventory, readFirst.get(), readSecond));
    // The same pointer as before shows that an update changes the existing item, so references to
    // it held elsewhere survive.
    EXPECT_EQ(client.inventory.getItem(equipment, primary), sword) << "updated in place";
    EXPECT_EQ(sword->durability, 5);
    EXPECT_EQ(client.inventory.getItem(bag3, 1)->count, 3);
}

TEST_F(InventoryBaseTest, GroupsAreWrittenAsTheirSlotsOneByOne)
{
    // A group's empty slots go into a record in runs. Here each group is
    // written against a writer that takes its slots one at a time: items at
    // both ends of a long gap, more slots than an update carries, a full
    // group, an empty one and one without slots; in a save, a plain update,
    // a delta-coded update against nothing and against the last one sent,
    // and inside an absent child (whose contents are dropped).
    constexpr int loot = int(InventoryGroupIndex::Loot);
    constexpr int house = int(InventoryGroupIndex::House);
    constexpr int shelf = int(InventoryGroupIndex::Bookshelf);
    // With items in slots 0 and 23, the 22 slots from 1 to 22 form one long empty run.
    inventory().setNumSlots(loot, 24);
    inventory().setItem(loot, 0, makeRaw("Fang"));
    inventory().setItem(loot, 23, makeRaw("Potion"));
    inventory().setNumSlots(shelf, 40);
    inventory().setItem(shelf, 0, makeRaw("Ring"));
    inventory().setItem(shelf, 29, makeRaw("Ring"));
    inventory().setItem(shelf, 39, makeRaw("Fang"));  // past what an update carries
    fill(house);
    inventory().setNumSlots(bag3, 0);
    const int groups[] = {loot, shelf, house, stash, bag3};
    const InventoryBase& written = inventory();
    // The reference writer sets the layout that writeGroup has to match: the slot count, then one
    // optional child per slot. A save writes as many slots as the group has. An update writes a
    // fixed networkSlots of them, so slots beyond the group's end go out as absent and items past
    // that limit are left out.
    const auto slotBySlot = [&written](PackedData& stream, int group, bool full) {
        const int count = written.getNumSlots(group);
        stream.writeInt(count, 32);
        for (int i = 0; i < (full ? count : InventoryBase::networkSlots); ++i) {
            const ItemBase* item = i < count ? written.getItem(group, i) : nullptr;
            stream.beginOptionalSubObject(item != nullptr);
            if (item)
                item->write(stream, full);
            stream.endOptionalSubObjectWrite();
        }
    };
    const auto inRuns = [&written](PackedData& stream, int group, bool full) {
        written.writeGroup(stream, group, full);
    };
    using GroupWriter = std::function<void(PackedData&, int, bool)>;
    const auto expectSameBytes = [](const PackedData& runs, const PackedData& slots) {
        // Bits are compared first, as two streams of equal byte size can still differ in their
        // last bits. The size checks also keep memcmp within both buffers. A failed ASSERT leaves
        // only this lambda, and the test goes on.
        ASSERT_EQ(runs.getBitsWritten(), slots.getBitsWritten());
        ASSERT_EQ(runs.size(), slots.size());
        EXPECT_EQ(std::memcmp(runs.getData(), slots.getData(), size_t(runs.size())), 0);
    };
    for (int group : groups) {
        SCOPED_TRACE(group);
        for (bool full : {true, false}) {
            PackedData runs, slots;
            runs.setBitPacked(!full);
            slots.setBitPacked(!full);
            inRuns(runs, group, full);
            slotBySlot(slots, group, full);
            expectSameBytes(runs, slots);
        }
        // Delta-coded: the first round against nothing, the second against
        // the first with an item moved into the gap and one taken out.
        std::unique_ptr<PackedDataObject> kept[2];
        // The last object is both input and output: it is the baseline while writing and is
        // replaced by the new record afterwards. Each writer has its own, so neither depends on
        // the other's record nor on which argument is evaluated first.
        const auto send = [&](const GroupWriter& write, std::unique_ptr<PackedDataObject>& last) {
            PackedData stream;
            stream.setBitPacked(true);
            stream.beginObjectWrite(last.get(), true);
            write(stream, group, false);
            stream.endObjectWrite(true);
            last.reset(stream.detachObject());
            return stream;
        };
        expectSameBytes(send(inRuns, kept[0]), send(slotBySlot, kept[1]));
        ItemBase* moved = inventory().getItem(group, 0);
        // Only the loot and the shelf have more than 12 slots. The other groups go into the second
        // round unchanged, which covers an update with no differences.
        if (moved && inventory().getNumSlots(group) > 12 && !inventory().getItem(group, 12)) {
            // Setting the slot to null releases the item without deleting it, so it can be placed
            // again in slot 12.
            inventory().setItem(group, 0, nullptr);
            inventory().setItem(group, 12, moved);
        }
        expectSameBytes(send(inRuns, kept[0]), send(slotBySlot, kept[1]));
        // The kept records must agree as well as the bytes, because the next update would be coded
        // against them.
        EXPECT_TRUE(kept[0]->isSameRecordAs(*kept[1]));
        // Inside an absent child nothing is recorded; the value after it is.
        const auto inAbsentChild = [&](const GroupWriter& write) {
            PackedData stream;
            stream.setBitPacked(true);
            stream.beginObjectWrite(nullptr, true);
            stream.beginOptionalSubObject(false);
            write(stream, group, false);
            stream.endOptionalSubObjectWrite();
            // A value after the child shows that recording resumes at the same place whichever
            // writer ran inside it.
            stream.writeInt(7);
            stream.endObjectWrite(true);
            return stream;
        };
        expectSameBytes(inAbsentChild(inRuns), inAbsentChild(slotBySlot));
    }

    // Read back, the loot's two items stand at the ends of the gap again.
    PackedData stream;
    stream.setBitPacked(true);
    stream.beginObjectWrite(nullptr, true);
    // The loop above moved the loot's Fang from slot 0 to 12, so the items are expected at 12 and
    // 23.
    inventory().writeGroup(stream, loot, false);
    stream.endObjectWrite(true);
    stream.rewind();
    TestOwner client;
    stream.beginObjectRead(nullptr, true);
    ASSERT_TRUE(client.inventory.readGroup(stream, loot, true, false, GameRules::saveFormatVersion));
    stream.endObjectRead();
    ASSERT_EQ(client.inventory.getNumSlots(loot), 24);
    EXPECT_EQ(client.inventory.countItems(loot), 2);
    ASSERT_NE(client.inventory.getItem(loot, 12), nullptr);
    ASSERT_NE(client.inventory.getItem(loot, 23), nullptr);
    EXPECT_EQ(client.inventory.getItem(loot, 12)->getEntry(), entry("Fang"));
    EXPECT_EQ(client.inventory.getItem(loot, 23)->getEntry(), entry("Potion"));
}

TEST_F(InventoryBaseTest, MovingToEquipmentSwapsWithWhatIsWorn)
{
    TestItem* left = makeRaw("Ring");
    TestItem* right = makeRaw("Ring");
    TestItem* spare = makeRaw("Ring");
    ASSERT_TRUE(inventory().moveItemToGroup(left, equipment)) << "an item lying nowhere is simply added";
    EXPECT_EQ(where(left), "1:10");
    inventory().setItem(equipment, 11, right);
    inventory().setItem(bag1, 1, spare);
    // Both ring locations, 10 and 11, are taken. The spare ring changes places with the one in 10,
    // which lands in the bag slot the spare came from.
    ASSERT_TRUE(inventory().moveItemToGroup(spare, equipment));
    EXPECT_EQ(where(spare), "1:10") << "the first ring location";
    EXPECT_EQ(inventory().getItem(bag1, 1), left);
    int group = -1, slot = -1;
    inventory().findItem(right, group, slot);
    // Group and slot are folded into one number: 1 * 100 + 11 = 111.
    EXPECT_EQ(group * 100 + slot, 111);
    inventory().findEntry(entry("ItemBase"), group, slot);
    EXPECT_EQ(group * 100 + slot, 0 * 100 + 0) << "the first bag derives from the shared base";
    TestItem nowhere;
    // An item that lies nowhere sets the slot to -1, overwriting what the earlier search left
    // there.
    inventory().findItem(&nowhere, group, slot);
    EXPECT_EQ(slot, -1);
}

TEST_F(InventoryBaseTest, RecordsOfImpossibleShapesAreRefusedOrDropped)
{
    const struct {
        int groups;
        int slots;
        bool accepted;
    } shapes[] = {{37, 0, false}, {-1, 0, false}, {1, 7, false}, {1, 6, true}, {0, 0, true}};
    for (const auto& shape : shapes) {
        PackedData stream;
        stream.writeInt(shape.groups, 32);
        if (shape.groups > 0) {
            // A record is a group count, then for each group its slot count and one flag per slot,
            // false for an empty one. Seven slots is one more than Main may have and fails the
            // read; a record with no groups at all is valid.
            stream.writeInt(shape.slots, 32);  // Main allows InventorySize, 6
            for (int i = 0; i < shape.slots; ++i)
                stream.writeBool(false);
        }
        stream.rewind();
        TestOwner reader;
        EXPECT_EQ(reader.inventory.read(stream, false, true, GameRules::saveFormatVersion), shape.accepted)
            << shape.groups << " groups, " << shape.slots << " slots";
    }

    // An item for a slot the bag does not have is read and dropped.
    TestOwner writer;
    writer.inventory.setNumSlots(mainGroup, 1);
    writer.inventory.setItem(mainGroup, 0, makeRaw("Bag"));
    // This comes after the bag is placed, because placing it sizes the group to two.
    writer.inventory.setNumSlots(bag1, 5);  // more than the bag's two
    writer.inventory.setItem(bag1, 4, makeRaw("Ring"));
    writer.inventory.setItem(bag1, 0, makeRaw("Potion"));
    PackedData stream;
    writer.inventory.write(stream, true);
    stream.rewind();
    TestOwner reader;
    // Main is read before Bag1, so the bag has already limited the group to two slots when the
    // ring for slot 4 arrives. Losing that ring does not fail the read, and the potion in slot 0
    // is kept.
    ASSERT_TRUE(reader.inventory.read(stream, false, true, GameRules::saveFormatVersion));
    EXPECT_EQ(reader.inventory.getNumSlots(bag1), 2);
    EXPECT_EQ(reader.inventory.countItems(bag1), 1);
    ASSERT_NE(reader.inventory.getItem(bag1, 0), nullptr);
    EXPECT_EQ(reader.inventory.getItem(bag1, 0)->getEntry(), entry("Potion"));
}

}  // namespace
