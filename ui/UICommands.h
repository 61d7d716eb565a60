#pragma once
// The interface's user variables, bound by UISystem::bindUserVars in their
// fixed order, and the choices of the mouse wheel outside menus.

#include "foundation/UserVarSystem.h"

struct UIUserVars {
    UserVarHandle inGameHealthBars;
    UserVarHandle playerHealthBar;
    UserVarHandle showPlayerNames;
    UserVarHandle showSimpleTips;
    UserVarHandle constrainMouse;
    UserVarHandle showDamageNumbers;
    UserVarHandle showXpNumbers;
    UserVarHandle hideNumbersDuringRaids;
    UserVarHandle showUseHints;
    UserVarHandle maxTextEventsShown;
    UserVarHandle autoAttack;
    UserVarHandle disablePartyMemberDialog;
    UserVarHandle canClickOnPets;
    UserVarHandle useShowItemsToggle;
    UserVarHandle useStayStillToggle;
    UserVarHandle mouseWheelAction;
    UserVarHandle pickupItemsOnlyByText;
    UserVarHandle hideCrappyItems;
    UserVarHandle toolTipDelay;
};
