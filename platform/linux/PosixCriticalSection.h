/*
 * A lock its holding thread may enter again, leaving once per enter.
 */
#pragma once

#include <mutex>

#include "foundation/CriticalSection.h"

class PosixCriticalSection : public CriticalSection {
public:
    void enter() override { mutex_.lock(); }
    void leave() override { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};
