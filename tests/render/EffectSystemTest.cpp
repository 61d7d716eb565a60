// The effect system: the time step, bursts and continuous spawning under
// r_effectsDetail, the spawn backlog, hidden carriers, reuse of emitters,
// beams and swipes fading out, and the caps.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "render/EffectSystem.h"
#include "render/Shader.h"
#include "tests/render/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

// Deriving from SafeClass lets a FakeEntity be passed wherever the system takes an EffectEntity.
// The fields are the answers the environment below gives about it, and a test changes them
// directly between updates.
struct FakeEntity : SafeClass {
    Position3 position;
    float alpha = 1.0f;
    bool dead = false;
    bool hidden = false;
    // Null when nothing carries the entity. The carrier is not owned; it lives in the fixture's
    // list like the others.
    FakeEntity* carrier = nullptr;
    // Maps a tag name to its index. A name that is not in the map is a missing tag.
    std::map<std::string, int> tags;
};

// Shaders by name: a processor that makes an empty shader for any ".tga".
Resource* makeShader(const String&, char*, int, int)
{
    // The file's contents are ignored, since the drawing test needs only a shader that exists.
    return new Shader();
}

// Loads the shader through the resource manager, so it works only after a "tga" processor is
// registered. The drawing test alone installs it.
void shaderByName(const String& name, ResourceHandle& handle, int)
{
    handle.loadResource(name);
}

// The cast is not checked at run time. It holds because the entities passed to the effect system
// in these tests are made by the fixture's entity().
FakeEntity* fake(EffectEntity* entity)
{
    return static_cast<FakeEntity*>(entity);
}

class FakeEnvironment : public EffectEnvironment {
public:
    EffectEntity* getCarrier(EffectEntity* entity) override { return fake(entity)->carrier; }
    // The tag index becomes a height: index -1, used when no tag is named, adds 0 and gives the
    // entity's own position, index 0 adds 1 and index 1 adds 2. Different tags are therefore at
    // different places. The orientation is the identity, so a beam from a tag runs along the x
    // axis.
    void getTagTransform(EffectEntity* entity, int tagIndex, Position3& position, Matrix3x3& orientation) override
    {
        position = fake(entity)->position;
        position.z += float(tagIndex + 1);
        orientation.setIdentity();
    }
    // Returns -1 for a name the entity does not have.
    int getTagIndex(EffectEntity* entity, const String& name) override
    {
        auto it = fake(entity)->tags.find(name);
        return it == fake(entity)->tags.end() ? -1 : it->second;
    }
    // The slot makes no difference to the index, so swipes in two slots can only be told apart by
    // the slot the system stores.
    int getAttachmentTagIndex(EffectEntity* entity, EquipedLocation, const String& name) override
    {
        return getTagIndex(entity, name);
    }
    float getAlpha(EffectEntity* entity) override { return fake(entity)->alpha; }
    bool isDead(EffectEntity* entity) override { return fake(entity)->dead; }
    bool isHidden(EffectEntity* entity) override { return fake(entity)->hidden; }
    bool isPlayerTableCopy(EffectEntity* entity) override { return entity == tableCopy; }
    bool isPaused() override { return paused; }
    bool menusUsingEffects() override { return menus; }
    float getEffectsDetail() override { return detail; }

    // Compared by address. While it is null, no entity counts as the table copy.
    EffectEntity* tableCopy = nullptr;
    bool paused = false;
    bool menus = false;
    float detail = 1.0f;
};

class EffectSystemTest : public ModelFixture {
protected:
    // The effect types are registered before the effect system exists, and the environment is set
    // before any test starts an effect, since the system asks it about each entity.
    void SetUp() override
    {
        startSystems(root / "Assets");
        registerEffectProcessors();
        EffectSystem::create();
        effects = EffectSystem::instance();
        effects->setEnvironment(&environment);
    }
    // Taken down in the reverse order of SetUp: the effect system goes first, while the systems it
    // was built on are still running.
    void TearDown() override
    {
        EffectSystem::destroy();
        ModelFixture::TearDown();
    }

