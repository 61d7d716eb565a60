// The starter models: the program that makes them gives the committed files
// again, and every one of them loads with no display, with what the server
// reads of it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/TestPaths.h"
#include "tests/render/MadeFiles.h"
#include "tests/render/model/ModelTestSupport.h"

using namespace modeltest;
namespace fs = std::filesystem;

namespace {

const std::string assetFolder = std::string(quellmoor_test::sourceDir()) + "/Assets";

using quellmoor_test::readTree;

// The program writes into a temporary folder, so the committed files are only read. An exit status
// other than 0 ends the test before half-written output could be compared.
TEST(StarterModels, TheProgramWritesTheCommittedFiles)
{
    filetest::TempFolder out;
    const std::string command = std::string(quellmoor_test::modelMaker()) + " " + out.path() + "/Models";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto made = readTree(out.path() + "/Models");
    const auto committed = readTree(assetFolder + "/Models");
    // Catches a run that reports success but writes nothing.
    ASSERT_FALSE(made.empty());
    quellmoor_test::expectMadeFilesAreCommitted(made, committed);
}

// Names have the form the game loads, with forward slashes on every platform and the subfolder
// kept, as in Models/Objects/chest.mdl. The set sorts them, so the models are visited in the same
// order whatever order the directory gives.
std::set<std::string> modelFiles()
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(assetFolder + "/Models"))
        if (entry.path().extension() == ".mdl")
            names.insert("Models/" + fs::relative(entry.path(), assetFolder + "/Models").generic_string());
    return names;
}

// Gathers names from the fixed list and from the definitions and checks each against the files on
// disk. No model is loaded here.
TEST(StarterModels, EveryNamedModelExists)
{
    std::set<std::string> wanted = {
        // Effects the game places by name.
        "Models/Effects/teleport.mdl",        "Models/Effects/fireExplosion.mdl",
        "Models/Effects/iceExplosion.mdl",    "Models/Effects/lightningExplosion.mdl",
        "Models/Effects/poisonExplosion.mdl", "Models/Effects/lightningSource.mdl",
        "Models/Effects/lightningDest.mdl",   "Models/Effects/lightningBoltExplosionWeather.mdl",
    };
    // Every model the definitions name, as the entities load it.
    for (const auto& entry : fs::directory_iterator(assetFolder + "/Database")) {
        if (entry.path().extension() != ".gdb")
            continue;
        std::istringstream lines(filetest::readFile(entry.path().string()));
        std::string key, value;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            // Only the first word after the key counts, and the key is matched exactly. The value
            // is relative to Models and carries the extension, so Objects/door.mdl becomes
            // Models/Objects/door.mdl.
            if (words >> key >> value && (key == "ModelName" || key == "RandomModelName"))
                wanted.insert("Models/" + value);
        }
    }
    const std::set<std::string> present = modelFiles();
    // The list above has eight names, so a ninth proves that the definitions added something.
    EXPECT_GT(wanted.size(), 8u);
    for (const std::string& name : wanted)
        EXPECT_TRUE(present.count(name)) << name;
}

// The entries of the starter definitions as key and value lines, by entry name.
std::map<std::string, std::multimap<std::string, std::string>> definitionEntries()
{
    // A multimap keeps every line of a repeated key. An entry whose block holds no key with a
    // value gets no place in the map at all.
    std::map<std::string, std::multimap<std::string, std::string>> entries;
    for (const auto& file : fs::directory_iterator(assetFolder + "/Database")) {
        if (file.path().extension() != ".gdb")
            continue;
        std::istringstream lines(filetest::readFile(file.path().string()));
        // last is the newest word seen outside a block, and current is the entry whose block is
        // open. A line with an entry's name sets last, the { below it copies that to current, and
        // } empties current, which means outside again.
        std::string last, current;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string key, value;
            // Blank lines and comment lines are skipped; rfind from position 0 tests for a prefix.
            if (!(words >> key) || key.rfind("//", 0) == 0)
                continue;
            if (key == "{") {
                current = last;
            } else if (key == "}") {
                current.clear();
            } else if (current.empty()) {
                last = key;
            } else if (words >> value) {
                entries[current].emplace(key, value);
            }
        }
    }
    return entries;
}

