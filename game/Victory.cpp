/*
 * Decides when the adventure is won or lost and carries out the endings with their news and reward
 * chests. checkEnd is the hub: it asks the win, allied and loss tests and then wins at once, holds
 * the win as pending until the players confirm, opens the allied offer, or loses. The handlers for
 * a player's answer lead into the same winGame. The flags adventureOver, winPending and
 * alliedVictoryOffered are shared by these steps and keep an ending from running twice. Beside
 * this it keeps the record of kills quoted in the closing text, tells whether a level is cleared,
 * and holds the list of unlocks.
 */
#include "game/Victory.h"

#include <algorithm>
#include <cmath>

#include "covenants/Covenant.h"
#include "covenants/CovenantMind.h"
#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/Player.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestRecord.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// The town level's spot where the won game's chests stand.
const Position wonGameChestPlace(0, Vector2(1944.0f, 2016.0f));
// How far from a fallen covenant's town its reward chest may stand, in rings.
constexpr int destroyedTownRings = 4;
// The colour code that ends a unique or legend name.
constexpr int endOfNameColor = 145;

// Compares id, definition, level and seed together, so a record that shares only the id with the
// quest is not taken for its copy. The pointer leads into the player's own list and holds only
// until that list changes.
const QuestRecord* heldCopy(const Player& player, const Quest& quest)
{
    for (const QuestRecord& record : player.quests)
        if (record.isValid() && record.id == quest.id && record.definitionId == quest.getDefinitionId() &&
            record.level == quest.level && record.seed == quest.seed)
            return &record;
    return nullptr;
}

// Empty records stay in the player's list, so its length would count too many.
int heldCount(const Player& player)
{
    int n = 0;
    for (const QuestRecord& record : player.quests)
        if (record.isValid())
            ++n;
    return n;
}

// A quest without a definition counts as required.
bool isOptional(const Quest& quest)
{
    return quest.definition && quest.definition->Optional;
}

}  // namespace

// The scores start at -1, below 0, so that recordKill accepts even a first kill with a score of 0.
void Victory::reset()
{
    adventureOver = townSavedGiven = alliedVictoryOffered = false;
    adventureWon = adventureLost = winPending = winConfirmed = false;
    unlocks.clear();
    hardestQuestScore = -1;
    hardestQuestTitle.clear();
    toughestKillScore = -1;
    toughestKillName.clear();
    questsSolved = questsFailed = questsFailedFlagged = townNpcsLost = 0;
}

// The order matters: a win sets adventureOver, so the loss test at the end cannot turn it into a
// loss within the same call. While a win is pending or an allied offer is open, the win tests are
// not repeated.
void Victory::checkEnd()
{
    const GameRules* rules = GameRules::instance();
    const CovenantsStandIn& covenantSystem = owner.covenantSystem;
    if (!adventureOver && !alliedVictoryOffered && !winPending) {
        // An allied victory counts as the player's own win only when the player's covenant is the
        // strongest; otherwise it becomes an offer further down. The null test keeps two missing
        // covenants from comparing equal.
        const bool won = checkWinConditions(false) ||
                         (checkAlliedVictory() && covenantSystem.strongest() == covenantSystem.ofPlayer(0) &&
                          covenantSystem.strongest() != nullptr);
        if (won) {
            // Once the players have confirmed a win, winConfirmed spares them a second round of
            // asking.
            if (!rules->ConfirmWin || winConfirmed) {
                winGame(true);
            } else {
                winPending = true;
                townSaved();
            }
        }
    }
    // This is where a run-out confirmation timer takes effect, since nothing else here watches it.
    if (isWinConfirmed())
        confirmWin();
    if (!alliedVictoryOffered && !adventureOver && checkAlliedVictory() &&
        covenantSystem.strongest() != covenantSystem.ofPlayer(0))
        alliedVictoryOffered = true;
    if (owner.isWorldCreated() && checkLossConditions() && !adventureOver)
        loseGame();
}

// ---------------------------------------------------------------- the tests

