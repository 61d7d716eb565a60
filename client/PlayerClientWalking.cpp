// The local player's per-frame update and its walk: the player moves at
// once on the client, one grid step after the other along a path from the
// path finder, spending each frame's distance (milliseconds times the move
// speed); the client update then tells the server where it stands.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Geometry.h"
#include "foundation/LogSystem.h"
#include "render/GraphicsSystem.h"
#include "render/LightingSystem.h"
#include "rules/GameRules.h"
#include "ui/UISystem.h"
#include "world/World.h"

// Walking orders only record a goal and set flags; the walk itself happens inside moveLocally,
// which think calls once a frame. There computePath turns the goal into a list of directions,
// nextPathStep takes them one at a time, and the loop spends the frame's distance on them. Two
// flags tie this together: movingToStep while a step is under way, and atStep once the player
// stands on one, which a new path has to wait for. Around the move, think first settles the
// interaction and afterwards picks animations and updates sounds, light, selection, help topics
// and use hints.
static_assert(PathFinder::maxPathSteps <= PlayerClient::maxPathSteps,
              "the player's path holds every path the path finder can give");

namespace {

float gridOffset()
{
    const GameRules* rules = GameRules::instance();
    return rules ? rules->GridOffset : 0.0f;
}

// The bands are raw action mode numbers, so they must follow any renumbering of the modes: 11 and
// 15 pass, while 12 to 14 and 23 do not.
bool isTalkingOrUsingMode(int mode)
{
    return (mode >= 5 && mode <= 11) || (mode >= 15 && mode <= 22) || (mode >= 24 && mode <= 29);
}

}  // namespace

// ---------------------------------------------------------------- walking orders

void PlayerClient::stopWalking()
{
    // movingToStep is left alone, so a step already begun is still finished by moveLocally and the
    // player comes to rest on the grid, not between two steps.
    walking = false;
    needsPath = false;
    stopPath();
    followEntity = nullptr;
}

void PlayerClient::walkTo(const Position& place)
{
    // A refused order returns before anything is changed, so an earlier order stays as it was.
    if (isStayStillDown())
        return;
    walkDestination = place;
    pathGoal = place;
    pathGoal.snapToGrid();
    stopPath();
    followEntity = nullptr;
    walking = true;
    // The path is not searched here: the player may be between two steps, and a path's directions
    // only fit when they start from a step. moveLocally searches once atStep holds.
    needsPath = true;
}

void PlayerClient::walkToEntity(EntityClient* entity)
{
    if (!entity)
        return;
    // Closer than one grid offset counts as arrived: the order ends and the entity is no longer
    // followed.
    if (distanceTo(entity, true) < gridOffset()) {
        walking = false;
        needsPath = false;
        stopPath();
        followEntity = nullptr;
        return;
    }
    walkTo(entity->gridPosition);
    // Set after walkTo, because walkTo clears followEntity for plain walks to a place.
    followEntity = entity;
}

namespace {

bool usesStayStillToggle()
{
    const UISystem* ui = UISystem::instance();
    return ui && ui->getUseStayStillToggle();
}

bool isStayStillKeyDown(bool pressedThisFrame)
{
    // Named once: the names are too long to be built without allocating, and this runs every frame.
    static const String first("VirtualStayStill1"), second("VirtualStayStill2");
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    return front && (front->isKeyDown(first, pressedThisFrame) || front->isKeyDown(second, pressedThisFrame));
}

}  // namespace

// With the toggle setting on, the answer is the latch that think flips on each key press;
// otherwise it is whether one of the two keys is held right now.
bool PlayerClient::isStayStillDown() const
{
    return usesStayStillToggle() ? stayStillToggled : isStayStillKeyDown(false);
}

// Copies a found path into the player's own. Entry 0 is the number of steps and the directions
// begin at entry 2, so a count of 3 copies entries 2, 3 and 4. A count outside either array's
// limit drops the path and returns false; a count of 0 is accepted and leaves an empty path, which
// ends the walk in moveLocally.
bool PlayerClient::setPath(const PathFinder::Path& found)
{
    const int count = found[0];
    if (count < 0 || count > maxPathSteps || count > PathFinder::maxPathSteps) {
        stopPath();
        return false;
    }
    for (int i = 0; i < count; ++i)
        path.directions[i] = found[size_t(i) + 2];
    path.count = count;
    path.next = 0;
    return true;
}

