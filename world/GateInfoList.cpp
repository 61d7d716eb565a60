/*
 * Keeps one known flag per gate entry and moves these flags between lists, character files and
 * state streams. Entries come from a GateSource, which is the running World unless another was
 * set. copyStatesFrom, read, writeStates and readStates build the list first when it is not built
 * yet, while write stores the entries as they stand. A normal list matches entries by level id and
 * difficulty, a gate-number list by place in the walk and difficulty. The state stream carries
 * flags by position alone, so both ends need the same entries in the same order.
 */
#include "world/GateInfoList.h"

#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataRecorder.h"
#include "world/Area.h"
#include "world/Level.h"
#include "world/Section.h"
#include "world/World.h"

namespace {
// A stored entry: level id, difficulty and flag (4 bytes each in files).
constexpr int storedEntryBytes = 12;
constexpr int difficultyCount = 4;

// The running World as a source.
class RunningWorld : public GateSource {
public:
    int getLevelCount() const override { return world() ? world()->getLevelCount() : 0; }
    bool levelHasGate(int level) const override { return world() && world()->levelHasGate(level); }
    int getWorldDifficulty() const override { return world() ? world()->getDifficulty() : 0; }
    void getCarriedGateLevels(Array<int>& out) const override
    {
        out.clear();
        if (world())
            world()->getCarriedGateLevels(out);
    }

private:
    // Asked anew on each call, so the shared object may exist before a World does and follows the
    // current instance.
    static const World* world() { return World::instance(); }
};

const RunningWorld runningWorld;
}  // namespace

const GateSource* GateInfoList::getSource() const
{
    return source ? source : &runningWorld;
}

void GateInfoList::clear()
{
    entries.clear();
    built = false;
}

void GateInfoList::rebuild()
{
    // Known flags are lost here: the entries are made anew with a false flag, so read or copy
    // states after a rebuild, not before.
    clear();
    const GateSource* world = getSource();
    if (!gateNumberMode) {
        for (int id = 0; id < world->getLevelCount(); ++id)
            if (world->levelHasGate(id))
                entries.push_back({id, -1, false, world->getWorldDifficulty()});
    } else {
        // The world's walk of gated Areas gives each Area's gated level four
        // times, once per difficulty, and stops at an Area it met before.
        Array<int> walked;
        world->getCarriedGateLevels(walked);
        // The index is the gate number and its remainder is the difficulty: entry 5 is the second
        // Area's level (5 / 4 = 1) at difficulty 5 % 4 = 1.
        for (int i = 0; i < walked.count(); ++i)
            entries.push_back({walked[size_t(i)], i, false, i % difficultyCount});
    }
    // An empty result leaves the list unbuilt, so ensureBuilt tries again at the next call, for
    // instance once a World is running.
    built = !entries.empty();
}

void GateInfoList::ensureBuilt()
{
    if (!built)
        rebuild();
}

// The pointer leads into the entries themselves, so do not keep it across a call that adds entries
// or rebuilds the list.
GateInfo* GateInfoList::findByLevel(int levelId, int kind)
{
    for (GateInfo& e : entries)
        if (e.levelId == levelId && e.kind == kind)
            return &e;
    return nullptr;
}

const GateInfo* GateInfoList::findByLevel(int levelId, int kind) const
{
    for (const GateInfo& e : entries)
        if (e.levelId == levelId && e.kind == kind)
            return &e;
    return nullptr;
}

GateInfo* GateInfoList::findByNumber(int gateNumber, int kind)
{
    for (GateInfo& e : entries)
        if (e.gateNumber == gateNumber && e.kind == kind)
            return &e;
    return nullptr;
}

// Without create, a level the list does not hold is ignored. An entry made here has gate number
// -1, so a search by a real gate number will not find it.
void GateInfoList::setStateByLevel(int levelId, int kind, bool state, bool create)
{
    if (GateInfo* e = findByLevel(levelId, kind))
        e->state = state;
    else if (create)
        entries.push_back({levelId, -1, state, kind});
}

