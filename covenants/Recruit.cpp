/*
 * Keeps a covenant's non-player members as records and moves their data between record, live actor
 * and stream. While an actor is linked through entity, getters answer from it, and write copies it
 * back into the record before saving. createEntity goes the other way: it builds an actor from the
 * record and links it with setEntity, after which placeEntity can put it into the world and
 * storeEntity can take it back out. Each stream form is a fixed sequence of fields, and list
 * counts read from a stream pass readListCount before an array is sized. Runs of wins or losses
 * move the recruit between adventure levels.
 */
#include "covenants/Recruit.h"

#include <algorithm>

#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/StatusEffect.h"
#include "foundation/Database.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "skills/SkillBase.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillListBase.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// A name is at least its ending 0 byte; an id is a 32-bit word.
constexpr int minNameBits = 8;
constexpr int idBits = 32;

// A negative or unknown id gives an empty string, which entryIdByName turns back into -1. A
// missing entry thus survives a save as a placeholder, and the entries after it keep their
// positions.
String entryName(int id)
{
    DatabaseEntry* entry = id >= 0 ? Database::instance()->getEntryById(id) : nullptr;
    return entry ? entry->getName() : String();
}

int entryIdByName(const String& name)
{
    DatabaseEntry* entry = name.empty() ? nullptr : Database::instance()->getEntry(name);
    return entry ? entry->getId() : -1;
}

// An id from a peer that does not name an entry of the expected type reads as -1.
int checkedId(int id, DatabaseEntryType type)
{
    DatabaseEntry* entry = id >= 0 ? Database::instance()->getEntryById(id) : nullptr;
    return entry && entry->getType() == type ? id : -1;
}

// Writes one string for every id, even an unresolved one, so the count always matches the strings
// that follow.
void writeNames(PackedData& stream, const Array<int>& ids)
{
    stream.writeUInt(uint32_t(ids.count()));
    for (int id : ids)
        stream.writeString(entryName(id));
}

// Status effects of other types are skipped, because createEntity applies every id in the record's
// enhancement list again.
void entityEnhancements(const Actor& actor, Array<int>& out)
{
    out.clear();
    for (const StatusEffect* effect : actor.getStatusEffectList())
        if (effect && effect->getEntry() && effect->getEntryType() == DatabaseEntryType::MonsterEnhancement)
            out.push_back(effect->getEntryId());
}

// A skill without a definition is stored as -1 rather than left out, so index i means the same
// skill here as in the actor's list.
void entitySkills(const Actor& actor, Array<int>& out)
{
    out.clear();
    const SkillListBase* list = actor.getSkillList();
    for (int i = 0; list && i < list->getNumSkills(); ++i) {
        const SkillBase* skill = list->getSkill(i);
        const SkillDefinition* definition = skill ? skill->getDefinition() : nullptr;
        out.push_back(definition ? definition->getEntryId() : -1);
    }
}

}  // namespace

// ---------------------------------------------------------------- the record

RecruitBase::RecruitBase()
{
    // The count is fixed before any reading or copying. writePackedData gives its temporary Stats
    // the same count, so both of its branches send the same layout.
    stats.setCount(statCount);
}

RecruitBase::~RecruitBase()
{
    // Null is fine here: this class's constructor leaves the pointer empty and Recruit's
    // constructor allocates it.
    delete inventory;
}

bool RecruitBase::readListCount(PackedData& stream, int count, int cap, int minBits, const char* what)
{
    // After an earlier read error the count itself means nothing, so it is refused without a log
    // line.
    if (stream.hasReadError())
        return false;
    // The bits test stops a short stream from claiming a long list. With 400 bits left, 60 names
    // are refused although the cap is 64, since they need at least 60 * 8 = 480 bits.
    if (count < 0 || count > cap || int64_t(count) * minBits > stream.getBitsLeft()) {
        logPrint("Recruit record with %d %s refused\n", count, what);
        stream.setReadError();
        return false;
    }
    return true;
}

