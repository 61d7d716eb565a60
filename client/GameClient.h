#pragma once
// The client's mirror of the server's game: the table of 1500 entity
// replicas by entity number, the game state's values (clock, covenant
// count, NPCs, quest slots, prices, weather, world modifiers, lighting) and
// the 16 default baselines the join reply carries. It reads its part of
// every server update: the game state, the removed entities and each
// changed entity (GameClient.cpp).

#include <cstdint>
#include <memory>

#include "client/ClientCommands.h"
#include "client/CovenantClient.h"
#include "client/QuestClient.h"
#include "client/ServerRecords.h"
#include "client/WeatherClient.h"
#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"
#include "foundation/Stats.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"
#include "platform/TimerSystem.h"
#include "rules/CharacterName.h"
#include "rules/GameBase.h"
#include "rules/GameEnums.h"

class DatabaseEntry;
class EntityClient;
struct DamageEvent;
struct PlacedDamageText;
class PlayerClient;
class UnlockClient;
class UserProfile;
struct Info;
class PackedData;
class PackedDataObject;

// The game state part of a server update as read, before it is applied.
struct GameStateRecord {
    Time clock;
    int32_t covenantDifficulty = 0;
    bool adventureWon = false;
    bool adventureLost = false;
    int32_t covenantCount = 0;
    Array<CovenantStateRecord> covenants;
    float timeOfDay = 12.0f;
    int32_t day = 0;
    Array<int32_t> npcTypes;
    Array<String> npcNames;
    int32_t questCount = 0;
    // One replica per slot of the world's quest list; null for an empty slot.
    QuestClientList quests;
    float foodPriceMult = 1.0f;
    float drinkPriceMult = 1.0f;
    float itemPriceMult = 1.0f;
    float weatherIntensity = 0.0f;
    Vector2 wind;
    Array<int> worldModifiers;
    bool alliedVictory = false;
    bool confirmWin = false;
    float worldLighting = 1.0f;
    float entityLighting = 1.0f;
};

// One hero of the hardcore list and its score.
struct PlayerTextSort {
    String text;
    float score = 0.0f;
};

class GameClient final : public GameBase {
public:
    static constexpr int maxEntities = 1500;
    static constexpr int gameSoundCount = 16;
    // Caps on the server's list counts.
    static constexpr int maxCovenants = 32;
    static constexpr int maxNpcs = 256;
    // The world's quest list reuses its slots; it never holds more quests than entities.
    static constexpr int maxQuests = 1500;
    static constexpr int maxWorldModifiers = 64;

    static void create();
    static void destroy();
    static GameClient* instance() { return instance_; }

    GameClient();
    ~GameClient();
    GameClient(const GameClient&) = delete;
    GameClient& operator=(const GameClient&) = delete;

    // ---- State
    void reset();
    void resetForMenus() { reset(); }
    void resetForNewWorld();
    void loadGameSystem();

    // ---- Baselines: the 16 defaults of the join reply, by object type.
    PackedDataObject* getBaseline(NetworkObjectType type) override;
    // False (and a log line) when the defaults could not be read whole.
    bool buildBaselines(PackedData& packet);

    // ---- Server updates. Each returns false when the message must be
    // dropped from here on (its read error is then set).
    bool readUpdate(PackedData& packet);
    // Reads the game part of an update (state, removals, entity records) on
    // the stream without applying any of it, to its end; false when the real
    // read would be refused. The stream is left after the entity records.
    bool checkUpdate(PackedData& probe) const;
    // Applied only when read whole.
    void readGameState(PackedData& packet);
    // How a quest replica the record kept from its last read is read again:
    // in place, what its record did not change left as worked out (the probe,
    // whose replicas no one sees), or afresh, as a new replica would be.
    enum class QuestReading : uint8_t { InPlace, Afresh };
    static void readGameStateRecord(PackedData& packet, GameStateRecord& record, QuestReading reading);
    void applyGameState(const GameStateRecord& record);
    bool readRemovedEntities(PackedData& packet);
    // 1 when an entity was read, 0 at the end mark, -1 on a refused record.
    int readEntityUpdate(PackedData& packet);
    void onFirstUpdate();

