/*
 * Compares the text that buildStatusEffectDescription makes from small effect definitions with the
 * expected lines, character for character. A test calls loadWith first, which loads the
 * definitions and creates the rules; describe then finds an effect by name, sets it up and returns
 * its text. Expected names and times come from the same formatting functions the game uses, or
 * stay as $$ keys, so the tests pin order, signs and numbers rather than wording.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/LocSystem.h"
#include "platform/TimerSystem.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "skills/StatusEffectDefinition.h"
#include "skills/StatusEffectDescription.h"
#include "tests/rules/GameRulesFixture.h"

namespace quellmoor_test {
namespace {

class StatusEffectDescriptionTest : public GameRulesFixture {
protected:
    void loadWith(bool details)
    {
        // With details false the key is left out altogether, so the tests also pin that its
        // absence means no details.
        load(gameSystem(std::string(basicKeys) + (details ? "    ShowStatusEffectDetails 1\n" : "")) + R"(
EffectBase { Type StatusEffect  BaseOnly 1  Alpha 1  EffectType Normal  StatusType Normal
             DamageType Physical  RemoveOnEvent None }
Calm { Base EffectBase  TotalTime 10  Desc CalmDesc  StatChangeStrength 3 }
Spring { Base EffectBase  Forever 1  TotalTime 5  TickTime 2  HealthChange 4  PowerChange 1 }
Salve { Base EffectBase  TotalTime 10  TickTime 3  HealthChange 4 }
Mixed { Base EffectBase  StatMultStrength -0.2  StatChangeStrength 2  DynamicStatMultEscapeNotice 0.5
        LifeSteal 25  AbsorbAllDamage 1  CantMove 1  DamageBreaks 1  EntityState Dodge }
WardPerLevel { Base EffectBase  StatChangeStrength 2  AbsorbDamage 5 }
Ward { Base EffectBase  PerLevel WardPerLevel  StatChangeStrength 4  AbsorbDamage 10 }
)");
        GameRules::create();
    }

    static std::string describe(const char* name, int level = 1)
    {
        // The effect is set up at level 1 whatever level is asked. The level goes only to the
        // builder, which scales by the per-level effect, or gets null when the definition names
        // none.
        StatusEffectBase effect;
        effect.setup(entry(name), 1);
        StatusEffectBase perLevel;
        DatabaseEntry* per = effect.getPerLevelEntry();
        if (per)
            perLevel.setup(per, 1);
        // The std::string copies the characters before the temporary description is destroyed.
        return buildStatusEffectDescription(effect, per ? &perLevel : nullptr, level, 0, nullptr).c_str();
    }
    static std::string stat(CharacterStat s) { return characterStatToName(s, true).c_str(); }
    static std::string key(const String& k) { return std::string(k.c_str()) + "\n"; }
};

TEST_F(StatusEffectDescriptionTest, ADescribedEffectShowsOnlyItsDurationAndTextUnlessDetailsAreAsked)
{
    loadWith(false);
    const std::string duration = std::string("$$Duration$$: ") + formatSeconds(10.0f, false, 0.05f).c_str() + "\n";
    // Calm's +3 strength stays out because it has a Desc and details are off. Mixed and Ward have
    // no Desc, so they list their numbers under the same setting.
    EXPECT_EQ(describe("Calm"), duration + "\nCalmDesc\n");
}

TEST_F(StatusEffectDescriptionTest, AskedDetailsFollowTheDescription)
{
    loadWith(true);
    const std::string duration = std::string("$$Duration$$: ") + formatSeconds(10.0f, false, 0.05f).c_str() + "\n";
    EXPECT_EQ(describe("Calm"), duration + "\nCalmDesc\n+3 " + stat(CharacterStat::Strength) + "\n");
}

TEST_F(StatusEffectDescriptionTest, HealthAndPowerLinesFollowForeverAndTicks)
{
    // Spring has a TotalTime of 5, but Forever wins. Its health number is shown as 4.0, not
    // divided by the tick of 2, while the power line names that tick.
    loadWith(false);
    // Forever: no duration line; per-second healing and power every own tick.
    EXPECT_EQ(describe("Spring"), key(LocSystem::buildKey("XHealthEachSecond", "+%.1f", 4.0)) +
                                      key(LocSystem::buildKey("XPowerEveryY", "%.1f %s %s", 1.0, "$$Power$$",
                                                              formatSeconds(2.0f, false, 0.05f).c_str())));
    // Ten seconds at a tick of three: three ticks of 4.
    const String ten = formatSeconds(10.0f, false, 0.05f);
    EXPECT_EQ(describe("Salve"), std::string("$$Duration$$: ") + ten.c_str() + "\n" +
                                     key(LocSystem::buildKey("XHealthOverY", "+%.1f %s", 12.0, ten.c_str())));
}

TEST_F(StatusEffectDescriptionTest, LinesComeInTheirOrderWithScaledNumbers)
{
    loadWith(false);
    const std::string strength = stat(CharacterStat::Strength);
    // The two multipliers read differently: -0.2 on strength shows as -17%, which fits 1 / (1 +
    // 0.2) = 0.833, while 0.5 on the dynamic stat is a plain factor, 0.5 - 1 = -50%.
    EXPECT_EQ(describe("Mixed"), "+2 " + strength + "\n" + "-17% " + strength + "\n" + "-50% " +
                                     dynamicStatToName(DynamicStat::EscapeNotice, true).c_str() + "\n" +
                                     "25% $$LifeStolenPerHit$$\n$$AbsorbsAllDamage$$\n$$PreventsMovement$$\n"
                                     "$$AnyDamageBreaksEffect$$\n$$Causes$$: " +
                                     entityStateToName(EntityState::Dodge, true).c_str() + "\n");
    // Level 3: the own numbers plus twice the per-level ones.
    EXPECT_EQ(describe("Ward", 3), "+8 " + strength + "\n" + key(LocSystem::buildKey("AbsorbsUpToXDamage", "%d", 20)));
    EXPECT_EQ(describe("Ward", 1), "+4 " + strength + "\n" + key(LocSystem::buildKey("AbsorbsUpToXDamage", "%d", 10)));
}

}  // namespace
}  // namespace quellmoor_test
