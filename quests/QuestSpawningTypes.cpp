// What the NPC, object and event quests put into the world: the person to
// rescue, deliver to or free, the renegade and the recruit, traps, chests and
// trigger objects, a new or wandering town NPC, and the one-shot events that
// move a covenant's crystals or influence. Like the monster spawning beside
// it, a restored quest re-marks what it still has and makes only what is
// missing.

#include <algorithm>
#include <cmath>

#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/Player.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/FineDistance.h"
#include "foundation/Geometry.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/PersistentPlayerList.h"
#include "game/ServerContext.h"
#include "items/Item.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// A chest or trap searches this many rings around its spot for room.
constexpr int chestSearchRings = 64;
// Offsets around the town centre and a home place reach this far on each axis (fine units).
constexpr float placeFineSpread = 200.0f;
// A UseSkill monster leaves again after this many seconds.
constexpr float useSkillMonsterLifetime = 10.0f;

// The actor notices no enemy and takes none until it is hurt.
void makePassive(Actor* actor)
{
    actor->setGaveUpChase(true);
    actor->hurtOnlyHate = true;
}

// The definition's health share, drawn once, of the actor's greatest health.
void applyDefinitionHealth(Actor* actor, const QuestDefinition& def)
{
    // Rounding up and the floor of 1 keep the actor alive at the start: a share of 0.25 of 150
    // health is 37.5 and becomes 38, and a share of 0 still leaves 1.
    const float share = Random::getFloatRange(def.MinHealth, def.MaxHealth, 0);
    actor->health = std::max(1, int32_t(std::ceil(share * float(actor->maxHealth))));
}

// A chest or object the quest owns: it is never purged and players see it as the quest's.
void markQuestObject(Entity* entity)
{
    // Null passes through, so a restoring quest can hand over a slot whose object is gone.
    if (entity)
        entity->questEntity = true;
}

bool isTownPerson(const Entity* entity)
{
    const Actor* actor = Actor::cast(entity);
    return actor && actor->getArchetype() && actor->getArchetype()->Npc;
}

String colouredCovenantName(const Covenant* covenant)
{
    // The closing Pop ends the covenant's colour after its name, so the rest of the message does
    // not take it on.
    return ColorSystem::getColorCode(covenant->getColor()) + covenant->getName() +
           ColorSystem::getColorCode(ColorType::Pop);
}

String pluralEnding(int n)
{
    // Without a localisation system the ending is empty, and the announcement can still be built.
    const LocSystem* loc = LocSystem::instance();
    return loc ? loc->getPluralEnding(n) : String();
}

// A living actor of the type already in the world (a save's survivor); null when none.
Actor* findLiving(const MonsterType* type)
{
    ServerContext* server = ServerContext::running();
    if (!type)
        return nullptr;
    // A dead match counts as none, so callers get either an actor that can still play its part or
    // null.
    Actor* actor = Actor::cast(server->entities.findOfEntry(type->getEntry()));
    return actor && actor->isAlive() ? actor : nullptr;
}

// The level's random open position, or one of the town when asked and it has one.
Position openPlace(bool inTown, int questLevel)
{
    const World* world = World::instance();
    if (!world)
        return Position();
    // A negative level marks a failed search. The town is tried first when asked for, and a
    // failure there falls through to the quest's own level, whose result may fail too; the caller
    // has to test the level before using the position.
    if (inTown) {
        const ServerContext* context = ServerContext::running();
        const Position town = world->getRandomOpenPosition(context->questHost.getTownLevel());
        if (town.level >= 0)
            return town;
    }
    return world->getRandomOpenPosition(questLevel);
}

// A chest of the entry, added to the game at a free spot near the place; null when the table is full.
Chest* placeQuestChest(DatabaseEntry* entry, const Position& near, int chestLevel)
{
    ServerContext* context = ServerContext::running();
    // A negative level means the caller's own search for a place failed, so callers can pass such
    // a position straight in and treat the null result as the failure.
    if (!entry || near.level < 0)
        return nullptr;
    auto* chest = new Chest;
    chest->setEntry(entry);
    chest->setLevel(chestLevel);
    chest->initForLevel(near.level);
    chest->setFacing(int(GridDirection::South));
    Position spot = near;
    // The chest's own collision mask decides what counts as free. When no ring has room, the spot
    // is set back to the wanted place, so a crowded area does not stop the chest from being made.
    if (!context->spatial.findFreePosition(near, chestSearchRings, spot, chest, false, false, false,
                                           chest->getCollisionMask()))
        spot = near;
    chest->setPosition(spot);
    chest->setGridPosition(spot);
    chest->playAnimation("closed", AnimationPriority::Idle, AnimationPlayMode::Loop, false, false);
    // Until the game accepts the chest it belongs to this function, so a refusal has to delete it
    // here. Afterwards the caller only keeps a reference.
    if (context->addEntity(chest, false, true) == -1) {
        delete chest;
        return nullptr;
    }
    return chest;
}

}  // namespace

