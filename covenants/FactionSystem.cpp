/*
 * Keeps directed reputations between factions and turns them into attitude levels between
 * entities. Factions are loaded from the database and addressed by index, which is also their
 * position in the shared list; each owns sparse records of what it feels about others, with
 * defaults standing in for missing ones. Attitude queries let covenant membership answer first,
 * then war, then the reputation measured against tuned thresholds. Kills feed back by shifting the
 * records that later queries read. Tuning must be read before factions are loaded, since it
 * supplies the names of the player and NPC factions.
 */
#include "covenants/FactionSystem.h"

#include <algorithm>

#include "covenants/Covenant.h"
#include "entities/Sentient.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "game/GameSystems.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"

FactionSystem* FactionSystem::instance_ = nullptr;

namespace {

// Only a true sentient carries a faction; an entity that merely answers as
// one (a stand-in) counts as none.
const Sentient* asSentient(const Entity* entity)
{
    return entity ? entity->sentientObject() : nullptr;
}

}

// ---------------------------------------------------------------- Faction

Faction::~Faction()
{
    for (ReputationData* record : reputations)
        delete record;
}

// Returns null when this faction has no explicit feeling about the other, which callers treat as
// "use the default", not as an error. The record stays owned by the faction.
ReputationData* Faction::findRecord(int other) const
{
    for (ReputationData* record : reputations)
        if (record->faction == other)
            return record;
    return nullptr;
}

// startValue matters only when the record is new; an existing record keeps its reputation and war
// flag.
ReputationData* Faction::getOrCreateRecord(int other, float startValue)
{
    if (ReputationData* record = findRecord(other))
        return record;
    auto* record = new ReputationData;
    record->faction = other;
    record->reputation = startValue;
    reputations.push_back(record);
    return record;
}

// An explicit record wins even for the faction's own index, so the built-in 100 towards itself
// holds only until something writes a record. With a default of 40 and no records, faction 2 feels
// 100 about 2 and 40 about 5.
float Faction::getReputation(int other) const
{
    if (const ReputationData* record = findRecord(other))
        return record->reputation;
    return other == index ? 100.0f : defaultReputation;
}

void Faction::setReputation(int other, float value)
{
    getOrCreateRecord(other, value)->reputation = value;
}

// ---------------------------------------------------------------- life cycle

void FactionSystem::create()
{
    // instance_ stays null until the constructor has returned, so code reached from the
    // constructor can't rely on it.
    if (!instance_)
        instance_ = new FactionSystem;
}

void FactionSystem::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

FactionSystem::FactionSystem()
{
    // The registry receives a plain pointer to this object, which is why the destructor has to
    // withdraw it again.
    if (GameEventData* systems = GameEventData::instance())
        systems->add(this);
    readTuning();
    loadFactions();
}

FactionSystem::~FactionSystem()
{
    // The registry may already be gone: the game takes it down first.
    if (GameEventData* systems = GameEventData::instance())
        systems->forget(this);
    deleteFactions();
}

void FactionSystem::readTuning()
{
    Database* database = Database::instance();
    const DatabaseEntry* entry = database ? database->getEntry("FactionSystem") : nullptr;
    // Without a database or a tuning entry the members keep the values they already had.
    if (!entry)
        return;
    changePerKill = entry->getFloat("ChangePerKill");
    maxHateReputation = entry->getFloat("MaxHateReputation");
    maxDislikeReputation = entry->getFloat("MaxDislikeReputation");
    minLikeReputation = entry->getFloat("MinLikeReputation");
    minLoveReputation = entry->getFloat("MinLoveReputation");
    playerFactionName = entry->getString("PlayerFactionName");
    npcFactionName = entry->getString("NpcFactionName");
}

