#pragma once
// The one door from the server's folders (entities, skills, items, quests,
// covenants, the spawn system) to the world's services and its levels. The
// game fills it with its services when it is made; the folders take it from
// running() rather than reaching into the game object, as a game module
// works through the one table its engine hands it.

#include <unordered_map>

#include "covenants/CovenantRegistry.h"
#include "game/BehaviorStacks.h"
#include "game/Diplomacy.h"
#include "game/Earthquakes.h"
#include "game/EntityTable.h"
#include "game/EventQueue.h"
#include "game/GameClock.h"
#include "game/GameLinks.h"
#include "game/Kills.h"
#include "game/Lottery.h"
#include "game/Passages.h"
#include "game/PresentPlayers.h"
#include "game/QuestBoard.h"
#include "game/QuestHost.h"
#include "game/QuestNotices.h"
#include "game/ServerMessages.h"
#include "game/SpatialIndex.h"
#include "game/TownChats.h"
#include "game/TownLife.h"
#include "game/Trades.h"
#include "game/Victory.h"
#include "game/WaitingSystems.h"
#include "game/WorldRequests.h"
#include "game/WorldTuning.h"

class Entity;
class Game;
class GameBase;
class Weather;

struct ServerContext {
    ServerContext(Game& theOwner, EntityTable& theEntities, EventQueue& theEvents, const GameClock& theClock,
                  ServerMessages& theMessages, CovenantRegistry& theCovenants, SpatialIndex& theSpatial,
                  WorldTuning& theTuning, QuestNotices& theQuests, const PresentPlayers& thePlayers,
                  Weather& theWeather, TownLife& theTown, Passages& thePassages, Earthquakes& theEarthquakes,
                  const BehaviorStacks& theBehaviors, TownChats& theTownChats, QuestBoard& theQuestBoard,
                  QuestHost& theQuestHost, Diplomacy& theDiplomacy, WorldRequests& theRequests, Kills& theKills,
                  Victory& theVictory, Lottery& theLottery, Trades& theTrades)
        : entities(theEntities),
          events(theEvents),
          clock(theClock),
          messages(theMessages),
          covenants(theCovenants),
          spatial(theSpatial),
          tuning(theTuning),
          quests(theQuests),
          players(thePlayers),
          weather(theWeather),
          town(theTown),
          passages(thePassages),
          earthquakes(theEarthquakes),
          behaviors(theBehaviors),
          townChats(theTownChats),
          questBoard(theQuestBoard),
          questHost(theQuestHost),
          diplomacy(theDiplomacy),
          requests(theRequests),
          kills(theKills),
          victory(theVictory),
          lottery(theLottery),
          trades(theTrades),
          owner(theOwner)
    {
    }
    ServerContext(const ServerContext&) = delete;
    ServerContext& operator=(const ServerContext&) = delete;

    EntityTable& entities;
    EventQueue& events;
    const GameClock& clock;
    ServerMessages& messages;
    CovenantRegistry& covenants;
    SpatialIndex& spatial;
    WorldTuning& tuning;
    QuestNotices& quests;
    const PresentPlayers& players;
    Weather& weather;

    // The town's people, the ways through the world and its quakes, the
    // archetypes' behaviour stacks and the town's remarks.
    TownLife& town;
    Passages& passages;
    Earthquakes& earthquakes;
    const BehaviorStacks& behaviors;
    TownChats& townChats;
    // An object of a definition exactly at a place; null when none was made.
    Entity* spawnObject(const String& entryName, const Position& place);

    // The world's quests and their scheduler; what the quests ask of the
    // town, the covenants and the adventure.
    QuestBoard& questBoard;
    QuestHost& questHost;

    // Between the covenants (treaties, raids, news, the players' covenants),
    // and what the covenants and the spawn system still ask of the Game's own
    // work (the quests, the town's people, passages and earthquakes).
    Diplomacy& diplomacy;
    WorldRequests& requests;

    // What a death changes and the rewards the players share; how the
    // adventure ends, its record and unlocks; the town's lottery and donations.
    Kills& kills;
    Victory& victory;
    Lottery& lottery;
    // The trades between players and between covenants.
    Trades& trades;

    // An entity joins the world: a numbered slot, the grids, the players'
    // list; -1 when the table is full (a purge first when allowed).
    int addEntity(Entity* entity, bool loading, bool allowPurge);
    // Out of the slot, the grids and the clients, events cancelled; not deleted.
    void releaseEntitySlot(Entity* entity);
    // Deleted now, or by an event at the next walk of the queue.
    void removeEntity(Entity* entity, bool now);
    // An unseen entity carrying a model at a place for that long; null when none was made.
    Entity* spawnTemporaryEntity(const String& modelName, const Position& place, float lifetime);
    // Whether the model file exists among the assets, asked of the disk once
    // per path while the game runs: a projectile's model is checked at every spawn.
    bool modelFileExists(const String& path);

    // What the server's game shares with the clients' (GameBase): the
    // calendar day and the prices world modifiers change.
    GameBase& shared() const;

    // Never null while a game runs: the world a test set, else the running
    // World, else a quiet stand-in (no levels loaded, nothing blocked).
    WorldAccess& world() const;
    // The running game's context; null when no game runs.
    static ServerContext* running();
    // The running game's world; without a game, the running World or the quiet stand-in.
    static WorldAccess* runningWorld();

private:
    Game& owner;
    std::unordered_map<std::string, bool> modelFilesFound;
};
