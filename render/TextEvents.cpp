// Text events and the message log: the list (TextEventList) and the
// graphics system's operations on the one list it keeps.

#include "render/TextEvents.h"

#include <algorithm>

#include "foundation/CommandSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "render/GraphicsSystem.h"
#include "render/ScreenDrawing.h"
#include "render/Shader.h"
#include "rules/GameRules.h"

namespace {

// Keeps a timed list of on-screen messages and draws them, oldest first, with messages of the log
// kind surviving their expiry so that the player can scroll back to them. An add stamps an event
// with fade and end times on the list's own clock, the update moves that clock and retires what
// has run out, and the draw picks a window of log lines and stacks events by kind. The log size,
// the count of active log lines and the scroll offset together decide that window, so whatever
// adds, hides or removes a log line must keep them in step. The graphics system's operations at
// the end wrap the one list with settings, screen state, console commands and saving.
constexpr int logKind = int(TextEventKind::Log);
constexpr float boxAlpha = 0.75f;
// A saved log never holds more lines than this, whatever the file says.
constexpr int maxLoadedLines = 10000;

UCString shownTextOf(const String& text)
{
    UCString shown;
    if (LocSystem* loc = LocSystem::instance())
        loc->translate(text, shown);
    else
        shown.setFromString(text);
    // Runs after the translation, so line breaks written in a translated text are handled like
    // those in the source text.
    shown.unescapeNewlines();
    return shown;
}

// Line ends followed by further non-blank text.
int extraLines(const UCString& text)
{
    int lines = 0;
    bool pendingBreak = false;
    for (wchar_t c : text) {
        if (c == L'\n') {
            pendingBreak = true;
        } else if (pendingBreak && c != L' ' && c != L'\t' && c != L'\r') {
            // A run of line ends counts once, and only when text follows: "a\nb" and "a\n\nb" both
            // give 1, "a\n" gives 0.
            ++lines;
            pendingBreak = false;
        }
    }
    return lines;
}

float lineHeight(ScreenDrawing* screen, FontType font)
{
    return screen ? screen->getTextSize(font, "T").y : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------- the list

void TextEventList::add(const String& text, float x, float y, float seconds, int kind, int alignment, bool addNew,
                        ScreenDrawing* screen)
{
    TextMessage* event = nullptr;
    bool wasActive = false;
    // Without addNew the first event of the same kind is overwritten in place and keeps its
    // position in the list. Kind 0 is exempt, so such events are appended each time.
    if (!addNew && kind != 0) {
        for (TextMessage& existing : events_)
            if (existing.kind == kind) {
                event = &existing;
                wasActive = existing.active;
                break;
            }
    }
    const bool appended = !event;
    if (appended) {
        events_.push_back(TextMessage());
        event = &events_.back();
    }
    event->text = text;
    event->shownText = shownTextOf(text);
    event->kind = kind;
    event->stacking = addNew ? 1 : 0;
    event->fadeTime = now_ + double(seconds);
    // The fade lasts one second, which alphaOf relies on: its alpha reaches 0 just as the event
    // expires.
    event->endTime = event->fadeTime + 1.0;
    event->alignment = alignment;
    event->x = x;
    event->y = y;
    // Alignment 1 treats the point as the text's centre. The size is taken from the shown text, so
    // this must follow the translation above.
    if (alignment == 1 && screen) {
        const Vector2 size = screen->getTextSizeWide(FontType::Default, event->shownText);
        event->x = x - size.x * 0.5f;
        event->y = y - size.y * 0.5f;
    }
    // The counters follow the list: a reused log line is not a new one.
    if (kind == logKind) {
        if (appended)
            ++logSize_;
        if (!wasActive)
            ++logLinesShown_;
    }
    event->active = true;
}

// Advances the clock, retires expired events, then trims the log. Expired log lines only turn
// inactive and stay for scrolling back; other kinds are erased.
void TextEventList::update(float seconds, int maxSaved)
{
    now_ += double(seconds);
    for (size_t i = 0; i < events_.size();) {
        TextMessage& event = events_[i];
        if (event.active && now_ > event.endTime) {
            if (event.kind != logKind) {
                // The next event slides into index i, so the loop continues without advancing.
                events_.erase(events_.begin() + std::ptrdiff_t(i));
                continue;
            }
            event.active = false;
            --logLinesShown_;
            // The view stays on the same messages.
            if (scroll_ > 0)
                ++scroll_;
        }
        ++i;
    }
    // Drops log lines from the front of the list, the oldest first, until the log fits; a negative
    // limit counts as 0. An active line dropped here must also leave the active count.
    for (size_t i = 0; i < events_.size() && logSize_ > std::max(0, maxSaved);) {
        if (events_[i].kind != logKind) {
            ++i;
            continue;
        }
        if (events_[i].active)
            --logLinesShown_;
        events_.erase(events_.begin() + std::ptrdiff_t(i));
        --logSize_;
        if (scroll_ > 0)
            scroll_ = std::max(0, std::min(scroll_, logSize_ - logLinesShown_));
    }
}

float TextEventList::alphaOf(const TextMessage& event) const
{
    if (now_ <= event.fadeTime || (event.kind == logKind && scroll_ > 0))
        return 1.0f;
    // Subtracts in double before narrowing, which keeps fractions of a second exact enough on a
    // long-running clock. With a fade time of 10, a clock of 10.25 gives 0.75.
    return std::max(0.0f, 1.0f - float(now_ - event.fadeTime));
}

Vector2 TextEventList::toLogPoint(Vector2 origin, const TextEventFrame& frame, const TextEventPlaces& places)
{
    // Stretches x about the middle of the 640-wide space. On a 16:9 screen the factor is 4/3, so x
    // = 20 becomes 320 - 300 * 4/3 = -80, while 320 stays put and a 4:3 screen changes nothing.
    if (frame.widescreenCentered)
        origin.x = 320.0f + (origin.x - 320.0f) * (frame.screenAspect / (4.0f / 3.0f));
    if (frame.fullUseSlots) {
        origin.x += places.fullUseSlotsOffset.x;
        origin.y += places.fullUseSlotsOffset.y;
    }
    return origin;
}

// Draws one layer: the log on layer 0 or 1 as the places say, other kinds on layer 0. It also
// changes state, ending a scroll whose hold has run out and pushing back the times of held log
// lines, so a second call for the same layer in a frame would hold them twice as long.
void TextEventList::draw(int layer, const TextEventFrame& frame, const TextEventPlaces& places, ScreenDrawing* screen)
{
    if (!frame.drawUi)
        return;
    const bool fullScreen = frame.fullScreenMenu;
    const float logHeight = lineHeight(screen, FontType::SmallDefault);
    const float eventHeight = lineHeight(screen, FontType::Default);
    if (scroll_ > 0 && now_ > scrollHold_)
        scroll_ = 0;
    const int logLayer = places.logOnTopOfUi ? 0 : 1;
    const bool drawsLog = layer == logLayer;
    const bool drawsOthers = layer == 0;
    if (!drawsLog && !drawsOthers)
        return;

    // A limit below 1 means no limit. With three active lines, limits of 0 and 5 both show 3, and
    // a limit of 2 shows 2.
    int shown = frame.maxShown;
    if (shown < 1 || shown >= logLinesShown_)
        shown = logLinesShown_;
    const Vector2 origin = toLogPoint(places.events, frame, places);

    if (drawsLog && !fullScreen && screen && frame.inGame) {
        // Counts the older log lines to pass over. With 10 lines, 3 shown and a scroll of 2 it is
        // 5, leaving the newest 5. The drawing loop below repeats the sum so that box and text
        // cover the same lines.
        int skip = logSize_ - shown - scroll_;
        float widest = 0.0f;
        int lines = 0;
        for (const TextMessage& event : events_) {
            if (event.kind != logKind)
                continue;
            if (skip > 0) {
                --skip;
                continue;
            }
            widest = std::max(widest, screen->getTextSizeWide(FontType::SmallDefault, event.shownText).x);
            lines += extraLines(event.shownText);
        }
        if (widest > 0.0f && frame.black) {
            const float height = logHeight * float(shown + scroll_ + lines);
            // The box grows upwards from the log's base line. With a line height of 10, an origin
            // at 400 and five lines, it spans 360 to 410.
            const float top = origin.y + logHeight - height;
            screen->drawImage(frame.black, origin.x - 2.0f, top, origin.x - 2.0f + widest + 4.0f, top + height,
                              Color(1.0f, 1.0f, 1.0f), boxAlpha, true, true, false, false);
        }
    }

    Array<std::pair<int, int>>& linesByKind = linesByKind_;
    // The counts must start empty at each draw, or the stacks would climb from one draw to the
    // next.
    linesByKind.clear();
    // Finds or creates the line count of a kind, so each kind stacks on its own. The reference
    // lasts only until the next call, which may grow the array.
    auto linesOf = [&linesByKind](int kind) -> int& {
        for (auto& entry : linesByKind)
            if (entry.first == kind)
                return entry.second;
        linesByKind.push_back({kind, 0});
        return linesByKind.back().second;
    };
    int skip = logSize_ - shown - scroll_;
    for (TextMessage& event : events_) {
        const bool isLog = event.kind == logKind;
        if (isLog ? !drawsLog : !drawsOthers)
            continue;
        if (isLog) {
            // A log line neither fades nor expires while it cannot be read.
            const bool held = fullScreen || frame.paused || scroll_ > 0;
            // Moving both times by the frame's length cancels the clock's advance in update,
            // provided both get the same seconds. It comes before the window and screen checks, so
            // lines that are not drawn are held too.
            if (held) {
                event.fadeTime += double(frame.frameSeconds);
                event.endTime += double(frame.frameSeconds);
            }
            if (fullScreen)
                continue;
        }
        if (!frame.inGame)
            continue;
        if (isLog && skip > 0) {
            --skip;
            continue;
        }
        const float alpha = alphaOf(event);
        const float height = isLog ? logHeight : eventHeight;
        float x = event.x;
        float y = event.y;
        if (event.kind == int(TextEventKind::TopRight) && fullScreen) {
            x = 540.0f;
            y = 5.0f;
        }
        const int ownLines = extraLines(event.shownText);
        if (event.stacking) {
            int& drawn = linesOf(event.kind);
            // Later events stand above earlier ones, and an event's extra lines lift its top so
            // that its last line meets the stack. At height 10, a two-line event first is drawn at
            // y - 10, and the next one-line event at y - 20.
            y -= float(drawn + ownLines) * height;
            drawn += 1 + ownLines;
        }
        // Events store their unshifted position, so a change of aspect or slot layout also moves
        // lines already in the log.
        if (isLog) {
            const Vector2 shifted = toLogPoint(Vector2(x, y), frame, places);
            x = shifted.x;
            y = shifted.y;
        }
        if (!screen)
            continue;
        const FontType font = isLog ? FontType::SmallDefault : FontType::Default;
        if (event.kind == int(TextEventKind::Boxed) && frame.black) {
            const Vector2 size = screen->getTextSizeWide(font, event.shownText);
            screen->drawImage(frame.black, x, y, x + size.x, y + size.y, Color(1.0f, 1.0f, 1.0f), boxAlpha * alpha,
                              true, true, false, false);
        }
        screen->drawTextWide(font, event.shownText, x, y, Color(1.0f, 1.0f, 1.0f), true, alpha);
    }
}

void TextEventList::clear()
{
    events_.clear();
    logSize_ = 0;
    logLinesShown_ = 0;
    scroll_ = 0;
}

// Brings one older line into view while any is left: with 10 lines and 3 active, the offset stops
// at 7. The hold is renewed even at that limit.
void TextEventList::scrollBack(float holdSeconds)
{
    if (logLinesShown_ + scroll_ + 1 <= logSize_)
        ++scroll_;
    scrollHold_ = now_ + double(holdSeconds);
}

void TextEventList::scrollForward(float holdSeconds)
{
    // Stepping forward from the newest view has nothing left to scroll, so it hides the oldest
    // active line instead.
    --scroll_;
    if (scroll_ < 0) {
        scroll_ = 0;
        hideOldest();
    }
    scrollHold_ = now_ + double(holdSeconds);
}

// Takes the log lines off the screen but keeps them in the list, where scrolling back still finds
// them. Events of other kinds are untouched.
void TextEventList::hideAll()
{
    for (TextMessage& event : events_)
        if (event.kind == logKind)
            event.active = false;
    logLinesShown_ = 0;
    scroll_ = 0;
}

void TextEventList::hideOldest()
{
    for (TextMessage& event : events_) {
        if (event.kind != logKind || !event.active)
            continue;
        event.active = false;
        --logLinesShown_;
        // One active line fewer and one step more of scroll leave the window's start unchanged, as
        // in update.
        if (scroll_ > 0)
            ++scroll_;
        return;
    }
}

// Gives the first event of the kind in list order, active or not, or null. The pointer leads into
// the list, so adding or removing events may invalidate it.
const TextMessage* TextEventList::find(int kind) const
{
    for (const TextMessage& event : events_)
        if (event.kind == kind)
            return &event;
    return nullptr;
}

// Writes the count first, because load needs it before the strings. Only the untranslated text is
// kept, so a loaded line is translated afresh; times, positions and the active state are not
// saved.
void TextEventList::save(PackedData& stream) const
{
    int32_t count = 0;
    for (const TextMessage& event : events_)
        if (event.kind == logKind)
            ++count;
    stream.writeInt(count);
    for (const TextMessage& event : events_)
        if (event.kind == logKind)
            stream.writeString(event.text);
}

bool TextEventList::load(int version, PackedData& stream, const TextEventPlaces& places, ScreenDrawing* screen)
{
    // Clears events of every kind, not just the log, and does so even when the version carries no
    // log or the data is refused.
    clear();
    if (version < firstVersionWithLog)
        return true;
    const int32_t count = stream.readInt();
    // Each saved line takes at least its length word.
    if (stream.hasReadError() || count < 0 || count > maxLoadedLines ||
        int64_t(count) * 32 > int64_t(stream.getBitsLeft())) {
        logPrint("Message log refused: %d lines\n", count);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const String text = stream.readString();
        // Lines read before the error stay in the list, so a caller that gets false may still hold
        // part of a log.
        if (stream.hasReadError())
            return false;
        // Zero seconds makes each line start fading at once: it is gone from view about a second
        // later but stays in the log.
        add(text, places.events.x, places.events.y, 0.0f, logKind, 0, true, screen);
    }
    return true;
}

// ---------------------------------------------------------------- the graphics system's operations

namespace {

void nextTextEventCommand(const Array<String>&)
{
    // The instance is looked up at each call, so the command does nothing while there is no
    // graphics system.
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->scrollTextEvents(false);
}

void prevTextEventCommand(const Array<String>&)
{
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->scrollTextEvents(true);
}

void resetTextEventCommand(const Array<String>&)
{
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->getTextEvents().resetScroll();
}

void hideTextEventsCommand(const Array<String>&)
{
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->hideTextEvents();
}

}  // namespace

void GraphicsSystem::registerTextEventCommands(CommandSystem& commands)
{
    commands.addCommand("nextTextEvent", nextTextEventCommand, "", "", "Goes to the next text event");
    commands.addCommand("resetTextEvent", resetTextEventCommand, "", "", "Resets the text event");
    commands.addCommand("hideTextEvents", hideTextEventsCommand, "", "", "Hides all text events");
    commands.addCommand("prevTextEvent", prevTextEventCommand, "", "", "Goes to the previous text event");
}

void GraphicsSystem::addTextEvent(const String& text, float x, float y, float seconds, int kind, int alignment,
                                  bool addNew)
{
    textEvents_.add(text, x, y, seconds, kind, alignment, addNew, getScreenDrawing());
}

void GraphicsSystem::showCenterMessage(const String& text)
{
    // Asks to reuse the boxed event, so a new message replaces the one showing rather than
    // covering it. It stands in full for 1.5 seconds, then fades for one.
    addTextEvent(text, textEventPlaces_.centre.x, textEventPlaces_.centre.y, 1.5f, int(TextEventKind::Boxed), 1, false);
}

void GraphicsSystem::updateTextEvents(float frameSeconds)
{
    const int maxSaved = maxTextEventsSavedVar_.isValid(false) ? maxTextEventsSavedVar_.getInt() : 100;
    textEvents_.update(frameSeconds, maxSaved);
}

void GraphicsSystem::drawTextEvents(int layer, float frameSeconds)
{
    TextEventFrame frame;
    frame.drawUi = askFrameSystem(frameSystems_.drawsUi, true);
    frame.maxShown = askFrameSystem(frameSystems_.maxTextEventsShown, 0);
    frame.fullScreenMenu = askFrameSystem(frameSystems_.hasFullScreenMenu, false);
    frame.inGame = askFrameSystem(frameSystems_.isGameStarted, false);
    frame.paused = askFrameSystem(frameSystems_.isPaused, false);
    frame.frameSeconds = frameSeconds;
    frame.widescreenCentered = getScreenDrawing() && getScreenDrawing()->settings.widescreenCentered;
    // Falls back to 4:3 while the screen has no height, which avoids a division by zero and leaves
    // the log unshifted.
    frame.screenAspect = screenHeight_ > 0 ? float(screenWidth_) / float(screenHeight_) : 4.0f / 3.0f;
    frame.fullUseSlots = fullUseSlotsVar_.isValid(false) && fullUseSlotsVar_.getInt() != 0;
    // Null when the named texture's resource is not a shader; the events then draw their text
    // without boxes.
    frame.black = dynamic_cast<const Shader*>(getNamedTexture(1).getResource());
    // The events draw images and text alone: the log's lines join in one draw over its box.
    ScreenDrawing* screen = getScreenDrawing();
    // The earlier joining state is put back after the draw, so callers that were already joining
    // carry on.
    const bool joining = screen && screen->isJoining();
    if (screen)
        screen->setJoining(true);
    textEvents_.draw(layer, frame, textEventPlaces_, screen);
    if (screen)
        screen->setJoining(joining);
}

void GraphicsSystem::clearTextEvents()
{
    textEvents_.clear();
}

void GraphicsSystem::hideTextEvents()
{
    textEvents_.hideAll();
}

void GraphicsSystem::hideOldestTextEvent()
{
    textEvents_.hideOldest();
}

const TextMessage* GraphicsSystem::findTextEvent(int kind) const
{
    return textEvents_.find(kind);
}

bool GraphicsSystem::isTextEventLogScrolled() const
{
    return textEvents_.isLogScrolled();
}

void GraphicsSystem::scrollTextEvents(bool back)
{
    // The seconds a scrolled view stays before draw returns it to the newest lines; 30 when the
    // variable is not valid.
    const float hold = textEventsTimeVar_.isValid(false) ? textEventsTimeVar_.getFloat() : 30.0f;
    if (back)
        textEvents_.scrollBack(hold);
    else
        textEvents_.scrollForward(hold);
}

void GraphicsSystem::saveTextEvents(PackedData& stream) const
{
    textEvents_.save(stream);
}

bool GraphicsSystem::loadTextEvents(int version, PackedData& stream)
{
    return textEvents_.load(version, stream, textEventPlaces_, getScreenDrawing());
}
