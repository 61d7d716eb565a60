/*
 * Turns the raw bytes of a skeleton, animation or mesh file into a resource whose pointers lead
 * back into those bytes, so the buffer must live as long as the resource that uses it. A load puts
 * the header into host byte order, reads its words, checks the ranges they describe, and only then
 * swaps the arrays, because swapping writes to them in place. A damaged skeleton or mesh gives
 * null, while a damaged animation gives one without frames. The getters rely on what the loaders
 * checked and add only index and frame limits.
 */
#include "render/model/ModelFiles.h"

#include <cstring>
#include <memory>

#include "foundation/LogSystem.h"
#include "platform/PlatformSystem.h"

namespace {

// A header word in the host's order (headers are swapped before they are read).
int32_t readWord(const char* data, int offset)
{
    // Copied out with memcpy because the buffer is plain bytes, not int32_t objects.
    int32_t word;
    std::memcpy(&word, data + offset, 4);
    return word;
}

// Without a platform system the answer is no, and the words are taken to be in host order already.
bool hostNeedsSwap()
{
    PlatformSystem* platform = PlatformSystem::instance();
    return platform && platform->needsByteSwap();
}

// Swaps count 32-bit words in place, once, right after loading.
void swapWords(char* data, int64_t offset, int64_t count)
{
    // offset is in bytes but count is in words: 3 words from offset 12 cover bytes 12 to 23. A
    // second pass over the same words would undo the first.
    for (int64_t i = 0; i < count; ++i) {
        uint32_t word;
        std::memcpy(&word, data + offset + i * 4, 4);
        word = __builtin_bswap32(word);
        std::memcpy(data + offset + i * 4, &word, 4);
    }
}

// An array of count records of recordSize bytes at offset lies inside the
// file and starts on a 4-byte boundary. 64-bit sums, so that no count can
// wrap around.
bool arrayFits(int64_t offset, int64_t count, int64_t recordSize, int size)
{
    if (count < 0 || offset < 0 || (offset & 3) != 0)
        return false;
    // An empty array may start at the very end of the file, since nothing is read from it.
    if (count == 0)
        return offset <= size;
    // For example, 3 records of 8 bytes at offset 12 end at 12 + 24 = 36, so the file needs at
    // least 36 bytes.
    return offset + count * recordSize <= int64_t(size);
}

// The loaders cast file positions to pointers to records of 32-bit fields. That needs both the
// base address and the offset to be multiples of 4, and arrayFits looks only at the offset.
bool alignedBuffer(const char* data)
{
    return (reinterpret_cast<uintptr_t>(data) & 3) == 0;
}

// Gives the skeleton and mesh loaders their log line and null result in one return statement. The
// buffer is not freed here.
Resource* refuse(const String& fileName, const char* why)
{
    logError("Damaged model file %s: %s\n", fileName.c_str(), why);
    return nullptr;
}

}

// ---------------------------------------------------------------------------
// Skeleton

Resource* SkeletonResource::load(const String& fileName, char* data, int size, int /*parameter*/)
{
    // Three words, of which only the third, the bone count, is used here.
    constexpr int headerSize = 12;
    if (!data || size < headerSize || !alignedBuffer(data))
        return refuse(fileName, "shorter than its header");
    const bool swap = hostNeedsSwap();
    if (swap)
        swapWords(data, 0, 3);
    const int32_t numBones = readWord(data, 8);
    if (!arrayFits(headerSize, numBones, sizeof(SkeletonBoneRecord), size))
        return refuse(fileName, "bone count past the end of the file");
    // Two words a bone. This waits until the table is known to fit, as it writes over the whole of
    // it.
    if (swap)
        swapWords(data, headerSize, int64_t(numBones) * 2);

    const auto* bones = reinterpret_cast<const SkeletonBoneRecord*>(data + headerSize);
    for (int b = 0; b < numBones; ++b) {
        // Parents come first: bones are evaluated in index order.
        if (bones[b].parent < -1 || bones[b].parent >= b)
            return refuse(fileName, "a bone's parent does not precede it");
        // The closing zero must lie between the name and the end of the file: with size 100 and an
        // offset of 96, in the last 4 bytes. That lets getBoneName hand out the text as a plain C
        // string.
        const int32_t name = bones[b].nameOffset;
        if (name < 0 || name >= size || !std::memchr(data + name, 0, size_t(size - name)))
            return refuse(fileName, "a bone name lies outside the file");
    }
    // Created after the last check, so no refusal has an object to free.
    auto* skeleton = new SkeletonResource();
    skeleton->file_ = data;
    skeleton->bones_ = bones;
    skeleton->numBones_ = numBones;
    return skeleton;
}

