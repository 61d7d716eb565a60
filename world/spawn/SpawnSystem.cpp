/*
 * Builds weighted lists of modifiers, items, monster enhancements, traps and special rooms,
 * bounded by level, and draws from them to create, enhance and place monsters. Loading reads the
 * settings before the lists, because many level ranges are computed from them. A monster request
 * settles a rarity, may swap the type for its unique or legend version, creates the actor, adds
 * enhancements and then places it. The context object stands between these steps and the running
 * world, server and quests; the default one forwards to them, and setContext can put another in
 * its place.
 */
#include "world/spawn/SpawnSystem.h"
#include "entities/Actor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "entities/Sentient.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/DebugSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/World.h"

SpawnSystem* SpawnSystem::instance_ = nullptr;

// Gives a whole number from 0 to 99. A draw of exactly 1 would give 100 and is folded into 99, so
// a chance of 100 beats any roll in the comparisons below.
int rollPercent()
{
    int p = int(std::floor(100.0f * Random::getFloat(1.0f)));
    return p >= 100 ? 99 : p;
}

// Takes 64 bits so that callers can add or subtract two ints without overflow before the result is
// cut to range.
int spawnLevels::bounded(int64_t value)
{
    return int(std::clamp<int64_t>(value, -bound, bound));
}

// NaN and infinity become 0. The clamp comes before the conversion, because converting a floating
// value outside the range of int is undefined.
int spawnLevels::floorBounded(float value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp<double>(std::floor(double(value)), double(-bound), double(bound)));
}

// ---- SpawnList ----

void SpawnList::add(DatabaseEntry* entry, float chance, int minLevel, int highestLevel)
{
    // One bad weight would poison every total it joins: that entry is left out.
    if (!std::isfinite(chance) || chance < 0.0f) {
        logPrint("SpawnChance %g of %s is negative or not finite, left out\n", double(chance),
                 entry ? entry->getName().c_str() : "an entry");
        return;
    }
    // The list owns this record until clear deletes it; the database entry it points to is not
    // owned.
    SpawnInfo* info = new SpawnInfo;
    info->entry = entry;
    info->spawnChance = chance;
    // The upper limit is settled first because the lower one is clamped against it: 50 to 20
    // becomes 20 to 20. A lower limit of 0 becomes 1.
    info->maxLevel = std::clamp(highestLevel, 1, SpawnList::maxLevel);
    info->minLevel = std::clamp(minLevel, 1, info->maxLevel);
    // Keeps a ready total per level, so pick can scale its draw without a first pass. A weight of
    // 3 on levels 2 to 4 and a weight of 1 on level 4 give totals of 3, 3 and 4.
    for (int level = info->minLevel; level <= info->maxLevel; ++level)
        totals[level] += chance;
    entries.push_back(info);
}

// Chooses in proportion to weight among the entries that cover the level. With weights 3 and 1 the
// total is 4; a draw of 0.8 gives 3.2, the first sum of 3 falls short and the second entry is
// returned. Null means that no entry with a weight above 0 covers the level.
SpawnInfo* SpawnList::pick(int level) const
{
    const int b = std::clamp(level, 1, maxLevel);
    const float r = Random::getFloat(1.0f) * totals[b];
    float sum = 0.0f;
    for (SpawnInfo* info : entries) {
        if (b < info->minLevel || b > info->maxLevel)
            continue;
        // Entries are summed in the order add counted them, so the running sum repeats the
        // additions that made the total.
        sum += info->spawnChance;
        // A draw of 0 would otherwise select a leading entry whose weight is 0.
        if (sum >= r && sum > 0.0f)
            return info;
    }
    return nullptr;
}

float SpawnList::getTotal(int level) const
{
    // Here the clamp starts at 0, where pick starts at 1. add puts no weight at index 0, so a
    // level below 1 does not answer with the total of level 1; callers that go on to pick should
    // clamp the level first.
    return totals[std::clamp(level, 0, maxLevel)];
}

void SpawnList::clear()
{
    for (SpawnInfo* info : entries)
        delete info;
    entries.clear();
    // The totals have to go with the entries: a total left behind would scale later draws past the
    // sum of the entries and make pick return null.
    std::fill(std::begin(totals), std::end(totals), 0.0f);
}

// ---- Default context: the running world and game ----

int SpawnContext::getLevelDifficulty(int level) const
{
    const World* world = World::instance();
    return world ? world->getLevelDifficulty(level) : 1;
}

