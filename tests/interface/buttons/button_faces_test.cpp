// How buttons look and take clicks: the three faces, a hidden button that is not drawn yet acts,
// a selected button that is not performed, the clicks that reach buttons during a run, and the
// button tool.
#include "tests/interface/buttons/button_session.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/selection.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/sectors.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/tools/tools.h"
#include "engine/kernel/step.h"
#include "interface/buttons/button_dialog.h"
#include "interface/buttons/button_faces.h"
#include "shell/menus/menu_commands.h"
#include "store/interface/media_records.h"
#include "story/media/pictures.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/time.h"
#include "toolbox/windows/windows.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Places buttons straight into the diagram, sets their record fields, then reads pixels of the
// drawn frame or calls the click and cursor routines. The fixture replaces the run entry of the
// command sink with a function that appends item numbers to this vector, so a performed menu
// command shows up as a number instead of starting a run. Tests that read pixels first invalidate
// the window and let the event loop redraw it, since a changed record is not on screen until then.
std::vector<SInt16> g_run;

class Button_Faces : public Button_Session {
protected:
    void SetUp() override
    {
        Button_Session::SetUp();
        // The vector outlives each test, so numbers left by an earlier one are dropped here.
        g_run.clear();
        button_command_sink().run = [](SInt16 item) { g_run.push_back(item); };
        // All bits set enables the menu itself and its items, so a command button is not turned
        // down because its item is dimmed.
        if (MenuHandle m = loaded_menu(kRunMenu))
            (*m)->enableFlags = -1;
    }
    void TearDown() override
    {
        // The run state is shared by the whole program, so a test that sets it to running must not
        // pass that on to the base teardown or to the next test.
        run_state().state = kRunStopped;
        Button_Session::TearDown();
    }
    // A small picture: a dark disc on a light square.
    Handle picture_tab()
    {
        Rect frame{0, 0, 20, 20};
        // From here to ClosePicture the drawing calls are recorded into the picture instead of
        // appearing in the window.
        PicHandle pict = OpenPicture(&frame);
        ForeColor(blueColor);
        PaintRect(&frame);
        ForeColor(redColor);
        PaintOval(&frame);
        ClosePicture();
        // The foreground colour belongs to the port and would tint later drawing if left red.
        ForeColor(blackColor);
        // Cleared memory leaves the fields other than data at zero. The caller owns the returned
        // handle and the picture record inside it.
        Handle tab = NewHandleClear(Size(sizeof(Media_Tab)));
        reinterpret_cast<Media_Tab *>(*tab)->data = picture_record_of(pict); // takes a copy
        KillPicture(pict);
        return tab;
    }
    SInt16 menu_button(SInt16 v, SInt16 h, SInt16 item)
    {
        const SInt16 b = add_button(v, h);
        button(b).value_0 = kActMenuCommand;
        // The number stored here is not the one the sink receives: 23 arrives in g_run as 1 and 25
        // as 3.
        button(b).command_14 = item;
        return b;
    }
};

TEST_F(Button_Faces, TheTitlePictureAndArrowFacesLookAsBefore)
{
    const SInt16 titled = add_button(400, 60);
    object_record(titled)->flag_word |= kFrameShowsText;
    Handle title = NewHandle(6);
    std::memcpy(*title, "Go on", 6);
    // A new button already has a title, so its handle is released before the field is overwritten.
    DisposeHandle(button(titled).text_44);
    button(titled).text_44 = title; // as the button's dialog sets it
    // The length leaves out the terminating zero: 5 for the 6 bytes in the handle.
    button(titled).value_48 = 5;
    Rect wide = object_frame_rect(titled);
    // Only the right edge moves, so the button keeps its place and gains room for the title on one
    // line.
    wide.right = SInt16(wide.left + 80);
    set_object_frame_rect(titled, wide);
    const SInt16 pictured = add_button(400, 160);
    object_record(pictured)->picture = picture_tab();
    button(pictured).value_18 = kShapeRounded;
    const SInt16 arrow = add_button(400, 220);
    button(arrow).value_0 = kActNavigate;
    button(arrow).value_16 = kNavNextPage;
    button(arrow).value_10 = SInt16(UInt16(button(arrow).value_10) | 0x8 | kOptionArrowFace);
    // Has the same action and option bits as the arrow button but keeps the value_16 of a new
    // button, so that field alone accounts for the missing icon.
    const SInt16 plain = add_button(400, 280);
    button(plain).value_0 = kActNavigate;
    button(plain).value_10 = SInt16(UInt16(button(plain).value_10) | 0x8 | kOptionArrowFace); // place: no icon
    inval_diagram_window();
    // The loop redraws with the drawing window left; it is entered again before the coordinates
    // below are worked out.
    leave_drawing_window();
    entered = false;
    run_loop_until_idle();
    enter_drawing_window(window);
    entered = true;
    Rect area = object_rect_with_label(titled);
    const Rect last = object_rect_with_label(plain);
    // The four buttons share one row, so the union of the first and the last covers the two
    // between them. The negative inset then adds a margin of 4 pixels around it.
    UnionRect(&area, &last, &area);
    InsetRect(&area, -4, -4);
    const Point top_left = window_point(window, Point{area.top, area.left});
    const Point bottom_right = window_point(window, Point{area.bottom, area.right});
    expect_area_image(Rect{top_left.v, top_left.h, bottom_right.v, bottom_right.h}, "button_faces");
    // The test's picture goes with the test.
    Handle tab = object_record(pictured)->picture;
    // Detached before it is freed, so the teardown does not find a disposed picture on the object.
    // The picture record goes before the tab, because it is reached through it.
    object_record(pictured)->picture = nullptr;
    dispose_picture_record(reinterpret_cast<Media_Tab *>(*tab)->data);
    DisposeHandle(tab);
}

