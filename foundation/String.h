#pragma once
// 8-bit and wide text, and the case-insensitive ordering of name-keyed maps.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#define QM_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

class UCString;

// 8-bit text. No encoding is assumed: bytes above 127 pass through unchanged.
// Positions are zero-based; a search that finds nothing gives -1.
class String : public std::string {
public:
    String() = default;
    String(const char* text) : std::string(text ? text : "") {}
    String(const char* text, size_t count) : std::string(text, count) {}
    String(const std::string& text) : std::string(text) {}
    String(std::string&& text) : std::string(std::move(text)) {}
    String(size_t count, char c) : std::string(count, c) {}

    int find(const String& marker) const;
    int findLast(const String& marker, int start) const;

    void insertFront(const String& other);
    void insertFrontFormat(const char* format, ...) QM_PRINTF(2, 3);
    void appendFormat(const char* format, ...) QM_PRINTF(2, 3);
    void appendFormatV(const char* format, va_list args);
    void assignFormat(const char* format, ...) QM_PRINTF(2, 3);

    bool eraseFrom(const String& marker, bool eraseMarker);
    bool eraseUpTo(const String& marker, bool eraseMarker);
    bool eraseAfter(int index);
    void erase(int start, int count);

    void replaceChar(char from, char to);
    void replaceAll(const String& searched, const String& replacement);
    void toLower(int index = -1);
    void toUpper(int index = -1);
    void setFromUCString(const UCString& text);

    int toInt() const;
    float toFloat() const;
    int compareNoCase(const String& other) const;
    int compareNoCase(const char* other) const;
    bool isNumber() const;
    String getBefore(const String& marker) const;
    String substringFrom(int index) const;
    void splitAt(const char* marker, String& before, String& after) const;
    void unescapeNewlines();
    bool containsNoCase(const String& other) const;
    // Whether the text begins with prefix, ignoring the case of ASCII letters.
    bool startsWithNoCase(const String& prefix) const;

    int length() const { return int(size()); }
};

// Wide text (one 32-bit character per element) for what the player types and sees.
class UCString : public std::wstring {
public:
    UCString() = default;
    UCString(const wchar_t* text) : std::wstring(text ? text : L"") {}
    UCString(const std::wstring& text) : std::wstring(text) {}

    int find(const UCString& other) const;
    void erase(int start, int count);
    void replaceAll(const UCString& searched, const UCString& replacement);
    void unescapeNewlines();
    void setFromBytes(const char* bytes, int count);
    void setFromText(const char* bytes, int count, bool allowUtf16);
    void setFromString(const String& text);
    void setFromChars(const char* text);

    int length() const { return int(size()); }
};

String formatString(const char* format, ...) QM_PRINTF(1, 2);
String formatStringV(const char* format, va_list args);
UCString formatUCString(const char* format, ...) QM_PRINTF(1, 2);
bool isVowel(char c);
// The decimal number at the start of text, after leading white space: an
// optional sign, digits, a decimal point, an exponent. Gives its length and
// where it begins (*start), 0 when there are no digits. There are no hex,
// infinity or NaN forms, so data cannot smuggle a NaN in.
int scanDecimal(const char* text, int* start);
// The reading of that number, 0 when there is none; beyond the float range
// it is plus or minus infinity.
float parseDecimal(const String& text);
// atoi's reading of the whole number at the start of text (white space, an
// optional sign, digits), saturated instead of overflowing; 0 when none. The
// view's end stands where a terminating zero would.
int parseWholeNumber(std::string_view text);
uint16_t swapBytes16(uint16_t value);

// ASCII case folding, the one rule every name comparison ignoring case uses:
// 'A' to 'Z' become 'a' to 'z'; every other character stays as it is.
constexpr char foldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
constexpr wchar_t foldCase(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c;
}
// Whether the two texts are equal once folded.
bool equalsNoCase(const char* a, size_t aLength, const char* b, size_t bLength);
// 64-bit FNV-1a over the folded bytes: texts equal ignoring case hash alike.
uint64_t foldedHash(const char* text, size_t length);

// Strict weak ordering ignoring the case of ASCII letters: names that differ
// only in case are one key of a map ordered by it.
struct NonCaseStringCompare {
    bool operator()(const String& a, const String& b) const;
};
