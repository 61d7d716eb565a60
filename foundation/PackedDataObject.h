#pragma once
// Delta coding of replicated objects. While a bit-packed stream is in object
// mode its writers record values here; the object is then written as the set
// of values changed against a baseline (the state the receiver is known to
// hold), and the reader rebuilds the same object from that set and its own
// equal baseline. Both sides keep the result as the next baseline.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "foundation/BitArray.h"
#include "foundation/Containers.h"
#include "foundation/String.h"

class PackedData;
class PackedDataWriter;

enum class PackedDataParmType : uint8_t {
    Int = 0,
    Float = 1,
    Double = 2,
    Bool = 3,
    String = 4,
    StringArray = 5,
    IntArray = 6,
    BoolArray = 7,
    OptionalChild = 8,
    ChildWithId = 9,
};

// One recorded value. Kept small and without hidden padding: an entity
// records some sixty of these for every update round. Trivial, so that a
// list of them is copied as bytes (a player's state copies a thousand empty
// slots a round): a parameter is made from blankParm, never left unset.
struct PackedDataParm {
    // Position in the object's array of that type (first element of an array; child index for
    // children, -1 for an absent optional child, which has no object).
    int32_t index;
    // Element count of string and int arrays; the id of a child with an id.
    int32_t countOrId;
    // Packet number of the message that last carried a change; -1 when none.
    int32_t stamp;
    PackedDataParmType type;
    uint8_t bits;
    bool isSigned;
    bool present;
    // Sent again until the peer acknowledges the message that carried its change.
    bool resend;
    uint8_t unused[3];
};
static_assert(sizeof(PackedDataParm) == 20, "PackedDataParm has hidden padding");
static_assert(std::is_trivial_v<PackedDataParm>, "PackedDataParm lists are copied as bytes");

// A parameter of a kind as a new one starts: at place 0, no count or id,
// never sent, 32 signed bits, absent and not sent again.
constexpr PackedDataParm blankParm(PackedDataParmType type)
{
    PackedDataParm parm{};
    parm.stamp = -1;
    parm.type = type;
    parm.bits = 32;
    parm.isSigned = true;
    return parm;
}

class PackedDataObject {
public:
    // Released children are pooled with the storage their lists grew to, so
    // that a record written again each round finds room for its values. A
    // child holding more than maxPooledObjectBytes is destroyed, and the pool
    // holds at most maxPooledBytes in all: a burst of large children is not
    // kept for ever.
    static constexpr size_t maxPooledObjectBytes = 16 * 1024;
    static constexpr size_t maxPooledBytes = 1024 * 1024;
    // The most positions a change set in the halved list form may cover.
    static constexpr int maxHalvedPositions = 65536;
    // Bits of a count of 0 in a bit-packed stream: its flag and 8 bits.
    static constexpr int zeroCountBits = 9;

    PackedDataObject() = default;
    ~PackedDataObject();
    PackedDataObject(const PackedDataObject&) = delete;
    PackedDataObject& operator=(const PackedDataObject&) = delete;

    // The process-wide free list of child objects (first in, first out).
    static PackedDataObject* allocate();
    static void release(PackedDataObject* object);
    static void freePool();
    static int pooledCount();
    static size_t pooledBytes();
    // Bytes the object's own value lists hold, filled or not (children not counted).
    size_t storageBytes() const;

    // Empties the object; its children stay, emptied, as the spares the next
    // record opens its children with (a released or destroyed object gives
    // them back to the pool).
    void reset();
    // Storage for as many values as other holds: an object recorded against
    // a baseline mostly records what that baseline did, and grows once.
    void reserveLike(const PackedDataObject& other)
    {
        if (parms_.capacity() < other.parms_.size())
            parms_.reserve(other.parms_.size());
        if (ints_.capacity() < other.ints_.size())
            ints_.reserve(other.ints_.size());
        if (floats_.capacity() < other.floats_.size())
            floats_.reserve(other.floats_.size());
        if (bools_.capacity() < other.bools_.size())
            bools_.reserve(other.bools_.size());
    }