void FactionSystem::loadFactions()
{
    Database* database = Database::instance();
    for (DatabaseEntry* entry = database ? database->getFirstEntryOfType(DatabaseEntryType::Faction) : nullptr; entry;
         entry = database->getNextEntryOfType(entry)) {
        // The faction may already exist because an earlier entry named it in its reputation list;
        // its index was fixed then and only its details are filled in here. Indices therefore
        // follow first mention, not entry order.
        Faction* faction = getOrCreateFaction(entry->getName());
        faction->displayName = entry->getString("Name");
        faction->canGoToWar = entry->getBool("CanGoToWar");
        faction->defaultReputation = entry->getFloat("DefaultReputation");
        Array<String> others;
        entry->getValues("ReputationWith", others, true, false);
        for (const String& value : others) {
            const DatabaseEntry* otherEntry = database->getEntry(value);
            if (!otherEntry || otherEntry->getName().empty())
                continue;
            const String& otherName = otherEntry->getName();
            // The other faction must exist before the next call, because setFactionReputation
            // drops writes to an unknown index. Creating it may grow the list, but the list holds
            // pointers, so the faction being filled stays valid.
            const int other = getOrCreateFactionIndex(otherName);
            // The key is built from the other faction's name: for one called Wolves the value is
            // read from "ReputationWolves".
            setFactionReputation(faction->index, other, entry->getFloat("Reputation" + otherName));
        }
    }
    // Resolved last, once the loop has created the factions; a name that matches none gives -1.
    playerFaction = getFactionIndex(playerFactionName);
    npcFaction = getFactionIndex(npcFactionName);
}

void FactionSystem::deleteFactions()
{
    for (Faction* faction : factions)
        delete faction;
    factions.clear();
}

// Rebuilds factions from the database, so reputations and wars changed during play are lost, and
// Faction pointers obtained earlier dangle. Tuning is not read again, but the player and NPC
// indices are looked up afresh.
void FactionSystem::reloadFactions()
{
    deleteFactions();
    loadFactions();
}

// ---------------------------------------------------------------- factions

Faction* FactionSystem::findFaction(const String& name) const
{
    for (Faction* faction : factions)
        if (faction->name == name)
            return faction;
    return nullptr;
}

int FactionSystem::getFactionIndex(const String& name) const
{
    const Faction* faction = findFaction(name);
    return faction ? faction->index : -1;
}

Faction* FactionSystem::getOrCreateFaction(const String& name)
{
    if (Faction* faction = findFaction(name))
        return faction;
    auto* faction = new Faction;
    faction->name = name;
    // Taken before the append, so the index equals the position the faction is about to occupy.
    // getFaction relies on this, which means a single faction can't be removed or reordered
    // without renumbering.
    faction->index = factions.count();
    factions.push_back(faction);
    return faction;
}

int FactionSystem::getOrCreateFactionIndex(const String& name)
{
    return getOrCreateFaction(name)->index;
}

Faction* FactionSystem::getFaction(int index) const
{
    return index >= 0 && index < factions.count() ? factions[size_t(index)] : nullptr;
}

String FactionSystem::getFactionName(int index) const
{
    const Faction* faction = getFaction(index);
    return faction ? faction->name : String();
}

String FactionSystem::getFactionDisplayName(int index) const
{
    const Faction* faction = getFaction(index);
    return faction ? faction->displayName : String();
}

// ---------------------------------------------------------------- reputations and war

float FactionSystem::getFactionReputation(int a, int b) const
{
    const Faction* faction = getFaction(a);
    if (a == -1 || b == -1 || !faction)
        return 50.0f;
    return faction->getReputation(b);
}

void FactionSystem::setFactionReputation(int a, int b, float value)
{
    Faction* faction = getFaction(a);
    if (faction && getFaction(b))
        faction->setReputation(b, value);
}

void FactionSystem::changeFactionReputation(int a, int b, float amount)
{
    // Adding 5 to 98 stores 100. A value that kills have pushed beyond the range is pulled back
    // here too: 104 changed by -1 also ends at 100.
    setFactionReputation(a, b, std::clamp(getFactionReputation(a, b) + amount, 0.0f, 100.0f));
}

float FactionSystem::getMonsterTypeReputation(const String& typeA, const String& typeB) const
{
    GameRules* rules = GameRules::instance();
    const MonsterType* a = rules->findMonsterType(typeA);
    const MonsterType* b = rules->findMonsterType(typeB);
    if (!a || !b)
        return 50.0f;
    // A monster type whose faction name matches no faction yields -1, which getFactionReputation
    // answers with 50.
    return getFactionReputation(getFactionIndex(a->getFactionName()), getFactionIndex(b->getFactionName()));
}

void FactionSystem::declareWar(int a, int b)
{
    Faction* first = getFaction(a);
    Faction* second = getFaction(b);
    if (!first || !second)
        return;
    // War is stored on both sides because areAtWar reads only the first faction's record. A pair
    // without a record gets one at 50, which from then on replaces the default reputation.
    first->getOrCreateRecord(b, 50.0f)->atWar = true;
    second->getOrCreateRecord(a, 50.0f)->atWar = true;
}

