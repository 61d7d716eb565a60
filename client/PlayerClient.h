#pragma once
// The local player's replica: the one entity the client drives as well as
// mirrors. It carries the character sheet the server sends each update
// (statistics, fun statistics, inventory, flags, gates, party, trade state),
// walks at once on the client along a path on the world's grid (the client
// update then tells the server where it stands), and keeps the ordinary
// replica of its own entity hidden, taking its appearance from it.
//
// Where its parts live: construction, the state reading and the queries
// (PlayerClient.cpp); the per-frame update, walking and the movement test
// (PlayerClientWalking.cpp); input, targets and skill use
// (PlayerClientInput.cpp); the character file, the join record, the shared
// stash and the log (PlayerClientFile.cpp).

#include <cstdint>

#include "client/EntityClient.h"
#include "client/InteractionKind.h"
#include "client/ItemClient.h"
#include "client/SkillClient.h"
#include "foundation/BitArray.h"
#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/ResourceManager.h"
#include "foundation/SafePtr.h"
#include "foundation/Stats.h"
#include "foundation/String.h"
#include "items/InventoryBase.h"
#include "items/InventoryOwner.h"
#include "items/ItemBase.h"
#include "quests/QuestBase.h"
#include "rules/GameEnums.h"
#include "world/GateInfoList.h"
#include "world/PathFinder.h"

class PackedData;
class PlayerClient;
struct ItemDescriptionFlags;

// A quick-use slot: kind 1 is a skill (tree, slot), kind 2 the empty default.
struct Info;

struct UseSlotInfo {
    int32_t kind = 2;
    int32_t values[3] = {-1, -1, -1};
};

// A fading icon beside the player.
struct UseHint {
    const void* widget = nullptr;  // the UI widget (UIWidget) whose texture is shown
    float alpha = 0.0f;
    bool rising = false;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};

// One of the player's quest slots as the server last sent it. The client
// keeps it whole so that the character file and the join record carry it;
// it draws nothing of its own, so it needs no game.
// Its texts come from the world's quest of the same id (GameClient::getQuest).
class PlayerQuest : public QuestBase {
public:
    QuestGame* getGame() const override { return nullptr; }
    int getNpcCount() const override { return 0; }
    String getNpcName(int) const override { return String(); }
    NpcType getNpcType(int) const override { return NpcType::None; }
};

struct KillData {
    int32_t archetypeId = -1;
    int32_t count = 0;
};

struct DeathData {
    int32_t archetypeId = -1;
    int32_t count = 0;
};

class PlayerClient : public EntityClient, public InventoryOwner {
public:
    static constexpr int statCount = 135;
    static constexpr int funStatCount = 33;
    static constexpr int questSlotCount = 6;
    static constexpr int itemTimerCount = 5;
    static constexpr int playerFlagCount = 80;
    static constexpr int activitySoundCount = 9;
    // The longest path the path finder can return; the buffer never grows past it.
    static constexpr int maxPathSteps = 500;
    // Caps on the server's counts.
    static constexpr int maxPartyMembers = 64;
    static constexpr int maxDiscoveredLevels = 4096;
    // The collision mask of the player's own movement.
    static constexpr int moveMask = 21;

    // The path being walked: its step count, the index of the next step and
    // the directions 0..7 of the steps.
    struct WalkPath {
        int32_t count = 0;
        int32_t next = 0;
        int32_t directions[maxPathSteps] = {};
    };

    explicit PlayerClient(bool fake = false);
    ~PlayerClient() override;

    void resetState();
    void resetForNewLevel();

    // ---- The server's state of the local player, in the server's order.
    void readClientState(PackedData& stream);
    // The entity-table replica with the player's entity number.
    EntityClient* getServerEntity() const { return serverEntity.get(); }
    void syncFromServerEntity();
    void warpTo(const Position& place);

