// What the player does with its items beyond moving them: using, the
// power-up places, splitting stacks, throwing, filling, giving
// items to others, identifying and repairing.

#include <cmath>

#include "entities/Actor.h"
#include "entities/Player.h"
#include "entities/Projectile.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/EventSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/DamageList.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"

// Carries out what a player does with an item in a place: use it, shift power-ups, split a stack,
// throw it, fill it, give it to another, identify it or repair it. Using, throwing and giving all
// end in useFromInventory, which alone decides whether the item is removed and deleted, so item
// pointers must not be used after it. A throw runs in two halves: throwItem posts an event made
// from this prototype, and onThrowItemEvent spawns the projectile when the animation reaches its
// marker. Most changes to the inventory end with inventoryChanged, which refreshes effects and
// stats.
Event* Player::throwItemEvent = nullptr;

namespace {

constexpr int mainGroup = int(InventoryGroupIndex::Main);
constexpr int lootGroup = int(InventoryGroupIndex::Loot);
constexpr int equipmentGroup = int(InventoryGroupIndex::Equipment);
constexpr int firstBag = int(InventoryGroupIndex::Bag1);
constexpr int lastBag = int(InventoryGroupIndex::Bag4);

// One use of the item in the place by user; a used-up item leaves the place
// and is deleted. The use's own answer: true when it was used up.
bool useFromInventory(InventoryBase* inventory, int group, int slot, Sentient* user, Sentient* caller)
{
    auto* item = inventory ? dynamic_cast<Item*>(inventory->getItem(group, slot)) : nullptr;
    // A use that does not consume the item answers false too, and the item then stays where it is.
    if (!item || !item->use(user, caller))
        return false;
    // The use may have moved the item (out of a stash, into the bags).
    int at = 0, place = -1;
    inventory->findItem(item, at, place);
    // When the search finds no place, place stays -1 and there is nothing to clear. Otherwise the
    // place is emptied before the delete, so the inventory keeps no pointer to a dead item.
    if (place >= 0)
        inventory->removeItem(at, place);
    delete item;
    return true;
}

bool powerupsInUse()
{
    const GameRules* rules = GameRules::instance();
    // Rules with no power-up places switch off all the rearranging below.
    return rules->InventoryNumPowerups != 0;
}

bool isRepairVendor(const Entity* selected)
{
    const Actor* vendor = Actor::cast(const_cast<Entity*>(selected));
    // Being a vendor is not enough: its archetype must also allow repairs.
    return vendor && vendor->isVendor && vendor->getArchetype() && vendor->getArchetype()->CanRepairItems;
}

}  // namespace

// ---------------------------------------------------------------- using

void Player::useItem(int group, int slot)
{
    if (isDead() || group == lootGroup || !inventory)
        return;
    const ItemBase* item = inventory->getItem(group, slot);
    if (!item)
        return;
    // Counted before the use, because the use may delete the item. It counts even when the item is
    // not used up.
    if (item->isUsable())
        funStats.changeStat(int(CharacterFunStat::PowerupsUsed), 1);
    // The answer is not needed: the steps after it run whether or not the item was used up.
    useFromInventory(inventory, group, slot, this, this);
    compactPowerups();
    inventoryChanged();
}

void Player::compactPowerups()
{
    if (!powerupsInUse() || !inventory)
        return;
    // The calls name the empty place as the source, so they rely on a move exchanging two places.
    // If just place 2 is filled, the first step changes nothing, the second brings the item to
    // place 1 and the third to place 0; that case is why the first test is repeated.
    if (!inventory->getItem(mainGroup, 0))
        moveItem(mainGroup, 0, mainGroup, 1);
    if (!inventory->getItem(mainGroup, 1))
        moveItem(mainGroup, 1, mainGroup, 2);
    if (!inventory->getItem(mainGroup, 0))
        moveItem(mainGroup, 0, mainGroup, 1);
}

void Player::shiftPowerupsUp()
{
    if (!powerupsInUse())
        return;
    // Two exchanges make a rotation: A B C becomes C B A and then C A B, so each item goes one
    // place up and the last wraps to the front.
    moveItem(mainGroup, 0, mainGroup, 2);
    moveItem(mainGroup, 1, mainGroup, 2);
    compactPowerups();
}

