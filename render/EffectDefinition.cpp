/*
 * Turns the text of effect, beam and swipe files into definition records. Each record type has a
 * table that pairs a key with a small function; parseEntries walks the text, finds each token in
 * the table and lets that function read its values through an EffectFileReader. The reader also
 * holds the texture name and blending until the text has ended, and only then is the shader
 * acquired. registerEffectProcessors ties the loaders to their file extensions and needs the
 * ResourceManager to exist first.
 */
#include "render/EffectDefinition.h"

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/TextParser.h"
#include "render/model/ModelProcessors.h"

std::atomic<uint32_t> EffectFileResource::generation_{0};

// A range draws anew on each call: from -15 to 15 a draw of 0.25 gives -15 + 30 * 0.25 = -7.5. A
// constant is kept in a, and b is not read.
float RandomValue::evaluate() const
{
    if (kind == Kind::Range)
        return a + (b - a) * Random::getFloatRange(0.0f, 1.0f, 0);
    return a;
}

// Each axis is drawn by itself, so a vector may mix constants and ranges.
Vector3 RandomVector3::evaluate() const
{
    Vector3 v;
    v.x = x.evaluate();
    v.y = y.evaluate();
    v.z = z.evaluate();
    return v;
}

namespace {

constexpr int graphicsMemory = 3;
// Default-shader kinds: additive blending, or blending by source alpha.
constexpr int additiveShaderKind = 4;
constexpr int alphaShaderKind = 5;

// What reading one file gathers beside the record's own fields.
struct EffectFileReader {
    // Keeps a reference, so the parser must outlive the reader; in the parse methods both end with
    // the load.
    explicit EffectFileReader(TextParser& textParser) : parser(textParser) {}

    TextParser& parser;
    // Only the name is kept while reading, because the shader also depends on the blending, which
    // may come on a later line.
    String texture;
    bool hasTexture = false;
    // Repeats the record's own flag so that acquireShader, which sees only the common base of the
    // three records, can tell the blending.
    bool additive = false;

