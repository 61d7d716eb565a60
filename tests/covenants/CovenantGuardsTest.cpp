// A covenant's guard posts, relics, lifestone statistics and tax collection,
// and a town covenant left running with its guards for ten game minutes.

#include <functional>
#include <map>
#include <memory>

#include "covenants/Covenant.h"
#include "covenants/Recruit.h"
#include "foundation/Database.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "rules/CovenantDefinition.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// A covenant whose leader and trade income a test sets directly. With a null leader it serves as a
// computer-run town.
struct GuardedTown : Covenant {
    Sentient* getLeader() override { return leader; }
    // Fixed route incomes by partner, so that a cancellation shows in the taxes.
    int getTradeRouteValue(int, int otherIndex, TradeRoute, const Time&) const override
    {
        auto it = routeIncome.find(otherIndex);
        return it == routeIncome.end() ? 0 : it->second;
    }
    void tradeRouteCancelledBy(int canceller, int partner, TradeRoute) override
    {
        // Keeps only the routes this town cancelled itself, in the order it gave them up.
        if (canceller == index)
            cancelled.push_back(partner);
    }

    Sentient* leader = nullptr;
    std::map<int, int> routeIncome;
    std::vector<int> cancelled;
};

class CovenantGuardsTest : public ActorFixture {
protected:
    std::string extraGameSystem() const override
    {
        // TaxPeriod 60 is what makes the 600 s run at the end of the tests span ten periods.
        return "    MaxInfluence 100000\n    TaxMult 10\n    MaxRecruits 4\n    TaxPeriod 60\n";
    }
    std::string extraEntries() const override
    {
        // The entry names no monster. putGuardItem links one to each item, and a test can take
        // that link away again.
        return "HoundWhistle { Base ItemCommon  ItemType Guard  MaxStack 1  ItemLevel 1 }\n";
    }

    void SetUp() override
    {
        ActorFixture::SetUp();
        // With these two factors a best hero health of 500 gives 50 regeneration, and a health sum
        // of 1000 gives a lifestone maximum of 2000.
        definition.LifestoneRegenMult = 0.1f;
        definition.LifestoneHealthMult = 2.0f;
        definition.MinRezTime = 10.0f;
        definition.MaxRezTime = 40.0f;
    }

    // Builds a town with a lifestone of 1000 health. The town is registered first, and its index
    // is read by the tests afterwards. It points at the fixture's definition, so changing that
    // affects each town made here.
    GuardedTown* addTown(float x = 30.0f, float y = 30.0f)
    {
        auto* town = new GuardedTown;
        game->getCovenants().add(town);
        town->definition = &definition;
        auto* stone = new Entity;
        stone->setPosition(Position(1, Vector2(x, y)));
        stone->setGridPosition(stone->position);
        stone->maxHealth = stone->health = 1000;
        // A result of -1 means the game did not take the stone, so it is still ours to delete. The
        // caller then gets null.
        if (game->addEntity(stone, false, false) == -1) {
            delete stone;
            return nullptr;
        }
        town->setLifestone(stone);
        return town;
    }

    // A guard item of the hound worth value, with that upkeep, in the House slot.
    Item* putGuardItem(Covenant* town, int slot, int value, int tax = 0)
    {
        Item* item = Item::createFromEntry(Database::instance()->getEntry("HoundWhistle"));
        item->setLinkedEntry(type("MonsterFenHound")->getEntry());
        // Value and upkeep are overwritten here, so the tests' prices and costs do not depend on
        // the entry.
        item->value = value;
        item->tax = tax;
        // The slot is emptied first, so that a second call for the same slot replaces the item
        // there. Pointers to the earlier item must not be used after that.
        town->inventory->deleteItem(Covenant::houseGroup, slot);
        town->inventory->setItem(Covenant::houseGroup, slot, item);
        return item;
    }

    Item* putRelic(Covenant* town, int slot, float taxesMult)
    {
        Item* relic = Item::createFromEntry(Database::instance()->getEntry("FoodBread"));
        // Bread will do as a relic, because the multipliers are set on the item itself. All are 1
        // except Taxes, so any other statistic must come out unchanged.
        relic->covenantMults.assign(covenantMultiplierTypeCount, 1.0f);
        relic->covenantMults[size_t(CovenantMultiplierType::Taxes)] = taxesMult;
        town->inventory->deleteItem(Covenant::houseGroup, slot);
        town->inventory->setItem(Covenant::houseGroup, slot, relic);
        return relic;
    }

