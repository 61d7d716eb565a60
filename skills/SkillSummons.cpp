// Skills that bring creatures and things into the world: summons kept under
// their cap (the weakest of a type making room), the set-up every summoned
// or raised monster gets, raising the dead and the items made of corpses.

#include "entities/Actor.h"
#include "entities/Sentient.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// The entry may be that of a type or of an archetype, so one caller can count by either. Entries
// are compared by address, not by name.
bool matchesEntry(const Actor* actor, const DatabaseEntry* entry)
{
    if (!actor || !entry)
        return false;
    const MonsterType* type = actor->getMonsterType();
    const MonsterArchetype* archetype = actor->getArchetype();
    return (type && type->getEntry() == entry) || (archetype && archetype->getEntry() == entry);
}

// Compares addresses only and never looks into the listed sentients, which may have been removed
// from the world by then.
bool isChosen(const Array<Sentient*>& chosen, const Sentient* s)
{
    for (const Sentient* c : chosen)
        if (c == s)
            return true;
    return false;
}

constexpr int summonRings = 6;
// How many monsters of the level may be drawn for one summon before it is given up.
constexpr int levelMonsterTries = 3;

}  // namespace

// Gives spawnMonsters the number it holds against the cap. A null summoner or entry counts as no
// followers.
int Skill::countFollowers(const Sentient* summoner, const DatabaseEntry* entry, bool includeDead)
{
    if (!summoner || !entry)
        return 0;
    Array<Sentient*> followers;
    summoner->collectFollowers(followers);
    int count = 0;
    for (const Sentient* f : followers)
        if (f && (includeDead || !f->isDead()) && matchesEntry(Actor::cast(f), entry))
            ++count;
    return count;
}

// Removes one follower of the type and returns it, or null when none is left to remove. Weakest
// means fewest health points, not the lowest share. Unlike countFollowers this matches the monster
// type alone, never the archetype.
Sentient* Skill::despawnWeakestFollower(Sentient* summoner, const DatabaseEntry* monsterType,
                                        const Array<Sentient*>& chosen)
{
    if (!summoner || !monsterType)
        return nullptr;
    Array<Sentient*> followers;
    summoner->collectFollowers(followers);
    Sentient* weakest = nullptr;
    for (Sentient* f : followers) {
        const Actor* actor = Actor::cast(f);
        // Those in chosen are passed over, so a follower that is still listed after its removal is
        // not picked a second time.
        if (!actor || f->isDead() || isChosen(chosen, f) || !actor->getMonsterType() ||
            actor->getMonsterType()->getEntry() != monsterType)
            continue;
        if (!weakest || f->health < weakest->health)
            weakest = f;
    }
    if (weakest)
        ServerContext::running()->removeEntity(weakest, false);
    return weakest;
}

// Removes living followers whose type the skill lists. spawnMonsters calls it after the new
// monsters are set up, so a fresh follower of a listed type would go too.
void Skill::despawnFollowerTypes(Sentient* summoner)
{
    ServerContext* server = ServerContext::running();
    if (!summoner || !definition || definition->DespawnMonsterType.empty())
        return;
    Array<Sentient*> followers;
    summoner->collectFollowers(followers);
    for (Sentient* f : followers) {
        const Actor* actor = Actor::cast(f);
        if (!actor || f->isDead() || !actor->getMonsterType())
            continue;
        for (const DatabaseEntry* entry : definition->DespawnMonsterType)
            if (entry && actor->getMonsterType()->getEntry() == entry) {
                server->removeEntity(f, false);
                // One match is enough; going on could remove the same follower twice if its type
                // is listed twice.
                break;
            }
    }
}

// The list is emptied first, even for a null summoner, so a caller never sees results of an
// earlier search.
void Skill::findFollowersWithEffect(const Sentient* summoner, const String& effectName, bool includeDead,
                                    Array<Sentient*>& out)
{
    out.clear();
    if (!summoner)
        return;
    Array<Sentient*> followers;
    summoner->collectFollowers(followers);
    for (Sentient* f : followers)
        if (f && (includeDead || !f->isDead()) && f->hasStatusEffect(effectName))
            out.push_back(f);
}

