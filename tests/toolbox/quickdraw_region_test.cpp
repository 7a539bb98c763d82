// Region algebra: every operation against a pixel-by-pixel oracle, canonical band data, insets,
// recorded outlines and the queries.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/toolbox/quickdraw_support.h"

namespace {

// Owns one region handle for its scope. Copying is deleted because two owners would dispose the
// same handle twice.
struct Rgn {
    RgnHandle h = NewRgn();
    Rgn() = default;
    Rgn(std::initializer_list<Rect> rects)
    {
        RgnHandle r = NewRgn();
        for (const Rect &rect : rects) {
            RectRgn(r, &rect);
            // h is source and destination at once, so the rectangles pile up in it and may
            // overlap; r is scratch, overwritten on each pass.
            UnionRgn(h, r, h);
        }
        DisposeRgn(r);
    }
    ~Rgn() { DisposeRgn(h); }
    Rgn(const Rgn &) = delete;
    Rgn &operator=(const Rgn &) = delete;
};

// The region holding exactly the pixels of the grid for which `in` holds, built row by row.
void region_of(RgnHandle dst, int lo, int hi, const std::function<bool(int, int)> &in)
{
    Rgn_Builder b;
    std::vector<SInt16> spans;
    for (int y = lo; y < hi; ++y) {
        spans.clear();
        bool inside = false;
        // The loop goes one step past the grid: at x == hi, now is forced false, so a run reaching
        // the right edge is closed too and the span list stays in pairs. Pixels 3-5 give 3, 6.
        for (int x = lo; x <= hi; ++x) {
            bool now = x < hi && in(x, y);
            if (now != inside) {
                spans.push_back(SInt16(x));
                inside = now;
            }
        }
        rgn_builder_add(b, y, y + 1, spans.data(), int(spans.size()));
    }
    rgn_builder_finish(b, dst);
}

struct Pair_Case {
    const char *name;
    std::vector<Rect> a, b;
};

// The coordinates must stay inside -40 to 40, the grid the oracle scans; a pixel beyond it would
// be missing from the expected region.
const Pair_Case kPairs[] = {
    {"disjoint", {{0, 0, 10, 10}}, {{20, 20, 30, 30}}},
    {"overlapping", {{0, 0, 10, 10}}, {{5, 5, 15, 15}}},
    {"nested", {{0, 0, 20, 20}}, {{5, 5, 10, 10}}},
    {"touching sides", {{0, 0, 10, 10}}, {{0, 10, 10, 20}}},
    {"touching rows", {{0, 0, 10, 10}}, {{10, 0, 20, 10}}},
    {"equal", {{3, 3, 9, 9}}, {{3, 3, 9, 9}}},
    {"empty b", {{3, 3, 9, 9}}, {}},
    {"both empty", {}, {}},
    {"L and bar", {{0, 0, 20, 5}, {0, 0, 5, 20}}, {{2, -5, 4, 25}}},
    {"combs", {{0, 0, 30, 2}, {0, 4, 30, 6}, {0, 8, 30, 10}}, {{0, 0, 2, 30}, {4, 0, 6, 30}, {8, 0, 10, 30}}},
    {"negative coordinates", {{-20, -20, 0, 0}}, {{-10, -30, 10, -5}}},
};

// Pairs a region call with the rule it must obey at one pixel; in takes whether the pixel lies in
// a, then whether it lies in b, an order that matters to diff.
struct Op_Case {
    const char *name;
    void (*op)(RgnHandle, RgnHandle, RgnHandle);
    bool (*in)(bool, bool);
};

const Op_Case kOps[] = {
    {"union", UnionRgn, [](bool a, bool b) { return a || b; }},
    {"sect", SectRgn, [](bool a, bool b) { return a && b; }},
    {"diff", DiffRgn, [](bool a, bool b) { return a && !b; }},
    {"xor", XorRgn, [](bool a, bool b) { return a != b; }},
};

} // namespace

