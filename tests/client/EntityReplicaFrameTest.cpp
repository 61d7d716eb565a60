// The entity replica between server updates and on screen: its animation
// markers turned into sounds and effects (and its loops stopped with it),
// turning, the display timer, the fade-in, the floating texts with their
// kinds, colours, stacking and fading, what the player can do with it, its
// bars, and the model pass through the model surfaces.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/ReplicaEffectEnvironment.h"
#include "client/ReplicaSounds.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/EventSystem.h"
#include "foundation/Geometry.h"
#include "game/Game.h"
#include "render/EffectSystem.h"
#include "render/GLFunctions.h"
#include "render/GLStateCache.h"
#include "render/LightingSystem.h"
#include "render/ModelSurfaces.h"
#include "render/Shader.h"
#include "render/SurfaceBatch.h"
#include "render/model/ModelProcessors.h"
#include "render/model/ModelText.h"
#include "tests/render/GraphicsSystemFake.h"
#include "tests/render/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

// Drives an entity replica by hand, setting its fields or calling think(), and reads what comes of
// it: sounds, emitters, floating texts, colours, bars, tooltips or queued surfaces. The fixture
// writes a small model and a set of definitions, starts the systems the replica leans on in the
// order they need, and takes them down again afterwards. Sounds end in a log instead of a device.
// For the model pass, renderModel() fills a surface queue, and a batch then draws that queue,
// which is when the places and shadow lights reach their log. The systems are shared singletons,
// so a test that installs something extra in them takes it out at its end.
Resource* makeShader(const String&, char*, int, int)
{
    // Name and data are ignored: every shader file gives the same shader with one stage.
    auto* shader = new Shader();
    shader->addStage(new ShaderStage());
    return shader;
}

// Writes each call down as one line of text, so a test can compare the whole sequence at once:
// "play Sounds/hum.ogg 5 -1 loop" is the name, the owner's entity number, the sound id and the
// loop mark.
class SoundLog : public ReplicaSounds {
public:
    int playSound(const String& name, int owner, int soundId, bool loop) override
    {
        calls.push_back("play " + std::string(name.c_str()) + " " + std::to_string(owner) + " " +
                        std::to_string(soundId) + (loop ? " loop" : ""));
        // Tells the replica whether the sound really started: 1 if so, 0 if not. The replica later
        // stops just those loops for which it got a yes.
        return playing ? 1 : 0;
    }
    void stopSound(int owner, int soundId) override
    {
        calls.push_back("stop " + std::to_string(owner) + " " + std::to_string(soundId));
    }
    std::vector<std::string> calls;
    bool playing = true;
};

// Where each drawn surface is placed (models of one shader share a batch
// that places them without a model-view of their own), and each model-view.
class PlacementLog : public ModelDrawingEnvironment {
public:
    // Returns the position unchanged, so the logged places are in world units and can be compared
    // with the entity's position directly.
    Vector3 toRenderVector(const Position3& position) override
    {
        places.push_back(position);
        return Vector3(position.x, position.y, position.z);
    }
    void loadModelView(const Position3&, const Matrix3x3&, bool shadow, const Position3& light) override
    {
        shadows.push_back(shadow);
        lights.push_back(light);
    }
    std::vector<Position3> places;
    // shadows and lights are filled together in loadModelView(), so the same index in both belongs
    // to the same call. places is filled by another method and has its own count.
    std::vector<bool> shadows;
    std::vector<Position3> lights;
};

// A two-bone model ("root", and "arm" 10 up) whose idle animation carries
// client markers, and a second animation for gates.
class ReplicaFrameTest : public ModelFixture {
protected:
    void SetUp() override
    {
        // Each bone is given with the index of its parent, -1 for none. The arm is the second
        // bone, which makes its tag index 1.
        asset("Models/m.mds", skeletonBytes({{"root", -1}, {"arm", 0}}));
        asset("Models/m.mdm", meshBytes(3, 2));
        const TestKey still{Quaternion(), Vector3()};
        // Two equal frames, each with the root at rest and the arm 10 up. The pose never moves, so
        // places can be worked out by hand, yet there is a frame 0 and a frame 1 to hang markers
        // on.
        asset("Models/stand.mda",
              animationBytes({{still, {Quaternion(), Vector3(0, 0, 10)}}, {still, {Quaternion(), Vector3(0, 0, 10)}}},
                             0));
        // Surface number 7 is the one whose shader the drawing tests replace.
        asset("Models/m.skn", "surface 7 a.sdr\n");
        asset("Effects/spark.eff", "spawnCount 1\nmaxAge 1\n");
        asset("Effects/trail.swp", "maxAge 0.3\n");
        // Frame 0 starts two loops, a single sound and an effect, and also names an event that
        // doesn't exist, from which the tests expect no sound or effect. Frame 1 stops a loop and
        // starts a swipe. The second animation has no markers and is there for gates.
        asset("Models/m.mdl", "dir Models/\nskeleton m.mds\nmesh m.mdm\nskin m.skn\n"
                              "animations\n{\n idle stand\n {\n  client\n  {\n"
                              "   0 loopSound hum.ogg\n   0 loopSound buzz.ogg\n   0 sound Sounds/hit.ogg\n"
                              "   0 startEffect spark.eff arm\n   0 noSuchEvent x\n   1 stopLoopSound\n"
                              "   1 startClientModelSwipe trail.swp HandPrimary root arm\n  }\n }\n"
                              " active stand\n {\n }\n}\n");
        // Comes after all the files have been written and before any model is asked for.
        startSystems(root / "Assets");
        // Shader files go to makeShader(), so that the skin's a.sdr can be loaded without a real
        // shader behind it.
        ResourceManager::instance()->addFileProcessor("sdr", makeShader, nullptr, 3, false, "", false, nullptr);
        Database::create();
        // One small definition for each kind the tests look at. The two swords share a base
        // because a unique item is named by its base entry, and the two status effects change a
        // creature's name in different ways.
        const std::string gameSystem =
            "GameSystem\n{\n    Version \"1.025\"\n    TileSize 32\n    GridSize 1\n    LevelTileWidth 8\n"
            "    LevelTileHeight 8\n    BlockTileWidth 4\n    BlockTileHeight 4\n}\n"
            "TestDoor\n{\n    Type Door\n    Name \"$$Door$$\"\n    BasicKeyChance 0.5\n    TrapChance 0.2\n}\n"
            "TestTrap\n{\n    Type Trap\n    Name \"$$Spikes$$\"\n}\n"
            "TestSword\n{\n    Type Item\n    Name \"$$Sword$$\"\n}\n"
            "TestSwordOfKings\n{\n    Base TestSword\n    Name \"$$SwordOfKings$$\"\n}\n"
            "TestArchetype\n{\n    Type MonsterArchetype\n    ArchetypeName Test\n}\n"
            "TestHound\n{\n    Type MonsterType\n    Archetype TestArchetype\n    Name \"$$Hound$$\"\n}\n"
            "TestEffectCursed\n{\n    Type StatusEffect\n    EntityNamePrefix \"$$Cursed$$\"\n"
            "    EntityNameSuffix \"$$OfGloom$$\"\n}\n"
            "TestEffectShade\n{\n    Type StatusEffect\n    EntityName \"$$Shade$$\"\n}\n";
        Database::instance()->loadSubDatabaseText("test.gdb", 0, -1, gameSystem.data(), int(gameSystem.size()));
        GameRules::create();
        rules = GameRules::instance();
        // The rules are set to round numbers here so that the expected values can be worked out by
        // hand. A floating text lives 2 seconds, fades during the last one and rises 10 units a
        // second.
        rules->TileSize = 32.0f;
        rules->DamageEventMaxTime = 2.0f;
        rules->DamageEventFadeTime = 1.0f;
        rules->DamageEventSpeed = 10.0f;
        // Turning runs at 90 degrees a second, or at 360 when the replica is more than 30 degrees
        // off its direction.
        rules->ClientTurnSpeed = 90.0f;
        rules->ClientFastTurnSpeed = 360.0f;
        rules->ClientTurnSpeedThreshold = 30.0f;
        EventSystem::create();
        EventSystem::instance()->init();
        // The registry has to exist before Listener can be registered in it, and the replica's
        // animation events are registered after that.
        ClassInfoRegistry::create();
        Listener::registerClass("Listener", "", nullptr, nullptr);
        EntityClient::registerAnimationEvents();
        EntityBase::setModelCatalog(Game::getModelLink());
        EffectSystem::create();
        EffectSystem::instance()->registerProcessors();
        ReplicaEffectEnvironment::install();
        // The log is installed by address and belongs to the fixture, so TearDown has to take it
        // out before the fixture goes.
        ReplicaSounds::install(&sounds);
    }

