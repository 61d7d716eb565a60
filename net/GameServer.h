#pragma once
// The game server: serves the world simulation (Game) to its clients, the
// local player's own client in every game and remote clients in a
// multiplayer one. It owns the server endpoint and one ClientData per client,
// runs the handshake (GameServer.cpp), runs the world in fixed 50 ms ticks
// and keeps every client's copy of it current (GameServerReplication.cpp;
// which entities each client is sent, GameServerSendList.cpp), and holds its
// own console commands and settings (GameServerCommands.cpp).
//
// The Game reaches its clients through this server as its ServerOutbox.
//
// Trust: everything in a packet comes from a peer. Lines from clients run
// with the remote origin (never substituted, only the commands a client may
// send), newWorld and kick run only for the host's own (local) client, a
// client's input moves only its own player to finite places on existing
// levels, names are cleaned, and a broken packet costs its sender that
// packet, never the server or another client.

#include <cstdint>
#include <memory>

#include "entities/Entity.h"
#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"
#include "game/GameLinks.h"
#include "net/ClientData.h"
#include "net/NetworkMessageType.h"
#include "net/NetworkSystem.h"

class Entity;
class PackedData;
class Player;
class Sentient;

// What the top-level start command hands the server for a new world.
struct AdventureSettings {
    bool load = false;
    int covenantStartingLevel = 1;
    int covenantDifficulty = 1;
    int worldDifficulty = 0;
    int numCovenants = 0;
    String adventureName;
    String worldFileName;
    int monsterStartingLevel = 1;
};

class GameServer : public ServerOutbox {
public:
    static constexpr uint32_t tickMs = 50;
    // At most five ticks a frame: what a slow frame cuts off is lost.
    static constexpr uint32_t maxBudgetMs = 250;
    static constexpr int defaultServerPort = 26504;
    // Caps on what a packet may ask the server to read.
    static constexpr int maxCommandsPerPacket = 256;
    static constexpr int maxCommandLength = 1024;
    // A Connect from an address that has not proved itself is answered with a
    // cookie (a keyed hash of its address, port and the time step), which the
    // peer sends back in its next Connect; nothing is kept for it meanwhile.
    // A cookie holds for its step and the next.
    static constexpr float cookieStepSeconds = 5.0f;
    // Connections of one host that have not yet asked for the world.
    static constexpr int maxPendingPerHost = 2;

    static void create();
    static void destroy();
    static GameServer* instance() { return instance_; }

    GameServer();
    ~GameServer() override;
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // ---- Connections and the handshake (GameServer.cpp) ----
    // Opens the server endpoint in the asked mode; false (with a log line)
    // when its socket cannot be opened.
    bool startNetwork(bool multiplayer);
    // False when the endpoint could not be opened; no world is started then.
    bool startGame(const AdventureSettings& settings, bool multiplayer);
    // The difficulty of level 0 of the running world; -1 when none runs.
    int getListedWorldValue() const;
    void stop();
    void disconnect();
    bool isRunning() const { return running; }
    bool isNetworkStarted() const { return networkStarted; }
    bool isMultiplayer() const override { return multiplayer; }
    void readPackets();
    void handlePacket(PackedData& packet, const NetworkAddress& sender);
    // Whether a message of the type is taken from that sender: its address
    // is local, it has a record (null: none) in the given state, and whether
    // a world runs.
    static bool isMessageAllowed(int type, bool fromLocal, const ClientData* client, bool running);
    int getPlayerCount() const;
    int getMaxPlayers();
    bool hasPassword() const;
    bool checkPassword(const String& text) const;
    int getLocalPlayerIndex() const override;
    // Lets the player's client go: told to disconnect, dropped at the next time-out check.
    void releasePlayerClient(Entity* player) override;
    String getPlayerName(const Entity* player) const;
    ClientData* findClientByAddress(const NetworkAddress& address) const;
    ClientData* findClientByName(const String& name) const;
    ClientData* findClientByPlayer(const Entity* player) const;
    // The name itself, else with 2..99 appended; no client's name may equal
    // it ignoring case. When every one is taken the name stays as it is.
    String makeUniqueName(const String& name) const;
    // The cookie the address must send back now.
    uint32_t makeConnectCookie(const NetworkAddress& address) const { return makeConnectCookie(address, cookieStep()); }
    bool isConnectCookieValid(const NetworkAddress& address, uint32_t cookie) const;
    // Connections of the address's host that have not asked for the world yet.
    int countPendingClients(const NetworkAddress& address) const;
    void sendConnectInvite(const NetworkAddress& address);
    void sendConnectionMessage(ClientData* client, NetworkMessageType type);
    // Restarts the keep-alive, scrambles and cuts as the envelope says, sends.
    void sendToClient(ClientData* client, PackedData& stream);
    void removeClientPlayer(ClientData* client);
    void dropClient(ClientData* client);
    void checkClientTimeouts(float elapsedSeconds);
    bool saveGame(const String& name);
    const Array<ClientData*>& getClients() const { return clients; }
    const NetworkSocket& getSocket() const { return socket; }

