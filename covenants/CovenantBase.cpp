/*
 * Keeps a covenant's relationship table together with the bit sets that mirror it, and works out
 * strength, tax income and display names from its statistics and the game rules. Callers ask by
 * covenant index; relationshipAt answers an existing record or grows the table through
 * growRelationshipTo and ensureRelationship. The treaty and trade route setters then change the
 * record and its bit and call the matching hook last, so records and bits must be altered
 * together. Rules and definitions are looked up afresh on each call, and values drawn from them
 * fall back to zero or empty when they are absent.
 */
#include "covenants/CovenantBase.h"

#include <algorithm>
#include <cmath>

#include "items/InventoryBase.h"
#include "rules/CovenantDefinition.h"

namespace {

// Indexed by a power's integer value, so the order must follow CovenantPower; getStrength walks
// the same table.
constexpr CovenantStat powerStats[covenantPowerCount] = {
    CovenantStat::House, CovenantStat::AbsoluteInfluence, CovenantStat::People,
    CovenantStat::Items, CovenantStat::LifeStone,
};

constexpr CovenantStat influenceStats[covenantInfluenceComponentCount] = {
    CovenantStat::InfluenceAdventure,
    CovenantStat::InfluenceCompetition,
    CovenantStat::InfluenceWorld,
    CovenantStat::InfluenceTransferred,
};

}

CovenantStat CovenantBase::powerStat(CovenantPower power)
{
    // A value outside the table answers Free1, so setPower with a bad power writes that statistic
    // and leaves the real powers alone.
    const int at = int(power);
    return at >= 0 && at < covenantPowerCount ? powerStats[at] : CovenantStat::Free1;
}

CovenantStat CovenantBase::influenceStat(CovenantInfluenceComponent part)
{
    const int at = int(part);
    return at >= 0 && at < covenantInfluenceComponentCount ? influenceStats[at] : CovenantStat::Free1;
}

CovenantBase::CovenantBase()
{
    stats.setCount(covenantStatCount);
    stats.setStat(int(CovenantStat::MaxNPCs), 4);
    stats.setStat(int(CovenantStat::MaxLifeStone), 100);
}

CovenantBase::~CovenantBase()
{
    delete inventory;
    clearRelationships();
}

void CovenantBase::setDefinition(const String& definitionName)
{
    GameRules* rules = GameRules::instance();
    setDefinitionIndex(rules ? rules->getCovenantDefinitionIndex(definitionName) : -1);
}

void CovenantBase::setDefinitionIndex(int value)
{
    definitionIndex = value;
}

const CovenantDefinition* CovenantBase::findDefinition() const
{
    GameRules* rules = GameRules::instance();
    return rules && definitionIndex >= 0 ? rules->getCovenantDefinition(definitionIndex) : nullptr;
}

// ---------------------------------------------------------------- relationships

bool CovenantBase::ensureRelationship(int otherIndex)
{
    // The unsigned cast makes a negative index huge (-1 becomes 4294967295), so one comparison
    // rejects both ends of the range.
    if (uint32_t(otherIndex) >= uint32_t(maxCovenants))
        return false;
    // Fills every gap on the way: asking for index 5 of an empty table makes records 0 to 5. The
    // table therefore holds no null entries.
    while (relationships.count() <= otherIndex) {
        auto* record = new CovenantRelationship;
        record->treaty = CovenantTreaty::Peace;
        // The record is not in the list yet, so count() is still the index it is about to get;
        // pushing first would set the neighbour's bit.
        setTreatyBit(relationships.count(), record->treaty, true);
        if (record->tradeRoute != TradeRoute::None)
            tradeRouteBits |= covenantBit(relationships.count());
        relationships.push_back(record);
    }
    return true;
}

void CovenantBase::setTreatyBit(int otherIndex, CovenantTreaty treaty, bool on)
{
    if (uint32_t(treaty) >= uint32_t(covenantTreatyCount))
        return;
    if (on)
        treatyBits[int(treaty)] |= covenantBit(otherIndex);
    else
        treatyBits[int(treaty)] &= ~covenantBit(otherIndex);
}

CovenantRelationship* CovenantBase::growRelationshipTo(int otherIndex)
{
    return ensureRelationship(otherIndex) ? relationships[size_t(otherIndex)] : nullptr;
}

void CovenantBase::setRelation(int otherIndex, float value)
{
    if (CovenantRelationship* record = relationshipAt(otherIndex))
        record->relation = std::clamp(value, 0.0f, 100.0f);
}

void CovenantBase::changeRelation(int otherIndex, float delta)
{
    if (CovenantRelationship* record = relationshipAt(otherIndex))
        record->relation = std::clamp(record->relation + delta, 0.0f, 100.0f);
}