bool Victory::checkWinConditions(bool ignorePending) const
{
    // Each enabled rule can only veto, so all enabled ones must hold together. With none enabled,
    // a created world passes.
    if (!owner.isWorldCreated())
        return false;
    const GameRules* rules = GameRules::instance();
    if (rules->WinConditionCovenantsEliminated) {
        // Only the first numAiCovenants slots are looked at, and the list's own length limits this
        // when it is shorter.
        const int n = std::min(owner.getWorldCreation().numAiCovenants, covenants.count());
        for (int i = 0; i < n; ++i) {
            const Covenant* covenant = covenants.get(i);
            // Only the computer-run towns stand between the players and the win.
            if (!dynamic_cast<const ActorCovenant*>(covenant))
                continue;
            if (!covenant->destroyed)
                return false;
        }
    }
    if (rules->WinConditionAllPlayerQuestsSolved) {
        // An empty board or a player who holds no quest does not count as all solved; without this
        // test such a state would win at once.
        const Player* local = Player::cast(owner.getSaveLocalPlayer());
        bool anyQuest = false;
        for (const Quest* quest : board.slots())
            anyQuest = anyQuest || quest;
        if (!local || !anyQuest || heldCount(*local) == 0)
            return false;
        // Only quests the local player holds a copy of can block. Completion is what is asked; the
        // failed flag gets no mention here, unlike in the rule for world quests.
        for (const Quest* quest : board.slots())
            if (quest && heldCopy(*local, *quest) && !quest->isComplete() && !isOptional(*quest))
                return false;
    }
    if (rules->WinConditionAllWorldQuestsSolved) {
        // Until the first quests have been handed out the board may be empty, which would look
        // like all solved. ignorePending skips this guard.
        if (owner.questBoard.schedule.initialQuestsPending && !ignorePending)
            return false;
        // A valid, required quest blocks for as long as it sits on the board without having
        // failed; isComplete is not asked.
        for (const Quest* quest : board.slots())
            if (quest && quest->isValid() && !isOptional(*quest) && !quest->failed)
                return false;
    }
    return true;
}

bool Victory::checkAlliedVictory() const
{
    // Two patterns pass: all living rivals are allied with the player's covenant, or everyone
    // alive, the player included, is allied with the strongest rival. Say A is strongest and
    // allied with both the player and B, while the player and B have no alliance: the first
    // pattern fails at B and the second passes.
    const Covenant* own = owner.getDiplomacy().playerCovenant(0);
    if (!owner.getSaveLocalPlayer() || !own || own->destroyed)
        return false;
    // An alliance needs somebody to ally with: a world whose list holds no covenant but the player's
    // (a resumed world, whose file keeps no computer-run covenant) is not won by it. Rivals that
    // were destroyed keep their slots, so a world conquered town by town still counts.
    bool anyRival = false;
    bool allAllied = true;
    for (Covenant* other : covenants.all()) {
        if (!other || other == own)
            continue;
        anyRival = true;
        if (!other->destroyed && other->getTreaty(own->index) != CovenantTreaty::Alliance) {
            allAllied = false;
            break;
        }
    }
    if (!anyRival)
        return false;
    if (allAllied)
        return true;
    Covenant* strongest = covenants.strongest();
    if (!strongest || strongest == own)
        return false;
    // The player's own covenant is not skipped here, so it must itself be allied with the
    // strongest one.
    for (Covenant* other : covenants.all())
        if (other && !other->destroyed && other != strongest &&
            other->getTreaty(strongest->index) != CovenantTreaty::Alliance)
            return false;
    return true;
}

