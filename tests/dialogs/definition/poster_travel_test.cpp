// Posters in the running program: a variable's poster, copied with its drawing and pasted into a
// new document, arrives as a poster of the pasted variable's own; an arrayed variable hands each
// element a copy of its own. The copies come from the routines the program installs at start-up.
#include "tests/shell/shell_session.h"
#include "tests/store/array_fixture.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/flow/flow_dialog.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/stock/stock_dialog.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/menus/menu_commands.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "store/containers/blocks.h"
#include "store/containers/list_cursor.h"
#include "store/interface/interface_records.h"
#include "store/model/array_elements.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <string>

namespace {

template <class T> T *at(Handle h) { return reinterpret_cast<T *>(*h); }

// A poster of one page holding one text tab.
Handle text_poster(const char *text)
{
    Handle tab = NewHandleClear(Size(sizeof(Poster_Tab)));
    Handle data = NewHandle(Size(std::strlen(text) + 1));
    std::memcpy(*data, text, std::strlen(text) + 1);
    at<Poster_Tab>(tab)->media.data = data;
    LIST *tabs = list_create(nullptr, 2, kElementAddressSize, kElementHandle);
    list_insert(&tab, list_end(tabs), tabs);
    Handle page = reinterpret_cast<Handle>(list_cursor_create(tabs, nullptr));
    LIST *pages = list_create(nullptr, 2, kElementAddressSize, kElementHandle);
    list_insert(&page, list_end(pages), pages);
    Handle poster = NewHandleClear(Size(sizeof(Poster_Info)));
    at<Poster_Info>(poster)->tabs_0 = pages;
    at<Poster_Info>(poster)->tabs_4 = list_create(nullptr, 2, kElementAddressSize, kElementHandle);
    return poster;
}

// The text of the poster's first tab; empty without one.
std::string poster_text(Handle poster)
{
    if (!poster || !at<Poster_Info>(poster)->tabs_0)
        return {};
    LIST *pages = at<Poster_Info>(poster)->tabs_0;
    const SInt32 first = list_first(pages);
    if (first == list_end(pages))
        return {};
    List_Handle page;
    std::memcpy(&page, list_item(first, pages), sizeof page);
    auto tab = static_cast<Handle>(list_cursor_nth(page, 0));
    return tab && at<Poster_Tab>(tab)->media.data ? std::string(*at<Poster_Tab>(tab)->media.data) : std::string();
}

class Poster_Travel : public Shell_Session {
protected:
    Array_Element_Hooks elements = array_element_hooks();

    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
    }
    void TearDown() override
    {
        reset_dialog_entries();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
        array_element_hooks() = elements;
    }
    WindowPtr model_window() { return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2); }
};

TEST_F(Poster_Travel, APastedVariableGetsAPosterOfItsOwn)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    const SInt16 rate = entity_named("birth_rate");
    ASSERT_GE(rate, 0);
    (**entity_at(rate)).poster = text_poster("Births per person and year");
    post_menu_choice(kEditMenu, kSelectAllItem);
    run_loop_until_idle();
    advance_ticks(100);
    post_key('c', cmdKey);
    run_loop_until_idle();
    SInt32 offset = 0;
    ASSERT_GE(GetScrap(nullptr, kScrapModel, &offset), SInt32(30));

    // Into the same document: the copy is the pasted variable's own, not the original's handle.
    advance_ticks(100);
    post_click(window_point(model_window(), Point{40, 500}));
    run_loop_until_idle();
    advance_ticks(100);
    post_key('v', cmdKey);
    run_loop_until_idle();
    const SInt16 twin = entity_named("birth_rate_2");
    ASSERT_GE(twin, 0);
    Handle original = (**entity_at(rate)).poster;
    EXPECT_NE((**entity_at(twin)).poster, original);
    EXPECT_EQ(poster_text((**entity_at(twin)).poster), "Births per person and year");

    // Into a new document, after the first one closed (unsaved) and freed its posters.
    script_dialog_click(kSaveChangesDiscard);
    ASSERT_TRUE(close_model_document());
    set_quit_flag(false);
    post_menu_choice(kFileMenu, kNewItem);
    run_loop_until_idle();
    ASSERT_NE(model_window(), nullptr);
    post_click(window_point(model_window(), Point{200, 300}));
    run_loop_until_idle();
    advance_ticks(100);
    post_key('v', cmdKey);
    run_loop_until_idle();
    const SInt16 pasted = entity_named("birth_rate");
    ASSERT_GE(pasted, 0);
    EXPECT_EQ(poster_text((**entity_at(pasted)).poster), "Births per person and year");
}

