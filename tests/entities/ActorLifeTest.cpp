// What an actor takes from its definitions beyond its stats (personalities,
// chat lines, faction, immunities), and the parts of its life around
// death and town: hunger, rising again, donations, town fights and the
// rating of a slain creature.

#include <cmath>

#include "ai/Personality.h"
#include "rules/MonsterArchetype.h"
#include "rules/NpcChat.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// Runs actors built from small test entries through the Game and reads their state afterwards.
// Most tests spawn actors into the entity table, set health, stats or enemies by hand, then call
// tick(), since deaths, hunger, fading, morale and the end of a fight are worked out in the Game's
// update at 0.05 s a tick. Others call the actor or a skill directly and need no tick. The entries
// in extraEntries() fix the numbers that the expectations are derived from, so the two must change
// together.
class ActorLifeTest : public ActorFixture {
protected:
    std::string extraGameSystem() const override
    {
        // These lines go inside the entry that overrides GameSystem. At 100 hunger a second, one
        // tick of 0.05 s adds about 5, enough to carry a hunger of 99 past the maximum of 100.
        return "    MaxHunger 100\n    NpcHungerPerSecond 100\n    NpcFoodCostMult 1\n    SendOnlyChatMessages 0\n";
    }
    std::string extraEntries() const override
    {
        // Loaded after the starter database, so entries can build on its bases, such as
        // ArchetypeBase and SkillCommon. Keys are split between type and archetype on purpose: the
        // villager has a personality and an immunity in each, and NoSuchEntry names nothing. The
        // bloater shares the ghoul's archetype and differs by its DeathSkill, so a difference
        // between the two in that respect comes from the type.
        return "StatusEffectTestChill\n{\n    Base StatusEffectCommon\n    Forever 1\n}\n"
               "StatusEffectTestRisen\n{\n    Base StatusEffectCommon\n    Forever 1\n    CanAddToDead 1\n}\n"
               "StatusEffectTestBlessing\n{\n    Base StatusEffectCommon\n    Forever 1\n}\n"
               "PersonalityTestDour\n{\n    Type Personality\n    SpawnChance 0\n    NpcChat NpcChatRainRemark\n}\n"
               "ArchetypeTestVillager\n{\n    Base ArchetypeBase\n    ArchetypeName TestVillager\n"
               "    ModelName Characters/townsfolk\n    FactionName Moorfolk\n    Npc 1\n    NpcType Normal\n"
               "    CanBeSpawned 0\n    StartActive 1\n    XpMult 0\n    NoLoot 1\n"
               "    PersonalityName PersonalityTestDour\n    MinPersonalities 1\n    MaxPersonalities 2\n"
               "    Immunity StatusEffectTestChill\n    Immunity NoSuchEntry\n"
               "    DonationRewardChance 1\n    DonationRewardChanceSuccessMult 0.5\n"
               "    DonationRewardStatusEffect StatusEffectTestBlessing\n}\n"
               "MonsterTestVillager\n{\n    Type MonsterType\n    Solid 1\n    Archetype ArchetypeTestVillager\n"
               "    Name \"Villager\"\n    PluralName \"Villagers\"\n    Rarity Normal\n    Level 1\n    MinLevel 1\n"
               "    MaxLevel 12\n    PersonalityName PersonalityCheerful\n    Immunity StatusEffectWellFed\n}\n"
               "ArchetypeTestGhoul\n{\n    Base ArchetypeBase\n    ArchetypeName TestGhoul\n"
               "    ModelName Monsters/mireShambler\n    CanBeSpawned 0\n    VictimRaiseDeadTime 2\n"
               "    VictimRaiseDeadStatusEffect StatusEffectTestRisen\n}\n"
               "MonsterTestGhoul\n{\n    Type MonsterType\n    Solid 1\n    Archetype ArchetypeTestGhoul\n"
               "    Name \"Ghoul\"\n    PluralName \"Ghouls\"\n    Rarity Normal\n    MinLevel 1\n    MaxLevel 12\n}\n"
               "SkillTestLastGasp\n{\n    Base SkillCommon\n    Self 1\n    MonstersToSpawn 1\n"
               "    MonsterType MonsterMarshWisp\n}\n"
               "MonsterTestBloater\n{\n    Type MonsterType\n    Solid 1\n    Archetype ArchetypeTestGhoul\n"
               "    Name \"Bloater\"\n    PluralName \"Bloaters\"\n    Rarity Normal\n    MinLevel 1\n    MaxLevel 12\n"
               "    DeathSkill SkillTestLastGasp\n}\n"
               "ArchetypeTestLurker\n{\n    Base ArchetypeBase\n    ArchetypeName TestLurker\n"
               "    ModelName Monsters/marshWisp\n    FactionName Bogfolk\n    CanMove 0\n    CanBeSpawned 0\n"
               "    StartActive 1\n    InvisibleDistance 5\n    Alpha 0.8\n    MoraleBase 40\n    MoraleMax 0\n"
               "    MoraleSourceType Faction\n    MoraleSourceHazardType Fire\n    MoraleSourceChange 10\n"
               "    MoraleSourceRange 6\n}\n"
               "MonsterTestLurker\n{\n    Type MonsterType\n    Solid 1\n    Archetype ArchetypeTestLurker\n"
               "    Name \"Lurker\"\n    PluralName \"Lurkers\"\n    Rarity Normal\n    MinLevel 1\n    MaxLevel "
               "12\n}\n"
               "SkillTestRaiseThrall\n{\n    Base SkillCommon\n    NeedsDeadBody 1\n    MonsterResurrect 1\n"
               "    MonsterAddAsFollower 1\n    MonsterStatusEffect StatusEffectTestRisen\n    MonsterMaxCount 1\n}\n";
    }

