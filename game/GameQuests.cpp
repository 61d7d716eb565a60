// The world's quests: the list of quest slots, how quests are created from
// definitions (variants, tries, follow-ups), the scheduler that makes new
// quests as the world runs and deletes outgrown ones, the players' copies,
// the kills that count, and the quest block of the world file.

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

Player* asPlayer(Entity* entity) { return Player::cast(entity); }

// The player's copy is of this game quest: same slot, definition, level and seed.
bool recordIsOf(const QuestRecord& record, const Quest& quest)
{
    // Slots are used again after a removal, so the id alone could match a copy of an earlier quest
    // with a newcomer in the same slot. Definition, level and seed tell the two apart.
    return record.isValid() && record.id == quest.id && record.definitionId == quest.getDefinitionId() &&
           record.level == quest.level && record.seed == quest.seed;
}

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

// A quest just made joins the game's list, unless it was only an event (its
// start has done its work) or was refused (it cleans up after itself first).
Quest* keepMadeQuest(Game& game, Quest* quest)
{
    // Null comes back for an event that ran as well as for a refused quest, so callers can't read
    // null as a failure. The pointer passed in is dead after this branch.
    if (!quest->definition || quest->definition->EventOnly || quest->cancelled) {
        if (quest->cancelled)
            quest->cleanUp();
        delete quest;
        return nullptr;
    }
    game.addQuest(quest, nullptr);
    return quest;
}

}  // namespace

// ---------------------------------------------------------------- creation

Quest* Game::createQuest(DatabaseEntry* entry, Quest* parent, int level, bool levelFromWorld, bool hidden)
{
    GameRules* rules = GameRules::instance();
    // An entry with SpawnVariant set and a VariantChance of 0 is swapped for one of its variants.
    // If none is picked, the entry itself is used.
    if (entry && entry->getInt("SpawnVariant") != 0 && entry->getFloat("VariantChance") == 0.0f)
        if (DatabaseEntry* variant = rules->pickQuestVariant(entry))
            entry = variant;
    // Fixed before the loop, because it decides what a retry does: without a given entry each try
    // draws another one, with a given entry the same one is tried again with a new level and seed.
    const bool drawn = entry == nullptr;
    for (int attempt = 0; attempt < createQuestTries; ++attempt) {
        DatabaseEntry* chosen =
            drawn ? rules->pickRandomQuestEntry(questExtraEntries, questExtraWeights, questExtraTotal) : entry;
        // An empty draw or an entry without a definition ends the whole call, not just this try.
        if (!chosen || !rules->getQuestDefinitionOfEntry(chosen))
            return nullptr;
        auto* quest = new Quest;
        quest->hidden = hidden;
        quest->create(computeQuestLevel(level, levelFromWorld), Random::getUInt(0), chosen, clock.time, 0, parent);
        const QuestDefinition* def = quest->definition;
        if (!def) {
            delete quest;
            return nullptr;
        }
        if (def->EventOnly) {
            delete quest;
            return nullptr;
        }
        // Being cancelled is the one outcome that leads to another try; the half-made quest cleans
        // up before it is deleted. After createQuestTries cancelled quests the result is null.
        if (quest->cancelled) {
            quest->cleanUp();
            delete quest;
            continue;
        }
        // Whether the quest was solved is judged by the first player slot alone, through the flag
        // bit for the world's difficulty. A negative bit means there is nothing to test and the
        // quest is kept.
        if (def->SkipIfSolved) {
            const Player* first = asPlayer(getPlayer(0));
            const World* structure = World::instance();
            const int bit = quest->getSolvedBit(structure ? structure->getDifficulty() : 0);
            if (first && bit >= 0 && first->getPlayerFlag(bit)) {
                quest->cleanUp();
                Database* database = Database::instance();
                DatabaseEntry* next =
                    database && !def->NextQuest.empty() ? database->getEntry(def->NextQuest) : nullptr;
                delete quest;
                // The follow-up goes through the same test, so a chain of solved quests is walked
                // until an unsolved one is found or NextQuest is empty. It starts without a parent
                // and with a freshly drawn level.
                return next ? createQuest(next, nullptr, -1, false, false) : nullptr;
            }
        }
        addQuest(quest, parent);
        return quest;
    }
    return nullptr;
}

// Makes one try only, unlike createQuest, and draws the level from the players' range.
// keepMadeQuest decides whether the quest stays, and it is listed without a parent.
Quest* Game::createQuestAbout(DatabaseEntry* entry, Entity* subject, Entity* second)
{
    GameRules* rules = GameRules::instance();
    if (!entry || !rules->getQuestDefinitionOfEntry(entry))
        return nullptr;
    if (entry->getInt("SpawnVariant") != 0 && entry->getFloat("VariantChance") == 0.0f)
        if (DatabaseEntry* variant = rules->pickQuestVariant(entry))
            entry = variant;
    auto* quest = new Quest;
    quest->createAbout(computeQuestLevel(-1, false), Random::getUInt(0), entry, clock.time, subject, second);
    return keepMadeQuest(*this, quest);
}

// An empty or unknown name gives null instead of an error, so names from settings can be passed in
// unchecked.
Quest* Game::createQuestNamed(const String& entryName, Quest* parent)
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !entryName.empty() ? database->getEntry(entryName) : nullptr;
    return entry ? createQuest(entry, parent, -1, false, false) : nullptr;
}