    // ---- Per frame and walking (PlayerClientWalking.cpp)
    void think(float seconds) override;
    // The model pass, then the ground mark under the selected target.
    void renderModel() override;
    void walkTo(const Position& place);
    void walkToEntity(EntityClient* entity);
    void stopWalking();
    bool isStayStillDown() const;
    virtual bool canMoveTo(const Position& place, int mask);
    bool moveLocally(float seconds);
    void computePath(const Position& from);
    // The step from a place on the grid along the next direction; false at the path's end.
    bool nextPathStep(const Position& from);
    bool findFreeSpot();
    // Copies a path finder result; a count the buffer cannot hold is no path.
    bool setPath(const PathFinder::Path& found);
    void announceLevel();
    // The activity loop and the low-health loop (PlayerClientSounds.cpp).
    void updateSounds();
    void tryHelpPrompts();
    void addUseHint(const void* widget);
    void updateUseHints(float seconds);
    void clearUseHints(const void* widget);
    void clearAllUseHints();
    void resetUseHints();

    // ---- EntityBase's questions
    void setPosition(const Position& value) override;
    float getMoveSpeed() const override;
    Stats* getStats() override { return &stats; }
    int getStat(CharacterStat stat) override { return stats.getStat(int(stat)); }
    bool canAnimate() const override;
    void playIdleAnimation() override;
    void setDatabaseIndex(int index) override;
    LinkedList<StatusEffectClient*>& getStatusEffects() override;
    void addCollidingEntities(CollisionMap& map, float width, float height, int mask) const override;

    // ---- InventoryOwner's questions
    const Stats* getStats() const override { return &stats; }
    bool isCursed() const override { return getPlayerFlag(67); }
    bool isPrimaDonnaMode() const override { return getPlayerFlag(77); }
    bool meetsItemRequirement(ItemRequirementType type) const override;
    InventoryBase* getInventory() const override { return inventory; }
    bool hasOwnCovenantNpcSelected() const override;

    // ---- Queries
    bool getPlayerFlag(int flag) const { return playerFlags.test(flag); }
    bool hasPlayerFlag68() const { return getPlayerFlag(68); }
    bool isUnluckyMode() const { return getPlayerFlag(70); }
    bool isPovertyMode() const { return getPlayerFlag(71); }
    bool isFragileMode() const { return getPlayerFlag(73); }
    bool isClumsyMode() const { return getPlayerFlag(74); }
    bool isHardcoreMode() const { return getPlayerFlag(65); }
    bool isLonerChallengeMode() const { return getPlayerFlag(66); }
    bool isEgoMode() const { return getPlayerFlag(69); }
    bool isHonorableDeathMode() const { return getPlayerFlag(72); }
    bool isLostMode() const { return getPlayerFlag(75); }
    bool isSemiHardcoreMode() const { return getPlayerFlag(76); }
    bool isOnlyHopeMode() const { return getPlayerFlag(78); }
    bool isHungerMode() const { return getPlayerFlag(79); }
    bool isHelpTopicSeen(int index) const { return helpTopicsSeen.test(index); }
    bool hasRangedWeapon() const;
    void startItemTimer(int index, float seconds);
    float getItemTimerLeft(int index) const;
    int getGroupSize(int group) const;
    int getGroupWorth(int group) const;
    int getInventoryWorth() const;
    int getEquipmentWorth() const;
    // What the player wears where the item would go, described for a tooltip's
    // second box; nothing for an item that is not worn.
    void getItemComparisonText(const ItemBase* item, const ItemDescriptionFlags& flags, String& text) const;
    bool hasGate(int level) const;
    int getNumGates() const { return knownGates.count(); }
    const GateInfo& getGateInfo(int index) const { return knownGates.get(index); }
    // One entry per known gate, in list order: its name (marked when a quest
    // the player holds lies on its level), its index as the value, its state.
    void getGateList(Array<Info>& list) const;
    void updateGates();
    bool hasTradeRequest() const { return tradeRequesterEntnum != -1; }
    bool isTradeChangedMarked() const { return tradeChangedTime > 0.0f; }
    bool hasPet() const;
    bool isPartyMember(const EntityBase* entity) const;
    int getPartyMemberEntnum(int slot) const;
    void setPartyMembers(const Array<int>& members);
    void recordGlobalStats() const;
    void setTradeRequester(int number);
    void setTradePartner(int number);
    bool isFakePlayer() const { return fakePlayer; }
    // A help topic the state asks to show (without its menu).
    void requestHelpTopic(const String& topic);

