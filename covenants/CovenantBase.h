#pragma once
// The shared base of covenants on the server and the client. Least form: the
// names and colour the game rules' texts show; covenants fill in the rest.

#include "foundation/ColorSystem.h"
#include "foundation/String.h"

class CovenantBase {
public:
    CovenantBase() = default;
    virtual ~CovenantBase() = default;

    // The colour of its covenant definition; White (0) without one.
    ColorType getColor() const { return color; }
    // A translation key for computer-run covenants.
    const String& getName() const { return name; }
    const String& getShortName() const { return shortName; }
    virtual bool playerControlled() const { return isPlayerControlled; }

    ColorType color = ColorType::White;
    String name;
    String shortName;
    bool isPlayerControlled = false;
};