void CovenantBase::setTreaty(int otherIndex, CovenantTreaty treaty, const Time& when)
{
    CovenantRelationship* record = relationshipAt(otherIndex);
    // Setting the same treaty again keeps the original time and raises no hook.
    if (!record || record->treaty == treaty)
        return;
    // The old bit is cleared while the record still names the old treaty. The hook comes last, so
    // an override finds record, time and bits already changed.
    setTreatyBit(otherIndex, record->treaty, false);
    setTreatyBit(otherIndex, treaty, true);
    record->treaty = treaty;
    record->treatyTime = when;
    treatyChanged(otherIndex, treaty);
}

Time CovenantBase::getTreatyTime(int otherIndex)
{
    const CovenantRelationship* record = relationshipAt(otherIndex);
    return record ? record->treatyTime : Time();
}

void CovenantBase::setTradeRoute(int otherIndex, TradeRoute route, const Time& start)
{
    CovenantRelationship* record = relationshipAt(otherIndex);
    if (!record || record->tradeRoute == route)
        return;
    record->tradeRoute = route;
    record->tradeRouteTime = start;
    // One bit covers every kind of route, so changing from one kind to another leaves it set and
    // only replaces the time.
    if (route != TradeRoute::None)
        tradeRouteBits |= covenantBit(otherIndex);
    else
        tradeRouteBits &= ~covenantBit(otherIndex);
    tradeRouteChanged(otherIndex, route);
}

Time CovenantBase::getTradeRouteTime(int otherIndex)
{
    const CovenantRelationship* record = relationshipAt(otherIndex);
    return record ? record->tradeRouteTime : Time();
}

bool CovenantBase::hasProtectionPact(int otherIndex)
{
    const CovenantRelationship* record = relationshipAt(otherIndex);
    return record && !destroyed &&
           (record->treaty == CovenantTreaty::MutualProtectionPact || record->treaty == CovenantTreaty::Alliance);
}

void CovenantBase::clearRelationships()
{
    for (CovenantRelationship* record : relationships)
        delete record;
    relationships.clear();
    // The bit sets must go with the records; the next access grows fresh ones at Peace.
    for (uint32_t& bits : treatyBits)
        bits = 0;
    tradeRouteBits = 0;
}

// ---------------------------------------------------------------- powers and taxes

int CovenantBase::getStrength() const
{
    GameRules* rules = GameRules::instance();
    if (!rules)
        return 0;
    // The fear of every pair asks this: the multipliers are read in place (a
    // power without one weighs 0, as getCovenantPowerMult answers).
    const Array<float>& mults = rules->CovenantPowerMult;
    // A list shorter than the powers is allowed: with 3 multipliers, the powers after the third
    // weigh 0.
    const int weighed = std::min(covenantPowerCount, mults.count());
    float sum = 0.0f;
    for (int p = 0; p < covenantPowerCount; ++p)
        sum += float(stats.getStat(int(powerStats[p]))) * (p < weighed ? mults[size_t(p)] : 0.0f);
    // Rounds to the nearest whole number, halves upward: 12.5 gives 13.
    return int(std::floor(sum + 0.5f));
}

int CovenantBase::getMaxRecruits() const
{
    GameRules* rules = GameRules::instance();
    return rules ? rules->MaxRecruits : 0;
}

int CovenantBase::getBaseTaxes() const
{
    GameRules* rules = GameRules::instance();
    return rules ? std::max(0, rules->getTaxesForInfluence(getInfluence())) : 0;
}

int CovenantBase::getTradeRouteIncome(int otherIndex)
{
    const CovenantRelationship* record = relationshipAt(otherIndex);
    if (!record || record->tradeRoute == TradeRoute::None)
        return 0;
    return getTradeRouteValue(getBaseTaxes(), otherIndex, record->tradeRoute, record->tradeRouteTime);
}

int CovenantBase::getTaxes() const
{
    const int base = getBaseTaxes();
    int routes = 0;
    // Reads the list directly, because relationshipAt may grow the table and this method is const.
    // The result can be negative: base 100, routes 30 and guard costs 150 give -20.
    for (int i = 0; i < relationships.count(); ++i) {
        const CovenantRelationship* record = relationships[size_t(i)];
        if (record->tradeRoute != TradeRoute::None)
            routes += getTradeRouteValue(base, i, record->tradeRoute, record->tradeRouteTime);
    }
    return base + routes - getGuardCosts();
}

// ---------------------------------------------------------------- names

String CovenantBase::getName() const
{
    return name.empty() ? getDefinitionName() : name;
}

String CovenantBase::getShortName() const
{
    // The definition's short name wins even over a name given to this covenant, which shows only
    // when there is none.
    String shortName = getDefinitionShortName();
    return shortName.empty() ? getName() : shortName;
}

String CovenantBase::getDefinitionName() const
{
    const CovenantDefinition* definition = findDefinition();
    return definition ? definition->getEntryName() : String();
}

String CovenantBase::getDefinitionShortName() const
{
    const CovenantDefinition* definition = findDefinition();
    return definition ? definition->ShortName : String();
}

ColorType CovenantBase::getColor() const
{
    const CovenantDefinition* definition = findDefinition();
    return definition ? definition->Color : ColorType(0);
}
