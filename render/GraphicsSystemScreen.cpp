// The graphics system's screen layer: the fonts it loads at start-up, the
// 2-D state of the frame's last steps and the frame counters, drawn through
// ScreenDrawing; the loading screen and the model preview, drawn at once
// outside the frame loop.

#include "render/GraphicsSystem.h"

#include <algorithm>
#include <cmath>

#include "foundation/DebugSystem.h"
#include "platform/InputSystem.h"
#include "render/ConsolePanel.h"
#include "render/GLStateCache.h"
#include "render/ModelSurfaces.h"
#include "render/ScreenDrawing.h"
#include "render/Shader.h"
#include "render/SurfaceBatch.h"
#include "render/TextureResource.h"
#include "render/model/ModelResource.h"
#include "rules/GameRules.h"
#include "ui/UISystem.h"

namespace {

// The seven fonts of the named handles, in their order.
const FontType namedFonts[] = {FontType::Default,          FontType::SmallDefault,      FontType::LargeDefault,
                               FontType::VeryLargeDefault, FontType::VeryLargeDefault2, FontType::VeryLargeDefault3,
                               FontType::VeryLargeDefault4};

}

// The screen drawing draws through the frame's one state cache and batch,
// so it lives exactly as long as the batch does.
struct GraphicsSystem::ScreenLayer {
    ScreenDrawing screen;

    ScreenLayer(SurfaceBatch& batch, GLStateCache& cache) : screen(batch, cache) {}
};

ScreenDrawing* GraphicsSystem::getScreenDrawing() const
{
    return screenLayer_ ? &screenLayer_->screen : nullptr;
}

void GraphicsSystem::drawDebugLine3D(const Vector3& from, const Vector3& to, const Color& color)
{
    if (ScreenDrawing* screen = getScreenDrawing())
        screen->drawLine3D(from, to, 1.0f, color, ScreenDrawing::solidLine);
}

void GraphicsSystem::createScreenLayer()
{
    destroyScreenLayer();
    if (!batch_)
        return;
    screenLayer_ = new ScreenLayer(*batch_, stateCache_);
    for (int i = 0; i < 7; ++i)
        screenLayer_->screen.setFont(namedFonts[i], namedHandles_[i]);
}

void GraphicsSystem::destroyScreenLayer()
{
    delete screenLayer_;
    screenLayer_ = nullptr;
}

void GraphicsSystem::loadFonts()
{
    GameRules* rules = GameRules::instance();
    if (!rules || !ResourceManager::instance())
        return;
    for (int i = 0; i < 7; ++i)
        namedHandles_[i].loadResource(rules->getFontName(namedFonts[i]));
}

void GraphicsSystem::begin2D()
{
    if (!screenLayer_)
        return;
    fillScreenSettings();
    screenLayer_->screen.begin2D();
}

void GraphicsSystem::fillScreenSettings()
{
    if (!screenLayer_)
        return;
    ScreenSettings& settings = screenLayer_->screen.settings;
    settings.screenWidth = screenWidth_;
    settings.screenHeight = screenHeight_;
    settings.higherResFonts = higherResFontsVar_.isValid(false) && higherResFontsVar_.getBool();
    settings.whiteTexture = getWhiteTextureName();
    if (UISystem* ui = UISystem::instance()) {
        settings.widescreenCentered = ui->isWidescreenCentered();
        settings.spaceBetweenTextLines = ui->getSettings().spaceBetweenTextLines;
        // The pointer maps to the interface the way the interface is drawn.
        if (InputSystem* input = InputSystem::instance())
            input->setWidescreenCentered(settings.widescreenCentered);
    }
}

