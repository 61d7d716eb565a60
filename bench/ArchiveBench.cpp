// Start-up over a mod archive of many translation files: mounting it, listing
// the language folder and loading every file; and translating a text made of
// many keys.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <minizip/zip.h>

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/UserVarSystem.h"
#include "tests/foundation/AssetFileSystem.h"

namespace {

// An asset folder holding an English definition that names no file, and one
// archive with memberCount translation files of one key each. Made once per count.
// The folders made, removed when the program ends.
struct MadeFolders {
    // Maps a file count to its Assets path, which lies one level below the temporary folder. That
    // is why the destructor removes the parent path of each entry.
    std::map<int, std::string> roots;
    ~MadeFolders()
    {
        // The overload taking an error code reports a failed removal there instead of throwing,
        // since an exception leaving a destructor would end the program.
        std::error_code ignored;
        for (const auto& entry : roots)
            std::filesystem::remove_all(std::filesystem::path(entry.second).parent_path(), ignored);
    }
};

std::string assetFolder(int memberCount)
{
    // Static, so cases asking for the same count share one archive: the three cases with 65000
    // members write it once between them. It is destroyed at program exit, which triggers the
    // removal.
    static MadeFolders folders;
    std::map<int, std::string>& made = folders.roots;
    auto found = made.find(memberCount);
    if (found != made.end())
        return found->second;
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/quellmoor-bench-XXXXXX";
    const std::string root = mkdtemp(pattern);
    const std::string assets = root + "/Assets";
    std::filesystem::create_directories(assets + "/Loc/English");
    std::ofstream(assets + "/Loc/English/layoutMac.loc") << "AddRankEndings 1\n";
    zipFile zip = zipOpen64((assets + "/mod.zip").c_str(), APPEND_STATUS_CREATE);
    for (int i = 0; i < memberCount; ++i) {
        // Member 7 becomes Loc/English/t7.trn and holds the line Key7 "Text number 7". No key
        // repeats, so the number of translations loaded can be compared with memberCount.
        const std::string name = "Loc/English/t" + std::to_string(i) + ".trn";
        const std::string text = "Key" + std::to_string(i) + " \"Text number " + std::to_string(i) + "\"\n";
        zip_fileinfo info{};
        // Members are written strictly one after another: open, write, close. Level 1 is the
        // fastest deflate setting, which keeps the making of large archives short.
        zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0);
        zipWriteInFileInZip(zip, text.data(), unsigned(text.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the central directory at the end of the zip. Without it the archive could not
    // be listed or mounted.
    zipClose(zip, nullptr);
    made[memberCount] = assets;
    return assets;
}

// Leaves the archive unmounted and no translations asked for, so each case decides which of those
// steps falls inside its timing. Each call needs a matching stopSystems before the next one.
void startSystems(const std::string& assets)
{
    quellmoor_test::installAssetFileSystem(assets);
    CommandSystem::create();
    UserVarSystemBase::install(new UserVarSystemBase());
    LocSystem::create();
}

void stopSystems()
{
    // Taken down in the reverse of the order in startSystems, so the file system, which was
    // installed first, goes last.
    LocSystem::destroy();
    UserVarSystemBase::destroy();
    CommandSystem::destroy();
    FileSystem::destroy();
}

// The time covers creating the systems, mounting and registerCommands, after which the
// translations are expected to be in place. The check and the teardown run with the clock paused.
void BM_StartWithArchiveOfTranslations(benchmark::State& state)
{
    const std::string assets = assetFolder(int(state.range(0)));
    for (auto _ : state) {
        startSystems(assets);
        FileSystem::instance()->mountArchives();
        LocSystem::instance()->registerCommands();
        benchmark::DoNotOptimize(LocSystem::instance()->getTranslationCount());
        state.PauseTiming();
        // Every member holds one key, so an argument of 20000 must give exactly 20000
        // translations. A smaller count would mean the time was measured on less work.
        if (LocSystem::instance()->getTranslationCount() != state.range(0))
            state.SkipWithError("not every translation file was loaded");
        stopSystems();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartWithArchiveOfTranslations)->Arg(20000)->Arg(65000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Mounting alone, with the heap bytes the directory keeps per member.
void BM_MountArchive(benchmark::State& state)
{
    const std::string assets = assetFolder(int(state.range(0)));
    // Overwritten on every pass, so the counter reports the last mount and not an average.
    double bytesPerMember = 0;
    for (auto _ : state) {
        state.PauseTiming();
        startSystems(assets);
        // uordblks is the number of heap bytes in use. It is read after the systems have started,
        // so their own memory is left out of the difference.
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        FileSystem::instance()->mountArchives();
        state.PauseTiming();
        // Must come before stopSystems, while the mounted directory is still held. Growth of
        // 6,500,000 bytes over 65000 members would give 100 bytes per member.
        bytesPerMember = double(mallinfo2().uordblks - before) / double(state.range(0));
        stopSystems();
        state.ResumeTiming();
    }
    state.counters["bytesPerMember"] = bytesPerMember;
}
BENCHMARK(BM_MountArchive)->Arg(65000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The systems start and the archive is mounted once, outside the loop, so only reload is timed,
// each time over translations that were loaded before.
void BM_ReloadTranslationsFromArchive(benchmark::State& state)
{
    const std::string assets = assetFolder(int(state.range(0)));
    startSystems(assets);
    FileSystem::instance()->mountArchives();
    LocSystem::instance()->registerCommands();
    for (auto _ : state)
        LocSystem::instance()->reload();
    stopSystems();
}
BENCHMARK(BM_ReloadTranslationsFromArchive)->Arg(65000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same start-up with the translation files loose on disk.
void BM_StartWithTranslationsOnDisk(benchmark::State& state)
{
    // Separate from the map in assetFolder, because the same count there stands for an archive and
    // here for loose files.
    static MadeFolders folders;
    const int count = int(state.range(0));
    if (!folders.roots.count(count)) {
        char pattern[] = "/tmp/quellmoor-bench-XXXXXX";
        const std::string assets = std::string(mkdtemp(pattern)) + "/Assets";
        std::filesystem::create_directories(assets + "/Loc/English");
        std::ofstream(assets + "/Loc/English/layoutMac.loc") << "AddRankEndings 1\n";
        for (int i = 0; i < count; ++i)
            std::ofstream(assets + "/Loc/English/t" + std::to_string(i) + ".trn")
                << "Key" << i << " \"Text number " << i << "\"\n";
        folders.roots[count] = assets;
    }
    const std::string assets = folders.roots[count];
    for (auto _ : state) {
        startSystems(assets);
        // There is no mountArchives call here, since this folder holds no archive.
        LocSystem::instance()->registerCommands();
        state.PauseTiming();
        if (LocSystem::instance()->getTranslationCount() != count)
            state.SkipWithError("not every translation file was loaded");
        stopSystems();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartWithTranslationsOnDisk)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TranslateManyKeys(benchmark::State& state)
{
    // Ten members give Key0 to Key9, so the Key1 used in the text below exists.
    const std::string assets = assetFolder(10);
    startSystems(assets);
    FileSystem::instance()->mountArchives();
    LocSystem::instance()->registerCommands();
    String text;
    // Each piece is 9 characters long, so the text ends at the first multiple of 9 not below the
    // argument: for 1 << 20, or 1048576, that is 116509 keys and 1048581 characters.
    while (text.length() < state.range(0))
        text += "$$Key1$$ ";
    UCString out;
    for (auto _ : state) {
        LocSystem::instance()->translate(text, out);
        benchmark::DoNotOptimize(out.data());
    }
    stopSystems();
}
BENCHMARK(BM_TranslateManyKeys)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

}
