/*
 * Answers value lookups from the definition entry an object holds and changes that entry only in
 * setEntry, which the id, name and clear calls all go through.
 */
#include "foundation/SimpleData.h"

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"

int SimpleData::getInt(const String& key)
{
    return entry_ ? entry_->getInt(key, 0) : 0;
}

bool SimpleData::getBool(const String& key)
{
    return entry_ ? entry_->getBool(key) : false;
}

float SimpleData::getFloat(const String& key)
{
    return entry_ ? entry_->getFloat(key, 0.0f) : 0.0f;
}

void SimpleData::setEntry(DatabaseEntry* entry)
{
    if (entry == entry_)
        return;
    // Stored before load runs, so an override that calls the base getters already reads the new
    // entry.
    entry_ = entry;
    load(entry);
}

void SimpleData::setEntryById(int id)
{
    Database* database = Database::instance();
    // The id -1 clears the entry, as does having no database.
    setEntry(database && id != -1 ? database->getEntryById(id) : nullptr);
}

void SimpleData::setEntryByName(const String& name)
{
    Database* database = Database::instance();
    setEntry(database ? database->getEntry(name) : nullptr);
}

void SimpleData::clearEntry()
{
    if (entry_)
        setEntry(nullptr);
}

int SimpleData::getEntryId() const
{
    return entry_ ? entry_->getId() : -1;
}

String SimpleData::getEntryName() const
{
    return entry_ ? entry_->getName() : String();
}

DatabaseEntryType SimpleData::getEntryType() const
{
    return entry_ ? entry_->getType() : DatabaseEntryType::None;
}
