/*
 * Answers through the front end, so callers must handle null.
 */
#include "client/LocalPlayer.h"

#include "client/ClientFrontEnd.h"

PlayerClient* localPlayer()
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    return front ? front->getPlayer() : nullptr;
}
