// The ambience of the local player's level: its sound bank's random sounds
// every frame, and its base sound, faded over when the bank changes.

#include "client/GameClient.h"

#include "foundation/FileSystem.h"
#include "sound/LevelSoundBank.h"
#include "world/World.h"

namespace {

// Levels past this are not given a bank.
constexpr int maxLevelBanks = 4096;

}

void GameClient::updateLevelSoundBank(float seconds)
{
    Position place;
    Position gridPlace;
    World* world = World::instance();
    ResourceManager* resources = ResourceManager::instance();
    FileSystem* files = FileSystem::instance();
    if (!world || !resources || !files || !getLocalPlayerPlace(place, gridPlace) || place.level < 0 ||
        place.level >= maxLevelBanks)
        return;
    const String name = world->getLevelSoundFileName(place.level);
    if (name.empty())
        return;
    if (place.level >= levelSoundBanks.count())
        levelSoundBanks.resize(size_t(place.level) + 1);
    ResourceHandle& handle = levelSoundBanks[size_t(place.level)];
    // A bank has no placeholder: a missing file is never asked for.
    if (!handle.isValid() && files->fileExists(name, DirAssets))
        resources->acquireResource(name, handle);
    ResourceData record;
    if (!handle.isValid() || !resources->getRecord(handle.getIndex(), record) || record.missing)
        return;
    auto* bank = dynamic_cast<LevelSoundBankResource*>(resources->getResource(handle));
    if (!bank)
        return;
    LevelSoundBankResource::update(bank, seconds);
    if (bank->getBaseSoundName() != baseSoundBank) {
        LevelSoundBankResource::stopBaseSound();
        LevelSoundBankResource::playBaseSound(bank);
        baseSoundBank = bank->getBaseSoundName();
    }
}

void GameClient::releaseLevelSoundBanks()
{
    for (ResourceHandle& handle : levelSoundBanks)
        handle.release();
    levelSoundBanks.clear();
    if (!baseSoundBank.empty())
        LevelSoundBankResource::stopBaseSound();
    baseSoundBank.clear();
}
