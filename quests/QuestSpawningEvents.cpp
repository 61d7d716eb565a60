// What the quests that strike the town put into the world: an uprising's
// horde, a renegade's attack, a ghost or avenger with its second actor, the
// person to escort, a poisoned, petrified or ill town person, the poisoned
// supply, a town attack with its gate and waves, a guard breaking free and
// a thief. Also the thief's moves and the town attack's waves and attack
// point, which the spawning starts.

#include <algorithm>
#include <cmath>

#include "ai/BehaviorHome.h"
#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// The monster type of the gate a town attack's invaders come through.
constexpr const char* townAttackGateType = "MonsterTownAttackGate";
// The status effect that hides a thief.
constexpr const char* thiefStealthEffect = "StatusEffectThiefStealth";
// A town attack's invaders are this many levels above the quest.
constexpr int invaderLevelBonus = 5;

String pluralEnding(int n)
{
    const LocSystem* loc = LocSystem::instance();
    return loc ? loc->getPluralEnding(n) : String();
}

String colouredName(const Covenant* covenant)
{
    return ColorSystem::getColorCode(covenant->getColor()) + covenant->getName() +
           ColorSystem::getColorCode(ColorType::Pop);
}

// A living actor of the type already in the world; null when none.
Actor* findLivingOfType(const MonsterType* type)
{
    if (!type)
        return nullptr;
    Actor* actor = Actor::cast(ServerContext::running()->entities.findOfEntry(type->getEntry()));
    return actor && actor->isAlive() ? actor : nullptr;
}

void makePassive(Actor* actor)
{
    actor->setGaveUpChase(true);
    actor->hurtOnlyHate = true;
}

}  // namespace

// ---------------------------------------------------------------- uprisings, renegades, revenge, escorts

void Quest::spawnUprising(bool restoring)
{
    if (restoring || definition->EntitiesAlreadySpawned)
        return;
    if (definition->BlocksGate) {
        int levelIndex = -1;
        const Position entry = ServerContext::running()->spatial.getLevelEntryPosition(getLevelId());
        World::getBlockIndex(entry, levelIndex, spawnBlock);
    }
    int fewest = 0, most = 0;
    getCountRange(fewest, most);
    // The rebels are quest monsters like any other: no mark of their own sets them apart.
    for (int i = 0; i < most; ++i)
        spawnQuestMonster(monsterType, level);
}

void Quest::spawnRenegadeAttack(bool restoring, QuestBase* parent)
{
    if (restoring)
        return;
    ServerContext* context = ServerContext::running();
    Quest* parentQuest = dynamic_cast<Quest*>(parent);
    Actor* renegade = parentQuest ? parentQuest->takeMainActor() : nullptr;
    if (!renegade)
        renegade = getMainActor();
    if (renegade) {
        // The renegade the parent followed comes into town and stays there.
        const World* world = World::instance();
        const Position place = world ? world->getRandomOpenPosition(context->questHost.getTownLevel()) : Position();
        if (place.level >= 0)
            renegade->warpTo(place);
        renegade->setHomePosition(renegade->position);
    } else {
        renegade = spawnArchetypeNpc("Renegade", false);
    }
    mainActor = renegade;
    if (!renegade) {
        cancelled = true;
        return;
    }
    renegade->setNameSeed(npcNameSeed);
    markQuestMonster(renegade);
    renegade->allowedToSleepFlag = false;
}

void Quest::spawnRevenge(bool restoring)
{
    const bool ghost = getType() == QuestType::GhostRevenge;
    if (!ghost) {
        // The avenger waits in the middle of the level.
        const GameRules* rules = GameRules::instance();
        spawnBlock = (rules->blocksPerLevelY / 2) * rules->blocksPerLevelX + rules->blocksPerLevelX / 2;
    }
    if (!restoring && !mainActor.get()) {
        Actor* avenger = spawnArchetypeNpc(ghost ? "Ghost" : "Revenge", false);
        if (!avenger) {
            cancelled = true;
            return;
        }
        mainActor = avenger;
        avenger->setNameSeed(npcNameSeed);
        if (ghost) {
            avenger->alpha = definition->Alpha;
            avenger->flags |= EntityFlags::TakeNoDamage;
        } else {
            markQuestMonster(avenger);
        }
    }
    spawnRevengeSecondActor(restoring);
}

void Quest::spawnRevengeSecondActor(bool restoring)
{
    if (isComplete() || failed)
        return;
    if (!hasParent && !restoring)
        secondActor = spawnQuestMonster(monsterType, level);
    if (!secondActor.get())
        secondActor = findLivingOfType(monsterType);
    markQuestMonster(secondActor.get());
}

