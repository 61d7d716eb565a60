// The local player's input in a whole game of one process: the client joins
// the local server, a replica of the local player stands where the server's
// player stands, and clicks come through the console's buttonPress lines as
// the input system sends them. What the player asks reaches the server's
// game; what the server does comes back in the replicas.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Geometry.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "net/ClientData.h"
#include "net/GameServer.h"
#include "net/NetworkSystem.h"
#include "platform/linux/LinuxNetworkSystem.h"
#include "rules/GameRules.h"
#include "skills/SkillDefinition.h"
#include "tests/client/LocalSession.h"
#include "tests/client/LocalSessionTest.h"
#include "tests/game/StarterWorldServices.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

class PlayerInputTest : public LocalSessionTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startSeeded(11u));
        startLocalGame();
        ASSERT_TRUE(frameUntilInGame());
        ASSERT_NE(serverPlayer(), nullptr);
        sendTownsfolkAway();
        makePlayer();
    }

    // The town's people walk about; clicks and picks here want the ground by the player to themselves.
    void sendTownsfolkAway()
    {
        Game* game = Game::instance();
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Actor* actor = Actor::cast(game->getEntityTable().get(i)); actor && actor->isNpc())
                game->removeEntity(actor, true);
        frame();
    }

    Player* serverPlayer() const { return joinedPlayer(); }

    // The front end's replica of the local player, once the server has told it which entity it is.
    void makePlayer()
    {
        Player* source = serverPlayer();
        player = client->getPlayer();
        ASSERT_NE(player, nullptr);
        for (int i = 0; i < 20 && !player->getServerEntity(); ++i)
            frame();
        ASSERT_NE(player->getServerEntity(), nullptr);
        // The server holds the player's place until the client confirms its warp into the world;
        // the warp notice's handler answers so once the client's notifications exist.
        player->warpTo(source->position);
        client->queueCommand(
            formatString("WarpConfirm %d %f %f", source->position.level, source->position.x, source->position.y));
        frame();
        ASSERT_EQ(player->entityNumber, source->entityNumber);
    }

    // One frame in the program's order. The pending attack's step stands after the player's frame,
    // where that frame will run it.
    void frame(float seconds = 0.05f)
    {
        LocalSession::frame(seconds, true, [this] {
            if (player) {
                player->updatePendingAutoSkill();
                noteSkillRequests();
            }
        });
    }

    // Every "useSkill" line that entered the request queue, once each.
    void noteSkillRequests()
    {
        if (watched)
            distanceThisFrame = player->distanceTo(watched, true);
        for (const ClientSavedCommand& saved : client->getCommandQueue()) {
            if (saved.command.find("useSkill") != 0)
                continue;
            const std::pair<int, std::string> key(saved.sequence, saved.command);
            if (std::find(skillRequests.begin(), skillRequests.end(), key) == skillRequests.end()) {
                skillRequests.push_back(key);
                if (watched && skillRequests.size() == 1)
                    distanceAtFirstRequest = player->distanceTo(watched, true);
            }
        }
    }

    Actor* spawnMonster(const Vector2& offset)
    {
        Actor* actor = placeMonsterBesidePlayer("MonsterFenHoundWhelp", offset);
        if (!actor)
            return nullptr;
        for (int i = 0; i < 10 && !replica(actor); ++i)
            frame();
        return actor;
    }

    EntityClient* replica(const Entity* entity) const
    {
        return entity ? GameClient::instance()->getEntity(entity->entityNumber) : nullptr;
    }

    void click(int button, const Vector2& at)
    {
        const int x = int(std::lround(at.x));
        const int y = int(std::lround(at.y));
        run(formatString("buttonPress %d 1 %d %d", button, x, y));
        run(formatString("buttonPress %d 0 %d %d", button, x, y));
    }

    static void run(const String& line) { CommandSystem::instance()->executeCommand(line, CommandOrigin::Program); }

    PlayerClient* player = nullptr;
    std::vector<std::pair<int, std::string>> skillRequests;
    // The distance to `watched` as the client saw it when it queued the first request.
    EntityClient* watched = nullptr;
    float distanceAtFirstRequest = -1.0f;
    float distanceThisFrame = -1.0f;
};

