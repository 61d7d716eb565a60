// The player entering a world: prepared for a world it has not played, the
// effects every character carries, and the move into a new world built
// around the players already in the game.

#include <algorithm>
#include <cstdint>

#include "covenants/PlayerCovenant.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "game/ServerContext.h"
#include "rules/CharacterClass.h"
#include "skills/SkillBase.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillListBase.h"

namespace {
// Far below the integer limit, so the lives stat stays safe to add to.
constexpr int64_t maxLivesFromSkills = 1 << 24;
}  // namespace

void Player::prepareForWorld()
{
    for (QuestRecord& quest : quests)
        quest.clear();
    resurrect(false);
    if (!isDead())
        health = maxHealth;
    applyStandardEffects();
    if (characterClass && characterClass->CanRegenPower)
        stats.setStat(int(CharacterStat::Power), getStat(CharacterStat::MaxPower));
    if (PlayerCovenant* own = getPlayerCovenant())
        own->resetForNewWorld();
    removeLinkedItemsFromBags();
    for (int i = 0; skills && i < skills->getNumSkills(); ++i) {
        SkillBase* skill = skills->getSkill(i);
        const SkillDefinition* definition = skill ? skill->getDefinition() : nullptr;
        if (!definition)
            continue;
        if (definition->Passive) {
            // A passive skill's lives at its level: its value plus the per-level value for each level above 1.
            const int lives = int(CharacterStat::Lives);
            const SkillDefinition* perLevel = definition->getPerLevel();
            const int64_t extra =
                int64_t(definition->StatChange.getStat(lives)) +
                (perLevel ? int64_t(perLevel->StatChange.getStat(lives)) * (int64_t(skill->getLevel(false)) - 1) : 0);
            if (extra > 0)
                stats.addStat(lives, int(std::min<int64_t>(extra, maxLivesFromSkills)), 0);
        }
        skill->clearReuseTimer();
    }
    inventoryChanged();
}

void Player::applyStandardEffects()
{
    endAllStatusEffects();
    playAnimation("idle", AnimationPriority::Idle, AnimationPlayMode::Loop, true, false);
    addStatusEffectByName("StatusEffectBasicRegen", this, 1);
    Array<String> adventureEffects;
    ServerContext* server = ServerContext::running();
    if (const WorldAccess* layout = &server->world())
        layout->getPlayerStatusEffects(adventureEffects);
    Database* database = Database::instance();
    for (const String& effect : adventureEffects)
        if (DatabaseEntry* entry = database ? database->getEntry(effect) : nullptr)
            addStatusEffect(entry, this, 1);
}

void Player::moveToNextWorld()
{
    reset();
    ServerContext* server = ServerContext::running();
    const WorldAccess* layout = &server->world();
    const int levels = layout ? layout->getLevelCount() : 0;
    visitedLevels.clear();
    visitedLevels.resize(levels, false);
    prepareForWorld();
    setPlayerFlag(PlayerFlag::TeleportStone, true);
    // The per-level marks of the world left mean nothing here; the carried
    // per-gate states cross into the new world's lists.
    carryGatesIntoWorld();
    if (layout)
        warpTo(Position(0, layout->getAreaPosition(0, String())));
}
