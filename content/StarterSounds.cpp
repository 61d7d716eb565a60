// Writes the starter sounds under Assets/Sounds: short synthesised effects
// as 16-bit mono WAV files, a few Ogg Vorbis files (the level-up fanfare, the
// debug beep, a music loop and the Fenwood wind), and the sound banks that
// name them. Each effect has its own pitch so that a test can tell them
// apart in what the game plays.
//   quellmoor_sounds <Assets folder>

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int sampleRate = 22050;
constexpr double pi = 3.14159265358979323846;

// Set once by main before the first write; writeFile puts it in front of every name.
std::filesystem::path root;

// How an effect sounds: a tone (with a few harmonics) gliding from its start
// to its end pitch, a quick attack and an exponential decay, some noise.
struct Voice {
    double seconds = 0.1;
    double startHz = 440.0;
    double endHz = 440.0;
    double loudness = 0.6;
    double decay = 8.0;      // per second
    double noise = 0.0;      // share of noise
    double harmonics = 0.2;  // the second and third partials' share
    double tremoloHz = 0.0;
};

// Renders one voice to samples. The noise starts from the same seed at every call and nothing else
// is random, so equal voices give equal samples. A voice of 0.1 seconds gives 2205 of them.
std::vector<int16_t> synthesise(const Voice& v)
{
    const int count = int(v.seconds * sampleRate);
    std::vector<int16_t> out(size_t(count), 0);
    uint32_t seed = 12345u;
    double phase = 0.0;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / sampleRate;
        const double along = count > 1 ? double(i) / double(count - 1) : 0.0;
        // The pitch glides by equal ratios, not equal steps: from 440 to 880 Hz the halfway pitch
        // is about 622 Hz. This divides by startHz, so it must not be zero.
        const double hz = v.startHz * std::pow(v.endHz / v.startHz, along);
        // The phase is summed sample by sample. Computing it as pitch times time would make the
        // wave jump while the pitch glides.
        phase += 2.0 * pi * hz / sampleRate;
        // Four milliseconds of rise and ten of fall keep the wave from starting or stopping at a
        // step, which would be heard as a click. With a decay of 0 the fall is all that ends the
        // sound.
        const double attack = std::min(1.0, t / 0.004);
        const double release = std::min(1.0, (v.seconds - t) / 0.01);
        double envelope = attack * release * std::exp(-v.decay * t);
        // Tremolo swings the loudness between 0.5 and 1.0 of the envelope; a rate of 0 leaves it
        // out.
        if (v.tremoloHz > 0.0)
            envelope *= 0.75 + 0.25 * std::sin(2.0 * pi * v.tremoloHz * t);
        // A linear congruential step that wraps at 32 bits. The low bits of such a generator
        // repeat quickly, so the noise uses the upper 24 only, spread over -1 to just below 1.
        seed = seed * 1664525u + 1013904223u;
        const double noise = double(seed >> 8) / double(1u << 24) * 2.0 - 1.0;
        // The three shares add up to 1, since 0.6 and 0.4 split the harmonics' part, so the tone
        // stays within -1 to 1 however large that part is.
        const double tone = (1.0 - v.harmonics) * std::sin(phase) + v.harmonics * 0.6 * std::sin(2.0 * phase) +
                            v.harmonics * 0.4 * std::sin(3.0 * phase);
        const double sample = v.loudness * envelope * ((1.0 - v.noise) * tone + v.noise * noise);
        // Clamped before it is scaled, and 32000 lies below the 16-bit limit of 32767, so the
        // conversion can't overflow.
        out[size_t(i)] = int16_t(std::lround(std::max(-1.0, std::min(1.0, sample)) * 32000.0));
    }
    return out;
}

// WAV stores numbers with the low byte first. Only the low 16 bits of v are written, and put32
// builds on that by sending its lower half before its upper one.
void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xffffu);
    put16(b, v >> 16);
}

// Makes the folders on the way to the file, so a new subfolder needs nothing but its name in the
// call.
void writeFile(const std::string& name, const void* data, size_t size)
{
    const std::filesystem::path path = root / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(static_cast<const char*>(data), std::streamsize(size));
}

void writeText(const std::string& name, const std::string& text)
{
    writeFile(name, text.data(), text.size());
}

