// One whole frame of a single-player game in the starter town, as the
// program runs it: the local server's update, the client's receive, update
// and render, the interface and the drawing through the real GL table in a
// 1024 by 768 window. Needs a display (run under xvfb-run for Mesa's
// software renderer; LP_NUM_THREADS sets its threads). The random streams
// are seeded before the world is made, so every run sees the same town.
// Counted beside the time: the fragments a frame draws (an occlusion query
// over whole frames, outside the timed loop), the allocations of the steady
// frame, and the longest frames right after the game starts and while the
// player walks over a level's edge. Two more cases count the allocations of
// the same steady frame with the pointer resting on a townsperson (its
// tooltip built every frame) and with the player walking to and fro.
// The steady case also counts, over frames of their own, the GL calls a
// frame makes (draws, state changes, texture binds, matrix calls) through a
// table that passes every call on to the driver, with the triangles and
// vertices those draws send split by what they show (ground, models,
// shadows, effects, text, interface), and the main thread's processor time
// a frame over the timed frames, and that of the other threads (the software
// rasteriser's, under llvmpipe), and the page faults a frame takes in all
// threads. A diagnostic case draws the same steady frame one draw at a time
// for the rasteriser's time and fragments by kind.

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "AllocationCounter.h"
#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "entities/Actor.h"
#include "entities/Entity.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "game/Game.h"
#include "platform/StartUp.h"
#include "platform/linux/WindowShell.h"
#include "render/GLFunctions.h"
#include "render/GraphicsSystem.h"
#include "render/TextureResource.h"
#include "rules/GameRules.h"
#include "world/Level.h"
#include "world/World.h"

namespace {

void runFramesFor(double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until && isRunning()) {
        WindowShell::pumpEvents();
        onFrameTimer();
    }
}

// Replicas whose place projects inside the window.
int replicasInView()
{
    GameClient* game = GameClient::instance();
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (!game || !graphics)
        return 0;
    int count = 0;
    for (int number = 0; number < GameClient::maxEntities; ++number)
        if (EntityClient* entity = game->getEntity(number)) {
            const Position& at = entity->getPosition();
            if (at.level != graphics->getCameraTarget().level)
                continue;
            const Vector2 screen = graphics->worldToScreen(Vector3(at.x, at.y, 0.0f));
            count += screen.x >= 0.0f && screen.x <= 640.0f && screen.y >= 0.0f && screen.y <= 480.0f ? 1 : 0;
        }
    return count;
}

// Townsfolk asleep around the player (so they stay put) until about count
// replicas stand in view; how many were made. Their entity numbers go to made.
int addTownsfolk(int count, Array<int>& numbers)
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    Game* game = Game::instance();
    Entity* player = game && front->getPlayer() ? game->getEntityTable().get(front->getPlayer()->entityNumber)
                                                : nullptr;
    if (!player)
        return 0;
    int made = 0;
    for (int i = 0; made < count && i < count * 4; ++i) {
        Actor* actor = Actor::createByName("MonsterTownsfolk", 3);
        if (!actor)
            continue;
        // A spiral of rings about 2 to 7 units out: all of it on screen.
        const float angle = float(i) * 0.9f;
        const float distance = 2.0f + std::fmod(float(i) * 0.61f, 5.0f);
        const Position place(player->position.level, Vector2(player->position.x + std::cos(angle) * distance,
                                                             player->position.y + std::sin(angle) * distance));
        if (!actor->placeInWorld(place, false)) {
            delete actor;
            continue;
        }
        actor->setAwake(false);
        numbers.push_back(actor->entityNumber);
        ++made;
    }
    return made;
}

void oneFrame()
{
    WindowShell::pumpEvents();
    onFrameTimer();
}

// What a draw shows, told by the texture bound on the first unit and by the
// projection: the world's perspective or the interface's flat one.
enum class DrawnKind { Ground, Models, Shadows, Effects, OtherWorld, Text, Interface, Count };
const char* const drawnKindNames[int(DrawnKind::Count)] = {"ground",      "models", "shadows", "effects",
                                                           "other_world", "text",   "ui"};
struct DrawnGeometry {
    long long draws = 0;
    long long triangles = 0;
    // Vertices the driver fetches and shades: the span of indices a draw
    // reads (client arrays are copied from the lowest to the highest index),
    // or the vertices an immediate-mode draw gives.
    long long vertices = 0;
};

// GL calls by kind, counted on their way to the driver.
// Texture parameters and client-array switches are counted on their own as
// well (parameters also count as state changes, client arrays as other calls).
enum class CallKind { Draw, State, Texture, Matrix, Other, TextureParameter, ClientArray };
struct FrameCallCounts {
    long long draws = 0;
    long long stateChanges = 0;
    long long textureBinds = 0;
    long long matrixCalls = 0;
    long long textureParameters = 0;
    long long clientArraySwitches = 0;
};
FrameCallCounts callCounts;
DrawnGeometry drawnGeometry[int(DrawnKind::Count)];

