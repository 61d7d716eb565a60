// The default state of every replicated kind, made once when the Game is
// created, and the game-state object that describes the whole world to each
// client in every update.

#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/Door.h"
#include "entities/Gate.h"
#include "entities/Player.h"
#include "entities/Projectile.h"
#include "entities/Torch.h"
#include "entities/Trap.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "rules/GameRules.h"
#include "world/spawn/WorldModifier.h"

namespace {

DatabaseEntry* findEntry(const char* name)
{
    Database* database = Database::instance();
    return database ? database->getEntry(name) : nullptr;
}

// The defaults are made from fresh objects whose construction draws random
// numbers; the world's random sequences must not depend on whether they were built.
class RandomStateGuard {
public:
    RandomStateGuard()
    {
        for (int i = 0; i < Random::streamCount; ++i)
            states[i] = Random::getState(Random::table(), i);
    }
    ~RandomStateGuard()
    {
        for (int i = 0; i < Random::streamCount; ++i)
            Random::setState(Random::table(), i, states[i]);
    }
    RandomStateGuard(const RandomStateGuard&) = delete;
    RandomStateGuard& operator=(const RandomStateGuard&) = delete;

private:
    uint32_t states[Random::streamCount] = {};
};

// The default entity of a world-object kind, from its base definition; null
// when that definition is missing (the kind's default is then empty).
Entity* makeObjectBaselineEntity(NetworkObjectType kind)
{
    Entity* entity = nullptr;
    const char* entryName = nullptr;
    switch (kind) {
    case NetworkObjectType::Chest: entity = new Chest, entryName = "ChestBase"; break;
    case NetworkObjectType::Gate: entity = new Gate, entryName = "ObjectGate"; break;
    case NetworkObjectType::Door: entity = new Door, entryName = "ObjectBaseDoor"; break;
    case NetworkObjectType::Torch: entity = new Torch, entryName = "ObjectBaseTorch"; break;
    case NetworkObjectType::TrapGround: entity = new TrapGround, entryName = "TrapBase"; break;
    default: return nullptr;
    }
    DatabaseEntry* entry = findEntry(entryName);
    if (!entry) {
        logWarning("The default of a replicated kind needs the definition %s\n", entryName);
        delete entity;
        return nullptr;
    }
    entity->setEntry(entry);
    if (kind == NetworkObjectType::Torch)
        entity->lightOffset = Vector2(0.0f, 0.0f);
    if (kind == NetworkObjectType::TrapGround)
        entity->solid = true;
    return entity;
}

}

namespace {

// While the defaults are made no game server names models for clients: the
// defaults carry no model, and each entity's update sends its own.
class NoModelsOutbox : public ServerOutbox {
public:
    void sendCommandToPlayer(Entity*, const String&) override {}
    void sendCommandToAll(const String&) override {}
    void removeEntityFromClients(int) override {}
    void playSound(const String&, int, const Position&, float, int, Entity*) override {}
    int registerResourceName(const String&) override { return -1; }
    String getResourceName(int) const override { return String(); }
    int getLocalPlayerIndex() const override { return -1; }
    bool isMultiplayer() const override { return false; }
};

}

