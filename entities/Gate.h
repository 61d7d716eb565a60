#pragma once
// Teleport gates of every kind: the gate of a level, linked pairs (player
// and raid gates, connecting gates, passages to secret levels), return gates
// to town, gates down a level, named gates with their destinations and
// level-offset gates. Only players travel through them.

#include <cstdint>

#include "entities/Entity.h"
#include "foundation/SafePtr.h"
#include "rules/GameBase.h"

class Player;

// What using a gate does.
namespace GateKind {
constexpr int LevelGate = 0;       // known: back to town; unknown: learnt
constexpr int PlayerPair = 1;      // near the linked gate
constexpr int ConnectingPair = 2;  // exactly onto the linked gate; escorts follow
constexpr int SecretPassage = 3;   // near the linked gate; the first use is a found secret
constexpr int ReturnGate = 4;      // back to town
constexpr int GateDown = 5;        // to a named place of the level below
constexpr int NamedGate = 6;       // to the nearest destination of the same name
constexpr int NamedDestination = 7;
constexpr int LevelOffset = 8;  // to the gate of a level a fixed number of levels away
}

class Gate : public Entity {
public:
    // Rings searched around a linked gate for a place to arrive.
    static constexpr int arrivalRings = 4;

    Gate() = default;
    ~Gate() override = default;
    // A gate of the definition and kind at place, added to the game; null
    // when the definition does not exist or no slot is free.
    static Gate* create(const String& entryName, const Position& place, int kind);
    // Two linked gates of the kind, each at a free spot near its place; the
    // entry names come from the world for the pair of levels. The second
    // gate's number + 1, or 0 when the pair could not be made.
    static int createPair(const Position& first, const Position& second, int kind);
    static Gate* cast(Entity* entity) { return kindCast<Gate>(entity); }

    // Entity operations.
    void load(DatabaseEntry* entry) override;
    void writeKindData(PackedData& stream, Entity* viewer) override;
    bool writesKindData() const override { return true; }
    void use(Entity* user) override;
    bool canPurge() const override { return false; }
    bool shouldSave() const override;
    void writeWorldData(PackedData& stream) override;
    void readWorldData(int version, PackedData& stream) override;
    static constexpr NetworkObjectType ownKind = NetworkObjectType::Gate;
    NetworkObjectType kind() const override { return ownKind; }

    // Gate operations.
    void setLinkedGate(Gate* gate) { linkedGate = gate; }
    Gate* getLinkedGate() const { return linkedGate.get(); }
    int getLevel() const { return position.level; }
    Gate* findNamedTarget(const String& targetName) const;
    // Moves the player to the destination; a level gate asks the quests first.
    // False when the player stayed.
    bool teleport(Player* player, const Position& destination);

    // Fields, in declaration order.
    int32_t gateKind = GateKind::LevelGate;
    String gateName;
    SafePtr<Gate> linkedGate;
    bool used = false;
    String soundName;
    String effectName;
    int32_t teleportLevelOffset = 0;
    DatabaseEntry* replaceWhenUsed = nullptr;

private:
    // Where the kind sends the player; false when it has no destination.
    bool findDestination(Player* player, Position& out, bool& nearLinked);
};
