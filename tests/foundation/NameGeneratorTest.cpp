/*
 * Builds letter chains from small seed files and checks the names drawn from them. The fixture
 * gives each test a temporary asset folder and a fresh generator; writeNames puts a file there,
 * loadSeedFile or loadLists reads it, and generate draws from stream 4 of Random. A fixed seed
 * therefore fixes the name, which lets the tests compare exact results. The command tests run the
 * same code from the console and read the printed names from the captured log.
 */
#include "foundation/NameGenerator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/Random.h"
#include "platform/linux/LinuxFileSystem.h"
#include "tests/TestPaths.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/FileTestSupport.h"

using filetest::TempFolder;
using filetest::writeFile;

namespace {

// A generator over an asset folder of its own; nothing else is searched.
class NameGeneratorTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs without its folder. The
    // file system is installed before the generator, which finds its seed files through it, and
    // TearDown destroys the generator first.
    void SetUp() override
    {
        ASSERT_FALSE(root.path().empty());
        useAssetFolder(root / "Assets");
        NameGenerator::create();
        generator = NameGenerator::instance();
    }
    void TearDown() override
    {
        NameGenerator::destroy();
        CommandSystem::destroy();
        FileSystem::destroy();
    }

    // Only DirAssets gets the folder asked for. The other three kinds point to one that nothing
    // here fills, so a name file lying elsewhere on the machine cannot be picked up.
    // StarterNameFilesGiveNames calls this a second time, with the generator already created, to
    // move it to the real assets.
    void useAssetFolder(const std::string& folder)
    {
        FileSystem::install(new LinuxFileSystem(), "Assets");
        FileSystem* files = FileSystem::instance();
        files->setDirectory(DirAssets, folder);
        for (int kind : {int(DirExpansionAssets), int(DirUserWritableAssets), int(DirSharedWritableAssets)})
            files->setDirectory(kind, root / "unused");
    }
    // Writing the same name again replaces the text, which the tests on rereading rely on.
    void writeNames(const std::string& name, const std::string& text)
    {
        writeFile(root / ("Assets/Names/" + name), text);
    }

    // Plain lines of the log, without their line ends.
    std::vector<std::string> printed() const
    {
        std::vector<std::string> lines;
        for (const auto& line : log.lines)
            if (line.kind == 'p')
                lines.push_back(line.text.substr(0, line.text.size() - 1));
        return lines;
    }

    TempFolder root;
    quellmoor_test::CapturedLog log;
    // Borrowed from NameGenerator::instance(); TearDown destroys the generator through the class
    // and not through this pointer.
    NameGenerator* generator = nullptr;
};

// Consecutive seeds start the stream almost alike; callers spread them.
uint32_t spread(uint32_t i)
{
    // The product wraps at 2^32 and the factor is odd, so different values of i always give
    // different seeds: 1 gives 2654435761 and 2 gives 1013904226.
    return i * 2654435761u;
}

String draw(NameGenerator* generator, uint32_t seed, int minimum, int soft, float stop)
{
    // generate takes its numbers from stream 4, so seeding it just before makes the name depend
    // only on the seed, the limits passed in and the loaded chain. With no chain loaded the name
    // stays empty.
    Random::seed(4, seed);
    String name;
    generator->generate(name, minimum, soft, stop);
    return name;
}

// With order 3 a context is the three characters before a letter, filled with spaces at the start
// of a word. For ab, three spaces lead to a, two spaces and an a lead to b, and one space with ab
// leads to the end of the word.
TEST_F(NameGeneratorTest, OneWordGivesThreeContextsAndOnlyThatWord)
{
    writeNames("one.txt", "ab\n");
    generator->loadSeedFile("one", 3);
    ASSERT_TRUE(generator->isLoaded());
    EXPECT_EQ(generator->getContextCount(), 3);

    struct Case {
        const char* context;
        int symbol;
    };
    for (const Case& c : {Case{"   ", 'a'}, Case{"  a", 'b'}, Case{" ab", MarkovData::endOfWord}}) {
        const MarkovData* data = generator->findContext(c.context);
        ASSERT_NE(data, nullptr) << "[" << c.context << "]";
        EXPECT_EQ(data->counts[c.symbol], 1) << "[" << c.context << "]";
        EXPECT_EQ(data->counts[MarkovData::total], 1) << "[" << c.context << "]";
    }

    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // Each context has a single way on, so neither the seed nor the lengths and the stop
        // chance can change the word.
        EXPECT_EQ(draw(generator, seed, 0, 0, 0.0f), "ab");
        EXPECT_EQ(draw(generator, seed, 2, 8, 0.5f), "ab");
        // Two letters cannot reach three: the end is refused ten times, then taken.
        EXPECT_EQ(draw(generator, seed, 3, 8, 0.5f), "ab");
    }
    // generateName loads the file by itself and raises the first letter, where generate leaves the
    // name in lower case.
    EXPECT_EQ(generator->generateName("one", 7), "Ab");
}