Quest* Game::createQuestAboutNamed(const String& entryName, Entity* subject)
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !entryName.empty() ? database->getEntry(entryName) : nullptr;
    return entry ? createQuestAbout(entry, subject, nullptr) : nullptr;
}

// Puts the quest in the lowest free slot, or a new one at the end. From here on the list owns the
// quest, and removeQuest or deleteQuests frees it. The slot number is the quest's id, which the
// players' copies store, so a listed quest must not move to another slot.
void Game::addQuest(Quest* quest, Quest* parent)
{
    if (!quest)
        return;
    int slot = -1;
    for (int i = 0; i < questList.count() && slot == -1; ++i)
        if (!questList[size_t(i)])
            slot = i;
    if (slot == -1) {
        slot = questList.count();
        questList.push_back(nullptr);
    }
    questList[size_t(slot)] = quest;
    // The id must be set before any copy is handed out, since recordIsOf compares it with the one
    // in the copy.
    quest->id = slot;
    quest->announce(parent, false);
    if (quest->definition && quest->definition->AutoGiveToPlayer)
        for (Entity* player : players)
            if (player)
                giveQuestToPlayer(player, quest);
}

Quest* Game::getQuest(int slot) const
{
    return slot >= 0 && slot < questList.count() ? questList[size_t(slot)] : nullptr;
}

void Game::removeQuest(int slot)
{
    Quest* quest = getQuest(slot);
    if (!quest)
        return;
    // The mark is set and the cleaning up done while the quest still sits in its slot. The slot
    // then becomes null instead of being erased, because erasing would shift the ids of all later
    // quests. Pointers to the quest are dead after this call.
    quest->beingRemoved = true;
    quest->cleanUp();
    questList[size_t(slot)] = nullptr;
    delete quest;
}

// One matching copy with any player is enough. Copies of an earlier quest in the same slot don't
// match and so don't keep the present one alive.
bool Game::isQuestHeld(int slot) const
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

bool Game::isQuestCompletedByPlayer(int slot) const
{
    const Quest* quest = getQuest(slot);
    return quest && quest->isComplete() && isQuestHeld(slot);
}

void Game::removeQuestIfUnheld(int slot)
{
    if (!isQuestHeld(slot))
        removeQuest(slot);
}

void Game::completeQuest(int slot)
{
    Quest* quest = getQuest(slot);
    if (!quest)
        return;
    // The quest is completed before copies are handed out, and the refresh comes last so that it
    // reaches the copies just given as well as those already held.
    quest->complete();
    if (quest->definition && quest->definition->AutoGiveToPlayerWhenCompleted)
        for (Entity* player : players)
            if (player)
                giveQuestToPlayer(player, quest);
    refreshPlayerQuests(slot);
}

