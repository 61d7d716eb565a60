#pragma once
// The renderer singleton. A portable base whose platform half opens the
// display and the OpenGL context, lists display modes and anti-aliasing
// formats, sets gamma and keeps the system cursor. The operations live in:
//   GraphicsSystem.cpp        the object, its settings, commands, lists, start-up and restart
//   GraphicsSystemFrame.cpp   the frame: its order, the per-frame settings, the world's cells
//   GraphicsSystemCamera.cpp  the camera, projections, view planes, culling, fading, debug grids
//   GraphicsSystemScreen.cpp  the fonts, the 2-D state and the frame counters (ScreenDrawing)
// Every GL call goes through gl() (render/GLFunctions.h).

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/Containers.h"
#include "foundation/Geometry.h"
#include "foundation/Matrix.h"
#include "foundation/Position.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"
#include "platform/PlatformSystem.h"
#include "render/FrameSystems.h"
#include "render/GLStateCache.h"
#include "render/GroundDrawCache.h"
#include "render/RenderSurface.h"
#include "render/SurfaceBatch.h"
#include "render/TextEvents.h"

class CommandSystem;
class CriticalSection;
class ModelDrawing;
class World;
class ModelDrawingEnvironment;
class ModelResource;
class PackedData;
class ScreenDrawing;
struct Info;
struct LevelObjectCache;

struct DisplayFormat {
    int32_t bitsPerPixel = 0;
    int32_t width = 0;
    int32_t height = 0;
    // 0 when the display does not report one.
    int32_t refreshRate = 0;
};

struct AntiAliasingPixelFormat {
    int32_t platformWord = 0;
    int32_t samples = 0;
};

// r_shadows: a round patch on the ground, the model flattened onto the ground
// from the sun (the low-resolution kind at half detail), and the advanced kind
// in which world objects cast them too.
enum class ShadowType : int32_t { None = 0, Simple = 1, Projected = 2, ProjectedLowRes = 3, Advanced = 4 };

class GraphicsSystem {
public:
    // Cursor kinds 0 to 11; 0 and 8 have no image.
    static constexpr int CursorKindCount = 12;

    virtual ~GraphicsSystem();

    // Platform half.
    // Opens the window or full-screen display and the context for the chosen
    // size, refresh rate, r_fullscreen and r_antiAliasingSamples. On success
    // it sets the display-ready flag, the view rectangle, the window origin
    // and the extension entry points, and keeps one forced hold on the
    // context; on failure the flag stays clear and the display error says why.
    virtual void createWindow() = 0;
    virtual void shutDownDisplay() = 0;
    // What the clipboard needs of the window; may be null.
    virtual void* getWindowHandle() = 0;
    virtual void makeContextCurrent() = 0;
    virtual void clearContext() = 0;
    // Follows the application's active flag: a full-screen display is given
    // up while the application is inactive and taken back when it returns.
    virtual void applyActiveState() = 0;
    virtual void setPlatformCursor(int kind) = 0;
    virtual bool hasHardwareCursor(int kind) = 0;
    // The software cursor image of a kind; an empty handle when there is none.
    virtual ResourceHandle getCursorTexture(int kind) = 0;
    virtual void showCursor() { cursorHidden_ = false; }
    virtual void hideCursor() { cursorHidden_ = true; }
    virtual void swapBuffers() = 0;
    // Applies monitorSync.
    virtual void setSwapInterval() = 0;
    // Fills the display-mode list once; a filled list is kept.
    virtual void listDisplayModes() = 0;
    virtual void listAntiAliasingFormats() = 0;
    virtual void getGamma() = 0;
    virtual void setGamma(float gamma) = 0;
    virtual void restoreGamma() = 0;
    virtual void loadCursors() = 0;
    // Last platform clean-up before deletion.
    virtual void releasePlatform() = 0;

    static GraphicsSystem* instance() { return instance_; }
    // Installs system, deleting any previous one.
    static void setInstance(GraphicsSystem* system);
    // releasePlatform, then deletes the system.
    static void destroyInstance();

