// The frame: its fixed order, the per-frame settings step and the world's
// visible cells.

#include <algorithm>
#include <cmath>

#include "editor/Editor.h"
#include "foundation/LogSystem.h"
#include "foundation/Profiler.h"
#include "foundation/ResourceManager.h"
#include "platform/InputSystem.h"
#include "platform/SystemInfo.h"
#include "render/GLFunctions.h"
#include "render/GraphicsSystem.h"
#include "render/LightingSystem.h"
#include "render/ModelSurfaces.h"
#include "render/Shader.h"
#include "render/TextureResource.h"
#include "rules/GameRules.h"
#include "world/Level.h"
#include "world/World.h"

namespace {

[[maybe_unused]] const char* glErrorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM:
        return "invalid enum";
    case GL_INVALID_VALUE:
        return "invalid value";
    case GL_INVALID_OPERATION:
        return "invalid operation";
    case GL_STACK_OVERFLOW:
        return "stack overflow";
    case GL_STACK_UNDERFLOW:
        return "stack underflow";
    case GL_OUT_OF_MEMORY:
        return "out of memory";
    case 0x0507:
        return "context lost";
    default:
        return "unknown error";
    }
}

}

void GraphicsSystem::drawFrame(float frameSeconds)
{
    // This thread keeps the context current between frames; a thread that
    // waits for it gets it here even on a frame that draws nothing.
    drawingThread_ = currentThread();
    handOverContext(true);
    // A minimised renderer draws nothing at all; nor does one without a display.
    SystemInfo* info = SystemInfo::instance();
    if ((info && info->isMinimized()) || fullScreenSuspended_ || !initialised_ || !displayReady_)
        return;
    const bool gameStarted = askFrameSystem(frameSystems_.isGameStarted, false);
    const bool uiBusy = askFrameSystem(frameSystems_.isUiBusy, false);
    if (!gameStarted)
        gameWarmUpDue_ = true;
    // The loading screen stays on screen until the game has started.
    if (uiBusy && loadingScreenShown_ && !gameStarted)
        return;
    // A game's first frame is drawn once unseen, behind what the start shows,
    // so that the first frame shown pays none of the driver's first-use work.
    if (gameStarted && gameWarmUpDue_) {
        warmUpFirstGameFrame(frameSeconds);
        return;
    }
    loadingScreenShown_ = false;

    Profiler* profiler = Profiler::instance();
    if (profiler)
        profiler->beginSection(ProfilerSection::Rend);
    acquireContext(false);
    drawFrameHeld(frameSeconds);
    releaseContext();
    if (profiler)
        profiler->endSection(ProfilerSection::Rend);
    if (contextLost_) {
        contextLost_ = false;
        // A copy: the way back may take down the client that installed it.
        const std::function<void()> back = frameSystems_.returnToMainMenu;
        runFrameSystem(back);
    }

    printTextureUsage();
    if (isScreenshotKeyPressed())
        takeScreenshot();
}

void GraphicsSystem::drawFrameHeld(float frameSeconds, bool present)
{
    const GLFunctions& g = gl();
    updateFiltering();
    updateTextEvents(frameSeconds);
    g.DrawBuffer(GL_BACK);
    g.Enable(GL_TEXTURE_2D);
    clearRenderSurfaces();
    checkGLErrors("settings");

    draw3DScene(frameSeconds);
    checkGLErrors("3-D scene");

    runFrameSystem(frameSystems_.drawEditors);
    draw2DLayer(frameSeconds);
    checkGLErrors("2-D layer");

    g.BindTexture(GL_TEXTURE_2D, 0);
    if (present) {
        swapBuffers();
        ++presentedFrames_;
    }
    checkGLErrors("buffer swap", true);
}

