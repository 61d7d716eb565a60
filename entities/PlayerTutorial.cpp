// The tutorial a player new to the game is led through by the town's tutor:
// its quests are those returned to the tutor, and the player's flag keeps
// whether it is done.

#include "entities/Player.h"
#include "foundation/Database.h"
#include "game/Game.h"
#include "game/ServerContext.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestRecord.h"
#include "rules/GameRules.h"

namespace {

bool isTutorialQuest(const QuestRecord& record)
{
    if (!record.isValid())
        return false;
    const Database* database = Database::instance();
    const GameRules* rules = GameRules::instance();
    const DatabaseEntry* entry = database ? database->getEntryById(record.definitionId) : nullptr;
    const QuestDefinition* definition = entry && rules ? rules->getQuestDefinitionOfEntry(entry) : nullptr;
    return definition && definition->ReturnNpcType == NpcType::Tutor;
}

void clearHeldTutorialQuests(QuestRecord (&quests)[Player::questSlotCount])
{
    for (QuestRecord& record : quests)
        if (isTutorialQuest(record))
            record.clear();
}

}  // namespace

void Player::finishTutorial(bool skipped)
{
    Game* game = Game::instance();
    ServerContext* server = ServerContext::running();
    if (skipped) {
        server->messages.sendMessage(this, "$$TutorialSkipped$$", 2, true);
        clearHeldTutorialQuests(quests);
    } else {
        server->messages.sendMessage(this, "$$TutorialFinished$$", 2, true);
    }
    game->endTutorial(skipped);
    setPlayerFlag(PlayerFlag::TutorialFinished, true);
}

void Player::restartTutorial()
{
    Game* game = Game::instance();
    clearHeldTutorialQuests(quests);
    game->endTutorial(true);
    setPlayerFlag(PlayerFlag::TutorialFinished, false);
    ServerContext::running()->questBoard.createQuestOfType(QuestType::TutorialEquipWeapon, nullptr, -1);
}
