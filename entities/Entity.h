#pragma once
// The server's entity: every object of the simulated world is one, or a
// subclass, and lives in one slot of the Game's entity table. It reads its
// definition entry, adapts to a level, is used, damaged and healed, sees and
// warps; its timed changes (fades, scaling, slides, delayed removal, spreading)
// run as events on the Game's delayed event queue, and the entities attached
// to it live and die with it.
//
// The operations live in Entity.cpp (definition, damage, use, sight),
// EntityTimedActions.cpp (timed changes and attachments) and EntityUpdate.cpp
// (what goes to the clients and into the world file).

#include <algorithm>
#include <cstdint>

#include "entities/EntityBase.h"
#include "entities/Hit.h"
#include "foundation/ResourceManager.h"
#include "foundation/SafePtr.h"
#include "rules/GameBase.h"
#include "world/spawn/Hazard.h"

class Covenant;
class DatabaseEntry;
class PackedData;
class Sentient;
class Skill;

class Entity : public EntityBase {
public:
    // Collision masks by name.
    static constexpr int32_t maskNormal = 53;
    static constexpr int32_t maskPlayer = 21;
    static constexpr int32_t maskTeleport = 23;
    static constexpr int32_t maskSight = 1;
    static constexpr int32_t maskLiquid = 57;
    static constexpr int32_t maskSpider = 37;
    static constexpr int32_t maskGhost = 0;
    // One step of a fade, scale or slide.
    static constexpr float stepSeconds = 0.05f;
    // The most status effects one entity record carries: a client refuses a
    // record with more.
    static constexpr int maxSentStatusEffects = 64;

    Entity();
    ~Entity() override;

    // Listener class "Entity" and its events; registered once by Game::create.
    static void registerClass();
    static void registerEvents();
    static void registerHandlers();
    static ClassInfo* getClassInfo() { return classInfo; }
    ClassInfo* getEventMap() const override { return classInfo; }

    // Definition and placement.
    void load(DatabaseEntry* entry) override;
    void setPosition(const Position& value) override;
    int loadModel(const String& path) override;
    void unloadModel() override;
    void think(float seconds) override;
    int getStat(CharacterStat stat) override;
    bool setCollisionMask(const String& maskName);
    int32_t getCollisionMask() const { return collisionMask; }

