/*
 * Runs an item on the server: making it from its definition, using it, wearing it down, and
 * letting it act in its wearer's fights. The definition is validated first, and the skills it
 * names are then built as objects the item owns and replaces on each rebuild. Using passes through
 * a chain of refusals and redirections before the effects run, and the returned bool tells whether
 * the item is spent. In combat the item feeds damage and stats into totals held elsewhere, and the
 * owner's events trigger its skills, steals and ego growth. Being broken switches off both use and
 * combat contributions, so the owner's stats are refreshed whenever that state changes.
 */
#include "items/Item.h"

#include <algorithm>
#include <cmath>

#include "entities/Actor.h"
#include "entities/Sentient.h"
#include "foundation/ColorSystem.h"
#include "foundation/EventSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "game/ServerContext.h"
#include "items/DamageList.h"
#include "items/InventoryBase.h"
#include "rules/DefinitionLimits.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "skills/StatusEffectDefinition.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

constexpr int sharedStashGroup = 27;

// Twenty groups in three runs of 4, 8 and 8. Groups 6 and 15 to 27 fall outside, so the shared
// stash's own group never counts as a bag here.
bool isBagGroup(int group)
{
    return (group >= 2 && group <= 5) || (group >= 7 && group <= 14) || (group >= 28 && group <= 35);
}

bool usesDurability()
{
    const GameRules* rules = GameRules::instance();
    return rules->UseDurability;
}

// The caller owns the result. An empty name gives null, which the users of these skills test for.
// A negative explicitLevel sets no level at all, and a level that is given must be set before
// build().
Skill* makeItemSkill(const String& name, int explicitLevel)
{
    const GameRules* rules = GameRules::instance();
    if (name.empty())
        return nullptr;
    Skill* skill = new Skill;
    skill->setDefinition(rules->findSkill(name));
    skill->setPlace(0, 0);
    if (explicitLevel >= 0)
        skill->setExplicitLevel(explicitLevel);
    skill->build();
    return skill;
}

// MaxPower is read afresh on each call and handed on as the limit of the addition, so gains and
// steals share one ceiling.
void addPowerCapped(Sentient* user, int amount)
{
    Stats* stats = user->getStats();
    stats->addStat(int(CharacterStat::Power), amount, stats->getStat(int(CharacterStat::MaxPower)));
}

}  // namespace

Item::~Item()
{
    deleteSkills();
}

// The pointers are nulled after deletion, so this can run repeatedly: before every rebuild and
// once more from the destructor.
void Item::deleteSkills()
{
    delete onUseSkillObject;
    delete onHitSkillObject;
    delete whenHitSkillObject;
    onUseSkillObject = onHitSkillObject = whenHitSkillObject = nullptr;
}

// Null while no server runs; callers have to allow for that, as the inventory's baseline lookup
// does.
GameBase* Item::getGame() const
{
    ServerContext* server = ServerContext::running();
    return server ? &server->shared() : nullptr;
}

int Item::getWorldDifficulty() const
{
    const World* world = World::instance();
    return world ? world->getDifficulty() : 0;
}

// The skills are built only after the base checks pass, so a refused definition never gets as far
// as a skill lookup.
bool Item::validate()
{
    if (!ItemBase::validate())
        return false;
    buildSkills();
    return true;
}

// Pointers obtained earlier from getOnUseSkill, getOnHitSkill or getWhenHitSkill are dead after
// this call. The use skill gets no explicit level (-1), while the other two take theirs from the
// item's fields.
void Item::buildSkills()
{
    deleteSkills();
    onUseSkillObject = makeItemSkill(onUseSkill, -1);
    onHitSkillObject = makeItemSkill(onHitSkill, onHitSkillLevel);
    whenHitSkillObject = makeItemSkill(whenHitSkill, whenHitSkillLevel);
}

