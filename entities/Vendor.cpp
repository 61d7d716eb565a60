/*
 * Keeps a vendor's shelf: which kind each slot is, what fills it, and how buying, selling and time
 * change it. Loading the keys lays out the slot kinds but stocks nothing; vendorLevel stays -1
 * until a first customer sets it, and then restockAll sends each slot through fillSlot. From then
 * on think renews wares as the level changes or the timer runs out. The shelf owns its items:
 * setStock and deleteItem destroy what lay in a slot, while removeItem takes it off alive for
 * someone else to hold.
 */
#include "entities/Vendor.h"

#include <algorithm>

#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// The base type each basic-goods slot kind is stocked from, by kind 1..4.
const char* const basicGoodsBases[] = {"BasePotionHealth", "BaseFood", "BasePotionMana", "BaseDrink"};

// Slots 4 to 15 come after the four basic goods and before the unstocked and buyback slots, so a
// quest item does not push those out.
constexpr int firstQuestItemSlot = 4;
constexpr int lastQuestItemSlot = 15;
// Rarity above this (Set or better) is news the town talks about.
constexpr int remarkableRarity = 4;

// Relies on the four kinds standing next to each other in the enum, in the same order as
// basicGoodsBases.
bool isBasicGoods(VendorSlotType kind)
{
    return kind >= VendorSlotType::HealthPotion && kind <= VendorSlotType::Drink;
}

}  // namespace

Vendor::Vendor(bool holdsStats) : Actor(holdsStats)
{
    isVendor = true;
    if (inventory)
        inventory->setNumSlots(stockGroup, slotCount);
    // Until load calls setupSlots each slot counts as Empty, and filling one would just clear it.
    slotTypes.assign(size_t(slotCount), VendorSlotType::Empty);
    timers.add(&itemChangeTimer);
}

Vendor::~Vendor() = default;

Vendor* Vendor::cast(Entity* entity)
{
    Actor* actor = Actor::cast(entity);
    // The downcast rests on isVendorActor, which Vendor overrides to return true; another Actor
    // class that did so would break it.
    return actor && actor->isVendorActor() ? static_cast<Vendor*>(actor) : nullptr;
}

// ---------------------------------------------------------------- keys

void Vendor::load(DatabaseEntry* entry)
{
    Entity::load(entry);
    if (!entry)
        return;
    using V = Vendor;
    // One table, built at the first load, serves all vendors, since its rows name members and hold
    // no vendor.
    static const Array<KeyRow<V>> rows = [] {
        Array<KeyRow<V>> r;
        auto add = [&r](KeyRow<V> row) { r.push_back(row); };
        add({"GuardVendor", &V::guardVendor});
        add({"Gambler", &V::gambler});
        add({"ItemChangeTime", &V::itemChangeTime});
        add({"MagicChance", &V::magicChance});
        add({"MinSpread", &V::minSpread});
        add({"MaxSpread", &V::maxSpread});
        add({"AboveLevelChance", &V::aboveLevelChance});
        add({"AboveLevelSpread", &V::aboveLevelSpread});
        add({"ClassSkewChance", &V::classSkewChance});
        add({"UseVendorLevel", &V::useVendorLevel});
        add({"MaxItemGenerationTries", &V::maxItemGenerationTries});
        add({"AllowWeapons", &V::allowWeapons});
        add({"AllowArmor", &V::allowArmor});
        add({"AllowMisc", &V::allowMisc});
        add({"AllowPets", &V::allowPets});
        // The misspelling is the key's.
        add({"MinGambleSucessChance", &V::minGambleSuccessChance});
        add({"MaxGambleSucessChance", &V::maxGambleSuccessChance});
        add({"MaxRandomItemsToGenerate", &V::maxRandomItemsKey});
        add({"MinRandomItemsToGenerate", &V::minRandomItems});
        add({"AllowItemType", +[](V& vendor, const DatabaseEntry& e, const String& k) {
                 Array<String> names;
                 e.getValues(k, names);
                 // Cleared first, so reading the keys again replaces the list instead of adding to
                 // it.
                 vendor.allowedItemTypes.clear();
                 for (const String& typeName : names)
                     vendor.allowedItemTypes.push_back(itemTypeFromName(typeName));
             }});
        add({"AllowItemRequirement", +[](V& vendor, const DatabaseEntry& e, const String& k) {
                 Array<String> names;
                 e.getValues(k, names);
                 vendor.allowedItemRequirements.clear();
                 for (const String& typeName : names)
                     vendor.allowedItemRequirements.push_back(itemRequirementTypeFromName(typeName));
             }});
        add({"ReputationChange", &V::reputationChange});
        add({"PotentialItem", &V::potentialItems});
        return r;
    }();
    readKeyTable(*this, *entry, rows);
    // Needs both keys, so it follows the table. With a minimum of 3 and a maximum of 8 it may draw
    // 5, and that cap stands until the next load.
    maxRandomItems = Random::getIntRange(minRandomItems, maxRandomItemsKey, 0);
    // A fixed duration: starting it draws nothing.
    itemChangeTimer.setDuration(itemChangeTime);
    // The layout depends on guardVendor and gambler, so it must wait until the keys are read.
    setupSlots();
}