    // ---- Ticks and replication (GameServerReplication.cpp) ----
    void update(uint32_t elapsedMs, bool clientPaused);
    void runTicks(float elapsedSeconds);
    void endFrame();
    void sendUpdates(float elapsedSeconds);
    void sendUpdate(ClientData* client, Player* player, float elapsedSeconds);
    // One ServerUpdate for the client into the stream (without sending it),
    // its objects kept as the client's delta objects.
    void buildServerUpdate(ClientData* client, Player* player, PackedData& stream);
    // The updates of one round are built from one state of the world: while
    // a round is open, an entity that writes the same state for several
    // viewers is recorded once, and each client's update compares that record
    // with the client's kept object. Nothing may change the world between
    // begin and end.
    void beginUpdateRound();
    void endUpdateRound();
    // Shared records kept from an earlier round that differed from the entity
    // recorded anew: debug builds record every kept entity again to check.
    int getStaleRecordCount() const { return staleRecords; }
    // Encodings shared between clients, or objects taken as unchanged, that
    // differed from the client's own (checked in debug builds).
    int getSharedEncodingMismatchCount() const { return sharedMismatches; }
    // The player list's lines for the client: every player's, the client's
    // own without its place; and the list's record of them.
    void gatherPlayerList(const ClientData* client, Array<ClientData::PlayerListLine>& lines) const;
    void writePlayerList(const Array<ClientData::PlayerListLine>& lines, PackedData& stream) const;
    // ---- Send lists (GameServerSendList.cpp) ----
    // What the client is sent this update, in entity-number order: the
    // entities in view with what each brings along. keptListed, when given:
    // how many listed numbers hold an object the client keeps in its table
    // (see ClientData::pruneEntities), or -1 when the list was not counted.
    void buildSendList(ClientData* client, Player* player, Array<Entity*>& list, int* keptListed = nullptr);
    // The numbers of the entities of the list last built, one beside each,
    // so that a caller going through the list need not read the entities
    // for them; valid until the next list is built.
    const int* getListedNumbers() const { return listedNumbers.data(); }
    // Lists that passed over an entity in view (checked in debug builds
    // against a list that asks of every entity).
    int getSendListMismatchCount() const { return sendListMismatches; }
    void addEntityToSendList(Entity* entity, Array<Entity*>& list);
    bool isEntityInView(ClientData* client, Player* player, Entity* entity);
    // ---- The clients' packets and the Game's outbox (GameServerReplication.cpp) ----
    void readClientUpdate(ClientData* client, PackedData& stream);
    void handleClientCommands(ClientData* client, PackedData& stream);
    void readCommands(ClientData* client, Player* player, PackedData& stream);
    void sendSoundNames(ClientData* client);
    // The world's fields of the join reply and of NewWorld, one layout for both.
    void writeWorldDescription(PackedData& stream) const;
    uint32_t getTickCount() const { return tickCount; }
    uint32_t getAccumulatorMs() const { return accumulatorMs; }
    uint32_t getBudgetMs() const { return budgetMs; }
    uint32_t getSimulatedMs() const { return simulatedMs; }
    const Array<String>& getSoundNames() const { return soundNames; }