// The folder of each texture's file by its GL name, and what is bound.
struct DrawnState {
    AssociativeUniqueMap<GLuint, DrawnKind> textureKinds;
    GLenum matrixMode = GL_MODELVIEW;
    GLenum activeUnit = GL_TEXTURE0;
    GLuint firstUnitTexture = 0;
    bool flatProjection = false;
    GLenum immediateMode = 0;
    long long immediateVertices = 0;
} drawnState;

// Each loaded texture's kind by the folder its file lies in.
void mapTextureKinds()
{
    drawnState.textureKinds.clear();
    ResourceManager* manager = ResourceManager::instance();
    const int records = manager ? manager->getRecordCount() : 0;
    for (int index = 0; index < records; ++index) {
        const auto* texture = dynamic_cast<const TextureResource*>(manager->getLoadedResource(index));
        if (!texture || texture->glTexture <= 0)
            continue;
        const String name = manager->getResourceNameByIndex(index);
        const auto under = [&](const char* folder) { return name.containsNoCase(folder); };
        const DrawnKind kind = under("Textures/Ground/")    ? DrawnKind::Ground
                               : under("Textures/Skins/")   ? DrawnKind::Models
                               : under("Textures/Effects/") ? DrawnKind::Effects
                               : under("Textures/Fonts/")   ? DrawnKind::Text
                                                            : DrawnKind::Interface;
        drawnState.textureKinds[GLuint(texture->glTexture)] = kind;
    }
}

DrawnKind currentDrawnKind()
{
    const auto found = drawnState.textureKinds.find(drawnState.firstUnitTexture);
    if (drawnState.flatProjection)
        return found != drawnState.textureKinds.end() && found->second == DrawnKind::Text ? DrawnKind::Text
                                                                                          : DrawnKind::Interface;
    // Untextured world draws are the shadows' films.
    if (drawnState.firstUnitTexture == 0)
        return DrawnKind::Shadows;
    if (found == drawnState.textureKinds.end() || found->second == DrawnKind::Text ||
        found->second == DrawnKind::Interface)
        return DrawnKind::OtherWorld;
    return found->second;
}

long long trianglesOf(GLenum mode, long long vertices)
{
    switch (mode) {
    case GL_TRIANGLES:
        return vertices / 3;
    case GL_QUADS:
        return vertices / 4 * 2;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        return std::max(0LL, vertices - 2);
    default:
        return 0;
    }
}

// What each call tells of the geometry, before it goes on to the driver.
template <auto Member>
struct Watched {
    template <typename... A>
    static void see(A...)
    {
    }
};
template <>
struct Watched<&GLFunctions::MatrixMode> {
    static void see(GLenum mode) { drawnState.matrixMode = mode; }
};
template <>
struct Watched<&GLFunctions::LoadMatrixf> {
    static void see(const GLfloat*)
    {
        if (drawnState.matrixMode == GL_PROJECTION)
            drawnState.flatProjection = false;
    }
};
template <>
struct Watched<&GLFunctions::Ortho> {
    static void see(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble)
    {
        if (drawnState.matrixMode == GL_PROJECTION)
            drawnState.flatProjection = true;
    }
};
template <>
struct Watched<&GLFunctions::ActiveTexture> {
    static void see(GLenum unit) { drawnState.activeUnit = unit; }
};
template <>
struct Watched<&GLFunctions::BindTexture> {
    static void see(GLenum, GLuint name)
    {
        if (drawnState.activeUnit == GL_TEXTURE0)
            drawnState.firstUnitTexture = name;
    }
};
template <>
struct Watched<&GLFunctions::Begin> {
    static void see(GLenum mode)
    {
        drawnState.immediateMode = mode;
        drawnState.immediateVertices = 0;
    }
};
template <>
struct Watched<&GLFunctions::Vertex3f> {
    static void see(GLfloat, GLfloat, GLfloat) { ++drawnState.immediateVertices; }
};
template <>
struct Watched<&GLFunctions::End> {
    static void see()
    {
        DrawnGeometry& drawn = drawnGeometry[int(currentDrawnKind())];
        ++drawn.draws;
        drawn.vertices += drawnState.immediateVertices;
        drawn.triangles += trianglesOf(drawnState.immediateMode, drawnState.immediateVertices);
    }
};
template <>
struct Watched<&GLFunctions::DrawElements> {
    static void see(GLenum mode, GLsizei count, GLenum type, const void* indices)
    {
        if (count <= 0 || !indices || type != GL_UNSIGNED_INT)
            return;
        const auto* first = static_cast<const GLuint*>(indices);
        const auto [low, high] = std::minmax_element(first, first + count);
        DrawnGeometry& drawn = drawnGeometry[int(currentDrawnKind())];
        ++drawn.draws;
        drawn.vertices += (long long)(*high) - (long long)(*low) + 1;
        drawn.triangles += trianglesOf(mode, count);
    }
};

