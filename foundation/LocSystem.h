#pragma once
// Localisation: the player sees text through the current language's tables.
// Keys are written "$$name$$", optionally with an argument group inside the
// key: "$$name~<arg1@@arg2@@>~$$"; a translation text names its arguments
// "##1##", "##2##", ... Text is stored and sent untranslated and translated
// where it is shown. A language is a folder under Loc/; English fills in the
// keys a language lacks. The same object holds the key names, keyboard
// layouts and code-page map of the language.

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/Containers.h"
#include "foundation/KeyNames.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"

class TextParser;
struct Info;

// The case-folded sum of a name's bytes (taken as signed), the key of the
// database entries' values and the resource records. Many names share a sum,
// so a table that may hold many names (archive members) uses foldedHash.
uint32_t nameHash(const String& name);
// The sum of a name's bytes (taken as signed) without case folding.
uint32_t simpleHash(const String& name);

// Keys are found by view as well, so a key inside a text needs no copy.
using TranslationBlock = AssociativeUniqueMap<UCString, UCString, std::less<>>;

class LocSystem {
public:
    static constexpr int maxPasses = 10;
    // A text that grows past this while being translated stops growing.
    static constexpr int maxTranslatedLength = 65536;
    static constexpr int maxArgumentGroupLength = 1023;

    static void create();
    static void destroy();
    static LocSystem* instance() { return instance_; }

    // Binds the variables, loads the language, its translations, code-page
    // map, key names and keyboard layout, and registers the command and list.
    void registerCommands();

    // Languages and translation files.
    void reload();
    void loadLanguageDefinition();
    void loadTranslations();
    void loadTranslationFile(const String& name, bool fromEnglish);
    void addTranslation(const UCString& key, const UCString& text);
    UCString lookup(const UCString& key) const;
    bool hasTranslation(const String& key) const;
    UCString lookupWithArguments(const UCString& key) const;
    void getSupportedLanguages(Array<String>& out);
    const String& getCurrentLanguage() const { return currentLanguage_; }
    const Array<String>& getTranslationFiles() const { return translationFiles_; }
    int getTranslationCount() const { return int(translations_.size()); }
    // Changes whenever the same text may translate differently (translations
    // added or reloaded, translation turned on or off), so a laid-out text can
    // be kept while it stays the same.
    int getTextVersion() const;

    // Translation. Path mode replaces only the language marker "$$lang$$"
    // (any other key becomes its bare name) and ignores loc_translate.
    void translateInPlace(UCString& text, bool pathMode, int depth);
    void translate(const UCString& in, UCString& out);
    void translate(const String& in, UCString& out);
    void translateString(String& path);
    // The path with its language marker replaced: how a path is named in a
    // message, since the console would turn a marker left in it into a bare word.
    String pathForMessage(const String& path);

    // Scanning keys; positions are indices, npos when absent.
    static bool findKey(const UCString& text, size_t from, size_t& open, size_t& close);
    static size_t findArgumentClose(std::wstring_view text, size_t from);
    static size_t findArgumentSeparator(std::wstring_view text, size_t from, size_t end);

    // Building keys.
    static String buildKey(const String& keyName, const char* format = nullptr, ...) QM_PRINTF(2, 3);
    // The key buildKey gives, appended to out.
    static void appendKey(String& out, const char* keyName, const char* format, ...) QM_PRINTF(3, 4);
    static String buildArgument(const char* format, ...) QM_PRINTF(1, 2);
    static String wrapArgument(const char* format);
    static String joinKey(const String& first, const String& second);
    static String stripKeyMarkers(const String& text);

    // Numbers and grammar.
    static String formatNumber(int32_t value);
    String getRankEnding(int number) const;
    String getPluralEnding(int count) const;
    static String getPossessiveEnding(const String& name);
    String getArticle(const String& word);
    bool getAddRankEndings() const { return addRankEndings_; }
    bool getAddPluralEnding() const { return addPluralEnding_; }
    bool getAddAOrAn() const { return addAOrAn_; }

    // Code page (KeyNames.cpp).
    void loadCodePageMap();
    int unicodeToCodePage(wchar_t character) const;
    String toCodePage(const UCString& text) const;

    // Key names (KeyNames.cpp).
    void loadKeyNames();
    String getKeyName(int keyCode) const;
    int findKeyName(const String& name, bool fallback) const;
    char getKeyNameChar(int keyCode, bool shifted) const;

