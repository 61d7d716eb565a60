// The world's quests (QuestBoard.h): the slots, the making of quests, the
// scheduler, the players' copies, the kills and the world file's quest block.

#include "game/QuestBoard.h"

#include <algorithm>
#include <cmath>

#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestRecord.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"
#include "world/spawn/WorldModifier.h"

namespace {

// No world keeps more quest slots than this; a file naming more is damaged.
constexpr uint32_t maxQuestSlots = 4096;

// Callers pass slots of the player list unchecked and test the result instead, so an empty slot is
// simply skipped.
Player* asPlayer(Entity* entity)
{
    return Player::cast(entity);
}

// The player's copy is of this game quest: same slot, definition, level and seed.
bool recordIsOf(const QuestRecord& record, const Quest& quest)
{
    // The slot number alone is not enough, because addQuest reuses freed slots. A copy of an
    // earlier quest in slot 3 must not match the new quest there, and the definition, level and
    // seed tell them apart.
    return record.isValid() && record.id == quest.id && record.definitionId == quest.getDefinitionId() &&
           record.level == quest.level && record.seed == quest.seed;
}

// Without a world this is 0, which as a lower bound lifts nothing but a negative level.
int worldMinDifficulty()
{
    const World* world = World::instance();
    return world ? world->getMinLevelDifficulty() : 0;
}

int worldMaxDifficulty()
{
    const World* world = World::instance();
    return world ? world->getMaxLevelDifficulty() : 0;
}

}  // namespace

// Takes ownership of a freshly made quest: it either goes into a slot of the board or is deleted,
// and then null is returned. Unlike createQuest there is no second try for a cancelled quest, so
// callers have to accept null.
Quest* QuestBoard::keepMadeQuest(Quest* quest)
{
    if (!quest->definition || quest->definition->EventOnly || quest->cancelled) {
        if (quest->cancelled)
            quest->cleanUp();
        delete quest;
        return nullptr;
    }
    addQuest(quest, nullptr);
    return quest;
}

// ---------------------------------------------------------------- creation

Quest* QuestBoard::createQuest(DatabaseEntry* entry, Quest* parent, int level, bool levelFromWorld, bool hidden)
{
    GameRules* rules = GameRules::instance();
    // The swap happens once, before the tries, so every try below uses the same variant. When no
    // variant is picked, the entry itself stays in use.
    if (entry && entry->getInt("SpawnVariant") != 0 && entry->getFloat("VariantChance") == 0.0f)
        if (DatabaseEntry* variant = rules->pickQuestVariant(entry))
            entry = variant;
    const bool drawn = entry == nullptr;
    // Only a cancelled quest leads to another try. A drawn entry is drawn afresh each time, while
    // a given entry is tried again with a new level and seed. When the tries run out, the result
    // is null.
    for (int attempt = 0; attempt < schedule.createQuestTries; ++attempt) {
        DatabaseEntry* chosen = drawn
                                    ? rules->pickRandomQuestEntry(schedule.questExtraEntries,
                                                                  schedule.questExtraWeights, schedule.questExtraTotal)
                                    : entry;
        // A missing entry or one without a definition ends the whole call rather than costing one
        // try.
        if (!chosen || !rules->getQuestDefinitionOfEntry(chosen))
            return nullptr;
        auto* quest = new Quest;
        quest->hidden = hidden;
        // The level may be drawn too: drawn before the seed, whatever order
        // the compiler works out a call's arguments in.
        const int questLevel = computeQuestLevel(level, levelFromWorld);
        const uint32_t seed = Random::getUInt(0);
        quest->create(questLevel, seed, chosen, owner.clock.time, 0, parent);
        const QuestDefinition* def = quest->definition;
        if (!def) {
            delete quest;
            return nullptr;
        }
        if (def->EventOnly) {
            delete quest;
            return nullptr;
        }
        if (quest->cancelled) {
            quest->cleanUp();
            delete quest;
            continue;
        }
        // Only the player in slot 0 decides whether the quest counts as solved, by a flag chosen
        // for the world's difficulty. A negative bit means there is no such flag, and the quest is
        // kept.
        if (def->SkipIfSolved) {
            const Player* first = asPlayer(owner.getPlayers().get(0));
            const World* structure = World::instance();
            const int bit = quest->getSolvedBit(structure ? structure->getDifficulty() : 0);
            if (first && bit >= 0 && first->getPlayerFlag(bit)) {
                quest->cleanUp();
                Database* database = Database::instance();
                DatabaseEntry* next = database && !def->NextQuest.empty() ? database->getEntry(def->NextQuest)
                                                                          : nullptr;
                delete quest;
                // The follow-up passes through the same check, so a chain of solved quests is
                // walked until one is unsolved or has no successor. It starts without a parent, is
                // not hidden, and draws its level from the players.
                return next ? createQuest(next, nullptr, -1, false, false) : nullptr;
            }
        }
        addQuest(quest, parent);
        return quest;
    }
    return nullptr;
}

