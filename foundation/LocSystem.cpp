/*
 * Loads a language's definition and translation files into a table and replaces the "$$key$$"
 * markers in texts with what the table holds. LocTextFile cleans a file into lines, a TextParser
 * splits each line into tokens, and the loaders store them; the first text stored for a key stays,
 * so load order decides which file wins. Translation runs in passes, as a replaced text may hold
 * further keys, and stops when no key is left or a limit is met. Paths take the same route, but
 * there only the language marker gets a value. registerCommands binds the settings and does the
 * first load; later a changed language is noticed at the start of a pass and reloads the tables.
 */
#include "foundation/LocSystem.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/TextParser.h"
#include "platform/PlatformSystem.h"

// Null before create and after destroy, which is why the command callbacks and LocTextFile::load
// test for it.
LocSystem* LocSystem::instance_ = nullptr;

namespace {

constexpr size_t npos = UCString::npos;
constexpr int maxKeyLength = 255;
constexpr int maxTextLength = 16383;
constexpr int maxFileNameLength = 255;
constexpr int maxLanguageNameLength = 64;

const char* const englishName = "English";
const char* const definitionPath = "$$lang$$/layoutMac.loc";

bool markerAt(std::wstring_view text, size_t at, wchar_t first, wchar_t second)
{
    // The bound is tested first, so callers may ask at the last character or past the end.
    return at + 1 < text.size() && text[at] == first && text[at + 1] == second;
}

size_t findFrom(std::wstring_view text, const wchar_t* marker, size_t from)
{
    return text.find(marker, from);
}

UCString widen(const String& text)
{
    UCString wide;
    wide.setFromString(text);
    return wide;
}

String narrow(const UCString& text)
{
    String bytes;
    bytes.setFromUCString(text);
    return bytes;
}

bool equalsNoCase(std::wstring_view text, const char* word)
{
    size_t i = 0;
    for (; word[i]; ++i) {
        if (i >= text.size())
            return false;
        if (foldCase(text[i]) != foldCase(wchar_t(word[i])))
            return false;
    }
    // The word has matched, but the text must end there too: "LANG" equals "lang", while
    // "language" does not.
    return i == text.size();
}

// A language name becomes a folder name in paths, so it must not climb out
// of Loc/ or name another key.
bool isSafeLanguageName(const String& name)
{
    if (name.empty() || name.length() > maxLanguageNameLength || name == "." || name == "..")
        return false;
    // Read as unsigned, so letters above 0x7F are not taken for negative values and refused as
    // control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == '$')
            return false;
    return true;
}

// Arguments fill the template in one scan, so an argument's own text is
// never searched for further placeholders.
// Appends the template with each "##n##" replaced by the group's n-th argument.
// Arguments are found again for each use rather than gathered, so filling
// allocates nothing beyond what the output needs.
void appendFilled(UCString& out, std::wstring_view templateText, std::wstring_view key, size_t group, size_t end)
{
    // With the key "HIT~<5@@>~" and the template "Hit ##1##", group is 3 and the first argument
    // starts at 5; its separator is found at 6, so "5" is copied and the result is "Hit 5".
    size_t i = 0;
    while (i < templateText.size()) {
        // The first digit must be 1 to 9, so "##0##" is plain text.
        if (markerAt(templateText, i, L'#', L'#') && i + 2 < templateText.size() && templateText[i + 2] >= L'1' &&
            templateText[i + 2] <= L'9') {
            size_t j = i + 2;
            long number = 0;
            // The bound keeps a long run of digits from overflowing number. The loop then stops
            // before the closing "##", so such a placeholder is copied as it stands.
            while (j < templateText.size() && templateText[j] >= L'0' && templateText[j] <= L'9' && number < 100000) {
                number = number * 10 + (templateText[j] - L'0');
                ++j;
            }
            if (markerAt(templateText, j, L'#', L'#')) {
                // Each argument ends at a separator; text after the last one is no argument.
                size_t position = group + 2;
                size_t separator = npos;
                for (long n = 1; n <= number; ++n) {
                    separator = LocSystem::findArgumentSeparator(key, position, end);
                    if (separator == npos || n == number)
                        break;
                    position = separator + 2;
                }
                // A placeholder without a matching argument falls through to the plain copy below
                // and stays visible in the text.
                if (separator != npos) {
                    out.append(key.substr(position, separator - position));
                    i = j + 2;
                    continue;
                }
            }
        }
        out.push_back(templateText[i]);
        ++i;
    }
}

// Ignoring case, and names equal so in byte order: one sort with both keys,
// each name folded once rather than at every comparison.
void sortNoCase(Array<String>& names)
{
    struct Keyed {
        std::string folded;
        size_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        String folded = names[i];
        folded.toLower();
        keyed.push_back({std::move(folded), i});
    }
    // Names that differ only in case are ordered by their bytes, because std::sort gives no fixed
    // order to equal elements and the order decides which file is loaded first.
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        const int order = a.folded.compare(b.folded);
        return order != 0 ? order < 0 : names[a.index] < names[b.index];
    });
    // The names can be moved out only now: the comparison above still reads them.
    Array<String> sorted;
    sorted.reserve(names.size());
    for (const Keyed& one : keyed)
        sorted.push_back(std::move(names[one.index]));
    names.swap(sorted);
}