bool Victory::checkLossConditions() const
{
    // Without a saved local player there is nobody to lose, so the answer is false.
    const Entity* local = owner.getSaveLocalPlayer();
    if (!owner.isWorldCreated() || !local)
        return false;
    const GameRules* rules = GameRules::instance();
    if (rules->LoseConditionCovenantEliminated) {
        const Covenant* own = local->getCovenant();
        if (own && own->destroyed)
            return true;
    }
    if (!rules->LoseConditionMainNpcsDead)
        return false;
    // An NPC counts as petrified while a Petrify quest that has not failed names it as its main
    // actor.
    auto petrified = [this](const Entity* npc) {
        for (const Quest* quest : board.slots())
            if (quest && npc && !quest->failed && quest->getType() == QuestType::Petrify &&
                quest->mainActor.get() == npc)
                return true;
        return false;
    };
    const FactionSystem* factions = FactionSystem::instance();
    // An NPC stands when it exists, lives, is not petrified and its faction's reputation level
    // towards the local player is above 1. Without a faction system the reputation is not held
    // against it.
    auto stands = [&](NpcType type) {
        const Actor* npc = owner.getContext().town.npcOfType(type);
        if (!npc || !npc->isAlive() || petrified(npc))
            return false;
        return !factions || factions->getReputationLevel(npc, local) > 1;
    };
    // One standing NPC out of the three is enough to get past this test.
    if (!stands(NpcType::Warmaster) && !stands(NpcType::Apothecary) && !stands(NpcType::Steward))
        return true;
    // A second way to lose, even while the Warmaster still stands: the Apothecary is missing or
    // dead and the Steward is petrified. A Steward who is dead without being petrified does not
    // trigger it.
    const Actor* apothecary = owner.getContext().town.npcOfType(NpcType::Apothecary);
    const Actor* steward = owner.getContext().town.npcOfType(NpcType::Steward);
    return (!apothecary || !apothecary->isAlive()) && steward && petrified(steward);
}

bool Victory::isGameLost() const
{
    // The conditions are tested afresh instead of reading adventureLost, so the answer turns false
    // when they no longer hold.
    return owner.isWorldCreated() && checkLossConditions() && adventureOver;
}

bool Victory::isWinConfirmed() const
{
    if (!winPending)
        return false;
    // The timer starts with the first confirmation, so its end speaks for the players who have not
    // answered.
    if (winConfirmTimer.isActive() && winConfirmTimer.isExpired())
        return true;
    // With no player present nobody has agreed, so an empty list must not pass as unanimous.
    bool anyone = false;
    for (const Entity* entity : players)
        if (const Player* player = Player::cast(const_cast<Entity*>(entity))) {
            anyone = true;
            if (!player->winConfirmed)
                return false;
        }
    return anyone;
}

bool Victory::isHaltedAtEnd() const
{
    // Holds after a win as well as after a loss, because both set adventureOver.
    return owner.adventureBegun && adventureOver && owner.getSaveLocalPlayer() != nullptr;
}

// ---------------------------------------------------------------- the loss

void Victory::loseGame()
{
    // Set before the players are told, so checkEnd does not lose the game again on its next run.
    adventureOver = true;
    adventureLost = true;
    for (Entity* entity : players)
        if (Player* player = Player::cast(entity))
            player->onGameLost();
}

// Does not end the game itself. It brings about the state that checkLossConditions looks for, and
// a later checkEnd finds the loss. The covenant falls in any case, the three NPCs only when the
// rule about them is on.
void Victory::onlyHopeLost(Entity* player)
{
    if (!player)
        return;
    if (Covenant* own = player->getCovenant()) {
        own->setHealth(0);
        own->setDestroyed(true);
    }
    if (!GameRules::instance()->LoseConditionMainNpcsDead)
        return;
    for (NpcType type : {NpcType::Warmaster, NpcType::Apothecary, NpcType::Steward})
        if (Actor* npc = owner.getContext().town.npcOfType(type))
            npc->health = 0;  // it dies on its next update
}

// ---------------------------------------------------------------- the win

Entity* Victory::placeRewardChest(const String& entryName, int level, const Position& near, int rings)
{
    // Returns null when the entry, the spawn system, a valid level or a usable place is missing.
    // Callers must take null as no chest and hold back the news of it.
    SpawnSystem* spawn = SpawnSystem::instance();
    Database* database = Database::instance();
    DatabaseEntry* definition = database && !entryName.empty() ? database->getEntry(entryName) : nullptr;
    if (!definition || !spawn || level < 1)
        return nullptr;
    SpawnSystem::ObjectRequest request;
    request.entry = definition;
    request.position = near;
    request.facing = 5;
    const GameRules* rules = GameRules::instance();
    // A negative ring count asks for the default of one block's width in grid cells. With 20 tiles
    // of size 32 and a grid of 16, that is 20 * 32 / 16 = 40 rings; the result is at least 1.
    if (rings < 0)
        rings = std::max(1, int(std::round(float(rules->BlockTileWidth) * rules->TileSize / rules->GridSize)));
    // The search writes its result into request.position, which the level test and the spawning
    // below rely on.
    owner.getSpatial().findFreePosition(near, rings, request.position, nullptr, false, false, true,
                                        Entity::maskTeleport);
    // A chest off the world's levels could be neither reached nor saved.
    if (request.position.level < 0 || request.position.level >= owner.getWorld()->getLevelCount())
        return nullptr;
    Chest* chest = Chest::cast(spawn->createObjectOfType(ObjectType::Chest, request));
    if (!chest)
        return nullptr;
    chest->setLevel(level);
    chest->setFacing(5);
    return chest;
}