// The entry has to be set before validate(), which works from it. The caller owns the returned
// item; a refused one is deleted here.
Item* Item::createFromEntry(DatabaseEntry* entry)
{
    if (!entry)
        return nullptr;
    Item* item = new Item;
    item->setEntry(entry);
    if (!item->validate()) {
        delete item;
        return nullptr;
    }
    return item;
}

// ---------------------------------------------------------------- using

bool Item::use(Sentient* user, Sentient* caller)
{
    // The order of the checks matters: each refusal or redirection returns false, so the item is
    // kept. Nothing here deletes the item; on true, disposing of it is left to whoever called.
    if (isBroken())
        return false;
    const int where = group;
    // Using an item that lies in the stash, the loot or the shared stash only fetches it into the
    // pack; a second use from there does the real work. Items with useOnPickup skip this and take
    // effect where they lie.
    if (user && !useOnPickup &&
        (where == int(InventoryGroupIndex::Stash) || where == int(InventoryGroupIndex::Loot) ||
         where == sharedStashGroup)) {
        moveToPack(user);
        return false;
    }
    // Comes after the fetch, so an unidentified item in the stash is moved first and identified on
    // a later use.
    if (isUnidentified()) {
        startIdentify(user);
        return false;
    }
    if (isBagGroup(where)) {
        const int t = int(itemType);
        // In a bag, types from Tome to Other go on to be used, except Guard. Guard and the types
        // outside that range are equipped instead, so a guard item takes effect only from outside
        // the bags.
        if (user && (t < int(ItemType::Tome) || t > int(ItemType::Other) || t == int(ItemType::Guard))) {
            equipFromBag(user);
            return false;
        }
    }
    // Past this point user is never null, and the code below relies on it.
    if ((!canBeUsed && !usedAutomatically) || !user)
        return false;
    if (!meetsRequirements(user, false)) {
        // A user acting alone is told directly. When someone else asked, the message goes to that
        // caller, worded about the user.
        if (user == caller || !caller)
            user->sendMessage("$$DontMeetRequirements$$", 4);
        else
            caller->sendMessage("$$DoesntMeetRequirements$$", 4);
        return false;
    }
    // Asked only after the requirements are met, so a refused use does not start the timer.
    if (!user->canUseItemTimer(itemTimer))
        return false;
    // The timer runs even when the potion then finds its user at full health.
    user->startItemTimer(itemTimer, itemTimerTime);
    if (maxHealthGain > 0) {
        // At full health the use ends before the later effects and before the count drops, so the
        // item is kept.
        if (user->health >= user->maxHealth)
            return false;
        const int amount = Random::getIntRange(minHealthGain, maxHealthGain);
        const float mult = user->getCombatChance(DynamicStat::ItemHealMult, nullptr, nullptr);
        // Adding 0.5 and flooring rounds to the nearest whole number: 10 with a multiplier of 1.25
        // gives 12.5 and heals 13.
        user->heal(int(std::floor(float(amount) * mult + 0.5f)), user, true);
    }
    if (healthGainPercent > 0.0f) {
        if (user->health >= user->maxHealth)
            return false;
        // The percentage is a fraction of maximum health, rounded up before the multiplier: 0.25
        // of 250 is 62.5, so 63.
        const int amount = int(std::ceil(healthGainPercent * float(user->maxHealth)));
        const float mult = user->getCombatChance(DynamicStat::ItemHealMult, nullptr, nullptr);
        user->heal(int(std::floor(float(amount) * mult + 0.5f)), user, true);
    }
    const int maxPower = user->getStat(CharacterStat::MaxPower);
    if (maxPowerGain > 0) {
        if (user->getStat(CharacterStat::Power) >= maxPower)
            return false;
        const int amount = Random::getIntRange(minPowerGain, maxPowerGain);
        const float mult = user->getCombatChance(DynamicStat::ItemPowerGainMult, nullptr, nullptr);
        addPowerCapped(user, int(std::floor(float(amount) * mult + 0.5f)));
    }
    if (powerGainPercent > 0.0f) {
        if (user->getStat(CharacterStat::Power) >= maxPower)
            return false;
        const int amount = int(std::ceil(float(maxPower) * powerGainPercent));
        const float mult = user->getCombatChance(DynamicStat::ItemPowerGainMult, nullptr, nullptr);
        addPowerCapped(user, int(std::floor(float(amount) * mult + 0.5f)));
    }
    // The effect's level is the item's level only if statusEffectUseLevel is set, otherwise 1.
    if (!statusEffectName.empty())
        user->addStatusEffectByName(statusEffectName, user, statusEffectUseLevel ? itemLevel : 1);
    Game* game = Game::instance();
    ServerContext* server = ServerContext::running();
    if (teleportHome) {
        // The gate opens at the covenant's home; without a covenant nothing happens.
        // A home gate item is never used up.
        if (user->isPlayer() && user->getCovenant()) {
            const GameRules* rules = GameRules::instance();
            user->startTimedAction(TimedAction::CreatingGate, rules->CreateGateTime, Sentient::createGateEvent);
        }
        return false;
    }
    // The quest's answer becomes the answer of the whole use; the effects below and the count are
    // not reached.
    if (itemType == ItemType::QuestStart)
        return game->startItemQuest(user, this);
    if (!useEffectName.empty())
        user->addTimedAttachment(useEffectName, "origin", useEffectTime > 0.0f ? useEffectTime : 5.0f);
    if (useStatChanges) {
        Stats* userStats = user->getStats();
        // The item's own stats serve as changes to the user's: each non-zero entry is added to or
        // taken from the matching stat.
        for (int s = 0; s < statCount; ++s) {
            int d = stats.getStat(s);
            if (d == 0)
                continue;
            // Score is scaled before it is shown and added, so the player sees the amount really
            // gained: 25 with a multiplier of 1.5 is 38.
            if (s == int(CharacterStat::Score)) {
                const float mult = user->getCombatChance(DynamicStat::ScoreItemMult, nullptr, nullptr);
                d = int(std::floor(float(d) * mult + 0.5f));
                if (Entity* client = user->getClientPlayer())
                    server->messages.sendToPlayer(client, formatString("dmg %d %s+%d$$ScorePrint$$", user->entityNumber,
                                                                       makeTextCode('f', 6).c_str(), d));
                // Sharing the score with the other players belongs to the game's player rules.
            }
            if (d > 0)
                userStats->setStat(s, userStats->getStat(s) + d);
            else
                userStats->subtractStat(s, -d, 0);
            // Sixty skill stats map to three pages of twenty. An offset of 47 from Skill1 gives
            // page 2, place 7. The level is read back after the change, so the skill receives the
            // new total.
            if (s >= int(CharacterStat::Skill1) && s <= int(CharacterStat::Skill1) + 59)
                if (Skill* skill = user->getSkillAt((s - int(CharacterStat::Skill1)) / 20,
                                                    (s - int(CharacterStat::Skill1)) % 20))
                    skill->applyLevel(userStats->getStat(s));
        }
    }
    if (disappear)
        user->removeFromEnemyLists();
    if (onUseSkillObject)
        onUseSkillObject->use(user, user, SkillUseStage::Triggered, true);
    if (itemType == ItemType::Guard)
        summonGuard(user);
    // The quests hear of it only when somebody other than the user asked for the use.
    if (caller && user != caller)
        server->quests.hearItemUsed(this, user, caller);
    // The last item reports true and keeps its count. A stack of 3 becomes 2 and reports false,
    // and its value is invalidated because the count changed.
    if (count <= 1)
        return true;
    --count;
    invalidateValue();
    return false;
}

