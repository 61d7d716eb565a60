#pragma once
// What the world simulation asks of the systems around it: the game server
// that carries lines and sounds to the clients, the world of levels, and the
// model data that times animations. Each is an interface the real system
// implements and installs; until one is installed the Game uses a quiet
// stand-in (no clients, no levels blocked, no models); the game server
// installs its outbox when it starts a game.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/String.h"

class Entity;
struct LevelCells;
class Time;

// The game server's side of the world: queues for the clients.
class ServerOutbox {
public:
    virtual ~ServerOutbox() = default;
    // A reliable line for the client of that player's entity.
    virtual void sendCommandToPlayer(Entity* player, const String& line) = 0;
    // A reliable line for every client.
    virtual void sendCommandToAll(const String& line) = 0;
    // The clients forget the entity number.
    virtual void removeEntityFromClients(int entityNumber) = 0;
    // A sound for the clients: entity number, place, hearing radius, one
    // further value, and the one player that alone hears it (null: all).
    virtual void playSound(const String& name, int entityNumber, const Position& position, float radius, int value,
                           Entity* onlyPlayer) = 0;
    // The number under which the clients know a resource file name.
    virtual int registerResourceName(const String& fileName) = 0;
    virtual String getResourceName(int handle) const = 0;
    // The entity number of the first local client's player, -1 when none.
    virtual int getLocalPlayerIndex() const = 0;
    virtual bool isMultiplayer() const = 0;
    // The player's entity found no room in a new world: its client is let go.
    virtual void releasePlayerClient(Entity* player) { (void)player; }
};

// The world of levels, as the simulation asks it. Neighbour levels come from
// the level layout that positions use (foundation/Position.h).
class WorldAccess {
public:
    virtual ~WorldAccess() = default;
    virtual int getLevelCount() const = 0;
    virtual bool isLevelLoaded(int level) const = 0;
    virtual bool canBePurged(int level) const = 0;
    virtual int getLevelDifficulty(int level) const = 0;
    virtual Position getRandomOpenPosition(int level) const = 0;
    virtual String getLevelName(int level) const = 0;
    // Cell tests at a position (the position is snapped by the caller).
    virtual bool isPositionBlocked(const Position& position) const = 0;
    virtual bool isPositionSightBlocked(const Position& position) const = 0;
    virtual bool isAreaBlocked(const Position& position, float radius) const = 0;
    // A loaded level's cells for a sight line that asks cell after cell of
    // it, with the same answers as the cell tests above for any place whose
    // cell lies inside the level; false (the default) leaves every question
    // to them.
    virtual bool getLevelCells(int level, LevelCells& out) const
    {
        (void)level;
        (void)out;
        return false;
    }
    // The world stops keeping levels loaded around that viewer.
    virtual void removeViewer(int entityNumber) = 0;
    // What gates and secrets ask of the world; a world without such places
    // keeps these answers.
    virtual bool levelHasGate(int level) const
    {
        (void)level;
        return false;
    }
    // Whether a player may open its own gate pair on the level.
    virtual bool canPlayerCreateGate(int level) const
    {
        (void)level;
        return false;
    }
    virtual int getLevelBelow(int level) const
    {
        (void)level;
        return -1;
    }
    // The named start position of the level's area (its default one for "").
    virtual Vector2 getAreaPosition(int level, const String& name) const
    {
        (void)level, (void)name;
        return Vector2();
    }
    virtual int getTownGateCount() const { return 0; }
    virtual Position getTownGatePosition(int index) const
    {
        (void)index;
        return Position();
    }
    // Where a player arrives in town without a covenant.
    virtual Position getDefaultTownPosition() const { return Position(); }
    virtual String getGateEntryName(int otherLevel, int level, int kind) const
    {
        (void)otherLevel, (void)level, (void)kind;
        return "ObjectGate";
    }
    virtual int getWorldDifficulty() const { return 0; }
    virtual int getSuperSecretLevel() const { return -1; }
    virtual void setLevelDifficulty(int level, int value) { (void)level, (void)value; }
    virtual bool areTrapsAllowed(int level) const
    {
        (void)level;
        return false;
    }
    virtual bool isSecretLevel(int level) const
    {
        (void)level;
        return false;
    }
    // What a joining character is held against: the two numbers that name
    // this world (its size entry's id and its seed), the lives and the status
    // effects its adventure gives every player, and the levels of the
    // per-gate known-gate list (four entries per gated area, walking each
    // section upwards; the i-th entry is of difficulty i % 4).
    virtual int getWorldSizeId() const { return -1; }
    virtual uint32_t getWorldSeed() const { return 0; }
    virtual int getLivesForWorld() const { return 1; }
    virtual void getPlayerStatusEffects(Array<String>& out) const { out.clear(); }
    virtual void getCarriedGateLevels(Array<int>& out) const { out.clear(); }
    // The unlocks a player is given when the world is won.
    virtual void getWinUnlocks(Array<String>& out) const { out.clear(); }
    // A won world's score: the factor for the game time it took, and the
    // number of secrets that finding them all takes.
    virtual float getTimeScoreMult(const Time& gameTime) const
    {
        (void)gameTime;
        return 1.0f;
    }
    virtual int getSecretCount() const { return 0; }
    // Whether this is a world of areas built from the definitions; the quiet
    // stand-ins and a test's own levels are not, and the few callers whose
    // answer differs there ask this first.
    virtual bool hasAreas() const { return false; }
};