void Game::solveQuest(Entity* player, int slot)
{
    Quest* quest = getQuest(slot);
    if (!quest)
        return;
    ++questsSolved;
    // The score ranks solved quests for the record of the hardest one. An epic boss quest of level
    // 10 scores 10 + 2 + 3 = 15. The kinds below are tried in order, so a boss quest that is also
    // a KillMonsterGroup gains 3 and not 5.
    int score = quest->level;
    if (quest->definition && quest->definition->Epic)
        score += 2;
    if (quest->isBoss())
        score += 3;
    else if (quest->getType() == QuestType::KillMonsterGroup)
        score += 2;
    else if (quest->getType() == QuestType::UniqueMonsterSpotted)
        score += 1;
    // On a tie the newer quest takes over the title.
    if (score >= hardestQuestScore) {
        hardestQuestScore = score;
        hardestQuestTitle = quest->getTextTemplate();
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
    // Removal comes last: the loop above still compares the copies with the quest, and afterwards
    // the pointer is dead.
    removeQuest(slot);
}

void Game::notifyQuestFailed(int slot)
{
    const Quest* quest = getQuest(slot);
    if (quest && quest->obsolete)
        ++questsFailedFlagged;
    else
        ++questsFailed;
    if (!quest)
        return;
    for (Entity* entity : players)
        if (Player* holder = asPlayer(entity))
            for (QuestRecord& record : holder->quests)
                if (recordIsOf(record, *quest)) {
                    // The reason and both marks are written into the copies, so a player's record
                    // carries the failure itself.
                    record.failed = quest->failed;
                    record.obsolete = quest->obsolete;
                    record.failReason = quest->failReason;
                }
}

// The copies are told first. A quest some player still holds then stays in its slot, so that the
// copy goes on finding it; otherwise it is removed at once.
void Game::endQuest(int slot)
{
    notifyQuestFailed(slot);
    removeQuestIfUnheld(slot);
}

void Game::deleteQuests()
{
    // The world these quests lived in is gone: nothing of it is cleaned up.
    for (Quest*& quest : questList) {
        delete quest;
        quest = nullptr;
    }
    // Here the list itself shrinks, unlike in removeQuest, so slot numbers begin at 0 again.
    questList.clear();
}

// ---------------------------------------------------------------- scheduling

int Game::computeQuestLevel(int level, bool levelFromWorld) const
{
    // With levelFromWorld the players don't matter: the asked level is only raised to the world's
    // lowest difficulty, and no upper limit is applied here.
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
    // Without players there is no range to fit into; a level of -1 or any other negative one
    // becomes 0.
    if (!any)
        return level > 0 ? level : 0;
    // Say the players are levels 10 and 14, easyQuestLevelDiff is 3, hardQuestLevelDiff is 2,
    // minLevelForHardQuests is 12 and the world runs from 5 to 20. Then low is 10 - 3 = 7 and high
    // is 14 + 2 = 16. A level of -1 is drawn between 7 and 16, a 4 becomes 7 and a 30 becomes 16.
    int low = lowest - easyQuestLevelDiff;
    low = std::max(low, worldMinDifficulty());
    low = std::min(low, worldMaxDifficulty());
    // The floor of 1 is applied after the world's cap, because a missing world reports a highest
    // difficulty of 0.
    low = std::max(low, 1);
    int high = highest;
    if (highest >= minLevelForHardQuests)
        high += hardQuestLevelDiff;
    high = std::min(high, worldMaxDifficulty());
    // A level of -1 means the caller has no wish, and the level is drawn from the range.
    if (level == -1)
        return Random::getIntRange(low, high, 0);
    return level < low ? low : std::min(level, high);
}

// Counts only quests whose definition is marked ActiveQuest. The scheduler uses the number twice:
// to choose the chance of a new quest, and to decide whether old ones may be deleted.
int Game::countActiveQuests() const
{
    int n = 0;
    for (const Quest* quest : questList)
        if (quest && quest->definition && quest->definition->ActiveQuest)
            ++n;
    return n;
}

void Game::updateQuestScheduler(float dt)
{
    // Nothing moves without players: no quest is made, updated or deleted, and the timers are not
    // restarted.
    if (getNumPlayers() == 0)
        return;
    if (initialQuestsPending)
        createInitialQuests();
    if (newQuestTimer.isExpired()) {
        // The first threshold above the number of open quests gives the chance, so the thresholds
        // must rise. With thresholds 5 and 10 and chances 0.5 and 0.2, 3 open quests give 0.5, 7
        // give 0.2, and 12 pass every threshold and leave the chance at 0.
        const int open = countActiveQuests();
        float chance = 0.0f;
        for (int i = 0; i < questThresholds.count(); ++i)
            if (open < questThresholds[size_t(i)]) {
                chance = i < questChances.count() ? questChances[size_t(i)] : 0.0f;
                break;
            }
        // Random quests wait until the adventure has begun. The arrival quests below don't: they
        // are tried at every expiry of the timer, without a chance being drawn.
        if (adventureBegun) {
            const float m = getModifiedNumber(ModifiedNumberType::Quests, chance);
            if (m > 0.0f && m > Random::getFloat(1.0f, 0))
                createQuest(nullptr, nullptr, -1, false, false);
        }
        createNpcArrivalQuest(NpcType::Warmaster, "QuestNewNpcWarmasterWait");
        createNpcArrivalQuest(NpcType::Apothecary, "QuestNewNpcApothecaryWait");
        createNpcArrivalQuest(NpcType::Steward, "QuestNewNpcStewardWait");
    }
    if (newEventTimer.isExpired()) {
        if (adventureBegun) {
            const float m = getModifiedNumber(ModifiedNumberType::Events, eventChance);
            if (m > 0.0f && m > Random::getFloat(1.0f, 0))
                createEvent();
        }
        // The lottery goes with the event timer alone, whether or not the adventure has begun or
        // an event was made.
        drawLottery();
    }
    // Must run before the timers are restarted below, since it checks for itself whether
    // deleteOldQuestsTimer has expired.
    deleteOldQuests();
    // A timer of one fixed length starts again without a draw.
    for (Timer* timer : {&newQuestTimer, &newEventTimer, &deleteOldQuestsTimer})
        if (!timer->isActive() || timer->isExpired()) {
            if (timer->getMinTime() == timer->getMaxTime())
                timer->start(timer->getMinTime());
            else
                timer->restart();
        }
    // Level -1 marks that no place has been offered yet. Resetting it ahead of the walk lets
    // offerTownPosition take the first town place offered after this without comparing distances.
    nearestTownQuestPosition = Position(-1, Vector2(0.0f, 0.0f));
    // Quests added by this walk wait for the next tick.
    const int slots = questList.count();
    // The quest is looked up by slot on each pass instead of being kept as a pointer, so a slot
    // emptied during the walk is skipped.
    for (int i = 0; i < slots; ++i)
        if (Quest* quest = getQuest(i))
            quest->update(dt, nullptr);
}

// Keeps the offered place nearest to the default town position. Places off level 0 are ignored,
// the first one offered after a reset is taken as it is, and a later one must be strictly nearer
// to replace it.
void Game::offerTownPosition(const Position& place)
{
    if (place.level != 0)
        return;
    if (nearestTownQuestPosition.level != 0) {
        nearestTownQuestPosition = place;
        return;
    }
    // Without a town spot in the world the town level's origin stands in.
    Position reference = getWorld()->getDefaultTownPosition();
    if (reference.level != 0)
        reference = Position(0, Vector2(0.0f, 0.0f));
    if (place.getDistanceTo(reference) < nearestTownQuestPosition.getDistanceTo(reference))
        nearestTownQuestPosition = place;
}

void Game::createInitialQuests()
{
    // Dropping the pending mark keeps the scheduler from calling this again on its next tick.
    if (!worldCreated) {
        initialQuestsPending = false;
        return;
    }
    // Holds while the starting quests are being made. Each way out below has to clear it again.
    creatingInitialQuests = true;
    announceWorldModifiers();
    // A town with hardly anyone left starts with its own quest and no other.
    if (countLivingTownNpcs() <= 2 && createQuestAboutNamed("BaseQuestTownDestroyed", nullptr)) {
        initialQuestsPending = false;
        creatingInitialQuests = false;
        return;
    }
    // Starting levels are built on the world's lowest difficulty and not on the players' levels.
    const int lo = worldMinDifficulty();
    // The modified number is rounded up: if the modifiers turn a draw of 5 into 5.5, 6 quests are
    // tried. A try can still come back empty, so fewer may result.
    const int count = int(
        std::ceil(getModifiedNumber(ModifiedNumberType::StartingQuests,
                                    float(Random::getIntRange(getMinInitialQuests(lo), getMaxInitialQuests(lo), 0)))));
    // Draws a new level at each call. The callers pass levelFromWorld as true, so an offset that
    // leads below the world's lowest difficulty is raised back to it.
    auto drawLevel = [this, lo] {
        return Random::getIntRange(lo + initialQuestsMinLevelOffset, lo + initialQuestsMaxLevelOffset, 0);
    };
    for (int i = 0; i < count; ++i)
        createQuest(nullptr, nullptr, drawLevel(), true, false);
    // The quests named by the settings and by the world come on top of the drawn number. Their
    // level is drawn from the players' range, because createQuestNamed passes -1.
    for (const String& name : beginningQuests)
        createQuestNamed(name, nullptr);
    if (const World* structure = World::instance())
        for (int i = 0; i < structure->getNumBeginningQuests(); ++i)
            createQuestNamed(structure->getBeginningQuest(i), nullptr);
    if (const Player* first = asPlayer(getPlayer(0)); first && !first->getPlayerFlag(PlayerFlag::TutorialFinished))
        createQuestOfType(QuestType::TutorialEquipWeapon, nullptr, -1);
    // Comes before the win check below, so quests asked for by variables are already in the list
    // when that check is made.
    createQuestsFromUserVars();
    // A world that would count as won from its start gets unique monsters to hunt.
    if (GameRules::instance()->WinConditionAllWorldQuestsSolved && checkWinConditions(true))
        if (DatabaseEntry* spotted = Database::instance()->getEntry("QuestUniqueMonsterSpotted"))
            for (int i = 0; i < 100 && checkWinConditions(true); ++i)
                createQuest(spotted, nullptr, drawLevel(), true, false);
    initialQuestsPending = false;
    creatingInitialQuests = false;
    // Has to come last, as its level is one above the highest quest then in the list.
    createEpicQuest();
}

// Each entry of initialQuestsMaxLevels is the top level of a band, so the bands must rise. With
// tops 10 and 30 and counts 2 and 4, level 10 gives 2 and level 12 gives 4. Level 31 lies above
// every band and gets the plain minInitialQuests, as does any level when the two tables differ in
// length.
int Game::getMinInitialQuests(int level) const
{
    if (initialQuestsMaxLevels.count() == minInitialQuestsByLevel.count())
        for (int i = 0; i < initialQuestsMaxLevels.count(); ++i)
            if (initialQuestsMaxLevels[size_t(i)] >= level)
                return minInitialQuestsByLevel[size_t(i)];
    return minInitialQuests;
}

// Uses the same bands, but checks the length of its own table, so one of the two limits can come
// from its table while the other falls back to the plain number.
int Game::getMaxInitialQuests(int level) const
{
    if (initialQuestsMaxLevels.count() == maxInitialQuestsByLevel.count())
        for (int i = 0; i < initialQuestsMaxLevels.count(); ++i)
            if (initialQuestsMaxLevels[size_t(i)] >= level)
                return maxInitialQuestsByLevel[size_t(i)];
    return maxInitialQuests;
}

void Game::createQuestsFromUserVars()
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    if (!vars)
        return;
    Array<UserVar*> found;
    vars->collectByPrefix("Quest_", found);
    // The prefix is 6 characters long, so a variable Quest_Foo that is true makes the quest of the
    // entry Foo. Names that match no entry are passed over.
    for (UserVar* var : found)
        if (var && var->getBool())
            createQuestNamed(var->getName().substringFrom(6), nullptr);
}

