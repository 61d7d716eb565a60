// The selected recruit on the client: the covenant's recruit mirrored from
// the server stands behind its character when the player selects it, and the
// widgets that show it read its record: its statistics, its skills, and the
// equipment it would wear.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "client/CovenantClient.h"
#include "client/ItemClient.h"
#include "client/PlayerClient.h"
#include "covenants/PlayerCovenant.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/TextParser.h"
#include "skills/SkillDefinition.h"
#include "tests/client/LocalSession.h"
#include "ui/UIItemSlot.h"
#include "ui/UISkillSlot.h"
#include "ui/UIStatValue.h"
#include "ui/UISystem.h"

namespace quellmoor_test {
namespace {

// The stash and the bookshelf are both based on ObjectPlayerStash but turn its PlayerStash setting
// to 0. The seed is fixed, so each run asks for the same world.
StarterWorldSetup covenantWorld()
{
    StarterWorldSetup setup;
    setup.seed = 17u;
    setup.extraText = "ObjectCovenantStash\n{\n    Base ObjectPlayerStash\n    PlayerStash 0\n}\n"
                      "ObjectBookshelf\n{\n    Base ObjectPlayerStash\n    PlayerStash 0\n}\n"
                      "ObjectLifestone\n{\n    Type Object\n    Solid 1\n}\n";
    return setup;
}

class RecruitClientTest : public ::testing::Test, protected LocalSession {
protected:
    void SetUp() override
    {
        ASSERT_EQ(startSession(covenantWorld(), "Tamsin"), std::vector<std::string>());
        // Switched on before the game is loaded and started; the steps below need a covenant both
        // in the server's record and on the client.
        GameRules::instance()->UsingCovenants = true;
        char pattern[] = "/tmp/quellmoor-user-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        FileSystem::instance()->setDirectory(DirWritableUser, String(folder.c_str()));
        std::filesystem::create_directories(folder / "chars");
        ASSERT_TRUE(client->loadGame(false));
        startLocalGame();
        ASSERT_TRUE(frameUntilInGame(60, 0.05f, false));
        local = client->getPlayer();
        mirror = client->getPlayerCovenant();
        ASSERT_TRUE(local && mirror);

        // A townsperson joins the covenant on the server; the updates bring it over.
        PlayerCovenant* own = record() ? record()->getCovenant() : nullptr;
        ASSERT_NE(own, nullptr);
        // Both are of the same monster type and differ only in place, so what tells them apart in
        // the tests is that one is recruited and the other is not.
        person = placeMonsterBesidePlayer("MonsterTownsfolk", Vector2(1.0f, 0.0f));
        stranger = placeMonsterBesidePlayer("MonsterTownsfolk", Vector2(0.0f, 1.0f));
        ASSERT_TRUE(person && stranger);
        own->addRecruit(0, person);
        // Replication takes some frames. This runs at most 20 of 0.05 seconds, one second in all,
        // and stops once the recruit and both replicas are there. Running out is no error here;
        // the assertions after the loop catch it.
        for (int i = 0; i < 20 && !(mirror->getRecruit(0) && replica(person) && replica(stranger)); ++i)
            frame(0.05f, false);
        recruit = mirror->getRecruit(0);
        ASSERT_NE(recruit, nullptr);
        ASSERT_EQ(recruit->entityNumber, person->entityNumber);
        ASSERT_TRUE(replica(person) && replica(stranger));
    }

