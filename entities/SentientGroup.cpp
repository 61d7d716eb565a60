// A sentient's group (one leader and its followers) with the experience
// split, access to its skills, and the items it holds.

#include <algorithm>

#include "entities/Actor.h"
#include "entities/Sentient.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/Inventory.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/ItemBase.h"
#include "items/ItemGround.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "skills/Skill.h"
#include "skills/SkillList.h"
#include "skills/StatusEffectDefinition.h"
#include "world/spawn/SpawnSystem.h"

// ---------------------------------------------------------------- group

bool Sentient::isImportant(const Entity* entity)
{
    const Sentient* sentient = cast(entity);
    if (!sentient)
        return false;
    // Players, pets and covenant members count whatever their rarity; anything else must be an
    // actor above Normal rarity.
    if (sentient->isPlayer() || sentient->isPet() || sentient->getCovenant())
        return true;
    const Actor* actor = Actor::cast(entity);
    return actor && actor->getRarity() > MonsterRarity::Normal;
}

// With orSelf the result is never null: a sentient without a leader is the head of its own group.
Sentient* Sentient::getLeader(bool orSelf)
{
    Sentient* head = leader.get();
    return head ? head : (orSelf ? this : nullptr);
}

bool Sentient::hasLeaderOrFollowers() const
{
    return leader.get() || !followers.empty();
}

// A negative maximum means no limit. The leader is not counted, so a maximum of 3 allows a group
// of four.
bool Sentient::hasRoomForFollowers(int maximum) const
{
    return maximum < 0 || int(followers.size()) < maximum;
}

// The candidate must be entirely without a group, so two existing groups cannot be merged through
// this.
bool Sentient::canAddFollower(Sentient* candidate, int maximum) const
{
    if (!candidate || candidate == leader.get() || candidate == this || candidate->hasLeaderOrFollowers())
        return false;
    // Groups have two levels: a follower leads nobody.
    if (leader.get())
        return false;
    return hasRoomForFollowers(maximum);
}

// Keeps both sides of the link in step: the candidate's leader pointer and this sentient's list.
// The split is worked out last, so that it counts the newcomer.
void Sentient::addFollower(Sentient* candidate, int maximum)
{
    if (!canAddFollower(candidate, maximum))
        return;
    candidate->setLeader(this);
    followers.push_back(SafePtr<Sentient>(candidate));
    updateXpSplit();
}

// Sets only this side of the link. It does not enter the sentient in the new leader's list;
// addFollower does that.
void Sentient::setLeader(Sentient* newLeader)
{
    // The old leader must be left first: removeFollower clears the leader pointer and would
    // otherwise wipe the new one.
    if (Sentient* old = leader.get())
        old->removeFollower(this);
    leader = newLeader;
}

void Sentient::removeFollower(Sentient* follower)
{
    if (!follower)
        return;
    // The pointer is cleared only if it still points here, so a follower that already has another
    // leader keeps it.
    if (follower->leader.get() == this)
        follower->leader = nullptr;
    for (auto it = followers.begin(); it != followers.end(); ++it)
        if (it->get() == follower) {
            // The erase invalidates the iterator, so the loop has to stop here.
            followers.erase(it);
            break;
        }
    updateXpSplit();
}

void Sentient::clearFollowers()
{
    // The followers' pointers are cleared while the list can still reach them.
    for (SafePtr<Sentient>& follower : followers)
        if (Sentient* f = follower.get())
            f->leader = nullptr;
    followers.clear();
    updateXpSplit();
}

// Looks from the head of the group, so any member can be asked, and a sentient counts as being in
// its own group.
bool Sentient::isInGroup(const Entity* entity)
{
    if (!entity)
        return false;
    Sentient* head = getLeader(true);
    if (entity == head)
        return true;
    for (SafePtr<Sentient>& follower : head->followers)
        if (follower.get() == entity)
            return true;
    return false;
}

// The leader comes first. Followers are appended unchecked, so the array may hold nulls, and
// callers have to test each one as updateXpSplit does.
void Sentient::collectGroup(Array<Sentient*>& out)
{
    Sentient* head = getLeader(true);
    out.push_back(head);
    for (SafePtr<Sentient>& follower : head->followers)
        out.push_back(follower.get());
}

// Leaves out this sentient and, like collectGroup, may append nulls.
void Sentient::collectFollowers(Array<Sentient*>& out) const
{
    for (const SafePtr<Sentient>& follower : followers)
        out.push_back(follower.get());
}

