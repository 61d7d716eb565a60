// The three definitions of town life read from a small database: a
// personality's activity chances (derived entries, unknown names, unequal
// lists), an activity's happiness and money rules and its quest choice, and
// a crime's consequences.

#include <gtest/gtest.h>

#include "ai/Activity.h"
#include "ai/Crime.h"
#include "ai/Personality.h"
#include "foundation/Random.h"
#include "rules/GameRules.h"
#include "rules/NpcChat.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/rules/RulesTestDatabase.h"

namespace quellmoor_test {
namespace {

// Expected money at every level is 101: the base pair averages 101, nothing
// is added per level and every monster drops money.
const char* const townLife = R"(
GameSystemMoney overrides GameSystem
{
    MoneyChance 1
    MinMoneyBase 101
    MaxMoneyBase 101
}
Stroll { Type Activity  UseWeight 1 }
StrollFar { Base Stroll }
StrollNear { Base Stroll }
Chores { Type Activity }
QuestA { Type BehaviorData  RandomQuestChance 0 }
QuestB { Type BehaviorData  RandomQuestChance 0 }
QuestHeavy { Type BehaviorData  RandomQuestChance 3  RandomEventChance 1 }
Hello { Type NpcChat  DialogType Normal  ChatText Hi }
Restless
{
    Type Personality
    SpawnChance 2
    NpcChat Hello
    NpcChat NoSuchChat
    IncompatiblePersonality CALM
    ModifiedActivityName NoSuchActivity
    ModifiedActivityChanceMult 5
    ModifiedActivityName StrollFar
    ModifiedActivityChanceMult 1
    ModifiedActivityName Chores
    ModifiedActivityChanceMult -1
    ModifiedActivityName Chores
    ModifiedActivityChanceMult 3
}
Calm { Type Personality  ModifiedActivityName Stroll  ModifiedActivityChanceMult 0 }
Muddled
{
    Type Personality
    ModifiedActivityName Stroll
    ModifiedActivityName Chores
    ModifiedActivityChanceMult 1
}
Pickpocket
{
    Type Activity
    MinHappiness 0
    MaxHappiness 0
    MinMoneyMult 0.5
    MaxMoneyMult 2
    ContinueTime 10
    MoneyChangeMinMult -0.5
    MoneyChangeMaxMult 1.5
    PickTargetMultCloseDistance 3
    PickThirdPartyMultBadReputation 1
    NeedNpcType Dragonkeeper
    Steal 1
    Crime Theft
}
Errand { Type Activity  NeedNpcType Steward  Crime NoSuchCrime  QuestName OnlyName }
TwoFree { Type Activity  QuestName Missing  QuestName QuestA  QuestName QuestB }
Weighted { Type Activity  QuestName QuestA  QuestName QuestHeavy }
Theft
{
    Type Crime
    Text CrimeTheft
    VictimReputationChange -20
    TownReputationChange -5
    CaughtHappinessChange -10
    FineMult -2
}
)";

// Each test reads the text above into a fresh database and fresh rules, then looks records up by
// their entry names.
class TownLifeDefinitionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rules are read from the database, so it has to exist before createRules is called.
        database = std::make_unique<RulesTestDatabase>(townLife);
        RulesTestDatabase::createRules();
        rules = GameRules::instance();
        // A fatal failure in SetUp keeps the test body from running, so the tests use rules
        // without checking it again.
        ASSERT_NE(rules, nullptr);
    }

    // Returns null when no record of the list has the name. chance() and several tests use the
    // result at once, so a name passed there has to be one of the records in townLife.
    template <typename T>
    static T* find(const Array<T*>& list, const char* name)
    {
        for (T* record : list)
            if (record->getEntryName() == name)
                return record;
        return nullptr;
    }
    Personality* personality(const char* name) const { return find(rules->personalities, name); }
    Activity* activity(const char* name) const { return find(rules->activities, name); }
    static const DatabaseEntry* entry(const char* name) { return RulesTestDatabase::entry(name); }

    // applyActivityChance changes the value it is given in place. Starting from 1, the result is
    // the factor itself.
    float chance(const char* personalityName, const char* activityName, float start = 1.0f) const
    {
        float value = start;
        personality(personalityName)->applyActivityChance(entry(activityName), value);
        return value;
    }

    // Declared before the database, so it exists when SetUp reads the rules and is destroyed after
    // the database. The message about Muddled is written during that reading and looked for here
    // later.
    CapturedLog log;
    std::unique_ptr<RulesTestDatabase> database;
    GameRules* rules = nullptr;
};

