/*
 * Pins down how a name plus a folder kind turns into a file on disk or an entry in an archive, and
 * what reads, writes, safe saves, renames and the path helpers do with it. The fixture tests lay
 * out files under a temporary folder, mount archives where they need them, call a LinuxFileSystem
 * directly, then compare contents, return values and captured log lines. Zips must be written
 * before mountArchives is called. The folder cache tests work on the installed instance instead,
 * so each of them ends with FileSystem::destroy.
 */
#include "foundation/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <vector>

#include "foundation/LocSystem.h"
#include "foundation/PackedData.h"
#include "foundation/ZipArchive.h"
#include "platform/linux/LinuxFileSystem.h"
#include "tests/foundation/FileTestSupport.h"

using namespace filetest;

namespace {

// A file system whose folders all lie in one temporary folder.
class FileSystemTest : public ::testing::Test {
protected:
    // The kinds get separate folders, so a file found through the wrong kind shows up as wrong
    // contents. The assertion comes first because with an empty root these paths would no longer
    // lie in the temporary folder.
    void SetUp() override
    {
        ASSERT_FALSE(root.path().empty());
        files = std::make_unique<LinuxFileSystem>();
        files->setDirectory(DirBase, root.path());
        files->setDirectory(DirAssets, root / "Assets");
        files->setDirectory(DirExpansionAssets, root / "Expansions/Vholmrek/Assets");
        files->setDirectory(DirReadOnlyUser, root / "User");
        files->setDirectory(DirWritableUser, root / "Data/Quellmoor/User");
        files->setDirectory(DirUserWritableAssets, root / "Data/Quellmoor/Assets");
        files->setDirectory(DirSharedWritableAssets, root / "Shared/Quellmoor/Assets");
    }

    // Folds contents and absence into one string, so a table can expect either. An empty file also
    // reads as "<missing>", since readWholeFile gives a null buffer for it; tests that care about
    // the difference call readWholeFile themselves.
    std::string read(const String& name, int kind)
    {
        char* buffer = nullptr;
        int length = 0;
        files->readWholeFile(name, buffer, length, kind);
        // The text is built from the length, not up to a terminator, so zero bytes in a file would
        // survive. The buffer belongs to the caller and is released with delete[].
        std::string text = buffer ? std::string(buffer, size_t(length)) : std::string("<missing>");
        delete[] buffer;
        return text;
    }

    // Members are destroyed in reverse order: the file system goes first, while the log capture
    // and the temporary folder still exist. Keep files last if members are added.
    TempFolder root;
    ScopedCaptureLog log;
    std::unique_ptr<LinuxFileSystem> files;
};

// Each name leaves out some of the places searched, so each row shows one step of the order:
// expansion, user assets, shared assets, Assets, archive. For example f.gdb sets expansion against
// user assets, and g.gdb sets user assets against shared ones.
TEST_F(FileSystemTest, AssetReadsSearchOverridesThenDiskThenArchives)
{
    writeFile(root / "Expansions/Vholmrek/Assets/Database/a.gdb", "expansion");
    writeFile(root / "Assets/Database/a.gdb", "assets");
    writeFile(root / "Data/Quellmoor/Assets/Database/b.gdb", "user assets");
    writeFile(root / "Assets/Database/b.gdb", "assets");
    writeFile(root / "Assets/Database/c.gdb", "loose");
    writeFile(root / "Expansions/Vholmrek/Assets/Database/f.gdb", "expansion");
    writeFile(root / "Data/Quellmoor/Assets/Database/f.gdb", "user assets");
    writeFile(root / "Data/Quellmoor/Assets/Database/g.gdb", "user assets");
    writeFile(root / "Shared/Quellmoor/Assets/Database/g.gdb", "shared assets");
    writeFile(root / "Shared/Quellmoor/Assets/Database/h.gdb", "shared assets");
    writeFile(root / "Assets/Database/h.gdb", "assets");
    // a.gdb and c.gdb are in the archive as well as on disk, and the disk has to win. Only d.gdb
    // is found nowhere else, so it alone reads as "archive".
    ASSERT_TRUE(makeZip(root / "Assets/data1.zip",
                        {{"Database/a.gdb", "archive"}, {"Database/c.gdb", "archive"}, {"Database/d.gdb", "archive"}}));
    files->mountArchives();

    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"Database/a.gdb", "expansion"},   {"Database/b.gdb", "user assets"},   {"Database/c.gdb", "loose"},
        {"Database/d.gdb", "archive"},     {"Database/e.gdb", "<missing>"},     {"Database/f.gdb", "expansion"},
        {"Database/g.gdb", "user assets"}, {"Database/h.gdb", "shared assets"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.name, DirAssets), c.expected) << c.name;
        // fileExists has to agree with the read for the same name, including d.gdb, which is only
        // in the archive, and e.gdb, which is nowhere.
        EXPECT_EQ(files->fileExists(c.name, DirAssets), std::string(c.expected) != "<missing>") << c.name;
    }
    // The answer is the kind of the folder that supplies the file: a.gdb comes from the expansion
    // although Assets has one too, while c.gdb falls through to Assets.
    EXPECT_EQ(files->getExpansionKind("Database/a.gdb"), int(DirExpansionAssets));
    EXPECT_EQ(files->getExpansionKind("Database/c.gdb"), int(DirAssets));
}

// Overrides and archives belong to asset lookups alone. user.cfg lies in Assets, in the expansion
// and in an archive, yet a user kind finds nothing until the file is in its own folder.
TEST_F(FileSystemTest, OtherKindsReadOnlyTheirOwnFolder)
{
    writeFile(root / "Assets/user.cfg", "assets");
    writeFile(root / "Expansions/Vholmrek/Assets/user.cfg", "expansion");
    ASSERT_TRUE(makeZip(root / "Assets/data1.zip", {{"user.cfg", "archive"}, {"only.cfg", "archive"}}));
    files->mountArchives();

    EXPECT_EQ(read("user.cfg", DirWritableUser), "<missing>");
    EXPECT_EQ(read("only.cfg", DirWritableUser), "<missing>");
    EXPECT_EQ(read("only.cfg", DirReadOnlyUser), "<missing>");
    writeFile(root / "Data/Quellmoor/User/user.cfg", "mine");
    EXPECT_EQ(read("user.cfg", DirWritableUser), "mine");
}

