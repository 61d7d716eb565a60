// A recruit's record in its three stream forms, the record refreshed from
// its living actor, the actor made from a record, equipment choice, and the
// run of simulated battles that moves it between levels.

#include <cstring>
#include <memory>

#include "covenants/Covenant.h"
#include "covenants/Recruit.h"
#include "foundation/Database.h"
#include "foundation/PackedData.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "skills/SkillListBase.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// Follows a recruit between its stored record and its living actor, and checks which of the two
// supplies each value. A record is filled, written in one of the stream forms and read back field
// by field, or turned into an actor for a town. For a living recruit the order is fixed: the town
// joins the game's list, the record takes the town's index, createEntity builds the actor and
// placeEntity puts it in the world. storeEntity later brings the state back into the record. The
// remaining tests cover refused input, the choice of an equipment slot and the counts of battles
// won and lost.
struct RecruitingTown : Covenant {
    Sentient* getLeader() override { return nullptr; }
};

class RecruitTest : public ActorFixture {
protected:
    // The entry is used without a check, so the name must exist in the loaded database. Looking
    // ids up by name keeps the tests independent of how entries are numbered.
    static int idOf(const char* name) { return Database::instance()->getEntry(name)->getId(); }

    // A stored recruit: a hound with a few statistics, a shield, an
    // enhancement, a skill and a name that no entry has.
    void fill(Recruit& record)
    {
        record.monsterType = idOf("MonsterFenHound");
        record.stats.setStat(int(CharacterStat::Level), 4);
        record.stats.setStat(int(CharacterStat::MaxHealth), 90);
        record.stats.setStat(Actor::happinessStat, 33);
        // The group gets its slots first, so that there is a HandSecondary place for the shield.
        record.inventory->setNumSlots(Covenant::equipmentGroup, Covenant::equipmentSlots);
        record.inventory->setItem(Covenant::equipmentGroup, int(EquipedLocation::HandSecondary),
                                  Item::createFromEntry(Database::instance()->getEntry("Shield1-Wood")));
        // The -1 stands for an enhancement without an entry. It survives saving and loading, but
        // gives a living actor no status effect.
        record.enhancements = {idOf("EnhancementMossHide"), -1};
        record.skills = {idOf("SkillWardenStrike")};
        record.nameSeed = 0xC0FFEEu;
        record.hero = true;
    }

    // Copies the whole stream, so that two records can be compared byte for byte.
    static std::vector<uint8_t> bytes(const PackedData& stream)
    {
        return std::vector<uint8_t>(stream.getData(), stream.getData() + stream.size());
    }

    // A recruit as a joining player's client writes it.
    static void writeJoinForm(PackedData& out, int type, int enhancementCount, const std::vector<int>& enhancements,
                              int skillCount, const std::vector<int>& skillIds)
    {
        out.writeInt(type);
        Stats stats;
        stats.setCount(RecruitBase::statCount);
        stats.setStat(int(CharacterStat::Level), 7);
        stats.writePackedData(out);
        Inventory empty;
        empty.write(out, false);
        // The count is written as given and not taken from the list, which lets a test claim more
        // ids than follow. The order of the fields must match what readCharacterData expects.
        out.writeInt(enhancementCount);
        for (int id : enhancements)
            out.writeInt(id);
        out.writeUInt(99u);
        out.writeInt(skillCount);
        for (int id : skillIds)
            out.writeInt(id);
    }
};

TEST_F(RecruitTest, TheSavedRecordReadsBackToTheSameBytes)
{
    Recruit stored;
    fill(stored);
    PackedData first;
    stored.write(first);

    Recruit read;
    // Writing leaves the position at the end, so the stream has to be rewound before it is read.
    first.rewind();
    ASSERT_TRUE(read.read(GameRules::saveFormatVersion, first));
    EXPECT_EQ(read.monsterType, stored.monsterType);
    EXPECT_EQ(read.stats.getStat(Actor::happinessStat), 33);
    EXPECT_EQ(read.enhancements, (Array<int>{idOf("EnhancementMossHide"), -1})) << "a missing entry stays -1";
    EXPECT_EQ(read.skills, (Array<int>{idOf("SkillWardenStrike")}));
    EXPECT_EQ(read.nameSeed, 0xC0FFEEu);
    EXPECT_TRUE(read.hero);
    ASSERT_NE(read.inventory->getItem(Covenant::equipmentGroup, int(EquipedLocation::HandSecondary)), nullptr);

    // Writing the loaded record again and comparing the bytes also catches a difference in a field
    // that has no check of its own above.
    PackedData second;
    read.write(second);
    EXPECT_EQ(bytes(second), bytes(first));
}