void Player::shiftPowerupsDown()
{
    if (!powerupsInUse())
        return;
    // The opposite rotation: A B C becomes C B A and then B C A.
    moveItem(mainGroup, 0, mainGroup, 2);
    moveItem(mainGroup, 0, mainGroup, 1);
    compactPowerups();
}

// ---------------------------------------------------------------- splitting

bool Player::splitItem(int group, int slot)
{
    // Group 15 shows other containers, which only moves reach.
    if (!inventory || group == lootGroup)
        return false;
    ItemBase* stack = inventory->getItem(group, slot);
    // A single item cannot be split, since one must stay behind.
    if (!stack || stack->maxStack <= 1 || stack->count <= 1)
        return false;
    Item* piece = Item::createFromEntry(stack->getEntry());
    if (!piece)
        return false;
    // Answer 0 means the piece itself lies in a bag place; otherwise it is still owned here and is
    // deleted.
    if (inventory->addItem(piece, firstBag) != 0) {
        delete piece;
        return false;
    }
    // Counts change after the piece has its place, so a refused split leaves the stack whole. A
    // stack of 5 ends as 4 and 1. Each count change is followed by invalidateValue, as the value
    // depends on the count.
    piece->count = 1;
    piece->invalidateValue();
    --stack->count;
    stack->invalidateValue();
    inventoryChanged();
    return true;
}

// ---------------------------------------------------------------- throwing

bool Player::throwItem(int group, int slot, const Position& aim)
{
    const ItemBase* item = inventory ? inventory->getItem(group, slot) : nullptr;
    if (!item || !item->canBeThrown)
        return false;
    // The turn comes before the message, which sends the facing that results from it.
    turnTowards(aim, false);
    ServerContext* server = ServerContext::running();
    server->messages.sendToPlayer(this, formatString("warpDir %d", getFacing()));
    playAnimation("throwItem", AnimationPriority(11), AnimationPlayMode::PlayOnce, false, false);
    // The projectile should leave at the animation's marker, so the marker's time becomes the
    // delay of the event.
    const float delay = getAnimationMarkerTime("throwItem", "skillMarker");
    Event* event = makeEvent(throwItemEvent);
    if (!event)
        return false;
    // onThrowItemEvent reads these values back in the same order and types; change both together.
    // The place is sent and not the item, since the item may be gone before the event arrives.
    event->writeInt32(group);
    event->writeInt32(slot);
    event->writeInt32(aim.level);
    event->writeFloat(aim.x);
    event->writeFloat(aim.y);
    postEvent(event, delay);
    return true;
}

void Player::onThrowItemEvent(Event* event)
{
    if (!event || !inventory)
        return;
    const int group = event->readInt32();
    const int slot = event->readInt32();
    const int aimLevel = event->readInt32();
    const float x = event->readFloat();
    const float y = event->readFloat();
    const Position aim(aimLevel, Vector2(x, y));
    // What lies in the place now decides the throw: an emptied place or an item that cannot be
    // thrown ends it without a projectile.
    auto* item = dynamic_cast<Item*>(inventory->getItem(group, slot));
    DatabaseEntry* entry = item ? item->getEntry() : nullptr;
    if (!entry || !item->canBeThrown)
        return;
    ServerContext* server = ServerContext::running();
    const WorldAccess* world = &server->world();
    const bool validLevel = world && aimLevel >= 0 && aimLevel < world->getLevelCount();
    // A level outside the world counts as 0, which leaves just the base damage.
    const float monsterLevel = validLevel ? float(world->getLevelDifficulty(aimLevel)) : 0.0f;
    const float low = entry->getFloat("ThrownMinDamage") +
                      entry->getFloat("ThrownMinDamagePerMonsterLevel") * monsterLevel;
    const float high = entry->getFloat("ThrownMaxDamage") +
                       entry->getFloat("ThrownMaxDamagePerMonsterLevel") * monsterLevel;
    const float damageRadius = entry->getFloat("ThrownDamageRadius");
    // Adding a half before floor rounds to the nearest whole number. A base of 4 plus 0.5 per
    // level at difficulty 7 gives 7.5 and so 8, while 7.4 gives 7.
    DamageList damage(int(std::floor(low + 0.5f)), int(std::floor(high + 0.5f)),
                      damageTypeFromName(entry->getString("ThrownDamageType")));
    const String& effectName = entry->getString("ThrownStatusEffect");
    DatabaseEntry* effect = effectName.empty() ? nullptr : Database::instance()->getEntry(effectName);
    // With a radius the damage is the blast around the landing place; without
    // one it is the hit of what the item strikes. Never both, or a struck
    // creature would take it twice.
    const DamageList none;
    Projectile::spawn(entry->getString("ThrownProj"), damageRadius > 0.0f ? none : damage, false, false, this, nullptr,
                      aim, effect, 1, damageRadius, damageRadius > 0.0f ? damage : none, nullptr, 0.0f, false);
    // Comes after the spawn, because the use may delete the item whose entry supplied the
    // projectile's values.
    useFromInventory(inventory, group, slot, this, this);
    inventoryChanged();
}

