// The entity base: health states, state bits, surfaces and the animation
// state machine with its priorities and markers.

#include <cstring>

#include "tests/game/GameFixture.h"

namespace quellmoor_test {
namespace {

// Records the marker calls of the animation machine.
class MarkedEntity : public SimEntity {
public:
    // Entry and exit markers arrive with frame -1; only frame markers carry a real frame number.
    void handleAnimationMarkers(int animationIndex, AnimationMarkerKind kind, int markerFrame) override
    {
        calls.push_back({animationIndex, int(kind), markerFrame});
    }
    // The comparison lets a test match a whole array of calls at once, which checks their order
    // and number as well as their content.
    struct Call {
        int animation, kind, frame;
        bool operator==(const Call& other) const
        {
            return animation == other.animation && kind == other.kind && frame == other.frame;
        }
    };
    Array<Call> calls;
};

class EntityBaseTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        SimModels::Model model;
        // The order of the calls fixes the animation indices used throughout the tests. Ten frames
        // at 10 fps make each animation one second long, so 0.1 s of thinking advances one frame.
        auto add = [&](const char* name, int frames, float fps) {
            AnimationInfo info;
            info.name = name;
            info.numFrames = frames;
            info.fps = fps;
            model.animations.push_back(info);
        };
        add("idle", 10, 10);    // 0
        add("walk", 10, 10);    // 1
        add("attack", 10, 10);  // 2
        add("dying", 10, 10);   // 3
        models.models[0] = model;
        // The catalog is set for the whole class, not for one entity, and it has to be in place
        // before setModel, which takes the model number and thereby the animations from it.
        EntityBase::setModelCatalog(&models);
        entity = new MarkedEntity;
        entity->setModel("beast.mdl");
        ASSERT_EQ(entity->model, 0);
        ASSERT_NE(game->addEntity(entity, false, false), -1);
    }

    SimModels models;
    MarkedEntity* entity = nullptr;
};

TEST_F(EntityBaseTest, HealthStates)
{
    // Both states need a positive maxHealth; without one the entity is neither alive nor dead,
    // even at health 5. With one, health above zero means alive, and zero or less means dead.
    struct Case {
        int health, maxHealth;
        bool alive, dead;
    };
    const Case cases[] = {
        {0, 0, false, false}, {5, 0, false, false}, {0, 10, false, true}, {5, 10, true, false}, {-3, 10, false, true}};
    for (const Case& c : cases) {
        entity->health = c.health;
        entity->maxHealth = c.maxHealth;
        EXPECT_EQ(entity->isAlive(), c.alive) << c.health << "/" << c.maxHealth;
        EXPECT_EQ(entity->isDead(), c.dead) << c.health << "/" << c.maxHealth;
    }
}

TEST_F(EntityBaseTest, DistancesAndAttackRange)
{
    SimEntity other;
    entity->setPosition(Position(1, Vector2(10, 10)));
    other.setPosition(Position(1, Vector2(11.5f, 10)));
    entity->radius = other.radius = 1.0f;
    // Edge to edge, the 1.5 between the centres loses both radii of 1, so overlapping entities
    // have a negative distance.
    EXPECT_FLOAT_EQ(entity->distanceTo(&other, true), -0.5f);
    // No entity counts as extremely far away, so a range test on the result fails without a
    // separate null check.
    EXPECT_FLOAT_EQ(entity->distanceTo(nullptr, false), 1e10f);
    // Grid cell 1: in range below 2 units edge to edge.
    other.setPosition(Position(1, Vector2(13.9f, 10)));
    // 3.9 between the centres less the radii of 2 leaves 1.9. At 14.0 exactly 2 remain, and the
    // limit itself is already out of range.
    EXPECT_TRUE(entity->isInAttackRange(&other));
    other.setPosition(Position(1, Vector2(14.0f, 10)));
    EXPECT_FALSE(entity->isInAttackRange(&other));
}

TEST_F(EntityBaseTest, StateBitTwentySevenAndSurfaceIndicesOutsideTheMaskChangeNothing)
{
    // Bit 27 is refused without any error, and the flags stay at zero; bit 4 shows that an
    // ordinary bit does get set.
    entity->setStateFlag(27, true);
    EXPECT_EQ(entity->getStateFlags(), 0u);
    entity->setStateFlag(4, true);
    EXPECT_TRUE(entity->hasStateFlag(4));
    Array<bool> before = entity->getSurfaceMask();
    // The mask has eight places, 0 to 7. Indices just outside either end must leave it as it was,
    // while 7 still works.
    entity->setSurfaceVisible(8, false);
    entity->setSurfaceVisible(-1, false);
    EXPECT_EQ(entity->getSurfaceMask(), before);
    entity->setSurfaceVisible(7, false);
    EXPECT_FALSE(entity->getSurfaceMask()[7]);
}

