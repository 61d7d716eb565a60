// The local player's input: what a click in the world means (walk, select,
// attack or use a skill), the held button and its mouse hook, the skill
// requests queued for the server, the targets and their cycling, the action
// mode and target the client update reports, and the quick-use slots.

#include "client/PlayerClient.h"

#include <algorithm>

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FineDistance.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/UserVarSystem.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"
#include "platform/InputSystem.h"
#include "render/GraphicsSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillTree.h"
#include "sound/SoundSystem.h"
#include "ui/UISystem.h"
#include "ui/UIWidget.h"
#include "world/World.h"

namespace {

// handleMouseButton compares its button with these numbers, and updateHeldButton passes heldAction
// into the same parameter, so the held codes for the two skills have to agree with them.
constexpr int leftButton = 0;
constexpr int rightButton = 1;

// The quick-use slot kind that handleMouseButton accepts as a skill; the slot's first two values
// are then the skill's tree and slot.
constexpr int useSlotSkill = 1;

ClientFrontEnd* frontEnd()
{
    return ClientFrontEnd::instance();
}

void mousePosition(int& x, int& y)
{
    // The outputs are set first, so without an input system callers still get a fixed, usable
    // point.
    x = 320;
    y = 240;
    if (const InputSystem* input = InputSystem::instance())
        input->getMousePosition(&x, &y);
}

bool userVarOn(const char* name)
{
    // A missing variable system counts as off. The text is read as a number, so "0" is off and "1"
    // is on.
    const UserVarSystemBase* vars = UserVarSystemBase::instance();
    return vars && vars->getString(name).toInt() != 0;
}

// A skill check's failure that the player should read, in the middle of the screen.
void showMessage(const String& text)
{
    constexpr int centreMessage = 4;
    if (GameClient* game = GameClient::instance())
        game->addMessage(centreMessage, text, false, true);
    else
        logPrint("%s\n", text.c_str());
}

bool isHiddenEntity(const EntityClient* entity)
{
    return (entity->flags & EntityFlags::Hidden) != 0;
}

}  // namespace

// ---------------------------------------------------------------- clicks and keys

bool PlayerClient::handleMouseHook(int button, bool down, int x, int y)
{
    // The hook is a plain function without an object, so it finds the local player through the
    // front end. With no front end or no player it answers false.
    ClientFrontEnd* client = frontEnd();
    PlayerClient* player = client ? client->getPlayer() : nullptr;
    return player && player->handleMouseButton(button, down, x, y);
}

bool PlayerClient::handleKey(int, bool, bool)
{
    // No key is handled here; each one gets false.
    return false;
}

// Starts a hold. action is what updateHeldButton repeats while the button stays down, and onTarget
// records that the press began on an entity, which stops handleMouseButton from picking a new one.
// releaseHeldButton undoes all of it.
void PlayerClient::beginTargetPick(int action, bool onTarget)
{
    buttonHeld = true;
    heldAction = action;
    heldOnTarget = onTarget;
    if (ClientFrontEnd* client = frontEnd())
        client->setMouseHandler(handleMouseHook);
}

// Ends a hold and puts heldAction back to heldWalk, which the next left press on open ground
// relies on when it starts a hold with the current heldAction.
void PlayerClient::releaseHeldButton()
{
    buttonHeld = false;
    heldAction = heldWalk;
    heldOnTarget = false;
    if (ClientFrontEnd* client = frontEnd())
        client->clearMouseHandler();
}

// Decides what a button event means, in a fixed order: a pending throw or fill, the choice of the
// clicked entity, selecting by right click, the left button, then the right button's skill.
// updateHeldButton also calls it with down set to repeat a held skill, so each branch must cope
// with repeated presses. True means the event was used up.
bool PlayerClient::handleMouseButton(int button, bool down, int x, int y)
{
    ClientFrontEnd* client = frontEnd();
    if (!client)
        return false;
    const Position ground = client->screenToWorld(float(x), float(y), true, false);
    // A left click first ends a pending throw (at the ground point) or fill (on what is under the pointer).
    if (GameClient* game = GameClient::instance(); game && button == leftButton) {
        // Returning at once from either pending request keeps the same click from also walking or
        // attacking.
        if (game->isThrowPending()) {
            game->requestThrow(ground);
            return true;
        }
        if (game->isFillPending()) {
            game->requestFill(Vector2(float(x), float(y)));
            return true;
        }
    }

    // An attack in progress keeps its living target; a held press that began on a target picks nothing.
    EntityClient* clicked = nullptr;
    // With a skill held, the living selected target stays the clicked one even if the pointer
    // slips off it. Once it dies, a left hold that began on a target gets no entity at all, while
    // a right-button hold picks again under the pointer.
    EntityClient* selected = selectedTarget.get();
    if (buttonHeld && heldAction != heldWalk && selected && !selected->isDead())
        clicked = selected;
    else if (!heldOnTarget)
        clicked = client->pickEntity(x, y, getPickIgnoreEntity(), true);

    const GameRules* rules = GameRules::instance();
    // This comes before the button branches, so with RightClickSelects a right press on an entity
    // selects it and does not use the right-button skill.
    if (rules && rules->RightClickSelects && button == rightButton && down && clicked) {
        setSelectedTarget(clicked, true);
        return true;
    }
    if (button == leftButton) {
        if (!down) {
            // A release can arrive without a hold, for example after a use that returned false, so
            // the hook is cleared just when a hold is running.
            if (buttonHeld)
                releaseHeldButton();
            return false;
        }
        if (!clicked || clicked->isDead()) {
            // The target of a held attack has died. The event is swallowed, so the player does not
            // run to the spot until the button is pressed anew.
            if (heldOnTarget)
                return true;
            // A dead entity can still be selected, which skills that need a dead body depend on;
            // the player walks toward the point as well.
            if (clicked)
                setSelectedTarget(clicked, true);
            walkTo(ground);
            doInteraction(Interaction::None, false);
            // The walk goes on toward the pointer while the button stays down.
            beginTargetPick(heldAction, false);
            return true;
        }
        int tree = 0;
        int slot = 0;
        getLeftClickSkill(tree, slot);
        // True means the skill can go on being used, so the button is held on this target and
        // updateHeldButton repeats the attack.
        if (useSkillOn(tree, slot, clicked, false, false))
            beginTargetPick(heldLeftSkill, true);
        return true;
    }
    if (button != rightButton || !rules || !rules->RightClickUsesSkill)
        return false;
    if (!down) {
        if (buttonHeld)
            releaseHeldButton();
        return false;
    }
    // Tree 0, slot 1 is the right button's skill when the rules name no quick-use slot, that is,
    // when RightClickSkillSlotIndex is -1.
    int tree = 0;
    int slot = 1;
    if (rules->RightClickSkillSlotIndex != -1) {
        int kind = 0;
        int unused = 0;
        getUseSlotInfo(rules->RightClickSkillSlotIndex, kind, tree, slot, unused);
        // A quick-use slot that holds no skill turns the right click into a plain selection; with
        // nothing under the pointer, that clears the selected target.
        if (kind != useSlotSkill || tree == -1 || slot == -1) {
            setSelectedTarget(clicked, true);
            return true;
        }
    }
    // The hold is marked as not on a target, so a repeat may pick a new entity when the selected
    // one is gone or dead. A use that fails, for lack of power say, ends the hold instead.
    if (useSkillOn(tree, slot, clicked, true, false))
        beginTargetPick(heldRightSkill, false);
    else if (buttonHeld)
        releaseHeldButton();
    return true;
}

