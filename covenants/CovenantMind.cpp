/*
 * Drives a computer-led covenant: it founds the town with its traits, recruits, gold and items,
 * then on each tick runs timers that lead to raids, adventures, offers and a diplomacy turn. What
 * it thinks of the others sits in one attitude record per covenant index, holding fear, natural
 * hate, damage taken and the trade and demand factors made from them. Combat events add damage and
 * move relations between turns; the turn drifts relations, renews fear, then acts on both.
 * Relations can be set up only once all the new covenants are in the server's list.
 */
#include "covenants/CovenantMind.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "covenants/Recruit.h"
#include "entities/Actor.h"
#include "entities/Entity.h"
#include "entities/Sentient.h"
#include "foundation/Database.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/ItemBase.h"
#include "rules/CovenantDefinition.h"
#include "rules/CovenantTrait.h"
#include "rules/GameRules.h"
#include "world/spawn/SpawnSystem.h"

namespace {

ServerContext* server()
{
    return ServerContext::running();
}

bool isWarOrRaid(CovenantTreaty treaty)
{
    return treaty == CovenantTreaty::War || treaty == CovenantTreaty::Raid;
}

float gameSeconds(const Time& t)
{
    // One day, two hours and three minutes are 1563 minutes, so 93780 seconds, to which the
    // seconds field is added.
    return float((t.days * 1440 + t.hours * 60 + t.minutes) * 60) + t.seconds;
}

// A factor raised to a count, applied only when the count is above 0. The
// fear of every pair raises the same few factors of the definitions to small
// counts, so the powers are remembered; a miss computes them as ever.
float powerOf(float factor, int count)
{
    if (count <= 0)
        return 1.0f;
    struct Power {
        uint32_t factorBits = 0;
        int count = 0;  // 0: empty
        float value = 1.0f;
    };
    static thread_local Power powers[64];
    // The key is the factor's bit pattern, not its value, so a hit needs exactly the same float
    // and no rounding tolerance can mix up two near factors.
    const uint32_t bits = std::bit_cast<uint32_t>(factor);
    // The shift by 26 leaves the top 6 bits of the mix, an index from 0 to 63 for the 64 slots.
    // Two keys may share a slot: the later one overwrites the earlier, which costs another pow but
    // cannot give a wrong value, since both key fields are compared. An empty slot has count 0 and
    // never matches, as counts of 0 or less have returned above.
    Power& slot = powers[((bits * 0x9E3779B1u) ^ (uint32_t(count) * 0x85EBCA6Bu)) >> 26];
    if (slot.count != count || slot.factorBits != bits)
        slot = Power{bits, count, float(std::pow(double(factor), double(count)))};
    return slot.value;
}

// The covenants of the list as sets of indices: every one, those not
// destroyed, and those raiding each of two covenants.
struct ListBits {
    uint32_t present = 0;
    uint32_t live = 0;
    uint32_t raidingFirst = 0;
    uint32_t raidingSecond = 0;
};

// The whole list as sets: who is present, who is not destroyed, and who
// raids each covenant. The fear of every pair reads it, so the diplomacy turn
// takes it once and again only once the count of list changes has moved.
struct ListSnapshot {
    uint32_t present = 0;
    uint32_t live = 0;
    uint32_t raidersOf[CovenantBase::maxCovenants] = {};
    uint32_t changes = 0;

    // Holds only for a snapshot that has been taken: a fresh one has changes at 0, which could
    // equal the counter by chance.
    bool isCurrent() const { return changes == Covenant::listChangeCount(); }
    void take()
    {
        *this = ListSnapshot();
        // Stored before the server test, so that a snapshot taken without a server holds empty
        // sets and still counts as current.
        changes = Covenant::listChangeCount();
        ServerContext* g = server();
        if (!g)
            return;
        const Array<Covenant*>& all = g->covenants.all();
        const int count = std::min(all.count(), int(CovenantBase::maxCovenants));
        for (int i = 0; i < count; ++i) {
            const Covenant* q = all[size_t(i)];
            if (!q)
                continue;
            // One bit per list index in a 32-bit set, so maxCovenants must not go above 32.
            const uint32_t bit = 1u << i;
            present |= bit;
            if (!q->destroyed)
                live |= bit;
            // The cast turns a raidTarget of -1 into a huge number, so this one comparison rejects
            // both no raid and an index past the end. The destroyed flag is not asked here: a
            // destroyed covenant stays among the raiders for as long as its raidTarget is set.
            if (uint32_t(q->raidTarget) < uint32_t(CovenantBase::maxCovenants))
                raidersOf[q->raidTarget] |= bit;
        }
    }
    uint32_t raidersOfIndex(int target) const
    {
        return uint32_t(target) < uint32_t(CovenantBase::maxCovenants) ? raidersOf[target] : 0u;
    }
};

// The snapshot of the diplomacy turn under way; null outside one, where the
// list is read afresh.
thread_local const ListSnapshot* turnList = nullptr;

// Within a diplomacy turn the answer comes from the turn's snapshot without touching the list;
// anywhere else each call walks the whole list once.
ListBits listBits(int first, int second)
{
    auto bitsOf = [&](const ListSnapshot& list) {
        return ListBits{list.present, list.live, list.raidersOfIndex(first), list.raidersOfIndex(second)};
    };
    if (const ListSnapshot* list = turnList)
        return bitsOf(*list);
    ListSnapshot fresh;
    fresh.take();
    return bitsOf(fresh);
}

int countBits(uint32_t bits)
{
    return std::popcount(bits);
}

// The ties the fear of `other` weighs, from both sides. Each count is the one
// Covenant's count operation of that name gives (countProtectionPacts,
// countAlliances, countRaidersOf, countWars), taken from the relationship
// sets instead of eight walks of the list, since the diplomacy turn asks them
// for every pair.
struct FearCounts {
    int protectionPacts = 0;  // mine, with those not allied to the other
    int enemyProtectionPacts = 0;
    int alliances = 0;
    int enemyAlliances = 0;
    int raiders = 0;  // raiding me, the other not counted
    int enemyRaiders = 0;
    int wars = 0;  // mine, not counting one with the other
    int enemyWars = 0;
};

FearCounts countFearTies(const Covenant& me, const Covenant& other)
{
    const ListBits list = listBits(me.index, other.index);
    const uint32_t notMe = ~CovenantBase::covenantBit(me.index);
    const uint32_t notOther = ~CovenantBase::covenantBit(other.index);
    const uint32_t myAlliances = me.getTreatyBits(CovenantTreaty::Alliance);
    const uint32_t theirAlliances = other.getTreatyBits(CovenantTreaty::Alliance);
    FearCounts n;
    n.protectionPacts = countBits(me.getTreatyBits(CovenantTreaty::MutualProtectionPact) & ~theirAlliances & list.live &
                                  notOther);
    n.enemyProtectionPacts = countBits(other.getTreatyBits(CovenantTreaty::MutualProtectionPact) & ~myAlliances &
                                       list.live & notMe);
    n.alliances = countBits(myAlliances & ~theirAlliances & list.live & notOther);
    n.enemyAlliances = countBits(theirAlliances & ~myAlliances & list.live & notMe);
    n.raiders = countBits(list.raidingFirst & notOther);
    n.enemyRaiders = countBits(list.raidingSecond & notMe);
    n.wars = countBits(me.getTreatyBits(CovenantTreaty::War) & list.live & notOther);
    n.enemyWars = countBits(other.getTreatyBits(CovenantTreaty::War) & list.live & notMe);
    return n;
}

}  // namespace

