// What the local player's click does to an entity: the kind
// `EntityClient::getInteractionType` answers, the mode `PlayerClient`
// keeps while it acts on it, and what the pointer over it shows. The
// values are kept as plain numbers because the interface's menus and the
// pointer ranges of `UISystem` read them as numbers too.

#pragma once

namespace Interaction {
constexpr int None = 0;
constexpr int Dead = 1;  // the player's own death: the death menu
constexpr int Attack = 2;
constexpr int AutoAttack = 3;  // a mode only: attacking what comes near
constexpr int Plain = 4;       // walk up and do nothing more
constexpr int NpcNoCovenant = 5;
constexpr int NpcOtherCovenant = 6;
constexpr int NpcOtherCovenantParty = 7;
constexpr int NpcOwnCovenantParty = 8;
constexpr int NpcOwnCovenant = 9;
constexpr int Stash = 10;
constexpr int Bookshelf = 11;
constexpr int NpcList = 12;
constexpr int PlayerGate = 13;
constexpr int OwnCovenantGate = 14;
constexpr int NpcEquipment = 15;  // a mode only: looking at a follower's gear
constexpr int OwnCovenantEntity = 16;
constexpr int OtherCovenantEntity = 17;
constexpr int UnknownGate = 18;
constexpr int Use = 19;
constexpr int ToggleUse = 20;
constexpr int ToggleUseSelected = 21;
constexpr int Vendor = 22;
constexpr int PickUp = 23;
constexpr int QuestGiver = 24;
constexpr int QuestFinished = 25;
constexpr int Rescue = 26;
constexpr int ReceiveDelivery = 27;
constexpr int GiveDelivery = 28;
constexpr int Escort = 29;
constexpr int RelationsView = 30;  // a mode only: the covenant relations screens over a paused game
}  // namespace Interaction
