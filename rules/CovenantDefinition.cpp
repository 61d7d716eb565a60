/*
 * Fills a covenant's tuning record from a database entry and derives from it the numbers that
 * diplomacy, raids, trades and the starting stock use. One table pairs key texts with members or
 * small reader functions; load sets the name, runs the table against the entry and then compares
 * the lengths of the two mood lists. The const operations read the filled members afterwards: some
 * draw between a minimum and a maximum, some pick a member by treaty, route or difficulty level,
 * and some scale a member by level with help from the GameRules instance. Indices out of range and
 * a missing GameRules instance give fixed fallback values, so load has to run before the results
 * mean anything.
 */
#include "rules/CovenantDefinition.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Geometry.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"

// The header only forward-declares the two enums and therefore writes their counts as plain
// numbers. These checks stop the build when an enum grows or shrinks without its constant, which
// would otherwise leave the per-name arrays too short or make them ask for names that do not
// exist.
static_assert(CovenantDefinition::treatyCount == covenantTreatyCount);
static_assert(CovenantDefinition::routeCount == tradeRouteCount);

namespace {

using Def = CovenantDefinition;

using Row = KeyRow<Def>;

// Declared ahead because the reader templates below pass treatyName and routeName by name. Those
// names do not depend on a template parameter, so the compiler looks them up where the template is
// written, not where it is used.
void readPerName(const DatabaseEntry& entry, const String& key, Array<float>& out, int count, String (*nameOf)(int));
String treatyName(int i);
String routeName(int i);

// Whole minutes.
template <auto Member>
void readMinutes(Def& def, const DatabaseEntry& entry, const String& key)
{
    def.*Member = Time(0, 0, entry.getInt(key), 0.0f);
}

// The key followed by each difficulty level's name.
template <auto Member>
void readPerLevel(Def& def, const DatabaseEntry& entry, const String& key)
{
    // The level's number is the array position, which is what lets levelValue index by the enum
    // later. Key and level name are joined without a separator, so the database must spell them as
    // one word.
    for (int i = 0; i < Def::levelCount; ++i)
        (def.*Member)[i] = entry.getFloat(key + covenantDifficultyLevelName(CovenantDifficultyLevel(i)));
}

// The key followed by each treaty's or trade route's name.
template <auto Member>
void readPerTreaty(Def& def, const DatabaseEntry& entry, const String& key)
{
    // The target here is an Array, not a C array, so it has no size of its own; the count passed
    // along decides how long it becomes.
    readPerName(entry, key, def.*Member, Def::treatyCount, treatyName);
}

template <auto Member>
void readPerRoute(Def& def, const DatabaseEntry& entry, const String& key)
{
    readPerName(entry, key, def.*Member, Def::routeCount, routeName);
}

// The four numbers of a chance line: the key followed by StartX, StartY, EndX and EndY.
template <auto Member>
void readChanceLine(Def& def, const DatabaseEntry& entry, const String& key)
{
    // Passes the key on as a prefix: the row DemandChance reads DemandChanceStartX,
    // DemandChanceStartY, DemandChanceEndX and DemandChanceEndY. No value is read under the bare
    // key itself.
    def.*Member = Def::loadChanceLine(&entry, key);
}

// Every name keeps its place; one that names no entry is reported and kept as null.
void readBaseStartItems(Def& def, const DatabaseEntry& entry, const String& key)
{
    // The names are collected in a local list first because the member holds resolved entries, not
    // texts.
    Array<String> itemNames;
    entry.getValues(key, itemNames, true, false);
    // The items are appended below, so without this a second load would add its items behind those
    // of the first.
    def.baseStartItems.clear();
    for (const String& name : itemNames) {
        // Without a Database instance each name resolves to null and is reported like an unknown
        // one.
        DatabaseEntry* item = Database::instance() ? Database::instance()->getEntry(name) : nullptr;
        if (!item)
            logWarning("Covenant definition %s: BaseStartItem names no entry %s\n", def.Name.c_str(), name.c_str());
        // Null is pushed too, so three names of which the second is unknown give a count of 3 with
        // null at index 1. Code that walks the list must test each item.
        def.baseStartItems.push_back(item);
    }
}

// A plain row for a decimal or whole number, a reader for minutes or one value per difficulty level.
template <auto Member>
Row row(const char* key)
{
    using M = std::remove_cvref_t<decltype(std::declval<Def&>().*Member)>;
    // The member's type picks the reader at compile time: MaxWarTime is a Time and goes to
    // readMinutes, RelationStartRaid is a C array and goes to readPerLevel, NumTraits takes the
    // plain row. The type of the member expression is a reference, so it has to be stripped first
    // or neither test would match. The branches must be if constexpr because each Row call only
    // has to compile for its own kind of member. An Array counts as a class here, not as an array,
    // and would end up in the plain row.
    if constexpr (std::is_same_v<M, Time>)
        return Row(key, &readMinutes<Member>);
    else if constexpr (std::is_array_v<M>)
        return Row(key, &readPerLevel<Member>);
    else
        return Row(key, Member);
}

// Every key is the name of the member it fills.
#define KEY(name) row<&Def::name>(#name)
// Per-treaty and per-route members need their own macros, since both are Array<float> and their
// type cannot tell row which list of names belongs to them.
#define TREATY_KEY(name) Row(#name, &readPerTreaty<&Def::name>)
#define ROUTE_KEY(name) Row(#name, &readPerRoute<&Def::name>)

// The table is the whole link between database and record: a new member keeps its initial value
// until it has a row here. KEY turns the member's name into the key text, so renaming a member
// also changes the key that is read, and an odd spelling has to stay the same in both places.
// Members whose name differs from their key, such as traitNames for Trait, are written as explicit
// rows.
const Row keyRows[] = {
    KEY(ShortName),
    KEY(SmallCrestName),
    KEY(CrestName),
    Row("Color", &key_table::readNamed<Def, &Def::Color, &colorTypeFromName>),
    KEY(TimeBetweenSimilatedBattles),
    KEY(PositiveRelationMult),
    KEY(NegativeRelationMult),
    KEY(TimePerAdventure),
    KEY(TimeBetweenAdventures),
    KEY(TimeBetweenRandomRelationChanges),
    KEY(TimeBetweenGuardChanges),
    KEY(AdventureTypeTime),
    KEY(StopRaidTime),
    KEY(RelationChangeMinNonAggression),
    KEY(RelationChangeMaxNonAggression),
    KEY(RelationChangeMinMutualProtection),
    KEY(RelationChangeMaxMutualProtection),
    KEY(RelationChangeMinAlliance),
    KEY(RelationChangeMaxAlliance),
    KEY(RelationChangeMinNormal),
    KEY(RelationChangeMaxNormal),
    KEY(RelationChangeMinEnemyOfFriend),
    KEY(RelationChangeMaxEnemyOfFriend),
    KEY(RelationChangeMinEnemyOfEnemy),
    KEY(RelationChangeMaxEnemyOfEnemy),
    KEY(RelationChangeMinFriendOfEnemy),
    KEY(RelationChangeMaxFriendOfEnemy),
    KEY(RelationChangeMinLongWar),
    KEY(RelationChangeMaxLongWar),
    KEY(RelationChangeMinWarStart),
    KEY(RelationChangeMaxWarStart),
    KEY(RelationChangeMinRaidStart),
    KEY(RelationChangeMaxRaidStart),
    KEY(RelationChangeMinSignedPeaceTreaty),
    KEY(RelationChangeMaxSignedPeaceTreaty),
    KEY(RelationChangeMinSignedNonAggressionPact),
    KEY(RelationChangeMaxSignedNonAggressionPact),
    KEY(RelationChangeMinSignedMutualProtectionPact),
    KEY(RelationChangeMaxSignedMutualProtectionPact),
    KEY(RelationChangeMinSignedAlliance),
    KEY(RelationChangeMaxSignedAlliance),
    KEY(RelationChangeMinDemandRejected),
    KEY(RelationChangeMaxDemandRejected),
    KEY(RelationChangeDemandAcceptedMult),
    KEY(RelationChangeMinTradeIgnored),
    KEY(RelationChangeMaxTradeIgnored),
    KEY(RelationChangeMinWeakLifeStone),
    KEY(RelationChangeMaxWeakLifeStone),
    KEY(RelationChangeMinDemandOfFriend),
    KEY(RelationChangeMaxDemandOfFriend),
    KEY(RelationChangeMinTradeWithEnemy),
    KEY(RelationChangeMaxTradeWithEnemy),
    KEY(RelationChangeMinKilledEnemy),
    KEY(RelationChangeMaxKilledEnemy),
    KEY(MaxDistanceThreateningMonster),
    KEY(RelationChangeMinKilledThreateningMonster),
    KEY(RelationChangeMaxKilledThreateningMonster),
    KEY(RelationChangeEqualTrade),
    KEY(MaxRelationChangePersistentTrade),
    KEY(RelationChangePersistentTradeMult),
    KEY(RelationChangePersistentTradeExtraMult),
    KEY(RelationChangeCrapItemsMult),
    KEY(MinComparisionGold),
    KEY(RelationChangeMinDemand),
    KEY(RelationChangeMaxDemand),
    KEY(RelationChangeInfluenceMaxPerTrade),
    KEY(RelationChangeMultMyInfluence),
    KEY(RelationChangeMultTheirInfluence),
    KEY(MinComparisionInfluenceNumKills),
    KEY(GenericValueChunkPercent),
    KEY(RelationChangeCrystalsMaxPerTrade),
    KEY(RelationChangeMultMyCrystals),
    KEY(RelationChangeMultTheirCrystals),
    KEY(MinComparisionCrystals),
    KEY(MaxWarTime),
    KEY(MaxWarRelation),
    KEY(RelationStartRaid),
    KEY(RelationForPeaceTreaty),
    KEY(RelationForNonAggresionPact),
    KEY(RelationForMutualProtectionPact),
    KEY(RelationForAlliance),
    KEY(RelationForAdventure),
    KEY(RelationForAdventureMin),
    KEY(RelationForAdventureChangeLowerLevel),
    KEY(RelationForAdventureChangeHigherLevel),
    KEY(MaxWeakLifeStone),
    KEY(RaidChanceMultBadRelations),
    KEY(RaidChanceMultEnemyOfAlly),
    KEY(RaidChanceMultEnemyRaiding),
    KEY(RaidChanceMultEnemyBeingRaided),
    KEY(RaidChanceMultBeingRaided),
    KEY(RaidChanceMultRaidedLately),
    KEY(RaidChanceMultLifeStoneDanger),
    KEY(RaidChanceMultLifeStoneThreatened),
    KEY(RaidChanceMultLifeStoneDamaged),
    KEY(RaidChanceMultEnemyRaidingFriendTrade),
    KEY(RaidChanceMultEnemyRaidingFriendNonAggressionPact),
    KEY(RaidChanceMultEnemyRaidingFriendMutualProtectionPact),
    KEY(RaidChanceMultEnemyRaidingFriendAlliance),
    KEY(RaidChanceMultEnemyBeingRaidedByFriendTrade),
    KEY(RaidChanceMultEnemyBeingRaidedByFriendNonAggressionPact),
    KEY(RaidChanceMultEnemyBeingRaidedByFriendMutualProtectionPact),
    KEY(RaidChanceMultEnemyBeingRaidedByFriendAlliance),
    KEY(MinimumTimeBetweenRaids),
    KEY(SlowStartTime),
    KEY(LifeStoneDangerLevel),
    KEY(LifeStoneThreatenedLevel),
    KEY(LifeStoneDamagedLevel),
    KEY(StopRaidChanceChangeLifeStoneDanger),
    KEY(StopRaidChanceChangeLifeStoneThreatened),
    KEY(StopRaidChanceChangeLifeStoneDamaged),
    KEY(StopRaidChanceChangeWinningRaid),
    KEY(StopRaidChanceChangeWinningRaidWell),
    KEY(StopRaidChanceChangeLosingRaid),
    KEY(StopRaidChanceChangeLosingRaidBadly),
    KEY(StopRaidChanceChangeBeingRaided),
    KEY(StopRaidChanceChangeMediumRaid),
    KEY(StopRaidChanceChangeLongRaid),
    KEY(WinningRaidLifeStoneDifference),
    KEY(WinningRaidWellLifeStoneDifference),
    KEY(MediumRaidTime),
    KEY(LongRaidTime),
    KEY(NumTraits),
    KEY(BaseDemandValue),
    TREATY_KEY(RelationChangeCancelledTreaty),
    KEY(CancelledTreatyMultiplierNotMe),
    KEY(TotalTradeChance),
    KEY(TradeRelationFearMult),
    KEY(RumorChanceQuick),
    KEY(RumorChancePlanned),
    KEY(RumorChanceCrafted),
    KEY(ItemTradeChanceWithPlayer),
    KEY(GiftChanceWithPlayer),
    KEY(DemandChanceWithPlayer),
    KEY(BaseFear),
    KEY(MaxFear),
    KEY(FearMultLifeStoneDamaged),
    KEY(FearMultLifeStoneThreatened),
    KEY(FearMultLifeStoneDanger),
    KEY(FearMultWinningRaidWell),
    KEY(FearMultWinningRaid),
    KEY(FearMultLosingRaidBadly),
    KEY(FearMultLosingRaid),
    KEY(FearMultWinningWarWell),
    KEY(FearMultWinningWar),
    KEY(FearMultLosingWarBadly),
    KEY(FearMultLosingWar),
    KEY(FearMultAlreadyRaidingSomeone),
    KEY(FearMultEnemyAlreadyRaidingSomeone),
    KEY(FearMultBeingRaided),
    KEY(FearMultEnemyBeingRaided),
    KEY(FearMultOtherWars),
    KEY(FearMultEnemyOtherWars),
    KEY(FearMultProtectionPacts),
    KEY(FearMultEnemyProtectionPacts),
    KEY(FearMultAlliances),
    KEY(FearMultEnemyAlliances),
    KEY(MinPowerDiff),
    KEY(MaxPowerDiff),
    KEY(TradeFactorRelation),
    KEY(TradeFactorFear),
    KEY(DemandFactorRelationCutoff),
    KEY(DemandFactorRelation),
    KEY(DemandFactorFear),
    KEY(MinRezTime),
    KEY(MaxRezTime),
    KEY(HeroRezTimeMult),
    ROUTE_KEY(RelationChangeTradeRouteStart),
    ROUTE_KEY(RelationChangeCancelledTradeRoute),
    ROUTE_KEY(RelationForTradeRoute),
    KEY(RelationChangeTradeRouteVariance),
    KEY(CancelledTradeRouteMultiplierNotMe),
    KEY(RelationForAgreementBreakTrade),
    KEY(RelationForAgreementBreakTreaty),
    KEY(RelationForAgreementPeace),
    KEY(RelationForAgreementWar),
    ROUTE_KEY(AgreementBreakTradeMult),
    TREATY_KEY(AgreementBreakTreatyMult),
    KEY(AgreementPeaceMult),
    KEY(AgreementWarMult),
    KEY(AgreementPeaceMinRelation),
    KEY(AgreementWarMaxRelation),
    KEY(GiftChanceInfluence),
    KEY(GiftChanceCrystals),
    KEY(DemandChanceInfluence),
    KEY(DemandChanceCrystals),
    KEY(DemandChancePeace),
    KEY(DemandChanceWar),
    KEY(DemandChanceBreakTreaty),
    KEY(DemandChanceBreakTradeRoute),
    KEY(TradeChanceItem),
    KEY(TradeChancePeace),
    KEY(TradeChanceWar),
    KEY(TradeChanceBreakTreaty),
    KEY(TradeChanceBreakTradeRoute),
    KEY(AgreementBonusMinRelation),
    KEY(AgreementBonusMult),
    KEY(StartNumRecruitsPerLevel),
    KEY(StartRecruitMinLevelPercent),
    KEY(StartRecruitMaxLevelPercent),
    KEY(StartMoneyDropsBase),
    KEY(StartMoneyDropsPerLevel),
    KEY(StartNumRandomItems),
    KEY(StartRandomItemMagicChance),
    KEY(StartRandomItemMinSpread),
    KEY(StartRandomItemMaxSpread),
    KEY(StartNumRelicsPerLevel),
    KEY(ChestChancePerBattle),
    KEY(QuestChancePerBattle),
    KEY(QuestXpMultMin),
    KEY(QuestXpMultMax),
    KEY(LifestoneHealthMult),
    KEY(LifestoneRegenMult),
    KEY(MinDifficultyLevel),
    KEY(MinDifficultyModifier),
    KEY(MaxDifficultyModifier),
    KEY(MinGuardBoost),
    KEY(IgnoreMinGuardBoostMult),
    KEY(DamageForgetPerSec),
    KEY(MaxNaturalHate),
    KEY(FriendNaturalHateMult),
    KEY(EnemyNaturalHateMult),
    KEY(NaturalHateMult),
    KEY(SellPercent),
    KEY(TradeAdvantage),
    KEY(CrystalsPercentNeededForTradeRoute),
    KEY(SharedAdventureXp),
    KEY(RelationChangeSharedAdventureXp),
    KEY(SharedAdventureJealousMinRelation),
    KEY(RelationChangeSharedAdventureJealous),
    KEY(RelationChangeSharedAdventureDeath),
    KEY(RelationChangeSharedAdventurePartnerDeath),
    KEY(RelationChangeMinStartedRumor),
    KEY(RelationChangeMaxStartedRumor),
    KEY(CloseToWantingTreaty),
    KEY(CloseToWantingTradeRoute),
    KEY(SharedRaidMinTotalDamagePercent),
    KEY(SharedRaidMinDamagePercent),
    KEY(SharedRaidSuccessMinRelation),
    KEY(SharedRaidSuccessMaxRelation),
    KEY(SharedRaidFailureMinRelation),
    KEY(SharedRaidFailureMaxRelation),
    KEY(AlertTime),
    KEY(AlertAdventureTypeTimeMult),
    KEY(DestroyBonusIfRaiding),
    // Trait and start-item lists add up along the base chain; the mood bands
    // come whole from the nearest level that gives any.
    Row("Trait", &Def::traitNames),
    Row("BaseStartItem", &readBaseStartItems),
    Row(
        "MoodMaxValue", +[](Def& def, const DatabaseEntry& entry,
                            const String& key) { entry.getFloatValues(key, def.moodMaxValues, true, true); }),
    Row("MoodName", &Def::moodNames, KeyKind::TextListIfNone),
    Row("DemandChance", &readChanceLine<&Def::demandChance>),
    Row("TradeChance", &readChanceLine<&Def::tradeChance>),
    Row("GiftChance", &readChanceLine<&Def::giftChance>),
    Row("RumorChance", &readChanceLine<&Def::rumorChance>),
};

#undef KEY
#undef TREATY_KEY
#undef ROUTE_KEY

// An empty entry stands in for a cleared one, so every key reads its default.
const DatabaseEntry& noEntry()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const DatabaseEntry empty;
    return empty;
}