    // A player who leads the town and hears its shortages.
    Player* leadWithPlayer(GuardedTown* town)
    {
        Player* player = joinPlayer("ClassWarden", 5.0f, 5.0f);
        // The link is set on both sides: the player's covenant and the town's leader.
        player->covenantId = town->index;
        town->leader = player;
        return player;
    }

    // Counts the lines sent to the player that contain the key. find gives a negative number when
    // it is absent.
    int linesWith(const Entity* player, const char* key) const
    {
        int n = 0;
        for (const String& line : linesTo(player))
            n += line.find(key) >= 0 ? 1 : 0;
        return n;
    }

    // Towns hold the address of this member, so it has to outlive their use of it.
    CovenantDefinition definition;
};

TEST_F(CovenantGuardsTest, GuardSlotsTakeTheCheapestOrALostItemAndSellTheDearest)
{
    GuardedTown* town = addTown();
    putGuardItem(town, 0, 100);
    putGuardItem(town, 1, 80);
    putGuardItem(town, 2, 80);
    putGuardItem(town, 3, 120);
    EXPECT_EQ(town->pickGuardSlot(), 1) << "the first of the two cheapest";
    EXPECT_EQ(town->pickGuardToSell(), 3);

    GuardedTown* other = addTown(10.0f, 10.0f);
    putGuardItem(other, 0, 100, 7);
    putGuardItem(other, 1, 80, 5);
    // At 500 the lost item would be the dearest, so slot 0 with 100 being offered for sale shows
    // that it is skipped. The upkeep is 7 + 5 = 12, without its 9.
    Item* lost = putGuardItem(other, 2, 500, 9);
    lost->setLost(true);
    other->updateGuardCosts();
    EXPECT_EQ(other->pickGuardSlot(), 2) << "a lost guard's slot comes before the empty slot 3";
    EXPECT_EQ(other->getGuardCosts(), 12) << "a lost guard costs no upkeep";
    EXPECT_EQ(other->pickGuardToSell(), 0) << "a lost guard is not for sale";

    GuardedTown* empty = addTown(50.0f, 50.0f);
    // With no guards at all there is still a slot to fill, but nothing to sell, which is reported
    // as -1.
    EXPECT_EQ(empty->pickGuardSlot(), 0);
    EXPECT_EQ(empty->pickGuardToSell(), -1);
}

TEST_F(CovenantGuardsTest, GuardsStandAtTheirCornersAndLeaveTheirPosts)
{
    GuardedTown* town = addTown(30.0f, 30.0f);
    const float g = rules->gridCellWidth;
    // Offsets from the lifestone in grid cells, indexed by guard slot.
    const float corners[4][2] = {{-2, 3}, {3, 3}, {-2, -3}, {3, -3}};
    for (int k = 0; k < 4; ++k) {
        town->spawnGuard(putGuardItem(town, k, 50), k);
        Actor* guard = town->getGuard(k);
        ASSERT_NE(guard, nullptr) << k;
        EXPECT_FLOAT_EQ(guard->position.x, 30.0f + corners[k][0] * g);
        EXPECT_FLOAT_EQ(guard->position.y, 30.0f + corners[k][1] * g);
        EXPECT_TRUE(guard->isGuard());
        EXPECT_EQ(guard->covenantId, town->index);
        EXPECT_EQ(guard->getMonsterRarity(), MonsterRarity::Rare);
        EXPECT_EQ(guard->getHomePosition().x, guard->position.x);
    }
    // A slot beyond the four corners falls back to the town's own position, while getGuard answers
    // null on either side of the range.
    EXPECT_EQ(town->getGuardPosition(4).x, town->position.x) << "no fifth corner";
    EXPECT_EQ(town->getGuard(4), nullptr);
    EXPECT_EQ(town->getGuard(-1), nullptr);

    // The number is read before the removal, because afterwards the guard can no longer be asked
    // for it.
    const int firstNumber = town->getGuard(0)->entityNumber;
    town->removeGuard(0);
    EXPECT_EQ(town->getGuard(0), nullptr);
    EXPECT_EQ(game->getEntityTable().get(firstNumber), nullptr) << "removed at once";

    // Killing differs from removing: the dead guard remains at its post and can still be fetched.
    town->killGuard(1);
    EXPECT_TRUE(town->getGuard(1)->isDead());

    // The actor outlives its post. It loses covenant and guard status, while its item stays in the
    // House, broken.
    Actor* freed = town->getGuard(2);
    town->releaseGuard(2);
    EXPECT_EQ(freed->covenantId, -1);
    EXPECT_FALSE(freed->isGuard());
    EXPECT_TRUE(town->inventory->getItem(Covenant::houseGroup, 2)->isBroken());

    // Clears both the posts and the items behind them, including those of the killed and the
    // released guard.
    town->fadeOutAllGuards();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(town->getGuard(k), nullptr);
        EXPECT_EQ(town->inventory->getItem(Covenant::houseGroup, k), nullptr);
    }

    // Nothing is posted without a linked monster, for a destroyed covenant, or past the table's end.
    Item* plain = putGuardItem(town, 0, 10);
    plain->setLinkedEntry(nullptr);
    town->spawnGuard(plain, 0);
    EXPECT_EQ(town->getGuard(0), nullptr);
    town->destroyed = true;
    town->spawnGuard(putGuardItem(town, 1, 10), 1);
    EXPECT_EQ(town->getGuard(1), nullptr);
}

