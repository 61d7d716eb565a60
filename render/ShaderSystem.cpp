/*
 * Parses shader definitions into a table found by name and builds Shader resources from them on
 * request. After registerCommands, a request runs from getShader through the resource manager to
 * Shader::create, which builds from a definition, from the defaults of a kind, or from tile shader
 * indices held in the name. The definitions and the running index are shared under one lock, held
 * for the whole of a build. A reload renews the definitions, then the plain shaders, then the
 * blended tiles, because each step reads what the one before made. The ground source answers blend
 * questions from the same definitions.
 */
#include "render/ShaderSystem.h"

#include <cstring>

#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/CriticalSection.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/ResourceManager.h"
#include "foundation/TextCheck.h"
#include "foundation/TextParser.h"
#include "foundation/UserVarSystem.h"
#include "render/GraphicsSystem.h"
#include "render/ShaderFile.h"

ShaderSystem* ShaderSystem::instance_ = nullptr;

namespace {

constexpr int graphicsMemory = 3;

struct GLName {
    const char* name;
    GLenum value;
};

// The source and destination lists differ: DstColor, OneMinusDstColor and SrcAlphaSaturate stand
// only here, SrcColor and OneMinusSrcColor only among the destinations. A name from the wrong list
// counts as unknown and becomes GL_ONE.
const GLName sourceFactors[] = {
    {"Zero", GL_ZERO},
    {"One", GL_ONE},
    {"SrcAlpha", GL_SRC_ALPHA},
    {"OneMinusSrcAlpha", GL_ONE_MINUS_SRC_ALPHA},
    {"DstAlpha", GL_DST_ALPHA},
    {"OneMinusDstAlpha", GL_ONE_MINUS_DST_ALPHA},
    {"DstColor", GL_DST_COLOR},
    {"OneMinusDstColor", GL_ONE_MINUS_DST_COLOR},
    {"SrcAlphaSaturate", GL_SRC_ALPHA_SATURATE},
};

const GLName destFactors[] = {
    {"Zero", GL_ZERO},          {"One", GL_ONE},
    {"SrcColor", GL_SRC_COLOR}, {"OneMinusSrcColor", GL_ONE_MINUS_SRC_COLOR},
    {"SrcAlpha", GL_SRC_ALPHA}, {"OneMinusSrcAlpha", GL_ONE_MINUS_SRC_ALPHA},
    {"DstAlpha", GL_DST_ALPHA}, {"OneMinusDstAlpha", GL_ONE_MINUS_DST_ALPHA},
};

const GLName comparisons[] = {
    {"Never", GL_NEVER},     {"Less", GL_LESS},         {"Equal", GL_EQUAL},   {"LEqual", GL_LEQUAL},
    {"Greater", GL_GREATER}, {"NotEqual", GL_NOTEQUAL}, {"GEqual", GL_GEQUAL}, {"Always", GL_ALWAYS},
};

const GLName stencilActions[] = {
    {"Keep", GL_KEEP}, {"Zero", GL_ZERO}, {"Replace", GL_REPLACE},
    {"Incr", GL_INCR}, {"Decr", GL_DECR}, {"Invert", GL_INVERT},
};

const GLName clampModes[] = {
    {"Clamp", GL_CLAMP},
    {"Repeat", GL_REPEAT},
    {"ClampToEdge", GL_CLAMP_TO_EDGE},
};

// Scans the table in order and ignores case. An unmatched name is logged and replaced by the
// fallback, so a misspelt word still leaves a valid GL value and parsing goes on. The message must
// hold exactly one %s, which receives the name.
template <size_t N>
GLenum lookUp(const GLName (&table)[N], const String& name, const char* message, GLenum fallback)
{
    for (const GLName& entry : table)
        if (name.compareNoCase(entry.name) == 0)
            return entry.value;
    logError(message, name.c_str());
    return fallback;
}

// Names compare as C strings ignoring case: nothing after a zero byte counts.
uint64_t definitionKey(const String& name)
{
    // Names that findDefinition would call equal must hash alike, or it would search under the
    // wrong key.
    return foldedHash(name.c_str(), std::strlen(name.c_str()));
}

bool betterLighting()
{
    // Without a graphics system the setting counts as off, so definitions can be parsed before one
    // exists.
    GraphicsSystem* graphics = GraphicsSystem::instance();
    return graphics && graphics->useBetterLighting();
}

// The shader's own name: no extension, so "a.sdr" and "a" are one name.
String shaderNameOf(const String& fileName)
{
    String name = fileName;
    FileSystem::removeExtension(name);
    return name;
}

String textureFileName(const String& name, const String& extension)
{
    // An extension written in the definition is replaced, not kept: "wall.tga" and "wall" with
    // "ctx" both give "wall.ctx".
    String file = name;
    FileSystem::removeExtension(file);
    return file + "." + extension;
}

void reloadShadersCommand(const Array<String>&)
{
    if (ShaderSystem* system = ShaderSystem::instance())
        system->reloadShaders();
}

// The record indices after "BT"; a token that is not a number ends them.
Array<int> blendedTileIndices(const String& name)
{
    Array<int> indices;
    TextParser parser;
    parser.setBuffer(name.c_str(), name.length(), false);
    String token;
    // The leading token is dropped unchecked, so "BT 12 40" gives 12 and 40, and a bare "BT" gives
    // an empty list and thus a shader without stages.
    parser.readToken(token, false);
    while (parser.readToken(token, false) && token.isNumber())
        indices.push_back(token.toInt());
    return indices;
}

// Copies the definition's state and adds texture handles. The finished shader keeps no pointer to
// the definition, so clearDefinitions may delete it while the shader is still in use.
void buildFromDefinition(const ShaderDefinition& definition, Shader& shader, int kind)
{
    // Assigning through the base takes just the part both classes share. The definition's index
    // comes along with it, which is why Shader::create gives such a shader no new one.
    static_cast<ShaderState&>(shader) = definition;
    const String extension = ShaderSystem::getTextureExtension();
    ResourceManager* resources = ResourceManager::instance();
    for (const ShaderDefinitionStage* from : definition.stages) {
        auto* stage = new ShaderStage();
        static_cast<ShaderStageState&>(*stage) = *from;
        // The lighting setting may have changed since the definition was read.
        stage->colorMode = computeColorMode(from->colorGen, from->alphaGen, betterLighting());
        // A stage that names only animation frames has no single texture, so nothing is requested
        // for it here.
        if (resources && !from->textureName.empty())
            resources->acquireResource(textureFileName(from->textureName, extension), stage->texture, kind);
        for (const String& frame : from->animationTextureNames) {
            // The handle is added first and then filled in place. The entry exists even without a
            // resource manager, so the number of frames still matches the definition.
            stage->animationTextures.emplace_back();
            if (resources)
                resources->acquireResource(textureFileName(frame, extension), stage->animationTextures.back(), kind);
        }
        shader.addStage(stage);
    }
}

// The one-stage shader of a texture name that has no definition.
void buildForKind(const String& name, Shader& shader, int kind)
{
    auto* stage = new ShaderStage();
    const auto codeGenerated = [&] {
        stage->colorGen = ColorGen::CodeGenerated;
        stage->alphaGen = AlphaGen::CodeGenerated;
    };
    // A kind without a case keeps the defaults: culled, depth tested, opaque and of identity
    // colour. Blended tiles do not come here, since Shader::create sends them to buildBlendedTile.
    switch (ShaderKind(kind)) {
    case ShaderKind::Ground:
        stage->colorGen = ColorGen::Vertex;
        stage->clampU = stage->clampV = GL_REPEAT;
        shader.cullEnabled = false;
        break;
    case ShaderKind::Skin:
        stage->colorGen = ColorGen::Sphere;
        stage->clampU = stage->clampV = GL_REPEAT;
        shader.sphereLit = true;
        break;
    case ShaderKind::Additive:
    case ShaderKind::Transparent: {
        const bool additive = ShaderKind(kind) == ShaderKind::Additive;
        shader.cullEnabled = false;
        // A see-through surface that wrote depth would hide what is drawn behind it later. The
        // depth test stays on, so nearer opaque surfaces still cover it.
        shader.depthWrite = false;
        stage->blendEnabled = true;
        // Additive sums source and destination in full. Transparent mixes by source alpha: at 0.25
        // the result is a quarter source and three quarters of what was there.
        stage->blendSource = additive ? GL_ONE : GL_SRC_ALPHA;
        stage->blendDestination = additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA;
        stage->clampU = stage->clampV = GL_CLAMP;
        codeGenerated();
        shader.sort = additive ? SortType::Additive : SortType::Transparent;
        break;
    }
    case ShaderKind::Interface:
    case ShaderKind::InterfaceTiled:
    case ShaderKind::Cursor:
        shader.cullEnabled = false;
        // With depth neither tested nor written, interface surfaces cover one another purely in
        // the order they are drawn.
        shader.depthTest = false;
        shader.depthWrite = false;
        shader.useMipMaps = false;
        // Clamping to the edge keeps the border colour out of filtered edge texels, where GL_CLAMP
        // could mix it in. A tiled surface has to repeat instead.
        stage->clampU = stage->clampV = ShaderKind(kind) == ShaderKind::InterfaceTiled ? GLenum(GL_REPEAT)
                                                                                       : GLenum(GL_CLAMP_TO_EDGE);
        codeGenerated();
        shader.sort = SortType::Transparent;
        stage->blendEnabled = true;
        stage->blendSource = GL_SRC_ALPHA;
        stage->blendDestination = GL_ONE_MINUS_SRC_ALPHA;
        break;
    default:
        break;
    }
    // Worked out after the switch, because the cases above choose both the colour and the alpha
    // generator.
    stage->colorMode = computeColorMode(stage->colorGen, stage->alphaGen, betterLighting());
    // A cursor asks for a tga whatever the compression setting; the other kinds follow
    // getTextureExtension.
    const String extension = ShaderKind(kind) == ShaderKind::Cursor ? String("tga")
                                                                    : ShaderSystem::getTextureExtension();
    if (ResourceManager* resources = ResourceManager::instance())
        resources->acquireResource(textureFileName(name, extension), stage->texture, kind);
    shader.addStage(stage);
    shader.blendGroup = name;
    shader.blendGroupNumber = blendGroupNumberOf(name);
}

// One stage per tile shader, each showing that shader's first texture; the
// later stages lay their texture over the earlier by the cell's corner alphas.
void buildBlendedTile(const String& name, Shader& shader)
{
    shader.cullEnabled = false;
    // The subtype lets reloadShaders pick the blended tiles out for its second pass.
    shader.subType = 1;
    shader.blendGroup = name;
    shader.blendGroupNumber = blendGroupNumberOf(name);
    ResourceManager* resources = ResourceManager::instance();
    bool tookConstant = false;
    for (int index : blendedTileIndices(name)) {
        // True for the base layer alone. Each index adds a stage even when its record is of no
        // use, so stage numbers keep matching the places in the name.
        const bool first = shader.stages.empty();
        auto* stage = new ShaderStage();
        stage->clampU = stage->clampV = GL_REPEAT;
        if (first) {
            stage->colorGen = ColorGen::Vertex;
        } else {
            stage->blendEnabled = true;
            stage->blendSource = GL_SRC_ALPHA;
            stage->blendDestination = GL_ONE_MINUS_SRC_ALPHA;
            stage->alphaGen = AlphaGen::StageGenerated;
            stage->colorGen = ColorGen::SameAsPreviousStage;
        }
        ResourceData record;
        const Shader* tile = nullptr;
        // The cast is tried only on a loaded record with the sdr extension. A layer that fails a
        // check keeps its stage but gets no texture; resourceCallback exists to name tile records
        // still waiting to be loaded.
        if (resources && resources->getRecord(index, record) && record.loaded &&
            resources->recordHasExtension(index, "sdr"))
            tile = dynamic_cast<const Shader*>(record.resource);
        if (tile && !tile->stages.empty() && tile->stages[0]) {
            // For an animated tile this is the frame showing at the moment of the build, and the
            // blended tile keeps that one frame.
            stage->texture = tile->getStageTexture(0);
            const ColorGen tileColor = tile->stages[0]->colorGen;
            if (tileColor == ColorGen::VertexAndConstant || tileColor == ColorGen::Constant) {
                stage->colorData.constant = tile->stages[0]->colorData.constant;
                // The base combines its vertex colours with the tile's constant. A later layer
                // combines the colours saved by the base with its own constant, so one tile's tint
                // does not carry over into the next.
                stage->colorGen = first ? ColorGen::VertexAndConstant : ColorGen::SavedAndConstant;
                tookConstant = true;
            }
        }
        shader.addStage(stage);
    }
    // A second pass is needed because one tinted tile changes the stages before it too. For plain,
    // tinted, plain the generators end as Vertex, SavedAndConstant, Saved and the colour modes as
    // 0, 1, 1, with the base saving its colours although it has no constant itself.
    for (size_t i = 0; i < shader.stages.size(); ++i) {
        ShaderStage& stage = *shader.stages[i];
        stage.colorMode = computeColorMode(stage.colorGen, stage.alphaGen, betterLighting());
        if (!tookConstant)
            continue;
        if (i == 0) {
            stage.saveColors = true;
            stage.colorMode = 0;
        } else {
            // SameAsPreviousStage would repeat the neighbour's colours, tint included, so a plain
            // layer goes back to the saved ones.
            if (stage.colorGen == ColorGen::SameAsPreviousStage)
                stage.colorGen = ColorGen::Saved;
            // Overrides the computed mode: the layer needs colours for each vertex together with
            // the alpha that blends it over the base.
            stage.colorMode = 1;
        }
    }
}

}

