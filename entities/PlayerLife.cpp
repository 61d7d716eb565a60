// The player's life: what dealing, taking and surviving damage earns, kill
// sprees, death, resurrection with its lives and hardcore modes, level-up
// with attribute and skill points, stamina and hunger.

#include <cmath>

#include "entities/Actor.h"
#include "entities/CombatSystem.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "game/PersistentPlayerList.h"
#include "game/ServerContext.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "items/Money.h"
#include "quests/QuestPlayerActions.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "world/World.h"

namespace {

// Callers have to be ready for a null result. levelUp, for instance, then grants no points, and
// updateNearDeathBonuses does nothing at all.
GameRules* rules()
{
    return GameRules::instance();
}

// Flattens the day, hour, minute and second fields of the difference into one number, so a gap of
// 1 minute and 5.5 seconds gives 65.5. recordSpreeKill compares this with its time window.
float secondsBetween(const Time& later, const Time& earlier)
{
    const Time d = later - earlier;
    return float(d.days) * 86400.0f + float(d.hours) * 3600.0f + float(d.minutes) * 60.0f + d.seconds;
}

// The order matters: attributeIndex returns a position in this table, and increaseAttribute and
// decreaseAttribute use that position directly as a stat number and as the index for the class
// base and the maximum. Reordering the names would change the wrong stat.
const char* attributeNames[5] = {"Strength", "Dexterity", "Vitality", "Intelligence", "Spirit"};

// The match is exact, and an unknown name gives -1, which callers must reject before using the
// result as a stat index.
int attributeIndex(const String& name)
{
    for (int i = 0; i < 5; ++i)
        if (name == attributeNames[i])
            return i;
    return -1;
}

}  // namespace

// ---------------------------------------------------------------- damage and bonuses

void Player::onDamageDealt(int amount, Entity* target, bool melee, bool critical, bool crushing, bool deepWounds,
                           bool overTime)
{
    // Hits on anything that is not a Sentient end here, so they earn no bonus, set no record, add
    // no music intensity and do not wear the weapon.
    if (!Sentient::cast(target))
        return;
    GameRules* r = rules();
    if (r) {
        // Both records must still be zero, so a player who has already been hurt no longer
        // qualifies. The test has to come before MaxDamageDealt is raised below, or the first hit
        // would disqualify itself.
        if (r->BonusFirstBloodScore > 0 && amount > 0 && getFunStat(CharacterFunStat::MaxDamageDealt) == 0 &&
            getFunStat(CharacterFunStat::MaxDamageTaken) == 0)
            awardBonus("BonusFirstBlood", r->BonusFirstBloodScore, String());
        // The limit is rounded up and must be exceeded. With 50 maximum health and a multiplier of
        // 1.5 the limit is 75, so a hit of 75 earns nothing and 76 earns the bonus.
        if (r->BonusOverkillScore > 0 && Actor::cast(target) &&
            std::ceil(float(target->maxHealth) * r->BonusOverkillDamageMult) < float(amount))
            awardBonus("BonusOverkill", r->BonusOverkillScore, String());
    }
    if (!(flags & 0x8u))
        funStats.setStat(int(CharacterFunStat::MaxDamageDealt),
                         std::max(getFunStat(CharacterFunStat::MaxDamageDealt), amount));
    Sentient::onDamageDealt(amount, target, melee, critical, crushing, deepWounds, overTime);
    music.addHitIntensity(amount, target, overTime);
    if (melee)
        if (Item* weapon = getEquippedItem(int(EquipedLocation::HandPrimary)))
            weapon->wearOnHit(this, target);
}

void Player::onEnemySkillUsed(Entity* user, const Skill* skill)
{
    (void)skill;
    if (user && user != this)
        music.addEnemySkillUseIntensity(user);
}

