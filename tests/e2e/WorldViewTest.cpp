// The world as a player sees it after "start both 0 0": the starter town
// from the game camera with its blended ground, the player's character
// standing skinned and textured with a line of text in the starter font over
// it, and a fire burning at the player. Pictures of the window are taken
// from outside with xwd and compared with committed references within a
// tolerance that llvmpipe's small differences and the townspeople's
// wandering stay inside.
//
// The program runs inside a child of this test process, on a display of the
// test's own: the child seeds every random stream before the world is made
// and sets the hour to noon, so the town, its people and its light are the
// same in every run, and writes each picture scaled down to a quarter as a
// PNG. With QUELLMOOR_UPDATE_REFERENCES=1 the parent stores them as the
// references.

#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "platform/PlatformSystem.h"
#include "platform/StartUp.h"
#include "platform/linux/WindowShell.h"
#include "render/EffectSystem.h"
#include "render/GraphicsSystem.h"
#include "tests/TestPaths.h"
#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/PictureCompare.h"
#include "tests/e2e/ProgramRun.h"
#include "tests/e2e/WorldViewTolerance.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using quellmoor_test::Picture;

const char* const childVariable = "QUELLMOOR_WORLD_VIEW_CHILD";
constexpr int scaleFactor = 4;

std::string childPicturePath(const std::string& name)
{
    return std::string(getenv("XDG_DATA_HOME")) + "/worldview_" + name + ".png";
}

// ---------------------------------------------------------------- the child

void runFrames(double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until && isRunning()) {
        WindowShell::pumpEvents();
        onFrameTimer();
    }
}

void takePicture(const std::string& name)
{
    const std::string xwd = std::string(getenv("XDG_DATA_HOME")) + "/" + name + ".xwd";
    ASSERT_EQ(std::system(("xwd -root -silent -out " + xwd).c_str()), 0);
    Picture window;
    quellmoor_test::WindowBox box;
    ASSERT_TRUE(quellmoor_test::readWindow(quellmoor_test::readProgramFile(xwd), window, box))
        << "nothing but the root window in " << xwd;
    EXPECT_TRUE(quellmoor_test::writePngFile(childPicturePath(name), quellmoor_test::scaleDown(window, scaleFactor)));
}

TEST(WorldViewChild, TakesThePicturesOfANewGame)
{
    if (!getenv(childVariable))
        GTEST_SKIP() << "runs as the child of the WorldView tests";
    ASSERT_EQ(chdir(quellmoor_test::sourceDir()), 0);
    SDL_Init(SDL_INIT_EVENTS);
    startUp(nullptr, nullptr);
    // The window is never the active one on a display without a window manager.
    UserVarSystemBase::instance()->setString("pauseWhenInactive", "0");
    // The same streams every run: the same town, people and hour.
    for (int stream = 0; stream < Random::streamCount; ++stream)
        Random::seed(stream, 20261213u + uint32_t(stream));
    commandStart({"both", "0", "0"});

    ClientFrontEnd* front = ClientFrontEnd::instance();
    GameClient* game = GameClient::instance();
    Position place, grid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline &&
           !(front->isInGame() && game && game->getLocalPlayerPlace(place, grid)))
        runFrames(0.05);
    ASSERT_TRUE(front->isInGame()) << "the game did not start";
    // Noon: the hour a new world starts at is drawn from a stream that the
    // frames before the world draw from as well.
    Game::instance()->clock.timeOfDay = 12.0;
    // The town's light fades between hours over half a minute; once noon has
    // reached the client, the light is set to it at once, as on arriving in a level.
    runFrames(0.3);
    game->fadeAmbientColor(Color(0.0f, 0.0f, 0.0f), 0.0f, 0.0f);
    // Every model and texture loaded, and the replicas faded in.
    ResourceManager::instance()->waitForLoadQueue();
    // The town from the camera drawn back as far as the zoom and the view
    // settings let a player: the square around the start, its edges and people.
    const String farDist = UserVarSystemBase::instance()->getString("r_viewFarDist");
    const String zoom = UserVarSystemBase::instance()->getString("zoom");
    UserVarSystemBase::instance()->setString("r_viewFarDist", "60");
    UserVarSystemBase::instance()->setString("zoom", "1.4");
    ResourceManager::instance()->waitForLoadQueue();
    runFrames(2.0);
    ResourceManager::instance()->waitForLoadQueue();
    runFrames(0.5);
    takePicture("town");
    UserVarSystemBase::instance()->setString("zoom", zoom);
    UserVarSystemBase::instance()->setString("r_viewFarDist", farDist);

    runFrames(1.0);
    takePicture("standing");
    GraphicsSystem::instance()->addTextEvent("Quellmoor", 320.0f, 150.0f, 60.0f, 0, 1, true);
    runFrames(0.5);
    takePicture("character");

    EffectSystem::instance()->startEffect(front->getPlayer(), "fire.eff", "");
    runFrames(1.0);
    EXPECT_GT(EffectSystem::instance()->getLiveParticleCount(), 0);
    takePicture("fire");

    shutDown(false);
    SDL_Quit();
}

