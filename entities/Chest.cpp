/*
 * Builds the world's containers (closed chests, bodies, statues, gifts), rolls their random
 * traits, picks their pose over time and moves their state to clients and saves. The creators go
 * through build, which sets the definition and level, rolls the traits, finds a spot and starts an
 * animation; addOrDelete then registers the result or destroys it. think works from the closed,
 * broken, breakable and usable flags. A chest owns its trap, its decoy trap and the items in its
 * list, and deletes them when it dies.
 */
#include "entities/Chest.h"

#include <algorithm>
#include <cmath>

#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/NameGenerator.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// Rings searched around the asked position for a free spot.
constexpr int freeSpotRings = 4;

// A chance of zero or below fails without drawing a random number. With 0.25, a draw between 0 and
// 1 passes about one time in four.
bool passes(float chance)
{
    return chance > 0.0f && Random::getFloat(1.0f) < chance;
}

// Answers null when there is no database or the name is empty. Callers hand the result straight to
// build, which turns a null entry into a null chest.
DatabaseEntry* findEntry(const String& name)
{
    Database* database = Database::instance();
    return database && !name.empty() ? database->getEntry(name) : nullptr;
}

int levelDifficulty(int levelIndex)
{
    ServerContext* server = ServerContext::running();
    WorldAccess* world = &server->world();
    return world ? world->getLevelDifficulty(levelIndex) : 1;
}

bool trapsAllowed(int levelIndex)
{
    // Without a world of areas (a bare game) every level allows traps.
    const WorldAccess* world = ServerContext::runningWorld();
    return !world->hasAreas() || world->areTrapsAllowed(levelIndex);
}

bool isSecretLevel(int levelIndex)
{
    const WorldAccess* world = ServerContext::runningWorld();
    // Where the world has no areas no level counts as secret, the reverse of the trap rule above,
    // where a missing area list permits everything.
    return world->hasAreas() && world->isSecretLevel(levelIndex);
}

// The groups whose items a dead town person leaves in the body; the bag
// groups before the groups that hold the bags, so that taking a bag never
// cuts off items still inside it.
constexpr InventoryGroupIndex carriedGroups[] = {
    InventoryGroupIndex::Bag1,     InventoryGroupIndex::Bag2,     InventoryGroupIndex::Bag3,
    InventoryGroupIndex::Bag4,     InventoryGroupIndex::LootBag1, InventoryGroupIndex::LootBag2,
    InventoryGroupIndex::LootBag3, InventoryGroupIndex::LootBag4, InventoryGroupIndex::LootBag5,
    InventoryGroupIndex::LootBag6, InventoryGroupIndex::LootBag7, InventoryGroupIndex::LootBag8,
    InventoryGroupIndex::Main,     InventoryGroupIndex::Loot,
};

}  // namespace

Chest::Chest()
{
    level = 1;
}

// The traps and the listed items belong to the chest, so anything that moves an item elsewhere has
// to take it out of the list first, or it is deleted here.
Chest::~Chest()
{
    delete trap;
    trap = nullptr;
    delete decoyTrap;
    decoyTrap = nullptr;
    deleteItems();
}

void Chest::deleteItems()
{
    for (Item* item : items)
        delete item;
    // The pointers are dangling after the loop. Clearing them lets readWorldData call this on a
    // live chest and refill the list.
    items.clear();
}

// ---------------------------------------------------------------- creators

bool Chest::placeAt(const Position& place, bool findFreeSpot)
{
    ServerContext* server = ServerContext::running();
    Position spot = place;
    // When the search around the place finds nothing, the spot goes back to the asked position,
    // whatever the failed search left in it. The chest then stands there even if the place is
    // taken.
    if (findFreeSpot &&
        !server->spatial.findFreePosition(place, freeSpotRings, spot, this, false, false, true, getCollisionMask()))
        spot = place;
    setPosition(spot);
    setGridPosition(spot);
    return true;
}

