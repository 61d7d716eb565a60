/*
 * Runs the renderer's life cycle and its settings: it binds the console variables, opens the
 * display, puts OpenGL into a known state, builds the surface and model drawing objects, and
 * rebuilds them on a video restart. registerCommands has to run before initGL, which reads the
 * bound settings and uses the shader system created there. The drawing objects ask for camera,
 * light and culling through two environment classes. Threads share the OpenGL context through
 * acquireContext and releaseContext, which nest. The remaining methods answer queries about zoom,
 * viewport, named shaders, frame pacing and menu choices.
 */
#include "render/GraphicsSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "foundation/CommandSystem.h"
#include "foundation/CriticalSection.h"
#include "foundation/LogSystem.h"
#include "foundation/VirtualKeySystem.h"
#include "platform/InputSystem.h"
#include "platform/TimerSystem.h"
#include "render/FontResource.h"
#include "render/GLFunctions.h"
#include "render/LightingSystem.h"
#include "render/ModelSurfaces.h"
#include "render/ScreenDrawing.h"
#include "render/ShaderSystem.h"
#include "render/TextureBuild.h"
#include "render/TextureFiles.h"
#include "render/TextureResource.h"
#include "render/model/ModelProcessors.h"
#include "rules/GameRules.h"
#include "ui/UISystem.h"

GraphicsSystem* GraphicsSystem::instance_ = nullptr;

namespace {

// Larger than any display; sizes beyond it come from a damaged setting.
constexpr int maxScreenSide = 16384;

Info makeInfo(const String& text, const String& value)
{
    Info info;
    info.text = text;
    info.value = value;
    return info;
}

void addInfos(Array<Info>& list, std::initializer_list<std::pair<const char*, const char*>> entries)
{
    for (const auto& entry : entries)
        list.push_back(makeInfo(entry.first, entry.second));
}

void vidRestartCommand(const Array<String>&)
{
    // The commands can be typed while no graphics system exists; they then do nothing.
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->vidRestart();
}

void generateTexturesCommand(const Array<String>&)
{
    if (!GraphicsSystem::generateTextures())
        logError("generateTextures could not write every image\n");
}

void setHighestAntiAliasingModeCommand(const Array<String>&)
{
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->setHighestAntiAliasingMode();
}

void setHighestResolutionCommand(const Array<String>&)
{
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->setHighestResolution();
}

// What the settings menus offer: true-colour modes of at least 800 by 600.
bool isListedMode(const DisplayFormat& mode)
{
    return mode.bitsPerPixel >= 24 && mode.width > 799 && mode.height > 599;
}

}

// The named shaders after the seven fonts, in handle order: the rules' key
// naming each (or a fixed shader name) and the kind made when no
// definition has that name.
struct NamedShader {
    const char* key;
    bool fixedName;
    int kind;
};
// The position in this table is part of the contract: initGL puts entry i into handle 7 + i, so
// the first entry is handle 7 and the last of the 23 is handle 29. getNamedTexture,
// getOutlineTexture, getGlowTexture and the two projected-shadow constants use those numbers, so
// an entry inserted in the middle shifts the handles after it and they must all be changed with
// it.
const NamedShader namedShaders[] = {
    {"TextureNameUIBlack", false, 6},
    {"TextureNameWhite", false, 6},
    {"TextureNameCircle", false, 6},
    {"TextureNameX", false, 6},
    {"TextureNamePlus", false, 6},
    {"TextureNameMinus", false, 6},
    {"TextureNameMissingTile", false, 6},
    {"TextureNameEmptyTile", false, 1},
    {"TextureNameGradiantWhite", false, 6},
    {"TextureNameShadow", false, 5},
    {"TextureNameProjectedShadow", false, 5},
    {"ProjectedShadowTransparent", true, 5},
    {"TextureNameOutlineCyan", false, 5},
    {"TextureNameOutlineGreen", false, 5},
    {"TextureNameOutlineWhite", false, 5},
    {"TextureNameOutlineOrange", false, 5},
    {"TextureNameOutlineBlue", false, 5},
    {"TextureNameOutlineRed", false, 5},
    {"TextureNameEffectGlowSet", false, 5},
    {"TextureNameEffectGlowUnique", false, 5},
    {"TextureNameEffectGlowArtifact", false, 5},
    {"TextureNameEffectGlowLegendary", false, 5},
    {"TextureNameLoadingScreen", false, 5},
};

// Where the named projected-shadow shaders stand among the named handles.
constexpr int projectedShadowHandle = 17;
constexpr int projectedShadowTransparentHandle = 18;

// Gives null for a handle that is empty or not loaded, and also for a loaded resource that is not
// a Shader, since dynamic_cast then yields null. The two questions come first, so getResource is
// not reached on a handle that fails either.
Shader* loadedShader(const ResourceHandle& handle)
{
    return handle.isValid() && handle.isLoaded() ? dynamic_cast<Shader*>(handle.getResource()) : nullptr;
}

// Eye minus target for a camera that looks along the ground direction (-1, 1).
static Vector3 cameraOffset(float distance, float height)
{
    // This is the direction of view: a ground part of length 1 and a drop of height. The negative
    // distance then turns it round, from the target to the eye. Distance 1000 and height 1 give a
    // length of 1.414 and a result near (500, -500, 707); height 100 gives about (7, -7, 1000),
    // almost straight above the target.
    Vector3 offset(-0.70710677f, 0.70710677f, -height);
    offset.normalize();
    return offset * -distance;
}

GraphicsSystem::GraphicsSystem() : contextLock_(CriticalSection::create())
{
    defaultOffset_ = cameraOffset(1000.0f, 1.0f);
    overheadOffset_ = cameraOffset(1000.0f, 100.0f);
    farOffset_ = cameraOffset(700.0f, 1.4f);
    closeOffset_ = cameraOffset(400.0f, 0.7f);
    rotation_.setIdentity();
    projection_.setIdentity();
    worldModelView_.setIdentity();
}

GraphicsSystem::~GraphicsSystem()
{
    destroyScreenLayer();
    // The batch environment is made only in createSurfaceSystems, which also creates the uploader,
    // so its presence tells that this renderer got that far.
    if (batchEnvironment_)
        TextureUploader::destroy();
    delete contextLock_;
}

// What the surface batch asks of the renderer: the camera's view test,
// coordinates and axes, the white texture, and where a point of the
// user-interface space falls on the screen.
class GraphicsBatchEnvironment : public BatchEnvironment {
public:
    explicit GraphicsBatchEnvironment(GraphicsSystem& graphics) : graphics_(graphics) {}