TEST_F(TownLifeDefinitionsTest, APersonalityScalesTheListedActivityAndTheBaseItDerivesFrom)
{
    ASSERT_NE(personality("Restless"), nullptr);
    struct Case {
        const char* personality;
        const char* activity;
        float expected;
    };
    // Restless lists Chores twice, with -1 and 3, so its chance goes 1 x 0.5 x 4 = 2. StrollFar
    // has 1, which doubles. The 5 belongs to the unknown NoSuchActivity and shows up in none of
    // the expected values.
    const Case cases[] = {
        // Listing the derived entry reaches its base, not its sibling.
        {"Restless", "StrollFar", 2.0f},
        {"Restless", "Stroll", 2.0f},
        {"Restless", "StrollNear", 1.0f},
        // -1 halves, 3 quadruples, and two matches multiply.
        {"Restless", "Chores", 2.0f},
        // 0 leaves the chance as it was.
        {"Calm", "Stroll", 1.0f},
        {"Calm", "StrollFar", 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(chance(c.personality, c.activity), c.expected) << c.personality << " / " << c.activity;
    // The start is 0.75 and not 1, so that a null entry which reset the chance to 1 would be
    // noticed.
    float none = 0.75f;
    personality("Restless")->applyActivityChance(nullptr, none);
    EXPECT_FLOAT_EQ(none, 0.75f);
}

TEST_F(TownLifeDefinitionsTest, UnknownNamesKeepTheirPlaceAndUnequalListsChangeNothing)
{
    const Personality* restless = personality("Restless");
    // Four names are listed. Neither the unknown one nor the second Chores is dropped, because
    // each name is matched with the multiplier at the same index.
    ASSERT_EQ(restless->ModifiedActivityName.count(), 4);
    // The unknown first name keeps an empty place, so StrollFar still pairs with 1, not 5.
    EXPECT_EQ(restless->ModifiedActivityName[0], nullptr);
    EXPECT_FLOAT_EQ(restless->ModifiedActivityChanceMult[1], 1.0f);
    // The chats are handled differently: NoSuchChat is left out altogether, as no second list is
    // matched to them by index.
    ASSERT_EQ(restless->npcChats.count(), 1);
    EXPECT_EQ(restless->npcChats[0]->getEntryName(), "Hello");
    EXPECT_FLOAT_EQ(restless->SpawnChance, 2.0f);

    // Muddled lists two names and one multiplier. Both lists are emptied instead of being paired
    // as far as they go, which would have given Stroll the 1 and doubled its chance.
    const Personality* muddled = personality("Muddled");
    EXPECT_TRUE(muddled->ModifiedActivityName.empty());
    EXPECT_TRUE(muddled->ModifiedActivityChanceMult.empty());
    EXPECT_FLOAT_EQ(chance("Muddled", "Stroll"), 1.0f);
    bool reported = false;
    // The message may stand anywhere among the captured lines, since other mistakes in the text
    // can be reported too.
    for (const CapturedLog::Line& line : log.lines)
        reported |= line.text == "Activity name count doesn't match activity chance mult in Muddled\n";
    EXPECT_TRUE(reported);
}

TEST_F(TownLifeDefinitionsTest, IncompatibilityIsMutualAndIgnoresCase)
{
    // Only Restless lists the other, and it writes CALM for the entry Calm. Asking both ways round
    // shows that a listing on one side is enough.
    EXPECT_TRUE(Personality::areIncompatible(personality("Restless"), personality("Calm")));
    EXPECT_TRUE(Personality::areIncompatible(personality("Calm"), personality("Restless")));
    EXPECT_FALSE(Personality::areIncompatible(personality("Calm"), personality("Muddled")));
    // A null second personality is incompatible with nothing, even when the first one does list an
    // incompatibility.
    EXPECT_FALSE(Personality::areIncompatible(personality("Restless"), nullptr));
}

TEST_F(TownLifeDefinitionsTest, HappinessAndMoneyRulesAreInclusiveAndFloorTheBounds)
{
    const Activity* pickpocket = activity("Pickpocket");
    ASSERT_NE(pickpocket, nullptr);
    // Both bounds 0: open only to happiness exactly 0.
    EXPECT_TRUE(pickpocket->isHappinessAllowed(0));
    EXPECT_FALSE(pickpocket->isHappinessAllowed(1));
    EXPECT_FALSE(pickpocket->isHappinessAllowed(-1));

    // The cases below rest on 101, so the test stops here if the rules give another amount. Half
    // of 101 is 50.5, which makes the rounding visible: rounded up, the bound would be 51 and the
    // case of 50 would fail.
    ASSERT_FLOAT_EQ(rules->getExpectedMoneyDrop(7), 101.0f);
    // floor(101 x 0.5) = 50 and floor(101 x 2) = 202.
    struct Case {
        int money;
        bool allowed;
    };
    const Case cases[] = {{49, false}, {50, true}, {120, true}, {202, true}, {203, false}, {-5, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(pickpocket->isMoneyAllowed(c.money, 7), c.allowed) << c.money;
        // The static form takes the expected money and the two multiples directly, where the
        // member takes a level and uses the activity's own fields. Both have to give the same
        // answer.
        EXPECT_EQ(Activity::isMoneyAllowed(c.money, 101.0f, 0.5f, 2.0f), c.allowed) << c.money;
    }
    // A negative lower multiple lets a debtor in; its floor is further from 0 (-50.5 gives -51).
    EXPECT_TRUE(Activity::isMoneyAllowed(-51, 101.0f, -0.5f, 0.0f));
    // This is one below the bound. Rounding toward 0 would put the bound at -50 and already refuse
    // the -51 above.
    EXPECT_FALSE(Activity::isMoneyAllowed(-52, 101.0f, -0.5f, 0.0f));
}

TEST_F(TownLifeDefinitionsTest, AnActivityReadsItsKeysAndUnknownNamesReadAsNone)
{
    const Activity* pickpocket = activity("Pickpocket");
    EXPECT_TRUE(pickpocket->Steal);
    // The activity holds the database entry of the crime and not the Crime record; findCrime leads
    // from one to the other.
    EXPECT_EQ(pickpocket->Crime, entry("Theft"));
    // Dragonkeeper is not a known type of NPC, so the key reads as None instead of stopping the
    // load.
    EXPECT_EQ(pickpocket->NeedNpcType, NpcType::None);
    // Only the money, good and bad weights count as pick weights.
    EXPECT_FALSE(pickpocket->hasTargetPickWeights());
    // Pickpocket sets one weight of each sort. The target's is for close distance, which does not
    // count; the third party's is for a bad reputation, which does.
    EXPECT_TRUE(pickpocket->hasThirdPartyPickWeights());

    const Activity* errand = activity("Errand");
    EXPECT_EQ(errand->NeedNpcType, NpcType::Steward);
    EXPECT_EQ(errand->Crime, nullptr);
    EXPECT_FLOAT_EQ(activity("Stroll")->UseWeight, 1.0f);
    // StrollFar sets no UseWeight itself and reads the 1 of its base, Stroll.
    EXPECT_FLOAT_EQ(activity("StrollFar")->UseWeight, 1.0f);

    // A fixed seed makes the 200 draws the same on every run.
    Random::seed(0, 7);
    for (int i = 0; i < 200; ++i) {
        // The wait is drawn within a tenth of ContinueTime either way, so 10 gives 9 to 11. The
        // money multiple below stays under its upper limit of 1.5.
        const float wait = pickpocket->getContinueTime();
        EXPECT_GE(wait, 9.0f);
        EXPECT_LE(wait, 11.0f);
        const float money = pickpocket->getRandomMoneyChangeMult();
        EXPECT_GE(money, -0.5f);
        EXPECT_LT(money, 1.5f);
    }
}

TEST_F(TownLifeDefinitionsTest, TheQuestIsDrawnByTheNamedEntriesChances)
{
    EXPECT_EQ(activity("Stroll")->pickQuestName(), "");
    // One name is the answer, entry or not.
    EXPECT_EQ(activity("Errand")->pickQuestName(), "OnlyName");
    // Weights 0 and 0: the draw is 0 and the first name with an entry wins.
    for (int seed = 1; seed < 20; ++seed) {
        Random::seed(0, uint32_t(seed));
        // Missing stands first but has no entry, so it is passed over. QuestB never gets its turn,
        // because a draw of 0 already stops at QuestA.
        EXPECT_EQ(activity("TwoFree")->pickQuestName(), "QuestA");
    }
    // Weights 0 and 4: the first only on a draw of exactly 0.
    int heavy = 0;
    // The 4 of QuestHeavy is its RandomQuestChance of 3 and its RandomEventChance of 1 added
    // together.
    for (int seed = 1; seed < 50; ++seed) {
        Random::seed(0, uint32_t(seed));
        heavy += activity("Weighted")->pickQuestName() == "QuestHeavy" ? 1 : 0;
    }
    // There are 49 draws, so at most one of them may land on QuestA.
    EXPECT_GE(heavy, 48);
}

TEST_F(TownLifeDefinitionsTest, ACrimeIsFoundByItsEntry)
{
    const Crime* theft = rules->findCrime(entry("Theft"));
    ASSERT_NE(theft, nullptr);
    EXPECT_EQ(theft->Text, "CrimeTheft");
    EXPECT_FLOAT_EQ(theft->VictimReputationChange, -20.0f);
    EXPECT_FLOAT_EQ(theft->TownReputationChange, -5.0f);
    EXPECT_FLOAT_EQ(theft->CaughtHappinessChange, -10.0f);
    EXPECT_FLOAT_EQ(theft->FineMult, -2.0f);
    // Stroll has an entry, but an activity's, so no crime matches it. A null entry finds nothing
    // either.
    EXPECT_EQ(rules->findCrime(entry("Stroll")), nullptr);
    EXPECT_EQ(rules->findCrime(nullptr), nullptr);
}

}  // namespace
}  // namespace quellmoor_test
