/*
 * Keeps the current rain intensity and wind and turns them into rain sound, lightning flashes,
 * delayed thunder and dimmed sunlight for the local player. load takes thresholds, times and
 * sounds from a database entry; readState or setState stores new weather, which the getters scale
 * by the environment's level multiplier. update then picks the rain sound, plays the running
 * flash, counts down thunder and rolls for new lightning. It leaves the flash strength in
 * lightningFlash, which applySunlight adds to the light.
 */
#include "client/WeatherClient.h"

#include "foundation/DatabaseEntry.h"
#include "foundation/PackedData.h"
#include "foundation/Position.h"
#include "foundation/Random.h"
#include "sound/SoundSystem.h"

WeatherClient::WeatherClient() = default;

WeatherClient::~WeatherClient()
{
    // The rain channel lets go of its sound with the handles.
    if (SoundSystem* sound = SoundSystem::instance(); sound && currentRainSound.isValid())
        sound->stopSound(localPlayer(), rainSoundId);
}

void WeatherClient::load(const DatabaseEntry* entry)
{
    if (!entry)
        return;
    lowestSunlightMult = entry->getFloat("LowestSunlightMult");
    lightRainMinIntensity = entry->getFloat("LightRainMinIntensity");
    mediumRainMinIntensity = entry->getFloat("MediumRainMinIntensity");
    hardRainMinIntensity = entry->getFloat("HardRainMinIntensity");
    rainSoundFadeTime = entry->getFloat("RainSoundFadeTime");
    lightningCheckTime = entry->getFloat("LightningCheckTime");
    baseLightningChance = entry->getFloat("BaseLightningChance");
    maxLightningIntensity = entry->getFloat("MaxLightningIntensity");
    maxThunderTime = entry->getFloat("MaxThunderTime");
    entry->getValues("LightningString", lightningStrings);
    // Without a sound system no loader reads sound files.
    if (!SoundSystem::instance())
        return;
    const struct {
        const char* key;
        ResourceHandle* handle;
    } sounds[] = {{"SoundLightRain", &lightRainSound},
                  {"SoundMediumRain", &mediumRainSound},
                  {"SoundHardRain", &hardRainSound},
                  {"SoundThunder", &thunderSound}};
    for (const auto& s : sounds) {
        const String& name = entry->getString(s.key);
        if (!name.empty())
            s.handle->loadResource(name);
    }
}

void WeatherClient::readState(PackedData& packet)
{
    const float newIntensity = packet.readFloat();
    Vector2 newWind;
    newWind.x = packet.readFloat();
    newWind.y = packet.readFloat();
    // All three floats are read before any is stored, so a packet that ends early leaves the
    // previous weather whole.
    if (!packet.hasReadError())
        setState(newIntensity, newWind);
}

void WeatherClient::setState(float newIntensity, const Vector2& newWind)
{
    intensity = newIntensity;
    wind = newWind;
}

int WeatherClient::localPlayer() const
{
    return environment.localPlayerEntnum ? environment.localPlayerEntnum() : -1;
}

bool WeatherClient::winter() const
{
    return environment.isWinter && environment.isWinter();
}

float WeatherClient::getLevelMultiplier() const
{
    // Without a local player the multiplier is 0, so intensity and wind read as calm and
    // applySunlight leaves colours alone.
    if (localPlayer() < 0 || !environment.levelMultiplier)
        return 0.0f;
    return environment.levelMultiplier();
}

float WeatherClient::getIntensity() const
{
    return intensity * getLevelMultiplier();
}

Vector2 WeatherClient::getWindVector() const
{
    const float m = getLevelMultiplier();
    Vector2 v;
    v.x = wind.x * m;
    v.y = wind.y * m;
    return v;
}

const ResourceHandle& WeatherClient::getRainSound(int strength) const
{
    return strength == 0 ? lightRainSound : (strength == 1 ? mediumRainSound : hardRainSound);
}

void WeatherClient::startLightningTimer()
{
    lightningTimer.start(Random::vary(lightningCheckTime, 0.1f));
}