void RecruitBase::write(PackedData& stream)
{
    // read takes the fields in exactly this order, so a new field has to be added to both at the
    // same place. The inventory must already be allocated.
    GameRules::instance()->writeEntryRef(monsterType, true, stream);
    stats.save(stream);
    inventory->write(stream, true);
    writeNames(stream, enhancements);
    stream.writeUInt(nameSeed);
    writeNames(stream, skills);
}

// Fields are overwritten as they arrive, so a false result can leave the record partly changed. A
// monster type that does not resolve becomes -1 and does not stop the reading.
bool RecruitBase::read(int version, PackedData& stream)
{
    DatabaseEntry* type = GameRules::instance()->readEntryRef(stream, true, version);
    monsterType = type ? type->getId() : -1;
    stats.load(stream);
    if (!inventory->read(stream, true, true, version))
        return false;
    const int enhancementCount = stream.readInt(32);
    if (!readListCount(stream, enhancementCount, maxEnhancements, minNameBits, "enhancements"))
        return false;
    enhancements.resize(size_t(enhancementCount));
    for (int& id : enhancements)
        id = entryIdByName(stream.readString());
    nameSeed = stream.readUInt(32);
    const int skillCount = stream.readInt(32);
    if (!readListCount(stream, skillCount, maxSkills, minNameBits, "skills"))
        return false;
    skills.resize(size_t(skillCount));
    for (int& id : skills)
        id = entryIdByName(stream.readString());
    // The single names are not checked while they are read, so a stream that ran short in the last
    // list is noticed here.
    return !stream.hasReadError();
}

MonsterType* RecruitBase::getMonsterType() const
{
    return GameRules::instance()->getMonsterTypeByEntryId(monsterType);
}

float RecruitBase::getDamagePerSecond() const
{
    const int minDamage = stats.getStat(int(CharacterStat::MinDamage));
    const int maxDamage = stats.getStat(int(CharacterStat::MaxDamage));
    const int speed = stats.getStat(int(CharacterStat::AttackSpeed));
    if (minDamage <= 0 || maxDamage <= 0 || speed <= 0)
        return 0.0f;
    // Average damage divided by the attack time, with the speed statistic taken as milliseconds:
    // damage 10 to 20 at speed 1500 gives 30 / (1.5 * 2) = 10.
    return float(minDamage + maxDamage) / (float(speed) / 1000.0f * 2.0f);
}

// An index outside the list answers -1, the same value as a skill that did not resolve.
int RecruitBase::getSkillId(int i) const
{
    return i >= 0 && i < skills.count() ? skills[size_t(i)] : -1;
}

// ---------------------------------------------------------------- the server's recruit

Recruit::Recruit()
{
    inventory = new Inventory;
}

Recruit::~Recruit()
{
    if (Actor* actor = entity.get()) {
        // The link is cleared before the removal, so whatever runs during it finds a record
        // without an actor.
        entity = nullptr;
        if (ServerContext* server = ServerContext::running())
            server->removeEntity(actor, true);
    }
}

void Recruit::write(PackedData& stream)
{
    // The record lags behind a living actor, so it is brought up to date before it is saved.
    if (Actor* actor = entity.get())
        copyFromEntity(actor);
    RecruitBase::write(stream);
    stream.writeBool(hero);
}

bool Recruit::read(int version, PackedData& stream)
{
    if (!RecruitBase::read(version, stream))
        return false;
    hero = stream.readBool();
    return !stream.hasReadError();
}