void PlayerClient::computePath(const Position& from)
{
    PathFinder* finder = PathFinder::instance();
    PathFinder::Path found{};
    // Level -1 marks that no nearest place was given; the second search below runs only if the
    // finder has replaced it.
    Position nearest(-1, Vector2(0.0f, 0.0f));
    EntityClient* target = followEntity.get();
    bool ok = finder && finder->findPathTo(this, from, pathGoal, target, moveMask, &found, &nearest) && setPath(found);
    if (!ok) {
        walking = false;
        stopPath();
        // The goal could not be reached, so it is exchanged for the nearest place the finder
        // reported and searched once more. That second search asks for no nearest place, so there
        // is no third, and walking comes back on only if it succeeds.
        if (finder && nearest.level >= 0) {
            pathGoal = nearest;
            found = {};
            if (finder->findPathTo(this, from, pathGoal, target, moveMask, &found, nullptr) && setPath(found))
                walking = true;
        }
    }
    // Cleared whether or not a path was found, so a failed search is not repeated every frame
    // unless a new order asks for it.
    needsPath = false;
}

// Takes the next direction and sets stepTarget and stepDirection from it. The target is relative
// to the place passed in, so that must be the step the path has reached; from anywhere else the
// rest of the path would be shifted.
bool PlayerClient::nextPathStep(const Position& from)
{
    if (path.next < 0 || path.next >= path.count || path.next >= maxPathSteps) {
        stopPath();
        return false;
    }
    const int direction = path.directions[path.next] & 7;
    stepTarget = from + Math::getDirectionGridOffset(GridDirection(direction));
    stepDirection = direction;
    // The path is given up as soon as its last direction is taken, before the player gets there;
    // movingToStep and stepTarget carry that last step to its end.
    if (++path.next >= path.count)
        stopPath();
    return true;
}

// ---------------------------------------------------------------- the movement test

bool PlayerClient::canMoveTo(const Position& place, int mask)
{
    // With this flag set neither the world nor other entities are tested.
    if (flags & 0x80u)
        return true;
    Position snapped = place;
    snapped.snapToGrid();
    if (World* world = World::instance())
        if (world->isAreaBlocked(snapped, radius))
            return false;
    GameClient* game = GameClient::instance();
    if (!game)
        return true;
    for (int number = 0; number < GameClient::maxEntities; ++number) {
        const EntityClient* other = game->getEntity(number);
        if (!other || number == entityNumber || !isInMask(*other, mask) || other->position.level < 0)
            continue;
        // The gap between the two circles: with radii of 10 and 12, centres 22 apart leave 0, and
        // touching already blocks.
        const float distance = (other->position - snapped).length() - radius - other->radius;
        if (distance <= 0.0f)
            return false;
    }
    return true;
}

// Looks for a place to stand: first the player's own place snapped to the grid, then the eight
// steps around it, taking the one closest to the unsnapped position. At equal distance the lower
// direction wins. It only sets stepTarget and stepDirection, leaves both unchanged when it returns
// false, and relies on moveLocally to start the move.
bool PlayerClient::findFreeSpot()
{
    Position snapped = position;
    snapped.snapToGrid();
    if (canMoveTo(snapped, moveMask)) {
        stepTarget = snapped;
        const Vector2 d = snapped - position;
        // A player already exactly on the grid has no direction to go in and keeps the old one.
        stepDirection = d.length() > 0.0f ? int(d.getDirection()) : stepDirection;
        return true;
    }
    int best = -1;
    float bestDistance = 0.0f;
    Position bestSpot;
    for (int direction = 0; direction < 8; ++direction) {
        Position spot = snapped + Math::getDirectionGridOffset(GridDirection(direction));
        if (!canMoveTo(spot, moveMask))
            continue;
        const float distance = (spot - position).length();
        if (best == -1 || distance < bestDistance) {
            best = direction;
            bestDistance = distance;
            bestSpot = spot;
        }
    }
    if (best == -1)
        return false;
    stepTarget = bestSpot;
    stepDirection = best;
    return true;
}

// ---------------------------------------------------------------- the walk