// ---------------------------------------------------------------- filling

bool Player::fillObject(int group, int slot, Entity* target)
{
    if (!target || target->isBeingRemoved() || !inventory)
        return false;
    auto* empty = dynamic_cast<Item*>(inventory->getItem(group, slot));
    if (!empty || !empty->canBeFilled)
        return false;
    GameRules* rules = GameRules::instance();
    float removeChance = 0.0f;
    // Besides the filled item this sets removeChance, which is used at the end. Without a result
    // the empty item is not touched.
    DatabaseEntry* filled = rules->getFillTarget(target->getEntry(), getStat(CharacterStat::Level), removeChance);
    if (!filled)
        return false;
    // The empty item is spent before the full one is added, so the place of a last one is free
    // again for it.
    if (empty->count < 2) {
        inventory->removeItem(group, slot);
        delete empty;
    } else {
        --empty->count;
        empty->invalidateValue();
    }
    if (Item* full = Item::createFromEntry(filled)) {
        // Answer 1 means there was no room: the full item is then laid on the ground at the
        // player's feet, and deleted if that fails as well.
        if (addItemToInventory(full, firstBag, true) == 1 &&
            !ItemGround::create(position, full, false, false, true, false))
            delete full;
    }
    inventoryChanged();
    // A chance of 0 never removes the target. With 0.25, a draw of 0.1 removes it and a draw of
    // 0.6 leaves it.
    if (removeChance > 0.0f && removeChance > Random::getFloat(1.0f))
        target->fadeAndRemove(1.0f);
    playSound("Sounds/Items/drinkUse.wav", 300.0f, 0);
    return true;
}

// ---------------------------------------------------------------- giving

bool Player::forceUseItem(Entity* target, int group, int slot)
{
    Sentient* other = Sentient::cast(target);
    if (!other || !other->isAlive() || !inventory)
        return false;
    // Whoever the player could attack gets nothing; the message depends on whether it is a monster
    // or not.
    if (canAttack(other)) {
        const Actor* actor = Actor::cast(other);
        sendMessage(actor && !actor->isNpc() ? "$$InvalidCantGiveItemsMonsters$$" : "$$InvalidCantGiveItemsEnemies$$",
                    4);
        return false;
    }
    const ItemBase* item = inventory->getItem(group, slot);
    if (!item)
        return false;
    // Played before the use, after which the item may no longer exist.
    if (!item->useSoundName.empty())
        playSound(item->useSoundName, 100.0f, 0);
    // The other one is the user and this player the caller. The result is true when the item was
    // used up, so an item that worked but remains gives false.
    const bool usedUp = useFromInventory(inventory, group, slot, other, this);
    inventoryChanged();
    return usedUp;
}

