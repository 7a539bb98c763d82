// Sounds: WAV files decode, damaged ones (bad chunk sizes, unsupported forms) are refused without
// reading past their bytes, and the voice in the capture sink: a new sound stops the one before,
// and a sound plays for its length on the tick clock.
#include "toolbox/sound/sound.h"
#include "toolbox/sound/wave.h"
#include "toolbox/time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds small PCM sounds from a byte pattern, writes them as WAV bytes and parses those back,
// whole or damaged at known offsets. The playing tests run the voice against a capture sink that
// records events and a tick clock that the test sets, so no audio device or real waiting is
// involved. Lengths are in ticks of a sixtieth of a second, and each test picks its rate and frame
// count so that the expected number comes out exactly. Sink and clock are shared state, which the
// fixture sets up and puts back around each test.
Wave_Sound tone(int rate, int channels, int bits, size_t frames)
{
    Wave_Sound s;
    s.rate = rate;
    s.channels = channels;
    s.bits = bits;
    s.samples.resize(frames * size_t(channels * bits / 8));
    for (size_t i = 0; i < s.samples.size(); ++i)
        s.samples[i] = UInt8(i * 7);
    return s;
}

// Overwrites four bytes in place, low byte first as WAV stores them. It does not grow the vector,
// so at + 4 must lie within it.
void put32(std::vector<UInt8> &b, size_t at, UInt32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = UInt8(v >> (8 * i));
}

} // namespace

TEST(Wave, DecodesWhatItWrites)
{
    // The first entry names std::tuple and thereby gives the list its element type, which the
    // plain braces after it rely on. With 101 frames the 8-bit mono case has an odd number of data
    // bytes.
    for (auto [rate, channels, bits] : {std::tuple{11025, 1, 8}, {44100, 2, 16}, {8000, 2, 8}, {22050, 1, 16}}) {
        const Wave_Sound s = tone(rate, channels, bits, 101);
        const std::vector<UInt8> bytes = wave_bytes(s);
        Wave_Sound back;
        ASSERT_EQ(parse_wave(bytes.data(), bytes.size(), &back), wave_ok) << rate << " " << channels << " " << bits;
        EXPECT_EQ(back.rate, rate);
        EXPECT_EQ(back.channels, channels);
        EXPECT_EQ(back.bits, bits);
        EXPECT_EQ(back.samples, s.samples);
    }
    // 600 frames at 600 a second last one second, or 60 ticks; one frame more makes 60.1, which
    // counts as 61 so that the end is not cut off.
    EXPECT_EQ(wave_ticks(tone(600, 1, 8, 600)), 60u);
    EXPECT_EQ(wave_ticks(tone(600, 1, 8, 601)), 61u) << "rounded up";
}

TEST(Wave, SkipsUnknownChunksWithTheirPadding)
{
    const Wave_Sound s = tone(8000, 1, 8, 10);
    std::vector<UInt8> bytes = wave_bytes(s);
    // An odd-sized "LIST" chunk between "fmt " and "data": padded to an even length.
    const std::vector<UInt8> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 36 is where "data" starts: 12 bytes of RIFF header, 8 of chunk head and 16 of format.
    // The size 3 in the new chunk leaves out its padding byte, so a parser that forgot it would
    // look for "data" one byte early.
    bytes.insert(bytes.begin() + 36, list.begin(), list.end());
    // The RIFF size counts what follows its own field, so it is the file's length less 8 and must
    // grow with the insertion.
    put32(bytes, 4, UInt32(bytes.size() - 8));
    Wave_Sound back;
    ASSERT_EQ(parse_wave(bytes.data(), bytes.size(), &back), wave_ok);
    EXPECT_EQ(back.samples, s.samples);
}

