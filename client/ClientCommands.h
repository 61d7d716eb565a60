#pragma once
// The client game's console commands: the client's half of the server's
// notifications, the request commands that queue one server line, and the
// verbs that menus, widgets and key bindings run. GameClient::create
// registers them once, in one fixed order (the first registration of a name
// wins), with the list providers, validators and user variables between
// them (ClientCommands.cpp; the request lines are in ClientRequests.cpp).
//
// Trust: a server's line runs only the notifications and "hnd", never
// substituted; every index a notification carries is checked before use.
// All but eight of the commands carry the internal flag, so typed lines and
// key bindings never run them.

#include <cstdint>
#include <functional>

#include "foundation/CommandSystem.h"
#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/String.h"

class EntityClient;

// One item of a trade offer: side (0 the player's, 1 the other, 2 both),
// trade type and value.
struct ClientTradeItem {
    int32_t side = 0;
    int32_t type = 0;
    int32_t value = 0;
    bool operator==(const ClientTradeItem&) const = default;
};

// One step of the client game's registration, in order.
struct ClientRegistration {
    enum class Kind { Command, Info, Verify, UserVar };
    Kind kind = Kind::Command;
    const char* name = "";
    // Commands only.
    CommandHandler handler = nullptr;
    const char* argTypes = "";
    const char* argNames = "";
    const char* help = "";
    bool internal = true;
    uint32_t flags = 0;
    // Whether a server's line may run it.
    bool notification = false;
    // Providers, validators and user variables.
    InfoProc infoProc = nullptr;
    VerifyProc verifyProc = nullptr;
    const char* defaultText = "";
};

namespace client_commands {

// Limits on what a notification may name.
inline constexpr int maxEntityNumber = 1499;
inline constexpr int itemTimerCount = 4;
inline constexpr int skillTrees = 3;
inline constexpr int skillSlots = 20;
inline constexpr int facingDirections = 8;
inline constexpr float maxShakeStrength = 50.0f;
inline constexpr float maxShakeSeconds = 60.0f;

// Every registration of the client game, in its order.
const Array<ClientRegistration>& registrations();
// The names a server's line may run (the notifications).
Array<String> notificationNames();
// Runs the registrations against the command system and the user variables.
void registerAll(CommandSystem& commands);

// The level that skillPoints buy at a first cost of baseCost, each level
// costing one more than the one before; 0 for a negative base cost.
int calculateSkillLevel(int baseCost, int skillPoints);

}  // namespace client_commands

// What the client game's commands and frame ask of the systems around it
// that are not built yet: the local player's replica and the entity
// replicas, the player's covenant, sounds and menus. An empty entry does
// nothing and answers "none", so each command runs with whatever exists.
struct ClientGameHooks {
    // GameClient::installReplicaHooks points hasLocalPlayer, addDamageText, startTimer, warpTo,
    // setFacing, setSkillTimer, startItemTimer, getSelectedTarget and setSelectedTarget at the
    // replicas; client_commands::installPlayerHooks points the rest that exist at the local
    // player, the front end and the UI.
    std::function<bool()> hasLocalPlayer;
    std::function<void(int entity, const String& text)> addDamageText;
    std::function<void(int entity, float seconds, int type)> startTimer;
    std::function<bool(const EntityClient& entity, bool ignoreSolidity, float& radius)> blocksSight;
    // The local player's place and grid place; the server sends its own
    // entity to it as nowhere, so the replica keeps them.
    std::function<bool(Position& place, Position& gridPlace)> getLocalPlayerPlace;
    std::function<void(const Position& place)> warpTo;
    std::function<void(int direction)> setFacing;
    std::function<void(int tree, int slot, bool used)> setSkillTimer;
    std::function<void(int index, float seconds)> startItemTimer;
    std::function<void(int entryId)> addKill;
    std::function<void(int entryId)> addDeath;
    std::function<void(const String& text)> addJournalEntry;
    std::function<void(const String& topic, bool openMenu)> showHelpTopic;
    std::function<int()> getSelectedTarget;
    std::function<void(int entity)> setSelectedTarget;
    std::function<int(int slot)> getPartyMember;
    std::function<int(int slot)> getQuestSlotId;
    std::function<void()> switchItemSet;
    std::function<int()> getEquipmentRepairCost;
    std::function<int()> getMoney;
    // The player's covenant replica (PlayerCovenantClient): its recruits and pending offers.
    std::function<bool()> hasPlayerCovenant;
    std::function<int(int entity)> findRecruitIndex;
    std::function<bool(int covenant)> clearIncomingOffer;
    // The kind and items of a covenant's pending offer; false without one.
    std::function<bool(int covenant, int& kind, Array<ClientTradeItem>& items)> getIncomingOffer;
    // SoundSystem::playSound and stopSound; sound index 0..15 of the game
    // sounds, or -1 with a file name (a dialogue voice).
    std::function<void(int sound, const String& file, int owner, int soundId)> playSound;
    std::function<void(int owner, int soundId)> stopSound;
    // The UI's menus and quick tips.
    std::function<void(const String& menu)> popMenu;
    // Every menu hidden and the game menus shown again.
    std::function<void()> showOnlyGameMenus;
    std::function<String()> getNextQuickTip;
    // The widget the UI holds is let go.
    std::function<void()> dropHeldWidget;
    // The program's save of the running game (the flag: a final save at the game's end).
    std::function<void(bool final)> saveRunningGame;
    // The entity under a screen point, skipping the player's pick-ignore entity; -1 for none.
    std::function<int(const Vector2& point)> pickEntity;
};

namespace client_commands {

// Points the hooks whose systems exist at the local player, the entity
// replicas, the front end's picking and the UI system; each answers as with
// the object missing while its object does not exist.
void installPlayerHooks(ClientGameHooks& hooks);

}  // namespace client_commands
