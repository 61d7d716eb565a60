#pragma once
// The server-side character of one human player. Everything it does arrives
// as a server command or as the action mode and target its client's packets
// carry; it never goes into the world file, since the client keeps the
// character and sends it whole at every join.
//
// The operations live in PlayerCharacter.cpp (construction, flags, action
// modes, targeting, skill use, moving, the per-tick life), PlayerItems.cpp
// (inventory places, moves, the starting equipment, picking up),
// PlayerItemUse.cpp (using, splitting, throwing, filling, giving,
// identifying, repairing), PlayerItemTimers.cpp (the item cooldowns),
// PlayerVendors.cpp (buying and selling at a vendor), PlayerLife.cpp (bonuses, sprees, death and soul
// stones, resurrection, the end of a game, gifts to the town, level-up,
// points, stamina, hunger), PlayerWorld.cpp (entering a world: preparing for
// it, the standard effects, the move into the next world) and PlayerJoin.cpp
// (the join data and its checks).

#include <cstdint>

#include "covenants/TradeOffer.h"
#include "entities/DynamicMusic.h"
#include "entities/PlayerStateSnapshot.h"
#include "entities/Sentient.h"
#include "foundation/BitArray.h"
#include "foundation/Containers.h"
#include "foundation/SafePtr.h"
#include "foundation/Stats.h"
#include "quests/QuestRecord.h"
#include "rules/CharacterName.h"
#include "rules/GameEnums.h"
#include "world/GateInfoList.h"

class Actor;
class Gate;
class PackedData;
class Vendor;
class PlayerCovenant;
struct PlayerJoinData;

// Bits of the player flag word that the server reads.
namespace PlayerFlag {
constexpr int TutorialFinished = 0;
constexpr int Hardcore = 65;
constexpr int LonerChallenge = 66;
constexpr int Cursed = 67;
constexpr int TeleportStone = 68;
constexpr int Ego = 69;
constexpr int Unlucky = 70;
constexpr int Poverty = 71;
constexpr int HonorableDeath = 72;
constexpr int Fragile = 73;
constexpr int Clumsy = 74;
constexpr int Lost = 75;
constexpr int SemiHardcore = 76;
constexpr int PrimaDonna = 77;
constexpr int OnlyHope = 78;
constexpr int Hunger = 79;
constexpr int count = 80;
}

// Action modes that the server itself tests.
namespace ActionMode {
constexpr int Attacking = 2;
constexpr int AutoAttacking = 3;
constexpr int LookInto = 10;
constexpr int Gate = 14;
constexpr int Equipment = 15;
constexpr int CovenantHouse = 17;
constexpr int Use = 18;
constexpr int UseOther = 19;
constexpr int FinishUse = 20;
constexpr int FinishUseOther = 21;
constexpr int Vendor = 22;
constexpr int Covenant = 30;
}

class Player : public Sentient {
public:
    static constexpr int spreeTrackers = 4;
    static constexpr uint32_t collisionMaskPlayer = 0x15;

    Player();
    ~Player() override;
    void reset();

    static void registerClass();
    static void registerEvents();
    static void registerHandlers();
    ClassInfo* getEventMap() const override { return classInfo; }
    static Player* cast(Entity* entity) { return kindCast<Player>(entity); }

    // ---- Flags ----
    void setPlayerFlag(int flag, bool on);
    bool getPlayerFlag(int flag) const;
    bool isHardcoreMode() const { return getPlayerFlag(PlayerFlag::Hardcore); }
    bool isSemiHardcoreMode() const { return getPlayerFlag(PlayerFlag::SemiHardcore); }
    bool isHungerMode() const { return getPlayerFlag(PlayerFlag::Hunger); }
    bool isFragileMode() const override { return getPlayerFlag(PlayerFlag::Fragile); }
    bool isClumsyMode() const override { return getPlayerFlag(PlayerFlag::Clumsy); }
    bool isUnluckyMode() const override { return getPlayerFlag(PlayerFlag::Unlucky); }
    bool isPovertyMode() const override { return getPlayerFlag(PlayerFlag::Poverty); }
    bool isCursed() const override { return getPlayerFlag(PlayerFlag::Cursed); }
    bool isPrimaDonnaMode() const override { return getPlayerFlag(PlayerFlag::PrimaDonna); }
    bool isEgoMode() const { return getPlayerFlag(PlayerFlag::Ego); }
    int getFunStat(CharacterFunStat stat) const { return funStats.getStat(int(stat)); }