    // A kept object may be held by several owners at once (clients that were
    // sent the same values in the same round). The first owner holds it from
    // its making; each further one adds itself, and dropHolder deletes the
    // object only when its last holder lets go. A shared object is never
    // changed or reused: it may only be read.
    // The count is bookkeeping beside the values: a holder that only reads
    // the object may add itself.
    void addHolder() const { ++extraHolders_; }
    bool isShared() const { return extraHolders_ > 0; }
    static void dropHolder(const PackedDataObject* object);

    // Recording (writing side, and the reading side's copy of what it read).
    void addInt(uint32_t value, int bits, bool isSigned, bool resend);
    void addFloat(float value, bool resend);
    void addDouble(double value, bool resend);
    void addBool(bool value, bool resend);
    void addString(const String& value, bool resend);
    void addStringArray(const Array<String>& values, bool resend);
    void addIntArray(const Array<int>& values, bool resend);
    void addBoolArray(const BitArray& values, bool resend);
    PackedDataObject* addOptionalChild(bool present, const PackedDataObject* defaultBaseline);
    // The same as count absent children each added and closed at once: the
    // empty slots of a long list cost one step rather than one each. False
    // (nothing added) when this object is itself an absent child.
    bool addAbsentChildren(int count);
    PackedDataObject* addChildWithId(int32_t id);
    // Records every parameter, value and child of another recorded object
    // after the ones recorded so far, as though its writers ran again here:
    // each child takes its baseline from this object's as the adders choose it.
    void addRecordOf(const PackedDataObject& record);

    void computeChanges();
    // Whether computeChanges on this recorded object, against baseline and
    // with acknowledged as the peer's last acknowledgement, would find any
    // change; changes nothing. Answers true when it cannot tell (an optional
    // child the baseline has no child for, whose baseline is the writer's
    // default).
    bool hasChangesAgainst(const PackedDataObject* baseline, int32_t acknowledged) const;
    // The same parameters (all but their stamps) with the same values, and
    // children alike: any baseline compares the same with both.
    bool isSameRecordAs(const PackedDataObject& other) const;
    int countChangedParms() const;
    // countChangedParms() > 0, stopping at the first change.
    bool hasChangedParms() const;
    // Some value here or in a child waits to be sent again: its change went
    // in a message later than acknowledged.
    bool hasPendingResends(int32_t acknowledged) const;
    // The latest stamp of a value sent again until acknowledged, here or in a
    // child; -1 when none has one. Past it, no value waits.
    int32_t newestResendStamp() const;
    // Takes the changes computeChanges found on another object recorded from
    // the same record against a baseline with the same values, where neither
    // baseline has a change waiting for its acknowledgement: the change sets
    // are then the same, and only the stamps are this object's own. False,
    // changing nothing, when the two differ in shape (a release build looks
    // only at the counts of parameters and children).
    bool adoptChangesOf(const PackedDataObject& encoded);
    bool hasParmChanged(int position) const;
    // Writes the change set and every changed value.
    void write();
    // Reads the change set.
    void read();
    void closeInnermostChild();

    // Reading one value in object mode: from the stream when its position
    // changed, else from the baseline, else the empty value; then recorded.
    uint32_t readIntParm(int bits, bool isSigned);
    float readFloatParm();
    double readDoubleParm();
    bool readBoolParm();
    void readStringParm(String& value);
    void readStringArrayParm(Array<String>& values);
    void readIntArrayParm(Array<int>& values);
    void readBoolArrayParm(BitArray& values, bool resize);
    bool readOptionalChild(const PackedDataObject* defaultBaseline);
    int32_t readChildWithId();

    // The object at the end of the open-child links.
    PackedDataObject* innermost();

    void setStream(PackedData* stream) { stream_ = stream; }
    void setBaseline(const PackedDataObject* baseline) { baseline_ = baseline; }
    const PackedDataObject* getBaseline() const { return baseline_; }
    void setPacketNumbers(int32_t packet, int32_t acknowledged)
    {
        packetNumber_ = packet;
        acknowledgedPacketNumber_ = acknowledged;
    }
    void setBisectionFlag(bool flag) { bisectionFlag_ = flag; }
    bool getBisectionFlag() const { return bisectionFlag_; }
    bool isBisectionAllowed() const { return bisectionAllowed_; }
    bool hasNoChanges() const { return noChanges_; }

