#pragma once
// Rectangles of the display read straight from the X server: a look at a
// few dozen pixels round the pointer costs a round trip, where a picture of
// the whole display written to a file by another program costs most of a
// second on a busy machine. Kept apart from the tests' sources so that the
// X headers' macros reach no other file.

#include <cstdint>
#include <vector>

namespace quellmoor_test {

class ScreenReader {
public:
    ScreenReader() = default;
    ~ScreenReader() { close(); }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // The pixels of the display's rectangle as 0xRRGGBB, top row first;
    // false (and no pixels) when the display cannot be opened or the
    // rectangle does not lie on it. The first read connects to the display
    // DISPLAY names; the connection is kept, as opening one costs tens of
    // milliseconds.
    bool read(int left, int top, int width, int height, std::vector<uint32_t>& pixels);

    // Ends the connection; call it while the display still runs, as Xlib
    // ends the process when it finds its server gone.
    void close();

private:
    void* display_ = nullptr;  // the Display, opaque to keep Xlib's names in one file
};

}  // namespace quellmoor_test
