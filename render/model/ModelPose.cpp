/*
 * Works out where bones and tags are at a fractional frame of an animation. chooseKeys picks the
 * two key frames to mix and the weight t between them. computePose uses them to fill the pose of
 * the whole skeleton, and getTagPosition to place one bone or tag, through computeBoneMatrix. Keys
 * are relative to the parent bone, so both routes depend on parents having lower indices than
 * their children, which the skeleton loader checks. On failure the functions return false and
 * leave the caller's results untouched.
 */
#include "render/model/ModelResource.h"

#include <cmath>

namespace {

// The row vector v times R(q).
Vector3 rotate(const Vector3& v, const Quaternion& q)
{
    Matrix3x3 r;
    r.setFromQuaternion(q);
    return r.transposeMultiply(v);
}

Matrix3x3 multiply(const Matrix3x3& a, const Matrix3x3& b)
{
    // The products are added onto the default-constructed elements, so those must start at zero.
    Matrix3x3 product;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            for (int k = 0; k < 3; ++k)
                product.m[row][column] += a.m[row][k] * b.m[k][column];
    return product;
}

Quaternion keyRotation(const AnimationKeyRecord& key)
{
    return {key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3]};
}

Vector3 keyPosition(const AnimationKeyRecord& key)
{
    return {key.position[0], key.position[1], key.position[2]};
}

}

// At frame 2.25 of 10, previous is key 1, current is key 2 and t is 0.25, so a key is fully
// reached only as the next whole frame nears. Frame 9.5 mixes keys 8 and 9 evenly, and from 10 on
// key 9 is held.
bool ModelResource::chooseKeys(int animation, float frame, int blendAnimation, float blendFrame,
                               const AnimationKeyRecord*& previous, const AnimationKeyRecord*& current, float& t) const
{
    const SkeletonResource* skeleton = getSkeleton();
    const Animation* record = getAnimation(animation);
    const AnimationResource* file = record ? record->getAnimationResource() : nullptr;
    // Keys are read bone by bone of the skeleton: the counts must agree.
    if (!skeleton || !file || file->getNumBones() != skeleton->getNumBones() || !file->getFrameKeys(0))
        return false;

    const int numFrames = file->getNumFrames();
    // NaN and both infinities also become 0, so the conversion to int below stays defined.
    if (!std::isfinite(frame) || frame < 0.0f)
        frame = 0.0f;
    // Past the end the last key is held.
    if (frame >= float(numFrames)) {
        previous = current = file->getFrameKeys(numFrames - 1);
        t = 0.0f;
        return true;
    }
    const int whole = int(std::floor(frame));
    t = frame - float(whole);
    current = file->getFrameKeys(whole);
    // If no earlier key is found, both ends are the same key and t makes no difference.
    previous = current;
    if (frame - 1.0f >= 0.0f) {
        previous = file->getFrameKeys(whole - 1);
        return true;
    }
    // During the first frame the pose comes from the animation played before.
    const Animation* blendRecord = getAnimation(blendAnimation);
    const AnimationResource* blendFile = blendRecord ? blendRecord->getAnimationResource() : nullptr;
    // The bone counts must agree here too, because both key arrays are read with the same bone
    // index.
    if (blendFile && blendFile->getNumBones() == skeleton->getNumBones() && blendFile->getFrameKeys(0)) {
        // Limited to the last key before the conversion, so a huge value cannot overflow the int.
        // The fraction is dropped: 7.8 uses key 7.
        int blendWhole = std::isfinite(blendFrame) && blendFrame > 0.0f
                             ? int(std::fmin(std::floor(blendFrame), float(blendFile->getNumFrames() - 1)))
                             : 0;
        previous = blendFile->getFrameKeys(blendWhole);
    }
    return true;
}

