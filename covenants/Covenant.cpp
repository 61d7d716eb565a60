/*
 * Keeps a covenant's lifestone, members and guards, its leader's money, and the answers about
 * raids, wars and pacts. The covenant's health is the lifestone's own, so health, respawn and
 * light start from that entity and need a fallback when there is none. think does the periodic
 * work: powers, regeneration, danger warnings and matching guards to house items by slot. Attacks
 * arrive through memberAttacked, which can ask for war, raise the alarm and end in destroy, after
 * which think does nothing. Other covenants are reached by index through the running game.
 */
#include "covenants/Covenant.h"
#include "covenants/Recruit.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>

#include "entities/Actor.h"
#include "entities/Entity.h"
#include "entities/Sentient.h"
#include "foundation/FineDistance.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/Inventory.h"
#include "items/ItemBase.h"
#include "rules/CovenantDefinition.h"
#include "rules/GameRules.h"

namespace {

// How many rings around a place are searched for a free spot. A respawn looks one ring further
// than getSpawnPosition, whose result it may start from.
constexpr int respawnRings = 5;
constexpr int spawnRings = 4;
// The alarm warns below a quarter and below half health, and warns again
// only after the health rose back above these marks.
constexpr float dangerLevel = 0.25f;
constexpr float threatLevel = 0.5f;
// The gap between warning and rearming marks keeps health that hovers around 0.25 or 0.5 from
// setting off a warning at each crossing.
constexpr float dangerRearm = 0.3f;
constexpr float threatRearm = 0.55f;

ServerContext* server()
{
    return ServerContext::running();
}

bool isWarOrRaid(CovenantTreaty treaty)
{
    return treaty == CovenantTreaty::War || treaty == CovenantTreaty::Raid;
}

}

Covenant::Covenant()
{
    // Guards are addressed by slot, and the same number names the house item that guard stands
    // for, so the list has its full size from the start.
    guards.resize(guardSlots);
    relicObjects.resize(guardSlots);
    // Multipliers are used as factors, so 1 leaves a value unchanged until something sets them.
    multipliers.assign(covenantMultiplierTypeCount, 1.0f);
    inventory = new Inventory;
    // The house group has twice as many slots as there are guards; only the first guardSlots of
    // them are paired with a guard.
    inventory->setNumSlots(houseGroup, 2 * guardSlots);
}

Covenant::~Covenant()
{
    guards.clear();
    relicObjects.clear();
    lifestone = nullptr;
}

// ---------------------------------------------------------------- base overrides

void Covenant::setDefinition(const String& definitionName)
{
    CovenantBase::setDefinition(definitionName);
    // The definition pointer is cached, so it must be looked up again after the base has taken the
    // new name, or the rules used here would still come from the old one.
    definition = findDefinition();
}

void Covenant::setDefinitionIndex(int value)
{
    CovenantBase::setDefinitionIndex(value);
    definition = findDefinition();
}

// Goes straight to the lifestone without a limit check, and is dropped when there is no lifestone.
void Covenant::setHealth(int value)
{
    if (Entity* stone = lifestone.get())
        stone->health = value;
}

int Covenant::getHealth() const
{
    const Entity* stone = lifestone.get();
    return stone ? stone->health : 0;
}

void Covenant::setMaxHealth(int value)
{
    Entity* stone = lifestone.get();
    if (!stone)
        return;
    stone->maxHealth = value;
    // Lowering the maximum cuts the health down with it, 800 to 500 for a new maximum of 500;
    // raising it heals nothing.
    if (stone->health > value)
        stone->health = value;
}

int Covenant::getMaxHealth() const
{
    const Entity* stone = lifestone.get();
    return stone ? stone->maxHealth : 0;
}

int Covenant::getTaxes() const
{
    const float mult = getStatMult(CovenantMultiplierType::Taxes);
    // Rounded down: base taxes of 105 at a multiplier of 1.5 give 157, not 157.5.
    return int(std::floor(float(CovenantBase::getTaxes()) * mult));
}

