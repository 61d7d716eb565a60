#pragma once
// Invented names. A Markov chain of characters built from a seed file of
// sample words (Names/<name>.txt) draws names that sound like the samples;
// monster names join a random prefix and suffix from two list files. Both draw
// from random stream 4, which the caller seeds: the same seed, the same name.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/String.h"

// The counts of one context: what followed it in the samples.
struct MarkovData {
    static constexpr int endOfWord = 256;
    static constexpr int total = 257;
    // 0-255 each byte value that followed, 256 a word end, 257 the sum of the others.
    int32_t counts[258] = {};
};

class NameGenerator {
public:
    // Longest context accepted; longer ones only copy the samples back.
    static constexpr int maxOrder = 16;
    // A chain stops growing here, so a huge or junk seed file cannot exhaust memory.
    static constexpr int maxContexts = 32768;
    // Seed and list files above this size are refused.
    static constexpr int maxFileSize = 4 * 1024 * 1024;
    // A drawn name stops here whatever the chain says.
    static constexpr int maxNameLength = 64;
    // The draw tells this many values apart; a context's counts are scaled to
    // stay within it, so every symbol the samples had can still be drawn.
    static constexpr int drawResolution = 32768;

    static void create();
    static void destroy();
    static NameGenerator* instance() { return instance_; }
    static void registerCommands();

    // Builds the chain of a seed file; nothing when that name and order are loaded.
    void loadSeedFile(const String& seedFile, int order);
    // One name into out (left as it was when no chain is loaded). It is at
    // least minimumLength long unless ten ends in a row were drawn; from
    // softLength on it stops with stopChance where a sample word could end;
    // it is never longer than maxNameLength.
    void generate(String& out, int minimumLength, int softLength, float stopChance);
    // A capitalised name from the seed file drawn with this seed (order 3).
    String generateName(const String& seedFile, uint32_t seed);

    // Loads both lists; nothing when both names are the loaded ones. The
    // language lists come from the language's own Names folder.
    void loadLists(const String& prefixFile, const String& suffixFile, bool languageLists);
    // A random prefix joined to a random suffix drawn with this seed, lower
    // case with the first letter capitalised.
    String generateMonsterName(const String& prefixFile, const String& suffixFile, uint32_t seed, bool languageLists);
    // Logs a random prefix and suffix (stream 0, not seeded) when both lists hold some.
    void printMonsterName();

    bool isLoaded() const { return loaded_; }
    int getOrder() const { return order_; }
    int getContextCount() const { return int(chains_.size()); }
    // The counts of a context; null when the samples never had it.
    const MarkovData* findContext(const String& context) const;
    const Array<String>& getPrefixes() const { return prefixes_; }
    const Array<String>& getSuffixes() const { return suffixes_; }

    // The path of a seed file: "Names/" in front unless there, ".txt" unless present.
    static String getSeedFilePath(const String& seedFile);

private:
    NameGenerator() = default;
    ~NameGenerator();

    void freeChains();
    // The order characters before position of text, blanks outside it.
    void makeContext(const String& text, int position, String& out) const;
    // The next character drawn on the current context; 10 for the end.
    int drawNext();
    static void readList(const String& listFile, bool languageLists, Array<String>& out);

    String seedFile_;
    int order_ = 0;
    AssociativeUniqueMap<String, MarkovData*> chains_;
    String context_;
    String prefixFile_;
    String suffixFile_;
    Array<String> prefixes_;
    Array<String> suffixes_;
    bool loaded_ = false;

    static NameGenerator* instance_;
};
