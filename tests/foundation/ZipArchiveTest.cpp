/*
 * Tests reading of zip archives at two levels. The first tests open a ZipArchive directly, look
 * members up by full path and read them through minizip handles. The ArchiveReadsTest cases go
 * through LinuxFileSystem: they put archives into the asset folder, mount them and read by asset
 * name. Archives come from makeZip or are written byte by byte. For the damage cases, bytes of a
 * good archive are changed so that its headers or data no longer agree with what it holds.
 */
#include "foundation/ZipArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "foundation/FileSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/PackedData.h"
#include "platform/linux/LinuxFileSystem.h"
#include "tests/foundation/FileTestSupport.h"

using namespace filetest;

namespace {

// Reads a member to its end and returns its bytes, or "<unopened>" when no handle comes back, so a
// failed open shows up as a text mismatch in the caller's check. The same ownHandle value must go
// to the open and the close.
std::string readMemberWhole(ZipArchive& archive, FileInZip* member, bool ownHandle, bool loader)
{
    unzFile handle = archive.openMember(member, ownHandle, loader);
    if (!handle)
        return "<unopened>";
    std::string text;
    // Three bytes is deliberately smaller than the members, so a read has to carry on from where
    // the last one stopped: "items" arrives as 3 bytes, then 2, then 0, which ends the loop.
    char chunk[3];
    while (int got = ZipArchive::readMember(handle, chunk, sizeof(chunk)))
        text.append(chunk, size_t(got));
    ZipArchive::closeMember(handle, ownHandle);
    return text;
}

TEST(ZipArchiveTest, NameHashIsTheCaseFoldedByteSum)
{
    struct Case {
        const char* name;
        uint32_t hash;
    };
    // The sum ignores order, so names with the same letters share it and it can't identify a
    // member by itself. Folding covers letters only: '[' is 91, just after 'Z' at 90, and must
    // stay 91. "\xff" is -1 as a signed byte, which wraps to 0xFFFFFFFF; summing unsigned bytes
    // would give 255.
    const Case cases[] = {
        {"", 0},  {"abc", 97 + 98 + 99}, {"ABC", 97 + 98 + 99}, {"a/Z", 97 + 47 + 122}, {"\xff", 0xFFFFFFFFu},
        {"[", 91}};  // bytes count as signed
    for (const Case& c : cases)
        EXPECT_EQ(nameHash(c.name), c.hash) << c.name;
}

TEST(ZipArchiveTest, RecordsMembersUnderTheAssetFolder)
{
    TempFolder root;
    ASSERT_TRUE(makeZip(root / "a.zip", {{"Database/", ""},
                                         {"Database/Items.GDB", "items"},
                                         {"Database/Sub/", ""},
                                         {"Database/Sub/deep.gdb", "deep"},
                                         {"README", "", true},
                                         {"top.gdb", "top"}}));
    ZipArchive archive;
    ASSERT_TRUE(archive.open(root / "a.zip", "/game/Assets"));
    EXPECT_EQ(archive.getMemberCount(), 6u);
    // Folder entries are recorded too, so three files and three folders make six.
    EXPECT_EQ(archive.getRecordedCount(), 6);

    // Lookup takes the full path, including the folder given to open, and ignores case in both
    // parts. The stored spelling is kept, as the next checks show.
    FileInZip* items = archive.findFile("/GAME/assets/database/items.gdb");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->getFullPath(), "/game/Assets/Database/Items.GDB");
    EXPECT_EQ(items->getFolder(), "/game/Assets/Database/");
    EXPECT_FALSE(items->isFolder);
    EXPECT_EQ(items->uncompressedSize, 5u);
    EXPECT_EQ(items->archive, &archive);

