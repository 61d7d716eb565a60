// The player's combat music hears of the skills its enemies use on it.

#include "entities/DynamicMusic.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

class PlayerMusicTest : public ActorFixture {
protected:
    std::string extraEntries() const override
    {
        return "SkillTestJolt\n{\n    Base SkillCommon\n    NeedsEnemy 1\n    MaxRange 10\n}\n"
               "SkillTestSoothe\n{\n    Base SkillCommon\n    NeedsFriend 1\n    MaxRange 10\n}\n";
    }
    // The effects of a use by the user on the target, as a use that has
    // passed its checks applies them: the hostile ones, else the friendly ones.
    void useSkill(const char* name, Actor* user, Entity* target)
    {
        Skill skill;
        skill.setDefinition(rules->findSkill(name));
        ASSERT_NE(skill.getDefinition(), nullptr) << name;
        skill.setParent(user);
        bool stole = false;
        if (skill.getDefinition()->NeedsEnemy)
            EXPECT_TRUE(skill.applyToEnemies(user, target, stole)) << name;
        else
            skill.applyFriendlyEffects(user, target);
    }
};

TEST_F(PlayerMusicTest, AnEnemysSkillOnThePlayerRaisesItsMusicAndAFriendlyOneDoesNot)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    Actor* hound = spawnActor("MonsterFenHound", 2, 12, 10);
    ASSERT_TRUE(player && hound);
    DynamicMusicData* record = player->music.getData(hound);
    ASSERT_NE(record, nullptr) << "the hound names a Music entry";
    ASSERT_GT(record->enemySkillUseIntensity, 0.0f);

    useSkill("SkillTestSoothe", hound, player);
    EXPECT_EQ(record->intensity, 0.0f);

    useSkill("SkillTestJolt", hound, player);
    EXPECT_FLOAT_EQ(record->intensity, record->enemySkillUseIntensity);
    useSkill("SkillTestJolt", hound, player);
    EXPECT_FLOAT_EQ(record->intensity, 2.0f * record->enemySkillUseIntensity);
}

}  // namespace
}  // namespace quellmoor_test