// ---------------------------------------------------------------------------
// Value names

GLenum parseSourceBlend(const String& name)
{
    return lookUp(sourceFactors, name, "Unknown source blend %s\n", GL_ONE);
}

GLenum parseDestBlend(const String& name)
{
    return lookUp(destFactors, name, "Unknown dest blend %s\n", GL_ONE);
}

GLenum parseComparison(const String& name)
{
    // depthFunc, stencilFunc and alphaTest share this fallback. An unknown name therefore gives
    // GL_LEQUAL for each of them, even where the field started from GL_ALWAYS or GL_GREATER.
    return lookUp(comparisons, name, "Unknown comparison func %s\n", GL_LEQUAL);
}

GLenum parseStencilAction(const String& name)
{
    // The fallback leaves the stencil buffer's value unchanged.
    return lookUp(stencilActions, name, "Unknown stencil action %s\n", GL_KEEP);
}

GLenum parseClampMode(const String& name)
{
    return lookUp(clampModes, name, "Unknown Clamp Mode %s\n", GL_CLAMP);
}

// Reads base, amplitude, frequency and an optional phase. The values "0.5 0.25 60" swing between
// 0.25 and 0.75 once a second, since 60 cycles fill a minute, and start at phase 0.
WaveData parseWave(TextParser& parser)
{
    WaveData wave;
    wave.base = parser.getFloat(false);
    wave.amplitude = parser.getFloat(false);
    wave.frequency = parser.getFloat(false);
    // Set beforehand, so that a line ending after the frequency leaves the phase at zero.
    wave.phase = 0.0f;
    parser.readFloat(wave.phase, false);
    return wave;
}