void Player::onDamageTaken(int amount, Entity* source, bool overTime, bool silent)
{
    // Two different figures are kept: the largest single amount and the running sum. Hits of 10
    // and then 7 leave a maximum of 10 and a total of 17.
    funStats.setStat(int(CharacterFunStat::MaxDamageTaken),
                     std::max(getFunStat(CharacterFunStat::MaxDamageTaken), amount));
    funStats.changeStat(int(CharacterFunStat::TotalDamageTaken), amount);
    Sentient::onDamageTaken(amount, source, overTime, silent);
    music.addPainIntensity(amount, source, overTime, silent);
    GameRules* r = rules();
    if (r && r->BonusBigPainScore > 0 && amount > r->BonusBigPainDamage)
        awardBonus("BonusBigPain", r->BonusBigPainScore, String());
    // Damage over time has already counted towards the records, the music and the big pain bonus.
    // It stops here so that its repeated ticks do not shake the screen or play the pain sound.
    if (overTime)
        return;
    if (r && amount > 0 && maxHealth > 0 && float(amount / maxHealth) >= r->SpecialHitDamagePercent &&
        r->SpecialHitDamagePercent > 0.0f)
        ServerContext::running()->messages.sendToPlayer(this, formatString("shake %.1f %.1f",
                                                                           double(r->SpecialHitScreenShakeStrength),
                                                                           double(r->SpecialHitScreenShakeTime)));
    if (isAlive() && characterClass && !characterClass->PainSound.empty())
        playSound(characterClass->PainSound, 500.0f, 0);
}

// Pays any bonus in one place: the text goes to this player, the points go to Score, and
// BonusScores goes up by one per award, whatever the award is worth. A score of zero or less turns
// the bonus off without a message or a count.
void Player::awardBonus(const String& key, int score, const String& extra)
{
    if (score <= 0)
        return;
    const String text = LocSystem::buildKey(key, "%s %s", LocSystem::formatNumber(score).c_str(), extra.c_str());
    ServerContext* server = ServerContext::running();
    server->messages.sendToPlayer(this, formatString("dmg %d %s", entityNumber, text.c_str()));
    stats.changeStat(int(CharacterStat::Score), score);
    funStats.changeStat(int(CharacterFunStat::BonusScores), 1);
    playSound("Sounds/Items/uniqueSpawn.ogg", 100.0f, 0);
}

// Remembers the lowest recent health and pays once health has climbed back above an upper limit.
// With limits 5 and 50, falling to 4 stores 4, and reaching 51 pays and clears the low. Both
// checks share that one low, so after a near death award the close call check starts afresh from
// the present health.
void Player::updateNearDeathBonuses()
{
    GameRules* r = rules();
    if (!r)
        return;
    auto check = [&](int score, int minHealth, int maxHealthLimit, const char* key) {
        if (score <= 0)
            return;
        int low = lowestRecentHealth;
        // A stored low of zero means that none is recorded, so present health is taken. Health at
        // or below zero is stored too but returns at once, and the next call starts again, so
        // dying never counts as a narrow escape.
        if (!(low > 0 && health >= low)) {
            lowestRecentHealth = low = health;
            if (low <= 0)
                return;
        }
        if (minHealth >= low && maxHealthLimit < health) {
            awardBonus(key, score, String());
            lowestRecentHealth = 0;
        }
    };
    check(r->BonusNearDeathScore, r->BonusNearDeathMinHealth, r->BonusNearDeathMaxHealth, "BonusNearDeath");
    check(r->BonusCloseCallScore, r->BonusCloseCallMinHealth, r->BonusCloseCallMaxHealth, "BonusCloseCall");
}

// ---------------------------------------------------------------- kills and sprees

void Player::onSuccessfulKillEvent(Event* event)
{
    if (!event)
        return;
    (void)event->readSafeClass();  // the credited killer
    // The event is read in sequence, so the killer above must be read, even though it is not used,
    // before the victim can be reached.
    Entity* victim = static_cast<Entity*>(event->readSafeClass());
    if (!victim)
        return;
    // Kills and deaths are counted by the statistics system, once per kill.
    recordKillRatings(victim);
    checkKillSprees(victim);
    music.addKillIntensity(victim);
    if (victim->getEntry())
        ServerContext::running()->messages.sendToPlayer(this, formatString("kill %d", victim->getEntryId()));
}