// ---------------------------------------------------------------- the parent

// The share of pixels of a box whose colour is far from the same pixel in the other picture.
double changedInBox(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1)
{
    size_t changed = 0, total = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            changed += quellmoor_test::largestChannelDifference(a.at(x, y), b.at(x, y)) >
                       quellmoor_test::pixelThreshold;
            ++total;
        }
    return total ? double(changed) / double(total) : 0.0;
}

const quellmoor_test::Tolerance& worldTolerance = quellmoor_test::worldViewTolerance;

class WorldView : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!quellmoor_test::onPath("Xvfb") || !quellmoor_test::onPath("xwd"))
            return;
        quellmoor_test::OwnDisplay display;
        if (display.name().empty())
            return;
        char pattern[] = "/tmp/quellmoor-worldview-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        home_ = pattern;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("XDG_DATA_HOME=", 0) != 0 &&
                entry.rfind("WAYLAND_DISPLAY=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0)
                env.push_back(entry);
        }
        // What the display libraries keep until exit is not this test's business.
        const char* asan = getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : std::string()) +
                      "detect_leaks=0");
        env.push_back("DISPLAY=" + display.name());
        env.push_back("XDG_DATA_HOME=" + home_);
        env.push_back(std::string(childVariable) + "=1");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=WorldViewChild.*";
        char* argv[] = {self.data(), filter.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string output = home_ + "/child.txt";
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return;
        int status = 0;
        waitpid(pid, &status, 0);
        childPassed_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        childOutput_ = quellmoor_test::readProgramFile(output);
        ran_ = true;
    }

    void SetUp() override
    {
        if (!ran_)
            GTEST_SKIP() << "needs Xvfb and xwd";
        ASSERT_TRUE(childPassed_) << childOutput_.substr(childOutput_.size() > 6000 ? childOutput_.size() - 6000 : 0);
    }

    // The child's picture of that name, checked against its reference.
    void picture(const std::string& name, Picture& image)
    {
        const std::string shot = home_ + "/worldview_" + name + ".png";
        ASSERT_TRUE(quellmoor_test::readPngFile(shot, image)) << shot;
        quellmoor_test::expectMatchesReference("worldview_" + name, image, worldTolerance);
    }

    static std::string home_;
    static bool ran_;
    static bool childPassed_;
    static std::string childOutput_;
};

std::string WorldView::home_;
bool WorldView::ran_ = false;
bool WorldView::childPassed_ = false;
std::string WorldView::childOutput_;

TEST_F(WorldView, StarterTownShowsItsBlendedGroundAndTheObjectsStandingOnIt)
{
    Picture town;
    picture("town", town);
    // The ground is lit and textured: the view above the interface bar is
    // neither black nor one flat colour.
    if (town.width == 0)
        return;
    double light = 0.0;
    int lowest = 255, highest = 0;
    const int barTop = town.height * 520 / 600;
    for (int y = 0; y < barTop; ++y)
        for (int x = 0; x < town.width; ++x) {
            const uint32_t value = town.at(x, y);
            const int grey = int((value >> 16 & 0xffu) + (value >> 8 & 0xffu) + (value & 0xffu)) / 3;
            light += grey;
            lowest = std::min(lowest, grey);
            highest = std::max(highest, grey);
        }
    EXPECT_GT(light / double(barTop * town.width), 40.0);
    EXPECT_GT(highest - lowest, 60);
}

TEST_F(WorldView, CharacterStandsWithALineOfTextInTheStarterFont)
{
    Picture standing, character;
    picture("standing", standing);
    picture("character", character);
    if (standing.width == 0 || character.width == 0)
        return;
    const int w = character.width, h = character.height;
    // The text went where it was placed, above the player, and nowhere else
    // (a box a little taller than the line as it rises: small letters over
    // the busy cobbles of a scaled-down picture change few pixels).
    EXPECT_GT(changedInBox(character, standing, w * 2 / 5, h * 136 / 480, w * 3 / 5, h * 160 / 480), 0.05);
    EXPECT_LT(changedInBox(character, standing, 0, h * 300 / 480, w, h * 400 / 480), 0.04);
}

TEST_F(WorldView, FireBurnsAtThePlayer)
{
    Picture character, fire;
    picture("character", character);
    picture("fire", fire);
    if (character.width == 0 || fire.width == 0)
        return;
    // Its particles change the middle of the view, around the player.
    const int w = fire.width, h = fire.height;
    EXPECT_GT(changedInBox(fire, character, w * 2 / 5, h * 2 / 5, w * 3 / 5, h * 3 / 5), 0.05);
}

}  // namespace
