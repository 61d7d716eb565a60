/*
 * Walks a text once, byte by byte, and returns a message for the first damage it meets, or an
 * empty string. How a byte is treated depends on where the walk stands: in a line comment, a block
 * comment, a quote or bare text. Finished tokens go through endToken, which alone counts braces.
 * Whether a quote, a comment or a brace was left open is judged only after the last byte.
 */
#include "foundation/TextCheck.h"

namespace {

bool isQuoteByte(unsigned char c)
{
    // The three marks are interchangeable: a quote opened by one may be closed by another, as in
    // the parser.
    return c == '"' || c == 0x93 || c == 0x94;
}

bool isSeparator(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

String findTextDamage(const char* text, int length, const TextCheckLimits& limits)
{
    if (!text || length <= 0)
        return length < 0 ? String("its length is negative") : String();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // UTF-16 has to leave here: the high byte of an ASCII character is zero, which the loop would
    // report as not text.
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return String();
    int line = 1;
    int depth = 0;
    int tokenLength = 0;
    int tokenLine = 1;
    bool inQuote = false;
    bool lineComment = false;
    bool blockComment = false;
    int blockCommentLine = 0;
    // The bare token being read, while it may still be a lone brace.
    unsigned char lone = 0;

    auto endToken = [&]() -> String {
        if (!limits.braces)
            lone = 0;
        // The depth changes only for a token that is a single bare brace: "name{" has length 5 and
        // is not counted. With the default limit of 64, the 65th brace open at once is reported.
        if (tokenLength == 1 && lone == '{' && ++depth > limits.maxBraceDepth)
            return formatString("braces nested deeper than %d at line %d", limits.maxBraceDepth, tokenLine);
        if (tokenLength == 1 && lone == '}' && --depth < 0)
            return formatString("a closing brace with none open at line %d", tokenLine);
        tokenLength = 0;
        lone = 0;
        return String();
    };

    for (int i = 0; i < length; ++i) {
        const unsigned char c = bytes[i];
        const unsigned char next = i + 1 < length ? bytes[i + 1] : 0;
        // This stands ahead of the state tests, so a control byte is reported inside quotes and
        // comments too.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
            return formatString("byte 0x%02X at line %d is not text", unsigned(c), line);
        if (c == '\n')
            ++line;
        if (lineComment) {
            lineComment = c != '\n' && c != '\r';
            continue;
        }
        if (blockComment) {
            if (c == '*' && next == '/')
                blockComment = false, ++i;
            continue;
        }
        if (inQuote) {
            // The pair counts as one character, and stepping over the mark keeps it from closing
            // the quote.
            if (c == '\\' && isQuoteByte(next)) {
                ++i, ++tokenLength;
                continue;
            }
            // A quote ends at its closing mark or at the end of its line.
            if (isQuoteByte(c) || c == '\n' || c == '\r')
                inQuote = false;
            else if (++tokenLength > limits.maxTokenLength)
                return formatString("a token longer than %d characters at line %d", limits.maxTokenLength, tokenLine);
            continue;
        }
        if (isSeparator(c) || (c == '/' && (next == '/' || next == '*')) || isQuoteByte(c)) {
            if (tokenLength > 0) {
                const String damage = endToken();
                if (!damage.empty())
                    return damage;
            }
            tokenLength = 0;
            lone = 0;
            if (c == '/') {
                lineComment = next == '/';
                blockComment = next == '*';
                blockCommentLine = line;
                // Steps over the second character, so the star that opens a block comment cannot
                // also begin its closing mark.
                ++i;
            } else if (isQuoteByte(c)) {
                inQuote = true;
                tokenLine = line;
            }
            continue;
        }
        if (tokenLength == 0)
            tokenLine = line, lone = c;
        if (++tokenLength > limits.maxTokenLength)
            return formatString("a token longer than %d characters at line %d", limits.maxTokenLength, tokenLine);
    }
    if (inQuote)
        return formatString("it ends inside the quote opened at line %d", tokenLine);
    if (blockComment)
        return formatString("it ends inside the comment opened at line %d", blockCommentLine);
    // The last token may have no separator after it; a final "}" must be counted before depth is
    // judged.
    if (tokenLength > 0) {
        const String damage = endToken();
        if (!damage.empty())
            return damage;
    }
    if (depth > 0)
        return formatString("it is cut short: %d braces still open at its end", depth);
    return String();
}
