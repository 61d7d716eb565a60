#pragma once
// The server's covenant: a town with a lifestone entity, recruit slots, guard
// posts, a store of items, its influence and the rules every covenant shares
// each tick. It is abstract: the computer-run and the player's covenants
// derive from it and override most of the virtual operations below.
//
// The covenant's health is its lifestone's: when the lifestone dies the
// covenant is destroyed. A covenant without a lifestone (none could be
// placed) answers 0 for its health and its health operations do nothing.
//
// Covenant.cpp holds the per-tick update, the lifestone, attacks, deaths,
// destruction and members; CovenantState.cpp the state record sent to clients;
// CovenantGuards.cpp the guard posts, relics, pedestals and taxes;
// OfferValuation.cpp what each line of a diplomatic offer is worth;
// CovenantStores.cpp, CovenantRaids.cpp and Adventure.cpp a computer-run
// covenant's loot, guard purchases, raids and adventures.

#include <cstdint>

#include "covenants/Adventure.h"
#include "covenants/CovenantBase.h"
#include "covenants/CovenantInfluence.h"
#include "covenants/TradeOffer.h"
#include "foundation/Containers.h"
#include "foundation/SafePtr.h"
#include "foundation/Stats.h"
#include "foundation/String.h"

class Actor;
class CovenantDefinition;
class Entity;
class InventoryBase;
class ItemBase;
class PackedData;
class Recruit;
class Sentient;

class Covenant : public CovenantBase {
public:
    // How long an attack near town keeps the covenant alarmed, and how near
    // it must be (fine units).
    static constexpr float alarmSeconds = 10.0f;
    static constexpr float alarmFineRadius = 200.0f;
    // The point in front of the lifestone lies this far along x (fine units).
    static constexpr float lifestoneFrontFineOffset = 200.0f;
    static constexpr int guardSlots = 4;
    // Inventory group of the guard items (slots 0-3) and relics (4-7).
    static constexpr int houseGroup = 24;
    // The inventory group a member wears its equipment in, and its slot count.
    static constexpr int equipmentGroup = 1;
    static constexpr int equipmentSlots = 18;

    Covenant();
    ~Covenant() override;

    // Overrides of the shared base.
    void setDefinition(const String& definitionName) override;
    void setDefinitionIndex(int value) override;
    void setHealth(int value) override;
    int getHealth() const override;
    void setMaxHealth(int value) override;
    int getMaxHealth() const override;
    int getInfluence() const override { return influence.getTotal(); }
    int getTaxes() const override;
    int getTradeRouteValue(int baseTaxes, int otherIndex, TradeRoute route, const Time& start) const override;