void Item::moveToPack(Sentient* user)
{
    if (user && !user->moveItemToGroup(this, int(InventoryGroupIndex::Bag1)))
        user->sendMessage("$$NoRoomInInventory$$", 4);
}

// Bags go to the main group, where they serve as bags, and everything else to the equipment. A
// refused move is not reported to the user, unlike in moveToPack.
void Item::equipFromBag(Sentient* user)
{
    if (user)
        user->moveItemToGroup(this, isBag() ? int(InventoryGroupIndex::Main) : int(InventoryGroupIndex::Equipment));
}

// The duration depends on both the user's level and the item's level requirement.
void Item::startIdentify(Sentient* user)
{
    ServerContext* server = ServerContext::running();
    if (user)
        user->startIdentify(this,
                            server->tuning.getIdentifyTime(user->getStat(CharacterStat::Level), levelRequirement));
}

// Needs a running server, since the multipliers are read from its shared game data.
float Item::getPriceMult() const
{
    const GameBase& prices = ServerContext::running()->shared();
    if (itemType == ItemType::Food)
        return prices.FoodPriceMult;
    if (itemType == ItemType::Drink)
        return prices.DrinkPriceMult;
    return prices.ItemPriceMult;
}

// Returns null if any step fails. Until addEntity accepts the monster it belongs to this method,
// so both failures after its creation delete it.
Entity* Item::summonGuard(Sentient* user)
{
    GameRules* rules = GameRules::instance();
    ServerContext* server = ServerContext::running();
    SpawnSystem* spawner = SpawnSystem::instance();
    // The item's linked entry names the monster type; without a link there is nothing to summon.
    MonsterType* type = linkedEntry ? rules->getMonsterTypeByEntryId(linkedEntry->getId()) : nullptr;
    if (!user || !type || !spawner)
        return nullptr;
    Actor* monster = SpawnedMonster::actorOf(
        spawner->createMonster(type, MonsterRarity::Rare, type->getMinLevel(true), false, false, false));
    if (!monster)
        return nullptr;
    Position free;
    // The search uses the monster's own collision mask, so the monster has to exist before a place
    // can be found for it.
    if (!server->spatial.findFreePosition(user->getPosition(), 4, free, monster, false, false, false,
                                          monster->getCollisionMask())) {
        delete monster;
        return nullptr;
    }
    monster->setPosition(free);
    monster->setGridPosition(free);
    monster->setHomePosition(free);
    // An index of -1 means the monster was not taken in. The pet setup below runs only for one
    // that was.
    if (server->addEntity(monster, false, false) == -1) {
        delete monster;
        return nullptr;
    }
    monster->clearGargoyleForm();
    monster->dontSave = true;
    monster->setPet(true);
    // Only an archetype with a HideChance of 1 or more keeps whatever hidden state the monster was
    // created with.
    if (monster->getArchetype() && monster->getArchetype()->HideChance < 1.0f)
        monster->setHidden(false);
    user->addFollower(monster, -1);
    monster->addStatusEffectByName("StatusEffectPlayerSummonedDemon", user, 1);
    return monster;
}

