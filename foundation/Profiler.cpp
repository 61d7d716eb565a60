/*
 * Times frames and their sections in milliseconds and keeps running totals for the log. beginFrame
 * decides whether the frame is timed at all, pairs of beginSection and endSection add up inside
 * it, and endFrame closes the totals and prints. The frame count links them: a section ended
 * during a frame is stamped with the count before endFrame raises it.
 */
#include "foundation/Profiler.h"

#include "foundation/LogSystem.h"
#include "platform/TimerSystem.h"

Profiler* Profiler::instance_ = nullptr;

namespace {

constexpr const char* sectionNames[Profiler::sectionCount] = {
    "ClSt", "ClRn", "ClEnd", "SrvSt", "SrvRn", "SrvEnd", "Rend", "Gm", "User1", "User2", "User3", "User4", "User5",
};

// A frame line at `profile` 2 leaves out the client and server sections.
constexpr int firstSectionAtLevelTwo = int(ProfilerSection::Rend);

uint32_t now()
{
    TimerSystem* timer = TimerSystem::instance();
    return timer ? timer->getMilliseconds() : 0;
}

}

Profiler::Profiler()
{
    for (int index = 0; index < sectionCount; ++index)
        sections_[index].name = sectionNames[index];
}

void Profiler::create()
{
    if (!instance_)
        instance_ = new Profiler();
}

void Profiler::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

void Profiler::registerVars()
{
    profile_.bind("profile", "0");
}

int Profiler::profileLevel() const
{
    // Quietly 0 before the variable is bound: this is asked every frame.
    return profile_.isValid(false) ? profile_.getInt() : 0;
}

Profiler::Section* Profiler::findSection(ProfilerSection section)
{
    int index = int(section);
    if (index < 0 || index >= sectionCount)
        return nullptr;
    return &sections_[index];
}

const Profiler::Section* Profiler::getSection(ProfilerSection section) const
{
    int index = int(section);
    if (index < 0 || index >= sectionCount)
        return nullptr;
    return &sections_[index];
}

void Profiler::beginFrame()
{
    // Decided once per frame, so a variable changed halfway affects timing only from the next
    // beginFrame and no frame is timed in part.
    active_ = profileLevel() > 0;
    if (!active_)
        return;
    everProfiled_ = true;
    frameStart_ = now();
}

void Profiler::endFrame()
{
    if (!active_)
        return;
    frameEnd_ = now();
    lastFrameTime_ = TimerSystem::getTimeDifference(frameStart_, frameEnd_);
    ++frameCount_;
    totalFrameTime_ += lastFrameTime_;
    printFrame();
}

void Profiler::beginSection(ProfilerSection section)
{
    if (!active_)
        return;
    Section* entry = findSection(section);
    if (!entry)
        return;
    // Only endSection writes the stamp compared below, so the first opening in a frame finds an
    // older one and clears the sum, while a reopening after an end finds the current count and
    // keeps it.
    entry->active = true;
    entry->start = now();
    // A section opened several times in one frame adds up.
    if (entry->lastFrame != frameCount_)
        entry->frameTotal = 0;
}

void Profiler::endSection(ProfilerSection section)
{
    if (!active_)
        return;
    Section* entry = findSection(section);
    if (!entry)
        return;
    entry->end = now();
    const uint32_t elapsed = TimerSystem::getTimeDifference(entry->start, entry->end);
    entry->overallTotal += elapsed;
    entry->frameTotal += elapsed;
    // Compared with the sum so far, so the peak is the section's largest total for one frame, not
    // its longest single opening.
    if (entry->frameTotal > entry->highestFrameTotal)
        entry->highestFrameTotal = entry->frameTotal;
    entry->active = false;
    entry->lastFrame = frameCount_;
}

void Profiler::printFrame()
{
    const int level = profileLevel();
    if (level <= 1)
        return;
    logPrint("Profiling Frame Data\n");

    String text;
    if (frameCount_ > 0) {
        // This frame is already in the average: nine frames of 10 ms and one of 50 average 14, and
        // 50 exceeds 42, so it is marked. No frame before the fourth can pass the test.
        const double average = double(totalFrameTime_) / double(frameCount_);
        if (average > 0.0 && double(lastFrameTime_) > 3.0 * average)
            text = "SPIKE";
    }
    text.appendFormat("  Total - %u", lastFrameTime_);
    const int first = level == 2 ? firstSectionAtLevelTwo : 0;
    for (int index = first; index < sectionCount; ++index) {
        const Section& entry = sections_[index];
        // endFrame has already raised the count: a section ended in the first frame holds 0 while
        // the count is now 1.
        if (entry.lastFrame + 1 == frameCount_)
            text.appendFormat(", %s-%u", entry.name.c_str(), entry.frameTotal);
    }
    text += "\n";
    logPrint("%s", text.c_str());
}

void Profiler::printOverall()
{
    if (!everProfiled_)
        return;
    logPrint("Overall Profiling Data\n");
    const double frames = double(frameCount_);
    logPrint("  Average Frame time - %.1f\n", frameCount_ > 0 ? double(totalFrameTime_) / frames : 0.0);
    for (const Section& entry : sections_) {
        if (entry.lastFrame == -1)
            continue;
        // Averaged over every profiled frame, not only the frames the section ran in.
        logPrint("  %s average - %.1f\n", entry.name.c_str(),
                 frameCount_ > 0 ? double(entry.overallTotal) / frames : 0.0);
        logPrint("  %s highest - %u\n", entry.name.c_str(), entry.highestFrameTotal);
    }
}
