#include "game/Game.h"

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"

namespace {

// "x y" or "x, y": two decimals; missing parts read 0.
Vector2 parsePair(const String& text)
{
    Array<String> parts;
    String current;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == ',') {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        parts.push_back(current);
    Vector2 result;
    if (parts.count() > 0)
        result.x = DatabaseEntry::toDecimal(parts[0]);
    if (parts.count() > 1)
        result.y = DatabaseEntry::toDecimal(parts[1]);
    return result;
}

}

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
    static const Array<KeyRow<G>> rows = [] {
        Array<KeyRow<G>> r;
        auto add = [&r](KeyRow<G> row) { r.push_back(row); };
        // Fractions of the level's size.
        add({"CovenantPosition", +[](G& game, const DatabaseEntry& e, const String& k) {
                 GameRules* rules = GameRules::instance();
                 float levelWidth = float(rules->LevelTileWidth) * rules->TileSize;
                 float levelHeight = float(rules->LevelTileHeight) * rules->TileSize;
                 Array<String> values;
                 e.getValues(k, values);
                 game.covenantPositions.clear();
                 game.numCovenantPositions = 0;
                 for (const String& value : values) {
                     Vector2 fraction = parsePair(value);
                     game.covenantPositions.push_back(
                         Position(0, Vector2(fraction.x * levelWidth, fraction.y * levelHeight)));
                 }
                 game.numCovenantPositions = game.covenantPositions.count();
             }});
        add({"PedestalOffset", +[](G& game, const DatabaseEntry& e, const String& k) {
                 Array<String> values;
                 e.getValues(k, values);
                 game.pedestalOffsets.clear();
                 for (const String& value : values)
                     game.pedestalOffsets.push_back(parsePair(value));
             }});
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

Position Game::takeCovenantPosition()
{
    // More covenants than positions: an invalid position, never an index of -1.
    if (numCovenantPositions <= 0 || numCovenantPositions > covenantPositions.count())
        return Position();
    int r = Random::getInt(numCovenantPositions);
    Position taken = covenantPositions[size_t(r)];
    std::swap(covenantPositions[size_t(r)], covenantPositions[size_t(numCovenantPositions - 1)]);
    --numCovenantPositions;
    return taken;
}