void Sentient::collectFollowerNumbers(Array<int>& out) const
{
    // A follower that is gone yields -1, so positions still match the follower list.
    for (const SafePtr<Sentient>& follower : followers)
        out.push_back(follower.get() ? follower.get()->entityNumber : -1);
}

Sentient* Sentient::getFirstFollower() const
{
    for (const SafePtr<Sentient>& follower : followers)
        if (follower.get())
            return follower.get();
    return nullptr;
}

void Sentient::updateXpSplit()
{
    // Only the head of a group works out the split; it writes the value into every member.
    if (leader.get())
        return;
    Array<Sentient*> group;
    collectGroup(group);
    const float n = float(group.count());
    // Each member's share lies halfway between an equal share and the whole: 1 alone, 0.75 for
    // two, 0.625 for four. The count is at least 1, because collectGroup always adds the head, so
    // the division is sound.
    const float split = (1.0f - 1.0f / n) * 0.5f + 1.0f / n;
    for (Sentient* member : group)
        if (member)
            member->xpSplit = split;
}

// Goes through the leader's list, so a sentient without a leader adds nothing. The asking sentient
// is itself one of those followers and is measured like the rest.
void Sentient::getNearbyAllies(Array<Sentient*>& out, float range)
{
    Sentient* head = leader.get();
    ServerContext* server = ServerContext::running();
    if (!head)
        return;
    for (SafePtr<Sentient>& follower : head->followers) {
        Sentient* f = follower.get();
        // The follower is looked up again by number, so only one the server's entity table still
        // yields as a sentient is used.
        Sentient* member = f ? cast(server->entities.get(f->entityNumber)) : nullptr;
        if (member && member->distanceTo(this, false) <= range)
            out.push_back(member);
    }
    if (head->distanceTo(this, false) <= range)
        out.push_back(head);
}

// Reaches this sentient and its own followers, not its leader, so it has to be called on the head
// to cover the whole group.
void Sentient::considerEnemyForGroup(Entity* enemy)
{
    considerEnemy(enemy);
    for (SafePtr<Sentient>& follower : followers)
        if (Sentient* f = follower.get())
            f->considerEnemy(enemy);
}

void Sentient::chooseEnemyForFollowers(Entity* enemy)
{
    for (SafePtr<Sentient>& follower : followers)
        if (Sentient* f = follower.get())
            f->chooseEnemy(enemy);
}

// All receivers share one event object. With release set it is given back to the event system at
// the end, and the caller must not use it again; otherwise it stays with the caller.
void Sentient::fireEventToGroup(Event* event, bool includeSelf, bool release)
{
    if (!event)
        return;
    if (includeSelf) {
        handleEvent(event, false);
        fireEventToEffects(event, false);
    }
    for (SafePtr<Sentient>& follower : followers)
        if (Sentient* f = follower.get()) {
            // Handling an event moves its read position, so it is rewound before each follower
            // reads it.
            event->rewind();
            f->handleEvent(event, false);
            f->fireEventToEffects(event, false);
        }
    if (release && EventSystem::instance())
        EventSystem::instance()->releaseEvent(event);
}

// ---------------------------------------------------------------- skills

Skill* Sentient::addSkill(const String& skillName)
{
    // The result is null both when there is no skill list and when the list's entry is not a
    // Skill; the lookups below follow the same pattern.
    return skills ? dynamic_cast<Skill*>(skills->addSkillByName(skillName, this, -1, -1)) : nullptr;
}

Skill* Sentient::getSkill(int index) const
{
    return skills ? dynamic_cast<Skill*>(skills->getSkill(index)) : nullptr;
}

Skill* Sentient::getSkillAt(int tree, int slot) const
{
    return skills ? dynamic_cast<Skill*>(skills->findSkill(tree, slot)) : nullptr;
}

Skill* Sentient::findSkillByName(const String& skillName) const
{
    return skills ? dynamic_cast<Skill*>(skills->findSkillByName(skillName)) : nullptr;
}

int Sentient::getSkillCount() const
{
    return skills ? skills->getNumSkills() : 0;
}

