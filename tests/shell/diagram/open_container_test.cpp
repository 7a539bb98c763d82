// An open sub-model box as a modeller uses it in the program's window: a connector drawn between
// two of its members belongs to the box, so that it hides when the box closes, shows when it
// opens and is saved as the box's; a document that holds such a connector loose gets it joined
// when it opens.
#include "tests/shell/hand_drawing.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/containers.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "engine/compiler/lexer.h"
#include "shell/documents/open_document.h"
#include "shell/menus/tool_rules.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/model/entity.h"
#include "toolbox/testing/test_driver.h"

#include <string>
#include <vector>

namespace {

class Open_Container : public Hand_Drawing {
protected:
    std::string path; // the document, a copy of the example
    void open_population()
    {
        path = open_copy_of("population.qrm");
        ASSERT_NE(window, nullptr);
    }
    // The objects of the kind, in slot order.
    std::vector<SInt16> all(UInt8 kind)
    {
        enter_drawing_window(window);
        std::vector<SInt16> found;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == kind)
                found.push_back(i);
        leave_drawing_window();
        return found;
    }
    void close_box(SInt16 box)
    {
        const Rect frame = frame_of(box);
        choose_tool(kToolPointer);
        advance_ticks(100);
        post_click(at(SInt16(frame.top - 20), SInt16((frame.left + frame.right) / 2)));
        run_loop_until_idle();
        enter_drawing_window(window);
        ASSERT_FALSE(is_expanded_container(box)) << "its arrow closes the box";
        leave_drawing_window();
    }
    // A sub-model box placed from the stock button's pop-up and opened; -1 when none was made.
    SInt16 place_open_box()
    {
        choose_stock_variant(4);
        post_click(at(380, 300));
        run_loop_until_idle();
        const SInt16 box = only('S');
        EXPECT_GE(box, 0) << "the container tool made a box";
        if (box >= 0)
            open_container(box);
        return box;
    }
    // A sub-model box placed, opened, with the converters "inner" and "outer_rate" drawn in it and
    // a connector from the first to the second.
    SInt16 box_with_connected_members()
    {
        const SInt16 box = place_open_box();
        if (box < 0)
            return box;
        const Rect frame = frame_of(box);
        const SInt16 middle = SInt16((frame.top + frame.bottom) / 2);
        place(kToolConverter, middle, SInt16(frame.left + 60), "inner");
        place(kToolConverter, middle, SInt16(frame.left + 200), "outer_rate");
        choose_tool(kToolConnector);
        post_drag(where("inner"), where("outer_rate"), 8);
        run_loop_until_idle();
        return box;
    }
    SInt16 only_connector_between(const char *from, const char *to)
    {
        enter_drawing_window(window);
        const SInt16 a = (*entity_at(find_entity_by_name(from)))->object_index;
        const SInt16 b = (*entity_at(find_entity_by_name(to)))->object_index;
        SInt16 found = -1;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind_in(i, kConnectorKinds) && object_record(i)->source_index == a &&
                object_record(i)->entity_index == b)
                found = i;
        leave_drawing_window();
        return found;
    }
    bool shown(SInt16 object)
    {
        enter_drawing_window(window);
        const bool on = object_record(object) && object_record(object)->story_shown;
        leave_drawing_window();
        return on;
    }
    SInt16 holder(SInt16 object)
    {
        enter_drawing_window(window);
        const SInt16 c = container_of(object);
        leave_drawing_window();
        return c;
    }
};

TEST_F(Open_Container, AConnectorBetweenMembersHidesAndShowsWithItsBox)
{
    open_population();
    const SInt16 box = box_with_connected_members();
    ASSERT_GE(box, 0);
    const SInt16 c = only_connector_between("inner", "outer_rate");
    ASSERT_GE(c, 0) << "the connector was drawn";
    EXPECT_EQ(holder(c), box) << "a connector drawn between members joins their box";

    enter_drawing_window(window);
    const Rect drawn = object_bounds(c);
    leave_drawing_window();
    const Point top_left = at(drawn.top, drawn.left), bottom_right = at(drawn.bottom, drawn.right);
    const Rect global{top_left.v, top_left.h, bottom_right.v, bottom_right.h};
    ASSERT_GT(dark_pixels(global), 0) << "the connector shows while its box is open";
    close_box(box);
    EXPECT_FALSE(shown(c)) << "it hides with the members";
    EXPECT_EQ(dark_pixels(global), 0) << "nothing is left drawn where the connector ran";

    ASSERT_TRUE(save_and_reopen(path));
    const SInt16 again = only_connector_between("inner", "outer_rate");
    ASSERT_GE(again, 0);
    const SInt16 reopened = only('S');
    EXPECT_EQ(holder(again), reopened) << "saved as the box's";
    EXPECT_FALSE(shown(again));
    open_container(reopened);
    EXPECT_TRUE(shown(again)) << "it shows again with its box";
}