    // The actor dies with the killer credited and lies as a corpse.
    void kill(Actor* victim, Entity* by)
    {
        // The killer is set before the tick that handles the death, because raising the victim
        // depends on who killed it. Null is allowed and means that nobody is credited.
        victim->killer = by;
        victim->health = 0;
        tick();
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller's
        // own checks still run afterwards.
        ASSERT_EQ(victim->getDeathState(), DeathState::Corpse);
    }
    static bool holds(const Array<Personality*>& list, const char* name)
    {
        for (const Personality* p : list)
            if (p->getEntryName() == name)
                return true;
        return false;
    }
};

TEST_F(ActorLifeTest, SetUpGivesNamedAndDrawnPersonalitiesThatNeverClash)
{
    for (int seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        // Seeding before create gives each round its own repeatable draws, and the trace above
        // names the seed of a failing round.
        Random::seed(0, uint32_t(seed));
        Actor* villager = Actor::create(type("MonsterTestVillager"), 2, false);
        ASSERT_NE(villager, nullptr);
        const Array<Personality*>& held = villager->getPersonalities();
        // The type's names first, then the archetype's, then one or two draws
        // (a draw that keeps meeting clashes may come back empty).
        ASSERT_GE(held.count(), 2);
        EXPECT_EQ(held[0]->getEntryName(), "PersonalityCheerful");
        EXPECT_EQ(held[1]->getEntryName(), "PersonalityTestDour");
        // Two named personalities plus at most MaxPersonalities 2 drawn ones make 4.
        EXPECT_LE(held.count(), 4);
        // Starting j at i + 1 compares each pair once, which is at most 6 pairs for 4
        // personalities.
        for (int i = 0; i < held.count(); ++i)
            for (int j = i + 1; j < held.count(); ++j)
                EXPECT_FALSE(Personality::areIncompatible(held[size_t(i)], held[size_t(j)]));
        // Checked by name as well, so that this clash is still caught if areIncompatible() itself
        // wrongly answers false.
        EXPECT_FALSE(holds(held, "PersonalityGloomy")) << "Cheerful and Gloomy clash";
        delete villager;
    }
}

