#pragma once
// What the sound system reads of the client: the local player's place and
// number, the entities' places, the pause, the busy cursor and whether the
// program is in front.

#include "sound/SoundSystem.h"

#include "client/ReplicaSounds.h"

class ClientSoundHost : public SoundHost {
public:
    Position3 getPlayerPosition() override;
    int getPlayerEntnum() override;
    bool findEntity(int number, Position3* place) override;
    bool isPaused() override;
    bool isBusy() override;
    bool isApplicationActive() override;
};

// The replicas' sounds through the sound system.
class ClientReplicaSounds : public ReplicaSounds {
public:
    int playSound(const String& name, int owner, int soundId, bool loop) override;
    void stopSound(int owner, int soundId) override;
};

// Installs the host, the replicas' sounds and the client game's sound hooks.
void connectClientSounds();
void disconnectClientSounds();
