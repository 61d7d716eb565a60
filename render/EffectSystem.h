#pragma once
// The client's particle, beam and swipe machinery. Replicas start and stop
// effects on the tags of their models; each frame the system moves every
// running effect with its entity, spawns, moves and ages particles by their
// definition file (EffectDefinition.h) and queues the results as particle,
// beam and swipe render surfaces. Everything comes from the system's own
// pools, so steady play allocates nothing per particle.
//
// Where the steps live: the entry points, the frame update and the pools in
// EffectSystem.cpp; emitters and particles in EffectEmitter.cpp; beams and
// swipes in EffectBeamSwipe.cpp.

#include <cstdint>
#include <memory>

#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/Matrix.h"
#include "foundation/Position.h"
#include "foundation/ResourceManager.h"
#include "foundation/SafePtr.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "render/EffectDefinition.h"
#include "render/RenderSurface.h"
#include "rules/GameEnums.h"

class GraphicsSystem;
class Shader;

// The replica an effect belongs to. The system keeps it only as a weak
// reference and asks everything else of it through EffectEnvironment; the
// client's entity replica is one.
using EffectEntity = SafeClass;

// The two ends an effect-link entity names: entity numbers and tag indices.
struct EffectLinks {
    int32_t firstEntity = -1;
    int32_t firstTag = -1;
    int32_t secondEntity = -1;
    int32_t secondTag = -1;
};

// What the effect system asks of the replicas, the client and the other
// systems. Each answer here is the quiet one a client without those
// systems gets.
class EffectEnvironment {
public:
    virtual ~EffectEnvironment() = default;

    // The client's replicas answer these (client/ReplicaEffectEnvironment.h):
    // the carrier is the replica it is attached to, and a tag index of -1
    // gives the entity's own place and orientation.
    virtual EffectEntity* getCarrier(EffectEntity* /*entity*/) { return nullptr; }
    virtual void getTagTransform(EffectEntity* entity, int tagIndex, Position3& position, Matrix3x3& orientation);
    virtual int getTagIndex(EffectEntity* /*entity*/, const String& /*tagName*/) { return -1; }
    virtual int getAttachmentTagIndex(EffectEntity* /*entity*/, EquipedLocation /*slot*/, const String& /*tagName*/)
    {
        return -1;
    }
    virtual void getAttachmentTagTransform(EffectEntity* entity, EquipedLocation slot, int tagIndex,
                                           Position3& position, Matrix3x3& orientation);
    virtual float getAlpha(EffectEntity* /*entity*/) { return 1.0f; }
    virtual bool isDead(EffectEntity* /*entity*/) { return false; }
    virtual bool isHidden(EffectEntity* /*entity*/) { return false; }
    // False when the entity links nothing.
    virtual bool getLinks(EffectEntity* /*entity*/, EffectLinks& /*links*/) { return false; }
    // The colour of the item rarity of an item on the ground.
    virtual Color getItemRarityColor(EffectEntity* /*entity*/) { return Color(0); }
    virtual Color getCovenantColor(EffectEntity* /*entity*/) { return Color(0); }

    // The entity-table copy of the local player (drawn through its own
    // replica), the entity of a number and the entity attached at a tag;
    // where a place falls on the interface's screen.
    virtual bool isPlayerTableCopy(EffectEntity* /*entity*/) { return false; }
    virtual EffectEntity* getEntity(int /*number*/) { return nullptr; }
    virtual EffectEntity* findAttachedEntity(EffectEntity* /*entity*/, int /*tagIndex*/) { return nullptr; }
    virtual Vector2 worldToScreen(const Position3& position);

    // The client front end's pause.
    virtual bool isPaused();
    // A shown menu draws effects of its own.
    virtual bool menusUsingEffects();
    // The client game's weather on the player's level, and the season.
    virtual float getWeatherIntensity() { return 0.0f; }
    virtual Vector2 getWeatherWind() { return Vector2(); }
    virtual bool isWinter() { return false; }
    // r_effectsDetail.
    virtual float getEffectsDetail();
    // Once, owned by nobody, at the place.
    virtual void playSound(const ResourceHandle& sound, const Position3& position);
};

// One particle.
struct Particle {
    // Set at birth: the first regular update only clears it.
    bool skip = false;
    float age = 0.0f;
    float scale = 1.0f;
    float width = 0.0f;
    float height = 0.0f;
    float alpha = 1.0f;
    Position3 position;
    // Degrees, kept in [0, 360).
    float rotation = 0.0f;
    Vector3 velocity;
    // Degrees per second.
    Vector3 angularVelocity;
    Color color{1.0f, 1.0f, 1.0f};
    int32_t bounces = 0;
    bool flat = false;

