// Shader files and shaders made by name: every key of a definition and of a
// stage, the messages and replacements of unknown names, the shaders made
// for names without a definition, blended ground tiles, reloading, and the
// starter content's shader files.

#include <gtest/gtest.h>

#include <functional>

#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "render/FontResource.h"
#include "render/ShaderSystem.h"
#include "render/TextureResource.h"
#include "tests/TestPaths.h"
#include "tests/render/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

// Feeds shader definitions to the shader system and checks both the parsed values and the shaders
// built from them. Text goes in directly through parse(), or as a file written with asset() that
// reloadShaders() then reads. load() asks for a shader by name and kind and drains the load queue
// before it looks at the result, since shaders and blended tiles are built while the queue runs.
// Textures come from a processor that ignores its arguments and returns a bare TextureResource, so
// tests compare texture names and handle indices, not pixels. The definitions, the resources and
// the log are shared within a test and set up anew for the next.
Resource* makeTexture(const String&, char*, int, int)
{
    return new TextureResource();
}

class ShaderSystemTest : public ModelFixture {
protected:
    void SetUp() override { startShaders(root / "Assets"); }

    // Takes the folder as an argument so that StarterShaderTest can start the same systems on the
    // source tree's own assets. The resource manager has to exist before the texture processors
    // are added, and the shader system before its commands are registered.
    void startShaders(const std::string& assetFolder)
    {
        startSystems(assetFolder);
        ResourceManager* resources = ResourceManager::instance();
        for (const char* extension : {"rtx", "ctx", "tga"})
            resources->addFileProcessor(extension, makeTexture, nullptr, 3, false, "", true, nullptr);
        ShaderSystem::create();
        ShaderSystem::instance()->registerCommands();
    }

    // The fixture's own systems come down while the shader system still exists, although
    // startShaders created it after them.
    void TearDown() override
    {
        ModelFixture::TearDown();
        ShaderSystem::destroy();
    }

    // The definitions of one file's text, read on their own.
    const ShaderDefinition* parse(const std::string& text)
    {
        ShaderSystem* system = ShaderSystem::instance();
        system->parseDefinitions(text.c_str(), int(text.size()));
        // Gives the last definition held, or null if there is none. With several in one text, the
        // earlier ones have to be taken from getDefinitions().
        return system->getDefinitions().empty() ? nullptr : system->getDefinitions().back();
    }

    // The caller owns the handle and reaches the shader through it. The result is null if the
    // handle holds no resource or one that is not a Shader.
    Shader* load(ResourceHandle& handle, const String& name, int kind)
    {
        ShaderSystem::instance()->getShader(name, handle, kind);
        ResourceManager::instance()->waitForLoadQueue();
        return dynamic_cast<Shader*>(handle.getResource());
    }

    // Reads the name the resource is registered under, so it serves shader handles as well as
    // textures.
    static std::string textureName(const ResourceHandle& handle)
    {
        return ResourceManager::instance()->getResourceName(handle);
    }
};