TEST_F(RecruitTest, ASavedRecordWithImpossibleCountsIsRefused)
{
    Recruit stored;
    fill(stored);
    PackedData good;
    stored.write(good);
    // The enhancement count sits after the type, the statistics and the inventory.
    Recruit probe;
    // Reads the leading parts in the order in which they were saved, so that the position reached
    // is where the count begins.
    good.rewind();
    GameRules::instance()->readEntryRef(good, true, GameRules::saveFormatVersion);
    probe.stats.load(good);
    ASSERT_TRUE(probe.inventory->read(good, true, true, GameRules::saveFormatVersion));
    const int countAt = good.getBytePosition();

    // The first three counts lie outside the allowed range. The last is within it, but the record
    // holds only two enhancements, so the stream cannot supply that many.
    for (int32_t count : {-1, RecruitBase::maxEnhancements + 1, 1000000, RecruitBase::maxEnhancements}) {
        // Each round spoils a fresh copy, so the good stream serves all four counts.
        PackedData bad(good);
        // Overwrites the four bytes of the count in place. The cast is needed because getData
        // gives read-only access.
        std::memcpy(const_cast<uint8_t*>(bad.getData()) + countAt, &count, sizeof count);
        bad.rewind();
        Recruit record;
        EXPECT_FALSE(record.read(GameRules::saveFormatVersion, bad)) << count << " enhancements";
        EXPECT_TRUE(bad.hasReadError());
        // Even a refused read must not leave the list longer than the cap.
        EXPECT_LE(record.enhancements.count(), RecruitBase::maxEnhancements);
    }
}

// The owner's form takes entity number, enhancements, name seed and skills from the living actor.
// The idle record has a seed, enhancements and a skill of its own, yet sends -1 and zeros for
// them. Only its type, statistics and inventory go out from the record.
TEST_F(RecruitTest, TheOwnersRecordCarriesTheLivingActorOrNothingOfOne)
{
    Recruit idle;
    fill(idle);
    PackedData sent;
    idle.writePackedData(sent);
    sent.rewind();
    EXPECT_EQ(sent.readInt(), idle.monsterType);
    Stats stats;
    stats.setCount(RecruitBase::statCount);
    stats.readPackedData(sent);
    EXPECT_EQ(stats.getStat(int(CharacterStat::MaxHealth)), 90);
    Inventory inventory;
    ASSERT_TRUE(inventory.read(sent, true, false, GameRules::saveFormatVersion));
    EXPECT_EQ(sent.readInt(), -1) << "no entity";
    EXPECT_EQ(sent.readUInt(), 0u) << "no enhancements";
    EXPECT_EQ(sent.readUInt(), 0u) << "name seed 0";
    EXPECT_EQ(sent.readInt(), 0) << "no skills";
    // Nothing may be left over, or the reader and the writer would disagree about the length of
    // the form.
    EXPECT_EQ(sent.getBitsLeft(), 0);

    auto* town = new RecruitingTown;
    game->getCovenants().add(town);
    Recruit living;
    fill(living);
    living.covenant = town->index;
    // The second argument asks for a restored actor, which keeps the values of the record.
    Actor* actor = living.createEntity(town, true);
    ASSERT_NE(actor, nullptr);
    ASSERT_TRUE(living.placeEntity(Position(1, Vector2(20.0f, 20.0f))));
    PackedData live;
    living.writePackedData(live);
    live.rewind();
    EXPECT_EQ(live.readInt(), idOf("MonsterFenHound"));
    stats.readPackedData(live);
    ASSERT_TRUE(inventory.read(live, true, false, GameRules::saveFormatVersion));
    EXPECT_EQ(live.readInt(), actor->entityNumber);
    const uint32_t enhancements = live.readUInt();
    ASSERT_EQ(enhancements, 1u) << "only the entry that exists became a status effect";
    EXPECT_EQ(live.readInt(), idOf("EnhancementMossHide"));
    EXPECT_EQ(living.enhancements, (Array<int>{idOf("EnhancementMossHide")})) << "the record takes the actor's list";
    EXPECT_EQ(live.readUInt(), 0xC0FFEEu);
    const int skills = live.readInt();
    // An actor may have no skill list, and then a count of 0 is expected.
    ASSERT_EQ(skills, actor->getSkillList() ? actor->getSkillList()->getNumSkills() : 0);
    for (int i = 0; i < skills; ++i)
        EXPECT_NE(live.readInt(), -1);
    EXPECT_EQ(live.getBitsLeft(), 0);
}

