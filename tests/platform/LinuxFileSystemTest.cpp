/*
 * Checks which folders the Linux file system derives from the working folder and the environment,
 * and what it lists from disk folders and a mounted zip. The first two tests run the real folder
 * set-up under a changed working folder. The fixture tests instead point each folder at a
 * temporary tree by hand, mount the zip inside it and compare listings in their exact order. The
 * working folder belongs to the whole process, so a scoped object changes it and puts it back.
 */
#include "platform/linux/LinuxFileSystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/foundation/FileTestSupport.h"

using namespace filetest;

namespace {

// Runs the test in another working folder and comes back.
class ScopedWorkingFolder {
public:
    // The old folder is read in the initialiser, before chdir moves the process. A constructor has
    // no result to return, so a failed change is kept in ok_, which the tests assert before they
    // go on.
    explicit ScopedWorkingFolder(const std::string& folder) : old_(getCurrentDirectory())
    {
        ok_ = chdir(folder.c_str()) == 0;
    }
    ~ScopedWorkingFolder()
    {
        if (chdir(old_.c_str()) != 0)
            ADD_FAILURE() << "could not return to " << old_;
    }
    bool ok() const { return ok_; }

private:
    String old_;
    bool ok_ = false;
};

TEST(LinuxFileSystemTest, FoldersFollowTheWorkingFolderAndTheUserDataFolder)
{
    TempFolder root;
    // Declared after root and so destroyed before it: the process has left the temporary folder by
    // the time root goes.
    ScopedWorkingFolder here(root.path());
    ASSERT_TRUE(here.ok());
    // Read back through the same call the checks rely on, so the expected text does not depend on
    // how root.path() spells the folder.
    const String base = getCurrentDirectory();

    struct Case {
        const char* xdg;
        const char* home;
        std::string writableUser;  // "" stands for the read-only user folder
        std::string userAssets;    // "" stands for unset
    };
    // A trailing slash on the data folder must not be doubled. An unset, empty or relative data
    // folder falls back to .local/share under the home folder, and with no usable home either,
    // both user kinds fall back to the folders under base.
    const Case cases[] = {
        {"/x/data", "/h", "/x/data/Quellmoor/User", "/x/data/Quellmoor/Assets"},
        {"/x/data/", nullptr, "/x/data/Quellmoor/User", "/x/data/Quellmoor/Assets"},
        {nullptr, "/h", "/h/.local/share/Quellmoor/User", "/h/.local/share/Quellmoor/Assets"},
        {"", "/h", "/h/.local/share/Quellmoor/User", "/h/.local/share/Quellmoor/Assets"},
        {"relative/data", "/h", "/h/.local/share/Quellmoor/User", "/h/.local/share/Quellmoor/Assets"},
        {nullptr, nullptr, "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        // Both variables have to be in place before setupFolders runs. They are scoped to the loop
        // body, so one row's values end before the next row sets its own.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        LinuxFileSystem files;
        files.setupFolders("Assets");
        EXPECT_EQ(files.getDirectory(DirBase), base);
        EXPECT_EQ(files.getDirectory(DirAssets), base + "/Assets");
        EXPECT_EQ(files.getDirectory(DirReadOnlyUser), base + "/User");
        EXPECT_EQ(files.getDirectory(DirWritableUser), c.writableUser.empty() ? base + "/User" : c.writableUser);
        EXPECT_EQ(files.getDirectory(DirUserWritableAssets),
                  c.userAssets.empty() ? base + "/Assets" : String(c.userAssets));
        // Made files never go into the asset folder while a data folder exists.
        EXPECT_EQ(files.getDirectory(DirSharedWritableAssets),
                  c.userAssets.empty() ? base + "/Assets" : String(c.userAssets));
        EXPECT_EQ(files.getDirectory(DirFurtherAssets), "");
    }
    EXPECT_EQ(getCurrentDirectory(), base);
}

TEST(LinuxFileSystemTest, StartedFromTheRootTheProgramFolderIsTheBase)
{
    ScopedWorkingFolder here("/");
    ASSERT_TRUE(here.ok());
    // The link /proc/self/exe names the running binary, which gives the expected folder without
    // asking the class under test.
    std::string program = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    auto* files = new LinuxFileSystem();
    // Folder set-up happens inside install, as no setupFolders call is made here. The raw pointer
    // is kept only for the queries below and is not used after destroy().
    FileSystem::install(files, "GameAssets");
    EXPECT_EQ(files->getDirectory(DirBase), program);
    EXPECT_EQ(files->getDirectory(DirAssets), program + "/GameAssets");
    EXPECT_EQ(files->getDirectory(DirExpansionAssets), program + "/Expansions/Vholmrek/Assets");
    // Paths are absolute; the working folder is left alone.
    EXPECT_EQ(getCurrentDirectory(), "/");
    FileSystem::destroy();
}

// Builds one tree in which names repeat on purpose: a.gdb is in both the expansion and the asset
// folder, and Sub/c.gdb is both on disk and in the zip. The listings can then show which source
// comes first and that a repeated name appears once.
class LinuxListingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        files.setDirectory(DirAssets, root / "Assets");
        files.setDirectory(DirExpansionAssets, root / "Expansions/Vholmrek/Assets");
        files.setDirectory(DirReadOnlyUser, root / "User");
        files.setDirectory(DirWritableUser, root / "Home/User");
        for (const char* name :
             {"Assets/Database/b.gdb", "Assets/Database/a.gdb", "Assets/Database/notes.txt",
              "Assets/Database/Sub/c.gdb", "Assets/Database/Sub/Deeper/d.gdb",
              "Expansions/Vholmrek/Assets/Database/x.gdb", "Expansions/Vholmrek/Assets/Database/a.gdb"})
            writeFile(root / name, "");
        // A folder that carries the file extension, to show that listings go by what an entry is
        // and not by its name.
        std::filesystem::create_directories(root / "Assets/Database/folder.gdb");
        // Empty has no trailing slash, unlike the other folder entries, and must still be listed
        // as a folder.
        ASSERT_TRUE(makeZip(root / "Assets/data.zip", {{"Database/", ""},
                                                       {"Database/z.gdb", "z"},
                                                       {"Database/Empty", "", true},
                                                       {"Database/Packed/", ""},
                                                       {"Database/Packed/p.gdb", "p"},
                                                       {"Database/Sub/", ""},
                                                       {"Database/Sub/c.gdb", "c"}}));
        // Comes last, because the zip must be written and the asset folder set before archives are
        // looked for.
        files.mountArchives();
    }

