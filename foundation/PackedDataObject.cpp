#include "foundation/PackedDataObject.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "foundation/PackedData.h"
#include "foundation/PackedDataCursor.h"

namespace {

// Child objects are reused across messages so that building an object per
// message allocates little; a queue in blocks, so that taking one out or
// giving one back allocates nothing either. Main thread only.
// Never destroyed: an object released by another static's destructor at
// exit still finds it, and what it holds then stays reachable (freePool
// empties it at an orderly shutdown).
Queue<PackedDataObject*>& freeList()
{
    static Queue<PackedDataObject*>* list = new Queue<PackedDataObject*>();
    return *list;
}

// The storage bytes of the objects in the free list.
size_t& freeListBytes()
{
    static size_t bytes = 0;
    return bytes;
}

template <typename T>
size_t capacityBytes(const Array<T>& values)
{
    return values.capacity() * sizeof(T);
}

// Every value of `from` after those of `to` (most lists of a record are empty).
template <typename T>
void appendAll(Array<T>& to, const Array<T>& from)
{
    if (!from.empty())
        to.insert(to.end(), from.begin(), from.end());
}

template <typename T>
bool validRange(const Array<T>& values, int32_t index, int32_t count)
{
    return index >= 0 && count >= 0 && int64_t(index) + count <= int64_t(values.size());
}

// The reading rule of a bool array applied to a stored array.
void applyBools(BitArray& values, const BitArray& stored, bool resize)
{
    if (resize) {
        values = stored;
        return;
    }
    int kept = values.size();
    for (int i = 0; i < kept; ++i)
        values.set(i, stored.test(i));
}

}

PackedDataObject::~PackedDataObject()
{
    reset();
    dropSpareChildren();
}

PackedDataObject& PackedDataObject::absentChild()
{
    static PackedDataObject absent;
    return absent;
}

PackedDataObject* PackedDataObject::allocate()
{
    Queue<PackedDataObject*>& list = freeList();
    if (list.empty())
        return new PackedDataObject();
    PackedDataObject* object = list.front();
    list.pop();
    // Its storage has not changed while it waited.
    freeListBytes() -= object->storageBytes();
    return object;
}

void PackedDataObject::dropSpareChildren()
{
    for (size_t i = spareTaken_; i < spareChildren_.size(); ++i)
        release(spareChildren_[i]);
    spareChildren_.clear();
    spareTaken_ = 0;
}

PackedDataObject* PackedDataObject::takeChild()
{
    if (spareTaken_ < spareChildren_.size())
        return spareChildren_[spareTaken_++];
    return allocate();
}

void PackedDataObject::release(PackedDataObject* object)
{
    if (!object)
        return;
    // Emptied first: its children go back before it, and its own size is
    // what its lists hold once empty.
    object->reset();
    object->dropSpareChildren();
    const size_t bytes = object->storageBytes();
    if (bytes > maxPooledObjectBytes || freeListBytes() + bytes > maxPooledBytes) {
        delete object;
        return;
    }
    freeListBytes() += bytes;
    freeList().push(object);
}

void PackedDataObject::freePool()
{
    Queue<PackedDataObject*>& list = freeList();
    while (!list.empty()) {
        PackedDataObject* object = list.front();
        list.pop();
        delete object;
    }
    freeListBytes() = 0;
}

size_t PackedDataObject::pooledBytes()
{
    return freeListBytes();
}

size_t PackedDataObject::storageBytes() const
{
    // The change set (a bit a parameter, beside a parameter's 20 bytes) is
    // left out, and the strings' own texts are freed with them.
    return capacityBytes(parms_) + capacityBytes(ints_) + capacityBytes(floats_) + capacityBytes(doubles_) +
           capacityBytes(bools_) + capacityBytes(strings_) + capacityBytes(bitArrays_) + capacityBytes(children_);
}

void PackedDataObject::dropHolder(const PackedDataObject* object)
{
    if (!object)
        return;
    if (object->extraHolders_ > 0)
        --object->extraHolders_;
    else
        delete object;
}

int PackedDataObject::pooledCount()
{
    return int(freeList().size());
}

void PackedDataObject::reset()
{
    parms_.clear();
    changeSet_.clear();
    ints_.clear();
    floats_.clear();
    doubles_.clear();
    bools_.clear();
    strings_.clear();
    bitArrays_.clear();
    // Its children stay as spares, in order, emptied: an object is mostly
    // recorded again from the same kind of record, whose child at each place
    // has the shape the last one had, and takes the room that one grew to.
    // The stand-in for absent children (a garbled stream) keeps none: it
    // lives to the program's end, past the pool.
    if (this == &absentChild()) {
        for (PackedDataObject* child : children_)
            release(child);
        children_.clear();
    } else if (!children_.empty()) {
        for (PackedDataObject* child : children_)
            child->reset();
        children_.insert(children_.end(), spareChildren_.begin() + spareTaken_, spareChildren_.end());
        spareChildren_.swap(children_);
        children_.clear();
        spareTaken_ = 0;
    }
    if (openChild_ == &absentChild() && this != &absentChild())
        absentChild().reset();
    openChild_ = nullptr;
    baseline_ = nullptr;
    defaultBaseline_ = nullptr;
    noChanges_ = false;
    bisectionAllowed_ = true;
}

// ---------------------------------------------------------------- recording

void PackedDataObject::addDouble(double value, bool resend)
{
    appendParm(PackedDataParmType::Double, doubles_.count(), 64, resend);
    doubles_.push_back(value);
}

void PackedDataObject::addString(const String& value, bool resend)
{
    appendParm(PackedDataParmType::String, strings_.count(), 8, resend);
    strings_.push_back(value);
}

void PackedDataObject::addStringArray(const Array<String>& values, bool resend)
{
    appendParm(PackedDataParmType::StringArray, strings_.count(), 8, resend).countOrId = values.count();
    // Cut at an embedded 0 byte, as the stream does, so both ends compare equal texts.
    for (const String& value : values)
        strings_.push_back(String(value.c_str()));
}

void PackedDataObject::addIntArray(const Array<int>& values, bool resend)
{
    PackedDataParm& parm = appendParm(PackedDataParmType::IntArray, ints_.count(), 32, resend);
    parm.isSigned = true;
    parm.countOrId = values.count();
    for (int value : values)
        ints_.push_back(uint32_t(value));
}

