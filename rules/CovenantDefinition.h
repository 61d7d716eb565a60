/*
 * Declares a record of public values, the load that fills it and the const operations that turn
 * the values into decisions. Load reads each field from the database once; from then on callers
 * may mix direct reads with operations, as neither changes the record. Operations that roll
 * advance a random stream outside the record, so repeated calls can differ while the fields stay
 * the same. Those that take a treaty, route or level use it as a position in the arrays, whose
 * lengths come from the constants at the top of the class.
 */
#pragma once
// The tuning record of one kind of computer-run covenant: names, crests,
// colour and the values that steer its diplomacy, raids, trades and start.
// Covenants hold the index of their definition in the game rules' list and
// read the fields below directly or through the operations that derive
// values from them. Nothing here changes the record after loading.

#include <cstdint>

#include "foundation/ColorSystem.h"
#include "foundation/Containers.h"
#include "foundation/SimpleData.h"
#include "foundation/String.h"
#include "platform/TimerSystem.h"
#include "rules/GameEnums.h"

// Declarations are enough here: the entry is used by pointer, and the fixed underlying type lets
// the two enums be passed by value without their enumerators.
class DatabaseEntry;
enum class CovenantTreaty : int;
enum class TradeRoute : int;

// A straight line through two points of (value, chance).
struct ChanceLine {
    // Chance gained per point of the value. Slope and intercept both start at 0, so a line that
    // was never loaded gives 0 for any value.
    float slope = 0.0f;
    float intercept = 0.0f;

    // The value is held inside 0..100 first; the result is not clamped.
    float at(float value) const;
};

// Holds plain data and no state of its own beyond it. Until load runs, numbers are 0 and lists are
// empty, which the operations accept.
class CovenantDefinition : public SimpleData {
public:
    // Length of the per-level arrays below and upper bound for a level used as an index.
    static constexpr int levelCount = covenantDifficultyLevelCount;
    // Must equal the number of treaties in the enum; the source file refuses to compile otherwise.
    // Also the length of the per-treaty arrays after loading.
    static constexpr int treatyCount = 11;
    static constexpr int routeCount = 6;

    CovenantDefinition() = default;

    // Accepts null, which resets the name to empty and reads the defaults. Loading again replaces
    // the earlier values.
    void load(DatabaseEntry* entry) override;
    // Reads Prefix + StartX, StartY, EndX and EndY; equal x values give a flat line at 0.
    static ChanceLine loadChanceLine(const DatabaseEntry* entry, const String& prefix);

    // Relation changes drawn between a pair's minimum and maximum (one draw of stream 0 each).
    float getRelationChangeNonAggression() const;
    float getRelationChangeMutualProtection() const;
    float getRelationChangeAlliance() const;
    float getRelationChangeNormal() const;
    float getRelationChangeEnemyOfFriend() const;
    float getRelationChangeEnemyOfEnemy() const;
    float getRelationChangeFriendOfEnemy() const;
    float getRelationChangeLongWar() const;
    float getRelationChangeWarStart() const;
    float getRelationChangeRaidStart() const;
    float getRelationChangeDemandRejected() const;
    float getRelationChangeTradeIgnored() const;
    float getRelationChangeWeakLifeStone() const;
    float getRelationChangeDemandOfFriend() const;
    float getRelationChangeTradeWithEnemy() const;
    float getRelationChangeKilledEnemy() const;
    float getRelationChangeKilledThreateningMonster() const;
    float getRelationChangeStartedRumor() const;
    // Rolled from MinDifficultyModifier and MaxDifficultyModifier on each call, so keep the result
    // if it has to stay the same for one covenant.
    float getDifficultyModifier() const;
    float getQuestXpMult() const;
    float getSharedRaidSuccessRelationChange() const;
    float getSharedRaidFailureRelationChange() const;