TEST_F(ActorLifeTest, SetUpTakesChatLinesFactionAndImmunities)
{
    Actor* villager = spawnActor("MonsterTestVillager", 2, 8, 8, 0);
    ASSERT_NE(villager, nullptr);
    // A personality's lines join the actor's.
    bool rain = false;
    // The villager's test entries name no chat of their own; the rain remark comes through
    // PersonalityTestDour.
    for (const NpcChat* chat : villager->getNpcChats())
        rain = rain || chat->getEntryName() == "NpcChatRainRemark";
    EXPECT_TRUE(rain);
    // The type names no faction: the archetype's holds.
    EXPECT_EQ(villager->getFactionName(), "Moorfolk");
    // The type's and the archetype's immunities; a name of no entry is skipped.
    ASSERT_EQ(villager->immunities.count(), 2);
    // Chill is refused through the archetype and WellFed through the type. Blessing is the
    // control: it must stick, or the two missing effects would prove nothing about immunity.
    villager->addStatusEffectByName("StatusEffectTestChill", villager, 1);
    villager->addStatusEffectByName("StatusEffectWellFed", villager, 1);
    villager->addStatusEffectByName("StatusEffectTestBlessing", villager, 1);
    EXPECT_FALSE(villager->hasStatusEffect("StatusEffectTestChill"));
    EXPECT_FALSE(villager->hasStatusEffect("StatusEffectWellFed"));
    EXPECT_TRUE(villager->hasStatusEffect("StatusEffectTestBlessing"));
    // A monster without Immunity keys refuses nothing.
    Actor* hound = spawnActor("MonsterFenHound", 3, 12, 8);
    ASSERT_NE(hound, nullptr);
    // The same effect that the villager refused must hold here, which shows that the Chill entry
    // itself works.
    hound->addStatusEffectByName("StatusEffectTestChill", hound, 1);
    EXPECT_TRUE(hound->hasStatusEffect("StatusEffectTestChill"));
}

TEST_F(ActorLifeTest, PersonalitiesSurviveTheWorldRecord)
{
    Actor* villager = spawnActor("MonsterTestVillager", 2, 8, 8, 0);
    ASSERT_NE(villager, nullptr);
    PackedData saved;
    villager->writeWorldData(saved);
    // With true as the last argument, create leaves the personalities to the record instead of
    // drawing them; otherwise the copy could hold its own draws beside the saved ones.
    Actor* copy = Actor::create(type("MonsterTestVillager"), 2, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->getPersonalities().empty()) << "a record fills them in";
    // Writing leaves the stream at its end, so it has to go back to the start before it is read.
    saved.rewind();
    copy->readWorldData(101, saved);
    ASSERT_EQ(copy->getPersonalities().count(), villager->getPersonalities().count());
    // This compares pointers: both actors must refer to the same Personality objects, in the same
    // order.
    for (int i = 0; i < copy->getPersonalities().count(); ++i)
        EXPECT_EQ(copy->getPersonalities()[size_t(i)], villager->getPersonalities()[size_t(i)]);
    // The copy never joined the entity table, so the test deletes it; the villager is in the table
    // and is left to the Game.
    delete copy;
}

