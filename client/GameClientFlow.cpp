// The client game's frame between server updates, the server's messages
// turned into text events, sounds and journal lines, the win, loss and
// allied-victory menus, the recorded voices of NPC chats and story texts,
// the autosave and the screen shake.

#include <algorithm>
#include <cmath>

#include "client/ClientCommands.h"
#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "render/GraphicsSystem.h"
#include "render/LightingSystem.h"
#include "rules/GameRules.h"
#include "world/Level.h"
#include "world/World.h"

namespace {

// The game sounds past the 13 that playGameSound reaches.
constexpr int wonGameSound = 13;
constexpr int townAttackWarningSound = 15;
constexpr int lostGameSound = 14;
// Starting and stopping a dialogue voice both pass this id with the speaker's entity number, so
// the two calls must keep using the same value.
constexpr int dialogueSoundId = -3;

// A new leader is announced at most this often.
constexpr float leaderAnnouncementSeconds = 30.0f;

// The covenant slots ranked by a value, largest first, the earlier of equals
// first; a missing covenant counts 0.
template <typename Value>
Array<int> rankCovenants(GameClient& game, Value value)
{
    struct Entry {
        int index;
        int value;
    };
    Array<Entry> entries;
    for (int k = 0; k < game.getCovenantCount(); ++k) {
        const CovenantClient* covenant = game.getCovenant(k, false);
        entries.push_back({k, covenant ? value(*covenant) : 0});
    }
    // The sort must be stable: entries go in by slot number, so covenants with equal values keep
    // that order and agree with the places placeIn works out.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.value > b.value; });
    Array<int> order;
    for (const Entry& entry : entries)
        order.push_back(entry.index);
    return order;
}

// A slot's value in a ranking; a missing covenant counts 0.
template <typename Value>
int rankedValue(GameClient& game, int index, Value value)
{
    const CovenantClient* covenant = game.getCovenant(index, false);
    return covenant ? value(*covenant) : 0;
}

// A slot's place in the ranking, found without building it: the slots ranked
// before it are those with more and the earlier ones with as much. -1
// outside the list.
template <typename Value>
int placeIn(GameClient& game, int index, Value value)
{
    if (index < 0 || index >= game.getCovenantCount())
        return -1;
    // With values 5, 9, 9, 2, slot 2 has one slot before it (slot 1, equal and earlier) and gets
    // place 1; slot 0 has two larger values before it and gets place 2.
    const int own = rankedValue(game, index, value);
    int place = 0;
    for (int k = 0; k < game.getCovenantCount(); ++k) {
        const int other = rankedValue(game, k, value);
        place += other > own || (other == own && k < index) ? 1 : 0;
    }
    return place;
}

// The slot at a place of the ranking, -1 outside the list; the head is the
// first of the largest.
template <typename Value>
int slotAtPlace(GameClient& game, int place, Value value)
{
    const int count = game.getCovenantCount();
    if (place < 0 || place >= count)
        return -1;
    // The head is found in one pass instead of working out a place for slot after slot. The check
    // above has already made sure that slot 0 exists, and the strict comparison leaves a tie with
    // the earlier slot, as placeIn does.
    if (place == 0) {
        int head = 0;
        int best = rankedValue(game, 0, value);
        for (int k = 1; k < count; ++k)
            if (const int v = rankedValue(game, k, value); v > best) {
                head = k;
                best = v;
            }
        return head;
    }
    // Ties are broken by slot number, so no two slots share a place and the first match is the one
    // wanted.
    for (int k = 0; k < count; ++k)
        if (placeIn(game, k, value) == place)
            return k;
    return -1;
}

int influenceOf(const CovenantClient& c)
{
    return c.getPower(CovenantPower::Influence);
}

int strengthOf(const CovenantClient& c)
{
    return c.getStrength();
}

// Menu lines are the program's own.
void runMenuLine(const char* line)
{
    // The line runs with the program's origin, not as something the player typed. Without a
    // command system the menu request is dropped silently.
    if (CommandSystem* commands = CommandSystem::instance())
        commands->executeCommand(line, CommandOrigin::Program);
}

}  // namespace

// Clears the win, loss and menu flags that let their screens show once, and ends a running shake.
// The voice's owner is forgotten without stopping the sound, so a voice that should fall silent
// has to be stopped through stopDialogueVoice first.
void GameClient::resetFlow()
{
    winHandled = false;
    lossHandled = false;
    alliedVictoryShown = false;
    confirmWinShown = false;
    shakeStrength = 0.0f;
    shakeDecrease = 0.0f;
    shakeOffset = Vector3();
    dialogueVoiceOwner = -1;
}

