#pragma once
// A recruit: a covenant member that is not a player. RecruitBase is its
// lasting record (monster type, statistics, inventory, skills and
// enhancements), which exists with or without an actor in the world; the
// client's replica shares it. Recruit is the server's record: the link to the
// live actor, the owning covenant and its adventure bookkeeping.
//
// Three stream forms: the saved record (write/read), the record for the
// owning player's client (writePackedData) and the record from a joining
// player's character data (readCharacterData). Counts in every form are
// checked against their cap and the bytes left before anything is sized.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/SafePtr.h"
#include "foundation/Stats.h"
#include "rules/GameEnums.h"

class Actor;
class Covenant;
class Entity;
class InventoryBase;
class Item;
class ItemBase;
class MonsterType;
class PackedData;
class Sentient;

class RecruitBase {
public:
    // Statistics kept: every CharacterStat up to Hunger, and the happiness of an NPC.
    static constexpr int statCount = 135;
    // The most enhancements or skills one record may list.
    static constexpr int maxEnhancements = 64;
    static constexpr int maxSkills = 256;

    RecruitBase();
    virtual ~RecruitBase();
    RecruitBase(const RecruitBase&) = delete;
    RecruitBase& operator=(const RecruitBase&) = delete;

    virtual void write(PackedData& stream);
    // False when the record was refused; the stream then carries a read error.
    virtual bool read(int version, PackedData& stream);

    MonsterType* getMonsterType() const;
    float getDamagePerSecond() const;
    int getSkillId(int i) const;
    int getNumSkills() const { return skills.count(); }

    Stats stats;
    InventoryBase* inventory = nullptr;  // owned
    Array<int> enhancements;
    Array<int> skills;
    int32_t monsterType = -1;
    uint32_t nameSeed = 0;

protected:
    // A count read from a stream: refused (read error) when negative, above
    // the cap or larger than the bytes left could hold at minBits each.
    static bool readListCount(PackedData& stream, int count, int cap, int minBits, const char* what);
};

class Recruit : public RecruitBase {
public:
    // Equipment locations 0..16; this answer means none.
    static constexpr int noEquipSlot = 17;
    static constexpr int blockedEquipSlot = -1;
    // Simulated battles in a row that move the recruit to a harder or easier level.
    static constexpr int winsToClimb = 10;
    static constexpr int lossesToDescend = 3;

    Recruit();
    ~Recruit() override;

    void write(PackedData& stream) override;
    bool read(int version, PackedData& stream) override;
    void writePackedData(PackedData& stream);
    bool readCharacterData(PackedData& stream);

    void fillFromTemplate(int level);
    void copyFromEntity(Actor* actor);
    // Null, with one log line per record, when the record names no monster type.
    Actor* createEntity(Covenant* owner, bool restore);
    void setEntity(Actor* actor, bool quiet);
    void storeEntity();
    bool placeEntity(const Position& place);
    Actor* getEntity() const { return entity.get(); }

    int getStat(CharacterStat stat) const;
    InventoryBase* getInventory() const;
    Item* getEquippedItem(int group, int slot) const;
    void addXp(int value, int kind, float multiplier);
    void releaseFollowers();
    void addFollower(Sentient* follower, int limit);
    int getBestEquipSlot(ItemBase* item) const;

    void setLevel(int levelIndex);
    int getLevel(bool choose);
    void chooseLevel(int offset);
    void recordBattle(bool won);

    SafePtr<Actor> entity;
    int32_t covenant = -1;
    bool away = false;
    int32_t level = -1;
    int32_t wins = 0;
    int32_t losses = 0;
    bool hero = false;

private:
    Covenant* getCovenant() const;
    bool missingTypeLogged = false;
};