// Makes a quest around given entities, in a single try. The level always comes from the players'
// range, and as in createQuest it is drawn before the seed, which keeps the order of random draws
// fixed.
Quest* QuestBoard::createQuestAbout(DatabaseEntry* entry, Entity* subject, Entity* second)
{
    GameRules* rules = GameRules::instance();
    if (!entry || !rules->getQuestDefinitionOfEntry(entry))
        return nullptr;
    if (entry->getInt("SpawnVariant") != 0 && entry->getFloat("VariantChance") == 0.0f)
        if (DatabaseEntry* variant = rules->pickQuestVariant(entry))
            entry = variant;
    auto* quest = new Quest;
    const int questLevel = computeQuestLevel(-1, false);
    const uint32_t seed = Random::getUInt(0);
    quest->createAbout(questLevel, seed, entry, owner.clock.time, subject, second);
    return keepMadeQuest(quest);
}

// An empty or unknown name gives null, as does a quest that createQuest turns down. The level -1
// asks for a draw from the players' range.
Quest* QuestBoard::createQuestNamed(const String& entryName, Quest* parent)
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !entryName.empty() ? database->getEntry(entryName) : nullptr;
    return entry ? createQuest(entry, parent, -1, false, false) : nullptr;
}

Quest* QuestBoard::createQuestAboutNamed(const String& entryName, Entity* subject)
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !entryName.empty() ? database->getEntry(entryName) : nullptr;
    return entry ? createQuestAbout(entry, subject, nullptr) : nullptr;
}

// Puts the quest in the first free slot, or in a new one at the end, and the board owns it from
// then on. With slots 0 and 2 taken, the quest goes to slot 1 and the list does not grow.
void QuestBoard::addQuest(Quest* quest, Quest* parent)
{
    if (!quest)
        return;
    int slot = -1;
    for (int i = 0; i < list.count() && slot == -1; ++i)
        if (!list[size_t(i)])
            slot = i;
    if (slot == -1) {
        slot = list.count();
        list.push_back(nullptr);
    }
    list[size_t(slot)] = quest;
    // The id must be set before the quest is handed to players, since recordIsOf compares it with
    // the id in their copies.
    quest->id = slot;
    quest->announce(parent, false);
    if (quest->definition && quest->definition->AutoGiveToPlayer)
        for (Entity* player : players)
            if (player)
                giveQuestToPlayer(player, quest);
}

Quest* QuestBoard::getQuest(int slot) const
{
    return slot >= 0 && slot < list.count() ? list[size_t(slot)] : nullptr;
}

// Cleans up and deletes the quest, leaving its slot empty so that the other quests keep their
// numbers. Players' records are not touched here; solveQuest clears them itself before it calls
// this.
void QuestBoard::removeQuest(int slot)
{
    Quest* quest = getQuest(slot);
    if (!quest)
        return;
    quest->beingRemoved = true;
    // The quest is still in its slot while it cleans up, so a lookup by slot made from there finds
    // it, already marked as being removed.
    quest->cleanUp();
    list[size_t(slot)] = nullptr;
    delete quest;
}

// Held means that some player's record matches in full, not merely that it names this slot. An
// empty slot is held by nobody.
bool QuestBoard::isQuestHeld(int slot) const
{
    const Quest* quest = getQuest(slot);
    if (!quest)
        return false;
    for (Entity* entity : players)
        if (const Player* player = asPlayer(entity))
            for (const QuestRecord& record : player->quests)
                if (recordIsOf(record, *quest))
                    return true;
    return false;
}

bool QuestBoard::isQuestCompletedByPlayer(int slot) const
{
    const Quest* quest = getQuest(slot);
    return quest && quest->isComplete() && isQuestHeld(slot);
}

// A quest some player still has a copy of stays on the board, so that the record keeps a quest to
// refer to.
void QuestBoard::removeQuestIfUnheld(int slot)
{
    if (!isQuestHeld(slot))
        removeQuest(slot);
}

// Marks the quest complete before any player gets it, so a copy handed out at this point already
// shows the finished state. Players who held it before are brought up to date by the refresh at
// the end.
void QuestBoard::completeQuest(int slot)
{
    Quest* quest = getQuest(slot);
    if (!quest)
        return;
    quest->complete();
    if (quest->definition && quest->definition->AutoGiveToPlayerWhenCompleted)
        for (Entity* player : players)
            if (player)
                giveQuestToPlayer(player, quest);
    refreshPlayerQuests(slot);
}