    // The list holds pointers to separate objects, so an address handed out earlier stays valid
    // when the list grows. Clearing the list is how a test makes its entities go away.
    FakeEntity* entity()
    {
        entities.push_back(std::make_unique<FakeEntity>());
        return entities.back().get();
    }
    // Looks for the emitter with tag index -1, which is the one started with an empty tag name.
    Emitter* emitterOf(FakeEntity* e, const char* file) { return effects->findEmitter(e, -1, file); }
    // Gives -1 when there is no emitter, so that a missing emitter is not mistaken for one with no
    // particles.
    int particlesOf(FakeEntity* e, const char* file)
    {
        Emitter* emitter = emitterOf(e, file);
        return emitter ? int(emitter->particles.size()) : -1;
    }
    // Keep the seconds at 0.25 or less: the system advances no further than that per update, so
    // longer steps would cover less time than they seem to.
    void run(float seconds, int frames)
    {
        for (int i = 0; i < frames; ++i)
            effects->update(seconds);
    }

    FakeEnvironment environment;
    EffectSystem* effects = nullptr;
    std::vector<std::unique_ptr<FakeEntity>> entities;
};

TEST_F(EffectSystemTest, ALongFrameAdvancesEffectsByAQuarterSecondAndAPauseFreezesThem)
{
    asset("Effects/rise.eff", "spawnCount 1\nvelocity 0 0 10\nmaxAge 100\n");
    struct Case {
        bool paused;
        bool menus;
        float elapsed;
        float step;
    };
    // The step is the elapsed time held between 0 and 0.25 seconds. A pause makes it 0, unless
    // menus are using effects, in which case time runs as usual.
    const Case cases[] = {
        {false, false, 2.0f, 0.25f}, {false, false, 0.1f, 0.1f}, {true, false, 1.0f, 0.0f},
        {true, true, 2.0f, 0.25f},   {true, true, 0.1f, 0.1f},   {false, false, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // The pause of the case before is lifted first, so that the new particle gets past its
        // birth frame before its step is measured.
        environment.paused = false;
        FakeEntity* e = entity();
        effects->spawnEffect(e, "rise.eff", "");
        effects->update(0.1f);  // the birth frame's particle only loses its skip flag
        const Particle* p = emitterOf(e, "rise.eff")->particles.at(0);
        const float age = p->age;
        const float z = p->position.z;
        environment.paused = c.paused;
        environment.menus = c.menus;
        // At a speed of 10, a frame of 2 seconds may move the particle by only 10 * 0.25 = 2.5.
        effects->update(c.elapsed);
        EXPECT_FLOAT_EQ(p->age - age, c.step) << c.paused << c.menus << " " << c.elapsed;
        EXPECT_NEAR(p->position.z - z, 10.0f * c.step, 1e-4f);
    }
}

TEST_F(EffectSystemTest, ANewParticleStaysPutWithoutSizeUntilItsFirstUpdate)
{
    asset("Effects/puff.eff", "spawnCount 1\nvelocity 5 0 0\nsize 2\nmaxAge 10\n");
    FakeEntity* e = entity();
    e->position = Position3(0, Vector3(3.0f, 4.0f, 0.0f));
    effects->spawnEffect(e, "puff.eff", "");
    const Particle* p = emitterOf(e, "puff.eff")->particles.at(0);
    EXPECT_TRUE(p->skip);
    EXPECT_FLOAT_EQ(p->width, 0.0f);
    // The first update only clears the skip flag, so x stays at 3 and the size at 0. The second
    // moves the particle by 5 * 0.2 = 1 to x = 4 and gives it its size of 2.
    effects->update(0.2f);
    EXPECT_FALSE(p->skip);
    EXPECT_FLOAT_EQ(p->position.x, 3.0f);
    EXPECT_FLOAT_EQ(p->height, 0.0f);
    effects->update(0.2f);
    EXPECT_FLOAT_EQ(p->position.x, 4.0f);
    EXPECT_FLOAT_EQ(p->width, 2.0f);
    EXPECT_FLOAT_EQ(p->height, 2.0f);
}

TEST_F(EffectSystemTest, EffectsDetailScalesBurstsRoundingUpAndTheContinuousRate)
{
    asset("Effects/burst.eff", "spawnCount 3\nmaxAge 100\n");
    asset("Effects/stream.eff", "spawnRate 20\nmaxAge 100\n");
    struct Case {
        float detail;
        int burst;
        int streamed;  // in one second
    };
    // A burst is 3 times the detail, rounded up: 3 * 0.5 = 1.5 gives 2, and 3 * 0.34 = 1.02 also
    // gives 2. The stream is scaled in the same way, 20 * 0.34 = 6.8 or about 7 in a second. A
    // detail of 0 or less stops bursts altogether but leaves the stream at its full 20.
    const Case cases[] = {{1.0f, 3, 20}, {0.5f, 2, 10}, {0.34f, 2, 7}, {0.0f, 0, 20}, {-1.0f, 0, 20}};
    for (const Case& c : cases) {
        environment.detail = c.detail;
        FakeEntity* e = entity();
        effects->spawnEffect(e, "burst.eff", "");
        EXPECT_EQ(particlesOf(e, "burst.eff"), c.burst) << c.detail;
        // Bursts leave the emitter's continuous spawning off.
        EXPECT_FALSE(emitterOf(e, "burst.eff")->active);
        effects->startEffect(e, "stream.eff", "");
        run(0.25f, 4);
        // One particle either way is allowed, since rounding in the summed frame times can move
        // the last one across the end of the second.
        EXPECT_NEAR(particlesOf(e, "stream.eff"), c.streamed, 1) << c.detail;
    }
}

TEST_F(EffectSystemTest, AnInvisibleEmitterReleasesAtMostOneLifetimeOfBacklog)
{
    asset("Effects/stream.eff", "spawnRate 10\nmaxAge 1\n");
    asset("Effects/burst.eff", "spawnCount 4\nmaxAge 1\n");
    FakeEntity* e = entity();
    e->alpha = 0.0f;
    effects->startEffect(e, "stream.eff", "");
    // Ten seconds at 10 per second build up a debt of 100 particles, none of which is released
    // while the entity is invisible.
    run(0.25f, 40);
    EXPECT_EQ(particlesOf(e, "stream.eff"), 0);
    // Bursts ignore visibility.
    effects->spawnEffect(e, "burst.eff", "");
    EXPECT_EQ(particlesOf(e, "burst.eff"), 4);

    e->alpha = 1.0f;
    effects->update(0.25f);
    // One lifetime is 1 second at 10 per second, so 10 of the 100 owed particles may appear. The
    // lower bound of 9 leaves room for rounding.
    const int released = particlesOf(e, "stream.eff");
    EXPECT_LE(released, 10);
    EXPECT_GE(released, 9);
}

TEST_F(EffectSystemTest, AHiddenCarrierDropsTheBacklogOnlyWhenTheEffectSaysSo)
{
    asset("Effects/hides.eff", "spawnRate 10\nmaxAge 5\n");
    asset("Effects/shows.eff", "spawnRate 10\nmaxAge 5\nhideWhenParentHidden 0\n");
    asset("Effects/dies.eff", "spawnRate 10\nmaxAge 5\nhideWhenParentDead 1\n");
    FakeEntity* carrier = entity();
    // The carrier is hidden and dead at once, and each of the three files answers to it
    // differently. The first hides with a hidden carrier by default, the second turns that off and
    // spawns as if nothing were wrong.
    carrier->hidden = true;
    carrier->dead = true;
    FakeEntity* e = entity();
    e->carrier = carrier;
    for (const char* file : {"hides.eff", "shows.eff", "dies.eff"})
        effects->startEffect(e, file, "");
    run(0.25f, 4);
    EXPECT_EQ(particlesOf(e, "hides.eff"), 0);
    EXPECT_FLOAT_EQ(emitterOf(e, "hides.eff")->spawnTimer, 0.0f);
    EXPECT_NEAR(particlesOf(e, "shows.eff"), 10, 1);
    // A dead carrier stops spawning but the debt is kept.
    EXPECT_EQ(particlesOf(e, "dies.eff"), 0);
    // This file also has the default hideWhenParentHidden, and the carrier is hidden. That the
    // debt of about one second is still there shows that the rule for a dead carrier comes before
    // the one that clears the timer.
    EXPECT_GT(emitterOf(e, "dies.eff")->spawnTimer, 0.9f);
}

TEST_F(EffectSystemTest, StopThenStartReusesTheEmitterAndItsLivingParticles)
{
    asset("Effects/fire.eff", "spawnRate 10\nmaxAge 10\n");
    FakeEntity* e = entity();
    e->tags["hand"] = 2;
    effects->startEffect(e, "fire.eff", "hand");
    run(0.25f, 4);
    // The lookup takes the tag's index, here 2 for "hand", and not its name.
    Emitter* emitter = effects->findEmitter(e, 2, "fire.eff");
    ASSERT_NE(emitter, nullptr);
    const int living = int(emitter->particles.size());
    EXPECT_GT(living, 5);
    effects->stopEffect(e, "fire.eff", "hand");
    run(0.25f, 2);
    // With a maxAge of 10 no particle expires in this half second, so an equal count means that
    // the stopped emitter spawned nothing and dropped nothing.
    EXPECT_EQ(int(emitter->particles.size()), living);
    effects->startEffect(e, "fire.eff", "hand");
    // Entity, tag and file together identify an emitter. Starting the same three again wakes the
    // old one.
    EXPECT_EQ(effects->getEmitters().size(), 1u);
    EXPECT_EQ(effects->findEmitter(e, 2, "fire.eff"), emitter);
    EXPECT_TRUE(emitter->active);
    // Another tag is another emitter.
    effects->startEffect(e, "fire.eff", "");
    EXPECT_EQ(effects->getEmitters().size(), 2u);
}

TEST_F(EffectSystemTest, AnEmitterOutlivesItsEntityUntilItsLastParticleExpires)
{
    asset("Effects/fire.eff", "spawnRate 10\nmaxAge 1\n");
    FakeEntity* e = entity();
    effects->startEffect(e, "fire.eff", "");
    run(0.25f, 2);
    Emitter* emitter = emitterOf(e, "fire.eff");
    const int living = int(emitter->particles.size());
    ASSERT_GT(living, 0);
    // This destroys the entity, so the pointer to it must not be used from here on. The system has
    // to notice the loss by itself at its next update.
    entities.clear();
    effects->update(0.25f);
    // The emitter is still listed while it has particles, so the pointer taken earlier can be read
    // here, but not after the next run.
    ASSERT_EQ(effects->getEmitters().size(), 1u);
    EXPECT_FALSE(emitter->active);
    EXPECT_LE(int(emitter->particles.size()), living);
    // Another second is longer than the maxAge of 1, so even the youngest particle is gone and the
    // emitter goes with it.
    run(0.25f, 4);
    EXPECT_TRUE(effects->getEmitters().empty());
    EXPECT_EQ(effects->getLiveParticleCount(), 0);
}

TEST_F(EffectSystemTest, TheLocalPlayersTableCopyGetsNoEffects)
{
    asset("Effects/fire.eff", "spawnRate 10\nspawnCount 2\n");
    asset("Effects/ray.bem", "maxAge 1\n");
    FakeEntity* copy = entity();
    FakeEntity* replica = entity();
    environment.tableCopy = copy;
    effects->startEffect(copy, "fire.eff", "");
    effects->spawnEffect(copy, "fire.eff", "");
    effects->startBeam(copy, "ray.bem", "");
    effects->startSwipe(copy, "trail.swp", "a", "b", "");
    EXPECT_TRUE(effects->getEmitters().empty());
    EXPECT_TRUE(effects->getBeams().empty());
    EXPECT_TRUE(effects->getSwipes().empty());
    // The same calls on a second entity do create effects, so the empty lists above are due to the
    // copy and not to the files or the names.
    effects->startEffect(replica, "fire.eff", "");
    effects->startBeam(replica, "ray.bem", "");
    EXPECT_EQ(effects->getEmitters().size(), 1u);
    EXPECT_EQ(effects->getBeams().size(), 1u);
}

TEST_F(EffectSystemTest, AStoppedBeamFadesInPlaceOverMaxAgeOrGoesAtOnce)
{
    asset("Effects/slow.bem", "maxAge 2\nlength 10\n");
    asset("Effects/quick.bem", "maxAge 0\n");
    FakeEntity* e = entity();
    e->tags["staff"] = 0;
    effects->startBeam(e, "slow.bem", "staff");
    effects->startBeam(e, "quick.bem", "staff");
    effects->update(0.1f);
    ASSERT_EQ(effects->getBeams().size(), 2u);
    Beam* slow = effects->getBeams()[0];
    // The tag's orientation is the identity, so the file's length of 10 shows up entirely along x.
    EXPECT_FLOAT_EQ(slow->end.x - slow->start.x, 10.0f);
    // Copied by value, because the comparison comes after the entity has been moved.
    const Position3 start = slow->start;

    effects->stopBeam(e, "slow.bem", "staff");
    effects->stopBeam(e, "quick.bem", "staff");
    // A beam still attached would jump to x = 50 at the next update. A stopped one must stay where
    // it was.
    e->position = Position3(0, Vector3(50.0f, 0.0f, 0.0f));
    effects->update(0.1f);
    ASSERT_EQ(effects->getBeams().size(), 1u);
    EXPECT_EQ(effects->getBeams()[0], slow);
    run(0.25f, 4);
    // Since the stop 0.1 + 4 * 0.25 = 1.1 seconds have passed out of a maxAge of 2, so the fade is
    // 1 - 1.1 / 2 = 0.45.
    EXPECT_NEAR(slow->fade, 0.45f, 1e-4f);
    EXPECT_FLOAT_EQ(slow->start.x, start.x);
    // A later start makes a new beam.
    effects->startBeam(e, "slow.bem", "staff");
    EXPECT_EQ(effects->getBeams().size(), 2u);
    // The old beam has now faded for 2.1 seconds, more than its maxAge, and is removed. The one
    // left is the new beam.
    run(0.25f, 4);
    EXPECT_EQ(effects->getBeams().size(), 1u);
    EXPECT_NE(effects->getBeams()[0], slow);
}

TEST_F(EffectSystemTest, AStoppedBeamWithoutItsFileLeavesAtItsNextUpdate)
{
    FakeEntity* e = entity();
    effects->startBeam(e, "missing.bem", "");
    effects->update(0.1f);
    // A beam whose file is missing stays listed while it is running. Once stopped it has no
    // definition, and so no maxAge to fade over, and leaves at the next update.
    ASSERT_EQ(effects->getBeams().size(), 1u);
    effects->stopBeam(e, "missing.bem", "");
    effects->update(0.1f);
    EXPECT_TRUE(effects->getBeams().empty());
    // Also when its entity goes away without a stop.
    FakeEntity* other = entity();
    effects->startBeam(other, "missing.bem", "");
    entities.clear();
    effects->update(0.1f);
    EXPECT_TRUE(effects->getBeams().empty());
}

TEST_F(EffectSystemTest, ASwipeWithNoMaxAgeKeepsNoSegmentsAndLeavesWhenStopped)
{
    asset("Effects/none.swp", "maxAge 0\nupdateTime 0\n");
    asset("Effects/negative.swp", "maxAge -1\nupdateTime 0\n");
    asset("Effects/some.swp", "maxAge 1\nupdateTime 0\n");
    FakeEntity* e = entity();
    e->tags["a"] = 0;
    e->tags["b"] = 1;
    for (const char* file : {"none.swp", "negative.swp", "some.swp"})
        effects->startSwipe(e, file, "a", "b", "");
    // With an updateTime of 0 each update records a segment, so five frames make five.
    run(0.05f, 5);
    // A paused frame records with a step of 0, which must not make a segment of no number.
    environment.paused = true;
    run(0.05f, 2);
    environment.paused = false;
    ASSERT_EQ(effects->getSwipes().size(), 3u);
    EXPECT_TRUE(effects->getSwipes()[0]->segments.empty());
    EXPECT_TRUE(effects->getSwipes()[1]->segments.empty());
    // Five segments come from the running frames and two from the paused ones.
    EXPECT_EQ(effects->getSwipes()[2]->segments.size(), 7u);
    // The condition is written as two comparisons that must both be true, because either is false
    // for a value that is not a number. Such an alpha therefore fails the check.
    for (const Line3d& line : effects->getSwipes()[2]->segments)
        EXPECT_TRUE(line.alpha >= 0.0f && line.alpha <= 1.0f);
    effects->stopSwipe(e, "none.swp", "a", "b", "");
    effects->stopSwipe(e, "negative.swp", "a", "b", "");
    effects->update(0.05f);
    // The swipes without a lifetime have no segments left to fade, so one update after the stop
    // removes them. The third was not stopped and stays.
    ASSERT_EQ(effects->getSwipes().size(), 1u);
    EXPECT_EQ(effects->getSwipes()[0]->fileName, "some.swp");
}

TEST_F(EffectSystemTest, SwipesOfTheSameTagsInTwoSlotsAreTwoSwipes)
{
    asset("Effects/blade.swp", "maxAge 1\n");
    FakeEntity* e = entity();
    e->tags["base"] = 0;
    e->tags["tip"] = 1;
    effects->startSwipe(e, "blade.swp", "base", "tip", "HandPrimary");
    effects->startSwipe(e, "blade.swp", "base", "tip", "HandSecondary");
    // This repeats the first start exactly and must find the running swipe, which is why two are
    // expected after three calls.
    effects->startSwipe(e, "blade.swp", "base", "tip", "HandPrimary");
    ASSERT_EQ(effects->getSwipes().size(), 2u);
    EXPECT_EQ(effects->getSwipes()[0]->slot, EquipedLocation::HandPrimary);
    EXPECT_EQ(effects->getSwipes()[1]->slot, EquipedLocation::HandSecondary);
    // The stop has to match the slot too, or it would end the swipe in the primary hand.
    effects->stopSwipe(e, "blade.swp", "base", "tip", "HandSecondary");
    EXPECT_TRUE(effects->getSwipes()[0]->active);
    EXPECT_FALSE(effects->getSwipes()[1]->active);
}

TEST_F(EffectSystemTest, AParticleSwipeStopsWithItsParticleAndFadesOut)
{
    asset("Effects/spark.eff", "spawnCount 1\nmaxAge 0.5\nvelocity 1 0 0\nsize 0.5\nswipe trail.swp\n");
    asset("Effects/trail.swp", "maxAge 1\nupdateTime 0\n");
    FakeEntity* e = entity();
    effects->spawnEffect(e, "spark.eff", "");
    ASSERT_EQ(effects->getSwipes().size(), 1u);
    // The swipe is created together with the particle, before any update, and is listed by the
    // system like one started directly.
    Swipe* swipe = effects->getSwipes()[0];
    EXPECT_EQ(swipe->kind, SwipeKind::Particle);
    EXPECT_TRUE(swipe->active);
    // After 0.3 seconds the particle is still within its maxAge of 0.5, so it is recording
    // segments.
    run(0.1f, 3);
    ASSERT_FALSE(swipe->segments.empty());
    // The newest segment is at the front. Read it before the next update, which may add or remove
    // segments and leave this reference invalid. Its length along x is 1.0, twice the particle's
    // size of 0.5.
    const Line3d& newest = swipe->segments.front();
    EXPECT_FLOAT_EQ(newest.end.x - newest.start.x, 1.0f);

    // Four more frames take the particle past 0.5 seconds. Its swipe stops with it but keeps its
    // segments, which then fade over the swipe's own maxAge of 1.
    run(0.1f, 4);
    EXPECT_EQ(effects->getLiveParticleCount(), 0);
    EXPECT_FALSE(swipe->active);
    EXPECT_FALSE(swipe->segments.empty());
    run(0.25f, 4);
    EXPECT_TRUE(effects->getSwipes().empty());
}

TEST_F(EffectSystemTest, CapsHoldParticlesAndEmittersOfAFloodingEffect)
{
    // A quarter second at this rate asks for 250000 particles, and the burst count of 5000 is
    // there to push against the same limit. The long maxAge keeps particles from expiring and
    // making room.
    asset("Effects/flood.eff", "spawnRate 1000000\nspawnCount 5000\nmaxAge 100\n");
    FakeEntity* e = entity();
    effects->startEffect(e, "flood.eff", "");
    effects->update(0.25f);
    EXPECT_EQ(particlesOf(e, "flood.eff"), EffectSystem::maxParticlesPerEmitter);
    // A burst on a full emitter adds nothing, and neither does the next step of the stream.
    effects->spawnEffect(e, "flood.eff", "");
    effects->update(0.25f);
    EXPECT_EQ(particlesOf(e, "flood.eff"), EffectSystem::maxParticlesPerEmitter);

    // Each emitter alone could reach its own cap, so this many of them ask for more than the total
    // allows and the shared limit has to take over.
    for (int i = 0; i < EffectSystem::maxParticles / EffectSystem::maxParticlesPerEmitter + 5; ++i)
        effects->startEffect(entity(), "flood.eff", "");
    effects->update(0.25f);
    EXPECT_EQ(effects->getLiveParticleCount(), EffectSystem::maxParticles);

    // Each call has a new entity, so no emitter is reused, and together with those already running
    // they exceed the limit. The list must stop exactly at it.
    for (int i = 0; i < EffectSystem::maxEmitters; ++i)
        effects->spawnEffect(entity(), "flood.eff", "");
    EXPECT_EQ(int(effects->getEmitters().size()), EffectSystem::maxEmitters);
    EXPECT_EQ(effects->getLiveParticleCount(), EffectSystem::maxParticles);
}

TEST_F(EffectSystemTest, ABounceKeepsAShareOfSpeedAndTheLastOneEndsTheParticle)
{
    // Speed changes before position: -10 - 20 * 0.1 = -12, then 1.5 - 12 * 0.1 = 0.3. Moving first
    // with the old speed would give 0.5 and a bounce to 1.25 instead of 1.35. The factor 0.5 is
    // applied both to the depth below the plane and to the speed, which turns from -12 into 6.
    asset("Effects/ball.eff", "spawnCount 1\nmaxAge 100\nvelocity 0 0 -10\naccel 0 0 -20\nbounce\n"
                              "bounceHeight 1\nbounceFactor 0.5\nmaxBounces 1\n");
    FakeEntity* e = entity();
    e->position = Position3(0, Vector3(0.0f, 0.0f, 1.5f));
    effects->spawnEffect(e, "ball.eff", "");
    // This update only ends the birth frame; the particle starts to fall in the next one.
    effects->update(0.1f);
    const Particle* p = emitterOf(e, "ball.eff")->particles.at(0);
    // v = -12, z = 0.3: 0.7 below the plane comes back as 0.35 above it.
    effects->update(0.1f);
    EXPECT_EQ(p->bounces, 1);
    EXPECT_NEAR(p->position.z, 1.35f, 1e-5f);
    EXPECT_NEAR(p->velocity.z, 6.0f, 1e-5f);
    // Rising at 6 and slowed by 2 each frame, the particle drops below height 1 again in the sixth
    // frame. The limit of 20 frames keeps the loop from running forever, and a maxAge of 100 rules
    // out age as the cause of its end.
    for (int i = 0; i < 20 && effects->getLiveParticleCount() > 0; ++i)
        effects->update(0.1f);
    // The second bounce is past maxBounces and ends it.
    EXPECT_EQ(effects->getLiveParticleCount(), 0);
}

TEST_F(EffectSystemTest, DrawingQueuesParticlesBeamsAndSwipesWithTheirShaders)
{
    // Both the processor and the lookup must be in place before the effects start, since the
    // definitions ask for their shaders while they load.
    ResourceManager::instance()->addFileProcessor("tga", makeShader, nullptr, 3, false, "", true, nullptr);
    ModelProcessors::instance()->setShaderLookup(shaderByName);
    asset("Effects/spark.eff", "texture Effects/spark.tga\nspawnCount 2\nsize 3\nalpha 0.5\nmaxAge 10\n");
    asset("Effects/bare.eff", "spawnCount 2\nmaxAge 10\n");
    asset("Effects/ray.bem", "texture Effects/glow.tga\nlength 10\nsegmentLength 3\nsize 2\n");
    asset("Effects/blade.swp", "texture Effects/glow.tga\nupdateTime 0\ncolor 0 1 0\n");
    FakeEntity* e = entity();
    e->tags["staff"] = 0;
    e->tags["base"] = 1;
    e->tags["tip"] = 2;
    effects->spawnEffect(e, "spark.eff", "");
    // This effect names no texture, so it has no shader and its two particles are not drawn. They
    // would otherwise raise the count below to 4.
    effects->spawnEffect(e, "bare.eff", "");
    effects->startBeam(e, "ray.bem", "staff");
    effects->startBeam(e, "ray.bem", "");  // no tag and no linked ends: not drawn
    effects->startSwipe(e, "blade.swp", "base", "tip", "");
    effects->startSwipe(e, "blade.swp", "base", "missing", "");  // a missing tag records but does not draw
    // Two frames are needed: the first only clears the particles' skip flag, the second ages them
    // to 0.1 and gives them their size. In the same two frames the swipe records its two segments.
    run(0.1f, 2);

    RenderSurfaceQueue queue;
    effects->draw(queue);
    int particles = 0;
    int beams = 0;
    int swipes = 0;
    for (RenderSurface* surface : queue.getSurfaces()) {
        // Each surface in the queue must have a shader, so effects without one have to be left out
        // before they are queued.
        ASSERT_NE(surface->shader, nullptr);
        // The kind of effect is told from the surface's class, since the queue holds all of them
        // as plain RenderSurface pointers.
        if (auto* p = dynamic_cast<ParticleRenderSurface*>(surface)) {
            ++particles;
            EXPECT_FLOAT_EQ(p->width, 3.0f);
            EXPECT_FLOAT_EQ(p->particleAlpha, 0.5f);
            EXPECT_FLOAT_EQ(p->shaderTime, 0.1f);
        } else if (auto* b = dynamic_cast<BeamRenderSurface*>(surface)) {
            ++beams;
            EXPECT_EQ(b->segments, 3);  // floor(10 / 3 + 0.5)
            EXPECT_FLOAT_EQ(b->startWidth, 2.0f);
        } else if (auto* w = dynamic_cast<SwipeRenderSurface*>(surface)) {
            ++swipes;
            EXPECT_EQ(w->lines->size(), 2u);
            EXPECT_EQ(w->color, Color(0.0f, 1.0f, 0.0f));
        }
    }
    // Two particles from the textured emitter, one beam and one swipe are left. The beam without a
    // tag and the swipe with a missing tag add nothing.
    EXPECT_EQ(particles, 2);
    EXPECT_EQ(beams, 1);
    EXPECT_EQ(swipes, 1);
}

}
