// The server quest's life: construction, start, the per-tick update,
// completion, solving and failure. What a quest is about and what it puts
// into the world are in QuestSetUp.cpp and QuestSpawning.cpp.

#include "quests/Quest.h"

#include <cmath>

#include "covenants/Covenant.h"
#include "covenants/FactionSystem.h"
#include "covenants/PlayerCovenant.h"
#include "entities/Actor.h"
#include "entities/Entity.h"
#include "entities/Player.h"
#include "entities/Stash.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestRecord.h"
#include "quests/QuestSetUpRules.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/WorldQuestGame.h"

namespace {

// What a server quest asks of the running world beyond its levels.
class ServerQuestGame : public WorldQuestGame {
public:
    String formatMoney(int amount) const override { return LocSystem::formatNumber(amount); }
};

// One context serves all server quests. It is built on first use and lasts until the program ends,
// so the pointer getGame hands out stays valid.
ServerQuestGame& serverQuestGame()
{
    static ServerQuestGame context;
    return context;
}

// The player's interactions the tutorials watch, beside the server's action modes.
constexpr int tutorialBookshelfMode = 11;
constexpr int tutorialPedestalMode = 16;
constexpr int tutorialTalkMode = 24;
constexpr int tutorialQuestTalkMode = 25;

// The player's list can hold invalid records, so its length is not the number of quests held.
int countHeldQuests(const Player& player)
{
    int held = 0;
    for (const QuestRecord& record : player.quests)
        if (record.isValid())
            ++held;
    return held;
}

}  // namespace

// reset leaves the timer, attackPosition and hidden alone, so they get their first values here.
// Resetting a quest later keeps whatever those three hold by then.
Quest::Quest()
{
    eventTimer.stop();
    eventTimer.setRegistered();
    attackPosition = Position(-1, Vector2(0.0f, 0.0f));
    hidden = false;
    reset();
}

Quest::~Quest() = default;

// Only forgets the entities and does not take them out of the world. Call removeQuestNpcs or
// removeSpawnedEntities first if they should go, because afterwards the quest can no longer reach
// them.
void Quest::reset()
{
    mainActor = nullptr;
    secondActor = nullptr;
    questChest = nullptr;
    triggerObject = nullptr;
    success = 0;
    supplyMult = 1.0f;
    victims.clear();
    victimsNeedRelink = false;
    actorHealthRatio = 1.0f;
    spawnedEntities.clear();
    numSpawnedAlive = 0;
    actorsAway = false;
    questItemsPending = false;
    pendingGuardBlock = -1;
    hasParent = false;
    stealthEffect = nullptr;
    playerMet = false;
    questionAsked = false;
    answerIndex = 0;
    solved = false;
    wavesLeft = 0;
    waveTimeLeft = 0.0f;
    fallenHeroIndex = -1;
    beingRemoved = false;
    spawnBlock = -1;
}

QuestGame* Quest::getGame() const
{
    return &serverQuestGame();
}

// Counts the town's slots, empty ones included. Code that walks the indices must expect an empty
// name and NpcType::None for a slot without a person.
int Quest::getNpcCount() const
{
    const ServerContext* context = ServerContext::running();
    return context->town.slotCount();
}

String Quest::getNpcName(int index) const
{
    const ServerContext* context = ServerContext::running();
    Actor* npc = context->town.npc(index);
    return npc ? npc->getName() : String();
}

NpcType Quest::getNpcType(int index) const
{
    const ServerContext* context = ServerContext::running();
    const Actor* npc = context->town.npc(index);
    return npc ? npc->getNpcType() : NpcType::None;
}

// Only a BetNoDeath quest depends on being held: progress made while the board reports it as not
// held is refused. Without a definition nothing is refused.
bool Quest::canAddToProgress()
{
    if (!definition || !definition->BetNoDeath)
        return true;
    const ServerContext* context = ServerContext::running();
    return context->questBoard.isQuestHeld(id);
}

// The reference is to a plain Entity, so this gives null when the entity is gone or is not an
// Actor.
Actor* Quest::getMainActor() const
{
    return Actor::cast(mainActor.get());
}

