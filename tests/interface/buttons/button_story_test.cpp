// A button's trace and story settings through its action dialog, in the running program on the
// population example: a story button made in the process layer, its story composed by picking a
// flow in the model layer between two openings of the dialogs, kept across a save and reopen;
// and the trace button's label following the traced variables.
#include "tests/interface/buttons/button_session.h"

#include "diagram/editing/selection.h"
#include "diagram/tools/layer_switch.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/item_access.h"
#include "interface/buttons/button_dialog.h"
#include "shell/documents/save_document.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "story/stories/story_records.h"
#include "story/stories/story_telling.h"
#include "story/stories/trace_dialog.h"
#include "toolbox/controls/controls.h"
#include "story/stories/story_dialog.h"
#include "toolbox/lists/lists.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"

#include <string>
#include <vector>

namespace {

class Button_Story : public Button_Session {
protected:
    void TearDown() override
    {
        end_story();
        Button_Session::TearDown();
    }
    static bool item_active(DialogPtr d, SInt16 item)
    {
        SInt16 type = 0;
        Handle h = nullptr;
        Rect r{};
        GetDItem(d, item, &type, &h, &r);
        return h && (*reinterpret_cast<ControlHandle>(h))->contrlHilite != 255;
    }
    static std::string item_title(DialogPtr d, SInt16 item)
    {
        SInt16 type = 0;
        Handle h = nullptr;
        Rect r{};
        GetDItem(d, item, &type, &h, &r);
        if (!h)
            return {};
        Str255 title{};
        GetCTitle(reinterpret_cast<ControlHandle>(h), title);
        return std::string(reinterpret_cast<const char *>(title + 1), title[0]);
    }
    static bool menu_active(SInt16 id)
    {
        MenuHandle menu = GetMenuHandle(id);
        return menu && ((*menu)->enableFlags & 1);
    }
    static SInt16 model_object(const char *name)
    {
        const SInt16 e = entity_named(name);
        return e >= 0 ? (*entity_at(e))->object_index : SInt16(-1);
    }
    // The step objects of each page of a story.
    static std::vector<std::vector<SInt16>> story_objects(Handle story)
    {
        std::vector<std::vector<SInt16>> pages;
        List_Handle list = reinterpret_cast<List_Handle>(story);
        for (SInt32 p = 0; list && p < list_cursor_count(list); ++p) {
            Handle page = static_cast<Handle>(list_cursor_nth(list, p));
            std::vector<SInt16> steps;
            for (SInt16 i = 0; i < story_entity_count(page); ++i)
                steps.push_back(story_entity_ref(story_entities(page), i).index);
            pages.push_back(steps);
        }
        return pages;
    }
};

TEST_F(Button_Story, AStoryPickedBetweenTwoOpeningsOfTheDialogsIsTheButtonsAfterAReopen)
{
    const SInt16 births = model_object("births");
    ASSERT_GE(births, 0);
    switch_layer(0);
    ASSERT_EQ(svc_view_mode(), 1) << "buttons that tell stories live in the process layer";
    Drawing_Handle process = current_drawing_model();
    const SInt16 b = add_button(300, 300);

    // The story radio enables the story button; its dialog's "Pick from Diagram" applies the
    // action dialog and closes both, and picking begins.
    script_dialog_check([](DialogPtr d) { EXPECT_FALSE(item_active(d, kBtnStorySettings)); });
    script_dialog_click(kBtnStory);
    script_dialog_check([](DialogPtr d) { EXPECT_TRUE(item_active(d, kBtnStorySettings)); });
    script_dialog_click(kBtnStorySettings);
    script_dialog_click(7); // "Pick from Diagram"
    double_click(b);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(button(b).value_0, kActStory) << "the settings were applied on leaving";
    EXPECT_TRUE(story_active());
    EXPECT_FALSE(menu_active(402)) << "the menus are withheld while picking";

    // Down to the model layer, a click on the flow picks it, Return ends picking: the action
    // dialog opens again straight on the story dialog, which shows the picked step.
    switch_layer(1);
    ASSERT_EQ(svc_view_mode(), 0);
    const Point flow = window_point(window, centre(object_rect_with_label(births)));
    through_loop([&] { post_click(flow); });
    std::vector<SInt16> rows;
    script_dialog_check([&rows](DialogPtr) { rows = story_dialog_rows(); });
    script_dialog_click(1); // the story dialog's OK
    script_dialog_check([](DialogPtr d) { EXPECT_TRUE(get_item_control_value(d, kBtnStory)); });
    script_dialog_click(kBtnOK);
    through_loop([] { post_key('\r'); });
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(rows, std::vector<SInt16>{births});
    EXPECT_FALSE(story_active());
    EXPECT_TRUE(menu_active(402));
    ASSERT_TRUE(push_drawing_model(process));
    EXPECT_EQ(story_objects(button(b).story), (std::vector<std::vector<SInt16>>{{births}}));
    pop_drawing_model();

    ASSERT_TRUE(save_document());
    set_document_change_state(1);
    leave_drawing_window(); // the port goes back before the window it was is freed
    entered = false;
    close_open_document();
    ASSERT_EQ(open_document_file(path), noErr);
    set_quit_flag(false); // as an Open inside the loop leaves it
    run_loop_until_idle();
    window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    entered = true;
    process = process_layer_drawing(current_parts().model);
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(push_drawing_model(process));
    SInt16 found = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'N')
            found = i;
    ASSERT_GE(found, 0);
    const Button_Type *saved = button_record(process, found);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->value_0, kActStory);
    EXPECT_EQ(story_objects(saved->story), (std::vector<std::vector<SInt16>>{{births}}));
    pop_drawing_model();

    // A click on the button tells that story: its first step is the flow.
    if (svc_view_mode() != 1)
        switch_layer(0);
    ASSERT_EQ(current_drawing_model(), process);
    press(found);
    const Story_Telling_State &told = story_telling_state();
    ASSERT_NE(told.told, nullptr);
    EXPECT_EQ(story_objects(Handle(told.told)), (std::vector<std::vector<SInt16>>{{births}}));
    EXPECT_EQ(told.next_step, 1) << "the first step is shown";
    end_story_telling();
}