    // ---- Queries
    EntityClient* getEntity(int number) const;
    int getEntityCount() const;
    const Time& getGameTime() const { return gameTime; }
    float getGameTimeStep() const { return gameTimeStep; }
    float getTimeOfDay() const { return timeOfDay; }
    const Color& getAmbientColor() const { return ambientColor; }
    // Moves the ambient colour towards target over fadeTime seconds; it jumps
    // when either this or the last fade time is not above 0.
    void fadeAmbientColor(const Color& target, float fadeTime, float seconds);
    int getCovenantCount() const { return covenantCount; }
    // Covenant replicas: the one at an index, made on request; null outside the list.
    CovenantClient* getCovenant(int index, bool create);
    bool isFirstUpdateDone() const { return firstUpdateDone; }
    bool isAdventureWon() const { return adventureWon; }
    bool isAdventureLost() const { return adventureLost; }
    const Array<String>& getNpcNames() const { return npcNames; }
    const Array<int32_t>& getNpcTypes() const { return npcTypes; }
    const Array<int>& getWorldModifiers() const { return worldModifiers; }

    // ---- The world's quests (GameClientQuests.cpp)
    // Null outside the list or for an empty slot.
    QuestClient* getQuest(int slot) const;
    int getQuestSlotCount() const { return quests.count(); }
    // The title line of the quest in the slot; empty for no valid quest.
    String getQuestText(int slot, bool shortForm) const;
    // The quest's description for the local player; empty for no valid quest or no player.
    String getQuestStatusText(int slot) const;
    // The covenant whose members have killed the most outside it (the earlier
    // of equals), the local player's own covenant left out; null for none.
    CovenantClient* getLeadingKillCovenant() const;
    // The quests the selected character offers that the local player does not hold.
    static void getAvailableQuestsList(Array<Info>& list);
    // The player covenant's recruit that stands for the entity, else the
    // recruit on offer when it does; null without either. The selected one
    // is the local player's selected target's.
    static RecruitClient* getRecruitForEntity(const EntityClient* entity);
    static RecruitClient* getSelectedRecruit();
    // A running quest of a kind that threatens the town exists: TownAttack with
    // townAttack, Siege with siege, Assassin, RenegadeAttack or MonsterScout with
    // attackers. An idle wave quest never counts; with skipQuiet a Quiet one neither.
    bool hasQuestOfKinds(bool townAttack, bool siege, bool attackers, bool skipQuiet) const;
    int getLastEntityType() const { return lastEntityType; }
    int getUpdatesApplied() const { return updatesApplied; }
    const String& getThemeMusicName() const { return themeMusicName; }

    // ---- Music (GameClientMusic.cpp)
    // The level music the server announces in the local player's state.
    void playLevelMusic(int entryId, float volume);
    // Every frame: the menu's music, the theme, the announced or the level's music.
    void updateMusic();
    const String& getCurrentMusicName() const { return currentMusicName; }
    const String& getLevelMusicName() const { return levelMusicName; }
    float getLevelMusicVolume() const { return levelMusicVolume; }
    float getMusicFadeTime() const { return musicFadeTime; }

    // ---- Weather (client/WeatherClient.cpp): the rain and snow effects and the graphics ask these.
    float getWeatherIntensity() const { return weather ? weather->getIntensity() : 0.0f; }
    Vector2 getWeatherWind() const { return weather ? weather->getWindVector() : Vector2(); }
    WeatherClient* getWeather() const { return weather.get(); }

    // ---- Commands, notifications and requests (ClientCommands.cpp, ClientRequests.cpp)
    ClientGameHooks& hooks() { return gameHooks; }
    // Points the hooks of the replicas that exist at them.
    void installReplicaHooks();
    void bindUserVariable(const String& name, const String& defaultText);
    bool hasLocalPlayer() const;
    // The local player's entity number (-1 without one) and its record.
    int getLocalPlayerEntnum() const;
    // One of the 16 "GameSystem" sounds; -1 outside.
    const ResourceHandle& getGameSound(int index) const;
    EntityClient* getLocalPlayer() const;
    // False while the local player has no place.
    bool getLocalPlayerPlace(Position& place, Position& gridPlace) const;
    // Hands a request line to the front end's queue.
    void queueRequest(const String& line) const;
    int getSelectedCovenant() const { return selectedCovenant; }
    void setSelectedCovenant(int index) { selectedCovenant = index; }
    void beginThrow(int group, int item);
    void beginFill(int group, int item);
    void requestThrow(const Position& place);
    void requestFill(const Vector2& screenPoint);
    void setRepairItemMode(bool on);
    bool isRepairItemMode() const { return repairItemMode; }
    // A throw or fill waiting for its target; cancelling drops it unsent.
    bool isThrowPending() const { return throwPending; }
    bool isFillPending() const { return fillPending; }
    void cancelThrow() { throwPending = false; }
    void cancelFill() { fillPending = false; }
    void setAdventureWonHere() { adventureWon = wonLostThisUpdate = true; }
    void setAdventureLostHere() { adventureLost = wonLostThisUpdate = true; }