TEST_F(ShaderSystemTest, EveryDefinitionAndStageKeyGivesItsValue)
{
    // Values such as front, Additive and Greater differ from the defaults checked in the next
    // test, so a key that was dropped would show. CULL is in capitals because keys are matched
    // without case.
    const ShaderDefinition* d = parse(R"(
Textures/Effects/all
{
    CULL front
    deformVerts Offset 4
    deformVerts Wave 2 0.5 1 3 0.25
    deformVerts Wind 7 1 2
    deformVerts MinZ 9
    sort Additive
    testDepth 0
    writeDepth 0
    depthFunc Greater
    writeColor 0
    blendGroup marsh
    dontBlend
    stencilFunc NotEqual 3
    stencilOp Zero Replace Invert
    useMipMaps 0
    useFiltering 0
    BlocksCollision
    BlocksSight
    useShaderTime 1
    highlightsSurface 1
    {
        texture Textures/Effects/a.tga
        clampU Repeat
        clampV ClampToEdge
        blendFunc DstColor OneMinusSrcColor
        colorGen VertexAndConstant "0.5 0.25 1"
        alphaGen Wave 0.5 0.5 2
        uvMod Scroll 1 0
        uvMod Scale 2
        uvMod Offset 0.25 0.75
        uvMod Rotate 90
        alphaTest Greater 0.5
    }
    { anim 10 Textures/Effects/f1 Textures/Effects/f2
      Textures/Effects/notAFrame
      colorGen SphereAndConstant Red
      alphaGen Constant 0.3
      clamp Repeat }
    {
        colorGen Wave 0.5 0.5 2
    }
}
)");
    ASSERT_NE(d, nullptr);
    // The message after << is evaluated only when the check fails, so errors()[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(log->errors().empty()) << log->errors()[0];
    EXPECT_EQ(d->name, "Textures/Effects/all");
    EXPECT_TRUE(d->cullEnabled);
    EXPECT_EQ(d->cullFace, GLenum(GL_FRONT));
    ASSERT_EQ(d->deformations.size(), 4u);
    EXPECT_TRUE(d->deformsVertices);
    EXPECT_EQ(d->deformations[0].type, DeformVertsType::Offset);
    EXPECT_FLOAT_EQ(d->deformations[0].distance, 4.0f);
    EXPECT_EQ(d->deformations[1].type, DeformVertsType::Wave);
    // The spread comes first and the wave after it: base 0.5, amplitude 1, frequency 3, phase
    // 0.25.
    EXPECT_FLOAT_EQ(d->deformations[1].spread, 2.0f);
    EXPECT_FLOAT_EQ(d->deformations[1].wave.base, 0.5f);
    EXPECT_FLOAT_EQ(d->deformations[1].wave.frequency, 3.0f);
    EXPECT_FLOAT_EQ(d->deformations[1].wave.phase, 0.25f);
    // A missing wave value reads as 0, a missing phase too.
    EXPECT_EQ(d->deformations[2].type, DeformVertsType::Wind);
    EXPECT_FLOAT_EQ(d->deformations[2].wave.frequency, 0.0f);
    EXPECT_FLOAT_EQ(d->deformations[2].wave.phase, 0.0f);
    EXPECT_FLOAT_EQ(d->deformations[3].minimumHeight, 9.0f);
    EXPECT_EQ(d->sort, SortType::Additive);
    EXPECT_FALSE(d->depthTest);
    EXPECT_FALSE(d->depthWrite);
    EXPECT_EQ(d->depthFunction, GLenum(GL_GREATER));
    EXPECT_FALSE(d->colorWrite);
    EXPECT_EQ(d->blendGroup, "marsh");
    // The number is the sum of the character codes: 109 + 97 + 114 + 115 + 104 = 539.
    EXPECT_EQ(d->blendGroupNumber, 'm' + 'a' + 'r' + 's' + 'h');
    // dontBlend switches blending off but leaves the group and its number in place.
    EXPECT_FALSE(d->blends);
    // No key of its own turns the stencil on; giving a stencilFunc does.
    EXPECT_TRUE(d->stencilEnabled);
    EXPECT_EQ(d->stencilFunction, GLenum(GL_NOTEQUAL));
    EXPECT_EQ(d->stencilReference, 3);
    // The three actions are read in the order stencil fail, depth fail, depth pass.
    EXPECT_EQ(d->stencilFail, GLenum(GL_ZERO));
    EXPECT_EQ(d->stencilDepthFail, GLenum(GL_REPLACE));
    EXPECT_EQ(d->stencilDepthPass, GLenum(GL_INVERT));
    EXPECT_FALSE(d->useMipMaps);
    EXPECT_FALSE(d->useFiltering);
    EXPECT_TRUE(d->blocksCollision);
    EXPECT_TRUE(d->blocksSight);
    EXPECT_TRUE(d->useShaderTime);
    EXPECT_TRUE(d->highlightsSurface);
    // No key sets this. It comes from the second stage, whose colour generator uses the sphere;
    // the first stage stays unlit.
    EXPECT_TRUE(d->sphereLit);

    ASSERT_EQ(d->stages.size(), 3u);
    const ShaderDefinitionStage& s = *d->stages[0];
    EXPECT_EQ(s.textureName, "Textures/Effects/a.tga");
    EXPECT_EQ(s.clampU, GLenum(GL_REPEAT));
    EXPECT_EQ(s.clampV, GLenum(GL_CLAMP_TO_EDGE));
    EXPECT_TRUE(s.blendEnabled);
    EXPECT_EQ(s.blendSource, GLenum(GL_DST_COLOR));
    EXPECT_EQ(s.blendDestination, GLenum(GL_ONE_MINUS_SRC_COLOR));
    EXPECT_EQ(s.colorGen, ColorGen::VertexAndConstant);
    // A quoted colour is one token holding three numbers; the second stage gives a colour by name
    // instead.
    EXPECT_EQ(s.colorData.constant, Color(0.5f, 0.25f, 1.0f));
    EXPECT_EQ(s.alphaGen, AlphaGen::Wave);
    EXPECT_FLOAT_EQ(s.alphaWave.amplitude, 0.5f);
    EXPECT_FLOAT_EQ(s.alphaWave.frequency, 2.0f);
    // The modifications stay in the order of the text, so each index below belongs to one uvMod
    // line.
    ASSERT_EQ(s.uvMods.size(), 4u);
    EXPECT_EQ(s.uvMods[0].kind, UVMod::Scroll);
    EXPECT_FLOAT_EQ(s.uvMods[0].scrollU, 1.0f);
    EXPECT_FLOAT_EQ(s.uvMods[1].scale, 2.0f);
    EXPECT_FLOAT_EQ(s.uvMods[2].offsetV, 0.75f);
    EXPECT_FLOAT_EQ(s.uvMods[3].rotation, 90.0f);
    EXPECT_TRUE(s.alphaTestEnabled);
    EXPECT_EQ(s.alphaTestFunction, GLenum(GL_GREATER));
    EXPECT_FLOAT_EQ(s.alphaTestReference, 0.5f);
    // Derived from the colour and alpha generators, not read from the text; the ShaderColorMode
    // test lists more pairs.
    EXPECT_EQ(s.colorMode, 1);
    EXPECT_FALSE(s.sphereLit);

    // Animation frames run to the end of their line only.
    const ShaderDefinitionStage& anim = *d->stages[1];
    EXPECT_FLOAT_EQ(anim.animationFps, 10.0f);
    // Textures/Effects/notAFrame stands on the next line, so it is read as an unknown key and
    // passed over without a log entry.
    ASSERT_EQ(anim.animationTextureNames.size(), 2u);
    EXPECT_EQ(anim.animationTextureNames[1], "Textures/Effects/f2");
    EXPECT_EQ(anim.colorGen, ColorGen::SphereAndConstant);
    EXPECT_EQ(anim.colorData.constant, ColorSystem::instance()->getColor(ColorType::Red));
    EXPECT_FLOAT_EQ(anim.alphaConstant, 0.3f);
    // A plain clamp sets both directions, where clampU and clampV in the first stage set one each.
    EXPECT_EQ(anim.clampU, GLenum(GL_REPEAT));
    EXPECT_EQ(anim.clampV, GLenum(GL_REPEAT));
    EXPECT_TRUE(anim.sphereLit);

    EXPECT_EQ(d->stages[2]->colorGen, ColorGen::Wave);
    EXPECT_FLOAT_EQ(d->stages[2]->colorData.wave.base, 0.5f);
    EXPECT_FLOAT_EQ(d->stages[2]->colorData.wave.frequency, 2.0f);
}

