#pragma once
// The pieces that the set-up rules of the quest types share, and the rules
// that need the factions, the victims or the covenants (QuestSetUpWorld.cpp).
// Every rule that cannot be met sets the quest's cancelled flag and returns.

#include "foundation/Containers.h"
#include "foundation/String.h"

class Entity;
class MonsterArchetype;
class MonsterType;
class Quest;
class QuestBase;
class QuestDefinition;

namespace quest_setup {

// A random ordinary monster type of the quest level; null when the level has none.
MonsterType* randomLevelType(int level);
MonsterType* namedType(const String& name);
// 6 (legend) when the legend chance wins its draw, else 5 (unique).
int rollRarity(const QuestDefinition& def);
// A random unique (rarity 5) or legend (6) type of the quest's level range
// that no open quest targets; null when there is none.
MonsterType* randomRareCandidate(const Quest& quest, int rarity);
const MonsterArchetype* archetypeOf(const MonsterType* type);
// The faction index of the type; -1 when it has none or no faction system runs.
int factionOf(const MonsterType* type);
// The reputation between the factions of two monster types; 50 when either has none.
float typeReputation(const MonsterType* a, const MonsterType* b);
float maxDislike();
// An actor's monster type, a unique, legend or boss type giving its base entry's type; null for anything else.
MonsterType* monsterTypeOfEntity(Entity* entity);
// Ends the war between the two types' factions; false when they were not at war.
bool makePeaceBetween(const MonsterType* a, const MonsterType* b);

void setUpWar(Quest& quest, QuestBase* parent, Entity* subject, Entity* second);
void setUpTruce(Quest& quest, QuestBase* parent);
void setUpMonsterQuest(Quest& quest, QuestBase* parent);
void setUpPlague(Quest& quest, QuestBase* parent);
void setUpMeeting(Quest& quest);
void setUpUprising(Quest& quest, QuestBase* parent, Entity* subject);
void setUpRevenge(Quest& quest, QuestBase* parent);
void setUpTownAttack(Quest& quest, QuestBase* parent);

}  // namespace quest_setup