// A new quest passes the tests and the set-up before anything is spawned; a restored one skips
// straight to spawnEntities, since its level, seeds and goals were settled earlier. A refusal is
// reported only through cancelled, which the caller has to look at. A level of -1 or a missing
// definition leaves the quest untouched.
void Quest::start(bool restoring, QuestBase* parent, Entity* subject, Entity* second)
{
    if (level == -1 || !definition)
        return;
    ServerContext* context = ServerContext::running();
    Quest* parentQuest = dynamic_cast<Quest*>(parent);
    if (parentQuest)
        hasParent = true;
    const QuestDefinition& def = *definition;
    if (!restoring) {
        const World* world = World::instance();
        const int lowest = world ? world->getMinLevelDifficulty() : 1;
        // A lowest world level of 1 adds nothing, any other is added whole: DefaultLevel 5 stays 5
        // when the lowest is 1 and becomes 15 when it is 10.
        if (def.DefaultLevel > 0)
            level = lowest == 1 ? def.DefaultLevel : def.DefaultLevel + lowest;
        // Each test below that cancels stops the start at once rather than
        // running the later steps and the set-up anyway: a cancelled quest
        // never enters the list, so a war its set-up declared or a person it
        // took would be left with no quest to end it.
        if (!def.DuplicatesAllowed && context->questBoard.isDuplicateQuest(this)) {
            cancelled = true;
            return;
        }
        if (def.NoDuplicateRewards && context->questBoard.hasTownRewardDuplicate(this)) {
            cancelled = true;
            return;
        }
        if (def.NeedRandomNpcName) {
            npcNameSeed = Random::next(3);
            if (getType() == QuestType::Delivery)
                secondNpcNameSeed = Random::next(3);
        }
        if (def.NeedRandomNpcGender) {
            npcMale = Random::getFloat(1.0f, 0) < 0.5f;
            if (getType() == QuestType::Delivery)
                secondNpcMale = Random::getFloat(1.0f, 0) < 0.5f;
        }
        // The parent's values are taken after the random rolls above; in the other order the rolls
        // would overwrite them.
        if (def.SyncSeedWithParent)
            syncSeedWithParent(parent);
        if (def.SyncNpcName)
            syncNpcName(parent);
        if (def.SyncNpc && parentQuest)
            mainActor = parentQuest->getMainActor();
        // Looks first for the townsperson who matches the parent's main actor in name seed and
        // gender, so that a chain of quests stays with one person. Failing that, any available
        // ordinary townsperson will do, and with none the quest is cancelled. The choice replaces
        // an actor taken over through SyncNpc.
        if (def.PickRandomNpc) {
            Actor* npc = nullptr;
            if (parentQuest && parentQuest->getMainActor()) {
                const Actor* parentActor = parentQuest->getMainActor();
                for (int i = 0; i < context->town.slotCount() && !npc; ++i) {
                    Actor* candidate = context->town.npc(i);
                    if (candidate && candidate->getNpcType() == NpcType::Normal &&
                        candidate->getNameSeed() == parentActor->getNameSeed() &&
                        candidate->isMale() == parentActor->isMale())
                        npc = candidate;
                }
            }
            if (!npc)
                npc = context->town.randomAvailable(NpcType::Normal);
            if (!npc) {
                cancelled = true;
                return;
            }
            mainActor = npc;
            takeNpcName(npc);
        }
        if (def.Hidden)
            hidden = true;
        // This comes before setUp because setUp can change the world, and a quest refused here has
        // changed nothing yet. setUp may still cancel on its own, hence the second test after it.
        if (!canStart()) {
            cancelled = true;
            return;
        }
        setUp(parent, subject, second);
        if (cancelled)
            return;
        // The duplicate test is repeated because setUp may have filled in details the first test
        // could not compare. AlwaysAdd skips this repeat and the unique monster test, but not the
        // first duplicate test.
        if (!def.AlwaysAdd) {
            if (!def.DuplicatesAllowed && context->questBoard.isDuplicateQuest(this)) {
                cancelled = true;
                return;
            }
            const World* layout = World::instance();
            if (def.HasUniqueMonster && !(layout && layout->areUniqueMonstersAllowed(getLevelId()))) {
                cancelled = true;
                return;
            }
        }
        // A raised spawn chance is useless if the target cannot appear on the level. It is enough
        // that either the goal's monster type or its normal version can spawn there; a quest
        // without a goal monster is cancelled as well.
        if (def.MonsterSpawnChanceMult > 0.0f) {
            const World* layout = World::instance();
            MonsterType* target = getGoalMonsterType(0);
            MonsterType* ordinary = target ? target->getNormalVersion() : nullptr;
            if (!layout || !target ||
                !(layout->canSpawnMonsterType(target, getLevelId()) ||
                  (ordinary && layout->canSpawnMonsterType(ordinary, getLevelId())))) {
                cancelled = true;
                return;
            }
        }
        if (def.RequiresMonstersThatMove) {
            const MonsterType* target = getGoalMonsterType(0);
            if (!target || !target->archetype || !target->archetype->CanMove) {
                cancelled = true;
                return;
            }
        }
    }
    // For a restored quest this is the first test of failed: one that was saved as failed gets no
    // entities back.
    if (failed || cancelled)
        return;
    spawnEntities(restoring, parent, subject, second);
    // Credit comes last because spawnEntities can still cancel. It is added to what set-up left in
    // success, so a set-up value of 10 and StartSuccess 20 give 30. A restored quest must not pass
    // here, or each load would raise its own and its parent's success again.
    if (!restoring && !cancelled) {
        success += def.StartSuccess;
        if (parentQuest)
            parentQuest->success += def.SuccessForParent;
    }
}