    // Peace and the three pacts draw from their Signed pair; any other kind gives 0 without a draw.
    float getRelationChangeSignedTreaty(CovenantTreaty treaty) const;
    // Without roll the mean of the pair, without a draw.
    float getRelationChangeDemand(bool roll) const;
    // Rolled around the route's value; the two operations after it return the stored value without
    // a draw.
    float getRelationChangeTradeRouteStart(TradeRoute size) const;
    float getRelationChangeCancelledTradeRoute(TradeRoute size) const;
    float getRelationForTradeRoute(TradeRoute size) const;
    float getRelationChangeCancelledTreaty(CovenantTreaty treaty) const;
    // Both per-level thresholds give 0 for a level outside the list.
    float getRelationStartRaid(CovenantDifficultyLevel level) const;
    float getRelationForPeaceTreaty(CovenantDifficultyLevel level) const;
    // For the three pacts only. Peace gives 0 here and has to be asked through
    // getRelationForPeaceTreaty, which needs a level.
    float getRelationForTreaty(CovenantTreaty treaty) const;
    // A treaty other than the three pacts selects the trade multiplier, here and in the next
    // operation.
    float getRaidChanceMultEnemyRaidingFriend(CovenantTreaty treatyWithFriend) const;
    float getRaidChanceMultEnemyBeingRaidedByFriend(CovenantTreaty treatyWithFriend) const;
    // Demand is tested before gift; neither means a trade.
    float getOfferItemChance(bool demand, bool gift, TradeType type, CovenantTreaty treaty) const;
    // These four limit the value to 0..100 but not the chance, so a steep line can return less
    // than 0 or more than 100.
    float getDemandChance(float value) const { return demandChance.at(value); }
    float getTradeChance(float value) const { return tradeChance.at(value); }
    float getGiftChance(float value) const { return giftChance.at(value); }
    float getRumorChance(float value) const { return rumorChance.at(value); }
    // Starts from RelationForAdventure, moves with the level difference and never goes below
    // RelationForAdventureMin.
    float getRelationForAdventure(int ownLevel, int otherLevel) const;
    // Gives 0 while no GameRules instance exists, as do the starting money and, for positive
    // counts, the starting recruits.
    int getInfluenceComparisonKills(int level) const;
    int getStartNumRecruits(int covenantLevel) const;
    // Draws once per call, so asking per recruit spreads their levels. The result is 1 or more.
    int getStartRecruitLevel(int covenantLevel) const;
    int getStartMoney(int covenantLevel) const;
    // At most 4, however high the level.
    int getStartNumRelics(int covenantLevel) const;
    // Counts names that matched no entry as well, so an index below this count can still give
    // null.
    int getNumBaseStartItems() const { return baseStartItems.count(); }
    // Null for an index outside the list or a name that matched no entry.
    DatabaseEntry* getBaseStartItem(int index) const;
    int getNumTraitNames() const { return traitNames.count(); }
    // The empty text for an index outside the list.
    String getTraitName(int index) const;
    // The name of the first mood band whose maximum is above the relation; empty above them all.
    String getMoodName(float relation) const;
    // "StartingRelation" + the other definition's name from this entry; 50 when either is missing.
    float getStartingRelation(int otherDefinitionIndex) const;
    // A constant: no field or key feeds it.
    float getWanderingRecruitChance() const { return 0.0f; }

