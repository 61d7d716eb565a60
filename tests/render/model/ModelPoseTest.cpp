// Models loaded through the resource manager with no window: what their
// animations answer, the bone pose at a fractional frame and the world
// transform of a tag.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/render/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

// Writes small model, skeleton, animation and tag files into a temporary folder, loads them
// through the resource manager and checks what the finished model answers. The first fixture
// builds one model with five animations, and its tests go through timings, commands, poses and
// tags. Expected values follow from simple geometry: the root turns about z and carries the arm
// one unit out, so one angle gives the arm's place. The second fixture lets each test write its
// own model text, to check folders, missing parts and frame textures. Assets must exist before a
// load, and handles must be released before the systems stop.
constexpr float degree = 3.14159265358979f / 180.0f;

Matrix3x3 IdentityMatrix()
{
    Matrix3x3 m;
    m.setIdentity();
    return m;
}

// A quaternion holds the sine and cosine of half the angle, in the order x, y, z, w: 90 degrees
// gives (0, 0, 0.7071, 0.7071).
Quaternion aboutZ(float degrees)
{
    return {0.0f, 0.0f, std::sin(degrees * degree * 0.5f), std::cos(degrees * degree * 0.5f)};
}

// "swing": 10 frames; the root turns 10 degrees per frame about z, the arm
// stands one unit out along the root's x. "turned": one frame, the root at
// 90 degrees. "wrong": three bones, which the skeleton does not have.
class ModelPoseTest : public ModelFixture {
protected:
    // The files are written first, because loading the model pulls in everything it names. A
    // failed ASSERT in here keeps the test body from running, so the tests use model without
    // checking it.
    void SetUp() override
    {
        asset("Models/test.mds", skeletonBytes({{"root", -1}, {"arm", 0}}));
        // Key f has the root at 10 * f degrees, so the last key, 9, stands at 90.
        std::vector<std::vector<TestKey>> swing;
        for (int f = 0; f < 10; ++f)
            swing.push_back({{aboutZ(10.0f * float(f)), Vector3()}, {Quaternion(), Vector3(1, 0, 0)}});
        asset("Models/Anims/swing.mda", animationBytes(swing, 2.0f));
        asset("Models/Anims/turned.mda",
              animationBytes({{{aboutZ(90), Vector3()}, {Quaternion(), Vector3(1, 0, 0)}}}, 0));
        TestKey still{Quaternion(), Vector3()};
        asset("Models/Anims/wrong.mda",
              animationBytes({{still, still, still}, {still, still, still}, {still, still, still}}, 0));
        // A line holds the tag, its bone, the offset, then the rotation with w first: 1 0 0 0 is
        // no turn, and the values of turnedTip are a quarter turn about z. The ghost tag names a
        // bone that the skeleton lacks.
        asset("Models/test.tag", "tip arm 0.5 0 0 1 0 0 0\n"
                                 "turnedTip \"arm\" 0.5 0 0 0.7071068 0 0 0.7071068\n"
                                 "ghost nobone 0 0 0 1 0 0 0\n");
        // The tests use the order of this list as indices: swing 0, turned 1, wrong 2, missing 3
        // and a second swing 4. Paths are taken under Models/, with or without the .mda ending.
        asset("Models/test.mdl",
              "dir Models/\nskeleton test.mds\ntags test.tag\n"
              "animations\n{\n"
              "    swing Anims/swing matchMoveSpeed\n    {\n"
              "        server\n        {\n            last done\n            first begun\n        }\n"
              "        client\n        {\n            first start\n            every step\n"
              "            3 hit\n            3 hitSound\n            entry begin\n"
              "            exit end\n            last finish\n        }\n    }\n"
              "    turned Anims/turned.mda\n    {\n    }\n"
              "    wrong Anims/wrong\n    {\n    }\n"
              "    missing Anims/missing\n    {\n    }\n"
              "    swing Anims/swing\n    {\n    }\n"
              "}\n");
        startSystems(root / "Assets");
        model = loadModel("Models/test.mdl", handle);
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->getNumAnimations(), 5);
    }

    // The handle is a member and would outlive the resource manager, which the base class
    // destroys, so its reference has to be given up first.
    void TearDown() override
    {
        handle.release();
        ModelFixture::TearDown();
    }

    // The arm's position in a pose of swing. Without two bones in the pose it returns a far point,
    // so the caller's comparison fails instead of reading past the array.
    Vector3 armAt(float frame, int blendAnimation = -1, float blendFrame = 0)
    {
        Array<BonePose> pose;
        EXPECT_TRUE(model->computePose(0, frame, blendAnimation, blendFrame, pose));
        return pose.count() == 2 ? pose[1].position : Vector3(99, 99, 99);
    }

    // Where a root turned by degrees puts the arm: (1, 0, 0) as a row times R.
    static Vector3 turnedArm(float degrees) { return {std::cos(degrees * degree), -std::sin(degrees * degree), 0.0f}; }

    ResourceHandle handle;
    // Borrowed: it points at the resource that handle keeps loaded.
    ModelResource* model = nullptr;
};

