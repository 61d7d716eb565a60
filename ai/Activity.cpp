/*
 * Fills an Activity from its database entry through a table that pairs keys with members, then
 * answers what the activity behaviour asks while it chooses and runs one: whether a money amount
 * fits, how long to pause, what multiple of money changes hands and which quest to make. Loading
 * resets the values before it reads. After that the methods here only read the members. The random
 * ones draw again at each call, so a caller that needs one result twice has to keep it.
 */
#include "ai/Activity.h"

#include <cmath>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"

namespace {

using A = Activity;
using ARow = KeyRow<Activity>;

// The table is built at the first call and shared by later loads. A member without a row here
// keeps its default whatever the entry says, so a new key needs both a member and a row.
const Array<ARow>& keyRows()
{
    static const Array<ARow> rows = [] {
        Array<ARow> r;
        // Taking the row by value lets each braced pair below convert to an ARow, whether its
        // second part is a member pointer or a function.
        auto add = [&r](ARow row) { r.push_back(row); };
        add({"MinHappiness", &A::MinHappiness});
        add({"MaxHappiness", &A::MaxHappiness});
        add({"MinMoneyMult", &A::MinMoneyMult});
        add({"MaxMoneyMult", &A::MaxMoneyMult});
        add({"RequiresNoHappyMarriage", &A::RequiresNoHappyMarriage});
        add({"UseWeight", &A::UseWeight});
        add({"HappinessChange", &A::HappinessChange});
        add({"TargetHappinessChange", &A::TargetHappinessChange});
        add({"ThirdPartyHappinessChange", &A::ThirdPartyHappinessChange});
        add({"ChanceToContinue", &A::ChanceToContinue});
        add({"ContinueTime", &A::ContinueTime});
        add({"StatusEffectName", &A::StatusEffectName});
        add({"StatusEffectChance", &A::StatusEffectChance});
        add({"QuestName", &A::QuestName});
        add({"TraitorQuestName", &A::TraitorQuestName});
        add({"SolveQuest", &A::SolveQuest});
        add({"QuestSuccessMult", &A::QuestSuccessMult});
        add({"QuestFailureMult", &A::QuestFailureMult});
        add({"QuestNothingMult", &A::QuestNothingMult});
        add({"QuestMinTimeNeeded", &A::QuestMinTimeNeeded});
        add({"RandomTargetNpc", &A::RandomTargetNpc});
        add({"RandomThirdPartyNpc", &A::RandomThirdPartyNpc});
        add({"RandomTargetPlayer", &A::RandomTargetPlayer});
        add({"LeaveTown", &A::LeaveTown});
        add({"Gamble", &A::Gamble});
        add({"GambleWinHappinessChange", &A::GambleWinHappinessChange});
        add({"GambleLoseHappinessChange", &A::GambleLoseHappinessChange});
        add({"GambleWinMoneyChangeMult", &A::GambleWinMoneyChangeMult});
        add({"GambleLoseMoneyChangeMult", &A::GambleLoseMoneyChangeMult});
        add({"Marriage", &A::Marriage});
        add({"Divorce", &A::Divorce});
        add({"Steal", &A::Steal});
        add({"StealSuccessChance", &A::StealSuccessChance});
        add({"StealNormalMult", &A::StealNormalMult});
        add({"StealMinMult", &A::StealMinMult});
        add({"WalkToTarget", &A::WalkToTarget});
        // An unknown name reads as None, with the name table's report.
        add({"NeedNpcType", +[](A& a, const DatabaseEntry& e, const String& k) {
                 // An empty value gives None directly and does not go through the name table.
                 const String& name = e.getString(k);
                 a.NeedNpcType = name.empty() ? NpcType::None : npcTypeNames().nameToNum(name);
             }});
        add({"MoneyChangeMinMult", &A::MoneyChangeMinMult});
        add({"MoneyChangeMaxMult", &A::MoneyChangeMaxMult});
        add({"ReputationChange", &A::ReputationChange});
        add({"ReputationChangeTarget", &A::ReputationChangeTarget});
        add({"ReputationChangeTargetForThirdParty", &A::ReputationChangeTargetForThirdParty});
        add({"ReputationChangeThirdParty", &A::ReputationChangeThirdParty});
        add({"ReputationChangeThirdPartyForTarget", &A::ReputationChangeThirdPartyForTarget});
        add({"ReputationChangeForThirdParty", &A::ReputationChangeForThirdParty});
        add({"ReputationChangeGambleLose", &A::ReputationChangeGambleLose});
        add({"PrintText", &A::PrintText});
        add({"PickTargetMultMoreMoney", &A::PickTargetMultMoreMoney});
        add({"PickTargetMultGoodReputation", &A::PickTargetMultGoodReputation});
        add({"PickTargetMultBadReputation", &A::PickTargetMultBadReputation});
        add({"PickTargetMultCloseDistance", &A::PickTargetMultCloseDistance});
        add({"PickTargetOppositeGender", &A::PickTargetOppositeGender});
        add({"PickThirdPartyMultMoreMoney", &A::PickThirdPartyMultMoreMoney});
        add({"PickThirdPartyMultGoodReputation", &A::PickThirdPartyMultGoodReputation});
        add({"PickThirdPartyMultBadReputation", &A::PickThirdPartyMultBadReputation});
        add({"PickThirdPartyMultCloseDistance", &A::PickThirdPartyMultCloseDistance});
        add({"PickThirdPartyOppositeGender", &A::PickThirdPartyOppositeGender});
        add({"ReputationChangeTargetSuitor", &A::ReputationChangeTargetSuitor});
        add({"ReputationChangeTargetSpouse", &A::ReputationChangeTargetSpouse});
        add({"Crime", &A::Crime});
        return r;
    }();
    return rows;
}

}  // namespace

