// A game quest in the world file: the shared quest record, then what the
// server keeps of it (success, supply, victims, the town attack, flags, wave
// timing, and its actors and spawned entities by their numbers in the entity
// table). The writer always writes the whole current layout; older files
// lack the later fields and read as their version says.

#include "entities/Actor.h"
#include "entities/Chest.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "rules/GameEnums.h"

namespace {

void writeRef(PackedData& out, const Entity* entity) { out.writeInt(entity ? entity->entityNumber : -1); }

Entity* findSaved(int number)
{
    const Game* game = Game::instance();
    return number < 0 ? nullptr : game->findEntityByUniqueId(number);
}

}  // namespace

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
    if (getType() == QuestType::Recruit && !failed)
        // LATER(recruits): the recruit actor's record follows a true flag; no recruit quest holds one yet.
        out.writeBool(false);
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
    writeRef(out, mainActor.get());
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
    if (getType() == QuestType::Recruit && !failed) {
        const bool hasRecruit = version >= versionRecruitFlag ? in.readBool() : true;
        if (hasRecruit) {
            // LATER(recruits): the recruit actor is read from its record and placed in town again.
            logWarning("A recruit quest's recruit cannot be read yet\n");
            in.setReadError();
            return false;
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
    return true;
}
