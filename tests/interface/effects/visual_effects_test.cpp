// Visual effects: every effect number ends with exactly the new picture inside its rectangle and
// leaves the rest of the port alone, on a small and on a 1 x 1 rectangle; numbers outside 1..31
// draw nothing; the engine's result codes; no world darkens; the random generator's sequence.
#include "interface/effects/visual_effects.h"
#include "shell/presentation/presentation_hooks.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/time.h"

#include <gtest/gtest.h>

namespace {

constexpr UInt32 kWhite = 0xFFFFFFFF;

// Every pixel of the 80 by 64 picture has its own colour, so a shifted copy is caught as well as a
// missing one: green fixes v, red fixes h modulo 64, and blue tells h from h + 64. Blue is at most
// 79 + 63 = 142, so no picture pixel can pass for white.
UInt32 pattern(int h, int v) { return 0xFF000000u | UInt32(h * 4 % 256) << 16 | UInt32(v * 7 % 256) << 8 | UInt32((h + v) % 256); }

class Effects : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_test_ticks(1000); // the waits advance the test clock
        const Rect bounds{0, 0, 64, 80};
        ASSERT_EQ(NewGWorld(&screen, 32, &bounds, nullptr, nullptr, 0), noErr);
        ASSERT_EQ(NewGWorld(&picture, 32, &bounds, nullptr, nullptr, 0), noErr);
        PixMap *p = *GetGWorldPixMap(picture);
        for (int v = 0; v < 64; ++v)
            for (int h = 0; h < 80; ++h)
                pixmap_row(p, v)[h] = pattern(h, v);
        // The effects and EraseRect draw into the current port, so the screen has to be current
        // before a test body runs.
        SetGWorld(screen, nullptr);
    }
    void TearDown() override
    {
        // The port moves off the screen world before that world is disposed, so the current port
        // never refers to freed memory.
        SetGWorld(nullptr, nullptr);
        DisposeGWorld(screen);
        DisposeGWorld(picture);
        use_real_clock();
    }
    UInt32 at(int h, int v) const { return pixmap_row(*GetGWorldPixMap(screen), v)[h]; }
    // The first pixel that differs from what the effect should leave, as text; empty when none.
    std::string mismatch(const Rect &r, bool revealed) const
    {
        for (int v = 0; v < 64; ++v)
            for (int h = 0; h < 80; ++h) {
                // Right and bottom edges are exclusive: {10, 10, 11, 11} holds the single pixel
                // (10,10).
                const bool inside = v >= r.top && v < r.bottom && h >= r.left && h < r.right;
                // With revealed false the rectangle is ignored and the whole port must still be
                // white.
                const UInt32 want = inside && revealed ? pattern(h, v) : kWhite;
                if (at(h, v) != want)
                    return "(" + std::to_string(h) + "," + std::to_string(v) + ")";
            }
        return std::string();
    }
    void clear_screen()
    {
        const Rect all{0, 0, 64, 80};
        EraseRect(&all);
    }
    GWorldPtr screen = nullptr, picture = nullptr;
};

} // namespace

TEST_F(Effects, EveryNumberEndsWithExactlyTheNewPicture)
{
    // Rect order is top, left, bottom, right, so the first is 64 wide and 52 high, with a margin
    // on all four sides where stray drawing would show.
    const Rect rects[] = {{5, 7, 57, 71}, {10, 10, 11, 11}};
    for (const Rect &r : rects) {
        for (SInt16 effect = 1; effect <= 31; ++effect) {
            // Without this the picture left by the previous effect would let one that draws
            // nothing pass.
            clear_screen();
            const bool ran = show_visual_effect(effect, picture, &r);
            const bool one_pixel = r.right - r.left == 1;
            if (effect == 10 && one_pixel) {
                EXPECT_FALSE(ran) << "a dissolve needs at least 2 register bits";
                EXPECT_EQ(mismatch(r, false), "") << "and draws nothing";
                continue;
            }
            EXPECT_TRUE(ran) << "effect " << effect;
            EXPECT_EQ(mismatch(r, true), "") << "effect " << effect << " on " << r.right - r.left << " wide";
        }
    }
}