// Builds the archetype key from the definition's NpcTypeName, stripped of its key markers, or from
// the caller's word when that is empty. The word "Rescue" with npcMale set gives
// "ArchetypeNpcRescueMale"; secondNpc makes the ending follow secondNpcMale instead.
String Quest::getArchetypeNpcKey(const String& word, bool secondNpc) const
{
    const String name = definition && !definition->NpcTypeName.empty()
                            ? LocSystem::stripKeyMarkers(definition->NpcTypeName)
                            : word;
    const bool male = secondNpc ? secondNpcMale : npcMale;
    return String("ArchetypeNpc") + name + (male ? "Male" : "Female");
}

// Picks a type by key and by the difficulty of the quest's level, then spawns it at that same
// difficulty. Null means no world, no fitting type or no spawn, and the callers here turn it into
// a cancelled quest.
Actor* Quest::spawnArchetypeNpc(const String& word, bool secondNpc)
{
    const GameRules* rules = GameRules::instance();
    const World* world = World::instance();
    if (!world)
        return nullptr;
    const int difficulty = world->getLevelDifficulty(getLevelId());
    MonsterType* foeType = rules->pickMonsterTypeOfArchetype(getArchetypeNpcKey(word, secondNpc), difficulty);
    return foeType ? spawnQuestMonster(foeType, difficulty) : nullptr;
}

// Spawns the guards of the remembered block once its level is loaded. Until then the block stays
// in pendingGuardBlock, so a later call can finish the work; -1 means nothing is waiting.
void Quest::spawnPendingGuards()
{
    ServerContext* context = ServerContext::running();
    const World* world = World::instance();
    if (pendingGuardBlock == -1 || !world || !world->isLevelLoaded(getLevelId()))
        return;
    context->questHost.spawnBlock(getLevelId(), pendingGuardBlock, false);
    // Clearing the block makes further calls do nothing, so the guards are not spawned twice.
    pendingGuardBlock = -1;
}

// Dresses the place around a unique actor: the move to the gate, guards, the special room and the
// fallen hero's chest. The move comes first because the later steps work from the actor's final
// position.
void Quest::placeUniqueSurroundings(Actor* actor)
{
    const QuestDefinition& def = *definition;
    ServerContext* context = ServerContext::running();
    if (!actor)
        return;
    if (def.BlocksGate) {
        actor->warpNear(context->spatial.getLevelEntryPosition(getLevelId()));
        // The home follows the warp, otherwise it would still be the place where the actor was
        // first put.
        actor->setHomePosition(actor->position);
    }
    int levelIndex = -1, block = -1;
    // Both the guards and the special room use this block, so it has to be read after the warp.
    World::getBlockIndex(actor->position, levelIndex, block);
    if (def.NeedsGuard) {
        pendingGuardBlock = block;
        spawnPendingGuards();
    }
    if (!def.SpecialRoom.empty())
        if (SpawnSystem* spawner = SpawnSystem::instance())
            if (DatabaseEntry* room = Database::instance() ? Database::instance()->getEntry(def.SpecialRoom)
                                                           : nullptr) {
                // The spawner wants the block as column and row, while the quest host marks it by
                // its single index.
                int column = 0, row = 0;
                World::splitBlockIndex(block, column, row);
                spawner->spawnTileObjects(levelIndex, column, row, false, room);
                context->questHost.markSpecialRoomBlock(levelIndex, block);
            }
    if (def.FallenHero)
        placeFallenHeroChest(actor->position);
}