// The mount order is the search order: the expansion's archives first, then those in Assets from
// the highest name down, ignoring case. By bytes "Data2.zip" would sort below "data1.zip", because
// D comes before d; ignoring case, 2 beats 1 and Data2.zip is searched first.
TEST_F(FileSystemTest, ArchivesWithHigherNamesAndTheExpansionWin)
{
    ASSERT_TRUE(makeZip(root / "Assets/data1.zip", {{"Database/x.gdb", "data1"}, {"Database/y.gdb", "data1"}}));
    ASSERT_TRUE(makeZip(root / "Assets/Data2.zip", {{"Database/x.gdb", "data2"}, {"Database/y.gdb", "data2"}}));
    ASSERT_TRUE(makeZip(root / "Expansions/Vholmrek/Assets/exp0.zip", {{"Database/y.gdb", "expansion"}}));
    writeFile(root / "Assets/notes.txt", "not an archive");
    // Archives are taken from the top of an asset folder only. Were this one mounted, the count
    // below would be 4.
    ASSERT_TRUE(makeZip(root / "Assets/Database/nested.zip", {{"Database/x.gdb", "nested"}}));
    files->mountArchives();

    // This one is an assertion because the next lines index the list, which must not happen if it
    // is shorter.
    ASSERT_EQ(files->getArchives().size(), 3u);
    EXPECT_EQ(files->getArchives()[0]->getPath(), root / "Expansions/Vholmrek/Assets/exp0.zip");
    EXPECT_EQ(files->getArchives()[1]->getPath(), root / "Assets/Data2.zip");
    EXPECT_EQ(files->getArchives()[2]->getPath(), root / "Assets/data1.zip");
    // x.gdb is in both Assets archives, so the higher name decides. y.gdb is in all three, so the
    // expansion's comes first.
    EXPECT_EQ(read("Database/x.gdb", DirAssets), "data2");
    EXPECT_EQ(read("Database/y.gdb", DirAssets), "expansion");
}

// Names that differ only in case are one name: listed once, in the spelling
// the read order finds first, and that is the file read; each shadowed
// spelling logs one line, however often the folder is listed.
TEST_F(FileSystemTest, NamesDifferingOnlyInCaseAreListedOnceAsTheReadOrderFindsThem)
{
    writeFile(root / "Assets/Database/core.gdb", "disk core");
    // These two can stand side by side only on a disk that tells case apart. The one expected to
    // win, Classes.gdb, also comes first in byte order.
    writeFile(root / "Assets/Database/Classes.gdb", "upper classes");
    writeFile(root / "Assets/Database/classes.gdb", "lower classes");
    ASSERT_TRUE(makeZip(root / "Assets/mod.zip", {{"Database/CORE.gdb", "mod core"},
                                                  {"Database/Extra.gdb", "first extra"},
                                                  {"Database/EXTRA.GDB", "second extra"},
                                                  {"Database/own.gdb", "own"}}));
    files->mountArchives();
    // Two entries of one archive that clash are reported while mounting, before anything is listed
    // or read. The later entry, EXTRA.GDB, is the shadowed one.
    EXPECT_TRUE(log->hasContaining("Database/EXTRA.GDB in archive"));

    // The second round must give the same names and add no log lines; the counts further down
    // cover both rounds.
    for (int round = 0; round < 2; ++round) {
        Array<String> names;
        files->listFiles("Database", "gdb", names, DirAssets, false, false, false, true);
        // The test does not rely on the order of the listing. Sorting by bytes puts capitals
        // first, which is why Classes and Extra come before core.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (Array<String>{"Classes.gdb", "Extra.gdb", "core.gdb", "own.gdb"}));
    }
    struct Case {
        const char* listed;
        const char* contents;
        const char* shadowed;
    };
    const Case cases[] = {
        {"core.gdb", "disk core", "CORE.gdb"},
        {"Classes.gdb", "upper classes", "classes.gdb"},
        {"Extra.gdb", "first extra", "EXTRA.GDB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        EXPECT_EQ(read(std::string("Database/") + c.listed, DirAssets), c.contents);
        int lines = 0;
        // The search minds case, so looking for "CORE.gdb" does not match a mention of "core.gdb".
        // The log is not cleared after mounting, so the one line for EXTRA.GDB is the one written
        // then.
        for (const String& line : log->lines)
            lines += line.find(c.shadowed) != -1;
        EXPECT_EQ(lines, 1);
    }
}

// The installed file system keeps settled folders' entries; a change to a
// folder shows in its time stamp and the entries are read again.
TEST(FolderCaseCacheTest, ChangedFolderIsReadAgain)
{
    TempFolder root;
    writeFile(root / "Data/Alpha.txt", "a");
    const std::string folder = root / "Data";
    // The folder was changed a moment ago, so its time is moved back an hour to make it count as
    // settled. It also guarantees that the rename below leaves a visibly different time.
    const timeval hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimes(folder.c_str(), hourAgo), 0);
    // The instance is handed over here and the test never deletes it; destroy ends its life.
    FileSystem::install(new LinuxFileSystem(), "Assets");

    EXPECT_EQ(FileSystem::resolveCase(folder + "/alpha.TXT"), folder + "/Alpha.txt");
    // A second spelling of the same name, asked while the folder is unchanged, so the kept entries
    // can answer it.
    EXPECT_EQ(FileSystem::resolveCase(folder + "/ALPHA.txt"), folder + "/Alpha.txt");
    // The rename and the new file set the folder's time to now. If the old entries were still
    // used, ALPHA.txt would resolve to Alpha.txt, which is gone, and Beta.txt would not be known.
    std::filesystem::rename(folder + "/Alpha.txt", folder + "/alpha.TXT");
    writeFile(folder + "/Beta.txt", "b");
    EXPECT_EQ(FileSystem::resolveCase(folder + "/ALPHA.txt"), folder + "/alpha.TXT");
    EXPECT_EQ(FileSystem::resolveCase(folder + "/beta.txt"), folder + "/Beta.txt");
    // With no match in any case, the name comes back as it was written, so the path can still be
    // used to create the file.
    EXPECT_EQ(FileSystem::resolveCase(folder + "/gamma.txt"), folder + "/gamma.txt");
    FileSystem::destroy();
}