namespace {

// Adds the chest to the Game; deletes it and answers null when no slot is free.
Chest* addOrDelete(Chest* chest)
{
    ServerContext* server = ServerContext::running();
    // An index of -1 is the refusal. A null chest, as build gives for a missing entry, takes the
    // same path, since deleting null does nothing.
    if (!chest || server->addEntity(chest, false, true) == -1) {
        delete chest;
        return nullptr;
    }
    return chest;
}

// The statue, named chest and gift: facing south-east, named by the key and
// the name it is given.
Chest* addOrDelete(Chest* chest, const String& nameKey, const String& shownName)
{
    // The name is set after build, so it replaces any random name rolled there, and before the
    // chest is added, so the chest enters the game already named.
    if (chest) {
        chest->setFacing(int(SimpleDirection::SouthEast));
        chest->name = LocSystem::buildKey(nameKey, "%s", shownName.c_str());
    }
    return addOrDelete(chest);
}

}  // namespace

// Shared first half of the creators: it returns a chest that is not yet in the game and that the
// caller must pass to addOrDelete. Null entry gives null.
Chest* Chest::build(DatabaseEntry* entry, int levelValue, const Position& position, bool findFreeSpot,
                    const char* animation)
{
    if (!entry)
        return nullptr;
    auto* chest = new Chest;
    chest->setEntry(entry);
    // The level must be set before initForLevel, because createTrap and createDecoyTrap pick their
    // trap entries by it.
    chest->setLevel(levelValue);
    chest->setPosition(position);
    chest->initForLevel(position.level);
    chest->placeAt(position, findFreeSpot);
    // This pose lasts only until think first runs, which chooses one from the chest's flags.
    chest->playAnimation(animation, AnimationPriority::Idle, AnimationPlayMode::Loop, false, false);
    return chest;
}

Chest* Chest::create(DatabaseEntry* entry, const Position& position, int levelValue, bool findFreeSpot)
{
    return addOrDelete(build(entry, levelValue, position, findFreeSpot, "closed"));
}

Chest* Chest::createDeadBody(Actor* actor, const Position& position, bool findFreeSpot)
{
    if (!actor || !actor->isNpcActor())
        return nullptr;
    DatabaseEntry* entry = findEntry(actor->isMale() ? "ChestDeadBodyUniqueMale" : "ChestDeadBodyUniqueFemale");
    Chest* chest = build(entry, levelDifficulty(position.level), position, findFreeSpot, "closed");
    if (!chest)
        return nullptr;
    // build has already rolled the usual traits, so scale, model, facing and name from the person
    // are laid over its results.
    chest->scale = actor->scale;
    // The body wears the person's model, whose own closed pose starts again.
    chest->setModel(actor->getModelFile());
    chest->playAnimation("closed", AnimationPriority::Idle, AnimationPlayMode::Loop, false, false);
    chest->setFacing(actor->getFacing());
    chest->name = LocSystem::buildKey("DeadBodyName", "%s", actor->getName().c_str());
    // What the person carried now lies in the body.
    if (InventoryBase* inventory = actor->getInventory()) {
        for (InventoryGroupIndex group : carriedGroups) {
            const int g = int(group);
            for (int s = 0; s < inventory->getNumSlots(g); ++s) {
                // The cast gives null for an empty slot or for something that is not an Item, and
                // both are passed over.
                auto* item = dynamic_cast<Item*>(inventory->getItem(g, s));
                // What a full body cannot hold stays with the person.
                if (!item || chest->isFull())
                    continue;
                // Removing comes before adding, so the item is never held by the person and the
                // body at once. Both would otherwise claim it.
                inventory->removeItem(g, s);
                chest->addItem(item);
            }
        }
    }
    return addOrDelete(chest);
}

Chest* Chest::createStatue(Player* player, const Position& position, bool findFreeSpot)
{
    if (!player)
        return nullptr;
    DatabaseEntry* entry = findEntry(player->isMale() ? "ChestStatueMale" : "ChestStatueFemale");
    // A statue is built at level 1 whatever the player's level, and starts in the idle pose
    // instead of the closed one.
    return addOrDelete(build(entry, 1, position, findFreeSpot, "idle"), "PlayerStatueName", player->name);
}

Chest* Chest::createNamedChest(const String& displayName, const String& entryName, const String& nameKey,
                               int levelValue, const Position& position, bool findFreeSpot)
{
    return addOrDelete(build(findEntry(entryName), levelValue, position, findFreeSpot, "closed"), nameKey, displayName);
}

