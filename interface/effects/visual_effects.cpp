// Sections: the random generator; the engine's state and copies; the drawer families; the
// engine; the entry points.
#include "interface/effects/visual_effects.h"

#include "shell/presentation/presentation_hooks.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/time.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// --- The random generator ---

constexpr SInt32 kRandomModulus = 2147483647; // 2^31 - 1
// State of the generator, to be kept between 1 and kRandomModulus - 1. A seed of 0 would turn into
// the modulus at the first draw and stay there.
SInt32 g_seed = 1;

// --- The engine's state and copies ---

struct Engine {
    // Both pointers are borrowed for one run: the caller keeps the world's pixels locked until the
    // run returns.
    GWorldPtr world = nullptr;
    GrafPtr port = nullptr;
    Rect source{}, destination{};
    // For most drawers step is a size in pixels, but push and dissolve read it as a number of
    // steps. It must be at least 1, because the drawers divide by it and advance their loops by
    // it. delay is in ticks, about a sixtieth of a second each.
    SInt16 step = 0, delay = 0, option = 0;
    void (*callback)() = nullptr;
    SInt16 width() const { return SInt16(destination.right - destination.left); }
    SInt16 height() const { return SInt16(destination.bottom - destination.top); }
};

// Shared by all drawers and filled by run_visual_effect, so there is one run at a time: a step
// callback that started another effect would leave this cleared for the outer run.
Engine g;

void wait_ticks(SInt32 ticks)
{
    if (ticks > 0) {
        UInt32 final_ticks = 0;
        Delay(UInt32(ticks), &final_ticks);
    }
}

// The wait comes first, so the callback runs when the step has already been on screen for its
// delay.
void end_step()
{
    wait_ticks(g.delay);
    if (g.callback)
        g.callback();
}

// CopyBits tints the picture with the port's colours unless they are black on white. They are set
// again before each copy, since a step callback may have drawn with others.
void prepare_copy()
{
    ForeColor(blackColor);
    BackColor(whiteColor);
}

// The part of the destination within it, from the same place of the source.
void copy_part(Rect part)
{
    // Drawers may pass strips and tiles that run over the edge or lie wholly outside. They are cut
    // here, and an empty rest copies nothing.
    if (!SectRect(&part, &g.destination, &part))
        return;
    // Taken after the cut, so both rectangles have the same size and nothing is scaled. With the
    // destination's left at 100 and the source's at 0, a part starting at 140 reads from 40.
    Rect from = part;
    OffsetRect(&from, SInt16(g.source.left - g.destination.left), SInt16(g.source.top - g.destination.top));
    prepare_copy();
    CopyBits(&g.world->portBits, &g.port->portBits, &from, &part, srcCopy, nullptr);
}

// The whole source onto the rectangle (scaled), or onto the whole destination through a mask.
void copy_scaled(const Rect &into, RgnHandle mask)
{
    // The mask is in the port's coordinates and limits only what is written; the mapping from the
    // source stays that of the full rectangles.
    prepare_copy();
    CopyBits(&g.world->portBits, &g.port->portBits, &g.source, &into, srcCopy, mask);
}

// Ends the drawers whose steps can leave pixels uncovered, and is the whole effect when a picture
// is too small for a single step.
void final_copy() { copy_scaled(g.destination, nullptr); }

// Regions of one step; false when memory is short.
struct Step_Region {
    // region collects the shapes of a step, while piece is scratch space that add, add_oval and
    // reveal overwrite. Both belong to this object, and ok must be checked before either is used.
    RgnHandle region = NewRgn();
    RgnHandle piece = NewRgn();
    ~Step_Region()
    {
        DisposeRgn(region);
        DisposeRgn(piece);
    }
    bool ok() const { return region && piece; }
    void clear() { SetEmptyRgn(region); }
    void add(const Rect &r)
    {
        RectRgn(piece, &r);
        UnionRgn(region, piece, region);
    }
    void add_oval(const Rect &r)
    {
        oval(r, piece);
        UnionRgn(region, piece, region);
    }
    static void oval(const Rect &r, RgnHandle into)
    {
        if (r.bottom - r.top <= 2 || r.right - r.left <= 2) {
            RectRgn(into, &r); // too small to have an outline inside
            return;
        }
        // While a region is open, the framing call is recorded instead of drawn, and CloseRgn
        // stores the enclosed area. The current port does the recording.
        OpenRgn();
        FrameOval(&r);
        CloseRgn(into);
    }
    // The step's shapes within the destination, copied: only their bounding box when the
    // picture is not scaled, so that a step costs what it reveals.
    void reveal()
    {
        // This overwrites piece, so a caller that keeps a shape there has to combine it with
        // region before calling reveal.
        RectRgn(piece, &g.destination);
        SectRgn(region, piece, region);
        // Copied out of the handle because the region's block can move in memory during the
        // Toolbox calls below.
        const Rect box = (**region).rgnBBox;
        if (EmptyRect(&box))
            return;
        // With differing sizes the whole source has to be mapped onto the whole destination to
        // keep the scale right, and the region then serves as the mask.
        const bool same_size = g.source.right - g.source.left == g.width() && g.source.bottom - g.source.top == g.height();
        if (!same_size) {
            copy_scaled(g.destination, region);
            return;
        }
        Rect from = box;
        OffsetRect(&from, SInt16(g.source.left - g.destination.left), SInt16(g.source.top - g.destination.top));
        prepare_copy();
        CopyBits(&g.world->portBits, &g.port->portBits, &from, &box, srcCopy, region);
    }
};

