/*
 * Adds searching, cutting, replacing, formatting and number parsing to the standard narrow and
 * wide strings, mostly with int positions where -1 means not found. Replacing and erasing are
 * written once as templates that both string classes call, and widenBytes turns bytes into wide
 * characters for the UCString setters. Formatted text passes through a fixed stack buffer, so
 * longer results are cut. Case is folded for ASCII letters by rules that ignore the locale, and
 * the comparisons and foldedHash share foldCase so that they agree on which names are equal.
 */
#include "foundation/String.h"

#include <cstring>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t formatBufferSize = 1024;

char asciiUpper(char c)
{
    // The small ASCII letters lie 32 above their capitals, so 'a' (97) becomes 'A' (65); other
    // bytes pass through unchanged.
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

// strcasecmp in the C locale, whatever locale the process runs in.
int asciiCaseCompare(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        int cx = (unsigned char)foldCase(char(*x));
        int cy = (unsigned char)foldCase(char(*y));
        // Reaching the zero byte ends the comparison, so anything after a zero inside a String is
        // not compared. The values are unsigned, which sorts bytes from 128 up after ASCII.
        if (cx != cy || cx == 0)
            return cx - cy;
    }
}

// Replaces the leftmost occurrence again and again. After a replacement at p
// nothing before p - searched + 1 can match, so the search resumes there; the
// result is the same as restarting from the beginning each time.
template <typename Text>
void replaceAllIn(Text& text, const Text& searched, const Text& replacement)
{
    // An empty text is found at every position, so the loops below would have no natural end.
    if (searched.empty())
        return;
    const size_t searchedLength = searched.size();
    if (replacement.find(searched) != Text::npos) {
        // Restarting would never end: one left-to-right pass instead.
        size_t from = 0;
        size_t at;
        while ((at = text.find(searched, from)) != Text::npos) {
            text.replace(at, searchedLength, replacement);
            // Resuming behind the inserted text keeps the replacement from being searched itself:
            // replacing a with aa turns aba into aabaa.
            from = at + replacement.size();
        }
        return;
    }
    // A replacement can still recreate the searched text with its neighbours
    // and cascade (ab -> bbaa doubles the text per leading a). Without a
    // cascade the text never grows past sizeLimit, and no rewrite needs more
    // than countLimit steps, so hitting either one stops a runaway.
    const uint64_t sizeLimit = uint64_t(text.size()) * (replacement.size() > 1 ? replacement.size() : 1) + 4096;
    const uint64_t countLimit = (sizeLimit + 1) * (sizeLimit + 1);
    uint64_t count = 0;
    size_t from = 0;
    size_t at;
    while ((at = text.find(searched, from)) != Text::npos) {
        text.replace(at, searchedLength, replacement);
        if (text.size() > sizeLimit || ++count > countLimit)
            return;
        // Steps back by one less than the searched length to catch a match that the replacement
        // has just joined up. Removing ab from aabb matches at 1 and leaves ab; the search resumes
        // at 0 and removes that too.
        from = at >= searchedLength - 1 ? at - (searchedLength - 1) : 0;
    }
}

template <typename Text>
void eraseIn(Text& text, int start, int count)
{
    if (start < 0 || size_t(start) >= text.size())
        return;
    // A negative count means everything from start to the end.
    if (count < 0) {
        text.resize(size_t(start));
        return;
    }
    // The cast reaches the standard erase, which stops at the end of the text when count is too
    // large. The string classes' own erase(int, int) calls this function, so using it here would
    // recurse without end.
    static_cast<std::basic_string<typename Text::value_type>&>(text).erase(size_t(start), size_t(count));
}

void widenBytes(std::wstring& out, const char* bytes, size_t count)
{
    out.clear();
    if (!bytes)
        return;
    out.reserve(count);
    // Each byte becomes the character of the same number, 0 to 255. Without the unsigned cast, a
    // byte such as 0xE9 could turn negative where char is signed.
    for (size_t i = 0; i < count; ++i)
        out.push_back(wchar_t(static_cast<unsigned char>(bytes[i])));
}

}  // namespace

// ---------------------------------------------------------------------------
// String

int String::find(const String& marker) const
{
    size_t at = std::string::find(marker);
    return at == npos ? -1 : int(at);
}

