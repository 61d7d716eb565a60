// What the rest of the game asks of the rules once they are loaded: finding
// definitions, weighted draws, and the formulas that turn the tuning
// constants into experience, money, prices, chances, colours and texts.
// Nothing here changes the rules or logs; a lookup that fails gives null,
// -1, 0 or "".

#include <cmath>
#include <cstdlib>

#include "ai/Personality.h"
#include "covenants/CovenantBase.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Geometry.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "foundation/Stats.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"
#include "platform/TimerSystem.h"
#include "quests/QuestDefinition.h"
#include "rules/Attachment.h"
#include "rules/CharacterClass.h"
#include "rules/CovenantDefinition.h"
#include "rules/CovenantTrait.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterBaseInfo.h"
#include "rules/MonsterType.h"
#include "rules/NpcChat.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillTree.h"

namespace {

const String emptyText;

template <typename T>
T* elementAt(const Array<T*>& list, int index)
{
    if (index < 0 || index >= list.count())
        return nullptr;
    return list[size_t(index)];
}

template <typename R>
const DatabaseEntry* entryOf(const R* record)
{
    return record ? record->getEntry() : nullptr;
}

// Exact entry-name match, first in list order.
template <typename R>
int findExact(const Array<R*>& list, const String& name)
{
    for (int i = 0; i < list.count(); ++i) {
        const DatabaseEntry* entry = entryOf(list[size_t(i)]);
        if (entry && entry->getName() == name)
            return i;
    }
    return -1;
}

// Case-ignoring entry-name match; with useHash the name hashes must agree first.
template <typename R>
int findNoCase(const Array<R*>& list, const String& name, bool useHash)
{
    const uint32_t hash = useHash ? nameHash(name) : 0;
    for (int i = 0; i < list.count(); ++i) {
        const DatabaseEntry* entry = entryOf(list[size_t(i)]);
        if (!entry || (useHash && entry->getNameHash() != hash))
            continue;
        if (entry->getName().compareNoCase(name) == 0)
            return i;
    }
    return -1;
}

bool inRange(int value, int count) { return value >= 0 && value < count; }

// The line from high at price 0 down to low at the threshold, low beyond it.
float priceLine(float price, int threshold, float low, float high)
{
    if (threshold <= 0 || price >= float(threshold))
        return low;
    return high - (price / float(threshold)) * (high - low);
}

float clampChance(float chance) { return Math::forceRange(0.0f, 1.0f, true, chance); }

// A product of repeated multiplications, as the curves are defined.
float power(float base, int exponent)
{
    float result = 1.0f;
    for (int i = 0; i < exponent; ++i)
        result *= base;
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lookups by index

SkillDefinition* GameRules::getSkill(int index) const { return elementAt(skills, index); }
SkillTree* GameRules::getSkillTree(int index) const { return elementAt(skillTrees, index); }
CharacterClass* GameRules::getClass(int index) const { return elementAt(classes, index); }
CovenantDefinition* GameRules::getCovenantDefinition(int index) const { return elementAt(covenantDefinitions, index); }
CovenantTrait* GameRules::getCovenantTrait(int index) const { return elementAt(covenantTraits, index); }
MonsterArchetype* GameRules::getMonsterArchetype(int index) const { return elementAt(monsterArchetypes, index); }
MonsterType* GameRules::getMonsterType(int index) const { return elementAt(monsterTypes, index); }
MonsterBaseInfo* GameRules::getMonsterBaseInfo(int classIndex) const { return elementAt(monsterBaseInfos, classIndex); }

float GameRules::getCovenantPowerMult(CovenantPower power) const
{
    const int index = int(power);
    return inRange(index, CovenantPowerMult.count()) ? CovenantPowerMult[size_t(index)] : 0.0f;
}

const String& GameRules::getFontName(FontType font) const
{
    const int index = int(font);
    if (inRange(index, fontNames.count()))
        return fontNames[size_t(index)];
    return fontNames.empty() ? emptyText : fontNames[0];
}

float GameRules::getDeathScoreMult(int index) const
{
    return inRange(index, DeathScoreMult.count()) ? DeathScoreMult[size_t(index)] : 1.0f;
}

const String& GameRules::getCombatEffect(AttackSoundType type) const
{
    const int index = int(type);
    return inRange(index, attackSoundTypeCount) ? CombatEffect[index] : emptyText;
}

const String& GameRules::getAttackSound(AttackSoundType type) const
{
    const int index = int(type);
    return inRange(index, attackSoundTypeCount) ? AttackSound[index] : emptyText;
}

// ---------------------------------------------------------------------------
// Lookups by name

int GameRules::getSkillIndex(const String& name) const { return findNoCase(skills, name, true); }

SkillDefinition* GameRules::findSkill(const String& name) const { return getSkill(getSkillIndex(name)); }

SkillDefinition* GameRules::findSkillByEntry(const DatabaseEntry* entry) const
{
    if (!entry)
        return nullptr;
    for (SkillDefinition* skill : skills)
        if (skill->getEntry() == entry)
            return skill;
    return nullptr;
}

SkillTree* GameRules::findSkillTree(const String& name) const { return getSkillTree(getSkillTreeIndex(name)); }

int GameRules::getSkillTreeIndex(const String& name) const { return findExact(skillTrees, name); }

CharacterClass* GameRules::findClass(const String& name) const
{
    return getClass(findNoCase(classes, name, false));
}

int GameRules::getClassIndex(const String& name) const
{
    const CharacterClass* record = findClass(name);
    return record ? record->index : 0;
}

CharacterClass* GameRules::findClassByDisplayName(const String& name) const
{
    for (CharacterClass* record : classes)
        if (record->getDisplayName().compareNoCase(name) == 0)
            return record;
    return nullptr;
}

int GameRules::getClassIndexByDisplayName(const String& name) const
{
    const CharacterClass* record = findClassByDisplayName(name);
    return record ? record->index : 0;
}

int GameRules::getGenericMonsterClassIndex() const { return getClassIndex("ClassMonsterGeneric"); }

int GameRules::getCovenantDefinitionIndex(const String& name) const
{
    return findExact(covenantDefinitions, name);
}

CovenantTrait* GameRules::findCovenantTrait(const String& name) const
{
    return getCovenantTrait(findExact(covenantTraits, name));
}

Attachment* GameRules::findAttachment(const String& name) const
{
    return elementAt(attachments, findExact(attachments, name));
}

NpcChat* GameRules::findNpcChat(const String& name) const { return elementAt(npcChats, findExact(npcChats, name)); }

Personality* GameRules::findPersonality(const String& name) const
{
    if (name.empty())
        return nullptr;
    return elementAt(personalities, findNoCase(personalities, name, false));
}

MonsterType* GameRules::findMonsterType(const String& name) const
{
    return getMonsterType(findNoCase(monsterTypes, name, true));
}

MonsterType* GameRules::getMonsterTypeByEntryId(int entryId) const
{
    const Database* database = Database::instance();
    const DatabaseEntry* entry = database ? database->getEntryById(entryId) : nullptr;
    if (!entry)
        return nullptr;
    for (MonsterType* type : monsterTypes)
        if (type->getEntry() == entry)
            return type;
    return nullptr;
}

MonsterArchetype* GameRules::findMonsterArchetype(const String& name) const
{
    if (name.empty())
        return nullptr;
    for (MonsterArchetype* archetype : monsterArchetypes)
        if (archetype->name == name)
            return archetype;
    return nullptr;
}

MonsterArchetype* GameRules::findMonsterArchetypeByArchetypeName(const String& name) const
{
    for (MonsterArchetype* archetype : monsterArchetypes)
        if (archetype->ArchetypeName.compareNoCase(name) == 0)
            return archetype;
    return nullptr;
}

QuestDefinition* GameRules::findQuestDefinitionByType(QuestType type) const
{
    for (QuestDefinition* quest : questDefinitions)
        if (quest->getQuestType() == type)
            return quest;
    return nullptr;
}

QuestDefinition* GameRules::getQuestDefinitionOfEntry(const DatabaseEntry* entry) const
{
    if (!entry)
        return nullptr;
    for (QuestDefinition* quest : questDefinitions)
        if (quest->getEntry() == entry)
            return quest;
    return nullptr;
}

DatabaseEntry* GameRules::getArchetypeEntryOfMonsterType(int entryId) const
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database ? database->getEntryById(entryId) : nullptr;
    if (!entry)
        return nullptr;
    const String& baseType = entry->getString("BaseMonsterType");
    if (!baseType.empty()) {
        entry = database->getEntry(baseType);
        if (!entry)
            return nullptr;
    }
    const String& archetype = entry->getString("Archetype");
    return archetype.empty() ? nullptr : database->getEntry(archetype);
}

String GameRules::getString(const String& key) const
{
    return gameSystemEntry ? gameSystemEntry->getString(key) : String();
}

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

void GameRules::recordMonster(const MonsterType* type, int first, int second, int third, Stats& stats,
                              int index) const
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
// Monster choice

bool GameRules::keepsMonsterType(const MonsterType* type, int level, int kind) const
{
    const bool unique = type->isUnique();
    const bool legend = type->isLegend();
    if ((kind == 0 && (unique || legend)) || (kind == 5 && !unique) || (kind == 6 && !legend))
        return false;
    const MonsterArchetype* archetype = type->archetype;
    if (!archetype || archetype->Npc || archetype->InitChance <= 0.0f || archetype->SpawnChance <= 0.0f)
        return false;
    return level >= type->getMinLevel(true) && level <= type->getMaxLevel();
}

int GameRules::countMonsterTypesAtLevel(int level, int kind) const
{
    int count = 0;
    for (const MonsterType* type : monsterTypes)
        if (keepsMonsterType(type, level, kind))
            ++count;
    return count;
}

MonsterType* GameRules::getNthMonsterTypeAtLevel(int level, int n, int kind) const
{
    for (MonsterType* type : monsterTypes)
        if (keepsMonsterType(type, level, kind) && n-- == 0)
            return type;
    return nullptr;
}

void GameRules::selectMonsterTypes(int flags, Array<MonsterType*>& out, int lowestLevel, int highestLevel) const
{
    out.clear();
    for (MonsterType* type : monsterTypes) {
        if (type->getMaxLevel() < lowestLevel || type->getMinLevel(true) > highestLevel)
            continue;
        const bool unique = type->isUnique();
        const bool legend = type->isLegend();
        const MonsterArchetype* archetype = type->archetype;
        if ((flags & 2) && (!archetype || !archetype->CanBeGuard || unique || legend))
            continue;
        if ((flags & 4) && !unique)
            continue;
        if ((flags & 8) && !legend)
            continue;
        if ((flags & 16) && !unique && !legend)
            continue;
        if ((flags & 32) && (!archetype || !archetype->CanBeBoss))
            continue;
        out.push_back(type);
    }
}

MonsterType* GameRules::pickMonsterTypeOfArchetype(const String& archetypeName, int level) const
{
    const MonsterArchetype* archetype = findMonsterArchetype(archetypeName);
    return archetype ? archetype->getRandomMonsterTypeForLevel(level) : nullptr;
}

// ---------------------------------------------------------------------------
// Weighted draws

DatabaseEntry* GameRules::pickWeightedQuestEntry(const Array<DatabaseEntry*>& extras, const Array<float>& weights,
                                                 float weightSum, float total, bool events) const
{
    const float r = Random::getFloat(weightSum + total);
    float running = 0.0f;
    if (weightSum > r) {
        const int count = extras.count() < weights.count() ? extras.count() : weights.count();
        for (int i = 0; i < count; ++i) {
            running += weights[size_t(i)];
            if (running > r)
                return extras[size_t(i)];
        }
        return nullptr;
    }
    for (QuestDefinition* quest : questDefinitions) {
        running += events ? quest->RandomEventChance : quest->RandomQuestChance;
        if (running > r - weightSum)
            return quest->getEntry();
    }
    return nullptr;
}

DatabaseEntry* GameRules::pickRandomQuestEntry(const Array<DatabaseEntry*>& extras, const Array<float>& weights,
                                               float weightSum) const
{
    return pickWeightedQuestEntry(extras, weights, weightSum, totalRandomQuestChance, false);
}

DatabaseEntry* GameRules::pickRandomEventEntry(const Array<DatabaseEntry*>& extras, const Array<float>& weights,
                                               float weightSum) const
{
    return pickWeightedQuestEntry(extras, weights, weightSum, totalRandomEventChance, true);
}

DatabaseEntry* GameRules::pickQuestVariant(const DatabaseEntry* entry) const
{
    const QuestDefinition* original = getQuestDefinitionOfEntry(entry);
    if (!original)
        return nullptr;
    Array<QuestDefinition*> candidates;
    float sum = 0.0f;
    for (QuestDefinition* quest : questDefinitions) {
        const DatabaseEntry* own = quest->getEntry();
        if (quest != original && own && own->getBase() == entry && quest->VariantChance > 0.0f) {
            candidates.push_back(quest);
            sum += quest->VariantChance;
        }
    }
    if (candidates.empty())
        return nullptr;
    const float r = Random::getFloat(sum);
    float running = 0.0f;
    for (QuestDefinition* quest : candidates) {
        running += quest->VariantChance;
        if (running > r)
            return quest->getEntry();
    }
    return nullptr;
}

Personality* GameRules::pickPersonality(const Array<Personality*>& present) const
{
    if (personalities.empty())
        return nullptr;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const float r = Random::getFloat(totalPersonalitySpawnChance);
        float running = 0.0f;
        Personality* pick = nullptr;
        for (Personality* personality : personalities) {
            running += personality->SpawnChance;
            if (running > r) {
                pick = personality;
                break;
            }
        }
        if (!pick)
            continue;
        bool fits = true;
        for (const Personality* other : present)
            if (Personality::isIncompatible(pick, other))
                fits = false;
        if (fits)
            return pick;
    }
    return nullptr;
}

