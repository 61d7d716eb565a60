/*
 * Fills a crime's news key and its reputation, happiness and fine numbers from a database entry,
 * using a table that pairs each key with a member.
 */
#include "ai/Crime.h"

#include "foundation/DatabaseEntry.h"
#include "rules/KeyTable.h"

namespace {

using C = Crime;

const Array<KeyRow<Crime>>& keyRows()
{
    static const Array<KeyRow<Crime>> rows = {
        {"Text", &C::Text},
        {"VictimReputationChange", &C::VictimReputationChange},
        {"TownReputationChange", &C::TownReputationChange},
        {"CaughtHappinessChange", &C::CaughtHappinessChange},
        {"FineMult", &C::FineMult},
    };
    return rows;
}

}  // namespace

void Crime::load(DatabaseEntry* entry)
{
    // Reset first, so a null entry leaves no old values.
    Text.clear();
    VictimReputationChange = TownReputationChange = CaughtHappinessChange = FineMult = 0.0f;
    if (entry)
        readKeyTable(*this, *entry, keyRows());
}