bool ModelResource::computeBoneMatrix(const AnimationKeyRecord* keys, int bone, BonePose& pose) const
{
    const SkeletonResource* skeleton = getSkeleton();
    if (!skeleton || !keys || bone < 0 || bone >= skeleton->getNumBones())
        return false;
    // Parents have lower indices, so the chain to the root is short and ends.
    // Asked for every tag of every drawn model each frame: the chain's
    // storage is kept between calls rather than allocated each time.
    thread_local Array<int> chain;
    chain.clear();
    for (int b = bone; b >= 0; b = skeleton->getParent(b))
        chain.push_back(b);
    // The chain runs upwards, for example 5, 2, 0, so its last entry is the root, whose key has no
    // parent to be combined with.
    Vector3 position = keyPosition(keys[chain.back()]);
    Quaternion rotation = keyRotation(keys[chain.back()]);
    for (int i = chain.count() - 2; i >= 0; --i) {
        const AnimationKeyRecord& key = keys[chain[i]];
        // The position must come first: it needs the parent's rotation, which the next line
        // replaces.
        position = rotate(keyPosition(key), rotation) + position;
        rotation = keyRotation(key) * rotation;
    }
    pose.position = position;
    pose.rotation = rotation;
    return true;
}

bool ModelResource::computePose(int animation, float frame, int blendAnimation, float blendFrame,
                                Array<BonePose>& pose) const
{
    const AnimationKeyRecord* previous = nullptr;
    const AnimationKeyRecord* current = nullptr;
    float t = 0.0f;
    if (!chooseKeys(animation, frame, blendAnimation, blendFrame, previous, current, t))
        return false;
    const SkeletonResource* skeleton = getSkeleton();
    const int numBones = skeleton->getNumBones();
    // Sized once before the loop, so the references local and up stay valid.
    pose.resize(size_t(numBones));
    for (int b = 0; b < numBones; ++b) {
        BonePose& local = pose[b];
        // Mixed while still relative to the parent, then composed below.
        local.position.setLerp(keyPosition(previous[b]), keyPosition(current[b]), t);
        local.rotation.slerp(keyRotation(previous[b]), keyRotation(current[b]), t);
        const int parent = skeleton->getParent(b);
        if (parent >= 0) {
            // Already composed, since the parent's index is lower than b.
            const BonePose& up = pose[parent];
            local.position = rotate(local.position, up.rotation) + up.position;
            local.rotation = local.rotation * up.rotation;
        }
    }
    return true;
}

bool ModelResource::getTagPosition(const Position3& origin, const Matrix3x3& rotation, int boneOrTag, int animation,
                                   float frame, float scale, int blendAnimation, float blendFrame, Position3& position,
                                   Matrix3x3& orientation) const
{
    int bone = -1;
    Vector3 offset;
    Quaternion tagRotation;
    getBoneOrTagTransform(boneOrTag, bone, offset, tagRotation);
    if (bone < 0)
        return false;
    const AnimationKeyRecord* previous = nullptr;
    const AnimationKeyRecord* current = nullptr;
    float t = 0.0f;
    if (!chooseKeys(animation, frame, blendAnimation, blendFrame, previous, current, t))
        return false;
    BonePose from;
    BonePose to;
    if (!computeBoneMatrix(previous, bone, from) || !computeBoneMatrix(current, bone, to))
        return false;

    // Unlike the mesh pose, the key frames are blended after composing.
    Vector3 bonePosition;
    bonePosition.setLerp(from.position, to.position, t);
    Quaternion boneRotation;
    boneRotation.slerp(from.rotation, to.rotation, t);

    // The offset is given in the bone's space, so it turns with the bone before the bone's
    // position is added.
    const Vector3 local = rotate(offset, boneRotation) + bonePosition;
    const Quaternion q = tagRotation * boneRotation;
    // The scale acts on the distance from the origin only: without rotation, an origin x of 10, a
    // local x of 3 and a scale of 2 give 16.
    position = origin + rotation.transposeMultiply(local) * scale;
    Matrix3x3 r;
    r.setFromQuaternion(q);
    orientation = multiply(r, rotation);
    return true;
}