TEST_F(PlayerInputTest, AClickOnTheGroundWalksThePlayerThereOnTheServer)
{
    // Away from the town's lifestone and pedestals around the start, and clear of its main gate
    // too, which a click within its selection box would use.
    ASSERT_TRUE(movePlayerToOpenGround(Vector2(0.0f, -30.0f)));
    Player* walker = serverPlayer();
    const Position start = walker->position;
    Position goal = start + Vector2(4.0f, -3.0f);
    goal.snapToGrid();
    ASSERT_FALSE(World::instance()->isAreaBlocked(goal, player->radius)) << "the test needs open ground";
    const Vector2 screen = client->worldToScreen(goal, true, false);

    // A full-screen menu keeps the click from the player.
    client->inputTakers().isFullScreenMenuShown = [] { return true; };
    click(0, screen);
    EXPECT_FALSE(player->walking);
    client->inputTakers().isFullScreenMenuShown = nullptr;

    click(0, screen);
    EXPECT_TRUE(player->walking);
    EXPECT_FALSE(player->buttonHeld) << "the release ends the held walk";
    EXPECT_EQ(client->getMouseHandler(), nullptr);
    // A pixel is a world unit across and more along the screen's height.
    EXPECT_LT(player->walkDestination.getDistanceTo(goal), 1.0f);
    const Position cell = player->pathGoal;
    for (int i = 0; i < 80 && walker->position.getDistanceTo(cell) > 0.1f; ++i)
        frame();
    EXPECT_LT(walker->position.getDistanceTo(cell), 0.1f) << "the server's player stands where the click was";
    EXPECT_GT(walker->position.getDistanceTo(start), 4.0f);
}

TEST_F(PlayerInputTest, AClickOnAMonsterInReachSendsOneAttackThatTheServerResolves)
{
    Actor* monster = spawnMonster(Vector2(1.0f, 0.0f));
    ASSERT_NE(monster, nullptr);
    EntityClient* target = replica(monster);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(PlayerClient::getInteractionKind(target, true, false), 2) << "an attackable monster";
    const int fullHealth = target->health;
    ASSERT_GT(fullHealth, 0);

    // A hit may miss: click until the server's combat has taken health, one request per click.
    int clicks = 0;
    for (; clicks < 20 && target->health == fullHealth; ++clicks) {
        skillRequests.clear();
        click(0, client->worldToScreen(target->getPosition(), true, false));
        noteSkillRequests();
        ASSERT_EQ(skillRequests.size(), 1u) << "click " << clicks;
        EXPECT_EQ(skillRequests[0].second.find(formatString("useSkill 0 0 %d ", monster->entityNumber).c_str()), 0)
            << skillRequests[0].second;
        EXPECT_EQ(player->selectedTarget.get(), target);
        EXPECT_EQ(player->actionMode, 2);
        for (int i = 0; i < 20; ++i)
            frame();
        ASSERT_EQ(skillRequests.size(), 1u) << "no frame repeats a released click";
    }
    EXPECT_LT(target->health, fullHealth) << "after " << clicks << " clicks";
    EXPECT_EQ(target->health, monster->health) << "the replica shows the server's health";
}

TEST_F(PlayerInputTest, AnAttackOutOfReachIsSentOnceTheTargetIsInRange)
{
    Actor* monster = spawnMonster(Vector2(6.0f, 0.0f));
    ASSERT_NE(monster, nullptr);
    EntityClient* target = replica(monster);
    ASSERT_NE(target, nullptr);
    const SkillDefinition* strike = player->getSkill(0, 0);
    ASSERT_NE(strike, nullptr);
    ASSERT_TRUE(strike->CanAutoAttack);

    click(0, client->worldToScreen(target->getPosition(), true, false));
    noteSkillRequests();
    EXPECT_TRUE(skillRequests.empty()) << "nothing is sent out of range";
    EXPECT_EQ(player->autoSkillTree, 0);
    EXPECT_EQ(player->autoSkillSlot, 0);
    EXPECT_EQ(player->actionMode, 2);

    // The player comes closer a quarter unit a frame; the frame sends the attack once it is in
    // range, and only once. The hound comes on too, so the distance that counts is the one the
    // client saw when it queued the request.
    watched = target;
    for (int i = 0; i < 100 && skillRequests.empty(); ++i) {
        Vector2 toward = target->getPosition() - player->getPosition();
        toward.normalize();
        if (player->distanceTo(target, true) > 0.3f)
            player->warpTo(player->getPosition() + toward * 0.25f);
        frame();
        if (skillRequests.empty()) {
            EXPECT_GT(distanceThisFrame, strike->MaxRange) << "in range at a frame and not sent";
        }
    }
    ASSERT_EQ(skillRequests.size(), 1u);
    EXPECT_LE(distanceAtFirstRequest, strike->MaxRange);
    EXPECT_EQ(player->autoSkillTree, -1);
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_EQ(skillRequests.size(), 1u) << "sent once";
}

