// A covenant's guard posts, relics and pedestals, the statistics its heroes
// lend the lifestone, and the tax collection that pays the guards' upkeep.
// The guard items and relics live in the House group (24): slots 0-3 guards,
// 4-7 relics.

#include <algorithm>
#include <cmath>

#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/Entity.h"
#include "entities/Sentient.h"
#include "foundation/LocSystem.h"
#include "game/ServerContext.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/ItemBase.h"
#include "items/ItemGround.h"
#include "rules/CovenantDefinition.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// Relic slots map to pedestals by subtracting this: slot 4 stands on pedestal 0, slot 7 on
// pedestal 3.
constexpr int firstRelicSlot = 4;
constexpr int houseSlots = 8;
// The leader's inventory groups searched for guard items and taxed items, both ends included.
constexpr int firstBagGroup = 2;
constexpr int lastBagGroup = 5;
constexpr float guardFadeSeconds = 5.0f;
// Corner offsets of the guard posts, in grid cells from the town position.
constexpr int guardCorners[4][2] = {{-2, 3}, {3, 3}, {-2, -3}, {3, -3}};

ServerContext* server()
{
    return ServerContext::running();
}

bool isUsableGuardItem(const ItemBase* item)
{
    return item && item->hasLinkedEntry() && !item->isBroken();
}

