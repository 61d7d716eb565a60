#pragma once
// A covenant the computer runs: a town that decides by itself. Every few
// seconds its diplomacy turn recomputes its fear of and its attitudes towards
// every other covenant, lets relations drift, cancels pacts and routes it no
// longer wants, declares war, spreads rumours, makes offers and decides on
// raids. It answers offers at once; it never asks a player anything.
//
// CovenantMind.cpp holds the set-up, the tick, relations, fear, drift,
// rumours, the raid decision and the reactions to the game's news;
// DiplomaticOffer.cpp its offers: answering, completing, proposing, pending
// offers and concluded deals.

#include <cstdint>

#include "covenants/Covenant.h"
#include "foundation/Stats.h"
#include "quests/QuestRecord.h"

class CovenantTrait;
class Item;
class Quest;

// One computer covenant's view of another covenant.
struct AttitudeRecord {
    float fear = 0.0f;
    // Weighs the other side's gain when an offer is valued.
    float tradeFactor = 0.0f;
    float demandFactor = 0.0f;
    // Damage the other's members dealt to ours, slowly forgotten.
    float damageTaken = 0.0f;
    // How far the relation drifts down each diplomacy turn.
    float naturalHate = 0.0f;
    int32_t sharedXp = 0;
};

class ActorCovenant : public Covenant {
public:
    static constexpr int stashGroup = 6;
    static constexpr int stashSlots = 10;
    // The group a computer covenant names its own stash items by in offers.
    static constexpr int offerItemGroup = 15;

    ActorCovenant();
    ~ActorCovenant() override;

    // Set-up for a new world, then the starting relations once every
    // computer covenant exists.
    void initialise(int worldLevel, CovenantDifficultyLevel level, const Position& townPosition);
    void initRelations();
    void setupTimers();
    void chooseTraits();
    void createStartingRecruits(int worldLevel);
    // The start items of a new world (its members' base items, random items
    // from world level 6, the relics); what finds no place is sold.
    void createStartItems(int worldLevel);
    void keepStartItem(Item* item);
    // The relic base types of a world level: "Relic1", "Relic2" or "Relic3" by
    // one draw each, at most four.
    static Array<String> chooseRelicTypes(int worldLevel, float relicsPerLevel);
    static String relicTypeOfDraw(float r);

    // Relations: every change goes through here. The flag only chooses the
    // multipliers; the sign of the amount moves the relation.
    void changeRelation(int otherIndex, float amount, bool positive);
    // What changeRelation multiplies a change with the other covenant by.
    float relationMult(Covenant& other, bool positive);
    void updateFactors(int otherIndex);
    // updateFactors with the relation at hand: a valid index and a definition.
    void setFactors(int otherIndex, float relation);
    // ownStrength is this covenant's getStrength, taken once by the diplomacy
    // turn: nothing in the turn changes the powers it sums.
    void updateFear(Covenant* other, int ownStrength);
    void forgetDamage(int otherIndex);
    void driftRelations();
    void diplomacyTurn();
    bool tryRumor(Covenant* other);
    bool shouldRaid(int otherIndex, bool immediate, float factor);
    // A joint raid asks the raid decision of the moment.
    bool wantsToRaid(int targetIndex) override { return shouldRaid(targetIndex, true, 0.0f); }
    void threateningMonsterKilled(Entity* monster, Entity* killer);
    AttitudeRecord& attitude(int otherIndex);
    bool isCovenantActive() const;

    // Offers (DiplomaticOffer.cpp).
    void updatePendingOffers(float seconds);
    void withdrawOffer(int otherIndex, bool expired);
    void withdrawOffersWithItem(int slot);
    bool wantsToMakeOffer(Covenant* other);
    // 0 demand, 1 trade, 2 gift.
    int chooseOfferKind(Covenant* other);
    void makeOffer(Covenant* other);
    bool proposeTrade(Covenant* other);
    bool proposeDemand(Covenant* other);
    bool proposeGift(Covenant* other);
    // Whether a covenant at war proposes peace: its mode-0 peace valuation is
    // within CloseToWantingTreaty of wanting it, as for the pacts.
    bool wantsPeace(Covenant* other);
    bool chooseTradeItem(Covenant* other, bool demand, bool gift, TradeItem& out);
    CovenantResponse completeOffer(Covenant* other, TradeOffer& offer, float margin);
    // The answer to an offer; a counter offer comes back completed.
    CovenantResponse answerOffer(Covenant* from, TradeOffer& offer, bool& accepted);
    // The answer table for the valued gain and loss (not for counter offers).
    static CovenantResponse judgeOffer(TradeOfferKind kind, float gain, float loss, bool& accepted);
    int findStashItemWorth(int most);
    float valueWantedItems(const TradeOffer& offer, Covenant* other, int mySide);
    // How much an item it would receive improves on what its place among the
    // recruits and House slots holds: 0 with no place, 1 for an empty one.
    float getUpgradeFraction(ItemBase* item);

