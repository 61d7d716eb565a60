/*
 * Gives menu widgets their common behaviour: reading settings from a block, finding their place on
 * screen, painting text or a picture, and answering clicks and keys. parse hands each key to
 * parseParm, where a derived widget such as UIUseSlot takes its own keys and passes the rest on.
 * draw renews sourced text before it decides what to paint, and update handles parent links and
 * automatic clicks. A user variable is bound during parsing, but its starting value waits for
 * refreshText. Systems fetched through instance() are tested for null, so a widget also works
 * while some are absent.
 */
#include "ui/UIWidget.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "client/ClientFrontEnd.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/TextParser.h"
#include "foundation/VirtualKeySystem.h"
#include "platform/InputSystem.h"
#include "platform/TimerSystem.h"
#include "render/GraphicsSystem.h"
#include "render/Shader.h"
#include "sound/SoundSystem.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"
#include "world/World.h"

namespace {

constexpr float standardAspect = 1.3333334f;

UISystem* ui()
{
    return UISystem::instance();
}

float widescreenFactor()
{
    if (!ui())
        return 1.0f;
    const auto& aspect = ui()->environment().screenAspect;
    // A 16:9 screen gives 1.7778 / 1.3333, about 1.333; without an aspect value nothing is
    // stretched.
    return aspect ? aspect() / standardAspect : 1.0f;
}

bool isNumberToken(const String& token)
{
    if (token.empty())
        return false;
    const char c = token[0];
    // Only the start of the token counts: 12 and -5 pass, while a lone minus or a word does not.
    // parseTextSources uses this to tell an argument from the next source's name.
    if (c >= '0' && c <= '9')
        return true;
    return (c == '-' || c == '+') && token.size() > 1 && token[1] >= '0' && token[1] <= '9';
}

}

UIWidget::UIWidget()
{
    // Every widget holds the default font from birth.
    if (GameRules* rules = GameRules::instance())
        fontName_ = rules->getFontName(FontType::Default);
}

// Each member is copied as it is, the menu and parent pointers included. A derived widget that
// owns an object needs its own copy constructor, as UIUseSlot has.
UIWidget::UIWidget(const UIWidget& other) = default;

ScreenDrawing* UIWidget::screen()
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    return graphics ? graphics->getScreenDrawing() : nullptr;
}

UIWidget::~UIWidget()
{
    // A widget going away must not stay the interface's carried, repeating,
    // focus or highlighted widget.
    if (ui())
        ui()->forgetWidget(this);
}

// ---- values of a key ----

String UIWidget::readValue(TextParser& parser)
{
    return parser.getToken(false);
}

float UIWidget::readFloatValue(TextParser& parser)
{
    float value = 0.0f;
    // A missing number, an infinity and a not-a-number all become 0, so they cannot spread into
    // positions and sizes.
    return parser.readFloat(value, false) && std::isfinite(value) ? value : 0.0f;
}

int UIWidget::readIntValue(TextParser& parser)
{
    int value = 0;
    return parser.readInt(value, false) ? value : 0;
}

bool UIWidget::readFlag(TextParser& parser)
{
    return readIntValue(parser) != 0;
}

Vector2 UIWidget::readVector(TextParser& parser)
{
    // Two statements fix the reading order; as arguments of one call, x and y could be read in
    // either order.
    const float x = readFloatValue(parser);
    const float y = readFloatValue(parser);
    return Vector2(x, y);
}

Color UIWidget::readColor(TextParser& parser)
{
    const String token = readValue(parser);
    // A colour key without a value means black.
    if (token.empty())
        return Color(int(ColorType::Black));
    ColorSystem* colors = ColorSystem::instance();
    return colors ? colors->parseColor(token) : Color();
}

// ---- the block ----

void UIWidget::parse(TextParser& parser)
{
    // Without the opening brace no key is read, and the widget keeps the values it has.
    if (!parser.expectToken("{", true, true))
        return;
    String key;
    while (parser.readToken(key, true)) {
        // True means that the closing brace has been consumed. An unknown key gives false, so it
        // is logged and the rest of the block is still read.
        if (parseParm(key, parser))
            return;
    }
}

