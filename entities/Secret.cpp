// The super-secret passage: when it may be revealed and how it opens.

#include "entities/Secret.h"

#include "entities/Gate.h"
#include "entities/Player.h"
#include "entities/Torch.h"
#include "foundation/DatabaseEntry.h"
#include "game/ServerContext.h"
#include "rules/KeyTable.h"

// Turns a used object into a passage that each player can open once per world difficulty. Loading
// reads which kind of object it is, and level setup gives only index 1 a stat and a bit to record
// the find in. A use then runs the reveal test, opens the gate pair and sets that bit, in that
// order.
void Secret::load(DatabaseEntry* entry)
{
    Entity::load(entry);
    if (!entry)
        return;
    // The definition's keys, one row each, read in order.
    using S = Secret;
    static const Array<KeyRow<S>> rows = [] {
        Array<KeyRow<S>> r;
        auto add = [&r](KeyRow<S> row) { r.push_back(row); };
        add({"SecretIndex", &S::secretIndex});
        return r;
    }();
    readKeyTable(*this, *entry, rows);
    if (secretIndex != 0 && secretIndex != 1)
        secretIndex = 0;
}

void Secret::initForLevel(int levelNumber)
{
    Entity::initForLevel(levelNumber);
    if (secretIndex != 1)
        return;
    WorldAccess* world = &ServerContext::running()->world();
    foundStat = int32_t(CharacterStat::SpecificSecrets);
    foundBit = world ? world->getWorldDifficulty() : 0;
}

bool Secret::canReveal(Player* player)
{
    ServerContext* server = ServerContext::running();
    // Both fields start at -1 and initForLevel fills them only for index 1; the cap of 30 keeps
    // the shift below the sign bit.
    if (!player || foundStat < 0 || foundBit < 0 || foundBit > 30)
        return false;
    if ((player->getStat(foundStat) >> foundBit) & 1)
        return false;
    if (!server->clock.isNight() || server->quests.anySolvedAt(foundBit))
        return false;
    Array<Entity*> found;
    server->spatial.findEntities(this, torchRange, EntitySearchFlags::SearchTorches, position, false, found);
    int redTorches = 0;
    for (Entity* entity : found) {
        Torch* torch = Torch::cast(entity);
        if (!torch || !torch->lit)
            continue;
        const Color& c = torch->baseLightColor;
        // Red must strictly exceed green and blue, so a single lit white torch refuses the reveal,
        // while unlit ones were skipped above.
        if (!(c.r > c.g && c.r > c.b))
            return false;
        ++redTorches;
    }
    return redTorches > 0;
}

bool Secret::openPassage()
{
    WorldAccess* world = &ServerContext::running()->world();
    if (!world)
        return false;
    const int secretLevel = world->getSuperSecretLevel();
    if (secretLevel < 0 || secretLevel >= world->getLevelCount())
        return false;
    const Position inside = world->getRandomOpenPosition(secretLevel);
    if (Gate::createPair(position, inside, GateKind::SecretPassage) == 0)
        return false;
    // Difficulty 0 gives 25, difficulty 2 gives 75.
    world->setLevelDifficulty(secretLevel, 25 * (world->getWorldDifficulty() + 1));
    return true;
}

void Secret::finishUse(Entity* user)
{
    Player* player = Player::cast(user);
    if (!player || secretIndex != 1 || !canReveal(player))
        return;
    // The bit is set only once the gates exist, so a failed opening can be tried again; on
    // difficulty 2 it ORs in 4.
    if (openPassage())
        player->stats.setStat(foundStat, player->getStat(foundStat) | (1 << foundBit));
}