// True means that a skill sits at this place, not that using it succeeded.
bool Sentient::useSkillAt(int tree, int slot, Entity* target)
{
    Skill* skill = getSkillAt(tree, slot);
    if (!skill)
        return false;
    // An unsuitable target is replaced by the selected entity if the skill accepts that one, and
    // otherwise by null. The skill is used even then.
    if (!target || !skill->acceptsTarget(target)) {
        Entity* selected = getSelectedEntity();
        target = selected && skill->acceptsTarget(selected) ? selected : nullptr;
    }
    skill->use(this, target, SkillUseStage::New, false);
    return true;
}

// Unlike useSkillAt, this passes the target on without asking the skill and never falls back to
// the selection.
bool Sentient::useSkillByName(const String& skillName, Entity* target, bool useTarget, SkillUseStage stage)
{
    Skill* skill = findSkillByName(skillName);
    if (!skill)
        return false;
    skill->use(this, useTarget ? target : nullptr, stage, false);
    return true;
}

Skill* Sentient::chooseBestSkill()
{
    auto* list = dynamic_cast<SkillList*>(skills);
    return list ? list->chooseSkill(this) : nullptr;
}

// ---------------------------------------------------------------- inventory

ItemBase* Sentient::getInventoryItem(int group, int slot) const
{
    return inventory ? inventory->getItem(group, slot) : nullptr;
}

// Returns 0 when the item was stored, 1 when there is no inventory or item, 2 when it was merged
// into a stack, and otherwise what addItem reports.
int Sentient::addItemToInventory(ItemBase* item, int group, bool deleteWhenMerged)
{
    if (!inventory || !item)
        return 1;
    // Merging is tried before a slot is taken. Once merged the item object is spare: it is deleted
    // here on request, and otherwise remains the caller's to delete.
    if (inventory->stackItem(item, group)) {
        if (deleteWhenMerged)
            delete item;
        return 2;
    }
    return inventory->addItem(item, group);
}

bool Sentient::moveItemToGroup(ItemBase* item, int group)
{
    return inventory && inventory->moveItemToGroup(item, group);
}

// Any one source is enough: the class, the sentient's own list, or a skill that lifts the
// requirement.
bool Sentient::meetsItemRequirement(ItemRequirementType kind) const
{
    if (kind == ItemRequirementType::None)
        return true;
    if (characterClass && characterClass->canUseItemType(kind))
        return true;
    for (ItemRequirementType allowed : itemRequirements)
        if (allowed == kind)
            return true;
    const auto* list = dynamic_cast<const SkillList*>(skills);
    return list && list->allowsItemRequirement(this, kind);
}

// Each worn piece of the set reports how many pieces the set needs. If each reports 3, three worn
// pieces pass and two do not.
bool Sentient::hasFullSetEquipped(const StatusEffectBase* setEffect) const
{
    int count = 0, needed = 0;
    for (int p = 0; p < equipmentPositions; ++p)
        if (const ItemBase* item = getInventoryItem(int(InventoryGroupIndex::Equipment), p)) {
            const int pieces = item->getSetBonusCount(setEffect);
            if (pieces > 0) {
                ++count;
                needed = pieces;
            }
        }
    // Without the first test, wearing no piece at all would pass as 0 >= 0.
    return count > 0 && count >= needed;
}

// Searches every group, so a key need not be equipped.
bool Sentient::hasKey(const String& keyName) const
{
    if (!inventory)
        return false;
    for (int g = 0; g < InventoryBase::getNumGroups(); ++g)
        for (int s = 0; s < inventory->getNumSlots(g); ++s)
            if (const ItemBase* item = inventory->getItem(g, s); item && item->opensLock(keyName))
                return true;
    return false;
}

// Stops at the first fitting key, so one call uses at most one. True means that a key was found,
// even where the inventory cannot carry out its use.
bool Sentient::useKey(const String& keyName)
{
    if (!inventory || keyName.empty())
        return false;
    for (int g = 0; g < InventoryBase::getNumGroups(); ++g)
        for (int s = 0; s < inventory->getNumSlots(g); ++s)
            if (const ItemBase* item = inventory->getItem(g, s); item && item->opensLock(keyName)) {
                // Only the server's own items know what using them does.
                if (auto* items = dynamic_cast<Inventory*>(inventory))
                    items->useItem(g, s, this, this);
                return true;
            }
    return false;
}

namespace {

constexpr int equipmentGroup = int(InventoryGroupIndex::Equipment);

// Passing this test is what allows a location to serve as a slot number.
bool isEquipPosition(EquipedLocation place)
{
    return place != EquipedLocation::None && int(place) >= 0;
}

}  // namespace

