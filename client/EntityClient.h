#pragma once
// The client's replica of one entity the server replicates: a monster, a
// non-player character, another player, something lying on the ground, a
// chest, a door, a gate, a projectile or any other world object. The client
// game keeps one per entity number and applies each server update to it
// through readState (the common state) and readKindData (the data of its
// kind, chosen by the type of its definition entry). It never sends state
// back: all it knows comes from its definition, the updates and the
// server's notifications.

#include <cstdint>
#include <functional>
#include <memory>

#include "entities/EntityBase.h"
#include "foundation/ColorSystem.h"
#include "foundation/Containers.h"
#include "foundation/Matrix.h"
#include "foundation/Position.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "skills/StatusEffectDefinition.h"
#include "world/CollisionMap.h"

class CharacterClass;
class ClassInfo;
class Event;
class ModelDrawing;
class ModelResource;
struct ModelPlacement;
class Skin;
class DatabaseEntry;
class MonsterArchetype;
class MonsterType;
class PackedData;
class PlayerClient;
class QuestClient;

// One status effect shown on a replica: its definition at a level, the time
// the server says is left, and the keys that decide how its victim looks and
// sounds. Its icon and description are the status effect row's.
class StatusEffectClient : public StatusEffectBase {
public:
    void setup(DatabaseEntry* entry, int level) override;
    float getTimeLeft() const override { return timeLeft; }

    ResourceHandle victimShader;  // drawn over the victim's model
    bool victimShaderOnChild = false;
    bool victimShaderOnEquipment = false;
    bool freezeAnim = false;
    bool playLostEffectSound = false;
    bool alwaysPlayLostEffectSound = false;
    bool showHunger = false;
    float timeLeft = 0.0f;
    bool seen = false;
};

// A floating text over an entity.
struct DamageEvent {
    float age = 0.0f;
    String text;
};

// What a floating text says, which decides its colour and whether it shows.
enum class DamageTextKind : int32_t { Damage, Healing, Experience, ReputationGain, ReputationLoss, Other };

// One floating text placed for drawing.
struct PlacedDamageText {
    const DamageEvent* event = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float alpha = 1.0f;
    ColorType color = ColorType::White;
};

// The size of a text in the floating-text font.
using DamageTextMeasure = std::function<Vector2(const String&)>;

// One bar of the overlay: a black back and a coloured front of a fraction of its width.
struct OverlayBar {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float fraction = 1.0f;
    ColorType color = ColorType::Green;
};

// A model shown on the body at one equipment location.
// What getSelectionModel gives: the model, where it stands and its scale.
struct SelectionModel {
    const ModelResource* model = nullptr;
    Position3 place;
    Matrix3x3 rotation;
    float scale = 1.0f;
};

struct VisibleItem {
    VisibleItem() = default;
    VisibleItem(const VisibleItem& other) = default;
    VisibleItem& operator=(const VisibleItem& other) = default;

    int32_t entryId = -1;
    ResourceHandle model;  // copying adds a reference
    String modelName;
    float scale = 1.0f;
    String tagName;
    int32_t glowKind = 0;  // 0 none, 5 set, 6 unique, 7 artifact, 8 legendary
};

class EntityClient : public EntityBase, public PathEntity {
public:
    static constexpr int visibleItemCount = 18;
    // The most status effects one update may carry for an entity.
    static constexpr int maxStatusEffects = 64;
    // The most quests one non-player character may offer.
    static constexpr int maxOfferedQuests = 64;
    static constexpr int maxSurfaceFlags = 256;

    EntityClient();
    ~EntityClient() override;
    EntityClient(const EntityClient&) = delete;
    EntityClient& operator=(const EntityClient&) = delete;

    // ---- The server update
    // The common state, in the server's order. A count the stream cannot
    // hold sets the stream's read error; the caller drops the message.
    void readState(PackedData& stream);
    // The data of the replica's kind (its definition's type).
    virtual void readKindData(PackedData& stream);
    // The interpolation target; a step longer than a tile is a jump.
    void setTargetPosition(const Position& target);
    // Shown at its target place and facing at once (a new replica).
    void snapToState();
    void updateStatusEffect(int entryId, int level, int secondsLeft);
    void removeUnseenStatusEffects();
    void notifyLostStatusEffect(StatusEffectClient* effect);

