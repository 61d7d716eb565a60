#include "foundation/SafePtr.h"

void SafePtrBase::setSafePtr(SafeClass* object)
{
    // Pointing again at the same object changes nothing it could see, and a
    // much-watched object would otherwise have its whole list walked.
    if (object == target)
        return;
    if (target)
        target->removeSafePtr(this);
    target = object;
    if (target)
        target->addSafePtr(this);
}

SafeClass::~SafeClass()
{
    // Only the references' own fields are written, so the list stays as it is
    // while it is walked.
    for (SafePtrBase* reference : safePtrs)
        reference->target = nullptr;
    safePtrs.clear();
}

void SafeClass::addSafePtr(SafePtrBase* reference)
{
    safePtrs.push_back(reference);
}

void SafeClass::removeSafePtr(SafePtrBase* reference)
{
    safePtrs.remove(reference);
}