    // ---- Covenant ----
    // Joins the covenant (none: nothing); the covenant takes this player as its own.
    void setCovenant(Covenant* covenant);
    // The player covenant this player leads; null when none.
    PlayerCovenant* getPlayerCovenant() const;
    // The covenant chosen in the covenant action mode; -1 when none.
    int getActionCovenant() const { return actionCovenant; }
    // The covenant's recruit of that number follows the player; false when
    // there is none, or the party is full (the player is told).
    bool addCovenantMemberToParty(int number, int largest);
    // Recruits, the party and raids (PlayerParty.cpp); each does nothing
    // without a covenant.
    void recruit(Actor* actor, bool intoParty);
    void removeNpc(Actor* actor);
    void kickOut(int number);
    void dismissParty();
    // The target covenant's index, then recruit numbers, as the command's words.
    void startRaid(const Array<String>& words);
    void stopRaid();

    // ---- Action mode, targeting, skill use ----
    void setAction(int mode, int target);
    void setTarget(int number);
    int getActionMode() const { return actionMode; }
    // A basic attack waits for the weapon's pace (PlayerCharacter.cpp).
    bool useSkill(int tree, int slot, const Position& aim, Entity* target);
    bool strikeAtPace(int tree, int slot, Entity* target, bool quietly);
    void strikeWaitingAttack();
    void autoAttack();
    // A skill use, an object use, an identification, a gate or a resurrection under way.
    bool isRunningTimedAction();
    Entity* findAutoTarget();
    void autoTargetAttacker(Entity* attacker);
    // Whether the entity lies within what the player can touch from where it stands.
    bool isWithinReach(const Entity* other) const;

    // ---- Overrides ----
    void think(float seconds) override;
    void setPosition(const Position& value) override;
    void warpTo(const Position& place) override;
    bool confirmWarp(const Position& place);
    bool isAwaitingWarpConfirm() const { return awaitingWarpConfirm; }
    void markLevelVisited(int level);
    // Projectiles close by learn that the player stepped near them (traps that fire when trodden on).
    void alertProjectiles();
    bool isLevelVisited(int levelIndex) const { return visitedLevels.test(levelIndex); }
    bool canAttack(const EntityBase* target) const override;
    bool isAlly(const Entity* other) const override;
    Entity* getEnemy() const override;
    Position getTargetPosition() const override { return targetPosition; }
    void handleBeingAttacked(Entity* attacker) override;
    bool canMove() const override { return true; }
    bool isInanimate() const override { return false; }
    bool canPurge() const override { return false; }
    bool shouldSave() const override { return false; }
    static constexpr NetworkObjectType ownKind = NetworkObjectType::Player;
    NetworkObjectType kind() const override { return ownKind; }
    bool isSelectedEntity(const Entity* object) const override { return object && object == selectedEntity.get(); }
    bool isPlayer() const override { return true; }
    bool canUseItemTimer(ItemTimer timer) const override;
    void startItemTimer(ItemTimer timer, float seconds) override;
    Entity* getClientPlayer() override { return this; }
    Entity* getSelectedEntity() const override { return selectedEntity.get(); }
    bool isAttacking() const override { return actionMode == ActionMode::Attacking; }
    bool useClassAsDatabaseEntry() const override { return true; }
    void sendMessage(const String& text, int kind) override;
    float getBaseSize() override;
    void changeStamina(int amount) override;
    // Ego mode halves what lower-level sources give.
    int addXp(int sourceLevel, int kind, float amount) override;
    float getMultiplayerXpSplit() const override;
    float getKillUpgradeChance() const override;

