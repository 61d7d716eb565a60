// The client game's choice of music: the shown menu's, the theme outside a
// game, the level music the server announces, or the music of the player's
// level; and the fade between them.

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/ResourceManager.h"
#include "sound/MoviePlayer.h"
#include "sound/SoundSystem.h"
#include "ui/UISystem.h"
#include "world/World.h"

#include <utility>

void GameClient::playLevelMusic(int entryId, float volume)
{
    if (entryId != levelMusicId) {
        levelMusicId = entryId;
        Database* database = Database::instance();
        const DatabaseEntry* entry = database && entryId >= 0 ? database->getEntryById(entryId) : nullptr;
        levelMusicName = entry ? entry->getString("Music") : String();
    }
    levelMusicVolume = volume;
}

void GameClient::updateMusic()
{
    SoundSystem* sound = SoundSystem::instance();
    if (!sound || !sound->isEnabled())
        return;
    // The chosen name is pointed at where it is kept: asked every frame, a
    // copy of a long music path would allocate each time.
    static const String none;
    const String* name = &none;
    float volume = 1.0f;
    if (sound->getCategoryVolume(int(SoundCategory::Music)) > 0.0f) {
        if (UISystem* ui = UISystem::instance())
            name = &ui->getMenuMusic();
        if (name->empty()) {
            const ClientFrontEnd* client = ClientFrontEnd::instance();
            Position place;
            Position gridPlace;
            if (!client || !client->isActive()) {
                name = &themeMusicName;
            } else if (!levelMusicName.empty()) {
                name = &levelMusicName;
                volume = levelMusicVolume;
            } else if (const World* world = World::instance(); world && getLocalPlayerPlace(place, gridPlace)) {
                name = &world->getMusicName(place.level);
            }
        }
    }
    if (const MoviePlayer* movies = MoviePlayer::instance(); movies && movies->isPlaying())
        name = &none;
    if (!name->empty()) {
        if (name->compareNoCase(currentMusicName) != 0) {
            ResourceHandle next;
            if (ResourceManager* resources = ResourceManager::instance())
                resources->acquireResource(*name, next);
            currentMusic = std::move(next);
            currentMusicName = *name;
            if (currentMusic.isValid())
                sound->playMusic(currentMusic, musicFadeTime, volume);
        } else {
            sound->setMusicVolume(musicFadeTime, volume);
        }
    } else if (!currentMusicName.empty()) {
        sound->stopMusic(musicFadeTime);
        currentMusicName = String();
    }
}
