// The shipped menus that the player's interactions and the covenant relations
// page open by name: every one is in the menu files, reads without complaint,
// and holds the widgets that the code finds by name or opens from them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "client/ClientCommands.h"
#include "client/EntityClient.h"
#include "client/InteractionKind.h"
#include "client/PlayerClient.h"
#include "rules/GameEnums.h"
#include "tests/TestPaths.h"
#include "tests/ui/UiFixture.h"
#include "ui/UIBagMenu.h"
#include "ui/UIItemSlot.h"
#include "ui/UIList.h"
#include "ui/UIRelationsMenu.h"
#include "ui/UITypes.h"

namespace quellmoor_test {
namespace {

class UIStarterScreensTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        ui->registerCommands();
        gameStarted = true;
        // Every menu file as the program reads them, in name order.
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(std::string(sourceDir()) + "/Assets/UI"))
            if (entry.path().extension() == ".mnu")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& path : files) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            load(path.filename().string(), text.str());
        }
    }

    void TearDown() override
    {
        player.setSelectedTarget(nullptr, false);
        UiFixture::TearDown();
    }

    Array<String> visibleMenus() const
    {
        Array<String> shown;
        for (UIMenu* menu : ui->getMenus())
            if (menu->isVisible())
                shown.push_back(menu->getName());
        return shown;
    }

    // A press and a release on the middle of a widget.
    void click(UIWidget* widget, int button = 0)
    {
        ASSERT_NE(widget, nullptr);
        const Vector2 at = widget->getScreenPosition(false) + widget->getSize() * 0.5f;
        mouseX = int(at.x);
        mouseY = int(at.y);
        ui->handleMouseButton(button, true, mouseX, mouseY);
        ui->handleMouseButton(button, false, mouseX, mouseY);
    }

    PlayerClient player;
};

// Every line the menu files gave while they were read: none may name an
// unknown key, a refused value or a missing piece.
TEST_F(UIStarterScreensTest, TheShippedMenusReadWithoutComplaint)
{
    for (const std::string& line : logLines) {
        EXPECT_EQ(line.find("Unknown"), std::string::npos) << line;
        EXPECT_EQ(line.find("refused"), std::string::npos) << line;
    }
}

// A source that reads its argument (a variable's name, a key, a text) takes it
// from its own line: a name on a "text" line below is the widget's own text,
// which the source then overwrites with nothing. The message a joining
// player sees is one such widget.
TEST_F(UIStarterScreensTest, EveryTextSourceThatTakesAnArgumentHasOne)
{
    int checked = 0;
    for (UIMenu* menu : ui->getMenus())
        for (UIWidget* widget : menu->getWidgets())
            for (const auto& entry : widget->getTextSource())
                if (textSourceTakesText(entry.source)) {
                    ++checked;
                    EXPECT_FALSE(entry.text.empty()) << menu->getName() << " " << widget->getInternalName();
                }
    EXPECT_GT(checked, 0);

    UserVarSystemBase::instance()->setString("NetworkMessage", "Joined the server.");
    UIMenu* message = ui->findMenu("MultUserMessage");
    ASSERT_NE(message, nullptr);
    bool shown = false;
    for (UIWidget* widget : message->getWidgets()) {
        widget->updateTextSource();
        shown = shown || std::string(widget->getText()) == "Joined the server.";
    }
    EXPECT_TRUE(shown);
}

// Each interaction kind, entered toward each sort of target the choice among
// menus looks at, pushes a menu that the files hold: the interaction code
// logs every name it finds no menu for.
TEST_F(UIStarterScreensTest, EveryMenuAnInteractionOpensIsShipped)
{
    const std::function<void(EntityClient&)> targets[] = {
        [](EntityClient&) {},
        [](EntityClient& t) { t.isStash = t.isPlayerStash = true; },
        [](EntityClient& t) { t.isStash = t.isSharedStash = true; },
        [](EntityClient& t) { t.covenantId = 3; },
        [](EntityClient& t) { t.covenantId = 5; },
        [](EntityClient& t) { t.npcEquipmentFull = true; },
        [](EntityClient& t) { t.talks = true; },
        [](EntityClient& t) { t.talks = t.givesQuests = true; },
        [](EntityClient& t) { t.npcType = NpcType::Recruit; },
    };
    player.covenantId = 3;
    const Array<String> before = visibleMenus();
    std::set<std::string> opened;
    for (int kind = Interaction::None; kind <= Interaction::RelationsView; ++kind) {
        for (const auto& setUp : targets) {
            SCOPED_TRACE(kind);
            EntityClient target;
            setUp(target);
            player.setSelectedTarget(&target, false);
            logLines.clear();
            player.doInteraction(kind, true);
            for (const String& name : visibleMenus())
                if (std::find(before.begin(), before.end(), name) == before.end())
                    opened.insert(std::string(name));
            for (const std::string& line : logLines)
                EXPECT_EQ(line.find("No menu"), std::string::npos) << line;
            player.doInteraction(Interaction::None, true);
            EXPECT_EQ(visibleMenus(), before) << "leaving closes what entering opened";
            player.setSelectedTarget(nullptr, false);
        }
    }
    // The check above is only as good as the pushes it watched.
    EXPECT_GE(opened.size(), 20u);
    for (const char* name : {"NpcRescueMenu", "NpcDeliveryMenu", "NpcGiveDeliveryMenu", "NpcEscortMenu", "BagControl"})
        EXPECT_EQ(opened.count(name), 1u) << name;
}

