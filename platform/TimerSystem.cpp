/*
 * Keeps spans of time as four fields that carry into one another, turns them into text and
 * measures the running time. Each update reads the clock, adds the milliseconds since the last
 * reading to the running time and leaves currentMs_ as the base from which getRunningTimeNow
 * measures on. The texts hold unit names as keys between double dollar signs.
 */
#include "platform/TimerSystem.h"

#include <cmath>

#include "foundation/PackedData.h"
#include "foundation/PackedDataRecorder.h"

TimerSystem* TimerSystem::instance_ = nullptr;

Time::Time(int d, int h, int m, float s) : days(d), hours(h), minutes(m), seconds(s)
{
    normalize();
}

// Carries run from seconds up to days, and then borrows do, so each step sees what the one below
// passed on: 59 minutes 75 seconds becomes 1 hour 15 seconds. Days have no limit.
void Time::normalize()
{
    if (seconds >= 60.0f) {
        int n = int(seconds) / 60;
        minutes += n;
        seconds -= float(n * 60);
    }
    if (minutes > 59) {
        hours += minutes / 60;
        minutes %= 60;
    }
    if (hours > 23) {
        days += hours / 24;
        hours %= 24;
    }
    // For example, 1 minute 20 less 50 seconds arrives as 1 minute and -30 seconds, and leaves as
    // 0 minutes 30.
    if (seconds < 0.0f) {
        minutes -= 1;
        seconds += 60.0f;
    }
    if (minutes < 0) {
        hours -= 1;
        minutes += 60;
    }
    if (hours < 0) {
        days -= 1;
        hours += 24;
    }
}

Time& Time::setSeconds(float value)
{
    seconds = value;
    normalize();
    return *this;
}

Time& Time::addSeconds(float value)
{
    seconds += value;
    normalize();
    return *this;
}

Time Time::operator+(const Time& o) const
{
    return Time(days + o.days, hours + o.hours, minutes + o.minutes, seconds + o.seconds);
}

Time Time::operator+(float moreSeconds) const
{
    Time t = *this;
    t.addSeconds(moreSeconds);
    return t;
}

// Between two normalised times no field needs more than one borrow, which is what normalize gives.
// Taking a later time from an earlier one leaves days negative and the other fields in range.
Time Time::operator-(const Time& o) const
{
    return Time(days - o.days, hours - o.hours, minutes - o.minutes, seconds - o.seconds);
}

bool Time::operator==(const Time& o) const
{
    return days == o.days && hours == o.hours && minutes == o.minutes && seconds == o.seconds;
}

// The largest unit decides first, which is right only while both times are normalised; 90 minutes
// kept as such would sort below 1 hour.
bool Time::operator<(const Time& o) const
{
    if (days != o.days)
        return days < o.days;
    if (hours != o.hours)
        return hours < o.hours;
    if (minutes != o.minutes)
        return minutes < o.minutes;
    return seconds < o.seconds;
}

bool Time::operator>(const Time& o) const
{
    return o < *this;
}

bool Time::operator>=(const Time& o) const
{
    return !(*this < o);
}

void Time::writePackedData(PackedData& stream) const
{
    // The game state records a time for every pair of covenants each round.
    PackedDataRecorder run(stream, 4);
    // readPackedData takes the fields back in this same order, so the two must change together.
    run.writeInt(days);
    run.writeInt(hours);
    run.writeInt(minutes);
    run.writeFloat(seconds);
}

void Time::readPackedData(PackedData& stream)
{
    days = stream.readInt();
    hours = stream.readInt();
    minutes = stream.readInt();
    seconds = stream.readFloat();
}

namespace {

// One amount in words: the singular key near 1, whole plurals without decimals.
String amountText(float amount, float epsilon, const char* singular, const char* plural)
{
    // With epsilon 0.05, 0.97 prints as 1 with the singular key, 3.02 as 3 and 2.5 as 2.5, both
    // with the plural.
    if (amount > 1.0f - epsilon && amount < 1.0f + epsilon)
        return formatString("%.0f $$%s$$", amount, singular);
    float fraction = amount - std::trunc(amount);
    if (fraction > -epsilon && fraction < epsilon)
        return formatString("%.0f $$%s$$", amount, plural);
    return formatString("%.1f $$%s$$", amount, plural);
}

}

