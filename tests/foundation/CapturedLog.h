#pragma once
// Installs a log that keeps every line for the life of the object, so a test
// can check what was logged. Only one may exist at a time.

#include <mutex>
#include <string>

#include "foundation/Containers.h"
#include "foundation/LogSystem.h"

namespace quellmoor_test {

class CapturedLog {
public:
    struct Line {
        char kind;  // 'p' plain, 'd' developer, 'w' warning, 'e' error
        String text;
    };

    CapturedLog() { LogSystemBase::install(new Sink(lines)); }
    ~CapturedLog() { LogSystemBase::destroy(); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    Array<Line> lines;

    Array<String> errors() const { return ofKind('e'); }
    Array<String> warnings() const { return ofKind('w'); }
    void clear() { lines.clear(); }

    // The warnings that name the definition key (as a word) and the file the
    // definitions came from.
    int warningsNaming(const char* key, const char* file = "test.gdb") const
    {
        int count = 0;
        for (const String& line : warnings())
            if (line.find(std::string(" ") + key + " ") >= 0 && line.find(file) >= 0)
                ++count;
        return count;
    }

private:
    Array<String> ofKind(char kind) const
    {
        Array<String> texts;
        for (const Line& line : lines)
            if (line.kind == kind)
                texts.push_back(line.text);
        return texts;
    }

    // The resource loader thread logs too: one line is kept at a time.
    class Sink : public LogSystemBase {
    public:
        explicit Sink(Array<Line>& lines) : lines(lines) {}
        void print(const String& text) override { keep('p', text); }
        void printDeveloper(const String& text) override { keep('d', text); }
        void printWarning(const String& text) override { keep('w', text); }
        void printError(const String& text) override { keep('e', text); }

    private:
        void keep(char kind, const String& text)
        {
            std::lock_guard<std::mutex> hold(lock);
            lines.push_back({kind, text});
        }
        Array<Line>& lines;
        std::mutex lock;
    };
};

}
