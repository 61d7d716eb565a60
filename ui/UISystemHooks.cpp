// How the interface meets the running program: the pointer and clock of the
// platform, the client's game state, the graphics system's cursor and frame,
// and the input lines of the input system.

#include "ui/UISystem.h"

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "platform/InputSystem.h"
#include "platform/TimerSystem.h"
#include "render/GraphicsSystem.h"
#include "render/ScreenDrawing.h"
#include "render/Shader.h"
#include "render/ShaderSystem.h"
#include "ui/UIWidget.h"

namespace {

// Folds the clock from days down to seconds in one expression. A time of 1 day, 2 h, 3 min and 4 s
// becomes 26 hours, then 1563 minutes, then 93784 seconds. The sum is made in double so that it
// keeps fractions of a second after a long run. Without a timer the answer is 0.
double runningSeconds()
{
    TimerSystem* timer = TimerSystem::instance();
    if (!timer)
        return 0.0;
    const Time& t = timer->getRunningTime();
    return ((double(t.days) * 24.0 + double(t.hours)) * 60.0 + double(t.minutes)) * 60.0 + double(t.seconds);
}

// The cursor shader of each cursor image, taken when the image is first drawn.
struct CursorShaders {
    // Indexed by cursor kind, 0 to 15. The handles are kept until disconnectProgram releases them.
    ResourceHandle shaders[16];
    // The index of the texture each shader was looked up for, with -1 before the first lookup. It
    // shows when a kind has been given another texture.
    int textureIndex[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// Built on the first call and shared by drawSoftwareCursor and disconnectProgram. The object lives
// until the program exits, so its handles have to be released by hand before that.
CursorShaders& cursorShaders()
{
    static CursorShaders shaders;
    return shaders;
}

// Draws the cursor as an image of 32 by 32 at the given position, unless the hardware cursor
// already shows this kind. It is the drawCursorImage hook of the environment.
void drawSoftwareCursor(int kind, int x, int y)
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    UISystem* ui = UISystem::instance();
    // The range test guards the 16 slots of the cache, which are indexed with kind further down.
    if (!graphics || !ui || graphics->isCursorHidden() || kind < 0 || kind >= 16)
        return;
    // Both conditions are needed: a kind without a hardware image is still drawn here while
    // hardware cursors are switched on.
    if (ui->getUseHardwareCursor() && graphics->hasHardwareCursor(kind))
        return;
    ScreenDrawing* screen = graphics->getScreenDrawing();
    const ResourceHandle texture = graphics->getCursorTexture(kind);
    if (!texture.isValid()) {
        graphics->drawStandInCursor();
        return;
    }
    if (!screen)
        return;
    CursorShaders& cache = cursorShaders();
    // A lookup by name is made only for a slot without a valid shader or with a changed texture.
    // If kind 3 was looked up for texture 40 and now has texture 57, the indices differ and the
    // shader is fetched again. A slot whose handle stays invalid is tried again at each draw.
    if (!cache.shaders[kind].isValid() || cache.textureIndex[kind] != texture.getIndex()) {
        ResourceManager* resources = ResourceManager::instance();
        const String name = resources ? resources->getResourceNameByIndex(texture.getIndex()) : String();
        // Without a name there is nothing to look up. The handle is released so that the shader of
        // the former texture is not drawn in place of the new one.
        if (name.empty())
            cache.shaders[kind].release();
        else
            ShaderSystem::lookUpShader(name, cache.shaders[kind], int(ShaderKind::Cursor));
        cache.textureIndex[kind] = texture.getIndex();
    }
    const auto* shader = dynamic_cast<const Shader*>(cache.shaders[kind].getResource());
    screen->drawImage(shader, float(x), float(y), float(x + 32), float(y + 32), Color(int(ColorType::White)), 1.0f,
                      false, true, false, false);
}

// Without a client front end (tools, tests of the interface alone) the
// interface takes the input lines itself; with one, the front end's key and
// click chains offer the events to it in their place.
void commandKeyPress(const Array<String>& args)
{
    // A line with fewer than three arguments is ignored, since all three are read by index. Any
    // number other than 0 counts as true.
    if (UISystem* ui = UISystem::instance(); ui && args.size() >= 3)
        ui->handleKey(args[0].toInt(), args[1].toInt() != 0, args[2].toInt() != 0);
}

void commandButtonPress(const Array<String>& args)
{
    // Needs all four arguments: button, down, and the x and y of the pointer.
    if (UISystem* ui = UISystem::instance(); ui && args.size() >= 4)
        ui->handleMouseButton(args[0].toInt(), args[1].toInt() != 0, args[2].toInt(), args[3].toInt());
}

void commandScrollUp(const Array<String>&)
{
    if (UISystem* ui = UISystem::instance())
        ui->handleMouseWheel(true);
}

void commandScrollDown(const Array<String>&)
{
    if (UISystem* ui = UISystem::instance())
        ui->handleMouseWheel(false);
}

}

// Copies the text places from the settings to the graphics system. Both connectProgram and
// readSettings call it, so the values arrive whichever of the two runs last.
void UISystem::applyTextEventPlaces() const
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    // Without a "UISystem" entry readSettings leaves settings_ as it was, so the graphics system
    // keeps the places it has.
    if (!graphics || !Database::instance() || !Database::instance()->getEntry("UISystem"))
        return;
    TextEventPlaces& places = graphics->getTextEventPlaces();
    places.events = settings_.eventsTextPosition;
    places.centre = settings_.centerTextPosition;
    places.relationChange = settings_.relationChangeTextPosition;
    places.fullUseSlotsOffset = settings_.fullUseSlotsOffset;
    places.logOnTopOfUi = settings_.eventTextOnTopOfUI;
}

