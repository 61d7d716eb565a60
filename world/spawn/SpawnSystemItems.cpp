// Random items: rarity, level, modifiers, counts, money and drops.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "items/Item.h"
#include "rules/GameRules.h"
#include "world/spawn/SpawnSystem.h"

// Rolls random items and money, then hands them to a holder's loot or drops them on the ground. A
// drop passes from dropItems through dropRandomItem to generateItem, which rolls a rarity, then an
// item level, picks an entry from the list for that rarity and adds random modifiers before the
// item is validated. An item belongs to the code that made it until the context accepts it, so
// failed steps delete it and report null or false. The rarity chances form a ladder: each rarity
// is tried once the one below it was won.
void SpawnSystem::getItemRarityChances(int bonus, float chances[itemRarityCount]) const
{
    // The bonus is in percent: 50 gives a factor of 1.5.
    float mult = 1.0f + float(bonus) * 0.01f;
    chances[0] = 0.0f;
    for (int i = 1; i < itemRarityCount; ++i) {
        const float chance = float(ItemRarityChance[i]);
        if (mult > 1.0f) {
            // What a rarity cannot take above its cap lifts the next one.
            const float cap = std::max(chance, 75.0f);
            // With a chance of 50 and a factor of 3 the value is 150. It is cut to 75, and the
            // remaining factor of 2 goes on to the next rarity, where a chance of 10 becomes 20
            // and the factor is used up.
            const float value = chance * mult;
            if (value > cap) {
                chances[i] = cap;
                mult = value / cap;
            } else {
                chances[i] = value;
                mult = 1.0f;
            }
        } else if (i == 1) {
            // A negative bonus lowers just this first step. As higher rarities are reached through
            // it, they become rarer as well without being scaled themselves.
            chances[i] = chance * mult;
            mult = 1.0f;
        } else {
            chances[i] = chance;
        }
    }
}

// Climbs from the lowest rarity and stops at the first failed roll, so the chances multiply: with
// 40 and then 10 percent, the second step is reached in about 4 of 100 rolls. The lowest rarity is
// guaranteed, even if it lies above the highest.
ItemRarity SpawnSystem::rollItemRarity(int bonus, ItemRarity lowest, ItemRarity highest) const
{
    float chances[itemRarityCount];
    getItemRarityChances(bonus, chances);
    ItemRarity result = lowest;
    for (int r = int(lowest) + 1; r <= int(highest) && r < itemRarityCount; ++r) {
        if (!(chances[r] > Random::getFloat(100.0f)))
            break;
        result = ItemRarity(r);
    }
    return result;
}

int SpawnSystem::rollItemLevel(int level, int minSpread, int maxSpread, ItemRarity rarity, float aboveChance,
                               int aboveBonus, bool forModifier) const
{
    using namespace spawnLevels;
    // Kept in 64 bits so that adding the bonuses can't overflow before the sum is bounded.
    int64_t bonus = aboveBonus;
    if (rarity == ItemRarity::Normal) {
        aboveChance += NormalItemAboveLevelChance;
        bonus += NormalItemAboveLevelBonus;
    }
    if (forModifier && (rarity == ItemRarity::Common || rarity == ItemRarity::Uncommon)) {
        aboveChance += CommonModifierAboveLevelChance;
        bonus += CommonModifierAboveLevelBonus;
    }
    const int64_t at = bounded(level);
    int64_t low = at, high = at;
    if (aboveChance > float(rollPercent())) {
        // Above the asked level the range starts one higher: level 20 with a bonus of 3 gives 21
        // to 23. A bonus of 0 still gives 21, since the clamp below lifts the upper end to the
        // lower.
        low = at + 1;
        high = at + bounded(bonus);
    } else {
        const float slope = float(bounded(int64_t(maxSpread) - minSpread)) * float(at) / float(MaxNormalItemLevel);
        const int spread = bounded(int64_t(MinLevelSpread) + floorBounded(slope + 0.5f));
        const int r = std::clamp(int(rarity), 0, itemRarityCount - 1);
        // Without the lucky roll the range reaches downwards from the asked level, by a spread
        // scaled for the rarity; the upper end stays at the level itself.
        low = at - floorBounded(float(spread) * ItemLevelSpreadMult[r]);
    }
    constexpr int64_t maxItemLevel = 100;
    low = std::clamp<int64_t>(low, 1, maxItemLevel);
    // The upper end is clamped against the lower one, so the range can't be reversed. Level 2 with
    // a lower end of -3 becomes 1 to 2.
    high = std::clamp<int64_t>(high, low, maxItemLevel);
    return Random::getIntRange(int(low), int(high));
}

