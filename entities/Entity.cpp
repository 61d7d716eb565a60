#include "entities/Entity.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/FileSystem.h"
#include "foundation/ResourceManager.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Geometry.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "rules/GameRules.h"

ClassInfo* Entity::classInfo = nullptr;

namespace {

struct NamedMask {
    const char* name;
    int32_t mask;
};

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
    Game* game = Game::instance();
    if (game && entityNumber >= 0 && game->getEntity(entityNumber) == this)
        game->releaseEntitySlot(this);
    detach();
    removeAttachedEntities();
    if (useStatusEffect && game) {
        game->stopUsersOf(this);
        useStatusEffect = nullptr;
    }
    owner = nullptr;
}

// ---------------------------------------------------------------- class record

void Entity::registerClass()
{
    ClassInfoRegistry* registry = ClassInfoRegistry::instance();
    classInfo = registry ? registry->addClass("Entity", "Listener", &Entity::registerEvents,
                                              &Entity::registerHandlers)
                         : nullptr;
}

void Entity::registerEvents()
{
    EventSystem* system = EventSystem::instance();
    if (!system)
        return;
    deleteEvent = system->registerEvent("delete");
    fadeRemoveEvent = system->registerEvent("fadeRemove");
    fadeToEvent = system->registerEvent("fadeTo");
    scaleToEvent = system->registerEvent("scaleTo");
    moveToEvent = system->registerEvent("moveTo");
    spreadEvent = system->registerEvent("spread");
}

void Entity::registerHandlers()
{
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

void Entity::load(DatabaseEntry* entry)
{
    if (!entry)
        return;
    if (!modelPreset)
        setModel(entry->getString("ModelName"));
    const String& direction = entry->getString("InitDirection");
    if (!direction.empty())
        facing = int32_t(simpleDirectionNames().nameToNum(direction));
    float entryScale = entry->getFloat("Scale");
    if (entryScale != 0.0f)
        scale = entryScale;
    const String& effectName = entry->getString("UseStatusEffect");
    useStatusEffect = effectName.empty() || !Database::instance() ? nullptr : Database::instance()->getEntry(effectName);
    useSoundName = entry->getString("UseSoundName");
    useSkillName = entry->getString("UseSkill");
    if (entry->getBool("DisappearAfterUse"))
        disappearAfterUse = true;
    if (entry->getBool("DisappearOnDeath"))
        disappearOnDeath = true;
    radius = entry->getFloat("Radius");
    const String& solidName = entry->getString("SolidType");
    if (!solidName.empty())
        setSolidType(solidName);
    solid = entry->getBool("Solid");
    setCollisionMask(entry->getString("CollisionMask"));
    const String& colorText = entry->getString("LightColor");
    Color color;
    if (!colorText.empty() && ColorSystem::instance())
        color = ColorSystem::instance()->parseColor(colorText);
    setLight(color, entry->getFloat("LightFalloff"));
    if (entry->getBool("BlocksSight"))
        alwaysBlocksSight = true;
    if (entry->getBool("Hidden"))
        flags |= EntityFlags::Hidden;
    if (entry->getBool("HideModel"))
        flags |= EntityFlags::HideModel;
    if (entry->getBool("HoldPosition"))
        relocatable = false;
    if (entry->getBool("DontSave"))
        dontSave = true;
    hazards.addFromEntry(entry, this);
    if (entry->getBool("TakeNoDamage"))
        flags |= EntityFlags::TakeNoDamage;
    float maxLife = entry->getFloat("MaxLife");
    if (maxLife > 0.0f)
        if (Event* event = makeEvent(fadeRemoveEvent))
            postEvent(event, maxLife);
}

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
    if (Game* game = Game::instance())
        game->gridMove(this, old, value);
    EntityBase::setPosition(value);
}

int Entity::loadModel(const String& path)
{
    // The game server loads the model and names it for its clients; without
    // one the entity holds the model itself. A model file that does not exist
    // leaves the entity without a model rather than ending the program.
    Game* game = Game::instance();
    if (ServerOutbox* outbox = game ? game->getOutbox() : nullptr)
        return outbox->registerResourceName(path);
    FileSystem* files = FileSystem::instance();
    if (!ResourceManager::instance() || !files || !files->fileExists(path, DirAssets)) {
        logDeveloper("Model %s not found\n", path.c_str());
        return -1;
    }
    ResourceHandle loaded;
    loaded.loadResource(path);
    modelReference = loaded;
    return modelReference.getIndex();
}

void Entity::unloadModel() { modelReference.release(); }

void Entity::think(float seconds)
{
    EntityBase::think(seconds);
    clearStateFlags();
    hazards.think();
}

int Entity::getStat(CharacterStat stat)
{
    // LATER(covenants): the one object a covenant keeps answers its covenant's defences.
    (void)stat;
    return 0;
}

Covenant* Entity::getCovenant() const
{
    Game* game = Game::instance();
    return game ? game->getCovenant(covenantId) : nullptr;
}

// ---------------------------------------------------------------- level, damage, use

