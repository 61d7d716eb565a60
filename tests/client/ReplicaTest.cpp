// The client's entity replicas and the local player's replica against the
// real game server of this process: what the server writes of each entity
// and of the player reads back field for field, the player walks a path at
// its move speed and the server follows, and the edge cases of the state
// readers (clamped health, jumps, status effects, capped counts) and of the
// walk (no speed, no time, the path's end, a spot the player is stuck on).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/NameGenerator.h"
#include "foundation/PackedData.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "net/ClientData.h"
#include "net/GameServer.h"
#include "net/MessageFields.h"
#include "net/NetworkSystem.h"
#include "platform/linux/LinuxNetworkSystem.h"
#include "rules/MonsterArchetype.h"
#include "tests/client/LocalSession.h"
#include "tests/client/LocalSessionTest.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/game/StarterWorldServices.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

int countLines(const CapturedLog& log, const char* text)
{
    int count = 0;
    for (const CapturedLog::Line& line : log.lines)
        if (line.text.find(text) >= 0)
            ++count;
    return count;
}

class ReplicaTest : public LocalSessionTest {
protected:
    void startGame(bool udp)
    {
        ASSERT_TRUE(startBoth(udp));
        const float seconds = udp ? 0.25f : 0.05f;
        for (int i = 0; i < (udp ? 200 : 40) && client->getConnectionState() != ConnectionState::InGame; ++i)
            frame(seconds);
        frame(seconds);
        frame(0.0f);
        ASSERT_EQ(client->getConnectionState(), ConnectionState::InGame);
        player = client->getPlayer();
        ASSERT_NE(player, nullptr);
        ASSERT_NE(player->getServerEntity(), nullptr);
        serverPlayer = record()->getPlayer();
        ASSERT_NE(serverPlayer, nullptr);
    }

    Array<Entity*> entitiesSent()
    {
        ClientData* data = record();
        Array<Entity*> list;
        server->buildSendList(data, data->getPlayer(), list);
        return list;
    }

    // What the "warp" notification does once it runs on the client: the player
    // stands where the server put it, and the server hears so and takes the
    // client's places again.
    void confirmWarp()
    {
        const Position place = serverPlayer->position;
        player->warpTo(place);
        client->queueCommand(formatString("warpConfirm %d %.1f %.1f", place.level, double(place.x), double(place.y)));
        frame(0.0f);
        frame(0.0f);
        ASSERT_FALSE(serverPlayer->isAwaitingWarpConfirm());
    }

    // A free grid spot a few cells from the player, and how many cells away it is.
    bool findWalkGoal(Position& goal, int& cells)
    {
        for (int direction : {2, 6, 0, 4})
            for (cells = 5; cells >= 2; --cells) {
                goal = player->gridPosition;
                for (int i = 0; i < cells; ++i)
                    goal += Math::getDirectionGridOffset(GridDirection(direction));
                goal.snapToGrid();
                if (player->canMoveTo(goal, PlayerClient::moveMask))
                    return true;
            }
        return false;
    }

    PlayerClient* player = nullptr;
    Player* serverPlayer = nullptr;
};

// ---------------------------------------------------------------- the mirror

