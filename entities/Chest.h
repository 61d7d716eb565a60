#pragma once
// Every container of the world: treasure chests, barrels and sacks, the dead
// bodies of town people, player statues, personal gifts and the chests that
// quests and levels place. Loot is made once, when the container is first
// opened; it may be locked by a key, picked, locked by a trigger's name,
// carry a real and a decoy trap, lead to a secret level, and be broken.
//
// The operations live in Chest.cpp (definition, creators, level set-up,
// think, what goes to the clients and into the world file) and ChestUse.cpp
// (use, locks and keys, loot, triggers, attacks, collecting items).

#include <cstdint>

#include "entities/Trap.h"
#include "foundation/Containers.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"

class Actor;
class Item;
class ItemBase;
class Player;
class Sentient;

class Chest : public Entity, public Triggerable {
public:
    // The key every basic lock asks for.
    static constexpr const char* basicKeyName = "KeyBasic";
    // The most items a chest or dead body holds; a world record asking for
    // more is refused.
    static constexpr int maxHeldItems = 256;

    Chest();
    ~Chest() override;

    // ---- Creators: null when the chest cannot be built or no slot is free ----
    // A chest of the definition at the level, placed at the position (or a
    // free spot near it), set up for the position's level.
    static Chest* create(DatabaseEntry* entry, const Position& position, int level, bool findFreeSpot);
    // The dead body of a town person, holding what the person carried.
    static Chest* createDeadBody(Actor* actor, const Position& position, bool findFreeSpot);
    static Chest* createStatue(Player* player, const Position& position, bool findFreeSpot);
    static Chest* createNamedChest(const String& displayName, const String& entryName, const String& nameKey, int level,
                                   const Position& position, bool findFreeSpot);
    static Chest* createPersonalGift(Actor* giver, const Position& position, bool findFreeSpot);

    // ---- Definition and level ----
    void load(DatabaseEntry* entry) override;
    void setLevel(int value) override;
    void initForLevel(int levelNumber) override;
    int getStat(CharacterStat stat) override;
    bool isLockable() const override { return true; }
    float getItemChance() const;
    void createTrap();
    void createDecoyTrap();
    void rollHazard();
    void rollRandomName();

    // ---- Use, locks and loot ----
    void use(Entity* user) override;
    void finishUse(Entity* user) override;
    void stopUsing(Entity* user) override;
    void pickLock(Entity* picker);
    void giveLoot(Entity* opener);
    // Opens the chest for the opener: loot, then the opening animation or a fade.
    void open(Entity* opener);
    // False (the caller keeps the item) when the chest is full.
    bool addItem(Item* item);
    bool isFull() const { return items.count() >= maxHeldItems; }

    // ---- Triggers ----
    bool canBeTriggered() const override { return basicKeyChance > 0.0f; }
    void setTriggerName(const String& value) override { requiredKey = value; }
    void onTriggered(Entity* activator, const String& triggerName) override;

    // ---- Attacks and time ----
    void handleBeingAttacked(Entity* attacker) override;
    void think(float seconds) override;
    bool isBreakableObject() const override { return breakable; }
    float getHitDurabilityMult() const override { return hitDurabilityMult; }

    // ---- Items lying around ----
    bool collectItem(Item* item, const Position& itemPosition);
    void collectGroundItems();

    // ---- Clients and the world file ----
    static constexpr NetworkObjectType ownKind = NetworkObjectType::Chest;
    NetworkObjectType kind() const override { return ownKind; }
    static Chest* cast(Entity* entity) { return kindCast<Chest>(entity); }
    void writeKindData(PackedData& stream, Entity* viewer) override;
    bool writesKindData() const override { return true; }
    bool shouldSave() const override;
    void writeWorldData(PackedData& stream) override;
    void readWorldData(int version, PackedData& stream) override;

    // ---- Small questions ----
    bool isClosed() const { return closed; }
    bool isLocked() const { return !requiredKey.empty(); }
    bool isBroken() const { return broken; }
    Trap* getTrap() const { return trap; }
    Trap* getDecoyTrap() const { return decoyTrap; }
    const Array<Item*>& getItems() const { return items; }
    const String& getRequiredKey() const { return requiredKey; }
    const String& getName() const { return name; }

    // ---- Fields ----
    bool closed = true;
    float itemChance = 1.0f;
    float trapChance = 0.0f;
    float hazardChance = 0.0f;
    int32_t minItems = 1;
    int32_t maxItems = 1;
    int32_t increasedMagicChance = 0;
    int32_t extraMoney = 0;
    Trap* trap = nullptr;       // owned
    Trap* decoyTrap = nullptr;  // owned
    float secretLevelChance = 0.0f;
    bool leadsToSecretLevel = false;
    bool notifyWhenOpened = false;
    bool secretChest = false;
    bool anyDirection = false;
    TimedAction timedAction = TimedAction::None;
    bool breakable = false;
    bool broken = false;
    // Health per point of the level's difficulty (keys MinHealth, MaxHealth).
    int32_t healthPerPointMin = 0, healthPerPointMax = 0;
    float damageNoiseRange = 0.0f;
    bool usable = false;
    float fadeTime = 0.0f;
    float collectDist = 0.0f;
    Array<Item*> items;  // owned
    String requiredKey;
    float basicKeyChance = 0.0f;
    bool save = false;
    bool noLootIfTrap = false;
    String name;
    bool goldOnly = false, weaponOnly = false, armorOnly = false, foodOnly = false;
    bool restricted = false;
    float chanceToStartBroken = 0.0f;
    float hitDurabilityMult = 0.0f;
    float openTime = 0.0f;
    int32_t reputationChange = 0;
    ItemRarity atLeastOneOrAboveRarity = ItemRarity::Normal;
    float chestItemBreakChance = 0.0f;
    bool questLocked = false;

private:
    // The steps every creator shares: definition, level, set-up for the
    // position's level, place and standing animation; not yet in the Game.
    static Chest* build(DatabaseEntry* entry, int levelValue, const Position& position, bool findFreeSpot,
                        const char* animation);
    bool placeAt(const Position& position, bool findFreeSpot);
    int getLockLevel() const { return position.level; }
    // False when a restricted chest's draw fails: it stays shut.
    bool dropLoot(Entity* opener);
    void dropChestItems(int moneyBonus, int countBonus, int rarityBonus, float breakChance);
    void notifyOpened(Entity* opener);
    // The passage a chest may hide: a gate pair to the next secret level.
    bool openSecretPassage();
    // A locked chest's answer to the user; true when it stays shut.
    bool refuseLocked(Sentient* user);
    void deleteItems();
    // The use that may finish the opening: who passed the checks of use,
    // when, and how long the opening takes.
    SafePtr<Entity> openUser;
    double openGrantedAt = 0.0;
    float openSeconds = 0.0f;
    // Last standing animation started by think, so a fade starts once.
    String standing;
};
