/*
 * Turns database entries into sets of world modifiers and pushes their effects into the running
 * game. A modifier is filled from its entry by a key table, after which its paired lists are
 * checked for equal length. A set is either drawn at random by spawn chance, with limits on level,
 * copies and incompatibility, or rebuilt from names in a stream. The sets are arrays of owning raw
 * pointers. Some effects are queried as needed through the applyTo methods, while quest, monster,
 * object and price changes are written into shared server and world state by apply() and taken out
 * by remove(), so those two calls have to be paired on the same object.
 */
#include "world/spawn/WorldModifier.h"

#include <algorithm>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "rules/GameBase.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// The quantity names in ModifiedNumberType order; each key is a prefix plus one.
// clang-format off
const char* const modifiedNumberNames[modifiedNumberTypeCount] = {
    "WeatherFront", "MonsterIdleSound", "GroundTraps", "Quests", "Events", "TownAttack", "Gargoyles",
    "ObjectTraps", "Locks", "Money", "Chests", "Objects", "Lightning", "Tornado", "EntityLighting",
    "WorldLighting", "CursedItemTries", "QuestEventTime", "RespawnTime", "Experience", "Monsters",
    "MonsterRarity", "StartingQuests", "NpcKilledReputationChange", "QuestFailedReputationChange",
    "BaseAggressionRange", "NpcMoney", "BanishReputation", "AmbientCreatureChance", "PositiveReputationChange",
    "ReputationFight", "ActivityTime",
};
// clang-format on

// Paired lists of unequal length are both dropped: neither half can be trusted.
template <typename A, typename B>
void matchLists(Array<A>& first, Array<B>& second, const char* message, const String& entryName, bool developer)
{
    // The loops over these lists index both halves with one counter, so equal length is what keeps
    // them in bounds. Three types with two chances end as two empty lists, and the modifier simply
    // lacks that effect.
    if (first.count() == second.count())
        return;
    if (developer)
        logDeveloper(message, entryName.c_str());
    else
        logPrint(message, entryName.c_str());
    first.clear();
    second.clear();
}

// Guards both the multiplication in apply() and the division in remove(). A factor of 0 would wipe
// the shared price and could not be divided out again; a factor of 1 changes nothing.
bool changesPrice(float mult)
{
    return mult != 0.0f && mult != 1.0f;
}

}

// The caller owns the result. The type of the entry is not checked here, so readList() checks it
// before calling.
WorldModifier* WorldModifier::createFromEntry(DatabaseEntry* entry)
{
    if (!entry)
        return nullptr;
    auto* modifier = new WorldModifier;
    modifier->load(entry);
    return modifier;
}

WorldModifier* WorldModifier::createFromName(const String& name)
{
    Database* database = Database::instance();
    return database ? createFromEntry(database->getEntry(name)) : nullptr;
}

const String& WorldModifier::getEntryName() const
{
    // Static because the method returns a reference, which has to outlive the call even when there
    // is no entry.
    static const String none;
    return entry ? entry->getName() : none;
}