    void reset();
};

// A handle to a definition with its record's address kept while no effect
// file was loaded or deleted since, so the frame does not ask the manager
// for every effect.
template <typename T>
class DefinitionRef {
public:
    ResourceHandle handle;

    const T* get()
    {
        const uint32_t generation = EffectFileResource::generation();
        if (!resolved_ || generation != generation_) {
            record_ = handle.isValid() ? dynamic_cast<const T*>(handle.getResource()) : nullptr;
            generation_ = generation;
            resolved_ = true;
        }
        return record_;
    }
    void acquire(const String& fileName)
    {
        handle.loadResource(fileName);
        resolved_ = false;
    }
    void release()
    {
        handle.release();
        record_ = nullptr;
        resolved_ = false;
    }

private:
    const T* record_ = nullptr;
    uint32_t generation_ = 0;
    bool resolved_ = false;
};

// One per entity, effect file and tag.
struct Emitter {
    // Owned; given back to the pool when they expire.
    Array<Particle*> particles;
    SafePtr<EffectEntity> entity;
    String tagName;
    // -1: the entity's own origin and orientation.
    int32_t tagIndex = -1;
    // Without the "Effects" folder.
    String fileName;
    DefinitionRef<EffectDefinition> definition;
    // Seconds owed to continuous spawning.
    float spawnTimer = 0.0f;
    Position3 previousPosition;
    Position3 position;
    Matrix3x3 previousOrientation;
    Matrix3x3 orientation;
    // The tag moved or turned in this frame's transform update.
    bool moved = false;
    // Spawning continuously.
    bool active = false;
    // Fixed at creation for colours from the item rarity or the covenant.
    Color color{1.0f, 1.0f, 1.0f};
    int32_t lineTagIndex = -1;
};

struct Beam {
    SafePtr<EffectEntity> entity;
    String tagName;
    int32_t tagIndex = -1;
    String fileName;
    DefinitionRef<BeamDefinition> definition;
    bool active = false;
    // 1 at creation, falling to 0 after a stop.
    float fade = 1.0f;
    Position3 start;
    Position3 end;
    Vector3 randomEndOffset;
    Color color{1.0f, 1.0f, 1.0f};
    uint32_t jitterSeed = 0;
    float changeTimer = 0.0f;
};

enum class SwipeKind : int32_t {
    // Two tags of the entity's model, or of the model in an equipment slot.
    Tag,
    // Two tags of the entity attached to this one at a tag.
    Attached,
    // The track of one particle.
    Particle,
};

struct Swipe {
    DefinitionRef<SwipeDefinition> definition;
    SafePtr<EffectEntity> entity;
    SwipeKind kind = SwipeKind::Tag;
    // Not owned; null once the swipe stops.
    Particle* particle = nullptr;
    String fileName;
    String firstTagName;
    int32_t firstTagIndex = -1;
    String secondTagName;
    int32_t secondTagIndex = -1;
    String attachmentTagName;
    int32_t attachmentTagIndex = -1;
    bool active = false;
    float recordTimer = 0.0f;
    // Newest first; the array keeps its room when the swipe goes back to its pool.
    Array<Line3d> segments;
    EquipedLocation slot = EquipedLocation::None;
};

class EffectSystem {
public:
    // The caps that keep a definition or a skill that spawns without end
    // from taking the frame down: past them nothing more is spawned or made.
    static constexpr int maxParticles = 20000;
    static constexpr int maxParticlesPerEmitter = 1000;
    static constexpr int maxEmitters = 1000;
    static constexpr int maxSwipeSegments = 256;
    // The longest step a frame gives the effects, in seconds.
    static constexpr float maxTimeStep = 0.25f;

    static void create();
    static void destroy();
    static EffectSystem* instance() { return instance_; }

    // Registers the ".eff", ".bem" and ".swp" processors.
    void registerProcessors();
    // Has the frame draw the effects after the world.
    void attachToFrame(GraphicsSystem& graphics);

    // Not owned; null gives back the quiet one.
    void setEnvironment(EffectEnvironment* environment);
    EffectEnvironment& environment() { return *environment_; }

    // Per frame.
    void update(float elapsedSeconds);
    // Queues the surfaces into the graphics system's frame.
    void draw();
    void draw(RenderSurfaceQueue& queue);