// A half of 0 gives an empty rectangle. The centre is rounded down: a height of 101 puts it 50
// below the top.
Rect centred_square(SInt16 half)
{
    const SInt16 cv = SInt16(g.destination.top + g.height() / 2), ch = SInt16(g.destination.left + g.width() / 2);
    return Rect{SInt16(cv - half), SInt16(ch - half), SInt16(cv + half), SInt16(ch + half)};
}

// Used as a radius that reaches past the corners: half the diagonal of a square is about 0.71 of
// its side. For 400 by 400 the corners are 283 from the centre and this gives 300.
SInt16 three_quarters_of_larger() { return SInt16(std::max(g.width(), g.height()) * 3 / 4); }

// --- The drawer families ---

// 1: strips from the edge named by the direction (1 left, 2 top, 3 right, 4 bottom).
SInt16 wipe()
{
    const bool across = g.option == 1 || g.option == 3;
    const int extent = across ? g.width() : g.height();
    const int strips = extent / g.step;
    const Rect &d = g.destination;
    // from is the distance already covered from the starting edge, so the loop below is the same
    // for all four directions.
    auto strip = [&](int from, int thick) {
        switch (g.option) {
        case 1: return Rect{d.top, SInt16(d.left + from), d.bottom, SInt16(d.left + from + thick)};
        case 3: return Rect{d.top, SInt16(d.right - from - thick), d.bottom, SInt16(d.right - from)};
        case 2: return Rect{SInt16(d.top + from), d.left, SInt16(d.top + from + thick), d.right};
        default: return Rect{SInt16(d.bottom - from - thick), d.left, SInt16(d.bottom - from), d.right};
        }
    };
    for (int i = 0; i < strips; ++i) {
        copy_part(strip(i * g.step, g.step));
        end_step();
    }
    // The last strip keeps its full thickness and is laid against the far edge, overlapping the
    // one before. An extent of 50 with step 20 gives strips at 0 and 20, then one at 30. An extent
    // below the step gives one strip of the whole extent.
    if (extent % g.step != 0) {
        copy_part(strip(std::max(0, extent - g.step), std::min<int>(g.step, extent)));
        end_step();
    }
    return noErr;
}

// 2: slats of pitch `step`, each opened i pixels from its edge, i = 2, 4, ... step.
SInt16 blinds()
{
    Step_Region r;
    if (!r.ok())
        return memFullErr;
    const Rect &d = g.destination;
    // Options 1 and 3 open horizontal slats from their top or bottom edge, the others open
    // vertical slats from the left or right.
    const bool rows = g.option == 1 || g.option == 3;
    const int extent = rows ? g.height() : g.width();
    // Each pass builds the slats again at their new width, including what is already visible. The
    // pitch has to be even for the last pass to open them fully: 14 gives seven passes, from 2 to
    // 14.
    for (int i = 2; i <= g.step; i += 2) {
        r.clear();
        for (int p = 0; p < extent; p += g.step) {
            switch (g.option) {
            case 1: r.add(Rect{SInt16(d.top + p), d.left, SInt16(d.top + p + i), d.right}); break;
            case 3: r.add(Rect{SInt16(d.top + p + g.step - i), d.left, SInt16(d.top + p + g.step), d.right}); break;
            case 2: r.add(Rect{d.top, SInt16(d.left + p), d.bottom, SInt16(d.left + p + i)}); break;
            default: r.add(Rect{d.top, SInt16(d.left + p + g.step - i), d.bottom, SInt16(d.left + p + g.step)}); break;
            }
        }
        r.reveal();
        end_step();
    }
    return noErr;
}

