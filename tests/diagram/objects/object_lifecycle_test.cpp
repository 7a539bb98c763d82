// Creating diagram objects with the defaults of their kind, the drawing's extent, attachment
// lists, kind changes and disposal with what refers to the object.
#include "diagram/objects/object_lifecycle.h"
#include "diagram/geometry/selection_geometry.h"
#include "shell/printing/page_grid.h"
#include "store/interface/interface_records.h"
#include "tests/diagram/diagram_fixture.h"
#include "tests/diagram/seam_recorder.h"
#include "toolbox/windows/windows.h"

#include <memory>

namespace {

// List 1002 as the resource file words the texts these tests read; the model's stand-ins else.
void diagram_strings(StringPtr out, SInt16 list, SInt16 item)
{
    const char *text = nullptr;
    if (list == 1002) {
        switch (item) {
        case 7: text = "The container's area does not fit into the drawing."; break;
        case 9: text = "The drawing cannot hold another object."; break;
        case 10: text = "There is not enough memory for a new object."; break;
        case 11: text = "There is not enough memory to attach the object."; break;
        case 32: text = "Container_%d"; break;
        default: text = ""; break;
        }
    }
    if (!text)
        return stand_in_strings(out, list, item);
    // The result is a Pascal string, a length byte followed by the characters with no terminator.
    // "Container_%d" stores 12 in out[0] and its characters in out[1] to out[12]. The length byte
    // also sets how much is copied, so a text must not be longer than 255 characters.
    out[0] = UInt8(std::strlen(text));
    std::memcpy(out + 1, text, out[0]);
}

// The recorder keeps calls as text, the name followed by the index, so that a test can ask whether
// creation or disposal made them. It also supplies input, such as the rectangle of the pads. The
// Book stays null unless a test asks for one with give_book.
class Lifecycle : public DiagramTest {
public:
    std::unique_ptr<Seam_Recorder> seams;
    Handle book = nullptr;