String GameRules::pickEarthquakeWeaknessHazard(int level) const
{
    int rows = EarthquakeWeaknessHazardName.count();
    if (EarthquakeWeaknessHazardLevel.count() < rows)
        rows = EarthquakeWeaknessHazardLevel.count();
    if (EarthquakeWeaknessHazardChance.count() < rows)
        rows = EarthquakeWeaknessHazardChance.count();
    float sum = 0.0f;
    for (int i = 0; i < rows; ++i)
        if (EarthquakeWeaknessHazardLevel[size_t(i)] == level)
            sum += EarthquakeWeaknessHazardChance[size_t(i)];
    if (sum <= 0.0f)
        return String();
    const float r = Random::getFloat(sum);
    float running = 0.0f;
    for (int i = 0; i < rows; ++i) {
        if (EarthquakeWeaknessHazardLevel[size_t(i)] != level)
            continue;
        running += EarthquakeWeaknessHazardChance[size_t(i)];
        if (running > r)
            return EarthquakeWeaknessHazardName[size_t(i)];
    }
    return String();
}

namespace {

String randomText(const Array<String>& texts)
{
    if (texts.empty())
        return String();
    return texts[size_t(Random::getInt(texts.count()))];
}

}  // namespace

String GameRules::getRandomStartGameText() const { return randomText(StartGameText); }
String GameRules::getRandomWonGameText() const { return randomText(WonGameText); }
String GameRules::getRandomLostGameText() const { return randomText(LostGameText); }