// Refreshes the entity under the pointer, which getTargetEntity falls back on when the selection
// is empty or dead. No entity is ignored in this pick, unlike the one for a click.
void PlayerClient::updateHoverTarget()
{
    ClientFrontEnd* client = frontEnd();
    if (!client)
        return;
    int x = 0;
    int y = 0;
    mousePosition(x, y);
    hoverTarget = client->pickEntity(x, y, nullptr, true);
}

// Repeats a held button at the pointer's present position: a held skill goes through
// handleMouseButton again as a new press, a held walk just gets a new destination.
void PlayerClient::updateHeldButton()
{
    ClientFrontEnd* client = frontEnd();
    if (!buttonHeld || !client)
        return;
    int x = 0;
    int y = 0;
    mousePosition(x, y);
    if (heldAction != heldWalk) {
        handleMouseButton(heldAction, true, x, y);
        return;
    }
    Position ground = client->screenToWorld(float(x), float(y), true, false);
    // Level -1 means the first conversion found no level under the pointer. A second one with the
    // third argument off, clamped to the level, still gives the held walk a place to go.
    if (ground.level == -1) {
        ground = client->screenToWorld(float(x), float(y), false, false);
        ground.clampToLevel();
    }
    walkTo(ground);
}

// Second half of an attack that requestUseSkill put off because its target was out of range. It
// sends the request once the use check passes and the target is in range; until then the pending
// pair stays and is tested again on the next call.
void PlayerClient::updatePendingAutoSkill()
{
    if (autoSkillTree < 0 || autoSkillSlot < 0)
        return;
    const SkillDefinition* skill = getSkill(autoSkillTree, autoSkillSlot);
    if (!skill)
        return;
    const GameClient* game = GameClient::instance();
    // The last target's number is allowed here, so a put-off attack can still find its target when
    // nothing is selected.
    const EntityClient* target = game ? game->getEntity(getSelectedEntnum(true)) : nullptr;
    if (checkSkillUse(*skill, getSkillLevel(autoSkillTree, autoSkillSlot), target) != useCheckPassed ||
        !isSkillTargetInRange(*skill, target))
        return;
    const int tree = autoSkillTree;
    const int slot = autoSkillSlot;
    // In range the walk up to the target ends: the player stands and strikes.
    // A walk the player asked for elsewhere goes on.
    if (followEntity.get() == target)
        stopWalking();
    requestUseSkill(tree, slot, nullptr);
    // Clearing the pair makes a put-off attack go out once; further strikes come from new
    // requests.
    autoSkillTree = -1;
    autoSkillSlot = -1;
}

// ---------------------------------------------------------------- skills

const SkillDefinition* PlayerClient::getSkill(int tree, int slot) const
{
    // Callers loop over the whole grid of trees and slots and rely on null for an empty place, a
    // bad index or a player without a class.
    if (tree < 0 || tree >= skillTrees || slot < 0 || slot >= skillSlots || !characterClass)
        return nullptr;
    // The chosen trees are read from the statistics, which only a writable owner answers.
    const SkillTree* skills = characterClass->getSkillTree(tree, const_cast<PlayerClient*>(this));
    return skills ? skills->getSkillDefinition(slot) : nullptr;
}

int PlayerClient::getSkillLevel(int tree, int slot) const
{
    if (tree < 0 || tree >= skillTrees || slot < 0 || slot >= skillSlots)
        return 0;
    // Skill levels are consecutive statistics, one tree after another: tree 1, slot 2 is Skill1 +
    // skillSlots + 2. The bounds test above keeps a bad index from reading some unrelated
    // statistic.
    return stats.getStat(int(CharacterStat::Skill1) + skillSlots * tree + slot);
}

bool PlayerClient::hasSkill(int tree, int slot) const
{
    return getSkill(tree, slot) && getSkillLevel(tree, slot) > 0;
}

bool PlayerClient::hasPowerForSkill(int tree, int slot) const
{
    const SkillDefinition* skill = getSkill(tree, slot);
    // The cost is taken at the skill's present level, so the answer can change when the level
    // does. A missing skill counts as not affordable.
    return skill && stats.getStat(int(CharacterStat::Power)) >= skill->getPower(getSkillLevel(tree, slot));
}

bool PlayerClient::hasDeadBodySkill() const
{
    // A skill counts once it has a level above 0; its mere presence in a chosen tree is not
    // enough.
    for (int tree = 0; tree < skillTrees; ++tree)
        for (int slot = 0; slot < skillSlots; ++slot)
            if (const SkillDefinition* skill = getSkill(tree, slot))
                if (skill->NeedsDeadBody && getSkillLevel(tree, slot) > 0)
                    return true;
    return false;
}