bool UIWidget::parseParm(const String& key, TextParser& parser)
{
    auto is = [&key](const char* name) { return key.compareNoCase(name) == 0; };
    if (is("texture")) {
        setTexture(readValue(parser));
    } else if (is("hoverTexture")) {
        setHoverTexture(readValue(parser));
    } else if (is("glowTexture")) {
        glowTexture_.set(readValue(parser), false);
    } else if (is("position")) {
        position_ = readVector(parser);
    } else if (is("offset")) {
        offset_ = readVector(parser);
    } else if (is("size")) {
        size_ = readVector(parser);
    } else if (is("text")) {
        setText(readValue(parser));
        // A text key also switches on the default hover colour, so a hoverColor key has to come
        // after it to last.
        if (ui())
            hoverColor_ = ui()->getSettings().defaultHoverColor;
        hasHoverColor_ = true;
    } else if (is("color")) {
        color_ = readColor(parser);
    } else if (is("hoverColor")) {
        setHoverColor(readColor(parser));
    } else if (is("selectedColor")) {
        selectedColor_ = readColor(parser);
    } else if (is("useDefaultHoverColor")) {
        if (ui())
            hoverColor_ = ui()->getSettings().defaultHoverColor;
        hasHoverColor_ = true;
    } else if (is("canClick")) {
        canClick_ = readFlag(parser);
    } else if (is("mouseCanRepeat")) {
        mouseCanRepeat_ = readFlag(parser);
    } else if (is("keysCanRepeat")) {
        // This key and ignoreRepeatedKeys write the same flag with opposite sense; the later one
        // in the block wins.
        ignoreRepeatedKeys_ = !readFlag(parser);
    } else if (is("addCommand")) {
        commands_.push_back(readValue(parser));
    } else if (is("addRightClickCommand")) {
        rightClickCommands_.push_back(readValue(parser));
    } else if (is("addFailCommand")) {
        failCommands_.push_back(readValue(parser));
    } else if (is("hotKey")) {
        hotKey_ = parseHotKey(readValue(parser));
    } else if (is("altHotKey")) {
        altHotKey_ = parseHotKey(readValue(parser));
    } else if (is("name")) {
        name_ = readValue(parser);
    } else if (is("showCondition")) {
        showCondition_ = uiConditionNames().nameToNum(readValue(parser));
    } else if (is("hideCondition")) {
        hideCondition_ = uiConditionNames().nameToNum(readValue(parser));
    } else if (is("blinkCondition")) {
        blinkCondition_ = uiConditionNames().nameToNum(readValue(parser));
    } else if (is("blinkIntensity")) {
        blinkIntensity_ = readFloatValue(parser);
    } else if (is("glowCondition")) {
        glowCondition_ = uiConditionNames().nameToNum(readValue(parser));
    } else if (is("selectedCondition")) {
        selectedCondition_ = uiConditionNames().nameToNum(readValue(parser));
    } else if (is("conditionText")) {
        conditionText_ = readValue(parser);
    } else if (is("textSource")) {
        parseTextSources(parser, textSource_);
    } else if (is("entityType")) {
        entityType_ = uiEntityNames().nameToNum(readValue(parser));
    } else if (is("entityIndex")) {
        entityIndex_ = readIntValue(parser);
    } else if (is("colorSource")) {
        colorSource_ = uiColorSourceNames().nameToNum(readValue(parser));
    } else if (is("selectable")) {
        selectable_ = readFlag(parser);
    } else if (is("startsSelected")) {
        // The key stands alone: a number written after it would be taken for the next key.
        selected_ = true;
    } else if (is("internalName")) {
        internalName_ = readValue(parser);
    } else if (is("userVar")) {
        const String name = readValue(parser);
        const String value = readValue(parser);
        bindUserVar(name, value);
        // The third value may be left out; a block closed on the same line ends here.
        const String save = readValue(parser);
        if (save == "}")
            return true;
        // The save mark is set on the bound variable, so the binding above has to come first.
        if (save.toInt() != 0)
            userVar_.setSave(true);
    } else if (is("parentWidget")) {
        // The parent is looked up now, so the interface has to know it before this block is
        // parsed.
        parentWidget_ = ui() ? ui()->findWidget(readValue(parser)) : nullptr;
    } else if (is("setVarOnButtonPress")) {
        setVarOnButtonPress_ = readFlag(parser);
    } else if (is("drawOrder")) {
        setDrawOrder(readFloatValue(parser));
    } else if (is("highlightBackgroundAlpha")) {
        highlightBackgroundAlpha_ = readFloatValue(parser);
    } else if (is("highlightText")) {
        setBasicHighlightText(readValue(parser));
    } else if (is("highlightTextSource")) {
        parseTextSources(parser, highlightTextSource_);
    } else if (is("textAlignment")) {
        static const String names[] = {"BottomLeft", "Center", "CenterLeft", "CenterRight"};
        // The place in the list is the enumeration's number: Center is 1, CenterLeft 2 and
        // CenterRight 3, the range getTextPosition tests for.
        textAlignment_ = TextOrientation(enumFromName(readValue(parser), names, 4, 0, "TextOrientation", false));
    } else if (is("textBold")) {
        textBold_ = readFlag(parser);
    } else if (is("subMenuIndex")) {
        subMenuIndex_ = readIntValue(parser);
    } else if (is("textOffset")) {
        textOffset_ = readVector(parser);
    } else if (is("clickSound")) {
        setClickSound(readValue(parser));
    } else if (is("hoverSound")) {
        setHoverSound(readValue(parser));
    } else if (is("showHighlightInfo")) {
        showHighlightInfo_ = readFlag(parser);
    } else if (is("font")) {
        const String name = readValue(parser);
        const FontType type = fontTypeNames().nameToNum(name, true);
        // A word that names a font type sets the type and takes the file from the game rules.
        // Other words are taken as a font file and leave the type unchanged.
        if (type != FontType::None) {
            fontType_ = type;
            if (GameRules* rules = GameRules::instance())
                setFont(rules->getFontName(type));
        } else {
            setFont(name);
        }
    } else if (is("useTextBackdrop")) {
        useTextBackdrop_ = readFlag(parser);
    } else if (is("draw")) {
        draw_ = readFlag(parser);
    } else if (is("tiled")) {
        tiled_ = readFlag(parser);
    } else if (is("tiledToFit")) {
        tiledToFit_ = readFlag(parser);
    } else if (is("verifyProc")) {
        verifyProcs_.push_back(readValue(parser));
    } else if (is("blocksMouse")) {
        blocksMouse_ = readFlag(parser);
    } else if (is("alpha")) {
        alpha_ = readFloatValue(parser);
    } else if (is("subMenuTab")) {
        subMenuTab_ = readFlag(parser);
    } else if (is("highlightRedirect")) {
        highlightRedirect_ = readValue(parser);
    } else if (is("highlightProtectedZone")) {
        // The zone takes four numbers, first its position and then its size; the key's presence
        // alone switches it on.
        highlightProtectedZone_ = true;
        highlightZonePosition_ = readVector(parser);
        highlightZoneSize_ = readVector(parser);
    } else if (is("parentLinked")) {
        parentLinked_ = true;
        parentLinkOffset_ = readVector(parser);
    } else if (is("unlockName")) {
        unlockName_ = readValue(parser);
    } else if (is("ignoreRepeatedKeys")) {
        ignoreRepeatedKeys_ = readFlag(parser);
    } else if (is("showHotKey")) {
        showHotKey_ = readFlag(parser);
    } else if (is("IgnoreWidescreenCenter")) {
        ignoreWidescreenCenter_ = readFlag(parser);
    } else if (is("PartiallyIgnoreWidescreenCenter")) {
        partiallyIgnoreWidescreenCenter_ = readFlag(parser);
    } else if (is("AutoClick")) {
        // Two values follow: the user variable that must be true for the click, and the delay in
        // seconds.
        autoClick_ = readValue(parser);
        autoClickDelay_ = readFloatValue(parser);
    } else if (key == "}") {
        return true;
    } else {
        logPrint("Unknown widget parm %s\n", key.c_str());
    }
    return false;
}