TEST_F(EntityBaseTest, AnimationPriorities)
{
    using P = AnimationPriority;
    using M = AnimationPlayMode;
    // Animation 2 is always the one playing, so a request for 1 is a change and a request for 2
    // asks for the same animation again. The last field is the priority expected afterwards,
    // whether or not anything started.
    struct Case {
        P playing;
        int request;
        P priority;
        bool force;
        bool started;
        P after;
    };
    const Case cases[] = {
        {P::Movement, 1, P::Attak, false, true, P::Attak},        // higher wins
        {P::Attak, 1, P::Movement, false, false, P::Attak},       // lower never interrupts
        {P::Attak, 1, P::Attak, false, false, P::Attak},          // equal neither
        {P::ServerControlled, 1, P::Idle, false, true, P::Idle},  // server-chosen always yields
        {P::Dying, 1, P::Override, false, true, P::Override},     // override always interrupts
        {P::Dying, 1, P::Idle, true, true, P::Idle},              // force
        {P::Attak, 2, P::Dying, false, false, P::Dying},          // same animation: raised only
        {P::Attak, 2, P::Override, false, false, P::Attak},       // ... never to override
        {P::Attak, 2, P::Idle, true, true, P::Idle},              // same, forced: restarts
    };
    for (const Case& c : cases) {
        // Forced, because the priority left by the row before could refuse the reset. The priority
        // under test is then written straight into the field, past the rules being checked.
        ASSERT_TRUE(entity->setAnimation(2, AnimationPriority::HighestPriority, M::Loop, true, false));
        entity->animationPriority = c.playing;
        // A position in mid-animation, so that a refused request which still rewound the animation
        // would show.
        entity->frame = 3.5f;
        int counter = entity->getAnimationCounter();
        bool started = entity->setAnimation(c.request, c.priority, M::Loop, c.force, false);
        EXPECT_EQ(started, c.started) << int(c.playing) << " -> " << c.request << "@" << int(c.priority);
        EXPECT_EQ(entity->getAnimationPriority(), c.after) << int(c.playing) << " -> " << int(c.priority);
        // The counter goes up by one for each start, including a forced restart of the same
        // animation. Raising only the priority does not count as a start.
        EXPECT_EQ(entity->getAnimationCounter(), counter + (c.started ? 1 : 0));
        if (!c.started) {
            EXPECT_FLOAT_EQ(entity->frame, 3.5f) << "the playing animation keeps its frame";
        }
    }
    // Neither force nor the highest priority helps when the model has no animation of that name.
    EXPECT_FALSE(entity->playAnimation("fly", P::HighestPriority, M::Loop, true, false)) << "not in the model";
}

TEST_F(EntityBaseTest, OverrideUnlessClientSideForcesOnlyOverServerPriorities)
{
    // The last argument acts as a force that stops at client-side priorities. Idle is thus refused
    // over ClientSideMovement, yet replaces Dying, although it is the lower priority there.
    ASSERT_TRUE(entity->setAnimation(1, AnimationPriority::ClientSideMovement, AnimationPlayMode::Loop, true, false));
    EXPECT_FALSE(entity->setAnimation(0, AnimationPriority::Idle, AnimationPlayMode::Loop, false, true));
    entity->animationPriority = AnimationPriority::Dying;
    EXPECT_TRUE(entity->setAnimation(0, AnimationPriority::Idle, AnimationPlayMode::Loop, false, true));
}

TEST_F(EntityBaseTest, PlayOnceEndsIntoIdle)
{
    ASSERT_TRUE(entity->playAnimation("attack", AnimationPriority::Attak, AnimationPlayMode::PlayOnce, false, false));
    entity->think(0.05f);  // frame 0.5
    // Jumps close to the end; the next 0.1 s adds one frame and passes the length of 10.
    entity->frame = 9.5f;
    entity->think(0.1f);  // frame 10.5: past the end
    // The finished state describes the last think only. Idle is already playing when it is seen,
    // and the next think clears it, so code that reacts to the end must look between the two.
    EXPECT_TRUE(entity->isAnimationFinished());
    EXPECT_EQ(entity->previousAnimation, 2);
    EXPECT_TRUE(entity->isAnimationPlaying("idle"));
    EXPECT_EQ(entity->getAnimationPriority(), AnimationPriority::Idle);
    entity->think(0.05f);
    EXPECT_FALSE(entity->isAnimationFinished());
}

TEST_F(EntityBaseTest, HoldLastFrameStaysAtTheEnd)
{
    ASSERT_TRUE(
        entity->playAnimation("dying", AnimationPriority::Dying, AnimationPlayMode::HoldLastFrame, false, false));
    // Two seconds would advance 20 frames, twice the length. The frame is held at 9.99, just short
    // of 10, so that its whole part is still the last frame, 9.
    entity->think(2.0f);
    EXPECT_TRUE(entity->holdingLastFrame);
    EXPECT_FLOAT_EQ(entity->frame, 9.99f);
    EXPECT_TRUE(entity->isAnimationPlaying("dying"));
}