int SpawnSystem::rollItemCount(int minimum, int maximum, int bonus) const
{
    // Counts come from definitions: a huge one would loop and drop without end.
    minimum = std::clamp(minimum, 0, maxItemsPerDrop);
    maximum = std::clamp(maximum, 0, maxItemsPerDrop);
    const int players = context->getNumPlayers();
    if (players > 1) {
        const GameRules* rules = GameRules::instance();
        const float extra = rules->ExtraItemsPerExtraPlayer;
        // Each player beyond the first adds a share of both limits. With a share of 0.5 and three
        // players, 1 to 3 items become 2 to 6, if the cap allows it. Fractions are rounded at
        // random.
        const int64_t moreMin = Random::roundRandomly(float(minimum) * extra * float(players - 1));
        const int64_t moreMax = Random::roundRandomly(float(maximum) * extra * float(players - 1));
        minimum = int(std::clamp<int64_t>(minimum + moreMin, 0, maxItemsPerDrop));
        maximum = int(std::clamp<int64_t>(maximum + moreMax, 0, maxItemsPerDrop));
    }
    int count = minimum;
    // The minimum is certain, and each item above it is rolled on its own. A bonus of 0 gives even
    // odds, 100 makes each extra item certain and -100 rules them out. With a maximum below the
    // minimum no roll is made.
    const float chance = 0.5f + float(bonus) * 0.005f;
    for (int i = minimum; i < maximum; ++i)
        if (chance > 0.0f && chance > Random::getFloat(1.0f))
            ++count;
    return count;
}

// Returns null when the chosen list has nothing for the rolled level; addMagicModifiers counts
// that as a failed try.
DatabaseEntry* SpawnSystem::pickMagicModifier(const Item* item, int level, ItemRarity rarity) const
{
    const int m = rollItemLevel(level, MinModifierLevelSpread, MaxModifierLevelSpread, rarity, ItemDropAboveBaseLevel,
                                MaxItemDropLevelAboveBase, true);
    const SpawnList* list = nullptr;
    // An item that has one kind so far gets the other kind next, which balances prefixes and
    // suffixes. Otherwise, or without an item, the two are equally likely.
    if (item && item->hasOnlyPrefixes())
        list = &suffixes;
    else if (item && item->hasOnlySuffixes())
        list = &prefixes;
    else
        list = rollPercent() < 50 ? &suffixes : &prefixes;
    SpawnInfo* info = list->pick(m);
    return info ? info->entry : nullptr;
}

// True means the item got the full number of modifiers, or needed none. On false some may already
// be attached, so the item must be thrown away, as the callers of finishItem do.
bool SpawnSystem::addMagicModifiers(Item* item, ItemRarity rarity, int level) const
{
    // An item holds few modifiers; a larger count would only spin the tries.
    constexpr int maxRandomModifiers = 32;
    const GameRules* rules = GameRules::instance();
    int wanted = std::min(rules->getItemRarityRandomMagicModifiers(rarity), maxRandomModifiers);
    // Items marked as always magic get one modifier even when their rarity grants none, up to
    // VeryRare. The rarities above that are left as they are.
    if (wanted <= 0 && int(rarity) <= int(ItemRarity::VeryRare) && item->alwaysMagic)
        wanted = 1;
    int added = 0;
    // Modifiers may be missing or refused by the item, so each wanted one has four tries on
    // average: for 2 wanted, 8 tries in all. The limit keeps an item that accepts nothing from
    // looping forever.
    for (int tries = 0; tries < 4 * wanted && added < wanted; ++tries) {
        DatabaseEntry* modifier = pickMagicModifier(item, level, rarity);
        if (modifier && item->addMagicModifier(modifier, -1.0f, false))
            ++added;
    }
    return added == wanted || wanted <= 0;
}