    // Takes things down in the reverse order of SetUp: what was created last goes first, and the
    // base fixture, which began before everything here, ends last.
    void TearDown() override
    {
        ReplicaSounds::install(nullptr);
        EffectSystem::destroy();
        EntityBase::setModelCatalog(nullptr);
        ClassInfoRegistry::destroy();
        EventSystem::destroy();
        GameRules::destroy();
        Database::destroy();
        ModelFixture::TearDown();
    }

    // Makes a replica with the test model, standing at (100, 200) on level 0 and playing its idle
    // animation in a loop. The number becomes the owner in the sound log. A test that destroys
    // systems of its own must keep in mind that the replica lives until the test ends or resets
    // it.
    std::unique_ptr<EntityClient> makeReplica(int number = 5)
    {
        auto replica = std::make_unique<EntityClient>();
        replica->entityNumber = number;
        replica->setModel("m.mdl");
        // Models are loaded through a queue. Without the wait, the animation asked for below might
        // not be there to be found by its name.
        ResourceManager::instance()->waitForLoadQueue();
        replica->setPosition(Position(0, Vector2(100.0f, 200.0f)));
        replica->playAnimation("idle", AnimationPriority::Idle, AnimationPlayMode::Loop, false, false);
        return replica;
    }

    GameRules* rules = nullptr;
    SoundLog sounds;
};

// ---------------------------------------------------------------- animation events

TEST_F(ReplicaFrameTest, MarkersPlaySoundsAndStartEffectsOnTheReplica)
{
    auto replica = makeReplica();
    ASSERT_NE(replica->getModelResource(), nullptr);
    const int idle = replica->getAnimation();
    ASSERT_NE(idle, -1);

    // Runs the markers of one frame directly, without any time passing, so each frame's calls can
    // be looked at alone.
    replica->handleAnimationMarkers(idle, AnimationMarkerKind::Frame, 0);
    // Loops are played with sound id -1 and the single sound with 0. The loops' bare file names
    // come out below Sounds/, while the name that already has this folder is kept as it is.
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"play Sounds/hum.ogg 5 -1 loop", "play Sounds/buzz.ogg 5 -1 loop",
                                                      "play Sounds/hit.ogg 5 0"}));
    const Array<Emitter*>& emitters = EffectSystem::instance()->getEmitters();
    ASSERT_EQ(emitters.size(), 1u);
    EXPECT_EQ(emitters[0]->entity.get(), replica.get());
    // Bone 1 is the arm, which the marker gives by name.
    EXPECT_EQ(emitters[0]->tagIndex, 1) << "the tag is looked up on the replica's model";
    EXPECT_TRUE(emitters[0]->active);

    sounds.calls.clear();
    replica->handleAnimationMarkers(idle, AnimationMarkerKind::Frame, 1);
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"stop 5 -1"}));
    const Array<Swipe*>& swipes = EffectSystem::instance()->getSwipes();
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_EQ(swipes[0]->slot, EquipedLocation::HandPrimary) << "the slot comes before the two tags";
    EXPECT_EQ(swipes[0]->firstTagName, "root");
    EXPECT_EQ(swipes[0]->secondTagName, "arm");

    // The frames reach the markers through the animation's advance.
    sounds.calls.clear();
    replica->think(0.01f);
    EXPECT_TRUE(sounds.calls.empty());
    // The first 0.01 seconds stay within frame 0. After 0.06 in all the animation has moved into
    // frame 1, so just the markers of that frame run, and frame 0's sounds aren't played again.
    replica->think(0.05f);
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"stop 5 -1"}));
}

// The replica keeps count of the loops it has running. Two are started and one is stopped, so 2 -
// 1 = 1 is left, and its destruction sends exactly one stop.
TEST_F(ReplicaFrameTest, LoopSoundsItStartedStopWhenTheReplicaGoes)
{
    auto replica = makeReplica();
    const int idle = replica->getAnimation();
    replica->handleAnimationMarkers(idle, AnimationMarkerKind::Frame, 0);  // two loops
    replica->handleAnimationMarkers(idle, AnimationMarkerKind::Frame, 1);  // one stopped
    // Cleared right before the replica is destroyed, so the log then holds the destructor's calls
    // alone.
    sounds.calls.clear();
    replica.reset();
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"stop 5 -1"}));

    // Loops that never played are not stopped.
    sounds.playing = false;
    auto silent = makeReplica(6);
    silent->handleAnimationMarkers(silent->getAnimation(), AnimationMarkerKind::Frame, 0);
    sounds.calls.clear();
    silent.reset();
    EXPECT_TRUE(sounds.calls.empty());
}

// ---------------------------------------------------------------- turning, timers, fades

