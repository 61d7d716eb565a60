#pragma once
// The three effect definition files of the asset folder "Effects/": an
// emitter (".eff"), a beam (".bem") and a swipe (".swp"). Each is a flat run
// of entries, a key and its values on the rest of the line; keys match
// ignoring case and the last occurrence of a key wins. The records are
// made on the resource loader thread and never change afterwards; the
// effect system reads them on the main thread.

#include <atomic>
#include <cstdint>

#include "foundation/Color.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "foundation/Vector.h"

class TextParser;

// One value of an effect file: a constant, or a range drawn anew at every
// evaluation from random stream 0.
struct RandomValue {
    enum class Kind : int32_t { Constant = 0, Range = 1 };

    Kind kind = Kind::Constant;
    float a = 0.0f;
    float b = 0.0f;

    // A constant gives a; a range a + (b - a) r with r in [0, 1), also when its ends are reversed.
    float evaluate() const;
    static RandomValue constant(float value) { return {Kind::Constant, value, value}; }
};

struct RandomVector3 {
    RandomValue x;
    RandomValue y;
    RandomValue z;

    // x, y and z in that order (a range draws), whatever the compiler's order of arguments.
    Vector3 evaluate() const;
};

// The base of the three records: it counts every record made or deleted,
// so a user that keeps a record's address knows when to look it up again
// (a reload deletes the old record).
class EffectFileResource : public Resource {
public:
    EffectFileResource() { generation_.fetch_add(1); }
    ~EffectFileResource() override
    {
        shader.release();
        generation_.fetch_add(1);
    }

    static uint32_t generation() { return generation_.load(std::memory_order_acquire); }

    // -1 when the file names no texture.
    ResourceHandle shader;

private:
    static std::atomic<uint32_t> generation_;
};

// An emitter: how often and where particles are born, how they move, grow,
// fade, bounce and are coloured.
class EffectDefinition : public EffectFileResource {
public:
    ~EffectDefinition() override { bounceSound.release(); }

    bool linked = false;
    bool additive = false;
    bool fadeIn = false;
    bool fadeOut = false;
    // 0 or less: half of maxAge.
    float fadeTime = 0.0f;
    bool flicker = false;
    bool dieTouch = false;
    bool bounce = false;
    float bounceHeight = 0.0f;
    float bounceFactor = 0.9f;
    // 0: no limit.
    int32_t maxBounces = 0;
    float size = 1.0f;
    float sizeX = 0.0f;
    float sizeY = 0.0f;
    // Seconds between two particles of continuous spawning; 0: none.
    float spawnInterval = 0.0f;
    float maxAge = 1.0f;
    float scaleRate = 0.0f;
    float alpha = 1.0f;
    float sphereRadius = 0.0f;
    float circleRadius = 0.0f;
    // Start on the sphere's or circle's surface rather than inside it.
    bool onSurface = false;
    Color color{1.0f, 1.0f, 1.0f};
    int32_t spawnCount = 0;
    RandomValue scale = RandomValue::constant(1.0f);
    RandomVector3 velocity;
    float speed = 0.0f;
    bool hasDirection = false;
    RandomVector3 direction;
    float velocityChangeChance = 0.0f;
    RandomVector3 velocityChange;
    // Degrees per second around the emitter.
    RandomVector3 angularVelocity;
    RandomVector3 offset;
    Vector3 accel;
    ResourceHandle bounceSound;
    bool tagOriented = false;
    // Degrees per second.
    float spin = 0.0f;
    String swipeFile;
    bool spawnRateMultWeather = false;
    bool onlyInNonFreezingWeather = false;
    bool onlyInFreezingWeather = false;
    float velocityAddWind = 0.0f;
    bool colorFromItemType = false;
    bool colorFromCovenant = false;
    bool hideWhenParentDead = false;
    bool hideWhenParentHidden = true;
    bool matchRotationToInitialVelocity = false;
    bool hasLine = false;
    String lineTag;
    bool decal = false;
    bool useWeaponLength = false;
    bool useWeaponLengthForVelocity = false;

    // fileName is only for the messages.
    void parse(TextParser& parser, const String& fileName);
    // The next tokens of the line as one value: "rand x", "crand x",
    // "randRange a b" or a constant.
    static void parseValue(TextParser& parser, RandomValue& value);

    // The ".eff" load function; always gives a record.
    static Resource* load(const String& fileName, char* data, int size, int parameter);
    // What the manager installs for a missing ".eff": a text resource, which
    // no effect accepts as a definition.
    static Resource* createDefault(const String& fileName);
};

// A beam: a jagged, flickering band drawn in segments between two points.
class BeamDefinition : public EffectFileResource {
public:
    bool linked = false;
    bool additive = false;
    bool fade = false;
    float size = 1.0f;
    // Seconds over which a stopped beam fades out; 0 or less: at once.
    float maxAge = 1.0f;
    float alpha = 1.0f;
    Color color{1.0f, 1.0f, 1.0f};
    float length = 100.0f;
    int32_t numSegments = 0;
    float segmentLength = 0.0f;
    float minOffset = 0.0f;
    float maxOffset = 0.0f;
    float startSize = -1.0f;
    float endSize = -1.0f;
    float changeTime = 0.1f;
    bool endPointsFromEntity = false;
    float randomEndPoint = 0.0f;

    void parse(TextParser& parser, const String& fileName);
    static Resource* load(const String& fileName, char* data, int size, int parameter);
};

// A swipe: a fading ribbon recorded from the track of two moving points.
class SwipeDefinition : public EffectFileResource {
public:
    bool additive = false;
    // Seconds over which a recorded segment fades out; 0 or less: segments
    // are recorded already faded.
    float maxAge = 1.0f;
    float alpha = 1.0f;
    Color color{1.0f, 1.0f, 1.0f};
    float updateTime = 0.05f;

    void parse(TextParser& parser, const String& fileName);
    static Resource* load(const String& fileName, char* data, int size, int parameter);
};

// Registers "eff", "bem" and "swp" with the resource manager.
void registerEffectProcessors();
