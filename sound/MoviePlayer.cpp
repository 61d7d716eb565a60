/*
 * Plays Ogg files with Theora video and Vorbis audio over the whole screen, and can show a series
 * of splash images before a chain of intro movies. Data runs from the file through the Ogg sync
 * state into one stream per codec, and from there to the sound system or through an RGBA buffer
 * into a texture. update() has to be called every frame: it drives either the splashes or the
 * movie, and at the end of a movie it closes it and asks for the next intro. A ready flag beside
 * each library state records what has been set up, so close() can clean up after an opening that
 * stopped halfway.
 */
#include "sound/MoviePlayer.h"

#include <algorithm>
#include <cmath>

#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/UserVarSystem.h"
#include "platform/TimerSystem.h"
#include "render/GLFunctions.h"
#include "render/GraphicsSystem.h"
#include "render/ImageFiles.h"
#include "render/ScreenDrawing.h"
#include "render/TextureResource.h"
#include "sound/SoundSystem.h"

MoviePlayer* MoviePlayer::instance_ = nullptr;

namespace {

void commandPlayMovie(const Array<String>& args)
{
    if (MoviePlayer* player = MoviePlayer::instance(); player && !args.empty())
        player->openMovie(args[0]);
}

int clampByte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}  // namespace

void MoviePlayer::create()
{
    if (!instance_)
        instance_ = new MoviePlayer();
}

void MoviePlayer::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

MoviePlayer::MoviePlayer() = default;

MoviePlayer::~MoviePlayer()
{
    close();
    deleteSplashTexture();
}

void MoviePlayer::registerCommands()
{
    if (CommandSystem* commands = CommandSystem::instance())
        commands->addCommand("playMovie", commandPlayMovie, "s", "movieName", "Plays a movie", false, 0);
}

// 640 gives 1024, and anything up to 1 gives 1. The limit of 1 << 30 keeps the shift from
// overflowing an int and from looping forever on a larger n.
int MoviePlayer::powerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

// Rounds to the nearest step and clamps before the cast, since converting an out-of-range value to
// int16_t has no defined result. 0.5 becomes 16384, and 1.0 becomes 32767.
int16_t MoviePlayer::toSample(float x)
{
    const double v = std::floor(double(x) * 32767.0 + 0.5);
    // Written as a negated comparison because a NaN fails every comparison and so ends up here.
    if (!(v >= -32768.0))  // also a NaN
        return -32768;
    return int16_t(v > 32767.0 ? 32767.0 : v);
}

// ---------------------------------------------------------------------------
// Branding

void MoviePlayer::startBranding()
{
    // Both counters are advanced before they are used, so -1 makes the first entry number 0.
    introIndex_ = -1;
    splashIndex_ = -1;
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    branding_ = vars && vars->getBool("build_brandingLogos");
    if (branding_) {
        // The times have to be read before the first image is loaded, because loadSplashImage()
        // sets its timer from them.
        fadeTime_ = vars->getFloat("build_brandingFadeTime");
        showTime_ = vars->getFloat("build_brandingShowTime");
        loadSplashImage(getNextSplashName());
    } else {
        // getIntroMovie() returns an empty name unless this flag is set, so it comes before the
        // call.
        continueIntro_ = true;
        openNextIntro();
    }
}

// Moves on to the next image at each call. The first missing number ends the series, and the empty
// name returned then tells loadSplashImage() to stop the splashes.
String MoviePlayer::getNextSplashName()
{
    if (!branding_)
        return String();
    ++splashIndex_;
    // The images are numbered from 1.
    String name = formatString("branding/splash%d.jpg", splashIndex_ + 1);
    FileSystem* files = FileSystem::instance();
    if (files && files->fileExists(name, DirBase))
        return name;
    return String();
}

void MoviePlayer::deleteSplashTexture()
{
    if (splashTexture_ < 0)
        return;
    if (TextureUploader* uploader = TextureUploader::instance())
        uploader->deleteTexture(splashTexture_);
    // -1 marks that there is no texture, which makes a second call harmless and tells drawSplash()
    // to leave the screen empty.
    splashTexture_ = -1;
}

