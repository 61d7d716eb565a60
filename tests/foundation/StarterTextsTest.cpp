// Every translation key the engine's code writes into a text (between "$$"
// markers, or named to the key builder) has an English text in the starter
// content: otherwise a player reads the bare key, as tooltips, news and
// option lists did.

#include <gtest/gtest.h>

#include <algorithm>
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

// The "$$Key$$" keys of one line of code. A plain scan: a regular expression
// over every source file took half a minute in the sanitised build.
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
}

// The keys named to the key builder: every quoted key in its first argument,
// which may choose between keys ("a ? "KeyA" : "KeyB"") over several lines.
// Each with the offset where it stands in the code.
void keysOfBuilder(const std::string& code, std::vector<std::pair<std::string, size_t>>& keys)
{
    static const std::string builder = "buildKey(";
    for (size_t at = code.find(builder); at != std::string::npos; at = code.find(builder, at + 1)) {
        int depth = 0;
        for (size_t i = at + builder.size(); i < code.size(); ++i) {
            const char c = code[i];
            if (c == '"') {
                std::string quoted;
                size_t end = i + 1;
                for (; end < code.size() && code[end] != '"'; ++end)
                    quoted += code[end] == '\\' && end + 1 < code.size() ? code[++end] : code[end];
                // A key's stem with a suffix added ("Key" + suffix) names no key itself.
                // Closing only the parentheses opened inside the argument.
                size_t next = end + 1;
                for (int open = depth; next < code.size() && (code[next] == ' ' || (code[next] == ')' && open > 0));
                     ++next)
                    open -= code[next] == ')' ? 1 : 0;
                const bool stem = next < code.size() && code[next] == '+';
                if (!quoted.empty() && !stem && std::isalpha(static_cast<unsigned char>(quoted[0])) &&
                    std::all_of(quoted.begin(), quoted.end(), isKeyCharacter))
                    keys.emplace_back(quoted, i);
                i = end;
            } else if (c == '(') {
                ++depth;
            } else if ((c == ')' || c == ',') && depth == 0) {
                break;
            } else if (c == ')') {
                --depth;
            }
        }
    }
}

std::vector<KeyUse> keysWritten(const fs::path& file, const std::string& shown)
{
    std::vector<KeyUse> uses;
    std::ifstream in(file);
    std::string line;
    std::vector<std::string> keys;
    // The code without its comments, a line for each line, for the builder's
    // arguments that run over several lines.
    std::string code;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line.compare(first, 2, "//") == 0 || line.compare(first, 1, "*") == 0) {
            code += '\n';
            continue;
        }
        const std::string text = line.substr(0, line.find("// "));
        (code += text) += '\n';
        keys.clear();
        keysOfLine(text, keys);
        for (const std::string& key : keys)
            if (key != "lang")
                uses.push_back({key, shown + ":" + std::to_string(number)});
    }
    std::vector<std::pair<std::string, size_t>> named;
    keysOfBuilder(code, named);
    for (const auto& [key, at] : named)
        uses.push_back(
            {key, shown + ":" + std::to_string(1 + std::count(code.begin(), code.begin() + long(at), '\n'))});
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