TEST_F(Poster_Travel, EachElementOfAnArrayGetsItsOwnCopy)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    Model_Handle model = (**current_simulation_model()).model;
    Sset_Handle regions = labelled_set(reinterpret_cast<Sset_List_Handle>(model_sset_list(model)), "Region",
                                       {"north", "south"});
    const SInt16 v = arrayed_entity(model, 'c', "demand", {regions});
    (**entity_at(v)).poster = text_poster("Demand by region");
    apply_to_elements(v, true, false);
    Handle seen = (**entity_at(v)).poster;
    for (SInt16 k = 0; k < array_element_count(v); ++k) {
        Handle copy = (**entity_at(array_element_at(v, k, 0))).poster;
        ASSERT_NE(copy, nullptr) << k;
        EXPECT_NE(copy, seen) << "element " << k << " shares a poster";
        EXPECT_EQ(poster_text(copy), "Demand by region");
        seen = copy;
    }
}

// Closing a converter's, a flow's or a stock's dialog with one equation for all elements: each
// element holds a copy of the owner's poster of its own, with the owner's poster state and step;
// an owner without a poster leaves its elements without one.
TEST_F(Poster_Travel, AOneEquationCloseGivesEachElementACopyOfTheOwnersPoster)
{
    struct Case {
        UInt8 kind;
        SInt16 equation_item, ok_item;
        SInt16 (*open)(SInt16 entity);
    };
    const Case cases[] = {
        {'c', kConvEquation, kConvOk, [](SInt16 x) { return edit_converter_definition(x, 0); }},
        {'f', kFlowEquation, kFlowOk, [](SInt16 x) { return edit_flow_definition(x, 0); }},
        {'s', kStockEquation, kStockOk, [](SInt16 x) { return stock_dialog(x); }},
    };
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    WindowPtr window = model_window();
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    for (const Window_Info &w : list_windows())
        if (w.window != window)
            HideWindow(w.window);
    Model_Handle model = (**current_simulation_model()).model;
    Sset_Handle regions = labelled_set(reinterpret_cast<Sset_List_Handle>(model_sset_list(model)), "Region",
                                       {"north", "south"});
    SInt16 h = 100;
    for (const Case &c : cases) {
        for (bool with_poster : {true, false}) {
            SCOPED_TRACE(std::string(1, char(c.kind)) + (with_poster ? " with a poster" : " without one"));
            const SInt16 owner = object_to_entity_index(
                current_parts().model, create_diagram_entity(c.kind, Point{450, h}, kNoIndex, false));
            h = SInt16(h + 80);
            ASSERT_GE(owner, 0);
            Subscript_List list = new_subscript_list(model, 1);
            ASSERT_TRUE(append_subscript_dimension(list, regions));
            (**entity_at(owner)).array_kind = kArrayedEntity;
            (**entity_at(owner)).array_info = new_array_info(list);
            ASSERT_TRUE(build_array_elements(owner, list, false));
            ASSERT_EQ(array_element_count(owner), 2);
            // Each element a stale poster of its own, which the close must replace or take away.
            for (SInt16 k = 0; k < 2; ++k)
                (**entity_at(array_element_at(owner, k, 0))).poster = text_poster("stale");
            if (with_poster) {
                (**entity_at(owner)).poster = text_poster("Per region");
                (**entity_at(owner)).poster_state = 0x10203;
                (**entity_at(owner)).poster_step = 7;
            }
            script_dialog_text(c.equation_item, "3");
            script_dialog_click(c.ok_item);
            EXPECT_EQ(c.open(owner), 1);
            ASSERT_TRUE(is_arrayed_entity(owner));
            Handle seen = (**entity_at(owner)).poster;
            EXPECT_EQ(seen != nullptr, with_poster);
            for (SInt16 k = 0; k < 2; ++k) {
                const entity_struct &el = **entity_at(array_element_at(owner, k, 0));
                if (!with_poster) {
                    EXPECT_EQ(el.poster, nullptr) << k;
                    continue;
                }
                ASSERT_NE(el.poster, nullptr) << k;
                EXPECT_NE(el.poster, seen) << "element " << k << " shares a poster";
                EXPECT_EQ(poster_text(el.poster), "Per region") << k;
                EXPECT_EQ(el.poster_state, 0x10203u) << k;
                EXPECT_EQ(el.poster_step, 7) << k;
                seen = el.poster;
            }
        }
    }
    leave_drawing_window();
    reset_definition_stack();
}

// The definition dialogs' working copy: made whole, and freed whole (the leak checker reads the
// rest) whether it is given back or dropped.
TEST_F(Poster_Travel, TheDialogsCopyAndFreePostersWhole)
{
    ASSERT_TRUE(start_with({}));
    Handle poster = text_poster("Notes");
    Handle copy = entry_clone_poster(poster);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, poster);
    entry_dispose_poster(poster);
    EXPECT_EQ(poster_text(copy), "Notes");
    entry_dispose_poster(copy);
}

} // namespace
