// The spawn tables of a level: its monster types (chosen once, when it first
// gets a difficulty), the extra entries quests and world modifiers add, and
// the chest, trap and object entries of its Area for its difficulty. Every
// draw here is on the content stream.

#include <cmath>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "rules/DefinitionLimits.h"
#include "rules/GameEnums.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/Area.h"
#include "world/Level.h"

// The first call also chooses the monster types, so area must be set by then: the chosen flag goes
// up even without an area, and later calls leave the types as they are.
void Level::setDifficulty(float value)
{
    setDifficultyCapped(definition_limits::floorSaturated(double(value)));
    if (monsterTypesChosen)
        return;
    if (area) {
        // The candidates are collected for the difficulty just set above, so that call has to come
        // first.
        area->collectMonsterTypes(difficulty, candidateMonsterTypes);
        // The loop counts draws, not types. One draw can add a whole family through
        // addMonsterType, or nothing when the picked type is not of Normal rarity or is already
        // present.
        for (int i = 0; i < area->NumMonsterTypesToUse; ++i) {
            MonsterType* picked = nullptr;
            pickCandidateMonsterType(picked);
            if (picked)
                addMonsterType(picked);
        }
    }
    monsterTypesChosen = true;
}

// Draws one candidate by weight and without replacement: the first pass sums the weights, the
// second walks the same entries until the running sum passes the drawn number. With weights 1 and
// 3 and a draw of 2, the running sum is 1, then 4, so the second is taken. The result is null when
// no weight is left.
void Level::pickCandidateMonsterType(MonsterType*& out)
{
    out = nullptr;
    auto weightOf = [this](const MonsterType* type) {
        // A type without an archetype weighs 0 and so cannot be picked.
        float weight = type->archetype ? type->archetype->InitChance : 0.0f;
        if (area && area->isDesiredMonsterType(type))
            weight *= area->DesiredChanceMult;
        return weight;
    };
    float sum = 0.0f;
    for (const MonsterType* type : candidateMonsterTypes)
        if (type)
            sum += weightOf(type);
    // Written as a negated test so that a NaN sum also ends here.
    if (!(sum > 0.0f))
        return;
    float r = Random::getFloat(sum);
    float running = 0.0f;
    for (MonsterType*& type : candidateMonsterTypes) {
        if (!type)
            continue;
        running += weightOf(type);
        if (running > r) {
            out = type;
            // The slot is emptied rather than removed, and both passes skip null slots, so the
            // same candidate cannot come out twice.
            type = nullptr;
            return;
        }
    }
}

// Adds the type and then, through its parent and child links, its relatives. A relative of another
// rarity ends the walk on its side, so types linked only through it are not reached.
void Level::addMonsterType(MonsterType* type)
{
    // Parent and child links may loop; a type already present stops the walk.
    if (!type || type->Rarity != MonsterRarity::Normal || monsterTypes.find(type) != -1)
        return;
    // The type must be in the list before the recursive calls, because the presence test above is
    // what ends a loop of links.
    monsterTypes.push_back(type);
    monsterTypesWeight += type->getSpawnChance();
    addMonsterType(type->parentType);
    addMonsterType(type->childType);
}

// Two draws: the first chooses between the level's own types and the modifier entries in
// proportion to their total weights, the second picks within the chosen table. With totals 6 and
// 2, a first draw of 5 goes to the level's own types and one of 7 to the modifier entries.
MonsterType* Level::pickMonsterType()
{
    float w = monsterTypesWeight;
    float m = modifierSpawnsWeight;
    if (!(w > 0.0f) && !(m > 0.0f))
        return nullptr;
    float r = Random::getFloat(w + m);
    if (w > r) {
        float r2 = Random::getFloat(w);
        float running = 0.0f;
        for (MonsterType* type : monsterTypes) {
            running += type->getSpawnChance();
            if (running > r2)
                return type;
        }
        return nullptr;
    }
    float r3 = Random::getFloat(m);
    float running = 0.0f;
    for (const QuestSpawnInfo& info : modifierSpawns) {
        // Slots emptied by removeModifierSpawns stay in the array and no longer count towards the
        // total.
        if (!info.type)
            continue;
        running += info.chance;
        if (running > r3)
            return info.type;
    }
    return nullptr;
}