void GateInfoList::setStateByNumber(int gateNumber, int kind, bool state, bool create)
{
    if (GateInfo* e = findByNumber(gateNumber, kind))
        e->state = state;
    else if (create)
        entries.push_back({-1, gateNumber, state, kind});
}

void GateInfoList::copyStatesFrom(const GateInfoList& other)
{
    ensureBuilt();
    // Gate numbers are comparable only when both lists use them; otherwise level ids decide. Flags
    // of the other list without a match here are dropped, and entries here without a counterpart
    // keep theirs.
    const bool byNumber = gateNumberMode && other.gateNumberMode;
    for (const GateInfo& e : other.entries) {
        GateInfo* target = byNumber ? findByNumber(e.gateNumber, e.kind) : findByLevel(e.levelId, e.kind);
        if (target)
            target->state = e.state;
    }
}

int GateInfoList::maxStoredEntries() const
{
    return entriesPerLevel * getSource()->getLevelCount();
}

// The gate number is not stored: a gate-number list gets it back from the order of the entries, so
// that order must not change.
void GateInfoList::write(PackedData& stream) const
{
    stream.writeInt(entries.count());
    for (const GateInfo& e : entries) {
        stream.writeInt(e.levelId);
        stream.writeInt(e.kind);
        stream.writeBool(e.state);
    }
}

bool GateInfoList::read(PackedData& stream, int version)
{
    ensureBuilt();
    const int count = stream.readInt();
    const bool withKind = version >= firstVersionWithKind;
    const int bytes = withKind ? storedEntryBytes : storedEntryBytes - 4;
    // The count is checked before the loop trusts it. Entries without a difficulty take 8 bytes:
    // with 50 bytes left, at most 50 / 8 = 6 of them fit, or 50 / 12 = 4 of the longer form.
    if (count < 0 || count > maxStoredEntries() || count > stream.getBitsLeft() / 8 / bytes) {
        logWarning("Known gates: a stored list of %d entries is more than this world holds; refused\n", count);
        stream.setReadError();
        return false;
    }
    for (int i = 0; i < count && !stream.hasReadError(); ++i) {
        const int levelId = stream.readInt();
        // Entries from files without a stored difficulty all go to difficulty 0.
        const int kind = withKind ? stream.readInt() : 0;
        const bool state = stream.readBool();
        // In gate-number mode the level id is read merely to keep the stream in step; the place in
        // the file is the gate number.
        if (gateNumberMode)
            setStateByNumber(i, kind, state, true);
        else
            setStateByLevel(levelId, kind, state, true);
    }
    return !stream.hasReadError();
}

void GateInfoList::writeStates(PackedData& stream)
{
    ensureBuilt();
    const bool counted = stream.isObjectMode() && !stream.isBypassObject();
    if (counted)
        stream.beginSubObject(entries.count());
    {
        // Each client's own state records the list every round.
        PackedDataRecorder run(stream, entries.count());
        // The braces end the recorder's life before endSubObjectWrite closes the sub-object it
        // writes into.
        for (const GateInfo& e : entries)
            run.writeBool(e.state, true);
    }
    if (counted)
        stream.endSubObjectWrite();
}

void GateInfoList::readStates(PackedData& stream)
{
    ensureBuilt();
    const bool counted = stream.isObjectMode() && !stream.isBypassObject();
    // Without a count in the stream the local list decides how many flags are read, so it must be
    // as long as the writer's.
    int count = entries.count();
    if (counted) {
        count = stream.readSubObjectId();
        // Both sides build the list from the same World; a stream that claims
        // more than the world can hold is not read past its bound.
        if (count < 0 || count > maxStoredEntries()) {
            stream.setReadError();
            stream.endSubObjectRead();
            return;
        }
    }
    for (int i = 0; i < count && !stream.hasReadError(); ++i) {
        const bool state = stream.readBool();
        // Flags beyond the local list are still read, so the stream stays in step, but they are
        // dropped.
        if (i < entries.count())
            entries[size_t(i)].state = state;
    }
    if (counted)
        stream.endSubObjectRead();
}

String GateInfoList::getGateLevelName(const GateInfo& info)
{
    const World* world = World::instance();
    return world ? world->getLevelName(info.levelId) : String();
}