// Fills one value per enum number, where position i holds the number stored under the key plus
// nameOf(i). The same numbering is used by valueAt when an operation casts a treaty or route to
// int.
void readPerName(const DatabaseEntry& entry, const String& key, Array<float>& out, int count, String (*nameOf)(int))
{
    // Replaces the old contents and fixes the length at count before the loop writes by index; the
    // writes need the places to exist already.
    out.assign(size_t(count), 0.0f);
    for (int i = 0; i < count; ++i)
        out[size_t(i)] = entry.getFloat(key + nameOf(i));
}

// The text returned is the tail of a database key, so a changed treaty name also changes which
// keys readPerTreaty looks up.
String treatyName(int i)
{
    return covenantTreatyNames().numToName(CovenantTreaty(i));
}
// Serves the route keys in the same way, with the numbers 0 to routeCount - 1.
String routeName(int i)
{
    return tradeRouteNames().numToName(TradeRoute(i));
}

// Reads a per-name array by enum number. The bounds test covers an enum value outside the list as
// well as an array that is still empty because load has not run; both give 0.
float valueAt(const Array<float>& values, int index)
{
    if (index < 0 || index >= values.count())
        return 0.0f;
    return values[size_t(index)];
}

// Taking the array by reference keeps its length in the type, so an array of another size does not
// compile. The level arrives as an enum that may hold any int, hence the test on both ends.
float levelValue(const float (&values)[Def::levelCount], CovenantDifficultyLevel level)
{
    const int i = int(level);
    if (i < 0 || i >= Def::levelCount)
        return 0.0f;
    return values[i];
}