// ---------------------------------------------------------------- the frame

void GameClient::announceLeadingCovenants()
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    PlayerCovenantClient* own = front ? front->getPlayerCovenant() : nullptr;
    // Passes when the timer has not been started yet or has run out; in between, the ranking work
    // below is skipped.
    if (!own || (leaderTimer.isActive() && !leaderTimer.isExpired()))
        return;
    // Ties go to the earlier slot, so drawing level can change the leader: if slot 2 leads with 50
    // and slot 0 reaches 50, slot 0 is announced.
    const int influenceLeader = getTopInfluenceCovenantIndex();
    const int strengthLeader = getTopCovenantIndex();
    // A leader past the list stands for the player's own covenant.
    auto leaderName = [&](int index) {
        const GameRules* rules = GameRules::instance();
        if (!rules)
            return String();
        return index < getCovenantCount() ? getCovenantName(index) : rules->getCovenantNameText(own);
    };
    // The first check after joining only learns the leaders.
    if (influenceLeader != own->leadingInfluenceCovenant && influenceLeader != -1 &&
        own->leadingInfluenceCovenant != -1)
        addMessage(3, formatString("$$LeadingCovenantInInfluenceIsNow$$ %s", leaderName(influenceLeader).c_str()),
                   false, true);
    if (strengthLeader != own->leadingPowerCovenant && strengthLeader != -1 && own->leadingPowerCovenant != -1)
        addMessage(3, formatString("$$LeadingCovenantInPowerIsNow$$ %s", leaderName(strengthLeader).c_str()), false,
                   true);
    // The leaders are stored whether or not a message went out. A stored -1 from an empty list
    // makes the next leader found be learned silently, like the first one after joining.
    own->leadingInfluenceCovenant = influenceLeader;
    own->leadingPowerCovenant = strengthLeader;
    leaderTimer.start(leaderAnnouncementSeconds);
}

String GameClient::getCovenantName(int index)
{
    const GameRules* rules = GameRules::instance();
    return rules ? rules->getCovenantNameText(getCovenant(index, false)) : String();
}

String GameClient::getCovenantShortName(int index)
{
    const GameRules* rules = GameRules::instance();
    return rules ? rules->getCovenantShortNameText(getCovenant(index, false)) : String();
}

int GameClient::countAllies(CovenantBase* covenant)
{
    // Counts the treaties as the given covenant holds them, leaving out destroyed covenants and
    // its own slot. A null covenant has no allies.
    if (!covenant)
        return 0;
    int count = 0;
    for (int k = 0; k < getCovenantCount(); ++k) {
        const CovenantClient* other = getCovenant(k, false);
        if (other && !other->destroyed && k != covenant->index && covenant->getTreaty(k) == CovenantTreaty::Alliance)
            ++count;
    }
    return count;
}

int GameClient::countOtherCovenants(const CovenantBase* covenant)
{
    int count = 0;
    for (int k = 0; k < getCovenantCount(); ++k) {
        const CovenantClient* other = getCovenant(k, false);
        // With a null covenant no slot is left out, so the result is the number of all covenants
        // still standing.
        if (other && !other->destroyed && (!covenant || k != covenant->index))
            ++count;
    }
    return count;
}

int GameClient::countEliminatedCovenants(const CovenantBase* covenant)
{
    int count = 0;
    for (int k = 0; k < getCovenantCount(); ++k) {
        const CovenantClient* other = getCovenant(k, false);
        // The counterpart of countOtherCovenants: for the same covenant the two split the other
        // existing slots into standing and destroyed, and empty slots are in neither.
        if (other && other->destroyed && (!covenant || k != covenant->index))
            ++count;
    }
    return count;
}

Array<int> GameClient::rankCovenantsByInfluence()
{
    return rankCovenants(*this, influenceOf);
}

Array<int> GameClient::rankCovenantsByStrength()
{
    return rankCovenants(*this, strengthOf);
}

int GameClient::getTopCovenantIndex()
{
    // The plain "top" covenant is the one leading in strength; influence has its own query below.
    // Both give -1 when there are no covenants.
    return getCovenantAtStrengthRank(0);
}

// The heads and places below are read off the values in place of a built
// ranking: the leaders are looked for every frame that shows a rank.
int GameClient::getTopInfluenceCovenantIndex()
{
    return slotAtPlace(*this, 0, influenceOf);
}

int GameClient::getCovenantAtStrengthRank(int rank)
{
    return slotAtPlace(*this, rank, strengthOf);
}

int GameClient::getStrengthRank(int index)
{
    return placeIn(*this, index, strengthOf);
}

