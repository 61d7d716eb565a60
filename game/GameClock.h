#pragma once
// The world's clock: the game time since the adventure began, the hour of
// the day, and the length of the tick being run. The calendar day lives in
// GameBase, which the client mirrors; the clock says when it turns.

#include "platform/TimerSystem.h"

class GameClock {
public:
    // Moves the hour on by dt real seconds at the world's pace; true when
    // it passed midnight (the hour wraps by one step only).
    bool advanceHour(float dt, float realToWorldFactor)
    {
        // The step is formed in single precision and added to the double.
        float hours = dt * realToWorldFactor / 3600.0f;
        timeOfDay += double(hours);
        if (timeOfDay <= 24.0)
            return false;
        timeOfDay -= 24.0;
        return true;
    }
    // The hour of the day falls in the rules' night.
    bool isNight() const;
    // The day after the given one, 0..359.
    static int nextDay(int day) { return day + 1 >= daysPerYear ? 0 : day + 1; }

    static constexpr int daysPerYear = 360;
    Time time;
    double timeOfDay = 0.0;
    float frameTime = 0.0f;
};