// 3: the picture comes out of the horizontal centre line, its halves scrolled apart.
SInt16 split()
{
    // ScrollRect reports the area it vacated here. The result is not used, since the strips copied
    // right after each scroll fill that area.
    RgnHandle uncovered = NewRgn();
    if (!uncovered)
        return memFullErr;
    const Rect &d = g.destination, &s = g.source;
    const SInt16 centre = SInt16(d.top + g.height() / 2);
    // The last strips are left to the final copy: a height of 200 with step 20 gives 4 steps,
    // which bring in 80 of the 100 rows of each half. A height under four steps skips the loop.
    const int steps = (g.height() / 2) / g.step - 1;
    const Rect upper{d.top, d.left, centre, d.right}, lower{centre, d.left, d.bottom, d.right};
    for (int k = 1; k <= steps; ++k) {
        ScrollRect(&upper, 0, SInt16(-g.step), uncovered);
        ScrollRect(&lower, 0, g.step, uncovered);
        // The outer edges of the picture come first, since later scrolls carry them outward: strip
        // 1 is the source's top rows, and strip 2 enters beneath it once strip 1 has moved up.
        const Rect top_from{SInt16(s.top + (k - 1) * g.step), s.left, SInt16(s.top + k * g.step), s.right};
        const Rect top_to{SInt16(centre - g.step), d.left, centre, d.right};
        const Rect bottom_from{SInt16(s.bottom - k * g.step), s.left, SInt16(s.bottom - (k - 1) * g.step), s.right};
        const Rect bottom_to{centre, d.left, SInt16(centre + g.step), d.right};
        prepare_copy();
        CopyBits(&g.world->portBits, &g.port->portBits, &top_from, &top_to, srcCopy, nullptr);
        CopyBits(&g.world->portBits, &g.port->portBits, &bottom_from, &bottom_to, srcCopy, nullptr);
        end_step();
    }
    DisposeRgn(uncovered);
    final_copy();
    return noErr;
}

// 4: square tiles, row by row, each row's tiles in random order.
SInt16 random_tiles()
{
    int tile = g.step;
    int columns = g.width() / tile + 2, rows = g.height() / tile + 2;
    // At most 29 tiles a side. A width of 2000 with tile 64 would need 33 columns, so the tile
    // grows to 71 and 29 columns cover 2059 pixels. The rows are counted again for the new tile.
    if (columns > 29) {
        columns = 29;
        tile = std::max(1, g.width() / 28);
        rows = g.height() / tile + 2;
    }
    // The tile can only grow or stay equal here, so the recomputed columns do not exceed the limit
    // again.
    if (rows > 29) {
        rows = 29;
        tile = std::max(1, g.height() / 28);
        columns = g.width() / tile + 2;
    }
    // Seeding with the column count makes the order repeat exactly for the same picture size.
    effect_random_seed(columns);
    std::vector<bool> used(size_t(columns), false);
    const Rect &d = g.destination;
    for (int row = 0; row < rows; ++row) {
        std::fill(used.begin(), used.end(), false);
        // There is one pass more than there are columns, so a row also copies at least one tile a
        // second time.
        for (int t = 0; t <= columns; ++t) {
            int column = 0;
            // The number of draws is bounded because a full row has no free column left to find.
            // After 71 misses the last column drawn is taken although it is used.
            for (int draw = 0; draw < 71; ++draw) {
                column = effect_random_below(columns);
                if (!used[size_t(column)])
                    break;
            }
            used[size_t(column)] = true;
            copy_part(Rect{SInt16(d.top + row * tile), SInt16(d.left + column * tile), SInt16(d.top + (row + 1) * tile),
                           SInt16(d.left + (column + 1) * tile)});
            // Half the delay for each tile: a delay of 2 waits one tick.
            wait_ticks(g.delay / 2);
            if (g.callback)
                g.callback();
        }
    }
    final_copy(); // a tile every draw missed would stay hidden otherwise
    return noErr;
}

