/*
 * Gives the things of the game world their common behaviour: filling in from a definition, health
 * and hits, being used, sight, moving and animation timing. The load method runs a table of keys
 * over the definition, and a few more keys are read again from it when a method needs them.
 * Places, traces, sounds and messages go through the running server. The destructor, loadModel and
 * getStat allow for there being none, while methods such as setPosition, playSound and warpTo need
 * one. The class's events must be registered before its handlers and before a definition with a
 * MaxLife is loaded.
 */
#include "entities/Entity.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

#include "covenants/Covenant.h"
#include "entities/Sentient.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/Geometry.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"
#include "skills/Skill.h"

ClassInfo* Entity::classInfo = nullptr;

namespace {

struct NamedMask {
    const char* name;
    int32_t mask;
};

// The names setCollisionMask accepts, compared without regard to case.
constexpr NamedMask collisionMasks[] = {
    {"Normal", Entity::maskNormal}, {"Player", Entity::maskPlayer}, {"Teleport", Entity::maskTeleport},
    {"Sight", Entity::maskSight},   {"Liquid", Entity::maskLiquid}, {"Spider", Entity::maskSpider},
    {"Ghost", Entity::maskGhost},
};

}

Entity::Entity() = default;

Entity::~Entity()
{
    // Whatever still names this entity in the table lets go of it first.
    // An entity may outlive the game that held it (one a test or a shutdown
    // deletes after the game stopped): then there is no table to leave.
    ServerContext* server = ServerContext::running();
    // The table is asked whether the slot still holds this very entity, so that a number since
    // given to another does not free that other's slot.
    if (server && entityNumber >= 0 && server->entities.get(entityNumber) == this)
        server->releaseEntitySlot(this);
    detach();
    removeAttachedEntities();
    // Whoever is still using the object is stopped while it can still be passed to the spatial
    // code as a whole entity.
    if (useStatusEffect && server) {
        server->spatial.stopUsersOf(this);
        useStatusEffect = nullptr;
    }
    // The skill is owned here: load builds it with new.
    delete useSkill;
    owner = nullptr;
}

// ---------------------------------------------------------------- class record

void Entity::registerClass()
{
    // Without a registry the class record stays null, and registerHandlers then does nothing.
    ClassInfoRegistry* registry = ClassInfoRegistry::instance();
    classInfo = registry ? registry->addClass("Entity", "Listener", &Entity::registerEvents, &Entity::registerHandlers)
                         : nullptr;
}

void Entity::registerEvents()
{
    EventSystem* system = EventSystem::instance();
    if (!system)
        return;
    // The ids are kept in members, which registerHandlers binds to methods and load uses to make
    // the MaxLife event.
    deleteEvent = system->registerEvent("delete");
    fadeRemoveEvent = system->registerEvent("fadeRemove");
    fadeToEvent = system->registerEvent("fadeTo");
    scaleToEvent = system->registerEvent("scaleTo");
    moveToEvent = system->registerEvent("moveTo");
    spreadEvent = system->registerEvent("spread");
}

void Entity::registerHandlers()
{
    // Binds the ids as they are at this moment, so registerEvents has to have run first.
    if (!classInfo)
        return;
    classInfo->addHandler(deleteEvent, &Entity::onDeleteEvent);
    classInfo->addHandler(fadeRemoveEvent, &Entity::onFadeRemoveEvent);
    classInfo->addHandler(fadeToEvent, &Entity::onFadeToEvent);
    classInfo->addHandler(scaleToEvent, &Entity::onScaleToEvent);
    classInfo->addHandler(moveToEvent, &Entity::onMoveToEvent);
    classInfo->addHandler(spreadEvent, &Entity::onSpreadEvent);
}

// ---------------------------------------------------------------- definition

namespace {

// Keys the entity reads from its definition when they matter, not on load.
struct LaterKeys {
    float minHealthPerLevel = 0.0f;
    float maxHealthPerLevel = 0.0f;
    bool toggleUsable = false;
    bool dontRespawn = false;
};

// Reads the definition anew at each call, so the entity stores none of these values. The row table
// itself is built once.
LaterKeys readLaterKeys(const DatabaseEntry& entry)
{
    static const std::array<KeyRow<LaterKeys>, 4> rows = {{
        {"MinHealthPerLevel", &LaterKeys::minHealthPerLevel},
        {"MaxHealthPerLevel", &LaterKeys::maxHealthPerLevel},
        {"ToggleUsableObject", &LaterKeys::toggleUsable},
        {"DontRespawn", &LaterKeys::dontRespawn},
    }};
    LaterKeys keys;
    readKeyTable(keys, entry, rows);
    return keys;
}

}  // namespace

