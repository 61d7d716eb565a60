#pragma once
// The client's covenant replicas. CovenantClient mirrors every covenant of
// the world from the game state; PlayerCovenantClient is the local player's
// own covenant: its recruits, stash, alarms and lifestone warnings, the
// offers other covenants made to it, and the world history its graphs draw.
// RecruitClient is one recruit of the player's covenant.
//
// CovenantClient.cpp holds the covenant replica and the recruit record;
// CovenantClientPlayer.cpp the player's covenant (server update, warnings,
// offers, character file and join request); CovenantClientHistory.cpp the
// world history and its ".his" file.
//
// Every count read from the server or a file is checked against its cap and
// the bytes left before anything is sized: a lying count refuses the record.

#include <cstdint>
#include <functional>
#include <memory>

#include "client/ClientCommands.h"
#include "covenants/CovenantBase.h"
#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"
#include "foundation/Stats.h"
#include "foundation/String.h"
#include "platform/TimerSystem.h"

class CovenantTrait;
class EntityClient;
class InventoryClient;
class PackedData;
struct Info;

// One recruit of the player's covenant as the server sends it.
class RecruitClient {
public:
    static constexpr int statCount = 135;
    static constexpr int maxEnhancements = 64;
    static constexpr int maxSkills = 256;

    RecruitClient();
    ~RecruitClient();
    RecruitClient(const RecruitClient&) = delete;
    RecruitClient& operator=(const RecruitClient&) = delete;

    // The server's record; false (and a read error) when a count lies.
    bool readState(PackedData& stream);
    // The same record for the join request.
    void write(PackedData& stream) const;
    // The character file's record; false when a count lies.
    void save(PackedData& stream) const;
    bool load(int version, PackedData& stream);
    // The display name follows the recruit's replica and its level.
    void refreshName();

    Stats stats;
    InventoryBase* inventory = nullptr;  // owned
    Array<int> enhancements;
    Array<int> skills;
    int32_t monsterType = -1;
    uint32_t nameSeed = 0;
    int32_t entityNumber = -1;
    String name;
    int32_t lastLevel = -1;
    bool stale = false;
};

// What the covenant replicas ask of the client around them. The defaults
// reach the client game, the sound system and the graphics system; tests
// give their own.
struct CovenantClientEnvironment {
    std::function<int()> covenantCount;
    std::function<class CovenantClient*(int index)> getCovenant;
    std::function<int()> localPlayerEntnum;
    std::function<void(const ResourceHandle& sound)> playSound;
    std::function<void(const String& text)> showTextEvent;
    std::function<void(const String& topic)> showGameHelpTopic;
    std::function<void(const String& topic)> showPlayerHelpTopic;
    std::function<Time()> gameTime;
    std::function<bool()> firstUpdateDone;
    std::function<EntityClient*(int number)> getEntity;

    static CovenantClientEnvironment fromClientGame();
};

// One covenant of the game state as read, before it is applied.
struct CovenantStateRecord {
    int32_t definitionIndex = -1;
    String name;
    Position position;
    bool destroyed = false;
    int32_t influence[4] = {};
    int32_t guardCosts = 0, people = 0, items = 0, lifeStone = 0, house = 0, money = 0;
    int32_t level = 0, health = 0, maxHealth = 0;
    Array<float> relations;
    Array<int32_t> treaties;
    Array<int32_t> routes;
    Array<Time> routeTimes;
    int32_t raidPlanCovenant = -1;
    Array<int32_t> traitIds;
    int32_t leaderMoney = 0;
    bool underRaid = false;
    int32_t raidTarget = -1;
    int32_t enemyKills = 0;
};

// Every covenant of the world, as the game state sends it.
class CovenantClient : public CovenantBase {
public:
    CovenantClient();
    ~CovenantClient() override;

    int getInfluence() const override { return getStat(CovenantStat::AbsoluteInfluence); }
    int getTradeRouteValue(int level, int otherIndex, TradeRoute route, const Time& start) const override;
    virtual void think() {}

    // One covenant of the game state; false (the stream carries a read error) when refused.
    bool readState(PackedData& stream, int covenantCount);
    // The same in two steps, so that a whole update is checked before any replica changes.
    static bool readStateRecord(PackedData& stream, int covenantCount, struct CovenantStateRecord& record);
    void applyState(const struct CovenantStateRecord& record);
    String getRelationText(int covenantIndex);
    CovenantTrait* getTrait(int position) const;
    int getTraitCount() const { return traits.count(); }
    ResourceHandle getBannerShader();

    void setEnvironment(const CovenantClientEnvironment& value) { env = value; }

    int32_t raidPlanCovenant = -1;
    Array<CovenantTrait*> traits;  // not owned
    bool stateReceived = false;
    ResourceHandle eliminatedSound;
    ResourceHandle bannerShader;
    int32_t leaderMoney = 0;
    bool underRaid = false;
    // What the covenant's members have killed outside it, as the server counts it.
    int32_t enemyKills = 0;

private:
    CovenantClientEnvironment env;
};

// Nine values of one covenant at one game minute.
struct CovenantHistorySnapshot {
    int32_t power[5] = {};
    int32_t influence[4] = {};
};
using WorldHistorySnapshot = Array<CovenantHistorySnapshot>;

