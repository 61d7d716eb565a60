/*
 * Names the keys of a quest entry once, grouped by kind, and expands the lists into the fields of
 * QuestDefinition. Each list applies a macro X to its names: here X declares a field, and in
 * QuestDefinition.cpp it adds a row to the loading table, so key and field cannot drift apart.
 * Fields that are looked up by name or have a special default are written out by hand and need a
 * reader of their own there. Quests reach the definition through a pointer and read its fields
 * directly, so changing one would affect the quests that share it.
 */
#pragma once
// The definition of a quest (database entry type Quest): every number, flag,
// text key and list that shapes the quests made from it. Read once when the
// game rules are built and never changed afterwards; quests read the fields
// directly.

#include <array>

#include "foundation/Containers.h"
#include "foundation/SimpleData.h"
#include "foundation/String.h"

// The fixed underlying type lets these enums be stored by value without including their
// definitions, which must use the same type.
enum class QuestType : int;
enum class NpcType : int;
enum class ItemRarity : int;

// The keys by kind; each key is also its field's name.
// clang-format off
#define QUEST_FLOAT_KEYS(X)                                                                                         \
    X(MinCountMult) X(MaxCountMult) X(DungeonCountMult) X(MoneyRewardMinMultiplier) X(MoneyRewardMaxMultiplier)    \
    X(CostMinMultiplier) X(CostMaxMultiplier) X(TownRewardChance) X(AboveLevelChance) X(ClassSkewChance)           \
    X(UniqueChance) X(LegendChance) X(MinTime) X(MaxTime) X(MinPercentChange) X(MaxPercentChange) X(MinEventTime)  \
    X(MaxEventTime) X(UprisingChance) X(FormGroupChance) X(OverthrowAttemptChance) X(OverthrowFailureWarChance)    \
    X(BossChance) X(SupplyChangeChance) X(SpreadChance) X(SpawnChance) X(GateOutChance) X(GateInChance)            \
    X(SiegeAttackChance) X(RescueChance) X(DeathChance) X(GhostRevengeChance) X(RevengeChance) X(ShowThiefChance)  \
    X(StealItemChance) X(ThiefLeaveChance) X(RecruitChance) X(GroupAttackChance) X(ProjectileChance)               \
    X(NpcGatherSuccessChance) X(NpcGatherFailureChance) X(NpcGatherRescueChance) X(NpcGatherNothingChance)         \
    X(NpcEscapeRescueChance) X(KidnapChance) X(SplitChance) X(AddFollowerChance) X(WinWarChance) X(NpcDeathChance) \
    X(StealChance) X(NoEventChance) X(TownAttackChance) X(EndChance) X(SuccessMult) X(MinGameTime)                 \
    X(ReputationMult) X(ReputationChange) X(StartMult) X(MultChange) X(MaxMult) X(AttackTownCenterChance)          \
    X(MaxDistance) X(MonsterRarityMultiplier) X(MinHealth) X(MaxHealth) X(DamageMult) X(SafeRange)                 \
    X(PlayerNearDistance) X(MonsterSpawnChanceMult) X(Alpha) X(RandomQuestChance) X(RandomEventChance)             \
    X(VariantChance) X(HateMult) X(TimeBetweenWaves) X(TimeBetweenWavesChange) X(TimeBetweenWavesMin)              \
    X(ExtraMonstersPerWave) X(SpecificHappinessChange)

// The default 0 often switches something off. MinLevel 0 sends getLowestAllowedLevel on to other
// entries, MaxSyncTries 0 makes placeOnLevel fail at once, and NumWaves 0 removes the wait for the
// next wave in runTimedEvents. MinEventLevelDiff is added to the quest's level, so a lower bound
// beneath that level needs a negative value.
#define QUEST_INT_KEYS(X)                                                                                           \
    X(MinCount) X(MaxCount) X(Count) X(XpMinRewardPerMonster) X(XpMaxRewardPerMonster) X(OutfitTown) X(ScoreBase)  \
    X(ScorePerCount) X(MagicChance) X(MinSpread) X(MaxSpread) X(AboveLevelSpread) X(MaxItemGenerationTries)        \
    X(TownAttackMinLevel) X(MinEventLevelDiff) X(MaxEventLevelDiff) X(LevelChange) X(StartSuccess) X(MinSuccess)   \
    X(SuccessForParent) X(MinLevelChange) X(MaxLevelChange) X(MinLevel) X(MinReputationLevel) X(MaxMonsters)       \
    X(ForceLevel) X(LevelBonus) X(MinItemsStolen) X(MaxItemsStolen) X(DefaultLevel) X(MaxSyncTries)                \
    X(QuestSolvedBit) X(QuestSolvedBitExact) X(ReputationChangeSuccess) X(ReputationChangeFail) X(NumWaves)

