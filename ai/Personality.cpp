/*
 * Loads a personality through a key table and answers two questions from the result: whether two
 * personalities exclude each other, and how the chance of an activity is scaled. Activity names
 * and multipliers are paired by index, so load keeps both lists the same length and
 * applyActivityChance relies on that.
 */
#include "ai/Personality.h"

#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"

namespace {

using P = Personality;

const Array<KeyRow<Personality>>& keyRows()
{
    static const Array<KeyRow<Personality>> rows = {
        {"NpcChat", &P::npcChats},
        {"IncompatiblePersonality", &P::IncompatiblePersonality},
        {"SpawnChance", &P::SpawnChance},
        {"ModifiedActivityName", &P::ModifiedActivityName, KeyKind::EntryListWithGaps},
        {"ModifiedActivityChanceMult", &P::ModifiedActivityChanceMult},
    };
    return rows;
}

// Looks one way only, for b's name in a's list; areIncompatible asks in both directions.
bool lists(const Personality* a, const Personality* b)
{
    const String name = b->getEntryName();
    for (const String& listed : a->IncompatiblePersonality)
        if (listed.compareNoCase(name) == 0)
            return true;
    return false;
}

}  // namespace

void Personality::load(DatabaseEntry* entry)
{
    npcChats.clear();
    IncompatiblePersonality.clear();
    ModifiedActivityName.clear();
    ModifiedActivityChanceMult.clear();
    SpawnChance = 0.0f;
    if (!entry)
        return;
    readKeyTable(*this, *entry, keyRows());
    // With three names and two multipliers the pairs cannot be trusted, so both lists are dropped
    // and no chance is changed.
    if (ModifiedActivityName.count() != ModifiedActivityChanceMult.count()) {
        logPrint("Activity name count doesn't match activity chance mult in %s\n", entry->getName().c_str());
        ModifiedActivityName.clear();
        ModifiedActivityChanceMult.clear();
    }
}

bool Personality::areIncompatible(const Personality* a, const Personality* b)
{
    if (!a || !b)
        return false;
    return lists(a, b) || lists(b, a);
}

void Personality::applyActivityChance(const DatabaseEntry* activity, float& chance) const
{
    if (!activity)
        return;
    for (int i = 0; i < ModifiedActivityName.count(); ++i) {
        const DatabaseEntry* listed = ModifiedActivityName[size_t(i)];
        // A listed activity may be null and is then passed over. Several matches multiply
        // together.
        if (listed && (listed == activity || listed->inheritsFrom(activity)))
            chance *= GameRules::bonusToMult(ModifiedActivityChanceMult[size_t(i)], false);
    }
}
