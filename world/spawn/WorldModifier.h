#pragma once
// One rule change of a world, read from a WorldModifier definition: it scales
// or shifts the world's named quantities, makes some monsters and monster
// enhancements more likely, changes prices and keeps some town people away at
// the start. A new world draws a random set and adds the player's choices;
// the Game keeps the active list and applies each modifier once.

#include "foundation/Containers.h"
#include "foundation/SafePtr.h"
#include "foundation/String.h"
#include "game/Game.h"
#include "rules/GameEnums.h"

class DatabaseEntry;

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
    bool disallowsNpcType(NpcType type) const;
    bool isCompatibleWith(const WorldModifier& other) const;
    bool isAllowed(const Array<WorldModifier*>& active, int level) const;
    static bool canAdd(const String& name, const Array<WorldModifier*>& active, int level);
    // The random set of a new world: the list is emptied first and never applied here.
    static void chooseModifiers(Array<WorldModifier*>& active, int level);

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
