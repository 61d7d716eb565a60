#pragma once
// A new world for an adventure, or a saved one, brought to the state in which
// the tick can run it: the layout, the world modifiers of the chosen options,
// the gates, the stashes, the town's people and the announcement; the restart
// that builds a fresh world around the players already in the game; the
// secret chests placed as levels load. The active world modifiers are kept
// here: the town (TownLife.h) reads the same list, the world file writes it.

#include <cstdint>

#include "foundation/BitArray.h"
#include "foundation/Containers.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"

class Actor;
class Covenant;
class Entity;
class Game;
class MonsterType;
class WorldModifier;
struct ServerContext;

class WorldCreation {
public:
    WorldCreation(Game& game, ServerContext& serverContext) : owner(game), context(serverContext) {}
    WorldCreation(const WorldCreation&) = delete;
    WorldCreation& operator=(const WorldCreation&) = delete;

    // The adventure: a new world (or the named world file loaded), its town
    // and the announcement of a named adventure.
    void startAdventure(bool load, int covenantStartingLevel, int covenantDifficultyLevel, int worldDifficulty,
                        int numCovenants, const String& adventureName, const String& worldFileName,
                        int monsterStartingLevel);
    // Nothing when a world is already made.
    void createWorld(int covenantStartingLevel, int covenantDifficultyLevel, int worldDifficulty, int numCovenants,
                     const String& adventureName, int monsterStartingLevel);
    void restartWithPlayers(int covenantStartingLevel, int covenantDifficultyLevel, int worldDifficulty,
                            int numCovenants, int monsterStartingLevel);
    // The two halves of a restart around the players: out of the table before
    // the reset, back in after it (a player without room is dropped).
    Array<Entity*> takePlayersOut();
    void readdPlayers(const Array<Entity*>& kept);

    // The options' names and bounds.
    static String getWorldSizeName(int worldSize);
    static String getPaceModifierName(int worldPace);
    static String getNpcPaceModifierName(int worldNpcPace);
    static int clampMonsterStartingLevel(int level);
    int chooseAiCovenantCount(int requested) const;

    // The town's people: every slot drawn, one slot filled, one NPC made.
    void createTownNpcs();
    Actor* createTownNpc(int slot, MonsterType* monsterType);
    Actor* spawnTownNpc(NpcType type, int slot, MonsterType* monsterType);
    void levelTownNpcsTo(int level);
    void marryHouseMates();

    // Gates, stashes and the secret chest of a level.
    void placeGates();
    void placeStashes();
    String getSecretChestName(int levelIndex) const;
    void placeSecretChest(int levelIndex);

    // The active world modifiers, owned, in list order. Adding never applies:
    // the whole list is applied once, so a new world and its reloaded copy agree.
    WorldModifier* addWorldModifier(const String& name);
    void applyWorldModifiers();
    void clearWorldModifiers();
    // The first active modifier of the entry is taken off the world and deleted.
    void removeWorldModifier(const String& name);
    bool modifiersListNpcType(NpcType type) const;
    const Array<WorldModifier*>& getWorldModifiers() const { return worldModifiers; }
    // The ones the player's options switch on ("WorldModifier_<name>").
    void addUserWorldModifiers();

    // The computer-run covenants the world was made with.
    int32_t numAiCovenants = 0;
    // The levels whose secret chest stands; sized with the level records.
    BitArray secretChestPlaced;

private:
    Game& owner;
    ServerContext& context;
    Array<WorldModifier*> worldModifiers;
    // Between the halves of a restart: each kept player's covenant, in the
    // order of the kept players (null for none), owned here until readded.
    Array<Covenant*> keptPlayerCovenants;
};