template <auto Member, CallKind Kind>
struct Counted;
template <typename R, typename... A, R (*GLFunctions::*Member)(A...), CallKind Kind>
struct Counted<Member, Kind> {
    static R call(A... args)
    {
        Watched<Member>::see(args...);
        if constexpr (Kind == CallKind::Draw)
            ++callCounts.draws;
        else if constexpr (Kind == CallKind::State)
            ++callCounts.stateChanges;
        else if constexpr (Kind == CallKind::Texture)
            ++callCounts.textureBinds;
        else if constexpr (Kind == CallKind::Matrix)
            ++callCounts.matrixCalls;
        else if constexpr (Kind == CallKind::TextureParameter) {
            ++callCounts.stateChanges;
            ++callCounts.textureParameters;
        } else if constexpr (Kind == CallKind::ClientArray)
            ++callCounts.clientArraySwitches;
        return (realGLFunctions().*Member)(args...);
    }
};

#define COUNTED(name, kind) .name = &Counted<&GLFunctions::name, CallKind::kind>::call
// clang-format off
const GLFunctions countingTable = {
    COUNTED(Enable, State), COUNTED(Disable, State), COUNTED(ClearColor, Other), COUNTED(ClearDepth, Other),
    COUNTED(ClearStencil, Other), COUNTED(Clear, Other), COUNTED(DrawBuffer, Other), COUNTED(Flush, Other),
    COUNTED(Finish, Other), COUNTED(GetError, Other), COUNTED(Viewport, Other), COUNTED(MatrixMode, Matrix),
    COUNTED(LoadIdentity, Matrix), COUNTED(LoadMatrixf, Matrix), COUNTED(Ortho, Matrix), COUNTED(PixelStorei, Other),
    COUNTED(CullFace, State), COUNTED(FrontFace, State), COUNTED(Color4f, State), COUNTED(Color4ub, State),
    COUNTED(TexParameteri, TextureParameter), COUNTED(TexEnvi, State), COUNTED(ShadeModel, State), COUNTED(PolygonMode, State),
    COUNTED(StencilMask, State), COUNTED(StencilFunc, State), COUNTED(StencilOp, State), COUNTED(DepthFunc, State),
    COUNTED(DepthMask, State), COUNTED(ColorMask, State), COUNTED(AlphaFunc, State), COUNTED(BlendFunc, State),
    COUNTED(BindTexture, Texture), COUNTED(Begin, Draw), COUNTED(End, Other), COUNTED(Vertex3f, Other),
    COUNTED(TexCoord2f, Other), COUNTED(PushMatrix, Matrix), COUNTED(PopMatrix, Matrix), COUNTED(ReadPixels, Other),
    COUNTED(CopyTexSubImage2D, Other), COUNTED(TexParameterf, TextureParameter), COUNTED(DeleteTextures, Other),
    COUNTED(TexImage2D, Other), COUNTED(CompressedTexImage2D, Other), COUNTED(GetFloatv, Other),
    COUNTED(EnableClientState, ClientArray), COUNTED(DisableClientState, ClientArray), COUNTED(VertexPointer, Other),
    COUNTED(TexCoordPointer, Other), COUNTED(ColorPointer, Other), COUNTED(Color3f, State),
    COUNTED(DrawElements, Draw), COUNTED(LockArrays, Other), COUNTED(UnlockArrays, Other),
    COUNTED(LineWidth, State), COUNTED(LineStipple, State), COUNTED(ActiveTexture, State),
    COUNTED(ClientActiveTexture, Other), COUNTED(Scissor, State),
};
// clang-format on
#undef COUNTED

