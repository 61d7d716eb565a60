// The local player's skill replicas: a used skill starts its reuse time at
// its level and the client's frame runs it down; a skill that did not go
// off starts nothing; a new level stops every timer; a place that changes
// its skill starts afresh; a linked skill takes the level of the skill at
// the end of its link. In a game, the quick-use slot's tooltip says how
// long the skill still needs.

#include <gtest/gtest.h>

#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "client/SkillClient.h"
#include "entities/Player.h"
#include "foundation/Stats.h"
#include "rules/GameRules.h"
#include "skills/SkillDefinition.h"
#include "tests/client/LocalSessionTest.h"
#include "ui/UISkillSlot.h"

namespace quellmoor_test {
namespace {

constexpr int places = SkillListClient::treeCount * SkillListClient::slotCount;

class SkillReplicaTest : public LocalSessionTest {
protected:
    const SkillDefinition* skill(const char* name)
    {
        const SkillDefinition* found = GameRules::instance()->findSkill(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

TEST_F(SkillReplicaTest, AUsedSkillRunsItsReuseTimeAtItsLevel)
{
    const SkillDefinition* cleave = skill("SkillWardenCleave");
    const SkillDefinition* rally = skill("SkillWardenRally");
    ASSERT_TRUE(cleave && rally);
    const SkillDefinition* definitions[places] = {};
    definitions[3] = cleave;
    Stats stats;
    stats.setCount(int(CharacterStat::Num));
    stats.setStat(int(CharacterStat::Skill1) + 3, 2);
    SkillListClient list;
    list.refresh(definitions, stats);
    EXPECT_EQ(list.findSkill(0, 2), nullptr) << "an empty place";
    EXPECT_EQ(list.findSkill(3, 0), nullptr) << "a tree past the last";
    SkillClient* held = list.findSkill(0, 3);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->getLevel(), 2);
    const float reuse = cleave->getReuseTime(2);
    ASSERT_GT(reuse, 1.0f);

    // Asked for and refused by the server: nothing runs.
    held->setUsePending();
    EXPECT_TRUE(held->isUsePending());
    held->clearUsePending(false);
    EXPECT_FALSE(held->isUsePending());
    EXPECT_EQ(held->getReuseRemaining(), 0.0f);

    held->clearUsePending(true);
    EXPECT_FLOAT_EQ(held->getReuseRemaining(), reuse);
    list.update(1.0f);
    EXPECT_FLOAT_EQ(held->getReuseRemaining(), reuse - 1.0f);
    EXPECT_FLOAT_EQ(held->getReuseFraction(), (reuse - 1.0f) / reuse);
    // A refresh with the same skills keeps the timer.
    list.refresh(definitions, stats);
    EXPECT_FLOAT_EQ(held->getReuseRemaining(), reuse - 1.0f);
    list.update(reuse);
    EXPECT_EQ(held->getReuseFraction(), 0.0f);

    held->clearUsePending(true);
    list.stopReuseTimers();
    EXPECT_EQ(held->getReuseRemaining(), 0.0f);

    // Another skill in the place: nothing carries over.
    held->clearUsePending(true);
    definitions[3] = rally;
    list.refresh(definitions, stats);
    EXPECT_EQ(list.findSkill(0, 3)->getDefinition(), rally);
    EXPECT_EQ(list.findSkill(0, 3)->getReuseRemaining(), 0.0f);
}

TEST_F(SkillReplicaTest, ALinkedSkillTakesTheLevelAtTheEndOfItsLink)
{
    const SkillDefinition* rally = skill("SkillWardenRally");
    ASSERT_NE(rally, nullptr);
    // The starter skills link nothing: this session's cleave links to the rally.
    auto* linking = const_cast<SkillDefinition*>(skill("SkillWardenCleave"));
    ASSERT_NE(linking, nullptr);
    linking->Linked = rally->getEntryName();
    const SkillDefinition* definitions[places] = {};
    definitions[0] = linking;
    definitions[SkillListClient::slotCount + 5] = rally;
    Stats stats;
    stats.setCount(int(CharacterStat::Num));
    stats.setStat(int(CharacterStat::Skill1), 1);
    stats.setStat(int(CharacterStat::Skill1) + SkillListClient::slotCount + 5, 4);
    SkillListClient list;
    list.refresh(definitions, stats);
    const SkillClient* linked = list.findSkill(0, 0);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->getLinkedSkill(), list.findSkill(1, 5));
    EXPECT_EQ(linked->getLevel(), 4);
    EXPECT_EQ(linked->getLevelStatIndex(true), int(CharacterStat::Skill1));
    linking->Linked.clear();
}

TEST_F(SkillReplicaTest, InAGameTheFrameRunsTheTimerAndTheQuickUseTooltipSaysHowLongItNeeds)
{
    startLocalGame();
    ASSERT_TRUE(frameUntilInGame(200, 0.25f));
    PlayerClient* player = client->getPlayer();
    Player* serverPlayer = record()->getPlayer();
    ASSERT_TRUE(player && serverPlayer);
    // The first skill of the class's trees that needs a while before its next use.
    int tree = -1, slot = -1;
    for (int t = 0; t < PlayerClient::skillTrees && tree < 0; ++t)
        for (int s = 0; s < PlayerClient::skillSlots && tree < 0; ++s)
            if (const SkillDefinition* found = player->getSkill(t, s))
                if (!found->BasicSkill && found->StatReq == CharacterStat::None && found->getReuseTime(1) >= 3.0f)
                    tree = t, slot = s;
    ASSERT_GE(tree, 0) << "the starter class has a skill with a reuse time";
    // Learnt on the server, which sends the level.
    serverPlayer->setStat(CharacterStat(int(CharacterStat::Skill1) + PlayerClient::skillSlots * tree + slot), 1);
    frame(0.05f, false);
    frame(0.0f, false);
    const SkillClient* replica = player->getSkillReplica(tree, slot);
    ASSERT_NE(replica, nullptr);
    ASSERT_EQ(replica->getLevel(), 1);

    // The server's word that the skill went off.
    player->setSkillTimer(tree, slot, true);
    const float reuse = replica->getDefinition()->getReuseTime(1);
    EXPECT_FLOAT_EQ(replica->getReuseRemaining(), reuse);
    frame(1.0f, false);
    EXPECT_NEAR(replica->getReuseRemaining(), reuse - 1.0f, 0.001f);

    // As the content of a quick-use slot.
    UISkillSlot onBar;
    onBar.setFullDisplay(false);
    onBar.setSlot(tree, slot);
    String text, second;
    ASSERT_TRUE(onBar.getHighlightInfo(0, 0, text, second));
    EXPECT_GE(text.find("CantUseForAnotherXSeconds"), 0) << text.c_str();

    player->resetForNewLevel();
    EXPECT_EQ(replica->getReuseRemaining(), 0.0f);
    ASSERT_TRUE(onBar.getHighlightInfo(0, 0, text, second));
    EXPECT_LT(text.find("CantUseFor"), 0) << text.c_str();
}

}  // namespace
}  // namespace quellmoor_test