// The menus of the people of the rescue, delivery and escort quests: the
// button asks the world through the client's request of that name, then the
// menu closes; the way out only closes it.
TEST_F(UIStarterScreensTest, TheQuestPeoplesMenusSendTheirRequestAndClose)
{
    CommandSystem& commands = *CommandSystem::instance();
    commands.addCommand(
        "npcRescue", [](const Array<String>&) { notes().push_back("npcRescue"); }, "", "", "", false, 0);
    commands.addCommand(
        "npcDelivery", [](const Array<String>&) { notes().push_back("npcDelivery"); }, "", "", "", false, 0);
    commands.addCommand(
        "npcEscort", [](const Array<String>&) { notes().push_back("npcEscort"); }, "", "", "", false, 0);
    struct Case {
        const char* menu;
        const char* button;
        const char* request;  // "" for none
    };
    const Case cases[] = {
        {"NpcRescueMenu", "Rescue", "npcRescue"},          {"NpcRescueMenu", "Farewell", ""},
        {"NpcDeliveryMenu", "Deliver", "npcDelivery"},     {"NpcDeliveryMenu", "Farewell", ""},
        {"NpcGiveDeliveryMenu", "Deliver", "npcDelivery"}, {"NpcGiveDeliveryMenu", "Farewell", ""},
        {"NpcEscortMenu", "Escort", "npcEscort"},          {"NpcEscortMenu", "Farewell", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + " " + c.button);
        if (*c.request) {
            // The name is one the client game registers, not only this test's stand-in.
            const auto& all = client_commands::registrations();
            EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const ClientRegistration& r) {
                return r.kind == ClientRegistration::Kind::Command && String(r.name) == c.request;
            }));
        }
        ui->pushMenuByName(c.menu);
        UIMenu* menu = ui->findMenu(c.menu);
        ASSERT_TRUE(menu && menu->isVisible());
        notes().clear();
        click(menu->findWidget(c.button));
        EXPECT_EQ(notes(), *c.request ? std::vector<std::string>{c.request} : std::vector<std::string>{});
        EXPECT_FALSE(menu->isVisible());
    }
}

// Beside the trader's shelf the bag bar shows the four pack places, each
// opening its bag on a right press as in the inventory.
TEST_F(UIStarterScreensTest, TheBagControlShowsThePackPlaces)
{
    UIMenu* bar = ui->findMenu("BagControl");
    ASSERT_NE(bar, nullptr);
    std::set<int> places;
    for (UIWidget* widget : bar->getWidgets())
        if (auto* slot = dynamic_cast<UIItemSlot*>(widget)) {
            EXPECT_EQ(slot->getGroup(), int(InventoryGroupIndex::Main));
            EXPECT_EQ(slot->getSlotType(), ItemSlotType::Bag);
            places.insert(slot->getIndex());
        }
    EXPECT_EQ(places, (std::set<int>{0, 1, 2, 3}));
}

// The stash's places hold bags; a right press on one opens the bag menu the
// slot names, which shows the matching bag group of the stash.
TEST_F(UIStarterScreensTest, TheStashOpensItsBagMenus)
{
    UIMenu* stash = ui->findMenu("Stash");
    ASSERT_NE(stash, nullptr);
    stash->setVisible(true);
    int bags = 0;
    for (UIWidget* widget : stash->getWidgets()) {
        auto* slot = dynamic_cast<UIItemSlot*>(widget);
        if (!slot)
            continue;
        SCOPED_TRACE(std::string(slot->getInternalName()));
        EXPECT_EQ(slot->getGroup(), int(InventoryGroupIndex::Loot));
        EXPECT_EQ(slot->getSlotType(), ItemSlotType::Bag);
        const Array<String> before = visibleMenus();
        click(slot, 1);
        UIBagMenu* opened = nullptr;
        for (UIMenu* menu : ui->getMenus())
            if (menu->isVisible() && std::find(before.begin(), before.end(), menu->getName()) == before.end())
                opened = dynamic_cast<UIBagMenu*>(menu);
        ASSERT_NE(opened, nullptr) << "no bag menu opened";
        EXPECT_EQ(int(opened->getGroup()), slot->getBagGroup());
        ++bags;
    }
    EXPECT_EQ(bags, 8);
}

class UIStarterRelationsTest : public UIStarterScreensTest {
protected:
    void SetUp() override
    {
        UIStarterScreensTest::SetUp();
        page = dynamic_cast<UIRelationsMenu*>(ui->findMenu("CovenantRelations"));
        ASSERT_NE(page, nullptr);
        page->setVisible(true);
        page->findViews();
    }

    UIMenu* view(UIRelationsMenu::View v) const { return ui->findMenu(UIRelationsMenu::viewNames[v]); }