TEST(QuickDrawRegion, AlgebraMatchesPixelOracleAndIsCanonical)
{
    for (const Pair_Case &pc : kPairs) {
        Rgn a, b;
        for (const Rect &r : pc.a) {
            Rgn piece{r};
            UnionRgn(a.h, piece.h, a.h);
        }
        for (const Rect &r : pc.b) {
            Rgn piece{r};
            UnionRgn(b.h, piece.h, b.h);
        }
        for (const Op_Case &oc : kOps) {
            Rgn result, expected;
            oc.op(a.h, b.h, result.h);
            region_of(expected.h, -40, 40, [&](int x, int y) {
                Point p{SInt16(y), SInt16(x)};
                return oc.in(PtInRgn(p, a.h), PtInRgn(p, b.h));
            });
            EXPECT_TRUE(EqualRgn(result.h, expected.h)) << pc.name << " " << oc.name;
            EXPECT_EQ(EmptyRgn(result.h), EmptyRgn(expected.h)) << pc.name << " " << oc.name;
            const Rect &got = (**result.h).rgnBBox, &want = (**expected.h).rgnBBox;
            EXPECT_TRUE(EqualRect(&got, &want)) << pc.name << " " << oc.name;
            // The destination may be a source.
            Rgn in_place;
            // Work on a copy, since a is still needed for the next operation.
            CopyRgn(a.h, in_place.h);
            oc.op(in_place.h, b.h, in_place.h);
            EXPECT_TRUE(EqualRgn(in_place.h, result.h)) << pc.name << " " << oc.name << " in place";
        }
    }
}

TEST(QuickDrawRegion, UnionOfAdjacentRectanglesIsOneRectangle)
{
    // The first two lie side by side and cover rows 0-9, columns 0-19; the third has the same
    // columns in rows 10-19, so the rows merge into one band.
    Rgn r{{0, 0, 10, 10}, {0, 10, 10, 20}, {10, 0, 20, 20}};
    EXPECT_TRUE(rgn_is_rect(r.h));
    EXPECT_EQ(rgn_band_count(r.h), 1);
    Rect want{0, 0, 20, 20};
    EXPECT_TRUE(EqualRect(&(**r.h).rgnBBox, &want));
}

TEST(QuickDrawRegion, InsetShrinksAndGrowsByPixels)
{
    struct Case {
        const char *name;
        std::vector<Rect> shape;
        SInt16 dh, dv;
    } cases[] = {
        {"rect shrink", {{0, 0, 10, 20}}, 2, 3},
        {"rect to nothing", {{0, 0, 4, 4}}, 2, 2},
        {"rect grow", {{0, 0, 10, 10}}, -3, -1},
        {"L shrink", {{0, 0, 20, 6}, {0, 0, 6, 20}}, 1, 2},
        {"L grow", {{0, 0, 20, 6}, {0, 0, 6, 20}}, -2, -2},
        {"two bars grow together", {{0, 0, 3, 20}, {0, 5, 3, 20}}, 0, -1},
    };
    for (const Case &c : cases) {
        Rgn shape;
        for (const Rect &r : c.shape) {
            Rgn piece{r};
            UnionRgn(shape.h, piece.h, shape.h);
        }
        Rgn result, expected;
        CopyRgn(shape.h, result.h);
        InsetRgn(result.h, c.dh, c.dv);
        // Shrinking keeps a pixel whose whole (2dh+1) x (2dv+1) neighbourhood is inside; growing
        // takes a pixel with any inside pixel in that neighbourhood.
        int rh = std::abs(c.dh), rv = std::abs(c.dv);
        // One flag serves both axes, so a case must not mix a negative amount with a positive one.
        bool grow = c.dh < 0 || c.dv < 0;
        region_of(expected.h, -40, 40, [&](int x, int y) {
            // Growing stops at the first inside pixel and shrinking at the first outside one.
            // Shrinking the 10-row, 20-column rectangle by 2, 3 keeps rows 3-6 and columns 2-17.
            for (int j = -rv; j <= rv; ++j)
                for (int i = -rh; i <= rh; ++i) {
                    bool in = PtInRgn(Point{SInt16(y + j), SInt16(x + i)}, shape.h);
                    if (grow && in)
                        return true;
                    if (!grow && !in)
                        return false;
                }
            // Reaching here means that no pixel settled it: growing found nothing inside, so
            // false; shrinking found nothing outside, so true.
            return !grow;
        });
        EXPECT_TRUE(EqualRgn(result.h, expected.h)) << c.name;
    }
}

