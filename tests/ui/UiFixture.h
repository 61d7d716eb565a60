#pragma once
// A UI system with a console, user variables, a log that keeps its lines,
// a pointer and a clock the test moves, and widgets that note what happens
// to them. Menus come from texts given by the test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CommandSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/TextParser.h"
#include "foundation/UserVarSystem.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"

namespace quellmoor_test {

// Every line logged, whatever its kind.
class KeptLog : public LogSystemBase {
public:
    explicit KeptLog(std::vector<std::string>* lines) : lines_(lines) {}
    void print(const String& t) override { lines_->push_back(t); }
    void printDeveloper(const String& t) override { lines_->push_back(t); }
    void printWarning(const String& t) override { lines_->push_back(t); }
    void printError(const String& t) override { lines_->push_back(t); }

private:
    std::vector<std::string>* lines_;
};

// The console lines run, in order; the command "note" keeps its argument.
inline std::vector<std::string>& notes()
{
    static std::vector<std::string> kept;
    return kept;
}

inline void noteCommand(const Array<String>& args)
{
    notes().push_back(args.empty() ? std::string() : std::string(args[0]));
}

// A widget that notes its draws and presses under its internal name.
class NotingWidget : public UIWidget {
public:
    void draw() override
    {
        if (isVisible(false))
            notes().push_back("draw " + std::string(getInternalName()));
    }
    bool simulateClick(int button, bool down) override
    {
        notes().push_back("click " + std::string(getInternalName()) + " " + std::to_string(button) +
                          (down ? " down" : " up"));
        return true;
    }
    void refreshText(bool first) override
    {
        UIWidget::refreshText(first);
        notes().push_back("refresh " + std::string(getInternalName()) + (first ? " first" : ""));
    }
    void dropHeld() override { notes().push_back("dropHeld " + std::string(getInternalName())); }
};

class UiFixture : public testing::Test {
protected:
    void SetUp() override
    {
        notes().clear();
        LogSystemBase::install(new KeptLog(&logLines));
        CommandSystem::create();
        UserVarSystemBase::install(new UserVarSystemBase());
        CommandSystem::instance()->addCommand("note", noteCommand, "S", "text", "", false, 0);
        UISystem::create();
        ui = UISystem::instance();
        UISystem::Environment& env = ui->environment();
        env.mousePosition = [this](int& x, int& y) {
            x = mouseX;
            y = mouseY;
        };
        env.isGameStarted = [this] { return gameStarted; };
        env.runningSeconds = [this] { return seconds; };
        env.setCursor = [this](int kind, bool) { cursor = kind; };
        env.getCursor = [this] { return cursor; };
    }

    void TearDown() override
    {
        UISystem::destroy();
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
        LogSystemBase::destroy();
    }

    // A menu read from text as the menu file "UI/<file>" would be.
    UIMenu* load(const std::string& file, const std::string& text, bool reload = false)
    {
        const size_t before = ui->getMenus().size();
        ui->loadMenuText(String("UI/") + file, text.data(), int(text.size()), reload);
        return ui->getMenus().size() >= before && !ui->getMenus().empty() ? ui->findMenuByFile("UI/" + file) : nullptr;
    }

    // A plain menu made in code, with widgets that note, named in list order.
    UIMenu* makeMenu(const std::string& name, std::initializer_list<const char*> widgetNames = {})
    {
        auto* menu = new UIMenu();
        menu->setName(name);
        for (const char* w : widgetNames)
            menu->addWidget(noting(w));
        ui->addMenu(menu);
        return menu;
    }

    static NotingWidget* noting(const char* name, float x = 0, float y = 0, float w = 0, float h = 0)
    {
        auto* widget = new NotingWidget();
        widget->setInternalName(name);
        widget->setPosition(Vector2(x, y));
        widget->setSize(Vector2(w, h));
        return widget;
    }

    std::vector<std::string> names(const Array<UIMenu*>& menus) const
    {
        std::vector<std::string> out;
        for (UIMenu* m : menus)
            out.push_back(m->getName());
        return out;
    }

    std::vector<std::string> widgetNames(const UIMenu* menu) const
    {
        std::vector<std::string> out;
        for (UIWidget* w : menu->getWidgets())
            out.push_back(w->getInternalName());
        return out;
    }

    bool logged(const std::string& text) const
    {
        for (const std::string& line : logLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> logLines;
    UISystem* ui = nullptr;
    int mouseX = 0;
    int mouseY = 0;
    bool gameStarted = false;
    double seconds = 0.0;
    int cursor = 1;
};

}