TEST_F(CovenantGuardsTest, HeroesSetTheLifestoneAndRelicsMultiply)
{
    GuardedTown* town = addTown();
    putRelic(town, 4, 1.2f);
    putRelic(town, 6, 1.5f);

    // The peaks are spread over the heroes, so a sum cannot pass for a maximum: the health sum is
    // 1000 but the largest 500, armor peaks in the second hero, and defense and fire resistance in
    // the third.
    const int maxHealths[3] = {300, 500, 200};
    const int armors[3] = {10, 40, 20};
    const int defenses[3] = {10, 45, 80};
    for (int i = 0; i < 3; ++i) {
        Actor* hero = spawnActor("MonsterFenHound", 1, 40.0f + float(i), 40.0f);
        ASSERT_NE(hero, nullptr);
        hero->stats.setStat(int(CharacterStat::MaxHealth), maxHealths[i]);
        hero->stats.setStat(int(CharacterStat::Armor), armors[i]);
        hero->stats.setStat(int(CharacterStat::Defense), defenses[i]);
        hero->stats.setStat(int(CharacterStat::ResistanceFire), 5 * (i + 1));
        auto* record = new Recruit;
        record->setEntity(hero, true);
        town->recruits.push_back(record);
    }
    town->recruits.push_back(nullptr);  // an empty slot is skipped
    // The multipliers and guard figures checked below are derived here from the relics and
    // recruits, so this call has to come after both are in place.
    town->updateGuardStats();

    EXPECT_FLOAT_EQ(town->getStatMult(CovenantMultiplierType::Taxes), 1.8f);
    EXPECT_FLOAT_EQ(town->getStatMult(CovenantMultiplierType::Influence), 1.0f);
    EXPECT_EQ(town->regenPerMinute, 50) << "ceil(500 x 0.1)";
    EXPECT_EQ(town->getMaxHealth(), 2000) << "(300 + 500 + 200) x 1 x 2";
    // Raising the maximum does not heal: the stone keeps the 1000 it started with.
    EXPECT_EQ(town->getHealth(), 1000) << "health stays below the new maximum";
    EXPECT_EQ(town->guardArmor, 40);
    EXPECT_EQ(town->guardDefense, 60) << "trunc(0.75 x 80)";

    Entity* stone = town->getLifestone();
    EXPECT_EQ(town->getLifestoneStat(stone, CharacterStat::Defense), 60);
    EXPECT_EQ(town->getLifestoneStat(stone, CharacterStat::Armor), 40);
    // The heroes have 5, 10 and 15, and the largest counts.
    EXPECT_EQ(town->getLifestoneStat(stone, CharacterStat::ResistanceFire), 15);
    EXPECT_EQ(town->getLifestoneStat(stone, CharacterStat::Strength), 0);
    // The figures belong to the lifestone alone. Asked about a hero, the town answers 0 although
    // its guard armor is 40.
    EXPECT_EQ(town->getLifestoneStat(town->recruits[0]->getEntity(), CharacterStat::Armor), 0);

    EXPECT_EQ(town->pickRelicSlot(), 5) << "the first empty relic slot";
    // Fills the last gaps among relic slots 4 to 7, so that the next pick has to go by value.
    for (int slot : {5, 7})
        putRelic(town, slot, 1.0f);
    town->inventory->getItem(Covenant::houseGroup, 6)->value = 3;
    for (int slot : {4, 5, 7})
        town->inventory->getItem(Covenant::houseGroup, slot)->value = 9;
    EXPECT_EQ(town->pickRelicSlot(), 6) << "the cheapest when all are full";

    // Each record lets go of its actor before it is deleted, and the list is cleared last so that
    // the town keeps no pointers to deleted records. The null entry added above is passed over.
    for (Recruit* record : town->recruits)
        if (record) {
            record->setEntity(nullptr, true);
            delete record;
        }
    town->recruits.clear();
}

