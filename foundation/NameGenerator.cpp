/*
 * Invents names in two ways: by drawing characters from a Markov chain trained on sample words,
 * and by joining a random prefix and suffix. Loading a seed file fills a map from each run of
 * order_ characters to counts of what came next; generating rebuilds that context from the text so
 * far and draws the next character by those counts until a word end comes up. A chain or the lists
 * must be loaded before anything can be drawn. The loaded file names are remembered, so asking for
 * the same ones again costs no reading.
 */
#include "foundation/NameGenerator.h"

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/TextParser.h"

NameGenerator* NameGenerator::instance_ = nullptr;

namespace {

constexpr int nameStream = 4;
constexpr int endCharacter = 10;  // the draw's end of word: a line feed, which no sample holds
// A typed count is untrusted: a slip of the finger must not stall the console.
constexpr int maxNamesPerCommand = 1000;

// The language's code page when the language is loaded, else the characters
// that fit a byte as they are and '?' for the rest.
String toCodePage(const UCString& word)
{
    if (LocSystem* loc = LocSystem::instance())
        return loc->toCodePage(word);
    String bytes;
    bytes.reserve(word.size());
    for (wchar_t c : word)
        bytes.push_back(uint32_t(c) < 256 ? char(static_cast<unsigned char>(c)) : '?');
    return bytes;
}

// Missing and Refused are kept apart so that callers report only a missing file; a refused one has
// already been logged.
enum class NameFile { Read, Missing, Refused };

// The whole file in a buffer the caller deletes (null for an empty file).
// A file too large for a name file is refused with a line naming it.
NameFile readNameFile(const String& path, char*& buffer, int& length)
{
    buffer = nullptr;
    length = 0;
    FileSystem* files = FileSystem::instance();
    if (!files)
        return NameFile::Missing;
    files->readWholeFile(path, buffer, length, DirAssets);
    if (buffer && length > NameGenerator::maxFileSize) {
        logError("Name file %s is too large (%d bytes); it is ignored\n", path.c_str(), length);
        delete[] buffer;
        buffer = nullptr;
        length = 0;
        return NameFile::Refused;
    }
    // An empty file leaves the buffer null just as a missing one does, so only the existence check
    // tells them apart.
    if (buffer || files->fileExists(path, DirAssets))
        return NameFile::Read;
    return NameFile::Missing;
}

// Halves the counts (keeping every seen symbol at one or more) until their
// sum fits the draw, which could otherwise never reach the last symbols of a
// context seen very often: the end of a word among them.
void fitToDrawResolution(MarkovData& data)
{
    // Counts of 40000 and 1 become 20000 and 1, total 20001, and the loop stops. It has to end:
    // with all 257 symbols down to 1 the sum is 257, far below the resolution.
    while (data.counts[MarkovData::total] > NameGenerator::drawResolution) {
        int32_t sum = 0;
        // Runs over the 256 byte values and the word end; the total after them is rebuilt from the
        // new sum.
        for (int symbol = 0; symbol < MarkovData::total; ++symbol) {
            int32_t& count = data.counts[symbol];
            count = (count + 1) / 2;
            sum += count;
        }
        data.counts[MarkovData::total] = sum;
    }
}

// A missing argument means one name. A zero or negative count passes through and makes the
// caller's loop print nothing.
int clampNameCount(const Array<String>& args, int index)
{
    int count = args.count() > index ? args[size_t(index)].toInt() : 1;
    if (count > maxNamesPerCommand) {
        logWarning("At most %d names at a time\n", maxNamesPerCommand);
        count = maxNamesPerCommand;
    }
    return count;
}

void generateNamesCommand(const Array<String>& args)
{
    NameGenerator* generator = NameGenerator::instance();
    if (!generator || args.empty())
        return;
    // generateName leaves this stream in a state fixed by its seed, so it is reseeded from stream
    // 0 to keep the command from repeating the same names.
    Random::seed(nameStream, Random::next(0));
    const int count = clampNameCount(args, 1);
    const int order = args.count() > 2 ? args[2].toInt() : 3;
    generator->loadSeedFile(args[0], order);
    for (int i = 0; i < count; ++i) {
        String name;
        // No minimum length and a stop chance of zero: the name runs until a word end is drawn or
        // maxNameLength is reached.
        generator->generate(name, 0, 0, 0.0f);
        logPrint("%s\n", name.c_str());
    }
}

void monsterNamesCommand(const Array<String>& args)
{
    NameGenerator* generator = NameGenerator::instance();
    if (!generator)
        return;
    const String prefixFile = args.count() > 0 ? args[0] : String("prefix");
    const String suffixFile = args.count() > 1 ? args[1] : String("suffix");
    const int count = clampNameCount(args, 2);
    generator->loadLists(prefixFile, suffixFile, false);
    for (int i = 0; i < count; ++i)
        generator->printMonsterName();
}

}  // namespace

