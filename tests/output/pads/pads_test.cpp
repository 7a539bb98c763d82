// Pads and their pages in the running program: making, turning, inserting and deleting pages,
// the cursor over the three pad lists, a pad and its icon going together, the many-pads warning,
// the locks of an Act's pages, the rows a pause shows, and pads made while memory runs out.
#include "tests/output/output_session.h"

#include "output/pages/page_records.h"
#include "shell/documents/open_document.h"
#include "store/model/deletion.h"
#include "store/model/diagram_object.h"
#include "store/model/prefs.h"
#include "toolbox/memory.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// The fixture opens the session before each test, so a test body can call new_pad, model_pads and
// act_pads straight away.
class Pads : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        open();
    }
};

// The page handles of a pad in LIST order.
std::vector<Handle> pages_of(Handle pad)
{
    std::vector<Handle> pages;
    LIST *l = pad_of(pad).pages;
    // Walks positions until list_end, which is past the last element, so a pad whose last page is
    // gone gives an empty vector. list_get copies the element, a page handle, into h.
    for (SInt32 p = list_first(l); p != list_end(l); p = list_next(p, l)) {
        Handle h = nullptr;
        list_get(&h, p, l);
        pages.push_back(h);
    }
    return pages;
}

// The index of the current page among pages_of.
int current_index(Handle pad)
{
    const std::vector<Handle> pages = pages_of(pad);
    // Compares handles, not contents. When no page matches, the result is -1, the same value the
    // table below expects for a page number when the pad has no page.
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i] == pad_current_page(pad))
            return int(i);
    return -1;
}