// The calls of that many whole frames, per frame, into the state's counters.
void countCallsPerFrame(benchmark::State& state, int frameCount)
{
    callCounts = FrameCallCounts();
    for (DrawnGeometry& drawn : drawnGeometry)
        drawn = DrawnGeometry();
    mapTextureKinds();
    installGLFunctions(&countingTable);
    for (int i = 0; i < frameCount; ++i)
        oneFrame();
    installGLFunctions(nullptr);
    const double frames = double(frameCount);
    state.counters["draws_per_frame"] = double(callCounts.draws) / frames;
    state.counters["state_changes_per_frame"] = double(callCounts.stateChanges) / frames;
    state.counters["texture_binds_per_frame"] = double(callCounts.textureBinds) / frames;
    state.counters["matrix_calls_per_frame"] = double(callCounts.matrixCalls) / frames;
    state.counters["texture_parameters_per_frame"] = double(callCounts.textureParameters) / frames;
    state.counters["client_array_switches_per_frame"] = double(callCounts.clientArraySwitches) / frames;
    DrawnGeometry total;
    for (int kind = 0; kind < int(DrawnKind::Count); ++kind) {
        const DrawnGeometry& drawn = drawnGeometry[kind];
        total.triangles += drawn.triangles;
        total.vertices += drawn.vertices;
        const std::string name = drawnKindNames[kind];
        state.counters["draws_" + name] = double(drawn.draws) / frames;
        state.counters["triangles_" + name] = double(drawn.triangles) / frames;
        state.counters["vertices_" + name] = double(drawn.vertices) / frames;
    }
    state.counters["triangles_per_frame"] = double(total.triangles) / frames;
    state.counters["vertices_per_frame"] = double(total.vertices) / frames;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The whole process's processor time: less the main thread's, it is what the
// driver's rasteriser threads spent, beside the sound mixer's thread (under 1%
// of it in a profile) and the loader's (idle in town).
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The process's minor page faults so far: a steady frame that takes many is
// being handed fresh pages, as when the heap shrinks after each frame and
// grows again in the next.
long long minorPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The longest frame in milliseconds over that many seconds of frames.
double longestFrameFor(double seconds)
{
    double longest = 0.0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until && isRunning()) {
        const auto start = std::chrono::steady_clock::now();
        oneFrame();
        longest = std::max(longest,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return longest;
}

// Fragments that pass their tests over a number of whole frames, per frame;
// -1 where the driver has no occlusion query.
double fragmentsPerFrame(int frameCount)
{
    auto genQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
    auto deleteQueries = reinterpret_cast<PFNGLDELETEQUERIESPROC>(SDL_GL_GetProcAddress("glDeleteQueries"));
    auto beginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
    auto endQuery = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
    auto getResult = reinterpret_cast<PFNGLGETQUERYOBJECTUIVPROC>(SDL_GL_GetProcAddress("glGetQueryObjectuiv"));
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (!genQueries || !deleteQueries || !beginQuery || !endQuery || !getResult || !graphics || frameCount < 1)
        return -1.0;
    double total = 0.0;
    for (int i = 0; i < frameCount; ++i) {
        // The frame's own hold nests in this one, so the query spans the whole frame.
        graphics->acquireContext(false);
        GLuint query = 0;
        genQueries(1, &query);
        beginQuery(GL_SAMPLES_PASSED, query);
        oneFrame();
        endQuery(GL_SAMPLES_PASSED);
        GLuint samples = 0;
        getResult(query, GL_QUERY_RESULT, &samples);
        deleteQueries(1, &query);
        graphics->releaseContext();
        total += double(samples);
    }
    return total / double(frameCount);
}

// The rasteriser's time by what a draw shows: each draw and each clear is
// bracketed by glFinish, so the driver's threads do that draw's work alone
// between the two clocks. Drawing one draw at a time costs more than a
// frame's batched work, so the sums show shares, not the frame's time.
// Past the kinds: the clears, then empty brackets (what timing one draw
// alone adds).
struct DrawTime {
    double wallSeconds = 0.0;
    double otherThreadsSeconds = 0.0;
    double fragments = 0.0;
    long long brackets = 0;
};
DrawTime drawTimes[int(DrawnKind::Count) + 2];
const int clearSlot = int(DrawnKind::Count);
const int emptySlot = clearSlot + 1;

struct QueryCalls {
    PFNGLGENQUERIESPROC gen = nullptr;
    PFNGLDELETEQUERIESPROC remove = nullptr;
    PFNGLBEGINQUERYPROC begin = nullptr;
    PFNGLENDQUERYPROC end = nullptr;
    PFNGLGETQUERYOBJECTUIVPROC result = nullptr;
    GLuint query = 0;
} queryCalls;

struct TimingStart {
    double wall = 0.0;
    double process = 0.0;
    double thread = 0.0;
} timingStart;

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void startTiming()
{
    realGLFunctions().Finish();
    if (queryCalls.query)
        queryCalls.begin(GL_SAMPLES_PASSED, queryCalls.query);
    timingStart.thread = threadCpuSeconds();
    timingStart.process = processCpuSeconds();
    timingStart.wall = wallSeconds();
}

void stopTiming(int slot)
{
    realGLFunctions().Finish();
    const double wall = wallSeconds();
    const double process = processCpuSeconds();
    const double thread = threadCpuSeconds();
    DrawTime& time = drawTimes[slot];
    time.wallSeconds += wall - timingStart.wall;
    time.otherThreadsSeconds += (process - timingStart.process) - (thread - timingStart.thread);
    ++time.brackets;
    if (queryCalls.query) {
        queryCalls.end(GL_SAMPLES_PASSED);
        GLuint samples = 0;
        queryCalls.result(queryCalls.query, GL_QUERY_RESULT, &samples);
        time.fragments += double(samples);
    }
}

void timedClear(GLbitfield mask)
{
    startTiming();
    Counted<&GLFunctions::Clear, CallKind::Other>::call(mask);
    stopTiming(clearSlot);
}

void timedDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    const int slot = int(currentDrawnKind());
    startTiming();
    Counted<&GLFunctions::DrawElements, CallKind::Draw>::call(mode, count, type, indices);
    stopTiming(slot);
}

// Immediate-mode draws: nothing may come between Begin and End, so the
// clocks start before Begin and stop after End.
void timedBegin(GLenum mode)
{
    startTiming();
    Counted<&GLFunctions::Begin, CallKind::Draw>::call(mode);
}

void timedEnd()
{
    Counted<&GLFunctions::End, CallKind::Other>::call();
    stopTiming(int(currentDrawnKind()));
}

// That many whole frames drawn one draw at a time, per frame, into the
// state's counters: wall and rasteriser processor time and fragments by kind.
void timeDrawsPerFrame(benchmark::State& state, int frameCount)
{
    for (DrawTime& time : drawTimes)
        time = DrawTime();
    queryCalls.gen = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
    queryCalls.remove = reinterpret_cast<PFNGLDELETEQUERIESPROC>(SDL_GL_GetProcAddress("glDeleteQueries"));
    queryCalls.begin = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
    queryCalls.end = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
    queryCalls.result = reinterpret_cast<PFNGLGETQUERYOBJECTUIVPROC>(SDL_GL_GetProcAddress("glGetQueryObjectuiv"));
    GraphicsSystem* graphics = GraphicsSystem::instance();
    const bool queries = queryCalls.gen && queryCalls.remove && queryCalls.begin && queryCalls.end &&
                         queryCalls.result && graphics;
    if (queries) {
        graphics->acquireContext(false);
        queryCalls.gen(1, &queryCalls.query);
        graphics->releaseContext();
    }
    mapTextureKinds();
    GLFunctions table = countingTable;
    table.Clear = &timedClear;
    table.DrawElements = &timedDrawElements;
    table.Begin = &timedBegin;
    table.End = &timedEnd;
    installGLFunctions(&table);
    double wall = 0.0;
    for (int i = 0; i < frameCount; ++i) {
        const double start = wallSeconds();
        oneFrame();
        wall += wallSeconds() - start;
        graphics->acquireContext(false);
        for (int empty = 0; empty < 8; ++empty) {
            startTiming();
            stopTiming(emptySlot);
        }
        graphics->releaseContext();
    }
    installGLFunctions(nullptr);
    if (queries) {
        graphics->acquireContext(false);
        queryCalls.remove(1, &queryCalls.query);
        graphics->releaseContext();
    }
    queryCalls = QueryCalls();
    const double frames = double(frameCount);
    for (int slot = 0; slot < clearSlot; ++slot) {
        const DrawTime& time = drawTimes[slot];
        const std::string name = drawnKindNames[slot];
        state.counters["timed_wall_ms_" + name] = time.wallSeconds * 1000.0 / frames;
        state.counters["timed_raster_cpu_ms_" + name] = time.otherThreadsSeconds * 1000.0 / frames;
        state.counters["timed_fragments_" + name] = queries ? time.fragments / frames : -1.0;
        state.counters["timed_draws_" + name] = double(time.brackets) / frames;
    }
    const DrawTime& clears = drawTimes[clearSlot];
    state.counters["timed_wall_ms_clear"] = clears.wallSeconds * 1000.0 / frames;
    state.counters["timed_raster_cpu_ms_clear"] = clears.otherThreadsSeconds * 1000.0 / frames;
    state.counters["timed_clears"] = double(clears.brackets) / frames;
    // Per bracket, to take off each kind's sum (times its draws) for what its draws cost alone.
    const DrawTime& empty = drawTimes[emptySlot];
    const double brackets = double(std::max(empty.brackets, 1LL));
    state.counters["timed_empty_bracket_wall_ms"] = empty.wallSeconds * 1000.0 / brackets;
    state.counters["timed_empty_bracket_raster_cpu_ms"] = empty.otherThreadsSeconds * 1000.0 / brackets;
    state.counters["timed_frame_wall_ms"] = wall * 1000.0 / frames;
}

// What starting the game cost as a player sees it: the loading screen stands
// until a frame presents the town, and that frame is the first he sees move.
struct TownStart {
    // The wall time of the first frame that presented the town.
    double firstShownFrameMs = -1.0;
    // From the start command to the end of that frame.
    double startToTownMs = -1.0;
};

// A single-player game in the starter town in a 1024 by 768 window; the
// longest frame of the first second after the first frame that showed the
// town, or a negative number when the game did not start (the state then
// carries the error). start, when given, gets that first frame's figures.
double startInTown(benchmark::State& state, TownStart* start = nullptr)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no display");
        return -1.0;
    }
    // The program's own folders: assets from the source tree, the user folder in a temporary home.
    char pattern[] = "/tmp/quellmoor-frame-XXXXXX";
    if (!mkdtemp(pattern) || chdir(QUELLMOOR_SOURCE_DIR) != 0) {
        state.SkipWithError("no folders");
        return -1.0;
    }
    setenv("XDG_DATA_HOME", pattern, 1);
    const std::filesystem::path user = std::filesystem::path(pattern) / "Quellmoor/User";
    std::filesystem::create_directories(user);
    // The window's size, and a swap that does not wait for a monitor.
    std::ofstream(user / "user.cfg") << "r_width 1024\nr_height 768\nmonitorSync 0\nmaxFps 0\n";

    SDL_Init(SDL_INIT_EVENTS);
    startUp(nullptr, nullptr);
    for (int stream = 0; stream < Random::streamCount; ++stream)
        Random::seed(stream, 20261213u + uint32_t(stream));
    const auto started = std::chrono::steady_clock::now();
    commandStart({"both", "0", "0"});
    const auto deadline = started + std::chrono::seconds(60);
    ClientFrontEnd* front = ClientFrontEnd::instance();
    GraphicsSystem* graphics = GraphicsSystem::instance();
    // Until a frame of the started game has been shown: what the start shows
    // (the loading screen, or the last picture under the busy interface) stays
    // in front until then.
    int presented = graphics->getPresentedFrames();
    bool townShown = false;
    double lastFrameMs = 0.0;
    while (std::chrono::steady_clock::now() < deadline && !townShown && isRunning()) {
        const auto begin = std::chrono::steady_clock::now();
        oneFrame();
        lastFrameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        townShown = front->isInGame() && graphics->getPresentedFrames() > presented;
        presented = graphics->getPresentedFrames();
    }
    if (!townShown) {
        state.SkipWithError("the game did not start");
        return -1.0;
    }
    if (start) {
        start->firstShownFrameMs = lastFrameMs;
        start->startToTownMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    return longestFrameFor(1.0);
}