TEST_F(NameGeneratorTest, SamplesAreLowerCasedAndCommentsSkipped)
{
    // If words inside the two comments were taken as samples, the draw below could give something
    // other than orc.
    writeNames("mixed.txt", "// a comment line\nORC /* and another */\n");
    generator->loadSeedFile("mixed", 2);
    EXPECT_NE(generator->findContext("or"), nullptr);
    EXPECT_EQ(generator->findContext("OR"), nullptr);
    EXPECT_EQ(draw(generator, 3, 0, 0, 0.0f), "orc");
}

TEST_F(NameGeneratorTest, SameSeedSameNameWhateverOtherStreamsDrew)
{
    writeNames("folk.txt", "Aldrec Bramwick Corvath Dunmar Eskeld Faldrin Garrow Halvost Iverin Jorrik "
                           "Kelmund Marrec Nedric Orvald Quellan Sedmund Tarvik Varnor Wendric Yorath\n");
    std::set<std::string> names;
    for (uint32_t i = 0; i < 40; ++i) {
        const uint32_t seed = spread(i);
        const String first = generator->generateName("folk", seed);
        // Moves all streams but 4 on. If generateName drew from one of them, or did not seed
        // stream 4 itself, the second call with the same seed could give another name.
        for (int stream = 0; stream < Random::streamCount; ++stream)
            if (stream != 4)
                Random::next(stream);
        // Loading another file in between means that the second folk call has to build its chain
        // again and still agree.
        writeNames("other.txt", "zzz\n");
        generator->generateName("other", seed);  // another chain in between
        EXPECT_EQ(generator->generateName("folk", seed), first) << seed;
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(first[0] >= 'A' && first[0] <= 'Z') << first;
        for (size_t i = 1; i < first.size(); ++i)
            EXPECT_TRUE(first[i] >= 'a' && first[i] <= 'z') << first;
        names.insert(first);
    }
    EXPECT_GT(names.size(), 10u);  // the seed does steer the draw
}

TEST_F(NameGeneratorTest, StopChanceEndsEarlyOnlyWhereAWordCouldEnd)
{
    // After "ab" a sample word may end, so with certain stopping a name
    // ends at "ab" or one letter later, never at the long sample.
    writeNames("two.txt", "abcdef ab\n");
    generator->loadSeedFile("two", 3);
    std::set<std::string> stopping, running;
    // After ab the samples go on with c once and end once, an even chance. With a stop chance of 0
    // only a drawn end counts, and from abc the single path leads to abcdef. Over 200 seeds both
    // outcomes turn up.
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        stopping.insert(draw(generator, seed, 0, 2, 1.0f));
        running.insert(draw(generator, seed, 0, 2, 0.0f));
    }
    EXPECT_EQ(stopping, (std::set<std::string>{"ab", "abc"}));
    EXPECT_EQ(running, (std::set<std::string>{"ab", "abcdef"}));
}

// The loaded chain is known by file name and order, not by content: after the file changes to xy,
// the context for a is still there. Asking for order 2 forces a new read, which brings in x and
// drops a.
TEST_F(NameGeneratorTest, ChainIsRebuiltOnlyForANewNameOrOrder)
{
    writeNames("w.txt", "ab\n");
    generator->loadSeedFile("w", 3);
    writeNames("w.txt", "xy\n");
    generator->loadSeedFile("w", 3);
    EXPECT_NE(generator->findContext("  a"), nullptr);
    generator->loadSeedFile("w", 2);
    EXPECT_EQ(generator->getOrder(), 2);
    EXPECT_NE(generator->findContext(" x"), nullptr);
    EXPECT_EQ(generator->findContext(" a"), nullptr);
}

