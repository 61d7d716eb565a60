// The player's recruits, its party and the raids it leads, and the company
// its client is sent wherever it lies.

#include "covenants/PlayerCovenant.h"
#include "covenants/Recruit.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/DatabaseEntry.h"
#include "game/GameCommands.h"
#include "game/ServerContext.h"
#include "items/ItemGround.h"

void Player::recruit(Actor* actor, bool intoParty)
{
    PlayerCovenant* own = getPlayerCovenant();
    ServerContext* server = ServerContext::running();
    if (!own || !actor)
        return;
    if (getPlayerFlag(PlayerFlag::LonerChallenge)) {
        server->messages.sendMessage(this, "$$LonerChallengeWarning$$", 4, true);
        return;
    }
    // Only a candidate the covenant would take: a live town person of no covenant.
    if (actor->getCovenant() || !actor->isAlive() || own->findRecruitRecord(actor))
        return;
    const int slot = own->findFreeRecruitSlot();
    if (slot < 0) {
        server->messages.sendMessage(this, "$$AlreadyHaveMaxCovenantRecruits$$", 4, true);
        return;
    }
    const int largest = server->tuning.maxAdventureGroupSize;
    if (intoParty && !canAddFollower(actor, largest)) {
        server->messages.sendMessage(this, "$$AlreadyHaveMaxPartySize$$", 4, true);
        return;
    }
    own->addRecruit(slot, actor);
    if (intoParty)
        addFollower(actor, largest);
    else
        own->sendRecruitHome(actor);
    playSound("Sounds/newRecruit.ogg", 0.0f, 0);
}

void Player::removeNpc(Actor* actor)
{
    PlayerCovenant* own = getPlayerCovenant();
    if (!own || !actor || !own->findRecruitRecord(actor))
        return;
    removeFollower(actor);
    own->sendRecruitHome(actor);
}

void Player::kickOut(int number)
{
    if (PlayerCovenant* own = getPlayerCovenant())
        own->dismissRecruit(number, this);
}

void Player::dismissParty()
{
    Array<int> numbers;
    collectFollowerNumbers(numbers);
    ServerContext* server = ServerContext::running();
    for (int number : numbers)
        removeNpc(Actor::cast(server->entities.get(number)));
}

void Player::startRaid(const Array<String>& words)
{
    PlayerCovenant* own = getPlayerCovenant();
    if (!own || words.empty())
        return;
    // At most ten recruits go along; the numbers are checked by the covenant.
    constexpr int maxRaidRecruits = 10;
    Array<int> numbers;
    for (int i = 1; i < words.count() && i <= maxRaidRecruits; ++i)
        numbers.push_back(readCommandNumber(words[size_t(i)]));
    own->startRaid(readCommandNumber(words[0]), numbers, this);
}

void Player::stopRaid()
{
    if (PlayerCovenant* own = getPlayerCovenant())
        own->endRaid(this);
}

bool Player::isAlwaysRelevant(Entity* entity)
{
    if (!entity)
        return false;
    if (entity == autoTarget.get() || isInGroup(entity))
        return true;
    // A soul stone is a lying item linked to a class: its owner must be able
    // to find it anywhere.
    if (ItemGround* ground = ItemGround::cast(entity)) {
        const DatabaseEntry* linked = ground->getLinkedEntry();
        return linked && linked->getType() == DatabaseEntryType::Class;
    }
    const Actor* actor = Actor::cast(entity);
    return actor && actor->isNpcActor() && covenantId != -1 && actor->covenantId == covenantId;
}