// Ends a quest in success: the victory figures are updated, the solver is rewarded, every player's
// copy is cleared, and the quest is deleted. Any pointer to the quest is dead after this call.
void QuestBoard::solveQuest(Entity* player, int slot)
{
    Quest* quest = getQuest(slot);
    if (!quest)
        return;
    ++owner.victory.questsSolved;
    // The score is the level plus bonuses. A level 10 epic boss quest scores 10 + 2 + 3 = 15. The
    // boss and type bonuses exclude each other, so a boss quest never gets the group bonus as
    // well.
    int score = quest->level;
    if (quest->definition && quest->definition->Epic)
        score += 2;
    if (quest->isBoss())
        score += 3;
    else if (quest->getType() == QuestType::KillMonsterGroup)
        score += 2;
    else if (quest->getType() == QuestType::UniqueMonsterSpotted)
        score += 1;
    // On an equal score the later quest takes over the title.
    if (score >= owner.victory.hardestQuestScore) {
        owner.victory.hardestQuestScore = score;
        owner.victory.hardestQuestTitle = quest->getTextTemplate();
    }
    // The solver is rewarded before the quest lets go of its people.
    quest->giveRewards(player);
    quest->solve(player);
    // Every player hears of the solve: its copy is handed in, and the count
    // of solved quests grows whether it held one or not.
    for (Entity* entity : players)
        if (Player* holder = asPlayer(entity)) {
            for (QuestRecord& record : holder->quests)
                if (recordIsOf(record, *quest))
                    record.clear();
            holder->funStats.changeStat(int(CharacterFunStat::QuestsSolved), 1);
        }
    // This has to come last, as the loop above still compares the records with the quest.
    removeQuest(slot);
}

// Counts the failure even when the slot is empty, in which case it goes to the unflagged count.
// Only an obsolete quest is counted as flagged.
void QuestBoard::notifyQuestFailed(int slot)
{
    const Quest* quest = getQuest(slot);
    if (quest && quest->obsolete)
        ++owner.victory.questsFailedFlagged;
    else
        ++owner.victory.questsFailed;
    if (!quest)
        return;
    for (Entity* entity : players)
        if (Player* holder = asPlayer(entity))
            for (QuestRecord& record : holder->quests)
                if (recordIsOf(record, *quest)) {
                    // Just the outcome is copied. Progress in the record stays as the last refresh
                    // left it.
                    record.failed = quest->failed;
                    record.obsolete = quest->obsolete;
                    record.failReason = quest->failReason;
                }
}

// The players' copies must learn of the failure first, because the removal may delete the quest
// the outcome is read from. A quest still held stays on the board.
void QuestBoard::endQuest(int slot)
{
    notifyQuestFailed(slot);
    removeQuestIfUnheld(slot);
}

void QuestBoard::deleteQuests()
{
    // The world these quests lived in is gone: nothing of it is cleaned up.
    for (Quest*& quest : list) {
        delete quest;
        quest = nullptr;
    }
    // Dropping the slots themselves makes numbering start again at 0 for the next quest added.
    list.clear();
}

// ---------------------------------------------------------------- scheduling

int QuestBoard::computeQuestLevel(int level, bool levelFromWorld) const
{
    // Here the players' levels play no part, and the asked level is only lifted to the world's
    // minimum. There is no upper limit, so callers that want one apply it beforehand, as
    // createEpicQuest does.
    if (levelFromWorld)
        return std::max(level, worldMinDifficulty());
    int lowest = 0, highest = 0;
    bool any = false;
    for (Entity* player : players) {
        if (!player)
            continue;
        const int l = player->getStat(CharacterStat::Level);
        lowest = any ? std::min(lowest, l) : l;
        highest = any ? std::max(highest, l) : l;
        any = true;
    }
    // With nobody present there is no range to draw from. The asked level is used as it is, and -1
    // or any other negative level becomes 0.
    if (!any)
        return level > 0 ? level : 0;
    // The range runs from a little below the weakest player to the strongest or above. With
    // players at 8 and 12, an easy difference of 2, hard quests from level 10 with a difference of
    // 3, and a world of 1 to 50, it is 6 to 15.
    int low = lowest - schedule.easyQuestLevelDiff;
    low = std::max(low, worldMinDifficulty());
    low = std::min(low, worldMaxDifficulty());
    // This comes after the world's limits, so the low end is at least 1 even when the world's
    // maximum is 0.
    low = std::max(low, 1);
    int high = highest;
    if (highest >= schedule.minLevelForHardQuests)
        high += schedule.hardQuestLevelDiff;
    high = std::min(high, worldMaxDifficulty());
    if (level == -1)
        return Random::getIntRange(low, high, 0);
    // An asked level is clamped instead of drawn. In a range of 6 to 15, level 4 becomes 6, level
    // 20 becomes 15 and level 9 stays.
    return level < low ? low : std::min(level, high);
}

// Counts just the quests whose definition marks them as active. Both the chance of a new quest and
// the removal of old ones depend on this number.
int QuestBoard::countActiveQuests() const
{
    int n = 0;
    for (const Quest* quest : list)
        if (quest && quest->definition && quest->definition->ActiveQuest)
            ++n;
    return n;
}

