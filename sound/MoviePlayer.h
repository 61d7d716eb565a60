#pragma once
// Full-screen movies (Ogg files with one Theora video stream and optionally
// one Vorbis audio stream) and the branding splash images of the start-up.
// The video is converted to RGBA and drawn over the whole virtual screen; the
// audio goes to the sound system as raw PCM, whose playing position then
// drives the video clock. While anything plays the player draws and presents
// the frame itself and the program skips its own frame and sound steps.
//
// A movie file is read from outside: its frame size is checked against
// maxFrameSide before the decoder, the frame buffer or the texture exist, and
// a file that fails gets one log line naming it and does not play.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include "foundation/String.h"

class GenericFile;

class MoviePlayer {
public:
    // The largest frame side a movie may have (the texture is a square of
    // the next power of two) and the largest splash image side.
    static constexpr int maxFrameSide = 2048;
    static constexpr int maxSplashSide = 4096;
    static constexpr int readSize = 4096;
    static constexpr float virtualWidth = 640.0f;
    static constexpr float virtualHeight = 480.0f;

    static void create();
    static void destroy();
    static MoviePlayer* instance() { return instance_; }

    MoviePlayer();
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // ---- Program hooks
    void registerCommands();
    void startBranding();
    void update(float seconds);
    bool isPlaying() const { return hasVideo_ || hasAudio_ || branding_; }
    bool handleKeyPress(int key, bool down);
    bool handleButtonPress(int button, bool down);

    // ---- Movies
    void openMovie(const String& name);
    void close();
    bool skip(bool down);

    // ---- What tests read
    bool hasVideo() const { return hasVideo_; }
    bool hasAudio() const { return hasAudio_; }
    bool isBranding() const { return branding_; }
    int getSplashIndex() const { return splashIndex_; }
    float getBrightness() const { return brightness_; }
    int getTextureSize() const { return size_; }
    int getFramesShown() const { return framesShown_; }
    double getLastFrameTime() const { return lastFrameTime_; }
    const String& getMovieName() const { return movieName_; }

    // Converts a decoded 4:2:0, 4:2:2 or 4:4:4 picture to RGBA rows (studio-range
    // BT.601), each row outWidth pixels apart (at least the luma plane's width).
    static void convertFrame(const th_ycbcr_buffer buffer, int pixelFormat, uint8_t* out, int outWidth);
    // A float sample to 16 bits: floor(x * 32767 + 0.5), limited.
    static int16_t toSample(float x);
    static int powerOfTwoAtLeast(int n);

private:
    // Splash images.
    String getNextSplashName();
    void loadSplashImage(const String& name);
    void updateBranding(float seconds);
    void stopSplash();
    void deleteSplashTexture();
    void drawSplash();

    // Movie streams.
    String getIntroMovie();
    void openNextIntro();
    int readPage();
    void queuePage(ogg_page& page);
    bool readHeaders();
    bool readVideoHeaderPacket(ogg_packet& packet);
    void clearStreams();
    bool drainAudio();
    bool decodeAudio(ogg_packet& packet);
    double getMovieClock();
    void uploadFrame();
    void drawFrame();
    void refuse(const char* why);

    static MoviePlayer* instance_;

    ogg_sync_state sync_{};
    bool syncReady_ = false;
    bool continueIntro_ = false;
    int introIndex_ = -1;
    bool hasVideo_ = false;
    bool hasAudio_ = false;
    uint32_t startTime_ = 0;
    double lastFrameTime_ = 0.0;
    double movieTime_ = 0.0;
    double wallSeconds_ = 0.0;  // the clock without a timer system
    int theoraSerial_ = 0;
    int vorbisSerial_ = 0;
    th_info theoraInfo_{};
    th_comment theoraComment_{};
    th_setup_info* theoraSetup_ = nullptr;
    th_dec_ctx* theoraDecoder_ = nullptr;
    ogg_stream_state theoraStream_{};
    bool theoraStreamReady_ = false;
    bool theoraInfoReady_ = false;
    int theoraHeaders_ = 0;
    std::vector<uint8_t> frameBuffer_;
    int32_t texture_ = -1;
    int size_ = 0;
    vorbis_info vorbisInfo_{};
    vorbis_comment vorbisComment_{};
    vorbis_dsp_state vorbisDsp_{};
    vorbis_block vorbisBlock_{};
    ogg_stream_state vorbisStream_{};
    bool vorbisStreamReady_ = false;
    bool vorbisInfoReady_ = false;
    bool vorbisSynthesisReady_ = false;
    int vorbisHeaders_ = 0;
    bool audioFull_ = false;
    bool audioSilent_ = false;  // the sound system took no stream: the samples are dropped
    int audioChannel_ = -1;
    std::vector<int16_t> samples_;
    GenericFile* file_ = nullptr;
    bool atEnd_ = false;
    bool frameShown_ = false;
    int framesShown_ = 0;

    bool branding_ = false;
    int splashIndex_ = -1;
    float fadeTime_ = 0.0f;
    float showTime_ = 0.0f;
    float brightness_ = 0.0f;
    int32_t splashTexture_ = -1;
    bool fadingIn_ = false;
    bool fadingOut_ = false;
    float splashTimer_ = 0.0f;
    float splashCoords_[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // left, bottom, right, top

    String movieName_;
};
