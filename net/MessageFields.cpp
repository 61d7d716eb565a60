/*
 * Writes small compound values into a PackedData stream field by field and reads them back in the
 * same order; three further functions draw random values. The fields carry no tag or length, so a
 * reader that differs from its writer in order or width misreads everything behind it.
 */
#include "net/MessageFields.h"

#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "foundation/SimpleData.h"

void writeThreeBitValue(PackedData& stream, int value, bool resend)
{
    // The mask keeps the value inside its three bits: 9 goes out as 1, and -1 as 7.
    stream.writeUInt(uint32_t(value) & 7u, 3, resend);
}

int readThreeBitValue(PackedData& stream)
{
    return int(stream.readUInt(3) & 7u);
}

void writeVector2(PackedData& stream, const Vector2& value, bool resend)
{
    stream.writeFloat(value.x, resend);
    stream.writeFloat(value.y, resend);
}

Vector2 readVector2(PackedData& stream)
{
    Vector2 value;
    value.x = stream.readFloat();
    value.y = stream.readFloat();
    return value;
}

void writeVector3(PackedData& stream, const Vector3& value, bool resend)
{
    stream.writeFloat(value.x, resend);
    stream.writeFloat(value.y, resend);
    stream.writeFloat(value.z, resend);
}

Vector3 readVector3(PackedData& stream)
{
    Vector3 value;
    value.x = stream.readFloat();
    value.y = stream.readFloat();
    value.z = stream.readFloat();
    return value;
}

void writePosition(PackedData& stream, const Position& value, bool resend)
{
    stream.writeInt(value.level, 32, resend);
    writeVector2(stream, Vector2{value.x, value.y}, resend);
}

Position readPosition(PackedData& stream)
{
    Position value;
    value.level = stream.readInt(32);
    const Vector2 coordinates = readVector2(stream);
    value.x = coordinates.x;
    value.y = coordinates.y;
    return value;
}

void writeEntryName(PackedData& stream, const DatabaseEntry* entry)
{
    stream.writeString(entry ? entry->getName() : String());
}

void writeSimpleDataName(PackedData& stream, const SimpleData* data)
{
    // Missing data and data without an entry both write the empty string, so the reader finds one
    // string field in every case.
    stream.writeString(data && data->getEntry() ? data->getEntry()->getName() : String());
}

Vector3 randomUnitVector3(int stream)
{
    Vector3 value;
    // Each draw is a statement of its own because C++ leaves the order of calls among function
    // arguments open, and the same stream state must give the same x, y and z.
    value.x = Random::getFloatRange(-1.0f, 1.0f, stream);
    value.y = Random::getFloatRange(-1.0f, 1.0f, stream);
    value.z = Random::getFloatRange(-1.0f, 1.0f, stream);
    value.normalize();
    return value;
}

int randomIntBelow8(int stream)
{
    return Random::getInt(8, stream);
}

Vector2 randomVector2(float range, int stream)
{
    Vector2 value;
    value.x = Random::getFloatRange(-range, range, stream);
    value.y = Random::getFloatRange(-range, range, stream);
    return value;
}
