/*
 * Fills the tuning from a database entry through a table of keys, then answers from those numbers:
 * times by level, rows of item effects, places for covenants and quantities altered by world
 * modifiers. Reading has to come first, as the fields start at zero or empty. Two things change
 * afterwards: each covenant place taken shrinks the free part of its list, and modifier numbers
 * are added and removed by their caller, whose order decides both the result and what an index
 * removes.
 */
#include "game/WorldTuning.h"

#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"

namespace {

// "x y" or "x, y": two decimals; missing parts read 0.
Vector2 parsePair(const String& text)
{
    Array<String> parts;
    String current;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == ',') {
            // An empty part is not kept, so a run of separators counts as one: "3, 4" gives "3"
            // and "4", with nothing between the comma and the space.
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // The last part has no separator after it to push it; without this "3 4" would lose its 4.
    if (!current.empty())
        parts.push_back(current);
    Vector2 result;
    if (parts.count() > 0)
        result.x = DatabaseEntry::toDecimal(parts[0]);
    if (parts.count() > 1)
        result.y = DatabaseEntry::toDecimal(parts[1]);
    return result;
}

}

void WorldTuning::read(const DatabaseEntry& entry)
{
    using T = WorldTuning;
    // Built once, on the first call. The rows hold pointers to members rather than to an object,
    // so the same table serves whichever WorldTuning is being read.
    static const Array<KeyRow<T>> rows = [] {
        Array<KeyRow<T>> r;
        auto add = [&r](KeyRow<T> row) { r.push_back(row); };
        add({"MaxAdventureGroupSize", &T::maxAdventureGroupSize});
        add({"XpDebtPerDeath", &T::xpDebtPerDeath});
        add({"SoulStoneXpReduction", &T::soulStoneXpReduction});
        add({"MinIdentifyTime", &T::minIdentifyTime});
        add({"BaseIdentifyTime", &T::baseIdentifyTime});
        add({"IdentifyTimeIncreasePerLevel", &T::identifyTimeIncreasePerLevel});
        add({"IdentifyTimeDecreasePerLevel", &T::identifyTimeDecreasePerLevel});
        add({"MinChestOpenTime", &T::minChestOpenTime});
        add({"BaseChestOpenTime", &T::baseChestOpenTime});
        add({"ChestOpenTimeIncreasePerLevel", &T::chestOpenTimeIncreasePerLevel});
        add({"ChestOpenTimeDecreasePerLevel", &T::chestOpenTimeDecreasePerLevel});
        // Slot names have to be turned into numbers, so this key has its own reader. The list is
        // cleared first; a second read would otherwise append to it.
        add({"ItemEffectItemSlot", +[](T& tuning, const DatabaseEntry& e, const String& k) {
                 Array<String> values;
                 e.getValues(k, values);
                 tuning.itemEffectSlots.clear();
                 for (const String& value : values)
                     tuning.itemEffectSlots.push_back(int(equipedLocationFromName(value)));
             }});
        // The four item effect lists are matched by row number in getModifierRecord. An entry
        // dropped from one of them would shift its later rows against the others.
        add({"ItemEffectModifier", &T::itemEffectModifiers, KeyKind::EntryListWithGaps});
        add({"ItemEffectStatusEffect", &T::itemEffectStatusEffects, KeyKind::EntryListWithGaps});
        add({"ItemEffectBatch", &T::itemEffectBatches});
        add({"MaxRaidGroupSize", &T::maxRaidGroupSize});
        add({"PotentialRecruitArriveTime", &T::potentialRecruitArriveTime});
        add({"PotentialRecruitArriveChance", &T::potentialRecruitArriveChance});
        add({"NpcType", &T::npcTypes});
        add({"NpcChance", &T::npcChances});
        add({"NpcNeedsHouse",
             +[](T& tuning, const DatabaseEntry& e, const String& k) { e.getBoolValues(k, tuning.npcNeedsHouse); }});
        add({"SpawnSteps", &T::spawnSteps});
        add({"SpawnStepDistance", &T::spawnStepDistance});
        add({"PurgeEntitiesTime", +[](T& tuning, const DatabaseEntry& e, const String& k) {
                 tuning.purgeTimer.setDuration(e.getFloat(k));
             }});
        add({"PurgeEntitiesThreshold", &T::purgeThreshold});
        // Fractions of the level's size.
        add({"CovenantPosition", +[](T& tuning, const DatabaseEntry& e, const String& k) {
                 GameRules* rules = GameRules::instance();
                 // The size of a level in world units comes from the rules, which must be set by
                 // the time this key is read. On a level 100 tiles wide with tiles of size 32, a
                 // fraction of 0.5 becomes x = 1600.
                 float levelWidth = float(rules->LevelTileWidth) * rules->TileSize;
                 float levelHeight = float(rules->LevelTileHeight) * rules->TileSize;
                 Array<String> values;
                 e.getValues(k, values);
                 tuning.covenantPositions.clear();
                 tuning.numCovenantPositions = 0;
                 for (const String& value : values) {
                     Vector2 fraction = parsePair(value);
                     tuning.covenantPositions.push_back(
                         Position(0, Vector2(fraction.x * levelWidth, fraction.y * levelHeight)));
                 }
                 // The whole list is free again after a read, whatever had been taken before.
                 tuning.numCovenantPositions = tuning.covenantPositions.count();
             }});
        add({"PedestalOffset", +[](T& tuning, const DatabaseEntry& e, const String& k) {
                 Array<String> values;
                 e.getValues(k, values);
                 tuning.pedestalOffsets.clear();
                 for (const String& value : values)
                     tuning.pedestalOffsets.push_back(parsePair(value));
             }});
        return r;
    }();
    readKeyTable(*this, entry, rows);
}