void GraphicsSystem::draw3DScene(float frameSeconds)
{
    worldRowsLeftOut_ = 0;
    colourClearSkipped_ = false;
    runFrameSystem(frameSystems_.updateWorldMap);
    if (askFrameSystem(frameSystems_.isWorldMapOpen, false)) {
        runFrameSystem(frameSystems_.drawWorldMap);
        return;
    }
    const float zoom = getZoom(false);
    if (askFrameSystem(frameSystems_.hasFullScreenMenu, false) ||
        askFrameSystem(frameSystems_.isAreaEditorActive, false)) {
        setPlayerCamera(zoom, true, false);
        clearBuffers();
        return;
    }

    const bool gameStarted = askFrameSystem(frameSystems_.isGameStarted, false);
    // Before the first game a busy interface keeps the previous picture under it.
    const bool keepPicture = !gameStarted && askFrameSystem(frameSystems_.isUiBusy, false);
    setPlayerCamera(zoom, false, false);
    // Where the ground will hide every pixel, clearing the colours is fill for nothing.
    colourClearSkipped_ = !keepPicture && gameStarted && groundCoversView();
    if (colourClearSkipped_)
        gl().Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    else if (!keepPicture)
        clearBuffers();
    if (!gameStarted)
        return;
    // The rows an opaque strip of the interface will hide need no world;
    // the bloom reads a few of them for the rows above, so those are drawn.
    worldRowsLeftOut_ = std::max(0, getRowsUnderInterface() - getBloomReachRows());
    if (worldRowsLeftOut_ > 0)
        scissorWorld(worldRowsLeftOut_);
    drawWorld(frameSeconds);
    runFrameSystem(frameSystems_.drawEntities);
    runFrameSystem(frameSystems_.drawEffects);
    drawSurfaces();
    // The bloom draws its small square into the bottom corner.
    if (worldRowsLeftOut_ > 0)
        gl().Disable(GL_SCISSOR_TEST);
    drawBloom();
    if (getShowCollisionGrid() != 0)
        drawCollisionGrid(false);
    if (getShowSightCollisionGrid() != 0)
        drawCollisionGrid(true);
    if (getShowSightGrid() != 0)
        drawSightGrid();
    runFrameSystem(frameSystems_.drawMiniMap);
}

void GraphicsSystem::scissorWorld(int rowsLeftOut)
{
    const GLint x = GLint(std::lround(viewX_));
    const GLint y = GLint(std::lround(viewY_));
    const GLsizei width = GLsizei(std::lround(viewWidth_));
    const GLsizei height = GLsizei(std::lround(viewHeight_));
    gl().Enable(GL_SCISSOR_TEST);
    gl().Scissor(x, y + rowsLeftOut, width, std::max(0, height - rowsLeftOut));
}

void GraphicsSystem::draw2DLayer(float frameSeconds)
{
    begin2D();
    // Names, bars and floating texts hang over the figures of the world: not
    // over a map, a full-screen menu or the editor that hides them (the same
    // tests that keep the world from being drawn).
    const bool worldShown = askFrameSystem(frameSystems_.isGameStarted, false) &&
                            !askFrameSystem(frameSystems_.isWorldMapOpen, false) &&
                            !askFrameSystem(frameSystems_.hasFullScreenMenu, false) &&
                            !askFrameSystem(frameSystems_.isAreaEditorActive, false);
    if (worldShown)
        runFrameSystem(frameSystems_.drawEntityOverlays);
    runFrameSystem(frameSystems_.drawHelpBottom, frameSeconds);
    drawTextEvents(1, frameSeconds);
    runFrameSystem(frameSystems_.updateAndDrawUi, frameSeconds);
    drawTextEvents(0, frameSeconds);
    runFrameSystem(frameSystems_.drawConsole);
    runFrameSystem(frameSystems_.drawHelpTop, frameSeconds);
    drawFps(frameSeconds);
    drawBps();
    if (frameSystems_.drawHeldWidget)
        frameSystems_.drawHeldWidget();
    else
        drawStandInCursor();
}