void Entity::load(DatabaseEntry* entry)
{
    if (!entry)
        return;
    // The definition's keys, one row each, read in order: the model before
    // the sizes, the hazards before the timed removal.
    using E = Entity;
    // Built once, on the first load, and shared by all entities. The row functions capture nothing
    // and get their entity as an argument; a capture would stop the conversion to a plain function
    // pointer.
    static const Array<KeyRow<E>> rows = [] {
        Array<KeyRow<E>> r;
        auto add = [&r](KeyRow<E> row) { r.push_back(row); };
        add({"ModelName", +[](E& entity, const DatabaseEntry& e, const String& k) {
                 // A model chosen beforehand wins over the one in the definition.
                 if (!entity.modelPreset)
                     entity.setModel(e.getString(k));
             }});
        add({"InitDirection", +[](E& entity, const DatabaseEntry& e, const String& k) {
                 const String& direction = e.getString(k);
                 // An empty direction keeps the facing the entity already had.
                 if (!direction.empty())
                     entity.facing = int32_t(simpleDirectionNames().nameToNum(direction));
             }});
        // 0 keeps the scale the entity had.
        add({"Scale", +[](E& entity, const DatabaseEntry& e, const String& k) {
                 const float entryScale = e.getFloat(k);
                 if (entryScale != 0.0f)
                     entity.scale = entryScale;
             }});
        add({"UseStatusEffect", &E::useStatusEffect});
        add({"UseSoundName", &E::useSoundName});
        // The object's own skill, built afresh; a name no skill has leaves none.
        add({"UseSkill", +[](E& entity, const DatabaseEntry& e, const String& k) {
                 entity.useSkillName = e.getString(k);
                 // The old skill goes first, so loading a second definition neither leaks it nor
                 // leaves it in place when the new name finds nothing.
                 delete entity.useSkill;
                 entity.useSkill = nullptr;
                 GameRules* rules = GameRules::instance();
                 SkillDefinition* found = entity.useSkillName.empty() || !rules ? nullptr
                                                                                : rules->findSkill(entity.useSkillName);
                 if (found) {
                     entity.useSkill = new Skill;
                     entity.useSkill->setDefinition(found);
                     entity.useSkill->build();
                 }
             }});
        // The flags below only ever raise: what the entity had before stays.
        add({"DisappearAfterUse", +[](E& entity, const DatabaseEntry& e, const String& k) {
                 if (e.getBool(k))
                     entity.disappearAfterUse = true;
             }});
        add({"DisappearOnDeath", +[](E& entity, const DatabaseEntry& e, const String& k) {
                 if (e.getBool(k))
                     entity.disappearOnDeath = true;
             }});
        add({"Radius", &E::radius});
        add({"SolidType", +[](E& entity, const DatabaseEntry& e, const String& k) {
                 const String& solidName = e.getString(k);
                 if (!solidName.empty())
                     entity.setSolidType(solidName);
             }});
        add({"Solid", &E::solid});
        add({"CollisionMask",
             +[](E& entity, const DatabaseEntry& e, const String& k) { entity.setCollisionMask(e.getString(k)); }});
        // The colour and its falloff are set together.
        add({"LightColor", +[](E& entity, const DatabaseEntry& e, const String& k) {
                 const String& colorText = e.getString(k);
                 Color color;
                 // Without a colour text or a colour system the light is still set, with a default
                 // colour and the entry's falloff.
                 if (!colorText.empty() && ColorSystem::instance())
                     color = ColorSystem::instance()->parseColor(colorText);
                 entity.setLight(color, e.getFloat("LightFalloff"));
             }});
        add({"BlocksSight", +[](E& entity, const DatabaseEntry& e, const String& k) {
                 if (e.getBool(k))
                     entity.alwaysBlocksSight = true;
             }});
        add({"Hidden", +[](E& entity, const DatabaseEntry& e, const String& k) {
                 if (e.getBool(k))
                     entity.flags |= EntityFlags::Hidden;
             }});
        add({"HideModel", +[](E& entity, const DatabaseEntry& e, const String& k) {
                 if (e.getBool(k))
                     entity.flags |= EntityFlags::HideModel;
             }});
        add({"HoldPosition", +[](E& entity, const DatabaseEntry& e, const String& k) {
                 // The sense is reversed here: a true key clears the flag.
                 if (e.getBool(k))
                     entity.relocatable = false;
             }});
        add({"DontSave", +[](E& entity, const DatabaseEntry& e, const String& k) {
                 if (e.getBool(k))
                     entity.dontSave = true;
             }});
        // The hazard list reads its own key.
        add({"Hazard",
             +[](E& entity, const DatabaseEntry& e, const String&) { entity.hazards.addFromEntry(&e, &entity); }});
        add({"TakeNoDamage", +[](E& entity, const DatabaseEntry& e, const String& k) {
                 if (e.getBool(k))
                     entity.flags |= EntityFlags::TakeNoDamage;
             }});
        add({"MaxLife", +[](E& entity, const DatabaseEntry& e, const String& k) {
                 const float maxLife = e.getFloat(k);
                 // A positive value posts the fading removal with that delay; zero or less leaves
                 // the entity without a time limit.
                 if (maxLife > 0.0f)
                     if (Event* event = entity.makeEvent(fadeRemoveEvent))
                         entity.postEvent(event, maxLife);
             }});
        return r;
    }();
    readKeyTable(*this, *entry, rows);
}