    // ---- Definition
    void load(DatabaseEntry* entry) override;
    virtual void setDatabaseIndex(int index);
    void setVisibleItem(int location, int entryId, bool force);
    void copyVisibleItems(const EntityClient& other);
    void setNameSeed(uint32_t seed);
    void precacheResource(const String& name);
    void precacheResources(const Array<String>& names);
    void precacheSkillResources(const Array<String>& skillNames);

    // ---- Per frame: the interpolation toward the server's place.
    void think(float seconds) override;
    void updateMovement(float seconds) { interpolatePosition(seconds, false); }

    // ---- EntityBase's questions
    float getScale() const override;
    int loadModel(const String& path) override;
    void unloadModel() override;
    Stats* getStats() override { return nullptr; }
    int getStat(CharacterStat stat) override;
    bool canAnimate() const override;
    NpcType getNpcType() const override { return npcType; }
    float getMoveSpeed() const override { return moveSpeed; }
    bool isLockable() const override;
    bool isInanimate() const override { return inanimate; }
    bool isPet() const override;
    virtual LinkedList<StatusEffectClient*>& getStatusEffects() { return statusEffects; }

    // ---- The path finder's view of the replica
    float getRadius() const override { return radius; }
    Position getGridPosition() const override { return gridPosition; }
    bool passesThrough() const override { return false; }
    bool isDead() const override { return EntityBase::isDead(); }
    void addCollidingEntities(CollisionMap& map, float width, float height, int mask) const override;

    // ---- Queries
    bool isGroundItem() const;
    bool isActorKind() const;
    bool isUsable() const { return isUsableObject || isToggleUsableObject; }
    bool isMale() const;
    bool canBeHurt() const;
    bool hasNoAttachments() const;
    bool hasGroundItemModel() const;
    float getGroundItemScale() const;
    bool hasQuestId(int quest) const;
    int getNumOfferedQuests() const { return offeredQuests.count(); }
    int getOfferedQuest(int index) const;
    // The first offered quest the local player holds and has finished; -1 when none.
    int findFinishedQuestForPlayer() const;
    int getMana() const { return power; }
    int getMaxMana() const { return maxPower; }
    void getFirstLink(int& number, int& tag) const { number = firstLinkEntnum, tag = firstLinkTag; }
    void getSecondLink(int& number, int& tag) const { number = secondLinkEntnum, tag = secondLinkTag; }
    bool usesMapShader() const { return alwaysUseMapShader || (useMapShaderWhenSolid && solid); }
    void startTimer(float duration, int type) { timerElapsed = 0.0f, timerDuration = duration, timerType = type; }
    float getTimerElapsed() const { return timerElapsed; }
    float getTimerDuration() const { return timerDuration; }
    int getTimerType() const { return timerType; }
    const VisibleItem& getVisibleItem(int location) const;
    // The solid entity solid types in mask, from the mask bits.
    static bool isInMask(const EntityBase& entity, int mask);