void UIWidget::parseTextSources(TextParser& parser, Array<TextSourceData>& list)
{
    String token = parser.getToken(false);
    while (!token.empty()) {
        TextSourceData entry;
        entry.source = uiTextSourceNames().nameToNum(token);
        // The parser always holds one token read ahead, because only that token shows whether an
        // argument follows. "AreaName 2" stores the value 2. "AreaName Text Hi" leaves AreaName at
        // -1 and starts a Text entry with "Hi". "PlayerStat 3" stores the text "3", not a number.
        // An empty token ends the list.
        token = parser.getToken(false);
        if (textSourceTakesText(entry.source)) {
            entry.text = token;
            token = parser.getToken(false);
        } else if (isNumberToken(token)) {
            entry.value = token.toInt();
            token = parser.getToken(false);
        }
        list.push_back(std::move(entry));
    }
}

// ---- geometry ----

Vector2 UIWidget::getScreenPosition(bool raw) const
{
    Vector2 p = position_;
    if (menu_) {
        p.x += menu_->getPosition().x;
        p.y += menu_->getPosition().y;
    }
    // The layout is stretched about its middle at x 320. With a factor of 1.333, x 0 moves to
    // about -107 and x 640 to about 747, while 320 stays. Callers that pass raw get the
    // unstretched place.
    if (!raw && (ignoreWidescreenCenter_ || partiallyIgnoreWidescreenCenter_) && ui() && ui()->isWidescreenCentered())
        p.x = (p.x - 320.0f) * widescreenFactor() + 320.0f;
    // The offset is added after the stretching, so it keeps its length at each screen width.
    p.x += offset_.x;
    p.y += offset_.y;
    return p;
}

