// The world's answers to the game's questions about levels (WorldAccess)
// that it does not keep under the same name.

#include "world/Area.h"
#include "world/Level.h"
#include "world/Section.h"
#include "world/World.h"

bool World::levelHasGate(int id) const
{
    Level* found = getLevel(id);
    return found && found->hasGate;
}

bool World::canPlayerCreateGate(int id) const
{
    Level* found = getLevel(id);
    return found && found->canPlayerCreateGate();
}

String World::getGateEntryName(int otherLevel, int level, int kind) const
{
    const bool down = getLevelBelow(level) == otherLevel;
    String name = getGateName(otherLevel, level, down, kind);
    return name.empty() ? String("ObjectGate") : name;
}

void World::setLevelDifficulty(int id, int value)
{
    if (Level* found = getLevel(id))
        found->setDifficulty(float(value));
}

void World::getPlayerStatusEffects(Array<String>& out) const
{
    out.clear();
    for (int i = 0; i < getNumPlayerStatusEffects(); ++i)
        out.push_back(getPlayerStatusEffect(i));
}

void World::getCarriedGateLevels(Array<int>& out) const
{
    out.clear();
    for (int s = 0; s < getNumSections(); ++s) {
        Section* section = getSection(s);
        Area* area = section ? section->getFirstArea() : nullptr;
        // An area taller than one row whose gate is not in its top row would
        // lead the walk back to itself: the walk ends at an area met before.
        // Each area met and passed added its gated level to out, so out is the
        // list of them (asked on every update a client reads: no list is made).
        const int walkStart = out.count();
        const auto metBefore = [&](const Area* candidate) {
            for (int i = walkStart; i < out.count(); i += 4)
                if (const Level* level = getLevel(out[size_t(i)]); level && level->area == candidate)
                    return true;
            return false;
        };
        while (area && area->section == section && !metBefore(area)) {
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
            const int next = getNeighbourLevel(gated->getIndex(), LevelDirection::NorthEast);
            Level* above = next >= 0 ? getLevel(next) : nullptr;
            area = above ? above->area : nullptr;
        }
    }
}

void World::getWinUnlocks(Array<String>& out) const
{
    out.clear();
    for (int i = 0; i < getNumUnlockOnWin(); ++i)
        out.push_back(getUnlockOnWin(i));
}
