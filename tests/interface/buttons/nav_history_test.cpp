// The back history keeps the 32 newest places and owns them until they are popped.
#include "interface/buttons/nav_history.h"

#include "store/model/services.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A single test fills the history with real handles while a replaced dispose hook notes each
// handle before freeing it, which lets the test count what the history gave up.
std::vector<Handle> g_disposed;

TEST(Nav_History, ThirtyThreePushesKeepTheNewestAndDisposeTheFirst)
{
    story_services().play_where_dispose = [](Handle place) {
        g_disposed.push_back(place);
        DisposeHandle(place);
    };
    // Places left by earlier code go first, and the record is emptied after that, so they are not
    // counted below.
    clear_nav_history();
    g_disposed.clear();
    EXPECT_EQ(pop_nav_history(), nullptr) << "an empty history pops nothing";

    std::vector<Handle> places;
    for (int i = 0; i < 33; ++i) {
        places.push_back(NewHandleClear(18));
        push_nav_history(places.back());
    }
    EXPECT_EQ(nav_history_count(), kNavHistoryCapacity);
    ASSERT_EQ(g_disposed.size(), 1u);
    EXPECT_EQ(g_disposed[0], places[0]) << "the oldest place left and was disposed";

    Handle newest = pop_nav_history();
    EXPECT_EQ(newest, places[32]) << "newest first";
    EXPECT_EQ(pop_nav_history(), places[31]);
    EXPECT_EQ(nav_history_count(), 30);
    // Popped places belong to the caller, so the test frees these two itself.
    DisposeHandle(newest);
    DisposeHandle(places[31]);

    clear_nav_history();
    EXPECT_EQ(nav_history_count(), 0);
    // The 30 places still held plus the one pushed out earlier make 31.
    EXPECT_EQ(g_disposed.size(), 31u) << "closing disposes every place still held";
    EXPECT_EQ(pop_nav_history(), nullptr);
    reset_story_services();
}

} // namespace