    // ---- Life ----
    void onDamageDealt(int amount, Entity* target, bool melee, bool critical, bool crushing, bool deepWounds,
                       bool overTime) override;
    void onDamageTaken(int amount, Entity* source, bool overTime, bool silent) override;
    void onEnemySkillUsed(Entity* user, const Skill* skill) override;
    void awardBonus(const String& key, int score, const String& extra);
    void onSuccessfulKillEvent(Event* event);
    // The strongest and toughest monsters beaten, and the strongest and weakest that won.
    void recordKillRatings(Entity* victim);
    void recordKillerRatings(Entity* killer);
    void checkKillSprees(Entity* victim);
    void recordDamageDealtAtOnce(int amount) override;
    void recordHealthHealed(int amount) override;
    bool recordSpreeKill(DatabaseEntry* entry, const Time& now, float window, int count, bool sameEntry, int tracker);
    void onKilled(Entity* creditedKiller, Entity* killer, bool meleeKill, const Skill* skill) override;
    bool resurrect(bool atHome);
    void onResurrectEvent(Event* event);
    void resurrectAtCovenant();
    void onGameLost();
    void onGameEnded(bool won);
    // Money given to a town person; false when it is none or the purse is short.
    bool npcDonation(Actor* npc);
    bool levelUp() override;
    bool increaseAttribute(const String& name);
    bool decreaseAttribute(const String& name);
    bool increaseSkill(int tree, int slot);
    bool decreaseSkill(int tree, int slot, bool pay, bool ownOnly);
    void updateNearDeathBonuses();
    void updateStamina(float seconds);
    void updateHunger(float seconds);
    // The lying stone that gives back part of the experience debt of a death.
    void dropSoulStone(int debt);

    // ---- Tutorial (PlayerTutorial.cpp) ----
    bool isTutorialFinished() const { return getPlayerFlag(PlayerFlag::TutorialFinished); }
    // Finished or skipped, the tutor leaves; skipped, the tutorial quests go too.
    void finishTutorial(bool skipped);
    // The held tutorial quests go, and the tutorial starts again at its first quest.
    void restartTutorial();

    // ---- Items ----
    void applyInventoryGroupSizes();
    // The inventory behind one of the groups the player addresses (the own
    // groups, and 15..23 for other containers); null, with group set to -1,
    // when the group names nothing reachable now.
    InventoryBase* resolveGroup(int& group);
    // What the client's places 16..23 show, read-only: a trade partner's bags,
    // or the bags of a stash looked into within reach; null when neither.
    const InventoryBase* bagPlaceShown(int group, int& shownGroup);
    bool moveItem(int fromGroup, int fromSlot, int toGroup, int toSlot);
    // Every change of the equipment or bags ends here: item effects, then the sheet.
    void inventoryChanged() override;
    void applyItemEffects();
    // The hands and the two backup places change over.
    void switchItemSet();
    bool giveStartingItems();
    // Picks up a lying item within reach: money into the purse, anything
    // else into the bags; false when it cannot be taken.
    bool pickupEntity(int number);
    bool giveStartingItem(DatabaseEntry* entry, int group);
    bool giveStarterWeapon();
    void autoPickupMoney();
    void useItem(int group, int slot);
    // The power-up places (Main 0..2) close up towards the first.
    void compactPowerups();
    void shiftPowerupsUp();
    void shiftPowerupsDown();
    bool splitItem(int group, int slot);
    // The throw starts here and lands with the "ThrowItem" event.
    bool throwItem(int group, int slot, const Position& aim);
    void onThrowItemEvent(Event* event);
    bool fillObject(int group, int slot, Entity* target);
    // Gives the item to another sentient, which uses it.
    bool forceUseItem(Entity* target, int group, int slot);
    bool giveBestItemOfKind(Entity* target, const String& entryName);
    bool forceFood(Entity* target) { return giveBestItemOfKind(target, "BaseFood"); }
    bool forcePotion(Entity* target) { return giveBestItemOfKind(target, "BasePotionHealth"); }
    // The bag place of the highest-level item of the entry or its descendants; slot -1 when none.
    void findBestItemOfKind(const DatabaseEntry* entry, int& group, int& slot) const;
    bool identifyAll(bool free);
    void foundUniqueItem(ItemBase* item);
    bool repairAll(bool free);
    bool repairItem(int group, int slot);