TEST_F(Button_Story, TheTraceButtonOpensTheTraceDialogAndIsLabelledByTheTracedVariables)
{
    switch_layer(0);
    const SInt16 b = add_button(300, 300);
    script_dialog_click(kBtnTrace);
    script_dialog_check([](DialogPtr d) {
        EXPECT_TRUE(item_active(d, kBtnTraceSettings));
        EXPECT_EQ(item_title(d, kBtnTraceSettings), dialog_string(2001, 73));
    });
    script_dialog_click(kBtnTraceSettings);
    // In the trace dialog: the first model variable selected and added.
    script_dialog_check([](DialogPtr) {
        LSetSelect(true, Cell{0, 0}, open_define_lists_pair()->allow);
        update_trace_buttons();
    });
    script_dialog_click(kTrAdd);
    script_dialog_click(kTrOK);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(item_title(d, kBtnTraceSettings), dialog_string(2001, 74)); });
    script_dialog_click(kBtnOK);
    double_click(b);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(button(b).value_0, kActTrace);
    EXPECT_EQ(button(b).reference_count, 1);
    EXPECT_TRUE(button_has_traces(b));
}

// A story button's story of the flow "births", made as the story dialog leaves it.
void give_story(Button_Type &b, SInt16 object)
{
    List_Handle story = new_story();
    ASSERT_NE(story, nullptr);
    Handle page = static_cast<Handle>(list_cursor_current(story));
    ASSERT_TRUE(append_story_step(page, make_ref(model_layer_drawing(current_parts().model), object), nullptr, 0));
    b.story = Handle(story);
    b.value_0 = kActStory;
}

TEST_F(Button_Story, CancelOfTheActionDialogGivesBackWhatTheTraceAndStoryDialogsWrote)
{
    const SInt16 births = model_object("births");
    switch_layer(0);
    const SInt16 b = add_button(300, 300);
    give_story(button(b), births);

    // The story dialog adds a note step and is accepted; the trace kind gets a traced variable
    // and its dialog is accepted; then the action dialog is cancelled.
    script_dialog_click(kBtnStorySettings);
    script_dialog_click(kSdNote);
    script_dialog_click(kSdOK);
    script_dialog_check([this, b](DialogPtr) {
        ASSERT_EQ(story_objects(button(b).story).size(), 1u);
        EXPECT_EQ(story_objects(button(b).story)[0].size(), 2u) << "the story dialog wrote the button";
    });
    script_dialog_click(kBtnTrace);
    script_dialog_click(kBtnTraceSettings);
    script_dialog_check([](DialogPtr) {
        LSetSelect(true, Cell{0, 0}, open_define_lists_pair()->allow);
        update_trace_buttons();
    });
    script_dialog_click(kTrAdd);
    script_dialog_click(kTrLoops);
    script_dialog_click(kTrOK);
    script_dialog_click(kBtnCancel);
    double_click(b);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(button(b).value_0, kActStory);
    EXPECT_EQ(story_objects(button(b).story), (std::vector<std::vector<SInt16>>{{births}}));
    EXPECT_EQ(button(b).reference_count, 0);
    EXPECT_EQ(button(b).references, nullptr);
    EXPECT_FALSE(UInt16(button(b).value_10) & kOptionTraceLoops);
}

TEST_F(Button_Story, AButtonThatStopsTellingAStoryLeavesItOutOfTheFile)
{
    const SInt16 births = model_object("births");
    switch_layer(0);
    Drawing_Handle process = current_drawing_model();
    const SInt16 b = add_button(300, 300);
    give_story(button(b), births);
    script_dialog_click(kBtnInformation);
    script_dialog_click(kBtnOK);
    double_click(b);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(button(b).value_0, kActInformation);
    EXPECT_EQ(button(b).story, nullptr) << "the story went with the story action";

    ASSERT_TRUE(save_document());
    set_document_change_state(1);
    leave_drawing_window(); // the port goes back before the window it was is freed
    entered = false;
    close_open_document();
    ASSERT_EQ(open_document_file(path), noErr);
    run_loop_until_idle();
    window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    entered = true;
    process = process_layer_drawing(current_parts().model);
    ASSERT_TRUE(push_drawing_model(process));
    SInt16 found = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'N')
            found = i;
    ASSERT_GE(found, 0);
    EXPECT_EQ(button_record(process, found)->story, nullptr) << "the saved button carries no story";
    pop_drawing_model();
}

} // namespace
