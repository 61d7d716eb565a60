// The actor's construction and its set-up from a monster type at a level:
// class, base attributes, speeds, resistances, enhancements, skills, model,
// name seed, hiding, morale, money and immunities; its generated name, its
// stat bases scaled by difficulty, and the outgoing damage by type.

#include <cmath>

#include "ai/Personality.h"
#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Vendor.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/EventSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/NameGenerator.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "game/ServerContext.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"
#include "rules/Attachment.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterBaseInfo.h"
#include "rules/MonsterType.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"

// Builds actors from a monster type at a level and answers what that type and its archetype decide
// about them. create makes an Actor or a Vendor with its statistics held, and setup fills it in a
// fixed order: class, level and base numbers, then skills and enhancements, then items,
// personalities and money, with health last. The getBase methods and updateStatSpecific supply the
// numbers that the statistics are counted from, scaled by world difficulty. Many choices are
// random draws, so moving a step can change the actors that come after it. registerClass passes on
// the callbacks that register the events and their handlers.
ClassInfo* Actor::classInfo = nullptr;
Event* Actor::enemyHealedEvent = nullptr;
Event* Actor::enemyBuffedEvent = nullptr;
Event* Actor::passToBehaviorEvent = nullptr;
Event* Actor::heardSoundEvent = nullptr;

namespace {

GameRules* rules()
{
    return GameRules::instance();
}

int worldDifficulty()
{
    return int(MonsterType::getWorldDifficulty());
}

}  // namespace

// ---------------------------------------------------------------- class and events

void Actor::registerClass()
{
    ClassInfoRegistry* registry = ClassInfoRegistry::instance();
    classInfo = registry ? registry->addClass("Actor", "Sentient", &Actor::registerEvents, &Actor::registerHandlers)
                         : nullptr;
}

void Actor::registerEvents()
{
    EventSystem* system = EventSystem::instance();
    if (!system)
        return;
    enemyHealedEvent = system->registerEvent("EnemyHealed");
    enemyBuffedEvent = system->registerEvent("EnemyBuffed");
    passToBehaviorEvent = system->registerEvent("PassToBehavior");
    heardSoundEvent = system->registerEvent("HeardSound");
}

void Actor::registerHandlers()
{
    // Each handler is added only if the class and its event exist, so the events must be
    // registered before this runs.
    if (classInfo && Sentient::enemyKilledEvent)
        classInfo->addHandler(Sentient::enemyKilledEvent, &Actor::onEnemyKilledEvent);
    if (classInfo && Sentient::successfulKillEvent)
        classInfo->addHandler(Sentient::successfulKillEvent, &Actor::onSuccessfulKillEvent);
    if (classInfo && enemyHealedEvent)
        classInfo->addHandler(enemyHealedEvent, &Actor::onEnemyHealedEvent);
    if (classInfo && enemyBuffedEvent)
        classInfo->addHandler(enemyBuffedEvent, &Actor::onEnemyBuffedEvent);
    if (classInfo && heardSoundEvent)
        classInfo->addHandler(heardSoundEvent, &Actor::onHeardSoundEvent);
    if (classInfo && passToBehaviorEvent)
        classInfo->addHandler(passToBehaviorEvent, &Actor::passEventToBehavior);
}

// ---------------------------------------------------------------- life cycle

Actor::Actor(bool holdsStats)
{
    if (holdsStats)
        holdStats();
    // A generic class until setup puts in the archetype's own.
    if (rules())
        setClass(rules()->getGenericMonsterClassIndex(), false);
    // The timers are members handed over by address, so they live exactly as long as the actor.
    timers.add(&deathTimer);
    timers.add(&wakeCheckTimer);
    timers.add(&sensesTimer);
    timers.add(&hearingTimer);
    timers.add(&moraleTimer);
    wakeCheckTimer.setMinMax(0.5f, 0.6f);
    wakeCheckTimer.restart();
    setGridPosition(position);
    path.fill(0);
    if (inventory) {
        inventory->setNumSlots(int(InventoryGroupIndex::Equipment), equipmentSlots);
        inventory->setNumSlots(int(InventoryGroupIndex::Loot), lootSlots);
    }
    updateStats(true);
    addStatusEffectByName("StatusEffectBasicRegen", this, 1);
    // Fixes the choice of attachments in addedToGame; readWorldData puts the recorded seed in its
    // place.
    uniqueSeed = Random::next(0);
}