// 5: 4 x 4 cells in the order of a maximal-length shift register.
constexpr std::array<UInt32, 31> kDissolveMasks = {
    0x3,       0x6,       0xC,       0x14,      0x30,      0x60,      0xB8,      0x110,
    0x240,     0x500,     0xCA0,     0x1B00,    0x3500,    0x6000,    0xB400,    0x12000,
    0x20400,   0x72000,   0x90000,   0x140000,  0x300000,  0x400000,  0xD80000,  0x1200000,
    0x3880000, 0x7200000, 0x9000000, 0x14000000, 0x32800000, 0x48000000, 0xA3000000};

// The smallest power of two that is not below n: 640 gives 1024, 512 stays 512, and 0 or less
// gives 1.
UInt32 raised_to_power_of_two(int n)
{
    UInt32 p = 1;
    while (p < UInt32(std::max(n, 1)))
        p <<= 1;
    return p;
}

SInt16 dissolve()
{
    // Rounding up makes the number of cells a power of two, as the register's period requires. For
    // 640 by 480 this is 1024 by 512: 32768 cells, 256 in a row, and a 15-bit register.
    const UInt32 width = raised_to_power_of_two(g.width()), height = raised_to_power_of_two(g.height());
    const UInt32 cells = UInt32((uint64_t(width) * height) / 16);
    const UInt32 per_row = width / 4;
    int bits = 0;
    while (bits < 32 && (uint64_t(1) << (bits + 1)) <= cells)
        ++bits;
    // Fewer than four cells leave no register to run, and the call fails before drawing anything.
    if (bits < 2 || bits > 32 || per_row == 0)
        return paramErr;
    const UInt32 mask = kDissolveMasks[size_t(bits - 2)];
    const Rect &d = g.destination;
    // Cells are numbered row by row over the rounded-up area: with 256 in a row, 300 is row 1,
    // column 44. Cells beyond the real picture are skipped but still count towards a step.
    auto copy_cell = [&](UInt32 value) {
        const SInt16 h = SInt16(d.left + SInt32(value % per_row) * 4), v = SInt16(d.top + SInt32(value / per_row) * 4);
        if (h < d.right && v < d.bottom)
            copy_part(Rect{v, h, SInt16(v + 4), SInt16(h + 4)});
    };
    // It must not start at 0, which would stay 0 for good. From 1 it passes through each value
    // from 1 to cells - 1 once.
    UInt32 reg = 1;
    UInt32 left = cells - 1;
    // Here step is the number of steps: 32768 cells with step 20 give 1639 cells each time and 20
    // steps. Adding 1 keeps the count above zero when there are fewer cells than steps.
    const UInt32 per_step = cells / UInt32(g.step) + 1;
    while (left > 0) {
        // The minimum keeps left, which is unsigned, from wrapping below zero in the last step.
        for (UInt32 n = std::min(per_step, left); n > 0; --n, --left) {
            copy_cell(reg);
            const bool out = (reg & 1) != 0;
            // One move of the register: shift right, and when a 1 drops out, flip the bits of the
            // mask.
            reg >>= 1;
            if (out)
                reg ^= mask;
        }
        end_step();
    }
    copy_cell(0); // the register never gives 0
    return noErr;
}

// 6: the whole picture scaled into a band that grows from the centre line.
SInt16 stretch()
{
    const Rect &d = g.destination;
    const SInt16 centre = SInt16(d.top + g.height() / 2);
    // Rounded up so that the band reaches both edges: a height of 480 with step 20 gives 13 steps,
    // 260 pixels each way where 240 are needed. The band is held within the destination.
    const int steps = (g.height() / g.step) / 2 + 1;
    for (int k = 1; k <= steps; ++k) {
        Rect band{SInt16(std::max<int>(d.top, centre - k * g.step)), d.left,
                  SInt16(std::min<int>(d.bottom, centre + k * g.step)), d.right};
        if (band.bottom > band.top)
            copy_scaled(band, nullptr);
        end_step();
    }
    final_copy();
    return noErr;
}

// 7: cells of one parity, then the others.
SInt16 checkerboard()
{
    const Rect &d = g.destination;
    // The extra row and column cover a remainder. For an exact multiple they lie outside and copy
    // nothing, but still take their callbacks and waits.
    const int rows = g.height() / g.step + 1, columns = g.width() / g.step + 1;
    for (int pass = 0; pass < 2; ++pass) {
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                // The first pass keeps cells whose row and column are both even or both odd, the
                // second pass the rest.
                if (((row % 2) == (column % 2)) != (pass == 0))
                    continue;
                copy_part(Rect{SInt16(d.top + row * g.step), SInt16(d.left + column * g.step),
                               SInt16(d.top + (row + 1) * g.step), SInt16(d.left + (column + 1) * g.step)});
                if (g.callback)
                    g.callback();
            }
            wait_ticks(g.delay);
        }
    }
    return noErr;
}