int Covenant::getTradeRouteValue(int baseTaxes, int otherIndex, TradeRoute route, const Time& start) const
{
    ServerContext* g = server();
    Covenant* other = g ? g->covenants.get(otherIndex) : nullptr;
    GameRules* rules = GameRules::instance();
    if (!other || !rules)
        return 0;
    // The poorer end sets the worth of a route: with base taxes of 300 here and 200 there, 200
    // counts. The last argument is the route's age.
    return rules->getTradeRouteValue(std::min(baseTaxes, other->getBaseTaxes()), route, g->clock.time - start);
}

float Covenant::getTreatyValue(Covenant* other)
{
    (void)other;
    return definition ? definition->getRelationForPeaceTreaty(getDifficultyLevel()) : 0.0f;
}

float Covenant::getTreatyBreakPenalty(CovenantTreaty treaty)
{
    return definition ? definition->getRelationChangeCancelledTreaty(treaty) : 0.0f;
}

// ---------------------------------------------------------------- the tick

void Covenant::think(float dt)
{
    // destroy sets the powers to 0; going on here would fill them again.
    if (destroyed)
        return;
    updatePeoplePower();
    updateItemsPower();
    Entity* stone = lifestone.get();
    // Health and maximum are added, so a damaged lifestone still carries weight: 300 of 1000
    // counts as 1300.
    setPower(CovenantPower::Lifestone, stone ? stone->health + stone->maxHealth : 0);
    int houseValue = 0;
    for (int slot = 0; slot < 8 && inventory; ++slot)
        if (const ItemBase* item = inventory->getItem(houseGroup, slot))
            houseValue += item->getValue(true);
    setPower(CovenantPower::House, houseValue);

    // Regeneration: halved below half health, rounded at random.
    if (stone) {
        float r = float(regenPerMinute) * dt / 60.0f;
        if (getHealthFraction() < threatLevel)
            r *= 0.5f;
        // Short ticks heal less than one point: 600 a minute at a dt of 0.05 is 0.5, or 0.25 below
        // half health. Always rounding down would lose that, while random rounding lets it add up
        // over many ticks.
        const int n = Random::roundRandomly(r);
        // The test keeps health that already lies above the maximum from being cut down by the
        // regeneration.
        if (stone->health < stone->maxHealth)
            stone->health = std::min(stone->health + n, stone->maxHealth);
    }

    const float f = getHealthFraction();
    const float m = alarmMark;
    // Warns when health falls below a level that the mark has not yet passed. Mark 0.6 and health
    // 0.45 warn and move the mark to 0.45; going up to 0.52 and back to 0.48 stays silent; only
    // after health passes 0.55 can the half-health warning come again. The mark must move after
    // this test, which needs its old value.
    if (((f < dangerLevel && m >= dangerLevel) || (f < threatLevel && m >= threatLevel)) && server())
        server()->diplomacy.announceLifestoneDanger(index, f);
    // The mark follows health downwards at once, but upwards only past the rearming level.
    if (f <= m || (m < dangerLevel && f > dangerRearm) || (m < threatLevel && f > threatRearm))
        alarmMark = f;
    updateLifestoneLight(f);

    // Without a leader the covenant keeps the last level it had.
    if (Sentient* leader = getLeader())
        level = leader->getStat(CharacterStat::Level);
    setStat(CovenantStat::AbsoluteInfluence, influence.getTotal());

    // A guard item whose guard is gone is lost; a living guard's health is
    // kept for the next time its item is posted.
    bool anyLost = false;
    for (int slot = 0; slot < guardSlots && inventory; ++slot) {
        ItemBase* item = inventory->getItem(houseGroup, slot);
        // An empty slot needs no guard, and a broken item is not held against a missing one.
        if (!item || item->isBroken())
            continue;
        const Actor* guard = guards[size_t(slot)].get();
        if (!guard || guard->isDead()) {
            item->setLost(true);
            guardHealth[slot] = 0;
            anyLost = true;
        } else {
            guardHealth[slot] = guard->health;
        }
    }
    // The stats are worked out once after the loop, however many guards were lost in this tick.
    if (anyLost)
        updateGuardStats();
}

// ---------------------------------------------------------------- lifestone

Entity* Covenant::getLifestone() const
{
    return lifestone.get();
}