// A marsh wisp keeps its distance and shoots: a click on it walks the player up to it,
// following it as it drifts, and the strike goes once it is in range.
TEST_F(PlayerInputTest, AClickOnAMonsterOutOfRangeWalksUpToItAndStrikes)
{
    Actor* wisp = placeMonsterBesidePlayer("MonsterMarshWisp", Vector2(4.5f, 0.0f));
    ASSERT_NE(wisp, nullptr);
    for (int i = 0; i < 10 && !replica(wisp); ++i)
        frame();
    EntityClient* target = replica(wisp);
    ASSERT_NE(target, nullptr);
    const SkillDefinition* strike = player->getSkill(0, 0);
    ASSERT_NE(strike, nullptr);
    ASSERT_GT(player->distanceTo(target, true), strike->MaxRange);
    const Position start = player->getPosition();

    click(0, client->worldToScreen(target->getPosition(), true, false));
    EXPECT_EQ(player->actionMode, 2);
    EXPECT_TRUE(player->walking) << "out of range the player walks up to the target";
    EXPECT_EQ(player->followEntity.get(), target);

    watched = target;
    for (int i = 0; i < 200 && skillRequests.empty(); ++i)
        frame();
    ASSERT_EQ(skillRequests.size(), 1u) << "the player never came in range";
    EXPECT_LE(distanceAtFirstRequest, strike->MaxRange);
    EXPECT_GT(player->getPosition().getDistanceTo(start), 1.0f);
    EXPECT_FALSE(player->walking) << "in range the player stands to strike";
}

TEST_F(PlayerInputTest, APendingThrowOrFillTakesTheNextLeftClickInsteadOfWalkingOrAttacking)
{
    GameClient* game = GameClient::instance();
    auto lastRequest = [this] {
        return client->getCommandQueue().empty() ? String() : client->getCommandQueue().back().command;
    };
    Position goal = player->getPosition() + Vector2(4.0f, -3.0f);
    goal.snapToGrid();
    const Vector2 screen = client->worldToScreen(goal, true, false);
    // The click lands on whole pixels.
    const Position ground = client->screenToWorld(float(std::lround(screen.x)), float(std::lround(screen.y)), true,
                                                  false);

    game->beginThrow(3, 7);
    click(0, screen);
    EXPECT_FALSE(game->isThrowPending());
    EXPECT_EQ(lastRequest(), formatString("ThrowObject 3 7 %d %d %d", ground.level, int(ground.x), int(ground.y)));
    EXPECT_FALSE(player->walking) << "the click that throws does not walk";

    Actor* monster = spawnMonster(Vector2(1.0f, 0.0f));
    ASSERT_NE(monster, nullptr);
    EntityClient* target = replica(monster);
    ASSERT_NE(target, nullptr);
    game->beginFill(2, 5);
    click(0, client->worldToScreen(target->getPosition(), true, false));
    EXPECT_FALSE(game->isFillPending());
    EXPECT_EQ(lastRequest(), formatString("FillObject 2 5 %d", monster->entityNumber));
    frame();
    EXPECT_TRUE(skillRequests.empty()) << "the click that fills does not attack";

    // With nothing pending the same click attacks again.
    click(0, client->worldToScreen(target->getPosition(), true, false));
    frame();
    EXPECT_FALSE(skillRequests.empty());
}

