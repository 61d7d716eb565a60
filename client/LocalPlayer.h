#pragma once
// The local player, asked from wherever the client needs it.

class PlayerClient;

// The running front end's local player; null without a front end or a player.
PlayerClient* localPlayer();