    // ---- Trading with players (PlayerTrade.cpp) ----
    // A trade runs between two players that hold each other as partner; each
    // holds the deal with its own lines on side 0. Every new offer raises the
    // version, and the deal runs once both have agreed to their current one.
    void requestTrade();
    void cancelTradeRequest();
    void rejectTrade();
    void startTrade();
    void cancelTrade(bool bothSides);
    // The player's own lines of a client's offer; false, with "$$BadTrade$$",
    // when they name what the player does not hold (nothing changes then).
    bool offerFromClient(const Array<TradeItem>& items);
    void setTradeOffer(const Array<TradeItem>& items, int side);
    void finalizeTrade(int version);
    void beginTradeWith(Player* other);
    void endTradeWith(Player* other);
    void setTradeRequester(Player* other) { tradeRequestedBy = other; }
    bool hasTradePartner() const { return tradePartner.get() != nullptr; }
    Player* getTradePartner() const;
    Player* getTradeRequester() const;
    void clearTrade();

    // ---- Vendors (PlayerVendors.cpp) ----
    Vendor* getSelectedVendor() const;
    // The selected vendor when the player trades with it (action mode 22)
    // and can reach it; null otherwise.
    Vendor* getTradingVendor() const;
    bool sellItem(int group, int slot);
    bool buyItem(int group, int slot, int wantedGroup, int wantedSlot);
    // Usable by the player and, for armour, of its best armour class or the one below.
    bool isSuitableArmor(const ItemBase* item) const;
    // A two-handed weapon and a shield: the inventory moved the other away.
    void onItemEquipped(ItemBase* placed, ItemBase* displaced) override;
    // Guard and recruit tokens leave the bags, keys the main group.
    void removeLinkedItemsFromBags();
    void removeKeysFromMain();
    static Event* throwItemEvent;

    // ---- Gates and travel (PlayerGates.cpp) ----
    void activateGate(int level);
    bool hasActivatedGate(int level) const;
    // The world the gate lists are built from: the Game's.
    static const GateSource* getGateSource();
    // The lists are made anew for the world being entered; the carried
    // states cross by gate number and teach the known gates they match.
    void carryGatesIntoWorld();
    // The level of the i-th gate of the world (levels with a gate, in
    // order); -1 when there is none or the player does not know it.
    int getKnownGateLevel(int index) const;
    bool getGatePosition(int index, Position& out) const;
    // Travel from the gate mode with a gate in reach; false when refused.
    bool gate(int index);
    bool gateTown(int index);
    bool gateToCovenant(int index);
    bool isAtGate() const;
    // The player's own pair (raid false) or the raid pair: one gate near
    // place, its partner by the covenant's gate. False when nothing was made.
    bool createGate(const Position& place, bool raid, bool fallBack);
    void onCreateGateEvent(Event* event);
    // Takes the chosen gates of that pair out of the game at once.
    void removeGates(bool raid, bool first, bool second);
    // Drops both pairs without touching the game (the world is going away).
    void forgetGates();
    Gate* getGate(bool raid, int which) const;

    // ---- Entering a world (PlayerWorld.cpp) ----
    // A character arriving in a world it has not played: risen, healed, the
    // standard effects, a full pool and the world-bound items gone.
    void prepareForWorld();
    // Every running effect ends; the effects every character carries start.
    void applyStandardEffects();
    // Into the world built around the players: world state reset, prepared,
    // and warped to the start of the town.
    void moveToNextWorld();

