#pragma once
// The client's replica of one of the world's quests: what the game state
// sends of it, its random choices drawn again from its seed against the
// client's world and the town people the game state names. The journal and
// the quest offers read its texts; for a quest the player holds it announces
// completion, failure and progress once each.

#include <memory>

#include "foundation/Containers.h"
#include "quests/QuestBase.h"

class PackedData;

class QuestClient : public QuestBase {
public:
    void reset() override;
    void start(bool restoring, QuestBase* parent, Entity* firstSubject, Entity* secondSubject) override;
    QuestGame* getGame() const override;
    int getNpcCount() const override;
    String getNpcName(int index) const override;
    NpcType getNpcType(int index) const override;

    // Reads the quest's network record into the replica of the slot. False,
    // with the stream's read error set, for a record that cannot be a quest.
    bool readSlot(PackedData& stream, int slot);
    // Back to what a new replica holds, keeping only its storage: a kept
    // replica read after this is worked out from its record alone.
    void forget();

    // Each update brings a new replica; the same quest keeps what was announced of it.
    void keepAnnouncementsOf(const QuestClient& previous);

    // Once a frame for each quest the local player holds.
    void update();
    void announceCompleted();
    void announceFailed();

    bool announced = false;
    int32_t lastProgress = -1;

private:
    bool isAboutTownPerson() const;
    int getShownProgress() const;
    bool finishesTutorial() const;
};

using QuestClientList = Array<std::shared_ptr<QuestClient>>;