void WorldModifier::load(DatabaseEntry* from)
{
    entry = from;
    if (!entry)
        return;
    // The definition's keys, one row each, read in order.
    using W = WorldModifier;
    // Built once, on the first load, and shared by all modifiers: the rows hold member pointers
    // and captureless functions, never a particular object.
    static const Array<KeyRow<W>> rows = [] {
        Array<KeyRow<W>> r;
        auto add = [&r](KeyRow<W> row) { r.push_back(row); };
        add({"MaxCopiesOfSelf", &W::maxCopiesOfSelf});
        add({"IncompatibleModifier", &W::incompatibleModifiers});
        add({"MinPlayerLevel", &W::minPlayerLevel});
        add({"NumModifiersChange", &W::numModifiersChange});
        // The key followed by Mult or Change and each modified number's name.
        add({"ModifiedNumber", +[](W& modifier, const DatabaseEntry& e, const String& k) {
                 // Sized to the full enum before filling, so that applyToNumber() can index by
                 // type. For Money the two keys read are ModifiedNumberMultMoney and
                 // ModifiedNumberChangeMoney.
                 modifier.numbers.assign(size_t(modifiedNumberTypeCount), ModifiedNumber());
                 for (int i = 0; i < modifiedNumberTypeCount; ++i) {
                     modifier.numbers[size_t(i)].multBonus = e.getFloat(k + "Mult" + modifiedNumberNames[i]);
                     modifier.numbers[size_t(i)].change = e.getFloat(k + "Change" + modifiedNumberNames[i]);
                 }
             }});
        // A name that names no entry keeps its place, so the chances stay paired.
        add({"ModifiedActivityName", &W::activities, KeyKind::EntryListWithGaps});
        add({"ModifiedActivityChanceMult", &W::activityChanceMults});
        add({"MonsterArchetype", &W::monsterArchetypes});
        add({"MonsterChanceMult", &W::monsterChanceMults});
        add({"EnhancementType", &W::enhancementTypes});
        add({"EnhancementChanceMult", &W::enhancementChanceMults});
        add({"ObjectType", &W::objectTypes});
        add({"ObjectChanceMult", &W::objectChanceMults});
        add({"QuestType", &W::questTypes});
        add({"QuestExtraChance", &W::questExtraChances});
        add({"EventType", &W::eventTypes});
        add({"EventExtraChance", &W::eventExtraChances});
        add({"Secret", &W::secret});
        add({"FoodPriceMult", &W::foodPriceMult});
        add({"DrinkPriceMult", &W::drinkPriceMult});
        add({"ItemPriceMult", &W::itemPriceMult});
        add({"DisallowNpcTypeOnStart", +[](W& modifier, const DatabaseEntry& e, const String& k) {
                 Array<String> npcNames;
                 e.getValues(k, npcNames);
                 // Emptied first so that loading the same object again does not pile up
                 // duplicates.
                 modifier.disallowedNpcTypes.clear();
                 for (const String& npcName : npcNames)
                     modifier.disallowedNpcTypes.push_back(npcTypeNames().nameToNum(npcName, true));
             }});
        return r;
    }();
    // Has to come before the length checks below, which compare the lists this call fills.
    readKeyTable(*this, *entry, rows);
    // Each list pairs with its chances; a mismatch is reported and evened out.
    const String& name = entry->getName();
    matchLists(activities, activityChanceMults, "Activity name count doesn't match activity chance mult in %s\n", name,
               false);
    matchLists(monsterArchetypes, monsterChanceMults,
               "Mismatched MonsterArchetype and MonsterChanceMult list size in %s\n", name, true);
    matchLists(enhancementTypes, enhancementChanceMults,
               "Mismatched EnhancementType and EnhancementChanceMult list size in %s\n", name, true);
    matchLists(objectTypes, objectChanceMults, "Mismatched ObjectType and ObjectChanceMult list size in %s\n", name,
               true);
    matchLists(questTypes, questExtraChances, "Mismatched QuestType and QuestExtraChance list size in %s\n", name,
               true);
    matchLists(eventTypes, eventExtraChances, "Mismatched EventType and EventExtraChance list size in %s\n", name,
               true);
}

float WorldModifier::applyToNumber(ModifiedNumberType type, float value) const
{
    // The numbers array can still be empty, so an index outside it leaves the value as it was.
    int index = int(type);
    if (index < 0 || index >= numbers.count())
        return value;
    return numbers[size_t(index)].applyTo(value);
}

float WorldModifier::applyToActivityChance(const DatabaseEntry* activity, float chance) const
{
    if (!activity)
        return chance;
    for (int i = 0; i < activities.count(); ++i) {
        const DatabaseEntry* listed = activities[size_t(i)];
        // Gaps in the list are null and are skipped. A listed entry matches when it is the
        // activity itself or inherits from it, not when the activity inherits from the listed
        // entry. Several matches compound, since each one multiplies the running chance.
        if (listed && (listed == activity || listed->inheritsFrom(activity)))
            chance *= GameRules::bonusToMult(activityChanceMults[size_t(i)], false);
    }
    return chance;
}

bool WorldModifier::disallowsNpcType(NpcType type) const
{
    return disallowedNpcTypes.find(type) != -1;
}

bool WorldModifier::isCompatibleWith(const WorldModifier& other) const
{
    // Looks at this modifier's own list only, ignoring case. The relation is one-sided, so
    // isAllowed() asks in both directions.
    for (const String& name : incompatibleModifiers)
        if (name.compareNoCase(other.getEntryName()) == 0)
            return false;
    return true;
}

bool WorldModifier::isAllowed(const Array<WorldModifier*>& active, int level) const
{
    if (level < minPlayerLevel)
        return false;
    // Starts at 1 to count the candidate itself. With a limit of 2, one active copy gives 2 and
    // passes, while a second gives 3 and is refused. The limit is tested only when another copy is
    // found, so a limit of 0 still lets the first one in.
    int copies = 1;
    for (const WorldModifier* other : active) {
        if (!other)
            continue;
        if (other->entry == entry) {
            if (++copies > maxCopiesOfSelf)
                return false;
        } else if (!isCompatibleWith(*other) || !other->isCompatibleWith(*this)) {
            return false;
        }
    }
    return true;
}

