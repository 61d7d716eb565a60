#pragma once
// How an adventure ends: the win and loss tests the tick asks, the win (its
// text, the reward chests, each player's end of the game), the confirmation
// step the rules may ask for, the loss, the town saved, a covenant's fallen
// town, the record of the adventure that the victory text quotes, cleared
// levels and the unlocks the world gives. The Game owns it and keeps its
// state in the world file; the entities and quests reach it through the
// ServerContext.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/Stats.h"
#include "foundation/String.h"

class Actor;
class Covenant;
class CovenantRegistry;
class Entity;
class Game;
class QuestBoard;
class ServerMessages;

class Victory {
public:
    Victory(Game& game, const Array<Entity*>& playerList, ServerMessages& serverMessages, CovenantRegistry& registry,
            QuestBoard& questBoard)
        : owner(game), players(playerList), messages(serverMessages), covenants(registry), board(questBoard)
    {
        winConfirmTimer.setRegistered();
    }
    Victory(const Victory&) = delete;
    Victory& operator=(const Victory&) = delete;

    // A new world: no end, no record, no unlocks.
    void reset();
    // The tick's tests, after the clock: a win (or its confirmation step and
    // the town saved), an allied victory offered, a loss. The tick runs the
    // confirmation timer itself, at its start.
    void checkEnd();

    // The tests.
    bool checkWinConditions(bool ignorePending) const;
    bool checkAlliedVictory() const;
    bool checkLossConditions() const;
    bool isGameLost() const;
    bool isWinConfirmed() const;
    // The adventure is over and stands still for a lone local player.
    bool isHaltedAtEnd() const;

    // The loss, the win and its confirmation.
    void loseGame();
    void onlyHopeLost(Entity* player);
    void winGame(bool full);
    void confirmWin();
    void handleConfirmWin(Entity* player);
    void handleAlliedVictoryAccept();
    void townSaved();
    // A reward chest of the entry and level at a free spot near the place,
    // searched within the rings (-1: a block's width); null when none stands.
    Entity* placeRewardChest(const String& entryName, int level, const Position& near, int rings = -1);
    // A covenant's town has fallen: its news, and the destroyer's influence and reward chest.
    void townDestroyed(Covenant* destroyed, Covenant* destroyer);
    // Every computer-run covenant among the first numAiCovenants is destroyed, without news.
    void eliminateAiCovenants();

    // The record and cleared levels.
    void recordKill(Actor* actor);
    bool countsForLevelClear(const Entity* entity) const;
    bool isLevelClearedNow(int levelIndex) const;

    // The unlocks the world gives its players; an empty name or a repeat adds nothing.
    const String& getUnlock(int index) const;
    int getNumUnlocks() const { return unlocks.count(); }
    void addUnlock(const String& name);

    // The end of the adventure (kept in the world file, but the confirmation step).
    bool adventureOver = false;
    bool townSavedGiven = false;
    bool alliedVictoryOffered = false;
    bool adventureWon = false;
    bool adventureLost = false;
    bool winPending = false;
    bool winConfirmed = false;
    Timer winConfirmTimer;
    Array<String> unlocks;
    // The record of the adventure that the victory text quotes.
    int32_t hardestQuestScore = -1;
    String hardestQuestTitle;
    int32_t toughestKillScore = -1;
    String toughestKillName;
    int32_t questsSolved = 0;
    int32_t questsFailed = 0;
    int32_t questsFailedFlagged = 0;
    int32_t townNpcsLost = 0;

private:
    Game& owner;
    const Array<Entity*>& players;
    ServerMessages& messages;
    CovenantRegistry& covenants;
    QuestBoard& board;
};