float SpawnContext::getMonsterChance(int level, MonsterRarity rarity, bool night) const
{
    const World* world = World::instance();
    // Without a world the chance is 0, which fails the first roll in rollMonsterRarity and leaves
    // the lowest rarity asked for.
    return world ? world->getMonsterChance(level, int(rarity), night) : 0.0f;
}

bool SpawnContext::isNight() const
{
    const ServerContext* server = ServerContext::running();
    return server->clock.isNight();
}

int SpawnContext::getNumPlayers() const
{
    const ServerContext* server = ServerContext::running();
    return server->players.count();
}

float SpawnContext::getModifiedNumber(ModifiedNumberType type, float value) const
{
    const ServerContext* server = ServerContext::running();
    return server->tuning.getModifiedNumber(type, value);
}

float SpawnContext::getQuestRarityMult(int level, const MonsterType* type) const
{
    ServerContext* server = ServerContext::running();
    return server->questBoard.getQuestRarityMult(level, type);
}

bool SpawnContext::isMonsterTypeInQuest(const MonsterType* type) const
{
    const ServerContext* server = ServerContext::running();
    // A null type counts as taken by a quest, which resolveRarityType reads as not free to use.
    return type == nullptr || server->questBoard.isQuestMonsterType(type);
}

void SpawnContext::handleSpawnedMonster(SpawnedMonster* monster, MonsterType* requested)
{
    ServerContext* server = ServerContext::running();
    server->questBoard.handleSpawnedMonster(SpawnedMonster::actorOf(monster), requested);
}

int SpawnContext::getMinLevelDifficulty() const
{
    const World* world = World::instance();
    return world ? world->getMinLevelDifficulty() : 1;
}

int SpawnContext::getMaxLevelDifficulty() const
{
    const World* world = World::instance();
    return world ? world->getMaxLevelDifficulty() : 1;
}

SpawnedMonster* SpawnContext::createActor(MonsterType* type, int level, bool keepModel, bool fromSave)
{
    return Actor::create(type, level, fromSave, keepModel);
}

bool SpawnContext::dropOnGround(Item* item, const Position& position, bool expires, bool searchWidely)
{
    // expires is passed on negated, since create takes the opposite sense. Success is judged by
    // whether a ground entity came back.
    return ItemGround::create(position, item, !expires, searchWidely, true, false) != nullptr;
}

bool SpawnContext::addToLoot(Entity* holder, Item* item)
{
    Sentient* sentient = Sentient::cast(holder);
    if (!sentient)
        return false;
    // Merged into a stack, the item is deleted by the inventory.
    return sentient->addItemToInventory(item, int(InventoryGroupIndex::Loot), true) != 1;
}

// The ground entity makes the sound, so an item that has none stays silent.
void SpawnContext::playSoundAtItem(Item* item, const String& sound, float range)
{
    if (Entity* ground = item ? item->ground.get() : nullptr)
        ground->playSound(sound, range, 0);
}

// ---- Singleton, settings, lists ----

void SpawnSystem::create()
{
    if (!instance_)
        instance_ = new SpawnSystem;
}

void SpawnSystem::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

SpawnSystem::SpawnSystem() = default;
SpawnSystem::~SpawnSystem() = default;

void SpawnSystem::setContext(SpawnContext* newContext)
{
    // Null brings back the default context, so the pointer can be used without a test elsewhere.
    context = newContext ? newContext : &defaultContext;
}

bool SpawnSystem::load()
{
    Database* database = Database::instance();
    DatabaseEntry* settings = database ? database->getEntry("SpawnSystem") : nullptr;
    if (!settings) {
        if (DebugSystem::instance())
            DebugSystem::instance()->printError("SpawnSystem database entry not found!");
        return false;
    }
    readSettings(settings);
    // Appends to the lists without clearing them, so load is meant to run once for an object; a
    // second run would enter the same entries twice.
    loadSpawnLists();
    moneyEntry = database->getEntry("Money");
    return true;
}

