#pragma once
// Text events: short texts shown on the screen for a while and then faded
// out (centre notices, relation changes) and the scrolling message log of
// game events. The graphics system keeps one list (GraphicsSystem's text
// event operations forward here, TextEvents.cpp). The list runs on its own
// clock, advanced by the frame's update, so that adding, fading and expiry
// can be followed frame by frame.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/String.h"
#include "foundation/Vector.h"

class PackedData;
class ScreenDrawing;
class Shader;

// Kinds with rules of their own; any other non-zero kind is a slot that
// holds one event unless it is added as new.
enum class TextEventKind : int32_t {
    Ordinary = 0,
    Log = 4,
    TopRight = 6,
    RelationChange = 7,
    Boxed = 8,
};

struct TextMessage {
    String text;
    // The translated text with backslash-n pairs turned into line ends.
    UCString shownText;
    float x = 0.0f;
    float y = 0.0f;
    // Seconds on the list's clock: fading starts at fadeTime and ends one
    // second later at endTime.
    double fadeTime = 0.0;
    double endTime = 0.0;
    int32_t kind = 0;
    // 1: added as new; events of a stacking kind stand one above the other.
    int32_t stacking = 0;
    // 1: the given position is the text's centre.
    int32_t alignment = 0;
    bool active = false;
};

// Where the interface puts the texts; UISystem fills these from its
// EventsTextPosition, CenterTextPosition, RelationChangeTextPosition,
// FullUseSlotsOffset and EventTextOnTopOfUI.
struct TextEventPlaces {
    Vector2 events = Vector2(10.0f, 440.0f);
    Vector2 centre = Vector2(320.0f, 200.0f);
    Vector2 relationChange = Vector2(320.0f, 120.0f);
    Vector2 fullUseSlotsOffset = Vector2(0.0f, 0.0f);
    bool logOnTopOfUi = false;
};

// What one drawing pass reads of the frame around it.
struct TextEventFrame {
    bool drawUi = true;
    bool fullScreenMenu = false;
    bool inGame = false;
    bool paused = false;
    float frameSeconds = 0.0f;
    // ui_maxTextEventsShown.
    int maxShown = 0;
    bool widescreenCentered = false;
    float screenAspect = 4.0f / 3.0f;
    bool fullUseSlots = false;
    const Shader* black = nullptr;
};

class TextEventList {
public:
    // The message log of a character file older than this holds no lines.
    static constexpr int firstVersionWithLog = 17;

    // Adds, or with addNew clear reuses the first event of the same
    // non-zero kind. screen measures the text for centring (may be null).
    void add(const String& text, float x, float y, float seconds, int kind, int alignment, bool addNew,
             ScreenDrawing* screen);
    // Advances the clock, expires events and trims the log to maxSaved lines.
    void update(float seconds, int maxSaved);
    // Layer 1 before the menus, layer 0 after them.
    void draw(int layer, const TextEventFrame& frame, const TextEventPlaces& places, ScreenDrawing* screen);
    void clear();

    // Scrolling the log; holdSeconds is how long a scrolled log stays scrolled.
    void scrollBack(float holdSeconds);
    void scrollForward(float holdSeconds);
    void resetScroll() { scroll_ = 0; }
    void hideAll();
    void hideOldest();

    // The message log in the character file.
    void save(PackedData& stream) const;
    // False when the stream broke off; what was read stays.
    bool load(int version, PackedData& stream, const TextEventPlaces& places, ScreenDrawing* screen);

    const TextMessage* find(int kind) const;
    const Array<TextMessage>& getEvents() const { return events_; }
    int getLogSize() const { return logSize_; }
    int getLogLinesShown() const { return logLinesShown_; }
    int getScroll() const { return scroll_; }
    bool isLogScrolled() const { return scroll_ > 0; }
    double getClock() const { return now_; }

private:
    // Alpha of an event now (1 before fading; a log event stays 1 while the log is scrolled).
    float alphaOf(const TextMessage& event) const;
    // A log point widescreen-corrected and moved for the full use-slot bar.
    static Vector2 toLogPoint(Vector2 point, const TextEventFrame& frame, const TextEventPlaces& places);

    Array<TextMessage> events_;
    int logSize_ = 0;
    int logLinesShown_ = 0;
    int scroll_ = 0;
    double scrollHold_ = 0.0;
    double now_ = 0.0;
    // Lines drawn so far of each stacking kind, kept between draws with its storage.
    Array<std::pair<int, int>> linesByKind_;
};
