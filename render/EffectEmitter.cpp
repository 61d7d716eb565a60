// Emitters and their particles: creating an emitter, its transform, the
// continuous spawning and bursts, one particle's birth and update, expiry
// and drawing.

#include <cmath>

#include "foundation/FileSystem.h"
#include "foundation/Geometry.h"
#include "foundation/Random.h"
#include "render/EffectSystem.h"
#include "render/Shader.h"
#include "render/TextureResource.h"

namespace {

// Draws from random stream 0, the stream RandomValue also uses, so adding, dropping or reordering
// a call shifts every later draw from it.
float randomUnit()
{
    return Random::getFloatRange(0.0f, 1.0f, 0);
}

Vector3 normalized(Vector3 v)
{
    v.normalize();
    return v;
}

// Exact comparison on purpose: the slightest turn has to count, because linked particles are
// carried along only when the emitter is marked as moved.
bool sameOrientation(const Matrix3x3& a, const Matrix3x3& b)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (a.m[row][column] != b.m[row][column])
                return false;
    return true;
}

// The row vector v times m.
Vector3 turn(const Vector3& v, const Matrix3x3& m)
{
    return m.transposeMultiply(v);
}

// Folds a result of 360 or more to 0, so that Particle::rotation stays below 360.
float wrapDegrees(float angle)
{
    float result = Math::normalizeAngle(angle);
    return result >= 360.0f ? 0.0f : result;
}

}

// ---------------------------------------------------------------------------
// Entry points

Emitter* EffectSystem::findEmitter(EffectEntity* entity, int tagIndex, const String& fileName)
{
    // Matches on the tag index, not the tag name, so two names that resolve to the same index
    // share one emitter. The file name is compared as a std::string, so case counts.
    for (Emitter* emitter : emitters_)
        if (emitter->entity.get() == entity && emitter->tagIndex == tagIndex &&
            static_cast<const std::string&>(emitter->fileName) == static_cast<const std::string&>(fileName))
            return emitter;
    return nullptr;
}

// Gives the one emitter for this entity, tag and file, or null at the cap. A new emitter comes
// back inactive: startEffect switches it on, while spawnEffect only bursts from it. It stays
// listed for reuse until its entity is gone.
Emitter* EffectSystem::findOrCreateEmitter(EffectEntity* entity, const String& fileName, const String& tagName)
{
    const int tagIndex = environment_->getTagIndex(entity, tagName);
    if (Emitter* emitter = findEmitter(entity, tagIndex, fileName))
        return emitter;
    // Tested after the search, so effects that already have an emitter can still be restarted when
    // the list is full.
    if (int(emitters_.size()) >= maxEmitters)
        return nullptr;

    Emitter* emitter = takeEmitter();
    emitter->entity = entity;
    emitter->tagName = tagName;
    emitter->tagIndex = tagIndex;
    // Kept without the folder, because findEmitter compares it with the name the callers pass in.
    emitter->fileName = fileName;
    emitter->definition.acquire(FileSystem::prependDirectory("Effects", fileName));
    // Looked up once, here. Item rarity wins when a definition asks for both colours, and a later
    // reload of the file changes neither the colour nor the line tag.
    if (const EffectDefinition* definition = emitter->definition.get()) {
        if (definition->colorFromItemType)
            emitter->color = environment_->getItemRarityColor(entity);
        else if (definition->colorFromCovenant)
            emitter->color = environment_->getCovenantColor(entity);
        if (definition->hasLine)
            emitter->lineTagIndex = environment_->getTagIndex(entity, definition->lineTag);
    }
    emitters_.push_back(emitter);
    return emitter;
}

void EffectSystem::startEffect(EffectEntity* entity, const String& fileName, const String& tagName)
{
    // No carrier test here: an effect started under a faded-out carrier is still switched on, and
    // spawnParticles checks visibility every frame, so it begins once the carrier shows.
    if (!qualifies(entity, false))
        return;
    if (Emitter* emitter = findOrCreateEmitter(entity, fileName, tagName))
        emitter->active = true;
}

// Only ends continuous spawning; particles already born live out their age. It tests for null
// alone, not qualifies, so an effect can be stopped even after its entity ceased to qualify.
void EffectSystem::stopEffect(EffectEntity* entity, const String& fileName, const String& tagName)
{
    if (!entity)
        return;
    if (Emitter* emitter = findEmitter(entity, environment_->getTagIndex(entity, tagName), fileName))
        emitter->active = false;
}