void SpawnSystem::readSettings(const DatabaseEntry* s)
{
    // The entry's keys, one row each, read in order.
    using S = SpawnSystem;
    // Built at the first call and kept. Rows with a plain member read one key; the rows with a
    // function build several key names from their own.
    static const Array<KeyRow<S>> rows = [] {
        Array<KeyRow<S>> r;
        auto add = [&r](KeyRow<S> row) { r.push_back(row); };
        add({"MonsterEnchantmentNormalChance", &S::MonsterEnchantmentNormalChance});
        add({"MonsterEnchantmentMajorChance", &S::MonsterEnchantmentMajorChance});
        // The key followed by each monster rarity's name and the number's own name.
        add({"Monster", +[](S& spawn, const DatabaseEntry& e, const String& k) {
                 for (int i = 0; i < monsterRarityCount; ++i) {
                     // For a rarity named Rare the keys read would be MonsterRareItemChance,
                     // MonsterRareMinItems and so on. The slot in each array is the enum value, so
                     // reordering MonsterRarity moves the settings with it.
                     const String prefix = k + monsterRarityName(MonsterRarity(i));
                     spawn.monsterDrops[i].itemChance = e.getFloat(prefix + "ItemChance");
                     spawn.monsterDrops[i].minItems = e.getInt(prefix + "MinItems");
                     spawn.monsterDrops[i].maxItems = e.getInt(prefix + "MaxItems");
                     spawn.monsterDrops[i].increasedMagicChance = e.getInt(prefix + "IncreasedMagicChance");
                     spawn.MonsterLevelIncrease[i] = e.getInt(prefix + "LevelIncrease");
                     spawn.MonsterEffectModel[i] = e.getString(prefix + "EffectModel");
                     spawn.MonsterRarityMinLevel[i] = e.getInt(prefix + "MinLevel");
                 }
             }});
        // The key followed by each item rarity's name and the number's own name.
        add({"Item", +[](S& spawn, const DatabaseEntry& e, const String& k) {
                 for (int j = 0; j < itemRarityCount; ++j) {
                     // Same scheme as for monsters, indexed by the value of ItemRarity.
                     const String prefix = k + itemRarityToName(ItemRarity(j));
                     spawn.ItemLevelSpreadMult[j] = e.getFloat(prefix + "LevelSpreadMult");
                     spawn.ItemRarityChance[j] = e.getInt(prefix + "Chance");
                 }
             }});
        add({"MinLevelSpread", &S::MinLevelSpread});
        add({"MaxLevelSpread", &S::MaxLevelSpread});
        add({"MinSetItemLevelSpread", &S::MinSetItemLevelSpread});
        add({"MaxSetItemLevelSpread", &S::MaxSetItemLevelSpread});
        add({"MinItemDropLevelSpread", &S::MinItemDropLevelSpread});
        add({"MaxItemDropLevelSpread", &S::MaxItemDropLevelSpread});
        add({"MaxItemDropLevelAboveBase", &S::MaxItemDropLevelAboveBase});
        add({"ItemDropAboveBaseLevel", &S::ItemDropAboveBaseLevel});
        add({"NormalItemAboveLevelChance", &S::NormalItemAboveLevelChance});
        add({"NormalItemAboveLevelBonus", &S::NormalItemAboveLevelBonus});
        add({"CommonModifierAboveLevelChance", &S::CommonModifierAboveLevelChance});
        add({"CommonModifierAboveLevelBonus", &S::CommonModifierAboveLevelBonus});
        add({"MinModifierLevelSpread", &S::MinModifierLevelSpread});
        add({"MaxModifierLevelSpread", &S::MaxModifierLevelSpread});
        // Every level spread divides by it.
        add({"MaxNormalItemLevel", +[](S& spawn, const DatabaseEntry& e, const String& k) {
                 spawn.MaxNormalItemLevel = e.getInt(k);
                 if (spawn.MaxNormalItemLevel <= 0) {
                     logPrint("SpawnSystem MaxNormalItemLevel %d is not above 0, 1 is used\n",
                              spawn.MaxNormalItemLevel);
                     spawn.MaxNormalItemLevel = 1;
                 }
             }});
        add({"ExtraSetItemChance", &S::ExtraSetItemChance});
        add({"MinSpawnDistFromGates", &S::MinSpawnDistFromGates});
        add({"SecretMinLevel", &S::SecretMinLevel});
        return r;
    }();
    readKeyTable(*this, *s, rows);
}

// Gives a width in levels that moves in a straight line from low at level 0 to high at
// MaxNormalItemLevel, and goes on past high above it. With low 5, high 15, level 50 and a maximum
// of 100 the slope term is 5, so the result is 10.
int SpawnSystem::levelSpread(int level, int low, int high) const
{
    using namespace spawnLevels;
    // The difference is taken in 64 bits and cut to range before it becomes a float. Adding 0.5
    // before the floor below rounds to the nearest whole level, with halves going up.
    const float slope = float(bounded(int64_t(high) - low)) * float(bounded(level)) / float(MaxNormalItemLevel);
    return bounded(int64_t(low) + floorBounded(slope + 0.5f));
}