bool PlayerClient::moveLocally(float seconds)
{
    moved = false;
    EntityClient* entity = serverEntity.get();
    if (entity && entity->isDead()) {
        stopWalking();
        atStep = true;
        movingToStep = false;
        return false;
    }
    // Stuck: a spot of its own that the player cannot stand on moves it to the nearest free one.
    if (!canMoveTo(gridPosition, moveMask) && findFreeSpot()) {
        // The grid position jumps to the free spot at once, while the drawn position walks there
        // through movingToStep.
        setGridPosition(stepTarget);
        movingToStep = true;
        atStep = false;
    }
    // A followed entity may move, so the order is renewed from its current grid position each
    // frame, which also asks for a new path. Staying still ends the action mode instead.
    EntityClient* followed = followEntity.get();
    const bool walkingUp = actionMode == Interaction::Plain || actionMode == Interaction::Attack;
    if (followed && !(followed->flags & EntityFlags::Hidden) && walkingUp) {
        if (isStayStillDown())
            actionMode = Interaction::None;
        else if (followed->isAlive())
            walkToEntity(followed);
    }
    // Between two steps the request is kept, and the loop below searches as soon as the step is
    // reached.
    if (atStep && needsPath)
        computePath(position);

    const float milliseconds = seconds * 1000.0f;
    if (milliseconds <= 0.0f)
        return false;
    const float speed = getMoveSpeed();
    if (speed <= 0.0f)
        stopWalking();
    // The speed is in units per second: a frame of 0.05 seconds at speed 100 gives 50 milliseconds
    // and a budget of 5 units.
    float budget = milliseconds * speed / 1000.0f;
    Position place = position;
    while (budget > 0.0f) {
        if (movingToStep) {
            const Vector2 d = stepTarget - place;
            const float length = d.length();
            // Only part of the step fits into the budget. The budget is above zero here, so length
            // is too and the division holds.
            if (length > budget) {
                place += d * (budget / length);
                atStep = false;
                budget = 0.0f;
            } else {
                // The step is reached and the rest of the budget goes on to the next one: with a
                // budget of 5 and 2 units to go, 3 remain. Without this the player would pause at
                // each step and walk slower at low frame rates.
                place = stepTarget;
                movingToStep = false;
                atStep = true;
                budget -= length;
                // Snapping on arrival keeps rounding errors from adding up, since the next target
                // is reckoned from this place.
                place.snapToGrid();
            }
            moved = true;
        } else if (path.count < 1) {
            // The step has just been reached with a new order waiting, so its path is searched
            // from here and walked with what is left of this frame's budget.
            if (atStep && needsPath) {
                computePath(place);
                if (path.count < 1)
                    break;
            } else {
                if (!needsPath)
                    stopWalking();
                break;
            }
        } else {
            // With a path left the player stands on a step: moving to one always ends on one.
            if (!nextPathStep(place))
                break;
            // Tested again for each step, because entities may have moved into the way since the
            // path was found. The grid position is taken before the player sets out.
            if (canMoveTo(stepTarget, moveMask)) {
                setGridPosition(stepTarget);
                movingToStep = true;
                facing = stepDirection;
            } else {
                // The rest of the path starts from a step not taken: it is dropped, not walked askew.
                walking = false;
                stopPath();
                break;
            }
        }
    }
    // Only the final place goes through the player's own setter, which moves the viewer.
    setPosition(place);
    if (moved)
        playAnimation(hasRangedWeapon() ? "walkBow" : "walk", AnimationPriority::ClientSideMovement,
                      AnimationPlayMode::Loop, false, false);
    else {
        // Both are stopped, since the weapon may have changed since the walk began.
        stopAnimation("walk");
        stopAnimation("walkBow");
    }
    return moved;
}

// ---------------------------------------------------------------- the frame

namespace {

// The player's own light, a little ahead of it so the ground it walks toward is the lit side.
void addPlayerLight(const PlayerClient& player)
{
    LightingSystem* lighting = LightingSystem::instance();
    Color color;
    float falloff = 0.0f;
    player.getLight(color, falloff);
    // Black or no reach is no light.
    constexpr int blackColorEntry = 10;
    if (!lighting || color == Color(blackColorEntry) || falloff <= 0.0f)
        return;
    constexpr float lightAhead = 4.0f;
    // The mask keeps the facing within the eight directions.
    const Vector2 ahead = Math::getDirectionVector(GridDirection(player.facing & 7)) * lightAhead;
    lighting->addLight(player.position + ahead, color, falloff, LightType::Player);
}

}  // namespace

