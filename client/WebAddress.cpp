#include "client/WebAddress.h"

#include <strings.h>

#include <cstring>

#include "foundation/LogSystem.h"
#include "platform/WebLinks.h"

namespace {

WebAddressOpener currentOpener = openUrl;

// Characters with a meaning to a shell. None of them is needed by the
// addresses the game opens, so they are refused rather than escaped.
constexpr const char* shellCharacters = ";|&$`<>\\\"'(){}*!^";

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of a leading "scheme:" (letters first, then letters, digits,
// "+", "-" or "."), or 0 when the text does not start with one.
size_t schemeLength(const String& text)
{
    if (text.empty() || !isAsciiLetter(text[0]))
        return 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':')
            return i;
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

}  // namespace

bool toOpenableWebAddress(const String& text, String& address)
{
    address.clear();
    for (char byte : text) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c <= ' ' || c >= 127 || strchr(shellCharacters, c))
            return false;
    }
    String rest = text;
    bool https = false;
    const size_t scheme = schemeLength(text);
    if (scheme > 0) {
        const bool web = (scheme == 4 && strncasecmp(text.c_str(), "http", 4) == 0) ||
                         (scheme == 5 && strncasecmp(text.c_str(), "https", 5) == 0);
        if (!web || text.substr(scheme, 3) != "://")
            return false;
        rest = text.substr(scheme + 3);
        https = scheme == 5;
    }
    // A host must come first: no path of this machine, no empty host.
    if (rest.empty() || !(isAsciiLetter(rest[0]) || isAsciiDigit(rest[0]) || rest[0] == '['))
        return false;
    // An https address keeps its scheme so that it never opens in the clear.
    address = https ? "https://" + rest : rest;
    return true;
}

bool openWebAddress(const String& text)
{
    String address;
    if (!toOpenableWebAddress(text, address)) {
        logWarning("Refused to open the web address \"%s\": only http and https addresses open\n",
                   percentEncode(text, ":/?#[]@=%").c_str());
        return false;
    }
    if (currentOpener)
        currentOpener(address);
    return true;
}

WebAddressOpener setWebAddressOpener(WebAddressOpener opener)
{
    WebAddressOpener previous = currentOpener;
    currentOpener = opener;
    return previous;
}
