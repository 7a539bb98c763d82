// Every edit marks the document, through the program's own start-up on the population example
// driven by the test driver: a table of edits (each one made in the window, then Save is on, and
// after Save and a reopen the edit is there) and a table of what is no edit (the document stays
// saved, and what its file would hold is as it was); and an Open of a file that cannot be read,
// which leaves the open document as it was.
#include "tests/story/play/play_session.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/text_blocks.h"
#include "diagram/drawing/value_display.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/editing/selection.h"
#include "diagram/frames/frame_contents.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/frame_titles.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/layer_switch.h"
#include "diagram/tools/tools.h"
#include "dialogs/arrays_units/array_dimension_dialog.h"
#include "dialogs/arrays_units/units_dialogs.h"
#include "dialogs/converter/converter_arrays.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/flow/flow_dialog.h"
#include "dialogs/graphical/gf_page_state.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/listing/entity_index.h"
#include "dialogs/prefs/global_prefs_dialog.h"
#include "dialogs/run_settings/run_times_dialog.h"
#include "dialogs/run_settings/sector_run_dialog.h"
#include "dialogs/sensitivity/sensitivity_dialog.h"
#include "dialogs/stock/stock_dialog.h"
#include "engine/kernel/step.h"
#include "engine/sensitivity/sense_allow.h"
#include "engine/units/unit_algebra.h"
#include "interface/buttons/button_actions.h"
#include "interface/buttons/button_dialog.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/indicators/flash_dialog.h"
#include "interface/devices/indicators/flash_indicators.h"
#include "interface/devices/inputs/list_device_dialog.h"
#include "interface/devices/inputs/list_inputs.h"
#include "interface/devices/sliders/slider_dialog.h"
#include "interface/devices/switches/switch_dialog.h"
#include "interface/devices/switches/switch_faces.h"
#include "interface/devices/switches/switches.h"
#include "interface/posters/poster_editor.h"
#include "interface/posters/poster_records.h"
#include "output/define/graph_define_state.h"
#include "output/define/table_define_dialog.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_records.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/documents/settings_file.h"
#include "shell/menus/menu_commands.h"
#include "shell/presentation/button_support.h"
#include "shell/program/event_loop.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/windows/document_windows.h"
#include "store/containers/list.h"
#include "store/document/document_file.h"
#include "store/document/document_form.h"
#include "store/interface/media_records.h"
#include "store/model/array_elements.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "story/media/movie_dialog.h"
#include "story/media/movies.h"
#include "story/stories/story_dialog.h"
#include "story/stories/story_records.h"
#include "story/stories/trace_dialog.h"
#include "toolbox/events/keys.h"
#include "toolbox/lists/lists.h"
#include "toolbox/menus/menus.h"
#include "toolbox/movies/movie_writer.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr SInt16 kListInputTool = 26; // the list input device's tool

// Reads the file as raw bytes, so that a document can be cut, altered or written back exactly. A
// file that cannot be opened gives an empty string.
std::string contents(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fixture behind all the tables. The steps of a row are free functions that receive it by
// reference, which is why its members are public. Its helpers turn positions in the drawing into
// global points, post events and run the event loop until it is idle, so that when a helper
// returns its effect can be checked.
class Change_Marks : public Play_Session {
public:
    WindowPtr window = nullptr; // the model layer
    std::string path;           // the document
    std::string note;           // what an edit wrote, for its check after the reopen
    using Play_Session::folder;  // the scratch folder, for the rows' files

    void SetUp() override
    {
        Play_Session::SetUp();
        click_state() = Click_State{}; // the clock starts again: no click of an earlier test counts
        start_example("population.qrm");
        path = (folder / "population.qrm").string();
        settle();
        // The floating palettes stand over the dialogs; the rows click the dialogs' own items.
        hide_palettes();
        // The defaults are copied once the program has started, so the copies hold what start-up
        // loaded. The preferences rows overwrite them while they run.
        run_defaults_before = run_defaults();
        draw_defaults_before = draw_defaults();
    }
    void TearDown() override
    {
        Play_Session::TearDown();
        // A row that changes the preferences leaves the defaults for the tests after it.
        load_global_preference_defaults();
        // The two copies are put back after the loading, so that they have the last word over
        // whatever it sets.
        run_defaults() = run_defaults_before;
        draw_defaults() = draw_defaults_before;
    }
    Run_Defaults run_defaults_before;
    Draw_Defaults draw_defaults_before;
    void settle()
    {
        run_loop_until_idle();
        // The window is looked up again on every call, since closing and reopening the document
        // makes the earlier pointer useless. The tests click through this member, so settle has to
        // follow each opening.
        window = document_window(book(), 2);
        ASSERT_NE(window, nullptr);
    }
    void hide_palettes()
    {
        // Only visible windows that are neither the model window nor a dialog, and whose kind is
        // below 9, are hidden. reopen calls this again after opening the document.
        for (const Window_Info &w : list_windows())
            if (w.window != window && GetWindowKind(w.window) != dialogKind && w.visible &&
                GetWindowKind(w.window) < 9)
                HideWindow(w.window);
    }

    // --- The drawing ---
    SInt16 object_of(const char *name)
    {
        // A name that no variable has gives -1 from here instead of being handed on to the object
        // lookup.
        const SInt16 entity = entity_named(name);
        return entity >= 0 ? entity_to_object_index(current_parts().model, entity) : SInt16(-1);
    }
    SInt16 first_of_kind(UInt8 kind)
    {
        // The object table functions work on the current drawing, which enter_drawing_window sets,
        // so each enter needs its leave. The result is therefore kept until after the leave
        // instead of being returned from inside the loop. The lowest slot of the kind wins, and -1
        // means none.
        enter_drawing_window(window);
        SInt16 found = -1;
        for (SInt16 i = 0; i < object_slot_end() && found < 0; ++i)
            if (object_kind(i) == kind)
                found = i;
        leave_drawing_window();
        return found;
    }
    // The global point of an object's location (its icon), moved by (dv, dh) window pixels.
    Point at_object(SInt16 object, SInt16 dv = 0, SInt16 dh = 0)
    {
        // The conversion to window coordinates needs the drawing window entered, while the shift
        // is added afterwards and so counts in pixels. Points are written vertical first:
        // at_object(o, 0, 12) is 12 pixels to the right of the object, not below it.
        enter_drawing_window(window);
        const Point local = model_to_window_point(object_location(object));
        leave_drawing_window();
        return window_point(window, Point{SInt16(local.v + dv), SInt16(local.h + dh)});
    }
    Point at_window(Point local) { return window_point(window, local); }
    void double_click(Point where)
    {
        // The ticks before keep the first press from pairing with an earlier click, and those
        // after the loop keep the next click from pairing with this one.
        advance_ticks(100); // no double click with an earlier click
        post_double_click(where);
        run_loop_until_idle();
        advance_ticks(100);
    }
    void click(Point where)
    {
        advance_ticks(100);
        post_click(where);
        run_loop_until_idle();
    }
    void command(SInt16 menu, SInt16 item)
    {
        // The choice is carried out while the loop runs, including any dialog it opens. The
        // scripted steps for that dialog must be queued before this call, or it would find nothing
        // to answer it.
        post_menu_choice(menu, item);
        run_loop_until_idle();
    }

    // A click on a part of the layer switch: 0 the upper layer (the process layer), 1 the lower.
    void switch_layer(SInt16 part)
    {
        // The switch is laid out anew before its parts are asked for, so that the rectangle fits
        // the window as it is now. The click comes after the leave because click runs the event
        // loop.
        enter_drawing_window(window);
        layout_layer_switch();
        const Rect r = layer_switch_part_rect(part);
        leave_drawing_window();
        click(centre_of(r));
    }
    // A tool chosen and its click in the model window at a local point.
    void use_tool(SInt16 tool, Point local)
    {
        // The tool is made current directly, without a click on the palette. The pointer is chosen
        // again afterwards, so that the clicks of the next steps select things instead of placing
        // more of them.
        make_tool_current(tool);
        click(at_window(local));
        make_tool_current(kToolPointer);
    }
    // An interface object or pad icon placed as the tools place them.
    SInt16 place(UInt8 kind, Point model)
    {
        // The object is made without any click, at a point in model coordinates. The selection is
        // cleared so that a later step begins with nothing selected.
        enter_drawing_window(window);
        const SInt16 object = svc_new_diagram_object(kind, model, kNoIndex, false);
        deselect_all();
        leave_drawing_window();
        return object;
    }
    // A click on the object's face and a double click there open its dialog.
    void open_object(SInt16 object)
    {
        // The point 4 pixels inside the top left corner of the face is clicked twice over: a
        // single click first, then a double click, kept apart by the ticks in double_click so that
        // they do not count as one series.
        enter_drawing_window(window);
        const Rect face = object_rect_with_label(object);
        leave_drawing_window();
        const Point at = at_window(Point{SInt16(face.top + 4), SInt16(face.left + 4)});
        click(at);
        double_click(at);
    }
    Point centre_of(Rect r) { return at_window(Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}); }
    SInt16 count_of_kind(UInt8 kind)
    {
        // The comparison gives 0 or 1 and is added up. Only the drawing that the entered window
        // makes current is counted.
        enter_drawing_window(window);
        SInt16 n = 0;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            n += object_kind(i) == kind;
        leave_drawing_window();
        return n;
    }
    // A press held in place long enough to drag, then the move and the release.
    void drag(Point from, SInt16 dv, SInt16 dh)
    {
        // The 20 moves without any change of place make the press last. The way is then covered in
        // eight parts, multiplied before dividing so that no error adds up: for 40 down and 30
        // across, the third move is at 15 and 11, and the eighth is exactly at the end, where the
        // release follows.
        advance_ticks(100);
        post_mouse_down(from);
        for (int i = 0; i < 20; ++i)
            post_mouse_move(from);
        for (int i = 1; i <= 8; ++i)
            post_mouse_move(Point{SInt16(from.v + dv * i / 8), SInt16(from.h + dh * i / 8)});
        post_mouse_up(Point{SInt16(from.v + dv), SInt16(from.h + dh)});
        run_loop_until_idle();
    }

    // --- The document ---
    bool save_enabled()
    {
        // The menu flags are brought up to date by a pass of the event loop, so without this pass
        // the answer would be that of an earlier moment. Each item has its own bit in enableFlags,
        // at its item number.
        event_loop_pass(); // the pass's menu adjustment
        MenuHandle file = GetMenuHandle(kFileMenu);
        return file && ((*file)->enableFlags & (1u << kSaveItem)) != 0;
    }
    void save()
    {
        post_key('s', cmdKey);
        run_loop_until_idle();
    }
    void reopen()
    {
        // Closing must not raise the save question, so callers save first. The quit flag is
        // cleared after closing and opening because the event loop would otherwise end instead of
        // serving the next steps.
        ASSERT_TRUE(close_model_document());
        ASSERT_EQ(open_document_file(path), 0);
        set_quit_flag(false);
        settle();
        hide_palettes();
    }

    // --- Dialog scripts ---
    // A click on a row of a dialog's list, scrolled into view first.
    static void click_list_row(DialogPtr d, ListHandle list, SInt16 row)
    {
        // LRect fails for a row that is out of view. The list is then scrolled by the distance
        // from its first visible row: with row 2 on top and row 9 wanted, by 7. The rectangle is
        // asked for again afterwards, since the scrolling moved the cells.
        if (Rect cell; !LRect(&cell, Cell{row, 0}, list))
            LScroll(0, SInt16(row - (*list)->visible.top), list);
        Rect cell;
        ASSERT_TRUE(LRect(&cell, Cell{row, 0}, list));
        post_click(window_point(d, Point{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 40)}));
    }
    // A click on the row of the entity in a dialog's list.
    static void script_row_click(ListHandle (*list_of)(), SInt16 entity)
    {
        // The list exists only while its dialog is open, so the step carries the function that
        // finds the list and not the list itself. The row is worked out at that time as well, from
        // the entity.
        script_dialog_check([list_of, entity](DialogPtr d) {
            ListHandle list = list_of();
            ASSERT_NE(list, nullptr);
            const SInt16 row = list_row_of(list, entity);
            ASSERT_GE(row, 0) << "entity " << entity << " is not in the list";
            click_list_row(d, list, row);
        });
    }
    // The slider dialog's allow list names its rows through the entity index's dialog list.
    static void script_slider_row_click(SInt16 entity)
    {
        // Here the rows are matched through dialog_list_get, whose positions are taken as the rows
        // of the allow list on screen.
        script_dialog_check([entity](DialogPtr d) {
            SInt16 row = -1;
            for (SInt16 r = 0; r < dialog_list_count(); ++r)
                if (dialog_list_get(r) == entity)
                    row = r;
            ASSERT_GE(row, 0) << "entity " << entity << " is not in the allow list";
            ListHandle list = slider_dialog_list(kSliderAllowList);
            ASSERT_NE(list, nullptr);
            click_list_row(d, list, row);
        });
    }
    static ListHandle define_allow_list()
    {
        // Gives null while no define lists are open. script_row_click takes this function as its
        // way to the list and checks the result.
        Define_Lists *lists = open_define_lists_pair();
        return lists ? lists->allow : nullptr;
    }
    // Chooses a unit in the units dialog: the pop-up's last item opens the unit editor, whose
    // first row is chosen, and both dialogs are confirmed.
    static void script_first_unit()
    {
        // This queues four steps for two dialogs, one inside the other: the pop-up, the row in the
        // editor, and an OK for each. The dialog that holds the Units button stays open under
        // them, and its own OK or Cancel is left to the caller.
        script_dialog_check([](DialogPtr d) {
            const Rect popup = dialog_item_rect(d, kUnitsPopup);
            const Point corner = window_point(d, Point{popup.top, popup.left});
            MenuHandle menu = GetMenu(kUnitsPopupMenu);
            ASSERT_NE(menu, nullptr);
            // A second copy of the menu is loaded just to count its items, and disposed at once.
            const SInt16 last = CountMItems(menu);
            DisposeMenu(menu);
            const SInt16 h = SInt16(corner.h + 8);
            // The press is in the middle of the closed pop-up, the release in the middle of its
            // last row. Were a row 16 pixels high and the menu 5 items long, the press would be 8
            // pixels below the corner and the release 4 * 16 + 8 = 72.
            post_mouse_down(Point{SInt16(corner.v + kMenuItemHeight / 2), h});
            post_mouse_up(Point{SInt16(corner.v + (last - 1) * kMenuItemHeight + kMenuItemHeight / 2), h});
        });
        script_dialog_check([](DialogPtr d) {
            // This step runs for whatever dialog is in front. Without the editor the list is null,
            // which tells that the release in the step before did not reach the last item.
            ListHandle list = unit_editor_list();
            ASSERT_NE(list, nullptr) << "the unit editor is open";
            Rect cell;
            ASSERT_TRUE(LRect(&cell, Cell{0, 0}, list));
            post_click(window_point(d, Point{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 30)}));
        });
        script_dialog_click(1); // the editor's OK
        script_dialog_click(1); // the units dialog's OK
    }
};

