/*
 * Checks the helpers that put three-bit numbers, vectors, positions and entry names into a
 * PackedData stream and take them out again, and the helpers that draw random values. The round
 * trips write several fields in a row, rewind, and read in the order of writing, so a field that
 * took the wrong number of bits would spoil those after it. Other tests pin the exact size, what
 * an exhausted stream gives, and the order of the random draws.
 */
#include "net/MessageFields.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/DatabaseEntry.h"
#include "foundation/PackedDataObject.h"
#include "foundation/Random.h"
#include "foundation/SimpleData.h"

namespace {

TEST(MessageFieldsTest, FieldsComeBackAsWrittenInBothStreamForms)
{
    for (bool bitPacked : {true, false}) {
        SCOPED_TRACE(bitPacked);
        PackedData stream;
        stream.setBitPacked(bitPacked);
        // 9 is 1001 in binary, so its low three bits read back as 1; -1 is all ones and reads back
        // as 7, the same as a written 7.
        writeThreeBitValue(stream, 9);
        writeThreeBitValue(stream, 7);
        writeThreeBitValue(stream, -1);
        writeVector2(stream, Vector2(-32768.0f, 2.5f));
        writeVector3(stream, Vector3(1e9f, -0.125f, 32767.0f));
        Position place;
        place.level = -1;
        place.x = 12.75f;
        place.y = -3.0f;
        writePosition(stream, place);
        // Too large for 16 bits, unlike the -1 before it, so the level has to survive at full
        // width too.
        place.level = 2000000;
        writePosition(stream, place);
        stream.rewind();

        EXPECT_EQ(readThreeBitValue(stream), 1) << "only the low three bits travel";
        EXPECT_EQ(readThreeBitValue(stream), 7);
        EXPECT_EQ(readThreeBitValue(stream), 7);
        const Vector2 v2 = readVector2(stream);
        EXPECT_EQ(v2.x, -32768.0f);
        EXPECT_EQ(v2.y, 2.5f);
        const Vector3 v3 = readVector3(stream);
        EXPECT_EQ(v3.x, 1e9f);
        EXPECT_EQ(v3.y, -0.125f);
        EXPECT_EQ(v3.z, 32767.0f);
        Position read = readPosition(stream);
        EXPECT_EQ(read.level, -1);
        EXPECT_EQ(read.x, 12.75f);
        EXPECT_EQ(read.y, -3.0f);
        read = readPosition(stream);
        EXPECT_EQ(read.level, 2000000);
        EXPECT_FALSE(stream.hasReadError());
    }
}

TEST(MessageFieldsTest, TheWireFormIsFixed)
{
    // A facing is three bits; a position a flagged 32-bit level then two floats.
    PackedData stream;
    stream.setBitPacked(true);
    writeThreeBitValue(stream, 5);
    EXPECT_EQ(stream.getBitsWritten(), 3);
    Position place;
    place.level = 3;
    place.x = 10.0f;
    place.y = 0.5f;
    writePosition(stream, place);
    // After the 3 bits of the facing come 17 for level 3, 17 for 10.0 and 33 for 0.5: a small
    // whole number costs a flag and 16 bits, the fraction a flag and 32. The total is 70.
    EXPECT_EQ(stream.getBitsWritten(), 3 + 17 + 17 + 33);

    PackedData plain;
    writePosition(plain, place);
    PackedData saved;
    place.write(saved);
    // This stream was not set to bit-packed, so no flags are written: 4 bytes of level and 4 for
    // each float make 12.
    EXPECT_EQ(plain.size(), 12);
    EXPECT_EQ(std::vector<uint8_t>(plain.getData(), plain.getData() + 12),
              std::vector<uint8_t>(saved.getData(), saved.getData() + 12))
        << "the same form as a saved position";
}

TEST(MessageFieldsTest, NamesOfDefinitionsAndNone)
{
    DatabaseEntry entry;
    entry.setName("Goblin");
    SimpleData data;
    data.setEntry(&entry);
    SimpleData empty;
    PackedData stream;
    stream.setBitPacked(true);
    writeEntryName(stream, nullptr);
    EXPECT_EQ(stream.size(), 1) << "no entry is one 0 byte";
    EXPECT_EQ(stream.getData()[0], 0);
    writeEntryName(stream, &entry);
    writeSimpleDataName(stream, &data);
    writeSimpleDataName(stream, &empty);
    writeSimpleDataName(stream, nullptr);
    stream.rewind();
    EXPECT_EQ(stream.readString(), "");
    EXPECT_EQ(stream.readString(), "Goblin");
    EXPECT_EQ(stream.readString(), "Goblin");
    EXPECT_EQ(stream.readString(), "");
    EXPECT_EQ(stream.readString(), "");
    EXPECT_FALSE(stream.hasReadError());
}

TEST(MessageFieldsTest, ReadsPastTheEndGiveZerosAndAnError)
{
    for (int bytes : {0, 1, 3, 5}) {
        SCOPED_TRACE(bytes);
        PackedData stream;
        stream.setBitPacked(true);
        // Every bit is one, and 32 one bits taken as a float are NaN, so the finite checks below
        // would catch a float built from them.
        for (int i = 0; i < bytes; ++i)
            stream.writeUInt(0xFF, 8);
        stream.rewind();
        readThreeBitValue(stream);
        const Position place = readPosition(stream);
        const Vector3 v = readVector3(stream);
        EXPECT_TRUE(stream.hasReadError());
        EXPECT_TRUE(std::isfinite(place.x) && std::isfinite(place.y));
        EXPECT_EQ(v.z, 0.0f);
    }
}

TEST(MessageFieldsTest, FieldsTravelAsParametersOfAnObject)
{
    PackedData stream;
    stream.setBitPacked(true);
    stream.beginObjectWrite(nullptr, false);
    Position place;
    place.level = 4;
    place.x = 1.0f;
    place.y = 2.0f;
    writePosition(stream, place, true);
    writeThreeBitValue(stream, 3, true);
    ASSERT_TRUE(stream.hasObjectChanges());
    stream.endObjectWrite(true);
    // detachObject hands the object over, so the test deletes this one and the one detached after
    // reading.
    PackedDataObject* baseline = stream.detachObject();
    ASSERT_NE(baseline, nullptr);

    stream.rewind();
    stream.beginObjectRead(nullptr, false);
    const Position read = readPosition(stream);
    EXPECT_EQ(readThreeBitValue(stream), 3);
    stream.endObjectRead();
    EXPECT_EQ(read.level, 4);
    EXPECT_EQ(read.y, 2.0f);
    delete stream.detachObject();
    delete baseline;
}

TEST(MessageFieldsTest, RandomVectorsDrawInAFixedOrder)
{
    // Seeding twice with the same pair replays the same numbers, first drawn by hand and then by
    // the helper. Separate statements keep x, y and z in order, which function arguments would
    // not, since C++ leaves their evaluation order open.
    Random::seed(1, 99);
    const float x = Random::getFloatRange(-1.0f, 1.0f, 1);
    const float y = Random::getFloatRange(-1.0f, 1.0f, 1);
    const float z = Random::getFloatRange(-1.0f, 1.0f, 1);
    const float length = std::sqrt(x * x + y * y + z * z);
    Random::seed(1, 99);
    const Vector3 unit = randomUnitVector3(1);
    // The helper may round its division differently, so these allow a few units in the last place;
    // the plain draws further down must match exactly.
    EXPECT_FLOAT_EQ(unit.x, x / length);
    EXPECT_FLOAT_EQ(unit.y, y / length);
    EXPECT_FLOAT_EQ(unit.z, z / length);

    Random::seed(1, 7);
    const float a = Random::getFloatRange(-30.0f, 30.0f, 1);
    const float b = Random::getFloatRange(-30.0f, 30.0f, 1);
    // The third draw after the seed, so the match below also needs randomVector2 to take exactly
    // two.
    const int facing = Random::getInt(8, 1);
    Random::seed(1, 7);
    const Vector2 v = randomVector2(30.0f, 1);
    EXPECT_EQ(v.x, a);
    EXPECT_EQ(v.y, b);
    EXPECT_EQ(randomIntBelow8(1), facing);
    for (int i = 0; i < 200; ++i) {
        const int drawn = randomIntBelow8(1);
        ASSERT_GE(drawn, 0);
        ASSERT_LE(drawn, 7);
    }
}

}
