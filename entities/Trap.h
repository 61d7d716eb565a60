#pragma once
// Traps and triggers. A Trap is not an entity: it is a controller attached
// to an owner (a chest, a door or a ground trap) that decides whether it goes
// off, waits its delays on the Game's delayed event queue, can be disarmed,
// and then works through its skill, an alarm, sounds and an effect.
// TrapGround is a trap lying on the floor; Trigger is a lever, plate or rune
// that sets off every object carrying its name.
//
// The operations live in Trap.cpp (the controller) and TrapGround.cpp (the
// ground trap, the trigger and the firing of named objects).

#include <cstdint>

#include "entities/Entity.h"
#include "foundation/EventSystem.h"
#include "foundation/SafePtr.h"
#include "foundation/String.h"
#include "platform/TimerSystem.h"

class DatabaseEntry;
class Skill;
class SkillDefinition;

// An object a trigger can lock with its name and set off. Chests, doors and
// ground traps implement it; Trigger::fireNamed reaches every one of them.
class Triggerable {
public:
    virtual ~Triggerable() = default;
    // A candidate for a trigger's random link.
    virtual bool canBeTriggered() const = 0;
    virtual void setTriggerName(const String& name) = 0;
    // A trigger of that name fired; an empty name never sets anything off.
    virtual void onTriggered(Entity* activator, const String& name) = 0;
    static Triggerable* cast(Entity* entity) { return dynamic_cast<Triggerable*>(entity); }
};

class Trap : public Listener {
public:
    Trap();
    ~Trap() override;
    Trap(const Trap&) = delete;
    Trap& operator=(const Trap&) = delete;

    // Listener class "Trap" with the events "Trigger" and "Activate";
    // registered once by Game::create.
    static void registerClass();
    static void registerEvents();
    static void registerHandlers();
    ClassInfo* getEventMap() const override { return classInfo; }

    // ---- What an owner calls (chests, doors, ground traps) ----
    // A trap attached to the owner and given the definition: the owner first,
    // so that the perception level and the skill's parent come from it. Null
    // for no owner or no definition.
    static Trap* create(Entity* owner, DatabaseEntry* entry, bool onGround);
    void load(DatabaseEntry* entry) override;
    // Rolls the perception level from the owner's level when the owner changes.
    void setOwner(Entity* entity);
    // A chance to go off for the target after a random part of delay.
    void tryTrigger(float delay, Entity* target);
    void trigger(float delay);
    bool tryDisarm(Entity* disarmer);
    // Drops the pending trigger when it was aimed at the entity.
    void cancelTrigger(Entity* entity);
    bool isSpent() const;
    bool isDud() const { return dud; }
    bool isDone() const { return done; }
    bool isTriggered() const { return triggered; }
    bool isDisarmed() const { return disarmed; }
    bool isPending() const;
    int getLevel() const;
    int getPerceptionLevel() const { return perceptionLevel; }
    bool isAllowedOnObjects() const { return allowedOnObjects; }
    bool allowsMultipleTriggers() const { return multipleTriggers; }
    Entity* getOwner() const { return owner.get(); }
    Entity* getTarget() const { return target.get(); }
    // How many times the trap has worked (activated); for the owner's questions.
    int getActivationCount() const { return activations; }
    // The entry id of the trap kind an object shows the viewer: -1 once the
    // real trap is spent; the real kind to a viewer whose perception reaches
    // its perception level (the decoy's without a real one), else the decoy's;
    // -1 when the shown trap does not exist.
    static int getShownEntryId(const Trap* real, const Trap* decoy, Entity* viewer);

    // Event handlers.
    void onTrigger(Event* event);
    void activate(Event* event);

    static Event* triggerEvent;
    static Event* activateEvent;

