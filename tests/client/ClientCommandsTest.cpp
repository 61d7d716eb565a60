// The front end's own console commands and user variables: web addresses
// typed or held in a variable reach the browser only when they are plain
// http or https addresses, and the memory limit follows its variable.

#include <gtest/gtest.h>

#include "client/ClientFrontEnd.h"
#include "client/WebAddress.h"
#include "foundation/CommandSystem.h"
#include "foundation/MemorySystem.h"
#include "foundation/UserVarSystem.h"
#include "platform/WebLinks.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/game/StarterWorldServices.h"

namespace quellmoor_test {
namespace {

// MemorySystem takes its limit in megabytes but reports it in bytes, so the tests scale by this
// factor: a limit of 128 reads back as 134217728. The 64-bit type keeps products of 2048 and more
// from overflowing an int.
constexpr int64_t megabyte = 1024 * 1024;

// One list shared by every test here, because recordOpened is a free function with no object to
// store into. It outlives a single test, so it must be cleared before its entries are counted.
Array<String>& openedAddresses()
{
    static Array<String> opened;
    return opened;
}

// Installed through setWebAddressOpener in place of the real opener: tests see what would have
// been opened and no browser starts.
void recordOpened(const String& address)
{
    openedAddresses().push_back(address);
}

TEST(WebAddress, OnlyPlainHttpAndHttpsAddressesReachTheOpener)
{
    struct Case {
        const char* text;
        const char* address;  // null: refused
    };
    const Case cases[] = {
        {"http://quellmoor.example/news", "quellmoor.example/news"},
        {"HTTPS://quellmoor.example/a?b=1#top", "https://quellmoor.example/a?b=1#top"},
        {"www.quellmoor.example/%7Euser", "www.quellmoor.example/%7Euser"},  // bare host: http
        {"127.0.0.1/status", "127.0.0.1/status"},
        {"file:///etc/passwd", nullptr},
        {"FILE:/etc/passwd", nullptr},
        {"javascript:alert%281%29", nullptr},
        {"data:text/html,hello", nullptr},
        {"mailto:someone@quellmoor.example", nullptr},
        {"ftp://quellmoor.example", nullptr},
        {"http:/quellmoor.example", nullptr},
        {"http://", nullptr},
        {"https:///etc/passwd", nullptr},
        {"", nullptr},
        {"/etc/passwd", nullptr},
        {"--new-window", nullptr},  // never an option of the opener
        {"quellmoor.example;reboot", nullptr},
        {"quellmoor.example|cat", nullptr},
        {"quellmoor.example/a&&id", nullptr},
        {"quellmoor.example/$(id)", nullptr},
        {"quellmoor.example/`id`", nullptr},
        {"quellmoor.example/a>out", nullptr},
        {"quellmoor.example/a b", nullptr},
        {"quellmoor.example/\n", nullptr},
        {"quellmoor.example/\x7f", nullptr},
        {"quellmoor.example/\xc3\xa9", nullptr},
    };
    const WebAddressOpener previous = setWebAddressOpener(recordOpened);
    for (const Case& c : cases) {
        openedAddresses().clear();
        // A non-empty start value shows that a refusal empties the output instead of leaving it
        // untouched.
        String address = "stale";
        const bool accepted = toOpenableWebAddress(c.text, address);
        // Fatal on a mismatch, so the accepted branch below never builds a String from a null
        // address.
        ASSERT_EQ(accepted, c.address != nullptr) << c.text;
        EXPECT_EQ(openWebAddress(c.text), accepted) << c.text;
        if (accepted) {
            EXPECT_EQ(address, String(c.address)) << c.text;
            // Checked fatally before element 0 is read.
            ASSERT_EQ(openedAddresses().size(), 1u) << c.text;
            EXPECT_EQ(openedAddresses()[0], String(c.address)) << c.text;
            // The platform layer has its own check on links; whatever the client accepts must pass
            // that one too.
            EXPECT_TRUE(isOpenableLink(makeWebLink(address))) << c.text;
        } else {
            EXPECT_TRUE(address.empty()) << c.text;
            EXPECT_TRUE(openedAddresses().empty()) << c.text;
        }
    }
    setWebAddressOpener(previous);
}

class ClientCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StarterWorldSetup setup;
        ASSERT_EQ(startStarterWorldServices(setup), std::vector<std::string>());
        previousLimit = MemorySystem::getMemoryLimit();
        previousOpener = setWebAddressOpener(recordOpened);
        openedAddresses().clear();
    }

