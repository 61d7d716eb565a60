#pragma once
// The world's named quantities that world modifiers scale or shift, and the
// change one modifier gives one of them. The world's tuning applies the
// active modifiers' changes (WorldTuning::getModifiedNumber).

#include <cstdint>

// Rows of five, so a saved or typed number reads off the table.
// clang-format off
enum class ModifiedNumberType : int32_t {
    WeatherFront, MonsterIdleSound, GroundTraps, Quests, Events,
    TownAttack = 5, Gargoyles, ObjectTraps, Locks, Money,
    Chests = 10, Objects, Lightning, Tornado, EntityLighting,
    WorldLighting = 15, CursedItemTries, QuestEventTime, RespawnTime, Experience,
    Monsters = 20, MonsterRarity, StartingQuests, NpcKilledReputationChange, QuestFailedReputationChange,
    BaseAggressionRange = 25, NpcMoney, BanishReputation, AmbientCreatureChance, PositiveReputationChange,
    ReputationFight = 30, ActivityTime,
};
// clang-format on
inline constexpr int modifiedNumberTypeCount = 32;

// The multiplier bonus and additive change one world modifier gives a number.
struct ModifiedNumber {
    float multBonus = 0.0f;
    float change = 0.0f;

    // The value scaled by the bonus, then changed.
    float applyTo(float value) const;
};