void Covenant::setLifestone(Entity* entity)
{
    // Passing null drops the lifestone but keeps the position, so spawning and the alarm radius
    // still have a place to refer to.
    lifestone = entity;
    if (!entity)
        return;
    position = entity->getPosition();
    entity->covenantId = index;
    // No flag of the entity layer marks an entity as not yet placed, so none is cleared here.
}

float Covenant::getHealthFraction() const
{
    const Entity* stone = lifestone.get();
    // Also guards the division. A covenant without a lifestone reads as having no health left, so
    // respawns take the longest time.
    if (!stone || stone->maxHealth < 1)
        return 0.0f;
    return float(stone->health) / float(stone->maxHealth);
}

void Covenant::updateLifestoneLight(float f)
{
    Entity* stone = lifestone.get();
    if (!stone)
        return;
    // Brightness and the second value both follow health: at half health the colour is 0.5 grey
    // and the value 30, at full health 50. At 0 the light goes out instead of stopping at 10.
    if (f > 0.0f)
        stone->setLight(Color(f, f, f), f * 40.0f + 10.0f);
    else
        stone->setLight(Color(0.0f, 0.0f, 0.0f), 0.0f);
}

void Covenant::onMemberDied(Sentient* sentient)
{
    Entity* stone = lifestone.get();
    if (!sentient || sentient->isGuard() || !stone)
        return;
    // A death costs the lifestone the member's maximum health, but never takes it below a quarter.
    // With 400 of 1000 left, a member of 300 brings it to 250, not 100. Health already at or under
    // the quarter is left alone, so deaths alone cannot destroy the covenant.
    const int quarter = int(std::floor(0.25 * double(stone->maxHealth)));
    if (quarter < stone->health)
        stone->health = std::max(stone->health - sentient->maxHealth, quarter);
}

float Covenant::getRespawnTime(Entity* entity)
{
    // Negative marks a destroyed covenant, apart from the 0 given to guards and when no definition
    // is set.
    if (destroyed)
        return -1.0f;
    const Sentient* sentient = Sentient::cast(entity);
    if (!entity || (sentient && sentient->isGuard()) || !definition)
        return 0.0f;
    if (entity == getLeader())
        return definition->MinRezTime * definition->HeroRezTimeMult;
    // The wait grows as the lifestone weakens: between 10 and 60 seconds, a lifestone at 40
    // percent gives 10 + 0.6 * 50 = 40. The leader's wait above does not depend on it.
    return definition->MinRezTime + (1.0f - getHealthFraction()) * (definition->MaxRezTime - definition->MinRezTime);
}

Position Covenant::getSpawnPosition(Entity* entity)
{
    Position found;
    if (server() && server()->spatial.findFreePosition(position, spawnRings, found, entity, false, false, false,
                                                       Entity::maskNormal))
        return found;
    // With no free spot in reach the covenant's own position is returned, occupied or not, so
    // callers get a place in either case.
    return position;
}

Position Covenant::getRespawnPosition(Entity* entity)
{
    Position p;
    Sentient* leader = getLeader();
    Sentient* sentient = Sentient::cast(entity);
    // The first matching case wins: active recruits of a raiding covenant return in front of the
    // lifestone, followers of a living player leader return beside that leader, and the rest use
    // the ordinary spawn place.
    if (isRaiding() && isRecruitActive(entity)) {
        p = getLifestoneFrontPosition();
    } else if (leader && leader->kind() == NetworkObjectType::Player && sentient && sentient != leader &&
               sentient->getLeader(false) == leader && !leader->isDead()) {
        p = leader->getGridPosition();
    } else {
        p = getSpawnPosition(entity);
    }
    Position found;
    // Searched again around the chosen place, since the lifestone front and the leader's cell have
    // not been checked for room.
    if (server() &&
        server()->spatial.findFreePosition(p, respawnRings, found, entity, false, false, false, Entity::maskNormal))
        return found;
    return p;
}

Position Covenant::getLifestoneFrontPosition() const
{
    const Entity* stone = lifestone.get();
    Position p = stone ? stone->getPosition() : position;
    p.x += fineDistance(lifestoneFrontFineOffset);
    // The offset is a fine distance, so the result is brought back onto the grid before it is used
    // as a place to stand.
    p.snapToGrid();
    return p;
}