String Time::getText(bool clock, float epsilon) const
{
    if (clock) {
        // Rounding down keeps 59.9 at 59, where rounding to nearest would show 60.
        int wholeSeconds = int(std::floor(seconds));
        if (days > 0)
            return formatString("%2d:%02d:%02d:%02d", days, hours, minutes, wholeSeconds);
        if (hours > 0)
            return formatString("%2d:%02d:%02d", hours, minutes, wholeSeconds);
        return formatString("%2d:%02d", minutes, wholeSeconds);
    }
    // The minute is the largest unit used here: 2 hours come out as 120 and 90 seconds as 1.5.
    float total = float((days * 24 + hours) * 60 + minutes) * 60.0f + seconds;
    if (total < 60.0f)
        return amountText(total, epsilon, "Second", "Seconds");
    return amountText(total / 60.0f, epsilon, "Minute", "Minutes");
}

String formatSeconds(float seconds, bool clock, float epsilon)
{
    return Time(0, 0, 0, seconds < 0.0f ? 0.0f : seconds).getText(clock, epsilon);
}

String formatDuration(int days, int milliseconds, bool longForm)
{
    Time t(0, 0, 0, float(milliseconds) / 1000.0f);
    // The constructor has already carried whole days out of the milliseconds, so adding to days
    // needs no new normalising: 90000000 ms is 1 day 1 hour, and 2 more days make it 3 days 1
    // hour.
    t.days += days;
    // Parts that are 0 are left out, so a duration of zero gives an empty text.
    String text;
    int wholeSeconds = int(std::floor(t.seconds));
    if (longForm) {
        if (t.days > 1)
            text.appendFormat("%d $$Days$$ ", t.days);
        else if (t.days == 1)
            text.appendFormat("%d $$Day$$ ", t.days);
        if (t.hours > 1)
            text.appendFormat("%d $$Hours$$ ", t.hours);
        else if (t.hours == 1)
            text.appendFormat("%d $$Hour$$ ", t.hours);
        if (t.minutes > 1)
            text.appendFormat("%d $$Minutes$$ ", t.minutes);
        else if (t.minutes == 1)
            text.appendFormat("%d $$Minute$$ ", t.minutes);
        if (t.seconds > 1.0f)
            text.appendFormat("%d $$Seconds$$", wholeSeconds);
        else if (t.seconds == 1.0f)
            text.appendFormat("%d $$Second$$", 1);
    } else {
        if (t.days > 0)
            text.appendFormat("%d$$DaysAbrev$$ ", t.days);
        if (t.hours > 0)
            text.appendFormat("%d$$HoursAbrev$$ ", t.hours);
        if (t.minutes > 0)
            text.appendFormat("%d$$MinutesAbrev$$ ", t.minutes);
        if (t.seconds > 0.0f)
            text.appendFormat("%d$$SecondsAbrev$$", wholeSeconds);
    }
    return text;
}

void TimerSystem::setInstance(TimerSystem* system)
{
    if (instance_ != system)
        delete instance_;
    instance_ = system;
}

void TimerSystem::destroyInstance()
{
    delete instance_;
    instance_ = nullptr;
}

uint32_t TimerSystem::getTimeDifference(uint32_t start, uint32_t end)
{
    if (end >= start)
        return end - start;
    // The wrap period is the counter's largest value, so a difference across
    // the wrap comes out one millisecond short; the frame clock accepts that.
    return end + wrapPeriod - start;
}

Time TimerSystem::getRunningTimeNow()
{
    // Works on a copy, so asking for the time within a frame does not move the running time
    // itself.
    Time now = runningTime_;
    if (started_)
        now.addSeconds(float(getTimeDifference(currentMs_, getMilliseconds())) / 1000.0f);
    return now;
}

void TimerSystem::update()
{
    // The first call only sets the base; otherwise whatever the counter already held would be
    // added as running time.
    if (!started_) {
        currentMs_ = getMilliseconds();
        started_ = true;
        return;
    }
    // The old reading must be kept before the clock is read again, or the delta would be 0.
    previousMs_ = currentMs_;
    currentMs_ = getMilliseconds();
    uint32_t delta = getTimeDifference(previousMs_, currentMs_);
    runningTime_.addSeconds(float(delta) / 1000.0f);
}