Chest* Chest::createPersonalGift(Actor* giver, const Position& position, bool findFreeSpot)
{
    if (!giver || !giver->isNpcActor())
        return nullptr;
    // The gift takes the giver's own level, not the difficulty of the place where it appears;
    // setLevel still caps it.
    return addOrDelete(build(findEntry("ChestPersonalGift"), giver->getStat(CharacterStat::Level), position,
                             findFreeSpot, "closed"),
                       "PersonalGiftChestName", giver->getName());
}

// ---------------------------------------------------------------- definition

void Chest::load(DatabaseEntry* entry)
{
    Entity::load(entry);
    if (!entry)
        return;
    // The definition's keys, one row each, read in order. An absent key reads
    // as 0: a definition without ItemChance gives no loot.
    using C = Chest;
    // The table is built once, on the first load, and shared by every chest after that. The rows
    // must therefore hold no state of a single chest; they name members or take the chest as an
    // argument.
    static const Array<KeyRow<C>> rows = [] {
        Array<KeyRow<C>> r;
        auto add = [&r](KeyRow<C> row) { r.push_back(row); };
        add({"ItemChance", &C::itemChance});
        add({"TrapChance", &C::trapChance});
        add({"HazardChance", &C::hazardChance});
        add({"MinItems", &C::minItems});
        add({"MaxItems", &C::maxItems});
        add({"IncreasedMagicChance", &C::increasedMagicChance});
        add({"ExtraMoney", &C::extraMoney});
        add({"SecretLevelChance", &C::secretLevelChance});
        add({"AnyDirection", &C::anyDirection});
        add({"TimedAction", &key_table::readNamed<C, &C::timedAction, &timedActionFromName>});
        // These only switch on what the entity keys may have set.
        add({"CanAttack", +[](C& chest, const DatabaseEntry& e, const String& k) {
                 if (e.getBool(k))
                     chest.breakable = true;
             }});
        add({"UsableObject", +[](C& chest, const DatabaseEntry& e, const String& k) {
                 if (e.getBool(k))
                     chest.usable = true;
             }});
        add({"FadeTime", &C::fadeTime});
        add({"CollectDist", &C::collectDist});
        add({"RequiresKey", &C::requiredKey});
        add({"MinHealth", &C::healthPerPointMin});
        add({"MaxHealth", &C::healthPerPointMax});
        add({"DamageNoiseRange", &C::damageNoiseRange});
        add({"Save", &C::save});
        add({"NoLootIfTrap", &C::noLootIfTrap});
        add({"BasicKeyChance", &C::basicKeyChance});
        add({"GoldOnly", &C::goldOnly});
        add({"WeaponOnly", &C::weaponOnly});
        add({"ArmorOnly", &C::armorOnly});
        add({"FoodOnly", &C::foodOnly});
        add({"ChanceToStartBroken", &C::chanceToStartBroken});
        add({"HitDurabilityMult", &C::hitDurabilityMult});
        add({"OpenTime", &C::openTime});
        add({"ReputationChange", &C::reputationChange});
        add({"AtLeastOneOrAboveRarity", +[](C& chest, const DatabaseEntry& e, const String& k) {
                 const String& rarity = e.getString(k);
                 // An empty rarity is mapped to Normal here and not passed to the name lookup.
                 chest.atLeastOneOrAboveRarity = rarity.empty() ? ItemRarity::Normal : itemRarityFromName(rarity);
             }});
        add({"ChestItemBreakChance", &C::chestItemBreakChance});
        add({"QuestLocked", &C::questLocked});
        return r;
    }();
    readKeyTable(*this, *entry, rows);
    // Derived from the four flags, so it has to come after the table is read. One set flag is
    // enough.
    restricted = goldOnly || weaponOnly || armorOnly || foodOnly;
}

void Chest::setLevel(int value)
{
    GameRules* rules = GameRules::instance();
    // Only the upper end is limited: with a MaxLevel of 100, a value of 120 becomes 100, while a
    // low value passes unchanged.
    level = std::min(value, int(rules->MaxLevel));
}

int Chest::getStat(CharacterStat stat)
{
    // Skill1 is how code asking for a stat gets the chest's level; every other stat reads as 0.
    return stat == CharacterStat::Skill1 ? level : 0;
}

float Chest::getItemChance() const
{
    // Only the real trap cancels the loot. A decoy leaves the chance as it is.
    return noLootIfTrap && trap ? 0.0f : itemChance;
}

