/*
 * Fills a covenant trait from its database entry and answers questions about the loaded values.
 * load resets the text, link and factor fields, then goes through a static key table whose rows
 * write straight into the trait. Links to other entries are looked up by name in the Database and
 * kept as plain pointers. The other methods read what load stored.
 */
#include "rules/CovenantTrait.h"

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"

// The header only forward-declares the enumeration, so the count is written there as a number and
// compared with the real one here.
static_assert(CovenantTrait::multiplierCount == covenantMultiplierTypeCount);

namespace {

// Whether text is a whole decimal number (blanks around it allowed).
bool isNumberText(const String& text)
{
    int start = 0;
    int length = scanDecimal(text.c_str(), &start);
    if (length == 0)
        return false;
    // Whatever follows the number must be blank up to the terminator: "12 " passes, "12x" does
    // not.
    const char* p = text.c_str() + start + length;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    return *p == 0;
}

DatabaseEntry* findNamedEntry(const DatabaseEntry& entry, const String& key)
{
    const String& name = entry.getString(key);
    // A key without a name, or no database, gives null quietly; a name that finds nothing also
    // gets a warning.
    if (name.empty() || !Database::instance())
        return nullptr;
    DatabaseEntry* found = Database::instance()->getEntry(name);
    if (!found)
        logWarning("Covenant trait %s: %s names no entry %s\n", entry.getName().c_str(), key.c_str(), name.c_str());
    return found;
}

}  // namespace

CovenantTrait::CovenantTrait() : covMults(multiplierCount, 1.0f)
{
}

void CovenantTrait::load(DatabaseEntry* entry)
{
    // Resetting before the null check means a reload keeps nothing of the previous entry, and a
    // null entry leaves the defaults. index is not touched.
    Name.clear();
    Desc.clear();
    TextureName.clear();
    statusEffect = nullptr;
    conflictingTrait = nullptr;
    covMults.assign(multiplierCount, 1.0f);
    if (!entry)
        return;

    // The entry's keys, one row each, read in order.
    using T = CovenantTrait;
    static const Array<KeyRow<T>> rows = [] {
        Array<KeyRow<T>> r;
        auto add = [&r](KeyRow<T> row) { r.push_back(row); };
        add({"Name", &T::Name});
        add({"Desc", &T::Desc});
        add({"TextureName", &T::TextureName});
        add({"StatusEffect",
             +[](T& trait, const DatabaseEntry& e, const String& k) { trait.statusEffect = findNamedEntry(e, k); }});
        // The key followed by each multiplier's name. A factor given as 0 is
        // kept: only an absent, empty or unreadable value leaves 1.
        add({"CovMult", +[](T& trait, const DatabaseEntry& e, const String& k) {
                 for (int i = 0; i < multiplierCount; ++i) {
                     const String key = k + covenantMultiplierTypeNames().numToName(CovenantMultiplierType(i));
                     const String& text = e.getString(key);
                     // Skipping leaves the 1.0 assigned by the reset.
                     if (text.empty())
                         continue;
                     if (!isNumberText(text)) {
                         logWarning("Covenant trait %s: %s is not a number: %s\n", e.getName().c_str(), key.c_str(),
                                    text.c_str());
                         continue;
                     }
                     trait.covMults[size_t(i)] = DatabaseEntry::toDecimal(text);
                 }
             }});
        add({"ConflictingTrait", +[](T& trait, const DatabaseEntry& e, const String& k) {
                 trait.conflictingTrait = findNamedEntry(e, k);
             }});
        return r;
    }();
    readKeyTable(*this, *entry, rows);
}

float CovenantTrait::getCovMult(CovenantMultiplierType type) const
{
    const int i = int(type);
    if (i < 0 || i >= covMults.count())
        return 0.0f;
    return covMults[size_t(i)];
}

void CovenantTrait::getText(String& out) const
{
    out = Name;
    if (!Desc.empty()) {
        out += "\n";
        out += Desc;
    }
}

bool CovenantTrait::conflictsWith(const Array<CovenantTrait*>& chosen) const
{
    if (!conflictingTrait)
        return false;
    // Compares entry addresses, one way: a chosen trait that names this one as its conflict does
    // not count here.
    for (const CovenantTrait* trait : chosen)
        if (trait && trait->getEntry() == conflictingTrait)
            return true;
    return false;
}
