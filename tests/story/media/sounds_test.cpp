// Sounds: one wave voice at a time (a second play closes the first), the 500 ms wait after a
// play, damaged or missing files told once by name and never played, the built-in clips by
// number, and recording refused.
#include "story/media/sounds.h"
#include "toolbox/events/events.h"
#include "tests/story/media/media_fixture.h"
#include "toolbox/sound/wave.h"

namespace {

// One channel of 8 bits at 6000 frames a second makes a frame one byte, and the length in seconds
// is frames / 6000: 600 frames last a tenth of a second.
std::vector<UInt8> wave_of(UInt32 frames)
{
    Wave_Sound s;
    s.rate = 6000;
    s.channels = 1;
    s.bits = 8;
    s.samples.assign(frames, 100);
    return wave_bytes(s);
}

class Sounds : public Media_Test {
protected:
    void play(const std::string &file, bool expected)
    {
        // Builds a Pascal string, a length byte followed by the characters with no terminator, so
        // the path can be at most 255 bytes long.
        Str255 name;
        name[0] = UInt8(file.size());
        std::memcpy(name + 1, file.data(), file.size());
        EXPECT_EQ(play_wave_file(name), expected) << file;
    }
};

} // namespace

TEST_F(Sounds, ASecondPlayClosesTheFirst)
{
    write("a.wav", wave_of(60000)); // 10 seconds
    write("b.wav", wave_of(6000));
    EXPECT_FALSE(wave_sound_is_playing()) << "before any play";
    play(path("a.wav"), true);
    // A tick is a sixtieth of a second, so 500 ms is 30 ticks on a test clock that starts at 1000.
    EXPECT_EQ(TickCount(), 1030u) << "returns after its 500 ms wait";
    EXPECT_TRUE(wave_sound_is_playing());
    play(path("b.wav"), true);
    const auto &events = sound_capture_events();
    // The three events are the start of a, its stop and the start of b. The stop in the middle
    // shows that the first voice closes before the second opens.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].label, path("a.wav"));
    EXPECT_EQ(events[1].kind, Sound_Capture_Event::voice_stop);
    EXPECT_EQ(events[2].label, path("b.wav"));
    // The play of b already waited 30 ticks, and 30 more make the 60 ticks that its 6000 frames
    // last.
    advance_test_ticks(30);
    EXPECT_FALSE(wave_sound_is_playing()) << "b lasts one second";
    // Played again so that the stop has a running voice to end: only 30 of its 60 ticks have
    // passed.
    play(path("b.wav"), true);
    stop_wave_sound();
    EXPECT_FALSE(wave_sound_is_playing()) << "after a stop";
    EXPECT_FALSE(sound_tab_is_playing(nullptr));
    EXPECT_TRUE(alerts().empty());
}

TEST_F(Sounds, DamagedAndMissingFilesAreToldOnceAndNotPlayed)
{
    std::vector<UInt8> damaged = wave_of(600);
    // The size is stored low byte first, so setting its two low bytes to 0xFF claims 65535 bytes
    // where 600 follow.
    damaged[40] = 0xFF; // data size past the end
    damaged[41] = 0xFF;
    write("damaged.wav", damaged);
    write("empty.wav", {});
    for (const std::string &file : {path("damaged.wav"), path("empty.wav"), path("gone.wav")}) {
        // Clearing the list does not make a file new again. What was told is remembered by name,
        // which is why each of the three files still gets its own alert.
        alerts().clear();
        const UInt32 beeps = beep_count();
        play(file, false);
        play(file, false);
        EXPECT_EQ(beep_count() - beeps, 2u) << file << ": each failed play beeps";
        ASSERT_EQ(alerts().size(), 1u) << file << ": told once";
        EXPECT_NE(alerts()[0].find(file), std::string::npos) << alerts()[0];
    }
    EXPECT_TRUE(sound_capture_events().empty()) << "nothing played";
    EXPECT_FALSE(wave_sound_is_playing());
    File_Location location;
    set_name(&location, path("damaged.wav"));
    // Opening applies a check of its own: the damaged file is refused here too, while a sound of
    // only 10 frames is accepted.
    EXPECT_FALSE(open_sound_file(&location));
    write("good.wav", wave_of(10));
    set_name(&location, path("good.wav"));
    EXPECT_TRUE(open_sound_file(&location));
}

TEST_F(Sounds, BuiltInSoundsPlayByNumber)
{
    const char *names[] = {"CLICK_DOWN", "CLICK_UP", "CLICK_DOWN2", "CLICK_UP2", "ZAP"};
    // Numbers run from 1 to 5, so clip n has the label names[n - 1]; 0, 6 and -1 lie outside and
    // must do nothing.
    for (SInt16 n : {SInt16(0), SInt16(1), SInt16(2), SInt16(3), SInt16(4), SInt16(5), SInt16(6), SInt16(-1)}) {
        clear_sound_capture();
        const UInt32 before = TickCount();
        play_builtin_sound(n);
        if (n >= 1 && n <= 5) {
            ASSERT_EQ(sound_capture_events().size(), 1u) << n;
            EXPECT_EQ(sound_capture_events()[0].kind, Sound_Capture_Event::clip);
            EXPECT_EQ(sound_capture_events()[0].label, names[n - 1]);
            // The test clock has moved on by the time the call returns, so the call waits for the
            // clip.
            EXPECT_GT(TickCount(), before) << "returns when it has played";
        } else {
            EXPECT_TRUE(sound_capture_events().empty()) << n;
        }
    }
}

TEST_F(Sounds, RecordingIsRefused)
{
    Media_Tab tab{};
    set_name(&tab.location, "keep.wav");
    EXPECT_FALSE(record_sound_tab(&tab, false));
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].rfind("911 ", 0), 0u) << alerts()[0];
    // The refusal must leave the tab pointing at the sound it already had.
    EXPECT_EQ(name_of(tab.location), "keep.wav");
}