TEST_F(PlayerInputTest, TheRightButtonUsesItsQuickSlotsSkillOrOnlySelects)
{
    Actor* monster = spawnMonster(Vector2(1.0f, 0.0f));
    ASSERT_NE(monster, nullptr);
    EntityClient* target = replica(monster);
    ASSERT_NE(target, nullptr);
    GameRules* rules = GameRules::instance();
    rules->RightClickSelects = false;
    rules->RightClickUsesSkill = true;
    rules->RightClickSkillSlotIndex = 1;
    // The skill lines one right click adds to the request queue.
    auto rightClick = [&] {
        player->setSelectedTarget(nullptr, true);
        const size_t before = client->getCommandQueue().size();
        click(1, client->worldToScreen(target->getPosition(), true, false));
        std::vector<std::string> lines;
        size_t index = 0;
        for (const ClientSavedCommand& saved : client->getCommandQueue())
            if (index++ >= before && saved.command.find("useSkill") == 0)
                lines.push_back(saved.command);
        return lines;
    };

    // A quick-use slot without a skill only selects.
    EXPECT_TRUE(rightClick().empty());
    EXPECT_EQ(player->selectedTarget.get(), target);

    // A slot holding tree 0, slot 0 uses that skill on the entity under the pointer.
    player->setUseSlotInfo(1, 1, 0, 0, -1);
    std::vector<std::string> lines = rightClick();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find(formatString("useSkill 0 0 %d ", monster->entityNumber).c_str()), 0u) << lines[0];
    EXPECT_FALSE(player->buttonHeld) << "the release ends the hold";

    // -1 names tree 0, slot 1 whatever the quick-use slots hold; a skill that is no automatic
    // attack is sent whatever the power, and the server answers.
    rules->RightClickSkillSlotIndex = -1;
    const SkillDefinition* second = player->getSkill(0, 1);
    ASSERT_NE(second, nullptr);
    ASSERT_FALSE(second->CanAutoAttack);
    lines = rightClick();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("useSkill 0 1 "), 0u) << lines[0];
}

TEST_F(PlayerInputTest, TheReportedModeIsAutoAttackOnlyForAStandingPlayerWithALastTarget)
{
    struct Case {
        const char* autoAttack;
        int mode;
        int lastTarget;
        bool moved;
        int reported;
    };
    const Case cases[] = {
        {"1", 0, 7, false, 3}, {"1", 0, 7, true, 0},  {"1", 0, -1, false, 0},
        {"0", 0, 7, false, 0}, {"1", 2, 7, false, 2},
    };
    for (const Case& c : cases) {
        UserVarSystemBase::instance()->setString("ui_autoAttack", c.autoAttack);
        player->actionMode = c.mode;
        player->lastTargetEntnum = c.lastTarget;
        player->moved = c.moved;
        EXPECT_EQ(player->getActionMode(), c.reported)
            << c.autoAttack << " " << c.mode << " " << c.lastTarget << " " << c.moved;
    }
}

// Before it asks the server, the client checks as the server does: the
// weapon a skill needs in hand, and the line-of-sight cone around the way the
// player faces.
TEST_F(PlayerInputTest, TheSkillCheckAsksForTheWeaponAndTheSightCone)
{
    Actor* actor = spawnMonster(Vector2(3.0f, 0.0f));
    ASSERT_NE(actor, nullptr);
    const EntityClient* target = replica(actor);
    ASSERT_NE(target, nullptr);
    constexpr int wrongWeapon = 16;

    // The starter weapon is no bow; the basic strike asks for no weapon kind.
    const SkillDefinition* bowShot = GameRules::instance()->findSkill("SkillThornguardReedShot");
    ASSERT_NE(bowShot, nullptr);
    ASSERT_FALSE(bowShot->WeaponType.empty());
    EXPECT_EQ(player->checkSkillUse(*bowShot, 1, target), wrongWeapon);
    const SkillDefinition* strike = player->getSkill(0, 0);
    ASSERT_NE(strike, nullptr);
    EXPECT_NE(player->checkSkillUse(*strike, 1, target), wrongWeapon);

    // A cone of 100 degrees: the target counts only for the facings that see it.
    SkillDefinition cone;
    cone.LineOfSightDegrees = 100.0f;
    Vector2 toTarget = target->position - player->position;
    toTarget.normalize();
    const int savedFacing = player->facing;
    int seen = 0;
    for (int facing = 0; facing < 8; ++facing) {
        player->facing = facing;
        Vector2 ahead = Math::getDirectionVector(GridDirection(facing));
        ahead.normalize();
        const bool inCone = ahead.dot(toTarget) >= std::cos(50.0f * float(M_PI) / 180.0f);
        seen += inCone ? 1 : 0;
        EXPECT_EQ(player->checkSkillUse(cone, 1, target),
                  inCone ? PlayerClient::useCheckPassed : PlayerClient::useCheckOutOfRange)
            << "facing " << facing;
    }
    player->facing = savedFacing;
    EXPECT_GE(seen, 1);
    EXPECT_LE(seen, 3);

    // A skill that needs an enemy asks the player whether it may attack the target.
    constexpr int needAnEnemy = 8;
    SkillDefinition onEnemy;
    onEnemy.NeedsEnemy = true;
    onEnemy.AlwaysWorks = true;
    EXPECT_EQ(player->checkSkillUse(onEnemy, 1, target), PlayerClient::useCheckPassed);
    const EntityClient* self = replica(serverPlayer());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(player->checkSkillUse(onEnemy, 1, self), needAnEnemy);
    EXPECT_EQ(player->checkSkillUse(onEnemy, 1, nullptr), needAnEnemy);
}