    // ---- The quest slots (GameClientQuests.cpp)
    int getNumQuests() const;
    bool isQuestSlotUsed(int slot) const;
    // The world's quest id held in the slot; -1 for an empty slot or one outside 0..5.
    int getQuestSlotId(int slot) const;
    // The slot holding the quest of the id; -1 when none.
    int findQuestSlot(int id) const;
    bool hasQuest(int id) const { return findQuestSlot(id) != -1; }
    // Some quest the player holds and has not finished lies on the level.
    bool hasQuestOnLevel(int levelId) const;
    // The texts of the world's quest in the slot; empty for an empty slot.
    String getQuestSlotText(int slot, bool shortForm) const;
    String getQuestSlotStatusText(int slot) const;
    // One of the quests the player holds is finished.
    bool hasFinishedQuest() const;
    // The running quest with the least time left to its deadline: the player's
    // own first, then the world's important ones; null when none has a limit.
    QuestClient* getMostUrgentQuest() const;
    // The player has solved the quest before on this difficulty and may pass it by.
    bool canSkipQuest(int id) const;
    // The frame step of the quests the player holds: announcements and progress.
    void updateQuests();

    // ---- The character file, the join record, the shared stash and the log (PlayerClientFile.cpp)
    static constexpr int characterFileVersion = 101;
    // The inventory groups the shared stash keeps.
    static constexpr int firstSharedStashGroup = 27;
    static constexpr int lastSharedStashGroup = 35;
    // More kill or death records than there are database entries is a damaged file.
    static constexpr int maxKillRecords = 65536;
    // chars/<name>.chr, with the characters a path gives meaning to removed.
    static String getCharacterFileName(const String& name);
    static String getSharedStashFileName();
    // The journal's file: chars/Logs/<player>-<town>-<seed>.txt, cleaned the same way.
    String getLogFileName() const;
    // Saves the character under the name; nothing without the entity replica
    // or over a file this run refused to read.
    bool saveCharacter(const String& name);
    // False when the file is missing, newer than this program or damaged; a
    // damaged file leaves the player holding what was read before the damage.
    // Without full only the part up to the player flags is read.
    bool loadCharacter(const String& name, bool applyPosition, bool full);
    // The character file's stream, and its reading (the version's own layout).
    void writeCharacterFile(PackedData& stream, const String& name);
    bool readCharacterFile(PackedData& stream, const String& fileName, bool applyPosition, bool full);
    // The join record: a character loaded from its file, or a new one.
    void writeCharacterData(PackedData& stream, int sizeId, uint32_t seed);
    void writeNewCharacterData(PackedData& stream);
    void rebuildPartyRecruitSlots();
    void saveCharacterUseSlots(PackedData& stream) const;
    bool readCharacterUseSlots(PackedData& stream, int version);
    bool loadSharedStash();
    bool saveSharedStash();
    // Appends the journal to the log file and empties it; kept when the file cannot be opened.
    bool writeLog();

    // ---- Kills and deaths, the journal, help topics and the item set (PlayerClientRecords.cpp)
    void addKill(int entryId);
    void addDeath(int entryId);
    int getKillIndex(int id) const;
    int getDeathIndex(int id) const;
    // 0 when the entry or its record is not found.
    int getKillCount(const String& entryName) const;
    int getDeathCount(const String& entryName) const;
    void addJournalEntry(const String& text);
    // Shows a topic's button once per character; a seen topic passes on to its follow-up.
    void showHelpTopic(const String& name, bool openMenu);
    void markHelpTopicSeen(int index);
    void markAllHelpTopicsSeen();
    void resetHelpTopics();
    // "PlayerTitle" of the level, its rank and the class, then the status of the highest flag.
    String getPlayerTitle() const;
    String getNameWithTitle() const;
    // The texts of the game modes the character plays in, long or short; nothing without one.
    void appendGameModeText(bool longForm, bool parenthesised, String& out) const;
    String getGameModeText(bool longForm) const;
    // The interface's current topic again (a new game starts with it).
    void showCurrentHelpTopic();
    // The topics a replica raises the first time the client has it.
    void onEntitySeen(const EntityClient* entity);
    void switchItemSet();
    // The repair costs of the items in the equipment slots.
    int getEquipmentRepairCost() const;
    // A trade between two players: each queues its request for the server.
    void requestTrade();
    void cancelTradeRequest();
    void finalizeTrade();
    void withdrawTradeAgreement();

