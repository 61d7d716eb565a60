/*
 * Keeps, for each shader definition, its collision and sight flags and how it blends, and answers
 * lookups by shader name. Loading and parsing both end in readDefinition, which fills two maps
 * under the key from makeKey; lookups build the same key, so case, slash style and extension do
 * not matter.
 */
#include "world/ShaderKeywords.h"

#include "foundation/FileSystem.h"
#include "foundation/TextParser.h"
#include "render/ShaderFile.h"

ShaderKeywords* ShaderKeywords::instance_ = nullptr;

void ShaderKeywords::create()
{
    if (!instance_)
        instance_ = new ShaderKeywords();
}

void ShaderKeywords::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

// For example, Walls\Brick.sdr and walls/brick share the key walls/brick.
String ShaderKeywords::makeKey(const String& name)
{
    String key = name;
    FileSystem::toForwardSlashes(key);
    FileSystem::removeExtension(key);
    key.toLower();
    return key;
}

void ShaderKeywords::loadDefinitions()
{
    clear();
    ShaderFile::readAssetFiles([this](const String& name, TextParser& parser) { readDefinition(name, parser); },
                               ShaderFile::Damage::Quiet);
}

// Adds to what is already held, where loadDefinitions clears first.
void ShaderKeywords::parse(const char* text, int length)
{
    ShaderFile::readDefinitions(text, length,
                                [this](const String& name, TextParser& parser) { readDefinition(name, parser); });
}

void ShaderKeywords::readDefinition(const String& name, TextParser& parser)
{
    // Only the definition's own keys count, not its stages'; other keys and
    // their values are passed over one token at a time.
    String token;
    int flags = 0;
    int depth = 0;
    Blending blending;
    // The group is the definition's file name unless it names another.
    blending.group = name + ".sdr";
    blending.group.toLower();
    while (parser.readToken(token, true)) {
        if (token == "{") {
            ++depth;
        } else if (token == "}") {
            // Expects the definition's opening brace to be consumed already, so a closing brace at
            // depth 0 ends it.
            if (depth == 0)
                break;
            --depth;
        } else if (depth == 0 && token.compareNoCase("BlocksCollision") == 0) {
            flags |= blocksCollision;
        } else if (depth == 0 && token.compareNoCase("BlocksSight") == 0) {
            flags |= blocksSight;
        } else if (depth == 0 && token.compareNoCase("dontBlend") == 0) {
            blending.dontBlend = true;
        } else if (depth == 0 && token.compareNoCase("blendGroup") == 0) {
            if (parser.readToken(token, false)) {
                blending.group = token;
                blending.group.toLower();
            }
        }
    }
    // Both maps are written even when no keyword was found, so hasDefinition can tell a plain
    // shader from an unknown one. A later definition with the same key replaces the earlier.
    flags_[makeKey(name)] = flags;
    blending_[makeKey(name)] = blending;
}

// Gives 0 for an unknown shader as well as for one without flags.
int ShaderKeywords::getFlags(const String& shaderName) const
{
    if (shaderName.empty())
        return 0;
    auto found = flags_.find(makeKey(shaderName));
    return found == flags_.end() ? 0 : found->second;
}

bool ShaderKeywords::hasDefinition(const String& shaderName) const
{
    return !shaderName.empty() && flags_.find(makeKey(shaderName)) != flags_.end();
}

// When it returns false, out is left untouched.
bool ShaderKeywords::getBlending(const String& shaderName, Blending& out) const
{
    if (shaderName.empty())
        return false;
    auto found = blending_.find(makeKey(shaderName));
    if (found == blending_.end())
        return false;
    out = found->second;
    return true;
}