bool WorldModifier::canAdd(const String& name, const Array<WorldModifier*>& active, int level)
{
    // A temporary modifier is loaded just to ask the question and is deleted again; the active
    // list is not changed.
    WorldModifier* candidate = createFromName(name);
    if (!candidate)
        return false;
    bool allowed = candidate->isAllowed(active, level);
    delete candidate;
    return allowed;
}

void WorldModifier::chooseModifiers(Array<WorldModifier*>& active, int level)
{
    // The array owns its modifiers, so the old set is freed before a new one is drawn. This does
    // not call remove(), so effects already applied have to be taken out beforehand.
    for (WorldModifier* modifier : active)
        delete modifier;
    active.clear();
    GameRules* rules = GameRules::instance();
    Database* database = Database::instance();
    if (!database)
        return;
    int wanted = Random::getIntRange(rules->MinWorldModifiers, rules->MaxWorldModifiers, 0);
    if (wanted <= 0)
        return;
    Array<DatabaseEntry*> candidates;
    float total = 0.0f;
    for (DatabaseEntry* e = database->getFirstEntryOfType(DatabaseEntryType::WorldModifier); e;
         e = database->getNextEntryOfType(e)) {
        candidates.push_back(e);
        total += e->getFloat("SpawnChance");
    }
    if (candidates.empty() || total <= 0.0f)
        return;
    // Draws can be refused or land on the same entry again, so the number of tries is capped; the
    // set may end up smaller than wanted.
    for (int tries = 0; wanted > 0 && tries < 100; ++tries) {
        // Weighted draw: the first entry whose running sum passes r wins. With chances 2, 3 and 5
        // the total is 10; r = 4 is not passed by 2 but is by 5, so the second entry is drawn. An
        // entry with chance 0 does not raise the sum and cannot win.
        float r = Random::getFloat(total, 0);
        float sum = 0.0f;
        DatabaseEntry* drawn = nullptr;
        for (DatabaseEntry* e : candidates) {
            sum += e->getFloat("SpawnChance");
            if (sum > r) {
                drawn = e;
                break;
            }
        }
        if (!drawn)
            continue;
        WorldModifier* modifier = createFromEntry(drawn);
        if (modifier->isAllowed(active, level)) {
            active.push_back(modifier);
            // An accepted modifier uses one place and adds its own change. With 3 wanted, a change
            // of 0 leaves 2, a change of 2 leaves 4, and a change of -1 leaves 1. The result may
            // fall below 0, which also ends the loop.
            wanted += modifier->numModifiersChange - 1;
        } else {
            delete modifier;
        }
    }
}

void WorldModifier::writeList(const Array<WorldModifier*>& active, PackedData& stream)
{
    // Null slots are not written, so they must not be counted either: readList() reads exactly as
    // many names as this count says.
    int count = 0;
    for (const WorldModifier* modifier : active)
        if (modifier)
            ++count;
    stream.writeInt(count);
    for (const WorldModifier* modifier : active)
        if (modifier)
            stream.writeString(modifier->getEntryName());
}

void WorldModifier::readList(Array<WorldModifier*>& active, PackedData& stream)
{
    const int count = stream.readInt();
    // Each name takes at least its closing byte: a count the stream cannot
    // hold is a damaged or forged one.
    if (count < 0 || count > stream.getBitsLeft() / 8) {
        stream.setReadError();
        return;
    }
    Database* database = Database::instance();
    for (int i = 0; i < count && !stream.hasReadError(); ++i) {
        const String name = stream.readString();
        DatabaseEntry* found = database && !name.empty() ? database->getEntry(name) : nullptr;
        // The name has already been read, so skipping an unknown or unsuitable one keeps the
        // stream in step for the next.
        if (!found || found->getType() != DatabaseEntryType::WorldModifier || active.count() >= maxListed)
            continue;
        int copies = 1;
        for (const WorldModifier* other : active)
            if (other && other->entry == found)
                ++copies;
        // A limit below 1 is taken as 1, matching isAllowed(), where a first copy passes whatever
        // the limit.
        if (copies > std::max(1, found->getInt("MaxCopiesOfSelf")))
            continue;
        active.push_back(createFromEntry(found));
    }
}

