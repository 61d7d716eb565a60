// What the lights do to the picture of a game, checked by a property a wrong
// picture fails: a character by a torch at night is brighter than the same
// character in the dark. The whole-window comparison itself is checked too:
// a picture with a quarter of it changed must not pass.
//
// The program runs inside a child of this test process on a display of the
// test's own (as the world-view tests do): the child seeds every random
// stream, starts a game in the town, and writes each picture of the window
// as a PNG together with the interface points the parent measures at.

#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "platform/StartUp.h"
#include "platform/linux/WindowShell.h"
#include "render/GraphicsSystem.h"
#include "rules/GameRules.h"
#include "tests/TestPaths.h"
#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/PictureCompare.h"
#include "tests/e2e/ProgramRun.h"
#include "tests/e2e/WholeWindowPicture.h"
#include "tests/e2e/WorldViewTolerance.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using quellmoor_test::Picture;

const char* const childVariable = "QUELLMOOR_LIGHT_SIGHT_CHILD";

std::string childFile(const std::string& name)
{
    return std::string(getenv("XDG_DATA_HOME")) + "/" + name;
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
    const std::string xwd = childFile(name + ".xwd");
    ASSERT_EQ(std::system(("xwd -root -silent -out " + xwd).c_str()), 0);
    Picture window;
    quellmoor_test::WindowBox box;
    ASSERT_TRUE(quellmoor_test::readWindow(quellmoor_test::readProgramFile(xwd), window, box))
        << "nothing but the root window in " << xwd;
    EXPECT_TRUE(quellmoor_test::writePngFile(childFile(name + ".png"), window));
}

// A point of the interface space, written for the parent.
void notePoint(std::ofstream& points, const char* name, const Vector2& at)
{
    points << name << ' ' << at.x << ' ' << at.y << '\n';
}

TEST(LightAndSightChild, TakesThePicturesOfTheTownAtNight)
{
    if (!getenv(childVariable))
        GTEST_SKIP() << "runs as the child of the LightAndSight tests";
    ASSERT_EQ(chdir(quellmoor_test::sourceDir()), 0);
    SDL_Init(SDL_INIT_EVENTS);
    startUp(nullptr, nullptr);
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    vars->setString("pauseWhenInactive", "0");
    for (int stream = 0; stream < Random::streamCount; ++stream)
        Random::seed(stream, 20261214u + uint32_t(stream));
    // A player's covenant raises its lifestone in the town, and the stone's
    // light reaches every corner of it: no place in town is dark at night.
    // The scene is a torch in the dark, so this town is one without covenants.
    GameRules::instance()->UsingCovenants = false;
    commandStart({"both", "0", "0"});

    ClientFrontEnd* front = ClientFrontEnd::instance();
    GameClient* game = GameClient::instance();
    Position place, grid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < deadline &&
           !(front->isInGame() && game && game->getLocalPlayerPlace(place, grid)))
        runFrames(0.05);
    ASSERT_TRUE(front->isInGame()) << "the game did not start";
    // Midnight, and nothing left to load.
    Game::instance()->clock.timeOfDay = 0.0;
    // The town's light fades between hours over half a minute; once midnight
    // has reached the client, the light is set to it at once.
    runFrames(0.3);
    game->fadeAmbientColor(Color(1.0f, 1.0f, 1.0f), 0.0f, 0.0f);
    ResourceManager::instance()->waitForLoadQueue();
    runFrames(1.5);
    ResourceManager::instance()->waitForLoadQueue();
    runFrames(0.5);

    std::ofstream points(childFile("points.txt"));
    ASSERT_TRUE(game->getLocalPlayerPlace(place, grid));
    Position3 feet(place);
    notePoint(points, "player", front->worldToScreenWithHeight(feet, true));
    // The character's box on screen, from its model's first frame.
    const PlayerClient* self = front->getPlayer();
    Bounds2 body;
    ASSERT_TRUE(self && self->getModelResource() &&
                GraphicsSystem::instance()->getModelScreenBounds(
                    self->getModelResource(), Vector3(place.x, place.y, 0.0f), 0, 0, self->getScale(), body));
    notePoint(points, "bodyMin", Vector2(body.minX, body.minY));
    notePoint(points, "bodyMax", Vector2(body.maxX, body.maxY));

    // Light: the character in the dark, then with a torch burning beside it.
    takePicture("dark");
    // Beside the character on screen, near enough for its light to reach.
    Position torchPlace = place;
    for (float east = 2.0f; east < 40.0f; east += 1.0f) {
        torchPlace.x = place.x + east;
        const Vector2 at = front->worldToScreen(torchPlace, true, false);
        if (at.x > body.maxX + (body.maxX - body.minX))
            break;
    }
    // The plain torch: the reed torch may start burnt out.
    ASSERT_NE(Game::instance()->spawnObject("ObjectBaseTorch", torchPlace), nullptr);
    runFrames(2.0);
    takePicture("torch");

    points.close();

    shutDown(false);
    SDL_Quit();
}

// ---------------------------------------------------------------- the parent

// The mean grey of a box of the interface space (x0, y0)-(x1, y1) in a picture of the window.
double meanGrey(const Picture& picture, float x0, float y0, float x1, float y1)
{
    const int left = std::clamp(int(x0 * float(picture.width) / 640.0f), 0, picture.width);
    const int right = std::clamp(int(x1 * float(picture.width) / 640.0f), 0, picture.width);
    const int top = std::clamp(int(y0 * float(picture.height) / 480.0f), 0, picture.height);
    const int bottom = std::clamp(int(y1 * float(picture.height) / 480.0f), 0, picture.height);
    double sum = 0.0;
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const uint32_t v = picture.at(x, y);
            sum += double((v >> 16 & 0xffu) + (v >> 8 & 0xffu) + (v & 0xffu)) / 3.0;
            ++count;
        }
    return count ? sum / count : 0.0;
}

