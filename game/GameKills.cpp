// What an actor's death changes in the world: the players' standing, the
// record of the town's losses and the respawn of a monster at its home.

#include "entities/Actor.h"
#include "foundation/LocSystem.h"
#include "game/Game.h"
#include "rules/GameRules.h"

void Game::changePlayersReputation(int points, int level, Entity* source)
{
    (void)source;
    if (points == 0)
        return;
    for (Entity* slot : players) {
        Sentient* player = Sentient::cast(slot);
        if (!player)
            continue;
        const int made = player->changeReputationPoints(points, level);
        if (made != 0)
            sendToPlayer(player, formatString("dmg %d %s%s$$rp$$", player->entityNumber, made > 0 ? "+" : "",
                                              LocSystem::formatNumber(made).c_str()));
    }
}

void Game::onActorKilled(Actor* actor, Entity* killer)
{
    if (!actor)
        return;
    const int level = actor->getStat(CharacterStat::Level);
    if (!actor->hasFactionEffect())
        changePlayersReputation(actor->getReputationChangeForKill(), level, actor);
    countKillForQuests(killer, actor);
    if (actor->getCovenant())
        return;
    // The toughest kill of the adventure is rated here once the rules give a
    // kill its score; a town person whose death costs standing is a loss.
    if (actor->isNpc() && !actor->hasFactionEffect() && actor->getReputationChangeForKill() < 0)
        ++townNpcsLost;
    // A level cleared of its monsters rewards the first player here once the
    // world tells which of its blocks still hold spawns.
    // LATER(quest special mechanics): a monster's death may start a war on the town or between monsters.
    if (actor->isQuestMonster() || actor->noRespawn || !actor->canRespawn())
        return;
    const Position& home = actor->getHomePosition();
    GameLevelData* record = home.level > 0 ? getLevelData(home.level) : nullptr;
    const GameRules* rules = GameRules::instance();
    if (!record)
        return;
    const float time = isPlayerSide(killer) ? rules->MonsterRespawnTimePlayerKilled : rules->MonsterRespawnTime;
    queueRespawn(*record, home, time, true);
}
