#pragma once
// The server's world: one object for the whole run behind one process-wide
// pointer. It owns the services the world is made of and runs the tick over
// them: the entity table (EntityTable.h), the grids and searches
// (SpatialIndex.h), the delayed events (EventQueue.h), the clock
// (GameClock.h), the lines to the players (ServerMessages.h), the covenants
// (covenants/CovenantRegistry.h), the tuning and world-modifier numbers
// (WorldTuning.h), the notices to the quests (QuestNotices.h) and the
// questions about the players present (PresentPlayers.h), the town's people
// (TownLife.h), what they say (TownChats.h), gates and secrets (Passages.h),
// earthquakes (Earthquakes.h), the trades (Trades.h), the world file
// (WorldFile.h), a new world and its modifiers (WorldCreation.h) and the
// archetypes' behaviour stacks (BehaviorStacks.h); what a death changes
// (Kills.h), how the adventure ends (Victory.h) and the town's lottery
// (Lottery.h). The server's folders reach them through the
// ServerContext (ServerContext.h); an operation named on Game stays here as a
// one-line forward, or has gone to its service (docs/ARCHITECTURE.md maps
// each name).
//
// What the Game still does itself lives in Game.cpp (life cycle, joining
// and leaving the table, level records), GameTuning.cpp (the "GameSystem"
// entry), GameTick.cpp (the tick and monster
// respawns), GameSpatial.cpp (a loaded level's entities put on free places),
// GameQueries.cpp (small questions of the other subsystems), GameMessages.cpp
// (announcements), GameCovenants.cpp (the town's banishment candidates),
// GameAmbience.cpp (the creatures that fly past a player) and GameJoin.cpp
// (a joined player's welcome).
//
// The systems the world waits for are quiet stand-ins (game/WaitingSystems.h)
// that the Game holds and calls where those systems go.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "ai/Behavior.h"
#include "covenants/CovenantRegistry.h"
#include "foundation/BitArray.h"
#include "foundation/Containers.h"
#include "foundation/PackedData.h"
#include "foundation/Position.h"
#include "foundation/SafePtr.h"
#include "foundation/Stats.h"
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
#include "game/QuadTree.h"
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
#include "game/WorldFileName.h"
#include "game/WorldRequests.h"
#include "game/WorldTuning.h"
#include "platform/TimerSystem.h"
#include "rules/GameBase.h"
#include "rules/GameEnums.h"
#include "world/spawn/Weather.h"

class Actor;
class Covenant;
class DatabaseEntry;
class Player;
enum class QuestType : int;
class Entity;
class Item;
class ItemBase;
class Event;
class Listener;
class MonsterArchetype;
class MonsterType;
class Quest;
class Sentient;
class UserVar;
class WorldModifier;

class Game : public GameBase {
public:
    static constexpr int maxEntities = EntityTable::maxEntities;
    static constexpr float slotReuseSeconds = EntityTable::slotReuseSeconds;
    // Longest text that goes between quotes in a notification line.
    static constexpr int maxQuotedLength = ServerMessages::maxQuotedLength;

    // Life cycle.
    static void create();
    static void destroy();
    static Game* instance() { return instance_; }
    Game();
    virtual ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    void reset();
    void resetWorld() { reset(); }
    virtual void loadGameSystem();
    // The archetypes' prototype behaviour stacks (game/BehaviorStacks.h).
    void buildBehaviorStacks() { behaviors.build(); }
    void applyBehaviorStack(const MonsterArchetype* archetype, Actor* actor, Array<BehaviorBase*>& out) const
    {
        behaviors.apply(archetype, actor, out);
    }

    // What the server's folders reach the world through (game/ServerContext.h).
    ServerContext& getContext() { return context; }

    // The systems around the world (not owned); null gives the quiet stand-ins.
    void setOutbox(ServerOutbox* value) { messages.setOutbox(value); }
    ServerOutbox* getOutbox() const { return messages.getOutbox(); }
    void setWorld(WorldAccess* value) { world = value; }
    // Never null: the world set here, else the running World, else a quiet
    // stand-in (no levels loaded, nothing blocked).
    WorldAccess* getWorld() const;
    // The running game's world; without a game, the running World or the
    // quiet stand-in.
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

    // Entity table (game/EntityTable.h); joining and leaving it in Game.cpp.
    EntityTable& getEntityTable() { return table; }
    int addEntity(Entity* entity, bool loading, bool allowPurge);
    void releaseEntitySlot(Entity* entity);
    void removeEntity(Entity* entity, bool now);
    void removeEntityLeavingBody(Entity* actor);
    int getEntityNumber(const Entity* entity) const;
    void purgeEntities(bool force);
    Entity* spawnTemporaryEntity(const String& modelName, const Position& place, float lifetime);

    // Delayed events (game/EventQueue.h).
    EventQueue& eventQueue() { return events; }

    // The tick.
    void update(float dt);
    void updateRespawns(GameLevelData& record, float dt);
    // No monster rises near the closest player nor near that player's own gate.
    bool isRespawnClearOfPlayers(const Position& place) const;
    void queueRespawn(GameLevelData& record, const Position& place, float time, bool kill);
    // Populates the blocks near every present player (GameSpawning.cpp).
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