TEST(QuickDrawRegion, QueriesAndOffsets)
{
    Rgn l{{0, 0, 20, 5}, {0, 0, 5, 20}};
    struct {
        Point pt;
        bool in;
    } points[] = {{{0, 0}, true}, {{4, 19}, true}, {{5, 19}, false}, {{19, 4}, true}, {{19, 5}, false},
                  {{10, 10}, false}, {{-1, 0}, false}, {{20, 0}, false}};
    for (auto &p : points)
        EXPECT_EQ(PtInRgn(p.pt, l.h), p.in) << p.pt.h << "," << p.pt.v;
    // hole lies within the L's bounding box but misses both arms, so a box test alone would get it
    // wrong; edge meets the inner corner, and outside starts at column 20, the first one past the
    // top arm.
    Rect hole{10, 10, 20, 20}, edge{4, 4, 6, 6}, outside{0, 20, 5, 30};
    EXPECT_FALSE(RectInRgn(&hole, l.h));
    EXPECT_TRUE(RectInRgn(&edge, l.h));
    EXPECT_FALSE(RectInRgn(&outside, l.h));

    Rgn moved;
    CopyRgn(l.h, moved.h);
    OffsetRgn(moved.h, 7, -3);
    EXPECT_TRUE(PtInRgn(Point{-3, 7}, moved.h));
    EXPECT_FALSE(PtInRgn(Point{0, 0}, moved.h));
    OffsetRgn(moved.h, -7, 3);
    EXPECT_TRUE(EqualRgn(moved.h, l.h));

    SetEmptyRgn(moved.h);
    EXPECT_TRUE(EmptyRgn(moved.h));
    Rect zero{0, 0, 0, 0};
    EXPECT_TRUE(EqualRect(&(**moved.h).rgnBBox, &zero));
    // The arguments run left, top, right, bottom, so left and right are both 5 and the width is
    // zero.
    SetRectRgn(moved.h, 5, 5, 5, 9); // empty rectangle
    EXPECT_TRUE(EmptyRgn(moved.h));
}

TEST(QuickDrawRegion, RecordedOutlinesEncloseByParity)
{
    Test_World w(64, 64);
    // A triangle from pen moves: apex (20, 10), base (10, 20) to (30, 20).
    Rgn tri;
    OpenRgn();
    MoveTo(20, 10);
    LineTo(10, 20);
    LineTo(30, 20);
    LineTo(20, 10);
    CloseRgn(tri.h);
    EXPECT_TRUE(PtInRgn(Point{19, 20}, tri.h));
    EXPECT_TRUE(PtInRgn(Point{19, 11}, tri.h));
    EXPECT_FALSE(PtInRgn(Point{20, 20}, tri.h)); // the base row is outside
    EXPECT_FALSE(PtInRgn(Point{11, 12}, tri.h));
    Rect box{10, 10, 20, 29};
    EXPECT_TRUE(EqualRect(&(**tri.h).rgnBBox, &box));

    // Framed shapes add their interiors; a shape framed twice cancels out.
    Rect a{0, 0, 10, 10}, b{5, 5, 15, 15};
    Rgn rec, want{a};
    OpenRgn();
    FrameRect(&a);
    FrameRect(&b);
    // A pixel counts as inside when it is enclosed an odd number of times, so b's two frames undo
    // each other even where b overlaps a.
    FrameRect(&b);
    CloseRgn(rec.h);
    EXPECT_TRUE(EqualRgn(rec.h, want.h));

    // Nothing is drawn while recording, and the pen is visible again afterwards.
    EXPECT_EQ(w.pixel(0, 0), 0xFFFFFFu);
    // Hiding the pen lowers pnVis below 0, so 0 means that hiding and showing balanced.
    EXPECT_EQ(w.world->pnVis, 0);
}

