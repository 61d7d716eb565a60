// The sound system and its channels over a recording driver: replacement by
// owner and id, music on two alternating channels, fades, volumes, the pause,
// the background mute, placement, the real-channel table and sound off.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/TestPaths.h"
#include "tests/sound/SoundTestSupport.h"

using namespace soundtest;

namespace {

// Every test starts with eight driver channels and three loaded sounds. The first two channels
// belong to music, so the first effect a test plays lands on virtual channel 2, the next on 3 and
// so on. The channel numbers in the tests below follow from the order of their play() calls.
class SoundSystemTest : public SoundFixture {
protected:
    void SetUp() override
    {
        // The base goes first: asset() writes below its temporary folder, and load() needs the
        // resource manager and the sound processors it sets up.
        SoundFixture::SetUp();
        asset("Sounds/mono.wav", wavBytes(2205));
        asset("Sounds/stereo.wav", wavBytes(2205, 2));
        asset("Sounds/Music/a.ogg", oggBytes());
        // The bank plays the same sample as mono.wav, so in the pause test only PlayDuringPause
        // sets it apart from the plain loop.
        asset("Sounds/pause.snd", "Sound Sounds/mono.wav\nPlayDuringPause 1\n");
        mono = &load("Sounds/mono.wav");
        stereo = &load("Sounds/stereo.wav");
        music = &load("Sounds/Music/a.ogg");
    }

    // Reads a real Ogg file from the source tree, since wavBytes() can only build WAV data.
    static std::string oggBytes()
    {
        return filetest::readFile(std::string(quellmoor_test::sourceDir()) + "/Assets/Sounds/levelUp.ogg");
    }

    // The defaults give a one-shot effect without an owner: owner -1, id 0, no loop and no fade
    // in.
    void play(const ResourceHandle& handle, int owner = -1, int id = 0, bool loop = false, float fadeIn = 0.0f,
              Position3 place = Position3())
    {
        sound->playSound(handle, owner, id, loop, place, 0.0f, fadeIn);
    }

    // The driver channel of a virtual channel.
    DriverChannel& out(int channel) { return driver->at(sound->getChannel(channel)->getDriverChannel()); }

