// The town's purse and wardrobe, and what the world makes of a kill: the
// lottery whose pot the Avatar holds, donated armour that dresses the town
// NPCs best first, a monster that grows stronger by killing, and the
// creatures that fly past a player.

#include "entities/Actor.h"
#include "entities/Player.h"
#include "entities/Projectile.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/Money.h"
#include "quests/Quest.h"
#include "rules/GameRules.h"
#include "world/Area.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// Group index passed with a slot to every inventory call below, so donations read and change only
// what an NPC wears, not what it carries.
constexpr int equipmentGroup = int(InventoryGroupIndex::Equipment);
// How far out an ambient creature starts, how far it flies, and how much
// both ends wander.
constexpr float ambientStartDistance = 500.0f;
// Twice the start distance, so a flight aimed at the player ends about as far beyond the player as
// it began.
constexpr float ambientFlightLength = 1000.0f;
constexpr float ambientWander = 100.0f;

// The two texts fill the message in the order given, so callers must keep it: the amount added and
// then the new pot, the winner and then the prize, the item and then its wearer.
String news(const char* key, const String& first, const String& second)
{
    return LocSystem::buildKey(key, "%s %s", first.c_str(), second.c_str());
}

// Both tests must hold: one of the four body pieces, and cloth or leather. Whatever fails goes to
// the lottery when donated.
bool canDressNpc(const ItemBase& item)
{
    const bool piece = item.itemType == ItemType::Chest || item.itemType == ItemType::Hands ||
                       item.itemType == ItemType::Legs || item.itemType == ItemType::Feet;
    const bool soft = item.itemRequirement == ItemRequirementType::ArmorCloth ||
                      item.itemRequirement == ItemRequirementType::ArmorLeather;
    return piece && soft;
}

}  // namespace

// ---------------------------------------------------------------- the lottery

void Game::addToLottery(Item* item, bool silent)
{
    // Takes ownership: the item is deleted at the end even when it is worth nothing or the town
    // has no Avatar, so a caller must not touch it afterwards.
    if (!item)
        return;
    const int value = item->getSellPrice();
    Actor* avatar = town.npcOfType(NpcType::Avatar);
    if (value > 0 && avatar) {
        avatar->addMoney(value);
        // The stat is read after the money was added, so the message names the new pot, not the
        // old one.
        if (!silent)
            broadcastMessage(news("LotteryIncreased", formatMoney(value, false),
                                  formatMoney(avatar->getStat(CharacterStat::Money), false)),
                             3, false);
    }
    delete item;
}

// Each test that fails leaves the pot with the Avatar for a later draw. A chance of zero stops
// before a random number is drawn.
void Game::drawLottery()
{
    const GameRules* rules = GameRules::instance();
    if (!(rules->LotteryChance > 0.0f && rules->LotteryChance > Random::getFloat(1.0f, 0)))
        return;
    Actor* avatar = town.npcOfType(NpcType::Avatar);
    if (!avatar)
        return;
    const int pot = avatar->getStat(CharacterStat::Money);
    if (pot < 1)
        return;
    Actor* winner = town.randomNpc();
    // The Avatar cannot win its own pot: the payout below ends by setting the Avatar's money to 0,
    // which would wipe out the prize.
    if (!winner || winner == avatar)
        return;
    winner->addMoney(pot);
    avatar->setStat(CharacterStat::Money, 0);
    winner->changeHappiness(rules->LotteryHappinessChange);
    broadcastMessage(news("LotteryWinner", getEntityDisplayName(winner), formatMoney(pot, false)), 3, true);
}

// ---------------------------------------------------------------- donations

