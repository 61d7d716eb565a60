/*
 * Draws and drives two clickable widgets. A button splits a click in two: the press only starts
 * repeating, and the release over it hands the click to UIWidget::mouseButton as a press. getLook
 * turns the repeating and highlighted state into one of three picture sets, which draw lays out as
 * two caps and a stretched middle. The check box keeps no tick of its own: the bound user variable
 * is read on each draw and rewritten on a click.
 */
#include "ui/UIButton.h"

#include "foundation/ColorSystem.h"
#include "foundation/TextParser.h"
#include "render/GraphicsSystem.h"
#include "ui/UISystem.h"

namespace {

UISystem* ui()
{
    return UISystem::instance();
}

String rulesString(const char* key)
{
    GameRules* rules = GameRules::instance();
    return rules ? rules->getString(key) : String();
}

void drawPiece(ScreenDrawing* drawing, const UITexture& texture, float x1, float y1, float x2, float y2,
               const Color& color)
{
    if (drawing && texture.isSet())
        drawing->drawImage(texture.getShader(), x1, y1, x2, y2, color, 1.0f, false, true, false, false);
}

}

// ---- button ----

UIButton::UIButton()
{
    // The order matters: draw starts at 3 times the Look value and takes left, middle and right
    // from there. Pressed is 2, so it uses entries 6 to 8.
    static const char* const names[9] = {"Textures/UI/buttonLeft.tga",
                                         "Textures/UI/buttonMiddle.tga",
                                         "Textures/UI/buttonRight.tga",
                                         "Textures/UI/buttonLeftHighlighted.tga",
                                         "Textures/UI/buttonMiddleHighlighted.tga",
                                         "Textures/UI/buttonRightHighlighted.tga",
                                         "Textures/UI/buttonLeftDown.tga",
                                         "Textures/UI/buttonMiddleDown.tga",
                                         "Textures/UI/buttonRightDown.tga"};
    for (int i = 0; i < 9; ++i)
        pieces_[i].set(names[i], false);
    canClick_ = true;
    // Without an interface system the hover and selected colours keep what the base class gave
    // them.
    if (ui()) {
        setHoverColor(ui()->getSettings().defaultHoverColor);
        selectedColor_ = ui()->getSettings().defaultSelectedColor;
    }
    setClickSound(rulesString("SoundNameUISelect"));
    setHoverSound(rulesString("SoundNameUIHover"));
    useTextBackdrop_ = true;
    buttonColor_.setNamedColor(int(ColorType::Blue));
    textAlignment_ = TextOrientation::Center;
}

bool UIButton::parseParm(const String& key, TextParser& parser)
{
    if (key.compareNoCase("ButtonColor") == 0) {
        buttonColor_ = readColor(parser);
    } else if (key.compareNoCase("ImportantButton") == 0) {
        buttonColor_.setNamedColor(int(ColorType::BlueViolet));
    } else if (key.compareNoCase("DisabledButton") == 0) {
        // A ButtonColor read after this key replaces the grey, but canClick_ stays false.
        buttonColor_.setNamedColor(int(ColorType::Grey));
        canClick_ = false;
        setHoverSound(String());
    } else {
        return UIWidget::parseParm(key, parser);
    }
    return false;
}

UIButton::Look UIButton::getLook() const
{
    const bool highlighted = ui() && ui()->isHighlightedWidget(this);
    // The pressed look needs both states, so a button that loses its highlight in mid-press goes
    // back to the normal look.
    if (repeating_ && highlighted)
        return Look::Pressed;
    return highlighted ? Look::Highlighted : Look::Normal;
}

void UIButton::draw()
{
    if (!isVisible(false))
        return;
    updateTextSource();
    const Vector2 p = getScreenPosition(false);
    const Vector2 s = getSize();
    const int first = 3 * int(getLook());
    ScreenDrawing* drawing = screen();
    // The caps are squares as wide as the button is high, and the middle takes the rest: at x 10,
    // 100 wide and 20 high, the pieces span 10 to 30, 30 to 90 and 90 to 110.
    drawPiece(drawing, pieces_[first], p.x, p.y, p.x + s.y, p.y + s.y, buttonColor_);
    drawPiece(drawing, pieces_[first + 1], p.x + s.y, p.y, p.x + s.x - s.y, p.y + s.y, buttonColor_);
    drawPiece(drawing, pieces_[first + 2], p.x + s.x - s.y, p.y, p.x + s.x, p.y + s.y, buttonColor_);
    drawWidgetText(p);
}

bool UIButton::mouseButton(int button, bool down, int x, int y)
{
    if (!isVisible(false)) {
        // A button hidden in mid-press drops the press here, or a release after it is shown again
        // could still fire.
        if (repeating_)
            stopRepeating();
        return false;
    }
    if (button != 0)
        return false;
    if (down) {
        if (!containsPoint(x, y))
            return false;
        startRepeating(false);
        return true;
    }
    // Only a release over the button after a press on it fires.
    if (!repeating_)
        return false;
    // Ended before the position test, so a release outside the button cancels the press as well.
    stopRepeating();
    if (!containsPoint(x, y))
        return false;
    return UIWidget::mouseButton(0, true, x, y);
}

// ---- check box ----

UICheckBox::UICheckBox()
{
    box_.set("Textures/UI/checkbox_uncheck.tga", false);
    tick_.set("Textures/UI/checkbox.tga", false);
    canClick_ = true;
    if (ui())
        setHoverColor(ui()->getSettings().defaultHoverColor);
    setClickSound(rulesString("SoundNameUISelect"));
}

float UICheckBox::getBoxSize() const
{
    const float h = getSize().y;
    // A widget 12 high gets a box of 12, one 30 high a box of 16.
    return h < largestBox ? h : largestBox;
}

bool UICheckBox::isTicked() const
{
    // A box without a valid variable reads as unticked; any integer other than 0 ticks it.
    return userVar_.isValid(false) && userVar_.getInt() != 0;
}

void UICheckBox::draw()
{
    if (!isVisible(false))
        return;
    const float s = getBoxSize();
    const Vector2 p = getScreenPosition(false);
    const Color white{int(ColorType::White)};
    ScreenDrawing* drawing = screen();
    drawPiece(drawing, box_, p.x, p.y, p.x + s, p.y + s, white);
    if (isTicked())
        drawPiece(drawing, tick_, p.x, p.y, p.x + s, p.y + s, white);
    drawWidgetText(Vector2(p.x + textIndent, p.y));
}

void UICheckBox::clicked(int button, bool down, int x, int y)
{
    (void)x;
    (void)y;
    if (!isVisible(false) || button != 0 || !down || !userVar_.isValid(false))
        return;
    userVar_.setString(userVar_.getBool() ? "0" : "1");
}