void MoviePlayer::loadSplashImage(const String& name)
{
    deleteSplashTexture();
    // An empty name means the series is over; stopSplash() goes straight on to the intro movies,
    // so a movie may be open when this returns.
    if (name.empty()) {
        stopSplash();
        return;
    }
    RgbImage image;
    // An image that cannot be read, or is too large, leaves no texture and the timer as it was.
    // updateBranding() keeps counting and asks for the next number later.
    if (!readJpeg(name, DirBase, image))
        return;
    if (image.width > maxSplashSide || image.height > maxSplashSide) {
        logWarning("Splash image %s is %d x %d, larger than %d a side: skipped\n", name.c_str(), image.width,
                   image.height, maxSplashSide);
        return;
    }
    // The texture sides are rounded up to powers of two: an image of 800 x 600 gets a texture of
    // 1024 x 1024.
    const int tw = powerOfTwoAtLeast(image.width);
    const int th = powerOfTwoAtLeast(image.height);
    if (TextureUploader* uploader = TextureUploader::instance()) {
        // Starts as zeros, so the area beside and below the image stays transparent black.
        std::vector<uint8_t> rgba(size_t(tw) * size_t(th) * 4u, 0);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                // Source and target rows differ in length, image.width pixels of 3 bytes against
                // tw pixels of 4, so each side needs its own offset.
                const uint8_t* from = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 3u];
                uint8_t* to = &rgba[(size_t(y) * size_t(tw) + size_t(x)) * 4u];
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                to[3] = 255;
            }
        splashTexture_ = uploader->createTexture(rgba.data(), int64_t(rgba.size()), tw, th, GL_RGBA, 1);
    }
    splashCoords_[0] = 0.0f;
    splashCoords_[1] = 0.0f;
    // Limits drawing to the part the image fills: 800 / 1024 = 0.78125 across and 600 / 1024,
    // about 0.586, down.
    splashCoords_[2] = float(image.width) / float(tw);
    splashCoords_[3] = float(image.height) / float(th);
    // With a fade time the image starts black and brightens; without one it is shown at full
    // brightness at once and the timer covers the showing time.
    if (fadeTime_ > 0.0f) {
        brightness_ = 0.0f;
        fadingIn_ = true;
        fadingOut_ = false;
        splashTimer_ = fadeTime_;
    } else {
        brightness_ = 1.0f;
        fadingIn_ = false;
        fadingOut_ = false;
        splashTimer_ = showTime_;
    }
}

// One timer counts down through three phases, fading in, showing and fading out. The two flags
// tell which phase it is, and showing is the case where neither is set.
void MoviePlayer::updateBranding(float seconds)
{
    splashTimer_ -= seconds;
    if (fadingIn_) {
        // With a fade time of 2 seconds and 0.5 left the brightness is 0.75. The division is sound
        // because the fading flags are set only when fadeTime_ is above zero.
        brightness_ = 1.0f - splashTimer_ / fadeTime_;
        if (splashTimer_ < 0.0f) {
            brightness_ = 1.0f;
            fadingIn_ = false;
            splashTimer_ = showTime_;
        }
    } else if (fadingOut_) {
        brightness_ = splashTimer_ / fadeTime_;
        if (splashTimer_ < 0.0f) {
            brightness_ = 0.0f;
            // Cleared before the next image is loaded, because that call can return early without
            // touching the flags.
            fadingOut_ = false;
            loadSplashImage(getNextSplashName());
        }
    } else if (splashTimer_ < 0.0f) {
        if (fadeTime_ > 0.0f) {
            fadingOut_ = true;
            splashTimer_ = fadeTime_;
        } else {
            loadSplashImage(getNextSplashName());
        }
    }
    // Tested again because loading the next image may have ended the splashes and opened a movie
    // during this call.
    if (branding_)
        drawSplash();
}

void MoviePlayer::drawSplash()
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    ScreenDrawing* screen = graphics ? graphics->getScreenDrawing() : nullptr;
    if (!screen)
        return;
    graphics->acquireContext(false);
    graphics->clearBuffers();
    graphics->clearRenderSurfaces();
    graphics->begin2D();
    // Without a texture the cleared screen is still presented, so a missing image shows as black.
    if (splashTexture_ >= 0) {
        const float b = std::clamp(brightness_, 0.0f, 1.0f);
        screen->drawTextureId(splashTexture_, 0.0f, 0.0f, virtualWidth, virtualHeight, Color(b, b, b), b, true, false,
                              splashCoords_[0], splashCoords_[1], splashCoords_[2], splashCoords_[3]);
    }
    graphics->drawSurfaces();
    graphics->swapBuffers();
    graphics->releaseContext();
}

