#pragma once
// Join records as a client sends them, written by hand, and a player added
// to the game's table and joined from such a record: for the tests and the
// benchmarks. Plain C++, so that benchmarks can share it.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "entities/Player.h"
#include "entities/PlayerJoinData.h"
#include "foundation/Containers.h"
#include "foundation/PackedData.h"
#include "foundation/Position.h"
#include "game/Game.h"
#include "items/InventoryBase.h"
#include "rules/GameRules.h"

namespace quellmoor_test {

// Join records written field by field from the join data's table, with the
// stream's own primitives only: nothing of the program writes them, so a
// reader whose layout drifts from the table fails.

// One item of a hand-written inventory, in its network record form.
struct HandItem {
    int group = 1;  // Equipment
    int slot = 14;  // the primary hand
    int entryId = -1;
    int armor = 0, defense = 0, minDamage = 0, maxDamage = 0;
    int count = 1;
    int durability = 10, maxDurability = 10;
};

// The inventory record: 36 groups, each its slot count and 30 slot entries
// (a present flag, then the item's record).
inline void writeHandInventory(PackedData& out, const Array<HandItem>& items = {})
{
    out.writeInt(InventoryBase::groupCount);
    for (int g = 0; g < InventoryBase::groupCount; ++g) {
        int slots = 0;
        for (const HandItem& item : items)
            if (item.group == g)
                slots = std::max(slots, item.slot + 1);
        out.writeInt(slots);
        for (int i = 0; i < InventoryBase::networkSlots; ++i) {
            const HandItem* here = nullptr;
            for (const HandItem& item : items)
                if (item.group == g && item.slot == i)
                    here = &item;
            out.writeBool(here != nullptr);
            if (!here)
                continue;
            out.writeInt(here->entryId);
            out.writeBool(true);  // identified
            out.writeInt(0);      // no magic modifiers
            out.writeInt(here->armor);
            out.writeInt(here->defense);
            out.writeInt(here->minDamage);
            out.writeInt(here->maxDamage);
            out.writeInt(here->count);
            out.writeInt(-1);  // no linked entry
            out.writeInt(here->durability);
            out.writeInt(here->maxDurability);
            out.writeBool(false);  // not lost
            out.writeInt(0);       // no ego level
        }
    }
}

inline void writeHandPosition(PackedData& out, const Position& place)
{
    out.writeInt(place.level);
    out.writeFloat(place.x);
    out.writeFloat(place.y);
}

inline void writeHandBools(PackedData& out, const Array<bool>& values)
{
    out.writeCount(uint32_t(values.size()));
    for (bool value : values)
        out.writeBool(value);
}

// A quest slot's record in its network form.
struct HandQuest {
    int level = -1;
    uint32_t seed = 0;
    int count = 0;
    int definitionId = -1;
    int days = 0, hours = 0, minutes = 0;
    float seconds = 0.0f;
    int id = 0;
    bool failed = false;
    int failReason = 0;
    bool obsolete = false;
    uint32_t npcNameSeed = 0;
    bool npcMale = false;
    uint32_t secondNpcNameSeed = 0;
    bool secondNpcMale = false;
    int monsterType = -1;
    int itemEntry = -1;
    int secondEntry = -1;
    Array<std::pair<int, int>> goals;  // monster type, count
    int goalCount = -1;                // written in place of the goals' number when set
    bool idle = false;

    void write(PackedData& out) const
    {
        out.writeInt(level);
        out.writeUInt(seed);
        out.writeInt(count);
        out.writeInt(definitionId);
        out.writeInt(days);
        out.writeInt(hours);
        out.writeInt(minutes);
        out.writeFloat(seconds);
        out.writeInt(id);
        out.writeBool(failed);
        out.writeInt(failReason);
        out.writeBool(obsolete);
        out.writeUInt(npcNameSeed);
        out.writeBool(npcMale);
        out.writeUInt(secondNpcNameSeed);
        out.writeBool(secondNpcMale);
        out.writeInt(monsterType);
        out.writeInt(itemEntry);
        out.writeInt(secondEntry);
        out.writeInt(goalCount >= 0 ? goalCount : goals.count());
        for (const auto& goal : goals) {
            out.writeInt(goal.first);
            out.writeInt(goal.second);
        }
        out.writeBool(idle);
    }
};

// A quest record read back field by field, for the local player state.
inline HandQuest readHandQuest(PackedData& in)
{
    HandQuest quest;
    quest.level = in.readInt();
    quest.seed = in.readUInt();
    quest.count = in.readInt();
    quest.definitionId = in.readInt();
    quest.days = in.readInt();
    quest.hours = in.readInt();
    quest.minutes = in.readInt();
    quest.seconds = in.readFloat();
    quest.id = in.readInt();
    quest.failed = in.readBool();
    quest.failReason = in.readInt();
    quest.obsolete = in.readBool();
    quest.npcNameSeed = in.readUInt();
    quest.npcMale = in.readBool();
    quest.secondNpcNameSeed = in.readUInt();
    quest.secondNpcMale = in.readBool();
    quest.monsterType = in.readInt();
    quest.itemEntry = in.readInt();
    quest.secondEntry = in.readInt();
    const int goals = in.readInt();
    for (int i = 0; i < goals && i < 1000 && !in.hasReadError(); ++i) {
        const int type = in.readInt();
        quest.goals.push_back({type, in.readInt()});
    }
    quest.idle = in.readBool();
    return quest;
}

// The full form, a character that has played: a level-1 sheet of the class
// with everything else at rest, which a test changes field by field.
struct FullJoin {
    explicit FullJoin(int classIndex) : classIndex(classIndex)
    {
        stats.assign(135, 0);
        funStats.assign(33, 0);
        stats[84] = 1;  // Level
        stats[92] = classIndex;
        playerFlags.assign(80, false);
    }

