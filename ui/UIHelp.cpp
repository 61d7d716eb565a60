/*
 * Draws item labels and tooltips by lending the widget's own text, position and size to one box
 * after another. update counts down the tooltip delay and flips the label toggle; draw then shows
 * the labels first and the tooltip over them. Both end in drawBox, which frames the area and
 * leaves the text to UIWidget::draw. placement_ decides where boxes go, and its margin also sets
 * the frame and the mouse test, so what is seen and what reacts agree. A mouse press is matched
 * against labels that are gathered and placed afresh.
 */
#include "ui/UIHelp.h"

#include "client/ClientFrontEnd.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/TextParser.h"
#include "render/GraphicsSystem.h"
#include "render/Shader.h"
#include "ui/UISystem.h"

namespace {

// Indexed by BorderPiece, so the order must match that enum: clockwise from the upper left corner.
const char* const borderNames[] = {
    "Textures/helpBorderUpperLeft.tga", "Textures/helpBorderTop.tga",        "Textures/helpBorderUpperRight.tga",
    "Textures/helpBorderRight.tga",     "Textures/helpBorderLowerRight.tga", "Textures/helpBorderBottom.tga",
    "Textures/helpBorderLowerLeft.tga", "Textures/helpBorderLeft.tga",
};

// Room the tooltip's texts keep from the start, enough for a long one.
constexpr size_t tooltipTextRoom = 256;

const Color white(1.0f, 1.0f, 1.0f);
const Color black(0.0f, 0.0f, 0.0f);
const Color comparisonBackground(0.15f, 0.15f, 0.15f);
const Color highlightBackground(0.2f, 0.2f, 0.2f);
constexpr float labelAlpha = 0.75f;
// Border edges are this thick; the corner images are 8 by 7.
constexpr float edge = 7.0f;
constexpr float cornerWidth = 8.0f;

// Either of the two keys is enough; without a front end neither counts as pressed.
bool showItemsKeyPressed(bool pressedThisFrame)
{
    // Named once: the names are too long to be built without allocating, and this runs every frame.
    static const String first("VirtualShowItems1"), second("VirtualShowItems2");
    const ClientFrontEnd* client = ClientFrontEnd::instance();
    return client && (client->isKeyDown(first, pressedThisFrame) || client->isKeyDown(second, pressedThisFrame));
}

}

UIHelp::UIHelp()
{
    for (int i = 0; i < BorderPieces; ++i)
        borders_[i].set(borderNames[i], false);
    // The help widget lies over the whole screen; it must not hide the world's tooltip.
    blocksHighlight_ = false;
    // So the first thing pointed at grows no text storage in its frame.
    for (String* kept : {&helpText_, &lastHelpText_, &secondText_, &text_})
        kept->reserve(tooltipTextRoom);
}

UIHelp::UIHelp(const UIHelp& other) = default;

bool UIHelp::parseParm(const String& key, TextParser& parser)
{
    auto is = [&key](const char* name) { return key.compareNoCase(name) == 0; };
    if (is("basePosition"))
        placement_.basePosition = readVector(parser);
    else if (is("baseSize"))
        baseSize_ = readVector(parser);
    else if (is("showPopupHelp"))
        showPopupHelp_ = readFlag(parser);
    else if (is("showItemsHelp"))
        showItemsHelp_ = readFlag(parser);
    else
        return UIWidget::parseParm(key, parser);
    return false;
}

// In toggle mode showItemsToggled_ starts out true, so labels show until the first press. A
// full-screen menu hides them without touching the toggle, and they return when it closes. In the
// other mode the answer follows the keys directly.
bool UIHelp::isShowItemsKeyDown() const
{
    if (!showItemsHelp_)
        return false;
    UISystem* system = UISystem::instance();
    if (system && system->getUseShowItemsToggle())
        return showItemsToggled_ && !system->isFullScreenMenuShown();
    return showItemsKeyPressed(false);
}

void UIHelp::update(float seconds)
{
    const UISystem* system = UISystem::instance();
    if (system && system->getUseShowItemsToggle() && showItemsKeyPressed(true))
        showItemsToggled_ = !showItemsToggled_;
    // May end slightly below zero: 0.05 left and a frame of 0.1 seconds give -0.05. drawTooltip
    // accepts anything that is not above zero.
    if (helpDelayLeft_ > 0.0f)
        helpDelayLeft_ -= seconds;
}

Vector2 UIHelp::measure(const String& text) const
{
    ScreenDrawing* drawing = screen();
    return drawing ? drawing->getTextSize(textFont(), text) : Vector2();
}

void UIHelp::gatherAndPlaceLabels()
{
    // The lambda captures nothing; the widget reaches it through the pointer passed as the second
    // argument. Gathering has to come first, as place lays out what was gathered.
    labels_.gather([](const String& text, void* self) { return static_cast<const UIHelp*>(self)->measure(text); },
                   this);
    labels_.place(placement_);
}

// Places the labels again and does not rely on the last draw, so the answer fits the objects as
// they are now.
EntityClient* UIHelp::getLabelEntityUnderMouse()
{
    if (!isShowItemsKeyDown())
        return nullptr;
    gatherAndPlaceLabels();
    int mx = 0, my = 0;
    if (UISystem* system = UISystem::instance())
        system->getMousePosition(mx, my);
    const int found = labels_.findAt(placement_, float(mx), float(my));
    return found < 0 ? nullptr : labels_.getLabels()[size_t(found)].entity;
}

