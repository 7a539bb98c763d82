// A story as its author and its reader meet it, in the running program on the population example:
// composed in the button's dialogs by picking three objects and writing a text note, saved,
// reopened, and told press by press to its end; the layer switch leaves it.
#include "tests/interface/buttons/button_session.h"

#include "interface/buttons/button_dialog.h"
#include "shell/documents/save_document.h"
#include "shell/presentation/info_window.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "story/stories/story_dialog.h"
#include "story/stories/story_drawing.h"
#include "story/stories/story_records.h"
#include "story/stories/story_telling.h"
#include "toolbox/memory.h"
#include "toolbox/testing/test_driver.h"

#include <string>
#include <vector>

namespace {

constexpr const char *kNoteText = "Births add to the population";

class Reopened_Story : public Button_Session {
protected:
    SInt16 population = -1, births = -1, birth_rate = -1;

    void SetUp() override
    {
        Button_Session::SetUp();
        population = model_object("Population");
        births = model_object("births");
        birth_rate = model_object("birth_rate");
        ASSERT_GE(birth_rate, 0);
    }
    void TearDown() override
    {
        end_story();
        end_story_telling();
        Button_Session::TearDown();
    }
    static SInt16 model_object(const char *name)
    {
        const SInt16 e = entity_named(name);
        return e >= 0 ? (*entity_at(e))->object_index : SInt16(-1);
    }
    void click_object(SInt16 object)
    {
        const Point at = window_point(window, centre(object_rect_with_label(object)));
        through_loop([&] { post_click(at); });
    }
    void key(UInt8 ch)
    {
        through_loop([&] { post_key(ch); });
    }
    // The three objects of the story as they show: P b r, '-' for a hidden one.
    std::string shown() const
    {
        Drawing_Handle layer = model_layer_drawing(current_parts().model);
        std::string out;
        const char letters[] = "Pbr";
        const SInt16 objects[] = {population, births, birth_rate};
        for (int i = 0; i < 3; ++i)
            out += shown_by_container(layer, objects[i]) ? letters[i] : '-';
        return out;
    }
    // The text of the note window showing beside the note host; empty when none shows.
    static std::string note_shown()
    {
        const Story_Telling_State &s = story_telling_state();
        if (!info_window() || !window_peek(info_window())->visible || info_window_button() < 0 || s.note_host < 0)
            return "";
        const Button_Type *b = button_record(s.told_drawing, s.note_host);
        if (!b || !b->text_56 || b->text_56_length <= 0)
            return "";
        return std::string(*b->text_56, size_t(b->text_56_length));
    }
    // The dark pixels of the note window's content as it shows on the screen.
    static int note_ink()
    {
        run_until_idle();
        int dark = 0;
        for (const Window_Info &w : list_windows()) {
            if (w.window != info_window())
                continue;
            for (SInt16 v = w.content.top; v < w.content.bottom; ++v)
                for (SInt16 h = w.content.left; h < w.content.right; ++h) {
                    const UInt32 c = frame_pixel(h, v);
                    dark += ((c >> 16) & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60;
                }
        }
        return dark;
    }
    static SInt16 only_button()
    {
        SInt16 found = -1;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'N')
                found = i;
        return found;
    }
};

TEST_F(Reopened_Story, AStoryComposedSavedAndReopenedIsToldToItsEnd)
{
    switch_layer(0);
    ASSERT_EQ(svc_view_mode(), 1);
    const SInt16 b = add_button(300, 300);

    // The story is picked from the diagram: three objects, then Return.
    script_dialog_click(kBtnStory);
    script_dialog_click(kBtnStorySettings);
    script_dialog_click(kSdPick);
    double_click(b);
    switch_layer(1);
    ASSERT_EQ(svc_view_mode(), 0);
    for (SInt16 object : {population, births, birth_rate})
        click_object(object);
    // Back in the story dialog: a text note after the second step.
    script_dialog_check([](DialogPtr) { select_story_rows({1}); });
    script_dialog_click(kSdNote);
    script_dialog_click(kSdTextNote);
    script_dialog_click(kSdEditNote);
    script_dialog_text(kInfoText, kNoteText);
    script_dialog_click(kInfoOK);
    std::vector<SInt16> rows;
    script_dialog_check([&rows](DialogPtr) { rows = story_dialog_rows(); });
    script_dialog_click(kSdOK);
    script_dialog_click(kBtnOK);
    through_loop([] { post_key('\r'); });
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(rows, (std::vector<SInt16>{population, births, kNoteStep, birth_rate}));

    save_and_reopen();
    if (svc_view_mode() != 1)
        switch_layer(0);
    ASSERT_EQ(svc_view_mode(), 1);
    const SInt16 button = only_button();
    ASSERT_GE(button, 0);
    press(button);
    EXPECT_EQ(svc_view_mode(), 0) << "the story is told on the model layer";
    EXPECT_EQ(drawing_window_model(window), model_layer_drawing(current_parts().model));
    EXPECT_EQ(shown(), "P--");
    key('\r'); // Return, as any key but Backspace, steps on
    EXPECT_EQ(shown(), "Pb-");
    key(' ');
    EXPECT_EQ(note_shown(), kNoteText);
    EXPECT_GT(note_ink(), 50) << "the note's text is drawn in its window";
    key(' ');
    EXPECT_EQ(shown(), "Pbr");
    EXPECT_EQ(note_shown(), "");
    key(' ');
    EXPECT_EQ(shown(), "Pbr") << "a press after the last step changes nothing";
    EXPECT_TRUE(story_told_in(model_layer_drawing(current_parts().model)));

    // The layer switch leaves the story: the whole diagram comes back.
    switch_layer(0);
    EXPECT_EQ(svc_view_mode(), 1);
    EXPECT_FALSE(story_telling_state().told);
    EXPECT_FALSE(drawing_hidden(model_layer_drawing(current_parts().model)));
}

} // namespace