TEST_F(ShaderSystemTest, ABareDefinitionKeepsTheDefaults)
{
    // parse() returns the second, empty definition; the first one is fetched from the list below.
    const ShaderDefinition* d = parse("Shaders/bare { { texture Textures/x.tga } }\nShaders/empty { }");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(ShaderSystem::instance()->getDefinitions().size(), 2u);
    const ShaderDefinition& bare = *ShaderSystem::instance()->getDefinitions()[0];
    EXPECT_TRUE(bare.cullEnabled);
    EXPECT_EQ(bare.cullFace, GLenum(GL_BACK));
    EXPECT_TRUE(bare.depthTest && bare.depthWrite && bare.colorWrite && bare.blends);
    EXPECT_EQ(bare.depthFunction, GLenum(GL_LEQUAL));
    EXPECT_FALSE(bare.stencilEnabled);
    EXPECT_EQ(bare.stencilFunction, GLenum(GL_ALWAYS));
    EXPECT_EQ(bare.stencilReference, 0);
    EXPECT_EQ(bare.sort, SortType::Opaque);
    EXPECT_TRUE(bare.useMipMaps && bare.useFiltering);
    // With stages the blend group is the name plus ".sdr"; without, none.
    EXPECT_EQ(bare.blendGroup, "Shaders/bare.sdr");
    EXPECT_EQ(d->blendGroup, "");
    const ShaderDefinitionStage& stage = *bare.stages[0];
    EXPECT_FALSE(stage.blendEnabled);
    EXPECT_EQ(stage.clampU, GLenum(GL_CLAMP));
    EXPECT_EQ(stage.colorGen, ColorGen::Identity);
    EXPECT_EQ(stage.alphaGen, AlphaGen::Identity);
    // Identity for both colour and alpha gives mode 2.
    EXPECT_EQ(stage.colorMode, 2);
    EXPECT_FALSE(stage.alphaTestEnabled);
    // The running index counts definitions in order.
    EXPECT_EQ(bare.index, 0);
    EXPECT_EQ(d->index, 1);
}

TEST_F(ShaderSystemTest, ANameFindsItsFirstDefinitionInAnyCase)
{
    // The third definition has the first one's name in other letters and a different sort. Both
    // stay in the list, but a search has to give the first.
    parse("Shaders/Twice { sort Opaque }\nShaders/other { }\nshaders/TWICE { sort Transparent }");
    const ShaderSystem& system = *ShaderSystem::instance();
    ASSERT_EQ(system.getDefinitions().size(), 3u);
    for (const char* name : {"Shaders/Twice", "SHADERS/twice", "shaders/twice"})
        EXPECT_EQ(system.findDefinition(name), system.getDefinitions()[0]) << name;
    EXPECT_EQ(system.findDefinition("Shaders/OTHER"), system.getDefinitions()[1]);
    // One letter short and one letter too many: neither a beginning of a name nor a longer name
    // counts as a match.
    EXPECT_EQ(system.findDefinition("Shaders/Twic"), nullptr);
    EXPECT_EQ(system.findDefinition("Shaders/Twicee"), nullptr);
    EXPECT_EQ(system.findDefinition(""), nullptr);
}

TEST_F(ShaderSystemTest, UnknownNamesLogTheirMessageAndTakeTheReplacement)
{
    // clang-format off
    using Check = std::function<void(const ShaderDefinition&)>;
    // Each body goes into a definition of its own; one in braces is a stage. An unknown word costs
    // only its own value: in "Zero Explode Zero" the middle action becomes Keep and the last is
    // still read. Source and destination blends accept different names, so DstColor, valid as a
    // source above, is unknown as a destination.
    const struct {
        const char* body;
        const char* message;
        Check check;
    } cases[] = {
        {"cull Sideways", "Unknown cull type Sideways",
         [](const ShaderDefinition& d) { EXPECT_TRUE(d.cullEnabled); EXPECT_EQ(d.cullFace, GLenum(GL_BACK)); }},
        {"sort Loud", "Unknown SortType name Loud", [](const ShaderDefinition& d) { EXPECT_EQ(d.sort, SortType::Opaque); }},
        {"depthFunc Often", "Unknown comparison func Often",
         [](const ShaderDefinition& d) { EXPECT_EQ(d.depthFunction, GLenum(GL_LEQUAL)); }},
        {"stencilFunc Rarely 2", "Unknown comparison func Rarely",
         [](const ShaderDefinition& d) { EXPECT_TRUE(d.stencilEnabled); EXPECT_EQ(d.stencilFunction, GLenum(GL_LEQUAL)); EXPECT_EQ(d.stencilReference, 2); }},
        {"stencilOp Zero Explode Zero", "Unknown stencil action Explode",
         [](const ShaderDefinition& d) { EXPECT_EQ(d.stencilDepthFail, GLenum(GL_KEEP)); EXPECT_EQ(d.stencilDepthPass, GLenum(GL_ZERO)); }},
        {"deformVerts Melt 3", "Unknown DeformVertsType name Melt",
         [](const ShaderDefinition& d) { ASSERT_EQ(d.deformations.size(), 1u); EXPECT_EQ(d.deformations[0].type, DeformVertsType::None); }},
        {"{ blendFunc Plenty One }", "Unknown source blend Plenty",
         [](const ShaderDefinition& d) { EXPECT_EQ(d.stages[0]->blendSource, GLenum(GL_ONE)); EXPECT_TRUE(d.stages[0]->blendEnabled); }},
        {"{ blendFunc Zero DstColor }", "Unknown dest blend DstColor",
         [](const ShaderDefinition& d) { EXPECT_EQ(d.stages[0]->blendSource, GLenum(GL_ZERO)); EXPECT_EQ(d.stages[0]->blendDestination, GLenum(GL_ONE)); }},
        {"{ clamp Wrap }", "Unknown Clamp Mode Wrap",
         [](const ShaderDefinition& d) { EXPECT_EQ(d.stages[0]->clampU, GLenum(GL_CLAMP)); EXPECT_EQ(d.stages[0]->clampV, GLenum(GL_CLAMP)); }},
        {"{ alphaTest Mostly 0.5 }", "Unknown comparison func Mostly",
         [](const ShaderDefinition& d) { EXPECT_EQ(d.stages[0]->alphaTestFunction, GLenum(GL_LEQUAL)); EXPECT_FLOAT_EQ(d.stages[0]->alphaTestReference, 0.5f); }},
        {"{ colorGen Glow }", "Unknown ColorGen name Glow",
         [](const ShaderDefinition& d) { EXPECT_EQ(d.stages[0]->colorGen, ColorGen::Identity); }},
        {"{ alphaGen Fade }", "Unknown AlphaGen name Fade",
         [](const ShaderDefinition& d) { EXPECT_EQ(d.stages[0]->alphaGen, AlphaGen::Identity); }},
        {"{ uvMod Wobble 3 }", "Unknown UVMod name Wobble",
         [](const ShaderDefinition& d) { ASSERT_EQ(d.stages[0]->uvMods.size(), 1u); EXPECT_EQ(d.stages[0]->uvMods[0].kind, UVMod::None); }},
    };
    // clang-format on
    for (const auto& c : cases) {
        // A new system for each case, so no definition of the case before is left in the list.
        ShaderSystem::destroy();
        ShaderSystem::create();
        // Counted after create(), so that anything logged while the system starts is not taken for
        // the message of the case.
        const size_t before = log->errors().size();
        const ShaderDefinition* d = parse(std::string("Shaders/odd {\n") + c.body + "\n}\n");
        ASSERT_NE(d, nullptr) << c.body;
        const std::vector<std::string> errors = log->errors();
        // Exactly one message is allowed. As an ASSERT it also keeps errors.back() from running on
        // an empty list.
        ASSERT_EQ(errors.size(), before + 1) << c.body;
        // The log keeps the line break of each message.
        EXPECT_EQ(errors.back(), std::string(c.message) + "\n") << c.body;
        c.check(*d);
    }
}

