#include "entities/StatusEffect.h"

#include <cmath>

#include "entities/CombatSystem.h"
#include "entities/Sentient.h"

bool StatusEffect::isSameEffectFrom(const StatusEffect* other, const Entity* otherSource) const
{
    if (!isSameEffect(other))
        return false;
    if (EffectType == ::StatusEffectType::OnePerInflicter)
        return getSource() == otherSource;
    return true;
}

void StatusEffect::start()
{
    startDuration();
    if (TickTime > 0.0f)
        tickTimer.start(TickTime);
}

void StatusEffect::startDuration()
{
    if (!Forever && TotalTime > 0.0f)
        totalTimer.start(TotalTime);
}

bool StatusEffect::think(float seconds)
{
    if (isEnded())
        return true;
    timers.update(seconds);
    if (tickTimer.isExpired()) {
        tickTimer.start(TickTime);
        tick();
    }
    return isEnded() || (!Forever && totalTimer.isExpired());
}

void StatusEffect::tick()
{
    if (!owner || owner->isDead())
        return;
    if (BasicRegen)
        owner->regenerate();
    if (HealthChange < 0.0f) {
        if (CombatSystem* combat = CombatSystem::instance())
            combat->attackWithDamage(getSource(), owner, int(std::lround(-HealthChange)), DamageType, true, true);
    } else if (HealthChange > 0.0f) {
        owner->heal(int(std::lround(HealthChange)), getSource(), false);
    }
}