// The argument group's markers around format, its spaces as "@@", as
// LocSystem::wrapArgument gives them; false when they do not fit in size bytes.
bool wrapFormat(const char* format, char* out, size_t size)
{
    size_t n = 0;
    auto put = [&](const char* text) {
        for (; *text; ++text) {
            // Keeps one byte back for the closing 0.
            if (n + 1 >= size)
                return false;
            out[n++] = *text;
        }
        return true;
    };
    if (!put("~<"))
        return false;
    for (const char* c = format; *c; ++c) {
        const char one[2] = {*c, 0};
        // Spaces are replaced in the format, before the values go in, so a space inside an
        // argument's text does not split it. "%d %s" becomes "~<%d@@%s@@>~".
        if (!put(*c == ' ' ? "@@" : one))
            return false;
    }
    // The separator before the closing marker ends the last argument; findArgumentSeparator would
    // not find that argument's end without it.
    if (!put("@@>~"))
        return false;
    out[n] = 0;
    return true;
}

// Fills the argument group of format into group (maxArgumentGroupLength + 1
// bytes) and gives its length, -1 when the format is refused. Built on the
// stack: a key is built each time a text is drawn, so only its result allocates.
int fillGroupInto(char* group, const char* format, va_list args)
{
    // Wrapping lengthens the format, so one too long for this buffer goes through wrapArgument,
    // which has to produce exactly the same text.
    char wrapped[256];
    String spilled;
    const char* pattern = wrapped;
    if (!wrapFormat(format, wrapped, sizeof wrapped)) {
        spilled = LocSystem::wrapArgument(format);
        pattern = spilled.c_str();
    }
    constexpr int most = LocSystem::maxArgumentGroupLength;
    // vsnprintf returns the length the full text would have had, so a result above most means that
    // the group was cut.
    const int written = std::vsnprintf(group, size_t(most) + 1, pattern, args);
    if (written < 0)
        return -1;
    // The text ends at its first 0 byte.
    size_t length = std::strlen(group);
    // A cut group still ends as a group, so the key around it stays whole.
    if (written > most) {
        // The last two characters give way to the closing marker: with a limit of 10, bytes 8 and
        // 9 become ">~" and byte 10 the closing 0.
        const size_t kept = size_t(most) - 2;
        if (length < kept)
            std::memset(group + length, 0, kept - length);
        group[kept] = '>';
        group[kept + 1] = '~';
        group[kept + 2] = 0;
        length = size_t(most);
    }
    return int(length);
}

// "$$" keyName, the argument group of format (none when it is null), "$$",
// appended to out. The room is made once, so a new key is one allocation.
void appendKeyTo(String& out, const char* keyName, size_t keyLength, const char* format, va_list args)
{
    char group[LocSystem::maxArgumentGroupLength + 1];
    // A refused format counts as no group, so the key still gets its name and both markers. The 4
    // below is the length of those two "$$".
    const int length = format ? std::max(0, fillGroupInto(group, format, args)) : 0;
    const size_t needed = out.size() + keyLength + size_t(length) + 4;
    if (out.capacity() < needed)
        out.reserve(needed);
    out += "$$";
    out.append(keyName, keyLength);
    // Without a format group was never written; the length of 0 keeps it from being read.
    out.append(group, size_t(length));
    out += "$$";
}

String fillGroup(const char* format, va_list args)
{
    char group[LocSystem::maxArgumentGroupLength + 1];
    const int length = fillGroupInto(group, format, args);
    return length < 0 ? String() : String(group, size_t(length));
}
}

// ---------------------------------------------------------------------------
// Hashes

uint32_t nameHash(const String& name)
{
    // A plain sum, so the order of letters does not count. Each byte is sign-extended first: 0xE9
    // adds -23, wrapping in 32 bits, whatever the sign of char on the platform.
    uint32_t sum = 0;
    for (char c : name)
        sum += uint32_t(int32_t(static_cast<signed char>(foldCase(c))));
    return sum;
}

uint32_t simpleHash(const String& name)
{
    // As nameHash but with case kept: "ab" and "ba" both give 97 + 98 = 195, while "AB" gives 131.
    uint32_t sum = 0;
    for (char c : name)
        sum += uint32_t(int32_t(static_cast<signed char>(c)));
    return sum;
}

bool parseLocNumber(const UCString& token, int& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == L'-' || token[i] == L'+')) {
        negative = token[i] == L'-';
        ++i;
    }
    // An empty token or a lone sign is no number.
    if (i >= token.size())
        return false;
    long long number = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < L'0' || token[i] > L'9')
            return false;
        number = number * 10 + (token[i] - L'0');
        // Tested after each digit, so the 64-bit number cannot overflow however long the token is.
        // One above INT_MAX is let through here because -2147483648 needs it.
        if (number > (long long)INT_MAX + 1)
            return false;
    }
    if (negative)
        number = -number;
    // Now the sign is known: 2147483648 is refused and -2147483648 accepted.
    if (number > INT_MAX || number < INT_MIN)
        return false;
    // Written only on success; after a false result the caller's value is as before.
    value = int(number);
    return true;
}

// ---------------------------------------------------------------------------
// Life

void LocSystem::create()
{
    if (!instance_)
        instance_ = new LocSystem();
}

void LocSystem::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

