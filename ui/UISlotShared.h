#pragma once
// What the slot widgets (item, skill and use slots and the point buttons)
// all ask of the client: the player, the request queue, the game's sounds,
// the named textures and colours.

#include "foundation/ColorSystem.h"
#include "foundation/String.h"

class PlayerClient;
class Shader;

namespace slot_shared {

// The local player; null without a front end or a player.
PlayerClient* player();
// Queues a request line for the server; nothing without a front end.
void queue(const String& line);
// Plays one of the game's sounds at the local player.
void playGameSound(int index);
// A named texture of the graphics system, or null.
const Shader* namedTexture(int kind);
// A colour of the colour table; white without one.
const Color& namedColor(ColorType type);

}  // namespace slot_shared