    // Binds the display settings and registers the settings lists.
    void registerCommands();
    // Opens the display and sets up the context. A display that cannot be
    // opened ends the program through the critical-error path.
    void initGL(void* displayContext);
    // Restores the gamma and closes the display.
    void shutDown();

    // The size and refresh rate to open: mode r_mode (1-based) of the list
    // when it names one, which then moves into r_width and r_height, else
    // r_width by r_height; r_freq.
    void chooseDisplaySize();

    // The context lock. The lock stays entered until the matching release;
    // the context is made current when nobody held it or when forced.
    // The thread that draws the frames keeps the context current after its
    // last release while no other thread asks for it: making it current and
    // clearing it cost a round trip to the display server each, every frame.
    // Another thread that asks waits until the drawing thread hands it over,
    // at its next acquire, release or handOverContext.
    void acquireContext(bool force);
    void releaseContext();
    bool ownsContext() const;
    int getContextHolds() const { return contextHolds_; }
    // The drawing thread, holding nothing, clears a context it kept current
    // (always, or only when another thread waits for it), so that a thread
    // it is about to wait for can take it.
    void handOverContext(bool onlyWhenWanted);

    void setViewport(float x, float y, float width, float height, bool remember);
    void setWindowPosition(int x, int y);
    // (0, 0) in full screen.
    void getWindowPosition(int* x, int* y) const;
    int getViewWidth() const;
    int getViewHeight() const;
    bool isCursorHidden() const { return cursorHidden_; }

    // Milliseconds to sleep at the end of this frame to keep to maxFps: 0
    // when maxFps is below 1, or when the display's sync already paces the
    // frames at no more than maxFps; else 1000 / maxFps less this frame's work
    // (the frame delta less the previous wait), never below 0. The delta is
    // the frame clock's, which the program's frame keeps.
    int getFrameWaitTime(uint32_t frameDeltaMs);
    // Whether the swap waits for the display: the driver took a swap interval
    // and the frames' work (swap included) keeps to the display's rate. Some
    // drivers take the interval and never wait (a virtual display).
    bool isDisplaySynced() const;

    // Whether the name occurs in the OpenGL extension text (or, when second
    // is set, in the platform's own extension text).
    bool hasExtension(const String& name, bool second) const;

    bool isInitialised() const { return initialised_; }
    bool isDisplayReady() const { return displayReady_; }
    bool isFullScreen() const { return fullScreen_; }
    bool isFullScreenSuspended() const { return fullScreenSuspended_; }
    bool isMultisampleActive() const { return multisampleActive_; }
    bool isAntiAliasingAvailable() const { return antiAliasingAvailable_; }
    bool isGammaChanged() const { return gammaChanged_; }
    int getScreenWidth() const { return screenWidth_; }
    int getScreenHeight() const { return screenHeight_; }
    int getRefreshRate() const { return refreshRate_; }
    const String& getDisplayError() const { return displayError_; }
    const String& getExtensions() const { return extensions_; }
    const Array<DisplayFormat>& getDisplayModes() const { return displayModes_; }
    const Array<AntiAliasingPixelFormat>& getAntiAliasingFormats() const { return antiAliasingFormats_; }

    // The settings lists.
    static void getAvailableDisplayModes(Array<Info>& list);
    static void getAvailableScreenFrequencies(Array<Info>& list);
    static void getAntiAliasingModes(Array<Info>& list);

    // ---- settings, commands and named resources (GraphicsSystem.cpp) ----

    // Cursor kind 7 is the busy cursor: it stays until more than the
    // interface's MinBusyFrames counted frames have passed.
    static constexpr int BusyCursor = 7;
    // Thirty named handles: seven fonts, then the named textures.
    static constexpr int NamedHandleCount = 30;

    // Zoom: zoomMin kept within 0.1..1 and zoomMax within 1..3 (written
    // back), then zoom := value within them, written as "%f".
    void setZoom(float value);
    void increaseZoom();
    void decreaseZoom();
    // The cached zoom; 1 in perspective unless raw is asked.
    float getZoom(bool raw) const;
    // (zoom - zoomMin) / (zoomMax - zoomMin); 1 when zoomMax <= zoomMin.
    float getZoomFraction() const;
    // Width over height over 4:3 when that ratio exceeds 1.4, else 1.
    float getWidescreenScale() const;