void Game::buildBaselines()
{
    RandomStateGuard keepRandom;
    NoModelsOutbox noModels;
    ServerOutbox* previousOutbox = outbox;
    outbox = &noModels;
    baselines.clear();
    baselines.resize(size_t(networkObjectTypeCount));
    for (PackedData& stream : baselines)
        stream.setBitPacked(true);

    auto write = [this](NetworkObjectType kind, auto&& writer) {
        PackedData& stream = baselines[size_t(kind)];
        stream.beginObjectWrite(nullptr, false);
        writer(stream);
        stream.endObjectWrite(true);
    };
    auto writeEntity = [&write](NetworkObjectType kind, Entity* entity) {
        write(kind, [entity](PackedData& stream) {
            if (!entity)
                return;
            entity->writeState(stream, true, nullptr);
            entity->writeKindData(stream, nullptr);
        });
    };

    auto* player = new Player;
    write(NetworkObjectType::PlayerState, [player](PackedData& stream) { player->writeClientState(stream); });

    Item* item = Item::createFromEntry(findEntry("BaseItem"));
    if (item)
        item->validate();
    else
        logWarning("The default item needs the definition BaseItem\n");
    write(NetworkObjectType::Item, [item](PackedData& stream) {
        if (item)
            item->write(stream, false);
    });

    // LATER(quests): the default of a Quest set up from "BaseQuest" at the game clock.
    write(NetworkObjectType::Quest, [](PackedData&) {});

    write(NetworkObjectType::GameState, [this](PackedData& stream) { writeGameState(nullptr, stream); });

    // A missing monster type leaves the actor as constructed (the set-up logs it).
    auto* actor = new Actor;
    GameRules* rules = GameRules::instance();
    actor->setup(rules ? rules->findMonsterType("MonsterOrc1") : nullptr, 0, false);
    actor->setLight(Color(0.0f, 0.0f, 0.0f), 0.0f);
    writeEntity(NetworkObjectType::Actor, actor);
    delete actor;

    auto plainEntity = std::make_unique<Entity>();
    writeEntity(NetworkObjectType::Entity, plainEntity.get());
    plainEntity.reset();

    auto* ground = new ItemGround;
    if (DatabaseEntry* entry = findEntry("BaseItem"))
        ground->setEntry(entry);
    if (item) {
        // The ground entity takes its item through the full record, as from a saved world.
        PackedData record;
        item->write(record, true);
        ground->readWorldData(GameRules::saveFormatVersion, record);
    }
    writeEntity(NetworkObjectType::ItemGround, ground);
    delete ground;
    delete item;

    auto* projectile = new Projectile;
    if (DatabaseEntry* entry = findEntry("BaseProj"))
        projectile->load(entry);
    writeEntity(NetworkObjectType::Projectile, projectile);
    delete projectile;

    writeEntity(NetworkObjectType::Player, player);
    delete player;

    for (NetworkObjectType kind : {NetworkObjectType::Chest, NetworkObjectType::Gate, NetworkObjectType::Door,
                                   NetworkObjectType::Torch, NetworkObjectType::TrapGround}) {
        Entity* entity = makeObjectBaselineEntity(kind);
        writeEntity(kind, entity);
        delete entity;
    }

    // Client input has no default.
    // LATER(network): the game server's player list (its list for no viewing client); empty here.
    write(NetworkObjectType::PlayerList, [](PackedData&) {});
    outbox = previousOutbox;
}

PackedDataObject* Game::getBaseline(NetworkObjectType type)
{
    const int kind = int(type);
    if (kind < 0 || kind >= baselines.count() || type == NetworkObjectType::ClientInput)
        return nullptr;
    return baselines[size_t(kind)].getObject();
}

void Game::writeGameState(Sentient* viewer, PackedData& stream)
{
    (void)viewer;
    stream.writeInt(gameTime.days, 32, true);
    stream.writeInt(gameTime.hours, 32, true);
    stream.writeInt(gameTime.minutes, 32, true);
    stream.writeFloat(gameTime.seconds);
    stream.writeInt(covenantDifficulty, 32, true);
    stream.writeBool(adventureWon, true);
    stream.writeBool(adventureLost, true);
    // LATER(covenants): each covenant writes its own record here; the list is empty.
    stream.writeInt(covenants.count(), 32);
    stream.writeFloat(float(timeOfDay));
    stream.writeInt(day, 32);

    stream.beginSubObject(townNpcs.count());
    for (const SafePtr<Entity>& slot : townNpcs) {
        Actor* npc = Actor::cast(slot.get());
        stream.writeInt(npc ? int(npc->getNpcType()) : 0, 32, true);
        stream.writeString(npc ? npc->getName() : String(), true);
    }
    stream.endSubObjectWrite();

    // LATER(quests): the quest slots, each an optional record against the quest default; none.
    stream.beginSubObject(0);
    stream.endSubObjectWrite();

    stream.writeFloat(FoodPriceMult, true);
    stream.writeFloat(DrinkPriceMult, true);
    stream.writeFloat(ItemPriceMult, true);

    // LATER(weather): the weather at the viewer (strength, wind); calm.
    stream.writeFloat(0.0f);
    stream.writeFloat(0.0f);
    stream.writeFloat(0.0f);

    Array<int> shown;
    for (const WorldModifier* modifier : worldModifiers)
        if (modifier->getEntry() && !modifier->isSecret())
            shown.push_back(int(modifier->getEntry()->getId()));
    stream.beginSubObject(shown.count());
    for (int id : shown)
        stream.writeInt(id, 32);
    stream.endSubObjectWrite();

    stream.writeBool(alliedVictoryOffered, true);
    stream.writeBool(winPending, true);
    stream.writeFloat(getModifiedNumber(ModifiedNumberType::WorldLighting, 1.0f), true);
    stream.writeFloat(getModifiedNumber(ModifiedNumberType::EntityLighting, 1.0f), true);
}