// Picks the skill for a left click. The default is tree 0, slot 0; a ranged weapon switches to
// slot 1 of the first tree where that slot is a basic attack whose first item requirement is a
// bow.
void PlayerClient::getLeftClickSkill(int& tree, int& slot) const
{
    tree = 0;
    slot = 0;
    if (!hasRangedWeapon())
        return;
    // Under an effect that forbids skills the default of tree 0, slot 0 stays, even with a ranged
    // weapon in hand.
    for (const StatusEffectClient* effect : const_cast<PlayerClient*>(this)->getStatusEffects())
        if (effect && effect->CantUseSkills)
            return;
    for (int t = 0; t < skillTrees; ++t) {
        const SkillDefinition* skill = getSkill(t, 1);
        // The empty test must come before element 0 of the requirements is read.
        if (skill && skill->BasicSkill && skill->BasicAttack && !skill->ItemRequirement.empty() &&
            skill->ItemRequirement[0] == ItemRequirementType::WeaponBow) {
            tree = t;
            slot = 1;
            return;
        }
    }
}

// Uses a skill on a clicked entity, or falls back to interacting with it. True tells
// handleMouseButton that the button may stay held and repeat the use. force, set for the right
// button, uses the skill even where the entity is not to be attacked or there is none.
bool PlayerClient::useSkillOn(int tree, int slot, EntityClient* target, bool force, bool fromHelp)
{
    const int kind = target ? getInteractionKind(target, true, fromHelp) : Interaction::None;
    const SkillDefinition* skill = getSkill(tree, slot);
    if (!skill)
        return false;
    // These skills do not depend on what was clicked, so they are requested at once, and false
    // keeps them from repeating under a held button.
    if (skill->AlwaysWorks || skill->Self) {
        requestUseSkill(tree, slot, target);
        return false;
    }
    if (kind == Interaction::Attack || force) {
        if (skill->CanAutoAttack) {
            // An enemy first puts the player into attack mode. interactWith also selects the
            // target, so the selection below then changes nothing; it matters for a forced use on
            // something else.
            if (kind == Interaction::Attack)
                interactWith(target, false);
            setSelectedTarget(target, true);
            if (hasPowerForSkill(tree, slot)) {
                requestUseSkill(tree, slot, target);
                return true;
            }
            const String powerName = characterClass ? characterClass->PowerName : String();
            showMessage(LocSystem::buildKey("NotEnoughPower", "%s", powerName.c_str()));
            return false;
        }
        // The selection has to come before the request, because requestUseSkill takes its target
        // from the selection and not from its argument for a skill like this one. Attack mode is
        // left afterwards, as the skill does not attack on its own.
        setSelectedTarget(target, true);
        requestUseSkill(tree, slot, target);
        doInteraction(Interaction::None, false);
        // With enough power the button may repeat the skill; without it the click falls through to
        // an interaction with the target.
        if (hasPowerForSkill(tree, slot))
            return true;
    }
    if (target)
        interactWith(target, fromHelp);
    return false;
}

// Settles the target, then either puts an out-of-range attack off for updatePendingAutoSkill or
// queues the useSkill command for the server. The target argument counts for AlwaysWorks skills;
// for the others it is replaced by the current target, so callers select it beforehand.
void PlayerClient::requestUseSkill(int tree, int slot, EntityClient* target)
{
    const EntityClient* self = serverEntity.get();
    if (self && self->isDead())
        return;
    const SkillDefinition* skill = getSkill(tree, slot);
    ClientFrontEnd* client = frontEnd();
    if (!skill || !client)
        return;
    int mouseX = 0;
    int mouseY = 0;
    mousePosition(mouseX, mouseY);

    EntityClient* chosen = target;
    if (!skill->AlwaysWorks) {
        // The current target is dropped step by step if it fails what the skill needs: a dead
        // body, something lockable or an enemy.
        chosen = getTargetEntity(false);
        if (chosen && skill->NeedsDeadBody && !chosen->isCorpse())
            chosen = nullptr;
        if (chosen && skill->NeedsLockAbleObject && !chosen->isLockable())
            chosen = nullptr;
        if (chosen && skill->NeedsEnemy && !isEnemy(chosen, true))
            chosen = nullptr;
        // A skill that needs a friend keeps a friendly target; any other skill keeps whatever
        // passed the tests above.
        const bool keep = skill->NeedsFriend ? chosen && isFriendly(chosen) : chosen != nullptr;
        if (!keep) {
            chosen = client->pickEntity(mouseX, mouseY, nullptr, true);
            // Selecting a different entity leaves the current mode and forgets a put-off attack.
            // If nothing lies under the pointer, the selection is cleared and the last target is
            // tried.
            setSelectedTarget(chosen, true);
            if (!chosen)
                chosen = getTargetEntity(true);
        }
    }

    if (skill->CanAutoAttack &&
        checkSkillUse(*skill, getSkillLevel(tree, slot), getTargetEntity(true)) == useCheckOutOfRange) {
        // The attack waits: the player walks up to the target, following it, and
        // the frame requests the attack once it is in range.
        doInteraction(Interaction::Attack, false);
        // These are set after the target is settled, because setSelectedTarget clears them when
        // the selection changes.
        autoSkillTree = tree;
        autoSkillSlot = slot;
        // doInteraction can refuse attack mode, for instance when the target has an effect that
        // damage would break. The mode is tested so that the player does not walk up to a target
        // in that case.
        if (actionMode == Interaction::Attack)
            walkToEntity(getTargetEntity(true));
        return;
    }

    // The skill stays marked as in use until setSkillTimer clears it; meanwhile canStartAttack can
    // hold back a new attack.
    if (SkillClient* replica = skillList.findSkill(tree, slot))
        replica->setUsePending();
    if (actionMode == Interaction::UnknownGate || actionMode == Interaction::Use)
        doInteraction(Interaction::None, false);
    const Position aim = client->screenToWorld(float(mouseX), float(mouseY), true, false);
    // -1 tells the server that the command names no target.
    int targetNumber = -1;
    if (skill->NeedsFriend) {
        // The party member whose portrait is under the pointer; a friendly target in the
        // world reaches the server as the target every client update carries.
        UISystem* ui = UISystem::instance();
        const UIWidget* widget = ui ? ui->getWidgetUnderMouse(false) : nullptr;
        const EntityClient* member = widget ? widget->getEntity() : nullptr;
        if (member && isPartyMember(member))
            targetNumber = member->entityNumber;
    } else if (chosen) {
        targetNumber = chosen->entityNumber;
    }
    // The fields are tree, slot, target number, then level, x and y of the aimed point. Tree 0,
    // slot 1 on entity 57 at level 2, (10.5, 4.25) gives "useSkill 0 1 57 2 10.500000 4.250000".
    // The order is a contract with whatever reads the command.
    client->queueCommand(formatString("useSkill %d %d %d %d %f %f", tree, slot, targetNumber, aim.level, aim.x, aim.y));
    // The player turns for a skill aimed at one enemy or at a lockable object. Skills that hit all
    // enemies or work anywhere leave the facing alone.
    if (canTurn() && chosen &&
        ((skill->NeedsEnemy && !skill->AllEnemies && !skill->AlwaysWorks) || skill->NeedsLockAbleObject))
        turnTowardsEntity(chosen, false);
    if (skill->StopAttacking && getActionMode() == Interaction::Attack)
        doInteraction(Interaction::None, false);
}