void LocSystem::registerCommands()
{
    language_.bind("loc_language", englishName);
    translate_.bind("loc_translate", "1");
    keyboardType_.bind("loc_keyboardType", "0");

    // Loading translates paths, and a translation pass may start a reload; the flag keeps that
    // from happening while the tables are half filled.
    reloading_ = true;
    loadLanguageDefinition();
    loadTranslations();
    // Has to come before loadKeyNames, which converts its texts through this map.
    loadCodePageMap();
    loadKeyNames();
    reloading_ = false;
    // Needs the list of mapping files that loadLanguageDefinition has read.
    loadKeyboardMapping(keyboardType_.isValid(false) ? keyboardType_.getInt() : 0);

    if (CommandSystem* commands = CommandSystem::instance()) {
        commands->addCommand("reloadTranslations", reloadCommand, "", "", "Reloads all of the translations");
        commands->addInfoProc("getSupportedLanguages", supportedLanguagesInfo);
    }
}

void LocSystem::reloadCommand(const Array<String>&)
{
    if (instance_)
        instance_->reload();
}

void LocSystem::supportedLanguagesInfo(Array<Info>& list)
{
    if (!instance_)
        return;
    Array<String> languages;
    instance_->getSupportedLanguages(languages);
    for (const String& name : languages) {
        Info info;
        // The text is the language's name as a key, so it can be translated for display; the value
        // is the plain name.
        info.text = "$$" + name + "$$";
        info.value = name;
        list.push_back(info);
    }
}

// ---------------------------------------------------------------------------
// Languages

String LocSystem::languageSetting() const
{
    // Before registerCommands has bound the variable, the language is English.
    return language_.isValid(false) ? language_.getString() : String(englishName);
}

String LocSystem::languageFolder() const
{
    String language = languageSetting();
    // A name that cannot serve as a folder gives the English folder, here without changing the
    // setting; loadLanguageDefinition corrects the setting itself.
    return String("loc/") + (isSafeLanguageName(language) ? language : String(englishName));
}

bool LocSystem::mayReload() const
{
    // The tables belong to the main thread; the loader thread only reads paths.
    PlatformSystem* platform = PlatformSystem::instance();
    return !reloading_ && !(platform && platform->isLoaderThread());
}

void LocSystem::reload()
{
    // The old value is put back at the end rather than false, so a reload made inside another load
    // does not lift that load's guard.
    bool wasReloading = reloading_;
    reloading_ = true;
    supportedLanguages_.clear();
    translations_.clear();
    // Raised even if no file can be read, since the texts are already gone from the table.
    ++textVersion_;
    currentLanguage_ = languageSetting();
    loadLanguageDefinition();
    loadTranslations();
    reloading_ = wasReloading;
}

void LocSystem::loadLanguageDefinition()
{
    // The first attempt uses the chosen language; if its definition cannot be read, the setting is
    // changed to English and the second attempt reads that.
    for (int attempt = 0; attempt < 2; ++attempt) {
        translationFiles_.clear();
        keyboardTypeNames_.clear();
        keyboardMappingFiles_.clear();
        if (!isSafeLanguageName(languageSetting())) {
            logError("Language %s is not a folder name!\n", languageSetting().c_str());
            language_.setString(englishName);
        }
        currentLanguage_ = languageSetting();
        if (readDefinition(definitionPath))
            break;
        logError("Couldn't find translation file %s!\n", pathForMessage(definitionPath).c_str());
        // English has failed too, or the variable is not bound and cannot be switched, so another
        // attempt would fail the same way.
        if (currentLanguage_.compareNoCase(englishName) == 0 || !language_.isValid(false))
            return;
        language_.setString(englishName);
    }

    FileSystem* files = FileSystem::instance();
    if (!files)
        return;
    String folder = "$$lang$$";
    translateString(folder);
    Array<String> found;
    files->listFiles(folder, "trn", found, DirAssets, false, false, true, false);
    sortNoCase(found);
    // Each listed file not named by the definition goes in front, the last
    // listed first, in one pass over both lists.
    std::unordered_set<std::string> named(translationFiles_.begin(), translationFiles_.end());
    Array<String> front;
    // insert both tests and adds, so a name listed twice is taken once.
    for (const String& name : found)
        if (named.insert(name).second)
            front.push_back(name);
    std::reverse(front.begin(), front.end());
    // With a definition naming a.trn and a folder holding a.trn, b.trn and c.trn, the order
    // becomes c, b, a. As the first text for a key stays, the unnamed files win over those in the
    // definition.
    translationFiles_.insert(translationFiles_.begin(), front.begin(), front.end());
}