// The same -1 for a root and for a bad index ends a loop that climbs from bone to parent.
int SkeletonResource::getParent(int bone) const
{
    return bone >= 0 && bone < numBones_ ? bones_[bone].parent : -1;
}

const char* SkeletonResource::getBoneName(int bone) const
{
    if (bone < 0 || bone >= numBones_)
        return "";
    // Name offsets count from the start of the file, which is why file_ is kept besides the bone
    // table.
    return file_ + bones_[bone].nameOffset;
}

// Searches in index order, so when a name occurs twice the lower bone is returned.
int SkeletonResource::findBone(const String& name) const
{
    for (int b = 0; b < numBones_; ++b)
        if (name.compareNoCase(getBoneName(b)) == 0)
            return b;
    return -1;
}

void SkeletonResource::printInfo(const ResourceHandle& /*handle*/)
{
    logPrint("NumBones - %d\n", numBones_);
}

// ---------------------------------------------------------------------------
// Animation

Resource* AnimationResource::load(const String& fileName, char* data, int size, int /*parameter*/)
{
    constexpr int headerSize = 28;
    // The animation's counterpart of refuse: it logs the same line but returns an object whose
    // getters give null, zero or their default bounds.
    auto damaged = [&](const char* why) {
        logError("Damaged model file %s: %s\n", fileName.c_str(), why);
        // Nothing of the file is used; the manager frees the bytes.
        auto* empty = static_cast<AnimationResource*>(makeEmpty(fileName));
        empty->setKeepData(false);
        return empty;
    };
    if (!data || size < headerSize || !alignedBuffer(data))
        return damaged("shorter than its header");
    const bool swap = hostNeedsSwap();
    // The seven words of the 28-byte header must be in host order before readWord sees them.
    if (swap)
        swapWords(data, 0, 7);
    const int32_t version = readWord(data, 4);
    const int32_t numFrames = readWord(data, 8);
    const int32_t numBones = readWord(data, 12);
    const int32_t keyOffset = readWord(data, 16);
    const int32_t rootOffset = readWord(data, 20);
    const int32_t boundsOffset = readWord(data, 24);
    // Tested before the multiplication, since two negative counts would give a positive product.
    if (numFrames < 0 || numBones < 0)
        return damaged("negative count");
    const int64_t keyCount = int64_t(numFrames) * numBones;
    if (!arrayFits(keyOffset, keyCount, sizeof(AnimationKeyRecord), size))
        return damaged("keys past the end of the file");
    if (!arrayFits(rootOffset, numFrames, 12, size))
        return damaged("root motion past the end of the file");
    // For version 1 and below the bounds offset is neither checked nor used; bounds_ stays null
    // and the getters return their defaults.
    const bool bounded = version > 1 && numFrames > 0;
    if (bounded && !arrayFits(boundsOffset, numFrames, sizeof(FrameBoundsRecord), size))
        return damaged("frame bounds past the end of the file");
    if (swap) {
        // A key and a frame's bounds are 28 bytes each, hence 7 words, and the root motion is 3
        // floats a frame.
        swapWords(data, keyOffset, keyCount * 7);
        swapWords(data, rootOffset, int64_t(numFrames) * 3);
        if (bounded)
            swapWords(data, boundsOffset, int64_t(numFrames) * 7);
    }

    auto* animation = new AnimationResource();
    animation->version_ = version;
    animation->numFrames_ = numFrames;
    animation->numBones_ = numBones;
    // The pointers stay null for empty arrays, so the getters' null tests also cover a file that
    // has no keys or no frames.
    if (keyCount > 0)
        animation->keys_ = reinterpret_cast<const AnimationKeyRecord*>(data + keyOffset);
    if (numFrames > 0)
        animation->rootMotion_ = reinterpret_cast<const float*>(data + rootOffset);
    if (bounded)
        animation->bounds_ = reinterpret_cast<const FrameBoundsRecord*>(data + boundsOffset);
    return animation;
}