// Adds the characters as signed bytes, so the sum is the same whether or not the platform's char
// is signed. "ab" gives 97 + 98 = 195, and so does "ba": different groups can share a number, so
// an equal number does not prove an equal name.
int32_t blendGroupNumberOf(const String& name)
{
    int32_t sum = 0;
    for (char c : name)
        sum += int32_t(static_cast<signed char>(c));
    return sum;
}

// ---------------------------------------------------------------------------
// The system

ShaderDefinition::~ShaderDefinition()
{
    // The array holds plain pointers to stages that parseDefinition received from parseStage; the
    // definition owns them.
    stages.deleteMembers();
}

ShaderSystem::ShaderSystem()
{
    // Each name is tied to its enum value by position, so these lists must stay in enum order:
    // "Shadow" at place 2 becomes SortType::Shadow. The counts in setup and in the loop must grow
    // with the list, and a count that is too large would read past its end.
    sortNames_.setup("SortType", 6, SortType::Opaque);
    const char* sorts[] = {"Opaque", "ShadowSetup", "Shadow", "Transparent", "AdvancedTransparent", "Additive"};
    for (int i = 0; i < 6; ++i)
        sortNames_.set(SortType(i), sorts[i]);

    colorGenNames_.setup("ColorGen", 16, ColorGen::Identity);
    // clang-format off
    const char* colors[] = {"Identity", "Vertex", "VertexAndConstant", "Constant", "Origin", "OriginAndConstant",
                            "Wave", "WaveAndLineOfSight", "CodeGenerated", "SameAsPreviousStage", "EntityLight",
                            "Saved", "SavedAndConstant", "Sphere", "SphereAndConstant", "SphereAndEntityLight"};
    // clang-format on
    for (int i = 0; i < 16; ++i)
        colorGenNames_.set(ColorGen(i), colors[i]);

    alphaGenNames_.setup("AlphaGen", 5, AlphaGen::Identity);
    const char* alphas[] = {"Identity", "Constant", "Wave", "CodeGenerated", "StageGenerated"};
    for (int i = 0; i < 5; ++i)
        alphaGenNames_.set(AlphaGen(i), alphas[i]);

    uvModNames_.setup("UVMod", 5, UVMod::None);
    const char* mods[] = {"None", "Scroll", "Scale", "Offset", "Rotate"};
    for (int i = 0; i < 5; ++i)
        uvModNames_.set(UVMod(i), mods[i]);

    deformNames_.setup("DeformVertsType", 5, DeformVertsType::None);
    const char* deforms[] = {"None", "Offset", "Wave", "Wind", "MinZ"};
    for (int i = 0; i < 5; ++i)
        deformNames_.set(DeformVertsType(i), deforms[i]);
}