TEST_F(PlayerInputTest, PickingWeighsOverlappingEntities)
{
    // Away from the town's lifestone and pedestals, whose boxes would overlap the scene's too.
    ASSERT_TRUE(movePlayerToOpenGround(Vector2(0.0f, -30.0f)));
    Actor* first = spawnMonster(Vector2(2.0f, 2.0f));
    Actor* second = spawnMonster(Vector2(-2.0f, 2.0f));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Item* bread = Item::createFromEntry(Database::instance()->getEntry("FoodBread"));
    ASSERT_NE(bread, nullptr);
    ItemGround* ground = ItemGround::create(serverPlayer()->position + Vector2(0.0f, 4.0f), bread, true, false, false,
                                            false);
    ASSERT_NE(ground, nullptr);
    for (int i = 0; i < 10 && !replica(ground); ++i)
        frame();
    EntityClient* a = replica(first);
    EntityClient* b = replica(second);
    EntityClient* item = replica(ground);
    ASSERT_TRUE(a && b && item);
    ASSERT_LT(a->entityNumber, b->entityNumber);
    // A ground item can be picked once it has faded in.
    for (int i = 0; i < 40 && item->getAlpha() <= 0.99f; ++i)
        frame();
    ASSERT_GT(item->getAlpha(), 0.99f);

    // Boxes large enough to overlap; the replicas are moved on the client only, between updates.
    GameRules::instance()->MinSelectionSize = 20.0f;
    const Position centre = player->getPosition() + Vector2(3.0f, -3.0f);
    auto place = [this](EntityClient* entity, const Position& at) {
        entity->setPosition(at);
        return client->worldToScreen(at, true, false);
    };
    struct Case {
        const char* what;
        float itemShift;    // screen x of the item from the centre
        float secondShift;  // screen x of the second monster
        float pointer;      // screen x of the pointer
        EntityClient* expected;
    };
    const Case cases[] = {
        {"a monster beats a ground item under the pointer", 0.0f, 100.0f, 0.0f, a},
        {"a monster beats a ground item nearer the pointer", 8.0f, 100.0f, 8.0f, a},
        {"of two monsters the nearer box centre wins", 100.0f, 6.0f, 5.0f, b},
        {"of two monsters the nearer box centre wins, the other way", 100.0f, 6.0f, 1.0f, a},
        {"an equal distance keeps the earlier entity", 100.0f, 6.0f, 3.0f, a},
        {"a ground item alone is picked", -30.0f, 100.0f, -30.0f, item},
    };
    // Turned alike and in the same frame, the two monsters' boxes stand the same way over their places.
    b->facing = a->facing;
    b->animation = a->animation;
    b->frame = a->frame;
    auto boxCentre = [this](const EntityClient* entity) {
        Vector2 boxFirst;
        Vector2 boxSecond;
        client->getEntityScreenBox(entity, boxFirst, boxSecond);
        return (boxFirst + boxSecond) * 0.5f;
    };
    // One screen unit along x is one world unit along the camera's right, (1, 1) / sqrt 2.
    auto alongFrom = [](const Position& from, float screen) { return from + Vector2(screen, screen) * 0.70710677f; };
    // The pointer stands on whole units: the first box's centre is moved onto one, so equal distances stay equal.
    place(a, centre);
    const Position base = alongFrom(centre, std::round(boxCentre(a).x) - boxCentre(a).x);
    for (const Case& c : cases) {
        place(a, base);
        auto along = [&](float screen) { return alongFrom(base, screen); };
        place(item, along(c.itemShift));
        place(b, along(c.secondShift));
        const Vector2 at = boxCentre(a);
        EntityClient* picked = client->pickEntity(int(std::lround(at.x + c.pointer)), int(std::lround(at.y)), player,
                                                  true);
        EXPECT_EQ(picked, c.expected) << c.what;
    }

    // Without a selection size the box is the model's frame, standing on the entity's
    // place: it grows with the model's scale and with SelectSizeMult.
    GameRules::instance()->MinSelectionSize = 0.0f;
    const Vector2 at = place(a, centre + Vector2(-40.0f, 25.0f));
    ASSERT_NE(a->getModelResource(), nullptr);
    ASSERT_EQ(a->selectSize, Vector2());
    auto boxSize = [this, a](Vector2* foot = nullptr) {
        Vector2 boxFirst;
        Vector2 boxSecond;
        client->getEntityScreenBox(a, boxFirst, boxSecond);
        if (foot)
            *foot = Vector2((boxFirst.x + boxSecond.x) * 0.5f, boxFirst.y);
        return Vector2(boxSecond.x - boxFirst.x, boxFirst.y - boxSecond.y);
    };
    Vector2 foot;
    const Vector2 plain = boxSize(&foot);
    EXPECT_GT(plain.x, 0.0f);
    EXPECT_GT(plain.y, 0.0f);
    EXPECT_NEAR(foot.x, at.x, plain.x * 0.5f);
    EXPECT_GE(foot.y, at.y - 1e-3f) << "the frame stands on the ground, rising above its place";
    a->selectSizeMult = 2.0f;
    const Vector2 doubled = boxSize();
    EXPECT_NEAR(doubled.x, plain.x * 2.0f, plain.x * 0.01f);
    EXPECT_NEAR(doubled.y, plain.y * 2.0f, plain.y * 0.01f);
    a->selectSizeMult = 1.0f;
    a->scaleMultiplier = 2.0f;
    EXPECT_NEAR(boxSize().x, doubled.x, plain.x * 0.01f);
    a->scaleMultiplier = 1.0f;

    // A model with no frames for the animation (a chest that never moves) is measured at its
    // place, widened to the smallest selection size: still picked there, not over its frame.
    GameRules::instance()->MinSelectionSize = 4.0f;
    const Vector2 middle = boxCentre(a);
    const int pointerX = int(std::lround(middle.x));
    const int pointerY = int(std::lround(middle.y));
    EXPECT_EQ(client->pickEntity(pointerX, pointerY, player, true), a);
    const int32_t animation = a->animation;
    a->animation = 9999;
    Vector2 still;
    const Vector2 stillSize = boxSize(&still);
    EXPECT_NEAR(stillSize.x, 4.0f, 1e-3f);
    EXPECT_NEAR(still.x, at.x, 0.5f);
    EXPECT_EQ(client->pickEntity(int(std::lround(still.x)), int(std::lround(still.y - 1.0f)), player, true), a);
    a->animation = animation;

    // A replica with no model (the starter content's ground items) is measured at its place,
    // widened to the smallest selection size.
    GameRules::instance()->MinSelectionSize = 1.2f;
    ASSERT_EQ(item->getModelResource(), nullptr);
    const Vector2 itemAt = place(item, centre + Vector2(40.0f, -25.0f));
    Vector2 itemFirst;
    Vector2 itemSecond;
    client->getEntityScreenBox(item, itemFirst, itemSecond);
    EXPECT_NEAR(itemSecond.x - itemFirst.x, 1.2f, 1e-4f);
    EXPECT_NEAR(itemFirst.y - itemSecond.y, 1.2f, 1e-4f);
    EXPECT_NEAR((itemFirst.x + itemSecond.x) * 0.5f, itemAt.x, 1e-3f);
    EXPECT_NEAR((itemFirst.y + itemSecond.y) * 0.5f, itemAt.y, 1e-3f);
}