    bool isBoxOutsideView(const Vector3& lower, const Vector3& upper) override
    {
        return graphics_.isBoxOutsideView(lower, upper);
    }
    Vector3 toRenderVector(const Position3& position) override { return graphics_.toRenderVector(position); }
    Matrix3x3 getCameraRotation() override { return graphics_.getCameraRotation(); }
    void loadWorldModelView() override { graphics_.loadWorldModelView(); }
    Vector3 getEyePosition() override { return graphics_.toRenderVector(graphics_.getCameraEye()); }
    int32_t getWhiteTexture() override { return graphics_.getWhiteTextureName(); }
    Vector3 uiToScreen(float x, float y) override
    {
        ScreenDrawing* screen = graphics_.getScreenDrawing();
        return screen ? screen->uiToScreen(x, y) : Vector3(x, y, 0.0f);
    }
    // showNormals' lines.
    void drawLine3D(const Vector3& from, const Vector3& to) override { graphics_.drawDebugLine3D(from, to); }
    Color getEntityLight(EntityClient* entity) override
    {
        // The entity must not be null here. The falloff is an output that getLight requires; the
        // batch takes just the colour.
        Color color;
        float falloff = 0.0f;
        entity->getLight(color, falloff);
        return color;
    }
    bool isEntityHighlighted(EntityClient* entity) override
    {
        return entity->highlightOnHover && entity->isHovered() && !entity->isHidden();
    }
    // The weather on the player's level bends the plants.
    Vector3 getWeatherWind() override
    {
        const GameClient* game = GameClient::instance();
        const Vector2 wind = game ? game->getWeatherWind() : Vector2();
        return Vector3(wind.x, wind.y, 0.0f);
    }
    float getWeatherIntensity() override
    {
        const GameClient* game = GameClient::instance();
        return game ? game->getWeatherIntensity() : 0.0f;
    }
    // A replica whose surface is culled fades in again when it comes back into view.
    void markEntityCulled(EntityClient* entity) override { entity->restartFadeIn(); }

    // The frame's lights: the level's ambient light, the player's and the carried ones.
    Color getLight(const Vector3& point) override
    {
        LightingSystem* lighting = LightingSystem::instance();
        return lighting ? lighting->getLightAtPoint(point.x, point.y) : BatchEnvironment::getLight(point);
    }
    void getAxisColors(EntityClient* entity, Color colors[6]) override
    {
        LightingSystem* lighting = LightingSystem::instance();
        if (!lighting || !entity) {
            BatchEnvironment::getAxisColors(entity, colors);
            return;
        }
        // A facing outside 0 to 7 is taken as 0, so the cast to a grid direction stays in range.
        // Without a lighting system or an entity the base class has already supplied the colours.
        const int facing = entity->getFacing();
        const Vector2 forward = Math::getDirectionVector(GridDirection(facing >= 0 && facing < 8 ? facing : 0));
        lighting->getAxisColors(entity->position, forward, colors);
    }
    float getLineOfSightFactor(const Vector3& origin) override
    {
        LightingSystem* lighting = LightingSystem::instance();
        if (!lighting)
            return 1.0f;
        // The origin carries no level, so the level of the camera's target is used for the lookup.
        // With no lighting system the factor is 1.
        return lighting->getVisibilityFactor(Position(graphics_.getCameraTarget().level, Vector2(origin.x, origin.y)));
    }

private:
    GraphicsSystem& graphics_;
};

// Places queued models with the camera: the model's own matrix times the
// world's view, and the camera's culling.
class CameraModelEnvironment : public ModelDrawingEnvironment {
public:
    explicit CameraModelEnvironment(GraphicsSystem& graphics) : graphics_(graphics) {}

    void loadModelView(const Position3& position, const Matrix3x3& rotation, bool shadow,
                       const Position3& light) override
    {
        Matrix4x4 matrix;
        if (shadow) {
            // Flattened onto the ground along the rays from the light.
            const Vector3 from = graphics_.toRenderVector(light);
            // The fourth component of 1 makes the light a point in homogeneous coordinates, so the
            // shadow depends on where the light stands and not just on its direction.
            graphics_.buildProjectedShadowMatrix(graphics_.toRenderVector(position), rotation,
                                                 Vector4(from.x, from.y, from.z, 1.0f), matrix);
        } else {
            graphics_.buildModelMatrix(graphics_.toRenderVector(position), rotation, matrix);
        }
        graphics_.loadMatrix(matrix);
    }
    Vector3 toRenderVector(const Position3& position) override { return graphics_.toRenderVector(position); }
    // showSkel's bones, in the placed model's space.
    void drawLine3D(const Vector3& from, const Vector3& to) override { graphics_.drawDebugLine3D(from, to); }
    bool shouldCullModel(const ModelResource* model, const Position3& position, int animation, float frame, float scale,
                         const Matrix3x3& rotation) override
    {
        // The frame is cut to a whole number for the test, so 3.9 is tested as frame 3.
        return graphics_.shouldCullModel(model, graphics_.toRenderVector(position), animation, int(frame), scale,
                                         &rotation);
    }

private:
    GraphicsSystem& graphics_;
};

// Takes ownership of the system. The previous one is deleted unless it is the same object, so
// setting the current system again does not destroy it; null deletes the previous one and leaves
// none.
void GraphicsSystem::setInstance(GraphicsSystem* system)
{
    if (instance_ != system)
        delete instance_;
    instance_ = system;
}

void GraphicsSystem::destroyInstance()
{
    if (!instance_)
        return;
    // The platform is released while the object is still whole. instance_ is cleared only after
    // the delete, so it still points at the object while its destructor runs. The lighting and
    // shader systems, made by initGL and registerCommands, go after it.
    instance_->releasePlatform();
    delete instance_;
    instance_ = nullptr;
    LightingSystem::destroy();
    ShaderSystem::destroy();
}

