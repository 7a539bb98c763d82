/*
 * Starts the program's subsystems for a test, opens a copy of an example document and gives tests
 * short ways to reach its pad lists, drawing layer and entities. SetUp only starts things; a test
 * calls open() before it uses the helpers that read the current model. Act pad lists made on
 * demand are remembered in made_lists_, so that TearDown can detach and release them before the
 * subsystems stop. The remaining helpers compare a window with a stored image, queue the steps of
 * the sensitivity dialog and drive a run from the menu to its end.
 */
#include "tests/output/output_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/sensitivity/sensitivity_dialog.h"
#include "engine/sensitivity/sense_allow.h"
#include "store/model/diagram_object.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/model/simulation_model.h"

#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "toolbox/lists/lists.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/windows/windows.h"

#include <cstdlib>
#include <cstring>
#include <string>

void Output_Session::SetUp()
{
    Shell_Session::SetUp();
    reset_many_pads_warning();
    start_every_subsystem();
}

// An Act record is cleared only if it still points to the list made here; a list the document
// brought stays. Detaching comes before the release, so that no record is left pointing to a freed
// list.
void Output_Session::TearDown()
{
    // The Act lists the fixture made are its own.
    if (Handle act = current_parts().act)
        if (reinterpret_cast<Act_Record *>(*act)->pad_list == made_lists_[0])
            reinterpret_cast<Act_Record *>(*act)->pad_list = nullptr;
    if (Handle book = current_parts().book)
        if (Handle act = reinterpret_cast<Book_Record *>(*book)->act;
            act && reinterpret_cast<Act_Record *>(*act)->pad_list == made_lists_[1])
            reinterpret_cast<Act_Record *>(*act)->pad_list = nullptr;
    for (Handle &list : made_lists_) {
        release_pad_list(list);
        list = nullptr;
    }
    stop_diagram();
    reset_editing_seams();
    reset_dialog_entries();
    Shell_Session::TearDown();
}

void Output_Session::open(const char *example)
{
    document = copy_example(example);
    ASSERT_TRUE(start_with({document}));
    ASSERT_NE(current_manuscript_model(), nullptr);
}

// A list made here belongs to the model and is not noted in made_lists_, unlike the Act lists, so
// TearDown does not release it.
Handle Output_Session::model_pads()
{
    Model_Handle model = current_manuscript_model();
    if (!(*model)->pads)
        (*model)->pads = new_pad_list();
    return (*model)->pads;
}

Handle Output_Session::act_pads()
{
    Handle act = current_parts().act;
    if (!act)
        return nullptr;
    auto *a = reinterpret_cast<Act_Record *>(*act);
    if (!a->pad_list)
        a->pad_list = made_lists_[0] = new_pad_list();
    return reinterpret_cast<Act_Record *>(*act)->pad_list;
}

Handle Output_Session::book_act_pads()
{
    Handle act = reinterpret_cast<Book_Record *>(*current_parts().book)->act;
    if (!act)
        return nullptr;
    auto *a = reinterpret_cast<Act_Record *>(*act);
    if (!a->pad_list)
        a->pad_list = made_lists_[1] = new_pad_list();
    return reinterpret_cast<Act_Record *>(*act)->pad_list;
}

Drawing_Handle Output_Session::model_layer()
{
    return model_layer_drawing(current_manuscript_model());
}

SInt16 Output_Session::new_pad_icon()
{
    Object_Handle o = new_object_record('D');
    return o ? add_drawing_object(model_layer(), o) : SInt16(-1);
}

// The pad gets no icon, hence the -1. It starts with one page, so the loop counts from 1: asking
// for 3 pages inserts two.
Handle Output_Session::new_pad(SInt16 kind, int pages, Handle list)
{
    Handle pad = create_pad(list ? list : model_pads(), kind, model_layer(), -1);
    for (int i = 1; pad && i < pages; ++i)
        insert_pad_page(pad);
    return pad;
}

SInt16 Output_Session::first_entity_of(const char *kinds)
{
    Simulation_Handle model = current_simulation_model();
    for (SInt16 e = first_entity_index(model); e != entity_index_end(model); e = next_entity_index(model, e))
        if (Entity_Handle h = entity_handle(model, e); h && std::strchr(kinds, (*h)->kind))
            return e;
    return -1;
}

// Reads the composed screen, not the window alone, so whatever lies over the window becomes part
// of the image. Idling first lets pending updates be drawn.
void Output_Session::expect_window_golden(WindowPtr w, Point size, const std::string &name)
{
    run_loop_until_idle();
    const Point top_left = window_point(w, Point{0, 0});
    const Rect area{top_left.v, top_left.h, SInt16(top_left.v + size.v), SInt16(top_left.h + size.h)};
    const std::string path = std::string(QUOREL_FIXTURES) + "/graphs/" + name + ".png";
    const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        ASSERT_EQ(write_png(&window_manager_port()->portBits, &area, path), noErr);
        return;
    }
    Png_Image want;
    ASSERT_EQ(read_png(path, &want), noErr) << "missing " << path;
    const Png_Image got = image_of_bits(&window_manager_port()->portBits, &area);
    if (want.pixels != got.pixels) {
        const std::string out = ::testing::TempDir() + name + ".actual.png";
        write_png(&window_manager_port()->portBits, &area, out);
        ADD_FAILURE() << name << " differs (this run's image: " << out << ")";
    }
}

// Only queues the steps; they run later, when the dialog is up. That is why rate is captured by
// value. The equation row is found by entity and code, so its position in the list does not
// matter.
void Output_Session::script_recovery_runs(SInt16 closing)
{
    const SInt16 rate = entity_named("recovery_rate");
    ASSERT_GE(rate, 0);
    script_dialog_check([rate](DialogPtr d) {
        enable_item_control(d, kSenseChoose, true);
        Sense_Setup_Handle setup = current_setup();
        for (SInt16 row = 0; row < (*setup)->allow_count; ++row)
            if (sense_allow_entity(setup, row) == rate && sense_allow_code(setup, row) == kSenseEquation)
                LSetSelect(true, Cell{row, 0}, sense_dialog_list(kSenseAllowList));
    });
    script_dialog_click(kSenseChoose);
    script_dialog_check([](DialogPtr) { LSetSelect(true, Cell{0, 0}, sense_dialog_list(kSenseSelectedList)); });
    script_dialog_click(kSenseIncremental);
    script_dialog_text(kSenseFirst, "0.1");
    script_dialog_text(kSenseSecond, "0.3");
    script_dialog_click(kSenseSet);
    script_dialog_click(kSenseOn);
    script_dialog_click(closing);
}

void Output_Session::run_from_menu()
{
    post_menu_choice(kRunMenu, kRunItem);
    bool started = false;
    // The state is stopped before the run begins as well as after it, so `started` keeps the loop
    // from ending at once. The pass limit bounds the wait if the run does not end.
    for (int pass = 0; pass < 200000 && (run_state().state != kRunStopped || !started); ++pass) {
        advance_ticks(1);
        event_loop_pass();
        started = started || run_state().state != kRunStopped;
    }
    run_loop_until_idle();
    ASSERT_EQ(run_state().state, kRunStopped);
}