TEST_F(Effects, NumbersOutsideTheTableDrawNothing)
{
    const Rect r{5, 7, 57, 71};
    for (SInt16 effect : {SInt16(0), SInt16(32), SInt16(-1)}) {
        clear_screen();
        // An unknown number still answers true; only the untouched screen shows that nothing ran.
        EXPECT_TRUE(show_visual_effect(effect, picture, &r)) << effect;
        EXPECT_EQ(mismatch(r, false), "") << effect;
    }
}

TEST_F(Effects, TheEngineAnswersItsResultCodes)
{
    // The second rectangle is 64 wide but has top and bottom both 5, so it is empty by height
    // alone.
    const Rect r{5, 7, 57, 71}, empty{5, 7, 5, 71};
    struct Case {
        SInt16 family;
        GWorldPtr world;
        const Rect *source, *destination;
        SInt16 result;
    } cases[] = {
        {0, picture, &r, &r, -108},  {1, nullptr, &r, &r, -50}, {1, picture, &empty, &r, -50},
        {1, picture, &r, &empty, -50}, {21, picture, &r, &r, 0},
    };
    for (const Case &c : cases) {
        clear_screen();
        Effect_Request request;
        request.family = c.family;
        request.source = c.world;
        request.source_rect = c.source;
        request.destination_rect = c.destination;
        request.step = 20;
        EXPECT_EQ(run_visual_effect(request), c.result) << "family " << c.family;
        EXPECT_EQ(mismatch(r, false), "") << "family " << c.family << " draws nothing";
    }
}

TEST_F(Effects, WithoutAWorldTheRectangleTurnsBlack)
{
    const Rect r{5, 7, 57, 71};
    clear_screen();
    EXPECT_TRUE(show_visual_effect(14, nullptr, &r));
    // The picture's own pixel here is 0xFF78D23C, so black cannot have come from it.
    EXPECT_EQ(at(30, 30), 0xFF000000u);
    EXPECT_EQ(at(2, 2), kWhite);
}

TEST_F(Effects, TheWaitsFollowTheFamilyDelays)
{
    const Rect r{0, 0, 64, 80};
    struct Case {
        SInt16 effect;
        UInt32 ticks;
    } cases[] = {
        {29, 4},   // wipe across 80 pixels in strips of 20, a tick each
        {22, 0},   // the oval iris waits nothing
        {27, 7},   // blinds: 7 openings
    };
    for (const Case &c : cases) {
        // The clock runs on from case to case, so each one measures the difference from its own
        // start.
        const UInt32 before = TickCount();
        EXPECT_TRUE(show_visual_effect(c.effect, picture, &r));
        EXPECT_EQ(TickCount() - before, c.ticks) << "effect " << c.effect;
    }
}

TEST(Effect_Random, IsTheMinimalStandardGenerator)
{
    effect_random_seed(1);
    // Each value is the last times 16807 modulo 2^31 - 1: from 1 comes 16807, then 16807 squared,
    // 282475249, and the third product is the first to wrap.
    EXPECT_EQ(effect_random_next(), 16807);
    EXPECT_EQ(effect_random_next(), 282475249);
    EXPECT_EQ(effect_random_next(), 1622650073);
    effect_random_seed(410);
    for (int i = 0; i < 1000; ++i) {
        const SInt32 d = effect_random_below(16);
        ASSERT_GE(d, 0);
        ASSERT_LT(d, 16);
    }
}

TEST(Effect_Install, TheTransitionEntryRunsEffects)
{
    // The hooks are shared by the whole program: the first reset drops whatever was installed
    // earlier, the last keeps this entry from reaching later tests.
    reset_presentation_support_hooks();
    install_visual_effects();
    EXPECT_EQ(presentation_support_hooks().transition_effect, &show_visual_effect);
    reset_presentation_support_hooks();
}
