// A player's actions on quests: the player's side (slots, purse, messages)
// and the game quest's side (stake, acceptance, declining, skipping,
// answers and ransoms).

#include "quests/QuestPlayerActions.h"

#include <algorithm>
#include <cmath>

#include "covenants/PlayerCovenant.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "game/ServerContext.h"
#include "items/DamageList.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestRecord.h"
#include "rules/GameEnums.h"
#include "rules/MonsterType.h"
#include "world/World.h"

namespace {

// Without a world the difficulty counts as 0, so canSkip still gets a valid argument for the
// solved bit.
int worldDifficulty()
{
    const World* world = World::instance();
    return world ? world->getDifficulty() : 0;
}

// The id alone only names a place on the board, where a different quest may stand by now. A record
// counts as a copy only when definition, level and seed agree too.
bool isCopyOf(const QuestRecord& record, const Quest& quest)
{
    return record.isValid() && record.id == quest.id && record.definitionId == quest.getDefinitionId() &&
           record.level == quest.level && record.seed == quest.seed;
}

String plainTitle(Quest& quest)
{
    int ignored = -1;
    return quest.getTitle(false, ignored, false, false);
}

// The player must not be null; the callers check that first.
int gold(Entity* player)
{
    return player->getStat(CharacterStat::Money);
}

// A recruit quest is handed in by taking its recruit into the player's
// covenant, into the party while it has room. False, with the covenant's
// message, when the recruit did not join: the quest stays open then.
bool takeRecruit(Player* player, Actor* recruit)
{
    PlayerCovenant* own = player->getPlayerCovenant();
    if (!own || !recruit)
        return false;
    // The second argument says whether the party still has room, so a recruit can join the
    // covenant without joining the party.
    player->recruit(recruit, player->canAddFollower(recruit, ServerContext::running()->tuning.maxAdventureGroupSize));
    // Success is judged by the covenant's own record of the recruit after the attempt. Without one
    // the caller must not solve the quest.
    if (!own->findRecruitRecord(recruit))
        return false;
    // A member now like any other recruit: the quest no longer keeps its record.
    recruit->dontSave = false;
    return true;
}

// Does not check the purse: payBet and answerQuestion compare the amount first. An entity that is
// no Sentient pays nothing.
void takeGold(Entity* player, int amount)
{
    if (Sentient* s = Sentient::cast(player))
        s->setStat(CharacterStat::Money, gold(player) - amount);
}

}  // namespace

// ---------------------------------------------------------------- the game quest's side

bool Quest::payBet(Entity* player)
{
    if (!player)
        return false;
    // Only quests with BetNoDeath ask for a stake. For the others true means there is nothing to
    // pay.
    if (!definition || !definition->BetNoDeath)
        return true;
    // The stake is half the reward, rounded down: a reward of 75 costs 37. A purse of exactly 37
    // is enough.
    const int stake = int(std::floor(float(moneyReward) * 0.5f));
    if (gold(player) < stake) {
        ServerContext::running()->messages.sendMessage(player, "$$NotEnoughMoneyForBet$$", 2, true);
        return false;
    }
    takeGold(player, stake);
    return true;
}

void Quest::onAccepted(Entity* player)
{
    ServerContext::running()->messages.sendMessage(
        player, LocSystem::buildKey("QuestAccepted", "%s", plainTitle(*this).c_str()), 3, true);
    // Items may still be missing because the level was not loaded earlier. placeQuestItems checks
    // this again and leaves them pending if it still is not.
    if (questItemsPending)
        placeQuestItems();
}

void Quest::abandon()
{
    if (!abandonable)
        return;
    ServerContext* context = ServerContext::running();
    // A treasure map leaves the board at once. Another quest goes only when it has failed and no
    // player holds it, so giving up a running quest leaves it there for others. declineQuest
    // clears the player's record first, so that copy is not counted as a holder.
    if (getType() == QuestType::TreasureMap)
        context->questBoard.removeQuest(id);
    else if (failed)
        context->questBoard.removeQuestIfUnheld(id);
}

bool Quest::canSkip(Entity* entity) const
{
    const Player* player = Player::cast(entity);
    if (!player || !hasSolvedBit())
        return false;
    // The solved flag is kept per difficulty, so a quest solved on one difficulty cannot be
    // skipped on another by that flag. A negative bit means there is no flag to test.
    const int bit = getSolvedBit(worldDifficulty());
    return bit >= 0 && player->getPlayerFlag(bit);
}