// Runs one tick of the board: initial quests if still due, then new quests and events when their
// timers expire, then the removal of an old quest, the restart of the timers, and last the update
// of each quest. While no player is present none of it happens.
void QuestBoard::updateQuestScheduler(float dt)
{
    if (owner.getPlayers().count() == 0)
        return;
    if (schedule.initialQuestsPending)
        createInitialQuests();
    if (schedule.newQuestTimer.isExpired()) {
        const int open = countActiveQuests();
        float chance = 0.0f;
        // The first threshold above the open count picks the chance at the same index. With
        // thresholds 3 and 6 and chances 0.5 and 0.2, 4 open quests give 0.2, while 6 or more give
        // 0.
        for (int i = 0; i < schedule.questThresholds.count(); ++i)
            if (open < schedule.questThresholds[size_t(i)]) {
                chance = i < schedule.questChances.count() ? schedule.questChances[size_t(i)] : 0.0f;
                break;
            }
        if (owner.adventureBegun) {
            const float m = owner.getTuning().getModifiedNumber(ModifiedNumberType::Quests, chance);
            // A chance of 0 is turned down before the draw, so it uses up no random number.
            if (m > 0.0f && m > Random::getFloat(1.0f, 0))
                createQuest(nullptr, nullptr, -1, false, false);
        }
        // The arrivals hang on the timer alone, not on the chance above or on the adventure having
        // begun.
        createNpcArrivalQuest(NpcType::Warmaster, "QuestNewNpcWarmasterWait");
        createNpcArrivalQuest(NpcType::Apothecary, "QuestNewNpcApothecaryWait");
        createNpcArrivalQuest(NpcType::Steward, "QuestNewNpcStewardWait");
    }
    if (schedule.newEventTimer.isExpired()) {
        if (owner.adventureBegun) {
            const float m = owner.getTuning().getModifiedNumber(ModifiedNumberType::Events, schedule.eventChance);
            if (m > 0.0f && m > Random::getFloat(1.0f, 0))
                createEvent();
        }
        // The lottery shares the event timer, and is drawn even when no event comes of it.
        owner.lottery.drawLottery();
    }
    // Must stay ahead of the restart below: it looks at whether its own timer has expired, and a
    // restarted timer would hide that.
    deleteOldQuests();
    // A timer of one fixed length starts again without a draw.
    for (Timer* timer : {&schedule.newQuestTimer, &schedule.newEventTimer, &schedule.deleteOldQuestsTimer})
        if (!timer->isActive() || timer->isExpired()) {
            if (timer->getMinTime() == timer->getMaxTime())
                timer->start(timer->getMinTime());
            else
                timer->restart();
        }
    // Level -1 marks that no place has been offered yet. Clearing it before the quests update lets
    // this tick's offers compete afresh in offerTownPosition.
    nearestTownQuestPosition = Position(-1, Vector2(0.0f, 0.0f));
    // Quests added by this walk wait for the next tick.
    const int slots = list.count();
    for (int i = 0; i < slots; ++i)
        if (Quest* quest = getQuest(i))
            quest->update(dt, nullptr);
}

// Keeps the offered place nearest to the town's default position. Places off level 0 are ignored,
// and the first valid offer since the last reset is taken without comparing.
void QuestBoard::offerTownPosition(const Position& place)
{
    if (place.level != 0)
        return;
    if (nearestTownQuestPosition.level != 0) {
        nearestTownQuestPosition = place;
        return;
    }
    // Without a town spot in the world the town level's origin stands in.
    Position reference = owner.getWorld()->getDefaultTownPosition();
    if (reference.level != 0)
        reference = Position(0, Vector2(0.0f, 0.0f));
    // Strictly nearer is required, so of two places equally far from the reference the one offered
    // first stays.
    if (place.getDistanceTo(reference) < nearestTownQuestPosition.getDistanceTo(reference))
        nearestTownQuestPosition = place;
}

