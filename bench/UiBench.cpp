// One frame of the interface with 15 visible menus of 20 widgets each (300
// widgets with text sources and tooltips): the input order rebuilt for the
// widget under the mouse, the update with the hover check and a held click's
// repeat, the draw pass with each widget's text-source rebuild, the tooltip
// query and the full-screen question the client asks. No display: the draw
// pass stops where a widget would hand its text or image to the screen.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/FrameLoop.h"
#include "foundation/CommandSystem.h"
#include "foundation/UserVarSystem.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"

namespace {

std::string menuText(int index, const char* flags)
{
    std::string text = "name Bench" + std::to_string(index) + "\n" + flags + "\nposition " +
                       std::to_string(index * 30) + " " + std::to_string(index * 20) + "\nsize 200 200\n";
    for (int w = 0; w < 20; ++w) {
        text += "Widget\n{\n    internalName w" + std::to_string(w) + "\n    position " + std::to_string(w * 9) + " " +
                std::to_string(w * 9) + "\n    size 40 20\n    canClick " + std::to_string(w % 2) +
                "\n    textSource Text \"Strength of the bearer: \" PlayerLevel Text \" points\"\n    highlightText "
                "\"$$BenchTooltip$$ w" +
                std::to_string(w) + "\"\n    drawOrder " + std::to_string(w % 4) + "\n}\n";
    }
    return text;
}

void BM_UiFrame(benchmark::State& state)
{
    CommandSystem::create();
    UserVarSystemBase::install(new UserVarSystemBase());
    UISystem::create();
    UISystem* ui = UISystem::instance();
    ui->bindUserVars();
    ui->environment().mousePosition = [](int& x, int& y) {
        x = 215;
        y = 145;
    };
    ui->editSettings().mouseFirstRepeatTime = 0.5f;
    ui->editSettings().mouseOtherRepeatTime = 0.1f;
    // Shown, pushed, always on top and always on bottom: every pass of the input order has menus.
    // clang-format off
    const char* flags[15] = {"alwaysOnTop 1", "alwaysOnTop 1", "alwaysOnBottom 1", "alwaysOnBottom 1", "", "", "",
                             "",              "",              "",                 "",                 "", "", "", ""};
    // clang-format on
    for (int i = 0; i < 15; ++i) {
        const std::string text = menuText(i, flags[i]);
        ui->loadMenuText(("UI/bench" + std::to_string(i) + ".mnu").c_str(), text.data(), int(text.size()), false);
    }
    for (int i = 0; i < 12; ++i)
        ui->showMenuByName(("Bench" + std::to_string(i)).c_str(), true);
    for (int i = 12; i < 15; ++i)
        ui->pushMenuByName(("Bench" + std::to_string(i)).c_str());
    // A held click repeating on a widget of the top menu.
    ui->setRepeatingWidget(ui->findWidget("Bench14::w1"), 0);

    String tip;
    String second;
    Vector2 area;
    Vector2 size;
    float alpha = 0.0f;
    auto frame = [&] {
        ui->updateAndDraw(0.016f);
        ui->getHighlightInfo(tip, second, area, size, alpha);
        benchmark::DoNotOptimize(ui->isFullScreenMenuShown());
    };
    for (int i = 0; i < 10; ++i)
        frame();

    timeFrames(state, frame);
    Array<UIMenu*> order;
    ui->getVisibleMenusInOrder(true, false, order);
    state.counters["menusInOrder"] = double(order.size());

    UISystem::destroy();
    UserVarSystemBase::destroy();
    CommandSystem::destroy();
}

BENCHMARK(BM_UiFrame)->Unit(benchmark::kMicrosecond);

}