    // Read access for tests and callers that inspect a kept object.
    int parmCount() const { return parms_.count(); }
    const PackedDataParm& getParm(int position) const { return parms_[size_t(position)]; }
    const BitArray& getChangeSet() const { return changeSet_; }
    int childCount() const { return children_.count(); }
    PackedDataObject* getChild(int index) const
    {
        return index >= 0 && index < children_.count() ? children_[size_t(index)] : nullptr;
    }
    uint32_t getIntValue(int position) const;
    float getFloatValue(int position) const;
    double getDoubleValue(int position) const;
    bool getBoolValue(int position) const;
    String getStringValue(int position) const;

private:
    // Records one parameter of the given kind whose value sits at index of its value list.
    PackedDataParm& appendParm(PackedDataParmType type, int index, int bits, bool resend, bool isSigned = true);
    bool usesBisection() const;
    // The same parameters (types, places, resend flags) and children alike.
    bool hasSameShapeAs(const PackedDataObject& other) const;
    // The same numbers of parameters and children, children alike.
    bool hasSameCountsAs(const PackedDataObject& other) const;
    void takeChangesOf(const PackedDataObject& encoded);
    bool parmChangedAgainst(const PackedDataParm& parm, const PackedDataParm& base);
    // Values of the same plain type (not a child) compared with the baseline's.
    bool valueChangedAgainst(const PackedDataParm& parm, const PackedDataObject& b, const PackedDataParm& base) const;
    // The same number of parameters and children, and value lists equal as values.
    bool hasSameValuesAs(const PackedDataObject& b) const;
    bool parmChangedFromEmpty(const PackedDataParm& parm) const;
    // changes: how many positions of the change set are set.
    void writeChanges(int changes);
    // The change set's words up to position n (the bits from n on cleared)
    // and how many positions before each word changed, so that whether a
    // range holds a change is a mask of one word or a subtraction. Held on
    // the stack for the usual object.
    struct ChangeCounts {
        static constexpr int inlineWords = 8;
        ChangeCounts(const BitArray& changeSet, int n);
        ChangeCounts(const ChangeCounts&) = delete;
        ChangeCounts& operator=(const ChangeCounts&) = delete;
        bool anyIn(int lo, int hi) const
        {
            if (lo > hi)
                return false;
            if (hi < BitArray::wordBits)
                return (words[0] & (~uint64_t(0) >> (BitArray::wordBits - 1 - hi)) & (~uint64_t(0) << lo)) != 0;
            return countBefore(hi + 1) != countBefore(lo);
        }
        int total() const { return count; }
        // Changed positions before position (0 to n).
        int countBefore(int position) const
        {
            const int w = position / BitArray::wordBits;
            const int b = position % BitArray::wordBits;
            return before[w] + (b ? std::popcount(words[w] & ((uint64_t(1) << b) - 1)) : 0);
        }

        uint64_t heldWords[inlineWords + 1];
        int32_t heldBefore[inlineWords + 1];
        std::vector<uint64_t> spilledWords;
        std::vector<int32_t> spilledBefore;
        uint64_t* words = heldWords;
        int32_t* before = heldBefore;
        int count = 0;
    };
    // The halved form of a change set: a bit for a range, set when the range
    // holds a change, followed by those of its two halves when it does and
    // is longer than one position. Gathered into words, lowest bit first.
    struct HalvedSet {
        static constexpr int inlineWords = 64;
        // Room for the form of n positions.
        explicit HalvedSet(int n);
        HalvedSet(const HalvedSet&) = delete;
        HalvedSet& operator=(const HalvedSet&) = delete;
        // Appends the form of positions lo to hi.
        void gather(const ChangeCounts& counts, int lo, int hi);
        // Sets the form's bits of positions lo to hi in words from bit at on;
        // answers the bit after them.
        static int gatherRange(const ChangeCounts& counts, int lo, int hi, uint64_t* words, int at);
        // Writes the bits gathered, from bit start on.
        void writeFrom(PackedDataWriter& run, int start) const;

