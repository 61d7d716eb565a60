// The binary model files read in place: sound files give their arrays,
// damaged ones are refused (skeleton, mesh) or become the empty animation,
// and none is read outside its buffer (the sanitizers watch every case).

#include <gtest/gtest.h>

#include <functional>

#include "platform/linux/LinuxPlatformSystem.h"
#include "render/model/ModelFiles.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/render/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

// Feeds skeleton, animation and mesh files built in memory straight to their load functions,
// without a resource manager. Each case starts from a sound byte string, may cut it short, reverse
// its words or overwrite a few of them, and hands it to Loaded, which copies it into a buffer of
// exactly that size and runs the loader. Refusal differs by kind: skeletons and meshes give a null
// resource, while an animation is still an object, with no frames. The damage tables write at
// fixed byte offsets, so they depend on the layouts that the builders produce.
std::string twoBoneSkeleton()
{
    return skeletonBytes({{"root", -1}, {"arm", 0}});
}

// Both frames hold the same two keys, and each frame moves 0.5 along x. The file has 220 bytes: a
// 28-byte header, four 28-byte keys up to 140, two 12-byte root motions up to 164, then two
// 28-byte bounds records.
std::string twoFrameAnimation()
{
    std::vector<TestKey> frame = {{Quaternion(), Vector3(0, 0, 1)}, {Quaternion(), Vector3(1, 0, 0)}};
    return animationBytes({frame, frame}, 0.5f);
}

TEST(ModelFiles, SoundFilesGiveTheirRecords)
{
    quellmoor_test::CapturedLog log;
    Loaded skeleton(SkeletonResource::load, twoBoneSkeleton());
    ASSERT_NE(skeleton.as<SkeletonResource>(), nullptr);
    EXPECT_EQ(skeleton.as<SkeletonResource>()->getNumBones(), 2);
    EXPECT_STREQ(skeleton.as<SkeletonResource>()->getBoneName(1), "arm");
    EXPECT_EQ(skeleton.as<SkeletonResource>()->getParent(1), 0);
    EXPECT_EQ(skeleton.as<SkeletonResource>()->findBone("ARM"), 1);
    // The bones are 0 and 1. An index past them must give an empty string and not null, which
    // EXPECT_STREQ tells apart.
    EXPECT_STREQ(skeleton.as<SkeletonResource>()->getBoneName(2), "");

    Loaded animation(AnimationResource::load, twoFrameAnimation());
    const auto* anim = animation.as<AnimationResource>();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->getNumFrames(), 2);
    EXPECT_EQ(anim->getNumBones(), 2);
    EXPECT_FLOAT_EQ(anim->getFrameKeys(1)[1].position[0], 1.0f);
    // Two frames of 0.5 each add up to 1.
    EXPECT_FLOAT_EQ(anim->getTotalRootMotion(), 1.0f);
    // The builder makes the top of the bounds 3 + frame, so 4 belongs to frame 1 alone and shows
    // which record was read.
    EXPECT_EQ(anim->getFrameBoundsMax(1), Vector3(1, 2, 4));
    // Frame indices are clamped into the animation.
    EXPECT_EQ(anim->getFrameBoundsMax(99), Vector3(1, 2, 4));
    EXPECT_FLOAT_EQ(anim->getFrameRadius(-5), 4.0f);

    // Version 1 stores a surface as triangles before vertices, in both the counts and the offsets;
    // later versions store vertices first. The same expectations for all three show that the
    // loader brings them to one order.
    for (int version : {1, 2, 3}) {
        Loaded mesh(MeshResource::load, meshBytes(version));
        const auto* m = mesh.as<MeshResource>();
        ASSERT_NE(m, nullptr) << version;
        ASSERT_EQ(m->getNumSurfaces(), 1);
        const MeshSurface* surface = m->getSurface(0);
        EXPECT_EQ(surface->id, 7);
        EXPECT_EQ(surface->numVerts, 4);
        EXPECT_EQ(surface->numTris, 2);
        EXPECT_EQ(surface->triangles[5], 3);
        // Each vertex has one weight, and the first weight of vertex v is v.
        EXPECT_EQ(surface->vertices[3].firstWeight, 3);
        EXPECT_EQ(surface->collapse != nullptr, version >= 3);
        EXPECT_EQ(m->getNumWeights(), 4);
        // Weight v sits on bone v % 2, so the four weights use bones 0, 1, 0, 1.
        EXPECT_EQ(m->getMaxBoneIndex(), 1);
        EXPECT_EQ(m->getSurface(1), nullptr);
    }
    EXPECT_TRUE(log.errors().empty());
}