// Returns true only when the mask was changed. An empty name is turned down quietly and an unknown
// one is logged; both leave the old mask in force.
bool Entity::setCollisionMask(const String& maskName)
{
    if (maskName.empty())
        return false;
    for (const NamedMask& named : collisionMasks) {
        if (maskName.compareNoCase(named.name) == 0) {
            collisionMask = named.mask;
            return true;
        }
    }
    logDeveloper("Unknown collision mask %s\n", maskName.c_str());
    return false;
}

void Entity::setPosition(const Position& value)
{
    Position old = position;
    ServerContext* server = ServerContext::running();
    // The grid gets both the old and the new place, so the old one is copied before the base class
    // overwrites it.
    server->spatial.gridMove(this, old, value);
    EntityBase::setPosition(value);
}

int Entity::loadModel(const String& path)
{
    // The game server loads the model and names it for its clients; without
    // one the entity holds the model itself. A model file that does not exist
    // leaves the entity without a model rather than ending the program.
    // Entities also animate with no server at all (the model tools and the
    // model link's own checks), so the game may be absent here.
    ServerContext* server = ServerContext::running();
    // On this path only the name is registered and its index returned; modelReference is not
    // touched.
    if (ServerOutbox* outbox = server ? server->messages.getOutbox() : nullptr)
        return outbox->registerResourceName(path);
    FileSystem* files = FileSystem::instance();
    // A running server answers whether the file exists; the file system is asked directly only
    // when there is no server.
    const bool found = server ? server->modelFileExists(path) : files && files->fileExists(path, DirAssets);
    if (!ResourceManager::instance() || !files || !found) {
        logDeveloper("Model %s not found\n", path.c_str());
        // The value -1 means no model, which isDetailObject tests for.
        return -1;
    }
    ResourceHandle loaded;
    loaded.loadResource(path);
    modelReference = loaded;
    return modelReference.getIndex();
}

void Entity::unloadModel()
{
    modelReference.release();
}

void Entity::think(float seconds)
{
    EntityBase::think(seconds);
    clearStateFlags();
    hazards.think();
}

int Entity::getStat(CharacterStat stat)
{
    // A covenant's lifestone defends itself with its covenant's best heroes' values.
    const Covenant* covenant = covenantId >= 0 && ServerContext::running() ? getCovenant() : nullptr;
    return covenant ? covenant->getLifestoneStat(this, stat) : 0;
}

Covenant* Entity::getCovenant() const
{
    ServerContext* server = ServerContext::running();
    return server->covenants.get(covenantId);
}

// ---------------------------------------------------------------- level, damage, use

void Entity::initForLevel(int levelNumber)
{
    (void)levelNumber;
    DatabaseEntry* entry = getEntry();
    if (!entry)
        return;
    const LaterKeys keys = readLaterKeys(*entry);
    const float low = keys.minHealthPerLevel;
    const float high = keys.maxHealthPerLevel;
    // Both bounds must be positive, otherwise the health the entity already has is kept.
    if (low <= 0.0f || high <= 0.0f)
        return;
    ServerContext* server = ServerContext::running();
    WorldAccess* world = &server->world();
    // The difficulty comes from the level in the entity's position and not from the argument, so
    // the position must be set before this call.
    float difficulty = world ? float(world->getLevelDifficulty(position.level)) : 0.0f;
    // With a difficulty of 10 and bounds of 2.5 and 4, the health is drawn between 25 and 40.
    // Rounding up keeps a small positive draw such as 0.3 from becoming 0.
    maxHealth = int32_t(std::ceil(Random::getFloatRange(difficulty * low, difficulty * high)));
    health = maxHealth;
}

