/*
 * Answers questions about the joined players by walking a borrowed list of entity pointers in
 * which a slot may be null. No answer is kept between calls, so each one reflects the list at that
 * moment. The closest-player search also feeds the distance and on-screen tests, so those agree on
 * which player counts. The key methods go beyond reading: they make item copies and hand them to
 * other players' inventories.
 */
#include "game/PresentPlayers.h"

#include <cmath>

#include "entities/Entity.h"
#include "entities/Player.h"
#include "entities/Sentient.h"
#include "foundation/Random.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "rules/GameRules.h"

int PresentPlayers::count() const
{
    int n = 0;
    for (Entity* player : list)
        if (player)
            ++n;
    return n;
}

Entity* PresentPlayers::get(int slot) const
{
    return slot >= 0 && slot < list.count() ? list[size_t(slot)] : nullptr;
}

void PresentPlayers::collect(Array<Entity*>& out) const
{
    for (Entity* player : list)
        if (player)
            out.push_back(player);
}

Entity* PresentPlayers::random() const
{
    // The same draw as over the collected list, counted in place.
    int present = 0;
    for (Entity* player : list)
        present += player ? 1 : 0;
    int pick = Random::getInt(present, 0);
    if (pick < 0)
        return nullptr;
    // The pick counts down over present players only. With slots A, empty, B and a pick of 1, A
    // lowers it to 0, the empty slot is passed without lowering it, and B is returned.
    for (Entity* player : list)
        if (player && pick-- == 0)
            return player;
    return nullptr;
}

void PresentPlayers::levels(int* minLevel, int* meanLevel, int* maxLevel, const Entity* excluded) const
{
    int low = 100;
    int high = 0;
    int sum = 0;
    int n = 0;
    for (Entity* player : list) {
        if (!player || player == excluded)
            continue;
        int value = player->getStat(CharacterStat::Level);
        low = value < low ? value : low;
        high = value > high ? value : high;
        sum += value;
        ++n;
    }
    // Without this the starting value 100 would be reported as the lowest level when nobody was
    // counted.
    if (n == 0)
        low = high = 0;
    if (minLevel)
        *minLevel = low;
    if (maxLevel)
        *maxLevel = high;
    // Halves round up: levels 3 and 4 have the mean 3.5 and give 4.
    if (meanLevel)
        *meanLevel = n ? int(std::floor(float(sum) / float(n) + 0.5f)) : 0;
}

bool PresentPlayers::isAnyTargeting(const Entity* entity) const
{
    if (!entity)
        return false;
    for (Entity* player : list)
        if (const Sentient* sentient = Sentient::cast(player); sentient && sentient->getSelectedEntity() == entity)
            return true;
    return false;
}

Entity* PresentPlayers::closest(const Position& place) const
{
    Entity* found = nullptr;
    float best = 0.0f;
    for (Entity* player : list) {
        if (!player)
            continue;
        float distance = player->position.getDistanceTo(place);
        // The first present player is taken whatever its distance. Later ones must be strictly
        // nearer, so the earlier slot wins a tie.
        if (!found || distance < best) {
            found = player;
            best = distance;
        }
    }
    return found;
}

bool PresentPlayers::isAnyWithin(const Position& place, float range) const
{
    for (Entity* player : list)
        if (player && player->position.getDistanceTo(place) <= range)
            return true;
    return false;
}

float PresentPlayers::distanceToClosest(const Position& place) const
{
    Entity* found = closest(place);
    return found ? found->position.getDistanceTo(place) : 10000.0f;
}

bool PresentPlayers::isOnScreen(const Position& place) const
{
    GameRules* rules = GameRules::instance();
    return distanceToClosest(place) < rules->OnScreenDistance;
}

// Takes ownership of the copy either way: after false the pointer is dead and the caller must not
// touch it. A result of 0 from addItem means the item was placed.
bool PresentPlayers::placeKeyCopy(InventoryBase& into, Item* copy)
{
    const GameRules* rules = GameRules::instance();
    bool placed = false;
    if (rules->InventoryNumKeys > 0)
        placed = into.addItem(copy, int(InventoryGroupIndex::Main), rules->InventoryKeysStart,
                              rules->InventoryNumKeys) == 0;
    else
        placed = into.addItem(copy, int(InventoryGroupIndex::Bag1)) == 0;
    if (!placed)
        delete copy;
    return placed;
}

void PresentPlayers::giveItemToOtherPlayers(Entity* from, const ItemBase* item) const
{
    if (!item)
        return;
    for (int slot = 0; slot < slotCount(); ++slot) {
        Player* other = Player::cast(get(slot));
        InventoryBase* into = other && other != from ? other->getInventory() : nullptr;
        if (!into)
            continue;
        // Each receiver needs an Item of its own, since the inventory keeps the one it is given. A
        // copy that fails costs only this player its key, and the walk goes on.
        auto* copy = new Item;
        if (!copy->copyFrom(*item) || !copy->validate()) {
            delete copy;
            continue;
        }
        if (placeKeyCopy(*into, copy)) {
            copy->sendPickupText(other);
            other->inventoryChanged();
        }
    }
}
