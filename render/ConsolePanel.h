#pragma once
// The debug console on screen: the console key opens a panel over the top
// half of the screen that shows the console's lines and the line being
// typed; while it is open every key goes to the console and a click inside
// the panel goes no further. The console itself (lines, history,
// completion, running typed lines) is DebugSystem's.

class GraphicsSystem;
class ScreenDrawing;

namespace console_panel {

// Where the panel's parts stand in the 640 by 480 interface space.
constexpr float panelBottom = 240.0f;
constexpr float textX = 5.0f;
constexpr float inputY = 219.0f;
constexpr float newestLineY = 202.0f;
constexpr float lineStep = 17.0f;

// Puts the panel's drawing into the frame and its click taker before the
// interface's. Call once the graphics system and the client front end exist.
void attach(GraphicsSystem& graphics);
void detach(GraphicsSystem& graphics);

// Once a frame, after the frame's input: the console key pressed this frame
// opens or closes the panel, which takes or gives back the keys.
void update();

// The panel's picture for this frame; nothing while it is closed.
void draw(ScreenDrawing& screen);

}  // namespace console_panel