    String name = "Ada";
    int maxHealth = 100;
    int health = 100;
    int skillTree1 = -1, skillTree2 = -1;
    int classIndex;
    uint32_t uniqueId = 5u;
    Array<int> stats;
    Array<int> funStats;
    Array<HandItem> items;
    HandQuest quests[6];
    Array<bool> playerFlags;
    bool worldState = true;
    Position playerGate = Position(-1, Vector2(0.0f, 0.0f));
    Position raidGate = Position(-1, Vector2(0.0f, 0.0f));
    Array<bool> visited;
    int worldSizeId = 0;
    uint32_t worldSeed = 0u;
    bool gateStates = false;
    Array<bool> knownGates;    // one per gated level, in level order
    Array<bool> carriedGates;  // with gate states, or alone when the rules carry gates
    bool carriedAlone = false;
    Array<int> recruits;
    bool warp = false;
    Position warpPlace;

    void write(PackedData& out) const
    {
        out.writeBool(true);
        out.writeString(name);
        out.writeInt(maxHealth);
        out.writeInt(health);
        out.writeInt(skillTree1);
        out.writeInt(skillTree2);
        out.writeInt(classIndex);
        out.writeUInt(uniqueId);
        for (int value : stats)
            out.writeInt(value);
        for (int value : funStats)
            out.writeInt(value);
        writeHandInventory(out, items);
        for (const HandQuest& quest : quests)
            quest.write(out);
        writeHandBools(out, playerFlags);
        out.writeBool(worldState);
        if (worldState) {
            writeHandPosition(out, playerGate);
            writeHandPosition(out, raidGate);
            writeHandBools(out, visited);
        }
        out.writeInt(worldSizeId);
        out.writeUInt(worldSeed);
        out.writeBool(gateStates);
        if (gateStates) {
            for (bool known : knownGates)
                out.writeBool(known);
            for (bool carried : carriedGates)
                out.writeBool(carried);
            out.writeCount(uint32_t(recruits.size()));
            for (int recruit : recruits)
                out.writeInt(recruit);
        } else if (carriedAlone) {
            for (bool carried : carriedGates)
                out.writeBool(carried);
        }
        out.writeBool(warp);
        if (warp)
            writeHandPosition(out, warpPlace);
    }
};

// A new-form join record: name, trees, class, id, the empty inventory of a
// blank player (its own record form), the skill bonuses when the rules read
// them (pairs of skill and points; the count written may be overridden to
// build a lying record), and 14 challenge modes, all off. The blank player
// is made as before, so the random draws of every test and benchmark that
// joins this way stay as they were.
inline void writeNewJoin(PackedData& out, const String& name, int classIndex,
                         const Array<std::pair<int, int>>& bonuses = {}, int bonusCountOverride = -1,
                         uint32_t seed = 77u)
{
    out.writeBool(false);
    out.writeString(name);
    out.writeInt(-1);
    out.writeInt(-1);
    out.writeInt(classIndex);
    out.writeUInt(seed);
    Player blank;
    blank.getInventory()->write(out, false);
    if (GameRules::instance()->UseNewCharSkillBonuses) {
        out.writeInt(bonusCountOverride >= 0 ? bonusCountOverride : bonuses.count());
        for (const auto& b : bonuses) {
            out.writeInt(b.first);
            out.writeInt(b.second);
        }
    }
    for (int i = 0; i < 14; ++i)
        out.writeBool(false);
}

// The covenant's part of a Join, which the server reads before the
// character's record when the rules use covenants: a new covenant's name,
// no stores and no kept covenant data, as a new character's client sends it.
// Nothing is written without covenants.
inline void writeNewCovenantJoin(PackedData& out, const String& covenantName)
{
    if (!GameRules::instance()->UsingCovenants)
        return;
    out.writeString(covenantName);
    out.writeBool(false);
    out.writeBool(false);
}

// The covenant's part of a character file, which a client reads when the
// rules use covenants: no recruits, an unset lifestone, no money, the name,
// no leading covenants and empty totals. Nothing is written without covenants.
inline void writeNewCovenantCharacterPart(PackedData& out, const String& covenantName)
{
    if (!GameRules::instance()->UsingCovenants)
        return;
    out.writeInt(0);
    out.writeInt(-1);
    out.writeInt(-1);
    out.writeInt(0);
    out.writeString(covenantName);
    out.writeInt(-1);
    out.writeInt(-1);
    out.writeInt(0, 32);
    out.writeInt(0, 32);
}

// A whole Join record of a new character as a client sends it to the server:
// the covenant's part (under the rules' covenants) and the character's.
inline void writeNewGameJoin(PackedData& out, const String& name, int classIndex, uint32_t seed = 77u)
{
    writeNewCovenantJoin(out, name + " Hold");
    writeNewJoin(out, name, classIndex, {}, -1, seed);
}

// A player standing at the place in the game's table, joined from the record
// read from its start; null when the table is full or the record refused. The
// record is checked before the player is made: a refused one leaves nothing
// in the table.
inline Player* addJoinedPlayer(PackedData& record, const Position& place)
{
    record.rewind();
    PlayerJoinData checked;
    if (!Player::readJoinRecord(record, checked))
        return nullptr;
    auto* player = new Player;
    player->setPosition(place);
    player->setGridPosition(place);
    if (Game::instance()->addEntity(player, false, false) == -1) {
        delete player;
        return nullptr;
    }
    player->applyJoinRecord(checked);
    return player;
}

}  // namespace quellmoor_test