    // The per-tick update and the covenant's virtual operations.
    virtual void think(float dt);
    virtual void treatyCancelledBy(int canceller, int partner, CovenantTreaty treaty)
    {
        (void)canceller, (void)partner, (void)treaty;
    }
    virtual void tradeRouteCancelledBy(int canceller, int partner, TradeRoute route)
    {
        (void)canceller, (void)partner, (void)route;
    }
    virtual void memberAttacked(Entity* victim, Entity* attacker, float amount, bool quiet);
    virtual void updatePeoplePower() { setPower(CovenantPower::People, 0); }
    virtual void updateItemsPower() { setPower(CovenantPower::Items, 0); }
    virtual bool isMemberBusy(Entity* entity)
    {
        (void)entity;
        return false;
    }
    virtual bool canTrade() { return true; }
    virtual void raidStartedBy(int covenantIndex) { (void)covenantIndex; }
    virtual Sentient* getNonRecruitHero() { return nullptr; }
    virtual Sentient* getLeader() = 0;
    virtual int getRaidTargetCovenant() { return 0; }
    virtual int getTraitCount() { return 0; }
    virtual int getTraitId(int i)
    {
        (void)i;
        return -1;
    }
    virtual void applyTraits(Entity* entity) { (void)entity; }
    virtual bool isRecruitActive(Entity* entity)
    {
        (void)entity;
        return false;
    }
    virtual bool isRecruitBusy(Entity* entity)
    {
        (void)entity;
        return false;
    }
    virtual void countRecruits(int& a, int& b) { a = b = 0; }
    // The product of every multiplier of the type: relics and, for a computer
    // covenant, its traits. Kept in multipliers, since relations ask it at
    // every change; updateStatMults brings it up to date.
    float getStatMult(CovenantMultiplierType type) const
    {
        const int at = int(type);
        return at >= 0 && at < multipliers.count() ? multipliers[size_t(at)] : 1.0f;
    }
    void updateStatMults();
    // The traits' share of a multiplier, folded into the relics' product m.
    virtual float applyTraitMults(CovenantMultiplierType type, float m) const
    {
        (void)type;
        return m;
    }
    virtual void killCovenantMembers() {}
    virtual void fadeOutCovenantMembers() {}
    virtual float getTreatyValue(Covenant* other);
    virtual float getTreatyBreakPenalty(CovenantTreaty treaty);
    virtual void warDeclaredBy(Covenant* other) { (void)other; }
    virtual void forgetEnemyCovenant(Covenant* other);
    virtual CovenantDifficultyLevel getDifficultyLevel() { return CovenantDifficultyLevel::Average; }
    virtual void relationChanged(int covenantIndex, float delta) { (void)covenantIndex, (void)delta; }
    virtual void onEntityKilled(Entity* victim, Entity* killer);
    virtual Covenant* getDestroyingCovenant() { return nullptr; }
    virtual void raiseAlarm();
    virtual void raidEnded(int covenantIndex) { (void)covenantIndex; }
    virtual void destroy(Entity* destroyer, bool killMembers, bool announce);
    virtual void memberRevived(Entity* entity) { (void)entity; }
    virtual bool hasAdventureGoalPosition() { return false; }
    virtual Position getAdventureGoalPosition() { return Position(); }
    virtual int getMemberCount() { return getNumRecruits(); }
    virtual void rumorStartedBy(Covenant* other) { (void)other; }
    virtual float getAttitude(Covenant* other)
    {
        (void)other;
        return 0.0f;
    }
    virtual bool canUseGate(int levelIndex)
    {
        (void)levelIndex;
        return true;
    }
    // ---- Diplomatic offers and their texts (DiplomaticOffer.cpp, DiplomacyTexts.cpp).
    // The offer this covenant sent to another and waits on: resent when its
    // timer runs out while resends remain, then withdrawn as expired.
    struct PendingOffer {
        TradeOffer offer;  // empty when none is pending
        float timeout = 0.0f;
        Timer timer;
        int32_t resends = 0;
    };
    static constexpr float offerTimeout = 60.0f;
    static constexpr int offerResends = 4;
    virtual void receiveOffer(Covenant* from, const TradeOffer& offer) { (void)from, (void)offer; }
    virtual void receiveResponse(Covenant* from, const TradeOffer& offer, bool accepted, CovenantResponse response)
    {
        (void)from, (void)offer, (void)accepted, (void)response;
    }
    virtual void receiveConfirmation(Covenant* from, CovenantResponse response) { (void)from, (void)response; }
    virtual void offerExpired(Covenant* from) { (void)from; }
    virtual void dealConcluded(const TradeOffer& offer, int side, Covenant* other)
    {
        (void)offer, (void)side, (void)other;
    }
    // Stores the offer as pending to `to` and hands it over; an empty offer is not sent.
    virtual void sendOffer(Covenant* to, const TradeOffer& offer);
    virtual void dealBetweenOthers(const TradeOffer& offer, Covenant* from, Covenant* to)
    {
        (void)offer, (void)from, (void)to;
    }
    // Whether a deal between the covenants of `fromBit` and `toBit` may move
    // this bystander's relations at all: a trade with one it is at war with
    // or raiding, or a demand of one it is friends with. Every bystander of
    // every deal is asked, so the answer comes from its relationship sets
    // alone; when it is yes, dealBetweenOthers decides.
    bool mayHearDeal(TradeOfferKind kind, uint32_t fromBit, uint32_t toBit) const
    {
        if (kind == TradeOfferKind::Demand)
            return ((getTreatyBits(CovenantTreaty::NonAggressionPact) |
                     getTreatyBits(CovenantTreaty::MutualProtectionPact) | getTreatyBits(CovenantTreaty::Alliance) |
                     getTradeRouteBits()) &
                    toBit) != 0;
        return ((getTreatyBits(CovenantTreaty::War) | getTreatyBits(CovenantTreaty::Raid)) & (fromBit | toBit)) != 0;
    }
    virtual void tryBuyItem(Covenant* other) { (void)other; }
    void setPendingOffer(int otherIndex, const TradeOffer& offer, float timeout, int resends);
    // With notice the other covenant is sent an empty offer, which withdraws it.
    void clearPendingOffer(int otherIndex, bool notice);
    bool hasPendingOffer(int otherIndex) const;
    // Null when none is pending.
    const TradeOffer* getPendingOffer(int otherIndex) const;
    PendingOffer* pendingAt(int otherIndex);
    // The covenant's words for a response, coloured by its judgement; mood is
    // the relation band's name and may be empty.
    String getDiplomacyText(CovenantResponse response, const String& mood);
    String pickDefinitionText(const String& key);
    PendingOffer pendingOffers[maxCovenants];
    // ---- end of diplomatic offers.
    virtual ItemBase* getTradeItem(int group, int slot)
    {
        (void)group, (void)slot;
        return nullptr;
    }
    virtual float getItemTradeValue(ItemBase* item, bool ownItem)
    {
        (void)item, (void)ownItem;
        return 0.0f;
    }

