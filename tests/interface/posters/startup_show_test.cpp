// The start-up show in the running program, on the test clock: the question, a picture page
// shown centred after the black pause for its duration, the closing effect and the window gone;
// a skip that touches nothing; a movie page that cannot play is told and skipped; the show of a
// document played when it opens; and leaving a page while pads are out of it.
#include "tests/story/play/play_session.h"

#include "interface/posters/poster_media.h"
#include "interface/posters/startup_show.h"
#include "shell/documents/save_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "store/document/document_tree.h"
#include "store/interface/interface_records.h"
#include "store/interface/media_records.h"
#include "story/media/pictures.h"
#include "toolbox/menus/menus.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/time.h"

#include <cstring>
#include <string>

namespace {

// What the closing-effect hook saw. The hook runs while the show's window still exists, and the
// tests read these values after play_startup_show has returned and the window is gone.
struct Effect_Seen {
    int calls = 0;
    UInt32 tick = 0;
    UInt32 centre = 0, corner = 0; // the window's pixels when the effect began
    bool menus_off = false;
};
Effect_Seen g_effect;

// Bit 0 of enableFlags stands for the menu as a whole; the bits above it belong to its items.
bool run_menu_on() { return ((*GetMenuHandle(kRunMenu))->enableFlags & 1) != 0; }

class Startup_Show : public Play_Session {
protected:
    // Disposed by TearDown when set. A test that hands its show to the document leaves this null,
    // so the show is not disposed a second time from here.
    Handle show = nullptr;

    void SetUp() override
    {
        Play_Session::SetUp();
        start_example("population.qrm");
        run_loop_until_idle();
        // The record is global and outlives a test, so the counts of the test before are cleared
        // here.
        g_effect = Effect_Seen{};
        // The lambda captures nothing and therefore writes to the global record. It takes the
        // place of the closing effect and samples the window at the moment the effect would begin.
        poster_media_hooks().closing_effect = [](WindowPtr window, const Rect *rect) {
            ++g_effect.calls;
            g_effect.tick = TickCount();
            const Rect global = window->portRect; // the work-area window sits at the work area's origin
            (void)rect;
            Point centre{SInt16((global.top + global.bottom) / 2), SInt16((global.left + global.right) / 2)};
            // The points are worked out in the window's coordinates and turned into screen
            // positions before the pixels are read. The corner point lies 2 pixels in from the top
            // left, well outside a centred 40 x 30 picture. The mask keeps the 24 colour bits.
            centre = window_point(window, centre);
            const Point corner = window_point(window, Point{SInt16(global.top + 2), SInt16(global.left + 2)});
            g_effect.centre = frame_pixel(centre.h, centre.v) & 0xFFFFFF;
            g_effect.corner = frame_pixel(corner.h, corner.v) & 0xFFFFFF;
            g_effect.menus_off = !run_menu_on();
        };
    }
    void TearDown() override
    {
        if (show)
            dispose_startup(show);
        Play_Session::TearDown();
    }