void Victory::townSaved()
{
    // The flag is set at the very end, so a call that found no place for the chest leaves the
    // reward open for a later call.
    if (townSavedGiven)
        return;
    WorldAccess* access = owner.getWorld();
    const int last = access->getLevelCount() - 1;
    const GameRules* rules = GameRules::instance();
    // The chest's level is the mean of the first and last level's difficulty, rounded down, plus
    // the bonus: 1 and 30 with a bonus of 2 give 31 / 2 = 15, then 17. The max guards against a
    // world without levels, where last is -1.
    const int level = (access->getLevelDifficulty(0) + access->getLevelDifficulty(std::max(last, 0))) / 2 +
                      rules->RewardChestLevelBonus;
    if (!placeRewardChest("ChestRewardMedium", level, access->getDefaultTownPosition()))
        return;
    messages.broadcastMessage(LocSystem::buildKey("RewardChestAvailable", "%d", level), 3, false);
    owner.townChats.queueEventChats("TownSaved", access->getLevelName(0));
    owner.kills.changePlayersReputation(rules->TownSavedReputationChange, level, nullptr);
    townSavedGiven = true;
}

void Victory::townDestroyed(Covenant* destroyed, Covenant* destroyer)
{
    if (!destroyed)
        return;
    const GameRules* rules = GameRules::instance();
    const String destroyedName = rules->getCovenantNameText(destroyed);
    // A town that fell to monsters brings news only: no covenant gains influence and no chest
    // appears.
    if (!destroyer) {
        messages.broadcastMessage(LocSystem::buildKey("XDestroyedByMonsters", "%s", destroyedName.c_str()), 3, true);
        owner.townChats.queueEventChats("MonstersDestroyedCovenant", destroyedName);
        return;
    }
    const String destroyerName = rules->getCovenantNameText(destroyer);
    // Read before covenants.townDestroyed, because the gain is measured as the difference around
    // that call: 40 before and 65 after are announced as 25.
    const int before = destroyer->getInfluence();
    covenants.townDestroyed(destroyed, destroyer);
    const int gained = destroyer->getInfluence() - before;
    messages.broadcastMessage(LocSystem::buildKey("XDestroysYGainsZInfluence", "%s %s %s", destroyerName.c_str(),
                                                  destroyedName.c_str(), LocSystem::formatNumber(gained).c_str()),
                              3, true);
    Sentient* fallenLeader = destroyed->getLeader();
    if (!fallenLeader)
        return;
    // The fallen leader's level sets the chest's level, so without a leader the method has already
    // ended, with the influence and its message given but no chest.
    const int level = fallenLeader->getStat(CharacterStat::Level) + rules->RewardChestLevelBonus;
    if (level < 1)
        return;
    Sentient* leader = destroyer->getLeader();
    if (!destroyer->playerControlled()) {
        // A computer-run destroyer carries the spoils home at once.
        owner.townChats.queueEventChats("CovenantDestroyedCovenant",
                                        formatString("%s %s", destroyerName.c_str(), destroyedName.c_str()));
        // The chest exists just long enough to be looted; removing it afterwards keeps players
        // from finding the spoils a second time.
        if (Entity* chest = placeRewardChest("ChestRewardSmall", level, destroyed->position, destroyedTownRings)) {
            destroyer->lootChest(chest, leader, chest->position.level);
            owner.removeEntity(chest, true);
        }
        return;
    }
    // The chest is placed even when the destroyer has no leader; only the message needs one.
    if (placeRewardChest("ChestRewardSmall", level, destroyed->position, destroyedTownRings) && leader)
        messages.sendMessage(leader,
                             LocSystem::buildKey("RewardChestAvailableInHouse", "%d %s%s", level, destroyedName.c_str(),
                                                 LocSystem::getPossessiveEnding(destroyed->getName()).c_str()),
                             3, true);
    owner.getContext().townChats.queueNpcEventChats(false, "PlayerDestroyedCovenant", destroyedName, NpcType::None,
                                                    Player::cast(leader));
}