Actor::~Actor()
{
    // Done here, while the actor's own members still exist; the base class destructor runs after
    // they are gone.
    clearEnemies();
    clearBehaviors();
    FactionSystem::freeNpcRelationships(this);
}

Actor* Actor::create(MonsterType* type, int level, bool fromRecord, bool keepModel)
{
    if (!type || !type->archetype) {
        logWarning("Actor refused: its monster type does not exist\n");
        return nullptr;
    }
    // Held until setup has given the actor its type.
    Actor* actor = type->Vendor ? new Vendor(true) : new Actor(true);
    // Must be set before setup, which reads it when it comes to the model.
    actor->modelPreset = keepModel;
    actor->setup(type, level, fromRecord);
    actor->releaseStats();  // a refused setup leaves nothing held
    return actor;
}

Actor* Actor::createByName(const String& typeName, int level)
{
    MonsterType* type = rules() ? rules()->findMonsterType(typeName) : nullptr;
    if (!type) {
        logWarning("Actor refused: no monster type %s\n", typeName.c_str());
        return nullptr;
    }
    return create(type, level, false);
}

// ---------------------------------------------------------------- set-up

bool Actor::setup(MonsterType* type, int monsterLevel, bool fromRecord)
{
    GameRules* r = rules();
    if (!type || !type->archetype || !r) {
        logWarning("Actor refused: its monster type does not exist\n");
        return false;
    }
    monsterType = type;
    archetype = type->archetype;
    const MonsterArchetype& arch = *archetype;
    // Both lists are only appended to below; without this a second setup would double them.
    npcChats.clear();
    immunities.clear();
    setClass(arch.classIndex, true);
    // A level below 1 is raised to 1. It must be set before the base numbers below, which are
    // looked up by level.
    stats.setStat(int(CharacterStat::Level), std::max(monsterLevel, 1));
    setEntry(type->getEntry());

    baseInfo = r->getMonsterBaseInfo(arch.classIndex);
    // The attribute statistics lie in a row from BaseStrength, in the order that getAttribute
    // counts them.
    if (baseInfo)
        for (int a = 0; a < MonsterBaseInfo::attributeCount; ++a)
            stats.setStat(int(CharacterStat::BaseStrength) + a, baseInfo->getAttribute(a, getLevel()));
    stats.setStat(int(CharacterStat::MinDamage), getBaseMinDamage());
    stats.setStat(int(CharacterStat::MaxDamage), getBaseMaxDamage());
    stats.setStat(int(CharacterStat::Armor), getBaseArmor());

    const int d = worldDifficulty();
    // Adding 0.5 before the floor rounds to the nearest: 7 at a factor of 1.5 is 10.5 and gives
    // 11. Difficulty changes this speed but not the sprint speed.
    baseSpeed = int(std::floor(float(arch.BaseSpeed) * r->DifficultyMoveSpeedMult[d] + 0.5f));
    sprintSpeed = Random::getIntRange(arch.MinSprintSpeed, arch.MaxSprintSpeed, 0);
    wakeDistance = arch.IdleDistance;
    factionName = type->getFactionName();
    if (FactionSystem* factionSystem = FactionSystem::instance(); factionSystem && !factionName.empty())
        factionId = factionSystem->getOrCreateFactionIndex(factionName);

    npc = arch.Npc;
    // An actor with an InvisibleDistance starts fully transparent.
    alpha = arch.InvisibleDistance > 0.0f ? 0.0f : arch.Alpha;
    // Archetype and type each give a share and the two add up; updateStatSpecific puts the sum
    // into the statistics.
    for (int t = 0; t < damageTypeCount; ++t)
        resistanceBonus[t] = arch.BaseResistance[size_t(t)] + type->BaseResistance[size_t(t)];

    Database* database = Database::instance();
    auto addEnhancements = [&](const Array<String>& names) {
        for (const String& enhancementName : names) {
            maxHealth = 0;
            health = 0;
            addSelfStatusEffectEntry(database ? database->getEntry(enhancementName) : nullptr);
        }
    };
    addEnhancements(arch.Enhancement);
    copyBehaviorStack();
    for (const String& skillName : arch.Skill)
        addSkill(skillName);
    if (!fromRecord) {
        for (const String& skillName : arch.RequiredSkill)
            addSkill(skillName);
        if (arch.NumRandomSkills > 0 && !arch.RandomSkill.empty()) {
            // A copy, because each pick is taken out so that it is not drawn again, and the
            // archetype is shared by other actors. With three skills in the pool and five asked
            // for, n is 3 and all three are given.
            Array<String> pool = arch.RandomSkill;
            const int n = std::min(arch.NumRandomSkills, pool.count());
            for (int i = 0; i < n; ++i) {
                const int pick = Random::getInt(pool.count(), 0);
                if (pick < 0)
                    break;
                addSkill(pool[size_t(pick)]);
                pool.erase(pool.begin() + pick);
            }
        }
        // Points go to the skills held so far. The type's own skills and the death skill are added
        // after this and get their share at the next levelUp.
        spendSkillPoints();
    }
    addEnhancements(type->Enhancement);
    for (const String& skillName : type->Skill)
        addSkill(skillName);
    // The type's death skill comes before the archetype's; with neither, deathSkill is null.
    const String& deathSkillName = !type->DeathSkill.empty() ? type->DeathSkill : arch.DeathSkill;
    deathSkill = deathSkillName.empty() ? nullptr : addSkill(deathSkillName);

    String modelName;
    // The type's random list comes first, then its single model, then the archetype's. The draw is
    // made even if the model is preset, so keeping a model does not shift the draws after it.
    if (!type->RandomModelName.empty())
        modelName = type->RandomModelName[size_t(std::max(0, Random::getInt(type->RandomModelName.count(), 0)))];
    else if (!type->ModelName.empty())
        modelName = type->ModelName;
    else
        modelName = arch.ModelName;
    if (!modelName.empty() && !modelPreset)
        setModel(modelName);
    // Set after the model, so the archetype's radius is the one that stands.
    radius = arch.Radius;
    nameSeed = Random::next(0);

    if (arch.RandomColor) {
        // Drawn one by one: the order a call's arguments are worked out in is
        // the compiler's, and a world must come out the same from any build.
        const float red = Random::getFloatRange(arch.RandomColorMin.r, arch.RandomColorMax.r, 0);
        const float green = Random::getFloatRange(arch.RandomColorMin.g, arch.RandomColorMax.g, 0);
        const float blue = Random::getFloatRange(arch.RandomColorMin.b, arch.RandomColorMax.b, 0);
        sentientLightColor = Color(red, green, blue);
        lightIntensity = 0.0f;
    } else if (type->LightIntensity > 0.0f) {
        lightIntensity = type->LightIntensity;
        sentientLightColor = type->LightColor;
    } else if (arch.LightIntensity > 0.0f) {
        lightIntensity = arch.LightIntensity;
        sentientLightColor = arch.LightColor;
    }

    // The two lists add up: a surface named by either is hidden.
    for (int surface : type->HideSurface)
        setSurfaceVisible(surface, false);
    for (int surface : arch.HideSurface)
        setSurfaceVisible(surface, false);

    // Each actor that hides makes the next one more (or less) likely to hide.
    Game* game = Game::instance();
    // Read and then cleared, so only the actor set up just before counts. With a HideChance of 0.2
    // and an extra of 0.5, the next actor after a hidden one hides at 0.7. An extra below zero can
    // bring the chance to 0 or less, and then nothing is drawn.
    const bool lastHid = game->lastActorHid;
    game->lastActorHid = false;
    if (!fromRecord && arch.HideChance > 0.0f) {
        float h = arch.HideChance;
        if (lastHid)
            h += arch.GroupExtraHideChance;
        if (h > 0.0f && h > Random::getFloat(1.0f, 0)) {
            setHidden(true);
            playIdleAnimation();
            game->lastActorHid = true;
        }
    }

    // A type's MoraleBase of 0 or less means it has none of its own.
    moraleBase = type->MoraleBase > 0.0f ? type->MoraleBase : arch.MoraleBase;
    morale = moraleBase;
    awake = arch.StartActive;
    if (!arch.CanBeHurt)
        flags |= EntityFlags::TakeNoDamage;
    if (!arch.CollisionMask.empty())
        setCollisionMask(arch.CollisionMask);
    // Skill1 follows the level, and spendSkillPoints leaves it alone by starting one statistic
    // further on.
    stats.setStat(int(CharacterStat::Skill1), std::max(getLevel(), 1));
    updateStats(true);
    // What follows reads the statistics: they are whole from here on.
    releaseStats();
    if (!fromRecord) {
        for (DatabaseEntry* item : arch.StartingItem)
            giveNewItem(item, false, 0, false);
        if (!arch.RandomItems && !arch.StartingItem.empty())
            updateStats(false);
    }

    for (NpcChat* chat : arch.npcChats)
        npcChats.push_back(chat);
    for (NpcChat* chat : type->npcChats)
        npcChats.push_back(chat);
    // Personalities bring chat lines of their own, which land behind those of the archetype and
    // type.
    if (!fromRecord)
        pickPersonalities();
    // Comes after the hiding roll because a hidden actor is not considered. The effects added here
    // are what readWorldData later looks for to restore the two flags.
    if (!fromRecord && !npc && !isHidden()) {
        const float c = ServerContext::running()->tuning.getModifiedNumber(ModifiedNumberType::Gargoyles,
                                                                           arch.GargoyleChance);
        if (c > 0.0f && c > Random::getFloat(1.0f, 0)) {
            const bool statue = arch.GargoyleStatueChance > 0.0f &&
                                arch.GargoyleStatueChance > Random::getFloat(1.0f, 0);
            addStatusEffectByName(statue ? "EnhancementGargoyleStatue" : "EnhancementGargoyleStatueTemp", this, 1);
            addStatusEffectByName("EnhancementGargoyle", this, 1);
            gargoyleStatue = statue;
            setHidden(false);
            gargoyle = true;
        }
    }
    // Only ever shortens the wait: a SensesTime of 0.3 replaces a duration of 0.55, while one of 2
    // changes nothing.
    if (wakeCheckTimer.getDuration() > arch.SensesTime && arch.SensesTime > 0.0f)
        wakeCheckTimer.start(arch.SensesTime);
    // Rounded up, so a drop of 7 at a factor of 0.5 gives 4.
    if (arch.StartingMoneyMult > 0.0f)
        changeMoney(int(std::ceil(float(r->getRandomMoneyDrop(getLevel())) * arch.StartingMoneyMult)));
    // Entries named by the Immunity keys; names that are no entry are skipped.
    for (const DatabaseEntry* source : {type->getEntry(), arch.getEntry()}) {
        if (!source)
            continue;
        Array<DatabaseEntry*> named;
        source->getEntryValues("Immunity", named);
        for (DatabaseEntry* entry : named)
            if (entry)
                immunities.push_back(entry);
    }
    // Must stay last: the enhancement steps set health to 0, and maxHealth can change until this
    // point.
    health = maxHealth;
    return true;
}

