#pragma once
// The factions of the world and the town NPCs' opinions of one another.
//
// Every sentient carries a faction index; each faction keeps a reputation
// (0..100 where set through the operations that clamp) and a war flag
// towards other factions, and the tuning of the "FactionSystem" entry turns a
// reputation into an attitude: 0 hate, 1 dislike, 2 neutral, 3 like, 4 love.
// Kills move reputations. NPC opinions live in a list on each Actor, but only
// this system makes, changes, saves and loads them.
//
// The system exists once, while a server world exists. Its two blocks of the
// world file, the factions and the NPC relationships, are written and read
// by the world save and load. FactionSystem.cpp holds the factions, the
// attitudes and the kills; FactionSystemNpc.cpp the NPC opinions and the
// world-file blocks.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/SafePtr.h"
#include "foundation/String.h"
#include "game/GameSystems.h"

class Actor;
class Entity;
class PackedData;

// One faction's view of another.
struct ReputationData {
    int32_t faction = -1;
    float reputation = 50.0f;
    bool atWar = false;
};

class Faction {
public:
    Faction() = default;
    ~Faction();
    Faction(const Faction&) = delete;
    Faction& operator=(const Faction&) = delete;

    // The record's value; else 100 towards itself, else the default reputation.
    float getReputation(int other) const;
    // Writes the record, making it (not at war) when missing.
    void setReputation(int other, float value);
    ReputationData* findRecord(int other) const;
    ReputationData* getOrCreateRecord(int other, float startValue);

    String name;
    String displayName;
    int32_t index = -1;
    Array<ReputationData*> reputations;  // owned
    bool canGoToWar = true;
    float defaultReputation = 50.0f;
};

// One NPC's opinion of another.
struct NpcRelationship {
    enum Kind : int32_t { None = 0, Spouse = 1 };
    enum Status : int32_t { Present = 0, Died = 1, LeftTown = 2 };

    // Scaled by the opinion multipliers and world modifiers, then clamped to 0..100.
    void changeReputation(float amount);

    float reputation = 50.0f;
    int32_t kind = None;
    int32_t status = Present;
    SafePtr<Actor> other;
    uint32_t reserved = 0;
    bool reservedFlag = false;
};

// Spare opinion records. Townsfolk meet one another for the first time while
// the game runs: the records they need then were made with the town, and an
// NPC that goes gives its records back for the next. Each record is an
// allocation of its own, so one an actor still holds when the pool goes is
// freed alone.
class NpcRelationshipPool {
public:
    NpcRelationshipPool() = default;
    ~NpcRelationshipPool();
    NpcRelationshipPool(const NpcRelationshipPool&) = delete;
    NpcRelationshipPool& operator=(const NpcRelationshipPool&) = delete;

    // Makes spares until there are at least count.
    void reserve(int count);
    // A record as new: a spare when there is one, else a fresh one.
    NpcRelationship* take();
    // Reset (pointing at no one) and kept for the next take.
    void give(NpcRelationship* record);
    int spareCount() const { return spares.count(); }

private:
    Array<NpcRelationship*> spares;  // owned
};

class FactionSystem : public GameSystem {
public:
    // The attitude levels.
    enum Attitude : int { Hate = 0, Dislike, Neutral, Like, Love };
    // The most factions and records a world file may bring.
    static constexpr int maxFactions = 1024;
    static constexpr int maxNpcRelationships = 1500;
    // The most spare opinion records made ahead (about 230 KB).
    static constexpr int maxSpareNpcRelationships = 4096;

    static void create();
    static void destroy();
    static FactionSystem* instance() { return instance_; }

    FactionSystem();
    ~FactionSystem();
    FactionSystem(const FactionSystem&) = delete;
    FactionSystem& operator=(const FactionSystem&) = delete;

    // Loading: the "FactionSystem" entry, then every Faction entry.
    void readTuning();
    void loadFactions();
    void reloadFactions();
    void deleteFactions();

