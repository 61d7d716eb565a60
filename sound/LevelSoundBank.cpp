/*
 * Reads a level's sound bank from text and plays it. The parser fills a list of random sounds and
 * one base sound; update() then runs two timers per random sound to decide when it may be tried
 * and when it may play again. The base sound is started and stopped apart from that, under a fixed
 * id on the player's entity.
 */
#include "sound/LevelSoundBank.h"

#include "foundation/Random.h"
#include "foundation/TextParser.h"
#include "foundation/Vector.h"
#include "sound/SoundSystem.h"

// The list holds plain pointers that the bank owns, so each handle is released before its entry is
// deleted.
LevelSoundBankResource::~LevelSoundBankResource()
{
    for (LevelSoundBankSound* sound : sounds_) {
        sound->sound.release();
        delete sound;
    }
    baseSound_.release();
}

Resource* LevelSoundBankResource::load(const String&, char* data, int size, int)
{
    auto* bank = new LevelSoundBankResource();
    bank->parse(data, size);
    bank->setKeepData(false);
    return bank;
}

// A randomSound is followed by its name and five numbers in exactly the order read below. Other
// words are skipped.
void LevelSoundBankResource::parse(const char* text, int size)
{
    ResourceManager* manager = ResourceManager::instance();
    if (!text || size <= 0 || !manager)
        return;
    TextParser parser;
    parser.setBuffer(text, size, false);
    String token;
    while (parser.readToken(token, true)) {
        if (token.compareNoCase("randomSound") == 0) {
            auto* sound = new LevelSoundBankSound();
            const String name = parser.getToken(false);
            if (!name.empty())
                manager->acquireResource(name, sound->sound);
            sound->delayAfterPlay = parser.getFloat(false);
            sound->checkInterval = parser.getFloat(false);
            sound->chance = parser.getFloat(false);
            sound->minDistance = parser.getFloat(false);
            sound->maxDistance = parser.getFloat(false);
            sounds_.push_back(sound);
        } else if (token.compareNoCase("baseSound") == 0) {
            baseSoundName_ = parser.getToken(false);
            // Dropping the earlier handle first lets a repeated baseSound entry replace the one
            // before it.
            baseSound_.release();
            if (!baseSoundName_.empty())
                manager->acquireResource(baseSoundName_, baseSound_);
        }
    }
}

void LevelSoundBankResource::update(LevelSoundBankResource* bank, float seconds)
{
    SoundSystem* system = SoundSystem::instance();
    if (!bank || !system)
        return;
    for (LevelSoundBankSound* sound : bank->sounds_) {
        sound->playTimer.update(seconds);
        sound->checkTimer.update(seconds);
        // A timer that is not active holds nothing back, so a sound that has not played yet waits
        // for its check timer alone.
        const bool playWaits = sound->playTimer.isActive() && !sound->playTimer.isExpired();
        const bool checkWaits = sound->checkTimer.isActive() && !sound->checkTimer.isExpired();
        if (playWaits || checkWaits)
            continue;
        // Restarted whether or not the sound plays, which makes the chance count per interval and
        // not per frame.
        sound->checkTimer.start(sound->checkInterval);
        // A chance of 0.25 passes about one check in four; zero or less does not play.
        if (sound->chance > 0.0f && sound->chance > Random::getFloat(1.0f, 0)) {
            Position3 place = system->host().getPlayerPosition();
            // The player's height is dropped, and the offset below is added in the horizontal
            // plane only.
            place.z = 0.0f;
            const float distance = Random::getFloatRange(sound->minDistance, sound->maxDistance, 0);
            const Vector2 direction = randomUnitVector2(0);
            place.x += direction.x * distance;
            place.y += direction.y * distance;
            system->playSound(sound->sound, -1, 0, false, place, 0.0f, 0.0f);
            sound->playTimer.start(sound->delayAfterPlay);
        }
    }
}

void LevelSoundBankResource::playBaseSound(LevelSoundBankResource* bank)
{
    SoundSystem* system = SoundSystem::instance();
    if (!bank || !system || !bank->baseSound_.isValid())
        return;
    system->playSoundWithFade(bank->baseSound_, system->host().getPlayerEntnum(), baseSoundId, true, baseSoundFade,
                              0.0f, Position3());
}

// Needs no bank, because the entity and the id are enough to find the sound.
void LevelSoundBankResource::stopBaseSound()
{
    if (SoundSystem* system = SoundSystem::instance())
        system->fadeOutSound(system->host().getPlayerEntnum(), baseSoundId, baseSoundFade);
}