bool LocSystem::readDefinition(const String& path)
{
    LocTextFile file;
    if (!file.load(path))
        return false;

    auto readName = [&](TextParser& parser, String& name) {
        UCString token;
        parser.readTokenWide(token, false);
        name = narrow(token);
        // A missing name is passed over without a report; the caller adds nothing in either case.
        if (name.empty())
            return false;
        if (name.length() > maxFileNameLength || !FileSystem::isSafeName(name)) {
            file.reportProblem("a name that is too long or leaves the language folder is skipped");
            return false;
        }
        return true;
    };

    TextParser parser;
    while (file.nextLine(parser)) {
        UCString word;
        // Keywords are taken one after another, so a line may hold several; an unknown word is
        // passed over.
        while (parser.readTokenWide(word, false)) {
            String keyword = narrow(word);
            if (keyword.compareNoCase("TranslationFile") == 0) {
                String name;
                if (readName(parser, name))
                    translationFiles_.push_back(name);
            } else if (keyword.compareNoCase("KeyboardMappingFile") == 0) {
                UCString typeName;
                parser.readTokenWide(typeName, false);
                String mappingFile;
                // Both tokens are read before either is judged, so a refused entry does not leave
                // its file name to be taken for a keyword.
                bool fileOk = readName(parser, mappingFile);
                if (typeName.length() > maxFileNameLength) {
                    file.reportProblem("a keyboard type name longer than %d characters is skipped", maxFileNameLength);
                } else if (fileOk && !typeName.empty()) {
                    // The two lists grow together: a keyboard type is an index into both.
                    keyboardTypeNames_.push_back(toCodePage(typeName));
                    keyboardMappingFiles_.push_back(mappingFile);
                }
            } else if (keyword.compareNoCase("AddRankEndings") == 0) {
                addRankEndings_ = parser.getBool(false);
            } else if (keyword.compareNoCase("AddPluralEnding") == 0) {
                addPluralEnding_ = parser.getBool(false);
            } else if (keyword.compareNoCase("AddAOrAn") == 0) {
                addAOrAn_ = parser.getBool(false);
            }
        }
    }
    return true;
}

void LocSystem::loadTranslations()
{
    // The folder is spelled as on disk once for all files: a name then needs
    // no marker translated, and its folders are not matched ignoring case
    // again for each file.
    const String folder = languageFolderOnDisk();
    // A copy, so the loop does not depend on translationFiles_ staying unchanged while files are
    // read.
    Array<String> files = translationFiles_;
    for (const String& name : files)
        loadTranslationFileIn(folder, name, false);

    // English comes last and so only adds keys the language does not list. A key listed there
    // without a text is still an entry and keeps the English text out.
    if (currentLanguage_.compareNoCase(englishName) == 0 || !FileSystem::instance())
        return;
    Array<String> english;
    FileSystem::instance()->listFiles("Loc/English", "trn", english, DirAssets, false, false, true, false);
    sortNoCase(english);
    for (const String& name : english)
        loadTranslationFileIn("Loc/English", name, true);
}

void LocSystem::loadTranslationFile(const String& name, bool fromEnglish)
{
    loadTranslationFileIn(fromEnglish ? String("Loc/English") : languageFolderOnDisk(), name, fromEnglish);
}

String LocSystem::languageFolderOnDisk() const
{
    const String folder = languageFolder();
    FileSystem* files = FileSystem::instance();
    const String assets = files ? files->getDirectory(DirAssets) : String();
    if (assets.empty())
        return folder;
    const String resolved = FileSystem::resolveCase(assets + "/" + folder);
    // Only the case of the folder's own components may change.
    const size_t start = assets.size() + 1;
    // With assets at "/game/assets", start is 13 and "/game/assets/Loc/English" yields
    // "Loc/English". If the length, the assets part or anything but letter case differs, the
    // folder is used as it was spelled.
    if (resolved.size() != start + folder.size() || resolved.compare(0, assets.size(), assets) != 0 ||
        String(resolved.substr(start)).compareNoCase(folder) != 0)
        return folder;
    return resolved.substr(start);
}

void LocSystem::loadTranslationFileIn(const String& folder, const String& name, bool fromEnglish)
{
    // Records which language the table belongs to; mayTranslatePass compares it with the setting
    // and reloads on a difference.
    currentLanguage_ = languageSetting();
    // Warnings name the file as the language marker would.
    const String shown = (fromEnglish ? String("Loc/English") : languageFolder()) + "/" + name;
    LocTextFile file;
    if (!file.load(folder + "/" + name, shown)) {
        if (!fromEnglish)
            logError("Couldn't find translation file %s!\n", name.c_str());
        return;
    }

    TextParser parser;
    while (file.nextLine(parser)) {
        UCString key;
        UCString text;
        UCString extra;
        parser.readTokenWide(key, false);
        // The result tells a missing text from an empty one in quotes; only the missing one is
        // reported.
        bool hasText = parser.readTokenWide(text, false);
        bool hasMore = parser.readTokenWide(extra, false);
        if (key.empty()) {
            file.reportProblem("an empty key is skipped");
            continue;
        }
        if (key.length() > maxKeyLength) {
            file.reportProblem("a key longer than %d characters is skipped", maxKeyLength);
            continue;
        }
        if (text.length() > maxTextLength) {
            file.reportProblem("a text longer than %d characters is skipped", maxTextLength);
            continue;
        }
        if (!hasText)
            file.reportProblem("a key without a text shows as its name");
        if (hasMore)
            file.reportProblem("more than a key and a text (a text with blanks needs quotes)");
        // Moved into the table: their room is the table's now, not copied.
        translations_.try_emplace(std::move(key), std::move(text));
        // Raised for a repeated key too, although its first text stays; at worst, text that has
        // not changed is taken for new.
        ++textVersion_;
    }
}

void LocSystem::addTranslation(const UCString& key, const UCString& text)
{
    // emplace does not replace: if a file has already given the key a text, that text stays.
    translations_.emplace(key, text);
    ++textVersion_;
}

