#pragma once
// What the replicas ask of the sound system: a sound played once or looped
// at an entity (owner = its entity number), and the stop of one channel of
// an owner and sound id. The silent one stands in until the client installs
// its own (ClientSoundHost.h), and in tests.

#include "foundation/String.h"

class ReplicaSounds {
public:
    virtual ~ReplicaSounds() = default;

    // The channel that plays, 0 when nothing does (no file, no free channel).
    virtual int playSound(const String& name, int owner, int soundId, bool loop)
    {
        (void)name, (void)owner, (void)soundId, (void)loop;
        return 0;
    }
    // Stops the first channel that plays a sound of that owner and id.
    virtual void stopSound(int owner, int soundId) { (void)owner, (void)soundId; }

    // The installed one, or the silent one. Not owned; null puts the silent one back.
    static ReplicaSounds& current();
    static void install(ReplicaSounds* sounds);
};