TEST_F(ShaderSystemTest, UnknownKeysArePassedOverTokenByToken)
{
    // The values of an unknown key are read as keys in turn, so a known key
    // among them still counts; the block ends at its own brace.
    const ShaderDefinition* d = parse("Shaders/skip {\n shimmer 3 dontBlend\n { glint 4 texture Textures/t.tga }\n "
                                      "sort Transparent\n}\nShaders/next { }");
    // Two definitions show that the stage's brace did not end the first one early and that the
    // unknown keys did not swallow its end.
    ASSERT_EQ(ShaderSystem::instance()->getDefinitions().size(), 2u);
    const ShaderDefinition& skip = *ShaderSystem::instance()->getDefinitions()[0];
    EXPECT_FALSE(skip.blends);
    EXPECT_EQ(skip.sort, SortType::Transparent);
    ASSERT_EQ(skip.stages.size(), 1u);
    EXPECT_EQ(skip.stages[0]->textureName, "Textures/t.tga");
    EXPECT_EQ(d->name, "Shaders/next");
    // Unknown keys are silent, unlike the unknown values of known keys in the test before.
    EXPECT_TRUE(log->errors().empty());
}

TEST_F(ShaderSystemTest, ANameWithoutDefinitionMakesTheShaderOfItsKind)
{
    const struct {
        int kind;
        bool cull;
        bool depthTest;
        bool depthWrite;
        bool mipMaps;
        bool blend;
        // Source and destination are compared only where blend is true; the GL_ONE pairs of the
        // rows without blending are placeholders.
        GLenum source;
        GLenum destination;
        GLenum clamp;
        ColorGen color;
        AlphaGen alpha;
        SortType sort;
        // The stage's texture is asked for as .rtx for the kinds here except 8, which keeps the
        // .tga of the name.
        const char* texture;
    } cases[] = {
        {0, true, true, true, true, false, GL_ONE, GL_ONE, GL_CLAMP, ColorGen::Identity, AlphaGen::Identity,
         SortType::Opaque, "Textures/k0.rtx"},
        {1, false, true, true, true, false, GL_ONE, GL_ONE, GL_REPEAT, ColorGen::Vertex, AlphaGen::Identity,
         SortType::Opaque, "Textures/k1.rtx"},
        {3, true, true, true, true, false, GL_ONE, GL_ONE, GL_REPEAT, ColorGen::Sphere, AlphaGen::Identity,
         SortType::Opaque, "Textures/k3.rtx"},
        {4, false, true, false, true, true, GL_ONE, GL_ONE, GL_CLAMP, ColorGen::CodeGenerated, AlphaGen::CodeGenerated,
         SortType::Additive, "Textures/k4.rtx"},
        {5, false, true, false, true, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_CLAMP, ColorGen::CodeGenerated,
         AlphaGen::CodeGenerated, SortType::Transparent, "Textures/k5.rtx"},
        {6, false, false, false, false, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_CLAMP_TO_EDGE,
         ColorGen::CodeGenerated, AlphaGen::CodeGenerated, SortType::Transparent, "Textures/k6.rtx"},
        {7, false, false, false, false, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_REPEAT, ColorGen::CodeGenerated,
         AlphaGen::CodeGenerated, SortType::Transparent, "Textures/k7.rtx"},
        {8, false, false, false, false, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_CLAMP_TO_EDGE,
         ColorGen::CodeGenerated, AlphaGen::CodeGenerated, SortType::Transparent, "Textures/k8.tga"},
    };
    for (const auto& c : cases) {
        ResourceHandle handle;
        const String name = formatString("Textures/k%d.tga", c.kind);
        Shader* shader = load(handle, name, c.kind);
        ASSERT_NE(shader, nullptr) << c.kind;
        // The name asked for ends in .tga, but the shader is registered under .sdr.
        EXPECT_EQ(textureName(handle), formatString("Textures/k%d.sdr", c.kind)) << c.kind;
        EXPECT_EQ(shader->cullEnabled, c.cull) << c.kind;
        EXPECT_EQ(shader->depthTest, c.depthTest) << c.kind;
        EXPECT_EQ(shader->depthWrite, c.depthWrite) << c.kind;
        EXPECT_EQ(shader->useMipMaps, c.mipMaps) << c.kind;
        EXPECT_EQ(shader->sort, c.sort) << c.kind;
        // Only kind 3 takes its colour from the sphere, so only it is marked as lit by it.
        EXPECT_EQ(shader->sphereLit, c.kind == 3) << c.kind;
        EXPECT_EQ(shader->subType, 0) << c.kind;
        // A made shader's group is its name without an extension, whereas a definition with stages
        // gets the name plus ".sdr".
        EXPECT_EQ(shader->blendGroup, formatString("Textures/k%d", c.kind)) << c.kind;
        EXPECT_EQ(shader->blendGroupNumber, blendGroupNumberOf(shader->blendGroup)) << c.kind;
        ASSERT_EQ(shader->stages.size(), 1u) << c.kind;
        const ShaderStage& stage = *shader->stages[0];
        EXPECT_EQ(stage.blendEnabled, c.blend) << c.kind;
        if (c.blend) {
            EXPECT_EQ(stage.blendSource, c.source) << c.kind;
            EXPECT_EQ(stage.blendDestination, c.destination) << c.kind;
        }
        EXPECT_EQ(stage.clampU, c.clamp) << c.kind;
        EXPECT_EQ(stage.clampV, c.clamp) << c.kind;
        EXPECT_EQ(stage.colorGen, c.color) << c.kind;
        EXPECT_EQ(stage.alphaGen, c.alpha) << c.kind;
        EXPECT_EQ(textureName(stage.texture), c.texture) << c.kind;
    }
    // An empty name acquires nothing.
    ResourceHandle none;
    ShaderSystem::instance()->getShader("", none, 6);
    EXPECT_FALSE(none.isValid());
}