        uint64_t heldWords[inlineWords];
        std::vector<uint64_t> spilled;
        uint64_t* words = heldWords;
        int count = 0;
    };
    void readChangedSet(int lo, int hi, bool knownChanged);
    void writeParm(PackedDataWriter& run, const PackedDataParm& parm) const;
    int64_t mostParmBits(const PackedDataParm& parm) const;
    // The baseline's parameter at position when it has one of that type.
    const PackedDataParm* baselineParm(int position, PackedDataParmType type) const;
    PackedDataObject* adoptChild(PackedDataObject* child);
    // The next spare child (the one last recorded at this place), else one from the pool.
    PackedDataObject* takeChild();
    // Gives the spare children back to the pool.
    void dropSpareChildren();
    // Opens the child of the parameter already at position, with the
    // baseline's child there (or the default) as its baseline.
    PackedDataObject* openPresentChild(int position, const PackedDataObject* defaultBaseline);
    PackedDataObject* openChildWithId(int position);
    // The open child that stands for every absent optional child.
    static PackedDataObject& absentChild();

    // A recorder stores a run of values straight into the lists below.
    friend class PackedDataRecorder;

    Array<PackedDataParm> parms_;
    BitArray changeSet_;
    bool noChanges_ = false;
    bool bisectionAllowed_ = true;
    Array<uint32_t> ints_;
    Array<float> floats_;
    Array<double> doubles_;
    // A byte a value: a bit vector costs more to fill and copy than it saves.
    Array<uint8_t> bools_;
    Array<String> strings_;
    Array<BitArray> bitArrays_;
    Array<PackedDataObject*> children_;
    // The children of the last record, emptied, for the next one (see reset);
    // those before spareTaken_ are in children_ again.
    Array<PackedDataObject*> spareChildren_;
    size_t spareTaken_ = 0;
    PackedData* stream_ = nullptr;
    const PackedDataObject* baseline_ = nullptr;
    // An optional child's baseline when the parent's baseline has no child there.
    const PackedDataObject* defaultBaseline_ = nullptr;
    PackedDataObject* openChild_ = nullptr;
    int32_t packetNumber_ = -1;
    int32_t acknowledgedPacketNumber_ = -1;
    bool bisectionFlag_ = true;
    // Holders beyond the first (see addHolder).
    mutable int32_t extraHolders_ = 0;
};

// Every value an entity's writers record passes here, hundreds a round for
// each entity in view: the parameter is made whole and stored at once, and
// these are forced inline, as the lists' growth path (taken a few times per
// object) would otherwise keep the compiler from inlining them, and a value
// would cost two calls.
[[gnu::always_inline]] inline PackedDataParm& PackedDataObject::appendParm(PackedDataParmType type, int index, int bits,
                                                                           bool resend, bool isSigned)
{
    PackedDataParm parm = blankParm(type);
    parm.index = index;
    parm.bits = uint8_t(bits);
    parm.isSigned = isSigned;
    parm.resend = resend;
    parms_.push_back(parm);
    return parms_.back();
}

[[gnu::always_inline]] inline void PackedDataObject::addInt(uint32_t value, int bits, bool isSigned, bool resend)
{
    appendParm(PackedDataParmType::Int, ints_.count(), bits, resend, isSigned);
    ints_.push_back(value);
}

[[gnu::always_inline]] inline void PackedDataObject::addFloat(float value, bool resend)
{
    appendParm(PackedDataParmType::Float, floats_.count(), 32, resend);
    floats_.push_back(value);
}

[[gnu::always_inline]] inline void PackedDataObject::addBool(bool value, bool resend)
{
    appendParm(PackedDataParmType::Bool, bools_.count(), 1, resend);
    bools_.push_back(value ? 1 : 0);
}

inline PackedDataObject* PackedDataObject::innermost()
{
    PackedDataObject* object = this;
    while (object->openChild_)
        object = object->openChild_;
    return object;
}
