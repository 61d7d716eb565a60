/*
 * Turns unwanted items into better clothing for the townspeople or into prize money. A donated
 * piece of soft armour travels along a line of NPCs, and each swap puts the cheaper old piece in
 * hand for the next one, until a bare slot, a worthless leftover or the end of the line stops it.
 * What is left is sold into the pot, which is no separate counter but the Avatar's own Money stat,
 * so a draw moves that stat to a winner. Donating or selling takes over the item, and the caller
 * must not use the pointer afterwards.
 */
#include "game/Lottery.h"

#include "entities/Actor.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/Money.h"
#include "rules/GameRules.h"

namespace {

constexpr int equipmentGroup = int(InventoryGroupIndex::Equipment);

String news(const char* key, const String& first, const String& second)
{
    return LocSystem::buildKey(key, "%s %s", first.c_str(), second.c_str());
}

// Both tests must hold: cloth boots pass, while a chest piece of another armour class or a cloth
// item of another type does not.
bool canDressNpc(const ItemBase& item)
{
    const bool piece = item.itemType == ItemType::Chest || item.itemType == ItemType::Hands ||
                       item.itemType == ItemType::Legs || item.itemType == ItemType::Feet;
    const bool soft = item.itemRequirement == ItemRequirementType::ArmorCloth ||
                      item.itemRequirement == ItemRequirementType::ArmorLeather;
    return piece && soft;
}

}  // namespace

TownLife& Lottery::town() const
{
    return owner.getContext().town;
}

// ---------------------------------------------------------------- the lottery

void Lottery::addToLottery(Item* item, bool silent)
{
    if (!item)
        return;
    // The price only counts when an Avatar is there to hold it. The item is deleted either way, so
    // a worthless one, or one given to a town without an Avatar, simply disappears.
    const int value = item->getSellPrice();
    Actor* avatar = town().npcOfType(NpcType::Avatar);
    if (value > 0 && avatar) {
        avatar->addMoney(value);
        if (!silent)
            messages.broadcastMessage(news("LotteryIncreased", formatMoney(value, false),
                                           formatMoney(avatar->getStat(CharacterStat::Money), false)),
                                      3, false);
    }
    delete item;
}

// A chance of 0 or less ends the call before a random number is drawn, and an empty pot before a
// winner is looked for.
void Lottery::drawLottery()
{
    const GameRules* rules = GameRules::instance();
    if (!(rules->LotteryChance > 0.0f && rules->LotteryChance > Random::getFloat(1.0f, 0)))
        return;
    Actor* avatar = town().npcOfType(NpcType::Avatar);
    if (!avatar)
        return;
    const int pot = avatar->getStat(CharacterStat::Money);
    if (pot < 1)
        return;
    // Drawing the Avatar itself cancels the round and leaves the pot standing; paying it and then
    // setting its money to 0 would wipe the pot out.
    Actor* winner = town().randomNpc();
    if (!winner || winner == avatar)
        return;
    winner->addMoney(pot);
    avatar->setStat(CharacterStat::Money, 0);
    winner->changeHappiness(rules->LotteryHappinessChange);
    messages.broadcastMessage(news("LotteryWinner", ServerMessages::displayName(winner), formatMoney(pot, false)), 3,
                              true);
}

// ---------------------------------------------------------------- donations

void Lottery::donateItem(Item* item, bool silent)
{
    if (!item)
        return;
    if (!canDressNpc(*item)) {
        addToLottery(item, silent);
        return;
    }
    // The order of this list is the order of preference: the three named posts, then vendors, then
    // ordinary townspeople. An NPC that fits two groups is listed twice, but the second look
    // passes it by, as what it wears is by then worth at least as much as the piece in hand.
    Array<Actor*> candidates;
    auto living = [](Actor* npc) { return npc && npc->isAlive(); };
    for (NpcType type : {NpcType::Warmaster, NpcType::Steward, NpcType::Apothecary})
        if (Actor* npc = town().npcOfType(type); living(npc))
            candidates.push_back(npc);
    for (int slot = 0; slot < owner.townNpcs.count(); ++slot)
        if (Actor* npc = town().npc(slot); living(npc) && npc->isVendor)
            candidates.push_back(npc);
    for (int slot = 0; slot < owner.townNpcs.count(); ++slot)
        if (Actor* npc = town().npc(slot); living(npc) && npc->getNpcType() == NpcType::Normal)
            candidates.push_back(npc);

    const int slot = int(item->getEquipLocation());
    ItemBase* inHand = item;
    inHand->identified = true;
    int worth = inHand->getValue(true);
    // With a piece worth 50 and NPCs wearing 30, 40 and 10, the first takes the 50 and hands on
    // the 30, the second keeps its 40, and the third takes the 30 and hands on the 10.
    for (Actor* npc : candidates) {
        InventoryBase* inventory = npc->getInventory();
        if (!inventory)
            break;
        ItemBase* worn = inventory->getItem(equipmentGroup, slot);
        const int wornWorth = worn ? worn->getValue(true) : 0;
        if (wornWorth >= worth)
            continue;
        if (!inventory->canPlaceItem(inHand, equipmentGroup, slot))
            break;
        if (worn)
            inventory->removeItem(equipmentGroup, slot);
        inventory->setItem(equipmentGroup, slot, inHand);
        npc->updateStats(true);
        if (!silent)
            messages.broadcastMessage(
                news("ItemDonatedTo", inHand->getDisplayName(false), ServerMessages::displayName(npc)), 3, false);
        // Only the first swap is announced; this also hushes the lottery's message for the
        // leftover.
        silent = true;
        if (!worn)
            return;
        // A piece worth 0 could not beat even a bare slot, which counts as 0 too, so it is freed
        // here instead of being passed on.
        if (wornWorth == 0) {
            delete worn;
            return;
        }
        inHand = worn;
        worth = wornWorth;
    }
    addToLottery(static_cast<Item*>(inHand), silent);
}

// The weapon must leave the slot before it is donated, because donateItem may delete it and the
// Warmaster would keep a dangling pointer.
void Lottery::redonateWarmasterRanged()
{
    Actor* warmaster = town().npcOfType(NpcType::Warmaster);
    InventoryBase* inventory = warmaster ? warmaster->getInventory() : nullptr;
    const int ranged = int(EquipedLocation::Ranged);
    ItemBase* item = inventory ? inventory->getItem(equipmentGroup, ranged) : nullptr;
    if (!item)
        return;
    inventory->removeItem(equipmentGroup, ranged);
    donateItem(static_cast<Item*>(item), false);
}

// Piece picks the row and material the column: piece 1 with material 1 gives "GreavesLeather1".
String Lottery::randomNpcArmorName()
{
    static const char* const names[4][2] = {{"ChestCloth1", "ChestLeather1"},
                                            {"GreavesCloth1", "GreavesLeather1"},
                                            {"GlovesCloth1", "GlovesLeather1"},
                                            {"BootsCloth1", "BootsLeather1"}};
    const int material = Random::getInt(2, 0);
    const int piece = Random::getInt(4, 0);
    return names[piece][material];
}
