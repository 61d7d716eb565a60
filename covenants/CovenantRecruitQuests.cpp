// The recruit quest as the computer-run covenants see it: each keeps a copy
// of the world's current one while it lasts and forgets it when it ends.

#include "covenants/CovenantMind.h"
#include "game/Game.h"
#include "quests/Quest.h"

void ActorCovenant::copyRecruitQuest(const Quest* quest)
{
    if (quest)
        quest->copyToRecord(recruitQuest);
    else
        recruitQuest.clear();
}

void ActorCovenant::clearRecruitQuest()
{
    recruitQuest.clear();
}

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