    void SetUp() override
    {
        DiagramTest::SetUp();
        reset_page_grid();
        set_string_lookup(diagram_strings);
        // The recorder is set up last and, in TearDown, released first, so it exists only while
        // the base fixture does.
        seams = std::make_unique<Seam_Recorder>();
    }
    void TearDown() override
    {
        seams.reset();
        if (book) {
            // The print record hangs on the Book, so it has to go first: once the Book is
            // disposed, its handle can no longer be reached.
            DisposeHandle((*reinterpret_cast<Book_Handle>(book))->print_setup);
            DisposeHandle(book);
        }
        DiagramTest::TearDown();
    }
    Play_Prefs &prefs() { return **reinterpret_cast<Play_Prefs **>(prefs_for_test); }
    // A Book with a print record, so that the extent is kept.
    void give_book()
    {
        // NewHandleClear fills the block with zeros, so the fields that are not set here start as
        // zero or null.
        book = NewHandleClear(Size(sizeof(Book_Record)));
        (*reinterpret_cast<Book_Handle>(book))->print_setup = NewHandleClear(16);
        current_parts().book = book;
    }
    // A Point takes v before h, which is why the height comes first. Point{100, 120} in these
    // tests is 100 down and 120 across.
    Point limit() { return Point{page_grid().limit_height, page_grid().limit_width}; }
};

// One row of the table of defaults. Some members are named differently from the record fields they
// are compared with: end1 is checked against source_index, frame_word against end_word, count
// against link_field and style against text_option.
struct Creation_Case {
    UInt8 kind;
    SInt16 label_place, sector, end1, offset_h, offset_v, frame_word, count, face, font, size, just, style;
    SInt16 width, height; // of the frame; 0 for kinds without one
};

TEST_F(Lifecycle, EveryKindTakesItsDefaults)
{
    draw_defaults() = Draw_Defaults();
    set_drawing_spec_64(current_drawing_model(), 7);
    // The text settings get values that differ from each other, so a mix-up between them would
    // show. Row 't' has to come out with font 4, size 10, style 2 and face 3.
    set_drawing_spec_66(current_drawing_model(), 4);  // text-block font
    set_drawing_spec_68(current_drawing_model(), 10); // size
    set_drawing_spec_70(current_drawing_model(), 2);  // frame style
    set_drawing_spec_72(current_drawing_model(), 3);  // face (style)
    set_drawing_mode_3way(current_drawing_model(), -1);
    const Creation_Case cases[] = {
        // kind lp  +32 +34 +36 +38 +40  +64 +80 +82 +84 +86 +92   w    h
        {'s', 1, -1, -1, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0},
        {'f', 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0},
        {'c', 0, -1, -1, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0},
        {'a', 0, -1, -1, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0, 0},
        {'J', 1, -1, -1, 0, 0, 0, -1, 7, 0, 0, 0, 0, 0, 0},
        {'t', 0, -1, -1, -1, -1, -1, -1, 3, 4, 10, -1, 2, 260, 58},
        {'P', 0, -1, -1, -1, -1, -1, -1, 0, 1, 18, 1, 1, 155, 75},
        {'L', 0, -1, -1, -1, -1, -1, 1, 0, 1, 12, 0, 1, 230, 97},
        {'N', 0, -1, -1, -1, -1, -1, -1, 0, 1, 12, 1, 1, 34, 34},
        {'W', 0, -1, -1, -1, -1, -1, -1, 7, 1, 12, 0, 1, 60, 64},
        {'g', 0, -1, -1, -1, -1, -1, -1, 0, 1, 18, 1, 1, 260, 58},
    };
    for (const Creation_Case &c : cases) {
        SCOPED_TRACE(std::string(1, char(c.kind)));
        SInt16 o = new_diagram_object(c.kind, Point{100, 120}, 5, false);
        ASSERT_GE(o, 0);
        const diagram_struct &r = rec(o);
        EXPECT_EQ(r.label_place, c.label_place);
        EXPECT_EQ(r.owner_sector, c.sector);
        EXPECT_EQ(r.source_index, c.end1);
        EXPECT_EQ(r.label_dh, c.offset_h);
        EXPECT_EQ(r.label_dv, c.offset_v);
        EXPECT_EQ(r.end_word, c.frame_word);
        EXPECT_EQ(r.link_field, c.count);
        EXPECT_EQ(r.face, c.face);
        EXPECT_EQ(r.font, c.font);
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(r.justification, c.just);
        EXPECT_EQ(r.text_option, c.style);
        // The entity index is stored just as it was passed, while slot_index holds the object's
        // own index in the table.
        EXPECT_EQ(r.entity_index, 5);
        EXPECT_EQ(r.slot_index, o);
        EXPECT_EQ(r.story_shown, 1);
        EXPECT_EQ(r.partner, -1);
        EXPECT_EQ(r.twin, -1);
        EXPECT_EQ(r.alt_location.v, -1);
        // A width of 0 marks a kind without a frame, for which no rectangle is checked. For 't',
        // 260 wide and 58 high at 100, 120, the expected frame is top 100, left 120, bottom 158,
        // right 380.
        if (c.width) {
            EXPECT_RECT(r.frame, 100, 120, 100 + c.height, 120 + c.width);
        }
    }
}

TEST_F(Lifecycle, KindRecordsAndColoursComeWithTheKind)
{
    // The two colours differ, so a kind that read the wrong entry would be noticed.
    prefs().tool_colours[3] = 11; // flows and clouds
    prefs().tool_colours[7] = 4;  // connectors 'a'
    EXPECT_EQ(rec(new_diagram_object('f', Point{10, 10}, -1, false)).colour_index, 11);
    EXPECT_EQ(rec(new_diagram_object('d', Point{10, 10}, -1, false)).colour_index, 11);
    EXPECT_EQ(rec(new_diagram_object('a', Point{10, 10}, -1, false)).colour_index, 4);

    SInt16 list = new_diagram_object('L', Point{10, 10}, -1, false);
    // The next lines read through this handle, so the test has to stop here if the record was not
    // made.
    ASSERT_NE(rec(list).kind_record, nullptr);
    const auto *page = reinterpret_cast<const Lid_Info *>(*rec(list).kind_record);
    EXPECT_EQ(page->value_8, 100);
    EXPECT_EQ(page->value_16, -1);
    EXPECT_EQ(page->row_count, 0);
    for (UInt8 kind : {'@', 'J', 'G', 'N'})
        EXPECT_NE(rec(new_diagram_object(kind, Point{10, 10}, -1, false)).kind_record, nullptr) << kind;
    // The recorded call carries the index of the object, which ties it to the list made above and
    // not to the kinds created after it.
    EXPECT_TRUE(seams->called("init_device_record " + std::to_string(list)));
    EXPECT_EQ(rec(new_diagram_object('s', Point{10, 10}, -1, false)).kind_record, nullptr);
}

// A new object starts with bit 0x4000 unless kPrefPadsLocked is set in the preferences.
TEST_F(Lifecycle, NewObjectBitFollowsPreferenceFlag11)
{
    EXPECT_EQ(rec(new_diagram_object('s', Point{10, 10}, -1, false)).flag_word, 0x4000);
    prefs().flag_word |= kPrefPadsLocked;
    EXPECT_EQ(rec(new_diagram_object('s', Point{10, 10}, -1, false)).flag_word, 0);
    // The preference is still set here, so the word holds just the two bits a sector starts with,
    // 0x4 and 0x1.
    EXPECT_EQ(rec(new_diagram_object('g', Point{10, 10}, -1, false)).flag_word, 0x5) << "open, title bar shown";
}

TEST_F(Lifecycle, PlacesStayInsideTheDrawing)
{
    Point l = limit();
    // Both coordinates lie 500 beyond the limit and are pulled back to 25 inside it.
    SInt16 far = new_diagram_object('s', Point{SInt16(l.v + 500), SInt16(l.h + 500)}, -1, false);
    EXPECT_EQ(rec(far).location.v, l.v - 25);
    EXPECT_EQ(rec(far).location.h, l.h - 25);
    // The negative place is kept as given, unlike the one past the far edges.
    SInt16 negative = new_diagram_object('c', Point{-40, -70}, -1, false);
    EXPECT_EQ(rec(negative).location.v, -40);
    EXPECT_EQ(rec(negative).location.h, -70);

    SInt16 text = new_diagram_object('t', Point{200, SInt16(l.h - 100)}, -1, false);
    // A text block is 260 wide, so starting 100 before the limit it would end 160 beyond it. It is
    // shifted left as a whole until its right edge is 10 inside the limit; the vertical place, 200
    // to 258, is unchanged.
    EXPECT_RECT(rec(text).frame, 200, l.h - 10 - 260, 258, l.h - 10);
    EXPECT_EQ(rec(text).location.h, l.h - 270) << "the location is the frame's top-left";

    // A rectangle that fits keeps its own size: this one is 30 wide and 20 high, although a new
    // 'P' object gets 155 by 75.
    Rect inside = default_object_rect(Rect{10, 10, 30, 40}, 'P');
    EXPECT_RECT(inside, 10, 10, 30, 40);
    // This rectangle runs 20 past the bottom limit. It is moved up to end 10 inside it and takes
    // the default height of its kind, 34 instead of 25, while its width of 50 stays.
    Rect low = default_object_rect(Rect{SInt16(l.v - 5), 10, SInt16(l.v + 20), 60}, 'N');
    EXPECT_RECT(low, l.v - 10 - 34, 10, l.v - 10, 60);
}

TEST_F(Lifecycle, PictureFramesTakeTheWindowSizeOfTheDocument)
{
    SInt16 width = 0, height = 0;
    window_size_for_code(2, &width, &height);
    Rect work = work_area_rect();
    SInt16 frame = new_diagram_object('H', Point{20, 30}, -1, false);
    // The work area is read at run time, so both outcomes are covered. If the window would be at
    // least as wide as the work area, the frame falls back to 80 by 80. Otherwise 621 by 383 gives
    // a frame 582 wide and 369 high.
    if (width >= work.right - work.left)
        EXPECT_RECT(rec(frame).frame, 20, 30, 100, 110);
    else
        EXPECT_RECT(rec(frame).frame, 20, 30, 20 + height - 14, 30 + width - 39);
    EXPECT_EQ(width, 621);
    EXPECT_EQ(height, 383);
}

TEST_F(Lifecycle, ExtentFollowsObjectsAndPads)
{
    give_book();
    update_drawing_extent();
    EXPECT_EQ(specs().content_height, 0);
    EXPECT_EQ(specs().content_width, 0);
    // With no objects in the drawing, the extent comes from the bottom and right edges of the pads
    // alone.
    seams->has_pads = true;
    seams->pads = Rect{10, 10, 300, 400};
    update_drawing_extent();
    EXPECT_EQ(specs().content_height, 300);
    EXPECT_EQ(specs().content_width, 400);
    seams->has_pads = false;

    SInt16 stock = new_diagram_object('s', Point{500, 200}, -1, false);
    new_diagram_object('c', Point{100, 900}, -1, false);
    // Creating an object updates the extent without a call from the test. Height and width are
    // taken separately: 500 comes from the stock, 900 from the converter.
    EXPECT_EQ(specs().content_height, 500);
    EXPECT_EQ(specs().content_width, 900);
    SInt16 connector = new_diagram_object('a', Point{3000, 3000}, -1, false);
    EXPECT_EQ(specs().content_height, 500) << "a connector leaves the extent alone";
    SInt16 flow = new_diagram_object('f', Point{50, 50}, -1, false);
    new_diagram_object('t', Point{800, 100}, -1, false);
    // The text block starts at 800 and is 58 high, so its lower edge counts and not its location.
    EXPECT_EQ(specs().content_height, 858) << "a text block by its frame";

    // Neither a connector nor a flow is filed in the grid when made.
    LIST *near = objects_in_rect(Rect{0, 0, 32000, 32000});
    bool connector_found = false, flow_found = false, stock_found = false;
    // Starting from -1 asks for the first entry. The function moves the position on itself and
    // returns a negative index at the end of the list.
    SInt32 position = -1;
    for (SInt16 o = next_object_in_rect_list(near, &position); o >= 0; o = next_object_in_rect_list(near, &position)) {
        connector_found |= o == connector;
        flow_found |= o == flow;
        stock_found |= o == stock;
    }
    // The list made by objects_in_rect belongs to the caller.
    list_dispose(near);
    EXPECT_FALSE(connector_found);
    EXPECT_FALSE(flow_found);
    EXPECT_TRUE(stock_found);
}

TEST_F(Lifecycle, AttachmentListsHoldEachIndexOnce)
{
    SInt16 stock = new_diagram_object('s', Point{10, 10}, -1, false);
    EXPECT_TRUE(attach_list_add(4, stock));
    // Adding an index that is already there counts as success but stores nothing, so the count
    // after adding 4, 4 and 9 is 2.
    EXPECT_TRUE(attach_list_add(4, stock));
    EXPECT_TRUE(attach_list_add(9, stock));
    EXPECT_EQ(rec(stock).attach_count, 2);
    // Removal answers 0 when the index was found and -1 when it was not.
    EXPECT_EQ(attach_list_remove(7, stock), -1);
    EXPECT_EQ(attach_list_remove(4, stock), 0);
    // The entries are packed 16-bit indices: with 4 gone, 9 moves to the front.
    EXPECT_EQ(reinterpret_cast<SInt16 *>(*rec(stock).attachments)[0], 9);
    EXPECT_EQ(attach_list_remove(9, stock), 0);
    EXPECT_EQ(rec(stock).attach_count, 0);
    EXPECT_EQ(rec(stock).attachments, nullptr) << "the last entry frees the list";

    // An argument of 0 makes the very next allocation fail, and -1 ends the failures. The list was
    // freed just above, so this addition has to allocate a new one.
    memory_fail_after(0);
    EXPECT_FALSE(attach_list_add(5, stock));
    memory_fail_after(-1);
    EXPECT_EQ(rec(stock).attach_count, 0);
    EXPECT_EQ(rec(stock).attachments, nullptr);
    EXPECT_EQ(shell.last_text(), "There is not enough memory to attach the object.");

    // Neither 400 nor -1 names an object here, so both calls report failure.
    EXPECT_FALSE(attach_list_add(1, 400));
    EXPECT_EQ(attach_list_remove(1, -1), -1);
}

TEST_F(Lifecycle, FailedCreationLeavesNothingInTheTable)
{
    // Every allocation of the road fails in turn: either the object is made whole, or nothing
    // stays and an alert says why.
    for (UInt8 kind : {'s', 'J', 'N', 'L', 'g'}) {
        // The number is how many allocations succeed before one fails. Once it exceeds what a kind
        // needs, the object is made whole, so both branches below can be taken within a single
        // kind.
        for (long fail = 0; fail < 8; ++fail) {
            std::string trace(1, char(kind));
            trace += " failing allocation " + std::to_string(fail);
            SCOPED_TRACE(trace);
            SInt32 slots = specs().object_slot_count, live = specs().object_count;
            size_t alerts = shell.alerts.size();
            memory_fail_after(fail);
            SInt16 o = new_diagram_object(kind, Point{50, 50}, -1, false);
            // Failures are switched off before anything is checked, so the disposal and the checks
            // below run with normal allocation.
            memory_fail_after(-1);
            if (o >= 0) {
                if (kind == 'J' || kind == 'N' || kind == 'L') {
                    EXPECT_NE(rec(o).kind_record, nullptr) << "an object without its kind record";
                }
                // The finished object is disposed of, so that the next round does not start with
                // it in the table.
                dispose_diagram_object(o);
                continue;
            }
            EXPECT_EQ(specs().object_slot_count, slots);
            EXPECT_EQ(specs().object_count, live);
            // A failure gives exactly one alert, not one for each step that was given up.
            ASSERT_EQ(shell.alerts.size(), alerts + 1);
            EXPECT_EQ(shell.alerts.back().alert_id, 741);
        }
    }
}

TEST_F(Lifecycle, DisposalTrimsSlotsAndFollowsTheEmptyDrawing)
{
    SInt16 a = new_diagram_object('s', Point{10, 10}, -1, false);
    SInt16 b = new_diagram_object('c', Point{20, 20}, -1, false);
    SInt16 c = new_diagram_object('c', Point{30, 30}, -1, false);
    // With objects in the drawing this menu item is on and palette button 6 was last set to false.
    // Both turn round when the last object goes.
    EXPECT_EQ(seams->menu_state(406, 6), 1);
    ASSERT_FALSE(shell.palette_buttons.empty());
    EXPECT_EQ(shell.palette_buttons.back(), std::make_pair(short(6), false));

    dispose_diagram_object(b);
    // An object's index is its slot, so closing the hole would renumber c.
    EXPECT_EQ(specs().object_slot_count, 3) << "a hole in the middle stays";
    dispose_diagram_object(c);
    // Removing c also trims the hole left by b, so the count falls from 3 to 1 in one step.
    EXPECT_EQ(specs().object_slot_count, 1) << "trailing empty slots go";
    EXPECT_EQ(seams->menu_state(406, 6), 1) << "the drawing is not empty yet";
    // The record is emptied here, so the states read below come from the disposal of the last
    // object.
    seams->clear();
    dispose_diagram_object(a);
    EXPECT_EQ(specs().object_count, 0);
    EXPECT_EQ(specs().object_slot_count, 0);
    for (auto item : {std::make_pair(403, 7), {404, 1}, {201, 1}, {202, 3}, {203, 7}, {203, 1}, {406, 6}})
        EXPECT_EQ(seams->menu_state(SInt16(item.first), SInt16(item.second)), 0) << item.first << "/" << item.second;
    EXPECT_EQ(shell.palette_buttons.back(), std::make_pair(short(6), true));
    EXPECT_EQ(seams->run_titles, std::vector<SInt16>{1});
    EXPECT_TRUE(seams->called("adjust_restore_menu -1"));

    // Disposing of an index that is already gone, or of -1, does nothing. The run title below was
    // still set just once.
    dispose_diagram_object(a); // gone already
    dispose_diagram_object(-1);
    EXPECT_EQ(seams->run_titles.size(), 1u);
}

TEST_F(Lifecycle, DisposalReachesWhatRefersToTheObject)
{
    SInt16 sector = new_diagram_object('g', Point{10, 10}, -1, false);
    EXPECT_TRUE(seams->called("new_sector " + std::to_string(sector)));
    SInt16 button = new_diagram_object('N', Point{10, 300}, -1, false);
    SInt16 lid = new_diagram_object('L', Point{200, 300}, -1, false);
    SInt16 toggle = new_diagram_object('W', Point{400, 300}, -1, false);
    SInt16 knob = new_diagram_object('@', Point{500, 300}, -1, false);
    SInt16 connector = new_diagram_object('a', Point{10, 10}, -1, false);
    SInt16 stock = add_entity('s', 600, 600, "Level");
    Slider_Type *record = reinterpret_cast<Slider_Type *>(*rec(knob).kind_record);
    // Binds the knob to the stock's entity, so that its disposal has a link to take back. The
    // toggle is left unbound for comparison.
    record->variable = make_ref(current_simulation_model(), entity_of(stock));
    // Creation has been recorded too; clearing leaves just the calls made by the disposals.
    seams->clear();

    dispose_diagram_object(sector);
    EXPECT_TRUE(seams->called("release_sector_contents " + std::to_string(sector)));
    EXPECT_TRUE(seams->called("unlink_sector_buttons " + std::to_string(sector)));
    dispose_diagram_object(button);
    EXPECT_TRUE(seams->called("remove_act_button " + std::to_string(button)));
    EXPECT_TRUE(seams->called("relink_button_variable " + std::to_string(button)));
    dispose_diagram_object(lid);
    EXPECT_TRUE(seams->called("drop_lid_links " + std::to_string(lid)));
    dispose_diagram_object(toggle);
    EXPECT_TRUE(seams->called("unlink_flash_from_switch " + std::to_string(toggle)));
    EXPECT_FALSE(seams->called("remove_entity_object_link -1")) << "a switch bound to nothing";
    dispose_diagram_object(knob);
    EXPECT_TRUE(seams->called("remove_entity_object_link " + std::to_string(entity_of(stock))));
    // Asked before the connector is disposed of, this shows that the five earlier disposals did
    // not purge the loop pages and that the call below comes from the connector.
    EXPECT_FALSE(seams->called("purge_stale_loop_pages -1"));
    dispose_diagram_object(connector);
    EXPECT_TRUE(seams->called("purge_stale_loop_pages -1"));
    // Leaving the stories is common to the six kinds, whatever else their disposal does.
    for (SInt16 o : {sector, button, lid, toggle, knob, connector})
        EXPECT_TRUE(seams->called("remove_object_from_stories " + std::to_string(o))) << o;
}

TEST_F(Lifecycle, AContainerWhoseAreaDoesNotFitKeepsItsOldKind)
{
    SInt16 stock = add_entity('s', 200, 300, "Pool");
    // The entity already has its new kind when the object is told to follow. The call takes the
    // new kind and then the old one, to which it can return.
    SInt16 entity = entity_of(stock);
    (*entity_at(entity))->kind = 'A';
    apply_object_kind_change(stock, 'A', 's');
    EXPECT_EQ(rec(stock).kind, 'A');
    EXPECT_TRUE(rec(stock).flag_word & 0x1) << "compressed";
    // The frame is placed from the container's box: it begins 40 below it, is 150 high and reaches
    // 120 beyond it on both sides.
    Rect box = container_box_model_rect(stock);
    EXPECT_RECT(rec(stock).frame, box.bottom + 40, box.left - 120, box.bottom + 190, box.right + 120);

    Point l = limit();
    // Only 60 is left above the lower limit, while the area would end 190 below the box. The
    // change is refused, and both the object and its entity go back to the old kind.
    SInt16 low = add_entity('s', SInt16(l.v - 60), 300, "Low");
    (*entity_at(entity_of(low)))->kind = 'A';
    apply_object_kind_change(low, 'A', 's');
    EXPECT_EQ(rec(low).kind, 's');
    EXPECT_EQ((*entity_at(entity_of(low)))->kind, 's');
    EXPECT_EQ(shell.last_text(), "The container's area does not fit into the drawing.");

    apply_object_kind_change(-1, 'A', 's'); // nothing
}

} // namespace