// The tolerance covers rounding in the float sines and cosines, yet is fine enough to tell an arc
// from its chord in the tag test.
void expectNear(const Vector3& actual, const Vector3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4) << what;
}

TEST_F(ModelPoseTest, AnimationRecordsAnswerTimings)
{
    const Animation* swing = model->getAnimation(0);
    EXPECT_EQ(swing->getNumFrames(), 10);
    EXPECT_FLOAT_EQ(swing->getFps(), 20.0f);
    // 10 frames at 20 a second last 0.5 seconds. Stretched to 2 seconds they need 5 frames a
    // second, and a duration of zero falls back to the animation's own rate.
    EXPECT_FLOAT_EQ(swing->getDuration(), 0.5f);
    EXPECT_FLOAT_EQ(swing->getFpsForDuration(2.0f), 5.0f);
    EXPECT_FLOAT_EQ(swing->getFpsForDuration(0.0f), 20.0f);
    // Two units a frame at 20 frames a second.
    EXPECT_FLOAT_EQ(swing->getMoveSpeed(), 40.0f);
    // A "last" command answers with the frame count, 10, which is the end of the animation, so its
    // time equals the full duration of 0.5 seconds.
    EXPECT_EQ(swing->findCommandFrame("done"), 10);
    EXPECT_EQ(swing->findCommandFrame("begun"), 0);
    EXPECT_FLOAT_EQ(swing->getCommandTime("done", 0), 0.5f);

    EXPECT_EQ(model->getAnimation(1)->getNumFrames(), 1);
    // A missing file leaves an animation of no frames, no speed, default bounds.
    const Animation* missing = model->getAnimation(3);
    EXPECT_EQ(missing->getNumFrames(), 0);
    EXPECT_FLOAT_EQ(missing->getDuration(), 0.0f);
    EXPECT_FLOAT_EQ(missing->getMoveSpeed(), 0.0f);
    ASSERT_NE(missing->getAnimationResource(), nullptr);
    EXPECT_EQ(missing->getAnimationResource()->getFrameBoundsMax(0), Vector3(-20, -20, 60));
    // The model file names it without an ending; the error shows the full path that was tried.
    EXPECT_TRUE(log->hasError("Couldn't find Models/Anims/missing.mda"));

    EXPECT_EQ(model->findAnimation("TURNED"), 1);
    EXPECT_EQ(model->findRandomAnimation("nothing"), -1);
    bool seen[5] = {};
    // The name belongs to animations 0 and 4. If both are equally likely, 200 draws make missing
    // one of them all but impossible. The ASSERT also keeps an index of -1 away from the array.
    for (int i = 0; i < 200; ++i) {
        int index = model->findRandomAnimation("swing");
        ASSERT_TRUE(index == 0 || index == 4) << index;
        seen[index] = true;
    }
    EXPECT_TRUE(seen[0] && seen[4]);
}

