// Beams (a jagged band between two points) and swipes (a fading ribbon
// behind two moving points): their entry points, frames and drawing.

#include <cmath>

#include "foundation/FileSystem.h"
#include "foundation/Random.h"
#include "net/MessageFields.h"
#include "render/EffectSystem.h"
#include "render/Shader.h"
#include "render/TextureResource.h"

namespace {

// Compares as std::string, so names must match exactly, case included: "Fire.bem" and "fire.bem"
// count as two effects.
bool sameName(const String& a, const String& b)
{
    return static_cast<const std::string&>(a) == static_cast<const std::string&>(b);
}

// Gives null when the handle resolves to nothing or to a resource that is not a Shader; the draw
// methods hand that null to the queue as it is.
Shader* shaderOf(const EffectFileResource& definition)
{
    return dynamic_cast<Shader*>(resolveHandle(definition.shader));
}

}

// ---------------------------------------------------------------------------
// Beams

void EffectSystem::startBeam(EffectEntity* entity, const String& fileName, const String& tagName)
{
    if (!qualifies(entity, true))
        return;
    // The tag is looked up before the search because a running beam is known by entity, tag index
    // and file name together. Two tag names with the same index therefore mean the same beam.
    const int tagIndex = environment_->getTagIndex(entity, tagName);
    Beam* beam = nullptr;
    for (Beam* running : beams_)
        if (running->entity.get() == entity && running->tagIndex == tagIndex && sameName(running->fileName, fileName)) {
            beam = running;
            break;
        }
    // A repeated start reuses the running beam, so an entity does not gather copies of it. A
    // stopped beam is not found by the search, since stopBeam clears its entity.
    if (!beam) {
        beam = takeBeam();
        beam->entity = entity;
        beam->tagName = tagName;
        beam->tagIndex = tagIndex;
        beam->fileName = fileName;
        beam->definition.acquire(FileSystem::prependDirectory("Effects", fileName));
        beams_.push_back(beam);
    }
    // The beam is marked active here only if its definition resolves. A repeated start also draws
    // a new random offset, which moves the far end of a beam already running.
    if (const BeamDefinition* definition = beam->definition.get()) {
        beam->active = true;
        if (definition->randomEndPoint > 0.0f)
            beam->randomEndOffset = randomUnitVector3(0) * definition->randomEndPoint;
    }
}

void EffectSystem::stopBeam(EffectEntity* entity, const String& fileName, const String& tagName)
{
    if (!entity)
        return;
    const int tagIndex = environment_->getTagIndex(entity, tagName);
    for (Beam* beam : beams_)
        if (beam->entity.get() == entity && beam->tagIndex == tagIndex && sameName(beam->fileName, fileName)) {
            // It stays where it was and fades; a later start makes a new beam.
            beam->active = false;
            // Clearing the entity has two effects: updateBeam no longer moves the end points, and
            // the search in startBeam passes this beam by.
            beam->entity = nullptr;
            return;
        }
}