void endGame()
{
    shutDown(false);
    SDL_Quit();
}

}  // namespace

namespace {

// The town as every steady case measures it: started, townsfolk added around
// the player, the loader done and two seconds of frames run. False (the state
// then carries the error) when the game did not start.
bool setUpTown(benchmark::State& state, double& firstFrames, Array<int>& townsfolk)
{
    firstFrames = startInTown(state);
    if (firstFrames < 0.0)
        return false;
    ResourceManager::instance()->waitForLoadQueue();
    runFramesFor(1.0);
    state.counters["townsfolkAdded"] = double(addTownsfolk(30 - replicasInView(), townsfolk));
    ResourceManager::instance()->waitForLoadQueue();
    runFramesFor(2.0);
    return true;
}

// The state's frames, each after beforeFrame(); the allocations a frame.
template <class BeforeFrame>
double countedFrames(benchmark::State& state, BeforeFrame&& beforeFrame)
{
    const long long before = allocationsSoFar();
    for (auto _ : state) {
        beforeFrame();
        oneFrame();
    }
    const long long allocations = allocationsSoFar() - before;
    return state.iterations() ? double(allocations) / double(state.iterations()) : 0.0;
}

// One of the sleeping townsfolk under the pointer, moved over the middle of
// its box where the client's own picking finds it. Null when none is found.
EntityClient* hoverOverTownsperson(const Array<int>& townsfolk)
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    GameClient* game = GameClient::instance();
    PlayerClient* player = front->getPlayer();
    // The program's one window.
    SDL_Window* window = nullptr;
    for (uint32_t id = 1; id < 16 && !window; ++id)
        window = SDL_GetWindowFromID(id);
    if (!window || !player || !game)
        return nullptr;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    constexpr int screenWidth = 640, screenHeight = 480;
    for (int number : townsfolk) {
        EntityClient* replica = game->getEntity(number);
        if (!replica)
            continue;
        Vector2 first, second;
        front->getEntityScreenBox(replica, first, second);
        const int x = int((first.x + second.x) / 2.0f), y = int((first.y + second.y) / 2.0f);
        if (x < 0 || x >= screenWidth || y < 0 || y >= screenHeight ||
            front->pickEntity(x, y, player, false) != replica)
            continue;
        SDL_WarpMouseInWindow(window, x * width / screenWidth, y * height / screenHeight);
        return replica;
    }
    return nullptr;
}

}  // namespace