    // Keyboard layouts (KeyNames.cpp).
    int getKeyboardTypeCount() const { return keyboardTypeNames_.count(); }
    String getKeyboardTypeName(int index) const;
    void loadKeyboardMapping(int type);
    int mapKeyboardKey(int keyCode);
    int getCurrentKeyboardType() const { return currentKeyboardType_; }

private:
    LocSystem() = default;

    String languageSetting() const;
    String languageFolder() const;
    // The language folder with each component spelled as the asset folder
    // spells it on disk; as languageFolder where it is not on disk.
    String languageFolderOnDisk() const;
    void loadTranslationFileIn(const String& folder, const String& name, bool fromEnglish);
    bool mayReload() const;
    bool readDefinition(const String& path);

    // Translation steps: whether another pass may run (a text may name keys
    // whose texts name keys again, up to maxPasses), and one pass that
    // appends the text with its keys replaced to result.
    enum class Pass { NoKey, Replaced, TooLong };
    bool mayTranslatePass(const UCString& text, bool pathMode, int depth);
    Pass replaceKeys(const UCString& text, UCString& result, bool pathMode);
    // Appends the translation of a key (with its argument group filled in);
    // nothing for a key with no translation.
    void appendLookup(UCString& out, std::wstring_view key) const;

    static void reloadCommand(const Array<String>& args);
    static void supportedLanguagesInfo(Array<Info>& list);

    TranslationBlock translations_;
    UserVarHandle language_;
    UserVarHandle translate_;
    UserVarHandle keyboardType_;
    String currentLanguage_;
    Array<int> codePage_;
    Array<String> translationFiles_;
    Array<String> keyboardTypeNames_;
    Array<String> keyboardMappingFiles_;
    bool addRankEndings_ = true;
    bool addPluralEnding_ = true;
    bool addAOrAn_ = true;
    Array<KeyName> keyNames_;
    int32_t currentKeyboardType_ = -1;
    Array<int> keyboardMap_;
    Array<String> supportedLanguages_;

    int textVersion_ = 0;
    bool reloading_ = false;
    bool reportingPasses_ = false;
    // Where a pass of translateInPlace writes, kept so that a text translated
    // every frame allocates nothing. Lent to one translation at a time: one on
    // another thread, or inside a translation, writes into storage of its own.
    UCString passScratch_;
    std::atomic<bool> passScratchLent_{false};

    static LocSystem* instance_;
};

// A language file read whole and checked before parsing: comments are
// blanked, and a line that is not text or leaves a quote open is dropped with
// a warning naming the file, so every remaining line parses on its own and
// damage never spreads past its line.
class LocTextFile {
public:
    // Files above this size are refused.
    static constexpr int maxFileSize = 16 * 1024 * 1024;
    // Warnings per file; one more line tells how many were left out.
    static constexpr int maxReportedProblems = 10;

    ~LocTextFile();

    // Reads name from the asset folders; false (and no message) when it cannot.
    bool load(const String& name);
    // The same, naming the file shown in warnings.
    bool load(const String& name, const String& shown);
    // Text already in memory; displayName names it in warnings.
    void setText(const char* bytes, int length, const String& displayName);

    // Points parser at the next line that holds a token; false at the end.
    // The line stays valid until the next call.
    bool nextLine(TextParser& parser);
    int getLineNumber() const { return lineNumber_; }
    const String& getName() const { return name_; }

    // A warning "<file> line <n>: <text>".
    void reportProblem(const char* format, ...) QM_PRINTF(2, 3);
    int getProblemCount() const { return problems_; }

private:
    void clean(const unsigned char* bytes, int length);

    String name_;
    bool wide_ = false;
    std::vector<uint16_t> units_;     // the cleaned text
    std::vector<size_t> lineStarts_;  // where each line starts, and one past the last line's end + 1
    std::vector<int> lineNumbers_;    // each line's number in the file
    size_t nextLineIndex_ = 0;
    int lineNumber_ = 0;
    std::string lineBuffer_;
    int problems_ = 0;
};

// Reads a decimal integer token (optional sign, digits only); false for
// anything else or a value outside the 32-bit range.
bool parseLocNumber(const UCString& token, int& value);
