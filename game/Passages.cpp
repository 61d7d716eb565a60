// Gates, the return to town, known gates, the wind that reaches torches and
// the secrets found.

#include "game/Passages.h"

#include "covenants/PlayerCovenant.h"
#include "entities/Gate.h"
#include "entities/Player.h"
#include "entities/Torch.h"
#include "foundation/ColorSystem.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"

Entity* Passages::mainGate() const
{
    return mainGateHeld.get();
}

void Passages::setMainGate(Entity* gate)
{
    mainGateHeld = gate;
}

// Setting the count back to 0 makes takeNextSecretLevel start again from the world's first secret
// level.
void Passages::reset()
{
    mainGateHeld = nullptr;
    secretChestFound.clear();
    secretLevelsLedTo = 0;
}

int Passages::createGatePair(const Position& first, const Position& second, int kind)
{
    return Gate::createPair(first, second, kind);
}

// A null player gets a default Position, not the town. A level of -1 from the covenant means it
// has no place near a gate to offer, and the town's default place is used then, as it is for a
// player without a covenant.
Position Passages::returnPosition(Entity* player) const
{
    if (!player)
        return Position();
    if (const Player* character = Player::cast(player))
        if (PlayerCovenant* own = character->getPlayerCovenant()) {
            const Position near = own->getPositionNearGate(player);
            if (near.level != -1)
                return near;
        }
    return server.world().getDefaultTownPosition();
}

// Anything but a player is ignored, even when gates are shared. The finder learns the gate first
// and is skipped in the loop, so it is not activated twice for the same character.
void Passages::activateGate(int levelIndex, Entity* player)
{
    Player* finder = Player::cast(player);
    if (!finder)
        return;
    finder->activateGate(levelIndex);
    GameRules* rules = GameRules::instance();
    if (!rules->ShouldShareGates)
        return;
    for (int slot = 0; slot < server.players.slotCount(); ++slot)
        if (Player* p = Player::cast(server.players.get(slot)); p && p != finder)
            p->activateGate(levelIndex);
}

// Every torch found gets the same strength, however far it stands from the centre; applyWind
// decides what that does to the flame.
void Passages::extinguishTorches(const Position& centre, float radius, float strength)
{
    Array<Entity*> found;
    server.spatial.findEntities(nullptr, radius, EntitySearchFlags::SearchTorches, centre, false, found);
    for (Entity* entity : found)
        if (Torch* torch = Torch::cast(entity))
            torch->applyWind(strength);
}

// The two rules are independent, so one trip can both raise the level and take the keys.
void Passages::applyDungeonDepthRules(Entity* player)
{
    Player* character = Player::cast(player);
    const GameRules* rules = GameRules::instance();
    if (!character || !rules)
        return;
    if (rules->LevelUpOnDungeonDepth)
        character->levelUp();
    if (rules->ClearKeysOnDungeonDepth)
        character->removeKeysFromMain();
}

// Sharing either score or experience widens the whole reward, so every player then gets the
// notice, the sound, the statistic, the experience and the score. Without sharing, a finder that
// is not a player leaves the list empty and nothing happens.
void Passages::onSecretFound(Entity* finder, int levelIndex, bool secret, bool illusion, bool silent)
{
    GameRules* rules = GameRules::instance();
    Array<Entity*> recipients;
    if (rules->ShouldShareScore || rules->ShouldShareXP)
        server.players.collect(recipients);
    else if (Player::cast(finder))
        recipients.push_back(finder);
    // Silent drops more than the message: no statistic, experience or score is given either.
    if (silent)
        return;
    // The secret flag only matters together with illusion; with illusion false the plain text is
    // used whatever secret says.
    const char* text = secret && illusion ? "$$FoundSecretIllusion$$"
                       : illusion         ? "$$FoundIllusion$$"
                                          : "$$SecretFound$$";
    // The level's difficulty is the base of the experience, so the same kind of secret pays
    // differently from level to level.
    const int difficulty = server.world().getLevelDifficulty(levelIndex);
    for (Entity* player : recipients) {
        Sentient* character = Sentient::cast(player);
        server.messages.sendMessage(player, text, 2, false);
        player->playSound("Sounds/secretFound.ogg", 100.0f, 0);
        if (character) {
            character->stats.changeStat(int(CharacterStat::SecretsFound), 1);
            character->addXp(difficulty, 1, 1.0f);
        }
        if (rules->ScoreForSecret > 0) {
            if (character)
                character->stats.changeStat(int(CharacterStat::Score), int(rules->ScoreForSecret));
            server.messages.sendToPlayer(player,
                                         formatString("dmg %d %s+%d$$ScorePrint$$", player->entityNumber,
                                                      makeTextCode('f', 6).c_str(), int(rules->ScoreForSecret)));
        }
    }
}

// Only the shared score rule widens the recipients here; shared experience alone leaves the notice
// with the finder, unlike in onSecretFound.
void Passages::onSuperSecretFound(Entity* finder)
{
    GameRules* rules = GameRules::instance();
    Array<Entity*> recipients;
    if (rules->ShouldShareScore)
        server.players.collect(recipients);
    else if (Player::cast(finder))
        recipients.push_back(finder);
    for (Entity* player : recipients) {
        server.messages.sendMessage(player, "$$SuperSecretFound$$", 2, true);
        player->playSound("Sounds/secretFound.ogg", 100.0f, 0);
        if (rules->ScoreForSuperSecret > 0)
            server.messages.sendToPlayer(player,
                                         formatString("dmg %d %s+%d$$ScorePrint$$", player->entityNumber,
                                                      makeTextCode('f', 6).c_str(), int(rules->ScoreForSuperSecret)));
    }
}

// Levels are taken in index order and remembered only as a count. With secret levels 3, 7 and 9,
// the treasure level at 7 and one already taken, level 3 is counted as seen, 7 is skipped and 9 is
// returned; the next call gives -1. This holds only while the set of secret levels stays the same,
// since a change would shift which level the count points to.
int Passages::takeNextSecretLevel()
{
    const WorldAccess* access = &server.world();
    const int treasure = access->getSuperSecretLevel();
    int seen = 0;
    for (int level = 0; level < access->getLevelCount(); ++level) {
        if (level == treasure || !access->isSecretLevel(level))
            continue;
        if (seen++ == secretLevelsLedTo) {
            ++secretLevelsLedTo;
            return level;
        }
    }
    return -1;
}
