/*
 * Passes world events on to the quests and gathers the quests' answers to questions about chests,
 * gates, targets and solved difficulties. A notice walks the slots and calls one handler on the
 * quests it finds there, going through at(), which gives null for an empty or out-of-range slot.
 * The yes-or-no questions stop at the first quest that settles them, while targeting walks the
 * whole list. The list is held by reference, so it must outlive this object.
 */
#include "game/QuestNotices.h"

#include "entities/Actor.h"
#include "quests/Quest.h"

void QuestNotices::trapDisarmed(Entity* trap)
{
    // The count is read again at each step, so a quest that a handler appends is reached by the
    // same walk and hears this notice too.
    for (int i = 0; i < list.count(); ++i)
        if (Quest* quest = at(i))
            quest->onTrapRemoved(trap);
}

void QuestNotices::triggerFired(Entity* player, Entity* trigger, const String& triggerName)
{
    for (int i = 0; i < list.count(); ++i)
        if (Quest* quest = at(i))
            quest->onTriggerFired(player, trigger, triggerName);
}

void QuestNotices::infestation(Entity* projectile, Entity* target)
{
    for (int i = 0; i < list.count(); ++i)
        if (Quest* quest = at(i))
            quest->onProjectileImpact(projectile, target);
}

void QuestNotices::chestOpened(Entity* player, Entity* chest)
{
    // Invalid quests are skipped here, by the same isValid test canChestOpen makes before a quest
    // may hold a chest shut.
    for (int i = 0; i < list.count(); ++i)
        if (Quest* quest = at(i); quest && quest->isValid())
            quest->onChestOpened(player, chest);
}

void QuestNotices::debt(Entity* npc, Entity* player)
{
    for (int i = 0; i < list.count(); ++i)
        if (Quest* quest = at(i))
            quest->onDonation(npc, player);
}

void QuestNotices::summoned(Actor* creature, Entity* summoner)
{
    for (int i = 0; i < list.count(); ++i)
        if (Quest* quest = at(i))
            quest->onSummoned(creature, summoner);
}

void QuestNotices::levelActivated(int levelIndex)
{
    for (int i = 0; i < list.count(); ++i)
        if (Quest* quest = at(i))
            quest->onLevelActivated(levelIndex);
}

void QuestNotices::meeting(Entity* actor, Entity* attacker)
{
    for (int i = 0; i < list.count(); ++i)
        if (Quest* quest = at(i))
            quest->onMeetingContact(actor, attacker);
}

void QuestNotices::playerDied(Entity* player)
{
    // A lost bet may end its quest and empty the slot inside the walk.
    for (int i = 0; i < list.count(); ++i)
        if (Quest* quest = at(i))
            quest->onBetLost(player);
}

void QuestNotices::actorRemoved(Entity* entity, int reason, const Quest* asking)
{
    // The asking quest is left out by pointer, so this walk does not enter its handler; a null
    // asking leaves nobody out. The reason is cast without a range check, so callers must pass a
    // QuestFailReason value.
    for (int i = 0; i < list.count(); ++i)
        if (Quest* quest = at(i); quest && quest != asking)
            quest->onActorRemoved(entity, QuestFailReason(reason));
}

void QuestNotices::hearItemUsed(Item* item, Entity* user, Entity* caller)
{
    for (int slot = 0; slot < list.count(); ++slot)
        if (Quest* quest = at(slot))
            quest->onItemGiven(item, user, caller);
}

void QuestNotices::applyPlagues(Entity* entity)
{
    for (int slot = 0; slot < list.count(); ++slot)
        if (Quest* quest = at(slot))
            quest->onRaisedAsUndead(entity);
}

void QuestNotices::bringEscortsThroughGate(Entity* player, const Position& gatePlace, const Position& arrival)
{
    for (int slot = 0; slot < list.count(); ++slot)
        if (Quest* quest = at(slot))
            quest->onGatePassed(player, gatePlace, arrival);
}

bool QuestNotices::canChestOpen(const Entity* chest) const
{
    // One refusal decides. With no valid quest in the list the chest may open.
    for (const Quest* quest : list)
        if (quest && quest->isValid() && !quest->canOpenChest(chest))
            return false;
    return true;
}

bool QuestNotices::canPassGate(Entity* gate, const Position& destination, String& refusal) const
{
    // The walk reads the gate's position, so a null gate is answered first, and refusal stays as
    // the caller left it.
    if (!gate)
        return true;
    // The quests see only two level numbers: a gate on level 3 leading to level 4 asks about 3 and
    // 4. Stopping at the first refusal keeps later quests from overwriting its text.
    for (int slot = 0; slot < list.count(); ++slot)
        if (Quest* quest = at(slot); quest && !quest->canPassGate(gate->position.level, destination.level, &refusal))
            return false;
    return true;
}

bool QuestNotices::anySolvedAt(int worldDifficulty) const
{
    // Here -1 means no solved bit, so bit 0 counts as solved.
    for (int slot = 0; slot < list.count(); ++slot)
        if (const Quest* quest = at(slot); quest && quest->getSolvedBit(worldDifficulty) != -1)
            return true;
    return false;
}

void QuestNotices::targeting(Actor* actor, Entity* viewer, Array<int>& out) const
{
    // Cleared before the null check, so a reused array never keeps the slots of an earlier actor.
    out.clear();
    if (!actor)
        return;
    const NpcType npcType = actor->getNpcType();
    // Slot numbers go out, not a running count of quests: with matches in slots 0 and 2 and slot 1
    // empty, out holds 0 and 2.
    for (int i = 0; i < list.count(); ++i)
        if (const Quest* quest = list[size_t(i)]; quest && quest->isTarget(npcType, actor, viewer))
            out.push_back(i);
}