// Places the end points, renews the jitter seed, then fades and colours, in that order. A beam
// without an entity skips the first two steps and keeps its last end points while it fades.
void EffectSystem::updateBeam(Beam& beam, float dt)
{
    EffectEntity* entity = beam.entity.get();
    // An entity that went away without a stop ends the beam just as stopBeam would.
    if (!entity)
        beam.active = false;
    const BeamDefinition* d = beam.definition.get();
    if (!d) {
        // Without its file a beam never fades: once stopped (or its entity
        // gone) it leaves at once instead of staying for good.
        if (!beam.active && !entity)
            beam.fade = 0.0f;
        return;
    }
    if (entity) {
        bool placed = true;
        Matrix3x3 orientation;
        // The three ways to place a beam exclude each other: linked entities win over a random
        // end, and a random end wins over the tag's direction and length.
        if (d->endPointsFromEntity) {
            EffectLinks links;
            EffectEntity* first = nullptr;
            EffectEntity* second = nullptr;
            if (environment_->getLinks(entity, links)) {
                first = environment_->getEntity(links.firstEntity);
                second = environment_->getEntity(links.secondEntity);
            }
            if (first && second) {
                // Both calls need a matrix to write to, but orientation is read only in the length
                // case below.
                environment_->getTagTransform(first, links.firstTag, beam.start, orientation);
                environment_->getTagTransform(second, links.secondTag, beam.end, orientation);
            } else {
                placed = false;
            }
        } else if (d->randomEndPoint > 0.0f) {
            environment_->getTagTransform(entity, beam.tagIndex, beam.start, orientation);
            // The offset was drawn in startBeam and stays fixed, so the far end follows the tag
            // without jumping from frame to frame.
            beam.end = beam.start + beam.randomEndOffset;
        } else {
            environment_->getTagTransform(entity, beam.tagIndex, beam.start, orientation);
            // The beam runs along row 0 of the tag's matrix: from (0, 0, 10) with row 0 = (0, 1,
            // 0) and length 50 it ends at (0, 50, 10).
            beam.end = beam.start + orientation.getRow(0) * d->length;
        }
        // With either linked entity missing, the whole rest of the step is skipped, so end points,
        // timer, fade and colour keep their last values.
        if (!placed)
            return;
        beam.changeTimer += dt;
        // At most one new seed a frame, with the rest of the time carried over. With changeTime
        // 0.1 and frames of 0.04 the timer reads 0.04, 0.08, 0.12; the third frame takes a new
        // seed and leaves 0.02.
        if (beam.changeTimer >= d->changeTime) {
            beam.jitterSeed = Random::getUInt(0);
            beam.changeTimer -= d->changeTime;
        }
    }
    if (!beam.active) {
        // The test also guards the division. With maxAge 0.5 a frame of 0.1 takes 0.2 off the
        // fade; with 0 or less the beam is faded at once.
        if (d->maxAge > 0.0f)
            beam.fade -= dt / d->maxAge;
        else
            beam.fade = 0.0f;
    }
    // Under additive blending a darker colour adds less light, so the fade is multiplied into the
    // colour: 0.8 at fade 0.5 becomes 0.4. Other beams keep their colour and rely on the fade
    // passed to addBeamSurface.
    beam.color = d->additive ? d->color * beam.fade : d->color;
}

void EffectSystem::drawBeam(Beam& beam, RenderSurfaceQueue& queue)
{
    EffectEntity* entity = beam.entity.get();
    // Only a beam that still has an entity is tested for visibility; one that was stopped goes on
    // being drawn while it fades.
    if (entity && !isVisible(entity))
        return;
    const BeamDefinition* d = beam.definition.get();
    // A tag index of -1 means there is no tag to start from. Beams between linked entities do not
    // use that index and are let through.
    if (!d || (beam.tagIndex == -1 && !d->endPointsFromEntity))
        return;
    int segments = 1;
    // A numSegments of 1 or more in the file wins over segmentLength; with neither, the beam is
    // one straight piece.
    if (d->numSegments >= 1) {
        segments = d->numSegments;
    } else if (d->segmentLength > 0.0f) {
        // Rounds to the nearest whole count: 94 units at a segment length of 10 give floor(9.9) =
        // 9, and 95 give 10. The range is checked while the count is still a float, because
        // converting a float too big for an int is undefined.
        const float count = std::floor(beam.start.getDistanceTo(beam.end) / d->segmentLength + 0.5f);
        // A huge beam or a tiny segment length is held to what the batch can take.
        segments = count >= 1.0f ? (count < 1000.0f ? int(count) : 1000) : 1;
    }
    // The stored seed is passed rather than a fresh random number, so the queue gets the same seed
    // in every frame until updateBeam renews it.
    queue.addBeamSurface(beam.start, beam.end, segments, d->size, d->minOffset, d->maxOffset, d->startSize, d->endSize,
                         shaderOf(*d), beam.color, beam.fade, int32_t(beam.jitterSeed));
}