    // What an entity is and does; subclasses answer for themselves.
    virtual void initForLevel(int levelNumber);
    virtual void setLevel(int levelNumber) { level = levelNumber; }
    virtual bool canStandAt(const Position& place)
    {
        (void)place;
        return false;
    }
    // Every hit any entity takes comes in here; subclasses add to it.
    virtual void takeHit(const Hit& hit);
    virtual int heal(int amount, Entity* source, bool showText);
    // A definition's per-point value times a level's difficulty, held to the int range.
    static int timesDifficulty(int difficulty, int perPoint)
    {
        const int64_t product = int64_t(difficulty) * int64_t(perPoint);
        return int(std::clamp<int64_t>(product, INT32_MIN, INT32_MAX));
    }
    // The most damage dealt at once, for a player's record; nothing for others.
    virtual void recordDamageDealtAtOnce(int amount) { (void)amount; }
    virtual bool showDamage() const { return !((flags & EntityFlags::TakeNoDamage) && maxHealth == 1); }
    virtual void handleBeingAttacked(Entity* attacker) { (void)attacker; }
    // A skill used by one hostile to this entity has reached it; the player's combat music hears of it.
    virtual void onEnemySkillUsed(Entity* user, const Skill* skill) { (void)user, (void)skill; }
    virtual void addStatusEffect(DatabaseEntry* effect, Entity* inflicter, int effectLevel)
    {
        (void)effect, (void)inflicter, (void)effectLevel;
    }
    virtual void removeStatusEffect(DatabaseEntry* effect) { (void)effect; }
    virtual void use(Entity* user);
    virtual void finishUse(Entity* user);
    virtual void stopUsing(Entity* user);
    virtual bool isAlly(const Entity* other) const
    {
        (void)other;
        return false;
    }
    virtual bool isEnemy(const Entity* other) const
    {
        (void)other;
        return true;
    }
    virtual Entity* getEnemy() const { return nullptr; }
    virtual Position getTargetPosition() const { return Position(); }
    virtual void warpTo(const Position& place);
    virtual void addedToGame(bool loading);
    virtual bool isTrap() const { return false; }
    virtual bool canPurge() const { return !questEntity; }
    virtual bool isSentient() const { return false; }
    // The Sentient this entity is built as, whatever isSentient answers (a
    // trap actor is one, a stand-in that answers true is not); null for any other.
    virtual Sentient* sentientObject() { return nullptr; }
    virtual const Sentient* sentientObject() const { return nullptr; }
    virtual bool isBreakableObject() const { return false; }
    // The chance (0 to 1) that a blow from behind or the side hamstrings its target.
    virtual float getHamstringChance() const { return 0.0f; }
    virtual bool isSelectedEntity(const Entity* object) const
    {
        (void)object;
        return false;
    }
    // What a blow does to this entity besides its damage; the answers of an
    // entity that is not alive.
    virtual void onDamageType(Entity* source, int amount, DamageType type) { (void)source, (void)amount, (void)type; }
    virtual bool canBeCriticallyHit() const { return false; }
    virtual bool canGetDeepWounds() const { return false; }
    virtual String getHitEffectName(AttackSoundType kind) const
    {
        (void)kind;
        return String();
    }
    // The factor on a weapon's wear when it hits this entity.
    virtual float getHitDurabilityMult() const { return 1.0f; }
    virtual bool allowedToSleep() const { return false; }
    // Lightning struck close by; only a creature's nerve answers it.
    virtual void nearbyLightningStrike() {}
    virtual bool isValidEntity() const { return true; }
    virtual bool shouldSave() const;
    // The replicated kind; each class with a kind of its own answers it (the
    // table of kinds is entities/EntityKinds.h). A plain entity is Entity.
    virtual NetworkObjectType kind() const { return NetworkObjectType::Entity; }
    virtual void writeKindData(PackedData& stream, Entity* viewer) { (void)stream, (void)viewer; }
    // Whether writeKindData records anything: a record's empty kind part then
    // stands for the entity without being written again. Every class that
    // overrides writeKindData answers true beside it.
    virtual bool writesKindData() const { return false; }
    // The values writeKindData records, as plain numbers for a byte compare
    // as StateSnapshot is for the state: equal snapshots give equal kind
    // records. False when the kind keeps none (its record is compared).
    struct KindSnapshot {
        static constexpr int maxValues = 24;
        int32_t values[maxValues] = {};
    };
    virtual bool takeKindSnapshot(KindSnapshot& snapshot, Entity* viewer)
    {
        (void)snapshot, (void)viewer;
        return false;
    }
    virtual void writeWorldData(PackedData& stream) { (void)stream; }
    virtual void readWorldData(int version, PackedData& stream) { (void)version, (void)stream; }
    virtual bool isNetworkRelevantTo(Entity* viewerPlayer) const;
    // What goes to which client besides the view box: the one player an
    // entity exists for (none: every player), the entities that must travel
    // with it, and whether a low-bandwidth client may go without it.
    virtual void setSpecificPlayer(Entity* player) { (void)player; }
    virtual Entity* getSpecificPlayer() const { return nullptr; }
    virtual void addRelatedToSendList(Array<Entity*>& list) { (void)list; }
    virtual bool isLowBandOptional() const { return false; }
    // Whether that player's client is sent the other entity (false without one).
    static bool isSeenBy(Entity* viewerPlayer, Entity* other);
    virtual void printDebugInfo();

    // Small questions.
    Covenant* getCovenant() const;
    float getHealthFraction() const { return maxHealth > 0 ? float(health) / float(maxHealth) : 1.0f; }
    void clearHealth() { health = 0; }
    void setOwner(Entity* entity);
    Entity* getOwner() const { return owner.get(); }
    bool isDetailObject() const;
    bool canRespawn() const;
    bool hasLineOfSightTo(const Entity* other) const;
    bool hasClearLineTo(const Position& place) const;
    int getRelativeDirectionOf(const Entity* other) const;
    void playSound(const String& soundName, float radius, int value);
    void warpNear(const Position& place);
    float getAnimationMarkerTime(const String& animationTitle, const String& marker);
    int getAnimationMarkerFrame(const String& animationTitle, const String& marker) const;

    // The delayed event queue, with this entity as the listener.
    void postEvent(Event* event, float seconds);
    bool cancelEvents(Event* event);
    bool hasQueuedEvent(Event* event);
    Event* findQueuedEvent(Event* event);
    bool isBeingRemoved();
    // A fresh event of one of the entity kinds below.
    static Event* makeEvent(const Event* kind);

    // Timed changes.
    void fadeTo(float target, float seconds);
    void fadeIn(float seconds);
    void fadeAndRemove(float seconds);
    void scaleTo(float target, float seconds);
    void growIn(float seconds);
    void moveTo(const Position& target, float seconds);
    void spread(float fadeSeconds, float growSeconds, float slideSeconds);

