#include "foundation/SafePtr.h"

namespace {

// The room an object's list takes with its first reference: enough for the
// references a much-watched object gathers (see addSafePtr).
constexpr size_t firstSafePtrRoom = 16;

}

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
    // A watched townsperson gathers a dozen or so references (opinions of it,
    // activity targets, the pointer's hover), one at a time while the game
    // runs: the first takes room for them all, so the later ones do not grow
    // the list a frame at a time. Objects nobody watches still take none.
    if (safePtrs.capacity() == 0)
        safePtrs.reserve(firstSafePtrRoom);
    safePtrs.push_back(reference);
}

void SafeClass::removeSafePtr(SafePtrBase* reference)
{
    safePtrs.remove(reference);
}