// An entry that leaves a flag out gets false, so a new flag should be worded so that false keeps
// the behaviour of existing entries. The flags ending in QuestOnlyOne go with the name and chance
// lists of the same stem.
#define QUEST_FLAG_KEYS(X)                                                                                          \
    X(spawnExtras) X(ArmorReward) X(WeaponReward) X(SellItem) X(ItemRewardSecret) X(TeleportStoneReward)           \
    X(ShowTime) X(Boss) X(Object) X(Announce) X(EventOnly) X(OnStartQuestOnlyOne) X(OnEventQuestOnlyOne)           \
    X(OnFailQuestOnlyOne) X(OnCompleteQuestOnlyOne) X(OnSolveQuestOnlyOne) X(EndOnSuccess) X(ReturnForReward)      \
    X(ReturnToMonster) X(ReturnToSpecificNpc) X(PickRandomNpc) X(ApplyStatusEffectOnPickup) X(DuplicatesAllowed)  \
    X(NoDuplicatesOfSameType) X(NoDuplicateRewards) X(CanRemoveFromAge) X(UseDifficultyTimeMult)                   \
    X(HasUniqueMonster) X(Important) X(NeedsMonsterType) X(SkipIfSolved) X(CanSolveFromClient)                     \
    X(AlwaysHigherLevel) X(HasWorldLevel) X(HasDestWorldLevel) X(AboveGroundOnly) X(RequiresUnexploredLevel)       \
    X(InTown) X(NotInTown) X(NoPlayerInTown) X(TutorialEnd) X(NoEventsNearPlayer) X(RequiresMonstersThatMove)      \
    X(AlwaysAdd) X(SyncSeedWithParent) X(SyncNpcName) X(SyncNpc) X(SyncVictim) X(ActiveQuest)                     \
    X(DontEndNearPlayer) X(CanPickupExtra) X(AutoGiveToPlayer) X(AutoGiveToPlayerWhenCompleted) X(AutoShowQuest)   \
    X(AutoSolveQuest) X(UnlockClass) X(EntitiesAlreadySpawned) X(TriggerObjectFade) X(Optional) X(HideLevel)       \
    X(NeedRandomNpcName) X(NeedRandomNpcGender) X(NeedVictim) X(RemoveNpc) X(GoalMonsterQuestion)                  \
    X(QuestGiverQuestion) X(FailIfNoVictims) X(AddNpcToTown) X(OwnKind) X(SpecificLevel) X(NeedsGuard)             \
    X(BetNoDeath) X(AggressiveNpc) X(PersonalChest) X(Epic) X(SpawnEventsWhenCompleted) X(SolveConditionFood)     \
    X(Hidden) X(StayHidden) X(NoPortal) X(EdgeOfTown) X(Quiet) X(BlocksGate) X(AlwaysMaxLevel) X(FallenHero)       \
    X(HighStress)

// MonsterType is read into MonsterTypeName (a field may not share the class's name).
#define QUEST_TEXT_KEYS(X)                                                                                          \
    X(TownDefenseReward) X(OnStartDialog) X(OnFailDialog) X(OnSolveDialog) X(AnnounceText) X(TitleText) X(Text)    \
    X(EventText) X(LateText) X(SolveText) X(TalkToText) X(KilledText) X(SolvedByNpcText) X(NpcDiedText)           \
    X(EndText) X(EffectModelName) X(NextQuest) X(DefaultMonster) X(DefaultMonsterArchetype) X(AnnounceSound)      \
    X(SolveSound) X(TriggerName) X(NpcTypeName) X(QuestionFormat) X(WorldModifier) X(ExtraEnhancement)             \
    X(SpecialRoom)

// Entry references, by name; null when absent or naming no entry.
#define QUEST_ENTRY_KEYS(X)                                                                                         \
    X(ItemReward) X(ChestReward) X(DefaultItem) X(DefaultArea) X(TriggerObject) X(TriggerSpawn) X(Crime)           \
    X(StatusEffect)

