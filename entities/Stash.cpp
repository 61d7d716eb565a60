// Stashes: creation, definition and the groups a player sees through them.

#include "entities/Stash.h"

#include "covenants/Covenant.h"
#include "entities/Sentient.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "game/ServerContext.h"
#include "rules/KeyTable.h"

namespace {

constexpr int lootGroup = int(InventoryGroupIndex::Loot);
constexpr int lastLootBag = int(InventoryGroupIndex::LootBag8);

}  // namespace

Stash* Stash::create(const String& entryName, const Position& place)
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !entryName.empty() ? database->getEntry(entryName) : nullptr;
    ServerContext* server = ServerContext::running();
    if (!entry)
        return nullptr;
    auto* stash = new Stash;
    stash->setEntry(entry);
    stash->setPosition(place);
    stash->setGridPosition(place);
    if (server->addEntity(stash, false, true) == -1) {
        delete stash;
        return nullptr;
    }
    return stash;
}

// clang-format off
Stash* Stash::cast(Entity* entity) { return dynamic_cast<Stash*>(entity); }
// clang-format on

void Stash::load(DatabaseEntry* entry)
{
    Entity::load(entry);
    if (!entry)
        return;
    // The definition's keys, one row each, read in order.
    using S = Stash;
    static const Array<KeyRow<S>> rows = [] {
        Array<KeyRow<S>> r;
        auto add = [&r](KeyRow<S> row) { r.push_back(row); };
        add({"PlayerStash", &S::playerStash, true});
        add({"SharedStash", &S::sharedStash, true});
        return r;
    }();
    readKeyTable(*this, *entry, rows);
}

int Stash::mapGroup(int group) const
{
    if (group < lootGroup || group > lastLootBag)
        return -1;
    return (sharedStash ? sharedStashGroup : playerStashGroup) + (group - lootGroup);
}

InventoryBase* Stash::getContainer(int group, Sentient* player) const
{
    if (!player || mapGroup(group) == -1)
        return nullptr;
    if (playerStash || sharedStash)
        return player->getInventory();
    // Any other stash is the covenant's own: a player's covenant keeps it in
    // its inventory, a computer-run one lets no player into it.
    Covenant* covenant = player->getCovenant();
    return covenant && covenant->playerControlled() ? covenant->inventory : nullptr;
}