// The order of the early returns matters: a failed quest does nothing more, victims are relinked
// before anything counts them, and a complete quest is no longer tested for its goal or its
// deadline. The deadline comes last, so a goal reached on the same tick wins where its branch
// returns.
void Quest::update(float dt, [[maybe_unused]] Entity* player)
{
    if (level == -1 || !definition)
        return;
    // Done ahead of the returns below, since a complete quest leaves further down and would
    // otherwise stay hidden.
    if (hidden && isComplete())
        hidden = false;
    if (failed)
        return;
    // Until they are relinked the victim references are empty, and FailIfNoVictims would count
    // zero and end the quest. The whole tick is given up, also when relinkVictims could not do its
    // work yet.
    if (victimsNeedRelink) {
        relinkVictims();
        return;
    }
    // A true result means a timed event has used up this tick, so the state below is not examined
    // until the next one.
    if (runTimedEvents(dt))
        return;
    if (isComplete())
        return;
    ServerContext* context = ServerContext::running();
    switch (getType()) {
    case QuestType::Assassin:
    case QuestType::RenegadeAttack:
    case QuestType::MonsterScout:
        if (Entity* actor = mainActor.get())
            context->questBoard.offerTownPosition(actor->position);
        break;
    case QuestType::Escort:
        // The escort succeeds once the escorted actor stands on the second level; where the player
        // is does not matter here.
        if (Entity* actor = mainActor.get(); actor && actor->position.level == getSecondLevelId()) {
            context->questBoard.completeQuest(id);
            removeQuestNpcs(false);
        }
        break;
    case QuestType::TownAttack:
        // The attack is beaten when the leader's reference is empty, no spawned entity remains and
        // no wave is still to come. The recount also brings numSpawnedAlive up to date for the
        // idle test below.
        if (!mainActor.get() && countSpawnedAlive(true) == 0 && wavesLeft <= 0) {
            context->questBoard.completeQuest(id);
            return;
        }
        if (Entity* actor = mainActor.get())
            context->questBoard.offerTownPosition(actor->position);
        for (SafePtr<Entity>& spawned : spawnedEntities)
            if (Entity* e = spawned.get())
                context->questBoard.offerTownPosition(e->position);
        if (wavesLeft > 0) {
            // Announces each whole minute once. With dt 1, going from 120.5 to 119.5 takes the
            // rounded-up minutes from 3 to 2 and broadcasts 2. Going from 0.5 to -0.5 changes 1 to
            // 0 but stays silent, because the time is no longer above zero and the wave starts
            // instead.
            const int before = int(std::ceil(waveTimeLeft / 60.0f));
            waveTimeLeft -= dt;
            const int after = int(std::ceil(waveTimeLeft / 60.0f));
            if (after != before && waveTimeLeft > 0.0f) {
                const LocSystem* loc = LocSystem::instance();
                context->messages.broadcastMessage(LocSystem::buildKey("QuestInvasionWaveTime", "%d %s", after,
                                                                       loc ? loc->getPluralEnding(after).c_str() : ""),
                                                   3, true);
            }
            if (waveTimeLeft <= 0.0f)
                startInvasionWave(false);
        }
        // Idle marks the lull between waves. The cached count is enough: with no leader it was
        // recounted above on this tick, and addSpawnedEntity raises it for each entity added
        // since.
        if (definition->NumWaves >= 1)
            idle = !mainActor.get() && countSpawnedAlive(false) == 0;
        break;
    case QuestType::Debt:
        // The debt is a negative money stat, so zero or more means it is paid off. The quest then
        // ends as obsolete, which scales the reputation change and leaves out the failure message.
        if (const Actor* debtor = getMainActor(); debtor && debtor->getStat(CharacterStat::Money) >= 0) {
            end(true);
            return;
        }
        break;
    case QuestType::War: {
        const FactionSystem* factions = FactionSystem::instance();
        // The quest lives only as long as the war between the factions of its first two goals.
        // Peace ends it as an ordinary failure; without a faction system it stays open.
        if (factions && !factions->areAtWar(quest_setup::factionOf(getGoalMonsterType(0)),
                                            quest_setup::factionOf(getGoalMonsterType(1)))) {
            end(false);
            return;
        }
        break;
    }
    case QuestType::Meeting:
        // playerMet keeps the meeting from failing before a player has turned up. After that, one
        // attended party is enough to keep it going.
        if (playerMet && !isAttended(secondActor.get()) && !isAttended(mainActor.get())) {
            failMeeting();
            return;
        }
        break;
    default:
        break;
    }
    if (definition->FailIfNoVictims && !victimsNeedRelink && countLivingVictims() == 0) {
        end(false);
        return;
    }
    if (isOverdue()) {
        // fail runs before failReason is set, so the reason given here stands whatever fail
        // stored. The messages and the removal below still read this quest's names and actors,
        // which is why endQuest closes the block.
        fail(false, false);
        failReason = int32_t(QuestFailReason::NpcGaveUp);
        if (!definition->LateText.empty())
            context->messages.broadcastMessage(LocSystem::buildKey(definition->LateText, "%s %s",
                                                                   getNpcNameText(0).c_str(),
                                                                   getNpcNameText(1).c_str()),
                                               3, true);
        if (Actor* actor = getMainActor()) {
            if (getType() == QuestType::Recruit) {
                context->messages.broadcastMessage(
                    LocSystem::buildKey("QuestRecruitLate", "%s", actor->getName().c_str()), 3, true);
            } else if (getType() == QuestType::DeadlyPoison) {
                failReason = int32_t(QuestFailReason::NpcDied);
                context->messages.broadcastMessage(
                    LocSystem::buildKey("QuestDeadlyPoisonLate", "%s", getNpcNameText(0).c_str()), 3, true);
            }
            removeQuestNpcs(false);
        }
        // A delivery's second person has to leave even when the main actor is already gone. If the
        // call above has run, this one finds secondActor empty.
        if (getType() == QuestType::Delivery)
            removeQuestNpcs(false);
        context->questBoard.endQuest(id);
    }
}

