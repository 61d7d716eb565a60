#pragma once
// Reads a definition record's keys from a table of (key, member, kind) rows,
// so each key is spelled once. An absent key leaves the member's zero value
// (0, false, empty text or list, no reference), or the row's default for a
// whole number, decimal or flag that has one; a list is cleared first and
// gathers the values of the entry chain, the base entries' after the own.

#include <array>
#include <variant>

#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"

class Attachment;
class NpcChat;

enum class KeyKind {
    Int,
    Float,
    Flag,
    InverseFlag,  // stored as "not the key"
    Text,
    Color,  // through the colour parser; absent gives black
    TextList,
    TextListIfNone,  // the base entries' values only when the chain gives none
    IntList,
    FloatList,
    Entry,              // the entry of that name; none for an empty or unknown name
    EntryList,          // names without an entry are dropped
    EntryListWithGaps,  // a name without an entry keeps an empty place
    IntPerDamageType,   // the key followed by each damage type's name
    FloatPerDamageType,
    TextPerAttackSound,  // the key followed by each attack sound kind's name
    Attachments,         // resolved by exact name, unknown names dropped
    NpcChats,            // resolved by exact name, unknown names dropped
    Custom,              // read by the row's own function
};

using DamageTypeInts = std::array<int, damageTypeCount>;
using DamageTypeFloats = std::array<float, damageTypeCount>;
using AttackSoundTexts = std::array<String, attackSoundTypeCount>;

template <typename R>
struct KeyRow {
    using CustomReader = void (*)(R& record, const DatabaseEntry& entry, const String& key);
    using Member = std::variant<int R::*, float R::*, bool R::*, String R::*, Color R::*, Array<String> R::*,
                                Array<int> R::*, Array<float> R::*, DatabaseEntry * R::*, Array<DatabaseEntry*> R::*,
                                DamageTypeInts R::*, DamageTypeFloats R::*, AttackSoundTexts R::*,
                                Array<Attachment*> R::*, Array<NpcChat*> R::*, CustomReader>;

    KeyRow(const char* name, int R::*field) : key(name), member(field), kind(KeyKind::Int) {}
    KeyRow(const char* name, int R::*field, int fallback)
        : key(name), member(field), kind(KeyKind::Int), defaultInt(fallback)
    {
    }
    KeyRow(const char* name, float R::*field) : key(name), member(field), kind(KeyKind::Float) {}
    KeyRow(const char* name, float R::*field, float fallback)
        : key(name), member(field), kind(KeyKind::Float), defaultFloat(fallback)
    {
    }
    KeyRow(const char* name, bool R::*field, KeyKind rowKind = KeyKind::Flag) : key(name), member(field), kind(rowKind)
    {
    }
    KeyRow(const char* name, bool R::*field, bool defaultFlag)
        : key(name), member(field), kind(KeyKind::Flag), defaultInt(defaultFlag ? 1 : 0)
    {
    }
    KeyRow(const char* name, String R::*field) : key(name), member(field), kind(KeyKind::Text) {}
    KeyRow(const char* name, Color R::*field) : key(name), member(field), kind(KeyKind::Color) {}
    KeyRow(const char* name, Array<String> R::*field, KeyKind rowKind = KeyKind::TextList)
        : key(name), member(field), kind(rowKind)
    {
    }
    KeyRow(const char* name, Array<int> R::*field) : key(name), member(field), kind(KeyKind::IntList) {}
    KeyRow(const char* name, Array<float> R::*field) : key(name), member(field), kind(KeyKind::FloatList) {}
    KeyRow(const char* name, DatabaseEntry* R::*field) : key(name), member(field), kind(KeyKind::Entry) {}
    KeyRow(const char* name, Array<DatabaseEntry*> R::*field, KeyKind rowKind) : key(name), member(field), kind(rowKind)
    {
    }
    KeyRow(const char* name, DamageTypeInts R::*field) : key(name), member(field), kind(KeyKind::IntPerDamageType) {}
    KeyRow(const char* name, DamageTypeFloats R::*field) : key(name), member(field), kind(KeyKind::FloatPerDamageType)
    {
    }
    KeyRow(const char* name, AttackSoundTexts R::*field) : key(name), member(field), kind(KeyKind::TextPerAttackSound)
    {
    }
    KeyRow(const char* name, Array<Attachment*> R::*field) : key(name), member(field), kind(KeyKind::Attachments) {}
    KeyRow(const char* name, Array<NpcChat*> R::*field) : key(name), member(field), kind(KeyKind::NpcChats) {}
    KeyRow(const char* name, CustomReader reader) : key(name), member(reader), kind(KeyKind::Custom) {}

