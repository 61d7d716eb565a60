// The client game's hooks that reach the local player's sheet, the entity
// replicas' sight, the front end's picking and the UI system. Each looks its
// object up at every call, so a hook called without a player, a front end
// or a UI does nothing and answers "none".

#include "client/ClientCommands.h"
#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "rules/GameEnums.h"
#include "ui/UISystem.h"

namespace client_commands {

// Fills the hook table through which the client game and its request commands reach the player,
// the covenant, the front end and the UI. The entries keep no object pointers between calls, so
// they can be installed before those objects exist and still work after one is replaced. The
// covenant entries share one lookup that goes through the front end. Callers act on the fallback
// answers: answerOffer takes false, and sendForRecruit takes -1, as a reason to send nothing.
void installPlayerHooks(ClientGameHooks& hooks)
{
    hooks.blocksSight = [](const EntityClient& entity, bool ignoreSolidity, float& radius) {
        radius = entity.getRadius();
        return entity.blocksSight(ignoreSolidity);
    };
    hooks.addKill = [](int entryId) {
        if (PlayerClient* player = localPlayer())
            player->addKill(entryId);
    };
    hooks.addDeath = [](int entryId) {
        if (PlayerClient* player = localPlayer())
            player->addDeath(entryId);
    };
    hooks.getQuestSlotId = [](int slot) {
        const PlayerClient* player = localPlayer();
        return player ? player->getQuestSlotId(slot) : -1;
    };
    hooks.addJournalEntry = [](const String& text) {
        if (PlayerClient* player = localPlayer())
            player->addJournalEntry(text);
    };
    hooks.showHelpTopic = [](const String& topic, bool openMenu) {
        if (PlayerClient* player = localPlayer())
            player->showHelpTopic(topic, openMenu);
    };
    hooks.getPartyMember = [](int slot) {
        const PlayerClient* player = localPlayer();
        return player ? player->getPartyMemberEntnum(slot) : -1;
    };
    hooks.switchItemSet = [] {
        if (PlayerClient* player = localPlayer())
            player->switchItemSet();
    };
    hooks.getEquipmentRepairCost = [] {
        const PlayerClient* player = localPlayer();
        return player ? player->getEquipmentRepairCost() : 0;
    };
    // Copied by value into the hooks below, because they outlive this function and its locals. The
    // covenant is null both without a front end and when the front end has none, and the hooks
    // treat the two cases alike.
    auto ownCovenant = []() -> PlayerCovenantClient* {
        ClientFrontEnd* front = ClientFrontEnd::instance();
        return front ? front->getPlayerCovenant() : nullptr;
    };
    hooks.hasPlayerCovenant = [ownCovenant] { return ownCovenant() != nullptr; };
    hooks.findRecruitIndex = [ownCovenant](int entity) {
        const PlayerCovenantClient* covenant = ownCovenant();
        return covenant ? covenant->findRecruitNumber(entity) : -1;
    };
    hooks.clearIncomingOffer = [ownCovenant](int covenant) {
        PlayerCovenantClient* own = ownCovenant();
        // False means there is no covenant of one's own. True means the clear was passed on, not
        // that an offer was pending.
        if (!own)
            return false;
        own->clearIncomingOffer(covenant);
        return true;
    };
    hooks.getIncomingOffer = [ownCovenant](int covenant, int& kind, Array<ClientTradeItem>& items) {
        PlayerCovenantClient* own = ownCovenant();
        if (!own)
            return false;
        // An offer without items counts as no offer. On either false return, kind and items keep
        // what the caller put in them, so they must not be read unless the answer is true.
        const ClientCovenantOffer offer = own->getIncomingOffer(covenant);
        if (offer.items.empty())
            return false;
        kind = offer.kind;
        items = offer.items;
        return true;
    };
    hooks.getMoney = [] {
        PlayerClient* player = localPlayer();
        // Without a player the answer is 0, which keeps repairAll from playing its sound for any
        // cost above zero.
        return player ? player->getStat(CharacterStat::Money) : 0;
    };
    hooks.pickEntity = [](const Vector2& point) {
        ClientFrontEnd* front = ClientFrontEnd::instance();
        PlayerClient* player = localPlayer();
        if (!front)
            return -1;
        // The point is cut to whole pixels, so 10.9 picks at 10. Picking works without a local
        // player too; there is then just no entity to ignore.
        const EntityClient* found = front->pickEntity(int(point.x), int(point.y),
                                                      player ? player->getPickIgnoreEntity() : nullptr, true);
        return found ? found->entityNumber : -1;
    };
    hooks.popMenu = [](const String& menu) {
        if (UISystem* ui = UISystem::instance())
            ui->popMenuByName(menu);
    };
    hooks.showOnlyGameMenus = [] {
        if (UISystem* ui = UISystem::instance()) {
            // Hiding has to come first, since it covers all menus and would take the game menus
            // away again if it ran second.
            ui->hideAllMenus();
            ui->showGameMenus();
        }
    };
    hooks.getNextQuickTip = [] {
        UISystem* ui = UISystem::instance();
        return ui ? ui->getNextQuickTip() : String();
    };
    hooks.dropHeldWidget = [] {
        if (UISystem* ui = UISystem::instance())
            ui->clearHeldWidget(nullptr);
    };
}

}  // namespace client_commands