// Keeps the best single amount, not a sum: 40 after 60 leaves 60.
void Player::recordDamageDealtAtOnce(int amount)
{
    const int index = int(CharacterFunStat::MaxDamageDealtAtOnce);
    funStats.setStat(index, std::max(funStats.getStat(index), amount));
}

void Player::recordHealthHealed(int amount)
{
    const int index = int(CharacterFunStat::MaxHealthHealed);
    funStats.setStat(index, std::max(funStats.getStat(index), amount));
}

// Strongest is judged by the monster's rating against level 1, a fixed yardstick that lets kills
// made at different character levels be compared. Toughest is judged against the character's level
// at the time of the kill. Both tests are strict, so a tie keeps the older record.
void Player::recordKillRatings(Entity* victim)
{
    GameRules* r = rules();
    Actor* actor = Actor::cast(victim);
    if (!r || !actor)
        return;
    const int characterLevel = getStat(CharacterStat::Level);
    const int strongest = int(CharacterFunStat::StrongestMonsterDefeated);
    if (r->getRecordedMonsterRating(funStats, strongest, false) < actor->getMonsterRating(1))
        actor->recordMonster(funStats, strongest, characterLevel);
    const int toughest = int(CharacterFunStat::ToughestBattleWon);
    if (r->getRecordedMonsterRating(funStats, toughest, true) < actor->getMonsterRating(characterLevel))
        actor->recordMonster(funStats, toughest, characterLevel);
}

// The counterpart of recordKillRatings for a death. The same killer may set both records, and both
// use the rating against level 1. With 30 recorded in each, a killer rated 50 replaces only the
// strongest and one rated 20 only the weakest.
void Player::recordKillerRatings(Entity* killer)
{
    GameRules* r = rules();
    Actor* actor = Actor::cast(killer);
    if (!r || !actor)
        return;
    const int characterLevel = getStat(CharacterStat::Level);
    const int rating = actor->getMonsterRating(1);
    const int strongest = int(CharacterFunStat::StrongestMonsterKilledBy);
    if (r->getRecordedMonsterRating(funStats, strongest, false) < rating)
        actor->recordMonster(funStats, strongest, characterLevel);
    // An empty record (rating 0) takes the first killer.
    const int weakest = int(CharacterFunStat::WeakestMonsterKilledBy);
    const int recorded = r->getRecordedMonsterRating(funStats, weakest, false);
    if (recorded == 0 || recorded > rating)
        actor->recordMonster(funStats, weakest, characterLevel);
}

// Counts kills in a sliding time window and returns true on the kill that completes a spree. With
// a window of 10 seconds and a count of 3, kills at 0, 4 and 12 seconds fail because the first has
// expired by then, but one more at 13 succeeds with 4, 12 and 13.
bool Player::recordSpreeKill(DatabaseEntry* entry, const Time& now, float window, int count, bool sameEntry,
                             int tracker)
{
    if (!entry || tracker < 0 || tracker >= spreeTrackers)
        return false;
    // The two lists run in parallel: the same position in each describes one kill. Every push, pop
    // and clear must be made on both, or times would be matched with the wrong entries.
    LinkedList<DatabaseEntry*>& kills = spreeKills[tracker];
    LinkedList<Time>& times = spreeTimes[tracker];
    kills.push_back(entry);
    times.push_back(now);
    // Oldest kills sit at the front, so trimming can stop at the first one still inside the
    // window. A kill exactly as old as the window still counts.
    while (!times.empty() && secondsBetween(now, times.front()) > window) {
        times.pop_front();
        kills.pop_front();
    }
    // Kills of another entry are dropped from the front until this entry is met, and the kill just
    // added ends the loop at the latest. As this happens on each call, one different kill breaks
    // the run: A, A, B leaves only B.
    if (sameEntry)
        while (!kills.empty() && kills.front() != entry) {
            kills.pop_front();
            times.pop_front();
        }
    if (int(kills.size()) < count)
        return false;
    // A finished spree uses up its kills, so the next one must be built from nothing and no kill
    // is paid for twice by the same tracker.
    kills.clear();
    times.clear();
    return true;
}

