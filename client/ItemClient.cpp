/*
 * Reads an item's sounds and skill hint from its database entry, and turns the player's use or
 * repair of it into a text command queued on the front end, with a sound at the local player. The
 * front end, game, sound system and player are looked up anew at each call; a missing one skips
 * its step or gives a neutral answer.
 */
#include "client/ItemClient.h"

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Position.h"
#include "foundation/String.h"
#include "sound/SoundSystem.h"

namespace {

constexpr int repairSound = 1;

// Without a running front end the line is dropped and the caller is not told.
void queue(const String& line)
{
    if (ClientFrontEnd* client = ClientFrontEnd::instance())
        client->queueCommand(line);
}

// A sound of the item, heard at the local player.
void playAtPlayer(const ResourceHandle& sound)
{
    SoundSystem* sounds = SoundSystem::instance();
    const PlayerClient* player = localPlayer();
    if (!sound.isValid() || !sounds || !player)
        return;
    sounds->playSound(sound, player->entityNumber, 0, false, Position3(), 0.0f, 0.0f);
}

}  // namespace

void ItemClient::load(DatabaseEntry* entry)
{
    // A null entry still reaches the shared class, but the sounds and the hint then keep their
    // earlier values.
    ItemBase::load(entry);
    if (!entry)
        return;
    // A name that has not changed keeps its handle: items are read again every update.
    const String& use = entry->getString("UseSoundName");
    if (use.empty())
        useSound.release();
    else
        useSound.loadResource(use);
    const String& drop = entry->getString("DropSoundName");
    if (drop.empty())
        dropSound.release();
    else
        dropSound.loadResource(drop);
    showSkillHint = entry->getBool("ShowSkillHint");
}

bool ItemClient::hasRightClickAction() const
{
    // Timer kinds below 1 report no time left, so an item without a timer kind is never held back
    // here.
    const PlayerClient* player = localPlayer();
    if (player && player->getItemTimerLeft(int(itemTimer)) > 0.0f)
        return false;
    return ItemBase::hasRightClickAction();
}

float ItemClient::getPriceMult() const
{
    const GameClient* game = GameClient::instance();
    if (!game)
        return 1.0f;
    if (itemType == ItemType::Food)
        return game->FoodPriceMult;
    if (itemType == ItemType::Drink)
        return game->DrinkPriceMult;
    return game->ItemPriceMult;
}

GameBase* ItemClient::getGame() const
{
    return GameClient::instance();
}

void ItemClient::requestUse(int groupIndex, int slotIndex) const
{
    // The sound starts as soon as the command is queued, not when the server answers.
    queue(formatString("useItem %d %d", groupIndex, slotIndex));
    playAtPlayer(useSound);
}

void ItemClient::requestRepair(int groupIndex, int slotIndex) const
{
    queue(formatString("repairItem %d %d", groupIndex, slotIndex));
    GameClient* game = GameClient::instance();
    const PlayerClient* player = localPlayer();
    if (game && player)
        game->playGameSound(repairSound, player->entityNumber, 0);
}

void ItemClient::playDropSound() const
{
    playAtPlayer(dropSound);
}

GameBase* InventoryClient::getGame() const
{
    return GameClient::instance();
}
