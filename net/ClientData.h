#pragma once
// The game server's record of one connected client: where it is, its player,
// how far the handshake has gone, and what the server must still get across
// to it (reliable lines, removals, sounds) with the state each replicated
// object was last sent in.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "entities/PlayerStateSnapshot.h"
#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/ResourceManager.h"
#include "foundation/SafePtr.h"
#include "foundation/String.h"
#include "net/FragmentBuffer.h"
#include "net/NetworkSystem.h"
#include "rules/GameBase.h"

class Entity;
class PackedData;
class PackedDataObject;
class Player;
class PlayerCovenant;

enum class ClientState : int32_t {
    None = 0,       // made, not yet accepted
    Connected = 1,  // Connect accepted; no player
    WorldSent = 2,  // WorldReply sent
    Joined = 3,     // player made, JoinReply sent
    InGame = 4,     // the client entered the game; server updates flow
};

// A reliable line for the client, stamped with the client's server packet
// number when it was queued.
struct SavedCommand {
    String text;
    int32_t number = 0;
};

// An entity the client must forget, stamped like a command.
struct SavedEntityToDelete {
    int32_t entityNumber = -1;
    int32_t number = 0;
};

// A sound for the next update: sent once, never repeated.
struct ServerSound {
    ResourceHandle sound;
    int32_t entityNumber = -1;
    Position position = Position(-1, Vector2(0.0f, 0.0f));
    float value = 0.0f;
    float radius = 0.0f;
};

class ClientData {
public:
    // The keep-alive period and the silences after which a client is dropped.
    static constexpr float keepAliveSeconds = 10.0f;
    static constexpr float timeoutSeconds = 60.0f;
    static constexpr float worldRequestTimeoutSeconds = 90.0f;
    // A remote connection that has not asked for the world by then is
    // dropped; its packets do not hold it open.
    static constexpr float pendingTimeoutSeconds = 5.0f;
    // Data-rate limits in bytes per second, and the rate of the first packets.
    static constexpr int minDataRate = 1000;
    static constexpr int maxDataRate = 100000;
    static constexpr int startDataRate = 2000;
    // The acknowledgement up to which the start rate holds.
    static constexpr int startAcknowledgements = 4;
    // Bytes of the datagram's own headers counted with every packet.
    static constexpr int packetOverheadBytes = 28;
    static constexpr float minSendInterval = 0.05f;
    // Longest name a peer may carry.
    static constexpr int maxNameLength = 32;

    ClientData();
    ~ClientData();
    ClientData(const ClientData&) = delete;
    ClientData& operator=(const ClientData&) = delete;

    // The send timer after a packet of that many bytes (see the data-rate rule).
    void scheduleNextSend(int bytes, int serverMaxDataRate);

    // A received acknowledgement: every line and removal it covers is done.
    void acknowledge(int32_t ack);
    void queueCommand(const String& text);
    // The command block: any, count, then number and text of each queued line.
    void writeCommands(PackedData& stream) const;

    // Delta objects by (kind, index); index -1 for the single objects.
    // find answers the stored object, else the game's default of the kind.
    const PackedDataObject* findBaseline(NetworkObjectType type, int index) const;
    // The client's own stored object of the pair; null when it has none.
    // An entity's object in the table is found inline.
    const PackedDataObject* findOwnBaseline(NetworkObjectType type, int index) const
    {
        if (index >= 0 && index < entityObjects.count()) {
            const KeptObject& kept = entityObjects[size_t(index)];
            if (kept.object && kept.type == type)
                return kept.object;
            if (otherEntityObjects == 0)
                return nullptr;
        }
        return findOtherBaseline(type, index);
    }
    // Keeps the object (owned from here; null keeps an empty one) in place of
    // the stored one of the pair.
    void storeBaseline(NetworkObjectType type, int index, PackedDataObject* object);
    // The same, handing the replaced object back to the caller; null when
    // there was none or when others still hold it (see PackedDataObject::addHolder).
    PackedDataObject* replaceBaseline(NetworkObjectType type, int index, PackedDataObject* object);
    // Kind Entity matches any stored object of that index (index not -1).
    void removeBaseline(NetworkObjectType type, int index);
    void clearBaselines();
    int getBaselineCount() const { return entityObjectCount + int(otherObjects.size()); }
    bool hasBaselineForIndex(int index) const;
    // Every stored entity object whose number is not in the send list is
    // deleted, and a removal is queued for it. distinct: the list names no
    // number twice (a built send list), so a list holding every stored
    // object is told by a count, without marking its numbers. keptListed:
    // that count, of the list's numbers holding an object in the table, when
    // the list's maker counted them as it went; -1 to count here.
    void pruneEntities(const Array<Entity*>& sendList, bool distinct = false, int keptListed = -1);
    // The kept objects of the table by entity number (see below), for a
    // caller asking many numbers in a loop.
    struct KeptObject {
        NetworkObjectType type = NetworkObjectType::Entity;
        PackedDataObject* object = nullptr;
    };
    const KeptObject* keptTable() const { return entityObjects.data(); }
    size_t keptTableSize() const { return entityObjects.size(); }
    void queueRemoval(int entityNumber);
    // An entity sent while its removal waits for the client: the removal is
    // stamped with this packet, so it stays until the client has an update
    // holding both it and the whole record after it. False when none waits.
    bool renewRemoval(int entityNumber);