// A shot nobody can see hurts a player from nowhere: whatever a skill or a
// creature fires is drawn.
TEST(StarterModels, EveryProjectileFiredHasAModel)
{
    // Collects what the three keys name, then follows each projectile's Base chain until an entry
    // gives a ModelName.
    const auto entries = definitionEntries();
    std::set<std::string> fired;
    for (const auto& [name, keys] : entries)
        for (const auto& [key, value] : keys)
            if (key == "Projectile" || key == "ProjName" || key == "ProjectileExtra")
                fired.insert(value);
    // Without this, a misread database would give an empty set and the loop below would pass with
    // nothing checked.
    EXPECT_GE(fired.size(), 3u);
    for (const std::string& name : fired) {
        std::string model, at = name;
        // An entry's own ModelName comes before its base's, and the search moves to Base only when
        // the entry has none. The limit of eight entries ends a chain that loops back on itself.
        for (int depth = 0; model.empty() && !at.empty() && depth < 8; ++depth) {
            const auto entry = entries.find(at);
            if (entry == entries.end())
                break;
            const auto found = entry->second.find("ModelName");
            if (found != entry->second.end())
                model = found->second;
            const auto base = entry->second.find("Base");
            at = base != entry->second.end() ? base->second : std::string();
        }
        // A separate check, so that a misspelt name is told apart from an entry with no model in
        // its chain.
        EXPECT_TRUE(entries.count(name)) << name << " has no entry";
        EXPECT_FALSE(model.empty()) << name << " names no model";
    }
}

class StarterModelLoad : public ModelFixture {
protected:
    // Runs before each test of this fixture, so the systems are up before the first loadModel.
    void SetUp() override { startSystems(assetFolder); }
};

TEST_F(StarterModelLoad, EveryModelLoadsWithWhatTheServerReads)
{
    const std::set<std::string> names = modelFiles();
    ASSERT_GT(names.size(), 20u);
    const Matrix3x3 facing = [] {
        Matrix3x3 m;
        m.setIdentity();
        return m;
    }();
    // An ASSERT ends the whole test at the first broken model, while an EXPECT lets the loop go on
    // to the next. The trace adds the model's name to either message.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ResourceHandle handle;
        ModelResource* model = loadModel(name, handle);
        ASSERT_NE(model, nullptr);
        const SkeletonResource* skeleton = model->getSkeleton();
        const MeshResource* mesh = model->getMesh();
        const Skin* skin = model->getSkin();
        ASSERT_NE(skeleton, nullptr);
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(skin, nullptr);
        ASSERT_NE(model->getTags(), nullptr);
        EXPECT_TRUE(model->meshFitsSkeleton());
        // A mesh surface finds its shader by id, so each id in the mesh needs an entry in the
        // skin.
        for (int s = 0; s < mesh->getNumSurfaces(); ++s)
            EXPECT_NE(const_cast<Skin*>(skin)->findSurface(mesh->getSurface(s)->id), nullptr) << "surface " << s;

        ASSERT_GT(model->getNumAnimations(), 0);
        for (int a = 0; a < model->getNumAnimations(); ++a) {
            const Animation* animation = model->getAnimation(a);
            SCOPED_TRACE(animation->name);
            const AnimationResource* file = animation->getAnimationResource();
            ASSERT_NE(file, nullptr);
            EXPECT_GT(file->getNumFrames(), 0);
            EXPECT_EQ(file->getNumBones(), skeleton->getNumBones());
            EXPECT_TRUE(file->hasBounds());
            Array<BonePose> pose;
            // Samples half a frame past the last whole frame: with 10 frames that is 9.5, beyond
            // frame 9, the last one in the file.
            EXPECT_TRUE(model->computePose(a, float(file->getNumFrames()) - 0.5f, a, 0.0f, pose));
        }
        const int origin = model->findBoneOrTag("origin");
        // Tags are numbered after the bones, so an index of at least the bone count means that a
        // tag was found and not a bone of that name.
        EXPECT_GE(origin, skeleton->getNumBones());
        Position3 position;
        Matrix3x3 orientation;
        // The model stands at zero with an identity facing, so the height checked below is the
        // tag's own.
        EXPECT_TRUE(model->getTagPosition(Position3(0, Vector3()), facing, origin, 0, 0.0f, 1.0f, -1, 0, position,
                                          orientation));
        EXPECT_NEAR(position.z, 0.0f, 0.01f);
    }
    // The message is built only when the check fails, so front is not called on an empty list.
    EXPECT_TRUE(log->errors().empty()) << log->errors().front();
}