// ---------------------------------------------------------------- attacks, deaths, destruction

void Covenant::memberAttacked(Entity* victim, Entity* attacker, float amount, bool quiet)
{
    // Damage without an attacker, or done to oneself, leads to no war, alarm or hate.
    if (!victim || !attacker || victim == attacker)
        return;
    if (Covenant* theirs = attacker->getCovenant()) {
        // A hit by another covenant's member asks for war from any other treaty, raid and alliance
        // included, with the attacker's covenant named first.
        if (getTreaty(theirs->index) != CovenantTreaty::War && server())
            server()->diplomacy.setTreaty(theirs->index, index, CovenantTreaty::War, false);
        membersAddEnemy(attacker);
    }
    // Only attacks near the covenant's position raise the alarm, so a member fighting far away
    // does not. The quiet flag holds back the alarm alone; war and hate still follow.
    if (!quiet && victim->getPosition().getDistanceTo(position) < fineDistance(alarmFineRadius))
        raiseAlarm();
    // A hit on the lifestone concerns the whole covenant: a dead one destroys it, a damaged one
    // turns recruits and guards on the attacker by the amount of damage.
    if (victim == lifestone.get()) {
        if (victim->isDead())
            destroy(attacker, true, true);
        else
            alertMembers(attacker, amount);
    }
}

void Covenant::raiseAlarm()
{
    if (server())
        alarmUntil = server()->clock.time + alarmSeconds;
}

bool Covenant::isAlarmed() const
{
    return server() && alarmUntil > server()->clock.time;
}

void Covenant::destroy(Entity* destroyer, bool killMembers, bool announce)
{
    if (destroyed)
        return;
    (void)destroyer;
    ServerContext* g = server();
    // Reported before the flag is set and the treaties are cleared, so the victory rules and
    // getDestroyingCovenant still find the covenant as it stood.
    if (announce && g)
        g->victory.townDestroyed(this, getDestroyingCovenant());
    // Set before members and guards are removed, so a call that comes back here meanwhile returns
    // at once.
    setDestroyed(true);
    for (int p = 0; p < covenantPowerCount; ++p)
        setPower(CovenantPower(p), 0);
    influence.clear();
    if (g) {
        g->covenants.makePeaceWithAll(index);
        g->covenants.clearTradeRoutesOf(index);
    }
    if (killMembers) {
        killCovenantMembers();
        removeAllGuards();
    } else {
        fadeOutCovenantMembers();
        fadeOutAllGuards();
    }
    // Runs over the whole index range and not just the covenants in play, so no offer is left
    // pending.
    for (int i = 0; i < maxCovenants; ++i)
        clearPendingOffer(i, true);
    // The covenant can be destroyed while its lifestone still has health, so the light is put out
    // here explicitly.
    updateLifestoneLight(0.0f);
    updateGuardStats();
}

void Covenant::onEntityKilled(Entity* victim, Entity* killer)
{
    const Sentient* sentient = Sentient::cast(victim);
    if (sentient && sentient->isGuard() && victim->covenantId == index)
        updateGuardStats();
    // The covenant is credited with what its members kill of the living
    // outside it; the credited killer is the one combat resolution names.
    if (sentient && killer && killer != victim && killer->covenantId == index && victim->covenantId != index &&
        enemyKills < INT32_MAX)
        ++enemyKills;
}

// ---------------------------------------------------------------- influence

