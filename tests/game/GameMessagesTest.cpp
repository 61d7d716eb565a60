// Lines to the players: message types, who is in range, and text made safe
// for the quotes of a notification.

#include "foundation/TextParser.h"
#include "tests/game/GameFixture.h"

namespace quellmoor_test {
namespace {

// Sends messages through the game's message object and compares the lines that outbox recorded for
// each receiver. A recorded line holds the word msg, the type, the quoted text and a flag of 0 or
// 1, while a heal text is a dmg line. Lines meant for no single entity are looked up under
// nullptr. The quoting tests call ServerMessages::quoteText directly and read the finished line
// back with a TextParser, since a badly quoted text would shift the tokens after it.
class GameMessagesTest : public GameFixture {};

TEST_F(GameMessagesTest, BroadcastRoutesByType)
{
    SimEntity* first = spawnPlayer(1, 5, 5);
    SimEntity* second = spawnPlayer(2, 5, 5);
    spawn(1, 6, 6);  // not a player: never addressed
    // Types 2 and 3 are written out once for each player, in the order they were broadcast, and
    // the bool becomes the closing 0 or 1.
    game->getMessages().broadcastMessage("$$LevelCleared$$", 2, false);
    game->getMessages().broadcastMessage("$$News$$", 3, true);
    game->getMessages().broadcastMessage("$$Everyone$$", 7, true);
    Array<String> expected{"msg 2 \"$$LevelCleared$$\" 0", "msg 3 \"$$News$$\" 1"};
    EXPECT_EQ(outbox.linesFor(first), expected);
    EXPECT_EQ(outbox.linesFor(second), expected);
    // Type 7 goes once to the game server's send-to-all.
    EXPECT_EQ(outbox.linesFor(nullptr), Array<String>{"msg 7 \"$$Everyone$$\" 1"});
}

// The cap on a quoted text counts the text alone, not the head of the line before it.
TEST_F(GameMessagesTest, BroadcastKeepsALongTextToTheQuotedLength)
{
    SimEntity* player = spawnPlayer(1, 5, 5);
    // 5000 characters go in and exactly maxQuotedLength come out, so the full line is longer than
    // the cap by its head, quotes and flag.
    game->getMessages().broadcastMessage(String(5000, 'a'), 2, false);
    const String kept(size_t(ServerMessages::maxQuotedLength), 'a');
    EXPECT_EQ(outbox.linesFor(player), Array<String>{formatString("msg 2 \"%s\" 0", kept.c_str())});
}

class ChatOnlyTest : public GameFixture {
protected:
    std::string extraKeys() const override { return "    SendOnlyChatMessages 1\n"; }
};

TEST_F(ChatOnlyTest, NewsIsDroppedWhenOnlyChatIsSent)
{
    SimEntity* player = spawnPlayer(1, 5, 5);
    // Type 3 is tried by both routes, to one player and to all, and must leave no line on either.
    // Types 2 and 7 still pass, which shows that the setting does not silence everything.
    game->getMessages().sendMessage(player, "news", 3, true);
    game->getMessages().broadcastMessage("news", 3, true);
    game->getMessages().sendMessage(player, "notice", 2, false);
    game->getMessages().broadcastMessage("hello", 7, true);
    EXPECT_EQ(outbox.linesFor(player), Array<String>{"msg 2 \"notice\" 0"});
    EXPECT_EQ(outbox.linesFor(nullptr), Array<String>{"msg 7 \"hello\" 1"});
}

TEST_F(GameMessagesTest, RangeLeavesOutPlayersAtTheRadiusUnlessNamed)
{
    SimEntity* inside = spawnPlayer(1, 19.9f, 10);
    SimEntity* atEdge = spawnPlayer(1, 20, 10);
    SimEntity* named = spawnPlayer(1, 50, 50);
    // The centre is (10, 10) with radius 10. The player at x 19.9 is 9.9 away and gets the line,
    // the one at x 20 is exactly 10 away and does not, and the last is about 57 away and gets it
    // only because it is passed as the named entity.
    game->getMessages().sendToPlayersInRange("dmg 3 x", Position(1, Vector2(10, 10)), 10.0f, named);
    EXPECT_EQ(outbox.linesFor(inside).count(), 1);
    EXPECT_EQ(outbox.linesFor(atEdge).count(), 0);
    EXPECT_EQ(outbox.linesFor(named).count(), 1);
}

TEST_F(GameMessagesTest, QuotedTextStaysOneToken)
{
    struct Case {
        const char* text;
        const char* quoted;
    };
    // A double quote and the bytes 0x93 and 0x94 gain a backslash, and control characters vanish
    // while the spaces beside them stay. A backslash at the end is dropped, because it would
    // escape the closing quote of the line.
    const Case cases[] = {
        {"plain words", "plain words"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"bell\a tab\t newline\n end", "bell tab newline end"},
        {"trailing\\", "trailing"},
        {"curly \x93q\x94", "curly \\\x93q\\\x94"},
        {"", ""},
    };
    for (const Case& c : cases) {
        String quoted = ServerMessages::quoteText(c.text);
        EXPECT_EQ(quoted, String(c.quoted)) << c.text;
        // The whole line reads back as its three tokens, the text intact.
        String line = formatString("msg 2 \"%s\" 1", quoted.c_str());
        TextParser parser;
        parser.setBuffer(line.c_str(), int(line.size()), false);
        EXPECT_EQ(parser.getToken(false), "msg");
        EXPECT_EQ(parser.getToken(false), "2");
        // The text token is read past here, not compared. If a quote inside the text had ended it
        // early, the next token would not be 1; the empty text must still count as a token.
        parser.getToken(false);
        EXPECT_EQ(parser.getToken(false), "1") << line;
    }
    String longText(5000, 'a');
    EXPECT_EQ(ServerMessages::quoteText(longText).size(), size_t(ServerMessages::maxQuotedLength));
    // Each quote becomes two characters, so the cap can fall between a backslash and its quote.
    // The cut must not leave that lone backslash at the end.
    String quotes(5000, '"');
    EXPECT_LE(ServerMessages::quoteText(quotes).size(), size_t(ServerMessages::maxQuotedLength));
    EXPECT_NE(ServerMessages::quoteText(quotes).back(), '\\');
}

TEST_F(GameMessagesTest, WorldOpeningLinesGoToEveryPlayerAsNews)
{
    SimEntity* player = spawnPlayer(1, 5, 5);
    game->announceWorldModifiers();
    // No opening line without StartGameText lines.
    EXPECT_EQ(outbox.linesFor(player), Array<String>{"msg 3 \"$$KnownWorldModifiers$$: $$NoKnownWorldModifiers$$\" 1"});
}

TEST_F(GameMessagesTest, HealTextCarriesTheAmountAskedFor)
{
    SimEntity* player = spawnPlayer(1, 5, 5);
    SimEntity* hurt = spawn(1, 8, 5);
    hurt->maxHealth = 100;
    hurt->health = 90;
    // From 90 of 100 health only 10 can be gained, and that is the return value, yet the line
    // shown to the player says +50.
    EXPECT_EQ(hurt->heal(50, nullptr, true), 10);
    EXPECT_EQ(hurt->health, 100);
    EXPECT_EQ(outbox.linesFor(player), Array<String>{formatString("dmg %d +50", hurt->entityNumber)});
    // A full or dead entity gains nothing and shows nothing.
    EXPECT_EQ(hurt->heal(5, nullptr, true), 0);
    hurt->health = 0;
    EXPECT_EQ(hurt->heal(5, nullptr, true), 0);
    EXPECT_EQ(outbox.linesFor(player).count(), 1);
}

}  // namespace
}  // namespace quellmoor_test
