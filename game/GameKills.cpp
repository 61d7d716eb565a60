// What an actor's death changes in the world: the players' standing, the
// record of the town's losses, the quests that hear of it and the respawn of
// a monster at its home; and the rewards the players share.

#include <algorithm>
#include <cmath>

#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"

// Handles the effects of a death and the payouts that go to the players as a group. onActorKilled
// drives the kill: reputation first, then the quests, then the kill record, level clearing,
// possible wars and finally the respawn, with early returns that cut off the later stages for some
// actors. The reputation and sharing methods walk the player slots and skip those whose cast
// yields null. Money, score and experience sharing each follow their own switch in GameRules.
void Game::changePlayersReputation(int points, int level, Entity* source)
{
    (void)source;
    if (points == 0)
        return;
    for (Entity* slot : players) {
        Sentient* player = Sentient::cast(slot);
        if (!player)
            continue;
        // The notice shows the change the call returned, not the points asked for, and a player
        // whose change came to 0 gets none.
        const int made = player->changeReputationPoints(points, level);
        if (made != 0)
            sendToPlayer(player, formatString("dmg %d %s%s$$rp$$", player->entityNumber, made > 0 ? "+" : "",
                                              LocSystem::formatNumber(made).c_str()));
    }
}

void Game::onActorKilled(Actor* actor, Entity* killer)
{
    if (!actor)
        return;
    const int level = actor->getStat(CharacterStat::Level);
    // A victim under a faction effect leaves the players' reputation untouched, but the rest of
    // the kill still runs.
    if (!actor->hasFactionEffect())
        changePlayersReputation(actor->getReputationChangeForKill(), level, actor);
    countKillForQuests(killer, actor);
    // The kill notice: the quests about a town person hear of its death
    // first, then every quest hears of the kill.
    if (actor->isNpc() && !actor->getCovenant() && actor->getNpcType() == NpcType::Normal && actor->getArchetype() &&
        actor->getArchetype()->GivesQuests)
        for (int i = 0; i < questBoard.slots().count(); ++i)
            if (Quest* quest = getQuest(i))
                quest->onTownNpcDied(actor, QuestFailReason::NpcDied);
    // The count is read afresh on each pass, and empty quest slots are skipped.
    for (int i = 0; i < questBoard.slots().count(); ++i)
        if (Quest* quest = getQuest(i))
            quest->onEntityKilled(actor, killer);
    if (const Actor* monster = Actor::cast(killer); monster && monster->getRarity() >= MonsterRarity::Unique)
        for (int i = 0; i < questBoard.slots().count(); ++i)
            if (Quest* quest = getQuest(i))
                quest->countMonsterKill(killer);
    // Covenant members stop here: their deaths reach reputation and quests, but not the kill
    // record, level clearing, random wars or respawn.
    if (actor->getCovenant())
        return;
    recordKill(actor);
    const int levelIndex = actor->position.level;
    // The stored mark is tested first, so a level already marked cleared gives its reward no
    // second time.
    if (!isLevelCleared(levelIndex) && countsForLevelClear(actor) && isLevelClearedNow(levelIndex))
        if (Sentient* first = Sentient::cast(present.get(0))) {
            if (first->addXp(getWorld()->getLevelDifficulty(levelIndex), 6, 1.0f) > 0)
                broadcastMessage(
                    LocSystem::buildKey("LevelCleared", "%s", getWorld()->getLevelName(levelIndex).c_str()), 2, false);
            // The mark is set even when no experience was gained and no message went out; with no
            // first player it stays unset.
            setLevelCleared(levelIndex);
        }
    // A kill may start a war on the town, or one between monsters.
    const GameRules* chances = GameRules::instance();
    if (isPlayerSide(killer)) {
        const float chance = chances->MonsterKilledWarOnTownChance;
        // A chance of 0 turns the war off without drawing a random number.
        if (chance > 0.0f && chance > Random::getFloat(1.0f, 0))
            createQuestAboutNamed("BaseQuestWarAgainstTown", actor);
    } else if (Actor::cast(killer)) {
        const float chance = chances->MonsterKilledMonsterWarChance;
        Database* database = Database::instance();
        if (chance > 0.0f && chance > Random::getFloat(1.0f, 0) && database)
            createQuestAbout(database->getEntry("BaseQuestWar"), actor, killer);
    }
    // This comes after the war rolls, so a monster that will not return can still start a war.
    if (actor->isQuestMonster() || actor->noRespawn || !actor->canRespawn())
        return;
    const Position& home = actor->getHomePosition();
    // Only home levels above 0 are looked up; any other home yields no record and so no respawn.
    GameLevelData* record = home.level > 0 ? getLevelData(home.level) : nullptr;
    const GameRules* rules = GameRules::instance();
    if (!record)
        return;
    const float time = isPlayerSide(killer) ? rules->MonsterRespawnTimePlayerKilled : rules->MonsterRespawnTime;
    queueRespawn(*record, home, time, true);
}

void Game::giveMoneyToPlayers(int amount)
{
    const GameRules* rules = GameRules::instance();
    const int sharers = present.count();
    // The cast to float keeps the fraction for rounding up: 10 among 3 gives 3.33, so 4 each and
    // 12 in all. Testing for more than one sharer also rules out dividing by zero.
    if (rules->ShouldSplitGold && sharers > 1)
        amount = int(std::ceil(float(amount) / float(sharers)));
    for (Entity* slot : players)
        if (Sentient* player = Sentient::cast(slot))
            player->stats.addStat(int(CharacterStat::Money), amount, rules->MaxMoney);
}

void Game::shareScore(Entity* from, int amount)
{
    if (!GameRules::instance()->ShouldShareScore)
        return;
    // The slot equal to from is passed over; a null from excludes nobody.
    for (Entity* slot : players)
        if (Sentient* player = Sentient::cast(slot); player && slot != from)
            player->stats.changeStat(int(CharacterStat::Score), amount);
}

void Game::shareExperience(Entity* from, int sourceLevel, int kind, float amount)
{
    if (!GameRules::instance()->ShouldShareXP)
        return;
    // Each other player gets the full amount, undivided, unlike split gold.
    for (Entity* slot : players)
        if (Sentient* player = Sentient::cast(slot); player && slot != from)
            player->addXp(sourceLevel, kind, amount);
}
