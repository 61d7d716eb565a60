#include "client/PlayerClient.h"

#include <cmath>

#include "client/GameClient.h"
#include "client/QuestClient.h"
#include "rules/GameRules.h"
#include "sound/SoundSystem.h"

namespace {

constexpr int activitySoundId = 23;
constexpr int doneIdentifying = 1;
constexpr int timeTick = 8;

// The activity sound of a timer type, -1 for none: 2 identifying, 3 opening a
// chest, 4 to 6 searching a stash, a body, an object, 7 creating a gate.
int activitySoundOf(int timerType)
{
    if (timerType == 2)
        return 0;
    return timerType >= 3 && timerType <= 7 ? timerType - 1 : -1;
}

}

void PlayerClient::updateSounds()
{
    SoundSystem* sound = SoundSystem::instance();
    const EntityClient* entity = serverEntity.get();
    if (!sound || !entity)
        return;
    const int type = entity->getTimerType();
    const int activity = activitySoundOf(type);
    if (activity >= 0 && type != timerTypeSound) {
        sound->playSound(activitySounds[activity], entityNumber, activitySoundId, true, Position3(position), 0.0f,
                         0.0f);
        timerTypeSound = type;
    } else if (activity < 0 && timerTypeSound != 0) {
        sound->stopSound(entityNumber, activitySoundId);
        if (timerTypeSound == 2)
            sound->playSound(activitySounds[doneIdentifying], entityNumber, 0, false, Position3(), 0.0f, 0.0f);
        timerTypeSound = 0;
    }
    // A tick each second of the most urgent quest's last minute.
    const GameClient* game = GameClient::instance();
    if (const QuestClient* urgent = game ? getMostUrgentQuest() : nullptr) {
        const int second = int(std::ceil(urgent->getSecondsLeft(game->getGameTime())));
        if (second <= 59 && second != lastTickSecond) {
            sound->playSound(activitySounds[timeTick], entityNumber, 0, false, Position3(), 0.0f, 0.0f);
            lastTickSecond = second;
        }
    }
    const GameRules* rules = GameRules::instance();
    // Named once: the long name would allocate every frame.
    static const String warningKey("LowHealthSoundWarningLevel");
    const int warning = rules ? rules->getString(warningKey).toInt() : 0;
    const bool low = entity->health > 0 && entity->health < warning;
    if (low && !lowHealthSoundOn) {
        sound->playSound(lowHealthSound, entityNumber, 0, true, Position3(), 0.0f, 0.0f);
        lowHealthSoundOn = true;
    } else if (!low && lowHealthSoundOn) {
        sound->stopSoundResource(lowHealthSound);
        lowHealthSoundOn = false;
    }
}