void MoviePlayer::stopSplash()
{
    deleteSplashTexture();
    branding_ = false;
    // Set before openNextIntro(), which would otherwise get an empty name.
    continueIntro_ = true;
    openNextIntro();
}

// ---------------------------------------------------------------------------
// Opening and closing

String MoviePlayer::getIntroMovie()
{
    Database* database = Database::instance();
    DatabaseEntry* entry = continueIntro_ && database ? database->getEntry("GameSystem") : nullptr;
    if (!entry)
        return String();
    Array<String> names;
    entry->getValues("IntroMovie", names);
    // Advances even past the last name; an index out of range gives an empty string, which ends
    // the chain in openMovie().
    ++introIndex_;
    return introIndex_ >= 0 && size_t(introIndex_) < names.size() ? names[size_t(introIndex_)] : String();
}

void MoviePlayer::openNextIntro()
{
    // The name is fetched while continueIntro_ still holds its old value, since arguments are
    // evaluated before openMovie() clears the flag.
    openMovie(getIntroMovie());
}

void MoviePlayer::refuse(const char* why)
{
    logWarning("Movie %s not played: %s\n", movieName_.c_str(), why);
}

// Sets up the file, the decoders, the texture and the clock, in that order. Each failure goes
// through close(), so a refused movie leaves nothing open.
void MoviePlayer::openMovie(const String& name)
{
    // A movie or splash playing ends before the next opens.
    close();
    if (branding_) {
        deleteSplashTexture();
        branding_ = false;
    }
    // Stays false until the movie is ready, so an empty name or a refused file ends the intro
    // chain.
    continueIntro_ = false;
    movieName_ = name;
    if (name.empty())
        return;
    FileSystem* files = FileSystem::instance();
    file_ = files ? files->openForRead(name, DirAssets) : nullptr;
    // A file inside an archive is refused because readPage() reads straight from the file handle
    // with fread.
    if (!file_ || !file_->handle || file_->member) {
        refuse(file_ ? "inside an archive" : "no such file");
        close();
        return;
    }
    ogg_sync_init(&sync_);
    // Each flag is raised right after its init call, so clearStreams() clears exactly the states
    // that exist.
    syncReady_ = true;
    th_info_init(&theoraInfo_);
    th_comment_init(&theoraComment_);
    theoraInfoReady_ = true;
    vorbis_info_init(&vorbisInfo_);
    vorbis_comment_init(&vorbisComment_);
    vorbisInfoReady_ = true;
    atEnd_ = false;

    // Fills the codec infos that the rest of the setup depends on. The pixel format is checked
    // next, as convertFrame() handles just these three layouts.
    bool usable = readHeaders();
    if (usable && hasVideo_ && theoraInfo_.pixel_fmt != TH_PF_420 && theoraInfo_.pixel_fmt != TH_PF_422 &&
        theoraInfo_.pixel_fmt != TH_PF_444) {
        refuse("unsupported pixel format");
        usable = false;
    }
    if (usable && hasVideo_) {
        theoraDecoder_ = th_decode_alloc(&theoraInfo_, theoraSetup_);
        if (!theoraDecoder_) {
            refuse("the video decoder refused its headers");
            usable = false;
        }
    }
    // The setup data is needed only to create the decoder, so it is freed whether that worked or
    // not. Setting it to null keeps clearStreams() from freeing it twice.
    if (theoraSetup_) {
        th_setup_free(theoraSetup_);
        theoraSetup_ = nullptr;
    }
    if (!usable) {
        close();
        return;
    }
    if (hasVideo_) {
        // One square texture holds the whole coded frame: 1280 x 720 gives a side of 2048 and a
        // buffer of 2048 * 2048 * 4 = 16777216 bytes. readHeaders() has already limited the frame
        // size, which bounds this allocation.
        size_ = powerOfTwoAtLeast(int(std::max(theoraInfo_.frame_width, theoraInfo_.frame_height)));
        frameBuffer_.assign(size_t(size_) * size_t(size_) * 4u, 0);
        if (TextureUploader* uploader = TextureUploader::instance())
            texture_ = uploader->createTexture(frameBuffer_.data(), int64_t(frameBuffer_.size()), size_, size_, GL_RGBA,
                                               1);
    }
    if (hasAudio_) {
        // The block is built on the synthesis state, so that one has to be initialised first.
        vorbis_synthesis_init(&vorbisDsp_, &vorbisInfo_);
        vorbis_block_init(&vorbisDsp_, &vorbisBlock_);
        vorbisSynthesisReady_ = true;
    }
    // The channel is not opened here but in drainAudio(), once there are decoded samples.
    audioChannel_ = -1;
    audioFull_ = false;
    audioSilent_ = false;
    ogg_page page;
    // Reading the headers usually leaves whole pages in the sync buffer. They are handed to the
    // streams now, ahead of anything update() reads later.
    while (ogg_sync_pageout(&sync_, &page) > 0)
        queuePage(page);
    TimerSystem* timer = TimerSystem::instance();
    // Taken after the setup, so the time spent opening the file does not count as playing time.
    startTime_ = timer ? timer->getMilliseconds() : 0;
    wallSeconds_ = 0.0;
    lastFrameTime_ = 0.0;
    movieTime_ = 0.0;
    frameShown_ = false;
    framesShown_ = 0;
    // Lets update() ask for the next intro when this movie ends.
    continueIntro_ = true;
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->hideCursor();
}