// ---------------------------------------------------------------------------
// Swipes: finding and making

Swipe* EffectSystem::findTagSwipe(EffectEntity* entity, int first, int second, EquipedLocation slot,
                                  const String& fileName)
{
    // The slot is part of the match because a tag index found on the entity itself and one found
    // on the item in a slot may be the same number and yet mean different points.
    for (Swipe* swipe : swipes_)
        if (swipe->kind == SwipeKind::Tag && swipe->entity.get() == entity && swipe->firstTagIndex == first &&
            swipe->secondTagIndex == second && swipe->slot == slot && sameName(swipe->fileName, fileName))
            return swipe;
    return nullptr;
}

// Matches on the attachment tag's index as well, so the same blade tags on items held at two
// attachment points give two ribbons.
Swipe* EffectSystem::findAttachedSwipe(EffectEntity* entity, int first, int second, int attachment,
                                       const String& fileName)
{
    for (Swipe* swipe : swipes_)
        if (swipe->kind == SwipeKind::Attached && swipe->entity.get() == entity && swipe->firstTagIndex == first &&
            swipe->secondTagIndex == second && swipe->attachmentTagIndex == attachment &&
            sameName(swipe->fileName, fileName))
            return swipe;
    return nullptr;
}

// A particle swipe is known by the particle's address. stopSwipeObject clears that pointer, so a
// later particle at the same address starts a ribbon of its own.
Swipe* EffectSystem::findParticleSwipe(EffectEntity* entity, const Particle* particle, const String& fileName)
{
    for (Swipe* swipe : swipes_)
        if (swipe->kind == SwipeKind::Particle && swipe->particle == particle && swipe->entity.get() == entity &&
            sameName(swipe->fileName, fileName))
            return swipe;
    return nullptr;
}

// Sets only what the three kinds share. The new swipe is already in swipes_ on return, so the
// caller must fill in kind and indices at once for later searches and updates to see it whole.
Swipe* EffectSystem::makeSwipe(EffectEntity* entity, const String& fileName)
{
    Swipe* swipe = takeSwipe();
    swipe->entity = entity;
    swipe->fileName = fileName;
    swipe->definition.acquire(FileSystem::prependDirectory("Effects", fileName));
    swipes_.push_back(swipe);
    return swipe;
}

// The segments stay, so the ribbon fades out where it is. With the entity cleared, the find
// methods no longer return this swipe for a living entity.
void EffectSystem::stopSwipeObject(Swipe& swipe)
{
    swipe.active = false;
    swipe.entity = nullptr;
    swipe.particle = nullptr;
}

// Goes from the entity to the item at attachmentTag, then looks up both tags on that item. False
// means no such tag or no item there, with first and second left unset. A tag the item lacks still
// returns true with a negative index, and drawSwipe then draws nothing.
bool EffectSystem::findAttachment(EffectEntity* entity, const String& firstTag, const String& secondTag,
                                  const String& attachmentTag, int& attachmentIndex, int& first, int& second)
{
    attachmentIndex = environment_->getTagIndex(entity, attachmentTag);
    if (attachmentIndex < 0)
        return false;
    EffectEntity* item = environment_->findAttachedEntity(entity, attachmentIndex);
    if (!item)
        return false;
    first = environment_->getTagIndex(item, firstTag);
    second = environment_->getTagIndex(item, secondTag);
    return true;
}