// The saved form mixes two sources: statistics come from the living actor, while enhancements and
// name seed come from the record. The test makes actor and record differ in experience and
// enhancements, so a value taken from the wrong one shows up after reading.
TEST_F(RecruitTest, SavingALivingRecruitTakesTheActorsStateButKeepsTheRecordsSeed)
{
    auto* town = new RecruitingTown;
    game->getCovenants().add(town);
    Recruit recruit;
    fill(recruit);
    recruit.covenant = town->index;
    Actor* actor = recruit.createEntity(town, true);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->covenantId, town->index);
    EXPECT_EQ(actor->getNameSeed(), 0xC0FFEEu);
    EXPECT_EQ(actor->health, actor->maxHealth);
    ASSERT_TRUE(recruit.placeEntity(Position(1, Vector2(20.0f, 20.0f))));
    EXPECT_EQ(recruit.getEntity(), actor);

    actor->stats.setStat(int(CharacterStat::Xp), 1234);
    // The actor still carries EnhancementMossHide from its creation. Unlike the owner's form,
    // which replaces the record's list with the actor's, saving must leave this new list as it is.
    recruit.enhancements = {idOf("EnhancementQuickFooted")};
    PackedData saved;
    recruit.write(saved);
    Recruit read;
    saved.rewind();
    ASSERT_TRUE(read.read(GameRules::saveFormatVersion, saved));
    EXPECT_EQ(read.stats.getStat(int(CharacterStat::Xp)), 1234) << "the actor's statistics, not the old copy";
    EXPECT_EQ(read.enhancements, (Array<int>{idOf("EnhancementQuickFooted")})) << "the record's own list";
    EXPECT_EQ(read.nameSeed, 0xC0FFEEu);
    EXPECT_EQ(recruit.getStat(CharacterStat::Xp), 1234);

    // Copies the actor's state into the record and lets go of the actor. The local actor pointer
    // is not used after this call, and getStat falls back on the record.
    recruit.storeEntity();
    EXPECT_EQ(recruit.getEntity(), nullptr);
    EXPECT_EQ(recruit.stats.getStat(int(CharacterStat::Xp)), 1234);
    EXPECT_EQ(recruit.getStat(CharacterStat::Xp), 1234) << "read from the record now";
}

// A fresh record has no type, so createEntity returns null both for a new and for a restored
// recruit, and the entity table does not grow. With no actor there is nothing to place, and a
// skill index outside the empty list gives -1.
TEST_F(RecruitTest, ARecordWithoutAMonsterTypeMakesNoActor)
{
    Recruit empty;
    const int before = game->getEntityTable().count();
    EXPECT_EQ(empty.createEntity(nullptr, false), nullptr);
    EXPECT_EQ(empty.createEntity(nullptr, true), nullptr);
    EXPECT_EQ(game->getEntityTable().count(), before);
    EXPECT_FALSE(empty.placeEntity(Position(1, Vector2(1.0f, 1.0f))));
    EXPECT_EQ(empty.getSkillId(0), -1);
    EXPECT_EQ(empty.getSkillId(-1), -1);
}