// Fills three sets of hooks: the interface's own environment, the frame hooks of the graphics
// system and the input takers of the client. The last two are set only if their owner exists at
// the time of the call, so this has to run after both are created. The environment hooks look
// their system up at each call and may be set earlier.
void UISystem::connectProgram()
{
    applyTextEventPlaces();
    Environment& env = environment_;
    // Without an input system x and y are left untouched, so the caller has to give them a value
    // first.
    env.mousePosition = [](int& x, int& y) {
        if (InputSystem* input = InputSystem::instance())
            input->getMousePosition(&x, &y);
    };
    env.isGameStarted = [] {
        ClientFrontEnd* client = ClientFrontEnd::instance();
        return client && client->isInGame();
    };
    env.isPaused = [] {
        ClientFrontEnd* client = ClientFrontEnd::instance();
        return client && client->isPaused();
    };
    env.setAutoPause = [](bool paused) {
        ClientFrontEnd* client = ClientFrontEnd::instance();
        if (!client)
            return;
        if (paused)
            client->pauseAuto();
        else
            client->unpauseAuto();
    };
    env.runningSeconds = runningSeconds;
    env.setCursor = [](int kind, bool countFrame) {
        if (GraphicsSystem* graphics = GraphicsSystem::instance())
            graphics->setCursor(kind, countFrame);
    };
    env.getCursor = [] {
        GraphicsSystem* graphics = GraphicsSystem::instance();
        return graphics ? graphics->getCursorKind() : 0;
    };
    env.drawCursorImage = drawSoftwareCursor;
    env.drawLoadingScreen = [] {
        if (GraphicsSystem* graphics = GraphicsSystem::instance())
            graphics->drawLoadingScreen();
    };
    env.screenAspect = [] {
        GraphicsSystem* graphics = GraphicsSystem::instance();
        // A height of 0 would divide by zero, so a 4 to 3 screen is assumed. The casts below come
        // before the division: 1280 by 1024 gives 1.25, where whole numbers would give 1.
        if (!graphics || graphics->getScreenHeight() < 1)
            return 1.3333334f;
        return float(graphics->getScreenWidth()) / float(graphics->getScreenHeight());
    };

    // These hooks read instance_ at each call and hold no pointer of their own, so they give a
    // neutral answer when there is no interface.
    if (GraphicsSystem* graphics = GraphicsSystem::instance()) {
        FrameSystems& frame = graphics->frameSystems();
        frame.isUiBusy = [] { return instance_ && instance_->isBusy(); };
        frame.hasFullScreenMenu = [] { return instance_ && instance_->hasFullScreenMenu(); };
        frame.getOpaqueInterfaceCovers = [](Array<Bounds2>& covers) {
            if (instance_)
                instance_->getOpaqueCovers(covers);
        };
        frame.minBusyFrames = [] { return instance_ ? instance_->getSettings().minBusyFrames : 0; };
        frame.drawHelpBottom = [](float seconds) {
            if (instance_)
                instance_->drawHelpBottom(seconds);
        };
        frame.updateAndDrawUi = [](float seconds) {
            if (instance_)
                instance_->updateAndDraw(seconds);
        };
        frame.drawHelpTop = [](float seconds) {
            if (instance_)
                instance_->drawHelpTop(seconds);
        };
        frame.drawHeldWidget = [] {
            if (instance_)
                instance_->drawHeldWidget();
        };
        // Here the neutral answer is true, unlike the busy and full screen tests above, which
        // answer false without an interface.
        frame.drawsUi = [] { return !instance_ || instance_->getDrawUI(); };
        frame.maxTextEventsShown = [] { return instance_ ? instance_->getMaxTextEventsShown() : 0; };
    }

    // The key, button and wheel hooks pass on the handler's answer, and report false when there is
    // no interface to take the event.
    if (ClientFrontEnd* client = ClientFrontEnd::instance()) {
        ClientInputTakers& takers = client->inputTakers();
        takers.uiKey = [](int key, bool down, bool repeat) {
            return instance_ && instance_->handleKey(key, down, repeat);
        };
        takers.uiButton = [](int button, bool down, int x, int y) {
            return instance_ && instance_->handleMouseButton(button, down, x, y);
        };
        takers.uiWheel = [](bool up) { return instance_ && instance_->handleMouseWheel(up); };
        takers.isFullScreenMenuShown = [] { return instance_ && instance_->isFullScreenMenuShown(); };
        takers.isWidescreenCentered = [] { return instance_ && instance_->isWidescreenCentered(); };
        takers.capturedWidget = [](int button, bool down, int x, int y) {
            return instance_ ? instance_->giveCapturedClick(button, down, x, y) : CapturedClick::NotUsed;
        };
        takers.mouseWheelAction = [] { return instance_ ? instance_->getMouseWheelAction() : 0; };
        takers.canClickOnPets = [] { return !instance_ || instance_->getCanClickOnPets(); };
        takers.pickupItemsOnlyByText = [] { return instance_ && instance_->getPickupItemsOnlyByText(); };
    }
    CommandSystem* commands = CommandSystem::instance();
    // The name keyPress stands for all four commands: if it is already registered, for instance by
    // an earlier call of this method, none of them is added. The type strings have one letter for
    // each argument, so "ibb" goes with key, down and repeat.
    if (commands && !commands->findCommand("keyPress")) {
        commands->addCommand("keyPress", commandKeyPress, "ibb", "key down repeat", "", false, 0);
        commands->addCommand("buttonPress", commandButtonPress, "ibii", "button down posX posY", "", false, 0);
        commands->addCommand("mouseScrollUp", commandScrollUp, "", "", "", false, 0);
        commands->addCommand("mouseScrollDown", commandScrollDown, "", "", "", false, 0);
    }
}