    FileInZip* sub = archive.findFile("/game/Assets/Database/Sub/");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isFolder);
    // A folder's own path ends in a slash, and getFolder gives its parent, not the folder itself.
    EXPECT_EQ(sub->getFolder(), "/game/Assets/Database/");
    // No extension and no data: counted as a folder, as the rule says.
    ASSERT_NE(archive.findFile("/game/Assets/README"), nullptr);
    EXPECT_TRUE(archive.findFile("/game/Assets/README")->isFolder);
    EXPECT_EQ(archive.findFile("/game/Assets/Database/missing.gdb"), nullptr);
    EXPECT_EQ(archive.findFile("/other/Assets/top.gdb"), nullptr);

    // One read uses a shared handle and the other its own, so both ways of opening are covered.
    EXPECT_EQ(readMemberWhole(archive, items, false, false), "items");
    EXPECT_EQ(readMemberWhole(archive, archive.findFile("/game/Assets/top.gdb"), true, false), "top");
}

TEST(ZipArchiveTest, FindsFilesAndFoldersOfOneFolder)
{
    TempFolder root;
    ASSERT_TRUE(makeZip(root / "a.zip", {{"Database/", ""},
                                         {"Database/a.gdb", "a"},
                                         {"Database/B.GDB", "b"},
                                         {"Database/c.txt", "c"},
                                         {"Database/Sub/", ""},
                                         {"Database/Sub/d.gdb", "d"},
                                         {"Other/e.gdb", "e"}}));
    ZipArchive archive;
    ASSERT_TRUE(archive.open(root / "a.zip", "/g"));

    Array<String> names;
    // The folder may be given without its trailing slash. Only direct children count, so Sub/d.gdb
    // stays out, and the extension matches in either case.
    archive.findFiles("/g/database", "gdb", names, false);
    // The order in which matches come back isn't part of the test, so they are sorted first. The
    // sort goes by byte value, which puts 'B' (66) before 'a' (97).
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Array<String>{"B.GDB", "a.gdb"}));

    // The list already holds one of the two matches. The call must add to it without listing that
    // path twice, so two entries are expected and not three.
    Array<String> full{"/g/Database/a.gdb"};
    archive.findFiles("/g/Database", "GDB", full, true);
    std::sort(full.begin(), full.end());
    EXPECT_EQ(full, (Array<String>{"/g/Database/B.GDB", "/g/Database/a.gdb"}));

    Array<String> folders;
    archive.findDirectories("/g/DATABASE/", folders);
    EXPECT_EQ(folders, (Array<String>{"Sub/"}));
    folders.clear();
    // Other/ is missing from the result because the archive has no entry for that folder, only for
    // a file inside it. Database/Sub/ is missing because it lies one level deeper.
    archive.findDirectories("/g/", folders);
    EXPECT_EQ(folders, (Array<String>{"Database/"}));
}

TEST(ZipArchiveTest, LoaderAndMainThreadsReadThroughSeparateHandles)
{
    TempFolder root;
    const std::string first(5000, 'a');
    const std::string second(7000, 'b');
    ASSERT_TRUE(makeZip(root / "a.zip", {{"first.bin", first}, {"second.bin", second}}));
    ZipArchive archive;
    ASSERT_TRUE(archive.open(root / "a.zip", "/g"));

    unzFile main = archive.openMember(archive.findFile("/g/first.bin"), false, false);
    unzFile loader = archive.openMember(archive.findFile("/g/second.bin"), false, true);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(loader, nullptr);
    // Neither open asks for its own handle, so only the loader flag keeps these two apart. With
    // one shared handle, opening the second member would disturb the read of the first.
    EXPECT_NE(main, loader);
    std::string a, b;
    char chunk[1000];
    // Seven rounds of 1000 bytes cover the longer member exactly. The shorter one ends after five,
    // so its last two reads must return 0 and add nothing.
    for (int i = 0; i < 7; ++i) {
        a.append(chunk, size_t(ZipArchive::readMember(main, chunk, sizeof(chunk))));
        b.append(chunk, size_t(ZipArchive::readMember(loader, chunk, sizeof(chunk))));
    }
    ZipArchive::closeMember(main, false);
    ZipArchive::closeMember(loader, false);
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, second);
}

