// A monster made by Actor::create recalculates its statistics once, when it
// is complete; one constructed and set up by hand recalculates at every step.
// Both must end alike, with the random streams at the same place.

#include <string>
#include <vector>

#include "entities/StatusEffect.h"
#include "entities/Vendor.h"
#include "foundation/Random.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {

namespace {

// Builds each monster type twice, through Actor::create and through new plus setup(), and compares
// the results. describe() boils an actor down to a Built, so one comparison covers statistics,
// health, effects, skills and randomness. Random stream 0 and game->lastActorHid are shared by
// both builds, so they are reset before each one; otherwise the first build would alter the
// second.
struct Built {
    std::vector<int> stats;
    int health = 0;
    int maxHealth = 0;
    int effects = 0;
    int skills = 0;
    uint32_t nameSeed = 0;
    uint32_t nextDraw = 0;

    // A field added to Built must be added here too, or a difference in it goes unnoticed.
    bool operator==(const Built& other) const
    {
        return stats == other.stats && health == other.health && maxHealth == other.maxHealth &&
               effects == other.effects && skills == other.skills && nameSeed == other.nameSeed &&
               nextDraw == other.nextDraw;
    }
};

Built describe(Actor* actor)
{
    Built built;
    for (int s = 0; s < int(CharacterStat::Num); ++s)
        built.stats.push_back(actor->getStat(CharacterStat(s)));
    built.health = actor->health;
    built.maxHealth = actor->maxHealth;
    // Effects that have ended can still be in the list, so only running ones count.
    for (const StatusEffect* effect : actor->getStatusEffectList())
        built.effects += effect->isEnded() ? 0 : 1;
    built.skills = actor->getSkillCount();
    built.nameSeed = actor->getNameSeed();
    // The draw advances the stream, so it comes last. Equal values mean both builds left the
    // stream at the same place.
    built.nextDraw = Random::next(0);
    return built;
}

}  // namespace

class ActorBuildTest : public ActorFixture {};

TEST_F(ActorBuildTest, AMadeMonsterEndsAsOneSetUpStepByStep)
{
    // With no monster types the loops would pass without testing anything.
    ASSERT_GT(rules->monsterTypes.count(), 0);
    for (MonsterType* monsterType : rules->monsterTypes) {
        for (const bool fromRecord : {false, true}) {
            for (const int level : {1, 7}) {
                SCOPED_TRACE(std::string(monsterType->Name.c_str()) + (fromRecord ? " restored" : " new") + " at " +
                             std::to_string(level));
                Random::seed(0, 4242u);
                game->lastActorHid = false;
                Actor* made = Actor::create(monsterType, level, fromRecord);
                ASSERT_NE(made, nullptr);
                const Built quick = describe(made);

                Random::seed(0, 4242u);
                game->lastActorHid = false;
                // Actor::create picks the class itself; by hand, a vendor type needs a Vendor.
                Actor* stepwise = monsterType->Vendor ? new Vendor : new Actor;
                ASSERT_TRUE(stepwise->setup(monsterType, level, fromRecord));
                const Built slow = describe(stepwise);

                EXPECT_TRUE(quick == slow);
                EXPECT_EQ(quick.health, quick.maxHealth);
                // Once complete, the made monster recalculates at once again.
                const int strength = made->getStat(CharacterStat::Strength);
                // Changing the base does not by itself move Strength. If create() had left
                // recalculation held back, the call below would not bring the 10 points through.
                made->stats.changeStat(int(CharacterStat::BaseStrength), 10);
                made->recalculateStats();
                EXPECT_EQ(made->getStat(CharacterStat::Strength), strength + 10);
                delete made;
                delete stepwise;
            }
        }
    }
}

}  // namespace quellmoor_test
