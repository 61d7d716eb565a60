#pragma once
// The starter content as tests read it: a file of the asset folder as text,
// and the keys of a translation file.

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "foundation/String.h"
#include "foundation/TextParser.h"

namespace quellmoor_test {

// A file under Assets/ of the source tree; empty when it cannot be read.
inline std::string readStarterAsset(const std::string& path)
{
    std::ifstream file(std::string(QUELLMOOR_SOURCE_DIR) + "/Assets/" + path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The keys of a translation file's text, read as the program reads them.
inline std::set<std::string> translationKeys(const std::string& text)
{
    std::set<std::string> keys;
    TextParser parser;
    parser.setBuffer(text.data(), int(text.size()), true);
    String key;
    String value;
    while (parser.readToken(key, true)) {
        keys.insert(key.c_str());
        parser.readToken(value, false);
    }
    return keys;
}

inline std::set<std::string> englishKeys() { return translationKeys(readStarterAsset("Loc/English/en.trn")); }

}  // namespace quellmoor_test
