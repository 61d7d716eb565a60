/*
 * Works out what follows from a death: reputation, quest counts, level clearing, wars, respawns,
 * shared rewards, a killer's growth and the news lines. The methods are separate entry points over
 * the same players, quest board, messages and owner; among them only onActorKilled calls another,
 * changePlayersReputation. A kill therefore gets its full effect only when the caller makes each
 * call that applies. Random outcomes take their chances from the game rules or the victim, and a
 * chance of zero or less turns them off.
 */
#include "game/Kills.h"

#include <algorithm>
#include <cmath>

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/spawn/SpawnSystem.h"

// Applies the points to each player separately, so one player may gain a different amount from the
// next. Slots that do not hold a Sentient are skipped.
void Kills::changePlayersReputation(int points, int level, Entity* source)
{
    (void)source;
    if (points == 0)
        return;
    for (Entity* slot : players) {
        Sentient* player = Sentient::cast(slot);
        if (!player)
            continue;
        // What is reported is the change really made, not the points asked for, and a player whose
        // standing did not move gets no message. A plus sign is put before gains only.
        const int made = player->changeReputationPoints(points, level);
        if (made != 0)
            messages.sendToPlayer(player, formatString("dmg %d %s%s$$rp$$", player->entityNumber, made > 0 ? "+" : "",
                                                       LocSystem::formatNumber(made).c_str()));
    }
}

// Runs in stages, and the early returns matter: reputation and quests come first for every actor,
// then level clearing and wars for those outside a covenant, and last the respawn. A step added at
// the end is missed by every actor that leaves earlier.
void Kills::onActorKilled(Actor* actor, Entity* killer)
{
    if (!actor)
        return;
    const int level = actor->getStat(CharacterStat::Level);
    if (!actor->hasFactionEffect())
        changePlayersReputation(actor->getReputationChangeForKill(), level, actor);
    board.countKillForQuests(killer, actor);
    // The kill notice: the quests about a town person hear of its death
    // first, then every quest hears of the kill.
    if (actor->isNpc() && !actor->getCovenant() && actor->getNpcType() == NpcType::Normal && actor->getArchetype() &&
        actor->getArchetype()->GivesQuests)
        for (int i = 0; i < board.slots().count(); ++i)
            if (Quest* quest = board.getQuest(i))
                quest->onTownNpcDied(actor, QuestFailReason::NpcDied);
    // The count is read again on each pass and an empty slot yields null, so both tests are needed
    // while quests react to the kill.
    for (int i = 0; i < board.slots().count(); ++i)
        if (Quest* quest = board.getQuest(i))
            quest->onEntityKilled(actor, killer);
    if (const Actor* monster = Actor::cast(killer); monster && monster->getRarity() >= MonsterRarity::Unique)
        for (int i = 0; i < board.slots().count(); ++i)
            if (Quest* quest = board.getQuest(i))
                quest->countMonsterKill(killer);
    // Covenant members stop here: their deaths have counted for reputation and quests, but clear
    // no level, start no war and queue no respawn.
    if (actor->getCovenant())
        return;
    Victory& victory = owner.victory;
    // Recorded before the cleared test below, so that test runs with this kill already noted.
    victory.recordKill(actor);
    const int levelIndex = actor->position.level;
    // The level's own flag is tested first, so the reward is given once per level. The flag is set
    // only inside the inner test: if the first player slot holds no Sentient, the level stays
    // unmarked and a later counting kill tries again.
    if (!owner.isLevelCleared(levelIndex) && victory.countsForLevelClear(actor) &&
        victory.isLevelClearedNow(levelIndex))
        if (Sentient* first = Sentient::cast(owner.getContext().players.get(0))) {
            WorldAccess* world = owner.getWorld();
            // The announcement depends on experience really being gained, but the level is marked
            // cleared either way.
            if (first->addXp(world->getLevelDifficulty(levelIndex), 6, 1.0f) > 0)
                messages.broadcastMessage(
                    LocSystem::buildKey("LevelCleared", "%s", world->getLevelName(levelIndex).c_str()), 2, false);
            owner.setLevelCleared(levelIndex);
        }
    // A kill may start a war on the town, or one between monsters.
    const GameRules* chances = GameRules::instance();
    if (owner.isPlayerSide(killer)) {
        // The roll is won when the random number falls below the chance: at 0.25, a roll of 0.1
        // starts the war and 0.4 does not.
        const float chance = chances->MonsterKilledWarOnTownChance;
        if (chance > 0.0f && chance > Random::getFloat(1.0f, 0))
            board.createQuestAboutNamed("BaseQuestWarAgainstTown", actor);
    } else if (Actor::cast(killer)) {
        const float chance = chances->MonsterKilledMonsterWarChance;
        Database* database = Database::instance();
        if (chance > 0.0f && chance > Random::getFloat(1.0f, 0) && database)
            board.createQuestAbout(database->getEntry("BaseQuestWar"), actor, killer);
    }
    // Quest monsters and actors barred from respawning end here, after all their other effects
    // have been applied.
    if (actor->isQuestMonster() || actor->noRespawn || !actor->canRespawn())
        return;
    const Position& home = actor->getHomePosition();
    // The respawn is tied to the actor's home, not to where it died, so one lured to another level
    // still returns to its own. A home level of zero or below has no record and queues nothing.
    GameLevelData* record = home.level > 0 ? owner.getLevelData(home.level) : nullptr;
    const GameRules* rules = GameRules::instance();
    if (!record)
        return;
    const float time = owner.isPlayerSide(killer) ? rules->MonsterRespawnTimePlayerKilled : rules->MonsterRespawnTime;
    owner.queueRespawn(*record, home, time, true);
}