ShaderSystem::~ShaderSystem()
{
    // The source is a member of this object and must not stay installed after it. The test leaves
    // alone another source that has been installed since.
    if (GroundShaderSource::instance() == &groundSource_)
        GroundShaderSource::install(nullptr);
    clearDefinitions();
    delete lock_;
}

// A second call keeps the first instance. Construction only fills the name tables;
// registerCommands must follow to make the lock and read the definitions.
void ShaderSystem::create()
{
    if (!instance_)
        instance_ = new ShaderSystem();
}

void ShaderSystem::destroy()
{
    // The pointer is cleared after the delete, so it still leads to the system while the
    // destructor runs, and a later create starts afresh.
    delete instance_;
    instance_ = nullptr;
}

void ShaderSystem::registerCommands()
{
    // Made before the load function is registered, because Shader::create takes this lock. A
    // repeated call keeps the lock that others may already be using.
    if (!lock_)
        lock_ = CriticalSection::create();
    if (ResourceManager* resources = ResourceManager::instance())
        resources->addFileProcessor("sdr", Shader::create, nullptr, graphicsMemory, false, "", false,
                                    Shader::resourceCallback);
    if (CommandSystem* commands = CommandSystem::instance())
        commands->addCommand("reloadShaders", reloadShadersCommand, "", "", "Reloads the shader files");
    {
        CriticalSectionLock hold(lock_);
        loadDefinitions();
    }
    // From here on a level that loads makes its ground from these shaders.
    GroundShaderSource::install(&groundSource_);
}

