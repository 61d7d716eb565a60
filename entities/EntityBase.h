#pragma once
// What every thing standing in the world shares on the server and in the
// client's mirror: place, facing, solidity, health, covenant, light, scale
// and alpha, the model with its animation state machine, the attachment link,
// the surface mask and the two flag words. The virtual questions that the
// rest of the game asks any entity have harmless answers here.

#include <cstdint>

#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/EventSystem.h"
#include "foundation/Position.h"
#include "foundation/Stats.h"
#include "foundation/String.h"
#include "game/GameLinks.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"

enum class AnimationPlayMode : int32_t {
    PlayOnce,
    Loop,
    HoldLastFrame,
};

enum class AnimationMarkerKind : int32_t {
    Frame,
    Entry,
    Exit,
};

// Bits of the replicated flag word.
namespace EntityFlags {
constexpr uint32_t HideModel = 0x1;
constexpr uint32_t TakeNoDamage = 0x2;
constexpr uint32_t Escorted = 0x100;
constexpr uint32_t HeldByQuest = 0x200;
constexpr uint32_t Hidden = 0x400;
}

class EntityBase : public Listener {
public:
    static constexpr int surfaceCount = 8;

    EntityBase();
    ~EntityBase() override;
    EntityBase(const EntityBase&) = delete;
    EntityBase& operator=(const EntityBase&) = delete;

    // Where animation data comes from (the model files); null: no model has animations.
    static void setModelCatalog(ModelCatalog* catalog) { modelCatalog = catalog; }
    static ModelCatalog* getModelCatalog() { return modelCatalog; }

    // Placement.
    virtual void setPosition(const Position& value);
    void setGridPosition(const Position& value);
    const Position& getPosition() const { return position; }
    const Position& getGridPosition() const { return gridPosition; }
    void setAttachPoint(int parent, int tag) { attachParent = parent, attachTag = tag; }
    void getAttachPoint(int& parent, int& tag) const { parent = attachParent, tag = attachTag; }
    int getFacing() const { return facing; }
    void setFacing(int value) { facing = value; }
    void turnTowards(const Position& target, bool away);
    void turnTowardsEntity(const EntityBase* other, bool away);

    // Light.
    void setLight(const Color& color, float falloff) { lightColor = color, lightFalloff = falloff; }
    void getLight(Color& color, float& falloff) const { color = lightColor, falloff = lightFalloff; }

    // Health and distances.
    bool isAlive() const { return maxHealth >= 1 && health >= 1; }
    bool isDead() const { return maxHealth >= 1 && health <= 0; }
    bool isCorpse() const { return isDead() && !isInanimate() && !isPet(); }
    // 1e10 for null; with edgeToEdge both radii come off (may be negative).
    float distanceTo(const EntityBase* other, bool edgeToEdge) const;
    // Without a skill: the edge-to-edge distance is below two grid cells.
    bool isInAttackRange(const EntityBase* target) const;
    float getDps() const;

    // Sight and solidity.
    bool blocksSight(bool ignoreSolidity) const;
    void setSolidType(const String& name);

    // State bits (bit 27 is never set or cleared this way).
    void setStateFlag(int bit, bool on);
    bool hasStateFlag(int bit) const { return bit >= 0 && bit < 32 && (stateFlags >> bit) & 1u; }
    void addStateFlags(uint32_t mask) { stateFlags |= mask; }
    void setStateFlags(uint32_t word) { stateFlags = word; }
    uint32_t getStateFlags() const { return stateFlags; }
    void clearStateFlags() { stateFlags = 0; }

    // Surfaces.
    void setSurfaceVisible(int index, bool visible);
    const Array<bool>& getSurfaceMask() const { return surfaceMask; }
    void setSurfaceMask(const Array<bool>& mask);
    // The first 32 surfaces' visibility as bits, kept with the mask for the
    // server's records (a walk of the bit vector costs as much as the rest).
    uint32_t getFirstSurfaceBits() const { return firstSurfaceBits; }

