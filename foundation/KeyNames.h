#pragma once
// A key's display name and what it types, one per input key code. The table
// and the keyboard layouts belong to the localisation system (LocSystem).

#include "foundation/String.h"

struct KeyName {
    String name;         // display name, in the language's code page
    String normalText;   // only the first character is typed
    String shiftedText;  // typed with shift held
};

// Input key codes run from 0 to 255.
constexpr int keyCodeCount = 256;