ActorCovenant::ActorCovenant()
{
    // Timers registered here advance together in think through a single timers.update. A timer
    // left out of this list would never run down there.
    for (Timer* timer : {&battleTimer, &adventureTimer, &restTimer, &diplomacyTimer, &adventureChoiceTimer,
                         &stopRaidTimer, &guardTimer})
        timers.add(timer);
    if (inventory) {
        inventory->setNumSlots(stashGroup, stashSlots);
        inventory->setNumSlots(houseGroup, 2 * guardSlots);
    }
    // One slot more than the recruit limit, because the leader is kept in the same array. The
    // slots start null and may be null later, so walks of recruits test each pointer.
    recruits.assign(size_t(std::max(0, getMaxRecruits()) + 1), nullptr);
}

ActorCovenant::~ActorCovenant()
{
    // The covenant owns its recruit records. Each slot is nulled as it is freed, so anything that
    // walks the array while later records are being deleted meets null and not a dangling pointer.
    for (Recruit*& recruit : recruits) {
        delete recruit;
        recruit = nullptr;
    }
    recruits.clear();
}

AttitudeRecord& ActorCovenant::attitude(int otherIndex)
{
    // A bad index gets this shared dummy, reset on each such call: reads give the defaults and
    // writes are lost. A reference to it must not be kept, since the next bad index wipes it.
    static AttitudeRecord none;
    if (otherIndex < 0 || otherIndex >= maxCovenants) {
        none = AttitudeRecord();
        return none;
    }
    return attitudes[otherIndex];
}

bool ActorCovenant::isCovenantActive() const
{
    // The towns keep still until the adventure has begun.
    return server() && server()->requests.adventureHasBegun();
}

// ---------------------------------------------------------------- set-up

void ActorCovenant::initialise(int worldLevel, CovenantDifficultyLevel difficulty, const Position& townPosition)
{
    // Needs index and definitionIndex to be set already: the definition is looked up from one, and
    // the lifestone and recruits are stamped with the other. The definition comes first because
    // the traits, recruits, gold, items and timers below are read from it; without one those steps
    // do little or nothing.
    GameRules* rules = GameRules::instance();
    definition = rules ? rules->getCovenantDefinition(definitionIndex) : nullptr;
    position = townPosition;
    position.snapToGrid();
    difficultyLevel = difficulty;
    if (definition)
        difficultyModifier = Random::getFloatRange(definition->MinDifficultyModifier,
                                                   definition->MaxDifficultyModifier);

    ServerContext* g = server();
    Database* database = Database::instance();
    DatabaseEntry* stoneEntry = database ? database->getEntry("ObjectLifestone") : nullptr;
    if (g && stoneEntry) {
        auto* stone = new Entity;
        stone->setEntry(stoneEntry);
        stone->setPosition(position);
        stone->setGridPosition(position);
        stone->maxHealth = -1;
        stone->health = -1;
        stone->covenantId = index;
        // Covenants have no record in the world file: their town stands only in this run's world.
        stone->dontSave = true;
        if (g->addEntity(stone, false, true) == -1)
            delete stone;  // a full table: the covenant goes on without a lifestone
        else
            setLifestone(stone);
    }
    // The order matters from here on. chooseTraits refreshes the stat multipliers that setupTimers
    // reads, and createStartItems gives items per member, so it has to follow
    // createStartingRecruits.
    createPedestals();
    chooseTraits();
    createStartingRecruits(worldLevel);

    if (definition && rules) {
        // With a base of 10 drops and 2 per level, world level 5 gives 20 drops. These are
        // multiplied by the expected drop for that level and rounded down.
        const float drops = definition->StartMoneyDropsBase + definition->StartMoneyDropsPerLevel * float(worldLevel);
        addLeaderGold(int(std::floor(drops * rules->getExpectedMoneyDrop(worldLevel))));
    }
    createStartItems(worldLevel);
    if (getLifestone()) {
        updateGuardStats();
        // The stone was made with health and maxHealth at -1, so its health can be filled only
        // after updateGuardStats has run.
        if (Entity* stone = getLifestone())
            stone->health = stone->maxHealth;
    }
    // One flag per level record, none visited yet; without a server the array is empty.
    visitedLevels.assign(size_t(g ? std::max(0, g->requests.getLevelRecordCount()) : 0), false);
    setupTimers();
}

void ActorCovenant::keepStartItem(Item* item)
{
    // Ownership of the item passes in here. A null item, from a spawn that made nothing, is
    // ignored.
    if (item && !storeItem(item))
        delete item;  // sold: storeItem paid the leader for it
}

void ActorCovenant::createStartItems(int worldLevel)
{
    SpawnSystem* spawn = SpawnSystem::instance();
    Database* database = Database::instance();
    if (!definition || !spawn || worldLevel <= 0)
        return;
    // A base start item of each kind for every member that stands in the world.
    for (int i = 0; i < recruits.count(); ++i) {
        Recruit* recruit = recruits[size_t(i)];
        Actor* member = recruit ? recruit->getEntity() : nullptr;
        if (!member)
            continue;
        const int memberLevel = std::max(1, member->getStat(CharacterStat::Level));
        for (int k = 0; k < definition->getNumBaseStartItems(); ++k)
            keepStartItem(
                spawn->createItemOfBaseType(memberLevel, definition->getBaseStartItem(k), ItemRarity::Normal));
    }
    // From world level 6, random items about the world level: the spreads are
    // offsets from it, and the magic chance raises the rarity roll.
    if (worldLevel >= 6) {
        for (int i = 0; i < definition->StartNumRandomItems; ++i) {
            // The rules may give the two spreads in either order; sorting them keeps the range
            // valid. At world level 8 a roll of -2 asks for an item of level 6, and a roll that
            // would go below 1 asks for level 1.
            const int low = std::min(definition->StartRandomItemMinSpread, definition->StartRandomItemMaxSpread);
            const int high = std::max(definition->StartRandomItemMinSpread, definition->StartRandomItemMaxSpread);
            const int recruitLevel = std::max(1, worldLevel + Random::getIntRange(low, high));
            keepStartItem(spawn->generateItem(recruitLevel, false, 0, definition->StartRandomItemMagicChance, -1, -1,
                                              -1.0f, -1, nullptr, ItemRarity::Normal));
        }
    }
    for (const String& relic : chooseRelicTypes(worldLevel, definition->StartNumRelicsPerLevel)) {
        DatabaseEntry* base = database ? database->getEntry(relic) : nullptr;
        // A relic name without a database entry is skipped. Passing its null base on would make
        // the same kind of request as the random items above, which name no base.
        if (base)
            keepStartItem(spawn->generateItem(worldLevel, false, 0, 0, -1, -1, -1.0f, -1, base, ItemRarity::Normal));
    }
}

