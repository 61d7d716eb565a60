/*
 * Keeps the frame's lights in a fixed-size array and works out from them the colour at a point or
 * on the six axes around an entity. Each add function ends in addLight, which appends while there
 * is room and otherwise replaces a light picked by findLightToReplace. Both getLightAt and
 * getAxisColors sum getLightContribution over the list and darken the sum by getVisibilityFactor.
 * The array is empty until setMaxLights has run, and init must come before lights are added,
 * because setLight turns the falloff constants into radii at that moment.
 */
#include "render/LightingSystem.h"

#include <cmath>

#include "client/ClientFrontEnd.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/ResourceManager.h"
#include "render/model/ModelResource.h"

LightingSystem* LightingSystem::instance_ = nullptr;

namespace {

// Named-colour table entry of black: a light of exactly that colour adds nothing.
constexpr int blackColorEntry = 10;
// A light closer than this to an entity counts as standing in front of it.
constexpr float frontPush = 8.0f;

}

void LightingSystem::create()
{
    if (!instance_)
        instance_ = new LightingSystem();
}

void LightingSystem::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

void LightingSystem::init()
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database ? database->getEntry("LightingSystem") : nullptr;
    // Without the entry the values stay zero with inverse-distance falloff.
    if (!entry) {
        logError("LightingSystem database entry not found!\n");
        return;
    }
    linearFalloff = entry->getBool("linearFalloff");
    falloffMinMultiplier = entry->getFloat("falloffMinMultiplier");
    falloffMaxMultiplier = entry->getFloat("falloffMaxMultiplier");
    topSphereColorMult = entry->getFloat("TopSphereColorMult");
    bottomSphereColorMult = entry->getFloat("BottomSphereColorMult");
    ambientSphereColorMult = entry->getFloat("AmbientSphereColorMult");
    directSphereColorMult = entry->getFloat("DirectSphereColorMult");
}

// With n = 8 the array holds 10 lights: ordinary ones are appended up to 8, and the last two
// places are left to the player's and ambient lights. Shrinking drops lights from the end of the
// list.
void LightingSystem::setMaxLights(int n)
{
    if (n == maxLights_ || n < 0)
        return;
    maxLights_ = n;
    maxSpecialLights_ = n + 2;
    lights_.resize(size_t(maxSpecialLights_));
    if (count_ > maxSpecialLights_)
        count_ = maxSpecialLights_;
}

// The query, when set, decides alone; the client front end is asked only without it.
bool LightingSystem::isPaused() const
{
    if (queries_.isPaused)
        return queries_.isPaused();
    ClientFrontEnd* client = ClientFrontEnd::instance();
    return client && client->isPaused();
}

void LightingSystem::clearLights()
{
    // A paused game keeps the last frame's lights.
    if (!isPaused())
        count_ = 0;
}

// Stores the ranges squared, so that most tests need no root. With an intensity of 10 and
// multipliers of 20 and 3, the radius is 200, the reach 600 and maxRangeSquared 360000.
void LightingSystem::setLight(int index, const Position& position, const Color& color, float intensity, LightType type)
{
    if (index < 0 || index >= int(lights_.size()))
        return;
    Light& light = lights_[size_t(index)];
    light.position = position;
    light.color = color;
    light.type = type;
    light.radius = intensity * falloffMinMultiplier;
    light.radiusSquared = light.radius * light.radius;
    const float reach = light.radius * falloffMaxMultiplier;
    light.maxRangeSquared = reach * reach;
}