    // A show with the pages: 'p' a red 40 x 30 picture, 'm' a movie named "gone.mov"; each page
    // lasts `seconds`.
    static Handle make_show(const std::string &pages, SInt16 seconds)
    {
        Handle h = NewHandleClear(Size(sizeof(Startup)));
        auto *s = reinterpret_cast<Startup *>(*h);
        s->pages = list_create(nullptr, 4, kElementAddressSize, kElementHandle);
        for (char c : pages) {
            Handle page = NewHandleClear(Size(sizeof(Startup_Page)));
            Handle tab = NewHandleClear(Size(sizeof(Media_Tab)));
            auto *p = reinterpret_cast<Startup_Page *>(*page);
            p->value_2 = seconds;
            p->media = tab;
            if (c == 'p') {
                p->kind = kStartupPagePicture;
                const Rect frame{0, 0, 30, 40};
                // Drawing between OpenPicture and ClosePicture is recorded instead of shown. The
                // media record is made before KillPicture, and the tab keeps that record, not the
                // picture handle.
                PicHandle pic = OpenPicture(&frame);
                ForeColor(redColor);
                PaintRect(&frame);
                ClosePicture();
                Handle record = picture_record_of(pic);
                KillPicture(pic);
                reinterpret_cast<Media_Tab *>(*tab)->data = record;
            } else {
                p->kind = kStartupPageMovie;
                auto *m = reinterpret_cast<Media_Tab *>(*tab);
                const char name[] = "gone.mov";
                m->location.name[0] = UInt8(std::strlen(name));
                std::memcpy(m->location.name + 1, name, std::strlen(name));
            }
            // The list is fetched through the handle again for each page, because the allocations
            // above may move the block that h refers to.
            LIST *pages_list = reinterpret_cast<Startup *>(*h)->pages;
            list_insert(&page, list_end(pages_list), pages_list);
        }
        // The count is stored beside the list and has to agree with it; an empty string gives a
        // show with 0 pages.
        reinterpret_cast<Startup *>(*h)->page_count = SInt32(pages.size());
        return h;
    }
    static size_t window_count() { return list_windows().size(); }
};

TEST_F(Startup_Show, APicturePageShowsForItsDurationThenTheEffectClosesTheWindow)
{
    show = make_show("p", 3);
    const size_t windows_before = window_count();
    ASSERT_TRUE(run_menu_on());
    // The answer is queued first, because play_startup_show returns only when the show is over.
    script_dialog_click(kStartupPlayItem);
    const UInt32 start = TickCount();
    play_startup_show(show);
    EXPECT_EQ(dialog_script_left(), 0u) << "the question was asked";
    ASSERT_EQ(g_effect.calls, 1);
    // 60 ticks of black and 3 * 60 of picture make at least 240 ticks before the effect begins.
    EXPECT_GE(g_effect.tick - start, 60u + 3 * 60) << "the black pause, then three seconds";
    EXPECT_EQ(g_effect.centre, 0xDD0806u) << "the picture, centred";
    EXPECT_EQ(g_effect.corner, 0x000000u) << "black around it";
    EXPECT_TRUE(g_effect.menus_off);
    EXPECT_EQ(window_count(), windows_before) << "the show's window is gone";
    EXPECT_TRUE(run_menu_on()) << "the menus come back";
    EXPECT_FALSE(startup_show_running());
}

TEST_F(Startup_Show, SkippingShowsNothing)
{
    show = make_show("p", 3);
    const size_t windows_before = window_count();
    script_dialog_click(kStartupSkipItem);
    play_startup_show(show);
    EXPECT_EQ(g_effect.calls, 0);
    EXPECT_EQ(window_count(), windows_before);
    play_startup_show(nullptr);
    // Kept out of the fixture's show member, which already holds the skipped show, and so disposed
    // by hand below. No click is scripted for it, since no question should come up.
    Handle empty = make_show("", 0);
    play_startup_show(empty); // no pages: not even the question
    dispose_startup(empty);
    EXPECT_EQ(g_effect.calls, 0);
}

TEST_F(Startup_Show, AMovieThatCannotPlayIsToldAndSkipped)
{
    show = make_show("mp", 1);
    script_dialog_click(kStartupPlayItem);
    alerts.clear();
    play_startup_show(show);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].text.find("gone.mov"), std::string::npos) << alerts[0].text;
    // Two pages but one effect: it closes the show as a whole, not a single page.
    ASSERT_EQ(g_effect.calls, 1);
    EXPECT_EQ(g_effect.centre, 0xDD0806u) << "the picture page after it still shows";
}

TEST_F(Startup_Show, TheShowOfADocumentPlaysWhenItOpens)
{
    const std::string path = open_document().path;
    (*book())->startup = make_show("p", 1);
    ASSERT_TRUE(save_document());
    set_document_change_state(1);
    close_open_document();
    // Queued before the document is opened, because the show and its question run inside
    // open_document_file.
    script_dialog_click(kStartupPlayItem);
    ASSERT_EQ(open_document_file(path), noErr);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(g_effect.calls, 1);
}

TEST_F(Startup_Show, LeavingAPageIsAllowedWhileTheLockGivesLeave)
{
    EXPECT_TRUE(check_detached_pads()) << "an unlocked document never refuses";
    EXPECT_TRUE(act_pads_embedded());
}

} // namespace
