// The effect definition files: keys and their defaults, value expressions,
// the messages for tokens that are no keys, the shader kind, and the
// starter effects of the asset folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "foundation/Random.h"
#include "render/EffectDefinition.h"
#include "tests/TestPaths.h"
#include "tests/render/model/ModelTestSupport.h"

using namespace modeltest;
namespace fs = std::filesystem;

namespace {

// The shader lookup the definitions call, recording what they ask for.
struct ShaderRequest {
    std::string name;
    // The tests below expect 4 from a file with the "additive" key and 5 from one without it.
    int kind;
};
// This is global because the lookup is a plain function with no object to write to. It outlives
// each test, so it is cleared in SetUp and again before every load whose requests are compared.
std::vector<ShaderRequest> shaderRequests;

// The handle is left as it came, so the definitions read here get no shader and need no texture
// file. Only the name and the kind are recorded.
void recordShader(const String& name, ResourceHandle& /*handle*/, int kind)
{
    shaderRequests.push_back({name, kind});
}

class EffectFileTest : public ModelFixture {
protected:
    // The lookup is installed before any test loads a definition, because the reader calls it
    // during the load.
    void SetUp() override
    {
        startSystems(root / "Assets");
        shaderRequests.clear();
        ModelProcessors::instance()->setShaderLookup(recordShader);
    }