void EffectSystem::spawnEffect(EffectEntity* entity, const String& fileName, const String& tagName)
{
    // A burst has no later visibility check, so the carrier's alpha is tested now.
    if (!qualifies(entity, true))
        return;
    if (Emitter* emitter = findOrCreateEmitter(entity, fileName, tagName))
        spawnBurst(*emitter);
}

// ---------------------------------------------------------------------------
// The emitter's frame

void EffectSystem::updateEmitterTransform(Emitter& emitter)
{
    // Cleared before the entity test: once the entity is gone the emitter rests at its last place,
    // and its remaining particles go on moving around that point.
    emitter.moved = false;
    EffectEntity* entity = emitter.entity.get();
    if (!entity)
        return;
    // Must be saved before the environment overwrites them; updateParticle needs both the old and
    // the new transform to carry linked particles along.
    emitter.previousPosition = emitter.position;
    emitter.previousOrientation = emitter.orientation;
    environment_->getTagTransform(entity, emitter.tagIndex, emitter.position, emitter.orientation);
    const Position3& a = emitter.position;
    const Position3& b = emitter.previousPosition;
    emitter.moved = a.level != b.level || a.x != b.x || a.y != b.y || a.z != b.z ||
                    !sameOrientation(emitter.orientation, emitter.previousOrientation);
}

void EffectSystem::updateEmitter(Emitter& emitter, float dt)
{
    // With the entity gone nothing new spawns, and removeDead can take the emitter back as soon as
    // its last particle expires.
    if (!emitter.entity.get())
        emitter.active = false;
    updateEmitterTransform(emitter);
    const EffectDefinition* definition = emitter.definition.get();
    if (!definition) {
        // Without a definition nothing spawns, moves or draws; particles of
        // a definition that went away with a reload go back to the pool.
        expireParticles(emitter, nullptr);
        return;
    }
    if (emitter.active)
        emitter.spawnTimer += dt;
    // Runs after the transform update, so particles are born at this frame's place, and before the
    // loop below, which clears their skip mark instead of ageing them a second time.
    spawnParticles(emitter, *definition);

    EffectEntity* entity = emitter.entity.get();
    EffectEntity* carrier = entity ? environment_->getCarrier(entity) : nullptr;
    for (Particle* particle : emitter.particles) {
        if (particle->skip)
            particle->skip = false;
        else
            updateParticle(emitter, *particle, dt, *definition, carrier);
    }
    // Last, so that a particle whose age was pushed to maxAge by a touch or a bounce leaves in the
    // same update and is not drawn again.
    expireParticles(emitter, definition);
}

// Packs the survivors to the front of the array in their old order and cuts off the rest. A null
// definition expires every particle.
void EffectSystem::expireParticles(Emitter& emitter, const EffectDefinition* definition)
{
    const bool swipes = definition && !definition->swipeFile.empty();
    size_t kept = 0;
    for (size_t i = 0; i < emitter.particles.size(); ++i) {
        Particle* particle = emitter.particles[i];
        if (!definition || particle->age >= definition->maxAge) {
            // The swipe holds a bare pointer to the particle, so it is stopped before the particle
            // goes to the pool, where it is reset and may be reused.
            if (swipes)
                stopParticleSwipe(emitter.entity.get(), definition->swipeFile, particle);
            giveBack(particle);
        } else {
            emitter.particles[kept++] = particle;
        }
    }
    emitter.particles.resize(kept);
}

