// The starter menus of the two editors: each window and dialog the editors
// push is there, the widgets they look up by name have the right class, no
// key is unknown, and every text key has an English text.

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/TestPaths.h"
#include "tests/ui/UiFixture.h"
#include "ui/UIDropDown.h"
#include "ui/UITextureList.h"

namespace quellmoor_test {
namespace {

// A file that cannot be opened gives an empty string, not an error, so callers have to notice it
// themselves: the first test asserts on it, the second relies on its final count.
std::string readAsset(const std::string& name)
{
    std::ifstream in(std::string(sourceDir()) + "/Assets/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each name serves twice, as the file, such as "UI/Editor.mnu", and as the name the loaded menu
// must report. Both tests walk this list, so a window left out here is checked by neither.
const char* const menuNames[] = {
    "Editor",
    "EditorExitConfirm",
    "EditorOpenConfirm",
    "EditorNewConfirm",
    "EditorPickArea",
    "EditorPickBlock",
    "EditorTextures",
    "EditorPickObjectDir",
    "EditorNewConnection",
    "EditorDeleteConnection",
    "EditorSaveAs",
    "ModelEditor",
    "ModelEditorPickDir",
    "ModelEditorPickAttachmentDir",
};

class EditorMenusTest : public UiFixture {};

TEST_F(EditorMenusTest, EveryWindowAndDialogLoadsWithTheWidgetsTheEditorsLookUp)
{
    for (const char* name : menuNames) {
        const std::string text = readAsset(std::string("UI/") + name + ".mnu");
        ASSERT_FALSE(text.empty()) << name;
        UIMenu* menu = load(std::string(name) + ".mnu", text);
        ASSERT_NE(menu, nullptr) << name;
        EXPECT_EQ(menu->getName(), name);
    }
    for (const std::string& line : logLines)
        EXPECT_EQ(line.find("Unknown"), std::string::npos) << line;
    // The cast gives null for a missing widget as well as for one of another class, so one check
    // covers both.
    EXPECT_NE(dynamic_cast<UITextureList*>(ui->findWidgetInMenu("Editor", "TextureList")), nullptr);
    EXPECT_NE(dynamic_cast<UITextureList*>(ui->findWidgetInMenu("Editor", "ObjectList")), nullptr);
    EXPECT_NE(dynamic_cast<UITextureList*>(ui->findWidgetInMenu("ModelEditor", "ModelList")), nullptr);
    EXPECT_NE(dynamic_cast<UITextureList*>(ui->findWidgetInMenu("ModelEditor", "AttachmentModelList")), nullptr);
    EXPECT_NE(dynamic_cast<UIDropDownBox*>(ui->findWidgetInMenu("ModelEditor", "BoneNameDropDownBox")), nullptr);
}

TEST_F(EditorMenusTest, EveryTextKeyOfTheEditorMenusHasAnEnglishText)
{
    std::set<std::string> keys;
    std::istringstream translations(readAsset("Loc/English/ui.trn"));
    // The key is everything before the first space; a line without a space goes in whole.
    for (std::string line; std::getline(translations, line);)
        keys.insert(line.substr(0, line.find(' ')));
    // "$$Save$$" is looked up as "Save". Only letters and digits match, so a key with an
    // underscore would be passed over, not reported.
    const std::regex key(R"(\$\$([A-Za-z0-9]+)\$\$)");
    int checked = 0;
    for (const char* name : menuNames) {
        const std::string text = readAsset(std::string("UI/") + name + ".mnu");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), key); it != std::sregex_iterator(); ++it) {
            ++checked;
            EXPECT_TRUE(keys.count((*it)[1].str())) << name << ": " << (*it)[1].str();
        }
    }
    // Without this floor the test would pass with nothing checked, for instance if the menus could
    // not be read.
    EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace quellmoor_test
