// The game server's ticks and replication: the world runs in fixed 50 ms
// ticks counted from an accumulator, every client in the game gets its
// ServerUpdate when its data rate allows, and each client's input and
// reliable lines are read from its packets.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "covenants/PlayerCovenant.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "entities/Projectile.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
#include "foundation/Profiler.h"
#include "game/Game.h"
#include "game/GameCommands.h"
#include "net/GameServer.h"
#include "net/MessageFields.h"
#include "rules/GameRules.h"
#include "world/World.h"

namespace {

NetworkSystem* network()
{
    return NetworkSystem::instance();
}

class ProfileSection {
public:
    explicit ProfileSection(ProfilerSection timed) : section(timed)
    {
        if (Profiler* profiler = Profiler::instance())
            profiler->beginSection(section);
    }
    ~ProfileSection()
    {
        if (Profiler* profiler = Profiler::instance())
            profiler->endSection(section);
    }
    ProfileSection(const ProfileSection&) = delete;
    ProfileSection& operator=(const ProfileSection&) = delete;

private:
    ProfilerSection section;
};

// A place a client may put its own player: a level of this world and
// coordinates that are numbers.
bool isUsablePlace(const Position& place)
{
    Game* game = Game::instance();
    if (!std::isfinite(place.x) || !std::isfinite(place.y))
        return false;
    return place.level >= 0 && place.level < game->getWorld()->getLevelCount();
}

// Whether the entity's writers give this viewer the values they give every
// other viewer this answers true for, so that one record serves them all.
// Only the kinds whose writers are known to read nothing else of the viewer
// are shared; any other kind is recorded for each client. type: the entity's kind.
bool writesCommonState(Entity* entity, NetworkObjectType type, const Player* viewer)
{
    // The viewer's own entity goes as a nowhere entity.
    if (entity == viewer)
        return false;
    switch (type) {
    case NetworkObjectType::Entity:
    case NetworkObjectType::Gate:
    case NetworkObjectType::ItemGround:
    case NetworkObjectType::Projectile:
    case NetworkObjectType::Player:
    case NetworkObjectType::Torch:
    case NetworkObjectType::TrapGround:
        return true;
    case NetworkObjectType::Actor:
        // The viewer who has the actor selected sees its money and happiness.
        // One who offers quests lists those of each viewer: its record serves
        // the viewers offered the same (see GameServer::offersSameQuests).
        return !viewer || viewer->getSelectedEntity() != entity;
    default:
        // A chest or door shows what the viewer's skills find.
        return false;
    }
}

// Empties an update stream but for the storage of its bytes and its object,
// so that the next update allocates nothing: the object is scratch that no
// client holds (kept objects leave the stream before they are kept), emptied
// here as it would be made anew.
void clearKeepingObject(PackedData& stream)
{
    PackedDataObject* scratch = stream.detachObject();
    stream.clear();
    stream.attachObject(scratch);
}

// Twelve bits carry the removal count.
constexpr int maxRemovalsPerUpdate = 2047;

// The two numbers a client's packet starts with: its acknowledgement, which is
// taken, and its own packet number, whose sequence is checked. False when the
// numbers cannot be read.
bool readClientPacketNumbers(ClientData* client, PackedData& stream, int32_t& number)
{
    const int32_t ack = stream.readInt();
    number = stream.readInt();
    if (stream.hasReadError())
        return false;
    client->acknowledge(ack);
    if (NetworkSystem* net = network())
        net->checkSequence(client->address, number, client->lastClientPacketNumber);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- the frame

void GameServer::update(uint32_t elapsedMs, bool clientPaused)
{
    if (!running) {
        if (networkStarted)
            readPackets();
        return;
    }
    ProfileSection profile(ProfilerSection::SrvSt);
    if (!isPaused() && !clientPaused)
        accumulatorMs += elapsedMs;
    budgetMs = 0;
    while (accumulatorMs > tickLengthMs) {
        budgetMs += tickLengthMs;
        accumulatorMs -= tickLengthMs;
    }
    // A slow frame never simulates more than five ticks; the rest is lost.
    if (budgetMs > maxBudgetMs)
        budgetMs = maxBudgetMs;
    // The world has no work of its own at the start of a frame: it moves only in ticks.
    readPackets();
}

void GameServer::runTicks(float elapsedSeconds)
{
    ProfileSection profile(ProfilerSection::SrvRn);
    checkClientTimeouts(elapsedSeconds);
    Game* game = Game::instance();
    if (running) {
        while (budgetMs >= tickLengthMs) {
            budgetMs -= tickLengthMs;
            simulatedMs += tickLengthMs;
            simulatedSeconds = float(simulatedMs) / 1000.0f;
            ProfileSection tick(ProfilerSection::Gm);
            game->update(float(tickLengthMs) / 1000.0f);
            ++tickCount;
        }
        budgetMs = 0;
    }
    sendUpdates(elapsedSeconds);
}

void GameServer::endFrame()
{
    if (!running)
        return;
    // The section is timed although the world has nothing to do at the end of
    // a frame, so that the profiler's table keeps its line for it.
    ProfileSection profile(ProfilerSection::SrvEnd);
}

// ---------------------------------------------------------------- server updates

void GameServer::sendUpdates(float elapsedSeconds)
{
    Game* game = Game::instance();
    beginUpdateRound();
    for (int slot = 0; slot < clients.count(); ++slot) {
        ClientData* client = clients[size_t(slot)];
        Player* player = client ? client->getPlayer() : nullptr;
        if (player && game->getEntityTable().get(player->entityNumber) == player)
            sendUpdate(client, player, elapsedSeconds);
    }
    endUpdateRound();
}

void GameServer::beginUpdateRound()
{
    roundOpen = true;
    // Records of earlier rounds never match again.
    if (++updateRound == 0) {
        for (CommonRecordHead& head : recordHeads)
            head.round = 0;
        for (CommonRecord& record : commonRecords) {
            for (CommonRecord::Encoding& encoding : record.encodings)
                encoding.round = 0;
        }
        farCandidatesRound = 0;
        updateRound = 1;
    }
    ++updateStamp;
    if (!roundEncodings)
        roundEncodings = std::make_unique<PackedData>();
    // The storage of the bytes stays for the next round.
    roundEncodings->clear();
    roundEncodings->setBitPacked(true);
}

void GameServer::endUpdateRound()
{
    roundOpen = false;
    releaseEncodings();
}

void GameServer::releaseEncodings()
{
    for (CommonRecord::Encoding* encoding : heldEncodings) {
        PackedDataObject::dropHolder(encoding->sent);
        encoding->sent = nullptr;
    }
    heldEncodings.clear();
    PackedDataObject::dropHolder(gameStateShare.baseline);
    PackedDataObject::dropHolder(gameStateShare.sent);
    gameStateShare.baseline = nullptr;
    gameStateShare.sent = nullptr;
}

void GameServer::recordEntity(PackedData& stream, Entity* entity, Player* viewer)
{
    // Recorded as for a client without a kept object. In object mode every
    // value goes to the object, so the stream's bytes stay empty.
    stream.beginObjectWrite(nullptr, false);
    entity->writeState(stream, false, viewer);
    entity->writeKindData(stream, viewer);
    stream.endObjectWrite(false);
}

// Asked for every entity of every update: kept inline.
[[gnu::always_inline]] inline const GameServer::CommonRecordHead*
GameServer::findRecordOfRound(const Entity* entity, const Player* viewer) const
{
    // Recorded already this round: the kind's part of writesCommonState held
    // then and holds for the rest of the round, so only the viewer's part is asked.
    const int number = entity->entityNumber;
    if (!roundOpen || number < 0 || number >= recordHeads.count())
        return nullptr;
    const CommonRecordHead& made = recordHeads[size_t(number)];
    if (made.round != updateRound || made.entity != entity || entity == viewer)
        return nullptr;
    if (made.selectable && viewer && viewer->getSelectedEntity() == entity)
        return nullptr;
    if (made.listsOffers && !offersSameQuests(commonRecords[size_t(number)], entity, viewer))
        return nullptr;
    return &made;
}

bool GameServer::offersSameQuests(const CommonRecord& record, const Entity* entity, const Player* viewer) const
{
    // The quests are asked of the actor as its writer asks them.
    auto* actor = static_cast<Actor*>(const_cast<Entity*>(entity));
    actor->collectOfferedQuests(const_cast<Player*>(viewer), offerScratch);
    return offerScratch == record.offered;
}

const PackedDataObject* GameServer::findCommonRecord(Entity* entity, NetworkObjectType type, Player* viewer,
                                                     bool& steady)
{
    steady = false;
    const int number = entity->entityNumber;
    if (!roundOpen || number < 0 || number >= Game::maxEntities)
        return nullptr;
    if (const CommonRecordHead* made = findRecordOfRound(entity, viewer)) {
        steady = made->steady;
        return commonRecords[size_t(number)].recorded;
    }
    if (!writesCommonState(entity, type, viewer))
        return nullptr;
    if (commonRecords.count() < Game::maxEntities)
        growCommonRecords();
    CommonRecord& record = commonRecords[size_t(number)];
    CommonRecordHead& head = recordHeads[size_t(number)];
    if (head.round == updateRound && head.entity == entity) {
        // Made this round for a viewer offered other quests: this viewer's
        // record is its own.
        if (head.listsOffers)
            return nullptr;
        steady = head.steady;
        return record.recorded;
    }
    if (!record.stream) {
        for (std::unique_ptr<PackedData>* part : {&record.stream, &record.kind}) {
            *part = std::make_unique<PackedData>();
            (*part)->setBitPacked(true);
        }
    }
    if (!kindScratch) {
        kindScratch = std::make_unique<PackedData>();
        kindScratch->setBitPacked(true);
    }
    const bool same = head.entity == entity;
    const bool follows = same && head.round + 1 == updateRound;

    // Most entities in view stand still: their state is compared as a
    // snapshot of plain values, and so is their kind's data where the kind
    // keeps a snapshot; other kinds' data is recorded and compared. A kind
    // that writes none keeps the empty kind part recorded before.
    bool sameKind = record.kindRecorded && record.kindEmpty && !entity->writesKindData();
    Entity::KindSnapshot kindSnapshot;
    const bool kindComparable = !sameKind && entity->takeKindSnapshot(kindSnapshot, viewer);
    if (kindComparable && record.kindRecorded && same && record.kindSnapshotTaken &&
        std::memcmp(&kindSnapshot, &record.kindSnapshot, sizeof kindSnapshot) == 0)
        sameKind = true;
    else if (kindComparable)
        record.kindSnapshot = kindSnapshot;
    record.kindSnapshotTaken = kindComparable;
    if (!sameKind) {
        PackedData& kind = *kindScratch;
        kind.beginObjectWrite(nullptr, false);
        entity->writeKindData(kind, viewer);
        kind.endObjectWrite(false);
        const PackedDataObject* lastKind = record.kind->getObject();
        sameKind = lastKind && kind.getObject()->isSameRecordAs(*lastKind);
        if (!sameKind) {
            std::swap(record.kind, kindScratch);
            record.kindRecorded = true;
            record.kindEmpty = record.kind->getObject()->parmCount() == 0;
        }
    }
#ifndef NDEBUG
    // The kind's flags must tell what its object holds.
    const PackedDataObject* lastKind = record.kind->getObject();
    if (record.kindRecorded != (lastKind != nullptr) ||
        (lastKind && record.kindEmpty != (lastKind->parmCount() == 0))) {
        if (staleRecords++ == 0)
            logPrint("The kind part of entity %d's record is not what its flags tell\n", number);
        record.kindRecorded = lastKind != nullptr;
        record.kindEmpty = lastKind && lastKind->parmCount() == 0;
    }
#endif
    // An entity whose values are those of the kept snapshot is compared with
    // it where they stand; only one that changed takes a snapshot anew.
    bool unchanged = same && record.recorded && sameKind && record.snapshotComparable &&
                     entity->matchesStateSnapshot(record.snapshot);
    if (!unchanged) {
        PackedData& stream = *record.stream;
        stream.beginObjectWrite(nullptr, false);
        entity->writeState(stream, false, viewer);
        stream.writeObjectRecord(*record.kind->getObject());
        stream.endObjectWrite(false);
        record.recorded = stream.getObject();
        record.snapshotComparable = entity->takeStateSnapshot(record.snapshot);
        record.version = ++lastRecordVersion;
    }
#ifndef NDEBUG
    PackedData& stream = *record.stream;
    if (record.recorded != stream.getObject()) {
        if (staleRecords++ == 0)
            logPrint("The shared record of entity %d is not its stream's object\n", number);
        record.recorded = stream.getObject();
    }
    // The compare in place must answer as a snapshot taken anew would.
    if (unchanged) {
        Entity::StateSnapshot taken;
        if (!entity->takeStateSnapshot(taken) || std::memcmp(&taken, &record.snapshot, sizeof taken) != 0) {
            if (staleRecords++ == 0)
                logPrint("Entity %d was found as its state snapshot but differs from it\n", number);
            record.snapshotComparable = false;
        }
    }
    // A value the snapshot or the kind's record misses would leave a changed
    // entity unsent: record it again from scratch and compare.
    PackedData fresh;
    fresh.setBitPacked(true);
    recordEntity(fresh, entity, viewer);
    if (!fresh.getObject()->isSameRecordAs(*stream.getObject())) {
        if (staleRecords++ == 0)
            logPrint("The shared record of entity %d differs from the entity\n", number);
        recordEntity(stream, entity, viewer);
        record.recorded = stream.getObject();
        record.version = ++lastRecordVersion;
        unchanged = false;
    }
#endif
    // A record found unchanged is the last round's when the entity was recorded then.
    head.steady = unchanged && follows;
    head.kind = uint8_t(type);
    head.selectable = type == NetworkObjectType::Actor;
    head.listsOffers = head.selectable && static_cast<Actor*>(entity)->offersQuests();
    if (head.listsOffers)
        static_cast<Actor*>(entity)->collectOfferedQuests(viewer, record.offered);
    else
        record.offered.clear();
    head.entity = entity;
    head.round = updateRound;
    steady = head.steady;
    return record.recorded;
}

void GameServer::sendUpdate(ClientData* client, Player* player, float elapsedSeconds)
{
    client->sendTimer -= elapsedSeconds;
    if (client->sendTimer > 0.0f || client->state != ClientState::InGame)
        return;
    if (!updateStream)
        updateStream = std::make_unique<PackedData>();
    PackedData& stream = *updateStream;
    buildServerUpdate(client, player, stream);
    const int bytes = stream.size();
    sendToClient(client, stream);
    ++client->serverPacketNumber;
    client->scheduleNextSend(bytes, getServerMaxDataRate());
    clearKeepingObject(stream);
}

void GameServer::buildServerUpdate(ClientData* client, Player* player, PackedData& stream)
{
    clearKeepingObject(stream);
    stream.setBitPacked(true);
    stream.writeUInt(uint32_t(NetworkMessageType::ServerUpdate), 8);
    // A local client's update is plain after its type byte: whole objects, every entity.
    if (client->isLocal())
        stream.setBitPacked(false);
    stream.setPacketNumber(client->serverPacketNumber);
    stream.setAcknowledgedPacketNumber(client->lastAcknowledgement);
    stream.writeInt(client->getAcknowledgementToSend());
    stream.writeInt(client->serverPacketNumber);
    // Every client of a round shares the round's stamp, unless this client
    // was already sent an update with it.
    if (!roundOpen || client->getLastUpdateStamp() == updateStamp)
        ++updateStamp;
    client->noteUpdateStamp(client->serverPacketNumber, updateStamp);
    client->writeCommands(stream);

    writePlayerListFor(client, stream);
    writeGameStateFor(client, player, stream);

    int keptListed = -1;
    buildSendList(client, player, sendList, &keptListed);
    // The send list names each entity once.
    client->pruneEntities(sendList, true, keptListed);
    const int removals = std::min(client->pendingRemovals.count(), maxRemovalsPerUpdate);
    stream.writeBool(removals > 0);
    if (removals > 0) {
        stream.writeInt(removals, 12);
        for (int i = 0; i < removals; ++i)
            stream.writeInt(client->pendingRemovals[size_t(i)].entityNumber, 12);
    }
    // The entity objects are stamped with update stamps (see ClientData::noteUpdateStamp).
    const int32_t packetNumber = stream.getPacketNumber();
    const int32_t acknowledged = stream.getAcknowledgedPacketNumber();
    stream.setPacketNumber(updateStamp);
    stream.setAcknowledgedPacketNumber(client->getAcknowledgedStamp());
    // Most entities in view are steady and unchanged for the client: the
    // round's record of the entity tells so before anything else is asked,
    // here in the loop, as it holds for most of them. It asks what
    // findRecordOfRound asks, the steady flag first and the viewer's
    // selection once for the list.
    const bool quickSteady = roundOpen && client->pendingRemovals.empty() && stream.isBitPacked();
    const Entity* selected = player ? player->getSelectedEntity() : nullptr;
    // Held in locals for the loop: the checks' stores could otherwise be
    // taken to change them, and they would be read again for every entity.
    const CommonRecordHead* heads = recordHeads.data();
    const size_t recordCount = quickSteady ? recordHeads.size() : 0;
    const uint32_t round = updateRound;
    const int32_t acknowledgedStamp = stream.getAcknowledgedPacketNumber();
    // An entity that changed this round mostly goes to every client as the
    // encoding the round's first client was given: that too is taken here.
    Entity* const* const listed = sendList.data();
    const int* const numbers = getListedNumbers();
    const size_t listedCount = sendList.size();
    for (size_t i = 0; i < listedCount; ++i) {
        Entity* const entity = listed[i];
        const int number = numbers[i];
        if (number >= 0 && size_t(number) < recordCount) {
            const CommonRecordHead& made = heads[size_t(number)];
            if (made.round == round && made.entity == entity && entity != player &&
                !(made.selectable && selected == entity) &&
                (!made.listsOffers || offersSameQuests(commonRecords[size_t(number)], entity, player)) &&
                (made.steady ? client->confirmSteady(number, made.type(), round, acknowledgedStamp)
                             : takeRoundEncoding(client, stream, commonRecords[size_t(number)], made.type(), number)))
                continue;
        }
        appendPendingRun(stream);
        writeEntity(client, player, stream, entity);
    }
    appendPendingRun(stream);
    stream.setPacketNumber(packetNumber);
    stream.setAcknowledgedPacketNumber(acknowledged);
    stream.writeInt(-1, 12);

    if (PlayerCovenant* own = client->getCovenant())
        own->writePackedData(stream);

    writePlayerState(client, player, stream);

    writeSounds(client, stream);
}

void GameServer::writePlayerState(ClientData* client, Player* player, PackedData& stream)
{
    const PackedDataObject* kept = client->findOwnBaseline(NetworkObjectType::PlayerState, -1);
    // The state mostly holds what it held the last round. Values the same as
    // those the record last found unchanged against this very kept object was
    // made from record that record again, which endKeptObject would find
    // unchanged: the client keeps its object, and the state is not recorded.
    const ClientData::KeptRecordCheck* check = client->keptRecordCheckFor(NetworkObjectType::PlayerState);
    bool taken = false;
    bool known = false;
    if (kept && stream.isBitPacked() && check && check->record && check->kept == kept &&
        stream.getAcknowledgedPacketNumber() >= check->acknowledged &&
        client->playerStateSnapshotOf == check->record.get()) {
        taken = player->takeClientStateSnapshot(client->playerStateScratch);
        known = taken && client->playerStateScratch.sameValuesAs(client->playerStateSnapshot);
    }
#ifndef NDEBUG
    if (known) {
        PackedData own;
        own.setBitPacked(true);
        own.beginObjectWrite(nullptr, false);
        player->writeClientState(own);
        own.endObjectWrite(false);
        if (!own.getObject()->isSameRecordAs(*check->record)) {
            if (sharedMismatches++ == 0)
                logPrint("The player's state was taken for a record it does not give\n");
            known = false;
        }
    }
#endif
    if (known) {
        stream.writeBool(false);
        return;
    }
    // Writing clears an override animation: the state written then is not
    // the one a snapshot taken after would see. A snapshot taken above is
    // of the state the record is written from.
    const bool overridden = player->getAnimationPriority() == AnimationPriority::Override;
    stream.beginObjectWrite(kept ? kept : Game::instance()->getBaseline(NetworkObjectType::PlayerState), false);
    player->writeClientState(stream);
    client->playerStateSnapshotOf = nullptr;
    if (endKeptObject(client, stream, NetworkObjectType::PlayerState, kept) && !overridden && check &&
        (taken || player->takeClientStateSnapshot(client->playerStateScratch))) {
        // The check's record is now the record of these values.
        std::swap(client->playerStateSnapshot, client->playerStateScratch);
        client->playerStateSnapshotOf = check->record.get();
    }
}

bool GameServer::endKeptObject(ClientData* client, PackedData& stream, NetworkObjectType type,
                               const PackedDataObject* kept)
{
    // The player's state and the player list are mostly what the client
    // holds. Told unchanged by comparing the value lists, such an object is
    // the one bit of an object with no change, and the client keeps its own.
    // Most rounds record what the last one did: a record the same as the one
    // last found unchanged against this kept object is unchanged again.
    const int32_t acknowledged = stream.getAcknowledgedPacketNumber();
    ClientData::KeptRecordCheck* check = client->keptRecordCheckFor(type);
    PackedDataObject* recorded = stream.getObject();
    bool unchanged = false;
    bool known = false;
    if (kept && stream.isBitPacked() && recorded) {
        known = check && check->record && check->kept == kept && acknowledged >= check->acknowledged &&
                recorded->isSameRecordAs(*check->record);
        unchanged = known || !recorded->hasChangesAgainst(kept, acknowledged);
    }
#ifndef NDEBUG
    if (unchanged && stream.hasObjectChanges()) {
        if (sharedMismatches++ == 0)
            logPrint("An object of kind %d was taken as unchanged but has changes\n", int(type));
        unchanged = false;
    }
#endif
    if (unchanged) {
        stream.endObjectWrite(false);
        stream.writeBool(false);
        if (check && !known) {
            // The record is kept for the comparison of the next round, and
            // the earlier one records the next object.
            PackedDataObject* earlier = check->record.release();
            check->record.reset(stream.detachObject());
            stream.attachObject(earlier);
            check->kept = kept;
            check->acknowledged = acknowledged;
        }
        return true;
    }
    stream.endObjectWrite(true);
    keepSentObject(client, stream, type, -1);
    return false;
}

void GameServer::writeGameStateFor(ClientData* client, Player* player, PackedData& stream)
{
    Game* game = Game::instance();
    // Stamped with update stamps like the entity objects, so that clients can share one.
    const int32_t packetNumber = stream.getPacketNumber();
    const int32_t acknowledgedPacket = stream.getAcknowledgedPacketNumber();
    const int32_t acknowledged = client->getAcknowledgedStamp();
    stream.setPacketNumber(updateStamp);
    stream.setAcknowledgedPacketNumber(acknowledged);

    const PackedDataObject* kept = client->findOwnBaseline(NetworkObjectType::GameState, -1);
    const PackedDataObject* baseline = kept ? kept : game->getBaseline(NetworkObjectType::GameState);
    const bool packed = stream.isBitPacked();
    int32_t settled = -1;
    if (kept && client->gameStateWritten == kept)
        settled = client->gameStateNewest;
    else if (baseline && packed)
        settled = baseline->newestResendStamp();
    // With no change waiting for the client, what changes is what differs.
    const bool settledHere = roundOpen && packed && baseline && settled <= acknowledged;
    // The game state is the world's but for the weather where the viewer
    // stands: a viewer with the same weather is given the same record.
    float weather[3] = {0.0f, 0.0f, 0.0f};
    {
        Vector2 wind;
        game->weather.getWeatherAt(player ? player->getPosition() : Position(0, Vector2(0.0f, 0.0f)), weather[0], wind);
        weather[1] = wind.x;
        weather[2] = wind.y;
    }
    SharedState& share = gameStateShare;
    const bool shareMade = share.round == updateRound && share.stamp == updateStamp && share.sent;
    bool taken = settledHere && shareMade && share.settled <= acknowledged &&
                 std::memcmp(weather, share.weather, sizeof weather) == 0 &&
                 (share.baseline == baseline || share.baseline->isSameRecordAs(*baseline));
#ifndef NDEBUG
    // The client's own record and encoding must be the ones taken.
    if (taken) {
        PackedData own;
        own.setBitPacked(true);
        own.setPacketNumber(stream.getPacketNumber());
        own.setAcknowledgedPacketNumber(stream.getAcknowledgedPacketNumber());
        own.beginObjectWrite(nullptr, false);
        game->writeGameState(player, own);
        own.endObjectWrite(false);
        CommonRecord::Encoding encoding;
        encoding.changed = true;
        encoding.bits = std::make_unique<PackedData>();
        encoding.bits->setBitPacked(true);
        encoding.bits->appendBits(*share.bits, 0, share.bitCount);
        encoding.bitCount = share.bitCount;
        if (!own.getObject()->isSameRecordAs(*share.sent) ||
            !isSameEncoding(encoding, *share.sent, baseline, *own.getObject(), stream, true)) {
            if (sharedMismatches++ == 0)
                logPrint("The shared encoding of the game state differs from the client's own\n");
            taken = false;
        }
    }
#endif
    if (taken) {
        stream.appendBits(*share.bits, 0, share.bitCount);
        share.sent->addHolder();
        if (PackedDataObject* replaced = client->replaceBaseline(NetworkObjectType::GameState, -1, share.sent))
            stream.attachObject(replaced);
        client->gameStateWritten = share.sent;
        client->gameStateNewest = share.sentNewest;
    } else {
        stream.beginObjectWrite(baseline, false);
        game->writeGameState(player, stream);
        const int start = stream.getBitOffset();
        stream.endObjectWrite(true);
        PackedDataObject* sent = stream.getObject();
        if (settledHere && !shareMade && sent) {
            if (!share.bits) {
                share.bits = std::make_unique<PackedData>();
                share.bits->setBitPacked(true);
            }
            share.bits->clear();
            share.bits->setBitPacked(true);
            share.bitCount = stream.getBitOffset() - start;
            if (share.bits->appendBits(stream, start, share.bitCount)) {
                PackedDataObject::dropHolder(share.baseline);
                PackedDataObject::dropHolder(share.sent);
                // Held before the client lets go of its baseline, which is then kept for the round.
                baseline->addHolder();
                sent->addHolder();
                share.baseline = baseline;
                share.sent = sent;
                share.round = updateRound;
                share.stamp = updateStamp;
                share.settled = settled;
                std::memcpy(share.weather, weather, sizeof weather);
            }
        }
        keepSentObject(client, stream, NetworkObjectType::GameState, -1);
        if (sent) {
            client->gameStateWritten = sent;
            client->gameStateNewest = sent->newestResendStamp();
            if (share.sent == sent)
                share.sentNewest = client->gameStateNewest;
        }
    }
    stream.setPacketNumber(packetNumber);
    stream.setAcknowledgedPacketNumber(acknowledgedPacket);
}

namespace {

// The same bits and no NaN, as records compare floats.
bool sameFloat(float a, float b)
{
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y && (x & 0x7FFFFFFFu) <= 0x7F800000u;
}

bool sameLines(const Array<ClientData::PlayerListLine>& a, const Array<ClientData::PlayerListLine>& b)
{
    if (a.count() != b.count())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const ClientData::PlayerListLine& x = a[i];
        const ClientData::PlayerListLine& y = b[i];
        if (x.number != y.number || x.place.level != y.place.level || !sameFloat(x.place.x, y.place.x) ||
            !sameFloat(x.place.y, y.place.y) || x.health != y.health || x.maxHealth != y.maxHealth ||
            x.level != y.level || x.skillTree1 != y.skillTree1 || x.skillTree2 != y.skillTree2 || x.name != y.name)
            return false;
    }
    return true;
}

}  // namespace

void GameServer::writePlayerListFor(ClientData* client, PackedData& stream)
{
    const PackedDataObject* kept = client->findOwnBaseline(NetworkObjectType::PlayerList, -1);
    Array<ClientData::PlayerListLine>& lines = playerListScratch;
    gatherPlayerList(client, lines);
    // The list mostly holds what it held the last round. Lines the same as
    // those of the record last found unchanged against this very kept object
    // record that record again, which endKeptObject would find unchanged: the
    // client keeps its object, and the list is not recorded.
    const ClientData::KeptRecordCheck* check = client->keptRecordCheckFor(NetworkObjectType::PlayerList);
    bool known = kept && stream.isBitPacked() && check && check->record && check->kept == kept &&
                 stream.getAcknowledgedPacketNumber() >= check->acknowledged &&
                 client->playerListAdventure == settings.adventureName && sameLines(lines, client->playerListLines);
#ifndef NDEBUG
    if (known) {
        PackedData own;
        own.setBitPacked(true);
        own.beginObjectWrite(nullptr, false);
        writePlayerList(lines, own);
        own.endObjectWrite(false);
        if (!own.getObject()->isSameRecordAs(*check->record)) {
            if (sharedMismatches++ == 0)
                logPrint("The player list's lines were taken for a record they do not give\n");
            known = false;
        }
    }
#endif
    if (known) {
        stream.writeBool(false);
        return;
    }
    stream.beginObjectWrite(kept ? kept : Game::instance()->getBaseline(NetworkObjectType::PlayerList), false);
    writePlayerList(lines, stream);
    if (endKeptObject(client, stream, NetworkObjectType::PlayerList, kept)) {
        // The check's record is now the record of these lines.
        client->playerListAdventure = settings.adventureName;
        client->playerListLines = lines;
    }
}

void GameServer::gatherPlayerList(const ClientData* client, Array<ClientData::PlayerListLine>& lines) const
{
    lines.resize(size_t(clients.count()));
    for (int i = 0; i < clients.count(); ++i) {
        const ClientData* slot = clients[size_t(i)];
        Player* player = slot ? slot->getPlayer() : nullptr;
        ClientData::PlayerListLine& line = lines[size_t(i)];
        line.number = player ? player->entityNumber : -1;
        if (slot)
            line.name = slot->name;
        else
            line.name.clear();
        line.place = player && slot != client ? player->getGridPosition() : Position(-1, Vector2());
        line.health = player ? player->health : 0;
        line.maxHealth = player ? player->maxHealth : 0;
        line.level = player ? player->getStat(CharacterStat::Level) : 0;
        line.skillTree1 = player ? player->getStat(CharacterStat::SkillTree1) : 0;
        line.skillTree2 = player ? player->getStat(CharacterStat::SkillTree2) : 0;
    }
}

void GameServer::writePlayerList(const Array<ClientData::PlayerListLine>& lines, PackedData& stream) const
{
    // Every value is sent again until the client has it.
    stream.writeString(settings.adventureName, true);
    stream.beginSubObject(lines.count());
    for (const ClientData::PlayerListLine& line : lines) {
        stream.writeInt(line.number, 32, true);
        stream.writeString(line.name, true);
        writePosition(stream, line.place, true);
        stream.writeInt(line.health, 32, true);
        stream.writeInt(line.maxHealth, 32, true);
        stream.writeInt(line.level, 32, true);
        stream.writeInt(line.skillTree1, 32, true);
        stream.writeInt(line.skillTree2, 32, true);
    }
    stream.endSubObjectWrite();
}

void GameServer::writeEntity(ClientData* client, Player* player, PackedData& stream, Entity* entity)
{
    const NetworkObjectType type = entity->kind();
    const int number = entity->entityNumber;
    const bool packed = stream.isBitPacked();
    if (!packed) {
        stream.writeInt(number, 12);
        stream.writeUInt(uint32_t(type), 4);
    }
    // Back in view while its removal still waits: the client deletes the
    // replica first in every update that carries the removal, so the record
    // after it is whole (against the default) until the removal is done.
    const bool removalWaits = !client->pendingRemovals.empty() && client->renewRemoval(number);
    const PackedDataObject* kept = removalWaits ? nullptr : client->findOwnBaseline(type, number);
    bool steady = false;
    const PackedDataObject* common = packed && !removalWaits ? findCommonRecord(entity, type, player, steady) : nullptr;
    // An entity unchanged against the client's kept object writes nothing and
    // keeps that object, as below; the round's shared record tells so without
    // recording the entity for this client.
    if (kept && common) {
        // Found unchanged in the last round against this very kept object:
        // a record the same as that round's is unchanged again, as long as
        // the acknowledgement has not gone back (every change waiting for
        // one was acknowledged by then).
        const int32_t acknowledged = stream.getAcknowledgedPacketNumber();
        ClientData::SteadyCheck& check = client->steadyCheckFor(number);
        if (steady && check.kept == kept && check.round + 1 == updateRound && acknowledged >= check.acknowledged) {
            check.round = updateRound;
            return;
        }
        // A record that changed this round nearly always differs from what the
        // client holds: it is compared once, as it is written, below.
        if (steady && !common->hasChangesAgainst(kept, acknowledged)) {
            check.kept = kept;
            check.round = updateRound;
            check.acknowledged = acknowledged;
            return;
        }
    }
    const PackedDataObject* baseline = kept ? kept : Game::instance()->getBaseline(type);
    // Clients whose kept objects were written from one version of the shared
    // record hold the same values: when none of them waits for a change to be
    // acknowledged, the record changes against each in the same places, and
    // the first client's encoding serves the rest.
    CommonRecord::Encoding* shared = nullptr;
    CommonRecord::Encoding* fresh = nullptr;
    uint64_t keptVersion = 0;
    int32_t settled = -1;
    if (common) {
        ClientData::SharedCheck& check = client->sharedCheckFor(number);
        keptVersion = !kept ? defaultBaselineVersion : check.written == kept ? check.recordVersion : 0;
        if (keptVersion != 0) {
            settled = kept ? check.newestStamp : baseline ? baseline->newestResendStamp() : -1;
            if (settled <= stream.getAcknowledgedPacketNumber())
                findEncoding(*commonRecordOf(number), keptVersion, stream.getPacketNumber(), shared, fresh);
        }
        // Unchanged for that client, unchanged for this one: it keeps its object.
        if (shared && !shared->changed && kept)
            return;
        // The object that client was sent holds what this one's would, with
        // the same stamps where this one's matter: values changed now carry
        // the round's stamp, and the rest were taken over from a baseline
        // this client has acknowledged as far as. It takes that object.
        bool takeSent = shared && shared->sent && packed && shared->settled <= stream.getAcknowledgedPacketNumber();
#ifndef NDEBUG
        if (takeSent && !isSameEncoding(*shared, *shared->sent, baseline, *common, stream)) {
            if (sharedMismatches++ == 0)
                logPrint("The shared encoding of entity %d differs from the client's own\n", number);
            takeSent = false;
            shared = nullptr;
        }
#endif
        if (takeSent) {
            takeEncoding(client, stream, type, number, *shared, commonRecordOf(number)->version);
            return;
        }
    }
    stream.beginObjectWrite(baseline, false);
    if (common) {
        // The shared record holds what the writers would record for this client.
        stream.writeObjectRecord(*common);
    } else {
        entity->writeState(stream, false, player);
        entity->writeKindData(stream, player);
    }
    if (packed) {
        if (shared && !(shared->sent && stream.getObject()->adoptChangesOf(*shared->sent)))
            shared = nullptr;
#ifndef NDEBUG
        // A taken encoding must be what this client's own would be: compared
        // with one made from scratch; on a difference the client gets its own.
        if (shared && !isSameEncoding(*shared, *stream.getObject(), baseline, *common, stream)) {
            if (sharedMismatches++ == 0)
                logPrint("The shared encoding of entity %d differs from the client's own\n", number);
            shared = nullptr;
            stream.beginObjectWrite(baseline, false);
            stream.writeObjectRecord(*common);
        }
#endif
        // Only an entity with a changed value gets a record.
        const bool changed = shared ? shared->changed : stream.hasObjectChanges();
        const int headerStart = stream.getBitOffset();
        if (changed) {
            stream.setBypassObject(true);
            stream.writeInt(number, 12);
            stream.writeUInt(uint32_t(type), 4);
            stream.setBypassObject(false);
        }
        const int start = stream.getBitOffset();
        if (shared) {
            stream.endObjectWrite(false);
            if (changed)
                stream.appendBits(*shared->bits, 0, shared->bitCount);
        } else {
            stream.endObjectWrite(changed);
        }
        if (fresh && !shared)
            keepEncoding(*fresh, keptVersion, settled, changed, stream, headerStart, start,
                         !changed && kept ? nullptr : stream.getObject());
        // Unchanged, the new object says what the kept one says: keep that,
        // and the stream reuses its object for the next entity.
        if (!changed && kept)
            return;
    }
    const PackedDataObject* sent = stream.getObject();
    keepSentObject(client, stream, type, number);
    if (common) {
        ClientData::SharedCheck& check = client->sharedCheckFor(number);
        check.written = sent;
        check.recordVersion = commonRecordOf(number)->version;
        check.newestStamp = sent->newestResendStamp();
        if (fresh && !shared && fresh->sent == sent)
            fresh->sentNewest = check.newestStamp;
    }
}

bool GameServer::takeRoundEncoding(ClientData* client, PackedData& stream, const CommonRecord& record,
                                   NetworkObjectType type, int number)
{
    // What writeEntity asks before it takes a shared encoding, for a client
    // that holds an object of the entity with no removal waiting and whose
    // record changed this round: the object was written from a version of
    // the record, with no change of it waiting for an acknowledgement, and
    // an encoding against that version at this update's stamp is kept.
    const PackedDataObject* kept = client->findOwnBaseline(type, number);
    if (!kept)
        return false;
    const int32_t acknowledged = stream.getAcknowledgedPacketNumber();
    ClientData::SharedCheck& check = client->sharedCheckFor(number);
    if (check.written != kept || check.recordVersion == 0 || check.newestStamp > acknowledged)
        return false;
    const CommonRecord::Encoding* found = nullptr;
    for (const CommonRecord::Encoding& encoding : record.encodings)
        if (encoding.round == updateRound && encoding.keptVersion == check.recordVersion &&
            encoding.stamp == stream.getPacketNumber()) {
            found = &encoding;
            break;
        }
    if (!found)
        return false;
    // Unchanged for that client, unchanged for this one: it keeps its object.
    if (!found->changed)
        return true;
    if (!found->sent || found->settled > acknowledged)
        return false;
#ifndef NDEBUG
    if (!isSameEncoding(*found, *found->sent, kept, *record.recorded, stream)) {
        if (sharedMismatches++ == 0)
            logPrint("The shared encoding of entity %d differs from the client's own\n", number);
        return false;
    }
#endif
    takeEncoding(client, stream, type, number, *found, record.version);
    return true;
}

void GameServer::takeEncoding(ClientData* client, PackedData& stream, NetworkObjectType type, int number,
                              const CommonRecord::Encoding& encoding, uint64_t recordVersion)
{
    // The object that client was sent holds what this one's would, with the
    // same stamps where this one's matter: values changed now carry the
    // round's stamp, and the rest were taken over from a baseline this
    // client has acknowledged as far as. It takes that object.
    if (encoding.changed && encoding.roundStart >= 0) {
        takeRoundPiece(stream, encoding.roundStart, encoding.roundBitCount);
    } else if (encoding.changed) {
        appendPendingRun(stream);
        stream.writeInt(number, 12);
        stream.writeUInt(uint32_t(type), 4);
        stream.appendBits(*encoding.bits, 0, encoding.bitCount);
    }
    encoding.sent->addHolder();
    if (PackedDataObject* replaced = client->replaceBaseline(type, number, encoding.sent))
        spareObject(stream, replaced);
    ClientData::SharedCheck& check = client->sharedCheckFor(number);
    check.written = encoding.sent;
    check.recordVersion = recordVersion;
    check.newestStamp = encoding.sentNewest;
}

#ifndef NDEBUG
namespace {

// Stamps the client has acknowledged may differ: each says the value was
// acknowledged, now and at any later acknowledgement.
bool sameChangesAndStamps(const PackedDataObject& a, const PackedDataObject& b, int32_t acknowledged)
{
    if (a.parmCount() != b.parmCount() || a.childCount() != b.childCount() || a.getChangeSet() != b.getChangeSet())
        return false;
    for (int i = 0; i < a.parmCount(); ++i) {
        const int32_t x = a.getParm(i).stamp;
        const int32_t y = b.getParm(i).stamp;
        if (x != y && (x > acknowledged || y > acknowledged))
            return false;
    }
    for (int i = 0; i < a.childCount(); ++i)
        if (!sameChangesAndStamps(*a.getChild(i), *b.getChild(i), acknowledged))
            return false;
    return true;
}

}  // namespace

bool GameServer::isSameEncoding(const CommonRecord::Encoding& encoding, const PackedDataObject& adopted,
                                const PackedDataObject* baseline, const PackedDataObject& common,
                                const PackedData& stream, bool always)
{
    PackedData own;
    own.setBitPacked(true);
    own.setPacketNumber(stream.getPacketNumber());
    own.setAcknowledgedPacketNumber(stream.getAcknowledgedPacketNumber());
    own.beginObjectWrite(baseline, false);
    own.writeObjectRecord(common);
    const bool changed = always || own.hasObjectChanges();
    own.endObjectWrite(changed);
    if (changed != encoding.changed ||
        !sameChangesAndStamps(*own.getObject(), adopted, stream.getAcknowledgedPacketNumber()))
        return false;
    if (!changed)
        return true;
    if (own.getBitOffset() != encoding.bitCount)
        return false;
    for (int i = 0; i < own.getBitOffset(); ++i)
        if (((own.getData()[i >> 3] ^ encoding.bits->getData()[i >> 3]) >> (i & 7)) & 1)
            return false;
    return true;
}
#endif

void GameServer::growCommonRecords()
{
    commonRecords.resize(Game::maxEntities);
    recordHeads.resize(Game::maxEntities);
}

GameServer::CommonRecord* GameServer::commonRecordOf(int entityNumber)
{
    return entityNumber >= 0 && entityNumber < commonRecords.count() ? &commonRecords[size_t(entityNumber)] : nullptr;
}

void GameServer::findEncoding(CommonRecord& record, uint64_t keptVersion, int32_t stamp,
                              CommonRecord::Encoding*& shared, CommonRecord::Encoding*& fresh)
{
    shared = nullptr;
    fresh = nullptr;
    for (CommonRecord::Encoding& encoding : record.encodings) {
        if (encoding.round != updateRound) {
            if (!fresh)
                fresh = &encoding;
        } else if (encoding.keptVersion == keptVersion && encoding.stamp == stamp) {
            shared = &encoding;
            fresh = nullptr;
            return;
        }
    }
}

void GameServer::takeRoundPiece(PackedData& stream, int start, int bits)
{
    if (pendingRunBits > 0 && pendingRunStart + pendingRunBits == start) {
        pendingRunBits += bits;
        return;
    }
    appendPendingRun(stream);
    pendingRunStart = start;
    pendingRunBits = bits;
}

void GameServer::appendPendingRun(PackedData& stream)
{
    if (pendingRunBits == 0)
        return;
    stream.appendBits(*roundEncodings, pendingRunStart, pendingRunBits);
    pendingRunBits = 0;
}

void GameServer::keepEncoding(CommonRecord::Encoding& encoding, uint64_t keptVersion, int32_t settled, bool changed,
                              const PackedData& stream, int headerStart, int start, PackedDataObject* sent)
{
    if (!encoding.bits) {
        encoding.bits = std::make_unique<PackedData>();
        encoding.bits->setBitPacked(true);
    }
    PackedData& bits = *encoding.bits;
    bits.clear();
    bits.setBitPacked(true);
    encoding.bitCount = stream.getBitOffset() - start;
    if (!bits.appendBits(stream, start, encoding.bitCount))
        return;
    // Only a second client takes the run.
    encoding.roundStart = -1;
    if (changed && roundOpen && roundEncodings && clients.count() > 1) {
        const int at = roundEncodings->getBitOffset();
        const int count = stream.getBitOffset() - headerStart;
        if (roundEncodings->appendBits(stream, headerStart, count)) {
            encoding.roundStart = at;
            encoding.roundBitCount = count;
        }
    }
    encoding.round = updateRound;
    encoding.keptVersion = keptVersion;
    encoding.stamp = stream.getPacketNumber();
    encoding.settled = settled;
    encoding.changed = changed;
    // Held until the round ends, so that no client's later update can change
    // or reuse it while others may still take it.
    if (encoding.sent)
        PackedDataObject::dropHolder(encoding.sent);
    else if (sent)
        heldEncodings.push_back(&encoding);
    encoding.sent = sent;
    if (sent)
        sent->addHolder();
}

void GameServer::keepSentObject(ClientData* client, PackedData& stream, NetworkObjectType type, int index)
{
    // The object it replaces records the next one: a kept object of the same
    // kind has about the storage the next record needs. One still held by
    // other clients stays theirs, and a spare takes its place.
    PackedDataObject* next = client->replaceBaseline(type, index, stream.detachObject());
    if (!next && !spareObjects.empty()) {
        next = spareObjects.back();
        spareObjects.pop_back();
    }
    stream.attachObject(next);
}

void GameServer::spareObject(PackedData& stream, PackedDataObject* object)
{
    // Each object a client lets go of for a shared one is the storage of a
    // later write (of the first client of the next round, whose kept objects
    // are shared): kept rather than freed, up to a bound.
    if (stream.getObject() && spareObjects.count() < maxSpareObjects) {
        object->reset();
        spareObjects.push_back(object);
    } else {
        stream.attachObject(object);
    }
}

void GameServer::keepSpare(PackedDataObject* object)
{
    if (!object)
        return;
    if (spareObjects.count() < maxSpareObjects) {
        object->reset();
        spareObjects.push_back(object);
    } else {
        delete object;
    }
}

void GameServer::writeSounds(ClientData* client, PackedData& stream)
{
    stream.writeBool(!client->pendingSounds.empty());
    if (!client->pendingSounds.empty()) {
        stream.writeInt(client->pendingSounds.count());
        for (const ServerSound& sound : client->pendingSounds) {
            stream.writeInt(sound.sound.getIndex());
            stream.writeInt(sound.entityNumber);
            writePosition(stream, sound.position, false);
            stream.writeFloat(sound.value);
        }
    }
    // A sound goes once; a lost packet loses it.
    client->pendingSounds.clear();
}

// ---------------------------------------------------------------- from the clients

void GameServer::applyClientPlaces(ClientData* client, Player* player, const Position& place, const Position& grid)
{
    (void)client;
    player->setPosition(place);
    player->setGridPosition(grid);
    if (World* world = World::instance()) {
        int centre = -1;
        world->updateViewer(player->entityNumber, place, &centre);
        player->viewCentreLevel = centre;
    }
}

void GameServer::readClientUpdate(ClientData* client, PackedData& stream)
{
    int32_t number = 0;
    if (!readClientPacketNumbers(client, stream, number))
        return;
    Player* player = client->getPlayer();
    if (number <= client->lastClientPacketNumber || !player)
        return;
    client->lastClientPacketNumber = number;

    // The input is read into a kept object's storage: the one it replaces
    // goes back to the spares, so a steady stream of inputs allocates nothing.
    if (!spareObjects.empty()) {
        stream.attachObject(spareObjects.back());
        spareObjects.pop_back();
    }
    stream.beginObjectRead(client->findBaseline(NetworkObjectType::ClientInput, -1), false);
    const Position place = readPosition(stream);
    const Position grid = readPosition(stream);
    const int facing = readThreeBitValue(stream);
    const int32_t mode = stream.readInt();
    const int32_t target = stream.readInt(12);
    const bool moving = stream.readBool();
    stream.endObjectRead();
    PackedDataObject* received = stream.detachObject();
    if (stream.hasReadError()) {
        // A broken input object is dropped with the rest of its packet.
        keepSpare(received);
        return;
    }
    keepSpare(client->replaceBaseline(NetworkObjectType::ClientInput, -1, received));

    // An input object whose places are not numbers on this world's levels is
    // ignored whole; the lines after it still run.
    const bool usable = isUsablePlace(place) && isUsablePlace(grid);
    const bool warpWasPending = player->isAwaitingWarpConfirm();
    if (usable) {
        if (!warpWasPending)
            applyClientPlaces(client, player, place, grid);
        player->setFacing(facing);
        player->setAction(mode, target);
        player->moving = moving;
    }

    readCommands(client, player, stream);
    // A line may have changed the world and the players in it.
    if (clients.find(client) == -1)
        return;
    player = client->getPlayer();
    if (player && warpWasPending && !player->isAwaitingWarpConfirm() && usable)
        applyClientPlaces(client, player, place, grid);
}

void GameServer::handleClientCommands(ClientData* client, PackedData& stream)
{
    int32_t number = 0;
    if (!readClientPacketNumbers(client, stream, number))
        return;
    if (number <= client->lastClientPacketNumber)
        return;
    client->lastClientPacketNumber = number;
    readCommands(client, nullptr, stream);
}

void GameServer::readCommands(ClientData* client, Player* player, PackedData& stream)
{
    ClientData::CommandProgress& progress = client->commandProgress;
    const ClientData::CommandProgress before = progress;
    // Every line of the packet ran unless a stop is found below.
    const auto allRan = [client, &progress] {
        progress = ClientData::CommandProgress();
        client->lastClientCommandRun = client->lastClientPacketNumber;
    };
    if (!stream.readBool()) {
        allRan();
        return;
    }
    const int32_t count = stream.readInt();
    // Each line takes at least a number and an empty text.
    constexpr int minBitsPerLine = 17 + 8;
    if (stream.hasReadError() || count < 0 || int64_t(count) * minBitsPerLine > int64_t(stream.getBitsLeft())) {
        logPrint("Client lines refused: count %d\n", count);
        return;
    }
    const int32_t lastRun = client->lastClientCommandRun;
    int ranNow = 0;
    int skippedOfPartial = 0;
    // The number of the lines that ran last here, and how many of them did
    // (with those of an earlier packet when it is the partly run number).
    int32_t groupNumber = -1;
    int groupRan = 0;
    for (int i = 0; i < count; ++i) {
        const int32_t number = stream.readInt();
        const String text = stream.readString();
        if (stream.hasReadError()) {
            // A broken block: what ran stays run, the rest comes again.
            if (groupNumber != -1) {
                progress.partialNumber = groupNumber;
                progress.partialRan = groupRan;
                client->lastClientCommandRun = groupNumber - 1;
            }
            return;
        }
        if (number <= lastRun)
            continue;
        // Lines of a partly run number that an earlier packet already ran.
        if (number == before.partialNumber && skippedOfPartial < before.partialRan) {
            ++skippedOfPartial;
            continue;
        }
        if (ranNow == maxCommandsPerPacket) {
            // The rest waits for the next packet: the acknowledgement stays
            // below this line's number, so the client keeps sending it.
            logPrint("Client lines over %d in one packet wait for the next\n", maxCommandsPerPacket);
            progress.partialNumber = number;
            progress.partialRan = number == groupNumber ? groupRan : 0;
            client->lastClientCommandRun = number - 1;
            return;
        }
        ++ranNow;
        if (number != groupNumber) {
            groupNumber = number;
            groupRan = number == before.partialNumber ? before.partialRan : 0;
        }
        ++groupRan;
        if (text.size() > size_t(maxCommandLength)) {
            // A line that long never runs; it is refused once and the queue goes on.
            logPrint("Client line of %d characters refused\n", int(text.size()));
            continue;
        }
        // Lines from a client run only what a client may send, never substituted.
        if (!runServerCommand(text, client, player) && !runClientCommand(text, client, player))
            logPrint("Unknown server command - %s\n", text.c_str());
        // A line may have dropped this client.
        if (clients.find(client) == -1)
            return;
        if (player && client->getPlayer() != player)
            player = client->getPlayer();
    }
    allRan();
}

// ---------------------------------------------------------------- the Game's outbox

void GameServer::sendCommandToPlayer(Entity* player, const String& line)
{
    if (ClientData* client = findClientByPlayer(player))
        client->queueCommand(line);
}

void GameServer::sendCommandToAll(const String& line)
{
    for (ClientData* client : clients)
        if (client)
            client->queueCommand(line);
}

void GameServer::removeEntityFromClients(int entityNumber)
{
    for (ClientData* client : clients) {
        if (!client || !client->hasBaselineForIndex(entityNumber))
            continue;
        client->removeBaseline(NetworkObjectType::Entity, entityNumber);
        client->queueRemoval(entityNumber);
    }
}

int GameServer::registerResourceName(const String& fileName)
{
    ResourceManager* resources = ResourceManager::instance();
    FileSystem* files = FileSystem::instance();
    if (fileName.empty() || !resources || !files)
        return -1;
    // Asking for a record of a file that is not there would end the program later.
    if (!files->fileExists(fileName, DirAssets)) {
        logDeveloper("Resource %s not found\n", fileName.c_str());
        return -1;
    }
    ResourceHandle handle;
    resources->acquireResource(fileName, handle);
    const int index = handle.getIndex();
    if (index < 0)
        return -1;
    if (index >= soundNames.count()) {
        soundNames.resize(size_t(index) + 1);
        soundHandles.resize(size_t(index) + 1);
    }
    if (soundNames[size_t(index)] != fileName) {
        soundNames[size_t(index)] = fileName;
        soundHandles[size_t(index)] = handle;
        const bool quote = fileName.find(" ") >= 0;
        sendCommandToAll(quote ? formatString("hnd %d \"%s\"", index, fileName.c_str())
                               : formatString("hnd %d %s", index, fileName.c_str()));
    }
    return index;
}

String GameServer::getResourceName(int handle) const
{
    return handle >= 0 && handle < soundNames.count() ? soundNames[size_t(handle)] : String();
}

void GameServer::sendSoundNames(ClientData* client)
{
    for (int index = 0; index < soundNames.count(); ++index) {
        const String& name = soundNames[size_t(index)];
        if (name.empty())
            continue;
        const bool quote = name.find(" ") >= 0;
        client->queueCommand(quote ? formatString("hnd %d \"%s\"", index, name.c_str())
                                   : formatString("hnd %d %s", index, name.c_str()));
    }
}

void GameServer::playSound(const String& name, int entityNumber, const Position& position, float radius, int value,
                           Entity* onlyPlayer)
{
    if (name.empty())
        return;
    const int index = registerResourceName(name);
    if (index < 0)
        return;
    ServerSound sound;
    sound.sound = soundHandles[size_t(index)];
    sound.entityNumber = entityNumber;
    sound.position = position;
    sound.value = float(value);
    sound.radius = radius;
    for (ClientData* client : clients) {
        Player* player = client ? client->getPlayer() : nullptr;
        if (!player)
            continue;
        const bool hears = onlyPlayer ? player == onlyPlayer
                                      : player->entityNumber == entityNumber ||
                                            player->position.getDistanceTo(position) < radius;
        if (hears)
            client->pendingSounds.push_back(sound);
    }
}
