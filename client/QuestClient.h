#pragma once
// The client's replica of one of the world's quests: what the game state
// sends of it, its random choices drawn again from its seed against the
// client's world and the town people the game state names. It draws nothing
// by itself; the journal and the quest offers read its texts.

#include <memory>

#include "foundation/Containers.h"
#include "quests/QuestBase.h"

class PackedData;

class QuestClient : public QuestBase {
public:
    QuestGame* getGame() const override;
    int getNpcCount() const override;
    String getNpcName(int index) const override;
    NpcType getNpcType(int index) const override;

    // Reads the quest's network record into the replica of the slot. False,
    // with the stream's read error set, for a record that cannot be a quest.
    bool readSlot(PackedData& stream, int slot);
};

using QuestClientList = Array<std::shared_ptr<QuestClient>>;