TEST(ModelFiles, VersionOneAnimationsUseTheDefaultBounds)
{
    std::vector<TestKey> frame = {{Quaternion(), Vector3()}};
    // For version 1 the builder still writes a bounds offset in the header, but it points at the
    // end of the file, with no records behind it. The version has to decide whether there are
    // bounds, not the offset.
    Loaded animation(AnimationResource::load, animationBytes({frame}, 0.0f, 1));
    const auto* anim = animation.as<AnimationResource>();
    ASSERT_NE(anim, nullptr);
    EXPECT_FALSE(anim->hasBounds());
    EXPECT_EQ(anim->getFrameBoundsMin(0), Vector3(-20, -20, 0));
    EXPECT_EQ(anim->getFrameBoundsMax(0), Vector3(-20, -20, 60));
    EXPECT_FLOAT_EQ(anim->getFrameRadius(0), 30.0f);
}

// Every shorter copy of a sound file is damaged somewhere.
TEST(ModelFiles, EveryTruncationIsRefused)
{
    quellmoor_test::CapturedLog log;
    const std::string skeleton = twoBoneSkeleton();
    // Length 0 is included and the full size is not. Cutting one byte off the skeleton already
    // removes the zero that ends "arm".
    for (size_t length = 0; length < skeleton.size(); ++length) {
        Loaded loaded(SkeletonResource::load, skeleton.substr(0, length));
        EXPECT_EQ(loaded.resource, nullptr) << length;
    }
    for (int version : {1, 2, 3}) {
        const std::string mesh = meshBytes(version);
        for (size_t length = 0; length < mesh.size(); ++length) {
            Loaded loaded(MeshResource::load, mesh.substr(0, length));
            EXPECT_EQ(loaded.resource, nullptr) << version << " " << length;
        }
    }
    const std::string animation = twoFrameAnimation();
    for (size_t length = 0; length < animation.size(); ++length) {
        Loaded loaded(AnimationResource::load, animation.substr(0, length));
        const auto* anim = loaded.as<AnimationResource>();
        // The pointer comes first: a refused animation is still an object, and the checks below
        // call through it.
        ASSERT_NE(anim, nullptr) << length;
        EXPECT_EQ(anim->getNumFrames(), 0) << length;
        // With no frames there is no frame to clamp to, so the keys are null and the root motion
        // is zero.
        EXPECT_EQ(anim->getFrameKeys(0), nullptr);
        EXPECT_EQ(anim->getRootMotion(0), Vector3());
    }
    EXPECT_FALSE(log.errors().empty());
}

// A host whose order differs from the files': every word comes in swapped
// and is swapped back once, in place.
class SwappingPlatform : public LinuxPlatformSystem {
public:
    // This answer alone makes the loaders swap; the rest of the platform stays the Linux one.
    bool needsByteSwap() override { return true; }
};

// Reverses the bytes of the first words 4-byte words and leaves the rest alone: 01 00 00 00
// becomes 00 00 00 01. The caller must keep words * 4 within the string, as nothing here checks
// it.
std::string swapped(std::string bytes, size_t words)
{
    for (size_t w = 0; w < words; ++w)
        std::swap(bytes[w * 4], bytes[w * 4 + 3]), std::swap(bytes[w * 4 + 1], bytes[w * 4 + 2]);
    return bytes;
}