TEST_F(CovenantGuardsTest, PedestalsShowRelicsUntilTheirDisplayIsRemoved)
{
    // The offsets must be set before createPedestals reads them. For a town at 30, 30 the second
    // one gives 29, 31.
    game->getTuning().pedestalOffsets = {Vector2(1.0f, 1.0f), Vector2(-1.0f, 1.0f)};
    GuardedTown* town = addTown(30.0f, 30.0f);
    town->createPedestals();
    ASSERT_NE(town->pedestals[0], nullptr);
    ASSERT_NE(town->pedestals[1], nullptr);
    EXPECT_EQ(town->pedestals[2], nullptr) << "only two offsets are given";
    EXPECT_FLOAT_EQ(town->pedestals[1]->position.x, 29.0f);
    EXPECT_FLOAT_EQ(town->pedestals[1]->position.y, 31.0f);

    Item* relic = putRelic(town, 5, 1.1f);
    town->placeRelic(relic, 5);
    // House slots 4 and up map to pedestals from 0, so slot 5 shows at index 1 and slot 6 would
    // need index 2.
    Entity* shown = town->relicObjects[1].get();
    ASSERT_NE(shown, nullptr);
    town->placeRelic(relic, 6);
    EXPECT_EQ(town->relicObjects[2].get(), nullptr) << "no pedestal there";

    // Takes the House slot, not the pedestal index, and removes only the displayed object.
    town->removeRelicPedestal(5);
    EXPECT_EQ(town->relicObjects[1].get(), nullptr);
    EXPECT_EQ(town->inventory->getItem(Covenant::houseGroup, 5), relic) << "the relic stays in the House";
    EXPECT_NE(game->getEntityTable().get(town->pedestals[1]->entityNumber), nullptr) << "the pedestal stays";
}

TEST_F(CovenantGuardsTest, ShortOfCrystalsTheTownCancelsItsBestRoutesFirst)
{
    GuardedTown* town = addTown();
    GuardedTown* small = addTown(10.0f, 10.0f);
    GuardedTown* large = addTown(50.0f, 50.0f);
    Player* player = leadWithPlayer(town);
    town->routeIncome = {{small->index, 12}, {large->index, 30}};
    for (GuardedTown* partner : {small, large}) {
        // Both towns must record the same route, so that the check below can see it vanish from
        // the partner's side too.
        const TradeRoute size = partner == small ? TradeRoute::Small : TradeRoute::Large;
        town->setTradeRoute(partner->index, size);
        partner->setTradeRoute(town->index, size);
    }
    // The income is 12 + 30 - 92 = -50, which 40 crystals cannot cover. Without the large route it
    // is -80 and without the small one -92, so both go and the balance ends at -52.
    town->setStat(CovenantStat::GuardCosts, 92);
    town->setStat(CovenantStat::Money, 40);
    ASSERT_EQ(town->getTaxes(), -50);

    town->collectTaxes();
    EXPECT_EQ(town->cancelled, (std::vector<int>{large->index, small->index}));
    EXPECT_EQ(small->getTradeRoute(town->index), TradeRoute::None) << "both sides lose the route";
    EXPECT_EQ(town->getStat(CovenantStat::Money), 40 - 92) << "nothing left to cancel: the crystals go negative";
    // The leader gets one message for each cancelled route.
    EXPECT_EQ(linesWith(player, "RanOutOfCrystalsHadToCancelTradeRoute"), 2);
}

TEST_F(CovenantGuardsTest, TheLeaderHearsOfLowCrystalsAtThreePeriodsLeft)
{
    struct Case {
        int money;
        int warnings;
    };
    // Three periods of upkeep at 10 make 30, so 30 warns and 31 does not. With 10 the payment just
    // succeeds, and the warning comes alone.
    for (const Case& c : {Case{30, 1}, Case{31, 0}, Case{10, 1}}) {
        // Each case gets a new town and player, so messages from an earlier case are not counted.
        GuardedTown* town = addTown();
        Player* player = leadWithPlayer(town);
        town->setStat(CovenantStat::GuardCosts, 10);
        town->setStat(CovenantStat::Money, c.money);
        town->collectTaxes();
        EXPECT_EQ(linesWith(player, "RunningLowOnCrystals"), c.warnings) << c.money;
        EXPECT_EQ(town->getStat(CovenantStat::Money), c.money - 10);
    }
}