// Rolls everything random about a new chest: trap or hazard, secret way, facing, health, lock and
// name. Definition and level must already be set.
void Chest::initForLevel(int levelNumber)
{
    ServerContext* server = ServerContext::running();
    const bool allowed = trapsAllowed(levelNumber);
    const float t = server->tuning.getModifiedNumber(ModifiedNumberType::ObjectTraps, trapChance);
    // The hazard is tried only when this test fails, which includes levels where traps are not
    // allowed. If the roll passes but createTrap ends without a trap, no hazard is rolled either.
    if (t > 0.0f && passes(t) && allowed)
        createTrap();
    else if (hazardChance > 0.0f && passes(hazardChance))
        rollHazard();
    // The decoy exists whether or not a real trap was rolled, so a trap
    // chance on the definition is all a careless eye can tell.
    if (trapChance > 0.0f && allowed)
        createDecoyTrap();
    if (!isSecretLevel(levelNumber) && secretLevelChance > 0.0f && passes(secretLevelChance))
        leadsToSecretLevel = true;

    DatabaseEntry* entry = getEntry();
    if (anyDirection) {
        setFacing(Random::getInt(8));
    } else {
        Array<String> directions;
        // A definition may list several directions, and one is picked at random. Without a list,
        // South comes up about 33% of the time, and the remaining 67% is split evenly between
        // SouthWest and West, about 33.5% each.
        if (entry)
            entry->getValues("InitDirection", directions);
        if (!directions.empty())
            setFacing(int(simpleDirectionNames().nameToNum(directions[size_t(Random::getInt(directions.count()))])));
        else if (Random::getFloat(1.0f) < 0.33f)
            setFacing(int(SimpleDirection::South));
        else
            setFacing(int(Random::getFloat(1.0f) < 0.5f ? SimpleDirection::SouthWest : SimpleDirection::West));
    }

    if (breakable) {
        const int d = levelDifficulty(levelNumber);
        const int low = timesDifficulty(d, healthPerPointMin);
        // Keeps the range in order when the maximum is below the minimum: 12 and 8 become 12 to
        // 12. The floor of 1 on the next line stops a breakable chest from starting with no
        // health.
        const int high = std::max(low, timesDifficulty(d, healthPerPointMax));
        const int value = std::max(1, Random::getIntRange(low, high));
        maxHealth = value;
        health = value;
    }

    const float k = server->tuning.getModifiedNumber(ModifiedNumberType::Locks, basicKeyChance);
    // A passed roll replaces a key the definition asked for; a failed one leaves it in place.
    if (k > 0.0f && passes(k))
        requiredKey = basicKeyName;
    rollRandomName();
}

void Chest::createTrap()
{
    if (trap)
        return;
    SpawnSystem* spawn = SpawnSystem::instance();
    trap = Trap::create(this, spawn ? spawn->pickTrapEntry(level) : nullptr, false);
    // The pick may be a trap that does not belong on objects. It is dropped, and the chest stays
    // without a real trap.
    if (trap && !trap->isAllowedOnObjects()) {
        delete trap;
        trap = nullptr;
    }
}

void Chest::createDecoyTrap()
{
    if (decoyTrap)
        return;
    SpawnSystem* spawn = SpawnSystem::instance();
    decoyTrap = Trap::create(this, spawn ? spawn->pickTrapEntry(level) : nullptr, false);
}

void Chest::rollHazard()
{
    DatabaseEntry* entry = getEntry();
    if (!entry)
        return;
    Array<String> names;
    Array<float> weights;
    entry->getValues("HazardType", names);
    entry->getFloatValues("HazardTypeChance", weights);
    // Names and weights are matched by position. If there are three weights but two names, index 2
    // has no name and the check below leaves the chest without a hazard.
    const int index = Random::pickWeighted(weights);
    if (index < 0 || index >= names.count())
        return;
    hazards.add(names[size_t(index)], this);
    // getItemChance looks only at the trap, so for a hazard the loot has to be cancelled by
    // clearing the chance itself.
    if (noLootIfTrap)
        itemChance = 0.0f;
}