class ReplicaMirrorTest : public ReplicaTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReplicaMirrorTest, EveryEntityTheServerSendsIsHeldFieldForField)
{
    const bool udp = GetParam();
    startGame(udp);
    GameClient* game = GameClient::instance();
    std::map<int, int> kinds;
    for (int round = 0; round < 6; ++round) {
        frame(udp ? 0.25f : 0.05f);
        frame(0.0f);
        const Array<Entity*> sent = entitiesSent();
        ASSERT_EQ(game->getEntityCount(), sent.count());
        for (Entity* entity : sent) {
            SCOPED_TRACE(entity->getEntryName().c_str());
            const EntityClient* replica = game->getEntity(entity->entityNumber);
            ASSERT_NE(replica, nullptr);
            EXPECT_EQ(replica->getEntryId(), entity->getEntryId());
            EXPECT_EQ(replica->flags, entity->flags);
            EXPECT_EQ(replica->solid, entity->solid);
            EXPECT_EQ(replica->covenantId, entity->covenantId);
            EXPECT_EQ(replica->maxHealth, entity->maxHealth);
            EXPECT_EQ(replica->health, std::min(entity->health, entity->maxHealth));
            EXPECT_FLOAT_EQ(replica->alpha, entity->getAlpha());
            ++kinds[int(entity->getEntryType())];
            if (entity == serverPlayer)
                continue;  // its own client places it
            EXPECT_EQ(replica->moveTarget.level, entity->position.level);
            EXPECT_FLOAT_EQ(replica->moveTarget.x, entity->position.x);
            EXPECT_FLOAT_EQ(replica->moveTarget.y, entity->position.y);
            // The grid position is held on the grid, as the client places it.
            Position grid = entity->getGridPosition();
            grid.snapToGrid();
            EXPECT_EQ(replica->gridPosition.level, grid.level);
            EXPECT_FLOAT_EQ(replica->gridPosition.x, grid.x);
            EXPECT_FLOAT_EQ(replica->gridPosition.y, grid.y);
            EXPECT_EQ(replica->facing, entity->facing);
            if (const Actor* actor = Actor::cast(entity)) {
                EXPECT_EQ(replica->level, actor->getLevel());
                EXPECT_EQ(replica->power, actor->getStat(CharacterStat::Power));
                EXPECT_EQ(replica->maxPower, actor->getStat(CharacterStat::MaxPower));
                EXPECT_FLOAT_EQ(replica->moveSpeed, std::ceil(const_cast<Actor*>(actor)->getMoveSpeed()));
            }
        }
        EXPECT_EQ(client->getRefusedUpdates(), 0);
    }
    // The town holds more than one kind of thing, and each read back in step.
    EXPECT_GE(kinds.size(), 3u);
    EXPECT_GT(kinds[int(DatabaseEntryType::MonsterType)], 0);

    // The local player's replica holds the sheet the server keeps.
    EXPECT_EQ(player->getServerEntity(), game->getEntity(serverPlayer->entityNumber));
    EXPECT_EQ(player->entityNumber, serverPlayer->entityNumber);
    EXPECT_EQ(player->playerName, String("Tester"));
    for (CharacterStat stat : {CharacterStat::Level, CharacterStat::Money, CharacterStat::Movement,
                               CharacterStat::MaxDamage, CharacterStat::Skill1, CharacterStat::Hunger})
        EXPECT_EQ(player->stats.getStat(int(stat)), serverPlayer->getStat(stat)) << int(stat);
    EXPECT_EQ(player->playerFlags.size(), PlayerClient::playerFlagCount);
}