int LocSystem::getTextVersion() const
{
    // An unbound variable counts as translation switched on.
    const bool translating = !translate_.isValid(false) || translate_.getInt() != 0;
    // The lowest bit is the translation switch, so flipping it changes the number without a
    // reload: at version 5 the result is 11 when on and 10 when off.
    return textVersion_ * 2 + (translating ? 1 : 0);
}

UCString LocSystem::lookup(const UCString& key) const
{
    auto found = translations_.find(key);
    return found == translations_.end() ? UCString() : found->second;
}

bool LocSystem::hasTranslation(const String& key) const
{
    auto found = translations_.find(widen(key));
    // An entry with an empty text does not count, since such a key is shown as its name.
    return found != translations_.end() && !found->second.empty();
}

void LocSystem::getSupportedLanguages(Array<String>& out)
{
    FileSystem* files = FileSystem::instance();
    // The folders are searched when the list is empty and the result is kept; reload clears it, so
    // a later call searches again.
    if (supportedLanguages_.empty() && files) {
        Array<String> folders;
        files->listDirectory("Loc", folders, DirAssets);
        for (String name : folders) {
            FileSystem::removeTrailingSlash(name);
            if (!name.empty() && files->fileExists("Loc/" + name + "/layout.loc", DirAssets))
                supportedLanguages_.push_backUnique(name);
        }
    }
    out = supportedLanguages_;
}

// ---------------------------------------------------------------------------
// Translation

size_t LocSystem::findArgumentClose(std::wstring_view text, size_t from)
{
    // from lies just after the opening marker, so depth 0 means inside the wanted group. In
    // "~<A~<1@@>~@@>~", from 2, the marker at 3 raises the depth, the one at 8 lowers it, and 12
    // is returned.
    int depth = 0;
    size_t i = from;
    while (i + 1 < text.size()) {
        if (markerAt(text, i, L'~', L'<')) {
            ++depth;
            i += 2;
        } else if (markerAt(text, i, L'>', L'~')) {
            if (depth == 0)
                return i;
            --depth;
            i += 2;
        } else {
            ++i;
        }
    }
    return npos;
}

size_t LocSystem::findArgumentSeparator(std::wstring_view text, size_t from, size_t end)
{
    end = std::min(end, text.size());
    size_t i = from;
    while (i + 1 < end) {
        if (markerAt(text, i, L'~', L'<')) {
            // A nested group is stepped over whole, so its own "@@" does not split the outer
            // argument: in "~<A~<1@@>~@@>~" the separator found from 2 is at 10, not 6. A nested
            // group without an end gives no separator.
            size_t close = findArgumentClose(text, i + 2);
            if (close == npos || close >= end)
                return npos;
            i = close + 2;
        } else if (markerAt(text, i, L'@', L'@')) {
            return i;
        } else {
            ++i;
        }
    }
    return npos;
}

bool LocSystem::findKey(const UCString& text, size_t from, size_t& open, size_t& close)
{
    // In "$$A~<$$B$$@@>~$$" the first candidate for the close is at 5, where the inner key opens.
    // The group runs to 12, so the close is searched again after it and found at 14.
    open = findFrom(text, L"$$", from);
    if (open == npos)
        return false;
    close = findFrom(text, L"$$", open + 2);
    if (close == npos)
        return false;
    // Only a group that starts inside the key matters; searching past its
    // end would rescan the rest of the text for every key.
    const std::wstring_view inside = std::wstring_view(text).substr(open + 2, close - open - 2);
    const size_t groupAt = inside.find(L"~<");
    const size_t group = groupAt == std::wstring_view::npos ? npos : open + 2 + groupAt;
    if (group != npos) {
        size_t groupEnd = findArgumentClose(text, group + 2);
        // The group holds the "$$": it belongs to a key inside an argument.
        if (groupEnd != npos && close < groupEnd) {
            close = findFrom(text, L"$$", groupEnd + 2);
            if (close == npos)
                return false;
        }
    }
    return true;
}

UCString LocSystem::lookupWithArguments(const UCString& key) const
{
    UCString out;
    appendLookup(out, key);
    return out;
}

void LocSystem::appendLookup(UCString& out, std::wstring_view key) const
{
    const size_t group = findFrom(key, L"~<", 0);
    const std::wstring_view name = key.substr(0, group);
    const auto found = translations_.find(name);
    // A key without arguments appends its text, or nothing when it is unknown or empty;
    // replaceKeys sees that nothing was added and puts the key in instead.
    if (group == npos) {
        if (found != translations_.end())
            out += found->second;
        return;
    }
    // With arguments, a key that has no text uses its name as the template, so any placeholders in
    // the name are filled.
    const std::wstring_view templateText = found != translations_.end() && !found->second.empty()
                                               ? std::wstring_view(found->second)
                                               : name;
    size_t end = findArgumentClose(key, group + 2);
    // A group without an end runs to the end of the key, so the arguments that do have separators
    // can still be used.
    if (end == npos)
        end = key.size();
    appendFilled(out, templateText, key, group, end);
}

bool LocSystem::mayTranslatePass(const UCString& text, bool pathMode, int depth)
{
    // Without this limit a text containing its own key would be replaced for ever.
    if (depth >= maxPasses) {
        // The line goes through the console, which translates it again.
        if (!reportingPasses_) {
            reportingPasses_ = true;
            logError("Too many translation passes on %s!\n", narrow(text).c_str());
            reportingPasses_ = false;
        }
        return false;
    }
    if (translate_.isValid(false)) {
        // Switching translation off leaves paths alone: they still need their language marker
        // resolved to be usable.
        if (!pathMode && translate_.getInt() == 0)
            return false;
        // When a reload is not allowed, the pass goes on with the tables as they are and a later
        // pass tries again.
        if (language_.getString() != currentLanguage_ && mayReload())
            reload();
    }
    return true;
}