void Vendor::setupSlots()
{
    slotTypes.assign(size_t(slotCount), VendorSlotType::Empty);
    // Slots 0 to 19 are the wares. A guard vendor gets pets in all of them, even if it is also a
    // gambler; a gambler gets random items from slot 0 on; other vendors start with basic goods,
    // where slot 2 becomes kind 1 + 2 = 3, ManaPotion.
    for (int s = 0; s < 20; ++s) {
        if (guardVendor)
            slotTypes[size_t(s)] = VendorSlotType::Pet;
        else if (s < 4 && !gambler)
            slotTypes[size_t(s)] = VendorSlotType(int(VendorSlotType::HealthPotion) + s);
        else
            slotTypes[size_t(s)] = VendorSlotType::Random;
    }
    slotTypes[20] = slotTypes[21] = VendorSlotType::Unstocked;
    slotTypes[size_t(buybackOldSlot)] = slotTypes[size_t(buybackNewSlot)] = VendorSlotType::Buyback;
}

// ---------------------------------------------------------------- stock

VendorSlotType Vendor::getSlotType(int slot) const
{
    // A slot number out of range reads as Empty instead of reaching past the array.
    return slot >= 0 && slot < slotTypes.count() ? slotTypes[size_t(slot)] : VendorSlotType::Empty;
}

Item* Vendor::getStock(int slot) const
{
    return inventory ? static_cast<Item*>(inventory->getItem(stockGroup, slot)) : nullptr;
}

void Vendor::setStock(int slot, Item* item)
{
    // The item belongs to this method from the call on: one that cannot be placed is deleted, so
    // the caller must not touch it afterwards unless the slot is known to exist.
    if (!inventory || slot < 0 || slot >= inventory->getNumSlots(stockGroup)) {
        delete item;
        return;
    }
    // Deletes the old ware before placing the new one, so item must not be the one already lying
    // in this slot.
    inventory->deleteItem(stockGroup, slot);
    // A gambler's wares keep their identified state as it is; other vendors show what they sell.
    if (item && !gambler)
        item->identified = true;
    inventory->setItem(stockGroup, slot, item);
}

// Chooses by slot kind and hands the result to setStock, so a null item empties the slot. The
// early returns without setStock leave the present ware lying there.
void Vendor::fillSlot(int slot)
{
    const VendorSlotType kind = getSlotType(slot);
    SpawnSystem* spawn = SpawnSystem::instance();
    Database* database = Database::instance();
    if (isBasicGoods(kind)) {
        // Kinds run from 1 and the array from 0, hence the minus one: Drink is 4 and takes index
        // 3, "BaseDrink".
        DatabaseEntry* base = database ? database->getEntry(basicGoodsBases[int(kind) - 1]) : nullptr;
        setStock(slot, spawn && base ? spawn->createItemOfBaseType(vendorLevel, base, ItemRarity::Normal) : nullptr);
        return;
    }
    switch (kind) {
    case VendorSlotType::Pet:
        setStock(slot, makePetItem());
        return;
    case VendorSlotType::Empty:
        setStock(slot, nullptr);
        return;
    case VendorSlotType::Random:
        break;
    default:
        return;  // left alone, and what players sold stays
    }
    // At the cap the slot keeps what it has. With a cap of 5, a first stocking makes five tries,
    // one slot after another, and the later random slots stay empty.
    if (maxRandomItems > 0 && randomItemsGenerated >= maxRandomItems)
        return;
    // Pets in random slots return before the counter below, so they do not use up the cap.
    if (allowPets) {
        setStock(slot, makePetItem());
        return;
    }
    ServerContext* server = ServerContext::running();
    // A player is drawn to stand for the customers, for the class skew; with nobody in the game
    // the slot is left alone.
    Sentient* customer = Sentient::cast(server->players.random());
    if (!customer)
        return;
    Item* item = nullptr;
    // A vendor with its own list draws from it alone, at level 1, and the allow keys and class
    // skew are not applied.
    if (!potentialItems.empty()) {
        const String& itemName = potentialItems[size_t(Random::getInt(potentialItems.count(), 0))];
        DatabaseEntry* entry = database ? database->getEntry(itemName) : nullptr;
        if (entry && spawn)
            item = spawn->generateItem(1, false, 0, 0, -1, -1, -1.0f, -1, entry, ItemRarity::Normal);
    } else if (spawn) {
        // Rejected candidates belong to this loop and are deleted at once. If no try succeeds,
        // item stays null and the slot ends up empty.
        for (int tries = 0; tries < maxItemGenerationTries && !item; ++tries) {
            Item* candidate = spawn->generateItem(vendorLevel, false, 0, magicChance, minSpread, maxSpread,
                                                  aboveLevelChance, aboveLevelSpread, nullptr, ItemRarity::Normal);
            if (candidate && keepsRandomItem(candidate, customer))
                item = candidate;
            else
                delete candidate;
        }
    }
    if (item) {
        // Stackable items come first, so even at a gambler their count is a real amount; the
        // percentage is stored just for single items.
        if (item->maxStack > 1)
            item->count = Random::getIntRange(1, item->maxStack, 0);
        else if (gambler)
            // A gamble's success chance in percent rides in the count.
            item->count = Random::getIntRange(minGambleSuccessChance, maxGambleSuccessChance, 0);
    }
    setStock(slot, item);
    if (item && !gambler && position.level == 0 && int(item->rarity) > remarkableRarity)
        server->townChats.queueEventChats("GoodItemForSale", formatString("%s %s", item->getDisplayName(true).c_str(),
                                                                          ServerMessages::displayName(this).c_str()));
    // Counts the attempt, not the item: a round that made nothing also uses up one of
    // maxRandomItems.
    ++randomItemsGenerated;
}