// A folder found ignoring case is remembered with the folders that led to
// it; a change to any of them, even one another lookup has read since, sends
// the next lookup through the folders again. Each change leaves its folder
// settled under a new time, as it would be a while later.
TEST(FolderCaseCacheTest, FolderFoundIgnoringCaseFollowsChanges)
{
    TempFolder root;
    const std::string base = root.path();
    writeFile(root / "Data/Sub/File.txt", "a");
    // Stages use 1, 2 and 3 hours so that a changed folder never ends up with the time already
    // remembered for it. The assertion inside the lambda leaves only the lambda, not the test.
    auto settle = [&](const char* folder, int hours) {
        const timeval times[2] = {{time(nullptr) - 3600 * hours, 0}, {time(nullptr) - 3600 * hours, 0}};
        ASSERT_EQ(utimes((base + folder).c_str(), times), 0);
    };
    // Writing the file changed the folders above it, so the times are set afterwards, for every
    // folder on the way.
    for (const char* folder : {"", "/Data", "/Data/Sub"})
        settle(folder, 1);
    FileSystem::install(new LinuxFileSystem(), "Assets");

    // The first pass walks the folders and the second can use what was remembered; both must
    // agree. For none.txt the folders are still corrected to Data/Sub while the last part stays as
    // written.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(FileSystem::resolveCase(base + "/data/sub/file.TXT"), base + "/Data/Sub/File.txt");
        EXPECT_EQ(FileSystem::resolveCase(base + "/data/sub/none.txt"), base + "/Data/Sub/none.txt");
    }
    // A folder between the first and the last gains the name as written.
    writeFile(root / "Data/sub/file.TXT", "b");
    // Data now holds both Sub and sub. Only these two folders changed, so the root and the old Sub
    // keep their first times and the change shows in the middle of the path alone.
    settle("/Data", 2);
    settle("/Data/sub", 2);
    // An exact spelling beats one that differs in case: data still has to become Data, but sub now
    // matches as written.
    EXPECT_EQ(FileSystem::resolveCase(base + "/data/sub/file.TXT"), base + "/Data/sub/file.TXT");
    // The first folder gains it, and another lookup reads that folder first.
    writeFile(root / "data/Sub/FILE.TXT", "c");
    for (const char* folder : {"", "/data", "/data/Sub"})
        settle(folder, 3);
    // DATA matches both Data and data, neither of them exactly, and Data is expected. This lookup
    // also reads the changed root again, so the next one cannot rely on being the first to notice
    // the change.
    EXPECT_EQ(FileSystem::resolveCase(base + "/DATA/SUB/file.txt"), base + "/Data/Sub/File.txt");
    // The root now has data exactly as written, so the remembered Data/sub must be dropped. Inside
    // data only Sub exists, which gives data/Sub/FILE.TXT.
    EXPECT_EQ(FileSystem::resolveCase(base + "/data/sub/file.TXT"), base + "/data/Sub/FILE.TXT");
    FileSystem::destroy();
}

// A missing file looked for in a known folder is answered from its kept
// entries; once added, as written or in another case, it is found.
TEST(FolderCaseCacheTest, FileAddedToAKnownFolderIsFound)
{
    TempFolder root;
    const std::string base = root.path();
    writeFile(root / "Data/Sub/Old.txt", "a");
    // The folders start at 2 hours and the later change is set to 1, so the new time differs from
    // the kept one yet still counts as settled.
    auto settle = [&](const char* folder, int hours) {
        const timeval times[2] = {{time(nullptr) - 3600 * hours, 0}, {time(nullptr) - 3600 * hours, 0}};
        ASSERT_EQ(utimes((base + folder).c_str(), times), 0);
    };
    for (const char* folder : {"", "/Data", "/Data/Sub"})
        settle(folder, 2);
    FileSystem::install(new LinuxFileSystem(), "Assets");

    // Goes through the folder by its exact name and by another case, twice each, so that both
    // routes have kept entries before New.txt appears.
    for (const char* folder : {"/Data/Sub/", "/data/sub/"}) {
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(FileSystem::resolveCase(base + folder + "old.TXT"), base + "/Data/Sub/Old.txt");
            EXPECT_EQ(FileSystem::resolveCase(base + folder + "New.txt"), base + "/Data/Sub/New.txt");
        }
    }
    writeFile(root / "Data/Sub/New.txt", "b");
    settle("/Data/Sub", 1);
    // The three lookups cover the exact path, a folder in another case, and folder and file both
    // in another case. An answer kept from before the change would return new.TXT as written in
    // the last one.
    EXPECT_EQ(FileSystem::resolveCase(base + "/Data/Sub/New.txt"), base + "/Data/Sub/New.txt");
    EXPECT_EQ(FileSystem::resolveCase(base + "/data/sub/New.txt"), base + "/Data/Sub/New.txt");
    EXPECT_EQ(FileSystem::resolveCase(base + "/data/sub/new.TXT"), base + "/Data/Sub/New.txt");
    FileSystem::destroy();
}

// Case is ignored in each part of the name, folders as well as the file, and in both directions:
// lower-case requests find UI/MAIN.MNU and upper-case ones find Layout.loc.
TEST_F(FileSystemTest, NamesMatchIgnoringCaseOnDiskAndInArchives)
{
    writeFile(root / "Assets/Loc/English/Layout.loc", "disk");
    ASSERT_TRUE(makeZip(root / "Assets/ui.zip", {{"UI/MAIN.MNU", "archive"}}));
    files->mountArchives();

    const char* diskNames[] = {"Loc/English/Layout.loc", "loc/english/layout.loc", "LOC/ENGLISH/LAYOUT.LOC"};
    for (const char* name : diskNames)
        EXPECT_EQ(read(name, DirAssets), "disk") << name;
    EXPECT_EQ(read("ui/main.mnu", DirAssets), "archive");
    EXPECT_EQ(read("loc/english/missing.loc", DirAssets), "<missing>");

    CalendarTime time;
    EXPECT_TRUE(files->getModificationTime("loc/ENGLISH/layout.loc", DirAssets, time));
    // The year counts from 1900, so anything above 100 is later than 2000; a cleared time would
    // give 0.
    EXPECT_GT(time.year, 100);
}