void UIHelp::draw()
{
    // Cleared on every draw; drawPopup sets it again only when it has text to show.
    tooltipShown_ = false;
    if (isShowItemsKeyDown())
        drawLabels();
    if (showPopupHelp_)
        drawTooltip();
}

void UIHelp::drawLabels()
{
    gatherAndPlaceLabels();
    for (int i = 0; i < labels_.getCount(); ++i) {
        const ItemLabel& label = labels_.getLabels()[size_t(i)];
        // The text travels in text_, because drawBox receives only the area and finishes with
        // UIWidget::draw, which works on the widget's own fields.
        text_ = label.text;
        position_ = label.position;
        size_ = label.textSize;
        drawBox(label.position, label.textSize, labelAlpha, black, true);
    }
}

void UIHelp::drawTooltip()
{
    UISystem* system = UISystem::instance();
    if (!system)
        return;
    Vector2 anchor, anchorSize;
    float alpha = labelAlpha;
    system->getHighlightInfo(helpText_, secondText_, anchor, anchorSize, alpha);
    // Only a change of the main text restarts the delay; a new comparison text alone does not.
    // With a delay of 0.5, moving from a sword to a shield hides the popup until update has
    // counted off half a second.
    if (helpText_ != lastHelpText_) {
        lastHelpText_ = helpText_;
        helpDelayLeft_ = system->getToolTipDelay();
    }
    if (helpDelayLeft_ <= 0.0f)
        drawPopup(helpText_, secondText_, anchor, anchorSize, alpha, false, true);
}

void UIHelp::drawPopup(const String& text, const String& secondText, const Vector2& anchorPosition,
                       const Vector2& anchorSize, float alpha, bool highlight, bool clamp)
{
    if (text.empty())
        return;
    // The false turns avoidance off, so a tooltip neither dodges the placed labels nor becomes an
    // obstacle for them.
    const HelpPlacement::Placed popup = placement_.placePopup(anchorPosition, anchorSize, measure(text), false, clamp);
    tooltipShown_ = true;
    // The comparison box is placed from the popup's final spot but drawn before it, so the popup
    // lies on top where the two overlap.
    if (!secondText.empty()) {
        const HelpPlacement::Placed box = placement_.placeComparison(popup.position, popup.size, measure(secondText));
        text_ = secondText;
        drawBox(box.position, box.size, alpha, comparisonBackground, false);
    }
    text_ = text;
    drawBox(popup.position, popup.size, alpha, black, highlight);
}

void UIHelp::drawBox(const Vector2& position, const Vector2& size, float alpha, const Color& background, bool highlight)
{
    Color fill = background;
    if (highlight) {
        int mx = 0, my = 0;
        if (UISystem* system = UISystem::instance())
            system->getMousePosition(mx, my);
        const Vector2& m = placement_.borderMargin;
        // The margin widens the test to the visible frame: text at x 100, 50 wide, with a margin
        // of 4 reacts from 96 to 154, both ends included.
        if (mx >= position.x - m.x && mx <= position.x + size.x + m.x && my >= position.y - m.y &&
            my <= position.y + size.y + m.y)
            fill = highlightBackground;
    }
    position_ = position;
    size_ = size;
    // The border fills the background too, so it has to come before the text or it would cover it.
    drawBorder(position, size, alpha, fill, white);
    UIWidget::draw();
}

void UIHelp::drawBorder(const Vector2& p, const Vector2& q, float alpha, const Color& background, const Color& border)
{
    ScreenDrawing* drawing = screen();
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (!drawing || !graphics)
        return;
    const float mx = placement_.borderMargin.x;
    const float my = placement_.borderMargin.y;
    // A text area at 100,100 sized 50 by 20 with margins of 4 gives a frame from 96,96 to 154,124.
    const float left = p.x - mx, top = p.y - my;
    const float right = p.x + q.x + mx, bottom = p.y + q.y + my;
    const auto* whiteImage = dynamic_cast<const Shader*>(graphics->getNamedTexture(0).getResource());
    auto piece = [&](int index, float x1, float y1, float x2, float y2) {
        drawing->drawImage(borders_[index].getShader(), x1, y1, x2, y2, border, alpha, false, true, false, false);
    };
    // The order matters: background first, then the edges along the full sides, then the corners
    // over the ends of the edges.
    drawing->drawImage(whiteImage, left, top, right, bottom, background, alpha, false, true, false, false);
    piece(Top, left, top, right, top + edge);
    piece(Bottom, left, bottom - edge, right, bottom);
    piece(Left, left, top, left + edge, bottom);
    piece(Right, right - edge, top, right, bottom);
    // An area of 8 or less in either direction keeps only the straight edges.
    if (q.x > 8.0f && q.y > 8.0f) {
        piece(UpperLeft, left, top, left + cornerWidth, top + edge);
        piece(UpperRight, right - cornerWidth, top, right, top + edge);
        piece(LowerLeft, left, bottom - edge, left + cornerWidth, bottom);
        piece(LowerRight, right - cornerWidth, bottom - edge, right, bottom);
    }
}

bool UIHelp::mouseButton(int button, bool down, int x, int y)
{
    (void)x;
    (void)y;
    if (button != 0 || !down || !isVisible(false))
        return false;
    // Fetched before the label lookup, so without a player no labels are gathered.
    PlayerClient* player = localPlayer();
    if (!player)
        return false;
    if (EntityClient* entity = getLabelEntityUnderMouse()) {
        // The label takes the press even if useSkillOn returns false; the target pick begins only
        // when it returns true.
        if (player->useSkillOn(0, 0, entity, false, true))
            player->beginTargetPick(0, true);
        return true;
    }
    return false;
}
