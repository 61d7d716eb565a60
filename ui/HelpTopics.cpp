// Help topics: the small blinking buttons that announce a tutorial text,
// their row, the quick tips and the menus that show a text file.

#include "foundation/CommandSystem.h"
#include "foundation/Random.h"
#include "render/GraphicsSystem.h"
#include "sound/SoundSystem.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"

namespace {

// The name is the only tie between a menu and its topic: hasHelpTopicButton and
// showHelpTopicButton build it again and compare with ==. A topic Traps gives TrapsButton.
String buttonName(const String& topic)
{
    return topic + "Button";
}

}

// Ignores case, and the first match wins when a name occurs twice. The -1 for an unknown name can
// be passed straight on, since the index methods below reject it.
int UISystem::findHelpTopic(const String& name) const
{
    for (size_t i = 0; i < helpTopicNames_.size(); ++i) {
        if (helpTopicNames_[i].compareNoCase(name) == 0)
            return int(i);
    }
    return -1;
}

String UISystem::getNextHelpTopic(int index) const
{
    if (index < 0 || index >= int(nextHelpTopics_.size()))
        return String();
    return nextHelpTopics_[size_t(index)];
}

// Counts hidden buttons too, which lets addHelpTopicButton show an old one again instead of
// building a second.
bool UISystem::hasHelpTopicButton(int index) const
{
    if (index < 0 || index >= getHelpTopicCount())
        return false;
    const String name = buttonName(helpTopicNames_[size_t(index)]);
    for (const UIMenu* menu : helpTopicButtons_) {
        if (menu->getName() == name)
            return true;
    }
    return false;
}

// True only when a hidden button has become visible; a visible or missing one gives false. The row
// is not laid out again here, so the caller has to do it.
bool UISystem::showHelpTopicButton(int index)
{
    if (index < 0 || index >= getHelpTopicCount())
        return false;
    const String name = buttonName(helpTopicNames_[size_t(index)]);
    for (UIMenu* menu : helpTopicButtons_) {
        if (menu->getName() == name && !menu->isVisible()) {
            menu->setVisible(true);
            return true;
        }
    }
    return false;
}

void UISystem::addHelpTopicButton(int index)
{
    if (index < 0 || index >= getHelpTopicCount())
        return;
    // A topic that has a menu gets no second one: a hidden button is shown and the row laid out, a
    // visible one is left alone, and neither case reaches the sound or the text event.
    if (hasHelpTopicButton(index)) {
        if (showHelpTopicButton(index))
            arrangeHelpTopicButtons();
        return;
    }
    const String& topic = helpTopicNames_[size_t(index)];
    const float size = settings_.helpTopicButtonSize;
    auto* widget = new UIWidget();
    widget->setSize(Vector2(size, size));
    widget->setTexture("Textures/Icons/questAvailable.tga");
    widget->setBasicHighlightText("$$HelpTopic$$ - $$HelpTitle" + topic + "$$\n^c008$$LeftClickToRead$$");
    widget->setCanClick(true);
    // Topic names come from the definition files: one quoted argument, never more words.
    widget->addCommand("setUserVar helpTopic " + CommandSystem::quoteArgument(topic));
    // Added after setUserVar because pushMenu names no topic itself; the variable carries it.
    widget->addCommand("pushMenu helpTopic");
    widget->setBlinkCondition(UICondition::AlwaysTrue);
    auto* menu = new UIMenu();
    menu->setName(buttonName(topic));
    menu->setSize(Vector2(size, size));
    menu->addWidget(widget);
    menus_.push_back(menu);
    // Must come before the layout, since arrangeHelpTopicButtons counts and places visible menus
    // only.
    menu->setVisible(true);
    addHelpTopicButtonMenu(menu);
    SoundSystem::playInterfaceSound(newHelpTopicSound_);
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->addTextEvent("$$NewHelpTopic$$", 320.0f, 120.0f, 5.0f, int(TextEventKind::Boxed), 1, false);
}

void UISystem::addHelpTopicButtonMenu(UIMenu* menu)
{
    helpTopicButtons_.push_back(menu);
    arrangeHelpTopicButtons();
}

// Counts first so that the row can be centred on the base position. With base x 320, offset 40 and
// three shown, x starts at 320 - 60 = 260 and goes on to 300 and 340. Hidden menus leave no gap.
void UISystem::arrangeHelpTopicButtons()
{
    int shown = 0;
    for (const UIMenu* menu : helpTopicButtons_) {
        if (menu->isVisible())
            ++shown;
    }
    const float offset = settings_.helpTopicButtonOffset;
    float x = settings_.helpTopicBasePosition.x - float(shown) * offset * 0.5f;
    for (UIMenu* menu : helpTopicButtons_) {
        if (!menu->isVisible())
            continue;
        menu->setPosition(Vector2(x, settings_.helpTopicBasePosition.y));
        x += offset;
    }
}

// ---- quick tips ----

String UISystem::getNextQuickTip()
{
    if (quickTips_.empty())
        return String();
    // Steps before reading, so the index stays on the tip last returned: with three tips, 2
    // becomes 3 and wraps to 0.
    quickTipIndex_ = quickTipIndex_ + 1;
    if (quickTipIndex_ < 0 || quickTipIndex_ >= int(quickTips_.size()))
        quickTipIndex_ = 0;
    return quickTips_[size_t(quickTipIndex_)];
}

String UISystem::getRandomQuickTip() const
{
    if (quickTips_.empty())
        return String();
    const int index = Random::getInt(int(quickTips_.size()), 0);
    return index >= 0 && index < int(quickTips_.size()) ? quickTips_[size_t(index)] : String();
}

// ---- text-file menus ----

void UISystem::runPushMenu(const String& textFile, const String& menuName)
{
    if (textFile.empty())
        return;
    // Stored before the command runs, so that the menu finds the file already set. An empty menu
    // name stores the file and opens nothing.
    currentTextFile_ = textFile;
    if (!menuName.empty())
        executeCommand("pushMenu " + menuName);
}

void UISystem::toggleStoryText(const String& textFile)
{
    if (textFile.empty())
        return;
    currentTextFile_ = textFile;
    executeCommand("toggleMenu Story");
}