    // ---- The current trade (TradeClient.cpp). Side 0 is what the player gives,
    // 1 what the other party gives, 2 what binds both; the other party is the
    // selected covenant, or the partner of a trade between two players.
    const Array<ClientTradeItem>& getTradeItems() const { return tradeItems; }
    void clearTradeItems() { tradeItems.clear(); }
    // An amount (influence, money, crystals) replaces the side's earlier one;
    // the trade then goes to the other covenant for rating.
    void addTradeItem(int side, int type, int value);
    // "offer" with the kind, the selected covenant and every item.
    void sendOffer(int kind);
    // A value of -1 matches any value.
    bool isInOffer(int side, int type, int value) const;
    // What a side holds: the player's (0) or the selected covenant's; 0 without it.
    int getTradeMoney(int side);
    int getTradeInfluence(int side);
    int getTradeCrystals(int side);
    // False (nothing sent) for an index outside the trade or an item of side 1.
    bool removeTradeItem(int index);
    void clearTradeOurSide();
    // A covenant's suggested trade replaces the current one as it stands.
    void replaceTradeItems(const Array<ClientTradeItem>& items) { tradeItems = items; }
    // The partner's side of a trade between two players; nothing is sent.
    void setPartnerTradeItems(const Array<ClientTradeItem>& items);
    // The covenant in the last slot of the list, which stands for the player's own.
    CovenantClient* getLastCovenant();
    // The selected covenant's replica; null when none is selected or held.
    CovenantClient* getSelectedCovenantReplica();

    // ---- Diplomacy (DiplomacyClient.cpp)
    static void getTreatyInfo(CovenantTreaty treaty, Info& info);
    static void getTradeRouteInfo(int size, Info& info);
    // That covenant's answer, in its mood towards the player's covenant, becomes
    // the diplomacy response; nothing for a covenant the client does not hold.
    void showDiplomacyText(int response, int covenant);
    void clearDiplomacyResponse() { diplomacyResponse.clear(); }

    // ---- Queries and the visibility grids (ClientGameQueries.cpp)
    bool usesLineOfSight() const;
    void setLineOfSightOff(bool off) { lineOfSightOff = off; }
    void onSightBlockerChanged(const EntityClient* entity);
    void updateVisibilityGrids();
    void buildVisibilityGrids(const Position& centre, Array<bool>& strict, Array<bool>& lenient);
    bool testVisibilityGrid(const Position& position, const Array<bool>& grid, const Position& centre) const;
    bool isPositionVisible(const Position& position) const;
    float getVisibility(const Position& position, bool lenient) const;
    const Position& getGridCentre() const { return gridCentre; }
    int getVisibilityBuilds() const { return visibilityBuilds; }
    // Indices 0..12 of the game sounds; owner -1 is the local player.
    void playGameSound(int index, int owner, int soundId);
    void showCenterMessage(const String& text, bool silent);
    void showHelpTopic(const String& topic);
    bool colorCodesEquipment() const;
    bool drawsHelmet(const EntityClient* entity) const;

    // ---- The frame, messages and game flow (GameClientFlow.cpp)
    void update(float seconds);
    // With a player covenant, at most every 30 seconds: a message when the
    // covenant leading in influence or in strength has changed.
    void announceLeadingCovenants();
    // A covenant's coloured name and short name; empty outside the list.
    String getCovenantName(int index);
    String getCovenantShortName(int index);
    // Live covenants other than the given one (compared by index) in alliance
    // with it; live ones other than it (all live ones for null); eliminated
    // ones other than it.
    int countAllies(CovenantBase* covenant);
    int countOtherCovenants(const CovenantBase* covenant);
    int countEliminatedCovenants(const CovenantBase* covenant);
    // The covenant slots ranked by influence or by strength, largest first
    // (the earlier of equals first); a missing replica ranks with 0.
    Array<int> rankCovenantsByInfluence();
    Array<int> rankCovenantsByStrength();
    // The head of a ranking, -1 when the list is empty; a slot's place (0
    // first), -1 outside the list.
    int getTopCovenantIndex();
    int getTopInfluenceCovenantIndex();
    int getCovenantAtStrengthRank(int rank);
    int getStrengthRank(int index);
    int getInfluenceRank(int index);
    void addMessage(int type, const String& text, bool silent, bool journal);
    void playDialogueVoice(const String& text);
    // The database key of a text's recorded voice.
    static String dialogueVoiceKey(const String& text);
    void startShake(float strength, float seconds);
    float getShakeStrength() const { return shakeStrength; }
    const Vector3& getShakeOffset() const { return shakeOffset; }
    void setAlliedVictory(bool on);
    void setConfirmWin(bool on);
    bool isConfirmWinShown() const { return confirmWinShown; }
    void showWinGame();
    void showLoseGame();
    void setNpcChatText(const String& text) { npcChatText = text; }
    const String& getNpcChatText() const { return npcChatText; }
    void setWonGameText(const String& text) { wonGameText = text; }
    const String& getWonGameText() const { return wonGameText; }
    const String& getLostGameText() const { return lostGameText; }
    bool isLostMenuShown() const { return lossHandled; }
    const String& getDiplomacyResponse() const { return diplomacyResponse; }
    int getDialogueVoiceOwner() const { return dialogueVoiceOwner; }
    void stopDialogueVoice();
    const Timer& getAutoSaveTimer() const { return autoSaveTimer; }
    int getAutoSaves() const { return autoSaves; }