void Quest::skip(Entity* player)
{
    if (!canSkip(player))
        return;
    ServerContext* context = ServerContext::running();
    // Built first, while the quest still exists to give its title.
    context->messages.sendMessage(player, LocSystem::buildKey("QuestSkipped", "%s", plainTitle(*this).c_str()), 3,
                                  true);
    if (getType() == QuestType::LevelQuestItem)
        removeSpawnedEntities();
    removeQuestNpcs(false);
    // The next quest in the chain must be started before removeQuest, because it is started from
    // this quest.
    startNextQuest();
    context->questBoard.removeQuest(id);
}

void Quest::answerQuestion(Entity* player, Entity* npc, int answer)
{
    // This test lets QuestPlayerActions::answerQuestion offer an answer to each open quest: one
    // without a pending question, or with another target, ignores it. The answer must also be an
    // index into AnswerFormat.
    if (!player || !npc || !definition || !questionAsked || !isTarget(npc->getNpcType(), npc, player) || answer < 0 ||
        answer >= definition->AnswerFormat.count())
        return;
    // Cleared before anything else happens, so the same question cannot be answered twice.
    questionAsked = false;
    answerIndex = answer;
    ServerContext* context = ServerContext::running();
    const MonsterType* kidnapperType = getGoalMonsterType(0);
    Actor* kidnapper = getType() == QuestType::Kidnapping && kidnapperType
                           ? Actor::cast(context->entities.findOfEntry(kidnapperType->getEntry()))
                           : nullptr;
    // Answer 0 pays the ransom. If the purse is too small the answer becomes 1 and goes on into
    // the block below: with a cost of 200, 150 gold counts as a refusal, while exactly 200 pays.
    if (kidnapper && answerIndex == 0) {
        if (gold(player) < cost) {
            answerIndex = 1;
            context->messages.broadcastMessage("$$NotEnoughMoney$$", 2, true);
        } else {
            rescue(mainActor.get(), player, true);
            kidnapper->fadeAndRemove(2.0f);
            takeGold(player, cost);
        }
    }
    // A separate test instead of an else, so that a ransom the player could not afford arrives
    // here too.
    if (kidnapper && answerIndex == 1) {
        kidnapper->setQuestMonster(false);
        kidnapper->setPeaceful(false);
        if (Entity* hostage = mainActor.get()) {
            DamageList damage;
            kidnapper->getDamage(nullptr, hostage, damage);
            int32_t low = 0, high = 0;
            damage.getTotals(low, high);
            // Sets the kidnapper on the hostage. The hate comes from the upper damage total: 40
            // with a HateMult of 2 gives 80.
            kidnapper->addHate(hostage, std::fabs(float(high)) * definition->HateMult, 0);
        }
    }
    // AnswerFormat may have a different length from the follow-up arrays, so the index is checked
    // against their size. The final answer is used: an unaffordable ransom starts the quests of
    // answer 1.
    if (answerIndex >= 0 && answerIndex < QuestDefinition::answerCount) {
        const size_t d = size_t(answerIndex);
        startFollowUpQuests(definition->OnAnswerQuestName[d], definition->OnAnswerQuestChance[d],
                            definition->OnAnswerQuestOnlyOne[d]);
    }
    // Kept last, since the quest may be removed from the board here.
    if (getType() == QuestType::MonsterQuest)
        context->questBoard.removeQuestIfUnheld(id);
}

// ---------------------------------------------------------------- the player's side

