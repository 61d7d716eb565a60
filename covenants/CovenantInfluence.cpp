/*
 * Adds to and takes from a covenant's influence parts. The gains for adventures, for world events
 * and for destroying a covenant each scale an amount by a factor, round it to a whole number and
 * pass it to add, which cuts it to the room left under the limit. Losses come straight off the
 * part.
 */
#include "covenants/CovenantInfluence.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "rules/GameRules.h"

namespace {

bool validPart(CovenantInfluenceComponent part)
{
    return int(part) >= 0 && int(part) < covenantInfluenceComponentCount;
}

int64_t maxInfluence()
{
    GameRules* rules = GameRules::instance();
    return rules ? int64_t(rules->MaxInfluence) : 0;
}

}

void CovenantInfluence::clear()
{
    for (int32_t& part : parts)
        part = 0;
}

int CovenantInfluence::getTotal() const
{
    int64_t total = 0;
    for (int32_t part : parts)
        total += part;
    return int(total);
}

int CovenantInfluence::getPart(CovenantInfluenceComponent part) const
{
    return validPart(part) ? parts[int(part)] : 0;
}

void CovenantInfluence::add(CovenantInfluenceComponent part, int amount)
{
    if (!validPart(part))
        return;
    // With a limit of 1000 and a total of 990, an add of 25 puts in 10. Without game rules the
    // limit is 0.
    const int64_t limit = maxInfluence();
    int64_t total = 0;
    for (int32_t value : parts)
        total += value;
    int64_t added = amount;
    if (total + added > limit)
        added = limit - total;
    const int64_t value = int64_t(parts[int(part)]) + added;
    // Subtractions have no floor, so a part read back stays within 32 bits
    // only while the parts do; the lower bound guards that.
    parts[int(part)] = int32_t(std::clamp<int64_t>(value, INT32_MIN, limit));
}

void CovenantInfluence::subtract(CovenantInfluenceComponent part, int amount)
{
    if (validPart(part))
        parts[int(part)] = int32_t(int64_t(parts[int(part)]) - amount);
}

void CovenantInfluence::transferTo(CovenantInfluence& receiver, int amount)
{
    subtract(CovenantInfluenceComponent::Transferred, amount);
    receiver.add(CovenantInfluenceComponent::Transferred, amount);
}

void CovenantInfluence::addAdventure(int amount, float factor)
{
    // Rounds down, so 7 at a factor of 0.5 gives 3.
    add(CovenantInfluenceComponent::Adventure, int(std::floor(float(amount) * factor)));
}

void CovenantInfluence::addWorld(int amount, float factor)
{
    add(CovenantInfluenceComponent::World, int(std::floor(float(amount) * factor)));
}

int CovenantInfluence::addCompetition(const CovenantInfluence& destroyed, float factor)
{
    GameRules* rules = GameRules::instance();
    const float mult = rules ? rules->InfluenceMultDestroyedCovenant : 0.0f;
    // The Transferred part is left out, so influence handed over by others earns the destroyer
    // nothing. The product rounds up: 101 earned at 0.5 and 0.5 is 25.25, which gives 26.
    const double earned = double(destroyed.parts[0]) + double(destroyed.parts[1]) + double(destroyed.parts[2]);
    const int n = int(std::ceil(earned * double(factor) * double(mult)));
    add(CovenantInfluenceComponent::Competition, n);
    return n;
}
