#include "rules/MonsterBaseInfo.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "rules/GameEnums.h"

namespace {

// Truncated toward zero and held inside the int range, so a far level cannot overflow.
int truncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= float(INT_MAX))
        return INT_MAX;
    if (value <= float(INT_MIN))
        return INT_MIN;
    return int(value);
}

int valueAtLevel(float base, float growth, int level)
{
    if (level <= 1)
        return truncateToInt(base);
    return truncateToInt(float(level - 1) * growth + base);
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

    for (int i = 0; i < attributeCount; ++i) {
        const String name = characterStatToName(CharacterStat(int(CharacterStat::Strength) + i));
        baseAttributes[size_t(i)] = entry->getInt("Base" + name);
        attributeGrowth[size_t(i)] = entry->getFloat(name + "PerLevel");
    }
    MinDamage = entry->getFloat("MinDamage");
    MaxDamage = entry->getFloat("MaxDamage");
    MinDamagePerLevel = entry->getFloat("MinDamagePerLevel");
    MaxDamagePerLevel = entry->getFloat("MaxDamagePerLevel");
    BaseArmor = entry->getFloat("BaseArmor");
    ArmorPerLevel = entry->getFloat("ArmorPerLevel");
    BaseResistance = entry->getFloat("BaseResistance");
    ResistancePerLevel = entry->getFloat("ResistancePerLevel");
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
