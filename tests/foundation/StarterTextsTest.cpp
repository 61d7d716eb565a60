// Every translation key the engine's code writes into a text (between "$$"
// markers, or named to the key builder) has an English text in the starter
// content: otherwise a player reads the bare key, as tooltips, news and
// option lists did.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/foundation/StarterAssets.h"

namespace quellmoor_test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> allEnglishKeys()
{
    std::set<std::string> keys;
    const fs::path folder = fs::path(sourceDir()) / "Assets/Loc/English";
    for (const auto& file : fs::directory_iterator(folder))
        if (file.path().extension() == ".trn")
            keys.merge(translationKeys(readStarterAsset("Loc/English/" + file.path().filename().string())));
    return keys;
}

// Where a key stands in a line of code, or empty when the line holds none;
// comments and the language marker of paths are not texts.
struct KeyUse {
    std::string key;
    std::string where;
};

bool isKeyCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The keys of one line of code: "$$Key$$" and buildKey("Key". A plain scan:
// a regular expression over every source file took half a minute in the
// sanitised build.
void keysOfLine(const std::string& code, std::vector<std::string>& keys)
{
    for (size_t at = code.find("$$"); at != std::string::npos; at = code.find("$$", at + 2)) {
        size_t end = at + 2;
        while (end < code.size() && isKeyCharacter(code[end]))
            ++end;
        if (end > at + 2 && code.compare(end, 2, "$$") == 0 && std::isalpha(static_cast<unsigned char>(code[at + 2]))) {
            keys.push_back(code.substr(at + 2, end - at - 2));
            at = end;
        }
    }
    static const std::string builder = "buildKey(\"";
    for (size_t at = code.find(builder); at != std::string::npos; at = code.find(builder, at + 1)) {
        const size_t begin = at + builder.size();
        size_t end = begin;
        while (end < code.size() && isKeyCharacter(code[end]))
            ++end;
        if (end > begin && end < code.size() && code[end] == '"')
            keys.push_back(code.substr(begin, end - begin));
    }
}

std::vector<KeyUse> keysWritten(const fs::path& file, const std::string& shown)
{
    std::vector<KeyUse> uses;
    std::ifstream in(file);
    std::string line;
    std::vector<std::string> keys;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line.compare(first, 2, "//") == 0 || line.compare(first, 1, "*") == 0)
            continue;
        keys.clear();
        keysOfLine(line.substr(0, line.find("// ")), keys);
        for (const std::string& key : keys)
            if (key != "lang")
                uses.push_back({key, shown + ":" + std::to_string(number)});
    }
    return uses;
}

TEST(StarterTextsTest, EveryKeyTheCodeWritesHasAnEnglishText)
{
    const std::set<std::string> english = allEnglishKeys();
    ASSERT_GT(english.size(), 500u) << "the English texts did not read";
    const fs::path root = sourceDir();
    std::set<std::string> missing;
    int files = 0;
    for (const auto& folder : fs::directory_iterator(root)) {
        const std::string name = folder.path().filename().string();
        if (!folder.is_directory() || name.empty() || name[0] == '.' || name == "tests" || name == "build" ||
            name == "bench" || name == "scripts" || name == "Assets" || name == "User" || name == "docs")
            continue;
        for (const auto& file : fs::recursive_directory_iterator(folder.path())) {
            const std::string extension = file.path().extension().string();
            if (extension != ".cpp" && extension != ".h")
                continue;
            ++files;
            for (const KeyUse& use : keysWritten(file.path(), fs::relative(file.path(), root).string()))
                if (!english.count(use.key))
                    missing.insert(use.key + " (" + use.where + ")");
        }
    }
    EXPECT_GT(files, 300);
    EXPECT_EQ(missing, std::set<std::string>());
}

}  // namespace
}  // namespace quellmoor_test