// keep.txt is there to make the Saves folder exist. Writing to saves/game.txt has to reuse it, for
// a second folder differing only in case would split the player's files.
TEST_F(FileSystemTest, WritesLandInTheExistingFolderWhateverItsCase)
{
    writeFile(root / "Data/Quellmoor/User/Saves/keep.txt", "");
    EXPECT_TRUE(files->writeTextFile("saves/game.txt", DirWritableUser, "hello"));
    EXPECT_EQ(readFile(root / "Data/Quellmoor/User/Saves/game.txt"), "hello");
    EXPECT_FALSE(exists(root / "Data/Quellmoor/User/saves"));
}

TEST_F(FileSystemTest, WritingCreatesMissingSubFolders)
{
    EXPECT_TRUE(files->writeTextFile("Saves/Slot1/game.txt", DirWritableUser, "text"));
    EXPECT_EQ(readFile(root / "Data/Quellmoor/User/Saves/Slot1/game.txt"), "text");

    // Opening for append makes the missing folders just as the whole-file write does.
    GenericFile* file = files->openForAppendText("Logs/Deep/log.txt", DirWritableUser);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(files->writeString(file, "line\n"));
    // Written text may sit in a buffer until the file is closed, so the contents are compared only
    // afterwards.
    EXPECT_TRUE(files->closeFile(file));
    EXPECT_EQ(readFile(root / "Data/Quellmoor/User/Logs/Deep/log.txt"), "line\n");
}

TEST_F(FileSystemTest, NamesThatLeaveTheirFolderAreRefused)
{
    // The writable user folder lies three levels below the root, so ../../../secret.txt would hit
    // exactly this file if the name were followed. Both files exist, so a refusal below cannot be
    // explained by a missing file.
    writeFile(root / "secret.txt", "secret");
    writeFile(root / "Data/Quellmoor/User/inside.txt", "inside");
    // Kept in a variable of its own because the table below stores a pointer into it.
    const std::string absolute = root / "secret.txt";
    // clang-format off
    const char* names[] = {"../../../secret.txt", "Saves/../../../../secret.txt", absolute.c_str(),
                           "..\\..\\..\\secret.txt", "Saves\\..\\..\\inside.txt", "..", "/"};
    // clang-format on
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Cleared for each name, so the message looked for at the end of the pass comes from this
        // name and not from an earlier one.
        log->lines.clear();
        EXPECT_EQ(files->openForRead(name, DirWritableUser), nullptr);
        // The check applies to asset reads as well, which search several folders and the archives.
        EXPECT_EQ(read(name, DirAssets), "<missing>");
        EXPECT_FALSE(files->fileExists(name, DirWritableUser));
        EXPECT_EQ(files->openForWrite(name, DirWritableUser), nullptr);
        EXPECT_FALSE(files->writeTextFile(name, DirWritableUser, "x"));
        PackedData data;
        data.writeByte(1);
        EXPECT_FALSE(files->savePackedData(name, DirWritableUser, data));
        EXPECT_FALSE(files->removeFile(name, DirWritableUser));
        // Both sides of a rename are checked: here the source is a good file and the target leaves
        // the folder; in the next call it is the other way round.
        EXPECT_FALSE(files->renameFile("inside.txt", name, DirWritableUser));
        EXPECT_FALSE(files->renameFile(name, "moved.txt", DirWritableUser));
        CalendarTime time;
        EXPECT_FALSE(files->getModificationTime(name, DirWritableUser, time));
        EXPECT_TRUE(log->hasContaining("leaves its folder"));
    }
    // Return values alone would not show a call that did its work and then reported failure, so
    // the files themselves are compared too.
    EXPECT_EQ(readFile(root / "secret.txt"), "secret");
    EXPECT_EQ(readFile(root / "Data/Quellmoor/User/inside.txt"), "inside");
    EXPECT_FALSE(exists(root / "Data/Quellmoor/User/moved.txt"));
}

// A key other than the language marker is kept as its bare name in a path,
// so a name passing the check as written must still be checked translated.
TEST_F(FileSystemTest, KeysInNamesCannotClimbOutOnceTranslated)
{
    // Remembers whether the localization system was already there, so that the end of the test
    // removes it only if this test brought it in.
    const bool ownLoc = LocSystem::instance() == nullptr;
    LocSystem::create();
    writeFile(root / "secret.txt", "secret");
    writeFile(root / "Data/Quellmoor/User/inside.txt", "inside");
    writeFile(root / "Assets/Loc/English/words.txt", "words");

    // The language marker leads to Loc/English, so ordinary translated names still work. In the
    // next line $$..$$ turns into .., which from Assets would reach secret.txt in the root.
    EXPECT_EQ(read("$$lang$$/words.txt", DirAssets), "words");
    EXPECT_EQ(read("$$..$$/secret.txt", DirAssets), "<missing>");
    EXPECT_FALSE(files->fileExists("$$..$$/secret.txt", DirAssets));

    // In a/$$../..$$ the parts as written are "$$.." and "..$$", neither of which is a plain "..".
    // Translated, the name is a/../../../../secret.txt: one step undoes a and three more reach the
    // root. The last name has no file behind it, so a write that slipped through would create one.
    const char* names[] = {"$$..$$/$$..$$/$$..$$/secret.txt", "a/$$../..$$/$$..$$/$$..$$/secret.txt",
                           "$$..$$/$$..$$/$$..$$/written.txt"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        log->lines.clear();
        EXPECT_EQ(files->openForRead(name, DirWritableUser), nullptr);
        EXPECT_FALSE(files->fileExists(name, DirWritableUser));
        EXPECT_FALSE(files->writeTextFile(name, DirWritableUser, "x"));
        PackedData data;
        data.writeByte(1);
        EXPECT_FALSE(files->savePackedData(name, DirWritableUser, data));
        EXPECT_FALSE(files->removeFile(name, DirWritableUser));
        EXPECT_FALSE(files->renameFile("inside.txt", name, DirWritableUser));
        EXPECT_FALSE(files->renameFile(name, "moved.txt", DirWritableUser));
        CalendarTime time;
        EXPECT_FALSE(files->getModificationTime(name, DirWritableUser, time));
        EXPECT_TRUE(log->hasContaining("leaves its folder"));
    }
    EXPECT_EQ(readFile(root / "secret.txt"), "secret");
    EXPECT_EQ(readFile(root / "Data/Quellmoor/User/inside.txt"), "inside");
    // A safe save works through a .tmp file beside its target, so that name is looked for as well.
    EXPECT_FALSE(exists(root / "written.txt"));
    EXPECT_FALSE(exists(root / "written.txt.tmp"));
    EXPECT_FALSE(exists(root / "Data/Quellmoor/User/moved.txt"));
    if (ownLoc)
        LocSystem::destroy();
}