void Game::donateItem(Item* item, bool silent)
{
    // Takes ownership like addToLottery. The item passes along the candidates, each wearing it if
    // it beats the piece in that slot and handing the old piece on. With 50 in hand, a Warmaster
    // wearing 30, a Steward wearing 10 and a bare Apothecary, the Warmaster gets the 50, the
    // Steward the 30 and the Apothecary the 10. A piece nobody takes ends in the lottery.
    if (!item)
        return;
    if (!canDressNpc(*item)) {
        addToLottery(item, silent);
        return;
    }
    // The order of this list is the order of preference: the three named offices, then vendors,
    // then ordinary townspeople. The dead are left out.
    Array<Actor*> candidates;
    auto living = [](Actor* npc) { return npc && npc->isAlive(); };
    for (NpcType type : {NpcType::Warmaster, NpcType::Steward, NpcType::Apothecary})
        if (Actor* npc = town.npcOfType(type); living(npc))
            candidates.push_back(npc);
    // An office holder who is also a vendor is listed twice without effect: after the first visit
    // it wears something worth at least as much as whatever is still in hand.
    for (int slot = 0; slot < townNpcs.count(); ++slot)
        if (Actor* npc = town.npc(slot); living(npc) && npc->isVendor)
            candidates.push_back(npc);
    for (int slot = 0; slot < townNpcs.count(); ++slot)
        if (Actor* npc = town.npc(slot); living(npc) && npc->getNpcType() == NpcType::Normal)
            candidates.push_back(npc);

    // One slot serves the whole chain, since every displaced piece comes out of the same slot it
    // is offered to next.
    const int slot = int(item->getEquipLocation());
    ItemBase* inHand = item;
    inHand->identified = true;
    int worth = inHand->getValue(true);
    for (Actor* npc : candidates) {
        InventoryBase* inventory = npc->getInventory();
        if (!inventory)
            break;
        ItemBase* worn = inventory->getItem(equipmentGroup, slot);
        const int wornWorth = worn ? worn->getValue(true) : 0;
        // A bare slot counts as 0 and a tie stays with the wearer, so an item worth 0 is never put
        // on, even by an NPC wearing nothing there.
        if (wornWorth >= worth)
            continue;
        // A piece that cannot be placed ends the chain, and what is in hand goes to the lottery.
        if (!inventory->canPlaceItem(inHand, equipmentGroup, slot))
            break;
        // The old piece leaves the slot before the new one enters; from here on this method owns
        // it and must pass it on or delete it.
        if (worn)
            inventory->removeItem(equipmentGroup, slot);
        inventory->setItem(equipmentGroup, slot, inHand);
        npc->updateStats(true);
        if (!silent)
            broadcastMessage(news("ItemDonatedTo", inHand->getDisplayName(false), getEntityDisplayName(npc)), 3, false);
        // Only the first placement is announced. The pieces handed down after it, and a last one
        // that reaches the lottery, make no message.
        silent = true;
        // Nothing was displaced, so nothing is left in hand. Going on would offer the piece now
        // worn to the next NPC, or delete it through the lottery.
        if (!worn)
            return;
        // A displaced piece worth 0 could beat nobody further down, so it is dropped here.
        if (wornWorth == 0) {
            delete worn;
            return;
        }
        inHand = worn;
        worth = wornWorth;
    }
    addToLottery(static_cast<Item*>(inHand), silent);
}

// The item is taken out of the slot before it is donated, because the donation may delete it and
// the slot must not keep pointing at it. Anything but a cloth or leather body piece goes straight
// to the lottery.
void Game::redonateWarmasterRanged()
{
    Actor* warmaster = town.npcOfType(NpcType::Warmaster);
    InventoryBase* inventory = warmaster ? warmaster->getInventory() : nullptr;
    const int ranged = int(EquipedLocation::Ranged);
    ItemBase* item = inventory ? inventory->getItem(equipmentGroup, ranged) : nullptr;
    if (!item)
        return;
    inventory->removeItem(equipmentGroup, ranged);
    donateItem(static_cast<Item*>(item), false);
}

// The table is indexed by piece, then material: piece 2 with material 1 gives "GlovesLeather1".
// Material is drawn first; swapping the two draws would change the result for the same random
// sequence.
String Game::randomNpcArmorName()
{
    static const char* const names[4][2] = {{"ChestCloth1", "ChestLeather1"},
                                            {"GreavesCloth1", "GreavesLeather1"},
                                            {"GlovesCloth1", "GlovesLeather1"},
                                            {"BootsCloth1", "BootsLeather1"}};
    const int material = Random::getInt(2, 0);
    const int piece = Random::getInt(4, 0);
    return names[piece][material];
}

// ---------------------------------------------------------------- kill upgrades