// Until addItem returns 0 the new item belongs to this method, so each failing path has to delete
// it.
void Sentient::giveNewItem(DatabaseEntry* entry, bool random, int itemLevel, bool replace)
{
    if (!entry || !inventory)
        return;
    ItemBase* item = nullptr;
    if (random) {
        // Level 0 stands for the sentient's own level.
        if (itemLevel == 0)
            itemLevel = getStat(CharacterStat::Level);
        SpawnSystem* spawner = SpawnSystem::instance();
        item = spawner ? spawner->createItemOfBaseType(itemLevel, entry, ItemRarity::Normal) : nullptr;
        if (!item)
            return;
    } else {
        item = inventory->createItem();
        item->setEntry(entry);
        item->applyMagicModifiers();
        item->validate();
    }
    const EquipedLocation place = item->getEquipLocation();
    // Answers whether the position is free, emptying it first if replace allows. A location that
    // is no equip position counts as free.
    auto clear = [&](EquipedLocation at) {
        if (!isEquipPosition(at) || !inventory->getItem(equipmentGroup, int(at)))
            return true;
        if (!replace)
            return false;
        inventory->deleteItem(equipmentGroup, int(at));
        return true;
    };
    // A two-handed item needs the second hand free as well. This can fail only without replace,
    // and then nothing has been deleted, so giving up leaves the equipment as it was.
    if (!clear(place) || (item->itemType == ItemType::HandBoth && !clear(EquipedLocation::HandSecondary))) {
        delete item;
        return;
    }
    const int added = isEquipPosition(place) ? inventory->addItem(item, equipmentGroup, int(place), 1)
                                             : inventory->addItem(item, equipmentGroup);
    if (added == 0)
        return;
    // A random item that does not fit makes way for a lower one of the same
    // base; the level only ever falls, so the retries end.
    const int lower = item->itemLevel - 2;
    // The lower level is read before the item goes. If each item comes out at the level asked for,
    // a start at 10 is followed by 8, 6, 4 and 2, and 0 ends it.
    delete item;
    if (random && lower > 0 && lower < itemLevel)
        giveNewItem(entry, true, lower, replace);
}

// Follows the chain of next items until one finds its position empty, and tries to add that one.
void Sentient::equipItemCycle(DatabaseEntry* entry)
{
    // Bounded: a cycle of definitions that leads back to itself ends once every slot was tried.
    for (int step = 0; entry && inventory && step < equipmentPositions + 1; ++step) {
        // A whole item has to be built on each step, because both its location and the next link
        // are read from it.
        ItemBase* item = inventory->createItem();
        item->setEntry(entry);
        item->applyMagicModifiers();
        item->validate();
        const EquipedLocation place = item->getEquipLocation();
        if (isEquipPosition(place) && inventory->getItem(equipmentGroup, int(place))) {
            // The link is taken before the item holding it is deleted.
            entry = item->nextItemInCycle;
            delete item;
            continue;
        }
        const int added = isEquipPosition(place) ? inventory->addItem(item, equipmentGroup, int(place), 1)
                                                 : inventory->addItem(item, equipmentGroup);
        // A refused item is deleted and the walk ends; later links are not tried.
        if (added != 0)
            delete item;
        return;
    }
}

void Sentient::cycleEquippedItem(ItemType type)
{
    // Both hands are handled as two single ones: the primary by the nested call, the secondary by
    // the rest of this one.
    if (type == ItemType::HandBoth) {
        cycleEquippedItem(ItemType::HandPrimary);
        type = ItemType::HandSecondary;
    }
    const EquipedLocation place = GameRules::getEquipLocationForItemType(type);
    if (!isEquipPosition(place) || !inventory)
        return;
    ItemBase* old = inventory->getItem(equipmentGroup, int(place));
    if (!old || !old->nextItemInCycle)
        return;
    // The new item is prepared while the old one still exists, since the old one holds the link to
    // it.
    ItemBase* item = inventory->createItem();
    item->setEntry(old->nextItemInCycle);
    item->applyMagicModifiers();
    item->validate();
    // The slot has to be emptied before the new item can take it.
    inventory->deleteItem(equipmentGroup, int(place));
    if (inventory->addItem(item, equipmentGroup, int(place), 1) != 0)
        delete item;
}