void Game::createEpicQuest()
{
    GameRules* rules = GameRules::instance();
    const Quest* highest = nullptr;
    for (const Quest* quest : questList)
        if (quest && (!highest || quest->level > highest->level))
            highest = quest;
    // One epic quest on top is enough: if the highest quest is already epic, no other is added.
    if (highest && highest->definition && highest->definition->Epic)
        return;
    // With a highest quest of level 12 the epic one gets 13, unless the world's highest difficulty
    // is lower. An empty list gives level 1.
    const int level = std::min(highest ? highest->level + 1 : 1, worldMaxDifficulty());
    // Epic entries are found by drawing from the usual pool and dropping the rest. The same limit
    // of 100 draws covers epic quests that createQuest turns down, and when it is used up the
    // world goes without one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        DatabaseEntry* entry = rules->pickRandomQuestEntry(questExtraEntries, questExtraWeights, questExtraTotal);
        const QuestDefinition* def = entry ? rules->getQuestDefinitionOfEntry(entry) : nullptr;
        if (def && def->Epic && createQuest(entry, nullptr, level, true, false))
            return;
    }
}

// ---------------------------------------------------------------- events, arrivals and the town

Quest* Game::createEvent()
{
    GameRules* rules = GameRules::instance();
    // Events are drawn from a pool of their own, with the extra entries that addQuestExtraChance
    // has filed under forEvents.
    DatabaseEntry* entry =
        rules->pickRandomEventEntry(eventExtraEntries, eventExtraWeights, eventExtraTotal);
    if (!entry || !rules->getQuestDefinitionOfEntry(entry))
        return nullptr;
    auto* quest = new Quest;
    quest->create(computeQuestLevel(-1, false), Random::getUInt(0), entry, clock.time, 0, nullptr);
    return keepMadeQuest(*this, quest);
}