    // ---- Fields, public as the front end, the client game and the menus read them.
    Stats stats;
    InventoryClient* inventory = nullptr;  // owned
    Stats funStats;
    Position pathGoal = Position(-1, Vector2(0.0f, 0.0f));
    Position walkDestination = Position(-1, Vector2(0.0f, 0.0f));
    bool walking = false;
    bool needsPath = false;
    bool atStep = true;
    Position stepTarget = Position(-1, Vector2(0.0f, 0.0f));
    int32_t stepDirection = 0;
    bool movingToStep = false;
    SafePtr<EntityClient> followEntity;
    WalkPath path;
    SafePtr<EntityClient> selectedTarget;
    SafePtr<EntityClient> hoverTarget;
    int32_t actionMode = Interaction::None;  // an Interaction kind
    int32_t lastTargetEntnum = -1;
    int32_t tradeRequesterEntnum = -1;
    int32_t tradePartnerEntnum = -1;
    int32_t tradeVersion = 0;
    float tradeChangedTime = 0.0f;
    int32_t agreedTradeVersion = -1;
    int32_t partnerAgreedTradeVersion = -1;
    bool tradeRequestSent = false;
    SafePtr<EntityClient> serverEntity;
    Array<int> partyMembers;
    Array<int> partyRecruitSlots;
    bool loadedFromFile = false;
    bool buttonHeld = false;
    int32_t heldAction = 6;  // 0 left-button skill, 1 right-button skill, 6 walking
    bool heldOnTarget = false;
    Array<UseSlotInfo> useSlots;
    // The player's skills, each with its reuse timer and use request.
    SkillListClient skillList;
    ResourceHandle selectionShader;
    int32_t worldSizeId = -1;
    uint32_t worldSeed = 0;
    Position playerGate = Position(-1, Vector2(0.0f, 0.0f));
    Position raidGate = Position(-1, Vector2(0.0f, 0.0f));
    PlayerQuest questSlots[questSlotCount];
    String levelName;
    Timer itemTimers[itemTimerCount];
    int32_t timerTypeSound = 0;
    ResourceHandle activitySounds[activitySoundCount];
    int32_t lastTickSecond = -1;
    ResourceHandle lowHealthSound;
    bool lowHealthSoundOn = false;
    BitArray helpTopicsSeen;
    GateInfoList knownGates;
    GateInfoList knownGateSlots = GateInfoList(true);
    GateInfoList savedKnownGates;
    GateInfoList savedKnownGateSlots = GateInfoList(true);
    BitArray discoveredLevels;
    // What the last update's list is read into; swapped in only when it is good.
    BitArray discoveredLevelsRead;
    bool relationsViewOpen = false;
    int32_t comparisonRecruit = -1;
    int32_t guardCompareSlot = 0;
    int32_t relicCompareSlot = 0;
    int32_t autoSkillTree = -1;
    int32_t autoSkillSlot = -1;
    int32_t weaponSet = 0;
    BitArray playerFlags;
    int32_t comparedItemType = 0;
    Array<UseHint> useHints;
    bool moved = false;
    bool fakePlayer = false;
    Array<KillData> kills;
    Array<DeathData> deaths;
    bool stayStillToggled = false;
    bool sharedStashLoadTried = false;
    // A file this run could not read (newer or damaged) is kept: nothing is saved over it.
    bool characterFileRefused = false;
    // What the refusal said, for the screen as well as the log.
    String characterFileRefusal;
    // The covenant name the character file held (covenants only); the
    // character list shows it after the character's name.
    String fileCovenantName;
    bool sharedStashRefused = false;
    // The name the character file gave; a loaded character joins with it.
    String characterName;
    Array<String> journal;
    uint32_t characterSeed = 0;
    bool petStance = true;
    // The player's name as the server sends it.
    String playerName;
    // The model name of the last update, read into the same storage each
    // time: a path is too long to fit in a string without an allocation.
    String serverModelName;
    // The last music the server chose for the player (index, time).
    int32_t musicIndex = -1;
    float musicTime = 0.0f;