void Player::checkKillSprees(Entity* victim)
{
    GameRules* r = rules();
    ServerContext* server = ServerContext::running();
    if (!r || !victim)
        return;
    const Time now = server->clock.time;
    if (Actor* actor = Actor::cast(victim)) {
        MonsterType* type = actor->getMonsterType();
        // Uses the base type's entry where there is one, so variants of a monster count as the
        // same kind for the specific spree. Without a type the entry is null and recordSpreeKill
        // refuses it.
        DatabaseEntry* e = type ? (type->baseType ? type->baseType->getEntry() : type->getEntry()) : nullptr;
        // Each bonus has its own tracker number, 0, 1 and 3 for monsters and 2 for chests, so
        // completing one spree does not clear another. With a score of zero the call is skipped
        // and the kill is not recorded for that bonus.
        if (r->BonusKillingSpreeScore > 0 &&
            recordSpreeKill(e, now, r->BonusKillingSpreeTime, r->BonusKillingSpreeCount, false, 0)) {
            // Courage replaces the ordinary killing spree bonus when health is low; the two are
            // never paid for the same spree.
            if (r->BonusCourageSpreeScore > 0 && health < r->BonusCourageSpreeHealth)
                awardBonus("BonusCourageSpree", r->BonusCourageSpreeScore, String());
            else
                awardBonus("BonusKillingSpree", r->BonusKillingSpreeScore, String());
        }
        if (r->BonusSpecificKillingSpreeScore > 0 &&
            recordSpreeKill(e, now, r->BonusSpecificKillingSpreeTime, r->BonusSpecificKillingSpreeCount, true, 1))
            awardBonus("BonusSpecificKillingSpree", r->BonusSpecificKillingSpreeScore, type ? type->Name : String());
        if (r->BonusMassacreScore > 0 && recordSpreeKill(e, now, r->BonusMassacreTime, r->BonusMassacreCount, false, 3))
            awardBonus("BonusMassacre", r->BonusMassacreScore, String());
    } else if (victim->kind() == NetworkObjectType::Chest) {
        if (r->BonusObjectKillingSpreeScore > 0 &&
            recordSpreeKill(victim->getEntry(), now, r->BonusObjectKillingSpreeTime, r->BonusObjectKillingSpreeCount,
                            false, 2))
            awardBonus("BonusObjectKillingSpree", r->BonusObjectKillingSpreeScore, String());
    }
}

// ---------------------------------------------------------------- death and resurrection

void Player::onKilled(Entity* creditedKiller, Entity* killerEntity, bool meleeKill, const Skill* skill)
{
    Sentient::onKilled(creditedKiller, killerEntity, meleeKill, skill);
    music.addKilledIntensity(killerEntity);
    Entity* k = creditedKiller;
    recordKillerRatings(k);
    // Debt and the soul stone apply when there is no killer, when players kill themselves, or when
    // the killer's covenantId is -1. Falling to a killer with any other covenantId costs neither.
    if (!k || k == this || k->covenantId == -1) {
        dropSoulStone(addXpDebtForDeath());
        ServerContext::running()->townChats.queueNpcEventChats(false, "PlayerDeath", name, NpcType::None, nullptr);
    }
    ServerContext* server = ServerContext::running();
    if (k && k->getEntry())
        server->messages.sendToPlayer(this, formatString("death %d", k->getEntryId()));
    server->kills.announcePlayerDeath(this, k);
    server->quests.playerDied(this);
    // The only hope of the town fell with this character.
    if (getPlayerFlag(PlayerFlag::OnlyHope))
        server->victory.onlyHopeLost(this);
    // A hardcore character is gone for good: later worlds remember it.
    if (PersistentPlayerList* fallen = PersistentPlayerList::instance())
        fallen->addFallenPlayer(this, k);
}