// Makes the named chest of the hero at fallenHeroIndex and moves some of the hero's things into
// it. Without the list or the chest the quest is cancelled before any item is taken.
void Quest::placeFallenHeroChest(const Position& place)
{
    PersistentPlayerList* fallen = PersistentPlayerList::instance();
    SpawnSystem* spawner = SpawnSystem::instance();
    Chest* chest = fallen ? Chest::createNamedChest(fallen->getName(fallenHeroIndex), "ChestFallenHero",
                                                    "FallenHeroChestName", level, place, true)
                          : nullptr;
    if (!chest) {
        cancelled = true;
        return;
    }
    questChest = chest;
    markQuestObject(chest);
    // The hero's things leave the list for good: a second quest about the
    // same hero finds only what this chest did not take.
    Array<ItemBase*> belongings;
    // The number of items is rolled between the chest's own minimum and maximum; without a spawner
    // it is 0 and the chest gets nothing from the hero.
    fallen->takeItems(fallenHeroIndex, spawner ? spawner->rollItemCount(chest->minItems, chest->maxItems, 0) : 0, true,
                      belongings);
    for (ItemBase* belonging : belongings) {
        Item* item = static_cast<Item*>(belonging);
        // The item has already left the hero's list, so one that the chest refuses has no owner
        // and must be deleted here.
        if (!chest->addItem(item))
            delete item;
    }
}

// Makes the person to rescue, or sets up the one a save brought back. What comes from the parent
// is copied first, because the sex goes into the archetype key and the name seed is applied at the
// end.
void Quest::spawnRescueNpc(bool restoring, QuestBase* parent)
{
    const QuestDefinition& def = *definition;
    Quest* parentQuest = dynamic_cast<Quest*>(parent);
    if (parentQuest) {
        level = parentQuest->level;
        seed = parentQuest->seed;
        // After an escort the person keeps name seed and sex, so the same character carries on
        // into the rescue.
        if (parentQuest->getType() == QuestType::Escort) {
            npcNameSeed = parentQuest->npcNameSeed;
            npcMale = parentQuest->npcMale;
        }
    }
    // The definition says the entities exist already, so only the values taken from the parent
    // matter here.
    if (def.EntitiesAlreadySpawned)
        return;
    if (!restoring) {
        mainActor = spawnArchetypeNpc("Rescue", false);
        if (!mainActor.get()) {
            cancelled = true;
            return;
        }
        if (def.NeedsGuard) {
            int levelIndex = -1;
            // The block index is written straight into pendingGuardBlock, and the next call spawns
            // the guards at once if the level is loaded or leaves them waiting.
            World::getBlockIndex(mainActor->position, levelIndex, pendingGuardBlock);
            spawnPendingGuards();
        }
    }
    // From here on a restored person is treated too: name seed, passive state and quest mark are
    // set again. Health is drawn only for a new one, so loading does not change the wounds of a
    // survivor.
    Actor* actor = getMainActor();
    if (!actor)
        return;
    actor->setNameSeed(npcNameSeed);
    if (!restoring)
        applyDefinitionHealth(actor, def);
    makePassive(actor);
    markQuestMonster(actor);
    // A rescue that follows another rescue starts beside the earlier person instead of at its own
    // random place.
    if (!restoring && parentQuest && parentQuest->getType() == QuestType::RescueNpc)
        if (Actor* near = parentQuest->getMainActor())
            actor->warpNear(near->position);
}

// Works like the rescue, but for the second actor with its own sex and name seed, and without a
// health share. A restored receiver is only set up again; if it is gone, nothing is made and the
// quest is not cancelled here.
void Quest::spawnDelivery(bool restoring)
{
    if (!restoring) {
        secondActor = spawnArchetypeNpc("Delivery", true);
        if (!secondActor.get()) {
            cancelled = true;
            return;
        }
    }
    Actor* receiver = Actor::cast(secondActor.get());
    if (!receiver)
        return;
    receiver->setNameSeed(secondNpcNameSeed);
    makePassive(receiver);
    markQuestMonster(receiver);
}

