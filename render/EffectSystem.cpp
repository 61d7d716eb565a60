/*
 * Runs the effects' frame and owns their objects. Entry points put emitters, beams and swipes on
 * the running lists; update advances them in that order with one clamped time step and then moves
 * the finished ones to free lists, from which the take functions serve new effects first. draw
 * walks the same lists and queues surfaces without advancing anything. Questions about entities,
 * weather and pause go through the current environment, which falls back to a built-in quiet one,
 * so the pointer is never null.
 */
#include "render/EffectSystem.h"

#include <algorithm>
#include <cmath>

#include "client/ClientFrontEnd.h"
#include "foundation/Random.h"
#include "render/GraphicsSystem.h"
#include "sound/SoundSystem.h"
#include "ui/UISystem.h"

// Null before create and after destroy, so callers test it.
EffectSystem* EffectSystem::instance_ = nullptr;

// ---------------------------------------------------------------------------
// The quiet environment

void EffectEnvironment::getTagTransform(EffectEntity* /*entity*/, int /*tagIndex*/, Position3& position,
                                        Matrix3x3& orientation)
{
    position = Position3();
    orientation.setIdentity();
}

void EffectEnvironment::getAttachmentTagTransform(EffectEntity* entity, EquipedLocation /*slot*/, int tagIndex,
                                                  Position3& position, Matrix3x3& orientation)
{
    // Ignores the slot, so an environment that overrides only getTagTransform gets the same answer
    // for attachments.
    getTagTransform(entity, tagIndex, position, orientation);
}

bool EffectEnvironment::isPaused()
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
    // Without a client nothing counts as paused, and effects run on.
    return client && client->isPaused();
}

Vector2 EffectEnvironment::worldToScreen(const Position3& position)
{
    const ClientFrontEnd* client = ClientFrontEnd::instance();
    // Without a client the world's x and y stand in for the screen, which still gives
    // spawnParticle a usable angle.
    return client ? client->worldToScreenWithHeight(position, true) : Vector2(position.x, position.y);
}

bool EffectEnvironment::menusUsingEffects()
{
    UISystem* ui = UISystem::instance();
    return ui && ui->menusUsingEffects();
}

float EffectEnvironment::getEffectsDetail()
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    // 1 leaves spawn intervals and burst counts as the file gives them.
    return graphics ? graphics->getEffectsDetail() : 1.0f;
}

void EffectEnvironment::playSound(const ResourceHandle& sound, const Position3& position)
{
    if (SoundSystem* system = SoundSystem::instance())
        system->playSound(sound, -1, 0, false, position, 0.0f, 0.0f);
}

// Assigning a fresh object covers every field, including ones added later. The other pooled types
// are reset field by field in giveBack, where a new field has to be added by hand.
void Particle::reset()
{
    *this = Particle();
}

// ---------------------------------------------------------------------------
// Life

EffectSystem::EffectSystem() : quietEnvironment_(std::make_unique<EffectEnvironment>())
{
    // Set in the body because environment_ is declared before quietEnvironment_ and so would be
    // initialised while the pointer is still empty.
    environment_ = quietEnvironment_.get();
}

EffectSystem::~EffectSystem()
{
    // Swipes first: they point at particles.
    for (Swipe* swipe : swipes_)
        delete swipe;
    for (Swipe* swipe : freeSwipes_)
        delete swipe;
    for (Beam* beam : beams_)
        delete beam;
    for (Beam* beam : freeBeams_)
        delete beam;
    // Running emitters own their particles. Pooled emitters hold none, since giveBack empties
    // them, so each particle is deleted once, here or from the free list.
    for (Emitter* emitter : emitters_) {
        for (Particle* particle : emitter->particles)
            delete particle;
        delete emitter;
    }
    for (Emitter* emitter : freeEmitters_)
        delete emitter;
    for (Particle* particle : freeParticles_)
        delete particle;
}

void EffectSystem::create()
{
    // A second call keeps the existing system and its running effects.
    if (!instance_)
        instance_ = new EffectSystem();
}