TEST_F(ModelPoseTest, CommandsFireFrameByFrame)
{
    const Animation* swing = model->getAnimation(0);
    // Collects the names that fire at a frame by asking for the first match and then for the next
    // one after it, until -1. The true selects the client list, so "done" and "begun" of the
    // server list do not appear.
    auto fired = [&](AnimationCommandKind kind, int frame) {
        std::vector<std::string> names;
        for (int i = swing->findFirstCommand(kind, frame, true); i != -1;
             i = swing->findNextCommand(kind, frame, i, true))
            names.push_back(swing->getCommand(i, true)->name);
        return names;
    };
    using Names = std::vector<std::string>;
    // "first" and "every" commands both answer at frame 0, in the order of the file.
    EXPECT_EQ(fired(AnimationCommandKind::Frame, 0), (Names{"start", "step"}));
    EXPECT_EQ(fired(AnimationCommandKind::Frame, 3), (Names{"step", "hit", "hitSound"}));
    // Here "last" means frame 9, the last of the ten.
    EXPECT_EQ(fired(AnimationCommandKind::Frame, 9), (Names{"step", "finish"}));
    // Entry and exit commands are found whatever frame is passed.
    EXPECT_EQ(fired(AnimationCommandKind::Entry, 4), (Names{"begin"}));
    EXPECT_EQ(fired(AnimationCommandKind::Exit, 0), (Names{"end"}));
    // The "first" command was already found above as a Frame command at frame 0, so asking for the
    // kind First gives nothing.
    EXPECT_EQ(fired(AnimationCommandKind::First, 0), (Names{}));
}

TEST_F(ModelPoseTest, PoseAtFractionalFrames)
{
    // The pose lags a key: at 2.5 it lies halfway between keys 1 and 2.
    expectNear(armAt(2.5f), turnedArm(15), "between keys");
    // Frame 1.0 shows key 0, the root unturned.
    expectNear(armAt(1.0f), turnedArm(0), "whole frame");
    // Frame 9.5 lies between key 8 at 80 degrees and key 9 at 90.
    expectNear(armAt(9.5f), turnedArm(85), "last interval");
    expectNear(armAt(30.0f), turnedArm(90), "past the end holds the last key");
    // During the first frame: from the blend source, or key 0 without one.
    expectNear(armAt(0.5f), turnedArm(0), "no blend source");
    // The blend starts from the single key of "turned" at 90 degrees and is halfway to key 0,
    // which gives 45.
    expectNear(armAt(0.5f, 1, 0.0f), turnedArm(45), "from another animation");
    // A looping animation wraps to its own last frame; beyond it, the last frame.
    expectNear(armAt(0.5f, 0, 9.6f), turnedArm(45), "loop wrap");
    // Frame 40 is held at key 9, 90 degrees. A quarter of the way to key 0 leaves 90 * 0.75 =
    // 67.5.
    expectNear(armAt(0.25f, 0, 40.0f), turnedArm(67.5f), "blend frame past the end");
    // The first half of the blend from the last frame, rounded down to key 2.
    expectNear(armAt(0.5f, 0, 2.9f), turnedArm(10), "blend frame rounded down");
}

TEST_F(ModelPoseTest, PosesNeedMatchingBoneCounts)
{
    Array<BonePose> pose;
    // Three refusals: 2 has three bones against the skeleton's two, 3 has no frames and 7 is past
    // the list. None of them may leave anything in the pose.
    EXPECT_FALSE(model->computePose(2, 0.5f, -1, 0, pose));
    EXPECT_FALSE(model->computePose(3, 0.5f, -1, 0, pose));
    EXPECT_FALSE(model->computePose(7, 0.5f, -1, 0, pose));
    EXPECT_TRUE(pose.empty());
    // A blend source that does not fit is not used.
    expectNear(armAt(0.5f, 2, 0.0f), turnedArm(0), "unfit blend source");

    // The outputs start with known values, so the checks below can see that a refused call leaves
    // them as they were.
    Position3 where(0, Vector3(5, 5, 5));
    Matrix3x3 orientation;
    orientation.setIdentity();
    // A separate copy serves as the placement, so that the input and the output are not the same
    // matrix.
    Matrix3x3 identity = orientation;
    EXPECT_FALSE(model->getTagPosition(Position3(0, Vector3()), identity, 1, 2, 0.0f, 1.0f, -1, 0, where, orientation));
    EXPECT_EQ(where.x, 5.0f);
    EXPECT_EQ(orientation.m[0][0], 1.0f);
}

