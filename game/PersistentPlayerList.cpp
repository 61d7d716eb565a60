/*
 * Keeps dead hardcore characters in memory and carries them between worlds through one file. A
 * death adds an entry with copies of the character's better gear, and later a caller picks an
 * entry by difficulty and draws items from it. Loading is all or nothing: each count, name and
 * inventory is checked, and one bad entry empties the list. A refused load also sets a flag that
 * blocks saving until a later load succeeds, so the file on disk is not replaced by an empty list.
 * Writing and reading must keep the same field order.
 */
#include "game/PersistentPlayerList.h"

#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "items/ItemBase.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"

PersistentPlayerList* PersistentPlayerList::instance_ = nullptr;

namespace {

// The smallest stored entry: an empty name, three numbers, an inventory
// record of no groups and an empty killer name.
constexpr int minEntryBytes = 1 + 3 * 4 + 4 + 1;
// The character's own groups that are remembered: the main group, the
// equipment and the four bags.
constexpr int lastCopiedGroup = int(InventoryGroupIndex::Bag4);

// This only logs; the callers return false, and load is where the refusal is remembered.
void refuse(const String& fileName, const char* why)
{
    logError("The list of fallen heroes %s is refused (%s); it is kept and not saved over\n", fileName.c_str(), why);
}

}  // namespace

// A second call keeps the existing list and its entries.
void PersistentPlayerList::create()
{
    if (!instance_)
        instance_ = new PersistentPlayerList;
}

// Resetting the pointer lets create build a new list and keeps instance from returning a freed
// one.
void PersistentPlayerList::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

String PersistentPlayerList::getFileName()
{
    return FileSystem::makeFileName("chars", "global", "pwl", true);
}

void PersistentPlayerList::clear()
{
    entries.clear();
}

// An index outside the list gives null, which the name and killer lookups turn into an empty name
// and no type.
PersistentPlayer* PersistentPlayerList::getEntry(int index) const
{
    return index >= 0 && index < entries.count() ? entries[size_t(index)].get() : nullptr;
}

String PersistentPlayerList::getName(int index) const
{
    const PersistentPlayer* entry = getEntry(index);
    return entry ? entry->name : String();
}

MonsterType* PersistentPlayerList::getKillerType(int index) const
{
    const PersistentPlayer* entry = getEntry(index);
    return entry ? entry->killerType : nullptr;
}

// ---------------------------------------------------------------- the fallen

void PersistentPlayerList::addFallenPlayer(Player* player, Entity* killer)
{
    if (!player || !player->isHardcoreMode())
        return;
    auto entry = std::make_unique<PersistentPlayer>();
    entry->name = player->name;
    entry->money = player->getStat(CharacterStat::Money);
    entry->level = player->getStat(CharacterStat::Level);
    WorldAccess* world = Game::runningWorld();
    const int level = player->position.level;
    // Without a running world, or with a position outside its levels, the difficulty is recorded
    // as 0, and only a search whose range includes 0 can find this hero.
    entry->deathLevelDifficulty = world && level >= 0 && level < world->getLevelCount()
                                      ? world->getLevelDifficulty(level)
                                      : 0;
    if (const InventoryBase* carried = player->getInventory())
        for (int g = 0; g <= lastCopiedGroup; ++g)
            entry->inventory.copyGroupFrom(g, *carried);
    // Only the better things are kept; the main group's power-ups and keys stay as they were.
    for (int g = 1; g <= lastCopiedGroup; ++g)
        for (int s = 0; s < entry->inventory.getNumSlots(g); ++s) {
            // The items deleted here are the entry's own copies, so the character's inventory is
            // untouched. Uncommon itself is dropped; only rarities above it stay.
            const ItemBase* item = entry->inventory.getItem(g, s);
            if (item && int(item->rarity) <= int(ItemRarity::Uncommon))
                entry->inventory.deleteItem(g, s);
        }
    // A death without a killer, or by something that is not an actor, leaves the type null, which
    // is written to the file as an empty name.
    if (const Actor* actor = Actor::cast(killer))
        entry->killerType = actor->getMonsterType();
    entries.push_back(std::move(entry));
}

// Group 0 is not counted, so a hero left with only main group items is never picked. takeItems
// starts at group 1 for the same reason.
bool PersistentPlayerList::hasItemsToGive(const PersistentPlayer& entry)
{
    for (int g = 1; g < InventoryBase::groupCount; ++g)
        if (entry.inventory.countItems(g) > 0)
            return true;
    return false;
}

// Both limits are inclusive. The last line counts on getInt answering below zero when there are no
// candidates; a 0 there would index an empty array.
int PersistentPlayerList::pickFallenPlayer(int minDifficulty, int maxDifficulty) const
{
    Array<int> candidates;
    for (int i = 0; i < entries.count(); ++i) {
        const PersistentPlayer& entry = *entries[size_t(i)];
        if (entry.deathLevelDifficulty >= minDifficulty && entry.deathLevelDifficulty <= maxDifficulty &&
            hasItemsToGive(entry))
            candidates.push_back(i);
    }
    const int pick = Random::getInt(candidates.count(), 0);
    return pick < 0 ? -1 : candidates[size_t(pick)];
}