String ActorCovenant::relicTypeOfDraw(float r)
{
    // The bands are 0.33, 0.34 and 0.33 wide. A draw of exactly 0.33 falls to Relic2 and one of
    // exactly 0.67 to Relic3.
    if (r < 0.33f)
        return "Relic1";
    if (r >= 0.67f)
        return "Relic3";
    return "Relic2";
}

Array<String> ActorCovenant::chooseRelicTypes(int worldLevel, float relicsPerLevel)
{
    // At 0.5 relics per level, world level 7 gives 3.5, so 3 relics; level 10 gives 5, which is
    // brought down to the number of guard slots. A count of 0 or less leaves the list empty. The
    // draws are independent, so the same relic may come more than once.
    int count = int(std::floor(relicsPerLevel * float(worldLevel)));
    if (count >= 5)
        count = guardSlots;  // four pedestals
    Array<String> types;
    for (int i = 0; i < count; ++i)
        types.push_back(relicTypeOfDraw(Random::getFloat(1.0f)));
    return types;
}

void ActorCovenant::chooseTraits()
{
    traits.clear();
    GameRules* rules = GameRules::instance();
    // A NumTraits of 0 or less switches off the named traits as well as the random ones. The
    // multipliers are still refreshed, because the old traits have just been cleared.
    if (!definition || !rules || definition->NumTraits <= 0) {
        updateStatMults();
        return;
    }
    // Named traits go in first and are not tested for conflicts with each other; names the rules
    // don't know and repeats are skipped. They may outnumber NumTraits, and then no random trait
    // is drawn.
    for (int i = 0; i < definition->getNumTraitNames(); ++i)
        if (CovenantTrait* trait = rules->findCovenantTrait(definition->getTraitName(i)))
            if (std::find(traits.begin(), traits.end(), trait) == traits.end())
                traits.push_back(trait);
    // Random traits fill up to the count; the draws are bounded so that rules
    // with too few compatible traits cannot hold the set-up for ever.
    const int available = rules->getNumCovenantTraits();
    // With 10 traits in the rules there are at most 640 draws, after which the covenant goes on
    // with fewer traits than asked for.
    for (int tries = 0; traits.count() < definition->NumTraits && available > 0 && tries < 64 * available; ++tries) {
        CovenantTrait* trait = rules->getCovenantTrait(Random::getInt(available));
        if (!trait || std::find(traits.begin(), traits.end(), trait) != traits.end() || trait->conflictsWith(traits))
            continue;
        traits.push_back(trait);
    }
    updateStatMults();
}

void ActorCovenant::createStartingRecruits(int worldLevel)
{
    GameRules* rules = GameRules::instance();
    if (destroyed || !definition || !rules)
        return;
    // At 0.5 recruits per level, world level 7 gives 3. The limit applies to these ordinary
    // recruits; the leader comes on top of them.
    const int count = std::min(int(std::floor(definition->StartNumRecruitsPerLevel * float(worldLevel))),
                               rules->MaxRecruits);
    auto add = [&](int recruitLevel, bool hero) {
        const int slot = findFreeRecruitSlot();
        if (slot < 0)
            return;
        auto* recruit = new Recruit;
        recruit->covenant = index;
        recruit->hero = hero;
        recruit->fillFromTemplate(recruitLevel);
        recruit->stats.setStat(int(CharacterStat::Level), recruitLevel);
        // If no actor can be made, the record is still kept and counted. That is why code that
        // uses a recruit's entity has to allow for null.
        if (Actor* actor = recruit->createEntity(this, false))
            recruit->placeEntity(getSpawnPosition(actor));
        recruits[size_t(slot)] = recruit;
        ++recruitCount;
    };
    for (int i = 0; i < count; ++i) {
        // The level is a share of the world level, rounded to the nearest with halves going up:
        // world level 10 at 0.75 is 7.5, so level 8. The result is never below 1.
        const float u = Random::getFloatRange(definition->StartRecruitMinLevelPercent,
                                              definition->StartRecruitMaxLevelPercent);
        add(std::max(1, int(std::floor(float(worldLevel) * u + 0.5f))), false);
    }
    // The leader is added last, at the full world level, and so relies on the ordinary recruits
    // having left a free slot.
    add(std::max(1, worldLevel), true);
}

void ActorCovenant::setupTimers()
{
    if (!definition)
        return;
    // A higher difficulty modifier shortens the wait: a base time of 600 with a multiplier of 1
    // and a modifier of 2 gives 300. The floor of 0.01 keeps a modifier of 0 from dividing by
    // zero.
    const float battle = definition->TimeBetweenSimilatedBattles[int(difficultyLevel)] *
                         getStatMult(CovenantMultiplierType::Adventure) / std::max(difficultyModifier, 0.01f);
    battleTimer.setRange(battle, 0.1f);
    adventureTimer.setRange(definition->TimePerAdventure, 0.25f);
    restTimer.setRange(definition->TimeBetweenAdventures, 0.25f);
    diplomacyTimer.setRange(definition->TimeBetweenRandomRelationChanges, 0.1f);
    adventureChoiceTimer.setRange(definition->AdventureTypeTime, 0.1f);
    stopRaidTimer.setRange(definition->StopRaidTime, 0.1f);
    guardTimer.setRange(definition->TimeBetweenGuardChanges, 0.1f);
}

void ActorCovenant::initRelations()
{
    ServerContext* g = server();
    GameRules* rules = GameRules::instance();
    if (!g)
        return;
    const int count = g->covenants.count();
    // The loop runs one step past the last covenant, on purpose: index count is the place the next
    // covenant will take, and its relation and natural hate are prepared now. An empty place below
    // count keeps the neutral 50.
    for (int i = 0; i <= count && i < maxCovenants; ++i) {
        float start = 50.0f;
        if (i == index) {
            start = 100.0f;
        } else if (i == count) {
            // The next covenant to come is a player's.
            if (definition && rules)
                start = definition->getStartingRelation(rules->getCovenantDefinitionIndex("Human"));
        } else if (Covenant* other = g->covenants.get(i)) {
            if (definition)
                start = definition->getStartingRelation(other->definitionIndex);
        }
        setRelation(i, start);
        g->diplomacy.setTreaty(index, i, CovenantTreaty::Peace, true);
        // Starting relations from 49 to 51 count as neutral and leave the hate unscaled. With a
        // start of 30, a MaxNaturalHate of 2, a NaturalHateMult of 1 and an enemy multiplier of
        // 1.5, the hate is drawn between 0 and 3. driftRelations takes that amount off the
        // relation on each turn, so it is a lasting trait of the pair.
        float m = 1.0f;
        if (definition) {
            if (start < 49.0f)
                m = definition->EnemyNaturalHateMult;
            else if (start > 51.0f)
                m = definition->FriendNaturalHateMult;
            attitudes[i].naturalHate = Random::getFloatRange(0.0f, definition->MaxNaturalHate *
                                                                       definition->NaturalHateMult * m);
        }
        updateFactors(i);
    }
}