INSTANTIATE_TEST_SUITE_P(LocalQueueAndUdp, ReplicaMirrorTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Udp" : "LocalQueue"; });

// Every entity of the game, written by the server's own writers and read by a
// fresh replica, leaves nothing unread and nothing missing.
TEST_F(ReplicaTest, EachKindReadsExactlyWhatTheServerWrites)
{
    startGame(false);
    // Beside the town's own things, an item and money lying at the player's feet.
    for (const char* name : {"KeyBogIron", "Money"}) {
        Item* item = Item::createFromEntry(Database::instance()->getEntry(name));
        ASSERT_NE(item, nullptr) << name;
        item->count = 37;
        if (!ItemGround::create(serverPlayer->position, item, true, false, false, false)) {
            delete item;
            FAIL() << name << " found no place";
        }
    }
    Game* serverGame = Game::instance();
    std::map<int, int> kinds;
    int checked = 0;
    for (int number = 0; number < Game::maxEntities; ++number) {
        Entity* entity = serverGame->getEntityTable().get(number);
        if (!entity || entity == serverPlayer)
            continue;
        SCOPED_TRACE(entity->getEntryName().c_str());
        PackedData stream;
        entity->writeState(stream, false, serverPlayer);
        entity->writeKindData(stream, serverPlayer);
        stream.writeInt(0x5eed, 32);  // a mark after the record
        stream.rewind();
        EntityClient replica;
        replica.readState(stream);
        replica.readKindData(stream);
        ASSERT_FALSE(stream.hasReadError());
        EXPECT_EQ(stream.readInt(32), 0x5eed) << "the record is read whole, no more";
        if (entity->getEntryType() == DatabaseEntryType::Money) {
            EXPECT_EQ(replica.moneyAmount, 37);
        }
        ++kinds[int(entity->getEntryType())];
        ++checked;
    }
    EXPECT_GT(checked, 10);
    for (DatabaseEntryType kind : {DatabaseEntryType::Item, DatabaseEntryType::Money, DatabaseEntryType::Chest,
                                   DatabaseEntryType::MonsterType, DatabaseEntryType::Object})
        EXPECT_GT(kinds[int(kind)], 0) << int(kind);
}

// ---------------------------------------------------------------- the state readers

// The common state as the server writes it, with the values a case sets.
struct StateFields {
    int entryId = -1;
    Position place = Position(0, Vector2(100.0f, 100.0f));
    int health = 10;
    int maxHealth = 10;
    Array<std::array<int, 3>> effects;  // entry id, level, seconds left
    int effectCount = -1;               // -1: the count of effects
};

PackedData writeState(const StateFields& f)
{
    PackedData stream;
    stream.writeInt(f.entryId);
    stream.writeUInt(0);
    stream.writeBool(true);
    stream.writeInt(-1);
    writePosition(stream, f.place);
    writePosition(stream, f.place);
    stream.writeInt(-1, 12);
    stream.writeInt(-1);
    for (int i = 0; i < 6; ++i)
        stream.writeFloat(0.0f);
    stream.writeBool(false);
    stream.writeInt(-1);
    stream.writeInt(f.health);
    stream.writeInt(f.maxHealth);
    stream.writeInt(0);
    stream.writeUInt(1, 2);
    stream.writeInt(0);
    stream.writeUInt(3, 3);
    stream.writeFloat(1.0f);
    stream.writeFloat(1.0f);
    stream.writeCount(0);
    stream.writeBool(false);
    stream.beginSubObject(f.effectCount >= 0 ? f.effectCount : f.effects.count());
    for (const auto& effect : f.effects)
        for (int value : effect)
            stream.writeInt(value);
    stream.endSubObjectWrite();
    stream.rewind();
    return stream;
}

TEST_F(ReplicaTest, HealthIsClampedToItsMaximum)
{
    struct Case {
        int health, maxHealth, expected;
    } cases[] = {{50, 40, 40}, {10, 0, 0}, {30, 100, 30}};
    for (const Case& c : cases) {
        EntityClient replica;
        StateFields fields;
        fields.health = c.health;
        fields.maxHealth = c.maxHealth;
        PackedData stream = writeState(fields);
        replica.readState(stream);
        EXPECT_EQ(replica.health, c.expected) << c.health << " of " << c.maxHealth;
        EXPECT_EQ(replica.maxHealth, c.maxHealth);
    }
}

TEST_F(ReplicaTest, AStepWithinATileIsInterpolatedAndALongerOneJumps)
{
    const float tile = GameRules::instance()->TileSize;
    ASSERT_GT(tile, 0.0f);
    const float step = GameClient::instance()->getGameTimeStep();
    ASSERT_GT(step, 0.0f);
    EntityClient replica;
    StateFields fields;
    PackedData first = writeState(fields);
    replica.readState(first);
    replica.snapToState();
    EXPECT_FLOAT_EQ(replica.position.x, 100.0f);

    // Half a tile: the replica moves there over the server's time step.
    fields.place.x = 100.0f + tile * 0.5f;
    PackedData near = writeState(fields);
    replica.readState(near);
    EXPECT_TRUE(replica.interpolating);
    EXPECT_FLOAT_EQ(replica.moveRate, tile * 0.5f / step);
    EXPECT_FLOAT_EQ(replica.position.x, 100.0f) << "nothing moves before the frame";
    replica.updateMovement(step * 0.5f);
    // The slide aims at the grid cell the server names, so it may lean a little off the straight line.
    EXPECT_NEAR(replica.position.x, 100.0f + tile * 0.25f, 0.05f);
    replica.updateMovement(step);
    EXPECT_FLOAT_EQ(replica.position.x, fields.place.x);
    EXPECT_FALSE(replica.interpolating);

    // Two tiles: it is there at once.
    fields.place.x += tile * 2.0f;
    PackedData far = writeState(fields);
    replica.readState(far);
    EXPECT_FALSE(replica.interpolating);
    EXPECT_FLOAT_EQ(replica.position.x, fields.place.x);
}

TEST_F(ReplicaTest, StatusEffectsFollowTheServersListAndUnknownOnesAreSkipped)
{
    const DatabaseEntry* entry = Database::instance()->getEntry("StatusEffectSurprisePenalty");
    ASSERT_NE(entry, nullptr);
    const int id = entry->getId();
    CapturedLog log;
    EntityClient replica;
    StateFields fields;

    fields.effects = {{id, 1, 30}, {987654, 1, 5}};
    PackedData first = writeState(fields);
    replica.readState(first);
    ASSERT_EQ(replica.statusEffects.size(), 1u);
    StatusEffectClient* held = replica.statusEffects.front();
    EXPECT_EQ(held->getLevel(), 1);
    EXPECT_FLOAT_EQ(held->getTimeLeft(), 30.0f);
    EXPECT_EQ(countLines(log, "names no status effect"), 1);

    // The same effect at the same level is the same effect with its new time.
    fields.effects = {{id, 1, 10}};
    PackedData again = writeState(fields);
    replica.readState(again);
    ASSERT_EQ(replica.statusEffects.size(), 1u);
    EXPECT_EQ(replica.statusEffects.front(), held);
    EXPECT_FLOAT_EQ(held->getTimeLeft(), 10.0f);

    // Another level is another effect: the old one goes.
    fields.effects = {{id, 2, 10}};
    PackedData raised = writeState(fields);
    replica.readState(raised);
    ASSERT_EQ(replica.statusEffects.size(), 1u);
    EXPECT_EQ(replica.statusEffects.front()->getLevel(), 2);

    fields.effects.clear();
    PackedData none = writeState(fields);
    replica.readState(none);
    EXPECT_TRUE(replica.statusEffects.empty());

    // A count above the cap is refused before anything is read for it.
    fields.effectCount = EntityClient::maxStatusEffects + 1;
    PackedData flood = writeState(fields);
    replica.readState(flood);
    EXPECT_TRUE(flood.hasReadError());
    EXPECT_TRUE(replica.statusEffects.empty());
}

TEST_F(ReplicaTest, OneNameSeedGivesOneNameHeadAndSizeOnEveryClient)
{
    const DatabaseEntry* entry = Database::instance()->getEntry("MonsterPeatTrader");
    ASSERT_NE(entry, nullptr);
    MonsterArchetype* archetype = GameRules::instance()->findMonsterArchetype(entry->getString("Archetype"));
    ASSERT_NE(archetype, nullptr);
    ASSERT_FALSE(archetype->RandomNameFile.empty());
    const bool ownGenerator = NameGenerator::instance() == nullptr;
    if (ownGenerator)
        NameGenerator::create();
    // A size range and two heads to draw from, as an archetype may give them.
    const bool savedRandomScale = archetype->RandomScale;
    const float savedMin = archetype->MinRandomScale, savedMax = archetype->MaxRandomScale;
    const int savedHead = archetype->HeadSurface;
    const Array<String> savedHeads = archetype->randomHeadTexture;
    archetype->RandomScale = true;
    archetype->MinRandomScale = 0.8f;
    archetype->MaxRandomScale = 1.2f;
    archetype->HeadSurface = 1;
    archetype->randomHeadTexture = {"Textures/headA.tga", "Textures/headB.tga"};
    auto make = [&](uint32_t seed) {
        auto replica = std::make_unique<EntityClient>();
        replica->setEntryById(entry->getId());
        replica->setNameSeed(seed);
        return replica;
    };
    auto appearance = [](const EntityClient& r) {
        return std::string(r.displayName.c_str()) + "|" + std::to_string(r.scaleMultiplier) + "|" +
               (r.skinSurfaceTextures.count() > 1 ? r.skinSurfaceTextures[1].c_str() : "");
    };
    const auto first = make(1234);
    const auto second = make(1234);
    EXPECT_FALSE(first->displayName.empty());
    EXPECT_EQ(appearance(*first), appearance(*second));
    EXPECT_GE(first->scaleMultiplier, 0.8f);
    EXPECT_LE(first->scaleMultiplier, 1.2f);
    int others = 0;
    for (uint32_t seed = 1; seed <= 8; ++seed)
        if (appearance(*make(seed)) != appearance(*first))
            ++others;
    EXPECT_GT(others, 0) << "the seed decides";
    archetype->RandomScale = savedRandomScale;
    archetype->MinRandomScale = savedMin;
    archetype->MaxRandomScale = savedMax;
    archetype->HeadSurface = savedHead;
    archetype->randomHeadTexture = savedHeads;
    if (ownGenerator)
        NameGenerator::destroy();
}

// The player's state written by the server's own writer, read by a player replica.
class PlayerStateTest : public ReplicaTest {
protected:
    void read(PlayerClient& target, PackedData& stream)
    {
        serverPlayer->writeClientState(stream);
        stream.writeInt(0x5eed, 32);
        stream.rewind();
        target.readClientState(stream);
    }
};

TEST_F(PlayerStateTest, LevelUpKillsPerDeathAndFlagsAsTheServerSendsThem)
{
    startGame(false);
    CapturedLog log;
    PlayerClient reader;
    struct Case {
        int level, kills, deaths;
        int levelUps, killsPerDeath;
    } cases[] = {
        {1, 5, 0, 0, 5},                   // staying at 1 shows nothing; no deaths: the kills
        {2, 7, 2, 1, 3},                   // a rise to 2 shows it once
        {2, 7, 2, 0, 3},                   // no change, nothing again
        {3, 9, 3, 1, 3}, {1, 0, 0, 0, 0},  // dropping to 1 never shows it
    };
    reader.stats.setStat(int(CharacterStat::Level), 1);
    for (const Case& c : cases) {
        serverPlayer->setStat(CharacterStat::Level, c.level);
        serverPlayer->funStats.setStat(0, c.kills);
        serverPlayer->funStats.setStat(1, c.deaths);
        serverPlayer->playerFlags.resize(100);
        serverPlayer->playerFlags.set(90);
        log.clear();
        PackedData stream;
        read(reader, stream);
        ASSERT_FALSE(stream.hasReadError());
        EXPECT_EQ(stream.readInt(32), 0x5eed) << "the state is read whole";
        EXPECT_EQ(reader.stats.getStat(int(CharacterStat::Level)), c.level);
        EXPECT_EQ(countLines(log, "Help topic LevelUp"), c.levelUps) << "level " << c.level;
        EXPECT_EQ(reader.funStats.getStat(2), c.killsPerDeath) << c.kills << "/" << c.deaths;
        EXPECT_EQ(reader.playerFlags.size(), PlayerClient::playerFlagCount) << "always 80 flags";
    }
}

TEST_F(PlayerStateTest, MoreDiscoveredLevelsThanTheCapAreRefused)
{
    startGame(false);
    CapturedLog log;
    PlayerClient reader;
    serverPlayer->visitedLevels.resize(PlayerClient::maxDiscoveredLevels);
    PackedData fits;
    read(reader, fits);
    EXPECT_FALSE(fits.hasReadError());
    EXPECT_EQ(reader.discoveredLevels.size(), PlayerClient::maxDiscoveredLevels);

    serverPlayer->visitedLevels.resize(PlayerClient::maxDiscoveredLevels + 1);
    PackedData flood;
    read(reader, flood);
    EXPECT_TRUE(flood.hasReadError());
    EXPECT_EQ(countLines(log, "discovered levels"), 1);
    EXPECT_EQ(reader.discoveredLevels.size(), PlayerClient::maxDiscoveredLevels) << "the last good list stays";
}

// ---------------------------------------------------------------- walking

TEST_F(ReplicaTest, ThePlayerWalksAPathAtItsMoveSpeedAndTheServerFollows)
{
    startGame(false);
    confirmWarp();
    Position goal;
    int cells = 0;
    ASSERT_TRUE(findWalkGoal(goal, cells));
    const float speed = player->getMoveSpeed();
    ASSERT_GT(speed, 0.0f);
    const Position start = player->position;
    player->walkTo(goal);
    EXPECT_TRUE(player->walking);

    const float seconds = 0.05f;
    float walked = 0.0f;
    for (int i = 0; i < 200 && (player->walking || player->movingToStep); ++i) {
        const Position before = player->position;
        frame(seconds);
        const float step = (player->position - before).length();
        EXPECT_LE(step, speed * seconds + 0.01f) << "never faster than the move speed";
        walked += step;
        if (i == 0) {
            EXPECT_GT(step, speed * seconds * 0.5f) << "the walk starts at once";
        }
    }
    EXPECT_FALSE(player->walking);
    EXPECT_EQ(player->path.count, 0);
    EXPECT_TRUE(player->atStep);
    EXPECT_FALSE(player->movingToStep);
    EXPECT_NEAR((player->position - goal).length(), 0.0f, 0.01f);
    EXPECT_GE(walked + 0.01f, (goal - start).length());

    // The client update carries the new place; the server's player stands there.
    frame(0.0f);
    frame(0.0f);
    EXPECT_EQ(serverPlayer->position.level, player->position.level);
    EXPECT_NEAR((serverPlayer->position - player->position).length(), 0.0f, 0.01f);
    EXPECT_EQ(client->getRefusedUpdates(), 0);
}

TEST_F(ReplicaTest, NoSpeedOrNoTimeMovesNothing)
{
    startGame(false);
    Position goal;
    int cells = 0;
    ASSERT_TRUE(findWalkGoal(goal, cells));
    const Position start = player->position;

    // A frame of 0 ms: the path is found, but nobody moves.
    player->walkTo(goal);
    EXPECT_FALSE(player->moveLocally(0.0f));
    EXPECT_GT(player->path.count, 0);
    EXPECT_TRUE(player->walking);
    EXPECT_FLOAT_EQ(player->position.x, start.x);
    EXPECT_FLOAT_EQ(player->position.y, start.y);

    // No move speed: the running walk stops at the next frame.
    player->stats.setStat(int(CharacterStat::Movement), 0);
    EXPECT_FALSE(player->moveLocally(0.05f));
    EXPECT_FALSE(player->walking);
    EXPECT_FALSE(player->needsPath);
    EXPECT_EQ(player->path.count, 0);
    EXPECT_FLOAT_EQ(player->position.x, start.x);
    EXPECT_FLOAT_EQ(player->position.y, start.y);
}

TEST_F(ReplicaTest, APlayerStuckOnASolidEntityStepsToTheNearestFreeSpot)
{
    startGame(false);
    GameClient* game = GameClient::instance();
    const EntityClient* blocker = nullptr;
    for (int number = 0; number < GameClient::maxEntities && !blocker; ++number) {
        const EntityClient* other = game->getEntity(number);
        if (other && number != player->entityNumber && other->position.level >= 0 &&
            EntityClient::isInMask(*other, PlayerClient::moveMask) && other->radius > 0.0f)
            blocker = other;
    }
    ASSERT_NE(blocker, nullptr) << "the town holds something solid";
    player->warpTo(blocker->gridPosition);
    ASSERT_FALSE(player->canMoveTo(player->gridPosition, PlayerClient::moveMask));
    player->moveLocally(0.05f);
    EXPECT_TRUE(player->canMoveTo(player->gridPosition, PlayerClient::moveMask)) << "a free spot was taken";
    EXPECT_GT((player->gridPosition - blocker->gridPosition).length(), 0.0f);
    EXPECT_TRUE(player->moved);
}

TEST_F(ReplicaTest, ThePathBufferTakesNoMoreThanItHolds)
{
    startGame(false);
    PathFinder::Path found{};
    found[0] = 3;
    found[2] = 2, found[3] = 2, found[4] = 0;
    ASSERT_TRUE(player->setPath(found));
    EXPECT_EQ(player->path.count, 3);
    const Position from = player->position;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(player->nextPathStep(from));
    EXPECT_EQ(player->stepDirection, 0);
    EXPECT_EQ(player->path.count, 0) << "the last step ends the path";
    EXPECT_FALSE(player->nextPathStep(from));

    for (int count : {-1, PathFinder::maxPathSteps + 1}) {
        found[0] = count;
        EXPECT_FALSE(player->setPath(found)) << count;
        EXPECT_EQ(player->path.count, 0);
    }
}

// ---------------------------------------------------------------- attachments from a hostile server

// Steps up the client's attachments from the replica until a free one; -1
// when the walk comes back to where it started or goes on past any bound.
int stepsToAFreeReplica(const EntityClient* start)
{
    GameClient* game = GameClient::instance();
    const EntityClient* at = start;
    for (int steps = 0; steps <= 4 * EntityClient::maxAttachDepth; ++steps) {
        if (at->attachParent == -1)
            return steps;
        at = game->getEntity(at->attachParent);
        if (!at)
            return steps + 1;
        if (at == start)
            return -1;
    }
    return -1;
}

TEST_F(ReplicaTest, AttachmentChainsThatLeadBackAreRefusedWhereTheParentEnters)
{
    startGame(false);
    // Entities the server sends besides the player, attached as a hostile server would.
    Array<Entity*> picked;
    for (Entity* entity : entitiesSent())
        if (entity != serverPlayer && entity->attachParent == -1 && picked.count() < 12)
            picked.push_back(entity);
    ASSERT_GE(picked.count(), 3);
    const int n = picked.count();
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> links;  // child, parent (indexes into picked)
        bool closesALoop;
    };
    std::vector<std::pair<int, int>> longChain;
    for (int i = 0; i + 1 < n; ++i)
        longChain.push_back({i, i + 1});
    // clang-format off
    const Case cases[] = {
        {"itself", {{0, 0}}, true},
        {"two on each other", {{0, 1}, {1, 0}}, true},
        {"three in a ring", {{0, 1}, {1, 2}, {2, 0}}, true},
        {"a chain that ends", longChain, false},
        {"a chain closed on its start", [&] { auto ring = longChain; ring.push_back({n - 1, 0}); return ring; }(), true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Entity* entity : picked)
            entity->setAttachPoint(-1, -1);
        for (int i = 0; i < 4; ++i)
            frame();
        CapturedLog log;
        for (const auto& [child, parent] : c.links)
            picked[size_t(child)]->setAttachPoint(picked[size_t(parent)]->entityNumber, -1);
        for (int i = 0; i < 4; ++i)
            frame();
        const int told = countLines(log, "the chain leads back");
        EXPECT_EQ(told > 0, c.closesALoop);
        // The server sends the refused parent again with every change of the record: told once.
        for (int i = 0; i < 6; ++i) {
            for (Entity* entity : picked)
                entity->alpha = i % 2 ? 1.0f : 0.5f;
            frame();
        }
        EXPECT_EQ(countLines(log, "the chain leads back"), told);
        for (Entity* entity : picked) {
            const EntityClient* replica = GameClient::instance()->getEntity(entity->entityNumber);
            ASSERT_NE(replica, nullptr);
            EXPECT_GE(stepsToAFreeReplica(replica), 0) << entity->entityNumber;
        }
        // Every link that closes no loop is kept.
        if (!c.closesALoop) {
            for (const auto& [child, parent] : c.links) {
                EXPECT_EQ(GameClient::instance()->getEntity(picked[size_t(child)]->entityNumber)->attachParent,
                          picked[size_t(parent)]->entityNumber);
            }
        }
    }
}

