// What the covenants ask of the rest of the world: the players' covenants,
// the adventure's start, the news to every player. The list itself is
// covenants/CovenantRegistry.h.

#include "covenants/Covenant.h"
#include "covenants/CovenantMind.h"
#include "entities/Entity.h"
#include "entities/Player.h"
#include "foundation/LocSystem.h"
#include "game/Game.h"
#include "rules/GameRules.h"

Covenant* Game::getPlayerCovenant(int slot) const
{
    const Entity* player = getPlayer(slot);
    return player ? player->getCovenant() : nullptr;
}

bool Game::isCovenantInUse(const Covenant* covenant) const
{
    if (!covenant)
        return false;
    for (Entity* entity : players) {
        const Player* player = Player::cast(entity);
        if (player && player->getActionMode() == ActionMode::Covenant && player->getActionCovenant() == covenant->index)
            return true;
    }
    return false;
}

void Game::announceLifestoneDanger(int index, float healthFraction)
{
    Covenant* covenant = getCovenant(index);
    GameRules* rules = GameRules::instance();
    if (!covenant || covenant->destroyed || healthFraction >= 0.5f)
        return;
    const char* key = healthFraction < 0.25f ? "CovenantsLifestoneInDanger" : "CovenantsLifestoneIsThreatened";
    broadcastMessage(rules->getCovenantNameText(covenant) + " " + LocSystem::buildKey(key), 3, true);
}

void Game::considerBanishment(Entity* npc, bool decideNow)
{
    (void)decideNow;
    if (!npc)
        return;
    for (const SafePtr<Entity>& queued : crimeQueue)
        if (queued.get() == npc)
            return;
    crimeQueue.push_back(SafePtr<Entity>(npc));
}

// ---------------------------------------------------------------- what the tick asks

void CovenantsStandIn::think(float dt)
{
    Game::instance()->getCovenants().think(dt);
}

Covenant* CovenantsStandIn::strongest() const
{
    return Game::instance()->getCovenants().strongest();
}

Covenant* CovenantsStandIn::ofPlayer(int slot) const
{
    Game* game = Game::instance();
    return game->getPlayerCovenant(slot);
}

// The world's recruit quest as each computer-run covenant keeps it.
void Game::copyQuestToActorCovenants(const Quest* quest)
{
    for (int i = 0; i < covenants.count(); ++i)
        if (auto* town = dynamic_cast<ActorCovenant*>(covenants.get(i)))
            town->copyRecruitQuest(quest);
}

void Game::clearActorCovenantQuests()
{
    for (int i = 0; i < covenants.count(); ++i)
        if (auto* town = dynamic_cast<ActorCovenant*>(covenants.get(i)))
            town->clearRecruitQuest();
}