void PlayerClient::setSkillTimer(int tree, int slot, bool used)
{
    // Ends the wait that requestUseSkill began with setUsePending. Without this a skill with
    // StopAttacking would go on blocking canStartAttack.
    if (SkillClient* replica = skillList.findSkill(tree, slot))
        replica->clearUsePending(used);
}

void PlayerClient::updateSkills(float seconds)
{
    // A flat table in the same tree-by-tree order as the level statistics, with null for empty
    // places. The list is refreshed from it before time is added, so the update works on the
    // present set of skills.
    const SkillDefinition* definitions[skillTrees * skillSlots];
    for (int tree = 0; tree < skillTrees; ++tree)
        for (int slot = 0; slot < skillSlots; ++slot)
            definitions[tree * skillSlots + slot] = getSkill(tree, slot);
    skillList.refresh(definitions, stats);
    skillList.update(seconds);
}

float PlayerClient::getStatChangePerAttribute(int stat, int attribute) const
{
    const int equipment = int(InventoryGroupIndex::Equipment);
    const ItemBase* primary = inventory ? inventory->getItem(equipment, int(EquipedLocation::HandPrimary)) : nullptr;
    const ItemBase* secondary = inventory ? inventory->getItem(equipment, int(EquipedLocation::HandSecondary))
                                          : nullptr;
    float sum = 0.0f;
    for (int tree = 0; tree < skillTrees; ++tree)
        for (int slot = 0; slot < skillSlots; ++slot) {
            const SkillClient* replica = skillList.findSkill(tree, slot);
            const SkillDefinition* skill = replica ? replica->getDefinition() : nullptr;
            if (!skill || replica->getLevel() <= 0 || !skill->meetsWeaponRequirement(primary, secondary))
                continue;
            if (int(skill->StatChangePerAttributeStat) == stat &&
                int(skill->StatChangePerAttributeAttribute) == attribute)
                sum += skill->StatChangePerAttributeChange;
        }
    return sum;
}

// Finds the first skill, by tree and then slot, that depends on the given statistic and still
// lacks points in it. neededLevel and missing describe the returned skill.
const SkillDefinition* PlayerClient::findSkillRequiringStat(int stat, int& neededLevel, int& missing) const
{
    for (int tree = 0; tree < skillTrees; ++tree)
        for (int slot = 0; slot < skillSlots; ++slot) {
            const SkillDefinition* skill = getSkill(tree, slot);
            if (!skill || int(skill->StatReq) != stat)
                continue;
            neededLevel = skill->getLevelFromStats(stats, 0);
            missing = skill->getStatPointsMissing(stats, neededLevel);
            if (missing > 0)
                return skill;
        }
    // Skills passed over in the loop have already written to the outputs, so they are reset when
    // none is returned.
    neededLevel = 0;
    missing = 0;
    return nullptr;
}

bool PlayerClient::isSkillUsePending(int tree, int slot) const
{
    const SkillClient* replica = skillList.findSkill(tree, slot);
    return replica && replica->isUsePending();
}

// False while a learned skill with StopAttacking waits for its answer. Otherwise attack mode could
// start again right after requestUseSkill had ended it for that skill.
bool PlayerClient::canStartAttack() const
{
    for (int tree = 0; tree < skillTrees; ++tree)
        for (int slot = 0; slot < skillSlots; ++slot)
            if (isSkillUsePending(tree, slot) && getSkillLevel(tree, slot) != 0)
                if (const SkillDefinition* skill = getSkill(tree, slot); skill && skill->StopAttacking)
                    return false;
    return true;
}

int PlayerClient::checkSkillUse(const SkillDefinition& skill, int skillLevel, const EntityClient* target) const
{
    // The server's own test, asked of the replicas, so that the client's answer names the same failure.
    const int equipment = int(InventoryGroupIndex::Equipment);
    // Without an inventory both hands go to the check as null. The result is a code, which callers
    // compare with useCheckPassed and useCheckOutOfRange.
    const ItemBase* primary = inventory ? inventory->getItem(equipment, int(EquipedLocation::HandPrimary)) : nullptr;
    const ItemBase* secondary = inventory ? inventory->getItem(equipment, int(EquipedLocation::HandSecondary))
                                          : nullptr;
    return skill.checkUseInHands(primary, secondary, this, stats, target, getStateFlags(), skillLevel, false);
}

bool PlayerClient::canAttack(const EntityBase* target) const
{
    // Every entity of the client is a replica.
    return isEnemy(dynamic_cast<const EntityClient*>(target), true);
}