    // ---- Per frame, animation events and floating texts (EntityClientUpdate.cpp)
    // The floating texts one replica keeps; a new one past it pushes the oldest out.
    static constexpr int maxDamageTexts = 16;
    // Registers the class's animation event names and handlers once.
    static void registerAnimationEvents();
    static ClassInfo* getClassInfo() { return classInfo; }
    ClassInfo* getEventMap() const override { return classInfo; }
    void updateOrientation(float seconds, bool snap);
    void interpolatePosition(float seconds, bool snap);
    void restartFadeIn() { fadingIn = true, fadeAlpha = 0.0f; }
    float getAlpha() const override;
    bool isHidden() const;
    bool isGateActive() const;
    void handleAnimationMarkers(int animationIndex, AnimationMarkerKind kind, int markerFrame) override;
    void playDatabaseSound(const String& key);
    void addDamageText(const String& text);
    static DamageTextKind classifyDamageText(const String& text);
    static bool isDamageTextShown(DamageTextKind kind);
    ColorType getDamageTextColor(DamageTextKind kind) const;
    // Where each shown floating text stands, newest first, in interface units.
    void layoutDamageTexts(float anchorX, float baseY, const DamageTextMeasure& measure,
                           Array<PlacedDamageText>& out) const;
    void drawDamageEvents();
    void getShownStatusEffects(Array<StatusEffectClient*>& out) const;
    // Each effect's victim shader over a queued model (the body, or a body item).
    void queueVictimShaders(const ModelPlacement& placement, bool equipment);
    // The higher value of the items the player wears at a place and at its
    // pair (rings, jewelry); -1 when both are empty.
    static int getWornValueAt(const PlayerClient& player, int location);
    // The replica this one is attached to; null when free.
    EntityClient* getParent() const;
    // Longest chain of attachments followed; a longer one is taken as broken.
    static constexpr int maxAttachDepth = 16;
    // Whether attaching to that entity number would lead back to this replica
    // (or go deeper than maxAttachDepth): such a parent is refused.
    bool wouldAttachLoop(int parent) const;
    // The parent last refused, so that a server repeating it is told once.
    int32_t refusedAttachParent = -1;
    // Takes the model the server's handle names now (a handle named after the record was read).
    void refreshModel();
    bool isLocalPlayerEntity() const;
    bool isOtherHumanPlayer() const;
    // Stops the loops this replica's animation events started.
    void stopLoopSounds();

    // ---- Drawing, overlays and what the player can do (EntityClientDraw.cpp)
    // The loaded model; null while none is.
    ModelResource* getModelResource() const;
    // The skin the model is drawn with: a private copy when surfaces are
    // replaced, the entry's skin otherwise; null for the model's own.
    Skin* getDrawnSkin();
    Matrix3x3 getOrientation() const;
    // The model a click is measured against: a ground item's hand model at
    // its tag, any other replica's own at its place on the ground, turned by
    // its orientation. False while that model is not loaded.
    bool getSelectionModel(SelectionModel& out) const;
    void setRotationOverride(const Matrix3x3& rotation) { orientation = rotation, hasOrientation = true; }
    void getTransform(Position3& place, Matrix3x3& rotation) const { getTransformAt(0, place, rotation); }
    void getTagTransform(int tagIndex, Position3& place, Matrix3x3& rotation) const
    {
        getTagTransformAt(0, tagIndex, place, rotation);
    }
    int getAttachmentTagIndex(int slot, const String& tagName) const;
    void getAttachmentTagTransform(int slot, int tagIndex, Position3& place, Matrix3x3& rotation) const;
    void getWeaponTagTransform(Position3& place, Matrix3x3& rotation) const;
    virtual void renderModel();
    void draw(const Position3& place, const Matrix3x3& rotation);
    void drawOverlay();
    void drawHealthBar();
    // The bars drawOverlay shows, in interface units; false when none.
    bool getOverlayBars(const Vector2& anchor, float zoom, Array<OverlayBar>& out) const;
    ColorType getHealthBarColor() const;
    void drawName();
    // A height over the entity's feet in world units, given in overhead
    // units: the overhead height (64) is a figure's height, a tenth of a foot
    // each, so the overlay stands over the head whatever the world's scale.
    float overheadToWorld(float overheadUnits) const;
    bool isInLineOfSight() const;
    // Whether the interface names it on the ground on demand (items, monsters or both).
    bool shouldDrawOverlay(bool items, bool monsters) const;
    bool isHovered() const;
    float getPickScale() const;
    bool isEnemy(bool interactionTest) const;
    bool isFriendly() const;
    int getInteractionType(bool full, bool unused, bool allowHelpUse) const;
    bool canPickUp() const;
    // A ground item too poor to be worth a label: cheap against the player's
    // money and against what the player wears in its place.
    bool isCrappyItem() const;
    bool isAwaitingRescue() const;
    bool hasQuestForPlayer() const;
    bool hasDeliveryOrQuestForPlayer() const;
    // The first offered quest this entity is the subject of: its monster type is
    // the quest's first goal and the quest asks about it, or the quest asks its
    // giver. Such an entity asks the quest's question instead of offering it.
    QuestClient* getQuestStoodFor() const;
    bool hasQuestStoodFor() const { return getQuestStoodFor() != nullptr; }
    // The question of that quest and its answer of the index; empty when none.
    String getQuestName() const;
    String getQuestText(int index) const;
    // A quest item lying on the ground that belongs to the local player.
    bool isPlayersQuestItem() const;
    bool isInPlayersCovenant() const;
    bool belongsToOtherCovenant() const;
    // The colour of the entity's map marker (its topmost parent's); None for no marker.
    ColorType getMapColorType() const;
    // False when the entity has no map marker.
    bool getMapColor(Color& out) const;
    // Whether the entity gets a marker on the mini map, or on the world map.
    bool isShownOnMap(bool worldMap) const;
    bool hasQuestToHandIn() const;
    // A quest, a finished quest, a delivery, an escort or a rescue waits for the player here.
    bool hasSomethingForPlayer() const;
    const ResourceHandle* getOverheadIcon() const;
    // The tooltip: translation keys and colour codes. The second form writes
    // it into text, whose room a caller asking every frame keeps.
    String getHoverText(bool shortText, bool withPlayerName, bool yourCharacterTag, bool detailed) const;
    void getHoverText(String& text, bool shortText, bool withPlayerName, bool yourCharacterTag, bool detailed) const;
    void appendLockText(String& text, bool detailed) const;
    void appendTrapText(String& text, bool detailed) const;
    // Where models are queued; null queues nothing.
    static void setModelDrawing(ModelDrawing* drawing) { modelDrawing = drawing; }
    static ModelDrawing* getModelDrawing() { return modelDrawing; }