// Settles the number within the cap, then the level, and then makes the monsters one by one:
// create, find room, set up, point at the enemy.
void Skill::spawnMonsters(Sentient* user, Entity* enemy, Entity* place)
{
    if (!definition || !user)
        return;
    const SkillDefinition& d = *definition;
    const int level = getCurrentLevel();
    // The random range replaces the fixed number as soon as either of its ends is above zero.
    int n = d.MinMonstersToSpawn > 0 || d.MaxMonstersToSpawn > 0
                ? Random::getIntRange(d.MinMonstersToSpawn, d.MaxMonstersToSpawn)
                : d.MonstersToSpawn;
    // A cap of zero or less means no limit. Of several archetypes only the first is counted.
    if (const int cap = d.getMonsterMaxCount(level); cap > 0) {
        const DatabaseEntry* counted = !d.MonsterArchetype.empty() ? d.MonsterArchetype[0] : d.MonsterType;
        int existing = counted ? countFollowers(user, counted, false) : 0;
        // Only a skill with a monster type makes room by sending followers away; one with
        // archetypes alone summons fewer instead. With a cap of 3, two existing and two wanted,
        // one follower goes, 1 + 2 fits and both are summoned.
        if (d.MonsterType) {
            Array<Sentient*> chosen;
            while (cap < n + existing) {
                Sentient* removed = despawnWeakestFollower(user, d.MonsterType, chosen);
                if (!removed)
                    break;
                // The removed one is remembered and the count lowered by hand, since the followers
                // are not counted again inside the loop.
                chosen.push_back(removed);
                --existing;
            }
        }
        // What still does not fit is cut: a cap of 3 with two existing leaves room for one. The
        // result is zero or negative when the cap is already full, and then nothing is summoned
        // and despawnFollowerTypes is not reached.
        if (cap < n + existing)
            n = cap - existing;
        if (n <= 0)
            return;
    }
    // A level of 0 from the definition stands for the user's own level.
    int monsterLevel = d.getMonsterLevel(level, user->getStat(CharacterStat::Level));
    if (monsterLevel == 0)
        monsterLevel = user->getStat(CharacterStat::Level);
    ServerContext* server = ServerContext::running();
    SpawnSystem* spawner = SpawnSystem::instance();
    for (int i = 0; i < n; ++i) {
        Position where = place ? place->getPosition() : user->getPosition();
        if (d.MonsterSpawnAtMouse) {
            // The client's point counts only within the rule of aimed points.
            Position aimed;
            // Without a valid aimed point the position chosen above stays in force.
            if (getAimedPoint(user, false, aimed))
                where = aimed;
        }
        // The spawn system makes the monster and stands it in the world.
        Actor* monster = nullptr;
        if (!spawner)
            continue;
        if (!d.MonsterArchetype.empty()) {
            // The archetypes are tried in order and the first that yields a monster ends the
            // search; the later ones are only fallbacks.
            for (DatabaseEntry* archetype : d.MonsterArchetype) {
                if (archetype)
                    monster = SpawnedMonster::actorOf(spawner->spawnMonsterOfArchetype(
                        where, archetype->getName(), monsterLevel, d.MinMonsterRarity, d.MaxMonsterRarity));
                if (monster)
                    break;
            }
        } else if (d.MonsterType) {
            monster = SpawnedMonster::actorOf(spawner->spawnMonsterOfType(where, d.MonsterType, monsterLevel,
                                                                          d.MinMonsterRarity, d.MaxMonsterRarity));
        } else {
            for (int t = 0; t < levelMonsterTries && !monster; ++t) {
                monster = SpawnedMonster::actorOf(
                    spawner->spawnLevelMonster(where, d.MinMonsterRarity, d.MaxMonsterRarity));
                // A monster whose archetype may not be spawned is taken out of the world again,
                // and the pointer cleared so that the loop draws another. After the last try the
                // summon is skipped and the next one still gets its turn.
                if (monster && monster->getArchetype() && !monster->getArchetype()->CanBeSpawned) {
                    server->removeEntity(monster, true);
                    monster = nullptr;
                }
            }
        }
        if (!monster)
            continue;
        // No room beside the place: this one goes and the summoning ends.
        Position free;
        // The monster already exists at this point, so it is handed to the search together with
        // its own collision mask. Those placed in earlier rounds stay when this ends the
        // summoning.
        if (!server->spatial.findFreePosition(where, summonRings, free, monster, false, false, false,
                                              monster->getCollisionMask())) {
            server->removeEntity(monster, true);
            return;
        }
        monster->setPosition(free);
        monster->setGridPosition(free);
        monster->clearGargoyleForm();
        setupSummonedMonster(monster, user);
        // Must come after the set-up, which clears the monster's enemies and would wipe this hate
        // out again.
        if (enemy && enemy->isSentient())
            monster->addHate(enemy, 1.0f, 0);
    }
    despawnFollowerTypes(user);
}