// 8 and 15: an oval or a rectangle growing from the centre.
SInt16 open_from_centre(bool oval)
{
    Step_Region r;
    if (!r.ok())
        return memFullErr;
    const SInt16 limit = three_quarters_of_larger();
    SInt16 half = 0;
    // The test follows the drawing, so one shape beyond the limit is shown: a limit of 300 with
    // step 20 ends at 320.
    do {
        half = SInt16(half + g.step);
        r.clear();
        if (oval)
            r.add_oval(centred_square(half));
        else
            r.add(centred_square(half));
        r.reveal();
        end_step();
    } while (half <= limit);
    final_copy();
    return noErr;
}

// 9: everything outside an oval that shrinks to the centre.
SInt16 iris_close()
{
    Step_Region r;
    if (!r.ok())
        return memFullErr;
    // The first holes may cover the whole picture, and reveal then copies nothing. At 640 by 480
    // the radius starts at 480 while the corners are 400 away.
    for (int half = three_quarters_of_larger(); half >= 0; half -= g.step) {
        RectRgn(r.region, &g.destination);
        Step_Region::oval(centred_square(SInt16(half)), r.piece);
        // Must come before reveal, which reuses piece.
        DiffRgn(r.region, r.piece, r.region);
        r.reveal();
        end_step();
    }
    // The last hole can still have a radius of up to step - 1, which this fills.
    final_copy();
    return noErr;
}

// 11: even columns revealed downward, odd ones upward, `option` rows a step.
SInt16 interleaved_columns()
{
    Step_Region r;
    if (!r.ok())
        return memFullErr;
    const Rect &d = g.destination;
    const int rows = g.option < 1 ? 10 : g.option;
    // Two steps more than the full strips, so a remainder is covered: 480 rows at 10 a step make
    // 50 steps, the last two of which fall outside and only wait.
    const int steps = g.height() / rows + 2;
    for (int k = 0; k < steps; ++k) {
        // Only the new strips are copied in a step. Without clearing, the region would grow and
        // earlier strips would be copied again.
        r.clear();
        for (int column = 0; d.left + column * g.step < d.right; ++column) {
            const SInt16 left = SInt16(d.left + column * g.step), right = SInt16(left + g.step);
            if (column % 2 == 0)
                r.add(Rect{SInt16(d.top + k * rows), left, SInt16(d.top + (k + 1) * rows), right});
            else
                r.add(Rect{SInt16(d.bottom - (k + 1) * rows), left, SInt16(d.bottom - k * rows), right});
        }
        r.reveal();
        end_step();
    }
    return noErr;
}

// 12: blocks row by row, the rows alternating in direction.
SInt16 snake()
{
    const Rect &d = g.destination;
    const int rows = g.height() / g.step + 1, columns = g.width() / g.step + 1;
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < columns; ++i) {
            // With 5 columns, row 1 runs 4, 3, 2, 1, 0. The delay is taken after each block, the
            // callback after each row.
            const int column = row % 2 == 0 ? i : columns - 1 - i;
            copy_part(Rect{SInt16(d.top + row * g.step), SInt16(d.left + column * g.step),
                           SInt16(d.top + (row + 1) * g.step), SInt16(d.left + (column + 1) * g.step)});
            wait_ticks(g.delay);
        }
        if (g.callback)
            g.callback();
    }
    return noErr;
}

// 13: two strips from the sides to the middle (option 0) or from the middle outward (1).
SInt16 doors()
{
    const Rect &d = g.destination;
    // One step more than half the width needs, so the strips meet: 640 with step 20 gives 17
    // steps, 340 pixels from each side. Where they overlap, the same pixels are copied twice.
    const int steps = (g.width() / g.step) / 2 + 1;
    const SInt16 middle = SInt16(d.left + g.width() / 2);
    for (int k = 0; k < steps; ++k) {
        if (g.option == 0) {
            copy_part(Rect{d.top, SInt16(d.left + k * g.step), d.bottom, SInt16(d.left + (k + 1) * g.step)});
            copy_part(Rect{d.top, SInt16(d.right - (k + 1) * g.step), d.bottom, SInt16(d.right - k * g.step)});
        } else {
            copy_part(Rect{d.top, SInt16(middle - (k + 1) * g.step), d.bottom, SInt16(middle - k * g.step)});
            copy_part(Rect{d.top, SInt16(middle + k * g.step), d.bottom, SInt16(middle + (k + 1) * g.step)});
        }
        end_step();
    }
    return noErr;
}