void EffectSystem::spawnParticles(Emitter& emitter, const EffectDefinition& definition)
{
    EffectEntity* entity = emitter.entity.get();
    if (!emitter.active || !isVisible(entity) || definition.spawnInterval <= 0.0f)
        return;
    // A long pause owes at most one lifetime of particles.
    emitter.spawnTimer = std::min(emitter.spawnTimer, definition.maxAge);

    EffectEntity* carrier = environment_->getCarrier(entity);
    // A dead carrier halts spawning but leaves the owed time in place, whereas a hidden one drops
    // it, so nothing is made up for when it shows again.
    if (definition.hideWhenParentDead && carrier && environment_->isDead(carrier))
        return;
    if (definition.hideWhenParentHidden && carrier && environment_->isHidden(carrier)) {
        emitter.spawnTimer = 0.0f;
        return;
    }

    float interval = definition.spawnInterval;
    const float detail = environment_->getEffectsDetail();
    // Lower detail stretches the interval: 0.1 s at detail 0.5 becomes 0.2 s. The test keeps a
    // detail of 0 out of the division.
    if (detail > 0.0f)
        interval /= detail;
    // The two season flags are consulted only inside this branch; without the weather multiplier
    // they have no effect on spawning.
    if (definition.spawnRateMultWeather) {
        float weather = environment_->getWeatherIntensity();
        const bool winter = environment_->isWinter();
        if (definition.onlyInNonFreezingWeather && winter)
            weather = 0.0f;
        if (definition.onlyInFreezingWeather && !winter) {
            emitter.spawnTimer = 0.0f;
            return;
        }
        // Written as a negation so that a value that is not a number also ends here rather than
        // reaching the division.
        if (!(weather > 0.0f)) {
            emitter.spawnTimer = 0.0f;
            return;
        }
        interval /= weather;
    }

    // With 0.35 s owed and an interval of 0.1 s, three particles are born. The first is advanced
    // by the 0.25 s left after it, the second by 0.15 s, and the third, with 0.05 s left, not at
    // all; that rest carries over to the next frame.
    while (emitter.spawnTimer > interval) {
        Particle* particle = spawnParticle(emitter, definition);
        if (!particle) {
            // At a cap the backlog is dropped, so a tiny interval cannot spin here.
            emitter.spawnTimer = 0.0f;
            break;
        }
        emitter.spawnTimer -= interval;
        // Born earlier in the frame: it has lived the rest of it already.
        if (emitter.spawnTimer > interval)
            updateParticle(emitter, *particle, emitter.spawnTimer, definition, carrier);
    }
}

void EffectSystem::spawnBurst(Emitter& emitter)
{
    // The emitter may have been made or taken from the pool a moment ago, so its position is
    // fetched before any particle is placed.
    updateEmitterTransform(emitter);
    const EffectDefinition* definition = emitter.definition.get();
    if (!definition)
        return;
    // Rounding up keeps small bursts alive at low detail: 3 particles at detail 0.25 give 0.75,
    // hence 1.
    const float count = std::ceil(float(definition->spawnCount) * environment_->getEffectsDetail());
    if (!(count > 0.0f))
        return;
    // Compared as a float before the conversion, since turning a float too large for int into one
    // is undefined.
    const int particles = count < float(maxParticlesPerEmitter) ? int(count) : maxParticlesPerEmitter;
    for (int i = 0; i < particles; ++i)
        if (!spawnParticle(emitter, *definition))
            break;
}

// ---------------------------------------------------------------------------
// One particle

Vector3 EffectSystem::weaponOffset(EffectEntity* entity, const Position3& from, bool needTag)
{
    // Measures from the given place to the "bladeTop" tag of whatever is in the primary hand of
    // the carrier, or of the entity itself when nothing carries it. The distance comes back in x
    // alone. With needTag set, a missing tag yields a zero vector, which changes nothing in the
    // caller.
    EffectEntity* carrier = environment_->getCarrier(entity);
    EffectEntity* holder = carrier ? carrier : entity;
    const int tag = environment_->getAttachmentTagIndex(holder, EquipedLocation::HandPrimary, "bladeTop");
    if (needTag && tag < 0)
        return Vector3();
    Position3 blade;
    Matrix3x3 unused;
    environment_->getAttachmentTagTransform(holder, EquipedLocation::HandPrimary, tag, blade, unused);
    return Vector3(blade.getDistanceTo(from), 0.0f, 0.0f);
}

