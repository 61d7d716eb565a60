// Input: the key, button and wheel commands the input system runs for every
// event, and the order in which each event is offered to its takers until
// one uses it; the key queries; and the conversions between world positions
// and the 640 by 480 UI space (centre (320, 240), y down).

#include <cmath>

#include "client/ClientFrontEnd.h"
#include "client/PlayerClient.h"
#include "foundation/CommandSystem.h"
#include "foundation/Matrix.h"
#include "foundation/VirtualKeySystem.h"
#include "platform/InputSystem.h"
#include "render/GraphicsSystem.h"

namespace {

// Events arrive as commands, whose handlers check the argument count and call onKeyPress,
// onButtonPress or onMouseWheel. Each of these asks its takers in a fixed order and returns at the
// first that uses the event; what remains goes to the player or, for the wheel, to a configured
// action. Key queries translate virtual keys into physical ones before they ask the input system.
// The conversions have a flat path, which turns and scales offsets from the player, and a
// perspective path through the camera's matrices; raw forces the flat one.
constexpr int keyEscape = 1;
constexpr int keyTab = 15;
constexpr int keyReturn = 28;
constexpr int keyLeftControl = 29;
constexpr int keyRightControl = 157;
constexpr int keyLeftAlt = 56;
constexpr int keyRightAlt = 184;

constexpr float uiCentreX = 320.0f;
constexpr float uiCentreY = 240.0f;
constexpr float standardAspect = 1.3333334f;

// The false asks for the held state, not for a press made in this frame.
bool keyHeld(int key)
{
    const InputSystem* input = InputSystem::instance();
    return input && input->getKeyState(unsigned(key), false);
}

// Screen width over height over 4:3 while the interface is centred on a wide
// screen; 1 otherwise.
float centredWideFactor(const ClientInputTakers& takers)
{
    const GraphicsSystem* graphics = GraphicsSystem::instance();
    if (!graphics || !askInputTaker(takers.isWidescreenCentered, false))
        return 1.0f;
    const int height = graphics->getScreenHeight();
    // At 1920 by 1080 this is 1.7778 / 1.3333, about 1.333. A height of 0 gives 1 instead of a
    // division by zero.
    return height > 0 ? float(graphics->getScreenWidth()) / float(height) / standardAspect : 1.0f;
}

bool perspective()
{
    const GraphicsSystem* graphics = GraphicsSystem::instance();
    return graphics && graphics->isPerspectiveView();
}

// The result is above zero in every case, because worldToScreen divides by it.
float zoomOf(bool raw)
{
    const GraphicsSystem* graphics = GraphicsSystem::instance();
    const float zoom = graphics ? graphics->getZoom(raw) : 1.0f;
    return zoom > 0.0f ? zoom : 1.0f;
}

float widescreenScale()
{
    const GraphicsSystem* graphics = GraphicsSystem::instance();
    return graphics ? graphics->getWidescreenScale() : 1.0f;
}

// The vector turned by angle degrees, its length kept.
Vector2 turned(const Vector2& v, float angle)
{
    // A zero vector has no direction to turn, so it goes back unchanged.
    const float length = v.length();
    if (length == 0.0f)
        return v;
    // Works through the angle in degrees: (10, 0) turned by 45 becomes about (7.07, 7.07).
    const float radians = Math::degreesToRadians(v.getAngle() + angle);
    return {length * std::cos(radians), length * std::sin(radians)};
}

// Drops w without dividing by it; screenToWorldOffset does that division itself.
Vector3 toVector(const Vector4& v)
{
    return {v.x, v.y, v.z};
}

void commandKeyPress(const Array<String>& args)
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
    // A call with too few arguments is ignored, which keeps the indexing below in range. Any
    // nonzero number counts as true.
    if (client && args.size() >= 3)
        client->onKeyPress(args[0].toInt(), args[1].toInt() != 0, args[2].toInt() != 0);
}

void commandButtonPress(const Array<String>& args)
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
    if (client && args.size() >= 4)
        client->onButtonPress(args[0].toInt(), args[1].toInt() != 0, args[2].toInt(), args[3].toInt());
}

void commandScrollUp(const Array<String>&)
{
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        client->onMouseWheel(true);
}

void commandScrollDown(const Array<String>&)
{
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        client->onMouseWheel(false);
}

void commandZoomIn(const Array<String>&)
{
    // Zooming in lowers the value, since screen offsets are divided by it: going from 2 to 1
    // doubles their size.
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->decreaseZoom();
}

void commandZoomOut(const Array<String>&)
{
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->increaseZoom();
}

}  // namespace

