#pragma once
// A texture a widget draws: the shader system's interface shader of the
// named image, which takes the colour the widget draws with. Widgets hold it
// by value; copies share the shader resource, each with its own reference.

#include "foundation/ResourceManager.h"
#include "foundation/String.h"

class Shader;

class UITexture {
public:
    // A non-empty name acquires the image's interface shader (repeating when
    // tiled); "" releases it, and so does a name that leaves the asset folders
    // (with a log line).
    void set(const String& name, bool tiled);
    void clear();
    // A name was accepted; it draws once the shader system holds its shader.
    bool isSet() const { return set_; }
    const String& getName() const { return name_; }
    // Null while there is no shader.
    const Shader* getShader() const;
    // The image's pixel size; (0, 0) while it is not loaded.
    void getSize(float& width, float& height) const;

    // A name from a menu file stays inside the asset folders: no "..", no
    // absolute or drive path, no backslash.
    static bool isSafePath(const String& name);

private:
    String name_;
    bool set_ = false;
    ResourceHandle shader_;
};