MonsterType* Level::pickMonsterTypeWithLevel(int& difficultyOut)
{
    // Set even when the pick returns null.
    difficultyOut = difficulty;
    return pickMonsterType();
}

// A type is judged by its parent when it has one. Both lists are searched because
// pickCandidateMonsterType blanks the candidates it picks, which can then be found only in
// monsterTypes.
bool Level::canSpawnMonsterType(const MonsterType* type) const
{
    if (!type)
        return false;
    const MonsterType* wanted = type->parentType ? type->parentType : type;
    MonsterType* key = const_cast<MonsterType*>(wanted);
    return candidateMonsterTypes.find(key) != -1 || monsterTypes.find(key) != -1;
}

void Level::addModifierSpawn(MonsterType* type, float multiplier, const void* owner)
{
    if (!type)
        return;
    // Only the pair of type and owner must be unique: two owners may each add the same type, and
    // each entry adds its own weight.
    for (const QuestSpawnInfo& info : modifierSpawns)
        if (info.type == type && info.owner == owner)
            return;
    // A slot freed by removeModifierSpawns is reused before the array grows.
    QuestSpawnInfo* slot = nullptr;
    for (QuestSpawnInfo& info : modifierSpawns)
        if (!info.type) {
            slot = &info;
            break;
        }
    if (!slot) {
        modifierSpawns.push_back(QuestSpawnInfo());
        slot = &modifierSpawns.back();
    }
    slot->type = type;
    slot->owner = owner;
    // The scaled chance is stored so that removeModifierSpawns can subtract the same amount later,
    // even if the type's own chance has changed.
    slot->chance = type->getSpawnChance() * multiplier;
    modifierSpawnsWeight += slot->chance;
    // The existing entry test above ends parent/child loops.
    addModifierSpawn(type->parentType, multiplier, owner);
    // The recursive calls may grow the array and move its entries, so slot must not be used after
    // them.
    addModifierSpawn(type->childType, multiplier, owner);
}

void Level::addModifierSpawnIfAllowed(MonsterType* type, float multiplier, const void* owner)
{
    if (!type)
        return;
    // Starts from the parent, when there is one; addModifierSpawn then follows the links from
    // there.
    MonsterType* wanted = type->parentType ? type->parentType : type;
    if (canSpawnMonsterType(wanted))
        addModifierSpawn(wanted, multiplier, owner);
}

void Level::addModifierSpawns(const Array<MonsterType*>* types, float multiplier, const void* owner)
{
    if (!types)
        return;
    Array<MonsterType*> copy = *types;
    for (MonsterType* type : copy)
        addModifierSpawnIfAllowed(type, multiplier, owner);
}

void Level::removeModifierSpawns(const void* owner)
{
    for (QuestSpawnInfo& info : modifierSpawns) {
        if (info.type && info.owner == owner) {
            modifierSpawnsWeight -= info.chance;
            info.type = nullptr;
            info.owner = nullptr;
        }
    }
}

namespace {

// The entry kinds each table spawns: a chest table makes chests, a trap
// table traps, an object table world objects of any of these kinds.
bool spawnsKind(const char* key, DatabaseEntryType type)
{
    const String table(key);
    if (table == "ChestSpawn")
        return type == DatabaseEntryType::Chest;
    if (table == "TrapSpawn")
        return type == DatabaseEntryType::Trap;
    return type == DatabaseEntryType::Object || type == DatabaseEntryType::Chest || type == DatabaseEntryType::Trap ||
           type == DatabaseEntryType::Door;
}

}  // namespace