// ---------------------------------------------------------------- personalities and immunities

void Actor::addPersonality(Personality* personality)
{
    // Lets callers pass on a failed lookup as it is; pickPersonalities relies on this.
    if (!personality)
        return;
    personalities.push_back(personality);
    // A personality's own chat lines join the actor's.
    for (NpcChat* chat : personality->npcChats)
        npcChats.push_back(chat);
}

// Gives the personalities named by the type and archetype first, then a random number of others.
void Actor::pickPersonalities()
{
    GameRules* r = rules();
    if (!r || !monsterType || !archetype)
        return;
    for (const Array<String>* names : {&monsterType->PersonalityName, &archetype->PersonalityName})
        for (const String& personalityName : *names)
            addPersonality(r->findPersonality(personalityName));
    if (monsterType->MaxPersonalities <= 0 && archetype->MaxPersonalities <= 0)
        return;
    // Each limit comes from the type if it is at least 1 there, otherwise from the archetype. A
    // type with 0 and 2 over an archetype with 1 and 3 gives a range of 1 to 2.
    const int low = monsterType->MinPersonalities >= 1 ? monsterType->MinPersonalities : archetype->MinPersonalities;
    const int high = monsterType->MaxPersonalities >= 1 ? monsterType->MaxPersonalities : archetype->MaxPersonalities;
    const int n = Random::getIntRange(low, high, 0);
    // The list held so far is passed each time, so a pick can take the earlier ones into account.
    for (int i = 0; i < n; ++i)
        addPersonality(r->pickPersonality(personalities));
}

