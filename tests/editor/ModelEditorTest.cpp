// The model editor over a small model of its own: a two-bone skeleton, a
// ten-frame animation, one without frames and a tag file; frame stepping
// wraps both ways and stays at 0 without frames, tags are walked, added,
// renamed, hung on bones, and written back to the tag file.

#include <gtest/gtest.h>

#include "client/EntityClient.h"
#include "editor/ModelEditor.h"
#include "foundation/CommandSystem.h"
#include "foundation/UserVarSystem.h"
#include "tests/render/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

// Every test gets the same assets, written before the engine systems start, and drives the editor
// the way the program does: commands go in through run(), and results come back from the editor
// object or from the user variables that show its state. The variables work in both directions,
// since the model name and the typed tag and bone names are read from them at the next update().
// Tests that need a model call showModel() first, because the commands act on whatever is loaded
// and selected by then.
class ModelEditorTest : public ModelFixture {
protected:
    void SetUp() override
    {
        // The number beside each bone is its parent: root has none, so -1, and arm hangs on bone
        // 0.
        asset("Models/test.mds", skeletonBytes({{"root", -1}, {"arm", 0}}));
        std::vector<std::vector<TestKey>> swing;
        // Each frame holds one key per bone in skeleton order. The ten frames are alike, because
        // the tests count frames and never look at the pose.
        for (int f = 0; f < 10; ++f)
            swing.push_back({{Quaternion(), Vector3()}, {Quaternion(), Vector3(1, 0, 0)}});
        asset("Models/Anims/swing.mda", animationBytes(swing, 2.0f));
        // Tags are numbered after the two bones, so tip becomes index 2 and hilt index 3. The tag
        // test relies on this order.
        asset("Models/test.tag", "tip arm 0.5 0 0 1 0 0 0\nhilt root 0 0 0 1 0 0 0\n");
        // No file is written for the second animation, which gives the model an animation at index
        // 1 with no frames.
        asset("Models/test.mdl", "dir Models/\nskeleton test.mds\ntags test.tag\n"
                                 "animations\n{\n    swing Anims/swing\n    {\n    }\n"
                                 "    missing Anims/missing\n    {\n    }\n}\n");
        startSystems(root / "Assets");
        ModelEditor::create();
        editor = ModelEditor::instance();
        editor->registerCommands();
    }

    void TearDown() override
    {
        // The editor goes first, while the systems it was created on are still up.
        ModelEditor::destroy();
        ModelFixture::TearDown();
    }

    void showModel(const char* name)
    {
        // The name has to be set before update(), which picks it up. Loading runs through a queue,
        // so without the wait the tests could look at a model that is not there yet.
        UserVarSystemBase::instance()->setString("ModelEditorModel", name);
        editor->setActive(true);
        editor->update(0.0f);
        ResourceManager::instance()->waitForLoadQueue();
    }

    static String var(const char* name) { return UserVarSystemBase::instance()->getString(name); }

    // Sent as Program, because the editing commands do nothing when their origin is Typed.
    static void run(const char* line) { CommandSystem::instance()->executeCommand(line, CommandOrigin::Program); }

    // Borrowed from the singleton; TearDown frees it through ModelEditor::destroy().
    ModelEditor* editor = nullptr;
};

TEST_F(ModelEditorTest, FrameSteppingWrapsAtBothEndsOfTheAnimation)
{
    showModel("Models/test.mdl");
    ASSERT_NE(editor->getModel(), nullptr);
    ASSERT_EQ(editor->getFrameCount(), 10);
    EXPECT_EQ(var("modelEditorAnim"), "swing");
    // Playback is stopped so that only the step commands move the frame: back from 0 to 9, forward
    // to 0, then on to 1.
    run("ModelEditorStop");
    run("ModelEditorPrevFrame");
    EXPECT_EQ(editor->getModelEntity()->getAnimationFrame(), 9.0f);
    EXPECT_EQ(var("modelEditorFrame"), "9");
    run("ModelEditorNextFrame");
    EXPECT_EQ(editor->getModelEntity()->getAnimationFrame(), 0.0f);
    run("ModelEditorNextFrame");
    EXPECT_EQ(var("modelEditorFrame"), "1");
}