    void setCursor(int kind, bool countFrame);
    int getCursorKind() const { return cursorKind_; }

    // 1 UIBlack, 2 the small default font, 3 the default font, 4 Circle,
    // 5 Shadow, 6 X, 7 Plus, 8 Minus, 9 MissingTile, 10 EmptyTile,
    // 11 GradiantWhite, any other White.
    const ResourceHandle& getNamedTexture(int kind) const;
    // By ColorType: Red, Green, Blue, Orange and Cyan outlines, else White.
    const ResourceHandle& getOutlineTexture(int colorType) const;
    // By ItemRarity: Set, Unique, Artifact and Legendary glows, else the white outline.
    const ResourceHandle& getGlowTexture(int rarity) const;

    // 0 while the model editor is active.
    int getShadowType() const;
    void updateShadowType();

    // Reopens the display with the same start argument; the textures reload.
    void vidRestart();
    // r_antiAliasingSamples := the largest listed sample count (0 without any).
    void setHighestAntiAliasingMode();
    // r_width / r_height := the widest listed mode, the tallest of that width.
    void setHighestResolution();
    bool isScreenshotKeyPressed() const;

    int getShowCollisionGrid() const { return showCollisionGridVar_.getInt(); }
    int getShowSightCollisionGrid() const { return showSightCollisionGridVar_.getInt(); }
    int getShowSightGrid() const { return showSightGridVar_.getInt(); }
    bool isPerspectiveView() const { return perspectiveViewVar_.isValid(false) && perspectiveViewVar_.getBool(); }
    bool isOverheadView() const { return overheadViewVar_.isValid(false) && overheadViewVar_.getBool(); }
    bool useBlendedTiles() const { return blendedTilesVar_.getInt() != 0; }
    int getShowTags() const { return showTagsVar_.getInt(); }
    bool getDrawPlayer() const { return drawPlayerVar_.getBool(); }
    int getGroundDetail() const { return groundDetailVar_.getInt(); }
    float getEffectsDetail() const { return effectsDetailVar_.getFloat(); }
    bool useBetterLighting() const { return betterLightingVar_.isValid(false) && betterLightingVar_.getBool(); }
    bool useCompressedTextures() const { return compressedTexturesVar_.getInt() != 0 && compressedTexImage2D; }
    int getFrameNumber() const { return frameNumber_; }
    float getTileCullRadius() const { return tileCullRadius_; }

    // The settings lists.
    static void getShadowTypes(Array<Info>& list);
    static void getFilteringQualityTypes(Array<Info>& list);
    static void getTextureQualityTypes(Array<Info>& list);
    static void getScreenshotTypes(Array<Info>& list);
    static void getGroundDetailTypes(Array<Info>& list);

    // ---- the frame (GraphicsSystemFrame.cpp) ----

    // What the frame asks of the systems around it.
    FrameSystems& frameSystems() { return frameSystems_; }
    // A plain arrow at the pointer, for a cursor kind without an image; only with software cursors.
    void drawStandInCursor();

    void drawFrame(float frameSeconds);
    void updateFiltering();
    void clearBuffers();
    void setClearColor(float red, float green, float blue, float alpha);
    void clearDepthBuffer();
    // The view's ground (the opaque part drawn at once) and the objects on its cells.
    void drawWorld(float frameSeconds);
    // The opaque surfaces queued from that index on, taken off the queue,
    // drawn and flushed to the driver; the rest stay queued.
    void drawOpaqueGround(size_t queuedBefore);
    // The object standing in a ground cell, queued at the cell's centre in the camera level's coordinates.
    // model may be null (not loaded yet): nothing is drawn.
    void drawCellObject(int level, int column, int row, ModelResource* model, const LevelObjectCache& cache,
                        float tileSize, float frameSeconds);
    bool isLoadingScreenShown() const { return loadingScreenShown_; }
    void endLoadingScreen() { loadingScreenShown_ = false; }
    // The rows along the bottom of the view that the last world drawn left
    // out: those the interface hides, less the rows the bloom reads above them.
    int getWorldRowsLeftOut() const { return worldRowsLeftOut_; }
    // Whether the last world drawn kept the colours of the frame before: its
    // ground was to cover every pixel of the view.
    bool wasColourClearSkipped() const { return colourClearSkipped_; }