void PackedDataObject::addBoolArray(const BitArray& values, bool resend)
{
    appendParm(PackedDataParmType::BoolArray, bitArrays_.count(), 1, resend);
    bitArrays_.push_back(values);
}

PackedDataObject* PackedDataObject::adoptChild(PackedDataObject* child)
{
    child->stream_ = stream_;
    child->packetNumber_ = packetNumber_;
    child->acknowledgedPacketNumber_ = acknowledgedPacketNumber_;
    child->bisectionFlag_ = true;
    child->bisectionAllowed_ = true;
    children_.push_back(child);
    // Values read into an absent child (a garbled stream) go to the stand-in itself.
    if (this != &absentChild())
        openChild_ = child;
    return child;
}

PackedDataObject* PackedDataObject::addOptionalChild(bool present, const PackedDataObject* defaultBaseline)
{
    int position = parmCount();
    PackedDataParm parm = blankParm(PackedDataParmType::OptionalChild);
    parm.index = present ? children_.count() : -1;
    parm.present = present;
    parm.resend = true;
    parms_.push_back(parm);

    // An absent child holds nothing and is compared by its flag alone, so it
    // gets no object of its own: the shared stand-in only marks it open.
    if (!present) {
        // The stand-in never opens a child itself, so the open links stay a chain.
        if (this != &absentChild())
            openChild_ = &absentChild();
        return &absentChild();
    }

    return openPresentChild(position, defaultBaseline);
}

PackedDataObject* PackedDataObject::openPresentChild(int position, const PackedDataObject* defaultBaseline)
{
    // The child the baseline recorded at this position, not the one at this
    // child's own place: those differ once earlier parameters changed kind.
    const PackedDataObject* childBaseline = defaultBaseline;
    const PackedDataParm* base = baselineParm(position, PackedDataParmType::OptionalChild);
    if (base && base->present)
        if (const PackedDataObject* child = baseline_->getChild(base->index))
            childBaseline = child;

    PackedDataObject* child = takeChild();
    child->baseline_ = childBaseline;
    child->defaultBaseline_ = defaultBaseline;
    return adoptChild(child);
}

bool PackedDataObject::addAbsentChildren(int count)
{
    // Within an absent child, each close would close that child itself.
    if (this == &absentChild())
        return false;
    // Runs are copied from a ready-made block of absent slots: a player's
    // state holds about a thousand of them every update.
    struct AbsentRun {
        PackedDataParm parms[64];
        AbsentRun()
        {
            for (PackedDataParm& parm : parms) {
                parm = blankParm(PackedDataParmType::OptionalChild);
                parm.index = -1;
                parm.present = false;
                parm.resend = true;
            }
        }
    };
    static const AbsentRun run;
    while (count > 0) {
        const int take = count < 64 ? count : 64;
        parms_.insert(parms_.end(), run.parms, run.parms + take);
        count -= take;
    }
    return true;
}

PackedDataObject* PackedDataObject::addChildWithId(int32_t id)
{
    int position = parmCount();
    PackedDataParm parm = blankParm(PackedDataParmType::ChildWithId);
    parm.index = children_.count();
    parm.countOrId = id;
    parm.resend = true;
    parms_.push_back(parm);
    return openChildWithId(position);
}

PackedDataObject* PackedDataObject::openChildWithId(int position)
{
    // The child the baseline recorded at this position, as computing the
    // changes compares against: both ends must pick the same one, also when
    // earlier parameters changed kind and the children's places shifted.
    PackedDataObject* child = takeChild();
    const PackedDataParm* base = baselineParm(position, PackedDataParmType::ChildWithId);
    child->baseline_ = baseline_ ? baseline_->getChild(base ? base->index : parms_[size_t(position)].index) : nullptr;
    adoptChild(child);
    child->bisectionAllowed_ = false;
    return child;
}

void PackedDataObject::addRecordOf(const PackedDataObject& record)
{
    // Values of one type follow the ones recorded so far.
    const int32_t intBase = ints_.count();
    const int32_t floatBase = floats_.count();
    const int32_t doubleBase = doubles_.count();
    const int32_t boolBase = bools_.count();
    const int32_t stringBase = strings_.count();
    const int32_t bitArrayBase = bitArrays_.count();
    appendAll(ints_, record.ints_);
    appendAll(floats_, record.floats_);
    appendAll(doubles_, record.doubles_);
    appendAll(bools_, record.bools_);
    appendAll(strings_, record.strings_);
    appendAll(bitArrays_, record.bitArrays_);
    // Recorded into an empty object, the usual case, every value keeps its place.
    const bool shifted = (intBase | floatBase | doubleBase | boolBase | stringBase | bitArrayBase) != 0;
    // A copied value parameter's place moved past the values recorded before.
    auto moveValueIndex = [&](PackedDataParm& parm) {
        switch (parm.type) {
        case PackedDataParmType::Int:
        case PackedDataParmType::IntArray:
            parm.index += intBase;
            break;
        case PackedDataParmType::Float:
            parm.index += floatBase;
            break;
        case PackedDataParmType::Double:
            parm.index += doubleBase;
            break;
        case PackedDataParmType::Bool:
            parm.index += boolBase;
            break;
        case PackedDataParmType::String:
        case PackedDataParmType::StringArray:
            parm.index += stringBase;
            break;
        case PackedDataParmType::BoolArray:
            parm.index += bitArrayBase;
            break;
        case PackedDataParmType::OptionalChild:
        case PackedDataParmType::ChildWithId:
            break;
        }
    };
    if (!shifted || record.children_.empty()) {
        // The parameters are taken whole: each value keeps its place or moves
        // past the values recorded before, and each child is made in place as
        // its adder would make it (a record with no child has only absent ones).
        PackedDataParm absent = blankParm(PackedDataParmType::OptionalChild);
        absent.index = -1;
        absent.resend = true;
        const size_t first = parms_.size();
        parms_.insert(parms_.end(), record.parms_.begin(), record.parms_.end());
        // Nearly all are plain values, passed here; the list is held in a
        // local, as the stamps' stores could otherwise be taken to move it.
        PackedDataParm* parms = parms_.data();
        const size_t end = parms_.size();
        for (size_t i = first; i < end; ++i) {
            PackedDataParm& parm = parms[i];
            if (parm.type != PackedDataParmType::OptionalChild && parm.type != PackedDataParmType::ChildWithId) {
                parm.stamp = -1;
                if (shifted)
                    moveValueIndex(parm);
                continue;
            }
            switch (parm.type) {
            case PackedDataParmType::OptionalChild:
                if (parm.present) {
                    const PackedDataObject& child = *record.children_[size_t(parm.index)];
                    PackedDataParm present = absent;
                    present.index = children_.count();
                    present.present = true;
                    parm = present;
                    openPresentChild(int(i), child.defaultBaseline_)->addRecordOf(child);
                } else {
                    parm = absent;
                }
                openChild_ = nullptr;
                break;
            case PackedDataParmType::ChildWithId: {
                const PackedDataObject& child = *record.children_[size_t(parm.index)];
                PackedDataParm withId = blankParm(PackedDataParmType::ChildWithId);
                withId.index = children_.count();
                withId.countOrId = parm.countOrId;
                withId.resend = true;
                parm = withId;
                openChildWithId(int(i))->addRecordOf(child);
                openChild_ = nullptr;
                break;
            }
            default:
                parm.stamp = -1;
                break;
            }
        }
        return;
    }
    parms_.reserve(parms_.size() + record.parms_.size());
    for (const PackedDataParm& from : record.parms_) {
        switch (from.type) {
        case PackedDataParmType::OptionalChild: {
            if (from.present) {
                const PackedDataObject& child = *record.children_[size_t(from.index)];
                addOptionalChild(true, child.defaultBaseline_)->addRecordOf(child);
            } else {
                addOptionalChild(false, nullptr);
            }
            openChild_ = nullptr;
            continue;
        }
        case PackedDataParmType::ChildWithId:
            addChildWithId(from.countOrId)->addRecordOf(*record.children_[size_t(from.index)]);
            openChild_ = nullptr;
            continue;
        default:
            break;
        }
        PackedDataParm& parm = parms_.emplace_back(from);
        parm.stamp = -1;
        if (shifted)
            moveValueIndex(parm);
    }
}