    // The values of a key come from the rest of its line; a missing one reads as 0, false or empty.
    float number()
    {
        // Passing false to readToken keeps to the current line, so a key without its value does
        // not swallow the next key.
        String token;
        return parser.readToken(token, false) ? parseDecimal(token) : 0.0f;
    }
    int whole()
    {
        String token;
        return parser.readToken(token, false) ? token.toInt() : 0;
    }
    bool truth()
    {
        String token;
        return parser.readToken(token, false) && !token.empty() && token.toInt() != 0;
    }
    String name()
    {
        String token;
        parser.readToken(token, false);
        return token;
    }
    Color color()
    {
        // The channels are read into locals because C++ leaves the order of evaluating function
        // arguments open; three calls inside Color(...) could swap red and blue.
        const float r = number();
        const float g = number();
        const float b = number();
        return Color(r, g, b);
    }
    Vector3 vector()
    {
        // Read one by one for the same reason as the colour channels.
        const float x = number();
        const float y = number();
        const float z = number();
        return Vector3(x, y, z);
    }
    void vector(RandomVector3& v)
    {
        // Each axis takes its own form, so "crand 15.0 crand 15.0 75.0" gives x and y from -15 to
        // 15 and z fixed at 75.
        EffectDefinition::parseValue(parser, v.x);
        EffectDefinition::parseValue(parser, v.y);
        EffectDefinition::parseValue(parser, v.z);
    }
    // A key without its name leaves the file without a texture.
    void setTexture()
    {
        // The last texture line counts, even a bare one: it takes back a name given earlier.
        texture = name();
        hasTexture = !texture.empty();
    }
    // A radius, then an optional bool: on the surface (true when absent) or inside.
    float radius(bool& onSurface)
    {
        // "sphere 20" places on the surface and "sphere 20 0" inside. The flag is written on each
        // call, so a repeated key does not keep an earlier choice.
        const float value = number();
        String token;
        onSurface = parser.readToken(token, false) ? !token.empty() && token.toInt() != 0 : true;
        return value;
    }
};

// One table row: the key's text and a lambda without captures, which converts to a plain function
// pointer. EFFECT_KEY writes such rows; a body must not hold a comma outside parentheses, even
// within braces, or the preprocessor takes it for another macro argument.
template <typename R>
struct EffectKey {
    const char* key;
    void (*read)(R& record, EffectFileReader& reader);
};

// clang-format off
#define EFFECT_KEY(R, name, body) {name, [](R& d, EffectFileReader& in) { (void)d; (void)in; body; }}

const EffectKey<EffectDefinition> effectKeys[] = {
    EFFECT_KEY(EffectDefinition, "spawnRate", {
        const float rate = in.number();
        d.spawnInterval = rate > 0.0f ? 1.0f / rate : 0.0f;
    }),
    EFFECT_KEY(EffectDefinition, "spawnCount", d.spawnCount = in.whole()),
    EFFECT_KEY(EffectDefinition, "texture", in.setTexture()),
    EFFECT_KEY(EffectDefinition, "linked", d.linked = true),
    EFFECT_KEY(EffectDefinition, "additive", d.additive = in.additive = true),
    EFFECT_KEY(EffectDefinition, "fadeIn", d.fadeIn = true),
    EFFECT_KEY(EffectDefinition, "fadeOut", d.fadeOut = true),
    EFFECT_KEY(EffectDefinition, "fade", d.fadeIn = d.fadeOut = true),
    EFFECT_KEY(EffectDefinition, "fadeTime", d.fadeTime = in.number()),
    EFFECT_KEY(EffectDefinition, "flicker", d.flicker = true),
    EFFECT_KEY(EffectDefinition, "dieTouch", d.dieTouch = true),
    EFFECT_KEY(EffectDefinition, "tagOriented", d.tagOriented = true),
    EFFECT_KEY(EffectDefinition, "bounce", d.bounce = true),
    EFFECT_KEY(EffectDefinition, "bounceHeight", d.bounceHeight = in.number()),
    EFFECT_KEY(EffectDefinition, "bounceFactor", d.bounceFactor = in.number()),
    EFFECT_KEY(EffectDefinition, "size", d.size = in.number()),
    EFFECT_KEY(EffectDefinition, "sizeX", d.sizeX = in.number()),
    EFFECT_KEY(EffectDefinition, "sizeY", d.sizeY = in.number()),
    EFFECT_KEY(EffectDefinition, "maxAge", d.maxAge = in.number()),
    EFFECT_KEY(EffectDefinition, "scaleRate", d.scaleRate = in.number()),
    EFFECT_KEY(EffectDefinition, "velocity", in.vector(d.velocity)),
    EFFECT_KEY(EffectDefinition, "velocityChangeChance", d.velocityChangeChance = in.number()),
    EFFECT_KEY(EffectDefinition, "velocityChange", in.vector(d.velocityChange)),
    EFFECT_KEY(EffectDefinition, "avelocity", in.vector(d.angularVelocity)),
    EFFECT_KEY(EffectDefinition, "speed", d.speed = in.number()),
    EFFECT_KEY(EffectDefinition, "direction", {
        in.vector(d.direction);
        d.hasDirection = true;
    }),
    EFFECT_KEY(EffectDefinition, "alpha", d.alpha = in.number()),
    EFFECT_KEY(EffectDefinition, "offset", in.vector(d.offset)),
    EFFECT_KEY(EffectDefinition, "accel", d.accel = in.vector()),
    EFFECT_KEY(EffectDefinition, "scale", EffectDefinition::parseValue(in.parser, d.scale)),
    EFFECT_KEY(EffectDefinition, "sphere", d.sphereRadius = in.radius(d.onSurface)),
    EFFECT_KEY(EffectDefinition, "circle", d.circleRadius = in.radius(d.onSurface)),
    EFFECT_KEY(EffectDefinition, "color", d.color = in.color()),
    EFFECT_KEY(EffectDefinition, "maxBounces", d.maxBounces = in.whole()),
    EFFECT_KEY(EffectDefinition, "bounceSound", {
        const String sound = in.name();
        ResourceManager* manager = ResourceManager::instance();
        if (sound.empty() || !manager)
            d.bounceSound.release();
        else
            manager->acquireResource(FileSystem::prependDirectory("Sounds", sound), d.bounceSound);
    }),
    EFFECT_KEY(EffectDefinition, "spin", d.spin = in.number() * 360.0f),
    EFFECT_KEY(EffectDefinition, "swipe", d.swipeFile = in.name()),
    EFFECT_KEY(EffectDefinition, "spawnRateMultWeather", d.spawnRateMultWeather = in.truth()),
    EFFECT_KEY(EffectDefinition, "onlyInNonFreezingWeather", d.onlyInNonFreezingWeather = in.truth()),
    EFFECT_KEY(EffectDefinition, "onlyInFreezingWeather", d.onlyInFreezingWeather = in.truth()),
    EFFECT_KEY(EffectDefinition, "velocityAddWind", d.velocityAddWind = in.number()),
    EFFECT_KEY(EffectDefinition, "colorFromItemType", d.colorFromItemType = in.truth()),
    EFFECT_KEY(EffectDefinition, "colorFromCovenant", d.colorFromCovenant = in.truth()),
    EFFECT_KEY(EffectDefinition, "hideWhenParentDead", d.hideWhenParentDead = in.truth()),
    EFFECT_KEY(EffectDefinition, "hideWhenParentHidden", d.hideWhenParentHidden = in.truth()),
    EFFECT_KEY(EffectDefinition, "matchRotationToInitialVelocity", d.matchRotationToInitialVelocity = in.truth()),
    EFFECT_KEY(EffectDefinition, "line", {
        d.lineTag = in.name();
        d.hasLine = true;
    }),
    EFFECT_KEY(EffectDefinition, "decal", d.decal = true),
    EFFECT_KEY(EffectDefinition, "useWeaponLength", d.useWeaponLength = true),
    EFFECT_KEY(EffectDefinition, "useWeaponLengthForVelocity", d.useWeaponLengthForVelocity = true),
};

// Beam values are plain numbers without the rand forms, so beams of one file share them; what
// varies is drawn by startBeam and updateBeam. A maxAge of 0 makes a stopped beam vanish at once
// instead of fading, and a positive numSegments leaves segmentLength without effect.
const EffectKey<BeamDefinition> beamKeys[] = {
    EFFECT_KEY(BeamDefinition, "texture", in.setTexture()),
    EFFECT_KEY(BeamDefinition, "linked", d.linked = true),
    EFFECT_KEY(BeamDefinition, "additive", d.additive = in.additive = true),
    EFFECT_KEY(BeamDefinition, "fade", d.fade = true),
    EFFECT_KEY(BeamDefinition, "size", d.size = in.number()),
    EFFECT_KEY(BeamDefinition, "maxAge", d.maxAge = in.number()),
    EFFECT_KEY(BeamDefinition, "alpha", d.alpha = in.number()),
    EFFECT_KEY(BeamDefinition, "color", d.color = in.color()),
    EFFECT_KEY(BeamDefinition, "length", d.length = in.number()),
    EFFECT_KEY(BeamDefinition, "numSegments", d.numSegments = in.whole()),
    EFFECT_KEY(BeamDefinition, "segmentLength", d.segmentLength = in.number()),
    EFFECT_KEY(BeamDefinition, "minOffset", d.minOffset = in.number()),
    EFFECT_KEY(BeamDefinition, "maxOffset", d.maxOffset = in.number()),
    EFFECT_KEY(BeamDefinition, "startSize", d.startSize = in.number()),
    EFFECT_KEY(BeamDefinition, "endSize", d.endSize = in.number()),
    EFFECT_KEY(BeamDefinition, "changeTime", d.changeTime = in.number()),
    EFFECT_KEY(BeamDefinition, "endPointsFromEntity", d.endPointsFromEntity = in.truth()),
    EFFECT_KEY(BeamDefinition, "randomEndPoint", d.randomEndPoint = in.number()),
};

// updateTime is the gap between two recorded lines; at 0 an active swipe records one line each
// frame. maxAge must be above 0 for a ribbon to be seen, since updateSwipe otherwise empties it
// every frame.
const EffectKey<SwipeDefinition> swipeKeys[] = {
    EFFECT_KEY(SwipeDefinition, "texture", in.setTexture()),
    EFFECT_KEY(SwipeDefinition, "additive", d.additive = in.additive = true),
    EFFECT_KEY(SwipeDefinition, "maxAge", d.maxAge = in.number()),
    EFFECT_KEY(SwipeDefinition, "alpha", d.alpha = in.number()),
    EFFECT_KEY(SwipeDefinition, "color", d.color = in.color()),
    EFFECT_KEY(SwipeDefinition, "updateTime", d.updateTime = in.number()),
};

#undef EFFECT_KEY
// clang-format on

// Reads entries until the text ends; a token that is no key is reported
// and the reading goes on with the token after it.
template <typename R, size_t N>
void parseEntries(R& record, EffectFileReader& reader, const EffectKey<R> (&keys)[N], const char* unknownFormat,
                  const String& fileName)
{
    // N is deduced from the table, so rows can be added without keeping a count. Keys are compared
    // without regard to case, and the first match wins.
    String token;
    // Passing true lets the search for the next key cross line ends. Values that no key has read
    // are then taken as keys themselves: an unknown "foo 1 2" is reported three times, for foo, 1
    // and 2.
    while (reader.parser.readToken(token, true)) {
        const EffectKey<R>* found = nullptr;
        for (const EffectKey<R>& key : keys)
            if (token.compareNoCase(key.key) == 0) {
                found = &key;
                break;
            }
        if (found)
            found->read(record, reader);
        else
            logError(unknownFormat, token.c_str(), fileName.c_str());
    }
}

// The texture named last, under "Textures", drawn with the default shader of
// the file's blending.
void acquireShader(EffectFileResource& record, const EffectFileReader& reader)
{
    // Without a texture the shader handle is left untouched, and the record is still valid.
    if (!reader.hasTexture)
        return;
    // The shader system's lookup (ShaderSystem::lookUpShader), which the
    // renderer installs for the models and the effects alike.
    ModelProcessors::getShader(FileSystem::prependDirectory("Textures", reader.texture), record.shader,
                               reader.additive ? additiveShaderKind : alphaShaderKind);
}

// Shared by the three loaders. Unknown keys are only logged, so a faulty or empty text still
// yields a record, with its defaults where nothing was read. The record is made with new and
// passes to the caller.
template <typename R>
Resource* loadRecord(const String& fileName, const char* data, int size)
{
    R* record = new R();
    record->setKeepData(false);
    TextParser parser;
    parser.setBuffer(data, size, false);
    record->parse(parser, fileName);
    return record;
}

}  // namespace