    // The cells the world draws around the camera target: columns
    // firstColumn..endColumn-1 and rows firstRow..lastRow.
    struct CellRange {
        int firstColumn = 0;
        int endColumn = 0;
        int firstRow = 0;
        int lastRow = -1;
    };
    // Half-extents in world units of what the world draws around the target.
    Vector2 getVisibleHalfExtents() const;
    // drawDistance times the wide-screen scale; in perspective also times
    // 1.5 * (1 + 1.5 * (1 - zoom fraction)).
    static Vector2 visibleHalfExtents(const Vector2& drawDistance, float widescreenScale, bool perspective,
                                      float zoomFraction);
    CellRange getVisibleCells(float tileSize) const;
    // The box on the ground (z 0, the camera level's coordinates) that holds
    // all the view sees of it; false when some of the view does not see the
    // ground between the near and the far plane.
    bool getViewGroundBounds(Bounds2& bounds) const;
    // One frame's step of a cell object's alpha towards its target: at
    // (1 - minFade) * 4 per second, never past the target.
    static float stepFadeAlpha(float alpha, float target, float minFade, float frameSeconds);

    // ---- screen drawing (GraphicsSystemScreen.cpp) ----

    // The 640 by 480 interface space; null before start-up.
    ScreenDrawing* getScreenDrawing() const;
    // A white line of width 1 in the current model-view (normals, bones, tags).
    void drawDebugLine3D(const Vector3& from, const Vector3& to, const Color& color = Color(1.0f, 1.0f, 1.0f));
    // 2-D state for everything that follows, with this frame's screen settings.
    void begin2D();
    // The frame-rate and byte-rate texts (fps, smoothFps, bps).
    void drawFps(float frameSeconds);
    void drawBps();
    // The viewport the size of the view rectangle, its centre on a UI point.
    void setViewportAtUIPoint(const Vector2& point);
    // The rows along the bottom of the view that the interface will hide in
    // this frame: those wholly under an opaque rectangle it reports that
    // spans the view's whole width and reaches its bottom; 0 when none does.
    int getRowsUnderInterface();
    // The loading screen, drawn and shown at once outside the frame loop;
    // nothing without the loading-screen texture.
    void drawLoadingScreen();
    void drawLoadingCaption();
    // A started game's first frame drawn while the picture of the start (the
    // loading screen, or the interface kept over the last picture) still
    // shows, then cleared and finished, never presented: the driver's
    // first-use work (shader variants, first-touched memory, uploads) is done
    // before the first frame a player sees. Once per start.
    void warmUpFirstGameFrame(float frameSeconds);
    // The frames of the frame loop shown so far (each by its buffer swap).
    int getPresentedFrames() const { return presentedFrames_; }
    // A model drawn at once into a UI rectangle (menus), facing a direction 0-7.
    void drawModelPreview(const ResourceHandle& model, const Vector2& topLeft, const Vector2& size, int direction,
                          float scale);

    // ---- bloom, screenshots and statistics (Bloom.cpp, Screenshot.cpp, RenderStatistics.cpp) ----

    // With r_bloom set, adds a darkened, blurred small copy of the frame over it.
    void drawBloom();
    // The rows under a pixel whose colours the bloom of this frame adds to
    // it; 0 with r_bloom off.
    int getBloomReachRows() const;
    // Reads the view back and saves it as Screenshots/ssNNNN.<ext> in the
    // user folder, in the format of r_screenshotType; false, with a log
    // line, when nothing was written.
    bool takeScreenshot();
    // The r_textureUsage and r_trisRendered log lines of this frame.
    void printTextureUsage();
    // Adds the loaded textures of one extension to the overall total, and
    // those used this frame to this frame's total, in bytes.
    void sumTextureMemory(const String& extension, bool compressed, bool mipmapped, double& thisFrame, double& overall);
    // Pixels in RGB(A) order as an uncompressed TGA of 3 or 4 bytes a pixel.
    static bool writeTga(const uint8_t* pixels, int width, int height, int bytesPerPixel, const String& name,
                         int folderKind);
    // The four grey images the effects start from, written into the user folder.
    static bool generateTextures();

