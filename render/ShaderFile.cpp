/*
 * Walks shader definition text and hands each name, with the parser standing inside the body, to a
 * callback that must read through the closing brace. The folder walk takes one file at a time,
 * checks it for damage before parsing, and frees the text once its callbacks have run, so a
 * callback has to copy what it keeps.
 */
#include "render/ShaderFile.h"

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/TextCheck.h"
#include "foundation/TextParser.h"

namespace ShaderFile {

void readDefinitions(const char* text, int length, const DefinitionReader& read)
{
    TextParser parser;
    parser.setBuffer(text, length, false);
    String name;
    String opening;
    while (parser.readToken(name, true)) {
        // Whatever follows the name is taken as its "{".
        if (!parser.readToken(opening, true))
            break;
        read(name, parser);
    }
}

void readAssetFiles(const DefinitionReader& read, Damage told)
{
    FileSystem* files = FileSystem::instance();
    if (!files)
        return;
    Array<String> names;
    files->listFiles("Shaders", "sdr", names, DirAssets, false, false, false, false);
    for (const String& name : names) {
        char* buffer = nullptr;
        int length = 0;
        // The listed name is cut to its last part and put under Shaders again, so it may come with
        // or without a folder.
        const String path = formatString("Shaders/%s", FileSystem::stripPath(name).c_str());
        files->readWholeFile(path, buffer, length, DirAssets);
        const String damage = buffer ? findTextDamage(buffer, length) : String();
        if (!damage.empty()) {
            if (told == Damage::Told)
                logError("Shader file %s is damaged and was not read: %s\n", path.c_str(), damage.c_str());
        } else if (buffer) {
            readDefinitions(buffer, length, read);
        }
        delete[] buffer;
    }
}

}  // namespace ShaderFile
