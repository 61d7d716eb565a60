// The movie player's work per shown frame: decode one 640 x 360 Theora frame
// and convert it to RGBA rows for the texture, in one thread. The frame is a
// key frame (every frame of the encoded clip is one), the dearest kind to
// decode, fed again at each iteration.

#include <benchmark/benchmark.h>

#include <theora/theoradec.h>
#include <theora/theoraenc.h>

#include <cstdint>
#include <vector>

#include "sound/MoviePlayer.h"

namespace {

constexpr int pictureWidth = 640;
constexpr int pictureHeight = 360;
// Theora codes whole 16 x 16 blocks: 640 is 40 of them, while 360 is not a multiple, so the height
// rises to 23 x 16 = 368. The picture is the first 360 rows of that frame.
constexpr int frameWidth = 640;  // multiples of 16
constexpr int frameHeight = 368;

struct Packet {
    std::vector<unsigned char> bytes;
    bool header = false;
};

// Fields not set here, such as the picture offsets and the target bitrate, keep the zeros of
// th_info_init. With no bitrate given, the quality setting steers the encoder.
th_info movieInfo()
{
    th_info info;
    th_info_init(&info);
    info.frame_width = frameWidth;
    info.frame_height = frameHeight;
    info.pic_width = pictureWidth;
    info.pic_height = pictureHeight;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.fps_numerator = 30;
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.quality = 40;
    // A shift of 0 leaves no room in the granule position to count frames since a key frame, so
    // each frame has to be one.
    info.keyframe_granule_shift = 0;
    return info;
}

// The headers and one key frame of a busy picture (a sweep with stripes).
bool encodeClip(std::vector<Packet>& out)
{
    th_info info = movieInfo();
    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_info_clear(&info);
    if (!encoder)
        return false;
    th_comment comment;
    th_comment_init(&comment);
    // The packet's memory belongs to the encoder and lasts only until a later call, so both loops
    // copy the bytes out.
    ogg_packet packet;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0)
        out.push_back({std::vector<unsigned char>(packet.packet, packet.packet + packet.bytes), true});
    th_comment_clear(&comment);
    // In 4:2:0 each chroma plane has half the width and half the height: 640 x 368 = 235,520 luma
    // bytes and 320 x 184 = 58,880 for u and for v.
    std::vector<unsigned char> y(size_t(frameWidth * frameHeight)), u(size_t(frameWidth * frameHeight / 4)),
        v(size_t(frameWidth * frameHeight / 4));
    // The remainder is 0 to 219, so luma stays within 16 to 235.
    for (int row = 0; row < frameHeight; ++row)
        for (int col = 0; col < frameWidth; ++col)
            y[size_t(row * frameWidth + col)] = (unsigned char)(16 + (col * 3 + row * 5 + (col / 7) * 31) % 220);
    for (int row = 0; row < frameHeight / 2; ++row)
        for (int col = 0; col < frameWidth / 2; ++col) {
            u[size_t(row * (frameWidth / 2) + col)] = (unsigned char)(60 + (col * 2 + row) % 140);
            v[size_t(row * (frameWidth / 2) + col)] = (unsigned char)(200 - (row * 3 + col) % 150);
        }
    th_ycbcr_buffer buffer;
    buffer[0] = {frameWidth, frameHeight, frameWidth, y.data()};
    buffer[1] = {frameWidth / 2, frameHeight / 2, frameWidth / 2, u.data()};
    buffer[2] = {frameWidth / 2, frameHeight / 2, frameWidth / 2, v.data()};
    bool ok = th_encode_ycbcr_in(encoder, buffer) == 0;
    // The 1 tells the encoder that no more frames follow.
    while (ok && th_encode_packetout(encoder, 1, &packet) > 0)
        out.push_back({std::vector<unsigned char>(packet.packet, packet.packet + packet.bytes), false});
    th_encode_free(encoder);
    // A clip that ends in a header holds no frame to decode, so it counts as a failure.
    return ok && !out.empty() && !out.back().header;
}

// The result points into p without copying, so p must outlive it. Only packet 0 is marked as the
// beginning of the stream, which the decoder expects of the first header; -1 means that no granule
// position is given.
ogg_packet asPacket(Packet& p, int number)
{
    ogg_packet packet{};
    packet.packet = p.bytes.data();
    packet.bytes = long(p.bytes.size());
    packet.b_o_s = number == 0 ? 1 : 0;
    packet.granulepos = -1;
    packet.packetno = number;
    return packet;
}

void BM_DecodeMovieFrame(benchmark::State& state)
{
    std::vector<Packet> packets;
    if (!encodeClip(packets)) {
        state.SkipWithError("the clip could not be encoded");
        return;
    }
    th_info info;
    th_comment comment;
    th_info_init(&info);
    th_comment_init(&comment);
    th_setup_info* setup = nullptr;
    size_t next = 0;
    // Stops at the first frame packet, so next is both the number of headers read and the index of
    // the frame to replay.
    for (; next < packets.size() && packets[next].header; ++next) {
        ogg_packet packet = asPacket(packets[next], int(next));
        if (th_decode_headerin(&info, &comment, &setup, &packet) < 0) {
            state.SkipWithError("a header was refused");
            return;
        }
    }
    th_dec_ctx* decoder = th_decode_alloc(&info, setup);
    th_setup_free(setup);
    // The frame width must be read before th_info_clear below wipes it.
    const int side = MoviePlayer::powerOfTwoAtLeast(int(info.frame_width));
    std::vector<uint8_t> rgba(size_t(side) * size_t(side) * 4);
    th_info_clear(&info);
    th_comment_clear(&comment);
    if (!decoder || next >= packets.size()) {
        state.SkipWithError("no decoder");
        return;
    }
    // Packet numbers carry on after the headers and keep rising, though the bytes are the same
    // each time.
    int number = int(next);
    for (auto _ : state) {
        ogg_packet packet = asPacket(packets[next], number++);
        // Only 0 means a newly decoded frame; the positive result for a repeated frame also stops
        // the run.
        if (th_decode_packetin(decoder, &packet, nullptr) != 0) {
            state.SkipWithError("the frame was refused");
            break;
        }
        // The planes filled in here are the decoder's own memory, so they are converted before the
        // next packet goes in.
        th_ycbcr_buffer buffer;
        th_decode_ycbcr_out(decoder, buffer);
        MoviePlayer::convertFrame(buffer, TH_PF_420, rgba.data(), side);
        benchmark::DoNotOptimize(rgba.data());
    }
    th_decode_free(decoder);
}
BENCHMARK(BM_DecodeMovieFrame)->Unit(benchmark::kMillisecond);

}  // namespace