TEST_F(Pads, PageOperationsKeepNumberAndCurrentPageTogether)
{
    struct Case {
        const char *name;
        int pages;                          // pages made before the steps
        int start;                          // page turned to first (by number)
        std::function<void(Handle)> steps;
        // In each row number and index are equal, because a page's number is its position in the
        // LIST; both are -1 once the only page is deleted.
        int count, number, index;           // afterwards: page count, page number, LIST index
    };
    const Case cases[] = {
        {"a new pad has one page, number 0, current", 1, 0, [](Handle) {}, 1, 0, 0},
        {"insert after page 1 makes the new page 2 current", 3, 1, [](Handle p) { insert_pad_page(p); }, 4, 2, 2},
        {"forward on the last page wraps to page 0", 3, 2, turn_page_forward, 3, 0, 0},
        {"back on page 0 wraps to the last page", 3, 0, turn_page_back, 3, 2, 2},
        {"next on the last page changes nothing", 3, 2, pad_next_page, 3, 2, 2},
        {"previous on page 0 changes nothing", 3, 0, pad_prev_page, 3, 0, 0},
        {"deleting the last of three makes page 0 current", 3, 2, delete_pad_page, 2, 0, 0},
        {"deleting page 1 of three makes the old page 2 page 1", 3, 1, delete_pad_page, 2, 1, 1},
        {"deleting the only page leaves no current page", 1, 0, delete_pad_page, 0, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Handle pad = new_pad(kTablePad, c.pages);
        ASSERT_NE(pad, nullptr);
        // Has to hold before the turning loop below: if the pad had too few pages, the start
        // number would never come up and the loop would not end.
        ASSERT_EQ(pad_page_count(pad), c.pages);
        // Turning forward wraps from the last page to page 0, so any start below the page count is
        // reached, whichever page new_pad left current.
        while (pad_page_number(pad) != c.start)
            turn_page_forward(pad);
        // Taken after turning and before the steps, so it holds the handles in their old order for
        // the insert check.
        const std::vector<Handle> before = pages_of(pad);
        c.steps(pad);
        EXPECT_EQ(pad_page_count(pad), c.count);
        EXPECT_EQ(pad_page_number(pad), c.number);
        EXPECT_EQ(current_index(pad), c.index) << "page number and LIST position move together";
        // Picks the insert row by the start of its name. There the pages 0, 1, 2 become 0, 1, new,
        // 2: position 1 keeps its handle and the old position 2 is found at position 3.
        if (std::string(c.name).rfind("insert", 0) == 0) {
            const std::vector<Handle> after = pages_of(pad);
            EXPECT_EQ(after[1], before[1]);
            EXPECT_EQ(after[3], before[2]) << "the old page 2 is now page 3";
        }
        dispose_pad(pad);
    }
}

TEST_F(Pads, TheCursorWalksTheThreeListsOnceEachAndFiltersByKind)
{
    // The walk is expected to give the current Act's list first, then the list of the Book's Act,
    // then the model's, where new_pad puts a pad when no list is named.
    Handle act_graph = new_pad(kGraphPad, 1, act_pads());
    ASSERT_NE(book_act_pads(), nullptr); // an empty list in the middle of the walk
    Handle table = new_pad(kTablePad, 2);
    Handle graph = new_pad(kGraphPad, 1);
    ASSERT_TRUE(act_graph && table && graph);
    const std::vector<Handle> tables = pages_of(table);
    // Collects the page handles in cursor order. The cursor is a plain value that next_pad_page
    // replaces, and it must be checked as valid before pad_page_at reads from it. Kind -1 lets
    // both graph and table pages through.
    auto walk = [](SInt16 kind) {
        std::vector<Handle> seen;
        Handle book = current_parts().book;
        for (Pad_Page_Cursor c = first_pad_page(book, kind, false); pad_page_cursor_valid(book, c);
             c = next_pad_page(book, c))
            seen.push_back(pad_page_at(book, c));
        return seen;
    };
    // Four pages from three pads: both pages of the table pad appear, in their LIST order, between
    // the two graph pages.
    const std::vector<Handle> all{pad_current_page(act_graph), tables[0], tables[1], pad_current_page(graph)};
    EXPECT_EQ(walk(-1), all);
    EXPECT_EQ(walk(kTablePad), tables);

    // The Book's Act sharing the current Act's list: that list is walked once.
    Handle book_act = reinterpret_cast<Book_Record *>(*current_parts().book)->act;
    // Kept so that it can be put back below; otherwise both Acts would still name one list after
    // this test has finished with them.
    Handle kept = reinterpret_cast<Act_Record *>(*book_act)->pad_list;
    reinterpret_cast<Act_Record *>(*book_act)->pad_list = act_pads();
    // If the shared list were walked for each Act, the page of act_graph would be seen twice and
    // the vector would have five entries.
    EXPECT_EQ(walk(-1), all);
    reinterpret_cast<Act_Record *>(*book_act)->pad_list = kept;
}

TEST_F(Pads, APadAndItsIconGoTogetherOnce)
{
    // The number to come back to after each half of the test. A pad left behind gives a higher
    // count, a pad taken out twice a lower one.
    const SInt32 before = list_count(pad_list_pads(model_pads()));
    // Disposing the pad deletes its icon.
    SInt16 icon = new_pad_icon();
    // The icon is made first, since create_pad takes its number and the icon's record must then
    // point back to the pad.
    Handle pad = create_pad(model_pads(), kGraphPad, model_layer(), icon);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ((*object_handle(model_layer(), icon))->pad, pad);
    dispose_pad(pad);
    // A null result from object_handle is how the test sees that the icon's number no longer names
    // an object.
    EXPECT_EQ(object_handle(model_layer(), icon), nullptr);
    EXPECT_EQ(list_count(pad_list_pads(model_pads())), before);
    // Deleting the icon disposes the pad.
    icon = new_pad_icon();
    pad = create_pad(model_pads(), kTablePad, model_layer(), icon);
    ASSERT_NE(pad, nullptr);
    // delete_diagram_object takes just the icon's number and no layer, so the layer that holds the
    // icon is pushed as the drawing model first and popped afterwards.
    ASSERT_TRUE(push_drawing_model(model_layer()));
    EXPECT_TRUE(delete_diagram_object(icon));
    pop_drawing_model();
    EXPECT_EQ(object_handle(model_layer(), icon), nullptr);
    EXPECT_EQ(list_count(pad_list_pads(model_pads())), before);
}

TEST_F(Pads, TheManyPadsWarningShowsOnceAtFortyFivePads)
{
    std::vector<Handle> made;
    // Fills the list up to exactly kManyPads. The pad that reaches that number is still silent;
    // the warning comes with the next one, made while the list already holds kManyPads.
    while (list_count(pad_list_pads(model_pads())) < kManyPads)
        made.push_back(new_pad(kGraphPad));
    EXPECT_TRUE(alerts.empty());
    made.push_back(new_pad(kGraphPad));
    ASSERT_NE(made.back(), nullptr) << "the pad is made all the same";
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].id, 911);
    made.push_back(new_pad(kGraphPad));
    EXPECT_EQ(alerts.size(), 1u) << "once until the program quits";
    for (Handle pad : made)
        dispose_pad(pad);
}

