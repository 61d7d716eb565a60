#pragma once
// What the program knows of the machine and of its own standing on it. The
// rest of the program reads two things: whether the application is active
// (in front) or minimised, and the two key-repeat delays.

#include "foundation/BitArray.h"
#include "foundation/Containers.h"
#include "foundation/String.h"

struct CpuInfo {
    static constexpr int FeatureCount = 30;

    String vendor;
    String model;
    String speed;
    // One bit per feature, in the order of getFeatureName.
    BitArray features{FeatureCount};

    // "FPU", "MMX", ... "SSE3"; "" outside 0..FeatureCount-1.
    static const char* getFeatureName(int bit);
    bool hasFeature(int bit) const { return features.test(bit); }
};

struct SoundCardInfo {
    String name;
    String driver;
    String version;
};

struct LocationInfo {
    String country;
    String region;
    String city;
    String language;
    String timeZone;
    String codePage;
};

struct DriveInfo {
    String name;
    String kind;
    String size;
};

// Owns its drives.
struct DrivesInfo {
    Array<DriveInfo*> drives;

    DrivesInfo() = default;
    ~DrivesInfo() { drives.deleteMembers(); }
    DrivesInfo(const DrivesInfo&) = delete;
    DrivesInfo& operator=(const DrivesInfo&) = delete;
};

struct ComputerInfo {
    String name;
    String system;
    String memory;
    String user;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;

    // Fills this platform's values.
    virtual void init() = 0;

    static SystemInfo* instance() { return instance_; }
    // Installs info, deleting any previous one.
    static void setInstance(SystemInfo* info);
    static void destroyInstance();

    // False while the application is in the background or minimised.
    bool isActive() const { return active_; }
    void setActive(bool active) { active_ = active; }
    bool isMinimized() const { return minimized_; }
    void setMinimized(bool minimized) { minimized_ = minimized; }

    // Seconds a held key waits before its first repeat, and between repeats.
    // Both are 0 until init has run.
    float getKeyRepeatDelay() const { return keyRepeatDelay_; }
    float getKeyRepeatInterval() const { return keyRepeatInterval_; }

    const CpuInfo& getCpuInfo() const { return cpu_; }

protected:
    String text_;
    CpuInfo cpu_;
    SoundCardInfo soundCard_;
    LocationInfo location_;
    float keyRepeatDelay_ = 0.0f;
    float keyRepeatInterval_ = 0.0f;
    DrivesInfo drives_;
    ComputerInfo computer_;

private:
    bool active_ = true;
    bool minimized_ = false;

    static SystemInfo* instance_;
};
