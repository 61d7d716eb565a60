#pragma once
// Weak references: an object that may be deleted while others point at it
// derives from SafeClass, and those others hold it through SafePtr<T>, which
// reads null once the object is gone.

#include "foundation/Containers.h"
#include "foundation/SimpleData.h"

class SafeClass;

// The untyped weak reference. It registers its own address with its target,
// so every copy is a registration of its own.
class SafePtrBase {
public:
    // Points at object (null allowed); the only operation that changes the
    // target. Pointing again at the current target moves this reference to
    // the end of the target's list.
    void setSafePtr(SafeClass* object);
    SafeClass* getTarget() const { return target; }

protected:
    SafePtrBase() = default;
    ~SafePtrBase() = default;

private:
    friend class SafeClass;
    SafeClass* target = nullptr;
};

// Base of every object that can be pointed at weakly. Its destructor clears
// every reference that still points at it.
class SafeClass : public SimpleData {
public:
    SafeClass() = default;
    // A copy is a different object: the references of the original stay with it.
    SafeClass(const SafeClass& other) : SimpleData(other) {}
    SafeClass& operator=(const SafeClass& other)
    {
        SimpleData::operator=(other);
        return *this;
    }
    ~SafeClass() override;

    void addSafePtr(SafePtrBase* reference);
    // Removes the first entry holding reference; nothing when none does.
    void removeSafePtr(SafePtrBase* reference);
    int getSafePtrCount() const { return int(safePtrs.size()); }

private:
    // In the order the references were pointed here. An array rather than a
    // list: a target watched again and again (an actor's enemy, re-chosen
    // every think) reuses its room instead of allocating a node each time.
    Array<SafePtrBase*> safePtrs;
};

template <typename T>
class SafePtr : public SafePtrBase {
public:
    SafePtr() = default;
    SafePtr(T* object) { setSafePtr(object); }
    SafePtr(const SafePtr& other) : SafePtrBase() { setSafePtr(other.getTarget()); }
    ~SafePtr() { setSafePtr(nullptr); }

    SafePtr& operator=(const SafePtr& other)
    {
        setSafePtr(other.getTarget());
        return *this;
    }
    SafePtr& operator=(T* object)
    {
        setSafePtr(object);
        return *this;
    }

    T* get() const { return static_cast<T*>(getTarget()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    operator T*() const { return get(); }

    // References compare by their targets, so a dead reference equals a null one.
    bool operator==(const SafePtr& other) const { return getTarget() == other.getTarget(); }
    bool operator==(const T* object) const { return get() == object; }
};