Vector2 UIWidget::getSize() const
{
    Vector2 s = size_;
    // Only the full flag widens the widget; the partial one moves it in getScreenPosition but
    // leaves its width alone.
    if (ignoreWidescreenCenter_ && ui() && ui()->isWidescreenCentered())
        s.x *= widescreenFactor();
    return s;
}

bool UIWidget::containsPoint(int x, int y) const
{
    const Vector2 p = getScreenPosition(false);
    const float fx = float(x);
    const float fy = float(y);
    // Both edges belong to the widget: at x 10 and width 20, the points 10 and 30 are both inside,
    // so two touching widgets share their common edge.
    return p.x <= fx && fx <= p.x + size_.x && p.y <= fy && fy <= p.y + size_.y;
}

bool UIWidget::isUnderPoint(int x, int y) const
{
    return isVisible(false) && containsPoint(x, y);
}

bool UIWidget::isMouseOver() const
{
    int x = 0;
    int y = 0;
    if (ui())
        ui()->getMousePosition(x, y);
    return containsPoint(x, y);
}

String UIWidget::getMenuName() const
{
    return menu_ ? menu_->getName() : String();
}

// ---- colours, textures, font, texts ----

void UIWidget::setHoverColor(const Color& c)
{
    hoverColor_ = c;
    hasHoverColor_ = true;
}

Color UIWidget::getSelectedColor() const
{
    // Black stands for "no colour set" and gives red, so a widget cannot be given black as its
    // selected colour.
    if (selectedColor_.r == 0.0f && selectedColor_.g == 0.0f && selectedColor_.b == 0.0f)
        return Color(int(ColorType::Red));
    return selectedColor_;
}

void UIWidget::setTexture(const String& name)
{
    // update methods may call this in each frame, as the trait icon's does; an unchanged name does
    // no work.
    if (name == texture_.getName())
        return;
    // The tiling flags are read at this moment, so in a block tiled and tiledToFit have to come
    // before texture to reach this call.
    texture_.set(name, tiled_ || tiledToFit_);
}

void UIWidget::setHoverTexture(const String& name)
{
    if (name == hoverTexture_.getName())
        return;
    hoverTexture_.set(name, false);
}

void UIWidget::clearTexture()
{
    texture_.clear();
}

void UIWidget::setFont(const String& name)
{
    if (name.empty())
        return;
    // The check comes before the name or the font is changed, so a refused name leaves the former
    // font in use.
    if (!UITexture::isSafePath(name)) {
        logWarning("Refused the font name %s: it leaves the asset folders\n", name.c_str());
        return;
    }
    String path = name;
    // A bare name gets the Fonts folder in front and the fnt extension behind; a name that already
    // starts with the folder, in either case, is not prefixed again.
    if (!path.startsWithNoCase("Fonts"))
        path = FileSystem::prependDirectory("Fonts", path);
    FileSystem::ensureExtension("fnt", path);
    fontName_ = path;
    font_.loadResource(path);
}

void UIWidget::setText(const String& text)
{
    text_ = text;
    text_.unescapeNewlines();
}

void UIWidget::setWideText(const UCString& text)
{
    wideText_ = text;
    wideText_.unescapeNewlines();
}

void UIWidget::setBasicHighlightText(const String& text)
{
    highlightText_ = text;
    highlightText_.unescapeNewlines();
}

Color UIWidget::textColor() const
{
    // Hovering goes before selection, and selection before the plain colour. A widget counts as
    // selected through its own flag or through its selected condition.
    if (hasHoverColor_ && ui() && ui()->isHighlightedWidget(this))
        return hoverColor_;
    if ((selectable_ && selected_) || (selectedCondition_ != UICondition::None && checkCondition(selectedCondition_)))
        return getSelectedColor();
    return color_;
}