    void TearDown() override
    {
        stopSession();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Server and client know an entity by the same number, which makes this the bridge from a
    // server Actor to its client copy. Null for a null entity.
    EntityClient* replica(const Entity* entity) const
    {
        return entity ? GameClient::instance()->getEntity(entity->entityNumber) : nullptr;
    }
    void select(const Entity* entity) { local->setSelectedTarget(replica(entity), false); }

    std::filesystem::path folder;
    PlayerClient* local = nullptr;
    PlayerCovenantClient* mirror = nullptr;
    // Server-side actors, unlike the client-side pointers around them; go through replica() before
    // handing one to client code.
    Actor* person = nullptr;
    Actor* stranger = nullptr;
    // Points into the client's mirror and is not owned here. The tests write stats and skills
    // straight into it and run no session frame afterwards, so no server update comes in between
    // to replace those values.
    RecruitClient* recruit = nullptr;
};

TEST_F(RecruitClientTest, TheSelectedRecruitIsTheCovenantsRecordOfTheSelectedCharacter)
{
    EXPECT_EQ(GameClient::getSelectedRecruit(), nullptr) << "nothing selected";
    select(person);
    EXPECT_EQ(GameClient::getSelectedRecruit(), recruit);
    EXPECT_EQ(recruit->stats.getStat(int(CharacterStat::Level)), person->getStat(CharacterStat::Level));
    select(stranger);
    EXPECT_EQ(GameClient::getSelectedRecruit(), nullptr) << "a stranger has no record";
    // The recruit on offer stands for its own character.
    mirror->potentialRecruit->entityNumber = stranger->entityNumber;
    // The stranger is still selected from above and only the number on the offer has changed, so
    // the record is looked up at the call, not kept from the moment of selection.
    EXPECT_EQ(GameClient::getSelectedRecruit(), mirror->potentialRecruit);
}

TEST_F(RecruitClientTest, StatWidgetsOfTheSelectedRecruitReadItsRecord)
{
    recruit->stats.setStat(int(CharacterStat::Strength), 37);
    recruit->stats.setStat(int(CharacterStat::MinDamage), 4);
    recruit->stats.setStat(int(CharacterStat::MaxDamage), 8);
    // Attack speed is in milliseconds. The average hit is (4 + 8) / 2 = 6, one every 2 seconds
    // makes 3 per second, and the widget gives hundredths: 300.
    recruit->stats.setStat(int(CharacterStat::AttackSpeed), 2000);
    UIStatValue strength, dps, health;
    strength.setEntityType(UIEntity::SelectedRecruit);
    strength.setStat("Normal", "Strength", "");
    dps.setEntityType(UIEntity::SelectedRecruit);
    dps.setStat("Other", "Dps", "");
    health.setEntityType(UIEntity::SelectedRecruit);
    health.setStat("Other", "Health", "");

    select(person);
    EXPECT_EQ(strength.getValue(0), 37);
    EXPECT_EQ(dps.getValue(0), 300) << "(4 + 8) / (2 x 2 seconds), times 100";
    EXPECT_EQ(health.getValue(0), replica(person)->health) << "the rest is the character's replica";
    // Keeps the comparison above from passing on two zeros.
    EXPECT_GT(health.getValue(0), 0);

    select(stranger);
    EXPECT_EQ(strength.getValue(0), 0);
    EXPECT_EQ(dps.getValue(0), 0);
}

TEST_F(RecruitClientTest, ARecruitSkillSlotShowsTheSkillOfItsPlaceAtTheRecruitsLevel)
{
    const DatabaseEntry* strike = Database::instance()->getEntry("SkillWardenStrike");
    ASSERT_NE(strike, nullptr);
    // Two places are filled, giving one case for each slot: place 0 holds a real skill, place 1 an
    // id of -1, and place 2 lies past the end of the list.
    recruit->skills.clear();
    recruit->skills.push_back(strike->getId());
    recruit->skills.push_back(-1);
    // The level for place 0 is kept in stat 0 + 11; the first slot has to report this 3 as its
    // level.
    recruit->stats.setStat(0 + 11, 3);
    UISkillSlotRecruit first, unknown, past;
    UIWidget* widgets[] = {&first, &unknown, &past};
    const int places[] = {0, 1, 2};
    for (int i = 0; i < 3; ++i) {
        const String value = formatString("%d", places[i]);
        TextParser parser;
        parser.setBuffer(value.c_str(), int(value.size()), false);
        widgets[i]->parseParm("skillIndex", parser);
    }
    String text, second;

    select(person);
    for (UIWidget* w : widgets)
        w->update(0.05f);
    ASSERT_NE(first.getSkill(), nullptr);
    EXPECT_EQ(first.getSkill()->getEntry(), strike);
    EXPECT_EQ(first.getLevel(), 3);
    EXPECT_EQ(first.getTexture().getName(), String("Skills/wardenStrike"));
    EXPECT_TRUE(first.getHighlightInfo(0, 0, text, second));
    EXPECT_FALSE(text.empty());
    for (const UISkillSlotRecruit* w : {&unknown, &past}) {
        EXPECT_EQ(w->getSkill(), nullptr);
        EXPECT_EQ(w->getLevel(), -1);
        EXPECT_EQ(w->getTexture().getName(), String("Textures/black.tga"));
    }

    select(stranger);
    // The slot is updated again after the selection changes and before it is read; the stat
    // widgets above are read without an update.
    first.update(0.05f);
    EXPECT_EQ(first.getSkill(), nullptr);
    EXPECT_FALSE(first.getHighlightInfo(0, 0, text, second));

    // Menu files make it by its type name.
    UISystem::create();
    std::unique_ptr<UIWidget> made(UISystem::instance()->createWidget("SkillSlotRecruit"));
    EXPECT_NE(dynamic_cast<UISkillSlotRecruit*>(made.get()), nullptr);
    // The test owns the widget, and frees it while the UISystem that made it still exists.
    made.reset();
    UISystem::destroy();
}

TEST_F(RecruitClientTest, ALootSlotAsksTheSelectedTownspersonNotThePlayer)
{
    ItemClient vest;
    vest.setEntry(Database::instance()->getEntry("Jerkin1-Leather"));
    vest.levelRequirement = 8;
    UIItemSlot loot, own;
    loot.setGroup(int(InventoryGroupIndex::Loot));
    loot.setSlotType(ItemSlotType::Chest);
    own.setGroup(int(InventoryGroupIndex::Main));
    // Same slot type as the loot slot, so only the group can make the two answer differently.
    own.setSlotType(ItemSlotType::Chest);
    replica(person)->isNpc = true;
    local->stats.setStat(int(CharacterStat::Level), 1);

    select(person);
    // The vest asks for level 8: the recruit's 9 is enough, the player's 1 is not.
    recruit->stats.setStat(int(CharacterStat::Level), 9);
    EXPECT_TRUE(loot.canAccept(&vest)) << "the recruit is of the level";
    EXPECT_FALSE(own.canAccept(&vest)) << "the player is not";
    recruit->stats.setStat(int(CharacterStat::Level), 2);
    // The levels now trade sides, 2 for the recruit and 20 for the player. A loot slot that also
    // accepted on the player's level would pass the first half and fail here.
    local->stats.setStat(int(CharacterStat::Level), 20);
    EXPECT_FALSE(loot.canAccept(&vest)) << "the recruit is not";
    // No item is accepted even while the recruit's level is too low for the vest.
    EXPECT_TRUE(loot.canAccept(nullptr));
}

}  // namespace
}  // namespace quellmoor_test