// Rarities without a list of their own share the normal items; what sets them apart is the number
// of modifiers added later.
const SpawnList& SpawnSystem::itemListOf(ItemRarity rarity) const
{
    switch (rarity) {
    case ItemRarity::Set:
        return setItems;
    case ItemRarity::Unique:
        return uniqueItems;
    case ItemRarity::Artifact:
        return artifactItems;
    case ItemRarity::Legendary:
        return legendaryItems;
    default:
        return normalItems;
    }
}

namespace {

// An item of the entry, loaded but not validated: its random modifiers come
// first, then they are applied and the item is validated once, so that what
// validation rolls (spreads, durability, the ego level) sees the modifiers.
Item* loadItem(DatabaseEntry* entry)
{
    if (!entry)
        return nullptr;
    Item* item = new Item;
    item->setEntry(entry);
    return item;
}

}  // namespace

// The order matters: modifiers are attached, then applied, then the item is validated. On false
// the item still belongs to the caller.
bool SpawnSystem::finishItem(Item* item, ItemRarity rarity, int level) const
{
    if (!addMagicModifiers(item, rarity, level))
        return false;
    item->applyMagicModifiers();
    return item->validate();
}

// Makes an item without placing it, and the caller owns the result. Negative spreads, chance and
// bonus stand for the configured defaults. With a base, that entry is used instead of a pick from
// the lists. Null means that no entry fitted, that money came to nothing, or that the item could
// not be finished.
Item* SpawnSystem::generateItem(int level, bool allowMoney, int moneyBonus, int rarityBonus, int minDropSpread,
                                int maxDropSpread, float aboveChance, int aboveBonus, DatabaseEntry* base,
                                ItemRarity lowest) const
{
    ItemRarity rarity = rollItemRarity(rarityBonus, lowest, ItemRarity::Legendary);
    if (minDropSpread < 0)
        minDropSpread = MinItemDropLevelSpread;
    if (maxDropSpread < 0)
        maxDropSpread = MaxItemDropLevelSpread;
    if (aboveChance < 0.0f)
        aboveChance = ItemDropAboveBaseLevel;
    if (aboveBonus < 0)
        aboveBonus = MaxItemDropLevelAboveBase;
    const int itemLevel = rollItemLevel(level, minDropSpread, maxDropSpread, rarity, aboveChance, aboveBonus, false);
    // Money takes the place of an item just for the Normal rarity, so a better roll is never
    // turned into coins.
    if (allowMoney && rarity == ItemRarity::Normal) {
        const GameRules* rules = GameRules::instance();
        const float chance = context->getModifiedNumber(ModifiedNumberType::Money, rules->MoneyChance);
        if (chance > 0.0f && chance > Random::getFloat(1.0f))
            return createMoney(itemLevel, moneyBonus);
    }
    Item* item = nullptr;
    if (base) {
        item = loadItem(base);
        // The rarity has to suit the given entry: one that takes no modifiers is made Normal, and
        // for the others it is capped at VeryRare, since the rarities above have lists of their
        // own.
        if (!item->modifiersAllowed)
            rarity = ItemRarity::Normal;
        else if (int(rarity) > int(ItemRarity::VeryRare))
            rarity = ItemRarity::VeryRare;
    } else {
        const SpawnList& list = itemListOf(rarity);
        SpawnInfo* info = list.pick(itemLevel);
        item = loadItem(info ? info->entry : nullptr);
        // A magic rarity would be wasted on an entry that takes no modifiers, so one new pick is
        // made. The second pick is kept whatever it is, or ends the call if it finds nothing.
        if (item && &list == &normalItems && rarity != ItemRarity::Normal && !item->modifiersAllowed) {
            delete item;
            info = normalItems.pick(itemLevel);
            item = loadItem(info ? info->entry : nullptr);
        }
        if (!item)
            return nullptr;
    }
    // The level asked for, not the rolled item level, sets the modifiers'.
    if (!finishItem(item, rarity, level)) {
        delete item;
        return nullptr;
    }
    // For these items count carries a level, not an amount. The inner max keeps the upper limit
    // from falling below the lower, which std::clamp requires.
    if (item->itemType == ItemType::QuestStart)
        item->count = std::clamp(itemLevel, context->getMinLevelDifficulty(),
                                 std::max(context->getMinLevelDifficulty(), context->getMaxLevelDifficulty()));
    return item;
}