// Holds the tests that depend on one particular player, which update does not make. The first
// player to meet the condition advances the quest for everyone who holds it.
void Quest::updateForPlayer(float dt, Entity* player)
{
    (void)dt;
    ServerContext* context = ServerContext::running();
    if (!player || level == -1 || !definition || failed || isComplete())
        return;
    switch (getType()) {
    case QuestType::ScoutLocation:
        if (player->position.level == getLevelId())
            context->questBoard.completeQuest(id);
        break;
    case QuestType::TutorialEquipWeapon:
        if (const Sentient* holder = Sentient::cast(player);
            holder && holder->getInventoryItem(int(InventoryGroupIndex::Equipment), int(EquipedLocation::HandPrimary)))
            advanceTutorial(-1);
        break;
    case QuestType::TutorialGetQuest:
        // countHeldQuests does not leave out the tutorial's own record, so a player who holds this
        // tutorial needs just one more quest.
        if (const Player* holder = Player::cast(player); holder && countHeldQuests(*holder) >= 2)
            advanceTutorial(-1);
        break;
    case QuestType::TutorialInvestigateHouse:
    case QuestType::TutorialTalkToQuestGivers:
    case QuestType::TutorialTalkToVendors:
        if (Player* holder = Player::cast(player))
            for (int goal : tutorialGoalsReached(*holder))
                advanceTutorial(goal);
        break;
    default:
        break;
    }
}