// Fills a new world with its first quests, once. Every way out clears the pending flag, since
// otherwise the scheduler would run this again on the next tick.
void QuestBoard::createInitialQuests()
{
    // A world that was not newly created gets no initial quests, only the flag cleared.
    if (!owner.isWorldCreated()) {
        schedule.initialQuestsPending = false;
        return;
    }
    creatingInitialQuests = true;
    owner.announceWorldModifiers();
    // A town with hardly anyone left starts with its own quest and no other.
    if (owner.getContext().questHost.countLivingTownNpcs() <= 2 &&
        createQuestAboutNamed("BaseQuestTownDestroyed", nullptr)) {
        schedule.initialQuestsPending = false;
        creatingInitialQuests = false;
        return;
    }
    const int lo = worldMinDifficulty();
    // The modified count is rounded up: a draw of 3 raised by the tuning to 3.3 makes 4 quests.
    // The count is one of tries, as createQuest may return null.
    const int count = int(std::ceil(owner.getTuning().getModifiedNumber(
        ModifiedNumberType::StartingQuests,
        float(Random::getIntRange(getMinInitialQuests(lo), getMaxInitialQuests(lo), 0)))));
    // Levels here follow the world's minimum and not the players. With a minimum of 10 and offsets
    // of 0 and 4, each quest gets its own draw between 10 and 14.
    auto drawLevel = [this, lo] {
        return Random::getIntRange(lo + schedule.initialQuestsMinLevelOffset, lo + schedule.initialQuestsMaxLevelOffset,
                                   0);
    };
    for (int i = 0; i < count; ++i)
        createQuest(nullptr, nullptr, drawLevel(), true, false);
    for (const String& name : schedule.beginningQuests)
        createQuestNamed(name, nullptr);
    if (const World* structure = World::instance())
        for (int i = 0; i < structure->getNumBeginningQuests(); ++i)
            createQuestNamed(structure->getBeginningQuest(i), nullptr);
    // As with solved quests, the player in slot 0 alone decides whether the tutorial quest is
    // given.
    if (const Player* first = asPlayer(owner.getPlayers().get(0));
        first && !first->getPlayerFlag(PlayerFlag::TutorialFinished))
        createQuestOfType(QuestType::TutorialEquipWeapon, nullptr, -1);
    createQuestsFromUserVars();
    // A world that would count as won from its start gets unique monsters to hunt.
    if (GameRules::instance()->WinConditionAllWorldQuestsSolved && owner.victory.checkWinConditions(true))
        if (DatabaseEntry* spotted = Database::instance()->getEntry("QuestUniqueMonsterSpotted"))
            for (int i = 0; i < 100 && owner.victory.checkWinConditions(true); ++i)
                createQuest(spotted, nullptr, drawLevel(), true, false);
    schedule.initialQuestsPending = false;
    creatingInitialQuests = false;
    // Runs after the others, because it sets its level by the highest quest already on the board.
    createEpicQuest();
}

// The table gives the count of the first row whose maximum level is not below the asked one. With
// rows 10 and 20, level 12 uses the second row. Tables of unequal length, or a level above the
// last row, fall back to the plain setting.
int QuestBoard::getMinInitialQuests(int level) const
{
    if (schedule.initialQuestsMaxLevels.count() == schedule.minInitialQuestsByLevel.count())
        for (int i = 0; i < schedule.initialQuestsMaxLevels.count(); ++i)
            if (schedule.initialQuestsMaxLevels[size_t(i)] >= level)
                return schedule.minInitialQuestsByLevel[size_t(i)];
    return schedule.minInitialQuests;
}

// The row search is the same as for the minimum, but the length check is made against this table,
// so one of the two may fall back while the other does not.
int QuestBoard::getMaxInitialQuests(int level) const
{
    if (schedule.initialQuestsMaxLevels.count() == schedule.maxInitialQuestsByLevel.count())
        for (int i = 0; i < schedule.initialQuestsMaxLevels.count(); ++i)
            if (schedule.initialQuestsMaxLevels[size_t(i)] >= level)
                return schedule.maxInitialQuestsByLevel[size_t(i)];
    return schedule.maxInitialQuests;
}

void QuestBoard::createQuestsFromUserVars()
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    if (!vars)
        return;
    Array<UserVar*> found;
    vars->collectByPrefix("Quest_", found);
    // The six characters dropped are the prefix: a true variable named Quest_Foo creates the quest
    // named Foo. Variables that are false are passed over.
    for (UserVar* var : found)
        if (var && var->getBool())
            createQuestNamed(var->getName().substringFrom(6), nullptr);
}

// Makes sure that the highest quest is an epic one. If the highest so far is not, an epic quest is
// placed one level above it, so with a highest of 12 the new one asks for 13, held to the world's
// maximum.
void QuestBoard::createEpicQuest()
{
    GameRules* rules = GameRules::instance();
    const Quest* highest = nullptr;
    for (const Quest* quest : list)
        if (quest && (!highest || quest->level > highest->level))
            highest = quest;
    // Quests of equal level are represented by the one in the lowest slot, as the search above
    // replaces it only for a higher level.
    if (highest && highest->definition && highest->definition->Epic)
        return;
    const int level = std::min(highest ? highest->level + 1 : 1, worldMaxDifficulty());
    // Entries are drawn from the usual pool until an epic one turns up and can be made. The limit
    // keeps a pool without epic quests from looping forever, and then no quest is added.
    for (int attempt = 0; attempt < 100; ++attempt) {
        DatabaseEntry* entry = rules->pickRandomQuestEntry(schedule.questExtraEntries, schedule.questExtraWeights,
                                                           schedule.questExtraTotal);
        const QuestDefinition* def = entry ? rules->getQuestDefinitionOfEntry(entry) : nullptr;
        if (def && def->Epic && createQuest(entry, nullptr, level, true, false))
            return;
    }
}

// ---------------------------------------------------------------- events, arrivals and the town

