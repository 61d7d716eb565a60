// Summoning "a monster of the level": with neither a monster type nor an
// archetype named, a summons draws from the user's level in a generated world.

#include "entities/Player.h"
#include "rules/MonsterArchetype.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "tests/entities/ActorFixture.h"
#include "tests/game/WorldFileSupport.h"
#include "world/Level.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

class SkillLevelSummonsTest : public ActorFixture {
protected:
    std::string extraEntries() const override
    {
        // The wisps of the marsh may not be called up by anyone.
        return "ArchetypeMarshWispUncallable overrides ArchetypeMarshWisp\n{\n    CanBeSpawned 0\n}\n"
               "SkillTestCallTheFen\n{\n    Base SkillCommon\n    Self 1\n    MonstersToSpawn 4\n"
               "    MonsterAddAsFollower 1\n}\n";
    }
    void SetUp() override
    {
        ActorFixture::SetUp();
        World::create();
        ASSERT_TRUE(generateSmallWorld(*game));
        game->setWorldCreated(true);
    }
    void TearDown() override
    {
        Game::destroy();
        World::destroy();
        ActorFixture::TearDown();
    }
    // A level of the fake world's range whose list holds both hounds and wisps.
    int marshLevel() const
    {
        for (int id = 0; id < world.levelCount && id < World::instance()->getLevelCount(); ++id) {
            const Level* level = World::instance()->getLevel(id);
            if (level && level->canSpawnMonsterType(type("MonsterFenHound")) &&
                level->canSpawnMonsterType(type("MonsterMarshWisp")))
                return id;
        }
        return -1;
    }
};

TEST_F(SkillLevelSummonsTest, ALevelSummonsCallsTheLevelsOwnMonstersThatMayBeCalled)
{
    const int id = marshLevel();
    ASSERT_GE(id, 0);
    Player* summoner = joinPlayer("ClassSeer", 20.0f, 20.0f);
    ASSERT_NE(summoner, nullptr);
    summoner->setPosition(Position(id, Vector2(20.0f, 20.0f)));
    summoner->setGridPosition(summoner->position);
    Skill call;
    call.setDefinition(rules->findSkill("SkillTestCallTheFen"));
    call.setParent(summoner);
    ASSERT_NE(call.getDefinition(), nullptr);

    Random::seed(0, 7u);
    for (int cast = 0; cast < 3; ++cast)
        call.spawnMonsters(summoner, nullptr, nullptr);

    Array<Sentient*> followers;
    summoner->collectFollowers(followers);
    ASSERT_GE(followers.count(), 6) << "most draws find a monster within three tries";
    const Level* level = World::instance()->getLevel(id);
    for (Sentient* f : followers) {
        Actor* actor = Actor::cast(f);
        ASSERT_NE(actor, nullptr);
        EXPECT_TRUE(level->canSpawnMonsterType(actor->getMonsterType()));
        ASSERT_NE(actor->getArchetype(), nullptr);
        EXPECT_TRUE(actor->getArchetype()->CanBeSpawned) << actor->getArchetype()->getEntryName().c_str();
        EXPECT_EQ(actor->position.level, id);
        EXPECT_LT(actor->position.getDistanceTo(summoner->position), 8.0f);
    }
    // The uncallable ones drawn on the way were taken out of the world again.
    for (int i = 0; i < Game::maxEntities; ++i) {
        if (Actor* actor = Actor::cast(game->getEntityTable().get(i))) {
            EXPECT_NE(actor->getArchetype()->getEntryName(), "ArchetypeMarshWisp");
        }
    }
}

}  // namespace
}  // namespace quellmoor_test
