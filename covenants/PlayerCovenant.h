#pragma once
// The covenant of a human player: the player's town (stashes, bookshelf,
// lifestone, gate and relic pedestals), the recruits, and the diplomacy the
// computer-run covenants conduct with the player, which reaches the player's
// client as text commands. The server makes one per joining player when the
// rules use covenants, fills it from the join data and sends its packed
// state in every update to that player.
//
// PlayerCovenant.cpp holds the town, the recruits, Think, raids and shared
// adventures; PlayerCovenantRecords.cpp the join data, the packed state and
// the notifications to the player.

#include <cstdint>

#include "covenants/Covenant.h"
#include "entities/PlayerStateSnapshot.h"
#include "foundation/Containers.h"
#include "foundation/PackedData.h"
#include "foundation/SafePtr.h"
#include "foundation/Stats.h"

class Actor;
class Entity;
class Player;
class Recruit;

class PlayerCovenant : public Covenant {
public:
    // The covenant statistics sent in the packed state.
    static constexpr int sentStatCount = 4;
    // How near the target's town the player must come for the raid to begin (fine units).
    static constexpr float raidStartDistance = 300.0f;
    // Rings searched around the gate or the lifestone for a free spot.
    static constexpr int nearRings = 5;

    PlayerCovenant();
    ~PlayerCovenant() override;

    // Overrides.
    bool playerControlled() const override { return true; }
    void think(float dt) override;
    void updatePeoplePower() override;
    void updateItemsPower() override;
    bool canTrade() override { return !tradeLocked; }
    Sentient* getNonRecruitHero() override { return player; }
    Sentient* getLeader() override { return player; }
    bool isRecruitActive(Entity* entity) override;
    void countRecruits(int& alive, int& dead) override;
    void forgetEnemyCovenant(Covenant* other) override;
    void relationChanged(int covenantIndex, float delta) override;
    void raidEnded(int covenantIndex) override;
    void destroy(Entity* destroyer, bool killMembers, bool announce) override;
    bool hasRaidStarted() override { return raidStarted; }
    int getMemberCount() override { return getNumRecruits() + 1; }
    void startSharedAdventure(Covenant* other) override;
    ItemBase* getTradeItem(int group, int slot) override { return getLeaderItem(group, slot); }
    // The partner stopped, or (other = this) the player stops.
    void stopSharedAdventure(Covenant* other) override;

    // Stash and trade items: group 24 lives in the player's own inventory.
    ItemBase* getStashItem(int group, int slot);
    void removeStashItem(int group, int slot) override;
    void removeTradeItem(int group, int slot);
    void addItem(ItemBase* item);

    // Town.
    void createTown();
    void clearTownState();
    void rebuildTown();
    void resetForNewWorld();
    void storeRecruits();
    Position getPositionNearGate(Entity* entity);
    Position getPositionNearLifestone(Entity* entity);
    Entity* getGate() const { return gate.get(); }

    // Player and recruits.
    void setPlayer(Sentient* sentient) { player = sentient; }
    void clearPlayer() { player = nullptr; }
    Sentient* getPlayer() const { return player; }
    Entity* getRecruitEntityFor(int slot, Entity* requester) const;
    Recruit* findRecruitRecord(const Entity* entity) const;
    void storeRecruitEntity(Entity* entity);
    // The actor becomes the recruit of that free slot.
    void addRecruit(int slot, Actor* actor);
    void sendRecruitHome(Entity* entity);
    void dismissRecruit(int slot, Entity* requester);
    Recruit* getCandidateRecruit() const { return candidateRecruit; }

    // Raids the player leads.
    void startRaid(int targetIndex, const Array<int>& recruitSlots, Player* leader);
    void endRaid(Player* leader);

    // Diplomacy with the player: each becomes a text command for the client.
    void receiveOffer(Covenant* sender, const TradeOffer& offer) override;
    void receiveResponse(Covenant* sender, const TradeOffer& offer, bool execute, CovenantResponse response) override;
    void receiveConfirmation(Covenant* sender, CovenantResponse response) override;
    void offerExpired(Covenant* sender) override;
    static String formatOfferLine(int kind, int senderIndex, const Array<TradeItem>& items);
    // The relation change's text before the covenant's name is put in.
    static String formatRelationChange(float delta);

    // Records (PlayerCovenantRecords.cpp).
    // False when the join data was refused; the covenant keeps what was read before.
    bool readJoinData(PackedData& stream);
    // Reads the join data to its end into scratch records, touching no world:
    // false (with a log line) for a record readJoinData would refuse.
    bool checkJoinData(PackedData& stream) const;
    void writePackedData(PackedData& stream);

    Stats covenantStats;
    Sentient* player = nullptr;  // not owned
    SafePtr<Entity> gate;
    bool tradeLocked = false;
    bool raidStarted = false;
    Recruit* candidateRecruit = nullptr;  // owned

private:
    // The stash as writePackedData writes it. Outside object mode on a bit
    // stream its bits are kept with the values they were written from, and a
    // stash holding those values again is copied rather than written.
    void writeStash(PackedData& stream);
    PackedData stashBits;
    int stashBitCount = -1;
    SnapshotWordList stashWords;
    SnapshotWordList stashScratch;

    void addPlayerFunStat(int stat);
    void tellPlayer(const String& line);
    void updateCandidateRecruit();
    Position findNear(Entity* place, Entity* entity);
};