TEST_F(ReplicaFrameTest, TurningFollowsTheRatesAndAZeroFrameTurnsNothing)
{
    auto replica = makeReplica();
    // Turning needs a turn speed other than 0; how fast it goes comes from the rules set in SetUp.
    replica->turnSpeed = 1.0f;
    replica->facing = 0;
    // Puts the angles on the facing at once, so the test starts from a known direction and not in
    // the middle of a turn.
    replica->snapToState();
    const float start = replica->angles[0];
    float target = 0.0f, pitch = 0.0f;
    replica->facing = 2;
    // Writes the yaw of the compass direction into target; pitch is just there to take the second
    // result.
    Math::vectorToAngles(target, pitch, Math::getDirectionVector3(GridDirection(2)));
    ASSERT_NEAR(Math::getAngleDifference(start, target), 90.0f, 0.01f);

    replica->updateOrientation(0.0f, false);
    EXPECT_FLOAT_EQ(replica->angles[0], start) << "a 0 ms frame turns nothing";

    // 90 degrees off is past the threshold: the fast rate, 360 a second.
    replica->updateOrientation(0.125f, false);
    // 0.125 seconds at 360 degrees a second are 45 degrees, half of the 90. The second step of the
    // same length covers the rest.
    EXPECT_NEAR(Math::getAngleDifference(replica->angles[0], target), 45.0f, 0.01f);
    replica->updateOrientation(0.125f, false);
    EXPECT_NEAR(Math::getAngleDifference(replica->angles[0], target), 0.0f, 0.01f);

    // 45 degrees off: fast until within the threshold, then the slow rate, 90 a second.
    replica->facing = 3;
    Math::vectorToAngles(target, pitch, Math::getDirectionVector3(GridDirection(3)));
    replica->updateOrientation(0.1f, false);
    // The rate is chosen once for a frame, from the angle at its start. 45 degrees is over the
    // threshold of 30, so the whole 0.1 seconds run at 360: 36 degrees, leaving 9.
    EXPECT_NEAR(Math::getAngleDifference(replica->angles[0], target), 9.0f, 0.01f);
    replica->updateOrientation(0.05f, false);
    // Now 9 degrees is below the threshold: 0.05 seconds at 90 are 4.5 degrees, leaving 4.5.
    EXPECT_NEAR(Math::getAngleDifference(replica->angles[0], target), 4.5f, 0.01f);
    // Ten seconds would be enough for 900 degrees. The turn stops at the target and doesn't swing
    // past it.
    replica->updateOrientation(10.0f, false);
    EXPECT_FLOAT_EQ(replica->angles[0], target) << "it ends on the compass direction";

    // Without a turn speed the replica does not turn smoothly.
    replica->turnSpeed = 0.0f;
    replica->facing = 6;
    replica->updateOrientation(1.0f, false);
    // target still holds direction 3, so this says that the angle hasn't moved although facing is
    // now 6.
    EXPECT_FLOAT_EQ(replica->angles[0], target);
}

TEST_F(ReplicaFrameTest, ADisplayTimerOfType8OutlivesDeath)
{
    auto replica = makeReplica();
    replica->maxHealth = 10;
    // No health left with a maximum above 0 makes the replica dead.
    replica->health = 0;
    for (const auto& [type, keeps] : {std::pair{8, true}, std::pair{3, false}}) {
        // The same timer is started twice on the dead replica. After one think(), type 8 is still
        // running, while type 3 has been cleared although just 0.1 of its 5 seconds are over.
        replica->startTimer(5.0f, type);
        replica->think(0.1f);
        EXPECT_EQ(replica->getTimerDuration() > 0.0f, keeps) << type;
    }
    replica->health = 10;
    replica->startTimer(0.5f, 3);
    replica->think(0.25f);
    EXPECT_FLOAT_EQ(replica->getTimerElapsed(), 0.25f);
    // 0.25 is exact in binary, so two steps give exactly 0.5, and the timer ends on reaching its
    // length, not just on passing it. An ended timer has a duration of 0.
    replica->think(0.25f);
    EXPECT_FLOAT_EQ(replica->getTimerDuration(), 0.0f) << "it ends when it reaches its length";
}

TEST_F(ReplicaFrameTest, ANewReplicaFadesInToTheServersAlphaAndStartsAgainWhenFadedOut)
{
    auto replica = makeReplica();
    // The fade-in takes alpha / 2 = 0.4 seconds here, which means it rises by 2 a second: after
    // 0.2 seconds it is at 0.4. After 0.5 seconds the fade is over, and the alpha has stopped at
    // 0.8.
    replica->alpha = 0.8f;
    EXPECT_FLOAT_EQ(replica->getAlpha(), 0.0f);
    replica->think(0.2f);
    EXPECT_FLOAT_EQ(replica->getAlpha(), 0.4f);
    replica->think(0.3f);
    EXPECT_FALSE(replica->fadingIn);
    EXPECT_FLOAT_EQ(replica->getAlpha(), 0.8f) << "alpha / 2 seconds, then the server's alpha";
    EXPECT_FLOAT_EQ(replica->lightFade, 1.0f);

    // Drawn at alpha 0 it queues nothing and fades in again when it is back.
    replica->alpha = 0.0f;
    Position3 place;
    Matrix3x3 rotation;
    // draw() is called directly with the replica's own place. An alpha of 0 makes it start the
    // fade again from 0, so a replica that comes back doesn't pop up at full strength.
    replica->getTransform(place, rotation);
    replica->draw(place, rotation);
    EXPECT_TRUE(replica->fadingIn);
    EXPECT_FLOAT_EQ(replica->fadeAlpha, 0.0f);
}

TEST_F(ReplicaFrameTest, AGateKeepsItsAnimationWhileItsStateStays)
{
    auto replica = makeReplica();
    replica->isGate = true;
    replica->think(0.01f);
    EXPECT_TRUE(replica->isAnimationPlaying("active")) << "a gate on level 0 is active";
    // The counter tells a restart apart from an animation that simply goes on, which the name of
    // the running animation can't show.
    const int counter = replica->getAnimationCounter();
    replica->think(0.01f);
    replica->think(0.01f);
    EXPECT_EQ(replica->getAnimationCounter(), counter) << "the same animation is not restarted";
}

TEST_F(ReplicaFrameTest, AFreezingEffectStopsTheAnimationUntilItEnds)
{
    const std::string effects = "TestFrozen\n{\n    Type StatusEffect\n    FreezeAnim 1\n}\n"
                                "TestSlowed\n{\n    Type StatusEffect\n}\n";
    // Loaded next to the fixture's definitions, as just this test needs them. The two effects
    // differ in FreezeAnim alone.
    Database::instance()->loadSubDatabaseText("effects.gdb", 1, -1, effects.data(), int(effects.size()));
    const int frozen = Database::instance()->getEntry("TestFrozen")->getId();
    const int slowed = Database::instance()->getEntry("TestSlowed")->getId();
    auto replica = makeReplica();
    replica->updateStatusEffect(slowed, 1, 10);
    replica->think(0.02f);
    // Kept as the frame at which the animation has to stand still later.
    const float moving = replica->getAnimationFrame();
    EXPECT_GT(moving, 0.0f) << "an effect without FreezeAnim stops nothing";

    replica->updateStatusEffect(frozen, 1, 10);
    // Five steps of 0.02 are 0.1 seconds, time enough for the animation to move on if the effect
    // didn't hold it.
    for (int i = 0; i < 5; ++i)
        replica->think(0.02f);
    EXPECT_FLOAT_EQ(replica->getAnimationFrame(), moving);
    // Its end, as the next server update leaves it out, lets the animation go on.
    for (StatusEffectClient* effect : replica->getStatusEffects())
        effect->seen = effect->getEntryId() != frozen;
    // Drops the effects whose seen mark is false. Just the freezing one was left unmarked, so the
    // other stays, and the animation runs on under it.
    replica->removeUnseenStatusEffects();
    replica->think(0.02f);
    EXPECT_GT(replica->getAnimationFrame(), moving);
}

// ---------------------------------------------------------------- floating texts

