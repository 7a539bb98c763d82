// Loop pad pages in the running program: a page's defaults, a loop of one variable drawn and
// kept by the purge of stale loops, a stocks-only ring with no stock, and the loops dialog
// opened the way a double click opens it: its stock list shows every stock's name at once, a
// stock and its first loop are chosen, and the page stays as it was when the user declines the
// search of a large component.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/list_cells.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_records.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "story/loops/loop_pages.h"
#include "story/loops/loop_search.h"
#include "story/loops/loops_dialog.h"
#include "story/story_start.h"
#include "shell/menus/menu_commands.h"
#include "shell/documents/open_document.h"
#include "shell/program/event_loop.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/document_windows.h"
#include "toolbox/lists/lists.h"
#include "toolbox/menus/menus.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <string>

namespace {

// The answer `test_ask` gives and the number of times it was called. They are globals because the
// hook takes a plain function; `SetUp` resets both before each test.
bool g_go_on = true;
int g_asked = 0;
bool test_ask(SInt32)
{
    ++g_asked;
    return g_go_on;
}

// Runs the program with a copy of the example document and one new loop pad, whose current page
// the tests fill, draw and edit.
class Loop_Pages : public Shell_Session {
protected:
    // The order matters: the session and the subsystems must be up before the document opens, and
    // the model exists only once it is open.
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_every_subsystem();
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        model = current_simulation_model();
        ASSERT_NE(model, nullptr);
        Model_Handle m = current_manuscript_model();
        // The opened model may have no pad list yet, and `create_pad` needs one to add to.
        if (!(*m)->pads)
            (*m)->pads = new_pad_list();
        pad = create_pad((*m)->pads, kLoopPad, model_layer_drawing(m), -1);
        ASSERT_NE(pad, nullptr);
        g_go_on = true;
        g_asked = 0;
        set_loop_search_ask(test_ask);
    }
    // The hooks and dialog entries are reset before the base class closes the session, so the next
    // test starts without this one's ask function.
    void TearDown() override
    {
        set_loop_search_ask(nullptr);
        stop_diagram();
        reset_editing_seams();
        reset_dialog_entries();
        Shell_Session::TearDown();
    }
    // Finds the first entity of the wanted kind that lies on at least one loop, or -1. A slot may
    // have no entity, so the handle is tested before its kind is read.
    SInt16 first_of(bool (*kind)(UInt8))
    {
        for (SInt16 e = first_entity_index(model); e != entity_index_end(model); e = next_entity_index(model, e))
            if (Entity_Handle h = entity_handle(model, e); h && kind((*h)->kind) && !loops_through_variable(model, e).empty())
                return e;
        return -1;
    }
    // Records `user` as a dependent of `e`, which makes a link from `e` to `user` for the loop
    // search to follow.
    static void add_dependent(Entity_Handle e, SInt16 user)
    {
        Handle &h = (*e)->dependents;
        if (!h)
            h = NewHandle(0);
        // Entries are two bytes each. With three present, the handle grows to 8 bytes and the new
        // index goes in at offset 6; the count rises only after the entry is written.
        const SInt16 n = (*e)->dependent_count;
        SetHandleSize(h, Size((n + 1) * 2));
        std::memcpy(*h + n * 2, &user, 2);
        ++(*e)->dependent_count;
    }
    // Looks the page up again on each call, so no reference is held while a dialog or a purge
    // changes the page.
    Loop &page() { return loop_of(pad_current_page(pad)); }
    // Drawing goes to the current port, so the pad's own window is made current first and the
    // earlier port is put back after. The result is the number of nodes drawn.
    SInt32 draw_page()
    {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(pad_own_window(pad));
        const SInt32 nodes = draw_loop_diagram(pad_current_page(pad), pad_window_rect(pad));
        SetPort(saved);
        return nodes;
    }
    Simulation_Handle model = nullptr;
    Handle pad = nullptr;
};