    // Input, targets and skill use: see PlayerClientInput.cpp
    // (this block belongs to the input side; its members go here)
    static constexpr int heldLeftSkill = 0;
    static constexpr int heldRightSkill = 1;
    static constexpr int heldWalk = 6;
    static constexpr int skillTrees = 3;
    static constexpr int skillSlots = 20;
    // More quick-use slots than any bar shows; a slot number from a menu or a file stops here.
    static constexpr int maxUseSlots = 256;
    // The answers of the client's skill check that the input acts on.
    static constexpr int useCheckPassed = 0;
    static constexpr int useCheckOutOfRange = 12;

    // Clicks and keys.
    bool handleMouseButton(int button, bool down, int x, int y);
    static bool handleMouseHook(int button, bool down, int x, int y);
    bool handleKey(int key, bool down, bool repeat);
    void beginTargetPick(int action, bool onTarget);
    void releaseHeldButton();
    // The per-frame steps of a held button and of a pending auto skill.
    void updateHeldButton();
    void updateHoverTarget();
    void updatePendingAutoSkill();

    // Skills, from the class's trees and the learnt levels of the statistics.
    const class SkillDefinition* getSkill(int tree, int slot) const;
    int getSkillLevel(int tree, int slot) const;
    bool hasSkill(int tree, int slot) const;
    bool hasPowerForSkill(int tree, int slot) const;
    bool hasDeadBodySkill() const;
    void getLeftClickSkill(int& tree, int& slot) const;
    bool useSkillOn(int tree, int slot, EntityClient* target, bool force, bool fromHelp);
    void requestUseSkill(int tree, int slot, EntityClient* target);
    void setSkillTimer(int tree, int slot, bool used);
    bool isSkillUsePending(int tree, int slot) const;
    bool canStartAttack() const;
    // What the client can tell before asking the server: 0 passes, 12 out of range.
    int checkSkillUse(const SkillDefinition& skill, int level, const EntityClient* target) const;
    // A target the player may attack, for the shared skill test.
    bool canAttack(const EntityBase* target) const override;
    bool isSkillTargetInRange(const SkillDefinition& skill, const EntityClient* target) const;

    // Targets.
    void setSelectedTarget(EntityClient* entity, bool clearMode);
    int getSelectedEntnum(bool allowLast) const;
    EntityClient* getTargetEntity(bool allowLast) const;
    EntityClient* getPickIgnoreEntity();
    bool hasEnemyTarget() const;
    EntityClient* findNearestEnemy(bool includeInanimate) const;
    bool isInReach() const;
    void interactWith(EntityClient* entity, bool fromHelp);
    // Changes the action mode: the menus of the mode left close, those of the new one open.
    void doInteraction(int kind, bool force);
    bool selectNextTarget(bool rangeTest, float maxDistance, bool visibleOnly);
    bool selectPrevTarget(bool rangeTest, float maxDistance, bool visibleOnly);
    bool selectNextAlly();
    int getActionMode() const;
    int getSentTargetEntnum() const;
    // What the player can do with an entity (EntityClient::getInteractionType); None without one.
    static int getInteractionKind(const EntityClient* entity, bool full, bool allowHelpUse);
    // Hostile to the local player (the interaction test asks whether it would be attacked).
    static bool isEnemy(const EntityClient* entity, bool interactionTest);
    static bool isFriendly(const EntityClient* entity);

    // Quick-use slots.
    void getUseSlotInfo(int slot, int& kind, int& a, int& b, int& c);
    void setUseSlotInfo(int slot, int kind, int a, int b, int c);
    int getNumUseSlots() const { return useSlots.count(); }

    // The skill list set to the class's trees and the learnt levels, and its timers run.
    void updateSkills(float seconds);
    // What the usable skills (learnt, their weapon in hand) add per point of an attribute to a stat.
    float getStatChangePerAttribute(int stat, int attribute) const;
    // The first skill of the trees that asks for the statistic and whose need
    // at its level is not met: its level and the points still missing.
    const SkillDefinition* findSkillRequiringStat(int stat, int& level, int& missing) const;
    // The replica of a skill of the trees; none for an empty place.
    const SkillClient* getSkillReplica(int tree, int slot) const { return skillList.findSkill(tree, slot); }
    // End of input, targets and skill use.

private:
    void stopPath() { path.count = 0, path.next = 0; }
    // The menus, help topics and requests of an action mode, as it is left and entered.
    void leaveInteraction(int kind);
    void enterInteraction(int kind);
};