bool Vendor::keepsRandomItem(const Item* item, Sentient* customer)
{
    const bool weapon = item->isWeapon();
    const bool armor = item->isArmor() || item->isShield();
    // Misc takes in whatever is neither weapon nor armor, with shields counted as armor.
    const bool allowed = (allowWeapons && weapon) || (allowArmor && armor) || (allowMisc && !weapon && !armor);
    // An item of type Other that can be filled passes as a potion when potions are on the vendor's
    // list.
    const bool fillable = item->itemType == ItemType::Other && item->canBeFilled &&
                          allowedItemTypes.find(ItemType::Potion) != -1;
    const bool listed = allowedItemTypes.find(item->itemType) != -1 || fillable ||
                        allowedItemRequirements.find(item->itemRequirement) != -1;
    // Either route is enough: a listed type gets through even if its broad class is switched off,
    // and the other way round.
    if (!allowed && !listed)
        return false;
    // The class skew keeps what the customer could use off the shelf.
    const Player* player = Player::cast(customer);
    // With a classSkewChance of 0.25, a roll of 0.1 drops suitable armor and a roll of 0.6 keeps
    // it. A customer who is not a Player skips this test.
    if (player && player->isSuitableArmor(item) && classSkewChance > 0.0f &&
        classSkewChance > Random::getFloat(1.0f, 0))
        return false;
    return item->canSpawnOnVendor && item->getValue(true) > 0;
}

Item* Vendor::makePetItem() const
{
    GameRules* rules = GameRules::instance();
    SpawnSystem* spawn = SpawnSystem::instance();
    if (!spawn)
        return nullptr;
    // The world's number is forced into the enum's range before the cast, as the rules are asked
    // by that type.
    const int difficulty = std::clamp(ServerContext::runningWorld()->getWorldDifficulty(), 0,
                                      worldDifficultyLevelCount - 1);
    const int m = rules->getDifficultyMonsterLevelStart(WorldDifficultyLevel(difficulty));
    // The difficulty's starting level is a floor for both ends. With a floor of 5, vendor level 20
    // asks for 10 to 25, while level 3 gives 5 to 8 instead of -7 to 8.
    MonsterType* type = spawn->pickGuardType(std::max(m, vendorLevel - 10), std::max(m, vendorLevel + 5));
    DatabaseEntry* itemEntry = type && type->archetype ? type->archetype->guardItem : nullptr;
    if (!itemEntry)
        return nullptr;
    auto* item = new Item;
    item->setEntry(itemEntry);
    // The item entry comes from the archetype, so the linked entry is what records which monster
    // type was drawn.
    item->setLinkedEntry(type->getEntry());
    item->count = petItemCount;
    // An item that fails validation has not reached the shelf yet, so it is deleted here.
    if (!item->validate()) {
        delete item;
        return nullptr;
    }
    return item;
}

