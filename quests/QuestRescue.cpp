// The quest mechanics that free, replace or hand over people: rescues,
// a rescued person settling in town, a meeting that fails, a recruit taken
// by a covenant; and the quest items a quest waits for, placed for a holder
// who joins and taken when a holder picks them up.

#include <algorithm>

#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/EntityBase.h"
#include "entities/Player.h"
#include "foundation/LocSystem.h"
#include "game/ServerContext.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/ItemBase.h"
#include "items/ItemGround.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestPlayerActions.h"
#include "rules/CharacterClass.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/World.h"

namespace {

// Enemies that are alive.
constexpr uint32_t livingEnemies = EntitySearchFlags::SearchEnemies | EntitySearchFlags::SkipDead;

// How near the gate an escorted person must stand to follow its holder through.
constexpr float escortGateReach = 400.0f;

void news(const String& text)
{
    ServerContext::running()->messages.broadcastMessage(text, 3, true);
}

// The goal's monster as it stands in the world; null when none.
Entity* goalSubject(const QuestBase& quest, int goal)
{
    // A goal without a monster type, or a type without an entry, leaves nothing to search for and
    // gives null.
    const MonsterType* type = quest.getGoalMonsterType(goal);
    return type && type->getEntry() ? ServerContext::running()->entities.findOfEntry(type->getEntry()) : nullptr;
}

// No enemy of the NPC that could follow it stands in its sight within range.
bool isSafeAround(Actor* npc, float range)
{
    Array<Entity*> around;
    ServerContext::running()->spatial.findEntitiesAround(npc, range, livingEnemies, false, around);
    for (Entity* other : around) {
        // An enemy behind a wall does not count here, however near it is.
        if (!other || other == npc || !npc->hasLineOfSightTo(other))
            continue;
        const Actor* actor = Actor::cast(other);
        // An actor whose archetype cannot move is no danger. An enemy that is no actor, or has no
        // archetype, cannot be judged that way and counts as one.
        if (!actor || !actor->getArchetype() || actor->getArchetype()->CanMove)
            return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- identities

void Quest::takeIdentity(Actor& actor, const Actor& model)
{
    // The name seed, unique seed and model file together make the actor pass for the model; the
    // model itself is left as it is.
    actor.setNameSeed(model.getNameSeed());
    actor.uniqueSeed = model.uniqueSeed;
    actor.setModel(model.getModelFile());
    // The actor's own equipment is deleted, not moved to the model or the ground, and its stats
    // are updated afterwards. The slot count is the smaller of the two limits, so a short
    // equipment group is not read past its end.
    if (InventoryBase* inventory = actor.getInventory()) {
        const int group = int(InventoryGroupIndex::Equipment);
        const int slots = std::min(Actor::equipmentSlots, inventory->getNumSlots(group));
        for (int slot = 0; slot < slots; ++slot)
            if (inventory->getItem(group, slot))
                inventory->deleteItem(group, slot);
        actor.updateStats(false);
    }
}

// ---------------------------------------------------------------- rescue

void Quest::rescue(Entity* npcEntity, Entity* player, bool skipSafetyTest)
{
    // A request about anyone but this quest's rescue subject ends here without a message; only the
    // safety test below tells the player why it refused.
    Actor* npc = Actor::cast(npcEntity);
    if (!npc || !definition || !isRescueSubject(npc))
        return;
    ServerContext* context = ServerContext::running();
    const QuestDefinition& def = *definition;
    if (!skipSafetyTest) {
        bool safe = isSafeAround(npc, def.SafeRange);
        // The kidnapper is tested apart from the other enemies because isSafeAround ignores those
        // out of sight. One standing behind a wall at half of SafeRange on the same level still
        // blocks the rescue; on another level it does not.
        if (safe && getType() == QuestType::Kidnapping)
            if (const Entity* kidnapper = goalSubject(*this, 0))
                safe = kidnapper->position.level != npc->position.level ||
                       kidnapper->position.getDistanceTo(npc->position) >= def.SafeRange;
        if (!safe) {
            if (player)
                context->messages.sendMessage(player, "$$QuestRescueNotSafe$$", 4, true);
            return;
        }
    }
    // Nothing has changed up to this point, so a refused rescue can be tried again. From here on
    // the quest counts as completed and the rest only settles what becomes of the person.
    context->questBoard.completeQuest(id);
    // The class unlocked is that of the rescued person's archetype, not the player's.
    if (def.UnlockClass && npc->getArchetype())
        if (const CharacterClass* npcClass = GameRules::instance()->getClass(npc->getArchetype()->classIndex))
            context->victory.addUnlock(npcClass->getEntryName());
    if (getType() == QuestType::Kidnapping) {
        // A kidnapped person lives on as the same actor and returns to its own place in the world.
        // When the world has no position for it, it stays where it was freed.
        if (const World* world = World::instance(); world && world->hasNpcPosition(subjectIndex))
            npc->warpTo(world->getNpcPosition(subjectIndex));
        // Has to follow the warp: set before it, the home would be the place of captivity.
        npc->setHomePosition(npc->position);
        npc->flags &= ~EntityFlags::HeldByQuest;
        // The marks the quest put on the person come off, so that it is treated as an ordinary NPC
        // again.
        npc->setQuestMonster(false);
        npc->setGaveUpChase(false);
        npc->hurtOnlyHate = false;
        context->questHost.queueNpcEventChats(false, "RescuedMe", getNpcNameText(0), npc->getNpcType(), nullptr);
    } else if (getType() == QuestType::RescueNpc) {
        context->questHost.queueNpcEventChats(false, "RescuedNpc", getNpcNameText(0), NpcType::None, nullptr);
        // The rescued actor does not move to town itself. A townsperson is made in its likeness
        // while it still stands here, and then it fades out.
        if (def.AddNpcToTown)
            addNewNpc(npc);
        npc->fadeAndRemove(5.0f);
    }
}

void Quest::addNewNpc(Actor* model)
{
    // The model only lends its looks and name. When the town has no vacant slot, or the NPC cannot
    // be created, nobody is added and no news goes out, but the rescue still stands.
    if (!model)
        return;
    ServerContext* context = ServerContext::running();
    const int slot = context->town.findVacantSlot(NpcType::Normal);
    if (slot < 0)
        return;
    const GameRules* rules = GameRules::instance();
    const MonsterType* modelType = model->getMonsterType();
    // A quest monster's type may name a counterpart for life outside the quest, and the
    // townsperson is created from that. With none named, createTownNpc gets null, as it does for
    // the NPC reward in giveRewards.
    MonsterType* foeType = modelType && !modelType->NonQuestVersion.empty()
                               ? rules->findMonsterType(modelType->NonQuestVersion)
                               : nullptr;
    Actor* npc = context->questHost.createTownNpc(slot, foeType);
    if (!npc)
        return;
    // Comes before the news, so that the announcement shows the name taken over from the model.
    takeIdentity(*npc, *model);
    const World* world = World::instance();
    news(LocSystem::buildKey("QuestNewNpcAnnouncement", "%s %s", context->messages.displayName(npc).c_str(),
                             world ? world->getLevelName(0).c_str() : ""));
}

// ---------------------------------------------------------------- meetings

void Quest::failMeeting()
{
    ServerContext* context = ServerContext::running();
    Actor* first = getMainActor();
    Actor* second = Actor::cast(secondActor.get());
    // Both answers are taken once, before new quests are created, and decide below who gets a war
    // quest, who is spotted and who is moved.
    const bool firstLives = first && first->isAlive();
    const bool secondLives = second && second->isAlive();
    if (goals.count() >= 2) {
        // Each war quest reads its barbarians from goal 0 and leaves goal 1 free.
        const QuestGoal firstGoal = goals[0];
        // This quest's goals are rewritten in place for each war quest, so both are saved first
        // and put back afterwards. With goals A and B and both parties alive, the first war quest
        // reads A and none, the second B and none, and then A and B stand again.
        const QuestGoal secondGoal = goals[1];
        if (firstLives) {
            goals[1].monsterType = nullptr;
            context->questBoard.createQuestOfType(QuestType::WarAgainstBarbarians, this, -1);
        }
        if (secondLives) {
            goals[0].monsterType = secondGoal.monsterType;
            goals[1].monsterType = nullptr;
            context->questBoard.createQuestOfType(QuestType::WarAgainstBarbarians, this, -1);
        }
        goals[0] = firstGoal;
        goals[1] = secondGoal;
    }
    const World* world = World::instance();
    // A dead or missing party becomes null in this list and is skipped.
    for (Actor* party : {firstLives ? first : nullptr, secondLives ? second : nullptr}) {
        if (!party)
            continue;
        // A survivor becomes the subject of a quest of its own and is then moved to a random open
        // place on the level it is already on.
        context->questBoard.createQuestAboutOfType(QuestType::UniqueMonsterSpotted, party, nullptr);
        if (world)
            party->warpTo(world->getRandomOpenPosition(party->position.level));
    }
    // Both parties are let go before the quest ends, since the survivors now belong to the quests
    // made above.
    mainActor = nullptr;
    secondActor = nullptr;
    endWithReason(false, false, QuestFailReason::EnemyObjective);
}

// ---------------------------------------------------------------- recruits

void Quest::onRecruitTakenByCovenant(Covenant* covenant)
{
    if (getType() == QuestType::Recruit && covenant) {
        Actor* recruit = getMainActor();
        // The news needs the recruit's name, so it is built before mainActor is let go below.
        news(LocSystem::buildKey("QuestSolvedRecruitOtherCovenant", "%s %s", covenant->getName().c_str(),
                                 recruit ? recruit->getName().c_str() : ""));
        ServerContext::running()->questHost.clearActorCovenantQuests();
        mainActor = nullptr;
    }
    // Set for any quest type, and also without a covenant; only the news and the release of the
    // recruit are kept for Recruit quests.
    solved = true;
}

// ---------------------------------------------------------------- quest items

bool Quest::isQuestItem(const Entity* entity) const
{
    // A game quest is always its own master: players hold records, not quests.
    const ItemGround* ground = ItemGround::cast(const_cast<Entity*>(entity));
    const ItemBase* item = ground ? ground->getItem() : nullptr;
    if (!item || !definition)
        return false;
    // An item linked to another entry is judged by that entry, and its own entry counts only when
    // there is no link.
    const DatabaseEntry* entry = item->linkedEntry ? item->linkedEntry : item->getEntry();
    if (!isQuestItemEntry(entry))
        return false;
    // For these two types the right kind of item is not enough: it must be one this quest spawned
    // itself, so a like item from elsewhere does not count.
    if (getType() == QuestType::LevelQuestItem || getType() == QuestType::PoisonedSupply)
        return findSpawnedEntity(entity) != -1;
    return true;
}

void Quest::onPlayerJoined(Entity* player)
{
    // Items still pending stay unplaced when the player who joins does not hold this quest.
    if (!player || !questItemsPending || QuestPlayerActions::findHeldSlot(Player::cast(player), id) == -1)
        return;
    placeQuestItems();
}

void Quest::onItemPickedUp(Entity* entity)
{
    // The quest's level goes along with the effect, where onRaisedAsUndead passes 1.
    if (entity && definition && definition->ApplyStatusEffectOnPickup && definition->StatusEffect)
        entity->addStatusEffect(definition->StatusEffect, entity, level);
}

void Quest::onItemGiven(const Item* item, Entity* receiver, Entity* giver)
{
    // Any food will do, but only the quest's main actor can receive it. Once the quest is complete
    // or failed, another meal changes nothing.
    if (!item || !receiver || !giver || !definition || !definition->SolveConditionFood || failed || isComplete() ||
        receiver != mainActor.get() || !item->isFood())
        return;
    ServerContext::running()->questBoard.completeQuest(id);
}

void Quest::joinEscort(Entity* player, Entity* npc)
{
    Player* holder = Player::cast(player);
    Sentient* escorted = Sentient::cast(npc);
    if (!holder || !escorted || !isEscortSubject(npc) || QuestPlayerActions::findHeldSlot(holder, id) == -1)
        return;
    // Whoever led the person before lets it go to the holder.
    escorted->setLeader(nullptr);
    holder->addFollower(escorted, -1);
    // The flag is set only if the person really follows the holder now, so a follower that was not
    // accepted is not marked as escorted.
    if (escorted->getLeader(false) == holder)
        escorted->flags |= EntityFlags::Escorted;
}

bool Quest::completeDelivery(Entity* player, Entity* npc)
{
    // On false nothing has changed, neither the quest nor its NPCs.
    if (!npc || !isDeliveryReceiver(npc) || QuestPlayerActions::findHeldSlot(Player::cast(player), id) == -1)
        return false;
    removeQuestNpcs(false);
    ServerContext::running()->questBoard.completeQuest(id);
    return true;
}

bool Quest::isTarget(NpcType npcType, Entity* entity, Entity* player) const
{
    if (!definition || failed || hidden)
        return false;
    const QuestDefinition& def = *definition;
    // Once somebody holds such a bet, it has no target for players who do not hold it. While
    // nobody does, this test lets everyone through.
    if (def.BetNoDeath && ServerContext::running()->questBoard.isQuestHeld(id) &&
        QuestPlayerActions::findHeldSlot(Player::cast(player), id) == -1)
        return false;
    const bool isMain = entity && entity == mainActor.get();
    if ((getType() == QuestType::MonsterQuest || def.PickRandomNpc) && isMain)
        return true;
    // After the question has been asked, any actor of goal 0's monster type is a target, not just
    // the main actor.
    if (def.GoalMonsterQuestion && questionAsked)
        if (const Actor* actor = Actor::cast(entity); actor && actor->getMonsterType() == getGoalMonsterType(0))
            return true;
    // Here the main actor is the sole target, so the general rule in QuestBase is not asked at
    // all.
    if (def.ReturnNpcType == NpcType::OneShot)
        return isMain;
    return QuestBase::isTarget(npcType, entity, player);
}

bool Quest::isReturnNpc(Entity* npc, Entity* player) const
{
    if (!npc || !isValid() || !isComplete())
        return false;
    // The main actor of a monster quest takes it back directly, without the failed, hidden and bet
    // tests that isTarget makes.
    if (getType() == QuestType::MonsterQuest && npc == mainActor.get())
        return true;
    return isTarget(npc->getNpcType(), npc, player);
}

void Quest::onGatePassed(Entity* player, const Position& from, const Position& to)
{
    Entity* escorted = mainActor.get();
    if (!player || !escorted || !definition || getType() != QuestType::Escort ||
        QuestPlayerActions::findHeldSlot(Player::cast(player), id) == -1)
        return;
    // The distance runs from the escorted person to the gate that was entered, not to the player.
    // At 400 the person comes along; at 401, or on another level, it stays behind.
    if (escorted->position.level == from.level && escorted->position.getDistanceTo(from) <= escortGateReach)
        escorted->warpNear(to);
}

void Quest::onRaisedAsUndead(Entity* raised)
{
    // Only a victim recorded by this quest gets the plague's effect back when it rises.
    if (raised && definition && getType() == QuestType::Plague && definition->StatusEffect && isVictim(raised))
        raised->addStatusEffect(definition->StatusEffect, raised, 1);
}

bool Quest::isVictim(const Entity* entity) const
{
    // Without this test, null would match a victim whose own reference has become empty.
    if (!entity)
        return false;
    for (const QuestVictim& victim : victims)
        if (victim.victim.get() == entity)
            return true;
    return false;
}

void Quest::onCovenantTrade(Covenant* covenant)
{
    if (!covenant || !definition || getType() != QuestType::TutorialCovenantTrade || failed || isComplete())
        return;
    // The trade counts only when the covenant's leader holds the quest; a member who holds it does
    // not complete it.
    Player* leader = Player::cast(covenant->getLeader());
    if (!leader || QuestPlayerActions::findHeldSlot(leader, id) == -1)
        return;
    ServerContext::running()->questBoard.completeQuest(id);
}
