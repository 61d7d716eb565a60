// Gates, the return to town, known gates and the wind that reaches torches.

#include "covenants/PlayerCovenant.h"
#include "entities/Gate.h"
#include "entities/Player.h"
#include "entities/Torch.h"
#include "foundation/ColorSystem.h"
#include "game/Game.h"
#include "rules/GameRules.h"

Entity* Game::getMainGate() const { return mainGate.get(); }

void Game::setMainGate(Entity* gate) { mainGate = gate; }

int Game::createGatePair(const Position& first, const Position& second, int kind)
{
    return Gate::createPair(first, second, kind);
}

// A player's covenant decides first; level -1 in its answer means it has no place to offer, and
// the default town position is used. Without a player the result is a default Position.
Position Game::getReturnPosition(Entity* player) const
{
    if (!player)
        return Position();
    if (const Player* character = Player::cast(player))
        if (PlayerCovenant* own = character->getPlayerCovenant()) {
            const Position near = own->getPositionNearGate(player);
            if (near.level != -1)
                return near;
        }
    return getWorld()->getDefaultTownPosition();
}

// The finder learns the gate in every case; the other players only when the rules share gates. The
// finder is skipped in the loop so that the gate is not activated twice for it.
void Game::activateGate(int levelIndex, Entity* player)
{
    Player* finder = Player::cast(player);
    if (!finder)
        return;
    finder->activateGate(levelIndex);
    GameRules* rules = GameRules::instance();
    if (!rules->ShouldShareGates)
        return;
    for (Entity* other : players)
        if (Player* p = Player::cast(other); p && p != finder)
            p->activateGate(levelIndex);
}

// The search is by place, with no entity at its centre, and gathers the torches before wind
// touches any of them.
void Game::extinguishTorches(const Position& centre, float radius, float strength)
{
    Array<Entity*> found;
    findEntities(nullptr, radius, EntitySearchFlags::SearchTorches, centre, false, found);
    for (Entity* entity : found)
        if (Torch* torch = Torch::cast(entity))
            torch->applyWind(strength);
}

void Game::applyDungeonDepthRules(Entity* player)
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

// Under either sharing rule all collected players get the full reward, both experience and score.
// Otherwise only the finder does, and a finder that is not a player yields no recipients.
void Game::onSecretFound(Entity* finder, int levelIndex, bool secret, bool illusion, bool silent)
{
    GameRules* rules = GameRules::instance();
    Array<Entity*> recipients;
    if (rules->ShouldShareScore || rules->ShouldShareXP)
        collectPlayers(recipients);
    else if (Player::cast(finder))
        recipients.push_back(finder);
    // Silent drops the whole reward, not just the message and sound: no secret is counted and no
    // experience or score is given.
    if (silent)
        return;
    // A secret behind an illusion and an illusion alone have their own texts; everything else,
    // including neither flag set, reads as a plain secret.
    const char* text = secret && illusion ? "$$FoundSecretIllusion$$"
                       : illusion         ? "$$FoundIllusion$$"
                                          : "$$SecretFound$$";
    const int difficulty = getWorld()->getLevelDifficulty(levelIndex);
    for (Entity* player : recipients) {
        Sentient* character = Sentient::cast(player);
        sendMessage(player, text, 2, false);
        player->playSound("Sounds/secretFound.ogg", 100.0f, 0);
        // Statistics and experience need a Sentient; the message and sound do not.
        if (character) {
            character->stats.changeStat(int(CharacterStat::SecretsFound), 1);
            character->addXp(difficulty, 1, 1.0f);
        }
        if (rules->ScoreForSecret > 0) {
            if (character)
                character->stats.changeStat(int(CharacterStat::Score), int(rules->ScoreForSecret));
            sendToPlayer(player, formatString("dmg %d %s+%d$$ScorePrint$$", player->entityNumber,
                                              makeTextCode('f', 6).c_str(), int(rules->ScoreForSecret)));
        }
    }
}

void Game::onSuperSecretFound(Entity* finder)
{
    GameRules* rules = GameRules::instance();
    Array<Entity*> recipients;
    // Only the score rule widens the circle here; sharing experience alone leaves it to the
    // finder.
    if (rules->ShouldShareScore)
        collectPlayers(recipients);
    else if (Player::cast(finder))
        recipients.push_back(finder);
    for (Entity* player : recipients) {
        sendMessage(player, "$$SuperSecretFound$$", 2, true);
        player->playSound("Sounds/secretFound.ogg", 100.0f, 0);
        if (rules->ScoreForSuperSecret > 0)
            sendToPlayer(player, formatString("dmg %d %s+%d$$ScorePrint$$", player->entityNumber,
                                              makeTextCode('f', 6).c_str(), int(rules->ScoreForSuperSecret)));
    }
}

// Hands out the secret levels in ascending order, one per call, passing over the super secret
// level. With secret levels 3, 7 and 9, of which 7 is the super secret one, and one already led
// to, 3 is counted past, 9 is returned and the counter becomes 2. The next call finds nothing and
// returns -1, leaving the counter alone.
int Game::takeNextSecretLevel()
{
    const WorldAccess* access = getWorld();
    const int treasure = access->getSuperSecretLevel();
    int seen = 0;
    for (int level = 0; level < access->getLevelCount(); ++level) {
        if (level == treasure || !access->isSecretLevel(level))
            continue;
        // The comparison uses the count before this level, so a counter of 0 matches the first
        // secret level.
        if (seen++ == secretLevelsLedTo) {
            ++secretLevelsLedTo;
            return level;
        }
    }
    return -1;
}
