/*
 * Checks NPC chats: reading them from the database, matching them to a listener, choosing one by
 * weight and drawing one of its lines. The fixture starts a platform and a database for each test
 * and owns the chats that its helpers make from entries. A further test follows a DynamicNpcChat
 * through its time limit and its rules for speaker and listener. The last one replaces the test
 * text with the starter chats and checks these against the English translation keys.
 */
#include "rules/NpcChat.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "foundation/TextParser.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/StarterAssets.h"

namespace {

// Greeting has its own lines and one from its base, QuestTalk has ranges of a single value, and
// Silent has a chance but nothing to say.
const char* const chatText = R"(
ChatBase
{
    Type NpcChat
    BaseOnly 1
    ChatText BaseLine
}
Greeting
{
    Base ChatBase
    DialogType normal
    MinLevel 1
    MaxLevel 10
    MinReputationLevel 2
    MaxReputationLevel 5
    DynamicChance 0.25
    DynamicTimeLimit 90
    ChanceEachChat 2
    ChatText LineOne
    ChatText "Line two"
    Dynamic 1
}
QuestTalk
{
    Type NpcChat
    DialogType Quest
    MinLevel 10
    MaxLevel 10
    MinReputationLevel 0
    MaxReputationLevel 0
    ChanceEachChat 1
    ChatText Q1
}
Silent
{
    Type NpcChat
    DialogType Normal
    ChanceEachChat 5
}
)";

class NpcChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        PlatformSystem::instance()->setExpansionPresent(1);
        Database::create();
        load("chats.gdb", chatText);
    }
    void TearDown() override
    {
        Database::destroy();
        PlatformSystem::destroyInstance();
    }

    static void load(const char* name, const std::string& text)
    {
        Database::instance()->loadSubDatabaseText(name, -1, -1, text.data(), int(text.size()));
    }
    // A chat of the named entry, owned by the test.
    NpcChat* chat(const char* name)
    {
        // The vector may move its pointers as it grows, but each chat stays at its own place on
        // the heap, so a pointer handed out earlier remains good until the test ends.
        auto record = std::make_unique<NpcChat>();
        record->setEntry(Database::instance()->getEntry(name));
        chats.push_back(std::move(record));
        return chats.back().get();
    }
    // A chat with only the keys that choosing reads.
    NpcChat* weighted(const std::string& name, int lines, float chance, float maxLevel = 100)
    {
        // Each call loads a small database holding just this entry, so chats can be added after
        // SetUp. The minimums are left out and read as 0, which makes the ranges 0 to maxLevel and
        // 0 to 10. The name must be new for each chat, since it is also what the entry is looked
        // up by.
        std::string text = name + "\n{\n Type NpcChat\n DialogType Normal\n MaxLevel " + std::to_string(maxLevel) +
                           "\n MaxReputationLevel 10\n ChanceEachChat " + std::to_string(chance) + "\n";
        for (int i = 0; i < lines; ++i)
            text += " ChatText L" + std::to_string(i) + "\n";
        load((name + ".gdb").c_str(), text + "}\n");
        return chat(name.c_str());
    }

    // Adds up the character codes, which is the hash the chats are expected to use. The sum
    // ignores the order of the letters, so words made of the same letters share a hash. The
    // argument has to be in lower case already, as no folding is done here.
    static uint32_t hashOf(const char* lowerCase)
    {
        uint32_t sum = 0;
        for (const char* c = lowerCase; *c; ++c)
            sum += uint32_t(*c);
        return sum;
    }

    quellmoor_test::CapturedLog log;
    // TearDown runs before the members are destroyed, so these chats outlive the database and
    // their entries. An NpcChat's destructor therefore must not touch its entry.
    std::vector<std::unique_ptr<NpcChat>> chats;
};