void Kills::giveMoneyToPlayers(int amount)
{
    const GameRules* rules = GameRules::instance();
    const int present = owner.getContext().players.count();
    // Rounded up, so no one loses a fraction: 100 among 3 players gives 34 each, 102 in all.
    // Without splitting, or with one player, each receives the full amount.
    if (rules->ShouldSplitGold && present > 1)
        amount = int(std::ceil(float(amount) / float(present)));
    for (Entity* slot : players)
        if (Sentient* player = Sentient::cast(slot))
            player->stats.addStat(int(CharacterStat::Money), amount, rules->MaxMoney);
}

// Every other player gets the whole amount, not a fraction of it. The one it came from gets
// nothing here.
void Kills::shareScore(Entity* from, int amount)
{
    if (!GameRules::instance()->ShouldShareScore)
        return;
    for (Entity* slot : players)
        if (Sentient* player = Sentient::cast(slot); player && slot != from)
            player->stats.changeStat(int(CharacterStat::Score), amount);
}

// Shares like shareScore, but hands the source level and kind on to addXp with the undivided
// amount.
void Kills::shareExperience(Entity* from, int sourceLevel, int kind, float amount)
{
    if (!GameRules::instance()->ShouldShareXP)
        return;
    for (Entity* slot : players)
        if (Sentient* player = Sentient::cast(slot); player && slot != from)
            player->addXp(sourceLevel, kind, amount);
}

// ---------------------------------------------------------------- a killer grows stronger

namespace {

String news(const char* key, const String& first, const String& second)
{
    return LocSystem::buildKey(key, "%s %s", first.c_str(), second.c_str());
}

}  // namespace