// ---------------------------------------------------------------- the tick

void ActorCovenant::think(float dt)
{
    // A destroyed covenant does nothing more than end a raid it still has under way.
    if (destroyed) {
        if (raidTarget != -1)
            endRaid();
        return;
    }
    // The base tick runs even before the adventure has begun; the timers, offers and diplomacy
    // below wait for it.
    Covenant::think(dt);
    if (!isCovenantActive())
        return;
    timers.update(dt);
    // The raid's stop test, then the adventure machine.
    updateRaidAndAdventure(dt);
    updatePendingOffers(dt);
    // The first active tick only starts the timer, so the first diplomacy turn comes one full
    // period later. On expiry it is restarted before the turn is taken.
    if (!diplomacyTimer.isActive()) {
        diplomacyTimer.restart();
    } else if (diplomacyTimer.isExpired()) {
        diplomacyTimer.restart();
        diplomacyTurn();
    }
    // Computer covenants never take a wandering recruit: the chance is 0.
    buyGuardItem();
}

// ---------------------------------------------------------------- relations

void ActorCovenant::changeRelation(int otherIndex, float amount, bool positive)
{
    ServerContext* g = server();
    Covenant* other = g ? g->covenants.get(otherIndex) : nullptr;
    if (!other)
        return;
    // Every bystander of every deal may come here: the record is changed in
    // place, as CovenantBase::changeRelation would, and the factors follow
    // from the relation just written.
    const float delta = amount * relationMult(*other, positive);
    CovenantRelationship* record = relationshipAt(otherIndex);
    if (record)
        record->relation = std::clamp(record->relation + delta, 0.0f, 100.0f);
    if (definition && otherIndex < maxCovenants)
        setFactors(otherIndex, record ? record->relation : 0.0f);
}

float ActorCovenant::relationMult(Covenant& other, bool positive)
{
    // The table belongs to the other covenant's definition but is read at this covenant's
    // difficulty. The flag alone picks the positive or negative multipliers; the sign of the
    // amount is not looked at, so callers must pass the flag that suits the change they make.
    const int difficulty = int(difficultyLevel);
    if (positive)
        return getStatMult(CovenantMultiplierType::DiplomacyPositive) *
               other.getStatMult(CovenantMultiplierType::DiplomacyPositive) *
               (other.definition ? other.definition->PositiveRelationMult[difficulty] : 1.0f);
    return getStatMult(CovenantMultiplierType::DiplomacyNegative) *
           other.getStatMult(CovenantMultiplierType::DiplomacyNegative) *
           (other.definition ? other.definition->NegativeRelationMult[difficulty] : 1.0f);
}

void ActorCovenant::updateFactors(int otherIndex)
{
    if (!definition || otherIndex < 0 || otherIndex >= maxCovenants)
        return;
    setFactors(otherIndex, getRelation(otherIndex));
}

void ActorCovenant::setFactors(int otherIndex, float r)
{
    // Callers must have checked the index and that there is a definition. The factors are derived
    // from fear and relation, so they go stale when either changes until this runs again.
    AttitudeRecord& a = attitudes[otherIndex];
    a.tradeFactor = r * definition->TradeFactorRelation + a.fear * definition->TradeFactorFear;
    // With fear 20 at 0.5, a cutoff of 50 and a relation weight of 0.4, a relation of 30 gives 10
    // - 8 = 2. A relation of 20 gives 10 - 12, which is held at 0. The trade factor has no such
    // floor.
    a.demandFactor = std::max(0.0f,
                              a.fear * definition->DemandFactorFear +
                                  (r - definition->DemandFactorRelationCutoff) * definition->DemandFactorRelation);
}

void ActorCovenant::updateFear(Covenant* other, int ownStrength)
{
    if (!definition || !other || other->index < 0 || other->index >= maxCovenants)
        return;
    const CovenantDefinition& d = *definition;
    // Fear is a product: it starts at BaseFear, each circumstance multiplies it, and only the
    // upper end is capped when it is stored. A multiplier of 1 therefore switches a circumstance
    // off.
    float f = d.BaseFear;
    const float own = getHealthFraction();
    const float diff = own - other->getHealthFraction();
    // The worst level is tested first and just one multiplier applies, which relies on the
    // definition's levels rising from danger through threatened to damaged.
    if (own < d.LifeStoneDangerLevel)
        f *= d.FearMultLifeStoneDanger;
    else if (own < d.LifeStoneThreatenedLevel)
        f *= d.FearMultLifeStoneThreatened;
    else if (own < d.LifeStoneDamagedLevel)
        f *= d.FearMultLifeStoneDamaged;

    // The health difference picks at most one multiplier. With thresholds of 0.1 and 0.3, my 0.9
    // against 0.5 is a difference of 0.4 and takes wellMult, -0.2 takes loseMult, and anything
    // from -0.1 to 0.1 changes nothing.
    auto winOrLose = [&](float wellMult, float winMult, float badlyMult, float loseMult) {
        if (diff > d.WinningRaidWellLifeStoneDifference)
            f *= wellMult;
        else if (diff > d.WinningRaidLifeStoneDifference)
            f *= winMult;
        if (diff < -d.WinningRaidWellLifeStoneDifference)
            f *= badlyMult;
        else if (diff < -d.WinningRaidLifeStoneDifference)
            f *= loseMult;
    };
    const FearCounts n = countFearTies(*this, *other);
    // A raid in either direction outranks a war, and protection pacts and alliances weigh in only
    // when the two are neither raiding each other nor at war.
    if (raidTarget == other->index || other->raidTarget == index) {
        winOrLose(d.FearMultWinningRaidWell, d.FearMultWinningRaid, d.FearMultLosingRaidBadly, d.FearMultLosingRaid);
    } else if (getTreaty(other->index) == CovenantTreaty::War) {
        winOrLose(d.FearMultWinningWarWell, d.FearMultWinningWar, d.FearMultLosingWarBadly, d.FearMultLosingWar);
    } else {
        f *= powerOf(d.FearMultProtectionPacts, n.protectionPacts) *
             powerOf(d.FearMultEnemyProtectionPacts, n.enemyProtectionPacts) *
             powerOf(d.FearMultAlliances, n.alliances) * powerOf(d.FearMultEnemyAlliances, n.enemyAlliances);
    }
    if (raidTarget != -1 && raidTarget != other->index)
        f *= d.FearMultAlreadyRaidingSomeone;
    if (other->raidTarget != -1 && other->raidTarget != index)
        f *= d.FearMultEnemyAlreadyRaidingSomeone;
    f *= powerOf(d.FearMultBeingRaided, n.raiders);
    f *= powerOf(d.FearMultEnemyBeingRaided, n.enemyRaiders);
    f *= powerOf(d.FearMultOtherWars, n.wars);
    f *= powerOf(d.FearMultEnemyOtherWars, n.enemyWars);
    // A destroyed covenant's powers are all 0.
    const int strength = destroyed ? 0 : ownStrength;
    // A strength of 200 against 500 is a ratio of 2.5, cut to 2 if that is MaxPowerDiff. A
    // strength of 0 skips the step, which avoids dividing by it. The inner max keeps the upper
    // bound from falling below the lower one, which std::clamp requires.
    if (strength > 0)
        f *= std::clamp(float(other->getStrength()) / float(strength), d.MinPowerDiff,
                        std::max(d.MinPowerDiff, d.MaxPowerDiff));
    attitudes[other->index].fear = std::min(f, d.MaxFear);
}