// Two dots count only as a whole part of the name, so a..b/c and ..a/b pass. A name such as a/../b
// is refused even though it would end up inside, because steps up are not weighed against steps
// down. Either slash at the start is refused, and the empty name passes.
TEST_F(FileSystemTest, SafeNameRules)
{
    struct Case {
        const char* name;
        bool safe;
    };
    const Case cases[] = {
        {"a.txt", true},     {"Saves/slot.sav", true}, {"a..b/c", true}, {"..a/b", true}, {"", true},
        {"..", false},       {"a/../b", false},        {"a/..", false},  {"/a", false},   {"\\a", false},
        {"a\\..\\b", false}, {"./../a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSystem::isSafeName(c.name), c.safe) << c.name;
}

// The first save meets no old file and the second has to replace one. The texts differ in length,
// so leftovers of the old one would show.
TEST_F(FileSystemTest, SafeSaveReplacesAndLeavesNothingBehind)
{
    const std::string target = root / "Data/Quellmoor/User/Saves/game.sav";
    PackedData first;
    first.writeBytes("first", 5);
    ASSERT_TRUE(files->savePackedData("Saves/game.sav", DirWritableUser, first));
    EXPECT_EQ(readFile(target), "first");

    PackedData second;
    second.writeBytes("second", 6);
    ASSERT_TRUE(files->savePackedData("Saves/game.sav", DirWritableUser, second));
    EXPECT_EQ(readFile(target), "second");
    // The .tmp and .bak names are used only during a save; neither may remain after one that
    // succeeded.
    EXPECT_FALSE(exists(target + ".tmp"));
    EXPECT_FALSE(exists(target + ".bak"));

    PackedData loaded;
    ASSERT_TRUE(files->loadPackedData("Saves/game.sav", DirWritableUser, loaded));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(loaded.getData()), size_t(loaded.size())), "second");
}

// Fails the rename of the new file into place, as a full or failing disk would.
class FailingFinalRename : public LinuxFileSystem {
protected:
    // Only a source path ending in .tmp fails, such as game.sav.tmp going to game.sav. Other
    // renames go through, so moving the old file aside and putting it back still work. The length
    // is tested first, since a shorter path would make the start position of the comparison wrap
    // around.
    bool renameOnDisk(const String& oldPath, const String& newPath) override
    {
        if (oldPath.size() > 4 && oldPath.compare(oldPath.size() - 4, 4, ".tmp") == 0)
            return false;
        return LinuxFileSystem::renameOnDisk(oldPath, newPath);
    }
};

TEST_F(FileSystemTest, FailedSafeSavesKeepTheOldContents)
{
    const std::string user = root / "Data/Quellmoor/User";
    // Each fault stops the save at a different point: writing the new file, moving the old one
    // aside, and putting the new one in place.
    enum class Fault { TemporaryIsFolder, BackupIsFolder, FinalRenameFails };
    for (Fault fault : {Fault::TemporaryIsFolder, Fault::BackupIsFolder, Fault::FinalRenameFails}) {
        SCOPED_TRACE(int(fault));
        // Each pass starts afresh, because a blocking folder left by the previous fault would make
        // the next save fail for the wrong reason.
        std::filesystem::remove_all(user);
        writeFile(user + "/game.sav", "old");
        std::unique_ptr<FileSystem> saver;
        if (fault == Fault::FinalRenameFails) {
            // This object shares nothing with the fixture's file system, so it needs its own
            // folder set; the other faults are made on disk and use the fixture's.
            saver = std::make_unique<FailingFinalRename>();
            saver->setDirectory(DirWritableUser, user);
        } else {
            // A folder with something in it can be neither written, removed nor replaced.
            writeFile(user + (fault == Fault::TemporaryIsFolder ? "/game.sav.tmp/x" : "/game.sav.bak/x"), "");
        }
        FileSystem& fs = saver ? *saver : *files;

        PackedData data;
        data.writeBytes("new", 3);
        EXPECT_FALSE(fs.savePackedData("game.sav", DirWritableUser, data));
        EXPECT_EQ(readFile(user + "/game.sav"), "old");
        // In the excluded case the .tmp name is the folder this test made, so it is still there.
        if (fault != Fault::TemporaryIsFolder) {
            EXPECT_FALSE(exists(user + "/game.sav.tmp"));
        }
        // After a failed final rename the backup has to be moved back, not copied, so its name
        // must be free again. With BackupIsFolder that name is the test's own folder.
        if (fault == Fault::FinalRenameFails) {
            EXPECT_FALSE(exists(user + "/game.sav.bak"));
        }
    }
}