Quest* QuestBoard::createEvent()
{
    // Works like a drawn quest but picks from the event entries with their own extra weights.
    // There is one try only, so a cancelled event is dropped until the timer next allows one.
    GameRules* rules = GameRules::instance();
    DatabaseEntry* entry = rules->pickRandomEventEntry(schedule.eventExtraEntries, schedule.eventExtraWeights,
                                                       schedule.eventExtraTotal);
    if (!entry || !rules->getQuestDefinitionOfEntry(entry))
        return nullptr;
    auto* quest = new Quest;
    const int questLevel = computeQuestLevel(-1, false);
    const uint32_t seed = Random::getUInt(0);
    quest->create(questLevel, seed, entry, owner.clock.time, 0, nullptr);
    return keepMadeQuest(quest);
}

namespace {

// The order of the rules' definitions decides when several share a type. Definitions without an
// entry are passed over, since a quest is created from its entry.
DatabaseEntry* firstEntryOfType(QuestType type)
{
    const GameRules* rules = GameRules::instance();
    for (const QuestDefinition* def : rules->questDefinitions)
        if (def && def->getEntry() && def->getQuestType() == type)
            return def->getEntry();
    return nullptr;
}

}  // namespace

Quest* QuestBoard::createQuestOfType(QuestType type, Quest* parent, int level)
{
    DatabaseEntry* entry = firstEntryOfType(type);
    return entry ? createQuest(entry, parent, level, false, false) : nullptr;
}

Quest* QuestBoard::createQuestAboutOfType(QuestType type, Entity* subject, Entity* second)
{
    DatabaseEntry* entry = firstEntryOfType(type);
    return entry ? createQuestAbout(entry, subject, second) : nullptr;
}

// A failed quest does not count as found, even if it still fills a slot because a player holds it.
// A null entry finds nothing.
Quest* QuestBoard::findQuestOfDefinition(const DatabaseEntry* entry) const
{
    for (Quest* quest : list)
        if (quest && entry && quest->getEntry() == entry && !quest->failed)
            return quest;
    return nullptr;
}

void QuestBoard::createNpcArrivalQuest(NpcType type, const char* entryName)
{
    // The quest is made only when nobody living fills the role and the role's slot can be used. A
    // dead holder counts as absent.
    const Actor* npc = owner.getContext().town.npcOfType(type);
    if ((npc && npc->isAlive()) || !owner.getContext().questHost.isNpcTypeSlotUsable(type))
        return;
    createQuestNamed(entryName, nullptr);
}

// ---------------------------------------------------------------- what the spawning asks of the quests

float QuestBoard::getQuestRarityMult(int levelIndex, const MonsterType* type) const
{
    // The factors of all valid quests multiply, so 2 and 0.5 cancel out to 1, and a single 0
    // brings the result to 0. Without quests the rarity is unchanged.
    float mult = 1.0f;
    for (Quest* quest : list)
        if (quest && quest->isValid())
            mult *= quest->getMonsterRarityMultiplier(levelIndex, type);
    return mult;
}

// Reacts to a unique or legend monster that turned up by itself: it becomes the subject of a
// quest, unless a quest already uses its type, and then it is removed.
void QuestBoard::handleSpawnedMonster(Actor* actor, const MonsterType* requested)
{
    const MonsterType* type = actor ? actor->getMonsterType() : nullptr;
    if (!type || !(type->isUnique() || type->isLegend()))
        return;
    // When the spawn asked for such a type by name, the monster was wanted, so it neither starts a
    // quest nor is removed.
    if (requested && (requested->isUnique() || requested->isLegend()))
        return;
    if (isQuestMonsterType(type)) {
        if (Event* removal = Entity::makeEvent(Entity::deleteEvent))
            actor->postEvent(removal, 0.0f);
        return;
    }
    createQuestAboutOfType(QuestType::UniqueMonsterSpotted, actor, nullptr);
}

// Entries, weights and total have to change together: the two arrays are matched by index, and the
// total is passed along with them to every draw. Unknown names and chances not above 0 change
// nothing.
void QuestBoard::addQuestExtraChance(const String& entryName, float chance, bool forEvents)
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !entryName.empty() ? database->getEntry(entryName) : nullptr;
    if (!(chance > 0.0f) || !entry)
        return;
    (forEvents ? schedule.eventExtraEntries : schedule.questExtraEntries).push_back(entry);
    (forEvents ? schedule.eventExtraWeights : schedule.questExtraWeights).push_back(chance);
    (forEvents ? schedule.eventExtraTotal : schedule.questExtraTotal) += chance;
}

// Undoes one addQuestExtraChance. The chance is compared exactly, so it must be the very value
// that was added. If the same pair was added twice, only the first is taken out.
void QuestBoard::removeQuestExtraChance(const String& entryName, float chance, bool forEvents)
{
    Array<DatabaseEntry*>& entries = forEvents ? schedule.eventExtraEntries : schedule.questExtraEntries;
    Array<float>& weights = forEvents ? schedule.eventExtraWeights : schedule.questExtraWeights;
    for (int i = 0; i < entries.count() && i < weights.count(); ++i)
        if (entries[size_t(i)]->getName() == entryName && weights[size_t(i)] == chance) {
            entries.erase(entries.begin() + i);
            weights.erase(weights.begin() + i);
            (forEvents ? schedule.eventExtraTotal : schedule.questExtraTotal) -= chance;
            return;
        }
}