void WorldModifier::changeMonsterChances(bool add)
{
    World* world = World::instance();
    GameRules* rules = GameRules::instance();
    if (!world || monsterArchetypes.empty())
        return;
    for (int level = 0; level < world->getLevelCount(); ++level) {
        // Chances are registered under this object's address and removed by it, so removal has to
        // happen on the same object and before it is deleted.
        if (!add) {
            world->removeModifierMonsterChances(level, this);
            continue;
        }
        for (int i = 0; i < monsterArchetypes.count(); ++i) {
            MonsterArchetype* archetype = nullptr;
            // Archetypes are reached through the monster types that refer to them, and the name is
            // compared without case. The chance is then added for every type the archetype lists,
            // on each level.
            for (MonsterType* type : rules->monsterTypes)
                if (type->archetype && type->archetype->name.compareNoCase(monsterArchetypes[size_t(i)]) == 0)
                    archetype = type->archetype;
            if (!archetype)
                continue;
            Array<MonsterType*> types;
            archetype->getMonsterTypes(types);
            for (MonsterType* type : types)
                world->addModifierMonsterChance(level, type, monsterChanceMults[size_t(i)], this);
        }
    }
}

void WorldModifier::changeObjectChances(bool add)
{
    World* world = World::instance();
    Database* database = Database::instance();
    if (!world || !database)
        return;
    for (int i = 0; i < objectTypes.count(); ++i) {
        const float mult = objectChanceMults[size_t(i)];
        const DatabaseEntry* object = database->getEntry(objectTypes[size_t(i)]);
        // A factor of 0 is skipped in both directions, because removal scales by the reciprocal: 4
        // is undone by 0.25, but 0 has no inverse.
        if (mult == 0.0f || !object)
            continue;
        for (int id = 0; id < world->getLevelCount(); ++id)
            if (Level* level = world->getLevel(id))
                level->scaleSpawnChance(object, add ? mult : 1.0f / mult);
    }
}

// The price and object factors multiply into whatever is already there, so several modifiers
// stack, and applying one twice doubles its effect: a factor of 1.5 would become 2.25.
void WorldModifier::apply()
{
    ServerContext* server = ServerContext::running();
    // Quests and events share one board and one call; the last argument is false for quests and
    // true for events.
    for (int i = 0; i < questTypes.count() && i < questExtraChances.count(); ++i)
        server->questBoard.addQuestExtraChance(questTypes[size_t(i)], questExtraChances[size_t(i)], false);
    for (int i = 0; i < eventTypes.count() && i < eventExtraChances.count(); ++i)
        server->questBoard.addQuestExtraChance(eventTypes[size_t(i)], eventExtraChances[size_t(i)], true);
    if (SpawnSystem* spawn = SpawnSystem::instance()) {
        Database* database = Database::instance();
        for (int i = 0; i < enhancementTypes.count(); ++i) {
            DatabaseEntry* enhancement = database ? database->getEntry(enhancementTypes[size_t(i)]) : nullptr;
            if (enhancement)
                spawn->addWorldModifierEnhancement(enhancement, enhancementChanceMults[size_t(i)]);
        }
    }
    changeMonsterChances(true);
    changeObjectChances(true);
    if (changesPrice(foodPriceMult))
        server->shared().FoodPriceMult *= foodPriceMult;
    if (changesPrice(drinkPriceMult))
        server->shared().DrinkPriceMult *= drinkPriceMult;
    if (changesPrice(itemPriceMult))
        server->shared().ItemPriceMult *= itemPriceMult;
}

// Uses the values the object holds now, so they must be the ones apply() used. A food price
// multiplier of 2 raised to 3 by a factor of 1.5 comes back to 2 only when divided by that same
// 1.5.
void WorldModifier::remove()
{
    ServerContext* server = ServerContext::running();
    for (int i = 0; i < questTypes.count() && i < questExtraChances.count(); ++i)
        server->questBoard.removeQuestExtraChance(questTypes[size_t(i)], questExtraChances[size_t(i)], false);
    for (int i = 0; i < eventTypes.count() && i < eventExtraChances.count(); ++i)
        server->questBoard.removeQuestExtraChance(eventTypes[size_t(i)], eventExtraChances[size_t(i)], true);
    changeMonsterChances(false);
    changeObjectChances(false);
    if (changesPrice(foodPriceMult))
        server->shared().FoodPriceMult /= foodPriceMult;
    if (changesPrice(drinkPriceMult))
        server->shared().DrinkPriceMult /= drinkPriceMult;
    if (changesPrice(itemPriceMult))
        server->shared().ItemPriceMult /= itemPriceMult;
}