TEST_F(FileSystemTest, PathOperations)
{
    struct Case {
        const char* operation;
        const char* input;
        const char* expected;
    };
    // Lets one table cover functions that change a path in place, return a new one or report
    // success. Where the function returns a bool it is appended, so "c|false" means nothing was
    // cut. An unknown operation returns the input as it was, so a new row may need a new branch.
    auto apply = [](const std::string& operation, const String& input) -> String {
        String path = input;
        if (operation == "toForwardSlashes")
            FileSystem::toForwardSlashes(path);
        else if (operation == "addTrailingSlash")
            FileSystem::addTrailingSlash(path);
        else if (operation == "removeTrailingSlash")
            FileSystem::removeTrailingSlash(path);
        else if (operation == "normalizeDirectory")
            FileSystem::normalizeDirectory(path);
        else if (operation == "appendExtension")
            FileSystem::appendExtension("txt", path);
        else if (operation == "getExtension")
            path = FileSystem::getExtension(path);
        else if (operation == "ensureExtension")
            FileSystem::ensureExtension("txt", path);
        else if (operation == "removeExtension")
            path += FileSystem::removeExtension(path) ? "|true" : "|false";
        else if (operation == "changeExtension")
            FileSystem::changeExtension("dds", path);
        else if (operation == "stripPath")
            path = FileSystem::stripPath(path);
        else if (operation == "getPath")
            path = FileSystem::getPath(path);
        else if (operation == "stripFileName")
            path += stripFileName(path) ? "|true" : "|false";
        return path;
    };
    // An extension starts at the first dot after the last slash: b.tar.gz gives tar.gz, and
    // dir.v2/file has none. Removing and changing cut at the same dot, so tex.old.png becomes
    // tex.dds. Note the empty path: addTrailingSlash makes it "/", but normalizeDirectory leaves
    // it empty, so an unset folder does not turn into the root of the disk.
    const Case cases[] = {
        {"toForwardSlashes", "a\\b\\c", "a/b/c"},
        {"addTrailingSlash", "a/b", "a/b/"},
        {"addTrailingSlash", "a/b/", "a/b/"},
        {"addTrailingSlash", "", "/"},
        {"removeTrailingSlash", "a/b//", "a/b/"},
        {"removeTrailingSlash", "a/b", "a/b"},
        {"normalizeDirectory", "a\\b", "a/b/"},
        {"normalizeDirectory", "", ""},
        {"appendExtension", "a/b", "a/b.txt"},
        {"getExtension", "a/b.tar.gz", "tar.gz"},
        {"getExtension", "dir.v2/file", ""},
        {"getExtension", "file", ""},
        {"getExtension", "dir.v2/file.TXT", "TXT"},
        {"ensureExtension", "a/b.TXT", "a/b.TXT"},
        {"ensureExtension", "a/b.dat", "a/b.dat.txt"},
        {"removeExtension", "a.b/c.d.e", "a.b/c|true"},
        {"removeExtension", "a.b/c", "a.b/c|false"},
        {"changeExtension", "tex.old.png", "tex.dds"},
        {"changeExtension", "tex", "tex.dds"},
        {"stripPath", "a\\b/c.txt", "c.txt"},
        {"stripPath", "c.txt", "c.txt"},
        {"getPath", "a\\b/c.txt", "a/b"},
        {"getPath", "c.txt", ""},
        {"stripFileName", "a/b/c", "a/b|true"},
        {"stripFileName", "c", "c|false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(apply(c.operation, c.input), String(c.expected)) << c.operation << " " << c.input;

    EXPECT_TRUE(FileSystem::hasExtension("Database/a.GDB", "gdb"));
    EXPECT_FALSE(FileSystem::hasExtension("Database.gdb/a", "gdb"));
    // The folder is matched ignoring case and the kind of slash. A path outside it comes back
    // whole, as the next line shows.
    EXPECT_EQ(FileSystem::makeRelativePath("C:\\Game\\Assets", "c:/game/assets/Database/a.gdb"), "Database/a.gdb");
    EXPECT_EQ(FileSystem::makeRelativePath("/game/Assets", "/game/Other/a.gdb"), "/game/Other/a.gdb");
    // A name already starting with the folder, in any case, is not prefixed again; only its
    // slashes change. The match must end at a whole folder name, so SavesOld still gets the
    // prefix.
    EXPECT_EQ(FileSystem::prependDirectory("Saves", "saves\\a.sav"), "saves/a.sav");
    EXPECT_EQ(FileSystem::prependDirectory("Saves", "a.sav"), "Saves/a.sav");
    EXPECT_EQ(FileSystem::prependDirectory("Saves", "SavesOld/a.sav"), "Saves/SavesOld/a.sav");
}

// The letters a to k are separated by the ten dropped characters, so a missing letter or a
// leftover sign shows at once. The space and the hyphen stay.
TEST_F(FileSystemTest, MakeFileNameDropsExactlyTheTenUnsafeCharacters)
{
    EXPECT_EQ(FileSystem::makeFileName("Saves", "a.b\\c/d?e*f<g>h:i\"j|k l-m", "sav", true),
              "Saves/abcdefghijk l-m.sav");
    // With the last argument false the dot in the name is kept, and a folder that already ends in
    // a slash gets no second one.
    EXPECT_EQ(FileSystem::makeFileName("Saves/", "a.b", "sav", false), "Saves/a.b.sav");
    // The dot before the extension is added even when the extension is empty.
    EXPECT_EQ(FileSystem::makeFileName("Saves", "hero", "", true), "Saves/hero.");
    // Dropping dots and slashes turns ../hero into hero, and an empty folder adds no leading
    // slash.
    EXPECT_EQ(FileSystem::makeFileName("", "../hero", "sav", true), "hero.sav");
}

// The lowest free number is taken, so the gap at 2 is filled although 3 is in use. The third
// argument is the number of digits.
TEST_F(FileSystemTest, FreeNumberedNameSkipsTakenNumbers)
{
    writeFile(root / "Data/Quellmoor/User/shot0000.png", "");
    writeFile(root / "Data/Quellmoor/User/shot0001.png", "");
    writeFile(root / "Data/Quellmoor/User/shot0003.png", "");
    EXPECT_EQ(files->getFreeNumberedName("shot", "png", 4, DirWritableUser), "shot0002.png");

    // One digit allows 0 to 9, and all ten are taken. The last name is then returned although its
    // file exists, so a result is no proof that the name is free.
    for (int i = 0; i < 10; ++i)
        writeFile(root / ("Data/Quellmoor/User/full" + std::to_string(i) + ".png"), "");
    EXPECT_EQ(files->getFreeNumberedName("full", "png", 1, DirWritableUser), "full9.png");
    // A name that leaves its folder gives an empty string.
    EXPECT_EQ(files->getFreeNumberedName("../shot", "png", 4, DirWritableUser), "");
}

TEST_F(FileSystemTest, PrintStatsNamesTheFilesStillOpen)
{
    EXPECT_TRUE(files->writeTextFile("held.txt", DirWritableUser, "abc"));
    log->lines.clear();
    files->printStats();
    EXPECT_TRUE(log->has("No files are open\n"));
    EXPECT_TRUE(log->has("\nFile System Stats\n"));
    // Exactly the three bytes of "abc": each test has a fresh file system, so the count starts
    // from nothing.
    EXPECT_TRUE(log->has("Bytes written : 3\n"));

    GenericFile* held = files->openForRead("held.txt", DirWritableUser);
    // The same file is opened twice under two spellings; each handle is listed and closed
    // separately.
    GenericFile* other = files->openForRead("HELD.TXT", DirWritableUser);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(other, nullptr);
    log->lines.clear();
    files->printStats();
    EXPECT_FALSE(log->has("No files are open\n"));
    // Most recently opened first, under the name the caller gave.
    std::vector<String> open;
    // The heading starts with a line break before "File System Stats", so this test of the first
    // five characters passes over it.
    for (const String& line : log->lines)
        if (line.compare(0, 5, "File ") == 0)
            open.push_back(line);
    EXPECT_EQ(open, (std::vector<String>{"File HELD.TXT still open\n", "File held.txt still open\n"}));
    EXPECT_TRUE(files->closeFile(held));
    EXPECT_TRUE(files->closeFile(other));
    // Closing a handle a second time, or a null one, returns false.
    EXPECT_FALSE(files->closeFile(other));
    EXPECT_FALSE(files->closeFile(nullptr));
}

TEST_F(FileSystemTest, WholeFileReadsRefuseHugeFilesAndKeepCountsHonest)
{
    const std::string huge = root / "Data/Quellmoor/User/huge.bin";
    writeFile(huge, "");
    ASSERT_EQ(truncate(huge.c_str(), off_t(600) * 1024 * 1024), 0);  // sparse: costs no disk
    EXPECT_EQ(read("huge.bin", DirWritableUser), "<missing>");
    EXPECT_TRUE(log->hasContaining("too large"));

    char* buffer = nullptr;
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int length = -1;
    readWholeFileByPath(huge, buffer, length);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0);

    writeFile(root / "Data/Quellmoor/User/empty.txt", "");
    // An empty file gives a null buffer and length 0, the same as a refused one, so callers cannot
    // tell the two apart from these values.
    files->readWholeFile("empty.txt", buffer, length, DirWritableUser);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0);
    readWholeFileByPath(root / "Data/Quellmoor/User/missing.txt", buffer, length);
    EXPECT_EQ(buffer, nullptr);

    writeFile(root / "Data/Quellmoor/User/small.txt", "12345");
    readWholeFileByPath(root / "Data/Quellmoor/User/small.txt", buffer, length);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(buffer, size_t(length)), "12345");
    delete[] buffer;
}