int GraphicsSystem::getRowsUnderInterface()
{
    interfaceCovers_.clear();
    runFrameSystem(frameSystems_.getOpaqueInterfaceCovers, interfaceCovers_);
    if (!screenLayer_ || interfaceCovers_.empty())
        return 0;
    // Mapped as this frame's interface will be drawn.
    fillScreenSettings();
    const ScreenDrawing& screen = screenLayer_->screen;
    int rows = 0;
    for (const Bounds2& cover : interfaceCovers_) {
        // In the view's -1..1, y up.
        const Vector3 lowerLeft = screen.uiToScreen(cover.minX, cover.maxY);
        const Vector3 upperRight = screen.uiToScreen(cover.maxX, cover.minY);
        if (!(lowerLeft.x <= -1.0f && upperRight.x >= 1.0f && lowerLeft.y <= -1.0f))
            continue;
        // Only rows the rectangle covers whole: the centre of each lies well inside it.
        const float covered = std::floor((std::min(upperRight.y, 1.0f) + 1.0f) * 0.5f * viewHeight_);
        if (covered >= 1.0f)
            rows = std::max(rows, int(covered));
    }
    return rows;
}

void GraphicsSystem::drawFps(float frameSeconds)
{
    fpsClock_ += double(frameSeconds);
    // An open console covers the top of the screen: the rate goes below it, never over its lines.
    const DebugSystem* console = DebugSystem::instance();
    const float y = console && console->isShown() ? console_panel::panelBottom + 4.0f : 10.0f;
    if (screenLayer_ && fpsVar_.isValid(false))
        screenLayer_->screen.drawFps(fpsVar_.getInt(), smoothFpsVar_.getFloat(), fpsClock_, frameSeconds * 1000.0f, y);
}

void GraphicsSystem::drawBps()
{
    if (screenLayer_ && bpsVar_.isValid(false))
        screenLayer_->screen.drawBps(bpsVar_.getBool());
}

// ---- the loading screen and the model preview ----

namespace {

// The loading-screen image among the named textures (TextureNameLoadingScreen).
constexpr int loadingScreenHandle = 29;

}

void GraphicsSystem::setViewportAtUIPoint(const Vector2& point)
{
    const float w = float(screenWidth_);
    const float h = float(screenHeight_);
    if (w <= 0.0f || h <= 0.0f)
        return;
    // The vertical UI coordinate scales by width / 640 like the horizontal one, as on a 4:3 screen.
    const float x = (point.x * w / ScreenDrawing::uiWidth - w / 2.0f) * (viewWidth_ / w) + viewX_;
    const float y = (h / 2.0f - w / ScreenDrawing::uiWidth * point.y) * (viewHeight_ / h) + viewY_;
    setViewport(x, y, viewWidth_, viewHeight_, false);
}

void GraphicsSystem::drawLoadingScreen()
{
    const ResourceHandle& image = namedHandles_[loadingScreenHandle];
    if (!screenLayer_ || !image.isLoaded())
        return;
    const auto* shader = dynamic_cast<const Shader*>(resolveHandle(image));
    const TextureResource* texture = getTextureResource(image);
    if (!shader || !texture)
        return;
    loadingScreenShown_ = true;
    acquireContext(false);
    clearBuffers();
    clearRenderSurfaces();
    begin2D();
    // The interface's scale of the picture; without the interface, or with
    // no scale set, the picture keeps its own size.
    const UISystem* ui = UISystem::instance();
    const float uiScale = ui ? ui->getSettings().loadingScreenScale : 0.0f;
    const float scale = uiScale > 0.0f ? uiScale : 1.0f;
    const float w = float(texture->width()) * scale;
    const float h = float(texture->height()) * scale;
    const float x1 = w < ScreenDrawing::uiWidth ? ScreenDrawing::uiWidth / 2.0f - w / 2.0f : 0.0f;
    const float x2 = w < ScreenDrawing::uiWidth ? ScreenDrawing::uiWidth / 2.0f + w / 2.0f : ScreenDrawing::uiWidth;
    const float y1 = h < ScreenDrawing::uiHeight ? ScreenDrawing::uiHeight / 2.0f - h / 2.0f : 0.0f;
    const float y2 = h < ScreenDrawing::uiHeight ? ScreenDrawing::uiHeight / 2.0f + h / 2.0f : ScreenDrawing::uiHeight;
    screenLayer_->screen.drawImage(shader, x1, y1, x2, y2, Color(0), 1.0f, false, false, false, false);
    drawLoadingCaption();
    drawSurfaces();
    swapBuffers();
    releaseContext();
}