// What the game hears from no world at all: no levels, nothing blocked,
// Normal difficulty. A test derives from it to answer one question.
class QuietWorld : public WorldAccess {
public:
    int getLevelCount() const override { return 0; }
    bool isLevelLoaded(int) const override { return false; }
    bool canBePurged(int) const override { return false; }
    int getLevelDifficulty(int) const override { return 0; }
    Position getRandomOpenPosition(int) const override { return Position(); }
    String getLevelName(int) const override { return String(); }
    bool isPositionBlocked(const Position&) const override { return false; }
    bool isPositionSightBlocked(const Position&) const override { return false; }
    bool isAreaBlocked(const Position&, float) const override { return false; }
    void removeViewer(int) override {}
};

// The world the running game asks, for the shared rules below the game that
// depend on it (a monster type's level range by the world's difficulty, the
// start position of level 0). The game installs its lookup when it is made;
// until then, and when the lookup finds nothing, the quiet world answers.
WorldAccess& runningWorldAccess();
WorldAccess& quietWorldAccess();
void setRunningWorldLookup(WorldAccess* (*lookup)());

// Animation data of a model, read from the model's file without drawing.
struct AnimationInfo {
    String name;
    int numFrames = 0;
    float fps = 0.0f;
    bool matchMoveSpeed = false;
    bool matchAttackSpeed = false;
    bool matchSkillSpeed = false;
    // Root-motion distance per second.
    float moveSpeed = 0.0f;

    // Frames per second that make the whole animation last seconds; the own
    // fps when seconds is not positive.
    float getFpsForDuration(float seconds) const
    {
        return seconds > 0.0f && numFrames > 0 ? float(numFrames) / seconds : fps;
    }
};

class ModelCatalog {
public:
    virtual ~ModelCatalog() = default;
    // Whether the model behind the handle has finished loading.
    virtual bool isLoaded(int handle) const = 0;
    virtual int getAnimationCount(int handle) const = 0;
    // Null for an index outside the model's animations.
    virtual const AnimationInfo* getAnimation(int handle, int index) const = 0;
    // A random one among the model's animations of that name, -1 when none.
    virtual int findRandomAnimation(int handle, const String& name) const = 0;
    // A bone index, or the bone count plus a tag index; -1 when neither.
    virtual int findBoneOrTag(int handle, const String& name) const = 0;
    virtual bool blocksSight(int handle) const = 0;
    virtual bool isDetailModel(int handle) const = 0;
    // The frame of a named marker of an animation (0 when none), and its time at fps.
    virtual int findCommandFrame(int handle, int animation, const String& marker) const = 0;
    virtual float getCommandTime(int handle, int animation, const String& marker, float fps) const = 0;
};