void Item::sendPickupText(Entity* player) const
{
    ServerContext* server = ServerContext::running();
    if (!player || pickupText.empty())
        return;
    server->messages.sendMessage(player, LocSystem::buildKey(pickupText, "%s", getDisplayName(false).c_str()), 2, true);
}

// ---------------------------------------------------------------- durability

int Item::damageDurability(int amount, Sentient* owner)
{
    if (!usesDurability())
        return durability;
    // An item without a maximum, or already at 0, does not wear, so the breaking below happens
    // once and not on every later hit.
    if (getMaxDurability() > 0 && durability > 0) {
        durability -= amount;
        if (durability <= 0) {
            // Clamped, since a large amount can overshoot: 3 left minus 5 would be -2.
            durability = 0;
            if (owner) {
                // A broken item adds nothing in addStatContribution, so the owner's totals must be
                // rebuilt as soon as it breaks.
                owner->updateStats(false);
                owner->playSound("Sounds/Items/itemBroke.wav", 100.0f, 0);
            }
        }
    }
    return durability;
}

void Item::repair(Sentient* owner)
{
    if (!isRepairable())
        return;
    // Read before the refill, which would hide it. Only an item coming back from broken changes
    // the owner's stats.
    const bool wasBroken = isBroken();
    durability = getMaxDurability();
    if (wasBroken && owner)
        owner->updateStats(false);
}