// Offers a click to the widget that holds the mouse, before anything else is decided about it.
// NotUsed covers three cases: no such widget, a hidden one, and one that declined the click.
CapturedClick UISystem::giveCapturedClick(int button, bool down, int x, int y)
{
    UIWidget* widget = mouseWidget_;
    if (!widget)
        return CapturedClick::NotUsed;
    // A widget hidden while it held the mouse stops repeating, and the click goes on.
    if (!widget->isVisible(true)) {
        widget->stopRepeating();
        return CapturedClick::NotUsed;
    }
    return widget->mouseButton(button, down, x, y) ? CapturedClick::Used : CapturedClick::NotUsed;
}

// Undoes the frame hooks and input takers of connectProgram. A hook added there needs its line
// here too, or it stays set after the interface has let go. The commands stay registered and do
// nothing while there is no instance.
void UISystem::disconnectProgram()
{
    if (ClientFrontEnd* client = ClientFrontEnd::instance()) {
        ClientInputTakers& takers = client->inputTakers();
        takers.uiKey = nullptr;
        takers.uiButton = nullptr;
        takers.uiWheel = nullptr;
        takers.isFullScreenMenuShown = nullptr;
        takers.isWidescreenCentered = nullptr;
        takers.capturedWidget = nullptr;
        takers.mouseWheelAction = nullptr;
        takers.canClickOnPets = nullptr;
        takers.pickupItemsOnlyByText = nullptr;
    }
    if (GraphicsSystem* graphics = GraphicsSystem::instance()) {
        FrameSystems& frame = graphics->frameSystems();
        frame.isUiBusy = nullptr;
        frame.hasFullScreenMenu = nullptr;
        frame.getOpaqueInterfaceCovers = nullptr;
        frame.minBusyFrames = nullptr;
        frame.drawHelpBottom = nullptr;
        frame.updateAndDrawUi = nullptr;
        frame.drawHelpTop = nullptr;
        frame.drawHeldWidget = nullptr;
        frame.drawsUi = nullptr;
        frame.maxTextEventsShown = nullptr;
    }
    // Only the handles are let go; the texture indices stay. A later draw finds the handle invalid
    // and looks the shader up again.
    for (auto& shader : cursorShaders().shaders)
        shader.release();
}
