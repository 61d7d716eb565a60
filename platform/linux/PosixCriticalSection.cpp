#include "platform/linux/PosixCriticalSection.h"

// The platform's lock is chosen at link time: this build has one platform.
CriticalSection* CriticalSection::create()
{
    return new PosixCriticalSection();
}