void ClientFrontEnd::registerInputCommands()
{
    CommandSystem* commands = CommandSystem::instance();
    if (!commands)
        return;
    // The help texts are the registered ones, word for word.
    commands->addCommand("keyPress", commandKeyPress, "ibb", "key down repeat",
                         "Tells the client about a key press event", true, 0);
    // The type string has one letter for each named argument, and the handler reads the same four
    // by position. Change the three together.
    commands->addCommand("buttonPress", commandButtonPress, "ibii", "button down posX posY",
                         "Tells the client about a key press event", true, 0);
    commands->addCommand("mouseScrollUp", commandScrollUp, "", "", "Mouse scroll up command", true, 0);
    commands->addCommand("mouseScrollDown", commandScrollDown, "", "", "Mouse scroll up command", true, 0);
    commands->addCommand("zoomIn", commandZoomIn, "", "", "Zoom in command", true, 0);
    commands->addCommand("zoomOut", commandZoomOut, "", "", "Zoom out command", true, 0);
}

// Clears the hook only if it is still the caller's own, so a late call cannot remove one that
// somebody else has installed since.
void ClientFrontEnd::clearKeyHandler(KeyHook hook)
{
    if (keyHook == hook)
        keyHook = nullptr;
}

// ---------------------------------------------------------------- routing

void ClientFrontEnd::onKeyPress(int key, bool down, bool repeat)
{
    // The system's own switches (Alt+Tab, Alt+Return, Control+Escape) never reach the game.
    if ((keyHeld(keyLeftAlt) || keyHeld(keyRightAlt)) && (key == keyTab || key == keyReturn))
        return;
    if ((keyHeld(keyLeftControl) || keyHeld(keyRightControl)) && key == keyEscape)
        return;
    // The hook comes before the takers but may decline: when it returns false the key goes on down
    // the chain.
    if (keyHook && keyHook(key, down, repeat))
        return;
    if (askInputTaker(takers.movieKey, false, key, down, repeat))
        return;
    if (askInputTaker(takers.uiKey, false, key, down, repeat))
        return;
    if (askInputTaker(takers.editorKey, false, key, down, repeat))
        return;
    // The binding runs for every key that gets this far and does not stop the chain.
    if (VirtualKeySystem* keys = VirtualKeySystem::instance())
        keys->executeKeyCommand(key, down, repeat);
    // The player gets the key even when a binding has just run for it.
    if (PlayerClient* local = getPlayer())
        local->handleKey(key, down, repeat);
}

void ClientFrontEnd::onButtonPress(int button, bool down, int x, int y)
{
    // Unlike the key hook, this one cannot decline. While it is set, it gets every button event
    // and nobody below sees any.
    if (mouseHook) {
        mouseHook(button, down, x, y);
        return;
    }
    // Any answer other than Used lets the click go on to the takers below.
    if (askInputTaker(takers.capturedWidget, CapturedClick::NotUsed, button, down, x, y) == CapturedClick::Used)
        return;
    if (askInputTaker(takers.consoleButton, false, button, down, x, y))
        return;
    if (askInputTaker(takers.movieButton, false, button, down, x, y))
        return;
    if (askInputTaker(takers.uiButton, false, button, down, x, y))
        return;
    if (askInputTaker(takers.worldMapButton, false, button, down, x, y))
        return;
    if (askInputTaker(takers.editorButton, false, button, down, x, y))
        return;
    // A click that nobody used stops here while a full screen menu is up, so the player does not
    // act on it behind the menu.
    if (askInputTaker(takers.isFullScreenMenuShown, false))
        return;
    if (PlayerClient* local = getPlayer())
        local->handleMouseButton(button, down, x, y);
}

void ClientFrontEnd::onMouseWheel(bool up)
{
    if (askInputTaker(takers.uiWheel, false, up))
        return;
    int action = 0;
    // The interface's own answer goes first; the variable is read only when no such taker is set.
    if (takers.mouseWheelAction) {
        action = takers.mouseWheelAction();
    } else if (const UserVarSystemBase* vars = UserVarSystemBase::instance()) {
        // Without the interface its variable is read here.
        action = vars->getString("ui_mouseWheelAction").toInt();
    }
    PlayerClient* local = getPlayer();
    // A number that matches no case leaves the wheel without effect.
    switch (MouseWheelAction(action)) {
    case MouseWheelAction::Zoom:
        if (GraphicsSystem* graphics = GraphicsSystem::instance())
            up ? graphics->decreaseZoom() : graphics->increaseZoom();
        break;
    case MouseWheelAction::CycleEnemies:
        if (local)
            up ? local->selectNextTarget(true, 0.0f, false) : local->selectPrevTarget(true, 0.0f, false);
        break;
    case MouseWheelAction::RotateUserSlots:
        // One command serves both directions, with its two numbers swapped.
        if (CommandSystem* commands = CommandSystem::instance())
            commands->executeCommand(up ? "rotateUserSlots 20 22" : "rotateUserSlots 22 20", CommandOrigin::Program);
        break;
    case MouseWheelAction::CycleEnemiesInSight:
        if (local)
            up ? local->selectNextTarget(false, 500.0f, true) : local->selectPrevTarget(false, 500.0f, true);
        break;
    }
}