// Reads one value in one of four forms, from the current line only: "rand 5" is 0 to 5, "crand 15"
// is -15 to 15, "randRange 2 8" is 2 to 8, and otherwise the token itself is the constant. The
// range is only stored; the draw happens in RandomValue::evaluate. A form without its number uses
// 0.
void EffectDefinition::parseValue(TextParser& parser, RandomValue& value)
{
    String token;
    parser.readToken(token, false);
    auto next = [&parser] {
        String number;
        return parser.readToken(number, false) ? parseDecimal(number) : 0.0f;
    };
    if (token.compareNoCase("rand") == 0) {
        value = {RandomValue::Kind::Range, 0.0f, next()};
    } else if (token.compareNoCase("crand") == 0) {
        const float x = next();
        value = {RandomValue::Kind::Range, -x, x};
    } else if (token.compareNoCase("randRange") == 0) {
        const float a = next();
        const float b = next();
        value = {RandomValue::Kind::Range, a, b};
    } else {
        value = RandomValue::constant(parseDecimal(token));
    }
}

void EffectDefinition::parse(TextParser& parser, const String& fileName)
{
    EffectFileReader reader(parser);
    parseEntries(*this, reader, effectKeys, "Unknown effects parm %s in %s\n", fileName);
    // Exactly 0 means "as size", whatever order the keys came in.
    if (sizeX == 0.0f)
        sizeX = size;
    // Each axis falls back alone: size 10 with sizeX 4 and no other size gives 4 by 10 when sizeY
    // is 0.
    if (sizeY == 0.0f)
        sizeY = size;
    // Must follow parseEntries, since "additive" may come after "texture" in the file and decides
    // which default shader is asked for.
    acquireShader(*this, reader);
}

