#pragma once
// A new character's join record as its client sends it, and a player added
// to the game's table and joined from such a record: for the tests and the
// benchmarks. Plain C++, so that benchmarks can share it.

#include <cstdint>
#include <utility>

#include "entities/Player.h"
#include "foundation/Containers.h"
#include "foundation/PackedData.h"
#include "foundation/Position.h"
#include "game/Game.h"
#include "items/InventoryBase.h"
#include "rules/GameRules.h"

namespace quellmoor_test {

// A new-form join record: name, trees, class, id, an empty inventory, the
// skill bonuses when the rules read them (pairs of skill and points; the
// count written may be overridden to build a lying record), and 14 challenge
// modes, all off.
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

// A player standing at the place in the game's table, joined from the record
// read from its start; null when the table is full or the record refused.
inline Player* addJoinedPlayer(PackedData& record, const Position& place)
{
    record.rewind();
    auto* player = new Player;
    player->setPosition(place);
    player->setGridPosition(place);
    if (Game::instance()->addEntity(player, false, false) == -1) {
        delete player;
        return nullptr;
    }
    if (!player->readJoinData(record))
        return nullptr;
    return player;
}

}  // namespace quellmoor_test