TEST(ZipArchiveTest, DamagedArchivesLogAndHoldNothing)
{
    TempFolder root;
    ASSERT_TRUE(makeZip(root / "good.zip", {{"a.txt", std::string(4000, 'x')}, {"b.txt", "b"}}));
    const std::string good = readFile(root / "good.zip");
    writeFile(root / "garbage.zip", "this is not an archive at all");
    writeFile(root / "empty.zip", "");
    // A zip is found through the end record at its tail, so keeping only the first half loses the
    // way to the directory.
    writeFile(root / "truncated.zip", good.substr(0, good.size() / 2));
    // The directory claims more members than it holds.
    std::string overCounted = good;
    // The end record holds two 16-bit member counts side by side at offset 8. One 32-bit write
    // sets both to 9, while the directory holds 2.
    patchRecords(overCounted, 0x06054b50, 8, 0x00090009);
    writeFile(root / "overcounted.zip", overCounted);
    // The end record points past the file.
    std::string badOffset = good;
    patchRecords(badOffset, 0x06054b50, 16, 0x7ffffff0);
    writeFile(root / "badoffset.zip", badOffset);

    for (const char* name : {"garbage.zip", "empty.zip", "truncated.zip", "badoffset.zip", "missing.zip"}) {
        SCOPED_TRACE(name);
        // A new capture for each archive, so a line logged for one can't satisfy the check for the
        // next.
        ScopedCaptureLog log;
        ZipArchive archive;
        EXPECT_FALSE(archive.open(root / name, "/g"));
        EXPECT_EQ(archive.getRecordedCount(), 0);
        EXPECT_EQ(archive.findFile("/g/a.txt"), nullptr);
        EXPECT_FALSE(log->lines.empty());
    }
    // A count that lies: the members before the damage stay readable.
    ScopedCaptureLog log;
    ZipArchive archive;
    // A false result doesn't mean an empty archive here: the two members recorded before the
    // failure can still be found and read.
    EXPECT_FALSE(archive.open(root / "overcounted.zip", "/g"));
    EXPECT_EQ(archive.getRecordedCount(), 2);
    EXPECT_EQ(readMemberWhole(archive, archive.findFile("/g/a.txt"), false, false), std::string(4000, 'x'));
    EXPECT_EQ(readMemberWhole(archive, archive.findFile("/g/b.txt"), false, false), "b");
    EXPECT_TRUE(log->hasContaining("is damaged after 2 members; those are kept"));
}

// An archive of empty stored members with a zip64 end record, so that it
// may hold more than 65,535 of them; written byte by byte, as minizip's
// writer keeps to the 16-bit count.
std::string manyMemberArchive(int count)
{
    std::string bytes;
    // Appends the low bytes of a value, lowest first, as zip stores its numbers: 0x04034b50 in 4
    // bytes becomes 50 4B 03 04.
    auto put = [&bytes](uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(char((value >> (8 * i)) & 0xFF));
    };
    std::vector<uint32_t> offsets;
    for (int i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i) + ".t";
        // Taken before the header is written, because the directory entry must point at the first
        // byte of the local header.
        offsets.push_back(uint32_t(bytes.size()));
        // With the name length and extra length on the next line, this makes the fixed 30 bytes of
        // a local header. Method 0 means stored, and zero is the right checksum and size for a
        // member without data.
        put(0x04034b50, 4), put(20, 2), put(0, 2), put(0, 2), put(0, 4), put(0, 4), put(0, 4), put(0, 4);
        put(name.size(), 2), put(0, 2);
        bytes += name;
    }
    const uint64_t directory = bytes.size();
    for (int i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i) + ".t";
        // A directory entry has 46 fixed bytes before the name. The name must match the one in the
        // local header, so both loops build it the same way.
        put(0x02014b50, 4), put(20, 2), put(20, 2), put(0, 2), put(0, 2), put(0, 4), put(0, 4), put(0, 4), put(0, 4);
        put(name.size(), 2), put(0, 2), put(0, 2), put(0, 2), put(0, 2), put(0, 4), put(offsets[size_t(i)], 4);
        bytes += name;
    }
    const uint64_t record = bytes.size();
    // The zip64 record gives its own size without its first 12 bytes, the signature and this size
    // field: 56 - 12 = 44.
    put(0x06064b50, 4), put(44, 8), put(45, 2), put(45, 2), put(0, 4), put(0, 4);
    put(uint64_t(count), 8), put(uint64_t(count), 8), put(record - directory, 8), put(directory, 8);
    // The locator stands directly before the ordinary end record and tells a reader where the
    // zip64 record starts.
    put(0x07064b50, 4), put(0, 4), put(record, 8), put(1, 4);
    // Fields filled with ones tell a reader to take the counts, size and offset from the zip64
    // record instead.
    put(0x06054b50, 4), put(0, 2), put(0, 2), put(0xFFFF, 2), put(0xFFFF, 2), put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4);
    put(0, 2);
    return bytes;
}