// Builds the whole file in memory, a header of 44 bytes and then the samples. For 0.1 seconds
// there are 4410 data bytes, and the RIFF size is 4446 because it leaves out the first 8 bytes of
// the file.
void writeWav(const std::string& name, const Voice& voice)
{
    const std::vector<int16_t> samples = synthesise(voice);
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, 36 + dataBytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The length of the format block: the six fields up to the "data" mark must come to 16 bytes.
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, sampleRate);
    // Bytes per second, then bytes per sample frame (2), then bits per sample; all three follow
    // from 16-bit mono and must change together with it.
    put32(b, sampleRate * 2);
    put16(b, 2);
    put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, dataBytes);
    for (int16_t s : samples)
        put16(b, uint16_t(s));
    writeFile(name, b.data(), b.size());
}

// Ogg Vorbis at quality 0.2, one logical stream with a fixed serial number,
// so that the bytes are the same at every run.
void writeOgg(const std::string& name, const std::vector<Voice>& parts)
{
    std::vector<int16_t> samples;
    for (const Voice& v : parts) {
        const std::vector<int16_t> s = synthesise(v);
        samples.insert(samples.end(), s.begin(), s.end());
    }
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, 1, sampleRate, 0.2f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x51554c4d);
    std::vector<uint8_t> out;
    // With all set, what is waiting is forced out as pages; otherwise a page is taken only once it
    // is full enough. Page bytes belong to the stream and are copied to out at once.
    auto flush = [&](bool all) {
        ogg_page page;
        while (all ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    };
    ogg_packet header, commentPacket, codePacket;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codePacket);
    // All three headers go in before the flush, because libogg itself puts the first packet of a
    // stream alone on its first page. The flush ends the header pages before sound data begins.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codePacket);
    flush(true);
    size_t at = 0;
    while (true) {
        const size_t chunk = std::min<size_t>(1024, samples.size() - at);
        if (chunk > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(chunk));
            for (size_t i = 0; i < chunk; ++i)
                buffer[0][i] = float(samples[at + i]) / 32768.0f;
        }
        // A chunk of 0 tells the encoder that the sound is over, so the loop makes one more round
        // after the last sample. The blocks still held back are drained in that round, before the
        // break.
        vorbis_analysis_wrote(&dsp, int(chunk));
        at += chunk;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                flush(false);
            }
        }
        if (chunk == 0)
            break;
    }
    flush(true);
    ogg_stream_clear(&stream);
    // The block and the analysis state were set up from info, so they are cleared before it.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    writeFile(name, out.data(), out.size());
}

// Equal start and end pitch make the ratio in synthesise 1, which holds the pitch steady.
Voice tone(double seconds, double hz, double loudness = 0.6, double decay = 8.0)
{
    Voice v;
    v.seconds = seconds;
    v.startHz = v.endHz = hz;
    v.loudness = loudness;
    v.decay = decay;
    return v;
}

Voice glide(double seconds, double fromHz, double toHz, double loudness = 0.6, double decay = 3.0)
{
    Voice v = tone(seconds, fromHz, loudness, decay);
    v.endHz = toHz;
    return v;
}