// Works without a command system: the console commands and menu lists are then left out, but the
// settings are still bound. The bindings stand before the first line that reads a setting, which
// is the one for zoom_.
void GraphicsSystem::registerCommands()
{
    CommandSystem* commands = CommandSystem::instance();
    if (commands) {
        TextureBuild::registerCommands(*commands);
        commands->addCommand("generateTextures", generateTexturesCommand, "", "",
                             "Generates a bunch of general textures");
        commands->addCommand("vidRestart", vidRestartCommand, "", "", "Restarts the graphics system");
        registerTextEventCommands(*commands);
        commands->addCommand("setHighestAntiAliasingMode", setHighestAntiAliasingModeCommand, "", "",
                             "Sets the highest anti-aliasing mode available");
        commands->addCommand("setHighestResolution", setHighestResolutionCommand, "", "",
                             "Sets the highest resolution available");
    }

    fullScreenVar_.bind("r_fullscreen", "0");
    widthVar_.bind("r_width", "800");
    heightVar_.bind("r_height", "600");
    freqVar_.bind("r_freq", "0");
    modeVar_.bind("r_mode", "-1");
    fpsVar_.bind("fps", "0");
    bpsVar_.bind("bps", "0");
    maxFpsVar_.bind("maxFps", "60");
    smoothFpsVar_.bind("smoothFps", "0.0");
    showCollisionGridVar_.bind("showCollisionGrid", "0");
    showSightCollisionGridVar_.bind("showSightCollisionGrid", "0");
    showSightGridVar_.bind("showSightGrid", "0");
    monitorSyncVar_.bind("monitorSync", "1");
    shadowsVar_.bind("r_shadows", "1");
    showSkelVar_.bind("showSkel", "0");
    showTagsVar_.bind("showTags", "0");
    showNormalsVar_.bind("showNormals", "0");
    showTrisVar_.bind("showTris", "0");
    drawModelVar_.bind("drawModel", "1");
    drawPlayerVar_.bind("drawPlayer", "1");
    zoomVar_.bind("zoom", "1.0");
    zoomMinVar_.bind("zoomMin", "0.6");
    zoomMaxVar_.bind("zoomMax", "1.4");
    blendedTilesVar_.bind("blendedTiles", "1");
    autoBuildTexturesVar_.bind("autoBuildTextures", "1");
    compressedTexturesVar_.bind("compressedTextures", "1");
    filteringQualityVar_.bind("filteringQuality", "1");
    textureQualityVar_.bind("r_textureQuality", "0");
    maxLightsVar_.bind("r_maxLights", "16");
    textureUsageVar_.bind("r_textureUsage", "0");
    trisRenderedVar_.bind("r_trisRendered", "0");
    cullModelsVar_.bind("r_CullModels", "1");
    cullTilesVar_.bind("r_CullTiles", "1");
    anisotropicVar_.bind("r_anisotropic", "0");
    anisotropicValueVar_.bind("r_anisotropicValue", "0");
    groundDetailVar_.bind("r_groundDetail", "2");
    screenshotTypeVar_.bind("r_screenshotType", "0");
    fullUseSlotsVar_.bind("fullUseSlots", "0");
    antiAliasingSamplesVar_.bind("r_antiAliasingSamples", "0");
    betterLightingVar_.bind("r_betterLighting", "0");
    overheadViewVar_.bind("r_overheadView", "0");
    perspectiveViewVar_.bind("r_perspectiveView", "0");
    bloomVar_.bind("r_bloom", "0");
    bloomDarkenPassesVar_.bind("r_bloomDarkenPasses", "1");
    bloomBlurVar_.bind("r_bloomBlur", "2");
    bloomBlurDistanceVar_.bind("r_bloomBlurDistance", "1.0");
    bloomIntensityVar_.bind("r_bloomIntensity", "1.4");
    bloomTextureSizeVar_.bind("r_bloomTextureSize", "256");
    detailModelsVar_.bind("r_detailModels", "1");
    detailModelMovementVar_.bind("r_detailModelMovement", "1");
    topWindowVar_.bind("r_topWindow", "1");
    higherResFontsVar_.bind("r_higherResFonts", "1");
    gammaVar_.bind("r_gamma", "1.0");
    modelDetailVar_.bind("r_modelDetail", "1.0");
    effectsDetailVar_.bind("r_effectsDetail", "1.0");
    fovVar_.bind("r_fov", "60.0");
    viewCloseDistVar_.bind("r_viewCloseDist", "400.0");
    viewCloseZVar_.bind("r_viewCloseZ", "0.7");
    viewFarDistVar_.bind("r_viewFarDist", "700.0");
    viewFarZVar_.bind("r_viewFarZ", "1.4");
    maxTextEventsSavedVar_.bind("ui_maxTextEventsSaved", "100");
    textEventsTimeVar_.bind("ui_textEventsTime", "30.0");
    zoom_ = zoomVar_.isValid(false) ? zoomVar_.getFloat() : 1.0f;

    if (commands) {
        commands->addInfoProc("getShadowTypes", getShadowTypes);
        commands->addInfoProc("getFilteringQualityTypes", getFilteringQualityTypes);
        commands->addInfoProc("getTextureQualityTypes", getTextureQualityTypes);
        commands->addInfoProc("getAvailableDisplayModes", getAvailableDisplayModes);
        commands->addInfoProc("getAvailableScreenFrequencies", getAvailableScreenFrequencies);
        commands->addInfoProc("getScreenshotTypes", getScreenshotTypes);
        commands->addInfoProc("getGroundDetailTypes", getGroundDetailTypes);
        commands->addInfoProc("getAntiAliasingModes", getAntiAliasingModes);
    }

    if (VirtualKeySystem* keys = VirtualKeySystem::instance())
        screenshotKey_ = keys->findVirtualKey("VirtualTakeScreenshot", true);

    registerTextureProcessors();
    // Created here and not in initGL, because initGL asks the shader system for the named shaders
    // and skips them when there is none.
    ShaderSystem::create();
    ShaderSystem::instance()->registerCommands();
    if (ModelProcessors* models = ModelProcessors::instance())
        models->setShaderLookup(ShaderSystem::lookUpShader);
}

// r_mode is a choice that is used once. A value from 1 to the number of listed modes picks entry
// mode - 1, so 3 takes displayModes_[2]; its size is copied to r_width and r_height and r_mode
// goes back to -1, so the next start reads the sizes. Values outside that range, 0 and -1
// included, use r_width and r_height directly. The mode list must be filled before this runs.
void GraphicsSystem::chooseDisplaySize()
{
    const int mode = modeVar_.getInt();
    if (mode >= 1 && mode <= int(displayModes_.size())) {
        const DisplayFormat& chosen = displayModes_[size_t(mode - 1)];
        screenWidth_ = chosen.width;
        screenHeight_ = chosen.height;
        modeVar_.setString("-1");
        widthVar_.setString(formatString("%d", screenWidth_));
        heightVar_.setString(formatString("%d", screenHeight_));
    } else {
        screenWidth_ = widthVar_.getInt();
        screenHeight_ = heightVar_.getInt();
    }
    if (screenWidth_ < 1 || screenHeight_ < 1 || screenWidth_ > maxScreenSide || screenHeight_ > maxScreenSide) {
        logWarning("Screen size %dx%d is not usable; using 800x600\n", screenWidth_, screenHeight_);
        // Only the members change here; r_width and r_height keep the refused values.
        screenWidth_ = 800;
        screenHeight_ = 600;
    }
    refreshRate_ = freqVar_.getInt();
    if (ResourceManager::instance())
        registerFontProcessor();
    if (refreshRate_ < 0)
        refreshRate_ = 0;
}