void Activity::load(DatabaseEntry* entry)
{
    // Assigns only the ActivityValues part, so a second load keeps nothing from the first while
    // the SimpleData part stays as it is.
    static_cast<ActivityValues&>(*this) = ActivityValues();
    readKeyTable(*this, entry ? *entry : key_table::emptyEntry(), keyRows());
}

bool Activity::isMoneyAllowed(int money, float expectedMoney, float minMult, float maxMult)
{
    // Both bounds are rounded down to whole money. With 250 expected and multiples 0.5 and 1.25
    // the range is 125 to 312, so 312 passes and 313 does not.
    const double low = std::floor(double(expectedMoney) * double(minMult));
    const double high = std::floor(double(expectedMoney) * double(maxMult));
    return low <= double(money) && double(money) <= high;
}

bool Activity::isMoneyAllowed(int money, int level) const
{
    const GameRules* rules = GameRules::instance();
    // Without rules the expected money is 0, both bounds become 0 and only an actor with exactly
    // no money passes.
    const float expected = rules ? rules->getExpectedMoneyDrop(level) : 0.0f;
    return isMoneyAllowed(money, expected, MinMoneyMult, MaxMoneyMult);
}

float Activity::getContinueTime() const
{
    // A ContinueTime of 20 gives a pause between 18 and 22.
    return Random::vary(ContinueTime, 0.1f);
}

float Activity::getRandomMoneyChangeMult() const
{
    // The caller multiplies this by the expected money for the actor's level: 0.5 at an expected
    // 200 means 100 gained, and negative bounds make the activity cost money.
    return Random::getFloatRange(MoneyChangeMinMult, MoneyChangeMaxMult);
}

bool Activity::hasTargetPickWeights() const
{
    // Distance and gender are not asked here: they shape a weighted pick but do not turn one on by
    // themselves.
    return PickTargetMultMoreMoney > 0.0f || PickTargetMultGoodReputation > 0.0f || PickTargetMultBadReputation > 0.0f;
}

bool Activity::hasThirdPartyPickWeights() const
{
    return PickThirdPartyMultMoreMoney > 0.0f || PickThirdPartyMultGoodReputation > 0.0f ||
           PickThirdPartyMultBadReputation > 0.0f;
}

String Activity::pickQuestName() const
{
    if (QuestName.empty())
        return String();
    // A single name is returned without a look at its entry, so its chances do not matter and the
    // entry may even be missing.
    if (QuestName.count() == 1)
        return QuestName[0];
    Database* database = Database::instance();
    Array<const DatabaseEntry*> entries;
    float total = 0.0f;
    for (const String& name : QuestName) {
        const DatabaseEntry* entry = database ? database->getEntry(name) : nullptr;
        // Null is stored too, so that entries and QuestName keep the same indexes for the second
        // loop.
        entries.push_back(entry);
        if (entry)
            total += entry->getFloat("RandomQuestChance") + entry->getFloat("RandomEventChance");
    }
    const float draw = Random::getFloat(total);
    float sum = 0.0f;
    for (int i = 0; i < QuestName.count(); ++i) {
        const DatabaseEntry* entry = entries[size_t(i)];
        if (!entry)
            continue;
        sum += entry->getFloat("RandomQuestChance") + entry->getFloat("RandomEventChance");
        // With weights 1 and 3 and a draw of 2.5, the sum is 1 after the first name and 4 after
        // the second, which is returned. The sums repeat the additions behind total in the same
        // order, so the last known entry reaches total exactly.
        if (sum >= draw)
            return QuestName[size_t(i)];
    }
    // Reached when none of the names has a database entry.
    return String();
}