// The folder is added unless the name already begins with it and a slash, whatever the letter
// case, and the same goes for the extension. Backslashes become slashes, and the letters keep the
// case they came in. Namesake starts with the folder's letters but has no slash after them, so it
// still gets the folder.
TEST_F(NameGeneratorTest, SeedFilePathGetsFolderAndExtensionOnce)
{
    struct Case {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"male", "Names/male.txt"},
        {"male.txt", "Names/male.txt"},
        {"Names/male", "Names/male.txt"},
        {"names\\male.TXT", "names/male.TXT"},
        {"elves/female", "Names/elves/female.txt"},
        {"Namesake", "Names/Namesake.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameGenerator::getSeedFilePath(c.name), c.path) << c.name;
}

TEST_F(NameGeneratorTest, MissingSeedFileLeavesNoChainAndTheNameUntouched)
{
    // Loaded first to show that a failed load drops the earlier chain instead of leaving it in
    // use.
    writeNames("ab.txt", "ab\n");
    generator->loadSeedFile("ab", 3);
    generator->loadSeedFile("absent", 3);
    EXPECT_FALSE(generator->isLoaded());
    EXPECT_EQ(generator->getContextCount(), 0);
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(log.errors()[0], "Couldn't find name seed file Names/absent.txt!\n");

    String name = "kept";
    // With no chain generate leaves its argument alone, so a caller must not take the text in it
    // for a new name. generateName has no earlier text to keep and returns an empty string.
    generator->generate(name, 0, 0, 0.0f);
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(generator->generateName("absent", 5), "");
}

TEST_F(NameGeneratorTest, BadSeedFilesNeitherCrashNorHang)
{
    std::string junk;
    uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps, so the junk is the same on each run. The shift takes the
        // bytes from the top of state, because the low bits of such a generator repeat after a
        // short cycle.
        state = state * 1103515245u + 12345u;
        junk.push_back(char(state >> 23));
    }
    std::string longWord(5000, 'q');
    struct Case {
        const char* name;
        // A std::string and not a C string, because the two wide texts hold zero bytes and are
        // built with an explicit length. They begin with FF FE, the mark of little-endian UTF-16,
        // and oddwide stops after 5 bytes, in the middle of a character.
        std::string text;
        // False where the text holds no word, just white space, a comment or nothing. Such a file
        // gives one warning with its path and not an error.
        bool loaded;
    };
    // clang-format off
    const Case cases[] = {
        {"empty", "", false},
        {"blank", "  \n\t\n// only a comment\n", false},
        {"junk", junk, true},
        {"wide", std::string("\xFF\xFE" "a\0b\0 \0\x01\x02" "c\0", 10), true},
        {"oddwide", std::string("\xFF\xFE" "a\0b", 5), true},
        {"long", longWord, true},
        {"quoted", "\"\" \"a b\"", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeNames(std::string(c.name) + ".txt", c.text);
        log.clear();
        generator->loadSeedFile(c.name, 3);
        EXPECT_EQ(generator->isLoaded(), c.loaded);
        if (!c.loaded) {
            ASSERT_EQ(log.warnings().size(), 1u);
            EXPECT_NE(log.warnings()[0].find("Names/" + std::string(c.name) + ".txt"), std::string::npos);
        }
        // The draws also run for the texts that did not load; the name is then empty and passes
        // both checks.
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            String name = draw(generator, seed, 3, 8, 0.5f);
            EXPECT_EQ(name.find("\n"), -1);
            // A loose bound that only a runaway name breaks: 5000 for the long word, 8 for the
            // shortest texts.
            EXPECT_LE(name.size(), std::max<size_t>(c.text.size(), 8));
        }
        EXPECT_EQ(generator->generateName(c.name, 9).find("\n"), -1);
    }
}

// A context seen more often than the draw can tell apart still ends, and no
// name outgrows the limit whatever the chain holds.
TEST_F(NameGeneratorTest, OftenSeenContextsCanEndAndNamesStayShort)
{
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"oneword", std::string(40000, 'a')},
        {"manywords",
         [] {
             // Makes 20000 equal words, in which aaa is followed by b each time.
             std::string words;
             for (int i = 0; i < 20000; ++i)
                 words += "aaab ";
             return words;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeNames(std::string(c.name) + ".txt", c.text);
        generator->loadSeedFile(c.name, 3);
        ASSERT_TRUE(generator->isLoaded());
        for (const char* context : {"aaa", "   ", "  a", " aa"}) {
            const MarkovData* data = generator->findContext(context);
            if (!data)
                continue;
            // A total above the resolution of the draw would put some symbols out of its reach.
            // The single counts have to stay in step with the total, which the sum below checks.
            EXPECT_LE(data->counts[MarkovData::total], NameGenerator::drawResolution) << context;
            int sum = 0;
            for (int symbol = 0; symbol < MarkovData::total; ++symbol)
                sum += data->counts[symbol];
            EXPECT_EQ(sum, data->counts[MarkovData::total]) << context;
        }
        const MarkovData* often = generator->findContext("aaa");
        ASSERT_NE(often, nullptr);
        // In 40000 letters a, the context aaa is followed by another a 39997 times and by the end
        // just once. That one end must survive the cap on the total, or no draw could ever pick
        // it.
        EXPECT_GT(often->counts[std::string(c.name) == "oneword" ? MarkovData::endOfWord : 'b'], 0);
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            String name = draw(generator, spread(seed), 0, 0, 0.0f);
            EXPECT_LE(name.length(), NameGenerator::maxNameLength);
        }
    }
}

