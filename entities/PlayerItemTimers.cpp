// The player's item cooldowns: one timer per kind of consumable, shown on
// its client while it runs.

#include "entities/Player.h"
#include "foundation/String.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"

static_assert(sizeof(Player::itemTimers) / sizeof(Timer) == itemTimerCount, "one timer per ItemTimer");

bool Player::canUseItemTimer(ItemTimer timer) const
{
    const int index = int(timer);
    if (index <= 0 || index >= itemTimerCount)
        return true;
    const Timer& running = itemTimers[index];
    return !running.isActive() || running.isExpired();
}

void Player::startItemTimer(ItemTimer timer, float seconds)
{
    const int index = int(timer);
    if (index <= 0 || index >= itemTimerCount)
        return;
    itemTimers[index].start(seconds);
    ServerContext* server = ServerContext::running();
    server->messages.sendToPlayer(this, formatString("itemTimer %d %.1f", index, double(seconds)));
}
