#pragma once
// The debug console: every logged line ends here. It keeps the console's
// lines, writes each line to log.txt in the writable user folder, and reads
// the player's typed lines with their history and Tab completion.

#include "foundation/Containers.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"

class CriticalSection;
class FileSystem;
class GenericFile;

class DebugSystem {
public:
    enum class LineKind { Plain = 0, Developer = 1, Warning = 2, Error = 3 };

    // The input system's key codes the console handles.
    static constexpr int KeyBackspace = 14;
    static constexpr int KeyTab = 15;
    static constexpr int KeyEnter = 28;
    static constexpr int KeyConsole = 41;
    static constexpr int KeyHome = 199;
    static constexpr int KeyUp = 200;
    static constexpr int KeyPageUp = 201;
    static constexpr int KeyEnd = 207;
    static constexpr int KeyDown = 208;
    static constexpr int KeyPageDown = 209;

    // The widest console line; a longer text goes on in further lines.
    static constexpr int lineWidth = 80;
    // Lines kept from before init; later ones are counted, not kept.
    static constexpr int maxEarlyLines = 1000;

    static void create();
    static void destroy();
    static DebugSystem* instance() { return instance_; }

    // Opens log.txt, binds the console's variables and registers help.
    // Lines printed before it (archive damage found while mounting, bindings
    // refused while reading the configuration) wait, up to maxEarlyLines,
    // and are printed here.
    void init();
    bool isInitialised() const { return lock_ != nullptr; }

    void printLine(LineKind kind, const String& text);
    void print(const String& text) { printLine(LineKind::Plain, text); }
    void printDeveloper(const String& text) { printLine(LineKind::Developer, text); }
    void printWarning(const String& text) { printLine(LineKind::Warning, text); }
    void printError(const String& text) { printLine(LineKind::Error, text); }

    // The debug beep: played by the sound system, which installs it; silent before.
    using BeepFunction = void (*)();
    static void setBeep(BeepFunction beep) { beep_ = beep; }
    static void beep()
    {
        if (beep_)
            beep_();
    }

private:
    static inline BeepFunction beep_ = nullptr;

public:
    // The per-frame step. Opening and closing with the console key, and
    // the drawing, belong to the on-screen panel (render/ConsolePanel), which
    // reads the input and the screen this layer cannot see.
    void update(float elapsedSeconds) { (void)elapsedSeconds; }

    // The panel over the top half of the screen; it starts hidden.
    bool isShown() const { return shown_; }
    void setShown(bool shown) { shown_ = shown; }
    // The panel shows this many lines at once; a longer list scrolls.
    static constexpr int visibleLines = 14;
    // How many of the newest lines the panel's view skips: 0 shows the
    // newest. New lines keep it, so a view at the newest line stays there and
    // a view scrolled back keeps its distance from the newest.
    int getScrollBack() const;
    void scrollBy(int lines);

    // The key hook while the console is open: takes every key. character is
    // what the input system gives for the key, 0 for none.
    bool onKey(int key, bool pressed, bool repeat, int character = 0);

    void printStats();

    const LinkedList<String>& getConsoleLines() const { return consoleLines_; }  // newest first
    const String& getInputLine() const { return inputLine_; }
    const String& getCompletion() const { return completion_; }
    bool isCompletingVariables() const { return completingVariables_; }
    const LinkedList<String>& getHistory() const { return history_; }  // newest first
    int getHistoryIndex() const { return historyIndex_; }

private:
    DebugSystem() = default;
    ~DebugSystem();

    // Where translation of the text's keys takes place: by the localisation
    // system where it exists; the text stays as it is without one.
    String translate(const String& text) const;
    void addLine(const String& text);
    void addOneLine(const String& text);
    void writeLog(const String& text);
    void closeLog();

    void recallHistory(int index);
    void addHistory(const String& line);
    void executeTypedLine(const String& line);
    void complete();
    void acceptCompletion();
    void clearCompletion();
    int readSetting(const UserVarHandle& handle, int fallback) const;

    struct EarlyLine {
        LineKind kind;
        String text;
    };
    Array<EarlyLine> earlyLines_;
    int droppedEarlyLines_ = 0;

    GenericFile* logFile_ = nullptr;
    FileSystem* logFileSystem_ = nullptr;  // the file system the log was opened with
    LinkedList<String> consoleLines_;
    String inputLine_;
    String completion_;
    bool completingVariables_ = false;
    LinkedList<String> history_;
    int historyIndex_ = -1;
    bool printing_ = false;
    bool shown_ = false;
    int scrollBack_ = 0;

    UserVarHandle developer_;
    UserVarHandle logfile_;
    UserVarHandle maxConsoleLines_;
    UserVarHandle maxConsoleHistory_;
    UserVarHandle debugTest_;

    CriticalSection* lock_ = nullptr;

    static DebugSystem* instance_;
};
