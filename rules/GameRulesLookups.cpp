// Finding definitions once the rules are loaded: by index, by name, the
// monster types fit for a level, the weighted draws and the fill rules.
// Nothing here changes the rules or logs; a lookup that fails gives null,
// -1, 0 or "".

#include <cmath>
#include <cstdlib>

#include "ai/Crime.h"
#include "ai/Personality.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "quests/QuestDefinition.h"
#include "rules/Attachment.h"
#include "rules/CharacterClass.h"
#include "rules/CovenantDefinition.h"
#include "rules/CovenantTrait.h"
#include "rules/GameRules.h"
#include "rules/GameRulesHelpers.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterBaseInfo.h"
#include "rules/MonsterType.h"
#include "rules/NpcChat.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillTree.h"

using namespace game_rules_detail;

namespace {

template <typename T>
T* elementAt(const Array<T*>& list, int index)
{
    if (index < 0 || index >= list.count())
        return nullptr;
    return list[size_t(index)];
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

}  // namespace

// ---------------------------------------------------------------------------
// Lookups by index

SkillDefinition* GameRules::getSkill(int index) const
{
    return elementAt(skills, index);
}
SkillTree* GameRules::getSkillTree(int index) const
{
    return elementAt(skillTrees, index);
}
CharacterClass* GameRules::getClass(int index) const
{
    return elementAt(classes, index);
}
CovenantDefinition* GameRules::getCovenantDefinition(int index) const
{
    return elementAt(covenantDefinitions, index);
}
CovenantTrait* GameRules::getCovenantTrait(int index) const
{
    return elementAt(covenantTraits, index);
}
MonsterArchetype* GameRules::getMonsterArchetype(int index) const
{
    return elementAt(monsterArchetypes, index);
}
MonsterType* GameRules::getMonsterType(int index) const
{
    return elementAt(monsterTypes, index);
}
MonsterBaseInfo* GameRules::getMonsterBaseInfo(int classIndex) const
{
    return elementAt(monsterBaseInfos, classIndex);
}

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
    return fontNames.empty() ? emptyText() : fontNames[0];
}

float GameRules::getDeathScoreMult(int index) const
{
    return inRange(index, DeathScoreMult.count()) ? DeathScoreMult[size_t(index)] : 1.0f;
}

const String& GameRules::getCombatEffect(AttackSoundType type) const
{
    const int index = int(type);
    return inRange(index, attackSoundTypeCount) ? CombatEffect[index] : emptyText();
}

const String& GameRules::getAttackSound(AttackSoundType type) const
{
    const int index = int(type);
    return inRange(index, attackSoundTypeCount) ? AttackSound[index] : emptyText();
}

// ---------------------------------------------------------------------------
// Lookups by name

int GameRules::getSkillIndex(const String& name) const
{
    return findNoCase(skills, name, true);
}

SkillDefinition* GameRules::findSkill(const String& name) const
{
    return getSkill(getSkillIndex(name));
}

SkillDefinition* GameRules::findSkillByEntry(const DatabaseEntry* entry) const
{
    if (!entry)
        return nullptr;
    for (SkillDefinition* skill : skills)
        if (skill->getEntry() == entry)
            return skill;
    return nullptr;
}

SkillTree* GameRules::findSkillTree(const String& name) const
{
    return getSkillTree(getSkillTreeIndex(name));
}

int GameRules::getSkillTreeIndex(const String& name) const
{
    return findExact(skillTrees, name);
}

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

int GameRules::getGenericMonsterClassIndex() const
{
    return getClassIndex("ClassMonsterGeneric");
}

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

NpcChat* GameRules::findNpcChat(const String& name) const
{
    return elementAt(npcChats, findExact(npcChats, name));
}

Personality* GameRules::findPersonality(const String& name) const
{
    if (name.empty())
        return nullptr;
    return elementAt(personalities, findNoCase(personalities, name, false));
}

Crime* GameRules::findCrime(const DatabaseEntry* entry) const
{
    if (!entry)
        return nullptr;
    for (Crime* crime : crimes)
        if (crime->getEntry() == entry)
            return crime;
    return nullptr;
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
            if (Personality::areIncompatible(pick, other))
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

String GameRules::getRandomStartGameText() const
{
    return randomText(StartGameText);
}
String GameRules::getRandomWonGameText() const
{
    return randomText(WonGameText);
}
String GameRules::getRandomLostGameText() const
{
    return randomText(LostGameText);
}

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