TEST_F(ShaderSystemTest, ADefinitionWinsOverTheKindAndTakesItsIndex)
{
    // The empty first definition takes index 0, so the index 1 expected of the beam can't be
    // confused with a default of 0.
    asset(
        "Shaders/fx.sdr",
        "// two\nTextures/Effects/first { }\n"
        "Textures/Effects/beam\n{\n cull None\n sort Additive\n {\n  texture Textures/Effects/beam.tga\n"
        "  anim 10 Textures/Effects/b1.tga Textures/Effects/b2.tga Textures/Effects/b3.tga\n }\n useShaderTime 1\n}\n");
    // The file was written after the systems started, so it has to be read now.
    ShaderSystem::instance()->reloadShaders();
    ResourceHandle beam;
    // Other letter case and an added .tga still find the definition. Kind 4 alone would give an
    // additive, blended stage.
    Shader* shader = load(beam, "textures/effects/BEAM.tga", 4);
    ASSERT_NE(shader, nullptr);
    EXPECT_FALSE(shader->cullEnabled);
    EXPECT_EQ(shader->sort, SortType::Additive);
    EXPECT_EQ(shader->index, 1);
    EXPECT_FALSE(shader->canBatch());
    ASSERT_EQ(shader->stages.size(), 1u);
    const ShaderStage& stage = *shader->stages[0];
    // The definition's stage, not the made additive one.
    EXPECT_FALSE(stage.blendEnabled);
    EXPECT_EQ(stage.colorGen, ColorGen::Identity);
    // The definition says .tga, but the texture is asked for as .rtx, as it is for a made shader.
    EXPECT_EQ(textureName(stage.texture), "Textures/Effects/beam.rtx");
    ASSERT_EQ(stage.animationTextures.size(), 3u);
    EXPECT_EQ(textureName(stage.animationTextures[2]), "Textures/Effects/b3.rtx");
    // Ten frames a second, repeating: a particle 0.25 s old shows the third.
    EXPECT_EQ(stage.getTexture(0.05f).getIndex(), stage.animationTextures[0].getIndex());
    // The frame is the whole part of age * 10, wrapped at three: 0.15 gives 1, and 0.35 gives 3,
    // which is frame 0 again. The ages lie in the middle of a frame, so rounding can't tip them
    // into the next.
    EXPECT_EQ(stage.getTexture(0.15f).getIndex(), stage.animationTextures[1].getIndex());
    EXPECT_EQ(stage.getTexture(0.25f).getIndex(), stage.animationTextures[2].getIndex());
    EXPECT_EQ(stage.getTexture(0.35f).getIndex(), stage.animationTextures[0].getIndex());

    // A shader made without a definition takes the next running index.
    ResourceHandle made;
    Shader* other = load(made, "Textures/Effects/spark.tga", 4);
    ASSERT_NE(other, nullptr);
    // The two definitions of the file took 0 and 1.
    EXPECT_EQ(other->index, 2);
}

