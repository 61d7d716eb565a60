// The unlocks: their keys, their conditions in order and their texts.

#include "client/Unlocks.h"

#include "client/GlobalStats.h"
#include "client/UserProfile.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "items/Money.h"
#include "rules/KeyTable.h"

namespace {

// Must stay equal to the scoreStat in client/UserProfile.cpp, which the trophy levels are judged
// by; both index the character statistics of an adventure record.
constexpr int scoreStat = 112;

const auto& unlockKeys()
{
    using R = UnlockClient;
    // The row count is part of the type: a row too many does not compile, a row too few leaves an
    // empty one at the end, so change the number along with the rows.
    static const std::array<KeyRow<R>, 13> rows = {{
        {"UnlockName", &R::unlockName},
        {"UnlockDesc", &R::unlockDesc},
        {"UseUser", &R::useUser},
        {"TotalScore", &R::totalScore},
        {"AdventuresWon", &R::adventuresWon},
        {"WonAllAdventures", &R::wonAllAdventures},
        {"AtLeastSilverTrophies", &R::atLeastSilverTrophies},
        {"AllGoldTrophies", &R::allGoldTrophies},
        {"WonAdventureWithAllChars", &R::wonAdventureWithAllChars},
        {"WonWithAllChars", &R::wonWithAllChars},
        {"RequiresUnlock", &R::requiresUnlock},
        {"AtLeastOneUnlock", &R::atLeastOneUnlock},
        {"CheckClass", &R::checkClass},
    }};
    return rows;
}

// Read only when the unlock names a statistic.
const auto& statKeys()
{
    using R = UnlockClient;
    static const std::array<KeyRow<R>, 5> rows = {{
        {"StatValue", &R::statValue},
        {"StatNormal", &R::statNormal},
        {"StatOther", &R::statOther},
        {"StatUseMax", &R::statUseMax},
        {"StatTotal", &R::statTotal},
    }};
    return rows;
}

// Entries marked base-only are left out, so they do not enter the counts and lists built from
// this. Without a database the list is empty.
Array<DatabaseEntry*> entriesOfType(DatabaseEntryType type)
{
    Array<DatabaseEntry*> entries;
    Database* database = Database::instance();
    if (!database)
        return entries;
    for (DatabaseEntry* entry = database->getFirstEntryOfType(type); entry; entry = database->getNextEntryOfType(entry))
        if (!entry->isBaseOnly())
            entries.push_back(entry);
    return entries;
}

int officialAdventureCount()
{
    int count = 0;
    for (const DatabaseEntry* entry : entriesOfType(DatabaseEntryType::Adventure))
        if (entry->getBool("OfficialAdventure"))
            ++count;
    return count;
}

Array<String> officialClassNames()
{
    Array<String> names;
    for (const DatabaseEntry* entry : entriesOfType(DatabaseEntryType::Class))
        if (entry->getBool("PlayerClass") && entry->getBool("OfficialClass") && !entry->getBool("SpecialClass"))
            names.push_back(entry->getName());
    return names;
}

bool compare(CompareFunction function, int value, int target)
{
    switch (function) {
    case CompareFunction::Greater:
        return value > target;
    case CompareFunction::GreaterOrEqual:
        return value >= target;
    case CompareFunction::Equal:
        return value == target;
    case CompareFunction::Less:
        return value < target;
    case CompareFunction::LessOrEqual:
        return value <= target;
    // Count, the value statCompare starts with, ends here, so a comparison left unset is not met.
    default:
        return false;
    }
}

// Without a profile, names are looked up where the global unlocks are kept.
bool unlocked(const UserProfile* profile, const String& name)
{
    if (profile)
        return profile->isUnlocked(name);
    const GlobalStats* global = GlobalStats::instance();
    return global && global->hasUnlock(name);
}

}  // namespace

