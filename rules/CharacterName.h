#pragma once
// The rule a character's name keeps, the same for the server that takes a
// join and the client that creates the character.

#include "foundation/String.h"

namespace character_name {

constexpr int maxLength = 32;

// Printable, 1 to maxLength characters, nothing that would end a quoted
// notification, start a text code or lose characters as a file name.
bool isAcceptable(const String& name);

}  // namespace character_name