void Vendor::restockAll()
{
    for (int s = 0; s < slotCount; ++s)
        fillSlot(s);
    // Starts the wait afresh, so that a timed change does not follow right behind a full restock.
    itemChangeTimer.start(itemChangeTime);
}

void Vendor::greet(Sentient* customer)
{
    if (!customer)
        return;
    // Stocks first, then turns; on later visits the stocking does nothing and just the turn
    // remains.
    stockForFirstLook(customer);
    turnTowardsEntity(customer, false);
}

void Vendor::stockForFirstLook(Sentient* customer)
{
    // A level of -1 marks a vendor that has not been stocked. Once it is set, further customers
    // change nothing here, and think follows the level from then on.
    if (!customer || vendorLevel != -1)
        return;
    // Must come before the restock, because fillSlot makes its items for vendorLevel.
    vendorLevel = customer->getStat(CharacterStat::Level);
    restockAll();
}

bool Vendor::hasRandomStock()
{
    // Asking about the stock can create it: an unstocked vendor is greeted by a random player
    // first. With no player it stays unstocked, and the answer is false.
    if (vendorLevel == -1)
        greet(Sentient::cast(ServerContext::running()->players.random()));
    if (isDead() || allowPets)
        return false;
    for (int s = 0; s < slotCount; ++s)
        if (getSlotType(s) == VendorSlotType::Random && getStock(s))
            return true;
    return false;
}

bool Vendor::isBuybackSlot(int slot) const
{
    return getSlotType(slot) == VendorSlotType::Buyback;
}

bool Vendor::isBasicGoodsSlot(int slot) const
{
    return isBasicGoods(getSlotType(slot));
}

float Vendor::getSlotPriceMult(int slot) const
{
    const Item* item = isBuybackSlot(slot) ? getStock(slot) : nullptr;
    GameRules* rules = GameRules::instance();
    // Goods a player sold are priced through the rules' sell percent for their value; other slots,
    // and an empty buyback slot, give a factor of 1.
    return item ? rules->getSellPercent(item->getValue(false)) : 1.0f;
}

bool Vendor::canMoveStock(int fromSlot, int toSlot) const
{
    if (toSlot <= 0 || toSlot >= slotCount || fromSlot < 0 || fromSlot >= slotCount)
        return false;
    // Tested by kind, not number: slot 3 is closed to moves at an ordinary vendor but open at a
    // gambler, where it is Random.
    if (isBuybackSlot(fromSlot) || isBuybackSlot(toSlot) || isBasicGoodsSlot(toSlot))
        return false;
    return !isBasicGoodsSlot(fromSlot);
}

void Vendor::addBuyback(Item* item, int count)
{
    if (!item || !inventory)
        return;
    // The order matters: the newest item is fetched and taken off alive before the oldest is
    // deleted, then moves down. With A in slot 22 and B in 23, selling C deletes A and leaves B in
    // 22 and C in 23.
    Item* newest = getStock(buybackNewSlot);
    inventory->removeItem(stockGroup, buybackNewSlot);
    inventory->deleteItem(stockGroup, buybackOldSlot);
    inventory->setItem(stockGroup, buybackOldSlot, newest);
    Item* sold = item;
    if (count > 0) {
        // A piece of a stack: the seller keeps the rest, the vendor gets its own copy.
        sold = new Item;
        if (!sold->copyFrom(*item)) {
            delete sold;
            return;
        }
        sold->count = count;
    }
    // With a count of 0 this is the seller's own item, which now belongs to the shelf, so the
    // seller must no longer hold it.
    inventory->setItem(stockGroup, buybackNewSlot, sold);
}

void Vendor::onItemBought(int slot, int mode, Sentient* buyer)
{
    Item* item = getStock(slot);
    if (!item || !inventory)
        return;
    // Remembers whether the item has already been taken off the shelf, so the mode 2 part below
    // neither removes it twice nor clears the replacement from a basic-goods slot.
    bool leftSlot = false;
    if (isBasicGoodsSlot(slot)) {
        // Basic goods never run out: a new one of the same kind takes the place.
        inventory->removeItem(stockGroup, slot);
        leftSlot = true;
        // The replacement is made from the old item's entry, so this has to run before mode 2 may
        // delete that item.
        setStock(slot, Item::createFromEntry(item->getEntry()));
    } else if (!item->isStack()) {
        inventory->removeItem(stockGroup, slot);
        leftSlot = true;
    }
    // A stack of 3 stays with 2 left; a stack of 1 is taken off and deleted. Single items and
    // basic goods have left their slot by now and are just deleted.
    if (mode == 2) {
        // The buyer took a one-piece copy; what left the shelf belongs to no one.
        if (leftSlot || item->count < 2) {
            if (!leftSlot)
                inventory->removeItem(stockGroup, slot);
            delete item;
        } else {
            --item->count;
        }
    }
    if (buyer && reputationChange != 0) {
        // The message reports the change that came back, not the key's value, and none is sent if
        // it was 0. A gain of 5 for entity 12 reads "dmg 12 +5$$rp$$".
        const int d = buyer->changeReputationPoints(reputationChange, buyer->getStat(CharacterStat::Level));
        if (d != 0)
            ServerContext::running()->messages.sendToPlayer(buyer, formatString("dmg %d %s%s$$rp$$",
                                                                                buyer->entityNumber, d > 0 ? "+" : "",
                                                                                LocSystem::formatNumber(d).c_str()));
    }
}