TEST_F(NpcChatTest, LoadReadsEveryKeyAndAppendsTheBaseLines)
{
    const NpcChat* greeting = chat("Greeting");
    EXPECT_EQ(greeting->getEntryName(), "Greeting");
    EXPECT_EQ(greeting->getDialogType(), "normal");
    // The stored type keeps its spelling, but the hash is taken in lower case: "Quest" below has
    // the hash of "quest".
    EXPECT_EQ(greeting->getDialogTypeHash(), hashOf("normal"));
    EXPECT_TRUE(greeting->isNormal());
    EXPECT_FLOAT_EQ(greeting->getMinLevel(), 1);
    EXPECT_FLOAT_EQ(greeting->getMaxLevel(), 10);
    EXPECT_FLOAT_EQ(greeting->getMinReputationLevel(), 2);
    EXPECT_FLOAT_EQ(greeting->getMaxReputationLevel(), 5);
    EXPECT_FLOAT_EQ(greeting->getDynamicChance(), 0.25f);
    EXPECT_FLOAT_EQ(greeting->getDynamicTimeLimit(), 90);
    EXPECT_FLOAT_EQ(greeting->getChanceEachChat(), 2);
    EXPECT_EQ(greeting->getChatText(), (Array<String>{"LineOne", "Line two", "BaseLine"}));
    EXPECT_TRUE(greeting->isDynamic());

    const NpcChat* quest = chat("QuestTalk");
    EXPECT_FALSE(quest->isNormal());
    EXPECT_EQ(quest->getDialogTypeHash(), hashOf("quest"));
    EXPECT_FALSE(quest->isDynamic());
    EXPECT_FLOAT_EQ(quest->getDynamicChance(), 0);

    // A chat without an entry must be usable: it has no lines, no type and no weight, so it can
    // never be chosen.
    NpcChat empty;
    EXPECT_EQ(empty.getEntry(), nullptr);
    EXPECT_TRUE(empty.getChatText().empty());
    EXPECT_FALSE(empty.isNormal());
    EXPECT_FLOAT_EQ(empty.getChatWeight(), 0);
}

TEST_F(NpcChatTest, WeightIsLinesTimesChance)
{
    // The line inherited from ChatBase counts as well: two own lines and one more, times a chance
    // of 2, give 6.
    EXPECT_FLOAT_EQ(chat("Greeting")->getChatWeight(), 6);  // 3 lines x 2
    EXPECT_FLOAT_EQ(chat("QuestTalk")->getChatWeight(), 1);
    EXPECT_FLOAT_EQ(chat("Silent")->getChatWeight(), 0);  // no lines, whatever the chance
}

TEST_F(NpcChatTest, MatchingChecksTypeThenInclusiveRanges)
{
    const NpcChat* greeting = chat("Greeting");
    const NpcChat* quest = chat("QuestTalk");
    const uint32_t questHash = hashOf("quest");
    struct Case {
        const NpcChat* chat;
        bool normalOnly;
        const char* name;
        uint32_t hash;
        int level;
        int reputation;
        bool expected;
    };
    // With normalOnly set, the name and hash are not looked at, which is why the first rows can
    // pass an empty name and 0. Otherwise both must agree: a right name with a wrong hash fails,
    // and so does "Qeust", whose letters add up to the same sum as "quest". The limits of the
    // ranges belong to them, as the rows 1, 2 and 10, 5 show.
    const Case cases[] = {
        {greeting, true, "", 0, 1, 2, true},
        {greeting, true, "", 0, 10, 5, true},
        {greeting, true, "", 0, 0, 3, false},
        {greeting, true, "", 0, 11, 3, false},
        {greeting, true, "", 0, 5, 1, false},
        {greeting, true, "", 0, 5, 6, false},
        {greeting, false, "NORMAL", hashOf("normal"), 5, 3, true},
        {quest, false, "Quest", questHash, 10, 0, true},  // a single level matches itself
        {quest, false, "quest", questHash, 10, 0, true},
        {quest, false, "Quest", questHash, 9, 0, false},
        {quest, false, "Quest", questHash + 1, 10, 0, false},
        {quest, false, "Qeust", questHash, 10, 0, false},  // same hash, other name
        {quest, true, "Quest", questHash, 10, 0, false},   // normal only: a quest chat never
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.chat->matches(c.normalOnly, c.name, c.hash, c.level, c.reputation), c.expected)
            << c.chat->getEntryName() << " " << c.normalOnly << " " << c.name << " " << c.level << " " << c.reputation;
}