void Player::dropSoulStone(int debt)
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database ? database->getEntry("ObjectSoulStone") : nullptr;
    if (!entry)
        return;
    // A death that added no debt has nothing to give back.
    const int worth = int(std::floor(float(debt) * ServerContext::running()->tuning.soulStoneXpReduction));
    if (worth < 1)
        return;
    // This function owns the stone until ItemGround::create succeeds, so both failure paths before
    // that must delete it.
    Item* stone = new Item;
    stone->setEntry(entry);
    stone->setLinkedEntry(getEntry());
    if (!stone->validate()) {
        delete stone;
        return;
    }
    // The stack count carries the stone's worth in experience, not a number of stones.
    stone->count = worth;
    ItemGround* ground = ItemGround::create(position, stone, false, true, true, false);
    if (!ground) {
        delete stone;
        return;
    }
    ground->dontSave = true;
    ground->setSpecificPlayer(this);
}

// Returns false while the player stays dead: for a hardcore character, with no lives left, or when
// the semi-hardcore penalty uses up vitality. The life itself is paid only near the end, after the
// player has risen.
bool Player::resurrect(bool atHome)
{
    GameRules* r = rules();
    if (!isDead() || isHardcoreMode())
        return false;
    if (r && r->LimitedLives && getStat(CharacterStat::Lives) < 1)
        return false;
    if (isSemiHardcoreMode() && r) {
        // The penalty is taken before the check. With a base vitality of 5 and a penalty of 2,
        // successive deaths leave 3 and then 1, and the third attempt falls below 1 and is
        // refused.
        stats.subtractStat(int(CharacterStat::BaseVitality), r->SemiHardcorePenalty, 0);
        if (getStat(CharacterStat::BaseVitality) < 1)
            return false;
    }
    ServerContext* server = ServerContext::running();
    if (atHome && r && r->ResurrectBackInTown)
        warpTo(server->spatial.getLevelEntryPosition(0));
    // Comes after the vitality loss and before the maxima are read, so the health, power and
    // stamina restored below follow the character's present stats.
    updateStats(false);
    health = int(float(maxHealth) * (r ? r->ResurrectHealthPercent : 1.0f));
    // Power is only ever raised here: a character who died with more than the resurrection share
    // keeps it.
    if (characterClass && characterClass->CanRegenPower && r)
        stats.setStat(int(CharacterStat::Power),
                      std::max(getStat(CharacterStat::Power),
                               int(float(getStat(CharacterStat::MaxPower)) * r->ResurrectPowerPercent)));
    stats.setStat(int(CharacterStat::Stamina), getStat(CharacterStat::MaxStamina));
    stats.setStat(int(CharacterStat::Hunger), 0);
    playAnimation("idle", AnimationPriority::Override, AnimationPlayMode::PlayOnce, true, false);
    deathState = DeathState::Alive;
    solid = true;
    playSound("Sounds/Player/resurrect.ogg", 100.0f, 0);
    if (r && r->LimitedLives) {
        stats.subtractStat(int(CharacterStat::Lives), 1, 0);
        const int lives = getStat(CharacterStat::Lives);
        // In multiplayer the count is put back to 1, so lives never run out. Otherwise zero is a
        // valid last life: starting with 2, the first rise leaves 1, the second leaves 0 and may
        // earn the bonus, and the third is refused by the check above.
        if (server->messages.isMultiplayer()) {
            if (lives < 1)
                stats.setStat(int(CharacterStat::Lives), 1);
        } else {
            if (lives == 1)
                server->messages.sendMessage(this, "$$OneLifeLeft$$", 2, true);
            else
                server->messages.sendMessage(this, LocSystem::buildKey("XLivesLeft", "%d", lives), 2, true);
            if (r->BonusNoLivesLeftScore > 0 && lives == 0)
                awardBonus("BonusNoLivesLeft", r->BonusNoLivesLeftScore, String());
        }
    }
    // Forgets the low point reached while dying, so that healing after the resurrection is not
    // rewarded as a near death escape.
    lowestRecentHealth = 0;
    return true;
}

void Player::onResurrectEvent(Event* event)
{
    (void)event;
    resurrect(true);
}

void Player::resurrectAtCovenant()
{
    // Raids make the player wait before rising once covenants raid.
    resurrect(true);
}