void Chest::rollRandomName()
{
    DatabaseEntry* entry = getEntry();
    NameGenerator* names = NameGenerator::instance();
    if (!entry || !names)
        return;
    const String& prefix = entry->getString("RandomNamePrefixFile");
    const String& suffix = entry->getString("RandomNameSuffixFile");
    // Both name parts are needed; with either missing, the chest keeps the name it has.
    if (prefix.empty() || suffix.empty())
        return;
    name = names->generateMonsterName(prefix, suffix, Random::next(0), true);
}

// ---------------------------------------------------------------- time

void Chest::think(float seconds)
{
    Entity::think(seconds);
    String wanted;
    AnimationPriority priority = AnimationPriority::Idle;
    // Broken wins over the other states. A breakable object that cannot be used has no open or
    // closed look and stays idle.
    if (broken) {
        wanted = "broken";
        priority = AnimationPriority::Dead;
    } else if (breakable && !usable) {
        wanted = "idle";
    } else {
        wanted = closed ? "closed" : "open";
    }
    const bool started = playAnimation(wanted, priority, AnimationPlayMode::Loop, false, false);
    // standing remembers the last pose, so the fade is decided once, on the tick the pose changes,
    // and not restarted on each later tick.
    if (wanted != standing) {
        const bool fades = (wanted == "broken" || wanted == "open") && started && fadeTime > 0.0f;
        standing = wanted;
        if (fades)
            fadeAndRemove(fadeTime);
    }

    // Rolled on the first think of a breakable chest and then zeroed, so it happens once. The hit
    // equals the full current health and has no attacker. The pose was chosen earlier in this
    // tick, so a change shows on the next one.
    if (breakable && chanceToStartBroken > 0.0f) {
        if (passes(chanceToStartBroken)) {
            takeHit(Hit{.amount = health});
            handleBeingAttacked(nullptr);
        }
        chanceToStartBroken = 0.0f;
    }
}

// ---------------------------------------------------------------- clients and the world file

void Chest::writeKindData(PackedData& stream, Entity* viewer)
{
    GameRules* rules = GameRules::instance();
    // Without a viewer each stat counts as 0, so the chances below are still computed.
    auto statOf = [viewer](CharacterStat stat) { return viewer ? viewer->getStat(stat) : 0; };
    const int trapLevel = trap ? level : levelDifficulty(position.level);
    stream.writeBool(closed && usable && !broken);
    stream.writeString(name);
    stream.writeBool(isLocked());
    stream.writeFloat(!isLocked() ? 1.0f
                                  : rules->getLockPickChance(getLockLevel(), statOf(CharacterStat::LockPicking)));
    // A decoy alone is enough to send a real perception chance; 1.0 goes out only when the chest
    // has neither trap nor decoy.
    stream.writeFloat(!trap && !decoyTrap ? 1.0f
                                          : rules->getPerceptionChance(trapLevel, statOf(CharacterStat::Perception)));
    stream.writeInt(Trap::getShownEntryId(trap, decoyTrap, viewer));
    stream.writeFloat(GameRules::getDisarmTrapChance(trapLevel, statOf(CharacterStat::DisarmTrap)));
}

bool Chest::shouldSave() const
{
    // Open or broken chests are not saved, which is why writeWorldData records neither state.
    return Entity::shouldSave() && closed && !broken;
}

// Count, items, key, name: readWorldData takes them back in this same order, so a change here
// needs the same change there.
void Chest::writeWorldData(PackedData& stream)
{
    stream.writeInt(items.count());
    for (const Item* item : items)
        item->write(stream, true);
    stream.writeString(requiredKey);
    stream.writeString(name);
}

void Chest::readWorldData(int version, PackedData& stream)
{
    deleteItems();
    // The count is checked before anything is allocated. At least one byte per item is assumed, so
    // with 80 bits left a count of 11 is refused. A refused record leaves the chest empty, with
    // its key and name untouched.
    const int count = stream.readInt();
    // A count above what a chest holds, or than the record can carry, is refused.
    if (count < 0 || count > maxHeldItems || count > stream.getBitsLeft() / 8) {
        stream.setReadError();
        return;
    }
    for (int i = 0; i < count && !stream.hasReadError(); ++i) {
        auto* item = new Item;
        if (item->read(stream, true, version))
            items.push_back(item);
        else
            delete item;
    }
    requiredKey = stream.readString();
    name = stream.readString();
    // A restored chest was saved unbroken, and clearing the chance keeps think from rolling again
    // and breaking it after loading.
    chanceToStartBroken = 0.0f;
}
