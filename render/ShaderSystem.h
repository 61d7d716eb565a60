#pragma once
// The shader files: "Shaders/*.sdr" hold named definitions, read once at
// start-up and kept here. A shader resource ("sdr") is made on demand from
// the definition of its name, or, for a name without one, as a one-stage
// shader of a texture in one of the kinds below; "BT" names are blended
// ground tiles made from the shaders of the tiles they blend.
//
// File syntax: a name, then a block. Keys and names ignore case; a key's
// values stand on its line; "{" inside a block opens a stage; a key the
// reader does not know is skipped and its values are then read as keys.

#include <GL/gl.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/Containers.h"
#include "foundation/EnumNames.h"
#include "foundation/String.h"
#include "render/Shader.h"
#include "world/GroundTiles.h"

class CriticalSection;
class TextParser;

// What a shader is made as when no definition has its name.
enum class ShaderKind : int32_t {
    Default = 0,
    // Ground tiles and map marks: vertex light, repeated, both faces.
    Ground = 1,
    BlendedTile = 2,
    // Model skins: sphere-lit, repeated.
    Skin = 3,
    // Beams and swipes: additive, no culling or depth writes.
    Additive = 4,
    // Particles, shadows, outlines: as Additive but alpha blended.
    Transparent = 5,
    // User-interface images, fonts and maps.
    Interface = 6,
    InterfaceTiled = 7,
    // Cursor images, read straight from their ".tga" files.
    Cursor = 8,
};

struct ShaderDefinitionStage : ShaderStageState {
    String textureName;
    Array<String> animationTextureNames;
    bool sphereLit = false;
};

struct ShaderDefinition : ShaderState {
    ShaderDefinition() = default;
    ~ShaderDefinition();
    ShaderDefinition(const ShaderDefinition&) = delete;
    ShaderDefinition& operator=(const ShaderDefinition&) = delete;

    String name;
    // Owned.
    Array<ShaderDefinitionStage*> stages;
};

// The level's ground as the shader system makes it: ground shaders and
// blended tiles are its resources, a shader's blending comes from its
// definition, and the detail is r_groundDetail.
class ShaderGroundSource : public GroundShaderSource {
public:
    void getShader(const String& name, ResourceHandle& handle) override;
    void getBlendedTileShader(const Array<int>& layers, ResourceHandle& handle) override;
    bool getBlendInfo(int shaderHandle, GroundBlendInfo& out) const override;
    int getGroundDetail() const override;

private:
    // What a shader record's blending was found to be, with the record's
    // generation then: working a tile out asks for its nine cells' shaders.
    struct KnownBlend {
        uint64_t generation = 0;
        bool found = false;
        GroundBlendInfo info;
    };
    // By record index, under the shader lock; emptied when the definitions change.
    mutable std::vector<KnownBlend> known_;
    mutable uint64_t knownDefinitions_ = 0;
};

class ShaderSystem {
public:
    // Creating fills the five name tables.
    static void create();
    static void destroy();
    static ShaderSystem* instance() { return instance_; }

    // The lock, the "sdr" processor, the reloadShaders command, then the definitions.
    void registerCommands();
    // Every "sdr" file of "Shaders", in listing order; indices restart at 0.
    void loadDefinitions();
    // Appends the definitions of one file's text.
    void parseDefinitions(const char* text, int length);

    // Acquires the shader of name (any extension) into handle, made as kind
    // when no definition has the name; an empty name leaves the handle as it is.
    void getShader(const String& name, ResourceHandle& handle, int kind);
    // The same through the singleton, for callers that hold a function pointer.
    static void lookUpShader(const String& name, ResourceHandle& handle, int kind);
    // The shader blending the tile shaders of these record indices, bottom first.
    void getBlendedTileShader(const Array<int>& tileShaderIndices, ResourceHandle& handle);
    // Rereads the files; loaded shaders are rebuilt, blended tiles after the rest.
    void reloadShaders();
    // For each definition in folder: its file name without folders, plus ".tga".
    void listShadersInFolder(const String& folder, Array<String>& names);

    // Reading the definitions, under getLock().
    const ShaderDefinition* findDefinition(const String& name) const;
    const Array<ShaderDefinition*>& getDefinitions() const { return definitions_; }
    CriticalSection* getLock() const { return lock_; }
    // Changes whenever a definition is added or the definitions are cleared.
    uint64_t getDefinitionsVersion() const { return definitionsVersion_; }
    // The next running index, for shaders not made from a definition.
    int32_t takeRunningIndex() { return runningIndex_++; }
    // "ctx" while the renderer uploads compressed textures, else "rtx".
    static String getTextureExtension();

    const EnumNames<SortType>& getSortNames() const { return sortNames_; }
    const EnumNames<ColorGen>& getColorGenNames() const { return colorGenNames_; }
    const EnumNames<AlphaGen>& getAlphaGenNames() const { return alphaGenNames_; }
    const EnumNames<UVMod>& getUVModNames() const { return uvModNames_; }
    const EnumNames<DeformVertsType>& getDeformNames() const { return deformNames_; }

private:
    ShaderSystem();
    ~ShaderSystem();

    void clearDefinitions();
    void addDefinition(const String& name, TextParser& parser);
    ShaderDefinition* parseDefinition(TextParser& parser, const String& name);
    ShaderDefinitionStage* parseStage(TextParser& parser);
    bool parseDefinitionKey(TextParser& parser, const String& key, ShaderDefinition& definition);
    void parseDeform(TextParser& parser, ShaderDefinition& definition);
    void parseColorGen(TextParser& parser, ShaderDefinitionStage& stage);
    void parseAlphaGen(TextParser& parser, ShaderDefinitionStage& stage);
    void parseUVMod(TextParser& parser, ShaderDefinitionStage& stage);

    Array<ShaderDefinition*> definitions_;
    // The first definition of each name by the hash of its folded name: the
    // ground asks for a tile's definition nine times a tile it works out.
    std::unordered_multimap<uint64_t, const ShaderDefinition*> byName_;
    uint64_t definitionsVersion_ = 1;
    // Installed for the world's levels while the shader system registers "sdr".
    ShaderGroundSource groundSource_;
    int32_t runningIndex_ = 0;
    CriticalSection* lock_ = nullptr;
    EnumNames<SortType> sortNames_;
    EnumNames<ColorGen> colorGenNames_;
    EnumNames<AlphaGen> alphaGenNames_;
    EnumNames<UVMod> uvModNames_;
    EnumNames<DeformVertsType> deformNames_;

    static ShaderSystem* instance_;
};

// The value names of the files; an unknown name logs its error and gives
// the replacement (One, One, LEqual, Keep, Clamp).
GLenum parseSourceBlend(const String& name);
GLenum parseDestBlend(const String& name);
GLenum parseComparison(const String& name);
GLenum parseStencilAction(const String& name);
GLenum parseClampMode(const String& name);
// Base, amplitude and frequency (a missing one reads 0), then an optional phase.
WaveData parseWave(TextParser& parser);
// The sum of a name's characters as signed bytes.
int32_t blendGroupNumberOf(const String& name);
