/*
 * Tells whether it is night by asking GameRules about timeOfDay.
 */
#include "game/GameClock.h"

#include "rules/GameRules.h"

bool GameClock::isNight() const
{
    return GameRules::instance()->isNightHour(float(timeOfDay));
}