    // ---- Fields ----
    SafePtr<Entity> owner;
    SafePtr<Entity> target;
    float triggerChance = 0.0f;
    String triggerSound;
    String alarmSound;
    String disarmSound;
    String trapSound;
    String trapEffect;
    float shortDelayMin = 0.0f, shortDelayMax = 0.0f;
    float longDelayMin = 0.0f, longDelayMax = 0.0f;
    float groundTrapDelayMult = 0.0f;
    float dudChance = 0.0f;
    float longDelayChance = 0.0f;
    float alarmChance = 0.0f;
    float alarmRange = 0.0f;
    Skill* skill = nullptr;  // owned
    bool triggered = false;
    bool done = false;
    SafePtr<Entity> launched;
    bool hasLaunched = false;
    bool groundTrap = false;
    bool silent = false;
    bool multipleTriggers = false;
    int32_t perceptionLevel = 0;
    bool allowedOnObjects = true;
    bool dontAffectQuestMonsters = false;
    bool canBeDisarmed = false;

private:
    Event* makeEvent(const Event* kind);
    void post(const Event* kind, float seconds);
    void playAtOwner(const String& sound);
    // What the skill does when the trap works; true when the trap is used up
    // without its alarm, sounds and effect (a quest monster it spares).
    bool applySkill();
    void summonMonsters(const SkillDefinition& d, int level);
    void shutDoors(float distance);
    Entity* fireProjectile(const SkillDefinition& d, int level);
    void useOnTarget(const SkillDefinition& d, int level);

    bool dud = false;
    bool disarmed = false;
    int32_t activations = 0;

    static ClassInfo* classInfo;
};

// A trap lying on the floor; it owns one Trap whose definition is its own.
class TrapGround : public Entity, public Triggerable {
public:
    TrapGround();
    ~TrapGround() override;

    // A ground trap of the entry at the level, placed at the position (exactly,
    // or at a free spot near it) and added to the Game with its trap made.
    // Null when the entry is missing or no slot is free.
    static TrapGround* create(DatabaseEntry* entry, const Position& position, int level, bool findFreeSpot);
    // Makes and attaches the trap from this entity's own entry.
    void createTrap();

    void load(DatabaseEntry* entry) override;
    void think(float seconds) override;
    int getStat(CharacterStat stat) override;
    void setLevel(int levelNumber) override;
    bool isTrap() const override { return true; }
    bool shouldSave() const override;
    void writeWorldData(PackedData& stream) override;
    void readWorldData(int version, PackedData& stream) override;
    static constexpr NetworkObjectType ownKind = NetworkObjectType::TrapGround;
    NetworkObjectType kind() const override { return ownKind; }
    static TrapGround* cast(Entity* entity) { return kindCast<TrapGround>(entity); }

    bool canBeTriggered() const override { return true; }
    void setTriggerName(const String& trigger) override { triggerName = trigger; }
    void onTriggered(Entity* activator, const String& name) override;

    Trap* getTrap() const { return trap; }
    bool isDone() const { return done; }
    const String& getTriggerName() const { return triggerName; }

    bool done = false;
    int32_t trapLevel = 1;
    Trap* trap = nullptr;  // owned
    float maxTouchTime = 0.0f;
    float triggerDistance = 0.0f;
    Timer thinkTimer;
    bool questTrap = false;
    bool hitEverything = false;
    bool multipleTriggers = false;
    String triggerName;
};

// A lever, plate or rune: used or approached once, it fires every object
// that carries its name.
class Trigger : public Entity {
public:
    Trigger();
    ~Trigger() override;

    // A trigger of the entry at the position, added to the Game; null when
    // the entry is missing or no slot is free.
    static Trigger* create(DatabaseEntry* entry, const Position& position, bool findFreeSpot);
    // Passes the name to every triggerable entity of the Game. An empty name
    // reaches no entity: unnamed objects are not linked to anything.
    static void fireNamed(Entity* activator, Entity* trigger, const String& name);

    void load(DatabaseEntry* entry) override;
    void think(float seconds) override;
    void finishUse(Entity* user) override;
    bool shouldSave() const override;
    void writeWorldData(PackedData& stream) override;
    void readWorldData(int version, PackedData& stream) override;

    void fire(Entity* activator);
    bool isTriggered() const { return triggered; }
    const String& getTriggerName() const { return triggerName; }

    bool triggered = false;
    String triggerName;
    float triggerDistance = 0.0f;
    float randomTriggerDistance = 0.0f;
    bool superSecret = false;
    String unlockName;
    float fadeTime = 0.0f;
    String spawnObjectName;
    float spawnObjectDistance = 0.0f;
    bool canMonsterUse = false;
    int32_t unlockGateMinOffset = 0, unlockGateMaxOffset = 0;

private:
    // The gate of a level a random number of levels further on (at most the
    // last level) answers to the activator.
    void openGateAhead(Entity* activator);
    void makeRandomLink();
    void makeSpawnedLink();
};