// ---------------------------------------------------------------- the end of a game

void Player::onGameLost()
{
    funStats.changeStat(int(CharacterFunStat::GamesLost), 1);
    // Only a living player with the HonorableDeath flag dies with the lost game; the lost game is
    // counted for everyone.
    if (!getPlayerFlag(PlayerFlag::HonorableDeath) || !isAlive())
        return;
    health = 0;
    if (CombatSystem* combat = CombatSystem::instance())
        combat->onKill(this, this, true, nullptr);
}

void Player::onGameEnded(bool won)
{
    funStats.changeStat(int(won ? CharacterFunStat::GamesWon : CharacterFunStat::GamesPartiallyWon), 1);
    Game* game = Game::instance();
    ServerContext* server = ServerContext::running();
    const WorldAccess* world = ServerContext::runningWorld();
    const GameRules* r = rules();
    if (r->ShouldSolveAllQuestsOnWin)
        QuestPlayerActions::solveCompletedQuests(this);
    Array<String> unlocks;
    world->getWinUnlocks(unlocks);
    for (const String& unlock : unlocks)
        server->victory.addUnlock(unlock);
    // Sends the whole list held by victory, after this world's unlocks have been added, so unlocks
    // already there are sent as well.
    for (int i = 0; i < server->victory.getNumUnlocks(); ++i)
        server->messages.sendToPlayer(this, formatString("unlock %s", server->victory.getUnlock(i).c_str()));
    // Multipliers compound, and each step rounds down before the next: 1001 at 1.5 becomes 1501,
    // and then 0.5 makes it 750. A multiplier of exactly 1 leaves the stat untouched.
    auto scaleScore = [this](float mult) {
        if (mult != 1.0f)
            stats.setStat(int(CharacterStat::Score),
                          int(std::floor(double(getStat(CharacterStat::Score)) * double(mult))));
    };
    if (world->hasAreas())
        scaleScore(world->getTimeScoreMult(server->clock.time));
    if (r)
        scaleScore(r->getDeathScoreMult(getFunStat(CharacterFunStat::Deaths)));
    const bool cleared = game->noLivingMonstersLeft();
    if (cleared && r)
        scaleScore(r->KillAllMonstersScoreMult);
    funStats.setStat(int(CharacterFunStat::DestroyedByMonsters), cleared ? 1 : 0);
    // A world with no secrets passes this test too, since 0 found is at least 0.
    if (world->hasAreas() && r && getStat(CharacterStat::SecretsFound) >= world->getSecretCount())
        scaleScore(r->FoundAllSecretsScoreMult);
}

// ---------------------------------------------------------------- gifts to the town

bool Player::npcDonation(Actor* npc)
{
    const GameRules* r = rules();
    if (!npc || !npc->isNpc() || !r)
        return false;
    // The price depends on the NPC's level, not the player's, and the money moves from the player
    // to the NPC rather than disappearing.
    const int cost = r->getDonation(npc->getStat(CharacterStat::Level));
    if (getStat(CharacterStat::Money) < cost) {
        sendMessage("$$CantAffordDonation$$", 4);
        return false;
    }
    stats.changeStat(int(CharacterStat::Money), -cost);
    npc->changeMoney(cost);
    ServerContext* server = ServerContext::running();
    // Announced after the transfer, so the total shown already includes this gift.
    if (npc->getNpcType() == NpcType::Avatar)
        server->messages.broadcastMessage(
            LocSystem::buildKey("LotteryIncreased", "%s %s",
                                formatMoney(npc->getStat(CharacterStat::Money), false).c_str(),
                                formatMoney(cost, false).c_str()),
            3, false);
    npc->giveDonationReward(this);
    ServerContext::running()->quests.debt(npc, this);
    return true;
}

// ---------------------------------------------------------------- level-up and points