    // Entry points; files are given with their extension ("rain.eff") and
    // looked up under "Effects".
    void startEffect(EffectEntity* entity, const String& fileName, const String& tagName);
    void stopEffect(EffectEntity* entity, const String& fileName, const String& tagName);
    void spawnEffect(EffectEntity* entity, const String& fileName, const String& tagName);
    void startBeam(EffectEntity* entity, const String& fileName, const String& tagName);
    void stopBeam(EffectEntity* entity, const String& fileName, const String& tagName);
    void startSwipe(EffectEntity* entity, const String& fileName, const String& firstTag, const String& secondTag,
                    const String& slotName);
    void stopSwipe(EffectEntity* entity, const String& fileName, const String& firstTag, const String& secondTag,
                   const String& slotName);
    void startAttachedSwipe(EffectEntity* entity, const String& fileName, const String& firstTag,
                            const String& secondTag, const String& attachmentTag);
    void stopAttachedSwipe(EffectEntity* entity, const String& fileName, const String& firstTag,
                           const String& secondTag, const String& attachmentTag);

    // What runs, for the tests and the counters.
    const Array<Emitter*>& getEmitters() const { return emitters_; }
    const Array<Beam*>& getBeams() const { return beams_; }
    const Array<Swipe*>& getSwipes() const { return swipes_; }
    int getLiveParticleCount() const { return liveParticles_; }
    Emitter* findEmitter(EffectEntity* entity, int tagIndex, const String& fileName);

    // The entity checks: not null and not the local player's table copy;
    // with the carrier test its carrier is not faded out.
    bool qualifies(EffectEntity* entity, bool carrierTest);
    // Qualifies, and the carrier (or the entity itself) has an alpha above 0.
    bool isVisible(EffectEntity* entity);

private:
    EffectSystem();
    ~EffectSystem();

    // Emitters and particles (EffectEmitter.cpp).
    Emitter* findOrCreateEmitter(EffectEntity* entity, const String& fileName, const String& tagName);
    void updateEmitter(Emitter& emitter, float dt);
    void updateEmitterTransform(Emitter& emitter);
    void spawnParticles(Emitter& emitter, const EffectDefinition& definition);
    void spawnBurst(Emitter& emitter);
    Particle* spawnParticle(Emitter& emitter, const EffectDefinition& definition);
    void updateParticle(Emitter& emitter, Particle& particle, float dt, const EffectDefinition& definition,
                        EffectEntity* carrier);
    void expireParticles(Emitter& emitter, const EffectDefinition* definition);
    void drawEmitter(Emitter& emitter, RenderSurfaceQueue& queue);
    Vector3 weaponOffset(EffectEntity* entity, const Position3& from, bool needTag);

    // Beams and swipes (EffectBeamSwipe.cpp).
    void updateBeam(Beam& beam, float dt);
    void drawBeam(Beam& beam, RenderSurfaceQueue& queue);
    Swipe* findTagSwipe(EffectEntity* entity, int first, int second, EquipedLocation slot, const String& fileName);
    Swipe* findAttachedSwipe(EffectEntity* entity, int first, int second, int attachment, const String& fileName);
    Swipe* findParticleSwipe(EffectEntity* entity, const Particle* particle, const String& fileName);
    Swipe* makeSwipe(EffectEntity* entity, const String& fileName);
    void startParticleSwipe(EffectEntity* entity, const String& fileName, Particle* particle);
    void stopParticleSwipe(EffectEntity* entity, const String& fileName, const Particle* particle);
    void stopSwipeObject(Swipe& swipe);
    void updateSwipe(Swipe& swipe, float dt);
    void drawSwipe(Swipe& swipe, RenderSurfaceQueue& queue);
    // The attached entity and the two tag indices of an attached swipe; false when there is none.
    bool findAttachment(EffectEntity* entity, const String& firstTag, const String& secondTag,
                        const String& attachmentTag, int& attachmentIndex, int& first, int& second);

    // Pools (EffectSystem.cpp): taking makes an object when the pool is
    // empty; giving back resets it.
    Emitter* takeEmitter();
    void giveBack(Emitter* emitter);
    Particle* takeParticle();
    void giveBack(Particle* particle);
    Beam* takeBeam();
    void giveBack(Beam* beam);
    Swipe* takeSwipe();
    void giveBack(Swipe* swipe);
    void removeDead();

    EffectEnvironment* environment_ = nullptr;
    std::unique_ptr<EffectEnvironment> quietEnvironment_;

    Array<Emitter*> emitters_;
    Array<Beam*> beams_;
    Array<Swipe*> swipes_;
    Array<Emitter*> freeEmitters_;
    Array<Particle*> freeParticles_;
    Array<Beam*> freeBeams_;
    Array<Swipe*> freeSwipes_;
    int liveParticles_ = 0;

    static EffectSystem* instance_;
};