// A document written while such connectors stayed loose: the box's members are joined by one the
// box does not list.
TEST_F(Open_Container, ALooseConnectorBetweenMembersJoinsTheBoxAtOpen)
{
    open_population();
    const SInt16 box = box_with_connected_members();
    ASSERT_GE(box, 0);
    const SInt16 c = only_connector_between("inner", "outer_rate");
    ASSERT_GE(c, 0);
    close_box(box);
    enter_drawing_window(window);
    container_remove_member(c, box);
    object_record(c)->story_shown = 1;
    leave_drawing_window();
    ASSERT_EQ(holder(c), -1);

    ASSERT_TRUE(save_and_reopen(path));
    const SInt16 again = only_connector_between("inner", "outer_rate");
    ASSERT_GE(again, 0);
    EXPECT_EQ(holder(again), only('S')) << "joined to the box whose members it joins";
    EXPECT_FALSE(shown(again)) << "and hidden with them while the box is closed";
}

// The text tool in an open box of the default size: a click in the frame makes a block there,
// narrowed to the frame; a click too near the frame's edge for the narrowest block makes none.
TEST_F(Open_Container, TheTextToolMakesABlockNarrowedToTheOpenFrame)
{
    open_population();
    const SInt16 box = place_open_box();
    ASSERT_GE(box, 0);
    const Rect frame = frame_of(box);
    enter_drawing_window(window);
    const Rect model_frame = object_record(box)->frame;
    leave_drawing_window();

    const size_t blocks = all('t').size(); // the example's own
    choose_tool(kToolText);
    post_click(at(SInt16(frame.top + 30), SInt16(frame.left + 100)));
    run_loop_until_idle();
    ASSERT_EQ(all('t').size(), blocks + 1) << "a click inside the open frame makes a text block";
    const SInt16 block = all('t').back();
    post_typed_text("Notes");
    run_loop_until_idle();
    enter_drawing_window(window);
    const Rect made = object_record(block)->frame;
    leave_drawing_window();
    EXPECT_EQ(holder(block), box) << "the block is the box's";
    EXPECT_LE(made.right, model_frame.right - 8) << "narrowed to the frame";
    EXPECT_LE(made.bottom, model_frame.bottom - 8);
    EXPECT_GE(made.left, model_frame.left + 8);

    // Too near the right edge for even the narrowest block: nothing is made.
    choose_tool(kToolText);
    post_click(at(SInt16(frame.top + 30), SInt16(frame.right - 12)));
    run_loop_until_idle();
    EXPECT_EQ(all('t').size(), blocks + 1) << "no second block";

    ASSERT_TRUE(save_and_reopen(path));
    ASSERT_EQ(all('t').size(), blocks + 1);
    const SInt16 again = all('t').back();
    EXPECT_EQ(holder(again), only('S'));
    enter_drawing_window(window);
    EXPECT_TRUE(EqualRect(&object_record(again)->frame, &made));
    leave_drawing_window();
}

// A converter just above where the box's frame opens, and the connector to it, stay whole when
// the box opens.
TEST_F(Open_Container, OpeningABoxLeavesWhatStandsAboveItsFrameDrawn)
{
    open_population();
    const SInt16 box = place_open_box();
    ASSERT_GE(box, 0);
    const Rect frame = frame_of(box);
    close_box(box);
    place(kToolConverter, SInt16(frame.top - 12), SInt16(frame.left + 30), "above");
    place(kToolConverter, SInt16(frame.top - 12), SInt16(frame.left - 120), "feeder");
    choose_tool(kToolConnector);
    post_drag(where("feeder"), where("above"), 8);
    run_loop_until_idle();
    choose_tool(kToolPointer);
    post_click(at(40, 700)); // nothing selected
    run_loop_until_idle();
    // The converter's circle, which lies wholly above the frame.
    const Point centre = where("above");
    const Rect circle{SInt16(centre.v - 11), SInt16(centre.h - 11), SInt16(centre.v + 11), SInt16(centre.h + 11)};
    ASSERT_LT(circle.bottom, window_point(window, Point{frame.top, frame.left}).v);
    const int closed = dark_pixels(circle);
    ASSERT_GT(closed, 0);

    open_container(box);
    // Outside the open box the converter takes the inactive layer's dotted look: fewer pixels,
    // but its circle and its "?" are there.
    EXPECT_GT(dark_pixels(circle), closed / 2) << "the converter above the frame is drawn (" << closed << " closed)";
}

} // namespace