    // ---- the camera (GraphicsSystemCamera.cpp) ----

    void setPlayerCamera(float zoom, bool clear, bool noPerspective);
    void setCamera(const Position3& target, const Position3& eye, float zoom, bool noPerspective);
    // The offset of the eye from the target for the current view settings.
    Vector3 getCameraOffset(float zoom, bool noPerspective) const;
    void setOrthoProjection(float zoom);
    void setPerspectiveProjection(float zoom);
    void buildProjection(float zoom, Matrix4x4& out) const;
    void buildWorldModelView();
    void buildFrustumPlanes(bool orthographic, float zoom);
    void loadWorldModelView();
    void loadMatrix(const Matrix4x4& matrix);
    void loadIdentity();
    const Matrix3x3& getCameraRotation() const { return rotation_; }
    const Matrix4x4& getProjection() const { return projection_; }
    const Matrix4x4& getWorldModelView() const { return worldModelView_; }
    const Array<Plane>& getFrustumPlanes() const { return frustum_; }
    const Position& getCameraTarget() const { return cameraTarget_; }
    const Position3& getCameraEye() const { return cameraEye_; }

    bool isSphereOutsideView(const Vector3& centre, float radius) const;
    bool isBoxOutsideView(const Vector3& min, const Vector3& max) const;
    bool shouldCullTile(const Vector3& min, const Vector3& max) const;
    // Narrows first..end to the columns of a row of ground cells (boxes on
    // the ground, tileSize wide) that isBoxOutsideView may keep: every
    // column left out is outside some view plane, by a column's margin.
    void getGroundColumnsInView(int row, float tileSize, int& first, int& end) const;
    // rotation may be null.
    bool shouldCullModel(const ModelResource* model, const Vector3& position, int animation, int frame, float scale,
                         const Matrix3x3* rotation) const;
    // The same for a model standing at a world position.
    bool shouldCullModelAt(const ModelResource* model, const Position3& position, int animation, int frame, float scale,
                           const Matrix3x3* rotation) const;
    // Whether p lies behind the eye, seen along the ground.
    bool isBehindCamera(const Vector3& p) const;
    // The UI-space bounds of the model's frame box; false (bounds untouched)
    // without the model or the animation.
    bool getModelScreenBounds(const ModelResource* model, const Vector3& position, int animation, int frame,
                              float scale, Bounds2& bounds) const;
    bool shouldFadeObject(const ModelResource* model, const Position& p, int direction, float scale,
                          const Position* player, const Bounds2& playerBounds) const;

    void buildModelMatrix(const Vector3& position, const Matrix3x3& rotation, Matrix4x4& out) const;
    static void buildShadowMatrix(const Vector4& light, const Plane& plane, Matrix4x4& out);
    void buildProjectedShadowMatrix(const Vector3& position, const Matrix3x3& rotation, const Vector4& light,
                                    Matrix4x4& out) const;

    // A frame-texture model's frame for the direction at a time, one upright
    // quad lit where it stands (white when unlit); nothing without the frame's
    // texture. The second draws at a point of the player's level.
    void drawSpriteModel(const ModelResource* model, int animation, float seconds, const Position3& position,
                         int direction, float scale, bool unlit);
    void drawSpriteModelAt(const ModelResource* model, int animation, float seconds, const Vector2& point,
                           int direction, float scale, bool unlit);

    // The debug grids: collision (or, with sight set, sight-blocking) cells
    // and the client's visibility grid.
    void drawCollisionGrid(bool sight);
    void drawSightGrid();
    // World to UI space (640 by 480, y down) through the camera; with no
    // client front end yet the renderer answers it itself.
    Vector2 worldToScreen(const Vector3& p) const;

    // ---- text events and the message log (TextEvents.cpp) ----