    // What each line of an offer is worth to this covenant, in points of
    // relation (OfferValuation.cpp). Mode 0: is it wanted (0, or a negative
    // shortfall); 1: the relation change of signing it; 2: the distance from
    // wanting it plus the cost of breaking it.
    void valueTradeOffer(const TradeOffer& offer, Covenant* other, int mySide, int mode, float& gain, float& loss);
    float valueTradeItem(const TradeItem& line, Covenant* other, int mySide, int mode);
    float valueCrystals(int amount, bool giving);
    float valueInfluence(int amount, bool giving);
    float valueItem(const TradeItem& line, Covenant* other, int mySide);
    float valuePeace(Covenant* other, int mode);
    float valueTreaty(CovenantTreaty treaty, Covenant* other, int mode);
    float valueTradeRoute(TradeRoute size, Covenant* other, int mode);
    bool canAffordTradeRoute(TradeRoute size, Covenant* other);
    float valueAdventure(Covenant* other, int mode);
    float valueAgreement(const TradeItem& line, Covenant* other, int mySide, int mode);
    float getAgreementBonus(Covenant* other);
    float getDiminishingValue(int amount, int64_t base, int minimumBase, float multiplier, float cap);
    int getTradeWealth() const;
    int findCrystalsFor(Covenant* holder, bool giving, int need, const TradeOffer& offer, int side);
    int findInfluenceFor(Covenant* holder, bool giving, int need, const TradeOffer& offer, int side);

    // Lifestone and health.
    Entity* getLifestone() const;
    void setLifestone(Entity* entity);
    float getHealthFraction() const;
    void updateLifestoneLight(float f);
    void onMemberDied(Sentient* sentient);
    float getRespawnTime(Entity* entity);
    Position getSpawnPosition(Entity* entity);
    Position getRespawnPosition(Entity* entity);
    Position getLifestoneFrontPosition() const;

    // Influence.
    CovenantInfluence& getInfluenceParts() { return influence; }
    void addInfluenceFromXp(int sourceLevel, int kind, int amount);

    // Members and recruits. A member is the entity of a recruit record, the
    // leader or the non-recruit hero; guards are counted apart.
    int getNumRecruits() const;
    int findFreeRecruitSlot() const;
    Entity* getRecruitEntity(int slot) const;
    bool hasRoomForRecruit(Entity* entity) const;
    bool isMember(const Entity* entity);
    void recalculateMemberStats(Entity* except);
    void alertMembers(Entity* attacker, float amount);
    void membersAddEnemy(Entity* attacker);
    static int getHeroPower(const Sentient* sentient);
    // What a member's worn equipment is worth, stacks counted; 0 without an inventory.
    static int getEquipmentValue(const InventoryBase* inventory);
    static int getSentientEquipmentValue(const Sentient* sentient);
    int getAttitudeLevel(const Entity* entity);

    // The leader's money.
    int getLeaderGold();
    void addLeaderGold(int amount);
    void takeLeaderGold(int amount);
    // The item in the group and slot of the leader's inventory; null without a leader.
    ItemBase* getLeaderItem(int group, int slot);

    // Guard posts (House slots 0-3), relics (4-7) and taxes (CovenantGuards.cpp).
    Actor* getGuard(int slot) const;
    // The guard leaves the covenant and its post; its guard item is lost.
    void releaseGuard(int slot);
    Position getGuardPosition(int corner) const;
    void spawnGuard(ItemBase* item, int corner);
    void removeGuard(int slot);
    void removeAllGuards();
    void fadeOutGuard(int slot);
    void fadeOutAllGuards();
    void killGuard(int slot);
    virtual void removeStashItem(int group, int slot);
    int pickGuardSlot() const;
    int pickGuardToSell() const;
    // Group 36 and slot -1 when the leader carries no guard item in groups 2-5.
    void findGuardItemInBags(int& group, int& slot);
    void updateGuardCosts();
    void updateGuardStats();
    int getLifestoneStat(const Entity* entity, CharacterStat stat) const;
    int pickRelicSlot() const;
    Position getPedestalPosition(int index) const;
    void createPedestals();
    void placeRelic(ItemBase* item, int slot);
    void removeRelicPedestal(int slot);
    void applyRelicBonus(int stat, int& value, int phase) const;
    int getHouseValue(bool guardsOnly) const;
    void collectTaxes();
    int pickTradeRouteToCancel();
    // Ends the route with that covenant on both sides and tells every covenant.
    void cancelTradeRoute(int partnerIndex);

