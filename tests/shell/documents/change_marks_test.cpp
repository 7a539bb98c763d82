// Every edit marks the document, through the program's own start-up on the population example
// driven by the test driver: a table of edits (each one made in the window, then Save is on, and
// after Save and a reopen the edit is there) and a table of what is no edit (the document stays
// saved); and an Open of a file that cannot be read, which leaves the open document as it was.
#include "tests/story/play/play_session.h"

#include "diagram/editing/selection.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/frame_titles.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "diagram/drawing/diagram_frame.h"
#include "dialogs/arrays_units/units_dialogs.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/flow/flow_dialog.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/run_settings/run_times_dialog.h"
#include "dialogs/stock/stock_dialog.h"
#include "engine/units/unit_algebra.h"
#include "interface/buttons/button_dialog.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/windows/document_windows.h"
#include "store/document/document_file.h"
#include "shell/presentation/button_support.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/events/keys.h"
#include "toolbox/menus/menus.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Change_Marks : public Play_Session {
public:
    WindowPtr window = nullptr; // the model layer
    std::string path;           // the document
    std::string note;           // what an edit wrote, for its check after the reopen

    void SetUp() override
    {
        Play_Session::SetUp();
        start_example("population.qrm");
        path = (folder / "population.qrm").string();
        settle();
        // The floating palettes stand over the dialogs; the rows click the dialogs' own items.
        hide_palettes();
    }
    void settle()
    {
        run_loop_until_idle();
        window = document_window(book(), 2);
        ASSERT_NE(window, nullptr);
    }
    void hide_palettes()
    {
        for (const Window_Info &w : list_windows())
            if (w.window != window && GetWindowKind(w.window) != dialogKind && w.visible &&
                GetWindowKind(w.window) < 9)
                HideWindow(w.window);
    }

    // --- The drawing ---
    SInt16 object_of(const char *name)
    {
        const SInt16 entity = entity_named(name);
        return entity >= 0 ? entity_to_object_index(current_parts().model, entity) : SInt16(-1);
    }
    SInt16 first_of_kind(UInt8 kind)
    {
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
        enter_drawing_window(window);
        const Point local = model_to_window_point(object_location(object));
        leave_drawing_window();
        return window_point(window, Point{SInt16(local.v + dv), SInt16(local.h + dh)});
    }
    Point at_window(Point local) { return window_point(window, local); }
    void double_click(Point where)
    {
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
        post_menu_choice(menu, item);
        run_loop_until_idle();
    }

    // --- The document ---
    bool save_enabled()
    {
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
        ASSERT_TRUE(close_model_document());
        ASSERT_EQ(open_document_file(path), 0);
        set_quit_flag(false);
        settle();
        hide_palettes();
    }

    // --- Dialog scripts ---
    // Chooses the first unit of the pop-up's first category (Time) in the units dialog.
    static void script_first_time_unit()
    {
        script_dialog_check([](DialogPtr d) {
            const Rect popup = dialog_item_rect(d, kUnitsPopup);
            const Point corner = window_point(d, Point{popup.top, popup.left});
            MenuHandle menu = GetMenu(kUnitsPopupMenu);
            ASSERT_NE(menu, nullptr);
            CalcMenuSize(menu);
            const SInt16 right = SInt16(corner.h + (*menu)->menuWidth);
            DisposeMenu(menu);
            const SInt16 time_row = SInt16(corner.v + 4 * kMenuItemHeight + kMenuItemHeight / 2);
            post_mouse_down(Point{SInt16(corner.v + kMenuItemHeight / 2), SInt16(corner.h + 8)});
            post_mouse_move(Point{time_row, SInt16(corner.h + 8)});
            post_mouse_move(Point{time_row, SInt16(right + 12)});
            post_mouse_up(Point{time_row, SInt16(right + 12)});
        });
        script_dialog_click(1); // OK
    }
};