// Tells whether the entry is among the immunities that setup gathered. It compares pointers, so
// the entry must be the database's own object, not a copy.
bool Actor::knowsEntry(const DatabaseEntry* entry) const
{
    if (!entry)
        return false;
    for (const DatabaseEntry* immune : immunities)
        if (immune == entry)
            return true;
    return false;
}

void Actor::setPet(bool value)
{
    pet = value;
    // Taking pet status away only clears the flag: the solid type stays "Pet" and the gargoyle
    // form does not return.
    if (!value)
        return;
    clearGargoyleForm();
    setSolidType("Pet");
}

void Actor::clearGargoyleForm()
{
    if (!gargoyle)
        return;
    // Either statue form may be present, so all three effects are removed without asking which one
    // it was.
    if (Database* database = Database::instance())
        for (const char* enhancementName :
             {"EnhancementGargoyle", "EnhancementGargoyleStatueTemp", "EnhancementGargoyleStatue"})
            if (DatabaseEntry* entry = database->getEntry(enhancementName))
                removeStatusEffect(entry);
    gargoyle = false;
    gargoyleStatue = false;
}

// ---------------------------------------------------------------- monster ratings

int Actor::getMonsterRating(int againstLevel) const
{
    GameRules* r = rules();
    return r ? r->getMonsterRating(againstLevel, getLevel(), int(rarity), monsterType) : 0;
}