namespace {

// What the spawn lists read of a modifier, item, enhancement, trap or special room.
struct SpawnKeys {
    float spawnChance = 0.0f;
    int minLevel = 0;
    int maxLevel = 0;
    int itemLevel = 0;
    bool availableAtAllLevels = false;
    bool availableAtMaxLevel = false;
    bool prefix = false;
    bool noDrop = false;
    String set;
    bool legendary = false, artifact = false, unique = false;
    String enhancementType;
    bool npcOnly = false;
};

SpawnKeys readSpawnKeys(const DatabaseEntry& entry)
{
    using K = SpawnKeys;
    static const std::array<KeyRow<K>, 14> rows = {{
        {"SpawnChance", &K::spawnChance},
        {"MinLevel", &K::minLevel},
        {"MaxLevel", &K::maxLevel},
        {"ItemLevel", &K::itemLevel},
        {"AvailableAtAllLevels", &K::availableAtAllLevels},
        {"AvailableAtMaxLevel", &K::availableAtMaxLevel},
        {"Prefix", &K::prefix},
        {"NoDrop", &K::noDrop},
        {"Set", &K::set},
        {"Legendary", &K::legendary},
        {"Artifact", &K::artifact},
        {"Unique", &K::unique},
        {"EnhancementType", &K::enhancementType},
        {"NpcOnly", &K::npcOnly},
    }};
    SpawnKeys keys;
    readKeyTable(keys, entry, rows);
    return keys;
}

}  // namespace

// The database is not tested here: load calls this after finding the settings entry in it.
void SpawnSystem::loadSpawnLists()
{
    Database* database = Database::instance();
    for (DatabaseEntry* e = database->getFirstEntryOfType(DatabaseEntryType::MagicModifier); e;
         e = database->getNextEntryOfType(e)) {
        const SpawnKeys k = readSpawnKeys(*e);
        const int level = k.itemLevel;
        // The range of a modifier available at all levels; add raises the 0 to 1.
        int low = 0, high = SpawnList::maxLevel;
        if (!k.availableAtAllLevels) {
            // MinLevel wins over the item level as the lower limit. For the upper limit MaxLevel
            // comes first, then AvailableAtMaxLevel, then the item level plus its spread: item
            // level 20 with a spread of 10 gives 20 to 30.
            low = k.minLevel > 0 ? k.minLevel : level;
            if (k.maxLevel > 0)
                high = k.maxLevel;
            else if (k.availableAtMaxLevel)
                high = SpawnList::maxLevel;
            else
                high = spawnLevels::bounded(int64_t(level) + levelSpread(level, MinLevelSpread, MaxLevelSpread));
        }
        (k.prefix ? prefixes : suffixes).add(e, k.spawnChance, low, high);
    }
    // The rules derive their item variants once, at their own loading.
    for (DatabaseEntry* e = database->getFirstEntryOfType(DatabaseEntryType::Item); e;
         e = database->getNextEntryOfType(e)) {
        const SpawnKeys k = readSpawnKeys(*e);
        const float chance = k.spawnChance;
        // Items without a weight are skipped silently. A NaN weight passes this test and is turned
        // away by add, which logs it.
        if (chance <= 0.0f || k.noDrop)
            continue;
        const bool set = !k.set.empty();
        int low = k.minLevel, high = k.maxLevel;
        // The range is derived only when neither limit is given. An item with just a MaxLevel of
        // 30 keeps its lower limit of 0, which add raises to 1.
        if (low == 0 && high == 0) {
            low = k.itemLevel;
            high = spawnLevels::bounded(int64_t(low) +
                                        (set ? levelSpread(low, MinSetItemLevelSpread, MaxSetItemLevelSpread)
                                             : levelSpread(low, MinLevelSpread, MaxLevelSpread)));
        }
        // Comes after the range is settled, so it overrides an item's own MaxLevel; for modifiers
        // above, MaxLevel wins.
        if (k.availableAtMaxLevel)
            high = SpawnList::maxLevel;
        // An item enters one list, chosen by the first mark that holds. A set item that is also
        // unique goes to the unique items, though its derived range used the set spread.
        SpawnList& list = k.legendary  ? legendaryItems
                          : k.artifact ? artifactItems
                          : k.unique   ? uniqueItems
                          : set        ? setItems
                                       : normalItems;
        list.add(e, chance, low, high);
    }
    for (DatabaseEntry* e = database->getFirstEntryOfType(DatabaseEntryType::MonsterEnhancement); e;
         e = database->getNextEntryOfType(e)) {
        const SpawnKeys k = readSpawnKeys(*e);
        const String& type = k.enhancementType;
        // NpcOnly is tested before the type, so such an entry stays out of the monster lists
        // whatever its type says. An empty type, or one that is neither Minor nor Major, lands in
        // the middle list.
        SpawnList& list = k.npcOnly                          ? npcEnhancements
                          : type.compareNoCase("Minor") == 0 ? minorEnhancements
                          : type.compareNoCase("Major") == 0 ? majorEnhancements
                                                             : enhancements;
        list.add(e, k.spawnChance, k.minLevel, k.maxLevel);
    }
    for (DatabaseEntry* e = database->getFirstEntryOfType(DatabaseEntryType::Trap); e;
         e = database->getNextEntryOfType(e)) {
        const SpawnKeys k = readSpawnKeys(*e);
        traps.add(e, k.spawnChance, k.minLevel, k.maxLevel);
    }
    for (DatabaseEntry* e = database->getFirstEntryOfType(DatabaseEntryType::SpecialRoom); e;
         e = database->getNextEntryOfType(e)) {
        const SpawnKeys k = readSpawnKeys(*e);
        specialRooms.add(e, k.spawnChance, k.minLevel, k.maxLevel);
    }
}