TEST_F(ShaderSystemTest, BlendedTilesLayTheTileTexturesOverEachOther)
{
    asset("Shaders/ground.sdr",
          "Shaders/plain { { texture Textures/plain.tga } }\n"
          "Shaders/tinted { { texture Textures/tinted.tga\n colorGen Constant \"0.5 0.5 0.25\" } }\n"
          "Shaders/third { { texture Textures/third.tga } }\n");
    ShaderSystem::instance()->reloadShaders();
    ResourceHandle plain, tinted, third;
    // The tiles are fully loaded first, because the checks below compare their stages with those
    // of the blended shader.
    ASSERT_NE(load(plain, "Shaders/plain", 1), nullptr);
    ASSERT_NE(load(tinted, "Shaders/tinted", 1), nullptr);
    ASSERT_NE(load(third, "Shaders/third", 1), nullptr);

    ResourceHandle two;
    // The list runs from the bottom tile to the top one and holds handle indices, not names.
    ShaderSystem::instance()->getBlendedTileShader({plain.getIndex(), third.getIndex()}, two);
    ResourceManager::instance()->waitForLoadQueue();
    // The name is built from those indices: tiles 12 and 15 would give "BT 12 15.sdr".
    EXPECT_EQ(textureName(two), formatString("BT %d %d.sdr", plain.getIndex(), third.getIndex()));
    auto* blended = dynamic_cast<Shader*>(two.getResource());
    ASSERT_NE(blended, nullptr);
    // Sub type 1 marks a blended tile; the shaders made by kind have 0.
    EXPECT_EQ(blended->getSubType(), 1);
    EXPECT_FALSE(blended->cullEnabled);
    ASSERT_EQ(blended->stages.size(), 2u);
    const ShaderStage& bottom = *blended->stages[0];
    const ShaderStage& top = *blended->stages[1];
    // The stage refers to the very texture of the tile's own shader, so equal indices are
    // expected, not just equal names.
    EXPECT_EQ(bottom.texture.getIndex(), dynamic_cast<Shader*>(plain.getResource())->stages[0]->texture.getIndex());
    EXPECT_EQ(top.texture.getIndex(), dynamic_cast<Shader*>(third.getResource())->stages[0]->texture.getIndex());
    EXPECT_EQ(bottom.colorGen, ColorGen::Vertex);
    // The bottom stage is drawn opaque and the next one is laid over it by its alpha, so the order
    // of the list decides what is seen.
    EXPECT_FALSE(bottom.blendEnabled);
    EXPECT_EQ(bottom.clampU, GLenum(GL_REPEAT));
    EXPECT_EQ(bottom.colorMode, 0);
    EXPECT_TRUE(top.blendEnabled);
    EXPECT_EQ(top.blendSource, GLenum(GL_SRC_ALPHA));
    EXPECT_EQ(top.blendDestination, GLenum(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(top.alphaGen, AlphaGen::StageGenerated);
    // Without a constant colour in either tile the upper stage can take over the colours of the
    // stage below, and nothing has to be saved.
    EXPECT_EQ(top.colorGen, ColorGen::SameAsPreviousStage);
    // The stage-generated alpha gives the upper stage mode 1, while the bottom one, with vertex
    // colour and its own alpha, has mode 0.
    EXPECT_EQ(top.colorMode, 1);
    EXPECT_FALSE(bottom.saveColors);

    // A constant colour in any tile: the bottom saves its lit colours and
    // the later stages reuse them.
    ResourceHandle three;
    // The tinted tile is named twice and yields two stages: repeated tiles are not merged.
    ShaderSystem::instance()->getBlendedTileShader({tinted.getIndex(), plain.getIndex(), tinted.getIndex()}, three);
    ResourceManager::instance()->waitForLoadQueue();
    blended = dynamic_cast<Shader*>(three.getResource());
    ASSERT_NE(blended, nullptr);
    ASSERT_EQ(blended->stages.size(), 3u);
    EXPECT_EQ(blended->stages[0]->colorGen, ColorGen::VertexAndConstant);
    // The constant comes from the colorGen line of the tinted tile's definition.
    EXPECT_EQ(blended->stages[0]->colorData.constant, Color(0.5f, 0.5f, 0.25f));
    EXPECT_TRUE(blended->stages[0]->saveColors);
    EXPECT_EQ(blended->stages[0]->colorMode, 0);
    // The middle tile has no constant, so it uses the saved colours as they are; the tinted one
    // above it adds its constant to them.
    EXPECT_EQ(blended->stages[1]->colorGen, ColorGen::Saved);
    EXPECT_EQ(blended->stages[2]->colorGen, ColorGen::SavedAndConstant);
    EXPECT_EQ(blended->stages[1]->colorMode, 1);
    EXPECT_EQ(blended->stages[2]->colorMode, 1);
}

TEST_F(ShaderSystemTest, TheLevelsGroundComesFromTheShaderSystemOnceItRegisters)
{
    // The test installs no source itself; the one found here came with the start of the fixture.
    GroundShaderSource* source = GroundShaderSource::instance();
    ASSERT_NE(source, nullptr);
    asset("Shaders/ground.sdr", "Shaders/grass { { texture Textures/grass.tga } }\n"
                                "Shaders/moss { blendGroup Green\n { texture Textures/moss.tga } }\n"
                                "Shaders/rock { dontBlend\n { texture Textures/rock.tga } }\n");
    ShaderSystem::instance()->reloadShaders();
    // Ground shaders and blended tiles are the system's resources of their kinds.
    ResourceHandle grass, moss, rock, blended;
    // A name works with .sdr or without it, as the next two calls show.
    source->getShader("Shaders/grass.sdr", grass);
    source->getShader("Shaders/moss", moss);
    source->getShader("Shaders/rock", rock);
    source->getBlendedTileShader({grass.getIndex(), moss.getIndex()}, blended);
    ResourceManager::instance()->waitForLoadQueue();
    ASSERT_NE(dynamic_cast<Shader*>(grass.getResource()), nullptr);
    auto* tile = dynamic_cast<Shader*>(blended.getResource());
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->stages.size(), 2u);

    // Blending as the definitions say: a group of its own name unless one is
    // given (compared without case), and never for dontBlend.
    struct Case {
        const ResourceHandle* shader;
        const char* group;
        bool dontBlend;
    };
    // Groups come back in lower case: "Green" as "green", and the default "Shaders/grass.sdr" as
    // "shaders/grass.sdr". The rock keeps its group even though it does not blend.
    const Case cases[] = {{&grass, "shaders/grass.sdr", false},
                          {&moss, "green", false},
                          {&rock, "shaders/rock.sdr", true}};
    // Everything is asked twice, so that a repeated question has to get the same answer as the
    // first.
    for (int asked = 0; asked < 2; ++asked)
        for (const Case& c : cases) {
            GroundBlendInfo info;
            ASSERT_TRUE(source->getBlendInfo(c.shader->getIndex(), info)) << c.group;
            EXPECT_EQ(std::string(info.group.c_str()), c.group);
            EXPECT_EQ(info.dontBlend, c.dontBlend) << c.group;
        }
    GroundBlendInfo none;
    // A blended tile has no definition of its own and -1 is no resource, so there is nothing to
    // report for either.
    EXPECT_FALSE(source->getBlendInfo(blended.getIndex(), none));
    EXPECT_FALSE(source->getBlendInfo(-1, none));

    // Definitions read again are what the next question is answered from.
    asset("Shaders/ground.sdr", "Shaders/grass { dontBlend\n { texture Textures/grass.tga } }\n"
                                "Shaders/moss { blendGroup Blue\n { texture Textures/moss.tga } }\n"
                                "Shaders/rock { { texture Textures/rock.tga } }\n");
    // The reload turns each answer round: grass stops blending, rock starts, and moss changes its
    // group. The handles and their indices stay the same.
    ShaderSystem::instance()->reloadShaders();
    GroundBlendInfo info;
    ASSERT_TRUE(source->getBlendInfo(moss.getIndex(), info));
    EXPECT_EQ(std::string(info.group.c_str()), "blue");
    ASSERT_TRUE(source->getBlendInfo(grass.getIndex(), info));
    EXPECT_TRUE(info.dontBlend);
    ASSERT_TRUE(source->getBlendInfo(rock.getIndex(), info));
    EXPECT_FALSE(info.dontBlend);
}

TEST_F(ShaderSystemTest, ABlendedTileWaitsForTheTilesItNames)
{
    asset("Shaders/ground.sdr", "Shaders/late { { texture Textures/late.tga } }\n");
    ShaderSystem::instance()->reloadShaders();
    // Asked for in one go: the tile shader loads first because the blended
    // one names it.
    ResourceHandle tile;
    ShaderSystem::instance()->getShader("Shaders/late", tile, 1);
    ResourceHandle blended;
    // The index is used before the queue has run, so the tile's stages can't be read yet at this
    // point.
    ShaderSystem::instance()->getBlendedTileShader({tile.getIndex()}, blended);
    ResourceManager::instance()->waitForLoadQueue();
    auto* shader = dynamic_cast<Shader*>(blended.getResource());
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->stages.size(), 1u);
    // The texture can only come from the tile's stage, which shows that the tile was complete when
    // the blended shader was built.
    EXPECT_EQ(textureName(shader->stages[0]->texture), "Textures/late.rtx");
}