void ActorCovenant::forgetDamage(int otherIndex)
{
    if (!definition || otherIndex < 0 || otherIndex >= maxCovenants)
        return;
    // One turn forgets a whole period at once: 0.1 per second over 300 seconds is 30, so damage of
    // 20 goes to 0.
    const float forget = definition->DamageForgetPerSec * definition->TimeBetweenRandomRelationChanges;
    attitudes[otherIndex].damageTaken = std::max(0.0f, attitudes[otherIndex].damageTaken - forget);
}

void ActorCovenant::driftRelations()
{
    ServerContext* g = server();
    if (!g || !definition)
        return;
    const CovenantDefinition& d = *definition;
    const int count = std::min(g->covenants.count(), int(maxCovenants));
    const Time now = g->clock.time;
    // This covenant's own ties, looked up once for every pair below, and the
    // third covenants any pair can weigh.
    uint32_t myFriends = 0;
    uint32_t myWars = 0;
    uint32_t thirdsBase = 0;
    for (int j = 0; j < count; ++j) {
        // Empty places in the list get no bit, so the loop over thirds below never meets them.
        if (!g->covenants.get(j))
            continue;
        if (isFriendOf(j))
            myFriends |= covenantBit(j);
        if (isAtWarWith(j))
            myWars |= covenantBit(j);
        if (j != index)
            thirdsBase |= covenantBit(j);
    }
    for (int i = 0; i < count; ++i) {
        Covenant* other = g->covenants.get(i);
        if (i == index || !other)
            continue;
        // changeRelation's multipliers for this pair, taken once: nothing in
        // the drift changes them, and the factors that follow the relation are
        // brought up to date once its last change is made.
        const float positiveMult = relationMult(*other, true);
        const float negativeMult = relationMult(*other, false);
        // The record exists: i is a valid index.
        CovenantRelationship& record = *relationshipAt(i);
        // The clamp comes after each single change, so their order matters: from 99, a change of
        // +3 and then -2 ends at 98, where the sum would have given 100.
        auto drift = [&](float amount, bool positive) {
            const float delta = amount * (positive ? positiveMult : negativeMult);
            record.relation = std::clamp(record.relation + delta, 0.0f, 100.0f);
        };
        drift(-attitudes[i].naturalHate, false);
        const CovenantTreaty treaty = getTreaty(i);
        switch (treaty) {
        case CovenantTreaty::NonAggressionPact:
            drift(d.getRelationChangeNonAggression(), true);
            break;
        case CovenantTreaty::MutualProtectionPact:
            drift(d.getRelationChangeMutualProtection(), true);
            break;
        case CovenantTreaty::Alliance:
            drift(d.getRelationChangeAlliance(), true);
            break;
        default:
            drift(d.getRelationChangeNormal(), false);
            break;
        }
        // A long war wears itself out: past MaxWarTime the relation is pushed by the long-war
        // change until it reaches MaxWarRelation.
        if (isWarOrRaid(treaty) && now - getTreatyTime(i) > d.MaxWarTime && getRelation(i) < d.MaxWarRelation)
            drift(d.getRelationChangeLongWar(), true);
        if (other->getHealthFraction() < d.MaxWeakLifeStone)
            drift(d.getRelationChangeWeakLifeStone(), false);
        // The third covenants that move the relation, in index order: the
        // other's wars and friendships as sets, as isAtWarWith and isFriendOf
        // answer them.
        const uint32_t otherAtWar = other->destroyed ? 0u
                                                     : (other->getTreatyBits(CovenantTreaty::War) |
                                                        other->getTreatyBits(CovenantTreaty::Raid)) &
                                                           ~covenantBit(i);
        const uint32_t otherFriends = other->destroyed
                                          ? 0u
                                          : other->getTreatyBits(CovenantTreaty::NonAggressionPact) |
                                                other->getTreatyBits(CovenantTreaty::MutualProtectionPact) |
                                                other->getTreatyBits(CovenantTreaty::Alliance) |
                                                other->getTradeRouteBits();
        const uint32_t enemyOfFriend = myFriends & otherAtWar;
        // A third covenant counts only if it is my friend and at war with the other, or at war
        // with me and either at war with or a friend of the other. The pair themselves are masked
        // out.
        uint32_t thirds = thirdsBase & ~covenantBit(i) & (enemyOfFriend | (myWars & (otherAtWar | otherFriends)));
        while (thirds != 0) {
            // Takes the lowest set bit and then clears it: 1100 in binary gives 0100 and leaves
            // 1000. The loop thus runs once per relevant covenant.
            const uint32_t bit = thirds & (~thirds + 1u);
            thirds &= thirds - 1u;
            // Only the first matching case applies, so one third covenant moves the relation at
            // most once per turn. Being at war with my friend outweighs a shared enemy.
            if (enemyOfFriend & bit)
                drift(d.getRelationChangeEnemyOfFriend(), false);
            else if (otherAtWar & bit)
                drift(d.getRelationChangeEnemyOfEnemy(), true);
            else if (otherFriends & bit)
                drift(d.getRelationChangeFriendOfEnemy(), false);
        }
        updateFactors(i);
    }
}