void WeatherClient::update(float dt)
{
    lightningTimer.update(dt);
    if (localPlayer() < 0)
        return;
    const float w = getIntensity();
    // Tested from the hardest down with strict comparisons, so the thresholds must rise from light
    // to hard, and an intensity equal to one falls to the softer sound.
    if (w > hardRainMinIntensity)
        playRainSound(hardRainSound);
    else if (w > mediumRainMinIntensity)
        playRainSound(mediumRainSound);
    else if (w > lightRainMinIntensity)
        playRainSound(lightRainSound);
    else {
        stopRainSound();
        lightningTimer.stop();
    }

    // Reset on each pass, so the flash goes dark by itself once the string has run out.
    lightningFlash = 0.0f;
    if (!lightningString.empty()) {
        lightningTime += dt;
        const int i = int(lightningTime * lettersPerSecond);
        // Each letter is a brightness: 'a' gives 0, 'n' gives 13 / 26, half of
        // maxLightningIntensity, and 'z' 25 / 26 of it.
        if (i >= 0 && i < int(lightningString.size()))
            lightningFlash = float(lightningString[size_t(i)] - 'a') / 26.0f * maxLightningIntensity;
        else
            lightningString = String();
    }

    // A negative delay marks a free slot. With 0.3 left and a dt of 0.5 the slot drops to -0.2,
    // plays its thunder once and is then skipped until addThunder reuses it.
    for (float& delay : thunderDelays) {
        if (delay < 0.0f)
            continue;
        delay -= dt;
        if (delay < 0.0f)
            if (SoundSystem* sound = SoundSystem::instance(); sound && thunderSound.isValid())
                sound->playSound(thunderSound, localPlayer(), 0, false, Position3(), 0.0f, 0.0f);
    }

    if (w > 0.0f && !lightningTimer.isActive())
        startLightningTimer();
    if (lightningTimer.isExpired()) {
        const float chance = baseLightningChance * w;
        // The chance grows with the rain: a base of 0.5 at intensity 0.6 gives 0.3.
        if (chance > 0.0f && chance > Random::getFloat(1.0f, 0)) {
            startLightning();
            // Heavier rain brings the thunder closer to the flash: at intensity 0.25 and a
            // maxThunderTime of 8 the delay is 6, at intensity 1 it is 0.
            addThunder((1.0f - w) * maxThunderTime);
        }
        startLightningTimer();
    }
}

void WeatherClient::applySunlight(Color& colour) const
{
    const float w = getIntensity();
    // At intensity 0.5 and a lowestSunlightMult of 0.4, the factor without a flash is 1 - 0.5 x
    // 0.6 = 0.7; at intensity 1 it is the lowest multiplier itself.
    if (w > 0.0f)
        colour = colour * (lightningFlash + 1.0f - w * (1.0f - lowestSunlightMult));
}

void WeatherClient::playRainSound(const ResourceHandle& sound)
{
    if (winter()) {
        stopRainSound();
        return;
    }
    // update asks for a sound on every pass, so the one already playing must be left alone or it
    // would keep restarting.
    if (currentRainSound.isValid() && currentRainSound.getIndex() == sound.getIndex())
        return;
    // The old sound is faded before the id changes, because stopRainSound fades whatever
    // rainSoundId names. Alternating two ids lets the new sound fade in while the old one fades
    // out.
    stopRainSound();
    rainSoundId = rainSoundId == -1 || rainSoundId == rainSoundIdB ? rainSoundIdA : rainSoundIdB;
    if (!sound.isValid())
        return;
    if (SoundSystem* system = SoundSystem::instance())
        system->playSound(sound, localPlayer(), rainSoundId, true, Position3(), 0.0f, rainSoundFadeTime);
    currentRainSound = sound;
}

void WeatherClient::stopRainSound()
{
    // update also calls this on every dry pass; the check keeps the fade from being started again.
    if (!currentRainSound.isValid())
        return;
    if (SoundSystem* sound = SoundSystem::instance())
        sound->fadeOutSound(localPlayer(), rainSoundId, rainSoundFadeTime);
    currentRainSound.release();
}

void WeatherClient::startLightning()
{
    if (winter() || lightningStrings.empty())
        return;
    lightningString = lightningStrings[size_t(Random::getInt(int32_t(lightningStrings.size()), 0))];
    // A new strike replaces a flash still running and starts from its first letter.
    lightningTime = 0.0f;
}

void WeatherClient::addThunder(float delay)
{
    if (winter())
        return;
    for (float& slot : thunderDelays)
        if (slot < 0.0f) {
            slot = delay;
            return;
        }
    thunderDelays.push_back(delay);
}