void Entity::takeHit(const Hit& hit)
{
    if (isDead() || (flags & EntityFlags::TakeNoDamage))
        return;
    // Health stops at 0: a hit of 20 on a health of 12 leaves 0, not -8.
    health = health - hit.amount < 0 ? 0 : health - hit.amount;
    // Only the hit that kills gets here, since the dead return at the top, so the death hazards
    // and the fade are not started again by later hits.
    if (isDead()) {
        hazards.onDeath(hit.source);
        if (disappearOnDeath)
            fadeAndRemove(5.0f);
    }
}

int Entity::heal(int amount, Entity* source, bool showText)
{
    (void)source;
    // Healing does not bring back the dead.
    if (isDead())
        return 0;
    // In 64 bits: a heal from a definition or a record may be near the integer limit.
    const int64_t sum = int64_t(health) + amount;
    const int healed = sum < 0 ? 0 : sum > INT32_MAX ? INT32_MAX : int(sum);
    int gain = amount;
    if (healed > maxHealth) {
        // The gain is what was really added: at health 90 of 100, a heal of 25 returns 10. Where
        // health already stood above the maximum it is cut down and the gain is negative: 120 of
        // 100 healed by 5 returns -20.
        gain = int(std::max<int64_t>(INT32_MIN, int64_t(maxHealth) - health));
        health = maxHealth;
    } else {
        health = healed;
    }
    if (showText && gain > 0) {
        // The text carries the amount asked for, not the gain: clients rely on it.
        GameRules* rules = GameRules::instance();
        ServerContext* server = ServerContext::running();
        server->messages.sendToPlayersInRange(formatString("dmg %d +%d", entityNumber, amount), position,
                                              rules->OnScreenDistance, nullptr);
    }
    return gain;
}

// Gives the user only the status effect; the skill, the sound and the disappearance belong to
// finishUse.
void Entity::use(Entity* user)
{
    if (isDead())
        return;
    if (user && useStatusEffect)
        user->addStatusEffect(useStatusEffect, nullptr, 1);
}

void Entity::finishUse(Entity* user)
{
    // An object already on its way out gives no effect, skill or sound.
    if (isBeingRemoved())
        return;
    if (user && useStatusEffect)
        user->addStatusEffect(useStatusEffect, nullptr, 1);
    // The user has not learned the object's skill: the use is forced past that check.
    if (useSkill)
        if (Sentient* sentient = Sentient::cast(user))
            useSkill->use(sentient, nullptr, SkillUseStage::New, true);
    if (disappearAfterUse)
        fadeAndRemove(5.0f);
    // The sound is played by the user, so it comes from the user's place and not the object's.
    if (user && !useSoundName.empty())
        user->playSound(useSoundName, 0.0f, 0);
}

void Entity::stopUsing(Entity* user)
{
    DatabaseEntry* entry = getEntry();
    // A toggled object leaves its effect on the user when the use stops. The effect also stays
    // when the entity has no definition, as the key cannot then be read.
    if (user && useStatusEffect && entry && !readLaterKeys(*entry).toggleUsable)
        user->removeStatusEffect(useStatusEffect);
}

void Entity::addedToGame(bool loading)
{
    (void)loading;
    relinkAttachments();
}

void Entity::setOwner(Entity* entity)
{
    // Ownership is passed up one step: if a player owns a pet, something given to the pet is owned
    // by the player. Only that one step is followed, and null clears the owner.
    if (entity && entity->owner.get())
        owner = entity->owner.get();
    else
        owner = entity;
}

bool Entity::isDetailObject() const
{
    // The order decides: forceDetail wins over everything, and neverDetail overrules only the
    // catalog's answer.
    if (forceDetail)
        return true;
    ModelCatalog* catalog = getModelCatalog();
    return model != -1 && catalog && catalog->isDetailModel(model) && !neverDetail;
}

bool Entity::canRespawn() const
{
    DatabaseEntry* entry = getEntry();
    // An entity without a definition may respawn; only a set DontRespawn key forbids it.
    return !(entry && readLaterKeys(*entry).dontRespawn);
}