// ---------------------------------------------------------------- key queries

bool ClientFrontEnd::isKeyDown(const String& name, bool pressedThisFrame) const
{
    int code = -1;
    if (const VirtualKeySystem* keys = VirtualKeySystem::instance())
        code = keys->findVirtualKey(name, true);
    // Virtual names are looked up first, so where a virtual and a physical key share a name the
    // virtual one wins.
    if (code < 0)
        code = InputSystem::getKeyCode(name, false);
    if (code < 0)
        return false;
    // Codes from firstVirtualKeyCode upwards are not physical keys and have to be mapped before
    // the input system is asked. An unbound one counts as not down.
    if (code >= VirtualKeySystem::firstVirtualKeyCode) {
        const VirtualKeySystem* keys = VirtualKeySystem::instance();
        code = keys ? keys->getMappedKey(code) : -1;
        if (code < 0)
            return false;
    }
    const InputSystem* input = InputSystem::instance();
    return input && input->getKeyState(unsigned(code), pressedThisFrame);
}

bool ClientFrontEnd::isBindingDown(int code, bool pressedThisFrame) const
{
    const InputSystem* input = InputSystem::instance();
    if (!input || code < 0)
        return false;
    if (code >= VirtualKeySystem::firstVirtualKeyCode) {
        if (const VirtualKeySystem* keys = VirtualKeySystem::instance()) {
            const int bound = keys->getMappedKey(code);
            if (bound >= 0) {
                // The bound number may be a mouse button's or a key's, and the two have separate
                // state queries, so the kind has to be checked before the number is used.
                if (keys->getMappedKeyKind(code) == VirtualKeySystem::keyKindButton)
                    return input->getButtonState(bound, pressedThisFrame);
                return input->getKeyState(unsigned(bound), pressedThisFrame);
            }
        }
    }
    return input->getKeyState(unsigned(code), pressedThisFrame);
}

// ---------------------------------------------------------------- world and screen

float ClientFrontEnd::getVerticalRatio()
{
    // The flat camera looks down along its offset: a ground step along the
    // screen's vertical shows shortened by the sine of that slope.
    const GraphicsSystem* graphics = GraphicsSystem::instance();
    // The fallback offset is 1000 long and 707.1068 high, a ratio of about 1.414, so 100 units
    // along the screen's vertical show as about 70.7.
    const Vector3 offset = graphics ? graphics->getCameraOffset(1.0f, true) : Vector3(500.0f, -500.0f, 707.1068f);
    const float height = std::fabs(offset.z);
    return height > 0.0f ? offset.length() / height : 1.0f;
}

Vector2 ClientFrontEnd::worldToScreen(const Position& position, bool useZoom, bool raw) const
{
    // The two functions call each other but cannot loop: the other one comes back here only when
    // the view is not perspective.
    if (perspective() && !raw)
        return worldToScreenWithHeight(Position3(position), useZoom);
    // The flat view is turned 45 degrees against the world's axes. A point (10, 10) from the
    // player becomes about (14.14, 0), straight to the right, and with every scale at 1 lands at
    // (334.14, 240).
    Vector2 offset = turned(position - getPlayerPosition(), -45.0f);
    if (useZoom) {
        const float zoom = zoomOf(raw);
        offset.x /= zoom;
        offset.y /= zoom;
    }
    const float x = offset.x / widescreenScale() * centredWideFactor(takers);
    return {uiCentreX + x, uiCentreY - offset.y / getVerticalRatio()};
}

