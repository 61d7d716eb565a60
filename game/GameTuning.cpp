/*
 * Fills the Game's tuning from the "GameSystem" database entry: two chat chances go through a key
 * table, then the tuning numbers and the quest schedule read the same entry themselves, and the
 * behaviour stacks are built last. Without the entry it logs an error and changes none of them.
 */
#include "game/Game.h"

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"

void Game::loadGameSystem()
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database ? database->getEntry("GameSystem") : nullptr;
    if (!entry) {
        logError("GameSystem database entry not found!\n");
        return;
    }
    // The entry's keys, one row each, read in order.
    using G = Game;
    // Built once, on the first call; the handlers capture nothing and take the Game as an
    // argument.
    static const Array<KeyRow<G>> rows = [] {
        Array<KeyRow<G>> r;
        auto add = [&r](KeyRow<G> row) { r.push_back(row); };
        add({"DynamicChatChance", +[](G& game, const DatabaseEntry& e, const String& k) {
                 game.townChats.dynamicChatChance = e.getFloat(k, 0.0f);
             }});
        add({"RelationshipChatChance", +[](G& game, const DatabaseEntry& e, const String& k) {
                 game.townChats.relationshipChatChance = e.getFloat(k, 0.0f);
             }});
        return r;
    }();
    readKeyTable(*this, *entry, rows);
    tuning.read(*entry);
    questBoard.schedule.read(*entry);
    buildBehaviorStacks();
}