TEST_F(ShaderSystemTest, ReloadingRereadsTheFilesAndRebuildsLoadedShaders)
{
    asset("Shaders/a.sdr", "Shaders/water { sort Opaque { texture Textures/w.tga } }\n");
    ShaderSystem::instance()->reloadShaders();
    ResourceHandle water, blended;
    ASSERT_NE(load(water, "Shaders/water", 1), nullptr);
    // The blended shader names only the tile, not the texture, so the reload has to rebuild it as
    // well.
    ShaderSystem::instance()->getBlendedTileShader({water.getIndex()}, blended);
    ResourceManager::instance()->waitForLoadQueue();

    asset("Shaders/a.sdr", "Shaders/water { sort Transparent { texture Textures/w2.tga } }\n");
    // Goes through the command that startShaders registered, where other tests call
    // reloadShaders() directly.
    CommandSystem::instance()->executeCommand("reloadShaders", CommandOrigin::Program);
    ResourceManager::instance()->waitForLoadQueue();
    // The shader is fetched through the handle again, as a rebuild may have put a new object there
    // and an older pointer can't be relied on.
    auto* shader = dynamic_cast<Shader*>(water.getResource());
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->sort, SortType::Transparent);
    auto* tile = dynamic_cast<Shader*>(blended.getResource());
    ASSERT_NE(tile, nullptr);
    // Its own request never changed, yet it has the new texture, so it was rebuilt from the tile's
    // new stages.
    EXPECT_EQ(textureName(tile->stages[0]->texture), "Textures/w2.rtx");

    // Shaders reload only through the shader system.
    ResourceManager::instance()->reloadExtension("sdr", false, -1);
    // The same object as before: the resource manager's general reload passed the shader over.
    EXPECT_EQ(dynamic_cast<Shader*>(water.getResource()), shader);
}

TEST_F(ShaderSystemTest, AFontDrawsThroughTheSharedInterfaceShaderOfItsImage)
{
    std::string indexes;
    // One entry for each of the 256 character codes. All are -1, since the charData block below is
    // empty.
    for (int code = 0; code < 256; ++code)
        indexes += "-1 ";
    asset("Fonts/Small.fnt", "size 12\ncharIndexes {\n" + indexes + "\n}\ncharData {\n}\n");
    // startShaders adds only texture processors, so the one for fonts has to be registered before
    // the font is loaded.
    registerFontProcessor();
    ResourceHandle fontHandle;
    fontHandle.loadResource("Fonts/Small.fnt");
    ResourceManager::instance()->waitForLoadQueue();
    const auto* font = dynamic_cast<const FontResource*>(fontHandle.getResource());
    ASSERT_NE(font, nullptr);
    ResourceHandle same;
    // Asks for the font's image under the same name and with kind 6. The pointers compared below
    // are equal only if both requests reach one shared resource.
    Shader* shader = load(same, "Textures/Fonts/Small.tga", 6);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(font->getShader(), shader);
    EXPECT_FALSE(shader->depthTest);
    // No depth test and colours from the drawing code are what kind 6 gives to a name without a
    // definition.
    EXPECT_EQ(shader->stages[0]->colorGen, ColorGen::CodeGenerated);
    EXPECT_EQ(textureName(shader->stages[0]->texture), "Textures/Fonts/Small.rtx");
    EXPECT_TRUE(font->isImageLoaded());
}