// The statistic counts the bytes that arrived, in 64 bits: past 2 GiB it
// neither turns negative nor counts what a short read never gave.
TEST_F(FileSystemTest, BytesReadCountsWhatArrivedPastTwoGigabytes)
{
    const std::string big = root / "Data/Quellmoor/User/big.bin";
    writeFile(big, "");
    // Comes to 2306867200, above the 2147483647 an int can hold. The cast stands on the first
    // factor so that the whole product is worked out in 64 bits.
    const off_t size = off_t(2200) * 1024 * 1024;
    ASSERT_EQ(truncate(big.c_str(), size), 0);  // sparse: costs no disk
    writeFile(root / "Data/Quellmoor/User/short.txt", "five!");

    std::vector<char> buffer(size_t(64) * 1024 * 1024);
    GenericFile* file = files->openForRead("big.bin", DirWritableUser);
    ASSERT_NE(file, nullptr);
    long long total = 0;
    // The file takes 35 reads: 34 full ones of 64 MiB and a last one of 24 MiB. The 0 at the end
    // of the file stops the loop.
    while (int got = files->readBytes(file, buffer.data(), int(buffer.size())))
        total += got;
    files->closeFile(file);
    EXPECT_EQ(total, (long long)size);
    file = files->openForRead("short.txt", DirWritableUser);
    // Asks for 1000 bytes and gets the 5 that are there; the statistic must grow by 5, giving
    // 2306867205 in all.
    EXPECT_EQ(files->readBytes(file, buffer.data(), 1000), 5);
    files->closeFile(file);

    log->lines.clear();
    files->printStats();
    EXPECT_TRUE(log->has(formatString("Bytes read    : %lld\n", (long long)size + 5)));
}

// Database exists on disk, but as a folder, and must not be reported as a file.
TEST_F(FileSystemTest, FolderIsNoFile)
{
    writeFile(root / "Assets/Database/a.gdb", "");
    EXPECT_FALSE(files->fileExists("Database", DirAssets));
    EXPECT_TRUE(files->fileExists("Database/a.gdb", DirAssets));
}