void PersistentPlayerList::takeItems(int index, int count, bool remove, Array<ItemBase*>& out)
{
    PersistentPlayer* entry = getEntry(index);
    if (!entry || count <= 0)
        return;
    struct Place {
        int group;
        int slot;
    };
    // All filled slots are listed before anything is drawn, so each item has the same standing
    // whatever its group, and removing one does not shift the places still to be visited.
    Array<Place> places;
    for (int g = 1; g < InventoryBase::groupCount; ++g)
        for (int s = 0; s < entry->inventory.getNumSlots(g); ++s)
            if (entry->inventory.getItem(g, s))
                places.push_back({g, s});
    Array<int> picks;
    Random::pickDistinct(places.count(), count, picks, 0);
    for (int pick : picks) {
        const Place& place = places[size_t(pick)];
        // The pointer is handed out before the slot is emptied. Without remove it still belongs to
        // the entry and dies with it, for instance when the list is cleared or loaded again.
        // Results are added to what out already holds.
        out.push_back(entry->inventory.getItem(place.group, place.slot));
        if (remove)
            entry->inventory.removeItem(place.group, place.slot);
    }
}

// ---------------------------------------------------------------- the file

void PersistentPlayerList::write(PackedData& out) const
{
    // The version comes first because read needs it to judge the file and to read the inventories.
    out.writeInt(fileVersion);
    out.writeInt(entries.count());
    for (const auto& entry : entries) {
        out.writeString(entry->name);
        out.writeInt(entry->money);
        out.writeInt(entry->level);
        out.writeInt(entry->deathLevelDifficulty);
        entry->inventory.write(out, true);
        // The killer is stored by name, since a pointer means nothing in another run; readEntry
        // looks the name up again.
        const DatabaseEntry* killer = entry->killerType ? entry->killerType->getEntry() : nullptr;
        out.writeString(killer ? killer->getName() : String());
    }
}

// The refusal is checked before anything is written, which is what keeps an unreadable file as it
// was.
bool PersistentPlayerList::save()
{
    FileSystem* files = FileSystem::instance();
    if (!files)
        return false;
    const String fileName = getFileName();
    if (fileRefused) {
        logError("The list of fallen heroes %s could not be read; it is kept and not saved over\n", fileName.c_str());
        return false;
    }
    PackedData stream;
    write(stream);
    return files->savePackedData(fileName, DirWritableUser, stream);
}

// A missing file counts as success with an empty list, so the next save may create it. The flag is
// cleared first, so each load judges the file afresh.
bool PersistentPlayerList::load()
{
    clear();
    fileRefused = false;
    FileSystem* files = FileSystem::instance();
    const String fileName = getFileName();
    if (!files || !files->fileExists(fileName, DirWritableUser))
        return true;
    PackedData stream;
    if (!files->loadPackedData(fileName, DirWritableUser, stream)) {
        refuse(fileName, "it cannot be read");
        fileRefused = true;
        return false;
    }
    stream.rewind();
    fileRefused = !read(stream, fileName);
    return !fileRefused;
}

// Called directly, this leaves the refusal flag alone; only load sets it from the result.
bool PersistentPlayerList::read(PackedData& in, const String& fileName)
{
    clear();
    GameRules* rules = GameRules::instance();
    const int version = in.readInt();
    if (in.hasReadError() || version < 0) {
        refuse(fileName, "it has no version");
        return false;
    }
    // A newer file is logged by the rules.
    if (!rules->checkSaveVersion(version, fileName))
        return false;
    const int stored = in.readInt();
    // The smallest entry takes 18 bytes, so 1800 bits, or 225 bytes, can hold at most 12 entries
    // and a claimed 13 is refused before any is read.
    if (in.hasReadError() || stored < 0 || stored > in.getBitsLeft() / 8 / minEntryBytes) {
        refuse(fileName, "its count is larger than its bytes");
        return false;
    }
    for (int i = 0; i < stored; ++i)
        if (!readEntry(in, version)) {
            // The entries read before the damaged one are dropped too, so no half list remains.
            clear();
            refuse(fileName, "an entry is damaged");
            return false;
        }
    return true;
}

// The entry is built on the side and joins the list only after its last check, so a failure adds
// nothing.
bool PersistentPlayerList::readEntry(PackedData& in, int version)
{
    auto entry = std::make_unique<PersistentPlayer>();
    entry->name = in.readString();
    entry->money = in.readInt();
    entry->level = in.readInt();
    entry->deathLevelDifficulty = in.readInt();
    // Names reach quest texts and lines to the clients: only a name a join would take.
    if (in.hasReadError() || !Player::isAcceptableName(entry->name))
        return false;
    if (!entry->inventory.read(in, true, true, version))
        return false;
    // A name that matches no monster type of this program's content reads as none.
    const String killer = in.readString();
    // An empty name skips the lookup and means no known killer.
    GameRules* rules = GameRules::instance();
    entry->killerType = !killer.empty() ? rules->findMonsterType(killer) : nullptr;
    // The killer's name is the last field, so this check catches an entry cut off inside it.
    if (in.hasReadError())
        return false;
    entries.push_back(std::move(entry));
    return true;
}