void EffectSystem::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

void EffectSystem::registerProcessors()
{
    registerEffectProcessors();
}

void EffectSystem::attachToFrame(GraphicsSystem& graphics)
{
    // Captures nothing and looks the system up on each call, so the callback stays valid after
    // destroy and then draws nothing.
    graphics.frameSystems().drawEffects = [] {
        if (EffectSystem* effects = EffectSystem::instance())
            effects->draw();
    };
}

void EffectSystem::setEnvironment(EffectEnvironment* environment)
{
    // The caller's object is only pointed to and must stay alive until another one is set.
    environment_ = environment ? environment : quietEnvironment_.get();
}

// ---------------------------------------------------------------------------
// Entity checks

bool EffectSystem::qualifies(EffectEntity* entity, bool carrierTest)
{
    if (!entity || environment_->isPlayerTableCopy(entity))
        return false;
    if (!carrierTest)
        return true;
    EffectEntity* carrier = environment_->getCarrier(entity);
    // An entity without a carrier passes. The negated comparison also lets an alpha through that
    // is not a number.
    return !carrier || !(environment_->getAlpha(carrier) <= 0.0f);
}

bool EffectSystem::isVisible(EffectEntity* entity)
{
    if (!qualifies(entity, false))
        return false;
    // The carrier's alpha replaces that of the entity; the two are not combined.
    EffectEntity* carrier = environment_->getCarrier(entity);
    // A value that is no number counts as visible.
    return !(environment_->getAlpha(carrier ? carrier : entity) <= 0.0f);
}

// ---------------------------------------------------------------------------
// The frame

void EffectSystem::update(float elapsedSeconds)
{
    float dt = 0.0f;
    // While paused the step is 0 but the update still runs, so emitters keep following their tags
    // and finished effects are still removed. Otherwise a frame of 1.5 s counts as 0.25 s, and a
    // negative or non-finite time as 0.
    if (!environment_->isPaused() || environment_->menusUsingEffects())
        dt = std::clamp(std::isfinite(elapsedSeconds) ? elapsedSeconds : 0.0f, 0.0f, maxTimeStep);

    // Emitters go first: they move the particles whose tracks particle swipes follow, and may
    // start or stop such swipes before the swipe loop runs.
    for (size_t i = 0; i < emitters_.size(); ++i)
        updateEmitter(*emitters_[i], dt);
    for (size_t i = 0; i < beams_.size(); ++i)
        updateBeam(*beams_[i], dt);
    for (size_t i = 0; i < swipes_.size(); ++i)
        updateSwipe(*swipes_[i], dt);
    // Only after all three loops, so no list shrinks while it is being walked.
    removeDead();
}

void EffectSystem::draw()
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (RenderSurfaceQueue* queue = graphics ? graphics->getRenderSurfaces() : nullptr)
        draw(*queue);
}

void EffectSystem::draw(RenderSurfaceQueue& queue)
{
    for (Emitter* emitter : emitters_)
        drawEmitter(*emitter, queue);
    for (Beam* beam : beams_)
        drawBeam(*beam, queue);
    for (Swipe* swipe : swipes_)
        drawSwipe(*swipe, queue);
}

namespace {

// Moves every element for which dead answers true into the pool, keeping
// the order of the rest.
template <typename T, typename Dead, typename GiveBack>
void removeIf(Array<T*>& list, Dead dead, GiveBack giveBack)
{
    // kept never overtakes i, so a slot is overwritten only after its object was read. The
    // leftover tail is cut off at the end.
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        T* object = list[i];
        if (dead(*object))
            giveBack(object);
        else
            list[kept++] = object;
    }
    list.resize(kept);
}

}

void EffectSystem::removeDead()
{
    // A stopped emitter on a living entity stays, ready for a restart, and still counts towards
    // maxEmitters. Beams wait until they have faded out, swipes until their last segment is gone.
    removeIf(
        emitters_, [](Emitter& e) { return !e.active && !e.entity.get() && e.particles.empty(); },
        [this](Emitter* e) { giveBack(e); });
    removeIf(
        beams_, [](Beam& b) { return !b.active && b.fade <= 0.0f; }, [this](Beam* b) { giveBack(b); });
    removeIf(
        swipes_, [](Swipe& s) { return !s.active && s.segments.empty(); }, [this](Swipe* s) { giveBack(s); });
}

