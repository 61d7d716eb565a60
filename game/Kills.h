#pragma once
// What a death changes in the world: the players' standing, the quests that
// hear of it, the adventure's record and cleared levels, a war it may start,
// the respawn at the victim's home, the news of it and the town's remarks;
// a killer that grows stronger; and the rewards the players share. The Game
// owns it and calls it from the entities' deaths through the ServerContext.

#include "foundation/Containers.h"

class Actor;
class Entity;
class Game;
class QuestBoard;
class ServerMessages;

class Kills {
public:
    Kills(Game& game, const Array<Entity*>& playerList, ServerMessages& serverMessages, QuestBoard& questBoard)
        : owner(game), players(playerList), messages(serverMessages), board(questBoard)
    {
    }
    Kills(const Kills&) = delete;
    Kills& operator=(const Kills&) = delete;

    // An actor's death: the players' reputation, the quests, the record, a
    // cleared level, a war it may start and the respawn at its home.
    void onActorKilled(Actor* actor, Entity* killer);
    void changePlayersReputation(int points, int level, Entity* source);
    // A monster that killed may come back as a stronger one of its kind.
    void onMonsterKill(Entity* killer, Entity* victim);

    // The news of a town person's or a wanderer's death and the town's
    // remarks on it; silent tells only the quests.
    void announceDeath(Actor* victim, Entity* killer, bool silent);
    // The news of a player's death, naming the killer when it was a creature.
    void announcePlayerDeath(Entity* player, Entity* killer);

    // Rewards shared among the players.
    void giveMoneyToPlayers(int amount);
    void shareScore(Entity* from, int amount);
    void shareExperience(Entity* from, int sourceLevel, int kind, float amount);

private:
    Game& owner;
    const Array<Entity*>& players;
    ServerMessages& messages;
    QuestBoard& board;
};
