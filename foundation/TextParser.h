#pragma once
// The one token reader behind every text format: blank- and tab-separated
// tokens, // and /* */ comments, quoted tokens, 8-bit or UTF-16LE text.
// It never owns or copies the text; the caller keeps it alive while reading.

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/String.h"

struct Vector2;

// Where each byte of 8-bit text stands, looked up since every byte read
// passes through here. The end byte 0xFF and everything that ends or changes
// a token (blanks, line ends, a possible comment mark, quotes, the escape)
// are out of the token classes.
struct TextByteClasses {
    bool bare[256];            // goes on in a token outside quotes
    bool quoted[256];          // goes on in a token inside quotes
    bool blank[256];           // blank or tab
    bool blankOrLineEnd[256];  // those or a line end
    bool endsPlain[256];       // ends a bare token plainly: a blank, a line end or the end byte
};

constexpr TextByteClasses makeTextByteClasses()
{
    TextByteClasses classes{};
    for (unsigned c = 0; c < 256; ++c) {
        const bool quote = c == '"' || c == 0x93 || c == 0x94;
        const bool blank = c == ' ' || c == '\t';
        const bool lineEnd = c == '\n' || c == '\r';
        classes.bare[c] = !(blank || lineEnd || c == '/' || quote || c == 0xFF);
        classes.quoted[c] = !(lineEnd || c == '\\' || quote || c == 0xFF);
        classes.blank[c] = blank;
        classes.blankOrLineEnd[c] = blank || lineEnd;
        classes.endsPlain[c] = blank || lineEnd || c == 0xFF;
    }
    return classes;
}

inline constexpr TextByteClasses textByteClasses = makeTextByteClasses();

class TextParser {
public:
    TextParser() = default;

    void setBuffer(const char* text, int length, bool allowUnicode);

    bool readTokenWide(UCString& out, bool crossLines);
    bool readToken(String& out, bool crossLines);
    // readToken without the copy where none is needed: token points at the
    // token's bytes in the text, or, where they must change (wide text, an
    // escaped quote), into scratch, which then holds the token.
    // The common token, a bare run between blanks in 8-bit text, is read
    // inline, in the caller's loop; anything else the long way.
    bool readTokenView(const char*& token, size_t& length, String& scratch, bool crossLines);
    UCString getTokenWide(bool crossLines);
    String getToken(bool crossLines);
    bool readBool(bool& out, bool crossLines);
    bool getBool(bool crossLines);
    bool readInt(int& out, bool crossLines);
    int getInt(bool crossLines);
    bool readFloat(float& out, bool crossLines);
    float getFloat(bool crossLines);
    bool expectToken(const String& text, bool crossLines, bool caseSensitive);

    bool isWide() const { return wide_; }

private:
    bool readTokenViewLong(const char*& token, size_t& length, String& scratch, bool crossLines);
    // Moves past the next token and gives its characters' bytes; false when
    // there is none.
    template <bool Wide>
    bool findToken(bool crossLines, const unsigned char*& tokenStart, const unsigned char*& tokenEnd, bool& quoted);
    template <typename Text>
    bool readInto(Text& out, bool crossLines);
    // The short way for 8-bit text outside a quote; Other: the long way must read it.
    enum class Plain { Found, None, Other };
    Plain findPlainToken(bool crossLines, const unsigned char*& tokenStart, const unsigned char*& tokenEnd,
                         bool& quoted);

    const unsigned char* start_ = nullptr;
    const unsigned char* position_ = nullptr;
    int length_ = 0;
    bool inQuote_ = false;
    bool wide_ = false;
    bool swap_ = false;
};