static void BM_FrameStarterTown(benchmark::State& state)
{
    double firstFrames = 0.0;
    Array<int> townsfolk;
    if (setUpTown(state, firstFrames, townsfolk)) {
        GraphicsSystem* graphics = GraphicsSystem::instance();
        const double pixels = double(graphics->getScreenWidth()) * double(graphics->getScreenHeight());
        const double fragments = fragmentsPerFrame(10);
        countCallsPerFrame(state, 20);
        const double cpuBefore = threadCpuSeconds();
        const double processBefore = processCpuSeconds();
        const long long faultsBefore = minorPageFaults();
        state.counters["allocations_per_frame"] = countedFrames(state, [] {});
        const double frames = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["page_faults_per_frame"] = double(minorPageFaults() - faultsBefore) / frames;
        const double mainCpu = threadCpuSeconds() - cpuBefore;
        state.counters["main_thread_cpu_ms_per_frame"] = mainCpu * 1000.0 / frames;
        state.counters["other_threads_cpu_ms_per_frame"] = (processCpuSeconds() - processBefore - mainCpu) * 1000.0 /
                                                           frames;
        state.counters["fragments_per_frame"] = fragments;
        state.counters["fragments_per_pixel"] = pixels > 0.0 && fragments >= 0.0 ? fragments / pixels : -1.0;
        state.counters["first_second_longest_ms"] = firstFrames;
        state.counters["replicasInView"] = double(replicasInView());
        state.counters["width"] = double(graphics->getScreenWidth());
        // What the window's buffers got, which may be more than was asked.
        int depthBits = 0, stencilBits = 0;
        graphics->acquireContext(false);
        SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depthBits);
        SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencilBits);
        graphics->releaseContext();
        state.counters["depth_bits"] = double(depthBits);
        state.counters["stencil_bits"] = double(stencilBits);
    }
    endGame();
}
BENCHMARK(BM_FrameStarterTown)->Unit(benchmark::kMillisecond)->Iterations(200);

