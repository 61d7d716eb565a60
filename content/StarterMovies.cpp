// Writes the starter intro movie, Assets/Movies/intro.ogg: two seconds of
// Theora video (a coloured sweep with a bright bar crossing it) and a Vorbis
// tone under it, interleaved in one Ogg file. Serial numbers and every input
// are fixed, so running it again gives the same bytes.
//   quellmoor_movies <Assets folder>

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int pictureWidth = 320;
constexpr int pictureHeight = 180;
// Theora codes whole blocks of 16 pixels, so the 180 picture rows sit in a frame of 192 (12 x 16).
// The 12 rows left over are encoded but lie outside the displayed picture.
constexpr int frameWidth = 320;  // multiples of 16
constexpr int frameHeight = 192;
constexpr int framesPerSecond = 15;
constexpr int frameCount = 30;
constexpr int sampleRate = 22050;
constexpr double pi = 3.14159265358979323846;

// One finished Ogg page, with the time in seconds by which main merges the two streams.
struct TimedPage {
    double time;
    std::vector<unsigned char> bytes;
};

// A page from libogg points into buffers that belong to the stream and that a later call on it may
// overwrite. So header and body are copied here, one behind the other, just as they will stand in
// the file.
void keepPage(std::vector<TimedPage>& pages, const ogg_page& page, double time)
{
    TimedPage timed;
    timed.time = time;
    timed.bytes.assign(page.header, page.header + page.header_len);
    timed.bytes.insert(timed.bytes.end(), page.body, page.body + page.body_len);
    pages.push_back(std::move(timed));
}

// Fills the three 4:2:0 planes, y at full size, u and v at half width and half height. Luma runs
// from 40 to 199 with the bar at 235, u from 90 to 169 and v from 102 to 160, so no value
// overflows its byte. The vectors must already have the size of their planes.
void paintFrame(int n, std::vector<unsigned char>& y, std::vector<unsigned char>& u, std::vector<unsigned char>& v)
{
    // The bar starts at column 10 in frame 1 and at 309 in frame 29, where only 11 of its 24
    // columns still fit; the loop bound on col cuts off the rest.
    const int barX = n * frameWidth / frameCount;
    for (int row = 0; row < frameHeight; ++row)
        for (int col = 0; col < frameWidth; ++col) {
            int luma = 40 + (col + row + n * 4) % 160;
            if (col >= barX && col < barX + 24)
                luma = 235;
            y[size_t(row * frameWidth + col)] = (unsigned char)luma;
        }
    for (int row = 0; row < frameHeight / 2; ++row)
        for (int col = 0; col < frameWidth / 2; ++col) {
            u[size_t(row * (frameWidth / 2) + col)] = (unsigned char)(90 + (col * 2 + n) % 80);
            v[size_t(row * (frameWidth / 2) + col)] = (unsigned char)(160 - (row * 2) % 60);
        }
}

// Gives its pages out in three lists, because Ogg wants the beginning pages of all streams before
// other pages. encodeAudio adds to the same two header lists, while each has its own list of data
// pages.
bool encodeVideo(std::vector<TimedPage>& pages, std::vector<TimedPage>& headerPages,
                 std::vector<TimedPage>& laterHeaders)
{
    th_info info;
    th_info_init(&info);
    info.frame_width = frameWidth;
    info.frame_height = frameHeight;
    info.pic_width = pictureWidth;
    info.pic_height = pictureHeight;
    info.pic_x = 0;
    info.pic_y = 0;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.fps_numerator = framesPerSecond;
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    // Without a target bitrate the encoder works to the quality below, on a scale of 0 to 63.
    info.target_bitrate = 0;
    info.quality = 32;
    // Five bits of the granule position count the frames since the last keyframe, enough for 32,
    // so the whole clip of 30 frames fits behind one keyframe.
    info.keyframe_granule_shift = 5;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_info_clear(&info);
    if (!encoder)
        return false;
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x51564d31);
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    ogg_page page;
    bool first = true;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&stream, &packet);
        if (first) {
            // The first header alone on the beginning page.
            while (ogg_stream_flush(&stream, &page) > 0)
                keepPage(headerPages, page, 0.0);
            first = false;
        }
    }
    // Flushing closes the last header page, so that the first frame's packet begins a page of its
    // own.
    while (ogg_stream_flush(&stream, &page) > 0)
        keepPage(laterHeaders, page, 0.0);
    th_comment_clear(&comment);

    std::vector<unsigned char> y(size_t(frameWidth * frameHeight)), u(size_t(frameWidth * frameHeight / 4)),
        v(size_t(frameWidth * frameHeight / 4));
    for (int n = 0; n < frameCount; ++n) {
        paintFrame(n, y, u, v);
        th_ycbcr_buffer buffer;
        buffer[0] = {frameWidth, frameHeight, frameWidth, y.data()};
        buffer[1] = {frameWidth / 2, frameHeight / 2, frameWidth / 2, u.data()};
        buffer[2] = {frameWidth / 2, frameHeight / 2, frameWidth / 2, v.data()};
        if (th_encode_ycbcr_in(encoder, buffer) != 0)
            return false;
        // The encoder marks the packet of the last frame as the end of the stream.
        const int last = n == frameCount - 1 ? 1 : 0;
        while (th_encode_packetout(encoder, last, &packet) > 0)
            ogg_stream_packetin(&stream, &packet);
        // A page comes out only once enough data has gathered, so it may hold several frames; it
        // takes the time of the frame that filled it. What remains after the loop is flushed with
        // the time 30 / 15 = 2.0 seconds.
        while (ogg_stream_pageout(&stream, &page) > 0)
            keepPage(pages, page, double(n) / framesPerSecond);
    }
    while (ogg_stream_flush(&stream, &page) > 0)
        keepPage(pages, page, double(frameCount) / framesPerSecond);
    ogg_stream_clear(&stream);
    th_encode_free(encoder);
    return true;
}