void ActorCovenant::diplomacyTurn()
{
    ServerContext* g = server();
    if (!g || !definition)
        return;
    // The drift covers all pairs before anything is decided, so the treaty, war and raid choices
    // below work on this turn's relations.
    driftRelations();
    // Taken once, so all the fears of this turn measure the others against the same strength.
    const int strength = getStrength();
    // Taken at the start of every turn, and again before the next fear once
    // anything below has started or ended a raid or destroyed a covenant.
    ListSnapshot list;
    list.take();
    // Puts the snapshot in place for listBits and restores the former pointer on leaving the
    // scope. Without that, turnList would point at a dead local after the turn. The saved member
    // is initialised before the constructor body overwrites turnList.
    struct TurnList {
        const ListSnapshot* saved = turnList;
        explicit TurnList(const ListSnapshot* list) { turnList = list; }
        ~TurnList() { turnList = saved; }
    } turn(&list);
    for (int i = 0; i < g->covenants.count(); ++i) {
        Covenant* other = g->covenants.get(i);
        if (i == index || !other || other->destroyed)
            continue;
        // The snapshot is refilled in place, so the pointer in turnList stays valid.
        if (!list.isCurrent())
            list.take();
        // Fear first, because updateFactors builds the trade and demand factors from it.
        updateFear(other, strength);
        updateFactors(i);
        forgetDamage(i);
        const CovenantTreaty treaty = getTreaty(i);
        if ((treaty == CovenantTreaty::NonAggressionPact || treaty == CovenantTreaty::MutualProtectionPact ||
             treaty == CovenantTreaty::Alliance) &&
            valueTreaty(treaty, other, 2) > 0.0f)
            g->diplomacy.setTreaty(index, i, CovenantTreaty::Peace, true);
        const TradeRoute route = getTradeRoute(i);
        if (route != TradeRoute::None && valueTradeRoute(route, other, 2) > 0.0f)
            cancelTradeRoute(i);
        // The treaty is read again because the step above may just have ended it. A pact can
        // therefore be dropped and war declared in the same turn.
        if (!isWarOrRaid(getTreaty(i)) && valuePeace(other, 2) > 0.0f) {
            withdrawOffer(i, false);
            g->diplomacy.setTreaty(index, i, CovenantTreaty::War, true);
            if (sharedAdventurePartner == i)
                stopSharedAdventure(this);
        }
        // Tested a second time, since the steps above may have led to the other's destruction; no
        // offer, rumor or raid should go to it then.
        if (other->destroyed)
            continue;
        if (wantsToMakeOffer(other))
            makeOffer(other);
        if (Random::getFloat(100.0f) < definition->getRumorChance(getRelation(i)))
            tryRumor(other);
        if (raidTarget == -1 && shouldRaid(i, false, 0.0f))
            startRaid(i);
    }
    // Damage from monsters fades at the same rate as damage from covenants, once per turn and so
    // outside the loop.
    monsterDamage = std::max(0.0f, monsterDamage -
                                       definition->DamageForgetPerSec * definition->TimeBetweenRandomRelationChanges);
}

bool ActorCovenant::tryRumor(Covenant* other)
{
    GameRules* rules = GameRules::instance();
    if (!definition || !other || !rules)
        return false;
    // The three chances are weights and need not add up to 100. With 50, 30 and 20, a draw of 40
    // is Quick, 60 is Planned and 85 is WellCrafted, which also takes anything left at the top of
    // the range.
    const float total = definition->RumorChanceQuick + definition->RumorChancePlanned + definition->RumorChanceCrafted;
    const float r = Random::getFloat(total);
    RumorPlanning planning = RumorPlanning::WellCrafted;
    if (r < definition->RumorChanceQuick)
        planning = RumorPlanning::Quick;
    else if (r < definition->RumorChanceQuick + definition->RumorChancePlanned)
        planning = RumorPlanning::Planned;
    // A rumor that costs too much is dropped for this turn; no cheaper kind is tried instead.
    if (getStat(CovenantStat::Money) < rules->getRumorCost(planning, other->level))
        return false;
    server()->diplomacy.startRumor(this, other, planning);
    return true;
}

bool ActorCovenant::shouldRaid(int otherIndex, bool immediate, float factor)
{
    ServerContext* g = server();
    Covenant* other = g ? g->covenants.get(otherIndex) : nullptr;
    if (!other || other->destroyed || other == this || raidTarget != -1 || !other->canTrade() || !definition)
        return false;
    const CovenantDefinition& d = *definition;
    // The weight starts around 1: a peace value of 40 with a multiplier of 1.5 gives 1.6, while
    // -50 with a multiplier of 2 gives 0 and ends the matter. The negated test also turns away a
    // weight that is not a number.
    float w = valuePeace(other, 2) / 100.0f * d.RaidChanceMultBadRelations + 1.0f;
    if (!(w > 0.0f))
        return false;
    // A factor of 0 means no factor, not a weight of 0; the diplomacy turn passes that.
    if (factor > 0.0f)
        w *= factor;
    if (!immediate) {
        // Early raids are damped in proportion to the time played: with a SlowStartTime of 3600, a
        // weight of 1.6 at 900 seconds becomes 0.4. An immediate request skips this.
        const float t = gameSeconds(g->clock.time);
        if (d.SlowStartTime > t)
            w *= t / d.SlowStartTime;
    }
    if (isEnemyOfFriend(other))
        w *= d.RaidChanceMultEnemyOfAlly;
    if (other->isRaiding()) {
        w *= d.RaidChanceMultEnemyRaiding;
        const int victim = other->raidTarget;
        // A friend need not have a pact, as a trade route is enough, and then the multiplier for
        // Peace is used.
        if (isFriendOf(victim))
            w *= d.getRaidChanceMultEnemyRaidingFriend(hasPact(victim) ? getTreaty(victim) : CovenantTreaty::Peace);
    }
    if (other->isBeingRaided(-1)) {
        w *= d.RaidChanceMultEnemyBeingRaided;
        // The multiplier applies once for each friend raiding the target, so two friends at 1.5
        // make 2.25.
        for (int i = 0; i < g->covenants.count(); ++i) {
            Covenant* friendly = g->covenants.get(i);
            if (i != index && friendly && isFriendOf(i) && friendly->raidTarget == otherIndex)
                w *= d.getRaidChanceMultEnemyBeingRaidedByFriend(hasPact(i) ? getTreaty(i) : CovenantTreaty::Peace);
        }
    }
    if (isBeingRaided(-1))
        w *= d.RaidChanceMultBeingRaided;
    if (d.MinimumTimeBetweenRaids > g->clock.time - lastRaidEnd)
        w *= d.RaidChanceMultRaidedLately;
    const float own = getHealthFraction();
    if (own < d.LifeStoneDangerLevel)
        w *= d.RaidChanceMultLifeStoneDanger;
    else if (own < d.LifeStoneThreatenedLevel)
        w *= d.RaidChanceMultLifeStoneThreatened;
    else if (own < d.LifeStoneDamagedLevel)
        w *= d.RaidChanceMultLifeStoneDamaged;
    // The weight is a threshold and not a probability: 0.99 refuses and 1.0 raids.
    return w >= 1.0f;
}

// ---------------------------------------------------------------- reactions

