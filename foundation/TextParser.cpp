#include "foundation/TextParser.h"

#include <bit>
#include <cstdlib>

namespace {

bool isQuote(uint32_t c)
{
    return c == '"' || c == 0x93 || c == 0x94;
}

bool isLineEnd(uint32_t c)
{
    return c == '\n' || c == '\r';
}

bool isSeparator(uint32_t c)
{
    return c == ' ' || c == '\t';
}

} // namespace

void TextParser::setBuffer(const char* text, int length, bool allowUnicode)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    if (!bytes || length < 0)
        length = 0;
    start_ = bytes;
    length_ = length;
    inQuote_ = false;
    wide_ = false;
    swap_ = false;
    if (allowUnicode && bytes && length > 1 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        start_ = bytes + 2;
        length_ = length - 2;
        wide_ = true;
        // Units are always read low byte first; the flag records that this
        // machine's own order differs from the text's.
        swap_ = std::endian::native == std::endian::big;
    }
    position_ = start_;
}

bool TextParser::readTokenWide(UCString& out, bool crossLines)
{
    out.clear();
    if (!start_)
        return false;

    const unsigned char* const end = start_ + length_;
    const int step = wide_ ? 2 : 1;
    // The text ends where fewer than one character's bytes remain, or at the
    // end mark: the byte 0xFF, or in wide text the whole unit 0xFFFF.
    auto charAt = [&](const unsigned char* p) -> uint32_t { return wide_ ? uint32_t(p[0] | (p[1] << 8)) : p[0]; };
    auto atEnd = [&](const unsigned char* p) { return end - p < step || charAt(p) == (wide_ ? 0xFFFFu : 0xFFu); };

    if (atEnd(position_))
        return false;

    const unsigned char* tokenStart = position_;
    const unsigned char* tokenEnd = nullptr;
    bool started = false;
    bool lineComment = false;
    bool blockComment = false;
    bool quoted = false;

    while (!atEnd(position_)) {
        const uint32_t c = charAt(position_);
        const unsigned char* next = position_ + step;
        const bool hasNext = !atEnd(next);

        if (!lineComment && !blockComment && !inQuote_ && c == '/' && hasNext) {
            const uint32_t n = charAt(next);
            if (n == '/' || n == '*') {
                if (started) {
                    tokenEnd = position_;
                    break;
                }
                if (n == '/')
                    lineComment = true;
                else
                    blockComment = true;
            }
        }

        if (inQuote_ && c == '\\' && hasNext && isQuote(charAt(next))) {
            started = true;
            position_ = next + step;
            continue;
        }

        if (isLineEnd(c)) {
            if (!crossLines || started) {
                tokenEnd = position_;
                break;
            }
            lineComment = false;
            position_ = next;
            tokenStart = position_;
            continue;
        }

        if (lineComment) {
            position_ = next;
            tokenStart = position_;
            continue;
        }

        if (blockComment) {
            if (c == '/' && position_ - start_ >= step && charAt(position_ - step) == '*')
                blockComment = false;
            position_ = next;
            tokenStart = position_;
            continue;
        }

        if (isQuote(c)) {
            if (inQuote_) {
                inQuote_ = false;
                tokenEnd = position_;
                position_ = next;
                break;
            }
            if (started) {
                // A quote glued to a bare token opens the next token instead.
                tokenEnd = position_;
                break;
            }
            inQuote_ = true;
            quoted = true;
            lineComment = false;
            blockComment = false;
            position_ = next;
            tokenStart = position_;
            continue;
        }

        if (inQuote_) {
            started = true;
        } else if (isSeparator(c)) {
            if (started) {
                tokenEnd = position_;
                position_ = next;
                break;
            }
            position_ = next;
            tokenStart = position_;
            continue;
        } else {
            started = true;
        }
        position_ = next;
    }
    if (!tokenEnd)
        tokenEnd = position_;

    if (tokenEnd <= tokenStart)
        return quoted;

    out.reserve(size_t(tokenEnd - tokenStart) / size_t(step));
    for (const unsigned char* p = tokenStart; p < tokenEnd; p += step) {
        const uint32_t c = charAt(p);
        if (quoted && c == '\\' && p + step < tokenEnd && isQuote(charAt(p + step)))
            continue;
        out.push_back(wchar_t(c));
    }
    return true;
}

bool TextParser::readToken(String& out, bool crossLines)
{
    UCString wide;
    bool found = readTokenWide(wide, crossLines);
    out.setFromUCString(wide);
    return found;
}

UCString TextParser::getTokenWide(bool crossLines)
{
    UCString token;
    readTokenWide(token, crossLines);
    return token;
}

String TextParser::getToken(bool crossLines)
{
    String token;
    readToken(token, crossLines);
    return token;
}

bool TextParser::readBool(bool& out, bool crossLines)
{
    String token;
    if (!readToken(token, crossLines))
        return false;
    out = !token.empty() && token.toInt() != 0;
    return true;
}

bool TextParser::getBool(bool crossLines)
{
    bool value = false;
    readBool(value, crossLines);
    return value;
}

bool TextParser::readInt(int& out, bool crossLines)
{
    String token;
    if (!readToken(token, crossLines))
        return false;
    out = token.toInt();
    return true;
}

int TextParser::getInt(bool crossLines)
{
    int value = 0;
    readInt(value, crossLines);
    return value;
}

bool TextParser::readFloat(float& out, bool crossLines)
{
    String token;
    if (!readToken(token, crossLines))
        return false;
    out = parseDecimal(token);
    return true;
}

float TextParser::getFloat(bool crossLines)
{
    float value = 0.0f;
    readFloat(value, crossLines);
    return value;
}

bool TextParser::expectToken(const String& text, bool crossLines, bool caseSensitive)
{
    String token = getToken(crossLines);
    if (caseSensitive)
        return static_cast<const std::string&>(token) == static_cast<const std::string&>(text);
    return token.compareNoCase(text) == 0;
}