// Renaming is refused for other kinds, even the read-only user one. Removing is refused for
// assets, while the read-only user kind is carried out in the writable folder.
TEST_F(FileSystemTest, RemoveAndRenameOnlyTouchTheWritableUserFolder)
{
    writeFile(root / "Assets/a.txt", "asset");
    writeFile(root / "Data/Quellmoor/User/a.txt", "user");
    EXPECT_FALSE(files->removeFile("a.txt", DirAssets));
    EXPECT_TRUE(exists(root / "Assets/a.txt"));
    EXPECT_FALSE(files->renameFile("a.txt", "b.txt", DirAssets));
    EXPECT_FALSE(files->renameFile("a.txt", "b.txt", DirReadOnlyUser));
    // The source is found ignoring case, so A.TXT moves a.txt.
    EXPECT_TRUE(files->renameFile("A.TXT", "b.txt", DirWritableUser));
    EXPECT_EQ(readFile(root / "Data/Quellmoor/User/b.txt"), "user");
    EXPECT_TRUE(files->removeFile("b.txt", DirReadOnlyUser));  // always the writable user folder
    EXPECT_FALSE(exists(root / "Data/Quellmoor/User/b.txt"));
    EXPECT_TRUE(exists(root / "Assets/a.txt"));
}

TEST_F(FileSystemTest, ModificationTimesAndIsNewer)
{
    const std::string user = root / "Data/Quellmoor/User";
    writeFile(user + "/old.txt", "");
    writeFile(user + "/new.txt", "");
    // Puts old.txt far in the past, so the comparison does not hang on how quickly the two files
    // were written.
    struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes((user + "/old.txt").c_str(), times), 0);

    EXPECT_TRUE(files->isNewer("new.txt", "old.txt", DirWritableUser));
    EXPECT_FALSE(files->isNewer("old.txt", "new.txt", DirWritableUser));
    // A missing file is never newer than an existing one, and an existing file is newer than a
    // missing one. Something built from a source thus counts as out of date when it is absent.
    EXPECT_FALSE(files->isNewer("missing.txt", "old.txt", DirWritableUser));
    EXPECT_TRUE(files->isNewer("old.txt", "missing.txt", DirWritableUser));

    ASSERT_TRUE(makeZip(root / "Assets/data.zip", {{"Maps/a.map", "x"}}, 2019));
    files->mountArchives();
    CalendarTime time;
    ASSERT_TRUE(files->getModificationTime("maps/A.map", DirAssets, time));
    // The archive entry was stamped in 2019, and 2019 less 1900 is 119. The time comes from the
    // entry itself, not from the zip file.
    EXPECT_EQ(time.year, 119);
    EXPECT_EQ(time.month, 5);
    EXPECT_EQ(time.day, 2);
    EXPECT_EQ(time.hour, 10);
    EXPECT_EQ(time.minute, 15);
    EXPECT_EQ(time.second, 30);
    // Archives do not serve the user kind, so this fails. The time is cleared as well, rather than
    // keeping the 119 from the call before.
    EXPECT_FALSE(files->getModificationTime("Maps/a.map", DirWritableUser, time));
    EXPECT_EQ(time.year, 0);
}

TEST_F(FileSystemTest, LaterTimeComparesFieldsInOrder)
{
    // The fields run from the second, 10, to the year, 120.
    CalendarTime base{10, 20, 5, 3, 4, 120};
    CalendarTime laterYear = base;
    laterYear.year = 121;
    // The month is put below the base's, so the result is right only if the year is compared
    // before the month.
    laterYear.month = 0;
    CalendarTime laterSecond = base;
    laterSecond.second = 11;
    EXPECT_TRUE(isLaterTime(laterYear, base));
    EXPECT_FALSE(isLaterTime(base, laterYear));
    EXPECT_TRUE(isLaterTime(laterSecond, base));
    EXPECT_FALSE(isLaterTime(base, base));
}

TEST_F(FileSystemTest, MathPowRoundsAndSaturates)
{
    struct Case {
        int base;
        int exponent;
        int expected;
    };
    // Negative exponents are rounded to the nearest whole number: 2 to the -1 is 0.5 and gives 1,
    // 4 to the -1 is 0.25 and gives 0. Ten to the ninth still fits in an int; ten to the tenth
    // does not and stops at INT_MAX.
    const Case cases[] = {
        {10, 4, 10000}, {10, 0, 1}, {2, 10, 1024},       {3, 3, 27},        {-2, 3, -8},
        {2, -1, 1},     {4, -1, 0}, {10, 9, 1000000000}, {10, 10, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Math::pow(c.base, c.exponent), c.expected) << c.base << "^" << c.exponent;
}

TEST_F(FileSystemTest, InstallFillsTheExpansionFolderAndDestroyClears)
{
    auto* installed = new LinuxFileSystem();
    FileSystem::install(installed, "Assets");
    EXPECT_EQ(FileSystem::instance(), installed);
    // Nothing here sets the expansion folder; install derives it from the base folder.
    EXPECT_EQ(installed->getDirectory(DirExpansionAssets),
              installed->getDirectory(DirBase) + "/Expansions/Vholmrek/Assets");
    FileSystem::destroy();
    EXPECT_EQ(FileSystem::instance(), nullptr);
    // A second destroy with nothing installed must do no harm.
    FileSystem::destroy();
}

// User assets fall back to shared assets and then to Assets, and the writable user folder to the
// read-only one. Kinds out of range, 8 and -1, also give the user folder. A trailing slash is
// dropped when a folder is set or returned.
TEST_F(FileSystemTest, UnsetKindsFallBack)
{
    LinuxFileSystem bare;
    bare.setDirectory(DirAssets, "/game/Assets");
    bare.setDirectory(DirReadOnlyUser, "/game/User/");
    EXPECT_EQ(bare.getDirectory(DirSharedWritableAssets), "/game/Assets");
    EXPECT_EQ(bare.getDirectory(DirUserWritableAssets), "/game/Assets");
    EXPECT_EQ(bare.getDirectory(DirWritableUser), "/game/User");
    EXPECT_EQ(bare.getDirectory(8), "/game/User");
    EXPECT_EQ(bare.getDirectory(-1), "/game/User");
    // Setting the shared folder afterwards changes the answer for user assets, so the fallback is
    // worked out on each request and not fixed when a folder is set.
    bare.setDirectory(DirSharedWritableAssets, "/shared");
    EXPECT_EQ(bare.getDirectory(DirUserWritableAssets), "/shared");
    // An unset folder is never taken for the root of the disk.
    EXPECT_EQ(bare.openForWrite("x.txt", DirFurtherAssets), nullptr);
}

}