    Array<String> list(const String& folder, const String& extension, int kind, bool recursive, bool keepFolder)
    {
        Array<String> names;
        files.listFiles(folder, extension, names, kind, recursive, keepFolder, false, false);
        return names;
    }

    TempFolder root;
    ScopedCaptureLog log;
    LinuxFileSystem files;
};

TEST_F(LinuxListingTest, ListsExpansionThenDiskThenArchives)
{
    // The expansion gives a and x, the disk adds b (its a is already listed), and the zip adds z.
    // Within a source the names are sorted, although b.gdb was written before a.gdb.
    const Array<String> top{"a.gdb", "x.gdb", "b.gdb", "z.gdb"};
    EXPECT_EQ(list("Database", "gdb", DirAssets, false, false), top);
    // Neither the case of the folder and extension nor a trailing slash may change the result.
    EXPECT_EQ(list("database/", "GDB", DirAssets, false, false), top);
    EXPECT_EQ(list("Database", "gdb", DirAssets, true, false),
              (Array<String>{"a.gdb", "x.gdb", "b.gdb", "z.gdb", "c.gdb", "d.gdb", "p.gdb"}));
    EXPECT_EQ(list("Database", "gdb", DirAssets, true, true),
              (Array<String>{"Database/a.gdb", "Database/x.gdb", "Database/b.gdb", "Database/z.gdb",
                             "Database/Sub/c.gdb", "Database/Sub/Deeper/d.gdb", "Database/Packed/p.gdb"}));
    EXPECT_EQ(list("Database", "gdb", DirExpansionAssets, false, false), (Array<String>{"a.gdb", "x.gdb"}));

    Array<String> relative;
    // With the last two flags set the expansion drops out: x.gdb is gone and a.gdb now comes from
    // the disk.
    files.listFiles("Database", "gdb", relative, DirAssets, false, false, true, true);
    EXPECT_EQ(relative, (Array<String>{"a.gdb", "b.gdb", "z.gdb"}));
    // Archive members belong to the asset folder alone.
    EXPECT_EQ(list("Database", "gdb", DirWritableUser, false, false), Array<String>{});
}

TEST_F(LinuxListingTest, FolderMembersAreFoldersNotFiles)
{
    Array<String> folders;
    files.listDirectory("Database", folders, DirAssets);
    // Disk folders first, in byte order; then the archive's, each name once.
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0], "Sub");
    EXPECT_EQ(folders[1], "folder.gdb");
    // Only the order of the disk folders is pinned above, so the list is sorted before the
    // archive's names are compared.
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (Array<String>{"Empty", "Packed", "Sub", "folder.gdb"}));
    EXPECT_EQ(list("Database", "", DirAssets, false, false), Array<String>{});
}

TEST_F(LinuxListingTest, RefusesFoldersOutsideAndStopsAtLoops)
{
    // This path would lead back into the asset folder, yet it is refused because it steps above it
    // on the way.
    EXPECT_EQ(list("../Assets/Database", "gdb", DirAssets, false, false), Array<String>{});
    EXPECT_EQ(list("/etc", "conf", DirAssets, false, false), Array<String>{});
    Array<String> folders;
    files.listDirectory("..", folders, DirAssets);
    EXPECT_TRUE(folders.empty());
    EXPECT_TRUE(log->hasContaining("leaves its folder"));

    writeFile(root / "User/Loop/f.txt", "");
    // The link points at its own folder, so a recursive walk could go through back/back/back
    // without end. The depth limit stops it, and f.txt, met again at each level, is listed once.
    std::filesystem::create_directory_symlink(".", root / "User/Loop/back");
    EXPECT_EQ(list("Loop", "txt", DirReadOnlyUser, true, false), Array<String>{"f.txt"});
    EXPECT_TRUE(log->hasContaining("nest too deep"));
}

}
