/*
 * Connects the debug console's state to the screen and the input. attach hooks draw into the frame
 * and takeClick into the client's input takers; update toggles the panel through open, which also
 * hands the keys to takeKey or gives them back. Whether the panel is open is kept by DebugSystem
 * alone, so drawing, clicks and the toggle all ask it. detach takes the hooks out and closes the
 * panel.
 */
#include "render/ConsolePanel.h"

#include <algorithm>
#include <iterator>

#include "client/ClientFrontEnd.h"
#include "foundation/ColorSystem.h"
#include "foundation/DebugSystem.h"
#include "platform/InputSystem.h"
#include "render/GraphicsSystem.h"
#include "render/ScreenDrawing.h"
#include "render/Shader.h"
#include "render/TextureResource.h"
#include "ui/UISystem.h"

namespace console_panel {

namespace {

// The black behind the panel among the graphics system's named textures.
constexpr int blackTextureKind = 1;

bool takeKey(int key, bool down, bool repeat)
{
    DebugSystem* debug = DebugSystem::instance();
    if (!debug)
        return false;
    const InputSystem* input = InputSystem::instance();
    // Without an input system the key still reaches the console, with 0 as its character. The cast
    // below keeps characters above 127 positive where char is signed: byte 0xE9 goes in as 233,
    // not -23.
    const char typed = input ? input->getKeyChar(key, false) : 0;
    return debug->onKey(key, down, repeat, static_cast<unsigned char>(typed));
}

bool takeClick(int, bool, int, int y)
{
    const DebugSystem* debug = DebugSystem::instance();
    // Only the height counts: while the panel is open a click at y 239 is taken, and one at 240 is
    // left to the others.
    return debug && debug->isShown() && float(y) < panelBottom;
}

void open(bool shown)
{
    DebugSystem* debug = DebugSystem::instance();
    if (!debug)
        return;
    // Set before the client is looked up, so the panel opens or closes even when there is no front
    // end to route keys.
    debug->setShown(shown);
    ClientFrontEnd* client = ClientFrontEnd::instance();
    if (!client)
        return;
    if (shown)
        client->setKeyHandler(takeKey);
    else
        client->clearKeyHandler(takeKey);
}

}  // namespace

void attach(GraphicsSystem& graphics)
{
    // Captures nothing and looks both systems up on every call, so no reference to graphics is
    // kept in the hook.
    graphics.frameSystems().drawConsole = [] {
        GraphicsSystem* g = GraphicsSystem::instance();
        if (ScreenDrawing* screen = g ? g->getScreenDrawing() : nullptr)
            draw(*screen);
    };
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        client->inputTakers().consoleButton = takeClick;
}

void detach(GraphicsSystem& graphics)
{
    graphics.frameSystems().drawConsole = nullptr;
    if (ClientFrontEnd* client = ClientFrontEnd::instance()) {
        client->inputTakers().consoleButton = nullptr;
        client->clearKeyHandler(takeKey);
    }
    if (DebugSystem* debug = DebugSystem::instance())
        debug->setShown(false);
}

void update()
{
    DebugSystem* debug = DebugSystem::instance();
    const InputSystem* input = InputSystem::instance();
    if (!debug || !input)
        return;
    if (input->getKeyState(DebugSystem::KeyConsole, true))
        open(!debug->isShown());
}

void draw(ScreenDrawing& screen)
{
    const DebugSystem* debug = DebugSystem::instance();
    const GraphicsSystem* graphics = GraphicsSystem::instance();
    if (!debug || !debug->isShown() || !graphics)
        return;
    const Color white(0);

    const auto* black = dynamic_cast<const Shader*>(resolveHandle(graphics->getNamedTexture(blackTextureKind)));
    if (black)
        screen.drawImage(black, 0.0f, 0.0f, ScreenDrawing::uiWidth - 1.0f, panelBottom - 1.0f, white, 1.0f, false, true,
                         false, false);

    // The typed line, the rest of an offered name in red, the blinking cursor.
    String input = debug->getInputLine();
    const String& completion = debug->getCompletion();
    if (!completion.empty() && completion.size() > input.size()) {
        input += ColorSystem::getColorCode(ColorType::Red);
        // The typed length is asked for again because input has already grown by the colour code.
        // With "qu" typed and "quit" offered, this adds "it".
        input += completion.substringFrom(int(debug->getInputLine().size()));
    }
    if (const UISystem* ui = UISystem::instance())
        input += ui->getBlinkingCursor();
    screen.drawText(FontType::SmallDefault, input, textX, inputY, white, false, 1.0f);

    // The lines, newest at the bottom, as many as fit above the typed line.
    const LinkedList<String>& lines = debug->getConsoleLines();
    auto line = lines.begin();
    // Advancing past end() is undefined, so the scroll is capped: a scroll of 10 over 3 lines
    // stops at the end and draws no line.
    std::advance(line, std::min<size_t>(size_t(debug->getScrollBack()), lines.size()));
    // The list runs from newest to oldest while y climbs from 202 to 15, which makes twelve rows
    // at most.
    for (float y = newestLineY; y >= 0.0f && line != lines.end(); y -= lineStep, ++line) {
        // A line keeps its own line breaks; the panel gives each line one row.
        String shown;
        for (char c : *line)
            if (c != '\n' && c != '\r')
                shown.push_back(c);
        screen.drawText(FontType::SmallDefault, shown, textX, y, white, false, 1.0f);
    }
}

}  // namespace console_panel