// Does nothing while paused: clearLights keeps the old list then, and adding to it would pile the
// same lights up frame after frame.
void LightingSystem::addLight(const Position& position, const Color& color, float intensity, LightType type)
{
    if (isPaused())
        return;
    const bool special = type == LightType::Player || type == LightType::Ambient;
    const int capacity = special ? maxSpecialLights_ : maxLights_;
    const LightType stored = type == LightType::Player ? LightType::Point : type;
    const bool ambient = stored == LightType::Ambient;
    // An ambient light counts by its colour alone, so its intensity may be zero.
    if ((!ambient && intensity <= 0.0f) || color == Color(blackColorEntry))
        return;
    if (!ambient && position.level != -1)
        intensity *= lightScale_;
    if (count_ < capacity) {
        setLight(count_, position, color, intensity, stored);
        ++count_;
        return;
    }
    // The search gets the type as passed, not as stored, because a player's light may displace
    // another light whatever the distances.
    const int replaced = findLightToReplace(position, type);
    if (replaced >= 0)
        setLight(replaced, position, color, intensity, stored);
}

// Finds the light farthest from the player, passing over ambient ones; -1 means the new light is
// dropped. If the farthest lies at 500, a new point light at 300 takes its place and one at 600
// does not.
int LightingSystem::findLightToReplace(const Position& position, LightType type)
{
    Position reference;
    if (queries_.getPlayerPosition)
        queries_.getPlayerPosition(reference);
    int farthest = -1;
    float farthestDistance = 0.0f;
    for (int i = 0; i < count_; ++i) {
        const Light& light = lights_[size_t(i)];
        if (light.type == LightType::Ambient)
            continue;
        const float distance = reference.getDistanceTo(light.position);
        if (farthest < 0 || distance > farthestDistance) {
            farthest = i;
            farthestDistance = distance;
        }
    }
    if (farthest < 0 || type == LightType::Player || type == LightType::Ambient)
        return farthest;
    // A point light only displaces one that lies farther from the player.
    return farthestDistance > reference.getDistanceTo(position) ? farthest : -1;
}

void LightingSystem::addEntityLight(const EntityLight* entity)
{
    if (!entity)
        return;
    addLight(entity->position + entity->offset, entity->color * entity->fade, entity->falloff,
             entity->negative ? LightType::Negative : LightType::Point);
}

// A model still loading adds no light; since the list is rebuilt, its light appears once it has
// loaded.
void LightingSystem::addModelLight(const Position& position, const ResourceHandle& model)
{
    ResourceManager* resources = ResourceManager::instance();
    if (!resources || !model.isValid() || !resources->isLoaded(model))
        return;
    if (const auto* resource = dynamic_cast<const ModelResource*>(resources->getResource(model)))
        addModelLight(position, *resource);
}

void LightingSystem::addModelLight(const Position& position, const ModelResource& model)
{
    addLight(position, model.getSettings().lightColor, model.getSettings().lightIntensity, LightType::Point);
}

bool LightingSystem::getLightContribution(const Light& light, const Position& point, Color& accumulated) const
{
    Color c;
    bool lit = false;
    switch (light.type) {
    case LightType::Ambient:
        c = light.color;
        lit = true;
        break;
    case LightType::Point:
    case LightType::Negative: {
        const Vector2 difference = point - light.position;
        const float distanceSquared = difference.x * difference.x + difference.y * difference.y;
        const float distance = std::sqrt(distanceSquared);
        if (!linearFalloff) {
            // Inverse falloff has no outer limit, so it counts as lit at any distance. With a
            // radius of 100 the light gives half its colour at 200 and a quarter at 400.
            lit = true;
            if (distanceSquared < light.radiusSquared)
                c = light.color;
            // A light without radius, at its own spot, adds nothing rather than 0/0.
            else if (distance > 0.0f)
                c = light.color * (light.radius / distance);
        } else if (distanceSquared < light.maxRangeSquared) {
            lit = true;
            // Linear falloff runs from full at the radius to nothing at the reach. With a radius
            // of 100 and a multiplier of 3, distance 200 gives 1 - 100 / 200 = 0.5. The divisor is
            // not zero here: at a multiplier of 1 the reach equals the radius and the first branch
            // takes the light.
            if (distanceSquared < light.radiusSquared)
                c = light.color;
            else
                c = light.color * (1.0f - (distance - light.radius) / (light.radius * (falloffMaxMultiplier - 1.0f)));
        }
        break;
    }
    default:
        break;
    }
    if (light.type == LightType::Negative)
        accumulated -= c;
    else
        accumulated += c;
    return lit;
}