LocSystem::Pass LocSystem::replaceKeys(const UCString& text, UCString& result, bool pathMode)
{
    size_t position = 0;
    size_t open = 0;
    size_t close = 0;
    if (!findKey(text, position, open, close))
        return Pass::NoKey;
    // A text already above the maximum may be translated as long as it does not grow; otherwise
    // any long input with a key would be refused.
    const size_t limit = std::max(size_t(maxTranslatedLength), text.size());
    do {
        result.append(text, position, open - position);
        const std::wstring_view inner = std::wstring_view(text).substr(open + 2, close - open - 2);
        if (pathMode) {
            // Only the language marker has a value in a path; another key merely loses its "$$"
            // and keeps its name.
            if (equalsNoCase(inner, "lang"))
                result += widen(languageFolder());
            else
                result += inner;
        } else {
            // A key with no text of its own stands for itself.
            const size_t before = result.size();
            appendLookup(result, inner);
            if (result.size() == before)
                result += inner;
        }
        position = close + 2;
        if (result.size() > limit) {
            if (!reportingPasses_) {
                reportingPasses_ = true;
                logError("A text grew past %d characters while being translated!\n", int(limit));
                reportingPasses_ = false;
            }
            // The result is incomplete here; both callers drop it and keep the text from before
            // this pass.
            return Pass::TooLong;
        }
    } while (findKey(text, position, open, close));
    // The rest after the last key, including a "$$" that has no partner.
    result.append(text, position, npos);
    return Pass::Replaced;
}

void LocSystem::translateInPlace(UCString& text, bool pathMode, int depth)
{
    if (!mayTranslatePass(text, pathMode, depth))
        return;
    bool lentElsewhere = false;
    // One scratch string is shared between calls. If another thread holds it, or an outer call on
    // this one does because a pass started a reload or a message, this call works in its own
    // string. The acquire here pairs with the release below.
    const bool lent = passScratchLent_.compare_exchange_strong(lentElsewhere, true, std::memory_order_acquire);
    UCString own;
    UCString& result = lent ? passScratch_ : own;
    do {
        result.clear();
        if (replaceKeys(text, result, pathMode) != Pass::Replaced)
            break;
        // Copied rather than swapped: a text kept by its caller keeps its
        // room, and so does the scratch.
        text.assign(result);
    } while (mayTranslatePass(text, pathMode, ++depth));
    if (lent)
        passScratchLent_.store(false, std::memory_order_release);
}

void LocSystem::translate(const UCString& in, UCString& out)
{
    // Clearing out below would wipe the input if both are the same string.
    if (&in == &out) {
        translateInPlace(out, false, 0);
        return;
    }
    // The first pass writes straight into the caller's text, so a text kept
    // between calls is translated without allocating.
    out.clear();
    // Also reached when the text grew too long, so the assignment overwrites a partly written
    // result with the untouched input.
    if (!mayTranslatePass(in, false, 0) || replaceKeys(in, out, false) != Pass::Replaced) {
        out = in;
        return;
    }
    // Depth starts at 1 because the pass above counts towards the limit.
    translateInPlace(out, false, 1);
}

void LocSystem::translate(const String& in, UCString& out)
{
    out.setFromString(in);
    translateInPlace(out, false, 0);
}

void LocSystem::translateString(String& path)
{
    UCString wide = widen(path);
    // Path mode, so the translation table is not consulted and loc_translate has no effect.
    translateInPlace(wide, true, 0);
    path = narrow(wide);
}

String LocSystem::pathForMessage(const String& path)
{
    String shown = path;
    translateString(shown);
    return shown;
}

// ---------------------------------------------------------------------------
// Building keys

String LocSystem::wrapArgument(const char* format)
{
    // A null format gives the group "~<@@>~", which holds one empty argument.
    String group = format ? format : "";
    group.replaceAll(" ", "@@");
    return "~<" + group + "@@>~";
}

String LocSystem::buildKey(const String& keyName, const char* format, ...)
{
    String key;
    va_list args;
    va_start(args, format);
    // buildKey("HIT", "%d", 5) gives "$$HIT~<5@@>~$$", the form that findKey and appendLookup take
    // apart.
    appendKeyTo(key, keyName.data(), keyName.size(), format, args);
    va_end(args);
    return key;
}

void LocSystem::appendKey(String& out, const char* keyName, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Appends to what out already holds, and a null name counts as empty.
    appendKeyTo(out, keyName ? keyName : "", keyName ? std::strlen(keyName) : 0, format, args);
    va_end(args);
}

String LocSystem::buildArgument(const char* format, ...)
{
    if (!format)
        return String();
    va_list args;
    va_start(args, format);
    // The group comes without "$$", ready to be the second part of joinKey: with "HIT" and the
    // value 5 that gives the same key as buildKey.
    String group = fillGroup(format, args);
    va_end(args);
    return group;
}

String LocSystem::joinKey(const String& first, const String& second)
{
    return "$$" + first + second + "$$";
}

