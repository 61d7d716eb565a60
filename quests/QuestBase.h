#pragma once
// The state of one quest that the server and the client share: its
// definition, level, seed, goals, progress, rewards, place and times. A
// quest's random choices are not stored: they are drawn again, in a fixed
// order, from random stream 3 seeded with the quest's own seed, so every copy
// of a quest (server, client, a player's copy, a loaded save) computes the same
// text variant, counts, rewards, cost and deadline. The record therefore
// carries only identity and progress.
//
// Where the steps live: QuestBase.cpp (life cycle, draws, progress, queries),
// QuestBaseRecord.cpp (the file and network record), QuestTexts.cpp (titles,
// progress and failure lines, names and dialogue keys).

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/String.h"
#include "platform/TimerSystem.h"

class DatabaseEntry;
class Entity;
class MonsterType;
class PackedData;
class QuestDefinition;
enum class NpcType : int;
enum class QuestType : int;

enum class QuestFailReason : int {
    None,
    GiverKilled,
    NpcDied,
    NpcGaveUp,
    EnemyObjective,
    NpcSolved,
    CovenantSolved,
    PlayerKilled,
    NpcRenegade,
};
inline constexpr int questFailReasonCount = 9;

struct QuestGoal {
    int32_t count = 0;
    int32_t targetCount = 0;
    MonsterType* monsterType = nullptr;
    int32_t rarity = 0;  // the MonsterRarity whose experience multiplier the reward uses
};

// What a quest asks of the game that holds it (the server's game or the
// client's replica): the world's levels and the game's difficulty.
class QuestGame {
public:
    virtual ~QuestGame() = default;
    // False until the world's levels exist.
    virtual bool isWorldBuilt() const = 0;
    virtual int getLevelCount() const = 0;
    // The id of the level picked for the difficulty at the fraction; -1 when none.
    virtual int pickLevelForDifficulty(int difficulty, float fraction, bool skipDungeons) const = 0;
    virtual bool isDungeonLevel(int levelId) const = 0;
    // The id of the level holding the area entry; -1 when none.
    virtual int findLevelOfAreaEntry(const DatabaseEntry* area) const = 0;
    virtual String getLevelName(int levelId) const = 0;
    // The surface level above a dungeon level; -1 when none.
    virtual int getSurfaceLevelAbove(int levelId) const = 0;
    // The game's difficulty, a CovenantDifficultyLevel.
    virtual int getDifficultyLevel() const = 0;
    // A short money text (a dialogue question names a price).
    virtual String formatMoney(int amount) const = 0;
};

class QuestBase {
public:
    // A record never carries more goals than this.
    static constexpr int maxGoals = 64;
    // The record form written now; files from before it read as their version says.
    static constexpr int recordVersion = 101;

    QuestBase();
    QuestBase(const QuestBase&) = delete;
    QuestBase& operator=(const QuestBase&) = delete;
    virtual ~QuestBase();

    // Virtual operations: the server's Quest and the client's replica fill them in.
    virtual void reset() {}
    virtual void start(bool restoring, QuestBase* parent, Entity* firstSubject, Entity* secondSubject);
    virtual bool canAddToProgress() { return true; }
    virtual void complete();
    virtual void fail(bool obsolete);
    // Null when the quest is held by no game.
    virtual QuestGame* getGame() const = 0;
    virtual bool isTarget(NpcType npcType, Entity* entity, Entity* player) const;
    virtual int getNpcCount() const = 0;
    virtual String getNpcName(int index) const = 0;
    virtual NpcType getNpcType(int index) const = 0;

    // Life cycle.
    void clear();
    bool set(int level, uint32_t seed, DatabaseEntry* entry, const Time& startTime, int count);
    void initialise(bool keepTarget);
    void computeGoals();
    void create(int level, uint32_t seed, DatabaseEntry* entry, const Time& startTime, int count, QuestBase* parent);
    void createAbout(int level, uint32_t seed, DatabaseEntry* entry, const Time& startTime, Entity* firstSubject,
                     Entity* secondSubject);
    void copyFrom(const QuestBase* other);

    // The record (QuestBaseRecord.cpp). read is true when the quest was rebuilt.
    // A record is refused (false, the stream's read error set) when its goal
    // count is negative, above maxGoals or longer than the bytes left; a record
    // naming a definition the rules do not know is read to its end and leaves
    // an empty slot.
    void write(PackedData& stream, bool toFile) const;
    bool read(PackedData& stream, bool recompute, bool fromFile, int fileVersion);