void Quest::spawnEscort(bool restoring)
{
    if (!restoring) {
        Actor* escorted = spawnArchetypeNpc("Escort", false);
        if (!escorted) {
            cancelled = true;
            return;
        }
        mainActor = escorted;
        const float share = Random::getFloatRange(definition->MinHealth, definition->MaxHealth, 0);
        escorted->health = std::max(1, int32_t(std::ceil(share * float(escorted->maxHealth))));
    }
    Actor* escorted = getMainActor();
    if (!escorted)
        return;
    escorted->setNameSeed(npcNameSeed);
    if (!definition->AggressiveNpc)
        makePassive(escorted);
}

// ---------------------------------------------------------------- afflicted town people and the supply

bool Quest::spawnAfflictedNpc(bool restoring)
{
    ServerContext* context = ServerContext::running();
    Actor* npc = context->town.npc(subjectIndex);
    mainActor = npc;
    if (!npc) {
        // A poisoned person who is gone cannot be cured: the quest is lost, not dropped.
        if (getType() == QuestType::DeadlyPoison) {
            fail(false, false);
            return false;
        }
        return true;
    }
    markQuestMonster(npc);
    if (definition->StatusEffect)
        npc->addStatusEffect(definition->StatusEffect, npc, 1);
    // The person's happiness is saved with it: a restored quest does not lower it twice.
    if (getType() == QuestType::DeadlyPoison && !restoring)
        npc->changeHappiness(definition->SpecificHappinessChange);
    return true;
}

void Quest::spawnPoisonedSupply(bool restoring)
{
    if (restoring) {
        changeSupply(1.0f, supplyMult);
        return;
    }
    questItemsPending = true;
    changeSupply(1.0f, definition->StartMult);
}

void Quest::changeSupply(float divisor, float multiplier)
{
    if (!definition)
        return;
    // The quest's item text says whether the food or the drink went bad.
    const Array<String>& texts = definition->TextList;
    const String item = subjectIndex >= 0 && subjectIndex < texts.count() ? texts[size_t(subjectIndex)] : String();
    const bool food = item.find("Food") >= 0 || item.find("food") >= 0;
    ServerContext* context = ServerContext::running();
    float& supply = food ? context->shared().FoodPriceMult : context->shared().DrinkPriceMult;
    // A multiplier of 0 (no MaxMult) must not leave a division by zero behind it.
    if (divisor != 0.0f)
        supply /= divisor;
    supplyMult = std::min(multiplier, definition->MaxMult);
    supply *= supplyMult;
}

// ---------------------------------------------------------------- town attacks

void Quest::spawnTownAttack(bool restoring)
{
    const QuestDefinition& def = *definition;
    const GameRules* rules = GameRules::instance();
    SpawnSystem* spawner = SpawnSystem::instance();
    if (actorHealthRatio > 0.0f && !def.NoPortal) {
        if (!restoring && spawner && attackPosition.level >= 0)
            mainActor = SpawnedMonster::actorOf(spawner->spawnMonster(attackPosition,
                                                                      rules->findMonsterType(townAttackGateType), level,
                                                                      MonsterRarity::Normal, MonsterRarity::Boss));
        if (Actor* gate = getMainActor()) {
            markQuestMonster(gate);
            if (actorHealthRatio < 1.0f)
                gate->health = std::max(1, int32_t(std::ceil(actorHealthRatio * float(gate->maxHealth))));
        }
    }
    if (restoring) {
        for (SafePtr<Entity>& slot : spawnedEntities)
            if (Actor* attacker = Actor::cast(slot.get()))
                makeAttacker(attacker, true);
        return;
    }
    startInvasionWave(true);
}

void Quest::makeAttacker(Actor* actor, bool wander)
{
    if (!actor)
        return;
    actor->setQuestMonster(true);
    actor->allowedToSleepFlag = false;
    // The Adventure behaviour keeps a wandering attacker roaming.
    if (wander)
        BehaviorAdventure::setAlwaysWander(actor);
}

void Quest::addAttacker(Actor* actor)
{
    if (!actor)
        return;
    makeAttacker(actor, false);
    addSpawnedEntity(actor);
}

void Quest::startInvasionWave(bool first)
{
    if (!definition)
        return;
    const QuestDefinition& def = *definition;
    ServerContext* server = ServerContext::running();
    if (first)
        wavesLeft = std::max(0, def.NumWaves);
    else
        announceTownAttackHouse(nullptr, false);
    if (def.NumWaves > 0)
        server->messages.broadcastMessage(
            LocSystem::buildKey("QuestInvasionWave", "%d %d", def.NumWaves - wavesLeft + 1, def.NumWaves), 3, true);
    const int waveIndex = def.NumWaves - wavesLeft;
    // Two draws, one by one: the operands of a sum are worked out in the compiler's order.
    const int baseCount = Random::getIntRange(def.MinCount, def.MaxCount, 0);
    const int n = baseCount + Random::roundRandomly(float(waveIndex) * def.ExtraMonstersPerWave);
    SpawnSystem* spawner = SpawnSystem::instance();
    for (int i = 0; i < n && spawner && attackPosition.level >= 0; ++i)
        if (Actor* invader = SpawnedMonster::actorOf(spawner->spawnMonster(
                attackPosition, monsterType, level + invaderLevelBonus, MonsterRarity::Normal, MonsterRarity::Boss))) {
            addAttacker(invader);
            BehaviorAdventure::setAlwaysWander(invader);
        }
    if (wavesLeft > 0) {
        waveTimeLeft = std::max(float(waveIndex) * def.TimeBetweenWavesChange + def.TimeBetweenWaves,
                                def.TimeBetweenWavesMin);
        --wavesLeft;
    }
}