    // Factions.
    Faction* findFaction(const String& name) const;
    int getFactionIndex(const String& name) const;
    Faction* getOrCreateFaction(const String& name);
    int getOrCreateFactionIndex(const String& name);
    Faction* getFaction(int index) const;
    int getFactionCount() const { return factions.count(); }
    String getFactionName(int index) const;
    String getFactionDisplayName(int index) const;
    int getPlayerFaction() const { return playerFaction; }
    int getNpcFaction() const { return npcFaction; }

    // Reputations and war (faction indexes; -1 is none).
    float getFactionReputation(int a, int b) const;
    void setFactionReputation(int a, int b, float value);
    void changeFactionReputation(int a, int b, float amount);
    float getMonsterTypeReputation(const String& typeA, const String& typeB) const;
    void declareWar(int a, int b);
    void makePeace(int a, int b);
    bool areAtWar(int a, int b) const;
    bool canGoToWar(int a, int b) const;

    // Attitudes.
    int getReputationLevel(const Entity* observer, const Entity* target) const;
    int levelOfReputation(float value) const;

    // A kill moves the reputations towards the killer's faction; a set flag ignores it.
    void entityKilled(Entity* killer, Entity* victim, bool flag) override;

    // NPC opinions (FactionSystemNpc.cpp).
    NpcRelationship* findNpcRelationship(Actor* npc, Actor* other, bool create);
    float getNpcReputation(Actor* npc, Actor* other);
    void getNpcRelationship(Actor* npc, Actor* other, int& kind, float& reputation);
    void changeNpcReputation(Actor* npc, Actor* other, float amount);
    void spreadNpcReputation(Actor* target, Actor* about, float amount, float maxDistance, bool scaleByOpinion);
    void changeTownReputation(Actor* target, float amount);
    void makeSpouses(Actor* a, Actor* b, bool randomOpinion);
    void divorce(Actor* a, Actor* b);
    Actor* getSpouse(Actor* npc);
    bool canMarry(Actor* npc);
    void markNpcGone(Actor* npc, int status);
    static bool isSpouse(int kind) { return kind == NpcRelationship::Spouse; }
    static bool isFamily(int kind) { return kind == NpcRelationship::Spouse; }
    static bool barsMarriage(int kind)
    {
        (void)kind;
        return false;
    }
    static bool isSuitor(float opinion, int genderA, int genderB);
    static bool isGoodFriend(float opinion);
    static bool isFriend(float opinion);
    static bool isHated(float opinion);
    static bool isDisliked(float opinion);
    static float getFriendship(float opinion) { return opinion - 50.0f > 0.0f ? opinion - 50.0f : 0.0f; }
    static float getDefaultNpcReputation();
    // The NPC's records go back to the pool (freed when there is no system).
    static void freeNpcRelationships(Actor* npc);
    // Room for every town NPC to hold an opinion of each of the others (their
    // lists and spare records) and, when given, for a newcomer of the town's
    // faction outside the roster. Called as the town is set up or joined.
    void reserveTownRelationships(Actor* newcomer = nullptr);
    int spareNpcRelationships() const { return npcRelationshipPool.spareCount(); }

    // The world file's blocks (FactionSystemNpc.cpp).
    void writeFactions(PackedData& stream) const;
    void readFactions(PackedData& stream);
    void writeNpcRelationships(PackedData& stream) const;
    void readNpcRelationships(PackedData& stream, int version);

    Array<Faction*> factions;  // owned
    float changePerKill = 0.0f;
    float maxHateReputation = 0.0f;
    float maxDislikeReputation = 0.0f;
    float minLikeReputation = 0.0f;
    float minLoveReputation = 0.0f;
    String playerFactionName;
    int32_t playerFaction = -1;
    String npcFactionName;
    int32_t npcFaction = -1;

private:
    NpcRelationshipPool npcRelationshipPool;

    // A spouse record that has not ended in death, whether or not that NPC is still in the world.
    static bool hasSpouseRecord(Actor* npc);

    static FactionSystem* instance_;
};