    Player* getPlayer() const;
    // The player's covenant while the game's list still holds it at its
    // index; null when none (or once a reset has let go of it).
    PlayerCovenant* getCovenant() const;
    bool isLocal() const;

    // How far the client's lines have run when a packet held more than the
    // server runs at once: of the lines numbered partialNumber, the first
    // partialRan ran (-1: every line up to lastClientCommandRun ran).
    struct CommandProgress {
        int32_t partialNumber = -1;
        int partialRan = 0;
    };
    // The client packet number to acknowledge: the last one received, kept
    // below any line that has not run so the client sends it again.
    int32_t getAcknowledgementToSend() const;

    // The last update round in which an entity's shared record was found
    // unchanged against the kept object, with the acknowledgement then; any
    // store or removal at that number forgets it. Kept apart from the rest
    // of the number's check (SharedCheck) in a table of small entries, as
    // confirmSteady asks it of most entities in view every update.
    struct SteadyCheck {
        const PackedDataObject* kept = nullptr;
        uint32_t round = 0;
        int32_t acknowledged = 0;
    };
    SteadyCheck& steadyCheckFor(int entityNumber)
    {
        if (entityNumber >= 0 && entityNumber < steadyChecks.count())
            return steadyChecks[size_t(entityNumber)];
        growSharedChecks(entityNumber);
        return steadyChecks[size_t(entityNumber)];
    }
    // What the kept object of a number was written from; forgotten with the
    // number's SteadyCheck.
    struct SharedCheck {
        // The version of the server's shared record the kept object was
        // written from (0: unknown), so that clients holding the same values
        // can share one encoding of the next record.
        const PackedDataObject* written = nullptr;
        uint64_t recordVersion = 0;
        // The newest stamp of a value of that object waiting for its
        // acknowledgement (PackedDataObject::newestResendStamp).
        int32_t newestStamp = -1;
    };
    // Asked for each entity of every update: the usual case stays inline.
    SharedCheck& sharedCheckFor(int entityNumber)
    {
        if (entityNumber >= 0 && entityNumber < sharedChecks.count())
            return sharedChecks[size_t(entityNumber)];
        return growSharedChecks(entityNumber);
    }
    void forgetSharedCheck(int index);
    // The steady entities' loop of an update asks this of most entities in
    // view: whether the client's object of the number in the table is the
    // one found unchanged in the round before, at an acknowledgement no later
    // than this one; if so it is found unchanged again this round. False
    // leaves the entity to the full check.
    bool confirmSteady(int index, NetworkObjectType type, uint32_t round, int32_t acknowledged)
    {
        if (unsigned(index) >= unsigned(steadyRange))
            return false;
        const KeptObject& kept = entityObjects[size_t(index)];
        SteadyCheck& check = steadyChecks[size_t(index)];
        if (!kept.object || kept.object != check.kept || kept.type != type || check.round + 1 != round ||
            acknowledged < check.acknowledged)
            return false;
        check.round = round;
        return true;
    }

    // A single object (the player list, the player's state) recorded the
    // same as one found unchanged against the kept object is unchanged again
    // while that kept object stays and the acknowledgement has not gone back:
    // the record is compared with that earlier record, a plain comparison of
    // two records, rather than with the kept object change by change.
    struct KeptRecordCheck {
        // The record found unchanged, owned; null when none.
        std::unique_ptr<PackedDataObject> record;
        // Null whenever the kind's kept object is replaced or removed, so
        // that a new object at an old one's address is never taken for it.
        const PackedDataObject* kept = nullptr;
        int32_t acknowledged = 0;
    };
    // The check of a single object's kind; null for the other kinds.
    KeptRecordCheck* keptRecordCheckFor(NetworkObjectType type);

    // One line of the player list as the server writes it for this client.
    struct PlayerListLine {
        int32_t number = -1;
        String name;
        Position place;
        int32_t health = 0;
        int32_t maxHealth = 0;
        int32_t level = 0;
        int32_t skillTree1 = 0;
        int32_t skillTree2 = 0;
    };
    // The adventure's name and lines the player list's kept record check
    // holds the record of (valid while that check's kept object stays), so
    // that the same lines are told unchanged without being recorded.
    String playerListAdventure;
    Array<PlayerListLine> playerListLines;
    // The same for the player's state: the snapshot of the values its kept
    // record check's record was made from, valid while that record is
    // playerStateSnapshotOf and its kept object stays; and the snapshot of
    // this round, whose storage serves again.
    PlayerStateSnapshot playerStateSnapshot;
    PlayerStateSnapshot playerStateScratch;
    const PackedDataObject* playerStateSnapshotOf = nullptr;

