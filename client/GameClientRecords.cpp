// The client game's user profile and unlocks: the hooks of a won adventure,
// the unlock checks and the deletion of a user.

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "client/Unlocks.h"
#include "client/UserProfile.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/UserVarSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "world/World.h"

String GameClient::getUserName() const
{
    return userProfile ? userProfile->getName() : String();
}

void GameClient::setUserProfile(std::unique_ptr<UserProfile> profile)
{
    userProfile = std::move(profile);
}

void GameClient::getAdventureNames(Array<Info>& list, bool official, bool unofficial, bool checkUnlocks)
{
    list.clear();
    const Database* database = Database::instance();
    if (!database)
        return;
    const GameClient* client = instance();
    const UserProfile* profile = client ? client->getUserProfile() : nullptr;
    for (DatabaseEntry* entry = database->getFirstEntryOfType(DatabaseEntryType::Adventure); entry;
         entry = database->getNextEntryOfType(entry)) {
        if (entry->isBaseOnly())
            continue;
        const bool isOfficial = entry->getBool("OfficialAdventure");
        if (!(official && isOfficial) && !(unofficial && !isOfficial))
            continue;
        if (checkUnlocks && entry->getBool("Unlocks") && !(profile && profile->isUnlocked(entry->getName())))
            continue;
        Info item;
        item.text = entry->getString("Name");
        item.value = entry->getName();
        list.push_back(item);
    }
}

void GameClient::deleteUser(const String& name)
{
    if (FileSystem* files = FileSystem::instance())
        files->removeFile(UserProfile::fileNameOf(name), DirWritableUser);
    if (userProfile && userProfile->getName().compareNoCase(name) == 0) {
        // Deleted without saving: its file is gone.
        userProfile.reset();
        if (UserVarSystemBase* vars = UserVarSystemBase::instance())
            vars->setString("UserName", String());
    }
}

void GameClient::recordAdventureWin()
{
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    const PlayerClient* player = front ? front->getPlayer() : nullptr;
    const World* world = World::instance();
    if (!userProfile || !player || !world)
        return;
    const GameRules* rules = GameRules::instance();
    const int classIndex = player->stats.getStat(int(CharacterStat::Class));
    const CharacterClass* characterClass = rules && classIndex >= 0 && classIndex < rules->getNumClasses()
                                               ? rules->getClass(classIndex)
                                               : nullptr;
    userProfile->recordAdventureWin(world->getWorldName(), player->stats, player->funStats,
                                    characterClass ? characterClass->getEntry() : nullptr);
}

void GameClient::checkUnlocks()
{
    for (const UnlockClient* unlock : unlockClients)
        unlock->check(userProfile.get());
}

void GameClient::getUnlockText(const String& name, bool noTitle, String& text) const
{
    for (const UnlockClient* unlock : unlockClients)
        if (unlock->unlockName.compareNoCase(name) == 0) {
            unlock->getText(userProfile.get(), noTitle, text);
            return;
        }
}