TEST_F(NpcChatTest, RandomLineIsOneOfTheLinesOrEmpty)
{
    const NpcChat* greeting = chat("Greeting");
    std::map<std::string, int> seen;
    for (int i = 0; i < 600; ++i) {
        String line;
        greeting->getRandomLine(line);
        ++seen[line];
    }
    ASSERT_EQ(seen.size(), 3u);
    // An even draw gives each line about 200 of the 600, so the limit of 120 leaves ample room for
    // chance and still catches a line that is seldom picked.
    for (const char* line : {"LineOne", "Line two", "BaseLine"})
        EXPECT_GT(seen[line], 120) << line;

    // The old content must not survive when there is no line to give; the output is emptied.
    String line = "old";
    chat("Silent")->getRandomLine(line);
    EXPECT_EQ(line, "");
}

TEST_F(NpcChatTest, ChoiceFollowsTheWeightsOfMatchingChats)
{
    // Only One and Three can be chosen, with weights 1 and 3. Nothing has no lines, and Negative
    // comes to 2 x -4 = -8, which must neither be drawn nor lower the total. The null added below
    // has to be skipped.
    Array<NpcChat*> list = {
        weighted("One", 1, 1),   weighted("Toohigh", 4, 1, 3),  // listener level 5 is above its range
        weighted("Three", 3, 1), weighted("Nothing", 0, 3),    weighted("Negative", 2, -4),
    };
    list.push_back(nullptr);
    std::map<std::string, int> counts;
    Random::seed(0, 2024);
    const int draws = 4000;
    for (int i = 0; i < draws; ++i) {
        NpcChat* chosen = NpcChat::chooseChat(list, true, "", 0, 5, 5);
        ASSERT_NE(chosen, nullptr);
        ++counts[chosen->getEntryName()];
    }
    // The size is checked before the lookups below, because operator[] adds a missing name to the
    // map. The expected shares are 1000 and 3000 of the 4000 draws, each with a margin of 200.
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_NEAR(counts["One"], draws / 4, draws / 20);
    EXPECT_NEAR(counts["Three"], draws * 3 / 4, draws / 20);

    EXPECT_EQ(NpcChat::chooseChat(list, true, "", 0, 5, 50), nullptr);  // none matches
    // Silent does match at level 0 and reputation 0, but its weight is 0; a total of 0 gives null,
    // just as an empty list does.
    EXPECT_EQ(NpcChat::chooseChat(Array<NpcChat*>{chat("Silent")}, true, "", 0, 0, 0), nullptr);
    EXPECT_EQ(NpcChat::chooseChat(Array<NpcChat*>{}, true, "", 0, 0, 0), nullptr);
}