// Looks for the best normal item that is the base or inherits from it and whose minimum level is
// reached. With minimum levels of 5, 12 and 20, level 15 takes the one at 12; of equals the first
// in the list wins.
Item* SpawnSystem::createItemOfBaseType(int level, DatabaseEntry* base, ItemRarity rarity) const
{
    if (!base)
        return nullptr;
    const SpawnInfo* best = nullptr;
    for (int i = 0; i < normalItems.count(); ++i) {
        const SpawnInfo* info = normalItems.get(i);
        if (info->minLevel > level || !(info->entry == base || info->entry->inheritsFrom(base)))
            continue;
        if (!best || info->minLevel > best->minLevel)
            best = info;
    }
    Item* item = best ? loadItem(best->entry) : nullptr;
    if (!item)
        return nullptr;
    if (!finishItem(item, rarity, level)) {
        delete item;
        return nullptr;
    }
    return item;
}

Item* SpawnSystem::createMoney(int level, int bonus) const
{
    const GameRules* rules = GameRules::instance();
    int amount = rules->getRandomMoneyDrop(level);
    if (amount <= 0)
        return nullptr;
    if (bonus != 0) {
        // The bonus is in percent and rounded down: an amount of 50 with a bonus of 25 gains 12
        // and becomes 62, while -25 takes 13 and leaves 37.
        const float extra = std::floor(float(amount) * float(bonus) * 0.01f);
        const double sum = double(amount) + (std::isfinite(extra) ? double(extra) : 0.0);
        // Summed as a double and clamped before the cast, because converting a value outside the
        // range of int is undefined. A bonus of -100 or less ends at 0 and makes no money.
        amount = int(std::clamp<double>(sum, 0.0, double(INT32_MAX)));
        if (amount <= 0)
            return nullptr;
    }
    Item* money = Item::createFromEntry(moneyEntry);
    if (money)
        money->count = amount;
    return money;
}

// Places exactly this entry, with no rolled rarity or random modifiers added here. The linked
// entry is set before validation, so that validation can see it.
Item* SpawnSystem::createItemAt(DatabaseEntry* entry, const Position& position, DatabaseEntry* linked,
                                bool searchWidely)
{
    if (!entry)
        return nullptr;
    Item* item = new Item;
    item->setEntry(entry);
    if (linked)
        item->setLinkedEntry(linked);
    if (!item->validate() || !context->dropOnGround(item, position, false, searchWidely)) {
        delete item;
        return nullptr;
    }
    return item;
}

bool SpawnSystem::dropMoney(int level, int bonus, const Position& position)
{
    Item* money = createMoney(level, bonus);
    if (!money)
        return false;
    if (!context->dropOnGround(money, position, true, true)) {
        delete money;
        return false;
    }
    return true;
}

bool SpawnSystem::dropMoneyAmount(int amount, const Position& position)
{
    if (amount < 1)
        return false;
    Item* money = Item::createFromEntry(moneyEntry);
    if (!money)
        return false;
    money->count = amount;
    if (!context->dropOnGround(money, position, true, true)) {
        delete money;
        return false;
    }
    return true;
}