void Actor::recordMonster(Stats& target, int index, int againstLevel) const
{
    if (GameRules* r = rules())
        r->recordMonster(monsterType, getLevel(), int(rarity), againstLevel, target, index);
}

// ---------------------------------------------------------------- enhancements

bool Actor::addSelfStatusEffectEntry(DatabaseEntry* effect)
{
    // Null is accepted, so a failed database lookup can be passed straight in; it adds nothing and
    // returns false.
    if (!effect)
        return false;
    addStatusEffect(effect, this, getLevel());
    return true;
}

bool Actor::addSelfStatusEffect(DatabaseEntry* effect, int effectLevel)
{
    if (!effect)
        return false;
    addStatusEffect(effect, this, effectLevel);
    return true;
}

void Actor::setRarity(MonsterRarity value)
{
    rarity = value;
    // Statistics are counted again at once, because they can depend on rarity.
    updateStats(false);
}

void Actor::setHomePosition(const Position& place)
{
    homePosition = place;
    hasHome = true;
}

// Sets the happiness of an npc and gives or takes the local hero effect when the threshold is
// crossed. With a threshold of 50, going from 48 to 50 makes a hero, 50 to 49 ends it, and 60 to
// 70 does nothing. Reading a record comes through here too.
void Actor::setHappiness(int value)
{
    if (!npc)
        return;
    // Taken before the statistic is written; afterwards the crossing could no longer be seen.
    const int old = getHappiness();
    stats.setStat(happinessStat, value);
    GameRules* r = rules();
    ServerMessages& messages = ServerContext::running()->messages;
    if (!r)
        return;
    const int threshold = r->LocalHeroMinHappiness;
    if (old < threshold && threshold <= value) {
        addStatusEffectByName("StatusEffectLocalHero", this, 1);
        messages.broadcastNews("NpcLocalHero", this, 3, false);
    } else if (value < threshold && threshold <= old) {
        if (Database* database = Database::instance())
            removeStatusEffect(database->getEntry("StatusEffectLocalHero"));
        messages.broadcastNews("NpcNotLocalHero", this, 3, false);
    }
}

void Actor::changeHappiness(float amount)
{
    GameRules* r = rules();
    if (!npc || !r)
        return;
    // Gains and losses have separate factors, so the sign must be looked at before scaling.
    amount *= amount > 0.0f ? r->PositiveHappinessMult : r->NegativeHappinessMult;
    const int n = Random::roundRandomly(amount);
    if (n == 0)
        return;
    setHappiness(getHappiness() + n);
    ServerContext* server = ServerContext::running();
    // A loss carries its own minus sign from the number, while a gain has the plus written into
    // its text.
    if (n > 0)
        server->messages.sendFloatingText(this, r->OnScreenDistance, "^c002+%d$$Hap$$", n);
    else
        server->messages.sendFloatingText(this, r->OnScreenDistance, "^c001%d$$UHap$$", n);
}

// Raises the level step by step and keeps the share of health: 30 of 60 becomes 45 when the
// maximum grows to 90. The loop also ends when levelUp refuses, so a target out of reach does not
// hang it. The level is never lowered.
void Actor::levelUpTo(int targetLevel)
{
    const int oldHealth = health;
    const int oldMax = maxHealth;
    bool any = false;
    while (getLevel() < targetLevel && levelUp())
        any = true;
    if (any && oldMax > 0)
        health = int(std::ceil(float(oldHealth) / float(oldMax) * float(maxHealth)));
}

// ---------------------------------------------------------------- names

String Actor::getName()
{
    if (generatedName.empty() && archetype && !archetype->RandomNameFile.empty())
        if (NameGenerator* names = NameGenerator::instance())
            generatedName = names->generateName(archetype->RandomNameFile, nameSeed);
    if (!generatedName.empty())
        return generatedName;
    return monsterType ? monsterType->Name : String();
}

