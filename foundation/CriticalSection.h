#pragma once
// A recursive lock: the thread that holds it may enter it again.

class CriticalSection {
public:
    virtual ~CriticalSection() = default;
    virtual void enter() = 0;
    virtual void leave() = 0;

    // A new lock of this platform's kind; the caller owns it.
    static CriticalSection* create();
};

// Holds a lock for the length of a scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection* lock) : lock_(lock)
    {
        if (lock_)
            lock_->enter();
    }
    ~CriticalSectionLock()
    {
        if (lock_)
            lock_->leave();
    }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection* lock_;
};