void Entity::initForLevel(int levelNumber)
{
    (void)levelNumber;
    DatabaseEntry* entry = getEntry();
    if (!entry)
        return;
    float low = entry->getFloat("MinHealthPerLevel");
    float high = entry->getFloat("MaxHealthPerLevel");
    if (low <= 0.0f || high <= 0.0f)
        return;
    Game* game = Game::instance();
    WorldAccess* world = game ? game->getWorld() : nullptr;
    float difficulty = world ? float(world->getLevelDifficulty(position.level)) : 0.0f;
    maxHealth = int32_t(std::ceil(Random::getFloatRange(difficulty * low, difficulty * high)));
    health = maxHealth;
}

void Entity::takeHit(const Hit& hit)
{
    if (isDead() || (flags & EntityFlags::TakeNoDamage))
        return;
    health = health - hit.amount < 0 ? 0 : health - hit.amount;
    if (isDead()) {
        hazards.onDeath(hit.source);
        if (disappearOnDeath)
            fadeAndRemove(5.0f);
    }
}

int Entity::heal(int amount, Entity* source, bool showText)
{
    (void)source;
    if (isDead())
        return 0;
    // In 64 bits: a heal from a definition or a record may be near the integer limit.
    const int64_t sum = int64_t(health) + amount;
    const int healed = sum < 0 ? 0 : sum > INT32_MAX ? INT32_MAX : int(sum);
    int gain = amount;
    if (healed > maxHealth) {
        gain = int(std::max<int64_t>(INT32_MIN, int64_t(maxHealth) - health));
        health = maxHealth;
    } else {
        health = healed;
    }
    if (showText && gain > 0) {
        // The text carries the amount asked for, not the gain: clients rely on it.
        GameRules* rules = GameRules::instance();
        if (Game* game = Game::instance())
            game->sendToPlayersInRange(formatString("dmg %d +%d", entityNumber, amount), position,
                                       rules ? rules->OnScreenDistance : 0.0f, nullptr);
    }
    return gain;
}

void Entity::use(Entity* user)
{
    if (isDead())
        return;
    if (user && useStatusEffect)
        user->addStatusEffect(useStatusEffect, nullptr, 1);
}

void Entity::finishUse(Entity* user)
{
    if (isBeingRemoved())
        return;
    if (user && useStatusEffect)
        user->addStatusEffect(useStatusEffect, nullptr, 1);
    // LATER(use skills): the skill named by useSkillName fires here.
    if (disappearAfterUse)
        fadeAndRemove(5.0f);
    if (user && !useSoundName.empty())
        user->playSound(useSoundName, 0.0f, 0);
}

void Entity::stopUsing(Entity* user)
{
    DatabaseEntry* entry = getEntry();
    if (user && useStatusEffect && entry && !entry->getBool("ToggleUsableObject"))
        user->removeStatusEffect(useStatusEffect);
}

void Entity::addedToGame(bool loading)
{
    (void)loading;
    relinkAttachments();
}

void Entity::setOwner(Entity* entity)
{
    if (entity && entity->owner.get())
        owner = entity->owner.get();
    else
        owner = entity;
}

bool Entity::isDetailObject() const
{
    if (forceDetail)
        return true;
    ModelCatalog* catalog = getModelCatalog();
    return model != -1 && catalog && catalog->isDetailModel(model) && !neverDetail;
}

bool Entity::canRespawn() const
{
    DatabaseEntry* entry = getEntry();
    return !(entry && entry->getBool("DontRespawn"));
}

// ---------------------------------------------------------------- sight and places

bool Entity::hasLineOfSightTo(const Entity* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    if (distanceTo(other, true) < 2.0f * worldGrid().cellWidth)
        return true;
    Game* game = Game::instance();
    return !game || !game->traceGridLine(gridPosition, other->gridPosition, maskSight, this, other, nullptr);
}

bool Entity::hasClearLineTo(const Position& place) const
{
    Game* game = Game::instance();
    return !game || !game->traceGridLine(gridPosition, place, maskSight, this, nullptr, nullptr);
}

int Entity::getRelativeDirectionOf(const Entity* other) const
{
    if (!other)
        return 0;
    float angle = (other->position - position).getAngle() - Math::directionToAngle(GridDirection(facing));
    GridDirection direction = GridDirection::North;
    Math::angleToDirection(direction, Math::normalizeAngle(angle));
    return int(direction);
}

void Entity::playSound(const String& soundName, float soundRadius, int value)
{
    if (Game* game = Game::instance())
        game->playSound(soundName, entityNumber, position, soundRadius, value, nullptr);
}

void Entity::warpTo(const Position& place)
{
    Game* game = Game::instance();
    GameRules* rules = GameRules::instance();
    Position out;
    if (game && rules) {
        int rings = int(float(rules->LevelTileWidth) * std::round(rules->TileSize / rules->GridSize));
        game->findFreePosition(place, rings, out, this, false, false, true, maskTeleport);
    } else {
        out = place;
    }
    setPosition(out);
    setGridPosition(out);
}

void Entity::warpNear(const Position& place)
{
    Position out;
    Game* game = Game::instance();
    if (!game || !game->findFreePosition(place, 4, out, this, false, false, false, 0))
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
    if (!getAnimationData(index) || !catalog)
        return 0;
    return catalog->findCommandFrame(model, index, marker);
}

void Entity::printDebugInfo()
{
    logPrint("Health %d/%d\n", health, maxHealth);
    if (animation != -1 && getAnimationData(animation))
        logPrint("Anim name: %s\n", animationName.c_str());
}
