// The starter sounds: the program that makes them gives the committed files
// again, every sound file the content names exists, and every one of them
// reads as a sound that is not silence.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

#include "sound/SoundResources.h"
#include "tests/TestPaths.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/render/MadeFiles.h"

namespace fs = std::filesystem;

namespace {

// This is the source tree itself, not a copy, so the tests below judge the committed content.
const std::string assetFolder = std::string(quellmoor_test::sourceDir()) + "/Assets";

// Every "Sounds/..." file name in the definitions, the model files and the level banks.
std::set<std::string> namedSounds()
{
    std::set<std::string> names;
    // Names are relative to the asset folder and may hold letters, digits, underscores and
    // slashes. A name with any other character, such as a hyphen, is not found.
    const std::regex name(R"(Sounds/[A-Za-z0-9_/]+\.(wav|ogg|snd|lsb))");
    for (const auto& entry : fs::recursive_directory_iterator(assetFolder)) {
        // Banks are searched as well as definitions and models, so a sample that only a bank names
        // is found too.
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() ||
            (extension != ".gdb" && extension != ".mdl" && extension != ".snd" && extension != ".lsb"))
            continue;
        const std::string text = filetest::readFile(entry.path().string());
        // A default-made iterator marks the end of the matches. The set keeps a name once however
        // many files use it.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it)
            names.insert(it->str());
    }
    return names;
}

}

TEST(StarterSounds, TheProgramWritesTheCommittedFiles)
{
    filetest::TempFolder out;
    const std::string command = std::string(quellmoor_test::soundMaker()) + " " + out.path();
    // Checked first, because after a failed run there would be no complete tree to compare.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto made = quellmoor_test::readTree(out.path() + "/Sounds");
    // Keeps the comparison from passing on an empty or nearly empty output folder.
    ASSERT_GT(made.size(), 50u);
    quellmoor_test::expectMadeFilesAreCommitted(made, quellmoor_test::readTree(assetFolder + "/Sounds"));
}

TEST(StarterSounds, EveryNamedSoundExistsAndIsHeard)
{
    const std::set<std::string> names = namedSounds();
    // The loop below checks nothing for an empty set, so a search that stopped finding names has
    // to fail here.
    ASSERT_GT(names.size(), 40u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string bytes = filetest::readFile(assetFolder + "/" + name);
        ASSERT_FALSE(bytes.empty()) << "missing";
        // Only WAV files are read further. For Ogg files and banks it is enough that they exist
        // and are not empty.
        if (fs::path(name).extension() != ".wav")
            continue;
        WavInfo info;
        ASSERT_TRUE(readWav(bytes.data(), int(bytes.size()), info));
        EXPECT_TRUE(info.channels == 1 || info.channels == 2);
        EXPECT_TRUE(info.bitsPerSample == 8 || info.bitsPerSample == 16);
        int loudest = 0;
        const auto* samples = static_cast<const int16_t*>(info.samples);
        // The sample is widened to int before abs, so -32768 gives 32768, which does not fit in 16
        // bits. The limit of 3000 below is about a tenth of full scale.
        for (int i = 0; info.bitsPerSample == 16 && i < info.sampleCount; ++i)
            loudest = std::max(loudest, std::abs(int(samples[i])));
        EXPECT_GT(loudest, 3000) << "silence";
    }
}
