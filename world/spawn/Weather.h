#pragma once
// The server's weather: moving fronts that start at random on levels that
// allow weather, grow, last, fade, drift across level borders and change
// their strength and wind at random. Every place gets a rain intensity and a
// wind summed from the fronts near it. Strong fronts strike lightning, raise
// tornadoes and leave puddles (ice in winter); wind from skills blows out
// torches. The Game owns one, updates it each tick and keeps it in the world
// file.

#include <cstdint>
#include <memory>

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/Stats.h"
#include "foundation/Vector.h"

class DatabaseEntry;
class Entity;
class PackedData;

// The settings of the "Weather" entry; every value 0 without one, so no
// front ever starts.
struct WeatherSettings {
    // A definition cannot ask for more fronts than this, nor for fronts wider
    // than this many level widths: the per-tick cost and the reach stay bounded.
    static constexpr int maxFrontsBound = 64;
    static constexpr float maxRadiusLevels = 16.0f;

    void load(const DatabaseEntry* entry);

    float MinFrontStartTime = 0.0f, MaxFrontStartTime = 0.0f;
    int MaxFronts = 0;
    float FrontChance = 0.0f;
    float MinFrontIntensity = 0.0f, MaxFrontIntensity = 0.0f;
    float MaxTotalIntensity = 0.0f;
    float MaxFrontWindSpeed = 0.0f;
    float MaxTotalWindSpeed = 0.0f;
    float MinFrontFadeUpTime = 0.0f, MaxFrontFadeUpTime = 0.0f;
    float MinFrontTime = 0.0f, MaxFrontTime = 0.0f;
    float MinFrontFadeDownTime = 0.0f, MaxFrontFadeDownTime = 0.0f;
    float MinIntensityChange = 0.0f, MaxIntensityChange = 0.0f;
    float MinWindVelocityChange = 0.0f, MaxWindVelocityChange = 0.0f;
    float RandomChangeTime = 0.0f;
    float MinFrontSpeed = 0.0f, MaxFrontSpeed = 0.0f;
    float MinFrontMinDistance = 0.0f, MaxFrontMinDistance = 0.0f;
    float MinFrontMaxDistance = 0.0f, MaxFrontMaxDistance = 0.0f;
    float BaseRealLightningChance = 0.0f;
    float LightningDamageMinPerLevel = 0.0f, LightningDamageMaxPerLevel = 0.0f;
    float BaseTornadoChance = 0.0f;
    float TornadoTryTime = 0.0f;
    float TornadoTime = 0.0f;
    float BasePuddleChance = 0.0f;
};

class Weather {
public:
    class Front {
    public:
        explicit Front(const Weather* owner) : weather(owner) {}
        void start();
        void update(float seconds);
        // The 0..1 envelope of growing, lasting and fading.
        float getStrength() const;
        Vector2 getWind() const;
        bool isDone() const;
        void write(PackedData& stream) const;
        void read(PackedData& stream);

        Timer fadeUp, front, fadeDown, randomChange, tornadoTry;
        const Weather* weather;
        float intensity = 0.0f;
        Vector2 wind;
        float fadeUpTime = 0.0f, frontTime = 0.0f, fadeDownTime = 0.0f;
        Position centre;
        Vector2 velocity;
        float innerRadius = 0.0f, outerRadius = 0.0f;
    };

    Weather();
    ~Weather();
    Weather(const Weather&) = delete;
    Weather& operator=(const Weather&) = delete;

    // Reads the "Weather" entry; without one every setting is 0.
    void load();
    void setSettings(const WeatherSettings& value);
    const WeatherSettings& getSettings() const { return settings; }
    // Every front gone, the slots empty and the start timer stopped.
    void reset();

    void update(float seconds);
    // The rain intensity and wind at a place summed over the fronts.
    void getWeatherAt(const Position& place, float& intensity, Vector2& wind) const;
    // The weather at the player's place (level 0 at (0, 0) without one),
    // as the player's client reads it: intensity, then the wind.
    void writeStateFor(const Entity* player, PackedData& stream) const;
    // The world file form: the front count, then each front.
    void write(PackedData& stream) const;
    void read(PackedData& stream, int version);
    // Torches within distance whose wind limit the power reaches go out.
    void applyWind(const Position& place, float distance, float power) const;

    // A random place on a level that allows weather; level -1 when none does.
    Position pickFrontLocation() const;
    // A new front at the place, when the front chance allows and a slot is free.
    Front* startFront(const Position& location);
    int getFrontCount() const { return frontCount; }
    Front* getFront(int slot) const;
    int getSlotCount() const { return fronts.count(); }
    void clampWind(Vector2& wind, float maximum) const;

    void tryLightning(const Position& centre, float intensity, float radius) const;
    void tryTornado(const Position& centre, float intensity, float radius) const;
    void tryPuddle(const Position& centre, float intensity, float radius) const;

    // File versions from which the world file carries weather.
    static constexpr int firstVersionWithWeather = 10;

private:
    void sizeSlots();

    WeatherSettings settings;
    Timer frontStart;
    Array<std::unique_ptr<Front>> fronts;
    int32_t frontCount = 0;
};