std::string equation_of(const char *name)
{
    // An unknown name and a variable without an equation both give an empty string, so a failed
    // edit shows up as a text that differs and not as a crash on a null handle.
    const SInt16 e = entity_named(name);
    Entity_Handle h = e >= 0 ? entity_at(e) : nullptr;
    return h && (**h).equation ? std::string(*(**h).equation) : std::string();
}

std::string units_of(const char *name)
{
    // The units are stored in parsed form and are put into text here, so that two readings, before
    // saving and after the reopen, can be compared as strings.
    const SInt16 e = entity_named(name);
    Entity_Handle h = e >= 0 ? entity_at(e) : nullptr;
    return h && (**h).units ? format_unit_text(reinterpret_cast<Unit_Handle>((**h).units)) : std::string();
}

// --- The edits ---

using Step = void (*)(Change_Marks &);

// The steps are plain function pointers, so the lambdas in the table can capture nothing. What one
// step has to tell another goes through the fixture's note, which outlives the closing and
// reopening of the document.
struct Edit_Row {
    const char *name;
    Step prepare; // what the edit needs, saved before it (none: nothing)
    Step edit;    // the user's edit, through the window
    Step kept;    // after Save and the reopen: the edit is there
};

void define_converter(Change_Marks &t)
{
    // The steps are queued first and the double click comes last, because the dialog runs inside
    // the event loop that the double click starts. The example's own rate is 0.03, so 0.05 is a
    // real change.
    script_dialog_text(kConvEquation, "0.05");
    script_dialog_click(kConvOk);
    t.double_click(t.at_object(t.object_of("birth_rate")));
}

// A unit chosen through the definition dialog's Units button, then the dialog's OK.
void choose_units(Change_Marks &t, const char *name, SInt16 units_item, SInt16 ok_item)
{
    // The order follows the nesting: the button opens the units dialog, the steps of
    // script_first_unit answer it and its editor, and the last click confirms the definition
    // dialog.
    script_dialog_click(units_item);
    Change_Marks::script_first_unit();
    script_dialog_click(ok_item);
    t.double_click(t.at_object(t.object_of(name)));
    // The name of the first unit is not fixed in the test. It is read once the dialogs are closed,
    // and the check after the reopen compares with it.
    t.note = units_of(name);
    EXPECT_FALSE(t.note.empty()) << "a unit was chosen";
}

void units_of_converter(Change_Marks &t) { choose_units(t, "birth_rate", kConvUnits, kConvOk); }
void units_of_stock(Change_Marks &t) { choose_units(t, "Population", kStockUnits, kStockOk); }
void units_of_flow(Change_Marks &t) { choose_units(t, "births", kFlowUnits, kFlowOk); }

// A sector drawn with the frame tool below the example's diagram, named as it is made.
void draw_sector(Change_Marks &t)
{
    // The sector tool is taken by a click on its button in the drawing window, whose rectangle is
    // in window coordinates. The second click places the frame, and the typed text goes straight
    // into its title until Return.
    enter_drawing_window(t.window);
    const Rect r = tool_button(kSectorFrameTool).rect;
    leave_drawing_window();
    t.click(t.at_window(Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}));
    t.click(t.at_window(Point{330, 60}));
    post_typed_text("Harbour");
    post_key('\r');
    run_loop_until_idle();
}

void retitle_sector(Change_Marks &t)
{
    const SInt16 sector = t.first_of_kind('g');
    ASSERT_GE(sector, 0);
    enter_drawing_window(t.window);
    // The click on the title begins its editing. The text is expected to be exactly "Dock" later,
    // so the typing has to replace "Harbour" and not add to it.
    const Rect title = frame_title_text_rect(sector, false);
    leave_drawing_window();
    t.click(t.at_window(Point{SInt16((title.top + title.bottom) / 2), SInt16((title.left + title.right) / 2)}));
    post_typed_text("Dock");
    post_key('\r');
    run_loop_until_idle();
}

void new_button(Change_Marks &t)
{
    enter_drawing_window(t.window);
    // The button is made directly at a model point and left unselected; open_button_dialog selects
    // it when it needs that.
    svc_new_diagram_object('N', Point{320, 420}, kNoIndex, false);
    deselect_all();
    leave_drawing_window();
}

// A button selected (a click on it would press it) and its dialog opened by a double click.
void open_button_dialog(Change_Marks &t)
{
    const SInt16 button = t.first_of_kind('N');
    ASSERT_GE(button, 0);
    enter_drawing_window(t.window);
    const Rect face = object_rect_with_label(button);
    select_object(button);
    leave_drawing_window();
    t.double_click(t.at_window(Point{SInt16(face.top + 4), SInt16(face.left + 4)}));
    // The caller queues the dialog's steps before this is called. Steps that are left over mean
    // that no dialog came to take them.
    EXPECT_EQ(dialog_script_left(), 0u) << "the double click opened the dialog";
}

