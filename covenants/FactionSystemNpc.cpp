// The town NPCs' opinions of one another and their marriages, and the two
// blocks of the world file that keep the factions and those opinions.

#include <algorithm>
#include <unordered_map>

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "foundation/PackedData.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"

namespace {

// The world files that carry the relationship block.
constexpr int firstVersionWithRelationships = 89;
// Smallest stored sizes, in bytes: a faction (empty name and a count), a
// faction record (empty name, reputation, flag), an NPC record.
constexpr int factionBytes = 5;
constexpr int factionRecordBytes = 9;
constexpr int npcRecordBytes = 24;

GameRules* rules()
{
    return GameRules::instance();
}

// Whether count records of at least minBytes each can still be in the stream
// and are no more than the cap; marks the stream broken when not.
bool countFits(PackedData& in, int64_t count, int minBytes, int cap)
{
    if (count >= 0 && count <= cap && count <= int64_t(in.getBitsLeft() / 8) / minBytes)
        return true;
    in.setReadError();
    return false;
}

}

// ---------------------------------------------------------------- one opinion

void NpcRelationship::changeReputation(float amount)
{
    GameRules* r = rules();
    ServerContext* server = ServerContext::running();
    amount *= amount > 0.0f ? r->PositiveReputationMult : r->NegativeReputationMult;
    if (amount > 0.0f)
        amount = server->tuning.getModifiedNumber(ModifiedNumberType::PositiveReputationChange, amount);
    reputation = std::clamp(reputation + amount, 0.0f, 100.0f);
    if (amount < 0.0f && reputation < server->tuning.getBanishReputationLevel())
        server->requests.considerBanishment(other.get(), false);
}

// ---------------------------------------------------------------- spare records

NpcRelationshipPool::~NpcRelationshipPool()
{
    spares.deleteMembers();
}

void NpcRelationshipPool::reserve(int count)
{
    if (count <= spares.count())
        return;
    spares.reserve(size_t(count));
    while (spares.count() < count)
        spares.push_back(new NpcRelationship);
}

NpcRelationship* NpcRelationshipPool::take()
{
    if (spares.empty())
        return new NpcRelationship;
    NpcRelationship* record = spares.back();
    spares.pop_back();
    return record;
}

void NpcRelationshipPool::give(NpcRelationship* record)
{
    if (!record)
        return;
    *record = NpcRelationship();
    spares.push_back(record);
}

float FactionSystem::getDefaultNpcReputation()
{
    GameRules* r = rules();
    return r ? r->DefaultNpcReputation : 0.0f;
}

void FactionSystem::freeNpcRelationships(Actor* npc)
{
    if (!npc)
        return;
    for (NpcRelationship* record : npc->npcRelationships) {
        if (instance_)
            instance_->npcRelationshipPool.give(record);
        else
            delete record;
    }
    npc->npcRelationships.clear();
}

NpcRelationship* FactionSystem::findNpcRelationship(Actor* npc, Actor* other, bool create)
{
    if (!npc || !other)
        return nullptr;
    for (NpcRelationship* record : npc->npcRelationships)
        if (record->other.get() == other)
            return record;
    if (!create)
        return nullptr;
    // An NPC comes to hold an opinion of most of the town: its list takes
    // room for the whole town with the first, rather than growing again and
    // again as it meets one more of them.
    if (npc->npcRelationships.empty())
        if (ServerContext* server = ServerContext::running())
            npc->npcRelationships.reserve(size_t(std::clamp(server->town.slotCount(), 1, maxNpcRelationships)));
    NpcRelationship* record = npcRelationshipPool.take();
    record->reputation = getDefaultNpcReputation();
    record->other = other;
    npc->npcRelationships.push_back(record);
    return record;
}

void FactionSystem::reserveTownRelationships(Actor* newcomer)
{
    ServerContext* server = ServerContext::running();
    if (!server)
        return;
    // The town's people hold opinions of one another: what each may still
    // come to hold is made now, so a first meeting later takes a spare. A
    // modded roster may be far larger than a town: a list takes room for no
    // more records than a world file may give it, and the spares stop at a
    // bound, past which first meetings make their records as they go.
    const int town = server->town.slotCount();
    const int room = std::min(town, maxNpcRelationships);
    int64_t missing = 0;
    if (newcomer) {
        const MonsterArchetype* archetype = newcomer->getArchetype();
        if (newcomer->getFactionId() != npcFaction || (archetype && archetype->NoRelationships) ||
            server->town.slotOf(newcomer) != -1)
            return;
        // Room for its own opinions of the town: spares beyond the roster's
        // for the one newcomer, so the pool stays within a town's worth.
        newcomer->npcRelationships.reserve(size_t(std::max(room, 1)));
        missing += std::max(room - newcomer->npcRelationships.count(), 0);
    }
    for (int slot = 0; slot < town; ++slot)
        if (Actor* npc = server->town.npc(slot)) {
            npc->npcRelationships.reserve(size_t(room));
            missing += std::max(room - npc->npcRelationships.count(), 0);
        }
    npcRelationshipPool.reserve(int(std::min<int64_t>(missing, maxSpareNpcRelationships)));
}