std::string equation_of(const char *name)
{
    const SInt16 e = entity_named(name);
    Entity_Handle h = e >= 0 ? entity_at(e) : nullptr;
    return h && (**h).equation ? std::string(*(**h).equation) : std::string();
}

std::string units_of(const char *name)
{
    const SInt16 e = entity_named(name);
    Entity_Handle h = e >= 0 ? entity_at(e) : nullptr;
    return h && (**h).units ? format_unit_text(reinterpret_cast<Unit_Handle>((**h).units)) : std::string();
}

// --- The edits ---

using Step = void (*)(Change_Marks &);

struct Edit_Row {
    const char *name;
    Step prepare; // what the edit needs, saved before it (none: nothing)
    Step edit;    // the user's edit, through the window
    Step kept;    // after Save and the reopen: the edit is there
};

void define_converter(Change_Marks &t)
{
    script_dialog_text(kConvEquation, "0.05");
    script_dialog_click(kConvOk);
    t.double_click(t.at_object(t.object_of("birth_rate")));
}

void units_of_converter(Change_Marks &t)
{
    script_dialog_click(kConvUnits);
    Change_Marks::script_first_time_unit();
    script_dialog_click(kConvOk);
    t.double_click(t.at_object(t.object_of("birth_rate")));
    t.note = units_of("birth_rate");
    EXPECT_FALSE(t.note.empty()) << "a unit was chosen";
}

void units_of_stock(Change_Marks &t)
{
    script_dialog_click(kStockUnits);
    Change_Marks::script_first_time_unit();
    script_dialog_click(kStockOk);
    t.double_click(t.at_object(t.object_of("Population")));
    t.note = units_of("Population");
    EXPECT_FALSE(t.note.empty()) << "a unit was chosen";
}

void units_of_flow(Change_Marks &t)
{
    script_dialog_click(kFlowUnits);
    Change_Marks::script_first_time_unit();
    script_dialog_click(kFlowOk);
    t.double_click(t.at_object(t.object_of("births")));
    t.note = units_of("births");
    EXPECT_FALSE(t.note.empty()) << "a unit was chosen";
}

// A sector drawn with the frame tool below the example's diagram, named as it is made.
void draw_sector(Change_Marks &t)
{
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
    svc_new_diagram_object('N', Point{320, 420}, kNoIndex, false);
    deselect_all();
    leave_drawing_window();
}

void retitle_button(Change_Marks &t)
{
    const SInt16 button = t.first_of_kind('N');
    ASSERT_GE(button, 0);
    enter_drawing_window(t.window);
    const Rect face = object_rect_with_label(button);
    select_object(button);
    leave_drawing_window();
    script_dialog_text(kBtnTitle, "Onward");
    script_dialog_click(kBtnOK);
    t.double_click(t.at_window(Point{SInt16(face.top + 4), SInt16(face.left + 4)}));
    EXPECT_EQ(dialog_script_left(), 0u) << "the double click opened the dialog";
}

std::string button_title(Change_Marks &t)
{
    const SInt16 button = t.first_of_kind('N');
    enter_drawing_window(t.window);
    const Button_Type *b = button >= 0 ? button_record(current_drawing_model(), button) : nullptr;
    std::string title = b && b->text_44 ? std::string(*b->text_44, size_t(b->value_48)) : std::string();
    leave_drawing_window();
    return title;
}

const Edit_Row kEdits[] = {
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
         script_dialog_text(kTimeTo, "120");
         script_dialog_click(kTimeOK);
         t.command(kRunMenu, kTimeSpecsItem);
         EXPECT_EQ(dialog_script_left(), 0u);
     },
     [](Change_Marks &) { EXPECT_EQ(current_run_specs()->stop_time, 120); }},
};

class Edits : public Change_Marks, public ::testing::WithParamInterface<Edit_Row> {};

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
    clear_dialog_script();
    EXPECT_EQ(document_change_state(), 2) << "the edit marks the document";
    EXPECT_TRUE(save_enabled());
    save();
    EXPECT_EQ(document_change_state(), 1);
    reopen();
    row.kept(*this);
}