    // The Game's outbox.
    void sendCommandToPlayer(Entity* player, const String& line) override;
    void sendCommandToAll(const String& line) override;
    void removeEntityFromClients(int entityNumber) override;
    void playSound(const String& name, int entityNumber, const Position& position, float radius, int value,
                   Entity* onlyPlayer) override;
    int registerResourceName(const String& fileName) override;
    String getResourceName(int handle) const override;

    // ---- Commands and settings (GameServerCommands.cpp) ----
    void registerCommands();
    bool isPaused();
    void newWorld(int startLevel, int difficulty, int worldDifficulty, int numCovenants, int monsterStartLevel);
    void sendNewWorld();
    int getServerMaxDataRate() const;
    // Runs one of the server's own commands from a client line; false when
    // the line names none of them.
    bool runServerCommand(const String& line, ClientData* client, Player* player);

    // What a send list's scan of the view box finds of a candidate: in the
    // box on the viewer's level, on another level (asked again), reached
    // from afar (a candidate that may be seen from afar, or the viewer's
    // target or group), and whether it is for one player or optional at low
    // bandwidth (asked of each viewer).
    static constexpr uint32_t inBoxView = 1;
    static constexpr uint32_t otherLevelView = 2;
    static constexpr uint32_t reachedView = 4;
    static constexpr uint32_t askedView = 8;

private:
    void addClient(ClientData* client);
    void deleteAllClients();
    void handleInfoQuery(PackedData& stream, const NetworkAddress& sender, int requestBytes, const ClientData* client);
    void handleConnect(PackedData& stream, const NetworkAddress& sender, ClientData* client, int requestBytes);
    // An answer to a sender with no record that is not local goes out only
    // when it is no larger than what it answers, so a forged sender address
    // never makes the server an amplifier.
    void sendReply(const NetworkAddress& to, PackedData& reply, int requestBytes, const ClientData* client);
    uint32_t makeConnectCookie(const NetworkAddress& address, int64_t step) const;
    int64_t cookieStep() const { return int64_t(connectClockSeconds / double(cookieStepSeconds)); }
    void handleWorldRequest(ClientData* client);
    void handleJoin(ClientData* client, PackedData& stream);
    void writeWorldBlock(PackedData& stream) const;
    // The player list as the client holds it, or its changes.
    void writePlayerListFor(ClientData* client, PackedData& stream);
    // The lines gathered for the update being built, kept for their storage.
    Array<ClientData::PlayerListLine> playerListScratch;
    void writeEntity(ClientData* client, Player* player, PackedData& stream, Entity* entity);
    // Keeps the stream's object as the client's object of the pair.
    void keepSentObject(ClientData* client, PackedData& stream, NetworkObjectType type, int index);
    // The entity's state as written for viewers like this one, recorded once
    // per round; null outside a round or when the viewer sees a state of its own.
    // steady tells whether it is the same record as the last round's; type is
    // the entity's kind, asked once by the caller.
    const PackedDataObject* findCommonRecord(Entity* entity, NetworkObjectType type, Player* viewer, bool& steady);
    void writeSounds(ClientData* client, PackedData& stream);
    void applyClientPlaces(ClientData* client, Player* player, const Position& place, const Position& grid);

    static GameServer* instance_;