    // What a death changes in the world, its news and the rewards the
    // players share (game/Kills.h); how the adventure ends, its record and
    // unlocks (game/Victory.h); the town's lottery and donations
    // (game/Lottery.h). The creatures that fly past a player: GameAmbience.cpp.
    Kills kills{*this, players, messages, questBoard};
    Victory victory{*this, players, messages, covenants, questBoard};
    Lottery lottery{*this, messages};
    void spawnAmbientCreature();
    // The tutor fades away; skipped, the world's tutorial quests go with it (GameSpawning.cpp).
    void endTutorial(bool skipped);
    // World tuning (game/WorldTuning.h); the town's people (game/TownLife.h),
    // gates and secrets (game/Passages.h) and earthquakes (game/Earthquakes.h)
    // are reached through the context.
    WorldTuning& getTuning() { return tuning; }
    Position takeCovenantPosition();

    // World creation, the adventure start and the world modifiers
    // (game/WorldCreation.h).
    WorldCreation& getWorldCreation() { return creation; }

    // Spatial queries (game/SpatialIndex.h, asked of the index itself); placing
    // a loaded level's entities in GameSpatial.cpp.
    SpatialIndex& getSpatial() { return spatial; }
    void placeEntitiesOnLevel(int levelIndex);

    // World queries; the lines to the players, the sounds and whether the
    // world is shared are ServerMessages' (getMessages()).
    const Time& getGameTime() const { return clock.time; }
    void setGameTime(const Time& value) { clock.time = value; }
    float getFrameTime() const { return clock.frameTime; }
    int getTownLevel() const { return townLevel; }
    double getTimeOfDay() const { return clock.timeOfDay; }
    void setTimeOfDay(double value) { clock.timeOfDay = value; }
    bool isNight() const { return clock.isNight(); }
    // The players present (game/PresentPlayers.h).
    const PresentPlayers& getPlayers() const { return present; }
    Entity* getSaveLocalPlayer() const;
    void addPlayer(Entity* player);
    // A joined player's welcome (GameJoin.cpp): town people raised to its
    // level, quests given and told, what the rules share taken from the
    // first other player, the beginning quest, the news and its unique
    // record's mark.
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
    void markUniquePlayer(Entity* player);
    // Players, covenant members, pets and actors above the common rarity.
    static bool isImportantEntity(const Entity* entity);
    bool isPlayerSide(const Entity* entity) const;
    // The covenant list (covenants/CovenantRegistry.h, asked of the registry
    // itself); the players' covenants and the news (game/Diplomacy.h).
    CovenantRegistry& getCovenants() { return covenants; }
    const CovenantRegistry& getCovenants() const { return covenants; }
    // Every computer-run covenant keeps a copy of the world's recruit quest,
    // or forgets it (covenants/CovenantRecruitQuests.cpp).
    void copyQuestToActorCovenants(const Quest* quest);
    void clearActorCovenantQuests();
    // Adds the NPC, once, to the candidates the town may banish.
    void considerBanishment(Entity* npc, bool decideNow);
    bool isLevelCleared(int levelIndex) const;
    void setLevelCleared(int levelIndex);
    void markBlockFixedSpawn(int levelIndex, int block);
    void markBlockSpawned(GameLevelData& record, int block);
    // True when no living actor is left but traps, secret monsters and NPCs.
    bool noLivingMonstersLeft() const;
    bool adventureHasBegun() const { return adventureBegun; }

    // Treaties, routes, raids and their news (game/Diplomacy.h).
    Diplomacy& getDiplomacy() { return diplomacy; }

    // Lines to the players (game/ServerMessages.h, asked of the service
    // itself; the announcements in GameMessages.cpp).
    ServerMessages& getMessages() { return messages; }
    void announceWorldModifiers();
    void announcePlayerLeft(Entity* player);

    // Replication baselines and the game-state object (GameBaselines.cpp).
    PackedDataObject* getBaseline(NetworkObjectType type) override;
    void buildBaselines();
    void writeGameState(Sentient* viewer, PackedData& stream);

    // The world file (game/WorldFile.h; its name WorldFileName.h). The name is the saving user's;
    // one that leaves nothing after dropping separators and dots names no file.
    static String getWorldFileName(const String& name) { return worldFileName(name); }
    WorldFile worldFile{*this};

    // The world's quests and their scheduler (game/QuestBoard.h, asked of the
    // board itself); what the quests ask of the town and the covenants is the
    // quest host's (game/QuestHost.h). A picked-up key's copies: GameJoin.cpp.
    QuestBoard& getQuestBoard() { return questBoard; }
    // Every other present player gets a copy of the item where a picked-up key goes;
    // a copy that does not fit is deleted.
    void giveItemToOtherPlayers(Entity* from, const ItemBase* item);

    // The world's quests, and what the world tells them (over the board's
    // slots); the systems the world waits for, the town talk and the trades
    // the tick and the entities reach.
    QuestBoard questBoard{*this, players};
    QuestNotices quests{questBoard.slots()};
    CovenantsStandIn covenantSystem;
    TownChats townChats{context};
    Trades trades{context};
    Weather weather;

    // Where the covenants stand and their pedestals ("GameSystem" keys).
    Array<Position> covenantPositions;
    int32_t numCovenantPositions = 0;
    Array<Vector2> pedestalOffsets;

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
    GameClock clock;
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