TEST(FloatingTextKinds, TheFirstMatchingRuleWins)
{
    // The kind is read from the text alone, and the order of the rules shows where two could fit.
    // "+3 $$GP$$" has a plus and a number and is healing, while the same text without the plus is
    // of the other kind. A lone "+" without a number isn't healing, and a colour code in front of
    // "+12" makes no difference.
    const std::pair<const char*, DamageTextKind> cases[] = {
        {"150 $$xp$$", DamageTextKind::Experience},
        {"+5 $$rp$$", DamageTextKind::ReputationGain},
        {"-5 $$rp$$", DamageTextKind::ReputationLoss},
        {"+12", DamageTextKind::Healing},
        {"^c002+12", DamageTextKind::Healing},
        {"+", DamageTextKind::Other},
        {"^c002-12", DamageTextKind::Other},
        {"+3 $$GP$$", DamageTextKind::Healing},
        {"3 $$GP$$", DamageTextKind::Other},
        {"42", DamageTextKind::Damage},
        {"$$Miss$$", DamageTextKind::Damage},
        {"CritHitPrint 80", DamageTextKind::Damage},
        {"", DamageTextKind::Other},
        {"Hello", DamageTextKind::Other},
    };
    for (const auto& [text, kind] : cases)
        EXPECT_EQ(EntityClient::classifyDamageText(text), kind) << text;
}

TEST_F(ReplicaFrameTest, FloatingTextColoursFollowWhoTheyStandOver)
{
    struct Case {
        const char* over;
        bool npc;
        bool attackable;
        ColorType healing, damage, reputationGain;
    };
    // An npc that the player can attack gets the same colours as a monster: being attackable
    // counts before being an npc. Experience has no column because it is expected in the colour of
    // healing.
    const Case cases[] = {
        {"a monster", false, true, ColorType::Yellow, ColorType::White, ColorType::White},
        {"a friendly npc", true, false, ColorType::ForestGreen, ColorType::Maroon, ColorType::Maroon},
        {"a hostile npc", true, true, ColorType::Yellow, ColorType::White, ColorType::White},
    };
    for (const Case& c : cases) {
        EntityClient replica;
        replica.isNpc = c.npc;
        replica.playerCanAttack = c.attackable;
        EXPECT_EQ(replica.getDamageTextColor(DamageTextKind::Healing), c.healing) << c.over;
        EXPECT_EQ(replica.getDamageTextColor(DamageTextKind::Experience), c.healing) << c.over;
        EXPECT_EQ(replica.getDamageTextColor(DamageTextKind::Damage), c.damage) << c.over;
        EXPECT_EQ(replica.getDamageTextColor(DamageTextKind::ReputationGain), c.reputationGain) << c.over;
    }
}

TEST_F(ReplicaFrameTest, FloatingTextsStackRiseFadeAndExpire)
{
    EntityClient replica;
    // A simple text size, 6 units for each character and 12 high, so the places can be worked out
    // without a font.
    const auto measure = [](const String& text) { return Vector2(float(text.length()) * 6.0f, 12.0f); };
    replica.addDamageText("10");
    // Ages the first text by half a second before the second is added, so it has risen 0.5 * 10 =
    // 5 units.
    replica.think(0.5f);
    replica.addDamageText("7");
    Array<PlacedDamageText> placed;
    replica.layoutDamageTexts(320.0f, 300.0f, measure, placed);
    ASSERT_EQ(placed.size(), 2u);
    // Newest first, at its own height; the older one rose 5 units but is pushed to stand above it.
    EXPECT_EQ(placed[0].event->text, "7");
    // Texts are centred on x = 320: "7" is 6 wide and starts at 320 - 3 = 317, "10" is 12 wide and
    // starts at 320 - 6 = 314.
    EXPECT_FLOAT_EQ(placed[0].x, 317.0f);
    EXPECT_FLOAT_EQ(placed[0].y, 300.0f);
    EXPECT_FLOAT_EQ(placed[1].x, 314.0f);
    // By its age alone the older text would be at 300 - 5 = 295. Smaller y is higher up, and it is
    // pushed to 290, 10 above the newer one.
    EXPECT_FLOAT_EQ(placed[1].y, 290.0f);

    // Fading: full until MaxTime - FadeTime, then falling to 0 at MaxTime.
    struct Fade {
        float fadeTime, age, alpha;
    };
    // The alpha is the life that is left divided by the fade time, at most 1. With a life of 2: at
    // age 1.5 and a fade of 1 it is 0.5 / 1 = 0.5, and at age 0 with a fade of 3 it is 2 / 3. A
    // fade time of 0 has to be handled apart, as it can't be divided by.
    const Fade fades[] = {
        {1.0f, 0.9f, 1.0f},        {1.0f, 1.5f, 0.5f},        {1.0f, 2.0f, 0.0f},
        {3.0f, 0.0f, 2.0f / 3.0f}, {3.0f, 1.0f, 1.0f / 3.0f},  // a fade longer than the life starts at once
        {0.0f, 1.99f, 1.0f}};                                  // no fade time: never fades
    for (const Fade& f : fades) {
        rules->DamageEventFadeTime = f.fadeTime;
        EntityClient one;
        one.addDamageText("1");
        // The age is set directly, so each row tests one moment without rounding from think().
        one.damageEvents.front().age = f.age;
        one.layoutDamageTexts(0.0f, 0.0f, measure, placed);
        // Still a single entry although placed is used again for each row, so the layout replaces
        // the list and doesn't add to it.
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_NEAR(placed[0].alpha, f.alpha, 1e-5f) << f.fadeTime << " " << f.age;
    }

    // Expired texts leave from the front; a flood keeps only the newest.
    replica.think(1.6f);
    ASSERT_EQ(replica.damageEvents.size(), 1u);
    EXPECT_EQ(replica.damageEvents.front().text, "7");
    // Together with the "7" still there, this makes 6 more than the limit. The oldest go first:
    // "7" and then "0" to "4", so "5" is now at the front.
    for (int i = 0; i < EntityClient::maxDamageTexts + 5; ++i)
        replica.addDamageText(String(std::to_string(i).c_str()));
    EXPECT_EQ(int(replica.damageEvents.size()), EntityClient::maxDamageTexts);
    EXPECT_EQ(replica.damageEvents.front().text, "5");

    // Texts the user hides are skipped in the stack.
    UserVarSystemBase::instance()->setInt("ui_showDamageNumbers", 0);
    // The miss is hidden together with the number because both are of the damage kind. The gold
    // text is of another kind and stays, and the two hidden ones leave no gap in the stack.
    EntityClient hidden;
    hidden.addDamageText("12");
    hidden.addDamageText("$$Miss$$");
    hidden.addDamageText("3 $$GP$$");
    hidden.layoutDamageTexts(0.0f, 0.0f, measure, placed);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].event->text, "3 $$GP$$");
}

