#pragma once
// The questions the server's folders ask about the players in the world:
// how many, which, the closest to a place, their levels; and a key's copies
// handed to the others. The Game keeps the
// list (a slot per joined player, empty once it left) and these read it as
// it stands.

#include "foundation/Containers.h"
#include "foundation/Position.h"

class Entity;
class InventoryBase;
class Item;
class ItemBase;

class PresentPlayers {
public:
    explicit PresentPlayers(const Array<Entity*>& players) : list(players) {}
    PresentPlayers(const PresentPlayers&) = delete;
    PresentPlayers& operator=(const PresentPlayers&) = delete;

    // Players present; slots, some of them empty; the player of a slot or null.
    int count() const;
    int slotCount() const { return list.count(); }
    Entity* get(int slot) const;
    void collect(Array<Entity*>& out) const;
    // A present player drawn evenly; null when none.
    Entity* random() const;
    // The lowest, the rounded mean and the highest level, leaving one player
    // out; all 0 without players. A null pointer skips that figure.
    void levels(int* minLevel, int* meanLevel, int* maxLevel, const Entity* excluded) const;
    // Whether some player has the entity selected.
    bool isAnyTargeting(const Entity* entity) const;
    // The first of the closest players; null when none.
    Entity* closest(const Position& place) const;
    // Whether some player stands within the distance of the place: the
    // closest one's test, answered by the first player found in range.
    bool isAnyWithin(const Position& place, float range) const;
    // A long way (10000) when no player is present.
    float distanceToClosest(const Position& place) const;
    // Within the rules' on-screen distance of the closest player.
    bool isOnScreen(const Position& place) const;

    // A key opens for everybody: every other present player gets a copy of
    // the item where a picked-up key goes; a copy that does not fit is deleted.
    void giveItemToOtherPlayers(Entity* from, const ItemBase* item) const;
    // A copy of a key placed where a picked-up key would go: the main group's
    // key places when the rules give some, else the first bag. False (and the
    // copy is deleted) when it does not fit.
    static bool placeKeyCopy(InventoryBase& into, Item* copy);

private:
    const Array<Entity*>& list;
};
