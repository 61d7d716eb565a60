#include "platform/WebLinks.h"

#include <SDL.h>
#include <strings.h>

#include <cstring>

#include "foundation/LogSystem.h"
#include "platform/PlatformSystem.h"

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// What a web address may hold as it is: the delimiters of its parts.
constexpr const char* webAddressKeep = ":/?#[]@!$&'()*+,;=";
// What a mail recipient may hold as it is.
constexpr const char* recipientKeep = "!$'()*+,;:@";

bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void appendEscape(String& text, unsigned char c)
{
    text += '%';
    text += hexDigits[c >> 4];
    text += hexDigits[c & 15];
}

bool startsWithNoCase(const String& text, const char* prefix)
{
    const size_t length = strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// Whether the window in front is full screen. Until the graphics system
// keeps that flag, SDL's focused window tells it.
bool isFullScreen()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    SDL_Window* window = SDL_GetKeyboardFocus();
    if (!window)
        window = SDL_GetMouseFocus();
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void openLink(const String& link)
{
    if (!isOpenableLink(link)) {
        logWarning("Refused to open the link %s\n", percentEncode(link, webAddressKeep).c_str());
        return;
    }
    if (isFullScreen()) {
        if (PlatformSystem* platform = PlatformSystem::instance())
            platform->minimize();
    }
    // SDL starts the desktop's opener directly, with the link as one argument.
    // A link that cannot be opened is not reported.
    SDL_OpenURL(link.c_str());
}

}

String percentEncode(const String& text, const char* keep)
{
    String encoded;
    encoded.reserve(text.size());
    for (char byte : text) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (isUnreserved(c) || (c != 0 && keep && strchr(keep, c)))
            encoded += byte;
        else
            appendEscape(encoded, c);
    }
    return encoded;
}

String makeWebLink(const String& address)
{
    // An address that names https keeps it: dropping to http would send the
    // page in the clear. Any other address is read as http.
    size_t start = 0;
    String link = "http://";
    if (startsWithNoCase(address, "https://")) {
        link = "https://";
        start = 8;
    } else if (startsWithNoCase(address, "http://")) {
        start = 7;
    }
    for (size_t i = start; i < address.size(); ++i) {
        const char c = address[i];
        // An escape already in the address stays as it is; a lone "%" is escaped.
        if (c == '%' && i + 2 < address.size() && isHexDigit(address[i + 1]) && isHexDigit(address[i + 2]))
            link += c;
        else
            link += percentEncode(String(1, c), webAddressKeep);
    }
    return link;
}

String makeMailLink(const String& recipient, const String& subject, const String& body)
{
    String link = "mailto:";
    if (!recipient.empty())
        link += percentEncode(recipient, recipientKeep);
    if (!subject.empty() || !body.empty())
        link += "?";
    if (!subject.empty())
        link += "subject=" + percentEncode(subject, nullptr);
    if (!body.empty())
        link += "&body=" + percentEncode(body, nullptr);
    return link;
}

bool isOpenableLink(const String& link)
{
    if (!startsWithNoCase(link, "http://") && !startsWithNoCase(link, "https://") && !startsWithNoCase(link, "mailto:"))
        return false;
    for (char byte : link) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c <= ' ' || c >= 127)
            return false;
    }
    return true;
}

void openUrl(const String& address)
{
    openLink(makeWebLink(address));
}

void composeMail(const String& recipient, const String& subject, const String& body)
{
    openLink(makeMailLink(recipient, subject, body));
}