// A directory past the limit is read up to it, with a line; the members
// read are all found.
TEST(ZipArchiveTest, MembersPastTheLimitAreNotRead)
{
    TempFolder root;
    const int count = int(ZipArchive::maxMembers) + 3;
    writeFile(root / "many.zip", manyMemberArchive(count));

    ScopedCaptureLog log;
    ZipArchive archive;
    EXPECT_TRUE(archive.open(root / "many.zip", "/g"));
    // The member count is what the archive declares, 250003, while the recorded count stops at the
    // limit. Going past the limit isn't damage, so open still succeeds.
    EXPECT_EQ(archive.getMemberCount(), uint64_t(count));
    EXPECT_EQ(archive.getRecordedCount(), int(ZipArchive::maxMembers));
    EXPECT_TRUE(log->hasContaining("only the first 250000 are read"));
    EXPECT_NE(archive.findFile("/g/f0.t"), nullptr);
    // Members are numbered from 0, so f249999.t is the last one read and f250000.t the first left
    // out.
    EXPECT_NE(archive.findFile(formatString("/g/F%d.T", int(ZipArchive::maxMembers) - 1)), nullptr);
    EXPECT_EQ(archive.findFile(formatString("/g/f%d.t", int(ZipArchive::maxMembers))), nullptr);
}

// Gives each test a file system with asset and user folders inside a temporary root. Tests write
// their archives first and then call mountArchives.
class ArchiveReadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        files.setDirectory(DirAssets, root / "Assets");
        files.setDirectory(DirWritableUser, root / "User");
    }
    // Returns an asset's contents, or "<missing>" when the buffer stays null, which is how a
    // refused or absent file shows. The buffer belongs to the caller and is freed with delete[].
    // The text is cut by length, so it needs no terminator.
    std::string read(const String& name)
    {
        char* buffer = nullptr;
        int length = 0;
        files.readWholeFile(name, buffer, length, DirAssets);
        std::string text = buffer ? std::string(buffer, size_t(length)) : std::string("<missing>");
        delete[] buffer;
        return text;
    }

    // Members are destroyed in reverse order, so the file system goes before the log capture and
    // the folder its archives lie in. Keep this order when adding fields.
    TempFolder root;
    ScopedCaptureLog log;
    LinuxFileSystem files;
};