void PackedDataObject::closeInnermostChild()
{
    if (!openChild_)
        return;
    PackedDataObject* parent = this;
    while (parent->openChild_->openChild_)
        parent = parent->openChild_;
    // Nothing is ever recorded in an absent child; should a writer try, it is dropped here.
    if (parent->openChild_ == &absentChild() && (absentChild().parmCount() > 0 || absentChild().childCount() > 0))
        absentChild().reset();
    parent->openChild_ = nullptr;
}

// ---------------------------------------------------------------- changes

const PackedDataParm* PackedDataObject::baselineParm(int position, PackedDataParmType type) const
{
    if (!baseline_ || position < 0 || position >= baseline_->parmCount())
        return nullptr;
    const PackedDataParm& parm = baseline_->parms_[size_t(position)];
    return parm.type == type ? &parm : nullptr;
}

bool PackedDataObject::parmChangedAgainst(const PackedDataParm& parm, const PackedDataParm& base)
{
    if (parm.type != base.type)
        return true;
    const PackedDataObject& b = *baseline_;
    switch (parm.type) {
    case PackedDataParmType::OptionalChild: {
        if (parm.present != base.present)
            return true;
        if (!parm.present)
            return false;
        PackedDataObject* child = children_[size_t(parm.index)];
        child->computeChanges();
        return child->hasChangedParms();
    }
    case PackedDataParmType::ChildWithId: {
        PackedDataObject* child = children_[size_t(parm.index)];
        child->baseline_ = b.getChild(base.index);
        if (parm.countOrId != base.countOrId)
            return true;
        child->computeChanges();
        return child->hasChangedParms();
    }
    default:
        return valueChangedAgainst(parm, b, base);
    }
}

// Inlined into the loops that compare every value of an object.
[[gnu::always_inline]] inline bool PackedDataObject::valueChangedAgainst(const PackedDataParm& parm,
                                                                         const PackedDataObject& b,
                                                                         const PackedDataParm& base) const
{
    switch (parm.type) {
    case PackedDataParmType::Int:
        return !validRange(b.ints_, base.index, 1) || ints_[size_t(parm.index)] != b.ints_[size_t(base.index)];
    case PackedDataParmType::Float:
        // NaN differs from everything, so it is always sent.
        return !validRange(b.floats_, base.index, 1) || floats_[size_t(parm.index)] != b.floats_[size_t(base.index)];
    case PackedDataParmType::Double:
        return !validRange(b.doubles_, base.index, 1) || doubles_[size_t(parm.index)] != b.doubles_[size_t(base.index)];
    case PackedDataParmType::Bool:
        return !validRange(b.bools_, base.index, 1) || bools_[size_t(parm.index)] != b.bools_[size_t(base.index)];
    case PackedDataParmType::String:
        return !validRange(b.strings_, base.index, 1) || strings_[size_t(parm.index)] != b.strings_[size_t(base.index)];
    case PackedDataParmType::StringArray:
        if (parm.countOrId != base.countOrId || !validRange(b.strings_, base.index, base.countOrId))
            return true;
        for (int i = 0; i < parm.countOrId; ++i)
            if (strings_[size_t(parm.index + i)] != b.strings_[size_t(base.index + i)])
                return true;
        return false;
    case PackedDataParmType::IntArray:
        if (parm.countOrId != base.countOrId || !validRange(b.ints_, base.index, base.countOrId))
            return true;
        for (int i = 0; i < parm.countOrId; ++i)
            if (ints_[size_t(parm.index + i)] != b.ints_[size_t(base.index + i)])
                return true;
        return false;
    case PackedDataParmType::BoolArray:
        return !validRange(b.bitArrays_, base.index, 1) ||
               bitArrays_[size_t(parm.index)] != b.bitArrays_[size_t(base.index)];
    case PackedDataParmType::OptionalChild:
    case PackedDataParmType::ChildWithId:
        break;
    }
    return true;
}

bool PackedDataObject::parmChangedFromEmpty(const PackedDataParm& parm) const
{
    switch (parm.type) {
    case PackedDataParmType::Int:
        return ints_[size_t(parm.index)] != 0;
    case PackedDataParmType::Float:
        return floats_[size_t(parm.index)] != 0.0f;
    case PackedDataParmType::Double:
        return doubles_[size_t(parm.index)] != 0.0;
    case PackedDataParmType::Bool:
        return bools_[size_t(parm.index)];
    case PackedDataParmType::String:
        return !strings_[size_t(parm.index)].empty();
    case PackedDataParmType::StringArray:
    case PackedDataParmType::IntArray:
        return parm.countOrId > 0;
    case PackedDataParmType::BoolArray:
        return bitArrays_[size_t(parm.index)].size() > 0;
    case PackedDataParmType::OptionalChild:
        return parm.present;
    case PackedDataParmType::ChildWithId: {
        // Any id but 0, or a child with values, must travel: the reader's
        // empty child has id 0 and empty values.
        if (parm.countOrId != 0)
            return true;
        PackedDataObject* child = children_[size_t(parm.index)];
        child->computeChanges();
        return child->hasChangedParms();
    }
    }
    return true;
}