DatabaseEntry* SpawnSystem::pickTrapEntry(int level) const
{
    SpawnInfo* info = traps.pick(level);
    return info ? info->entry : nullptr;
}

// The factor scales the entry's weight against its rivals: a weight of 2 with a factor of 3 counts
// as 6. These lists are separate from the loaded ones, so clearing them leaves the loaded
// enhancements in place.
void SpawnSystem::addWorldModifierEnhancement(DatabaseEntry* entry, float factor)
{
    if (!entry)
        return;
    const SpawnKeys k = readSpawnKeys(*entry);
    const String& type = k.enhancementType;
    SpawnList& list = type.compareNoCase("Minor") == 0   ? worldMinorEnhancements
                      : type.compareNoCase("Major") == 0 ? worldMajorEnhancements
                                                         : worldEnhancements;
    list.add(entry, k.spawnChance * factor, k.minLevel, k.maxLevel);
}

void SpawnSystem::clearWorldModifierEnhancements()
{
    worldMinorEnhancements.clear();
    worldEnhancements.clear();
    worldMajorEnhancements.clear();
}

// ---- Console ----

namespace {

// The level and count of a console line: the level clamped to the lists'
// range, the count to a bound that keeps one line from flooding the log.
void readConsoleArguments(const Array<String>& args, int& level, int& count)
{
    constexpr int maxCount = 1000;
    // Text that is no number reads as 0 and so becomes level 1.
    level = std::clamp(args.count() > 0 ? atoi(args[0].c_str()) : 1, 1, SpawnList::maxLevel);
    count = args.count() > 1 ? atoi(args[1].c_str()) : 1;
    // Bounded from above only: with a count of 0 or less the commands' loops do not run and
    // nothing is printed.
    count = std::min(count, maxCount);
}

void commandRandomModifier(const Array<String>& args)
{
    SpawnSystem* spawn = SpawnSystem::instance();
    LogSystemBase* log = LogSystemBase::instance();
    if (!spawn || !log)
        return;
    int level = 1, count = 1;
    readConsoleArguments(args, level, count);
    for (int i = 0; i < count; ++i) {
        DatabaseEntry* modifier = spawn->pickMagicModifier(nullptr, level, ItemRarity::Normal);
        log->print(modifier ? formatString("\tMagicModifier\t%s\n", modifier->getName().c_str())
                            : String("Couldn't find a modifier!\n"));
    }
}

void commandRandomEnchantment(const Array<String>& args)
{
    SpawnSystem* spawn = SpawnSystem::instance();
    LogSystemBase* log = LogSystemBase::instance();
    if (!spawn || !log)
        return;
    int level = 1, count = 1;
    readConsoleArguments(args, level, count);
    for (int i = 0; i < count; ++i) {
        // Unique gets past the branch that gives lesser rarities minor enhancements, so the rolls
        // between the three grades take place. Without a monster the NPC list is not used.
        DatabaseEntry* enhancement = spawn->pickEnhancement(MonsterRarity::Unique, nullptr, level);
        log->print(enhancement ? formatString("\tEnhancement\t%s\n", enhancement->getName().c_str())
                               : String("Couldn't find an enchantment!\n"));
    }
}

}  // namespace

void SpawnSystem::registerCommands()
{
    CommandSystem* commands = CommandSystem::instance();
    if (!commands)
        return;
    // Plain console commands: a network peer's lines run only the commands
    // its allow list names, and these are on none.
    commands->addCommand("randomModifier", commandRandomModifier, "iI", "level numItems",
                         "Gets a random magic modifier");
    commands->addCommand("randomEnchantment", commandRandomEnchantment, "iI", "level numEnchantments",
                         "Gets a random monster enchantment");
}

// ---- Monsters ----