// The display comes first, because what follows reads its results, such as the
// CompressedTexImage2D entry point. When it cannot be opened the method returns before
// initialised_ is set, so after a failed restart the flag stays false, as shutDown left it.
void GraphicsSystem::initGL(void* displayContext)
{
    displayContext_ = displayContext;
    // At start-up a program without a window cannot go on; a restart that
    // loses the display leaves a running program that draws nothing.
    if (!openDisplay(!restarting_))
        return;

    if (autoBuildTexturesVar_.getInt() != 0)
        TextureBuild::buildAtStartUp(compressedTexturesVar_.getInt() != 0 && gl().CompressedTexImage2D);
    loadFonts();
    if (GameRules* rules = GameRules::instance(); rules && ShaderSystem::instance())
        for (int i = 0; i < int(std::size(namedShaders)); ++i) {
            const NamedShader& named = namedShaders[i];
            ShaderSystem::instance()->getShader(named.fixedName ? String(named.key) : rules->getString(named.key),
                                                namedHandles_[7 + i], named.kind);
        }
    // Lighting is created once and survives a restart together with its queries. The light limit
    // and the shadow type after this block are read again on each start.
    if (!LightingSystem::instance()) {
        LightingSystem::create();
        LightingSystem::instance()->init();
        LightingQueries& queries = LightingSystem::instance()->queries();
        queries.getPlayerPosition = [this](Position& player) {
            return askFrameSystem(frameSystems_.getPlayerPosition, false, player);
        };
        queries.usesLineOfSight = [this] { return askFrameSystem(frameSystems_.usesLineOfSight, false); };
        queries.getVisibility = [this](const Position& point) {
            return askFrameSystem(frameSystems_.getVisibility, 1.0f, point);
        };
        queries.getExploredValue = [this](const Position& point) {
            return askFrameSystem(frameSystems_.getExploredValue, 0.0f, point);
        };
    }
    LightingSystem::instance()->setMaxLights(maxLightsVar_.getInt());
    updateShadowType();

    GameRules* rules = GameRules::instance();
    const float halfCell = (rules ? float(rules->TileSize) : worldGrid().cellWidth) / 2.0f;
    // Half the diagonal of a square cell plus a tenth. A cell 32 wide has a half side of 16 and a
    // half diagonal of 22.6, which gives a radius of about 24.9, so the circle reaches past the
    // corners.
    tileCullRadius_ = 1.1f * std::sqrt(2.0f * halfCell * halfCell);

    createSurfaceSystems();
    loadCursors();
    initialised_ = true;
}

// The two environments are made once and kept over a restart, while the queue, the batch and the
// model drawing are new each time. Their order follows what they are built on: the batch needs its
// environment, the model drawing needs the queue. fillBatchSettings comes after all three, since
// it leaves out the parts that do not exist yet.
void GraphicsSystem::createSurfaceSystems()
{
    if (!batchEnvironment_)
        batchEnvironment_ = std::make_unique<GraphicsBatchEnvironment>(*this);
    surfaces_ = std::make_unique<RenderSurfaceQueue>();
    surfaces_->setCulling(batchEnvironment_.get(), cullTilesVar_.getInt() != 0);
    batch_ = std::make_unique<SurfaceBatch>(stateCache_, *batchEnvironment_);
    if (!modelEnvironment_)
        modelEnvironment_ = std::make_unique<CameraModelEnvironment>(*this);
    modelDrawing_ = std::make_unique<ModelDrawing>(*surfaces_, *modelEnvironment_);
    fillBatchSettings();
    createScreenLayer();

    // A restart keeps the uploader: the loader thread may be inside an
    // upload, waiting for the context, and must find it there afterwards.
    TextureUploader::create();
    TextureUploader* uploader = TextureUploader::instance();
    // An upload waits for the context, so holding it over the whole setup keeps the loader thread
    // from uploading with half of the settings in place.
    acquireContext(false);
    uploader->setStateCache(&stateCache_);
    uploader->setFilteringQuality(filteringQualityVar_.getInt());
    uploader->setTextureQuality(textureQualityVar_.getInt());
    uploader->setCompressedTextures(hasExtension("GL_EXT_texture_compression_s3tc", false));
    uploader->initAnisotropy(hasExtension("GL_EXT_texture_filter_anisotropic", false), anisotropicValueVar_.getFloat());
    uploader->applyAnisotropy(anisotropicVar_.getBool(), anisotropicValueVar_.getFloat());
    releaseContext();
}

// The batch and the model drawing go before the queue, because the model drawing was built on it.
// The environments are left for the next createSurfaceSystems.
void GraphicsSystem::destroySurfaceSystems()
{
    destroyScreenLayer();
    batch_.reset();
    modelDrawing_.reset();
    surfaces_.reset();
    if (!restarting_)
        TextureUploader::destroy();
}

// The modes are listed first because chooseDisplaySize uses r_mode as an index into them. On
// success the method gives back the hold that createWindow took, so the caller's own count of
// holds is unchanged. On failure it logs the reason and returns false, after a fatal error if the
// caller asked for one.
bool GraphicsSystem::openDisplay(bool fatalOnFailure)
{
    listDisplayModes();
    listAntiAliasingFormats();
    chooseDisplaySize();

    createWindow();
    if (!displayReady_) {
        String reason = displayError_.empty() ? String("unknown error") : displayError_;
        PlatformSystem* platform = PlatformSystem::instance();
        if (platform && fatalOnFailure)
            platform->fatalError("Couldn't open a window: " + reason);
        logError("Couldn't open a window: %s\n", reason.c_str());
        return false;
    }

    const GLFunctions& g = gl();
    // OpenGL starts with GL_MULTISAMPLE enabled, so the off case is sent too. With neither flag
    // set the switch is not touched at all.
    if (multisampleActive_)
        g.Enable(GL_MULTISAMPLE);
    else if (antiAliasingAvailable_)
        g.Disable(GL_MULTISAMPLE);

    // Both buffers start black, so nothing stale shows before the first frame.
    g.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 2; ++i) {
        g.DrawBuffer(GL_BACK);
        g.Clear(GL_COLOR_BUFFER_BIT);
        swapBuffers();
    }
    g.Flush();
    setSwapInterval();
    setFixedState();

    getGamma();
    setGamma(gammaVar_.isValid(false) ? gammaVar_.getFloat() : 1.0f);

    // The hold createWindow took.
    releaseContext();
    return true;
}

