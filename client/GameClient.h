#pragma once
// The client's mirror of the server's game: the table of 1500 entity
// replicas by entity number, the game state's values (clock, covenant
// count, NPCs, quest slots, prices, weather, world modifiers, lighting) and
// the 16 default baselines the join reply carries. It reads its part of
// every server update: the game state, the removed entities and each
// changed entity (GameClient.cpp).

#include <cstdint>

#include "client/ServerRecords.h"
#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "platform/TimerSystem.h"
#include "rules/GameBase.h"

class EntityClient;
class PackedData;
class PackedDataObject;

class GameClient final : public GameBase {
public:
    static constexpr int maxEntities = 1500;
    static constexpr int gameSoundCount = 16;
    // Caps on the server's list counts.
    static constexpr int maxCovenants = 32;
    static constexpr int maxNpcs = 256;
    static constexpr int maxQuests = 64;
    static constexpr int maxWorldModifiers = 64;

    static void create();
    static void destroy();
    static GameClient* instance() { return instance_; }

    GameClient();
    ~GameClient();
    GameClient(const GameClient&) = delete;
    GameClient& operator=(const GameClient&) = delete;

    // ---- State
    void reset();
    void resetForMenus() { reset(); }
    void resetForNewWorld();
    void loadGameSystem();

    // ---- Baselines: the 16 defaults of the join reply, by object type.
    PackedDataObject* getBaseline(NetworkObjectType type) override;
    // False (and a log line) when the defaults could not be read whole.
    bool buildBaselines(PackedData& packet);

    // ---- Server updates. Each returns false when the message must be
    // dropped from here on (its read error is then set).
    bool readUpdate(PackedData& packet);
    void readGameState(PackedData& packet);
    bool readRemovedEntities(PackedData& packet);
    // 1 when an entity was read, 0 at the end mark, -1 on a refused record.
    int readEntityUpdate(PackedData& packet);
    void onFirstUpdate();

    // ---- Queries
    EntityClient* getEntity(int number) const;
    int getEntityCount() const;
    const Time& getGameTime() const { return gameTime; }
    float getGameTimeStep() const { return gameTimeStep; }
    float getTimeOfDay() const { return timeOfDay; }
    int getCovenantCount() const { return covenantCount; }
    bool isFirstUpdateDone() const { return firstUpdateDone; }
    bool isAdventureWon() const { return adventureWon; }
    bool isAdventureLost() const { return adventureLost; }
    const Array<String>& getNpcNames() const { return npcNames; }
    const Array<int>& getWorldModifiers() const { return worldModifiers; }
    int getLastEntityType() const { return lastEntityType; }
    int getUpdatesApplied() const { return updatesApplied; }
    const String& getThemeMusicName() const { return themeMusicName; }

private:
    void deleteBaselines();

    static GameClient* instance_;

    Array<EntityClient*> entities;  // owned replicas by entity number
    int32_t covenantCount = 0;
    Time gameTime;
    float gameTimeStep = 1.0f;
    bool firstUpdateDone = false;
    ResourceHandle gameSounds[gameSoundCount];
    float timeOfDay = 12.0f;
    Array<int32_t> npcTypes;
    Array<String> npcNames;
    int32_t questCount = 0;
    bool adventureWon = false;
    bool adventureLost = false;
    bool wonLostThisUpdate = false;
    String themeMusicName;
    float musicFadeTime = 0.0f;
    Array<PackedDataObject*> baselines;
    int32_t lastEntityType = 16;
    Array<int> worldModifiers;
    float worldLighting = 1.0f;
    float entityLighting = 1.0f;
    int updatesApplied = 0;
};