// Returns the item just when it lies on the ground. Null also covers an item that went into the
// holder's loot, so callers can't read it as a failure.
Item* SpawnSystem::dropRandomItem(int level, const Position& position, Entity* holder, int moneyBonus, int rarityBonus,
                                  bool fromKill, ItemRarity lowest)
{
    Item* item = generateItem(level, true, moneyBonus, rarityBonus, -1, -1, -1.0f, -1, nullptr, lowest);
    if (!item)
        return nullptr;
    float tries = context->getModifiedNumber(ModifiedNumberType::CursedItemTries, 0.0f);
    // Each unit is one more draw in search of a cursed item, and a fraction is a chance of one:
    // 1.5 gives one sure redraw and then a second in half the cases. Each redraw replaces the item
    // before it.
    while (!item->cursed && tries > 0.0f && tries > Random::getFloat(1.0f)) {
        delete item;
        item = generateItem(level, true, moneyBonus, rarityBonus, -1, -1, -1.0f, -1, nullptr, ItemRarity::Normal);
        if (!item)
            return nullptr;
        tries -= 1.0f;
    }
    if (item->onlySpawnFromKills && !fromKill) {
        delete item;
        return nullptr;
    }
    if (holder) {
        // The loot takes over the item if it accepts it; a refused one is deleted and not dropped
        // on the ground instead.
        if (!context->addToLoot(holder, item))
            delete item;
        return nullptr;
    }
    if (!context->dropOnGround(item, position, true, true)) {
        delete item;
        return nullptr;
    }
    if (item->startQuestOnDrop)
        context->createQuest(item->questName, item->count);
    if (item->rarity >= ItemRarity::Set)
        context->playSoundAtItem(item, rareDropSound, rareDropSoundRange);
    // The extra pieces are dropped through dropItemOfEntry, which does not come back here, so one
    // set item can't set off a chain.
    if (item->rarity == ItemRarity::Set)
        dropExtraSetItems(item, position);
    return item;
}

// One roll decides whether anything drops, and then the count is rolled. Each item may leave the
// holder for the ground by groundChance; without a holder everything goes to the ground. The
// optional list collects just the items on the ground.
void SpawnSystem::dropItems(float itemChance, int minimum, int maximum, int level, int moneyBonus, int countBonus,
                            int rarityBonus, float groundChance, const Position& position, Entity* holder,
                            bool fromKill, Array<Item*>* groundItems)
{
    if (!(itemChance > 0.0f && itemChance > Random::getFloat(1.0f)))
        return;
    const int count = rollItemCount(minimum, maximum, countBonus);
    for (int i = 0; i < count; ++i) {
        Entity* target = holder;
        if (groundChance > 0.0f && groundChance > Random::getFloat(1.0f))
            target = nullptr;
        Item* ground = dropRandomItem(level, position, target, moneyBonus, rarityBonus, fromKill, ItemRarity::Normal);
        if (ground && groundItems)
            groundItems->push_back(ground);
    }
}

void SpawnSystem::dropMonsterLoot(MonsterRarity rarity, int level, const Position& position, Entity* holder,
                                  float groundChance, int moneyBonus, int countBonus, int rarityBonus)
{
    // The rarity is clamped because it indexes the drop tables, where a value out of range would
    // read past their end.
    const int r = std::clamp(int(rarity), 0, monsterRarityCount - 1);
    const MonsterDrops& drops = monsterDrops[r];
    using spawnLevels::bounded;
    dropItems(drops.itemChance, drops.minItems, drops.maxItems, bounded(int64_t(level) + MonsterLevelIncrease[r]),
              moneyBonus, countBonus, bounded(int64_t(rarityBonus) + drops.increasedMagicChance), groundChance,
              position, holder, true, nullptr);
    // The quest item drop waits for quests.
}