    // The front end goes first, while the services it registered its commands and variables with
    // still exist. The saved limit is in bytes and is divided back: 134217728 gives 128.
    void TearDown() override
    {
        ClientFrontEnd::destroy();
        setWebAddressOpener(previousOpener);
        MemorySystem::setMemoryLimit(int(previousLimit / megabyte));
        stopStarterWorldServices();
    }

    // Registration also applies m_maxThreshold, so a test that needs a known earlier memory limit
    // must set it before calling this.
    static ClientFrontEnd* startFrontEnd()
    {
        ClientFrontEnd::create();
        ClientFrontEnd::instance()->registerCommands();
        return ClientFrontEnd::instance();
    }

    // Both commands carry the internal flag: the game's own lines (menus,
    // scripts) run them, a server's never.
    static bool run(const char* command, const char* argument, CommandOrigin origin = CommandOrigin::Program)
    {
        // Quoting hands the whole address or variable name to the command as one argument.
        const String line = String(command) + " " + CommandSystem::quoteArgument(argument);
        return CommandSystem::instance()->executeCommand(line, origin);
    }

    static UserVarSystemBase* vars() { return UserVarSystemBase::instance(); }

    int64_t previousLimit = 0;
    WebAddressOpener previousOpener = nullptr;
};

TEST_F(ClientCommandsTest, OpenBrowserAndVisitWebsiteOpenOnlyCheckedAddresses)
{
    startFrontEnd();
    // Captured only after the front end has started, so start-up messages stay out of the warning
    // count.
    CapturedLog log;
    EXPECT_TRUE(run("openBrowser", "https://quellmoor.example/help"));
    // True means the command ran, not that anything opened; the refusal shows in the single
    // recorded address and the single warning.
    EXPECT_TRUE(run("openBrowser", "file:///etc/passwd"));
    ASSERT_EQ(openedAddresses().size(), 1u);
    EXPECT_EQ(openedAddresses()[0], String("https://quellmoor.example/help"));
    EXPECT_EQ(log.warnings().size(), 1u);

    // visitWebsite opens what the named variable holds, under the same check.
    openedAddresses().clear();
    vars()->setString("GameWebsite", "http://quellmoor.example");
    vars()->setString("HostileWebsite", "javascript:alert%281%29");
    EXPECT_TRUE(run("visitWebsite", "GameWebsite"));
    EXPECT_TRUE(run("visitWebsite", "HostileWebsite"));
    // A variable that was never set still counts as a command that ran, but opens nothing.
    EXPECT_TRUE(run("visitWebsite", "NoSuchVariable"));
    // The result is left unchecked because the count below decides: had the remote line run,
    // GameWebsite would have been recorded twice.
    run("visitWebsite", "GameWebsite", CommandOrigin::Remote);
    ASSERT_EQ(openedAddresses().size(), 1u);
    EXPECT_EQ(openedAddresses()[0], String("quellmoor.example"));
}

TEST_F(ClientCommandsTest, DebugVariablesAreCreatedAndTheMemoryLimitFollowsItsVariable)
{
    // Differs from the default of 128, so the limit read after start-up can only have come from
    // registration.
    MemorySystem::setMemoryLimit(64);
    ClientFrontEnd* client = startFrontEnd();
    EXPECT_EQ(vars()->getString("showEntnums"), String("0"));
    EXPECT_EQ(vars()->getString("showPlayerPosition"), String("0"));
    EXPECT_EQ(vars()->getString("showMousePosition"), String("0"));
    EXPECT_EQ(vars()->getString("m_maxThreshold"), String("128"));
    // Applied at registration ...
    EXPECT_EQ(MemorySystem::getMemoryLimit(), 128 * megabyte);

    // ... and in the frame after each change, not before it.
    vars()->setString("m_maxThreshold", "300");
    EXPECT_EQ(MemorySystem::getMemoryLimit(), 128 * megabyte);
    // Zero elapsed time is enough: the variable is looked at in each frame, not on a timer.
    client->render(0.0f);
    EXPECT_EQ(MemorySystem::getMemoryLimit(), 300 * megabyte);
    // Changes the limit behind the variable's back; a render that reapplied the value instead of
    // reacting to a change would bring back 300.
    MemorySystem::setMemoryLimit(64);
    client->render(0.0f);  // unchanged variable: the limit set elsewhere stays
    EXPECT_EQ(MemorySystem::getMemoryLimit(), 64 * megabyte);
    // Zero is passed on as a limit of 0, not replaced by the default.
    vars()->setString("m_maxThreshold", "0");
    client->render(0.0f);
    EXPECT_EQ(MemorySystem::getMemoryLimit(), 0);
}

}  // namespace
}  // namespace quellmoor_test
