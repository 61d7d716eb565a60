#include "rules/CharacterName.h"

#include "foundation/FileSystem.h"

namespace character_name {

bool isAcceptable(const String& name)
{
    if (name.empty() || name.size() > size_t(maxLength))
        return false;
    for (char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Quotes would end the quoted notifications that carry the name,
        // control characters break lines, '^' starts a text code and '\'
        // escapes what follows it.
        if (c < 32 || c == 127 || c == '"' || c == 0x93 || c == 0x94 || c == '^' || c == '\\')
            return false;
    }
    // Placeholder markers would be expanded as translation keys or arguments.
    if (name.find("$$") >= 0 || name.find("##") >= 0 || name.find("@@") >= 0)
        return false;
    // The character's files are named after it: a name that would lose
    // characters on the way would share another character's files.
    return FileSystem::isCleanFileName(name);
}

}  // namespace character_name
