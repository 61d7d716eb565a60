#pragma once
// One rule change of a world, read from a WorldModifier definition: it scales
// or shifts the world's named quantities, makes some monsters and monster
// enhancements more likely, changes prices and keeps some town people away at
// the start. A new world draws a random set and adds the player's choices;
// the Game keeps the active list and applies each modifier once.

#include "foundation/Containers.h"
#include "foundation/SafePtr.h"
#include "foundation/String.h"
#include "game/ModifiedNumbers.h"
#include "rules/GameEnums.h"

class DatabaseEntry;
class PackedData;

class WorldModifier : public SafeClass {
public:
    // A modifier holding the entry's keys; null for a null entry.
    static WorldModifier* createFromEntry(DatabaseEntry* entry);
    static WorldModifier* createFromName(const String& name);
    ~WorldModifier() override = default;

    void load(DatabaseEntry* entry) override;
    DatabaseEntry* getEntry() const { return entry; }
    const String& getEntryName() const;
    // Multiplier bonus first, then the additive change.
    float applyToNumber(ModifiedNumberType type, float value) const;
    const Array<ModifiedNumber>& getNumbers() const { return numbers; }
    // The chance of an activity scaled by every listed activity that is the
    // asked one or derives from it, in list order.
    float applyToActivityChance(const DatabaseEntry* activity, float chance) const;
    bool disallowsNpcType(NpcType type) const;
    bool isCompatibleWith(const WorldModifier& other) const;
    bool isAllowed(const Array<WorldModifier*>& active, int level) const;
    static bool canAdd(const String& name, const Array<WorldModifier*>& active, int level);
    // The random set of a new world: the list is emptied first and never applied here.
    static void chooseModifiers(Array<WorldModifier*>& active, int level);

    // The world file form: a count, then each modifier's entry name. Reading
    // appends a modifier per name that names a world modifier, within its
    // copies and the list's bound; other names are skipped.
    static void writeList(const Array<WorldModifier*>& active, PackedData& stream);
    static void readList(Array<WorldModifier*>& active, PackedData& stream);
    // More active modifiers than any play makes; a file listing more is cut here.
    static constexpr int maxListed = 256;

    // Puts the modifier's effects on the running world, or takes them off.
    void apply();
    void remove();

    bool isSecret() const { return secret; }
    float getFoodPriceMult() const { return foodPriceMult; }
    float getDrinkPriceMult() const { return drinkPriceMult; }
    float getItemPriceMult() const { return itemPriceMult; }

private:
    WorldModifier() = default;
    void changeMonsterChances(bool add);
    // Every level's chest, trap and object chances of the listed entries,
    // multiplied on apply and divided again on remove.
    void changeObjectChances(bool add);

    DatabaseEntry* entry = nullptr;
    int maxCopiesOfSelf = 0;
    Array<String> incompatibleModifiers;
    int minPlayerLevel = 0;
    int numModifiersChange = 0;
    Array<ModifiedNumber> numbers;
    Array<DatabaseEntry*> activities;
    Array<float> activityChanceMults;
    Array<String> questTypes;
    Array<float> questExtraChances;
    Array<String> eventTypes;
    Array<float> eventExtraChances;
    Array<String> monsterArchetypes;
    Array<float> monsterChanceMults;
    Array<String> enhancementTypes;
    Array<float> enhancementChanceMults;
    Array<String> objectTypes;
    Array<float> objectChanceMults;
    bool secret = false;
    float foodPriceMult = 0.0f;
    float drinkPriceMult = 0.0f;
    float itemPriceMult = 0.0f;
    Array<NpcType> disallowedNpcTypes;
};