// Undoes the setup with dependents first: decoder before its info, block before synthesis state,
// synthesis state before the Vorbis info it refers to. Each flag or pointer is reset, so a
// repeated call does nothing.
void MoviePlayer::clearStreams()
{
    if (theoraDecoder_) {
        th_decode_free(theoraDecoder_);
        theoraDecoder_ = nullptr;
    }
    if (theoraSetup_) {
        th_setup_free(theoraSetup_);
        theoraSetup_ = nullptr;
    }
    if (theoraStreamReady_) {
        ogg_stream_clear(&theoraStream_);
        theoraStreamReady_ = false;
    }
    if (theoraInfoReady_) {
        th_comment_clear(&theoraComment_);
        th_info_clear(&theoraInfo_);
        theoraInfoReady_ = false;
    }
    if (vorbisSynthesisReady_) {
        vorbis_block_clear(&vorbisBlock_);
        vorbis_dsp_clear(&vorbisDsp_);
        vorbisSynthesisReady_ = false;
    }
    if (vorbisStreamReady_) {
        ogg_stream_clear(&vorbisStream_);
        vorbisStreamReady_ = false;
    }
    if (vorbisInfoReady_) {
        vorbis_comment_clear(&vorbisComment_);
        vorbis_info_clear(&vorbisInfo_);
        vorbisInfoReady_ = false;
    }
    if (syncReady_) {
        ogg_sync_clear(&sync_);
        syncReady_ = false;
    }
}

void MoviePlayer::close()
{
    // Remembered before the flags are cleared below, because the cursor is shown again only if a
    // stream had been found.
    const bool wasPlaying = hasVideo_ || hasAudio_;
    if (audioChannel_ >= 0)
        if (SoundSystem* sound = SoundSystem::instance())
            sound->releaseRawStream(audioChannel_);
    audioChannel_ = -1;
    clearStreams();
    if (file_) {
        if (FileSystem* files = FileSystem::instance())
            files->closeFile(file_);
        file_ = nullptr;
    }
    if (texture_ >= 0) {
        if (TextureUploader* uploader = TextureUploader::instance())
            uploader->deleteTexture(texture_);
        texture_ = -1;
    }
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint8_t>().swap(frameBuffer_);
    size_ = 0;
    hasVideo_ = false;
    hasAudio_ = false;
    if (wasPlaying)
        if (GraphicsSystem* graphics = GraphicsSystem::instance())
            graphics->showCursor();
}

// ---------------------------------------------------------------------------
// Reading the file

int MoviePlayer::readPage()
{
    // Reads one block of up to readSize bytes, which may hold several pages or part of one.
    // Returns the number of bytes, with 0 for the end of the file or a failure.
    if (!file_ || !file_->handle)
        return 0;
    char* buffer = ogg_sync_buffer(&sync_, readSize);
    if (!buffer)
        return 0;
    const size_t count = std::fread(buffer, 1, readSize, file_->handle);
    // The sync state has to be told how much of its buffer was filled before pages can be taken
    // from it.
    ogg_sync_wrote(&sync_, long(count));
    if (count == 0)
        atEnd_ = true;
    return int(count);
}

// Pages find their stream by serial number. Those of other streams in the file are dropped.
void MoviePlayer::queuePage(ogg_page& page)
{
    const int serial = ogg_page_serialno(&page);
    if (hasAudio_ && vorbisStreamReady_ && serial == vorbisSerial_)
        ogg_stream_pagein(&vorbisStream_, &page);
    else if (hasVideo_ && theoraStreamReady_ && serial == theoraSerial_)
        ogg_stream_pagein(&theoraStream_, &page);
}

