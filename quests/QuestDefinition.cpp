#include "quests/QuestDefinition.h"

#include "foundation/DatabaseEntry.h"
#include "rules/GameRules.h"

void QuestDefinition::load(DatabaseEntry* entry)
{
    if (!entry) {
        questType = QuestType::None;
        RandomQuestChance = RandomEventChance = VariantChance = 0.0f;
        return;
    }
    const int type = entry->getInt("QuestType");
    questType = type >= 0 && type < questTypeCount ? QuestType(type) : QuestType::None;
    RandomQuestChance = entry->getFloat("RandomQuestChance");
    RandomEventChance = entry->getFloat("RandomEventChance");
    VariantChance = entry->getFloat("VariantChance");
}