void ShaderSystem::clearDefinitions()
{
    // The name table points at the definitions, so it is emptied before they are deleted. This
    // method takes no lock itself; the caller holds it while shaders may be loading.
    byName_.clear();
    // Makes getBlendInfo drop its kept answers, which came from the definitions deleted here.
    ++definitionsVersion_;
    definitions_.deleteMembers();
    definitions_.clear();
}

void ShaderSystem::loadDefinitions()
{
    // A full read numbers the definitions from 0 in reading order. The files must therefore be
    // read in the same order for the sort indices to stay the same.
    runningIndex_ = 0;
    ShaderFile::readAssetFiles([this](const String& name, TextParser& parser) { addDefinition(name, parser); },
                               ShaderFile::Damage::Told);
}

// Adds to the definitions already present and continues their numbering, whereas loadDefinitions
// starts the count again. A name that is already known keeps its first definition.
void ShaderSystem::parseDefinitions(const char* text, int length)
{
    ShaderFile::readDefinitions(text, length,
                                [this](const String& name, TextParser& parser) { addDefinition(name, parser); });
}

void ShaderSystem::addDefinition(const String& name, TextParser& parser)
{
    ShaderDefinition* definition = parseDefinition(parser, name);
    definition->index = runningIndex_++;
    definitions_.push_back(definition);
    // An added definition can make a name known that was kept as not found, so the ground source
    // has to ask again.
    ++definitionsVersion_;
    // A later definition of a name already defined is kept but never found.
    if (!findDefinition(definition->name))
        byName_.emplace(definitionKey(definition->name), definition);
}

// Reads one body up to its closing brace, or to the end of the text if the brace is missing,
// keeping what was read until then. The caller owns the result.
ShaderDefinition* ShaderSystem::parseDefinition(TextParser& parser, const String& name)
{
    auto* definition = new ShaderDefinition();
    definition->name = name;
    String key;
    while (parser.readToken(key, true)) {
        if (key == "}")
            break;
        if (key == "{") {
            ShaderDefinitionStage* stage = parseStage(parser);
            // One sphere-coloured stage marks the whole shader, and a later plain stage does not
            // unmark it.
            definition->sphereLit = definition->sphereLit || stage->sphereLit;
            definition->stages.push_back(stage);
            continue;
        }
        // An unknown key is passed over; its values are read as keys.
        parseDefinitionKey(parser, key, *definition);
    }
    // Done after the whole body, since the blendGroup key may stand on any line. Without that key
    // a shader forms a group under its own name; one without stages has no texture to blend and
    // gets no group.
    if (definition->blendGroup.empty() && !definition->stages.empty())
        definition->blendGroup = definition->name + ".sdr";
    definition->blendGroupNumber = blendGroupNumberOf(definition->blendGroup);
    return definition;
}

// Handles one key outside the stages and reads its values. False means the key is unknown and
// nothing after it was consumed.
bool ShaderSystem::parseDefinitionKey(TextParser& parser, const String& key, ShaderDefinition& definition)
{
    const auto is = [&](const char* name) { return key.compareNoCase(name) == 0; };
    if (is("cull")) {
        // None leaves the chosen face alone, while Back and Front also switch culling on again, so
        // the last valid cull line wins. An unknown word is logged and changes nothing.
        const String face = parser.getToken(false);
        if (face.compareNoCase("None") == 0) {
            definition.cullEnabled = false;
        } else if (face.compareNoCase("Back") == 0 || face.compareNoCase("Front") == 0) {
            definition.cullEnabled = true;
            definition.cullFace = face.compareNoCase("Back") == 0 ? GL_BACK : GL_FRONT;
        } else {
            logError("Unknown cull type %s\n", face.c_str());
        }
    } else if (is("deformVerts")) {
        parseDeform(parser, definition);
    } else if (is("sort")) {
        definition.sort = sortNames_.nameToNum(parser.getToken(false));
    } else if (is("testDepth")) {
        definition.depthTest = parser.getBool(false);
    } else if (is("writeDepth")) {
        definition.depthWrite = parser.getBool(false);
    } else if (is("depthFunc")) {
        definition.depthFunction = parseComparison(parser.getToken(false));
    } else if (is("writeColor")) {
        definition.colorWrite = parser.getBool(false);
    } else if (is("blendGroup")) {
        definition.blendGroup = parser.getToken(false);
    } else if (is("dontBlend")) {
        // The bare keys dontBlend, BlocksCollision and BlocksSight take no value: being written is
        // enough.
        definition.blends = false;
    } else if (is("stencilFunc")) {
        // This key alone turns the stencil test on; stencilOp only stores its actions.
        definition.stencilEnabled = true;
        definition.stencilFunction = parseComparison(parser.getToken(false));
        definition.stencilReference = parser.getInt(false);
    } else if (is("stencilOp")) {
        // The order is that of glStencilOp: stencil fails, depth fails, both pass. Separate
        // statements keep the tokens in that order, which the arguments of a single call would not
        // guarantee.
        definition.stencilFail = parseStencilAction(parser.getToken(false));
        definition.stencilDepthFail = parseStencilAction(parser.getToken(false));
        definition.stencilDepthPass = parseStencilAction(parser.getToken(false));
    } else if (is("useMipMaps")) {
        definition.useMipMaps = parser.getBool(false);
    } else if (is("useFiltering")) {
        definition.useFiltering = parser.getBool(false);
    } else if (is("BlocksCollision")) {
        definition.blocksCollision = true;
    } else if (is("BlocksSight")) {
        definition.blocksSight = true;
    } else if (is("useShaderTime")) {
        definition.useShaderTime = parser.getBool(false);
    } else if (is("highlightsSurface")) {
        definition.highlightsSurface = parser.getBool(false);
    } else {
        return false;
    }
    return true;
}