// One packet of the video stream while it reads headers: false when the
// decoder refuses it or the frame size is out of bounds. The size is known
// from the first header, before anything of the frame's size exists.
bool MoviePlayer::readVideoHeaderPacket(ogg_packet& packet)
{
    const int result = th_decode_headerin(&theoraInfo_, &theoraComment_, &theoraSetup_, &packet);
    if (result < 0) {
        refuse("a damaged video header");
        return false;
    }
    if (theoraHeaders_ == 0 && result > 0 &&
        (theoraInfo_.frame_width > uint32_t(maxFrameSide) || theoraInfo_.frame_height > uint32_t(maxFrameSide) ||
         theoraInfo_.frame_width == 0 || theoraInfo_.frame_height == 0)) {
        logWarning("Movie %s not played: its frames are %u x %u, more than %d a side\n", movieName_.c_str(),
                   theoraInfo_.frame_width, theoraInfo_.frame_height, maxFrameSide);
        return false;
    }
    return true;
}

// Works in two stages: first it finds one video and one audio stream among the opening pages, then
// it feeds their remaining headers to the codecs. The first data packet of a stream is left in
// place for update().
bool MoviePlayer::readHeaders()
{
    hasVideo_ = false;
    hasAudio_ = false;
    theoraHeaders_ = 0;
    vorbisHeaders_ = 0;
    ogg_page page;
    ogg_packet packet;
    bool beginning = true;
    while (beginning) {
        if (readPage() == 0)
            break;
        while (ogg_sync_pageout(&sync_, &page) > 0) {
            // In Ogg the opening pages of the streams come before any other page, so the first
            // ordinary page ends the search. It already belongs to a stream and is queued, not
            // dropped.
            if (!ogg_page_bos(&page)) {
                queuePage(page);
                beginning = false;
                break;
            }
            // A trial stream lets the first packet be examined before it is known which codec it
            // belongs to. On a match its state is copied into the member, which takes over its
            // memory, so it is cleared only when no codec wants it.
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&page));
            ogg_stream_pagein(&test, &page);
            if (ogg_stream_packetpeek(&test, &packet) != 1) {
                ogg_stream_clear(&test);
                continue;
            }
            // A positive result means that the packet was accepted as a Theora header. Once a
            // video stream is found the test is skipped, so a second one is ignored.
            if (!hasVideo_ && th_decode_headerin(&theoraInfo_, &theoraComment_, &theoraSetup_, &packet) > 0) {
                // The first header already gives the frame size, so an oversized movie is turned
                // away before a decoder or buffer of that size is made.
                if (theoraInfo_.frame_width > uint32_t(maxFrameSide) ||
                    theoraInfo_.frame_height > uint32_t(maxFrameSide)) {
                    ogg_stream_clear(&test);
                    logWarning("Movie %s not played: its frames are %u x %u, more than %d a side\n", movieName_.c_str(),
                               theoraInfo_.frame_width, theoraInfo_.frame_height, maxFrameSide);
                    return false;
                }
                theoraStream_ = test;
                theoraStreamReady_ = true;
                theoraSerial_ = ogg_page_serialno(&page);
                // The header was only peeked at for the test. Taking it out now keeps it from
                // being given to the codec a second time.
                ogg_stream_packetout(&theoraStream_, &packet);
                theoraHeaders_ = 1;
                hasVideo_ = true;
            } else if (!hasAudio_ && vorbis_synthesis_headerin(&vorbisInfo_, &vorbisComment_, &packet) == 0) {
                vorbisStream_ = test;
                vorbisStreamReady_ = true;
                vorbisSerial_ = ogg_page_serialno(&page);
                ogg_stream_packetout(&vorbisStream_, &packet);
                vorbisHeaders_ = 1;
                hasAudio_ = true;
            } else {
                ogg_stream_clear(&test);
            }
        }
    }
    if (!hasVideo_ && !hasAudio_) {
        refuse("no video or audio stream");
        return false;
    }

    // Each flag stays true while its stream still expects headers. A stream that does not exist
    // starts out as finished.
    bool videoHeaders = hasVideo_;
    bool audioHeaders = hasAudio_;
    while (videoHeaders || audioHeaders) {
        bool waiting = false;
        while (videoHeaders) {
            if (ogg_stream_packetpeek(&theoraStream_, &packet) != 1)
                break;
            // The first data packet after the three headers ends them and stays for decoding.
            if (theoraHeaders_ >= 3) {
                // Theora sets the top bit of the first byte in header packets, so a clear bit
                // marks frame data.
                if (packet.bytes > 0 && (packet.packet[0] & 0x80) == 0) {
                    videoHeaders = false;
                    break;
                }
            }
            if (!readVideoHeaderPacket(packet))
                return false;
            ogg_stream_packetout(&theoraStream_, &packet);
            ++theoraHeaders_;
        }
        while (audioHeaders) {
            if (ogg_stream_packetpeek(&vorbisStream_, &packet) != 1)
                break;
            const int result = vorbis_synthesis_headerin(&vorbisInfo_, &vorbisComment_, &packet);
            // A data packet is reported as not being a Vorbis header. After three headers that is
            // the normal end, and as the packet was only peeked at it stays queued; any earlier it
            // counts as damage.
            if (result == OV_ENOTVORBIS && vorbisHeaders_ >= 3) {
                audioHeaders = false;
                break;
            }
            if (result != 0) {
                refuse("a damaged audio header");
                return false;
            }
            ogg_stream_packetout(&vorbisStream_, &packet);
            ++vorbisHeaders_;
        }
        if (videoHeaders || audioHeaders) {
            waiting = true;
            // Pages already in the buffer are used up before more of the file is read. A file that
            // ends here could not finish its headers, and the loop would not end without this
            // refusal.
            if (ogg_sync_pageout(&sync_, &page) > 0)
                queuePage(page);
            else if (readPage() == 0) {
                refuse("the file ends inside its headers");
                return false;
            }
        }
        (void)waiting;
    }
    if (hasAudio_ && (vorbisInfo_.channels < 1 || vorbisInfo_.channels > 2 || vorbisInfo_.rate < 1)) {
        refuse("its audio is neither mono nor stereo");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Frames

// Hands the decoded samples waiting in the synthesis state to the sound
// system: true when its queue is full and they wait for a later frame.
bool MoviePlayer::drainAudio()
{
    float** pcm = nullptr;
    int frames;
    SoundSystem* sound = SoundSystem::instance();
    while ((frames = vorbis_synthesis_pcmout(&vorbisDsp_, &pcm)) > 0) {
        // The channel is opened with the first samples. If that fails, audioSilent_ remembers it,
        // so opening is not tried again for every block.
        if (audioChannel_ < 0 && !audioSilent_) {
            audioChannel_ = sound ? sound->openRawStream(vorbisInfo_.channels, int(vorbisInfo_.rate)) : -1;
            audioSilent_ = audioChannel_ < 0;
        }
        if (audioSilent_) {
            // Without a channel the samples are thrown away, which keeps the decoder moving and
            // lets the video play on without sound.
            vorbis_synthesis_read(&vorbisDsp_, frames);
            continue;
        }
        const int channels = vorbisInfo_.channels;
        samples_.resize(size_t(frames) * size_t(channels));
        // The decoder delivers one float array per channel, and the sound system gets them
        // interleaved. In stereo the right sample of frame 3 goes to index 3 * 2 + 1 = 7.
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                samples_[size_t(f) * size_t(channels) + size_t(c)] = toSample(pcm[c][f]);
        // Samples that were not accepted are not marked as read, so the next call gets the same
        // ones again and none are lost.
        if (sound->queueRawAudio(audioChannel_, samples_.data(), frames) <= 0)
            return true;
        vorbis_synthesis_read(&vorbisDsp_, frames);
    }
    return false;
}

bool MoviePlayer::decodeAudio(ogg_packet& packet)
{
    // A packet that the decoder rejects is skipped. Samples decoded earlier are still passed on.
    if (vorbis_synthesis(&vorbisBlock_, &packet) == 0)
        vorbis_synthesis_blockin(&vorbisDsp_, &vorbisBlock_);
    return drainAudio();
}

// The sound's play position comes first, so the picture follows what is heard. Without a channel
// the system timer is used, and without a timer the sum of the frame times.
double MoviePlayer::getMovieClock()
{
    SoundSystem* sound = SoundSystem::instance();
    if (audioChannel_ >= 0 && sound)
        return double(sound->getRawPlayOffset(audioChannel_));
    if (TimerSystem* timer = TimerSystem::instance())
        return double(TimerSystem::getTimeDifference(startTime_, timer->getMilliseconds())) / 1000.0;
    return wallSeconds_;
}

void MoviePlayer::update(float seconds)
{
    if (branding_) {
        updateBranding(seconds);
        return;
    }
    if (!hasVideo_ && !hasAudio_)
        return;
    wallSeconds_ += double(seconds);
    SoundSystem* sound = SoundSystem::instance();
    bool needData = false;
    ogg_packet packet;

    // Samples left from the last frame go out before new packets are decoded, which keeps the
    // sound in order. If the queue is still full, no audio packet is taken this time.
    audioFull_ = hasAudio_ && drainAudio();
    while (hasAudio_ && !audioFull_) {
        // Checked before a packet is taken from the stream, so that decoding does not run ahead of
        // what the sound system can hold.
        if (audioChannel_ >= 0 && sound && !sound->hasFreeRawBuffer(audioChannel_))
            break;
        if (ogg_stream_packetout(&vorbisStream_, &packet) <= 0) {
            needData = true;
            break;
        }
        audioFull_ = decodeAudio(packet);
    }

    bool frameReady = false;
    bool videoWaiting = false;
    // Decodes until a frame is due or the stream runs dry, catching up when the picture has fallen
    // behind the clock.
    while (hasVideo_ && !frameReady) {
        movieTime_ = getMovieClock();
        // The last decoded frame is still ahead of the clock, so no new one is needed: at 2.00
        // seconds with a frame time of 2.04 the loop waits.
        if (lastFrameTime_ > movieTime_) {
            videoWaiting = true;
            break;
        }
        if (ogg_stream_packetout(&theoraStream_, &packet) <= 0) {
            needData = true;
            break;
        }
        ogg_int64_t granule = -1;
        // A damaged packet is dropped and the next one tried, without ending the movie.
        if (th_decode_packetin(theoraDecoder_, &packet, &granule) < 0)
            continue;
        lastFrameTime_ = th_granule_time(theoraDecoder_, granule);
        // A late frame is decoded but not shown.
        if (movieTime_ <= lastFrameTime_)
            frameReady = true;
    }
    // Without video the loop above does not run, and skip() needs the time to see that the movie
    // has begun.
    if (!hasVideo_)
        movieTime_ = getMovieClock();

    if (sound)
        sound->update();

    // At the end of the file the movie still plays out what its streams hold.
    if (frameReady || videoWaiting || !atEnd_ || (hasAudio_ && !needData)) {
        // At most one block is read from the file per call, which spreads the reading over the
        // frames. The new pages are decoded from the next call on.
        if (needData && !atEnd_) {
            readPage();
            ogg_page page;
            while (ogg_sync_pageout(&sync_, &page) > 0)
                queuePage(page);
        }
        if (frameReady)
            uploadFrame();
        // Draws on every call, so the last picture stays on the screen while the next frame is not
        // yet due.
        drawFrame();
        return;
    }
    // Reached when the file is at its end and the streams have nothing left. close() leaves
    // continueIntro_ alone, so it can be tested afterwards.
    close();
    if (continueIntro_)
        openNextIntro();
}

// Converts the three planes to RGBA with integer arithmetic scaled by 256. For Y = 235 and u = v =
// 128 the colour terms are -4640 >> 8 = -19 and the luma term is 273, giving 254 in each channel.
// Y = 16 gives 18 - 19 = -1, which is why the sums are clamped.
void MoviePlayer::convertFrame(const th_ycbcr_buffer buffer, int pixelFormat, uint8_t* out, int outWidth)
{
    const int width = buffer[0].width;
    const int height = buffer[0].height;
    // How far a luma column and row are from their chroma ones.
    const int xShift = pixelFormat == TH_PF_444 ? 0 : 1;
    // Only 4:2:0 halves the rows: luma row 5 reads chroma row 2 there, but row 5 in the other two
    // layouts.
    const int yShift = pixelFormat == TH_PF_420 ? 1 : 0;
    for (int j = 0; j < height; ++j) {
        // A plane's stride can be larger than its width, and Theora allows it to be negative, so
        // the offset is computed as a signed value.
        const unsigned char* yRow = buffer[0].data + ptrdiff_t(j) * buffer[0].stride;
        const unsigned char* uRow = buffer[1].data + ptrdiff_t(j >> yShift) * buffer[1].stride;
        const unsigned char* vRow = buffer[2].data + ptrdiff_t(j >> yShift) * buffer[2].stride;
        // Rows are outWidth pixels apart, the side of the square texture and not the picture's
        // width. Pixels to the right of the picture are left untouched.
        uint8_t* pixel = out + size_t(j) * size_t(outWidth) * 4u;
        for (int i = 0; i < width; ++i) {
            const int u = uRow[i >> xShift];
            const int v = vRow[i >> xShift];
            const int r = (409 * v - 56992) >> 8;
            const int g = (34784 - 100 * u - 208 * v) >> 8;
            const int b = (516 * u - 70688) >> 8;
            const int yy = (298 * yRow[i]) >> 8;
            pixel[0] = uint8_t(clampByte(r + yy));
            pixel[1] = uint8_t(clampByte(g + yy));
            pixel[2] = uint8_t(clampByte(b + yy));
            pixel[3] = 255;
            pixel += 4;
        }
    }
}

void MoviePlayer::uploadFrame()
{
    th_ycbcr_buffer buffer;
    if (!theoraDecoder_ || th_decode_ycbcr_out(theoraDecoder_, buffer) != 0)
        return;
    // The decoder's planes match the frame size checked at open; the buffer holds size x size.
    if (buffer[0].width > size_ || buffer[0].height > size_)
        return;
    convertFrame(buffer, theoraInfo_.pixel_fmt, frameBuffer_.data(), size_);
    ++framesShown_;
    // Set once a frame has been converted; until then drawFrame() leaves the screen alone.
    frameShown_ = true;
    GraphicsSystem* graphics = GraphicsSystem::instance();
    TextureUploader* uploader = TextureUploader::instance();
    if (!graphics || !uploader || texture_ < 0)
        return;
    graphics->acquireContext(false);
    // The upload acts on the bound texture of the current context, so the context has to be
    // acquired and the texture bound first.
    uploader->bindTexture(texture_);
    // The whole square goes up again: the picture's rows lie at the texture's stride.
    gl().PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size_, size_, 0, GL_RGBA, GL_UNSIGNED_BYTE, frameBuffer_.data());
    graphics->releaseContext();
}

