#pragma once
// Frame timing on demand: while the user variable `profile` is above 0 each
// frame and thirteen named sections of it are timed; `profile` 2 and above
// log a line per frame, and shut-down logs a summary of every profiled frame.

#include <cstdint>

#include "foundation/String.h"
#include "foundation/UserVarSystem.h"

enum class ProfilerSection : int {
    ClSt = 0,  // client: input, hover entity, packets
    ClRn,      // client: game client, player, outgoing updates
    ClEnd,     // client: status drawing
    SrvSt,     // server: tick accumulation, packet reading
    SrvRn,     // server: ticks and updates to the clients
    SrvEnd,    // server: end of frame
    Rend,      // drawing the frame
    Gm,        // one tick of the server-side game (several per frame)
    User1,
    User2,
    User3,
    User4,
    User5,
};

class Profiler {
public:
    static constexpr int sectionCount = 13;

    struct Section {
        String name;
        uint32_t start = 0;
        uint32_t end = 0;
        // Time in the section during its latest frame.
        uint32_t frameTotal = 0;
        uint32_t overallTotal = 0;
        uint32_t highestFrameTotal = 0;
        // The frame count at the section's last end; -1 before the first.
        int32_t lastFrame = -1;
        bool active = false;
    };

    static void create();
    static void destroy();
    static Profiler* instance() { return instance_; }

    // Binds `profile` (default "0").
    void registerVars();

    void beginFrame();
    void endFrame();
    // Ignored while the frame is not profiled.
    void beginSection(ProfilerSection section);
    void endSection(ProfilerSection section);

    void printFrame();
    void printOverall();

    bool isActive() const { return active_; }
    bool wasEverProfiled() const { return everProfiled_; }
    uint32_t getLastFrameTime() const { return lastFrameTime_; }
    uint32_t getTotalFrameTime() const { return totalFrameTime_; }
    int32_t getFrameCount() const { return frameCount_; }
    // Null for an index outside the table.
    const Section* getSection(ProfilerSection section) const;

private:
    Profiler();
    Profiler(const Profiler&) = delete;
    Profiler& operator=(const Profiler&) = delete;

    int profileLevel() const;
    Section* findSection(ProfilerSection section);

    bool everProfiled_ = false;
    bool active_ = false;
    UserVarHandle profile_;
    uint32_t frameStart_ = 0;
    uint32_t frameEnd_ = 0;
    uint32_t lastFrameTime_ = 0;
    uint32_t totalFrameTime_ = 0;
    int32_t frameCount_ = 0;
    Section sections_[sectionCount];

    static Profiler* instance_;
};