namespace {

// If several definitions share a type, the first one in the rules' order that has an entry is used
// every time.
DatabaseEntry* firstEntryOfType(QuestType type)
{
    const GameRules* rules = GameRules::instance();
    for (const QuestDefinition* def : rules->questDefinitions)
        if (def && def->getEntry() && def->getQuestType() == type)
            return def->getEntry();
    return nullptr;
}

}  // namespace

Quest* Game::createQuestOfType(QuestType type, Quest* parent, int level)
{
    DatabaseEntry* entry = firstEntryOfType(type);
    return entry ? createQuest(entry, parent, level, false, false) : nullptr;
}

Quest* Game::createQuestAboutOfType(QuestType type, Entity* subject, Entity* second)
{
    DatabaseEntry* entry = firstEntryOfType(type);
    return entry ? createQuestAbout(entry, subject, second) : nullptr;
}

// A failed quest doesn't count as found, but a completed one still in its slot does.
Quest* Game::findQuestOfDefinition(const DatabaseEntry* entry) const
{
    for (Quest* quest : questList)
        if (quest && entry && quest->getEntry() == entry && !quest->failed)
            return quest;
    return nullptr;
}

void Game::createNpcArrivalQuest(NpcType type, const char* entryName)
{
    const Actor* npc = getTownNpcOfType(type);
    // A dead NPC leaves the place as vacant as a missing one. A vacancy alone isn't enough,
    // though: some slot of this type must also be open to be filled.
    if ((npc && npc->isAlive()) || !isNpcTypeSlotUsable(type))
        return;
    createQuestNamed(entryName, nullptr);
}

int Game::countLivingTownNpcs() const
{
    int n = 0;
    for (int slot = 0; slot < townNpcs.count(); ++slot)
        if (const Actor* npc = getTownNpc(slot); npc && npc->isAlive())
            ++n;
    return n;
}

bool Game::isNpcTypeSlotUsable(NpcType type) const
{
    // The slots name their type as text, so each name is turned into an NpcType before comparing.
    // A type may have several slots, and one that can be filled is enough.
    for (int slot = 0; slot < npcTypes.count(); ++slot)
        if (npcTypeNames().nameToNum(npcTypes[size_t(slot)], true) == type && canFillNpcSlot(slot))
            return true;
    return false;
}

Position Game::randomTownEdgePosition() const
{
    const World* layout = World::instance();
    const GameRules* rules = GameRules::instance();
    if (!layout)
        return Position();
    // Without a block size in the rules, an eighth of the level is used: a level 160 wide then
    // gets a band 20 wide.
    const WorldGrid& grid = worldGrid();
    // The band is one block deep along the edge drawn.
    const float bandX = rules->blockWidth > 0.0f ? rules->blockWidth : grid.levelWidth / 8.0f;
    const float bandY = rules->blockHeight > 0.0f ? rules->blockHeight : grid.levelHeight / 8.0f;
    // Drawn once and kept for all tries: 0 is the low x side, 1 the high x side, 2 the low y side
    // and 3 the high y side.
    const int edge = Random::getInt(4, 0);
    Position first;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const Position place = layout->getRandomOpenPosition(townLevel);
        // A negative level means no open position was found. It is returned as it is, so callers
        // must check the level before using the place.
        if (place.level < 0)
            return place;
        if (attempt == 0)
            first = place;
        const bool inBand = edge == 0   ? place.x < bandX
                            : edge == 1 ? place.x >= grid.levelWidth - bandX
                            : edge == 2 ? place.y < bandY
                                        : place.y >= grid.levelHeight - bandY;
        if (inBand)
            return place;
    }
    // A town with no open ground along that edge gives any open spot.
    return first;
}

// The standing covenants are gathered first, so the draw runs over them alone. If all are
// destroyed, the result is null.
Covenant* Game::getRandomCovenant() const
{
    Array<Covenant*> standing;
    for (Covenant* covenant : covenants.all())
        if (covenant && !covenant->destroyed)
            standing.push_back(covenant);
    return standing.empty() ? nullptr : standing[size_t(Random::getInt(standing.count(), 0))];
}