// 14: a frame closing in from the edges.
SInt16 box_in()
{
    Step_Region r;
    if (!r.ok())
        return memFullErr;
    // Counted by the shorter side, whose middle is reached first, with steps to spare: 480 with
    // step 20 gives 14, while 12 insets already close the frame.
    const int steps = std::min(g.width() / g.step + 1, g.height() / g.step + 1) / 2 + 2;
    Rect inner = g.destination;
    for (int k = 0; k < steps; ++k) {
        // An inset past the middle leaves an empty rectangle, so the hole vanishes and the whole
        // picture is revealed.
        InsetRect(&inner, g.step, g.step);
        RectRgn(r.region, &g.destination);
        RectRgn(r.piece, &inner);
        DiffRgn(r.region, r.piece, r.region);
        r.reveal();
        end_step();
    }
    final_copy();
    return noErr;
}

// 16: a horizontal and a vertical band through the centre, widening.
SInt16 cross()
{
    Step_Region r;
    if (!r.ok())
        return memFullErr;
    const Rect &d = g.destination;
    const SInt16 cv = SInt16(d.top + g.height() / 2), ch = SInt16(d.left + g.width() / 2);
    // Counted by the longer side, so each band grows to the full picture and no final copy is
    // needed: 640 with step 20 gives 17 steps, 340 pixels each way.
    const int steps = std::max(g.width(), g.height()) / g.step / 2 + 1;
    for (int k = 1; k <= steps; ++k) {
        r.clear();
        r.add(Rect{SInt16(cv - k * g.step), d.left, SInt16(cv + k * g.step), d.right});
        r.add(Rect{d.top, SInt16(ch - k * g.step), d.bottom, SInt16(ch + k * g.step)});
        r.reveal();
        end_step();
    }
    return noErr;
}

// 17: 410 round spots drawn at random (they may repeat) on a 16-column grid.
SInt16 random_spots()
{
    Step_Region r;
    if (!r.ok())
        return memFullErr;
    const Rect &d = g.destination;
    // The diameter is twice the pitch, so neighbouring spots overlap and leave no gaps between
    // them. A width of 640 gives a pitch of 42 and a diameter of 84.
    const int pitch = g.width() / 16 + 2, diameter = 2 * (g.width() / 16) + 4;
    // A fixed seed, so the spots come in the same order each time.
    effect_random_seed(410);
    for (int k = 0; k < 410; ++k) {
        const int draw = effect_random_below(410);
        // Rows run from -1 to 24. Row -1 starts one pitch above the picture and shows only its
        // lower half; spots below the bottom edge draw nothing but still count as a step.
        const int column = draw % 16, row = draw / 16 - 1;
        const SInt16 top = SInt16(d.top + row * pitch), left = SInt16(d.left + column * pitch);
        r.clear();
        r.add_oval(Rect{top, left, SInt16(top + diameter), SInt16(left + diameter)});
        r.reveal();
        end_step();
    }
    final_copy();
    return noErr;
}

// 19: pass i reveals pixel column i and row i of every 40-pixel band.
SInt16 grid_lines()
{
    const Rect &d = g.destination;
    // The band is fixed at 40 pixels and the engine's step is not used. After pass 39 each column
    // has been copied once, and each row as well.
    for (int i = 0; i < 40; ++i) {
        for (int x = d.left + i; x < d.right; x += 40)
            copy_part(Rect{d.top, SInt16(x), d.bottom, SInt16(x + 1)});
        for (int y = d.top + i; y < d.bottom; y += 40)
            copy_part(Rect{SInt16(y), d.left, SInt16(y + 1), d.right});
        end_step();
    }
    return noErr;
}