void GraphicsSystem::drawStandInCursor()
{
    // Where no cursor image exists an arrow stands in, so that a picture of the
    // window shows where the pointer is. Only with software cursors: otherwise the
    // platform shows the cursor itself.
    if (!uiHardwareCursorVar_.isValid(false))
        uiHardwareCursorVar_.bind("ui_hardwareCursor", "1");
    InputSystem* input = InputSystem::instance();
    if (cursorHidden_ || !input || uiHardwareCursorVar_.getBool())
        return;
    int x = 0;
    int y = 0;
    input->getMousePosition(&x, &y);
    const GLFunctions& g = gl();
    g.MatrixMode(GL_PROJECTION);
    g.LoadIdentity();
    g.Ortho(0.0, double(InputSystem::screenWidth), double(InputSystem::screenHeight), 0.0, -1.0, 1.0);
    g.MatrixMode(GL_MODELVIEW);
    g.LoadIdentity();
    g.Disable(GL_TEXTURE_2D);
    // Through the cache, so the next frame's state is what the cache believes.
    stateCache_.setDepthTest(false, false);
    stateCache_.setBlend(false, GL_ONE, GL_ZERO, false);
    // A white arrow with a black rim, its point at the pointer.
    const float fx = float(x);
    const float fy = float(y);
    g.Begin(GL_TRIANGLES);
    g.Color4f(0.0f, 0.0f, 0.0f, 1.0f);
    g.Vertex3f(fx - 1.0f, fy - 2.0f, 0.0f);
    g.Vertex3f(fx - 1.0f, fy + 19.0f, 0.0f);
    g.Vertex3f(fx + 14.0f, fy + 13.0f, 0.0f);
    g.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    g.Vertex3f(fx, fy, 0.0f);
    g.Vertex3f(fx, fy + 16.0f, 0.0f);
    g.Vertex3f(fx + 11.0f, fy + 11.0f, 0.0f);
    g.End();
    stateCache_.setDepthTest(true, false);
    g.Enable(GL_TEXTURE_2D);
}

void GraphicsSystem::checkGLErrors(const char* stage, bool endOfFrame)
{
#ifdef NDEBUG
    // A release build asks once a frame: each question may wait for the driver.
    if (!endOfFrame)
        return;
#else
    (void)endOfFrame;
#endif
    // A bounded loop: a lost context may answer with an error forever.
    for (int i = 0; i < 8; ++i) {
        const GLenum error = gl().GetError();
        if (error == GL_NO_ERROR)
            return;
        // Each error of each step once: a fault that repeats every frame would fill the log.
        const String key = formatString("%04x %s", unsigned(error), stage);
        if (loggedGLErrors_.find(key) < 0) {
            loggedGLErrors_.push_back(key);
            logError("OpenGL reported %s (0x%04x) in the %s of frame %d\n", glErrorName(error), unsigned(error), stage,
                     frameNumber_);
        }
        if (error == 0x0507) {
            // The picture cannot come back; the game goes back to the main menu once the frame is done.
            contextLost_ = true;
            return;
        }
    }
}

void GraphicsSystem::updateFiltering()
{
    ++frameNumber_;
    trianglesThisFrame_ = 0;
    trianglePassesThisFrame_ = 0;
    if (monitorSyncVar_.hasChanged()) {
        setSwapInterval();
        monitorSyncVar_.clearChanged();
    }
    if (maxLightsVar_.hasChanged()) {
        if (LightingSystem* lighting = LightingSystem::instance())
            lighting->setMaxLights(maxLightsVar_.getInt());
        maxLightsVar_.clearChanged();
    }
    if (shadowsVar_.hasChanged()) {
        updateShadowType();
        shadowsVar_.clearChanged();
    }
    if (zoomVar_.hasChanged()) {
        zoom_ = zoomVar_.getFloat();
        zoomVar_.clearChanged();
    }
    if (anisotropicVar_.hasChanged() || anisotropicValueVar_.hasChanged()) {
        if (TextureUploader* uploader = TextureUploader::instance())
            uploader->applyAnisotropy(anisotropicVar_.getBool(), anisotropicValueVar_.getFloat());
        anisotropicVar_.clearChanged();
        anisotropicValueVar_.clearChanged();
    }
    if (groundDetailVar_.hasChanged()) {
        if (World* world = World::instance())
            for (int index = 0; index < world->getLevelCount(); ++index)
                if (Level* level = world->getLevel(index))
                    level->applyGroundDetail();
        if (Editor* editor = Editor::instance())
            editor->applyGroundDetail();
        groundDetailVar_.clearChanged();
    }
    if (gammaVar_.hasChanged()) {
        setGamma(gammaVar_.getFloat());
        gammaVar_.clearChanged();
    }
    if (TextureUploader* uploader = TextureUploader::instance()) {
        uploader->setFilteringQuality(filteringQualityVar_.getInt());
        // Textures loaded from now on; the rest at the next start.
        uploader->setTextureQuality(textureQualityVar_.getInt());
    }
    fillBatchSettings();
}