void BeamDefinition::parse(TextParser& parser, const String& fileName)
{
    EffectFileReader reader(parser);
    parseEntries(*this, reader, beamKeys, "Unknown beam parm %s in %s\n", fileName);
    // Here -1 and not 0 means "as size", so that 0 stays usable for a beam that runs to a point:
    // size 8, startSize -1 and endSize 0 give 8 at the start and 0 at the end. As in
    // EffectDefinition::parse, this waits until the keys are read, as size may come last.
    if (startSize == -1.0f)
        startSize = size;
    if (endSize == -1.0f)
        endSize = size;
    acquireShader(*this, reader);
}

void SwipeDefinition::parse(TextParser& parser, const String& fileName)
{
    EffectFileReader reader(parser);
    // Swipes share the beam's message.
    parseEntries(*this, reader, swipeKeys, "Unknown beam parm %s in %s\n", fileName);
    // There is no size to fill in: a ribbon's width comes from the two points updateSwipe records.
    acquireShader(*this, reader);
}

// Has the signature addFileProcessor asks for; the extra parameter plays no part in reading a
// definition.
Resource* EffectDefinition::load(const String& fileName, char* data, int size, int /*parameter*/)
{
    return loadRecord<EffectDefinition>(fileName, data, size);
}

Resource* BeamDefinition::load(const String& fileName, char* data, int size, int /*parameter*/)
{
    return loadRecord<BeamDefinition>(fileName, data, size);
}

