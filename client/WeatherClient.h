#pragma once
// The client's side of the weather on the local player's level: the looping
// rain sound of three strengths, lightning patterns that brighten the
// sunlight, thunder that follows a flash, the darker sunlight of heavy
// weather, and the intensity and wind that drive the rain and snow effects.
// The server sends the intensity and the wind in the game state.

#include <functional>

#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"
#include "foundation/Stats.h"
#include "foundation/String.h"
#include "foundation/Vector.h"

class DatabaseEntry;
class PackedData;

class WeatherClient {
public:
    // Sound ids of the rain channel; they alternate so that two rains can overlap while fading.
    static constexpr int rainSoundIdA = 132;
    static constexpr int rainSoundIdB = 133;
    static constexpr float lettersPerSecond = 20.0f;

    // What the weather asks of the client game; the client game fills these.
    struct Environment {
        std::function<int()> localPlayerEntnum;  // -1 without a local player
        std::function<float()> levelMultiplier;  // WeatherIntensityMult of the player's level
        std::function<bool()> isWinter;
    };

    WeatherClient();
    ~WeatherClient();
    WeatherClient(const WeatherClient&) = delete;
    WeatherClient& operator=(const WeatherClient&) = delete;

    // Reads the "Weather" entry; without it nothing is read and no sound plays.
    void load(const DatabaseEntry* entry);
    void setEnvironment(Environment e) { environment = std::move(e); }

    // The game state's intensity and wind.
    void readState(PackedData& packet);
    void setState(float newIntensity, const Vector2& newWind);

    float getLevelMultiplier() const;
    float getIntensity() const;
    Vector2 getWindVector() const;
    void update(float dt);
    void applySunlight(Color& colour) const;

    void startLightning();
    void addThunder(float delay);

    // ---- What tests read
    float getLightningFlash() const { return lightningFlash; }
    const String& getLightningString() const { return lightningString; }
    int getRainSoundId() const { return rainSoundId; }
    int getCurrentRainSound() const { return currentRainSound.getIndex(); }
    const ResourceHandle& getRainSound(int strength) const;
    const Array<float>& getThunderDelays() const { return thunderDelays; }
    bool isLightningTimerRunning() const { return lightningTimer.isActive(); }

    // ---- Parameters, as read
    float lowestSunlightMult = 0.0f;
    float lightRainMinIntensity = 0.0f;
    float mediumRainMinIntensity = 0.0f;
    float hardRainMinIntensity = 0.0f;
    float rainSoundFadeTime = 0.0f;
    float lightningCheckTime = 0.0f;
    float baseLightningChance = 0.0f;
    float maxLightningIntensity = 0.0f;
    float maxThunderTime = 0.0f;
    Array<String> lightningStrings;

private:
    void playRainSound(const ResourceHandle& sound);
    void stopRainSound();
    void startLightningTimer();
    int localPlayer() const;
    bool winter() const;

    Environment environment;
    float intensity = 0.0f;
    Vector2 wind;
    ResourceHandle lightRainSound;
    ResourceHandle mediumRainSound;
    ResourceHandle hardRainSound;
    ResourceHandle currentRainSound;
    ResourceHandle thunderSound;
    int rainSoundId = -1;
    Timer lightningTimer;
    String lightningString;
    float lightningTime = 0.0f;
    float lightningFlash = 0.0f;
    Array<float> thunderDelays;
};
