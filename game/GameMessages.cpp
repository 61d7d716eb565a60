#include "game/Game.h"
#include "world/spawn/WorldModifier.h"

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Entity.h"
#include "entities/Player.h"
#include "foundation/ColorSystem.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"

void Game::announceWorldModifiers()
{
    GameRules* rules = GameRules::instance();
    String townName = getWorld()->getLevelName(0);
    // A line is a translation key taking the town's name, or (with a space
    // in it, which no key has) the text itself.
    String opening = rules->getRandomStartGameText();
    if (!opening.empty()) {
        if (static_cast<const std::string&>(opening).find(' ') == std::string::npos)
            opening = LocSystem::buildKey(opening, "%s", townName.c_str());
        messages.broadcastMessage(opening, 3, true);
    }
    String known;
    for (const WorldModifier* modifier : worldModifiers) {
        const String name = modifier->getEntry() ? modifier->getEntry()->getString("Name") : String();
        if (modifier->isSecret() || name.empty())
            continue;
        if (!known.empty())
            known += ", ";
        known += name;
    }
    messages.broadcastMessage(
        String("$$KnownWorldModifiers$$: ") + (known.empty() ? String("$$NoKnownWorldModifiers$$") : known), 3, true);
}

void Game::announcePlayerLeft(Entity* player)
{
    if (!player)
        return;
    messages.broadcastMessage(LocSystem::buildKey("PlayerLeftGame", "%s", player->name.c_str()), 7, true);
}

namespace {

bool isRareKiller(const Actor* killer)
{
    const MonsterRarity rarity = killer->getRarity();
    return rarity == MonsterRarity::Unique || rarity == MonsterRarity::Legend || rarity == MonsterRarity::Boss;
}

}  // namespace

void Game::announcePlayerDeath(Entity* player, Entity* killer)
{
    if (!player)
        return;
    const String playerName = getEntityDisplayName(player);
    const String levelName = getWorld() ? getWorld()->getLevelName(player->position.level) : String();
    const Actor* monster = Actor::cast(killer);
    const String typeName = monster && monster->getMonsterType() ? monster->getMonsterType()->Name : String();
    String line;
    if (monster && monster->isNpc())
        line = LocSystem::buildKey("PlayerXWasKilledByY", "%s %s %s", playerName.c_str(),
                                   getEntityDisplayName(monster).c_str(), levelName.c_str());
    else if (monster && isRareKiller(monster))
        line = LocSystem::buildKey("PlayerXWasKilledByY", "%s %s%s%s %s", playerName.c_str(),
                                   GameRules::instance()->getMonsterRarityColor(monster->getRarity()).c_str(),
                                   typeName.c_str(), ColorSystem::getColorCode(145).c_str(), levelName.c_str());
    else if (monster && !typeName.empty())
        line = LocSystem::buildKey("PlayerXWaskilledByAY", "%s %s %s", playerName.c_str(), typeName.c_str(),
                                   levelName.c_str());
    else
        line = LocSystem::buildKey("PlayerXHasDied", "%s %s", playerName.c_str(), levelName.c_str());
    messages.broadcastMessage(line, 3, true);
}

void Game::announceDeath(Actor* victim, Entity* killer, bool silent)
{
    if (!victim)
        return;
    notifyQuestsActorRemoved(victim, 2, nullptr);
    const String victimName = getEntityDisplayName(victim);
    const Actor* monster = Actor::cast(killer);
    const bool townKiller = monster && monster->isNpc();
    const String typeName = monster && monster->getMonsterType() ? monster->getMonsterType()->Name : String();
    const String rarityColour = monster ? GameRules::instance()->getMonsterRarityColor(monster->getRarity()) : String();
    const String plain = ColorSystem::getColorCode(145);

    if (!silent) {
        const bool known = (victim->getArchetype() && victim->getArchetype()->GivesQuests) ||
                           (victim->getMonsterType() && victim->getMonsterType()->Vendor);
        String line;
        if (!known) {
            line = LocSystem::buildKey("XWanderingRecruitHasDied", "%s", victimName.c_str());
        } else if (monster && monster != victim && !townKiller) {
            line = isRareKiller(monster)
                       ? LocSystem::buildKey("XWasKilledByY", "%s %s%s%s", victimName.c_str(), rarityColour.c_str(),
                                             typeName.c_str(), plain.c_str())
                       : LocSystem::buildKey("XWaskilledByAY", "%s %s", victimName.c_str(), typeName.c_str());
        } else if ((townKiller && monster != victim) || Player::cast(killer)) {
            // A town killer loses the bystanders' regard, as much as they cared for the victim.
            if (FactionSystem* factions = FactionSystem::instance(); factions && townKiller)
                factions->spreadNpcReputation(Actor::cast(killer), victim,
                                              GameRules::instance()->FightKillOthersReputationChange, 0.0f, true);
            line = LocSystem::buildKey("XWasKilledByY", "%s %s", victimName.c_str(),
                                       getEntityDisplayName(killer).c_str());
        } else {
            line = LocSystem::buildKey("XHasDied", "%s", victimName.c_str());
        }
        messages.broadcastMessage(line, 3, true);
    }

    // The town talks about a death by a creature: the victim's own kind first, then everyone.
    if (monster && !typeName.empty()) {
        const NpcType kind = victim->getNpcType();
        if (isRareKiller(monster)) {
            townChats.queueNpcEventChats(false, "NpcKilledByUniqueMonster",
                                         formatString("%s%s%s", rarityColour.c_str(), typeName.c_str(), plain.c_str()),
                                         kind, nullptr);
            townChats.queueNpcEventChats(false, "OtherNpcKilledByUniqueMonster",
                                         formatString("%s %s%s%s", victimName.c_str(), rarityColour.c_str(),
                                                      typeName.c_str(), plain.c_str()),
                                         NpcType::None, nullptr);
        } else {
            townChats.queueNpcEventChats(false, "NpcKilledByNormalMonster", typeName, kind, nullptr);
            townChats.queueNpcEventChats(false, "OtherNpcKilledByNormalMonster",
                                         formatString("%s %s", victimName.c_str(), typeName.c_str()), NpcType::None,
                                         nullptr);
        }
    }
    if (const GameRules* rules = GameRules::instance())
        town.changeHappiness(victim, rules->NpcKilledHappinessChangeFamily, rules->NpcKilledHappinessChangeFriendsMult,
                             rules->NpcKilledHappinessChangeInView);
    if (FactionSystem* factions = FactionSystem::instance())
        factions->markNpcGone(victim, NpcRelationship::Died);
}
