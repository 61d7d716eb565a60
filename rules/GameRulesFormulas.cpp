// The formulas that turn the tuning constants into experience, money,
// prices, kill records, positions and texts. Nothing here changes the rules
// or logs.

#include <cmath>
#include <cstdlib>

#include "covenants/CovenantBase.h"
#include "foundation/ColorSystem.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "foundation/Stats.h"
#include "game/GameLinks.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"
#include "platform/TimerSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "rules/GameRulesHelpers.h"
#include "rules/MonsterType.h"

using namespace game_rules_detail;

// ---------------------------------------------------------------------------
// Experience, reputation, skill points, taxes and rumours

float GameRules::getPointsValueInt(ItemValueType category, int amount) const
{
    return getPointsValue(category, float(amount));
}

int GameRules::getXpForLevel(int level) const
{
    float x = BaseXpNeededEachLevel;
    const int last = level < MaxLevel ? level : MaxLevel;
    for (int i = 2; i <= last && i < XpMultEachLevel.count(); ++i)
        x *= XpMultEachLevel[size_t(i)];
    return int(std::ceil(x));
}

int GameRules::getReputationForLevel(int level) const
{
    float x = BaseReputationNeededEachLevel;
    const int last = level < MaxReputationLevel ? level : MaxReputationLevel;
    for (int i = 1; i <= last && i < ReputationMultEachLevel.count(); ++i)
        x *= ReputationMultEachLevel[size_t(i)];
    return int(std::ceil(x));
}

int GameRules::getTotalSkillPointsForLevel(int level) const
{
    int total = 0;
    for (int i = 2; i <= level; ++i) {
        int points = BaseSkillPointsPerLevel;
        if (LevelsBetweenSkillPointRaises >= 1)
            points += (i / LevelsBetweenSkillPointRaises) * SkillPointRaise;
        total += points;
    }
    return total;
}

int GameRules::getTaxesForInfluence(int influence) const
{
    const float x = float(influence);
    float step = BaseXpNeededEachLevel;
    int passed = 0;
    if (step <= x) {
        float total = step;
        int k = 1;
        // An influence equal to a threshold does not pass it.
        for (int i = 2; i <= MaxLevel; ++i) {
            if (x <= total)
                break;
            step *= i < XpMultEachLevel.count() ? XpMultEachLevel[size_t(i)] : 1.0f;
            total += step;
            k = i;
        }
        passed = k - 1;
    }
    return int(std::floor(float(passed) * TaxMult));
}

int GameRules::getRumorCost(RumorPlanning planning, int level) const
{
    const int index = int(planning);
    if (!inRange(index, rumorPlanningCount))
        return 0;
    return int(std::ceil(float(level) * RumorCostPerLevel[index]));
}

// ---------------------------------------------------------------------------
// Money

float GameRules::getExpectedMoneyDrop(int level) const
{
    float money = (MinMoneyBase + MaxMoneyBase) * 0.5f;
    if (level > 1)
        money += float(level - 1) * (MinMoneyPerLevel + MaxMoneyPerLevel) * 0.5f;
    return money * MoneyChance;
}

int GameRules::getDonation(int level) const
{
    return int(std::ceil(getExpectedMoneyDrop(level) * DonationMult));
}

float GameRules::getNpcStartingMoney(int level) const
{
    const float base = getExpectedMoneyDrop(level);
    if (NpcStartingMoneyDebtChance > 0.0f && NpcStartingMoneyDebtChance > Random::getFloat(1.0f))
        return Random::getFloatRange(base * NpcStartingMoneyMinMult, 0.0f);
    return Random::getFloatRange(0.0f, base * NpcStartingMoneyMaxMult);
}

int GameRules::getRandomMoneyDrop(int level) const
{
    float money = Random::getFloatRange(MinMoneyBase, MaxMoneyBase);
    if (level > 1)
        money += Random::getFloatRange(float(level - 1) * MinMoneyPerLevel, float(level - 1) * MaxMoneyPerLevel);
    return int(std::floor(money + 0.5f));
}

// ---------------------------------------------------------------------------
// Trade routes

