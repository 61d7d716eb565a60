#pragma once
// What a covenant on the server and its replica on the client share: the
// statistics and powers, the name and definition, the town position, the
// covenant's index in the game's list and its relationship with every other
// covenant (relation, treaty, trade route). The server covenant and the
// client replicas derive from it.
//
// Every relationship operation first grows the table up to the index asked
// for; an index outside 0..31 makes getters answer their default and setters
// do nothing.

#include <cstdint>

#include "foundation/ColorSystem.h"
#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/Stats.h"
#include "foundation/String.h"
#include "platform/TimerSystem.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"

class InventoryBase;

// The four parts of a covenant's influence, by where it came from.
enum class CovenantInfluenceComponent : int {
    Adventure,
    Competition,
    World,
    Transferred,
};
inline constexpr int covenantInfluenceComponentCount = 4;

// One covenant's view of another.
struct CovenantRelationship {
    float relation = 50.0f;
    CovenantTreaty treaty = CovenantTreaty::None;
    Time treatyTime;
    TradeRoute tradeRoute = TradeRoute::None;
    Time tradeRouteTime;
};

class CovenantBase {
public:
    // The game's covenant list, and so every relationship table, holds at most this many.
    static constexpr int maxCovenants = 32;

    // The statistic each power and each influence part is kept in.
    static CovenantStat powerStat(CovenantPower power);
    static CovenantStat influenceStat(CovenantInfluenceComponent part);

    CovenantBase();
    virtual ~CovenantBase();
    CovenantBase(const CovenantBase&) = delete;
    CovenantBase& operator=(const CovenantBase&) = delete;

    // Definition; -1 (none) when no definition has the name.
    virtual void setDefinition(const String& definitionName);
    virtual void setDefinitionIndex(int value);
    int getDefinitionIndex() const { return definitionIndex; }

    // Called after a treaty or trade route actually changed.
    virtual void treatyChanged(int otherIndex, CovenantTreaty treaty) { (void)otherIndex, (void)treaty; }
    virtual void tradeRouteChanged(int otherIndex, TradeRoute route) { (void)otherIndex, (void)route; }

    // Health; the server covenant keeps it on its lifestone instead.
    virtual void setHealth(int value) { health = value; }
    virtual int getHealth() const { return health; }
    virtual void setMaxHealth(int value) { maxHealth = value; }
    virtual int getMaxHealth() const { return maxHealth; }

    virtual int getInfluence() const { return 0; }
    // Net income of one tax period: base taxes plus trade routes, less guard costs.
    virtual int getTaxes() const;
    virtual int getTradeRouteValue(int baseTaxes, int otherIndex, TradeRoute route, const Time& start) const
    {
        (void)baseTaxes, (void)otherIndex, (void)route, (void)start;
        return 0;
    }
    virtual bool playerControlled() const { return false; }

    // Relationship table.
    bool ensureRelationship(int otherIndex);
    float getRelation(int otherIndex);
    void setRelation(int otherIndex, float value);
    void changeRelation(int otherIndex, float delta);
    CovenantTreaty getTreaty(int otherIndex);
    void setTreaty(int otherIndex, CovenantTreaty treaty, const Time& when);
    void setTreaty(int otherIndex, CovenantTreaty treaty) { setTreaty(otherIndex, treaty, Time()); }
    Time getTreatyTime(int otherIndex);
    TradeRoute getTradeRoute(int otherIndex);
    void setTradeRoute(int otherIndex, TradeRoute route, const Time& start);
    void setTradeRoute(int otherIndex, TradeRoute route) { setTradeRoute(otherIndex, route, Time()); }
    Time getTradeRouteTime(int otherIndex);
    bool isAtWarWith(int otherIndex);
    bool hasPact(int otherIndex);
    bool hasProtectionPact(int otherIndex);
    bool isFriendOf(int otherIndex);
    void clearRelationships();
    int getRelationshipCount() const { return relationships.count(); }
    // The relationships as sets of covenant indices (bit i for covenant i),
    // kept by the setters, so that the diplomacy turn can count and find ties
    // without walking the list for every pair. Indices without a record yet
    // are in no set.
    uint32_t getTreatyBits(CovenantTreaty treaty) const
    {
        return uint32_t(treaty) < uint32_t(covenantTreatyCount) ? treatyBits[int(treaty)] : 0u;
    }
    uint32_t getTradeRouteBits() const { return tradeRouteBits; }
    static uint32_t covenantBit(int otherIndex)
    {
        return uint32_t(otherIndex) < uint32_t(maxCovenants) ? 1u << otherIndex : 0u;
    }