void UnlockClient::load(DatabaseEntry* entry)
{
    if (!entry)
        return;
    readKeyTable(*this, *entry, unlockKeys());
    // Flags come as text and need converting, so they are read apart from the key table; clearing
    // first keeps a second load from doubling them.
    checkFlags.clear();
    Array<String> flags;
    entry->getValues("CheckFlag", flags);
    for (const String& flag : flags)
        checkFlags.push_back(flag.toInt());
    const String& statName = entry->getString("StatName");
    // -1 marks an unlock without a statistic and makes isConditionMet skip that test.
    stat = -1;
    if (statName.empty())
        return;
    readKeyTable(*this, *entry, statKeys());
    statCompare = compareFunctionNames().nameToNum(entry->getString("StatCompareFunction"));
    // Each kind of statistic has its own name lookup, and the flags read just above choose it.
    // StatOther wins over StatNormal, and neither means the fun statistics; getStatValue follows
    // the same order.
    if (statOther)
        stat = int(statOtherIndexFromName(statName));
    else if (statNormal)
        stat = int(characterStatFromName(statName));
    else
        stat = int(characterFunStatFromName(statName));
}

// The objects are made with new and returned as bare pointers, so nothing here deletes them.
Array<UnlockClient*> UnlockClient::createAll()
{
    Array<UnlockClient*> unlocks;
    for (DatabaseEntry* entry : entriesOfType(DatabaseEntryType::Unlock)) {
        auto* unlock = new UnlockClient();
        unlock->setEntry(entry);
        unlocks.push_back(unlock);
    }
    return unlocks;
}

// Conditions 2 to 8: what the profile's adventure records must show.
bool UnlockClient::profileConditionsMet(const UserProfile& profile) const
{
    // A target of 0 switches the test off. The sum takes the highest score of each recorded
    // adventure, so 3000 and 4500 reach a target of 7500.
    if (totalScore > 0 && profile.getAdventureStatTotal(scoreStat, true, true) < totalScore)
        return false;
    if (adventuresWon > 0 && profile.getNumAdventures() < adventuresWon)
        return false;
    if (wonAllAdventures && profile.getNumAdventures() < officialAdventureCount())
        return false;
    const int records = profile.getNumAdventures();
    if (atLeastSilverTrophies)
        for (int i = 0; i < records; ++i)
            if (profile.isTrophyLevel(i, "Bronze", "Silver"))
                return false;
    if (allGoldTrophies)
        for (int i = 0; i < records; ++i)
            if (!profile.isTrophyLevel(i, "Gold", String()))
                return false;
    // With classes A and B, one adventure won with A and another with B satisfies wonWithAllChars,
    // but wonAdventureWithAllChars wants both on the same adventure. The class list is gathered
    // once for both, since it walks the database.
    if (wonAdventureWithAllChars || wonWithAllChars) {
        const Array<String> classes = officialClassNames();
        if (wonAdventureWithAllChars) {
            bool some = false;
            for (int i = 0; i < records && !some; ++i) {
                some = true;
                for (const String& name : classes)
                    some = some && profile.adventureHasName(i, name);
            }
            if (!some)
                return false;
        }
        if (wonWithAllChars)
            for (const String& name : classes) {
                bool won = false;
                for (int i = 0; i < records && !won; ++i)
                    won = profile.adventureHasName(i, name);
                if (!won)
                    return false;
            }
    }
    return true;
}

bool UnlockClient::statConditionMet(const UserProfile* profile) const
{
    // Without records the best value is -1, which could pass a Less comparison; refusing here
    // prevents that. isConditionMet has already ruled out a null profile when useUser is set.
    if (useUser && profile->getNumAdventures() == 0)
        return false;
    return compare(statCompare, getStatValue(profile), statValue);
}

