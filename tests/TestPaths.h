#pragma once
// Where the tests find the source tree, the fixtures and the built
// programs. The paths are compiled into TestPaths.cpp alone, so no other
// test source depends on where the tree or the build folder lies: moving
// either rebuilds one file, and compiler caches serve every checkout.

namespace quellmoor_test {

// The repository root (Assets/, User/, scripts/ under it).
const char* sourceDir();
// tests/fixtures.
const char* fixturesDir();
// The built game program.
const char* programPath();
// The content programs, run again to compare their output with the tree.
const char* modelMaker();
const char* fontMaker();
const char* textureMaker();
const char* soundMaker();
const char* movieMaker();

}  // namespace quellmoor_test