// The dark pixels of the frame inside a button, away from its bevel.
int dark_pixels_inside(WindowPtr window, SInt16 object)
{
    Rect r = object_rect_with_label(object);
    InsetRect(&r, 4, 4);
    int dark = 0;
    for (SInt16 v = r.top; v < r.bottom; ++v)
        for (SInt16 h = r.left; h < r.right; ++h) {
            const Point p = window_point(window, Point{v, h});
            const UInt32 c = frame_pixel(p.h, p.v);
            // Dark means that all three channels are below 0x60: 0x5F5F5F counts, while pure red,
            // 0xFF0000, does not. Note that frame_pixel takes h before v, the reverse of Point.
            if (((c >> 16) & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60)
                ++dark;
        }
    return dark;
}

TEST_F(Button_Faces, AButtonShowsItsTitle)
{
    const SInt16 made = add_button(400, 60);    // a new button's title
    const SInt16 written = add_button(400, 160); // the one typed in its dialog
    const SInt16 untitled = add_button(400, 260);
    Button_Type &none = button(untitled);
    // The handle, the pointer and the length are cleared together, since the record must not keep
    // a length for a title that is gone.
    DisposeHandle(none.text_44);
    none.text_44 = nullptr;
    none.value_48 = 0;
    script_dialog_text(kBtnTitle, "Go");
    script_dialog_click(kBtnOK);
    double_click(written);
    EXPECT_EQ(dialog_script_left(), 0u);
    // Handles drawn on a selected button could add dark pixels to the counts.
    deselect_all();
    inval_diagram_window();
    through_loop([] {});
    const int made_dark = dark_pixels_inside(window, made), written_dark = dark_pixels_inside(window, written);
    // The bounds are low because only some ink is needed to prove a title; the short "Go" gets the
    // smaller one.
    EXPECT_GT(made_dark, 20) << "a new button shows its title";
    EXPECT_GT(written_dark, 10) << "the title typed in the dialog shows";
    EXPECT_NE(made_dark, written_dark) << "each shows its own title";
    EXPECT_EQ(dark_pixels_inside(window, untitled), 0) << "a button without a title is a plain box";
}

// A button face from a PNG image that the Open dialog lists beside a text file, fitted to the
// frame or drawn at its own size.
TEST_F(Button_Faces, APngFaceIsChosenFromTheOpenDialogAndFitToTheFrameScalesIt)
{
    const std::filesystem::path faces = folder / "faces";
    std::filesystem::create_directories(faces);
    std::filesystem::copy_file(std::string(QUOREL_FIXTURES) + "/media/checks.png", faces / "face.png");
    std::ofstream(faces / "notes.txt") << "not a picture";
    // Makes the Open dialog list this folder, where face.png sorts before notes.txt, so the first
    // row is the image.
    set_standard_file_folder(faces.string());
    struct Case {
        bool fit;
        // The two buttons are 140 pixels apart, more than the 108 each is widened to, so their
        // faces do not overlap.
        SInt16 h;
    } cases[] = {{true, 60}, {false, 200}};
    std::vector<SInt16> made;
    for (const Case &c : cases) {
        const SInt16 b = add_button(300, c.h);
        Rect big = object_frame_rect(b);
        big.right = SInt16(big.left + 108);
        big.bottom = SInt16(big.top + 84); // three times the picture's 36 x 28
        set_object_frame_rect(b, big);
        script_dialog_click(kBtnFaceFile);
        script_dialog_click(kBtnFace);
        script_open_first_row(); // the image
        // The note appears on the first pass only, which is the fitted case, so swapping the cases
        // would put the scripted click in the wrong pass and upset the check that the script is
        // used up.
        if (c.fit)
            script_dialog_click(1); // the note that the image became a picture file beside it
        if (c.fit)
            script_dialog_click(kBtnFaceFit);
        script_dialog_click(kBtnOK);
        double_click(b);
        EXPECT_EQ(dialog_script_left(), 0u);
        const diagram_struct *o = object_record(b);
        ASSERT_TRUE(o->picture && picture_tab_has_content(o->picture)) << "the PNG image became the face";
        EXPECT_EQ(bool(o->flag_word & kFramePictureScaled), c.fit);
        made.push_back(b);
    }
    deselect_all();
    inval_diagram_window();
    through_loop([] {});
    // Near the corners of the face: the fitted picture reaches them, the picture at its own size
    // (centred) leaves the button's plain bevel there.
    auto pixel_at = [this](SInt16 object, int percent_h, int percent_v) {
        const Rect r = object_rect_with_label(object);
        const Point p = window_point(window, Point{SInt16(r.top + (r.bottom - r.top) * percent_v / 100),
                                                   SInt16(r.left + (r.right - r.left) * percent_h / 100)});
        return frame_pixel(p.h, p.v);
    };
    // Unscaled and centred, the picture covers roughly the middle third, about 36 to 72 of 108
    // pixels across. The samples at 15 and 85 percent fall at 16 and 91, outside it, and the one
    // at 50 percent falls at 54, inside. This sample is the bare face the others are compared
    // with.
    const UInt32 plain = pixel_at(made[1], 85, 85);
    EXPECT_NE(pixel_at(made[0], 85, 85), plain) << "the fitted face fills the frame";
    EXPECT_NE(pixel_at(made[0], 15, 15), plain);
    EXPECT_EQ(pixel_at(made[1], 15, 15), plain);
    EXPECT_NE(pixel_at(made[1], 50, 50), plain) << "the face at its own size shows in the middle";
}

TEST_F(Button_Faces, AHiddenButtonIsNotDrawnYetActsAndASelectedOneIsNotPerformed)
{
    const SInt16 b = menu_button(200, 600, 23);
    // Zero in value_50 hides the button, and 1 below shows it again.
    button(b).value_50 = 0;
    press(b);
    EXPECT_EQ(g_run, std::vector<SInt16>{1}) << "a hidden button still acts";
    EXPECT_TRUE(drawing_has_hidden_button());
    Cursor cursor{};
    // The point lies 2 pixels inside the face, so the refusal comes from the button being hidden
    // and not from a miss.
    const Rect r = object_rect_with_label(b);
    EXPECT_FALSE(button_cursor(b, Point{SInt16(r.top + 2), SInt16(r.left + 2)}, &cursor)) << "nor a cursor of its own";

    button(b).value_50 = 1;
    select_object(b);
    // The first press left a 1 here, which would hide whether the second press did anything.
    g_run.clear();
    press(b);
    EXPECT_TRUE(g_run.empty()) << "a selected button is edited, not performed";
}

TEST_F(Button_Faces, AShownButtonSetsItsOwnCursorOverTheDiagram)
{
    const SInt16 b = menu_button(200, 600, 23);
    const Rect bounds = object_bounds(b), face = object_rect_with_label(b);
    // PtInRect counts the top and left edges as inside, so this corner belongs to the bounds while
    // lying off the face.
    Point rim{bounds.top, bounds.left};
    ASSERT_TRUE(PtInRect(rim, &bounds) && !PtInRect(rim, &face)) << "the button's bounds reach past its face";
    Cursor cursor{};
    SInt16 tool = -2;
    cursor_for_point(rim, 0, &cursor, &tool);
    EXPECT_EQ(std::memcmp(&cursor, &arrow_cursor(), sizeof cursor), 0) << "the arrow beside the face";
    EXPECT_EQ(tool, kToolPointer);
    cursor_for_point(centre(face), 0, &cursor, &tool);
    EXPECT_EQ(std::memcmp(&cursor, &current_tool_cursor(), sizeof cursor), 0) << "the tool's cursor over it";
}

TEST_F(Button_Faces, WhileAModelRunsStopActsAndRunDoesNothing)
{
    const SInt16 run = menu_button(200, 600, 23), stop = menu_button(260, 600, 25), info = add_button(320, 600);
    // The state is set directly and no model is really running; the click routine only has to see
    // it as running.
    run_state().state = kRunRunning;
    EventRecord event{};
    event.what = mouseDown;
    const Rect r = object_rect_with_label(run);
    event.where = window_point(window, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    // True means the click is used up, even though the command is not carried out.
    EXPECT_TRUE(run_control_button_click(run, &event));
    EXPECT_TRUE(g_run.empty()) << "Run while running does nothing";
    const Rect s = object_rect_with_label(stop);
    event.where = window_point(window, Point{SInt16((s.top + s.bottom) / 2), SInt16((s.left + s.right) / 2)});
    EXPECT_TRUE(run_control_button_click(stop, &event));
    EXPECT_EQ(g_run, std::vector<SInt16>{3});
    EXPECT_FALSE(run_control_button_click(info, &event)) << "other buttons leave the click to the run";
}

TEST_F(Button_Faces, TheButtonToolMakesASelectedButtonAtTheClick)
{
    const SInt16 before = object_slot_end();
    EventRecord event{};
    event.what = mouseDown;
    event.when = TickCount();
    const Point where = model_to_window_point(Point{300, 700});
    ASSERT_TRUE(create_button_at_click(kButtonTool, where, &event, true));
    SInt16 made = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'N')
            made = i;
    ASSERT_GE(made, 0);
    // Not strictly greater, because a new object may take a free slot below the old end.
    EXPECT_GE(object_slot_end(), before);
    EXPECT_TRUE(object_selected(made));
    EXPECT_EQ(button(made).value_0, kActInformation) << "with the record of a new button";
}

} // namespace
