// The fake player of the character screens: a local-player replica made
// only to show classes, skill trees and statistics in the menus, while no
// game runs, and the skill tree a hybrid class picks.

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "client/UserProfile.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/UserVarSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "skills/SkillTree.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"

namespace {

// Menu commands look up the front end and forward to its methods, which all work on one player
// pointer that a real player may occupy too. buildFakePlayer has to run first, because a class
// change without a player does nothing. The picked skill tree is not stored here: it is worked out
// from the player's class and the sub menu selected in PickSkillTree. The choice is kept as a name
// in a user variable, from which the default command finds the class and sub menu again.
ClientFrontEnd* front()
{
    return ClientFrontEnd::instance();
}

UserVarSystemBase* vars()
{
    return UserVarSystemBase::instance();
}

int classIndexOf(const String& name)
{
    // Without game rules the answer is index 0, which a caller cannot tell from a real class at
    // index 0.
    const GameRules* rules = GameRules::instance();
    return rules ? rules->getClassIndex(name) : 0;
}

// The user variable that holds the chosen tree's name is named by HybridTreeChoice.
String choiceVariable()
{
    // An empty result means that no variable has been named, so writers test for it before they
    // call setString.
    return vars() ? vars()->getString("HybridTreeChoice") : String();
}

UIMenu* pickSkillTreeMenu()
{
    UISystem* ui = UISystem::instance();
    return ui ? ui->findMenu("PickSkillTree") : nullptr;
}

void commandBuildFakePlayer(const Array<String>&)
{
    if (ClientFrontEnd* client = front())
        client->buildFakePlayer();
}

void commandSetFakePlayerClass(const Array<String>& args)
{
    if (ClientFrontEnd* client = front())
        client->setFakePlayerClass(args.empty() ? String() : args[0]);
}

// The menus' fake player shows the current profile's own statistics.
void commandUpdateFakePlayer(const Array<String>&)
{
    ClientFrontEnd* client = front();
    PlayerClient* player = client ? client->getPlayer() : nullptr;
    const GameClient* game = GameClient::instance();
    const UserProfile* profile = game ? game->getUserProfile() : nullptr;
    // The flag test keeps the profile's numbers from overwriting the statistics of a real player.
    if (!player || !player->isFakePlayer() || !profile)
        return;
    for (int i = 0; i < player->stats.getCount(); ++i)
        player->stats.setStat(i, profile->getStat(i));
}

void commandDeleteFakePlayer(const Array<String>&)
{
    if (ClientFrontEnd* client = front())
        client->deleteFakePlayer();
}

// Saves the picked tree's database name. With no pick, or no variable to hold it, the earlier
// choice stays as it was.
void commandSetPlayerChosenHybridTree(const Array<String>&)
{
    const ClientFrontEnd* client = front();
    const SkillTree* tree = client ? client->getPickedSkillTree() : nullptr;
    const DatabaseEntry* entry = tree ? tree->getEntry() : nullptr;
    if (entry && vars() && !choiceVariable().empty())
        vars()->setString(choiceVariable(), entry->getName());
}

// Searches the classes in index order for a tree with the stored name, ignoring case, and stops at
// the first match. A match at tree 1 of class 2 sets class index 2 and selects sub menu 1.
void commandSetDefaultPlayerChosenHybridTree(const Array<String>&)
{
    ClientFrontEnd* client = front();
    UIMenu* menu = pickSkillTreeMenu();
    const GameRules* rules = GameRules::instance();
    if (!client || !menu || !rules || !vars())
        return;
    // Two lookups: HybridTreeChoice gives the name of a variable, and that variable gives the
    // tree's name.
    const String wanted = vars()->getString(choiceVariable());
    for (int c = 0; c < rules->getNumClasses(); ++c) {
        const CharacterClass* characterClass = rules->getClass(c);
        for (int t = 0; characterClass && t < 3; ++t) {
            const SkillTree* tree = characterClass->getSkillTree(t);
            const DatabaseEntry* entry = tree ? tree->getEntry() : nullptr;
            if (!entry || wanted.empty() || entry->getName().compareNoCase(wanted) != 0)
                continue;
            // Class and sub menu have to agree, since getPickedSkillTree uses the sub menu's index
            // to choose among the trees of the player's class.
            client->setFakePlayerClassIndex(c);
            // The match ignored case, so this stores the name as the database spells it.
            if (!choiceVariable().empty())
                vars()->setString(choiceVariable(), entry->getName());
            menu->selectSubMenu(t);
            return;
        }
    }
    // Reached when nothing was stored or no class has a tree of that name.
    client->setFakePlayerClass("ClassWarrior");
    if (!choiceVariable().empty())
        vars()->setString(choiceVariable(), "ClassWarrior");
    menu->selectSubMenu(0);
}

}  // namespace

void ClientFrontEnd::buildFakePlayer()
{
    // A player already there is kept, real or fake, so a repeated call neither leaks nor replaces
    // it.
    if (player)
        return;
    player = new PlayerClient();
    // This mark lets deleteFakePlayer free the object and commandUpdateFakePlayer write to it.
    player->fakePlayer = true;
    setFakePlayerClassIndex(classIndexOf("ClassFake"));
}

void ClientFrontEnd::setFakePlayerClass(const String& className)
{
    setFakePlayerClassIndex(classIndexOf(className));
}

void ClientFrontEnd::setFakePlayerClassIndex(int index)
{
    if (!player)
        return;
    player->setDatabaseIndex(index);
    player->updateSkills(0.0f);
}

// Leaves a real player alone. The pointer is cleared because buildFakePlayer makes a new player
// only when it is null.
void ClientFrontEnd::deleteFakePlayer()
{
    if (!player || !player->fakePlayer)
        return;
    delete player;
    player = nullptr;
}

SkillTree* ClientFrontEnd::getPickedSkillTree() const
{
    const UIMenu* menu = pickSkillTreeMenu();
    const CharacterClass* characterClass = player ? player->characterClass : nullptr;
    // A negative index means that no sub menu is selected. Otherwise the index serves directly as
    // the tree's number within the class.
    if (!menu || !characterClass || menu->getSelectedSubMenuIndex() < 0)
        return nullptr;
    return characterClass->getSkillTree(menu->getSelectedSubMenuIndex());
}

void ClientFrontEnd::registerCharacterCommands()
{
    CommandSystem* commands = CommandSystem::instance();
    if (!commands)
        return;
    commands->addCommand("buildFakePlayer", commandBuildFakePlayer, "", "", "Builds a fake player for use in UI", true,
                         0);
    commands->addCommand("setFakePlayerClass", commandSetFakePlayerClass, "s", "className",
                         "Sets the class name for the fake player", true, 0);
    commands->addCommand("updateFakePlayer", commandUpdateFakePlayer, "", "", "Updates the fake player for use in UI",
                         true, 0);
    commands->addCommand("deleteFakePlayer", commandDeleteFakePlayer, "", "", "Deletes the fake player for use in UI",
                         true, 0);
    commands->addCommand("setPlayerChosenHybridTree", commandSetPlayerChosenHybridTree, "", "",
                         "Sets the chosen tree for the player", true, 0);
    commands->addCommand("setDefaultPlayerChosenHybridTree", commandSetDefaultPlayerChosenHybridTree, "", "",
                         "Sets the default chosen tree for the player", true, 0);
}
