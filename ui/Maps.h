#pragma once
// Start-up and shut-down of the two maps: makes the world map and the mini
// map, initialises them and connects them to the world, the client game, the
// frame, the lights and the input routing.

namespace maps {

void startUp();
void shutDown();

}  // namespace maps