void retitle_button(Change_Marks &t)
{
    script_dialog_text(kBtnTitle, "Onward");
    script_dialog_click(kBtnOK);
    open_button_dialog(t);
}

std::string button_title(Change_Marks &t)
{
    const SInt16 button = t.first_of_kind('N');
    enter_drawing_window(t.window);
    // The title is a block of characters with its length kept beside it, so the string is built
    // from that length and not up to a zero byte. It is copied before the drawing window is left.
    const Button_Type *b = button >= 0 ? button_record(current_drawing_model(), button) : nullptr;
    std::string title = b && b->text_44 ? std::string(*b->text_44, size_t(b->value_48)) : std::string();
    leave_drawing_window();
    return title;
}

// --- More edits ---

void stock_equation(Change_Marks &t)
{
    script_dialog_text(kStockEquation, "150");
    script_dialog_click(kStockOk);
    t.double_click(t.at_object(t.object_of("Population")));
}

void flow_equation(Change_Marks &t)
{
    script_dialog_text(kFlowEquation, "Population * birth_rate * 2");
    script_dialog_click(kFlowOk);
    t.double_click(t.at_object(t.object_of("births")));
}

void flow_graph(Change_Marks &t)
{
    // The flow dialog is left through its graph button and the script ends with the graph page's
    // OK, so no OK of the flow dialog is queued. Return is pressed after the typed maximum, before
    // the OK. The row for a cancelled graph uses this function to have a graph to cancel changes
    // on.
    script_dialog_click(kFlowGraph);
    script_dialog_text(kGfOutputMax, "50");
    script_dialog_key(kReturnCharCode);
    script_dialog_click(kGfOk);
    t.double_click(t.at_object(t.object_of("births")));
}

void poster_of_converter(Change_Marks &t)
{
    // The poster dialog opens over the converter dialog, so its OK comes first. The converter's
    // own OK has to follow for the script to be used up and the dialog closed.
    script_dialog_click(kConvPoster);
    script_dialog_text(kPosterHigh, "200");
    script_dialog_click(kPosterOK);
    script_dialog_click(kConvOk);
    t.double_click(t.at_object(t.object_of("birth_rate")));
}

void rename_stock(Change_Marks &t)
{
    // The click lands 12 pixels to the right of the stock's location, and the typing then replaces
    // the name of the stock.
    t.click(t.at_object(t.object_of("Population"), 0, 12));
    post_typed_text("Folk");
    post_key('\r', shiftKey); // Return alone is a line break of the name
    run_loop_until_idle();
}

void type_in_note(Change_Marks &t)
{
    const SInt16 note = t.first_of_kind('t');
    ASSERT_GE(note, 0);
    enter_drawing_window(t.window);
    const Rect r = object_rect_with_label(note);
    leave_drawing_window();
    const Point in_text = t.at_window(Point{SInt16(r.top + 12), SInt16(r.left + 12)});
    // These are two separate clicks, since click lets 100 ticks pass before each. Where in the
    // text the typing lands is not fixed, so the check afterwards looks for "Look. " anywhere in
    // it.
    t.click(in_text);
    t.click(in_text);
    post_typed_text("Look. ");
    run_loop_until_idle();
    t.click(t.at_window(Point{600, 700})); // empty space: the editing ends
}

std::string note_text(Change_Marks &t)
{
    enter_drawing_window(t.window);
    const SInt16 note = t.first_of_kind('t');
    std::string text = note >= 0 ? tblock_text(note) : std::string();
    leave_drawing_window();
    return text;
}

Point location_of(Change_Marks &t, const char *name)
{
    // The location is in model coordinates, so scrolling does not change it and the values from
    // before and after the reopen can be compared. The name has to exist, as its object is used
    // without a check.
    enter_drawing_window(t.window);
    const Point p = object_location(t.object_of(name));
    leave_drawing_window();
    return p;
}

void move_converter(Change_Marks &t)
{
    const Point before = location_of(t, "lifetime");
    // The expected place is written down before the drag, as vertical and horizontal: from 100,200
    // it would be "140,230". The drag counts window pixels and the note model units, so the row
    // relies on one pixel being one unit.
    t.note = std::to_string(before.v + 40) + "," + std::to_string(before.h + 30);
    t.drag(t.at_object(t.object_of("lifetime")), 40, 30);
}

void select_birth_rate(Change_Marks &t) { t.click(t.at_object(t.object_of("birth_rate"))); }

void clear_birth_rate(Change_Marks &t)
{
    // The command works on the selection, so the converter is selected first. The Undo row uses
    // this same function to prepare, which means that the deletion is already saved when the undo
    // is made.
    select_birth_rate(t);
    t.command(kEditMenu, kClearItem);
}

void copy_and_paste(Change_Marks &t)
{
    // The number of converters expected at the end is noted before anything is copied. The click
    // on empty space takes the selection off the original before the paste.
    t.note = std::to_string(t.count_of_kind('c') + 1);
    select_birth_rate(t);
    post_key('c', cmdKey);
    run_loop_until_idle();
    t.click(t.at_window(Point{600, 700}));
    post_key('v', cmdKey);
    run_loop_until_idle();
}

// The first slider (or knob) of the kind bound to birth_rate through its dialog.
void bind_slider(Change_Marks &t, UInt8 kind)
{
    const SInt16 slider = t.first_of_kind(kind);
    ASSERT_GE(slider, 0);
    // The allow list row, Add and OK are queued before open_object, whose double click opens the
    // dialog. The row is looked up only when the dialog is there.
    Change_Marks::script_slider_row_click(entity_named("birth_rate"));
    script_dialog_click(kSliderAdd);
    script_dialog_click(kSliderOK);
    t.open_object(slider);
}

// The variable the first slider (or knob) of the kind is bound to, -1 for none.
SInt16 slider_variable(Change_Marks &t, UInt8 kind)
{
    const SInt16 slider = t.first_of_kind(kind);
    enter_drawing_window(t.window);
    // Both a missing device and a device bound to nothing are answered with a negative number, so
    // the cancelled row can check with a simple comparison.
    Slider_Type *r = slider >= 0 ? device_record(slider) : nullptr;
    const SInt16 bound = r ? bound_variable(*r).index : SInt16(-1);
    leave_drawing_window();
    return bound;
}

void bind_flash(Change_Marks &t)
{
    const SInt16 z = t.first_of_kind('Z');
    ASSERT_GE(z, 0);
    // The list comes from the define lists here, not from the slider's list. All three steps are
    // queued before the clicks that open the dialog.
    Change_Marks::script_row_click(Change_Marks::define_allow_list, entity_named("birth_rate"));
    script_dialog_click(kFlashAdd);
    script_dialog_click(kFlashOK);
    enter_drawing_window(t.window);
    const Rect bounds = flash_bounds(z);
    leave_drawing_window();
    t.click(t.centre_of(bounds));
    t.double_click(t.centre_of(bounds));
}

SInt16 flash_variable(Change_Marks &t)
{
    const SInt16 z = t.first_of_kind('Z');
    enter_drawing_window(t.window);
    Slider_Type *r = z >= 0 ? flash_info(z) : nullptr;
    const SInt16 bound = r ? bound_variable(*r).index : SInt16(-1);
    leave_drawing_window();
    return bound;
}

void numeric_display_option(Change_Marks &t)
{
    const SInt16 display = t.first_of_kind('R');
    ASSERT_GE(display, 0);
    enter_drawing_window(t.window);
    // The note holds the setting the click should leave: "0" when value_42 is 1 now and "1"
    // otherwise. The row therefore works whichever way the example document has it.
    t.note = std::to_string(value_display_settings(display).value_42 == 1 ? 0 : 1);
    const Rect box = value_display_rect(display);
    leave_drawing_window();
    script_dialog_click(19); // keep the value shown
    script_dialog_click(1);
    t.double_click(t.centre_of(box));
}

void place_list_device(Change_Marks &t) { t.use_tool(kListInputTool, Point{420, 620}); }

void bind_list_device(Change_Marks &t)
{
    const SInt16 device = t.first_of_kind('L');
    ASSERT_GE(device, 0);
    // The allow list is found through the device dialog's own function once the dialog is open.
    // The title is typed as well, but the check after the reopen looks at the variable alone.
    Change_Marks::script_row_click(list_device_dialog_allow_list, entity_named("birth_rate"));
    script_dialog_click(kLidDialogAdd);
    script_dialog_text(kLidDialogTitle, "Rates");
    script_dialog_click(kLidDialogOK);
    enter_drawing_window(t.window);
    const Rect frame = lid_frame_rect(device);
    leave_drawing_window();
    t.click(t.centre_of(frame));
    t.double_click(t.centre_of(frame));
}

// A graph pad made with its tool, its window in front.
void new_graph_pad(Change_Marks &t) { t.use_tool(kToolGraphPad, Point{420, 560}); }
void new_table_pad(Change_Marks &t) { t.use_tool(kToolTablePad, Point{420, 560}); }

Handle first_pad()
{
    // The pads hang from the model as a list, where an empty one has its first position equal to
    // its end. Null is returned for that as well as for a missing model or list.
    Model_Handle model = current_parts().model;
    LIST *pads = model ? pad_list_pads((*model)->pads) : nullptr;
    Handle pad = nullptr;
    if (pads && list_first(pads) != list_end(pads))
        list_get(&pad, list_first(pads), pads);
    return pad;
}

std::string page_title(Handle page)
{
    // A page without a title gives an empty string, so comparing with the expected title fails
    // plainly.
    Handle title = page ? graph_of(page).title : nullptr;
    return title && *title ? std::string(*title) : std::string();
}