void EffectSystem::startSwipe(EffectEntity* entity, const String& fileName, const String& firstTag,
                              const String& secondTag, const String& slotName)
{
    if (!qualifies(entity, true))
        return;
    // An empty slot name means the tags belong to the entity itself; otherwise they are looked up
    // on what the named slot holds. updateSwipe makes the same choice from the stored slot, so the
    // two must stay in step.
    const EquipedLocation slot = slotName.empty() ? EquipedLocation::None : equipedLocationFromName(slotName);
    const int first = slotName.empty() ? environment_->getTagIndex(entity, firstTag)
                                       : environment_->getAttachmentTagIndex(entity, slot, firstTag);
    const int second = slotName.empty() ? environment_->getTagIndex(entity, secondTag)
                                        : environment_->getAttachmentTagIndex(entity, slot, secondTag);
    Swipe* swipe = findTagSwipe(entity, first, second, slot, fileName);
    if (!swipe) {
        swipe = makeSwipe(entity, fileName);
        swipe->kind = SwipeKind::Tag;
        swipe->slot = slot;
        swipe->firstTagName = firstTag;
        swipe->firstTagIndex = first;
        swipe->secondTagName = secondTag;
        swipe->secondTagIndex = second;
    }
    swipe->active = true;
}

void EffectSystem::stopSwipe(EffectEntity* entity, const String& fileName, const String& firstTag,
                             const String& secondTag, const String& slotName)
{
    if (!entity)
        return;
    const EquipedLocation slot = slotName.empty() ? EquipedLocation::None : equipedLocationFromName(slotName);
    const int first = slotName.empty() ? environment_->getTagIndex(entity, firstTag)
                                       : environment_->getAttachmentTagIndex(entity, slot, firstTag);
    const int second = slotName.empty() ? environment_->getTagIndex(entity, secondTag)
                                        : environment_->getAttachmentTagIndex(entity, slot, secondTag);
    // The indices are worked out exactly as in startSwipe, as the search compares indices and not
    // tag names. A swipe that is not running is ignored.
    if (Swipe* swipe = findTagSwipe(entity, first, second, slot, fileName))
        stopSwipeObject(*swipe);
}

void EffectSystem::startAttachedSwipe(EffectEntity* entity, const String& fileName, const String& firstTag,
                                      const String& secondTag, const String& attachmentTag)
{
    int attachment = -1;
    int first = -1;
    int second = -1;
    // qualifies comes first, so the attachment is looked up only for an entity that passed it.
    if (!qualifies(entity, true) ||
        !findAttachment(entity, firstTag, secondTag, attachmentTag, attachment, first, second))
        return;
    Swipe* swipe = findAttachedSwipe(entity, first, second, attachment, fileName);
    if (!swipe) {
        swipe = makeSwipe(entity, fileName);
        swipe->kind = SwipeKind::Attached;
        swipe->firstTagName = firstTag;
        swipe->firstTagIndex = first;
        swipe->secondTagName = secondTag;
        swipe->secondTagIndex = second;
        swipe->attachmentTagName = attachmentTag;
        swipe->attachmentTagIndex = attachment;
    }
    swipe->active = true;
}

void EffectSystem::stopAttachedSwipe(EffectEntity* entity, const String& fileName, const String& firstTag,
                                     const String& secondTag, const String& attachmentTag)
{
    int attachment = -1;
    int first = -1;
    int second = -1;
    if (!entity || !findAttachment(entity, firstTag, secondTag, attachmentTag, attachment, first, second))
        return;
    if (Swipe* swipe = findAttachedSwipe(entity, first, second, attachment, fileName))
        stopSwipeObject(*swipe);
}

// The particle is read through this pointer at each record while the swipe is active, so
// stopParticleSwipe must be called before the particle goes away or is used again.
void EffectSystem::startParticleSwipe(EffectEntity* entity, const String& fileName, Particle* particle)
{
    Swipe* swipe = findParticleSwipe(entity, particle, fileName);
    if (!swipe) {
        swipe = makeSwipe(entity, fileName);
        swipe->kind = SwipeKind::Particle;
        swipe->particle = particle;
    }
    swipe->active = true;
}

void EffectSystem::stopParticleSwipe(EffectEntity* entity, const String& fileName, const Particle* particle)
{
    if (Swipe* swipe = findParticleSwipe(entity, particle, fileName))
        stopSwipeObject(*swipe);
}