TEST_F(ShaderSystemTest, ListsTheDefinitionsOfOneFolderAsTextureNames)
{
    // The third name has its folder in lower case and still counts. The second lies in a subfolder
    // and the fourth in another folder, so neither is listed.
    parse("Textures/UI/a { }\nTextures/UI/Sub/b { }\ntextures/ui/c { }\nTextures/Other/d { }\n");
    Array<String> names;
    ShaderSystem::instance()->listShadersInFolder("Textures/UI/", names);
    ASSERT_EQ(names.size(), 2u);
    // The folder is cut off and .tga added, although the definitions have no extension.
    EXPECT_EQ(names[0], "a.tga");
    EXPECT_EQ(names[1], "c.tga");
}

TEST(ShaderColorMode, FollowsTheGenerators)
{
    // Constant colour with constant alpha gives 3, but the same colour with alpha from the drawing
    // code gives 1, so the colour generator alone does not settle the mode.
    const struct {
        ColorGen color;
        AlphaGen alpha;
        bool betterLighting;
        int mode;
    } cases[] = {
        {ColorGen::Identity, AlphaGen::Identity, false, 2},
        {ColorGen::Constant, AlphaGen::Constant, false, 3},
        {ColorGen::Vertex, AlphaGen::Identity, false, 0},
        {ColorGen::SavedAndConstant, AlphaGen::Wave, false, 1},
        {ColorGen::Sphere, AlphaGen::Identity, false, 2},
        {ColorGen::SphereAndEntityLight, AlphaGen::Identity, true, 0},
        // Alphas from the drawing code or the stage force per-vertex colour.
        {ColorGen::Constant, AlphaGen::CodeGenerated, false, 1},
        {ColorGen::SameAsPreviousStage, AlphaGen::StageGenerated, false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(computeColorMode(c.color, c.alpha, c.betterLighting), c.mode) << int(c.color) << " " << int(c.alpha);
}

// Runs on the assets in the source tree, not on the temporary folder. Only SetUp differs; the
// helpers and TearDown are inherited, so the tests here should read and not write assets.
class StarterShaderTest : public ShaderSystemTest {
protected:
    void SetUp() override { startShaders(std::string(quellmoor_test::sourceDir()) + "/Assets"); }
};

TEST_F(StarterShaderTest, TheGroundShadersReadWithoutError)
{
    // No reloadShaders() is needed: the files were in the folder before the systems started and
    // are read as part of that.
    EXPECT_TRUE(log->errors().empty()) << log->errors()[0];
    const ShaderSystem& system = *ShaderSystem::instance();
    ASSERT_FALSE(system.getDefinitions().empty());
    const ShaderDefinition* rock = system.findDefinition("Shaders/GroundCaveRock");
    ASSERT_NE(rock, nullptr);
    EXPECT_TRUE(rock->blocksCollision && rock->blocksSight);
    EXPECT_FALSE(rock->blends);
    // Looked up in lower case on purpose. The reeds block sight but not movement, so the two flags
    // have to be kept apart.
    const ShaderDefinition* reeds = system.findDefinition("shaders/groundmirereeds");
    ASSERT_NE(reeds, nullptr);
    EXPECT_TRUE(reeds->blocksSight);
    EXPECT_FALSE(reeds->blocksCollision);
    // The graphics system asks for this one by its fixed name.
    const ShaderDefinition* shadow = system.findDefinition("ProjectedShadowTransparent");
    ASSERT_NE(shadow, nullptr);
    ASSERT_EQ(shadow->stages.size(), 1u);
    // The stage has no texture, and its constant black is the whole colour.
    EXPECT_TRUE(shadow->stages[0]->textureName.empty());
    EXPECT_EQ(shadow->stages[0]->colorData.constant, ColorSystem::instance()->getColor(ColorType::Black));
    // Every definition is found by its name in capitals, unless an earlier one has that name.
    for (const ShaderDefinition* d : system.getDefinitions()) {
        // Works on a copy, as toUpper() changes the string in place.
        String shouted = d->name;
        shouted.toUpper();
        const ShaderDefinition* first = nullptr;
        // The plain scan stops taking names after the first match, as the lookup should. The
        // definition itself is in the list, so a match is found at the latest there.
        for (const ShaderDefinition* earlier : system.getDefinitions())
            if (!first && earlier->name.compareNoCase(d->name) == 0)
                first = earlier;
        EXPECT_EQ(system.findDefinition(shouted), first) << d->name;
    }
    for (const ShaderDefinition* d : system.getDefinitions()) {
        // Other definitions, such as ProjectedShadowTransparent, are not ground and may have other
        // settings.
        if (!d->name.startsWithNoCase("Shaders/Ground"))
            continue;
        // Stops here if the count is wrong, before stages[0] is used.
        ASSERT_EQ(d->stages.size(), 1u) << d->name;
        // The default is GL_CLAMP, so each ground shader has to ask for Repeat itself.
        EXPECT_EQ(d->stages[0]->clampU, GLenum(GL_REPEAT)) << d->name;
        // Holds only while no ground shader names a blendGroup of its own: each then forms a group
        // by itself.
        EXPECT_EQ(d->blendGroup, d->name + ".sdr");
    }
}

}