// ---------------------------------------------------------------- worn in combat

void Item::addDamageTo(int kind, DamageList& list) const
{
    // Only kind 1 draws damage from items. Types 0 to 5 are added as separate ranges, not as one
    // sum.
    if (kind != 1 || isBroken())
        return;
    for (int t = 0; t <= 5; ++t)
        list.add(getMinDamage(t), getMaxDamage(t), DamageType(t));
}

// Adds to a running total shared by all contributors. Phase 0 gives the plain stat, phase 1
// replaces five stats with values from the item's getters, and phase 2 scales the attack speed
// gathered so far.
void Item::addStatContribution(int stat, int& total, int phase) const
{
    if (isBroken())
        return;
    if (phase == 0) {
        total += stats.getStat(stat);
    } else if (phase == 1) {
        switch (CharacterStat(stat)) {
        case CharacterStat::Defense:
            total += getDefense();
            break;
        case CharacterStat::Block:
            // A shield's defense counts twice over, once towards Defense and once towards Block;
            // other items give no Block here.
            if (isShield())
                total += getDefense();
            break;
        case CharacterStat::Armor:
            total += getArmor();
            break;
        // Saturated: damage summed over every equipped item.
        case CharacterStat::MinDamage:
            total = definition_limits::addSaturated(total, getMinDamage(7));
            break;
        case CharacterStat::MaxDamage:
            total = definition_limits::addSaturated(total, getMaxDamage(7));
            break;
        default:
            total += stats.getStat(stat);
            break;
        }
    } else if (phase == 2 && stat == int(CharacterStat::AttackSpeed) && !isWeapon() && weaponSpeed > 0.0f) {
        // Takes a share of the running total, so it has to follow the additions. With weaponSpeed
        // 0.25, 110 becomes 82.5 and is rounded up to 83; a second such item would cut the 83, not
        // the 110.
        total = int(std::ceil(float(total) - weaponSpeed * float(total)));
    }
}

// True only when the effect was newly added; an incomplete set or an effect the wearer cannot take
// gives false.
bool Item::applySetBonus(StatusEffectBase* effect, Sentient* wearer)
{
    if (!effect || !wearer || !effect->getEntry() || !wearer->hasFullSetEquipped(effect) ||
        !wearer->canAddStatusEffectByName(effect->getEntryName(), wearer))
        return false;
    wearer->addStatusEffect(effect->getEntry(), wearer, 1);
    return true;
}

bool Item::applySetBonuses(Sentient* wearer)
{
    // Each result is stored first so that all three bonuses are tried. Joining the calls with ||
    // would skip the rest after the first success.
    const bool first = applySetBonus(partialBonusEffect, wearer);
    const bool second = applySetBonus(partialBonusEffect2, wearer);
    const bool full = applySetBonus(fullBonusEffect, wearer);
    return second || full ? true : first;
}

void Item::wearWithChance(Sentient* owner, float chance)
{
    if (!usesDurability())
        return;
    // A chance of 0 or less makes no random draw. A successful draw costs exactly one point.
    if (chance > 0.0f && Random::getFloat(1.0f) < chance)
        damageDurability(1, owner);
}

void Item::wearOnHit(Sentient* owner, Entity* target)
{
    if (!target)
        return;
    float chance = damageChanceOnHit;
    // What is hit scales the wear (a monster by its archetype, chests and
    // doors by their own); a bow never touches its target.
    if (!isBow())
        chance *= target->getHitDurabilityMult();
    wearWithChance(owner, chance);
}

