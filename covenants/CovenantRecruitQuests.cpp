// The recruit quest as the computer-run covenants see it: each keeps a copy
// of the world's current one while it lasts and forgets it when it ends.

#include "covenants/CovenantMind.h"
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
