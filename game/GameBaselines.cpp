// The default state of every replicated kind, made once when the Game is
// created, and the game-state object that describes the whole world to each
// client in every update.

#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/EntityKinds.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
#include "foundation/PackedDataRecorder.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "items/Item.h"
#include "quests/Quest.h"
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
    ServerOutbox* previousOutbox = messages.getOutbox();
    messages.setOutbox(&noModels);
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
    delete player;

    Item* item = Item::createFromEntry(findEntry("BaseItem"));
    if (item)
        item->validate();
    else
        logWarning("The default item needs the definition BaseItem\n");
    write(NetworkObjectType::Item, [item](PackedData& stream) {
        if (item)
            item->write(stream, false);
    });

    // An empty quest slot started at the game clock: the quest records of the
    // game state are coded against it.
    write(NetworkObjectType::Quest, [this](PackedData& stream) {
        Quest empty;
        empty.startTime = clock.time;
        empty.deadline = clock.time;
        empty.write(stream, false);
    });

    write(NetworkObjectType::GameState, [this](PackedData& stream) { writeGameState(nullptr, stream); });

    // Every entity kind's default is a fresh entity set up by its row.
    for (const EntityKind& row : entityKinds()) {
        Entity* entity = row.make();
        if (!row.setUpDefault(entity, item)) {
            delete entity;
            entity = nullptr;
        }
        writeEntity(row.kind, entity);
        delete entity;
    }
    delete item;

    // Client input has no default.
    // The player list's default stays empty: the defaults are made with the game, before any
    // server or client exists, and both ends take them from the join reply, so they agree.
    write(NetworkObjectType::PlayerList, [](PackedData&) {});
    messages.setOutbox(previousOutbox);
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
    // Recorded for the clients every round: the runs of plain values go
    // through recorders.
    {
        PackedDataRecorder run(stream, 8);
        run.writeInt(clock.time.days, 32, true);
        run.writeInt(clock.time.hours, 32, true);
        run.writeInt(clock.time.minutes, 32, true);
        run.writeFloat(clock.time.seconds);
        run.writeInt(covenantDifficulty, 32, true);
        run.writeBool(victory.adventureWon, true);
        run.writeBool(victory.adventureLost, true);
        run.writeInt(covenants.count(), 32);
    }
    for (Covenant* covenant : covenants.all())
        covenant->writeState(stream);
    stream.writeFloat(float(clock.timeOfDay));
    stream.writeInt(day, 32);

    stream.beginSubObject(townNpcs.count());
    for (const SafePtr<Entity>& slot : townNpcs) {
        Actor* npc = Actor::cast(slot.get());
        stream.writeInt(npc ? int(npc->getNpcType()) : 0, 32, true);
        stream.writeString(npc ? npc->getName() : String(), true);
    }
    stream.endSubObjectWrite();

    // The quest slots, each an optional record against the quest default.
    PackedDataObject* questDefault = getBaseline(NetworkObjectType::Quest);
    stream.beginSubObject(questBoard.slots().count());
    for (const Quest* quest : questBoard.slots()) {
        stream.beginOptionalSubObject(quest != nullptr, questDefault);
        if (quest)
            quest->write(stream, false);
        stream.endOptionalSubObjectWrite();
    }
    stream.endSubObjectWrite();

    stream.writeFloat(FoodPriceMult, true);
    stream.writeFloat(DrinkPriceMult, true);
    stream.writeFloat(ItemPriceMult, true);

    weather.writeStateFor(viewer, stream);

    Array<int> shown;
    for (const WorldModifier* modifier : creation.getWorldModifiers())
        if (modifier->getEntry() && !modifier->isSecret())
            shown.push_back(int(modifier->getEntry()->getId()));
    stream.beginSubObject(shown.count());
    for (int id : shown)
        stream.writeInt(id, 32);
    stream.endSubObjectWrite();

    stream.writeBool(victory.alliedVictoryOffered, true);
    stream.writeBool(victory.winPending, true);
    stream.writeFloat(tuning.getModifiedNumber(ModifiedNumberType::WorldLighting, 1.0f), true);
    stream.writeFloat(tuning.getModifiedNumber(ModifiedNumberType::EntityLighting, 1.0f), true);
}