    bool running = false;
    uint32_t simulatedMs = 0;
    float simulatedSeconds = 0.0f;
    uint32_t budgetMs = 0;
    uint32_t accumulatorMs = 0;
    uint32_t tickLengthMs = tickMs;
    NetworkSocket socket;
    Array<ClientData*> clients;
    Array<String> soundNames;
    // One reference per named resource, so that its index stays its own.
    Array<ResourceHandle> soundHandles;
    Array<Entity*> sendList;
    // An entity out of the view box is in view only through a rule that
    // reaches from afar (maySendFromAfar, for every viewer, marked once a
    // round; the viewer's own target and group, marked for each list): the
    // scan for a list passes over the rest without asking. False when no
    // round is open, and nothing is passed over.
    bool markFarCandidates(Player* player);
    static bool maySendFromAfar(Entity* entity);
    void beginSendList(Array<Entity*>& list);
    // Debug builds: the list asking of every entity, to compare.
    void scanSendList(ClientData* client, Player* player, Array<Entity*>& list);
    // What every list of a round asks of each entity, found once a round:
    // the valid entities in number order with their numbers, and the
    // answers only a candidate flagged askedView needs (their places are in
    // the plain lists below). The entities and numbers, which every list
    // reads of each candidate it takes, are lists of their own.
    struct SendCandidateRules {
        const Entity* only = nullptr;
        bool lowBandOptional = false;
    };
    Array<Entity*> candidateEntities;
    Array<int> candidateNumbers;
    Array<SendCandidateRules> candidateRules;
    uint32_t farCandidatesRound = 0;
    // Whether a candidate of the round brings another entity along
    // (Entity::addRelatedToSendList), asked of each until one does.
    bool candidatesBringOthers = false;
    Array<Entity*> relatedScratch;
    // The candidates' levels, places and reach (the view flags above that
    // hold for every viewer) as plain lists, so that each list asks the view
    // box of them many at a time.
    Array<int32_t> candidateLevels;
    Array<float> candidateXs;
    Array<float> candidateYs;
    Array<uint32_t> candidateReach;
    // What the list being built found of each candidate (the view flags
    // above); the viewer's target and group by number.
    Array<uint32_t> candidateView;
    Array<int> viewerNumbers;
    // See getListedNumbers; the entities of a list of candidates as they are
    // taken, copied to the list at its end.
    Array<int> listedNumbers;
    Array<Entity*> listedEntities;
    Array<Sentient*> groupScratch;
    int sendListMismatches = 0;
    // Which numbers the list being built holds: the mark equals the stamp.
    Array<uint32_t> sendListMarks;
    uint32_t sendListStamp = 0;
    const Array<Entity*>* markedList = nullptr;
    // The round's shared entity records by entity number (see beginUpdateRound).
    // Each record stays attached to its own stream and is kept from round to
    // round while the entity's state snapshot and kind data stay the same;
    // otherwise its object is reset and records the entity again.
    // What every update asks of each listed entity's record before anything
    // else, apart from the records in a table of its own by entity number:
    // the loop over a list of mostly steady entities reads these few bytes,
    // not the large records.
    struct CommonRecordHead {
        const Entity* entity = nullptr;
        uint32_t round = 0;
        bool steady = false;
        // An actor's record is not for the viewer who has it selected.
        bool selectable = false;
        // A quest giver's record lists the quests offered to the viewer it
        // was made for: it serves only viewers offered the same.
        bool listsOffers = false;
        // The entity's NetworkObjectType.
        uint8_t kind = 0;
        NetworkObjectType type() const { return NetworkObjectType(kind); }
    };
    // The fields an unchanged entity's check reads come first, together.
    struct CommonRecord {
        std::unique_ptr<PackedData> stream;
        // The stream's object, the record, as the stream's object is kept
        // from one write to the next; null before the first.
        const PackedDataObject* recorded = nullptr;
        // The kind's data the record holds. It is recorded into kindScratch
        // (some of it is worked out from the world about the entity) and
        // swapped in when it differs, unless the kind's snapshot tells it
        // the same as when the record was made.
        std::unique_ptr<PackedData> kind;
        // Whether kind holds a record, and whether that record is empty
        // (asked of each entity without reading the kind's object).
        bool kindRecorded = false;
        bool kindEmpty = false;
        // Whether takeStateSnapshot answered true for it: only then may the
        // entity be compared with it in place.
        bool snapshotComparable = false;
        bool kindSnapshotTaken = false;
        // The quests a quest giver's record lists (see CommonRecordHead).
        Array<int> offered;
        // Changes whenever the record is written anew: kept objects written
        // from one version hold the same values.
        uint64_t version = 0;
        // What the record's state part was written from.
        Entity::StateSnapshot snapshot;
        Entity::KindSnapshot kindSnapshot;
        // This round's encodings of the record against kept objects of one
        // version (see writeEntity).
        struct Encoding {
            uint32_t round = 0;
            uint64_t keptVersion = 0;
            // The update stamp the encoding was made at: only clients whose
            // update has that stamp take it.
            int32_t stamp = -1;
            // The newest stamp the object sent took over from its baseline
            // (see PackedDataObject::newestResendStamp): a client that has
            // acknowledged that far may hold the object itself.
            int32_t settled = -1;
            // The newest such stamp of the object sent itself.
            int32_t sentNewest = -1;
            bool changed = false;
            // The object the first client was sent, held by the encoding for
            // the round (see heldEncodings).
            PackedDataObject* sent = nullptr;
            std::unique_ptr<PackedData> bits;
            int bitCount = 0;
            // Where a changed encoding stands in the round's run of
            // encodings, its entity's number and kind before it (see
            // roundEncodings); -1 when it is not there.
            int roundStart = -1;
            int roundBitCount = 0;
        };
        static constexpr int encodingCount = 2;
        Encoding encodings[encodingCount];
    };
    // The version a kept object has when it is the kind's default baseline.
    static constexpr uint64_t defaultBaselineVersion = 1;
    uint64_t lastRecordVersion = defaultBaselineVersion;
    CommonRecord* commonRecordOf(int entityNumber);
    // Both tables by entity number, grown together.
    void growCommonRecords();
    // For a record of this round that serves the client's viewer and changed
    // since the last: when the client may take the round's encoding of it as
    // writeEntity would, takes it (or keeps its object when the encoding says
    // unchanged) and answers true; false leaves the entity to writeEntity.
    bool takeRoundEncoding(ClientData* client, PackedData& stream, const CommonRecord& record, NetworkObjectType type,
                           int number);
    // The client is sent the encoding's bits and holds the object it made.
    void takeEncoding(ClientData* client, PackedData& stream, NetworkObjectType type, int number,
                      const CommonRecord::Encoding& encoding, uint64_t recordVersion);
    // The entity's record when it was made this round and serves this viewer; null otherwise.
    const CommonRecordHead* findRecordOfRound(const Entity* entity, const Player* viewer) const;
    // Whether the viewer is offered the quests the quest giver's record lists.
    bool offersSameQuests(const CommonRecord& record, const Entity* entity, const Player* viewer) const;
    // The quests of offersSameQuests, reused.
    mutable Array<int> offerScratch;
    // This round's encoding of the record against kept objects of the
    // version (shared), else a free place to keep one (fresh), else neither.
    void findEncoding(CommonRecord& record, uint64_t keptVersion, int32_t stamp, CommonRecord::Encoding*& shared,
                      CommonRecord::Encoding*& fresh);
    // Debug builds: whether the encoding, taken by the adopted object, is what
    // the client's own encoding of the record against the baseline would be.
    // always: the object is written whether or not it changed.
    bool isSameEncoding(const CommonRecord::Encoding& encoding, const PackedDataObject& adopted,
                        const PackedDataObject* baseline, const PackedDataObject& common, const PackedData& stream,
                        bool always = false);
    // Keeps the bits the stream took from start on as the round's encoding;
    // a changed one also goes to the round's run with the entity's number and
    // kind, written from headerStart on.
    void keepEncoding(CommonRecord::Encoding& encoding, uint64_t keptVersion, int32_t settled, bool changed,
                      const PackedData& stream, int headerStart, int start, PackedDataObject* sent);
    // Every changed encoding of the round with its number and kind, in the
    // order they were made: the first client's list is in number order, so a
    // later client taking the same encodings takes pieces that follow one
    // another here, and is sent each run of them as one piece.
    std::unique_ptr<PackedData> roundEncodings;
    // The run taken for the update being built and not yet appended to it.
    int pendingRunStart = 0;
    int pendingRunBits = 0;
    // Adds the piece to the pending run, or appends the run and starts anew.
    void takeRoundPiece(PackedData& stream, int start, int bits);
    // Appends the pending run: before anything else is written to the update.
    void appendPendingRun(PackedData& stream);
    // Lets go of the objects this round's encodings hold.
    void releaseEncodings();
    // The game state is the same for most viewers (only the weather at the
    // viewer's place may differ): the round's first encoding of it against a
    // baseline with no change waiting serves every client whose record and
    // baseline hold the same values, and they hold the object it made.
    struct SharedState {
        uint32_t round = 0;
        int32_t stamp = -1;
        // As for an entity's encoding (see CommonRecord::Encoding).
        int32_t settled = -1;
        int32_t sentNewest = -1;
        // Both held for the round.
        const PackedDataObject* baseline = nullptr;
        PackedDataObject* sent = nullptr;
        std::unique_ptr<PackedData> bits;
        int bitCount = 0;
        // The weather the record was written with (intensity, wind).
        float weather[3] = {0.0f, 0.0f, 0.0f};
    };
    SharedState gameStateShare;
    void writeGameStateFor(ClientData* client, Player* player, PackedData& stream);
    // The viewer's own state, against what the client holds.
    void writePlayerState(ClientData* client, Player* player, PackedData& stream);
    // Ends the stream's single object of the kind, recorded against kept (the
    // client's own, or null): unchanged against it, the client keeps it.
    // Answers whether it was unchanged.
    bool endKeptObject(ClientData* client, PackedData& stream, NetworkObjectType type, const PackedDataObject* kept);
    // The encodings holding an object, let go at the end of the round.
    Array<CommonRecord::Encoding*> heldEncodings;
    // Emptied kept objects no client holds, owned: the storage of later writes.
    Array<PackedDataObject*> spareObjects;
    static constexpr int maxSpareObjects = 512;
    // Hands an object no one holds any more to the stream, or to the spares
    // while the stream has one.
    void spareObject(PackedData& stream, PackedDataObject* object);
    // Keeps an object no one holds among the spares, or deletes it when they are full.
    void keepSpare(PackedDataObject* object);
    // The update being sent, kept from one to the next with its storage.
    std::unique_ptr<PackedData> updateStream;
    // The stamp of the update being built (see ClientData::noteUpdateStamp):
    // one for every client of a round, a new one for an update outside a
    // round and for a second update of one client in a round.
    int32_t updateStamp = 0;
    std::unique_ptr<PackedData> kindScratch;
    // Each packet is received into this kept stream, whose storage serves every packet.
    std::unique_ptr<PackedData> receivedPacket;
    // Records the entity as the writers do, into stream's object.
    static void recordEntity(PackedData& stream, Entity* entity, Player* viewer);
    // Kept records that differed from one recorded anew (checked in debug builds).
    int staleRecords = 0;
    int sharedMismatches = 0;
    Array<CommonRecord> commonRecords;
    Array<CommonRecordHead> recordHeads;
    uint32_t updateRound = 0;
    bool roundOpen = false;
    uint32_t tickCount = 0;
    UserVarHandle pausedVar;
    UserVarHandle pausedAutoVar;
    UserVarHandle maxDataRateVar;
    UserVarHandle serverNameVar;
    UserVarHandle passwordVar;
    UserVarHandle maxPlayersVar;
    bool networkStarted = false;
    bool multiplayer = false;
    // The cookies' secret key, drawn when the server is made, and their clock
    // (seconds the server has counted down time-outs for).
    uint64_t cookieKey[2] = {0, 0};
    double connectClockSeconds = 0.0;
    // The settings of the world being served, for the world block.
    AdventureSettings settings;
};
