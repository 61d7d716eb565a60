// A game quest in the world file: the shared quest record, then what the
// server keeps of it (success, supply, victims, the town attack, flags, wave
// timing, and its actors and spawned entities by their numbers in the entity
// table). The writer always writes the whole current layout; older files
// lack the later fields and read as their version says.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "entities/Actor.h"
#include "entities/Chest.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "game/ServerContext.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "rules/GameEnums.h"

namespace {

void writeRef(PackedData& out, const Entity* entity)
{
    out.writeInt(entity ? entity->entityNumber : -1);
}

Entity* findSaved(int number)
{
    const ServerContext* server = ServerContext::running();
    return number < 0 ? nullptr : server->entities.findByUniqueId(number);
}

// Reads a plain (not bit-packed) world file's 32-bit values without moving the stream.
struct RecordCursor {
    const uint8_t* data = nullptr;
    int size = 0;
    int at = 0;

    bool readInt(int32_t& value)
    {
        if (at < 0 || size - at < 4)
            return false;
        const uint32_t word = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                              uint32_t(data[at + 3]) << 24;
        value = int32_t(word);
        at += 4;
        return true;
    }
    bool readBool()
    {
        int32_t value = 0;
        return readInt(value) && (value == 0 || value == 1);
    }
    // The writer never stores a denormal or endless number; other words read as floats often are.
    bool readFloat()
    {
        int32_t bits = 0;
        if (!readInt(bits))
            return false;
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value == 0.0f || std::isnormal(value);
    }
    bool readAtLeast(int32_t lowest, int32_t highest)
    {
        int32_t value = 0;
        return readInt(value) && value >= lowest && value <= highest;
    }
};

// The kinds of type-dependent fields a record may carry after its shared part.
enum class RecordShape { Plain, RecruitWithout, Plague, TownAttack };

// Walks one layout of the server part of a record; false when the bytes do not fit it.
bool walkServerPart(RecordCursor& c, RecordShape shape, int version)
{
    if (shape == RecordShape::RecruitWithout && !(version >= Quest::versionRecruitFlag && c.readAtLeast(0, 0)))
        return false;
    int32_t ignored = 0;
    if (!c.readInt(ignored) || !c.readFloat())
        return false;
    if (shape == RecordShape::Plague) {
        int32_t n = 0;
        if (!c.readInt(n) || n < 0 || n > Quest::maxListedEntities)
            return false;
        for (int32_t i = 0; i < n; ++i)
            if (!c.readAtLeast(-1, INT32_MAX) || !c.readAtLeast(-1, INT32_MAX))
                return false;
    }
    if (shape == RecordShape::TownAttack &&
        !(c.readAtLeast(-1, INT32_MAX) && c.readFloat() && c.readFloat() && c.readFloat()))
        return false;
    if (!c.readBool())
        return false;
    if (version >= Quest::versionEntityRefs && !c.readBool())
        return false;
    if (version >= Quest::versionQuestion && !(c.readBool() && c.readInt(ignored)))
        return false;
    if (version >= Quest::versionHidden && !c.readBool())
        return false;
    if (version >= Quest::versionWaves && !(c.readAtLeast(0, INT32_MAX) && c.readFloat()))
        return false;
    if (version < Quest::versionEntityRefs)
        return true;
    const int refs = version >= Quest::versionTriggerObject ? 4 : 3;
    for (int i = 0; i < refs; ++i)
        if (!c.readAtLeast(-1, INT32_MAX))
            return false;
    for (int n = 0; n < Quest::maxListedEntities; ++n) {
        int32_t number = 0;
        if (!c.readInt(number) || number < -1)
            return false;
        if (number == -1)
            return true;
    }
    return false;
}

// The byte length of the server part of a record whose definition is gone,
// found by the layout that fits the bytes and (when asked) leaves the next
// quest slot's used flag after it; -1 when none fits.
int measureServerPart(const PackedData& in, int version, bool wantNextFlag)
{
    for (RecordShape shape :
         {RecordShape::Plain, RecordShape::RecruitWithout, RecordShape::Plague, RecordShape::TownAttack}) {
        RecordCursor c{in.getData(), in.size(), in.getBytePosition()};
        if (!walkServerPart(c, shape, version))
            continue;
        RecordCursor next = c;
        if (!wantNextFlag || next.readBool())
            return c.at - in.getBytePosition();
    }
    return -1;
}

}  // namespace

bool Quest::skipUnknownServerPart(int version, PackedData& in)
{
    // A recruit's actor record has no shape to measure: such a record stays unreadable.
    int length = in.isBitPacked() ? -1 : measureServerPart(in, version, true);
    if (length < 0 && !in.isBitPacked())
        length = measureServerPart(in, version, false);
    if (length < 0 || length % 4 != 0) {
        logWarning("A saved quest of an unknown definition cannot be skipped\n");
        in.setReadError();
        return false;
    }
    for (int i = 0; i < length / 4; ++i)
        in.readInt();
    logWarning("A saved quest of a definition that is no longer known was skipped\n");
    return !in.hasReadError();
}

