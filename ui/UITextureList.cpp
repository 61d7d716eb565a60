/*
 * Shows a folder's textures or models as one scrolling column and writes the name of the picked or
 * hovered one into user variables. fill reads the folder named by userVar_ into elements_, and
 * runs again on a refresh or when that variable changes. Drawing and mouse lookup share
 * getFirstVisible, getLastVisible and the same row step, so the row under the pointer is the row
 * that is drawn there.
 */
#include "ui/UITextureList.h"

#include <algorithm>

#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/TextParser.h"
#include "render/GraphicsSystem.h"
#include "render/Shader.h"
#include "render/ShaderSystem.h"
#include "render/model/ModelFiles.h"
#include "render/model/ModelResource.h"
#include "ui/UIMenu.h"
#include "ui/UIScrollBar.h"
#include "ui/UISystem.h"

namespace {

UISystem* ui()
{
    return UISystem::instance();
}

bool lessNoCase(const String& a, const String& b)
{
    return a.compareNoCase(b) < 0;
}

// The first frame's radius of a model's first animation; 0 when it has none loaded.
float firstFrameRadius(const ResourceHandle& handle)
{
    // A handle without a model behind it ends here with 0, which modelScale turns into an
    // unchanged size.
    const auto* model = dynamic_cast<const ModelResource*>(handle.getResource());
    if (!model || model->getNumAnimations() < 1)
        return 0.0f;
    const Animation* animation = model->getAnimation(0);
    const AnimationResource* frames = animation ? animation->getAnimationResource() : nullptr;
    return frames ? frames->getFrameRadius(0) : 0.0f;
}

}

UITextureList::UITextureList()
{
    outline_.set("Textures/skillOutline.tga", false);
    canClick_ = true;
}

bool UITextureList::parseParm(const String& key, TextParser& parser)
{
    auto is = [&key](const char* name) { return key.compareNoCase(name) == 0; };
    if (is("elementSize")) {
        elementSize_ = readVector(parser);
    } else if (is("textureUserVar")) {
        textureUserVar_.bind(readValue(parser), String());
    } else if (is("textureUserVarAlt")) {
        textureUserVarAlt_.bind(readValue(parser), String());
    } else if (is("highlightUserVar")) {
        highlightUserVar_.bind(readValue(parser), String());
    } else if (is("useModels")) {
        useModels_ = readFlag(parser);
    } else if (is("autoScaleModelSize")) {
        autoScaleModelSize_ = readFloatValue(parser);
    } else {
        return UIWidget::parseParm(key, parser);
    }
    return false;
}

void UITextureList::addedToMenu()
{
    if (!menu_)
        return;
    scrollBar_ = new UIScrollBar();
    scrollBar_->setBounds(position_, size_);
    scrollBar_->setDrawOrder(drawOrder_ + 1.0f);
    scrollBar_->setHideIfNotNeeded(true);
    scrollBar_->setParentWidget(this);
    menu_->addWidget(scrollBar_);
}

// scrollBar_ is a plain pointer, so it is dropped when the bar is the widget to forget; the
// methods that use it test for null.
void UITextureList::forgetParentWidget(const UIWidget* widget)
{
    UIWidget::forgetParentWidget(widget);
    if (scrollBar_ == widget)
        scrollBar_ = nullptr;
}

void UITextureList::setVisible(bool visible)
{
    UIWidget::setVisible(visible);
    if (scrollBar_)
        scrollBar_->setVisible(visible);
}

// Only whole rows count: a list 230 high with a step of 50 has 4.
int UITextureList::getVisibleElements() const
{
    const float step = elementSize_.y + elementGap;
    return elementSize_.y > 0.0f ? int(size_.y / step) : 0;
}

int UITextureList::getFirstVisible() const
{
    return scrollBar_ ? std::max(scrollBar_->getPosition(), 0) : 0;
}

// The index is inclusive and limited by the list: from row 2 with 4 visible and 5 elements, it is
// min(5, 4) = 4. An empty list gives -1, so draw's loop does not run.
int UITextureList::getLastVisible() const
{
    return std::min(getFirstVisible() + getVisibleElements() - 1, int(elements_.size()) - 1);
}

// Gives the element under a screen position, or -1. The gap below a row belongs to that row. With
// a step of 50, a point 120 below the top and first visible row 3, the result is 2 + 3 = 5.
int UITextureList::elementAt(int x, int y) const
{
    (void)x;
    if (elementSize_.y <= 0.0f)
        return -1;
    const float d = float(y) - getScreenPosition(false).y;
    // Tested before the cast, which rounds towards zero and would turn a point just above the list
    // into its first row.
    if (d < 0.0f)
        return -1;
    const int index = int(d / (elementSize_.y + elementGap)) + getFirstVisible();
    return index > getLastVisible() ? -1 : index;
}

// Only shrinks: with a limit of 50, radius 100 gives 0.5 and radius 25 stays at 1. A limit of 0 or
// less turns scaling off.
float UITextureList::modelScale(float radius, float autoScaleModelSize)
{
    if (autoScaleModelSize > 0.0f && radius > autoScaleModelSize)
        return autoScaleModelSize / radius;
    return 1.0f;
}