    // Queries.
    bool isValid() const { return level != -1; }
    bool isComplete() const;
    bool hasProgress() const;
    float getSecondsLeft(const Time& now) const;
    int getLevelId(bool force = false);
    int getSecondLevelId(bool force = false);
    bool isOnLevel(int levelIndex);
    MonsterType* getGoalMonsterType(int index) const;
    int getMinLevel() const;
    int getMaxLevel() const;
    int getMoneyReward() const { return moneyReward; }
    int getScore() const;
    int getReputationReward(int playerLevel) const;
    int getSolvedBit(int base) const;
    bool hasSolvedBit() const;
    bool isBoss() const;
    DatabaseEntry* getEntry() const;
    int getDefinitionId() const;
    int getDefaultLevelIndex() const { return 0; }
    bool isWaitOver(float seconds, const Time& now) const;
    bool isQuestItemEntry(const DatabaseEntry* entry) const;
    bool wantsItemOfMonsterType(const MonsterType* kind) const;
    float getMonsterRarityMultiplier(int levelIndex, const MonsterType* type);
    const String& getTextTemplate() const;
    const String& getTitleTemplate() const;
    QuestType getType() const { return QuestType(type); }
    // The range the definition's counts give for this quest's level.
    void getCountRange(int& min, int& max) const;

    // Changes.
    void addProgress(int n);
    bool addKill(const MonsterType* killed, int levelId);
    void mergeProgress(const QuestBase* other);
    void setMonsterType(MonsterType* value) { monsterType = value; }
    void seedNameRandom() const;

    // Texts (QuestTexts.cpp): strings of translation placeholders and colour
    // codes, translated where they are shown.
    String getTitle(bool shortForm, int& playerLevelId, bool emptySlot, bool showLevel);
    String getProgressText(bool full);
    String getFailureText() const;
    String getGoalLine(const QuestGoal& goal) const;
    String getMonsterName(bool coloured, bool addition, int goalIndex, bool plural, int count) const;
    String getItemName(int count) const;
    String getSecondItemName() const;
    String getNpcNameText(int index);
    String getNpcTitle(int index) const;
    String getLevelText(bool plain, bool second);
    String getPronoun(int index, bool male) const;
    String getQuestionText();
    String getAnswerText(int index);
    String getAnnounceKey(const QuestBase* previous) const;
    // The quest log's long text for a reader of the player level at the game
    // time now: title, the template filled by type, then time left, place,
    // level, progress, whom to return to, reward and fail conditions.
    String getDescription(int playerLevel, const Time& now);
    // The NPC record's name and type; none outside the game's NPC list.
    String getNpcNameAt(int index) const;
    NpcType getNpcTypeAt(int index) const;

    const QuestDefinition* definition = nullptr;
    Array<QuestGoal> goals;
    int32_t level = -1;
    uint32_t seed = 0;
    int32_t type = 0;
    int32_t id = 0;
    int32_t subjectIndex = 0;
    int32_t textIndex = -1;
    bool cancelled = false;
    int32_t count = 0;
    int32_t targetCount = 0;
    bool abandonable = true;
    MonsterType* monsterType = nullptr;
    DatabaseEntry* itemEntry = nullptr;
    DatabaseEntry* secondEntry = nullptr;
    int32_t xpReward = 0;
    int32_t moneyReward = 0;
    int32_t cost = 0;
    float levelFraction = 0.0f;
    int32_t levelId = -1;
    int32_t secondLevelId = -1;
    uint32_t npcNameSeed = 0;
    uint32_t secondNpcNameSeed = 0;
    String npcName;
    String secondNpcName;
    bool npcMale = false;
    bool secondNpcMale = false;
    int32_t recruitLevel = 0;
    bool failed = false;
    int32_t failReason = 0;
    bool obsolete = false;
    Time startTime;
    Time deadline;
    bool needsRefresh = false;
    bool idle = false;

private:
    String getKillSentence() const;
    String getDescriptionBody(const String& textTemplate);
    String getDescriptionSections(int playerLevel, const Time& now);
    String getRewardLine(int playerLevel) const;
    void computeLevelIds();
    void computeRewards(int rarity);
    void addReward(int n, int rarity);
    void applyDungeonRule();
};