void Actor::setNameSeed(uint32_t seed)
{
    if (seed == nameSeed)
        return;
    nameSeed = seed;
    // Without this, getName would go on giving the name made from the old seed.
    generatedName.clear();
}

// ---------------------------------------------------------------- what the archetype answers

bool Actor::canUseItemType(ItemType type) const
{
    // An npc can use every kind of item; other actors are held to guards, chest pieces and what
    // goes in the hands.
    if (type == ItemType::Guard || npc)
        return true;
    return type == ItemType::Chest || type == ItemType::HandPrimary || type == ItemType::HandSecondary ||
           type == ItemType::HandEither;
}

bool Actor::isInanimate() const
{
    return archetype && archetype->Inanimate;
}

bool Actor::isMale() const
{
    return archetype ? archetype->Male : Sentient::isMale();
}

bool Actor::canMove() const
{
    return archetype && archetype->CanMove;
}
NpcType Actor::getNpcType() const
{
    return archetype ? archetype->npcType : NpcType::None;
}
bool Actor::countAsKill() const
{
    return monsterType && monsterType->CountAsKill;
}
bool Actor::isSentient() const
{
    // An actor without an archetype counts as sentient, whereas canMove and the two wound tests
    // answer false for it.
    return !(archetype && (archetype->Trap || archetype->Inanimate));
}
bool Actor::canBeCriticallyHit() const
{
    return archetype && archetype->CanBeCriticallyHit;
}
bool Actor::canGetDeepWounds() const
{
    return archetype && archetype->CanGetDeepWounds;
}
float Actor::getHitDurabilityMult() const
{
    return archetype ? archetype->HitDurabilityMult : 1.0f;
}

// Hands out a reference into the archetype, so nothing is copied. A kind out of range or without a
// sound of its own falls back to the base class.
const String& Actor::getHitSoundName(AttackSoundType kind) const
{
    const int i = int(kind);
    if (archetype && i >= 0 && i < attackSoundTypeCount && !archetype->AttackSound[size_t(i)].empty())
        return archetype->AttackSound[size_t(i)];
    return Sentient::getHitSoundName(kind);
}

String Actor::getHitEffectName(AttackSoundType kind) const
{
    String effectName;
    if (archetype)
        archetype->getCombatEffect(kind, effectName);
    return effectName;
}

float Actor::getMoveSpeed() const
{
    // A town person on its way home or to an activity strolls.
    return isWalkingSlowly() ? 0.33f * Sentient::getMoveSpeed() : Sentient::getMoveSpeed();
}

float Actor::getBaseSize()
{
    // The type's scale goes before the archetype's; 0 or less means not set.
    if (monsterType && monsterType->Scale > 0.0f)
        return monsterType->Scale;
    if (archetype && archetype->Scale > 0.0f)
        return archetype->Scale;
    return 1.0f;
}

float Actor::getDifficultyMultiplier()
{
    GameRules* r = rules();
    const float rarityMult = r ? r->XpMultMonster[int(rarity)] : 1.0f;
    // Rarity and archetype multiply: 2 for the rarity and 1.5 for the archetype give 3.
    return rarityMult * (archetype ? archetype->XpMult : 1.0f);
}

int Actor::getScoreForKill()
{
    // An actor whose loot has dropped scores nothing. The flag is kept in the world file, so this
    // holds after loading too.
    if (lootDropped || !archetype)
        return 0;
    GameRules* r = rules();
    const float mult = r ? r->ScoreMultMonster[int(rarity)] : 1.0f;
    return int(std::floor(float(archetype->ScoreForKill) * mult + 0.5f));
}

// ---------------------------------------------------------------- stat bases

float Actor::difficultyFactor(const float* table) const
{
    // Town people with a post fight at the same strength on every difficulty.
    if (npc && getNpcType() != NpcType::None)
        return 1.0f;
    return table[worldDifficulty()];
}

int Actor::getBaseArmor()
{
    if (!baseInfo || !archetype)
        return 0;
    // Armor is cut down to a whole number where the other bases round: 10 at a factor of 1.25 is
    // 12.5 and gives 12, while damage would give 13.
    return int(float(baseInfo->getArmor(getLevel())) * archetype->ArmorMult *
               difficultyFactor(rules()->DifficultyArmorMult));
}