TEST_F(Pads, LockingAnActKeepsEachPagesOwnLock)
{
    Handle graph = new_pad(kGraphPad, 2, act_pads());
    Handle table = new_pad(kTablePad, 1, act_pads());
    ASSERT_TRUE(graph && table);
    // One page gets a lock of its own before the Act is locked, its neighbour in the same pad gets
    // none, so the two can be told apart after unlocking.
    graph_locked(graph_of(pages_of(graph)[1])) = 1;
    lock_act_pages(act_pads(), true);
    EXPECT_EQ(graph_locked(graph_of(pages_of(graph)[0])), 1);
    EXPECT_EQ(table_locked(table_of(pad_current_page(table))), 1);
    // Unlocking must bring back what was there before: page 0 goes 0, 1, 0, while page 1 stays at
    // 1. Simply writing 0 to all pages would fail on page 1.
    lock_act_pages(act_pads(), false);
    EXPECT_EQ(graph_locked(graph_of(pages_of(graph)[0])), 0);
    EXPECT_EQ(graph_locked(graph_of(pages_of(graph)[1])), 1);
    EXPECT_EQ(table_locked(table_of(pad_current_page(table))), 0);
}

TEST_F(Pads, OnlyTheTablesGivenAPauseRowLoseOne)
{
    static int appended = 0;
    // Stands in for the real row writing: it raises the page's row count when show is non-zero, so
    // the counts below tell which pages were given a row.
    page_seams().append_table_row = [](Handle page, SInt16 show) {
        ++appended;
        if (show)
            ++table_row_count(table_of(page));
    };
    Handle pad = new_pad(kTablePad, 3);
    ASSERT_NE(pad, nullptr);
    const std::vector<Handle> pages = pages_of(pad);
    for (Handle p : pages) {
        // All three pages start alike, with 5 rows and no report flags; the next two settings then
        // leave pages[2] as the one page that may get a pause row.
        table_row_count(table_of(p)) = 5;
        table_report_flags(table_of(p)) = 0;
    }
    table_locked(table_of(pages[0])) = 1;                            // locked: no row
    table_report_flags(table_of(pages[1])) = kReportEndOfInterval;   // writes its rows on time
    show_table_pause_rows();
    EXPECT_EQ(table_row_count(table_of(pages[2])), 6);
    // A page locked during the pause keeps its row; one made during it loses none.
    Handle made = new_pad(kTablePad);
    // An unlocked page without a pause row. Its count must stay 4, so dropping has to go by which
    // pages were given a row and not by which pages could have one.
    table_row_count(table_of(pad_current_page(made))) = 4;
    drop_table_pause_rows();
    EXPECT_EQ(table_row_count(table_of(pages[0])), 5);
    EXPECT_EQ(table_row_count(table_of(pages[1])), 5);
    EXPECT_EQ(table_row_count(table_of(pages[2])), 5);
    EXPECT_EQ(table_row_count(table_of(pad_current_page(made))), 4);
    // The seam is emptied again so that this replacement does not serve later tests.
    page_seams().append_table_row = nullptr;
}

TEST_F(Pads, RunningOutOfMemoryLeavesNoPadAndNoChangeMark)
{
    const SInt32 before = list_count(pad_list_pads(model_pads()));
    // Starts from an unmarked document, so a mark left by a failed create_pad shows in the checks
    // below.
    set_document_change_state(0);
    Handle pad = nullptr;
    int failures = 0;
    // Each round lets the failure come one allocation later, so create_pad is broken off at one
    // point after another until it gets through. The bound of 400 ends the loop if it never does.
    for (long n = 0; n < 400 && !pad; ++n) {
        memory_fail_after(n);
        pad = create_pad(model_pads(), kTablePad, model_layer(), -1);
        // Passing -1 switches the failing off again before anything is checked.
        memory_fail_after(-1);
        if (pad)
            break;
        ++failures;
        ASSERT_EQ(list_count(pad_list_pads(model_pads())), before) << "allocation " << n;
        ASSERT_EQ(document_change_state(), 0) << "allocation " << n;
    }
    ASSERT_NE(pad, nullptr);
    // At least four rounds must have failed, which shows that the failures really struck inside
    // create_pad.
    EXPECT_GT(failures, 3);
    // Adding a page without memory leaves the pad as it was.
    for (long n = 0; n < 40; ++n) {
        memory_fail_after(n);
        const bool added = insert_pad_page(pad);
        memory_fail_after(-1);
        if (added)
            break;
        // The pad was made with one page, so after a failed insertion the count is still 1 and
        // page 0 is still current.
        EXPECT_EQ(pad_page_count(pad), 1);
        EXPECT_EQ(pad_page_number(pad), 0);
    }
    dispose_pad(pad);
}

} // namespace
