// The client game object: its life, the default baselines, and its part of
// every server update (the game state, removals and changed entities).

#include "client/GameClient.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/EntityDrawing.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "client/ReplicaEffectEnvironment.h"
#include "client/Unlocks.h"
#include "client/UserProfile.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
#include "render/EffectSystem.h"
#include "render/GraphicsSystem.h"
#include "rules/GameRules.h"
#include "sound/SoundSystem.h"
#include "ui/UISystem.h"
#include "ui/WorldMap.h"
#include "world/Level.h"
#include "world/World.h"

// Turns the server's update stream into live replicas. create() builds the single game object and
// wires its hooks; buildBaselines supplies the defaults that later records are read against.
// readUpdate takes the stream in a fixed order: game state, removals, then entity records up to an
// end mark of -1. With a front end, a record read whole becomes the baseline for the next one of
// its kind and number. checkUpdate walks the same layout into scratch storage, so a change to the
// layout must be made in both paths. Failed reads travel through the packet's error flag, which
// callers test after reading.
GameClient* GameClient::instance_ = nullptr;

namespace {

// The position in this list is the sound's index: loadGameSystem loads key i into gameSounds[i],
// so reordering the keys changes which sound an index plays.
const char* const gameSoundKeys[GameClient::gameSoundCount] = {
    "SoundNameItemPickup",        "SoundNameItemRepair", "SoundNameQuestComplete", "SoundNameQuestFailed",
    "SoundNameMessageAlert",      "SoundNameChatAlert",  "SoundNameInvalidAction", "SoundNameLostEffect",
    "SoundNameBuyItem",           "SoundNameSellItem",   "SoundNameUseSlot",       "SoundNameSkillIncrease",
    "SoundNameAttributeIncrease", "SoundNameWonGame",    "SoundNameLostGame",      "SoundNameTownAttackWarning",
};

// Puts the clock on one scale so that two times can be subtracted across minute, hour and day
// borders. Day 2, 3:04:05 gives (2880 + 180 + 4) * 60 + 5 = 183845.
double clockSeconds(const Time& time)
{
    return ((double(time.days) * 1440.0 + double(time.hours) * 60.0 + double(time.minutes)) * 60.0) +
           double(time.seconds);
}

// Raises the packet's read error as well as logging, so a value that was read correctly but is out
// of range stops the callers just as a truncated packet does. The constant false lets a caller log
// and fail in one return statement.
bool refuse(PackedData& packet, const char* what, int value)
{
    logPrint("Server update refused: %s %d\n", what, value);
    packet.setReadError();
    return false;
}

}  // namespace

void GameClient::create()
{
    // A second call keeps the existing game and registers nothing again.
    if (instance_)
        return;
    // The pointer is set once the constructor has returned, so code the constructor runs still
    // gets null from instance(). The hooks and unlocks below need the finished object.
    instance_ = new GameClient();
    // The replicas' animation events, their answers to the effect system and their frame passes.
    EntityClient::registerAnimationEvents();
    ReplicaEffectEnvironment::install();
    EntityDrawing::attach();
    instance_->installReplicaHooks();
    if (CommandSystem* commands = CommandSystem::instance())
        client_commands::registerAll(*commands);
    instance_->unlockClients = UnlockClient::createAll();
}

// The notifications reach the replicas through the hooks; tests put their
// own recorders in place of these.
void GameClient::installReplicaHooks()
{
    // Runs before the assignments below, so a hook set in both places ends up with the version
    // from this method.
    client_commands::installPlayerHooks(gameHooks);
    gameHooks.hasLocalPlayer = [] { return localPlayer() != nullptr; };
    // The lambda captures this game object, so the hook must not be called after the object is
    // gone. A number without a replica drops the text.
    gameHooks.addDamageText = [this](int number, const String& text) {
        EntityClient* entity = getEntity(number);
        // The local player is drawn through its own replica, not the table's copy.
        if (PlayerClient* player = localPlayer(); player && entity && entity == player->getServerEntity())
            entity = player;
        if (entity)
            entity->addDamageText(text);
    };
    gameHooks.startTimer = [this](int number, float seconds, int type) {
        if (EntityClient* entity = getEntity(number))
            entity->startTimer(seconds, type);
    };
    gameHooks.warpTo = [](const Position& place) {
        if (PlayerClient* player = localPlayer())
            player->warpTo(place);
    };
    gameHooks.setFacing = [](int direction) {
        if (PlayerClient* player = localPlayer()) {
            player->setFacing(direction);
            player->snapToState();
        }
    };
    gameHooks.setSkillTimer = [](int tree, int slot, bool used) {
        if (PlayerClient* player = localPlayer())
            player->setSkillTimer(tree, slot, used);
    };
    gameHooks.startItemTimer = [](int index, float seconds) {
        if (PlayerClient* player = localPlayer())
            player->startItemTimer(index, seconds);
    };
    // Requests on the selected target take the last target when none is selected.
    gameHooks.getSelectedTarget = [] {
        ClientFrontEnd* front = ClientFrontEnd::instance();
        const EntityClient* target = front ? front->getSelectedEntity() : nullptr;
        return target ? target->entityNumber : -1;
    };
    // A number without a replica, -1 included, reaches the player as a null target.
    gameHooks.setSelectedTarget = [this](int number) {
        if (PlayerClient* player = localPlayer())
            player->setSelectedTarget(getEntity(number), true);
    };
}