TEST_F(RecruitTest, JoinDataChecksItsIdsAndCounts)
{
    PackedData join;
    // The three enhancement ids are a right one, a skill's id and one that no entry has. The last
    // two become -1 but keep their places, so the list stays as long as the count said.
    writeJoinForm(join, idOf("MonsterFenHound"), 3, {idOf("EnhancementMossHide"), idOf("SkillWardenStrike"), 999999}, 2,
                  {idOf("SkillWardenStrike"), idOf("MonsterFenHound")});
    join.rewind();
    Recruit record;
    ASSERT_TRUE(record.readCharacterData(join));
    EXPECT_EQ(record.monsterType, idOf("MonsterFenHound"));
    EXPECT_EQ(record.stats.getStat(int(CharacterStat::Level)), 7);
    EXPECT_EQ(record.enhancements, (Array<int>{idOf("EnhancementMossHide"), -1, -1})) << "only enhancements count";
    EXPECT_EQ(record.skills, (Array<int>{idOf("SkillWardenStrike"), -1}));
    EXPECT_EQ(record.nameSeed, 99u);

    PackedData wrongType;
    writeJoinForm(wrongType, idOf("SkillWardenStrike"), 0, {}, 0, {});
    wrongType.rewind();
    Recruit other;
    // A wrong type does not refuse the join. The record is accepted with type -1, from which no
    // actor can be made.
    ASSERT_TRUE(other.readCharacterData(wrongType));
    EXPECT_EQ(other.monsterType, -1) << "a skill is no monster type";

    struct Case {
        int enhancements;
        int skills;
        const char* why;
    };
    // Each of these counts must make the read fail and mark the stream as failed. In the last case
    // five skills are announced but only two ids follow, so the stream runs out.
    for (const Case& c : {Case{-1, 0, "negative"}, Case{2000000000, 0, "larger than the stream"},
                          Case{0, RecruitBase::maxSkills + 1, "above the cap"}, Case{0, 5, "more than are left"}}) {
        PackedData bad;
        writeJoinForm(bad, idOf("MonsterFenHound"), c.enhancements, {}, c.skills, {1, 2});
        bad.rewind();
        Recruit refused;
        EXPECT_FALSE(refused.readCharacterData(bad)) << c.why;
        EXPECT_TRUE(bad.hasReadError()) << c.why;
    }
}

TEST_F(RecruitTest, TwoHandedWeaponsAreBlockedByAShield)
{
    auto* town = new RecruitingTown;
    game->getCovenants().add(town);
    Recruit recruit;
    recruit.monsterType = idOf("MonsterTownsfolk");
    recruit.covenant = town->index;
    Actor* actor = recruit.createEntity(town, false);
    ASSERT_NE(actor, nullptr);
    ASSERT_TRUE(recruit.placeEntity(Position(1, Vector2(20.0f, 20.0f))));
    InventoryBase* worn = actor->getInventory();
    ASSERT_NE(worn, nullptr);
    worn->setNumSlots(Covenant::equipmentGroup, Covenant::equipmentSlots);
    // The staff is never put into the inventory, so this pointer keeps it and deletes it at the
    // end of the test.
    std::unique_ptr<Item> staff(Item::createFromEntry(Database::instance()->getEntry("Staff1-Crude")));
    std::unique_ptr<Item> shield(Item::createFromEntry(Database::instance()->getEntry("Shield1-Wood")));
    ASSERT_TRUE(staff && shield);
    // A recruit able to wield both.
    actor->itemRequirements = {staff->itemRequirement, shield->itemRequirement};
    // Level, item kinds and the attributes are raised so that only the occupied hands can decide
    // the slot. The loop relies on five attributes that follow one another from Strength.
    actor->stats.setStat(int(CharacterStat::Level), 50);
    for (int a = 0; a < 5; ++a)
        actor->stats.setStat(int(CharacterStat::Strength) + a, 500);

    EXPECT_EQ(recruit.getBestEquipSlot(staff.get()), int(EquipedLocation::HandPrimary)) << "empty hands";
    // release() hands the shield to the inventory, as two owners would delete it twice. With the
    // second hand taken, the two-handed staff gets blockedEquipSlot, which is a different answer
    // from the noEquipSlot given for a null item or a missing actor.
    worn->setItem(Covenant::equipmentGroup, int(EquipedLocation::HandSecondary), shield.release());
    EXPECT_EQ(recruit.getBestEquipSlot(staff.get()), Recruit::blockedEquipSlot);
    EXPECT_EQ(recruit.getBestEquipSlot(nullptr), Recruit::noEquipSlot);

    Recruit absent;
    EXPECT_EQ(absent.getBestEquipSlot(staff.get()), Recruit::noEquipSlot) << "no actor";
}