Vector2 UIWidget::getTextPosition(const Vector2& p, const Vector2& textSize) const
{
    const int alignment = int(textAlignment_);
    const Vector2 s = getSize();
    // Without a size there is nothing to align within, so the text starts at the widget's
    // position. The text offset counts in this branch alone.
    if (alignment < 1 || alignment > 3 || s.x <= 0.0f || s.y <= 0.0f)
        return Vector2(p.x + textOffset_.x, p.y + textOffset_.y);
    Vector2 out;
    // For a widget at x 100 that is 80 wide and a text 30 wide, Center gives 100 + 40 - 15 = 125,
    // CenterLeft 100 and CenterRight 100 + 80 - 30 = 150. Vertically all three are centred.
    out.y = p.y + s.y / 2.0f - textSize.y / 2.0f;
    if (textAlignment_ == TextOrientation::Center)
        out.x = p.x + s.x / 2.0f - textSize.x / 2.0f;
    else if (textAlignment_ == TextOrientation::CenterLeft)
        out.x = p.x;
    else
        out.x = p.x + s.x - textSize.x;
    return out;
}

void UIWidget::drawText(const Vector2& p, const String& text, const Color& color, bool backdrop)
{
    ScreenDrawing* drawing = screen();
    if (!drawing)
        return;
    const Vector2 at = getTextPosition(p, drawing->getTextSize(textFont(), text));
    // The fraction is cut off, 125.7 becoming 125, so that text starts on a whole coordinate.
    const float x = float(int(at.x));
    const float y = float(int(at.y));
    drawing->drawText(textFont(), text, x, y, color, backdrop, 1.0f);
    // Bold is a second pass at the same spot with the same font, so it does not change the
    // measured size.
    if (textBold_)
        drawing->drawText(textFont(), text, x, y, color, backdrop, 1.0f);
}

void UIWidget::drawWideText(const Vector2& p, const UCString& text, const Color& color, bool backdrop)
{
    ScreenDrawing* drawing = screen();
    if (!drawing)
        return;
    const Vector2 at = getTextPosition(p, drawing->getTextSizeWide(textFont(), text));
    const float x = float(int(at.x));
    const float y = float(int(at.y));
    drawing->drawTextWide(textFont(), text, x, y, color, backdrop, 1.0f);
    if (textBold_)
        drawing->drawTextWide(textFont(), text, x, y, color, backdrop, 1.0f);
}

void UIWidget::drawWidgetText(const Vector2& p)
{
    drawText(p, text_, textColor(), useTextBackdrop_);
}

// ---- drawing ----

void UIWidget::draw()
{
    if (!isVisible(false) || !draw_)
        return;
    // This has to come before the test for something to draw: a widget that has only a text source
    // is empty until its text is built.
    updateTextSource();
    if (!texture_.isSet() && text_.empty() && wideText_.empty())
        return;
    float factor = 1.0f;
    if (isBlinkedOff()) {
        // In the off phase of a blink the colour is scaled by the intensity: 0.5 draws at half
        // brightness, and 0 or less skips the widget altogether.
        factor = blinkIntensity_;
        if (factor <= 0.0f)
            return;
    }
    const Vector2 p = getScreenPosition(false);
    // Text takes the place of the picture, and wide text goes before plain text. This path returns
    // early, so such a widget gets no glow and no hot key label here.
    if (!wideText_.empty() || !text_.empty()) {
        const Color c = textColor() * factor;
        if (!wideText_.empty())
            drawWideText(p, wideText_, c, useTextBackdrop_);
        else
            drawText(p, text_, c, useTextBackdrop_);
        return;
    }
    // A widget with no size takes the picture's at its first draw and keeps it, so later frames
    // and point tests use that size too.
    if (size_.x == 0.0f && size_.y == 0.0f)
        texture_.getSize(size_.x, size_.y);
    ScreenDrawing* drawing = screen();
    if (!drawing)
        return;
    const Vector2 s = getSize();
    const Color c = color_ * factor;
    if (hoverTexture_.isSet() && ui() && ui()->isHighlightedWidget(this))
        drawing->drawImage(hoverTexture_.getShader(), p.x, p.y, p.x + s.x, p.y + s.y, c, 1.0f, false, true, false,
                           false);
    else
        drawing->drawImage(texture_.getShader(), p.x, p.y, p.x + s.x, p.y + s.y, c, alpha_, false, true, tiled_,
                           tiledToFit_);
    if (glowCondition_ != UICondition::None && isGlowing()) {
        // A soft circle pulsing over the widget once a second or so.
        GraphicsSystem* graphics = GraphicsSystem::instance();
        TimerSystem* timer = TimerSystem::instance();
        const Shader* circle = graphics ? dynamic_cast<const Shader*>(graphics->getNamedTexture(4).getResource())
                                        : nullptr;
        const float t = timer ? float(timer->getMilliseconds()) / 1000.0f : 0.0f;
        // The sine of 2t repeats every 3.14 seconds and its negative half is cut to 0, so the glow
        // swells and fades for about 1.57 seconds and is then absent for as long.
        const float glow = std::max(0.0f, std::sin(2.0f * t));
        if (circle && glow > 0.0f)
            drawing->drawImage(circle, p.x, p.y, p.x + s.x, p.y + s.y, Color(1.0f, 1.0f, 1.0f), glow, false, true,
                               false, false);
    }
    drawHotKey();
}