    void registerTextEventCommands(CommandSystem& commands);
    void addTextEvent(const String& text, float x, float y, float seconds, int kind, int alignment, bool addNew);
    // At the interface's centre for 1.5 seconds, boxed, replacing the last one.
    void showCenterMessage(const String& text);
    void updateTextEvents(float frameSeconds);
    void drawTextEvents(int layer, float frameSeconds);
    void clearTextEvents();
    void hideTextEvents();
    void hideOldestTextEvent();
    const TextMessage* findTextEvent(int kind) const;
    bool isTextEventLogScrolled() const;
    // Back in time (prevTextEvent) or forward (nextTextEvent).
    void scrollTextEvents(bool back);
    void saveTextEvents(PackedData& stream) const;
    bool loadTextEvents(int version, PackedData& stream);
    TextEventList& getTextEvents() { return textEvents_; }
    TextEventPlaces& getTextEventPlaces() { return textEventPlaces_; }
    // The camera's shake offset, written by the client game every frame; the
    // player's camera adds it to its eye and target.
    void setCameraShake(const Vector3& offset) { cameraShake_ = offset; }
    const Vector3& getCameraShake() const { return cameraShake_; }

    // ---- render surfaces, the state cache and textures ----

    // Fixed-function state changes go through this cache.
    GLStateCache& getStateCache() { return stateCache_; }
    // The frame's surface list and the batch that flushes it; they live from
    // initGL to shutDown (and so are made again by vidRestart), null outside.
    RenderSurfaceQueue* getRenderSurfaces() { return surfaces_.get(); }
    // Queues models on that list with the camera: the world's objects and the
    // replicas. Emptied with the list.
    ModelDrawing* getModelDrawing() { return modelDrawing_.get(); }
    SurfaceBatch* getSurfaceBatch() { return batch_.get(); }
    void clearRenderSurfaces();
    // Every queued surface sorted and drawn in batches.
    void drawSurfaces();
    // Those surfaces sorted and drawn in batches; the list is left sorted.
    void drawSurfaceList(Array<RenderSurface*>& list);
    // A tile surface of side size centred on p, one unit above it: the
    // selection and target markers under entities.
    void addGroundDecal(const ResourceHandle& shader, const Position3& p, float size, const Color& color, float alpha);
    // Depth test, depth writes, culling and stencil off, colour writes on,
    // each forced so the cache and the driver agree again.
    void resetGLState();
    // The GL name of TextureNameWhite; -1 while it is not loaded.
    int32_t getWhiteTextureName() const;

    // Optional extension entry points, null when absent.
    PFNGLLOCKARRAYSEXTPROC lockArrays = nullptr;
    PFNGLUNLOCKARRAYSEXTPROC unlockArrays = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC compressedTexImage2D = nullptr;
    void (*activeTexture)(GLenum unit) = nullptr;
    void (*clientActiveTexture)(GLenum unit) = nullptr;
    // The fixed-function texture units the driver has; 1 without multitexturing.
    int textureUnits = 1;

protected:
    // The platform tells what its swap does: whether the driver took a swap
    // interval, and the display's refresh rate (0 when unknown).
    void setSwapSync(bool intervalTaken, int refreshRate)
    {
        swapIntervalTaken_ = intervalTaken;
        displayRate_ = refreshRate;
    }
    bool swapIntervalTaken_ = false;
    int displayRate_ = 0;

    GraphicsSystem();

    bool displayReady_ = false;
    bool fullScreen_ = false;
    bool fullScreenSuspended_ = false;
    int screenWidth_ = 800;
    int screenHeight_ = 600;
    int refreshRate_ = 0;
    UserVarHandle fullScreenVar_;
    UserVarHandle widthVar_;
    UserVarHandle heightVar_;
    UserVarHandle freqVar_;
    UserVarHandle modeVar_;
    UserVarHandle maxFpsVar_;
    UserVarHandle monitorSyncVar_;
    UserVarHandle antiAliasingSamplesVar_;
    UserVarHandle gammaVar_;

