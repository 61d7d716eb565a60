// What the local player tells and asks of the interface in a whole game of
// one process: a refused skill in the middle of the screen, the stay-still
// key and its toggle, the help prompts of its state and class, a friendly
// skill aimed through the portrait under the pointer, and the tooltip of the
// entity under the pointer.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "entities/Actor.h"
#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/UserVarSystem.h"
#include "foundation/VirtualKeySystem.h"
#include "platform/InputSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "skills/SkillDefinition.h"
#include "tests/client/LocalSession.h"
#include "tests/game/StarterWorldServices.h"
#include "tests/render/GraphicsSystemFake.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"

namespace quellmoor_test {
namespace {

// Keys and the pointer held in memory.
class MemoryInputSystem : public InputSystem {
public:
    // There is no real pointer to read. The tests place it with setMousePosition, and the UI hook
    // set in SetUp reads it back with getMousePosition.
    bool getPlatformMousePosition(int*, int*) override { return false; }
    void setPlatformMousePosition(int, int) override {}
    bool handlePlatformEvent(const void*) override { return false; }
    bool initPlatform(void*) override { return true; }
    void shutdownPlatform() override {}
    void applyActiveState() override {}
    void pollPlatform() override {}
};

// Help topics the prompts name, beside the starter's own.
const char* const promptTopics[] = {"LowHealth", "LowMana",     "PartyMemberLowHealth",
                                    "Death",     "Seer",        "Warden",
                                    "Alt",       "Money",       "ItemRarity",
                                    "Bags",      "SecretDoors", "ObjectInteraction"};

// The fixture is the session itself, so the tests reach client, server and frame() directly.
// TearDown stops the session by hand, and the base destructor's second stopSession() then returns
// at once because `started` is already false.
class LocalPlayerPromptsTest : public ::testing::Test, protected LocalSession {
protected:
    // The order matters: services first, then graphics, input and keys from the callback, then
    // network, client and server, then the UI, and last the game itself. A fatal assertion on the
    // way ends SetUp early, and the test body is then not run.
    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 11u;
        // The answer is the list of start-up errors, so comparing it with an empty vector makes
        // gtest print the errors when a service fails to start.
        ASSERT_EQ(startSession(setup, "Tester",
                               [this] {
                                   // The assignment inside the call keeps a typed pointer to the
                                   // fake, through which the tests read and clear the text events.
                                   // The fixture never deletes it.
                                   GraphicsSystem::setInstance(graphics = new GraphicsSystemFake());
                                   graphics->registerCommands();
                                   InputSystem::setInstance(new MemoryInputSystem());
                                   VirtualKeySystem::create();
                               }),
                  std::vector<std::string>());
        UserVarSystemBase::instance()->setString("pauseWhenInactive", "0");
        // A class that pays for its ranged attack with power.
        UserVarSystemBase::instance()->setString("PlayerClass", "ClassSeer");
        // The extra topics have to be in the entry before readHelpTopics() below goes through it.
        // A topic missing there would have no button for shownTopics() to find.
        DatabaseEntry* topics = Database::instance()->getEntry("HelpTopics");
        ASSERT_NE(topics, nullptr);
        for (const char* topic : promptTopics)
            topics->setEntryValue("HelpTopic", topic);
        UISystem::create();
        ui = UISystem::instance();
        ui->bindUserVars();
        ui->readHelpTopics();
        // The UI asks for the pointer through this hook. Tying it to the input system means one
        // setMousePosition call in a test moves the pointer for the UI and the game alike.
        ui->environment().mousePosition = [](int& x, int& y) { InputSystem::instance()->getMousePosition(&x, &y); };
        // The hooks go in before the game starts, so they are already in place when the first
        // replicas arrive.
        GameClient::instance()->installReplicaHooks();
        startLocalGame();
        // Up to 40 frames of 0.05 s, two seconds of game time, and one more that applies the first
        // update.
        ASSERT_TRUE(frameUntilInGame(40));
        player = client->getPlayer();
        ASSERT_NE(player, nullptr);
        // Being in the game does not yet mean that the player's entity has arrived, so up to 20
        // more frames are given to it. The loop ends as soon as it is there.
        for (int i = 0; i < 20 && !player->getServerEntity(); ++i)
            frame();
        // Despite the getter's name this is an EntityClient, the client's replica of the player's
        // entity. Writing to it leaves the server's player as it was.
        own = player->getServerEntity();
        ASSERT_NE(own, nullptr);
    }