TEST_F(PlayerInputTest, TargetCyclingWalksTheEntityNumbersAndWraps)
{
    std::vector<int> monsters;
    for (const Vector2 offset : {Vector2(3.0f, 0.0f), Vector2(-3.0f, 0.0f), Vector2(0.0f, 3.0f)}) {
        Actor* made = spawnMonster(offset);
        ASSERT_NE(made, nullptr);
        monsters.push_back(made->entityNumber);
    }
    // Every living attackable monster of the table takes part, ours among them.
    std::vector<int> expected;
    for (int number = 0; number < GameClient::maxEntities; ++number) {
        const EntityClient* entity = GameClient::instance()->getEntity(number);
        if (entity && number != player->entityNumber && entity->isActorKind() && entity->isAlive() &&
            entity->playerCanAttack)
            expected.push_back(number);
    }
    for (int number : monsters)
        ASSERT_NE(std::find(expected.begin(), expected.end(), number), expected.end());

    ASSERT_TRUE(player->selectNextTarget(false, 0.0f, false));
    EXPECT_EQ(player->getSelectedEntnum(false), expected.front()) << "with nothing selected: the lowest";
    for (size_t i = 1; i <= expected.size(); ++i) {
        ASSERT_TRUE(player->selectNextTarget(false, 0.0f, false));
        EXPECT_EQ(player->getSelectedEntnum(false), expected[i % expected.size()]);
    }
    player->setSelectedTarget(nullptr, true);
    ASSERT_TRUE(player->selectPrevTarget(false, 0.0f, false));
    EXPECT_EQ(player->getSelectedEntnum(false), expected.back()) << "with nothing selected: the highest";
    ASSERT_TRUE(player->selectPrevTarget(false, 0.0f, false));
    EXPECT_EQ(player->getSelectedEntnum(false), expected.size() > 1 ? expected[expected.size() - 2] : expected[0]);
    EXPECT_EQ(player->getSentTargetEntnum(), player->getSelectedEntnum(false));
}