int String::findLast(const String& marker, int start) const
{
    if (start < 0)
        start = 0;
    int last = -1;
    size_t from = size_t(start);
    size_t at;
    // Advancing by one character lets overlapping matches count: the last aa in aaa is at 1. An
    // empty marker matches up to and including the end, so the result is then size(); a start
    // beyond the end gives -1.
    while (from <= size() && (at = std::string::find(marker, from)) != npos) {
        last = int(at);
        from = at + 1;
    }
    return last;
}

void String::insertFront(const String& other)
{
    insert(0, other);
}

void String::insertFrontFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The text is complete before this string changes, so an argument may point into this very
    // string.
    String text = formatStringV(format, args);
    va_end(args);
    insert(0, text);
}

void String::appendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    appendFormatV(format, args);
    va_end(args);
}

void String::appendFormatV(const char* format, va_list args)
{
    // Written on the stack and appended: texts built every frame append
    // numbers this way, and a formatted copy would allocate each time.
    if (!format)
        return;
    char buffer[formatBufferSize];
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (written < 0)
        return;
    // vsnprintf returns the length the full text would have had, not what it stored. A
    // 2000-character result therefore appends only the 1023 characters that fit before the
    // terminator.
    append(buffer, size_t(written) < sizeof(buffer) ? size_t(written) : sizeof(buffer) - 1);
}

void String::assignFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    String text = formatStringV(format, args);
    va_end(args);
    assign(text);
}

bool String::eraseFrom(const String& marker, bool eraseMarker)
{
    int at = find(marker);
    if (at < 0)
        return false;
    // With marker "." the text name.txt becomes name, or name. when the marker is kept.
    resize(size_t(at) + (eraseMarker ? 0 : marker.size()));
    return true;
}

bool String::eraseUpTo(const String& marker, bool eraseMarker)
{
    int at = find(marker);
    if (at < 0)
        return false;
    // With marker "." the text name.txt becomes txt, or .txt when the marker is kept.
    std::string::erase(0, size_t(at) + (eraseMarker ? marker.size() : 0));
    return true;
}

bool String::eraseAfter(int index)
{
    // An index on the last character also returns false, because nothing follows it to be removed.
    if (index < 0 || size_t(index) + 1 >= size())
        return false;
    resize(size_t(index) + 1);
    return true;
}

void String::erase(int start, int count)
{
    eraseIn(*this, start, count);
}

void String::replaceChar(char from, char to)
{
    for (char& c : *this)
        if (c == from)
            c = to;
}

void String::replaceAll(const String& searched, const String& replacement)
{
    // Naming std::string makes the template use the standard find, which reports a miss as npos;
    // this class's own find returns an int and -1.
    replaceAllIn<std::string>(*this, searched, replacement);
}

void String::toLower(int index)
{
    // Only -1 means the whole text; any other index outside it changes nothing.
    if (index == -1) {
        for (char& c : *this)
            c = foldCase(c);
    } else if (index >= 0 && size_t(index) < size()) {
        (*this)[size_t(index)] = foldCase((*this)[size_t(index)]);
    }
}

void String::toUpper(int index)
{
    if (index == -1) {
        for (char& c : *this)
            c = asciiUpper(c);
    } else if (index >= 0 && size_t(index) < size()) {
        (*this)[size_t(index)] = asciiUpper((*this)[size_t(index)]);
    }
}

void String::setFromUCString(const UCString& text)
{
    clear();
    reserve(text.size());
    // Only the low byte survives, so characters up to 255 come back unchanged from setFromString,
    // while 0x20AC becomes 0xAC.
    for (wchar_t c : text)
        push_back(char(static_cast<unsigned char>(uint32_t(c) & 0xFF)));
}

int String::toInt() const
{
    return parseWholeNumber(std::string_view(c_str(), size()));
}

float String::toFloat() const
{
    // Unlike parseDecimal, this hands strtod the raw text, so hexadecimal, inf and nan forms are
    // accepted as well. Text that does not start with a number gives 0.
    double value = std::strtod(c_str(), nullptr);
    // Out-of-range doubles become infinities rather than undefined casts.
    if (value > 3.4028234663852886e38)
        return __builtin_huge_valf();
    if (value < -3.4028234663852886e38)
        return -__builtin_huge_valf();
    return float(value);
}

int String::compareNoCase(const String& other) const
{
    return asciiCaseCompare(c_str(), other.c_str());
}

int String::compareNoCase(const char* other) const
{
    return asciiCaseCompare(c_str(), other ? other : "");
}