// Rebuilds the list from scratch. A folder that is refused, or holds nothing, leaves it empty, and
// the scroll bar still gets its new range.
void UITextureList::fill()
{
    elements_.clear();
    // Stored exactly as the variable has it, since update compares the two; a tidied copy would
    // differ each time and refill the list on each update.
    subFolder_ = userVar_.isValid(false) ? userVar_.getString() : String();
    // No separator is added, so the variable brings its own leading slash: "/Walls/" becomes
    // "Textures/Walls/", and the step below takes off the last slash because paths are joined with
    // one later.
    folder_ = String(useModels_ ? "Models" : "Textures") + subFolder_;
    if (!folder_.empty() && folder_.back() == '/')
        folder_.pop_back();
    Array<String> names;
    FileSystem* files = FileSystem::instance();
    if (!UITexture::isSafePath(folder_)) {
        logWarning("Refused the texture list folder %s: it leaves the asset folders\n", folder_.c_str());
    } else if (files) {
        files->listFiles(folder_, useModels_ ? "mdl" : "ctx", names, 0, false, false, false, false);
        if (!useModels_)
            if (ShaderSystem* shaders = ShaderSystem::instance())
                shaders->listShadersInFolder(folder_, names);
    }
    // Ignores case, so "brick" comes before "Stone" and after "Arch".
    std::sort(names.begin(), names.end(), lessNoCase);
    ResourceManager* resources = ResourceManager::instance();
    for (const String& name : names) {
        TextureListElement element;
        element.name = name;
        const String path = folder_ + "/" + name;
        if (useModels_) {
            if (resources)
                resources->acquireResource(path, element.handle);
        } else {
            ShaderSystem::lookUpShader(path, element.handle, int(ShaderKind::Ground));
        }
        elements_.push_back(std::move(element));
    }
    if (scrollBar_)
        scrollBar_->setRange(int(elements_.size()), getVisibleElements());
}

void UITextureList::refreshText(bool first)
{
    UIWidget::refreshText(first);
    fill();
}

// Prefers the name the resource manager has on record for the handle; an index outside the list
// gives an empty string.
String UITextureList::resourceName(int index) const
{
    if (index < 0 || size_t(index) >= elements_.size())
        return String();
    const ResourceHandle& handle = elements_[size_t(index)].handle;
    ResourceData record;
    ResourceManager* resources = ResourceManager::instance();
    if (handle.isValid() && resources && resources->getRecord(handle.getIndex(), record))
        return record.name;
    // Without a resource the element still answers with the name it was listed under.
    return folder_ + "/" + elements_[size_t(index)].name;
}

void UITextureList::update(float seconds)
{
    (void)seconds;
    const String wanted = userVar_.isValid(false) ? userVar_.getString() : String();
    if (wanted != subFolder_)
        fill();
    // The highlight variable is written only while the pointer is on an element, and keeps its
    // last value after it leaves.
    if (!highlightUserVar_.isValid(false) || !isVisible(false) || !isMouseOver() || !ui())
        return;
    int mx = 0;
    int my = 0;
    ui()->getMousePosition(mx, my);
    const int index = elementAt(mx, my);
    if (index >= 0)
        highlightUserVar_.setString(resourceName(index));
}

void UITextureList::clicked(int button, bool down, int x, int y)
{
    if (!down || !isVisible(false))
        return;
    const int index = elementAt(x, y);
    if (index < 0)
        return;
    // Button 0 sets the main variable and button 1 the alternative one; without a bound variable
    // the click has no effect.
    if (button == 0 && textureUserVar_.isValid(false))
        textureUserVar_.setString(resourceName(index));
    else if (button == 1 && textureUserVarAlt_.isValid(false))
        textureUserVarAlt_.setString(resourceName(index));
}

void UITextureList::draw()
{
    if (!isVisible(false))
        return;
    ScreenDrawing* drawing = screen();
    GraphicsSystem* graphics = GraphicsSystem::instance();
    // Stays -1 when nothing is hovered, which matches no index in the loop.
    int hovered = -1;
    if (isMouseOver() && ui()) {
        int mx = 0;
        int my = 0;
        ui()->getMousePosition(mx, my);
        hovered = elementAt(mx, my);
    }
    const Vector2 p = getScreenPosition(false);
    const Vector2 e = elementSize_;
    const int first = getFirstVisible();
    const int last = getLastVisible();
    const Color white(1.0f, 1.0f, 1.0f);
    for (int index = first; index <= last; ++index) {
        const TextureListElement& element = elements_[size_t(index)];
        const float x = p.x;
        const float y = p.y + float(index - first) * (e.y + elementGap);
        if (!useModels_) {
            const auto* shader = dynamic_cast<const Shader*>(element.handle.getResource());
            if (drawing && shader)
                drawing->drawImage(shader, x, y, x + e.x, y + e.y, white, 1.0f, false, true, false, false);
            // Drawn after the image, so the outline lies on top of it.
            if (drawing && index == hovered && outline_.getShader())
                drawing->drawImage(outline_.getShader(), x, y, x + e.x, y + e.y, white, 1.0f, false, true, false,
                                   false);
            continue;
        }
        float previewX = x;
        if (ui() && ui()->isWidescreenCentered() && graphics && graphics->getScreenHeight() > 0) {
            const float aspect = float(graphics->getScreenWidth()) / float(graphics->getScreenHeight());
            // Pulls the preview's x towards the centre at 320 by the ratio of the screen's aspect
            // to 4:3. At 1920 by 1080 that ratio is 4/3, so x 80 becomes -240 / (4/3) + 320 = 140.
            // The height test above keeps the aspect from dividing by zero.
            previewX = (x - 320.0f) / (aspect / (4.0f / 3.0f)) + 320.0f;
        }
        if (graphics)
            graphics->drawModelPreview(element.handle, Vector2(previewX, y), e, modelDirection_,
                                       modelScale(firstFrameRadius(element.handle), autoScaleModelSize_));
        // Models have no outline; the hovered one is marked by its name turning green.
        if (drawing)
            drawing->drawText(textFont(), element.name, x, y,
                              Color(int(index == hovered ? ColorType::Green : ColorType::White)), false, 1.0f);
    }
}