// A covenant's offer to the player, as the notification carries it.
struct ClientCovenantOffer {
    int32_t kind = 0;
    int32_t flag = 0;
    int32_t value = 0;
    Array<ClientTradeItem> items;
};

class PlayerCovenantClient : public CovenantBase {
public:
    static constexpr int historyVersion = 2;
    // The history's caps: a day of minutes per world, and the covenant list's size.
    static constexpr int maxSnapshots = 100000;
    static constexpr int maxHistoryEntries = CovenantBase::maxCovenants;
    static constexpr int maxRecruitRecords = 64;
    static constexpr float alarmInterval = 5.0f;

    PlayerCovenantClient();
    ~PlayerCovenantClient() override;

    bool playerControlled() const override { return true; }
    // The server update's record; false (and a read error) when refused.
    virtual bool readPackedData(PackedData& stream);
    // Reads the same record to its end into scratch copies and changes
    // nothing; false (and a read error) where readPackedData would refuse.
    bool checkPackedData(PackedData& stream) const;
    virtual void writePackedData(PackedData& stream) { (void)stream; }
    // Per frame: treaty mirror, alarm and lifestone. Answers the warning shown, or "".
    virtual String checkLifestoneWarnings(float seconds);

    void reset();
    void setEnvironment(const CovenantClientEnvironment& value) { env = value; }

    // Recruits.
    RecruitClient* getRecruit(int slot) const;
    int findRecruit(const EntityClient* entity) const;
    int findRecruitNumber(int entityNumber) const;
    bool isSpecialRecruitEntity(const EntityClient* entity) const;
    void getRecruitList(Array<Info>& list) const;
    void markRecruitsStale();
    void deleteStaleRecruits();
    int getRecruitSlotCount() const { return recruits.count(); }
    CovenantClient* getCovenant() const;
    bool hasAllyBeingRaided() const;

    // Offers.
    void setIncomingOffer(int index, const ClientCovenantOffer& offer);
    ClientCovenantOffer getIncomingOffer(int index);
    void clearIncomingOffer(int index);
    void ignoreOffer(int index);
    bool isOfferIgnored(int index) const;
    int findPendingOffer() const;
    bool hasPendingOffer() const { return findPendingOffer() != -1; }
    void clearOffers() { incomingOffers.clear(); }

    // World history (CovenantClientHistory.cpp).
    void updateHistory();
    WorldHistorySnapshot* getSnapshotForTime(const Time& now);
    void clearSnapshot(WorldHistorySnapshot& snapshot, int count);
    Time getNextSnapshotTime() const;
    int getNumHistorySnapshots() const { return history.count(); }
    WorldHistorySnapshot* getHistorySnapshot(int index) const;
    void writeHistory(PackedData& stream);
    // False when the stream is damaged; the history is then left empty.
    bool readHistory(PackedData& stream);
    bool saveHistory(const String& playerName);
    bool loadHistory(const String& playerName);
    static String getHistoryFileName(const String& playerName);
    bool isHistoryRefused() const { return historyRefused; }

    // The covenant stash in its own file, chars/covenant.sav: the shared stash's
    // file never holds it. A damaged or newer file is kept and not saved over.
    static constexpr int stashVersion = 1;
    static const char* const stashFileName;
    bool saveStash();
    bool loadStash();

    // Character file and join request.
    void saveCharacter(PackedData& stream) const;
    bool loadCharacter(int version, PackedData& stream);
    void writeCharacterData(PackedData& stream) const;

    Stats funStatTotals;
    Stats worldFunStats;
    bool stashLoaded = false;
    bool characterDataLoaded = false;
    Array<RecruitClient*> recruits;             // owned, by slot
    RecruitClient* potentialRecruit = nullptr;  // owned
    Array<WorldHistorySnapshot*> history;       // owned, by game minute
    int32_t powerMin[5] = {};
    int32_t powerMax[5] = {};
    int32_t influenceMin[4] = {};
    int32_t influenceMax[4] = {};
    Time nextSnapshotTime;
    Array<ClientCovenantOffer> incomingOffers;
    Array<bool> ignoredOffers;
    bool beingRaided = false;
    bool underAttack = false;
    bool raiding = false;
    float alarmLeft = 0.0f;  // seconds until the alarm may sound again; 0 when idle
    ResourceHandle alarmSound;
    ResourceHandle treatyRequestSound;
    float lastLifestoneRatio = 1.0f;
    int32_t leadingInfluenceCovenant = -1;
    int32_t leadingPowerCovenant = -1;

private:
    int clientCovenantCount() const;
    void fitOffers();
    void growSnapshot(WorldHistorySnapshot& snapshot, int count);
    void noteExtremes(int32_t value, int32_t& low, int32_t& high);

    CovenantClientEnvironment env;
    // A damaged or newer history file is kept and never written over this run.
    bool historyRefused = false;
    bool stashRefused = false;
    // The stores a check reads into, kept between checks: their items are
    // read again in place rather than made anew for every server update.
    mutable std::unique_ptr<InventoryClient> checkedStores;
};