int GameClient::getInfluenceRank(int index)
{
    return placeIn(*this, index, influenceOf);
}

void GameClient::update(float seconds)
{
    // The timers advance before anything tests them, so the leader, autosave and town-attack
    // checks further down see this frame's time.
    leaderTimer.update(seconds);
    autoSaveTimer.update(seconds);
    townAttackTimer.update(seconds);
    ClientFrontEnd* front = ClientFrontEnd::instance();
    PlayerCovenantClient* own = front ? front->getPlayerCovenant() : nullptr;
    if (own)
        own->updateHistory();
    // Slots may be empty, here and in the entity list below, so both loops test the pointer before
    // use.
    for (CovenantClient* covenant : covenants)
        if (covenant)
            covenant->think();
    if (own)
        own->checkLifestoneWarnings(seconds);
    for (EntityClient* entity : entities)
        if (entity)
            entity->think(seconds);
    weather->update(seconds);
    // The handled flags make this a single call though the won state lasts over many frames. The
    // win is tested before the loss: showWinGame clears lossHandled, so a loss can still be shown
    // after a win, while showLoseGame sets both flags and shuts a later win out.
    if (firstUpdateDone && adventureWon && !wonLostThisUpdate && !winHandled)
        showWinGame();
    if (firstUpdateDone && adventureLost && !wonLostThisUpdate && !lossHandled)
        showLoseGame();
    updateAmbientLight(seconds);
    announceLeadingCovenants();
    updateLevelSoundBank(seconds);

    if (firstUpdateDone) {
        // A missing setting counts as 0, which means no autosave timer gets started.
        const float every = autoSaveTimeVar.isValid(false) ? autoSaveTimeVar.getFloat() : 0.0f;
        if (!autoSaveTimer.isActive() && every > 0.0f)
            autoSaveTimer.start(every);
        // The interval is read anew each frame. If it drops to 0 while the timer runs, that timer
        // still ends in one last save and is then stopped instead of restarted.
        if (autoSaveTimer.isExpired()) {
            ++autoSaves;
            if (gameHooks.saveRunningGame)
                gameHooks.saveRunningGame(false);
            if (every > 0.0f)
                autoSaveTimer.start(every);
            else
                autoSaveTimer.stop();
        }
    }
    // The town-attack warning repeats every 5 seconds while the town is threatened.
    if (hasQuestOfKinds(true, true, true, true) && (!townAttackTimer.isActive() || townAttackTimer.isExpired())) {
        if (gameHooks.playSound)
            gameHooks.playSound(townAttackWarningSound, String(), getLocalPlayerEntnum(), -1);
        // An unstarted timer lets the first warning through at once; starting it here puts the gap
        // between that warning and the next.
        townAttackTimer.start(5.0f);
    }

    // Shaking is on unless the setting exists and says otherwise.
    const bool canShake = !canShakeScreenVar.isValid(false) || canShakeScreenVar.getBool();
    if (shakeStrength > 0.0f && canShake) {
        // Drawn one by one: a call's arguments are worked out in the compiler's order.
        shakeOffset.x = Random::getFloatRange(-shakeStrength, shakeStrength);
        shakeOffset.y = Random::getFloatRange(-shakeStrength, shakeStrength);
        shakeOffset.z = Random::getFloatRange(-shakeStrength, shakeStrength);
        // The strength falls in a straight line: at 4 with a decrease of 2 per second, a frame of
        // 0.5 seconds leaves 3. It may end slightly below zero, which sends the next frame into
        // the other branch.
        shakeStrength -= seconds * shakeDecrease;
    } else {
        // Also reached when shaking is switched off in mid-shake. The strength is not lowered
        // here, so the shake goes on from where it was once the setting allows it again.
        shakeOffset = Vector3();
    }
    // Handed over in still frames too, because the zero offset is what brings the camera back to
    // its place after a shake.
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->setCameraShake(shakeOffset);
}

// The ambient light of the player's level at the time of day, and the scale of the
// lights entities carry; heavy weather darkens the colour and lightning brightens it.
void GameClient::updateAmbientLight(float seconds)
{
    LightingSystem* lighting = LightingSystem::instance();
    if (!lighting)
        return;
    // Set before the level is looked up, so carried lights get their scale even when the player
    // has no place on a level.
    lighting->setLightScale(entityLighting);
    Position place;
    Position gridPlace;
    World* world = World::instance();
    Level* level = world && getLocalPlayerPlace(place, gridPlace) ? world->getLevel(place.level) : nullptr;
    if (!level)
        return;
    fadeAmbientColor(level->getLightColor(timeOfDay) * worldLighting, world->getColorTransitionTime(place.level),
                     seconds);
    // The weather changes a copy. Applied to ambientColor itself, its darkening would feed into
    // the next frame's fade and pile up.
    Color shown = ambientColor;
    weather->applySunlight(shown);
    // A colour with no channel above zero would light nothing, so no light is added for it.
    if (shown.r > 0.0f || shown.g > 0.0f || shown.b > 0.0f)
        lighting->addLight(Position(-1, Vector2(0.0f, 0.0f)), shown, 0.0f, LightType::Ambient);
}