// What stands in the starter town answers the kind a click acts on: its people talk, the main
// gate lists the gates, a gate to a level not seen yet is learnt.
TEST_F(PlayerInputTest, TheStarterTownAnswersTheKindsOfItsPeopleAndGates)
{
    Actor* townsperson = placeMonsterBesidePlayer("MonsterTownsfolk", Vector2(3.0f, 0.0f));
    ASSERT_NE(townsperson, nullptr);
    for (int i = 0; i < 10 && !replica(townsperson); ++i)
        frame();
    struct Case {
        const char* entry;
        int full;
    };
    // The town's side gates lead to levels the new player has not been to yet.
    const Case cases[] = {{"MonsterTownsfolk", 5}, {"ObjectGateMain", 13}, {"ObjectTownGate", 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const EntityClient* found = nullptr;
        for (int number = 0; number < GameClient::maxEntities && !found; ++number) {
            const EntityClient* entity = GameClient::instance()->getEntity(number);
            const DatabaseEntry* entry = entity ? entity->getEntry() : nullptr;
            if (entry && entry->getName() == c.entry)
                found = entity;
        }
        ASSERT_NE(found, nullptr) << "not in the starter town";
        EXPECT_EQ(PlayerClient::getInteractionKind(found, true, false), c.full);
        EXPECT_EQ(PlayerClient::getInteractionKind(found, false, false), 4) << "out of reach: walk up to it";
    }
}

TEST_F(PlayerInputTest, AClickOnATownspersonWalksUpToItAndThenTalks)
{
    Actor* townsperson = placeMonsterBesidePlayer("MonsterTownsfolk", Vector2(5.0f, 0.0f));
    ASSERT_NE(townsperson, nullptr);
    for (int i = 0; i < 10 && !replica(townsperson); ++i)
        frame();
    EntityClient* target = replica(townsperson);
    ASSERT_NE(target, nullptr);
    ASSERT_FALSE(player->isInReach());

    click(0, client->worldToScreen(target->getPosition(), true, false));
    EXPECT_EQ(player->selectedTarget.get(), target);
    EXPECT_EQ(player->actionMode, 4) << "out of reach the player walks up";
    EXPECT_TRUE(player->walking);
    for (int i = 0; i < 100 && player->actionMode == 4; ++i)
        frame();
    EXPECT_EQ(player->actionMode, 5) << "in reach the walk becomes the talk";
}

}  // namespace
}  // namespace quellmoor_test