TEST_F(Loop_Pages, AVariableThatInfluencesItselfIsDrawnAndKeptWhileItsLinkLasts)
{
    EXPECT_EQ(page_seams().new_loop_page, new_loop_page) << "installed by the program's start-up";
    EXPECT_EQ(loop_page_title(pad_current_page(pad)), "Untitled page");
    EXPECT_EQ(loop_options(page()), kLoopNoLetter);
    EXPECT_EQ(loop_back_colour(page()), 80);
    EXPECT_EQ(loop_fore_colour(page()), 3);
    EXPECT_FALSE(entity_ref_valid(loop_start(page())));
    EXPECT_EQ(draw_page(), 0) << "a page without a variable draws its outline only";

    // A converter made to read itself.
    SInt16 converter = -1;
    for (SInt16 e = first_entity_index(model); e != entity_index_end(model) && converter < 0; e = next_entity_index(model, e))
        if (Entity_Handle h = entity_handle(model, e); h && is_converter_kind((*h)->kind))
            converter = e;
    ASSERT_GE(converter, 0);
    Entity_Handle c = entity_handle(model, converter);
    // Kept so that the added link can be taken away later. Restoring the count is enough, because
    // entries beyond it are not read.
    const SInt16 kept_count = (*c)->dependent_count;
    add_dependent(c, converter);
    LIST *set = find_loops(model, converter);
    ASSERT_GE(loop_set_count(set), 1);
    EXPECT_EQ(loop_length(loop_set_at(set, 0)), 1);
    loop_start(page()) = make_ref(model, converter);
    // The page gets its own copy because the whole set of loops is disposed of next.
    loop_path(page()) = copy_loop(loop_set_at(set, 0));
    dispose_loop_set(set);
    loop_options(page()) = SInt16(kLoopLetterR | kLoopEveryVariable);

    // The link still exists, so the purge has to keep this path although it has a single element.
    purge_stale_loop_pages();
    ASSERT_NE(loop_path(page()), nullptr) << "a loop of one is a valid page";
    EXPECT_EQ(draw_page(), 1);
    const Rect centre = loop_centre_area(pad_current_page(pad));
    EXPECT_EQ(centre.right - centre.left, 40);

    // Stocks only: a ring with no stock shows the outline and the letter, nothing is divided.
    loop_options(page()) = kLoopLetterR;
    EXPECT_EQ(draw_page(), 0);

    // The converter no longer reads itself: the purge drops the stale loop.
    (*c)->dependent_count = kept_count;
    // The converter itself is still in the model; only its link has gone, and that alone makes the
    // path stale.
    purge_stale_loop_pages();
    EXPECT_EQ(loop_path(page()), nullptr);
}

// Nodes start at the top and go down the right half, then up the left. The lowest node of a
// 200-high ring sits at 198. An odd count gives the extra node to the right half, so five split
// into three and two.
TEST_F(Loop_Pages, RingNodesRunClockwiseFromTheTop)
{
    const Rect ring{0, 0, 200, 200};
    EXPECT_TRUE(loop_ring_nodes(ring, 0).empty());
    const auto one = loop_ring_nodes(ring, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].at.v, 0);
    EXPECT_EQ(one[0].at.h, 100);
    const auto two = loop_ring_nodes(ring, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].at.v, 0) << "top";
    EXPECT_EQ(two[1].at.v, 198) << "bottom";
    EXPECT_EQ(two[1].at.h, 100);
    const auto four = loop_ring_nodes(ring, 4);
    ASSERT_EQ(four.size(), 4u);
    const Point expected[] = {{0, 100}, {100, 200}, {198, 100}, {100, 0}}; // top, right, bottom, left
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(four[size_t(i)].at.v, expected[i].v) << i;
        EXPECT_EQ(four[size_t(i)].at.h, expected[i].h) << i;
    }
    const auto five = loop_ring_nodes(ring, 5);
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ(five[2].half, 0) << "three down the right half";
    EXPECT_EQ(five[3].half, 2);
    EXPECT_GT(five[3].at.v, five[4].at.v) << "the left half goes up";
}