// 20: the old picture pushed out by the new one (1 from the right, 2 left, 3 bottom, 4 top).
SInt16 push()
{
    RgnHandle uncovered = NewRgn();
    if (!uncovered)
        return memFullErr;
    const Rect &d = g.destination, &s = g.source;
    const bool across = g.option == 1 || g.option == 2;
    // The distance moved in each step, as step is a count here: 640 pixels in 20 steps move 32 at
    // a time. An extent smaller than step gives 0, and only the final copy draws.
    const int size = (across ? g.width() : g.height()) / g.step;
    for (int k = 1; size > 0 && k <= g.step; ++k) {
        // How much of the new picture is visible after step k. That whole part is copied again,
        // not just the newly opened strip.
        const int in = k * size;
        Rect from = s, to = d;
        switch (g.option) {
        case 1:
            ScrollRect(&d, SInt16(-size), 0, uncovered);
            from.right = SInt16(s.left + in);
            to.left = SInt16(d.right - in);
            break;
        case 2:
            ScrollRect(&d, SInt16(size), 0, uncovered);
            from.left = SInt16(s.right - in);
            to.right = SInt16(d.left + in);
            break;
        case 3:
            ScrollRect(&d, 0, SInt16(-size), uncovered);
            from.bottom = SInt16(s.top + in);
            to.top = SInt16(d.bottom - in);
            break;
        default:
            ScrollRect(&d, 0, SInt16(size), uncovered);
            from.top = SInt16(s.bottom - in);
            to.bottom = SInt16(d.top + in);
            break;
        }
        prepare_copy();
        CopyBits(&g.world->portBits, &g.port->portBits, &from, &to, srcCopy, nullptr);
        end_step();
    }
    // The final copy also brings in what the division left over: of 650 pixels, 20 steps of 32
    // show 640.
    DisposeRgn(uncovered);
    final_copy();
    return noErr;
}

// Expects g to be filled in. The result is noErr, or the error of a drawer that could not start.
SInt16 run_family(SInt16 family)
{
    switch (family) {
    case 1: return wipe();
    case 2: return blinds();
    case 3: return split();
    case 4: return random_tiles();
    case 5: return dissolve();
    case 6: return stretch();
    case 7: return checkerboard();
    case 8: return open_from_centre(true);
    case 9: return iris_close();
    case 11: return interleaved_columns();
    case 12: return snake();
    case 13: return doors();
    case 14: return box_in();
    case 15: return open_from_centre(false);
    case 16: return cross();
    case 17: return random_spots();
    case 19: return grid_lines();
    case 20: return push();
    default: // the sector families have no effect number: the picture is shown at once
        final_copy();
        return noErr;
    }
}

// --- The entry points ---

struct Family_Entry {
    // A step of 0 makes run_visual_effect choose its own default.
    SInt16 step, delay, option;
};
// Index: family 1..20 (10 and 18 have no entry point; their zeros give the defaults).
constexpr Family_Entry kFamilies[21] = {
    {0, 0, 0},   {20, 1, 0},  {14, 1, 0}, {20, 1, 0}, {64, 2, 0}, {20, 0, 0}, {20, 1, 0},
    {28, 1, 0},  {20, 0, 0},  {20, 0, 0}, {0, 0, 0},  {16, 1, 10}, {64, 1, 0}, {20, 1, 0},
    {20, 1, 0},  {20, 1, 0},  {20, 1, 0}, {20, 0, 0}, {0, 0, 0},  {20, 0, 0}, {20, 1, 0}};

// The option reaches only the families that show_effect_family lets the caller steer; for the
// others the one in kFamilies counts.
struct Effect_Entry {
    SInt16 family, option;
};
// Indexed by effect number, so the order must not change. Several numbers may share a family: 6,
// 7, 15 and 22 all open an oval.
constexpr Effect_Entry kEffects[kLastEffectNumber + 1] = {
    {0, 0},  {13, 0}, {13, 1}, {17, 0}, {4, 0},  {7, 0},  {8, 0},  {8, 0},  {16, 0}, {19, 0}, {5, 0},
    {3, 0},  {14, 0}, {15, 0}, {9, 0},  {8, 0},  {11, 0}, {20, 3}, {20, 2}, {20, 1}, {20, 4}, {12, 0},
    {8, 0},  {6, 0},  {2, 3},  {2, 2},  {2, 4},  {2, 1},  {1, 4},  {1, 1},  {1, 3},  {1, 2}};

} // namespace

// --- The random generator ---

void effect_random_seed(SInt32 seed) { g_seed = seed; }

SInt32 effect_random_next()
{
    // Schrage's method: multiplies the seed by 16807 modulo 2^31 - 1 without leaving 32 bits.
    // Splitting by 127773 keeps both products in range, and a result of 0 or less is lifted by the
    // modulus. A seed of 410 gives 6890870.
    const SInt32 hi = g_seed / 127773, lo = g_seed % 127773;
    SInt32 next = 16807 * lo - 2836 * hi;
    if (next <= 0)
        next += kRandomModulus;
    g_seed = next;
    return next;
}

