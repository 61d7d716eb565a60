#pragma once
// The text files of a model: its tag list (".tag") and its skins (".skn").
// Both are parsed on the loader thread and keep no file bytes.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "foundation/Vector.h"

class SkeletonResource;

// An attachment point fixed to a bone with an offset and a rotation.
struct ModelTag {
    String name;
    String boneName;
    int32_t bone = -1;  // -1 until bound to a skeleton
    Vector3 position;   // in the bone's space
    Quaternion rotation;
};

class TagsResource : public Resource {
public:
    static Resource* load(const String& fileName, char* data, int size, int parameter);
    // Parses the text: one tag per line, nine tokens (name, bone, position
    // x y z, rotation w x y z); a line with fewer is skipped.
    void parse(const char* text, int size);

    int getNumTags() const { return tags_.count(); }
    // Null outside the list.
    ModelTag* getTag(int index);
    const ModelTag* getTag(int index) const;
    // Case-insensitive; -1 when none.
    int findTag(const String& name) const;
    Array<ModelTag>& getTags() { return tags_; }

    // Resolves every tag's bone name against the skeleton once.
    void bind(const SkeletonResource* skeleton);
    bool isBound() const { return bound_; }

    // The text of the list; a bone name with a space is quoted.
    String buildText(const SkeletonResource* skeleton) const;
    bool write(const String& fileName, const SkeletonResource* skeleton) const;

    void printInfo(const ResourceHandle& handle) override;

private:
    Array<ModelTag> tags_;
    bool bound_ = false;
};

// The shader of one mesh surface.
struct ModelSurface {
    int32_t surfaceId = 0;
    ResourceHandle shader;  // -1 until the renderer makes shaders
    String shaderName;      // folder + name, as the shader is asked for
    bool highlightable = true;
};

class Skin : public Resource {
public:
    // Shader kind of model skins.
    static constexpr int shaderKind = 3;

    static Resource* load(const String& fileName, char* data, int size, int parameter);
    // "dir" sets the folder of the "surface" entries after it; "surface" id
    // shader ["noHighlight"]; every other token is skipped.
    void parse(const char* text, int size);

    int getNumSurfaces() const { return surfaces_.count(); }
    const ModelSurface* getSurface(int index) const;
    ModelSurface* findSurface(int surfaceId);
    ResourceHandle getSurfaceShader(int surfaceId);
    bool isSurfaceHighlightable(int surfaceId);
    void setSurfaceShader(int surfaceId, const ResourceHandle& shader);
    void setSurfaceShaderByName(int surfaceId, const String& name);
    void copyFrom(const Skin& other);

private:
    ModelSurface& surfaceFor(int surfaceId);

    Array<ModelSurface> surfaces_;
};
