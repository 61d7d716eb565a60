/*
 * Splits a text into tokens, one for each read, from single bytes or UTF-16LE units. setBuffer
 * comes first and sets position_, the place in the text that the reads share and move forward.
 * findToken skips blanks and comments and gives the token as a span inside the buffer; readInto
 * copies that span into a string, while readTokenViewLong hands out the span itself where it can.
 * The bool, int and float readers and expectToken take their token as a String, then convert or
 * compare it.
 */
#include "foundation/TextParser.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

constexpr bool isQuote(uint32_t c)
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

constexpr const TextByteClasses& byteClasses = textByteClasses;

bool endsBareRun(uint32_t c)
{
    // Units of 256 and above never end a run; testing that first also keeps the index inside the
    // table.
    return c < 256 && !byteClasses.bare[c];
}

bool endsQuotedRun(uint32_t c)
{
    return c < 256 && !byteClasses.quoted[c];
}

using textScan::Run;
using textScan::skipRun;

}  // namespace

// The text is not copied: the parser keeps pointers into it, so the buffer must stay alive and
// unchanged while tokens are read. A null text leaves start_ null, which the readers test; a
// negative length is read as an empty text.
void TextParser::setBuffer(const char* text, int length, bool allowUnicode)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    if (!bytes || length < 0)
        length = 0;
    start_ = bytes;
    length_ = length;
    // A quote left open in the previous text must not carry over into this one.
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

namespace {

// One character of the text: a byte, or a UTF-16LE unit read low byte first.
template <bool Wide>
uint32_t unitAt(const unsigned char* p)
{
    if constexpr (Wide)
        return uint32_t(p[0] | (p[1] << 8));
    else
        return p[0];
}

// Appends the characters of a token, dropping the backslash of each \" in a quoted one.
template <bool Wide, typename Text>
void appendToken(Text& out, const unsigned char* begin, const unsigned char* end, bool quoted)
{
    constexpr int step = Wide ? 2 : 1;
    using Unit = typename Text::value_type;
    if constexpr (!Wide && sizeof(Unit) == 1) {
        // Without an escape the bytes are the token.
        if (!quoted || !std::memchr(begin, '\\', size_t(end - begin))) {
            out.append(reinterpret_cast<const char*>(begin), size_t(end - begin));
            return;
        }
    }
    // Room for one character per unit is enough, as dropping backslashes only shortens the token.
    out.reserve(size_t(end - begin) / size_t(step));
    for (const unsigned char* p = begin; p < end; p += step) {
        // A backslash is dropped only before a quote mark, which the next pass then appends: the
        // four bytes a\"b give the three a"b. Before any other character it is kept.
        const uint32_t c = unitAt<Wide>(p);
        if (quoted && c == '\\' && p + step < end && isQuote(unitAt<Wide>(p + step)))
            continue;
        // A narrow result keeps the low byte of each character.
        out.push_back(Unit(sizeof(Unit) == 1 ? (c & 0xFF) : c));
    }
}

}  // namespace

