#include "ai/Personality.h"

#include "foundation/DatabaseEntry.h"

void Personality::load(DatabaseEntry* entry)
{
    SpawnChance = 0.0f;
    IncompatiblePersonality.clear();
    if (!entry)
        return;
    SpawnChance = entry->getFloat("SpawnChance");
    entry->getValues("IncompatiblePersonality", IncompatiblePersonality);
}

namespace {

bool lists(const Personality* a, const Personality* b)
{
    const String name = b->getEntryName();
    for (const String& listed : a->IncompatiblePersonality)
        if (listed.compareNoCase(name) == 0)
            return true;
    return false;
}

}  // namespace

bool Personality::isIncompatible(const Personality* a, const Personality* b)
{
    if (!a || !b)
        return false;
    return lists(a, b) || lists(b, a);
}