void PackedDataObject::computeChanges()
{
    if (changeSet_.size() > 0)
        return;
    const int n = parmCount();
    changeSet_.resize(n, false);
    PackedDataParm* parms = parms_.data();
    const PackedDataObject* b = baseline_;
    // Positions the baseline also has are compared with it; the plain values
    // inline, as an object holds hundreds of them (a player's empty slots).
    const int based = b ? std::min(n, b->parmCount()) : 0;
    const PackedDataParm* bases = b ? b->parms_.data() : nullptr;
    // Ints and floats, most of the values, are compared here through lists
    // held in locals: the stamps stored below could otherwise be taken to
    // change the lists, which would then be looked up again for every value.
    const uint32_t* ints = ints_.data();
    const float* floats = floats_.data();
    const uint32_t* baseInts = b ? b->ints_.data() : nullptr;
    const float* baseFloats = b ? b->floats_.data() : nullptr;
    const uint32_t baseIntCount = b ? uint32_t(b->ints_.size()) : 0;
    const uint32_t baseFloatCount = b ? uint32_t(b->floats_.size()) : 0;
    const int32_t stamp = packetNumber_;
    const int32_t acknowledged = acknowledgedPacketNumber_;
    for (int i = 0; i < based; ++i) {
        PackedDataParm& parm = parms[i];
        const PackedDataParm& base = bases[i];
        bool changed;
        if (parm.type == PackedDataParmType::Int && base.type == parm.type)
            changed = uint32_t(base.index) >= baseIntCount || ints[parm.index] != baseInts[base.index];
        else if (parm.type == PackedDataParmType::Float && base.type == parm.type)
            changed = uint32_t(base.index) >= baseFloatCount || floats[parm.index] != baseFloats[base.index];
        else if (parm.type == PackedDataParmType::OptionalChild && base.type == parm.type && !parm.present &&
                 !base.present)
            changed = false;  // an empty slot where the baseline has one
        else if (parm.type == PackedDataParmType::OptionalChild || parm.type == PackedDataParmType::ChildWithId)
            changed = parmChangedAgainst(parm, base);
        else
            changed = parm.type != base.type || valueChangedAgainst(parm, *b, base);
        if (parm.resend) {
            if (changed) {
                parm.stamp = stamp;
            } else {
                // Sent again until the peer acknowledges the message that carried the change.
                parm.stamp = base.stamp;
                changed = parm.stamp > acknowledged;
            }
        }
        if (changed)
            changeSet_.set(i);
    }
    for (int i = based; i < n; ++i) {
        PackedDataParm& parm = parms[i];
        // Beyond the baseline's end every position is new.
        if (b) {
            changeSet_.set(i);
            parm.stamp = packetNumber_;
            continue;
        }
        const bool changed = parmChangedFromEmpty(parm);
        if (changed) {
            if (parm.resend)
                parm.stamp = packetNumber_;
            changeSet_.set(i);
        }
    }
}