    // Statistics and powers.
    int getPower(CovenantPower power) const { return stats.getStat(int(powerStat(power))); }
    void setPower(CovenantPower power, int value) { stats.setStat(int(powerStat(power)), value); }
    int getInfluenceComponent(CovenantInfluenceComponent part) const { return stats.getStat(int(influenceStat(part))); }
    void setInfluenceComponent(CovenantInfluenceComponent part, int value)
    {
        stats.setStat(int(influenceStat(part)), value);
    }
    int getStat(CovenantStat stat) const { return stats.getStat(int(stat)); }
    void setStat(CovenantStat stat, int value) { stats.setStat(int(stat), value); }
    int getGuardCosts() const { return getStat(CovenantStat::GuardCosts); }
    void addMoney(int amount) { stats.changeStat(int(CovenantStat::Money), amount); }
    int getStrength() const;
    int getMaxRecruits() const;

    // Taxes.
    int getBaseTaxes() const;
    int getTradeRouteIncome(int otherIndex);

    // Names and colour; empty (and colour 0) without a definition.
    String getName() const;
    String getShortName() const;
    String getDefinitionName() const;
    String getDefinitionShortName() const;
    ColorType getColor() const;

    Stats stats;
    InventoryBase* inventory = nullptr;  // owned
    String name;
    Position position;
    int32_t index = -1;
    int32_t definitionIndex = -1;
    bool destroyed = false;
    int32_t recruitCount = 0;
    Array<CovenantRelationship*> relationships;  // owned, by covenant index
    int32_t health = 0;
    int32_t maxHealth = 0;
    int32_t raidTarget = -1;
    int32_t level = 1;

protected:
    // The record of a valid index, grown to it; null outside 0..31. The
    // diplomacy turn asks this for every pair many times over, so a record
    // that already exists is answered inline and only growing goes out of line.
    CovenantRelationship* relationshipAt(int otherIndex);
    const CovenantDefinition* findDefinition() const;

private:
    CovenantRelationship* growRelationshipTo(int otherIndex);
    void setTreatyBit(int otherIndex, CovenantTreaty treaty, bool on);

    uint32_t treatyBits[covenantTreatyCount] = {};
    uint32_t tradeRouteBits = 0;
};

inline CovenantRelationship* CovenantBase::relationshipAt(int otherIndex)
{
    if (uint32_t(otherIndex) < uint32_t(relationships.size()))
        return relationships[size_t(otherIndex)];
    return growRelationshipTo(otherIndex);
}

inline float CovenantBase::getRelation(int otherIndex)
{
    const CovenantRelationship* record = relationshipAt(otherIndex);
    return record ? record->relation : 0.0f;
}

inline CovenantTreaty CovenantBase::getTreaty(int otherIndex)
{
    const CovenantRelationship* record = relationshipAt(otherIndex);
    return record ? record->treaty : CovenantTreaty::Peace;
}

inline TradeRoute CovenantBase::getTradeRoute(int otherIndex)
{
    const CovenantRelationship* record = relationshipAt(otherIndex);
    return record ? record->tradeRoute : TradeRoute::None;
}

inline bool CovenantBase::isAtWarWith(int otherIndex)
{
    const CovenantRelationship* record = relationshipAt(otherIndex);
    return record && !destroyed && otherIndex != index &&
           (record->treaty == CovenantTreaty::War || record->treaty == CovenantTreaty::Raid);
}

inline bool CovenantBase::hasPact(int otherIndex)
{
    const CovenantRelationship* record = relationshipAt(otherIndex);
    return record && !destroyed &&
           (record->treaty == CovenantTreaty::NonAggressionPact ||
            record->treaty == CovenantTreaty::MutualProtectionPact || record->treaty == CovenantTreaty::Alliance);
}

inline bool CovenantBase::isFriendOf(int otherIndex)
{
    const CovenantRelationship* record = relationshipAt(otherIndex);
    return record && !destroyed && (hasPact(otherIndex) || record->tradeRoute != TradeRoute::None);
}
