#pragma once
// A covenant's influence, kept in four parts by where it came from. Every
// addition keeps the total at or below the game's MaxInfluence; subtractions
// have no floor, so a part may go negative.

#include <cstdint>

#include "covenants/CovenantBase.h"

class CovenantInfluence {
public:
    CovenantInfluence() = default;

    void clear();
    int getTotal() const;
    int getPart(CovenantInfluenceComponent part) const;
    // Capped so that neither the total nor the part passes MaxInfluence.
    void add(CovenantInfluenceComponent part, int amount);
    void subtract(CovenantInfluenceComponent part, int amount);
    // Out of this Transferred part, into the receiver's (capped there; what
    // the cap cuts off is lost).
    void transferTo(CovenantInfluence& receiver, int amount);
    void addAdventure(int amount, float factor);
    void addWorld(int amount, float factor);
    // The Competition gain for destroying a covenant: its Adventure,
    // Competition and World parts scaled. Answers the amount asked for,
    // which the cap may cut.
    int addCompetition(const CovenantInfluence& destroyed, float factor);

private:
    int32_t parts[covenantInfluenceComponentCount] = {};
};