// Every roll of a definition draws from the general stream.
float roll(float min, float max)
{
    // The last argument selects the stream. Each caller makes one call here, so adding or dropping
    // a roll shifts what later users of the same stream get.
    return Random::getFloatRange(min, max, 0);
}

// floor(x) as an int, held inside the int range (NaN gives 0).
int floorToInt(double x)
{
    // NaN is the one value unequal to itself. It has to be caught first, because it would fail
    // both limit tests below and reach the cast.
    if (!(x == x))
        return 0;
    // Rounds down, not toward zero: 2.9 gives 2 and -0.5 gives -1, where a bare cast would give 0
    // for the second.
    const double f = std::floor(x);
    // Converting a double outside the int range is undefined in C++, so both ends are cut off
    // before the cast. A double holds both int limits exactly, so the comparisons are precise; 3e9
    // gives 2147483647.
    if (f <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (f >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(f);
}

}  // namespace

// Evaluates the line at the clamped value, so inputs beyond the range repeat the result at its
// end. With slope 0.5 and intercept 10, 50 gives 35, and both 100 and 150 give 60. The result can
// fall below 0 or pass 100 when the line does.
float ChanceLine::at(float value) const
{
    return slope * Math::forceRange(0.0f, 100.0f, true, value) + intercept;
}

// Turns two points into slope and intercept once, so that at needs only a multiplication and an
// addition. For the points (20, 20) and (80, 50) the slope is -30 / -60 = 0.5 and the intercept 20
// - 0.5 * 20 = 10.
ChanceLine CovenantDefinition::loadChanceLine(const DatabaseEntry* entry, const String& prefix)
{
    // A null entry is read through the empty one, where both x values get the same default, and
    // the result is the flat line.
    const DatabaseEntry& source = entry ? *entry : noEntry();
    const float startX = source.getFloat(prefix + "StartX");
    const float startY = source.getFloat(prefix + "StartY");
    const float endX = source.getFloat(prefix + "EndX");
    const float endY = source.getFloat(prefix + "EndY");
    ChanceLine line;
    // The slope divides by the difference of the x values, so equal ones must leave here. The
    // untouched line has slope and intercept 0.
    if (startX == endX)
        return line;
    // Both differences run from end to start, so their signs cancel and swapping the two points
    // gives the same line.
    line.slope = (startY - endY) / (startX - endX);
    line.intercept = startY - line.slope * startX;
    return line;
}

// Fills the record from the entry, or with the defaults when the entry is null. Readers replace
// what they fill, and the name has to be set before them.
void CovenantDefinition::load(DatabaseEntry* entry)
{
    const DatabaseEntry& source = entry ? *entry : noEntry();

    // Set before the table runs, because readBaseStartItems puts it into its warnings. Other
    // definitions also use it as the tail of their StartingRelation keys.
    Name = entry ? entry->getName() : String();
    readKeyTable(*this, source, keyRows);
    // A mismatch is only reported and both lists stay as read; getMoodName then uses as many bands
    // as the shorter list has.
    if (moodMaxValues.count() != moodNames.count())
        logWarning("Covenant definition %s: %d MoodMaxValue values but %d MoodName values\n", Name.c_str(),
                   moodMaxValues.count(), moodNames.count());
}

// Like the operations after it down to getSharedRaidFailureRelationChange, this hands one pair of
// members to roll. The minimum goes first and the value is new on each call, so a caller that
// needs the same number twice has to keep it.
float CovenantDefinition::getRelationChangeNonAggression() const
{
    return roll(RelationChangeMinNonAggression, RelationChangeMaxNonAggression);
}

float CovenantDefinition::getRelationChangeMutualProtection() const
{
    return roll(RelationChangeMinMutualProtection, RelationChangeMaxMutualProtection);
}

float CovenantDefinition::getRelationChangeAlliance() const
{
    return roll(RelationChangeMinAlliance, RelationChangeMaxAlliance);
}

float CovenantDefinition::getRelationChangeNormal() const
{
    return roll(RelationChangeMinNormal, RelationChangeMaxNormal);
}

float CovenantDefinition::getRelationChangeEnemyOfFriend() const
{
    return roll(RelationChangeMinEnemyOfFriend, RelationChangeMaxEnemyOfFriend);
}

float CovenantDefinition::getRelationChangeEnemyOfEnemy() const
{
    return roll(RelationChangeMinEnemyOfEnemy, RelationChangeMaxEnemyOfEnemy);
}

float CovenantDefinition::getRelationChangeFriendOfEnemy() const
{
    return roll(RelationChangeMinFriendOfEnemy, RelationChangeMaxFriendOfEnemy);
}

float CovenantDefinition::getRelationChangeLongWar() const
{
    return roll(RelationChangeMinLongWar, RelationChangeMaxLongWar);
}

float CovenantDefinition::getRelationChangeWarStart() const
{
    return roll(RelationChangeMinWarStart, RelationChangeMaxWarStart);
}

float CovenantDefinition::getRelationChangeRaidStart() const
{
    return roll(RelationChangeMinRaidStart, RelationChangeMaxRaidStart);
}

float CovenantDefinition::getRelationChangeDemandRejected() const
{
    return roll(RelationChangeMinDemandRejected, RelationChangeMaxDemandRejected);
}

float CovenantDefinition::getRelationChangeTradeIgnored() const
{
    return roll(RelationChangeMinTradeIgnored, RelationChangeMaxTradeIgnored);
}

float CovenantDefinition::getRelationChangeWeakLifeStone() const
{
    return roll(RelationChangeMinWeakLifeStone, RelationChangeMaxWeakLifeStone);
}

float CovenantDefinition::getRelationChangeDemandOfFriend() const
{
    return roll(RelationChangeMinDemandOfFriend, RelationChangeMaxDemandOfFriend);
}

float CovenantDefinition::getRelationChangeTradeWithEnemy() const
{
    return roll(RelationChangeMinTradeWithEnemy, RelationChangeMaxTradeWithEnemy);
}

float CovenantDefinition::getRelationChangeKilledEnemy() const
{
    return roll(RelationChangeMinKilledEnemy, RelationChangeMaxKilledEnemy);
}

float CovenantDefinition::getRelationChangeKilledThreateningMonster() const
{
    return roll(RelationChangeMinKilledThreateningMonster, RelationChangeMaxKilledThreateningMonster);
}

float CovenantDefinition::getRelationChangeStartedRumor() const
{
    return roll(RelationChangeMinStartedRumor, RelationChangeMaxStartedRumor);
}

// Not a stored property of the definition: asking twice can give two different modifiers.
float CovenantDefinition::getDifficultyModifier() const
{
    return roll(MinDifficultyModifier, MaxDifficultyModifier);
}

float CovenantDefinition::getQuestXpMult() const
{
    return roll(QuestXpMultMin, QuestXpMultMax);
}

float CovenantDefinition::getSharedRaidSuccessRelationChange() const
{
    return roll(SharedRaidSuccessMinRelation, SharedRaidSuccessMaxRelation);
}

float CovenantDefinition::getSharedRaidFailureRelationChange() const
{
    return roll(SharedRaidFailureMinRelation, SharedRaidFailureMaxRelation);
}

// Picks the pair by treaty. Peace has a pair here although getRelationForTreaty does not handle
// it, since signing and being willing to sign are looked up separately.
float CovenantDefinition::getRelationChangeSignedTreaty(CovenantTreaty treaty) const
{
    switch (treaty) {
    case CovenantTreaty::Peace:
        return roll(RelationChangeMinSignedPeaceTreaty, RelationChangeMaxSignedPeaceTreaty);
    case CovenantTreaty::NonAggressionPact:
        return roll(RelationChangeMinSignedNonAggressionPact, RelationChangeMaxSignedNonAggressionPact);
    case CovenantTreaty::MutualProtectionPact:
        return roll(RelationChangeMinSignedMutualProtectionPact, RelationChangeMaxSignedMutualProtectionPact);
    case CovenantTreaty::Alliance:
        return roll(RelationChangeMinSignedAlliance, RelationChangeMaxSignedAlliance);
    default:
        // Leaves without calling roll, so an unlisted treaty does not move the random stream.
        return 0.0f;
    }
}

// With doRoll the demand costs a random amount; without it the result is repeatable, which suits
// an estimate. A pair of -10 and 4 then gives -3.
float CovenantDefinition::getRelationChangeDemand(bool doRoll) const
{
    if (doRoll)
        return roll(RelationChangeMinDemand, RelationChangeMaxDemand);
    return (RelationChangeMinDemand + RelationChangeMaxDemand) / 2.0f;
}

// Spreads the route's value by a share of itself: a value of 10 with a variance of 0.2 rolls
// between 8 and 12. A size outside the list gives 0 and so a range from 0 to 0, but roll is still
// called.
float CovenantDefinition::getRelationChangeTradeRouteStart(TradeRoute size) const
{
    const float v = valueAt(RelationChangeTradeRouteStart, int(size));
    return roll(v - v * RelationChangeTradeRouteVariance, v + v * RelationChangeTradeRouteVariance);
}

// Unlike the start of a route, its cancellation has a fixed value without variance.
float CovenantDefinition::getRelationChangeCancelledTradeRoute(TradeRoute size) const
{
    return valueAt(RelationChangeCancelledTradeRoute, int(size));
}

float CovenantDefinition::getRelationForTradeRoute(TradeRoute size) const
{
    return valueAt(RelationForTradeRoute, int(size));
}

float CovenantDefinition::getRelationChangeCancelledTreaty(CovenantTreaty treaty) const
{
    return valueAt(RelationChangeCancelledTreaty, int(treaty));
}

// The threshold depends on the difficulty level, and a level outside the list gives 0.
float CovenantDefinition::getRelationStartRaid(CovenantDifficultyLevel level) const
{
    return levelValue(RelationStartRaid, level);
}

float CovenantDefinition::getRelationForPeaceTreaty(CovenantDifficultyLevel level) const
{
    return levelValue(RelationForPeaceTreaty, level);
}

// Covers the three pacts, whose thresholds are single numbers. Peace falls to the default and
// gives 0, because its threshold varies by difficulty level and comes from
// getRelationForPeaceTreaty.
float CovenantDefinition::getRelationForTreaty(CovenantTreaty treaty) const
{
    switch (treaty) {
    case CovenantTreaty::NonAggressionPact:
        return RelationForNonAggresionPact;
    case CovenantTreaty::MutualProtectionPact:
        return RelationForMutualProtectionPact;
    case CovenantTreaty::Alliance:
        return RelationForAlliance;
    default:
        return 0.0f;
    }
}

// Picks the multiplier by the treaty held with the friend who is being raided. Anything but the
// three pacts, Peace included, counts as a mere trade partner.
float CovenantDefinition::getRaidChanceMultEnemyRaidingFriend(CovenantTreaty treatyWithFriend) const
{
    switch (treatyWithFriend) {
    case CovenantTreaty::NonAggressionPact:
        return RaidChanceMultEnemyRaidingFriendNonAggressionPact;
    case CovenantTreaty::MutualProtectionPact:
        return RaidChanceMultEnemyRaidingFriendMutualProtectionPact;
    case CovenantTreaty::Alliance:
        return RaidChanceMultEnemyRaidingFriendAlliance;
    default:
        return RaidChanceMultEnemyRaidingFriendTrade;
    }
}

// The counterpart for a friend who does the raiding, with the same split and the same fallback to
// the trade value.
float CovenantDefinition::getRaidChanceMultEnemyBeingRaidedByFriend(CovenantTreaty treatyWithFriend) const
{
    switch (treatyWithFriend) {
    case CovenantTreaty::NonAggressionPact:
        return RaidChanceMultEnemyBeingRaidedByFriendNonAggressionPact;
    case CovenantTreaty::MutualProtectionPact:
        return RaidChanceMultEnemyBeingRaidedByFriendMutualProtectionPact;
    case CovenantTreaty::Alliance:
        return RaidChanceMultEnemyBeingRaidedByFriendAlliance;
    default:
        return RaidChanceMultEnemyBeingRaidedByFriendTrade;
    }
}

// Looks up the chance by kind of offer first and by demand, gift or trade second. The treaty
// matters only for an Agreement. Combinations without a member give 0, such as influence in a
// plain trade or any agreement as a gift.
float CovenantDefinition::getOfferItemChance(bool demand, bool gift, TradeType type, CovenantTreaty treaty) const
{
    // Columns: demand, gift, plain trade.
    auto pick = [demand, gift](float ifDemand, float ifGift, float ifTrade) {
        // With both flags set the demand wins: demand and gift for Crystals give
        // DemandChanceCrystals.
        return demand ? ifDemand : gift ? ifGift : ifTrade;
    };
    switch (type) {
    case TradeType::Influence:
        return pick(DemandChanceInfluence, GiftChanceInfluence, 0.0f);
    case TradeType::Item:
        // Items have a single chance, so both flags are ignored here.
        return TradeChanceItem;
    case TradeType::Crystals:
        return pick(DemandChanceCrystals, GiftChanceCrystals, 0.0f);
    case TradeType::Agreement:
        switch (treaty) {
        case CovenantTreaty::Peace:
            return pick(DemandChancePeace, 0.0f, TradeChancePeace);
        case CovenantTreaty::War:
            return pick(DemandChanceWar, 0.0f, TradeChanceWar);
        case CovenantTreaty::BreakTreaty:
            return pick(DemandChanceBreakTreaty, 0.0f, TradeChanceBreakTreaty);
        case CovenantTreaty::BreakTradeRoute:
            return pick(DemandChanceBreakTradeRoute, 0.0f, TradeChanceBreakTradeRoute);
        default:
            return 0.0f;
        }
    default:
        return 0.0f;
    }
}

// Moves the base threshold by a fixed step per level of difference, with separate steps for a
// higher and a lower partner, and holds it at the minimum. With a base of 60, a higher step of -2
// and a minimum of 50, levels 10 and 13 give 54, while levels 10 and 20 would give 40 and so
// return 50.
float CovenantDefinition::getRelationForAdventure(int ownLevel, int otherLevel) const
{
    // Widened before subtracting, since the difference of two ints can overflow an int; this also
    // makes -d below harmless for the lowest level.
    const int64_t d = int64_t(otherLevel) - int64_t(ownLevel);
    float r = RelationForAdventure;
    if (d > 0)
        r += float(d) * RelationForAdventureChangeHigherLevel;
    else if (d < 0)
        r += float(-d) * RelationForAdventureChangeLowerLevel;
    return r > RelationForAdventureMin ? r : RelationForAdventureMin;
}

// Scales the kill count by the level difference from 1 and rounds down. The percent is used
// directly as a factor: 5 kills at 2.5 give 12.5 and so 12. Without game rules the factor is 0.
int CovenantDefinition::getInfluenceComparisonKills(int level) const
{
    const GameRules* rules = GameRules::instance();
    const float percent = rules ? rules->getLevelDifferencePercent(1, level) : 0.0f;
    return floorToInt(float(MinComparisionInfluenceNumKills) * percent);
}

// Rounds down and then caps at the rules' MaxRecruits: level 7 at 0.5 per level gives 3. Without
// game rules the cap is 0, so no recruits are granted.
int CovenantDefinition::getStartNumRecruits(int covenantLevel) const
{
    const int n = floorToInt(float(covenantLevel) * StartNumRecruitsPerLevel);
    const GameRules* rules = GameRules::instance();
    const int most = rules ? rules->MaxRecruits : 0;
    return n < most ? n : most;
}

int CovenantDefinition::getStartRecruitLevel(int covenantLevel) const
{
    const float p = roll(StartRecruitMinLevelPercent, StartRecruitMaxLevelPercent);
    // Adding a half before rounding down rounds to the nearest level: level 9 at 0.5 is 4.5,
    // becomes 5.0 and gives 5. The percent is a fraction, where 1 means the covenant's own level.
    const int level = floorToInt(float(covenantLevel) * p + 0.5f);
    // Low covenant levels or small percents can round to 0, but a recruit starts at level 1 or
    // above.
    return level < 1 ? 1 : level;
}

// Counts in money drops and converts to money last. Level 4 with 1.5 drops per level and a base of
// 2 makes 8 drops; at 10.3 each that is 82.4, rounded down once to 82. Without game rules a drop
// is worth 0.
int CovenantDefinition::getStartMoney(int covenantLevel) const
{
    const GameRules* rules = GameRules::instance();
    const float perDrop = rules ? rules->getExpectedMoneyDrop(covenantLevel) : 0.0f;
    return floorToInt((float(covenantLevel) * StartMoneyDropsPerLevel + StartMoneyDropsBase) * perDrop);
}

// Rounds down and grants 4 at most: at 0.25 per level, level 10 gives 2 and level 20 reaches 5 but
// gives 4.
int CovenantDefinition::getStartNumRelics(int covenantLevel) const
{
    const int n = floorToInt(float(covenantLevel) * StartNumRelicsPerLevel);
    return n >= 5 ? 4 : n;
}

DatabaseEntry* CovenantDefinition::getBaseStartItem(int index) const
{
    if (index < 0 || index >= baseStartItems.count())
        return nullptr;
    return baseStartItems[size_t(index)];
}

String CovenantDefinition::getTraitName(int index) const
{
    if (index < 0 || index >= traitNames.count())
        return String();
    return traitNames[size_t(index)];
}

// Takes the first band whose maximum is strictly above the relation, which needs the maxima in
// ascending order. With maxima 20, 50 and 100, a relation of 20 already belongs to the second
// band, and exactly 100 belongs to none.
String CovenantDefinition::getMoodName(float relation) const
{
    // The two lists are read from separate keys and may differ in length, so the loop stops at the
    // shorter one to stay inside both.
    const int bands = moodMaxValues.count() < moodNames.count() ? moodMaxValues.count() : moodNames.count();
    for (int i = 0; i < bands; ++i)
        if (moodMaxValues[size_t(i)] > relation)
            return moodNames[size_t(i)];
    return String();
}

// Reads the entry on each call instead of a member, because the key depends on the other
// definition. The other one must have been loaded, since its Name completes the key.
float CovenantDefinition::getStartingRelation(int otherDefinitionIndex) const
{
    const GameRules* rules = GameRules::instance();
    const CovenantDefinition* other = rules ? rules->getCovenantDefinition(otherDefinitionIndex) : nullptr;
    // The 50 stands for a missing definition or entry only. When both exist but the key does not,
    // the result is whatever getFloat returns for an absent key.
    if (!other || !getEntry())
        return 50.0f;
    return getEntry()->getFloat("StartingRelation" + other->Name);
}

// Groups the answers by judgement: a gift looks like a good offer, while a demand and the refusals
// look like a bad one. A response added to the enum without a case here gets None.
ColorType covenantResponseColor(CovenantResponse response)
{
    switch (response) {
    case CovenantResponse::OfferGood:
    case CovenantResponse::Gift:
        return ColorType(2);
    case CovenantResponse::OfferClose:
        return ColorType(5);
    case CovenantResponse::OfferBad:
    case CovenantResponse::Demand:
    case CovenantResponse::TradeRejected:
    case CovenantResponse::DemandRejected:
    case CovenantResponse::DemandRejectedConfirmation:
        return ColorType(1);
    default:
        return ColorType::None;
    }
}