// Removes at most one quest per expiry of its timer, and only when the active quests have reached
// the threshold.
void QuestBoard::deleteOldQuests()
{
    int lowestPlayer = 0;
    bool any = false;
    for (Entity* player : players)
        if (player) {
            const int l = player->getStat(CharacterStat::Level);
            lowestPlayer = any ? std::min(lowestPlayer, l) : l;
            any = true;
        }
    if (!any || !schedule.deleteOldQuestsTimer.isExpired() || countActiveQuests() < schedule.deleteOldQuestsThreshold)
        return;
    int chosen = -1;
    for (int i = 0; i < list.count(); ++i) {
        const Quest* quest = getQuest(i);
        // A quest is spared if it is too close to the weakest player's level, held by someone or
        // tied to an open revenge quest. With the weakest player at 20 and a difference of 5,
        // levels up to 15 may go.
        if (!quest || !quest->definition || !quest->definition->CanRemoveFromAge ||
            quest->level > lowestPlayer - schedule.deleteOldQuestsLevelDiff || isQuestHeld(i) ||
            quest->hasOpenRevengeQuest())
            continue;
        // The lowest level goes first, and on a tie the lower slot.
        if (chosen == -1 || quest->level < getQuest(chosen)->level)
            chosen = i;
    }
    if (chosen != -1)
        removeQuest(chosen);
}

// ---------------------------------------------------------------- questions

bool QuestBoard::anyQuestOnLevel(int levelIndex) const
{
    for (Quest* quest : list)
        if (quest && quest->isOnLevel(levelIndex))
            return true;
    return false;
}

// The quest may already be on the board, so it is not compared with itself. Failed and completed
// quests still count as duplicates.
bool QuestBoard::isDuplicateQuest(const Quest* quest) const
{
    if (!quest || !quest->definition)
        return false;
    for (const Quest* other : list)
        if (other && other != quest && quest->isSameQuest(*other))
            return true;
    return false;
}

// Only quests still open count: a failed or completed one that concerns the entity is passed over,
// and the search goes on to later slots.
Quest* QuestBoard::findQuestForEntity(const Entity* entity, QuestType type) const
{
    if (!entity)
        return nullptr;
    for (Quest* quest : list)
        if (quest && quest->isValid() && quest->getType() == type && !quest->failed && !quest->isComplete() &&
            quest->concernsEntity(entity))
            return quest;
    return nullptr;
}

// A type is in use if the quest itself names it or any one of its goals does. Both
// handleSpawnedMonster and collectMonsterTypes rely on this to keep quest monsters apart from
// others.
bool QuestBoard::isQuestMonsterType(const MonsterType* type) const
{
    if (!type)
        return false;
    for (const Quest* quest : list) {
        if (!quest || !quest->isValid())
            continue;
        if (quest->monsterType == type)
            return true;
        for (const QuestGoal& goal : quest->goals)
            if (goal.monsterType == type)
                return true;
    }
    return false;
}

void QuestBoard::collectMonsterTypes(int rarities, int lowest, int highest, Array<MonsterType*>& out) const
{
    const GameRules* rules = GameRules::instance();
    // The rules' flags: 4 unique, 8 legend, 16 both.
    const int flags = rarities == 5 ? 4 : rarities == 6 ? 8 : 16;
    Array<MonsterType*> all;
    rules->selectMonsterTypes(flags, all, lowest, highest);
    // Types already used by a quest are left out. The results are appended, so what the caller had
    // in the array stays.
    for (MonsterType* type : all)
        if (!isQuestMonsterType(type))
            out.push_back(type);
}

// ---------------------------------------------------------------- kills and players

void QuestBoard::countKillForQuests(Entity* killer, Actor* killed)
{
    // Kills count only when made by a player, and quest monsters are left out of this count.
    if (!Player::cast(killer) || !killed || killed->isQuestMonster())
        return;
    const MonsterType* type = killed->getMonsterType();
    const int levelIndex = killed->position.level;
    // The number of slots is fixed before the walk, so a slot appended while a quest completes is
    // not visited for this kill.
    const int slots = list.count();
    for (int i = 0; i < slots; ++i) {
        Quest* quest = getQuest(i);
        if (!quest || !quest->isValid() || !quest->addKill(type, levelIndex))
            continue;
        // The copies get the new count even when the quest is not finished by it. The quest is
        // looked up afresh by slot on each round, so no pointer is carried over from an earlier
        // completion.
        refreshPlayerQuests(i);
        if (quest->isComplete())
            completeQuest(i);
    }
}

bool QuestBoard::hasOpenQuestOfType(QuestType type) const
{
    for (const Quest* quest : list)
        if (quest && quest->getType() == type && !quest->isComplete() && !quest->failed)
            return true;
    return false;
}