// A monster grows by being replaced: a stronger one of the same type and level is spawned, put in
// its place, and only then is the old one removed. Each return before that last step leaves the
// killer as it was.
void Kills::onMonsterKill(Entity* killerEntity, Entity* victimEntity)
{
    Actor* killer = Actor::cast(killerEntity);
    Sentient* victim = Sentient::cast(victimEntity);
    if (!killer || !victim)
        return;
    const MonsterRarity rarity = killer->getRarity();
    // The test relies on the order of the rarities. Unique and above only have the kill counted,
    // since they grow no further.
    if (rarity >= MonsterRarity::Unique) {
        for (int i = 0; i < board.slots().count(); ++i)
            if (Quest* quest = board.getQuest(i))
                quest->countMonsterKill(killer);
        return;
    }
    // The chance belongs to the victim, so who was killed decides how likely the killer is to
    // grow.
    const float chance = victim->getKillUpgradeChance();
    bool townNpc = false;
    // Compares the killer with each town slot by pointer; once a match is found, the remaining
    // slots are no longer looked up.
    for (int slot = 0; slot < owner.townNpcs.count(); ++slot)
        townNpc = townNpc || owner.getContext().town.npc(slot) == killer;
    if (killer->isPet() || townNpc || killer->isGargoyle() || killer->isInanimate() || killer->isQuestMonster())
        return;
    if (!(chance > 0.0f && chance > Random::getFloat(1.0f, 0)) || killer->hasStatusEffect("EnhancementNewUndead"))
        return;
    SpawnSystem* spawn = SpawnSystem::instance();
    if (!spawn)
        return;
    // Common and Uncommon rise to Rare or VeryRare, and those two rise to Unique or Legend. Any
    // other rarity still here, such as Normal, keeps the starting range of Common to Uncommon.
    MonsterRarity lowest = MonsterRarity::Common, highest = MonsterRarity::Uncommon;
    if (rarity == MonsterRarity::Common || rarity == MonsterRarity::Uncommon)
        lowest = MonsterRarity::Rare, highest = MonsterRarity::VeryRare;
    else if (rarity == MonsterRarity::Rare || rarity == MonsterRarity::VeryRare)
        lowest = MonsterRarity::Unique, highest = MonsterRarity::Legend;
    Actor* upgraded = SpawnedMonster::actorOf(
        spawn->spawnMonster(killer->position, killer->getMonsterType(), killer->getLevel(), lowest, highest));
    if (!upgraded)
        return;
    // A spawn asked for as Unique can come back lower. It is then thrown away and the killer kept,
    // or the elite news would announce a rise that did not happen.
    if (lowest == MonsterRarity::Unique && upgraded->getRarity() < MonsterRarity::Unique) {
        owner.removeEntity(upgraded, true);
        return;
    }
    // The newcomer takes over the killer's exact spot, grid cell and facing, so it appears to be
    // the same monster grown stronger.
    upgraded->setPosition(killer->position);
    upgraded->setGridPosition(killer->gridPosition);
    upgraded->setFacing(killer->getFacing());
    upgraded->setHidden(false);
    upgraded->clearGargoyleForm();
    const String killerName = ServerMessages::displayName(killer);
    const String victimName = ServerMessages::displayName(victim);
    if (rarity == MonsterRarity::Normal)
        messages.broadcastMessage(news("NormalMonsterUpgrade", killerName, victimName), 3, true);
    else if (rarity == MonsterRarity::Common || rarity == MonsterRarity::Uncommon)
        messages.broadcastMessage(news("ChampionMonsterUpgrade", killerName, victimName), 3, true);
    else
        messages.broadcastMessage(LocSystem::buildKey("EliteMonsterUpgrade", "%s %s %s", killerName.c_str(),
                                                      victimName.c_str(),
                                                      ServerMessages::displayName(upgraded).c_str()),
                                  3, true);
    // Must stay last, because the placing and the names above still read from the killer.
    owner.removeEntity(killer, false);
}

// ---------------------------------------------------------------- the news of a death

namespace {

// Names its rarities one by one instead of comparing by order, so a new rarity counts as rare only
// once it is added here.
bool isRareKiller(const Actor* killer)
{
    const MonsterRarity rarity = killer->getRarity();
    return rarity == MonsterRarity::Unique || rarity == MonsterRarity::Legend || rarity == MonsterRarity::Boss;
}

}  // namespace

