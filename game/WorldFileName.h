#pragma once
// Where a user's world is saved: the file named after the saving user, or
// an empty name when the user's name names no file. The program asks it
// without a game (whether a world can be resumed); the game saves and loads there.

#include "foundation/String.h"

String worldFileName(const String& name);