// Makes the renegade and, when a town person is behind it, lets it take that person's place. The
// person is the parent quest's main actor, or else the subject; a parent that is itself a Renegade
// quest is passed over.
void Quest::spawnRenegade(bool restoring, QuestBase* parent, Entity* subject)
{
    ServerContext* context = ServerContext::running();
    Quest* parentQuest = dynamic_cast<Quest*>(parent);
    Actor* victim = nullptr;
    if (parentQuest && parentQuest->getType() != QuestType::Renegade) {
        level = parentQuest->level;
        seed = parentQuest->seed;
        victim = parentQuest->getMainActor();
    } else if (subject) {
        victim = Actor::cast(subject);
        // The name is taken only at the first start; a restored quest keeps the one it has.
        if (victim && !restoring)
            takeNpcName(victim);
    }
    // Only someone with an Npc archetype can be replaced. With any other victim the renegade still
    // appears, but nobody is removed.
    if (!isTownPerson(victim))
        victim = nullptr;
    // A restored quest that has lost its renegade first looks for a living actor of the stored
    // type and makes a new one only if there is none. A failed quest gets no replacement.
    if (!restoring || (!mainActor.get() && !failed)) {
        if (restoring)
            mainActor = findLiving(monsterType);
        if (!mainActor.get())
            mainActor = spawnArchetypeNpc("Renegade", false);
    }
    Actor* renegade = getMainActor();
    if (!renegade || !renegade->getArchetype() || !renegade->getArchetype()->CanGoRenegade) {
        cancelled = true;
        return;
    }
    // The type is stored so that a later restore can find the renegade by it.
    setMonsterType(renegade->getMonsterType());
    // Outside the town the renegade stands exactly where the person stood. For a victim in the
    // town it stays where it was spawned.
    if (victim && victim->position.level != context->questHost.getTownLevel()) {
        renegade->warpTo(victim->position);
        renegade->setFacing(victim->getFacing());
    }
    renegade->setNameSeed(npcNameSeed);
    markQuestMonster(renegade);
    // Were victim and renegade the same actor, the steps below would remove the renegade itself.
    if (!victim || victim == renegade)
        return;
    // The renegade wears the person it was; the person leaves the town.
    if (const Actor* person = Actor::cast(victim))
        takeIdentity(*renegade, *person);
    // The slot is vacated and the other quests are told while the person still exists; removal
    // comes last because both steps need the pointer.
    for (int slot = 0; slot < context->town.slotCount(); ++slot)
        if (context->town.npc(slot) == victim)
            context->questHost.vacateTownNpcSlot(slot);
    context->quests.actorRemoved(victim, int(QuestFailReason::NpcRenegade), this);
    context->removeEntity(victim, false);
}

// Moves an existing town person, found by subjectIndex, to the quest's level instead of making
// one, and puts the kidnapper beside it. An empty slot leaves everything as it is.
void Quest::spawnKidnapping(bool restoring)
{
    const QuestDefinition& def = *definition;
    ServerContext* context = ServerContext::running();
    const World* world = World::instance();
    Actor* npc = context->town.npc(subjectIndex);
    if (!npc || !world)
        return;
    mainActor = npc;
    const Position hideout = world->getRandomOpenPosition(getLevelId());
    if (hideout.level >= 0)
        npc->warpNear(hideout);
    npc->flags |= EntityFlags::HeldByQuest;
    markQuestMonster(npc);
    makePassive(npc);
    // The passive state does not drop enemies the person already had, so they are cleared as well.
    npc->clearEnemies();
    // The drawn share may lower health but not raise it. With 40 of 100 health, a share of 0.6
    // gives 60 and the person stays at 40, while a share of 0.3 brings it down to 30.
    const int32_t before = npc->health;
    applyDefinitionHealth(npc, def);
    npc->health = std::min(before, npc->health);
    // A restored kidnapper is looked up by type and not replaced when missing. A new one is
    // spawned at the captive's position, so this has to follow the warp.
    Actor* kidnapper = restoring ? findLiving(monsterType) : nullptr;
    if (!restoring)
        if (SpawnSystem* spawner = SpawnSystem::instance())
            kidnapper = SpawnedMonster::actorOf(
                spawner->spawnMonster(npc->position, monsterType, level, MonsterRarity::Normal, MonsterRarity::Boss));
    // Once the question has been asked the kidnapper is kept peaceful; the flag is set here so
    // that it also holds after a restore.
    if (kidnapper && def.GoalMonsterQuestion && questionAsked) {
        markQuestMonster(kidnapper);
        kidnapper->setPeaceful(true);
    }
}

// Creates the recruit outside the world and leaves placing it to placeRecruit. A restore makes
// nothing here, and a first start without players, world or spawner cancels the quest.
void Quest::spawnRecruit(bool restoring)
{
    ServerContext* context = ServerContext::running();
    const GameRules* rules = GameRules::instance();
    const World* world = World::instance();
    SpawnSystem* spawner = SpawnSystem::instance();
    if (restoring || !world || !spawner || context->players.count() == 0) {
        if (!restoring)
            cancelled = true;
        return;
    }
    seedNameRandom();
    const String archetype = "ArchetypeNpcPotentialRecruit" + rules->getClassDisplayName(0, true);
    MonsterType* foeType = rules->pickMonsterTypeOfArchetype(archetype, recruitLevel);
    mainActor = foeType
                    ? SpawnedMonster::actorOf(spawner->createMonsterOfType(foeType, recruitLevel, -1, false,
                                                                           MonsterRarity::Normal, MonsterRarity::Boss))
                    : nullptr;
    // On failure placeRecruit has already deleted the actor and cleared mainActor, so only the
    // cancelling is left to do.
    if (!placeRecruit()) {
        cancelled = true;
        return;
    }
    context->questHost.copyQuestToActorCovenants(this);
}

