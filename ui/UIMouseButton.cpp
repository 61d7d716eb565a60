// A widget's answer to a mouse button: its hot key, the verify procs and
// fail commands, selection, the click sound, the repeating click and the
// right click. The answer tells the menu whether lower widgets still see
// the event.

#include "sound/SoundSystem.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"

namespace {

// The input system's code of a mouse button bound as a hot key.
constexpr int hotKeyKindMouse = 1;

}

bool UIWidget::mouseButton(int button, bool down, int x, int y)
{
    if (!isVisible(false))
        return false;
    // A mouse button bound as the hot key acts wherever the pointer is.
    if (matchesHotKey(button, down, hotKeyKindMouse)) {
        runCommands(commands_);
        onPressed();
        return true;
    }
    if (!canClick_)
        return false;
    if (!down) {
        if (button == clickButton_ && mouseCanRepeat_ && repeating_) {
            stopRepeating();
            if (UISystem* ui = UISystem::instance())
                ui->clearRepeatingWidget(this);
        }
        return false;
    }
    if (!containsPoint(x, y))
        return false;
    if (button == clickButton_) {
        if (!verify()) {
            runCommands(failCommands_);
            return true;
        }
        runCommands(commands_);
        onPressed();
        if (selectable_)
            selected_ = !selected_;
        playClickSound();
        if (mouseCanRepeat_) {
            // The client sends the release here wherever the pointer goes, and
            // the UI system repeats the click while the button stays down.
            startRepeating(false);
            if (UISystem* ui = UISystem::instance())
                ui->setRepeatingWidget(this, button);
        }
        if (button > 1)
            return false;
        clicked(button, true, x, y);
        return true;
    }
    if (button == 1) {
        runCommands(rightClickCommands_);
        clicked(1, true, x, y);
        return true;
    }
    if (button == 0) {
        clicked(0, true, x, y);
        return true;
    }
    return false;
}

void UIWidget::playClickSound()
{
    SoundSystem::playInterfaceSound(clickSound_);
}