float Game::getAverageCovenantStat(CovenantStat stat) const
{
    float sum = 0.0f;
    int n = 0;
    for (const Covenant* covenant : covenants.all())
        if (covenant && !covenant->destroyed) {
            // Influence is asked of the covenant itself, while every other stat comes from its
            // stat table.
            sum += stat == CovenantStat::AbsoluteInfluence ? float(covenant->getInfluence())
                                                            : float(covenant->stats.getStat(int(stat)));
            ++n;
        }
    // With no covenant standing the mean is 0, which also avoids dividing by zero.
    return n > 0 ? sum / float(n) : 0.0f;
}

namespace {

// Both directions of the covenant influence change: the same share of the
// covenants' mean influence, capped by what the covenant holds, added or taken away.
int moveCovenantInfluence(const Game& game, Covenant* covenant, float minPercent, float maxPercent, bool raise)
{
    if (!covenant)
        return 0;
    // The percent limits are used as fractions, so 0.25 is a quarter. With a mean influence of 90
    // that gives 22.5, rounded up to 23; a covenant holding 15 is moved by 15 only.
    const float share = Random::getFloatRange(minPercent, maxPercent, 0);
    const float mean = game.getAverageCovenantStat(CovenantStat::AbsoluteInfluence);
    const int amount = std::min(int(std::ceil(mean * share)), covenant->getInfluence());
    if (amount <= 0)
        return amount;
    CovenantInfluence& parts = covenant->getInfluenceParts();
    if (raise)
        parts.add(CovenantInfluenceComponent::Transferred, amount);
    else
        parts.subtract(CovenantInfluenceComponent::Transferred, amount);
    // The amount is positive for a loss as well as for a gain, so the caller has to know the
    // direction.
    return amount;
}

}  // namespace

int Game::raiseCovenantInfluence(Covenant* covenant, float minPercent, float maxPercent)
{
    return moveCovenantInfluence(*this, covenant, minPercent, maxPercent, true);
}

int Game::lowerCovenantInfluence(Covenant* covenant, float minPercent, float maxPercent)
{
    return moveCovenantInfluence(*this, covenant, minPercent, maxPercent, false);
}

// ---------------------------------------------------------------- what the spawning asks of the quests

float Game::getQuestRarityMult(int levelIndex, const MonsterType* type)
{
    // The quests' factors are multiplied: 2 and 0.5 cancel out, and a single 0 wipes out the
    // others. Without any valid quest the rarity stays at 1.
    float mult = 1.0f;
    for (Quest* quest : questList)
        if (quest && quest->isValid())
            mult *= quest->getMonsterRarityMultiplier(levelIndex, type);
    return mult;
}

void Game::handleSpawnedMonster(Actor* actor, const MonsterType* requested)
{
    const MonsterType* type = actor ? actor->getMonsterType() : nullptr;
    if (!type || !(type->isUnique() || type->isLegend()))
        return;
    // A unique or legend that was asked for is left alone. Only those that turned up by chance are
    // handled below.
    if (requested && (requested->isUnique() || requested->isLegend()))
        return;
    // A type that a quest already uses must not also turn up by chance, so this monster is sent
    // away and no quest is made about it.
    if (isQuestMonsterType(type)) {
        if (Event* removal = Entity::makeEvent(Entity::deleteEvent))
            actor->postEvent(removal, 0.0f);
        return;
    }
    createQuestAboutOfType(QuestType::UniqueMonsterSpotted, actor, nullptr);
}

// Entry, weight and total have to change together, because the weighted draws are given all three.
// The test is written as a negation so that a chance that is not a number is turned away too.
void Game::addQuestExtraChance(const String& entryName, float chance, bool forEvents)
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !entryName.empty() ? database->getEntry(entryName) : nullptr;
    if (!(chance > 0.0f) || !entry)
        return;
    (forEvents ? eventExtraEntries : questExtraEntries).push_back(entry);
    (forEvents ? eventExtraWeights : questExtraWeights).push_back(chance);
    (forEvents ? eventExtraTotal : questExtraTotal) += chance;
}

void Game::removeQuestExtraChance(const String& entryName, float chance, bool forEvents)
{
    Array<DatabaseEntry*>& entries = forEvents ? eventExtraEntries : questExtraEntries;
    Array<float>& weights = forEvents ? eventExtraWeights : questExtraWeights;
    // The weight must equal the one added, so callers have to pass the very same chance again.
    // Only the first match goes: an entry added twice needs two removals.
    for (int i = 0; i < entries.count() && i < weights.count(); ++i)
        if (entries[size_t(i)]->getName() == entryName && weights[size_t(i)] == chance) {
            entries.erase(entries.begin() + i);
            weights.erase(weights.begin() + i);
            (forEvents ? eventExtraTotal : questExtraTotal) -= chance;
            return;
        }
}

void Game::addQuestWorldModifier(const String& name)
{
    if (WorldModifier* modifier = addWorldModifier(name))
        modifier->apply();
}