    // The raid target and the destroyed flag of the server's covenants change
    // only through these: the diplomacy turn reads them as sets over the whole
    // list, and keeps the sets until the count of changes moves. Adding or
    // taking a covenant out of the list counts as a change too.
    void setRaidTarget(int target);
    void setDestroyed(bool value);
    static uint32_t listChangeCount();
    static void noteListChanged();

    // Alarm and raids.
    bool isAlarmed() const;
    void clearAlarm() { alarmUntil = Time(); }
    bool isRaiding();
    bool isBeingRaided(int except);
    int countRaidersOf(int except);
    int countWars(int except, bool withRaids);
    int countProtectionPacts(Covenant* other);
    int countAlliances(Covenant* other);
    bool isEnemyOfFriend(Covenant* other);

    // The state record every client receives (CovenantState.cpp).
    void writeState(PackedData& stream);

    CovenantInfluence influence;
    Array<Recruit*> recruits;  // owned by the subclass; slots may be empty
    const CovenantDefinition* definition = nullptr;
    SafePtr<Entity> lifestone;
    Entity* pedestals[4] = {};
    int32_t sharedAdventurePartner = -1;
    int32_t regenPerMinute = 0;
    int32_t guardArmor = 0;
    int32_t guardDefense = 0;
    int32_t guardResistances[6] = {};
    // Each post's guard's last health, so that a guard spawned again for the
    // same item comes back as hurt as it left; 0 for none.
    int32_t guardHealth[4] = {};
    float alarmMark = 1.0f;
    Array<SafePtr<Actor>> guards;
    Array<SafePtr<Entity>> relicObjects;
    Array<float> multipliers;
    Time alarmUntil;
    // Living things outside the covenant that its members have killed this world.
    int32_t enemyKills = 0;

    // ---- Stores, raids and adventures of a computer-run covenant
    // (CovenantStores.cpp, CovenantRaids.cpp, Adventure.cpp). The covenant's
    // mind starts a raid with startRaid and calls updateRaidAndAdventure
    // and buyGuardItem from its think.
    static constexpr int stashGroup = 6;
    static constexpr int stashSlots = 10;
    static constexpr int lootGroup = 15;
    struct ItemPlace {
        InventoryBase* inventory = nullptr;
        int group = -1;
        int slot = -1;
        Recruit* recruit = nullptr;  // the wearer, when a recruit takes it
    };
    // Stores the item (it then belongs to the covenant), or sells it to the
    // leader and answers false: the caller deletes it.
    bool storeItem(ItemBase* item);
    bool addItem(ItemBase* item) { return storeItem(item); }
    bool findPlaceForItem(ItemBase* item, bool allowStash, ItemPlace& place);
    // floor(v x sell percentage x SellPercent), v with the stack.
    int getSalePrice(const ItemBase* item) const;
    void sellItem(ItemBase* item);
    void buyGuardItem();
    // Buys the candidate into the cheapest guard post when it is worth it;
    // false (the caller deletes it) otherwise.
    bool buyGuardItem(ItemBase* candidate);
    Actor* findGuardVendor() const;

    // The mind's entry: raid the covenant of the index now.
    void startRaid(int targetIndex);
    bool shouldStopRaid();
    void endRaid();
    void settleJointRaid(int partnerIndex);
    // Counts the raid and adventure timers down, runs the raid's stop test,
    // then the adventure; nothing more once destroyed.
    void updateRaidAndAdventure(float dt);
    // The mind's raid decision, asked by joint raids; a covenant without a
    // mind never wants to raid.
    virtual bool wantsToRaid(int targetIndex)
    {
        (void)targetIndex;
        return false;
    }
    virtual void joinRaid(Covenant* partner, Covenant* target);
    virtual bool isJointRaidPartner(int covenantIndex);
    virtual bool hasRaidStarted() { return true; }

    void updateAdventure();
    AdventureChoice getAdventureChoice();
    void startAdventure();
    void startTownAdventure();
    void startDefence(AdventureChoice choice);
    void gatherParty();
    void recallParty(bool newLevel);
    void runSimulatedBattles();
    // False when the battle ended the record's outing.
    bool simulateBattle(Recruit* record);
    void lootChest(Entity* chest, Entity* looter, int levelIndex);
    void lootItem(ItemBase* item, InventoryBase* from, int group, int slot);
    void announceUniqueItem(ItemBase* item);
    void teleport(Entity* entity, const Position& place);
    Recruit* getHeroRecord() const;
    virtual void levelVisited(int levelIndex, Entity* entity);
    virtual void startSharedAdventure(Covenant* other);
    virtual void stopSharedAdventure(Covenant* other);
    virtual void sharedAdventureNoticed(Covenant* a, Covenant* b);
    virtual void sharedAdventureXp(Entity* entity, int xp);
    CovenantAdventure adventure;
    float sharedXp[CovenantBase::maxCovenants] = {};
};