// On success tokenStart and tokenEnd enclose the token without its quote marks, and position_
// stands where the next read begins. Until the token has started, tokenStart is moved along with
// position_, so skipped text never becomes part of it.
template <bool Wide>
bool TextParser::findToken(bool crossLines, const unsigned char*& tokenStart, const unsigned char*& tokenEnd,
                           bool& quoted)
{
    constexpr int step = Wide ? 2 : 1;
    const unsigned char* const end = start_ + length_;
    // The text ends where fewer than one character's bytes remain, or at the
    // end mark: the byte 0xFF, or in wide text the whole unit 0xFFFF.
    auto atEnd = [end](const unsigned char* p) {
        return end - p < step || unitAt<Wide>(p) == (Wide ? 0xFFFFu : 0xFFu);
    };

    quoted = false;
    if (atEnd(position_))
        return false;

    if constexpr (!Wide) {
        // inQuote_ outlives a call: a line end can end the token while the quote is still open.
        // The short way is tried only outside a quote.
        if (!inQuote_) {
            switch (findPlainToken(crossLines, tokenStart, tokenEnd, quoted)) {
            case Plain::Found:
                return true;
            case Plain::None:
                return false;
            case Plain::Other:
                break;
            }
        }
    }

    tokenStart = position_;
    tokenEnd = nullptr;
    bool started = false;
    bool lineComment = false;
    bool blockComment = false;

    while (!atEnd(position_)) {
        const uint32_t c = unitAt<Wide>(position_);
        const unsigned char* next = position_ + step;

        if (!lineComment && !blockComment && !inQuote_ && c == '/' && !atEnd(next)) {
            const uint32_t n = unitAt<Wide>(next);
            if (n == '/' || n == '*') {
                // The token ends before the comment and position_ stays on the slash, so the next
                // read skips the comment: abc//x gives abc.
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

        // Both characters are passed together, so the escaped mark does not reach the test that
        // closes the quote. The backslash stays in the span until appendToken drops it.
        if (inQuote_ && c == '\\' && !atEnd(next) && isQuote(unitAt<Wide>(next))) {
            started = true;
            position_ = next + step;
            continue;
        }

        if (isLineEnd(c)) {
            // position_ is left on the line end, not after it, so a caller reading within one line
            // does not slip into the next.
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
            // The slash that opens the comment passes through here too; at the very start of the
            // text there is no unit before it to look at.
            if (c == '/' && position_ - start_ >= step && unitAt<Wide>(position_ - step) == '*')
                blockComment = false;
            position_ = next;
            tokenStart = position_;
            continue;
        }

        if (isQuote(c)) {
            if (inQuote_) {
                // The span stops before the closing mark, while position_ moves past it, or the
                // next read would take it as an opening one.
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

        // Inside a quote, blanks are token characters and fall through to the run below.
        if (!inQuote_ && isSeparator(c)) {
            if (started) {
                tokenEnd = position_;
                position_ = next;
                break;
            }
            position_ = next;
            while (!atEnd(position_) && isSeparator(unitAt<Wide>(position_)))
                position_ += step;
            tokenStart = position_;
            continue;
        }
        // A token character: the run of those that need no further thought is passed in one go.
        started = true;
        // The character is stepped over before the run begins, so the loop moves on even when the
        // run is empty. Whatever stops the run is judged by the next pass.
        position_ = next;
        if constexpr (!Wide) {
            position_ = inQuote_ ? skipRun<Run::Quoted>(position_, end) : skipRun<Run::Bare>(position_, end);
        } else if (inQuote_) {
            while (!atEnd(position_) && !endsQuotedRun(unitAt<Wide>(position_)))
                position_ += step;
        } else {
            while (!atEnd(position_) && !endsBareRun(unitAt<Wide>(position_)))
                position_ += step;
        }
    }
    // The text ended before anything closed the token, so the token reaches to the end.
    if (!tokenEnd)
        tokenEnd = position_;
    // An empty quoted token is a token; an empty bare one is none.
    return tokenEnd > tokenStart || quoted;
}

// out is cleared first, so a failed read leaves it empty. An empty quoted token also leaves it
// empty but returns true; only the result tells the two apart.
template <typename Text>
bool TextParser::readInto(Text& out, bool crossLines)
{
    out.clear();
    if (!start_)
        return false;
    const unsigned char* begin = nullptr;
    const unsigned char* end = nullptr;
    bool quoted = false;
    if (wide_) {
        if (!findToken<true>(crossLines, begin, end, quoted))
            return false;
        if (end > begin)
            appendToken<true>(out, begin, end, quoted);
    } else {
        if (!findToken<false>(crossLines, begin, end, quoted))
            return false;
        if (end > begin)
            appendToken<false>(out, begin, end, quoted);
    }
    return true;
}

// The view points into the buffer when the token can be used as it stands, otherwise into scratch,
// so it holds only as long as both are left alone. It has no terminating zero of its own in the
// buffer: use length.
bool TextParser::readTokenViewLong(const char*& token, size_t& length, String& scratch, bool crossLines)
{
    token = nullptr;
    length = 0;
    // Wide units cannot be viewed as 8-bit text, so they are converted into scratch. With no
    // buffer, readInto returns false.
    if (!start_ || wide_) {
        if (!readInto(scratch, crossLines))
            return false;
        token = scratch.data();
        length = scratch.size();
        return true;
    }
    // The inline reader has tried the short way (findPlainToken) already;
    // findToken tries it once more before it reads the long way.
    const unsigned char* begin = nullptr;
    const unsigned char* end = nullptr;
    bool quoted = false;
    if (!findToken<false>(crossLines, begin, end, quoted))
        return false;
    const size_t size = size_t(end - begin);
    // Only an escape forces a copy, and a backslash is its sign. One that precedes no mark takes
    // this way too, with the same text as result.
    if (quoted && size > 0 && std::memchr(begin, '\\', size)) {
        scratch.clear();
        appendToken<false>(scratch, begin, end, quoted);
        token = scratch.data();
        length = scratch.size();
        return true;
    }
    token = reinterpret_cast<const char*>(begin);
    length = size;
    return true;
}

// From 8-bit text, each byte becomes one wide character with the same value, 0 to 255.
bool TextParser::readTokenWide(UCString& out, bool crossLines)
{
    return readInto(out, crossLines);
}

// From wide text only the low byte of each unit is kept: 0x0141 becomes 0x41.
bool TextParser::readToken(String& out, bool crossLines)
{
    return readInto(out, crossLines);
}

UCString TextParser::getTokenWide(bool crossLines)
{
    UCString token;
    readTokenWide(token, crossLines);
    return token;
}

// The end of the text and an empty quoted token both give an empty string; use readToken where the
// difference matters.
String TextParser::getToken(bool crossLines)
{
    String token;
    readToken(token, crossLines);
    return token;
}

// When no token is found, out keeps its value, which is how getBool's false stands as the default;
// readInt and readFloat work the same way.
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

// True says that a token was read, not that it was a number: the token abc sets out to 0 and still
// returns true.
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

// The token is used up whether it matches or not, so a caller cannot try a second text against it.
// At the end of the text the token is empty and matches only an empty text.
bool TextParser::expectToken(const String& text, bool crossLines, bool caseSensitive)
{
    String token = getToken(crossLines);
    if (caseSensitive)
        return static_cast<const std::string&>(token) == static_cast<const std::string&>(text);
    return token.compareNoCase(text) == 0;
}