INSTANTIATE_TEST_SUITE_P(Rows, Edits, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<Edit_Row> &info) { return std::string(info.param.name); });

// --- What is no edit ---

struct Non_Edit_Row {
    const char *name;
    Step act;
};

const Non_Edit_Row kNonEdits[] = {
    {"SelectingAVariable", [](Change_Marks &t) { t.click(t.at_object(t.object_of("birth_rate"))); }},
    {"ConverterDialogCancelled",
     [](Change_Marks &t) {
         script_dialog_text(kConvEquation, "0.07");
         script_dialog_click(kConvCancel);
         t.double_click(t.at_object(t.object_of("birth_rate")));
     }},
    {"UnitsChosenThenConverterCancelled",
     [](Change_Marks &t) {
         script_dialog_click(kConvUnits);
         Change_Marks::script_first_time_unit();
         script_dialog_click(kConvCancel);
         t.double_click(t.at_object(t.object_of("birth_rate")));
         EXPECT_EQ(units_of("birth_rate"), "");
     }},
    {"UnitsChosenThenFlowCancelled",
     [](Change_Marks &t) {
         script_dialog_click(kFlowUnits);
         Change_Marks::script_first_time_unit();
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

TEST_P(Non_Edits, LeaveTheDocumentSaved)
{
    const Non_Edit_Row &row = GetParam();
    ASSERT_EQ(document_change_state(), 1);
    row.act(*this);
    EXPECT_EQ(dialog_script_left(), 0u) << "every scripted step was taken";
    clear_dialog_script();
    EXPECT_EQ(document_change_state(), 1) << "no edit, no mark";
    EXPECT_FALSE(save_enabled());
}

INSTANTIATE_TEST_SUITE_P(Rows, Non_Edits, ::testing::ValuesIn(kNonEdits),
                         [](const ::testing::TestParamInfo<Non_Edit_Row> &info) { return std::string(info.param.name); });

// --- An Open that cannot read its file ---

enum class Open_Way { open_command, drop, revert };

struct Damaged_Row {
    const char *name;
    Open_Way way;
    std::string (*bytes)(const std::string &good); // the file's bytes, made from a good document's
    SInt16 answer;                                  // to the conversion question (0: none is asked)
    short alert;                                    // the refusal's alert
};

std::string with_format(std::string bytes, UInt16 format)
{
    bytes[0] = char(format >> 8);
    bytes[1] = char(format);
    return bytes;
}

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
    const std::string good = contents(path);
    define_converter(*this);
    ASSERT_EQ(document_change_state(), 2);
    alerts.clear();
    // Named to come first in the Open dialog's list.
    const fs::path damaged = folder / "a_damaged.qrm";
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
        std::ofstream(path, std::ios::binary) << row.bytes(good);
        script_dialog_click(1); // yes, revert
        post_menu_choice(kFileMenu, kRevertItem);
        break;
    }
    run_loop_until_idle(50);
    set_standard_file_watch(nullptr);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(shown(row.alert), 1u) << "the file is refused with its alert";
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
    std::ofstream(older, std::ios::binary) << with_format(good, 0x0700);
    script_dialog_click(1);                   // convert it
    script_dialog_click(kSaveChangesDiscard); // the open document's edits go
    post_file_drop(older.string());
    run_loop_until_idle(50);
    EXPECT_EQ(dialog_script_left(), 0u);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].id, 743) << "the conversion first";
    EXPECT_EQ(alerts[1].id, kSaveChangesAlert) << "then the open document's question, once";
    ASSERT_TRUE(document_is_open());
    EXPECT_TRUE(open_document().path.empty()) << "converted: untitled";
    EXPECT_EQ(equation_of("birth_rate"), "0.03") << "the file's own";
    EXPECT_EQ(document_change_state(), 2);
}

} // namespace