// Needs a current context. State outside the cache is sent directly; cached state is forced,
// because after a restart the cache still remembers values from before it and would skip calls
// that the new context needs.
void GraphicsSystem::setFixedState()
{
    const GLFunctions& g = gl();
    // Each row of an upload starts at a multiple of 4 bytes: a row of 3 RGB pixels has 9 bytes and
    // takes up 12.
    g.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g.ClearDepth(1.0);
    g.CullFace(GL_BACK);
    g.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    g.Enable(GL_TEXTURE_2D);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    g.ShadeModel(GL_SMOOTH);
    g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    g.Disable(GL_LIGHTING);
    g.StencilMask(0xffffffffu);
    g.ClearStencil(0);
    // Each forced to the hardware, so that the cache's record starts true.
    stateCache_.setDepthFunc(GL_LEQUAL, true);
    stateCache_.setDepthMask(true, true);
    stateCache_.setDepthTest(true, true);
    stateCache_.setColorMask(true, true);
    // A forced off request sends just the Disable. The function and reference are recorded but not
    // sent; they go out when the test is switched on.
    stateCache_.setAlphaTest(false, GL_ALWAYS, 0.0f, true);
    stateCache_.setCullFace(false, GL_BACK, true);
    stateCache_.setBlend(false, GL_ONE, GL_ZERO, true);
    stateCache_.setStencil(false, GL_ALWAYS, 0, true);
    // Force is needed here: the line above recorded the stencil test as off, and an unforced
    // setStencilOp then returns without sending or keeping anything.
    stateCache_.setStencilOp(GL_KEEP, GL_KEEP, GL_KEEP, true);
    stateCache_.setClientArrays(0, true);
    // The filters above went to whichever texture was bound.
    stateCache_.forgetTextures();
}

// Forces depth testing, depth writes, culling and stencil off and colour writes on. The depth
// function, blending, alpha test, stencil operations and client arrays stay as they were, so a
// caller that depends on those sets them itself.
void GraphicsSystem::resetGLState()
{
    stateCache_.setDepthTest(false, true);
    stateCache_.setDepthMask(false, true);
    stateCache_.setCullFace(false, GL_BACK, true);
    stateCache_.setStencil(false, GL_ALWAYS, 0, true);
    stateCache_.setColorMask(true, true);
}

int32_t GraphicsSystem::getWhiteTextureName() const
{
    // Any kind without a name of its own is White.
    return getTextureGLId(getNamedTexture(0));
}

void GraphicsSystem::clearRenderSurfaces()
{
    if (surfaces_)
        surfaces_->clearRenderSurfaces();
    if (modelDrawing_)
        modelDrawing_->clear();
}

void GraphicsSystem::drawSurfaces()
{
    if (surfaces_)
        drawSurfaceList(surfaces_->getSurfaces());
}

void GraphicsSystem::drawSurfaceList(Array<RenderSurface*>& list)
{
    if (!batch_)
        return;
    batch_->drawSurfaces(list);
    // The batch's counters are added to the frame's totals and cleared after each list, so a frame
    // that draws several lists counts each of them once.
    trianglesThisFrame_ += batch_->counters.triangles;
    trianglePassesThisFrame_ += batch_->counters.trianglePasses;
    batch_->counters = BatchCounters();
}

void GraphicsSystem::addGroundDecal(const ResourceHandle& shader, const Position3& p, float size, const Color& color,
                                    float alpha)
{
    if (!surfaces_)
        return;
    // The point is the middle of the decal: size 64 at x = 100 covers 68 to 132. The quad lies 1
    // unit above the point, which keeps its depth apart from that of a surface at the same height.
    const Vector3 centre = toRenderVector(p);
    const float half = size / 2.0f;
    surfaces_->addTileSurface(Vector3(centre.x - half, centre.y - half, centre.z + 1.0f),
                              Vector3(centre.x + half, centre.y + half, centre.z + 1.0f), shader, false, true, color,
                              alpha);
}

// Copies the console variables into the structures the drawing code reads, so a changed setting
// has no effect on the batch until this is called again.
void GraphicsSystem::fillBatchSettings()
{
    if (!batch_)
        return;
    BatchSettings& settings = batch_->settings;
    settings.showNormals = showNormalsVar_.getInt();
    settings.showTris = showTrisVar_.getInt();
    settings.betterLighting = useBetterLighting();
    settings.filteringQuality = filteringQualityVar_.getInt();
    settings.detailModelMovement = detailModelMovementVar_.getBool();
    settings.textureUsage = textureUsageVar_.getBool();
    settings.frameNumber = frameNumber_;
    const uint32_t milliseconds = TimerSystem::instance() ? TimerSystem::instance()->getMilliseconds() : 0;
    settings.milliseconds = milliseconds;
    settings.seconds = float(milliseconds) / 1000.0f;
    // Runs from 0 to just under 1 and starts again each minute: 90000 ms leaves 30000, which gives
    // 0.5. The remainder is taken on the integer, before a float could round small steps away.
    settings.minuteTime = float(milliseconds % 60000u) / 60000.0f;
    // Using more than one unit takes both entry points: one selects the unit for texture state,
    // the other the unit for texture coordinate arrays. If either is missing, the batch is told
    // there is a single unit.
    settings.textureUnits = activeTexture && clientActiveTexture ? textureUnits : 1;
    if (surfaces_)
        surfaces_->setCulling(batchEnvironment_.get(), cullTilesVar_.getInt() != 0);
    if (modelDrawing_) {
        ModelDrawSettings& models = modelDrawing_->settings;
        models.drawModel = drawModelVar_.getBool();
        models.showSkel = showSkelVar_.getBool();
        models.modelDetail = modelDetailVar_.getFloat();
        models.detailModels = detailModelsVar_.getBool();
        models.shadowType = getShadowType();
        // The named projected-shadow shaders once they are loaded.
        models.projectedShadowShader = loadedShader(namedHandles_[projectedShadowHandle]);
        models.projectedShadowTransparentShader = loadedShader(namedHandles_[projectedShadowTransparentHandle]);
    }
}

// The context is held from before the shutdown until the display is open again, so no other thread
// can upload in between. restarting_ must cover both shutDown and initGL: it makes
// destroySurfaceSystems keep the uploader, and it makes a window that cannot be opened an error in
// the log and not the end of the program. Map textures and shaders are renewed only after the hold
// is released.
void GraphicsSystem::vidRestart()
{
    if (UISystem* ui = UISystem::instance())
        ui->setBusy(false);
    acquireContext(false);
    if (ResourceManager* resources = ResourceManager::instance()) {
        resources->reloadExtension("tga", false, -1);
        resources->reloadExtension("rtx", false, -1);
        resources->reloadExtension("ctx", false, -1);
    }
    restarting_ = true;
    shutDown();
    initGL(displayContext_);
    restarting_ = false;
    bloomScreenTexture_ = -1;
    bloomTexture_ = -1;
    releaseContext();
    if (InputSystem* input = InputSystem::instance())
        input->restart();
    runFrameSystem(frameSystems_.recreateMapTextures);
    if (ShaderSystem* shaders = ShaderSystem::instance())
        shaders->reloadShaders();
}

