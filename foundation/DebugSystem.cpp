/*
 * Collects printed lines into the console's list and a log file, and turns key presses into
 * edited, completed and executed command lines. Lines printed before init are held back, up to a
 * limit; init opens the log, binds the settings, creates the lock and then replays them through
 * the normal printing path. From then on a line is filtered, coloured, translated, wrapped into
 * the console list and written to the log. Both the console list and the input history keep their
 * newest entry at the front, so an index or scroll offset of 0 means the latest.
 */
#include "foundation/DebugSystem.h"

#include <algorithm>
#include <cstdio>

#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/CriticalSection.h"
#include "foundation/FileSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/TextParser.h"

DebugSystem* DebugSystem::instance_ = nullptr;

namespace {
void helpHandler(const Array<String>& args)
{
    if (!args.empty()) {
        if (CommandSystem* commands = CommandSystem::instance())
            commands->printHelp(args[0]);
        return;
    }
    DebugSystem* debug = DebugSystem::instance();
    if (!debug)
        return;
    debug->printDeveloper("Type printcommands for a list of valid commands\n");
    debug->printDeveloper("Type printvars for a list of valid user vars\n");
    debug->printDeveloper("Type help <VarName> for help on a specific command\n");
}
}

void DebugSystem::create()
{
    if (!instance_)
        instance_ = new DebugSystem();
}

void DebugSystem::destroy()
{
    // The pointer is cleared before the delete, so code that asks for the instance while the
    // destructor runs gets null and not a half-destroyed object.
    DebugSystem* old = instance_;
    instance_ = nullptr;
    delete old;
}

DebugSystem::~DebugSystem()
{
    closeLog();
    delete lock_;
}

void DebugSystem::init()
{
    // The lock doubles as the mark that init has run: a second call changes nothing, and printLine
    // holds lines back while it is null.
    if (lock_)
        return;

    FileSystem* files = FileSystem::instance();
    if (files && !files->getDirectory(DirWritableUser).empty()) {
        logFile_ = files->openForWriteText("log.txt", DirWritableUser);
        // The file system is remembered only together with an open file. closeLog and writeLog
        // compare it with the current instance before they use the handle.
        logFileSystem_ = logFile_ ? files : nullptr;
        // Nothing else could tell: the log is where everything would be said.
        if (!logFile_)
            fprintf(stderr, "Cannot write log.txt in %s: nothing is logged to disk, and settings may not be saved\n",
                    files->getDirectory(DirWritableUser).c_str());
    }

    developer_.bind("developer", "1");
    logfile_.bind("logfile", "1");
    maxConsoleLines_.bind("d_maxConsoleLines", "100");
    maxConsoleHistory_.bind("d_maxConsoleHistory", "100");
    debugTest_.bind("debugTest", "0");

    if (CommandSystem* commands = CommandSystem::instance())
        commands->addCommand("help", helpHandler, "S", "commandName", "Gives general help or help on commands");

    // Printing is possible from here on.
    lock_ = CriticalSection::create();

    // The lines are moved out first, then printed with the lock and settings in place, so the
    // developer setting filters them and they reach the log like later ones.
    Array<EarlyLine> early;
    early.swap(earlyLines_);
    for (const EarlyLine& line : early)
        printLine(line.kind, line.text);
    if (droppedEarlyLines_ > 0)
        printWarning(formatString("%d more lines from before the log opened were not kept\n", droppedEarlyLines_));
    droppedEarlyLines_ = 0;
}

void DebugSystem::closeLog()
{
    // The handle is closed only through the file system that opened it; if that one has been
    // replaced or destroyed, the handle is just forgotten.
    if (logFile_ && FileSystem::instance() == logFileSystem_)
        logFileSystem_->closeFile(logFile_);
    logFile_ = nullptr;
    logFileSystem_ = nullptr;
}

int DebugSystem::readSetting(const UserVarHandle& handle, int fallback) const
{
    // Reading quietly: a report would be printed through this very console.
    return handle.isValid(false) ? handle.getInt() : fallback;
}