MonsterRarity SpawnSystem::rollMonsterRarity(int level, const MonsterType* type, MonsterRarity lowest,
                                             MonsterRarity highest) const
{
    // Such a type comes out Normal even when the caller asked for a higher lowest rarity.
    if (type && type->archetype && type->archetype->AlwaysNormalRarity)
        return MonsterRarity::Normal;
    const int difficulty = context->getLevelDifficulty(level);
    const bool night = context->isNight();
    // The quest factor, or 1 without a type, then passes through the tuning, which may change it
    // further.
    float mult = type ? context->getQuestRarityMult(level, type) : 1.0f;
    mult = context->getModifiedNumber(ModifiedNumberType::MonsterRarity, mult);
    MonsterRarity result = lowest;
    // Climbs one rarity at a time and stops at the first step that fails, so a high rarity needs
    // the steps below it to succeed too. With step chances of 50 and 20 and a factor of 1, the
    // second step is reached in 10 of 100 cases.
    for (int r = int(lowest) + 1; r <= int(highest) && r < monsterRarityCount; ++r) {
        // Stops instead of skipping, so the rarities above this one are not tried even if their
        // own minimum is lower.
        if (difficulty < MonsterRarityMinLevel[r])
            break;
        const int p = rollPercent();
        const float chance = context->getMonsterChance(level, MonsterRarity(r), night);
        // The roll starts at 0, so a chance of 0 fails even against the lowest roll. The negated
        // form also stops on NaN.
        if (!(chance * mult > float(p)))
            break;
        result = MonsterRarity(r);
    }
    return result;
}

// The level passed in is the index of a world level, while the result is a monster level. A type
// whose minimum and maximum agree keeps that one level wherever it appears; others take the
// difficulty of the place.
int SpawnSystem::getSpawnLevel(const MonsterType* type, int level) const
{
    if (type && type->getMinLevel(true) == type->getMaxLevel())
        return type->getMaxLevel();
    return context->getLevelDifficulty(level);
}

int SpawnSystem::getEnhancementCount(MonsterRarity rarity, bool npc)
{
    static const int npcCounts[] = {0, 1, 2, 3, 4};
    static const int monsterCounts[] = {0, 1, 2, 1, 2};
    const int r = int(rarity);
    // The tables are indexed by rarity and hold values up to VeryRare, so a rarity added below it
    // needs an entry in both. Rarities past VeryRare get no enhancements from here.
    if (r < 0 || r > int(MonsterRarity::VeryRare))
        return 0;
    return npc ? npcCounts[r] : monsterCounts[r];
}

// Changes type and rarity together so that they agree, and needs a type that is not null. A legend
// request takes the legend version if no quest holds it, otherwise it drops to unique; a unique
// request without a free unique version drops to VeryRare.
void SpawnSystem::resolveRarityType(MonsterType*& type, MonsterRarity& rarity) const
{
    if (rarity == MonsterRarity::Legend && !type->isLegend()) {
        if (type->legendVersion && !context->isMonsterTypeInQuest(type->legendVersion)) {
            type = type->legendVersion;
            return;
        }
        // Goes on into the unique test below, so one legend request can fall two steps and end as
        // VeryRare of the type first asked for.
        rarity = MonsterRarity::Unique;
    }
    if (rarity == MonsterRarity::Unique && !type->isUnique()) {
        MonsterType* unique = type->getRandomUniqueVersion();
        if (unique && !context->isMonsterTypeInQuest(unique))
            type = unique;
        else
            rarity = MonsterRarity::VeryRare;
    }
}

// Returns a monster that is not yet placed and belongs to the caller, or null without a type or an
// actor. The level is the monster's own, not the index of a world level.
SpawnedMonster* SpawnSystem::createMonster(MonsterType* type, MonsterRarity rarity, int level, bool keepModel,
                                           bool noEnhancements, bool fromSave)
{
    if (!type)
        return nullptr;
    // Has to come before the actor is created, since it may replace the type the actor is made
    // from.
    resolveRarityType(type, rarity);
    SpawnedMonster* monster = context->createActor(type, level, keepModel, fromSave);
    if (!monster)
        return nullptr;
    // Every enhancement recalculates the statistics, and so does the last
    // line: holding them makes that one recalculation, with the same draws.
    Actor* actor = SpawnedMonster::actorOf(monster);
    // Paired with releaseStats at the end; an early return added in between would leave the
    // actor's statistics held.
    if (actor)
        actor->holdStats();
    monster->setMonsterRarity(rarity);
    // With noEnhancements the count is 0, but the call is still needed: it also adds the status
    // effect that marks a rarity above Normal.
    enhanceMonster(*monster, rarity, noEnhancements ? 0 : getEnhancementCount(rarity, monster->isNpc()));
    monster->recalculateStats();
    if (actor)
        actor->releaseStats();
    return monster;
}