// Writes the setting and leaves the display alone. With no format listed it stores 0, the value
// that getAntiAliasingModes offers for none.
void GraphicsSystem::setHighestAntiAliasingMode()
{
    int best = 0;
    for (const AntiAliasingPixelFormat& format : antiAliasingFormats_)
        best = std::max(best, int(format.samples));
    antiAliasingSamplesVar_.setString(formatString("%d", best));
}

// Width decides and height breaks ties: of 1600x1200, 1920x1080 and 1920x1200 it picks 1920x1200.
// A wider mode also replaces the height, even by a smaller one, so that the pair belongs to a mode
// that exists.
void GraphicsSystem::setHighestResolution()
{
    int bestWidth = 0;
    int bestHeight = 0;
    for (const DisplayFormat& mode : displayModes_) {
        if (mode.width > bestWidth) {
            bestWidth = mode.width;
            bestHeight = mode.height;
        } else if (mode.width == bestWidth && mode.height > bestHeight) {
            bestHeight = mode.height;
        }
    }
    // An empty list leaves the settings as they are.
    if (bestWidth < 1 || bestHeight < 1)
        return;
    widthVar_.setString(formatString("%d", bestWidth));
    heightVar_.setString(formatString("%d", bestHeight));
}

// Answers false when the key system or the input system is absent, when registerCommands found no
// such virtual key, and when the virtual key maps to a negative key number.
bool GraphicsSystem::isScreenshotKeyPressed() const
{
    VirtualKeySystem* keys = VirtualKeySystem::instance();
    InputSystem* input = InputSystem::instance();
    if (!keys || !input || screenshotKey_ < 0)
        return false;
    const int key = keys->getMappedKey(screenshotKey_);
    return key >= 0 && input->getKeyState(unsigned(key), true);
}

// ---- settings ----

void GraphicsSystem::setZoom(float value)
{
    // The low limit is held within 0.1 to 1 and the high one within 1 to 3, so they cannot cross
    // and a zoom of 1 is allowed. Both are written back, so a zoomMax of 5 becomes 3. With limits
    // of 0.6 and 1.4 a request for 2.0 is stored as 1.4.
    const float low = std::clamp(zoomMinVar_.getFloat(), 0.1f, 1.0f);
    const float high = std::clamp(zoomMaxVar_.getFloat(), 1.0f, 3.0f);
    zoomMinVar_.setString(formatString("%f", low));
    zoomMaxVar_.setString(formatString("%f", high));
    // A value that is not a number takes the low end.
    const float zoom = value >= low ? std::min(value, high) : low;
    // Only the setting is written; zoom_, which getZoom returns, does not change here.
    zoomVar_.setString(formatString("%f", zoom));
}

void GraphicsSystem::increaseZoom()
{
    setZoom(zoomVar_.getFloat() + 0.08f);
}

void GraphicsSystem::decreaseZoom()
{
    setZoom(zoomVar_.getFloat() - 0.08f);
}

// In the perspective view the answer is 1, which leaves whatever it multiplies unchanged; raw asks
// for the stored zoom in either view.
float GraphicsSystem::getZoom(bool raw) const
{
    return raw || !isPerspectiveView() ? zoom_ : 1.0f;
}

// With limits of 0.6 and 1.4 a zoom of 1.0 gives 0.4 / 0.8 = 0.5. Equal or crossed limits answer
// 1, which also avoids a division by 0. The result is not clamped, so a zoom set outside the
// limits gives a value outside 0 to 1.
float GraphicsSystem::getZoomFraction() const
{
    const float low = zoomMinVar_.getFloat();
    const float high = zoomMaxVar_.getFloat();
    if (!(high > low))
        return 1.0f;
    return (zoomVar_.getFloat() - low) / (high - low);
}

// Tells how much wider than 4:3 the screen is. 1920x1080 has a ratio of 1.778 and gives 1.333;
// 800x600 has 1.333, which is not above 1.4, and gives 1. A height below 1 answers 1 before the
// division.
float GraphicsSystem::getWidescreenScale() const
{
    if (screenHeight_ < 1)
        return 1.0f;
    const float ratio = float(screenWidth_) / float(screenHeight_);
    return ratio > 1.4f ? ratio / 1.3333334f : 1.0f;
}

// Each request for the busy cursor starts the count again. Leaving it takes more counted calls
// than the minimum: with a minimum of 3, the calls that bring the count to 1, 2 and 3 return early
// and the fourth changes the cursor. A call with countFrame false is tested against the same count
// without raising it.
void GraphicsSystem::setCursor(int kind, bool countFrame)
{
    if (kind == BusyCursor) {
        busyFrames_ = 0;
    } else if (cursorKind_ == BusyCursor) {
        if (countFrame)
            ++busyFrames_;
        // The busy cursor shows for a few frames at least, so it never flickers.
        if (busyFrames_ <= askFrameSystem(frameSystems_.minBusyFrames, 0))
            return;
    }
    cursorKind_ = kind;
    setPlatformCursor(kind);
}

const ResourceHandle& GraphicsSystem::getNamedTexture(int kind) const
{
    // Handle positions: fonts 0-6 (small default 0, default 1), then the textures from 7.
    switch (kind) {
    case 1:
        return namedHandles_[7];  // UIBlack
    case 2:
        return namedHandles_[0];  // small default font
    case 3:
        return namedHandles_[1];  // default font
    case 4:
        return namedHandles_[9];  // Circle
    case 5:
        return namedHandles_[16];  // Shadow
    case 6:
        return namedHandles_[10];  // X
    case 7:
        return namedHandles_[11];  // Plus
    case 8:
        return namedHandles_[12];  // Minus
    case 9:
        return namedHandles_[13];  // MissingTile
    case 10:
        return namedHandles_[14];  // EmptyTile
    case 11:
        return namedHandles_[15];  // GradiantWhite
    default:
        return namedHandles_[8];  // White
    }
}