// Picks the most telling line it can: a town person by name, a rare monster by its coloured type
// name, an ordinary one by plain type name. With no killer, or one without a type name, it says
// only that the player died.
void Kills::announcePlayerDeath(Entity* player, Entity* killer)
{
    if (!player)
        return;
    const String playerName = ServerMessages::displayName(player);
    const String levelName = owner.getWorld() ? owner.getWorld()->getLevelName(player->position.level) : String();
    const Actor* monster = Actor::cast(killer);
    const String typeName = monster && monster->getMonsterType() ? monster->getMonsterType()->Name : String();
    String line;
    if (monster && monster->isNpc())
        line = LocSystem::buildKey("PlayerXWasKilledByY", "%s %s %s", playerName.c_str(),
                                   ServerMessages::displayName(monster).c_str(), levelName.c_str());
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

// Silence holds back the news line and, with it, the reputation loss of a town killer. Quests,
// town talk, happiness and the factions are told of the death regardless.
void Kills::announceDeath(Actor* victim, Entity* killer, bool silent)
{
    if (!victim)
        return;
    owner.quests.actorRemoved(victim, 2, nullptr);
    const String victimName = ServerMessages::displayName(victim);
    const Actor* monster = Actor::cast(killer);
    const bool townKiller = monster && monster->isNpc();
    const String typeName = monster && monster->getMonsterType() ? monster->getMonsterType()->Name : String();
    const String rarityColour = monster ? GameRules::instance()->getMonsterRarityColor(monster->getRarity()) : String();
    const String plain = ColorSystem::getColorCode(145);

    if (!silent) {
        // Victims who neither give quests nor sell are reported as wandering recruits, whoever
        // killed them.
        const bool known = (victim->getArchetype() && victim->getArchetype()->GivesQuests) ||
                           (victim->getMonsterType() && victim->getMonsterType()->Vendor);
        String line;
        if (!known) {
            line = LocSystem::buildKey("XWanderingRecruitHasDied", "%s", victimName.c_str());
        } else if (monster && monster != victim && !townKiller) {
            // An actor listed as its own killer is kept out of this branch and the next, so it
            // ends with the plain line that it has died.
            line = isRareKiller(monster)
                       ? LocSystem::buildKey("XWasKilledByY", "%s %s%s%s", victimName.c_str(), rarityColour.c_str(),
                                             typeName.c_str(), plain.c_str())
                       : LocSystem::buildKey("XWaskilledByAY", "%s %s", victimName.c_str(), typeName.c_str());
        } else if ((townKiller && monster != victim) || Player::cast(killer)) {
            // A town killer loses the bystanders' regard, as much as they cared for the victim.
            if (FactionSystem* factions = FactionSystem::instance(); factions && townKiller)
                factions->spreadNpcReputation(Actor::cast(killer), victim,
                                              GameRules::instance()->FightKillOthersReputationChange, 0.0f, true);
            // Both parties are named here, since the killer is a town person or a player and not
            // one of a kind.
            line = LocSystem::buildKey("XWasKilledByY", "%s %s", victimName.c_str(),
                                       ServerMessages::displayName(killer).c_str());
        } else {
            line = LocSystem::buildKey("XHasDied", "%s", victimName.c_str());
        }
        messages.broadcastMessage(line, 3, true);
    }

    // The town talks about a death by a creature: the victim's own kind first, then everyone.
    if (monster && !typeName.empty()) {
        const NpcType kind = victim->getNpcType();
        if (isRareKiller(monster)) {
            // The victim's own kind hears only of the killer; the second text, queued for no
            // particular kind, also carries the victim's name in front.
            owner.getContext().townChats.queueNpcEventChats(
                false, "NpcKilledByUniqueMonster",
                formatString("%s%s%s", rarityColour.c_str(), typeName.c_str(), plain.c_str()), kind, nullptr);
            owner.getContext().townChats.queueNpcEventChats(
                false, "OtherNpcKilledByUniqueMonster",
                formatString("%s %s%s%s", victimName.c_str(), rarityColour.c_str(), typeName.c_str(), plain.c_str()),
                NpcType::None, nullptr);
        } else {
            owner.getContext().townChats.queueNpcEventChats(false, "NpcKilledByNormalMonster", typeName, kind, nullptr);
            owner.getContext().townChats.queueNpcEventChats(false, "OtherNpcKilledByNormalMonster",
                                                            formatString("%s %s", victimName.c_str(), typeName.c_str()),
                                                            NpcType::None, nullptr);
        }
    }
    if (const GameRules* rules = GameRules::instance())
        owner.getContext().town.changeHappiness(victim, rules->NpcKilledHappinessChangeFamily,
                                                rules->NpcKilledHappinessChangeFriendsMult,
                                                rules->NpcKilledHappinessChangeInView);
    // Comes last, so the regard and happiness changes above are worked out before the victim is
    // marked as dead.
    if (FactionSystem* factions = FactionSystem::instance())
        factions->markNpcGone(victim, NpcRelationship::Died);
}
