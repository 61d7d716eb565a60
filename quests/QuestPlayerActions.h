#pragma once
// What a player asks of the world's quests: the handlers of the server
// commands "acceptQuest", "declineQuest", "skipQuest", "solveQuest", "completeQuest"
// and "questAnswer". Every request comes from a client and is checked against the
// sender's own slots and purse first: a quest index the game does not have or
// the player does not hold, a slot outside the six, or a stake past the
// purse is refused and nothing changes.

class Actor;
class Entity;
class Player;
class Quest;

namespace QuestPlayerActions {

// The first slot holding a copy of the game's quest at the index; -1 when none.
int findHeldSlot(const Player* player, int questIndex);
// The copy taken, or null when refused (no such quest, already held, no free
// slot, or an unpaid stake).
Quest* acceptQuest(Player* player, int questIndex);
// slot is one of the player's six quest slots.
void declineQuest(Player* player, int slot);
void skipQuest(Player* player, int questIndex);
void completeQuest(Player* player, int questIndex, bool onlyClientSolvable);
// The first finished quest the player holds that its selected NPC takes back
// is solved: rewards, follow-ups, the copies handed in.
void solveQuest(Player* player);
// Every open quest hears the answer given to the player's selected NPC.
void answerQuestion(Player* player, int answer);
// The sender frees the person of the rescue or kidnapping quest about it,
// when no enemy watches.
void rescue(Player* player, Actor* npc);
// The person of an escort quest follows the sender, who takes the quest
// first when it does not hold it yet; false when refused.
bool escort(Player* player, Actor* npc);
// The first quest whose package the sender carries for this receiver takes
// it; with none the sender is told it has no package for it.
void delivery(Player* player, Actor* npc);
// The lying quest item goes to the first quest that counts it, the player's
// own quests first; false when none takes it.
bool takeQuestItem(Player* player, Entity* ground);
// Every finished quest the player holds is solved, as at a won game's end.
void solveCompletedQuests(Player* player);
// A leaving player declines every quest it holds.
void giveUpHeldQuests(Player* player);

}  // namespace QuestPlayerActions