bool UIWidget::getOpaqueCover(Bounds2& area) const
{
    // Kinds of widget draw in their own ways (a bar its share, a slot its
    // frame): only the plain image is known to fill its rectangle.
    if (typeid(*this) != typeid(UIWidget))
        return false;
    // What draw() shows in place of the image, or skips it for: text, a blink, a see-through alpha.
    if (!isVisible(false) || !draw_ || !text_.empty() || !wideText_.empty() ||
        getFirstTextSource() != UITextSource::None || blinkCondition_ != UICondition::None || !(alpha_ >= 1.0f))
        return false;
    // Either picture may be the one on screen, so a hover picture, where there is one, has to
    // cover as well.
    if (!ScreenDrawing::hidesWhatLiesUnder(texture_.getShader()) ||
        (hoverTexture_.isSet() && !ScreenDrawing::hidesWhatLiesUnder(hoverTexture_.getShader())))
        return false;
    const Vector2 s = getSize();
    // Written as a negation, the test also turns away a not-a-number. A picture still waiting for
    // its first draw to give it a size is no cover yet.
    if (!(s.x > 0.0f && s.y > 0.0f))
        return false;
    const Vector2 p = getScreenPosition(false);
    area = Bounds2(p.x, p.y, p.x + s.x, p.y + s.y);
    return true;
}

void UIWidget::update(float seconds)
{
    if (colorSource_ != UIColorSource::None)
        updateColorSource();
    // The parent's own position is copied, without menu or offset, because getScreenPosition adds
    // those for this widget. A parent at x 40 with a link offset of 10 puts it at 50, and a
    // position set by other means is overwritten at the next update.
    if (parentLinked_ && parentWidget_) {
        position_.x = parentWidget_->position_.x + parentLinkOffset_.x;
        position_.y = parentWidget_->position_.y + parentLinkOffset_.y;
    }
    if (!autoClick_.empty() && isVisible(false)) {
        UserVarSystemBase* vars = UserVarSystemBase::instance();
        // The time runs only while the widget is visible and the variable is true; otherwise it
        // stands still. With a delay of 2 and frames of 0.5 seconds, the press and release come in
        // the fourth such frame. refreshText sets the timer to the delay.
        if (vars && vars->getBool(autoClick_)) {
            autoClickTimer_ -= seconds;
            if (autoClickTimer_ <= 0.0f) {
                simulateClick(0, true);
                simulateClick(0, false);
            }
        }
    }
}

void UIWidget::updateTextSource()
{
    // Without a source the text set by the block or by setText stays untouched.
    if (getFirstTextSource() == UITextSource::None)
        return;
    sourceScratch_.clear();
    appendTextSourceText(textSource_, sourceScratch_);
    // Unchanged text is kept as it is, so a steady frame does not allocate.
    if (sourceScratch_ != text_)
        setText(sourceScratch_);
}

void UIWidget::refreshText(bool first)
{
    (void)first;
    // The starting value from the block is written once; later refreshes leave whatever the
    // variable holds by then.
    if (!pendingValueApplied_) {
        setUserVarValue(pendingUserVarValue_);
        pendingValueApplied_ = true;
    }
    if (!autoClick_.empty())
        autoClickTimer_ = autoClickDelay_;
}

bool UIWidget::mouseWheel(bool up)
{
    (void)up;
    return false;
}