TEST(ModelFiles, HostsOfTheOtherOrderSwapEachFileOnce)
{
    PlatformSystem::setInstance(new SwappingPlatform());
    {
        // The bone names are text and stay as they are.
        Loaded skeleton(SkeletonResource::load, swapped(twoBoneSkeleton(), 3 + 2 * 2));
        ASSERT_NE(skeleton.as<SkeletonResource>(), nullptr);
        EXPECT_EQ(skeleton.as<SkeletonResource>()->getNumBones(), 2);
        EXPECT_EQ(skeleton.as<SkeletonResource>()->getParent(1), 0);
        EXPECT_STREQ(skeleton.as<SkeletonResource>()->getBoneName(1), "arm");

        const std::string animationFile = twoFrameAnimation();
        // An animation file has no text, so all of its 220 / 4 = 55 words are swapped.
        Loaded animation(AnimationResource::load, swapped(animationFile, animationFile.size() / 4));
        const auto* anim = animation.as<AnimationResource>();
        ASSERT_NE(anim, nullptr);
        // A refused animation would have no frames and null keys, so the test must stop here
        // before it indexes into them.
        ASSERT_EQ(anim->getNumFrames(), 2);
        EXPECT_FLOAT_EQ(anim->getFrameKeys(1)[1].position[0], 1.0f);
        EXPECT_FLOAT_EQ(anim->getFrameKeys(1)[0].rotation[3], 1.0f);
        EXPECT_FLOAT_EQ(anim->getTotalRootMotion(), 1.0f);
        EXPECT_EQ(anim->getFrameBoundsMax(0), Vector3(1, 2, 3));

        for (int version : {2, 3}) {
            const std::string meshFile = meshBytes(version);
            Loaded mesh(MeshResource::load, swapped(meshFile, meshFile.size() / 4));
            const auto* m = mesh.as<MeshResource>();
            ASSERT_NE(m, nullptr) << version;
            EXPECT_EQ(m->getSurface(0)->id, 7);
            EXPECT_EQ(m->getSurface(0)->triangles[5], 3);
            EXPECT_FLOAT_EQ(m->getWeights()[3].offset[0], 3.0f);
            EXPECT_EQ(m->getMaxBoneIndex(), 1);
        }
    }
    // The inner block has ended by now, so the loaded resources and their buffers are gone before
    // the platform is.
    PlatformSystem::destroyInstance();
}

// One way to spoil a file: a label printed when the check fails, and a function that builds the
// bytes when the loop asks for them. The functions capture the test's strings by reference, so
// they must run before the test returns.
struct Damage {
    const char* what;
    std::function<std::string()> bytes;
};

// Works on its own copy and overwrites four bytes in place, so the length stays the same and calls
// can be nested to damage two words. The offset must leave room for four bytes.
std::string patched(std::string bytes, size_t offset, int32_t value)
{
    FileBytes f;
    f.bytes = std::move(bytes);
    f.set(offset, value);
    return f.bytes;
}

