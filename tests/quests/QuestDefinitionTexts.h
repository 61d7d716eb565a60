#pragma once
// The quest definition texts the quest tests and the quest benchmark share: a
// hunt of mire shamblers that nobody in the world gives, waits for or marks
// as solved, so that a test sees only the quests it makes. The texts are in
// the database's own format, each key on a line of its own.

#include <string>

namespace quellmoor_test {

// The first keys of a hunt: kill count mire shamblers.
inline std::string huntKeys(long long count)
{
    return "    Type Quest\n"
           "    QuestType KillMonsters\n"
           "    Count " +
           std::to_string(count) +
           "\n"
           "    DefaultMonster MonsterMireShambler\n";
}

// No NPC gives the quest or needs it, none is returned to but the one of
// returnNpcType, and it sets no solved bit. A quest without these keys names
// no NPC type at all.
inline std::string unclaimedKeys(const char* returnNpcType = "None")
{
    return std::string("    NpcReward None\n"
                       "    NeedNpcType None\n"
                       "    ReturnNpcType ") +
           returnNpcType +
           "\n"
           "    QuestSolvedBit -1\n"
           "    QuestSolvedBitExact -1\n";
}

// A whole entry from its name to its closing brace: a hunt on a world level
// that may stand more than once, then ownKeys (whole lines).
inline std::string huntEntry(const char* name, long long count, const char* returnNpcType = "None",
                             const std::string& ownKeys = std::string())
{
    return std::string(name) + "\n{\n" + huntKeys(count) +
           "    HasWorldLevel 1\n"
           "    DuplicatesAllowed 1\n" +
           unclaimedKeys(returnNpcType) + ownKeys + "}";
}

}  // namespace quellmoor_test