bool UIWidget::simulateClick(int button, bool down)
{
    const Vector2 p = getScreenPosition(false);
    const Vector2 s = getSize();
    // The point pressed is the middle of the widget: at x 100 and width 50 it is 125.
    return mouseButton(button, down, int(p.x + s.x / 2.0f), int(p.y + s.y / 2.0f));
}

bool UIWidget::keyInput(int key, bool down)
{
    (void)key;
    (void)down;
    return false;
}

void UIWidget::clicked(int button, bool down, int x, int y)
{
    (void)down;
    (void)x;
    (void)y;
    if (button != 0 || !setVarOnButtonPress_ || text_.empty())
        return;
    String value = text_;
    // The variable gets the bare key, not the marked one: "$$Yes$$" is stored as "Yes".
    value.replaceAll("$$", "");
    setUserVarValue(value);
}

bool UIWidget::haveFocus() const
{
    return ui() && ui()->isFocusWidget(this);
}

String UIWidget::getItemText() const
{
    // The area-name widget tells the name of the level the player stands on.
    if (textSource_.empty() || textSource_[0].source != UITextSource::AreaName)
        return String();
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    const PlayerClient* player = front ? front->getPlayer() : nullptr;
    const World* world = World::instance();
    return player && world ? world->getLevelNameOfPosition(player->position) : String();
}

// ---- sounds ----

void UIWidget::setClickSound(const String& name)
{
    clickSound_.loadResource(name);
}

void UIWidget::setHoverSound(const String& name)
{
    hoverSound_.loadResource(name);
}

void UIWidget::playHoverSound()
{
    SoundSystem::playInterfaceSound(hoverSound_);
}

// ---- hot keys ----

int UIWidget::parseHotKey(const String& name)
{
    if (VirtualKeySystem* keys = VirtualKeySystem::instance()) {
        // Virtual keys are tried first, so a name known to both systems means the virtual key,
        // which can be mapped to other keys. Only a name not found there is looked up as a real
        // key.
        const int code = keys->findVirtualKey(name, true);
        if (code >= 0)
            return code;
    }
    return InputSystem::getKeyCode(name, false);
}

bool UIWidget::matchesHotKey(int code, bool down, int kind) const
{
    // -1 stands for no key. Releases never match, so a hot key acts once for each press.
    if ((hotKey_ == -1 && altHotKey_ == -1) || !down)
        return false;
    // Only kind 0 codes are compared with the stored keys directly; other kinds can match solely
    // through the mapping below.
    if (kind == 0 && (code == hotKey_ || code == altHotKey_))
        return true;
    VirtualKeySystem* keys = VirtualKeySystem::instance();
    if (!keys)
        return false;
    // Each key is tested for -1 on its own, since the guard above lets a widget through when just
    // one of them is set.
    return (hotKey_ != -1 && keys->isMappedTo(hotKey_, code, kind)) ||
           (altHotKey_ != -1 && keys->isMappedTo(altHotKey_, code, kind));
}

bool UIWidget::isHotKeyPressed() const
{
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    if (!front)
        return false;
    return (hotKey_ >= 0 && front->isBindingDown(hotKey_, false)) ||
           (altHotKey_ >= 0 && front->isBindingDown(altHotKey_, false));
}

String UIWidget::getKeyName(int code)
{
    String name;
    if (VirtualKeySystem* keys = VirtualKeySystem::instance())
        name = keys->getMappedKeyText(code);
    // A code with no mapped key text falls back to the name of the real key.
    if (name.empty())
        name = InputSystem::getKeyName(code);
    return name;
}

void UIWidget::drawHotKey()
{
    if (!showHotKey_ || hotKey_ == -1)
        return;
    const String name = getKeyName(hotKey_);
    const int limit = getKeyNameMaxDisplayLength();
    // A limit below 1 means no limit. A use slot returns 1, so Q is drawn there while F1 is left
    // out entirely instead of being cut short.
    if (name.empty() || (limit >= 1 && name.length() > limit))
        return;
    ScreenDrawing* drawing = screen();
    if (!drawing)
        return;
    const Vector2 p = getScreenPosition(false);
    drawing->drawText(textFont(), name, float(int(p.x) + 2), float(int(p.y)), Color(int(ColorType::White)), true, 1.0f);
}

