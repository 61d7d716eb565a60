#pragma once
// The program's file system over one asset folder, with every other folder
// unset so that nothing a test or benchmark reads comes from the machine's
// own install or user folders. Plain C++, so that benchmarks can share it.

#include "foundation/FileSystem.h"
#include "foundation/String.h"
#include "platform/linux/LinuxFileSystem.h"

namespace quellmoor_test {

// Installed as the instance; returned for the folders a caller sets besides.
inline FileSystem* installAssetFileSystem(const String& assets)
{
    FileSystem::install(new LinuxFileSystem(), "Assets");
    FileSystem* files = FileSystem::instance();
    for (int kind = 0; kind < FileSystem::kindCount; ++kind)
        files->setDirectory(kind, String());
    files->setDirectory(DirAssets, assets);
    return files;
}

}  // namespace quellmoor_test