bool PackedDataObject::hasSameValuesAs(const PackedDataObject& b) const
{
    if (parms_.size() != b.parms_.size() || ints_.size() != b.ints_.size() || floats_.size() != b.floats_.size() ||
        doubles_.size() != b.doubles_.size() || bools_ != b.bools_ || strings_ != b.strings_ ||
        bitArrays_ != b.bitArrays_ || children_.size() != b.children_.size())
        return false;
    if (!ints_.empty() && std::memcmp(ints_.data(), b.ints_.data(), ints_.size() * sizeof(uint32_t)) != 0)
        return false;
    // The same bits and no NaN (which differs from everything): equal as numbers.
    for (size_t i = 0; i < floats_.size(); ++i) {
        uint32_t x, y;
        std::memcpy(&x, &floats_[i], sizeof x);
        std::memcpy(&y, &b.floats_[i], sizeof y);
        if (x != y || (x & 0x7FFFFFFFu) > 0x7F800000u)
            return false;
    }
    for (size_t i = 0; i < doubles_.size(); ++i) {
        uint64_t x, y;
        std::memcpy(&x, &doubles_[i], sizeof x);
        std::memcpy(&y, &b.doubles_[i], sizeof y);
        if (x != y || (x & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull)
            return false;
    }
    return true;
}

namespace {

// A parameter's place and count (or id), and its kind, bits, sign and
// presence, each read as one word.
static_assert(offsetof(PackedDataParm, index) == 0 && offsetof(PackedDataParm, countOrId) == 4);
static_assert(offsetof(PackedDataParm, type) == 12 && offsetof(PackedDataParm, present) == 15);

uint64_t placeWord(const PackedDataParm& parm)
{
    uint64_t word;
    std::memcpy(&word, reinterpret_cast<const char*>(&parm) + offsetof(PackedDataParm, index), sizeof word);
    return word;
}

uint32_t kindWord(const PackedDataParm& parm)
{
    uint32_t word;
    std::memcpy(&word, reinterpret_cast<const char*>(&parm) + offsetof(PackedDataParm, type), sizeof word);
    return word;
}

}  // namespace

bool PackedDataObject::hasChangesAgainst(const PackedDataObject* baseline, int32_t acknowledged) const
{
    // The usual case: the baseline was recorded by the same writer with the
    // same values. Then every value sits at the same place of the same value
    // lists as the baseline's, and only children and changes still waiting
    // for their acknowledgement can make a difference.
    if (baseline && hasSameValuesAs(*baseline)) {
        const PackedDataParm* parms = parms_.data();
        const PackedDataParm* bases = baseline->parms_.data();
        const size_t count = parms_.size();
        size_t i = 0;
        for (; i < count; ++i) {
            // A player's state holds a thousand empty slots in runs: a run
            // alike in both, with no change waiting, is passed in one loop.
            if (parms[i].type == PackedDataParmType::OptionalChild && !parms[i].present) {
                const uint64_t place = placeWord(parms[i]);
                const uint32_t kind = kindWord(parms[i]);
                while (i < count && kindWord(parms[i]) == kind && kindWord(bases[i]) == kind &&
                       placeWord(parms[i]) == place && placeWord(bases[i]) == place && bases[i].stamp <= acknowledged)
                    ++i;
                if (i == count)
                    break;
            }
            const PackedDataParm& parm = parms[i];
            const PackedDataParm& base = bases[i];
            // The rest are nearly all alike and not children: those are
            // passed by two word compares.
            if (placeWord(parm) == placeWord(base) && kindWord(parm) == kindWord(base) &&
                !(parm.resend && base.stamp > acknowledged) && parm.type != PackedDataParmType::ChildWithId &&
                !(parm.type == PackedDataParmType::OptionalChild && parm.present))
                continue;
            // A change waiting for its acknowledgement is sent again whatever the values.
            if (parm.resend && base.stamp > acknowledged)
                return true;
            if (parm.type != base.type || parm.index != base.index || parm.countOrId != base.countOrId ||
                parm.present != base.present)
                break;
            // A present child whose baseline's child is present too is
            // compared with that child, as computeChanges compares it; the
            // writer's default stands in only where the baseline has none.
            if (parm.type == PackedDataParmType::OptionalChild && parm.present) {
                const PackedDataObject* baseChild = baseline->getChild(base.index);
                if (!baseChild || children_[size_t(parm.index)]->hasChangesAgainst(baseChild, acknowledged))
                    return true;
            }
            if (parm.type == PackedDataParmType::ChildWithId &&
                children_[size_t(parm.index)]->hasChangesAgainst(baseline->getChild(base.index), acknowledged))
                return true;
        }
        if (i == count)
            return false;
    }
    // computeChanges step by step, stopping at the first change.
    for (int i = 0; i < parmCount(); ++i) {
        const PackedDataParm& parm = parms_[size_t(i)];
        if (baseline && i >= baseline->parmCount())
            return true;
        const PackedDataParm* base = baseline ? &baseline->parms_[size_t(i)] : nullptr;
        bool changed = false;
        if (parm.type == PackedDataParmType::OptionalChild) {
            if (!base || base->type != parm.type || base->present != parm.present)
                return true;
            // A present child's baseline may be the writer's default, which this object does not know.
            if (parm.present)
                return true;
        } else if (parm.type == PackedDataParmType::ChildWithId) {
            const PackedDataObject* child = children_[size_t(parm.index)];
            if (base) {
                if (base->type != parm.type || parm.countOrId != base->countOrId)
                    return true;
                changed = child->hasChangesAgainst(baseline->getChild(base->index), acknowledged);
            } else {
                // Without a baseline the child has none either.
                changed = parm.countOrId != 0 || child->hasChangesAgainst(nullptr, acknowledged);
            }
        } else if (base) {
            changed = parm.type != base->type || valueChangedAgainst(parm, *baseline, *base);
        } else {
            changed = parmChangedFromEmpty(parm);
        }
        if (changed)
            return true;
        // Sent again until the peer acknowledges the message that carried the change.
        if (parm.resend && base && base->stamp > acknowledged)
            return true;
    }
    return false;
}

bool PackedDataObject::isSameRecordAs(const PackedDataObject& other) const
{
    if (!hasSameValuesAs(other))
        return false;
    // Records that were never compared carry the same stamps: all bytes equal is the usual answer.
    const bool sameBytes = parms_.empty() ||
                           std::memcmp(parms_.data(), other.parms_.data(), parms_.size() * sizeof(PackedDataParm)) == 0;
    for (size_t i = 0; i < parms_.size() && !sameBytes; ++i) {
        const PackedDataParm& a = parms_[i];
        const PackedDataParm& b = other.parms_[i];
        if (a.type != b.type || a.index != b.index || a.bits != b.bits || a.isSigned != b.isSigned ||
            a.countOrId != b.countOrId || a.present != b.present || a.resend != b.resend)
            return false;
    }
    for (size_t i = 0; i < children_.size(); ++i)
        if (!children_[i]->isSameRecordAs(*other.children_[i]))
            return false;
    return true;
}

bool PackedDataObject::hasChangedParms() const
{
    if (noChanges_)
        return false;
    return changeSet_.countSetIn(0, parmCount() - 1) > 0;
}

bool PackedDataObject::hasPendingResends(int32_t acknowledged) const
{
    for (const PackedDataParm& parm : parms_)
        if (parm.resend && parm.stamp > acknowledged)
            return true;
    for (const PackedDataObject* child : children_)
        if (child->hasPendingResends(acknowledged))
            return true;
    return false;
}

int32_t PackedDataObject::newestResendStamp() const
{
    int32_t newest = -1;
    for (const PackedDataParm& parm : parms_)
        if (parm.resend && parm.stamp > newest)
            newest = parm.stamp;
    for (const PackedDataObject* child : children_)
        newest = std::max(newest, child->newestResendStamp());
    return newest;
}

bool PackedDataObject::hasSameShapeAs(const PackedDataObject& other) const
{
    if (parms_.size() != other.parms_.size() || children_.size() != other.children_.size())
        return false;
    for (size_t i = 0; i < parms_.size(); ++i)
        if (parms_[i].type != other.parms_[i].type || parms_[i].index != other.parms_[i].index ||
            parms_[i].resend != other.parms_[i].resend)
            return false;
    for (size_t i = 0; i < children_.size(); ++i)
        if (!children_[i]->hasSameShapeAs(*other.children_[i]))
            return false;
    return true;
}

bool PackedDataObject::hasSameCountsAs(const PackedDataObject& other) const
{
    if (parms_.size() != other.parms_.size() || children_.size() != other.children_.size())
        return false;
    for (size_t i = 0; i < children_.size(); ++i)
        if (!children_[i]->hasSameCountsAs(*other.children_[i]))
            return false;
    return true;
}

bool PackedDataObject::adoptChangesOf(const PackedDataObject& encoded)
{
    // The server offers only objects recorded from one record, which match
    // parameter for parameter; the counts keep the walk below in bounds, and
    // a debug build checks the whole shape.
#ifdef NDEBUG
    if (!hasSameCountsAs(encoded))
        return false;
#else
    if (!hasSameShapeAs(encoded))
        return false;
#endif
    takeChangesOf(encoded);
    return true;
}

void PackedDataObject::takeChangesOf(const PackedDataObject& encoded)
{
    // Changes never asked of that object are not asked of this one either.
    if (encoded.changeSet_.size() == 0 && !encoded.parms_.empty())
        return;
    // The change set is copied bit by bit in the walk that sets the stamps:
    // a whole copy of a set this short costs more than the walk.
    const BitArray& changes = encoded.changeSet_;
    changeSet_.clear();
    changeSet_.resize(changes.size(), false);
    for (int i = parmCount(); i < changes.size(); ++i)
        if (changes.test(i))
            changeSet_.set(i);
    noChanges_ = encoded.noChanges_;
    // The stamps as computeChanges leaves them against this object's baseline.
    const int count = parmCount();
    const int covered = baseline_ ? std::min(count, baseline_->parmCount()) : count;
    PackedDataParm* parms = parms_.data();
    for (int i = 0; i < covered; ++i) {
        const bool changed = changes.test(i);
        if (changed)
            changeSet_.set(i);
        if (!parms[i].resend)
            continue;
        if (changed)
            parms[i].stamp = packetNumber_;
        else if (baseline_)
            parms[i].stamp = baseline_->parms_[size_t(i)].stamp;
    }
    // Parameters past the baseline's are new to the peer.
    for (int i = covered; i < count; ++i) {
        if (changes.test(i))
            changeSet_.set(i);
        parms[i].stamp = packetNumber_;
    }
    for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->takeChangesOf(*encoded.children_[i]);
}

int PackedDataObject::countChangedParms() const
{
    int count = 0;
    for (int i = 0; i < parmCount(); ++i)
        if (hasParmChanged(i))
            ++count;
    return count;
}

bool PackedDataObject::hasParmChanged(int position) const
{
    if (noChanges_)
        return false;
    return changeSet_.test(position);
}

bool PackedDataObject::usesBisection() const
{
    return baseline_ && bisectionAllowed_ && bisectionFlag_;
}

// ---------------------------------------------------------------- writing

// The bits one changed parameter takes in the stream, its children's values left out.
int64_t PackedDataObject::mostParmBits(const PackedDataParm& parm) const
{
    size_t index = size_t(parm.index);
    switch (parm.type) {
    case PackedDataParmType::Int:
    case PackedDataParmType::Float:
    case PackedDataParmType::ChildWithId:
        return 33;
    case PackedDataParmType::Double:
        return 64;
    case PackedDataParmType::Bool:
    case PackedDataParmType::OptionalChild:
        return 1;
    case PackedDataParmType::String:
        return 8 * (int64_t(strings_[index].size()) + 1);
    case PackedDataParmType::StringArray: {
        int64_t bits = 34;
        for (int i = 0; i < parm.countOrId; ++i)
            bits += 8 * (int64_t(strings_[index + size_t(i)].size()) + 1);
        return bits;
    }
    case PackedDataParmType::IntArray:
        return 34 + 33 * int64_t(parm.countOrId);
    case PackedDataParmType::BoolArray:
        return 34 + bitArrays_[index].size();
    }
    return 0;
}

// Inlined into write's loop, so that the run's cursor stays a local there.
[[gnu::always_inline]] inline void PackedDataObject::writeParm(PackedDataWriter& run, const PackedDataParm& parm) const
{
    size_t index = size_t(parm.index);
    switch (parm.type) {
    case PackedDataParmType::Int:
        if (parm.isSigned)
            run.writeInt(int32_t(ints_[index]), parm.bits);
        else
            run.writeUInt(ints_[index], parm.bits);
        break;
    case PackedDataParmType::Float:
        run.writeFloat(floats_[index]);
        break;
    case PackedDataParmType::Double:
        run.writeDouble(doubles_[index]);
        break;
    case PackedDataParmType::Bool:
        run.writeBool(bools_[index]);
        break;
    case PackedDataParmType::String:
        run.writeString(strings_[index]);
        break;
    case PackedDataParmType::StringArray:
        run.writeCount(uint32_t(parm.countOrId));
        for (int i = 0; i < parm.countOrId; ++i)
            run.writeString(strings_[index + size_t(i)]);
        break;
    case PackedDataParmType::IntArray:
        run.writeCount(uint32_t(parm.countOrId));
        for (int i = 0; i < parm.countOrId; ++i)
            run.writeInt(int32_t(ints_[index + size_t(i)]), 32);
        break;
    case PackedDataParmType::BoolArray: {
        const BitArray& values = bitArrays_[index];
        run.writeCount(uint32_t(values.size()));
        for (int i = 0; i < values.size(); ++i)
            run.writeBool(values.test(i));
        break;
    }
    case PackedDataParmType::OptionalChild:
        run.writeBool(parm.present);
        break;
    case PackedDataParmType::ChildWithId:
        run.writeInt(parm.countOrId, 32);
        break;
    }
}

void PackedDataObject::write()
{
    if (!stream_)
        return;
    computeChanges();
    bool bypass = stream_->isBypassObject();
    stream_->setBypassObject(true);
    // The changed values go out through one cursor, made once for all their
    // bits; a child is written by its own object between two runs.
    const int n = parmCount();
    int64_t bits = 0;
    int changes = 0;
    int first = n;
    int end = 0;
    for (int i = changeSet_.findNextSet(0); i < n; i = changeSet_.findNextSet(i + 1)) {
        bits += mostParmBits(parms_[size_t(i)]);
        ++changes;
        first = std::min(first, i);
        end = i + 1;
    }
    writeChanges(changes);
    int i = first;
    while (i < end) {
        PackedDataWriter run(*stream_, bits);
        for (; i < end; i = changeSet_.findNextSet(i + 1)) {
            const PackedDataParm& parm = parms_[size_t(i)];
            writeParm(run, parm);
            if (parm.type == PackedDataParmType::ChildWithId ||
                (parm.type == PackedDataParmType::OptionalChild && parm.present))
                break;
        }
        if (i < end) {
            run.finish();
            children_[size_t(parms_[size_t(i)].index)]->write();
            i = changeSet_.findNextSet(i + 1);
        }
    }
    stream_->setBypassObject(bypass);
}

void PackedDataObject::writeChanges(int changes)
{
    const int n = parmCount();
    PackedDataWriter run(*stream_, 64 + 3 * int64_t(n));
    // Nothing changed: either form is the one bit that says so.
    if (changes == 0) {
        run.writeBool(false);
        return;
    }
    // The halvings ask whether a range holds a change at every step: counted
    // once, each answer is a subtraction. The halved form is gathered once
    // into words, its length telling which form is shorter, and written from
    // there in runs of 32 bits.
    const ChangeCounts counts(changeSet_, n);
    HalvedSet halved(n);
    if (usesBisection()) {
        halved.gather(counts, 0, n - 1);
        halved.writeFrom(run, 0);
        return;
    }
    if (noChanges_ || counts.total() == 0) {
        run.writeBool(false);
        return;
    }
    run.writeBool(true);
    // A few changes among many positions go shorter as halvings than as one
    // bit per position. A list never has 0 positions here (something
    // changed), so a 0 count announces that form, followed by its own count
    // of positions: the reader needs no baseline of the same length for it.
    // Only for an object no longer than its baseline, which the reader
    // accepts whatever the bits that follow (see read). Its first bit is left
    // out, as the reader knows it is set.
    if (baseline_ && n <= baseline_->parmCount() && n <= maxHalvedPositions) {
        halved.gather(counts, 0, n - 1);
        if (zeroCountBits + halved.count - 1 < n) {
            run.writeCount(0);
            run.writeCount(uint32_t(n));
            halved.writeFrom(run, 1);
            return;
        }
    }
    // A bit per position, lowest first: as many at a time as a write takes.
    run.writeCount(uint32_t(changeSet_.size()));
    for (int i = 0; i < changeSet_.size(); i += 32) {
        const int count = std::min(32, changeSet_.size() - i);
        run.writeBits(uint32_t(changeSet_.getBits(i, count)), count);
    }
}

PackedDataObject::ChangeCounts::ChangeCounts(const BitArray& changeSet, int n)
{
    const int last = n > 0 ? n : 0;
    // A word for each up to the one holding position last, which is
    // counted before but never read past it.
    const int lastWord = last / BitArray::wordBits;
    if (lastWord > inlineWords) {
        spilledWords.resize(size_t(lastWord) + 1);
        spilledBefore.resize(size_t(lastWord) + 1);
        words = spilledWords.data();
        before = spilledBefore.data();
    }
    for (int w = 0; w <= lastWord; ++w) {
        uint64_t bits = changeSet.word(w);
        if (w == lastWord)
            bits &= (uint64_t(1) << (last % BitArray::wordBits)) - 1;
        words[w] = bits;
        before[w] = count;
        count += std::popcount(bits);
    }
}

PackedDataObject::HalvedSet::HalvedSet(int n)
{
    // A range's bit and, when it holds a change, both halves': at most 2n - 1 bits.
    const size_t need = (size_t(n > 0 ? n : 1) * 2 + BitArray::wordBits - 1) / BitArray::wordBits;
    if (need > inlineWords) {
        spilled.resize(need);
        words = spilled.data();
    } else {
        std::memset(heldWords, 0, need * sizeof(uint64_t));
    }
}

void PackedDataObject::HalvedSet::gather(const ChangeCounts& counts, int lo, int hi)
{
    count = gatherRange(counts, lo, hi, words, count);
}

int PackedDataObject::HalvedSet::gatherRange(const ChangeCounts& counts, int lo, int hi, uint64_t* words, int at)
{
    // The count goes down and back up the halvings as a value, not through the set.
    for (;;) {
        const bool any = counts.anyIn(lo, hi);
        words[size_t(at) / BitArray::wordBits] |= uint64_t(any ? 1u : 0u) << (at % BitArray::wordBits);
        ++at;
        if (!any || lo == hi)
            return at;
        const int mid = lo + (hi - lo) / 2;
        at = gatherRange(counts, lo, mid, words, at);
        lo = mid + 1;
    }
}

void PackedDataObject::HalvedSet::writeFrom(PackedDataWriter& run, int start) const
{
    for (int at = start; at < count; at += 32) {
        const int take = std::min(32, count - at);
        const size_t w = size_t(at) / BitArray::wordBits;
        const int b = at % BitArray::wordBits;
        uint64_t bits = words[w] >> b;
        if (b + take > BitArray::wordBits)
            bits |= words[w + 1] << (BitArray::wordBits - b);
        run.writeBits(uint32_t(bits), take);
    }
}

// ---------------------------------------------------------------- reading

void PackedDataObject::read()
{
    if (!stream_)
        return;
    bool bypass = stream_->isBypassObject();
    stream_->setBypassObject(true);
    changeSet_.clear();
    if (usesBisection()) {
        changeSet_.resize(baseline_->parmCount(), false);
        readChangedSet(0, baseline_->parmCount() - 1, false);
    } else if (!stream_->readRawBool()) {
        noChanges_ = true;
    } else {
        // The one-bit-per-position list, its bits read through a cursor: the
        // count is checked against the stream first, so none of them can fail.
        const uint32_t count = stream_->readRawCount();
        if (stream_->checkCount(count, 1)) {
            changeSet_.resize(int(count), false);
            PackedDataReader run(*stream_);
            for (int i = 0; i < int(count); ++i)
                changeSet_.set(i, run.readBool());
        }
        if (changeSet_.size() == 0 && !stream_->hasReadError()) {
            // The halved form with its count of positions (see writeChanges).
            // No longer than the baseline the writer had, or, where this
            // reader's baseline differs, than the bits left could carry.
            const uint32_t positions = stream_->readRawCount();
            const int64_t limit = std::min<int64_t>(
                maxHalvedPositions, std::max<int64_t>(baseline_ ? baseline_->parmCount() : 0, stream_->getBitsLeft()));
            if (stream_->hasReadError() || positions == 0 || int64_t(positions) > limit) {
                stream_->setReadError();
            } else {
                changeSet_.resize(int(positions), false);
                readChangedSet(0, int(positions) - 1, true);
            }
        }
    }
    stream_->setBypassObject(bypass);
}

void PackedDataObject::readChangedSet(int lo, int hi, bool knownChanged)
{
    while (knownChanged || stream_->readRawBool()) {
        knownChanged = false;
        if (stream_->hasReadError())
            return;
        if (lo > hi) {
            // A changed position in an empty range: the stream is not one this baseline can read.
            stream_->setReadError();
            return;
        }
        if (lo == hi) {
            changeSet_.set(lo);
            return;
        }
        int mid = lo + (hi - lo) / 2;
        readChangedSet(lo, mid, false);
        lo = mid + 1;
    }
}

uint32_t PackedDataObject::readIntParm(int bits, bool isSigned)
{
    int n = parmCount();
    uint32_t value = 0;
    if (hasParmChanged(n)) {
        value = isSigned ? uint32_t(stream_->readRawInt(bits)) : stream_->readRawUInt(bits);
    } else if (const PackedDataParm* base = baselineParm(n, PackedDataParmType::Int)) {
        if (validRange(baseline_->ints_, base->index, 1))
            value = baseline_->ints_[size_t(base->index)];
    }
    addInt(value, bits, isSigned, false);
    return value;
}

float PackedDataObject::readFloatParm()
{
    int n = parmCount();
    float value = 0.0f;
    if (hasParmChanged(n)) {
        value = stream_->readRawFloat();
    } else if (const PackedDataParm* base = baselineParm(n, PackedDataParmType::Float)) {
        if (validRange(baseline_->floats_, base->index, 1))
            value = baseline_->floats_[size_t(base->index)];
    }
    addFloat(value, false);
    return value;
}

double PackedDataObject::readDoubleParm()
{
    int n = parmCount();
    double value = 0.0;
    if (hasParmChanged(n)) {
        value = stream_->readRawDouble();
    } else if (const PackedDataParm* base = baselineParm(n, PackedDataParmType::Double)) {
        if (validRange(baseline_->doubles_, base->index, 1))
            value = baseline_->doubles_[size_t(base->index)];
    }
    addDouble(value, false);
    return value;
}

bool PackedDataObject::readBoolParm()
{
    int n = parmCount();
    bool value = false;
    if (hasParmChanged(n)) {
        value = stream_->readRawBool();
    } else if (const PackedDataParm* base = baselineParm(n, PackedDataParmType::Bool)) {
        if (validRange(baseline_->bools_, base->index, 1))
            value = baseline_->bools_[size_t(base->index)];
    }
    addBool(value, false);
    return value;
}

void PackedDataObject::readStringParm(String& value)
{
    int n = parmCount();
    value.clear();
    if (hasParmChanged(n)) {
        stream_->readRawString(value);
    } else if (const PackedDataParm* base = baselineParm(n, PackedDataParmType::String)) {
        if (validRange(baseline_->strings_, base->index, 1))
            value = baseline_->strings_[size_t(base->index)];
    }
    addString(value, false);
}

void PackedDataObject::readStringArrayParm(Array<String>& values)
{
    int n = parmCount();
    values.clear();
    if (hasParmChanged(n)) {
        stream_->readRawStringArray(values);
    } else if (const PackedDataParm* base = baselineParm(n, PackedDataParmType::StringArray)) {
        if (validRange(baseline_->strings_, base->index, base->countOrId))
            values.assign(baseline_->strings_.begin() + base->index,
                          baseline_->strings_.begin() + base->index + base->countOrId);
    }
    addStringArray(values, false);
}

void PackedDataObject::readIntArrayParm(Array<int>& values)
{
    int n = parmCount();
    values.clear();
    if (hasParmChanged(n)) {
        stream_->readRawIntArray(values);
    } else if (const PackedDataParm* base = baselineParm(n, PackedDataParmType::IntArray)) {
        if (validRange(baseline_->ints_, base->index, base->countOrId))
            for (int i = 0; i < base->countOrId; ++i)
                values.push_back(int(baseline_->ints_[size_t(base->index + i)]));
    }
    addIntArray(values, false);
}

void PackedDataObject::readBoolArrayParm(BitArray& values, bool resize)
{
    int n = parmCount();
    BitArray stored;
    if (hasParmChanged(n)) {
        stream_->readRawBoolArray(stored, true);
        applyBools(values, stored, resize);
    } else if (const PackedDataParm* base = baselineParm(n, PackedDataParmType::BoolArray)) {
        if (validRange(baseline_->bitArrays_, base->index, 1))
            stored = baseline_->bitArrays_[size_t(base->index)];
        applyBools(values, stored, resize);
    }
    // Without either, the caller's array stays as it was passed.
    addBoolArray(stored, false);
}

bool PackedDataObject::readOptionalChild(const PackedDataObject* defaultBaseline)
{
    int n = parmCount();
    bool changed = hasParmChanged(n);
    bool present = false;
    if (changed)
        present = stream_->readRawBool();
    else if (const PackedDataParm* base = baselineParm(n, PackedDataParmType::OptionalChild))
        present = base->present;
    PackedDataObject* child = addOptionalChild(present, defaultBaseline);
    if (present) {
        if (changed)
            child->read();
        else
            child->noChanges_ = true;
    }
    return present;
}

int32_t PackedDataObject::readChildWithId()
{
    int n = parmCount();
    bool changed = hasParmChanged(n);
    int32_t id = 0;
    if (changed)
        id = stream_->readRawInt(32);
    else if (const PackedDataParm* base = baselineParm(n, PackedDataParmType::ChildWithId))
        id = base->countOrId;
    PackedDataObject* child = addChildWithId(id);
    if (changed)
        child->read();
    else if (child->baseline_)
        child->noChanges_ = true;
    return id;
}

// ---------------------------------------------------------------- inspection

uint32_t PackedDataObject::getIntValue(int position) const
{
    if (position < 0 || position >= parmCount() || parms_[size_t(position)].type != PackedDataParmType::Int)
        return 0;
    return ints_[size_t(parms_[size_t(position)].index)];
}

float PackedDataObject::getFloatValue(int position) const
{
    if (position < 0 || position >= parmCount() || parms_[size_t(position)].type != PackedDataParmType::Float)
        return 0.0f;
    return floats_[size_t(parms_[size_t(position)].index)];
}

double PackedDataObject::getDoubleValue(int position) const
{
    if (position < 0 || position >= parmCount() || parms_[size_t(position)].type != PackedDataParmType::Double)
        return 0.0;
    return doubles_[size_t(parms_[size_t(position)].index)];
}

bool PackedDataObject::getBoolValue(int position) const
{
    if (position < 0 || position >= parmCount() || parms_[size_t(position)].type != PackedDataParmType::Bool)
        return false;
    return bools_[size_t(parms_[size_t(position)].index)];
}

String PackedDataObject::getStringValue(int position) const
{
    if (position < 0 || position >= parmCount() || parms_[size_t(position)].type != PackedDataParmType::String)
        return String();
    return strings_[size_t(parms_[size_t(position)].index)];
}