void GameClient::fadeAmbientColor(const Color& target, float fadeTime, float seconds)
{
    if (target == ambientColor)
        return;
    // Both the new fade time and the one kept from the last change must be above zero. A level
    // with a fade time of 0 therefore switches the colour at once, and so does the first change
    // after it.
    if (fadeTime > 0.0f && ambientFadeTime > 0.0f) {
        // Each channel moves at the same rate and stops at its target.
        const float step = std::max(0.0f, seconds) / fadeTime;
        // The step is the frame's share of the fade time: a frame of 0.5 seconds in a fade of 2
        // gives 0.25. A channel going from 0 to 1 then takes four such frames, while one going
        // from 0.2 to 0.4 arrives in the first, held at 0.4 by the min.
        const auto approach = [step](float from, float to) {
            return from < to ? std::min(to, from + step) : std::max(to, from - step);
        };
        ambientColor = Color(approach(ambientColor.r, target.r), approach(ambientColor.g, target.g),
                             approach(ambientColor.b, target.b));
    } else {
        ambientColor = target;
    }
    ambientFadeTime = fadeTime;
}

void GameClient::startShake(float strength, float seconds)
{
    // Infinite or NaN input has to be caught before the clamp, which would let a NaN through, and
    // a duration of zero or less before the division. Such a call ends a running shake.
    if (!std::isfinite(strength) || !std::isfinite(seconds) || seconds <= 0.0f) {
        shakeStrength = 0.0f;
        return;
    }
    shakeStrength = std::clamp(strength, 0.0f, client_commands::maxShakeStrength);
    // The decrease is chosen so that the strength reaches zero after the given time: strength 3
    // over 2 seconds loses 1.5 per second, if neither is above its limit. A new shake replaces the
    // old one and does not add to it.
    shakeDecrease = shakeStrength / std::min(seconds, client_commands::maxShakeSeconds);
}

// ---------------------------------------------------------------- messages

void GameClient::addMessage(int type, const String& text, bool silent, bool journal)
{
    // The whole text has to be the bare key, upper or lower case alike; a key inside a longer
    // message does not bring up the topic.
    if (text.compareNoCase("$$DoorLocked$$") == 0 || text.compareNoCase("$$DoorStuck$$") == 0 ||
        text.compareNoCase("$$ChestLocked$$") == 0)
        showHelpTopic("Locks");
    GraphicsSystem* graphics = GraphicsSystem::instance();
    // Types 2, 4, 5 and 6 have a place of their own on screen and return from the switch, so
    // silent and journal count just for the types that reach the event log below.
    switch (type) {
    case 4:
        showCenterMessage(text, false);
        return;
    case 5:
        showCenterMessage(text, true);
        return;
    case 2:
        if (graphics) {
            const Vector2& at = graphics->getTextEventPlaces().centre;
            graphics->addTextEvent(text, at.x, at.y, 1.0f, int(TextEventKind::Boxed), 1, false);
        }
        return;
    case 6:
        if (graphics) {
            const Vector2& at = graphics->getTextEventPlaces().relationChange;
            graphics->addTextEvent(text, at.x, at.y, 1.0f, int(TextEventKind::RelationChange), 1, false);
        }
        return;
    default:
        break;
    }
    const bool chat = type == 7;
    // The colour prefix of chat lines becomes part of the text, so the journal entry carries it as
    // well.
    const String shown = chat ? String("^c002" + text) : text;
    if (!silent)
        playGameSound(chat ? 5 : 4, -1, -1);
    if (graphics) {
        const Vector2& at = graphics->getTextEventPlaces().events;
        graphics->addTextEvent(shown, at.x, at.y, 30.0f, int(TextEventKind::Log), 0, true);
    }
    if (journal && hasLocalPlayer() && gameHooks.addJournalEntry)
        gameHooks.addJournalEntry(shown);
}

// ---------------------------------------------------------------- voices

String GameClient::dialogueVoiceKey(const String& text)
{
    // The opening marker has to go before the closing one is looked for, or the last cut would
    // start at the opening marker and take the key with it. "$$Greeting~Bob$$" becomes "Greeting".
    String key = text;
    key.eraseUpTo("$$", true);
    key.eraseFrom("~", true);
    // The key's name alone: a closing marker of a key without arguments goes too.
    key.eraseFrom("$$", true);
    return key;
}