TEST_F(ModelPoseTest, TagsOfAPlacedModel)
{
    EXPECT_EQ(model->getNumSkeletonBones(), 2);
    EXPECT_EQ(model->getNumBones(), 2);
    // Tags are numbered after the bones: root 0, arm 1, tip 2, turnedTip 3, ghost 4. The ghost
    // counts although its bone is missing.
    EXPECT_EQ(model->getNumBonesAndTags(), 5);
    EXPECT_EQ(model->findBoneOrTag("ARM"), 1);
    EXPECT_EQ(model->findBoneOrTag("tip"), 2);
    EXPECT_EQ(model->findBoneOrTag("nothing"), -1);
    EXPECT_EQ(model->getBoneName(3), "turnedTip");
    // Past the last tag the name is empty.
    EXPECT_EQ(model->getBoneName(9), "");

    // Placed at (10, 20, 0), turned a quarter about z, at twice the size.
    const Position3 origin(0, Vector3(10, 20, 0));
    Matrix3x3 facing;
    facing.setFromQuaternion(aboutZ(90));
    Position3 position;
    Matrix3x3 orientation;

    // Key 0: the tip stands 1.5 out along x, which the placement turns to -y.
    ASSERT_TRUE(model->getTagPosition(origin, facing, 2, 0, 1.0f, 2.0f, -1, 0, position, orientation));
    // The arm's 1 and the tag's 0.5 make 1.5, doubled by the scale to 3, so y is 20 - 3 = 17.
    expectNear(Vector3(position.x, position.y, position.z), Vector3(10, 17, 0), "tip at key 0");
    // Neither the pose at key 0 nor the tag turns anything, so the orientation is the placement's
    // own.
    EXPECT_NEAR(orientation.m[0][1], facing.m[0][1], 1e-5);
    EXPECT_NEAR(orientation.m[1][0], facing.m[1][0], 1e-5);

    // The last key turns the root a quarter: the tip's offset turns with it.
    ASSERT_TRUE(model->getTagPosition(origin, facing, 2, 0, 10.0f, 2.0f, -1, 0, position, orientation));
    // Frame 10 shows key 9. The root turns the offset from x to -y and the placement turns it on
    // to -x, so x is 10 - 3 = 7.
    expectNear(Vector3(position.x, position.y, position.z), Vector3(7, 20, 0), "tip at the last key");

    // Between keys the tag blends composed positions: a chord, not the arc of the mesh pose.
    ASSERT_TRUE(model->getTagPosition(Position3(0, Vector3()), IdentityMatrix(), 1, 0, 2.5f, 1.0f, -1, 0, position,
                                      orientation));
    // The middle of the chord between 10 and 20 degrees is cos(5 degrees) = 0.9962 from the
    // origin, while the mesh pose keeps the arm at 1.
    const Vector3 chord = (turnedArm(10) + turnedArm(20)) * 0.5f;
    expectNear(Vector3(position.x, position.y, position.z), chord, "arm between keys");

    // A tag's own rotation comes before the bone's.
    ASSERT_TRUE(model->getTagPosition(Position3(0, Vector3()), IdentityMatrix(), 3, 0, 1.0f, 1.0f, -1, 0, position,
                                      orientation));
    // At key 0 the bone is unturned, so what remains is the tag's own quarter turn.
    Matrix3x3 expected;
    expected.setFromQuaternion(aboutZ(90));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(orientation.m[r][c], expected.m[r][c], 1e-5);

    // A tag whose bone the skeleton lacks has no transform.
    int bone = 0;
    Vector3 offset;
    Quaternion rotation;
    // The bone starts at 0, a valid index, so the -1 below must come from this call.
    model->getBoneOrTagTransform(4, bone, offset, rotation);
    EXPECT_EQ(bone, -1);
    position = Position3(0, Vector3(1, 2, 3));
    EXPECT_FALSE(model->getTagPosition(origin, facing, 4, 0, 1.0f, 1.0f, -1, 0, position, orientation));
    EXPECT_EQ(position.z, 3.0f);
}

}

