// The client's quest texts: the title and description of the world's quests
// for the journal, the quests a character offers the local player, and the
// local player's quest slots; and the covenant's recruit behind a character.

#include <algorithm>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "client/QuestClient.h"
#include "foundation/CommandSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/String.h"
#include "quests/QuestDefinition.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "world/World.h"

namespace {

// Gives -1 when there is no game or the local player has no place in the world.
int localPlayerLevelId()
{
    const GameClient* game = GameClient::instance();
    Position place;
    Position gridPlace;
    return game && game->getLocalPlayerPlace(place, gridPlace) ? place.level : -1;
}

}  // namespace

QuestClient* GameClient::getQuest(int slot) const
{
    // Null for a number outside the list, so callers may pass the -1 of an empty quest slot
    // directly. A slot inside the list can be empty too, hence the null tests at the callers.
    return slot >= 0 && slot < quests.count() ? quests[size_t(slot)].get() : nullptr;
}

String GameClient::getQuestText(int slot, bool shortForm) const
{
    QuestClient* quest = getQuest(slot);
    if (!quest || !quest->isValid())
        return String();
    // The title is asked for with the player's present level, so the text can depend on where the
    // player stands.
    int levelId = localPlayerLevelId();
    return quest->getTitle(shortForm, levelId, false, false);
}

String GameClient::getQuestStatusText(int slot) const
{
    QuestClient* quest = getQuest(slot);
    PlayerClient* player = localPlayer();
    if (!quest || !quest->isValid() || !player)
        return String();
    String text = quest->getDescription(player->getStat(CharacterStat::Level), gameTime);
    if (quest->getType() == QuestType::Recruit) {
        const CovenantClient* leader = getLeadingKillCovenant();
        const GameRules* rules = GameRules::instance();
        const LocSystem* loc = LocSystem::instance();
        // The leader can be a covenant without a single kill, since the search returns the first
        // candidate even at 0; the line is left out then.
        if (leader && leader->enemyKills > 0 && rules)
            text.appendFormat("Leading enemy covenant: %s with %d kill%s\n", rules->getCovenantNameText(leader).c_str(),
                              leader->enemyKills, loc ? loc->getPluralEnding(leader->enemyKills).c_str() : "");
    }
    return text;
}

CovenantClient* GameClient::getLeadingKillCovenant() const
{
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    const PlayerCovenantClient* own = front ? front->getPlayerCovenant() : nullptr;
    CovenantClient* leader = nullptr;
    // The announced count and the array's size can differ, and the smaller of the two keeps the
    // index inside both.
    const int count = std::min(covenantCount, int(covenants.count()));
    for (int i = 0; i < count; ++i) {
        CovenantClient* covenant = covenants[size_t(i)];
        // The player's own covenant is no enemy of the player.
        if (!covenant || (own && own->index == i))
            continue;
        // The strict comparison leaves a tie with the earlier slot: kills of 3, 5 and 5 give slot
        // 1. Null comes back when no covenant but the player's own exists.
        if (!leader || covenant->enemyKills > leader->enemyKills)
            leader = covenant;
    }
    return leader;
}

RecruitClient* GameClient::getRecruitForEntity(const EntityClient* entity)
{
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    const PlayerCovenantClient* covenant = front ? front->getPlayerCovenant() : nullptr;
    if (!covenant || !entity)
        return nullptr;
    // The covenant's own recruits are searched first; the potential recruit is the answer just for
    // an entity that is not among them but counts as the special recruit.
    if (RecruitClient* recruit = covenant->getRecruit(covenant->findRecruit(entity)))
        return recruit;
    return covenant->isSpecialRecruitEntity(entity) ? covenant->potentialRecruit : nullptr;
}

RecruitClient* GameClient::getSelectedRecruit()
{
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    return front && localPlayer() ? getRecruitForEntity(front->getSelectedEntity()) : nullptr;
}

void GameClient::getAvailableQuestsList(Array<Info>& list)
{
    // Cleared before the checks, so a caller without a selected character or player gets an empty
    // list and not the entries of the last call.
    list.clear();
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    const GameClient* game = GameClient::instance();
    const EntityClient* selected = front ? front->getSelectedEntity() : nullptr;
    const PlayerClient* player = localPlayer();
    if (!game || !selected || !player)
        return;
    for (int i = 0; i < selected->getNumOfferedQuests(); ++i) {
        const int id = selected->getOfferedQuest(i);
        QuestClient* quest = game->getQuest(id);
        // Quests the player already holds are left out, as are offered ids with no valid quest
        // behind them on this client.
        if (player->hasQuest(id) || !quest || !quest->isValid())
            continue;
        int noLevel = -1;
        Info info;
        info.text = quest->getTitle(true, noLevel, false, false);
        // The quest's id travels as text beside its title, so the chosen row can be turned back
        // into a quest.
        info.value = formatString("%d", id);
        list.push_back(info);
    }
}