    // Model and animation.
    void setModel(const String& name);
    void setModelHandle(int handle);
    int getModel() const { return model; }
    const String& getModelFile() const { return modelFile; }
    int getTagIndex(const String& name) const;
    bool setAnimation(int index, AnimationPriority priority, AnimationPlayMode mode, bool force,
                      bool overrideUnlessClientSide);
    bool playAnimation(const String& name, AnimationPriority priority, AnimationPlayMode mode, bool force,
                       bool overrideUnlessClientSide);
    void endAnimation();
    void stopAnimation(const String& name);
    int findAnimation(const String& name) const;
    const AnimationInfo* getAnimationData(int index) const;
    const AnimationInfo* getAnimationDataByName(const String& name) const;
    bool isAnimationPlaying(const String& name) const;
    bool isAnimationOver(int index) const { return animationFinished || index != animation; }
    int getAnimation() const { return animation; }
    AnimationPlayMode getPlayMode() const { return playMode; }
    AnimationPriority getAnimationPriority() const { return animationPriority; }
    float getAnimationFrame() const { return frame; }
    bool isAnimationJustStarted() const { return animationJustStarted; }
    bool isAnimationFinished() const { return animationFinished; }
    void setAnimationFrame(float value) { frame = value; }
    void clearAnimationPriority() { animationPriority = AnimationPriority::None; }
    void freezeAnimation() { animationFrozen = true; }
    void unfreezeAnimation() { animationFrozen = false; }
    int getBlendAnimation() const { return animationFrozen ? animation : previousAnimation; }
    int getAnimationCounter() const { return animationCounter; }

    // The virtual questions, with the base answers.
    virtual float getScale() const { return scale; }
    virtual void unloadModel() {}
    // Loads path; the handle of the loaded model, -1 when none.
    virtual int loadModel(const String& path)
    {
        (void)path;
        return -1;
    }
    virtual bool isActive() const { return true; }
    virtual void think(float seconds);
    virtual Stats* getStats() { return nullptr; }
    virtual int getStat(CharacterStat stat)
    {
        (void)stat;
        return 0;
    }
    virtual bool canAnimate() const { return true; }
    virtual void handleAnimationMarkers(int /*animationIndex*/, AnimationMarkerKind /*kind*/, int /*frame*/) {}
    virtual float getAlpha() const { return alpha; }
    virtual bool canAttack(const EntityBase* target) const
    {
        (void)target;
        return true;
    }
    virtual bool canBeAttacked() const { return true; }
    virtual bool canTurn() const { return true; }
    virtual bool canMove() const { return false; }
    virtual bool canFly() const { return false; }
    virtual NpcType getNpcType() const { return NpcType::None; }
    virtual float getMoveSpeed() const { return 0.0f; }
    virtual void playIdleAnimation();
    virtual bool isLockable() const { return false; }
    virtual bool isInanimate() const { return true; }
    virtual bool isPet() const { return false; }
    virtual bool canBeStunned() const { return true; }

    // Fields, public as the replicas and the update read and write them.
    // Those every tick reads of nearly every entity stand together, so that
    // a search or a think touches few of its cache lines: the timers, then
    // what searches and collisions read, then the animation a think advances.
    Timers timers;
    Position position;
    Position gridPosition;
    float radius = 0.0f;
    bool solid = true;
    int32_t solidType = int32_t(SolidType::Normal);
    uint32_t stateFlags = 0;
    uint32_t flags = 0;
    int32_t model = -1;
    int32_t previousAnimation = -1;
    float previousFrame = 0.0f;
    int32_t animation = -1;
    float frame = 0.0f;
    int32_t numFrames = 0;
    AnimationPriority animationPriority = AnimationPriority::None;
    float fps = 0.0f;
    bool matchMoveSpeed = false;
    float animationMoveSpeed = 0.0f;
    bool animationJustStarted = false;
    AnimationPlayMode playMode = AnimationPlayMode::PlayOnce;
    int32_t markerAnimation = -1;
    float markerFrame = -1.0f;
    bool animationFrozen = false;
    bool animationFinished = false;
    bool holdingLastFrame = false;
    int32_t animationCounter = 0;
    int32_t facing = int32_t(SimpleDirection::West);
    float height = 0.0f;
    String name;
    int32_t entityNumber = -1;
    int32_t savedNumber = -1;
    int32_t maxHealth = 0;
    int32_t health = 0;
    int32_t covenantId = -1;
    Color lightColor;
    float lightFalloff = 0.0f;
    Vector2 lightOffset;
    bool isVendor = false;
    float scale = 1.0f;
    String modelFile;
    String animationName;
    float overlayHeight = 0.0f;
    float alpha = 1.0f;
    int32_t attachParent = -1;
    int32_t attachTag = -1;
    bool questEntity = false;
    bool alwaysBlocksSight = false;

protected:
    // Written through the surface operations above, or in place by a replica
    // that then refreshes the bits.
    Array<bool> surfaceMask;
    void refreshSurfaceBits();
    void advanceAnimation(float seconds);
    void runAnimationMarkers();

private:
    static ModelCatalog* modelCatalog;
    uint32_t firstSurfaceBits = 0;
};