void GameClient::destroy()
{
    EntityDrawing::detach();
    // The profile belongs to the game object, so it has to be written before the delete below
    // frees it.
    if (instance_ && instance_->userProfile)
        instance_->userProfile->save();
    delete instance_;
    // Cleared after the delete, so instance() still finds the game while its destructor runs.
    instance_ = nullptr;
}

struct GameClient::FloatingTexts {
    // A replica holds at most maxDamageTexts texts, so the placed list never grows.
    FloatingTexts()
    {
        placed.reserve(size_t(EntityClient::maxDamageTexts));
        // Stocks the list with 64 entries up front and gives each one's text its room, so taking a
        // spare needs no allocation.
        spent.resize(maxSpentDamageTexts);
        for (DamageEvent& event : spent)
            event.text.reserve(damageTextRoom);
    }
    LinkedList<DamageEvent> spent;
    Array<PlacedDamageText> placed;
};

LinkedList<DamageEvent>& GameClient::getSpentDamageTexts()
{
    return floatingTexts->spent;
}

Array<PlacedDamageText>& GameClient::getPlacedDamageTexts()
{
    return floatingTexts->placed;
}

// The entity table gets its full 1500 slots before anything else, since a slot's position is the
// entity number and the read paths index it after checking against maxEntities alone. reset() then
// empties the slots but keeps the table's size.
GameClient::GameClient() : floatingTexts(std::make_unique<FloatingTexts>())
{
    entities.assign(size_t(maxEntities), nullptr);
    loadGameSystem();
    createWeather();
    reset();
}

// Frees what reset() leaves alone: the game sounds, the default baselines, the probe's storage and
// the unlocks. The replicas go first, through reset().
GameClient::~GameClient()
{
    reset();
    // A negative index marks a sound that was never acquired, as happens without a sound system or
    // with an empty name, so there is nothing to release.
    for (ResourceHandle& sound : gameSounds)
        if (sound.getIndex() >= 0 && ResourceManager::instance())
            ResourceManager::instance()->releaseResource(sound);
    deleteBaselines();
    deleteProbe();
    unlockClients.deleteMembers();
}

// Brings the game back to its state before the first update, deleting the owned entity and
// covenant replicas. The baselines and the weather object are not rebuilt here; the constructor
// also uses this to set the starting values.
void GameClient::reset()
{
    firstUpdateDone = false;
    gameTime = Time();
    covenantCount = 0;
    for (CovenantClient* covenant : covenants)
        delete covenant;
    covenants.clear();
    for (EntityClient*& slot : entities) {
        delete slot;
        slot = nullptr;
    }
    questCount = 0;
    quests.clear();
    // The read record holds quest replicas kept for reuse from earlier updates; they are let go
    // here along with the list's own.
    readState_.quests.clear();
    timeOfDay = 12.0f;
    day = 0;
    adventureWon = false;
    adventureLost = false;
    wonLostThisUpdate = false;
    gameTimeStep = 1.0f;
    lastEntityType = 16;
    worldLighting = 1.0f;
    entityLighting = 1.0f;
    npcTypes.clear();
    npcNames.clear();
    worldModifiers.clear();
    updatesApplied = 0;
    releaseLevelSoundBanks();
    resetFlow();
}

void GameClient::resetForNewWorld()
{
    // Runs before the menus are touched, so the game menus open on an emptied game rather than on
    // the previous world's values.
    reset();
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->clearTextEvents();
    // An auto-mapped level 0 is revealed at the first update, once the level is loaded.
    if (UISystem* ui = UISystem::instance()) {
        ui->hideAllMenus();
        ui->showGameMenus();
    }
}

