#pragma once
// The lights of the frame: a short list rebuilt every frame from the
// level's ambient light, the player's light, the lights entities carry and
// those of object models. Drawing asks it for the light colour at a point,
// six axis colours around an entity for sphere lighting, and a factor that
// darkens what the player cannot see. All of it is computed on the CPU as
// colours; its constants come from the database entry "LightingSystem".

#include <cstdint>
#include <functional>

#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/Vector.h"

class ModelResource;
class ResourceHandle;

enum class LightType : int32_t {
    Point = 0,
    // Given to addLight for the player's light; stored as a point light.
    Player = 1,
    Ambient = 2,
    // Subtracts its colour.
    Negative = 3,
};

// What a replica's light is made of: its entity's light colour and falloff,
// its place and light offset, the replica's light fade and whether the
// light darkens.
struct EntityLight {
    Position position;
    Vector2 offset;
    Color color;
    float falloff = 0.0f;
    float fade = 1.0f;
    bool negative = false;
};

struct Light {
    Position position;
    Color color;
    LightType type = LightType::Point;
    // Full strength inside it: intensity times falloffMinMultiplier.
    float radius = 0.0f;
    float radiusSquared = 0.0f;
    // The reach of a linear falloff, squared.
    float maxRangeSquared = 0.0f;
};

// What the lights ask of the client around them. An empty entry answers
// "not paused", "no player" and "no line of sight".
struct LightingQueries {
    std::function<bool()> isPaused;
    std::function<bool(Position&)> getPlayerPosition;
    // The client game's line of sight; the lenient grid, so a wall's own face stays lit.
    std::function<bool()> usesLineOfSight;
    std::function<float(const Position&)> getVisibility;
    // The explored value of the point's tile on the world map.
    std::function<float(const Position&)> getExploredValue;
};

class LightingSystem {
public:
    // Axis colours, in order.
    enum Axis { Right = 0, Left = 1, Front = 2, Back = 3, Top = 4, Bottom = 5, AxisCount = 6 };

    static void create();
    static void destroy();
    static LightingSystem* instance() { return instance_; }

    // Reads the database entry.
    void init();
    // Capacity n point lights, plus two for the player's and ambient lights.
    void setMaxLights(int n);
    void clearLights();
    void addLight(const Position& position, const Color& color, float intensity, LightType type);
    // The entity's light at its place moved by its offset, faded; nothing without one.
    void addEntityLight(const EntityLight* entity);
    void addModelLight(const Position& position, const ResourceHandle& model);
    void addModelLight(const Position& position, const ModelResource& model);

    Color getLightAt(const Position& point);
    // On the player's level.
    Color getLightAtPoint(float x, float y);
    void getAxisColors(const Position& point, const Vector2& facing, Color out[AxisCount]);
    float getVisibilityFactor(const Position& point);
    Position3 getSunPosition(const Position& position) const;

    LightingQueries& queries() { return queries_; }
    int getCount() const { return count_; }
    int getMaxLights() const { return maxLights_; }
    const Light& getLight(int index) const { return lights_[size_t(index)]; }
    void setLightScale(float scale) { lightScale_ = scale; }

    // The database values.
    bool linearFalloff = false;
    float falloffMinMultiplier = 0.0f;
    float falloffMaxMultiplier = 0.0f;
    float topSphereColorMult = 0.0f;
    float bottomSphereColorMult = 0.0f;
    float ambientSphereColorMult = 0.0f;
    float directSphereColorMult = 0.0f;

private:
    LightingSystem() = default;

    void setLight(int index, const Position& position, const Color& color, float intensity, LightType type);
    int findLightToReplace(const Position& position, LightType type);
    // Adds (or, for a negative light, subtracts) the light's share at point
    // to accumulated; false when the light does not reach it.
    bool getLightContribution(const Light& light, const Position& point, Color& accumulated) const;
    bool isPaused() const;

    int count_ = 0;
    int maxLights_ = 0;
    int maxSpecialLights_ = 0;
    Array<Light> lights_;
    float lightScale_ = 1.0f;
    LightingQueries queries_;

    static LightingSystem* instance_;
};