void bring_pad_front()
{
    Handle pad = first_pad();
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(pad_window(pad), nullptr);
    // The page command that follows this is meant for the pad, so the pad's window has to be in
    // front and the loop has to have dealt with the change of window first.
    SelectWindow(pad_window(pad));
    run_loop_until_idle();
}

void title_graph_page(Change_Marks &t)
{
    bring_pad_front();
    script_dialog_text(kGdTitle, "Growth");
    script_dialog_click(kGdOK);
    t.command(kDiagramMenu, kPageSpecsItem);
}

void title_table_page(Change_Marks &t)
{
    bring_pad_front();
    script_dialog_text(kTdTitle, "Counts");
    script_dialog_click(kTdOK);
    t.command(kDiagramMenu, kPageSpecsItem);
}

void second_page(Change_Marks &t)
{
    // A new pad gets one more page here so that there is a page to turn to. This is preparation
    // and is saved, so only the turning is left to mark the document.
    new_graph_pad(t);
    ASSERT_TRUE(insert_pad_page(first_pad()));
}

// A click in the turn-forward half of the pad's page corner.
void turn_page(Change_Marks &t)
{
    Handle pad = first_pad();
    ASSERT_NE(pad, nullptr);
    WindowPtr w = pad_window(pad);
    ASSERT_NE(w, nullptr);
    SelectWindow(w);
    run_loop_until_idle();
    const Rect b = pad_window_rect(pad);
    // The number from before is kept to make sure that the click, 12 pixels above the bottom and 8
    // from the left edge, met the page corner. Without that check, a click that missed would only
    // show as a document that is not marked.
    const SInt16 before = pad_page_number(pad);
    t.click(window_point(w, Point{SInt16(b.bottom - 12), SInt16(b.left + 8)}));
    EXPECT_NE(pad_page_number(pad), before) << "the page turned";
    t.note = std::to_string(pad_page_number(pad));
}

void run_model(Change_Marks &t)
{
    t.command(kRunMenu, kRunItem);
    // The run advances only as the ticks and the loop let it, so the test gives it up to 40 rounds
    // of 60 ticks and leaves as soon as it has stopped. The limit turns a run that never ends into
    // a failed check.
    for (int i = 0; i < 40 && run_state().state != kRunStopped; ++i) {
        advance_ticks(60);
        run_loop_until_idle(200);
    }
    ASSERT_EQ(run_state().state, kRunStopped);
    const Entity_Handle e = entity_at(entity_named("Population"));
    // std::to_string writes six decimals. The check after the reopen formats the value the same
    // way, so the saved value of the stock has to agree to that many places.
    t.note = std::to_string((**e).value);
}

// A constant 1 and a lever switch beside it, made as the tools make them.
void switch_and_constant(Change_Marks &t)
{
    enter_drawing_window(t.window);
    const SInt16 object = create_diagram_entity('c', Point{560, 40}, kNoIndex, false);
    const SInt16 entity = entity_index_of_object(object);
    // The equation is set behind the dialogs' back, so the entity is compiled here and the result
    // stored as its status. The value 1 is also how bind_switch finds this converter again.
    ASSERT_TRUE(set_entity_equation(entity_at(entity), "1", 1));
    svc_set_entity_status_flag(entity, svc_recompile_entity(entity));
    const SInt16 w = create_diagram_entity('W', Point{560, 160}, kNoIndex, false);
    // The style is chosen before the frame is set, so that the frame is worked out for a lever.
    switch_style_code(*switch_fields(w)) = kLeverSwitch;
    set_switch_frame(w);
    deselect_all();
    leave_drawing_window();
}

SInt16 switch_variable(Change_Marks &t)
{
    const SInt16 w = t.first_of_kind('W');
    enter_drawing_window(t.window);
    Slider_Type *r = w >= 0 ? switch_fields(w) : nullptr;
    const SInt16 bound = r ? bound_variable(*r).index : SInt16(-1);
    leave_drawing_window();
    return bound;
}

void bind_switch(Change_Marks &t)
{
    const SInt16 w = t.first_of_kind('W');
    ASSERT_GE(w, 0);
    enter_drawing_window(t.window);
    const Rect label = switch_label_rect(w); // the lever itself would flip the switch
    leave_drawing_window();
    Simulation_Handle sim = current_simulation_model();
    SInt16 one = -1;
    // The constant is found by its equation, since it was made without a chosen name. The loop
    // keeps the last match, which is enough because the preparation makes one such converter. Its
    // index goes into the note and has to be the same after the reopen.
    for (SInt16 e = first_entity_index(sim); e >= 0 && e < entity_index_end(sim); e = next_entity_index(sim, e))
        if (Entity_Handle h = entity_at(e); h && (**h).equation && std::string(*(**h).equation) == "1")
            one = e;
    ASSERT_GE(one, 0) << "the constant 1";
    t.note = std::to_string(one);
    Change_Marks::script_row_click(switch_dialog_allow_list, one);
    script_dialog_click(kSwitchAdd);
    script_dialog_click(kSwitchOK);
    // The steps are queued by now. Both clicks go to the label, the first alone and the second as
    // a double click.
    t.click(t.centre_of(label));
    t.double_click(t.centre_of(label));
}

void arrayed_converter(Change_Marks &t)
{
    // The converter is switched to arrayed, a dimension set is named and given an element, and
    // both dialogs are confirmed from the inside out. The arrays dialog has to be closed before
    // the converter's OK can be reached.
    script_dialog_click(kConvArrayed);
    script_dialog_click(kConvDimensionsNoSets);
    script_dialog_text(kDimSetName, "region");
    script_dialog_click(kDimNextElement);
    script_dialog_click(kDimOk);
    script_dialog_click(kConvOk);
    t.double_click(t.at_object(t.object_of("birth_rate")));
}

// A process frame drawn with its tool on the process layer, named as it is made.
void draw_process_frame(Change_Marks &t)
{
    t.switch_layer(0);
    // The numbers run opposite ways: part 0 of the layer switch leads to view mode 1, the process
    // layer, and part 1 back to mode 0.
    ASSERT_EQ(svc_view_mode(), 1);
    t.use_tool(kProcessFrameTool, Point{330, 60});
    post_typed_text("Works");
    post_key('\r');
    run_loop_until_idle();
}

// The process layer's first frame's title; empty without one.
std::string process_frame_title(Change_Marks &t)
{
    enter_drawing_window(t.window);
    std::string title;
    // The window may show the model layer after the reopen, so the process layer's drawing is made
    // current for the search and given back by the pop. The title is copied into a string before
    // that.
    if (push_drawing_model(process_layer_drawing(current_parts().model))) {
        for (SInt16 i = 0; i < object_slot_end() && title.empty(); ++i)
            if (object_kind(i) == 'P')
                title = frame_title_text(i);
        pop_drawing_model();
    }
    leave_drawing_window();
    return title;
}

void retitle_process_frame(Change_Marks &t)
{
    // The preparation leaves the window on the process layer, so the switch is clicked only when
    // another layer is showing. The state is then checked again, because a mark made by the switch
    // would hide whether the new title makes one.
    if (svc_view_mode() != 1)
        t.switch_layer(0);
    ASSERT_EQ(svc_view_mode(), 1);
    ASSERT_EQ(document_change_state(), 1) << "the layer switch is no edit";
    const SInt16 frame = t.first_of_kind('P');
    ASSERT_GE(frame, 0);
    enter_drawing_window(t.window);
    const Rect title = frame_title_text_rect(frame, false);
    leave_drawing_window();
    t.click(t.centre_of(title));
    post_typed_text("Mill");
    post_key('\r');
    run_loop_until_idle();
}

// A button on the process layer, where buttons trace and tell stories.
void process_button(Change_Marks &t)
{
    t.switch_layer(0);
    ASSERT_EQ(svc_view_mode(), 1);
    t.place('N', Point{300, 300});
}

void open_button(Change_Marks &t)
{
    // Buttons are looked for in the drawing on show, so the process layer has to be in front
    // before the button is selected and double clicked.
    if (svc_view_mode() != 1)
        t.switch_layer(0);
    open_button_dialog(t);
}

// The process layer's first button's record, looked at by `look`.
template <typename Look> void look_at_process_button(Change_Marks &t, Look look)
{
    // look receives the record and its slot while the process drawing is still current, so it may
    // ask for more about the object. A missing button is recorded with EXPECT and passed over, so
    // that the pop and the leave still take place.
    enter_drawing_window(t.window);
    Drawing_Handle process = process_layer_drawing(current_parts().model);
    ASSERT_TRUE(push_drawing_model(process));
    SInt16 found = -1;
    for (SInt16 i = 0; i < object_slot_end() && found < 0; ++i)
        if (object_kind(i) == 'N')
            found = i;
    const Button_Type *b = found >= 0 ? button_record(process, found) : nullptr;
    EXPECT_NE(b, nullptr);
    if (b)
        look(*b, found);
    pop_drawing_model();
    leave_drawing_window();
}

void trace_button(Change_Marks &t)
{
    script_dialog_click(kBtnTrace);
    script_dialog_click(kBtnTraceSettings);
    // The row is selected directly and not by a click, so the dialog has not noticed it.
    // update_trace_buttons brings its buttons in line with the selection, before the next step
    // clicks Add.
    script_dialog_check([](DialogPtr) {
        LSetSelect(true, Cell{0, 0}, open_define_lists_pair()->allow);
        update_trace_buttons();
    });
    script_dialog_click(kTrAdd);
    script_dialog_click(kTrOK);
    script_dialog_click(kBtnOK);
    open_button(t);
}

void story_button(Change_Marks &t)
{
    // The story's settings are reached from the button dialog. One step, the note, is added there,
    // and the check after the reopen counts exactly one.
    script_dialog_click(kBtnStory);
    script_dialog_click(kBtnStorySettings);
    script_dialog_click(kSdNote);
    script_dialog_click(kSdOK);
    script_dialog_click(kBtnOK);
    open_button(t);
}

