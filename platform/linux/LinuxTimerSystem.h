#pragma once

#include "platform/TimerSystem.h"

class LinuxTimerSystem : public TimerSystem {
public:
    // Milliseconds of the monotonic clock, low 32 bits (wraps about every 49.7 days).
    uint32_t getMilliseconds() override;
};
