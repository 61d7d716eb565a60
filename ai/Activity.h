#pragma once
// Something a town NPC does on its own (database entry type Activity): who
// it picks as partners and what each outcome changes. Read-only during play;
// the activity behaviour (ai/BehaviorActivity.h) chooses and runs them.

#include "foundation/Containers.h"
#include "foundation/SimpleData.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"

class DatabaseEntry;

// The keys, one member each, all 0, false or empty when absent.
struct ActivityValues {
    // When it may be chosen.
    int MinHappiness = 0;
    int MaxHappiness = 0;
    float MinMoneyMult = 0.0f;
    float MaxMoneyMult = 0.0f;
    bool RequiresNoHappyMarriage = false;
    float UseWeight = 0.0f;
    // What an outcome changes.
    float HappinessChange = 0.0f;
    float TargetHappinessChange = 0.0f;
    float ThirdPartyHappinessChange = 0.0f;
    float ChanceToContinue = 0.0f;
    float ContinueTime = 0.0f;
    String StatusEffectName;
    float StatusEffectChance = 0.0f;
    Array<String> QuestName;
    String TraitorQuestName;
    bool SolveQuest = false;
    float QuestSuccessMult = 0.0f;
    float QuestFailureMult = 0.0f;
    float QuestNothingMult = 0.0f;
    float QuestMinTimeNeeded = 0.0f;
    // Partners.
    bool RandomTargetNpc = false;
    bool RandomThirdPartyNpc = false;
    bool RandomTargetPlayer = false;
    bool LeaveTown = false;
    bool Gamble = false;
    float GambleWinHappinessChange = 0.0f;
    float GambleLoseHappinessChange = 0.0f;
    float GambleWinMoneyChangeMult = 0.0f;
    float GambleLoseMoneyChangeMult = 0.0f;
    bool Marriage = false;
    bool Divorce = false;
    bool Steal = false;
    float StealSuccessChance = 0.0f;
    float StealNormalMult = 0.0f;
    float StealMinMult = 0.0f;
    bool WalkToTarget = false;
    NpcType NeedNpcType = NpcType::None;
    float MoneyChangeMinMult = 0.0f;
    float MoneyChangeMaxMult = 0.0f;
    // Opinions: the holder first, then about whom.
    float ReputationChange = 0.0f;
    float ReputationChangeTarget = 0.0f;
    float ReputationChangeTargetForThirdParty = 0.0f;
    float ReputationChangeThirdParty = 0.0f;
    float ReputationChangeThirdPartyForTarget = 0.0f;
    float ReputationChangeForThirdParty = 0.0f;
    float ReputationChangeGambleLose = 0.0f;
    String PrintText;
    float PickTargetMultMoreMoney = 0.0f;
    float PickTargetMultGoodReputation = 0.0f;
    float PickTargetMultBadReputation = 0.0f;
    float PickTargetMultCloseDistance = 0.0f;
    bool PickTargetOppositeGender = false;
    float PickThirdPartyMultMoreMoney = 0.0f;
    float PickThirdPartyMultGoodReputation = 0.0f;
    float PickThirdPartyMultBadReputation = 0.0f;
    float PickThirdPartyMultCloseDistance = 0.0f;
    bool PickThirdPartyOppositeGender = false;
    float ReputationChangeTargetSuitor = 0.0f;
    float ReputationChangeTargetSpouse = 0.0f;
    // Reported when a theft fails; none for an unknown name.
    DatabaseEntry* Crime = nullptr;
};

class Activity : public SimpleData, public ActivityValues {
public:
    Activity() = default;

    void load(DatabaseEntry* entry) override;

    bool isHappinessAllowed(int happiness) const { return MinHappiness <= happiness && happiness <= MaxHappiness; }
    // floor(E x MinMoneyMult) <= money <= floor(E x MaxMoneyMult), E the expected money for the level.
    bool isMoneyAllowed(int money, int level) const;
    static bool isMoneyAllowed(int money, float expectedMoney, float minMult, float maxMult);
    // ContinueTime varied by up to a tenth either way.
    float getContinueTime() const;
    // A multiple in [MoneyChangeMinMult, MoneyChangeMaxMult).
    float getRandomMoneyChangeMult() const;
    bool hasTargetPickWeights() const;
    bool hasThirdPartyPickWeights() const;
    // One of QuestName, weighted by the named entries' quest and event chances; "" for none.
    String pickQuestName() const;
};
