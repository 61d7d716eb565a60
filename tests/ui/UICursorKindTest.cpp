// The pointer's kind: what a click on the thing under the mouse would do
// (attack, loot, use, talk), and what comes before it (a carried widget, the
// client's repair, throw and fill modes, the interface under the mouse).

#include <gtest/gtest.h>

#include <string>

#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "foundation/Database.h"
#include "rules/GameRules.h"
#include "tests/ui/UiFixture.h"
#include "ui/UISystem.h"

namespace quellmoor_test {
namespace {

using State = UISystem::PointerState;

TEST(UICursorKind, InteractionTypesGiveTheirPointers)
{
    struct Case {
        int type;
        int kind;
    };
    const Case cases[] = {
        {0, UISystem::CursorNormal},  {1, UISystem::CursorNormal},  {2, UISystem::CursorAttack},
        {3, UISystem::CursorNormal},  {4, UISystem::CursorNormal},  {5, UISystem::CursorTalk},
        {9, UISystem::CursorTalk},    {10, UISystem::CursorLoot},   {11, UISystem::CursorLoot},
        {12, UISystem::CursorUse},    {15, UISystem::CursorUse},    {16, UISystem::CursorNormal},
        {17, UISystem::CursorNormal}, {18, UISystem::CursorUse},    {21, UISystem::CursorUse},
        {22, UISystem::CursorTalk},   {23, UISystem::CursorLoot},   {24, UISystem::CursorTalk},
        {29, UISystem::CursorTalk},   {30, UISystem::CursorNormal}, {-1, UISystem::CursorNormal},
    };
    for (const Case& c : cases) {
        State state;
        state.interaction = c.type;
        EXPECT_EQ(UISystem::chooseCursorKind(state), c.kind) << "interaction type " << c.type;
    }
}

TEST(UICursorKind, CarriedWidgetModesAndInterfaceComeBeforeTheEntity)
{
    struct Case {
        const char* name;
        State state;
        int kind;
    };
    auto over = [](int type) {
        State s;
        s.interaction = type;
        return s;
    };
    auto with = [](State s, bool State::*flag) {
        s.*flag = true;
        return s;
    };
    const State attack = over(2);
    const Case cases[] = {
        {"carried widget over a monster", with(attack, &State::carrying), UISystem::CursorCarried},
        {"carried widget in repair mode", with(with(attack, &State::repairMode), &State::carrying),
         UISystem::CursorCarried},
        {"world map open", with(attack, &State::worldMapOpen), UISystem::CursorNormal},
        {"world map grabbed", with(with(attack, &State::worldMapOpen), &State::worldMapGrab), UISystem::CursorGrabbed},
        {"repair before throw", with(with(attack, &State::throwPending), &State::repairMode), UISystem::CursorRepair},
        {"throw before fill", with(with(attack, &State::fillPending), &State::throwPending), UISystem::CursorThrow},
        {"fill", with(attack, &State::fillPending), UISystem::CursorFill},
        {"fill before the interface", with(with(attack, &State::overInterface), &State::fillPending),
         UISystem::CursorFill},
        {"a widget over a monster", with(attack, &State::overInterface), UISystem::CursorNormal},
        {"a widget over an item", with(over(23), &State::overInterface), UISystem::CursorNormal},
        {"the monster itself", attack, UISystem::CursorAttack},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UISystem::chooseCursorKind(c.state), c.kind) << c.name;
}

// A replica the player can attack; which replicas count is asked of the
// client game's line of sight, so the rules switch sight on.
class PointedEntity : public testing::Test {
protected:
    void SetUp() override
    {
        Database::create();
        const std::string rules = "GameSystem\n{\n    Version \"1.025\"\n    GridSize 1\n}\n";
        Database::instance()->loadSubDatabaseText("test.gdb", 0, -1, rules.data(), int(rules.size()));
        GameRules::create();
        GameRules::instance()->ShowLineOfSight = true;
        GameClient::create();
        monster.playerCanAttack = true;
        monster.solid = true;
        monster.position = Position(0, Vector2(40.0f, 40.0f));
    }

    void TearDown() override
    {
        GameClient::destroy();
        GameRules::destroy();
        Database::destroy();
    }

    EntityClient monster;
};

TEST_F(PointedEntity, OnlyAnEntityInSightAndNotSecretCounts)
{
    EXPECT_EQ(UISystem::getPointedInteraction(nullptr), 0);
    EXPECT_EQ(UISystem::getPointedInteraction(&monster), 2) << "an attackable monster";

    monster.isSecret = true;
    EXPECT_EQ(UISystem::getPointedInteraction(&monster), 0) << "a secret gives itself away by no pointer";
    monster.isSecret = false;

    // No visibility grid is built around a player yet: nothing is in sight, but
    // only a replica that hides out of sight asks.
    monster.hideWhenOutOfSight = true;
    EXPECT_EQ(UISystem::getPointedInteraction(&monster), 0) << "out of sight";
    GameClient::instance()->setLineOfSightOff(true);
    EXPECT_EQ(UISystem::getPointedInteraction(&monster), 2) << "with sight switched off everything is in sight";
}

TEST_F(PointedEntity, AFriendlyTownspersonGivesTheTalkPointer)
{
    EntityClient townsperson;
    townsperson.isNpc = true;
    townsperson.solid = true;
    townsperson.position = Position(0, Vector2(40.0f, 40.0f));
    State state;
    state.interaction = UISystem::getPointedInteraction(&townsperson);
    EXPECT_EQ(state.interaction, 5);
    EXPECT_EQ(UISystem::chooseCursorKind(state), UISystem::CursorTalk);

    // One the player may strike is an enemy, whatever its role.
    townsperson.playerCanAttack = true;
    state.interaction = UISystem::getPointedInteraction(&townsperson);
    EXPECT_EQ(UISystem::chooseCursorKind(state), UISystem::CursorAttack);
}

// Escape takes back a throw or fill waiting for its target, one per press,
// before any menu sees the key.
class PendingTargetEscape : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        GameClient::create();
    }
    void TearDown() override
    {
        GameClient::destroy();
        UiFixture::TearDown();
    }
};

TEST_F(PendingTargetEscape, EscapeCancelsAPendingThrowThenAPendingFill)
{
    GameClient* game = GameClient::instance();
    game->beginThrow(1, 2);
    game->beginFill(1, 3);
    EXPECT_EQ(ui->getCursorKind(), UISystem::CursorThrow);
    EXPECT_TRUE(ui->handleKey(UISystem::KeyEscape, true, false));
    EXPECT_FALSE(game->isThrowPending());
    EXPECT_TRUE(game->isFillPending()) << "one press takes back one";
    EXPECT_EQ(ui->getCursorKind(), UISystem::CursorFill);
    EXPECT_TRUE(ui->handleKey(UISystem::KeyEscape, false, false)) << "a release counts too";
    EXPECT_FALSE(game->isFillPending());
    EXPECT_EQ(ui->getCursorKind(), UISystem::CursorNormal);
    EXPECT_FALSE(ui->handleKey(UISystem::KeyEscape, true, false)) << "nothing waits and no menu takes the key";
}

}  // namespace
}  // namespace quellmoor_test