namespace {

TEST_F(ModelPoseTest, TagEditingWritesTheListBack)
{
    model->addTag();
    // A new tag goes to the end of the list, so it takes the highest index.
    const int added = model->getNumBonesAndTags() - 1;
    EXPECT_EQ(model->getBoneName(added), "NewTag");
    model->renameTag(added, "grip");
    // The name is matched without regard to case, and the file below gets the skeleton's spelling,
    // "root".
    model->setTagBone(added, "ROOT");
    model->setTag(added, 0, Vector3(1, 2, 3), Quaternion(0, 0, 0, 1));
    // Bones are not tags: nothing changes.
    model->renameTag(1, "renamed");
    EXPECT_EQ(model->getBoneName(1), "arm");
    // The tags after the deleted one move down by one, so added no longer points at grip from here
    // on.
    model->deleteTag(model->findBoneOrTag("turnedTip"));
    EXPECT_EQ(model->findBoneOrTag("turnedTip"), -1);
    model->addTag();
    // An empty name leaves the tag without a bone; the file shows it as a pair of quotes.
    model->setTagBone(model->getNumBonesAndTags() - 1, "");
    // A tag on a bone the skeleton lacks keeps its bone's name when written.
    ASSERT_TRUE(model->writeTags());
    // Tags keep their order, numbers have six decimals, and the rotation is written with w first
    // although Quaternion takes it last.
    EXPECT_EQ(filetest::readFile(root / "Assets/Models/test.tag"),
              "tip arm 0.500000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000\n"
              "ghost nobone 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000\n"
              "grip root 1.000000 2.000000 3.000000 1.000000 0.000000 0.000000 0.000000\n"
              "NewTag \"\" 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000\n");
    // Parses the text directly, so the tags that the manager already holds cannot answer in its
    // place.
    TagsResource reread;
    const std::string written = filetest::readFile(root / "Assets/Models/test.tag");
    reread.parse(written.c_str(), int(written.size()));
    ASSERT_EQ(reread.getNumTags(), 4);
    EXPECT_EQ(reread.getTag(1)->boneName, "nobone");
    // The quotes must count as a word when read. Without them the numbers would move up one
    // column, and the position would read as (0, 0, 1).
    EXPECT_EQ(reread.getTag(3)->position, Vector3(0, 0, 0));
}

// Holds two files called one.mds, with one bone at the top and two under Models/, so the bone
// count tells which of them a model loaded. Each test supplies its own model text.
class ModelPartsTest : public ModelFixture {
protected:
    void SetUp() override
    {
        asset("one.mds", skeletonBytes({{"only", -1}}));
        asset("Models/one.mds", skeletonBytes({{"a", -1}, {"b", 0}}));
        asset("Models/two.mds", skeletonBytes({{"a", -1}, {"b", 0}, {"c", 1}}));
        startSystems(root / "Assets");
    }