// Ten wins or three losses in a row change the level and set both counts to 0. A result of the
// other kind also breaks the run: nine wins, a loss and nine more wins leave 9 and not 18.
TEST_F(RecruitTest, WinsAndLossesInARowMoveTheRecruitBetweenLevels)
{
    Recruit recruit;
    auto battles = [&](bool won, int n) {
        for (int i = 0; i < n; ++i)
            recruit.recordBattle(won);
    };
    battles(true, 9);
    battles(false, 1);
    battles(true, 9);
    EXPECT_EQ(recruit.wins, 9) << "the loss restarted the count: no climb";
    EXPECT_EQ(recruit.losses, 0);
    battles(false, 2);
    EXPECT_EQ(recruit.losses, 2);
    battles(false, 1);
    // Neither count goes below 0, so a sum of 0 means that both have restarted.
    EXPECT_EQ(recruit.wins + recruit.losses, 0) << "three losses: an easier level is chosen and both counts restart";
    battles(true, 10);
    EXPECT_EQ(recruit.wins + recruit.losses, 0) << "ten wins: a harder level";
    EXPECT_EQ(recruit.getLevel(true), -1) << "a game without a generated world offers no level";
    recruit.setLevel(3);
    EXPECT_EQ(recruit.getLevel(true), 3);
}

// A recruit of a kind that learns its skills by points.
class RecruitLearnerTest : public RecruitTest {
protected:
    // Adds a monster whose archetype buys skills with points: three to start with, and one
    // required skill to spend them on. Its level range of 1 to 20 includes the level 4 used in the
    // test.
    std::string extraEntries() const override
    {
        return "ArchetypeRecruitLearner\n{\n    Base ArchetypeTownsfolk\n    ArchetypeName RecruitLearner\n"
               "    UseSkillPoints 1\n    StartingSkillPoints 3\n    RequiredSkill SkillSeerMistStep\n}\n"
               "MonsterRecruitLearner\n{\n    Type MonsterType\n    Solid 1\n    Archetype ArchetypeRecruitLearner\n"
               "    Name Learner\n    Rarity Normal\n    MinLevel 1\n    MaxLevel 20\n}\n";
    }
};

// A new recruit (not restored) learns its starting skills at its level, over
// the skill levels its record's statistics held; a restored one keeps them.
TEST_F(RecruitLearnerTest, ANewRecruitLearnsItsStartingSkillsAndARestoredOneKeepsItsLevels)
{
    const int skillLevel = int(CharacterStat::Skill1) + 1;
    // This actor is the yardstick: same type, same level, made without any recruit. The expected
    // skill level is read from it and not written down as a number, and the test deletes it
    // because it was never placed in the world.
    Actor* fresh = Actor::create(type("MonsterRecruitLearner"), 4, false);
    ASSERT_NE(fresh, nullptr);
    const int learnt = fresh->getStat(skillLevel);
    delete fresh;
    ASSERT_GT(learnt, 0) << "the starting points buy a level";

    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore);
        auto* town = new RecruitingTown;
        game->getCovenants().add(town);
        Recruit recruit;
        recruit.monsterType = idOf("MonsterRecruitLearner");
        // The level must equal the yardstick's 4 for the two to be comparable. The record's own
        // skill level stays at 0, which is what the restored recruit must keep.
        recruit.stats.setStat(int(CharacterStat::Level), 4);
        recruit.skills = {idOf("SkillSeerMistStep")};
        recruit.covenant = town->index;
        Actor* actor = recruit.createEntity(town, restore);
        ASSERT_NE(actor, nullptr);
        ASSERT_TRUE(recruit.placeEntity(Position(1, Vector2(20.0f, 20.0f))));
        // The skill itself is there in both rounds. Only its level differs: the new recruit has
        // the learnt one, the restored one has 0.
        ASSERT_NE(actor->findSkillByName("SkillSeerMistStep"), nullptr);
        EXPECT_EQ(actor->getStat(skillLevel), restore ? 0 : learnt);
    }
}

}  // namespace
}  // namespace quellmoor_test