void Victory::winGame(bool full)
{
    // full is true for a win by the rules and false for an accepted allied victory. It decides the
    // chest's size and is passed on to each player.
    adventureOver = true;
    adventureWon = true;
    const GameRules* rules = GameRules::instance();
    // The random text serves as a format string: three strings, then four counts, in the order
    // passed below. A win text must place its markers to match.
    const String text = LocSystem::stripKeyMarkers(rules->getRandomWonGameText());
    const String built = formatString(text.c_str(), owner.getWorld()->getLevelName(0).c_str(),
                                      hardestQuestTitle.c_str(), toughestKillName.c_str(), questsSolved, questsFailed,
                                      questsFailedFlagged, townNpcsLost);
    messages.sendToAllPlayers(formatString("wonGameText \"%s\"", ServerMessages::quoteText(built).c_str()));
    for (int slot = 0; slot < players.count(); ++slot) {
        Player* player = Player::cast(players[size_t(slot)]);
        if (!player)
            continue;
        // A player without a covenant misses only its chest and messages:
        // every player sees the end of the game.
        Covenant* own = player->getCovenant();
        if (rules->UsingCovenants && own) {
            eliminateAiCovenants();
            // The highest leader level among the other covenants sets the chest's level: leaders
            // at 12 and 20 with a bonus of 5 give 25. If no other covenant has a leader, the bonus
            // stands alone, and a result below 1 gives no chest.
            int highest = 0;
            for (Covenant* other : covenants.all())
                if (other && other != own)
                    if (Sentient* leader = other->getLeader())
                        highest = std::max(highest, leader->getStat(CharacterStat::Level));
            const int level = highest + rules->RewardChestLevelBonus;
            const Entity* chest = placeRewardChest(full ? "ChestRewardLarge" : "ChestRewardMedium", level,
                                                   wonGameChestPlace);
            messages.sendMessage(player, "$$YouHaveConqueredThisWorld$$", 2, false);
            if (chest)
                messages.sendMessage(player, LocSystem::buildKey("RewardChestAvailable", "%d", level), 3, false);
        }
        player->onGameEnded(full);
    }
}

void Victory::eliminateAiCovenants()
{
    // Covers the same slots as the elimination rule in checkWinConditions, and skips covenants
    // that are not computer-run towns in the same way.
    const int n = std::min(owner.getWorldCreation().numAiCovenants, covenants.count());
    for (int i = 0; i < n; ++i) {
        Covenant* covenant = covenants.get(i);
        if (!dynamic_cast<ActorCovenant*>(covenant))
            continue;
        // The conquered towns fade away: their fall is the victory's news, not a news of its own.
        covenant->destroy(nullptr, false, false);
    }
}

void Victory::confirmWin()
{
    if (!winPending)
        return;
    // The pending flag is cleared before winGame, so isWinConfirmed answers false from now on and
    // the win is not carried out twice.
    winConfirmTimer.stop();
    winPending = false;
    winConfirmed = true;
    winGame(true);
}

void Victory::handleConfirmWin(Entity* entity)
{
    Player* player = Player::cast(entity);
    if (!winPending || !player)
        return;
    // A lone player wins right here. Of three players, the first confirmation starts the timer and
    // later ones do not restart it; the win comes with the third answer or when checkEnd sees the
    // time run out, whichever is first.
    player->winConfirmed = true;
    if (isWinConfirmed()) {
        confirmWin();
        return;
    }
    if (!winConfirmTimer.isActive()) {
        const float seconds = GameRules::instance()->WinConfirmTime;
        winConfirmTimer.start(seconds);
        messages.broadcastMessage(
            LocSystem::buildKey("WinConfirmTimerStarted", "%s %.0f", player->name.c_str(), double(seconds)), 7, false);
    }
}

