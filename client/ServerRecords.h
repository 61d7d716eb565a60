#pragma once
// The client's readers of the records a server update carries: an entity's
// state and its kind's data, the local player's state with its inventory
// and quest slots. A server update cannot be skipped in part, so each reader
// takes its record's whole field list in the server's order even where the
// client does nothing with a value yet. Every count is checked before use: a
// reader that meets an impossible one sets the stream's read error, and the
// caller drops the rest of the message.

#include <cstdint>

#include "foundation/BitArray.h"
#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/String.h"
#include "rules/GameBase.h"

class PackedData;
class PackedDataObject;

// The values of an entity record read for a default baseline (the join
// reply's); the entity table holds EntityClient replicas.
struct EntityRecord {
    int32_t entityNumber = -1;
    NetworkObjectType type = NetworkObjectType::Entity;
    int32_t entryId = -1;
    uint32_t flags = 0;
    int32_t covenantId = -1;
    Position position = Position(-1, Vector2(0.0f, 0.0f));
    Position gridPosition = Position(-1, Vector2(0.0f, 0.0f));
    int32_t model = -1;
    int32_t health = 0;
    int32_t maxHealth = 0;
    int32_t animation = 0;
    int32_t facing = 0;
    // An actor's offered quests: read only to be checked, kept for their storage.
    Array<int> offeredQuests;
};

// What the front end keeps of the local player's state; the player replica
// (PlayerClient) reads the state itself.
struct PlayerStateRecord {
    int32_t entityNumber = -1;
    String modelFile;
    String name;
    int32_t level = 0;
    int32_t money = 0;
    Position playerGate = Position(-1, Vector2(0.0f, 0.0f));
    Position raidGate = Position(-1, Vector2(0.0f, 0.0f));
    int32_t autoTarget = -1;
    int32_t itemCount = 0;
    // Read only to be checked; a record kept between updates keeps their storage.
    Array<int> followers;
    BitArray visitedLevels;
    BitArray playerFlags;
};

// The world block of the world reply, the join reply and NewWorld: what the
// client builds the same levels as the server from.
struct WorldBlockRecord {
    int32_t sizeEntryId = -1;
    uint32_t seed = 0;
    String adventureName;
    int32_t startLevelOffset = 0;
    // Not in the world reply: the join reply and NewWorld carry it.
    uint32_t secretLevelSeed = 0;
    int32_t difficulty = 0;
    int32_t contentMask = 0;
};

namespace server_records {

// Caps on counts the server sends.
inline constexpr int maxSurfaceMask = 256;
inline constexpr int maxStatusEffects = 64;
inline constexpr int maxItemModifiers = 16;
inline constexpr int maxQuestGoals = 32;
inline constexpr int maxQuestOffers = 64;
inline constexpr int maxFollowers = 64;
inline constexpr int maxLevelFlags = 4096;
inline constexpr int inventoryGroups = 36;
inline constexpr int inventorySlotsSent = 30;
inline constexpr int maxInventoryGroupSize = 1024;
inline constexpr int questSlots = 6;
inline constexpr int funStats = 33;

// Entity state, then the kind's data (chosen by the update's object type).
void readEntityState(PackedData& stream, EntityRecord& record);
void readKindData(PackedData& stream, NetworkObjectType type, EntityRecord& record);

// The local player's state; gatedLevels is the number of levels with a gate
// in this world (the same world on both sides). itemBaseline is the item
// default baseline that each inventory slot is read against.
void readPlayerState(PackedData& stream, PlayerStateRecord& record, int gatedLevels,
                     const PackedDataObject* itemBaseline);

// The world block; the world reply's form has no secret-level seed. False
// (with the stream's read error set) when the block is cut short.
enum class WorldBlockForm { WorldReply, WithSecretLevelSeed };
bool readWorldBlock(PackedData& stream, WorldBlockForm form, WorldBlockRecord& record);

// One item of an inventory slot in its network form.
void readItem(PackedData& stream);
// One quest slot in its network form.
void readQuest(PackedData& stream);

}  // namespace server_records
