#pragma once
// An item as the server holds it: the shared item with the running game,
// what using it does, its durability and repair, the skills it carries, and
// what it adds to and how it reacts in its wearer's fights.

#include "foundation/SafePtr.h"
#include "items/ItemBase.h"

class DamageList;
class Entity;
class Event;
class Sentient;
class Skill;

class Item : public ItemBase {
public:
    Item() = default;
    ~Item() override;

    GameBase* getGame() const override;
    int getWorldDifficulty() const override;
    // The definition's checks and rolls, then the skills it names.
    bool validate() override;

    // A new item of the entry with its spreads and durability rolled; null
    // (nothing made) for no entry or a definition the item cannot use.
    static Item* createFromEntry(DatabaseEntry* entry);
    // (Re)makes the use, hit and when-hit skills the item and its modifiers
    // name; run again once modifiers were applied.
    void buildSkills();

    // The game's price multiplier of food, of drink, or of every other item.
    float getPriceMult() const override;

    // ---- Using ----
    // One use by user (caller: who asked); true when a single item was used up.
    bool use(Sentient* user, Sentient* caller);
    void startIdentify(Sentient* user);
    void moveToPack(Sentient* user);
    void equipFromBag(Sentient* user);
    // A guard item's monster comes to the user's side as a pet follower.
    Entity* summonGuard(Sentient* user);

    // The item's pickup line with its plain name, to the player (when it has one).
    void sendPickupText(Entity* player) const;

    // ---- Durability ----
    // Only while the rules use durability; the durability left.
    int damageDurability(int amount, Sentient* owner);
    void repair(Sentient* owner);

    // ---- Worn in combat ----
    void addDamageTo(int kind, DamageList& list) const;
    void addStatContribution(int stat, int& value, int phase) const;
    bool applySetBonus(StatusEffectBase* effect, Sentient* wearer);
    bool applySetBonuses(Sentient* wearer);
    void wearOnHit(Sentient* owner, Entity* target);
    bool wearsOnAvoid(AvoidanceKind kind) const;
    void wearOnAvoid(Sentient* owner, AvoidanceKind kind);
    // flags: bit 0, 1 and 3 are the special hits that wear harder.
    void wearWhenHit(Sentient* owner, uint32_t specialFlags);
    void onOwnerEvent(Event* event, Sentient* owner);
    // The multiplier against a monster of an enemy or friend archetype; 0 otherwise.
    float getTypeDamageMult(const Entity* target) const;

    // ---- Lying in the world ----
    // The ground entity that shows the item while it lies; null otherwise.
    SafePtr<Entity> ground;

    Skill* getOnUseSkill() const { return onUseSkillObject; }
    Skill* getOnHitSkill() const { return onHitSkillObject; }
    Skill* getWhenHitSkill() const { return whenHitSkillObject; }

private:
    void deleteSkills();
    // A durability draw with the chance.
    void wearWithChance(Sentient* owner, float chance);
    // An ego weapon's chance to grow with a kill, and the growth.
    void tryEgoLevelUp(Sentient* owner, Entity* killer, Entity* victim, bool direct, int skillId);

    Skill* onUseSkillObject = nullptr;
    Skill* onHitSkillObject = nullptr;
    Skill* whenHitSkillObject = nullptr;
};
