// A player's lock-picking skill used on a chest or a door, by the request its
// client sends: the skill reaches objects that are not sentients.

#include <gtest/gtest.h>

#include "entities/Chest.h"
#include "skills/Skill.h"
#include "skills/SkillListBase.h"
#include "tests/entities/PassageFixture.h"

namespace quellmoor_test {
namespace {

class SkillLockPickTest : public PassageFixture {
protected:
    // The last slot of the last tree, the upper edge of the places a request can name.
    static constexpr int tree = 2, slot = 19;

    std::string extraEntries() const override
    {
        // RequiresKey is what makes the chest start out locked. BasicSkill lets the player use the
        // skill without having put a level into its place.
        return "ChestTestLocked { Base ChestBase ItemChance 1 MinItems 1 MaxItems 1 OpenTime 0 RequiresKey KeyCrypt }\n"
               "SkillTestPickLock { Base SkillCommon BasicSkill 1 NeedsLockAbleObject 1 MaxRange 30 }\n";
    }
    void SetUp() override
    {
        PassageFixture::SetUp();
        player = joinPlayer("ClassWarden", 20, 20);
        ASSERT_NE(player, nullptr);
        SkillDefinition* picking = rules->findSkill("SkillTestPickLock");
        ASSERT_NE(picking, nullptr);
        player->getSkillList()->addSkill(picking, player, tree, slot, false);
        // Requests name the skill by its place, so the setup stops here if that place does not
        // give back this very definition.
        ASSERT_EQ(player->getSkillAt(tree, slot) ? player->getSkillAt(tree, slot)->getDefinition() : nullptr, picking);
    }
    void request(const Entity* target)
    {
        // Builds the client's text line: tree, slot, the target's entity number, then its level
        // and coordinates. Going through the text covers the parsing as well as the skill.
        fromClient(player,
                   formatString("useSkill %d %d %d %d %f %f", tree, slot, target->entityNumber, target->position.level,
                                double(target->position.x), double(target->position.y)));
    }
    // Compares the whole line, unlike the prefix match used for the messages, so the closing 1 of
    // a usedSkill line counts too.
    bool sent(const String& line) const
    {
        for (const String& l : linesTo(player))
            if (l == line)
                return true;
        return false;
    }

    Player* player = nullptr;
};

TEST_F(SkillLockPickTest, TheSkillPicksTheLockOfAChestOrADoorWithinReach)
{
    struct Case {
        const char* what;
        float x;
        bool picked;
        const char* message;
    };
    // The player stands at x 20 and the skill reaches 30. The targets are 10, 11 and 40 away, so
    // the last is out of range.
    const Case cases[] = {
        {"chest", 30.0f, true, "msg 2 \"$$LockPicked$$\""},
        {"door", 31.0f, true, "msg 2 \"$$LockPicked$$\""},
        {"chest", 60.0f, false, "msg 5 \"$$OutOfRange$$\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.x));
        Entity* target = nullptr;
        Chest* chest = nullptr;
        Door* d = nullptr;
        if (std::string(c.what) == "chest")
            target = chest = Chest::create(Database::instance()->getEntry("ChestTestLocked"),
                                           Position(1, Vector2(c.x, 20.0f)), 1, false);
        else
            target = d = door("ObjectDoorBogIron", 1, c.x, 20.0f);
        ASSERT_NE(target, nullptr);
        // Without this check, a target that was unlocked from the start would pass for a picked
        // one.
        ASSERT_TRUE(chest ? chest->isLocked() : d->isLocked());
        // Set each time: the experience of a picked lock recalculates the statistics.
        player->setStat(CharacterStat::LockPicking, 1000);
        // Drops the lines of earlier cases, which could otherwise satisfy this one.
        outbox.sent.clear();
        request(target);
        EXPECT_TRUE(anyLineStarts(linesTo(player), c.message));
        EXPECT_EQ(chest ? chest->isLocked() : d->isLocked(), !c.picked);
        // Picking the lock also opens the target. The chest is open by the time the request
        // returns, while the door has just begun to move.
        if (chest)
            EXPECT_EQ(chest->isClosed(), !c.picked);
        else
            EXPECT_EQ(d->getState(), c.picked ? DoorState::Opening : DoorState::Closed);
        EXPECT_EQ(sent(formatString("usedSkill %d %d 1", tree, slot)), c.picked);
        // Takes the target away so that the next case meets one object.
        game->removeEntity(target, true);
        // The next request may not wait on this one's reuse.
        tick(2);
    }
}

}  // namespace
}  // namespace quellmoor_test