TEST_F(Loop_Pages, TheStockListShowsEveryStocksNameAsTheDialogOpens)
{
    // Dialog steps are queued before the dialog opens, because the opening call returns only after
    // it has closed. A check runs between clicks, while the dialog is on screen.
    script_dialog_check([](DialogPtr d) {
        ListHandle stocks = loops_dialog_list(kLoopStockList);
        ASSERT_GE(loops_dialog_rows(kLoopStockList), 1) << "the example has stocks";
        // Rows scrolled out of view have no pixels to test, so the count is limited to the height
        // of the visible part.
        const SInt16 shown = std::min<SInt16>(loops_dialog_rows(kLoopStockList),
                                              SInt16((*stocks)->visible.bottom - (*stocks)->visible.top));
        for (SInt16 row = 0; row < shown; ++row) {
            Rect cell{};
            LRect(&cell, Cell{row, 0}, stocks);
            const Point a = window_point(d, Point{cell.top, SInt16(cell.left + kCellTextLeft)});
            const Point b = window_point(d, Point{cell.bottom, cell.right});
            // More than 20 dark pixels to the right of the text margin show that a name was really
            // drawn, not merely stored in the cell.
            EXPECT_GT(dark_pixels(Rect{a.v, a.h, b.v, b.h}), 20) << "stock row " << row << " shows its name";
        }
    });
    script_dialog_click(kLoopsCancel);
    page_seams().open_pad_loops(pad);
    // An empty queue proves that the dialog took every scripted step.
    EXPECT_EQ(dialog_script_left(), 0u);
}

TEST_F(Loop_Pages, TheLoopsDialogPutsTheChosenStocksFirstLoopOnThePage)
{
    const SInt16 stock = first_of(is_stock_kind);
    ASSERT_GE(stock, 0) << "the example has a stock on a loop";
    // The expected loop is found before the dialog opens, so the result can be compared with it
    // element by element.
    const std::vector<SInt16> first_loop = loops_through_variable(model, stock).front();

    // Selects the stock by its entity, not by a fixed row, since its place in the list depends on
    // the model. The click on Add then moves it to the chosen list.
    script_dialog_check([&](DialogPtr) {
        for (SInt16 row = 0; row < loops_dialog_rows(kLoopStockList); ++row)
            if (loops_dialog_row_entity(kLoopStockList, row) == stock)
                LSetSelect(true, Cell{row, 0}, loops_dialog_list(kLoopStockList));
    });
    script_dialog_click(kLoopsAdd);
    script_dialog_check([&](DialogPtr d) {
        EXPECT_EQ(loops_dialog_rows(kLoopChosenList), 1);
        ASSERT_GE(loops_dialog_rows(kLoopList), 1);
        EXPECT_EQ(loops_dialog_row_entity(kLoopList, 0), stock);
        // The user clicks the first loop.
        Rect cell{};
        LRect(&cell, Cell{0, 0}, loops_dialog_list(kLoopList));
        // The click is only posted here and is handled after this check returns, so the path list
        // is examined in the next check.
        post_click(window_point(d, Point{SInt16(cell.top + 5), SInt16(cell.left + 30)}));
    });
    script_dialog_check([&](DialogPtr) {
        // The path list leaves out the starting variable: a loop of three shows two rows, the
        // first being the loop's second element.
        EXPECT_EQ(loops_dialog_rows(kLoopPathList), SInt16(first_loop.size() - 1));
        if (first_loop.size() > 1) {
            EXPECT_EQ(loops_dialog_row_entity(kLoopPathList, 0), first_loop[1]);
        }
    });
    script_dialog_click(kLoopsLetterR);
    script_dialog_text(kLoopsTitle, "Growth");
    script_dialog_click(kLoopsOK);
    page_seams().open_pad_loops(pad);
    EXPECT_EQ(dialog_script_left(), 0u);

    EXPECT_EQ(loop_start(page()).index, stock);
    ASSERT_NE(loop_path(page()), nullptr);
    ASSERT_EQ(loop_length(loop_path(page())), SInt32(first_loop.size()));
    for (size_t i = 0; i < first_loop.size(); ++i)
        EXPECT_EQ(loop_element(loop_path(page()), SInt32(i)).index, first_loop[i]);
    // The three letter options are masked out together, to show that choosing R has also cleared
    // the page's default of no letter.
    EXPECT_EQ(loop_options(page()) & (kLoopNoLetter | kLoopLetterR | kLoopLetterC), kLoopLetterR);
    EXPECT_EQ(loop_page_title(pad_current_page(pad)), "Growth");
    EXPECT_EQ(list_count(loop_chosen(page())), 1);
    EXPECT_GE(draw_page(), 1);
}