    // Hands the text straight to the type's own load function, without a file or the resource
    // manager. Messages therefore name the file as "test". The result must be kept in a variable
    // for as long as a pointer obtained from as() is used.
    template <typename T>
    std::unique_ptr<Loaded> load(const std::string& text)
    {
        return std::make_unique<Loaded>(&T::load, text);
    }
};

// The field is a function returning float, so one table can check numbers, counts, flags and sums
// of several flags. An expected 5 for five flags means that each of them was set.
struct EffectCase {
    const char* text;
    std::function<float(const EffectDefinition&)> field;
    float expected;
};

TEST_F(EffectFileTest, EffectKeysFillTheirFieldsWithTheirDefaultsAndRules)
{
    using D = const EffectDefinition&;
    // Rates become intervals: spawnRate 4 gives 1 / 4 = 0.25 seconds, while 0 and negative rates
    // give 0. Spin counts turns, so 0.5 gives 180 degrees. The weights in the vector cases tell
    // the components apart: "accel 1 2" gives 1 + 10 * 2 + 100 * 0 = 21. In "circle 3 0" followed
    // by "sphere 5", the sphere has no flag and sets the shared one again, so the sum is 3 + 1 =
    // 4. With "sizeX 4" before "size 2", the specific key wins for x and y takes 2.
    const EffectCase cases[] = {
        {"", [](D d) { return d.spawnInterval; }, 0.0f},
        {"spawnRate 4", [](D d) { return d.spawnInterval; }, 0.25f},
        {"spawnRate 0", [](D d) { return d.spawnInterval; }, 0.0f},
        {"spawnRate -5", [](D d) { return d.spawnInterval; }, 0.0f},
        {"spawnCount 7", [](D d) { return float(d.spawnCount); }, 7.0f},
        {"", [](D d) { return d.maxAge; }, 1.0f},
        {"maxAge 2.5", [](D d) { return d.maxAge; }, 2.5f},
        {"", [](D d) { return d.bounceFactor; }, 0.9f},
        {"bounceFactor 0.5", [](D d) { return d.bounceFactor; }, 0.5f},
        {"bounceHeight 3", [](D d) { return d.bounceHeight; }, 3.0f},
        {"maxBounces 3", [](D d) { return float(d.maxBounces); }, 3.0f},
        {"", [](D d) { return d.alpha; }, 1.0f},
        {"alpha 0.25", [](D d) { return d.alpha; }, 0.25f},
        {"spin 0.5", [](D d) { return d.spin; }, 180.0f},
        {"fadeTime 0.3", [](D d) { return d.fadeTime; }, 0.3f},
        {"scaleRate -1", [](D d) { return d.scaleRate; }, -1.0f},
        {"speed 6", [](D d) { return d.speed; }, 6.0f},
        {"velocityChangeChance 0.2", [](D d) { return d.velocityChangeChance; }, 0.2f},
        {"velocityAddWind 1.5", [](D d) { return d.velocityAddWind; }, 1.5f},
        // size rules, whatever the order of the keys
        {"", [](D d) { return d.sizeX + d.sizeY; }, 2.0f},
        {"sizeX 4\nsize 2", [](D d) { return d.sizeX; }, 4.0f},
        {"sizeX 4\nsize 2", [](D d) { return d.sizeY; }, 2.0f},
        {"sizeY 3", [](D d) { return d.sizeX; }, 1.0f},
        // vectors and colours; a missing value is 0
        {"accel 1 2", [](D d) { return d.accel.x + 10 * d.accel.y + 100 * d.accel.z; }, 21.0f},
        {"", [](D d) { return d.color.r + d.color.g + d.color.b; }, 3.0f},
        {"color 0.5 0.25", [](D d) { return d.color.g + 10 * d.color.b; }, 0.25f},
        // flags take no value; bool keys read one, false when missing
        {"linked", [](D d) { return float(d.linked); }, 1.0f},
        {"LINKED", [](D d) { return float(d.linked); }, 1.0f},
        {"fade", [](D d) { return float(d.fadeIn && d.fadeOut); }, 1.0f},
        {"fadeIn", [](D d) { return float(d.fadeIn && !d.fadeOut); }, 1.0f},
        {"flicker\ndieTouch\nbounce\ntagOriented\ndecal",
         [](D d) { return float(d.flicker + d.dieTouch + d.bounce + d.tagOriented + d.decal); }, 5.0f},
        {"useWeaponLength\nuseWeaponLengthForVelocity",
         [](D d) { return float(d.useWeaponLength + d.useWeaponLengthForVelocity); }, 2.0f},
        {"", [](D d) { return float(d.hideWhenParentHidden); }, 1.0f},
        {"hideWhenParentHidden", [](D d) { return float(d.hideWhenParentHidden); }, 0.0f},
        {"hideWhenParentHidden 1", [](D d) { return float(d.hideWhenParentHidden); }, 1.0f},
        {"hideWhenParentDead 2", [](D d) { return float(d.hideWhenParentDead); }, 1.0f},
        {"spawnRateMultWeather 1\nonlyInFreezingWeather 1\nonlyInNonFreezingWeather 0",
         [](D d) { return float(d.spawnRateMultWeather + d.onlyInFreezingWeather + d.onlyInNonFreezingWeather); },
         2.0f},
        {"colorFromItemType 1\ncolorFromCovenant 1\nmatchRotationToInitialVelocity 1",
         [](D d) { return float(d.colorFromItemType + d.colorFromCovenant + d.matchRotationToInitialVelocity); }, 3.0f},
        // sphere and circle share the surface flag: absent means on the surface
        {"sphere 5", [](D d) { return d.sphereRadius + float(d.onSurface); }, 6.0f},
        {"sphere 5 0", [](D d) { return d.sphereRadius + float(d.onSurface); }, 5.0f},
        {"circle 3 0\nsphere 5", [](D d) { return d.circleRadius + float(d.onSurface); }, 4.0f},
        {"direction 1 0 0", [](D d) { return float(d.hasDirection); }, 1.0f},
        {"line tagB", [](D d) { return float(d.hasLine && d.lineTag == "tagB"); }, 1.0f},
        {"swipe trail.swp", [](D d) { return float(d.swipeFile == "trail.swp"); }, 1.0f},
        // the last occurrence wins
        {"maxAge 2\nmaxAge 3", [](D d) { return d.maxAge; }, 3.0f},
        // a number is the token's leading decimal part
        {"maxAge 2.5abc", [](D d) { return d.maxAge; }, 2.5f},
        {"maxAge abc", [](D d) { return d.maxAge; }, 0.0f},
        {"// a comment\n/* and a block */ maxAge 4", [](D d) { return d.maxAge; }, 4.0f},
    };
    for (const EffectCase& c : cases) {
        auto loaded = load<EffectDefinition>(c.text);
        const EffectDefinition* d = loaded->as<EffectDefinition>();
        // The field functions dereference the definition, so a failed load has to stop the test
        // here.
        ASSERT_NE(d, nullptr);
        EXPECT_FLOAT_EQ(c.field(*d), c.expected) << "file: " << c.text;
    }
    // None of the texts above may be reported, not even the ones with missing values or with
    // letters where a number is due.
    EXPECT_TRUE(log->errors().empty());
}

TEST_F(EffectFileTest, ValueExpressionsAreConstantsOrRangesDrawnAtEachEvaluation)
{
    // One line covers the three kinds of range: "rand 2" runs from 0 to 2, "CRAND -3" from 3 to
    // -3, and "randRange 5 1" from 5 to 1. The capitals show that the case of the word does not
    // matter. Each expression takes as many tokens as it needs, and the next component starts
    // after them.
    auto loaded = load<EffectDefinition>("velocity rand 2 CRAND -3 randRange 5 1\n"
                                         "scale 1.5\n");
    const EffectDefinition* d = loaded->as<EffectDefinition>();
    ASSERT_NE(d, nullptr);
    const RandomValue& x = d->velocity.x;
    const RandomValue& y = d->velocity.y;
    const RandomValue& z = d->velocity.z;
    EXPECT_EQ(x.kind, RandomValue::Kind::Range);
    EXPECT_FLOAT_EQ(x.a, 0.0f);
    EXPECT_FLOAT_EQ(x.b, 2.0f);
    // crand of a negative number is a reversed range, evaluated by the same formula.
    EXPECT_FLOAT_EQ(y.a, 3.0f);
    EXPECT_FLOAT_EQ(y.b, -3.0f);
    EXPECT_FLOAT_EQ(z.a, 5.0f);
    EXPECT_FLOAT_EQ(z.b, 1.0f);
    EXPECT_EQ(d->scale.kind, RandomValue::Kind::Constant);
    EXPECT_FLOAT_EQ(d->scale.evaluate(), 1.5f);

    // A fixed seed makes the 200 draws the same on each run, so the checks on them cannot pass one
    // time and fail the next.
    Random::seed(0, 12345);
    std::set<float> seen;
    for (int i = 0; i < 200; ++i) {
        const float vx = x.evaluate();
        const float vy = y.evaluate();
        const float vz = z.evaluate();
        // The first bound can be reached and the second cannot, as with a + (b - a) * t for t from
        // 0 up to but not including 1. For y that is 3 - 6 * t, which includes 3 and leaves out
        // -3; for z it is 5 - 4 * t, which includes 5 and leaves out 1. That is why the strict
        // comparison changes sides for the reversed ranges.
        EXPECT_GE(vx, 0.0f);
        EXPECT_LT(vx, 2.0f);
        EXPECT_GT(vy, -3.0f);
        EXPECT_LE(vy, 3.0f);
        EXPECT_GT(vz, 1.0f);
        EXPECT_LE(vz, 5.0f);
        seen.insert(vx);
    }
    // A value drawn once at loading would leave a single entry in the set. Many different ones
    // show that each evaluate() draws again.
    EXPECT_GT(seen.size(), 50u);

    // The vector draws x, y and z in that order, whatever order the compiler
    // works out a call's arguments in.
    Random::seed(0, 777);
    const float firstX = x.evaluate();
    const float thenY = y.evaluate();
    const float thenZ = z.evaluate();
    // The same seed replays the same sequence, so the vector must match the three single draws
    // exactly. Any other order would hand x, y and z each other's random numbers.
    Random::seed(0, 777);
    const Vector3 v = d->velocity.evaluate();
    EXPECT_EQ(v.x, firstX);
    EXPECT_EQ(v.y, thenY);
    EXPECT_EQ(v.z, thenZ);
}

TEST_F(EffectFileTest, TokensThatAreNoKeysAreReportedOneByOneAndReadingGoesOn)
{
    struct Case {
        // The load is kept as a function so that it runs inside the loop, after the errors have
        // been counted, and so that one table can hold three definition types.
        std::function<std::unique_ptr<Loaded>()> load;
        std::vector<std::string> errors;
    };
    // An unknown word does not take its value with it, so "bogus 3" gives two messages, one for
    // each token. Values are only read from the key's own line, which leaves the 3 below "velocity
    // 1 2" to be tried as a key. A beam's "size" takes one number, so the 7 after it is tried as a
    // key too. Messages for swipes use the same "beam parm" wording as those for beams.
    const Case cases[] = {
        {[this] { return load<EffectDefinition>("bogus 3\nmaxAge 2\n"); },
         {"Unknown effects parm bogus in test\n", "Unknown effects parm 3 in test\n"}},
        // the third expression on the next line: z is 0 and the token is no key
        {[this] { return load<EffectDefinition>("velocity 1 2\n3\n"); }, {"Unknown effects parm 3 in test\n"}},
        {[this] { return load<BeamDefinition>("size 2 7\n"); }, {"Unknown beam parm 7 in test\n"}},
        {[this] { return load<SwipeDefinition>("sparkle\nmaxAge 2\n"); }, {"Unknown beam parm sparkle in test\n"}},
    };
    for (const Case& c : cases) {
        const size_t before = log->errors().size();
        auto loaded = c.load();
        // Unknown tokens do not make a load fail; the definition is still produced.
        ASSERT_NE(loaded->resource, nullptr);
        const std::vector<std::string> all = log->errors();
        // Only the lines added by this case are compared, and as a whole list, so an extra,
        // missing or reordered message fails as well.
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), c.errors);
    }
    // The same texts are loaded again to look at values: the missing z is 0, and the keys after an
    // unknown token still take effect.
    auto velocity = load<EffectDefinition>("velocity 1 2\n3\n");
    EXPECT_FLOAT_EQ(velocity->as<EffectDefinition>()->velocity.z.evaluate(), 0.0f);
    auto effect = load<EffectDefinition>("bogus 3\nmaxAge 2\n");
    EXPECT_FLOAT_EQ(effect->as<EffectDefinition>()->maxAge, 2.0f);
    auto swipe = load<SwipeDefinition>("sparkle\nmaxAge 2\n");
    EXPECT_FLOAT_EQ(swipe->as<SwipeDefinition>()->maxAge, 2.0f);
}