float FactionSystem::getNpcReputation(Actor* npc, Actor* other)
{
    if (!npc || !other)
        return 0.0f;
    const NpcRelationship* record = findNpcRelationship(npc, other, false);
    return record ? record->reputation : getDefaultNpcReputation();
}

void FactionSystem::getNpcRelationship(Actor* npc, Actor* other, int& kind, float& reputation)
{
    const NpcRelationship* record = findNpcRelationship(npc, other, false);
    kind = record ? record->kind : NpcRelationship::None;
    reputation = record ? record->reputation : getDefaultNpcReputation();
}

void FactionSystem::changeNpcReputation(Actor* npc, Actor* other, float amount)
{
    if (!npc || !other || amount == 0.0f || npc == other)
        return;
    findNpcRelationship(npc, other, true)->changeReputation(amount);
}

// ---------------------------------------------------------------- the town's opinions

void FactionSystem::spreadNpcReputation(Actor* target, Actor* about, float amount, float maxDistance,
                                        bool scaleByOpinion)
{
    ServerContext* server = ServerContext::running();
    if (!target || !about || amount == 0.0f || !server)
        return;
    const float neutral = getDefaultNpcReputation();
    for (int slot = 0; slot < server->town.slotCount(); ++slot) {
        Actor* npc = server->town.npc(slot);
        if (!npc || npc == about || npc == target)
            continue;
        if (maxDistance > 0.0f && npc->distanceTo(target, false) > maxDistance)
            continue;
        const float share = scaleByOpinion ? (getNpcReputation(npc, about) - neutral) * 0.01f * amount : amount;
        changeNpcReputation(npc, target, share);
    }
}

void FactionSystem::changeTownReputation(Actor* target, float amount)
{
    ServerContext* server = ServerContext::running();
    if (!target || amount == 0.0f || !server)
        return;
    for (int slot = 0; slot < server->town.slotCount(); ++slot)
        changeNpcReputation(server->town.npc(slot), target, amount);
}

// ---------------------------------------------------------------- marriages

Actor* FactionSystem::getSpouse(Actor* npc)
{
    if (!npc)
        return nullptr;
    for (const NpcRelationship* record : npc->npcRelationships)
        if (record->kind == NpcRelationship::Spouse && record->status != NpcRelationship::Died)
            return record->other.get();
    return nullptr;
}

bool FactionSystem::canMarry(Actor* npc)
{
    const MonsterArchetype* archetype = npc ? npc->getArchetype() : nullptr;
    return npc && !(archetype && archetype->NoRelationships) && !hasSpouseRecord(npc);
}

bool FactionSystem::hasSpouseRecord(Actor* npc)
{
    // A spouse who left town still counts, even when that NPC is gone from the world.
    for (const NpcRelationship* record : npc->npcRelationships)
        if (record->kind == NpcRelationship::Spouse && record->status != NpcRelationship::Died)
            return true;
    return false;
}

void FactionSystem::makeSpouses(Actor* a, Actor* b, bool randomOpinion)
{
    if (!canMarry(a) || !canMarry(b) || a == b)
        return;
    NpcRelationship* ofA = findNpcRelationship(a, b, true);
    NpcRelationship* ofB = findNpcRelationship(b, a, true);
    ofA->kind = ofB->kind = NpcRelationship::Spouse;
    if (randomOpinion && rules()) {
        ofA->reputation = rules()->getRandomSpouseReputation();
        ofB->reputation = rules()->getRandomSpouseReputation();
    }
}

void FactionSystem::divorce(Actor* a, Actor* b)
{
    if (!a || !b)
        return;
    for (NpcRelationship* record : {findNpcRelationship(a, b, true), findNpcRelationship(b, a, true)})
        if (record && record->kind == NpcRelationship::Spouse)
            record->kind = NpcRelationship::None;
}

void FactionSystem::markNpcGone(Actor* npc, int status)
{
    ServerContext* server = ServerContext::running();
    if (!npc || !server)
        return;
    for (int slot = 0; slot < server->town.slotCount(); ++slot)
        if (NpcRelationship* record = findNpcRelationship(server->town.npc(slot), npc, false))
            record->status = status;
}

