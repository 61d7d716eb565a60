// Damaged text assets (fonts, models, shader files): each is told in one
// error line with its path and what is wrong, and loads as a missing one
// does; the starter content shows none of these signs.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "foundation/TextCheck.h"
#include "render/FontResource.h"
#include "render/ShaderSystem.h"
#include "tests/TestPaths.h"
#include "tests/render/model/ModelTestSupport.h"

using namespace modeltest;
namespace fs = std::filesystem;

namespace {

// Tests read the starter files from the source tree and write their copies or damaged versions
// through asset(), so this folder is only ever read here.
const std::string starterAssets = std::string(quellmoor_test::sourceDir()) + "/Assets";

std::string starterFile(const std::string& name)
{
    return filetest::readFile(starterAssets + "/" + name);
}

// The fixed seed gives the same bytes on every run and platform, because the output of
// std::mt19937 is laid down by the standard. Masking with 255 keeps the low eight bits, so zero
// and control bytes turn up among the letters.
std::string randomBytes(size_t count)
{
    std::mt19937 random(59u);
    std::string bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(char(random() & 255u));
    return bytes;
}

// A count of zero or less gives an empty string.
std::string repeat(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Counts lines and not occurrences: a line holding the text twice counts once. An empty text is
// found in every line.
int countErrors(ModelLog& log, const std::string& text)
{
    int count = 0;
    for (const std::string& line : log.errors())
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

class DamagedTextAssetsTest : public ModelFixture {
protected:
    void SetUp() override
    {
        startSystems(root / "Assets");
        registerFontProcessor();
    }
};

TEST_F(DamagedTextAssetsTest, EachDamagedFontOrModelIsToldOnceAndLoadsAsMissing)
{
    const std::string font = starterFile("Fonts/default.fnt");
    const std::string model = starterFile("Models/Characters/warden.mdl");
    // This list holds 300 numbers, while the cases below with a complete list have 256. The reader
    // therefore meets another number where the closing brace is due, and says the brace is
    // missing.
    std::string manyIndexes = "size 16\ncharIndexes {\n";
    for (int i = 0; i < 300; ++i)
        manyIndexes += "1 ";
    manyIndexes += "}\ncharData {\n0 0 1 1 8 8\n}\n";
    struct Case {
        const char* file;
        std::string contents;
        const char* reason;
    };
    const Case cases[] = {
        {"Fonts/cut.fnt", font.substr(0, 11), "\"size\" is missing"},
        {"Fonts/cutAfterSize.fnt", "size 16\ncha", "\"charIndexes\" is missing"},
        {"Fonts/hugeSize.fnt", "size 2000000000\ncharIndexes {\n" + repeat("-1 ", 256) + "\n}\ncharData {\n}\n",
         "a font size of 2000000000"},
        {"Fonts/manyIndexes.fnt", manyIndexes, "\"}\" is missing"},
        {"Fonts/hugeGlyph.fnt",
         "size 16\ncharIndexes {\n" + repeat("0 ", 256) + "\n}\ncharData {\n0 0 1 1 99999999 8\n}\n",
         "glyph 0 is 99999999 by 8 pixels"},
        {"Fonts/noise.fnt", randomBytes(4000), "is not text"},
        {"Models/noise.mdl", randomBytes(4000), "is not text"},
        {"Models/braces.mdl", repeat("{\n", 200000), "braces nested deeper than 64 at line 65"},
        {"Models/oneBraceToken.mdl", std::string(200000, '{'), "a token longer than 4096"},
        {"Models/cut.mdl", model.substr(0, model.size() / 3), "braces still open"},
        {"Models/longKey.mdl", "type 3d\n" + std::string(300000, 'k') + " 1\n", "a token longer than 4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        asset(c.file, c.contents);
        // The log keeps growing over the cases, so each one is measured against the count it
        // started with.
        const size_t before = log->errors().size();
        ResourceHandle handle;
        handle.loadResource(c.file);
        // Neither the handle nor the log is looked at until the queue is empty, since a load may
        // still be waiting there.
        ResourceManager::instance()->waitForLoadQueue();
        EXPECT_EQ(handle.getResource(), nullptr);
        // The reference taken below points into this local copy, so it stays valid whatever is
        // logged later.
        const std::vector<std::string> errors = log->errors();
        // This has to be an ASSERT: back() on an empty vector would be undefined if the first case
        // logged nothing.
        ASSERT_EQ(errors.size(), before + 1);
        const std::string& line = errors.back();
        EXPECT_NE(line.find(std::string(c.file) + " is damaged and was not loaded: "), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    }
    // The same readers take the starter files whole.
    for (const char* file : {"Fonts/default.fnt", "Models/Characters/warden.mdl"}) {
        // The starter file is written under its own path, so the search for that path in the log
        // finds any complaint about it.
        asset(file, starterFile(file));
        ResourceHandle handle;
        handle.loadResource(file);
        ResourceManager::instance()->waitForLoadQueue();
        EXPECT_NE(handle.getResource(), nullptr) << file;
        EXPECT_EQ(countErrors(*log, file), 0) << file;
    }
}

TEST_F(DamagedTextAssetsTest, DamagedShaderFilesAreLeftOutAndTheOthersRead)
{
    const std::string town = starterFile("Shaders/GroundTown.sdr");
    asset("Shaders/Braces.sdr", repeat("{", 200000));
    asset("Shaders/BraceLines.sdr", repeat("{\n", 200000));
    asset("Shaders/Cut.sdr", town.substr(0, town.size() / 3));
    asset("Shaders/Quote.sdr", "Shaders/Quoted\n{\n    {\n        texture \"Textures/a");
    asset("Shaders/Whole.sdr", "Shaders/Whole\n{\n    {\n        texture Textures/whole.tga\n    }\n}\n");
    // The files must be on disk before this point. The errors are checked right after these calls
    // with no further load, so the reading happens inside them.
    ShaderSystem::create();
    ShaderSystem::instance()->registerCommands();
    const ShaderSystem& system = *ShaderSystem::instance();
    struct Case {
        const char* file;
        const char* reason;
    };
    // An empty reason matches whatever follows the colon, but the fixed start of the message is
    // still required.
    const Case cases[] = {
        {"Shaders/Braces.sdr", "a token longer than 4096 characters at line 1"},
        {"Shaders/BraceLines.sdr", "braces nested deeper than 64 at line 65"},
        // Where a third of the file ends decides what is told.
        {"Shaders/Cut.sdr", ""},
        {"Shaders/Quote.sdr", "it ends inside the quote opened at line 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(countErrors(*log, std::string("Shader file ") + c.file + " is damaged and was not read: " + c.reason),
                  1);
        // The first check finds the full message once and this one finds the path once, so the
        // damage line is the only line about that file.
        EXPECT_EQ(countErrors(*log, c.file), 1);
    }
    // Nothing of a damaged file is kept; a whole one is read.
    EXPECT_EQ(system.findDefinition("Shaders/Quoted"), nullptr);
    // A brace read as a shader name would leave a definition called "{", which is what the two
    // brace files could produce.
    EXPECT_EQ(system.findDefinition("{"), nullptr);
    EXPECT_EQ(system.findDefinition("Shaders/GroundTownPath"), nullptr);
    const ShaderDefinition* whole = system.findDefinition("Shaders/Whole");
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->stages.size(), 1u);
    EXPECT_EQ(whole->stages[0]->textureName, String("Textures/whole.tga"));
    // The system is a single shared instance, so it is taken down here and the next test starts
    // without its definitions.
    ShaderSystem::destroy();
}

// No starter text asset shows a sign of damage, so none is left out.
TEST(TextCheck, StarterTextAssetsShowNoDamage)
{
    // Without this count the test would also pass over a folder in which no extension matches.
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(starterAssets)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".fnt" && extension != ".mdl" && extension != ".sdr" && extension != ".mnu")
            continue;
        const std::string text = filetest::readFile(entry.path().string());
        TextCheckLimits limits;
        // Menu files are checked for the other signs only; their braces are not counted.
        limits.braces = extension != ".mnu";
        EXPECT_EQ(findTextDamage(text.data(), int(text.size()), limits), String()) << entry.path();
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

TEST(TextCheck, SignsOfDamage)
{
    // The text is a std::string because some cases hold zero bytes, at which a plain C string
    // would end.
    struct Case {
        std::string text;
        const char* damage;  // "" for none
    };
    // The limits are tested on both sides: 4096 characters pass and 4097 do not, 64 nested braces
    // pass and the 65th does not. In "{a} {" the first three characters are one token, so only the
    // last brace counts and 1 is still open. The last case starts with the bytes FF FE, the UTF-16
    // byte order mark, and passes although it holds the same zero byte that is refused further up.
    const Case cases[] = {
        {"a \"quoted // not a comment\" b /* a { comment */ { } // }", ""},
        {"say \"it's \\\"fine\\\"\"\n", ""},
        // A quote ends at its line's end; only the text's end inside one is damage.
        {"a \"open\nb { }", ""},
        {"a \"open", "it ends inside the quote opened at line 1"},
        {"a\n/* open", "it ends inside the comment opened at line 2"},
        {"a\n}\n", "a closing brace with none open at line 2"},
        {"a { b {\n", "it is cut short: 2 braces still open at its end"},
        {"{a} {", "it is cut short: 1 braces still open at its end"},
        {"x\n\x01", "byte 0x01 at line 2 is not text"},
        {std::string("a\0b", 3), "byte 0x00 at line 1 is not text"},
        {std::string(4096, 'k'), ""},
        {std::string(4097, 'k'), "a token longer than 4096 characters at line 1"},
        {"\"" + std::string(5000, 'q') + "\"", "a token longer than 4096 characters at line 1"},
        {repeat("{ ", 64) + repeat("} ", 64), ""},
        {repeat("{\n", 65), "braces nested deeper than 64 at line 65"},
        // Braces count only as tokens of their own.
        {"a{ }b {}", ""},
        {"\xff\xfe" + std::string("a\0b", 3), ""},
    };
    for (const Case& c : cases) {
        // Some texts are thousands of characters long, so the trace shows the first 60.
        SCOPED_TRACE(c.text.substr(0, 60));
        EXPECT_EQ(findTextDamage(c.text.data(), int(c.text.size())), String(c.damage));
    }
    TextCheckLimits noBraces;
    // With brace counting on, this text would be told as cut short with one brace open.
    noBraces.braces = false;
    EXPECT_EQ(findTextDamage("Widget { cut", 12, noBraces), String());
}

}  // namespace
