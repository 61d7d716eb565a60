#pragma once
// What non-player characters say to a player: NpcChat is a database
// definition of lines for listeners of a level and reputation range;
// DynamicNpcChat is a line made during play (news, gossip) that characters of
// one NPC type may say for a limited time.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/SafePtr.h"
#include "foundation/SimpleData.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"

class NpcChat : public SimpleData {
public:
    NpcChat() = default;
    ~NpcChat() override = default;

    void load(DatabaseEntry* entry) override;

    // normalOnly asks for ordinary talk and ignores name and hash; otherwise
    // the dialog type must be name (hash first, then the name ignoring case).
    // The listener's level and reputation level must lie in the inclusive ranges.
    bool matches(bool normalOnly, const String& name, uint32_t hash, int level, int reputation) const;
    // Number of lines times ChanceEachChat: a chat with many lines is said more often.
    float getChatWeight() const;
    // A line drawn uniformly (stream 0); the empty text when there are none.
    void getRandomLine(String& out) const;

    // The weighted choice among the chats that match, in list order: r drawn
    // in [0, total weight) on stream 0, the first chat whose running sum
    // exceeds it. Null when no matching chat weighs anything.
    static NpcChat* chooseChat(const Array<NpcChat*>& chats, bool normalOnly, const String& name, uint32_t hash,
                               int level, int reputation);

    const String& getDialogType() const { return dialogType_; }
    uint32_t getDialogTypeHash() const { return dialogTypeHash_; }
    bool isNormal() const { return normal_; }
    float getMinLevel() const { return minLevel_; }
    float getMaxLevel() const { return maxLevel_; }
    float getMinReputationLevel() const { return minReputationLevel_; }
    float getMaxReputationLevel() const { return maxReputationLevel_; }
    float getDynamicChance() const { return dynamicChance_; }
    float getDynamicTimeLimit() const { return dynamicTimeLimit_; }
    float getChanceEachChat() const { return chanceEachChat_; }
    const Array<String>& getChatText() const { return chatText_; }
    bool isDynamic() const { return dynamic_; }

private:
    String dialogType_;
    uint32_t dialogTypeHash_ = 0;
    bool normal_ = false;
    float minLevel_ = 0.0f;
    float maxLevel_ = 0.0f;
    float minReputationLevel_ = 0.0f;
    float maxReputationLevel_ = 0.0f;
    float dynamicChance_ = 0.0f;
    float dynamicTimeLimit_ = 0.0f;
    float chanceEachChat_ = 0.0f;
    Array<String> chatText_;
    bool dynamic_ = false;
};

// Kept by value in the game's list. The listener is held weakly: a line meant
// for one player is sayable to nobody else, and to nobody once that player is gone.
class DynamicNpcChat {
public:
    DynamicNpcChat() = default;

    bool isActive() const { return timeLeft > 0.0f; }
    // May leave the time below zero.
    void reduceTime(float seconds) { timeLeft -= seconds; }
    // Null makes the line sayable to every listener.
    void setListener(SafeClass* entity);
    // The line has no listener or is meant for this one, suits the speaker's
    // NPC type, and does not name the speaker.
    bool canBeSaidBy(const SafeClass* listenerEntity, NpcType speakerNpcType, const String& speakerName) const;

    NpcType npcType = NpcType::None;
    String text;
    float timeLeft = 0.0f;
    SafePtr<SafeClass> listener;
    bool noListener = true;
};
