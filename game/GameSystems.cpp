/*
 * Spreads the news of a kill from one registry to the systems entered in it, and counts kills and
 * deaths in the players' statistics. The registry has to be made before StatSystem::create runs:
 * without it the system is still made, but is entered nowhere and hears of no kill.
 */
#include "game/GameSystems.h"

#include "entities/Player.h"
#include "entities/Sentient.h"
#include "rules/GameEnums.h"

GameEventData* GameEventData::instance_ = nullptr;
StatSystem* StatSystem::instance_ = nullptr;

void GameEventData::create()
{
    if (!instance_)
        instance_ = new GameEventData;
}

void GameEventData::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

void GameEventData::add(GameSystem* system)
{
    systems.push_back(system);
}

void GameEventData::forget(GameSystem* system)
{
    for (GameSystem*& entry : systems)
        if (entry == system)
            entry = nullptr;
}

void GameEventData::notifyKill(Entity* killer, Entity* victim, bool flag)
{
    for (GameSystem* system : systems)
        if (system)
            system->entityKilled(killer, victim, flag);
}

void StatSystem::create()
{
    if (instance_)
        return;
    instance_ = new StatSystem;
    if (GameEventData* registry = GameEventData::instance())
        registry->add(instance_);
}

void StatSystem::destroy()
{
    if (!instance_)
        return;
    // The registry outlives the system: its entry must not point at freed memory.
    if (GameEventData* registry = GameEventData::instance())
        registry->forget(instance_);
    delete instance_;
    instance_ = nullptr;
}

void StatSystem::entityKilled(Entity* killer, Entity* victim, bool flag)
{
    const Sentient* dead = Sentient::cast(victim);
    // A set flag, or a victim that does not count as a kill, stops the death count as well as the
    // kill count.
    if (!dead || !dead->countAsKill() || flag)
        return;
    // One player killing another scores on both sides.
    if (Player* player = Player::cast(killer))
        player->funStats.addStat(int(CharacterFunStat::Kills), 1, 0);
    if (Player* player = Player::cast(victim))
        player->funStats.addStat(int(CharacterFunStat::Deaths), 1, 0);
}
