/*
 * Checks the profiler's per-frame time sums and its printed lines against a clock that moves only
 * when a test moves it. The fixture builds the command, variable, clock and profiler singletons,
 * setProfile() picks the level, and frame() plays one frame by advancing the clock between the
 * begin and end calls. Printed text is captured and compared as whole lines, so wording, order and
 * rounding are all fixed here.
 */
#include "foundation/Profiler.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/CommandSystem.h"
#include "foundation/UserVarSystem.h"
#include "platform/TimerSystem.h"
#include "tests/foundation/CapturedLog.h"

namespace {

// A clock the test moves by hand.
class HandClock : public TimerSystem {
public:
    uint32_t getMilliseconds() override { return ms; }
    uint32_t ms = 1000;
};

using Timed = std::pair<ProfilerSection, uint32_t>;

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CommandSystem::create();
        UserVarSystemBase::install(new UserVarSystemBase());
        UserVarSystemBase::instance()->registerCommands();
        // The pointer is kept only to move the time; destroyInstance() in TearDown ends the clock,
        // so the fixture must not delete it.
        clock = new HandClock();
        TimerSystem::setInstance(clock);
        Profiler::create();
        profiler = Profiler::instance();
        profiler->registerVars();
    }
    void TearDown() override
    {
        // Runs in the reverse order of SetUp, so each system goes before the ones created ahead of
        // it.
        Profiler::destroy();
        TimerSystem::destroyInstance();
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
    }

    void setProfile(const char* level) { UserVarSystemBase::instance()->setString("profile", level); }

    // One frame of the given length; the sections run one after another from its start.
    void frame(uint32_t length, const std::vector<Timed>& sections = {})
    {
        profiler->beginFrame();
        uint32_t used = 0;
        for (const Timed& section : sections) {
            profiler->beginSection(section.first);
            clock->ms += section.second;
            used += section.second;
            profiler->endSection(section.first);
        }
        // The rest of the frame belongs to no section: a length of 95 with 87 used adds 8.
        // Sections must not add up to more than the length, or the unsigned sum would set the
        // clock back.
        clock->ms += length - used;
        profiler->endFrame();
    }

    std::vector<std::string> printed() const
    {
        std::vector<std::string> lines;
        for (const auto& line : log.lines) {
            // A line of another kind fails the test but is still returned, so the text comparison
            // also shows it.
            EXPECT_EQ(line.kind, 'p') << line.text;
            lines.push_back(line.text);
        }
        return lines;
    }

    quellmoor_test::CapturedLog log;
    HandClock* clock = nullptr;
    Profiler* profiler = nullptr;
};

TEST_F(ProfilerTest, ProfileZeroMeasuresAndPrintsNothing)
{
    frame(30, {{ProfilerSection::Rend, 10}});
    EXPECT_FALSE(profiler->isActive());
    EXPECT_EQ(profiler->getFrameCount(), 0);
    EXPECT_EQ(profiler->getSection(ProfilerSection::Rend)->lastFrame, -1);
    profiler->printOverall();
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ProfilerTest, ProfileTwoListsOnlyDrawingTheGameAndUserSections)
{
    setProfile("2");
    // Gm runs three times and must be listed once with 5 + 6 + 7 = 18. All sections add up to 87,
    // so 8 of the 95 ms show only in the total.
    const std::vector<Timed> sections = {{ProfilerSection::ClSt, 3}, {ProfilerSection::SrvRn, 4},
                                         {ProfilerSection::Gm, 5},   {ProfilerSection::Gm, 6},
                                         {ProfilerSection::Gm, 7},   {ProfilerSection::Rend, 60},
                                         {ProfilerSection::User3, 2}};
    frame(95, sections);
    // Rend is printed before Gm although it ran after it: the order of the line is fixed, not the
    // order of the calls.
    EXPECT_EQ(printed(),
              (std::vector<std::string>{"Profiling Frame Data\n", "  Total - 95, Rend-60, Gm-18, User3-2\n"}));

    log.clear();
    setProfile("3");
    frame(95, sections);
    EXPECT_EQ(printed(), (std::vector<std::string>{"Profiling Frame Data\n",
                                                   "  Total - 95, ClSt-3, SrvRn-4, Rend-60, Gm-18, User3-2\n"}));
    // The highest value is taken from the frame's sum of 18, not from the longest single run of 7.
    EXPECT_GE(profiler->getSection(ProfilerSection::Gm)->highestFrameTotal, 18u);
}

