#pragma once
// The text of a status effect for the player: its duration and time left,
// the designer's description and, when there is none or the rules ask for
// details, one line per effect value. Numbers of any level come from the
// effect at level 1 and its per-level object. The text is translation
// placeholders and literal text; it is translated where it is shown. Shared
// by the server and the client.

#include "foundation/String.h"

class CharacterClass;
class StatusEffectBase;

// The lines of the effect at level L (the per-level object may be null);
// the reference level R is the level the strength rule measures against.
String buildStatusEffectDescription(const StatusEffectBase& effect, const StatusEffectBase* perLevel, int level,
                                    int referenceLevel, const CharacterClass* characterClass);
// The effect as it stands: level 1, reference level 0.
String getStatusEffectDescription(const StatusEffectBase& effect, const CharacterClass* characterClass);