namespace QuestPlayerActions {

// Gives the player's slot that holds a copy of the quest at this board index. The result is -1
// when there is no copy, and also when the player or the quest is missing, so any other result
// proves that the quest exists.
int findHeldSlot(const Player* player, int questIndex)
{
    const Quest* quest = ServerContext::running()->questBoard.getQuest(questIndex);
    if (!player || !quest)
        return -1;
    for (int i = 0; i < Player::questSlotCount; ++i)
        if (isCopyOf(player->quests[i], *quest))
            return i;
    return -1;
}

Quest* acceptQuest(Player* player, int questIndex)
{
    Quest* quest = ServerContext::running()->questBoard.getQuest(questIndex);
    // A quest already held is refused, so a player never gets a second copy or pays a second
    // stake.
    if (!player || !quest || findHeldSlot(player, questIndex) != -1)
        return nullptr;
    QuestRecord* free = nullptr;
    for (QuestRecord& record : player->quests)
        if (!record.isValid()) {
            free = &record;
            break;
        }
    // The free slot is looked for before the stake is taken, so a full
    // journal never costs a bet.
    if (!free) {
        ServerContext::running()->messages.sendMessage(player, "$$FullQuestSlots$$", 4, true);
        return nullptr;
    }
    if (!quest->payBet(player))
        return nullptr;
    // Nothing can refuse after the stake is paid, so a paid bet ends in a filled record.
    quest->copyToRecord(*free);
    quest->onAccepted(player);
    return quest;
}

void declineQuest(Player* player, int slot)
{
    if (!player || slot < 0 || slot >= Player::questSlotCount) {
        logPrint("declineQuest refused: slot %d\n", slot);
        return;
    }
    QuestRecord& record = player->quests[slot];
    if (!record.isValid())
        return;
    Quest* quest = ServerContext::running()->questBoard.getQuest(record.id);
    // The board may have another quest under that id. It must not be abandoned in place of the one
    // the record was copied from.
    if (quest && !isCopyOf(record, *quest))
        quest = nullptr;
    // A copy from another world links to no quest and may always go.
    if (quest && !quest->abandonable)
        return;
    // Has to happen before abandon, which may remove the quest only if nobody holds it.
    record.clear();
    if (quest)
        quest->abandon();
}

void skipQuest(Player* player, int questIndex)
{
    const int slot = findHeldSlot(player, questIndex);
    // A missing quest also gives -1, so the lookup further down cannot return null.
    if (slot == -1) {
        logPrint("skipQuest refused: quest %d is not held\n", questIndex);
        return;
    }
    player->quests[slot].clear();
    ServerContext::running()->questBoard.getQuest(questIndex)->skip(player);
}

void completeQuest(Player* player, int questIndex, bool onlyClientSolvable)
{
    const int slot = findHeldSlot(player, questIndex);
    ServerContext* context = ServerContext::running();
    Quest* quest = context->questBoard.getQuest(questIndex);
    // The slot is tested first because it also covers a missing quest; only then may the quest be
    // dereferenced. With onlyClientSolvable set, the definition must allow completion from the
    // client.
    if (slot == -1 || !quest->definition || (onlyClientSolvable && !quest->definition->CanSolveFromClient)) {
        logPrint("completeQuest refused: quest %d\n", questIndex);
        return;
    }
    context->questBoard.completeQuest(questIndex);
    // Such a quest is handed in at once, without a visit to a return NPC.
    if (quest->definition->AutoSolveQuest)
        context->questBoard.solveQuest(player, questIndex);
}

void solveQuest(Player* player)
{
    Actor* npc = player ? Actor::cast(player->getSelectedEntity()) : nullptr;
    if (!npc)
        return;
    ServerContext* context = ServerContext::running();
    for (const QuestRecord& record : player->quests) {
        Quest* quest = record.isValid() ? context->questBoard.getQuest(record.id) : nullptr;
        // Only a quest the player really holds and that returns to the selected NPC is handed in.
        if (!quest || !isCopyOf(record, *quest) || !quest->isReturnNpc(npc, player))
            continue;
        // A recruit who does not join stops the whole call: the quest stays open, and no later
        // record is tried.
        if (quest->getType() == QuestType::Recruit && !takeRecruit(player, quest->getMainActor()))
            return;
        context->questBoard.solveQuest(player, quest->id);
        // One call hands in at most one quest. Leaving here also avoids walking on through records
        // that solving has just changed.
        return;
    }
}

void answerQuestion(Player* player, int answer)
{
    Actor* npc = player ? Actor::cast(player->getSelectedEntity()) : nullptr;
    if (!npc)
        return;
    ServerContext* context = ServerContext::running();
    // A quest may end inside the walk and leave its slot empty.
    const int slots = context->questBoard.getQuestSlotCount();
    // The answer goes to each running quest, and Quest::answerQuestion sorts out whether it was
    // the one asking.
    for (int i = 0; i < slots; ++i)
        if (Quest* quest = context->questBoard.getQuest(i); quest && !quest->isComplete() && !quest->failed)
            quest->answerQuestion(player, npc, answer);
}

void rescue(Player* player, Actor* npc)
{
    ServerContext* context = ServerContext::running();
    if (!player || !npc || !context)
        return;
    // An NPC tied to a rescue quest is taken from there first; a kidnapping is looked up only when
    // there is none.
    Quest* quest = context->questBoard.findQuestForEntity(npc, QuestType::RescueNpc);
    if (!quest)
        quest = context->questBoard.findQuestForEntity(npc, QuestType::Kidnapping);
    if (quest)
        quest->rescue(npc, player, false);
}

bool escort(Player* player, Actor* npc)
{
    ServerContext* context = ServerContext::running();
    if (!player || !npc || !context)
        return false;
    for (const QuestRecord& record : player->quests) {
        Quest* quest = record.isValid() ? context->questBoard.getQuest(record.id) : nullptr;
        // A held escort is joined directly and needs no free slot, so this comes before the slot
        // check.
        if (quest && isCopyOf(record, *quest) && quest->isEscortSubject(npc)) {
            quest->joinEscort(player, npc);
            return true;
        }
    }
    const bool freeSlot = std::any_of(std::begin(player->quests), std::end(player->quests),
                                      [](const QuestRecord& record) { return !record.isValid(); });
    if (!freeSlot) {
        context->messages.sendMessage(player, "$$NoFreeQuestSlots$$", 4, true);
        return false;
    }
    Quest* quest = context->questBoard.findQuestForEntity(npc, QuestType::Escort);
    // acceptQuest can still refuse, for example when the stake cannot be paid. The escort is
    // joined only once the player holds the quest.
    if (!quest || !acceptQuest(player, quest->id))
        return false;
    quest->joinEscort(player, npc);
    return true;
}

void delivery(Player* player, Actor* npc)
{
    ServerContext* context = ServerContext::running();
    if (!player || !npc || !context || npc->isBeingRemoved())
        return;
    // A quest may end inside the walk and leave its slot empty.
    for (int i = 0; i < context->questBoard.getQuestSlotCount(); ++i)
        if (Quest* quest = context->questBoard.getQuest(i); quest && quest->completeDelivery(player, npc))
            return;
    context->messages.sendMessage(
        player, LocSystem::buildKey("DontHavePackageForX", "%s", context->messages.displayName(npc).c_str()), 4, true);
}

bool takeQuestItem(Player* player, Entity* ground)
{
    ServerContext* context = ServerContext::running();
    if (!player || !ground || !context)
        return false;
    // Held before unheld, and within each the quests that matter before the optional ones.
    Quest* chosen = nullptr;
    // One above the worst rank, so the first matching quest is taken whatever its rank.
    int chosenRank = 4;
    for (int i = 0; i < context->questBoard.getQuestSlotCount(); ++i) {
        Quest* quest = context->questBoard.getQuest(i);
        if (!quest || !quest->isValid() || !quest->isQuestItem(ground))
            continue;
        // Lower is better: 0 is held and required, 1 held and optional, 2 unheld and required, 3
        // unheld and optional. A held optional quest thus wins over an unheld required one, and on
        // a tie the earlier slot keeps the item.
        const int rank = (findHeldSlot(player, i) == -1 ? 2 : 0) + (quest->definition->Optional ? 1 : 0);
        if (rank < chosenRank) {
            chosen = quest;
            chosenRank = rank;
        }
    }
    if (!chosen)
        return false;
    const bool wasComplete = chosen->isComplete();
    chosen->addProgress(1);
    context->questBoard.refreshPlayerQuests(chosen->id);
    // Completion is reported only on the step from open to complete, so an item picked up beyond
    // the target does not complete the quest again.
    if (!wasComplete && chosen->isComplete())
        context->questBoard.completeQuest(chosen->id);
    chosen->onItemPickedUp(player);
    return true;
}

void solveCompletedQuests(Player* player)
{
    ServerContext* context = ServerContext::running();
    if (!player || !context)
        return;
    for (const QuestRecord& record : player->quests) {
        // Solving hands the copy in, so the record is read before.
        Quest* quest = record.isValid() ? context->questBoard.getQuest(record.id) : nullptr;
        // Unlike solveQuest this asks for no return NPC and goes through all records, handing in
        // each held quest that is complete and has not failed.
        if (quest && isCopyOf(record, *quest) && quest->isComplete() && !quest->failed)
            context->questBoard.solveQuest(player, quest->id);
    }
}

void giveUpHeldQuests(Player* player)
{
    ServerContext* context = ServerContext::running();
    if (!player || !context)
        return;
    // Still listed, the player goes with the whole context, whose quests and
    // other players may already be gone: nothing is given up then.
    for (int i = 0; i < context->players.slotCount(); ++i)
        if (context->players.get(i) == player)
            return;
    for (int slot = 0; slot < Player::questSlotCount; ++slot)
        if (player->quests[slot].isValid())
            declineQuest(player, slot);
}

}  // namespace QuestPlayerActions