String LocSystem::stripKeyMarkers(const String& text)
{
    String stripped = text;
    // Removes the markers of keys nested in arguments as well; names and argument groups stay.
    stripped.replaceAll("$$", "");
    return stripped;
}

// ---------------------------------------------------------------------------
// Numbers and grammar

String LocSystem::formatNumber(int32_t value)
{
    // The magnitude as 64 bits, so the most negative value needs no care.
    long long magnitude = value < 0 ? -(long long)value : (long long)value;
    String digits;
    int count = 0;
    // Digits are gathered from the right and turned round at the end: -1234567 builds "765,432,1-"
    // and becomes "-1,234,567". The comma goes in only when another digit follows, so none leads,
    // and 0 still yields one digit.
    do {
        if (count > 0 && count % 3 == 0)
            digits.push_back(',');
        digits.push_back(char('0' + magnitude % 10));
        magnitude /= 10;
        ++count;
    } while (magnitude > 0);
    if (value < 0)
        digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return digits;
}

String LocSystem::getRankEnding(int number) const
{
    if (!addRankEndings_)
        return String();
    long long n = number < 0 ? -(long long)number : (long long)number;
    // Eleventh, twelfth and thirteenth, in every hundred.
    if (n % 100 / 10 == 1)
        return "th";
    switch (n % 10) {
    case 1:
        return "st";
    case 2:
        return "nd";
    case 3:
        return "rd";
    default:
        return "th";
    }
}

String LocSystem::getPluralEnding(int count) const
{
    return addPluralEnding_ && count > 1 ? String("s") : String();
}

String LocSystem::getPossessiveEnding(const String& name)
{
    if (name.empty())
        return String();
    char last = name.back();
    return last == 's' || last == 'S' ? String("'") : String("'s");
}

String LocSystem::getArticle(const String& word)
{
    UCString wide;
    // The word may be a key, so it is translated first: the article has to suit the word shown,
    // not the key's name.
    translate(word, wide);
    String text = narrow(wide);
    if (!addAOrAn_)
        return String();
    return !text.empty() && isVowel(text[0]) ? String("an") : String("a");
}

// ---------------------------------------------------------------------------
// Language files

LocTextFile::~LocTextFile()
{
    // Problems past the limit were counted but not logged; their number is given once, when the
    // file is done with.
    if (problems_ > maxReportedProblems)
        logWarning("%s: %d more problems not shown\n", name_.c_str(), problems_ - maxReportedProblems);
}

bool LocTextFile::load(const String& name)
{
    String shown = name;
    if (LocSystem* loc = LocSystem::instance())
        loc->translateString(shown);
    return load(name, shown);
}

bool LocTextFile::load(const String& name, const String& shown)
{
    FileSystem* files = FileSystem::instance();
    if (!files)
        return false;
    char* buffer = nullptr;
    int length = 0;
    // The buffer is this method's to free. setText copies what it needs, so the delete[] below can
    // follow at once.
    files->readWholeFile(name, buffer, length, DirAssets);
    if (!buffer) {
        // An empty file reads as no buffer; it exists and holds nothing.
        if (!files->fileExists(name, DirAssets))
            return false;
        setText(nullptr, 0, shown);
        return true;
    }
    if (length > maxFileSize) {
        // The name is set first because the report shows it. The file then has no lines but still
        // counts as found, so callers do not report it missing or fall back.
        setText(nullptr, 0, shown);
        reportProblem("the file is larger than %d bytes and is not read", maxFileSize);
    } else {
        setText(buffer, length, shown);
    }
    delete[] buffer;
    return true;
}

void LocTextFile::setText(const char* bytes, int length, const String& displayName)
{
    name_ = displayName;
    units_.clear();
    lineStarts_.clear();
    lineNumbers_.clear();
    nextLineIndex_ = 0;
    lineNumber_ = 0;
    wide_ = false;
    if (bytes && length > 0)
        clean(reinterpret_cast<const unsigned char*>(bytes), length);
}

