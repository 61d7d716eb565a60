// The world block the server sends in its world reply, join reply and
// NewWorld, read by the client's one reader in the server's field order.

#include <gtest/gtest.h>

#include "client/ServerRecords.h"
#include "foundation/PackedData.h"

namespace {

using server_records::WorldBlockForm;

TEST(WorldBlockTest, ReadsEachFormInTheServersOrderAndRefusesACutBlock)
{
    for (WorldBlockForm form : {WorldBlockForm::WorldReply, WorldBlockForm::WithSecretLevelSeed}) {
        const bool secret = form == WorldBlockForm::WithSecretLevelSeed;
        PackedData stream;
        stream.writeInt(7);
        stream.writeUInt(0xdeadbeefu);
        stream.writeString("Vale");
        stream.writeInt(3);
        if (secret)
            stream.writeUInt(4242u);
        stream.writeInt(2);
        stream.writeInt(1);
        stream.writeInt(99);  // what follows the block stays unread
        stream.rewind();
        WorldBlockRecord block;
        ASSERT_TRUE(server_records::readWorldBlock(stream, form, block)) << secret;
        EXPECT_EQ(block.sizeEntryId, 7);
        EXPECT_EQ(block.seed, 0xdeadbeefu);
        EXPECT_STREQ(block.adventureName.c_str(), "Vale");
        EXPECT_EQ(block.startLevelOffset, 3);
        EXPECT_EQ(block.secretLevelSeed, secret ? 4242u : 0u);
        EXPECT_EQ(block.difficulty, 2);
        EXPECT_EQ(block.contentMask, 1);
        EXPECT_EQ(stream.readInt(), 99);

        PackedData cut;
        cut.writeInt(7);
        cut.writeUInt(1u);
        cut.writeString("Vale");
        cut.writeInt(3);
        cut.rewind();
        WorldBlockRecord partial;
        EXPECT_FALSE(server_records::readWorldBlock(cut, form, partial)) << secret;
    }
}

}  // namespace