// Only the closest player is examined. A missing or dead party counts as unattended, and so does
// one whose closest player is dead or on another level. The limit itself is still near: with
// PlayerNearDistance 10, a distance of 10 passes and 10.5 does not.
bool Quest::isAttended(const Entity* party) const
{
    if (!party || !party->isAlive() || !definition)
        return false;
    const Entity* closest = ServerContext::running()->players.closest(party->position);
    return closest && closest->isAlive() && closest->position.level == party->position.level &&
           closest->position.getDistanceTo(party->position) <= definition->PlayerNearDistance;
}

// Reads what the player is doing right now and returns the goal indices it satisfies, without
// changing the quest. The numbers are positions in goals, so they must keep the order in which the
// definition lists them. The same index comes back on each tick the action lasts; advanceTutorial
// drops the repeats.
Array<int> Quest::tutorialGoalsReached(Player& player) const
{
    Array<int> reached;
    const int mode = player.getActionMode();
    Entity* selected = player.getSelectedEntity();
    const Actor* npc = Actor::cast(selected);
    // The place in the list is the goal number, so goal has to advance on a mismatch too. With
    // Warmaster, Apothecary, Steward, talking to the Steward gives 2.
    auto npcGoal = [&](std::initializer_list<NpcType> order) {
        int goal = 0;
        for (NpcType npcType : order) {
            if (npc && npc->getNpcType() == npcType)
                reached.push_back(goal);
            ++goal;
        }
    };
    switch (getType()) {
    case QuestType::TutorialInvestigateHouse:
        if (mode == ActionMode::Gate)
            reached.push_back(0);
        else if (mode == ActionMode::UseOther && selected && player.getCovenant() &&
                 selected == player.getCovenant()->getLifestone())
            reached.push_back(1);
        else if (mode == tutorialPedestalMode)
            reached.push_back(2);
        else if (mode == ActionMode::LookInto && Stash::cast(selected)) {
            // In hardcore mode one look into a stash meets both stash goals. Otherwise the
            // player's own stash meets goal 3 and a different stash goal 5.
            if (player.isHardcoreMode()) {
                reached.push_back(3);
                reached.push_back(5);
            } else {
                reached.push_back(Stash::cast(selected)->playerStash ? 3 : 5);
            }
        } else if (mode == tutorialBookshelfMode) {
            reached.push_back(4);
        }
        break;
    case QuestType::TutorialTalkToQuestGivers:
        if (mode == tutorialTalkMode || mode == tutorialQuestTalkMode)
            npcGoal({NpcType::Warmaster, NpcType::Apothecary, NpcType::Steward});
        break;
    case QuestType::TutorialTalkToVendors:
        if (mode == ActionMode::Vendor)
            npcGoal({NpcType::VendorBasic, NpcType::VendorWeapon, NpcType::VendorArmor, NpcType::VendorGuard,
                     NpcType::Gambler});
        break;
    default:
        break;
    }
    return reached;
}

// A negative goal adds one to the plain progress count. An index marks that goal as reached, at
// most once, and an index past the end is ignored.
void Quest::advanceTutorial(int goal)
{
    if (goal < 0) {
        addProgress(1);
    } else if (goal < goals.count()) {
        // Leaving here also skips the refresh of the players' quest records, which would otherwise
        // be repeated on each tick the player keeps up the action.
        if (goals[size_t(goal)].count >= 1)
            return;
        goals[size_t(goal)].count = 1;
    } else {
        return;
    }
    ServerContext* context = ServerContext::running();
    context->questBoard.refreshPlayerQuests(id);
    if (isComplete())
        context->questBoard.completeQuest(id);
}

// Ends the quest early as a failure and then hands it to the board. obsoleteFlag tells a quest
// that lost its purpose from one that was really failed.
void Quest::end(bool obsoleteFlag)
{
    fail(obsoleteFlag, false);
    ServerContext* context = ServerContext::running();
    context->questBoard.endQuest(id);
}

