#include "foundation/DatabaseEntry.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/LogSystem.h"
#include "foundation/ZipArchive.h"
#include "platform/PlatformSystem.h"

namespace {

bool sameKey(const String& stored, const String& key)
{
    return stored.size() == key.size() && stored.compareNoCase(key) == 0;
}

const String emptyText;

}

DatabaseEntry::~DatabaseEntry()
{
    values_.deleteMembers();
}

void DatabaseEntry::setName(const String& name)
{
    const String oldName = name_;
    name_ = name;
    nameHash_ = nameHash(name);
    // An entry already in the table is found by name through the database's index.
    if (id_ != -1 && Database::instance())
        Database::instance()->renameEntry(this, oldName);
}

void DatabaseEntry::setEntryValue(const String& key, const String& value)
{
    if (key == "Base") {
        Database* database = Database::instance();
        DatabaseEntry* base = database ? database->getEntry(value) : nullptr;
        if (!base)
            PlatformSystem::criticalError(formatString("Couldn't find base %s referenced in %s\n", value.c_str(), name_.c_str()));
        // Only an entry already in the table (made at run time) can be reached
        // from its base; a loop there would never end a lookup.
        if (id_ != -1 && Database::wouldLoop(this, base)) {
            logError("Database entry %s can't have %s as its base: it would inherit from itself\n", name_.c_str(),
                     value.c_str());
            return;
        }
        base_ = base;
    } else if (key == "Type") {
        type_ = Database::getEntryTypeNames().nameToNum(value, false, false);
    } else if (key == "BaseOnly") {
        baseOnly_ = toWholeNumber(value) != 0;
    } else {
        KeyValue* pair = new KeyValue();
        pair->key = key;
        pair->value = value;
        // A multimap keeps pairs under one hash in the order they were stored.
        values_.insert({nameHash(key), pair});
    }
}

DatabaseEntryType DatabaseEntry::getType() const
{
    for (const DatabaseEntry* entry = this; entry; entry = entry->base_)
        if (entry->type_ != DatabaseEntryType::None)
            return entry->type_;
    return DatabaseEntryType::None;
}

bool DatabaseEntry::inheritsFrom(const DatabaseEntry* other) const
{
    if (!other)
        return false;
    for (const DatabaseEntry* entry = base_; entry; entry = entry->base_)
        if (entry == other)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Single values

const KeyValue* DatabaseEntry::findValueHashed(const String& key, uint32_t hash) const
{
    // The base chain is walked in a loop; only overriding entries recurse.
    for (const DatabaseEntry* entry = this; entry; entry = entry->base_) {
        for (const DatabaseEntry* overriding : entry->overriding_)
            if (const KeyValue* found = overriding->findValueHashed(key, hash))
                return found;
        auto range = entry->values_.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it)
            if (sameKey(it->second->key, key))
                return it->second;
    }
    return nullptr;
}

const KeyValue* DatabaseEntry::findValue(const String& key) const
{
    return findValueHashed(key, nameHash(key));
}

const String& DatabaseEntry::getString(const String& key) const
{
    const KeyValue* found = findValue(key);
    return found ? found->value : emptyText;
}

int DatabaseEntry::getInt(const String& key, int defaultValue) const
{
    const KeyValue* found = findValue(key);
    if (!found || found->value.empty())
        return defaultValue;
    return toWholeNumber(found->value);
}

float DatabaseEntry::getFloat(const String& key, float defaultValue) const
{
    const KeyValue* found = findValue(key);
    if (!found || found->value.empty())
        return defaultValue;
    return toDecimal(found->value);
}

// ---------------------------------------------------------------------------
// Lists

template <typename T, typename Convert>
void DatabaseEntry::collect(const String& key, uint32_t hash, Array<T>& out, bool onlyIfNone, Convert convert) const
{
    for (const DatabaseEntry* entry = this; entry; entry = entry->base_) {
        const size_t before = out.size();
        for (const DatabaseEntry* overriding : entry->overriding_)
            overriding->collect(key, hash, out, onlyIfNone, convert);
        // Values from an overriding entry replace everything below it.
        if (!entry->overriding_.empty() && out.size() > before)
            return;
        for (const DatabaseEntry* added : entry->added_)
            added->collect(key, hash, out, onlyIfNone, convert);
        auto range = entry->values_.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it)
            if (sameKey(it->second->key, key))
                out.push_back(convert(it->second->value));
        if (onlyIfNone && !out.empty())
            return;
    }
}

void DatabaseEntry::getValues(const String& key, Array<String>& out, bool clear, bool onlyIfNone) const
{
    if (clear)
        out.clear();
    collect(key, nameHash(key), out, onlyIfNone, [](const String& value) { return value; });
}

void DatabaseEntry::getIntValues(const String& key, Array<int>& out, bool clear, bool onlyIfNone) const
{
    if (clear)
        out.clear();
    collect(key, nameHash(key), out, onlyIfNone, [](const String& value) { return toWholeNumber(value); });
}

void DatabaseEntry::getFloatValues(const String& key, Array<float>& out, bool clear, bool onlyIfNone) const
{
    if (clear)
        out.clear();
    collect(key, nameHash(key), out, onlyIfNone, [](const String& value) { return toDecimal(value); });
}

void DatabaseEntry::getBoolValues(const String& key, Array<bool>& out, bool clear, bool onlyIfNone) const
{
    if (clear)
        out.clear();
    collect(key, nameHash(key), out, onlyIfNone, [](const String& value) { return toWholeNumber(value) != 0; });
}

void DatabaseEntry::getEntryValues(const String& key, Array<DatabaseEntry*>& out, bool clear,
                                   bool onlyIfNone) const
{
    Array<String> names;
    getValues(key, names, clear, onlyIfNone);
    if (clear)
        out.clear();
    Database* database = Database::instance();
    for (const String& name : names)
        out.push_back(database ? database->getEntry(name) : nullptr);
}

// ---------------------------------------------------------------------------
// Readings

int DatabaseEntry::toWholeNumber(const String& text)
{
    return text.toInt();
}

float DatabaseEntry::toDecimal(const String& text)
{
    return parseDecimal(text);
}
