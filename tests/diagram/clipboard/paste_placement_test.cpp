// Where a pasted scrap record lands, over a fake view of 800 x 600 model units: the cascade of
// repeated pastes, the paste at a click, the restart at the view's top left, the drawing's edges,
// the expanded container's frame, pasted sectors clear of the drawn ones and a free place for each
// pasted container's frame.
#include "diagram/clipboard/paste_placement.h"
#include "diagram/clipboard/scrap_record.h"
#include "tests/diagram/diagram_fixture.h"

namespace {

Rect g_content{0, 25, 600, 825}; // window pixels: model (0, 0) to (600, 800) at the origin
Point g_limit{4000, 5000};

class Paste_Placing : public DiagramTest {
protected:
    void SetUp() override
    {
        DiagramTest::SetUp();
        g_content = Rect{0, 25, 600, 825};
        g_limit = Point{4000, 5000};
        diagram_window().content_rect = [](Rect *r) {
            *r = g_content;
            return true;
        };
        diagram_window().drawing_limit = [] { return g_limit; };
        reset_paste_placement();
        clear_placed_container_rects();
    }
    void TearDown() override
    {
        clear_placed_container_rects();
        DiagramTest::TearDown();
    }

    // A record of bounds H; with_sector marks a record that holds a sector.
    static Scrap_Record record(Rect bounds, bool with_sector = false)
    {
        Scrap_Record s;
        s.header.bounds = bounds;
        s.header.sector_flag = with_sector ? 1 : 0;
        return s;
    }
    static void add_container_record(Scrap_Record &s, UInt8 kind, Point location, Rect frame)
    {
        Scrap_Object o;
        o.record.kind = kind;
        o.record.location = location;
        o.record.alt_location = Point{-1, -1};
        o.record.frame = frame;
        o.record.story_shown = 1;
        o.record.container_index = -1;
        s.objects.push_back(std::move(o));
    }
    // Where the top left of H lands with the placement as it stands.
    static Point landing(const Rect &h)
    {
        const Paste_Placement &p = paste_placement();
        return Point{SInt16(h.top + p.paste_step.v * p.paste_step_size.v + p.paste_offset.v),
                     SInt16(h.left + p.paste_step.h * p.paste_step_size.h + p.paste_offset.h)};
    }
    // What the end of a paste does to the step.
    static void paste_done()
    {
        Paste_Placement &p = paste_placement();
        p.paste_step = Point{SInt16(p.paste_step.v + 1), SInt16(p.paste_step.h + 1)};
    }
    SInt16 container(UInt8 kind, SInt16 v, SInt16 h, Rect frame, bool expanded)
    {
        const SInt16 c = add_entity(kind, v, h, nullptr);
        rec(c).frame = frame;
        rec(c).flag_word = SInt16(expanded ? (rec(c).flag_word & ~0x1) : (rec(c).flag_word | 0x1));
        rec(c).story_shown = 1;
        return c;
    }
    SInt16 sector(Rect frame)
    {
        const SInt16 g = add('g', frame.top, frame.left);
        rec(g).frame = frame;
        return g;
    }
};

constexpr Rect kH{100, 100, 200, 300};

TEST_F(Paste_Placing, RepeatedPastesCascadeAndRestartInView)
{
    const Scrap_Record s = record(kH);
    SInt16 message = -1;
    for (int k = 1; k <= 3; ++k) {
        ASSERT_TRUE(place_scrap_paste(s, -1, nullptr, &message));
        EXPECT_EQ(message, 0);
        const Point at = landing(kH);
        EXPECT_EQ(paste_displacement().v, at.v - kH.top);
        EXPECT_EQ(paste_displacement().h, at.h - kH.left);
        EXPECT_EQ(at.v, 100 + 50 * k) << "paste " << k;
        EXPECT_EQ(at.h, 100 + 50 * k) << "paste " << k;
        paste_done();
    }

    // Scrolled away: the next position lies outside the view, so the paste starts one step in
    // from the view's top left.
    set_origin(1000, 2000);
    ASSERT_TRUE(place_scrap_paste(s, -1, nullptr, &message));
    EXPECT_EQ(landing(kH).v, 1050);
    EXPECT_EQ(landing(kH).h, 2050);
    paste_done();
    ASSERT_TRUE(place_scrap_paste(s, -1, nullptr, &message));
    EXPECT_EQ(landing(kH).v, 1100) << "the cascade goes on from there";
    EXPECT_EQ(landing(kH).h, 2100);

    // Only the coordinate that left the view restarts its step.
    set_origin(0, 0);
    reset_paste_placement();
    paste_placement().paste_step = Point{11, 3}; // v lands at 650, below the view
    ASSERT_TRUE(place_scrap_paste(s, -1, nullptr, &message));
    EXPECT_EQ(paste_placement().paste_step.v, 1);
    EXPECT_EQ(paste_placement().paste_step.h, 3);
    EXPECT_EQ(landing(kH).v, 50);
    EXPECT_EQ(landing(kH).h, 150);

    // The object stream's own pieces count: their top left outside the view restarts the cascade
    // although H's lies inside.
    reset_paste_placement();
    set_origin(120, 120);
    const Rect stream{0, 0, 20, 20}; // moved: (50, 50), above and left of the view
    ASSERT_TRUE(place_scrap_paste(s, -1, &stream, &message));
    EXPECT_EQ(paste_placement().paste_offset.v, 20);
    EXPECT_EQ(paste_placement().paste_offset.h, 20);
    EXPECT_EQ(paste_placement().paste_step.v, 1) << "P itself was inside: the counters stay";
    EXPECT_EQ(landing(kH).v, 170);
}

TEST_F(Paste_Placing, ClickCentresThePiecesAndRestartsTheStep)
{
    const Scrap_Record s = record(kH);
    SInt16 message = -1;
    struct Case {
        Point click;
        Point top_left; // where H's top left lands
        const char *what;
    } cases[] = {
        {{300, 400}, {250, 300}, "centred on the click"},
        {{301, 401}, {251, 301}, "halves truncated"},
        {{10, 400}, {-1, 300}, "a top above the drawing lands at -1"},
        {{300, 20}, {250, -1}, "a left beyond the drawing lands at -1"},
        {{3990, 400}, {3900, 300}, "a bottom past the limit lands on it"},
        {{300, 4990}, {250, 4800}, "a right past the limit lands on it"},
    };
    for (const Case &c : cases) {
        reset_paste_placement();
        note_paste_point(c.click);
        ASSERT_TRUE(place_scrap_paste(s, -1, nullptr, &message)) << c.what;
        EXPECT_EQ(landing(kH).v, c.top_left.v) << c.what;
        EXPECT_EQ(landing(kH).h, c.top_left.h) << c.what;
        EXPECT_EQ(paste_placement().paste_step.v, 0) << c.what;
        EXPECT_FALSE(paste_point_set()) << "the click is used up: " << c.what;
    }

    // The next paste without a click lands 50 right of and below the clicked place.
    reset_paste_placement();
    note_paste_point(Point{300, 400});
    ASSERT_TRUE(place_scrap_paste(s, -1, nullptr, &message));
    paste_done();
    ASSERT_TRUE(place_scrap_paste(s, -1, nullptr, &message));
    EXPECT_EQ(landing(kH).v, 300);
    EXPECT_EQ(landing(kH).h, 350);
}

TEST_F(Paste_Placing, ExpandedContainersTakeThePaste)
{
    SInt16 message = 0;
    expand_containers(true);
    // No expanded container on screen: refused.
    const SInt16 shut = container('A', 50, 50, Rect{300, 300, 500, 700}, false);
    EXPECT_FALSE(place_scrap_paste(record(kH), -1, nullptr, &message));
    EXPECT_EQ(message, kPasteNoVisibleContainer);

    // One expanded: the pieces are moved into its frame.
    rec(shut).flag_word = SInt16(rec(shut).flag_word & ~0x1);
    reset_paste_placement();
    message = 0;
    ASSERT_TRUE(place_scrap_paste(record(kH), -1, nullptr, &message));
    EXPECT_EQ(landing(kH).v, 300);
    EXPECT_EQ(landing(kH).h, 300);
    // Larger than the frame: refused.
    const Rect big{0, 0, 300, 300};
    reset_paste_placement();
    EXPECT_FALSE(place_scrap_paste(record(big), -1, nullptr, &message));
    EXPECT_EQ(message, kPasteTooLarge);
    // A click inside the frame centres the pieces there; they stay inside it.
    reset_paste_placement();
    note_paste_point(Point{310, 650});
    ASSERT_TRUE(place_scrap_paste(record(kH), -1, nullptr, &message));
    EXPECT_EQ(landing(kH).v, 300) << "moved down into the frame";
    EXPECT_EQ(landing(kH).h, 500) << "moved left into the frame";

    // Outside the expanded mode a chosen container does not constrain the paste.
    expand_containers(false);
    reset_paste_placement();
    ASSERT_TRUE(place_scrap_paste(record(big), shut, nullptr, &message));
    EXPECT_EQ(landing(big).v, 50);
}

TEST_F(Paste_Placing, SeveralContainersTheNearestToTheOffsetIsChosen)
{
    expand_containers(true);
    const SInt16 a = container('A', 50, 50, Rect{100, 100, 300, 300}, true);
    const SInt16 b = container('A', 50, 450, Rect{100, 400, 300, 700}, true);
    SInt16 first = -1;
    EXPECT_EQ(count_visible_expanded_containers(&first), 2);
    EXPECT_EQ(first, a);
    paste_placement().paste_offset = Point{500, 690};
    EXPECT_EQ(nearest_container_to_offset(), b);
    paste_placement().paste_offset = Point{0, 0};
    EXPECT_EQ(nearest_container_to_offset(), a) << "the first of equals";
    rec(b).frame = Rect{5000, 5000, 5200, 5300}; // off screen
    rec(b).location = Point{4900, 5100};
    EXPECT_EQ(count_visible_expanded_containers(&first), 1);
}

TEST_F(Paste_Placing, SectorsAvoidTheDrawnSectors)
{
    SInt16 message = 0;
    // Cascading: diagonal steps of 50 until clear of the sector.
    sector(Rect{150, 150, 300, 400});
    ASSERT_TRUE(place_scrap_paste(record(kH, true), -1, nullptr, &message));
    EXPECT_EQ(landing(kH).v, 300);
    EXPECT_EQ(landing(kH).h, 300);
    EXPECT_EQ(paste_placement().paste_step.v, 4);

    // A view with no room for a single try refuses at once, the step untouched.
    reset_paste_placement();
    g_content = Rect{0, 25, 40, 825};
    EXPECT_FALSE(place_scrap_paste(record(kH, true), -1, nullptr, &message));
    EXPECT_EQ(message, kPasteNoSectorPlace);
    EXPECT_EQ(paste_placement().paste_step.v, 1);
    g_content = Rect{0, 25, 600, 825};

    // No free place within the tries: refused.
    reset_paste_placement();
    sector(Rect{0, 0, 4000, 5000});
    message = 0;
    EXPECT_FALSE(place_scrap_paste(record(kH, true), -1, nullptr, &message));
    EXPECT_EQ(message, kPasteNoSectorPlace);
}

TEST_F(Paste_Placing, SectorsAtTheClickMovePastTheSectorTheyMeet)
{
    const Rect h{0, 0, 100, 200};
    const SInt16 g = sector(Rect{100, 100, 400, 400});
    SInt16 message = 0;
    note_paste_point(Point{250, 350}); // centred: (200, 250, 300, 450), its left inside the sector
    ASSERT_TRUE(place_scrap_paste(record(h, true), -1, nullptr, &message));
    EXPECT_EQ(landing(h).v, 200);
    EXPECT_EQ(landing(h).h, 400) << "moved right to the sector's edge";
    EXPECT_FALSE(paste_point_set());

    // The sector fills the view: moving past it leaves the view, so the paste is refused and the
    // placement is left as it was.
    rec(g).frame = Rect{0, 0, 600, 800};
    reset_paste_placement();
    note_paste_point(Point{250, 350});
    EXPECT_FALSE(place_scrap_paste(record(h, true), -1, nullptr, &message));
    EXPECT_EQ(message, kPasteNoSectorPlace);
    EXPECT_EQ(paste_placement().paste_offset.h, 0);
}

TEST_F(Paste_Placing, PastedContainersFindAFreePlaceForTheirFrames)
{
    // The box of a record at (100, 100), moved by the first step: around (150, 150).
    Rect box{};
    {
        Scrap_Record s = record(kH);
        add_container_record(s, 'A', Point{100, 100}, Rect{150, 0, 300, 400});
        Point p = scrap_object_location(0, s);
        offset_scrap_location(&p);
        EXPECT_EQ(p.v, 150);
        EXPECT_EQ(p.h, 150);
        box = Rect{SInt16(p.v - 21), SInt16(p.h - 26), SInt16(p.v + 22), SInt16(p.h + 27)};
    }
    struct Align {
        Rect frame, expected;
        const char *what;
    } aligns[] = {
        {{300, 100, 400, 300}, {300, 100, 400, 300}, "under the box and far enough below"},
        {{300, 200, 400, 400}, {300, 51, 400, 251}, "centred under the box"},
        {{150, 100, 300, 300}, {212, 100, 362, 300}, "moved 40 below the box"},
    };
    for (const Align &a : aligns) {
        Rect f = a.frame;
        align_frame_with_icon(&f, box);
        EXPECT_TRUE(same_rect(f, a.expected)) << a.what << ": " << rect_text(f);
    }

    // A frame at the drawing's left edge is swept right until its left lies beyond 7.
    Scrap_Record s = record(kH);
    add_container_record(s, 'A', Point{100, 100}, Rect{150, 0, 300, 400});
    SInt16 message = 0;
    ASSERT_TRUE(place_scrap_paste(s, -1, nullptr, &message));
    // Two pasted containers do not share a place, nor take one of the drawing's frames.
    container('A', 2000, 2000, Rect{212, 10, 362, 410}, false);
    add_container_record(s, 'S', Point{100, 100}, Rect{150, 0, 300, 400});
    ASSERT_TRUE(place_pasted_containers(s, &message));
    EXPECT_FALSE(container_rect_free(Rect{212, 10, 362, 410})) << "the drawing's frame";
    EXPECT_FALSE(container_rect_free(Rect{362, 10, 512, 410})) << "the first pasted frame, below it";
    EXPECT_FALSE(container_rect_free(Rect{512, 10, 662, 410})) << "the second, below the first";
    EXPECT_TRUE(container_rect_free(Rect{662, 10, 812, 410}));
    EXPECT_FALSE(container_rect_free(Rect{8, 7, 50, 50})) << "too near the left edge";
    EXPECT_TRUE(container_rect_free(Rect{8, 8, 50, 50}));

    // A frame whose right part meets a drawn frame moves left, still under the box's centre.
    Scrap_Record right = record(kH);
    add_container_record(right, 'A', Point{100, 400}, Rect{300, 300, 400, 600}); // centre h 451
    container('A', 2500, 2500, Rect{300, 550, 400, 900}, false);
    ASSERT_TRUE(place_pasted_containers(right, &message));
    EXPECT_FALSE(container_rect_free(Rect{300, 540, 400, 549})) << "placed at (300, 250, 400, 550)";
    EXPECT_TRUE(container_rect_free(Rect{370, 200, 400, 249}));

    // While containers are expanded a record outside containers is placed by its alternate
    // location, when it has one.
    Scrap_Record alt = record(kH);
    add_container_record(alt, 'S', Point{100, 100}, Rect{150, 0, 300, 400});
    alt.objects[0].record.alt_location = Point{200, 300};
    EXPECT_EQ(scrap_object_location(0, alt).v, 100);
    expand_containers(true);
    EXPECT_EQ(scrap_object_location(0, alt).v, 200);
    EXPECT_EQ(scrap_object_location(0, alt).h, 300);
    alt.objects[0].record.container_index = 0;
    EXPECT_EQ(scrap_object_location(0, alt).v, 100) << "a member keeps its location";
    EXPECT_EQ(scrap_object_location(5, alt).v, 0) << "no such record";
    expand_containers(false);

    // A frame that passes the drawing limits has no place.
    g_limit = Point{300, 5000};
    message = 0;
    EXPECT_FALSE(place_scrap_paste(s, -1, nullptr, &message));
    EXPECT_EQ(message, kPasteNoFramePlace);
}

} // namespace
