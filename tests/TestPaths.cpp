/*
 * Each function hands back a path macro that the build must define for this source; without the
 * definition the file does not compile.
 */
#include "tests/TestPaths.h"

namespace quellmoor_test {

const char* sourceDir()
{
    return QUELLMOOR_SOURCE_DIR;
}
const char* fixturesDir()
{
    return QUELLMOOR_FIXTURES_DIR;
}
const char* programPath()
{
    return QUELLMOOR_PROGRAM;
}
const char* modelMaker()
{
    return QUELLMOOR_MODEL_MAKER;
}
const char* fontMaker()
{
    return QUELLMOOR_FONT_MAKER;
}
const char* textureMaker()
{
    return QUELLMOOR_TEXTURE_MAKER;
}
const char* soundMaker()
{
    return QUELLMOOR_SOUND_MAKER;
}
const char* movieMaker()
{
    return QUELLMOOR_MOVIE_MAKER;
}

}  // namespace quellmoor_test