void GraphicsSystem::warmUpFirstGameFrame(float frameSeconds)
{
    gameWarmUpDue_ = false;
    // What the level and the first replicas asked for is loaded and uploaded
    // first, and what the drawing itself asks for after it: the loader's
    // uploads would otherwise stall the first frames shown.
    ResourceManager* resources = ResourceManager::instance();
    if (resources)
        resources->waitForLoadQueue();
    acquireContext(false);
    // The whole frame as the next one will draw it, the interface included,
    // its models in every pass a fade takes them through.
    if (modelDrawing_)
        modelDrawing_->settings.allPasses = true;
    drawFrameHeld(frameSeconds, false);
    if (modelDrawing_)
        modelDrawing_->settings.allPasses = false;
    // Nothing of it reaches the screen: the last picture stays in front and
    // the back buffer is cleared. A software rasteriser draws what was queued
    // only when asked to finish, so it is asked here, not by the next swap.
    stateCache_.setColorMask(true, false);
    stateCache_.setDepthMask(true, false);
    clearBuffers();
    gl().Finish();
    releaseContext();
    if (resources)
        resources->waitForLoadQueue();
}

void GraphicsSystem::drawLoadingCaption()
{
    if (!screenLayer_)
        return;
    // A quick tip of the interface; without the interface there is none to show.
    const UISystem* ui = UISystem::instance();
    const String tip = ui ? ui->getRandomQuickTip() : String();
    if (tip.empty())
        return;
    ScreenDrawing& screen = screenLayer_->screen;
    const Vector2 size = screen.getTextSize(FontType::SmallDefault, tip);
    screen.drawText(FontType::SmallDefault, tip, ScreenDrawing::uiWidth / 2.0f - size.x / 2.0f, 440.0f, Color(0), true,
                    1.0f);
}

void GraphicsSystem::drawModelPreview(const ResourceHandle& model, const Vector2& topLeft, const Vector2& size,
                                      int direction, float scale)
{
    // A record that never loaded has no model to show (asking it for one would end the program).
    ResourceManager* manager = ResourceManager::instance();
    ResourceData record;
    if (!manager || !model.isValid() || !manager->getRecord(model.getIndex(), record) || !record.loaded ||
        !dynamic_cast<const ModelResource*>(record.resource))
        return;
    const Position3 target;
    setCamera(target, target + getCameraOffset(1.0f, true), 1.0f, true);
    setViewportAtUIPoint(Vector2(topLeft.x + size.x / 2.0f, topLeft.y + size.y / 2.0f));
    clearDepthBuffer();
    stateCache_.setDepthTest(true, false);
    stateCache_.setDepthMask(true, false);
    clearRenderSurfaces();
    // The model stands at the origin, turned to the direction, fully lit.
    auto* resource = static_cast<ModelResource*>(record.resource);
    if (modelDrawing_) {
        ModelPlacement placement;
        placement.model = resource;
        placement.skin = resource->getSkin();
        Vector3 forward, right, up;
        Math::getDirectionAxes(forward, right, up, GridDirection(std::clamp(direction, 0, 7)));
        placement.rotation.setRow(0, forward);
        placement.rotation.setRow(1, right);
        placement.rotation.setRow(2, up);
        placement.facing = std::clamp(direction, 0, 7);
        placement.scale = scale;
        placement.fullyLit = true;
        modelDrawing_->addModel(placement);
    }
    drawSurfaces();
    setViewport(viewX_, viewY_, viewWidth_, viewHeight_, false);
    begin2D();
}