void SpawnSystem::enhanceMonster(SpawnedMonster& monster, MonsterRarity rarity, int count)
{
    if (rarity != MonsterRarity::Normal && !monster.isNpc()) {
        Database* database = Database::instance();
        // This name is built the same way in changeMonsterRarity, which has to find the mark again
        // to remove it.
        DatabaseEntry* effect = database ? database->getEntry("EnhancementRarity" + monsterRarityName(rarity))
                                         : nullptr;
        if (effect)
            monster.addSelfStatusEffect(effect, monster.getLevel());
    }
    int applied = 0;
    // A draw may find nothing or the monster may refuse the effect, so tries are limited to two
    // per enhancement wanted. A count of 3 allows 6 tries, and the monster may end with fewer than
    // 3.
    for (int tries = 0; tries < 2 * count && applied < count; ++tries) {
        DatabaseEntry* enhancement = pickEnhancement(rarity, &monster, monster.getLevel());
        if (enhancement && monster.addSelfStatusEffect(enhancement, monster.getLevel()))
            ++applied;
    }
}

SpawnedMonster* SpawnSystem::createMonsterOfType(MonsterType* type, int level, int levelIndex, bool keepModel,
                                                 MonsterRarity lowest, MonsterRarity highest)
{
    if (!type)
        return nullptr;
    // A type with a rarity of its own keeps it, and lowest and highest then have no say. The roll
    // uses levelIndex, the world level, while level goes to the monster itself.
    const MonsterRarity rarity = type->Rarity != MonsterRarity::Normal
                                     ? type->Rarity
                                     : rollMonsterRarity(levelIndex, type, lowest, highest);
    return createMonster(type, rarity, level, keepModel, false, false);
}

DatabaseEntry* SpawnSystem::pickEnhancement(MonsterRarity rarity, const SpawnedMonster* monster, int level) const
{
    // Totals exist for levels 1 to 105 only; others take the nearest.
    level = std::clamp(level, 1, SpawnList::maxLevel);
    // NPCs draw from their own list, whatever the rarity; the world's added enhancements do not
    // take part.
    if (monster && monster->isNpc()) {
        SpawnInfo* info = npcEnhancements.pick(level);
        return info ? info->entry : nullptr;
    }
    // Major is what remains when both rolls below miss, and the second roll happens only after the
    // first has missed. With settings of 60 and 50, a rare monster gets minor in 60 of 100 cases,
    // the middle grade in 20 and major in 20.
    const SpawnList* base = &majorEnhancements;
    const SpawnList* world = &worldMajorEnhancements;
    if (rarity == MonsterRarity::Common || rarity == MonsterRarity::Uncommon) {
        base = &minorEnhancements;
        world = &worldMinorEnhancements;
    } else if (rollPercent() < MonsterEnchantmentNormalChance) {
        base = &minorEnhancements;
        world = &worldMinorEnhancements;
    } else if (rollPercent() < MonsterEnchantmentMajorChance) {
        base = &enhancements;
        world = &worldEnhancements;
    }
    // Chooses between the loaded and the world's list by their share of the joint weight: with
    // totals of 30 and 10 the loaded list is taken three times in four. If both are 0 the world's
    // list is asked and gives null.
    const float x = Random::getFloat(1.0f) * (base->getTotal(level) + world->getTotal(level));
    SpawnInfo* info = (base->getTotal(level) > x ? base : world)->pick(level);
    return info ? info->entry : nullptr;
}

// ---- Monsters for other callers ----

SpawnedMonster* SpawnSystem::spawnMonster(const Position& position, MonsterType* type, int level, MonsterRarity lowest,
                                          MonsterRarity highest)
{
    if (!type)
        return nullptr;
    // A level of -1 asks for one that fits the type and the place.
    if (level == -1)
        level = getSpawnLevel(type, position.level);
    SpawnedMonster* monster = createMonsterOfType(type, level, position.level, false, lowest, highest);
    // The type is still the one requested, as createMonster swaps only its own copy for a unique
    // or legend version. A monster that found no place has no other owner yet, so it is deleted
    // here.
    if (monster && !placeMonster(monster, position, type, false)) {
        delete monster;
        return nullptr;
    }
    return monster;
}