int GameRules::getTradeRouteValue(int baseTaxes, TradeRoute size, const Time& age) const
{
    const int index = int(size);
    if (!inRange(index, tradeRouteCount))
        return 0;
    const TradeRouteInfo& route = TradeRoutes[index];
    const long long minutes = (long long)age.days * 1440 + (long long)age.hours * 60 + age.minutes;
    const double seconds = double(minutes) * 60.0 + double(age.seconds);
    const double ramp = double(route.Start) + seconds * double(route.IncreasePerHour) / 3600.0;
    const double cap = double(baseTaxes) * double(route.MaxPercent);
    return int(std::floor((ramp < cap ? ramp : cap) + 0.5));
}

int GameRules::getTradeRouteRampTotal(TradeRoute size) const
{
    const int index = int(size);
    if (!inRange(index, tradeRouteCount))
        return 0;
    const TradeRouteInfo& route = TradeRoutes[index];
    // Without a rise or a tax period the ramp never ends; count nothing.
    if (route.IncreasePerHour <= 0.0f || TaxPeriod <= 0.0f)
        return 0;
    return int(std::ceil(route.Start * route.Start * 0.5f * (3600.0f / TaxPeriod) / route.IncreasePerHour));
}

// ---------------------------------------------------------------------------
// Items

int GameRules::getIdentifyCost(const ItemBase* item) const
{
    if (!item || !item->isUnidentified())
        return 0;
    const float value = float(item->getValue(true));
    const float sell = priceLine(value, MinSellPercentPrice, MinSellPercent, MaxSellPercent);
    const float cost = priceLine(value, MinSellPercentPrice, MinIdentifyCostPercent, MaxIdentifyCostPercent);
    return int(std::ceil(sell * value * cost));
}

int GameRules::getIdentifyAllCost(const InventoryBase* inventory) const
{
    if (!inventory)
        return 0;
    const int groups = InventoryBase::getNumGroups() < 6 ? InventoryBase::getNumGroups() : 6;
    int total = 0;
    for (int g = 0; g < groups; ++g) {
        const InventoryGroup* group = inventory->getGroup(g);
        if (!group || group->isRedirected())
            continue;
        for (int slot = 0; slot < group->getNumSlots(); ++slot)
            total += getIdentifyCost(inventory->getItem(g, slot));
    }
    return total;
}

int GameRules::getInitialDurability(int maximum) const
{
    const int low = int(std::floor(float(maximum) * InitDurabilityMin + 0.5f));
    const int high = int(std::floor(float(maximum) * InitDurabilityMax + 0.5f));
    return Random::getIntRange(low, high);
}

float GameRules::applyBonus(float value, float bonus)
{
    return bonus >= 0.0f ? value * (1.0f + bonus) : value / (1.0f - bonus);
}

String GameRules::getItemNameColor(ItemRarity rarity, ItemType type, const DatabaseEntry* itemEntry) const
{
    bool plain = type == ItemType::Bag || type == ItemType::Tome || type == ItemType::QuestStart ||
                 type == ItemType::Food || type == ItemType::Drink || type == ItemType::Potion;
    if (type == ItemType::Other && itemEntry)
        plain = !itemEntry->getString("KeyName").empty() || itemEntry->getBool("CanBeThrown") ||
                itemEntry->getBool("CanBeFilled");
    if (plain)
        return ColorSystem::getColorCode(ColorType::White);
    return getItemRarityColor(rarity);
}

// ---------------------------------------------------------------------------
// Kill records and monster ratings

void GameRules::recordMonster(const MonsterType* type, int first, int second, int third, Stats& stats, int index) const
{
    const DatabaseEntry* entry = entryOf(type);
    stats.setStat(index, entry ? entry->getId() : -1);
    stats.setStat(index + 1, (first & 0xFF) + (second & 0xFF) * 256 + (third & 0xFF) * 65536);
}

int GameRules::getMonsterRating(int level, int monsterLevel, int bonusLevels, const MonsterType* type) const
{
    if (!type)
        return 0;
    return int(std::floor(getLevelDifferenceMult(level, monsterLevel + bonusLevels) * 100.0f * type->getXpMult()));
}

