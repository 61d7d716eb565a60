#pragma once
// A texture a widget draws: a one-stage 2-D shader over the named image,
// shared between every widget that names the same image with the same
// wrapping. Widgets hold it by value; copies share the shader.

#include <memory>

#include "foundation/ResourceManager.h"
#include "foundation/String.h"

class Shader;

class UITexture {
public:
    // A non-empty name loads the image (repeating when tiled); "" releases it,
    // and so does a name that leaves the asset folders (with a log line).
    void set(const String& name, bool tiled);
    void clear();
    bool isSet() const { return shader_ != nullptr; }
    const String& getName() const { return name_; }
    const Shader* getShader() const { return shader_.get(); }
    // The image's pixel size; (0, 0) while it is not loaded.
    void getSize(float& width, float& height) const;

    // A name from a menu file stays inside the asset folders: no "..", no
    // absolute or drive path, no backslash.
    static bool isSafePath(const String& name);

    // A 2-D shader over a texture that is already loaded (the caller owns it).
    static Shader* makeShader(const ResourceHandle& texture);

    // Drops the shared shaders nobody holds any more.
    static void trimCache();

private:
    String name_;
    std::shared_ptr<Shader> shader_;
};