TEST(Wave, RefusesDamagedFiles)
{
    const std::vector<UInt8> good = wave_bytes(tone(8000, 1, 16, 50));
    // Each case damages its own copy of the good file at a fixed offset: 16 is the size of "fmt ",
    // 20 the format code, 22 the channels, 24 the rate, 32 the block align, 34 the bits and 40 the
    // size of "data". The size near 4 GB catches sums done in 32 bits, where 44 + 0xFFFFFFFF wraps
    // round to 43 and seems to fit.
    struct Case {
        const char *what;
        void (*damage)(std::vector<UInt8> &);
        Wave_Error expected;
    };
    const Case cases[] = {
        {"no RIFF", [](std::vector<UInt8> &b) { b[0] = 'X'; }, wave_not_riff},
        {"no WAVE", [](std::vector<UInt8> &b) { b[8] = 'X'; }, wave_not_riff},
        {"header only", [](std::vector<UInt8> &b) { b.resize(12); }, wave_no_format},
        {"fmt size past the end", [](std::vector<UInt8> &b) { put32(b, 16, 0xFFFFFFF0u); }, wave_truncated},
        {"fmt too short", [](std::vector<UInt8> &b) { put32(b, 16, 8); }, wave_truncated},
        {"data size past the end", [](std::vector<UInt8> &b) { put32(b, 40, UInt32(b.size())); }, wave_truncated},
        {"data size near 4 GB", [](std::vector<UInt8> &b) { put32(b, 40, 0xFFFFFFFFu); }, wave_truncated},
        {"cut inside a chunk head", [](std::vector<UInt8> &b) { b.resize(40); }, wave_truncated},
        {"not PCM", [](std::vector<UInt8> &b) { b[20] = 3; }, wave_unsupported},
        {"24 bits", [](std::vector<UInt8> &b) { b[34] = 24; }, wave_unsupported},
        {"no channels", [](std::vector<UInt8> &b) { b[22] = 0; }, wave_unsupported},
        {"rate 0", [](std::vector<UInt8> &b) { put32(b, 24, 0); }, wave_unsupported},
        {"block align wrong", [](std::vector<UInt8> &b) { b[32] = 7; }, wave_unsupported},
        {"data before fmt", [](std::vector<UInt8> &b) { std::memcpy(&b[12], "data", 4); }, wave_no_format},
    };
    for (const Case &c : cases) {
        std::vector<UInt8> bytes = good;
        c.damage(bytes);
        // A copy of exactly its size, so that the sanitizers catch any read past it.
        std::vector<UInt8> exact(bytes.begin(), bytes.end());
        // Starts with samples in it, so that the check below proves a refusal empties the result
        // and does not leave an old sound behind.
        Wave_Sound back = tone(8000, 1, 8, 3);
        EXPECT_EQ(parse_wave(exact.data(), exact.size(), &back), c.expected) << c.what;
        EXPECT_TRUE(back.samples.empty()) << c.what;
    }
    Wave_Sound none;
    EXPECT_EQ(read_wave_file("/nonexistent/file.wav", &none), wave_no_file);
}

class SoundCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        use_sound_capture(true);
        clear_sound_capture();
        set_test_ticks(1000);
    }
    void TearDown() override
    {
        // The voice is stopped while the capture sink is still in use, and the events are cleared
        // last, so the stop leaves nothing for the next test.
        sound_voice_stop();
        use_sound_capture(false);
        clear_sound_capture();
        use_real_clock();
    }
};

TEST_F(SoundCapture, ANewSoundStopsTheOneBefore)
{
    const Wave_Sound one_second = tone(8000, 1, 8, 8000);
    EXPECT_FALSE(sound_voice_playing());
    ASSERT_TRUE(sound_voice_play(one_second, "first"));
    ASSERT_TRUE(sound_voice_play(one_second, "second"));
    const auto &events = sound_capture_events();
    // Starting the second sound records a stop before its own play, which makes three events from
    // two calls.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Sound_Capture_Event::voice_play);
    EXPECT_EQ(events[0].label, "first");
    EXPECT_EQ(events[1].kind, Sound_Capture_Event::voice_stop);
    EXPECT_EQ(events[2].label, "second");
    EXPECT_EQ(events[2].ticks, 60u);
}

TEST_F(SoundCapture, PlaysForItsLengthOnTheTickClock)
{
    ASSERT_TRUE(sound_voice_play(tone(8000, 1, 8, 4000), "half a second"));
    // 4000 frames at 8000 a second are 30 ticks, so tick 29 is the last at which the voice still
    // plays.
    advance_test_ticks(29);
    EXPECT_TRUE(sound_voice_playing());
    advance_test_ticks(1);
    EXPECT_FALSE(sound_voice_playing()) << "finished after 30 ticks";
    sound_voice_stop();
    EXPECT_EQ(sound_capture_events().back().kind, Sound_Capture_Event::voice_stop) << "a finished voice is closed by stop";
    EXPECT_FALSE(sound_voice_play(Wave_Sound{}, "empty")) << "a sound of no form is refused";
}

TEST_F(SoundCapture, AClipTakesItsLength)
{
    ASSERT_TRUE(sound_play_clip(tone(6000, 1, 8, 600), "click"));
    // 600 frames at 6000 a second are 6 ticks. The test never advances the clock itself, so the
    // move from 1000 to 1006 shows that the call returns only when the clip is over.
    EXPECT_EQ(TickCount(), 1006u);
    EXPECT_EQ(sound_capture_events().back().kind, Sound_Capture_Event::clip);
}