void PlayerClient::think(float seconds)
{
    EntityClient* entity = serverEntity.get();
    if (!entity)
        return;
    // The overlay over the player (its own health bar) reads the health the server sends.
    health = entity->health;
    maxHealth = entity->maxHealth;
    if (!usesStayStillToggle())
        stayStillToggled = false;
    else if (isStayStillKeyDown(true))
        stayStillToggled = !stayStillToggled;
    updateHoverTarget();
    EntityClient::think(seconds);
    // A held button walks toward the pointer or repeats its click.
    updateHeldButton();

    // The action mode's upkeep.
    EntityClient* target = selectedTarget.get();
    GameClient* game = GameClient::instance();
    // Death and the way back go through the interaction, which shows and hides the dead player's menu.
    if (actionMode == Interaction::Dead && entity->isAlive())
        doInteraction(Interaction::None, false);
    // Through the interaction, so that the menus of a target that is gone close with it.
    if (actionMode != Interaction::Dead && !target)
        doInteraction(Interaction::None, false);
    if (actionMode == Interaction::Attack && target && target->isDead())
        actionMode = Interaction::None;
    if (entity->isDead() && !(game && game->isAdventureLost()))
        doInteraction(Interaction::Dead, false);
    // Walking up to something: once in reach the interaction becomes its full kind.
    if (actionMode == Interaction::Plain && target && isInReach())
        doInteraction(getInteractionKind(target, true, false), false);
    if (relationsViewOpen)
        doInteraction(Interaction::RelationsView, false);

    // Comes before the move, so a held player starts no new step in this frame.
    if (isStayStillDown())
        stopWalking();
    const bool didMove = moveLocally(seconds);
    // Only a standing player turns to its partner; while walking, the direction of the step
    // decides the facing.
    if (!didMove && target && isTalkingOrUsingMode(actionMode) && distanceTo(target, false) < 100.0f)
        turnTowardsEntity(target, false);
    if (game)
        game->updateVisibilityGrids();
    updatePendingAutoSkill();
    if (!didMove) {
        if (hasStateFlag(12))
            playAnimation("idleStealth", AnimationPriority::ClientSideIdleStealth, AnimationPlayMode::Loop, false,
                          false);
        else
            playAnimation(hasRangedWeapon() ? "idleBow" : "idle", AnimationPriority::ClientSideIdle,
                          AnimationPlayMode::Loop, false, false);
    }
    updateSkills(seconds);
    updateQuests();
    announceLevel();
    updateSounds();
    addPlayerLight(*this);
    const GameRules* rules = GameRules::instance();
    // A target too far away is deselected, except an NPC of the player's own covenant, which stays
    // selected at any distance.
    if (target && rules && distanceTo(target, false) > rules->MaxSelectedEntityDistance &&
        !(target->isNpc && target->covenantId == covenantId)) {
        setSelectedTarget(nullptr, true);
    }
    updateUseHints(seconds);
    tryHelpPrompts();
    if (tradeChangedTime > 0.0f)
        tradeChangedTime -= seconds;
}

void PlayerClient::tryHelpPrompts()
{
    // Tried every frame: a topic already seen passes on to its follow-up.
    const EntityClient* entity = serverEntity.get();
    if (!entity)
        return;
    if (entity->health < entity->maxHealth / 2)
        showHelpTopic("LowHealth", false);
    if (entity->power < entity->maxPower / 4)
        showHelpTopic("LowMana", false);
    const GameClient* game = GameClient::instance();
    // Only the first party member is looked at.
    const EntityClient* member = game && !partyMembers.empty() ? game->getEntity(partyMembers[0]) : nullptr;
    if (member && member->health < member->maxHealth / 2)
        showHelpTopic("PartyMemberLowHealth", false);
    if (entity->isDead())
        showHelpTopic("Death", false);
    for (int slot = 0; inventory && slot < inventory->getNumSlots(int(InventoryGroupIndex::Equipment)); ++slot) {
        const ItemBase* item = inventory->getItem(int(InventoryGroupIndex::Equipment), slot);
        if (item && item->isDurabilityLow()) {
            showHelpTopic("Durability", false);
            break;
        }
    }
    if (game && game->hasQuestOfKinds(true, true, true, false))
        showHelpTopic("WaysBackToTown", false);
}