void ShaderSystem::parseDeform(TextParser& parser, ShaderDefinition& definition)
{
    DeformVertsData deform;
    deform.type = deformNames_.nameToNum(parser.getToken(false));
    switch (deform.type) {
    case DeformVertsType::Offset:
        deform.distance = parser.getFloat(false);
        break;
    case DeformVertsType::Wave:
    case DeformVertsType::Wind:
        deform.spread = parser.getFloat(false);
        deform.wave = parseWave(parser);
        break;
    case DeformVertsType::MinZ:
        deform.minimumHeight = parser.getFloat(false);
        break;
    default:
        break;
    }
    // Each line appends, so several deformations stand in the order they were written.
    definition.deformations.push_back(deform);
    definition.deformsVertices = true;
}

// Starts after the stage's opening brace, which parseDefinition has read, and takes everything
// through the closing one. An unknown key is passed over and its values are then tried as keys.
// The caller owns the stage.
ShaderDefinitionStage* ShaderSystem::parseStage(TextParser& parser)
{
    auto* stage = new ShaderDefinitionStage();
    String key;
    while (parser.readToken(key, true)) {
        const auto is = [&](const char* name) { return key.compareNoCase(name) == 0; };
        if (key == "}") {
            break;
        } else if (is("texture")) {
            stage->textureName = parser.getToken(false);
        } else if (is("anim")) {
            // The rate comes first, then the rest of the line as frame names: "anim 10 a b c"
            // gives 10 frames a second and three textures. The loop must stop at the line's end,
            // or it would swallow the keys below.
            stage->animationFps = parser.getFloat(false);
            String frame;
            while (parser.readToken(frame, false))
                stage->animationTextureNames.push_back(frame);
        } else if (is("clamp")) {
            // Sets both axes; a later clampU or clampV can still change one of them.
            stage->clampU = stage->clampV = parseClampMode(parser.getToken(false));
        } else if (is("clampU")) {
            stage->clampU = parseClampMode(parser.getToken(false));
        } else if (is("clampV")) {
            stage->clampV = parseClampMode(parser.getToken(false));
        } else if (is("blendFunc")) {
            stage->blendEnabled = true;
            stage->blendSource = parseSourceBlend(parser.getToken(false));
            stage->blendDestination = parseDestBlend(parser.getToken(false));
        } else if (is("colorGen")) {
            parseColorGen(parser, *stage);
        } else if (is("alphaGen")) {
            parseAlphaGen(parser, *stage);
        } else if (is("uvMod")) {
            parseUVMod(parser, *stage);
        } else if (is("alphaTest")) {
            // "alphaTest Greater 0.5" lets through only fragments with alpha above 0.5.
            stage->alphaTestEnabled = true;
            stage->alphaTestFunction = parseComparison(parser.getToken(false));
            stage->alphaTestReference = parser.getFloat(false);
        }
    }
    // Both results wait for the closing brace, because colorGen and alphaGen may come in either
    // order or not at all.
    stage->sphereLit = isSphereColorGen(stage->colorGen);
    stage->colorMode = computeColorMode(stage->colorGen, stage->alphaGen, betterLighting());
    return stage;
}

void ShaderSystem::parseColorGen(TextParser& parser, ShaderDefinitionStage& stage)
{
    stage.colorGen = colorGenNames_.nameToNum(parser.getToken(false));
    switch (stage.colorGen) {
    case ColorGen::VertexAndConstant:
    case ColorGen::Constant:
    case ColorGen::OriginAndConstant:
    case ColorGen::SavedAndConstant:
    case ColorGen::SphereAndConstant: {
        // The colour word is taken even without a colour system, or parseStage would read it as a
        // key. The constant then keeps its default.
        const String color = parser.getToken(false);
        if (ColorSystem* colors = ColorSystem::instance())
            stage.colorData.constant = colors->parseColor(color);
        break;
    }
    case ColorGen::Wave:
    case ColorGen::WaveAndLineOfSight:
        stage.colorData.wave = parseWave(parser);
        break;
    default:
        break;
    }
}