int Actor::getBaseDefense()
{
    if (!archetype)
        return 0;
    return int(std::floor(float(Sentient::getBaseDefense()) * archetype->DefenseMult *
                              difficultyFactor(rules()->DifficultyDefenseMult) +
                          0.5f));
}

int Actor::getBaseAttack()
{
    if (!archetype)
        return 0;
    return int(std::floor(float(Sentient::getBaseAttack()) * archetype->AttackMult *
                              difficultyFactor(rules()->DifficultyAttackMult) +
                          0.5f));
}

int Actor::getBaseMaxHealth()
{
    // Without an archetype the base class's health stands, where armor, defense and attack give 0.
    if (!archetype)
        return Sentient::getBaseMaxHealth();
    return int(std::floor(float(Sentient::getBaseMaxHealth()) * archetype->HealthMult *
                              difficultyFactor(rules()->DifficultyHealthMult) +
                          0.5f));
}

int Actor::getBaseMinDamage()
{
    if (!baseInfo)
        return 0;
    return int(
        std::floor(float(baseInfo->getMinDamage(getLevel())) * difficultyFactor(rules()->DifficultyDamageMult) + 0.5f));
}

int Actor::getBaseMaxDamage()
{
    if (!baseInfo)
        return 0;
    return int(
        std::floor(float(baseInfo->getMaxDamage(getLevel())) * difficultyFactor(rules()->DifficultyDamageMult) + 0.5f));
}

int Actor::getBaseResistance(int stat)
{
    // Physical resistance does not come from the monster table and is not scaled by difficulty.
    if (!baseInfo || stat == int(CharacterStat::ResistancePhysical))
        return Sentient::getBaseResistance(stat);
    return int(std::floor(
        float(baseInfo->getResistance(getLevel())) * difficultyFactor(rules()->DifficultyResistanceMult) + 0.5f));
}

float Actor::getBaseAttackSpeed()
{
    if (!archetype)
        return 1.5f;
    // Drawn anew at every call: an AttackTime of 2 with a spread of 0.25 gives between 1.5 and
    // 2.5. An extra call therefore also moves the random sequence on.
    return archetype->AttackTime *
           Random::getFloatRange(1.0f - archetype->AttackTimeSpread, 1.0f + archetype->AttackTimeSpread, 0);
}

void Actor::updateStatSpecific(int stat, int& value, int phase)
{
    // Adds the actor's own share to a statistic in phase 1 alone; in other phases it would be
    // counted more than once.
    if (phase != 1)
        return;
    if (stat == int(CharacterStat::MinDamage))
        value += getBaseMinDamage();
    else if (stat == int(CharacterStat::MaxDamage))
        value += getBaseMaxDamage();
    else if (stat == int(CharacterStat::Movement))
        value = sprinting ? sprintSpeed : baseSpeed;
    else if (stat >= int(CharacterStat::ResistancePhysical) &&
             stat < int(CharacterStat::ResistancePhysical) + damageTypeCount)
        value += resistanceBonus[stat - int(CharacterStat::ResistancePhysical)];
}

void Actor::clearDamageList(DamageList& list)
{
    // An actor whose highest base damage is 0 gets no physical entry, but damage phase 1 still
    // runs over the list.
    const int high = getBaseMaxDamage();
    if (high > 0)
        list.add(getBaseMinDamage(), high, DamageType::Physical);
    if (ItemBase* weapon = getInventoryItem(int(InventoryGroupIndex::Equipment), int(EquipedLocation::HandPrimary)))
        (void)weapon;  // The weapon's damage joins here once server items give their damage lists.
    applyDamagePhase(1, nullptr, nullptr, list);
}

void Actor::scaleOutgoingDamage(DamageList& list)
{
    if (!monsterType || !archetype)
        return;
    int32_t low = 0, high = 0;
    // Taken before physical damage is scaled, so the other types get their share of the full
    // range. With 10 to 20 physical, an archetype share of 0.5 leaves 5 to 10, and another type at
    // 0.25 from each side adds 5 to 10 of its own.
    list.getRange(DamageType::Physical, low, high);
    const float archPhysical = archetype->DamagePercent[0];
    const float typePhysical = monsterType->DamagePercent[0];
    if (archPhysical != 1.0f)
        list.scaleType(archPhysical, DamageType::Physical);
    // A type without its own physical share keeps the archetype's: scaling
    // by the absent value would leave the type without physical damage.
    if (typePhysical > 0.0f && typePhysical != 1.0f)
        list.scaleType(typePhysical, DamageType::Physical);
    for (int t = 1; t < damageTypeCount; ++t) {
        const float p = archetype->DamagePercent[size_t(t)] + monsterType->DamagePercent[size_t(t)];
        if (p > 0.0f)
            list.add(int32_t(p * float(low)), int32_t(p * float(high)), DamageType(t));
    }
}