void FactionSystem::makePeace(int a, int b)
{
    Faction* first = getFaction(a);
    Faction* second = getFaction(b);
    if (!first || !second)
        return;
    // Only the flag is cleared; the record and its reputation stay. A missing record already means
    // peace, so none is created.
    if (ReputationData* record = first->findRecord(b))
        record->atWar = false;
    if (ReputationData* record = second->findRecord(a))
        record->atWar = false;
}

bool FactionSystem::areAtWar(int a, int b) const
{
    const Faction* faction = getFaction(a);
    const ReputationData* record = faction && b != -1 ? faction->findRecord(b) : nullptr;
    return record && record->atWar;
}

bool FactionSystem::canGoToWar(int a, int b) const
{
    const Faction* first = getFaction(a);
    const Faction* second = getFaction(b);
    return first && second && first->canGoToWar && second->canGoToWar;
}

// ---------------------------------------------------------------- attitudes

int FactionSystem::levelOfReputation(float r) const
{
    if (r < maxHateReputation)
        return Hate;
    if (r < maxDislikeReputation)
        return Dislike;
    if (r < minLikeReputation)
        return Neutral;
    if (r < minLoveReputation)
        return Like;
    return Love;
}

// Answers how the observer regards the target, not the reverse. An observer that is no sentient,
// or a missing target, gives Neutral.
int FactionSystem::getReputationLevel(const Entity* observer, const Entity* target) const
{
    const Sentient* watcher = asSentient(observer);
    if (!watcher || !target)
        return Neutral;
    const Sentient* targetSentient = asSentient(target);
    // A covenantId of -1 means no membership. Between two members the observer's covenant decides
    // and the faction rules are skipped.
    if (watcher->covenantId != -1) {
        if (target->covenantId != -1) {
            Covenant* own = ServerContext::running()->covenants.get(watcher->covenantId);
            // A membership naming no covenant of the list leaves the faction rules to answer.
            if (own)
                return own->getAttitudeLevel(target);
        } else if (targetSentient &&
                   // A target of no faction (-1) is never taken for the player or NPC
                   // faction, even when the rules name neither and both read -1.
                   targetSentient->getFactionId() != -1 &&
                   (targetSentient->getFactionId() == playerFaction || targetSentient->getFactionId() == npcFaction)) {
            return Like;
        }
    }
    // Members count as the player faction whatever their own faction id, so a wolf of faction 3
    // judges a covenant member by its feeling about playerFaction.
    const int fa = watcher->covenantId != -1 ? playerFaction : watcher->getFactionId();
    const int fb = target->covenantId != -1 ? playerFaction : targetSentient ? targetSentient->getFactionId() : -1;
    const Faction* faction = getFaction(fa);
    if (fa == -1 || fb == -1 || !faction)
        return Neutral;
    const ReputationData* record = faction->findRecord(fb);
    // War overrides the number: a reputation of 90 still reads as Hate while the flag is set.
    if (record && record->atWar)
        return Hate;
    return levelOfReputation(faction->getReputation(fb));
}

// ---------------------------------------------------------------- kills

void FactionSystem::entityKilled(Entity* killer, Entity* victim, bool flag)
{
    if (flag)
        return;
    const Sentient* k = asSentient(killer);
    const Sentient* v = asSentient(victim);
    // Kills between two covenant members leave faction feelings alone; if only one side is a
    // member, the kill counts under the faction ids the two carry themselves.
    if (!k || !v || (k->covenantId != -1 && v->covenantId != -1))
        return;
    const int fk = k->getFactionId();
    const int fv = v->getFactionId();
    if (fk == -1 || fv == -1)
        return;
    // These changes are not clamped: a faction's feeling may run past the ends.
    for (Faction* faction : factions) {
        if (faction->index == fv) {
            // The victim's own faction takes the full change whatever it felt before, even when
            // the killer belongs to it too.
            faction->setReputation(fk, faction->getReputation(fk) + changePerKill);
            continue;
        }
        const float towardsVictim = faction->getReputation(fv);
        const float towardsKiller = faction->getReputation(fk);
        // Other factions react only if they at least like the victim and prefer it to the killer,
        // in proportion to that liking. With changePerKill at -5, a faction feeling 80 about the
        // victim and 50 about the killer shifts by 80 * -5 * 0.01 = -4, to 46.
        if (towardsVictim >= minLikeReputation && towardsVictim > towardsKiller)
            faction->setReputation(fk, towardsKiller + towardsVictim * changePerKill * 0.01f);
    }
}