// Takes charge of a recruit that is not yet in the world: it is either added at the town's recruit
// slot, or deleted with mainActor cleared.
bool Quest::placeRecruit()
{
    ServerContext* context = ServerContext::running();
    const World* world = World::instance();
    Actor* recruit = getMainActor();
    if (!recruit || !world)
        return false;
    int slot = -1;
    // Takes the first slot whose type name reads as Recruit. The town may have more slots than
    // there are type names, so the index is checked against both.
    for (int i = 0; i < context->town.slotCount() && slot == -1; ++i)
        if (i < context->questHost.getNpcTypes().count() &&
            npcTypeNames().nameToNum(context->questHost.getNpcTypes()[size_t(i)], true) == NpcType::Recruit)
            slot = i;
    if (slot >= 0 && world->hasNpcPosition(slot)) {
        const Position home = world->getNpcPosition(slot);
        Position place = home;
        context->spatial.findFreePosition(home, 4, place, recruit, false, false, true, Entity::maskTeleport);
        recruit->setPosition(place);
        recruit->setGridPosition(place);
        recruit->setFacing(int(world->getNpcDirection(slot)));
        recruit->setNameSeed(npcNameSeed);
        recruit->setQuestMonster(true);
        // The quest keeps the recruit's record in the world file: the world's
        // own entity records would bring it back a second time.
        recruit->dontSave = true;
        // A recruit read back from the quest's record has its enhancement already.
        if (!recruit->hasStatusEffect("EnhancementRecruitBasic"))
            recruit->addStatusEffectByName("EnhancementRecruitBasic", recruit, recruit->getLevel());
        if (context->addEntity(recruit, false, true) != -1)
            return true;
    }
    // The reference is cleared before the delete, so the quest does not keep pointing at a freed
    // actor.
    mainActor = nullptr;
    delete recruit;
    return false;
}

// Sends each quest type to its own spawning. Types that get the restoring flag re-mark what they
// have; those guarded by it here are one-shot, and running them on a load would, for instance, pay
// a covenant its crystals again.
void Quest::spawnWithoutBoss(bool restoring, QuestBase* parent, Entity* subject)
{
    switch (getType()) {
    case QuestType::MonsterQuest:
        spawnMonsterQuestActor(restoring, parent);
        break;
    case QuestType::Traps:
        spawnTraps(restoring);
        break;
    case QuestType::CrystalGain:
    case QuestType::CrystalLoss:
    case QuestType::InfluenceGain:
    case QuestType::InfluenceLoss:
        if (!restoring)
            spawnCovenantEvent();
        break;
    case QuestType::TreasureMap:
        spawnTreasureMap(restoring);
        break;
    case QuestType::NewNpc:
        if (!restoring)
            spawnNewNpc();
        break;
    case QuestType::WanderingVendor:
        spawnWanderingVendor(restoring);
        break;
    case QuestType::Trigger:
        spawnTrigger(restoring);
        break;
    case QuestType::UseSkill:
        if (!restoring)
            spawnUseSkill(parent);
        break;
    case QuestType::SpawnSomething:
        if (!restoring)
            spawnPersonalGift(parent, subject);
        break;
    case QuestType::PoisonedSupply:
        spawnPoisonedSupply(restoring);
        break;
    case QuestType::TownAttack:
        spawnTownAttack(restoring);
        break;
    case QuestType::GuardBreaksFree:
        if (!restoring)
            spawnGuardBreaksFree();
        break;
    case QuestType::Thief:
        // A thief quest that is over needs no thief, even when it is read back.
        if (!isComplete() && !failed)
            spawnThief(restoring);
        break;
    case QuestType::Evidence:
        spawnEvidence(restoring);
        break;
    default:
        break;
    }
}

