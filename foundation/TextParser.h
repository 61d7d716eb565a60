#pragma once
// The one token reader behind every text format: blank- and tab-separated
// tokens, // and /* */ comments, quoted tokens, 8-bit or UTF-16LE text.
// It never owns or copies the text; the caller keeps it alive while reading.

#include "foundation/String.h"

struct Vector2;

class TextParser {
public:
    TextParser() = default;

    void setBuffer(const char* text, int length, bool allowUnicode);

    bool readTokenWide(UCString& out, bool crossLines);
    bool readToken(String& out, bool crossLines);
    // readToken without the copy where none is needed: token points at the
    // token's bytes in the text, or, where they must change (wide text, an
    // escaped quote), into scratch, which then holds the token.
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
