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
// destruction and members; CovenantState.cpp the state record sent to clients.

#include <cstdint>

#include "covenants/CovenantBase.h"
#include "covenants/CovenantInfluence.h"
#include "foundation/Containers.h"
#include "foundation/SafePtr.h"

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
    virtual bool isMemberBusy(Entity* entity) { (void)entity; return false; }
    virtual bool canTrade() { return true; }
    virtual void raidStartedBy(int covenantIndex) { (void)covenantIndex; }
    virtual Sentient* getNonRecruitHero() { return nullptr; }
    virtual Sentient* getLeader() = 0;
    virtual int getRaidTargetCovenant() { return 0; }
    virtual int getTraitCount() { return 0; }
    virtual int getTraitId(int i) { (void)i; return -1; }
    virtual void applyTraits(Entity* entity) { (void)entity; }
    virtual bool isRecruitActive(Entity* entity) { (void)entity; return false; }
    virtual bool isRecruitBusy(Entity* entity) { (void)entity; return false; }
    virtual void countRecruits(int& a, int& b) { a = b = 0; }
    virtual float getStatMult(CovenantMultiplierType type);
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
    virtual bool hasRaidStarted() { return true; }
    virtual int getMemberCount() { return getNumRecruits(); }
    virtual void startSharedAdventure(Covenant* other) { (void)other; }
    virtual void stopSharedAdventure() {}
    virtual void sharedAdventureNoticed(Covenant* a, Covenant* b) { (void)a, (void)b; }
    virtual void rumorStartedBy(Covenant* other) { (void)other; }
    virtual void joinRaid(Covenant* partner, Covenant* target) { (void)partner, (void)target; }
    virtual float getAttitude(Covenant* other) { (void)other; return 0.0f; }
    virtual bool canUseGate(int levelIndex) { (void)levelIndex; return true; }
    virtual bool isJointRaidPartner(int covenantIndex) { (void)covenantIndex; return false; }
    virtual void sharedAdventureXp(Entity* entity, int xp) { (void)entity, (void)xp; }
    virtual void levelVisited(int levelIndex, Entity* entity) { (void)levelIndex, (void)entity; }
    // LATER(offers): receiveOffer, receiveResponse, receiveConfirmation,
    // offerExpired, dealConcluded, sendOffer, dealBetweenOthers, tryBuyItem
    // and the 32 pending offers come with the offer record.
    // LATER(stores): getItemTradeValue, the stash and trade item operations and addItem.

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

    // Guard posts (House slots 0-3).
    Actor* getGuard(int slot) const;
    // The guard leaves the covenant and its post; its guard item is lost.
    void releaseGuard(int slot);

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
    float alarmMark = 1.0f;
    Array<SafePtr<Actor>> guards;
    Array<SafePtr<Entity>> relicObjects;
    Array<float> multipliers;
    Time alarmUntil;
};
