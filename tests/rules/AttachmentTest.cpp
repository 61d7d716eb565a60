/*
 * Checks how attachment entries are read from a text database and how one of an entry's
 * alternatives is drawn at random. The fixture loads the text, SetUp builds the game rules from
 * it, and the tests then look attachments up by entry name. Values come through the Base chain,
 * and an alternative is found only if it stands earlier in the text, so the order of entries
 * matters. Drawing uses stream 5 of the shared random table, which the last test seeds before each
 * run of draws.
 */
#include "rules/Attachment.h"

#include <gtest/gtest.h>

#include <set>

#include "foundation/Random.h"
#include "rules/GameRules.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/rules/RulesTestDatabase.h"

namespace {

using quellmoor_test::RulesTestDatabase;

const char* const attachmentText = R"(
Bare
{
    Type Attachment
}
HelmIron
{
    Type Attachment
    ModelName Props/helm
    SkinName iron
    TagName tag_head
    ItemName ItemHelmIron
    Scale 1.1
}
HelmBronze
{
    Base HelmIron
    SkinName bronze
}
HelmChoiceBase
{
    Type Attachment
    BaseOnly 1
    RandomAttachment HelmIron
}
HelmChoice
{
    Base HelmChoiceBase
    Scale sturdy
    RandomAttachment HelmBronze
    RandomAttachment helmiron
    RandomAttachment NoSuchHelm
    RandomAttachment HelmHorned
    RandomAttachment HelmHorned
}
HelmHorned
{
    Base HelmIron
    SkinName horned
}
HelmTrio
{
    Type Attachment
    RandomAttachment HelmIron
    RandomAttachment HelmBronze
    RandomAttachment HelmHorned
}
)";

class AttachmentTest : public ::testing::Test {
protected:
    void SetUp() override { RulesTestDatabase::createRules(); }
    static Attachment* find(const char* name) { return GameRules::instance()->findAttachment(name); }

    // The log is declared before the database, so it also catches what loading the text reports.
    // Both exist before SetUp runs.
    quellmoor_test::CapturedLog log;
    RulesTestDatabase database{attachmentText};
};

// pickVariant on an entry with no alternatives gives the entry itself, not null. A derived entry
// takes from its base what it does not set: HelmBronze replaces the skin and keeps model, tag,
// item and scale.
TEST_F(AttachmentTest, EntryWithoutKeysIsItsOwnVariant)
{
    Attachment* bare = find("Bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->ModelName, "");
    EXPECT_EQ(bare->ItemName, "");
    EXPECT_EQ(bare->Scale, 0.0f);
    EXPECT_TRUE(bare->randomAttachments.empty());
    EXPECT_EQ(bare->pickVariant(), bare);

    const Attachment* bronze = find("HelmBronze");
    ASSERT_NE(bronze, nullptr);
    EXPECT_EQ(bronze->ModelName, "Props/helm");
    EXPECT_EQ(bronze->SkinName, "bronze");
    EXPECT_EQ(bronze->TagName, "tag_head");
    EXPECT_EQ(bronze->ItemName, "ItemHelmIron");
    EXPECT_FLOAT_EQ(bronze->Scale, 1.1f);
}

// HelmHorned stands after HelmChoice in the text, so HelmChoice cannot find it, while HelmTrio,
// further down, can.
TEST_F(AttachmentTest, AlternativesAreEarlierAttachmentsNamedExactly)
{
    const Attachment* choice = find("HelmChoice");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->Scale, 0.0f);  // "sturdy" is no number
    // Own values first, then the base entry's; a name in other case, an
    // unknown name and a later attachment are dropped without a message.
    ASSERT_EQ(choice->randomAttachments.count(), 2);
    EXPECT_EQ(choice->randomAttachments[0], find("HelmBronze"));
    EXPECT_EQ(choice->randomAttachments[1], find("HelmIron"));
    EXPECT_TRUE(log.errors().empty());
    EXPECT_TRUE(log.warnings().empty());
}

TEST_F(AttachmentTest, VariantsAreDrawnReproduciblyFromStreamFive)
{
    Attachment* trio = find("HelmTrio");
    ASSERT_NE(trio, nullptr);
    ASSERT_EQ(trio->randomAttachments.count(), 3);

    const uint32_t seed = 12345;
    const uint32_t generalBefore = Random::getState(Random::table(), 0);
    Random::seed(5, seed);
    Array<Attachment*> first;
    std::set<Attachment*> seen;
    for (int i = 0; i < 30; ++i) {
        const uint32_t before = Random::getState(Random::table(), 5);
        Attachment* variant = trio->pickVariant();
        // One step of the stream per draw.
        EXPECT_EQ(Random::getState(Random::table(), 5), before * Random::multiplier + Random::addend);
        EXPECT_NE(trio->randomAttachments.find(variant), -1);
        // Alternatives of alternatives are not followed.
        EXPECT_NE(variant, trio);
        first.push_back(variant);
        seen.insert(variant);
    }
    EXPECT_EQ(seen.size(), 3u);
    // Stream 0 must stand where it did: drawing variants may not shift the numbers that others
    // take from it.
    EXPECT_EQ(Random::getState(Random::table(), 0), generalBefore);

    Random::seed(5, seed);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(trio->pickVariant(), first[size_t(i)]) << i;
}

}  // namespace