    // ---- The character screens and the new-world screen (GameClientCharacters.cpp)
    static constexpr int maxCharacterNameLength = character_name::maxLength;
    // The server's rule for a joining name; a name it refuses is not created.
    static bool isAcceptableCharacterName(const String& name);
    static bool verifyCharName();
    static bool verifyClass();
    static bool skillTreesUseItemRequirement(const Array<DatabaseEntry*>& trees, const String& requirement);
    static void updateNewCharacterPreview(const String& baseClass, const String& gender);
    static void getClassList(Array<Info>& list, bool official, bool unofficial, bool includeSpecial, bool checkUnlocks);
    static DatabaseEntry* pickRandomOfficialClass(bool checkUnlocks, bool officialOnly);
    static void pickRandomHybrid();
    static void randomPlayerName();
    static void randomPlayerOptions();
    static void setParsedCharacterLevel(const PlayerClient* character);
    static void updateParsedCharacterVars(const PlayerClient* character);
    static void parseCharacter();
    static void updateParsedCharacter();
    static void deleteCharacter();
    static void getAvailableCharacters(Array<Info>& list);
    static void getAvailableWorldSizes(Array<Info>& list);
    static void getAvailablePaceWorldModifiers(Array<Info>& list);
    static void getAvailableNpcPaceWorldModifiers(Array<Info>& list);
    static void getNumCovenantOptions(Array<Info>& list);
    static String newWorldLine();
    static void startNewWorld();
    static void updateStory(const String& userVar, const String& storyUserVar);

    // ---- Titles, monster ranks, saved monsters and the hardcore heroes (GameClientTitles.cpp)
    // Both append to text.
    static void getEntityTitle(const EntityClient* entity, String& text, bool withName, bool withTitle);
    static void getMonsterRankText(MonsterRarity rarity, const String& name, bool noRank, String& text, bool withName,
                                   bool withRank, int level);
    static String getSavedMonsterText(int entryId, int packed, bool atLevel);
    // The list of the saved hardcore and semi-hardcore characters, best score first.
    static String getSavedCharacterText(int maxCount);
    static String getHeroText(const String& name, const PlayerClient& hero, float& score);
    static float heroScore(const PlayerClient& hero, String& text);

    // ---- The user profile and the unlocks (GameClientRecords.cpp)
    // Null while no profile is current; newUser and loadUser make none current.
    UserProfile* getUserProfile() const { return userProfile.get(); }
    String getUserName() const;
    void setUserProfile(std::unique_ptr<UserProfile> profile);
    // deleteUser: the named profile's file goes, and the current profile with it when it is that one.
    void deleteUser(const String& name);
    void recordAdventureWin();
    void checkUnlocks();
    void getUnlockText(const String& name, bool noTitle, String& text) const;
    // The Adventure entries kept by the flags, in database order: the entry's Name shown, its name kept.
    static void getAdventureNames(Array<Info>& list, bool official, bool unofficial, bool checkUnlocks);
    // A resource kept loaded for the rest of the run (the effect files' check).
    void holdResource(ResourceHandle&& handle) { heldResources.push_back(std::move(handle)); }
    int getHeldResourceCount() const { return heldResources.count(); }
    const Array<UnlockClient*>& getUnlocks() const { return unlockClients; }

    // ---- Floating texts (kept here, GameClient.cpp; used in EntityClientUpdate.cpp)
    // The entries replicas have spent, kept with their texts' storage for the
    // next ones (at most maxSpentDamageTexts), and the list each replica's
    // texts are placed in for drawing, lent to one replica at a time. The
    // spares are stocked in full with the client game, so that the first
    // crowd of texts to float at once takes no storage in its frame.
    static constexpr size_t maxSpentDamageTexts = 64;
    // Room a text's storage takes once a text outgrows it: enough for the
    // longer texts that follow, so it grows once rather than with each.
    static constexpr size_t damageTextRoom = 64;
    LinkedList<DamageEvent>& getSpentDamageTexts();
    Array<PlacedDamageText>& getPlacedDamageTexts();

private:
    void resetFlow();
    std::unique_ptr<UserProfile> userProfile;
    struct FloatingTexts;
    std::unique_ptr<FloatingTexts> floatingTexts;
    Array<UnlockClient*> unlockClients;  // owned

