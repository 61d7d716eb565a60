// Save files and messages name definitions: a save file by entry name, so it
// survives a database loaded in another order; a message by number, which
// both ends agree on because they loaded the same database.

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"

bool GameRules::checkSaveVersion(int version, const String& fileName) const
{
    if (version <= saveFormatVersion)
        return true;
    // Refused, not fatal: the player keeps the program and the other saves.
    logError("Save game is either corrupt or from a newer version than the game: %s\n", fileName.c_str());
    return false;
}

void GameRules::writeEntryRef(int entryId, bool toFile, PackedData& stream) const
{
    if (!toFile) {
        stream.writeInt(entryId, 32);
        return;
    }
    const Database* database = Database::instance();
    const DatabaseEntry* entry = database ? database->getEntryById(entryId) : nullptr;
    stream.writeString(entry ? entry->getName() : String());
}

DatabaseEntry* GameRules::readEntryRef(PackedData& stream, bool fromFile, int fileVersion) const
{
    Database* database = Database::instance();
    if (fromFile && fileVersion >= firstNamedReferenceVersion) {
        const String name = stream.readString();
        if (name.empty() || !database)
            return nullptr;
        return database->getEntry(name);
    }
    const int id = stream.readInt(32);
    if (id == -1 || !database)
        return nullptr;
    return database->getEntryById(id);
}

void GameRules::writeMonsterTypeRef(const MonsterType* type, bool toFile, PackedData& stream) const
{
    if (!toFile) {
        stream.writeInt(type ? type->index : -1, 32);
        return;
    }
    const DatabaseEntry* entry = type ? type->getEntry() : nullptr;
    stream.writeString(entry ? entry->getName() : String());
}

MonsterType* GameRules::readMonsterTypeRef(PackedData& stream, bool fromFile, int fileVersion) const
{
    if (fromFile && fileVersion >= firstNamedReferenceVersion) {
        const String name = stream.readString();
        return name.empty() ? nullptr : findMonsterType(name);
    }
    return getMonsterType(stream.readInt(32));
}