// Adds the Area's entries for one table and raises the total by their chances. The difficulty must
// already be set, since MinLevel is compared with it here and not when an entry is drawn.
void Level::readSpawnList(const char* key, bool baseOnlyWhenNone, Array<SimpleSpawnInfo*>& list, float& total)
{
    if (!area || !area->entry)
        return;
    Database* database = Database::instance();
    if (!database)
        return;
    Array<String> names;
    area->entry->getValues(key, names, true, baseOnlyWhenNone);
    const char* areaName = area->entry->getName().c_str();
    for (const String& name : names) {
        DatabaseEntry* found = database->getEntry(name);
        if (!found)
            continue;
        // One bad entry is left out; the rest of the table still spawns.
        if (!spawnsKind(key, found->getType())) {
            logPrint("Area %s: %s entry %s is not of the kind it spawns, left out\n", areaName, key, name.c_str());
            continue;
        }
        const float chance = found->getFloat("SpawnChance", 0.0f);
        // A negative or non-finite chance would spoil the running sums that pickSpawnInfo relies
        // on. A chance of 0 passes, but such an entry is never drawn.
        if (!std::isfinite(chance) || chance < 0.0f) {
            logPrint("Area %s: %s entry %s has SpawnChance %g, left out\n", areaName, key, name.c_str(),
                     double(chance));
            continue;
        }
        // At difficulty 5, an entry with MinLevel 5 is kept and one with MinLevel 6 is left out.
        if (difficulty < found->getInt("MinLevel", 0))
            continue;
        SimpleSpawnInfo* info = new SimpleSpawnInfo();
        info->chance = chance;
        info->entry = found;
        list.push_back(info);
        total += info->chance;
    }
}

void Level::readSpawnInfo()
{
    readSpawnList("ChestSpawn", false, chestSpawns, chestSpawnTotal);
    readSpawnList("TrapSpawn", true, trapSpawns, trapSpawnTotal);
    readSpawnList("ObjectSpawn", true, objectSpawns, objectSpawnTotal);
}

// Walks the list until the running sum passes the draw, so total has to match the sum of the
// chances. With chances 2 and 6 and a draw of 3, the sums are 2 and 8, and the second entry is
// returned. An empty table has total 0 and gives null.
DatabaseEntry* Level::pickSpawnInfo(const Array<SimpleSpawnInfo*>& list, float total) const
{
    if (!(total > 0.0f))
        return nullptr;
    float r = Random::getFloat(total);
    float running = 0.0f;
    for (const SimpleSpawnInfo* info : list) {
        if (!info->entry)
            continue;
        running += info->chance;
        if (running > r)
            return info->entry;
    }
    return nullptr;
}

DatabaseEntry* Level::getRandomChestSpawn()
{
    return pickSpawnInfo(chestSpawns, chestSpawnTotal);
}

DatabaseEntry* Level::getRandomTrapSpawn()
{
    return pickSpawnInfo(trapSpawns, trapSpawnTotal);
}

DatabaseEntry* Level::getRandomObjectSpawn()
{
    return pickSpawnInfo(objectSpawns, objectSpawnTotal);
}

// Scales the entry in every table that holds it, since an object table may also list chests and
// traps. Repeated calls multiply together, and after a multiplier of 0 no later call can bring the
// chance back.
void Level::scaleSpawnChance(const DatabaseEntry* entry, float multiplier)
{
    if (!std::isfinite(multiplier) || multiplier < 0.0f) {
        logPrint("Spawn chance multiplier %g is negative or not finite, left out\n", double(multiplier));
        return;
    }
    auto scale = [entry, multiplier](Array<SimpleSpawnInfo*>& list, float& total) {
        for (SimpleSpawnInfo* info : list) {
            if (info->entry != entry)
                continue;
            float old = info->chance;
            info->chance = old * multiplier;
            // The total moves by the difference, keeping it in step with the list: a chance of 4
            // halved to 2 takes a total of 10 to 8.
            total += info->chance - old;
        }
    };
    scale(chestSpawns, chestSpawnTotal);
    scale(trapSpawns, trapSpawnTotal);
    scale(objectSpawns, objectSpawnTotal);
}