// ---------------------------------------------------------------- value tests

bool FactionSystem::isSuitor(float opinion, int genderA, int genderB)
{
    return genderA != genderB && rules() && opinion >= rules()->MinReputationForSuitor;
}

bool FactionSystem::isGoodFriend(float opinion)
{
    return rules() && opinion >= rules()->MinReputationForGoodFriends;
}

bool FactionSystem::isFriend(float opinion)
{
    return rules() && opinion >= rules()->MinReputationForFriends;
}

bool FactionSystem::isHated(float opinion)
{
    return rules() && opinion < rules()->MaxReputationForHate;
}

bool FactionSystem::isDisliked(float opinion)
{
    return rules() && opinion < rules()->MaxReputationForDislike;
}

// ---------------------------------------------------------------- the world file

void FactionSystem::writeFactions(PackedData& out) const
{
    out.writeUInt(uint32_t(factions.count()));
    for (const Faction* faction : factions) {
        out.writeString(faction->name);
        out.writeUInt(uint32_t(faction->reputations.count()));
        for (const ReputationData* record : faction->reputations) {
            out.writeString(getFactionName(record->faction));
            out.writeFloat(record->reputation);
            out.writeBool(record->atWar);
        }
    }
}

void FactionSystem::readFactions(PackedData& in)
{
    // The factions came fresh from the database before the world is read:
    // the file's reputations and wars are laid over them, and what names no
    // faction of this database is read and dropped.
    const int count = in.readInt();
    if (!countFits(in, count, factionBytes, maxFactions))
        return;
    for (int i = 0; i < count && !in.hasReadError(); ++i) {
        Faction* faction = findFaction(in.readString());
        const int records = in.readInt();
        if (!countFits(in, records, factionRecordBytes, maxFactions))
            return;
        for (int r = 0; r < records && !in.hasReadError(); ++r) {
            const String otherName = in.readString();
            const float reputation = in.readFloat();
            const bool atWar = in.readBool();
            const int other = getFactionIndex(otherName);
            if (!faction || other == -1 || in.hasReadError())
                continue;
            faction->setReputation(other, reputation);
            if (atWar)
                faction->findRecord(other)->atWar = true;
        }
    }
}

void FactionSystem::writeNpcRelationships(PackedData& out) const
{
    ServerContext* server = ServerContext::running();
    for (int number = 0; number < EntityTable::maxEntities; ++number) {
        const Actor* actor = Actor::cast(server->entities.get(number));
        if (!actor || actor->npcRelationships.empty())
            continue;
        out.writeBool(true);
        out.writeInt(actor->entityNumber);
        out.writeInt(actor->npcRelationships.count());
        for (const NpcRelationship* record : actor->npcRelationships) {
            const Actor* other = record->other.get();
            out.writeFloat(record->reputation);
            out.writeInt(record->kind);
            out.writeInt(record->status);
            out.writeInt(other ? other->entityNumber : -1);
            out.writeUInt(record->reserved);
            out.writeBool(record->reservedFlag);
        }
    }
    out.writeBool(false);
}

void FactionSystem::readNpcRelationships(PackedData& in, int version)
{
    if (version < firstVersionWithRelationships)
        return;
    ServerContext* server = ServerContext::running();
    std::unordered_map<int, Actor*> bySavedNumber;
    for (int number = 0; number < EntityTable::maxEntities; ++number)
        if (Actor* actor = Actor::cast(server->entities.get(number)))
            bySavedNumber.emplace(actor->savedNumber, actor);
    auto find = [&](int savedNumber) -> Actor* {
        const auto found = bySavedNumber.find(savedNumber);
        return found == bySavedNumber.end() ? nullptr : found->second;
    };
    while (!in.hasReadError() && in.readBool()) {
        Actor* actor = find(in.readInt());
        const int64_t count = in.readUInt();
        if (!countFits(in, count, npcRecordBytes, maxNpcRelationships))
            return;
        for (int64_t i = 0; i < count && !in.hasReadError(); ++i) {
            NpcRelationship* record = npcRelationshipPool.take();
            record->reputation = in.readFloat();
            record->kind = in.readInt();
            record->status = in.readInt();
            const int otherNumber = in.readInt();
            record->other = otherNumber == -1 ? nullptr : find(otherNumber);
            record->reserved = in.readUInt();
            record->reservedFlag = in.readBool();
            if (actor && !in.hasReadError())
                actor->npcRelationships.push_back(record);
            else
                npcRelationshipPool.give(record);
        }
    }
}