TEST_F(ActorLifeTest, AHungryTownPersonBuysFoodOrEatsOnCreditOnce)
{
    Actor* villager = spawnActor("MonsterTestVillager", 2, 8, 8, 0);
    ASSERT_NE(villager, nullptr);
    // Asked from the town's own rule, so that the cases hold whatever the price is for this level.
    const int price = game->getContext().town.foodPrice(villager->getLevel());
    ASSERT_GT(price, 0);
    struct Case {
        const char* what;
        int money;
        int hunger;
        float credit;
        bool eats;
        int moneyAfter;
    };
    // The cases run in turn on one villager. A credit chance of 1 always grants credit and 0 never
    // does. Paying leaves price + 5 - price = 5, and credit leaves 0 - price. The third case
    // starts at the maximum of 100, and then even sure credit buys nothing: food is bought only in
    // the tick in which hunger reaches the maximum.
    const Case cases[] = {
        {"pays for food", price + 5, 99, 0.0f, true, 5},
        {"eats on credit", 0, 99, 1.0f, true, -price},
        {"already starving before this tick", 0, 100, 1.0f, false, 0},
        {"no credit: goes hungry", 0, 99, 0.0f, false, 0},
    };
    const int hunger = int(CharacterStat::Hunger);
    const int money = int(CharacterStat::Money);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rules->FoodOnCreditChance = c.credit;
        // Money and hunger are set afresh each time, since the previous case leaves its debt or
        // hunger on the same villager.
        villager->stats.setStat(money, c.money);
        villager->stats.setStat(hunger, c.hunger);
        tick();
        if (c.eats)
            EXPECT_EQ(villager->getStat(hunger), 0);
        else
            EXPECT_GT(villager->getStat(hunger), c.hunger);
        EXPECT_EQ(villager->getStat(money), c.moneyAfter);
    }
    // Only town people on the town level grow hungry.
    Actor* hound = spawnActor("MonsterFenHound", 3, 60, 60, 0);
    ASSERT_NE(hound, nullptr);
    // Kept awake so that its hunger staying at 0 is not merely the effect of sleep.
    hound->setAwake(true);
    villager->setPosition(Position(1, Vector2(8, 8)));
    // Its home moves with it, or it would be warped back to town.
    villager->setHomePosition(villager->position);
    villager->stats.setStat(hunger, 5);
    // Five ticks in town would add about 25 hunger, so an unchanged 5 shows that none was added.
    tick(5);
    EXPECT_EQ(hound->getStat(hunger), 0);
    EXPECT_EQ(villager->getStat(hunger), 5);
}

TEST_F(ActorLifeTest, AVictimOfARaiserRisesAsItsUndeadAfterTheRaiseTime)
{
    Actor* ghoul = spawnActor("MonsterTestGhoul", 3, 8, 8);
    Actor* shambler = spawnActor("MonsterMireShambler", 3, 10, 8);
    ASSERT_TRUE(ghoul && shambler);
    // Copied before the death, because the creature may rise a little away from where it fell.
    const Position fell = shambler->getPosition();
    kill(shambler, ghoul);
    EXPECT_TRUE(shambler->hasStatusEffect("StatusEffectTestRisen"));
    // The tick inside kill() sets the countdown without taking anything off it, so the full 2
    // seconds still remain.
    EXPECT_FLOAT_EQ(shambler->getDeathTimeLeft(), 2.0f) << "the raiser's time, not the fade time";
    // 2.0 / 0.05 gives 40 ticks, and one more covers the rounding of the summed steps.
    tick(int(std::ceil(2.0f / 0.05f)) + 1);
    EXPECT_TRUE(shambler->isAlive());
    EXPECT_EQ(shambler->getDeathState(), DeathState::Alive);
    EXPECT_EQ(shambler->health, shambler->maxHealth);
    EXPECT_TRUE(shambler->solid);
    EXPECT_FALSE(shambler->canRespawn()) << "a risen creature is not respawned again";
    // It rises with no memory of its foes, the ghoul that killed it included.
    EXPECT_EQ(shambler->getHateListSize(), 0);
    EXPECT_LT(shambler->getPosition().getDistanceTo(fell), 6.0f);
}