TEST_F(NameGeneratorTest, UntrustedOrderAndHugeFilesAreRefused)
{
    writeNames("ab.txt", "ab\n");
    // One value just below the valid range, one just above it and one far beyond. Each is refused
    // with a single error although the file is fine; the log is cleared each time so that the
    // errors do not add up.
    for (int order : {-1, NameGenerator::maxOrder + 1, 1000000000}) {
        log.clear();
        generator->loadSeedFile("ab", order);
        EXPECT_FALSE(generator->isLoaded()) << order;
        EXPECT_EQ(log.errors().size(), 1u) << order;
    }
    generator->loadSeedFile("ab", 0);  // order 0: one context for every position
    EXPECT_EQ(generator->getContextCount(), 1);

    // One byte over maxFileSize, the smallest size that is refused. The refusal is logged as an
    // error with the path in it.
    writeNames("huge.txt", std::string(size_t(NameGenerator::maxFileSize) + 1, 'a'));
    log.clear();
    generator->loadSeedFile("huge", 3);
    EXPECT_FALSE(generator->isLoaded());
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find("Names/huge.txt"), std::string::npos);
}

TEST_F(NameGeneratorTest, ContextsStopGrowingAtTheLimit)
{
    // Every three-letter combination of 40 letters: far more contexts than allowed.
    std::string text;
    // Gives 40 x 40 x 40 = 64000 words. At order 3 they hold 1 + 40 + 1600 + 64000 contexts,
    // counting those padded with spaces at the start of a word.
    for (char a = '0'; a < '0' + 40; ++a)
        for (char b = '0'; b < '0' + 40; ++b)
            for (char c = '0'; c < '0' + 40; ++c)
                text += std::string{a, b, c, ' '};
    writeNames("many.txt", text);
    generator->loadSeedFile("many", 3);
    EXPECT_EQ(generator->getContextCount(), NameGenerator::maxContexts);
    // One warning stands for the whole file, not one for each context that found no room. The
    // chain stays usable, as the draw below shows.
    ASSERT_EQ(log.warnings().size(), 1u);
    EXPECT_NE(log.warnings()[0].find("Names/many.txt"), std::string::npos);
    EXPECT_FALSE(draw(generator, 1, 0, 0, 0.0f).empty());
}

TEST_F(NameGeneratorTest, MonsterNamesJoinAPrefixAndASuffix)
{
    writeNames("pre.txt", "ORC\n");
    writeNames("suf.txt", "Grim\n");
    // The entries are held in lower case and the first letter is raised after joining, so Grim
    // becomes grim inside the name.
    EXPECT_EQ(generator->generateMonsterName("pre", "suf", 1, false), "Orcgrim");
    EXPECT_EQ(generator->getPrefixes(), Array<String>{"orc"});

    writeNames("pre3.txt", "bog mire rot\n");
    writeNames("suf3.txt", "maw fang gut\n");
    std::set<std::string> names;
    // Three prefixes and three suffixes make nine names. With one half fixed there could be only
    // three, so more than 4 different names show that both halves follow the seed.
    for (uint32_t i = 1; i <= 40; ++i) {
        const uint32_t seed = spread(i);
        const String name = generator->generateMonsterName("pre3", "suf3", seed, false);
        EXPECT_EQ(generator->generateMonsterName("pre3", "suf3", seed, false), name);
        names.insert(name);
    }
    EXPECT_GT(names.size(), 4u);
    EXPECT_TRUE(names.count("Bogmaw") || names.count("Rotgut") || names.count("Mirefang"));

    // A missing list leaves it empty and the name is the other part only.
    log.clear();
    EXPECT_EQ(generator->generateMonsterName("pre", "absent", 1, false), "Orc");
    ASSERT_EQ(log.errors().size(), 1u);
    // This message has the bare list name, while a missing seed file is reported with its folder
    // and extension.
    EXPECT_EQ(log.errors()[0], "Couldn't find seed file absent!\n");
    EXPECT_EQ(generator->generateMonsterName("", "suf", 1, false), "Grim");
}

