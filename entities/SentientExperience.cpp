// Experience from kills and discoveries, experience debt after deaths,
// levels up to 100 with the class's attribute gains, and reputation.

#include <cmath>
#include <cstdint>

#include "covenants/Covenant.h"
#include "entities/Sentient.h"
#include "foundation/ColorSystem.h"
#include "foundation/LocSystem.h"
#include "game/ServerContext.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"

namespace {

constexpr int maxLevel = 100;

int stat(CharacterStat s)
{
    return int(s);
}

// A float product kept inside the int range before it is truncated.
int clampToInt(double value)
{
    // Written as a negation so that NaN, for which every comparison is false, also lands here and
    // becomes 0. Converting an out-of-range double to int is undefined, hence the clamping.
    if (!(value > double(INT32_MIN)))
        return value != value ? 0 : INT32_MIN;
    if (value > double(INT32_MAX))
        return INT32_MAX;
    return int(value);
}

}  // namespace

// Scales the amount by kind, level difference, group split and server tuning, then pays debt and
// passes levels. The returned and displayed number is the one before debt is taken off.
int Sentient::addXp(int sourceLevel, int kind, float amount)
{
    if (!canGainExperience())
        return 0;
    // The covenant's influence grows from the experience as given.
    const float given = amount;
    GameRules* rules = GameRules::instance();
    switch (kind) {
    case 1:
        amount *= rules->SecretDiscoveryXpMult;
        break;
    case 3:
        amount *= rules->LevelDiscoveryXpMult;
        break;
    case 4:
        amount *= rules->PickLockXpMult;
        break;
    case 5:
        amount *= rules->DisarmedTrapXpMult;
        break;
    case 6:
        amount *= rules->LevelClearedXpMult;
        break;
    default:
        break;
    }
    const int characterLevel = getStat(CharacterStat::Level);
    const double percent = rules->getLevelDifferencePercent(characterLevel, sourceLevel);
    const double d = std::floor(double(amount) * percent);
    // The level step rounds down and the split rounds up: 100 at 0.5 gives 50, and a split of 0.75
    // makes that 37.5, so 38.
    const double e = std::ceil(double(clampToInt(d)) * double(getMultiplayerXpSplit()));
    ServerContext* server = ServerContext::running();
    const float modified = server->tuning.getModifiedNumber(ModifiedNumberType::Experience, float(clampToInt(e)));
    const int x = clampToInt(std::floor(double(modified)));

    // Summed in 64 bits, because stored experience plus a large gain could overflow an int.
    int64_t xp = int64_t(getStat(CharacterStat::Xp)) + payXpDebt(x);
    int64_t needed = getStat(CharacterStat::XpNeeded);
    // At the level cap experience rests one point below the need, so the loop does not run.
    if (xp >= needed && getStat(CharacterStat::Level) > maxLevel - 1)
        xp = needed - 1;
    // A level whose need is not positive can never be passed.
    while (needed > 0 && xp >= needed) {
        // The surplus carries over: 90 held plus 130 gained against a need of 100 leaves 120 to
        // test against the next level's need. If the cap is reached on the way, the need is still
        // subtracted until the rest fits below it.
        xp -= needed;
        if (getStat(CharacterStat::Level) <= maxLevel - 1) {
            levelUp();
            // The need must be read again, since it may differ after levelUp.
            needed = getStat(CharacterStat::XpNeeded);
        }
    }
    stats.setStat(stat(CharacterStat::Xp), int(xp));
    if (Covenant* covenant = getCovenant())
        covenant->addInfluenceFromXp(sourceLevel, kind, clampToInt(std::floor(double(given))));
    if (x > 0)
        if (Entity* client = getClientPlayer())
            server->messages.sendToPlayer(client,
                                          formatString("dmg %d %s+%s$$xp$$", entityNumber, makeTextCode('f', 6).c_str(),
                                                       LocSystem::formatNumber(x).c_str()));
    return x;
}

// Experience that goes to debt still counts half, rounded up. With debt 300, a gain of 100 leaves
// debt 200 and returns 50; with debt 40, it clears the debt and returns 60 + 20 = 80.
int Sentient::payXpDebt(int experience)
{
    const int debt = getStat(CharacterStat::XpDebt);
    if (debt == 0)
        return experience;
    if (debt > experience) {
        stats.setStat(stat(CharacterStat::XpDebt), debt - experience);
        return int(std::ceil(double(experience) * 0.5));
    }
    stats.setStat(stat(CharacterStat::XpDebt), 0);
    return experience - debt + int(std::ceil(double(debt) * 0.5));
}

// The increase is a share of the current level's need, and that need is also passed as the upper
// limit. The return value is therefore measured as a difference: it is what was really added,
// which reduceXpDebt can take back.
int Sentient::addXpDebtForDeath()
{
    ServerContext* server = ServerContext::running();
    const int needed = getStat(CharacterStat::XpNeeded);
    const int increase = clampToInt(std::ceil(double(needed) * double(server->tuning.xpDebtPerDeath)));
    const int before = getStat(CharacterStat::XpDebt);
    stats.addStat(stat(CharacterStat::XpDebt), increase, needed);
    return getStat(CharacterStat::XpDebt) - before;
}