    // Where each button of the current view leads: the view then current, or null when the page closed.
    std::vector<UIMenu*> whereButtonsLead(UIRelationsMenu::View from)
    {
        std::vector<UIMenu*> led;
        const auto& widgets = view(from)->getWidgets();
        for (UIWidget* widget : widgets) {
            if (widget->getCommands().empty())
                continue;
            page->setVisible(true);
            page->processCommand("ShowRelations");
            page->processCommand(showCommand(from));
            EXPECT_EQ(page->getCurrentView(), view(from));
            click(widget);
            led.push_back(page->isVisible() ? page->getCurrentView() : nullptr);
        }
        return led;
    }

    static const char* showCommand(UIRelationsMenu::View v)
    {
        switch (v) {
        case UIRelationsMenu::PowerCompare:
            return "ShowPowerCompare";
        case UIRelationsMenu::InfluenceCompare:
            return "ShowInfluenceCompare";
        case UIRelationsMenu::WinProgress:
            return "ShowWinProgress";
        case UIRelationsMenu::Raid:
            return "RaidMenu";
        case UIRelationsMenu::Trade:
            return "TradeMenu";
        case UIRelationsMenu::TradeItems:
            return "TradeItemsMenu";
        case UIRelationsMenu::TradeResponse:
            return "ShowTradeResponse";
        default:
            return "ShowRelations";
        }
    }

    static bool leadsTo(const std::vector<UIMenu*>& led, UIMenu* target)
    {
        return std::find(led.begin(), led.end(), target) != led.end();
    }

    UIRelationsMenu* page = nullptr;
};

TEST_F(UIStarterRelationsTest, EveryViewIsShippedAndHangsOnThePage)
{
    for (int v = 0; v < UIRelationsMenu::viewCount; ++v) {
        SCOPED_TRACE(UIRelationsMenu::viewNames[v]);
        UIMenu* menu = view(UIRelationsMenu::View(v));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getParent(), page);
    }
    auto* raid = dynamic_cast<UIList*>(ui->findWidget("RelationsRaid::RaidNpcList"));
    ASSERT_NE(raid, nullptr) << "the raid list is a list";
}

// The graph switches are found by the names the page looks up, and a click on
// one hides its series and a second shows it again.
TEST_F(UIStarterRelationsTest, TheGraphSwitchesTurnTheirSeriesOffAndOn)
{
    struct Graph {
        const char* show;
        const char* format;
        int series;
        bool (UIRelationsMenu::*shown)(int) const;
    };
    const Graph graphs[] = {
        {"ShowPowerCompare", "RelationsPowerCompare::Power%d", UIRelationsMenu::powerSeries,
         &UIRelationsMenu::isPowerShown},
        {"ShowInfluenceCompare", "RelationsInfluenceCompare::Influence%d", UIRelationsMenu::influenceSeries,
         &UIRelationsMenu::isInfluenceShown},
    };
    for (const Graph& graph : graphs) {
        page->processCommand(graph.show);
        for (int s = 0; s < graph.series; ++s) {
            SCOPED_TRACE(formatString(graph.format, s).c_str());
            UIWidget* toggle = ui->findWidget(formatString(graph.format, s));
            ASSERT_NE(toggle, nullptr);
            EXPECT_TRUE((page->*graph.shown)(s));
            click(toggle);
            EXPECT_FALSE((page->*graph.shown)(s));
            click(toggle);
            EXPECT_TRUE((page->*graph.shown)(s));
        }
    }
}

// The first view leads to the graphs and the ways to win and closes the page;
// each view it leads to, and the raid, items and answer views, lead back.
TEST_F(UIStarterRelationsTest, TheViewsLeadToEachOtherAndOut)
{
    using V = UIRelationsMenu::View;
    const std::vector<UIMenu*> fromMain = whereButtonsLead(UIRelationsMenu::Main);
    for (V to : {UIRelationsMenu::PowerCompare, UIRelationsMenu::InfluenceCompare, UIRelationsMenu::WinProgress}) {
        SCOPED_TRACE(UIRelationsMenu::viewNames[to]);
        EXPECT_TRUE(leadsTo(fromMain, view(to)));
        EXPECT_TRUE(leadsTo(whereButtonsLead(to), view(UIRelationsMenu::Main)));
    }
    EXPECT_TRUE(leadsTo(fromMain, nullptr)) << "a button closes the page";

    // Without a pending offer the default view is the first one.
    EXPECT_TRUE(leadsTo(whereButtonsLead(UIRelationsMenu::Raid), view(UIRelationsMenu::Main)));
    EXPECT_TRUE(leadsTo(whereButtonsLead(UIRelationsMenu::Trade), view(UIRelationsMenu::TradeItems)));
    EXPECT_TRUE(leadsTo(whereButtonsLead(UIRelationsMenu::TradeItems), view(UIRelationsMenu::Trade)));
    EXPECT_TRUE(leadsTo(whereButtonsLead(UIRelationsMenu::TradeResponse), view(UIRelationsMenu::Main)));
}

}  // namespace
}  // namespace quellmoor_test
