// The localisation system's key and character tables: the code-page map,
// the key names and the keyboard layouts.

#include "foundation/KeyNames.h"

#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/TextParser.h"

namespace {

// Both limits count characters as read, before toCodePage turns them into bytes.
constexpr int maxKeyNameLength = 63;
constexpr int maxKeyTextLength = 15;

// Reads count whole numbers from the parser's line; a missing or malformed
// one is reported and the record refused. Tokens after them are reported.
bool readNumbers(LocTextFile& file, TextParser& parser, int* values, int count)
{
    // The values may be used only after a true result: a failure at the second token leaves the
    // first already written and the rest unset.
    UCString token;
    for (int i = 0; i < count; ++i) {
        if (!parser.readTokenWide(token, false)) {
            file.reportProblem("a value is missing; the line is skipped");
            return false;
        }
        if (!parseLocNumber(token, values[i])) {
            file.reportProblem("a value is not a whole number; the line is skipped");
            return false;
        }
    }
    if (parser.readTokenWide(token, false))
        file.reportProblem("more values than expected; the rest of the line is ignored");
    return true;
}

// The path keeps its language marker: "keyNames.loc" gives "$$lang$$/keyNames.loc", which
// translateString turns into "loc/English/keyNames.loc" when the language is English.
String languageFilePath(const char* fileName)
{
    return formatString("%s%s%s/%s", "$$", "lang", "$$", fileName);
}

}

// ---------------------------------------------------------------------------
// Code page

void LocSystem::loadCodePageMap()
{
    // Emptied first, so a missing file leaves an empty map, which unicodeToCodePage reads as every
    // character standing for itself.
    codePage_.clear();
    LocTextFile file;
    if (!file.load(languageFilePath("codePageToUnicode.map")))
        return;
    TextParser parser;
    while (file.nextLine(parser)) {
        int pair[2];
        if (!readNumbers(file, parser, pair, 2))
            continue;
        const int codePageValue = pair[0];
        const int unicode = pair[1];
        if (codePageValue < 0 || codePageValue > 65535 || unicode < 0 || unicode > 65535) {
            file.reportProblem("a value outside 0 to 65535 is skipped");
            continue;
        }
        // The table is indexed by Unicode value and grows as needed, gaps holding -1. The line
        // "128 8364" makes it 8365 entries long and stores 128 at index 8364.
        if (codePage_.count() < unicode + 1)
            codePage_.resize(size_t(unicode) + 1, -1);
        // A later line for the same Unicode value replaces the earlier one.
        codePage_[size_t(unicode)] = codePageValue;
    }
}

int LocSystem::unicodeToCodePage(wchar_t character) const
{
    // Cut to 16 bits, so the index cannot be negative whatever the width and sign of wchar_t.
    const int unicode = int(uint16_t(character));
    if (codePage_.empty())
        return unicode;
    if (unicode >= codePage_.count())
        return -1;
    const int value = codePage_[size_t(unicode)];
    // Below 256 an unlisted character stands for itself; from 256 up it gives -1, like one past
    // the table's end.
    if (unicode < 256 && value == -1)
        return unicode;
    return value;
}

String LocSystem::toCodePage(const UCString& text) const
{
    String bytes;
    bytes.reserve(text.size());
    // One byte per character. A character without a mapping gives -1, whose low byte is 0xFF.
    for (wchar_t c : text)
        bytes.push_back(char(unicodeToCodePage(c) & 0xFF));
    return bytes;
}

// ---------------------------------------------------------------------------
// Key names

void LocSystem::loadKeyNames()
{
    // Filled with blank entries before the file is opened, so lookups by code stay within the
    // table even when the file is missing.
    keyNames_.assign(keyCodeCount, KeyName());
    const String path = languageFilePath("keyNames.loc");
    LocTextFile file;
    if (!file.load(path)) {
        logError("Couldn't find keynames file %s!\n", pathForMessage(path).c_str());
        return;
    }
    TextParser parser;
    while (file.nextLine(parser)) {
        UCString token;
        parser.readTokenWide(token, false);
        int code = 0;
        if (!parseLocNumber(token, code)) {
            file.reportProblem("a key code is not a whole number; the line is skipped");
            continue;
        }
        if (code < 0 || code >= keyCodeCount) {
            file.reportProblem("key code %d is outside 0 to %d; the line is skipped", code, keyCodeCount - 1);
            continue;
        }
        UCString texts[3];
        bool present[3];
        for (int i = 0; i < 3; ++i)
            present[i] = parser.readTokenWide(texts[i], false);
        if (parser.readTokenWide(token, false))
            file.reportProblem("more than a code, a name and two texts; the rest of the line is ignored");
        // Checked before the entry is touched, so a refused line leaves the key as an earlier line
        // set it.
        if (texts[0].length() > maxKeyNameLength || texts[1].length() > maxKeyTextLength ||
            texts[2].length() > maxKeyTextLength) {
            file.reportProblem("a key name above %d or a key text above %d characters; the line is skipped",
                               maxKeyNameLength, maxKeyTextLength);
            continue;
        }
        // Only a report: the entry is still written, with an empty name that findKeyName cannot
        // find.
        if (!present[0])
            file.reportProblem("key code %d has no name", code);
        KeyName& key = keyNames_[size_t(code)];
        // The texts are stored in the code page, so loadCodePageMap has to run before this method.
        key.name = toCodePage(texts[0]);
        key.normalText = toCodePage(texts[1]);
        key.shiftedText = toCodePage(texts[2]);
    }
}