    const ResourceHandle* mono = nullptr;
    const ResourceHandle* stereo = nullptr;
    const ResourceHandle* music = nullptr;
};

TEST_F(SoundSystemTest, AnOwnersSoundIdReplacesItsSoundAndIdZeroDoesNot)
{
    play(*mono, 3, 5);
    play(*mono, 3, 5);
    // Id 5 of owner 3 is taken by the first call, so the second replaces it. The two calls with id
    // 0 then each add a sound: 1 + 2 = 3.
    EXPECT_EQ(playingChannels(), 1);
    EXPECT_EQ(out(2).plays, 2) << "stopped, then started again on the channel it freed";
    play(*mono, 3, 0);
    play(*mono, 3, 0);
    EXPECT_EQ(playingChannels(), 3);
}

// The category depends on more than the format: the same Ogg file is a streamed effect with the
// default owner and id, but dialog when owner 4 plays it with id -3.
TEST_F(SoundSystemTest, CategoriesFollowWhatIsPlayed)
{
    play(*mono);
    play(*stereo);
    play(*music);
    play(*music, 4, -3);
    EXPECT_EQ(sound->getChannel(2)->getCategory(), int(SoundCategory::MonoEffect));
    EXPECT_EQ(sound->getChannel(3)->getCategory(), int(SoundCategory::StereoEffect));
    EXPECT_EQ(sound->getChannel(4)->getCategory(), int(SoundCategory::StreamedEffect));
    EXPECT_EQ(sound->getChannel(5)->getCategory(), int(SoundCategory::Dialog));
    // The dialog volume reaches speech at once, the effects volume the rest.
    setVar("s_volumeDialog", "0.25");
    // The two variables get different values, so a channel that listened to the wrong one would
    // show it.
    setVar("s_volumeSfx", "0.5");
    sound->update();
    EXPECT_FLOAT_EQ(out(5).volume, 0.25f);
    EXPECT_FLOAT_EQ(out(4).volume, 0.5f);
    EXPECT_FLOAT_EQ(out(2).volume, 0.5f);
}

TEST_F(SoundSystemTest, MusicAlternatesBetweenItsTwoChannels)
{
    std::vector<int> channels;
    for (int i = 0; i < 3; ++i) {
        sound->playMusic(*music, 2.0f, 0.8f);
        channels.push_back(sound->getCurrentMusicChannel());
        EXPECT_TRUE(sound->getChannel(channels.back())->isActive());
        // 1 - channel turns 0 into 1 and 1 into 0, which names the other music channel.
        EXPECT_FALSE(sound->getChannel(1 - channels.back())->isActive()) << "the old piece stops at once";
        EXPECT_FLOAT_EQ(out(channels.back()).volume, 0.0f) << "the new piece fades in";
    }
    // The third piece is on channel 0 again, which is why the fade is read from out(0) below.
    EXPECT_EQ(channels, (std::vector<int>{0, 1, 0}));
    host.clock += 1.0;
    sound->update();
    // The fade moves by 1 / 2.0 = 0.5 a second whatever its target, so one second gives 0.5 and
    // not half of 0.8. It meets the target after 1.6 seconds and stays there, as the reading after
    // three seconds shows.
    EXPECT_NEAR(out(0).volume, 0.5f, 1e-4);
    host.clock += 2.0;
    sound->update();
    EXPECT_FLOAT_EQ(out(0).volume, 0.8f);
}

TEST_F(SoundSystemTest, StopMusicFadesOverItsTimeOrStopsAtOnce)
{
    sound->playMusic(*music, 0.0f, 1.0f);
    sound->stopMusic(2.0f);
    host.clock += 1.0;
    sound->update();
    EXPECT_NEAR(out(0).volume, 0.5f, 1e-4);
    // The extra hundredth takes the total to 2.01 seconds, past the end of the fade, so rounding
    // cannot leave the channel active.
    host.clock += 1.01;
    sound->update();
    EXPECT_FALSE(sound->getChannel(0)->isActive());
    sound->playMusic(*music, 0.0f, 1.0f);
    // The second piece went to channel 1. With a time of zero it must stop inside the call,
    // without an update.
    sound->stopMusic(0.0f);
    EXPECT_FALSE(sound->getChannel(1)->isActive());
}

TEST_F(SoundSystemTest, FadeOutOfZeroSecondsLastsOneAndTheSameTargetStartsNoSecondFade)
{
    play(*mono, 3, 5, true);
    // The entity may appear after play(), but it must be there before the next update, which stops
    // a looping sound whose owner cannot be found.
    host.entities[3] = Position3();
    // Zero seconds is taken as one: after 0.5 seconds the volume is 0.5, and after 1.1 the channel
    // has stopped.
    sound->fadeOutSound(3, 5, 0.0f);
    host.clock += 0.5;
    sound->update();
    EXPECT_TRUE(sound->getChannel(2)->isActive());
    EXPECT_NEAR(sound->getChannel(2)->getVolume(), 0.5f, 1e-4);
    host.clock += 0.6;
    sound->update();
    EXPECT_FALSE(sound->getChannel(2)->isActive());

    sound->playMusic(*music, 0.0f, 1.0f);
    VirtualSoundChannel* channel = sound->getChannel(0);
    // The volume starts at 1, so two seconds mean 0.5 a second and the first update leaves 0.5.
    // The next second would bring it to 0, but the fade ends at its target of 0.2.
    channel->setVolume(2.0f, 0.2f);
    host.clock += 1.0;
    sound->update();
    // A slower fade to the same target would leave 0.4 after a second.
    channel->setVolume(10.0f, 0.2f);
    host.clock += 1.0;
    sound->update();
    EXPECT_FLOAT_EQ(channel->getVolume(), 0.2f) << "one fade at -0.5 a second, not restarted";
}

// Three sounds lie on channels 2, 3 and 4: a loop without an owner, a loop of entity 9 and a
// one-shot. Each ends for a reason of its own.
TEST_F(SoundSystemTest, ALoopingSoundOfAnUnknownOwnerStopsAndAFinishedOneEnds)
{
    play(*mono, -1, 0, true);
    play(*mono, 9, 0, true);
    host.entities[9] = Position3(0, Vector3(4.0f, 5.0f, 0.0f));
    play(*mono);
    sound->update();
    EXPECT_FALSE(sound->getChannel(2)->isActive()) << "owner -1";
    EXPECT_TRUE(sound->getChannel(3)->isActive());
    EXPECT_FLOAT_EQ(out(3).position.x, 4.0f) << "it follows its owner";
    // Clearing the flag stands for a sample that has run out. The driver then answers false to
    // isPlaying, and the next update has to free the virtual channel.
    out(4).playing = false;
    sound->update();
    EXPECT_FALSE(sound->getChannel(4)->isActive());
    // With the entity gone, findEntity answers false for owner 9, and the loop that survived two
    // updates stops.
    host.entities.erase(9);
    sound->update();
    EXPECT_FALSE(sound->getChannel(3)->isActive());
}

TEST_F(SoundSystemTest, PauseSilencesLoopsUnlessTheirBankPlaysDuringPause)
{
    // All three sounds belong to entity 2. It has to exist, or the update would stop the loops
    // instead of muting them.
    host.entities[2] = Position3();
    play(*mono, 2, 0, true);
    play(load("Sounds/pause.snd"), 2, 0, true);
    play(*mono, 2, 0, false);
    host.paused = true;
    sound->update();
    // The pause works through the volume: the plain loop goes to 0, while the bank's loop and the
    // one-shot keep 1. After the pause the loop is back at 1 without being played again.
    EXPECT_FLOAT_EQ(out(2).volume, 0.0f);
    EXPECT_FLOAT_EQ(out(3).volume, 1.0f);
    EXPECT_FLOAT_EQ(out(4).volume, 1.0f);
    EXPECT_TRUE(sound->getChannel(4)->isActive());
    host.paused = false;
    sound->update();
    EXPECT_FLOAT_EQ(out(2).volume, 1.0f);
}

TEST_F(SoundSystemTest, TheBackgroundMutesAndComingBackRestoresTheMasterVolume)
{
    // A value other than 1 shows that the variable's volume comes back after the mute, not simply
    // full volume.
    setVar("s_volumeMaster", "0.6");
    sound->update();
    EXPECT_FLOAT_EQ(driver->master, 0.6f);
    host.active = false;
    sound->update();
    EXPECT_FLOAT_EQ(driver->master, 0.0f);
    host.active = true;
    sound->update();
    EXPECT_FLOAT_EQ(driver->master, 0.6f);
}

TEST_F(SoundSystemTest, ASoundWithNoFreeRealChannelIsDropped)
{
    // Eight driver channels: two for music, six for the rest.
    for (int i = 0; i < 7; ++i)
        play(*mono);
    EXPECT_EQ(playingChannels(), 6);
    // Six sounds fill virtual channels 2 to 7, so the seventh would have been on 8.
    EXPECT_FALSE(sound->getChannel(8)->isActive());
    // Stopping a channel gives its real channel back at once. No update is needed before the next
    // sound takes its place.
    sound->getChannel(2)->stop();
    play(*mono);
    EXPECT_TRUE(sound->getChannel(2)->isActive());
}

TEST_F(SoundSystemTest, PlacesAreRelativeToTheListenerAndPushedOffIt)
{
    host.player = Position3(0, Vector3(10.0f, 10.0f, 3.0f));
    sound->update();
    EXPECT_FLOAT_EQ(driver->listener.z, 0.0f) << "the listener has no height";
    setVar("s_moveOffListener", "1");
    // The sound is 0 away from the listener in x and 0.5 in y. Y is pushed out on its own side
    // from 10.5 to 12. X has no side of its own, so the check accepts 8 as well as 12.
    play(*mono, -1, 0, false, 0.0f, Position3(0, Vector3(10.0f, 10.5f, 0.0f)));
    // A copy, not a reference, because the update below may write the record again and the two are
    // then compared.
    const Position3 heard = out(2).position;
    EXPECT_FLOAT_EQ(heard.y, 12.0f);
    EXPECT_FLOAT_EQ(std::fabs(heard.x - 10.0f), 2.0f);
    sound->update();
    EXPECT_FLOAT_EQ(out(2).position.x, heard.x) << "the side is chosen once";
    // A stereo sample is not placed.
    play(*stereo, -1, 0, false, 0.0f, Position3(0, Vector3(50.0f, 50.0f, 0.0f)));
    EXPECT_FLOAT_EQ(out(3).position.x, 0.0f);
}

TEST_F(SoundSystemTest, RawStreamsPlayAtTheDialogVolume)
{
    setVar("s_volumeDialog", "0.5");
    sound->update();
    const int channel = sound->openRawStream(2, 22050);
    // This stops the test if no channel was given, since the number is used in the calls below.
    // Two or more also keeps the stream off the music channels.
    ASSERT_GE(channel, 2);
    EXPECT_FLOAT_EQ(out(channel).volume, 0.5f);
    const int16_t block[8] = {};
    EXPECT_EQ(sound->queueRawAudio(channel, block, 4), 4);
    // The fake driver takes all frames and reports a free buffer for any channel number. The 0 and
    // the false for channels 300 and -1 must therefore come from the sound system's own check.
    EXPECT_EQ(sound->queueRawAudio(300, block, 4), 0);
    EXPECT_FALSE(sound->hasFreeRawBuffer(-1));
    sound->releaseRawStream(channel);
    EXPECT_FALSE(sound->getChannel(channel)->isActive());
}

// The driver refuses to open, so the fixture's driver pointer is null here and tests of this class
// must not use out().
class NoSoundDevice : public SoundFixture {
protected:
    void SetUp() override { start(new FakeDriver(8, false)); }
};

TEST_F(NoSoundDevice, TheGameRunsSilentlyAfterOneLine)
{
    EXPECT_FALSE(sound->isEnabled());
    EXPECT_EQ(log->count("No sound device"), 1);
    EXPECT_EQ(sound->openRawStream(1, 22050), -1);
    // Nothing is checked after this call; it only has to return with no driver open.
    sound->update();
}

// This driver would open, but s_initSound is 0 before init() runs.
class SoundSkipped : public SoundFixture {
protected:
    void SetUp() override { start(new FakeDriver(8), false); }
};

TEST_F(SoundSkipped, InitSoundZeroLeavesTheDriverUnused)
{
    EXPECT_FALSE(sound->isEnabled());
    EXPECT_EQ(log->count("Skipped sound system initialization"), 1);
    asset("Sounds/a.wav", wavBytes(10));
    const ResourceHandle& handle = load("Sounds/a.wav");
    sound->playSound(handle, -1, 0, false, Position3(), 0.0f, 0.0f);
    EXPECT_EQ(playingChannels(), 0);
    EXPECT_EQ(sound->openRawStream(1, 22050), -1);
    EXPECT_EQ(sound->getDriver(), nullptr);
    // The file still becomes a SoundResource, only without a driver buffer. FakeDriver numbers its
    // buffers from 1, so 0 means that none was made.
    EXPECT_EQ(resourceOf<SoundResource>(handle)->getBuffer(), 0u);
}

}  // namespace
