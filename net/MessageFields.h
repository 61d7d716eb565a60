#pragma once
// The wire form of the compound fields that network messages, entity states
// and save files share, so that every writer and reader agrees on them, and
// three small random-vector draws.
//
// The resend flag of a writer goes to every field it writes; it matters only
// in object mode, where it marks the value to be sent again until acknowledged.
// Floats are PackedData floats (a whole number in -32768..32767 takes the short form).

#include "foundation/PackedData.h"
#include "foundation/Position.h"
#include "foundation/Vector.h"

class DatabaseEntry;
class SimpleData;

// One unsigned 3-bit number (0..7), an entity's facing; only the low three bits are written.
void writeThreeBitValue(PackedData& stream, int value, bool resend = false);
int readThreeBitValue(PackedData& stream);

// x, y (and z).
void writeVector2(PackedData& stream, const Vector2& value, bool resend = false);
Vector2 readVector2(PackedData& stream);
void writeVector3(PackedData& stream, const Vector3& value, bool resend = false);
Vector3 readVector3(PackedData& stream);

// The level index as a 32-bit number, then x and y as writeVector2 does.
void writePosition(PackedData& stream, const Position& value, bool resend = false);
Position readPosition(PackedData& stream);

// The name of the definition as a string, "" for none; the records that use
// the name look it up again when they read it.
void writeEntryName(PackedData& stream, const DatabaseEntry* entry);
void writeSimpleDataName(PackedData& stream, const SimpleData* data);

// x, y and z each between -1 and 1 from the stream, in that order, then normalised.
Vector3 randomUnitVector3(int stream);
// 0..7: a random facing.
int randomIntBelow8(int stream);
// x then y, each between -range and range.
Vector2 randomVector2(float range, int stream);