SpawnedMonster* SpawnSystem::spawnMonsterOfType(const Position& position, DatabaseEntry* typeEntry, int level,
                                                MonsterRarity lowest, MonsterRarity highest)
{
    const GameRules* rules = GameRules::instance();
    MonsterType* type = typeEntry ? rules->getMonsterTypeByEntryId(typeEntry->getId()) : nullptr;
    if (!type)
        return nullptr;
    // The level is used as given; -1 does not stand for a derived level here as it does in
    // spawnMonster.
    SpawnedMonster* monster = createMonsterOfType(type, level, position.level, false, lowest, highest);
    if (monster && !placeMonster(monster, position, type, false)) {
        delete monster;
        return nullptr;
    }
    return monster;
}

SpawnedMonster* SpawnSystem::spawnMonsterOfArchetype(const Position& position, const String& archetype, int level,
                                                     MonsterRarity lowest, MonsterRarity highest)
{
    const GameRules* rules = GameRules::instance();
    // The same level selects the type and becomes the monster's level.
    MonsterType* type = rules->pickMonsterTypeOfArchetype(archetype, level);
    if (!type)
        return nullptr;
    SpawnedMonster* monster = createMonsterOfType(type, level, position.level, false, lowest, highest);
    // No particular type was requested, so null is passed on to the placing and to the quest
    // handling.
    if (monster && !placeMonster(monster, position, nullptr, false)) {
        delete monster;
        return nullptr;
    }
    return monster;
}

// On false the monster has not been placed and still belongs to the caller, who must delete it or
// try again. Quests hear of the monster only once it has a place.
bool SpawnSystem::placeMonster(SpawnedMonster* monster, const Position& position, MonsterType* requested, bool fromSave)
{
    if (!monster || !context->placeMonster(monster, position, requested, fromSave))
        return false;
    // A saved monster comes back as it was: its quest, if any, is read with the world.
    if (!fromSave)
        context->handleSpawnedMonster(monster, requested);
    // The rarity is used as an index, so it is checked against the array's range first. NPCs get
    // no rarity model.
    const int r = int(monster->getMonsterRarity());
    if (!monster->isNpc() && r >= 0 && r < monsterRarityCount && !MonsterEffectModel[r].empty())
        monster->attachModel(MonsterEffectModel[r], true);
    return true;
}

void SpawnSystem::changeMonsterRarity(SpawnedMonster& monster, MonsterRarity rarity)
{
    Database* database = Database::instance();
    // Read before the new rarity is set, because the old mark and model are found through it.
    // Enhancements the monster already carries are not touched.
    const MonsterRarity old = monster.getMonsterRarity();
    if (database)
        if (DatabaseEntry* mark = database->getEntry("EnhancementRarity" + monsterRarityName(old)))
            monster.removeStatusEffect(mark);
    // Both rarities index the models directly here, so they must be valid values below
    // monsterRarityCount.
    if (!MonsterEffectModel[int(old)].empty())
        monster.attachModel(MonsterEffectModel[int(old)], false);
    monster.setMonsterRarity(rarity);
    if (database)
        if (DatabaseEntry* mark = database->getEntry("EnhancementRarity" + monsterRarityName(rarity)))
            monster.addSelfStatusEffect(mark, monster.getLevel());
    if (!MonsterEffectModel[int(rarity)].empty())
        monster.attachModel(MonsterEffectModel[int(rarity)], true);
}

MonsterType* SpawnSystem::pickGuardType(int lowestLevel, int highestLevel) const
{
    const GameRules* rules = GameRules::instance();
    Array<MonsterType*> guards;
    constexpr int guardFlag = 2;
    rules->selectMonsterTypes(guardFlag, guards, lowestLevel, highestLevel);
    // The draw stays below the count, so guards have equal chances. An empty selection gives null,
    // which callers have to expect.
    return guards.empty() ? nullptr : guards[size_t(Random::getInt(guards.count()))];
}

SpawnedMonster* SpawnSystem::createRecruitEntity(int level, bool hero)
{
    const GameRules* rules = GameRules::instance();
    if (!rules)
        return nullptr;
    level = std::clamp(level, 1, SpawnList::maxLevel);
    // A hero is looked for first; if none fits the level, an ordinary recruit takes its place
    // below instead of the call failing.
    MonsterType* type = hero ? rules->pickMonsterTypeOfArchetype(heroArchetype, level) : nullptr;
    if (!type)
        type = rules->pickMonsterTypeOfArchetype(recruitArchetype, level);
    // Normal rarity keeps the type as picked and adds no rarity mark, and noEnhancements is set as
    // well, so the recruit starts plain. It is returned unplaced and belongs to the caller.
    return type ? createMonster(type, MonsterRarity::Normal, level, false, true, false) : nullptr;
}
