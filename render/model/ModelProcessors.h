#pragma once
// The model file processors: the six extensions of a model registered with
// the resource manager, and the one service the models take from the
// renderer, the making of shaders by name.

#include <atomic>

#include "foundation/ResourceManager.h"
#include "foundation/String.h"

class ModelProcessors {
public:
    static void create();
    static void destroy();
    static ModelProcessors* instance() { return instance_; }

    // Registers "mdl", "mds", "mdm", "mda", "tag" and "skn": each file read
    // whole, memory category Graphics, reloadable; a missing ".mda" becomes
    // the empty animation, the other kinds leave their handles without a
    // resource.
    void registerProcessors();

    // Shaders come from the renderer. Until it installs its lookup a shader
    // name gives no handle, which every user treats as "no shader".
    using ShaderLookup = void (*)(const String& name, ResourceHandle& handle, int kind);
    void setShaderLookup(ShaderLookup lookup) { shaderLookup_ = lookup; }
    static void getShader(const String& name, ResourceHandle& handle, int kind);

private:
    ModelProcessors() = default;

    std::atomic<ShaderLookup> shaderLookup_{nullptr};

    static ModelProcessors* instance_;
};

void createModelProcessors();
void destroyModelProcessors();
void registerModelProcessors();