void ShaderSystem::parseAlphaGen(TextParser& parser, ShaderDefinitionStage& stage)
{
    // Only Constant and Wave have values to read; after another generator the next token is read
    // as a key by parseStage.
    stage.alphaGen = alphaGenNames_.nameToNum(parser.getToken(false));
    if (stage.alphaGen == AlphaGen::Constant)
        stage.alphaConstant = parser.getFloat(false);
    else if (stage.alphaGen == AlphaGen::Wave)
        stage.alphaWave = parseWave(parser);
}

void ShaderSystem::parseUVMod(TextParser& parser, ShaderDefinitionStage& stage)
{
    UVModData mod;
    mod.kind = uvModNames_.nameToNum(parser.getToken(false));
    switch (mod.kind) {
    case UVMod::Scroll:
        mod.scrollU = parser.getFloat(false);
        mod.scrollV = parser.getFloat(false);
        break;
    case UVMod::Scale:
        mod.scale = parser.getFloat(false);
        break;
    case UVMod::Offset:
        mod.offsetU = parser.getFloat(false);
        mod.offsetV = parser.getFloat(false);
        break;
    case UVMod::Rotate:
        mod.rotation = parser.getFloat(false);
        break;
    default:
        break;
    }
    // Kept in the order written, because the order can matter: 1 doubled and then moved by 0.5 is
    // 2.5, but moved first and then doubled it is 3.
    stage.uvMods.push_back(mod);
}

// The hash only narrows the search: different names can share a key, so each entry under it is
// compared by name. The result is good only until clearDefinitions runs, so a caller keeps the
// lock while using it.
const ShaderDefinition* ShaderSystem::findDefinition(const String& name) const
{
    const auto named = byName_.equal_range(definitionKey(name));
    for (auto it = named.first; it != named.second; ++it)
        if (it->second->name.compareNoCase(name) == 0)
            return it->second;
    return nullptr;
}

String ShaderSystem::getTextureExtension()
{
    // Asked anew at each build, so a changed compression setting shows once the shaders are
    // reloaded. Without a graphics system the answer is the uncompressed one.
    GraphicsSystem* graphics = GraphicsSystem::instance();
    return graphics && graphics->useCompressedTextures() ? String("ctx") : String("rtx");
}

void ShaderSystem::getShader(const String& name, ResourceHandle& handle, int kind)
{
    ResourceManager* resources = ResourceManager::instance();
    // An empty name or a missing manager leaves the caller's handle as it was.
    if (name.empty() || !resources)
        return;
    // Any written extension gives way to sdr, so "wall" and "wall.tga" ask for one resource,
    // "wall.sdr".
    resources->acquireResource(shaderNameOf(name) + ".sdr", handle, kind);
}

void ShaderSystem::lookUpShader(const String& name, ResourceHandle& handle, int kind)
{
    // This form may be called without a shader system; the handle is then left untouched.
    if (instance_)
        instance_->getShader(name, handle, kind);
}

void ShaderSystem::getBlendedTileShader(const Array<int>& tileShaderIndices, ResourceHandle& handle)
{
    // The name carries the recipe: 12 and 40 give "BT 12 40.sdr", which blendedTileIndices takes
    // apart again. The same layers in the same order thus ask for the same name, while another
    // order is another shader, since the first index is the base.
    String name = "BT";
    for (int index : tileShaderIndices)
        name.appendFormat(" %d", index);
    if (ResourceManager* resources = ResourceManager::instance())
        resources->acquireResource(name + ".sdr", handle, int(ShaderKind::BlendedTile));
}

void ShaderSystem::reloadShaders()
{
    {
        // Clearing and reading share one hold, so a shader being built cannot see a half-filled
        // table. The lock is released before the resources reload: Shader::create needs it, and
        // waiting for the load queue while holding it could block for good.
        CriticalSectionLock hold(lock_);
        clearDefinitions();
        loadDefinitions();
    }
    ResourceManager* resources = ResourceManager::instance();
    if (!resources)
        return;
    // Blended tiles copy textures from the tile shaders, so they come last.
    resources->reloadExtension("sdr", true, 0);
    // buildBlendedTile takes textures only from loaded tile records, so the first pass must be
    // finished before the second starts.
    resources->waitForLoadQueue();
    resources->reloadExtension("sdr", true, 1);
}

void ShaderSystem::listShadersInFolder(const String& folder, Array<String>& names)
{
    String wanted = folder;
    FileSystem::toForwardSlashes(wanted);
    // "tiles/" and "tiles" name the same folder once the trailing slashes are gone.
    while (!wanted.empty() && wanted.back() == '/')
        wanted.pop_back();
    CriticalSectionLock hold(lock_);
    // The whole path must match, so definitions in subfolders are left out. A name defined twice
    // is listed twice, since this walks the definitions and not the name table.
    for (const ShaderDefinition* definition : definitions_)
        if (FileSystem::getPath(definition->name).compareNoCase(wanted) == 0)
            names.push_back(FileSystem::stripPath(definition->name) + ".tga");
}

