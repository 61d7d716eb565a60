// What an actor writes for the clients (its part of the entity update) and
// for the world file (its part of the entity record, read back by the
// file's version), with a town person's extra state.

#include <algorithm>
#include <climits>
#include <cmath>

#include "ai/Personality.h"
#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/StatusEffect.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataRecorder.h"
#include "game/ServerContext.h"
#include "items/InventoryBase.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// Turns an actor into streams and back, in three forms. For clients, getKindValues lays out plain
// numbers that either go into a snapshot or are written by writeKindData with the offered quests
// in between. For the world file, writeWorldData and readWorldData pair up, with the extra state
// of an npc nested inside, and the file's version decides which fields are read and which are
// applied. For quests, writeTemplate and readTemplate keep enough to build a similar actor anew.
// In each form the reading order must match the writing order exactly, since the fields carry no
// names.
constexpr float nearbyHaterRange = 300.0f;

// Whether the actor stands in for one of its covenant's recruit records.
bool isRecruited(const Actor* actor)
{
    // An id of -1 means no covenant, and a set id may still find none.
    const Covenant* covenant = actor->covenantId != -1 ? actor->getCovenant() : nullptr;
    if (!covenant)
        return false;
    for (int slot = 0; slot < covenant->recruits.count(); ++slot)
        if (covenant->getRecruitEntity(slot) == actor)
            return true;
    return false;
}

}  // namespace

bool Actor::offersQuests() const
{
    return (archetype && archetype->GivesQuests) || isQuestMonster();
}

void Actor::collectOfferedQuests(Entity* viewer, Array<int>& out)
{
    // Emptied first, so a reused list holds nothing from the last viewer when this actor offers no
    // quests.
    out.clear();
    if (offersQuests())
        ServerContext::running()->quests.targeting(this, viewer, out);
}

void Actor::getKindValues(int32_t* values, Entity* viewer) const
{
    static_assert(kindValueCount <= KindSnapshot::maxValues, "an actor's kind data outgrows its snapshot");
    Sentient::getKindValues(values);
    // The base class fills the first slots and nine more follow. writeKindData walks them by
    // position: three before the quest list, six after it, so a new value must be added in both
    // places.
    int32_t* out = values + Sentient::kindValueCount;
    *out++ = int32_t(std::ceil(getMoveSpeed()));
    *out++ = isRecruited(this) ? 1 : 0;
    *out++ = int32_t(rarity);
    const Sentient* watcher = Sentient::cast(viewer);
    // Money and happiness go only to a viewer who has this actor selected; others get 0. The same
    // actor can therefore give different values to different viewers.
    const bool selected = watcher && watcher->getSelectedEntity() == this;
    *out++ = int32_t(nameSeed);
    *out++ = getLevel();
    *out++ = selected ? getStat(CharacterStat::Money) : 0;
    *out++ = selected ? getHappiness() : 0;
    *out++ = getStat(CharacterStat::AttackSpeed);
    *out = enemy.get() != nullptr || findNearbyEnemy(false, true, false, nearbyHaterRange, false) ? 1 : 0;
}

bool Actor::takeKindSnapshot(KindSnapshot& snapshot, Entity* viewer)
{
    // The quests offered differ in length from viewer to viewer and round to round.
    if (offersQuests())
        return false;
    // Started afresh, so no slot keeps a value from an earlier use.
    snapshot = KindSnapshot();
    getKindValues(snapshot.values, viewer);
    return true;
}

void Actor::writeKindData(PackedData& stream, Entity* viewer)
{
    // Recorded each round for every actor in view: the runs of plain values
    // go through recorders.
    int32_t values[kindValueCount];
    getKindValues(values, viewer);
    {
        // The count given must equal the writes in this block: the base values plus speed, the
        // recruit flag and rarity. The block ends the recorder before the quest list goes straight
        // into the stream.
        PackedDataRecorder run(stream, Sentient::kindValueCount + 3);
        const int32_t* value = values;
        for (int i = 0; i < Sentient::kindValueCount; ++i)
            run.writeInt(*value++);
        run.writeInt(*value++, 32, true);
        run.writeBool(*value++ != 0);
        run.writeInt(*value++);
    }
    collectOfferedQuests(viewer, offeredRoom);
    stream.writeIntArray(offeredRoom, true);
    // Picks up after the three values already written. The six are the name seed, then level,
    // money, happiness and attack speed in the loop, then the enemy flag.
    const int32_t* value = values + Sentient::kindValueCount + 3;
    PackedDataRecorder run(stream, 6);
    run.writeUInt(uint32_t(*value++), 32, true);
    for (int i = 0; i < 4; ++i)
        run.writeInt(*value++);
    run.writeBool(*value != 0);
}

