// Per-tick cost of skills on the server: every skill of a full entity table
// of sentients ticking (reuse timer, the paced use check of computer-run
// owners), and a computer-run owner scoring a list of ten skills to choose one.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "entities/Sentient.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/EventSystem.h"
#include "foundation/Random.h"
#include "game/ServerServices.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "rules/GameRules.h"
#include "skills/Skill.h"
#include "skills/SkillList.h"
#include "tests/game/QuietGame.h"

namespace {

class SkillWorld {
public:
    SkillWorld()
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        PlatformSystem::instance()->setExpansionPresent(1);
        ColorSystem::create();
        Database::create();
        GameRules::setupEnumNames();
        std::string text =
            "GameSystem { Version \"1.025\"  TileSize 4  GridSize 1  LevelTileWidth 8  LevelTileHeight 8\n"
            "  BlockTileWidth 4  BlockTileHeight 4 }\n"
            "SkillRoot { Type Skill  BaseOnly 1  BasicSkill 1  SkillType Simple  RequiredEnemyStatus Normal\n"
            "  EnemyEvent None  ProjDamageType Physical  DamageType Physical  StatReq None\n"
            "  StatChangePerAttributeStat None  StatChangePerAttributeAttribute None  UpgradeItemType Other\n"
            "  Self 1  UseCheckTime 5  UseCheckChance 0.5 }\n";
        for (int i = 0; i < 10; ++i)
            text += "Skill" + std::to_string(i) + " { Base SkillRoot  BasePriority " + std::to_string(0.1 * (i + 1)) +
                    " }\n";
        Database::instance()->loadSubDatabaseText("bench.gdb", 0, -1, text.data(), int(text.size()));
        // The rules with a quiet game over no world: what a running server
        // always has for the entities and the spawner to ask.
        quellmoor_test::startQuietGameServices();
    }
    ~SkillWorld()
    {
        stopServerServices();
        EventSystem::destroy();
        ClassInfoRegistry::destroy();
        Database::destroy();
        ColorSystem::destroy();
        PlatformSystem::destroyInstance();
    }
};

void BM_SkillThinkFullTable(benchmark::State& state)
{
    SkillWorld world;
    constexpr int count = 1500;
    Sentient owner;
    std::vector<std::unique_ptr<Skill>> skills;
    for (int i = 0; i < count; ++i) {
        skills.emplace_back(new Skill);
        skills.back()->setDefinition(GameRules::instance()->findSkill("Skill" + std::to_string(i % 10)));
        skills.back()->setParent(&owner);
    }
    Random::seed(0, 3u);
    for (auto _ : state)
        for (auto& skill : skills)
            skill->think(0.05f);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SkillThinkFullTable);

void BM_ChooseSkillOfTen(benchmark::State& state)
{
    SkillWorld world;
    Sentient owner;
    auto* list = dynamic_cast<SkillList*>(owner.getSkillList());
    for (int i = 0; i < 10; ++i)
        owner.addSkill("Skill" + std::to_string(i));
    Random::seed(0, 5u);
    for (auto _ : state)
        benchmark::DoNotOptimize(list ? list->chooseSkill(&owner) : nullptr);
}
BENCHMARK(BM_ChooseSkillOfTen);

}  // namespace