void Covenant::addInfluenceFromXp(int sourceLevel, int kind, int amount)
{
    GameRules* rules = GameRules::instance();
    const float p = rules->getLevelDifferencePercent(1, sourceLevel);
    float k = 0.0f;
    switch (kind) {
    case 0:
        k = rules->InfluenceMultCombatXp;
        break;
    case 1:
        k = rules->InfluenceMultSecretXp;
        break;
    case 2:
        k = rules->InfluenceMultQuestXp;
        break;
    case 3:
        k = rules->InfluenceMultExplorationXp;
        break;
    default:
        // An unknown kind keeps the factor 0 and so adds an amount of 0.
        break;
    }
    const double v = std::floor(double(p) * double(amount) * double(k));
    // Converting a double outside the range of int is undefined in C++, so the product is rounded
    // down and clamped while still a double. A percentage of 0.5, 101 experience and a factor of
    // 0.5 give 25.25, so 25.
    const int value = int(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
    const float f = getStatMult(CovenantMultiplierType::Influence);
    // Combat experience goes to the adventure part of the influence and the other kinds to the
    // world part. The multiplier is handed on separately and is not yet in the value.
    if (kind == 0)
        influence.addAdventure(value, f);
    else
        influence.addWorld(value, f);
}

// ---------------------------------------------------------------- members

int Covenant::getNumRecruits() const
{
    int n = 0;
    // Slots can be empty, so this can be less than the length of the list.
    for (const Recruit* record : recruits)
        n += record ? 1 : 0;
    return n;
}

int Covenant::findFreeRecruitSlot() const
{
    for (int i = 0; i < recruits.count(); ++i)
        if (!recruits[size_t(i)])
            return i;
    return -1;
}

Entity* Covenant::getRecruitEntity(int slot) const
{
    // A slot out of range or without a record gives null, so the loops over recruits below need
    // only one test.
    const Recruit* record = slot >= 0 && slot < recruits.count() ? recruits[size_t(slot)] : nullptr;
    return record ? record->getEntity() : nullptr;
}

bool Covenant::hasRoomForRecruit(Entity* entity) const
{
    return entity && recruits.count() < getMaxRecruits();
}

bool Covenant::isMember(const Entity* entity)
{
    if (!entity)
        return false;
    // The leader and a hero without a recruit record are asked for first, as the loop would not
    // find that hero. Guards do not count as members here.
    if (entity == getLeader() || entity == getNonRecruitHero())
        return true;
    for (int i = 0; i < recruits.count(); ++i)
        if (getRecruitEntity(i) == entity)
            return true;
    return false;
}

void Covenant::recalculateMemberStats(Entity* except)
{
    for (int i = 0; i < recruits.count(); ++i)
        if (Sentient* member = Sentient::cast(getRecruitEntity(i)); member && member != except)
            member->updateStats(false);
    // The hero without a recruit record is not reached by the loop and is updated separately;
    // except is left out in both places.
    if (Sentient* hero = getNonRecruitHero(); hero && hero != except)
        hero->updateStats(false);
}

void Covenant::alertMembers(Entity* attacker, float amount)
{
    for (int i = 0; i < recruits.count(); ++i)
        if (Actor* member = Actor::cast(getRecruitEntity(i)))
            member->addHate(attacker, amount, 1);
    for (const SafePtr<Actor>& guard : guards)
        if (Actor* actor = guard.get())
            actor->addHate(attacker, amount, 1);
}

void Covenant::membersAddEnemy(Entity* attacker)
{
    for (int i = 0; i < recruits.count(); ++i)
        if (Actor* member = Actor::cast(getRecruitEntity(i)))
            member->addEnemy(attacker);
    for (const SafePtr<Actor>& guard : guards)
        if (Actor* actor = guard.get())
            actor->addEnemy(attacker);
}

void Covenant::forgetEnemyCovenant(Covenant* other)
{
    if (!other)
        return;
    for (int i = 0; i < recruits.count(); ++i) {
        Actor* member = Actor::cast(getRecruitEntity(i));
        if (!member)
            continue;
        // The enemies are collected first because removeEnemy changes the hate list, which must
        // not happen while it is being walked.
        Array<Entity*> theirs;
        for (const EnemyInfo& enemy : member->hateList)
            if (Entity* e = enemy.entity.get(); e && e->covenantId == other->index)
                theirs.push_back(e);
        for (Entity* e : theirs)
            member->removeEnemy(e);
    }
}

int Covenant::getHeroPower(const Sentient* sentient)
{
    if (!sentient)
        return 0;
    const int needed = sentient->getStat(CharacterStat::XpNeeded);
    double x = double(sentient->getStat(CharacterStat::Level));
    if (needed > 0)
        x += double(sentient->getStat(CharacterStat::Xp)) / double(needed);
    // The square of the level with its progress: level 10 with 500 of 1000 experience counts as
    // 10.5, giving 110. When no experience is needed the fraction is left out, which also avoids
    // dividing by zero.
    return int(x * x);
}

int Covenant::getEquipmentValue(const InventoryBase* inventory)
{
    if (!inventory)
        return 0;
    int total = 0;
    for (int slot = 0; slot < equipmentSlots; ++slot)
        if (const ItemBase* item = inventory->getItem(equipmentGroup, slot))
            total += item->getValue(true);
    return total;
}

int Covenant::getSentientEquipmentValue(const Sentient* sentient)
{
    return sentient ? getEquipmentValue(sentient->getInventory()) : 0;
}

Actor* Covenant::getGuard(int slot) const
{
    return slot >= 0 && slot < guards.count() ? guards[size_t(slot)].get() : nullptr;
}

// Detaches the guard without deleting it. It stops belonging to the covenant, its house item is
// marked lost and the slot becomes empty, so a later onEntityKilled no longer takes it for one of
// this covenant's guards.
void Covenant::releaseGuard(int slot)
{
    Actor* guard = getGuard(slot);
    if (!guard)
        return;
    guard->covenantId = -1;
    guard->guard = false;
    if (ItemBase* item = inventory ? inventory->getItem(houseGroup, slot) : nullptr)
        item->setLost(true);
    guards[size_t(slot)] = nullptr;
}

int Covenant::getAttitudeLevel(const Entity* entity)
{
    if (!entity)
        return 2;
    // The scale here is 4 for the covenant's own, 0 for a covenant at war or in a raid with it,
    // and 2 for everyone else, no entity included.
    if (entity->covenantId == index)
        return 4;
    Covenant* theirs = server() ? server()->covenants.get(entity->covenantId) : nullptr;
    if (theirs && isWarOrRaid(getTreaty(theirs->index)))
        return 0;
    return 2;
}

// ---------------------------------------------------------------- the leader's money

ItemBase* Covenant::getLeaderItem(int group, int slot)
{
    const Sentient* leader = getLeader();
    return leader ? leader->getInventoryItem(group, slot) : nullptr;
}

int Covenant::getLeaderGold()
{
    Sentient* leader = getLeader();
    return leader ? leader->getStat(CharacterStat::Money) : 0;
}

void Covenant::addLeaderGold(int amount)
{
    Sentient* leader = getLeader();
    // The rules' MaxMoney is passed as the limit for the leader's purse; without a leader the
    // amount is dropped.
    if (leader)
        leader->stats.addStat(int(CharacterStat::Money), amount, GameRules::instance()->MaxMoney);
}

void Covenant::takeLeaderGold(int amount)
{
    if (Sentient* leader = getLeader())
        leader->stats.subtractStat(int(CharacterStat::Money), amount, 0);
}

// ---------------------------------------------------------------- raids, wars and pacts

namespace {
// One count for every server covenant: only its moving matters, and a
// spurious move only makes a diplomacy turn read the list again.
std::atomic<uint32_t> listChanges{0};
}  // namespace

void Covenant::setRaidTarget(int target)
{
    // Setting the same value does not count as a change. The target has to be set through here,
    // since a direct write would not move the counter that tells others to read the list again.
    if (raidTarget == target)
        return;
    raidTarget = target;
    noteListChanged();
}

void Covenant::setDestroyed(bool value)
{
    if (destroyed == value)
        return;
    destroyed = value;
    noteListChanged();
}

uint32_t Covenant::listChangeCount()
{
    // Relaxed order is enough because only the number itself is compared; no other data is
    // published through it.
    return listChanges.load(std::memory_order_relaxed);
}

void Covenant::noteListChanged()
{
    listChanges.fetch_add(1, std::memory_order_relaxed);
}

bool Covenant::isRaiding()
{
    // A target alone is not yet a raid: the treaty with it must be Raid as well. The -1 test comes
    // first so that getTreaty is not asked about no covenant.
    return raidTarget != -1 && getTreaty(raidTarget) == CovenantTreaty::Raid;
}

namespace {
// Counts the covenants of the running game, other than the one at `except` or `skip`, for which `counts` holds.
template <class Counts>
int countCovenants(int except, const Covenant* skip, Counts counts)
{
    ServerContext* g = server();
    const int count = g ? g->covenants.count() : 0;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const Covenant* other = g->covenants.get(i);
        // Nothing here leaves out the asking covenant itself; that rests on the arguments and the
        // condition.
        if (other && i != except && other != skip && counts(i, *other))
            ++n;
    }
    return n;
}
}  // namespace

