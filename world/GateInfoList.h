#pragma once
// The gates of the world a character knows. The list is built from the World
// (one entry per gated level at the world's difficulty, or, in gate-number
// mode, four entries per gated Area met walking each Section upward, one per
// difficulty), so only the known flags travel: in the character file and in
// the per-player state stream. The gate-number form does not depend on level
// ids and carries the flags from one world to the next.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/String.h"

class PackedData;

struct GateInfo {
    int32_t levelId = -1;
    int32_t gateNumber = -1;
    bool state = false;
    int32_t kind = 0;  // the WorldDifficultyLevel the entry belongs to
};

// What a list is built from: the levels with a gate, the world's difficulty
// and the gate-number walk. The running World answers when no other source
// is given; a server that reaches its world through another interface gives
// its own.
class GateSource {
public:
    virtual ~GateSource() = default;
    virtual int getLevelCount() const = 0;
    virtual bool levelHasGate(int level) const = 0;
    virtual int getWorldDifficulty() const = 0;
    virtual void getCarriedGateLevels(Array<int>& out) const = 0;
};

class GateInfoList {
public:
    // Character files from this version on store each entry's difficulty.
    static constexpr int firstVersionWithKind = 14;
    // Four entries (one per difficulty) for every level of the world at most:
    // a stored count above it is forged or damaged.
    static constexpr int entriesPerLevel = 4;

    GateInfoList() = default;
    explicit GateInfoList(bool numberMode, const GateSource* from = nullptr) : gateNumberMode(numberMode), source(from)
    {
    }
    void setSource(const GateSource* from) { source = from; }

    void clear();
    // Builds the entries from the running World; built when any was made.
    void rebuild();
    bool isBuilt() const { return built; }
    bool isGateNumberMode() const { return gateNumberMode; }
    int count() const { return entries.count(); }
    const GateInfo& get(int index) const { return entries[size_t(index)]; }

    GateInfo* findByLevel(int levelId, int kind);
    const GateInfo* findByLevel(int levelId, int kind) const;
    GateInfo* findByNumber(int gateNumber, int kind);
    void setStateByLevel(int levelId, int kind, bool state, bool create);
    void setStateByNumber(int gateNumber, int kind, bool state, bool create);
    void copyStatesFrom(const GateInfoList& other);

    // The character file form: a count, then level id, difficulty and flag.
    // False (the list left as read so far) for a count the stream cannot hold.
    void write(PackedData& stream) const;
    bool read(PackedData& stream, int version);
    // The state stream form: the flags in list order (counted in object mode).
    void writeStates(PackedData& stream);
    void readStates(PackedData& stream);

    static String getGateLevelName(const GateInfo& info);

private:
    void ensureBuilt();
    int maxStoredEntries() const;
    const GateSource* getSource() const;

    Array<GateInfo> entries;
    bool gateNumberMode = false;
    bool built = false;
    const GateSource* source = nullptr;
};