// Completing means the goals are met; the hand-in is handled separately in solve. The base class
// goes first, so that the code below already works on a completed quest.
void Quest::complete()
{
    QuestBase::complete();
    hidden = false;
    if (!definition)
        return;
    const QuestDefinition& def = *definition;
    // Once enough has been gathered the leftover items vanish, unless the definition lets players
    // go on picking them up.
    if ((getType() == QuestType::LevelQuestItem || getType() == QuestType::PoisonedSupply) && !def.CanPickupExtra)
        removeSpawnedEntities();
    if (def.BlocksGate) {
        // Every other open quest may still hold the way to town shut.
        ServerContext* context = ServerContext::running();
        // Stops at the first quest that still blocks the way from this level to town, and the
        // message goes out only if none does. This quest is not skipped in the loop.
        bool open = true;
        for (int slot = 0; open && slot < context->questBoard.getQuestSlotCount(); ++slot)
            if (Quest* other = context->questBoard.getQuest(slot))
                open = other->canPassGate(levelId, context->questHost.getTownLevel(), nullptr);
        if (open)
            context->messages.broadcastMessage(
                LocSystem::buildKey("GateUnblocked", "%s", getLevelText(false, false).c_str()), 3, true);
    }
    startFollowUpQuests(def.OnCompleteQuestName, def.OnCompleteQuestChance, def.OnCompleteQuestOnlyOne);
    if (!cancelled && !def.WorldModifier.empty())
        ServerContext::running()->questHost.removeWorldModifier(def.WorldModifier);
}

void Quest::fail(bool obsoleteFlag, bool noFollowUps)
{
    // The first failure counts: a second call would charge the reputation and start the follow-up
    // quests again.
    if (failed)
        return;
    QuestBase::fail(obsoleteFlag);
    if (!definition)
        return;
    const QuestDefinition& def = *definition;
    ServerContext* context = ServerContext::running();
    startNextQuest();
    queueNpcDialog(def.OnFailDialog);
    // noFollowUps holds back only the OnFail quests; the next quest and the failure dialogue above
    // come regardless.
    if (!noFollowUps)
        startFollowUpQuests(def.OnFailQuestName, def.OnFailQuestChance, def.OnFailQuestOnlyOne);
    const GameRules* rules = GameRules::instance();
    float change = float(def.ReputationChangeFail);
    // The percent is used directly as a factor. Rounding up softens a loss: -5 times 0.5 is -2.5,
    // which becomes -2.
    if (obsoleteFlag)
        change = std::ceil(change * rules->ObsoleteReputationPercent);
    const int amount = int(
        std::ceil(context->tuning.getModifiedNumber(ModifiedNumberType::QuestFailedReputationChange, change)));
    if (!def.Optional)
        context->kills.changePlayersReputation(amount, level, nullptr);
    // Looks at the definition's number, not at the amount charged, so an optional quest announces
    // its failure although it costs no reputation.
    if (!obsoleteFlag && def.ReputationChangeFail != 0) {
        int ignored = -1;
        const String title = getTitle(false, ignored, false, false);
        if (!title.empty())
            context->messages.broadcastMessage(LocSystem::buildKey("QuestXFailed", "%s", title.c_str()), 3, true);
    }
    switch (getType()) {
    case QuestType::Evidence:
        if (Entity* chest = questChest.get())
            chest->fadeAndRemove(1.0f);
        questChest = nullptr;
        break;
    case QuestType::UniqueMonsterSpotted:
        removeQuestNpcs(false);
        break;
    case QuestType::LevelQuestItem:
    case QuestType::PoisonedSupply:
        removeSpawnedEntities();
        break;
    case QuestType::Trigger:
        // The object leaves the world only if the definition supplied one; the reference is
        // dropped in both cases.
        if (def.TriggerObject)
            if (Entity* object = triggerObject.get())
                context->removeEntity(object, true);
        triggerObject = nullptr;
        break;
    default:
        break;
    }
}