void Quest::writeVictims(PackedData& out) const
{
    int n = 0;
    for (const QuestVictim& victim : victims)
        if (victim.victim.get())
            ++n;
    out.writeInt(n);
    for (const QuestVictim& victim : victims)
        if (victim.victim.get()) {
            out.writeInt(victim.covenantIndex);
            out.writeInt(victim.memberIndex);
        }
}

bool Quest::readVictims(PackedData& in)
{
    const int n = in.readInt();
    if (in.hasReadError() || n < 0 || n > maxListedEntities || n > in.getBitsLeft() / 64) {
        in.setReadError();
        return false;
    }
    victims.clear();
    victims.resize(size_t(n));
    for (QuestVictim& victim : victims) {
        victim.covenantIndex = in.readInt();
        victim.memberIndex = in.readInt();
    }
    victimsNeedRelink = true;
    return !in.hasReadError();
}

float Quest::getMainActorHealthRatio() const
{
    const Entity* actor = mainActor.get();
    if (!actor || actor->maxHealth <= 0)
        return 0.0f;
    return float(actor->health) / float(actor->maxHealth);
}

void Quest::writeWorldData(PackedData& out) const
{
    write(out, true);
    if (getType() == QuestType::Recruit && !failed) {
        Actor* recruit = getMainActor();
        out.writeBool(recruit != nullptr);
        if (recruit)
            recruit->writeTemplate(out);
    }
    out.writeInt(success);
    out.writeFloat(supplyMult);
    if (getType() == QuestType::Plague)
        writeVictims(out);
    if (getType() == QuestType::TownAttack) {
        out.writeInt(attackPosition.level);
        out.writeFloat(attackPosition.x);
        out.writeFloat(attackPosition.y);
        out.writeFloat(getMainActorHealthRatio());
    }
    out.writeBool(hasParent);
    out.writeBool(questItemsPending);
    out.writeBool(questionAsked);
    out.writeInt(answerIndex);
    out.writeBool(hidden);
    out.writeInt(wavesLeft);
    out.writeFloat(waveTimeLeft);
    // A recruit travels in the record above; it is no saved entity, and the
    // number it holds now would name another one when read back.
    const bool recruitCarried = getType() == QuestType::Recruit && !failed;
    writeRef(out, recruitCarried ? nullptr : mainActor.get());
    writeRef(out, secondActor.get());
    writeRef(out, questChest.get());
    writeRef(out, triggerObject.get());
    for (const SafePtr<Entity>& slot : spawnedEntities)
        if (const Entity* e = slot.get(); e && e->entityNumber != -1)
            out.writeInt(e->entityNumber);
    out.writeInt(-1);
}

bool Quest::readWorldData(int version, PackedData& in)
{
    // An unknown definition leaves an empty slot, but the record is still read to its end.
    read(in, false, true, version);
    if (in.hasReadError())
        return false;
    // Without its definition the type, and with it the record's layout, is
    // unknown: the rest of the record is measured and skipped.
    if (!definition)
        return skipUnknownServerPart(version, in);
    std::unique_ptr<Actor> recruit;
    if (getType() == QuestType::Recruit && !failed) {
        const bool hasRecruit = version >= versionRecruitFlag ? in.readBool() : true;
        if (hasRecruit) {
            recruit.reset(Actor::readTemplate(in, version));
            // A recruit whose monster type is gone cannot be measured to its
            // end: the rest of the record would be read out of step.
            if (!recruit) {
                in.setReadError();
                return false;
            }
        }
    }
    success = in.readInt();
    supplyMult = in.readFloat();
    if (getType() == QuestType::Plague && !readVictims(in))
        return false;
    if (getType() == QuestType::TownAttack) {
        attackPosition.level = in.readInt();
        attackPosition.x = in.readFloat();
        attackPosition.y = in.readFloat();
        actorHealthRatio = in.readFloat();
    }
    hasParent = in.readBool();
    if (version >= versionEntityRefs)
        questItemsPending = in.readBool();
    if (version >= versionQuestion) {
        questionAsked = in.readBool();
        answerIndex = in.readInt();
    }
    if (version >= versionHidden)
        hidden = in.readBool();
    if (version >= versionWaves) {
        wavesLeft = in.readInt();
        waveTimeLeft = in.readFloat();
    }
    if (version >= versionEntityRefs) {
        Entity* main = findSaved(in.readInt());
        if (!recruit)
            mainActor = Actor::cast(main);
        Entity* other = findSaved(in.readInt());
        secondActor = Actor::cast(other);
        Entity* chest = findSaved(in.readInt());
        questChest = Chest::cast(chest);
        if (version >= versionTriggerObject)
            triggerObject = findSaved(in.readInt());
        // The list ends at -1; a damaged one ends with the stream.
        for (int n = 0; n <= maxListedEntities && !in.hasReadError(); ++n) {
            const int number = in.readInt();
            if (number == -1)
                break;
            if (n == maxListedEntities) {
                in.setReadError();
                break;
            }
            addSpawnedEntity(findSaved(number));
        }
    }
    if (in.hasReadError())
        return false;
    if (!definition)
        return true;
    initialise(false);
    start(true, nullptr, nullptr, nullptr);
    computeGoals();
    // The recruit read with the quest stands in town again; the saved
    // reference to it named an entity the world file does not keep.
    if (recruit) {
        mainActor = recruit.release();
        placeRecruit();
    }
    return true;
}
