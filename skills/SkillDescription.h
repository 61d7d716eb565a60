#pragma once
// The tooltip of a skill: name and level, description, passive marker, what
// it costs and needs, its targets and range, its state requirements and
// attribute bonus, the effects at the current and the next level and the
// cost of the next point. Translation placeholders and colour codes; the
// text is translated where it is shown.

#include "foundation/String.h"

class CharacterClass;
class SkillDefinition;
class Stats;

// The whole tooltip for the skill level the stats hold at levelStat.
void appendSkillDescription(const SkillDefinition& skill, const Stats& stats, const CharacterClass* characterClass,
                            int levelStat, bool noMoney, String& text);
// The effect lines at one level.
void appendSkillLevelEffects(const SkillDefinition& skill, int level, const Stats& stats,
                             const CharacterClass* characterClass, String& text);
// The cost of the next point; nothing once the skill is at its top level.
void appendSkillIncreaseCostText(const SkillDefinition& skill, const Stats& stats, int levelStat, bool noMoney,
                                 String& text);