TEST_F(NameGeneratorTest, ListsAreReadOnceForTheSamePair)
{
    writeNames("p.txt", "ash\n");
    writeNames("s.txt", "maw\n");
    generator->loadLists("p", "s", false);
    writeNames("p.txt", "bone\n");
    generator->loadLists("p", "s", true);  // the language flag is not compared
    EXPECT_EQ(generator->getPrefixes(), Array<String>{"ash"});
    // Another suffix name makes a new pair, and then both lists are read again: p now gives bone
    // although its own name did not change.
    generator->loadLists("p", "", false);
    EXPECT_EQ(generator->getPrefixes(), Array<String>{"bone"});
    EXPECT_TRUE(generator->getSuffixes().empty());
}

// The arguments are the file, the number of names and the order. Left out, the number is 1 and the
// order 3. A number over 1000 is cut to 1000 with a warning, so a slip in typing cannot flood the
// console.
TEST_F(NameGeneratorTest, GenerateNamesCommandPrintsTheAskedNumber)
{
    writeNames("folk.txt", "aldrec bramwick corvath dunmar eskeld\n");
    CommandSystem::create();
    NameGenerator::registerCommands();
    CommandSystem* commands = CommandSystem::instance();

    ASSERT_TRUE(commands->executeCommand("generateNames folk 5", CommandOrigin::Typed));
    std::vector<std::string> names = printed();
    ASSERT_EQ(names.size(), 5u);
    for (const std::string& name : names) {
        EXPECT_FALSE(name.empty());
        // The set has no capitals, so the command must print names in lower case, unlike
        // generateName.
        EXPECT_EQ(name.find_first_not_of("abcdefghiklmnorstuvw"), std::string::npos) << name;
    }
    EXPECT_EQ(generator->getOrder(), 3);

    log.clear();
    ASSERT_TRUE(commands->executeCommand("generateNames folk", CommandOrigin::Typed));
    EXPECT_EQ(printed().size(), 1u);

    log.clear();
    ASSERT_TRUE(commands->executeCommand("generateNames folk 3 2", CommandOrigin::Typed));
    EXPECT_EQ(printed().size(), 3u);
    EXPECT_EQ(generator->getOrder(), 2);

    log.clear();
    ASSERT_TRUE(commands->executeCommand("generateNames folk 999999999", CommandOrigin::Typed));
    EXPECT_EQ(printed().size(), 1000u);
    EXPECT_EQ(log.warnings().size(), 1u);
}

TEST_F(NameGeneratorTest, MonsterNamesCommandDefaultsToPrefixAndSuffix)
{
    writeNames("prefix.txt", "bog\n");
    writeNames("suffix.txt", "maw\n");
    writeNames("a.txt", "grim\n");
    writeNames("b.txt", "fang\n");
    CommandSystem::create();
    NameGenerator::registerCommands();
    CommandSystem* commands = CommandSystem::instance();

    ASSERT_TRUE(commands->executeCommand("monsterNames", CommandOrigin::Typed));
    EXPECT_EQ(printed(), std::vector<std::string>{"bogmaw"});
    log.clear();
    // One entry in each list leaves no choice, so the two names asked for are the same.
    ASSERT_TRUE(commands->executeCommand("monsterNames a b 2", CommandOrigin::Typed));
    EXPECT_EQ(printed(), (std::vector<std::string>{"grimfang", "grimfang"}));
    // With an empty list nothing is printed.
    log.clear();
    // The command differs here from generateMonsterName, which still returns the half it has.
    ASSERT_TRUE(commands->executeCommand("monsterNames a absent 2", CommandOrigin::Typed));
    EXPECT_TRUE(printed().empty());
}

TEST_F(NameGeneratorTest, StarterNameFilesGiveNames)
{
    // Reads the project's own name files, so the bounds below depend on what they hold: cutting
    // the prefix or suffix list to under 20 entries makes this test fail.
    useAssetFolder(std::string(quellmoor_test::sourceDir()) + "/Assets");
    for (const char* file : {"male", "female", "places"}) {
        SCOPED_TRACE(file);
        std::set<std::string> names;
        for (uint32_t i = 1; i <= 30; ++i) {
            const String name = generator->generateName(file, spread(i));
            EXPECT_GE(name.size(), 3u);
            names.insert(name);
        }
        EXPECT_GT(names.size(), 15u);
    }
    generator->loadLists("prefix", "suffix", false);
    EXPECT_GE(generator->getPrefixes().size(), 20u);
    EXPECT_GE(generator->getSuffixes().size(), 20u);
    // An empty log shows that all five files were found and read without a complaint about size,
    // contexts or missing words.
    EXPECT_TRUE(log.errors().empty());
    EXPECT_TRUE(log.warnings().empty());
}

}  // namespace