    // Covenant operations.
    void treatyChanged(int otherIndex, CovenantTreaty treaty) override;
    void think(float dt) override;
    void memberAttacked(Entity* victim, Entity* attacker, float amount, bool quiet) override;
    void updatePeoplePower() override;
    void updateItemsPower() override;
    bool isMemberBusy(Entity* entity) override;
    void raidStartedBy(int covenantIndex) override;
    void rumorStartedBy(Covenant* other) override;
    Sentient* getLeader() override;
    int getRaidTargetCovenant() override { return 0; }
    int getTraitCount() override { return traits.count(); }
    int getTraitId(int i) override;
    void applyTraits(Entity* entity) override;
    bool isRecruitActive(Entity* entity) override;
    bool isRecruitBusy(Entity* entity) override;
    void countRecruits(int& a, int& b) override;
    float applyTraitMults(CovenantMultiplierType type, float m) const override;
    void killCovenantMembers() override;
    float getTreatyValue(Covenant* other) override;
    void warDeclaredBy(Covenant* other) override;
    CovenantDifficultyLevel getDifficultyLevel() override { return difficultyLevel; }
    void onEntityKilled(Entity* victim, Entity* killer) override;
    Covenant* getDestroyingCovenant() override;
    // The town spot of the party's outing, chosen and cleared by the adventure (Adventure.cpp).
    bool hasAdventureGoalPosition() override { return adventure.hasGoal; }
    Position getAdventureGoalPosition() override { return adventure.goalPosition; }
    float getAttitude(Covenant* other) override;
    bool isJointRaidPartner(int covenantIndex) override { return covenantIndex == jointRaidPartner; }
    ItemBase* getTradeItem(int group, int slot) override;
    // Takes the item out of that stash slot (the group is not used): it leaves
    // with a trade. Pending offers that name the slot are withdrawn.
    void removeTradeItem(int group, int slot);
    float getItemTradeValue(ItemBase* item, bool ownItem) override;

    // The world's current recruit quest (CovenantRecruitQuests.cpp).
    void copyRecruitQuest(const Quest* quest);
    void clearRecruitQuest();

    void receiveOffer(Covenant* from, const TradeOffer& offer) override;
    void receiveResponse(Covenant* from, const TradeOffer& offer, bool accepted, CovenantResponse response) override;
    void treatyCancelledBy(int canceller, int partner, CovenantTreaty treaty) override;
    void tradeRouteCancelledBy(int canceller, int partner, TradeRoute route) override;
    void dealConcluded(const TradeOffer& offer, int side, Covenant* other) override;
    void dealBetweenOthers(const TradeOffer& offer, Covenant* from, Covenant* to) override;
    // Looks through the other covenant's leader's bags for an item to buy and
    // answers with the offer for it; the search resumes after the last one.
    void tryBuyItem(Covenant* other) override;

    Timers timers;
    Timer battleTimer;
    Timer adventureTimer;
    Timer restTimer;
    Timer diplomacyTimer;
    Timer adventureChoiceTimer;
    Timer stopRaidTimer;
    Timer guardTimer;
    int32_t adventureState = 0;
    Time lastRaidEnd;
    Time raidStart;
    CovenantDifficultyLevel difficultyLevel = CovenantDifficultyLevel::Average;
    float difficultyModifier = 1.0f;
    Array<CovenantTrait*> traits;  // not owned
    AttitudeRecord attitudes[maxCovenants];
    Array<bool> visitedLevels;
    int32_t buyCursorGroup = -1;
    int32_t buyCursorSlot = -1;
    // Damage from attackers of no covenant.
    float monsterDamage = 0.0f;
    int32_t cachedAdventureChoice = 1;
    int32_t jointRaidPartner = -1;
    float jointRaidOwnDamage = 0.0f;
    float jointRaidPartnerDamage = 0.0f;
    Time alertUntil;
    // The copy of the world's recruit quest, as a player holds one: it never
    // spawns, announces or fails anything by itself. A computer covenant's
    // chance of taking a wandering recruit is 0, so the copy is only kept.
    QuestRecord recruitQuest;
    // Offers made and answers given, for the logs and tests.
    int32_t offersSent = 0;
    int32_t offersAnswered = 0;
};

// Makes the computer-run covenants of a new world: count of them, each of a
// kind the world difficulty allows (the players' "Human" kind never), at a
// town spot of the game, set up for the starting level and difficulty, and
// then given their starting relations. Answers how many were made.
int createComputerCovenants(int count, int startingLevel, int difficultyLevel, int worldDifficulty);