void Victory::handleAlliedVictoryAccept()
{
    // The offer is used up by accepting it, so a repeated accept does nothing.
    if (!alliedVictoryOffered)
        return;
    alliedVictoryOffered = false;
    winGame(false);
}

// ---------------------------------------------------------------- the record and cleared levels

void Victory::recordKill(Actor* actor)
{
    if (!actor)
        return;
    if (actor->isNpc()) {
        // An NPC counts as lost to the town only when it has no faction effect and killing it
        // would cost reputation. NPCs never enter the toughest kill record.
        if (!actor->hasFactionEffect() && actor->getReputationChangeForKill() < 0)
            ++townNpcsLost;
        return;
    }
    // The rating of the monster on its own stands for its kill score.
    const int score = actor->getMonsterRating(1);
    // An equal score goes through, so among kills of the same rating the latest is the one
    // remembered.
    if (score < toughestKillScore)
        return;
    toughestKillScore = score;
    const MonsterType* type = actor->getMonsterType();
    const GameRules* rules = GameRules::instance();
    // A unique or legend name is wrapped in its rarity colour and a closing colour code; when both
    // apply, the unique colour wins.
    const bool unique = type && type->isUnique();
    const bool legend = type && type->isLegend();
    String name;
    if (unique || legend)
        name += rules->getMonsterRarityColor(unique ? MonsterRarity::Unique : MonsterRarity::Legend);
    name += type ? type->Name : actor->getName();
    if (unique || legend)
        name += ColorSystem::getColorCode(endOfNameColor);
    toughestKillName = name;
}

bool Victory::countsForLevelClear(const Entity* entity) const
{
    const Actor* actor = Actor::cast(const_cast<Entity*>(entity));
    // Inanimate actors and NPCs may remain on a level that counts as cleared.
    return actor && !actor->isInanimate() && !actor->isNpc();
}

bool Victory::isLevelClearedNow(int levelIndex) const
{
    // Level 0, the town, is never cleared, and an index past the level records is refused before
    // getLevelData is asked for it.
    if (levelIndex <= 0 || levelIndex >= owner.getLevelRecordCount())
        return false;
    // One quest that has not failed and lies on the level keeps it from being cleared, whatever
    // its monsters do.
    for (const Quest* quest : board.slots())
        if (quest && !quest->failed && const_cast<Quest*>(quest)->isOnLevel(levelIndex))
            return false;
    const GameLevelData& record = *owner.getLevelData(levelIndex);
    if (const World* structure = World::instance()) {
        const int blocks = Level::getBlocksPerRow() * Level::getBlocksPerColumn();
        for (int block = 0; block < blocks; ++block) {
            // A block that has not been spawned yet may still bring monsters, so it blocks the
            // result if it is used, not empty and reachable. Blocks nobody can get to are ignored,
            // as the level could otherwise never be finished. Without a World instance this test
            // is left out.
            if (record.hasBeenSpawned(block))
                continue;
            int column = 0, row = 0;
            World::splitBlockIndex(block, column, row);
            if (structure->isBlockInUsedArea(levelIndex, column, row) &&
                !structure->isBlockEmpty(levelIndex, column, row) &&
                structure->isBlockReachable(levelIndex, column, row))
                return false;
        }
    }
    // The whole entity table is walked, as empty slots may lie between used ones.
    for (int i = 0; i < Game::maxEntities; ++i) {
        const Entity* entity = owner.getEntityTable().get(i);
        if (entity && entity->position.level == levelIndex && entity->isAlive() && countsForLevelClear(entity))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- the unlocks

const String& Victory::getUnlock(int index) const
{
    // The method returns a reference, so an index out of range needs a string that outlives the
    // call.
    static const String none;
    return index >= 0 && index < unlocks.count() ? unlocks[size_t(index)] : none;
}

void Victory::addUnlock(const String& name)
{
    // Empty names and names already listed are ignored. New ones go to the end, so the indexes
    // getUnlock takes stay valid for the older ones.
    if (!name.empty() && unlocks.find(name) == -1)
        unlocks.push_back(name);
}