// Both branches must send the same sequence: type, statistics, inventory, entity number,
// enhancements, name seed, skills. The reader can't tell them apart except by the entity number,
// which is -1 without an actor.
void Recruit::writePackedData(PackedData& stream)
{
    Actor* actor = entity.get();
    if (!actor) {
        stream.writeInt(monsterType);
        stats.writePackedData(stream);
        inventory->write(stream, false);
        stream.writeInt(-1);
        // Without an actor both lists go out empty and the seed as 0, whatever the record holds.
        stream.writeUInt(0);
        stream.writeUInt(0);
        stream.writeInt(0);
        return;
    }
    stream.writeInt(actor->getEntryId());
    Stats sent;
    sent.setCount(statCount);
    sent.copyValues(actor->stats);
    sent.writePackedData(stream);
    if (const InventoryBase* worn = actor->getInventory()) {
        worn->write(stream, false);
    } else {
        // An actor without an inventory sends the record's own, so this field is present in either
        // case.
        inventory->write(stream, false);
    }
    stream.writeInt(actor->entityNumber);
    // This refreshes the record's own enhancement list as a side effect, while the skills below go
    // to a local array and leave the record's list alone.
    entityEnhancements(*actor, enhancements);
    stream.writeUInt(uint32_t(enhancements.count()));
    for (int id : enhancements)
        stream.writeInt(id);
    stream.writeUInt(actor->getNameSeed());
    Array<int> known;
    entitySkills(*actor, known);
    stream.writeInt(known.count());
    for (int id : known)
        stream.writeInt(id);
}

// Takes ids where the saved form takes names, so each list element is one 32-bit word: 300 bits
// left allow at most 9 ids. No entity number is expected, so this does not read back what
// writePackedData sends. The hero flag is not part of this form and keeps its value.
bool Recruit::readCharacterData(PackedData& stream)
{
    monsterType = checkedId(stream.readInt(), DatabaseEntryType::MonsterType);
    stats.readPackedData(stream);
    if (!inventory->read(stream, true, false, GameRules::saveFormatVersion))
        return false;
    const int enhancementCount = stream.readInt();
    if (!readListCount(stream, enhancementCount, maxEnhancements, idBits, "enhancements"))
        return false;
    enhancements.resize(size_t(enhancementCount));
    // An id of the wrong type becomes -1 instead of failing the record; createEntity passes over
    // such entries.
    for (int& id : enhancements)
        id = checkedId(stream.readInt(), DatabaseEntryType::MonsterEnhancement);
    nameSeed = stream.readUInt();
    const int skillCount = stream.readInt();
    if (!readListCount(stream, skillCount, maxSkills, idBits, "skills"))
        return false;
    skills.resize(size_t(skillCount));
    for (int& id : skills)
        id = checkedId(stream.readInt(), DatabaseEntryType::Skill);
    return !stream.hasReadError();
}

void Recruit::fillFromTemplate(int levelWanted)
{
    // Without a template (no spawn system, or content without recruit types)
    // the record keeps its values.
    SpawnSystem* spawn = SpawnSystem::instance();
    SpawnedMonster* made = spawn ? spawn->createRecruitEntity(levelWanted, hero) : nullptr;
    Actor* templateActor = SpawnedMonster::actorOf(made);
    if (templateActor)
        copyFromEntity(templateActor);
    // The spawned monster serves only as a source of values, so it goes as soon as they are
    // copied.
    delete made;
}

// Takes over type, statistics, inventory and skills. The name seed is not copied here because
// setEntity records it when the actor is linked.
void Recruit::copyFromEntity(Actor* actor)
{
    if (!actor)
        return;
    monsterType = actor->getEntryId();
    stats.copyValues(actor->stats);
    if (const InventoryBase* worn = actor->getInventory())
        inventory->copyFrom(*worn);
    entitySkills(*actor, skills);
}