// Colour types without a case of their own, such as 4, 5 and 7, get the white outline.
const ResourceHandle& GraphicsSystem::getOutlineTexture(int colorType) const
{
    switch (colorType) {
    case 1:
        return namedHandles_[24];  // Red
    case 2:
        return namedHandles_[20];  // Green
    case 3:
        return namedHandles_[23];  // Blue
    case 6:
        return namedHandles_[22];  // Orange
    case 8:
        return namedHandles_[19];  // Cyan
    default:
        return namedHandles_[21];  // White
    }
}

// Only rarities 5 to 8 have a glow of their own; the others get the white outline's handle, 21.
const ResourceHandle& GraphicsSystem::getGlowTexture(int rarity) const
{
    switch (rarity) {
    case 5:
        return namedHandles_[25];
    case 6:
        return namedHandles_[26];
    case 7:
        return namedHandles_[27];
    case 8:
        return namedHandles_[28];
    default:
        return namedHandles_[21];
    }
}

// The model editor turns shadows off without touching shadowType_, so the chosen type applies
// again once the editor is no longer active.
int GraphicsSystem::getShadowType() const
{
    return askFrameSystem(frameSystems_.isModelEditorActive, false) ? 0 : shadowType_;
}

void GraphicsSystem::updateShadowType()
{
    // An r_shadows of 9 becomes 4 and -1 becomes 0. A changed setting counts only after this has
    // run.
    shadowType_ = std::clamp(shadowsVar_.getInt(), 0, 4);
}

// The flag goes down first. The drawing objects are then destroyed and the gamma is put back while
// the display is still open.
void GraphicsSystem::shutDown()
{
    initialised_ = false;
    destroySurfaceSystems();
    restoreGamma();
    shutDownDisplay();
}

ThreadId GraphicsSystem::currentThread()
{
    PlatformSystem* platform = PlatformSystem::instance();
    return platform ? platform->getCurrentThreadId() : 0;
}