TEST(ModelFiles, DamagedSkeletonsAndMeshesAreRefused)
{
    quellmoor_test::CapturedLog log;
    // The 40 bytes are: bone count at 8, the root's parent at 12 and name offset at 16, the arm's
    // at 20 and 24, then the names at 28 and 36. With a count of 3 the table would run to 36, so
    // the third parent would be read from the letters of "root".
    const std::string skeleton = twoBoneSkeleton();
    const std::string mesh = meshBytes(3);
    const std::vector<Damage> skeletons = {
        {"bone count past the end", [&] { return patched(skeleton, 8, 3); }},
        {"bone count that overflows", [&] { return patched(skeleton, 8, 0x7fffffff); }},
        {"negative bone count", [&] { return patched(skeleton, 8, -1); }},
        {"parent after the bone", [&] { return patched(skeleton, 12, 1); }},
        {"parent below -1", [&] { return patched(skeleton, 20, -2); }},
        {"name past the end", [&] { return patched(skeleton, 16, int32_t(skeleton.size())); }},
        {"negative name offset", [&] { return patched(skeleton, 16, -4); }},
        {"name without its end",
         [&] {
             std::string s = skeleton;
             // The last four bytes are "arm" and its ending zero. Once all are letters, a search
             // for the end of the name would run out of the buffer.
             s.back() = 'x';
             s[s.size() - 2] = 'x';
             s[s.size() - 3] = 'x';
             s[s.size() - 4] = 'x';
             return s;
         }},
    };
    for (const Damage& d : skeletons) {
        Loaded loaded(SkeletonResource::load, d.bytes());
        EXPECT_EQ(loaded.resource, nullptr) << d.what;
    }

    // Header words of the mesh: 8 surfaces, 12 tris, 16 verts, 20 surface
    // table, 24 triangles, 28 vertices, 32 weights, 36 collapse table; the
    // surface record starts at 40.
    const int32_t tri = 64, vert = 88, weight = 200, collapse = 280;
    // The surface record holds its vertex count at 44, first vertex at 52, first triangle at 56
    // and collapse entries at 60. A vertex takes 28 bytes with its weight count at 20, and a
    // weight takes 20 bytes starting with its bone. For example, vertex 3 starts at weight 3, so a
    // count of 2 would need weight 4 of an array that ends at 3. 0x40000000 surfaces of 24 bytes
    // come to zero in 32 bits, so the size must be worked out in a wider type.
    const std::vector<Damage> meshes = {
        {"surface table past the end", [&] { return patched(mesh, 20, int32_t(mesh.size()) - 8); }},
        {"surface count that overflows", [&] { return patched(mesh, 8, 0x40000000); }},
        {"triangle count past the end", [&] { return patched(mesh, 12, 1000); }},
        {"vertex count that overflows", [&] { return patched(mesh, 16, 0x7fffffff); }},
        {"negative vertex count", [&] { return patched(mesh, 16, -4); }},
        {"unaligned vertex array", [&] { return patched(mesh, 28, vert + 2); }},
        {"weights past the collapse table", [&] { return patched(mesh, 32, collapse + 4); }},
        {"surface vertices past its array", [&] { return patched(mesh, 44, 5); }},
        {"surface first vertex between records", [&] { return patched(mesh, 52, vert + 4); }},
        {"surface first triangle before the array", [&] { return patched(mesh, 56, tri - 12); }},
        {"surface collapse entries past the table", [&] { return patched(mesh, 60, collapse + 4); }},
        {"triangle corner outside its surface", [&] { return patched(mesh, tri + 8, 4); }},
        {"negative triangle corner", [&] { return patched(mesh, tri, -1); }},
        {"vertex weights past the array", [&] { return patched(mesh, vert + 28 * 3 + 20, 2); }},
        {"negative weight count", [&] { return patched(mesh, vert + 20, -1); }},
        {"negative weight bone", [&] { return patched(mesh, weight + 20, -3); }},
        {"vertex collapsing forward", [&] { return patched(mesh, collapse + 8, 3); }},
        {"negative collapse target", [&] { return patched(mesh, collapse + 12, -1); }},
    };
    for (const Damage& d : meshes) {
        Loaded loaded(MeshResource::load, d.bytes());
        EXPECT_EQ(loaded.resource, nullptr) << d.what;
    }
    // Each refused file must report at least one error; more than one is allowed.
    EXPECT_GE(int(log.errors().size()), int(skeletons.size() + meshes.size()));
}

TEST(ModelFiles, DamagedAnimationsBecomeTheEmptyAnimation)
{
    quellmoor_test::CapturedLog log;
    // Some damage shows only in a later table. With 3 frames the keys would end at 196, still
    // inside the 220 bytes, but the bounds would need 164 + 3 * 28 = 248. And 0x10000 frames of
    // 0x10000 bones come to zero keys in 32 bits.
    const std::string animation = twoFrameAnimation();
    // Header: 8 frames, 12 bones, 16 keys, 20 root motion, 24 bounds.
    const std::vector<Damage> damages = {
        {"frames past the end", [&] { return patched(animation, 8, 3); }},
        {"key count that overflows 32 bits", [&] { return patched(patched(animation, 8, 0x10000), 12, 0x10000); }},
        {"negative frames", [&] { return patched(animation, 8, -2); }},
        {"negative bones", [&] { return patched(animation, 12, -2); }},
        {"keys past the end", [&] { return patched(animation, 16, int32_t(animation.size()) - 4); }},
        {"unaligned keys", [&] { return patched(animation, 16, 30); }},
        {"root motion past the end", [&] { return patched(animation, 20, int32_t(animation.size())); }},
        {"negative bounds offset", [&] { return patched(animation, 24, -28); }},
    };
    for (const Damage& d : damages) {
        Loaded loaded(AnimationResource::load, d.bytes());
        const auto* anim = loaded.as<AnimationResource>();
        ASSERT_NE(anim, nullptr) << d.what;
        EXPECT_EQ(anim->getNumFrames(), 0) << d.what;
        EXPECT_EQ(anim->getNumBones(), 0) << d.what;
        EXPECT_FALSE(anim->hasBounds()) << d.what;
    }
    // Here the count is exact: one error for each damaged animation.
    EXPECT_EQ(log.errors().size(), damages.size());
}

}
