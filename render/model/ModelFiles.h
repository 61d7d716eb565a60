#pragma once
// The binary model files: skeleton (".mds"), mesh (".mdm") and animation
// (".mda"). Each keeps its file's bytes and points into them; nothing is
// copied. Every offset, count and size is checked against the file's length
// before a pointer is formed, so a damaged file is refused whole (or, for an
// animation, replaced by the empty one) and never read outside its buffer.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "foundation/Vector.h"

// File records, exactly as stored: 32-bit little-endian words.
struct SkeletonBoneRecord {
    int32_t parent;      // -1 for a root; always lower than the bone's own index
    int32_t nameOffset;  // from the start of the file, to 8-bit text ending in 0
};

struct AnimationKeyRecord {
    float rotation[4];  // x, y, z, w, relative to the parent bone
    float position[3];
};

struct FrameBoundsRecord {
    float lower[3];
    float upper[3];
    float radius;
};

struct MeshVertexRecord {
    float u;
    float v;
    float normal[3];  // in the space of the first weight's bone
    int32_t weightCount;
    int32_t firstWeight;
};

struct MeshWeightRecord {
    int32_t bone;
    float offset[3];  // the vertex in that bone's space
    float weight;
};

static_assert(sizeof(SkeletonBoneRecord) == 8);
static_assert(sizeof(AnimationKeyRecord) == 28);
static_assert(sizeof(FrameBoundsRecord) == 28);
static_assert(sizeof(MeshVertexRecord) == 28);
static_assert(sizeof(MeshWeightRecord) == 20);

class SkeletonResource : public Resource {
public:
    // Null (with a log line) when the file is damaged.
    static Resource* load(const String& fileName, char* data, int size, int parameter);

    int getNumBones() const { return numBones_; }
    // -1 outside the skeleton or for a root.
    int getParent(int bone) const;
    // "" outside the skeleton.
    const char* getBoneName(int bone) const;
    // Case-insensitive; -1 when none.
    int findBone(const String& name) const;

    void printInfo(const ResourceHandle& handle) override;

private:
    const char* file_ = nullptr;
    const SkeletonBoneRecord* bones_ = nullptr;
    int numBones_ = 0;
};

class AnimationResource : public Resource {
public:
    // A damaged file gives the empty animation, as a missing one does.
    static Resource* load(const String& fileName, char* data, int size, int parameter);
    // No frames, no bones, no arrays.
    static Resource* makeEmpty(const String& fileName);

    int getVersion() const { return version_; }
    int getNumFrames() const { return numFrames_; }
    int getNumBones() const { return numBones_; }
    bool hasBounds() const { return bounds_ != nullptr; }
    // The keys of one frame (numBones of them); null without keys. The
    // frame is clamped into the animation.
    const AnimationKeyRecord* getFrameKeys(int frame) const;
    // The root motion of one frame (clamped); zero without frames.
    Vector3 getRootMotion(int frame) const;
    // Sum of the x components over all frames.
    float getTotalRootMotion() const;
    // Frame bounds (frame clamped); the defaults when the file has none.
    Vector3 getFrameBoundsMin(int frame) const;
    Vector3 getFrameBoundsMax(int frame) const;
    float getFrameRadius(int frame) const;

    void printInfo(const ResourceHandle& handle) override;

private:
    int clampFrame(int frame) const;

    int version_ = 0;
    int numFrames_ = 0;
    int numBones_ = 0;
    const AnimationKeyRecord* keys_ = nullptr;
    const float* rootMotion_ = nullptr;  // numFrames x 3
    const FrameBoundsRecord* bounds_ = nullptr;
};

// One surface of a mesh, its pointers into the mesh file.
struct MeshSurface {
    int32_t id = 0;
    int32_t numTris = 0;
    int32_t numVerts = 0;
    // numTris x 3 vertex indices, each inside 0 .. numVerts - 1.
    const int32_t* triangles = nullptr;
    const MeshVertexRecord* vertices = nullptr;
    // numVerts entries, entry j below j for j >= 1; null before version 3.
    const int32_t* collapse = nullptr;
};

class MeshResource : public Resource {
public:
    // Null (with a log line) when the file is damaged.
    static Resource* load(const String& fileName, char* data, int size, int parameter);

    int getVersion() const { return version_; }
    int getNumSurfaces() const { return surfaces_.count(); }
    int getNumTris() const { return numTris_; }
    int getNumVerts() const { return numVerts_; }
    int getNumWeights() const { return numWeights_; }
    // Null outside the surfaces.
    const MeshSurface* getSurface(int index) const;
    // Every vertex's weights lie inside this array.
    const MeshWeightRecord* getWeights() const { return weights_; }
    // The highest bone index any weight names, -1 without weights; a mesh
    // fits a skeleton only when this is below its bone count.
    int getMaxBoneIndex() const { return maxBone_; }

    void printInfo(const ResourceHandle& handle) override;

private:
    int version_ = 0;
    int numTris_ = 0;
    int numVerts_ = 0;
    int numWeights_ = 0;
    int maxBone_ = -1;
    const MeshWeightRecord* weights_ = nullptr;
    Array<MeshSurface> surfaces_;
};
