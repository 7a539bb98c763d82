// Moving through a presentation document: the sequence of an Act under the lock and without it,
// whether the current Act has a page before or after its sequence and Scene positions,
// default titles, and going to a remembered place in another Act.
#include "tests/story/play/play_session.h"

#include "dialogs/kit/act_navigation.h"
#include "shell/program/event_loop.h"
#include "shell/program/shell_utilities.h"
#include "story/play/places.h"
#include "story/play/play_runtime.h"
#include "store/model/services.h"
#include "toolbox/testing/test_driver.h"

namespace {

// Runs the started program on the two-Act document, adds pages to an Act's lists and checks where
// navigation leads. The state shared by these tests is the cursor of each list: moving to the next
// or previous page moves a cursor, and the open window is expected to follow. Titles and
// remembered places are checked on the same document. A test calls start_program first, because
// the helpers write into the records of the open document.
class Play_Runtime : public Play_Session {
protected:
    // A sequence page of the Act in list A or B, its drawing owned by it.
    Scene_Handle sequence_page(Act_Handle a, bool second_list)
    {
        Drawing_Handle drawing = new_drawing_model(kDrawingKind6, nullptr);
        auto page = reinterpret_cast<Scene_Handle>(NewHandleClear(sizeof(Scene_Record)));
        (*page)->owner = Handle(a);
        (*page)->drawing = drawing;
        (*drawing)->owner = page;
        // The cursor marks the Act's current page and is also where an insertion goes. It is
        // therefore saved, moved past the last page for the insertion and put back, so that adding
        // a2 leaves a1 current.
        List_Handle list = second_list ? (*a)->sequence_2 : (*a)->sequence_1;
        const SInt32 at = list_cursor_index(list);
        list_cursor_go_to(list, list_cursor_count(list));
        list_cursor_insert(list, page);
        list_cursor_go_to(list, at);
        (*list)->change_callback = switch_scene; // as a read document has it
        return page;
    }
    // A Scene page appended to the Act's scene list.
    void add_scene(Act_Handle a)
    {
        // Appends as sequence_page does, with the cursor put back, but installs no change callback
        // on the list.
        Drawing_Handle drawing = new_drawing_model(kScenePage, nullptr);
        auto page = reinterpret_cast<Scene_Handle>(NewHandleClear(sizeof(Scene_Record)));
        (*page)->owner = Handle(a);
        (*page)->drawing = drawing;
        (*drawing)->owner = page;
        List_Handle list = (*a)->scenes;
        const SInt32 at = list_cursor_index(list);
        list_cursor_go_to(list, list_cursor_count(list));
        list_cursor_insert(list, page);
        list_cursor_go_to(list, at);
    }
    // Sets both halves of the lock: the flag belongs to the Play, the mask to the Book. The mask
    // is written even when the lock is off.
    void lock(bool on, UInt32 mask)
    {
        auto prefs = reinterpret_cast<Play_Prefs_Handle>((*play())->prefs);
        (*prefs)->flag_word = on ? UInt32(kPrefDocumentLock) : 0u;
        (*reinterpret_cast<Book_Prefs_Handle>((*book())->prefs))->permission_mask = mask;
    }
};

TEST_F(Play_Runtime, TheLockJoinsTheSequenceListsAndTheWindowFollows)
{
    start_program();
    Act_Handle a = act(0);
    Scene_Handle a1 = sequence_page(a, false), a2 = sequence_page(a, false), b1 = sequence_page(a, true);
    // Opened on a1 before any move, so the later checks show that navigation itself changed the
    // window's drawing.
    WindowPtr window = view_window(kSequenceWindowKind, 4, (*a1)->drawing);

    lock(false, 0);
    // Without the lock only the first list counts, so b1 is left out.
    EXPECT_EQ(act_sequence_count(a), 2);

    lock(true, 0);
    // With the lock on and nothing permitted, the lists are joined: 2 pages and 1 page give 3.
    ASSERT_EQ(act_sequence_count(a), 3);
    EXPECT_EQ(act_current_sequence_scene(a), a1);
    ASSERT_TRUE(act_next_sequence_scene(a));
    EXPECT_EQ(act_current_sequence_scene(a), a2);
    ASSERT_TRUE(act_next_sequence_scene(a));
    EXPECT_EQ(act_current_sequence_scene(a), b1);
    // The index runs on through the second list: two pages of the first plus position 0 in the
    // second.
    EXPECT_EQ(act_sequence_index(a), 2);
    EXPECT_EQ(drawing_window_model(window), (*b1)->drawing) << "next from a2 shows b1";
    ASSERT_TRUE(act_prev_sequence_scene(a));
    EXPECT_EQ(act_current_sequence_scene(a), a2);
    EXPECT_EQ(act_sequence_index(a), 1);
    EXPECT_EQ(drawing_window_model(window), (*a2)->drawing) << "previous from b1 shows a2";
    // The first call steps from a2 to a1; the second has nowhere to go and returns false.
    EXPECT_FALSE(act_prev_sequence_scene(a) && act_prev_sequence_scene(a)) << "no page before a1";
}

TEST_F(Play_Runtime, TheNavigationPredicatesFollowTheCurrentActsPositions)
{
    start_program();
    Act_Handle a = act(0);
    ASSERT_EQ(current_parts().act, Handle(a));
    sequence_page(a, false);
    sequence_page(a, false);
    // Tops the Act up to three Scenes, so that position 1 has a neighbour on both sides.
    while (act_scene_count(a) < 3)
        add_scene(a);
    lock(false, 0);
    ASSERT_EQ(act_sequence_count(a), 2);

    struct Case {
        SInt32 sequence, scene;
        bool prev_sequence, next_sequence, prev_scene, next_scene;
    };
    // The two positions are independent. In the second row the sequence stands at the last of 2
    // pages and has no next, while the Scene at 1 of 3 has both neighbours.
    const Case cases[] = {
        {0, 0, false, true, false, true},
        {1, 1, true, false, true, true},
        {1, 2, true, false, true, false},
    };
    for (const Case &c : cases) {
        list_cursor_go_to((*a)->sequence_1, c.sequence);
        list_cursor_go_to((*a)->scenes, c.scene);
        ASSERT_EQ(act_sequence_index(a), c.sequence);
        ASSERT_EQ(act_scene_index(a), c.scene);
        SCOPED_TRACE("sequence " + std::to_string(c.sequence) + ", scene " + std::to_string(c.scene));
        EXPECT_EQ(has_previous_sequence(), c.prev_sequence);
        EXPECT_EQ(has_next_sequence(), c.next_sequence);
        EXPECT_EQ(has_previous_scene(), c.prev_scene);
        EXPECT_EQ(has_next_scene(), c.next_scene);
    }

    // Kept so that the current Act can be put back before TearDown runs.
    const Handle kept = current_parts().act;
    current_parts().act = nullptr;
    EXPECT_FALSE(has_previous_sequence() || has_next_sequence() || has_previous_scene() || has_next_scene())
        << "without a current Act";
    current_parts().act = kept;
}

TEST_F(Play_Runtime, UntitledRecordsTakeTheNumberedDefaultTitle)
{
    start_program();
    // Overwritten on each pass, so it ends as the last Play appended, at index 2 counting from 0;
    // its default title therefore carries the number 3.
    Book_Handle third = nullptr;
    for (int i = 0; i < 2; ++i)
        third = new_play(book()); // appended: the second and the third Play
    ASSERT_EQ(book_list_index_of(Handle(book()), Handle(third)), 2);
    (*third)->title = nullptr;
    const std::string expected = fill_placeholders(string_list_text(4096, 1), {"3"});
    // Makes sure the expected text really holds the number; without it, a template with no
    // placeholder would let the next comparison pass.
    EXPECT_NE(expected.find('3'), std::string::npos);
    EXPECT_EQ(record_title(Handle(third)), expected);
    EXPECT_EQ(record_title(Handle(act(1))), "Second");
    EXPECT_EQ(child_title(Handle(book())), "") << "the Book has no parent";
}

TEST_F(Play_Runtime, GoingToAPlaceInTheSecondActShowsThatActsPage)
{
    start_program();
    ASSERT_EQ(current_parts().act, Handle(act(0)));
    WindowPtr scene_window = view_window(kSceneWindowKind, 0, scene_of(act(0)));
    Drawing_Handle target = scene_of(act(1));
    Draw_Specs_Handle specs = (*target)->specs;
    (*specs)->scroll_origin = Point{40, 30};
    // The place is taken while the drawing is scrolled to 40, 30. The scroll is then set to zero,
    // so finding 40 and 30 again at the end proves that they came from the place.
    Handle place = svc_play_where_of_object(target, kNoIndex, true);
    ASSERT_NE(place, nullptr);
    (*specs)->scroll_origin = Point{0, 0};

    presentation_services().goto_place(place);
    run_loop_until_idle();

    EXPECT_EQ(current_parts().act, Handle(act(1)));
    // The Play's list cursor has to move along with the current Act, or the two would disagree
    // about which Act is shown.
    EXPECT_EQ(list_cursor_index((*play())->list), 1);
    // The window that was opened on the first Act's Scene is reused for the target.
    EXPECT_EQ(drawing_window_model(scene_window), target);
    EXPECT_EQ((*specs)->scroll_origin.v, 40);
    EXPECT_EQ((*specs)->scroll_origin.h, 30);
    svc_play_where_dispose(place);
}

TEST_F(Play_Runtime, APlaceWhoseDrawingWentAwayDoesNothing)
{
    start_program();
    // This drawing is attached to no Act, so it can be disposed without touching the document.
    Drawing_Handle drawing = new_drawing_model(kScenePage, nullptr);
    Handle place = svc_play_where_of_object(drawing, kNoIndex, true);
    ASSERT_NE(place, nullptr);
    dispose_drawing_model(drawing);
    // Disposing the drawing clears the reference inside the place, while the place itself stays
    // valid and is still the test's to dispose. Going there must then leave the current Act alone.
    EXPECT_EQ((*reinterpret_cast<Play_Where_Handle>(place))->where.container, nullptr);
    const Handle act_before = current_parts().act;
    svc_play_where_goto(place);
    EXPECT_EQ(current_parts().act, act_before);
    svc_play_where_dispose(place);
}

} // namespace
