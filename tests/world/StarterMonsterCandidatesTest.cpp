// The starter content's wild Areas against the level candidate rule: a level
// only ever spawns candidate types, so a wild Area without one for a
// difficulty near the town is an empty level, and an archetype that an Area
// lists but that never becomes a candidate never appears there.

#include <memory>
#include <set>

#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "tests/world/WorldFixture.h"

namespace quellmoor_test {
namespace {

class StarterMonsterCandidates : public WorldFixture {
protected:
    std::unique_ptr<Area> load(const char* entry)
    {
        auto area = std::make_unique<Area>();
        DatabaseEntry* found = Database::instance()->getEntry(entry);
        EXPECT_NE(found, nullptr) << entry;
        if (found)
            area->load(found);
        return area;
    }
};

const char* const wildAreas[] = {"AreaFenwood", "AreaMirefen", "AreaHollowCaves", "AreaBarrowCrypt"};

TEST_F(StarterMonsterCandidates, EveryWildAreaHasCandidatesAtTheDifficultiesBesideTheTown)
{
    loadStarterContent();
    for (const char* name : wildAreas) {
        auto area = load(name);
        ASSERT_FALSE(area->monsterSpawn.empty()) << name;
        for (int difficulty = 1; difficulty <= 3; ++difficulty) {
            Array<MonsterType*> candidates;
            area->collectMonsterTypes(difficulty, candidates);
            EXPECT_FALSE(candidates.empty()) << name << " at difficulty " << difficulty;
        }
    }
}

TEST_F(StarterMonsterCandidates, EveryArchetypeAWildAreaListsBecomesACandidateAtSomeDifficulty)
{
    loadStarterContent();
    for (const char* name : wildAreas) {
        auto area = load(name);
        std::set<const MonsterArchetype*> seen;
        for (int difficulty = 1; difficulty <= 12; ++difficulty) {
            Array<MonsterType*> candidates;
            area->collectMonsterTypes(difficulty, candidates);
            for (const MonsterType* type : candidates)
                seen.insert(type->archetype);
        }
        for (const MonsterArchetype* archetype : area->monsterSpawn)
            EXPECT_EQ(seen.count(archetype), 1u) << name << " never draws " << archetype->ArchetypeName;
    }
}

}  // namespace
}  // namespace quellmoor_test