namespace textScan {

enum class Run { Bare, Quoted, Blank, BlankOrLineEnd };

constexpr const bool (&bytesOf(Run run))[256]
{
    const TextByteClasses& classes = textByteClasses;
    return run == Run::Bare     ? classes.bare
           : run == Run::Quoted ? classes.quoted
           : run == Run::Blank  ? classes.blank
                                : classes.blankOrLineEnd;
}

#if defined(__SSE2__)
// Bit i set where byte i of the 16 at p may end a run: every byte that ends
// one is among them, and the run's table decides for the rest (a control
// byte, a letter above 127), so that one test covers a whole block.
template <Run R>
[[gnu::always_inline]] inline unsigned mayEnd(const unsigned char* p)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto is = [&x](char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
    if constexpr (R == Run::Bare || R == Run::Quoted) {
        // Blanks and line ends (Bare), or line ends (Quoted), are among the
        // low bytes; the other quotes and the end byte among those above 127.
        const char lowest = R == Run::Bare ? ' ' : '\r';
        const __m128i low = _mm_cmpeq_epi8(_mm_subs_epu8(x, _mm_set1_epi8(lowest)), _mm_setzero_si128());
        const __m128i marks = _mm_or_si128(is('"'), is(R == Run::Bare ? '/' : '\\'));
        return unsigned(_mm_movemask_epi8(_mm_or_si128(low, marks)) | _mm_movemask_epi8(x));
    } else {
        __m128i blank = _mm_or_si128(is(' '), is('\t'));
        if constexpr (R == Run::BlankOrLineEnd)
            blank = _mm_or_si128(blank, _mm_or_si128(is('\n'), is('\r')));
        return unsigned(_mm_movemask_epi8(blank)) ^ 0xFFFFu;
    }
}
#endif

// Past the bytes of a run from p on. Runs are often empty, so the first
// byte is tested alone; then 16 bytes a test where the machine allows it.
template <Run R>
[[gnu::always_inline]] inline const unsigned char* skipRun(const unsigned char* p, const unsigned char* end)
{
    const bool(&in)[256] = bytesOf(R);
    if (p < end && !in[*p])
        return p;
#if defined(__SSE2__)
    while (end - p >= 16) {
        for (unsigned mask = mayEnd<R>(p); mask != 0; mask &= mask - 1) {
            const unsigned char* at = p + std::countr_zero(mask);
            if (!in[*at])
                return at;
        }
        p += 16;
    }
#endif
    while (p < end && in[*p])
        ++p;
    return p;
}

}  // namespace textScan

[[gnu::always_inline]] inline TextParser::Plain TextParser::findPlainToken(bool crossLines,
                                                                           const unsigned char*& tokenStart,
                                                                           const unsigned char*& tokenEnd, bool& quoted)
{
    // Most tokens are a bare run between blanks, or a quoted run closed on its
    // line: read those without the comment and quote states. Anything else (a
    // comment, a quote glued to a word, an escaped quote, an end byte inside
    // the run) goes the long way from where it started.
    using textScan::Run;
    using textScan::skipRun;
    const TextByteClasses& classes = textByteClasses;
    const unsigned char* const end = start_ + length_;
    const unsigned char* p = position_;
    p = crossLines ? skipRun<Run::BlankOrLineEnd>(p, end) : skipRun<Run::Blank>(p, end);
    if (p == end || *p == 0xFF || *p == '\n' || *p == '\r') {
        position_ = p;
        return Plain::None;
    }
    // A slash is text unless a comment mark begins there.
    auto textSlash = [end](const unsigned char* q) {
        return *q == '/' && (end - q < 2 || (q[1] != '/' && q[1] != '*'));
    };
    if (classes.bare[*p] || textSlash(p)) {
        const unsigned char* q = skipRun<Run::Bare>(p + 1, end);
        while (q < end && textSlash(q))
            q = skipRun<Run::Bare>(q + 1, end);
        if (q < end && !classes.endsPlain[*q])
            return Plain::Other;
        tokenStart = p;
        tokenEnd = q;
        position_ = q < end && classes.blank[*q] ? q + 1 : q;
        return Plain::Found;
    }
    auto isQuote = [](unsigned char c) { return c == '"' || c == 0x93 || c == 0x94; };
    if (!isQuote(*p))
        return Plain::Other;
    const unsigned char* q = skipRun<Run::Quoted>(p + 1, end);
    // A backslash is text unless it escapes a quote.
    while (q < end && *q == '\\') {
        if (end - q > 1 && isQuote(q[1]))
            return Plain::Other;
        q = skipRun<Run::Quoted>(q + 1, end);
    }
    // A quote left open at a line end or the end of the text keeps its state for the next read.
    if (q == end || !isQuote(*q))
        return Plain::Other;
    tokenStart = p + 1;
    tokenEnd = q;
    quoted = true;
    position_ = q + 1;
    return Plain::Found;
}

[[gnu::always_inline]] inline bool TextParser::readTokenView(const char*& token, size_t& length, String& scratch,
                                                             bool crossLines)
{
    if (!wide_ && !inQuote_) {
        const unsigned char* begin = nullptr;
        const unsigned char* end = nullptr;
        bool quoted = false;
        switch (findPlainToken(crossLines, begin, end, quoted)) {
        case Plain::Found:
            // No escaped quote: the token is the text's own bytes.
            token = reinterpret_cast<const char*>(begin);
            length = size_t(end - begin);
            return true;
        case Plain::None:
            token = nullptr;
            length = 0;
            return false;
        case Plain::Other:
            break;
        }
    }
    return readTokenViewLong(token, length, scratch, crossLines);
}