TEST_F(Loop_Pages, DecliningTheSearchOfALargeComponentLeavesThePageAsItWas)
{
    // A ring of 101 converters added to the model, and a page showing it.
    std::vector<SInt16> ring;
    for (int i = 0; i < 101; ++i)
        ring.push_back(create_entity('c', false));
    // Linking waits until all converters exist, since each needs the index of the next. The
    // remainder closes the ring: number 100 links back to number 0.
    for (int i = 0; i < 101; ++i)
        add_dependent(entity_handle(model, ring[size_t(i)]), ring[size_t((i + 1) % 101)]);
    // The search is allowed here so that the page has a loop to lose. The counter is reset
    // afterwards, so only the dialog's own question is counted.
    g_go_on = true;
    LIST *set = find_loops(model, ring[0]);
    ASSERT_EQ(loop_set_count(set), 1);
    loop_start(page()) = make_ref(model, ring[0]);
    loop_path(page()) = copy_loop(loop_set_at(set, 0));
    dispose_loop_set(set);
    SInt16 start = ring[0];
    // With the start already in the chosen list, the dialog begins its search without any click.
    list_insert(&start, list_end(loop_chosen(page())), loop_chosen(page()));
    LIST *before = loop_path(page());

    g_go_on = false;
    g_asked = 0;
    script_dialog_check([](DialogPtr) { EXPECT_EQ(loops_dialog_rows(kLoopList), 0); });
    script_dialog_click(kLoopsOK);
    page_seams().open_pad_loops(pad);
    EXPECT_EQ(g_asked, 1);
    // The same list pointer must remain, not an equal copy, although the dialog was closed with OK
    // while its loop list was empty.
    EXPECT_EQ(loop_path(page()), before) << "the page keeps its loop";
    EXPECT_EQ(loop_start(page()).index, ring[0]);
    EXPECT_EQ(list_count(loop_chosen(page())), 1);
}

TEST_F(Loop_Pages, ALoopPageInFrontSetsTheMenuItemsItGoverns)
{
    // Menu texts are Pascal strings: the first byte is the length and the characters follow it.
    auto item_text = [](SInt16 menu, SInt16 item) {
        Str255 text;
        GetMenuItemText(GetMenuHandle(menu), item, text);
        return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
    };
    // Bit n of the flags belongs to item n, so item 9 is read by shifting right nine places; bit 0
    // is for the menu as a whole.
    auto enabled = [](SInt16 menu, SInt16 item) { return ((*GetMenuHandle(menu))->enableFlags >> item & 1) != 0; };
    WindowPtr own = pad_own_window(pad);
    ASSERT_NE(own, nullptr);
    ShowWindow(own);
    SelectWindow(own);
    // The menus follow the front window only once the pending events have been handled, so the
    // loop must run before they are read, here and after the switch back.
    run_loop_until_idle();
    EXPECT_EQ(item_text(kFileMenu, 13), string_list_text(600, 11));
    EXPECT_EQ(item_text(kFileMenu, 9), string_list_text(500, 4));
    EXPECT_EQ(item_text(kDiagramMenu, 5), string_list_text(800, 6));
    EXPECT_EQ(item_text(kDiagramMenu, 7), string_list_text(1500, 2));
    EXPECT_TRUE(enabled(kFileMenu, 9));
    EXPECT_FALSE(enabled(kDiagramMenu, 8));
    EXPECT_FALSE(enabled(kDiagramMenu, 9));

    // The model window in front again: the loop page's own titles are gone.
    SelectWindow(document_window(reinterpret_cast<Book_Handle>(open_document().book), 2));
    run_loop_until_idle();
    EXPECT_NE(item_text(kDiagramMenu, 5), string_list_text(800, 6));
    EXPECT_NE(item_text(kFileMenu, 13), string_list_text(600, 11));
}

} // namespace