void NameGenerator::create()
{
    if (!instance_)
        instance_ = new NameGenerator();
}

void NameGenerator::destroy()
{
    delete instance_;
    // The command handlers test the instance for null, and create makes a new one only when this
    // is null.
    instance_ = nullptr;
}

NameGenerator::~NameGenerator()
{
    freeChains();
}

void NameGenerator::registerCommands()
{
    CommandSystem* commands = CommandSystem::instance();
    if (!commands)
        return;
    commands->addCommand("generateNames", generateNamesCommand, "sII", "seedFile numNames order",
                         "Generates random names");
    commands->addCommand("monsterNames", monsterNamesCommand, "SSI", "prefixFile suffixFile numNames",
                         "Generates random monster names");
}

// The map owns its MarkovData objects, so they are deleted with the entries. The remembered file
// name and order are left for the caller to change.
void NameGenerator::freeChains()
{
    chains_.deleteMembers();
    loaded_ = false;
}

// "orc" becomes "Names/orc.txt". "names\elf.txt" gets its slash turned and is then left alone,
// because the folder is compared without regard to case.
String NameGenerator::getSeedFilePath(const String& seedFile)
{
    String path = seedFile;
    FileSystem::toForwardSlashes(path);
    if (path.size() < 6 || String(path.substr(0, 6)).compareNoCase("Names/") != 0)
        path.insertFront("Names/");
    FileSystem::ensureExtension("txt", path);
    return path;
}

// With order 3 and the text "orc", position 0 gives three blanks, position 1 gives two blanks and
// "o", and position 3 gives "orc". Training and drawing share this padding, so a new name starts
// the way sample words start.
void NameGenerator::makeContext(const String& text, int position, String& out) const
{
    out.assign(size_t(order_), ' ');
    for (int k = 0; k < order_; ++k) {
        const int at = position - order_ + k;
        if (at >= 0 && at < text.length())
            out[size_t(k)] = text[size_t(at)];
    }
}

void NameGenerator::loadSeedFile(const String& seedFile, int order)
{
    // The name is also kept when the file was missing or refused, so repeating the call neither
    // reads nor logs again.
    if (seedFile == seedFile_ && order == order_)
        return;

    freeChains();
    seedFile_ = seedFile;
    order_ = order;
    // Checked before any context is made, since makeContext uses order_ as a string length.
    if (order < 0 || order > maxOrder) {
        logError("Name chain order %d is out of range (0 to %d)\n", order, maxOrder);
        // Nothing usable is loaded, so a later call with the same values tries again.
        seedFile_.clear();
        order_ = 0;
        return;
    }

    const String path = getSeedFilePath(seedFile);
    char* buffer = nullptr;
    int length = 0;
    const NameFile read = readNameFile(path, buffer, length);
    if (read != NameFile::Read) {
        if (read == NameFile::Missing)
            logError("Couldn't find name seed file %s!\n", path.c_str());
        return;
    }

    TextParser parser;
    parser.setBuffer(buffer, length, true);
    UCString token;
    String context;
    // Needed because the break below leaves only the loop over one word; this flag ends the
    // reading of further words.
    bool full = false;
    while (!full && parser.readTokenWide(token, true)) {
        String word = toCodePage(token);
        // A wide character can narrow to a line feed, which the draw keeps for the end.
        word.replaceChar(char(endCharacter), '?');
        // Capitals would otherwise have contexts of their own and split the counts.
        word.toLower();
        const int wordLength = word.length();
        // The step at p == wordLength records the word end. For "orc" with order 3 the blank
        // context is followed by o, then by r, then by c, and the context "orc" by the end.
        for (int p = 0; p <= wordLength; ++p) {
            makeContext(word, p, context);
            auto found = chains_.find(context);
            if (found == chains_.end()) {
                // Only a new context is held to the cap. A word cut short here can lead to a
                // context with no entry, which drawNext treats as a word end.
                if (int(chains_.size()) >= maxContexts) {
                    logWarning("Name seed file %s holds more than %d contexts; the rest is ignored\n", path.c_str(),
                               maxContexts);
                    full = true;
                    break;
                }
                found = chains_.emplace(context, new MarkovData()).first;
                loaded_ = true;
            }
            // The unsigned cast keeps bytes above 127 from becoming negative indexes.
            const int symbol = p < wordLength ? int(static_cast<unsigned char>(word[size_t(p)]))
                                              : MarkovData::endOfWord;
            ++found->second->counts[symbol];
            ++found->second->counts[MarkovData::total];
        }
    }
    delete[] buffer;
    // Scaled only when all words are in, so each count is weighed against the full total.
    for (auto& entry : chains_)
        fitToDrawResolution(*entry.second);
    if (!loaded_)
        logWarning("Name seed file %s holds no words\n", path.c_str());
}

const MarkovData* NameGenerator::findContext(const String& context) const
{
    auto found = chains_.find(context);
    return found == chains_.end() ? nullptr : found->second;
}