// Runs at the hand-in: first undoes what the quest did to people and goods, then marks it solved
// and starts what comes next. A cured person or victim who no longer exists is passed over and
// does not stop the quest from being solved.
void Quest::solve(Entity* player)
{
    ServerContext* server = ServerContext::running();
    if (!definition)
        return;
    // A recruit quest sends its own message below, naming the covenant and the recruit, so the
    // general one would be a second notice.
    if (getType() != QuestType::Recruit) {
        int ignored = -1;
        server->messages.broadcastMessage(
            LocSystem::buildKey("QuestSolved", "%s", getTitle(false, ignored, false, false).c_str()), 3, true);
    }
    switch (getType()) {
    case QuestType::GhostRevenge:
    case QuestType::Revenge:
        if (mainActor.get())
            removeQuestNpcs(false);
        break;
    case QuestType::LevelQuestItem:
        removeSpawnedEntities();
        break;
    case QuestType::PoisonedSupply:
        changeSupply(supplyMult, 1.0f);
        removeSpawnedEntities();
        break;
    case QuestType::Recruit: {
        // The hand-in has already made the recruit a member of the solver's covenant.
        const Player* solver = Player::cast(player);
        const Covenant* own = solver ? solver->getPlayerCovenant() : nullptr;
        Actor* recruit = getMainActor();
        // The name is wrapped in the covenant's colour and then switched back to the Pop colour,
        // so the rest of the message is not tinted. A solver without a covenant leaves it empty.
        const String covenantName = own ? ColorSystem::getColorCode(own->getColor()) + own->getName() +
                                              ColorSystem::getColorCode(ColorType::Pop)
                                        : String();
        ServerContext* context = ServerContext::running();
        context->messages.sendMessage(player,
                                      LocSystem::buildKey("QuestSolvedRecruit", "%s %s", covenantName.c_str(),
                                                          recruit ? recruit->getName().c_str() : ""),
                                      3, true);
        context->questHost.clearActorCovenantQuests();
        break;
    }
    case QuestType::DeadlyPoison:
    case QuestType::Petrify:
    case QuestType::Illness:
        if (Actor* cured = getMainActor(); cured && definition->StatusEffect) {
            cured->removeStatusEffect(definition->StatusEffect);
            // The town remarks on the cure, those of the cured one's kind.
            ServerContext* context = ServerContext::running();
            if (getType() == QuestType::DeadlyPoison)
                context->questHost.queueNpcEventChats(false, "CuredMePoison", getNpcNameText(0), cured->getNpcType(),
                                                      nullptr);
            else if (getType() == QuestType::Petrify)
                context->questHost.queueNpcEventChats(false, "CuredMePetrify",
                                                      formatString("%s %s", getNpcNameText(0).c_str(),
                                                                   context->world().getLevelName(0).c_str()),
                                                      cured->getNpcType(), nullptr);
        }
        break;
    case QuestType::Plague:
        for (QuestVictim& victim : victims)
            if (Sentient* s = Sentient::cast(victim.victim.get()); s && definition->StatusEffect)
                s->removeStatusEffect(definition->StatusEffect);
        break;
    default:
        break;
    }
    // Set before the dialogue, the next quest and the follow-ups, so that whatever they read from
    // this quest already shows it as solved.
    solved = true;
    if (Player* learner = Player::cast(player); learner && definition->TutorialEnd)
        learner->finishTutorial(false);
    const QuestDefinition& def = *definition;
    queueNpcDialog(def.OnSolveDialog);
    startNextQuest();
    startFollowUpQuests(def.OnSolveQuestName, def.OnSolveQuestChance, def.OnSolveQuestOnlyOne);
    setSolvedBits(player);
    announceSolved();
}

// Does nothing unless the definition has RemoveNpc, even when forced. force matters only for a
// main actor picked from the town's own people: that person normally stays, while the second actor
// goes either way.
void Quest::removeQuestNpcs(bool force)
{
    if (!definition || !definition->RemoveNpc)
        return;
    ServerContext* context = ServerContext::running();
    // The other quests hear of the removal first: one that stood on the same
    // person ends with it.
    auto tellOthers = [this, context](Entity* actor) {
        // This quest is left out, since it is the one asking for the removal and must not react to
        // it as a loss.
        for (int slot = 0; slot < context->questBoard.getQuestSlotCount(); ++slot)
            if (Quest* other = context->questBoard.getQuest(slot); other && other != this)
                other->onActorRemoved(actor, QuestFailReason::None);
    };
    if (Entity* actor = mainActor.get(); actor && !(definition->PickRandomNpc && !force)) {
        tellOthers(actor);
        actor->fadeAndRemove(5.0f);
        // The actor remains in the world while it fades, so the reference is cleared at once;
        // otherwise the quest would go on treating it as present.
        mainActor = nullptr;
    }
    if (Entity* actor = secondActor.get()) {
        tellOthers(actor);
        actor->fadeAndRemove(5.0f);
        secondActor = nullptr;
    }
}