void Sentient::reduceXpDebt(int amount)
{
    stats.subtractStat(stat(CharacterStat::XpDebt), amount, 0);
}

// Raises the level and attributes but leaves Xp alone; addXp subtracts the cost. Returns false at
// level 100.
bool Sentient::levelUp()
{
    if (getStat(CharacterStat::Level) > maxLevel - 1)
        return false;
    stats.addStat(stat(CharacterStat::Level), 1, maxLevel);
    GameRules* rules = GameRules::instance();
    if (characterClass) {
        // The order is fixed: the index serves both as the stat number and as the attribute number
        // for its maximum.
        const int gains[5] = {characterClass->StrengthPerLevel, characterClass->DexterityPerLevel,
                              characterClass->VitalityPerLevel, characterClass->IntelligencePerLevel,
                              characterClass->SpiritPerLevel};
        for (int i = 0; i < 5; ++i)
            stats.addStat(i, gains[i], rules->getMaxAttribute(i));
    }
    // Must come before the refill below, which reads the maxima.
    updateStats(false);
    // A dead sentient gains the level but is not given health by it.
    if (!isDead()) {
        health = maxHealth;
        if (characterClass && characterClass->MaxPowerOnLevelUp)
            stats.setStat(stat(CharacterStat::Power), getStat(CharacterStat::MaxPower));
    }
    if (covenantId != -1 && !rules->ModelNameLevelUp.empty())
        addTimedAttachment(rules->ModelNameLevelUp, "tag_helmet", 2.0f);
    return true;
}

int Sentient::changeReputationPoints(int amount, int otherLevel)
{
    if (amount > 0)
        return gainReputation(amount, otherLevel);
    // A loss is handled as a positive amount and returned negative. The smallest int has no
    // positive counterpart, so the largest int stands in for it.
    if (amount < 0)
        return -loseReputation(amount == INT32_MIN ? INT32_MAX : -amount, otherLevel);
    return 0;
}

// Returns the points after the level multiplier, even when the cap then discards some of them.
int Sentient::gainReputation(int amount, int otherLevel)
{
    GameRules* rules = GameRules::instance();
    const int maxReputation = rules->getMaxReputationLevel();
    const float mult = rules->getLevelDifferenceMult(getStat(CharacterStat::Level), otherLevel);
    const int g = clampToInt(std::floor(double(amount) * double(mult)));
    int64_t points = int64_t(getStat(CharacterStat::ReputationPoints)) + g;
    int64_t needed = getStat(CharacterStat::ReputationPointsNeeded);
    if (points >= needed && getStat(CharacterStat::ReputationLevel) >= maxReputation)
        points = needed - 1;
    while (needed > 0 && points >= needed) {
        points -= needed;
        if (getStat(CharacterStat::ReputationLevel) < maxReputation) {
            // Level, stats and need are brought up to date before reputationLevelUp is told.
            stats.addStat(stat(CharacterStat::ReputationLevel), 1, maxReputation);
            updateStats(false);
            needed = getStat(CharacterStat::ReputationPointsNeeded);
            reputationLevelUp();
        }
        // On reaching the top level any surplus is cut to one below the need, which also ends the
        // loop.
        if (getStat(CharacterStat::ReputationLevel) >= maxReputation && points >= needed)
            points = needed - 1;
    }
    stats.setStat(stat(CharacterStat::ReputationPoints), int(points));
    return g;
}

int Sentient::loseReputation(int amount, int otherLevel)
{
    GameRules* rules = GameRules::instance();
    // The levels are passed the other way round than in gainReputation, so the multiplier is read
    // from the other side's view.
    const float mult = rules->getLevelDifferenceMult(otherLevel, getStat(CharacterStat::Level));
    const int l = clampToInt(std::floor(double(amount) * double(mult)));
    int64_t points = int64_t(getStat(CharacterStat::ReputationPoints)) - l;
    while (points < 0) {
        // When no level can be given up, points stop at 0, yet the full calculated loss is still
        // returned.
        if (!rules->CanLoseReputationLevel || getStat(CharacterStat::ReputationLevel) < 1) {
            stats.setStat(stat(CharacterStat::ReputationPoints), 0);
            return l;
        }
        // The level drops and stats update before the need is read, so points are borrowed from
        // the lower level: 10 points minus 30 is -20, and a need of 100 there leaves 80.
        stats.subtractStat(stat(CharacterStat::ReputationLevel), 1, 0);
        updateStats(false);
        points += getStat(CharacterStat::ReputationPointsNeeded);
    }
    stats.setStat(stat(CharacterStat::ReputationPoints), int(points));
    return l;
}