void Game::onMonsterKill(Entity* killerEntity, Entity* victimEntity)
{
    // The killer is the one that may grow; the victim only supplies the chance and a name for the
    // message.
    Actor* killer = Actor::cast(killerEntity);
    Sentient* victim = Sentient::cast(victimEntity);
    if (!killer || !victim)
        return;
    const MonsterRarity rarity = killer->getRarity();
    // From Unique upwards there is no further step; such a kill is only counted by the quests, and
    // empty quest slots are skipped.
    if (rarity >= MonsterRarity::Unique) {
        for (int i = 0; i < questBoard.slots().count(); ++i)
            if (Quest* quest = getQuest(i))
                quest->countMonsterKill(killer);
        return;
    }
    const float chance = victim->getKillUpgradeChance();
    bool townNpc = false;
    for (int slot = 0; slot < townNpcs.count(); ++slot)
        townNpc = townNpc || town.npc(slot) == killer;
    if (killer->isPet() || townNpc || killer->isGargoyle() || killer->isInanimate() || killer->isQuestMonster())
        return;
    if (!(chance > 0.0f && chance > Random::getFloat(1.0f, 0)) || killer->hasStatusEffect("EnhancementNewUndead"))
        return;
    SpawnSystem* spawn = SpawnSystem::instance();
    if (!spawn)
        return;
    // Each step asks for the next pair of rarities: Normal becomes Common to Uncommon, those
    // become Rare to VeryRare, and those become Unique to Legend.
    MonsterRarity lowest = MonsterRarity::Common, highest = MonsterRarity::Uncommon;
    if (rarity == MonsterRarity::Common || rarity == MonsterRarity::Uncommon)
        lowest = MonsterRarity::Rare, highest = MonsterRarity::VeryRare;
    else if (rarity == MonsterRarity::Rare || rarity == MonsterRarity::VeryRare)
        lowest = MonsterRarity::Unique, highest = MonsterRarity::Legend;
    // The upgrade is a new monster of the same type and level, not a change to the killer, which
    // stays in the world until the replacement is accepted.
    Actor* upgraded = SpawnedMonster::actorOf(
        spawn->spawnMonster(killer->position, killer->getMonsterType(), killer->getLevel(), lowest, highest));
    if (!upgraded)
        return;
    // The spawn may come back below the rarity asked for. On the last step that is refused: the
    // newcomer is removed and the killer stays as it was.
    if (lowest == MonsterRarity::Unique && upgraded->getRarity() < MonsterRarity::Unique) {
        removeEntity(upgraded, true);
        return;
    }
    upgraded->setPosition(killer->position);
    upgraded->setGridPosition(killer->gridPosition);
    upgraded->setFacing(killer->getFacing());
    upgraded->setHidden(false);
    upgraded->clearGargoyleForm();
    const String killerName = getEntityDisplayName(killer);
    const String victimName = getEntityDisplayName(victim);
    if (rarity == MonsterRarity::Normal)
        broadcastMessage(news("NormalMonsterUpgrade", killerName, victimName), 3, true);
    else if (rarity == MonsterRarity::Common || rarity == MonsterRarity::Uncommon)
        broadcastMessage(news("ChampionMonsterUpgrade", killerName, victimName), 3, true);
    else
        broadcastMessage(LocSystem::buildKey("EliteMonsterUpgrade", "%s %s %s", killerName.c_str(), victimName.c_str(),
                                             getEntityDisplayName(upgraded).c_str()),
                         3, true);
    // Last, because the position, facing and name taken over above are read from the killer.
    removeEntity(killer, false);
}

// ---------------------------------------------------------------- ambient creatures

namespace {

// Null when the world, the level, its area or the area's entry is absent, which callers treat as
// no creatures.
const DatabaseEntry* areaEntryOf(const World* world, int levelIndex)
{
    const Level* level = world ? world->getLevel(levelIndex) : nullptr;
    return level && level->area ? level->area->getEntry() : nullptr;
}

// The area's chance; the town's is changed by the world modifiers.
float ambientCreatureChance(Game& game, int levelIndex)
{
    const DatabaseEntry* area = areaEntryOf(World::instance(), levelIndex);
    if (!area)
        return 0.0f;
    const float chance = area->getFloat("AmbientCreatureChance");
    return levelIndex == 0 ? game.getTuning().getModifiedNumber(ModifiedNumberType::AmbientCreatureChance, chance)
                           : chance;
}

}  // namespace

// First asks whether any player stands where creatures occur, then picks one present player and
// rolls that player's own area, which may still have no chance.
void Game::spawnAmbientCreature()
{
    // Where no player stands in reach of a creature the tick draws nothing,
    // so a world without them keeps its random sequence.
    bool anyChance = false;
    for (const Entity* someone : players)
        anyChance = anyChance || (someone && ambientCreatureChance(*this, someone->position.level) > 0.0f);
    if (!anyChance)
        return;
    Entity* player = present.random();
    const DatabaseEntry* area = player ? areaEntryOf(World::instance(), player->position.level) : nullptr;
    if (!area)
        return;
    const float chance = ambientCreatureChance(*this, player->position.level);
    if (!(chance > 0.0f && chance > Random::getFloat(1.0f, 0)))
        return;
    // Before the wander the path crosses the player: a start 500 to the east gives a direction due
    // west and an end 500 to the west. Direction and end must be worked out before the start is
    // shifted, or the wander would turn the whole path.
    Position start = player->position;
    start += randomUnitVector2(0) * ambientStartDistance;
    Vector2 direction(player->position.x - start.x, player->position.y - start.y);
    direction.normalize();
    Position end = start;
    end += direction * ambientFlightLength;
    start += randomUnitVector2(0) * ambientWander;
    end += randomUnitVector2(0) * ambientWander;
    const DamageList none;
    Projectile* creature = Projectile::spawn(area->getString("AmbientCreature"), none, false, false, player, nullptr,
                                             end, nullptr, 0, 0.0f, none, nullptr, 0.0f, false);
    if (!creature)
        return;
    // The spawn call is given only the end point, so the start is set here.
    creature->setPosition(start);
    // An infestation quest claims the creature as one of its own.
    if (findQuestOfType(QuestType::Infestation))
        creature->questEntity = true;
}