// Members read in any order, backwards, jumping about and in name order
// (several interleaved runs through the archive), each give their own bytes,
// the last member too: reads are served from kept windows of the archive,
// placed before or after what was read last.
TEST_F(ArchiveReadsTest, MembersReadInAnyOrderGiveTheirOwnBytes)
{
    std::vector<ZipEntry> members;
    for (int i = 0; i < 3000; ++i) {
        const std::string number = std::to_string(i);
        std::string text = "member " + number + " says ";
        // Lengths and letters vary so that bytes from a neighbour would show: member 100 ends in
        // three letters 'w' (100 % 97 = 3, 100 % 26 = 22). Even numbers are stored, odd ones
        // compressed.
        text.append(size_t(i % 97), char('a' + i % 26));
        members.push_back({"m" + number + ".txt", text, i % 2 == 0});
    }
    ASSERT_TRUE(makeZip(root / "Assets/a.zip", members));
    files.mountArchives();

    std::vector<int> order;
    for (int i = 2999; i >= 0; --i)
        order.push_back(i);
    for (int i = 0; i < 3000; i += 7)
        order.push_back((i * 1237) % 3000);
    std::vector<int> byName(3000);
    std::iota(byName.begin(), byName.end(), 0);
    // Names sort as text, so m1.txt, m10.txt, m100.txt and m1000.txt follow one another though
    // they lie far apart in the archive.
    std::sort(byName.begin(), byName.end(),
              [&](int a, int b) { return members[size_t(a)].name < members[size_t(b)].name; });
    order.insert(order.end(), byName.begin(), byName.end());
    for (int i : order)
        ASSERT_EQ(read(members[size_t(i)].name), members[size_t(i)].contents) << i;
}

TEST_F(ArchiveReadsTest, HugeDeclaredSizeIsRefused)
{
    ASSERT_TRUE(makeZip(root / "src.zip", {{"small.txt", "hello world"}}));
    std::string patched = readFile(root / "src.zip");
    // The uncompressed size stands at offset 22 of the local header and offset 24 of the directory
    // entry. Both are changed so that they agree. The value is 15 below the largest int, so it is
    // still positive when held as one.
    patchRecords(patched, 0x04034b50, 22, 0x7ffffff0);
    patchRecords(patched, 0x02014b50, 24, 0x7ffffff0);
    writeFile(root / "Assets/a.zip", patched);
    files.mountArchives();

    EXPECT_EQ(read("small.txt"), "<missing>");
    EXPECT_TRUE(log->hasContaining("too large"));
}

// What a member claims is no measure of the room a read needs: stored bytes
// bound it, and the archive's own size bounds those.
TEST_F(ArchiveReadsTest, ReadableSizeIsBoundedByTheStoredBytes)
{
    const std::string text = "twenty-three bytes here";
    ASSERT_TRUE(makeZip(root / "src.zip", {{"stored.txt", text, true}, {"packed.txt", text}}));
    std::string patched = readFile(root / "src.zip");
    patchRecords(patched, 0x04034b50, 22, 500u * 1024 * 1024);
    patchRecords(patched, 0x02014b50, 24, 500u * 1024 * 1024);
    writeFile(root / "Assets/a.zip", patched);
    files.mountArchives();

    struct Case {
        const char* name;
        int most;
    };
    // A stored member can't yield more than its 23 bytes. Deflate expands at most about 1032
    // times, so the archive's size times 1032 is a ceiling for the packed one.
    const Case cases[] = {{"stored.txt", 23}, {"packed.txt", int(patched.size()) * 1032}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GenericFile* file = files.openForRead(c.name, DirAssets);
        ASSERT_NE(file, nullptr);
        // The file size still reports the declared 500 MB, so a buffer should be sized from the
        // readable size.
        EXPECT_EQ(files.getFileSize(file), 500 * 1024 * 1024);
        EXPECT_LE(files.getReadableSize(file), c.most);
        EXPECT_GE(files.getReadableSize(file), 23);
        files.closeFile(file);
        EXPECT_EQ(read(c.name), text);
    }
    writeFile(root / "Assets/disk.txt", text);
    GenericFile* disk = files.openForRead("disk.txt", DirAssets);
    EXPECT_EQ(files.getReadableSize(disk), 23);
    files.closeFile(disk);
}