// Lists: only the entry's own values when it has any, else its base's.
#define QUEST_TEXT_LIST_KEYS(X)                                                                                     \
    X(OnStartQuestName) X(OnEventQuestName) X(OnFailQuestName) X(OnCompleteQuestName) X(OnSolveQuestName)          \
    X(TitleList) X(TextList) X(MalePronoun) X(FemalePronoun) X(AnswerFormat)

// Each list belongs to the name list of the same stem: OnEventQuestChance is passed to
// startFollowUpQuests together with OnEventQuestName and OnEventQuestOnlyOne. Unlike the text
// lists, these need a generated reader function for each key.
#define QUEST_FLOAT_LIST_KEYS(X)                                                                                    \
    X(OnStartQuestChance) X(OnEventQuestChance) X(OnFailQuestChance) X(OnCompleteQuestChance) X(OnSolveQuestChance)
// clang-format on

class QuestDefinition : public SimpleData {
public:
    // Sizes the three answer arrays and bounds the loop that reads them. Raising it to 5 would
    // also read the keys with the number 4.
    static constexpr int answerCount = 4;
    // RequiredDifficulty when the key is absent or empty: any difficulty will do.
    static constexpr int noRequiredDifficulty = 4;

    QuestDefinition() = default;
    ~QuestDefinition() override = default;

    // A null entry leaves all fields at the defaults given below.
    void load(DatabaseEntry* entry) override;

    QuestType getQuestType() const { return questType; }

    QuestType questType{};  // "QuestType", by name
    // When set, canStart demands a town slot of this kind with no living NPC in it.
    NpcType NpcReward{};
    // The kind of NPC the quest is returned to. canStart looks for one unless this is None or
    // OneShot, and isReturnNpcAlive goes by the first town slot of this kind.
    NpcType ReturnNpcType{};
    // When set, canStart needs an available, living NPC of this kind in town.
    NpcType NeedNpcType{};
    // Normal when the entry does not give the key.
    ItemRarity MinItemRarity{};
    int RequiredDifficulty = noRequiredDifficulty;  // a WorldDifficultyLevel, or noRequiredDifficulty
    String MonsterTypeName;                         // "MonsterType"

// The initialisers matter: a definition loaded without an entry keeps them, and code that tests
// for "above 0" or "not empty" then sees the feature as off.
#define QUEST_DECLARE_FLOAT(name) float name = 0.0f;
#define QUEST_DECLARE_INT(name) int name = 0;
#define QUEST_DECLARE_FLAG(name) bool name = false;
#define QUEST_DECLARE_TEXT(name) String name;
// Refers to an entry without owning it; the class never deletes it. It can be null, so users test
// it first, as pickTownSubject does with StatusEffect.
#define QUEST_DECLARE_ENTRY(name) DatabaseEntry* name = nullptr;
#define QUEST_DECLARE_TEXT_LIST(name) Array<String> name;
#define QUEST_DECLARE_FLOAT_LIST(name) Array<float> name;
    // Expands each list into member declarations. A name may therefore stand in only one of the
    // lists and must not match a hand-written field, or the class would not compile.
    QUEST_FLOAT_KEYS(QUEST_DECLARE_FLOAT)
    QUEST_INT_KEYS(QUEST_DECLARE_INT)
    QUEST_FLAG_KEYS(QUEST_DECLARE_FLAG)
    QUEST_TEXT_KEYS(QUEST_DECLARE_TEXT)
    QUEST_ENTRY_KEYS(QUEST_DECLARE_ENTRY)
    QUEST_TEXT_LIST_KEYS(QUEST_DECLARE_TEXT_LIST)
    QUEST_FLOAT_LIST_KEYS(QUEST_DECLARE_FLOAT_LIST)
#undef QUEST_DECLARE_FLOAT
#undef QUEST_DECLARE_INT
#undef QUEST_DECLARE_FLAG
#undef QUEST_DECLARE_TEXT
#undef QUEST_DECLARE_ENTRY
#undef QUEST_DECLARE_TEXT_LIST
#undef QUEST_DECLARE_FLOAT_LIST

    // The answer tables, by answer number: "OnAnswer%dQuestName",
    // "OnAnswer%dQuestChance" and "OnAnswer%dQuestOnlyOne".
    std::array<Array<String>, answerCount> OnAnswerQuestName;
    // Indexed by answer number first; each element is the whole chance list of that answer, beside
    // the names at the same index.
    std::array<Array<float>, answerCount> OnAnswerQuestChance;
    // The braces set all four flags to false; without them a default-initialised array of bool
    // would hold indeterminate values.
    std::array<bool, answerCount> OnAnswerQuestOnlyOne{};
};