// Shared by spawnMonsters and raiseCorpse, so the monster may be new or a corpse that has just
// risen. The summoner need not be a sentient; then there is no follower bond and there are no
// summon enhancements.
void Skill::setupSummonedMonster(Sentient* monster, Entity* summoner)
{
    if (!monster || !definition)
        return;
    const SkillDefinition& d = *definition;
    const int level = getCurrentLevel();
    Sentient* s = Sentient::cast(summoner);
    Actor* actor = Actor::cast(monster);
    // No longer a monster its level spawned: the level's counts leave it out
    // and its death queues no respawn.
    if (actor)
        actor->canRespawnFlag = false;
    // With a HideChance of 1 or more the monster keeps whatever hidden state it has.
    if (actor && actor->getArchetype() && actor->getArchetype()->HideChance < 1.0f)
        monster->setHidden(false);
    // The effect also serves as a mark: raiseCorpse finds the followers that count against its cap
    // by this same name.
    if (!d.MonsterStatusEffect.empty())
        monster->addStatusEffectByName(d.MonsterStatusEffect, summoner, level);
    // A true MonsterNoSave keeps the monster with the world, like a spawned one.
    monster->dontSave = !d.MonsterNoSave;
    // The caps are counted over followers, so a monster not added here takes up no place under
    // them.
    if (d.MonsterAddAsFollower && s)
        s->addFollower(monster, -1);
    // A limit of zero or less lets the monster stay; otherwise a delete event posted now removes
    // it when the time is up.
    if (const float limit = d.getMonsterTimeLimit(level); limit > 0.0f)
        if (Event* event = Entity::makeEvent(Entity::deleteEvent))
            monster->postEvent(event, limit);
    if (d.MarkAsPet && actor)
        actor->setPet(true);
    if (actor)
        ServerContext::running()->quests.summoned(actor, summoner);
    if (s)
        applySummonEnhancements(s, monster);
    if (DatabaseEntry* entry = Database::instance() ? Database::instance()->getEntry("EnhancementNewUndead") : nullptr)
        monster->removeStatusEffect(entry);
    // Health is filled after the effects and enhancements, so that any change they made to the
    // maximum is included.
    monster->health = monster->maxHealth;
    // A raised corpse may have been fighting its new master a moment ago. The feud is dropped on
    // both sides: others forget the monster, and it forgets them.
    monster->removeFromEnemyLists();
    if (actor)
        actor->clearEnemies();
}

// True says only that the target was valid. Raising and item making report nothing back, and each
// ends by itself when the definition does not ask for it, so one skill may do either or both.
bool Skill::raiseDeadTarget(Sentient* user, Sentient* target)
{
    if (!user || !target || !isValidTarget(user, target))
        return false;
    raiseCorpse(target, user);
    createCorpseItem(target, target->getStat(CharacterStat::Level));
    return true;
}

void Skill::raiseCorpse(Entity* corpse, Entity* summoner)
{
    Actor* actor = Actor::cast(corpse);
    ServerContext* server = ServerContext::running();
    if (!definition || !definition->MonsterResurrect || !actor)
        return;
    // Only a corpse that refuses brings a message; a skill that does not raise the dead has
    // already left silently above.
    if (!actor->canBeRaised()) {
        if (summoner)
            server->messages.sendMessage(summoner, "$$CantBeRaised$$", 2, true);
        return;
    }
    Sentient* s = Sentient::cast(summoner);
    // Raised monsters are counted by the skill's status effect, not by type, since corpses of many
    // types can rise. Without a sentient summoner there are no followers to count and the cap is
    // skipped.
    if (const int cap = definition->getMonsterMaxCount(getCurrentLevel()); cap > 0 && s) {
        Array<Sentient*> raised;
        findFollowersWithEffect(s, definition->MonsterStatusEffect, false, raised);
        if (raised.count() >= cap) {
            Sentient* weakest = nullptr;
            for (Sentient* f : raised)
                if (!weakest || f->health < weakest->health)
                    weakest = f;
            if (weakest)
                server->removeEntity(weakest, false);
            // Just one follower makes room. With a cap of 3 and three raised, 2 remain and the
            // corpse rises; with four raised, 3 remain and it stays down.
            if (raised.count() - 1 >= cap)
                return;
        }
    }
    // Rising comes first, as the set-up fills the health, adds the follower and applies effects to
    // what must by then be a living monster.
    actor->riseAgain();
    setupSummonedMonster(actor, summoner);
}

void Skill::createCorpseItem(Entity* corpse, int level)
{
    SpawnSystem* spawner = SpawnSystem::instance();
    Database* database = Database::instance();
    if (!corpse || !definition || definition->SpawnFromBaseItemType.empty() || !spawner || !database)
        return;
    DatabaseEntry* base = database->getEntry(definition->SpawnFromBaseItemType);
    Item* item = base ? spawner->createItemOfBaseType(level, base, ItemRarity::Normal) : nullptr;
    // The ground object takes the item over when it is created. If that fails the item still
    // belongs to this function and must be deleted here.
    if (item && !ItemGround::create(corpse->getPosition(), item, false, false, false, false))
        delete item;
}