SInt32 effect_random_below(SInt32 range)
{
    if (range <= 0)
        return 0;
    // Scales the draw to 0 up to range - 1: 6890870 with range 410 gives 1.3, so 1. The minimum
    // below catches a quotient that reaches 1.
    const SInt32 value = SInt32(double(effect_random_next()) * (1.0 / double(kRandomModulus)) * range);
    return std::min(value, range - 1);
}

// --- The engine ---

SInt16 run_visual_effect(const Effect_Request &request)
{
    if (request.family == 0)
        return memFullErr;
    if (!request.source || !request.source_rect || !request.destination_rect || EmptyRect(request.source_rect) ||
        EmptyRect(request.destination_rect))
        return paramErr;
    // An unknown family counts as done without drawing, so a caller sees success.
    if (request.family < 0 || request.family > 20)
        return noErr;
    GrafPtr port = nullptr;
    GetPort(&port);
    if (!port || !port->portPixMap)
        return paramErr;
    g = Engine{};
    g.world = request.source;
    g.port = port;
    g.source = *request.source_rect;
    g.destination = *request.destination_rect;
    g.step = request.step;
    // Prevents a step of 0 or less from reaching the drawers, where it would divide by zero or
    // loop without end.
    if (g.step < 1)
        g.step = request.family == 3 ? 5 : request.family == 10 ? 4 : 10;
    g.delay = request.delay;
    g.option = request.option;
    g.callback = request.step_callback;
    // Hidden so that the cursor is not in the way of the copies and scrolls. The drawers report
    // errors by returning, so the matching ShowCursor is reached after a failure too.
    HideCursor();
    const SInt16 result = run_family(request.family);
    ShowCursor();
    g = Engine{};
    return result;
}

// No check of the drawing system's version is made here or in the engine: every port of this
// program draws in 32-bit colour.
bool show_effect_family(SInt16 family, GWorldPtr world, const Rect *rect, SInt16 option)
{
    GrafPtr port = nullptr;
    GetPort(&port);
    if (!port)
        return false;
    // The given rectangle comes first, then the world's, then the port's. It serves as both source
    // and destination below, so nothing is scaled.
    Rect r = rect ? *rect : world ? world->portRect : port->portRect;
    GWorldPtr temporary = nullptr;
    if (!world) {
        const Rect bounds = port->portRect;
        if (NewGWorld(&temporary, 0, &bounds, nullptr, nullptr, 0) != noErr || !temporary)
            return false;
        CGrafPtr saved_world;
        GDHandle saved_device;
        // The caller's port must be current again after the painting, since run_visual_effect
        // draws into whichever port is current.
        GetGWorld(&saved_world, &saved_device);
        SetGWorld(temporary, nullptr);
        PaintRect(&bounds); // the default pen is black: the effect darkens the port
        SetGWorld(saved_world, saved_device);
        world = temporary;
    }
    PixMapHandle pixels = GetGWorldPixMap(world);
    bool ran = false;
    // The pixels must stay in place while CopyBits reads them. If they cannot be locked, nothing
    // is drawn and the result is false.
    if (LockPixels(pixels)) {
        ForeColor(blackColor);
        BackColor(whiteColor);
        const bool known = family >= 1 && family <= 20;
        const Family_Entry entry = known ? kFamilies[family] : Family_Entry{0, 0, 0};
        Effect_Request request;
        request.family = family;
        request.source = world;
        request.source_rect = &r;
        request.destination_rect = &r;
        request.step = entry.step;
        request.delay = entry.delay;
        // Only wipe, blinds, doors and push take the caller's option. Family 11 reads its option
        // as rows per step, so it keeps the 10 from the table.
        request.option = family == 1 || family == 2 || family == 13 || family == 20 ? option : entry.option;
        ran = run_visual_effect(request) == noErr;
        UnlockPixels(pixels);
    }
    // Still null when the caller supplied a world, which therefore remains the caller's to dispose
    // of.
    DisposeGWorld(temporary);
    return ran;
}

bool show_visual_effect(SInt16 effect, GWorldPtr world, const Rect *rect)
{
    // A number outside the range means no transition, which is reported as success.
    if (effect < kFirstEffectNumber || effect > kLastEffectNumber)
        return true;
    return show_effect_family(kEffects[effect].family, world, rect, kEffects[effect].option);
}

// Puts the engine behind the presentation's transition hook, which has to happen before a
// transition is requested through it.
void install_visual_effects() { presentation_support_hooks().transition_effect = show_visual_effect; }
