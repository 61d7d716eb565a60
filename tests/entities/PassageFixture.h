#pragma once
// The actor fixture over a world of six levels in a row that knows where its
// gates stand, what lies below each level, the town's places and a
// super-secret level; with helpers that place doors, gates, stashes and
// torches and hand a player items.

#include "entities/Door.h"
#include "entities/Gate.h"
#include "entities/Secret.h"
#include "entities/Stash.h"
#include "entities/Torch.h"
#include "foundation/LocSystem.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {

class PassageWorld : public SimWorld {
public:
    PassageWorld() : SimWorld(6) {}
    bool levelHasGate(int level) const override { return gated.count(level) != 0; }
    int getLevelBelow(int level) const override { return level >= 1 && level + 1 < levelCount ? level + 1 : -1; }
    Vector2 getAreaPosition(int level, const String& name) const override
    {
        (void)level;
        return name.compareNoCase("Well") == 0 ? Vector2(20.5f, 24.5f) : Vector2(30.5f, 30.5f);
    }
    int getTownGateCount() const override { return 2; }
    Position getTownGatePosition(int index) const override
    {
        return Position(0, Vector2(40.5f + 20.0f * float(index), 60.5f));
    }
    Position getDefaultTownPosition() const override { return Position(0, Vector2(128.5f, 128.5f)); }
    int getWorldDifficulty() const override { return worldDifficulty; }
    int getSuperSecretLevel() const override { return superSecret; }
    void setLevelDifficulty(int level, int value) override { setDifficulties[level] = value; }
    bool isSecretLevel(int level) const override { return secretLevels.count(level) != 0; }

    std::set<int> gated;
    int worldDifficulty = 1;
    int superSecret = -1;
    std::map<int, int> setDifficulties;
    std::set<int> secretLevels;
};

class PassageFixture : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        game->setWorld(&passages);
        LevelLayout::install(&passages);
        game->sizeLevelRecords(passages.levelCount);
    }

    template <typename T>
    T* place(T* entity, const char* entryName, int level, float x, float y)
    {
        entity->setEntry(Database::instance()->getEntry(entryName));
        // Objects stand on the grid, as the spawn system places them.
        Position spot(level, Vector2(x, y));
        spot.snapToGrid();
        entity->setPosition(spot);
        entity->setGridPosition(spot);
        if (game->addEntity(entity, false, false) == -1) {
            delete entity;
            return nullptr;
        }
        return entity;
    }
    Door* door(const char* entryName, int level, float x, float y) { return place(new Door, entryName, level, x, y); }
    Gate* gate(int kind, int level, float x, float y, const char* entryName = "ObjectGate")
    {
        Gate* made = place(new Gate, entryName, level, x, y);
        if (made)
            made->gateKind = kind;
        return made;
    }

    ItemBase* giveItem(Player* player, const char* entryName, int group, int slot)
    {
        ItemBase* item = player->inventory->createItem();
        item->setEntry(Database::instance()->getEntry(entryName));
        // What stood there (a new character's satchel) makes room.
        if (ItemBase* old = player->inventory->getItem(group, slot)) {
            player->inventory->removeItem(group, slot);
            delete old;
        }
        player->inventory->setItem(group, slot, item);
        return item;
    }

    // The lines of "msg" that the player was sent, in order.
    Array<String> messagesTo(const Entity* player) const
    {
        Array<String> out;
        for (const String& line : linesTo(player))
            if (std::string(line.c_str()).rfind("msg ", 0) == 0)
                out.push_back(line);
        return out;
    }

    PassageWorld passages;
};

}  // namespace quellmoor_test