bool Player::levelUp()
{
    if (!canLevelUp())
        return false;
    // The base class must succeed first. The level is read after it, so the points and the message
    // belong to the level just reached.
    if (!Sentient::levelUp())
        return false;
    GameRules* r = rules();
    const int characterLevel = getStat(CharacterStat::Level);
    const int attributePoints = r ? r->AttributePointsPerLevel : 0;
    const int skillPoints = r ? r->getSkillPointsForLevel(characterLevel) : 0;
    stats.changeStat(int(CharacterStat::AttributePointsLeft), attributePoints);
    stats.changeStat(int(CharacterStat::SkillPointsLeft), skillPoints);
    playSound("Sounds/levelUp.ogg", 100.0f, 0);
    ServerContext* server = ServerContext::running();
    server->messages.sendMessage(
        this, LocSystem::buildKey("NowLevelX", "%d %d %d", characterLevel, attributePoints, skillPoints), 3, true);
    return true;
}

bool Player::increaseAttribute(const String& attributeName)
{
    const int i = attributeIndex(attributeName);
    if (i < 0 || getStat(CharacterStat::AttributePointsLeft) < 1)
        return false;
    GameRules* r = rules();
    // Without rules the maximum is 0, which refuses the increase for any attribute that is not
    // negative.
    const int maximum = r ? r->getMaxAttribute(i) : 0;
    if (getStat(i) >= maximum)
        return false;
    stats.addStat(i, 1, maximum);
    stats.changeStat(int(CharacterStat::AttributePointsLeft), -1);
    updateStats(false);
    return true;
}

bool Player::decreaseAttribute(const String& attributeName)
{
    const int i = attributeIndex(attributeName);
    if (i < 0 || !characterClass)
        return false;
    const int classBase = characterClass->getBaseAttribute(i);
    const int current = getStat(i);
    if (classBase >= current)
        return false;
    GameRules* r = rules();
    // Priced by how far the attribute stands above its class base, although one call takes back
    // one point. With a base of 10 and a current value of 13 the value is taken for 3 points, so
    // each further point removed is priced from a smaller distance.
    const int price = r ? int(std::floor(r->getPointsValue(ItemValueType(44), float(current - classBase)))) : 0;
    if (getStat(CharacterStat::Money) < price) {
        sendMessage("$$NotEnoughMoney$$", 4);
        return false;
    }
    stats.changeStat(int(CharacterStat::Money), -price);
    stats.changeStat(i, -1);
    stats.changeStat(int(CharacterStat::AttributePointsLeft), 1);
    updateStats(false);
    return true;
}

bool Player::increaseSkill(int tree, int slot)
{
    Skill* skill = getSkillAt(tree, slot);
    if (!skill)
        return false;
    // Basic skills and skills without a definition have no level of their
    // own: their level stat index is 0, which is not a skill level.
    const int s = skill->getLevelStatIndex(false);
    if (s < int(CharacterStat::Skill1) || s >= int(CharacterStat::Skill1) + 60)
        return false;
    const SkillDefinition* definition = skill->getDefinition();
    const int current = getStat(s);
    // A maximum of 0 means no upper limit, not that the skill cannot be raised.
    const int maximum = definition ? definition->getMaxLevel() : 0;
    if (current < 0 || (maximum > 0 && current >= maximum))
        return false;
    // A definition's cost below 0 would pay the player for the level.
    const int cost = std::max(0, skill->getCost(current));
    if (getStat(CharacterStat::SkillPointsLeft) < cost)
        return false;
    GameRules* r = rules();
    // The price is held between nothing and what a purse can hold before it becomes a whole number.
    const float price = r ? std::floor(r->getPointsValue(ItemValueType(25), float(cost))) : 0.0f;
    const int money = price > 0.0f ? int(std::min(price, 1.0e9f)) : 0;
    if (getStat(CharacterStat::Money) < money) {
        sendMessage("$$NotEnoughMoney$$", 4);
        return false;
    }
    // Asks for the character level needed by the skill level about to be gained, hence current +
    // 1.
    if (definition && getStat(CharacterStat::Level) < definition->getMinCharLevel(current + 1)) {
        sendMessage("$$NotHighEnoughLevel$$", 4);
        return false;
    }
    // All refusals lie above this line, so a failed call leaves points, money and skill unchanged.
    // The stat is raised before applyLevel, which is handed the new level.
    stats.changeStat(s, 1);
    stats.setStat(int(CharacterStat::LastSkillRaised), s);
    stats.changeStat(int(CharacterStat::SkillPointsLeft), -cost);
    stats.changeStat(int(CharacterStat::Money), -money);
    skill->applyLevel(getStat(s));
    updateStats(false);
    return true;
}

