// An object whose definition names a UseSkill casts that skill for whoever
// finishes using it.

#include <gtest/gtest.h>

#include "foundation/Database.h"
#include "skills/Skill.h"
#include "tests/entities/ServerEffectSupport.h"

namespace quellmoor_test {
namespace {

// Builds bare entities from small entries and reads the user's stamina to tell whether an entity's
// skill was cast. Rally is cast on the caster itself and costs 3 stamina, so a cast shows as a
// drop of exactly 3 and a refused one as no change. The base SetUp has to run before the user is
// spawned.
class ObjectUseSkillTest : public ServerEffectFixture {
protected:
    std::string entries() const override
    {
        return skill("Rally", "    Self 1\n    Power 5\n    Stamina 3\n") +
               "Shrine {\n    UseSkill Rally\n}\n"
               "EmptyShrine {\n    UseSkill NoSuchSkill\n}\n";
    }
    void SetUp() override
    {
        ServerEffectFixture::SetUp();
        user = spawnHolder();
        ASSERT_NE(user, nullptr);
    }
    std::unique_ptr<Entity> object(const char* entryName)
    {
        auto made = std::make_unique<Entity>();
        made->load(Database::instance()->getEntry(entryName));
        return made;
    }
    int stamina() const { return user->getStat(CharacterStat::Stamina); }

    EffectHolder* user = nullptr;
};

TEST_F(ObjectUseSkillTest, FinishingAUseCastsTheObjectsSkillForItsUser)
{
    const auto shrine = object("Shrine");
    ASSERT_NE(shrine->useSkill, nullptr);
    const int before = stamina();
    shrine->finishUse(user);
    EXPECT_EQ(stamina(), before - 3);
    // Beginning a use casts nothing; only its end does.
    shrine->use(user);
    EXPECT_EQ(stamina(), before - 3);
}

TEST_F(ObjectUseSkillTest, NoSkillNoSentientUserOrNoUserCastsNothing)
{
    // A name that matches no skill is kept as text while the pointer stays null, so finishing the
    // use has nothing to cast.
    const auto empty = object("EmptyShrine");
    EXPECT_EQ(empty->useSkill, nullptr);
    EXPECT_EQ(empty->useSkillName, "NoSuchSkill");
    const int before = stamina();
    empty->finishUse(user);
    const auto shrine = object("Shrine");
    // A plain entity serves as the user here, to show that a user that is not sentient casts
    // nothing.
    const auto bystander = object("EmptyShrine");
    shrine->finishUse(bystander.get());
    shrine->finishUse(nullptr);
    // One reading covers all three attempts: a cast charged to the holder in any of them would
    // lower it.
    EXPECT_EQ(stamina(), before);
}

}  // namespace
}  // namespace quellmoor_test