void Game::deleteOldQuests()
{
    int lowestPlayer = 0;
    bool any = false;
    for (Entity* player : players)
        if (player) {
            const int l = player->getStat(CharacterStat::Level);
            lowestPlayer = any ? std::min(lowestPlayer, l) : l;
            any = true;
        }
    // The level limit below is measured from the weakest player, so without players nothing is
    // deleted. The timer and the threshold of active quests must both allow it too.
    if (!any || !deleteOldQuestsTimer.isExpired() || countActiveQuests() < deleteOldQuestsThreshold)
        return;
    int chosen = -1;
    for (int i = 0; i < questList.count(); ++i) {
        const Quest* quest = getQuest(i);
        // With a weakest player of level 20 and a deleteOldQuestsLevelDiff of 5, quests up to
        // level 15 may go. Quests held by a player, or with a revenge quest still open, stay
        // whatever their level.
        if (!quest || !quest->definition || !quest->definition->CanRemoveFromAge ||
            quest->level > lowestPlayer - deleteOldQuestsLevelDiff || isQuestHeld(i) || quest->hasOpenRevengeQuest())
            continue;
        // The lowest level goes first, and on a tie the lower slot. Each call removes one quest at
        // most.
        if (chosen == -1 || quest->level < getQuest(chosen)->level)
            chosen = i;
    }
    if (chosen != -1)
        removeQuest(chosen);
}

// ---------------------------------------------------------------- questions

bool Game::anyQuestOnLevel(int levelIndex)
{
    for (Quest* quest : questList)
        if (quest && quest->isOnLevel(levelIndex))
            return true;
    return false;
}

bool Game::isDuplicateQuest(const Quest* quest) const
{
    if (!quest || !quest->definition)
        return false;
    // The quest may already be in the list, so it must not be compared with itself.
    for (const Quest* other : questList)
        if (other && other != quest && quest->isSameQuest(*other))
            return true;
    return false;
}

// Looks for quests still open: failed and completed ones are passed over even if they concern the
// entity.
Quest* Game::findQuestForEntity(const Entity* entity, QuestType type) const
{
    if (!entity)
        return nullptr;
    for (Quest* quest : questList)
        if (quest && quest->isValid() && quest->getType() == type && !quest->failed && !quest->isComplete() &&
            quest->concernsEntity(entity))
            return quest;
    return nullptr;
}

bool Game::isQuestMonsterType(const MonsterType* type) const
{
    if (!type)
        return false;
    for (const Quest* quest : questList) {
        if (!quest || !quest->isValid())
            continue;
        // A type counts as taken through the quest itself or through any of its goals. Completed
        // and failed quests still claim theirs for as long as they stay in the list.
        if (quest->monsterType == type)
            return true;
        for (const QuestGoal& goal : quest->goals)
            if (goal.monsterType == type)
                return true;
    }
    return false;
}

// A rarities value of 5 selects uniques, 6 legends and anything else both. Types claimed by a
// quest are left out, and results are added to what out already holds.
void Game::collectMonsterTypes(int rarities, int lowest, int highest, Array<MonsterType*>& out) const
{
    const GameRules* rules = GameRules::instance();
    // The rules' flags: 4 unique, 8 legend, 16 both.
    const int flags = rarities == 5 ? 4 : rarities == 6 ? 8 : 16;
    Array<MonsterType*> all;
    rules->selectMonsterTypes(flags, all, lowest, highest);
    for (MonsterType* type : all)
        if (!isQuestMonsterType(type))
            out.push_back(type);
}

// The block goes both ways: a value outside the level, such as -1, asks for one to be drawn, and
// the choice is written back to the caller. That happens even if no position is then found and the
// result is null.
Actor* Game::spawnMonsterInBlock(MonsterType* type, int levelIndex, int& block, int monsterLevel,
                                 MonsterRarity lowest, MonsterRarity highest)
{
    GameLevelData* record = getLevelData(levelIndex);
    const World* structure = World::instance();
    SpawnSystem* spawner = SpawnSystem::instance();
    const int blocks = Level::getBlocksPerRow() * Level::getBlocksPerColumn();
    if (!record || !structure || !spawner || !type || blocks <= 0)
        return nullptr;
    record->initialise();
    if (block < 0 || block >= blocks) {
        Array<int> open;
        for (int b = 0; b < blocks; ++b) {
            int column = 0, row = 0;
            World::splitBlockIndex(b, column, row);
            // A block qualifies if nothing has been spawned in it yet and it is used, reachable
            // and not empty.
            if (!record->hasBeenSpawned(b) && structure->isBlockInUsedArea(levelIndex, column, row) &&
                structure->isBlockReachable(levelIndex, column, row) &&
                !structure->isBlockEmpty(levelIndex, column, row))
                open.push_back(b);
        }
        // If no block qualifies, any block of the level may be drawn, including one already
        // spawned.
        block = open.empty() ? Random::getInt(blocks, 0) : open[size_t(Random::getInt(open.count(), 0))];
    }
    int column = 0, row = 0;
    World::splitBlockIndex(block, column, row);
    const Position place = structure->getRandomBlockPosition(levelIndex, column, row);
    if (place.level < 0)
        return nullptr;
    return SpawnedMonster::actorOf(spawner->spawnMonster(place, type, monsterLevel, lowest, highest));
}

// ---------------------------------------------------------------- kills and players

