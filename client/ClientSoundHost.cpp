/*
 * Joins the sound system to the client in both directions. ClientSoundHost answers what the sound
 * system asks about the player, the entities and the program's state, while ClientReplicaSounds
 * and two game hooks carry play and stop orders the other way. connectClientSounds hands out
 * pointers to two objects that live in this file, and disconnectClientSounds takes them back. The
 * sound system and the client game should exist before connecting, because a part that is missing
 * then is skipped and not connected later.
 */
#include "client/ClientSoundHost.h"

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "foundation/Matrix.h"
#include "platform/SystemInfo.h"
#include "ui/UISystem.h"

Position3 ClientSoundHost::getPlayerPosition()
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
    return client ? Position3(client->getPlayerPosition()) : Position3();
}

int ClientSoundHost::getPlayerEntnum()
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
    return client ? client->getPlayerEntnum() : -1;
}

bool ClientSoundHost::findEntity(int number, Position3* place)
{
    GameClient* game = GameClient::instance();
    // Negative numbers are stopped before the lookup, since -1 is the usual answer for no entity.
    EntityClient* entity = game && number >= 0 ? game->getEntity(number) : nullptr;
    if (!entity)
        return false;
    // A null place asks whether the entity exists and nothing more. The place is left untouched
    // when the answer is false.
    if (place) {
        Matrix3x3 rotation;
        entity->getTransform(*place, rotation);
    }
    return true;
}

bool ClientSoundHost::isPaused()
{
    ClientFrontEnd* client = ClientFrontEnd::instance();
    return client && client->isPaused();
}

bool ClientSoundHost::isBusy()
{
    UISystem* ui = UISystem::instance();
    return ui && ui->isBusy();
}

bool ClientSoundHost::isApplicationActive()
{
    SystemInfo* info = SystemInfo::instance();
    // Without system information the program counts as active, so sound is not held back for want
    // of an answer.
    return !info || info->isActive();
}

int ClientReplicaSounds::playSound(const String& name, int owner, int soundId, bool loop)
{
    SoundSystem* sound = SoundSystem::instance();
    if (!sound || !sound->isEnabled())
        return 0;
    sound->playSoundNamed(name, owner, soundId, loop, Position3());
    // The play call's result is not used; the channel is found again by owner and sound id. The
    // answer is 0 when sound is off or no channel was found.
    const VirtualSoundChannel* channel = sound->findChannel(owner, soundId);
    return channel ? channel->getIndex() : 0;
}

void ClientReplicaSounds::stopSound(int owner, int soundId)
{
    if (SoundSystem* sound = SoundSystem::instance())
        sound->stopSound(owner, soundId);
}

namespace {

ClientSoundHost host;
ClientReplicaSounds replicaSounds;

}

void connectClientSounds()
{
    if (SoundSystem* sound = SoundSystem::instance())
        sound->setHost(&host);
    ReplicaSounds::install(&replicaSounds);
    // The host and the replicas' sounds are in place by now, so they work even when there is no
    // client game to take the hooks.
    GameClient* game = GameClient::instance();
    if (!game)
        return;
    game->hooks().playSound = [](int index, const String& file, int owner, int soundId) {
        SoundSystem* sound = SoundSystem::instance();
        GameClient* client = GameClient::instance();
        if (!sound || !client)
            return;
        // An index of 0 or more picks a sound from the game's table and ignores file; a negative
        // one plays the named file.
        if (index >= 0)
            sound->playSound(client->getGameSound(index), owner, soundId, false, Position3(), 0.0f, 0.0f);
        else
            sound->playSoundNamed(file, owner, soundId, false, Position3());
    };
    game->hooks().stopSound = [](int owner, int soundId) {
        if (SoundSystem* sound = SoundSystem::instance())
            sound->stopSound(owner, soundId);
    };
}

void disconnectClientSounds()
{
    if (SoundSystem* sound = SoundSystem::instance())
        sound->setHost(nullptr);
    // The two hooks stay set on the client game. They look the sound system up at each call and do
    // nothing once it is gone.
    ReplicaSounds::install(nullptr);
}