    // The counter lives on across tests and gives each text a file name of its own, so a second
    // call cannot be answered with the first model. The result is good as long as the caller's
    // handle holds it.
    ModelResource* parse(const char* text, ResourceHandle& handle)
    {
        static int count = 0;
        const std::string name = "Models/m" + std::to_string(count++) + ".mdl";
        asset(name, text);
        return loadModel(name, handle);
    }
};

TEST_F(ModelPartsTest, FoldersApplyToTheKeysAfterThem)
{
    ResourceHandle first;
    ModelResource* beforeDir = parse("skeleton one.mds\ndir Models\n", first);
    ASSERT_NE(beforeDir, nullptr);
    // The skeleton key stands before the dir key, so the file at the top is used.
    EXPECT_EQ(beforeDir->getNumSkeletonBones(), 1);

    ResourceHandle second;
    ModelResource* twice = parse("dir Models/\nskeleton one.mds\nskeleton two.mds\n", second);
    ASSERT_NE(twice, nullptr);
    // The later skeleton replaces the earlier one, and two.mds has three bones.
    EXPECT_EQ(twice->getNumSkeletonBones(), 3);
    // The first skeleton was let go: a new handle holds the only reference.
    ResourceHandle mine;
    mine.loadResource("Models/one.mds");
    ResourceData record;
    ASSERT_TRUE(ResourceManager::instance()->getRecord(mine.getIndex(), record));
    // The first model still holds a one.mds, but that is the file at the top, a separate resource
    // with its own count.
    EXPECT_EQ(record.refCount, 1);
}

TEST_F(ModelPartsTest, MissingPartsAreAbsent)
{
    ResourceHandle handle;
    ModelResource* model = parse("dir Models/\nskeleton none.mds\nmesh none.mdm\ntags none.tag\nskin none.skn\n"
                                 "animations\n{\n    idle none\n    {\n    }\n}\n",
                                 handle);
    // Missing parts do not stop the model itself from loading; each part is simply null.
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getSkeleton(), nullptr);
    EXPECT_EQ(model->getMesh(), nullptr);
    EXPECT_EQ(model->getTags(), nullptr);
    EXPECT_EQ(model->getSkin(), nullptr);
    EXPECT_EQ(model->getNumSkeletonBones(), 0);
    // Here the answer is -1, while the skeleton count and the total with tags are 0. A caller that
    // loops or allocates by this number must allow for it.
    EXPECT_EQ(model->getNumBones(), -1);
    EXPECT_EQ(model->getNumBonesAndTags(), 0);
    EXPECT_EQ(model->findBoneOrTag("origin"), -1);
    EXPECT_FALSE(model->meshFitsSkeleton());
    EXPECT_EQ(model->getAnimation(0)->getNumFrames(), 0);
    Array<BonePose> pose;
    EXPECT_FALSE(model->computePose(0, 0.0f, -1, 0, pose));
    // Each of the five missing parts is reported under its full path, with .mda added for the
    // animation.
    for (const char* file : {"none.mds", "none.mdm", "none.tag", "none.skn", "none.mda"})
        EXPECT_TRUE(log->hasError(std::string("Couldn't find Models/") + file)) << file;
}

TEST_F(ModelPartsTest, FrameTextureAnimations)
{
    ResourceHandle handle;
    ModelResource* model =
        parse("type 2d\nanimations\n{\n"
              "    spin\n    {\n        baseTexture Effects/spark.tga\n        frames 12\n"
              "        directions 8\n        fps 10\n        additive\n    }\n"
              "    flat\n    {\n        baseTexture flat\n        frames 3\n        directions 1\n    }\n"
              "    empty\n    {\n        baseTexture nothing\n    }\n"
              "    huge\n    {\n        baseTexture big\n        frames 2000000000\n    }\n"
              "}\n",
              handle);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getType(), ModelType::Model2d);
    // Four animations are described and two are kept: "empty" gives no frames and "huge" asks for
    // too many.
    ASSERT_EQ(model->getNumAnimations(), 2);
    const Animation* spin = model->getAnimation(0);
    EXPECT_EQ(spin->getNumFrames(), 12);
    // 12 frames at 10 a second.
    EXPECT_FLOAT_EQ(spin->getDuration(), 1.2f);
    EXPECT_TRUE(spin->additive);
    // One texture for each direction and frame: 8 * 12 = 96.
    ASSERT_EQ(spin->frameTextures.count(), 96);
    ResourceManager* manager = ResourceManager::instance();
    // The name is built from the base, the direction and the frame number, which starts at 1.
    // Direction 7, frame 11 therefore ends in _ul_12.
    EXPECT_EQ(manager->getResourceName(spin->getFrameTexture(0, 0)), "Textures/Effects/spark_u_01.tga");
    EXPECT_EQ(manager->getResourceName(spin->getFrameTexture(7, 11)), "Textures/Effects/spark_ul_12.tga");
    EXPECT_EQ(manager->getResourceName(spin->getFrameTexture(2, 4)), "Textures/Effects/spark_r_05.tga");
    // Outside the frames: the first entry.
    EXPECT_EQ(manager->getResourceName(spin->getFrameTexture(3, 12)), "Textures/Effects/spark_u_01.tga");
    const Animation* flat = model->getAnimation(1);
    // With a single direction the name has no direction part and the direction asked for does not
    // matter. Three frames need one digit, so frame 2 is flat3.
    EXPECT_EQ(manager->getResourceName(flat->getFrameTexture(5, 2)), "Textures/flat3.tga");
    EXPECT_TRUE(log->hasError("Animation huge has 2000000000 frames"));
}

}
