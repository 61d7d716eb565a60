#pragma once
// Doors, barred gates, secret walls and illusory walls. A door blocks while
// it is not open and opens and closes through its transitional animations.
// It can be locked by a key, a basic key or a trigger name, stuck, trapped,
// broken, and two tiles wide: the second half is a hidden door beside the
// first that hands everything to it. Secret and illusory doors open the row
// of like doors around them when one of them is found.

#include <cstdint>

#include "entities/Entity.h"
#include "entities/Trap.h"
#include "foundation/SafePtr.h"
#include "rules/GameBase.h"

enum class DoorState : int32_t {
    Closed,
    Open,
    Opening,
    Closing,
};

class Door : public Entity, public Triggerable {
public:
    // The lock every basic key opens.
    static constexpr const char* basicKeyName = "KeyBasic";
    static constexpr const char* lockedSound = "Sounds/Objects/doorLocked.ogg";
    static constexpr const char* pickedSound = "Sounds/Objects/lockPicked.ogg";

    Door();
    ~Door() override;
    // A door of the definition standing at place, added to the game; null
    // when the definition does not exist or no slot is free.
    static Door* create(const String& entryName, const Position& place, int facingValue);
    static Door* cast(Entity* entity) { return kindCast<Door>(entity); }

    // Entity operations.
    void load(DatabaseEntry* entry) override;
    void think(float seconds) override;
    int getStat(CharacterStat stat) override;
    bool isLockable() const override { return true; }
    void initForLevel(int levelNumber) override;
    void writeKindData(PackedData& stream, Entity* viewer) override;
    bool writesKindData() const override { return true; }
    void takeHit(const Hit& hit) override;
    void handleBeingAttacked(Entity* attacker) override;
    void finishUse(Entity* user) override;
    bool shouldSave() const override;
    void writeWorldData(PackedData& stream) override;
    void readWorldData(int version, PackedData& stream) override;
    static constexpr NetworkObjectType ownKind = NetworkObjectType::Door;
    NetworkObjectType kind() const override { return ownKind; }
    bool isBreakableObject() const override { return breakable; }

    // Locks, picks and triggers.
    void pickLock(Entity* picker);
    bool canBeTriggered() const override { return primary; }
    void setTriggerName(const String& value) override { requiredKey = value; }
    void onTriggered(Entity* activator, const String& triggerName) override;
    void lockWithBasicKey();
    void setSpecialRoom(DatabaseEntry* entry);
    bool isLocked() const { return !requiredKey.empty(); }
    float getHitDurabilityMult() const override { return hitDurabilityMult; }

    // Opening and closing.
    void setState(DoorState value);
    DoorState getState() const { return state; }
    bool isOpen() const { return state == DoorState::Open; }
    void toggle(Entity* user, bool silent);
    void closeBySkill();
    void openNeighbourSecretDoors(Entity* user);
    Door* getPartner() const { return partner.get(); }
    bool isPrimary() const { return primary; }

    // Traps: the real one, and the decoy shown to those who do not see the truth.
    void createTrap(int levelNumber);
    void createDecoyTrap(int levelNumber);
    void springTrap(Entity* target, float delay);
    void tryDisarmTrap(Entity* picker);

    // Fields, in declaration order.
    DoorState state = DoorState::Closed;
    bool doubleWide = false;
    bool primary = true;
    SafePtr<Door> partner;
    float trapChance = 0.0f;
    // Both owned.
    Trap* trap = nullptr;
    Trap* decoyTrap = nullptr;
    String requiredKey;
    float basicKeyChance = 0.0f;
    float stuckChance = 0.0f;
    bool stuck = false;
    bool secret = false;
    bool illusion = false;
    bool breakable = false;
    bool broken = false;
    // Health per difficulty point of the level (keys MinHealth, MaxHealth).
    int32_t minHealthPerPoint = 0;
    int32_t maxHealthPerPoint = 0;
    float damageNoiseRange = 0.0f;
    float fadeTime = 0.0f;
    DatabaseEntry* specialRoom = nullptr;
    float hitDurabilityMult = 0.0f;

private:
    Door* forwardTarget();
    void makeSecondHalf(int levelNumber);
    void breakOpen(Entity* attacker, float fadeSeconds, bool silent);
    bool reachAnimation(const char* title);
    float getOpeningSeconds() const;
};