TEST_F(EffectFileTest, BeamAndSwipeKeysWithTheirDefaults)
{
    // A lone "size" fills both ends of the beam, so start and end are 3. The other values checked
    // here are defaults.
    auto plain = load<BeamDefinition>("size 3\n");
    const BeamDefinition* b = plain->as<BeamDefinition>();
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->startSize, 3.0f);
    EXPECT_FLOAT_EQ(b->endSize, 3.0f);
    EXPECT_FLOAT_EQ(b->length, 100.0f);
    EXPECT_FLOAT_EQ(b->changeTime, 0.1f);
    EXPECT_FLOAT_EQ(b->maxAge, 1.0f);
    EXPECT_EQ(b->numSegments, 0);

    // The negative startSize does not count as given, so the start falls back to "size" and is 2,
    // while endSize 0.5 is used as written. A maxAge of 0 is kept and not replaced by the default
    // of 1; the effect system relies on it to remove a stopped beam at once.
    auto full = load<BeamDefinition>("linked\nfade\nadditive\nsize 2\nstartSize -1\nendSize 0.5\nmaxAge 0\n"
                                     "alpha 0.5\ncolor 1 0 0.5\nlength 40\nnumSegments 6\nsegmentLength 2\n"
                                     "minOffset 0.1\nmaxOffset 0.7\nchangeTime 0.2\nendPointsFromEntity 1\n"
                                     "randomEndPoint 12\n");
    // The pointer now refers to the second beam; the first one stays alive in its own variable.
    b = full->as<BeamDefinition>();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->linked && b->fade && b->additive && b->endPointsFromEntity);
    EXPECT_FLOAT_EQ(b->startSize, 2.0f);
    EXPECT_FLOAT_EQ(b->endSize, 0.5f);
    EXPECT_FLOAT_EQ(b->maxAge, 0.0f);
    EXPECT_FLOAT_EQ(b->alpha, 0.5f);
    EXPECT_EQ(b->color, Color(1.0f, 0.0f, 0.5f));
    EXPECT_FLOAT_EQ(b->length, 40.0f);
    EXPECT_EQ(b->numSegments, 6);
    EXPECT_FLOAT_EQ(b->segmentLength, 2.0f);
    EXPECT_FLOAT_EQ(b->minOffset, 0.1f);
    EXPECT_FLOAT_EQ(b->maxOffset, 0.7f);
    EXPECT_FLOAT_EQ(b->changeTime, 0.2f);
    EXPECT_FLOAT_EQ(b->randomEndPoint, 12.0f);

    // An empty text is a valid swipe file and yields a definition made of defaults.
    auto defaults = load<SwipeDefinition>("");
    const SwipeDefinition* s = defaults->as<SwipeDefinition>();
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->maxAge, 1.0f);
    EXPECT_FLOAT_EQ(s->alpha, 1.0f);
    EXPECT_FLOAT_EQ(s->updateTime, 0.05f);
    EXPECT_FALSE(s->additive);
    // Each value here differs from its default, so a key that was skipped would show.
    auto keyed = load<SwipeDefinition>("additive\nmaxAge 0.4\nalpha 0.6\ncolor 0 1 0\nupdateTime 0.02\n");
    s = keyed->as<SwipeDefinition>();
    EXPECT_TRUE(s->additive);
    EXPECT_FLOAT_EQ(s->maxAge, 0.4f);
    EXPECT_FLOAT_EQ(s->alpha, 0.6f);
    EXPECT_EQ(s->color, Color(0.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(s->updateTime, 0.02f);
    EXPECT_TRUE(log->errors().empty());
}

TEST_F(EffectFileTest, TheLastTextureIsAcquiredUnderTexturesWithTheFilesBlending)
{
    struct Case {
        std::function<std::unique_ptr<Loaded>()> load;
        // The texture names and kinds the load must ask for, in order. An empty list means that no
        // shader may be requested.
        std::vector<std::pair<std::string, int>> requests;
    };
    // There is at most one request per file, and it can only be made after the whole text is read,
    // since a later line may change both the name and the kind. "Textures/" is put in front unless
    // the name already has it. A final "texture" without a value clears the earlier name, so
    // nothing is requested.
    const Case cases[] = {
        // "additive" on a later line still makes the shader additive
        {[this] { return load<EffectDefinition>("texture Effects/a.tga\nsize 2\nadditive\n"); },
         {{"Textures/Effects/a.tga", 4}}},
        {[this] { return load<EffectDefinition>("texture one.tga\ntexture Textures/two.tga\n"); },
         {{"Textures/two.tga", 5}}},
        {[this] { return load<EffectDefinition>("size 2\n"); }, {}},
        {[this] { return load<EffectDefinition>("texture a.tga\ntexture\n"); }, {}},
        {[this] { return load<BeamDefinition>("additive\ntexture Effects/glow.tga\n"); },
         {{"Textures/Effects/glow.tga", 4}}},
        {[this] { return load<SwipeDefinition>("texture Effects/glow.tga\n"); }, {{"Textures/Effects/glow.tga", 5}}},
    };
    for (const Case& c : cases) {
        shaderRequests.clear();
        auto loaded = c.load();
        // The requests are copied into pairs because ShaderRequest has no comparison of its own,
        // while vectors of pairs compare directly and print readably on failure.
        std::vector<std::pair<std::string, int>> got;
        for (const ShaderRequest& r : shaderRequests)
            got.emplace_back(r.name, r.kind);
        EXPECT_EQ(got, c.requests);
    }
}

TEST_F(EffectFileTest, AMissingEffectFileYieldsNoDefinition)
{
    // Unlike load(), this test goes through the resource manager, which needs the processors to
    // know the effect file types.
    registerEffectProcessors();
    ResourceHandle effect;
    ResourceHandle beam;
    effect.loadResource("Effects/missing.eff");
    beam.loadResource("Effects/missing.bem");
    ResourceManager::instance()->waitForLoadQueue();
    // The manager installs the default text for a missing emitter file; no effect accepts it.
    EXPECT_NE(effect.getResource(), nullptr);
    EXPECT_EQ(dynamic_cast<EffectDefinition*>(effect.getResource()), nullptr);
    // A missing beam file, unlike a missing emitter file, leaves the handle empty.
    EXPECT_EQ(beam.getResource(), nullptr);

    // The file that does exist shows that the type is registered and the path is right, so the
    // empty results above come from the missing files alone.
    asset("Effects/present.eff", "maxAge 3\n");
    ResourceHandle present;
    present.loadResource("Effects/present.eff");
    auto* definition = dynamic_cast<EffectDefinition*>(present.getResource());
    ASSERT_NE(definition, nullptr);
    EXPECT_FLOAT_EQ(definition->maxAge, 3.0f);
}

// Every starter effect reads without an error line and draws only with the
// textures the texture generator makes.
TEST_F(EffectFileTest, EveryStarterEffectReadsCleanlyWithSharedTextures)
{
    const std::set<std::string> textures = {
        "Textures/Effects/spark.tga",    "Textures/Effects/smoke.tga",     "Textures/Effects/flame.tga",
        "Textures/Effects/raindrop.tga", "Textures/Effects/snowflake.tga", "Textures/Effects/ice.tga",
        "Textures/Effects/glow.tga",     "Textures/Effects/ring.tga",
    };
    const fs::path folder = fs::path(quellmoor_test::sourceDir()) / "Assets" / "Effects";
    std::set<std::string> files;
    // Only entries directly in the folder are visited, and each must be one of the three effect
    // types. Another kind of file placed here fails the test.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        files.insert(name);
        const std::string text = filetest::readFile(entry.path().string());
        // Each file is judged by its own requests, so those of the file before must be gone.
        shaderRequests.clear();
        ResourceLoadFunction loadFunction = extension == ".eff"   ? &EffectDefinition::load
                                            : extension == ".bem" ? &BeamDefinition::load
                                            : extension == ".swp" ? &SwipeDefinition::load
                                                                  : nullptr;
        ASSERT_NE(loadFunction, nullptr) << name << " is no effect file";
        Loaded loaded(loadFunction, text);
        // Each starter effect must name a texture. This stops the test before the first request is
        // read from an empty list.
        ASSERT_EQ(shaderRequests.size(), 1u) << name;
        EXPECT_TRUE(textures.count(shaderRequests[0].name)) << name << " names " << shaderRequests[0].name;
        // For beams and swipes the cast gives null, so the checks on spawning apply to emitter
        // files only.
        if (const auto* effect = loaded.as<EffectDefinition>()) {
            // The swipe file is named relative to the Effects folder itself. An empty name means
            // that the particles have no swipe.
            if (!effect->swipeFile.empty()) {
                EXPECT_TRUE(fs::exists(folder / effect->swipeFile.c_str())) << name;
            }
            // An interval of 0 means that continuous spawning is off, so such an effect needs a
            // burst count to show anything at all.
            EXPECT_TRUE(effect->spawnInterval > 0.0f || effect->spawnCount > 0) << name << " never spawns";
        }
    }
    // The log is compared once after all files, and a failure prints the messages themselves.
    EXPECT_EQ(log->errors(), std::vector<std::string>());
    for (const char* needed : {"rain.eff", "snow.eff", "hitSpark.eff", "fire.eff", "ice.eff"})
        EXPECT_TRUE(files.count(needed)) << needed;
}

}