TEST_F(ActorLifeTest, NoRisingWithoutARaiserOrABodyThatCanRise)
{
    struct Case {
        const char* what;
        const char* killerType;  // null: a player's follower ghoul
        const char* victimType;
    };
    // Each case breaks one condition for rising and keeps the others. The second uses the same
    // ghoul type that raises victims elsewhere, so only its being led by a player makes the
    // difference.
    const Case cases[] = {
        {"killer has no raise time", "MonsterFenHound", "MonsterMireShambler"},
        {"killer led by a player", nullptr, "MonsterMireShambler"},
        {"victim cannot be raised", "MonsterTestGhoul", "MonsterFenHound"},
        {"unique victim", "MonsterTestGhoul", "MonsterGorrowTheSunken"},
    };
    Player* player = joinPlayer("ClassWarden", 40, 40);
    ASSERT_NE(player, nullptr);
    float x = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Actor* killer = spawnActor(c.killerType ? c.killerType : "MonsterTestGhoul", 3, x, 8);
        Actor* victim = spawnActor(c.victimType, 3, x + 2, 8);
        ASSERT_TRUE(killer && victim);
        // The spawn system gives a creature its type's rarity.
        victim->setRarity(victim->getMonsterType()->Rarity);
        // The killer must be a follower before the kill, as its leader matters at the moment of
        // death.
        if (!c.killerType)
            player->addFollower(killer, -1);
        kill(victim, killer);
        EXPECT_FALSE(victim->hasStatusEffect("StatusEffectTestRisen"));
        // With no raiser the corpse gets its own archetype's fade time instead of the ghoul's 2
        // seconds.
        EXPECT_FLOAT_EQ(victim->getDeathTimeLeft(), victim->archetype->DeathFadeTime);
        // Runs one tick past the fade time, enough to leave the corpse state but too short for the
        // body to fade out and leave the table.
        tick(int(std::ceil(victim->archetype->DeathFadeTime / 0.05f)) + 1);
        EXPECT_EQ(victim->getDeathState(), DeathState::Fading) << "it fades instead";
        // Moves the next pair 6 cells along, away from the body of this case.
        x += 6;
    }
}

TEST_F(ActorLifeTest, ALurkerShowsItselfOnlyWhileAFoeIsClose)
{
    Actor* lurker = spawnActor("MonsterTestLurker", 3, 20, 20);
    Player* player = joinPlayer("ClassWarden", 40, 20);
    ASSERT_TRUE(lurker && player);
    EXPECT_EQ(lurker->alpha, 0.0f) << "unseen from the start";
    // The foe is put on the hate list by hand, so from here on only its distance changes: 20
    // cells, then 3, then 20 again, against an InvisibleDistance of 5.
    lurker->addEnemy(player);
    tick(30);
    EXPECT_EQ(lurker->alpha, 0.0f) << "its foe is far";
    // Each think aims the fade anew, so it eases in rather than ending on the dot.
    player->setPosition(Position(1, Vector2(23, 20)));
    // 100 ticks are 5 seconds, time enough for the fade to settle within 0.02 of the archetype's
    // Alpha of 0.8.
    tick(100);
    EXPECT_NEAR(lurker->alpha, 0.8f, 0.02f);
    player->setPosition(Position(1, Vector2(40, 20)));
    tick(100);
    EXPECT_NEAR(lurker->alpha, 0.0f, 0.02f);
}

TEST_F(ActorLifeTest, KinNearbyRaiseTheMoraleACreatureDriftsTowards)
{
    // MoraleSourceRange is 6. The living kin, the dead kin and the hound all stand 3 cells from
    // the lurker, and the far kin 15 cells away, so each of the last three can be ruled out for
    // one reason only.
    Actor* lurker = spawnActor("MonsterTestLurker", 3, 20, 20);
    Actor* kin = spawnActor("MonsterTestLurker", 3, 23, 20);
    Actor* deadKin = spawnActor("MonsterTestLurker", 3, 20, 23);
    Actor* farKin = spawnActor("MonsterTestLurker", 3, 35, 20);
    Actor* stranger = spawnActor("MonsterFenHound", 3, 17, 20);
    ASSERT_TRUE(lurker && kin && deadKin && farKin && stranger);
    // Set before the tick, so it counts as dead whichever of the actors thinks first.
    deadKin->health = 0;
    tick();
    // One living kin within range: its base rises by one change.
    EXPECT_FLOAT_EQ(lurker->moraleBase, 50.0f);
    // Its nearest kin stands 12 cells off, twice the range, so the base stays at the archetype's
    // 40. The lurker's 50 is 40 + 1 x 10; counting the dead kin or the hound would give 60.
    EXPECT_FLOAT_EQ(farKin->moraleBase, 40.0f) << "nobody of its kind within range";
}