// The steady town frame drawn one draw at a time (each bracketed by
// glFinish), for the rasteriser's time and fragments by what each draw shows
// and by the clears. A diagnosis: its frames are slower than the steady case's.
static void BM_FrameStarterTownDrawTimes(benchmark::State& state)
{
    double firstFrames = 0.0;
    Array<int> townsfolk;
    if (setUpTown(state, firstFrames, townsfolk)) {
        for (auto _ : state)
            timeDrawsPerFrame(state, 20);
    }
    endGame();
}
BENCHMARK(BM_FrameStarterTownDrawTimes)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same town with the pointer resting on a townsperson: the client picks
// it and the interface builds its tooltip every frame. hovering is the share
// of frames the client had it under the pointer.
static void BM_FrameStarterTownHover(benchmark::State& state)
{
    double firstFrames = 0.0;
    Array<int> townsfolk;
    if (setUpTown(state, firstFrames, townsfolk)) {
        EntityClient* target = hoverOverTownsperson(townsfolk);
        if (!target) {
            state.SkipWithError("no townsperson to point at");
        } else {
            // Past the tooltip's delay, so that it is drawn as well.
            runFramesFor(1.0);
            int hovered = 0;
            ClientFrontEnd* front = ClientFrontEnd::instance();
            const Array<int> targetOnly{target->entityNumber};
            state.counters["allocations_per_frame"] = countedFrames(state, [&] {
                // As a player keeps the pointer on a creature that sways or is passed by.
                if (front->getHoverEntity() != target)
                    hoverOverTownsperson(targetOnly);
                hovered += front->getHoverEntity() == target ? 1 : 0;
            });
            state.counters["hovering"] = state.iterations() ? double(hovered) / double(state.iterations()) : 0.0;
        }
    }
    endGame();
}
BENCHMARK(BM_FrameStarterTownHover)->Unit(benchmark::kMillisecond)->Iterations(200);

// The same town with the player walking to and fro between its start and a
// place a few steps away, a new walk each time the last one ends. walking is
// the share of frames the player was on the way.
static void BM_FrameStarterTownWalk(benchmark::State& state)
{
    double firstFrames = 0.0;
    Array<int> townsfolk;
    PlayerClient* player = nullptr;
    if (setUpTown(state, firstFrames, townsfolk) && (player = ClientFrontEnd::instance()->getPlayer())) {
        Position ends[2] = {player->getPosition(), player->getPosition()};
        ends[1].x += 6.0f;
        ends[1].snapToGrid();
        int next = 1;
        int walkingFrames = 0;
        int walks = 0;
        const auto walkOn = [&] {
            if (player->walking) {
                ++walkingFrames;
                return;
            }
            player->walkTo(ends[next]);
            next = 1 - next;
            ++walks;
        };
        // Twice there and back first: the first walks meet what the steady ones
        // no longer do (ground first seen, lists first grown).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (walks < 5 && std::chrono::steady_clock::now() < until && isRunning()) {
            walkOn();
            oneFrame();
        }
        walkingFrames = 0;
        walks = 0;
        state.counters["allocations_per_frame"] = countedFrames(state, walkOn);
        state.counters["walking"] = state.iterations() ? double(walkingFrames) / double(state.iterations()) : 0.0;
        state.counters["walks"] = double(walks);
    }
    endGame();
}
BENCHMARK(BM_FrameStarterTownWalk)->Unit(benchmark::kMillisecond)->Iterations(200);