String DebugSystem::translate(const String& text) const
{
    LocSystem* loc = LocSystem::instance();
    if (!loc)
        return text;
    UCString wide;
    loc->translate(text, wide);
    String narrow;
    narrow.setFromUCString(wide);
    return narrow;
}

void DebugSystem::printLine(LineKind kind, const String& text)
{
    if (!lock_) {
        // Only the main thread runs before init; the line waits for the log.
        if (earlyLines_.count() < maxEarlyLines)
            earlyLines_.push_back({kind, text});
        else
            ++droppedEarlyLines_;
        return;
    }
    CriticalSectionLock hold(lock_);

    if (kind == LineKind::Developer && readSetting(developer_, 1) == 0)
        return;
    String line = text;
    // The colour code goes in before translation and wrapping, so its characters count towards the
    // width of the first piece.
    if (kind == LineKind::Warning)
        line.insertFront(ColorSystem::getColorCode(ColorType::Yellow));
    else if (kind == LineKind::Error)
        line.insertFront(ColorSystem::getColorCode(ColorType::Red));
    line = translate(line);

    addLine(line);
    // A line printed while writing the log (a file error) reaches the console only.
    if (printing_)
        return;
    printing_ = true;
    if (readSetting(logfile_, 1) != 0)
        writeLog(line);
    printing_ = false;
}

void DebugSystem::addLine(const String& text)
{
    // The first piece takes lineWidth characters, each further one two
    // blanks and lineWidth - 2 characters. Pieces are cut from the text in
    // place, so a line of any length costs its length once.
    const size_t length = text.size();
    // With a lineWidth of 100, a text of 250 characters gives pieces of 100, 98 and 52 characters,
    // the last two behind two blanks. An empty text still adds one empty line.
    size_t position = 0;
    bool first = true;
    for (;;) {
        const size_t take = first ? size_t(lineWidth) : size_t(lineWidth) - 2;
        const bool last = length - position <= take;
        String piece = first ? String() : String("  ");
        piece.append(text, position, last ? length - position : take);
        addOneLine(piece);
        if (last)
            return;
        position += take;
        first = false;
    }
}

void DebugSystem::addOneLine(const String& text)
{
    const int maxLines = readSetting(maxConsoleLines_, 100);
    // Room is made before the new line goes in, so a limit of 100 leaves at most 100 lines.
    // Lowering the limit trims the list at the next line, and a limit of 0 or less still keeps the
    // newest one.
    while (!consoleLines_.empty() && int(consoleLines_.size()) >= maxLines)
        consoleLines_.pop_back();
    consoleLines_.push_front(text);
}

void DebugSystem::writeLog(const String& text)
{
    if (!logFile_)
        return;
    if (FileSystem::instance() != logFileSystem_) {
        // The file system that held the log is gone, and the file with it.
        logFile_ = nullptr;
        logFileSystem_ = nullptr;
        return;
    }
    // The codes are stripped from a copy for the log; the console list keeps them.
    String plain = text;
    stripTextCodes(plain);
    logFileSystem_->writeString(logFile_, plain);
    // Each line reaches the file at once, so a crash leaves every line before it.
    logFileSystem_->flush(logFile_);
}

bool DebugSystem::onKey(int key, bool pressed, bool repeat, int character)
{
    (void)repeat;
    if (!pressed)
        return true;

    switch (key) {
    case KeyEnter: {
        // A completion still on offer is taken as typed, so Enter runs the completed name and not
        // the fragment before it.
        if (!completion_.empty())
            acceptCompletion();
        const String line = inputLine_ + "\n";
        printDeveloper(line);
        executeTypedLine(line);
        addHistory(line);
        inputLine_.clear();
        // Reset after addHistory, which may have moved the index, so that the next Up recalls the
        // line just entered.
        historyIndex_ = -1;
        clearCompletion();
        break;
    }
    case KeyTab:
        complete();
        break;
    case KeyBackspace:
        // The first press only withdraws the offered completion; the typed text loses a character
        // from the next press on.
        if (!completion_.empty())
            clearCompletion();
        else if (!inputLine_.empty())
            inputLine_.pop_back();
        break;
    case KeyUp:
        // From -1, meaning no recalled line, Up goes to 0, the newest, and stops at the oldest.
        // With an empty history the result is -1, which clears the input.
        historyIndex_ = std::min(historyIndex_ + 1, int(history_.size()) - 1);
        recallHistory(historyIndex_);
        break;
    case KeyDown:
        historyIndex_ = std::max(historyIndex_ - 1, -1);
        recallHistory(historyIndex_);
        break;
    case KeyPageUp:
        scrollBy(10);
        break;
    case KeyPageDown:
        scrollBy(-10);
        break;
    case KeyHome:
        scrollBy(int(consoleLines_.size()));
        break;
    case KeyEnd:
        scrollBack_ = 0;
        break;
    case KeyConsole:
        break;  // the per-frame update opens and closes the console
    default:
        // Typing on accepts the completion first, so the character lands after the completed name.
        if (!completion_.empty())
            acceptCompletion();
        if (character > 0 && character < 256)
            inputLine_.push_back(char(character));
        break;
    }
    return true;
}