void ActorCovenant::treatyChanged(int otherIndex, CovenantTreaty treaty)
{
    if (treaty == CovenantTreaty::War && definition)
        changeRelation(otherIndex, definition->getRelationChangeWarStart(), false);
}

void ActorCovenant::warDeclaredBy(Covenant* other)
{
    if (!other || !definition)
        return;
    // War caps the relation and does not subtract from it. With a maximum of 40 and a war start
    // change of -10 the cap is 30: a relation of 70 drops to 30 and one of 20 stays. The value is
    // set directly, without the diplomacy multipliers.
    const float v = definition->AgreementWarMaxRelation + definition->getRelationChangeWarStart();
    if (v < getRelation(other->index))
        setRelation(other->index, v);
    withdrawOffer(other->index, false);
    if (sharedAdventurePartner == other->index)
        stopSharedAdventure(this);
}

void ActorCovenant::rumorStartedBy(Covenant* other)
{
    if (!other || !definition)
        return;
    const float amount = definition->getRelationChangeStartedRumor();
    changeRelation(other->index, amount, false);
    // The other side is told the unscaled amount, not the change that came out of this covenant's
    // multipliers.
    other->relationChanged(index, amount);
}

void ActorCovenant::raidStartedBy(int covenantIndex)
{
    if (definition)
        changeRelation(covenantIndex, definition->getRelationChangeRaidStart(), false);
    withdrawOffer(covenantIndex, false);
}

void ActorCovenant::memberAttacked(Entity* victim, Entity* attacker, float amount, bool quiet)
{
    if (victim && isMember(victim)) {
        // Damage is booked to the attacker's covenant, this one included. A monster, or no
        // attacker at all, adds to monsterDamage, which getDestroyingCovenant later weighs against
        // the covenants' shares.
        Covenant* from = attacker ? attacker->getCovenant() : nullptr;
        if (from && from->index >= 0 && from->index < maxCovenants)
            attitudes[from->index].damageTaken += amount;
        else if (!from)
            monsterDamage += amount;
    }
    Covenant::memberAttacked(victim, attacker, amount, quiet);
}

void ActorCovenant::onEntityKilled(Entity* victim, Entity* killer)
{
    Covenant::onEntityKilled(victim, killer);
    Covenant* vc = victim ? victim->getCovenant() : nullptr;
    Covenant* kc = killer ? killer->getCovenant() : nullptr;
    if ((!vc && !kc) || !definition)
        return;
    // Someone's member has killed a member of a covenant this one is at war with, which earns the
    // killer goodwill. It is split by the victim covenant's size, so a change of 12 against 4
    // members is 3 per kill. The test for n below 1 guards the division.
    if (vc && kc && isAtWarWith(vc->index)) {
        const int n = vc->getMemberCount();
        if (n < 1)
            return;
        const float amount = definition->getRelationChangeKilledEnemy() / float(n);
        changeRelation(kc->index, amount, true);
        kc->relationChanged(index, amount);
        return;
    }
    if (sharedAdventurePartner == -1) {
        if (vc == this)
            for (Recruit* recruit : recruits)
                if (recruit && recruit->away && recruit->getEntity() == victim)
                    recruit->chooseLevel(-1);
        return;
    }
    ServerContext* g = server();
    Covenant* partner = g ? g->covenants.get(sharedAdventurePartner) : nullptr;
    if (!partner)
        return;
    float amount = 0.0f;
    bool positive = false;
    // On a shared adventure only the two leaders' deaths count: losing my own leader is scaled as
    // a negative change, losing the partner's as a positive one.
    if (victim && victim == getLeader()) {
        amount = definition->RelationChangeSharedAdventureDeath;
    } else if (victim && victim == partner->getLeader()) {
        amount = definition->RelationChangeSharedAdventurePartnerDeath;
        positive = true;
    } else {
        return;
    }
    changeRelation(partner->index, amount, positive);
    partner->relationChanged(index, amount);
}

void ActorCovenant::threateningMonsterKilled(Entity* monster, Entity* killer)
{
    Covenant* kc = killer ? killer->getCovenant() : nullptr;
    if (!monster || !kc || kc == this || !definition)
        return;
    // Only kills on the town's own level and within the radius count. The distance is compared
    // squared: with a radius of 20, an offset of 12 and 16 gives 400 against 400 and is just
    // outside.
    const Position at = monster->getPosition();
    if (at.level != position.level)
        return;
    const float dx = at.x - position.x;
    const float dy = at.y - position.y;
    if (dx * dx + dy * dy >= definition->MaxDistanceThreateningMonster * definition->MaxDistanceThreateningMonster)
        return;
    float mult = 1.0f;
    if (Sentient* sentient = Sentient::cast(monster))
        mult = sentient->getDifficultyMultiplier();
    const float amount = definition->getRelationChangeKilledThreateningMonster() * mult;
    changeRelation(kc->index, amount, true);
    kc->relationChanged(index, amount);
}

Covenant* ActorCovenant::getDestroyingCovenant()
{
    ServerContext* g = server();
    if (!g)
        return nullptr;
    Covenant* best = nullptr;
    float bestWeighted = 0.0f;
    for (int i = 0; i < g->covenants.count() && i < maxCovenants; ++i) {
        Covenant* c = g->covenants.get(i);
        // This covenant remains a candidate even when destroyed, so damage its own members did is
        // weighed too.
        if (!c || (c->destroyed && c != this))
            continue;
        float weight = 1.0f;
        if (c->raidTarget == index && c->definition)
            weight = c->definition->DestroyBonusIfRaiding;
        const float weighted = attitudes[i].damageTaken * weight;
        if (!best || weighted > bestWeighted) {
            best = c;
            bestWeighted = weighted;
        }
    }
    // The raid bonus decides only between covenants; against monsters the plain damage counts. If
    // A did 100 and B, raiding with a bonus of 2, did 60, B leads with 120. Monster damage of 80
    // still beats B's 60 and the answer is null. A tie with the monsters is null as well.
    if (best && attitudes[best->index].damageTaken > monsterDamage)
        return best;
    return nullptr;
}

float ActorCovenant::getAttitude(Covenant* other)
{
    // A null covenant stands for the monsters.
    if (!other)
        return monsterDamage;
    return other->index >= 0 && other->index < maxCovenants ? attitudes[other->index].damageTaken : 0.0f;
}

// ---------------------------------------------------------------- members

Sentient* ActorCovenant::getLeader()
{
    // May be null even when a leader's record exists, if that record has no entity.
    for (Recruit* recruit : recruits)
        if (recruit && recruit->hero)
            return recruit->getEntity();
    return nullptr;
}

void ActorCovenant::updatePeoplePower()
{
    int sum = 0;
    for (Recruit* recruit : recruits)
        if (recruit)
            sum += getHeroPower(recruit->getEntity());
    setPower(CovenantPower::People, sum);
}

