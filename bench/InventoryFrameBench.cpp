// One interface frame with the inventory, a full bag and the skills menu open
// in a game of one process: every item slot finds its item, draws its
// overlays and the pointer's slot builds its tooltip; the skill slots find
// their skills and lay out the tree. No display: drawing stops where a slot
// would hand its image to the screen.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bench/FrameLoop.h"
#include "client/ClientFrontEnd.h"
#include "client/PlayerClient.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/UserVarSystem.h"
#include "items/InventoryBase.h"
#include "tests/TestPaths.h"
#include "tests/client/LocalSession.h"
#include "ui/UIItemSlot.h"
#include "ui/UIMenu.h"
#include "ui/UISkillSlot.h"
#include "ui/UISystem.h"

namespace {

class InventoryGame : public quellmoor_test::LocalSession {
public:
    InventoryGame()
    {
        quellmoor_test::StarterWorldSetup setup;
        setup.seed = 2025u;
        startSession(setup, "Bencher");
        startLocalGame();
        frameUntilInGame(60, 0.05f, false);
    }
    void frame() { LocalSession::frame(0.05f, false); }
};

bool loadStarterMenu(UISystem& ui, const char* file)
{
    std::ifstream in(std::string(quellmoor_test::sourceDir()) + "/Assets/UI/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    if (bytes.empty())
        return false;
    ui.loadMenuText((std::string("UI/") + file).c_str(), bytes.data(), int(bytes.size()), false);
    return true;
}

void BM_InventoryFrame(benchmark::State& state)
{
    InventoryGame game;
    Player* server = game.joinedPlayer();
    PlayerClient* player = game.client->getPlayer();
    DatabaseEntry* potion = Database::instance()->getEntry("PotionHealing1");
    if (!server || !player || !potion) {
        state.SkipWithError("the client did not join");
        return;
    }
    // The satchel full, one stack a place.
    const int bag = int(InventoryGroupIndex::Bag1);
    for (int i = 0; i < 16 && server->getInventory()->hasFreeSlot(bag); ++i)
        server->giveStartingItem(Database::instance()->getEntry(i % 2 ? "Sword1-Crude" : "Cap1-Leather"), bag);
    for (int i = 0; i < 10; ++i)
        game.frame();

    UISystem::create();
    UISystem* ui = UISystem::instance();
    ui->bindUserVars();
    ui->environment().isGameStarted = [] { return true; };
    // The pointer rests on the first place of the satchel.
    ui->environment().mousePosition = [](int& x, int& y) {
        x = 400 + 17 + 16;
        y = 16 + 286 + 16;
    };
    for (const char* file : {"Inventory.mnu", "Skills.mnu", "bag0.mnu"})
        if (!loadStarterMenu(*ui, file)) {
            state.SkipWithError("a starter menu is missing");
            UISystem::destroy();
            return;
        }
    for (const char* name : {"Inventory", "Skills", "bag0"})
        ui->showMenuByName(name, true);

    String tip;
    String second;
    Vector2 area;
    Vector2 size;
    float alpha = 0.0f;
    auto frame = [&] {
        ui->updateAndDraw(0.016f);
        ui->getHighlightInfo(tip, second, area, size, alpha);
    };
    for (int i = 0; i < 10; ++i)
        frame();
    timeFrames(state, frame);
    // What the frame had before it: the slots holding something and the tooltip under the pointer.
    int itemSlotsFilled = 0;
    int skillSlotsFilled = 0;
    for (const char* name : {"Inventory", "Skills", "bag0"})
        if (const UIMenu* menu = ui->findMenu(name))
            for (const UIWidget* widget : menu->getWidgets()) {
                if (const auto* slot = dynamic_cast<const UIItemSlot*>(widget))
                    itemSlotsFilled += slot->getItem() ? 1 : 0;
                if (const auto* slot = dynamic_cast<const UISkillSlot*>(widget))
                    skillSlotsFilled += slot->getSkill() ? 1 : 0;
            }
    state.counters["itemSlotsFilled"] = double(itemSlotsFilled);
    state.counters["skillSlotsFilled"] = double(skillSlotsFilled);
    state.counters["tooltipChars"] = double(tip.length());
    state.counters["itemsInBag"] = double(player->inventory->countItems(bag));
    UISystem::destroy();
}

}  // namespace

BENCHMARK(BM_InventoryFrame)->Unit(benchmark::kMicrosecond);
