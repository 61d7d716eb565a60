#pragma once
// The actor of a town merchant, a gambler or a guard seller. Its wares lie in
// its Loot group, 24 slots of fixed kinds: basic goods that never run out,
// random items made for the players' level, pet items, two slots left alone
// and two buyback slots for what players sold. It stocks everything the
// first time a player comes to trade, restocks its basic goods when the
// players' level changes and one slot at a time on a timer.
//
// The buying and selling themselves (prices, gambling, the buyer's bags) are
// the player's (PlayerVendors.cpp); this class keeps the vendor's side: its
// keys, the slot layout, how each slot is stocked, how the stock changes
// when something is bought or sold, and its saved state.

#include <cstdint>

#include "entities/Actor.h"

class DatabaseEntry;
class Item;

enum class VendorSlotType : int32_t {
    Pet,           // a guard monster's item
    HealthPotion,  // basic goods: an item of the base type, never running out
    Food,
    ManaPotion,
    Drink,
    Random,     // a random item for the vendor's level
    Unstocked,  // left as it is
    Buyback,    // what players sold
    Empty,      // emptied; the kind of a new slot
};

class Vendor : public Actor {
public:
    static constexpr int slotCount = 24;
    static constexpr int buybackOldSlot = 22;
    static constexpr int buybackNewSlot = 23;
    static constexpr int stockGroup = int(InventoryGroupIndex::Loot);
    // A pet item's count: it never runs out.
    static constexpr int petItemCount = 1000000000;

    explicit Vendor(bool statsHeld = false);
    ~Vendor() override;
    // The entity as a vendor; null for anything else.
    static Vendor* cast(Entity* entity);

    // ---- Overrides ----
    void load(DatabaseEntry* entry) override;
    void think(float seconds) override;
    void writeExtraState(PackedData& stream) override;
    void readExtraState(PackedData& stream, int version) override;
    bool isVendorActor() const override { return true; }

    // ---- Stock ----
    void setupSlots();
    VendorSlotType getSlotType(int slot) const;
    Item* getStock(int slot) const;
    // Deletes what lies in the slot and puts the item there (none empties it).
    void setStock(int slot, Item* item);
    void fillSlot(int slot);
    void restockAll();
    // The first customer sets the level the stock is made for; the vendor turns to it.
    void greet(Sentient* customer);
    // The first look at the shelf stocks it for the customer's level, without turning.
    void stockForFirstLook(Sentient* customer);
    bool hasRandomStock();
    bool isBuybackSlot(int slot) const;
    bool isBasicGoodsSlot(int slot) const;
    float getSlotPriceMult(int slot) const;
    bool canMoveStock(int fromSlot, int toSlot) const;
    // A sold item (count 0) or a one-piece copy of a sold stack (count 1)
    // becomes buyable in the newest buyback slot; the older one moves down
    // and the oldest is dropped.
    void addBuyback(Item* item, int count);
    // mode 2: the buyer took one piece (a copy); any other mode: the item itself.
    void onItemBought(int slot, int mode, Sentient* buyer);
    // Takes up to n random wares away; their value is added to totalValue.
    int takeRandomStock(int n, int& totalValue);
    void addQuestItem(DatabaseEntry* entry);
    // The item of a guard monster drawn for the vendor's level; null when none.
    Item* makePetItem() const;
    // The random slot's candidate passes the vendor's tests.
    bool keepsRandomItem(const Item* item, Sentient* customer);
    int getVendorLevel() const { return vendorLevel; }

    // ---- Fields ----
    int32_t vendorLevel = -1;
    bool guardVendor = false;
    bool gambler = false;
    Array<VendorSlotType> slotTypes;
    Timer itemChangeTimer;
    float itemChangeTime = 0.0f;
    int32_t magicChance = 0;
    int32_t minSpread = 0;
    int32_t maxSpread = 0;
    float aboveLevelChance = 0.0f;
    int32_t aboveLevelSpread = 0;
    float classSkewChance = 0.0f;
    bool useVendorLevel = false;
    int32_t maxItemGenerationTries = 0;
    bool allowWeapons = false;
    bool allowArmor = false;
    bool allowMisc = false;
    bool allowPets = false;
    Array<ItemType> allowedItemTypes;
    Array<ItemRequirementType> allowedItemRequirements;
    int32_t minGambleSuccessChance = 0;
    int32_t maxGambleSuccessChance = 0;
    int32_t minRandomItems = 0;
    int32_t maxRandomItemsKey = 0;
    // Drawn when the keys are read; 0 or less means no limit.
    int32_t maxRandomItems = 0;
    // Random-slot stockings since the vendor was made or loaded.
    int32_t randomItemsGenerated = 0;
    int32_t reputationChange = 0;
    Array<String> potentialItems;
};