TEST_F(EntityBaseTest, MarkersReportEveryFrameOncePerPass)
{
    using K = AnimationMarkerKind;
    using Call = MarkedEntity::Call;
    // Nothing playing yet: the first think starts idle by itself.
    entity->think(0.0f);
    EXPECT_EQ(entity->calls, (Array<Call>{{0, int(K::Entry), -1}})) << "entry, but no frames in that update";
    entity->calls.clear();
    entity->think(0.25f);  // idle frame 2.5
    // Reporting goes on from where the last update stood, at 0, up to 2.5. Frame 0 itself is not
    // among the frames passed.
    EXPECT_EQ(entity->calls, (Array<Call>{{0, int(K::Frame), 1}, {0, int(K::Frame), 2}}));

    // A loop advanced from 8.5 by 0.3 s at 10 fps wraps to 1.5: frames 9, 0 and 1.
    ASSERT_TRUE(entity->playAnimation("walk", AnimationPriority::Movement, AnimationPlayMode::Loop, false, false));
    // Uses up the exit and entry markers of the change to walk, so that the calls recorded below
    // are frames alone.
    entity->think(0.0f);
    entity->calls.clear();
    entity->frame = 8.5f;
    // This is how far the markers have been reported. It is moved along with the frame, so that
    // the next think reports from 8.5 on and not from the start of the animation.
    entity->markerFrame = 8.5f;
    entity->think(0.3f);
    EXPECT_NEAR(entity->frame, 1.5f, 1e-4f);
    EXPECT_EQ(entity->calls, (Array<Call>{{1, int(K::Frame), 9}, {1, int(K::Frame), 0}, {1, int(K::Frame), 1}}));

    // Switching animations: exit of the old, entry of the new, then its frames so far.
    entity->calls.clear();
    ASSERT_TRUE(entity->playAnimation("attack", AnimationPriority::Attak, AnimationPlayMode::Loop, false, false));
    // 0.15 s brings the new animation to 1.5. Unlike the idle case above, frame 0 is reported
    // here, because the update that enters the animation also advances it.
    entity->think(0.15f);
    EXPECT_EQ(
        entity->calls,
        (Array<Call>{{1, int(K::Exit), -1}, {2, int(K::Entry), -1}, {2, int(K::Frame), 0}, {2, int(K::Frame), 1}}));
}

TEST_F(EntityBaseTest, ModelChangesResetTheAnimationButTheSameFileDoesNot)
{
    // The second model has the same animations, so a reset after the change comes from the change
    // itself and not from an animation missing in the new model.
    models.models[1] = models.models[0];
    ASSERT_TRUE(entity->playAnimation("walk", AnimationPriority::Movement, AnimationPlayMode::Loop, false, false));
    entity->overlayHeight = 12.0f;
    entity->setModel("Models/beast.mdl");
    EXPECT_EQ(entity->getAnimation(), 1) << "the same file, already loaded";
    entity->setModel("other.mdl");
    EXPECT_EQ(entity->model, 1);
    EXPECT_EQ(entity->getAnimation(), -1);
    // The height set to 12 above returns to 64 along with the animation reset.
    EXPECT_FLOAT_EQ(entity->overlayHeight, 64.0f);
    EXPECT_EQ(entity->getModelFile(), "Models/other.mdl");
}

// A name is the file held whatever its case and slashes, with or without the
// models folder; a name that only looks alike is another file.
TEST_F(EntityBaseTest, ModelNamesOfTheHeldFile)
{
    struct Case {
        const char* name;
        const char* file;  // the file held afterwards
    };
    // At most one leading models folder is taken as optional, so a doubled one names another file.
    // The names one letter shorter and longer make sure that the comparison covers the full
    // length, and the stored name always has forward slashes.
    const Case cases[] = {
        {"beast.mdl", "Models/beast.mdl"},
        {"BEAST.MDL", "Models/beast.mdl"},
        {"models\\Beast.mdl", "Models/beast.mdl"},
        {"MODELS/beast.mdl", "Models/beast.mdl"},
        {"beast.md", "Models/beast.md"},
        {"beast.mdl2", "Models/beast.mdl2"},
        {"Modelsbeast.mdl", "Models/Modelsbeast.mdl"},
        {"Models/Models/beast.mdl", "Models/Models/beast.mdl"},
        {"Model/beast.mdl", "Models/Model/beast.mdl"},
        {"sub\\beast.mdl", "Models/sub/beast.mdl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entity->setModel("Models/beast.mdl");
        ASSERT_EQ(entity->getModelFile(), "Models/beast.mdl");
        // The result is not checked, because walk may still be playing from the row before, and
        // asking for it again at the same priority starts nothing. The index is what counts: it is
        // 1 only while walk survives.
        entity->playAnimation("walk", AnimationPriority::Movement, AnimationPlayMode::Loop, false, false);
        ASSERT_EQ(entity->getAnimation(), 1);
        entity->setModel(c.name);
        EXPECT_EQ(entity->getModelFile(), String(c.file));
        // Both sides are truth values: walk must still be playing exactly when the expected file
        // is the one already held.
        EXPECT_EQ(entity->getAnimation() == 1, std::strcmp(c.file, "Models/beast.mdl") == 0)
            << "only another file restarts the animation";
    }
}

}  // namespace
}  // namespace quellmoor_test
