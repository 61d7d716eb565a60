#pragma once
// The parts of widget text sources that are rules of their own, apart from
// the state they read: the colour of a level difference, the bag fill text,
// the score-bonus text and the new-character summary.

#include "foundation/ColorSystem.h"
#include "foundation/String.h"

class CharacterClass;

namespace UITextSources {

// The colour of an entity's level shown against the player's: d is the
// entity's level minus the player's.
ColorType levelDifferenceColor(int d);
// "items/slots", red above nine tenths full.
String bagCapacityText(int items, int slots);
// The class's power sources, one key for each gain above 0: "%s %.1f" of the
// power's name and the gain; empty without a class or gains.
String powerSourcesText(const CharacterClass* characterClass);
// "$$NoScoreBonus$$" for a multiplier of exactly 1, else "+N%".
String scoreBonusText(float multiplier);
// "+N%" even for a multiplier of 1.
String percentBonusText(float multiplier);

}