// Damaged bytes under a good directory: whole reads refuse the member, and
// a streamed read learns it when the file closes.
TEST_F(ArchiveReadsTest, MemberFailingItsChecksumIsRefused)
{
    ASSERT_TRUE(makeZip(root / "src.zip", {{"Data/bad.txt", "hello world", true}, {"Data/good.txt", "fine", true}}));
    std::string damaged = readFile(root / "src.zip");
    const size_t at = damaged.find("hello world");
    ASSERT_NE(at, std::string::npos);
    // The member is stored, so its text stands in the archive as it is. Changing one letter in
    // place keeps lengths and offsets valid, and only the checksum disagrees.
    damaged[at] = 'j';
    writeFile(root / "Assets/mod.zip", damaged);
    files.mountArchives();

    EXPECT_EQ(read("Data/bad.txt"), "<missing>");
    EXPECT_TRUE(log->hasContaining("Data/bad.txt in archive " + (root / "Assets/mod.zip") + " failed its checksum"));
    EXPECT_EQ(read("Data/good.txt"), "fine");

    PackedData data;
    EXPECT_FALSE(files.loadPackedData("Data/bad.txt", DirAssets, data));
    GenericFile* file = files.openForRead("Data/bad.txt", DirAssets);
    ASSERT_NE(file, nullptr);
    char bytes[11];
    // All 11 bytes are read on purpose: minizip compares the checksum at close only when the
    // member was read to its end. The read itself reports success.
    EXPECT_EQ(files.readBytes(file, bytes, 11), 11);
    EXPECT_FALSE(files.closeFile(file));
}

// A member that claims more than it holds gives what it holds, no more.
TEST_F(ArchiveReadsTest, ShortMemberReadGivesOnlyTheBytesRead)
{
    ASSERT_TRUE(makeZip(root / "src.zip", {{"small.txt", "hello world"}}));
    std::string patched = readFile(root / "src.zip");
    patchRecords(patched, 0x04034b50, 22, 100000);
    patchRecords(patched, 0x02014b50, 24, 100000);
    writeFile(root / "Assets/a.zip", patched);
    files.mountArchives();

    char* buffer = nullptr;
    int length = 0;
    files.readWholeFile("small.txt", buffer, length, DirAssets);
    ASSERT_NE(buffer, nullptr);
    // The length must be the count actually read, not the declared 100000, or callers would use
    // bytes that were never filled in.
    EXPECT_EQ(length, 11);
    EXPECT_EQ(std::string(buffer, size_t(length)), "hello world");
    delete[] buffer;
}

TEST_F(ArchiveReadsTest, OwnHandlesKeepSeveralMembersOpen)
{
    ASSERT_TRUE(makeZip(root / "Assets/a.zip", {{"one.txt", "first"}, {"two.txt", "second"}}));
    files.mountArchives();
    // The last argument asks for a separate handle. Without it, opening the second member could
    // end the reading of the first.
    GenericFile* one = files.openForRead("one.txt", DirAssets, true);
    GenericFile* two = files.openForRead("two.txt", DirAssets, true);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(files.getFileSize(one), 5);
    char a[5], b[6];
    EXPECT_EQ(files.readBytes(two, b, 6), 6);
    EXPECT_EQ(files.readBytes(one, a, 5), 5);
    EXPECT_EQ(std::string(a, 5), "first");
    EXPECT_EQ(std::string(b, 6), "second");
    EXPECT_FALSE(files.writeBytes(one, "x", 1));
    EXPECT_TRUE(files.closeFile(one));
    EXPECT_TRUE(files.closeFile(two));
    // Drops what was logged before, so the checks below see only the lines from printStats.
    log->lines.clear();
    files.printStats();
    EXPECT_TRUE(log->has("Virtual Files opened : 2\n"));
    EXPECT_TRUE(log->has("Real Files opened    : 0\n"));
}

TEST_F(ArchiveReadsTest, DamagedArchiveDoesNotStopTheOthers)
{
    writeFile(root / "Assets/z9.zip", "damaged");
    ASSERT_TRUE(makeZip(root / "Assets/a1.zip", {{"Database/a.gdb", "a"}}));
    files.mountArchives();
    // The damaged archive stays in the list beside the good one, so code that walks the list must
    // expect archives without members.
    EXPECT_EQ(files.getArchives().size(), 2u);
    EXPECT_TRUE(log->hasContaining("z9.zip"));
    EXPECT_EQ(read("database/A.gdb"), "a");
}

}