void GameClient::createWeather()
{
    weather = std::make_unique<WeatherClient>();
    WeatherClient::Environment environment;
    environment.localPlayerEntnum = [this] { return getLocalPlayerEntnum(); };
    // Looks the level up at the time of asking, so it follows the player between levels. Without a
    // world, a player's place or a loaded level the multiplier is 0.
    environment.levelMultiplier = [this] {
        Position place;
        Position gridPlace;
        const World* world = World::instance();
        const Level* level = world && getLocalPlayerPlace(place, gridPlace) ? world->getLevel(place.level) : nullptr;
        return level ? level->getWeatherIntensityMult() : 0.0f;
    };
    environment.isWinter = [this] { return isWinter(); };
    // The environment is handed over before load(), so the weather already has its callbacks when
    // its database entry is read.
    weather->setEnvironment(std::move(environment));
    Database* database = Database::instance();
    weather->load(database ? database->getEntry("Weather") : nullptr);
}

void GameClient::loadGameSystem()
{
    Database* database = Database::instance();
    // Without the entry the game still starts: the sounds stay unacquired, the theme's name empty
    // and the fade time 0.
    if (!database || !database->getEntry("GameSystem")) {
        logError("GameSystem database entry not found!\n");
        return;
    }
    const GameRules* rules = GameRules::instance();
    // Without a sound system no loader reads sound files: asking would only
    // fill the log with refusals.
    ResourceManager* resources = SoundSystem::instance() ? ResourceManager::instance() : nullptr;
    // The rules and resources are tested in the loop's condition, so missing either one skips the
    // sounds while the two settings below are still read when the rules exist.
    for (int i = 0; i < gameSoundCount && rules && resources; ++i) {
        const String name = rules->getString(gameSoundKeys[i]);
        if (!name.empty())
            resources->acquireResource(name, gameSounds[i]);
    }
    if (rules)
        themeMusicName = rules->getString("ThemeMusicName");
    // atof gives 0 for text that does not start with a number, so a missing or malformed setting
    // means a fade time of 0.
    if (rules)
        musicFadeTime = float(std::atof(rules->getString("MusicFadeTime").c_str()));
}

// ---------------------------------------------------------------- baselines

void GameClient::deleteBaselines()
{
    for (PackedDataObject* object : baselines)
        delete object;
    baselines.clear();
}

// Null is an ordinary answer: for a type outside the list, before the defaults have been read, and
// for ClientInput, whose slot is left empty. A null baseline means the record is read without a
// default.
PackedDataObject* GameClient::getBaseline(NetworkObjectType type)
{
    const int kind = int(type);
    return kind >= 0 && kind < baselines.count() ? baselines[size_t(kind)] : nullptr;
}