// ---------------------------------------------------------------------------
// Pools

Emitter* EffectSystem::takeEmitter()
{
    if (freeEmitters_.empty())
        return new Emitter();
    Emitter* emitter = freeEmitters_.back();
    freeEmitters_.pop_back();
    return emitter;
}

void EffectSystem::giveBack(Emitter* emitter)
{
    const EffectDefinition* definition = emitter->definition.get();
    const bool swipes = definition && !definition->swipeFile.empty();
    // The entity and the definition's swipe file are needed to find each particle's swipe, so this
    // loop comes before both are let go.
    for (Particle* particle : emitter->particles) {
        if (swipes)
            stopParticleSwipe(emitter->entity.get(), definition->swipeFile, particle);
        giveBack(particle);
    }
    emitter->particles.clear();
    emitter->entity = nullptr;
    emitter->tagName.clear();
    emitter->tagIndex = -1;
    emitter->fileName.clear();
    emitter->definition.release();
    emitter->spawnTimer = 0.0f;
    emitter->active = false;
    emitter->moved = false;
    emitter->color = Color(1.0f, 1.0f, 1.0f);
    emitter->lineTagIndex = -1;
    freeEmitters_.push_back(emitter);
}

Particle* EffectSystem::takeParticle()
{
    // Counts particles in use, not those in the pool. The caps are checked by spawnParticle, not
    // here.
    ++liveParticles_;
    if (freeParticles_.empty())
        return new Particle();
    Particle* particle = freeParticles_.back();
    freeParticles_.pop_back();
    return particle;
}

void EffectSystem::giveBack(Particle* particle)
{
    --liveParticles_;
    particle->reset();
    freeParticles_.push_back(particle);
}

Beam* EffectSystem::takeBeam()
{
    if (freeBeams_.empty()) {
        Beam* beam = new Beam();
        // A pooled beam got its seed when it was given back; a new one needs it now.
        beam->jitterSeed = Random::getUInt(0);
        return beam;
    }
    Beam* beam = freeBeams_.back();
    freeBeams_.pop_back();
    return beam;
}

void EffectSystem::giveBack(Beam* beam)
{
    beam->entity = nullptr;
    beam->active = false;
    // Back to full strength, since a beam arrives here faded to 0 and removeDead would take a
    // reused one as soon as it stopped.
    beam->fade = 1.0f;
    beam->tagName.clear();
    beam->tagIndex = -1;
    beam->fileName.clear();
    beam->definition.release();
    beam->color = Color(1.0f, 1.0f, 1.0f);
    beam->changeTimer = 0.0f;
    // Drawn anew so that a reused beam does not start from the seed of its previous use.
    beam->jitterSeed = Random::getUInt(0);
    freeBeams_.push_back(beam);
}

Swipe* EffectSystem::takeSwipe()
{
    if (freeSwipes_.empty())
        return new Swipe();
    Swipe* swipe = freeSwipes_.back();
    freeSwipes_.pop_back();
    return swipe;
}

void EffectSystem::giveBack(Swipe* swipe)
{
    swipe->entity = nullptr;
    // Dropped so that a pooled swipe keeps no pointer to a particle that may since serve another
    // emitter.
    swipe->particle = nullptr;
    swipe->kind = SwipeKind::Tag;
    swipe->active = false;
    swipe->recordTimer = 0.0f;
    swipe->slot = EquipedLocation::None;
    swipe->firstTagIndex = -1;
    swipe->secondTagIndex = -1;
    swipe->attachmentTagIndex = -1;
    swipe->definition.release();
    // clear keeps the room, so the next swipe records without allocating.
    swipe->segments.clear();
    freeSwipes_.push_back(swipe);
}