// The receiver only decides whether the drop is allowed; the item goes to the ground at this
// sentient's position.
void Sentient::dropItem(int group, int slot, Entity* receiver)
{
    ItemBase* item = getInventoryItem(group, slot);
    if (!item || !item->canDrop())
        return;
    const bool toTrader = receiver && (receiver->isVendor || (cast(receiver) && cast(receiver)->isPlayer()));
    // Loot may be dropped but not handed to a vendor or a player; the client, if there is one, is
    // told so.
    if (group == int(InventoryGroupIndex::Loot) && toTrader) {
        ServerContext* server = ServerContext::running();
        if (Entity* client = getClientPlayer(); client)
            server->messages.sendMessage(client, "$$CantDropItem$$", 4, true);
        return;
    }
    // The ground item is created first, so that a failure leaves the item in the inventory.
    if (!inventory || !ItemGround::create(position, item, false, false, true, false))
        return;
    // Removed rather than deleted, because the ground item was created with the same object.
    inventory->removeItem(group, slot);
    updateStats(false);
    inventoryChanged();
}

// Empty slots and items that cannot be dropped are passed over by dropItem, so the group may not
// be empty afterwards.
void Sentient::dropAllItems(int group)
{
    if (!inventory)
        return;
    for (int slot = 0; slot < inventory->getNumSlots(group); ++slot)
        dropItem(group, slot, nullptr);
}

// ---------------------------------------------------------------- equipment in combat

Inventory* Sentient::getServerInventory() const
{
    // Null when there is no inventory or when it is not the server's kind, so callers have to test
    // the result.
    return dynamic_cast<Inventory*>(inventory);
}

// Positions out of range give null, so callers may pass a computed slot unchecked.
Item* Sentient::getEquippedItem(int slot) const
{
    if (slot < 0 || slot >= equipmentPositions)
        return nullptr;
    return dynamic_cast<Item*>(getInventoryItem(equipmentGroup, slot));
}

bool Sentient::applyEquipmentSetBonuses()
{
    // Every sentient asks each tick, and most positions are empty: the worn
    // group is looked up once, its empty slots are passed over in a scan of
    // the slots, and only a filled slot is cast. The slots are read again
    // after each item's turn, which may change the group.
    const InventoryGroup* worn = inventory ? inventory->getGroup(equipmentGroup) : nullptr;
    if (!worn)
        return false;
    bool added = false;
    for (int p = 0;; ++p) {
        const int count = std::min(equipmentPositions, worn->getNumSlots());
        ItemBase* const* slots = worn->getSlotData();
        // Moves the loop's own counter, so the bound has to be tested again before the slot is
        // read.
        while (p < count && !slots[p])
            ++p;
        if (p >= count)
            break;
        // The call stands left of the || on purpose: the other way round, the first success would
        // keep the remaining items from applying theirs.
        if (Item* item = dynamic_cast<Item*>(slots[p]))
            added = item->applySetBonuses(this) || added;
    }
    return added;
}

// A hit wears at most one item, picked by position at random.
void Sentient::wearEquipmentWhenHit(uint32_t hitFlags)
{
    // The position is drawn even when it is empty, so a bare slot spares the armour.
    if (Item* item = getEquippedItem(Random::getInt(equipmentPositions)))
        item->wearWhenHit(this, hitFlags);
}

// One item at most is worn: what is in the second hand if it reacts to this kind of avoidance,
// otherwise the primary weapon.
void Sentient::wearEquipmentOnAvoid(AvoidanceKind missKind)
{
    Item* shield = getEquippedItem(int(EquipedLocation::HandSecondary));
    if (shield && shield->wearsOnAvoid(missKind))
        shield->wearOnAvoid(this, missKind);
    else if (Item* weapon = getEquippedItem(int(EquipedLocation::HandPrimary)))
        weapon->wearOnAvoid(this, missKind);
}

void Sentient::wearWeaponOnMiss(AvoidanceKind missKind)
{
    if (Item* weapon = getEquippedItem(int(EquipedLocation::HandPrimary)))
        weapon->wearOnAvoid(this, missKind);
}

// A player moving items through this character's equipment asks it first; a
// plain sentient says no.
bool Sentient::handleItemMove(Player* player, int fromGroup, int fromSlot, int toGroup, int toSlot, bool tell)
{
    (void)player, (void)fromGroup, (void)fromSlot, (void)toGroup, (void)toSlot, (void)tell;
    return false;
}