TEST_F(NpcChatTest, DynamicChatIsSaidOnlyByTheRightSpeakerToTheRightListener)
{
    DynamicNpcChat line;
    EXPECT_EQ(line.npcType, NpcType::None);
    EXPECT_EQ(line.text, "");
    EXPECT_TRUE(line.noListener);
    EXPECT_FALSE(line.isActive());

    line.npcType = NpcType::Steward;
    line.text = "Bramwick was seen at the barrow";
    line.timeLeft = 2.0f;
    EXPECT_TRUE(line.isActive());
    line.reduceTime(1.5f);
    EXPECT_TRUE(line.isActive());
    line.reduceTime(1.0f);
    EXPECT_FALSE(line.isActive());
    // The time is not held at 0: 2.0 - 1.5 - 1.0 = -0.5, so being active has to mean more than 0
    // rather than not equal to 0.
    EXPECT_FLOAT_EQ(line.timeLeft, -0.5f);

    // The listener lives on the heap so that it can be destroyed in mid-test while the line still
    // refers to it.
    auto player = std::make_unique<SafeClass>();
    SafeClass other;
    EXPECT_TRUE(line.canBeSaidBy(&other, NpcType::Steward, "Corvath"));
    EXPECT_TRUE(line.canBeSaidBy(nullptr, NpcType::Steward, "Corvath"));
    EXPECT_FALSE(line.canBeSaidBy(&other, NpcType::Recruit, "Corvath"));
    // The speaker's name is looked for in the text of the line, and this one begins with Bramwick.
    EXPECT_FALSE(line.canBeSaidBy(&other, NpcType::Steward, "Bramwick"));  // nobody speaks of himself

    line.setListener(player.get());
    EXPECT_FALSE(line.noListener);
    EXPECT_TRUE(line.canBeSaidBy(player.get(), NpcType::Steward, "Corvath"));
    EXPECT_FALSE(line.canBeSaidBy(&other, NpcType::Steward, "Corvath"));

    // Kept by value: a copy still refers to the same listener.
    DynamicNpcChat copy = line;
    EXPECT_TRUE(copy.canBeSaidBy(player.get(), NpcType::Steward, "Corvath"));

    player.reset();  // a line meant for a player who is gone is said to nobody
    // A listener who has gone must not be taken for no listener, or the line would suddenly be
    // open to everyone. This is why noListener is kept apart from the reference, and it holds for
    // the copy too.
    EXPECT_FALSE(line.canBeSaidBy(&other, NpcType::Steward, "Corvath"));
    EXPECT_FALSE(copy.canBeSaidBy(&other, NpcType::Steward, "Corvath"));

    line.setListener(nullptr);
    // Setting a null listener on purpose is different from losing one: it opens the line to all
    // again.
    EXPECT_TRUE(line.noListener);
    EXPECT_TRUE(line.canBeSaidBy(&other, NpcType::Steward, "Corvath"));
}

std::string readAsset(const std::string& name)
{
    return quellmoor_test::readStarterAsset(name);
}

TEST_F(NpcChatTest, StarterChatsSetEveryKeyAndHaveEnglishLines)
{
    const std::string text = readAsset("Database/chats.gdb");
    ASSERT_FALSE(text.empty());
    const std::set<std::string> english = quellmoor_test::englishKeys();
    // The loop below walks every chat in the database, so the fixture's own entries, which lack
    // some of the keys, have to go first.
    Database::destroy();
    Database::create();
    load("chats.gdb", text);

    int normal = 0;
    for (DatabaseEntry* entry = Database::instance()->getFirstEntryOfType(DatabaseEntryType::NpcChat); entry;
         entry = Database::instance()->getNextEntryOfType(entry)) {
        SCOPED_TRACE(entry->getName());
        for (const char* key : {"DialogType", "MinLevel", "MaxLevel", "MinReputationLevel", "MaxReputationLevel",
                                "DynamicChance", "DynamicTimeLimit", "ChanceEachChat", "ChatText", "Dynamic"})
            EXPECT_TRUE(entry->hasValue(key)) << key;
        NpcChat* record = chat(entry->getName().c_str());
        EXPECT_GT(record->getChatWeight(), 0.0f);
        // A minimum above its maximum would leave a range that no listener can fall into, and the
        // chat would never be said.
        EXPECT_LE(record->getMinLevel(), record->getMaxLevel());
        EXPECT_LE(record->getMinReputationLevel(), record->getMaxReputationLevel());
        for (const String& line : record->getChatText()) {
            // Every line is a translation key; a Dynamic chat's line is shown as
            // it is, so it carries its key markers.
            String key = line;
            if (record->isDynamic()) {
                // The markers alone take four characters, so a longer string is needed for a key
                // between them. For "$$Hi$$" the last marker stands at 6 - 2 = 4, and substr(2, 2)
                // gives "Hi".
                ASSERT_TRUE(key.size() > 4 && key.find("$$") == 0 && key.findLast("$$", 2) == key.length() - 2) << line;
                key = key.substr(2, key.size() - 4);
            }
            EXPECT_EQ(key.find(" "), -1) << line;
            EXPECT_EQ(english.count(key), 1u) << key;
        }
        if (record->isNormal())
            ++normal;
    }
    EXPECT_GE(normal, 2);
    EXPECT_TRUE(log.errors().empty());
    EXPECT_TRUE(log.warnings().empty());
}

}  // namespace