// With restore, skills and name seed come from the record; without it, the new actor learns its
// own skills and the record takes over its seed. The order matters: statistics, inventory,
// enhancements, the link and the covenant's traits are all in place before updateStats runs.
Actor* Recruit::createEntity(Covenant* owner, bool restore)
{
    MonsterType* type = getMonsterType();
    if (!type) {
        // A computer covenant's starting recruits have empty records: they make no actor.
        if (!missingTypeLogged)
            logPrint("Recruit record without a monster type makes no actor\n");
        missingTypeLogged = true;
        return nullptr;
    }
    // An empty record has level 0, but an actor is created at level 1 or higher.
    const int actorLevel = std::max(1, stats.getStat(int(CharacterStat::Level)));
    Actor* actor = Actor::create(type, actorLevel, restore);
    if (!actor)
        return nullptr;
    // A record never filled (no level) leaves the actor its type's own statistics.
    if (stats.getStat(int(CharacterStat::Level)) > 0)
        actor->stats.copyValues(stats);
    if (InventoryBase* worn = actor->getInventory())
        worn->copyFrom(*inventory);
    for (int id : enhancements)
        if (DatabaseEntry* effect = id >= 0 ? Database::instance()->getEntryById(id) : nullptr)
            actor->addSelfStatusEffectEntry(effect);
    if (restore) {
        for (int id : skills)
            if (String name = entryName(id); !name.empty() && !actor->findSkillByName(name))
                actor->addSkill(name);
    } else {
        // The copied statistics hold the skill levels of the record's own
        // skills (a template's, or none): a new actor learns its own by points.
        actor->spendSkillPoints();
    }
    if (restore)
        actor->setNameSeed(nameSeed);
    else
        nameSeed = actor->getNameSeed();
    setEntity(actor, false);
    if (owner)
        owner->applyTraits(actor);
    actor->updateStats(false);
    // Health is filled last, so that it matches the maxHealth left by updateStats.
    actor->health = actor->maxHealth;
    return actor;
}

// A quiet call changes nothing but the link. Otherwise the actor is also marked with the
// covenant's number and given the recruit effect.
void Recruit::setEntity(Actor* actor, bool quiet)
{
    entity = actor;
    if (!actor || quiet)
        return;
    actor->covenantId = covenant;
    const CharacterClass* cls = actor->getCharacterClass();
    // The effect is found by a composed name: a hero whose class displays as Mage gets
    // EnhancementRecruitHeroMage, and without a class the name ends after Hero or Basic.
    const String effect = String("EnhancementRecruit") + (hero ? "Hero" : "Basic") +
                          (cls ? cls->getDisplayName() : String());
    actor->addStatusEffectByName(effect, actor, 1);
    nameSeed = actor->getNameSeed();
}

void Recruit::storeEntity()
{
    Actor* actor = entity.get();
    if (!actor)
        return;
    // The values must be copied while the actor still exists; then the link is cleared, and only
    // then is the actor removed.
    copyFromEntity(actor);
    setEntity(nullptr, true);
    if (ServerContext* server = ServerContext::running())
        server->removeEntity(actor, true);
}

bool Recruit::placeEntity(const Position& place)
{
    Actor* actor = entity.get();
    ServerContext* server = ServerContext::running();
    if (!actor || !server)
        return false;
    // Position, grid position and home are set before the actor enters the world, so it is never
    // there with an old place.
    actor->setPosition(place);
    actor->setGridPosition(place);
    actor->setHomePosition(place);
    return server->addEntity(actor, false, false) != -1;
}

int Recruit::getStat(CharacterStat stat) const
{
    const Actor* actor = entity.get();
    return actor ? actor->getStat(stat) : stats.getStat(int(stat));
}

// The pointer belongs to the actor or to the record, never to the caller, and the answer changes
// when an actor is linked or stored.
InventoryBase* Recruit::getInventory() const
{
    const Actor* actor = entity.get();
    return actor && actor->getInventory() ? actor->getInventory() : inventory;
}

Item* Recruit::getEquippedItem(int group, int slot) const
{
    const InventoryBase* held = getInventory();
    // An empty slot and an object that is not an Item both give null.
    return held ? dynamic_cast<Item*>(held->getItem(group, slot)) : nullptr;
}

void Recruit::addXp(int value, int kind, float multiplier)
{
    if (Actor* actor = entity.get())
        actor->addXp(value, kind, multiplier);
}

void Recruit::releaseFollowers()
{
    if (Actor* actor = entity.get())
        actor->clearFollowers();
}

void Recruit::addFollower(Sentient* follower, int limit)
{
    if (Actor* actor = entity.get())
        actor->addFollower(follower, limit);
}

