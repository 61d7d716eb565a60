#pragma once
// Unlocks: achievements named by the database's Unlock entries. Each tests
// conditions over the user profile or over the statistics of all
// characters, in a fixed order; once they hold its name is recorded in the
// profile or in the run's list of global unlocks.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/SimpleData.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"

class UserProfile;

class UnlockClient : public SimpleData {
public:
    void load(DatabaseEntry* entry) override;

    // profile: the current user profile, null when there is none.
    bool isConditionMet(const UserProfile* profile) const;
    void grant(UserProfile* profile) const;
    void check(UserProfile* profile) const;
    bool isAchieved(const UserProfile* profile) const;
    int getStatValue(const UserProfile* profile) const;
    // The title line unless noTitle, the description with the target and whether it is achieved.
    void getText(const UserProfile* profile, bool noTitle, String& text) const;
    // The value the description names: a score, a count or the statistic's target.
    int getTargetValue() const;

    // The unlocks of the database's Unlock entries, in database order.
    static Array<UnlockClient*> createAll();

    String unlockName;
    String unlockDesc;
    bool useUser = false;
    int32_t totalScore = 0;
    int32_t adventuresWon = 0;
    bool wonAllAdventures = false;
    bool atLeastSilverTrophies = false;
    bool allGoldTrophies = false;
    bool wonAdventureWithAllChars = false;
    bool wonWithAllChars = false;
    Array<String> requiresUnlock;
    Array<String> atLeastOneUnlock;
    int32_t stat = -1;
    int32_t statValue = 0;
    CompareFunction statCompare = CompareFunction::Count;
    bool statNormal = false;
    bool statOther = false;
    bool statUseMax = false;
    bool statTotal = false;
    Array<int> checkFlags;
    DatabaseEntry* checkClass = nullptr;

private:
    bool profileConditionsMet(const UserProfile& profile) const;
    bool statConditionMet(const UserProfile* profile) const;
};
