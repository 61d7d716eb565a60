#pragma once
// The root of every object described by a definition entry. It holds the
// entry it was built from and reloads itself, through load, whenever that
// entry really changes.

#include <cstdint>

#include "foundation/String.h"

class DatabaseEntry;
enum class DatabaseEntryType : int32_t;

class SimpleData {
public:
    SimpleData() = default;
    virtual ~SimpleData() = default;

    // Neutral values (0, false, 0.0) when there is no entry.
    virtual int getInt(const String& key);
    virtual bool getBool(const String& key);
    virtual float getFloat(const String& key);
    // Reads the object's keys from entry; null when the entry was cleared.
    virtual void load(DatabaseEntry* entry) { (void)entry; }

    void setEntry(DatabaseEntry* entry);
    void setEntryById(int id);
    void setEntryByName(const String& name);
    void clearEntry();

    DatabaseEntry* getEntry() const { return entry_; }
    int getEntryId() const;
    String getEntryName() const;
    DatabaseEntryType getEntryType() const;

private:
    DatabaseEntry* entry_ = nullptr;
};