Resource* AnimationResource::makeEmpty(const String& /*fileName*/)
{
    // The members' initial values already describe an animation with nothing in it.
    return new AnimationResource();
}

// Needs at least one frame: with none, a frame of 0 would come out as -1. Callers therefore test
// numFrames_ or bounds_ first.
int AnimationResource::clampFrame(int frame) const
{
    if (frame < 0)
        return 0;
    return frame >= numFrames_ ? numFrames_ - 1 : frame;
}

const AnimationKeyRecord* AnimationResource::getFrameKeys(int frame) const
{
    if (!keys_ || numFrames_ <= 0)
        return nullptr;
    // Keys are stored frame after frame, one for each bone: with 50 bones, frame 3 starts at key
    // 150.
    return keys_ + int64_t(clampFrame(frame)) * numBones_;
}

Vector3 AnimationResource::getRootMotion(int frame) const
{
    if (!rootMotion_ || numFrames_ <= 0)
        return {};
    const float* m = rootMotion_ + int64_t(clampFrame(frame)) * 3;
    return {m[0], m[1], m[2]};
}

float AnimationResource::getTotalRootMotion() const
{
    float sum = 0.0f;
    // A null array ends the loop before its first step, leaving the sum at 0.
    for (int f = 0; rootMotion_ && f < numFrames_; ++f)
        sum += rootMotion_[int64_t(f) * 3];
    return sum;
}

Vector3 AnimationResource::getFrameBoundsMin(int frame) const
{
    // bounds_ is set only when there is at least one frame, which is what clampFrame needs.
    if (!bounds_)
        return {-20.0f, -20.0f, 0.0f};
    const FrameBoundsRecord& b = bounds_[clampFrame(frame)];
    return {b.lower[0], b.lower[1], b.lower[2]};
}

Vector3 AnimationResource::getFrameBoundsMax(int frame) const
{
    // The default upper corner keeps the lower corner's x and y.
    if (!bounds_)
        return {-20.0f, -20.0f, 60.0f};
    const FrameBoundsRecord& b = bounds_[clampFrame(frame)];
    return {b.upper[0], b.upper[1], b.upper[2]};
}

float AnimationResource::getFrameRadius(int frame) const
{
    return bounds_ ? bounds_[clampFrame(frame)].radius : 30.0f;
}

void AnimationResource::printInfo(const ResourceHandle& /*handle*/)
{
    logPrint("  NumFrames - %d\n", numFrames_);
}

// ---------------------------------------------------------------------------
// Mesh

namespace {

// Where a record of one surface starts: inside the whole array, on a record
// boundary, and with its count of records inside the array.
bool subArrayFits(int64_t first, int64_t count, int64_t arrayOffset, int64_t arrayCount, int64_t recordSize)
{
    // Refusing a start before the array keeps the distance below from being negative.
    if (count < 0 || first < arrayOffset)
        return false;
    const int64_t skip = first - arrayOffset;
    if (skip % recordSize != 0)
        return false;
    // For 12-byte triangles from offset 100, a surface starting at 148 skips 48 bytes, or 4
    // triangles. If it has 6 of its own, the array must hold at least 10.
    return skip / recordSize + count <= arrayCount;
}

}

