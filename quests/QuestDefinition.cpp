/*
 * Fills a QuestDefinition from its database entry by means of one table that pairs keys with
 * fields or reader functions. The table is built on the first load and shared by later ones; load
 * passes it to readKeyTable together with the entry. Plain keys come from the macro lists in the
 * header, so a key added to a list there is declared and read without a change here. Keys that
 * need a name lookup, a special default or several sub-keys have their own readers.
 */
#include "quests/QuestDefinition.h"

#include <cstdio>

#include "foundation/DatabaseEntry.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"

namespace {

using Row = KeyRow<QuestDefinition>;

void readQuestType(QuestDefinition& quest, const DatabaseEntry& entry, const String& key)
{
    // An absent or unknown name is reported and gives None.
    quest.questType = questTypeNames().nameToNum(entry.getString(key));
}

// The field is a template argument because a row's reader has no parameter for it; three rows
// share this one body.
template <NpcType QuestDefinition::*Member>
void readNpcType(QuestDefinition& quest, const DatabaseEntry& entry, const String& key)
{
    quest.*Member = npcTypeNames().nameToNum(entry.getString(key));
}

void readItemRarity(QuestDefinition& quest, const DatabaseEntry& entry, const String& key)
{
    // Absent is Normal without a report; only a name that is given is looked up.
    const String& name = entry.getString(key);
    quest.MinItemRarity = name.empty() ? ItemRarity::Normal : itemRarityFromName(name);
}

void readRequiredDifficulty(QuestDefinition& quest, const DatabaseEntry& entry, const String& key)
{
    const String& name = entry.getString(key);
    // An empty name becomes the value that canStart takes as no restriction. Any other is stored
    // as a number, to be compared with the world's difficulty.
    quest.RequiredDifficulty = name.empty() ? QuestDefinition::noRequiredDifficulty
                                            : int(worldDifficultyLevelFromName(name));
}

void readMonsterTypeName(QuestDefinition& quest, const DatabaseEntry& entry, const String& key)
{
    quest.MonsterTypeName = entry.getString(key);
}

// One row serves twelve keys, three for each of four answers, so the row's own key is ignored. For
// n = 2 the first key read is "OnAnswer2QuestName".
void readAnswerTables(QuestDefinition& quest, const DatabaseEntry& entry, const String&)
{
    // The longest key, "OnAnswer0QuestOnlyOne", takes 21 characters and the terminator, well
    // within 48.
    char key[48];
    for (int n = 0; n < QuestDefinition::answerCount; ++n) {
        std::snprintf(key, sizeof key, "OnAnswer%dQuestName", n);
        entry.getValues(key, quest.OnAnswerQuestName[size_t(n)], true, true);
        std::snprintf(key, sizeof key, "OnAnswer%dQuestChance", n);
        entry.getFloatValues(key, quest.OnAnswerQuestChance[size_t(n)], true, true);
        std::snprintf(key, sizeof key, "OnAnswer%dQuestOnlyOne", n);
        quest.OnAnswerQuestOnlyOne[size_t(n)] = entry.getBool(key);
    }
}

void readFloatList(Array<float>& list, const DatabaseEntry& entry, const String& key)
{
    entry.getFloatValues(key, list, true, true);
}

#define QUEST_FLOAT_LIST_READER(name)                                                                                  \
    void read##name(QuestDefinition& quest, const DatabaseEntry& entry, const String& key)                             \
    {                                                                                                                  \
        readFloatList(quest.name, entry, key);                                                                         \
    }
// Makes one reader per key, such as readOnFailQuestChance. The rows below paste the same names
// together, so both must expand the same list.
QUEST_FLOAT_LIST_KEYS(QUEST_FLOAT_LIST_READER)
#undef QUEST_FLOAT_LIST_READER

const Array<Row>& rows()
{
    // A function-local static is initialised once, on the first call, so the rows are not rebuilt
    // for each definition.
    static const Array<Row> table = [] {
        Array<Row> r;
        r.push_back({"QuestType", &readQuestType});
        r.push_back({"NpcReward", &readNpcType<&QuestDefinition::NpcReward>});
        r.push_back({"ReturnNpcType", &readNpcType<&QuestDefinition::ReturnNpcType>});
        r.push_back({"NeedNpcType", &readNpcType<&QuestDefinition::NeedNpcType>});
        r.push_back({"MinItemRarity", &readItemRarity});
        r.push_back({"RequiredDifficulty", &readRequiredDifficulty});
        r.push_back({"MonsterType", &readMonsterTypeName});
        r.push_back({"OnAnswerQuest", &readAnswerTables});
// Turns a name into its key text and its member pointer: MinTime becomes {"MinTime",
// &QuestDefinition::MinTime}.
#define QUEST_ROW(name) r.push_back({#name, &QuestDefinition::name});
        QUEST_FLOAT_KEYS(QUEST_ROW)
        QUEST_INT_KEYS(QUEST_ROW)
        QUEST_FLAG_KEYS(QUEST_ROW)
        QUEST_TEXT_KEYS(QUEST_ROW)
        QUEST_ENTRY_KEYS(QUEST_ROW)
#undef QUEST_ROW
#define QUEST_LIST_ROW(name) r.push_back({#name, &QuestDefinition::name, KeyKind::TextListIfNone});
        QUEST_TEXT_LIST_KEYS(QUEST_LIST_ROW)
#undef QUEST_LIST_ROW
#define QUEST_FLOAT_LIST_ROW(name) r.push_back({#name, &read##name});
        QUEST_FLOAT_LIST_KEYS(QUEST_FLOAT_LIST_ROW)
#undef QUEST_FLOAT_LIST_ROW
        return r;
    }();
    return table;
}

}  // namespace

void QuestDefinition::load(DatabaseEntry* entry)
{
    // With no entry nothing is read.
    if (entry)
        readKeyTable(*this, *entry, rows());
}