void GraphicsSystem::clearBuffers()
{
    gl().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GraphicsSystem::setClearColor(float red, float green, float blue, float alpha)
{
    gl().ClearColor(red, green, blue, alpha);
}

void GraphicsSystem::clearDepthBuffer()
{
    gl().Clear(GL_DEPTH_BUFFER_BIT);
}

Vector2 GraphicsSystem::visibleHalfExtents(const Vector2& drawDistance, float widescreenScale, bool perspective,
                                           float zoomFraction)
{
    Vector2 half = drawDistance * widescreenScale;
    // The perspective camera sees further the further it stands back.
    if (perspective)
        half *= 1.5f * (1.0f + 1.5f * (1.0f - zoomFraction));
    return half;
}

Vector2 GraphicsSystem::getVisibleHalfExtents() const
{
    GameRules* rules = GameRules::instance();
    const Vector2 distance = rules ? Vector2(rules->DrawDistance) : Vector2();
    return visibleHalfExtents(distance, getWidescreenScale(), isPerspectiveView(), getZoomFraction());
}

GraphicsSystem::CellRange GraphicsSystem::getVisibleCells(float tileSize) const
{
    CellRange range;
    if (!(tileSize > 0.0f))
        return range;
    const Vector2 half = getVisibleHalfExtents();
    const float z = zoom_;
    const float left = cameraTarget_.x - z * half.x;
    const float bottom = cameraTarget_.y - z * half.y;
    // Bounded, so a damaged setting cannot make the loop run for ever.
    auto cell = [](double value) { return int(std::clamp(value, -1.0e6, 1.0e6)); };
    range.firstColumn = cell(std::floor(left / tileSize));
    range.endColumn = cell(std::ceil((left + 2.0f * z * half.x) / tileSize));
    range.firstRow = cell(std::floor(bottom / tileSize));
    range.lastRow = cell(std::ceil((bottom + 2.0f * z * half.y) / tileSize)) - 1;
    return range;
}

float GraphicsSystem::stepFadeAlpha(float alpha, float target, float minFade, float frameSeconds)
{
    const float step = (1.0f - minFade) * frameSeconds * 4.0f;
    if (alpha < target)
        return std::min(alpha + step, target);
    return std::max(alpha - step, target);
}

void GraphicsSystem::drawWorld(float frameSeconds)
{
    // The local player's screen rectangle: an object whose own rectangle covers it fades.
    Position player;
    const bool havePlayer = askFrameSystem(frameSystems_.getPlayerPosition, false, player);
    fadePlayerKnown_ = false;
    if (havePlayer) {
        float playerScale = 1.0f;
        const ModelResource* playerModel = askFrameSystem(frameSystems_.getPlayerModel,
                                                          static_cast<const ModelResource*>(nullptr), playerScale);
        fadePlayer_ = player;
        fadePlayerKnown_ = playerModel && getModelScreenBounds(playerModel, toRenderVector(Position3(player)), 0, 0,
                                                               playerScale, fadePlayerBounds_);
    }
    if (!havePlayer || !askFrameSystem(frameSystems_.isClientActive, false) || player.level == -1)
        return;
    GameRules* rules = GameRules::instance();
    World* world = World::instance();
    if (!rules || !world || !surfaces_)
        return;
    const float tileSize = float(rules->TileSize);
    const CellRange cells = getVisibleCells(tileSize);
    const int level = cameraTarget_.level;
    const bool blended = blendedTilesVar_.getInt() != 0;
    // Cells beyond the level's sides are the neighbouring levels' cells, drawn in
    // this level's coordinates, so the land past an edge shows as it will be walked.
    // What each cell draws was looked up once (GroundDrawCache); a cell whose
    // blended ground has not loaded yet shows its plain ground meanwhile.
    // Only the ground the view planes may keep is queued: the queue would
    // test and drop the rest one by one.
    const Color white(1.0f, 1.0f, 1.0f);
    const bool cullGround = cullTilesVar_.getInt() != 0;
    const size_t queuedBefore = surfaces_->getSurfaces().size();
    viewCells_.clear();
    for (int row = cells.lastRow; row >= cells.firstRow; --row) {
        groundCells_.getRow(*world, level, row, cells.firstColumn, cells.endColumn, groundRow_);
        viewCells_.insert(viewCells_.end(), groundRow_.begin(), groundRow_.end());
        int firstShown = cells.firstColumn;
        int endShown = cells.endColumn;
        if (cullGround)
            getGroundColumnsInView(row, tileSize, firstShown, endShown);
        for (int column = std::max(firstShown, cells.firstColumn); column < std::min(endShown, cells.endColumn);
             ++column) {
            const GroundDrawCell* cell = groundRow_[size_t(column - cells.firstColumn)];
            if (!cell || !cell->tile)
                continue;
            const Vector3 lower(float(column) * tileSize, float(row) * tileSize, 0.0f);
            const Vector3 upper(float(column + 1) * tileSize, float(row + 1) * tileSize, 0.0f);
            if (blended && cell->tile->shader.isValid() && cell->blended)
                surfaces_->addBlendedTileSurface(lower, upper, cell->tile, cell->blended, false);
            else if (cell->plain)
                surfaces_->addTileSurface(lower, upper, cell->plain, false, false, white, 1.0f);
        }
    }
    drawOpaqueGround(queuedBefore);
    // Every cell of the range is walked for the objects on it (their lights
    // and fades), rows from the far one down, so that what stands further
    // away is queued first.
    size_t next = 0;
    for (int row = cells.lastRow; row >= cells.firstRow; --row)
        for (int column = cells.firstColumn; column < cells.endColumn; ++column) {
            const GroundDrawCell* cell = next < viewCells_.size() ? viewCells_[next] : nullptr;
            ++next;
            if (cell && cell->tile && cell->objectCache)
                drawCellObject(level, column, row, cell->object, *cell->objectCache, tileSize, frameSeconds);
        }
}

void GraphicsSystem::drawOpaqueGround(size_t queuedBefore)
{
    // The opaque ground is drawn at once, ahead of what stands on it, and
    // handed to the driver: a software rasteriser shades it (the most of the
    // frame's fill) while this thread goes on with the figures and the
    // interface, and a graphics card starts on it sooner. Opaque surfaces
    // hide one another by depth, so their order leaves the picture as it was
    // but where two meet at one depth; the ground's other surfaces keep
    // their place in the frame's sort.
    Array<RenderSurface*>& queued = surfaces_->getSurfaces();
    groundNow_.clear();
    size_t kept = queuedBefore;
    for (size_t i = queuedBefore; i < queued.size(); ++i) {
        RenderSurface* surface = queued[i];
        if (surface->sortType == int32_t(SortType::Opaque))
            groundNow_.push_back(surface);
        else
            queued[kept++] = surface;
    }
    queued.resize(std::min(kept, queued.size()));
    if (groundNow_.empty())
        return;
    drawSurfaceList(groundNow_);
    gl().Flush();
}

bool GraphicsSystem::getViewGroundBounds(Bounds2& bounds) const
{
    const Matrix4x4 toView = (worldModelView_ * projection_).getInverse(0.0f);
    const auto unproject = [&](float x, float y, float z, Vector3& out) {
        const Vector4 p = toView * Vector4(x, y, z, 1.0f);
        if (!(std::fabs(p.w) > 1e-12f))
            return false;
        out = Vector3(p.x / p.w, p.y / p.w, p.z / p.w);
        return true;
    };
    bounds = Bounds2(1e30f, 1e30f, -1e30f, -1e30f);
    for (const float x : {-1.0f, 1.0f}) {
        for (const float y : {-1.0f, 1.0f}) {
            // The corner's ray from the near plane to the far one must pass down through the ground.
            Vector3 nearPoint, farPoint;
            if (!unproject(x, y, -1.0f, nearPoint) || !unproject(x, y, 1.0f, farPoint) ||
                !(nearPoint.z > 0.0f && farPoint.z < 0.0f))
                return false;
            const float t = nearPoint.z / (nearPoint.z - farPoint.z);
            const float groundX = nearPoint.x + (farPoint.x - nearPoint.x) * t;
            const float groundY = nearPoint.y + (farPoint.y - nearPoint.y) * t;
            if (!std::isfinite(groundX) || !std::isfinite(groundY))
                return false;
            bounds.minX = std::min(bounds.minX, groundX);
            bounds.minY = std::min(bounds.minY, groundY);
            bounds.maxX = std::max(bounds.maxX, groundX);
            bounds.maxY = std::max(bounds.maxY, groundY);
        }
    }
    // The plane's piece inside the view is the four corners' quadrilateral, inside their box.
    return true;
}

bool GraphicsSystem::groundCoversView()
{
    // What drawWorld needs to draw any ground.
    Position player;
    if (!askFrameSystem(frameSystems_.getPlayerPosition, false, player) ||
        !askFrameSystem(frameSystems_.isClientActive, false) || player.level == -1)
        return false;
    GameRules* rules = GameRules::instance();
    World* world = World::instance();
    Bounds2 ground;
    if (!rules || !world || !surfaces_ || !(rules->TileSize > 0) || !getViewGroundBounds(ground))
        return false;
    const float tileSize = float(rules->TileSize);
    // A quarter of a cell more each way, against the rounding of the corners.
    const float margin = tileSize * 0.25f;
    auto cell = [&](float value) { return int(std::clamp(std::floor(value / tileSize), -1.0e6f, 1.0e6f)); };
    const int firstColumn = cell(ground.minX - margin);
    const int lastColumn = cell(ground.maxX + margin);
    const int firstRow = cell(ground.minY - margin);
    const int lastRow = cell(ground.maxY + margin);
    // Only cells drawWorld walks are drawn.
    const CellRange cells = getVisibleCells(tileSize);
    if (firstColumn < cells.firstColumn || lastColumn >= cells.endColumn || firstRow < cells.firstRow ||
        lastRow > cells.lastRow)
        return false;
    const bool blended = blendedTilesVar_.getInt() != 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        groundCells_.getRow(*world, cameraTarget_.level, row, firstColumn, lastColumn + 1, groundRow_);
        for (const GroundDrawCell* drawn : groundRow_) {
            if (!drawn || !drawn->tile)
                return false;
            // The shader drawWorld picks for the cell; its first layer writes every pixel it covers.
            const Shader* shader = blended && drawn->tile->shader.isValid() && drawn->blended ? drawn->blended
                                                                                              : drawn->plain;
            if (!shader || shader->stages.empty() || !shader->stages[0])
                return false;
            const ShaderStage& first = *shader->stages[0];
            const bool depthPasses = !shader->depthTest || shader->depthFunction == GL_LEQUAL ||
                                     shader->depthFunction == GL_LESS || shader->depthFunction == GL_ALWAYS;
            if (first.blendEnabled || first.alphaTestEnabled || !shader->colorWrite || shader->stencilEnabled ||
                shader->deformsVertices || !depthPasses)
                return false;
        }
    }
    return true;
}