TEST_F(ModelEditorTest, FrameSteppingWithoutFramesStaysAtFrameZero)
{
    // No model at all, then a model whose second animation has no frames.
    for (const char* model : {"", "Models/test.mdl"}) {
        // The empty name is the round without a model: the editor is only switched on, and the
        // step to the second animation is skipped.
        if (*model)
            showModel(model);
        else
            editor->setActive(true);
        if (editor->getModel()) {
            run("ModelEditorNextAnim");
            ASSERT_EQ(editor->getAnimationIndex(), 1);
        }
        ASSERT_EQ(editor->getFrameCount(), 0) << model;
        // Wrapping back as in the ten-frame case would give count - 1, which is -1 here, so the
        // step has to leave the frame alone.
        run("ModelEditorPrevFrame");
        EXPECT_EQ(editor->getModelEntity()->getAnimationFrame(), 0.0f) << model;
        run("ModelEditorNextFrame");
        EXPECT_EQ(editor->getModelEntity()->getAnimationFrame(), 0.0f) << model;
        EXPECT_EQ(var("modelEditorFrame"), "0") << model;
    }
}

TEST_F(ModelEditorTest, TagsAreWalkedEditedAndSavedToTheTagFile)
{
    showModel("Models/test.mdl");
    ModelResource* model = editor->getModel();
    ASSERT_NE(model, nullptr);
    // Bones 0 and 1, tags 2 and 3.
    EXPECT_EQ(editor->getFirstTag(), 2);
    EXPECT_EQ(editor->getLastTag(), 3);
    EXPECT_EQ(var("ModelEditorTagName"), "tip");
    EXPECT_EQ(var("ModelEditorBoneName"), "arm");
    // Tip is the first tag, so going back wraps to the last, hilt, and going forward wraps to tip
    // again.
    run("ModelEditorPrevTag");
    EXPECT_EQ(var("ModelEditorTagName"), "hilt");
    run("ModelEditorNextTag");
    EXPECT_EQ(var("ModelEditorTagName"), "tip");

    run("ModelEditorAddTag");
    EXPECT_EQ(editor->getCurrentTag(), 4);
    EXPECT_EQ(var("ModelEditorTagName"), "NewTag");
    // Typed names reach the tag at the next frame.
    UserVarSystemBase::instance()->setString("ModelEditorTagName", "grip");
    UserVarSystemBase::instance()->setString("ModelEditorBoneName", "arm");
    editor->update(0.0f);
    EXPECT_EQ(model->getBoneName(4), "grip");

    // Two steps back from tag 4 reach tag 2, tip. Deleting it moves hilt down to 2 and grip to 3,
    // and the selection stays at index 2, which now shows hilt.
    run("ModelEditorPrevTag");
    run("ModelEditorPrevTag");
    run("ModelEditorDeleteTag");
    EXPECT_EQ(editor->getLastTag(), 3);
    EXPECT_EQ(var("ModelEditorTagName"), "hilt");

    run("ModelEditorSaveTags");
    EXPECT_EQ(filetest::readFile(root / "Assets/Models/test.tag"),
              "hilt root 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000\n"
              "grip arm 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000\n");
    // Parsing the file again shows that the saved text is in the form the loader takes, not merely
    // the expected characters.
    TagsResource reread;
    const std::string written = filetest::readFile(root / "Assets/Models/test.tag");
    reread.parse(written.c_str(), int(written.size()));
    ASSERT_EQ(reread.getNumTags(), 2);
    EXPECT_EQ(reread.getTag(1)->boneName, "arm");
}

TEST_F(ModelEditorTest, ZoomStaysInItsRangeAndTheAttachmentScaleHasNoFloor)
{
    // Zooming in lowers the value, so it ends at minZoom; fifty steps are enough to run into
    // either limit.
    for (int i = 0; i < 50; ++i)
        run("ModelEditorZoomIn");
    EXPECT_FLOAT_EQ(editor->getZoom(), ModelEditor::minZoom);
    for (int i = 0; i < 50; ++i)
        run("ModelEditorZoomOut");
    EXPECT_FLOAT_EQ(editor->getZoom(), ModelEditor::maxZoom);
    for (int i = 0; i < 21; ++i)
        run("ModelEditorScaleDown");
    EXPECT_LT(editor->getAttachmentScale(), 0.0f);
    EXPECT_EQ(var("ModelEditorAttachmentScale"), "-0.05");
}

TEST_F(ModelEditorTest, EditingCommandsAreRefusedFromTheConsole)
{
    showModel("Models/test.mdl");
    CommandSystem::instance()->executeCommand("ModelEditorAddTag", CommandOrigin::Typed);
    EXPECT_EQ(editor->getLastTag(), 3);
    // Switching the editor off is still allowed from the console, unlike adding a tag.
    CommandSystem::instance()->executeCommand("modelEditor 0", CommandOrigin::Typed);
    EXPECT_FALSE(editor->isActive());
}

}  // namespace
