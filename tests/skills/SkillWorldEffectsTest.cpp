// What a use does to its surroundings: rallied actors, morale and doors.

#include <algorithm>
#include <memory>

#include "entities/Actor.h"
#include "entities/Door.h"
#include "rules/MonsterArchetype.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "tests/entities/PassageFixture.h"

namespace quellmoor_test {
namespace {

// A user whose current enemy the test names.
class RallyingUser : public Sentient {
public:
    // Returns null until the test assigns foe, so the user can join the world before its enemy is
    // chosen.
    Entity* getEnemy() const override { return foe; }
    Entity* foe = nullptr;
};

class SkillWorldEffectsTest : public PassageFixture {
protected:
    // The ranges fit the places used below: an actor 4 away from the user is within MaxRange 8,
    // while one at (60, 60), about 57 away, is not.
    std::string extraEntries() const override
    {
        return "TestRallyAll\n{\n    Base SkillCommon\n    Self 1\n    MaxRange 8\n    AlertFaction ALL\n}\n"
               "TestRallyNobody\n{\n    Base SkillCommon\n    Self 1\n    MaxRange 8\n"
               "    AlertFaction NoSuchFaction\n}\n"
               "TestDread\n{\n    Base SkillCommon\n    Self 1\n    MaxRange 8\n    MoraleEveryone 1\n"
               "    MoraleChange -0.5\n}\n"
               "TestSlam\n{\n    Base SkillCommon\n    Self 1\n    ShutDoorDistance 6\n    LockDoorDistance 6\n}\n";
    }

    // The vector owns each skill through a unique_ptr, so a returned pointer stays valid while
    // more skills are added. A missing definition is reported with EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    Skill* make(const char* name, Sentient* user)
    {
        skills.emplace_back(new Skill);
        Skill* s = skills.back().get();
        s->setDefinition(rules->findSkill(name));
        EXPECT_NE(s->getDefinition(), nullptr) << name;
        s->setParent(user);
        return s;
    }

    std::vector<std::unique_ptr<Skill>> skills;
};

TEST_F(SkillWorldEffectsTest, RallyingReachesEveryActorForAllAndNobodyForAnUnknownFaction)
{
    auto* user = new RallyingUser;
    user->setPosition(Position(1, Vector2(20.0f, 20.0f)));
    ASSERT_NE(game->addEntity(user, false, false), -1);
    Player* foe = joinPlayer("ClassWarden", 40, 20);
    Actor* near = spawnActor("MonsterMireShambler", 3, 24, 20);
    Actor* far = spawnActor("MonsterMireShambler", 3, 60, 60);
    ASSERT_TRUE(foe && near && far);
    user->foe = foe;

    // The unknown faction has to go first: hate raised by the ALL entry would still be on the near
    // actor and spoil the check for zero.
    make("TestRallyNobody", user)->alertFaction(user);
    EXPECT_EQ(near->getHate(foe), 0.0f);

    make("TestRallyAll", user)->alertFaction(user);
    EXPECT_GT(near->getHate(foe), 0.0f);
    EXPECT_EQ(far->getHate(foe), 0.0f);
}

TEST_F(SkillWorldEffectsTest, MoraleChangesForEveryActorInRangeWithinItsBounds)
{
    Actor* user = spawnActor("MonsterFenHound", 3, 20, 20);
    Actor* near = spawnActor("MonsterMireShambler", 3, 24, 20);
    Actor* far = spawnActor("MonsterMireShambler", 3, 60, 60);
    ASSERT_TRUE(user && near && far);
    const float nearBefore = near->getMorale();
    const float farBefore = far->getMorale();
    make("TestDread", user)->changeMorale(user);
    float expected = nearBefore - 0.5f;
    // The archetype's lower bound counts here only when it is negative. With a morale of 0.2 the
    // change gives -0.3, and a MoraleMin of -0.1 would hold it at -0.1.
    if (const MonsterArchetype* a = near->getArchetype(); a && a->MoraleMin < 0.0f)
        expected = std::max(expected, a->MoraleMin);
    EXPECT_FLOAT_EQ(near->getMorale(), expected);
    EXPECT_FLOAT_EQ(far->getMorale(), farBefore);
}

TEST_F(SkillWorldEffectsTest, DoorsInReachAreShutAndLocked)
{
    Actor* user = spawnActor("MonsterFenHound", 3, 20, 20);
    Door* near = door("ObjectBaseDoor", 1, 23, 20);
    Door* far = door("ObjectBaseDoor", 1, 45, 20);
    ASSERT_TRUE(user && near && far);
    // Both doors start open, so the far one staying open shows that distance decided: the near
    // door is 3 away and the far one 25, against a reach of 6.
    near->setState(DoorState::Open);
    far->setState(DoorState::Open);
    Skill* slam = make("TestSlam", user);
    slam->shutDoors(user->getPosition());
    EXPECT_FALSE(near->isOpen());
    EXPECT_TRUE(far->isOpen());
    // Locking is a separate call with its own distance key, made once the near door is shut.
    slam->lockDoors(user->getPosition());
    EXPECT_TRUE(near->isLocked());
    EXPECT_FALSE(far->isLocked());
    EXPECT_TRUE(slam->shutsDoors());
    EXPECT_FALSE(slam->hasWind());
    EXPECT_FALSE(slam->hasMonsterSpawn());
}

}  // namespace
}  // namespace quellmoor_test