    // ---- Join data ----
    // The record is read and checked whole first: false, with a log line, for
    // a record that is cut, out of range or names nothing of this world, and
    // the player is then left as it was.
    bool readJoinData(PackedData& stream);
    static bool readJoinRecord(PackedData& stream, PlayerJoinData& out);
    void applyJoinRecord(PlayerJoinData& record);
    // Printable, 1 to maxNameLength characters, nothing that would end a
    // quoted line or start a text code, and nothing a file name would lose.
    static constexpr int maxNameLength = character_name::maxLength;
    static bool isAcceptableName(const String& name);
    // Sent to this player's client wherever it lies: its group, a lying soul
    // stone, its auto target and the non-player characters of its covenant.
    bool isAlwaysRelevant(Entity* entity);
    // The character sheet for the owning client, every row every time.
    void writeClientState(PackedData& stream);
    // The values writeClientState would record now, as plain words (see
    // PlayerStateSnapshot); false when the state must be recorded to be told
    // (an override animation, which writing clears, or a value that is no number).
    bool takeClientStateSnapshot(PlayerStateSnapshot& out);
    // Town talk: whose introduction the player heard, and the last line said to it.
    bool hasHeardNpcIntroduction(const Entity* npc) const;
    void setNpcIntroductionHeard(const Entity* npc);
    void forgetNpcIntroduction(const Entity* npc);
    const String& getLastNpcChat() const { return lastNpcChat; }
    void setLastNpcChat(const String& line) { lastNpcChat = line; }

    // ---- Fields ----
    Stats funStats;
    int32_t viewCentreLevel = -1;
    int32_t actionMode = 0;
    int32_t actionCovenant = -1;
    SafePtr<Entity> enemy;
    SafePtr<Entity> selectedEntity;
    SafePtr<Entity> autoTarget;
    // The basic attack asked for before the weapon's pace allowed it.
    struct PendingAttack {
        int tree = -1;
        int slot = -1;
        bool named = false;  // the request named its target
        SafePtr<Entity> target;
    };
    PendingAttack pendingAttack;
    Position targetPosition;
    BitArray visitedLevels;
    BitArray playerFlags;
    Position lastWarpPosition;
    bool awaitingWarpConfirm = false;
    LinkedList<DatabaseEntry*> spreeKills[spreeTrackers];
    LinkedList<Time> spreeTimes[spreeTrackers];
    int32_t lowestRecentHealth = 0;
    // The combat music the fighting asks for.
    DynamicMusic music;
    bool moving = false;
    bool winConfirmed = false;
    Array<SafePtr<Entity>> heardNpcIntroductions;
    String lastNpcChat;
    Timer staminaTimer;
    // The item cooldowns by ItemTimer; None is never kept.
    Timer itemTimers[5];
    uint32_t uniqueId = 0;
    bool petStance = true;
    bool freeAttack = false;
    // The gates the player has activated: one entry per gated level at the
    // world's difficulty, built from the world when first asked.
    mutable GateInfoList knownGates{false, getGateSource()};
    // The per-gate list carried from world to world (gate-number mode).
    mutable GateInfoList carriedGates{true, getGateSource()};
    // The linked pairs; the game's entity table owns the gates.
    SafePtr<Gate> playerGates[2];
    Position playerGatePosition;
    SafePtr<Gate> raidGates[2];
    Position raidGatePosition;
    static constexpr int questSlotCount = 6;
    QuestRecord quests[questSlotCount];
    // Trading with another player.
    SafePtr<Entity> tradeRequestSentTo;
    SafePtr<Entity> tradeRequestedBy;
    SafePtr<Entity> tradePartner;
    int32_t tradeOfferVersion = 0;
    int32_t tradeAgreedVersion = -1;
    TradeOffer tradeOffer;

private:
    static ClassInfo* classInfo;

    // The client state's parts that its writer and its snapshot both take.
    static constexpr int clientStateChanceCount = 9;
    void gatherClientStateChances(int32_t (&chances)[clientStateChanceCount]);
    // Where the groups the client state shows come from this round.
    struct ShownGroups {
        Vendor* vendor = nullptr;
        const InventoryBase* opened = nullptr;
        int lookedInto = -1;
    };
    ShownGroups findShownGroups();
    // The inventory group g of the client state is read from; group is g
    // on entry and the source's own group on return.
    const InventoryBase* shownGroupSource(const ShownGroups& shown, int& group);
    // Kept so that writing the state allocates nothing for the followers.
    Array<int> followerScratch;
};
