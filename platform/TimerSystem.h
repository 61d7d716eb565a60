#pragma once
// Spans of time (game time included) and the frame clock.

#include <cstdint>

#include "foundation/String.h"

class PackedData;

// Days, hours, minutes and fractional seconds, kept normalised. A borrow in
// normalising happens at most once per field, so a span more than one unit
// negative in a field stays negative there.
class Time {
public:
    int days = 0;
    int hours = 0;
    int minutes = 0;
    float seconds = 0.0f;

    Time() = default;
    Time(int days, int hours, int minutes, float seconds);

    Time& setSeconds(float value);
    Time& addSeconds(float value);
    Time operator+(const Time& other) const;
    Time operator+(float moreSeconds) const;
    Time operator-(const Time& other) const;
    bool operator==(const Time& other) const;
    bool operator<(const Time& other) const;
    bool operator>(const Time& other) const;
    bool operator>=(const Time& other) const;

    String getText(bool clock, float epsilon) const;
    void writePackedData(PackedData& stream) const;
    // Stores the fields as read, without normalising.
    void readPackedData(PackedData& stream);

private:
    void normalize();
};

String formatSeconds(float seconds, bool clock, float epsilon);
String formatDuration(int days, int milliseconds, bool longForm);

class TimerSystem {
public:
    static constexpr uint32_t wrapPeriod = 0xFFFFFFFFu;

    virtual ~TimerSystem() = default;
    virtual uint32_t getMilliseconds() = 0;

    static TimerSystem* instance() { return instance_; }
    static void setInstance(TimerSystem* system);
    static void destroyInstance();

    static uint32_t getTimeDifference(uint32_t start, uint32_t end);
    void update();
    // The running time moves once a frame, at its start.
    Time& getRunningTime() { return runningTime_; }
    // The running time with the milliseconds since the frame began added.
    Time getRunningTimeNow();

private:
    static TimerSystem* instance_;
    uint32_t previousMs_ = 0;
    uint32_t currentMs_ = 0;
    Time runningTime_;
    bool started_ = false;
};