    // The UI goes first, while the client and game it reads still stand. Keys and input go last,
    // so they outlive the session that was started with them.
    void TearDown() override
    {
        UISystem::destroy();
        stopSession();
        VirtualKeySystem::destroy();
        InputSystem::destroyInstance();
    }

    // The names of the topics whose buttons show now.
    std::set<std::string> shownTopics() const
    {
        // A set, so the comparison with the expected topics depends neither on the order of the
        // buttons nor on repeats.
        std::set<std::string> names;
        for (const UIMenu* menu : ui->getHelpTopicButtons())
            if (menu->isVisible()) {
                // A button is named after its topic with "Button" behind it: "LowHealthButton" has
                // 15 characters, and dropping the last 6 leaves "LowHealth". The names must end
                // that way for the cut to be right.
                std::string name(menu->getName().c_str());
                names.insert(name.substr(0, name.size() - std::string("Button").size()));
            }
        return names;
    }

    // The skill requests waiting for the server, oldest first.
    std::vector<String> skillRequests() const
    {
        std::vector<String> lines;
        // A position of 0 means the line begins with "useSkill". Other requests share the queue
        // and are passed over.
        for (const ClientSavedCommand& saved : client->getCommandQueue())
            if (saved.command.find("useSkill") == 0)
                lines.push_back(saved.command);
        return lines;
    }

    // Gives a test an empty starting point. Buttons raised while joining the game or by an earlier
    // case would otherwise be counted as raised by the step under test.
    void hideTopicButtons()
    {
        for (UIMenu* menu : ui->getHelpTopicButtons())
            menu->setVisible(false);
    }

    // Places the monster on the server and runs frames until the client has its replica under the
    // same entity number. Null when it could not be placed or did not show up within 10 frames, so
    // callers assert on the result.
    EntityClient* monsterBeside(const Vector2& offset)
    {
        Actor* actor = placeMonsterBesidePlayer("MonsterFenHoundWhelp", offset);
        if (!actor)
            return nullptr;
        EntityClient* seen = nullptr;
        // The condition assigns as well as tests: `seen` is looked up before each frame, and the
        // loop stops at the first hit without running another.
        for (int i = 0; i < 10 && !(seen = GameClient::instance()->getEntity(actor->entityNumber)); ++i)
            frame();
        return seen;
    }