bool encodeAudio(std::vector<TimedPage>& pages, std::vector<TimedPage>& headerPages,
                 std::vector<TimedPage>& laterHeaders)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, sampleRate, 0.1f) != 0)
        return false;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x51564d32);
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_page page;
    // The identification header goes in and out alone, so that it fills the beginning page by
    // itself. The other two headers follow on later pages, and the flush after them keeps the
    // sound off those pages.
    ogg_stream_packetin(&stream, &header);
    while (ogg_stream_flush(&stream, &page) > 0)
        keepPage(headerPages, page, 0.0);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    while (ogg_stream_flush(&stream, &page) > 0)
        keepPage(laterHeaders, page, 0.0);

    // 22050 x 30 / 15 = 44100 samples, two seconds, the same length as the picture.
    const int total = sampleRate * frameCount / framesPerSecond;
    constexpr int chunk = 1024;
    for (int done = 0; done <= total; done += chunk) {
        const int count = std::min(chunk, total - done);
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, count);
            for (int i = 0; i < count; ++i) {
                const double t = double(done + i) / sampleRate;
                // A 220 Hz sine at 0.3 of full scale that fades in over a quarter second: at 0.1
                // seconds the factor is 0.4.
                buffer[0][i] = float(0.3 * std::sin(2.0 * pi * 220.0 * t) * std::min(1.0, t * 4.0));
            }
            vorbis_analysis_wrote(&dsp, count);
        } else {
            vorbis_analysis_wrote(&dsp, 0);
        }
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
                ogg_stream_packetin(&stream, &packet);
        }
        // Small pages, so that the audio lies beside the video it goes with.
        if (done % (chunk * 4) == 0) {
            // The granule position of a Vorbis page counts samples, so dividing by the rate gives
            // the time at which its sound ends. Four chunks are 4096 samples, about 0.19 seconds.
            while (ogg_stream_flush(&stream, &page) > 0)
                keepPage(pages, page, double(ogg_page_granulepos(&page)) / sampleRate);
        }
    }
    while (ogg_stream_flush(&stream, &page) > 0)
        keepPage(pages, page, double(ogg_page_granulepos(&page)) / sampleRate);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quellmoor_movies <Assets folder>\n");
        return 2;
    }
    std::vector<TimedPage> video, audio, beginnings, headers;
    if (!encodeVideo(video, beginnings, headers) || !encodeAudio(audio, beginnings, headers)) {
        std::fprintf(stderr, "encoding failed\n");
        return 1;
    }
    // Beginning pages first, then the other headers, then the data by time.
    const std::filesystem::path path = std::filesystem::path(argv[1]) / "Movies" / "intro.ogg";
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    for (const TimedPage& p : beginnings)
        out.write(reinterpret_cast<const char*>(p.bytes.data()), std::streamsize(p.bytes.size()));
    for (const TimedPage& p : headers)
        out.write(reinterpret_cast<const char*>(p.bytes.data()), std::streamsize(p.bytes.size()));
    // Merges two lists that are each in time order already, so every stream keeps its own page
    // order. At equal times the video page goes first, and once one list is used up the other is
    // copied to its end.
    size_t a = 0, b = 0;
    while (a < video.size() || b < audio.size()) {
        const bool takeVideo = b >= audio.size() || (a < video.size() && video[a].time <= audio[b].time);
        const TimedPage& p = takeVideo ? video[a++] : audio[b++];
        out.write(reinterpret_cast<const char*>(p.bytes.data()), std::streamsize(p.bytes.size()));
    }
    // A stream that failed to open stays failed through all the writes, so this one test turns it
    // into an exit code.
    return out ? 0 : 1;
}