// A sector drawn around the stock, so that it can run alone.
void sector_around_stock(Change_Marks &t)
{
    enter_drawing_window(t.window);
    // The corner is given in model coordinates and converted, so the frame stands around the stock
    // wherever the window is scrolled to. use_tool takes the converted window point.
    const Point at = model_to_window_point(Point{10, 100});
    leave_drawing_window();
    t.use_tool(kSectorFrameTool, at);
    post_key('\r'); // the new sector's title stays as made
    run_loop_until_idle();
    ASSERT_GE(t.first_of_kind('g'), 0);
}

void run_sector_alone(Change_Marks &t)
{
    // The choice to run chosen sectors comes first, then the box of the first one. The preparation
    // made one sector, so the first box is its box.
    script_dialog_click(kSectorRunChosen);
    script_dialog_click(kSectorFirstBox);
    script_dialog_click(kSectorOK);
    t.command(kRunMenu, kSectorRunItem);
}

// In the sensitivity dialog: birth_rate evenly from 0.01 to 0.05 over 3 runs, switched on.
void script_birth_rate_runs()
{
    script_dialog_check([](DialogPtr d) {
        // Rows are selected directly below, which the dialog does not see as clicks, so the button
        // that takes the chosen rows over is switched on by hand.
        enable_item_control(d, kSenseChoose, true);
        Sense_Setup_Handle setup = current_setup();
        ListHandle allow = sense_dialog_list(kSenseAllowList);
        ASSERT_NE(allow, nullptr);
        bool found = false;
        // The entity and the code are both compared, because a row stands for one quantity of a
        // variable. Here the one wanted is the equation of birth_rate.
        for (SInt16 row = 0; row < (*setup)->allow_count; ++row)
            if (sense_allow_entity(setup, row) == entity_named("birth_rate") &&
                sense_allow_code(setup, row) == kSenseEquation) {
                LSetSelect(true, Cell{row, 0}, allow);
                found = true;
            }
        EXPECT_TRUE(found) << "the constant is offered";
    });
    script_dialog_click(kSenseChoose);
    script_dialog_check([](DialogPtr) { LSetSelect(true, Cell{0, 0}, sense_dialog_list(kSenseSelectedList)); });
    script_dialog_click(kSenseIncremental);
    // Going evenly from 0.01 to 0.05 in three runs, the step is (0.05 - 0.01) / 2 = 0.02 and the
    // runs take 0.01, 0.03 and 0.05. Set has to be clicked before the caller's OK, as it hands the
    // typed numbers to the selected row.
    script_dialog_text(kSenseFirst, "0.01");
    script_dialog_text(kSenseSecond, "0.05");
    script_dialog_click(kSenseSet);
    script_dialog_click(kSenseOn);
}

void sensitivity_runs(Change_Marks &t)
{
    script_birth_rate_runs();
    script_dialog_click(kSenseOK);
    t.command(kRunMenu, kSensitivityItem);
}

// --- Definitions whose OK changes only their state ---

bool is_defined(const char *name)
{
    // An unknown name counts as not defined.
    const SInt16 e = entity_named(name);
    return e >= 0 && (**entity_at(e)).defined != 0;
}

// A connector dragged with the tool, pressed on its button, from one variable to another (a
// flow: its valve).
void connect(Change_Marks &t, const char *from, const char *to)
{
    const Rect r = tool_button(kToolConnector).rect;
    const Point button = t.at_window(Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    // The pointer is brought over the button and the loop run once before the click. The drag then
    // goes between the places the two objects have at that moment, and the pointer tool is chosen
    // again at the end.
    post_mouse_move(button);
    run_loop_until_idle();
    t.click(button);
    advance_ticks(100);
    post_drag(t.at_object(t.object_of(from)), t.at_object(t.object_of(to)), 8);
    run_loop_until_idle();
    make_tool_current(kToolPointer);
}

// birth_rate cut and pasted back takes its connector with it: births shows "?", and keeps it
// when a new connector comes.
void births_without_definition(Change_Marks &t)
{
    select_birth_rate(t);
    t.command(kEditMenu, kCutItem);
    t.command(kEditMenu, kPasteItem);
    connect(t, "birth_rate", "births");
    // These two checks make sure that the row starts from the state it is about: the flag is off
    // while the text of the equation is still whole. Otherwise the OK in the row would have
    // nothing to change.
    EXPECT_FALSE(is_defined("births"));
    EXPECT_EQ(equation_of("births"), "Population * birth_rate");
}

// An equation naming a variable that is no input, kept as typed: the variable shows "?"; the
// connector drawn then leaves it so.
void kept_as_typed(Change_Marks &t, const char *name, SInt16 equation, SInt16 ok, SInt16 message, const char *text)
{
    // The equation is typed before the variable it names is an input, which the dialog answers
    // with a message. The connector is drawn afterwards, so that at the next OK the same text can
    // be accepted without a change.
    script_dialog_text(equation, text);
    script_dialog_click(ok);
    script_dialog_click(message); // the first mouse-down after the message is swallowed
    script_dialog_click(message);
    t.double_click(t.at_object(t.object_of(name)));
    connect(t, "lifetime", name);
    EXPECT_FALSE(is_defined(name));
    EXPECT_EQ(equation_of(name), text);
}

// A stock's first value names lifetime, which is cut and pasted back: the stock shows "?".
void population_without_definition(Change_Marks &t)
{
    script_dialog_text(kStockEquation, "lifetime * 2");
    script_dialog_click(kStockOk);
    t.double_click(t.at_object(t.object_of("Population")));
    EXPECT_TRUE(is_defined("Population"));
    t.click(t.at_object(t.object_of("lifetime")));
    t.command(kEditMenu, kCutItem);
    t.command(kEditMenu, kPasteItem);
    // The stock is defined before the cut and no longer defined after the paste, with its text
    // unchanged. This shows that it was the cut of lifetime that took the definition away.
    EXPECT_FALSE(is_defined("Population"));
    EXPECT_EQ(equation_of("Population"), "lifetime * 2");
}

// The dialog opened and OK pressed, the equation as it stands.
void ok_as_it_stands(Change_Marks &t, const char *name, SInt16 ok)
{
    // No text is typed, so the only thing the OK can change is whether the variable counts as
    // defined.
    script_dialog_click(ok);
    t.double_click(t.at_object(t.object_of(name)));
    EXPECT_TRUE(is_defined(name));
}

// The saved file as the batch run reads it: its last line of values, or what it said.
std::string batch_run(const std::string &path)
{
    // The program is expected in the same folder as the running test, which is found through /proc
    // and so on Linux only. It runs as a process of its own, so the file is judged by what it
    // holds and not by what this process remembers. Both output streams come back together, whole,
    // which lets a failed check print the reason.
    const std::string folder = fs::canonical("/proc/self/exe").parent_path().string();
    const std::string command = "QUOREL_HEADLESS=1 '" + folder + "/quorel' --batch '" + path + "' 2>&1";
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe))
            out += line;
        pclose(pipe);
    }
    return out;
}

// Sensitivity runs set up and their summary page made; the dialog opened again for a change.
void sensitivity_switched_off(Change_Marks &t)
{
    // The preparation left the runs switched on, so one more click on the same box turns them off.
    script_dialog_click(kSenseOn);
    script_dialog_click(kSenseOK);
    t.command(kRunMenu, kSensitivityItem);
}

void sensitivity_value_changed(Change_Marks &t)
{
    // The row in the selected list is chosen by a real click, so the dialog takes it up itself.
    // The new numbers give runs at 0.02, 0.04 and 0.06.
    script_dialog_check(
        [](DialogPtr d) { Change_Marks::click_list_row(d, sense_dialog_list(kSenseSelectedList), 0); });
    script_dialog_click(kSenseIncremental);
    script_dialog_text(kSenseFirst, "0.02");
    script_dialog_text(kSenseSecond, "0.06");
    script_dialog_click(kSenseSet);
    script_dialog_click(kSenseOK);
    t.command(kRunMenu, kSensitivityItem);
}

// File > Preferences, on the stocks and flows page: new flows flow both ways.
void prefs_biflow(Change_Marks &t, SInt16 close)
{
    // The caller says which button closes the dialog, so the same steps serve the row that keeps
    // the change and the row that cancels it.
    script_dialog_check([](DialogPtr) { choose_prefs_page(kStocksFlowsPage); });
    script_dialog_click(kFlowsBiflow);
    script_dialog_click(close);
    t.command(kFileMenu, kPreferencesItem);
}

// A movie frame, and a movie file in a folder the Open dialog shows.
void movie_frame(Change_Marks &t)
{
    ASSERT_TRUE(movie_layer_present());
    // The movie file gets a folder to itself, so it is the only name in the Open dialog and its
    // first row is certain to be the movie. Four frames in one colour are enough, since only the
    // attachment is tested.
    const fs::path clips = t.folder / "clips";
    fs::create_directories(clips);
    Movie_Spec spec;
    spec.width = 40;
    spec.height = 30;
    spec.frame_colours.assign(4, 0xFF0000);
    ASSERT_EQ(write_colour_movie((clips / "a.mov").string(), spec), noErr);
    set_standard_file_folder(clips.string());
    t.place('M', Point{300, 320});
}