void Player::findBestItemOfKind(const DatabaseEntry* entry, int& group, int& slot) const
{
    // Slot -1 tells the caller that nothing was found; the group alone says nothing.
    group = firstBag;
    slot = -1;
    if (!entry || !inventory)
        return;
    int bestLevel = 0;
    for (int g = firstBag; g <= lastBag; ++g)
        for (int s = 0; s < inventory->getNumSlots(g); ++s) {
            const ItemBase* item = inventory->getItem(g, s);
            const DatabaseEntry* kind = item ? item->getEntry() : nullptr;
            // Matches the entry itself and kinds that inherit from it.
            if (!kind || (kind != entry && !kind->inheritsFrom(entry)))
                continue;
            // The test for -1 lets the first match in even at level 0. After that a strictly
            // higher level is needed, so of levels 3, 7 and 7 the first 7 wins.
            if (slot == -1 || item->itemLevel > bestLevel) {
                group = g;
                slot = s;
                bestLevel = item->itemLevel;
            }
        }
}

bool Player::giveBestItemOfKind(Entity* target, const String& entryName)
{
    Database* database = Database::instance();
    int group = 0, slot = -1;
    findBestItemOfKind(database ? database->getEntry(entryName) : nullptr, group, slot);
    // An unknown entry name also ends here, because the search leaves the slot at -1 for a null
    // entry.
    return slot >= 0 && forceUseItem(target, group, slot);
}

// ---------------------------------------------------------------- identifying and repairing

bool Player::identifyAll(bool free)
{
    const GameRules* rules = GameRules::instance();
    if (!inventory)
        return false;
    const int cost = free ? 0 : rules->getIdentifyAllCost(inventory);
    // A free call has cost 0, so it gets through with an empty purse and the charge below takes
    // nothing.
    if (getStat(CharacterStat::Money) < cost) {
        sendMessage("$$DontHaveEnoughMoneyToIdentifyEverything$$", 4);
        return false;
    }
    stats.changeStat(int(CharacterStat::Money), -cost);
    for (int g = mainGroup; g <= lastBag; ++g) {
        // Groups that show what another owner supplies are not this player's to identify.
        if (inventory->isGroupRedirected(g))
            continue;
        for (int s = 0; s < inventory->getNumSlots(g); ++s) {
            ItemBase* item = inventory->getItem(g, s);
            // Skipping what is already identified also keeps foundUniqueItem from announcing the
            // same item again.
            if (!item || item->identified || item->alwaysIdentified)
                continue;
            item->identified = true;
            foundUniqueItem(item);
        }
    }
    inventoryChanged();
    return true;
}

void Player::foundUniqueItem(ItemBase* item)
{
    // Items below set quality pass silently.
    if (item && item->isSetOrBetter())
        ServerContext::running()->townChats.queueNpcEventChats(false, "FoundUniqueItem", item->getDisplayName(true),
                                                               NpcType::None, this);
}

bool Player::repairAll(bool free)
{
    // A free repair needs no vendor; a paid one needs a repairing vendor selected.
    if (!inventory || (!free && !isRepairVendor(selectedEntity.get())))
        return false;
    int cost = 0;
    if (!free) {
        for (int p = 0; p < equipmentPositions; ++p)
            if (const ItemBase* item = inventory->getItem(equipmentGroup, p))
                cost += item->getRepairCost();
        // Nothing worn needs repair, so a paid call reports false. A free call does not look at
        // costs and goes on to repair.
        if (cost == 0)
            return false;
    }
    // All or nothing: too little money for the whole sum repairs no item.
    if (getStat(CharacterStat::Money) < cost) {
        sendMessage("$$DontHaveEnoughMoneyToRepairEverything$$", 4);
        return false;
    }
    stats.changeStat(int(CharacterStat::Money), -cost);
    for (int p = 0; p < equipmentPositions; ++p)
        if (auto* item = dynamic_cast<Item*>(inventory->getItem(equipmentGroup, p)))
            item->repair(this);
    return true;
}

bool Player::repairItem(int group, int slot)
{
    if (!inventory || !isAlive() || !isRepairVendor(selectedEntity.get()))
        return false;
    auto* item = dynamic_cast<Item*>(inventory->getItem(group, slot));
    // The cost is read before the repair, since it is charged afterwards. An empty place counts as
    // 0 and is refused below together with undamaged items.
    const int cost = item ? item->getRepairCost() : 0;
    if (cost <= 0 || getStat(CharacterStat::Money) < cost)
        return false;
    item->repair(this);
    stats.changeStat(int(CharacterStat::Money), -cost);
    return true;
}
