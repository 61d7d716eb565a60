/*
 * Loads a class's base statistics and their growth per level from a database entry, then works out
 * whole numbers for a requested level. load resets the object and fills it through a key table;
 * the getters only compute from those members, so after a load that finds no entry they give 0.
 * Damage, armour and resistance truncate the sum of base and growth, while attributes truncate the
 * growth alone.
 */
#include "rules/MonsterBaseInfo.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "rules/GameEnums.h"
#include "rules/KeyTable.h"

namespace {

// Truncated toward zero and held inside the int range, so a far level cannot overflow.
int truncateToInt(float value)
{
    // NaN fails both comparisons below and would reach the cast, where its conversion to int is
    // undefined.
    if (std::isnan(value))
        return 0;
    // float(INT_MAX) rounds up to 2147483648, the first value an int cannot hold, so the
    // comparison must include equality.
    if (value >= float(INT_MAX))
        return INT_MAX;
    if (value <= float(INT_MIN))
        return INT_MIN;
    return int(value);
}

// Base and growth are added before the single truncation, so their fractions combine: base 2.5 and
// growth 0.5 at level 4 give 1.5 + 2.5 = 4, not 1 + 2 = 3.
int valueAtLevel(float base, float growth, int level)
{
    if (level <= 1)
        return truncateToInt(base);
    return truncateToInt(float(level - 1) * growth + base);
}

// Relies on the five attributes being consecutive in CharacterStat, starting at Strength.
String attributeName(int i)
{
    return characterStatToName(CharacterStat(int(CharacterStat::Strength) + i));
}

}  // namespace

void MonsterBaseInfo::load(const String& classKey)
{
    *this = MonsterBaseInfo();
    Database* database = Database::instance();
    if (!database)
        return;
    const DatabaseEntry* entry = database->getEntry("MonsterAttributes" + classKey);
    if (!entry)
        entry = database->getEntry("MonsterAttributesNpcBase");
    if (!entry)
        return;

    // The entry's keys, one row each, read in order.
    using M = MonsterBaseInfo;
    static const Array<KeyRow<M>> rows = [] {
        Array<KeyRow<M>> r;
        auto add = [&r](KeyRow<M> row) { r.push_back(row); };
        // Base followed by each attribute's name; each attribute's name followed by PerLevel.
        add({"Base", +[](M& info, const DatabaseEntry& e, const String& k) {
                 for (int i = 0; i < attributeCount; ++i)
                     info.baseAttributes[size_t(i)] = e.getInt(k + attributeName(i));
             }});
        add({"PerLevel", +[](M& info, const DatabaseEntry& e, const String& k) {
                 for (int i = 0; i < attributeCount; ++i)
                     info.attributeGrowth[size_t(i)] = e.getFloat(attributeName(i) + k);
             }});
        add({"MinDamage", &M::MinDamage});
        add({"MaxDamage", &M::MaxDamage});
        add({"MinDamagePerLevel", &M::MinDamagePerLevel});
        add({"MaxDamagePerLevel", &M::MaxDamagePerLevel});
        add({"BaseArmor", &M::BaseArmor});
        add({"ArmorPerLevel", &M::ArmorPerLevel});
        add({"BaseResistance", &M::BaseResistance});
        add({"ResistancePerLevel", &M::ResistancePerLevel});
        return r;
    }();
    readKeyTable(*this, *entry, rows);
}

int MonsterBaseInfo::getAttribute(int attribute, int level) const
{
    if (attribute < 0 || attribute >= attributeCount)
        return 0;
    const int base = baseAttributes[size_t(attribute)];
    if (level <= 1)
        return base;
    // The whole base is added after the growth is truncated.
    const int64_t value = int64_t(base) + truncateToInt(float(level - 1) * attributeGrowth[size_t(attribute)]);
    // The sum is made in 64 bits because a base plus a growth already held at the int limit could
    // overflow. Base 10 and growth 1.5 at level 4 give 10 + 4 = 14.
    return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

int MonsterBaseInfo::getMinDamage(int level) const
{
    return valueAtLevel(MinDamage, MinDamagePerLevel, level);
}

int MonsterBaseInfo::getMaxDamage(int level) const
{
    return valueAtLevel(MaxDamage, MaxDamagePerLevel, level);
}

int MonsterBaseInfo::getArmor(int level) const
{
    return valueAtLevel(BaseArmor, ArmorPerLevel, level);
}

int MonsterBaseInfo::getResistance(int level) const
{
    return valueAtLevel(BaseResistance, ResistancePerLevel, level);
}