    // The kept entity objects are stamped with the server's update stamps
    // rather than this client's packet numbers, so that clients sent the same
    // values in one round can hold one object. Each update built for the
    // client notes its packet number with its stamp (stamps grow with the
    // packet numbers and no two packets share one).
    void noteUpdateStamp(int32_t packetNumber, int32_t stamp);
    // The stamp of the newest noted packet the client has acknowledged: a
    // value stamped later waits for its acknowledgement. -1 when none is
    // known, so that every stamped value counts as waiting.
    int32_t getAcknowledgedStamp() const;
    // The stamp of the last update built for the client; -1 before the first.
    int32_t getLastUpdateStamp() const;
    // How many packets' stamps are remembered.
    static constexpr int rememberedStamps = 512;
    // The kept game state object last written by the server, with its
    // newest stamp waiting for an acknowledgement (see SharedCheck).
    const PackedDataObject* gameStateWritten = nullptr;
    int32_t gameStateNewest = -1;

    NetworkAddress address{};
    SafePtr<Entity> player;
    // The client's player covenant, made at Join. The game's covenant list owns
    // it: leaving marks it destroyed and the list deletes it at the next reset.
    PlayerCovenant* covenant = nullptr;
    FragmentBuffer fragments;
    Array<ServerSound> pendingSounds;
    String name;
    int32_t dataRate = 0;
    bool lowBandwidth = false;
    int32_t serverPacketNumber = 0;
    int32_t lastClientPacketNumber = -1;
    int32_t lastClientCommandRun = -1;
    CommandProgress commandProgress;
    int32_t lastAcknowledgement = -1;
    Array<SavedCommand> commands;
    // The texts of acknowledged lines, kept for their storage: a line queued
    // later is written into one (at most maxSpareCommandTexts kept).
    static constexpr int maxSpareCommandTexts = 32;
    Array<String> spareCommandTexts;
    Array<SavedEntityToDelete> pendingRemovals;
    float keepAliveTimer = keepAliveSeconds;
    float timeoutTimer = timeoutSeconds;
    ClientState state = ClientState::None;
    float sendTimer = 0.0f;
    uint32_t connectionValue = 0;
    // Set by the first WorldRequest: until then the connection is pending.
    bool askedForWorld = false;

private:
    SharedCheck& growSharedChecks(int entityNumber);
    // Whether a list naming no number twice holds the number of every stored
    // entity object, so that pruning it would remove nothing.
    bool listsEveryKeptEntity(const Array<Entity*>& sendList, int keptListed) const;
    const PackedDataObject* findOtherBaseline(NetworkObjectType type, int index) const;
    // The stored place of the pair; null when there is none.
    PackedDataObject** findSlot(NetworkObjectType type, int index);

    // The kept objects, owned. An entity number's object sits in the table by
    // number, as a number is held by one kind at a time; every other pair
    // (the single objects, and a second kind at a number) in the map, keyed
    // by (kind, index). otherEntityObjects counts the map's pairs of numbers
    // the table covers: while it is 0 the map holds no entity of the table.
    Array<KeptObject> entityObjects;
    int entityObjectCount = 0;
    std::map<std::pair<int, int>, PackedDataObject*> otherObjects;
    int otherEntityObjects = 0;
    // Both by number, grown together.
    Array<SharedCheck> sharedChecks;
    Array<SteadyCheck> steadyChecks;
    // The numbers both entityObjects and steadyChecks cover, kept as either
    // table grows or empties: confirmSteady asks it of most entities in view.
    int steadyRange = 0;
    void noteTableSizes() { steadyRange = std::min(entityObjects.count(), steadyChecks.count()); }
    KeptRecordCheck playerListCheck;
    KeptRecordCheck playerStateCheck;
    // Forgets the kept object of the kind's check (a single object's index is -1).
    void forgetKeptRecordCheck(NetworkObjectType type, int index);
    // The last rememberedStamps (packet number, stamp) pairs, oldest first
    // from stampStart, as a ring.
    Array<std::pair<int32_t, int32_t>> updateStamps;
    int stampStart = 0;
    // The numbers of the send list being pruned against: marked with the stamp.
    Array<uint32_t> listedMarks;
    uint32_t listedStamp = 0;
};

// A name from a peer made safe to stand in quoted lines and translations:
// printable characters only, without quotes, backslashes, text codes and
// placeholder markers, at most maxNameLength long; "Player" when nothing is left.
String cleanPeerName(const String& name);