TEST_F(CovenantGuardsTest, AComputerTownSellsItsDearestGuardSilentlyWhenShort)
{
    GuardedTown* town = addTown();
    // No leader is set, so there is nobody to notify and the sale can only be seen in the town's
    // state.
    town->spawnGuard(putGuardItem(town, 0, 100, 20), 0);
    town->spawnGuard(putGuardItem(town, 1, 300, 20), 1);
    town->updateGuardStats();
    ASSERT_EQ(town->getTaxes(), -40);
    town->setStat(CovenantStat::Money, 5);
    // The guard's number and the price are taken before the collection, which removes both the
    // actor and its item.
    const int soldNumber = town->getGuard(1)->entityNumber;
    const int price = int(300 * rules->getSellPercent(0));

    town->collectTaxes();
    EXPECT_EQ(town->getGuard(1), nullptr);
    EXPECT_EQ(game->getEntityTable().get(soldNumber), nullptr);
    EXPECT_EQ(town->inventory->getItem(Covenant::houseGroup, 1), nullptr);
    EXPECT_NE(town->getGuard(0), nullptr) << "one sale was enough";
    EXPECT_EQ(town->getGuardCosts(), 20);
    // The sold guard's upkeep is no longer due: only the remaining 20 is paid, not the 40 expected
    // before the sale.
    EXPECT_EQ(town->getStat(CovenantStat::Money), 5 + price - 20);
}

TEST_F(CovenantGuardsTest, AGuardCarriedInTheLeadersBagsIsSoldWhenNoPostHasOne)
{
    GuardedTown* town = addTown();
    Player* player = leadWithPlayer(town);
    Item* carried = Item::createFromEntry(Database::instance()->getEntry("HoundWhistle"));
    carried->setLinkedEntry(type("MonsterFenHound")->getEntry());
    carried->value = 200;
    carried->tax = 15;
    InventoryBase* bags = player->getInventory();
    // The bag may have no slots for this class, and the item needs somewhere to go.
    if (bags->getNumSlots(2) == 0)
        bags->setNumSlots(2, 4);
    ASSERT_EQ(bags->addItem(carried, 2), 0);
    int carriedGroup = 0, at = 0;
    // Finds where the item really landed, to compare with what the town's own search reports.
    bags->findItem(carried, carriedGroup, at);
    town->updateGuardStats();
    EXPECT_EQ(town->getGuardCosts(), 15) << "a guard in the bags costs upkeep too";
    int group = 0, slot = 0;
    town->findGuardItemInBags(group, slot);
    EXPECT_EQ(group, carriedGroup);
    EXPECT_EQ(slot, at);
    town->setStat(CovenantStat::Money, 0);

    town->collectTaxes();
    EXPECT_EQ(player->getInventory()->getItem(group, slot), nullptr);
    EXPECT_EQ(linesWith(player, "RanOutOfCrystalsHadToSellGuardFromIinv"), 1);
    // The upkeep of 15 cannot be paid from 0, so the item is sold. That upkeep goes with it, and
    // the whole price remains.
    EXPECT_EQ(town->getStat(CovenantStat::Money), int(200 * rules->getSellPercent(0)));
    // A search that finds nothing must overwrite both outputs, which still hold the earlier
    // position here.
    town->findGuardItemInBags(group, slot);
    EXPECT_EQ(group, ItemBase::noGroup);
    EXPECT_EQ(slot, -1);
}

// A town that posts a new guard where one was lost, as the computer-run
// covenant does on its guard changes.
struct PostingTown : GuardedTown {
    void think(float dt) override
    {
        Covenant::think(dt);
        // Fills posts until pickGuardSlot returns one whose item is intact. As it prefers empty
        // and lost slots, that means no post is open. The limit of guardSlots tries keeps one
        // update from looping on if posting fails.
        for (int tries = 0; tries < guardSlots && !destroyed; ++tries) {
            const int slot = pickGuardSlot();
            ItemBase* there = inventory->getItem(houseGroup, slot);
            if (there && !there->isBroken())
                break;
            // The item must be in the House before spawnGuard, which is given whatever the slot
            // holds.
            newItem(slot);
            spawnGuard(inventory->getItem(houseGroup, slot), slot);
            ++posted;
        }
        // Runs after the posting, so that the upkeep counts the new items.
        updateGuardStats();
    }
    // Must be set before the first think that finds an open post, since calling an empty
    // std::function throws.
    std::function<void(int)> newItem;
    int posted = 0;
};