// The player walks from the town over its edge into the wild level: the
// longest frame of the walk (longest_ms), and of the first second in town
// from the first frame that shows it on (first_town_frame_ms), that first
// frame alone (first_shown_frame_ms) and the time from the start command to
// its end (start_to_town_ms). Neither waits for the loader beforehand, as a
// player does not.
static void BM_LevelCrossing(benchmark::State& state)
{
    TownStart townStart;
    const double firstFrames = startInTown(state, &townStart);
    ClientFrontEnd* front = ClientFrontEnd::instance();
    World* world = World::instance();
    const GameRules* rules = GameRules::instance();
    Level* town = world ? world->getLevel(0) : nullptr;
    if (firstFrames >= 0.0 && (!town || !rules || !front->getPlayer()))
        state.SkipWithError("no town");
    if (firstFrames >= 0.0 && town && rules && front->getPlayer()) {
        // A side of the town open to a wild level above ground, and its middle.
        const float width = float(rules->LevelTileWidth) * float(rules->TileSize);
        const float height = float(rules->LevelTileHeight) * float(rules->TileSize);
        int wild = -1;
        Vector2 edge, outward;
        for (int side = 0; side < levelSideCount && wild < 0; ++side) {
            const LevelEdgeType type = town->getSideEdgeType(side);
            const int next = town->getConnectedLevel(World::getDirectionOfEdge(side));
            const Level* level = world->getLevel(next);
            if (!level || level->area == town->area || level->isDungeon ||
                (type != LevelEdgeType::Bottleneck && type != LevelEdgeType::Open))
                continue;
            const bool across = side == levelSideTop || side == levelSideBottom;
            const float span = across ? width : height;
            const float blocks = float(across ? Level::getBlocksPerRow() : Level::getBlocksPerColumn());
            const float along = type == LevelEdgeType::Bottleneck
                                    ? (float(town->getBottleneckPosition(side)) + 0.5f) * span / blocks
                                    : span / 2.0f;
            const Vector2 edges[levelSideCount] = {{along, height}, {0.0f, along}, {width, along}, {along, 0.0f}};
            const Vector2 outwards[levelSideCount] = {{0.0f, 1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}};
            wild = next;
            edge = edges[side];
            outward = outwards[side];
        }
        if (wild < 0) {
            state.SkipWithError("no side of the town meets the wild");
        } else {
            PlayerClient* player = front->getPlayer();
            // Far enough inside that the wild is out of sight, then a walk over the edge.
            Position start(0, edge - outward * 24.0f);
            start.snapToGrid();
            player->warpTo(start);
            ResourceManager::instance()->waitForLoadQueue();
            runFramesFor(2.0);
            double longest = 0.0;
            for (auto _ : state) {
                // A path stays on its level: the walk ends at the edge, the wild in view.
                Position atEdge(0, edge - outward * 1.0f);
                atEdge.snapToGrid();
                player->walkTo(atEdge);
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
                int after = 0;
                while (std::chrono::steady_clock::now() < until && after < 60 && isRunning()) {
                    const auto begin = std::chrono::steady_clock::now();
                    oneFrame();
                    longest = std::max(
                        longest,
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
                    if (player->getPosition().level == wild) {
                        ++after;
                    } else if (!player->walking) {
                        // The path ends at the edge: the last step over it, as a gate or a warp makes it.
                        Position over(0, edge + outward * 3.0f);
                        over.moveIntoNeighbourLevel();
                        over.snapToGrid();
                        player->warpTo(over);
                    }
                }
            }
            state.counters["crossed"] = player->getPosition().level == wild ? 1.0 : 0.0;
            state.counters["longest_ms"] = longest;
            state.counters["first_town_frame_ms"] = std::max(firstFrames, townStart.firstShownFrameMs);
            state.counters["first_shown_frame_ms"] = townStart.firstShownFrameMs;
            state.counters["start_to_town_ms"] = townStart.startToTownMs;
        }
    }
    endGame();
}
BENCHMARK(BM_LevelCrossing)->Unit(benchmark::kMillisecond)->Iterations(1);