// In a chain of monster quests the creature is taken over from the parent, so the same one goes
// on; otherwise a goal monster is spawned in spawnBlock. A missing actor cancels only a new quest,
// not a restored one.
void Quest::spawnMonsterQuestActor(bool restoring, QuestBase* parent)
{
    Quest* parentQuest = dynamic_cast<Quest*>(parent);
    if (parentQuest && parentQuest->getType() == QuestType::MonsterQuest && !restoring)
        mainActor = parentQuest->takeMainActor();
    if (!mainActor.get() && !restoring) {
        ServerContext* context = ServerContext::running();
        const World* world = World::instance();
        if (world)
            mainActor = context->questHost.spawnMonsterInBlock(getGoalMonsterType(1), getLevelId(), spawnBlock,
                                                               world->getLevelDifficulty(getLevelId()),
                                                               MonsterRarity::Normal, MonsterRarity::VeryRare);
    }
    Actor* actor = getMainActor();
    if (!actor) {
        if (!restoring)
            cancelled = true;
        return;
    }
    markQuestMonster(actor);
    actor->setPeaceful(true);
    actor->solid = false;
}

void Quest::spawnTraps(bool restoring)
{
    if (restoring) {
        for (SafePtr<Entity>& slot : spawnedEntities)
            markQuestObject(slot.get());
        return;
    }
    SpawnSystem* spawner = SpawnSystem::instance();
    if (!spawner)
        return;
    // Starts at the quest's current count, so with a count of 2 and a target of 5 three traps are
    // tried. A try without a place or a trap is skipped and not repeated.
    for (int i = count; i < targetCount; ++i) {
        const Position place = openPlace(definition->InTown, getLevelId());
        if (place.level < 0)
            continue;
        if (Entity* trap = spawner->getContext().spawnTrap(place, level)) {
            markQuestObject(trap);
            addSpawnedEntity(trap);
        }
    }
}

// Picks one random covenant, changes its crystals or influence and tells the players. With no
// covenant to pick, the event passes without a message.
void Quest::spawnCovenantEvent()
{
    const QuestDefinition& def = *definition;
    ServerContext* context = ServerContext::running();
    Covenant* covenant = context->questHost.getRandomCovenant();
    if (!covenant)
        return;
    const String name = colouredCovenantName(covenant);
    switch (getType()) {
    case QuestType::CrystalGain: {
        const float share = Random::getFloatRange(def.MinPercentChange, def.MaxPercentChange, 0);
        // The gain is a share of the average over the covenants, not of this one's own crystals,
        // rounded to the nearest whole: 0.25 of an average of 90 is 22.5 and becomes 23. Below 1
        // nothing is paid or announced.
        const int m = int(std::floor(context->questHost.getAverageCovenantStat(CovenantStat::Money) * share + 0.5f));
        if (m < 1)
            return;
        covenant->addMoney(m);
        context->messages.broadcastMessage(LocSystem::buildKey("QuestAnnounceCrystalGain", "%s %s %s", name.c_str(),
                                                               LocSystem::formatNumber(m).c_str(),
                                                               pluralEnding(m).c_str()),
                                           3, true);
        break;
    }
    case QuestType::CrystalLoss: {
        const float share = Random::getFloatRange(def.MinPercentChange, def.MaxPercentChange, 0);
        const int held = covenant->stats.getStat(int(CovenantStat::Money));
        // The loss rounds up but is capped at what the covenant holds, so its crystals do not fall
        // below zero: 0.25 of an average of 90 asks for 23, and a covenant with 10 loses 10.
        const int m = std::min(int(std::ceil(context->questHost.getAverageCovenantStat(CovenantStat::Money) * share)),
                               held);
        if (m < 1)
            return;
        covenant->addMoney(-m);
        // The loss text takes amount, plural ending and then name, while the gain text starts with
        // the name; the order has to match the localised string.
        context->messages.broadcastMessage(LocSystem::buildKey("QuestAnnounceCrystalLoss", "%s %s %s",
                                                               LocSystem::formatNumber(m).c_str(),
                                                               pluralEnding(m).c_str(), name.c_str()),
                                           3, true);
        break;
    }
    case QuestType::InfluenceGain:
    case QuestType::InfluenceLoss: {
        const bool gain = getType() == QuestType::InfluenceGain;
        // The host makes the change and returns how much really moved, so an event that moved less
        // than 1 stays silent.
        const int amount =
            gain ? context->questHost.raiseCovenantInfluence(covenant, def.MinPercentChange, def.MaxPercentChange)
                 : context->questHost.lowerCovenantInfluence(covenant, def.MinPercentChange, def.MaxPercentChange);
        if (amount >= 1)
            context->messages.broadcastMessage(
                LocSystem::buildKey(gain ? "QuestAnnounceInfluenceGain" : "QuestAnnounceInfluenceLoss", "%s %s",
                                    name.c_str(), LocSystem::formatNumber(amount).c_str()),
                3, true);
        break;
    }
    default:
        break;
    }
}

