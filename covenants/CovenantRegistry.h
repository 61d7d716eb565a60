#pragma once
// The world's covenants: only appended, each keeps its slot (and so its
// index) until a reset deletes them all, and a destroyed one stays in the
// list marked destroyed, so the tick never meets an empty slot. The pair
// operations keep both sides of a relationship equal.

#include <cstdint>

#include "foundation/Containers.h"

class Covenant;
class Time;
struct TradeOffer;
enum class CovenantTreaty : int;

class CovenantRegistry {
public:
    CovenantRegistry() = default;
    ~CovenantRegistry() { clear(); }
    CovenantRegistry(const CovenantRegistry&) = delete;
    CovenantRegistry& operator=(const CovenantRegistry&) = delete;

    // Takes ownership; refused (and left to the caller) once the list is full.
    void add(Covenant* covenant);
    void clear();
    // Takes the covenant out of the list without deleting it (the caller owns
    // it again); the indices after it close up, so only just before a reset.
    bool release(Covenant* covenant);
    // Null outside the list; inline, since every pair of the diplomacy turn asks it.
    Covenant* get(int index) const { return uint32_t(index) < uint32_t(list.size()) ? list[size_t(index)] : nullptr; }
    int count() const { return list.count(); }
    const Array<Covenant*>& all() const { return list; }
    void think(float dt);
    // The strongest covenant not destroyed; null when none.
    Covenant* strongest() const;
    // Both sides take the treaty; a war where a raid is planned is the raid.
    void setTreaty(int a, int b, CovenantTreaty treaty, bool forced, const Time& now);
    void makePeaceWithAll(int index);
    void clearTradeRoutesOf(int index);
    void townDestroyed(Covenant* destroyed, Covenant* destroyer);

private:
    Array<Covenant*> list;
};