void Game::countKillForQuests(Entity* killer, Actor* killed)
{
    // Only kills by players count, and quest monsters are left out of this tally.
    if (!Player::cast(killer) || !killed || killed->isQuestMonster())
        return;
    const MonsterType* type = killed->getMonsterType();
    const int levelIndex = killed->position.level;
    // The number of slots is fixed first, so quests appended while others complete don't get this
    // kill.
    const int slots = questList.count();
    for (int i = 0; i < slots; ++i) {
        Quest* quest = getQuest(i);
        if (!quest || !quest->isValid() || !quest->addKill(type, levelIndex))
            continue;
        // The copies follow every counted kill, not only the last one; completeQuest refreshes
        // them again once the goal is reached.
        refreshPlayerQuests(i);
        if (quest->isComplete())
            completeQuest(i);
    }
}

bool Game::hasOpenQuestOfType(QuestType type) const
{
    for (const Quest* quest : questList)
        if (quest && quest->getType() == type && !quest->isComplete() && !quest->failed)
            return true;
    return false;
}

// Unlike hasOpenQuestOfType, this also finds completed and failed quests. The lowest slot wins.
Quest* Game::findQuestOfType(QuestType type) const
{
    for (Quest* quest : questList)
        if (quest && quest->getType() == type)
            return quest;
    return nullptr;
}

// The reward counts as taken in two cases: another quest that hasn't failed promises the same one,
// or an entity made from its entry is already on the town level.
bool Game::hasTownRewardDuplicate(const Quest* quest) const
{
    if (!quest || !quest->definition || quest->definition->TownDefenseReward.empty())
        return false;
    const String& reward = quest->definition->TownDefenseReward;
    for (const Quest* other : questList)
        if (other && other != quest && other->definition && !other->failed &&
            other->definition->TownDefenseReward == reward)
            return true;
    Database* database = Database::instance();
    const DatabaseEntry* entry = database ? database->getEntry(reward) : nullptr;
    if (!entry)
        return false;
    Array<int> numbers;
    getLevelEntityNumbers(townLevel, numbers);
    for (const int number : numbers)
        if (const Entity* e = getEntity(number); e && e->getEntry() == entry)
            return true;
    return false;
}

// Goes by recordIsOf, so a copy left over from an earlier quest in this slot keeps its old
// progress.
void Game::refreshPlayerQuests(int slot)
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

bool Game::giveQuestToPlayer(Entity* entity, Quest* quest)
{
    Player* player = asPlayer(entity);
    if (!player || !quest)
        return false;
    // All records are searched for a copy before a free one is looked for. Done in one pass, a
    // free record ahead of the copy would be filled and the player would hold the quest twice.
    // Already holding it counts as success.
    for (const QuestRecord& record : player->quests)
        if (recordIsOf(record, *quest))
            return true;
    for (QuestRecord& record : player->quests)
        if (!record.isValid()) {
            quest->copyToRecord(record);
            return true;
        }
    // False with a message means every record is in use; without one, the entity was no player or
    // the quest was null.
    sendMessage(player, "$$FullQuestSlots$$", 4, true);
    return false;
}

void Game::updatePlayerQuests(Entity* entity, float dt)
{
    Player* player = asPlayer(entity);
    if (!player)
        return;
    for (const QuestRecord& record : player->quests) {
        // The slot may be empty or hold another quest by now, so the copy has to match before the
        // quest is updated for this player.
        Quest* quest = record.isValid() ? getQuest(record.id) : nullptr;
        if (quest && recordIsOf(record, *quest) && !(quest->isComplete() && quest->failed))
            quest->updateForPlayer(dt, player);
    }
}

// ---------------------------------------------------------------- the world file

void Game::writeQuests(PackedData& out) const
{
    out.writeUInt(uint32_t(questList.count()));
    for (const Quest* quest : questList) {
        // Empty slots are written too, as a single false, so that each quest returns to its old
        // slot on reading and the ids in the players' copies still fit.
        out.writeBool(quest != nullptr);
        if (quest)
            quest->writeWorldData(out);
    }
}

bool Game::readQuests(int version, PackedData& in)
{
    deleteQuests();
    const uint32_t count = in.readUInt();
    // The count is checked before the list is resized, so a damaged number can't ask for a huge
    // list. It must be within the fixed limit and in proportion to the data left.
    if (in.hasReadError() || count > maxQuestSlots || count > uint32_t(in.getBitsLeft()) / 32) {
        in.setReadError();
        return false;
    }
    questList.resize(size_t(count), nullptr);
    for (uint32_t i = 0; i < count && !in.hasReadError(); ++i) {
        if (!in.readBool())
            continue;
        auto* quest = new Quest;
        // The id comes from the position in the file. The quest is listed before its data is read,
        // so on failure deleteQuests frees it together with the others.
        quest->id = int32_t(i);
        questList[i] = quest;
        if (!quest->readWorldData(version, in)) {
            deleteQuests();
            in.setReadError();
            return false;
        }
        // A record of a definition the rules no longer know leaves its slot empty.
        if (!quest->isValid() || !quest->definition) {
            // The slot is emptied but not taken out, since the quests after it must keep their
            // numbers.
            questList[i] = nullptr;
            delete quest;
        }
    }
    // If the data runs out between two quests, the ones already read stay in the list although the
    // result is false.
    return !in.hasReadError();
}
