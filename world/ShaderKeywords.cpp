#include "world/ShaderKeywords.h"

#include "foundation/FileSystem.h"
#include "foundation/TextParser.h"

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
    FileSystem* files = FileSystem::instance();
    if (!files)
        return;
    Array<String> names;
    files->listFiles("Shaders", "sdr", names, DirAssets, false, false, false, false);
    for (const String& name : names) {
        char* buffer = nullptr;
        int length = 0;
        files->readWholeFile(formatString("Shaders/%s", FileSystem::stripPath(name).c_str()), buffer, length, DirAssets);
        if (buffer)
            parse(buffer, length);
        delete[] buffer;
    }
}

void ShaderKeywords::parse(const char* text, int length)
{
    TextParser parser;
    parser.setBuffer(text, length, false);
    String name;
    String token;
    // Each definition: a name, one token taken as its "{", then keys and
    // stage blocks up to the closing "}". Unknown keys and their values are
    // passed over one token at a time.
    while (parser.readToken(name, true)) {
        if (!parser.readToken(token, true))
            break;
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
        flags_[makeKey(name)] = flags;
        blending_[makeKey(name)] = blending;
    }
}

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