    // Attachments.
    Entity* createAttachment(const String& modelName, const String& tagName, float childScale, DatabaseEntry* entry);
    void attachTo(Entity* child, const String& tagName);
    void detach();
    void addAttachment(Entity* child);
    void unlinkAttachment(Entity* child);
    bool removeAttachment(const String& modelName, const String& tagName);
    void addTimedAttachment(const String& modelName, const String& tagName, float seconds);
    Entity* getAttachParent() const;
    void relinkAttachments();
    void removeAttachedEntities();
    int getAttachmentCount() const { return int(attachments.size()); }

    // Who set this entity going (a hazard's source): what it does is
    // credited to them. A source that was itself made by someone passes
    // its own creator on.
    void setCreator(Entity* source) { creator = source && source->getCreator() ? source->getCreator() : source; }
    Entity* getCreator() const { return creator.get(); }

    // Clients and the world file.
    void writeState(PackedData& stream, bool baselineMode, Entity* viewer);
    // Every value writeState sends to a viewer other than the entity itself,
    // laid out without padding for a byte compare: equal snapshots give equal
    // state records, so a record may be kept while its snapshot holds.
    struct StateSnapshot {
        int32_t entryId = 0;
        uint32_t flags = 0;
        int32_t covenantId = 0;
        int32_t level = 0;
        float x = 0.0f, y = 0.0f;
        int32_t gridLevel = 0;
        float gridX = 0.0f, gridY = 0.0f;
        int32_t attachParent = 0;
        int32_t attachTag = 0;
        float light[6] = {};
        int32_t model = 0;
        int32_t health = 0;
        int32_t maxHealth = 0;
        int32_t animation = 0;
        uint32_t playMode = 0;
        int32_t animationCounter = 0;
        int32_t facing = 0;
        float scale = 0.0f;
        float alpha = 0.0f;
        uint32_t surfaceCount = 0;
        uint32_t surfaceBits = 0;
        // solid, isVendor and questEntity.
        uint32_t switches = 0;
    };
    // False when no byte compare can be trusted: a value that is not a
    // number (never equal to itself) or a surface mask longer than 32.
    bool takeStateSnapshot(StateSnapshot& snapshot) const;
    // Whether takeStateSnapshot would now answer true with these very bytes,
    // for a snapshot it answered true for: the values are compared where they
    // stand, with no snapshot made.
    bool matchesStateSnapshot(const StateSnapshot& kept) const;
    void writeWorldRecord(PackedData& stream);
    static void readWorldRecord(int version, PackedData& stream, Position& place, int& facingOut, String& modelPath,
                                String& entryName, int& savedNumberOut);

    // Event handlers.
    void onDeleteEvent(Event* event);
    void onFadeRemoveEvent(Event* event);
    void onFadeToEvent(Event* event);
    void onScaleToEvent(Event* event);
    void onMoveToEvent(Event* event);
    void onSpreadEvent(Event* event);

    // The event kinds, set when the classes register their events.
    static Event* deleteEvent;
    static Event* fadeRemoveEvent;
    static Event* fadeToEvent;
    static Event* scaleToEvent;
    static Event* moveToEvent;
    static Event* spreadEvent;

    int32_t level = 0;
    DatabaseEntry* useStatusEffect = nullptr;
    String useSoundName;
    // The skill a user triggers, by its UseSkill name; built (and owned) when
    // a skill of that name exists.
    String useSkillName;
    Skill* useSkill = nullptr;
    bool disappearAfterUse = false;
    bool disappearOnDeath = false;
    LinkedList<SafePtr<Entity>> attachments;
    bool modelPreset = false;
    bool relocatable = true;
    bool restoredFromWorld = false;
    // Made as an extra copy near another object of its entry.
    bool additionalObject = false;
    bool dontSave = false;
    // The hazards the entity carries, from its definition or a chest's pick.
    HazardList hazards;
    int32_t collisionMask = maskNormal;
    bool noRespawn = false;
    bool forceDetail = false;
    SafePtr<Entity> owner;
    SafePtr<Entity> creator;
    bool neverDetail = false;
    // The entity's own hold on its model when no game server holds it.
    ResourceHandle modelReference;

private:
    static ClassInfo* classInfo;
};

// The one checked cast from an entity to the class of its kind (T::cast calls
// it): null unless the entity's kind is T::ownKind.
template <typename T>
T* kindCast(Entity* entity)
{
    return entity && entity->kind() == T::ownKind ? static_cast<T*>(entity) : nullptr;
}
template <typename T>
const T* kindCast(const Entity* entity)
{
    return entity && entity->kind() == T::ownKind ? static_cast<const T*>(entity) : nullptr;
}