Vector2 ClientFrontEnd::worldToScreenWithHeight(const Position3& position, bool useZoom) const
{
    if (!perspective()) {
        Vector2 ground = worldToScreen(Position(position), useZoom, false);
        ground.y -= position.z / getVerticalRatio();
        return ground;
    }
    // No null test is needed: perspective() returned true, which it does only when there is a
    // graphics system.
    const GraphicsSystem* graphics = GraphicsSystem::instance();
    Position3 p = position;
    const int level = graphics->getCameraTarget().level;
    // The point is brought to the camera target's level before the camera's matrices are applied.
    // A negative level on either side skips this.
    if (level >= 0 && p.level >= 0 && p.level != level)
        p.convertToLevel(level);
    const Vector4 eye = graphics->getWorldModelView() * Vector4(p.x, p.y, p.z, 1.0f);
    const Vector4 clip = graphics->getProjection() * eye;
    // Avoids a division by zero; the centre of the UI space is the answer for such a point.
    if (clip.w == 0.0f)
        return {uiCentreX, uiCentreY};
    // Clip coordinates run from -1 to 1 and are halved before scaling. With a wide factor of 1, x
    // / w and y / w of 0.5 give (480, 120).
    const float sx = 0.5f * clip.x / clip.w * centredWideFactor(takers);
    return {(sx + 0.5f) * 640.0f, (0.5f - 0.5f * clip.y / clip.w) * 480.0f};
}

// Returns the offset from the player, not a position; callers add it to a base of their own.
Vector2 ClientFrontEnd::screenToWorldOffset(float x, float y, bool useZoom, bool raw) const
{
    const float wide = centredWideFactor(takers);
    float dx = (x - uiCentreX) / wide;
    const float dy = uiCentreY - y;
    if (!perspective() || raw) {
        // Undoes worldToScreen in reverse order. The scales belong to the screen's axes, so they
        // are applied before the turn: (334.14, 240) gives (14.14, 0) and then about (10, 10).
        Vector2 offset = turned(Vector2(dx * widescreenScale(), dy * getVerticalRatio()), 45.0f);
        if (useZoom) {
            const float zoom = zoomOf(raw);
            offset.x *= zoom;
            offset.y *= zoom;
        }
        return offset;
    }
    const GraphicsSystem* graphics = GraphicsSystem::instance();
    Matrix4x4 projection;
    graphics->buildProjection(useZoom ? zoomOf(raw) : 1.0f, projection);
    const Matrix4x4 inverse = (graphics->getWorldModelView() * projection).getInverse(0.001f);
    // The program's viewport always starts at the window's corner.
    const float width = float(graphics->getViewWidth());
    const float height = float(graphics->getViewHeight());
    // A view without size has no ray to follow. The zero offset returned here, as in the failures
    // below, leaves the caller at its base position.
    if (width <= 0.0f || height <= 0.0f)
        return {0.0f, 0.0f};
    const float centredX = uiCentreX + dx;
    const float u = (centredX / 640.0f * width) / width;
    // Flips y, as v grows upwards: y = 120 gives 0.75, which the next step turns into the clip
    // value 0.5.
    const float v = (y / -480.0f * height + height) / height;
    // The pixel is taken back at both ends of the depth range, -1 and 1. The line between the two
    // points is the ray of view through it.
    const Vector4 nearPoint = inverse * Vector4(2.0f * u - 1.0f, 2.0f * v - 1.0f, -1.0f, 1.0f);
    const Vector4 farPoint = inverse * Vector4(2.0f * u - 1.0f, 2.0f * v - 1.0f, 1.0f, 1.0f);
    // Both points have to be divided by their own w before they can be subtracted, so a zero in
    // either ends the search.
    if (nearPoint.w == 0.0f || farPoint.w == 0.0f)
        return {0.0f, 0.0f};
    Vector3 direction = toVector(farPoint) * (1.0f / farPoint.w) - toVector(nearPoint) * (1.0f / nearPoint.w);
    direction.normalize();
    const Position3& eye = graphics->getCameraEye();
    // A level ray never meets the ground, and the division below would fail.
    if (direction.z == 0.0f)
        return {0.0f, 0.0f};
    // Solves eye.z + direction.z * t = 0, the point where the ray reaches height 0. From a height
    // of 1000 with direction.z = -0.5, t is 2000.
    const float t = eye.z / -direction.z;
    const Position ground(eye.level, Vector2(eye.x + direction.x * t, eye.y + direction.y * t));
    // Made relative to the player so that both paths return the same kind of offset.
    return ground - getPlayerPosition();
}

Position ClientFrontEnd::screenToWorldAt(float x, float y, const Position& base, bool crossLevels, bool useZoom,
                                         bool raw) const
{
    Position result = base;
    // Set before the offset is added, so that the addition already works on a position with the
    // caller's setting.
    result.crossLevels = crossLevels;
    result += screenToWorldOffset(x, y, useZoom, raw);
    return result;
}

// With the player as base, the offset from the player becomes the world position under the screen
// point. Zoom is always applied here; callers who want it left out use screenToWorldAt.
Position ClientFrontEnd::screenToWorld(float x, float y, bool crossLevels, bool raw) const
{
    return screenToWorldAt(x, y, getPlayerPosition(), crossLevels, true, raw);
}