// True when a player of the game belongs to the covenant: only then are its
// shortages told to the leader.
bool hasPlayerOf(const Covenant& covenant)
{
    ServerContext* g = server();
    for (int slot = 0; g && slot < g->players.count(); ++slot)
        if (const Entity* player = g->players.get(slot); player && player->getCovenant() == &covenant)
            return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- guard posts

Position Covenant::getGuardPosition(int corner) const
{
    if (corner < 0 || corner >= guardSlots)
        return position;
    const GameRules* rules = GameRules::instance();
    // Corner 0 lies two cell widths below the town position in x and three cell heights above it
    // in y. The offsets are not symmetric: x runs from -2 to 3.
    return position + Vector2(rules->gridCellWidth * float(guardCorners[corner][0]),
                              rules->gridCellHeight * float(guardCorners[corner][1]));
}

// Turns the guard item of a House slot into a living monster at the matching corner. The item's
// linked entry chooses the monster type, and the slot is filled only once the server has accepted
// the actor.
void Covenant::spawnGuard(ItemBase* item, int corner)
{
    if (!item || !item->hasLinkedEntry() || destroyed || corner < 0 || corner >= guardSlots)
        return;
    GameRules* rules = GameRules::instance();
    MonsterType* type = rules->getMonsterTypeByEntryId(item->linkedEntry->getId());
    SpawnSystem* spawner = SpawnSystem::instance();
    ServerContext* g = server();
    if (!type || !spawner || !g)
        return;
    const int minLevel = type->getMinLevel(true);
    SpawnedMonster* made = spawner->createMonster(type, MonsterRarity::Rare, minLevel, false, true, false);
    Actor* actor = made ? made->asActor() : nullptr;
    if (!actor)
        return;
    actor->covenantId = index;
    actor->guard = true;
    // A guard comes back only through its covenant, never through the level's respawns.
    actor->canRespawnFlag = false;
    const Position post = getGuardPosition(corner);
    actor->setPosition(post);
    actor->setGridPosition(post);
    actor->setHomePosition(post);
    // Stored health is used only when it lies between 0 and the maximum: 300 of 500 is restored,
    // while 0 or 600 leaves the health the monster was made with.
    const int stored = guardHealth[corner];
    if (stored > 0 && stored < actor->maxHealth)
        actor->health = stored;
    // After a refusal the actor still belongs to this method, so it is deleted here and the guard
    // slot stays as it was.
    if (g->addEntity(actor, false, false) == -1) {
        delete actor;
        return;
    }
    guards[size_t(corner)] = actor;
}

// Takes away only the actor; the item stays in the House group unless the caller deletes it, as
// removeAllGuards and collectTaxes do.
void Covenant::removeGuard(int slot)
{
    Actor* guard = getGuard(slot);
    if (!guard)
        return;
    guards[size_t(slot)] = nullptr;
    if (server())
        server()->removeEntity(guard, true);
}

void Covenant::removeAllGuards()
{
    for (int slot = 0; slot < guardSlots; ++slot) {
        removeStashItem(houseGroup, slot);
        removeGuard(slot);
    }
}

void Covenant::fadeOutGuard(int slot)
{
    Actor* guard = getGuard(slot);
    if (!guard)
        return;
    // The slot is given up at once while the actor lingers for the fade, so a new guard can take
    // the post in the meantime.
    guards[size_t(slot)] = nullptr;
    guard->fadeAndRemove(guardFadeSeconds);
}

void Covenant::fadeOutAllGuards()
{
    for (int slot = 0; slot < guardSlots; ++slot) {
        removeStashItem(houseGroup, slot);
        fadeOutGuard(slot);
    }
}

// Only drops the health to 0; the slot and the House item are left as they are.
void Covenant::killGuard(int slot)
{
    if (Actor* guard = getGuard(slot))
        guard->health = 0;
}

void Covenant::removeStashItem(int group, int slot)
{
    // A player's covenant keeps its House in the player's own inventory, whose
    // changes reach the player's client (PlayerCovenant::removeStashItem).
    if (inventory && inventory->getItem(group, slot))
        inventory->deleteItem(group, slot);
}

// Chooses where a new guard goes: the first slot that is empty or holds an unusable item,
// otherwise the cheapest one to replace. With values 500, 300, 300 and 900 it answers slot 1,
// since a tie keeps the lower slot.
int Covenant::pickGuardSlot() const
{
    int cheapest = -1;
    int cheapestValue = 0;
    for (int slot = 0; slot < guardSlots; ++slot) {
        const ItemBase* item = inventory ? inventory->getItem(houseGroup, slot) : nullptr;
        if (!isUsableGuardItem(item))
            return slot;
        const int value = item->getValue(true);
        if (cheapest == -1 || value < cheapestValue) {
            cheapest = slot;
            cheapestValue = value;
        }
    }
    return cheapest;
}

// The opposite choice to pickGuardSlot: the most valuable usable guard item, skipping empty and
// broken ones. It answers -1 when there is none.
int Covenant::pickGuardToSell() const
{
    int best = -1;
    int bestValue = 0;
    for (int slot = 0; slot < guardSlots; ++slot) {
        const ItemBase* item = inventory ? inventory->getItem(houseGroup, slot) : nullptr;
        if (!isUsableGuardItem(item))
            continue;
        const int value = item->getValue(true);
        if (best == -1 || value > bestValue) {
            best = slot;
            bestValue = value;
        }
    }
    return best;
}

void Covenant::findGuardItemInBags(int& group, int& slot)
{
    group = ItemBase::noGroup;
    slot = -1;
    Sentient* leader = getLeader();
    const InventoryBase* bags = leader ? leader->getInventory() : nullptr;
    if (!bags)
        return;
    // Takes the first match in group and slot order, whatever its value. Broken items count too,
    // since only the linked entry is tested; slot stays -1 when nothing is found.
    for (int g = firstBagGroup; g <= lastBagGroup; ++g)
        for (int s = 0; s < bags->getNumSlots(g); ++s)
            if (const ItemBase* item = bags->getItem(g, s); item && item->hasLinkedEntry()) {
                group = g;
                slot = s;
                return;
            }
}

// Adds up the tax of everything in the leader's bag groups, guard item or not, and of the four
// House guard slots; relic slots are left out. The stored total is what getTaxes subtracts, so it
// goes stale if items change without a new call.
void Covenant::updateGuardCosts()
{
    int total = 0;
    Sentient* leader = getLeader();
    if (const InventoryBase* bags = leader ? leader->getInventory() : nullptr)
        for (int g = firstBagGroup; g <= lastBagGroup; ++g)
            for (int s = 0; s < bags->getNumSlots(g); ++s)
                if (const ItemBase* item = bags->getItem(g, s))
                    total += item->getTax();
    for (int slot = 0; inventory && slot < guardSlots; ++slot)
        if (const ItemBase* item = inventory->getItem(houseGroup, slot))
            total += item->getTax();
    setStat(CovenantStat::GuardCosts, total);
}

void Covenant::updateStatMults()
{
    for (int j = 0; j < covenantMultiplierTypeCount && j < multipliers.count(); ++j) {
        // Starts at 1 so that empty slots change nothing; relics of 1.5 and 2.0 multiply to 3.0
        // before the traits are applied.
        float product = 1.0f;
        for (int slot = firstRelicSlot; inventory && slot < houseSlots; ++slot)
            if (const ItemBase* relic = inventory->getItem(houseGroup, slot))
                product *= relic->getCovenantMult(CovenantMultiplierType(j));
        multipliers[size_t(j)] = applyTraitMults(CovenantMultiplierType(j), product);
    }
}

// Rebuilds what the heroes lend the lifestone. Health adds up over all of them, while
// regeneration, armor, defense and each resistance come from the single best hero, so a second
// weaker hero raises only the maximum health.
void Covenant::updateGuardStats()
{
    regenPerMinute = 0;
    guardArmor = 0;
    guardDefense = 0;
    for (int32_t& resistance : guardResistances)
        resistance = 0;
    // Runs before the LifeStone multiplier is asked for below, so that relic changes count in the
    // new maximum.
    updateStatMults();
    updateGuardCosts();

    int64_t sum = 0;
    auto add = [&](Sentient* e) {
        if (!e)
            return;
        const int guardMaxHealth = e->getStat(CharacterStat::MaxHealth);
        sum += guardMaxHealth;
        regenPerMinute = std::max(regenPerMinute, guardMaxHealth);
        guardArmor = std::max(guardArmor, e->getStat(CharacterStat::Armor));
        // Three quarters of the hero's defense count, cut to a whole number: 101 gives 75.75 and
        // is stored as 75.
        const float defense = 0.75f * float(e->getStat(CharacterStat::Defense));
        if (defense > float(guardDefense))
            guardDefense = int32_t(defense);
        // Relies on the six resistance statistics following one another from ResistancePhysical;
        // getLifestoneStat uses the same offsets to read them back.
        for (int r = 0; r < 6; ++r)
            guardResistances[r] = std::max(guardResistances[r],
                                           e->getStat(CharacterStat(int(CharacterStat::ResistancePhysical) + r)));
    };
    for (int i = 0; i < recruits.count(); ++i)
        add(Sentient::cast(getRecruitEntity(i)));
    add(getNonRecruitHero());

    // Without a definition both factors are 0, and so are the regeneration and the maximum health.
    const float regenMult = definition ? definition->LifestoneRegenMult : 0.0f;
    const float healthMult = definition ? definition->LifestoneHealthMult : 0.0f;
    // Rounds up, so any positive product gives at least 1: 250 at 0.25 is 62.5 and becomes 63. The
    // maximum health below rounds down instead.
    regenPerMinute = int32_t(std::ceil(float(regenPerMinute) * regenMult));
    const int newMax = int(
        std::floor(double(sum) * double(getStatMult(CovenantMultiplierType::LifeStone)) * double(healthMult)));
    if (Entity* stone = lifestone.get()) {
        // A negative maximum marks a stone that has not had one set yet, and it starts at full
        // health. Later a higher maximum does not heal it, while a lower one cuts its health down.
        if (stone->maxHealth < 0)
            stone->health = newMax;
        stone->maxHealth = newMax;
        if (stone->health > newMax)
            stone->health = newMax;
    }
}

int Covenant::getLifestoneStat(const Entity* entity, CharacterStat stat) const
{
    // Answers only for this covenant's own lifestone; any other entity, or a statistic the heroes
    // do not lend, gets 0.
    if (!entity || entity != lifestone.get())
        return 0;
    if (stat == CharacterStat::Defense)
        return guardDefense;
    if (stat == CharacterStat::Armor)
        return guardArmor;
    const int r = int(stat) - int(CharacterStat::ResistancePhysical);
    return r >= 0 && r < 6 ? guardResistances[r] : 0;
}

// ---------------------------------------------------------------- relics and pedestals

int Covenant::pickRelicSlot() const
{
    int cheapest = -1;
    int cheapestValue = 0;
    for (int slot = firstRelicSlot; slot < houseSlots; ++slot) {
        const ItemBase* relic = inventory ? inventory->getItem(houseGroup, slot) : nullptr;
        // Unlike a guard slot, a relic slot counts as free only when it is empty. The answer is a
        // House slot from 4 to 7, not a pedestal number.
        if (!relic)
            return slot;
        const int value = relic->getValue(true);
        if (cheapest == -1 || value < cheapestValue) {
            cheapest = slot;
            cheapestValue = value;
        }
    }
    return cheapest;
}

Position Covenant::getPedestalPosition(int i) const
{
    ServerContext* g = server();
    if (!g || i < 0 || i >= g->requests.pedestalOffsets().count())
        return position;
    return position + g->requests.pedestalOffsets()[size_t(i)];
}

void Covenant::createPedestals()
{
    ServerContext* g = server();
    if (!g)
        return;
    // Fewer than four offsets place only the pedestals they name.
    const int count = std::min(guardSlots, g->requests.pedestalOffsets().count());
    for (int i = 0; i < count; ++i) {
        auto* pedestal = new Entity;
        pedestal->setEntryByName("ObjectPedestal");
        const Position place = getPedestalPosition(i);
        pedestal->setPosition(place);
        pedestal->setGridPosition(place);
        pedestal->covenantId = index;
        // Saved without its covenant, a pedestal would come back belonging to nobody.
        pedestal->dontSave = true;
        // One refusal ends the whole loop; pedestals placed before it stay.
        if (g->addEntity(pedestal, false, false) == -1) {
            delete pedestal;
            return;
        }
        pedestals[i] = pedestal;
    }
}

void Covenant::placeRelic(ItemBase* item, int slot)
{
    const int i = slot - firstRelicSlot;
    // createPedestals must have run first, because a relic without its pedestal is not shown.
    if (destroyed || !item || i < 0 || i >= guardSlots || !pedestals[i])
        return;
    Entity* pedestal = pedestals[i];
    ItemGround* shown = ItemGround::create(pedestal->getPosition(), item, true, false, false, false);
    if (!shown)
        return;
    // The House group keeps the relic; the display only shows it.
    shown->setReleased(true);
    shown->setEntry(item->getEntry());
    pedestal->attachTo(shown, "tag_relic");
    relicObjects[size_t(i)] = shown;
}

// Undoes placeRelic: the displayed copy goes, while the pedestal and the relic in the House group
// remain.
void Covenant::removeRelicPedestal(int slot)
{
    const int i = slot - firstRelicSlot;
    if (i < 0 || i >= relicObjects.count())
        return;
    Entity* shown = relicObjects[size_t(i)].get();
    relicObjects[size_t(i)] = nullptr;
    if (shown && server())
        server()->removeEntity(shown, true);
}

void Covenant::applyRelicBonus(int stat, int& value, int phase) const
{
    for (int slot = firstRelicSlot; inventory && slot < houseSlots; ++slot)
        if (const Item* relic = dynamic_cast<const Item*>(inventory->getItem(houseGroup, slot)))
            relic->addStatContribution(stat, value, phase);
}

int Covenant::getHouseValue(bool guardsOnly) const
{
    // Every valuation of crystals asks this: the group is looked up once.
    const InventoryGroup* house = inventory ? inventory->getGroup(houseGroup) : nullptr;
    int total = 0;
    // Covers guard and relic slots alike; guardsOnly keeps just the items with a linked entry,
    // wherever they lie.
    for (int slot = 0; house && slot < houseSlots; ++slot)
        if (const ItemBase* item = house->getSlot(slot); item && (!guardsOnly || item->hasLinkedEntry()))
            total += item->getValue(true);
    return total;
}

// ---------------------------------------------------------------- taxes

int Covenant::pickTradeRouteToCancel()
{
    ServerContext* g = server();
    int best = -1;
    int bestIncome = 0;
    for (int i = 0; g && i < g->covenants.count(); ++i) {
        if (getTradeRoute(i) == TradeRoute::None)
            continue;
        const int income = getTradeRouteIncome(i);
        // The first route is taken even at income 0, so -1 means that there is no route at all.
        // Incomes of 0, 40 and 25 pick the 40.
        if (best == -1 || income > bestIncome) {
            best = i;
            bestIncome = income;
        }
    }
    return best;
}

void Covenant::cancelTradeRoute(int partnerIndex)
{
    // Read before the route is cleared, since the notices and the news below still name it.
    const TradeRoute old = getTradeRoute(partnerIndex);
    ServerContext* g = server();
    const Time now = g ? g->clock.time : Time();
    // Both sides lose it even when the partner is gone, so that every pass of the collection ends one route.
    setTradeRoute(partnerIndex, TradeRoute::None, now);
    if (Covenant* partner = g ? g->covenants.get(partnerIndex) : nullptr)
        partner->setTradeRoute(index, TradeRoute::None, now);
    if (old == TradeRoute::None || !g)
        return;
    for (Covenant* covenant : g->covenants.all())
        if (covenant && !covenant->destroyed)
            covenant->tradeRouteCancelledBy(index, partnerIndex, old);
    // The news goes out only while both towns stand.
    Covenant* partner = g->covenants.get(partnerIndex);
    if (!partner || partner->destroyed || destroyed)
        return;
    const GameRules* rules = GameRules::instance();
    g->diplomacy.announceCovenantNews(
        LocSystem::buildKey("XCancelledYTradeRouteWithZ", "%s %s %s", rules->getCovenantNameText(this).c_str(),
                            rules->getTradeRouteText(old).c_str(), rules->getCovenantNameText(partner).c_str()),
        0, this);
}

// Settles one tax period. While the money cannot cover a negative result, it gives up a House
// guard first, then a guard item from the leader's bags, then a trade route, and finally books the
// taxes.
void Covenant::collectTaxes()
{
    ServerContext* g = server();
    GameRules* rules = GameRules::instance();
    const bool tell = hasPlayerOf(*this);
    Sentient* leader = getLeader();
    auto tellLeader = [&](const String& text) {
        if (tell && leader && g)
            g->messages.sendMessage(leader, text, 3, false);
    };
    // Each sale or cancellation lowers the costs or the income, so the taxes
    // are worked out again; every pass removes one guard, item or route.
    for (;;) {
        const int t = getTaxes();
        const int money = getStat(CovenantStat::Money);
        // With taxes of -50, money of 50 is enough and 49 is not. The 64-bit type keeps the
        // negation from overflowing.
        if (t >= 0 || int64_t(money) >= -int64_t(t))
            break;
        const int g1 = pickGuardToSell();
        if (Actor* guard = getGuard(g1)) {
            ItemBase* item = inventory->getItem(houseGroup, g1);
            const MonsterType* type = guard->getMonsterType();
            tellLeader(LocSystem::buildKey("RanOutOfCrystalsHadToSellXGuard", "%s", type ? type->Name.c_str() : ""));
            // The price is credited while the item still exists: a value of 1000 at a sell factor
            // of 0.25 brings 250. Deleting the item first would leave the pointer dangling.
            addMoney(int(std::floor(float(item->getValue(true)) * rules->getSellPercent(0))));
            removeGuard(g1);
            inventory->deleteItem(houseGroup, g1);
            // Refreshes GuardCosts; without it the next pass would still count the sold guard's
            // tax and sell more than needed.
            updateGuardStats();
            continue;
        }
        int group = 0, slot = 0;
        findGuardItemInBags(group, slot);
        if (slot != -1) {
            // The leader cannot be null here, since a slot is found only through the leader's
            // inventory.
            InventoryBase* bags = leader->getInventory();
            tellLeader("$$RanOutOfCrystalsHadToSellGuardFromIinv$$");
            addMoney(int(std::floor(float(bags->getItem(group, slot)->getValue(true)) * rules->getSellPercent(0))));
            bags->deleteItem(group, slot);
            updateGuardStats();
            continue;
        }
        const int route = pickTradeRouteToCancel();
        // Nothing is left to give up, so the shortfall is still booked below.
        if (route == -1)
            break;
        if (Covenant* partner = g ? g->covenants.get(route) : nullptr)
            tellLeader(LocSystem::buildKey("RanOutOfCrystalsHadToCancelTradeRoute", "%s",
                                           rules->getCovenantNameText(partner).c_str()));
        cancelTradeRoute(route);
    }
    const int t = getTaxes();
    const int64_t money = getStat(CovenantStat::Money);
    // Warns when the money covers one to three such periods: at -50 that is 50 to 150.
    if (t < 0 && money >= -int64_t(t) && money <= -3 * int64_t(t))
        tellLeader("$$RunningLowOnCrystals$$");
    addMoney(t);
}