Resource* SwipeDefinition::load(const String& fileName, char* data, int size, int /*parameter*/)
{
    return loadRecord<SwipeDefinition>(fileName, data, size);
}

// Gives a visible default effect, written in the same text format that effectKeys reads. A key
// renamed in that table must be renamed here too, or it would be reported as unknown.
Resource* EffectDefinition::createDefault(const String& /*fileName*/)
{
    return TextResource::createFromString("spawnRate 10.0\n"
                                          "texture Textures/white.tga\n"
                                          "size 10.0\n"
                                          "maxAge 1.0\n"
                                          "velocity crand 15.0 crand 15.0 75.0\n");
}

namespace {

// Beams and swipes have no default definition. Code that uses them must therefore accept a null
// definition, as the update and draw methods of EffectSystem do.
Resource* noDefinition(const String& /*fileName*/)
{
    return nullptr;
}

}

// Call it once the ResourceManager exists and before the first effect file is acquired. Without a
// manager it returns silently and nothing is registered.
void registerEffectProcessors()
{
    ResourceManager* manager = ResourceManager::instance();
    if (!manager)
        return;
    // Effects alone pass a real default; the other two types pass noDefinition in its place.
    manager->addFileProcessor("eff", EffectDefinition::load, EffectDefinition::createDefault, graphicsMemory, true, "",
                              true, nullptr);
    manager->addFileProcessor("bem", BeamDefinition::load, noDefinition, graphicsMemory, true, "", true, nullptr);
    manager->addFileProcessor("swp", SwipeDefinition::load, noDefinition, graphicsMemory, true, "", true, nullptr);
}