// Walks the running sum until it passes the draw. With 3 for a, 1 for b and 2 for the end, draws 0
// to 2 give a, 3 gives b, and 4 or 5 run off the loop, which covers bytes only, and mean the end.
// An unknown context also ends the word.
int NameGenerator::drawNext()
{
    const MarkovData* data = findContext(context_);
    if (!data)
        return endCharacter;
    const int32_t a = Random::getInt(data->counts[MarkovData::total], nameStream);
    int64_t sum = 0;
    for (int value = 0; value < 256; ++value) {
        sum += data->counts[value];
        if (a < sum)
            return value;
    }
    return endCharacter;
}

void NameGenerator::generate(String& out, int minimumLength, int softLength, float stopChance)
{
    if (!loaded_)
        return;

    // Built apart from out, which is assigned only once the name is finished.
    String text;
    int length = 0;
    int retries = 0;
    for (;;) {
        makeContext(text, length, context_);
        const int next = drawNext();
        if (next == endCharacter) {
            // Draws again on the same context. The counter covers the whole name and is not reset
            // by a drawn character: ten early ends are redrawn, the next one is accepted however
            // short the name is.
            if (length < minimumLength && retries <= 9) {
                ++retries;
                continue;
            }
            break;
        }
        text.push_back(char(static_cast<unsigned char>(next)));
        ++length;
        if (length >= maxNameLength)
            break;
        if (length < softLength)
            continue;
        // Drawn for each character from softLength on, even where no stop turns out to be
        // possible. Skipping it there would shift the later draws and change the names existing
        // seeds give.
        const float r = Random::getFloat(1.0f, nameStream);
        if (stopChance > r) {
            // context_ is still the one the character was drawn on.
            const MarkovData* data = findContext(context_);
            if (!data || data->counts[MarkovData::endOfWord] > 0)
                break;
        }
    }
    out = text;
}

// Loading draws nothing from the stream, so a cached chain and a freshly read one give the same
// name. The result is empty when no chain could be loaded.
String NameGenerator::generateName(const String& seedFile, uint32_t seed)
{
    Random::seed(nameStream, seed);
    loadSeedFile(seedFile, 3);
    String name;
    generate(name, 3, 8, 0.5f);
    if (!name.empty())
        name.toUpper(0);
    return name;
}

void NameGenerator::readList(const String& listFile, bool languageLists, Array<String>& out)
{
    if (listFile.empty())
        return;
    const String path = formatString(languageLists ? "$$lang$$/Names/%s.txt" : "Names/%s.txt", listFile.c_str());
    char* buffer = nullptr;
    int length = 0;
    const NameFile read = readNameFile(path, buffer, length);
    if (read != NameFile::Read) {
        if (read == NameFile::Missing)
            logError("Couldn't find seed file %s!\n", listFile.c_str());
        return;
    }
    TextParser parser;
    parser.setBuffer(buffer, length, false);
    String token;
    while (parser.readToken(token, true)) {
        // Lower case throughout, so a suffix cannot put a capital in the middle of a joined name.
        token.toLower();
        out.push_back(token);
    }
    delete[] buffer;
}

void NameGenerator::loadLists(const String& prefixFile, const String& suffixFile, bool languageLists)
{
    if (prefixFile == prefixFile_ && suffixFile == suffixFile_)
        return;
    prefixes_.clear();
    suffixes_.clear();
    // Remembered before reading, so a list that could not be read is not tried again under the
    // same names.
    prefixFile_ = prefixFile;
    suffixFile_ = suffixFile;
    readList(prefixFile, languageLists, prefixes_);
    readList(suffixFile, languageLists, suffixes_);
}

String NameGenerator::generateMonsterName(const String& prefixFile, const String& suffixFile, uint32_t seed,
                                          bool languageLists)
{
    Random::seed(nameStream, seed);
    loadLists(prefixFile, suffixFile, languageLists);
    String name;
    // Both draws happen even for an empty list, so a seed gives the same suffix either way.
    const int prefix = Random::getInt(prefixes_.count(), nameStream);
    // A negative index means the list had nothing to pick from, and that half of the name is left
    // out.
    if (prefix >= 0)
        name += prefixes_[size_t(prefix)];
    const int suffix = Random::getInt(suffixes_.count(), nameStream);
    if (suffix >= 0)
        name += suffixes_[size_t(suffix)];
    name.toLower();
    if (!name.empty())
        name.toUpper(0);
    return name;
}

// Uses lists already loaded by loadLists. The draws name no stream, so the seeded sequence of
// nameStream is not disturbed.
void NameGenerator::printMonsterName()
{
    if (prefixes_.empty() || suffixes_.empty())
        return;
    String name = prefixes_[size_t(Random::getInt(prefixes_.count()))];
    name += suffixes_[size_t(Random::getInt(suffixes_.count()))];
    logPrint("%s\n", name.c_str());
}