bool PlayerClient::isSkillTargetInRange(const SkillDefinition& skill, const EntityClient* target) const
{
    return skill.isTargetInRange(this, target);
}

// ---------------------------------------------------------------- targets

void PlayerClient::setSelectedTarget(EntityClient* entity, bool clearMode)
{
    // Choosing the same entity again changes nothing, so a repeated click keeps both the current
    // mode and a put-off attack.
    if (selectedTarget.get() == entity)
        return;
    // The old mode is left while the old target is still selected, and the put-off attack goes
    // too, since it was meant for that target.
    if (clearMode)
        doInteraction(Interaction::None, false);
    autoSkillTree = -1;
    autoSkillSlot = -1;
    selectedTarget = entity;
}

int PlayerClient::getSelectedEntnum(bool allowLast) const
{
    // The last target's number stands in just when nothing is selected and the caller allows it;
    // -1 means none.
    if (const EntityClient* target = selectedTarget.get())
        return target->entityNumber;
    return allowLast ? lastTargetEntnum : -1;
}

EntityClient* PlayerClient::getTargetEntity(bool allowLast) const
{
    EntityClient* target = selectedTarget.get();
    // An entity with maxHealth below 1 has no health to lose, so it stays a valid target whatever
    // isDead says. A dead one that had health gives way to the entity under the pointer, then to
    // the last target if allowed.
    if (target && (target->maxHealth < 1 || !target->isDead()))
        return target;
    if (EntityClient* hover = hoverTarget.get())
        return hover;
    if (!allowLast)
        return nullptr;
    const GameClient* game = GameClient::instance();
    return game ? game->getEntity(lastTargetEntnum) : nullptr;
}

// With a friendly target selected nothing is ignored, so a click can land on the player's own
// character. Otherwise the player is left out of the pick and does not cover what is behind it.
EntityClient* PlayerClient::getPickIgnoreEntity()
{
    const EntityClient* target = selectedTarget.get();
    if (target && ((target->isNpc && !isEnemy(target, true)) || isFriendly(target)))
        return nullptr;
    return this;
}

bool PlayerClient::hasEnemyTarget() const
{
    // A selected target decides alone, even when it is no enemy; the last target is asked about
    // only without a selection.
    if (const EntityClient* target = selectedTarget.get())
        return getInteractionKind(target, true, false) == Interaction::Attack;
    const GameClient* game = GameClient::instance();
    const EntityClient* last = game ? game->getEntity(lastTargetEntnum) : nullptr;
    return last && getInteractionKind(last, true, false) == Interaction::Attack;
}