class LightAndSight : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!quellmoor_test::onPath("Xvfb") || !quellmoor_test::onPath("xwd"))
            return;
        quellmoor_test::OwnDisplay display;
        if (display.name().empty())
            return;
        char pattern[] = "/tmp/quellmoor-lightsight-XXXXXX";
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
        std::string filter = "--gtest_filter=LightAndSightChild.*";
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
        std::ifstream points(home_ + "/points.txt");
        std::string name;
        Vector2 at;
        while (points >> name >> at.x >> at.y)
            points_.push_back({name, at});
        ran_ = true;
    }

    void SetUp() override
    {
        if (!ran_)
            GTEST_SKIP() << "needs Xvfb and xwd";
        ASSERT_TRUE(childPassed_) << childOutput_.substr(childOutput_.size() > 6000 ? childOutput_.size() - 6000 : 0);
    }

    void picture(const std::string& name, Picture& image)
    {
        const std::string shot = home_ + "/" + name + ".png";
        ASSERT_TRUE(quellmoor_test::readPngFile(shot, image)) << shot;
    }

    bool point(const std::string& name, Vector2& at) const
    {
        for (const auto& [noted, where] : points_)
            if (noted == name) {
                at = where;
                return true;
            }
        return false;
    }

    static std::string home_;
    static bool ran_;
    static bool childPassed_;
    static std::string childOutput_;
    static std::vector<std::pair<std::string, Vector2>> points_;
};

std::string LightAndSight::home_;
bool LightAndSight::ran_ = false;
bool LightAndSight::childPassed_ = false;
std::string LightAndSight::childOutput_;
std::vector<std::pair<std::string, Vector2>> LightAndSight::points_;

TEST_F(LightAndSight, CharacterByATorchIsBrighterThanInTheDark)
{
    Picture dark, torch;
    picture("dark", dark);
    picture("torch", torch);
    Vector2 low, high;
    ASSERT_TRUE(point("bodyMin", low));
    ASSERT_TRUE(point("bodyMax", high));
    // The character's box; the torch stands to the right of it.
    const double before = meanGrey(dark, low.x, low.y, high.x, high.y);
    const double after = meanGrey(torch, low.x, low.y, high.x, high.y);
    EXPECT_GT(after, before * 1.1) << "in the dark " << before << ", by the torch " << after;
}

// The whole-window comparison of the world view lets llvmpipe's and the
// townspeople's small differences through, but not a quarter of the view
// painted over.
TEST(WholeWindowComparison, FailsWhenAQuarterOfTheScreenChanges)
{
    Picture reference;
    const std::string name = quellmoor_test::referencePath("worldview_town");
    ASSERT_TRUE(quellmoor_test::readPngFile(name, reference)) << name;
    const quellmoor_test::Tolerance& worldTolerance = quellmoor_test::worldViewTolerance;
    EXPECT_TRUE(quellmoor_test::withinTolerance(quellmoor_test::comparePictures(reference, reference, worldTolerance),
                                                worldTolerance));
    for (const uint32_t paint : {0x000000u, 0x808080u, 0xffffffu}) {
        Picture changed = reference;
        for (int y = 0; y < changed.height / 2; ++y)
            for (int x = changed.width / 2; x < changed.width; ++x)
                changed.rgb[size_t(y) * size_t(changed.width) + size_t(x)] = paint;
        const auto difference = quellmoor_test::comparePictures(changed, reference, worldTolerance);
        EXPECT_FALSE(quellmoor_test::withinTolerance(difference, worldTolerance))
            << "a quarter painted " << std::hex << paint << " passes: " << difference;
    }
}

// The black-box tests' whole-window comparison evens out the hour's light and
// where a walk ends, but a window with a quarter of it gone does not pass.
TEST(WholeWindowComparison, BlackBoxFailsWhenAQuarterOfTheWindowChanges)
{
    Picture small;
    const std::string name = quellmoor_test::referencePath("blackbox_window_whole");
    ASSERT_TRUE(quellmoor_test::readPngFile(name, small)) << name;
    // The window the reference was scaled down from, as far as 40-pixel blocks tell it.
    Picture window;
    window.width = small.width * 40;
    window.height = small.height * 40;
    window.rgb.resize(size_t(window.width) * size_t(window.height));
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x)
            window.rgb[size_t(y) * size_t(window.width) + size_t(x)] = small.at(x / 40, y / 40);
    quellmoor_test::PictureDifference whole, view;
    EXPECT_TRUE(quellmoor_test::wholeWindowMatches(quellmoor_test::evenedOut(window, small), small, whole, view))
        << whole << "; " << view;
    // Each quarter of the window, in turn, painted over.
    for (int quarter = 0; quarter < 4; ++quarter)
        for (const uint32_t paint : {0x000000u, 0x808080u, 0xffffffu}) {
            Picture changed = window;
            const int left = quarter % 2 * changed.width / 2;
            const int top = quarter / 2 * changed.height / 2;
            for (int y = top; y < top + changed.height / 2; ++y)
                for (int x = left; x < left + changed.width / 2; ++x)
                    changed.rgb[size_t(y) * size_t(changed.width) + size_t(x)] = paint;
            EXPECT_FALSE(
                quellmoor_test::wholeWindowMatches(quellmoor_test::evenedOut(changed, small), small, whole, view))
                << "quarter " << quarter << " painted " << std::hex << paint << " passes: " << whole << "; " << view;
        }
}

}  // namespace
