#include "rules/KeyTable.h"

#include "foundation/Database.h"
#include "rules/GameRules.h"

namespace key_table {

const DatabaseEntry& emptyEntry()
{
    static const DatabaseEntry empty;
    return empty;
}

Color readColor(const DatabaseEntry& entry, const String& key)
{
    Color color;  // black
    const String& text = entry.getString(key);
    if (!text.empty())
        color.setFromString(text);
    return color;
}

DatabaseEntry* readEntry(const DatabaseEntry& entry, const String& key)
{
    const String& name = entry.getString(key);
    Database* database = Database::instance();
    if (name.empty() || !database)
        return nullptr;
    return database->getEntry(name);
}

void readEntryList(const DatabaseEntry& entry, const String& key, Array<DatabaseEntry*>& out, bool keepGaps)
{
    entry.getEntryValues(key, out);
    if (keepGaps)
        return;
    Array<DatabaseEntry*> found;
    for (DatabaseEntry* named : out)
        if (named)
            found.push_back(named);
    out.swap(found);
}

void readAttachments(const DatabaseEntry& entry, const String& key, Array<Attachment*>& out)
{
    out.clear();
    const GameRules* rules = GameRules::instance();
    Array<String> names;
    entry.getValues(key, names);
    for (const String& name : names)
        if (Attachment* attachment = rules ? rules->findAttachment(name) : nullptr)
            out.push_back(attachment);
}

void readNpcChats(const DatabaseEntry& entry, const String& key, Array<NpcChat*>& out)
{
    out.clear();
    const GameRules* rules = GameRules::instance();
    Array<String> names;
    entry.getValues(key, names);
    for (const String& name : names)
        if (NpcChat* chat = rules ? rules->findNpcChat(name) : nullptr)
            out.push_back(chat);
}

String attackSoundTypeKeyName(int kind)
{
    // Empty until the game rules fill the table.
    return attackSoundTypeNames().numToName(AttackSoundType(kind));
}

}  // namespace key_table