    // Settings read by the frame and other renderer parts, in registration order.
    UserVarHandle fpsVar_;
    UserVarHandle bpsVar_;
    UserVarHandle smoothFpsVar_;
    UserVarHandle showCollisionGridVar_;
    UserVarHandle showSightCollisionGridVar_;
    UserVarHandle showSightGridVar_;
    UserVarHandle shadowsVar_;
    UserVarHandle showSkelVar_;
    UserVarHandle showTagsVar_;
    UserVarHandle showNormalsVar_;
    UserVarHandle showTrisVar_;
    UserVarHandle drawModelVar_;
    UserVarHandle drawPlayerVar_;
    UserVarHandle zoomVar_;
    UserVarHandle zoomMinVar_;
    UserVarHandle zoomMaxVar_;
    UserVarHandle blendedTilesVar_;
    UserVarHandle autoBuildTexturesVar_;
    UserVarHandle compressedTexturesVar_;
    UserVarHandle filteringQualityVar_;
    UserVarHandle textureQualityVar_;
    UserVarHandle maxLightsVar_;
    UserVarHandle textureUsageVar_;
    UserVarHandle trisRenderedVar_;
    UserVarHandle cullModelsVar_;
    UserVarHandle cullTilesVar_;
    UserVarHandle anisotropicVar_;
    UserVarHandle anisotropicValueVar_;
    UserVarHandle groundDetailVar_;
    UserVarHandle screenshotTypeVar_;
    UserVarHandle fullUseSlotsVar_;
    UserVarHandle betterLightingVar_;
    UserVarHandle overheadViewVar_;
    UserVarHandle perspectiveViewVar_;
    UserVarHandle bloomVar_;
    UserVarHandle bloomDarkenPassesVar_;
    UserVarHandle bloomBlurVar_;
    UserVarHandle bloomBlurDistanceVar_;
    UserVarHandle bloomIntensityVar_;
    UserVarHandle bloomTextureSizeVar_;
    UserVarHandle detailModelsVar_;
    UserVarHandle detailModelMovementVar_;
    UserVarHandle topWindowVar_;
    UserVarHandle higherResFontsVar_;
    UserVarHandle modelDetailVar_;
    UserVarHandle effectsDetailVar_;
    UserVarHandle fovVar_;
    UserVarHandle viewCloseDistVar_;
    UserVarHandle viewCloseZVar_;
    UserVarHandle viewFarDistVar_;
    UserVarHandle viewFarZVar_;
    UserVarHandle maxTextEventsSavedVar_;
    UserVarHandle textEventsTimeVar_;
    Array<DisplayFormat> displayModes_;
    Array<AntiAliasingPixelFormat> antiAliasingFormats_;
    bool antiAliasingAvailable_ = false;
    bool multisampleActive_ = false;
    bool gammaRead_ = false;
    bool gammaChanged_ = false;
    bool cursorHidden_ = false;
    String extensions_;
    String platformExtensions_;
    // Why the display could not be opened.
    String displayError_;

private:
    static ThreadId currentThread();

    struct ScreenLayer;
    // The seven fonts of the rules into the first seven named handles.
    void loadFonts();
    void createScreenLayer();
    void destroyScreenLayer();
    // The screen drawing's settings for this frame's size and interface.
    void fillScreenSettings();

    // One frame's drawing between taking and giving back the context; shown
    // by the buffer swap unless present is false.
    void drawFrameHeld(float frameSeconds, bool present = true);
    void draw3DScene(float frameSeconds);
    // Keeps what follows out of that many rows along the bottom of the view.
    void scissorWorld(int rowsLeftOut);
    // Whether drawWorld will cover every pixel of the view with ground that
    // hides what was there: each corner of the view sees the ground between
    // the near and the far plane, and every cell under the view draws an
    // opaque first layer.
    bool groundCoversView();
    void draw2DLayer(float frameSeconds);
    // Debug builds: logs what GL reports after a stage; a lost context
    // sends the game back to the main menu.
    // The GL error state after a step of the frame; a release build asks only at the frame's end.
    void checkGLErrors(const char* stage, bool endOfFrame = false);
    // Step 6 of start-up: the fixed state every frame relies on.
    void setFixedState();
    bool openDisplay(bool fatalOnFailure);
    // The camera offsets of the view distances in the settings.
    void updatePerspectiveOffsets();
    // A position in the coordinates of the camera target's level.
    Vector3 toRenderVector(const Position3& position) const;
    // The surface queue, batch and texture uploader of one context.
    void createSurfaceSystems();
    void destroySurfaceSystems();
    // The batch's settings and clocks from the user variables, every frame.
    void fillBatchSettings();
    // Points the grid squares of the debug grids.
    void beginDebugGrid();
    void endDebugGrid();