void ActorCovenant::updateItemsPower()
{
    int sum = 0;
    for (Recruit* recruit : recruits)
        if (recruit)
            sum += getSentientEquipmentValue(recruit->getEntity());
    setPower(CovenantPower::Items, sum);
}

namespace {

Recruit* recordOf(const Array<Recruit*>& recruits, const Entity* entity)
{
    // Without this test a null entity would match the first recruit that has no actor.
    if (!entity)
        return nullptr;
    for (Recruit* recruit : recruits)
        if (recruit && recruit->getEntity() == entity)
            return recruit;
    return nullptr;
}

}  // namespace

bool ActorCovenant::isMemberBusy(Entity* entity)
{
    // A raid in either direction makes everyone busy, even an entity that is no recruit; otherwise
    // only recruits who are away are.
    if (raidTarget != -1 || isBeingRaided(-1))
        return true;
    const Recruit* record = recordOf(recruits, entity);
    return record && record->away;
}

bool ActorCovenant::isRecruitActive(Entity* entity)
{
    // The attacking side: recruits who are away while this covenant's raid is on. isRecruitBusy is
    // its counterpart for those at home while the town is being raided.
    if (raidTarget == -1 || getTreaty(raidTarget) != CovenantTreaty::Raid)
        return false;
    const Recruit* record = recordOf(recruits, entity);
    return record && record->away;
}

bool ActorCovenant::isRecruitBusy(Entity* entity)
{
    if (!isBeingRaided(-1))
        return false;
    const Recruit* record = recordOf(recruits, entity);
    return record && !record->away;
}

void ActorCovenant::countRecruits(int& a, int& b)
{
    a = b = 0;
    if (raidTarget == -1 || getTreaty(raidTarget) != CovenantTreaty::Raid)
        return;
    for (Recruit* recruit : recruits) {
        if (!recruit || !recruit->away)
            continue;
        const Actor* actor = recruit->getEntity();
        // The dead among the raiders go to a and the living to b. Recruits without an entity are
        // in neither, so the two may add up to less than the number away.
        if (actor && actor->isDead())
            ++a;
        else if (actor)
            ++b;
    }
}

int ActorCovenant::getTraitId(int i)
{
    return i >= 0 && i < traits.count() && traits[size_t(i)] ? traits[size_t(i)]->index : -1;
}

void ActorCovenant::applyTraits(Entity* entity)
{
    if (!entity)
        return;
    for (CovenantTrait* trait : traits)
        if (trait && trait->statusEffect)
            entity->addStatusEffect(trait->statusEffect, entity, 1);
}

float ActorCovenant::applyTraitMults(CovenantMultiplierType type, float m) const
{
    // Traits multiply: starting from 1, traits of 1.2 and 0.5 give 0.6. No traits leave m as it
    // came.
    for (const CovenantTrait* trait : traits)
        if (trait)
            m *= trait->getCovMult(type);
    return m;
}

void ActorCovenant::killCovenantMembers()
{
    // Only health is set to 0; the recruit records stay in their slots.
    for (Recruit* recruit : recruits)
        if (recruit && recruit->getEntity())
            recruit->getEntity()->health = 0;
    for (int slot = 0; slot < guardSlots; ++slot)
        killGuard(slot);
}

float ActorCovenant::getTreatyValue(Covenant* other)
{
    if (!definition)
        return 0.0f;
    // A missing or out-of-range covenant counts as not feared. Fear lowers the result: a base of
    // 60 at a multiplier of 1 with fear 15 gives 45.
    const float fear = other && other->index >= 0 && other->index < maxCovenants ? attitudes[other->index].fear : 0.0f;
    return definition->getRelationForPeaceTreaty(difficultyLevel) * getStatMult(CovenantMultiplierType::StartWar) -
           fear;
}

ItemBase* ActorCovenant::getTradeItem(int group, int slot)
{
    (void)group;
    // The group is ignored: trade goes through the stash alone.
    return inventory ? inventory->getItem(stashGroup, slot) : nullptr;
}

void ActorCovenant::removeTradeItem(int group, int slot)
{
    (void)group;
    if (!inventory || !inventory->getItem(stashGroup, slot))
        return;
    inventory->removeItem(stashGroup, slot);
    // Offers naming this slot must go with the item, or they would promise something no longer
    // there.
    withdrawOffersWithItem(slot);
}

// ---------------------------------------------------------------- a new world's covenants

int createComputerCovenants(int count, int startingLevel, int difficultyLevel, int worldDifficulty)
{
    ServerContext* g = server();
    GameRules* rules = GameRules::instance();
    if (!g || !rules || count <= 0)
        return 0;
    Array<int> kinds;
    for (int i = 0; i < rules->getNumCovenantDefinitions(); ++i) {
        const CovenantDefinition* d = rules->getCovenantDefinition(i);
        // The Human kind is kept for players, and kinds above the world's difficulty stay out.
        if (d && d->getEntryName() != "Human" && d->MinDifficultyLevel <= worldDifficulty)
            kinds.push_back(i);
    }
    if (kinds.empty())
        return 0;
    const auto level = CovenantDifficultyLevel(std::clamp(difficultyLevel, 0, covenantDifficultyLevelCount - 1));
    // The set-up menus' starting level sizes the recruits made and the gold a
    // town starts with: held to the levels the rules have.
    startingLevel = std::clamp(startingLevel, 0, std::max(rules->MaxLevel, 1));
    Array<ActorCovenant*> made;
    // Stops early when the list is full, so the number returned may be lower than count.
    for (int n = 0; n < count && g->covenants.count() < CovenantBase::maxCovenants; ++n) {
        // Every kind once before any kind twice.
        Array<int> unused;
        // With three kinds and five covenants, the first three are all different; the last two are
        // drawn from all the kinds and may be alike.
        for (int kind : kinds) {
            bool taken = false;
            for (const ActorCovenant* covenant : made)
                taken = taken || covenant->definitionIndex == kind;
            if (!taken)
                unused.push_back(kind);
        }
        const Array<int>& from = unused.empty() ? kinds : unused;
        const int kind = from[size_t(Random::getInt(from.count()))];
        auto* covenant = new ActorCovenant;
        covenant->setDefinitionIndex(kind);
        covenant->name = rules->getCovenantDefinition(kind)->getEntryName();
        g->covenants.add(covenant);
        // An index below 0 means the list did not take the covenant, so it is still owned here and
        // must be deleted.
        if (covenant->index < 0) {
            delete covenant;
            break;
        }
        covenant->initialise(startingLevel, level, g->requests.takeCovenantPosition());
        made.push_back(covenant);
    }
    // A second pass, because initRelations treats the index after the last covenant as the
    // player's. Run inside the loop above, it would give the next computer covenant the starting
    // relation meant for Human.
    for (ActorCovenant* covenant : made)
        covenant->initRelations();
    return made.count();
}