    ClientGameHooks gameHooks;
    int selectedCovenant = -1;
    Array<ClientTradeItem> tradeItems;
    bool repairItemMode = false;
    bool throwPending = false;
    int throwGroup = 0;
    int throwItem = 0;
    bool fillPending = false;
    int fillGroup = 0;
    int fillItem = 0;
    // Visibility: the current pair (strict, lenient) around gridCentre and
    // the previous pair around previousGridCentre; a set cell is in shadow.
    Array<bool> strictGrid;
    Array<bool> lenientGrid;
    Array<bool> previousStrictGrid;
    Array<bool> previousLenientGrid;
    Position gridCentre;
    Position previousGridCentre;
    bool sightChanged = false;
    bool lineOfSightOff = false;
    int visibilityBuilds = 0;
    // Game flow.
    Timer leaderTimer;
    Timer autoSaveTimer;
    Timer townAttackTimer;
    int autoSaves = 0;
    bool winHandled = false;
    bool lossHandled = false;
    bool alliedVictoryShown = false;
    bool confirmWinShown = false;
    String npcChatText;
    String wonGameText;
    String lostGameText;
    String diplomacyResponse;
    int dialogueVoiceOwner = -1;
    float shakeStrength = 0.0f;
    float shakeDecrease = 0.0f;
    Vector3 shakeOffset;
    UserVarHandle autoSaveTimeVar;
    UserVarHandle drawPlayerHelmetVar;
    UserVarHandle colorCodeEquipmentVar;
    UserVarHandle canShakeScreenVar;

    void deleteBaselines();

    // What checkUpdate and readGameState read into, kept between updates so
    // that reading a server update allocates nothing once the storage has
    // grown to the largest update seen. By entity number: whether this update
    // removed or read the entity, and the record it read (null in the plain
    // form). Spare objects are emptied records ready to read into again; there
    // are never more of them than entities in one update.
    enum class ProbeMark : uint8_t { Untouched, Removed, Read };
    struct UpdateProbe {
        Array<ProbeMark> marks;
        Array<PackedDataObject*> records;
        Array<int> touched;
        Array<PackedDataObject*> spare;
        GameStateRecord state;
        EntityRecord entity;
    };
    mutable UpdateProbe probe_;
    GameStateRecord readState_;
    // The list an update replaces, held while the update is applied.
    QuestClientList replacedQuests_;
    void clearProbe() const;
    void deleteProbe();

    static GameClient* instance_;

    Array<EntityClient*> entities;  // owned replicas by entity number
    int32_t covenantCount = 0;
    Array<CovenantClient*> covenants;  // owned replicas by covenant index
    Time gameTime;
    float gameTimeStep = 1.0f;
    bool firstUpdateDone = false;
    ResourceHandle gameSounds[gameSoundCount];
    // The sound bank of each level met, and the one whose base sound plays (GameClientSounds.cpp).
    Array<ResourceHandle> levelSoundBanks;
    Array<ResourceHandle> heldResources;
    String baseSoundBank;
    void updateLevelSoundBank(float seconds);
    void releaseLevelSoundBanks();
    float timeOfDay = 12.0f;
    Array<int32_t> npcTypes;
    Array<String> npcNames;
    int32_t questCount = 0;
    QuestClientList quests;
    bool adventureWon = false;
    bool adventureLost = false;
    bool wonLostThisUpdate = false;
    String themeMusicName;
    float musicFadeTime = 0.0f;
    String currentMusicName;
    ResourceHandle currentMusic;
    int32_t levelMusicId = -1;
    float levelMusicVolume = 1.0f;
    String levelMusicName;
    std::unique_ptr<WeatherClient> weather;
    void createWeather();
    Array<PackedDataObject*> baselines;
    int32_t lastEntityType = 16;
    Array<int> worldModifiers;
    float worldLighting = 1.0f;
    float entityLighting = 1.0f;
    // The ambient light as shown, fading towards the level's colour.
    Color ambientColor = Color(1.0f, 1.0f, 1.0f);
    float ambientFadeTime = 0.0f;
    void updateAmbientLight(float seconds);
    int updatesApplied = 0;
};