void Actor::writeExtraState(PackedData& stream)
{
    stream.writeUInt(nameSeed);
    stream.writeInt(getHappiness());
    stream.writeInt(getStat(CharacterStat::Hunger));
    inventory->write(stream, true);
    stream.writeFloat(donationRewardChance);
}

void Actor::readExtraState(PackedData& stream, int version)
{
    // Goes through the setter so that a name already generated from the old seed is dropped.
    setNameSeed(stream.readUInt());
    if (version <= 72) {
        // The oldest records hold one flag here and nothing after it.
        (void)stream.readBool();
        return;
    }
    // Numbers present in the record are read even when its version is too old for them to be used,
    // to keep the stream in step. A version 80 record has happiness and hunger read and thrown
    // away, and reading stops there; at version 90 both are applied, but no inventory is read.
    const int happiness = stream.readInt();
    if (version > 86)
        setHappiness(happiness);
    const int hunger = stream.readInt();
    if (version > 87)
        stats.setStat(int(CharacterStat::Hunger), hunger);
    if (version > 93)
        inventory->read(stream, true, true, version);
    if (version > 100)
        donationRewardChance = stream.readFloat();
}

void Actor::writeWorldData(PackedData& stream)
{
    // The npc flag is not in the record. The reader branches on its own flag, so the actor must
    // already be set up from the same kind of type.
    if (npc)
        stream.writeInt(getLevel());
    stream.writeInt(health);
    stream.writeInt(getStat(CharacterStat::Power));
    stream.writeFloat(morale);
    stream.writeBool(isHidden());
    if (npc)
        writeExtraState(stream);
    writeSavedStatusEffects(stream);
    stream.writeInt(personalities.count());
    for (const Personality* personality : personalities)
        stream.writeString(personality->getEntryName());
    // Only boss rarity is kept; any other is not told apart in this record.
    stream.writeBool(rarity == MonsterRarity::Boss);
    stream.writeUInt(uniqueSeed);
    stream.writeBool(canRespawnFlag);
    stream.writeBool(lootDropped);
    homePosition.write(stream);
    stream.writeInt(getStat(CharacterStat::Money));
}

void Actor::readWorldData(int version, PackedData& stream)
{
    if (npc) {
        const int recordedLevel = stream.readInt();
        if (version > 65)
            levelUpTo(recordedLevel);
    }
    const int savedHealth = stream.readInt();
    // Set at once because the death check below needs it, and again at the end.
    health = savedHealth;
    stats.setStat(int(CharacterStat::Power), stream.readInt());
    morale = stream.readFloat();
    const bool hidden = stream.readBool();
    // The flag is read whatever the version, but applied only above 51.
    if (version > 51) {
        setHidden(hidden);
        if (hidden)
            playIdleAnimation();
    }
    // A dead actor comes back as a corpse that blocks nobody, with its fade time starting over in
    // full.
    if (isDead()) {
        deathState = DeathState::Corpse;
        solid = false;
        playAnimation("dead", AnimationPriority::Dead, AnimationPlayMode::Loop, false, false);
        deathTimer.start(archetype ? archetype->DeathFadeTime : 0.0f);
    }
    if (npc)
        readExtraState(stream, version);
    if (version > 52)
        readSavedStatusEffects(stream);
    if (version > 63) {
        const int count = stream.readInt();
        // Each name takes at least one byte: a larger count is a broken record.
        if (count < 0 || count > stream.getBitsLeft() / 8)
            stream.setReadError();
        GameRules* rules = GameRules::instance();
        for (int i = 0; i < count && !stream.hasReadError(); ++i) {
            const String personalityName = stream.readString();
            // A personality the rules no longer know is skipped; its name has been read, so the
            // ones after it still line up.
            if (Personality* personality = rules->findPersonality(personalityName))
                addPersonality(personality);
        }
    }
    // The version test must come first: older records hold no such flag, and reading one would
    // shift the fields that follow.
    if (version > 75 && stream.readBool()) {
        rarity = MonsterRarity::Boss;
        if (SpawnSystem* spawn = SpawnSystem::instance())
            spawn->enhanceMonster(*this, MonsterRarity::Boss, 0);
    }
    if (version > 76)
        uniqueSeed = stream.readUInt();
    if (version > 83)
        canRespawnFlag = stream.readBool();
    if (version > 84)
        lootDropped = stream.readBool();
    if (version > 87) {
        setHomePosition(Position::read(stream));
        // A purse holds no more than any purse may, and owes no more: a
        // townsperson may start in debt, and the debt is kept.
        const GameRules* rules = GameRules::instance();
        // A limit of 0 or less means none is set. With a limit of 1000, a stored 5000 becomes 1000
        // and a stored -5000 becomes -1000.
        const int most = rules->MaxMoney > 0 ? rules->MaxMoney : INT32_MAX;
        stats.setStat(int(CharacterStat::Money), std::clamp(stream.readInt(), -most, most));
    }
    // The gargoyle flags are not recorded themselves; they are worked out from the status effects
    // read above, so this must come after them.
    if (hasStatusEffect("EnhancementGargoyle")) {
        setHidden(false);
        gargoyle = true;
    }
    if (hasStatusEffect("EnhancementGargoyleStatue"))
        gargoyleStatue = true;
    // Levelling, status effects and the boss enhancement may have changed health since it was
    // read; the recorded value has the last word.
    health = savedHealth;
}

