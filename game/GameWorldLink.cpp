// The Game's view of the world of levels when the real world is running:
// every question goes to the world singleton, and without one the answers
// are the quiet ones (no levels loaded, nothing blocked).

#include "game/Game.h"
#include "world/Area.h"
#include "world/Level.h"
#include "world/Section.h"
#include "world/World.h"

namespace {

class WorldLink : public WorldAccess {
public:
    int getLevelCount() const override { return World::instance() ? World::instance()->getLevelCount() : 0; }
    bool isLevelLoaded(int level) const override
    {
        return World::instance() && World::instance()->isLevelLoaded(level);
    }
    bool canBePurged(int level) const override { return World::instance() && World::instance()->canBePurged(level); }
    int getLevelDifficulty(int level) const override
    {
        return World::instance() ? World::instance()->getLevelDifficulty(level) : 0;
    }
    Position getRandomOpenPosition(int level) const override
    {
        return World::instance() ? World::instance()->getRandomOpenPosition(level) : Position();
    }
    String getLevelName(int level) const override
    {
        return World::instance() ? World::instance()->getLevelName(level) : String();
    }
    bool isPositionBlocked(const Position& place) const override
    {
        return World::instance() && World::instance()->isPositionBlocked(place);
    }
    bool isPositionSightBlocked(const Position& place) const override
    {
        return World::instance() && World::instance()->isPositionSightBlocked(place);
    }
    bool isAreaBlocked(const Position& place, float radius) const override
    {
        return World::instance() && World::instance()->isAreaBlocked(place, radius);
    }
    void removeViewer(int entityNumber) override
    {
        if (World::instance())
            World::instance()->removeViewer(entityNumber);
    }
    bool levelHasGate(int level) const override
    {
        Level* found = World::instance() ? World::instance()->getLevel(level) : nullptr;
        return found && found->hasGate;
    }
    int getLevelBelow(int level) const override
    {
        return World::instance() ? World::instance()->getLevelBelow(level) : -1;
    }
    Vector2 getAreaPosition(int level, const String& name) const override
    {
        return World::instance() ? World::instance()->getAreaPosition(level, name) : Vector2();
    }
    int getTownGateCount() const override
    {
        return World::instance() ? World::instance()->getNumTownGatePositions() : 0;
    }
    Position getTownGatePosition(int index) const override
    {
        return World::instance() ? World::instance()->getTownGatePosition(index) : Position();
    }
    Position getDefaultTownPosition() const override
    {
        // An index outside the town gates answers the town's own default place.
        return World::instance() ? World::instance()->getTownGatePosition(-1) : Position();
    }
    String getGateEntryName(int otherLevel, int level, int kind) const override
    {
        World* levels = World::instance();
        if (!levels)
            return "ObjectGate";
        const bool down = levels->getLevelBelow(level) == otherLevel;
        String name = levels->getGateName(otherLevel, level, down, kind);
        return name.empty() ? String("ObjectGate") : name;
    }
    int getWorldDifficulty() const override { return World::instance() ? World::instance()->getDifficulty() : 0; }
    int getSuperSecretLevel() const override
    {
        // The treasure level is the one secret level no chest or door leads to.
        return World::instance() ? World::instance()->getTreasureLevel() : -1;
    }
    void setLevelDifficulty(int level, int value) override
    {
        if (Level* found = World::instance() ? World::instance()->getLevel(level) : nullptr)
            found->setDifficulty(float(value));
    }
    bool areTrapsAllowed(int level) const override
    {
        return World::instance() && World::instance()->areTrapsAllowed(level);
    }
    bool isSecretLevel(int level) const override
    {
        return World::instance() && World::instance()->isSecretLevel(level);
    }
    int getWorldSizeId() const override { return World::instance() ? World::instance()->getSizeEntryId() : -1; }
    uint32_t getWorldSeed() const override { return World::instance() ? World::instance()->getSeed() : 0; }
    int getLivesForWorld() const override { return World::instance() ? World::instance()->getPlayerLives() : 1; }
    void getPlayerStatusEffects(Array<String>& out) const override
    {
        out.clear();
        World* levels = World::instance();
        for (int i = 0; levels && i < levels->getNumPlayerStatusEffects(); ++i)
            out.push_back(levels->getPlayerStatusEffect(i));
    }
    void getCarriedGateLevels(Array<int>& out) const override;
};

void WorldLink::getCarriedGateLevels(Array<int>& out) const
{
    out.clear();
    World* levels = World::instance();
    for (int s = 0; levels && s < levels->getNumSections(); ++s) {
        Section* section = levels->getSection(s);
        Area* area = section ? section->getFirstArea() : nullptr;
        // An area taller than one row whose gate is not in its top row would
        // lead the walk back to itself: the walk ends at an area met before.
        Array<Area*> met;
        while (area && area->section == section && met.find(area) < 0) {
            met.push_back(area);
            Level* gated = nullptr;
            for (Level* level : area->levels)
                if (level && level->hasGate) {
                    gated = level;
                    break;
                }
            if (!gated)
                break;
            for (int kind = 0; kind < 4; ++kind)
                out.push_back(gated->getIndex());
            const int next = levels->getNeighbourLevel(gated->getIndex(), LevelDirection::NorthEast);
            Level* above = next >= 0 ? levels->getLevel(next) : nullptr;
            area = above ? above->area : nullptr;
        }
    }
}

WorldLink worldLink;

}

WorldAccess* Game::getWorldLink() { return &worldLink; }

void Game::registerLevelCallbacks()
{
    World* levels = World::instance();
    if (!levels)
        return;
    // Through the pointer, never this object: the world may outlive the game.
    levels->addLevelCallbacks(
        [](int level) {
            if (Game* game = Game::instance())
                game->onLevelLoaded(level);
        },
        [](int level) {
            if (Game* game = Game::instance())
                game->onLevelUnloaded(level);
        },
        false);
}

void Game::onLevelLoaded(int level)
{
    if (!worldCreated)
        return;
    loadedLevels.push_backUnique(level);
    placeEntitiesOnLevel(level);
    // LATER(quests): the open quests hear of the level here.
    placeSecretChest(level);
    // LATER(town chats): the town people remark on the level's special places here.
}

void Game::onLevelUnloaded(int level)
{
    if (!worldCreated)
        return;
    loadedLevels.remove(level);
}