int GameRules::getRecordedMonsterRating(const Stats& stats, int index, bool useThirdLevel) const
{
    const int id = stats.getStat(index);
    const MonsterType* type = id == -1 ? nullptr : getMonsterTypeByEntryId(id);
    if (!type)
        return 0;
    const int packed = stats.getStat(index + 1);
    const int first = packed & 0xFF;
    const int second = (packed >> 8) & 0xFF;
    const int third = (packed >> 16) & 0xFF;
    return getMonsterRating(useThirdLevel ? third : 1, first, second, type);
}

// ---------------------------------------------------------------------------
// Positions and texts

Position GameRules::getStartPosition() const
{
    Position position;
    position.level = 0;
    if (UseLevelStartPosition) {
        const Vector2 start = runningWorldAccess().getAreaPosition(0, String());
        position.x = start.x;
        position.y = start.y;
    } else {
        // The row above the start tile, as the levels are laid out.
        position.x = float(startTileX) * TileSize;
        position.y = float(startTileY - 1) * TileSize;
    }
    position.snapToGrid();
    return position;
}

String GameRules::getClassDisplayName(int classIndex, bool stripMarkers) const
{
    const CharacterClass* record = getClass(classIndex);
    if (!record)
        return String();
    const String name = record->getDisplayName();
    return stripMarkers ? LocSystem::stripKeyMarkers(name) : name;
}

String GameRules::colouredKeyText(ColorType color, const String& keyName) const
{
    return ColorSystem::getColorCode(color) + LocSystem::buildKey(keyName) + ColorSystem::getColorCode(ColorType::Pop);
}

String GameRules::getTreatyText(CovenantTreaty treaty) const
{
    const int index = int(treaty);
    if (!inRange(index, covenantTreatyCount))
        return String();
    return colouredKeyText(TreatyColor[index], "Treaty" + covenantTreatyNames().numToName(treaty));
}

String GameRules::getTreatyDescription(CovenantTreaty treaty) const
{
    String text = getTreatyText(treaty) + "\n\n";
    switch (treaty) {
    case CovenantTreaty::Peace:
        text += "$$TreatyPeaceDesc$$";
        break;
    case CovenantTreaty::NonAggressionPact:
        text += "$$TreatyNonAggressionPactDesc$$";
        break;
    case CovenantTreaty::MutualProtectionPact:
        text += "$$TreatyMutualProtectionPactDesc$$";
        break;
    case CovenantTreaty::Alliance:
        text += "$$TreatyAllianceDesc$$";
        break;
    default:
        break;
    }
    return text;
}

String GameRules::getTradeRouteText(TradeRoute size) const
{
    const int index = int(size);
    if (!inRange(index, tradeRouteCount))
        return String();
    return colouredKeyText(TradeRouteColor[index], "TradeRoute" + tradeRouteNames().numToName(size));
}

String GameRules::getTradeRouteDescription(TradeRoute size) const
{
    const int index = int(size);
    String text = getTradeRouteText(size) + " Trade Route\n\n";
    if (!inRange(index, tradeRouteCount))
        return text;
    const TradeRouteInfo& route = TradeRoutes[index];
    text.appendFormat("Start value: %.0f Taxes\n", double(route.Start));
    text.appendFormat("Max value: %.0f%% of Base Taxes\n", double(route.MaxPercent) * 100.0);
    text.appendFormat("Increase Per Hour: %.1f\n", double(route.IncreasePerHour));
    return text;
}

String GameRules::getCovenantNameText(const CovenantBase* covenant) const
{
    if (!covenant)
        return String();
    const String name = covenant->playerControlled() ? covenant->getName() : LocSystem::buildKey(covenant->getName());
    return ColorSystem::getColorCode(covenant->getColor()) + name + ColorSystem::getColorCode(ColorType::Pop);
}

String GameRules::getCovenantShortNameText(const CovenantBase* covenant) const
{
    if (!covenant)
        return String();
    return ColorSystem::getColorCode(covenant->getColor()) + covenant->getShortName() +
           ColorSystem::getColorCode(ColorType::Pop);
}
