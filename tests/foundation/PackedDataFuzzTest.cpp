/*
 * Runs generated bytes through the stream readers, through object change sets built on them,
 * through item and inventory records, and through database text that items and effects are set up
 * from. Tests on garbage check only bounds and positions, since random input may happen to be
 * valid; tests on truncated input demand a reported failure for each cut they try. The helper
 * types pair a write with a read that must consume the same values in the same order. Objects
 * detached from a stream belong to the test's smart pointers, and both fixtures empty the shared
 * pool after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "foundation/Database.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
#include "skills/StatusEffectDefinition.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/items/ItemTestSupport.h"

// Streams from files and packets are untrusted: random and truncated bytes
// must make every reader fail cleanly, never read outside the stream or size
// anything beyond what the stream could hold. Seeded, so a failure repeats.

namespace {

// The bytes go in before the bit-packed mode is chosen, so the mode affects only how they are read
// back, and the rewind puts the first read at byte 0. An empty vector gives a stream of size 0, on
// which the readers must fail at once.
PackedData streamOf(const std::vector<uint8_t>& bytes, bool bitPacked)
{
    PackedData data;
    data.writeBytes(bytes.data(), int(bytes.size()));
    data.setBitPacked(bitPacked);
    data.rewind();
    return data;
}

// The length is 0 to maxLength inclusive: with 48, the remainder by 49 gives 0 to 48. Empty input
// is thus a regular case.
std::vector<uint8_t> randomBytes(std::mt19937& rng, int maxLength)
{
    // The same generator supplies the length, the content and the later choices of the caller, so
    // an added or removed draw changes all the data that follows for a given seed.
    std::vector<uint8_t> bytes(size_t(rng() % uint32_t(maxLength + 1)));
    for (uint8_t& b : bytes)
        b = uint8_t(rng());
    // Runs of ones make counts and flags claim the long forms.
    if (!bytes.empty() && rng() % 4 == 0)
        std::fill(bytes.begin(), bytes.begin() + long(rng() % bytes.size()), 0xFF);
    return bytes;
}

// Every reader of the stream, picked at random, with the invariants checked after each.
void readAtRandom(PackedData& data, std::mt19937& rng, int steps)
{
    // Widened before the multiplication, so that neither this product nor the element counts
    // compared with it are limited to 32 bits.
    const int64_t sizeBits = int64_t(data.size()) * 8;
    for (int i = 0; i < steps; ++i) {
        // Cases 0 to 18 each read something, and the remaining value, 19, rewinds. Without that
        // rewind a short stream would soon be used up and the later steps would only exercise
        // reads at its end.
        switch (rng() % 20) {
        case 0:
            // The width is 1 to 32 bits, so neither zero nor more than a full word is requested;
            // the 64-bit read below likewise stays within 1 to 64.
            data.readBits(int(rng() % 32) + 1, rng() % 2 == 0);
            break;
        case 1:
            data.readBits64(int(rng() % 64) + 1);
            break;
        case 2:
            data.readBool();
            break;
        case 3:
            data.readInt();
            break;
        case 4:
            data.readInt(int(rng() % 31) + 1);
            break;
        case 5:
            data.readUInt();
            break;
        case 6:
            data.readUInt(int(rng() % 31) + 1);
            break;
        case 7:
            data.readFloat();
            break;
        case 8:
            data.readDouble();
            break;
        case 9:
            data.readByte();
            break;
        case 10:
            EXPECT_LE(int64_t(data.readString().size()) * 8, sizeBits);
            break;
        case 11:
            data.readCount();
            break;
        case 12: {
            // Starts with contents so that leftovers show up. The bound below demands 17 bits of
            // stream for each element: a 6-byte stream has 48 bits, and three leftover values
            // would need 51, so a failed read that kept them would break the check. A 48-byte
            // stream has 384 bits and allows at most 22 elements.
            Array<int> values = {1, 2, 3};
            data.readIntArray(values);
            EXPECT_LE(int64_t(values.size()) * 17, sizeBits);
            break;
        }
        case 13: {
            Array<String> values;
            data.readStringArray(values);
            EXPECT_LE(int64_t(values.size()) * 8, sizeBits);
            break;
        }
        case 14: {
            // With true the array takes its size from the stream, so one bit per element is the
            // loosest bound that the stream can justify.
            BitArray values;
            data.readBoolArray(values, true);
            EXPECT_LE(int64_t(values.size()), sizeBits);
            break;
        }
        case 15: {
            // With false the size is the caller's, here 0 to 39, and must survive even when the
            // stream runs out before the array is filled.
            BitArray values(int(rng() % 40));
            int before = values.size();
            data.readBoolArray(values, false);
            EXPECT_EQ(values.size(), before);
            break;
        }
        case 16: {
            Array<bool> values;
            data.readBoolArray(values, true);
            EXPECT_LE(int64_t(values.size()), sizeBits);
            break;
        }
        case 17:
            data.readSubObjectId();
            break;
        case 18:
            data.readOptionalSubObject();
            break;
        default:
            data.rewind();
            break;
        }
        // Plain reads move whole bytes and leave a bit position of the primitive reads alone.
        EXPECT_LE(data.getBytePosition(), data.size());
        // Both positions together must stay inside the stream. In a 6-byte stream, byte 5 with bit
        // 3 is bit 43 of 48 and fine; at byte 6 the bit position has to be 0.
        if (data.isBitPacked()) {
            EXPECT_LE(int64_t(data.getBytePosition()) * 8 + data.getBitPosition(), sizeBits);
        }
    }
}

// One value of every form; the same sequence reads it back.
struct Sequence {
    // The only state: write and read each start their own generator from it, so the expected
    // values are drawn again rather than stored. Both must make the same draws in the same order,
    // or each later comparison is against the wrong number.
    uint32_t seed;

    void write(PackedData& d) const
    {
        std::mt19937 rng(seed);
        d.writeBool(rng() % 2 == 0);
        d.writeInt(int32_t(rng()));
        d.writeInt(int32_t(rng() % 100));
        d.writeInt(int32_t(rng()), 9);
        d.writeUInt(rng());
        d.writeFloat(float(rng() % 1000) / 8.0f);
        d.writeDouble(double(rng()) / 3.0);
        d.writeByte(int8_t(rng()));
        // Lengths run from 0 to 4, so some seeds write an empty string.
        d.writeString(String(size_t(rng() % 5), 'q'));
        d.writeCount(rng() % 600);
        d.writeIntArray({int(rng()), 3, -1});
        d.writeStringArray({"", "moor"});
        d.writeBoolArray(BitArray(int(rng() % 12), true));
        d.beginSubObject(int32_t(rng() % 7));
        d.beginOptionalSubObject(true);
        uint32_t last = rng();
        // Five raw bits are written in bit-packed mode only, which lets the stream end inside a
        // byte. The draw itself is made in both modes, keeping the generators of write and read
        // alike.
        if (d.isBitPacked())
            d.writeBits(last, 5);
    }
    // Returns true only if each value matches. The results are joined with &=, which does not
    // short-circuit, so a mismatch skips neither a read nor a draw and the stream stays in step
    // with the generator.
    bool read(PackedData& d) const
    {
        std::mt19937 rng(seed);
        bool same = d.readBool() == (rng() % 2 == 0);
        same &= d.readInt() == int32_t(rng());
        same &= d.readInt() == int32_t(rng() % 100);
        int32_t narrow = int32_t(rng());
        // In bit-packed mode just the low 9 bits survive, and bit 8 is their sign. Shifting left
        // by 23 moves it to bit 31 and the shift back extends it: a low part of 300 has bit 8 set
        // and comes back as 300 - 512 = -212. In plain mode the width has no effect and the full
        // value is expected.
        same &= d.readInt(9) == (d.isBitPacked() ? int32_t(uint32_t(narrow) << 23) >> 23 : narrow);
        same &= d.readUInt() == rng();
        same &= d.readFloat() == float(rng() % 1000) / 8.0f;
        same &= d.readDouble() == double(rng()) / 3.0;
        same &= d.readByte() == int8_t(rng());
        same &= d.readString() == String(size_t(rng() % 5), 'q');
        same &= d.readCount() == rng() % 600;
        Array<int> ints;
        d.readIntArray(ints);
        same &= ints == Array<int>{int(rng()), 3, -1};
        Array<String> strings;
        d.readStringArray(strings);
        same &= strings == Array<String>{"", "moor"};
        BitArray bits;
        d.readBoolArray(bits, true);
        same &= bits == BitArray(int(rng() % 12), true);
        same &= d.readSubObjectId() == int32_t(rng() % 7);
        same &= d.readOptionalSubObject();
        uint32_t last = rng();
        // The bits are read unsigned, so the expected value is the low five bits of the draw, 0 to
        // 31.
        if (d.isBitPacked())
            same &= d.readBits(5, false) == (last & 31u);
        return same;
    }
};

// A replicated object with children of both kinds.
struct Crowd {
    int32_t tick = 0;
    // First is the child's id, second the text of the optional child nested in it. An empty text
    // stands for an absent optional child.
    std::vector<std::pair<int32_t, String>> members;

    void write(PackedData& d) const
    {
        d.writeInt(tick);
        d.writeCount(uint32_t(members.size()));
        for (const auto& m : members) {
            d.beginSubObject(m.first);
            // The presence flag is written for each member, because the reader needs it to know
            // whether a text follows.
            d.beginOptionalSubObject(!m.second.empty());
            if (!m.second.empty())
                d.writeString(m.second);
            // Closed whether or not the child was present, so that begin and end calls stay
            // paired. The float that follows then belongs to the outer child again.
            d.endOptionalSubObjectWrite();
            d.writeFloat(float(m.first) * 0.5f);
            d.endSubObjectWrite();
        }
    }
    void read(PackedData& d)
    {
        tick = d.readInt();
        // A caller bounds what it builds from a count, as every reader must.
        uint32_t count = d.readCount();
        // Clears first, so reading into a Crowd already in use does not append to its old members.
        members.clear();
        // The loop does not ask for read errors, so only the limit of 64 stops it when garbage
        // yields a huge count. A crowd with more than 64 members would therefore not read back
        // whole.
        for (uint32_t i = 0; i < count && i < 64; ++i) {
            int32_t id = d.readSubObjectId();
            String name;
            if (d.readOptionalSubObject())
                name = d.readString();
            d.endOptionalSubObjectRead();
            // Read and dropped: it is derived from the id, but it must be consumed to keep the
            // reads aligned with what write produced.
            d.readFloat();
            d.endSubObjectRead();
            members.emplace_back(id, name);
        }
    }
};

// Writes the crowd as one object, against the baseline or, if that is null, from nothing, and
// gives the caller ownership of the detached object. The object can then serve as the baseline of
// a later write or read.
std::unique_ptr<PackedDataObject> keptObject(const Crowd& crowd, const PackedDataObject* baseline, bool bisection,
                                             PackedData* sent = nullptr)
{
    PackedData data;
    data.setBitPacked(true);
    data.beginObjectWrite(baseline, bisection);
    crowd.write(data);
    data.endObjectWrite(true);
    std::unique_ptr<PackedDataObject> object(data.detachObject());
    // The copy is taken after writing, so whoever reads it directly has to rewind it first.
    if (sent)
        *sent = data;
    return object;
}

// Test bodies keep their objects in local smart pointers, which are destroyed before TearDown
// runs, so the children they release are already in the list when it is emptied.
class PackedDataFuzzTest : public ::testing::Test {
protected:
    // Released children wait in the process-wide free list; shut-down empties it.
    void TearDown() override { PackedDataObject::freePool(); }
};

TEST_F(PackedDataFuzzTest, RandomBytesNeverBreakAReader)
{
    // One generator runs through all rounds, so a failing round can be repeated only by running
    // the earlier ones as well.
    std::mt19937 rng(20240611u);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = randomBytes(rng, 48);
        PackedData data = streamOf(bytes, round % 2 == 0);
        // Read errors are not checked here, as random bytes can form values that read without one;
        // what counts is that the invariants hold after each step.
        readAtRandom(data, rng, 30);
        // The stream's bytes are never changed by reading.
        ASSERT_EQ(std::vector<uint8_t>(data.getData(), data.getData() + data.size()), bytes);
    }
}

// The error is looked at only after the whole sequence was read, so it must stay set through later
// reads. Each cut loses at least one byte that the full sequence needs, in both modes.
TEST_F(PackedDataFuzzTest, TruncatedStreamsReportTheirFailure)
{
    for (bool packed : {true, false}) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(seed);
            Sequence sequence{seed};
            PackedData whole;
            whole.setBitPacked(packed);
            sequence.write(whole);
            std::vector<uint8_t> bytes(whole.getData(), whole.getData() + whole.size());

            // The uncut bytes must first read back correctly and without error; otherwise a
            // failure on the cut ones would prove nothing about the cut.
            PackedData complete = streamOf(bytes, packed);
            ASSERT_TRUE(sequence.read(complete));
            ASSERT_FALSE(complete.hasReadError());

            for (size_t length = 0; length < bytes.size(); ++length) {
                PackedData cut = streamOf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)), packed);
                // The returned comparison is ignored, because a value lost to the cut could still
                // equal the expected one by chance. Only the error flag decides.
                sequence.read(cut);
                EXPECT_TRUE(cut.hasReadError()) << "cut to " << length << " of " << bytes.size();
            }
        }
    }
}

TEST_F(PackedDataFuzzTest, ChangeSetsAgainstABaselineSurviveGarbage)
{
    Crowd crowd;
    crowd.tick = 4;
    // The ids include zero, a negative and a large one, so that the baseline holds values of
    // different magnitudes.
    crowd.members = {{1, "ash"}, {0, ""}, {-7, "reed"}, {300000, "fen"}};
    std::unique_ptr<PackedDataObject> withChildren = keptObject(crowd, nullptr, true);
    // A default Crowd still writes its tick and a member count of zero, so this baseline has
    // parameters, unlike the one built below without any writes.
    std::unique_ptr<PackedDataObject> empty = keptObject(Crowd(), nullptr, true);
    Crowd nobody;
    nobody.tick = 1;
    std::unique_ptr<PackedDataObject> noMembers = keptObject(nobody, nullptr, true);
    // Plain pointers into the smart pointers above, which must outlive the loop; the null entry
    // means reading without a baseline.
    const PackedDataObject* baselines[] = {nullptr, withChildren.get(), empty.get(), noMembers.get()};

    // An empty object has no values at all: its baseline has no parameters.
    PackedData none;
    none.setBitPacked(true);
    none.beginObjectWrite(nullptr, true);
    none.endObjectWrite(true);
    std::unique_ptr<PackedDataObject> noParms(none.detachObject());
    ASSERT_EQ(noParms->parmCount(), 0);

    std::mt19937 rng(777u);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = randomBytes(rng, 40);
        PackedData data = streamOf(bytes, true);
        // In each 20 rounds the object without parameters is used four times, in rounds 4, 9, 14
        // and 19, and each of the four array entries four times as well.
        const PackedDataObject* baseline = round % 5 == 4 ? noParms.get() : baselines[round % 4];
        // Drawn independently of the baselines, which were all written with bisection on, so a
        // reader may also meet a baseline made in the other mode.
        bool bisection = rng() % 2 == 0;
        data.beginObjectRead(baseline, bisection);
        Crowd got;
        // A third of the rounds read in arbitrary order, with rewinds in the middle of the object
        // and children begun but not ended. The others follow the structure of Crowd, which takes
        // garbage deeper into the nested children.
        if (round % 3 == 0)
            readAtRandom(data, rng, 20);
        else
            got.read(data);
        // Called whatever the reads did, and before detaching: closing the object must work even
        // after errors or unbalanced children.
        data.endObjectRead();
        std::unique_ptr<PackedDataObject> kept(data.detachObject());
        EXPECT_LE(got.members.size(), 64u);
        int baselineParms = baseline ? baseline->parmCount() : 0;
        // The change set may cover the baseline's parameters or need at least one stream bit per
        // entry. A 40-byte stream without a baseline thus allows 320 entries, and an empty one
        // without a baseline allows none.
        EXPECT_LE(kept->getChangeSet().size(), std::max(baselineParms, data.size() * 8));
    }
}

TEST_F(PackedDataFuzzTest, TruncatedChangeSetsReportTheirFailure)
{
    for (bool bisection : {true, false}) {
        Crowd before;
        before.tick = 1;
        before.members = {{1, "ash"}, {2, ""}, {3, "reed"}};
        Crowd after = before;
        after.tick = 2;
        after.members[1].second = "sedge";
        after.members[2].first = 30;
        // The list grows only in the pass without bisection; with bisection both crowds have three
        // members, and only values within them differ.
        if (!bisection)
            after.members.push_back({4, "fen"});

        std::unique_ptr<PackedDataObject> writerBase = keptObject(before, nullptr, bisection);
        // The reader's baseline is built by reading the first stream, not by sharing the writer's
        // object, as with two separate ends of a connection. The delta decodes correctly only if
        // both baselines agree.
        std::unique_ptr<PackedDataObject> readerBase;
        {
            PackedData first;
            keptObject(before, nullptr, bisection, &first);
            first.rewind();
            first.beginObjectRead(nullptr, bisection);
            Crowd ignored;
            ignored.read(first);
            first.endObjectRead();
            readerBase.reset(first.detachObject());
        }
        PackedData delta;
        std::unique_ptr<PackedDataObject> next = keptObject(after, writerBase.get(), bisection, &delta);
        std::vector<uint8_t> bytes(delta.getData(), delta.getData() + delta.size());

        // Runs up to and including the full size, so the complete delta goes through the very same
        // calls as the cuts.
        for (size_t length = 0; length <= bytes.size(); ++length) {
            SCOPED_TRACE(length);
            PackedData cut = streamOf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)), true);
            cut.beginObjectRead(readerBase.get(), bisection);
            Crowd got;
            got.read(cut);
            cut.endObjectRead();
            std::unique_ptr<PackedDataObject> kept(cut.detachObject());
            // Only the complete delta has its values compared. For a cut the contents of got are
            // left unchecked and the error flag alone must tell that they cannot be used.
            if (length == bytes.size()) {
                EXPECT_FALSE(cut.hasReadError());
                EXPECT_EQ(got.tick, 2);
                EXPECT_EQ(got.members, after.members);
            } else {
                EXPECT_TRUE(cut.hasReadError());
            }
        }
    }
}

// Item and inventory records and the definitions items and status effects are
// read from: random, mutated and truncated input must leave every reader with
// a clean refusal and every size within its bound.
using quellmoor_test::ItemFixture;
using quellmoor_test::TestItem;
using quellmoor_test::TestOwner;

class ItemReaderFuzzTest : public ItemFixture {
protected:
    // A character's worth of items in both record forms.
    void fillInventory(TestOwner& owner)
    {
        // The slot counts of groups 0, 1 and 6 are set before items go into them, since the slots
        // used must exist. Groups 2 and 4 are filled at the size the owner starts with.
        InventoryBase& inventory = owner.inventory;
        inventory.setNumSlots(0, 4);
        inventory.setNumSlots(1, 18);
        inventory.setNumSlots(6, 8);
        inventory.setItem(0, 0, makeRaw("Bag"));
        // Slot 1 stays empty, so the record has a gap between two filled slots.
        inventory.setItem(0, 2, makeRaw("Bag"));
        // release ends the smart pointer's ownership as the item passes to the inventory.
        inventory.setItem(1, 14, make("Sword", {"Sharp", "Keen", "OfFlame"}, -1.0f).release());
        inventory.setItem(2, 1, makeRaw("Potion"));
        inventory.setItem(4, 0, makeRaw("Fang"));
        inventory.setItem(6, 5, makeRaw("WardenHelm"));
    }
    static void expectBounded(const TestOwner& owner)
    {
        // A failing ASSERT leaves only this helper, not the test that called it. The slot count is
        // checked before the slots of a group are walked.
        for (int g = 0; g < InventoryBase::groupCount; ++g) {
            ASSERT_LE(owner.inventory.getNumSlots(g), InventoryBase::getMaxGroupSize(g)) << g;
            for (int s = 0; s < owner.inventory.getNumSlots(g); ++s)
                if (const ItemBase* item = owner.inventory.getItem(g, s)) {
                    ASSERT_NE(item->getEntry(), nullptr);
                    ASSERT_LE(item->modifiers.count(), 4 + ItemBase::getMaxRecordModifiers());
                    for (const ItemModifier& modifier : item->modifiers) {
                        // The two checks allow 0 up to but not including 1, and also reject NaN,
                        // for which every ordered comparison is false.
                        ASSERT_GE(modifier.quality, 0.0f);
                        ASSERT_LT(modifier.quality, 1.0f);
                    }
                    ASSERT_GE(item->durability, 0);
                    ASSERT_LE(item->durability, item->getMaxDurability());
                }
        }
    }
    void TearDown() override
    {
        PackedDataObject::freePool();
        ItemFixture::TearDown();
    }
};

TEST_F(ItemReaderFuzzTest, RandomAndMutatedRecordsNeverBreakTheReaders)
{
    quellmoor_test::CapturedLog quiet;
    TestOwner source;
    fillInventory(source);
    // Filled in the order full packed, full plain, short packed, short plain; the loop below
    // relies on these indices.
    std::vector<std::vector<uint8_t>> valid;
    for (bool full : {true, false})
        for (bool packed : {true, false}) {
            PackedData whole;
            whole.setBitPacked(packed);
            source.inventory.write(whole, full);
            valid.emplace_back(whole.getData(), whole.getData() + whole.size());
        }

    std::mt19937 rng(4711u);
    for (int round = 0; round < 1200; ++round) {
        // Decodes the index into valid: form 2 gives full false and packed true, which is the
        // third record stored. Changing the order of the loops above would pair records with the
        // wrong flags.
        const int form = round % 4;
        const bool full = form < 2;
        const bool packed = form % 2 == 0;
        std::vector<uint8_t> bytes;
        if (round % 3 == 0) {
            bytes = randomBytes(rng, 64);
        } else {
            // A valid record with a few bytes changed: deep into the readers.
            bytes = valid[size_t(form)];
            // One to four bytes are overwritten, possibly with the value they had, so a mutated
            // record may still be valid. That is why no refusal is expected here.
            for (int flips = 1 + int(rng() % 4); flips > 0 && !bytes.empty(); --flips)
                bytes[rng() % bytes.size()] = uint8_t(rng());
        }
        PackedData data = streamOf(bytes, packed);
        if (round % 2 == 0) {
            TestOwner reader;
            reader.inventory.read(data, round % 5 == 0, full, GameRules::saveFormatVersion);
            // Checked whether the read succeeded or not: a refused record must also leave the
            // inventory within its limits.
            expectBounded(reader);
        } else {
            TestItem item;
            // Only an accepted item must have an entry and a count of at least 1; nothing is asked
            // of a refused one.
            if (item.read(data, full, GameRules::saveFormatVersion)) {
                ASSERT_NE(item.getEntry(), nullptr);
                ASSERT_GE(item.count, 1);
            }
        }
        EXPECT_LE(data.getBytePosition(), data.size());
    }
}

TEST_F(ItemReaderFuzzTest, TruncatedRecordsAreRefused)
{
    quellmoor_test::CapturedLog quiet;
    TestOwner source;
    fillInventory(source);
    for (bool full : {true, false}) {
        PackedData whole;
        whole.setBitPacked(!full);
        source.inventory.write(whole, full);
        const std::vector<uint8_t> bytes(whole.getData(), whole.getData() + whole.size());
        // Bit-packed streams may end inside their last byte.
        const size_t last = full ? bytes.size() : bytes.size() - 1;
        // The step grows with the length: all cuts up to 16 are tried, then 18, 20 and so on, and
        // from 160 the step is 11. This keeps long records affordable while covering their start
        // closely.
        for (size_t length = 0; length < last; length += 1 + length / 16) {
            SCOPED_TRACE(length);
            PackedData cut = streamOf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)), !full);
            TestOwner reader;
            EXPECT_FALSE(reader.inventory.read(cut, false, full, GameRules::saveFormatVersion));
            expectBounded(reader);
        }
        // The uncut record must be accepted, which shows that the refusals above come from the cut
        // alone.
        PackedData complete = streamOf(bytes, !full);
        TestOwner reader;
        EXPECT_TRUE(reader.inventory.read(complete, false, full, GameRules::saveFormatVersion));
    }

    // A single item record is tried at every shorter length. It is written without setting a mode
    // and read back as plain bytes.
    auto sword = make("Sword", {"Sharp", "OfBears"}, -1.0f);
    PackedData record;
    sword->write(record, true);
    const std::vector<uint8_t> bytes(record.getData(), record.getData() + record.size());
    for (size_t length = 0; length < bytes.size(); ++length) {
        PackedData cut = streamOf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)), false);
        TestItem item;
        EXPECT_FALSE(item.read(cut, true, GameRules::saveFormatVersion)) << length;
    }
}

TEST_F(ItemReaderFuzzTest, GarbledDefinitionsReadIntoItemsAndEffects)
{
    quellmoor_test::CapturedLog quiet;
    // No "Base": a missing base ends loading by the database's own rule.
    // clang-format off
    static const char* const words[] = {
        "{", "}", "Type", "Item", "StatusEffect", "MagicModifier", "PerLevel", "HealthChange", "Strength",
        "TotalTime", "StatMultStrength", "StatChangeArmorBase", "EffectModelName", "EffectTagName", "Aura",
        "AuraStatusEffect", "CheckSuccess", "SuccessEndEffect", "EntityState", "ShowSurface", "MagicModifier",
        "ItemLevel", "Speed", "MinDamageBase", "Set", "Item", "StatusEffect", "AutoCalculateArmor", "ItemType",
        "HandBoth", "Size", "MaxStack", "1e39", "-1e39", "2147483647", "-2147483648", "nan", "0.5", "-3", "Sharp",
        "Fuzz0", "Fuzz1", "Fuzz2", "Fuzz3", "\"", "//", "/*", "RequirementsMult", "Prefix", "OnHitSkill",
    };
    // clang-format on
    std::mt19937 rng(2718u);
    for (int round = 0; round < 60; ++round) {
        std::string text;
        for (int e = 0; e < 4; ++e) {
            text += "Fuzz" + std::to_string(e) + " { ";
            for (int t = 0; t < 24; ++t) {
                // About one token in nine is a single printable character, codes 32 to 126,
                // instead of a word. Quotes, comment marks and stray braces can swallow what
                // follows, including the header of the next entry.
                text += rng() % 9 == 0 ? std::string(1, char(rng() % 95 + 32)) : words[rng() % std::size(words)];
                text += rng() % 7 == 0 ? "\n" : " ";
            }
            text += " }\n";
        }
        Database::instance()->loadSubDatabaseText("fuzz.gdb", 1 + round, -1, text.data(), int(text.size()));
        for (int e = 0; e < 4; ++e) {
            // An entry may be missing because the garbled text hid its header, so that is skipped
            // rather than counted as a failure.
            DatabaseEntry* fuzz = Database::instance()->getEntry("Fuzz" + String(std::to_string(e).c_str()));
            if (!fuzz)
                continue;
            // The lowest int is written as a subtraction because 2147483648 does not fit an int;
            // the negated literal would have a wider type, and the braced list needs one common
            // type.
            for (int level : {-2147483647 - 1, 0, 1, 7, 2147483647}) {
                StatusEffectBase effect;
                effect.setup(fuzz, level);
                EXPECT_LE(effect.EffectModelName.count(), int(text.size()));
            }
            TestItem item;
            // The same entry serves as the item and as its own modifier, whatever type the garbled
            // text gave it. Its values are applied and validated before the price is asked for,
            // which must not be negative even with extreme numbers.
            item.setEntry(fuzz);
            item.addMagicModifier(fuzz, -1.0f, false);
            item.applyMagicModifiers();
            item.validate();
            EXPECT_GE(item.getValue(true), 0);
        }
    }
}

}  // namespace