    // The entry's own name, set by load and not by a key. Other definitions append it to
    // StartingRelation to find their relation to this one, so it has to match the spelling in
    // their entries.
    String Name;
    // From here on most fields are filled from the key of the same name, so a renamed field looks
    // for a renamed key.
    String ShortName;
    String SmallCrestName;
    String CrestName;
    // One value per difficulty level, in enum order, each read from the field's name followed by
    // the level's name.
    float TimeBetweenSimilatedBattles[levelCount] = {};
    float PositiveRelationMult[levelCount] = {};
    float NegativeRelationMult[levelCount] = {};
    float TimePerAdventure = 0.0f;
    float TimeBetweenAdventures = 0.0f;
    float TimeBetweenRandomRelationChanges = 0.0f;
    float TimeBetweenGuardChanges = 0.0f;
    float AdventureTypeTime = 0.0f;
    float StopRaidTime = 0.0f;
    // Min and Max fields of this kind form the two ends of one roll. Both belong to the same
    // operation, so change them together.
    float RelationChangeMinNonAggression = 0.0f;
    float RelationChangeMaxNonAggression = 0.0f;
    float RelationChangeMinMutualProtection = 0.0f;
    float RelationChangeMaxMutualProtection = 0.0f;
    float RelationChangeMinAlliance = 0.0f;
    float RelationChangeMaxAlliance = 0.0f;
    float RelationChangeMinNormal = 0.0f;
    float RelationChangeMaxNormal = 0.0f;
    float RelationChangeMinEnemyOfFriend = 0.0f;
    float RelationChangeMaxEnemyOfFriend = 0.0f;
    float RelationChangeMinEnemyOfEnemy = 0.0f;
    float RelationChangeMaxEnemyOfEnemy = 0.0f;
    float RelationChangeMinFriendOfEnemy = 0.0f;
    float RelationChangeMaxFriendOfEnemy = 0.0f;
    float RelationChangeMinLongWar = 0.0f;
    float RelationChangeMaxLongWar = 0.0f;
    float RelationChangeMinWarStart = 0.0f;
    float RelationChangeMaxWarStart = 0.0f;
    float RelationChangeMinRaidStart = 0.0f;
    float RelationChangeMaxRaidStart = 0.0f;
    float RelationChangeMinSignedPeaceTreaty = 0.0f;
    float RelationChangeMaxSignedPeaceTreaty = 0.0f;
    float RelationChangeMinSignedNonAggressionPact = 0.0f;
    float RelationChangeMaxSignedNonAggressionPact = 0.0f;
    float RelationChangeMinSignedMutualProtectionPact = 0.0f;
    float RelationChangeMaxSignedMutualProtectionPact = 0.0f;
    float RelationChangeMinSignedAlliance = 0.0f;
    float RelationChangeMaxSignedAlliance = 0.0f;
    float RelationChangeMinDemandRejected = 0.0f;
    float RelationChangeMaxDemandRejected = 0.0f;
    float RelationChangeDemandAcceptedMult = 0.0f;
    float RelationChangeMinTradeIgnored = 0.0f;
    float RelationChangeMaxTradeIgnored = 0.0f;
    float RelationChangeMinWeakLifeStone = 0.0f;
    float RelationChangeMaxWeakLifeStone = 0.0f;
    float RelationChangeMinDemandOfFriend = 0.0f;
    float RelationChangeMaxDemandOfFriend = 0.0f;
    float RelationChangeMinTradeWithEnemy = 0.0f;
    float RelationChangeMaxTradeWithEnemy = 0.0f;
    float RelationChangeMinKilledEnemy = 0.0f;
    float RelationChangeMaxKilledEnemy = 0.0f;
    float MaxDistanceThreateningMonster = 0.0f;
    float RelationChangeMinKilledThreateningMonster = 0.0f;
    float RelationChangeMaxKilledThreateningMonster = 0.0f;
    float RelationChangeEqualTrade = 0.0f;
    float MaxRelationChangePersistentTrade = 0.0f;
    float RelationChangePersistentTradeMult = 0.0f;
    float RelationChangePersistentTradeExtraMult = 0.0f;
    float RelationChangeCrapItemsMult = 0.0f;
    // A whole number, like the other int32_t fields; the rest of the thresholds around it are
    // decimals.
    int32_t MinComparisionGold = 0;
    float RelationChangeMinDemand = 0.0f;
    float RelationChangeMaxDemand = 0.0f;
    float RelationChangeInfluenceMaxPerTrade = 0.0f;
    float RelationChangeMultMyInfluence = 0.0f;
    float RelationChangeMultTheirInfluence = 0.0f;
    // Kills at level 1; getInfluenceComparisonKills scales them up to the level asked for.
    int32_t MinComparisionInfluenceNumKills = 0;
    float GenericValueChunkPercent = 0.0f;
    float RelationChangeCrystalsMaxPerTrade = 0.0f;
    float RelationChangeMultMyCrystals = 0.0f;
    float RelationChangeMultTheirCrystals = 0.0f;
    int32_t MinComparisionCrystals = 0;
    // Read as whole minutes, as are the other Time fields. The float times of this record are
    // stored as the plain number instead.
    Time MaxWarTime;
    float MaxWarRelation = 0.0f;
    // Indexed by difficulty level, so read it through getRelationStartRaid when the level may be
    // out of range.
    float RelationStartRaid[levelCount] = {};
    float RelationForPeaceTreaty[levelCount] = {};
    float RelationForNonAggresionPact = 0.0f;
    float RelationForMutualProtectionPact = 0.0f;
    float RelationForAlliance = 0.0f;
    float RelationForAdventure = 0.0f;
    float RelationForAdventureMin = 0.0f;
    // Added once per level the other side is lower, so a positive value makes weaker partners
    // harder to accept; the next field does the same for higher ones.
    float RelationForAdventureChangeLowerLevel = 0.0f;
    float RelationForAdventureChangeHigherLevel = 0.0f;
    float MaxWeakLifeStone = 0.0f;
    float RaidChanceMultBadRelations = 0.0f;
    float RaidChanceMultEnemyOfAlly = 0.0f;
    float RaidChanceMultEnemyRaiding = 0.0f;
    float RaidChanceMultEnemyBeingRaided = 0.0f;
    float RaidChanceMultBeingRaided = 0.0f;
    float RaidChanceMultRaidedLately = 0.0f;
    float RaidChanceMultLifeStoneDanger = 0.0f;
    float RaidChanceMultLifeStoneThreatened = 0.0f;
    float RaidChanceMultLifeStoneDamaged = 0.0f;
    // Also the fallback for treaties without a multiplier of their own.
    float RaidChanceMultEnemyRaidingFriendTrade = 0.0f;
    float RaidChanceMultEnemyRaidingFriendNonAggressionPact = 0.0f;
    float RaidChanceMultEnemyRaidingFriendMutualProtectionPact = 0.0f;
    float RaidChanceMultEnemyRaidingFriendAlliance = 0.0f;
    float RaidChanceMultEnemyBeingRaidedByFriendTrade = 0.0f;
    float RaidChanceMultEnemyBeingRaidedByFriendNonAggressionPact = 0.0f;
    float RaidChanceMultEnemyBeingRaidedByFriendMutualProtectionPact = 0.0f;
    float RaidChanceMultEnemyBeingRaidedByFriendAlliance = 0.0f;
    Time MinimumTimeBetweenRaids;
    float SlowStartTime = 0.0f;
    float LifeStoneDangerLevel = 0.0f;
    float LifeStoneThreatenedLevel = 0.0f;
    float LifeStoneDamagedLevel = 0.0f;
    float StopRaidChanceChangeLifeStoneDanger = 0.0f;
    float StopRaidChanceChangeLifeStoneThreatened = 0.0f;
    float StopRaidChanceChangeLifeStoneDamaged = 0.0f;
    float StopRaidChanceChangeWinningRaid = 0.0f;
    float StopRaidChanceChangeWinningRaidWell = 0.0f;
    float StopRaidChanceChangeLosingRaid = 0.0f;
    float StopRaidChanceChangeLosingRaidBadly = 0.0f;
    float StopRaidChanceChangeBeingRaided = 0.0f;
    float StopRaidChanceChangeMediumRaid = 0.0f;
    float StopRaidChanceChangeLongRaid = 0.0f;
    float WinningRaidLifeStoneDifference = 0.0f;
    float WinningRaidWellLifeStoneDifference = 0.0f;
    Time MediumRaidTime;
    Time LongRaidTime;
    // 0: no traits at all.
    int32_t NumTraits = 0;
    // Traits a covenant of this kind always takes, the entry's own first.
    Array<String> traitNames;
    float BaseDemandValue = 0.0f;
    // Empty until load, then treatyCount long with the treaty's number as position. Direct reads
    // need a bounds check, which getRelationChangeCancelledTreaty already makes.
    Array<float> RelationChangeCancelledTreaty;  // by CovenantTreaty
    float CancelledTreatyMultiplierNotMe = 0.0f;
    float TotalTradeChance = 0.0f;
    float TradeRelationFearMult = 0.0f;
    // Each line comes from four keys that start with its name, such as DemandChanceStartX. They
    // are separate from the single chances like DemandChanceInfluence, which depend on what is
    // offered and not on a value.
    ChanceLine demandChance;
    ChanceLine tradeChance;
    ChanceLine giftChance;
    ChanceLine rumorChance;
    float RumorChanceQuick = 0.0f;
    float RumorChancePlanned = 0.0f;
    float RumorChanceCrafted = 0.0f;
    float ItemTradeChanceWithPlayer = 0.0f;
    float GiftChanceWithPlayer = 0.0f;
    float DemandChanceWithPlayer = 0.0f;
    float BaseFear = 0.0f;
    float MaxFear = 0.0f;
    float FearMultLifeStoneDamaged = 0.0f;
    float FearMultLifeStoneThreatened = 0.0f;
    float FearMultLifeStoneDanger = 0.0f;
    float FearMultWinningRaidWell = 0.0f;
    float FearMultWinningRaid = 0.0f;
    float FearMultLosingRaidBadly = 0.0f;
    float FearMultLosingRaid = 0.0f;
    float FearMultWinningWarWell = 0.0f;
    float FearMultWinningWar = 0.0f;
    float FearMultLosingWarBadly = 0.0f;
    float FearMultLosingWar = 0.0f;
    float FearMultAlreadyRaidingSomeone = 0.0f;
    float FearMultEnemyAlreadyRaidingSomeone = 0.0f;
    float FearMultBeingRaided = 0.0f;
    float FearMultEnemyBeingRaided = 0.0f;
    float FearMultOtherWars = 0.0f;
    float FearMultEnemyOtherWars = 0.0f;
    float FearMultProtectionPacts = 0.0f;
    float FearMultEnemyProtectionPacts = 0.0f;
    float FearMultAlliances = 0.0f;
    float FearMultEnemyAlliances = 0.0f;
    float MinPowerDiff = 0.0f;
    float MaxPowerDiff = 0.0f;
    float TradeFactorRelation = 0.0f;
    float TradeFactorFear = 0.0f;
    float DemandFactorRelationCutoff = 0.0f;
    float DemandFactorRelation = 0.0f;
    float DemandFactorFear = 0.0f;
    float MinRezTime = 0.0f;
    float MaxRezTime = 0.0f;
    float HeroRezTimeMult = 0.0f;
    // The middle of the roll; RelationChangeTradeRouteVariance sets how far it spreads. Like the
    // other route arrays it is routeCount long after loading.
    Array<float> RelationChangeTradeRouteStart;      // by TradeRoute
    Array<float> RelationChangeCancelledTradeRoute;  // by TradeRoute
    Array<float> RelationForTradeRoute;              // by TradeRoute
    // A share of the route's value, not a fixed amount: 0.1 spreads a value of 20 from 18 to 22.
    float RelationChangeTradeRouteVariance = 0.0f;
    float CancelledTradeRouteMultiplierNotMe = 0.0f;
    float RelationForAgreementBreakTrade = 0.0f;
    float RelationForAgreementBreakTreaty = 0.0f;
    float RelationForAgreementPeace = 0.0f;
    float RelationForAgreementWar = 0.0f;
    Array<float> AgreementBreakTradeMult;   // by TradeRoute
    Array<float> AgreementBreakTreatyMult;  // by CovenantTreaty
    float AgreementPeaceMult = 0.0f;
    float AgreementWarMult = 0.0f;
    float AgreementPeaceMinRelation = 0.0f;
    float AgreementWarMaxRelation = 0.0f;
    // The fields from here to TradeChanceBreakTradeRoute are the cells getOfferItemChance picks
    // from. Gifts exist for influence and crystals only.
    float GiftChanceInfluence = 0.0f;
    float GiftChanceCrystals = 0.0f;
    float DemandChanceInfluence = 0.0f;
    float DemandChanceCrystals = 0.0f;
    float DemandChancePeace = 0.0f;
    float DemandChanceWar = 0.0f;
    float DemandChanceBreakTreaty = 0.0f;
    float DemandChanceBreakTradeRoute = 0.0f;
    // Used for items whether they are demanded, given or traded.
    float TradeChanceItem = 0.0f;
    float TradeChancePeace = 0.0f;
    float TradeChanceWar = 0.0f;
    float TradeChanceBreakTreaty = 0.0f;
    float TradeChanceBreakTradeRoute = 0.0f;
    float AgreementBonusMinRelation = 0.0f;
    float AgreementBonusMult = 0.0f;
    ColorType Color = ColorType::None;
    // Multiplied by the covenant's level and rounded down, so values below 1 grant a recruit only
    // every few levels: 0.5 gives the first at level 2.
    float StartNumRecruitsPerLevel = 0.0f;
    // A fraction of the covenant's level, where 0.5 means half of it. Together with the maximum it
    // bounds the roll in getStartRecruitLevel.
    float StartRecruitMinLevelPercent = 0.0f;
    float StartRecruitMaxLevelPercent = 0.0f;
    // Counted in money drops, not in money; getStartMoney multiplies by the expected drop at the
    // covenant's level.
    float StartMoneyDropsBase = 0.0f;
    float StartMoneyDropsPerLevel = 0.0f;
    int32_t StartNumRandomItems = 0;
    int32_t StartRandomItemMagicChance = 0;
    int32_t StartRandomItemMinSpread = 0;
    int32_t StartRandomItemMaxSpread = 0;
    float StartNumRelicsPerLevel = 0.0f;
    // Entries of the database; null where a name matched none.
    Array<DatabaseEntry*> baseStartItems;
    float ChestChancePerBattle = 0.0f;
    float QuestChancePerBattle = 0.0f;
    float QuestXpMultMin = 0.0f;
    float QuestXpMultMax = 0.0f;
    float LifestoneHealthMult = 0.0f;
    float LifestoneRegenMult = 0.0f;
    int32_t MinDifficultyLevel = 0;
    float MinDifficultyModifier = 0.0f;
    float MaxDifficultyModifier = 0.0f;
    // Upper bounds of the mood bands, ascending, parallel to moodNames.
    Array<float> moodMaxValues;
    // Position i names the band that ends below moodMaxValues[i]. Names beyond the shorter of the
    // two lists are never returned.
    Array<String> moodNames;
    float MinGuardBoost = 0.0f;
    float IgnoreMinGuardBoostMult = 0.0f;
    float DamageForgetPerSec = 0.0f;
    float MaxNaturalHate = 0.0f;
    float FriendNaturalHateMult = 0.0f;
    float EnemyNaturalHateMult = 0.0f;
    float NaturalHateMult = 0.0f;
    float SellPercent = 0.0f;
    float TradeAdvantage = 0.0f;
    float CrystalsPercentNeededForTradeRoute = 0.0f;
    int32_t SharedAdventureXp = 0;
    float RelationChangeSharedAdventureXp = 0.0f;
    float SharedAdventureJealousMinRelation = 0.0f;
    float RelationChangeSharedAdventureJealous = 0.0f;
    float RelationChangeSharedAdventureDeath = 0.0f;
    float RelationChangeSharedAdventurePartnerDeath = 0.0f;
    float RelationChangeMinStartedRumor = 0.0f;
    float RelationChangeMaxStartedRumor = 0.0f;
    float CloseToWantingTreaty = 0.0f;
    float CloseToWantingTradeRoute = 0.0f;
    float SharedRaidMinTotalDamagePercent = 0.0f;
    float SharedRaidMinDamagePercent = 0.0f;
    float SharedRaidSuccessMinRelation = 0.0f;
    float SharedRaidSuccessMaxRelation = 0.0f;
    float SharedRaidFailureMinRelation = 0.0f;
    float SharedRaidFailureMaxRelation = 0.0f;
    float AlertTime = 0.0f;
    float AlertAdventureTypeTimeMult = 0.0f;
    float DestroyBonusIfRaiding = 0.0f;
};

// The colour in front of a covenant's answer that carries a judgement (good,
// close or bad, a gift, a demand and its refusals); None for a plain answer.
enum class CovenantResponse : int;
// Depends on the response alone, not on a definition, and is therefore a free function.
ColorType covenantResponseColor(CovenantResponse response);
