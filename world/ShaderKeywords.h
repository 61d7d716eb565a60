#pragma once
// The two shader keywords the server side needs: which ground shaders block
// movement and which block sight. Read from the shader files (Shaders/*.sdr)
// without any graphics, so a server with no window can build collision. The
// renderer's shader system reads the same files fully; this reader only
// picks out the definition names, the keywords BlocksCollision and
// BlocksSight, and how a ground shader blends with its neighbours
// (blendGroup, dontBlend), which the world's tile blending needs.

#include "foundation/Containers.h"
#include "foundation/String.h"

class TextParser;

class ShaderKeywords {
public:
    static constexpr int blocksCollision = 1;
    static constexpr int blocksSight = 2;

    static void create();
    static void destroy();
    static ShaderKeywords* instance() { return instance_; }

    // Reads every "sdr" file of the folder "Shaders" again.
    void loadDefinitions();
    // Adds the definitions of one file's text; a later definition of a name replaces an earlier one.
    void parse(const char* text, int length);
    void clear()
    {
        flags_.clear();
        blending_.clear();
    }

    // The keyword bits of the definition a shader name refers to: the name
    // without folders' case and without its extension, as the shader system
    // looks it up. 0 for a name no definition has.
    int getFlags(const String& shaderName) const;
    bool hasDefinition(const String& shaderName) const;
    int getDefinitionCount() const { return int(flags_.size()); }

    // How a definition blends with its ground neighbours: its blend group
    // (its own name without one, so it forms a group of its own) and
    // whether it never blends. False for a name no definition has.
    struct Blending {
        String group;
        bool dontBlend = false;
    };
    bool getBlending(const String& shaderName, Blending& out) const;

private:
    static String makeKey(const String& name);
    void readDefinition(const String& name, TextParser& parser);

    AssociativeUniqueMap<String, int> flags_;
    AssociativeUniqueMap<String, Blending> blending_;

    static ShaderKeywords* instance_;
};