// Follows the token reader's rules for the text's end, comments and quotes:
// comments become blanks; a line with a control character or an open quote
// at its end becomes blanks and is reported.
void LocTextFile::clean(const unsigned char* bytes, int length)
{
    wide_ = length > 1 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    const size_t step = wide_ ? 2 : 1;
    const size_t size = size_t(length);
    size_t position = wide_ ? 2 : 0;
    // The units are cleaned in place: the scan below reads each unit before
    // it blanks it, and keeps the one before as it was read.
    units_.reserve(size / step);
    size_t lineEnds = 0;
    bool stoppedEarly = false;
    // The end mark is a whole character of the encoding: the byte 0xFF, or
    // the unit 0xFFFF in wide text, where 0xFF is the low byte of many letters.
    const uint16_t endMark = wide_ ? 0xFFFF : 0xFF;
    // A single byte left over at the end of wide text is ignored.
    while (size - position >= step) {
        const uint16_t unit = wide_ ? uint16_t(bytes[position] | (bytes[position + 1] << 8)) : bytes[position];
        if (unit == endMark) {
            stoppedEarly = true;
            break;
        }
        units_.push_back(unit);
        // Counts both halves of a CR LF pair, so this may be more than the number of lines; it
        // only sizes the reservations below.
        lineEnds += unit == '\n' || unit == '\r';
        position += step;
    }
    // A line for each line end and the last one, and the end mark after them.
    lineStarts_.reserve(lineEnds + 2);
    lineNumbers_.reserve(lineEnds + 1);

    auto isQuote = [](uint16_t c) { return c == '"' || c == 0x93 || c == 0x94; };
    bool lineComment = false;
    bool blockComment = false;
    bool inQuote = false;
    const char* damage = nullptr;
    size_t lineStart = 0;
    int line = 1;
    int commentLine = 0;

    auto endLine = [&](size_t end) {
        // The first damage found on a line is the one reported. A quote ends with its line, so one
        // left open costs that line and not the rest of the file; a block comment does carry on.
        if (inQuote && !damage)
            damage = "a quote is not closed; the line is skipped";
        if (damage) {
            lineNumber_ = line;
            reportProblem("%s", damage);
            // Blanked rather than removed, so positions hold and nextLine passes over the line as
            // empty.
            std::fill(units_.begin() + long(lineStart), units_.begin() + long(end), uint16_t(' '));
        }
        lineStarts_.push_back(lineStart);
        lineNumbers_.push_back(line);
        inQuote = false;
        lineComment = false;
        damage = nullptr;
    };

    const size_t count = units_.size();
    uint16_t previous = 0;  // the unit before this one as read
    for (size_t i = 0; i < count; ++i) {
        const uint16_t c = units_[i];
        const uint16_t before = previous;
        previous = c;
        const bool hasNext = i + 1 < count;
        const uint16_t next = hasNext ? units_[i + 1] : 0;
        // Inside quotes the slashes are part of the text, so "a//b" in quotes is kept whole.
        if (!lineComment && !blockComment && !inQuote && c == '/' && hasNext && (next == '/' || next == '*')) {
            if (next == '/') {
                lineComment = true;
            } else {
                blockComment = true;
                commentLine = line;
            }
        }
        // An escaped quote does not close the quoted text; both units are kept and stepped over.
        if (inQuote && c == '\\' && hasNext && isQuote(next)) {
            previous = next;
            ++i;
            continue;
        }
        // Tested before the comment branches, so lines inside a block comment are counted and
        // later line numbers stay right.
        if (c == '\n' || c == '\r') {
            endLine(i);
            // CR LF is one line end: the CR becomes a blank and the next line starts after the LF.
            if (c == '\r' && hasNext && next == '\n') {
                units_[i] = ' ';
                previous = next;
                ++i;
            }
            ++line;
            lineStart = i + 1;
            continue;
        }
        if (lineComment) {
            units_[i] = ' ';
            continue;
        }
        if (blockComment) {
            if (c == '/' && i > 0 && before == '*')
                blockComment = false;
            units_[i] = ' ';
            continue;
        }
        if (isQuote(c)) {
            inQuote = !inQuote;
            continue;
        }
        if (c < 0x20 && c != '\t' && !damage)
            damage = "the line is not text and is skipped";
    }
    endLine(count);
    // Keep the end of the last line findable.
    lineStarts_.push_back(count + 1);

    if (blockComment) {
        // Reported at the line where the comment began, not at the end of the text.
        lineNumber_ = commentLine;
        reportProblem("a comment is not closed");
    }
    if (stoppedEarly) {
        lineNumber_ = line;
        reportProblem("the text ends at a %s; the rest is not read", wide_ ? "0xFFFF character" : "0xFF byte");
    }
    lineNumber_ = 0;
}

bool LocTextFile::nextLine(TextParser& parser)
{
    // lineStarts_ holds one more entry than there are lines.
    while (nextLineIndex_ + 1 < lineStarts_.size()) {
        const size_t index = nextLineIndex_++;
        const size_t start = lineStarts_[index];
        const size_t end = std::min(lineStarts_[index + 1] - 1, units_.size());
        bool hasToken = false;
        // Lines left blank by comments or damage are passed over, so the caller gets a line with
        // something on it.
        for (size_t i = start; i < end && !hasToken; ++i)
            hasToken = units_[i] != ' ' && units_[i] != '\t' && units_[i] != '\n' && units_[i] != '\r';
        if (!hasToken)
            continue;
        lineNumber_ = lineNumbers_[index];
        lineBuffer_.clear();
        if (wide_) {
            // Each line gets its own byte order mark, followed by units with the low byte first,
            // so it has the same form as a whole wide file.
            lineBuffer_ += "\xFF\xFE";
            for (size_t i = start; i < end; ++i) {
                lineBuffer_.push_back(char(units_[i] & 0xFF));
                lineBuffer_.push_back(char(units_[i] >> 8));
            }
        } else {
            for (size_t i = start; i < end; ++i)
                lineBuffer_.push_back(char(units_[i]));
        }
        parser.setBuffer(lineBuffer_.data(), int(lineBuffer_.size()), true);
        return true;
    }
    return false;
}

void LocTextFile::reportProblem(const char* format, ...)
{
    // Counted before the limit is tested; the destructor needs the full number.
    ++problems_;
    if (problems_ > maxReportedProblems)
        return;
    va_list args;
    va_start(args, format);
    String text = formatStringV(format, args);
    va_end(args);
    if (lineNumber_ > 0)
        logWarning("%s line %d: %s\n", name_.c_str(), lineNumber_, text.c_str());
    else
        logWarning("%s: %s\n", name_.c_str(), text.c_str());
}