// ---------------------------------------------------------------- the template quests keep

void Actor::writeTemplate(PackedData& stream)
{
    GameRules* rules = GameRules::instance();
    rules->writeMonsterTypeRef(monsterType, true, stream);
    stream.writeInt(getLevel());
    stream.writeInt(int(rarity));
    Array<String> enhancements;
    // Only enhancements still running are kept. They are gathered first because their count must
    // be written ahead of the names.
    for (const StatusEffect* effect : getStatusEffectList())
        if (!effect->isEnded() && effect->getEntryType() == DatabaseEntryType::MonsterEnhancement)
            enhancements.push_back(effect->getEntryName());
    stream.writeInt(enhancements.count());
    for (const String& enhancementName : enhancements)
        stream.writeString(enhancementName);
    stream.writeUInt(nameSeed);
    inventory->write(stream, true);
    stream.writeInt(getSkillCount());
    for (int i = 0; i < getSkillCount(); ++i) {
        const Skill* skill = getSkill(i);
        const SkillDefinition* definition = skill ? skill->getDefinition() : nullptr;
        // A skill without a definition is written as an empty name, so the count stays true;
        // readTemplate skips empty names.
        stream.writeString(definition ? definition->getEntryName() : String());
    }
}

// Returns a new actor that the caller owns, or null for an unknown type or a broken record.
Actor* Actor::readTemplate(PackedData& stream, int version)
{
    GameRules* rules = GameRules::instance();
    MonsterType* type = rules->readMonsterTypeRef(stream, true, version);
    if (!type) {
        logWarning("Actor template refused: its monster type does not exist\n");
        return nullptr;
    }
    const int level = stream.readInt();
    const int rarityValue = stream.readInt();
    // Checked before the cast because rarity later serves as an index into the rules' tables.
    if (stream.hasReadError() || rarityValue < 0 || rarityValue >= monsterRarityCount) {
        logWarning("Actor template refused: broken record\n");
        return nullptr;
    }
    auto* actor = new Actor;
    // Above version 39 the template carries its own items and skills, so setup leaves out its
    // random ones. Older templates end at the name seed and get fresh ones.
    actor->setup(type, level, version > 39);
    actor->rarity = MonsterRarity(rarityValue);
    actor->updateStats(false);
    const int count = stream.readInt();
    // Each name needs at least a byte: with 40 bits left, a count of 6 is refused.
    if (count < 0 || count > stream.getBitsLeft() / 8)
        stream.setReadError();
    Database* database = Database::instance();
    for (int i = 0; i < count && !stream.hasReadError(); ++i)
        actor->addSelfStatusEffectEntry(database ? database->getEntry(stream.readString()) : nullptr);
    // Replaces the seed that setup drew.
    actor->nameSeed = stream.readUInt();
    if (version > 39 && !stream.hasReadError()) {
        actor->inventory->read(stream, false, true, version);
        const int skills = stream.readInt();
        if (skills < 0 || skills > stream.getBitsLeft() / 8)
            stream.setReadError();
        for (int i = 0; i < skills && !stream.hasReadError(); ++i) {
            const String name = stream.readString();
            // Setup has already given the type's fixed skills, so a name the actor holds is not
            // added twice.
            if (!name.empty() && !actor->findSkillByName(name))
                actor->addSkill(name);
        }
    }
    if (stream.hasReadError()) {
        logWarning("Actor template refused: broken record\n");
        delete actor;
        return nullptr;
    }
    return actor;
}