int Vendor::takeRandomStock(int n, int& totalValue)
{
    int taken = 0;
    for (int i = 0; i < n; ++i) {
        // The list is built anew each round, since the slot emptied in the round before must not
        // be drawn again.
        Array<int> stocked;
        for (int s = 0; s < slotCount; ++s)
            if (getSlotType(s) == VendorSlotType::Random && getStock(s))
                stocked.push_back(s);
        const int pick = Random::getInt(stocked.count(), 0);
        // A negative draw ends the loop before the list is indexed, so the number taken can be
        // lower than n.
        if (pick < 0)
            break;
        const int slot = stocked[size_t(pick)];
        // The value is read first, because setStock deletes the item.
        totalValue += getStock(slot)->getValue(true);
        setStock(slot, nullptr);
        ++taken;
    }
    return taken;
}

void Vendor::addQuestItem(DatabaseEntry* entry)
{
    SpawnSystem* spawn = SpawnSystem::instance();
    Item* item = spawn && entry
                     ? spawn->generateItem(vendorLevel, false, 0, 0, -1, -1, -1.0f, -1, entry, ItemRarity::Normal)
                     : nullptr;
    if (!item)
        return;
    item->durability = item->getMaxDurability();
    // Whatever lies in the drawn slot is deleted to make room for the quest item.
    setStock(Random::getIntRange(firstQuestItemSlot, lastQuestItemSlot, 0), item);
}

// ---------------------------------------------------------------- think

void Vendor::think(float seconds)
{
    // The number is copied because Actor::think may remove this vendor. The table lookup then
    // shows whether it is still there before a member is read; testing vendorLevel first could
    // read a deleted object.
    const int number = entityNumber;
    Actor::think(seconds);
    ServerContext* server = ServerContext::running();
    if (server->entities.get(number) != this || vendorLevel == -1)
        return;
    int wantedLevel = getStat(CharacterStat::Level);
    // Unless the keys tie it to its own level, the vendor follows the level reported for the
    // players.
    if (!useVendorLevel)
        server->players.levels(&wantedLevel, nullptr, nullptr, nullptr);
    if (wantedLevel != vendorLevel) {
        vendorLevel = wantedLevel;
        // A new level renews just the first four slots; the rest change one by one with the timer.
        // A guard vendor has pets there and skips this.
        if (!guardVendor)
            for (int s = 0; s < 4; ++s)
                fillSlot(s);
    }
    // The shelf does not change under a player who is targeting the vendor. The expired timer is
    // left as it is, so the change comes on the first think after they let go.
    if (server->players.isAnyTargeting(this) || !itemChangeTimer.isExpired())
        return;
    itemChangeTimer.start(itemChangeTime);
    // The draw covers all 24 slots, so landing on an unstocked or buyback slot, such as 23,
    // changes nothing this time.
    fillSlot(Random::getInt(slotCount, 0));
}

// ---------------------------------------------------------------- saved state

void Vendor::writeExtraState(PackedData& stream)
{
    Actor::writeExtraState(stream);
    // The level goes before the inventory, and readExtraState must follow the same order. Slot
    // kinds are not written, as setupSlots derives them from the keys.
    stream.writeInt(vendorLevel);
    inventory->write(stream, true);
}

void Vendor::readExtraState(PackedData& stream, int version)
{
    Actor::readExtraState(stream, version);
    // Values below -1 become -1, the mark of an unstocked vendor, so the next customer sets its
    // level and stock.
    vendorLevel = std::max(stream.readInt(), -1);
    inventory->read(stream, true, true, version);
    // A record that held a shorter shelf still leaves every slot addressable.
    if (inventory->getNumSlots(stockGroup) != slotCount)
        inventory->setNumSlots(stockGroup, slotCount);
    // The remaining time is not part of the record, so a loaded vendor waits a full interval
    // again.
    itemChangeTimer.start(itemChangeTime);
}