// Takes the voice by value and replaces its noise share, whatever it was before, so it can wrap a
// tone, a glide or a spelled-out voice.
Voice rough(Voice v, double noise)
{
    v.noise = noise;
    return v;
}

}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <Assets folder>\n", argv[0]);
        return 1;
    }
    root = argv[1];

    // The interface: the click of a button (1760 Hz), the hover, a new help topic.
    writeWav("Sounds/UI/select.wav", tone(0.08, 1760.0, 0.7, 30.0));
    writeWav("Sounds/UI/hover.wav", tone(0.04, 2640.0, 0.25, 40.0));
    writeWav("Sounds/UI/newHelpTopic.wav", glide(0.4, 880.0, 1320.0, 0.5, 4.0));

    // The game's own sounds.
    writeWav("Sounds/Game/itemPickup.wav", glide(0.12, 600.0, 900.0, 0.5, 10.0));
    writeWav("Sounds/Game/itemRepair.wav", rough(tone(0.2, 1200.0, 0.5, 12.0), 0.4));
    writeWav("Sounds/Game/questComplete.wav", glide(0.6, 523.0, 1046.0, 0.5, 2.0));
    writeWav("Sounds/Game/questFailed.wav", glide(0.6, 392.0, 196.0, 0.5, 2.0));
    writeWav("Sounds/Game/messageAlert.wav", tone(0.15, 1568.0, 0.4, 12.0));
    writeWav("Sounds/Game/chatAlert.wav", tone(0.12, 1318.0, 0.4, 14.0));
    writeWav("Sounds/Game/invalidAction.wav", rough(tone(0.18, 150.0, 0.5, 6.0), 0.2));
    writeWav("Sounds/Game/lostEffect.wav", glide(0.3, 700.0, 350.0, 0.4, 5.0));
    writeWav("Sounds/Game/buyItem.wav", glide(0.15, 1000.0, 1500.0, 0.4, 10.0));
    writeWav("Sounds/Game/sellItem.wav", glide(0.15, 1500.0, 1000.0, 0.4, 10.0));
    writeWav("Sounds/Game/useSlot.wav", tone(0.08, 1100.0, 0.4, 25.0));
    writeWav("Sounds/Game/skillIncrease.wav", glide(0.35, 660.0, 1320.0, 0.5, 4.0));
    writeWav("Sounds/Game/attributeIncrease.wav", glide(0.35, 587.0, 1174.0, 0.5, 4.0));
    writeWav("Sounds/Game/wonGame.wav", glide(1.2, 392.0, 784.0, 0.5, 1.0));
    writeWav("Sounds/Game/lostGame.wav", glide(1.2, 392.0, 98.0, 0.5, 1.0));
    writeWav("Sounds/Game/townAttackWarning.wav", Voice{0.8, 440.0, 440.0, 0.5, 1.0, 0.0, 0.3, 6.0});
    // With a decay of 0 the loudness holds for the whole second and only the tremolo moves it, at
    // 8 swings a second.
    writeWav("Sounds/Game/identifying.wav", Voice{1.0, 990.0, 990.0, 0.3, 0.0, 0.0, 0.2, 8.0});
    writeWav("Sounds/Game/doneIdentifying.wav", glide(0.3, 990.0, 1480.0, 0.5, 6.0));
    writeWav("Sounds/Game/openingChest.wav", rough(Voice{1.0, 260.0, 240.0, 0.3, 0.0, 0.0, 0.3, 3.0}, 0.5));
    writeWav("Sounds/Game/searching.wav", rough(Voice{1.0, 310.0, 290.0, 0.3, 0.0, 0.0, 0.3, 4.0}, 0.6));
    writeWav("Sounds/Game/creatingGate.wav", Voice{1.0, 220.0, 440.0, 0.3, 0.0, 0.0, 0.4, 5.0});
    writeWav("Sounds/Game/tradeRequest.wav", tone(0.25, 1046.0, 0.4, 8.0));
    writeWav("Sounds/Game/timeTick.wav", tone(0.05, 2093.0, 0.3, 40.0));
    writeWav("Sounds/Game/lowHealth.wav", Voice{0.6, 80.0, 80.0, 0.5, 2.0, 0.0, 0.3, 0.0});

    // Blows: the player's hit (330 Hz), its harder kinds and a miss; banks pick among them.
    writeWav("Sounds/Combat/hit1.wav", rough(tone(0.15, 330.0, 0.8, 14.0), 0.2));
    writeWav("Sounds/Combat/hit2.wav", rough(tone(0.15, 340.0, 0.8, 14.0), 0.2));
    writeWav("Sounds/Combat/crushing.wav", rough(tone(0.25, 180.0, 0.9, 9.0), 0.3));
    writeWav("Sounds/Combat/critical.wav", rough(tone(0.2, 420.0, 0.9, 10.0), 0.2));
    writeWav("Sounds/Combat/miss.wav", rough(glide(0.12, 1200.0, 600.0, 0.3, 12.0), 0.7));
    // The bank names the two hits written just above; a renamed WAV must be renamed here too.
    writeText("Sounds/Combat/hit.snd",
              "// A blow that lands.\nSound Sounds/Combat/hit1.wav\nSound Sounds/Combat/hit2.wav\n"
              "MinDist 8\nVolumeVariation 0.1\nPitchVariation 0.03\n");
    writeText("Sounds/Combat/miss.snd", "Sound Sounds/Combat/miss.wav\nMinDist 8\nPitchVariation 0.05\n");

    // Creatures and people: what they say when they see, idle, bite and hurt. A
    // death falls from its pitch to half of it.
    writeWav("Sounds/Creatures/fenHoundBite.wav", rough(tone(0.15, 460.0, 0.7, 12.0), 0.3));
    writeWav("Sounds/Creatures/fenHoundSnap.wav", rough(tone(0.08, 900.0, 0.4, 25.0), 0.5));
    writeWav("Sounds/Creatures/fenHoundYelp.wav", glide(0.2, 1000.0, 800.0, 0.5, 8.0));
    writeWav("Sounds/Creatures/fenHoundBark.wav", rough(glide(0.2, 500.0, 400.0, 0.6, 8.0), 0.3));
    writeWav("Sounds/Creatures/fenHoundPant.wav", rough(tone(0.5, 200.0, 0.2, 2.0), 0.8));
    writeWav("Sounds/Creatures/mireShamblerSlam.wav", rough(tone(0.2, 140.0, 0.8, 10.0), 0.4));
    writeWav("Sounds/Creatures/mireShamblerCrush.wav", rough(tone(0.3, 110.0, 0.9, 7.0), 0.4));
    writeWav("Sounds/Creatures/mireShamblerGroan.wav", glide(0.4, 160.0, 120.0, 0.6, 3.0));
    writeWav("Sounds/Creatures/mireShamblerMoan.wav", glide(0.6, 130.0, 150.0, 0.5, 2.0));
    writeWav("Sounds/Creatures/mireShamblerGurgle.wav", rough(Voice{0.6, 90.0, 90.0, 0.3, 2.0, 0.0, 0.3, 9.0}, 0.5));
    writeWav("Sounds/Creatures/marshWispZap.wav", rough(glide(0.12, 2000.0, 3000.0, 0.5, 15.0), 0.3));
    writeWav("Sounds/Creatures/marshWispCrackle.wav", rough(tone(0.2, 2500.0, 0.4, 10.0), 0.7));
    writeWav("Sounds/Creatures/marshWispChime.wav", tone(0.5, 2217.0, 0.4, 4.0));
    writeWav("Sounds/Creatures/marshWispHum.wav", Voice{0.8, 370.0, 370.0, 0.2, 1.0, 0.0, 0.2, 3.0});
    writeWav("Sounds/Creatures/creaturePain.wav", glide(0.2, 600.0, 500.0, 0.5, 8.0));
    writeWav("Sounds/Creatures/figureDeath.wav", glide(0.6, 300.0, 150.0, 0.7, 2.0));
    writeWav("Sounds/Creatures/houndDeath.wav", glide(0.6, 620.0, 310.0, 0.8, 2.0));
    writeWav("Sounds/Creatures/wispDeath.wav", glide(0.6, 1600.0, 800.0, 0.6, 2.0));
    writeWav("Sounds/Characters/wardenPain.wav", glide(0.25, 220.0, 190.0, 0.6, 6.0));
    writeWav("Sounds/Characters/seerPain.wav", glide(0.25, 330.0, 280.0, 0.6, 6.0));
    writeWav("Sounds/Characters/townsfolkPain.wav", glide(0.25, 280.0, 240.0, 0.5, 6.0));
    // The hums rise by about a semitone, 247 to 262 Hz here and 196 to 208 Hz for the trader.
    writeWav("Sounds/Characters/townsfolkHum.wav", Voice{0.8, 247.0, 262.0, 0.2, 1.0, 0.0, 0.3, 2.0});
    writeWav("Sounds/Characters/traderHum.wav", Voice{0.8, 196.0, 208.0, 0.2, 1.0, 0.0, 0.3, 2.0});

    // Things the server plays by file name.
    writeWav("Sounds/Player/discoveredGate.wav", glide(0.5, 440.0, 880.0, 0.5, 3.0));
    writeText("Sounds/Player/discoveredGate.snd", "Sound Sounds/Player/discoveredGate.wav\nMinDist 16\n");
    writeWav("Sounds/Magic/powerburn.wav", rough(glide(0.3, 800.0, 400.0, 0.5, 5.0), 0.4));
    writeWav("Sounds/Magic/lifesteal.wav", glide(0.3, 400.0, 800.0, 0.5, 5.0));
    writeWav("Sounds/Items/drinkUse.wav", rough(Voice{0.35, 500.0, 700.0, 0.4, 4.0, 0.3, 0.2, 12.0}, 0.3));
    writeWav("Sounds/Items/money.wav", rough(tone(0.15, 3000.0, 0.4, 20.0), 0.3));

    // Ogg files: streamed while they play.
    writeOgg("Sounds/levelUp.ogg", {glide(0.25, 523.0, 523.0, 0.5, 2.0), glide(0.25, 659.0, 659.0, 0.5, 2.0),
                                    glide(0.5, 784.0, 784.0, 0.5, 2.0)});
    writeOgg("Sounds/debugBeep.ogg", {tone(0.2, 1000.0, 0.5, 0.0)});
    writeOgg("Sounds/Objects/trapClick.ogg", {rough(tone(0.08, 2400.0, 0.5, 30.0), 0.4)});
    writeOgg("Sounds/Objects/trapNeedle.ogg", {glide(0.15, 3000.0, 2000.0, 0.4, 12.0)});
    writeOgg("Sounds/Objects/trapDisarmed.ogg", {glide(0.3, 800.0, 1200.0, 0.4, 6.0)});
    writeOgg("Sounds/Objects/trapAlarm.ogg", {Voice{1.0, 880.0, 880.0, 0.5, 0.5, 0.0, 0.3, 8.0}});
    writeOgg("Sounds/Objects/trapGust.ogg", {rough(glide(0.6, 300.0, 200.0, 0.5, 2.0), 0.8)});
    writeOgg("Sounds/gamblingSuccess.ogg", {glide(0.5, 784.0, 1568.0, 0.5, 2.0)});
    // Covenants: a town falls (a slow fall of a fifth, twice), the own town's
    // alarm (a pulsing 1245 Hz) and a treaty asked of the player (two rising notes).
    writeOgg("Sounds/covenantEliminated.ogg", {glide(0.5, 466.0, 311.0, 0.5, 1.5), glide(0.7, 311.0, 207.0, 0.5, 1.5)});
    writeOgg("Sounds/alarm.ogg", {Voice{1.0, 1245.0, 1245.0, 0.5, 0.5, 0.0, 0.3, 6.0}});
    writeOgg("Sounds/treatyRequest.ogg", {tone(0.2, 698.0, 0.4, 6.0), tone(0.3, 932.0, 0.4, 4.0)});
    writeOgg("Sounds/Music/fenwood.ogg",
             {Voice{2.0, 196.0, 196.0, 0.25, 0.3, 0.0, 0.4, 0.5}, Voice{2.0, 220.0, 220.0, 0.25, 0.3, 0.0, 0.4, 0.5}});
    // Rain loops of three strengths and the thunder that follows a flash.
    writeOgg("Sounds/Ambience/rainLight.ogg", {rough(Voice{2.0, 2000.0, 2000.0, 0.15, 0.0, 0.9, 0.0, 0.0}, 1.0)});
    writeOgg("Sounds/Ambience/rainMedium.ogg", {rough(Voice{2.0, 1500.0, 1500.0, 0.3, 0.0, 0.9, 0.0, 0.0}, 1.0)});
    writeOgg("Sounds/Ambience/rainHard.ogg", {rough(Voice{2.0, 1000.0, 1000.0, 0.5, 0.0, 0.9, 0.0, 0.0}, 1.0)});
    writeOgg("Sounds/Ambience/thunder.ogg", {rough(glide(1.5, 80.0, 40.0, 0.7, 1.5), 0.7)});
    // The town's calm theme and the combat theme that fighting raises over it.
    // Their notes and partials keep clear of the effects' pitches, so that a test hears each apart.
    writeOgg("Sounds/Music/town.ogg",
             {Voice{2.0, 220.0, 220.0, 0.2, 0.2, 0.0, 0.3, 0.5}, Voice{2.0, 277.0, 277.0, 0.2, 0.2, 0.0, 0.3, 0.5},
              Voice{2.0, 247.0, 247.0, 0.2, 0.2, 0.0, 0.3, 0.5}});
    writeOgg("Sounds/Music/combat.ogg",
             {Voice{0.5, 98.0, 98.0, 0.4, 1.0, 0.2, 0.5, 6.0}, Voice{0.5, 131.0, 131.0, 0.4, 1.0, 0.2, 0.5, 6.0},
              Voice{0.5, 98.0, 98.0, 0.4, 1.0, 0.2, 0.5, 6.0}, Voice{0.5, 123.0, 123.0, 0.4, 1.0, 0.2, 0.5, 6.0}});
    // A tremolo of 0.25 Hz makes exactly one slow swell in the four seconds, so its level at the
    // end is the one it started from.
    writeOgg("Sounds/Ambience/fenwoodWind.ogg", {rough(Voice{4.0, 120.0, 110.0, 0.12, 0.0, 0.0, 0.2, 0.25}, 0.8)});

    // Fenwood's ambience: the wind at the listener, frogs and a bird around.
    writeWav("Sounds/Ambience/frog.wav", rough(Voice{0.3, 150.0, 170.0, 0.3, 4.0, 0.0, 0.3, 25.0}, 0.2));
    writeWav("Sounds/Ambience/bird.wav", glide(0.3, 2800.0, 3400.0, 0.25, 6.0));
    // The level file refers to the wind, frog and bird by the names written above. The numbers
    // after each randomSound stand in the order that the second line of the text gives.
    writeText("Sounds/Levels/fenwood.lsb",
              "// Made by the starter-sound program; change the program, not this file.\n"
              "// randomSound file delayAfterPlay checkInterval chance minDistance maxDistance\n"
              "baseSound Sounds/Ambience/fenwoodWind.ogg\n"
              "randomSound Sounds/Ambience/frog.wav 6 3 0.3 10 30\n"
              "randomSound Sounds/Ambience/bird.wav 12 4 0.25 15 40\n");
    return 0;
}
