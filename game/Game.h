#pragma once
// The server's world: one object for the whole run behind one process-wide
// pointer. It owns the services the world is made of and runs the tick over
// them; the server's folders reach those services through the ServerContext
// (ServerContext.h). docs/ARCHITECTURE.md draws the services and maps each
// operation named on Game to the service member that does it.
//
// What the Game still does itself: its life cycle, joining and leaving the
// table and the level records (Game.cpp), the "GameSystem" entry
// (GameTuning.cpp), the tick and respawns (GameTick.cpp), spawning
// (GameSpawning.cpp), a loaded level's entities put on free places
// (GameSpatial.cpp), small questions of the other subsystems
// (GameQueries.cpp), announcements (GameMessages.cpp), the creatures that fly
// past a player (GameAmbience.cpp), a joined player's welcome (GameJoin.cpp)
// and the replication baselines (GameBaselines.cpp). The systems the world
// waits for are quiet stand-ins (WaitingSystems.h).

#include <cstdint>

#include "covenants/CovenantRegistry.h"
#include "foundation/Containers.h"
#include "foundation/PackedData.h"
#include "foundation/Position.h"
#include "foundation/SafePtr.h"
#include "foundation/String.h"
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
#include "game/ServerContext.h"
#include "game/ServerMessages.h"
#include "game/SpatialIndex.h"
#include "game/TownChats.h"
#include "game/TownLife.h"
#include "game/Trades.h"
#include "game/Victory.h"
#include "game/WaitingSystems.h"
#include "game/WorldCreation.h"
#include "game/WorldFile.h"
#include "game/WorldRequests.h"
#include "game/WorldTuning.h"
#include "platform/TimerSystem.h"
#include "rules/GameBase.h"
#include "rules/GameEnums.h"
#include "world/spawn/Weather.h"

class Entity;
class Item;
class Player;
class Sentient;
class UserVar;

class Game : public GameBase {
public:
    static constexpr int maxEntities = EntityTable::maxEntities;

    // Life cycle.
    static void create();
    static void destroy();
    static Game* instance() { return instance_; }
    Game();
    virtual ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    void reset();
    virtual void loadGameSystem();
    // The archetypes' prototype behaviour stacks, built again from the database.
    void buildBehaviorStacks() { behaviors.build(); }

    // What the server's folders reach the world through.
    ServerContext& getContext() { return context; }

    // The systems around the world (not owned); null gives the quiet stand-ins.
    void setOutbox(ServerOutbox* value) { messages.setOutbox(value); }
    void setWorld(WorldAccess* value) { world = value; }
    // Never null: the world set here, else the running World, else a quiet stand-in.
    WorldAccess* getWorld() const;
    // The running game's world; without a game, as getWorld() without one set.
    static WorldAccess* runningWorld();
    // The animation data of the model files; installed for entities by create.
    static ModelCatalog* getModelLink();
    void registerLevelCallbacks();
    void onLevelLoaded(int level);
    void onLevelUnloaded(int level);
    // Level records for a world of that many levels (the world's creation calls it).
    void sizeLevelRecords(int count);
    int getLevelRecordCount() const { return levelData.count(); }
    GameLevelData* getLevelData(int levelIndex);
    void setWorldCreated(bool value) { worldCreated = value; }
    bool isWorldCreated() const { return worldCreated; }

    // The entity table and joining and leaving it; the delayed events.
    EntityTable& getEntityTable() { return table; }
    EventQueue& eventQueue() { return events; }
    int addEntity(Entity* entity, bool loading, bool allowPurge);
    void releaseEntitySlot(Entity* entity);
    void removeEntity(Entity* entity, bool now);
    void removeEntityLeavingBody(Entity* actor);
    void purgeEntities(bool force);
    Entity* spawnTemporaryEntity(const String& modelName, const Position& place, float lifetime);

    // The tick.
    void update(float dt);
    void updateRespawns(GameLevelData& record, float dt);
    // No monster rises near the closest player nor near that player's own gate.
    bool isRespawnClearOfPlayers(const Position& place) const;
    void queueRespawn(GameLevelData& record, const Position& place, float time, bool kill);
    // Populates the blocks near every present player.
    void spawnAroundPlayers();
    // An object of a definition exactly at a place; null when none was made.
    Entity* spawnObject(const String& entryName, const Position& place);
    // A monster of the place's level for a respawn; null when none was placed.
    Entity* spawnLevelMonster(const Position& place);
    // The blocks on the grid of points around a place; one block unless already spawned.
    void spawnBlocksAround(const Position& place);
    // The tutor stands in its roster slot while a present player has not finished the tutorial.
    void placeTutorFor(const Player* player);
    void spawnBlock(int levelIndex, int block, bool forced);
    // A block the spawn system filled with a special room.
    void markSpecialRoomBlock(int levelIndex, int block);
    // An item that starts a quest: refused with "ItemQuestStartBad" (false).
    bool startItemQuest(Entity* user, Item* item);
    bool isActorAwake(const Entity* entity) const;
    void spawnAmbientCreature();
    // The tutor fades away; skipped, the world's tutorial quests go with it.
    void endTutorial(bool skipped);

