#pragma once
// Web addresses and mail handed to the user's default browser or mail
// program. Full screen is left first so that the new window can be seen.
// Every field is percent-encoded and only http, https and mailto links are
// ever opened; nothing goes through a shell.

#include "foundation/String.h"

// Opens the address as an http link, or as https when it begins with
// "https://" (an "http://" it begins with is not doubled).
void openUrl(const String& address);
// Opens a "mailto:" link with the subject and body.
void composeMail(const String& recipient, const String& subject, const String& body);

// The links the two build, for the tests.
String makeWebLink(const String& address);
String makeMailLink(const String& recipient, const String& subject, const String& body);
// Every byte other than the unreserved characters (letters, digits, "-._~")
// and those in keep becomes "%" and two lowercase hex digits.
String percentEncode(const String& text, const char* keep);
// An http, https or mailto link made only of visible ASCII.
bool isOpenableLink(const String& link);