// Names are compared, not level numbers, so moving between two levels of the same name shows no
// banner. An empty name is remembered too, so coming back from a place without one announces the
// level again.
void PlayerClient::announceLevel()
{
    World* world = World::instance();
    const int levelId = position.level;
    const String newLevelName = world && levelId >= 0 ? world->getLevelName(levelId) : String();
    if (newLevelName == levelName)
        return;
    levelName = newLevelName;
    if (newLevelName.empty())
        return;
    const bool discovered = levelId != 0 && levelId < discoveredLevels.size() && !discoveredLevels.test(levelId);
    // One banner at a time: a new level's name replaces the last one.
    constexpr int levelBannerKind = 2;
    const String text = formatString(discovered ? "$$Discovered$$ %s" : "$$Entering$$ %s", newLevelName.c_str());
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->addTextEvent(text, 320.0f, 100.0f, 5.0f, levelBannerKind, 1, false);
}

// ---------------------------------------------------------------- use hints

void PlayerClient::resetUseHints()
{
    // One slot is made for each configured offset, so their number limits how many hints show at
    // once. A value that is not two numbers still makes a slot, with the default offset.
    useHints.clear();
    Database* database = Database::instance();
    const DatabaseEntry* entry = database ? database->getEntry("GameSystem") : nullptr;
    Array<String> offsets;
    if (entry)
        entry->getValues("UseHintOffset", offsets);
    for (const String& text : offsets) {
        UseHint hint;
        float x = 0.0f, y = 0.0f;
        if (std::sscanf(text.c_str(), "%f %f", &x, &y) == 2)
            hint.offsetX = x, hint.offsetY = y;
        useHints.push_back(hint);
    }
}

void PlayerClient::addUseHint(const void* widget)
{
    if (const UISystem* ui = UISystem::instance(); ui && !ui->getShowUseHints())
        return;
    // The first free slot takes the hint; when all are in use it is dropped.
    for (UseHint& hint : useHints)
        if (!hint.widget) {
            hint.widget = widget;
            hint.alpha = 0.0f;
            hint.rising = true;
            return;
        }
}

void PlayerClient::updateUseHints(float seconds)
{
    const GameRules* rules = GameRules::instance();
    const DatabaseEntry* entry = Database::instance() ? Database::instance()->getEntry("GameSystem") : nullptr;
    // Keys named once: built every frame, the long names would allocate.
    static const DatabaseKey fadeInKey("UseHintFadeInSpeed"), fadeOutKey("UseHintFadeOutSpeed");
    const float fadeIn = entry ? entry->getFloat(fadeInKey) : 1.0f;
    const float fadeOut = entry ? entry->getFloat(fadeOutKey) : 1.0f;
    (void)rules;
    // Each hint rises to full alpha, turns, and frees its slot once it has faded below zero. At a
    // speed of 0.5 per second it takes about two seconds each way.
    for (UseHint& hint : useHints) {
        if (!hint.widget)
            continue;
        if (hint.rising) {
            hint.alpha += seconds * fadeIn;
            if (hint.alpha > 1.0f) {
                hint.alpha = 1.0f;
                hint.rising = false;
            }
        } else {
            hint.alpha -= seconds * fadeOut;
            if (hint.alpha < 0.0f) {
                hint.alpha = 0.0f;
                hint.widget = nullptr;
            }
        }
    }
}

// Frees every slot holding this widget; the pointer is only compared.
void PlayerClient::clearUseHints(const void* widget)
{
    for (UseHint& hint : useHints)
        if (hint.widget == widget)
            hint.widget = nullptr, hint.alpha = 0.0f, hint.rising = false;
}

void PlayerClient::clearAllUseHints()
{
    for (UseHint& hint : useHints)
        hint.widget = nullptr, hint.alpha = 0.0f, hint.rising = false;
}
