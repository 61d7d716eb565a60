/*
 * Answers with one shared default stat sheet and a plain position-to-position distance, 1e10 when
 * other is null.
 */
#include "entities/Sentient.h"

const Stats& Sentient::getStats() const
{
    static const Stats none;
    return none;
}

float Sentient::distanceTo(const Sentient* other, bool edgeToEdge) const
{
    (void)edgeToEdge;  // the least form has no radii
    if (!other)
        return 1e10f;
    return getPosition().getDistanceTo(other->getPosition());
}
