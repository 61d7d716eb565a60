// Text events on the list's own clock: reuse of a slot kind, fading and
// expiry, the log's trim to ui_maxTextEventsSaved, scrolling back and
// forward, log lines held while they cannot be read, and the log in the
// character file.

#include <gtest/gtest.h>

#include "foundation/PackedData.h"
#include "render/TextEvents.h"

namespace quellmoor_test {
namespace {

constexpr int logKind = int(TextEventKind::Log);

// Each line is added as new. Otherwise the shared slot kind would make each line replace the one
// before, and the log would never hold more than one.
void addLog(TextEventList& list, const String& text, float seconds = 30.0f)
{
    list.add(text, 10.0f, 440.0f, seconds, logKind, 0, true, nullptr);
}

// Counts from the entries' own flags, so tests can hold it against getLogLinesShown, which the
// list reports separately.
int activeLogLines(const TextEventList& list)
{
    int count = 0;
    for (const TextMessage& event : list.getEvents())
        count += event.kind == logKind && event.active ? 1 : 0;
    return count;
}

// One drawing pass of the log's layer with nothing to draw on.
void drawLog(TextEventList& list, float frameSeconds, bool fullScreen = false)
{
    TextEventFrame frame;
    frame.inGame = true;
    frame.fullScreenMenu = fullScreen;
    // The frame time reaches draw separately from update's seconds. Callers pass both the same
    // value and update first, so the drawing pass makes up for exactly the time the clock has just
    // moved.
    frame.frameSeconds = frameSeconds;
    list.draw(1, frame, TextEventPlaces(), nullptr);
}

TEST(TextEvents, ASlotKindIsReusedUnlessAddedAsNew)
{
    TextEventList list;
    list.add("$$First$$", 320.0f, 200.0f, 1.5f, int(TextEventKind::Boxed), 1, false, nullptr);
    list.update(1.0f, 100);
    list.add("$$Second$$", 320.0f, 200.0f, 1.5f, int(TextEventKind::Boxed), 1, false, nullptr);
    // Asserted, not just expected, because the next line indexes entry 0.
    ASSERT_EQ(list.getEvents().size(), 1u);
    const TextMessage& centre = list.getEvents()[0];
    EXPECT_EQ(centre.text, String("$$Second$$"));
    // The reused entry is timed from the second add: clock 1.0 plus 1.5 s gives 2.5, and one
    // second of fading ends at 3.5. Times kept from the first add would be 1.5 and 2.5.
    EXPECT_DOUBLE_EQ(centre.fadeTime, 2.5);
    EXPECT_DOUBLE_EQ(centre.endTime, 3.5);
    // Ordinary events (kind 0) and events added as new always get their own entry.
    list.add("a", 0.0f, 0.0f, 1.0f, 0, 0, false, nullptr);
    list.add("b", 0.0f, 0.0f, 1.0f, 0, 0, false, nullptr);
    list.add("$$Third$$", 320.0f, 200.0f, 1.5f, int(TextEventKind::Boxed), 1, true, nullptr);
    // One reused boxed entry, the two of kind 0 and the boxed one added as new.
    EXPECT_EQ(list.getEvents().size(), 4u);
}

TEST(TextEvents, EventsFadeForOneSecondThenOthersGoAndLogLinesStayInactive)
{
    TextEventList list;
    list.add("notice", 0.0f, 0.0f, 2.0f, int(TextEventKind::Boxed), 0, false, nullptr);
    addLog(list, "line", 2.0f);
    struct Step {
        float seconds;
        size_t events;
        int shown;
    };
    // Fading starts at 2 s; at 3 s the fade is over, and the event expires after it.
    const Step steps[] = {{1.9f, 2, 1}, {1.0f, 2, 1}, {0.2f, 1, 0}, {10.0f, 1, 0}};
    // The steps are increments, so the clock reads 1.9, 2.9, 3.1 and 13.1. At 2.9 both events are
    // fading but still there; at 3.1 the notice is erased while the log line stays as an inactive
    // entry.
    for (const Step& step : steps) {
        list.update(step.seconds, 100);
        SCOPED_TRACE(list.getClock());
        EXPECT_EQ(list.getEvents().size(), step.events);
        EXPECT_EQ(list.getLogLinesShown(), step.shown);
        EXPECT_EQ(activeLogLines(list), step.shown);
    }
    EXPECT_EQ(list.getLogSize(), 1);
    EXPECT_EQ(list.getEvents()[0].text, String("line"));
}

TEST(TextEvents, TheLogKeepsItsNewestLinesUpToTheSavedLimit)
{
    TextEventList list;
    list.add("centre", 0.0f, 0.0f, 100.0f, int(TextEventKind::Boxed), 0, false, nullptr);
    for (int i = 0; i < 120; ++i)
        addLog(list, formatString("line %d", i));
    // Adding does not trim: all 120 lines stay until the next update applies the limit.
    EXPECT_EQ(list.getLogSize(), 120);
    // No time passes, so what disappears here goes by the limit and not by fading.
    list.update(0.0f, 100);
    EXPECT_EQ(list.getLogSize(), 100);
    EXPECT_EQ(list.getLogLinesShown(), 100);
    ASSERT_EQ(list.getEvents().size(), 101u);
    EXPECT_EQ(list.getEvents()[0].text, String("centre"));
    EXPECT_EQ(list.getEvents()[1].text, String("line 20"));
    EXPECT_EQ(list.getEvents().back().text, String("line 119"));
}

TEST(TextEvents, ScrollingStaysWithinTheLogAndForwardPastTheEndHidesTheOldestLine)
{
    TextEventList list;
    for (int i = 0; i < 5; ++i)
        addLog(list, formatString("line %d", i), float(i));
    list.update(3.5f, 100);  // lines 0, 1 and 2 have faded out
    ASSERT_EQ(list.getLogLinesShown(), 2);
    list.scrollBack(30.0f);
    list.scrollBack(30.0f);
    list.scrollBack(30.0f);
    // Five lines less the two shown leave three to scroll back over.
    EXPECT_EQ(list.getScroll(), 3);
    list.scrollBack(30.0f);
    EXPECT_EQ(list.getScroll(), 3) << "shown + scroll never passes the log size";

    list.resetScroll();
    list.scrollForward(30.0f);
    EXPECT_EQ(list.getScroll(), 0);
    EXPECT_EQ(list.getLogLinesShown(), 1);
    EXPECT_FALSE(list.getEvents()[3].active);
    EXPECT_TRUE(list.getEvents()[4].active);

    list.hideAll();
    EXPECT_EQ(list.getLogLinesShown(), 0);
    EXPECT_EQ(activeLogLines(list), 0);
}

TEST(TextEvents, ScrolledLogFallsBackAfterItsHoldAndItsLinesWaitMeanwhile)
{
    TextEventList list;
    addLog(list, "old", 0.0f);
    list.update(1.5f, 100);
    ASSERT_EQ(list.getLogLinesShown(), 0);
    list.scrollBack(30.0f);
    ASSERT_EQ(list.getScroll(), 1);
    // A line added while the log is scrolled back does not fade until the scroll is 0 again.
    addLog(list, "new", 2.0f);
    // Copied before the loop, since the entry's own value moves. It is 3.5 here: clock 1.5 plus 2
    // s.
    const double fade = list.getEvents()[1].fadeTime;
    for (int i = 0; i < 10; ++i) {
        list.update(1.0f, 100);
        drawLog(list, 1.0f);
    }
    EXPECT_EQ(list.getScroll(), 1);
    // Each of the ten rounds pushed the fade time on by the second that the clock gained, so the
    // line still has its full 2 s.
    EXPECT_DOUBLE_EQ(list.getEvents()[1].fadeTime, fade + 10.0);
    EXPECT_TRUE(list.getEvents()[1].active);
    // With the ten rounds before, this makes 31 s, just past the 30 s given to scrollBack.
    for (int i = 0; i < 21; ++i) {
        list.update(1.0f, 100);
        drawLog(list, 1.0f);
    }
    EXPECT_EQ(list.getScroll(), 0) << "the hold of 30 seconds has passed";
    // Once released, the line has at most its 2 s and one second of fading left, so 3.1 s is
    // enough to end it.
    list.update(3.1f, 100);
    EXPECT_FALSE(list.getEvents()[1].active);
}

TEST(TextEvents, WhileAFullScreenMenuIsShownNoLogLineFades)
{
    TextEventList list;
    addLog(list, "line", 1.0f);
    for (int i = 0; i < 50; ++i) {
        list.update(0.1f, 100);
        drawLog(list, 0.1f, true);
    }
    EXPECT_TRUE(list.getEvents()[0].active);
    // The clock has run 5 s, yet the line still has its whole second. The tolerance covers the
    // rounding of fifty steps of 0.1, which binary floats cannot hold exactly.
    EXPECT_NEAR(list.getEvents()[0].fadeTime - list.getClock(), 1.0, 1e-6);
    // One second left plus one of fading is 2 s, so 2.1 s without a drawing pass ends the line.
    list.update(2.1f, 100);
    EXPECT_FALSE(list.getEvents()[0].active);
}

TEST(TextEvents, TheLogIsSavedAndLoadedAsInactiveHistory)
{
    TextEventList list;
    list.add("centre", 0.0f, 0.0f, 5.0f, int(TextEventKind::Boxed), 0, false, nullptr);
    addLog(list, "$$NowLevelX~<2@@~$$");
    addLog(list, "found \"it\"");
    PackedData stream;
    list.save(stream);

    TextEventList loaded;
    // Loading must replace this line, not append to it.
    addLog(loaded, "stale");
    stream.rewind();
    ASSERT_TRUE(loaded.load(TextEventList::firstVersionWithLog, stream, TextEventPlaces(), nullptr));
    // The centre event was not saved and the stale line is gone.
    ASSERT_EQ(loaded.getEvents().size(), 2u);
    EXPECT_EQ(loaded.getEvents()[0].text, String("$$NowLevelX~<2@@~$$"));
    EXPECT_EQ(loaded.getEvents()[1].text, String("found \"it\""));
    EXPECT_EQ(loaded.getLogSize(), 2);
    // The lines were saved with 30 s to run, but after loading they are out within about a second.
    // They still count in the log, so they can be scrolled back to.
    loaded.update(1.01f, 100);
    EXPECT_EQ(activeLogLines(loaded), 0);
    EXPECT_EQ(loaded.getLogSize(), 2);

    // An older file holds no log: the list is only cleared.
    stream.rewind();
    EXPECT_TRUE(loaded.load(TextEventList::firstVersionWithLog - 1, stream, TextEventPlaces(), nullptr));
    EXPECT_TRUE(loaded.getEvents().empty());

    // A count the file cannot hold is refused.
    PackedData lying;
    // Claims 5000 lines but is followed by a single string.
    lying.writeInt(5000);
    lying.writeString("one");
    lying.rewind();
    EXPECT_FALSE(loaded.load(TextEventList::firstVersionWithLog, lying, TextEventPlaces(), nullptr));
    EXPECT_TRUE(loaded.getEvents().empty());
}

}  // namespace
}  // namespace quellmoor_test