int DebugSystem::getScrollBack() const
{
    // A list that fits the panel does not scroll; lines dropped from a long
    // one may have left less to scroll back over than the view skipped.
    const int count = int(consoleLines_.size());
    if (count <= visibleLines)
        return 0;
    return std::clamp(scrollBack_, 0, count - 1);
}

void DebugSystem::scrollBy(int lines)
{
    const int count = int(consoleLines_.size());
    // Starts from the clamped offset, not the stored one: with 90 stored but 50 lines left in a
    // list longer than the panel, scrolling by -10 goes from 49 to 39 at once. The inner max keeps
    // the bounds in order when the list is empty.
    scrollBack_ = std::clamp(getScrollBack() + lines, 0, std::max(0, count - 1));
}

void DebugSystem::recallHistory(int index)
{
    clearCompletion();
    if (index < 0 || index >= int(history_.size())) {
        inputLine_.clear();
        return;
    }
    auto it = history_.begin();
    std::advance(it, index);
    inputLine_ = *it;
    if (!inputLine_.empty())
        inputLine_.pop_back();  // the "\n" every entry ends with
}

void DebugSystem::addHistory(const String& line)
{
    // Only the newest entry is compared, so a line repeated after a different one is stored again.
    if (!history_.empty() && history_.front() == line)
        return;
    const int maxEntries = readSetting(maxConsoleHistory_, 100);
    while (!history_.empty() && int(history_.size()) >= maxEntries)
        history_.pop_back();
    history_.push_front(line);
    if (historyIndex_ != -1)
        historyIndex_ = std::min(historyIndex_ + 1, int(history_.size()) - 1);
}

void DebugSystem::executeTypedLine(const String& line)
{
    if (CommandSystem* commands = CommandSystem::instance())
        commands->executeConsoleLine(line, CommandOrigin::Typed);
}

void DebugSystem::complete()
{
    // Each Tab passes the typed text and the previous completion. Command names are asked first;
    // once they give nothing, the same press goes on to variables with the previous completion
    // emptied. When variables give nothing either, the offer is empty and the next Tab starts
    // again at commands. The typed text stays untouched until the completion is accepted.
    String result;
    if (!completingVariables_) {
        if (CommandSystem* commands = CommandSystem::instance())
            result = commands->completeCommandName(inputLine_, completion_);
        if (result.empty()) {
            completingVariables_ = true;
            completion_.clear();
        }
    }
    if (completingVariables_) {
        if (UserVarSystemBase* vars = UserVarSystemBase::instance())
            result = vars->completeName(inputLine_, completion_);
        if (result.empty())
            completingVariables_ = false;
    }
    completion_ = result;
}

void DebugSystem::acceptCompletion()
{
    // The completion replaces the whole input line, so callers first check that there is one; an
    // empty completion would wipe what was typed.
    inputLine_ = completion_;
    clearCompletion();
}

void DebugSystem::clearCompletion()
{
    completion_.clear();
    completingVariables_ = false;
}

void DebugSystem::printStats()
{
    printDeveloper("\nDebug System Stats\n");
    printDeveloper("-----------------\n");
    printDeveloper("-----------------\n");
}