// ---------------------------------------------------------------- sight and places

bool Entity::hasLineOfSightTo(const Entity* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    // Anything nearer than two grid cells counts as seen without a trace, even with a blocker
    // between: with a cell width of 16, that is any distance below 32.
    if (distanceTo(other, true) < 2.0f * worldGrid().cellWidth)
        return true;
    ServerContext* server = ServerContext::running();
    // The trace reports a blocked line, so its answer is turned round.
    return !server->spatial.traceGridLine(gridPosition, other->gridPosition, maskSight, this, other, nullptr);
}

bool Entity::hasClearLineTo(const Position& place) const
{
    ServerContext* server = ServerContext::running();
    // Unlike hasLineOfSightTo, this has no shortcut for short distances, so a blocker close by
    // counts too.
    return !server->spatial.traceGridLine(gridPosition, place, maskSight, this, nullptr, nullptr);
}

int Entity::getRelativeDirectionOf(const Entity* other) const
{
    if (!other)
        return 0;
    // Taking the entity's own facing off the angle makes the result relative: something straight
    // ahead gives an angle of 0 whichever way the entity faces. The difference can be negative,
    // hence the normalising before it becomes a direction.
    float angle = (other->position - position).getAngle() - Math::directionToAngle(GridDirection(facing));
    GridDirection direction = GridDirection::North;
    Math::angleToDirection(direction, Math::normalizeAngle(angle));
    return int(direction);
}

void Entity::playSound(const String& soundName, float soundRadius, int value)
{
    ServerContext* server = ServerContext::running();
    server->messages.playSound(soundName, entityNumber, position, soundRadius, value, nullptr);
}

void Entity::warpTo(const Position& place)
{
    ServerContext* server = ServerContext::running();
    GameRules* rules = GameRules::instance();
    Position out;
    // The search reaches as many grid steps as a level is wide. With a LevelTileWidth of 100, a
    // TileSize of 256 and a GridSize of 64, that is 100 times 4, or 400.
    int rings = int(float(rules->LevelTileWidth) * std::round(rules->TileSize / rules->GridSize));
    server->spatial.findFreePosition(place, rings, out, this, false, false, true, maskTeleport);
    setPosition(out);
    // The grid position is kept apart from the position and the sight traces start from it, so
    // both have to move.
    setGridPosition(out);
}

void Entity::warpNear(const Position& place)
{
    Position out;
    ServerContext* server = ServerContext::running();
    // A free place within 4 rings is preferred; failing that, the place itself is handed on.
    // Either way warpTo searches again from there, with the teleport mask.
    if (!server->spatial.findFreePosition(place, 4, out, this, false, false, false, 0))
        out = place;
    warpTo(out);
}

float Entity::getAnimationMarkerTime(const String& animationTitle, const String& marker)
{
    int index = findAnimation(animationTitle);
    const AnimationInfo* info = getAnimationData(index);
    ModelCatalog* catalog = getModelCatalog();
    if (!info || !catalog)
        return 0.0f;
    float markerFps = info->fps;
    // An animation tied to a speed stat is stretched or squeezed to fit it, so its stored fps
    // would give the wrong time. The stat is divided by 1000 to get the duration: 1500 becomes
    // 1.5. Attack speed is taken first when both flags are set.
    if (info->matchAttackSpeed)
        markerFps = info->getFpsForDuration(float(getStat(CharacterStat::AttackSpeed)) / 1000.0f);
    else if (info->matchSkillSpeed)
        markerFps = info->getFpsForDuration(float(getStat(CharacterStat::SkillSpeed)) / 1000.0f);
    return catalog->getCommandTime(model, index, marker, markerFps);
}

int Entity::getAnimationMarkerFrame(const String& animationTitle, const String& marker) const
{
    int index = findAnimation(animationTitle);
    ModelCatalog* catalog = getModelCatalog();
    // A missing animation or catalog also gives 0, so the caller cannot tell it from a marker on
    // frame 0.
    if (!getAnimationData(index) || !catalog)
        return 0;
    return catalog->findCommandFrame(model, index, marker);
}

void Entity::printDebugInfo()
{
    logPrint("Health %d/%d\n", health, maxHealth);
    // An index of -1 means no animation; the name is printed only when the index also has data.
    if (animation != -1 && getAnimationData(animation))
        logPrint("Anim name: %s\n", animationName.c_str());
}