void Quest::spawnTreasureMap(bool restoring)
{
    const World* world = World::instance();
    if (!world)
        return;
    // The cap comes before the chest is made, because the chest takes its level from the quest's.
    if (level > world->getMaxLevelDifficulty())
        level = world->getMaxLevelDifficulty();
    DatabaseEntry* entry = definition->DefaultItem;
    // Without a DefaultItem the world names a chest that suits the quest's level. If that gives no
    // entry either, the quest is cancelled, restored or not.
    if (!entry)
        if (Database* database = Database::instance())
            entry = database->getEntry(world->getTreasureMapChestName(getLevelId()));
    if (!entry) {
        cancelled = true;
        return;
    }
    if (restoring) {
        markQuestObject(questChest.get());
        return;
    }
    Chest* chest = placeQuestChest(entry, world->getRandomOpenPosition(getLevelId()), level);
    if (!chest) {
        cancelled = true;
        return;
    }
    questChest = chest;
    markQuestObject(chest);
}

// Needs the witness in secondActor before it runs, since the chest is placed around that actor;
// without a witness or an entry the quest is cancelled.
void Quest::spawnEvidence(bool restoring)
{
    if (restoring) {
        markQuestObject(questChest.get());
        return;
    }
    const Actor* witness = Actor::cast(secondActor.get());
    DatabaseEntry* entry = definition->DefaultItem;
    if (!entry || !witness) {
        cancelled = true;
        return;
    }
    // The evidence lies somewhere about the witness's home.
    Position place = witness->hasHomePosition() ? witness->getHomePosition() : witness->position;
    // Each axis gets its own offset of up to the spread either way, so the chest falls within a
    // square around the home. placeQuestChest then looks for free room near that point.
    const float spread = fineDistance(placeFineSpread);
    place.x += Random::getFloatRange(-spread, spread, 0);
    place.y += Random::getFloatRange(-spread, spread, 0);
    Chest* chest = placeQuestChest(entry, place, level);
    if (!chest) {
        cancelled = true;
        return;
    }
    questChest = chest;
    markQuestObject(chest);
}

void Quest::spawnNewNpc()
{
    ServerContext* context = ServerContext::running();
    Array<int> empty;
    for (int slot = 0; slot < context->questHost.getNpcTypes().count(); ++slot) {
        const Actor* npc = context->town.npc(slot);
        // A slot held by a dead person counts as empty too, provided the town allows it to be
        // filled.
        if ((!npc || !npc->isAlive()) && context->town.canFillSlot(slot))
            empty.push_back(slot);
    }
    // With no slot to fill, the event ends quietly: nobody arrives, nothing is announced and the
    // quest is not cancelled.
    if (empty.empty())
        return;
    Actor* npc = context->questHost.createTownNpc(empty[size_t(Random::getInt(empty.count(), 0))], nullptr);
    if (!npc)
        return;
    mainActor = npc;
    context->messages.broadcastMessage(LocSystem::buildKey("QuestAnnounceNewNpc", "$$NpcType%s$$ %s",
                                                           npcTypeNames().numToName(npc->getNpcType()).c_str(),
                                                           npc->getName().c_str()),
                                       3, true);
}

void Quest::spawnWanderingVendor(bool restoring)
{
    ServerContext* context = ServerContext::running();
    const World* world = World::instance();
    if (restoring) {
        markQuestMonster(mainActor.get());
        return;
    }
    // The vendor is first created at a random one of the town's NPC positions, so there must be at
    // least one to draw from.
    if (!world || world->getNumNpcPositions() == 0) {
        cancelled = true;
        return;
    }
    Actor* vendor = context->questHost.spawnTownNpc(NpcType::VendorWandering,
                                                    Random::getInt(world->getNumNpcPositions(), 0), nullptr);
    if (!vendor) {
        cancelled = true;
        return;
    }
    vendor->levelUpTo(level);
    Position place = world->getRandomOpenPosition(getLevelId());
    // A vendor for the town goes near its centre instead of to a random place on the quest's
    // level. If the chosen place has no valid level, it stays at the position where it was
    // created.
    if (definition->InTown) {
        place = world->townCenterPosition;
        const float spread = fineDistance(placeFineSpread);
        place.x += Random::getFloatRange(-spread, spread, 0);
        place.y += Random::getFloatRange(-spread, spread, 0);
    }
    if (place.level >= 0)
        vendor->warpNear(place);
    // Set after the warp, so the vendor's home is where it ended up and not the position it was
    // created at.
    vendor->setHomePosition(vendor->position);
    vendor->setNameSeed(npcNameSeed);
    mainActor = vendor;
    markQuestMonster(vendor);
}