// Reads one default per object type, in the order of the enum, which is therefore part of the
// stream's layout. The result is all or nothing: a read error at any type deletes the ones already
// stored.
bool GameClient::buildBaselines(PackedData& packet)
{
    deleteBaselines();
    // The slots start as null, so a getBaseline call made while the loop runs finds the types
    // already read and null for those still to come.
    baselines.assign(size_t(networkObjectTypeCount), nullptr);
    packet.setBitPacked(true);
    using T = NetworkObjectType;
    for (int kind = 0; kind < networkObjectTypeCount && !packet.hasReadError(); ++kind) {
        const T type = T(kind);
        if (type == T::ClientInput)
            continue;  // the input has no default
        // The defaults have nothing earlier to build on, so they are read against no baseline.
        // What matters is the object the packet records meanwhile; most of the decoded values are
        // thrown away.
        packet.beginObjectRead(nullptr, false);
        switch (type) {
        case T::PlayerState: {
            PlayerStateRecord thrownAway;
            server_records::readPlayerState(packet, thrownAway, 0, nullptr);
            break;
        }
        case T::Item:
            server_records::readItem(packet);
            break;
        case T::Quest: {
            // An empty quest slot: the game state's quest records are coded against it.
            QuestClient thrownAway;
            thrownAway.read(packet, false, false, 0);
            break;
        }
        case T::GameState:
            // Unlike the cases that decode into a throwaway record, this one also applies the
            // result, so the game holds the default state until the first update arrives.
            readGameState(packet);
            break;
        case T::PlayerList:
            if (ClientFrontEnd* front = ClientFrontEnd::instance())
                front->readClientData(packet);
            break;
        default: {
            EntityRecord thrownAway;
            server_records::readEntityState(packet, thrownAway);
            server_records::readKindData(packet, type, thrownAway);
            break;
        }
        }
        packet.endObjectRead();
        // detachObject hands the recorded object over to this list, which frees it in
        // deleteBaselines.
        baselines[size_t(kind)] = packet.detachObject();
    }
    if (packet.hasReadError()) {
        logPrint("The server's default baselines could not be read\n");
        deleteBaselines();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the server update

bool GameClient::readUpdate(PackedData& packet)
{
    // The order below is the stream's order and cannot be changed. Nothing is rolled back: when a
    // removal or an entity record is refused, the game state and the records before it stay
    // applied. checkUpdate can find such a refusal beforehand without touching the game.
    ClientFrontEnd* front = ClientFrontEnd::instance();
    packet.beginObjectRead(front ? front->findBaseline(NetworkObjectType::GameState, -1)
                                 : getBaseline(NetworkObjectType::GameState),
                           false);
    readGameState(packet);
    packet.endObjectRead();
    PackedDataObject* state = packet.detachObject();
    // On an error the detached object is still owned here, so it is deleted, and the old baseline
    // stays in use.
    if (packet.hasReadError()) {
        delete state;
        return false;
    }
    // The replaced baseline's storage takes the next record read.
    if (front)
        packet.attachObject(front->replaceBaseline(state, NetworkObjectType::GameState, -1));
    else
        delete state;

    if (!readRemovedEntities(packet))
        return false;
    for (;;) {
        const int read = readEntityUpdate(packet);
        if (read < 0)
            return false;
        if (read == 0)
            break;
    }
    // Comes after the entity loop, so the local player's replica, if this update brought it,
    // exists when the effects and the help topic ask for it.
    if (!firstUpdateDone)
        onFirstUpdate();
    // applyGameState raises this flag when the state says won or lost, and the two
    // setAdventure...Here setters raise it as well. It is lowered once the update's entities have
    // been read.
    wonLostThisUpdate = false;
    ++updatesApplied;
    return true;
}

void GameClient::readGameState(PackedData& packet)
{
    readGameStateRecord(packet, readState_, QuestReading::Afresh);
    if (packet.hasReadError())
        return;
    // Keeps the old replicas alive through applyGameState, which overwrites the list. With A in
    // the list and B just read, applying leaves B in both quests and readState_, and A here. The
    // swap moves A to readState_ and B here, and the clear below drops that extra reference. Each
    // then has a single holder among these lists, which the use_count test in readGameStateRecord
    // relies on for reuse.
    replacedQuests_ = quests;
    applyGameState(readState_);
    // The quests now belong to the list alone; the replicas it let go of
    // take the next update's read, so that a steady game allocates none. A
    // refused update reads only into these and leaves the list as it was.
    readState_.quests.swap(replacedQuests_);
    replacedQuests_.clear();
}

// Reads the fields in stream order into the record without touching the game's own values. After a
// refusal the record is a mix of new and old fields, so callers must test hasReadError() before
// using it.
void GameClient::readGameStateRecord(PackedData& packet, GameStateRecord& record, QuestReading reading)
{
    record.clock.days = packet.readInt();
    record.clock.hours = packet.readInt();
    record.clock.minutes = packet.readInt();
    record.clock.seconds = packet.readFloat();
    record.covenantDifficulty = packet.readInt();
    record.adventureWon = packet.readBool();
    record.adventureLost = packet.readBool();
    const int32_t covenants = packet.readInt();
    // The count is checked before the resize: a negative one cast to size_t would ask for an
    // enormous list. The NPC, quest and modifier counts below are guarded in the same way.
    if (packet.hasReadError() || covenants < 0 || covenants > maxCovenants) {
        refuse(packet, "covenant count", covenants);
        return;
    }
    record.covenantCount = covenants;
    record.covenants.resize(size_t(covenants));
    for (CovenantStateRecord& covenant : record.covenants)
        if (!CovenantClient::readStateRecord(packet, covenants, covenant)) {
            // The distance from the list's start is the covenant's index, wanted for the log line.
            refuse(packet, "covenant state", int(&covenant - record.covenants.data()));
            return;
        }
    record.timeOfDay = packet.readFloat();
    record.day = packet.readInt();

    const int32_t npcs = packet.readSubObjectId();
    if (packet.hasReadError() || npcs < 0 || npcs > maxNpcs) {
        refuse(packet, "NPC count", npcs);
        return;
    }
    // Types and names are parallel lists: entry i of both describes the same NPC, so they are
    // sized together.
    record.npcTypes.assign(size_t(npcs), 0);
    record.npcNames.assign(size_t(npcs), String());
    for (int i = 0; i < npcs; ++i) {
        record.npcTypes[size_t(i)] = packet.readInt();
        record.npcNames[size_t(i)] = packet.readString();
    }
    packet.endSubObjectRead();

    const int32_t quests = packet.readSubObjectId();
    if (packet.hasReadError() || quests < 0 || quests > maxQuests) {
        refuse(packet, "quest count", quests);
        return;
    }
    // This method is static, so the Quest default comes from the current game; without one the
    // quests are read against no baseline.
    GameClient* game = GameClient::instance();
    record.quests.resize(size_t(quests));
    for (int i = 0; i < quests; ++i) {
        std::shared_ptr<QuestClient>& slot = record.quests[size_t(i)];
        if (packet.readOptionalSubObject(game ? game->getBaseline(NetworkObjectType::Quest) : nullptr)) {
            // A replica the record alone still holds from its last read is read
            // again in place (the probe's record keeps its replicas between updates).
            auto quest = slot && slot.use_count() == 1 ? std::move(slot) : std::make_shared<QuestClient>();
            // Empties the slot in both cases: when its replica was taken for reuse, and when
            // someone else still holds it and a new one was made. That other holder's replica is
            // not written to, and a quest refused or found invalid below leaves no stale entry
            // behind.
            slot = nullptr;
            if (reading == QuestReading::Afresh)
                quest->forget();
            if (!quest->readSlot(packet, i)) {
                // The sub-object is closed before the refusal, matching the open in the condition
                // above.
                packet.endOptionalSubObjectRead();
                refuse(packet, "quest record in slot", i);
                return;
            }
            // A record naming a definition this client does not know leaves the slot empty.
            if (quest->isValid())
                slot = std::move(quest);
        } else {
            slot = nullptr;
        }
        packet.endOptionalSubObjectRead();
        if (packet.hasReadError()) {
            refuse(packet, "quest record in slot", i);
            return;
        }
    }
    packet.endSubObjectRead();
    // Counts slots, not running quests: 5 slots with 2 empty give 5, and the list keeps nulls in
    // the empty places so that slot numbers stay stable.
    record.questCount = quests;

    record.foodPriceMult = packet.readFloat();
    record.drinkPriceMult = packet.readFloat();
    record.itemPriceMult = packet.readFloat();
    // The weather's strength and wind.
    record.weatherIntensity = packet.readFloat();
    record.wind.x = packet.readFloat();
    record.wind.y = packet.readFloat();

    const int32_t modifiers = packet.readSubObjectId();
    if (packet.hasReadError() || modifiers < 0 || modifiers > maxWorldModifiers) {
        refuse(packet, "world modifier count", modifiers);
        return;
    }
    record.worldModifiers.assign(size_t(modifiers), 0);
    for (int i = 0; i < modifiers; ++i)
        record.worldModifiers[size_t(i)] = packet.readInt();
    packet.endSubObjectRead();

    record.alliedVictory = packet.readBool();
    record.confirmWin = packet.readBool();
    record.worldLighting = packet.readFloat();
    record.entityLighting = packet.readFloat();
}

void GameClient::applyGameState(const GameStateRecord& record)
{
    // Must be worked out before gameTime is overwritten. From 10:00:59.5 to 10:01:00.0 the step is
    // 36060 - 36059.5 = 0.5. An unchanged clock, or a jump of more than a second such as the first
    // update after a reset, counts as a step of 1.
    const double step = clockSeconds(record.clock) - clockSeconds(gameTime);
    gameTimeStep = step == 0.0 || step > 1.0 ? 1.0f : float(step);
    gameTime = record.clock;
    covenantDifficulty = record.covenantDifficulty;
    adventureWon = record.adventureWon;
    adventureLost = record.adventureLost;
    if (adventureWon || adventureLost)
        wonLostThisUpdate = true;
    covenantCount = record.covenantCount;
    // getCovenant cannot return null here for a record read whole: its count was held to
    // maxCovenants and a missing replica is made. Replicas past a shrunken count are kept, so the
    // list can be longer than covenantCount.
    for (int i = 0; i < record.covenants.count(); ++i)
        getCovenant(i, true)->applyState(record.covenants[size_t(i)]);
    timeOfDay = record.timeOfDay;
    day = record.day;
    npcTypes = record.npcTypes;
    npcNames = record.npcNames;
    questCount = record.questCount;
    // Has to run before the list is replaced, while the old quest of each slot can still be
    // reached. Quests are paired by slot number, and a slot empty on either side has nothing to
    // carry over.
    for (int i = 0; i < record.quests.count() && i < quests.count(); ++i)
        if (record.quests[size_t(i)] && quests[size_t(i)])
            record.quests[size_t(i)]->keepAnnouncementsOf(*quests[size_t(i)]);
    quests = record.quests;
    FoodPriceMult = record.foodPriceMult;
    DrinkPriceMult = record.drinkPriceMult;
    ItemPriceMult = record.itemPriceMult;
    if (weather)
        weather->setState(record.weatherIntensity, record.wind);
    worldModifiers = record.worldModifiers;
    setAlliedVictory(record.alliedVictory);
    setConfirmWin(record.confirmWin);
    worldLighting = record.worldLighting;
    entityLighting = record.entityLighting;
}

CovenantClient* GameClient::getCovenant(int index, bool create)
{
    if (index < 0 || index >= maxCovenants)
        return nullptr;
    if (index >= covenants.count()) {
        if (!create)
            return nullptr;
        // The gap is filled with nulls: asking for index 5 in a list of 2 gives 6 slots, with 2 to
        // 4 empty and 5 made below. A lookup without create can therefore return null inside the
        // list too.
        covenants.resize(size_t(index + 1), nullptr);
    }
    // The reference is taken after the resize, which may move the list's storage.
    CovenantClient*& slot = covenants[size_t(index)];
    if (!slot && create) {
        slot = new CovenantClient;
        slot->index = index;
    }
    return slot;
}

// Undoes the last probe by visiting the numbers it touched rather than the 1500 slots, so the cost
// follows the size of the update. The records go to the spare list for reuse instead of being
// deleted. The tables are sized on the first call.
void GameClient::clearProbe() const
{
    UpdateProbe& scratch = probe_;
    if (scratch.marks.empty()) {
        scratch.marks.assign(size_t(maxEntities), ProbeMark::Untouched);
        scratch.records.assign(size_t(maxEntities), nullptr);
    }
    for (int number : scratch.touched) {
        scratch.marks[size_t(number)] = ProbeMark::Untouched;
        if (PackedDataObject*& record = scratch.records[size_t(number)]) {
            scratch.spare.push_back(record);
            record = nullptr;
        }
    }
    scratch.touched.clear();
}

void GameClient::deleteProbe()
{
    // Moves the records still held by entity number into the spare list, so the loop below reaches
    // every object the probe owns.
    clearProbe();
    for (PackedDataObject* object : probe_.spare)
        delete object;
    probe_.spare.clear();
}

// A dry run of readUpdate. The real read changes baselines as it goes, so the probe tracks those
// changes by entity number in its own marks and records and leaves the front end's baselines and
// the replicas alone.
bool GameClient::checkUpdate(PackedData& probe) const
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    auto* self = const_cast<GameClient*>(this);
    auto baselineOf = [&](NetworkObjectType type, int index) -> const PackedDataObject* {
        return front ? front->findBaseline(type, index) : self->getBaseline(type);
    };
    UpdateProbe& scratch = probe_;
    clearProbe();
    // A record read here goes into the storage of one read by an earlier probe.
    auto readIntoSpare = [&] {
        // Just the bit-packed form records objects; in the plain form the detached object is null
        // and storage would have no use. The storage must be attached before beginObjectRead.
        if (probe.isBitPacked() && !scratch.spare.empty()) {
            probe.attachObject(scratch.spare.back());
            scratch.spare.pop_back();
        }
    };
    auto keepSpare = [&](PackedDataObject* object) {
        if (object)
            scratch.spare.push_back(object);
    };
    readIntoSpare();
    probe.beginObjectRead(baselineOf(NetworkObjectType::GameState, -1), false);
    // The probe's quests stay in its record, to be read into by the next probe.
    readGameStateRecord(probe, scratch.state, QuestReading::InPlace);
    probe.endObjectRead();
    keepSpare(probe.detachObject());
    if (probe.hasReadError())
        return false;

    // What this update itself does to the baselines its later records are read against.
    auto mark = [&](int number, ProbeMark how) {
        // A number joins the touched list at its first mark alone. One that is removed and then
        // read in the same update goes from Untouched to Removed to Read but is listed once.
        if (scratch.marks[size_t(number)] == ProbeMark::Untouched)
            scratch.touched.push_back(number);
        scratch.marks[size_t(number)] = how;
    };
    if (probe.readBool()) {
        const int32_t count = probe.readInt(12);
        const int bits = probe.isBitPacked() ? 12 : 32;
        // A count is believed only if the packet still has bits for that many numbers: 100
        // removals need 1200 bits packed or 3200 plain. The product is taken in 64 bits because a
        // large plain count times 32 would overflow an int.
        if (probe.hasReadError() || count < 0 || int64_t(count) * bits > int64_t(probe.getBitsLeft()))
            return refuse(probe, "removal count", count);
        for (int i = 0; i < count; ++i) {
            const int32_t number = probe.readInt(12);
            if (probe.hasReadError() || number < 0 || number >= maxEntities)
                return refuse(probe, "removed entity", number);
            keepSpare(std::exchange(scratch.records[size_t(number)], nullptr));
            mark(number, ProbeMark::Removed);
        }
    } else if (probe.hasReadError()) {
        // The flag read as false, which is also what a failed read may give, so the error is
        // tested before going on.
        return false;
    }

    for (;;) {
        const int32_t number = probe.readInt(12);
        if (probe.hasReadError())
            return refuse(probe, "entity list cut at", 0);
        // The end mark is the one way out of this loop with success; running out of data before it
        // is a refusal.
        if (number == -1)
            return true;
        if (number < 0 || number >= maxEntities)
            return refuse(probe, "entity number", number);
        const int kind = int(probe.readUInt(4));
        // Four bits can name more types than can be entities, so the kind is held to the range
        // from Actor to TrapGround before it is cast and used to pick a baseline.
        if (probe.hasReadError() || kind < int(NetworkObjectType::Actor) || kind > int(NetworkObjectType::TrapGround))
            return refuse(probe, "entity kind", kind);
        const NetworkObjectType type = NetworkObjectType(kind);
        const ProbeMark before = scratch.marks[size_t(number)];
        // Picks the baseline the front end would hold at this point of the real read. A number
        // already read in this update uses that newer record, a removed one starts again from its
        // type's default, and an untouched one uses the stored baseline.
        const PackedDataObject* baseline = before == ProbeMark::Read      ? scratch.records[size_t(number)]
                                           : before == ProbeMark::Removed ? self->getBaseline(type)
                                                                          : baselineOf(type, number);
        readIntoSpare();
        probe.beginObjectRead(baseline, false);
        // Read into the probe's kept record: every field is read again, and its list keeps its storage.
        EntityRecord& record = scratch.entity;
        record.entityNumber = number;
        record.type = type;
        server_records::readEntityState(probe, record);
        if (!probe.hasReadError())
            server_records::readKindData(probe, type, record);
        probe.endObjectRead();
        PackedDataObject* object = probe.detachObject();
        if (probe.hasReadError()) {
            keepSpare(object);
            return refuse(probe, "entity record", number);
        }
        // The record read before for this number was the baseline just used; it is done with.
        keepSpare(std::exchange(scratch.records[size_t(number)], object));
        mark(number, ProbeMark::Read);
    }
}

bool GameClient::readRemovedEntities(PackedData& packet)
{
    // A false flag means no removals and is a success, unless the flag itself could not be read.
    if (!packet.readBool())
        return !packet.hasReadError();
    const int32_t count = packet.readInt(12);
    const int bits = packet.isBitPacked() ? 12 : 32;
    if (packet.hasReadError() || count < 0 || int64_t(count) * bits > int64_t(packet.getBitsLeft()))
        return refuse(packet, "removal count", count);
    ClientFrontEnd* front = ClientFrontEnd::instance();
    for (int i = 0; i < count; ++i) {
        const int32_t number = packet.readInt(12);
        if (packet.hasReadError() || number < 0 || number >= maxEntities)
            return refuse(packet, "removed entity", number);
        // A wall that goes opens the view behind it.
        onSightBlockerChanged(entities[size_t(number)]);
        delete entities[size_t(number)];
        entities[size_t(number)] = nullptr;
        // Forgetting the baseline lets the number be used again for another entity without
        // inheriting the old one's values. checkUpdate mirrors this with its Removed mark.
        if (front)
            front->removeBaseline(NetworkObjectType::Entity, number);
    }
    return true;
}

// Reads one record into the table, making the replica if the slot is empty. The caller loops while
// this returns 1, so the end mark and a refusal need distinct results, 0 and -1.
int GameClient::readEntityUpdate(PackedData& packet)
{
    const int32_t number = packet.readInt(12);
    if (packet.hasReadError()) {
        refuse(packet, "entity list cut at", 0);
        return -1;
    }
    if (number == -1)
        return 0;
    if (number < 0 || number >= maxEntities) {
        refuse(packet, "entity number", number);
        return -1;
    }
    const int kind = int(packet.readUInt(4));
    if (packet.hasReadError() || kind < int(NetworkObjectType::Actor) || kind > int(NetworkObjectType::TrapGround)) {
        refuse(packet, "entity kind", kind);
        return -1;
    }
    const NetworkObjectType type = NetworkObjectType(kind);
    ClientFrontEnd* front = ClientFrontEnd::instance();
    EntityClient*& slot = entities[size_t(number)];
    // Remembered now because the slot is filled next; it decides later whether a failed read
    // empties the slot again and whether the arrival steps run.
    const bool made = slot == nullptr;
    if (made) {
        slot = new EntityClient();
        slot->entityNumber = number;
        // The client's pointers (hover, target, follow) hold a replica
        // weakly; a first reference takes its room, so it is taken here with
        // the replica rather than in the frame the pointer first passes over.
        const SafePtr<EntityClient> firstReference(slot);
    }
    packet.beginObjectRead(front ? front->findBaseline(type, number) : getBaseline(type), false);
    slot->readState(packet);
    // The second part is read only if the first came through, since its fields follow directly in
    // the stream.
    if (!packet.hasReadError())
        slot->readKindData(packet);
    packet.endObjectRead();
    PackedDataObject* object = packet.detachObject();
    if (packet.hasReadError()) {
        // The detached object belongs to this method until the front end takes it, so the failure
        // path frees it. A replica that existed before the update keeps its slot.
        delete object;
        // A replica the broken record would have made is not kept.
        if (made) {
            delete slot;
            slot = nullptr;
        }
        refuse(packet, "entity record", number);
        return -1;
    }
    if (front)
        packet.attachObject(front->replaceBaseline(object, type, number));
    else
        delete object;
    // The arrival steps wait until the record has been read whole, so the player and the sight
    // grid never meet a half-read replica.
    if (made) {
        if (PlayerClient* player = localPlayer())
            player->onEntitySeen(slot);
        slot->snapToState();
        // A new replica is solid from the start, so no change of solidity tells the
        // sight grid that a wall arrived.
        onSightBlockerChanged(slot);
    }
    // Set for accepted records alone; reset() puts it back to 16, which lies outside the 0 to 15
    // that a four-bit kind can hold.
    lastEntityType = kind;
    return 1;
}

// Holds the steps that need a loaded world and replicas. The flag set here keeps readUpdate from
// calling it again until reset() clears it.
void GameClient::onFirstUpdate()
{
    firstUpdateDone = true;
    if (World* world = World::instance())
        world->addPermanentViewer(0);
    if (PlayerClient* player = localPlayer())
        player->showCurrentHelpTopic();
    // The weather's particles follow the player; they spawn only while it rains or snows there.
    if (PlayerClient* player = localPlayer(); player && EffectSystem::instance()) {
        EffectSystem::instance()->startEffect(player, "rain.eff", "");
        EffectSystem::instance()->startEffect(player, "snow.eff", "");
    }
    if (userProfile)
        userProfile->clearNewUnlocks();
    const World* levels = World::instance();
    const Level* first = levels ? levels->getLevel(0) : nullptr;
    if (WorldMap* map = WorldMap::instance(); map && first && first->isAutoMap())
        map->revealLevel(0);
    if (UISystem* ui = UISystem::instance())
        ui->runStartGameCommands();
}

// ---------------------------------------------------------------- queries

EntityClient* GameClient::getEntity(int number) const
{
    // The range test makes -1, used as "no entity", an ordinary argument that gives null, the same
    // answer as an empty slot.
    return number >= 0 && number < entities.count() ? entities[size_t(number)] : nullptr;
}

// Walks the whole table on each call, since no running count is kept.
int GameClient::getEntityCount() const
{
    int count = 0;
    for (const EntityClient* slot : entities)
        if (slot)
            ++count;
    return count;
}