TEST_F(ActorLifeTest, ACreatureWithADeathSkillUsesItAsItFalls)
{
    // Counts wisps in the entity table itself, so the result shows what was really placed and not
    // what the skill reports.
    auto wispsNear = [this](const Position& place) {
        int count = 0;
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Actor* a = Actor::cast(game->getEntityTable().get(i)))
                if (a->getMonsterType() == type("MonsterMarshWisp") && a->getPosition().getDistanceTo(place) < 8.0f)
                    ++count;
        return count;
    };
    Actor* bloater = spawnActor("MonsterTestBloater", 3, 30, 30);
    Actor* ghoul = spawnActor("MonsterTestGhoul", 3, 10, 10);
    ASSERT_TRUE(bloater && ghoul);
    // Both creatures use the same archetype, so the skill on one and not on the other comes from
    // the type's DeathSkill.
    ASSERT_NE(bloater->deathSkill, nullptr);
    EXPECT_EQ(ghoul->deathSkill, nullptr);
    // The count before the kill makes the 1 afterwards the work of the death skill, which spawns
    // MonstersToSpawn 1.
    EXPECT_EQ(wispsNear(bloater->getPosition()), 0);
    // Nobody is credited, so the skill must work without a killer.
    kill(bloater, nullptr);
    EXPECT_EQ(wispsNear(bloater->getPosition()), 1);
}

TEST_F(ActorLifeTest, ARaiseDeadSkillRaisesACorpseUnderItsCap)
{
    Player* user = joinPlayer("ClassSeer", 20, 20);
    Actor* first = spawnActor("MonsterMireShambler", 3, 22, 20);
    Actor* second = spawnActor("MonsterMireShambler", 3, 20, 22);
    ASSERT_TRUE(user && first && second);
    // The skill has NeedsDeadBody, so both shamblers have to be corpses before it is used on them.
    kill(first, user);
    kill(second, user);
    // Built by hand instead of taken from the user's own skills; it needs both its definition and
    // its parent before use.
    Skill raise;
    raise.setDefinition(rules->findSkill("SkillTestRaiseThrall"));
    raise.setParent(user);
    ASSERT_NE(raise.getDefinition(), nullptr);

    EXPECT_TRUE(raise.raiseDeadTarget(user, first));
    EXPECT_TRUE(first->isAlive());
    EXPECT_EQ(first->health, first->maxHealth);
    // MonsterAddAsFollower makes the user its leader, and followers raised this way are what
    // MonsterMaxCount limits.
    EXPECT_EQ(first->getLeader(false), user);
    EXPECT_TRUE(first->hasStatusEffect("StatusEffectTestRisen"));
    EXPECT_FALSE(first->canRespawn());

    // A cap of one: the thrall already raised makes room for the new one.
    EXPECT_TRUE(raise.raiseDeadTarget(user, second));
    EXPECT_TRUE(second->isAlive());
    // The displaced thrall is only marked by a queued event. No tick has run since, so the pointer
    // is still good to read here.
    EXPECT_TRUE(first->hasQueuedEvent(Entity::deleteEvent));
    EXPECT_FALSE(second->hasQueuedEvent(Entity::deleteEvent));
}

TEST_F(ActorLifeTest, ADonationBlessesTheGiverAndMakesTheNextBlessingRarer)
{
    Actor* villager = spawnActor("MonsterTestVillager", 2, 8, 8, 0);
    Player* player = joinPlayer("ClassWarden", 9, 8);
    ASSERT_TRUE(villager && player);
    // Runs before the real donation, while the field is still 0, so a change made without a donor
    // would show.
    villager->giveDonationReward(nullptr);
    EXPECT_EQ(villager->donationRewardChance, 0.0f) << "no donor, nothing happens";
    villager->giveDonationReward(player);
    EXPECT_TRUE(player->hasStatusEffect("StatusEffectTestBlessing"));
    EXPECT_FALSE(villager->hasStatusEffect("StatusEffectTestBlessing"));
    // The archetype's chance of 1 makes the first blessing certain. Success multiplies it by 0.5,
    // which leaves 1 x 0.5 = 0.5 for the next donation.
    EXPECT_FLOAT_EQ(villager->donationRewardChance, 0.5f);
}