TEST_F(ProfilerTest, AFrameListsOnlySectionsThatEndedInIt)
{
    setProfile("3");
    frame(40, {{ProfilerSection::Rend, 10}, {ProfilerSection::User1, 5}});
    log.clear();
    // Carrying over the 5 from the first frame would print 12 here.
    frame(40, {{ProfilerSection::User1, 7}});
    // Rend did not run; User1's frame total starts again at 0.
    EXPECT_EQ(printed(), (std::vector<std::string>{"Profiling Frame Data\n", "  Total - 40, User1-7\n"}));
}

TEST_F(ProfilerTest, ProfileOneCountsFramesWithoutFrameLines)
{
    setProfile("1");
    frame(20);
    frame(20);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(profiler->getFrameCount(), 2);
    EXPECT_EQ(profiler->getTotalFrameTime(), 40u);
}

TEST_F(ProfilerTest, SpikeMarksAFrameOverThreeTimesTheAverage)
{
    const struct {
        int normalFrames;
        const char* line;
    } cases[] = {
        {9, "SPIKE  Total - 100\n"},  // average of ten frames 28
        {4, "  Total - 100\n"},       // average of five frames 36
        {0, "  Total - 100\n"},       // the frame is the average
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.normalFrames);
        // Frames of an earlier case would shift the average, so the fixture is rebuilt by hand.
        // The last SetUp() is matched by the TearDown() that the test framework calls.
        TearDown();
        SetUp();
        setProfile("1");
        for (int i = 0; i < c.normalFrames; ++i)
            frame(20);
        setProfile("2");
        log.clear();
        // The long frame counts in its own average: (9 * 20 + 100) / 10 = 28, and 100 is over 84;
        // (4 * 20 + 100) / 5 = 36, and 100 is under 108.
        frame(100);
        ASSERT_EQ(printed().size(), 2u);
        EXPECT_EQ(printed()[1], c.line);
    }
}

TEST_F(ProfilerTest, SummaryAveragesOverEveryProfiledFrameAndKeepsTotalsAfterProfilingStops)
{
    setProfile("1");
    frame(30, {{ProfilerSection::Gm, 5}, {ProfilerSection::Gm, 6}, {ProfilerSection::Gm, 7}});
    frame(10, {{ProfilerSection::Gm, 4}});
    frame(20);
    setProfile("0");
    // Played at level 0, so neither the 500 nor the 400 may reach the sums below.
    frame(500, {{ProfilerSection::Gm, 400}});
    EXPECT_EQ(profiler->getFrameCount(), 3);

    profiler->printOverall();
    // Frame time is (30 + 10 + 20) / 3 = 20.0. Gm is (18 + 4) / 3 = 7.3, because the frame without
    // Gm still counts in the divisor.
    EXPECT_EQ(printed(), (std::vector<std::string>{"Overall Profiling Data\n", "  Average Frame time - 20.0\n",
                                                   "  Gm average - 7.3\n", "  Gm highest - 18\n"}));
}

TEST_F(ProfilerTest, FrameTimeSurvivesTheClockWrapping)
{
    setProfile("1");
    // The clock wraps after 16 ms and ends at 24; the 32-bit unsigned difference is still 40.
    clock->ms = 0xFFFFFFF0u;
    frame(40);
    EXPECT_LT(profiler->getLastFrameTime(), 50u);
}

TEST_F(ProfilerTest, TheConsoleLineTurnsFrameLinesOn)
{
    frame(20);
    EXPECT_TRUE(log.lines.empty());
    ASSERT_TRUE(CommandSystem::instance()->executeCommand("setUserVar profile 2", false));
    log.clear();
    frame(25, {{ProfilerSection::Rend, 12}});
    EXPECT_EQ(printed(), (std::vector<std::string>{"Profiling Frame Data\n", "  Total - 25, Rend-12\n"}));
}

TEST_F(ProfilerTest, SectionsOutsideTheTableAreIgnored)
{
    setProfile("3");
    profiler->beginFrame();
    // 13 lies past the end of the table and -1 before its start, so both bounds are tried.
    profiler->beginSection(ProfilerSection(13));
    profiler->endSection(ProfilerSection(-1));
    profiler->endFrame();
    EXPECT_EQ(profiler->getSection(ProfilerSection(13)), nullptr);
    EXPECT_EQ(printed().back(), "  Total - 0\n");
}

}