// ---------------------------------------------------------------- placing

void Actor::attachModel(const String& modelName, bool attach)
{
    if (modelName.empty())
        return;
    if (attach)
        createAttachment(modelName, "origin", 1.0f, nullptr);
    else
        removeAttachment(modelName, "origin");
}

bool Actor::placeInWorld(const Position& place, bool fromSave)
{
    ServerContext* server = ServerContext::running();
    Position spot = place;
    if (!server->spatial.findFreePosition(place, 5, spot, this, false, false, false, getCollisionMask()))
        return false;
    // The body and its grid cell must be set together, since walking and searches use both. For an
    // actor without a home, setPosition also makes this spot its home.
    setPosition(spot);
    setGridPosition(spot);
    return server->addEntity(this, fromSave, true) != -1;
}

// ---------------------------------------------------------------- skill points of town people

void Actor::spendSkillPoints()
{
    GameRules* r = rules();
    if (!archetype || !archetype->UseSkillPoints || !r)
        return;
    const int n = getSkillCount();
    if (n == 0)
        return;
    int points = archetype->StartingSkillPoints + r->getTotalSkillPointsForLevel(getLevel());
    // Skill i has its level in the statistic i + 1 places after Skill1, so skill 2 uses Skill1 +
    // 3. Skills that would fall past the last statistic are left out.
    const int first = int(CharacterStat::Skill1) + 1;
    for (int i = 0; i < n && first + i < statCount; ++i)
        stats.setStat(first + i, 0);
    while (points > 0) {
        int chosen = -1;
        int chosenWeight = 0;
        int price = 0;
        for (int i = 0; i < n && first + i < statCount; ++i) {
            const Skill* skill = getSkill(i);
            const SkillDefinition* definition = skill ? skill->getDefinition() : nullptr;
            if (!definition)
                continue;
            const int g = getStat(first + i);
            const int h = definition->MaxSkillLevel;
            // A MaxSkillLevel of 0 means no limit.
            if (h != 0 && g >= h)
                continue;
            const int cost = skill->getCost(g);
            // The weight decides the choice but the cost is what is paid. Costs of 2 and 3 with
            // factors of 2 and 1 weigh 4 and 3, so the second is raised, for 3 points. On a tie
            // the earlier skill wins.
            const int weight = int(std::floor(float(cost) * definition->ComparePointsMult + 0.5f));
            if (chosen == -1 || weight < chosenWeight) {
                chosen = i;
                chosenWeight = weight;
                price = cost;
            }
        }
        // Stops if the chosen skill is too dear, even if another could still be paid for; the
        // points left are not used.
        if (chosen == -1 || points < price)
            break;
        stats.changeStat(first + chosen, 1);
        points -= price;
        // A skill of no cost would be raised without end: one pass buys it once.
        if (price <= 0)
            points -= 1;
    }
}

bool Actor::levelUp()
{
    if (!Sentient::levelUp())
        return false;
    // The new level changes the total, so everything is shared out again and skills added since
    // the last time are included.
    spendSkillPoints();
    return true;
}

void Actor::addedToGame(bool loading)
{
    Sentient::addedToGame(loading);
    // A townsperson outside the roster comes to hold opinions of the town as well.
    if (FactionSystem* factions = FactionSystem::instance())
        factions->reserveTownRelationships(this);
    // The archetype's hasAttachments decides for the type's list too. An actor that is being
    // loaded gets no attachments here.
    if (loading || !archetype || !archetype->hasAttachments)
        return;
    // The same seed gives the same hats and lanterns every time.
    Random::seed(5, uniqueSeed);
    auto attach = [this](const Array<Attachment*>& list) {
        for (Attachment* attachment : list) {
            Attachment* chosen = attachment ? attachment->pickVariant() : nullptr;
            if (chosen && !chosen->ModelName.empty())
                createAttachment(chosen->ModelName, chosen->TagName, chosen->Scale, nullptr);
        }
    };
    // The type's list goes first. The order is part of what the seed fixes: swapping the two could
    // give other variants for the same seed.
    if (monsterType)
        attach(monsterType->attachments);
    attach(archetype->attachments);
}
