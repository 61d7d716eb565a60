#pragma once
// The definition of a quest (database entry type Quest). Least form: the
// keys the game rules draw and search by; the quest system fills in the rest.

#include "foundation/SimpleData.h"

enum class QuestType : int;

class QuestDefinition : public SimpleData {
public:
    QuestDefinition() = default;

    void load(DatabaseEntry* entry) override;

    QuestType getQuestType() const { return questType; }

    float RandomQuestChance = 0.0f;
    float RandomEventChance = 0.0f;
    float VariantChance = 0.0f;

private:
    QuestType questType{};  // "QuestType", an int
};