    // These pointers are borrowed. They are filled in SetUp and must not be followed once TearDown
    // has begun.
    GraphicsSystemFake* graphics = nullptr;
    UISystem* ui = nullptr;
    PlayerClient* player = nullptr;
    EntityClient* own = nullptr;
};

TEST_F(LocalPlayerPromptsTest, AnAutoAttackWithoutPowerShowsNotEnoughPowerInTheClassesWordsAndSendsNothing)
{
    int tree = -1, slot = -1;
    // Takes the first fitting skill in tree order, then slot order. Both loops test `tree < 0`, so
    // finding one ends the inner and the outer loop, and -1 afterwards means that none was found.
    for (int t = 0; t < PlayerClient::skillTrees && tree < 0; ++t)
        for (int s = 0; s < PlayerClient::skillSlots && tree < 0; ++s)
            if (const SkillDefinition* skill = player->getSkill(t, s);
                skill && skill->CanAutoAttack && skill->getPower(player->getSkillLevel(t, s)) > 0)
                tree = t, slot = s;
    ASSERT_GE(tree, 0) << "the seer's trees hold an auto-attack that costs power";
    const String powerName = GameRules::instance()->findClass("ClassSeer")->PowerName;
    ASSERT_FALSE(powerName.empty());

    const size_t before = skillRequests().size();
    // The chosen skill costs more than 0, so a power of 0 is too little whatever its exact cost
    // is.
    player->stats.setStat(int(CharacterStat::Power), 0);
    // Clears what was shown earlier, so a boxed text found below can only come from this attempt.
    graphics->clearTextEvents();
    EXPECT_FALSE(player->useSkillOn(tree, slot, nullptr, true, false));
    const TextMessage* centre = graphics->findTextEvent(int(TextEventKind::Boxed));
    ASSERT_NE(centre, nullptr) << "the refusal is shown in the middle of the screen";
    // The expected text is built from the same key with the class's own word for power, so the
    // test holds whatever that word is.
    EXPECT_EQ(centre->text, LocSystem::buildKey("NotEnoughPower", "%s", powerName.c_str()));
    EXPECT_GE(centre->text.find(powerName), 0);
    EXPECT_EQ(skillRequests().size(), before) << "nothing is asked of the server";

    // With the power for it there is no refusal.
    player->stats.setStat(int(CharacterStat::Power), 1000);
    // Without this the refusal from the first half would still be found, and the check for no
    // boxed text would fail.
    graphics->clearTextEvents();
    EXPECT_TRUE(player->useSkillOn(tree, slot, nullptr, true, false));
    EXPECT_EQ(graphics->findTextEvent(int(TextEventKind::Boxed)), nullptr);
}

TEST_F(LocalPlayerPromptsTest, StayStillFollowsTheHeldKeyOrItsTogglePerPress)
{
    constexpr int keyA = 30;
    constexpr int keyB = 48;
    VirtualKeySystem* keys = VirtualKeySystem::instance();
    // Bound as a key-bindings line would bind them (no key names are loaded here).
    const std::pair<const char*, int> bindings[] = {{"VirtualStayStill1", keyA}, {"VirtualStayStill2", keyB}};
    for (const auto& [name, key] : bindings) {
        VirtualKeyMapping* mapping = keys->getMapping(name, true);
        ASSERT_NE(mapping, nullptr);
        mapping->keyKind = VirtualKeySystem::keyKindKeyboard;
        mapping->keyCode = key;
    }
    InputSystem* input = InputSystem::instance();
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    // One frame of the player with the keys as they are, then the frame's presses are forgotten.
    auto playerFrame = [&] {
        // Runs the player's think alone rather than a whole session frame, so the keys change only
        // where the test changes them.
        player->think(0.05f);
        input->clearFrameState();
    };

    // Without the toggle: either key stays the player while it is held.
    vars->setString("ui_useStayStillToggle", "0");
    // Both keys go through the same steps. The check at the top of the second round also shows
    // that releasing the first key left nothing behind.
    for (int key : {keyA, keyB}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(player->isStayStillDown());
        input->keyDown(key);
        playerFrame();
        EXPECT_TRUE(player->isStayStillDown());
        EXPECT_FALSE(player->stayStillToggled);
        input->keyUp(key);
        // No think runs between the release and this check: without the toggle the answer follows
        // the key at once.
        EXPECT_FALSE(player->isStayStillDown());
    }

    // With it: each press flips the toggle, a key still held flips nothing, the second key too.
    vars->setString("ui_useStayStillToggle", "1");
    // The flip happens in think, not in keyDown, so the answer is still false until the first
    // playerFrame().
    input->keyDown(keyA);
    EXPECT_FALSE(player->isStayStillDown()) << "the toggle answers, not the key";
    playerFrame();
    EXPECT_TRUE(player->isStayStillDown());
    // A second frame with the key still down. The press was forgotten after the first frame, so
    // nothing flips. If holding counted as pressing, the toggle would go on, then off, and the
    // check after the release would fail.
    playerFrame();
    input->keyUp(keyA);
    playerFrame();
    EXPECT_TRUE(player->isStayStillDown()) << "it stays after the key is let go";
    // Both keys share one toggle: keyA turned it on, so a press of keyB turns it off instead of
    // starting a state of its own.
    input->keyDown(keyB);
    playerFrame();
    input->keyUp(keyB);
    EXPECT_FALSE(player->isStayStillDown());

    // Turning the option off drops a toggle that was on.
    input->keyDown(keyA);
    playerFrame();
    input->keyUp(keyA);
    // Asserted first, because the check after the option is turned off would prove nothing if the
    // toggle had never been on.
    ASSERT_TRUE(player->stayStillToggled);
    vars->setString("ui_useStayStillToggle", "0");
    playerFrame();
    EXPECT_FALSE(player->stayStillToggled);
    EXPECT_FALSE(player->isStayStillDown());
}

TEST_F(LocalPlayerPromptsTest, HelpPromptsFollowTheStateOfThePlayerAndItsFirstPartyMember)
{
    // A monster can play the party member, because partyMembers holds plain entity numbers and the
    // prompt looks at the health of the entity behind the number.
    EntityClient* member = monsterBeside(Vector2(2.0f, 0.0f));
    ASSERT_NE(member, nullptr);
    struct Case {
        const char* name;
        int health, maxHealth, power, maxPower;
        int memberHealth;  // of 100; -1 with no party
        std::set<std::string> shown;
    };
    // The limits are strict and use whole-number halves and quarters. With a maximum of 101 half
    // is 50, so a health of 50 raises nothing, though it is below 50.5. Power 25 of 100 is a full
    // quarter and stays quiet, while 24 raises LowMana. A health of 0 is below half as well, so
    // death raises two topics.
    const Case cases[] = {
        {"well", 100, 100, 100, 100, -1, {}},
        {"exactly half health", 50, 100, 100, 100, -1, {}},
        {"below half health", 49, 100, 100, 100, -1, {"LowHealth"}},
        {"odd maximum: half is 50", 50, 101, 100, 100, -1, {}},
        {"exactly a quarter of power", 100, 100, 25, 100, -1, {}},
        {"below a quarter of power", 100, 100, 24, 100, -1, {"LowMana"}},
        {"dead", 0, 100, 100, 100, -1, {"LowHealth", "Death"}},
        {"member at half", 100, 100, 100, 100, 50, {}},
        {"member below half", 100, 100, 100, 100, 49, {"PartyMemberLowHealth"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hideTopicButtons();
        // The values go straight into the replica, and no frame runs before the prompts are tried,
        // so no server update can replace them.
        own->health = c.health;
        own->maxHealth = c.maxHealth;
        own->power = c.power;
        own->maxPower = c.maxPower;
        // The list outlives a case, so it is emptied here; otherwise the member of one case would
        // still be in the party in the next.
        player->partyMembers.clear();
        if (c.memberHealth >= 0) {
            player->partyMembers.push_back(member->entityNumber);
            member->maxHealth = 100;
            member->health = c.memberHealth;
        }
        player->tryHelpPrompts();
        EXPECT_EQ(shownTopics(), c.shown);
    }
}

TEST_F(LocalPlayerPromptsTest, ANewClassRaisesItsTopic)
{
    const GameRules* rules = GameRules::instance();
    const CharacterClass* warden = rules->findClass("ClassWarden");
    ASSERT_NE(warden, nullptr);
    hideTopicButtons();
    // The session began as a ClassSeer, so the warden's index is a real change of class, and that
    // change is what raises the topic.
    player->setDatabaseIndex(warden->index);
    EXPECT_EQ(shownTopics(), std::set<std::string>({"Warden"}));
    // The same class again raises nothing.
    hideTopicButtons();
    // The buttons were hidden again just before, so an empty set shows that this second call
    // raised nothing, not that the old button was left alone.
    player->setDatabaseIndex(warden->index);
    EXPECT_TRUE(shownTopics().empty());
}

TEST_F(LocalPlayerPromptsTest, AThingSeenForTheFirstTimeRaisesTheTopicsOfItsKind)
{
    struct Case {
        const char* name;
        const char* entry;
        int level;  // the player's
        // A lambda without captures converts to this plain function pointer. It makes the one
        // change that sets its row apart from the bare entry.
        void (*set)(EntityClient&);
        std::set<std::string> shown;
    };
    // Rows that share an entry differ in one thing, which ties the topic to it: the plain KeyBasic
    // gives Alt, and a rarity of 2 adds ItemRarity. The usable door gives nothing at level 0, the
    // town, and ObjectInteraction at level 1.
    const Case cases[] = {
        {"money", "Money", 0, [](EntityClient&) {}, {"Alt", "Money"}},
        {"a plain item", "KeyBasic", 0, [](EntityClient&) {}, {"Alt"}},
        {"a rare item", "KeyBasic", 0, [](EntityClient& e) { e.itemRarity = 2; }, {"Alt", "ItemRarity"}},
        {"a bag", "KeyBasic", 0, [](EntityClient& e) { e.itemType = int32_t(ItemType::Bag); }, {"Alt", "Bags"}},
        {"a door", "ObjectBaseDoor", 0, [](EntityClient&) {}, {}},
        {"a secret door", "ObjectBaseDoor", 0, [](EntityClient& e) { e.isSecret = true; }, {"SecretDoors"}},
        {"a usable thing in town", "ObjectBaseDoor", 0, [](EntityClient& e) { e.isUsableObject = true; }, {}},
        {"a usable thing below",
         "ObjectBaseDoor",
         1,
         [](EntityClient& e) { e.isUsableObject = true; },
         {"ObjectInteraction"}},
        {"a monster below", "MonsterFenHoundWhelp", 1, [](EntityClient&) {}, {}},
    };
    const int ownLevel = player->position.level;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hideTopicButtons();
        // A loose entity that is never put in the game's table; onEntitySeen gets it directly, so
        // no frames or server are involved.
        EntityClient seen;
        seen.setEntryByName(c.entry);
        ASSERT_NE(seen.getEntry(), nullptr);
        // Runs after the entry is set, so the change stands over whatever the entry gave the
        // entity.
        c.set(seen);
        player->position.level = c.level;
        player->onEntitySeen(&seen);
        // Put back before the expectation. The only fatal assertion in the loop comes before the
        // level is changed, so no way out of the loop leaves the player on a wrong level.
        player->position.level = ownLevel;
        EXPECT_EQ(shownTopics(), c.shown);
    }
    hideTopicButtons();
    // Null is a valid argument and raises no topic.
    player->onEntitySeen(nullptr);
    EXPECT_TRUE(shownTopics().empty());
}

TEST_F(LocalPlayerPromptsTest, TheFirstUpdateShowsTheCurrentTopicAgain)
{
    hideTopicButtons();
    // The variable holds the name of the current topic. onFirstUpdate() is called by hand because
    // SetUp has already taken the client into the game.
    UserVarSystemBase::instance()->setString("HelpTopic", "Bags");
    GameClient::instance()->onFirstUpdate();
    EXPECT_EQ(shownTopics(), std::set<std::string>({"Bags"}));
}

TEST_F(LocalPlayerPromptsTest, AFriendlySkillTargetsThePartyMemberWhosePortraitIsUnderThePointer)
{
    int tree = -1, slot = -1;
    // The same first-fit search as for the auto-attack, but here the skill has to need a friend
    // and its cost plays no part.
    for (int t = 0; t < PlayerClient::skillTrees && tree < 0; ++t)
        for (int s = 0; s < PlayerClient::skillSlots && tree < 0; ++s)
            if (const SkillDefinition* skill = player->getSkill(t, s); skill && skill->NeedsFriend)
                tree = t, slot = s;
    ASSERT_GE(tree, 0) << "the seer's trees hold a skill for a friend";
    EntityClient* member = monsterBeside(Vector2(2.0f, 0.0f));
    ASSERT_NE(member, nullptr);

    // A portrait: a widget that stands for the entity of the selection.
    UIMenu* portraits = new UIMenu();
    portraits->setName("Portraits");
    portraits->setPosition(Vector2(0.0f, 0.0f));
    portraits->setSize(Vector2(100.0f, 100.0f));
    UIWidget* portrait = new UIWidget();
    // With the menu at the origin the portrait covers 10 to 50 on both axes. The pointer at (20,
    // 20) is on it, while (80, 80) is off it but still inside the 100 by 100 menu.
    portrait->setPosition(Vector2(10.0f, 10.0f));
    portrait->setSize(Vector2(40.0f, 40.0f));
    portrait->setEntityType(UIEntity::Selected);
    portrait->setCanClick(true);
    portraits->addWidget(portrait);
    ui->addMenu(portraits);
    portraits->setVisible(true);
    // The portrait shows whatever is selected, so the selection gives it its entity. The member
    // stays selected in all three cases, so the two that send -1 show that being selected is not
    // enough to become the target.
    player->setSelectedTarget(member, true);
    ASSERT_EQ(portrait->getEntity(), member);

    struct Case {
        const char* name;
        bool partyMember;
        int mouseX, mouseY;
        int sent;  // the target number the line carries
    };
    const Case cases[] = {
        {"a member's portrait", true, 20, 20, member->entityNumber},
        {"not a member", false, 20, 20, -1},
        {"the pointer off the portrait", true, 80, 80, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->partyMembers.clear();
        if (c.partyMember)
            player->partyMembers.push_back(member->entityNumber);
        InputSystem::instance()->setMousePosition(c.mouseX, c.mouseY);
        const size_t before = skillRequests().size();
        // The null target leaves it to the request to find one, which is where the portrait under
        // the pointer comes in.
        player->requestUseSkill(tree, slot, nullptr);
        const std::vector<String> lines = skillRequests();
        // No frame runs between the two counts, so nothing leaves the queue and exactly one new
        // line must stand at its end.
        ASSERT_EQ(lines.size(), before + 1);
        const String& line = lines.back();
        // The space after the last number closes it: without it an expected target of 5 would also
        // match a line that carries 57.
        EXPECT_EQ(line.find(formatString("useSkill %d %d %d ", tree, slot, c.sent)), 0) << line.c_str();
    }
}

TEST_F(LocalPlayerPromptsTest, TextSourcesOfTheLocalPlayerAndItsEntity)
{
    UIWidget widget;  // the player's own entity
    ASSERT_EQ(widget.getEntity(), own);
    ASSERT_NE(own->characterClass, nullptr);
    auto text = [&widget](UITextSource source) { return widget.getTextSourceText(source, -1, String()); };
    const String className = player->characterClass->getDisplayName(&player->stats);

    // The title: level, rank and class, then the highest status.
    player->stats.setStat(int(CharacterStat::Level), 12);
    // Words between $$ marks are localisation keys. They are compared as they stand, so the test
    // does not depend on translated text.
    const String title = LocSystem::buildKey("PlayerTitle", "%d %s %s", 12, "$$Amateur$$", className.c_str());
    EXPECT_EQ(text(UITextSource::PlayerTitle), title);
    // Two status flags are set, yet the title gains a single status in brackets.
    player->playerFlags.set(5);
    player->playerFlags.set(7);
    EXPECT_EQ(text(UITextSource::PlayerTitle), title + " ($$ZarnStatusElite$$)");
    // The name is the one the server sends: the player's entity on the client has none.
    ASSERT_FALSE(player->playerName.empty());
    EXPECT_EQ(text(UITextSource::PlayerName), player->playerName);
    EXPECT_EQ(text(UITextSource::PlayerNameAndTitle), player->playerName + " " + title + " ($$ZarnStatusElite$$)");
    EXPECT_EQ(own->getHoverText(true, true, true, false), player->playerName + " ($$YourCharacter$$)");
    EXPECT_EQ(text(UITextSource::PlayerClassName), className);

    // The game modes, short and long.
    EXPECT_EQ(text(UITextSource::PlayerOptions), "");
    player->playerFlags.set(70);
    player->playerFlags.set(65);
    EXPECT_EQ(text(UITextSource::PlayerOptions), "$$CharacterOptions$$ - $$HardcoreModeAbbrev$$ $$UnluckyModeAbbrev$$");
    EXPECT_EQ(text(UITextSource::PlayerOptionsFull), "$$CharacterOptions$$:\n$$HardcoreMode$$\n$$UnluckyMode$$\n");

    // The entity's power and its level against the player's.
    EXPECT_EQ(text(UITextSource::PowerName), own->characterClass->PowerName);
    // The colour compares the entity's level with the player's, set to 12 above: an equal level is
    // yellow, and 18, six levels higher, is purple.
    own->level = 12;
    EXPECT_EQ(text(UITextSource::EntityLevel), ColorSystem::getColorCode(ColorType::Yellow) + "12");
    own->level = 18;
    EXPECT_EQ(text(UITextSource::EntityLevel), ColorSystem::getColorCode(ColorType::Purple) + "18");
}

TEST_F(LocalPlayerPromptsTest, TheTooltipTellsOfTheEntityUnderThePointerUnlessAWidgetIsThere)
{
    // Away from the town's lifestone and pedestals, which could stand under the pointer too.
    ASSERT_TRUE(movePlayerToOpenGround(Vector2(0.0f, -30.0f)));
    EntityClient* monster = monsterBeside(Vector2(3.0f, 0.0f));
    ASSERT_NE(monster, nullptr);
    frame();
    const Vector2 at = client->worldToScreen(monster->position, true, false);
    // The position is where the monster stands on the ground. Screen y grows downwards, so taking
    // 4 away moves the pointer up onto its body.
    InputSystem::instance()->setMousePosition(int(at.x), int(at.y) - 4);
    // Called directly instead of through a frame, in which the monster could walk out from under
    // the pointer.
    client->updateHoverEntity();
    ASSERT_EQ(client->getHoverEntity(), monster);

    String text, second;
    Vector2 place, size;
    float alpha = 0.0f;
    // Checked beforehand, so that a missing tooltip below cannot be put down to a blocked view.
    ASSERT_TRUE(monster->isInLineOfSight());
    EXPECT_TRUE(ui->getHighlightInfo(text, second, place, size, alpha));
    EXPECT_EQ(text, monster->getHoverText(false, true, true, true));
    EXPECT_FALSE(text.empty());

    // A widget under the pointer keeps the world's tooltip away.
    const String monsterText = text;
    UIMenu* menu = new UIMenu();
    menu->setName("Cover");
    menu->setSize(Vector2(640.0f, 480.0f));
    UIWidget* cover = new UIWidget();
    // Large enough to lie under the pointer wherever the monster happened to be drawn on a 640 by
    // 480 area.
    cover->setSize(Vector2(640.0f, 480.0f));
    cover->setCanClick(true);
    menu->addWidget(cover);
    ui->addMenu(menu);
    menu->setVisible(true);
    // The returned answer is left unchecked. What matters here is that the text is no longer the
    // monster's.
    ui->getHighlightInfo(text, second, place, size, alpha);
    EXPECT_NE(text, monsterText);

    // Nothing under the pointer: no tooltip.
    menu->setVisible(false);
    InputSystem::instance()->setMousePosition(2, 2);
    client->updateHoverEntity();
    ASSERT_EQ(client->getHoverEntity(), nullptr);
    EXPECT_FALSE(ui->getHighlightInfo(text, second, place, size, alpha));
}

}  // namespace
}  // namespace quellmoor_test
