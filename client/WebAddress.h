#pragma once
// Web addresses typed on a command line or held in a user variable reach the
// desktop's browser only through here. Such text is outside input: only http
// and https addresses (or a bare host, read as http) are opened, and text
// that a shell would read specially is refused outright, although the opener
// is never run through a shell.

#include "foundation/String.h"

// The address to hand to the platform's opener: the part after "http://"
// (the opener reads it as http), an https address whole so that it keeps its
// scheme; or false when the text is refused.
bool toOpenableWebAddress(const String& text, String& address);

// Checks the text and opens it in the browser; a refused text is logged and
// nothing is opened. Returns whether it was handed to the opener.
bool openWebAddress(const String& text);

// The opener in use (the platform's by default); returns the previous one.
using WebAddressOpener = void (*)(const String& address);
WebAddressOpener setWebAddressOpener(WebAddressOpener opener);