TEST(QuickDrawRegion, StreamFormRoundTripsAndRejectsBadData)
{
    // An L: rows 0-4 span 0-20, rows 5-19 span 0-5.
    Rgn l{{0, 0, 5, 20}, {0, 0, 20, 5}};
    std::vector<UInt8> bytes = rgn_to_stream(l.h);
    // The words are big-endian. A row lists just the x positions where coverage changes from the
    // row above, ended by 0x7FFF: row 5 turns off 5-20 and leaves 0-5. Ten header bytes, three
    // 8-byte rows and a 2-byte end mark make 36.
    const std::vector<UInt8> want = {
        0x00, 0x24, 0, 0, 0, 0, 0, 20, 0, 20,            // size 36, box
        0, 0, 0, 0, 0, 20, 0x7F, 0xFF,                   // row 0: 0..20 on
        0, 5, 0, 5, 0, 20, 0x7F, 0xFF,                   // row 5: 5..20 off
        0, 20, 0, 0, 0, 5, 0x7F, 0xFF,                   // row 20: 0..5 off
        0x7F, 0xFF,
    };
    EXPECT_EQ(bytes, want);
    Rgn back;
    ASSERT_TRUE(rgn_from_stream(bytes.data(), Size(bytes.size()), back.h));
    EXPECT_TRUE(EqualRgn(back.h, l.h));

    // Rectangles are the bare header; regions with gaps and holes survive the trip.
    Rgn rect{{3, 4, 9, 12}};
    EXPECT_EQ(rgn_to_stream(rect.h).size(), 10u);
    // ring gets a hole and, past the empty rows 30-39, a separate piece, so its box alone cannot
    // describe it.
    Rgn ring, hole{{10, 10, 20, 20}}, far{{40, 0, 45, 3}};
    SetRectRgn(ring.h, 0, 0, 30, 30);
    DiffRgn(ring.h, hole.h, ring.h);
    UnionRgn(ring.h, far.h, ring.h);
    bytes = rgn_to_stream(ring.h);
    ASSERT_TRUE(rgn_from_stream(bytes.data(), Size(bytes.size()), back.h));
    EXPECT_TRUE(EqualRgn(back.h, ring.h));

    // The size and box take 10 bytes, more than the first entry supplies. In "odd x list" the row
    // has the single position 1; in "open at end" the span 1-3 is not turned off by a later row.
    struct {
        const char *name;
        std::vector<UInt8> bytes;
    } bad[] = {
        {"short header", {0, 10, 0, 0}},
        {"size beyond data", {0, 40, 0, 0, 0, 0, 0, 5, 0, 5}},
        {"odd x list", {0, 20, 0, 0, 0, 0, 0, 5, 0, 5, 0, 0, 0, 1, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF}},
        {"unterminated", {0, 16, 0, 0, 0, 0, 0, 5, 0, 5, 0, 0, 0, 1, 0, 3}},
        {"open at end", {0, 20, 0, 0, 0, 0, 0, 5, 0, 5, 0, 0, 0, 1, 0, 3, 0x7F, 0xFF, 0x7F, 0xFF}},
        {"rows backwards", {0, 36, 0, 0, 0, 0, 0, 5, 0, 5, 0, 4, 0, 1, 0, 3, 0x7F, 0xFF, 0, 2, 0, 1, 0, 3, 0x7F, 0xFF, 0x7F, 0xFF}},
    };
    for (auto &b : bad) {
        // Start from a non-empty region each time, so the empty check proves that a rejected
        // stream clears the target.
        SetRectRgn(back.h, 0, 0, 5, 5);
        EXPECT_FALSE(rgn_from_stream(b.bytes.data(), Size(b.bytes.size()), back.h)) << b.name;
        EXPECT_TRUE(EmptyRgn(back.h)) << b.name;
    }
}