namespace {

// The avoidances that take the blow on a weapon or shield.
bool isHardAvoidance(AvoidanceKind kind)
{
    return kind == AvoidanceKind::Block || kind == AvoidanceKind::Parry || kind == AvoidanceKind::Deflection;
}

}  // namespace

// Shields are tested first, so anything that counts as a shield follows the shield rule and does
// not wear on a parry. Weapons wear on all three hard avoidances.
bool Item::wearsOnAvoid(AvoidanceKind kind) const
{
    if (isBroken())
        return false;
    if (isShield())
        return kind == AvoidanceKind::Block || kind == AvoidanceKind::Deflection;
    return isWeapon() && isHardAvoidance(kind);
}

// Checks only the kind of avoidance; whether this item is one that takes the blow is answered by
// wearsOnAvoid.
void Item::wearOnAvoid(Sentient* owner, AvoidanceKind kind)
{
    if (isHardAvoidance(kind))
        wearWithChance(owner, damageChanceOnHardMiss);
}

void Item::wearWhenHit(Sentient* owner, uint32_t specialFlags)
{
    // The mask is 11, so a flag value of 4 alone is an ordinary hit, while 12 contains 8 and is
    // special.
    const bool special = (specialFlags & (1u | 2u | 8u)) != 0;
    wearWithChance(owner, special ? damageChanceWhenSpecialHit : damageChanceWhenHit);
}

void Item::onOwnerEvent(Event* event, Sentient* owner)
{
    // A broken item triggers no skills, steals nothing and does not grow.
    if (!event || !owner || isBroken())
        return;
    const String& eventName = event->getName();
    if (eventName == "SuccessfulHit") {
        Sentient* target = Sentient::cast(dynamic_cast<Entity*>(event->readSafeClass()));
        // Event values are read in sequence, so one that is not needed must still be read to reach
        // those behind it.
        event->readInt32();
        const bool hit = event->readInt32() != 0;
        const bool second = event->readInt32() != 0;
        // Skills and steals need a living target reference, a hit, and a last value of zero.
        if (!target || !hit || second)
            return;
        if (onHitSkillObject && onHitSkillChance > 0.0f && Random::getFloat(1.0f) < onHitSkillChance)
            onHitSkillObject->use(owner, target, SkillUseStage::Triggered, true);
        if (lifeStealPerHit > 0.0f)
            owner->heal(Random::roundRandomly(lifeStealPerHit), owner, true);
        if (manaStealPerHit > 0.0f)
            addPowerCapped(owner, Random::roundRandomly(manaStealPerHit));
    } else if (eventName == "WhenHit") {
        Entity* attacker = dynamic_cast<Entity*>(event->readSafeClass());
        if (event->readInt32() != 0)
            return;
        if (whenHitSkillObject && whenHitSkillChance > 0.0f && Random::getFloat(1.0f) < whenHitSkillChance)
            whenHitSkillObject->use(owner, Sentient::cast(attacker), SkillUseStage::Triggered, true);
    } else if (eventName == "WhenMissed") {
        event->readSafeClass();
        // Only a miss value of 1 pays power; the attacker before it is read just to get past it.
        if (event->readInt32() == 1 && manaStealPerBlock > 0.0f)
            addPowerCapped(owner, Random::roundRandomly(manaStealPerBlock));
    } else if (eventName == "SuccessfulKill") {
        Entity* killer = dynamic_cast<Entity*>(event->readSafeClass());
        Entity* victim = dynamic_cast<Entity*>(event->readSafeClass());
        const bool direct = event->readInt32() != 0;
        const int skillId = event->readInt32();
        // Steals are paid for direct kills only, but ego growth is tried either way, because it
        // has its own test for kills made through a skill.
        if (direct) {
            if (lifeStealPerKill > 0.0f)
                owner->heal(Random::roundRandomly(lifeStealPerKill), owner, true);
            if (manaStealPerKill > 0.0f)
                addPowerCapped(owner, Random::roundRandomly(manaStealPerKill));
        }
        tryEgoLevelUp(owner, killer, victim, direct, skillId);
    }
}