Quest* QuestBoard::findQuestOfType(QuestType type) const
{
    for (Quest* quest : list)
        if (quest && quest->getType() == type)
            return quest;
    return nullptr;
}

// Tells whether the town reward this quest would bring is already promised by another quest that
// has not failed, or already stands in the town. A quest without such a reward has no duplicate.
bool QuestBoard::hasTownRewardDuplicate(const Quest* quest) const
{
    if (!quest || !quest->definition || quest->definition->TownDefenseReward.empty())
        return false;
    const String& reward = quest->definition->TownDefenseReward;
    for (const Quest* other : list)
        if (other && other != quest && other->definition && !other->failed &&
            other->definition->TownDefenseReward == reward)
            return true;
    Database* database = Database::instance();
    const DatabaseEntry* entry = database ? database->getEntry(reward) : nullptr;
    if (!entry)
        return false;
    Array<int> numbers;
    owner.getSpatial().getLevelEntityNumbers(owner.townLevel, numbers);
    // A number may have no entity behind it any more, so each lookup is tested. Entities match
    // when they were made from the very entry the reward names.
    for (const int number : numbers)
        if (const Entity* e = owner.getEntityTable().get(number); e && e->getEntry() == entry)
            return true;
    return false;
}

// Copies the quest's progress into each matching record. Records of other quests, and stale ones
// that merely share the slot number, are left alone.
void QuestBoard::refreshPlayerQuests(int slot)
{
    const Quest* quest = getQuest(slot);
    if (!quest)
        return;
    for (Entity* entity : players)
        if (Player* holder = asPlayer(entity))
            for (QuestRecord& record : holder->quests)
                if (recordIsOf(record, *quest))
                    record.copyProgressFrom(*quest);
}

// True means that the player has the quest afterwards, whether it was given now or held before.
bool QuestBoard::giveQuestToPlayer(Entity* entity, Quest* quest)
{
    Player* player = asPlayer(entity);
    if (!player || !quest)
        return false;
    // All records are searched for the quest before a free one is used. Otherwise a free record
    // ahead of the held copy would receive a second copy.
    for (const QuestRecord& record : player->quests)
        if (recordIsOf(record, *quest))
            return true;
    for (QuestRecord& record : player->quests)
        if (!record.isValid()) {
            quest->copyToRecord(record);
            return true;
        }
    // With every record in use the player is told and gets nothing, while the quest itself stays
    // on the board.
    owner.getMessages().sendMessage(player, "$$FullQuestSlots$$", 4, true);
    return false;
}

void QuestBoard::updatePlayerQuests(Entity* entity, float dt)
{
    Player* player = asPlayer(entity);
    if (!player)
        return;
    // Goes by the player's own records rather than by the board, so quests the player does not
    // hold get no update here. A record whose slot is empty or now has a different quest is
    // skipped.
    for (const QuestRecord& record : player->quests) {
        Quest* quest = record.isValid() ? getQuest(record.id) : nullptr;
        if (quest && recordIsOf(record, *quest) && !(quest->isComplete() && quest->failed))
            quest->updateForPlayer(dt, player);
    }
}

// ---------------------------------------------------------------- the world file

void QuestBoard::writeQuests(PackedData& out) const
{
    // Empty slots are written too, as a lone false flag, so that each quest comes back under the
    // same number. Players' records refer to quests by it.
    out.writeUInt(uint32_t(list.count()));
    for (const Quest* quest : list) {
        out.writeBool(quest != nullptr);
        if (quest)
            quest->writeWorldData(out);
    }
}

// Replaces the whole board with the quests of the file. The old ones are deleted first, so they
// are gone even if reading fails.
bool QuestBoard::readQuests(int version, PackedData& in)
{
    deleteQuests();
    const uint32_t count = in.readUInt();
    // The count is checked before the list is sized by it. With 320 bits left, a count above 10 is
    // refused, as it is above the slot limit.
    if (in.hasReadError() || count > maxQuestSlots || count > uint32_t(in.getBitsLeft()) / 32) {
        in.setReadError();
        return false;
    }
    list.resize(size_t(count), nullptr);
    for (uint32_t i = 0; i < count && !in.hasReadError(); ++i) {
        if (!in.readBool())
            continue;
        auto* quest = new Quest;
        quest->id = int32_t(i);
        // The quest is in its slot before it is read, so that deleteQuests frees it along with the
        // others if its data turns out bad.
        list[i] = quest;
        if (!quest->readWorldData(version, in)) {
            deleteQuests();
            in.setReadError();
            return false;
        }
        // A record of a definition the rules no longer know leaves its slot empty.
        if (!quest->isValid() || !quest->definition) {
            // The quest is dropped on its own and reading goes on: its data has been consumed, so
            // the next slot starts at the right place.
            list[i] = nullptr;
            delete quest;
        }
    }
    return !in.hasReadError();
}