void MoviePlayer::drawFrame()
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    ScreenDrawing* screen = graphics ? graphics->getScreenDrawing() : nullptr;
    // Before the first frame, and for a file with sound only, nothing is cleared or swapped.
    if (!screen || !hasVideo_ || !frameShown_ || texture_ < 0 || size_ <= 0)
        return;
    const float s = float(size_);
    // Shows only the picture area inside the coded frame. A frame of 1920 x 1088 holding a picture
    // 1920 wide at pic_x = 0, in a texture of side 2048, gives u from 0 to 1920 / 2048 = 0.9375.
    const float u0 = float(theoraInfo_.pic_x) / s;
    const float u1 = float(theoraInfo_.pic_x + theoraInfo_.pic_width) / s;
    const float vTop = float(theoraInfo_.pic_y) / s;
    const float vBottom = float(theoraInfo_.pic_y + theoraInfo_.pic_height) / s;
    graphics->acquireContext(false);
    graphics->clearBuffers();
    graphics->clearRenderSurfaces();
    graphics->begin2D();
    screen->drawTextureId(texture_, 0.0f, 0.0f, virtualWidth, virtualHeight, Color(1.0f, 1.0f, 1.0f), 1.0f, true, false,
                          u0, vBottom, u1, vTop);
    graphics->drawSurfaces();
    graphics->swapBuffers();
    graphics->releaseContext();
}

// ---------------------------------------------------------------------------
// Input

bool MoviePlayer::skip(bool down)
{
    // The release of a key or button is not taken, nor is input while nothing plays. The result
    // tells the caller whether the press was used.
    if (!down || !isPlaying())
        return false;
    if (hasVideo_ || hasAudio_) {
        // A movie can be skipped only after its time has moved, so a press that arrives right at
        // the opening does not end it.
        if (lastFrameTime_ > 0.0 || movieTime_ > 0.0) {
            // Closes without asking for the next intro, so skipping one movie ends the chain.
            close();
            return true;
        }
        return false;
    }
    if (branding_) {
        // Skipping a splash leaves out the remaining images but goes on to the intro movies.
        stopSplash();
        return true;
    }
    return false;
}

// Which key it was does not matter, and buttons below are handled in the same way.
bool MoviePlayer::handleKeyPress(int, bool down)
{
    return skip(down);
}

bool MoviePlayer::handleButtonPress(int, bool down)
{
    return skip(down);
}