void GameClient::playDialogueVoice(const String& text)
{
    // The voice comes from the selected target, or from the player's own entity if nothing is
    // selected. Without a local player there is no speaker and nothing plays.
    int speaker = gameHooks.getSelectedTarget && hasLocalPlayer() ? gameHooks.getSelectedTarget() : -1;
    if (speaker < 0 && hasLocalPlayer())
        speaker = getLocalPlayerEntnum();
    if (speaker < 0)
        return;
    Database* database = Database::instance();
    const DatabaseEntry* voices = database ? database->getEntry("DialogSoundSystem") : nullptr;
    const String file = voices ? voices->getString(dialogueVoiceKey(text)) : String();
    // A text without a recorded voice returns before the stop below, so a voice already playing
    // goes on.
    if (file.empty())
        return;
    // One owner is remembered at a time, so the old voice must be stopped before the owner is
    // overwritten; afterwards its speaker would no longer be known.
    stopDialogueVoice();
    if (gameHooks.playSound)
        gameHooks.playSound(-1, file, speaker, dialogueSoundId);
    dialogueVoiceOwner = speaker;
}

void GameClient::stopDialogueVoice()
{
    // The owner is -1 while no voice is held, which makes repeated calls harmless; entity 0 is a
    // valid speaker.
    if (dialogueVoiceOwner < 0)
        return;
    if (gameHooks.stopSound)
        gameHooks.stopSound(dialogueVoiceOwner, dialogueSoundId);
    dialogueVoiceOwner = -1;
}

// ---------------------------------------------------------------- winning and losing

void GameClient::showWinGame()
{
    const GameRules* rules = GameRules::instance();
    // Winning saves here just under rules with persistent characters, whereas showLoseGame saves
    // whatever the rules say.
    if (rules && rules->PersistentCharacters && gameHooks.saveRunningGame)
        gameHooks.saveRunningGame(true);
    winHandled = true;
    lossHandled = false;
    if (hasLocalPlayer() && gameHooks.showHelpTopic)
        gameHooks.showHelpTopic("WonGame", false);
    if (gameHooks.playSound)
        gameHooks.playSound(wonGameSound, String(), getLocalPlayerEntnum(), -1);
    playDialogueVoice(LocSystem::stripKeyMarkers(wonGameText));
    recordAdventureWin();
    checkUnlocks();
    // Without ForceWin the win is marked by help topic, sound, voice and records alone, and the
    // player's menus are left as they are.
    if (rules && rules->ForceWin) {
        if (gameHooks.showOnlyGameMenus)
            gameHooks.showOnlyGameMenus();
        runMenuLine("showMenu WinGame");
    }
}

void GameClient::showLoseGame()
{
    if (gameHooks.saveRunningGame)
        gameHooks.saveRunningGame(true);
    winHandled = true;
    lossHandled = true;
    if (gameHooks.showOnlyGameMenus)
        gameHooks.showOnlyGameMenus();
    runMenuLine("showMenu LoseGame");
    if (gameHooks.playSound)
        gameHooks.playSound(lostGameSound, String(), getLocalPlayerEntnum(), -1);
    const GameRules* rules = GameRules::instance();
    // Drawn once and kept, so the voice below belongs to the same text that lostGameText holds
    // from now on.
    lostGameText = rules ? rules->getRandomLostGameText() : String();
    playDialogueVoice(LocSystem::stripKeyMarkers(lostGameText));
}

void GameClient::setAlliedVictory(bool on)
{
    // Acts on a change alone, so a repeated call with the same value neither saves again nor sends
    // the menu command again.
    if (on == alliedVictoryShown)
        return;
    alliedVictoryShown = on;
    if (on) {
        if (gameHooks.saveRunningGame)
            gameHooks.saveRunningGame(false);
        runMenuLine("showMenu AlliedVictory");
    } else {
        runMenuLine("hideMenu AlliedVictory");
    }
}

void GameClient::setConfirmWin(bool on)
{
    // The flag guards the sound as well as the menu: asking again while the menu is up plays
    // nothing.
    if (on == confirmWinShown)
        return;
    confirmWinShown = on;
    if (on) {
        runMenuLine("showMenu ConfirmWin");
        if (gameHooks.playSound)
            gameHooks.playSound(wonGameSound, String(), getLocalPlayerEntnum(), -1);
    } else {
        runMenuLine("hideMenu ConfirmWin");
    }
}
