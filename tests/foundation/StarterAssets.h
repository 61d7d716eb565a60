#pragma once
// The starter content as tests and benchmarks read it: a file of the asset
// folder as text, the whole starter database, and the keys of a translation
// file. Plain C++, so that benchmarks can share it.

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Database.h"
#include "foundation/String.h"
#include "foundation/TextParser.h"
#include "tests/TestPaths.h"

namespace quellmoor_test {

// A file under Assets/ of the source tree; empty when it cannot be read.
inline std::string readStarterAsset(const std::string& path)
{
    std::ifstream file(std::string(quellmoor_test::sourceDir()) + "/Assets/" + path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every sub-database the starter list names, loaded in list order at its
// index and with its companion. Returns the names of the listed files that
// read empty (missing or blank), in list order, so a caller can refuse to go
// on with a starter database that is not whole; the list itself is named
// when it reads empty.
inline std::vector<std::string> loadStarterDatabase()
{
    std::vector<std::string> unread;
    const std::string listText = readStarterAsset("Database/database.dbl");
    if (listText.empty())
        unread.push_back("database.dbl");
    std::istringstream list(listText);
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string name;
        int index = -1;
        int companion = -1;
        if (!(fields >> name) || name.rfind("//", 0) == 0)
            continue;
        fields >> index;
        if (!(fields >> companion))
            companion = -1;
        const std::string text = readStarterAsset("Database/" + name);
        if (text.empty())
            unread.push_back(name);
        Database::instance()->loadSubDatabaseText(name.c_str(), index, companion, text.data(), int(text.size()));
    }
    return unread;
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

inline std::set<std::string> englishKeys()
{
    return translationKeys(readStarterAsset("Loc/English/en.trn"));
}

}  // namespace quellmoor_test
