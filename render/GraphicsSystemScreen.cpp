// The graphics system's screen layer: the fonts it loads at start-up, the
// 2-D state of the frame's last steps and the frame counters, drawn through
// ScreenDrawing.

#include "render/GraphicsSystem.h"

#include "platform/InputSystem.h"
#include "render/GLStateCache.h"
#include "render/ScreenDrawing.h"
#include "render/SurfaceBatch.h"
#include "rules/GameRules.h"
#include "ui/UISystem.h"

namespace {

// The seven fonts of the named handles, in their order.
const FontType namedFonts[] = {FontType::Default,           FontType::SmallDefault,      FontType::LargeDefault,
                               FontType::VeryLargeDefault,  FontType::VeryLargeDefault2, FontType::VeryLargeDefault3,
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
    ScreenSettings& settings = screenLayer_->screen.settings;
    settings.screenWidth = screenWidth_;
    settings.screenHeight = screenHeight_;
    settings.higherResFonts = higherResFontsVar_.isValid(false) && higherResFontsVar_.getBool();
    if (UISystem* ui = UISystem::instance()) {
        settings.widescreenCentered = ui->isWidescreenCentered();
        settings.spaceBetweenTextLines = ui->getSettings().spaceBetweenTextLines;
        // The pointer maps to the interface the way the interface is drawn.
        if (InputSystem* input = InputSystem::instance())
            input->setWidescreenCentered(settings.widescreenCentered);
    }
    screenLayer_->screen.begin2D();
}

void GraphicsSystem::drawFps(float frameSeconds)
{
    fpsClock_ += double(frameSeconds);
    if (screenLayer_ && fpsVar_.isValid(false))
        screenLayer_->screen.drawFps(fpsVar_.getInt(), smoothFpsVar_.getFloat(), fpsClock_, frameSeconds * 1000.0f);
}

void GraphicsSystem::drawBps()
{
    if (screenLayer_ && bpsVar_.isValid(false))
        screenLayer_->screen.drawBps(bpsVar_.getBool());
}
