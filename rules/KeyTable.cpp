/*
 * Turns the text of definition records into typed values: colours, references to other entries,
 * attachments, chats and range-checked numbers. The table reader and records' own loading code
 * call these helpers with an entry and a key. Names are resolved through the Database and
 * GameRules singletons, and when one is absent the lookups give null, an empty list or placeholder
 * text. The range checks share one set of already reported entry and key pairs, so a repeated read
 * corrects the value again but logs nothing more.
 */
#include "rules/KeyTable.h"

#include <cmath>
#include <set>
#include <utility>

#include "foundation/Database.h"
#include "rules/GameRules.h"

namespace key_table {

// One shared instance, built on the first call and kept until the program ends, so the reference
// may be held.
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
    // An unknown name arrives here as a null pointer. With the second of three names unknown,
    // keepGaps leaves first, null, third, so positions still match the names; otherwise the list
    // closes up to first, third.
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

namespace {

String fileOf(const DatabaseEntry& entry)
{
    const Database* database = Database::instance();
    const SubDatabase* file = database ? database->getSubDatabaseOfEntry(&entry) : nullptr;
    return file ? file->name : String("(no file)");
}

// Items and effects are read again for every copy: a typo is reported once
// for the life of the game rules (their create and destroy clear the set).
std::set<std::pair<const DatabaseEntry*, String>>& reportedKeys()
{
    static std::set<std::pair<const DatabaseEntry*, String>> reported;
    return reported;
}

bool firstReport(const DatabaseEntry& entry, const String& key)
{
    // emplace gives true only when the pair was not yet in the set. The entry counts by address,
    // not by name.
    return reportedKeys().emplace(&entry, key).second;
}

}  // namespace

void forgetHeldKeyReports()
{
    reportedKeys().clear();
}

int holdInt(const DatabaseEntry& entry, const String& key, int value, int lo, int hi)
{
    if (value >= lo && value <= hi)
        return value;
    const int used = value < lo ? lo : hi;
    if (firstReport(entry, key))
        logWarning("Definition %s in %s: %s %d is outside %d to %d; %d is used\n", entry.getName().c_str(),
                   fileOf(entry).c_str(), key.c_str(), value, lo, hi, used);
    return used;
}

float holdFloat(const DatabaseEntry& entry, const String& key, float value, float lo, float hi, float fallback)
{
    // NaN fails both comparisons and so falls through to the correction below. With a range of 0
    // to 10, 12 gives 10 and -3 gives 0, while NaN or infinity gives the fallback, which is not
    // itself checked against the range.
    if (value >= lo && value <= hi)
        return value;
    const float used = !std::isfinite(value) ? fallback : value < lo ? lo : hi;
    if (firstReport(entry, key))
        logWarning("Definition %s in %s: %s %g is outside %g to %g; %g is used\n", entry.getName().c_str(),
                   fileOf(entry).c_str(), key.c_str(), double(value), double(lo), double(hi), double(used));
    return used;
}

}  // namespace key_table
