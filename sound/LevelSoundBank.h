#pragma once
// A level's ambience (.lsb): one looping base sound heard at the listener,
// and random sounds that now and then play somewhere around the player.

#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"
#include "foundation/Stats.h"

struct LevelSoundBankSound {
    ResourceHandle sound;
    float delayAfterPlay = 0.0f;
    float checkInterval = 0.0f;
    float chance = 0.0f;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    Timer playTimer;
    Timer checkTimer;
};

class LevelSoundBankResource : public Resource {
public:
    static constexpr float baseSoundFade = 5.0f;
    static constexpr int baseSoundId = -2;

    ~LevelSoundBankResource() override;
    // No placeholder: a missing bank leaves its handle without a resource.
    static Resource* load(const String& fileName, char* data, int size, int parameter);
    void parse(const char* text, int size);

    // One frame of random sounds.
    static void update(LevelSoundBankResource* bank, float seconds);
    static void playBaseSound(LevelSoundBankResource* bank);
    static void stopBaseSound();

    const String& getBaseSoundName() const { return baseSoundName_; }
    const ResourceHandle& getBaseSound() const { return baseSound_; }
    int getSoundCount() const { return int(sounds_.size()); }
    const LevelSoundBankSound& getSound(int index) const { return *sounds_[size_t(index)]; }

private:
    Array<LevelSoundBankSound*> sounds_;
    String baseSoundName_;
    ResourceHandle baseSound_;
};