// The emptied slots stay in the list, and addSpawnedEntity fills them again later.
void Quest::removeSpawnedEntities()
{
    ServerContext* server = ServerContext::running();
    for (SafePtr<Entity>& slot : spawnedEntities) {
        if (Entity* e = slot.get(); e)
            server->removeEntity(e, false);
        slot = nullptr;
    }
    numSpawnedAlive = 0;
}

void Quest::addSpawnedEntity(Entity* entity)
{
    if (!entity)
        return;
    ++numSpawnedAlive;
    // Reuses the first slot whose entity is gone, so the list does not grow with each wave. Adding
    // D to A, empty, C gives A, D, C; only a full list gets longer.
    for (SafePtr<Entity>& slot : spawnedEntities)
        if (!slot.get()) {
            slot = entity;
            return;
        }
    spawnedEntities.push_back(SafePtr<Entity>(entity));
}

// Alive here means that the reference still leads to an entity; isAlive is not asked. Without
// recount the answer is the running counter, which does not notice entities that have disappeared
// by themselves: of 5 added with 2 gone since, only a recount is sure to give 3.
int Quest::countSpawnedAlive(bool recount)
{
    if (recount) {
        numSpawnedAlive = 0;
        for (const SafePtr<Entity>& slot : spawnedEntities)
            if (slot.get())
                ++numSpawnedAlive;
    }
    return numSpawnedAlive;
}

// Turns the stored indices back into entity references. Without a local player nothing is touched
// and the flag stays set, so update tries again on the next tick.
void Quest::relinkVictims()
{
    ServerContext* context = ServerContext::running();
    Entity* local = context->questHost.getSaveLocalPlayer();
    if (!local)
        return;
    for (QuestVictim& victim : victims) {
        Entity* found = nullptr;
        // memberIndex is tested first, so -1 means the local player whatever covenantIndex holds.
        // Otherwise covenant -1 with member 3 is the town's slot 3, and covenant 2 with member 0
        // is that covenant's recruit 0. A person who cannot be found leaves an empty reference.
        if (victim.memberIndex == -1)
            found = local;
        else if (victim.covenantIndex == -1)
            found = context->town.npc(victim.memberIndex);
        else if (const Covenant* covenant = context->covenants.get(victim.covenantIndex))
            found = covenant->getRecruitEntity(victim.memberIndex);
        victim.victim = found;
        // A plague victim gets the illness again along with the link, so that solve has an effect
        // to remove.
        if (Sentient* s = Sentient::cast(found);
            s && getType() == QuestType::Plague && definition && definition->StatusEffect)
            s->addStatusEffect(definition->StatusEffect, s, 1);
    }
    victimsNeedRelink = false;
}

// Unlike countSpawnedAlive this asks isAlive, so a dead victim whose body is still in the world no
// longer counts.
int Quest::countLivingVictims() const
{
    int n = 0;
    for (const QuestVictim& victim : victims)
        if (const Entity* e = victim.victim.get(); e && e->isAlive())
            ++n;
    return n;
}

// Makes a flat copy in which pointers become indices or entry ids, with -1 for none. Entity
// references, victims and wave counters are not part of it, so the record alone cannot rebuild a
// running quest.
void Quest::copyToRecord(QuestRecord& record) const
{
    record.clear();
    record.level = level;
    record.seed = seed;
    record.count = count;
    record.definitionId = getDefinitionId();
    record.startTime = startTime;
    record.id = id;
    record.failed = failed;
    record.failReason = failReason;
    record.obsolete = obsolete;
    record.npcNameSeed = npcNameSeed;
    record.npcMale = npcMale;
    record.secondNpcNameSeed = secondNpcNameSeed;
    record.secondNpcMale = secondNpcMale;
    record.monsterType = monsterType ? monsterType->index : -1;
    record.itemEntryId = itemEntry ? itemEntry->getId() : -1;
    record.secondEntryId = secondEntry ? secondEntry->getId() : -1;
    // Goals without a monster type are copied too. Skipping them would shift the later ones, and
    // tutorial goals are known by their position.
    for (const QuestGoal& goal : goals) {
        QuestGoalRecord copy;
        copy.monsterType = goal.monsterType ? goal.monsterType->index : -1;
        copy.count = goal.count;
        record.goals.push_back(copy);
    }
    record.idle = idle;
}
