/*
 * Feeds shader definition text to parse and then checks, by name, which blocking flags were found.
 * One test covers where a keyword counts and how names are matched, the other covers text that
 * breaks off in the middle of a definition.
 */
#include "world/ShaderKeywords.h"

#include <gtest/gtest.h>

namespace {

TEST(ShaderKeywords, OnlyDefinitionLevelKeywordsCount)
{
    ShaderKeywords keywords;
    // Keywords match in any letter case, but only directly inside the definition's braces: rock
    // has both there, while grass has BlocksCollision one brace deeper and keeps flags 0.
    std::string text =
        "// ground shaders\n"
        "Textures/Ground/rock\n{\n    blocksCollision\n    BLOCKSSIGHT\n    {\n        texture a.tga\n    }\n}\n"
        "Textures/Ground/grass\n{\n    {\n        BlocksCollision\n    }\n    sort Opaque\n}\n"
        "Textures/Ground/fog { BlocksSight dontBlend }\n"
        "Textures/Ground/deep { cull None { anim 4 a.tga b.tga } BlocksCollision }\n";
    keywords.parse(text.data(), int(text.size()));
    EXPECT_EQ(keywords.getDefinitionCount(), 4);
    struct Case {
        const char* name;
        int flags;
    } cases[] = {
        {"Textures/Ground/rock", ShaderKeywords::blocksCollision | ShaderKeywords::blocksSight},
        {"textures/ground/ROCK.sdr", ShaderKeywords::blocksCollision | ShaderKeywords::blocksSight},
        {"Textures/Ground/grass.sdr", 0},
        {"Textures/Ground/fog.sdr", ShaderKeywords::blocksSight},
        {"Textures/Ground/deep.tga", ShaderKeywords::blocksCollision},
        {"Textures/Ground/none.sdr", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keywords.getFlags(c.name), c.flags) << c.name;
    // Flags of 0 fit both a definition without keywords and an unknown name, so only hasDefinition
    // tells grass from none.
    EXPECT_TRUE(keywords.hasDefinition("Textures/Ground/grass.sdr"));
    EXPECT_FALSE(keywords.hasDefinition("Textures/Ground/none.sdr"));
}

TEST(ShaderKeywords, UnfinishedTextEndsTheReading)
{
    ShaderKeywords keywords;
    for (std::string text : {"lonely", "open {", "deep { { BlocksCollision", "a { BlocksCollision"}) {
        keywords.clear();
        keywords.parse(text.data(), int(text.size()));
        EXPECT_LE(keywords.getDefinitionCount(), 1) << text;
    }
    // The last text has no closing brace, yet the keyword read before its end still counts.
    EXPECT_EQ(keywords.getFlags("a"), ShaderKeywords::blocksCollision);
}

}
