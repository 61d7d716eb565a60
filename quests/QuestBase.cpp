// The quest's life cycle, its fixed random choices, its progress and its
// queries. Texts are in QuestTexts.cpp, the record in QuestBaseRecord.cpp.

#include "quests/QuestBase.h"

#include <algorithm>
#include <cmath>

#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "quests/QuestDefinition.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"

namespace {

// The stream every copy of a quest reseeds before it draws its choices again;
// nothing else may draw from it in between.
constexpr int questStream = 3;

bool isAnyOf(QuestType type, std::initializer_list<QuestType> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The lower bound wins if the bounds cross: clampInt(5, 10, 3) takes min(5, 3) = 3 and then
// max(10, 3) = 10.
int clampInt(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}

// trunc(spawn chance x multiplier), held to low..100.
int spawnCount(float spawnChance, float mult, int low)
{
    // A spawn chance of 2.5 with multiplier 3 makes 7.5, cut to 7. A chance of 0 ends at low.
    return clampInt(int(spawnChance * mult), low, 100);
}

// A missing type counts as chance 0, so counts derived from it fall to their lower bound.
float spawnChanceOf(const MonsterType* type)
{
    return type ? type->getSpawnChance() : 0.0f;
}

float expectedMoneyDrop(int level)
{
    const GameRules* rules = GameRules::instance();
    return rules->getExpectedMoneyDrop(level);
}

}  // namespace

QuestBase::QuestBase()
{
    // clear() calls the virtual reset(), but during this constructor the call cannot reach a
    // derived class's override. Derived fields need initial values of their own.
    clear();
}

QuestBase::~QuestBase() = default;

// The base has nothing to set up. create, createAbout and copyFrom call this hook between
// initialise and computeGoals, and an override uses it to choose the monster, goals and actors
// that computeGoals then counts.
void QuestBase::start(bool restoring, QuestBase* parent, Entity* firstSubject, Entity* secondSubject)
{
    (void)restoring, (void)parent, (void)firstSubject, (void)secondSubject;
}

// Progress lives either in count or in the goals. With goals present count is left alone, because
// isComplete does not read it then.
void QuestBase::complete()
{
    if (goals.empty())
        count = targetCount;
    for (QuestGoal& goal : goals)
        goal.count = goal.targetCount;
}

void QuestBase::fail(bool obsoleteFlag)
{
    failed = true;
    obsolete = obsoleteFlag;
}

// None is refused first, so an NPC without a type does not match a definition whose ReturnNpcType
// is None as well.
bool QuestBase::isTarget(NpcType npcType, Entity* entity, Entity* player) const
{
    (void)entity, (void)player;
    return npcType != NpcType::None && definition && npcType == definition->ReturnNpcType;
}

// Level -1 marks the empty state. The type and start time are left for set() to write, and reset()
// comes last so that a derived class can clear its own part.
void QuestBase::clear()
{
    level = -1;
    seed = 0;
    definition = nullptr;
    count = 0;
    abandonable = true;
    xpReward = moneyReward = 0;
    monsterType = nullptr;
    itemEntry = secondEntry = nullptr;
    levelFraction = 0.0f;
    levelId = secondLevelId = -1;
    failed = false;
    failReason = 0;
    obsolete = false;
    goals.clear();
    recruitLevel = 0;
    npcMale = secondNpcMale = false;
    targetCount = 0;
    subjectIndex = 0;
    textIndex = -1;
    cancelled = false;
    npcName.clear();
    secondNpcName.clear();
    needsRefresh = idle = false;
    reset();
}

// True means that a new quest was put in place. False covers three cases: the same level, seed and
// entry were already set, in which case the progress stays and newCount is ignored; the level was
// -1, which empties the quest; or the rules do not know the entry.
bool QuestBase::set(int newLevel, uint32_t newSeed, DatabaseEntry* entry, const Time& time, int newCount)
{
    // This test has to come before clear(), which wipes the values compared here. needsRefresh
    // forces a rebuild even when all three match.
    if (!needsRefresh && level == newLevel && seed == newSeed && getEntry() == entry)
        return false;
    clear();
    if (newLevel == -1)
        return false;
    level = newLevel;
    seed = newSeed;
    startTime = time;
    count = newCount;
    const GameRules* rules = GameRules::instance();
    definition = rules->getQuestDefinitionOfEntry(entry);
    if (!definition)
        return false;
    type = int32_t(definition->questType);
    if (definition->ForceLevel > 0)
        level = definition->ForceLevel;
    return true;
}

// Reseeding from the quest's own seed lets a copy repeat the same choices instead of receiving
// them. That holds as long as the draws keep their order: fraction, recruit level, subject, count,
// text. A draw added or moved here changes the later choices of quests that already have a seed.
void QuestBase::initialise(bool keepTarget)
{
    if (!definition)
        return;
    Random::seed(questStream, seed);
    levelFraction = Random::getFloat(1.0f, questStream);
    levelId = secondLevelId = -1;
    // keepTarget preserves a target the caller has already set, though Traps and Siege draw theirs
    // again below.
    if (!keepTarget)
        targetCount = 1;
    const QuestType kind = getType();
    const QuestDefinition& def = *definition;
    // Both ends are held to 1..100 before the draw. Level 98 with changes of -2 and +5 draws from
    // 96 to 100, not to 103.
    if (kind == QuestType::Recruit)
        recruitLevel = Random::getIntRange(clampInt(level + def.MinLevelChange, 1, 100),
                                           clampInt(level + def.MaxLevelChange, 1, 100), questStream);
    // The index depends on the number of NPCs at this moment as well as on the seed.
    if (isAnyOf(kind, {QuestType::DeadlyPoison, QuestType::Kidnapping, QuestType::Petrify, QuestType::Illness}))
        subjectIndex = Random::getInt(getNpcCount(), questStream);
    else if (isAnyOf(kind, {QuestType::PoisonedSupply, QuestType::Revenge}))
        subjectIndex = Random::getInt(def.TextList.count(), questStream);
    if (isAnyOf(kind, {QuestType::Traps, QuestType::Siege}))
        targetCount = Random::getIntRange(def.MinCount, def.MaxCount, questStream);
    // clang-format off
    const bool pickText = isAnyOf(
        kind, {QuestType::Boss, QuestType::KillMonsters, QuestType::UniqueMonsterSpotted, QuestType::Assassin,
               QuestType::MonsterQuestItem, QuestType::LevelQuestItem, QuestType::KillMonsterGroup,
               QuestType::RescueNpc, QuestType::ClearLevel, QuestType::ScoutLocation, QuestType::Delivery,
               QuestType::Uprising, QuestType::Renegade, QuestType::RenegadeAttack, QuestType::GhostRevenge,
               QuestType::Escort, QuestType::TreasureMap, QuestType::MonsterQuest, QuestType::Plague,
               QuestType::Thief, QuestType::Kidnapping, QuestType::Siege, QuestType::MonsterScout,
               QuestType::MonsterHunter, QuestType::WarAgainstBarbarians, QuestType::Meeting, QuestType::Trigger,
               QuestType::Debt, QuestType::Evidence, QuestType::Infestation});
    // clang-format on
    if (pickText && !def.TextList.empty())
        textIndex = Random::getInt(def.TextList.count(), questStream);
}

// A fixed Count wins, then an explicit MinCount and MaxCount, and last the monster's spawn chance
// times the multipliers. Chance 10 with multipliers 0.5 and 1.5 gives 5 to 15; without a monster
// type it is 2 to 2. The definition must be set.
void QuestBase::getCountRange(int& min, int& max) const
{
    const QuestDefinition& def = *definition;
    const float s = spawnChanceOf(monsterType);
    if (def.Count > 0) {
        min = max = def.Count;
    } else if (def.MinCount > 0 && def.MaxCount > 0) {
        min = def.MinCount;
        max = def.MaxCount;
    } else {
        min = spawnCount(s, def.MinCountMult, 2);
        // Passing min as the lower bound keeps the range from turning over: chance 3 with
        // multipliers 1 and 0.5 gives min 3, and the 1 computed for max is raised to 3.
        max = spawnCount(s, def.MaxCountMult, min);
    }
}

// Adds to the rewards and takes two draws from the stream, experience first and then money, so the
// number and order of calls affect everything drawn later. For n = 4, 10 to 15 points per monster
// and a rarity multiplier of 2, the draw is 40 to 60 and the reward 80 to 120.
void QuestBase::addReward(int n, int rarity)
{
    const QuestDefinition& def = *definition;
    const GameRules* rules = GameRules::instance();
    // A rarity outside the table counts as 1. Money below is not multiplied by rarity.
    const float xpMult = rarity >= 0 && rarity < monsterRarityCount ? rules->XpMultMonster[rarity] : 1.0f;
    xpReward += int32_t(
        float(Random::getIntRange(n * def.XpMinRewardPerMonster, n * def.XpMaxRewardPerMonster, questStream)) * xpMult);
    const float m = expectedMoneyDrop(level);
    moneyReward += int32_t(Random::getFloatRange(m * float(n) * def.MoneyRewardMinMultiplier,
                                                 m * float(n) * def.MoneyRewardMaxMultiplier, questStream));
}

// Starts from zero, so a second call replaces the first. A quest without goals is paid for
// targetCount at the given rarity; one with goals is paid goal by goal at each goal's own rarity,
// and the argument is ignored. The target counts must therefore be settled before the call.
void QuestBase::computeRewards(int rarity)
{
    xpReward = moneyReward = 0;
    if (goals.empty())
        addReward(targetCount, rarity);
    for (const QuestGoal& goal : goals)
        addReward(goal.targetCount, goal.rarity);
}

// Scales the target when the quest's level is a dungeon, rounding up: 7 with multiplier 1.5 is
// 10.5 and becomes 11.
void QuestBase::applyDungeonRule()
{
    const float mult = definition->DungeonCountMult;
    if (mult == 1.0f)
        return;
    QuestGame* game = getGame();
    if (!game || !game->isWorldBuilt()) {
        // Whether the level is a dungeon cannot be known yet. The flag makes a later set() with
        // the same arguments rebuild the quest instead of returning early.
        needsRefresh = true;
        return;
    }
    const int levelIndex = getLevelId();
    if (levelIndex != -1 && game->isDungeonLevel(levelIndex))
        targetCount = int32_t(std::ceil(float(targetCount) * mult));
}

// Derives targets, rewards, cost and deadline from the seed, the definition and what start()
// chose. Monster type and goals must be in place first, because counts come from their spawn
// chance and rewards from the goals.
void QuestBase::computeGoals()
{
    if (level == -1 || cancelled || !definition)
        return;
    const QuestDefinition& def = *definition;
    // Seeding again makes the results independent of how many numbers were drawn since initialise.
    Random::seed(questStream, seed);
    // This reward stands for types that reach the default case. Cases that call computeRewards
    // themselves start again from zero, with the stream already moved on by these draws.
    if (def.Boss)
        computeRewards(int(MonsterRarity::Boss));
    const float m = expectedMoneyDrop(level);
    switch (getType()) {
    case QuestType::KillMonsters:
    case QuestType::Recruit:
    case QuestType::Uprising:
    case QuestType::Infestation: {
        int min = 0, max = 0;
        getCountRange(min, max);
        targetCount = Random::getIntRange(min, max, questStream);
        // Must come before the rewards, so that the enlarged count of a dungeon is paid for.
        applyDungeonRule();
        computeRewards(0);
        break;
    }
    case QuestType::WarAgainstBarbarians: {
        targetCount = 1;
        // The reward is worked out while the target is still 1, so it does not grow with the
        // number of monsters drawn afterwards.
        computeRewards(0);
        const float s = spawnChanceOf(monsterType);
        const int min = spawnCount(s, def.MinCountMult, 1);
        targetCount = Random::getIntRange(min, spawnCount(s, def.MaxCountMult, min), questStream);
        break;
    }
    case QuestType::UniqueMonsterSpotted:
    case QuestType::Assassin:
    case QuestType::GhostRevenge:
    case QuestType::Revenge:
        targetCount = 1;
        computeRewards(int(MonsterRarity::Unique));
        break;
    case QuestType::MonsterScout:
    case QuestType::MonsterHunter:
    case QuestType::Renegade:
    case QuestType::RenegadeAttack:
    case QuestType::Thief:
    case QuestType::ScoutLocation:
    case QuestType::Trigger:
        targetCount = 1;
        computeRewards(0);
        break;
    case QuestType::KillMonsterGroup:
    case QuestType::Meeting:
        for (QuestGoal& goal : goals)
            goal.targetCount = 1;
        computeRewards(0);
        break;
    case QuestType::RescueNpc:
    case QuestType::Delivery:
    case QuestType::Escort:
    case QuestType::Kidnapping:
        targetCount = 1;
        computeRewards(0);
        // Drawn after the rewards from the same stream; the order matters for repeating the
        // result. With an expected drop of 20 and multipliers 2 and 3 the cost lies between 40 and
        // 60.
        cost = int32_t(Random::getFloatRange(def.CostMinMultiplier * m, def.CostMaxMultiplier * m, questStream));
        break;
    case QuestType::Siege:
        // The target was already drawn in initialise, so only the rewards remain.
        computeRewards(0);
        break;
    case QuestType::MonsterQuestItem:
    case QuestType::DeadlyPoison:
    case QuestType::Plague:
    case QuestType::Petrify:
    case QuestType::Illness:
    case QuestType::LevelQuestItem:
    case QuestType::PoisonedSupply: {
        int min = def.Count, max = def.Count;
        // Without a fixed Count, level items and poisoned supplies use the definition's plain
        // range, while the other types here scale with the monster's spawn chance and need at
        // least 1.
        if (def.Count <= 0) {
            if (getType() == QuestType::LevelQuestItem || getType() == QuestType::PoisonedSupply) {
                min = def.MinCount;
                max = def.MaxCount;
            } else {
                // A quest without its monster type draws from spawn chance 0.
                const float s = spawnChanceOf(monsterType);
                min = spawnCount(s, def.MinCountMult, 1);
                max = spawnCount(s, def.MaxCountMult, min);
            }
        }
        targetCount = Random::getIntRange(min, max, questStream);
        // Assigned directly instead of through computeRewards, so no rarity multiplier applies.
        xpReward = Random::getIntRange(targetCount * def.XpMinRewardPerMonster, targetCount * def.XpMaxRewardPerMonster,
                                       questStream);
        moneyReward = int32_t(Random::getFloatRange(m * float(targetCount) * def.MoneyRewardMinMultiplier,
                                                    m * float(targetCount) * def.MoneyRewardMaxMultiplier,
                                                    questStream));
        break;
    }
    case QuestType::ClearLevel:
        targetCount = Random::getIntRange(def.MinCount, def.MaxCount, questStream);
        computeRewards(0);
        break;
    case QuestType::MonsterQuest: {
        // Goals 0 and 1 are the set-up's; a copy without them has nothing to count.
        if (goals.count() >= 2) {
            const float s = spawnChanceOf(goals[0].monsterType);
            const int min = spawnCount(s, def.MinCountMult, 1);
            goals[0].targetCount = Random::getIntRange(min, spawnCount(s, def.MaxCountMult, min), questStream);
            // A target of 0 counts as reached in isComplete and adds nothing to the rewards below.
            goals[1].targetCount = 0;
        }
        computeRewards(0);
        break;
    }
    case QuestType::TutorialEquipWeapon:
    case QuestType::TutorialUseSlot:
    case QuestType::TutorialCovenantTrade:
    case QuestType::TutorialGetQuest:
        computeRewards(0);
        break;
    case QuestType::TutorialInvestigateHouse:
    case QuestType::TutorialTalkToQuestGivers:
    case QuestType::TutorialTalkToVendors: {
        const int n = getType() == QuestType::TutorialInvestigateHouse    ? 6
                      : getType() == QuestType::TutorialTalkToQuestGivers ? 3
                                                                          : 5;
        // One goal per step, each needing a single count. computeRewards then pays goal by goal,
        // so six goals make six separate draws of experience and money.
        goals.resize(size_t(n));
        for (QuestGoal& goal : goals)
            goal.targetCount = 1;
        computeRewards(0);
        break;
    }
    case QuestType::TreasureMap:
    case QuestType::Evidence:
    case QuestType::TownAttack:
        // Paid as for one monster, whatever targetCount says.
        addReward(1, 0);
        break;
    default:
        break;
    }
    // The time limit is drawn last and counted from startTime, not from now. A MaxTime of 0 or
    // less sets no deadline here, and without a game the difficulty is taken as 0.
    if (def.MaxTime > 0.0f) {
        float t = Random::getFloatRange(def.MinTime, def.MaxTime, questStream);
        if (def.UseDifficultyTimeMult) {
            const GameRules* rules = GameRules::instance();
            const QuestGame* game = getGame();
            const int difficulty = game ? game->getDifficultyLevel() : 0;
            t *= rules->getDifficultyTimeMult(CovenantDifficultyLevel(difficulty));
        }
        deadline = startTime + t;
    }
}

// The order is fixed: set finds the definition, initialise draws the choices, start picks the
// monsters and goals, and computeGoals counts and pays for them. The result of set is ignored
// because initialise and computeGoals return by themselves without a definition.
void QuestBase::create(int newLevel, uint32_t newSeed, DatabaseEntry* entry, const Time& time, int newCount,
                       QuestBase* parent)
{
    set(newLevel, newSeed, entry, time, newCount);
    initialise(false);
    start(false, parent, nullptr, nullptr);
    computeGoals();
}

// Differs from create in that start is given the subjects instead of a parent, and the count
// begins at 0.
void QuestBase::createAbout(int newLevel, uint32_t newSeed, DatabaseEntry* entry, const Time& time,
                            Entity* firstSubject, Entity* secondSubject)
{
    set(newLevel, newSeed, entry, time, 0);
    initialise(false);
    start(false, nullptr, firstSubject, secondSubject);
    computeGoals();
}

// Rebuilds the quest from the source's seed and then overwrites what start() chose with the
// source's own values. The source goes to start as the parent, whose parameter is not const, hence
// the cast.
void QuestBase::copyFrom(const QuestBase* other)
{
    if (!other)
        return;
    set(other->level, other->seed, other->getEntry(), other->startTime, 0);
    initialise(false);
    start(false, const_cast<QuestBase*>(other), nullptr, nullptr);
    id = other->id;
    monsterType = other->getGoalMonsterType(0);
    itemEntry = other->itemEntry;
    secondEntry = other->secondEntry;
    npcNameSeed = other->npcNameSeed;
    npcMale = other->npcMale;
    secondNpcNameSeed = other->secondNpcNameSeed;
    secondNpcMale = other->secondNpcMale;
    count = other->count;
    // The goals carry their progress along. When the source has none, whatever start() made is
    // kept.
    if (!other->goals.empty())
        goals = other->goals;
    // Has to follow the monster type and goals, which the counts depend on. Completing comes after
    // it, so a finished source gives a finished copy even if the targets came out higher here.
    computeGoals();
    if (other->isComplete())
        complete();
}

// A failed quest is not complete, whatever its counts. With goals, all must be reached and count
// is ignored: 3 of 3 and 1 of 2 is unfinished, while a goal with target 0 is met from the start.
bool QuestBase::isComplete() const
{
    if (failed)
        return false;
    if (goals.empty())
        return count >= targetCount;
    for (const QuestGoal& goal : goals)
        if (goal.count < goal.targetCount)
            return false;
    return true;
}

// Failure counts as progress too, while a war against barbarians reports none whatever its count.
bool QuestBase::hasProgress() const
{
    if (getType() == QuestType::WarAgainstBarbarians)
        return false;
    if (count > 0 || failed)
        return true;
    for (const QuestGoal& goal : goals)
        if (goal.count > 0)
            return true;
    return false;
}

float QuestBase::getSecondsLeft(const Time& now) const
{
    if (!(deadline > now))
        return 0.0f;
    const Time d = deadline - now;
    // One day, 2 hours, 3 minutes and 4 seconds is 26 hours, then 1563 minutes, then 93784
    // seconds.
    return float((d.days * 24 + d.hours) * 60 + d.minutes) * 60.0f + d.seconds;
}

// The first rule that applies wins: the deepest index for AlwaysMaxLevel, the town, the type's own
// rule, the default area, and finally a pick by difficulty. The pick uses the levelFraction drawn
// in initialise, not a new random number, so asking again does not reroll it.
void QuestBase::computeLevelIds()
{
    levelId = secondLevelId = -1;
    if (!definition || !definition->HasWorldLevel)
        return;
    const QuestDefinition& def = *definition;
    // A client's copy of a quest has no game to ask.
    const QuestGame* game = getGame();
    if (!game)
        return;
    if (def.AlwaysMaxLevel) {
        levelId = game->getLevelCount() - 1;
        return;
    }
    if (def.InTown) {
        levelId = 0;
        return;
    }
    switch (getType()) {
    case QuestType::Escort:
        // Both ends use the same fraction but difficulties one apart: a level 10 escort starts on
        // a level for 9 and ends on one for 10.
        levelId = game->pickLevelForDifficulty(level - 1, levelFraction, false);
        secondLevelId = game->pickLevelForDifficulty(level, levelFraction, false);
        return;
    case QuestType::TownAttack:
    case QuestType::Thief:
    case QuestType::Assassin:
    case QuestType::MonsterScout:
    case QuestType::RenegadeAttack:
    case QuestType::Debt:
    case QuestType::Infestation:
        levelId = secondLevelId = 0;
        return;
    case QuestType::Siege:
        levelId = 1;
        return;
    default:
        break;
    }
    if (def.DefaultArea)
        levelId = game->findLevelOfAreaEntry(def.DefaultArea);
    else
        levelId = game->pickLevelForDifficulty(level + def.LevelBonus, levelFraction, def.AboveGroundOnly);
}

// The index is cached, with -1 for not known. A quest without a world level, or without a game to
// ask, is therefore tried again on the next call.
int QuestBase::getLevelId(bool force)
{
    if (levelId == -1 || force)
        computeLevelIds();
    return levelId;
}

int QuestBase::getSecondLevelId(bool force)
{
    // Tests levelId, not secondLevelId, because -1 is the normal second value of a quest with one
    // level.
    if (levelId == -1 || force)
        computeLevelIds();
    return secondLevelId;
}

bool QuestBase::isOnLevel(int levelIndex)
{
    if (!isValid() || failed || isComplete() || getType() == QuestType::Traps ||
        getType() == QuestType::WanderingVendor)
        return false;
    // Must run before secondLevelId is read below, since it fills in both.
    const int first = getLevelId();
    if (first == -1)
        return false;
    return first == levelIndex || secondLevelId == levelIndex;
}

// Only the listed types keep a monster per goal. For the others, and for an index outside the
// goals, the quest's single monster type is returned.
MonsterType* QuestBase::getGoalMonsterType(int index) const
{
    const bool goalList = isAnyOf(getType(), {QuestType::KillMonsterGroup, QuestType::MonsterQuest, QuestType::War,
                                              QuestType::Meeting});
    if (goalList && index >= 0 && index < goals.count())
        return goals[size_t(index)].monsterType;
    return monsterType;
}

int QuestBase::getMinLevel() const
{
    return level + (definition ? definition->MinLevelChange : 0);
}

int QuestBase::getMaxLevel() const
{
    return level + (definition ? definition->MaxLevelChange : 0);
}

int QuestBase::getScore() const
{
    return definition ? definition->ScoreBase + definition->ScorePerCount * targetCount : 0;
}

// Rounds down, not towards zero: 2.5 becomes 2, but -1.5 becomes -2.
int QuestBase::getReputationReward(int playerLevel) const
{
    const GameRules* rules = GameRules::instance();
    if (!definition)
        return 0;
    return int(
        std::floor(float(definition->ReputationChangeSuccess) * rules->getLevelDifferenceMult(playerLevel, level)));
}

// An exact bit is returned as it stands and ignores base; otherwise bit 7 with base 100 gives 107.
// -1 means that the quest has no bit.
int QuestBase::getSolvedBit(int base) const
{
    if (!definition)
        return -1;
    if (definition->QuestSolvedBitExact != -1)
        return definition->QuestSolvedBitExact;
    if (definition->QuestSolvedBit == -1)
        return -1;
    return base + definition->QuestSolvedBit;
}

bool QuestBase::hasSolvedBit() const
{
    return definition && (definition->QuestSolvedBit != -1 || definition->QuestSolvedBitExact != -1);
}

bool QuestBase::isBoss() const
{
    return definition && definition->Boss;
}

DatabaseEntry* QuestBase::getEntry() const
{
    return definition ? definition->getEntry() : nullptr;
}

int QuestBase::getDefinitionId() const
{
    const DatabaseEntry* entry = getEntry();
    return entry ? entry->getId() : -1;
}

// False can also mean that waiting does not matter: apart from debts, a quest without a gather
// success chance is refused however old it is.
bool QuestBase::isWaitOver(float seconds, const Time& now) const
{
    if (!definition || !(definition->NpcGatherSuccessChance > 0.0f || getType() == QuestType::Debt))
        return false;
    return (startTime + seconds) < now;
}

// For the monster item types the wanted entry is that of the monster type itself; the other two
// compare itemEntry. Once the target is reached, further items count only if the definition has
// CanPickupExtra.
bool QuestBase::isQuestItemEntry(const DatabaseEntry* entry) const
{
    if (failed || !definition || (!definition->CanPickupExtra && count >= targetCount))
        return false;
    if (isAnyOf(getType(), {QuestType::MonsterQuestItem, QuestType::DeadlyPoison, QuestType::Petrify, QuestType::Plague,
                            QuestType::Illness}))
        return monsterType && entry && monsterType->getEntry() == entry;
    if (isAnyOf(getType(), {QuestType::LevelQuestItem, QuestType::PoisonedSupply}))
        return itemEntry && entry == itemEntry;
    return false;
}

// Stops at the target even when CanPickupExtra is set, unlike isQuestItemEntry.
bool QuestBase::wantsItemOfMonsterType(const MonsterType* kind) const
{
    return count < targetCount &&
           isAnyOf(getType(), {QuestType::MonsterQuestItem, QuestType::DeadlyPoison, QuestType::Petrify,
                               QuestType::Plague, QuestType::Illness}) &&
           monsterType && monsterType == kind;
}

float QuestBase::getMonsterRarityMultiplier(int levelIndex, const MonsterType* kind)
{
    if (definition && getLevelId() == levelIndex && monsterType == kind)
        return definition->MonsterRarityMultiplier;
    return 1.0f;
}

namespace {

// A single text wins over the list. With an unusable index, such as the initial -1, the empty
// single text is returned. The reference points into the definition's data.
const String& pickTemplate(const String& single, const Array<String>& list, int index)
{
    if (!single.empty() || index < 0 || index >= list.count())
        return single;
    return list[size_t(index)];
}

const String& emptyText()
{
    // Static, because callers receive a reference that must outlive the call.
    static const String empty;
    return empty;
}

}  // namespace

const String& QuestBase::getTextTemplate() const
{
    return definition ? pickTemplate(definition->Text, definition->TextList, textIndex) : emptyText();
}

const String& QuestBase::getTitleTemplate() const
{
    return definition ? pickTemplate(definition->TitleText, definition->TitleList, textIndex) : emptyText();
}

// The last step may overshoot: 4 of 5 plus 3 gives 7, which isComplete accepts because it tests
// for at least the target.
void QuestBase::addProgress(int n)
{
    if (count < targetCount)
        count += n;
}

// Returns true when the kill counted. A kill of goal 0's type is judged by the quest type's rules;
// other kills can count towards clearing a level or towards a further goal.
bool QuestBase::addKill(const MonsterType* killed, int killLevelId)
{
    if (failed || !killed || !definition || isComplete() || !canAddToProgress())
        return false;
    const QuestType kind = getType();
    const MonsterType* goalType = getGoalMonsterType(0);
    bool counts = false;
    // A variant of the wanted monster is matched through its normal version.
    const MonsterType* killedBase = const_cast<MonsterType*>(killed)->getNormalVersion();
    if (goalType && (killed == goalType || killedBase == goalType)) {
        // These two types demand that the kill happened on the quest's own level; the next group
        // accepts it anywhere.
        if (isAnyOf(kind, {QuestType::Uprising, QuestType::WarAgainstBarbarians})) {
            counts = killLevelId == getLevelId();
        } else if (definition->Boss || isAnyOf(kind, {QuestType::KillMonsters, QuestType::UniqueMonsterSpotted,
                                                      QuestType::Recruit, QuestType::Assassin})) {
            counts = true;
        } else if (kind == QuestType::MonsterQuest) {
            // Stricter than the match above: the exact type is needed, not a variant, and the
            // level matters only with SpecificLevel. Progress goes to goal 0 and leaves count
            // alone.
            if (!goals.empty() && killed == goals[0].monsterType && goals[0].count < goals[0].targetCount &&
                (!definition->SpecificLevel || killLevelId == getLevelId())) {
                ++goals[0].count;
                return true;
            }
            return false;
        } else {
            return false;
        }
    } else {
        if (kind == QuestType::ClearLevel && killLevelId == getLevelId()) {
            // Inanimate monsters do not count towards clearing a level.
            counts = !(killed->archetype && killed->archetype->Inanimate);
            if (!counts)
                return false;
        } else {
            if (goals.empty() || kind == QuestType::Meeting)
                return false;
            for (QuestGoal& goal : goals) {
                // One kill feeds one goal. Two goals of the same type fill one after the other, as
                // a full one is passed over.
                if (goal.monsterType == killed && goal.count < goal.targetCount) {
                    ++goal.count;
                    counts = true;
                    break;
                }
            }
        }
    }
    if (counts && count < targetCount)
        ++count;
    return counts;
}

// Takes the higher value rather than the sum, since both sides may have counted the same kills: 3
// and 5 give 5. Goals are matched by position, so lists of different length are left alone.
void QuestBase::mergeProgress(const QuestBase* other)
{
    if (!other)
        return;
    count = std::max(count, other->count);
    if (!goals.empty() && goals.count() == other->goals.count())
        for (size_t i = 0; i < goals.size(); ++i)
            goals[i].count = std::max(goals[i].count, other->goals[i].count);
}

// Names have a seed of their own but share questStream. Calling this in the middle of initialise
// or computeGoals would change the draws that follow.
void QuestBase::seedNameRandom() const
{
    Random::seed(questStream, npcNameSeed);
}

// Checks the index so that the virtual getNpcName is not called with one out of range;
// getNpcTypeAt does the same for types.
String QuestBase::getNpcNameAt(int index) const
{
    if (index < 0 || index >= getNpcCount())
        return String();
    return getNpcName(index);
}

NpcType QuestBase::getNpcTypeAt(int index) const
{
    if (index < 0 || index >= getNpcCount())
        return NpcType::None;
    return getNpcType(index);
}
