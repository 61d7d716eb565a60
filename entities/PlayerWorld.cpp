// The player entering a world: prepared for a world it has not played, the
// effects every character carries, and the move into a new world built
// around the players already in the game.

#include "entities/Player.h"
#include "foundation/Database.h"
#include "game/Game.h"
#include "rules/CharacterClass.h"
#include "skills/SkillBase.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillListBase.h"
#include "world/World.h"

void Player::prepareForWorld()
{
    // LATER(quests): the six quest slots are cleared.
    resurrect(false);
    if (!isDead())
        health = maxHealth;
    applyStandardEffects();
    if (characterClass && characterClass->CanRegenPower)
        stats.setStat(int(CharacterStat::Power), getStat(CharacterStat::MaxPower));
    // LATER(covenants): the player's covenant is reset for the world.
    removeLinkedItemsFromBags();
    if (skills) {
        for (int i = 0; i < skills->getNumSkills(); ++i) {
            SkillBase* skill = skills->getSkill(i);
            const SkillDefinition* definition = skill ? skill->getDefinition() : nullptr;
            if (!definition)
                continue;
            // A passive skill's extra lives come back with every world.
            if (definition->Passive) {
                const int lives = definition->getStatChange(skill->getLevel(false), CharacterStat::Lives);
                if (lives > 0)
                    stats.changeStat(int(CharacterStat::Lives), lives);
            }
            skill->clearReuseTimer();
        }
    }
    inventoryChanged();
}

void Player::applyStandardEffects()
{
    endAllStatusEffects();
    playAnimation("idle", AnimationPriority::Idle, AnimationPlayMode::Loop, true, false);
    addStatusEffectByName("StatusEffectBasicRegen", this, 1);
    const World* layout = World::instance();
    Database* database = Database::instance();
    if (!layout || !database)
        return;
    for (int i = 0; i < layout->getNumPlayerStatusEffects(); ++i)
        if (DatabaseEntry* entry = database->getEntry(layout->getPlayerStatusEffect(i)))
            addStatusEffect(entry, this, 1);
}

void Player::moveToNextWorld()
{
    // LATER(known gates): the carried per-gate states cross into the new
    // world's lists; the per-level marks kept until then mean nothing there.
    reset();
    Game* game = Game::instance();
    const WorldAccess* layout = game ? game->getWorld() : nullptr;
    const int levels = layout ? layout->getLevelCount() : 0;
    visitedLevels.clear();
    visitedLevels.resize(levels, false);
    prepareForWorld();
    setPlayerFlag(PlayerFlag::TeleportStone, true);
    knownGateLevels.clear();
    knownGateLevels.resize(levels, false);
    if (layout)
        warpTo(Position(0, layout->getAreaPosition(0, String())));
}