bool String::isNumber() const
{
    // Only the beginning is examined: 12abc and -5 count as numbers, while .5 and a lone sign do
    // not.
    if (empty())
        return false;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (isDigit((*this)[0]))
        return true;
    return size() >= 2 && ((*this)[0] == '-' || (*this)[0] == '+') && isDigit((*this)[1]);
}

String String::getBefore(const String& marker) const
{
    int at = find(marker);
    // A missing marker gives an empty result, unlike splitAt, which then puts the whole text into
    // before.
    if (at < 0)
        return String();
    return String(substr(0, size_t(at)));
}

String String::substringFrom(int index) const
{
    if (index < 0 || size_t(index) >= size())
        return String();
    return String(substr(size_t(index)));
}

void String::splitAt(const char* marker, String& before, String& after) const
{
    // before or after may be this very String: build both first.
    size_t at = marker ? std::string::find(marker) : npos;
    String first, second;
    // A null marker is treated like one that does not occur: before gets everything and after
    // becomes empty.
    if (at == npos) {
        first = *this;
    } else {
        first = substr(0, at);
        second = substr(at + std::char_traits<char>::length(marker));
    }
    before = std::move(first);
    after = std::move(second);
}

void String::unescapeNewlines()
{
    replaceAll("\\n", "\n");
}

bool String::containsNoCase(const String& other) const
{
    // Folding is done on copies, so neither string changes. An empty other is found at 0 and
    // counts as contained.
    String text = *this;
    String wanted = other;
    text.toLower();
    wanted.toLower();
    return text.find(wanted) != -1;
}

// ---------------------------------------------------------------------------
// UCString

int UCString::find(const UCString& other) const
{
    size_t at = std::wstring::find(other);
    return at == npos ? -1 : int(at);
}

void UCString::erase(int start, int count)
{
    eraseIn(*this, start, count);
}

void UCString::replaceAll(const UCString& searched, const UCString& replacement)
{
    replaceAllIn<std::wstring>(*this, searched, replacement);
}

void UCString::unescapeNewlines()
{
    replaceAll(L"\\n", L"\n");
}

void UCString::setFromBytes(const char* bytes, int count)
{
    widenBytes(*this, bytes, count > 0 ? size_t(count) : 0);
}

void UCString::setFromText(const char* bytes, int count, bool allowUtf16)
{
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes);
    // The bytes FF FE are the mark of little-endian UTF-16. Without that mark, or with allowUtf16
    // false, each byte becomes one character.
    if (allowUtf16 && data && count > 1 && data[0] == 0xFF && data[1] == 0xFE) {
        clear();
        // The mark takes one unit and an odd last byte is dropped: 10 or 11 bytes hold 4
        // characters.
        size_t units = size_t(count) / 2 - 1;
        reserve(units);
        for (size_t i = 0; i < units; ++i) {
            const unsigned char* unit = data + 2 + i * 2;
            // The low byte comes first, so 41 00 gives 0x41. Surrogate pairs are not joined; each
            // half stays a character of its own.
            push_back(wchar_t(unit[0] | (unit[1] << 8)));
        }
        return;
    }
    setFromBytes(bytes, count);
}

void UCString::setFromString(const String& text)
{
    widenBytes(*this, text.data(), text.size());
}

void UCString::setFromChars(const char* text)
{
    widenBytes(*this, text, text ? std::char_traits<char>::length(text) : 0);
}

// ---------------------------------------------------------------------------
// Free functions

String formatStringV(const char* format, va_list args)
{
    if (!format)
        return String();
    char buffer[formatBufferSize];
    int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (written < 0)
        return String();
    // Cut to the 1023 characters that were stored, as in appendFormatV.
    size_t length = size_t(written) < sizeof(buffer) ? size_t(written) : sizeof(buffer) - 1;
    return String(buffer, length);
}

String formatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    String text = formatStringV(format, args);
    va_end(args);
    return text;
}

UCString formatUCString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    String text = formatStringV(format, args);
    va_end(args);
    // Formatting happens in bytes and is widened afterwards, so the 1023-character limit and the
    // byte-to-character rule of widenBytes apply here too.
    UCString wide;
    wide.setFromString(text);
    return wide;
}

bool isVowel(char c)
{
    switch (foldCase(c)) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
        return true;
    default:
        return false;
    }
}