Color LightingSystem::getLightAt(const Position& point)
{
    Color sum;
    for (int i = 0; i < count_; ++i)
        getLightContribution(lights_[size_t(i)], point, sum);
    sum.normalize();
    sum *= getVisibilityFactor(point);
    sum.clamp(true, false);
    return sum;
}

Color LightingSystem::getLightAtPoint(float x, float y)
{
    Position player;
    if (queries_.getPlayerPosition)
        queries_.getPlayerPosition(player);
    Position point;
    point.level = player.level;
    point.x = x;
    point.y = y;
    return getLightAt(point);
}

// The factor is 1 without line of sight or on level -1. A visibility of 0.4 becomes 0.7 on ground
// explored to at least 0.5, and stays 0.4 elsewhere.
float LightingSystem::getVisibilityFactor(const Position& point)
{
    const bool lineOfSight = queries_.usesLineOfSight && queries_.usesLineOfSight();
    if (!lineOfSight || point.level == -1)
        return 1.0f;
    const float v = queries_.getVisibility ? queries_.getVisibility(point) : 1.0f;
    if (v >= 1.0f)
        return v;
    // Explored ground out of sight stays at least half lit.
    const float explored = queries_.getExploredValue ? queries_.getExploredValue(point) : 0.0f;
    return explored >= 0.5f ? (v + 1.0f) / 2.0f : v;
}

// Shares each light among four sides by the angle between side and light, then derives top and
// bottom from them. The facing should have length 1: front and back use it as given, while right
// and left are normalized.
void LightingSystem::getAxisColors(const Position& point, const Vector2& facing, Color out[AxisCount])
{
    for (int i = 0; i < AxisCount; ++i)
        out[i] = Color();
    Vector2 sides[4];
    // The facing turned by -90 degrees.
    sides[Right] = Vector2(facing.y, -facing.x);
    sides[Right].normalize();
    sides[Left] = -sides[Right];
    sides[Front] = facing;
    sides[Back] = -facing;

    for (int i = 0; i < count_; ++i) {
        const Light& light = lights_[size_t(i)];
        Color c;
        if (!getLightContribution(light, point, c))
            continue;
        Vector2 toLight = -(point - light.position);
        // Moves a near light forward: one 3 units behind ends up 5 in front. A light at the very
        // spot gets the facing as its direction, which avoids normalizing a zero vector.
        if (toLight.length() < frontPush)
            toLight += facing * frontPush;
        toLight.normalize();
        for (int s = 0; s < 4; ++s) {
            // Ambient light has no direction, so each side takes it whole, without the sphere
            // multipliers.
            if (light.type == LightType::Ambient) {
                out[s] += c;
                continue;
            }
            const float dot = sides[s].x * toLight.x + sides[s].y * toLight.y;
            if (dot > 0.0f)
                out[s] += c * (dot * directSphereColorMult);
            out[s] += c * ambientSphereColorMult;
        }
    }
    // Top is the sum of the four sides, not their mean, so its multiplier has to allow for that;
    // bottom is scaled from top and carries both multipliers.
    out[Top] = (out[Right] + out[Left] + out[Front] + out[Back]) * topSphereColorMult;
    out[Bottom] = out[Top] * bottomSphereColorMult;

    const float visibility = getVisibilityFactor(point);
    for (int i = 0; i < AxisCount; ++i) {
        out[i] *= visibility;
        out[i].normalize();
        out[i].clamp(true, true);
    }
}

// The sun keeps a fixed offset from the position asked about, so its light falls from the same
// direction wherever the entity stands.
Position3 LightingSystem::getSunPosition(const Position& position) const
{
    Position3 sun;
    sun.level = position.level;
    sun.x = position.x - 10000.0f;
    sun.y = position.y - 10000.0f;
    sun.z = 15000.0f;
    sun.crossLevels = false;
    return sun;
}