void Item::tryEgoLevelUp(Sentient* owner, Entity* killer, Entity* victim, bool direct, int skillId)
{
    const Actor* prey = Actor::cast(victim);
    if (!ego || !isWeapon() || !prey || killer != owner)
        return;
    const int ownerLevel = owner->getStat(CharacterStat::Level);
    // The requirement rises by one with each growth, which caps the weapon at its owner's level:
    // at owner level 20 it can go from 19 to 20, then waits for level 21.
    if (egoLevelRequirement >= ownerLevel)
        return;
    // An indirect kill counts only if its skill is one the owner has and that skill fits this
    // weapon's type. The search stops at the first matching id.
    if (!direct) {
        const Skill* skill = nullptr;
        for (int i = 0; i < owner->getSkillCount() && !skill; ++i)
            if (const Skill* candidate = owner->getSkill(i);
                candidate && candidate->getDefinition() && candidate->getDefinition()->getEntryId() == skillId)
                skill = candidate;
        if (!skill || !skill->weaponTypeMatches(itemRequirement))
            return;
    }
    const GameRules* rules = GameRules::instance();
    const int xpNeeded = owner->getStat(CharacterStat::XpNeeded);
    // The reward for the level difference is divided by the experience the owner needs: 50 over
    // 1000 gives 0.05. A need below 1 skips the division and leaves the configured minimum.
    float chance = xpNeeded >= 1 ? rules->getLevelDifferencePercent(ownerLevel, prey->getStat(CharacterStat::Level)) /
                                       float(xpNeeded)
                                 : 0.0f;
    chance = std::max(rules->MinEgoWeaponLevelChance, chance);
    // Applied after the minimum, so a friend type can push the chance below it. From 0.05, an
    // enemy multiplier above 0 gives 0.1 and a negative one 0.025.
    const float typeMult = getTypeDamageMult(victim);
    if (typeMult > 0.0f)
        chance *= 2.0f;
    else if (typeMult < 0.0f)
        chance *= 0.5f;
    if (!(Random::getFloat(1.0f) < chance))
        return;
    const DatabaseEntry* entry = getEntry();
    const float perLevel = entry ? entry->getFloat("MinDamagePerLevel") + entry->getFloat("MaxDamagePerLevel") : 0.0f;
    // The drawn amount is used for both the damage and the message, so the player is told the real
    // gain. The level requirement rises even if the amount is 0.
    const int v = Random::roundRandomly(perLevel);
    addBaseDamage(0, v);
    ++egoLevelRequirement;
    ServerContext* server = ServerContext::running();
    if (Entity* client = owner->getClientPlayer())
        server->messages.sendMessage(client, LocSystem::buildKey("EgoWeaponLevelUp", "%d", v), 3, true);
    // The weapon's damage is part of the owner's totals, which are stale until rebuilt.
    owner->updateStats(false);
}

// Archetypes are compared by identity, and the enemy list goes first, so one that stands in both
// lists counts as an enemy. Targets that are not actors give 0, which tryEgoLevelUp reads as no
// effect.
float Item::getTypeDamageMult(const Entity* target) const
{
    const Actor* actor = Actor::cast(target);
    const MonsterArchetype* archetype = actor ? actor->getArchetype() : nullptr;
    if (!archetype || (enemyTypes.empty() && friendTypes.empty()))
        return 0.0f;
    for (const MonsterArchetype* type : enemyTypes)
        if (type == archetype)
            return enemyDamageMult;
    for (const MonsterArchetype* type : friendTypes)
        if (type == archetype)
            return friendDamageMult;
    return 0.0f;
}