// The client game starts with its spares stocked, each with room for a text.
// A text spent by one replica, or left by one that goes, is the next text of
// another, started afresh; the client game keeps no more spares than its cap.
TEST_F(ReplicaFrameTest, SpentFloatingTextsServeTheNextOnAnyReplica)
{
    // The other tests of this fixture run without a client game. This one needs it because the
    // spare entries are kept there.
    GameClient::create();
    LinkedList<DamageEvent>& spent = GameClient::instance()->getSpentDamageTexts();
    const size_t stocked = GameClient::maxSpentDamageTexts;
    ASSERT_EQ(spent.size(), stocked);
    for (const DamageEvent& spare : spent)
        EXPECT_GE(spare.text.capacity(), GameClient::damageTextRoom);
    {
        // These replicas live in a block of their own because they give their entries back when
        // they go, and the client game has to be still there to take them.
        EntityClient first;
        EntityClient second;
        first.addDamageText("a text longer than the next one");
        ASSERT_EQ(spent.size(), stocked - 1);
        // The address of the text's storage serves to recognise this very entry when it comes
        // back, which its contents couldn't do.
        const char* storage = first.damageEvents.front().text.data();
        // 2.5 seconds is more than the life of 2, so the text expires in a single step.
        first.think(2.5f);
        EXPECT_TRUE(first.damageEvents.empty());
        ASSERT_EQ(spent.size(), stocked);
        EXPECT_EQ(spent.back().text.data(), storage) << "the spent entry goes back with its storage";
        second.addDamageText("9");
        EXPECT_EQ(spent.size(), stocked - 1);
        ASSERT_EQ(second.damageEvents.size(), 1u);
        EXPECT_EQ(second.damageEvents.front().text, "9");
        // The age has to start at 0 again. An entry that kept the age of its earlier use would
        // expire at once.
        EXPECT_EQ(second.damageEvents.front().age, 0.0f);
        {
            // Takes a second spare and gives it back from its destructor at the end of the block,
            // without its text having expired.
            EntityClient leaving;
            leaving.addDamageText("12");
            EXPECT_EQ(spent.size(), stocked - 2);
        }
        // One is still missing because second goes on showing its "9".
        ASSERT_EQ(spent.size(), stocked - 1) << "a replica that goes keeps its floating text's entry for the next";

        std::vector<std::unique_ptr<EntityClient>> crowd;
        // More texts than the cap allows as spares, so that both sides are tried: the stock runs
        // out and new entries have to be made, and later more come back than may be kept.
        const size_t texts = GameClient::maxSpentDamageTexts + EntityClient::maxDamageTexts;
        for (size_t i = 0; i < texts; ++i) {
            // A new replica for every maxDamageTexts texts, so that none goes over its own limit
            // and drops texts early.
            if (i % EntityClient::maxDamageTexts == 0)
                crowd.push_back(std::make_unique<EntityClient>());
            crowd.back()->addDamageText("x");
        }
        for (auto& replica : crowd)
            replica->think(2.5f);
        // All the crowd's texts expired together; the list fills up to its cap, and the rest
        // aren't kept.
        EXPECT_EQ(spent.size(), GameClient::maxSpentDamageTexts);
    }
    GameClient::destroy();
}

// ---------------------------------------------------------------- interaction and bars

TEST_F(ReplicaFrameTest, InteractionTypesWithoutALocalPlayer)
{
    // full is the result with the first argument true and plain the one with it false. Everything
    // else about the replica stays the same between the two calls.
    struct Case {
        const char* what;
        std::function<void(EntityClient&)> setUp;
        int full, plain;
    };
    // In the plain form the particular uses, such as a stash, a list or a rescue, all turn into
    // the general 4, while attacking (2) and no interaction (0) stay what they are. Where two
    // marks are set the narrower one wins: a stash that is also a bookshelf gives 11 and not 10.
    // Being hidden beats being attackable.
    const Case cases[] = {
        {"a plain object", [](EntityClient&) {}, 0, 0},
        {"an attackable monster", [](EntityClient& e) { e.playerCanAttack = true; }, 2, 2},
        {"a monster that may not be attacked directly",
         [](EntityClient& e) { e.playerCanAttack = true, e.noDirectAttack = true; }, 4, 4},
        {"another covenant's attackable entity", [](EntityClient& e) { e.playerCanAttack = true, e.covenantId = 3; },
         17, 17},
        {"a hidden monster", [](EntityClient& e) { e.playerCanAttack = true, e.flags = EntityFlags::Hidden; }, 0, 0},
        {"a stash", [](EntityClient& e) { e.isStash = true; }, 10, 4},
        {"a bookshelf", [](EntityClient& e) { e.isStash = true, e.isBookshelf = true; }, 11, 4},
        {"an npc list", [](EntityClient& e) { e.isNpcList = true; }, 12, 4},
        {"a usable object", [](EntityClient& e) { e.isUsableObject = true; }, 19, 4},
        {"a toggle-usable object", [](EntityClient& e) { e.isToggleUsableObject = true; }, 20, 4},
        {"an open door usable only while solid",
         [](EntityClient& e) { e.isToggleUsableObject = true, e.useOnlyWhenSolid = true, e.solid = false; }, 0, 0},
        {"a life stone of another covenant", [](EntityClient& e) { e.isLifeStone = true, e.covenantId = 2; }, 2, 2},
        {"an npc without covenant", [](EntityClient& e) { e.isNpc = true; }, 5, 4},
        {"an npc of another covenant", [](EntityClient& e) { e.isNpc = true, e.covenantId = 1; }, 6, 4},
        {"a dead npc", [](EntityClient& e) { e.isNpc = true, e.maxHealth = 5, e.health = 0; }, 0, 0},
        {"an npc awaiting rescue", [](EntityClient& e) { e.isNpc = true, e.flags = EntityFlags::HeldByQuest; }, 26, 4},
        {"a quest giver without covenant standing still", [](EntityClient& e) { e.isNpc = true, e.givesQuests = true; },
         4, 4},
        {"a walking quest giver without covenant",
         [](EntityClient& e) { e.isNpc = true, e.givesQuests = true, e.moveSpeed = 50.0f; }, 24, 4},
        {"a quest giver of a covenant", [](EntityClient& e) { e.isNpc = true, e.givesQuests = true, e.covenantId = 1; },
         6, 4},
        {"a hostile npc", [](EntityClient& e) { e.isNpc = true, e.playerCanAttack = true; }, 2, 2},
    };
    for (const Case& c : cases) {
        EntityClient replica;
        c.setUp(replica);
        EXPECT_EQ(replica.getInteractionType(true, false, false), c.full) << c.what;
        EXPECT_EQ(replica.getInteractionType(false, false, false), c.plain) << c.what;
    }

    // Only the caller that allows it uses an open door that may always be used from help.
    EntityClient door;
    // A door that isn't solid stands open, and this one may be used just while solid, so the first
    // answer is 0. The mark below lifts that, but only for a call whose third argument is true.
    door.isToggleUsableObject = true, door.useOnlyWhenSolid = true, door.solid = false;
    door.canAlwaysUseFromHelp = true;
    EXPECT_EQ(door.getInteractionType(true, false, false), 0);
    EXPECT_EQ(door.getInteractionType(true, false, true), 20);
}

