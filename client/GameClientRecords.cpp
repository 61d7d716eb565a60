// The client game's user profile and unlocks: the hooks of a won adventure,
// the unlock checks and the deletion of a user.

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "client/Unlocks.h"
#include "client/UserProfile.h"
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