void Quest::spawnTrigger(bool restoring)
{
    DatabaseEntry* object = definition->TriggerObject;
    // A definition without a trigger object is allowed: nothing is spawned and the quest goes on.
    if (!object)
        return;
    if (restoring) {
        markQuestObject(triggerObject.get());
        return;
    }
    const World* world = World::instance();
    SpawnSystem* spawner = SpawnSystem::instance();
    if (world && spawner)
        triggerObject = spawner->spawnObject(object->getName(), world->getRandomOpenPosition(getLevelId()), false);
    // One check covers a missing world, a missing spawner and a failed spawn, since each of them
    // leaves triggerObject empty.
    if (!triggerObject.get()) {
        cancelled = true;
        return;
    }
    markQuestObject(triggerObject.get());
}

// Drops a short-lived monster near a random player. With no player, or when a later step fails, it
// simply returns: nothing is announced and the quest is not cancelled.
void Quest::spawnUseSkill(QuestBase* parent)
{
    const QuestDefinition& def = *definition;
    ServerContext* context = ServerContext::running();
    const GameRules* rules = GameRules::instance();
    const World* world = World::instance();
    SpawnSystem* spawner = SpawnSystem::instance();
    Entity* player = context->players.random();
    if (!player || !world || !spawner)
        return;
    Position place = player->position;
    place.x += Random::getFloatRange(-def.MaxDistance, def.MaxDistance, 0);
    place.y += Random::getFloatRange(-def.MaxDistance, def.MaxDistance, 0);
    // The offset may cross the edge of the player's level, so the place is first carried over into
    // the neighbour. If a coordinate is still below 0 or not below the level's size, the player's
    // own position is used.
    place.moveIntoNeighbourLevel();
    const WorldGrid& grid = worldGrid();
    if (place.x < 0.0f || place.y < 0.0f || place.x >= grid.levelWidth || place.y >= grid.levelHeight)
        place = player->position;
    // Tested after the move, because the offset may have led into the town or out of it.
    if (def.NotInTown && place.level == context->questHost.getTownLevel())
        return;
    MonsterType* foeType = def.DefaultMonster.empty() ? nullptr : rules->findMonsterType(def.DefaultMonster);
    Entity* monster = SpawnedMonster::actorOf(spawner->spawnMonster(
        place, foeType, world->getLevelDifficulty(place.level), MonsterRarity::Normal, MonsterRarity::Boss));
    if (!monster)
        return;
    // The removal is posted as a delayed event on the monster itself, so the quest need not keep
    // track of it.
    if (Event* removal = Entity::makeEvent(Entity::deleteEvent))
        monster->postEvent(removal, useSkillMonsterLifetime);
    announce(parent, false);
}

// Lets a town person give a gift chest at the town centre. The giver is the subject if it is a
// town person, else the parent quest's main actor, else a random available Normal one.
void Quest::spawnPersonalGift(QuestBase* parent, Entity* subject)
{
    const QuestDefinition& def = *definition;
    if (!def.PersonalChest || !def.InTown)
        return;
    ServerContext* context = ServerContext::running();
    const World* world = World::instance();
    if (!world)
        return;
    Actor* npc = isTownPerson(subject) ? Actor::cast(subject) : nullptr;
    if (!npc)
        if (Quest* parentQuest = dynamic_cast<Quest*>(parent))
            npc = parentQuest->getMainActor();
    if (!npc)
        npc = context->town.randomAvailable(NpcType::Normal);
    // Without a giver or a chest, nobody is paid and nothing is announced.
    if (!npc || !Chest::createPersonalGift(npc, world->townCenterPosition, true))
        return;
    // Giving is its own reward, and the town pays the giver back something for its level.
    if (const GameRules* rules = GameRules::instance()) {
        npc->changeHappiness(rules->GiftHappinessChange);
        // Rounded up, so even a small share pays something: an expected drop of 10 with a
        // multiplier of 0.25 gives 2.5, and the giver gets 3.
        npc->changeMoney(int(std::ceil(rules->getExpectedMoneyDrop(npc->getLevel()) * rules->GiftMoneyChangeMult)));
    }
    announce(parent, false);
}