    // What a death changes, how the adventure ends, the town's lottery.
    Kills kills{*this, players, messages, questBoard};
    Victory victory{*this, players, messages, covenants, questBoard};
    Lottery lottery{*this, messages};
    // The tuning, the world's creation, the spatial index; a loaded level placed.
    WorldTuning& getTuning() { return tuning; }
    WorldCreation& getWorldCreation() { return creation; }
    SpatialIndex& getSpatial() { return spatial; }
    void placeEntitiesOnLevel(int levelIndex);

    // The clock: the game time, the hour of the day, the tick's length.
    GameClock clock;
    int getTownLevel() const { return townLevel; }
    const PresentPlayers& getPlayers() const { return present; }
    Entity* getSaveLocalPlayer() const;
    void addPlayer(Entity* player);
    // A joined player's welcome: the town raised to its level, its quests,
    // what it shares with the others, the news and its unique record's mark.
    void onPlayerJoined(Entity* player);
    void giveBeginningQuest(Entity* player);
    // One player who ever joined the world (kept in the world file).
    struct UniquePlayer {
        uint32_t id = 0;
        bool active = true;
    };
    // The world's record of a player who ever joined; with create a missing
    // one is made (active). Null for a non-player.
    UniquePlayer* getUniquePlayer(Entity* player, bool create);
    bool isPlayerSide(const Entity* entity) const;
    // The covenant list; treaties, routes, raids and their news.
    CovenantRegistry& getCovenants() { return covenants; }
    const CovenantRegistry& getCovenants() const { return covenants; }
    Diplomacy& getDiplomacy() { return diplomacy; }
    bool isLevelCleared(int levelIndex) const;
    void setLevelCleared(int levelIndex);
    void markBlockFixedSpawn(int levelIndex, int block);
    void markBlockSpawned(GameLevelData& record, int block);
    // True when no living actor is left but traps, secret monsters and NPCs.
    bool noLivingMonstersLeft() const;
    bool adventureHasBegun() const { return adventureBegun; }

    // Lines to the players, and the Game's own announcements.
    ServerMessages& getMessages() { return messages; }
    void announceWorldModifiers();
    void announcePlayerLeft(Entity* player);

    // Replication baselines and the game-state object.
    PackedDataObject* getBaseline(NetworkObjectType type) override;
    void buildBaselines();
    void writeGameState(Sentient* viewer, PackedData& stream);

    // The world file, written and read back whole.
    WorldFile worldFile{*this};

    // The quests and what the world tells them; the stand-ins the tick calls,
    // the town talk and the trades.
    QuestBoard& getQuestBoard() { return questBoard; }
    QuestBoard questBoard{*this, players};
    QuestNotices quests{questBoard.slots()};
    CovenantsStandIn covenantSystem;
    TownChats townChats{context};
    Trades trades{context};
    Weather weather;

    // World state.
    int32_t townLevel = -1;
    Timer taxTimer;
    int32_t lastRaidTarget = -1;
    bool adventureBegun = false;
    bool lastActorHid = false;
    Array<int> loadedLevels;
    Array<SafePtr<Entity>> crimeQueue;
    Array<SafePtr<Entity>> npcFighters;
    // World state kept in the world file.
    Array<SafePtr<Entity>> townNpcs;
    // The town's tutor, placed for a player new to the game; empty otherwise.
    SafePtr<Entity> tutor;
    Array<UniquePlayer> uniquePlayers;
    // One default state per replicated kind, each a bit-packed stream.
    Array<PackedData> baselines;

private:
    // The world file writes and reads back the whole of the world's state.
    friend class WorldFile;
    static Game* instance_;

    EntityTable table;
    Array<Entity*> players;
    ServerMessages messages{players};
    PresentPlayers present{players};
    CovenantRegistry covenants;
    EventQueue events;
    Array<GameLevelData> levelData;
    BehaviorStacks behaviors;
    WorldAccess* world = nullptr;
    UserVar* numActiveVar = nullptr;
    WorldTuning tuning;
    bool worldCreated = false;
    QuestHost questHost{*this};
    Diplomacy diplomacy{*this, covenants, clock, messages, players};
    WorldRequests requests{*this};
    ServerContext context{*this,      table,     events,    clock,    messages, covenants,   spatial,   tuning,
                          quests,     present,   weather,   town,     passages, earthquakes, behaviors, townChats,
                          questBoard, questHost, diplomacy, requests, kills,    victory,     lottery,   trades};
    SpatialIndex spatial{table, levelData, context};
    WorldCreation creation{*this, context};
    TownLife town{{townNpcs, tuning.npcTypes, tuning.npcNeedsHouse, creation.getWorldModifiers(), questBoard.slots(),
                   npcFighters, messages, quests, *this}};
    Passages passages{context};
    Earthquakes earthquakes{context};
};