TEST_F(ReplicaFrameTest, MapColoursAndWhoHasNoMarker)
{
    struct Case {
        const char* what;
        std::function<void(EntityClient&)> setUp;
        ColorType color;
    };
    // Several rows set two marks to show which one counts: a vendor who is an enemy is red, and
    // one holding a rescue is purple, so being a vendor decides neither. A replica that nothing
    // fits has no colour.
    const Case cases[] = {
        {"a stash", [](EntityClient& e) { e.isStash = true; }, ColorType::Cyan},
        {"a usable object", [](EntityClient& e) { e.isUsableObject = true; }, ColorType::Cyan},
        {"a vendor that is an enemy", [](EntityClient& e) { e.entryIsVendor = true, e.playerCanAttack = true; },
         ColorType::Red},
        {"a vendor holding a rescue for the player",
         [](EntityClient& e) { e.entryIsVendor = true, e.flags = EntityFlags::HeldByQuest; }, ColorType::MediumPurple},
        {"another covenant's entity at peace", [](EntityClient& e) { e.covenantId = 2; }, ColorType::Orange},
        {"a renegade npc", [](EntityClient& e) { e.isNpc = true, e.npcRenegade = true; }, ColorType::Red},
        {"a hostile npc", [](EntityClient& e) { e.isNpc = true, e.playerCanAttack = true; }, ColorType::Red},
        {"a plain npc", [](EntityClient& e) { e.isNpc = true; }, ColorType::Blue},
        {"an npc awaiting rescue", [](EntityClient& e) { e.isNpc = true, e.flags = EntityFlags::HeldByQuest; },
         ColorType::MediumPurple},
        {"a plain object", [](EntityClient&) {}, ColorType::None},
    };
    for (const Case& c : cases) {
        EntityClient replica;
        c.setUp(replica);
        EXPECT_EQ(replica.getMapColorType(), c.color) << c.what;
        Color color(0.0f, 0.0f, 0.0f);
        // The call answers whether there is a colour at all, so the colour it wrote is compared
        // just in that case.
        EXPECT_EQ(replica.getMapColor(color), c.color != ColorType::None) << c.what;
        if (c.color != ColorType::None) {
            EXPECT_EQ(color, Color(int(c.color))) << c.what;
        }
        // A marker switched off shows nothing, whatever its colour.
        replica.showBlip = false;
        EXPECT_FALSE(replica.getMapColor(color)) << c.what;
        // Hidden from the mini map: on neither map.
        replica.showBlip = true;
        // Despite its name the mark counts for both maps: isShownOnMap() says no whichever way it
        // is asked.
        replica.hideFromMiniMap = true;
        EXPECT_FALSE(replica.isShownOnMap(false)) << c.what;
        EXPECT_FALSE(replica.isShownOnMap(true)) << c.what;
    }
}

TEST_F(ReplicaFrameTest, HealthBarColoursAndTheBarsShown)
{
    struct Case {
        const char* what;
        std::function<void(EntityClient&)> setUp;
        ColorType color;
    };
    // Red goes before orange: a thief of another covenant is red, although the covenant alone
    // would give orange. Yellow is what is left when nothing hostile fits, also for a plain
    // object.
    const Case cases[] = {
        {"a renegade npc", [](EntityClient& e) { e.isNpc = true, e.npcRenegade = true; }, ColorType::Red},
        {"a thief of another covenant", [](EntityClient& e) { e.isNpc = true, e.npcThief = true, e.covenantId = 2; },
         ColorType::Red},
        {"another covenant's monster", [](EntityClient& e) { e.playerCanAttack = true, e.covenantId = 2; },
         ColorType::Orange},
        {"an attackable monster", [](EntityClient& e) { e.playerCanAttack = true; }, ColorType::Red},
        {"a usable object", [](EntityClient& e) { e.isUsableObject = true; }, ColorType::Yellow},
        {"a friendly npc without covenant", [](EntityClient& e) { e.isNpc = true; }, ColorType::Yellow},
        {"a plain object", [](EntityClient&) {}, ColorType::Yellow},
    };
    for (const Case& c : cases) {
        EntityClient replica;
        c.setUp(replica);
        EXPECT_EQ(replica.getHealthBarColor(), c.color) << c.what;
    }

    EntityClient monster;
    // A new replica starts its fade-in at alpha 0, and too faint a replica shows no health bar, so
    // the fade is ended first.
    monster.fadingIn = false;
    monster.playerCanAttack = true;
    monster.maxHealth = 40;
    monster.health = 40;
    Array<OverlayBar> bars;
    EXPECT_FALSE(monster.getOverlayBars(Vector2(100.0f, 50.0f), 2.0f, bars)) << "unhurt: no bar";
    monster.health = 10;
    ASSERT_TRUE(monster.getOverlayBars(Vector2(100.0f, 50.0f), 2.0f, bars));
    ASSERT_EQ(bars.size(), 1u);
    // The bar is centred on x = 100: it is 15 wide and starts at 100 - 7.5 = 92.5. It is filled to
    // 10 / 40 = 0.25.
    EXPECT_FLOAT_EQ(bars[0].width, 15.0f);
    EXPECT_FLOAT_EQ(bars[0].height, 2.0f);
    EXPECT_FLOAT_EQ(bars[0].left, 92.5f);
    EXPECT_FLOAT_EQ(bars[0].fraction, 0.25f);
    EXPECT_EQ(bars[0].color, ColorType::Red);

    monster.startTimer(4.0f, 1);
    // 1 of 4 seconds gives 0.25, so the timer's bar fills as time passes. The list now holds two
    // bars and not three, so each call starts it anew.
    monster.timerElapsed = 1.0f;
    ASSERT_TRUE(monster.getOverlayBars(Vector2(100.0f, 50.0f), 1.0f, bars));
    ASSERT_EQ(bars.size(), 2u);
    // The timer's bar comes after the health bar in the list and lies 5 units below the y of 50
    // that was passed in.
    EXPECT_FLOAT_EQ(bars[1].top, 55.0f);
    EXPECT_FLOAT_EQ(bars[1].fraction, 0.25f);
    EXPECT_EQ(bars[1].color, ColorType::White);

    // No health bar for what takes no damage or has faded below 0.4.
    monster.timerDuration = 0.0f;
    monster.flags = EntityFlags::TakeNoDamage;
    EXPECT_FALSE(monster.getOverlayBars(Vector2(), 1.0f, bars));
    monster.flags = 0;
    monster.alpha = 0.3f;
    EXPECT_FALSE(monster.getOverlayBars(Vector2(), 1.0f, bars));
}

TEST_F(ReplicaFrameTest, AMonstersTooltipNamesItsRankAndWhatItsEffectsMakeOfIt)
{
    Database& database = *Database::instance();
    // Turns the help lines off, so that the tooltip holds nothing but the name and what belongs to
    // it.
    UserVarSystemBase::instance()->setInt("ui_showSimpleTips", 0);
    EntityClient hound;
    hound.setEntryById(database.getEntry("TestHound")->getId());
    hound.level = 7;
    hound.monsterRarity = int(MonsterRarity::Rare);
    // The colour code stands in front of the rank and so colours the name after it too.
    const String elite = rules->getMonsterRarityColor(MonsterRarity::Rare) + "$$Elite$$ ";
    EXPECT_EQ(hound.getHoverText(true, true, true, false), elite + "$$Hound$$ $$LevelAbrev$$ 7");
    EXPECT_EQ(hound.getHoverText(true, true, false, false),
              rules->getMonsterRarityColor(MonsterRarity::Rare) + "$$Hound$$")
        << "without the rank only the coloured name";

    // The prefix goes before the colour and the rank, so it isn't coloured by them, and the suffix
    // stands between the name and the level.
    hound.updateStatusEffect(database.getEntry("TestEffectCursed")->getId(), 1, 10);
    EXPECT_EQ(hound.getHoverText(true, true, true, false),
              "$$Cursed$$ " + elite + "$$Hound$$ $$OfGloom$$ $$LevelAbrev$$ 7");
    // An effect that renames the creature ends the text in place of its name.
    hound.updateStatusEffect(database.getEntry("TestEffectShade")->getId(), 1, 10);
    EXPECT_EQ(hound.getHoverText(true, true, true, false), "$$Cursed$$ $$Shade$$");
    // Written into a text kept from a longer tooltip, as the interface asks each frame: nothing of it stays.
    String kept = "$$Cursed$$ " + elite + "$$Hound$$ $$OfGloom$$ $$LevelAbrev$$ 7";
    hound.getHoverText(kept, true, true, true, false);
    EXPECT_EQ(kept, "$$Cursed$$ $$Shade$$");
}