TEST_F(ReplicaTest, EveryWalkUpTheAttachmentsEndsEvenOnALoop)
{
    startGame(false);
    Array<EntityClient*> replicas;
    for (Entity* entity : entitiesSent())
        if (EntityClient* replica = GameClient::instance()->getEntity(entity->entityNumber);
            replica && entity != serverPlayer)
            replicas.push_back(replica);
    ASSERT_GE(replicas.count(), 3);
    // Loops made past the check, as a replica left from an earlier world could.
    const std::vector<std::vector<int>> loops = {{0}, {0, 1}, {0, 1, 2}};
    for (const std::vector<int>& loop : loops) {
        SCOPED_TRACE(loop.size());
        for (size_t i = 0; i < loop.size(); ++i)
            replicas[size_t(loop[i])]->setAttachPoint(replicas[size_t(loop[(i + 1) % loop.size()])]->entityNumber, 0);
        EntityClient* first = replicas[size_t(loop[0])];
        first->scaleMultiplier = 2.0f;
        EXPECT_TRUE(std::isfinite(first->getScale()));
        Position3 place;
        Matrix3x3 rotation;
        first->getTransform(place, rotation);
        first->getTagTransform(0, place, rotation);
        EXPECT_TRUE(std::isfinite(place.x) && std::isfinite(place.y));
        first->scaleMultiplier = 1.0f;
        for (int index : loop)
            replicas[size_t(index)]->setAttachPoint(-1, -1);
    }
}

}  // namespace
}  // namespace quellmoor_test