Particle* EffectSystem::spawnParticle(Emitter& emitter, const EffectDefinition& d)
{
    // Checked before a particle is taken. Null means a cap was reached, and both callers stop
    // their loop on it.
    if (liveParticles_ >= maxParticles || int(emitter.particles.size()) >= maxParticlesPerEmitter)
        return nullptr;
    EffectEntity* entity = emitter.entity.get();
    const Position3& origin = emitter.position;
    const Matrix3x3& m = emitter.orientation;

    Particle* p = takeParticle();
    // Width and height also stay 0 until the first updateParticle call works them out.
    p->skip = true;

    Vector3 offset;
    if (d.sphereRadius > 0.0f || d.circleRadius > 0.0f) {
        // The sphere wins when both radii are set.
        const bool sphere = d.sphereRadius > 0.0f;
        // Drawn one by one: a call's arguments are worked out in the compiler's order.
        Vector3 direction;
        direction.x = Random::getFloatRange(-1.0f, 1.0f, 0);
        direction.y = Random::getFloatRange(-1.0f, 1.0f, 0);
        direction.z = Random::getFloatRange(-1.0f, 1.0f, 0);
        // Without z the direction lies in the xy plane, which makes the sphere a circle.
        if (!sphere)
            direction.z = 0.0f;
        direction.normalize();
        const float radius = sphere ? d.sphereRadius : d.circleRadius;
        // Inside the shape the distance is drawn evenly along the radius, so particles gather
        // towards the centre.
        offset = d.onSurface ? direction * radius : direction * (radius * randomUnit());
    } else if (d.hasLine && entity) {
        Position3 lineEnd;
        Matrix3x3 unused;
        environment_->getTagTransform(entity, emitter.lineTagIndex, lineEnd, unused);
        const Vector3 along = lineEnd - origin;
        // A random point on the stretch between the emitter's tag and the line tag: with the tags
        // 10 apart and a draw of 0.3 it lies 3 from the emitter.
        offset = normalized(along) * (randomUnit() * along.length());
    }
    offset += d.offset.evaluate();
    if (d.useWeaponLength && entity)
        offset.x -= randomUnit() * weaponOffset(entity, origin, false).x;
    // Turned after all the parts are added, so the file's offset and the weapon length follow the
    // tag's axes too.
    if (d.tagOriented)
        offset = turn(offset, m);
    p->position = origin + offset;

    // Here speed is the length of a given direction. Without a direction it is left out and serves
    // updateParticle as a drift away from the emitter.
    Vector3 velocity = d.hasDirection ? normalized(d.direction.evaluate()) * d.speed : d.velocity.evaluate();
    // A linked particle keeps its velocity in the tag's own space, because updateParticle turns it
    // at every step; turning it here as well would apply the orientation twice.
    if (d.tagOriented && !d.linked)
        velocity = turn(velocity, m);
    if (d.useWeaponLengthForVelocity && entity)
        velocity.x -= weaponOffset(entity, origin, true).x;
    if (d.velocityAddWind > 0.0f) {
        const Vector2 wind = environment_->getWeatherWind();
        velocity.x += d.velocityAddWind * wind.x;
        velocity.y += d.velocityAddWind * wind.y;
    }
    p->velocity = velocity;
    p->angularVelocity = d.angularVelocity.evaluate();
    p->scale = d.scale.evaluate();
    p->alpha = d.alpha;

    // Needs the final position and velocity: the angle is that of the line on the screen from the
    // particle to the place one second ahead.
    if (d.matchRotationToInitialVelocity) {
        const Vector2 a = environment_->worldToScreen(p->position);
        const Vector2 b = environment_->worldToScreen(p->position + velocity);
        p->rotation = (b - a).getAngle() - 90.0f;
    }
    // Comes after the position is set, as the swipe records this particle's track.
    if (!d.swipeFile.empty() && qualifies(entity, true))
        startParticleSwipe(entity, d.swipeFile, p);
    p->flat = d.decal;
    emitter.particles.push_back(p);
    return p;
}