bool UnlockClient::isConditionMet(const UserProfile* profile) const
{
    if (useUser && !profile)
        return false;
    // Keep this list in step with profileConditionsMet: a condition missing here would not be
    // tested when it stands alone.
    const bool needsProfile = totalScore > 0 || adventuresWon > 0 || wonAllAdventures || atLeastSilverTrophies ||
                              allGoldTrophies || wonAdventureWithAllChars || wonWithAllChars;
    // Profile conditions are never weighed against a missing profile: they fail.
    if (needsProfile && (!profile || !profileConditionsMet(*profile)))
        return false;
    if (stat != -1 && !statConditionMet(profile))
        return false;
    for (const String& name : requiresUnlock)
        if (!unlocked(profile, name))
            return false;
    if (!atLeastOneUnlock.empty()) {
        bool any = false;
        for (const String& name : atLeastOneUnlock)
            any = any || unlocked(profile, name);
        if (!any)
            return false;
    }
    if (checkFlags.empty())
        return true;
    // Flags are looked for in the global records even when useUser is set, and without GlobalStats
    // the test fails.
    const GlobalStats* global = GlobalStats::instance();
    return global && global->anyRecordHasFlags(checkFlags, checkClass);
}

void UnlockClient::grant(UserProfile* profile) const
{
    if (useUser) {
        if (profile)
            profile->addUnlock(unlockName);
    } else if (GlobalStats* global = GlobalStats::instance()) {
        global->addUnlock(unlockName);
    }
}

// Does not ask whether the unlock was already granted; a profile takes a repeat without adding a
// second copy.
void UnlockClient::check(UserProfile* profile) const
{
    if (isConditionMet(profile))
        grant(profile);
}

// Looks for the recorded name and does not test the conditions again, so an unlock stays achieved
// when the figures later change.
bool UnlockClient::isAchieved(const UserProfile* profile) const
{
    if (useUser)
        return profile && profile->isUnlocked(unlockName);
    const GlobalStats* global = GlobalStats::instance();
    return global && global->hasUnlock(unlockName);
}

// Reads from the profile's adventure records or from GlobalStats, depending on useUser. statTotal
// asks for a sum, otherwise a single leading value is taken; statUseMax plays a part in the
// profile case alone.
int UnlockClient::getStatValue(const UserProfile* profile) const
{
    if (useUser) {
        if (!profile)
            return 0;
        return statTotal ? profile->getAdventureStatTotal(stat, statUseMax, statNormal)
                         : profile->getBestAdventureStat(stat, statUseMax, statNormal);
    }
    const GlobalStats* global = GlobalStats::instance();
    if (!global)
        return 0;
    const StatType type = statOther ? StatType::GlobalOther : statNormal ? StatType::GlobalNormal : StatType::GlobalFun;
    if (statTotal)
        return global->sumStat(type, stat);
    String leader;
    int value = 0;
    global->getStatLeader(type, stat, leader, value);
    return value;
}

// The first target set wins: with totalScore 5000 and a statValue of 10 the text names 5000.
// Unlocks resting on flags, trophies or other unlocks alone give 0.
int UnlockClient::getTargetValue() const
{
    if (totalScore > 0)
        return totalScore;
    if (adventuresWon > 0)
        return adventuresWon;
    return stat == -1 ? 0 : statValue;
}

void UnlockClient::getText(const UserProfile* profile, bool noTitle, String& text) const
{
    // With a title the text is replaced; without one the rest is added to what the caller already
    // has in it.
    if (!noTitle)
        text = "$$" + unlockName + "$$\n";
    const int value = getTargetValue();
    // Gold found, money and equipment worth are sums of money.
    const bool money = (!statNormal && stat == int(CharacterFunStat::GoldFound)) ||
                       (statNormal && stat == int(CharacterStat::Money)) ||
                       (statOther && stat == int(StatOtherIndex::EquipmentWorth));
    const String shown = money ? formatMoney(value, false) : LocSystem::formatNumber(value);
    text += LocSystem::buildKey(unlockDesc, "%s", shown.c_str());
    text += "\n";
    text += isAchieved(profile) ? "$$AchievementUnlocked$$" : "$$AchievementLocked$$";
}