bool Covenant::isBeingRaided(int except)
{
    // Only a covenant this one holds a raid treaty with can be raiding it.
    ServerContext* g = server();
    uint32_t raids = getTreatyBits(CovenantTreaty::Raid) & ~covenantBit(except);
    while (g && raids != 0) {
        const int i = std::countr_zero(raids);
        // Clears the lowest set bit, so the loop visits just the covenants in the set: bits 10100
        // give index 2, then 4, then end.
        raids &= raids - 1u;
        const Covenant* other = g->covenants.get(i);
        // The treaty does not tell which side attacks, so the other's target has to name this
        // covenant.
        if (other && other->raidTarget == index)
            return true;
    }
    return false;
}

int Covenant::countRaidersOf(int except)
{
    // Goes by the target alone, unlike isBeingRaided, so a covenant that has picked this one is
    // counted even without a raid treaty.
    return countCovenants(except, nullptr, [&](int, const Covenant& other) { return other.raidTarget == index; });
}

int Covenant::countWars(int except, bool withRaids)
{
    return countCovenants(except, nullptr, [&](int i, const Covenant& other) {
        const CovenantTreaty treaty = getTreaty(i);
        // Destroyed covenants do not count as wars, and raids count only when asked for.
        return !other.destroyed && (treaty == CovenantTreaty::War || (withRaids && treaty == CovenantTreaty::Raid));
    });
}