// The first variable chooses the movie: the one file stands at the range's low end.
void attach_movie(Change_Marks &t)
{
    const SInt16 frame = t.first_of_kind('M');
    ASSERT_GE(frame, 0);
    // The steps lead through two dialogs. In the movie dialog the first variable is picked and its
    // range typed, with Tab and Return to enter the numbers. The double click on marker 0 opens
    // the file dialog, where the first row is clicked and opened, and the last step confirms the
    // movie dialog.
    script_dialog_check([](DialogPtr d) {
        const Rect list = dialog_item_rect(d, kMovieAllowList);
        post_click_in(d, Point{SInt16(list.top + 9), SInt16(list.left + 20)});
    });
    script_dialog_click(kMovieSelect);
    script_dialog_text(kMovieLow, "0");
    script_dialog_key('\t');
    script_dialog_text(kMovieHigh, "100");
    script_dialog_key('\r');
    script_dialog_check([](DialogPtr d) { post_double_click(window_point(d, movie_marker_point(0))); });
    script_dialog_check([](DialogPtr) {
        const Rect r = standard_file_dialog_rect();
        post_click(Point{SInt16(r.top + kSFListRect.top + 9), SInt16(r.left + 60)});
    });
    script_dialog_click(sfItemOpenButton);
    script_dialog_click(kMovieOK);
    enter_drawing_window(t.window);
    const Rect r = movie_frame_rect(frame);
    // The frame is selected directly, and the double click that opens its dialog comes after the
    // leave, since it runs the event loop.
    select_object(frame);
    leave_drawing_window();
    t.double_click(t.centre_of(r));
}

SInt16 movie_variable(Change_Marks &t)
{
    const SInt16 frame = t.first_of_kind('M');
    enter_drawing_window(t.window);
    // The frame's record holds the attachment in a handle that is null without a movie. The
    // variable is read from it, and a negative answer means that nothing is attached.
    Handle h = frame >= 0 ? object_record(frame)->movies : nullptr;
    const SInt16 variable = h ? reinterpret_cast<Movie_Attach *>(*h)->value_0 : SInt16(-1);
    leave_drawing_window();
    return variable;
}

// One row for each kind of edit. The name becomes part of the test's name, so it must be a single
// word that no other row uses. Each row starts from a fresh copy of the example, so the rows do
// not depend on their order. A preparation belongs in the second place, where it is saved before
// the edit and cannot be what marks the document.
const Edit_Row kEdits[] = {
    {"StockEquation", nullptr, stock_equation, [](Change_Marks &) { EXPECT_EQ(equation_of("Population"), "150"); }},
    {"FlowEquation", nullptr, flow_equation,
     [](Change_Marks &) { EXPECT_EQ(equation_of("births"), "Population * birth_rate * 2"); }},
    {"GraphicalFunction", nullptr, flow_graph,
     [](Change_Marks &) { EXPECT_TRUE(entity_has_gf(entity_named("births"))); }},
    {"PosterOfAVariable", nullptr, poster_of_converter,
     [](Change_Marks &) {
         Handle poster = (**entity_at(entity_named("birth_rate"))).poster;
         ASSERT_NE(poster, nullptr);
         EXPECT_EQ(poster_high(poster), 200);
     }},
    {"VariableNameTypedInPlace", nullptr, rename_stock, [](Change_Marks &) { EXPECT_GE(entity_named("Folk"), 0); }},
    {"TextBlockTyped", nullptr, type_in_note,
     [](Change_Marks &t) { EXPECT_NE(note_text(t).find("Look. "), std::string::npos) << note_text(t); }},
    {"Move", nullptr, move_converter,
     [](Change_Marks &t) {
         // The text is built the same way as in move_converter, vertical first, so the two strings
         // can be compared directly.
         const Point p = location_of(t, "lifetime");
         EXPECT_EQ(std::to_string(p.v) + "," + std::to_string(p.h), t.note);
     }},
    {"Delete", nullptr, clear_birth_rate, [](Change_Marks &) { EXPECT_LT(entity_named("birth_rate"), 0); }},
    {"UndoOfADelete", clear_birth_rate, [](Change_Marks &t) { t.command(kEditMenu, kUndoItem); },
     [](Change_Marks &) { EXPECT_GE(entity_named("birth_rate"), 0); }},
    {"Paste", nullptr, copy_and_paste,
     [](Change_Marks &t) { EXPECT_EQ(std::to_string(t.count_of_kind('c')), t.note); }},
    {"SliderDialog", [](Change_Marks &t) { t.place('J', Point{320, 420}); },
     [](Change_Marks &t) { bind_slider(t, 'J'); },
     [](Change_Marks &t) { EXPECT_EQ(slider_variable(t, 'J'), entity_named("birth_rate")); }},
    {"KnobDialog", [](Change_Marks &t) { t.place('@', Point{320, 420}); }, [](Change_Marks &t) { bind_slider(t, '@'); },
     [](Change_Marks &t) { EXPECT_EQ(slider_variable(t, '@'), entity_named("birth_rate")); }},
    {"FlashIndicatorDialog", [](Change_Marks &t) { t.place('Z', Point{560, 160}); }, bind_flash,
     [](Change_Marks &t) { EXPECT_EQ(flash_variable(t), entity_named("birth_rate")); }},
    {"NumericDisplayDialog", nullptr, numeric_display_option,
     [](Change_Marks &t) {
         // first_of_kind enters and leaves the drawing window itself, inside the enter and leave
         // of this check, so the calls are nested here.
         enter_drawing_window(t.window);
         EXPECT_EQ(std::to_string(value_display_settings(t.first_of_kind('R')).value_42), t.note);
         leave_drawing_window();
     }},
    {"ListInputDeviceDialog", place_list_device, bind_list_device,
     [](Change_Marks &t) {
         enter_drawing_window(t.window);
         const SInt16 device = t.first_of_kind('L');
         ASSERT_GE(device, 0);
         EXPECT_EQ((*entity_at(entity_named("birth_rate")))->device_value & 0xFFFF, 0u) << "listed on the first page";
         leave_drawing_window();
         // The link is checked from the variable's side too: the document has to lead from
         // birth_rate back to this device.
         EXPECT_EQ(story_services().linked_object_ref(current_parts().act, entity_named("birth_rate")).index, device);
     }},
    {"GraphDefineDialog", new_graph_pad, title_graph_page,
     [](Change_Marks &) { EXPECT_EQ(page_title(pad_current_page(first_pad())), "Growth"); }},
    {"TableDefineDialog", new_table_pad, title_table_page,
     [](Change_Marks &) { EXPECT_EQ(page_title(pad_current_page(first_pad())), "Counts"); }},
    {"PageTurn", second_page, turn_page,
     [](Change_Marks &t) { EXPECT_EQ(std::to_string(pad_page_number(first_pad())), t.note); }},
    {"Run", nullptr, run_model,
     [](Change_Marks &t) { EXPECT_EQ(std::to_string((**entity_at(entity_named("Population"))).value), t.note); }},
    {"ConverterEquation", nullptr, define_converter,
     [](Change_Marks &) { EXPECT_EQ(equation_of("birth_rate"), "0.05"); }},
    {"ConverterUnits", nullptr, units_of_converter,
     [](Change_Marks &t) { EXPECT_EQ(units_of("birth_rate"), t.note); }},
    {"StockUnits", nullptr, units_of_stock, [](Change_Marks &t) { EXPECT_EQ(units_of("Population"), t.note); }},
    {"FlowUnits", nullptr, units_of_flow, [](Change_Marks &t) { EXPECT_EQ(units_of("births"), t.note); }},
    {"SectorTitle", draw_sector, retitle_sector,
     [](Change_Marks &t) {
         const SInt16 sector = t.first_of_kind('g');
         ASSERT_GE(sector, 0);
         enter_drawing_window(t.window);
         EXPECT_EQ(std::string(frame_title_text(sector)), "Dock");
         leave_drawing_window();
     }},
    {"ButtonDialog", new_button, retitle_button, [](Change_Marks &t) { EXPECT_EQ(button_title(t), "Onward"); }},
    {"TimeSpecs", nullptr,
     [](Change_Marks &t) {
         // The script has three steps for one command: the new stop time, the dialog's OK and the
         // answer to the message that follows it. A missing message would leave the third step
         // over, which the test reports.
         script_dialog_text(kTimeTo, "120");
         script_dialog_click(kTimeOK);
         script_dialog_click(1); // the report interval below DT: go on
         t.command(kRunMenu, kTimeSpecsItem);
     },
     [](Change_Marks &) { EXPECT_EQ(current_run_specs()->stop_time, 120); }},
    {"SwitchDialog", switch_and_constant, bind_switch,
     [](Change_Marks &t) { EXPECT_EQ(std::to_string(switch_variable(t)), t.note); }},
    {"ArraysDialog", nullptr, arrayed_converter,
     [](Change_Marks &) { EXPECT_TRUE(is_arrayed_entity(entity_named("birth_rate"))); }},
    {"ProcessFrameTitle", draw_process_frame, retitle_process_frame,
     [](Change_Marks &t) { EXPECT_EQ(process_frame_title(t), "Mill"); }},
    {"TraceDialog", process_button, [](Change_Marks &t) { trace_button(t); },
     [](Change_Marks &t) {
         look_at_process_button(t, [](const Button_Type &b, SInt16) {
             EXPECT_EQ(b.value_0, kActTrace);
             EXPECT_EQ(b.reference_count, 1) << "one traced variable";
         });
     }},
    {"StoryDialog", process_button, [](Change_Marks &t) { story_button(t); },
     [](Change_Marks &t) {
         look_at_process_button(t, [](const Button_Type &b, SInt16) {
             EXPECT_EQ(b.value_0, kActStory);
             List_Handle story = reinterpret_cast<List_Handle>(b.story);
             ASSERT_NE(story, nullptr);
             EXPECT_EQ(story_entity_count(static_cast<Handle>(list_cursor_nth(story, 0))), 1) << "the note step";
         });
     }},
    {"SectorRun", sector_around_stock, run_sector_alone,
     [](Change_Marks &) { EXPECT_TRUE(sector_run_on(current_sector_specs())); }},
    {"SensitivitySetUp", nullptr, sensitivity_runs,
     [](Change_Marks &) {
         EXPECT_TRUE(sensitivity_on(current_setup()));
         EXPECT_EQ(sense_run_count(current_setup()), 3);
     }},
    {"MovieAttachmentDialog", movie_frame, attach_movie, [](Change_Marks &t) { EXPECT_GE(movie_variable(t), 0); }},
    {"PreferencesKeptByTheDocument", nullptr, [](Change_Marks &t) { prefs_biflow(t, kPrefsOK); },
     [](Change_Marks &) { EXPECT_TRUE(biflow_default()) << "the model's default for new flows"; }},
    // An OK that only defines: the "?" goes, and the file keeps it so.
    {"FlowDefinedByItsOk", births_without_definition, [](Change_Marks &t) { ok_as_it_stands(t, "births", kFlowOk); },
     [](Change_Marks &t) {
         EXPECT_TRUE(is_defined("births"));
         // The saved file is run by the program itself. The stock's name with its capital letter
         // is in the report of a finished run, while the file's path has it in small letters, so a
         // refusal that names births does not match.
         EXPECT_NE(batch_run(t.path).find("Population "), std::string::npos) << batch_run(t.path);
     }},
    {"ConverterDefinedByItsOk",
     [](Change_Marks &t) { kept_as_typed(t, "birth_rate", kConvEquation, kConvOk, kConvError, "lifetime * 0.0005"); },
     [](Change_Marks &t) { ok_as_it_stands(t, "birth_rate", kConvOk); },
     [](Change_Marks &) { EXPECT_TRUE(is_defined("birth_rate")); }},
    {"StockDefinedByItsOk", population_without_definition,
     [](Change_Marks &t) { ok_as_it_stands(t, "Population", kStockOk); },
     [](Change_Marks &) { EXPECT_TRUE(is_defined("Population")); }},
    // Once the summary page exists, a change is kept as well.
    {"SensitivitySwitchedOffWithASummaryPage", sensitivity_runs, sensitivity_switched_off,
     [](Change_Marks &) {
         EXPECT_FALSE(sensitivity_on(current_setup()));
         // Switching the runs off must keep the chosen variable, so the set can be switched on
         // again as it was.
         EXPECT_EQ(sense_select_count(current_setup()), 1);
     }},
    {"SensitivityValueChangedWithASummaryPage", sensitivity_runs, sensitivity_value_changed,
     [](Change_Marks &) {
         ASSERT_EQ(sense_select_count(current_setup()), 1);
         EXPECT_EQ(sense_entry(current_setup(), 0)->first, 0.02);
         EXPECT_TRUE(sensitivity_on(current_setup()));
     }},
};