// Walks the paired locations starting at the item's own. The first empty usable slot wins at once;
// otherwise the slot with the cheapest worn item that is worth less than the new one. For a ring
// worth 50 against worn rings worth 30 and 20, the answer is the slot of the 20.
int Recruit::getBestEquipSlot(ItemBase* item) const
{
    const Actor* actor = entity.get();
    if (!item || !actor || !actor->getInventory())
        return noEquipSlot;
    const InventoryBase* worn = actor->getInventory();
    const int group = Covenant::equipmentGroup;
    auto twoHanded = [](const ItemBase* it) { return it && it->itemType == ItemType::HandBoth; };
    const int primary = int(EquipedLocation::HandPrimary);
    const int secondary = int(EquipedLocation::HandSecondary);

    int best = noEquipSlot;
    int bestValue = 0;
    EquipedLocation location = item->getEquipLocation();
    const EquipedLocation first = location;
    while (location != EquipedLocation::None) {
        const int at = int(location);
        if (item->canGoInSlot(group, at, actor)) {
            const ItemBase* current = worn->getItem(group, at);
            // A two-handed weapon in the primary hand also occupies the secondary one. The walk
            // ends here even if an earlier slot was already chosen.
            if (at == secondary && twoHanded(worn->getItem(group, primary)))
                return blockedEquipSlot;
            if (at == primary && twoHanded(item) && worn->getItem(group, secondary))
                return blockedEquipSlot;
            if (!current)
                return at;
            const int value = current->getValue(true);
            // In the primary hand, a one-handed item only replaces a one-handed one, and a
            // two-handed item only a two-handed one.
            const bool handsMatch = at != primary || twoHanded(current) == twoHanded(item);
            if (value < item->getValue(true) && handsMatch && (best == noEquipSlot || value < bestValue)) {
                best = at;
                bestValue = value;
            }
        }
        const EquipedLocation next = ItemBase::getPairedEquipLocation(location);
        // The pairs form a ring, so coming back to the first location ends the walk.
        location = next == first ? EquipedLocation::None : next;
    }
    return best;
}

// ---------------------------------------------------------------- adventure levels

Covenant* Recruit::getCovenant() const
{
    ServerContext* server = ServerContext::running();
    return server ? server->covenants.get(covenant) : nullptr;
}

void Recruit::setLevel(int levelIndex)
{
    level = levelIndex;
    if (Covenant* owner = getCovenant())
        owner->levelVisited(levelIndex, entity.get());
}

// Even with choose set the answer can still be -1, when chooseLevel finds nothing suitable.
int Recruit::getLevel(bool choose)
{
    if (choose && level == -1)
        chooseLevel(0);
    return level;
}

void Recruit::chooseLevel(int offset)
{
    // Only the generated world knows its levels' monsters; a game without one has no level to offer.
    World* world = World::instance();
    if (!world)
        return;
    int base = 0;
    if (level != -1) {
        base = world->getLevelDifficulty(level);
    } else {
        const Actor* actor = entity.get();
        if (!actor)
            return;
        base = actor->getStat(CharacterStat::Level);
    }
    // The wanted difficulty never falls below 1: from difficulty 1, an offset of -1 asks for 1
    // again.
    const Level* picked = world->pickLevelForDifficulty(std::max(1, base + offset), Random::getFloat(1.0f), false);
    Covenant* owner = getCovenant();
    // A level whose gate the covenant may not use is dropped and the current one stays. A recruit
    // without a covenant has no such limit.
    if (picked && (!owner || owner->canUseGate(picked->getIndex())))
        setLevel(picked->getIndex());
}

// Each result clears the opposite counter, so both count unbroken runs: nine wins and a loss leave
// 0 wins and 1 loss. A completed run is spent even if chooseLevel then finds no other level.
void Recruit::recordBattle(bool won)
{
    if (won) {
        ++wins;
        losses = 0;
    } else {
        ++losses;
        wins = 0;
    }
    if (wins >= winsToClimb) {
        wins = losses = 0;
        chooseLevel(+1);
    } else if (losses >= lossesToDescend) {
        wins = losses = 0;
        chooseLevel(-1);
    }
}