    friend class GraphicsBatchEnvironment;
    friend class CameraModelEnvironment;

    FrameSystems frameSystems_;
    ScreenLayer* screenLayer_ = nullptr;
    double fpsClock_ = 0.0;
    GLStateCache stateCache_;
    std::unique_ptr<BatchEnvironment> batchEnvironment_;
    std::unique_ptr<RenderSurfaceQueue> surfaces_;
    // What the world's cells draw, looked up once per level.
    GroundDrawCache groundCells_;
    Array<const GroundDrawCell*> groundRow_;
    // The view's cells, row by row as drawWorld walks them, and the opaque
    // ground it draws ahead of the rest of the frame.
    Array<const GroundDrawCell*> viewCells_;
    Array<RenderSurface*> groundNow_;
    std::unique_ptr<SurfaceBatch> batch_;
    std::unique_ptr<ModelDrawingEnvironment> modelEnvironment_;
    std::unique_ptr<ModelDrawing> modelDrawing_;
    UserVarHandle uiHardwareCursorVar_;
    int frameNumber_ = 0;
    int trianglesThisFrame_ = 0;
    int trianglePassesThisFrame_ = 0;
    int shadowType_ = 0;
    float zoom_ = 1.0f;
    // This frame's local player for the fade of cell objects in its way.
    Array<String> loggedGLErrors_;
    bool contextLost_ = false;
    bool fadePlayerKnown_ = false;
    Position fadePlayer_;
    Bounds2 fadePlayerBounds_;
    bool loadingScreenShown_ = false;
    int worldRowsLeftOut_ = 0;
    bool colourClearSkipped_ = false;
    Array<Bounds2> interfaceCovers_;
    // A frame was drawn with no game started: the next started game's first
    // frame is drawn unseen first.
    bool gameWarmUpDue_ = false;
    int presentedFrames_ = 0;
    int busyFrames_ = 0;
    int cursorKind_ = 0;
    int screenshotKey_ = -1;
    bool restarting_ = false;
    float tileCullRadius_ = 0.0f;
    // Their textures die with the context.
    int bloomScreenTexture_ = -1;
    int bloomTexture_ = -1;
    int bloomScreenWidth_ = 0;
    int bloomScreenHeight_ = 0;
    int bloomTextureSize_ = 0;
    ResourceHandle namedHandles_[NamedHandleCount];
    TextEventList textEvents_;
    TextEventPlaces textEventPlaces_;
    Vector3 cameraShake_;

    // The camera.
    Position cameraTarget_;
    Position3 cameraEye_;
    Matrix3x3 rotation_;
    Matrix4x4 projection_;
    Matrix4x4 worldModelView_;
    Array<Plane> frustum_;
    Vector3 defaultOffset_;
    Vector3 overheadOffset_;
    Vector3 farOffset_;
    Vector3 closeOffset_;

    bool initialised_ = false;
    void* displayContext_ = nullptr;
    int windowX_ = 0;
    int windowY_ = 0;
    float viewX_ = 0.0f;
    float viewY_ = 0.0f;
    float viewWidth_ = 0.0f;
    float viewHeight_ = 0.0f;
    int frameWait_ = 0;
    // The frames' work in milliseconds, smoothed; negative before the first frame.
    double smoothedWorkMs_ = -1.0;

    CriticalSection* contextLock_ = nullptr;
    // Written under the lock; read by ownsContext from any thread.
    std::atomic<bool> contextOwned_{false};
    std::atomic<ThreadId> contextOwner_{0};
    int contextHolds_ = 0;
    // The thread that draws the frames (0 before the first frame), the
    // context kept current on it with no hold, and the other threads
    // waiting for the context meanwhile.
    std::atomic<ThreadId> drawingThread_{0};
    std::atomic<bool> contextKept_{false};
    std::atomic<int> contextWanted_{0};

    static GraphicsSystem* instance_;
};