void EffectSystem::updateParticle(Emitter& emitter, Particle& p, float dt, const EffectDefinition& d,
                                  EffectEntity* carrier)
{
    const Position3& origin = emitter.position;
    const Matrix3x3& m = emitter.orientation;

    p.age += dt;
    // Velocity changes before position, so a step already moves with the new velocity.
    p.velocity += d.accel * dt;
    // The chance is tried once per call, not per second, and only until the first bounce.
    if (d.velocityChangeChance > 0.0f && p.bounces == 0 && d.velocityChangeChance > randomUnit())
        p.velocity += d.velocityChange.evaluate();

    p.position += (d.linked && d.tagOriented ? turn(p.velocity, m) : p.velocity) * dt;

    // Linked particles keep their place relative to the tag.
    if (d.linked && emitter.moved) {
        // The offset from the old origin is set on the new one: if the tag goes from x 0 to x 2, a
        // particle at 1 lands at 3. For oriented tags the product with the previous orientation
        // first undoes the old turn, then turn applies the new one.
        Vector3 q = p.position - emitter.previousPosition;
        if (d.tagOriented)
            q = turn(emitter.previousOrientation * q, m);
        p.position = origin + q;
    }

    const Vector3& spin = p.angularVelocity;
    if (spin.x != 0.0f || spin.y != 0.0f || spin.z != 0.0f) {
        // Orbits the emitter: the offset is split into yaw, pitch and distance, the angles
        // advance, and the point is rebuilt at the same distance.
        const Vector3 out = p.position - origin;
        const float radius = out.length();
        float yaw = 0.0f;
        float pitch = 0.0f;
        Math::vectorToAngles(yaw, pitch, out);
        yaw += dt * spin.z;
        pitch += dt * spin.x;
        Vector3 forward;
        Math::anglesToForward(forward, yaw, pitch);
        p.position = origin + normalized(forward) * radius;
    }
    // Drifts straight away from the emitter: at distance 5 with speed 2, a step of 0.1 s gives
    // 5.2. A negative speed draws the particle in.
    if (d.speed != 0.0f && !d.hasDirection) {
        const Vector3 out = p.position - origin;
        p.position = origin + normalized(out) * (out.length() + dt * d.speed);
    }

    // Both tests are needed, so a particle born below zero and rising survives. Setting the age
    // leaves the removal to expireParticles.
    if (d.dieTouch && p.position.z < 0.0f && p.velocity.z < 0.0f)
        p.age = d.maxAge;
    if (d.bounce && p.position.z < d.bounceHeight) {
        const float h = d.bounceHeight;
        // Mirrors the depth below the bounce height and damps it: height 0, z -0.2 and factor 0.9
        // give z 0.18. The velocity loses the same share on all three axes.
        p.position.z = h - (p.position.z - h) * d.bounceFactor;
        p.velocity.z = -p.velocity.z;
        p.velocity *= d.bounceFactor;
        ++p.bounces;
        // The bounce after the last permitted one ends the particle, without a sound: with
        // maxBounces 2 that is the third.
        if (d.maxBounces > 0 && p.bounces > d.maxBounces)
            p.age = d.maxAge;
        else if (d.bounceSound.isValid())
            environment_->playSound(d.bounceSound, p.position);
    }

    // Growth compounds from step to step: a rate of 0.5 over 0.1 s multiplies the scale by 1.05.
    if (d.scaleRate != 0.0f)
        p.scale *= 1.0f + d.scaleRate * dt;
    p.width = d.sizeX * p.scale;
    p.height = d.sizeY * p.scale;

    // Started afresh from the definition on each update, otherwise the flicker and carrier factors
    // below would pile up.
    p.alpha = d.alpha;
    if (d.fadeIn || d.fadeOut) {
        const float fade = d.fadeTime > 0.0f ? d.fadeTime : 0.5f * d.maxAge;
        // With maxAge 4 and no fadeTime the fade lasts 2 s, so at alpha 1 both age 0.5 and age 3.5
        // give 0.25. Fading in wins where the two spans overlap, and the floor of 0 covers an age
        // already past maxAge.
        if (d.fadeIn && fade > 0.0f && p.age < fade) {
            p.alpha = p.age / fade * d.alpha;
        } else if (d.fadeOut && fade > 0.0f && p.age > d.maxAge - fade) {
            p.alpha = std::max(0.0f, (1.0f - (p.age - (d.maxAge - fade)) / fade) * d.alpha);
        }
    }
    if (d.flicker)
        p.alpha *= randomUnit();
    if (carrier)
        p.alpha *= environment_->getAlpha(carrier);

    p.color = d.colorFromItemType || d.colorFromCovenant ? emitter.color : d.color;
    // Must follow every change to alpha, because an additive particle carries its fading in its
    // colour.
    if (d.additive)
        p.color *= p.alpha;
    p.rotation = wrapDegrees(p.rotation + dt * d.spin);
}

// ---------------------------------------------------------------------------
// Drawing

void EffectSystem::drawEmitter(Emitter& emitter, RenderSurfaceQueue& queue)
{
    const EffectDefinition* definition = emitter.definition.get();
    if (!definition || emitter.particles.empty())
        return;
    // A handle that does not resolve to a Shader draws nothing, while the particles go on living
    // and ageing.
    Shader* shader = dynamic_cast<Shader*>(resolveHandle(definition->shader));
    if (!shader)
        return;
    for (const Particle* p : emitter.particles)
        queue.addParticleSurface(p->position, p->rotation, p->width, p->height, p->color, p->alpha, shader, p->age,
                                 p->flat);
}