TEST_F(ReplicaFrameTest, DefinitionKindsDecideInteractionsAndTooltips)
{
    Database& database = *Database::instance();
    const int door = database.getEntry("TestDoor")->getId();
    const int trap = database.getEntry("TestTrap")->getId();
    const int sword = database.getEntry("TestSword")->getId();

    EntityClient item;
    item.setEntryById(sword);
    // Without this the item would count as not fully shown, and it couldn't be picked up.
    item.fadingIn = false;
    // A definition of type Item alone gives 23, with no field of the replica set for it, and the
    // plain form gives the general 4 again.
    EXPECT_EQ(item.getInteractionType(true, false, false), 23);
    EXPECT_EQ(item.getInteractionType(false, false, false), 4);
    item.alpha = 0.5f;
    EXPECT_EQ(item.getInteractionType(true, false, false), 0) << "not yet fully shown: cannot be picked up";
    EXPECT_FLOAT_EQ(item.getPickScale(), 0.75f);

    // Named on the ground on demand: an item the player can pick up, not one hidden by HideModel.
    EXPECT_FALSE(item.shouldDrawOverlay(true, false)) << "not fully shown";
    item.alpha = 1.0f;
    EXPECT_TRUE(item.shouldDrawOverlay(true, false));
    EXPECT_FALSE(item.shouldDrawOverlay(false, true));
    // HideModel keeps the name away even with both arguments true. An item that can't be seen
    // isn't named.
    item.flags = EntityFlags::HideModel;
    EXPECT_FALSE(item.shouldDrawOverlay(true, true));
    item.flags = 0;

    EntityClient trapReplica;
    trapReplica.setEntryById(trap);
    trapReplica.playerCanAttack = true;
    // A trap can't be interacted with even when it may be attacked; its definition's kind counts
    // before playerCanAttack.
    EXPECT_EQ(trapReplica.getInteractionType(true, false, false), 0);

    EntityClient nothing;
    // A replica with no definition has no name and gives an empty text.
    EXPECT_EQ(nothing.getHoverText(false, false, false, true), "");

    UserVarSystemBase::instance()->setInt("ui_showSimpleTips", 0);
    EntityClient replica;
    replica.setEntryById(door);
    replica.isLocked = true;
    // Chances are kept as fractions from 0 to 1 and shown as percentages with one decimal: 0.25
    // reads 25.0, and 0.8 reads 80.0.
    replica.lockPickChance = 0.25f;
    replica.trapEntryId = trap;
    replica.perceptionChance = 0.8f;
    replica.disarmChance = 0.5f;
    const String red = ColorSystem::getColorCode(ColorType::Red);
    const String pop = ColorSystem::getColorCode(ColorType::Pop);
    EXPECT_EQ(replica.getHoverText(false, false, false, true),
              "$$Door$$\n$$LockedYes$$ ($$LockPickChance$$ 25.0)\n$$TrapType$$: " + red +
                  "$$Spikes$$ (80.0% $$PerceptionChanceCorrect$$)" + pop + "\n  $$DisarmChance$$ 50.0");

    // Lines the player cannot know yet, and what the checks found.
    String text;
    // The last argument says whether the player knows. With false the text is the same unknown
    // line whatever the fields hold, and here the replica is in fact locked and trapped.
    replica.appendLockText(text, false);
    replica.appendTrapText(text, false);
    EXPECT_EQ(text, "\n$$LockedUnknown$$\n$$TrapUnknown$$");
    replica.isLocked = false;
    replica.trapEntryId = -1;
    // The two calls add to the text, so it has to be emptied before the next pair.
    text.clear();
    replica.appendLockText(text, true);
    replica.appendTrapText(text, true);
    EXPECT_EQ(text, "\n$$LockedNo$$\n$$TrapNone$$");

    // With simple tips on, the help lines come in cyan; the name in the colour of its rarity.
    UserVarSystemBase::instance()->setInt("ui_showSimpleTips", 1);
    const String normal = rules->getItemNameColor(ItemRarity::Normal, ItemType(item.itemType), item.getEntry());
    EXPECT_EQ(item.getHoverText(false, false, false, false),
              normal + "$$Sword$$" + pop + ColorSystem::getColorCode(ColorType::Cyan) +
                  "\n$$LeftClickToPickUp$$\n$$HoldDownAltToSeeAllItemsOnGround$$" + pop);

    // A unique item is named by its base entry; a normal one by its own.
    EntityClient unique;
    unique.setEntryById(database.getEntry("TestSwordOfKings")->getId());
    // The name begins right behind the colour code, so its position is the length of that code.
    EXPECT_EQ(unique.getHoverText(true, false, false, false).find("$$SwordOfKings$$"), normal.length());
    unique.itemRarity = int(ItemRarity::Unique);
    const String uniqueText = unique.getHoverText(true, false, false, false);
    // find() gives the position, or -1 if the text isn't there. The definition is still the second
    // sword, but the name shown is now that of its base.
    EXPECT_GE(uniqueText.find("$$Sword$$"), 0);
    EXPECT_EQ(uniqueText.find("$$SwordOfKings$$"), -1);
}

// ---------------------------------------------------------------- the model pass

class ReplicaDrawTest : public ReplicaFrameTest {
protected:
    void SetUp() override
    {
        ReplicaFrameTest::SetUp();
        // The drawing is installed for all replicas at once, after the base fixture has its
        // systems ready. TearDown takes it out first, as it belongs to this fixture.
        EntityClient::setModelDrawing(&drawing);
    }
    void TearDown() override
    {
        EntityClient::setModelDrawing(nullptr);
        ReplicaFrameTest::TearDown();
    }

    // The order of these members matters because they are built from top to bottom: batch is made
    // from the cache and its environment, and drawing from the queue and the placement log, so
    // those four have to come before the two that use them.
    GLRecorder gl;
    BatchEnvironment batchEnvironment;
    GLStateCache cache;
    SurfaceBatch batch{cache, batchEnvironment};
    RenderSurfaceQueue queue;
    PlacementLog environment;
    ModelDrawing drawing{queue, environment};
};

TEST_F(ReplicaDrawTest, TheModelAndItsBodyItemsAreQueuedAndDrawnWhereTheyHang)
{
    auto replica = makeReplica();
    ResourceHandle shader;
    shader.loadResource("Models/a.sdr");
    ResourceManager::instance()->waitForLoadQueue();
    // Surface 7 gets a shader that is known to be loaded, so that the queued surface can also be
    // drawn.
    replica->getModelResource()->getSkin()->setSurfaceShader(7, shader);
    replica->fadingIn = false;
    // The replica's height above the ground becomes the z of its place, 4 here.
    replica->height = 4.0f;
    replica->renderModel();
    ASSERT_EQ(queue.getSurfaces().size(), 1u);

    // A helmet on the arm tag: the model twice, the second 10 units up the arm.
    VisibleItem& helmet = replica->visibleItems[int(EquipedLocation::Head)];
    helmet.model.loadResource("Models/m.mdl");
    helmet.tagName = "arm";
    ResourceManager::instance()->waitForLoadQueue();
    // The queue and the drawing are emptied together each time, since a second pass would
    // otherwise add to the surfaces of the first.
    queue.clearRenderSurfaces();
    drawing.clear();
    replica->renderModel();
    ASSERT_EQ(queue.getSurfaces().size(), 2u);

    batch.drawSurfaces(queue.getSurfaces());
    // Places are logged when the batch draws, not when surfaces are queued. That is why there are
    // two and not three, although renderModel() has already run twice.
    ASSERT_EQ(environment.places.size(), 2u);
    EXPECT_FLOAT_EQ(environment.places[0].x, 100.0f);
    EXPECT_FLOAT_EQ(environment.places[0].y, 200.0f);
    EXPECT_FLOAT_EQ(environment.places[0].z, 4.0f);
    // The helmet hangs on the arm, which is 10 above the root: 4 + 10 = 14.
    EXPECT_FLOAT_EQ(environment.places[1].z, 14.0f);
    // At least one call and not two, because surfaces with the same shader may go out together in
    // a single call.
    EXPECT_GE(gl.count("DrawElements") + gl.count("DrawArrays"), 1);

    // HideModel queues nothing; the overlay may still be drawn.
    queue.clearRenderSurfaces();
    drawing.clear();
    replica->flags = EntityFlags::HideModel;
    replica->renderModel();
    EXPECT_TRUE(queue.getSurfaces().empty());
}