    const char* key;
    Member member;
    KeyKind kind;
    // What an absent or empty key gives an Int, Float or Flag row.
    int defaultInt = 0;
    float defaultFloat = 0.0f;
    // The key with its hash, made once with the table: every record read
    // through the table asks it again.
    DatabaseKey lookup{String(key)};
};

// Readings shared by the rows and by records' own code.
namespace key_table {

// The entry every key of a missing entry is read from: it gives nothing.
const DatabaseEntry& emptyEntry();
Color readColor(const DatabaseEntry& entry, const String& key);
DatabaseEntry* readEntry(const DatabaseEntry& entry, const String& key);
void readEntryList(const DatabaseEntry& entry, const String& key, Array<DatabaseEntry*>& out, bool keepGaps);
void readAttachments(const DatabaseEntry& entry, const String& key, Array<Attachment*>& out);
void readNpcChats(const DatabaseEntry& entry, const String& key, Array<NpcChat*>& out);
// The kind's name; empty until the game rules fill their name tables.
String attackSoundTypeKeyName(int kind);

// Definition numbers that size a grid, a loop or a count, or that flow into
// integer arithmetic, are held to a range (the limits of
// rules/DefinitionLimits.h). A value outside gives one warning naming the
// entry, the key, the file, the value and what is used instead: the nearest
// bound, or fallback for a decimal that is not finite.
int holdInt(const DatabaseEntry& entry, const String& key, int value, int lo, int hi);
float holdFloat(const DatabaseEntry& entry, const String& key, float value, float lo, float hi, float fallback = 0.0f);
// Forgets which held keys were reported; the game rules' create and destroy call it.
void forgetHeldKeyReports();
inline int readIntInRange(const DatabaseEntry& entry, const String& key, int lo, int hi)
{
    return holdInt(entry, key, entry.getInt(key), lo, hi);
}
inline float readFloatInRange(const DatabaseEntry& entry, const String& key, float lo, float hi, float fallback = 0.0f)
{
    return holdFloat(entry, key, entry.getFloat(key), lo, hi, fallback);
}

// A Custom row's reader for an enumeration member read by its name:
// add({"DamageType", &key_table::readNamed<T, &T::DamageType, &damageTypeFromName>}).
template <typename R, auto Member, auto FromName>
void readNamed(R& record, const DatabaseEntry& entry, const String& key)
{
    record.*Member = FromName(entry.getString(key));
}

// Runs apply on the record's member when the row holds a member of type M.
// A record smaller than M cannot have such a member, so that kind is not
// compiled for it: the optimiser would otherwise see a write of M through the
// record and warn of one outside it.
template <typename M, typename R, typename Apply>
bool applyTo(R& record, const typename KeyRow<R>::Member& member, Apply apply)
{
    if constexpr (sizeof(M) > sizeof(R)) {
        return false;
    } else {
        const auto* pointer = std::get_if<M R::*>(&member);
        if (!pointer)
            return false;
        apply(record.*(*pointer));
        return true;
    }
}

}  // namespace key_table