    // ---- Fields, public as the client game, the local player and the menus read them.
    LinkedList<DamageEvent> damageEvents;
    LinkedList<StatusEffectClient*> statusEffects;  // owned
    float timerElapsed = 0.0f;
    float timerDuration = 0.0f;
    int32_t timerType = 0;
    int32_t power = 0;
    int32_t maxPower = 0;
    int32_t classIndex = -1;
    CharacterClass* characterClass = nullptr;
    bool isNpc = false;
    NpcType npcType = NpcType::None;
    String npcTitle;
    bool npcGhost = false, npcRenegade = false, npcPrisoner = false, npcZarnsCursed = false, npcThief = false;
    bool isStash = false, isPlayerStash = false, isSharedStash = false, isBookshelf = false, isPedestal = false;
    bool isUsableObject = false;
    bool isToggleUsableObject = false, useOnlyWhenSolid = false, canAlwaysUseFromHelp = false, isLifeStone = false;
    bool isLocked = false;
    float lockPickChance = 0.0f;
    int32_t trapEntryId = -1;
    float perceptionChance = 0.0f;
    float disarmChance = 0.0f;
    int32_t level = 0;
    int32_t money = 0;
    int32_t happiness = 0;
    bool isNpcList = false, playerCanAttack = false, noDirectAttack = false, isGate = false, isTownGate = false;
    Position gateDestination = Position(-1, Vector2(0.0f, 0.0f));
    bool npcEquipmentFull = false;
    bool canRepairItems = false, isGuardVendor = false, isGambler = false, talks = false;
    // The entry's Vendor key (EntityBase's isVendor holds the server's flag of the update).
    bool entryIsVendor = false;
    bool inUiView = false;
    bool hasOrientation = false;
    Matrix3x3 orientation;
    bool displayHidden = false;
    bool isItem = false;
    int32_t itemRarity = 0;
    int32_t itemType = int32_t(ItemType::Other);
    int32_t itemValue = 0;
    int32_t moneyAmount = 1;
    int32_t monsterRarity = 0;
    ResourceHandle skinHandle;
    // Surface textures replaced on this replica's skin, by surface id; an
    // empty name keeps the skin's own.
    Array<String> skinSurfaceTextures;
    // The private skin they go into, remade when they or the skin under them change.
    std::unique_ptr<Skin> skinOverride;
    const Skin* skinOverrideBase = nullptr;
    Array<String> skinOverrideTextures;
    VisibleItem visibleItems[visibleItemCount];
    bool givesQuests = false;
    ResourceHandle questAvailableIcon;
    ResourceHandle questCompletedIcon;
    bool canBeRescued = false, canReceiveDelivery = false, canGiveDelivery = false, canBeEscorted = false;
    float iconHeight = 0.0f;
    Array<int> offeredQuests;
    // What the last update's list is read into; swapped in only when it is good.
    Array<int> offeredQuestsRead;
    bool linkActive = false;
    int32_t firstLinkEntnum = -1, firstLinkTag = -1, secondLinkEntnum = -1, secondLinkTag = -1;
    DatabaseEntry* questItemOwner = nullptr;
    DatabaseEntry* questItemOwnerArchetype = nullptr;
    String randomNameFile;
    // The generated name (monsters) or the chest's name; EntityBase's name is the local player's.
    String displayName;
    uint32_t nameSeed = 0;
    bool hideFromMiniMap = false, hideFromWorldMap = false, showAltHelp = false;
    Array<ResourceHandle> precachedResources;
    bool showBlip = true;
    bool drawShadow = true;
    float moveSpeed = 0.0f;
    MonsterArchetype* archetype = nullptr;
    MonsterType* monsterType = nullptr;
    bool drawIcons = true;
    float scaleMultiplier = 1.0f;
    bool fakeAttach = false;
    String textFile;
    float selectRadius = 0.0f;
    Vector2 selectSize;
    float selectSizeMult = 1.0f;
    bool isSecret = false;
    bool highlightOnHover = true;
    bool hideWhenOutOfSight = false;
    ResourceHandle mapShader;
    bool useMapShaderWhenSolid = false, alwaysUseMapShader = false, useDefaultMapShader = false;
    float turnSpeed = 0.0f;
    float angles[3] = {0.0f, 0.0f, 0.0f};
    Position moveStart = Position(-1, Vector2(0.0f, 0.0f));
    bool hasMoveTarget = false;
    Position moveTarget = Position(-1, Vector2(0.0f, 0.0f));
    bool interpolating = false;
    float moveRate = 0.0f;
    float fadeAlpha = 0.0f;
    bool fadingIn = true;
    float lightFade = 0.0f;
    bool inanimate = true;
    bool itemsCanChangeSkin = true;
    int32_t attackSpeed = 0;
    bool inCombat = false;
    // The server's restart count of the animation it plays.
    int32_t serverAnimationCounter = 0;
    // Set when the update started a server-controlled animation this frame.
    bool serverAnimationStarted = false;
    // Loop sounds its animation events started and did not stop.
    int32_t loopSoundsPlaying = 0;

protected:
    // The shared handle of the model the server last named; -1 when none.
    int32_t modelHandleIndex = -1;
    void readSentientKindData(PackedData& stream);
    void readActorKindData(PackedData& stream);
    ColorType getOwnMapColorType() const;
    void readGroundItemHand();
    void releaseResources();