void GraphicsSystem::drawCellObject(int level, int column, int row, ModelResource* model, const LevelObjectCache& cache,
                                    float tileSize, float frameSeconds)
{
    if (!modelDrawing_)
        return;
    // Objects with an object type are entities: their replicas draw them.
    if (!model || !model->getSettings().objectType.empty())
        return;
    const Position centre(level, Vector2((float(column) + 0.5f) * tileSize, (float(row) + 0.5f) * tileSize));
    // The cache keeps the object's current alpha for the world; it fades towards
    // its target here. Nothing comes between the camera and a player not yet measured.
    auto* shown = const_cast<LevelObjectCache*>(&cache);
    const float minFade = model->getSettings().inWayMinFade;
    const bool inWay = fadePlayerKnown_ &&
                       shouldFadeObject(model, centre, cache.facing, cache.scale, &fadePlayer_, fadePlayerBounds_);
    shown->alpha = stepFadeAlpha(shown->alpha, inWay ? minFade : 1.0f, minFade, frameSeconds);

    ModelPlacement placement;
    placement.model = model;
    placement.skin = model->getSkin();
    placement.position = Position3(centre);
    Vector3 forward, right, up;
    Math::getDirectionAxes(forward, right, up, GridDirection(std::clamp(cache.facing, 0, 7)));
    placement.rotation.setRow(0, forward);
    placement.rotation.setRow(1, right);
    placement.rotation.setRow(2, up);
    placement.facing = cache.facing;
    placement.scale = cache.scale;
    placement.alpha = shown->alpha;
    placement.applyOffset = true;
    modelDrawing_->addModel(placement);
    LightingSystem* lighting = LightingSystem::instance();
    // With advanced shadows the object casts its shadow from the sun, whole even while it fades.
    if (lighting && getShadowType() == int(ShadowType::Advanced)) {
        placement.shadow = true;
        placement.shadowLight = lighting->getSunPosition(centre);
        placement.alpha = 1.0f;
        modelDrawing_->addModel(placement);
    }
    if (lighting)
        lighting->addModelLight(centre, *model);
}
