// The progress window on the test clock: shown only for an operation that lasts more than 58
// ticks and is not nearly done, amounts beyond the total ignored, Escape cancels until the end,
// a fourth nested level only counts, a total of 0 draws no bar; nested bars fill their share of
// the outer bar's step.
#include "shell/windows/progress_window.h"
#include "toolbox/events/keys.h"
#include "toolbox/testing/test_driver.h"

#include <gtest/gtest.h>

namespace {

class ProgressWindow : public ::testing::Test {
protected:
    void SetUp() override { start_test_session(1000); }
    void TearDown() override
    {
        while (progress_level() >= 0)
            end_progress();
        end_test_session();
    }
};

TEST_F(ProgressWindow, ShowsOnlyForLongOperationsAndAnswersAsTheCasesSay)
{
    struct Case {
        const char *what;
        SInt32 total;
        UInt32 wait;     // ticks before the update
        SInt32 amount;
        bool escape;     // Escape pressed before the update
        bool answer;     // of the update
        bool shown;
    } cases[] = {
        {"ends within 58 ticks", 100, 58, 10, false, true, false},
        {"first update after 58 ticks at 80 %", 100, 59, 80, false, true, false},
        {"first update after 58 ticks at 76 %", 100, 59, 76, false, true, true},
        {"an amount above the total", 100, 59, 101, false, false, false},
        {"Escape while the window is up", 100, 59, 10, true, false, true},
        {"total 0", 0, 120, 0, false, true, false},
    };
    for (const Case &c : cases) {
        begin_progress("Pasting", c.total, true);
        advance_ticks(c.wait);
        if (c.escape) {
            EXPECT_TRUE(update_progress(nullptr, 5)) << c.what;
            ASSERT_NE(progress_window(), nullptr) << c.what;
            post_key_code(kEscapeKeyCode);
        }
        EXPECT_EQ(update_progress(nullptr, c.amount), c.answer) << c.what;
        EXPECT_EQ(progress_window() != nullptr, c.shown) << c.what;
        if (c.escape) {
            EXPECT_TRUE(progress_cancelled()) << c.what;
            EXPECT_FALSE(update_progress(nullptr, 20)) << c.what << ": every later update answers false";
        }
        end_progress();
        EXPECT_EQ(progress_level(), -1) << c.what;
        EXPECT_FALSE(progress_cancelled()) << c.what << ": the next progress starts afresh";
    }
}

TEST_F(ProgressWindow, NestedLevelsFillTheOuterStepAndAFourthOnlyCounts)
{
    begin_progress("Outer", 4, false);
    advance_ticks(60);
    ASSERT_TRUE(update_progress(nullptr, 1));
    ASSERT_NE(progress_window(), nullptr);
    const Rect outer = progress_bar_rect(0);
    EXPECT_EQ(outer.left, 12);
    EXPECT_EQ(outer.right, 214);
    const SInt16 w = SInt16(outer.right - outer.left);
    EXPECT_EQ(progress_filled_width(0), (w * 1 + 2) / 4);

    begin_progress(nullptr, 10, false);
    const Rect inner = progress_bar_rect(1);
    EXPECT_EQ(inner.left, outer.left + (1 * w + 2) / 4);
    EXPECT_EQ(inner.right, outer.left + (2 * w + 2) / 4);
    EXPECT_TRUE(update_progress(nullptr, 10));
    EXPECT_EQ(progress_filled_width(1), inner.right - inner.left);

    begin_progress(nullptr, 5, false);
    begin_progress(nullptr, 5, false);
    EXPECT_EQ(progress_level(), 3);
    EXPECT_TRUE(update_progress(nullptr, 99)) << "beyond the third level only the cancel check runs";
    end_progress();
    end_progress();
    end_progress();
    EXPECT_TRUE(update_progress(nullptr, 2)) << "the outer level goes on from its own amount";
    end_progress();
    EXPECT_EQ(progress_window(), nullptr);
}

} // namespace