// ---------------------------------------------------------------------------
// Swipes: the frame

void EffectSystem::updateSwipe(Swipe& swipe, float dt)
{
    EffectEntity* entity = swipe.entity.get();
    // Stopping here also keeps the recording below from using a null entity, as it runs only for
    // active swipes.
    if (!entity)
        stopSwipeObject(swipe);
    const SwipeDefinition* d = swipe.definition.get();
    if (!d)
        return;

    swipe.recordTimer += dt;
    // Records at most one line a frame and carries the rest over: with updateTime 0.05 a frame of
    // 0.06 records one and leaves 0.01. A longer frame leaves more, which later frames use up one
    // record at a time.
    if (swipe.active && swipe.recordTimer >= d->updateTime) {
        Line3d line;
        line.alpha = d->alpha;
        Matrix3x3 unused;
        switch (swipe.kind) {
        case SwipeKind::Particle:
            line.start = swipe.particle->position;
            // A particle has no tags, so its line runs along the world's x axis, one width to each
            // side: x = 10 and width 3 give 7 to 13.
            line.start.x -= swipe.particle->width;
            line.end = swipe.particle->position;
            line.end.x += swipe.particle->width;
            break;
        case SwipeKind::Attached: {
            EffectEntity* item = environment_->findAttachedEntity(entity, swipe.attachmentTagIndex);
            // The item is gone for now: nothing is recorded and nothing fades.
            if (!item)
                return;
            environment_->getTagTransform(item, swipe.firstTagIndex, line.start, unused);
            environment_->getTagTransform(item, swipe.secondTagIndex, line.end, unused);
            break;
        }
        case SwipeKind::Tag:
            if (swipe.slot != EquipedLocation::None) {
                environment_->getAttachmentTagTransform(entity, swipe.slot, swipe.firstTagIndex, line.start, unused);
                environment_->getAttachmentTagTransform(entity, swipe.slot, swipe.secondTagIndex, line.end, unused);
            } else {
                environment_->getTagTransform(entity, swipe.firstTagIndex, line.start, unused);
                environment_->getTagTransform(entity, swipe.secondTagIndex, line.end, unused);
            }
            break;
        }
        // A ribbon that never fades is held to a length, oldest out.
        if (int(swipe.segments.size()) >= maxSwipeSegments)
            swipe.segments.pop_back();
        // Newest first; this order is why pop_back above drops the oldest line.
        swipe.segments.insert(swipe.segments.begin(), line);
        swipe.recordTimer -= d->updateTime;
    }

    // A maxAge of 0 or less: every segment has already faded.
    if (!(d->maxAge > 0.0f)) {
        swipe.segments.clear();
        return;
    }
    // Each line starts at the file's alpha, not at 1, so both keys set its life: alpha 0.5 with
    // maxAge 2 lasts about one second.
    const float fade = dt / d->maxAge;
    size_t kept = 0;
    for (size_t i = 0; i < swipe.segments.size(); ++i) {
        Line3d& line = swipe.segments[i];
        line.alpha -= fade;
        // Lines that remain are moved forward within the same vector, which keeps their order. One
        // at exactly 0 stays for another frame.
        if (!(line.alpha < 0.0f))
            swipe.segments[kept++] = line;
    }
    swipe.segments.resize(kept);
}

void EffectSystem::drawSwipe(Swipe& swipe, RenderSurfaceQueue& queue)
{
    EffectEntity* entity = swipe.entity.get();
    const SwipeDefinition* d = swipe.definition.get();
    if (!d || swipe.segments.empty() || (entity && !isVisible(entity)))
        return;
    // Particle swipes never set tag indices, so they are exempt. For the other kinds a missing tag
    // means one edge of the ribbon has no real position.
    if (swipe.kind != SwipeKind::Particle && (swipe.firstTagIndex < 0 || swipe.secondTagIndex < 0))
        return;
    queue.addSwipeSurface(shaderOf(*d), &swipe.segments, d->color);
}