String UIWidget::getHotKeyText(const String& action) const
{
    if (hotKey_ == -1)
        return String();
    String out = ColorSystem::getColorCode(ColorType::Cyan);
    const String key = getKeyName(hotKey_);
    if (!action.empty())
        out += LocSystem::buildKey("PressHotKeyAction", "%s %s", key.c_str(), action.c_str());
    else
        out += LocSystem::buildKey("PressHotKey", "%s", key.c_str());
    // The Pop code ends the cyan begun above, so text appended after this string returns to its
    // former colour.
    out += ColorSystem::getColorCode(ColorType::Pop);
    return out;
}

bool UIWidget::handleKey(int key, bool down, bool repeat)
{
    // A hidden widget gets no keys, neither its hot key nor typed input.
    if ((ignoreRepeatedKeys_ && repeat) || !isVisible(false))
        return false;
    // The hot key goes before typed input, so a focused widget does not also receive it as a
    // character. The block's commands run first, then onPressed, and true reports the key as used.
    if (matchesHotKey(key, down, 0)) {
        runCommands(commands_);
        onPressed();
        return true;
    }
    return haveFocus() ? keyInput(key, down) : false;
}

// ---- commands and the bound user variable ----

void UIWidget::runCommands(const Array<String>& lines)
{
    // The menu goes first; a widget outside a menu hands the lines straight to the interface.
    if (menu_)
        menu_->runCommands(lines);
    else if (ui())
        ui()->runCommands(lines);
}

void UIWidget::runCommand(const String& line)
{
    if (menu_)
        menu_->processCommand(line);
    else if (ui())
        ui()->executeCommand(line);
}

bool UIWidget::verify() const
{
    CommandSystem* commands = CommandSystem::instance();
    // All the named checks have to pass. A widget without any passes even when there is no command
    // system; one with a check then fails.
    for (const String& name : verifyProcs_) {
        if (!commands || !commands->verify(name))
            return false;
    }
    return true;
}

void UIWidget::bindUserVar(const String& name, const String& value)
{
    userVar_.bind(name, String());
    pendingUserVarValue_ = value;
    // The value is only noted here, for refreshText to write. An empty value raises no request, so
    // the variable keeps what it holds.
    if (!value.empty())
        pendingValueApplied_ = false;
}

String UIWidget::getUserVarValue() const
{
    return userVar_.isValid(false) ? userVar_.getString() : String();
}

void UIWidget::setUserVarValue(const String& text)
{
    // An unbound widget ignores the write, so callers such as clicked need not test for a variable
    // first.
    if (userVar_.isValid(false) && UserVarSystemBase::instance())
        userVar_.setString(text);
}

// ---- text sources ----

void UIWidget::addTextSource(UITextSource source, int value, const String& text)
{
    // Despite the plain name, this feeds the highlight text; addTextSourceToText feeds the text
    // the widget draws.
    highlightTextSource_.push_back(TextSourceData{source, value, text});
}

void UIWidget::addTextSourceToText(UITextSource source, int value, const String& text)
{
    textSource_.push_back(TextSourceData{source, value, text});
}

UITextSource UIWidget::getFirstTextSource() const
{
    // The first entry speaks for the whole list: if it is None, updateTextSource builds nothing,
    // whatever follows it.
    return textSource_.empty() ? UITextSource::None : textSource_[0].source;
}

bool UIWidget::hasHighlightTextSources() const
{
    return !highlightTextSource_.empty() && highlightTextSource_[0].source != UITextSource::None;
}

String UIWidget::buildTextSourceText(const Array<TextSourceData>& list)
{
    String out;
    appendTextSourceText(list, out);
    return out;
}

void UIWidget::appendTextSourceText(const Array<TextSourceData>& list, String& out)
{
    // The pieces are joined in list order with nothing between them, so spaces have to be part of
    // a Text entry. Text already in out is kept; callers that want a fresh result clear it first.
    for (const TextSourceData& entry : list) {
        // A fixed text is its own argument; taken as it is, it costs no copy each frame.
        if (entry.source == UITextSource::Text)
            out += entry.text;
        else if (entry.source == UITextSource::TradeRequest)
            appendTradeRequest(out);
        else
            out += getTextSourceText(entry.source, entry.value, entry.text);
    }
}

String UIWidget::getFirstTextSourceText() const
{
    return textSource_.empty() ? String() : textSource_[0].text;
}

// ---- order ----

void UIWidget::setDrawOrder(float order)
{
    // The new order has to be stored before the menu is asked to place the widget again. Without a
    // menu there is nothing to sort yet.
    drawOrder_ = order;
    if (menu_)
        menu_->resortWidget(this);
}