// ---------------------------------------------------------------------------
// Fill rules

DatabaseEntry* GameRules::getFillTarget(const DatabaseEntry* source, int level, float& removeChance) const
{
    if (!source)
        return nullptr;
    int best = -1;
    int bestDifference = 0;
    for (int i = 0; i < FillSource.count() && i < fillTargetItemLevels.count(); ++i) {
        if (FillSource[size_t(i)] != source)
            continue;
        const int difference = std::abs(fillTargetItemLevels[size_t(i)] - level);
        if (best == -1 || difference < bestDifference) {
            best = i;
            bestDifference = difference;
        }
    }
    if (best == -1)
        return nullptr;
    removeChance = FillRemoveChance[size_t(best)];
    return FillTarget[size_t(best)];
}

bool GameRules::hasFillTarget(const DatabaseEntry* source) const
{
    float chance = 0.0f;
    return getFillTarget(source, 0, chance) != nullptr;
}

// ---------------------------------------------------------------------------
// Positions and texts

Position GameRules::getStartPosition() const
{
    Position position;
    position.level = 0;
    if (UseLevelStartPosition) {
        // The area position of level 0 comes from the world once it exists;
        // until then level 0 has none and its position is the origin.
        position.x = 0.0f;
        position.y = 0.0f;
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
    case CovenantTreaty::Peace: text += "$$TreatyPeaceDesc$$"; break;
    case CovenantTreaty::NonAggressionPact: text += "$$TreatyNonAggressionPactDesc$$"; break;
    case CovenantTreaty::MutualProtectionPact: text += "$$TreatyMutualProtectionPactDesc$$"; break;
    case CovenantTreaty::Alliance: text += "$$TreatyAllianceDesc$$"; break;
    default: break;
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

// ---------------------------------------------------------------------------
// Formulas shared by the server and the client game objects

float GameRules::getLevelDifferenceMult(int level, int otherLevel) const
{
    if (otherLevel > level) {
        if (MaxXpLevelDiff <= 0)
            return 1.0f;
        const int steps = otherLevel - level < MaxXpLevelDiff ? otherLevel - level : MaxXpLevelDiff;
        return power(HardGoalEachLevel, steps);
    }
    if (otherLevel == level)
        return 1.0f;
    return power(EasyGoalEachLevel, level - otherLevel);
}

float GameRules::getLevelDifferencePercent(int level, int otherLevel) const
{
    return getLevelDifferenceMult(level, otherLevel) * 100.0f;
}

int GameRules::getMaxAttribute(int attribute) const
{
    return inRange(attribute, 5) ? MaxAttribute[attribute] : 0;
}

float GameRules::getPointsValue(ItemValueType category, float amount) const
{
    const int index = int(category);
    return inRange(index, itemValueTypeCount) ? amount * ValueEachPoint[index] : 0.0f;
}

float GameRules::getPriceIncreaseMult(float value) const
{
    const float interval = IntervalForPriceIncrease;
    const float increase = PriceIncreaseEachInterval;
    if (interval > 0.0f && value > 0.0f)
        return 1.0f + (value / interval + 1.0f) * increase * (increase / interval);
    return 1.0f;
}

float GameRules::getArmorValueMult(ItemRequirementType type) const
{
    switch (type) {
    case ItemRequirementType::ArmorCloth: return ArmorValueMultCloth;
    case ItemRequirementType::ArmorLeather: return ArmorValueMultLeather;
    case ItemRequirementType::ArmorMail: return ArmorValueMultMail;
    case ItemRequirementType::ArmorPlate: return ArmorValueMultPlate;
    default: return 1.0f;
    }
}

float GameRules::getHitChance(int attack, int defense)
{
    if (attack == 0)
        return 0.0f;
    const int scaled = int(1.5f * float(attack));
    if (scaled >= defense)
        return 1.0f - 0.5f * float(defense) / float(scaled);
    // Only a negative attack can fall below a defence of 0.
    if (defense == 0)
        return 0.0f;
    return 0.5f * float(scaled) / float(defense);
}

const String& GameRules::getItemRarityColor(ItemRarity rarity) const
{
    const int index = int(rarity);
    return inRange(index, itemRarityCount) ? ItemColor[index] : emptyText;
}

ColorType GameRules::getItemRarityColorType(ItemRarity rarity) const
{
    const int index = int(rarity);
    return inRange(index, itemRarityCount) ? ItemColorType[index] : ColorType::None;
}

const String& GameRules::getMonsterRarityColor(MonsterRarity rarity) const
{
    const int index = int(rarity);
    return inRange(index, monsterRarityCount) ? MonsterColor[index] : emptyText;
}

AttackSoundType GameRules::getAttackSoundType(bool hit, bool critical, bool crushing, bool deepWounds,
                                              MissType missType)
{
    if (hit) {
        if (critical && crushing)
            return AttackSoundType::DeadlyHit;
        if (critical)
            return AttackSoundType::CriticalHit;
        if (crushing)
            return AttackSoundType::CrushingBlow;
        if (deepWounds)
            return AttackSoundType::DeepWounds;
        return AttackSoundType::NormalHit;
    }
    switch (missType) {
    case MissType::Block: return AttackSoundType::Block;
    case MissType::Parry:
    case MissType::Deflection: return AttackSoundType::Parry;
    default: return AttackSoundType::NormalMiss;
    }
}

bool GameRules::isNightHour(float hour) const { return hour < SunriseStart || hour > SunsetEnd; }

Color GameRules::getDayNightColor(float hour, const Color& day, const Color& night) const
{
    if (hour < SunriseStart || hour > SunsetEnd)
        return night;
    if (hour > SunriseEnd && hour < SunsetStart)
        return day;
    if (hour <= SunriseEnd) {
        const float span = SunriseEnd - SunriseStart;
        const float t = span > 0.0f ? (hour - SunriseStart) / span : 1.0f;
        return night + (day - night) * t;
    }
    const float span = SunsetEnd - SunsetStart;
    const float t = span > 0.0f ? (hour - SunsetStart) / span : 1.0f;
    return day - (day - night) * t;
}

void GameRules::getStartTile(int& column, int& row) const
{
    column = startTileX;
    row = startTileY;
}

float GameRules::getDamagePerSecond(const Stats* stats)
{
    if (!stats)
        return 0.0f;
    const float minimum = float(stats->getStat(int(CharacterStat::MinDamage)));
    const float maximum = float(stats->getStat(int(CharacterStat::MaxDamage)));
    const float seconds = float(stats->getStat(int(CharacterStat::AttackSpeed))) / 1000.0f;
    if (minimum > 0.0f && maximum > 0.0f && seconds > 0.0f)
        return (minimum + maximum) / (2.0f * seconds);
    return 0.0f;
}

float GameRules::getItemRarityTimeOnGroundMult(ItemRarity rarity) const
{
    const int index = int(rarity);
    return inRange(index, itemRarityCount) ? ItemTimeOnGroundMult[index] : 0.0f;
}

float GameRules::getBalanceBase(ItemRequirementType type) const
{
    const int index = int(type);
    return inRange(index, itemRequirementTypeCount) ? BalanceBase[index] : 0.0f;
}

float GameRules::getBalancePerLevel(ItemRequirementType type) const
{
    const int index = int(type);
    return inRange(index, itemRequirementTypeCount) ? BalancePerLevel[index] : 0.0f;
}

float GameRules::getArmorPiecePercent(ItemType type) const
{
    const int index = int(type);
    return inRange(index, itemTypeCount) ? BalanceArmorPiecePercent[index] : 0.0f;
}

float GameRules::getInfluenceMult(int source) const
{
    switch (source) {
    case 0: return InfluenceMultCombatXp;
    case 1: return InfluenceMultSecretXp;
    case 2: return InfluenceMultQuestXp;
    case 3: return InfluenceMultExplorationXp;
    default: return 0.0f;
    }
}

float GameRules::getDifficultyTimeMult(CovenantDifficultyLevel level) const
{
    const int index = int(level);
    return inRange(index, covenantDifficultyLevelCount) ? DifficultyTimeMult[index] : 0.0f;
}

float GameRules::getSellPercent(int price) const
{
    return priceLine(float(price), MinSellPercentPrice, MinSellPercent, MaxSellPercent);
}

float GameRules::getRepairCostPercent(int price) const
{
    return priceLine(float(price), MinSellPercentPrice, MinRepairCostPercent, MaxRepairCostPercent);
}

const String& GameRules::getCombatElementalEffect(DamageType type) const
{
    const int index = int(type);
    return inRange(index, damageTypeCount) ? CombatElementalEffect[index] : emptyText;
}

float GameRules::getDisarmTrapChance(int trapLevel, int disarm)
{
    if (disarm == 0)
        return 0.0f;
    if (trapLevel == 0)
        return 1.0f;
    return clampChance(0.5f + 0.05f * float(disarm - trapLevel));
}

int GameRules::getDifficultyMonsterLevelStart(WorldDifficultyLevel level) const
{
    const int index = int(level);
    return inRange(index, worldDifficultyLevelCount) ? DifficultyMonsterLevelStart[index] : 0;
}

int GameRules::getDifficultyMonsterLevelEnd(WorldDifficultyLevel level) const
{
    const int index = int(level);
    return inRange(index, worldDifficultyLevelCount) ? DifficultyMonsterLevelEnd[index] : 0;
}

float GameRules::bonusToMult(float bonus, bool changeOnly)
{
    const float mult = bonus >= 0.0f ? 1.0f + bonus : 1.0f / (1.0f - bonus);
    return changeOnly ? mult - 1.0f : mult;
}

int GameRules::rollRumorFailure() const
{
    const float partial = RumorFailureChancePartial;
    const float complete = partial + RumorFailureChanceComplete;
    const float unknown = complete + RumorFailureChanceUnknownBackfire;
    const float r = Random::getFloat(unknown + RumorFailureChanceCompleteBackfire);
    if (partial > r)
        return 0;
    if (complete > r)
        return 1;
    if (unknown > r)
        return 2;
    return 3;
}

int GameRules::getSkillPointsForLevel(int level) const
{
    if (LevelsBetweenSkillPointRaises <= 0)
        return BaseSkillPointsPerLevel;
    return (level / LevelsBetweenSkillPointRaises) * SkillPointRaise + BaseSkillPointsPerLevel;
}

EquipedLocation GameRules::getEquipLocationForItemType(ItemType type)
{
    const int index = int(type);
    if (index >= 0 && index <= int(ItemType::Feet))
        return EquipedLocation(index);
    switch (type) {
    case ItemType::Ring: return EquipedLocation::Ring1;
    case ItemType::Jewelry: return EquipedLocation::Jewelry1;
    case ItemType::HandPrimary: return EquipedLocation::HandPrimary;
    case ItemType::HandSecondary: return EquipedLocation::HandSecondary;
    // An either-hand item starts in the primary hand; its alternate is the
    // secondary one, so it can be placed without the player.
    case ItemType::HandEither: return EquipedLocation::HandPrimary;
    case ItemType::HandBoth: return EquipedLocation::HandPrimary;
    case ItemType::Ranged: return EquipedLocation::Ranged;
    default: return EquipedLocation::None;
    }
}

int GameRules::applyOffset(int base, int offset) { return offset == -1 ? -1 : base + offset; }

int GameRules::getItemRarityRandomMagicModifiers(ItemRarity rarity) const
{
    const int index = int(rarity);
    return inRange(index, itemRarityCount) ? ItemRandomMagicModifiers[index] : 0;
}

float GameRules::getPerceptionChance(int level, int perception) const
{
    if (perception == 0)
        return 0.0f;
    return clampChance((float(perception) * PerceptionMult - float(level)) * PerceptionChanceChange + 0.5f);
}

int GameRules::randomizeLevel(int level) const
{
    if (PerceptionChanceChange <= 0.0f)
        return level;
    const int spread = int(std::floor(0.5f / PerceptionChanceChange + 0.5f));
    return Random::getIntRange(level - spread, level + spread);
}

float GameRules::getLockPickChance(int lockLevel, int lockPicking) const
{
    if (lockPicking == 0)
        return 0.0f;
    return clampChance((float(lockPicking) * LockPickMult - float(lockLevel)) * LockPickChanceChange + 0.5f);
}

float GameRules::getItemRarityDamageMult(ItemRarity rarity) const
{
    const int index = int(rarity);
    return inRange(index, itemRarityCount) ? ItemDamageMult[index] : 0.0f;
}

float GameRules::getItemRarityArmorMult(ItemRarity rarity) const
{
    const int index = int(rarity);
    return inRange(index, itemRarityCount) ? ItemArmorMult[index] : 0.0f;
}

float GameRules::getRandomSpouseReputation() const
{
    return Random::getFloatRange(ReputationStartSpouseMin, ReputationStartSpouseMax);
}

int GameRules::getRandomStartHappiness() const { return Random::getIntRange(HappinessStartMin, HappinessStartMax); }

namespace {

// The share of damage that a value absorbs at a level.
float reduction(int value, int level, float perLevel, float base, float maxPercent)
{
    if (value < 0)
        return 0.0f;
    const float reasonable = float(level) * perLevel + base;
    if (reasonable < 0.0f)
        return maxPercent;
    // Nothing against nothing absorbs nothing.
    if (reasonable + float(value) <= 0.0f)
        return 0.0f;
    const float share = float(value) / (reasonable + float(value));
    return share < maxPercent ? share : maxPercent;
}

}  // namespace

float GameRules::getArmorReduction(int armor, int level) const
{
    return reduction(armor, level, ArmorReasonablePerLevel, ArmorReasonableBase, ArmorMaxPercent);
}

float GameRules::getResistanceReduction(int resistance, int level) const
{
    return reduction(resistance, level, ResistanceReasonablePerLevel, ResistanceReasonableBase,
                     ResistanceMaxPercent);
}