TEST_F(CovenantGuardsTest, ATownWithGuardsRunsTenMinutesPayingUpkeepAndReplacingItsDead)
{
    // Repeats the steps of addTown, which can only make a GuardedTown.
    auto* town = new PostingTown;
    game->getCovenants().add(town);
    town->definition = &definition;
    town->newItem = [&](int slot) { putGuardItem(town, slot, 100, 1); };
    auto* stone = new Entity;
    stone->setPosition(Position(1, Vector2(30.0f, 30.0f)));
    stone->setGridPosition(stone->position);
    stone->maxHealth = stone->health = 1000;
    ASSERT_NE(game->addEntity(stone, false, false), -1);
    town->setLifestone(stone);
    // Influence is this town's source of taxes. It has to outweigh the upkeep, which is checked
    // after the first tick.
    town->influence.add(CovenantInfluenceComponent::World, 150);
    town->setStat(CovenantStat::Money, 0);
    // Two heroes lend the lifestone its health.
    std::vector<std::unique_ptr<Recruit>> heroes;
    // The local vector owns the recruits and the town only gets raw pointers, so its list is
    // cleared at the end, before the vector goes.
    for (int i = 0; i < 2; ++i) {
        heroes.push_back(std::make_unique<Recruit>());
        Recruit& hero = *heroes.back();
        hero.monsterType = type("MonsterFenHound")->getEntry()->getId();
        hero.covenant = town->index;
        ASSERT_NE(hero.createEntity(town, false), nullptr);
        ASSERT_TRUE(hero.placeEntity(Position(1, Vector2(34.0f + float(i), 30.0f))));
        town->recruits.push_back(&hero);
    }

    tick(1);
    ASSERT_EQ(town->posted, 4);
    // Read once all four guards are posted, so their upkeep of 4 x 1 is already taken off.
    const int perPeriod = town->getTaxes();
    ASSERT_GT(perPeriod, 0) << "taxes " << town->getBaseTaxes() << " less upkeep " << town->getGuardCosts();

    const float dt = 0.25f;
    const int steps = int(600.0f / dt);
    Actor* killed = nullptr;
    for (int i = 0; i < steps; ++i) {
        // There are 600 / 0.25 = 2400 steps, so the guard dies at step 480, after 120 s, with
        // eight periods left to run.
        if (i == steps / 5) {
            killed = town->getGuard(2);
            town->killGuard(2);
        }
        game->update(dt);
        ASSERT_GE(town->getStat(CovenantStat::Money), 0) << "step " << i;
        ASSERT_GE(town->getHealth(), 0);
        ASSERT_GE(town->getGuardCosts(), 0);
        for (int k = 0; k < 4; ++k)
            if (Actor* guard = town->getGuard(k)) {
                ASSERT_GE(guard->health, 0);
            }
    }
    EXPECT_GT(town->getHealth(), 0);
    EXPECT_EQ(town->getMaxHealth(),
              2 * (heroes[0]->getStat(CharacterStat::MaxHealth) + heroes[1]->getStat(CharacterStat::MaxHealth)));
    EXPECT_EQ(town->posted, 5) << "the dead guard alone was replaced";
    ASSERT_NE(town->getGuard(2), nullptr);
    // Only the address is compared, as the dead actor may be gone by now.
    EXPECT_NE(town->getGuard(2), killed);
    EXPECT_TRUE(town->getGuard(2)->isAlive());
    // One collection when the game starts, then one each 60 s period.
    const int money = town->getStat(CovenantStat::Money);
    // This holds because the replacement costs the same upkeep of 1 as the guard it follows, so
    // each collection brings the same amount.
    EXPECT_EQ(money % perPeriod, 0);
    // 600 / 60 gives ten periods, and the collection at the start makes eleven. The last one may
    // fall just outside the run.
    EXPECT_GE(money / perPeriod, 10);
    EXPECT_LE(money / perPeriod, 11);
    town->recruits.clear();
}

}  // namespace
}  // namespace quellmoor_test