class Edits : public Change_Marks, public ::testing::WithParamInterface<Edit_Row> {};

// A row passes through fixed stages: prepare and save, edit, find the mark and the Save item,
// save, reopen, and look for the edit. Change state 1 stands for a saved document and 2 for one
// with edits. Both the state and the menu are checked, since the menu is what the user sees of it.
TEST_P(Edits, MarkTheDocumentAndAreKeptBySaving)
{
    const Edit_Row &row = GetParam();
    if (row.prepare) {
        row.prepare(*this);
        save();
    }
    ASSERT_EQ(document_change_state(), 1) << "saved before the edit";
    ASSERT_FALSE(save_enabled());
    row.edit(*this);
    EXPECT_EQ(dialog_script_left(), 0u) << "every scripted step was taken";
    // Steps that were not taken are dropped, so that a dialog opened during the save or the reopen
    // does not take them by mistake.
    clear_dialog_script();
    EXPECT_EQ(document_change_state(), 2) << "the edit marks the document";
    EXPECT_TRUE(save_enabled());
    save();
    EXPECT_EQ(document_change_state(), 1);
    reopen();
    row.kept(*this);
}

// The row's name is used in place of a number, so a single edit can be run or found in the results
// by its name.
INSTANTIATE_TEST_SUITE_P(Rows, Edits, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<Edit_Row> &info) { return std::string(info.param.name); });

// --- What is no edit ---

struct Non_Edit_Row {
    const char *name;
    Step act;
    // The default lets the rows that need no preparation leave it out, which is why it stands
    // last, unlike in Edit_Row.
    Step prepare = nullptr; // what the act needs, saved before it
};

Point scroll_origin(Change_Marks &t)
{
    enter_drawing_window(t.window);
    // The origin is copied out while the window is entered, since the drawing settings belong to
    // the current drawing.
    const Point p = current_draw_specs()->scroll_origin;
    leave_drawing_window();
    return p;
}

// A dialog opened by a double click on the object and cancelled: its script runs, then Cancel.
void cancel_on(Change_Marks &t, const char *name, SInt16 cancel, void (*script)() = nullptr)
{
    // The changes are queued before the Cancel, so the dialog is full of edits when it is
    // cancelled. A Cancel of an untouched dialog would prove less.
    if (script)
        script();
    script_dialog_click(cancel);
    t.double_click(t.at_object(t.object_of(name)));
}

// Where an act could silently do nothing, the row also checks that it took place: the drawing
// scrolled, the layer changed, the equations were listed. Otherwise an act that failed would pass
// as one that is no edit.
const Non_Edit_Row kNonEdits[] = {
    {"SelectingAVariable", [](Change_Marks &t) { t.click(t.at_object(t.object_of("birth_rate"))); }},
    {"Scrolling",
     [](Change_Marks &t) {
         const Point before = scroll_origin(t);
         post_key_code(kPageDownKeyCode);
         run_loop_until_idle();
         EXPECT_NE(scroll_origin(t).v, before.v) << "the drawing scrolled";
     }},
    {"ALayerSwitch",
     [](Change_Marks &t) {
         t.switch_layer(0);
         EXPECT_EQ(svc_view_mode(), 1);
         t.switch_layer(1);
         EXPECT_EQ(svc_view_mode(), 0);
     }},
    {"Find",
     [](Change_Marks &t) {
         for (char c : std::string("pop"))
             script_dialog_key(UInt8(c));
         script_dialog_key('\r');
         t.command(kDiagramMenu, kFindItem);
     }},
    {"TheEquationView",
     [](Change_Marks &t) {
         // The same key leads to the equations and back. The row ends in the view it began with,
         // so the comparison that follows looks at the document from the same place.
         post_key('e', cmdKey);
         run_loop_until_idle();
         EXPECT_EQ(svc_view_mode(), 2) << "the equations are listed";
         post_key('e', cmdKey);
         run_loop_until_idle();
         EXPECT_EQ(svc_view_mode(), 0);
     }},
    {"StockDialogCancelled",
     [](Change_Marks &t) {
         cancel_on(t, "Population", kStockCancel, [] { script_dialog_text(kStockEquation, "150"); });
     }},
    {"FlowDialogCancelled",
     [](Change_Marks &t) {
         cancel_on(t, "births", kFlowCancel, [] { script_dialog_text(kFlowEquation, "7"); });
     }},
    {"GraphicalFunctionCancelled",
     [](Change_Marks &t) {
         // The graph is made by the preparation and saved with a maximum of 50. The 80 typed here
         // is entered with Return before Cancel, so the cancel has to take back a value the page
         // had already accepted.
         cancel_on(t, "births", kGfCancel, [] {
             script_dialog_text(kGfOutputMax, "80");
             script_dialog_key(kReturnCharCode);
         });
     },
     flow_graph},
    {"ArraysDialogCancelled",
     [](Change_Marks &t) {
         // Only the inner dialog is opened, filled and cancelled before the outer Cancel. Neither
         // the dimension set nor the arrayed box of the converter may remain.
         cancel_on(t, "birth_rate", kConvCancel, [] {
             script_dialog_click(kConvArrayed);
             script_dialog_click(kConvDimensionsNoSets);
             script_dialog_text(kDimSetName, "region");
             script_dialog_click(kDimCancel);
         });
     }},
    {"SliderDialogCancelled",
     [](Change_Marks &t) {
         Change_Marks::script_slider_row_click(entity_named("birth_rate"));
         script_dialog_click(kSliderAdd);
         script_dialog_click(kSliderCancel);
         t.open_object(t.first_of_kind('J'));
         // Add had already moved the variable over inside the dialog, so this makes sure that the
         // Cancel reached the slider's record too.
         EXPECT_LT(slider_variable(t, 'J'), 0);
     },
     [](Change_Marks &t) { t.place('J', Point{320, 420}); }},
    {"ButtonDialogCancelled",
     [](Change_Marks &t) {
         script_dialog_text(kBtnTitle, "Onward");
         script_dialog_click(kBtnCancel);
         open_button_dialog(t);
         EXPECT_NE(button_title(t), "Onward");
     },
     new_button},
    {"GraphDefineCancelled",
     [](Change_Marks &t) {
         bring_pad_front();
         script_dialog_text(kGdTitle, "Growth");
         script_dialog_click(kGdCancel);
         t.command(kDiagramMenu, kPageSpecsItem);
     },
     new_graph_pad},
    {"SensitivityCancelled",
     [](Change_Marks &t) {
         // Everything up to switching the runs on has been done in the dialog when Cancel comes,
         // so the whole setup has to return to what it was.
         script_birth_rate_runs();
         script_dialog_click(kSenseCancel);
         t.command(kRunMenu, kSensitivityItem);
         EXPECT_FALSE(sensitivity_on(current_setup()));
     }},
    {"PreferencesCancelled", [](Change_Marks &t) { prefs_biflow(t, kPrefsCancel); }},
    // The preferences' OK gave the converters another size; a drag that leaves one in place then
    // files nothing new (the OK settled their bounds).
    {"ConverterDraggedInPlaceAfterItsSizeChanged",
     [](Change_Marks &t) { t.drag(t.at_object(t.object_of("birth_rate")), 0, 0); },
     [](Change_Marks &t) {
         script_dialog_check([](DialogPtr) { choose_prefs_page(kStocksFlowsPage); });
         script_dialog_click(kFlowsDisplay2);
         script_dialog_click(kPrefsOK);
         t.command(kFileMenu, kPreferencesItem);
         EXPECT_EQ(pref_display_mode(current_parts().play), 2);
     }},
    {"ConverterDialogCancelled",
     [](Change_Marks &t) {
         script_dialog_text(kConvEquation, "0.07");
         script_dialog_click(kConvCancel);
         t.double_click(t.at_object(t.object_of("birth_rate")));
     }},
    {"UnitsChosenThenConverterCancelled",
     [](Change_Marks &t) {
         // The unit is confirmed with OK in both of its own dialogs, and only the converter dialog
         // around them is cancelled. The unit must then be gone as well, hence the check for an
         // empty text.
         script_dialog_click(kConvUnits);
         Change_Marks::script_first_unit();
         script_dialog_click(kConvCancel);
         t.double_click(t.at_object(t.object_of("birth_rate")));
         EXPECT_EQ(units_of("birth_rate"), "");
     }},
    {"UnitsChosenThenFlowCancelled",
     [](Change_Marks &t) {
         script_dialog_click(kFlowUnits);
         Change_Marks::script_first_unit();
         script_dialog_click(kFlowCancel);
         t.double_click(t.at_object(t.object_of("births")));
         EXPECT_EQ(units_of("births"), "");
     }},
    {"TimeSpecsCancelled",
     [](Change_Marks &t) {
         script_dialog_text(kTimeTo, "120");
         script_dialog_click(kTimeCancel);
         t.command(kRunMenu, kTimeSpecsItem);
     }},
};