// With projected shadows the model and each body item are queued once more,
// flattened from the sun over the entity; a round patch is all the simple kind
// draws, and no shadow at all without them.
TEST_F(ReplicaDrawTest, ProjectedShadowsFallFromTheSunForTheModelAndItsBodyItems)
{
    GraphicsSystem::setInstance(new quellmoor_test::GraphicsSystemFake());
    GraphicsSystem::instance()->registerCommands();
    LightingSystem::create();
    auto replica = makeReplica();
    ResourceHandle shader;
    shader.loadResource("Models/a.sdr");
    VisibleItem& helmet = replica->visibleItems[int(EquipedLocation::Head)];
    helmet.model.loadResource("Models/m.mdl");
    helmet.tagName = "arm";
    ResourceManager::instance()->waitForLoadQueue();
    replica->getModelResource()->getSkin()->setSurfaceShader(7, shader);
    replica->fadingIn = false;
    drawing.settings.projectedShadowShader = dynamic_cast<Shader*>(shader.getResource());
    // The sun's place depends on where the entity stands, so it is asked for the replica's own
    // position.
    const Position3 sun = LightingSystem::instance()->getSunPosition(replica->getPosition());

    // The replica is two models, body and helmet. Settings 2, 3 and 4 add a flattened copy of
    // each, which makes 4 models, 2 of them flattened; 0 and 1 leave it at 2.
    const struct {
        const char* shadows;
        size_t surfaces;
        int flattened;
    } cases[] = {{"0", 2, 0}, {"1", 2, 0}, {"2", 4, 2}, {"3", 4, 2}, {"4", 4, 2}};
    for (const auto& c : cases) {
        UserVarSystemBase::instance()->setString("r_shadows", c.shadows);
        // The order counts here: first the variable, then the graphics system works the shadow
        // type out from it, and then the result is copied into the drawing's settings, which the
        // model pass reads.
        GraphicsSystem::instance()->updateShadowType();
        drawing.settings.shadowType = GraphicsSystem::instance()->getShadowType();
        queue.clearRenderSurfaces();
        drawing.clear();
        // A new log for each setting, so the shadows counted below belong to this pass alone.
        environment = PlacementLog();
        replica->renderModel();
        // The simple kind's patch is a ground surface of its own, never a model.
        size_t models = 0;
        // The cast gives null for a surface that isn't a model, so the round patch isn't counted.
        for (const RenderSurface* surface : queue.getSurfaces())
            models += dynamic_cast<const ModelRenderSurface*>(surface) ? 1 : 0;
        EXPECT_EQ(models, c.surfaces) << "r_shadows " << c.shadows;
        batch.drawSurfaces(queue.getSurfaces());
        int flattened = 0;
        for (size_t i = 0; i < environment.shadows.size(); ++i) {
            if (!environment.shadows[i])
                continue;
            ++flattened;
            EXPECT_FLOAT_EQ(environment.lights[i].x, sun.x) << "r_shadows " << c.shadows;
            EXPECT_FLOAT_EQ(environment.lights[i].y, sun.y) << "r_shadows " << c.shadows;
            // The light has to stand high above the entity for its shadow to fall on the ground;
            // the exact height isn't fixed here.
            EXPECT_GT(environment.lights[i].z, 1000.0f) << "r_shadows " << c.shadows;
        }
        EXPECT_EQ(flattened, c.flattened) << "r_shadows " << c.shadows;
    }

    // An entity marked NoShadow casts none.
    UserVarSystemBase::instance()->setString("r_shadows", "2");
    GraphicsSystem::instance()->updateShadowType();
    replica->drawShadow = false;
    queue.clearRenderSurfaces();
    drawing.clear();
    replica->renderModel();
    // Projected shadows are still on, so the two surfaces left are the body and the helmet without
    // their flattened copies.
    EXPECT_EQ(queue.getSurfaces().size(), 2u);

    LightingSystem::destroy();
    GraphicsSystem::destroyInstance();
}

// A replica whose equipment or head replaces a surface's texture draws with a
// private copy of the skin; every other replica of the model keeps the shared one.
TEST_F(ReplicaDrawTest, ReplacedSurfaceTexturesGoIntoAPrivateCopyOfTheSkin)
{
    // Lets a texture be replaced by name: the lookup simply loads the shader file of that name.
    ModelProcessors::instance()->setShaderLookup(
        [](const String& name, ResourceHandle& handle, int) { handle.loadResource(name); });
    auto replica = makeReplica();
    ResourceHandle shared;
    shared.loadResource("Models/a.sdr");
    ResourceManager::instance()->waitForLoadQueue();
    Skin* skin = replica->getModelResource()->getSkin();
    skin->setSurfaceShader(7, shared);
    EXPECT_EQ(replica->getDrawnSkin(), nullptr) << "nothing replaced: the model's own skin";

    // The list is indexed by surface number, so surface 7 needs a list of 8. An empty text means
    // that nothing is replaced.
    replica->skinSurfaceTextures.resize(8);
    replica->skinSurfaceTextures[7] = "Models/b.sdr";
    Skin* own = replica->getDrawnSkin();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, skin);
    EXPECT_EQ(ResourceManager::instance()->getResourceName(own->getSurfaceShader(7)), "Models/b.sdr");
    // The replacement has to go into the copy alone, since every replica with this model draws
    // with the shared skin.
    EXPECT_EQ(skin->getSurfaceShader(7).getIndex(), shared.getIndex()) << "the shared skin changed";
    // Asking again gives the same copy, so the skin isn't copied anew for each frame.
    EXPECT_EQ(replica->getDrawnSkin(), own) << "the copy is kept while nothing changes";

    // The model pass draws with the copy.
    replica->fadingIn = false;
    replica->renderModel();
    ASSERT_FALSE(queue.getSurfaces().empty());
    EXPECT_EQ(static_cast<ModelRenderSurface*>(queue.getSurfaces()[0])->skin, own);

    // The texture taken off again: back to the shared skin.
    replica->skinSurfaceTextures[7].clear();
    // Null stands for the model's own skin, so emptying the name is all it takes to go back to it.
    EXPECT_EQ(replica->getDrawnSkin(), nullptr);
    // The lookup sits in a shared singleton and would otherwise still be there for the next test.
    ModelProcessors::instance()->setShaderLookup(nullptr);
}

}  // namespace