void Quest::announceTownAttackHouse(QuestBase* parent, bool announce)
{
    const QuestDefinition& def = *definition;
    ServerContext* context = ServerContext::running();
    const World* world = World::instance();
    if (def.AttackTownCenterChance > 0.0f && def.AttackTownCenterChance > Random::getFloat(1.0f, 0) && world) {
        attackPosition = world->townCenterPosition;
        attackPosition.x += Random::getFloatRange(-def.MaxDistance, def.MaxDistance, 0);
        attackPosition.y += Random::getFloatRange(-def.MaxDistance, def.MaxDistance, 0);
        if (announce)
            this->announce(parent, true);
        return;
    }
    Covenant* covenant = def.EdgeOfTown ? nullptr : context->questHost.getRandomCovenant();
    if (!covenant) {
        // With no covenant standing the town's edge is attacked.
        attackPosition = context->questHost.randomTownEdgePosition();
        if (announce)
            this->announce(parent, true);
        return;
    }
    attackPosition = covenant->getLifestoneFrontPosition();
    if (announce)
        context->messages.broadcastMessage(LocSystem::buildKey("QuestTownAttackHouse", "%s %s",
                                                               getMonsterName(false, false, 0, false, 1).c_str(),
                                                               colouredName(covenant).c_str()),
                                           3, true);
}

// ---------------------------------------------------------------- guards and thieves

void Quest::spawnGuardBreaksFree()
{
    ServerContext* context = ServerContext::running();
    Covenant* covenant = context->questHost.getRandomCovenant();
    if (!covenant)
        return;
    const int slot = Random::getInt(Covenant::guardSlots, 0);
    if (!covenant->getGuard(slot))
        return;
    context->messages.broadcastMessage(LocSystem::buildKey("QuestAnnounceGuardBreaksFree", "%s%s",
                                                           colouredName(covenant).c_str(),
                                                           LocSystem::getPossessiveEnding(covenant->getName()).c_str()),
                                       3, true);
    covenant->releaseGuard(slot);
}

void Quest::spawnThief(bool restoring)
{
    if (restoring)
        return;
    const GameRules* rules = GameRules::instance();
    const int thiefLevel = level + definition->LevelChange;
    MonsterType* thiefType = rules->pickMonsterTypeOfArchetype(getArchetypeNpcKey("Thief", false), thiefLevel);
    Actor* thief = thiefType ? spawnQuestMonster(thiefType, thiefLevel) : nullptr;
    if (!thief) {
        cancelled = true;
        return;
    }
    mainActor = thief;
    thief->setNameSeed(npcNameSeed);
    markQuestMonster(thief);
    Database* database = Database::instance();
    stealthEffect = database ? database->getEntry(thiefStealthEffect) : nullptr;
    if (stealthEffect)
        thief->addStatusEffect(stealthEffect, thief, 1);
    moveThief(false);
}

bool Quest::moveThief(bool giveUp)
{
    Actor* thief = getMainActor();
    if (!thief)
        return false;
    ServerContext* context = ServerContext::running();
    Array<int> robbable;
    for (int slot = 0; slot < context->town.slotCount(); ++slot)
        if (isRobbableVendor(slot))
            robbable.push_back(slot);
    if (robbable.empty()) {
        if (giveUp) {
            thiefWins();
            return true;
        }
        actorsAway = true;
        return false;
    }
    subjectIndex = robbable[size_t(Random::getInt(robbable.count(), 0))];
    if (const World* world = World::instance(); world && world->hasNpcPosition(subjectIndex))
        thief->warpTo(world->getNpcPosition(subjectIndex));
    if (const Actor* vendor = context->town.npc(subjectIndex))
        thief->turnTowardsEntity(vendor, false);
    actorsAway = false;
    return false;
}

void Quest::thiefWins()
{
    ServerContext* context = ServerContext::running();
    fail(false, false);
    failReason = int32_t(QuestFailReason::EnemyObjective);
    removeQuestNpcs(false);
    context->messages.broadcastMessage(
        LocSystem::buildKey("QuestThiefWins", "%d %s", success, pluralEnding(success).c_str()), 3, true);
    // The end reports the failure itself.
    context->questBoard.endQuest(id);
}