class Non_Edits : public Change_Marks, public ::testing::WithParamInterface<Non_Edit_Row> {};

// The state and the Save item show whether a mark was made. The comparison of the two forms goes
// further: it finds a change that reached the document without marking it, which the state alone
// would not show.
TEST_P(Non_Edits, LeaveTheDocumentSaved)
{
    const Non_Edit_Row &row = GetParam();
    if (row.prepare) {
        row.prepare(*this);
        save();
    }
    ASSERT_EQ(document_change_state(), 1);
    std::vector<Form_Record> was_records, now_records;
    // The form is taken after the preparation has been saved and right before the act, so the
    // difference covers the act alone. The records collected with it are handed to form_difference
    // along with the text.
    const std::string was = comparable_document_form(book(), &was_records);
    row.act(*this);
    EXPECT_EQ(dialog_script_left(), 0u) << "every scripted step was taken";
    clear_dialog_script();
    EXPECT_EQ(document_change_state(), 1) << "no edit, no mark";
    EXPECT_FALSE(save_enabled());
    const std::string now = comparable_document_form(book(), &now_records);
    // An empty result means no difference. Comparing with an empty string makes a failure print
    // what differs.
    EXPECT_EQ(form_difference(was, now, &was_records, &now_records), "") << "what the file would hold is as it was";
}

INSTANTIATE_TEST_SUITE_P(Rows, Non_Edits, ::testing::ValuesIn(kNonEdits),
                         [](const ::testing::TestParamInfo<Non_Edit_Row> &info) { return std::string(info.param.name); });

// --- An Open that cannot read its file ---

enum class Open_Way { open_command, drop, revert };

// A row makes its bytes from a good document by a function, so that the damaged file follows the
// example when that changes. The way of opening is a separate field because each way has its own
// path to the same refusal.
struct Damaged_Row {
    const char *name;
    Open_Way way;
    std::string (*bytes)(const std::string &good); // the file's bytes, made from a good document's
    SInt16 answer;                                  // to the conversion question (0: none is asked)
    short alert;                                    // the refusal's alert
};

std::string with_format(std::string bytes, UInt16 format)
{
    // The format number is the first two bytes of the file, high byte first: 0x0810 is written as
    // 08 and 10. The string is a copy, so the good document's bytes stay as they were, and it must
    // hold at least two bytes.
    bytes[0] = char(format >> 8);
    bytes[1] = char(format);
    return bytes;
}

// For the older format, 743 is the conversion question itself, and the answer 2 declines it. The
// other rows are refused with 741 and are asked nothing, so their answer is 0 and no step is
// queued.
const Damaged_Row kDamaged[] = {
    {"OpenOfAFileThatIsNoDocument", Open_Way::open_command, [](const std::string &) { return std::string(300, 'x'); },
     0, 741},
    {"OpenOfAFileCutShort", Open_Way::open_command,
     [](const std::string &good) { return good.substr(0, good.size() / 2); }, 0, 741},
    {"OpenOfANewerFormat", Open_Way::open_command, [](const std::string &good) { return with_format(good, 0x0810); },
     0, 741},
    {"OpenOfAnOlderFormatNotConverted", Open_Way::open_command,
     [](const std::string &good) { return with_format(good, 0x0700); }, 2, 743},
    {"DropOfAFileCutShort", Open_Way::drop, [](const std::string &good) { return good.substr(0, good.size() / 2); },
     0, 741},
    {"RevertToAFileCutShort", Open_Way::revert,
     [](const std::string &good) { return good.substr(0, good.size() / 2); }, 0, 741},
};

class Damaged_Open : public Change_Marks, public ::testing::WithParamInterface<Damaged_Row> {
public:
    // Counts how often an alert was shown, so a test can tell a refusal given once from one that
    // is repeated.
    static size_t shown(short id)
    {
        size_t n = 0;
        for (const Shown_Alert &a : alerts)
            n += a.id == id;
        return n;
    }
    // The Open dialog chooses its first row (the folder's names in order) by a double click.
    static void choose_first_row()
    {
        // The watch is a function without captures, so the flag that limits it to one double click
        // has to be static. It is reset on each call for the next test in the process. The watch
        // may be called many times while the dialog is open, and a second double click would go to
        // whatever came after it.
        static bool posted;
        posted = false;
        set_standard_file_watch([](DialogPtr d) {
            if (posted)
                return;
            posted = true;
            post_double_click(window_point(d, Point{SInt16(kSFListRect.top + kSFRowHeight / 2),
                                                    SInt16(kSFListRect.left + 30)}));
        });
    }
};

TEST_P(Damaged_Open, RefusesTheFileAndKeepsTheOpenDocumentWithItsEdits)
{
    const Damaged_Row &row = GetParam();
    // The bytes are read before the edit, from the file as it was opened. The edit then exists in
    // memory only, and keeping it is what the test is about.
    const std::string good = contents(path);
    define_converter(*this);
    ASSERT_EQ(document_change_state(), 2);
    alerts.clear();
    // Named to come first in the Open dialog's list.
    const fs::path damaged = folder / "a_damaged.qrm";
    // The stream closes at the end of the statement, so the whole file is there before any way of
    // opening it is tried.
    std::ofstream(damaged, std::ios::binary) << row.bytes(good);
    if (row.answer)
        script_dialog_click(row.answer);
    switch (row.way) {
    case Open_Way::open_command:
        set_standard_file_folder(folder.string());
        choose_first_row();
        post_key('o', cmdKey);
        break;
    case Open_Way::drop: post_file_drop(damaged.string()); break;
    case Open_Way::revert:
        // For a revert the document's own file is replaced by the damaged bytes, as that is the
        // file it reads. What the user has then exists only in the open document, which has to
        // survive the refusal.
        std::ofstream(path, std::ios::binary) << row.bytes(good);
        script_dialog_click(1); // yes, revert
        post_menu_choice(kFileMenu, kRevertItem);
        break;
    }
    run_loop_until_idle(50);
    // The watch is a global of the file dialog and is taken away before anything else can open
    // one.
    set_standard_file_watch(nullptr);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(shown(row.alert), 1u) << "the file is refused with its alert";
    // The question about unsaved edits must not come up for a file that cannot replace the
    // document, so the file has to be judged before the open document is asked about.
    EXPECT_EQ(shown(kSaveChangesAlert), 0u) << "nothing asked about the open document";
    ASSERT_TRUE(document_is_open());
    EXPECT_EQ(open_document().path, path) << "the open document stays open";
    EXPECT_EQ(equation_of("birth_rate"), "0.05") << "with its edit";
    EXPECT_EQ(document_change_state(), 2);
    EXPECT_FALSE(quit_flag());
    EXPECT_GE(entity_named("Population"), 0) << "and its variables";
    // It can still be saved, and the saved file is the edited one.
    save();
    EXPECT_EQ(document_change_state(), 1);
    // Reading the file again proves that the save wrote a complete document. In the revert row, it
    // has replaced the damaged file under the same path.
    reopen();
    EXPECT_EQ(equation_of("birth_rate"), "0.05");
}

INSTANTIATE_TEST_SUITE_P(Rows, Damaged_Open, ::testing::ValuesIn(kDamaged),
                         [](const ::testing::TestParamInfo<Damaged_Row> &info) { return std::string(info.param.name); });

// A file of an older format that the user agrees to convert is asked about once: then the open
// document's question, and the converted one opens untitled.
TEST_F(Change_Marks, AnOlderFormatIsAskedAboutOnceBeforeTheOpenDocumentsQuestion)
{
    const std::string good = contents(path);
    define_converter(*this);
    alerts.clear();
    const fs::path older = folder / "a_older.qrm";
    // Apart from the format number, the file is the example as it was before the edit, so the rate
    // tells the two documents apart: 0.03 for this file and 0.05 for the open one.
    std::ofstream(older, std::ios::binary) << with_format(good, 0x0700);
    // The answers are used in the order they are queued, so the first must meet the conversion
    // question and the second the one about the edits.
    script_dialog_click(1);                   // convert it
    script_dialog_click(kSaveChangesDiscard); // the open document's edits go
    post_file_drop(older.string());
    run_loop_until_idle(50);
    EXPECT_EQ(dialog_script_left(), 0u);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].id, 743) << "the conversion first";
    EXPECT_EQ(alerts[1].id, kSaveChangesAlert) << "then the open document's question, once";
    ASSERT_TRUE(document_is_open());
    // The converted document has no path, so it does not count as the older file it came from. Its
    // state is 2 below, since nothing on disk holds it in this form yet.
    EXPECT_TRUE(open_document().path.empty()) << "converted: untitled";
    EXPECT_EQ(equation_of("birth_rate"), "0.03") << "the file's own";
    EXPECT_EQ(document_change_state(), 2);
}

} // namespace
