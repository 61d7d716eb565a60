#pragma once
// Signs that a text asset is damaged, looked for before it is read, since the
// token reader takes whatever it finds: bytes no text holds, a quote or a
// comment still open where the text ends, a token longer than any key or
// value, and braces that close what was never opened, nest without end or
// stay open at the end.

#include "foundation/String.h"

struct TextCheckLimits {
    int maxTokenLength = 4096;
    int maxBraceDepth = 64;
    // Whether braces are counted: a format that keeps what a block cut short
    // read leaves them out.
    bool braces = true;
};

// What is wrong, with its line; empty when nothing is. Text in UTF-16 (it
// starts with its byte-order mark) is not checked.
String findTextDamage(const char* text, int length, const TextCheckLimits& limits = TextCheckLimits());