bool Player::decreaseSkill(int tree, int slot, bool pay, bool ownOnly)
{
    Skill* skill = getSkillAt(tree, slot);
    if (!skill)
        return false;
    const int s = skill->getLevelStatIndex(ownOnly);
    if (s < 0 || s >= statCount)
        return false;
    const SkillDefinition* definition = skill->getDefinition();
    const int skillLevel = getStat(s);
    // The starting level given by the definition is a floor: a skill that starts at 1 can be
    // lowered from 2 to 1 but no further.
    if (skillLevel == 0 || (definition && skillLevel <= definition->StartingSkillLevel))
        return false;
    // Mirrors increaseSkill, which asks for the cost at the level before the raise. Going from 4
    // to 5 uses getCost(4), so going back from 5 to 4 refunds getCost(4).
    const int refund = skill->getCost(skillLevel - 1);
    GameRules* r = rules();
    // The value is rounded down before it is tripled: 10.7 becomes 10 and the price 30, not 32.
    // When pay is false the points come back at no charge.
    const int price = pay && r ? 3 * int(std::floor(r->getPointsValue(ItemValueType(25), float(refund)))) : 0;
    if (pay && getStat(CharacterStat::Money) < price) {
        sendMessage("$$NotEnoughMoney$$", 4);
        return false;
    }
    stats.subtractStat(s, 1, 0);
    stats.changeStat(int(CharacterStat::SkillPointsLeft), refund);
    if (pay)
        stats.changeStat(int(CharacterStat::Money), -price);
    skill->updatePassiveEffect();
    updateStats(false);
    return true;
}

// ---------------------------------------------------------------- stamina and hunger

void Player::updateStamina(float seconds)
{
    GameRules* r = rules();
    if (!r || !r->UseStamina || !characterClass)
        return;
    // Stamina drains only while moving with an enemy nearby. Each such update restarts the pause,
    // so recovery waits until StaminaPauseTime has passed since the last drain.
    if (moving && findNearbyEnemy(false, true, false, attackerRange, true)) {
        // One update may be worth only a fraction of a point, such as 0.3. Plain truncation would
        // lose it every time, so the rounding is left to chance.
        stats.subtractStat(int(CharacterStat::Stamina), Random::roundRandomly(seconds * characterClass->StaminaDrain),
                           0);
        staminaTimer.start(characterClass->StaminaPauseTime);
    }
    if (getStat(CharacterStat::Stamina) == 0)
        addStatusEffectByName("StatusEffectNoStamina", this, 1);
    // Recovery runs if no pause was started or the pause is over, and stops at MaxStamina.
    if (!staminaTimer.isActive() || staminaTimer.isExpired())
        stats.addStat(int(CharacterStat::Stamina), Random::roundRandomly(seconds * characterClass->StaminaRegen),
                      getStat(CharacterStat::MaxStamina));
}

void Player::updateHunger(float seconds)
{
    GameRules* r = rules();
    if (!r || !isHungerMode())
        return;
    const int old = getStat(CharacterStat::Hunger);
    stats.changeStat(int(CharacterStat::Hunger), Random::roundRandomly(seconds * r->HungerPerSecond));
    if (getStat(CharacterStat::Hunger) < r->MaxHunger)
        return;
    addStatusEffectByName("StatusEffectStarving", this, 1);
    // The message appears only on the update that crosses the limit: with a maximum of 100, going
    // from 99 to 101 sends it and the next update does not. The status effect is added again on
    // each update until hunger falls, as it does when resurrect sets it to 0.
    if (old < r->MaxHunger)
        sendMessage("$$PlayerStarving$$", 2);
}