TEST_F(ActorLifeTest, ATownFightLastsWhileAPlayerIsAmongTheFoes)
{
    Actor* villager = spawnActor("MonsterTestVillager", 2, 8, 8, 0);
    Actor* townsperson = spawnActor("MonsterTownsfolk", 2, 12, 8, 0);
    Player* player = joinPlayer("ClassWarden", 20, 8);
    ASSERT_TRUE(villager && townsperson && player);
    // joinPlayer() always places a player on level 1, so the player is moved to the town level,
    // where the fight takes place.
    player->setPosition(Position(0, Vector2(20, 8)));
    // Town people that cannot be hurt cannot be fought either.
    EXPECT_FALSE(townsperson->requestFight(player));
    EXPECT_FALSE(townsperson->hasStatusEffect("StatusEffectNpcFight"));

    // Emptied after the refused request, so that the news found below can only come from the
    // accepted one.
    outbox.sent.clear();
    ASSERT_TRUE(villager->requestFight(player));
    EXPECT_TRUE(villager->hasStatusEffect("StatusEffectNpcFight"));
    EXPECT_TRUE(villager->hasPlayerEnemy());
    // The news names both sides, the town person by name and post.
    bool news = false;
    // One and the same line must hold all three parts; find() gives a negative number when a part
    // is absent.
    for (const String& line : linesTo(player))
        news = news || (line.find("$$FightStarted") >= 0 && line.find("Tamsin") >= 0 &&
                        line.find("Villager ($$NpcTypeNormal$$)") >= 0);
    EXPECT_TRUE(news);
    // A count of 1 also shows that the townsperson who refused was not entered as a fighter.
    ASSERT_EQ(game->npcFighters.count(), 1);
    EXPECT_EQ(game->npcFighters[0].get(), villager);
    tick();
    EXPECT_TRUE(villager->hasStatusEffect("StatusEffectNpcFight")) << "the player is still a foe";

    villager->clearEnemies();
    // The effect goes once a tick finds no player among the foes, so the checks follow a tick and
    // not clearEnemies() directly.
    tick();
    EXPECT_FALSE(villager->hasStatusEffect("StatusEffectNpcFight"));
    // The entry stays in the list with its reference emptied, so code that walks npcFighters has
    // to expect null.
    EXPECT_EQ(game->npcFighters[0].get(), nullptr);
}

TEST_F(ActorLifeTest, ARecordedCreatureRatesAsTheLivingOne)
{
    Actor* hound = spawnActor("MonsterFenHound", 6, 8, 8);
    ASSERT_NE(hound, nullptr);
    hound->setRarity(MonsterRarity::Rare);
    Stats record;
    // Makes room first: the record is written from index 8 on, leaving the stats before it for
    // other use.
    record.setCount(20);
    hound->recordMonster(record, 8, 4);
    // The first number of the record is the type's entry id, by which the rating can find the type
    // again without the creature.
    EXPECT_EQ(record.getStat(8), hound->getMonsterType()->getEntryId());
    // The 4 given to recordMonster() is kept in the record. With true the rating uses it and
    // equals getMonsterRating(4); with false it equals getMonsterRating(1).
    EXPECT_EQ(rules->getRecordedMonsterRating(record, 8, true), hound->getMonsterRating(4));
    EXPECT_EQ(rules->getRecordedMonsterRating(record, 8, false), hound->getMonsterRating(1));
    // A rarer creature of the same level rates higher.
    hound->setRarity(MonsterRarity::Normal);
    // The record still holds Rare although the living hound is now Normal, so the two ratings must
    // part.
    EXPECT_LT(hound->getMonsterRating(4), rules->getRecordedMonsterRating(record, 8, true));
}

}  // namespace
}  // namespace quellmoor_test
