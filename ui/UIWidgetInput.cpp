/*
 * Works out how a widget appears and answers the mouse: whether it is visible, glows or blinks,
 * which colour it borrows from a covenant or a character class, and what its tooltip says and
 * where. The answers are computed from members and conditions at each call, while
 * updateColorSource stores its result in color_. Repeating and mouse capture change together,
 * through the shared UISystem. Tooltip text is asked first of the widget named by
 * highlightRedirect_, then taken from this one.
 */
#include "ui/UIWidget.h"

#include "client/CovenantClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "rules/CharacterClass.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"

namespace {

UISystem* ui()
{
    return UISystem::instance();
}

}

bool UIWidget::isVisible(bool checkMenu) const
{
    if (checkMenu && menu_ && !menu_->isVisible())
        return false;
    if (!visible_)
        return false;
    // The parent is asked with checkMenu false, so in a chain of linked parents only the first
    // widget can test its menu.
    if (parentLinked_ && parentWidget_ && !parentWidget_->isVisible(false))
        return false;
    // Hiding is tested before showing, so it wins when both conditions hold.
    if (hideCondition_ != UICondition::None && checkCondition(hideCondition_))
        return false;
    if (showCondition_ != UICondition::None)
        return checkCondition(showCondition_);
    return true;
}

bool UIWidget::isGlowing() const
{
    return checkCondition(glowCondition_);
}

bool UIWidget::isBlinkedOff() const
{
    return blinkCondition_ != UICondition::None && checkCondition(blinkCondition_) && ui() && !ui()->isBlinkOn(0.5f);
}

void UIWidget::updateColorSource()
{
    if (colorSource_ == UIColorSource::Covenant) {
        GameClient* game = GameClient::instance();
        const CovenantClient* covenant = game ? game->getCovenant(getCovenantIndex(), false) : nullptr;
        if (covenant && ColorSystem::instance())
            color_ = ColorSystem::instance()->getColor(covenant->getColor());
        // Without a covenant or colour system color_ keeps its last value.
        return;
    }
    if (colorSource_ != UIColorSource::EntityClass)
        return;
    const EntityClient* entity = getEntity();
    if (!entity || !entity->characterClass)
        return;
    const PlayerClient* player = dynamic_cast<const PlayerClient*>(entity);
    const bool falling = player && player->stats.getStat(int(CharacterStat::PowerRising)) == 0;
    color_ = falling ? entity->characterClass->DecreasingPowerColor : entity->characterClass->PowerColor;
}

void UIWidget::startRepeating(bool force)
{
    if (repeating_ && !force)
        return;
    if (ui())
        ui()->setMouseWidget(this);
    repeating_ = true;
}

void UIWidget::stopRepeating()
{
    if (ui())
        ui()->releaseMouseWidget(this);
    repeating_ = false;
}

bool UIWidget::getRedirectedHighlightInfo(int x, int y, String& text, String& secondText)
{
    if (highlightRedirect_.empty() || !ui())
        return false;
    // Redirects may form a loop in a menu file; a short chain is all a tooltip needs.
    static int depth = 0;
    // The count is shared by all widgets. Eight nested redirects are followed; the ninth call
    // answers false and that widget uses its own text.
    if (depth >= 8)
        return false;
    UIWidget* target = ui()->findWidget(highlightRedirect_);
    if (!target || target == this)
        return false;
    ++depth;
    const bool answered = target->getHighlightInfo(x, y, text, secondText);
    --depth;
    return answered;
}

bool UIWidget::getHighlightInfo(int x, int y, String& text, String& secondText)
{
    if (getRedirectedHighlightInfo(x, y, text, secondText))
        return true;
    bool produced = false;
    if (!highlightText_.empty()) {
        text = highlightText_;
        produced = true;
    }
    if (hasHighlightTextSources()) {
        if (produced)
            text += "\n";
        text += getHighlightSourceText();
        produced = true;
    }
    // A widget that blocks the mouse answers true even with no text.
    return blocksMouse_ || produced;
}

Vector2 UIWidget::getHighlightZonePosition() const
{
    Vector2 p = highlightZonePosition_;
    if (menu_) {
        p.x += menu_->getPosition().x;
        p.y += menu_->getPosition().y;
    }
    return p;
}