bool GameClient::hasQuestOfKinds(bool townAttack, bool siege, bool attackers, bool skipQuiet) const
{
    for (const std::shared_ptr<QuestClient>& slot : quests) {
        const QuestClient* quest = slot.get();
        // Finished and idle quests count as no threat, and a quest without a definition is passed
        // over because its Quiet flag is read next.
        if (!quest || !quest->isValid() || !quest->definition || quest->isComplete() || quest->idle)
            continue;
        if (skipQuiet && quest->definition->Quiet)
            continue;
        // The three switches widen the search and one match is enough. With skipQuiet set, quests
        // marked Quiet have already been dropped, whatever their kind.
        const QuestType kind = quest->getType();
        if ((townAttack && kind == QuestType::TownAttack) || (siege && kind == QuestType::Siege) ||
            (attackers &&
             (kind == QuestType::Assassin || kind == QuestType::RenegadeAttack || kind == QuestType::MonsterScout)))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- the local player's slots

int PlayerClient::getNumQuests() const
{
    int n = 0;
    for (const PlayerQuest& quest : questSlots)
        n += quest.isValid() ? 1 : 0;
    return n;
}

bool PlayerClient::isQuestSlotUsed(int slot) const
{
    return slot >= 0 && slot < questSlotCount && questSlots[slot].isValid();
}

int PlayerClient::getQuestSlotId(int slot) const
{
    // An unused slot or one out of range gives -1, an id the lookups in this code treat as no
    // quest.
    return isQuestSlotUsed(slot) ? questSlots[slot].id : -1;
}

int PlayerClient::findQuestSlot(int id) const
{
    // The validity test matters because an emptied slot could still hold an old id.
    for (int i = 0; i < questSlotCount; ++i)
        if (questSlots[i].isValid() && questSlots[i].id == id)
            return i;
    return -1;
}

bool PlayerClient::hasQuestOnLevel(int levelId) const
{
    const GameClient* game = GameClient::instance();
    if (!game)
        return false;
    // Empty slots need no test of their own: their id of -1 finds no quest.
    for (int slot = 0; slot < questSlotCount; ++slot)
        if (QuestClient* quest = game->getQuest(getQuestSlotId(slot)); quest && quest->isOnLevel(levelId))
            return true;
    return false;
}

String PlayerClient::getQuestSlotText(int slot, bool shortForm) const
{
    const GameClient* game = GameClient::instance();
    const int id = getQuestSlotId(slot);
    return game && id != -1 ? game->getQuestText(id, shortForm) : String();
}

String PlayerClient::getQuestSlotStatusText(int slot) const
{
    const GameClient* game = GameClient::instance();
    const int id = getQuestSlotId(slot);
    return game && id != -1 ? game->getQuestStatusText(id) : String();
}

// The player's copy in a slot is kept as sent, without its drawn counts; what
// it shows and how it runs comes from the world's quest of the same id.
namespace {

QuestClient* heldQuest(const PlayerClient& player, int slot)
{
    const GameClient* game = GameClient::instance();
    QuestClient* quest = game ? game->getQuest(player.getQuestSlotId(slot)) : nullptr;
    // An invalid world quest is returned as null, so the callers below need just one test.
    return quest && quest->isValid() ? quest : nullptr;
}

// A running quest with a time limit.
bool isTimed(const QuestClient& quest)
{
    return quest.definition && quest.definition->MaxTime > 0.0f && !quest.isComplete() && !quest.failed;
}

}  // namespace

bool PlayerClient::hasFinishedQuest() const
{
    for (int slot = 0; slot < questSlotCount; ++slot)
        if (const QuestClient* quest = heldQuest(*this, slot); quest && quest->isComplete())
            return true;
    return false;
}

// Picks the timed quest with the least time left, first among the player's own and then among the
// world's important ones. With 90 seconds left on a held quest and 40 on an important one, the
// latter is returned; null if nothing is timed.
QuestClient* PlayerClient::getMostUrgentQuest() const
{
    const GameClient* game = GameClient::instance();
    if (!game)
        return nullptr;
    QuestClient* best = nullptr;
    float bestLeft = 0.0f;
    auto consider = [&](QuestClient* quest) {
        const float left = quest->getSecondsLeft(game->getGameTime());
        // On equal times the first one seen stays, so a held quest wins over a world quest. A
        // quest met in both loops ties with itself and changes nothing.
        if (!best || left < bestLeft) {
            best = quest;
            bestLeft = left;
        }
    };
    for (int slot = 0; slot < questSlotCount; ++slot)
        if (QuestClient* quest = heldQuest(*this, slot); quest && isTimed(*quest))
            consider(quest);
    for (int i = 0; i < game->getQuestSlotCount(); ++i)
        if (QuestClient* quest = game->getQuest(i);
            quest && quest->isValid() && isTimed(*quest) && quest->definition->Important)
            consider(quest);
    return best;
}

bool PlayerClient::canSkipQuest(int id) const
{
    const GameClient* game = GameClient::instance();
    const QuestClient* quest = game ? game->getQuest(id) : nullptr;
    // Skipping rests on a flag the player carries from an earlier solution, so a quest without
    // such a bit can't be skipped.
    if (!quest || !quest->isValid() || !quest->hasSolvedBit())
        return false;
    const World* world = World::instance();
    // The bit is looked up for the world's difficulty, 0 without a world, so a solution at one
    // difficulty need not count at another. A negative bit means there is no flag to read.
    const int bit = quest->getSolvedBit(world ? world->getDifficulty() : 0);
    return bit >= 0 && getPlayerFlag(bit);
}

void PlayerClient::updateQuests()
{
    // The update runs on the world's quest behind the slot and not on the player's copy; slots
    // without a valid world quest are passed over.
    for (int slot = 0; slot < questSlotCount; ++slot)
        if (QuestClient* quest = heldQuest(*this, slot))
            quest->update();
}