// Reads every row in order into record; a row whose member does not fit its
// kind is a fault of the table and is logged.
template <typename R, typename Rows>
void readKeyTable(R& record, const DatabaseEntry& entry, const Rows& rows)
{
    using key_table::applyTo;
    for (const KeyRow<R>& row : rows) {
        const DatabaseKey& lookup = row.lookup;
        const String& key = lookup.text();
        const auto& m = row.member;
        bool fits = false;
        switch (row.kind) {
        case KeyKind::Int:
            fits = applyTo<int>(record, m, [&](int& v) { v = entry.getInt(lookup, row.defaultInt); });
            break;
        case KeyKind::Float:
            fits = applyTo<float>(record, m, [&](float& v) { v = entry.getFloat(lookup, row.defaultFloat); });
            break;
        case KeyKind::Flag:
            fits = applyTo<bool>(record, m, [&](bool& v) { v = entry.getInt(lookup, row.defaultInt) != 0; });
            break;
        case KeyKind::InverseFlag:
            fits = applyTo<bool>(record, m, [&](bool& v) { v = !entry.getBool(lookup); });
            break;
        case KeyKind::Text:
            fits = applyTo<String>(record, m, [&](String& v) { v = entry.getString(lookup); });
            break;
        case KeyKind::Color:
            fits = applyTo<Color>(record, m, [&](Color& v) { v = key_table::readColor(entry, key); });
            break;
        case KeyKind::TextList:
        case KeyKind::TextListIfNone: {
            const bool onlyIfNone = row.kind == KeyKind::TextListIfNone;
            fits = applyTo<Array<String>>(record, m,
                                          [&](Array<String>& v) { entry.getValues(lookup, v, true, onlyIfNone); });
            break;
        }
        case KeyKind::IntList:
            fits = applyTo<Array<int>>(record, m, [&](Array<int>& v) { entry.getIntValues(lookup, v); });
            break;
        case KeyKind::FloatList:
            fits = applyTo<Array<float>>(record, m, [&](Array<float>& v) { entry.getFloatValues(lookup, v); });
            break;
        case KeyKind::Entry:
            fits = applyTo<DatabaseEntry*>(record, m, [&](DatabaseEntry*& v) { v = key_table::readEntry(entry, key); });
            break;
        case KeyKind::EntryList:
        case KeyKind::EntryListWithGaps: {
            const bool keepGaps = row.kind == KeyKind::EntryListWithGaps;
            fits = applyTo<Array<DatabaseEntry*>>(record, m, [&](Array<DatabaseEntry*>& v) {
                key_table::readEntryList(entry, key, v, keepGaps);
            });
            break;
        }
        case KeyKind::IntPerDamageType:
            fits = applyTo<DamageTypeInts>(record, m, [&](DamageTypeInts& v) {
                for (int i = 0; i < damageTypeCount; ++i)
                    v[size_t(i)] = entry.getInt(key + damageTypeName(DamageType(i)));
            });
            break;
        case KeyKind::FloatPerDamageType:
            fits = applyTo<DamageTypeFloats>(record, m, [&](DamageTypeFloats& v) {
                for (int i = 0; i < damageTypeCount; ++i)
                    v[size_t(i)] = entry.getFloat(key + damageTypeName(DamageType(i)));
            });
            break;
        case KeyKind::TextPerAttackSound:
            fits = applyTo<AttackSoundTexts>(record, m, [&](AttackSoundTexts& v) {
                for (int i = 0; i < attackSoundTypeCount; ++i) {
                    // Without the kind's name there is no key to read.
                    const String kindName = key_table::attackSoundTypeKeyName(i);
                    v[size_t(i)] = kindName.empty() ? String() : entry.getString(key + kindName);
                }
            });
            break;
        case KeyKind::Attachments:
            fits = applyTo<Array<Attachment*>>(record, m, [&](Array<Attachment*>& v) {
                key_table::readAttachments(entry, key, v);
            });
            break;
        case KeyKind::NpcChats:
            fits = applyTo<Array<NpcChat*>>(record, m,
                                            [&](Array<NpcChat*>& v) { key_table::readNpcChats(entry, key, v); });
            break;
        case KeyKind::Custom:
            if (const auto* reader = std::get_if<typename KeyRow<R>::CustomReader>(&m)) {
                (*reader)(record, entry, key);
                fits = true;
            }
            break;
        }
        if (!fits)
            logError("Key table row %s does not fit its kind\n", row.key);
    }
}
