#pragma once
// What the tests and benchmarks of saved worlds share: a file system whose
// writable user folder is a folder of their own, and the small standard world
// generated from a seed. Plain C++, so that benchmarks can share it.

#include <cstdint>
#include <string>

#include "foundation/FileSystem.h"
#include "foundation/String.h"
#include "game/Game.h"
#include "platform/linux/LinuxFileSystem.h"
#include "world/World.h"

namespace quellmoor_test {

// The platform's file system with its own folders, but the world, character
// and list files written under the given folder.
inline void installUserFolderFileSystem(const std::string& folder)
{
    auto* files = new LinuxFileSystem();
    FileSystem::install(files, "Assets");
    files->setDirectory(DirWritableUser, String(folder.c_str()));
}

// The running World generated as one standard "World" from the seed, and the
// game's level records sized to it; the caller says when the world counts as
// created. False when the generation fails.
inline bool generateSmallWorld(Game& game, uint32_t seed = 4711u)
{
    World* levels = World::instance();
    levels->setSizeEntryId(-1);
    levels->setSeed(seed);
    if (!levels->generate("World", 1, 0, "Standard", 1))
        return false;
    game.sizeLevelRecords(levels->getLevelCount());
    return true;
}

}  // namespace quellmoor_test