// ---------------------------------------------------------------------------
// Shader resources

Resource* Shader::create(const String& fileName, char* /*data*/, int /*size*/, int kind)
{
    // The file data is not used: definitions were parsed beforehand, so the name and the kind are
    // enough.
    ShaderSystem* system = ShaderSystem::instance();
    // Held until the return, because the definition found below must not be deleted by a reload
    // while it is copied, and the running index is shared.
    CriticalSectionLock hold(system ? system->getLock() : nullptr);
    const String name = shaderNameOf(fileName);
    auto* shader = new Shader();
    // Tested before the definitions, because a blended tile's name is a list of record indices to
    // be taken apart.
    if (kind == int(ShaderKind::BlendedTile)) {
        buildBlendedTile(name, *shader);
    } else if (const ShaderDefinition* definition = system ? system->findDefinition(name) : nullptr) {
        buildFromDefinition(*definition, *shader, kind);
        // Leaves early to keep the index copied from the definition; the shaders made without one
        // get theirs below.
        return shader;
    } else {
        buildForKind(name, *shader, kind);
    }
    shader->index = system ? system->takeRunningIndex() : 0;
    return shader;
}

int Shader::resourceCallback(const String& fileName, int kind)
{
    ResourceManager* resources = ResourceManager::instance();
    if (kind != int(ShaderKind::BlendedTile) || !resources)
        return -1;
    // Names one record at a time. For "BT 12 40" with neither loaded the answer is 12; asked again
    // once that is loaded, it is 40, and then -1. Records that are missing or free are passed
    // over.
    for (int index : blendedTileIndices(shaderNameOf(fileName))) {
        ResourceData record;
        if (resources->getRecord(index, record) && !record.free && !record.loaded)
            return index;
    }
    return -1;
}

// ---------------------------------------------------------------- the ground

void ShaderGroundSource::getShader(const String& name, ResourceHandle& handle)
{
    if (ShaderSystem* shaders = ShaderSystem::instance())
        shaders->getShader(name, handle, int(ShaderKind::Ground));
}

void ShaderGroundSource::getBlendedTileShader(const Array<int>& layers, ResourceHandle& handle)
{
    if (ShaderSystem* shaders = ShaderSystem::instance())
        shaders->getBlendedTileShader(layers, handle);
}

// Answers from a kept entry while the record's generation and the definitions' version are
// unchanged, else looks the name up again. Without a definition it returns false and leaves the
// output alone.
bool ShaderGroundSource::getBlendInfo(int shaderHandle, GroundBlendInfo& out) const
{
    ShaderSystem* shaders = ShaderSystem::instance();
    ResourceManager* resources = ResourceManager::instance();
    if (!shaders || !resources || shaderHandle < 0 || shaderHandle >= resources->getRecordCount())
        return false;
    // Read before the name: a record changed in between is worked out again
    // on the next call, its generation then differing from the one kept.
    const uint64_t generation = resources->getGeneration(shaderHandle);
    // Must be called with the lock held, since it may clear or grow the kept entries. The
    // reference it returns is good only until the lock is released, as another call may move them.
    const auto knownNow = [&]() -> KnownBlend& {
        if (knownDefinitions_ != shaders->getDefinitionsVersion()) {
            known_.clear();
            knownDefinitions_ = shaders->getDefinitionsVersion();
        }
        if (size_t(shaderHandle) >= known_.size())
            known_.resize(size_t(shaderHandle) + 1);
        return known_[size_t(shaderHandle)];
    };
    {
        CriticalSectionLock hold(shaders->getLock());
        const KnownBlend& known = knownNow();
        // A kept "not found" counts as an answer too, so a shader without a definition is not
        // searched for by name on each call.
        if (known.generation == generation) {
            if (known.found)
                out = known.info;
            return known.found;
        }
    }
    // The name is fetched between the two holds of the lock. Definitions may be reloaded in that
    // gap, so the entry is fetched again below instead of using the earlier reference.
    const String name = shaderNameOf(resources->getResourceNameByIndex(shaderHandle));
    CriticalSectionLock hold(shaders->getLock());
    KnownBlend& known = knownNow();
    known.generation = generation;
    const ShaderDefinition* definition = shaders->findDefinition(name);
    known.found = definition != nullptr;
    if (!definition)
        return false;
    // Groups compare without case, as the names that make them do.
    known.info.group = definition->blendGroup.empty() ? String(name + ".sdr") : definition->blendGroup;
    known.info.group.toLower();
    known.info.dontBlend = !definition->blends;
    out = known.info;
    return true;
}

int ShaderGroundSource::getGroundDetail() const
{
    const UserVarSystemBase* vars = UserVarSystemBase::instance();
    const String value = vars ? vars->getString("r_groundDetail") : String();
    // An unset variable, or no variable system at all, gives detail 2.
    return value.empty() ? 2 : value.toInt();
}