Resource* MeshResource::load(const String& fileName, char* data, int size, int /*parameter*/)
{
    // 36 bytes is the shorter header. Whether a tenth word follows depends on the version inside
    // it, so the size is tested again once that is known.
    if (!data || size < 36 || !alignedBuffer(data))
        return refuse(fileName, "shorter than its header");
    const bool swap = hostNeedsSwap();
    if (swap)
        swapWords(data, 0, 9);
    const int32_t version = readWord(data, 4);
    const bool hasCollapse = version >= 3;
    const int headerSize = hasCollapse ? 40 : 36;
    if (size < headerSize)
        return refuse(fileName, "shorter than its header");
    // The collapse offset could not be swapped with the first nine words, because the version had
    // to be readable first.
    if (swap && hasCollapse)
        swapWords(data, 36, 1);
    const int32_t numSurfaces = readWord(data, 8);
    const int32_t numTris = readWord(data, 12);
    const int32_t numVerts = readWord(data, 16);
    const int32_t surfaceOffset = readWord(data, 20);
    const int32_t triOffset = readWord(data, 24);
    const int32_t vertOffset = readWord(data, 28);
    const int32_t weightOffset = readWord(data, 32);
    const int32_t collapseOffset = hasCollapse ? readWord(data, 36) : 0;
    // From version 3 a surface record has a sixth word, the offset of its collapse entries.
    const int surfaceRecord = hasCollapse ? 24 : 20;

    if (!arrayFits(surfaceOffset, numSurfaces, surfaceRecord, size))
        return refuse(fileName, "surface table past the end of the file");
    if (!arrayFits(triOffset, numTris, 12, size))
        return refuse(fileName, "triangles past the end of the file");
    if (!arrayFits(vertOffset, numVerts, sizeof(MeshVertexRecord), size))
        return refuse(fileName, "vertices past the end of the file");
    if (hasCollapse && !arrayFits(collapseOffset, numVerts, 4, size))
        return refuse(fileName, "collapse table past the end of the file");
    // The weights run to the collapse table, or to the end of the file.
    const int64_t weightEnd = hasCollapse ? collapseOffset : size;
    // The header gives only the start of the weights. The collapse offset was checked above, so
    // weightEnd cannot lie past the file.
    if (weightOffset < 0 || (weightOffset & 3) != 0 || weightOffset > weightEnd)
        return refuse(fileName, "weights past the end of the file");
    // Rounds down: 110 bytes give 5 records of 20 bytes, and the last 10 bytes are ignored.
    const int64_t numWeights = (weightEnd - weightOffset) / int64_t(sizeof(MeshWeightRecord));

    if (swap) {
        swapWords(data, surfaceOffset, int64_t(numSurfaces) * surfaceRecord / 4);
        swapWords(data, triOffset, int64_t(numTris) * 3);
        swapWords(data, vertOffset, int64_t(numVerts) * 7);
        swapWords(data, weightOffset, numWeights * 5);
        if (hasCollapse)
            swapWords(data, collapseOffset, numVerts);
    }

    // The surface and weight checks below can still refuse the file; the unique_ptr then frees the
    // half-built mesh.
    auto mesh = std::make_unique<MeshResource>();
    mesh->version_ = version;
    mesh->numTris_ = numTris;
    mesh->numVerts_ = numVerts;
    mesh->numWeights_ = int(numWeights);
    mesh->weights_ = numWeights > 0 ? reinterpret_cast<const MeshWeightRecord*>(data + weightOffset) : nullptr;

    // Read as plain words, because both the length of a record and the order of its fields depend
    // on the version.
    const auto* words = reinterpret_cast<const int32_t*>(data + surfaceOffset);
    for (int s = 0; s < numSurfaces; ++s) {
        const int32_t* record = words + int64_t(s) * (surfaceRecord / 4);
        MeshSurface surface;
        surface.id = record[0];
        int32_t firstTri = 0;
        int32_t firstVert = 0;
        // Up to version 1 the triangles come before the vertices, in the counts and the offsets
        // alike; later versions reverse both.
        if (version <= 1) {
            surface.numTris = record[1];
            surface.numVerts = record[2];
            firstTri = record[3];
            firstVert = record[4];
        } else {
            surface.numVerts = record[1];
            surface.numTris = record[2];
            firstVert = record[3];
            firstTri = record[4];
        }
        // Surface offsets count from the start of the file, not of the array. These two tests also
        // refuse negative counts, and must pass before the loops below read anything through the
        // pointers.
        if (!subArrayFits(firstTri, surface.numTris, triOffset, numTris, 12))
            return refuse(fileName, "a surface's triangles lie outside the triangle array");
        if (!subArrayFits(firstVert, surface.numVerts, vertOffset, numVerts, sizeof(MeshVertexRecord)))
            return refuse(fileName, "a surface's vertices lie outside the vertex array");
        if (surface.numTris > 0)
            surface.triangles = reinterpret_cast<const int32_t*>(data + firstTri);
        if (surface.numVerts > 0)
            surface.vertices = reinterpret_cast<const MeshVertexRecord*>(data + firstVert);
        if (hasCollapse) {
            if (!subArrayFits(record[5], surface.numVerts, collapseOffset, numVerts, 4))
                return refuse(fileName, "a surface's collapse entries lie outside the collapse table");
            if (surface.numVerts > 0)
                surface.collapse = reinterpret_cast<const int32_t*>(data + record[5]);
        }

        // Indices count from the surface's own first vertex, not the mesh's. A surface with
        // triangles but no vertices is refused here too, as no index can pass both tests.
        for (int64_t i = 0; i < int64_t(surface.numTris) * 3; ++i)
            if (surface.triangles[i] < 0 || surface.triangles[i] >= surface.numVerts)
                return refuse(fileName, "a triangle names a vertex outside its surface");
        for (int v = 0; v < surface.numVerts; ++v) {
            const MeshVertexRecord& vertex = surface.vertices[v];
            // firstWeight indexes the mesh's whole weight array: 90 with a count of 4 needs at
            // least 94 weights. The sum is taken in 64 bits so that two large values cannot wrap.
            if (vertex.weightCount < 0 || vertex.firstWeight < 0 ||
                int64_t(vertex.firstWeight) + vertex.weightCount > numWeights)
                return refuse(fileName, "a vertex's weights lie outside the weight array");
            // Dropping vertices from the end must leave every merge target in place.
            if (surface.collapse && v > 0 && (surface.collapse[v] < 0 || surface.collapse[v] >= v))
                return refuse(fileName, "a vertex collapses into one that is not before it");
        }
        mesh->surfaces_.push_back(surface);
    }
    // Goes over the whole weight array, so a negative bone refuses the mesh even if no vertex uses
    // that weight.
    for (int64_t w = 0; w < numWeights; ++w) {
        if (mesh->weights_[w].bone < 0)
            return refuse(fileName, "a weight names a negative bone");
        if (mesh->weights_[w].bone > mesh->maxBone_)
            mesh->maxBone_ = mesh->weights_[w].bone;
    }
    // Ownership passes to the caller.
    return mesh.release();
}

const MeshSurface* MeshResource::getSurface(int index) const
{
    return index >= 0 && index < surfaces_.count() ? &surfaces_[index] : nullptr;
}

void MeshResource::printInfo(const ResourceHandle& /*handle*/)
{
    logPrint("NumSurfaces - %d\n", surfaces_.count());
    logPrint("NumTris - %d\n", numTris_);
    logPrint("NumVerts - %d\n", numVerts_);
}