uint16_t swapBytes16(uint16_t value)
{
    // The shift is done in int, and the final cast drops what moved above 16 bits: 0x1234 becomes
    // 0x3412.
    return uint16_t((value >> 8) | (value << 8));
}

bool NonCaseStringCompare::operator()(const String& a, const String& b) const
{
    // Names that differ only in case are neither less nor greater, so an ordered container using
    // this treats them as one key.
    return asciiCaseCompare(a.c_str(), b.c_str()) < 0;
}

// Measures the decimal number at the start of text without converting it, and returns its length,
// or 0 when there is none. For two spaces followed by -1.5e3x, start is 2 and the result is 6. The
// text must end with a zero byte, which is what stops the loops.
int scanDecimal(const char* text, int* start)
{
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    const char* begin = p;
    if (*p == '-' || *p == '+')
        ++p;
    // At least one digit is needed on either side of the point: 5. and .5 are numbers, but a lone
    // sign or point is not.
    bool digits = false;
    while (isDigit(*p)) {
        ++p;
        digits = true;
    }
    if (*p == '.') {
        ++p;
        while (isDigit(*p)) {
            ++p;
            digits = true;
        }
    }
    if (start)
        *start = int(begin - text);
    if (!digits)
        return 0;
    if (*p == 'e' || *p == 'E') {
        const char* exponent = p + 1;
        if (*exponent == '-' || *exponent == '+')
            ++exponent;
        // The exponent belongs to the number only if a digit follows it; otherwise p stays before
        // the e, so 3e+ has length 1.
        if (isDigit(*exponent)) {
            while (isDigit(*exponent))
                ++exponent;
            p = exponent;
        }
    }
    return int(p - begin);
}

int parseWholeNumber(std::string_view text)
{
    const char* p = text.data();
    // Each read is checked against end because a string_view need not finish with a zero byte.
    const char* const end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Holding the value at 2147483648 after each digit keeps long digit runs from overflowing
        // long long. That is one above INT_MAX, so a minus sign can still reach INT_MIN:
        // 99999999999 gives 2147483647 and -99999999999 gives -2147483648.
        if (value > (long long)INT_MAX + 1)
            value = (long long)INT_MAX + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    return int(value);
}

float parseDecimal(const String& text)
{
    int start = 0;
    int length = scanDecimal(text.c_str(), &start);
    if (length == 0)
        return 0.0f;
    // Only the checked number reaches strtod, so "0x..", "inf" and "nan" never do.
    char local[128];
    double value;
    // Numbers of up to 127 characters are copied to the stack, with one place left for the
    // terminator; longer ones go through a String.
    if (size_t(length) < sizeof(local)) {
        std::memcpy(local, text.c_str() + start, size_t(length));
        local[length] = 0;
        value = std::strtod(local, nullptr);
    } else {
        value = std::strtod(String(text.c_str() + start, size_t(length)).c_str(), nullptr);
    }
    // Beyond the largest float the result is an infinity, as in toFloat: 1e39 gives positive
    // infinity.
    if (value > 3.4028234663852886e38)
        return __builtin_huge_valf();
    if (value < -3.4028234663852886e38)
        return -__builtin_huge_valf();
    return float(value);
}

bool String::startsWithNoCase(const String& prefix) const
{
    // This check must come first, since the comparison reads prefix.size() bytes from this text.
    // An empty prefix matches any text.
    if (size() < prefix.size())
        return false;
    return equalsNoCase(data(), prefix.size(), prefix.data(), prefix.size());
}

bool equalsNoCase(const char* a, size_t aLength, const char* b, size_t bLength)
{
    // Lengths are given rather than found, so zero bytes inside the text are compared too, unlike
    // in asciiCaseCompare.
    if (aLength != bLength)
        return false;
    // Names are mostly written the same way wherever they are used.
    if (aLength == 0 || std::memcmp(a, b, aLength) == 0)
        return true;
    for (size_t i = 0; i < aLength; ++i)
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    return true;
}

uint64_t foldedHash(const char* text, size_t length)
{
    // This is the 64-bit FNV-1a hash, taken over folded bytes so that names equal under
    // equalsNoCase get the same value. The xor must come before the multiplication, and empty text
    // returns the starting value.
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; ++i) {
        hash ^= uint8_t(foldCase(text[i]));
        hash *= 1099511628211ull;
    }
    return hash;
}