    ResourceHandle modelReference;

private:
    // The transform walks up the attachments, depth counting the steps taken;
    // past maxAttachDepth a replica stands on its own place.
    void getTransformAt(int depth, Position3& place, Matrix3x3& rotation) const;
    void getTagTransformAt(int depth, int tagIndex, Position3& place, Matrix3x3& rotation) const;
    // The animation event handlers, in event-name order.
    static void registerAnimationEventNames();
    static void addAnimationEventHandlers();
    void onSound(Event* event);
    void onLoopSound(Event* event);
    void onStopLoopSound(Event* event);
    void onStartEffect(Event* event);
    void onStopEffect(Event* event);
    void onSpawnEffect(Event* event);
    void onStartBeam(Event* event);
    void onStopBeam(Event* event);
    void onStartSwipe(Event* event);
    void onStopSwipe(Event* event);
    void onStartClientModelSwipe(Event* event);
    void onStopClientModelSwipe(Event* event);
    void onStartAttachedSwipe(Event* event);
    void onStopAttachedSwipe(Event* event);
    void onPlayDatabaseSound(Event* event);
    void playEventSound(const String& name, bool loop);
    // body is the queued model's placement and index, null and -1 when it was not queued.
    void queueBodyItems(const ModelPlacement* body, int bodyIndex, float entityScale, float alpha, bool hovered,
                        int shadowType);

    static ClassInfo* classInfo;
    static ModelDrawing* modelDrawing;
};