// Scans all entity numbers for the closest living, visible actor that can be attacked. At equal
// distances the lower number wins, since a later one must be strictly nearer. Null means there is
// none.
EntityClient* PlayerClient::findNearestEnemy(bool includeInanimate) const
{
    const GameClient* game = GameClient::instance();
    if (!game)
        return nullptr;
    EntityClient* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (int number = 0; number < GameClient::maxEntities; ++number) {
        EntityClient* entity = game->getEntity(number);
        if (!entity || number == entityNumber || !entity->isAlive() || isHiddenEntity(entity) ||
            !entity->isActorKind() || (entity->isInanimate() && !includeInanimate) ||
            getInteractionKind(entity, true, false) != Interaction::Attack)
            continue;
        const float distance = distanceTo(entity, false);
        if (!nearest || distance < nearestDistance) {
            nearest = entity;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// Tells whether the player can interact from where it stands. It must be at a step, close enough
// edge to edge and able to see the target's grid position; without a game client the sight test is
// skipped.
bool PlayerClient::isInReach() const
{
    const EntityClient* target = selectedTarget.get();
    const GameRules* rules = GameRules::instance();
    if (!target || !atStep || !rules)
        return false;
    const Position grid = target->getGridPosition();
    const float distance = (grid - position).length() - radius - target->radius;
    // A path toward a living entity ends once it comes within 1.9 cells beyond both radii,
    // which on a straight line is two cells off a solid target: that is in reach too, or a
    // walk up to a townsperson, a stash or a gate would end short of it for good.
    constexpr float pathReachCells = 1.9f;
    // The larger of two limits applies. With a GridSize of 20 and a GridOffset of 10, say, they
    // are 20 and 38, so reach is 38. Centres 50 apart with radii of 8 leave 34, in reach; 60 apart
    // leaves 44, out of reach.
    const float reach = std::max(2.0f * rules->GridOffset, pathReachCells * float(rules->GridSize));
    const GameClient* game = GameClient::instance();
    return distance < reach && (!game || game->isPositionVisible(grid));
}

void PlayerClient::interactWith(EntityClient* entity, bool fromHelp)
{
    setSelectedTarget(entity, true);
    // Reach decides which kind the entity offers. Forcing it re-enters a mode that is already
    // current, so a second click on the same entity opens its menus again, and it lets an explicit
    // click attack a target whose effect damage would break.
    doInteraction(getInteractionKind(entity, isInReach(), fromHelp), true);
    // Out of reach the player walks up to it; the frame takes up the interaction once in reach.
    // A path toward a solid entity ends short of it, farther than the reach of a use; onto one
    // that stands in no one's way (an item on the ground) the player walks all the way.
    if (entity && actionMode == Interaction::Plain) {
        if (entity->solid)
            walkToEntity(entity);
        else
            walkTo(entity->getGridPosition());
    }
}

namespace {

// The menus an interaction closes when it is left. Kinds that choose among menus
// on entering (stash, equipment, trade, quests) close all of their choices.
const char* const stashMenus[] = {"Stash",     "stashBag0", "stashBag1", "stashBag2", "stashBag3",
                                  "stashBag4", "stashBag5", "stashBag6", "stashBag7"};
// Each list must name every menu enterInteraction can push for its kind; one left out would stay
// open after the interaction ends.
const char* const equipmentMenus[] = {"NpcEquipment", "NpcEquipmentFull", "NpcEquipmentOnly"};
const char* const tradeMenus[] = {"Buy-sell", "VendorMenu", "VendorMenuWithQuests", "GetQuest"};
const char* const questMenus[] = {"GetQuest", "QuestNpcMenu", "NpcPotentialRecruitMenu", "QuestQuestion"};

// The one menu of a talking or using kind; empty for the others.
const char* kindMenu(int kind)
{
    // enterInteraction opens and leaveInteraction closes through this one mapping, so the two
    // cannot disagree. The result is never null, which lets both test its first character.
    switch (kind) {
    case Interaction::Dead:
        return "PlayerDead";
    case Interaction::NpcNoCovenant:
        return "NpcMenu";
    case Interaction::NpcOtherCovenant:
        return "NpcUnavailableMenu";
    case Interaction::NpcOtherCovenantParty:
        return "NpcSharedAdventureMenu";
    case Interaction::NpcOwnCovenantParty:
        return "NpcInPartyMenu";
    case Interaction::NpcOwnCovenant:
        return "NpcInCovenantMenu";
    case Interaction::Bookshelf:
        return "Bookshelf";
    case Interaction::NpcList:
        return "NpcList";
    case Interaction::PlayerGate:
        return "GateList";
    case Interaction::OwnCovenantEntity:
        return "House";
    case Interaction::OtherCovenantEntity:
        return "HouseEnemy";
    case Interaction::QuestFinished:
        return "SolveQuest";
    case Interaction::Rescue:
        return "NpcRescueMenu";
    case Interaction::ReceiveDelivery:
        return "NpcDeliveryMenu";
    case Interaction::GiveDelivery:
        return "NpcGiveDeliveryMenu";
    case Interaction::Escort:
        return "NpcEscortMenu";
    default:
        return "";
    }
}

// An interaction whose menu the interface does not have still takes place: the
// player stays free to walk away. The log says which menu is missing.
void pushMenu(UISystem& ui, const char* name)
{
    if (!ui.findMenu(name)) {
        logPrint("No menu \"%s\" to show for this interaction\n", name);
        return;
    }
    ui.pushMenuByName(name);
}

void setUserVar(const char* name, const char* value)
{
    if (UserVarSystemBase* vars = UserVarSystemBase::instance())
        vars->setString(name, value);
}

}  // namespace

// The one gate for changing the mode. A refused change returns before anything is touched, so the
// old mode and its menus stay. force skips the same-mode test and the damage-breaking test, but
// not the others.
void PlayerClient::doInteraction(int kind, bool force)
{
    // interactWith walks up to the entity when the mode becomes Plain, so refusing it here keeps
    // the player in place while the stay-still control is down.
    if (kind == Interaction::Plain && isStayStillDown())
        return;
    // An unforced attack must not break an effect on the target that ends with damage.
    if (kind == Interaction::Attack && !force)
        if (const EntityClient* target = selectedTarget.get())
            for (const StatusEffectClient* effect : const_cast<EntityClient*>(target)->getStatusEffects())
                if (effect && effect->DamageBreaks)
                    return;
    if (kind == Interaction::Vendor || kind == Interaction::QuestGiver || kind == Interaction::QuestFinished) {
        // No trading or quest talk with a hostile close by: ten cells, not
        // the most of a level a bare 200 world units would be.
        const float enemyTooClose = fineDistance(200.0f);
        const EntityClient* enemy = findNearestEnemy(false);
        // The refusal is shown on the screen, and the talk does not open. Inanimate enemies were
        // left out of the search, so they do not block a trade.
        if (enemy && distanceTo(enemy, false) < enemyTooClose) {
            if (GraphicsSystem* graphics = GraphicsSystem::instance())
                graphics->addTextEvent("$$EnemiesTooClose$$", 320.0f, 100.0f, 5.0f, 2, 1, false);
            return;
        }
    }
    if (kind == actionMode && !force)
        return;
    // This holds for a forced attack too: a pending skill that stops attacking must be answered
    // first.
    if (kind == Interaction::Attack && !canStartAttack())
        return;
    // The order matters. The old menus close under the old mode, and the new mode is stored before
    // entering, because enterInteraction may set it back to None, as it does for a pick-up.
    leaveInteraction(actionMode);
    actionMode = kind;
    enterInteraction(kind);
}

// Closes what the mode may have opened. Which menu was chosen on entry is not recorded, and the
// target may have changed since, so all the candidates are closed.
void PlayerClient::leaveInteraction(int kind)
{
    UISystem* ui = UISystem::instance();
    if (!ui)
        return;
    auto popAll = [ui](const auto& names) {
        for (const char* menuName : names)
            ui->popMenuByName(menuName);
    };
    if (*kindMenu(kind))
        ui->popMenuByName(kindMenu(kind));
    switch (kind) {
    case Interaction::Stash:
        popAll(stashMenus);
        break;
    case Interaction::OwnCovenantGate:
        setUserVar("drawWorldMap", "0");
        break;
    case Interaction::NpcEquipment:
        popAll(equipmentMenus);
        break;
    case Interaction::Vendor:
        popAll(tradeMenus);
        // The bag control is shown beside the Buy-sell menu by a visibility switch, not pushed, so
        // it has to be hidden separately.
        ui->showMenuByName("BagControl", false);
        break;
    case Interaction::QuestGiver:
        popAll(questMenus);
        break;
    default:
        break;
    }
}

void PlayerClient::enterInteraction(int kind)
{
    UISystem* ui = UISystem::instance();
    EntityClient* target = selectedTarget.get();
    // Handled before the interface is tested, so picking up works without one. The server is asked
    // just when there is a target and a front end.
    if (kind == Interaction::PickUp) {
        // The pick-up is one request; the mode is over at once.
        if (const DatabaseEntry* entry = target ? target->getEntry() : nullptr; entry && SoundSystem::instance())
            SoundSystem::instance()->playSoundNamed(entry->getString("PickupSoundName"), target->entityNumber, 0, false,
                                                    Position3());
        ClientFrontEnd* client = frontEnd();
        if (target && client)
            client->queueCommand(formatString("pickupEntity %d", target->entityNumber));
        // Going back to None lets the next unforced pick-up through; doInteraction would otherwise
        // turn it away as the mode already in force.
        actionMode = Interaction::None;
        return;
    }
    if (kind == Interaction::Stash && target && target->isStash && !target->isPlayerStash &&
        (isHardcoreMode() || isSemiHardcoreMode())) {
        // A hardcore character keeps to its own stash.
        actionMode = Interaction::None;
        return;
    }
    if (!ui)
        return;
    // Only the dialog of a party member can be switched off by the interface; the mode itself is
    // still entered. A finished quest needs a target for its menu.
    const bool partyDialog = !(kind == Interaction::NpcOwnCovenantParty && ui->getDisablePartyMemberDialog());
    if (*kindMenu(kind) && partyDialog && (kind != Interaction::QuestFinished || target))
        pushMenu(*ui, kindMenu(kind));
    switch (kind) {
    case Interaction::Stash:
        pushMenu(*ui, "Stash");
        showHelpTopic(target && target->isPlayerStash ? "Stash" : "SharedStash", false);
        break;
    case Interaction::Bookshelf:
        showHelpTopic("Bookshelf", false);
        break;
    case Interaction::OwnCovenantGate:
        setUserVar("drawWorldMap", "1");
        showHelpTopic("CovenantGate", false);
        break;
    case Interaction::NpcEquipment:
        if (!target)
            break;
        // A full-equipment entity or another human player gets the full menu. Among the rest, one
        // of the player's own covenant or of none (-1) gets NpcEquipment, one of another covenant
        // NpcEquipmentOnly.
        if (target->npcEquipmentFull || target->isOtherHumanPlayer())
            pushMenu(*ui, "NpcEquipmentFull");
        else
            pushMenu(*ui, target->covenantId == covenantId || target->covenantId == -1 ? "NpcEquipment"
                                                                                       : "NpcEquipmentOnly");
        break;
    case Interaction::OwnCovenantEntity:
        showHelpTopic("HouseLayout", false);
        break;
    case Interaction::Use:
        if (target && target->isLifeStone)
            showHelpTopic("Lifestone", false);
        break;
    case Interaction::Vendor:
        if (!target)
            break;
        // A vendor that talks starts with a talking menu, with quests if it gives them; a silent
        // one goes straight to trading, with the bag beside it.
        if (target->talks) {
            pushMenu(*ui, target->givesQuests ? "VendorMenuWithQuests" : "VendorMenu");
        } else {
            pushMenu(*ui, "Buy-sell");
            ui->showMenuByName("BagControl", true);
        }
        if (target->npcType == NpcType::VendorBasic || target->npcType == NpcType::VendorWeapon ||
            target->npcType == NpcType::VendorArmor)
            showHelpTopic("Vendors", false);
        else if (target->npcType == NpcType::Gambler)
            showHelpTopic("Gambler", false);
        else if (target->npcType == NpcType::VendorGuard)
            showHelpTopic("GuardVendor", false);
        break;
    case Interaction::QuestGiver:
        if (!target)
            break;
        // The first match wins: a talking entity gets the quest talk even if it is a recruit, and
        // GetQuest is what remains when no other case fits.
        if (target->talks)
            pushMenu(*ui, "QuestNpcMenu");
        else if (target->npcType == NpcType::Recruit)
            pushMenu(*ui, "NpcPotentialRecruitMenu");
        else if (target->hasQuestStoodFor())
            pushMenu(*ui, "QuestQuestion");
        else
            pushMenu(*ui, "GetQuest");
        if (target->npcType == NpcType::Warmaster || target->npcType == NpcType::Apothecary ||
            target->npcType == NpcType::Steward)
            showHelpTopic("QuestGivers", false);
        break;
    default:
        break;
    }
}

namespace {

// What target cycling accepts.
struct TargetFilter {
    bool rangeTest = false;
    // Zero or less sets no limit. The default filter therefore adds no condition of its own, which
    // is what selectNextAlly passes.
    float maxDistance = 0.0f;
    bool visibleOnly = false;
};

bool isCycleCandidate(const PlayerClient& player, const EntityClient* entity, const TargetFilter& filter)
{
    // The player is compared by number as well as by address, because the server's replica of the
    // player is a separate object with the same number.
    if (!entity || entity == &player || entity->entityNumber == player.entityNumber || !entity->isAlive() ||
        (entity->flags & EntityFlags::Hidden) != 0)
        return false;
    if (PlayerClient::getInteractionKind(entity, true, false) != Interaction::Attack)
        return false;
    const DatabaseEntry* entry = entity->getEntry();
    if (!entity->isActorKind() || !entry)
        return false;
    // The filter tests follow the basic ones, and each applies only if it is switched on.
    if (filter.rangeTest && !player.isInAttackRange(entity))
        return false;
    if (filter.maxDistance > 0.0f && player.distanceTo(entity, true) > filter.maxDistance)
        return false;
    if (filter.visibleOnly) {
        const GameClient* game = GameClient::instance();
        if (game && !game->isPositionVisible(entity->position))
            return false;
    }
    return true;
}

// The first qualifying number after the selected one in the walking direction, else the first
// from the start (wrap); -1 when nothing qualifies.
int cycleTarget(const PlayerClient& player, const TargetFilter& filter, bool upward,
                bool (*qualifies)(const PlayerClient&, const EntityClient*, const TargetFilter&))
{
    const GameClient* game = GameClient::instance();
    if (!game)
        return -1;
    const int current = player.getSelectedEntnum(false);
    int wrap = -1;
    // With 3, 7 and 12 qualifying and 7 selected, going up notes 3 as the wrap and returns 12;
    // going down notes 12 and returns 3. From 12 upward nothing is higher, so the wrap gives 3.
    // With nothing selected the wrap is the answer as well.
    for (int i = 0; i < GameClient::maxEntities; ++i) {
        const int number = upward ? i : GameClient::maxEntities - 1 - i;
        if (!qualifies(player, game->getEntity(number), filter))
            continue;
        if (wrap == -1)
            wrap = number;
        if (current != -1 && (upward ? number > current : number < current))
            return number;
    }
    return wrap;
}

bool isAllyCandidate(const PlayerClient& player, const EntityClient* entity, const TargetFilter&)
{
    // The filter goes unused, but the signature has to match the function pointer that cycleTarget
    // takes.
    return entity && entity != &player && entity->entityNumber != player.entityNumber && entity->isAlive() &&
           PlayerClient::isFriendly(entity);
}

}  // namespace

// Selects the next attackable entity by entity number, not by distance. When none qualifies it
// returns false and leaves the selection as it was.
bool PlayerClient::selectNextTarget(bool rangeTest, float maxDistance, bool visibleOnly)
{
    const int number = cycleTarget(*this, {rangeTest, maxDistance, visibleOnly}, true, isCycleCandidate);
    const GameClient* game = GameClient::instance();
    if (number < 0 || !game)
        return false;
    setSelectedTarget(game->getEntity(number), true);
    return true;
}

bool PlayerClient::selectPrevTarget(bool rangeTest, float maxDistance, bool visibleOnly)
{
    // The same filter with the numbers walked from high to low, so it steps back through what
    // selectNextTarget steps forward through.
    const int number = cycleTarget(*this, {rangeTest, maxDistance, visibleOnly}, false, isCycleCandidate);
    const GameClient* game = GameClient::instance();
    if (number < 0 || !game)
        return false;
    setSelectedTarget(game->getEntity(number), true);
    return true;
}

bool PlayerClient::selectNextAlly()
{
    // Allies are what isFriendly accepts: pets, other players and characters that are no enemies.
    // Range and sight play no part.
    const int number = cycleTarget(*this, {}, true, isAllyCandidate);
    const GameClient* game = GameClient::instance();
    if (number < 0 || !game)
        return false;
    setSelectedTarget(game->getEntity(number), true);
    return true;
}

// The reported mode can differ from the stored actionMode, which this leaves unchanged. An idle
// player who has a last target and has not moved reports AutoAttack if that option is on; this is
// tested before the relations view.
int PlayerClient::getActionMode() const
{
    const UISystem* ui = UISystem::instance();
    // The interface's own setting is preferred; the user variable answers when there is no
    // interface.
    const bool autoAttack = ui ? ui->getAutoAttack() : userVarOn("ui_autoAttack");
    if (actionMode == Interaction::None && lastTargetEntnum != -1 && !moved && autoAttack)
        return Interaction::AutoAttack;
    const ClientFrontEnd* client = frontEnd();
    if (client && client->isPaused() && relationsViewOpen)
        return Interaction::RelationsView;
    return actionMode;
}

int PlayerClient::getSentTargetEntnum() const
{
    // In the relations view the number sent is the selected covenant, not an entity, so a reader
    // has to look at the mode first. Asking getActionMode keeps the two in step.
    if (getActionMode() == Interaction::RelationsView) {
        const GameClient* client = GameClient::instance();
        return client ? client->getSelectedCovenant() : -1;
    }
    const EntityClient* target = selectedTarget.get();
    return target ? target->entityNumber : -1;
}

// ---------------------------------------------------------------- what the player can do with an entity

bool PlayerClient::isEnemy(const EntityClient* entity, bool interactionTest)
{
    if (!entity)
        return false;
    // The first effect in the list with either flag settles the matter: one that allows the
    // attack, followed by one that forbids it, makes an enemy. The interaction and playerCanAttack
    // count only if no effect decides.
    for (const StatusEffectClient* effect : const_cast<EntityClient*>(entity)->getStatusEffects()) {
        if (!effect)
            continue;
        if (effect->AllowsPlayerToAttack)
            return true;
        if (effect->DisallowsPlayerToAttack)
            return false;
    }
    if (interactionTest && getInteractionKind(entity, true, false) == Interaction::Attack)
        return true;
    return entity->playerCanAttack;
}

bool PlayerClient::isFriendly(const EntityClient* entity)
{
    if (!entity)
        return false;
    const ClientFrontEnd* client = frontEnd();
    const PlayerClient* player = client ? client->getPlayer() : nullptr;
    // Another player is an entity with a character class and a number other than the local
    // player's. Without a local player this part is false, and pets and peaceful characters can
    // still count as friendly.
    const bool otherPlayer = entity->characterClass != nullptr && player &&
                             entity->entityNumber != player->entityNumber;
    return entity->isPet() || otherPlayer || (entity->isNpc && !isEnemy(entity, true));
}

int PlayerClient::getInteractionKind(const EntityClient* entity, bool full, bool allowHelpUse)
{
    return entity ? entity->getInteractionType(full, false, allowHelpUse) : Interaction::None;
}

// ---------------------------------------------------------------- quick-use slots

void PlayerClient::getUseSlotInfo(int slot, int& kind, int& a, int& b, int& c)
{
    // These values are what a slot outside 0 to maxUseSlots - 1 reports, so the outputs are set
    // even when the index is bad.
    kind = 2;
    a = b = c = -1;
    if (slot < 0 || slot >= maxUseSlots)
        return;
    // Reading also grows the list, which is why this is not const: asking an empty list for slot 4
    // adds five default entries.
    while (useSlots.count() <= slot)
        useSlots.push_back(UseSlotInfo());
    const UseSlotInfo& info = useSlots[size_t(slot)];
    kind = info.kind;
    a = info.values[0];
    b = info.values[1];
    c = info.values[2];
}

void PlayerClient::setUseSlotInfo(int slot, int kind, int a, int b, int c)
{
    if (slot < 0 || slot >= maxUseSlots)
        return;
    // The list grows up to the wanted slot before the reference is taken, since adding entries may
    // move the existing ones. An index out of range is dropped without a change.
    while (useSlots.count() <= slot)
        useSlots.push_back(UseSlotInfo());
    UseSlotInfo& info = useSlots[size_t(slot)];
    info.kind = kind;
    info.values[0] = a;
    info.values[1] = b;
    info.values[2] = c;
}