int Covenant::countProtectionPacts(Covenant* other)
{
    return countCovenants(-1, other, [&](int i, const Covenant& q) {
        // Pacts with covenants allied to the other are not counted: with pacts to 2, 3 and 5, and
        // the other allied with 3, the answer is 2. The other itself is skipped by countCovenants.
        return !q.destroyed && getTreaty(i) == CovenantTreaty::MutualProtectionPact &&
               !(other && other->getTreaty(i) == CovenantTreaty::Alliance);
    });
}

int Covenant::countAlliances(Covenant* other)
{
    return countCovenants(-1, other, [&](int i, const Covenant& q) {
        // Allies the two have in common are left out, so this gives the alliances this covenant
        // holds apart from the other.
        return !q.destroyed && getTreaty(i) == CovenantTreaty::Alliance &&
               !(other && other->getTreaty(i) == CovenantTreaty::Alliance);
    });
}

bool Covenant::isEnemyOfFriend(Covenant* other)
{
    ServerContext* g = server();
    if (!other || !g || destroyed || other->destroyed)
        return false;
    // The friends of this covenant the other is at war with, as isFriendOf
    // and isAtWarWith answer them, tried in the sets of both.
    const uint32_t friends = getTreatyBits(CovenantTreaty::NonAggressionPact) |
                             getTreatyBits(CovenantTreaty::MutualProtectionPact) |
                             getTreatyBits(CovenantTreaty::Alliance) | getTradeRouteBits();
    // A raid counts as war here. On the other side, a trade route is enough to make a friend.
    const uint32_t enemies = other->getTreatyBits(CovenantTreaty::War) | other->getTreatyBits(CovenantTreaty::Raid);
    // Only covenants in both sets remain, and the two asking ones are taken out so that neither
    // can serve as the friend in between.
    uint32_t both = friends & enemies & ~covenantBit(index) & ~covenantBit(other->index);
    while (both != 0) {
        const int i = std::countr_zero(both);
        both &= both - 1u;
        // A set bit may name an index with no covenant behind it, so it counts only if the game
        // still has one there.
        if (i < g->covenants.count() && g->covenants.get(i))
            return true;
    }
    return false;
}