String LocSystem::getKeyName(int keyCode) const
{
    // The table is empty until loadKeyNames has run, so its own size is checked as well as the
    // fixed range.
    if (keyCode < 0 || keyCode >= keyCodeCount || keyCode >= keyNames_.count())
        return String();
    return keyNames_[size_t(keyCode)].name;
}

int LocSystem::findKeyName(const String& name, bool fallback) const
{
    // An empty name would match the first key without one, so it goes straight to the fallback.
    // When two keys share a name, the lower code is found.
    if (!name.empty()) {
        for (int code = 0; code < keyNames_.count(); ++code)
            if (keyNames_[size_t(code)].name.compareNoCase(name) == 0)
                return code;
    }
    return fallback ? 2 : -1;
}

char LocSystem::getKeyNameChar(int keyCode, bool shifted) const
{
    if (keyCode < 0 || keyCode >= keyCodeCount || keyCode >= keyNames_.count())
        return 0;
    const KeyName& key = keyNames_[size_t(keyCode)];
    const String& text = shifted ? key.shiftedText : key.normalText;
    // Just the first byte of the text is typed; a key without a text gives 0.
    return text.empty() ? 0 : text[0];
}

// ---------------------------------------------------------------------------
// Keyboard layouts

String LocSystem::getKeyboardTypeName(int index) const
{
    if (index < 0 || index >= keyboardTypeNames_.count())
        return String();
    return keyboardTypeNames_[size_t(index)];
}

void LocSystem::loadKeyboardMapping(int type)
{
    if (keyboardMappingFiles_.empty())
        return;
    if (type < 0 || type >= keyboardMappingFiles_.count()) {
        // The setting itself is put back to "0"; otherwise mapKeyboardKey would find it different
        // from currentKeyboardType_ and load the layout again at each key.
        keyboardType_.setString("0");
        type = 0;
    }
    currentKeyboardType_ = type;
    keyboardMap_.resize(keyCodeCount);
    // Every key starts as itself, so a layout file needs to list only the keys that differ, and a
    // missing file leaves the plain layout.
    for (int code = 0; code < keyCodeCount; ++code)
        keyboardMap_[size_t(code)] = code;

    const String& mappingFile = keyboardMappingFiles_[size_t(type)];
    LocTextFile file;
    if (!file.load("$$lang$$/" + mappingFile)) {
        logError("Couldn't find keyboard mappings file %s!\n", mappingFile.c_str());
        return;
    }
    TextParser parser;
    while (file.nextLine(parser)) {
        int pair[2];
        if (!readNumbers(file, parser, pair, 2))
            continue;
        // Both ends are key codes: a mapped code outside the table would
        // index past the input system's key state.
        if (pair[0] < 0 || pair[0] >= keyCodeCount || pair[1] < 0 || pair[1] >= keyCodeCount) {
            file.reportProblem("a key code outside 0 to %d is skipped", keyCodeCount - 1);
            continue;
        }
        // The mapping goes one way: "30 48" makes key 30 act as 48, while 48 stays 48 unless it
        // has its own line.
        keyboardMap_[size_t(pair[0])] = pair[1];
    }
}

int LocSystem::mapKeyboardKey(int keyCode)
{
    // Until a layout has been loaded the map is empty and codes pass through unchanged.
    if (keyCode < 0 || keyCode >= keyboardMap_.count())
        return keyCode;
    // A changed keyboard setting takes effect here, at the next key looked up, not when the
    // variable is set.
    if (keyboardType_.isValid(false)) {
        const int wanted = keyboardType_.getInt();
        if (wanted != currentKeyboardType_)
            loadKeyboardMapping(wanted);
    }
    if (keyCode >= keyboardMap_.count())
        return keyCode;
    return keyboardMap_[size_t(keyCode)];
}