TEST_F(StarterModelLoad, CreaturesCarryTheirTimings)
{
    const char* const creatures[] = {"Models/Characters/warden.mdl", "Models/Monsters/fenHound.mdl",
                                     "Models/Monsters/mireShambler.mdl", "Models/Monsters/marshWisp.mdl"};
    for (const char* name : creatures) {
        SCOPED_TRACE(name);
        ResourceHandle handle;
        ModelResource* model = loadModel(name, handle);
        ASSERT_NE(model, nullptr);
        for (const char* wanted : {"idle", "walk", "walkSlow", "attack", "dying", "dead", "fall"})
            EXPECT_GE(model->findAnimation(wanted), 0) << wanted;
        const Animation* attack = model->getAnimation(model->findAnimation("attack"));
        EXPECT_TRUE(attack->matchAttackSpeed);
        // A rate of 0 asks for the animation's own. The time must be above 0 because a missing
        // marker reads as frame 0, and below the duration so that the marker comes before the
        // animation ends.
        for (const char* marker : {"attackMarker", "skillMarker"}) {
            const float time = attack->getCommandTime(marker, 0.0f);
            EXPECT_GT(time, 0.0f) << marker;
            EXPECT_LT(time, attack->getDuration()) << marker;
        }
        const Animation* walk = model->getAnimation(model->findAnimation("walk"));
        const Animation* walkSlow = model->getAnimation(model->findAnimation("walkSlow"));
        EXPECT_TRUE(walk->matchMoveSpeed);
        EXPECT_GT(walkSlow->getMoveSpeed(), 0.0f);
        EXPECT_GT(walk->getMoveSpeed(), walkSlow->getMoveSpeed());
        EXPECT_FLOAT_EQ(model->getAnimation(model->findAnimation("idle"))->getMoveSpeed(), 0.0f);
    }

    ResourceHandle handle;
    ModelResource* warden = loadModel("Models/Characters/warden.mdl", handle);
    ASSERT_NE(warden, nullptr);
    for (const char* wanted : {"attackOneHand", "attackOneHandWithShield", "attackTwoHand", "attackBow", "idleBow",
                               "walkBow", "idleStealth", "dyingBow", "throwItem", "jump"})
        EXPECT_GE(warden->findAnimation(wanted), 0) << wanted;
    for (const char* tag : {"tag_head", "tag_helmet", "tag_hip", "tag_relic", "tag_rightHand", "tag_leftHand"})
        EXPECT_GE(warden->findBoneOrTag(tag), warden->getNumSkeletonBones()) << tag;
    // An eighth of a unit a frame at 20 frames a second.
    EXPECT_FLOAT_EQ(warden->getAnimation(warden->findAnimation("walk"))->getMoveSpeed(), 2.5f);
    const Animation* jump = warden->getAnimation(warden->findAnimation("jump"));
    // These are frame numbers, not seconds: 3 and 9 put six frames between the two markers.
    EXPECT_EQ(jump->findCommandFrame("startMarker"), 3);
    EXPECT_EQ(jump->findCommandFrame("endMarker"), 9);
    EXPECT_GT(warden->getAnimation(warden->findAnimation("throwItem"))->getCommandTime("skillMarker", 0), 0.0f);
}

TEST_F(StarterModelLoad, ObjectsCarryCollisionAndLight)
{
    struct Case {
        const char* name;
        int columns;
        int rows;
        std::vector<const char*> animations;
    };
    // Columns and rows are those of the unturned grid, so the door is a single row of four cells.
    const Case cases[] = {
        {"Models/Objects/chest.mdl", 4, 4, {"closed", "opening", "open", "break", "broken"}},
        {"Models/Objects/door.mdl", 4, 1, {"closed", "opening", "open", "closing", "breaking", "broken"}},
        {"Models/Objects/gate.mdl", 4, 4, {"idle", "active"}},
        {"Models/Objects/torch.mdl", 1, 1, {"idle", "off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceHandle handle;
        ModelResource* model = loadModel(c.name, handle);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->getCollisionColumns(), c.columns);
        EXPECT_EQ(model->getCollisionRows(), c.rows);
        for (const char* animation : c.animations)
            EXPECT_GE(model->findAnimation(animation), 0) << animation;
    }
    ResourceHandle handle;
    ModelResource* chest = loadModel("Models/Objects/chest.mdl", handle);
    ASSERT_NE(chest, nullptr);
    // The chest's grid is four by four, but not all of it blocks: the corner is free and an inner
    // cell is set.
    EXPECT_TRUE(chest->isCollisionCellSet(1, 1));
    EXPECT_FALSE(chest->isCollisionCellSet(0, 0));
    // handle is used again for the torch and then for the door, so everything asked of one model
    // comes before the next load.
    ModelResource* torch = loadModel("Models/Objects/torch.mdl", handle);
    ASSERT_NE(torch, nullptr);
    EXPECT_GT(torch->getSettings().lightIntensity, 0.0f);
    EXPECT_FLOAT_EQ(torch->getSettings().lightColor.r, 1.0f);
    EXPECT_FLOAT_EQ(torch->getSettings().lightColor.g, 0.7f);
    ModelResource* door = loadModel("Models/Objects/door.mdl", handle);
    ASSERT_NE(door, nullptr);
    EXPECT_TRUE(door->getSettings().blocksSight);
}

}