// Blocks until the calling thread holds the context, and each call needs its own releaseContext.
// Nested calls on one thread enter the lock again and raise contextHolds_. If the drawing thread
// has kept the context current, another thread cannot take it: it announces itself in
// contextWanted_ and looks again every millisecond, until the drawing thread clears the context in
// releaseContext or handOverContext.
void GraphicsSystem::acquireContext(bool force)
{
    const ThreadId self = currentThread();
    bool asked = false;
    for (;;) {
        contextLock_->enter();
        // A context kept current on the drawing thread cannot be made
        // current here until that thread clears it.
        if (!contextKept_ || drawingThread_ == self)
            break;
        // A waiting thread counts itself once, however often the loop runs, and takes the count
        // back after the wait while it holds the lock.
        if (!asked) {
            ++contextWanted_;
            asked = true;
        }
        // The lock is left before the sleep, because the drawing thread must enter it to give the
        // context up.
        contextLock_->leave();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (asked)
        --contextWanted_;
    contextKept_ = false;
    // Still current on the drawing thread when it was kept; the platform
    // then has nothing to do.
    if (contextHolds_ == 0 || force)
        makeContextCurrent();
    contextOwner_ = self;
    contextOwned_ = true;
    ++contextHolds_;
}

void GraphicsSystem::releaseContext()
{
    // A release without a hold would leave a lock it never entered.
    if (!ownsContext() || contextHolds_ < 1) {
        logError("Released the OpenGL context without holding it\n");
        return;
    }
    // An inner release just lowers the count. The last one on the drawing thread leaves the
    // context current and marks it kept, so the next acquire there needs no switch. If a thread is
    // waiting, or another thread is releasing, the context is cleared so that it can become
    // current elsewhere.
    if (--contextHolds_ == 0) {
        contextOwned_ = false;
        if (drawingThread_ == currentThread() && contextWanted_ == 0)
            contextKept_ = true;
        else
            clearContext();
    }
    // Runs for inner releases too, matching the one enter that each acquireContext keeps.
    contextLock_->leave();
}

// Lets the drawing thread give up a context it kept after its last release; on another thread it
// does nothing. With onlyWhenWanted it also does nothing while no thread waits. The state is
// tested again inside the lock, and a context that is held is left alone.
void GraphicsSystem::handOverContext(bool onlyWhenWanted)
{
    if (!contextKept_ || drawingThread_ != currentThread() || (onlyWhenWanted && contextWanted_ == 0))
        return;
    contextLock_->enter();
    if (contextKept_ && contextHolds_ == 0) {
        contextKept_ = false;
        clearContext();
    }
    contextLock_->leave();
}

bool GraphicsSystem::ownsContext() const
{
    // The flag is needed besides the thread, because contextOwner_ still names the last holder
    // after the final release.
    return contextOwned_ && contextOwner_ == currentThread();
}

// Each value is rounded to the nearest pixel, halves away from zero, so 10.5 becomes 11. The
// members keep the values as given; with remember false they still describe the earlier viewport,
// which getViewWidth and getViewHeight go on reporting.
void GraphicsSystem::setViewport(float x, float y, float width, float height, bool remember)
{
    gl().Viewport(GLint(std::lround(x)), GLint(std::lround(y)), GLsizei(std::lround(width)),
                  GLsizei(std::lround(height)));
    if (remember) {
        viewX_ = x;
        viewY_ = y;
        viewWidth_ = width;
        viewHeight_ = height;
    }
}

void GraphicsSystem::setWindowPosition(int x, int y)
{
    windowX_ = x;
    windowY_ = y;
}

// Either pointer may be null. Full screen reports 0 for both, while the stored window position is
// kept for windowed use.
void GraphicsSystem::getWindowPosition(int* x, int* y) const
{
    if (x)
        *x = fullScreen_ ? 0 : windowX_;
    if (y)
        *y = fullScreen_ ? 0 : windowY_;
}

int GraphicsSystem::getViewWidth() const
{
    return fullScreen_ ? screenWidth_ : int(std::lround(viewWidth_));
}

int GraphicsSystem::getViewHeight() const
{
    return fullScreen_ ? screenHeight_ : int(std::lround(viewHeight_));
}

// Returns how many milliseconds the caller should wait so that frames come at maxFps. The caller
// must really wait that long, because the next call subtracts it from the delta. With maxFps 60, a
// previous wait of 6 and a delta of 16, the work is 10, the target 16.67 and the new wait 6.
int GraphicsSystem::getFrameWaitTime(uint32_t frameDeltaMs)
{
    // The delta holds the previous wait; what is left is this frame's work.
    // A delta shorter than the wait (a clock that stepped) counts as no work,
    // so the wait never exceeds one frame's time.
    int64_t work = int64_t(frameDeltaMs) - frameWait_;
    if (work < 0)
        work = 0;
    // A negative average means no sample yet, so the first frame's work is taken whole. After that
    // the old value weighs nine tenths: an average of 10 and a frame of 20 give 11.
    smoothedWorkMs_ = smoothedWorkMs_ < 0.0 ? double(work) : smoothedWorkMs_ * 0.9 + double(work) * 0.1;
    const int maxFps = maxFpsVar_.isValid(false) ? maxFpsVar_.getInt() : 0;
    const int syncRate = displayRate_ > 0 ? displayRate_ : 60;
    // No wait is needed without a limit, or when the limit is at or above the refresh rate and the
    // swaps already wait for the display. The stored wait is cleared as well, so that the next
    // frame's work is not counted too short.
    if (maxFps < 1 || (maxFps >= syncRate && isDisplaySynced())) {
        frameWait_ = 0;
        return 0;
    }
    const double target = 1000.0 / maxFps;
    frameWait_ = double(work) > target ? 0 : int(target - double(work));
    return frameWait_;
}

bool GraphicsSystem::isDisplaySynced() const
{
    if (!swapIntervalTaken_ || !monitorSyncVar_.isValid(false) || monitorSyncVar_.getInt() == 0)
        return false;
    // A swap that waits makes every frame's work at least most of a refresh.
    const double period = 1000.0 / double(displayRate_ > 0 ? displayRate_ : 60);
    // At 60 Hz a refresh lasts 16.7 ms, so the smoothed work has to reach 13.3 ms. The time is
    // measured because a driver can accept the swap interval and still not wait.
    return smoothedWorkMs_ >= 0.8 * period;
}

bool GraphicsSystem::hasExtension(const String& name, bool second) const
{
    if (name.empty())
        return false;
    return (second ? platformExtensions_ : extensions_).find(name) != -1;
}

// The first entry has the value 0, which chooseDisplaySize does not take as a mode, so the width
// and height in the settings stay in force. The others carry their index in the unfiltered list
// plus 1: modes[4] has the value 5 even when earlier modes are left out. Modes of one size that
// differ in refresh rate or depth have the same text, and the first listed one stands for them.
void GraphicsSystem::getAvailableDisplayModes(Array<Info>& list)
{
    GraphicsSystem* graphics = instance();
    if (!graphics)
        return;
    Info current;
    current.text = formatString("%dx%d", graphics->widthVar_.getInt(), graphics->heightVar_.getInt());
    current.value = "0";
    list.push_back(current);

    // The current size at the top does not hide its mode further down.
    const size_t firstListed = list.size();
    const Array<DisplayFormat>& modes = graphics->displayModes_;
    for (size_t i = 0; i < modes.size(); ++i) {
        if (!isListedMode(modes[i]))
            continue;
        String text = formatString("%dx%d", modes[i].width, modes[i].height);
        bool shown = false;
        for (size_t j = firstListed; j < list.size() && !shown; ++j)
            shown = list[j].text == text;
        if (shown)
            continue;
        Info entry;
        entry.text = text;
        entry.value = formatString("%d", int(i + 1));
        list.push_back(entry);
    }
}

// Offers the rates of the size that the next start would choose: as in chooseDisplaySize, an
// r_mode within the list outranks r_width and r_height. The first entry, 0, is the default rate.
void GraphicsSystem::getAvailableScreenFrequencies(Array<Info>& list)
{
    GraphicsSystem* graphics = instance();
    if (!graphics)
        return;
    Info automatic;
    automatic.text = "$$FreqDefault$$";
    automatic.value = "0";
    list.push_back(automatic);

    const Array<DisplayFormat>& modes = graphics->displayModes_;
    int width = graphics->widthVar_.getInt();
    int height = graphics->heightVar_.getInt();
    const int mode = graphics->modeVar_.getInt();
    if (mode >= 1 && mode <= int(modes.size())) {
        width = modes[size_t(mode - 1)].width;
        height = modes[size_t(mode - 1)].height;
    }

    Array<int> rates;
    for (const DisplayFormat& format : modes) {
        if (format.bitsPerPixel < 24 || format.width != width || format.height != height)
            continue;
        // Rates of 0 or below are dropped. push_backUnique reports whether the rate was new, so a
        // size listed twice at one rate gives a single entry.
        if (format.refreshRate <= 0 || !rates.push_backUnique(format.refreshRate))
            continue;
        Info entry;
        entry.text = formatString("%d $$FreqHz$$", format.refreshRate);
        entry.value = formatString("%d", format.refreshRate);
        list.push_back(entry);
    }
}

// The entry for none is added before the instance is asked for, so the menu has a choice even
// without a graphics system; the two lists above stay empty then.
void GraphicsSystem::getAntiAliasingModes(Array<Info>& list)
{
    Info none;
    none.text = "$$AntiAliasingNone$$";
    none.value = "0";
    list.push_back(none);

    GraphicsSystem* graphics = instance();
    if (!graphics)
        return;
    for (const AntiAliasingPixelFormat& format : graphics->antiAliasingFormats_) {
        Info entry;
        entry.text = formatString("%d $$AntiAliasingSamples$$", format.samples);
        entry.value = formatString("%d", format.samples);
        list.push_back(entry);
    }
}

// The order is that of the menu and not of the numbers, so 3 stands before 2. The values go into
// r_shadows and span the range 0 to 4 that updateShadowType allows.
void GraphicsSystem::getShadowTypes(Array<Info>& list)
{
    addInfos(list, {{"$$ShadowsNone$$", "0"},
                    {"$$ShadowsSimple$$", "1"},
                    {"$$ShadowsComplexLowRes$$", "3"},
                    {"$$ShadowsComplex$$", "2"},
                    {"$$ShadowsAdvanced$$", "4"}});
}

void GraphicsSystem::getFilteringQualityTypes(Array<Info>& list)
{
    addInfos(list, {{"$$FilteringNone$$", "0"}, {"$$FilteringBilinear$$", "1"}, {"$$FilteringTrilinear$$", "2"}});
}

void GraphicsSystem::getTextureQualityTypes(Array<Info>& list)
{
    addInfos(list, {{"High", "0"}, {"Medium", "1"}, {"Low", "2"}});
}

// The medium JPEG entry has the value 0, which is also the default that registerCommands gives
// r_screenshotType.
void GraphicsSystem::getScreenshotTypes(Array<Info>& list)
{
    addInfos(list, {{"png", "1"}, {"tga", "2"}, {"$$JpgLow$$", "3"}, {"$$JpgMedium$$", "0"}, {"$$JpgHigh$$", "4"}});
}

void GraphicsSystem::getGroundDetailTypes(Array<Info>& list)
{
    addInfos(list, {{"$$GroundDetailLow$$", "0"}, {"$$GroundDetailNormal$$", "1"}, {"$$GroundDetailHigh$$", "2"}});
}