Position WorldTuning::takeCovenantPosition()
{
    // More covenants than positions: an invalid position, never an index of -1.
    if (numCovenantPositions <= 0 || numCovenantPositions > covenantPositions.count())
        return Position();
    int r = Random::getInt(numCovenantPositions);
    // Copied before the swap, which puts another place at this index. The taken place moves behind
    // the free ones and the count drops, so the free places stay together at the front and nothing
    // is erased. With 4 free and r = 1, places 1 and 3 change over and 3 remain free.
    Position taken = covenantPositions[size_t(r)];
    std::swap(covenantPositions[size_t(r)], covenantPositions[size_t(numCovenantPositions - 1)]);
    --numCovenantPositions;
    return taken;
}

float WorldTuning::getModifiedNumber(ModifiedNumberType type, float value) const
{
    int index = int(type);
    if (index < 0 || index >= modifiedNumberTypeCount)
        return value;
    // Each modifier works on the result of the one before, so order matters: 5 with 10 added and
    // then doubled is 30, but doubled first it is 20. A modifier whose array is too short for this
    // type leaves the value alone.
    for (const Array<ModifiedNumber>& numbers : worldModifierNumbers)
        if (index < numbers.count())
            value = numbers[size_t(index)].applyTo(value);
    return value;
}

float ModifiedNumber::applyTo(float value) const
{
    // The multiplier comes before the flat change, so the change itself is not scaled: 100 with a
    // multiplier of 1.5 and a change of -20 gives 130, not 120. A zero in either field skips that
    // step.
    if (multBonus != 0.0f)
        value *= GameRules::bonusToMult(multBonus, false);
    if (change != 0.0f)
        value += change;
    return value;
}

void WorldTuning::removeWorldModifierNumbers(int index)
{
    // Later arrays move down by one, so the caller's own list must drop the same index to stay in
    // step. An index outside the list is ignored.
    if (index >= 0 && index < worldModifierNumbers.count())
        worldModifierNumbers.erase(worldModifierNumbers.begin() + index);
}

float WorldTuning::getBanishReputationLevel() const
{
    GameRules* rules = GameRules::instance();
    return getModifiedNumber(ModifiedNumberType::BanishReputation, rules->BanishReputationLevel);
}

namespace {

// Shared by identifying and chest opening. With base 10, increase 2, decrease 1 and minimum 4, a
// level 5 character takes 16 on a level 8 thing, and a level 8 character takes 7 on a level 5
// thing.
float levelTime(int characterLevel, int thingLevel, float minimum, float base, float increase, float decrease)
{
    if (characterLevel < thingLevel)
        return base + float(thingLevel - characterLevel) * increase;
    if (characterLevel == thingLevel)
        return base;
    // Only this branch can fall to the minimum: with the same numbers, ten levels above would give
    // 0 and is held at 4.
    float time = base - float(characterLevel - thingLevel) * decrease;
    return time > minimum ? time : minimum;
}

}

float WorldTuning::getIdentifyTime(int characterLevel, int itemLevel) const
{
    return levelTime(characterLevel, itemLevel, minIdentifyTime, baseIdentifyTime, identifyTimeIncreasePerLevel,
                     identifyTimeDecreasePerLevel);
}

float WorldTuning::getChestOpenTime(int characterLevel, int chestLevel) const
{
    return levelTime(characterLevel, chestLevel, minChestOpenTime, baseChestOpenTime, chestOpenTimeIncreasePerLevel,
                     chestOpenTimeDecreasePerLevel);
}

int WorldTuning::getModifierRecordCount() const
{
    // The shortest list sets the count, so a row below it can be indexed in all four: lengths 5,
    // 5, 4 and 5 give 4 rows.
    int rows = itemEffectSlots.count();
    if (itemEffectModifiers.count() < rows)
        rows = itemEffectModifiers.count();
    if (itemEffectStatusEffects.count() < rows)
        rows = itemEffectStatusEffects.count();
    if (itemEffectBatches.count() < rows)
        rows = itemEffectBatches.count();
    return rows;
}

bool WorldTuning::getModifierRecord(int row, int& slot, DatabaseEntry*& modifier, DatabaseEntry*& statusEffect,
                                    int& batch) const
{
    // On false the output arguments are left as they were, so the caller has to check the result
    // before using them.
    if (row < 0 || row >= getModifierRecordCount())
        return false;
    slot = itemEffectSlots[size_t(row)];
    modifier = itemEffectModifiers[size_t(row)];
    statusEffect = itemEffectStatusEffects[size_t(row)];
    batch = itemEffectBatches[size_t(row)];
    return true;
}