// Level 0 is passed because the entry is already fixed and needs no pick by level; the level still
// steers the modifiers. Returns null if the item can't be made or dropped.
Item* SpawnSystem::dropItemOfEntry(DatabaseEntry* entry, const Position& position)
{
    Item* item = generateItem(0, false, 0, 0, -1, -1, -1.0f, -1, entry, ItemRarity::Normal);
    if (item && !context->dropOnGround(item, position, true, false)) {
        delete item;
        return nullptr;
    }
    return item;
}

void SpawnSystem::dropExtraSetItems(const Item* item, const Position& position)
{
    Database* database = Database::instance();
    const DatabaseEntry* itemEntry = item->getEntry();
    const String& setName = itemEntry ? itemEntry->getString("Set") : String();
    DatabaseEntry* set = setName.empty() || !database ? nullptr : database->getEntry(setName);
    if (!set)
        return;
    Array<String> pieces;
    set->getValues("Item", pieces);
    int n = 0;
    // Each further piece needs another won roll, and the number stays below the size of the set: a
    // set of 5 gives at most 4 extras. A set with one piece or none gives nothing.
    while (n < pieces.count() - 1 && ExtraSetItemChance > 0.0f && ExtraSetItemChance > Random::getFloat(1.0f))
        ++n;
    if (n == 0)
        return;
    const int level = itemEntry->getInt("ItemLevel");
    const int limit = spawnLevels::bounded(int64_t(level) +
                                           levelSpread(level, MinSetItemLevelSpread, MaxSetItemLevelSpread));
    Array<DatabaseEntry*> candidates;
    for (const String& name : pieces) {
        DatabaseEntry* piece = database->getEntry(name);
        // Leaves out unknown entries, the piece that was just dropped and those above the level
        // limit.
        if (piece && piece != itemEntry && piece->getInt("ItemLevel") <= limit)
            candidates.push_back(piece);
    }
    Array<int> chosen;
    // There may be fewer candidates than won rolls, so the number is cut to what is there. Drawing
    // distinct indices keeps one list position from dropping twice.
    Random::pickDistinct(candidates.count(), std::min(n, candidates.count()), chosen);
    for (int index : chosen)
        dropItemOfEntry(candidates[size_t(index)], position);
}

// Draws whole random items until one passes the test, so the usual odds between items of that kind
// are kept. After 100 draws it gives up with false, which stops a search for a kind the lists
// don't offer at this level.
bool SpawnSystem::dropItemOfKind(int level, int rarityBonus, const Position& position, bool (*isKind)(const Item&))
{
    constexpr int maxDraws = 100;
    for (int i = 0; i < maxDraws; ++i) {
        Item* item = generateItem(level, false, 0, rarityBonus, -1, -1, -1.0f, -1, nullptr, ItemRarity::Normal);
        if (!item)
            continue;
        if (!isKind(*item)) {
            delete item;
            continue;
        }
        // A refused drop ends the search, since the place and not the item is taken to be at
        // fault; further draws would go to the same position.
        if (!context->dropOnGround(item, position, true, true)) {
            delete item;
            return false;
        }
        if (item->rarity >= ItemRarity::Set)
            context->playSoundAtItem(item, rareDropSound, rareDropSoundRange);
        return true;
    }
    return false;
}

// Food is drawn without a rarity bonus, unlike armor and weapons, whose callers pass one.
bool SpawnSystem::dropFoodItem(int level, const Position& position)
{
    return dropItemOfKind(level, 0, position, [](const Item& item) { return item.isFood(); });
}

bool SpawnSystem::dropArmorItem(int level, int rarityBonus, const Position& position)
{
    return dropItemOfKind(level, rarityBonus, position, [](const Item& item) { return item.isArmor(); });
}

bool SpawnSystem::dropWeaponItem(int level, int rarityBonus, const Position& position)
{
    return dropItemOfKind(level, rarityBonus, position, [](const Item& item) { return item.isWeapon(); });
}
