/*
 * Keeps regions as lists of horizontal bands in a resizable block and does set algebra, insetting,
 * hit tests, outline recording and stream conversion on them. A band is top, bottom, a count n and
 * n rising x values that pair up into [left, right) spans; bands run downwards without
 * overlapping. Operations that change a region copy its bands out with load, work on vectors,
 * mostly through combine and Rgn_Builder, and write back through store, which also derives the
 * bounding box. Queries read the block directly. Recording keeps its state in the current port
 * between OpenRgn and CloseRgn.
 */
#include "toolbox/quickdraw/region.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "toolbox/memory.h"
#include "toolbox/quickdraw/port.h"

namespace {

constexpr int kHeader = int(sizeof(Region));
constexpr int kMinCoord = -32767, kMaxCoord = 32767;

SInt16 clamp_coord(long v)
{
    return SInt16(std::clamp(v, long(kMinCoord), long(kMaxCoord)));
}

const SInt16 *rgn_data(RgnHandle rgn)
{
    return reinterpret_cast<const SInt16 *>(reinterpret_cast<const char *>(*rgn) + kHeader);
}

// rgnSize counts bytes, header included, so the rest is halved to give the number of 16-bit
// values.
int rgn_data_count(RgnHandle rgn)
{
    return ((**rgn).rgnSize - kHeader) / 2;
}

// Stores band data into the region's block and sets its size and bounding box.
void store(RgnHandle rgn, const std::vector<SInt16> &data)
{
    if (!rgn)
        return;
    Size bytes = Size(kHeader) + Size(data.size()) * 2;
    // Resizing can move the block, so pointers got earlier from rgn_data are stale after this; the
    // code below goes through the handle again.
    SetHandleSize(reinterpret_cast<Handle>(rgn), bytes);
    if (MemError() != noErr) {
        // Keep the block consistent: an empty region when the data does not fit.
        (**rgn).rgnSize = kHeader;
        (**rgn).rgnBBox = Rect{0, 0, 0, 0};
        return;
    }
    // Bands are sorted, so the first gives the top and the last the bottom. Left and right need
    // every band, but just its first and last x, as the values rise within a band.
    Rect box{0, 0, 0, 0};
    bool first = true;
    for (size_t i = 0; i < data.size();) {
        SInt16 top = data[i], bottom = data[i + 1], n = data[i + 2];
        const SInt16 *xs = &data[i + 3];
        if (first) {
            box = Rect{top, xs[0], bottom, xs[n - 1]};
            first = false;
        } else {
            box.bottom = bottom;
            box.left = std::min(box.left, xs[0]);
            box.right = std::max(box.right, xs[n - 1]);
        }
        i += 3 + size_t(n);
    }
    (**rgn).rgnSize = SInt32(bytes);
    (**rgn).rgnBBox = box;
    if (!data.empty())
        std::memcpy(reinterpret_cast<char *>(*rgn) + kHeader, data.data(), data.size() * 2);
}

// Returns a copy, which stays valid when the region is resized. This is what lets a destination
// also be one of the sources. A null region loads as no bands.
std::vector<SInt16> load(RgnHandle rgn)
{
    if (!rgn || !*rgn)
        return {};
    const SInt16 *p = rgn_data(rgn);
    return std::vector<SInt16>(p, p + rgn_data_count(rgn));
}

// Merges two sorted span lists under a boolean operation of (in a, in b).
template <typename Op>
void merge_spans(const SInt16 *xa, int na, const SInt16 *xb, int nb, Op op, std::vector<SInt16> &out)
{
    // Each x flips whether the walk is inside that list, and an x is written when the answer of op
    // flips. For xor, [0,10) and [5,15) give 0 5 10 15. op(false, false) must be false, or the
    // output would not close. out is cleared first, so it must not be the storage of either input.
    out.clear();
    int ia = 0, ib = 0;
    bool in_a = false, in_b = false, inside = false;
    while (ia < na || ib < nb) {
        // 1 << 20 lies beyond any 16-bit x, so a list that has run out cannot supply the minimum.
        int x = std::min(ia < na ? int(xa[ia]) : 1 << 20, ib < nb ? int(xb[ib]) : 1 << 20);
        // Both lists take all their edges at x before op is asked. Touching spans therefore join:
        // the union of [0,5) and [5,10) has no edge at 5 and gives 0 10.
        while (ia < na && xa[ia] == x) {
            in_a = !in_a;
            ++ia;
        }
        while (ib < nb && xb[ib] == x) {
            in_b = !in_b;
            ++ib;
        }
        bool now = op(in_a, in_b);
        if (now != inside) {
            out.push_back(SInt16(x));
            inside = now;
        }
    }
}

// A read position in band data. It borrows the vector's storage, so the vector must outlive it and
// stay unchanged.
struct Band_Cursor {
    const SInt16 *p;
    const SInt16 *end;
    SInt16 top() const { return p[0]; }
    SInt16 bottom() const { return p[1]; }
    int n() const { return p[2]; }
    const SInt16 *xs() const { return p + 3; }
    bool done() const { return p >= end; }
    void next() { p += 3 + p[2]; }
};

Band_Cursor cursor(const std::vector<SInt16> &d)
{
    return Band_Cursor{d.data(), d.data() + d.size()};
}

template <typename Op>
std::vector<SInt16> combine(const std::vector<SInt16> &a, const std::vector<SInt16> &b, Op op)
{
    // Cuts the plane at each band edge of either input, so that within one strip neither input
    // changes. Bands 0 .. 10 and 5 .. 15 give the strips 0 .. 5, 5 .. 10 and 10 .. 15.
    std::vector<int> ys;
    for (Band_Cursor c = cursor(a); !c.done(); c.next()) {
        ys.push_back(c.top());
        ys.push_back(c.bottom());
    }
    for (Band_Cursor c = cursor(b); !c.done(); c.next()) {
        ys.push_back(c.top());
        ys.push_back(c.bottom());
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    Rgn_Builder builder;
    std::vector<SInt16> spans;
    Band_Cursor ca = cursor(a), cb = cursor(b);
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        int y0 = ys[i], y1 = ys[i + 1];
        // Strips go downwards, so bands that end at or above this one are finished with and the
        // cursors need not go back.
        while (!ca.done() && ca.bottom() <= y0)
            ca.next();
        while (!cb.done() && cb.bottom() <= y0)
            cb.next();
        // The current band may start lower down, in which case this input has a gap here and takes
        // part with no spans. Otherwise it covers the whole strip, since its bottom is also a cut.
        bool has_a = !ca.done() && ca.top() <= y0;
        bool has_b = !cb.done() && cb.top() <= y0;
        merge_spans(has_a ? ca.xs() : nullptr, has_a ? ca.n() : 0, has_b ? cb.xs() : nullptr,
                    has_b ? cb.n() : 0, op, spans);
        // The builder drops empty strips and rejoins strips that came out alike, undoing needless
        // cuts.
        rgn_builder_add(builder, y0, y1, spans.data(), int(spans.size()));
    }
    return builder.data;
}

std::vector<SInt16> offset_data(std::vector<SInt16> d, int dh, int dv)
{
    for (size_t i = 0; i < d.size();) {
        int n = d[i + 2];
        d[i] = clamp_coord(long(d[i]) + dv);
        d[i + 1] = clamp_coord(long(d[i + 1]) + dv);
        for (int k = 0; k < n; ++k)
            d[i + 3 + k] = clamp_coord(long(d[i + 3 + k]) + dh);
        i += 3 + size_t(n);
    }
    return d;
}

// Rows y where every row y .. y+n-1 is in the region (or, growing, any of them).
std::vector<SInt16> sweep_rows(const std::vector<SInt16> &d, int n, bool grow)
{
    auto op = [grow](bool a, bool b) { return grow ? (a || b) : (a && b); };
    if (n <= 1)
        return d;
    // Doubles up instead of testing n rows one by one. Moving the half result up by n / 2 puts row
    // y + n / 2 at row y, so combining the two covers twice as many rows. For n = 5 the half
    // covers 2 rows, the pair 4, and the odd step adds row y + 4 from the original.
    std::vector<SInt16> half = sweep_rows(d, n / 2, grow);
    std::vector<SInt16> r = combine(half, offset_data(half, 0, -(n / 2)), op);
    if (n % 2)
        r = combine(r, offset_data(d, 0, -(n - 1)), op);
    return r;
}

std::vector<SInt16> inset_horizontal(const std::vector<SInt16> &d, int dh)
{
    Rgn_Builder builder;
    std::vector<SInt16> spans;
    for (Band_Cursor c = cursor(d); !c.done(); c.next()) {
        spans.clear();
        for (int k = 0; k < c.n(); k += 2) {
            // A positive dh drops spans no wider than 2 * dh; a negative one widens them.
            int l = c.xs()[k] + dh, r = c.xs()[k + 1] - dh;
            if (r <= l)
                continue;
            // Widened spans can meet and must be joined to keep the x values rising: with dh = -2,
            // [0,5) and [8,12) become [-2,7) and [6,14), stored as [-2,14).
            if (!spans.empty() && l <= spans.back())
                spans.back() = clamp_coord(std::max(int(spans.back()), r));
            else {
                spans.push_back(clamp_coord(l));
                spans.push_back(clamp_coord(r));
            }
        }
        rgn_builder_add(builder, c.top(), c.bottom(), spans.data(), int(spans.size()));
    }
    return builder.data;
}

std::vector<SInt16> rect_data(const Rect &r)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return {};
    return {r.top, r.bottom, 2, r.left, r.right};
}

} // namespace

// --- Building ---

void rgn_builder_clear(Rgn_Builder &b)
{
    b.data.clear();
    // -1 means no band yet. last is an index and not a pointer because the vector may move its
    // storage as it grows.
    b.last = -1;
}

// Bands must come from top to bottom without overlap, each with an even count of rising x values.
// Empty ones are ignored, so callers need not test for them.
void rgn_builder_add(Rgn_Builder &b, int top, int bottom, const SInt16 *xs, int n)
{
    if (n <= 0 || bottom <= top)
        return;
    assert(n % 2 == 0);
    if (b.last >= 0) {
        SInt16 *last = &b.data[size_t(b.last)];
        assert(last[1] <= top);
        // A band that continues the previous one with the same spans only lengthens it: 0 .. 5
        // then 5 .. 8, both [1,9), is stored as 0 .. 8. EqualRgn and rgn_is_rect depend on this
        // joining.
        if (last[1] == top && last[2] == n && std::equal(xs, xs + n, last + 3)) {
            last[1] = SInt16(bottom);
            return;
        }
    }
    b.last = int(b.data.size());
    b.data.push_back(SInt16(top));
    b.data.push_back(SInt16(bottom));
    b.data.push_back(SInt16(n));
    b.data.insert(b.data.end(), xs, xs + n);
}

// Leaves the builder empty and ready for reuse, even when dst is null and the bands are discarded.
void rgn_builder_finish(Rgn_Builder &b, RgnHandle dst)
{
    store(dst, b.data);
    rgn_builder_clear(b);
}

// --- Creating and freeing ---

RgnHandle NewRgn()
{
    Handle h = NewHandleClear(kHeader);
    if (!h)
        return nullptr;
    // The block starts zeroed, which is right for the box but not for the size: a size of 0 would
    // make rgn_data_count negative.
    RgnHandle rgn = reinterpret_cast<RgnHandle>(h);
    (**rgn).rgnSize = kHeader;
    return rgn;
}

void DisposeRgn(RgnHandle rgn)
{
    if (rgn)
        DisposeHandle(reinterpret_cast<Handle>(rgn));
}

void CopyRgn(RgnHandle src, RgnHandle dst)
{
    if (src && dst && src != dst)
        store(dst, load(src));
}

void SetEmptyRgn(RgnHandle rgn)
{
    store(rgn, {});
}

void SetRectRgn(RgnHandle rgn, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom)
{
    store(rgn, rect_data(Rect{top, left, bottom, right}));
}

void RectRgn(RgnHandle rgn, const Rect *r)
{
    store(rgn, rect_data(*r));
}

// --- Algebra ---

void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst)
{
    // Both sources are copied before dst is written, so dst may be a or b. The same holds for the
    // other three operations.
    store(dst, combine(load(a), load(b), [](bool x, bool y) { return x || y; }));
}

void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst)
{
    store(dst, combine(load(a), load(b), [](bool x, bool y) { return x && y; }));
}

void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst)
{
    store(dst, combine(load(a), load(b), [](bool x, bool y) { return x && !y; }));
}

void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst)
{
    store(dst, combine(load(a), load(b), [](bool x, bool y) { return x != y; }));
}

void OffsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv)
{
    if (!rgn || (dh == 0 && dv == 0))
        return;
    store(rgn, offset_data(load(rgn), dh, dv));
}

void InsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv)
{
    if (!rgn)
        return;
    std::vector<SInt16> d = load(rgn);
    if (dh != 0)
        d = inset_horizontal(d, dh);
    // Row y stays when all rows y - dv .. y + dv are inside. sweep_rows looks downwards from y, so
    // its answer is moved down by dv to centre it: with dv = 1, band 0 .. 10 sweeps to 0 .. 8 and
    // ends as 1 .. 9. Growing takes any row of the window instead, so dv = -1 gives -1 .. 11.
    if (dv > 0)
        d = offset_data(sweep_rows(d, 2 * dv + 1, false), 0, dv);
    else if (dv < 0)
        d = offset_data(sweep_rows(d, -2 * dv + 1, true), 0, -dv);
    store(rgn, d);
}

// --- Queries ---

bool PtInRgn(Point pt, RgnHandle rgn)
{
    if (!rgn || !*rgn)
        return false;
    const SInt16 *p = rgn_data(rgn), *end = p + rgn_data_count(rgn);
    for (; p < end; p += 3 + p[2]) {
        // Bands are sorted, so once one starts below the point no later band can hold it.
        if (pt.v < p[0])
            return false;
        if (pt.v >= p[1])
            continue;
        for (int k = 0; k < p[2]; k += 2)
            if (pt.h >= p[3 + k] && pt.h < p[4 + k])
                return true;
        return false;
    }
    return false;
}

// True when the rectangle shares at least one pixel with the region; it need not lie wholly
// inside.
bool RectInRgn(const Rect *r, RgnHandle rgn)
{
    if (!rgn || !*rgn || r->right <= r->left || r->bottom <= r->top)
        return false;
    const SInt16 *p = rgn_data(rgn), *end = p + rgn_data_count(rgn);
    for (; p < end; p += 3 + p[2]) {
        if (p[0] >= r->bottom)
            return false;
        if (p[1] <= r->top)
            continue;
        for (int k = 0; k < p[2]; k += 2)
            if (p[3 + k] < r->right && p[4 + k] > r->left)
                return true;
    }
    return false;
}

bool EmptyRgn(RgnHandle rgn)
{
    return !rgn || !*rgn || (**rgn).rgnSize <= kHeader;
}

bool EqualRgn(RgnHandle a, RgnHandle b)
{
    // Two null handles are equal, but null and an empty region are not.
    if (!a || !b)
        return a == b;
    int n = rgn_data_count(a);
    // Compares stored values directly, which works because the builder gives equal areas the same
    // bands. The counts are compared first so that neither block is read past its end.
    return n == rgn_data_count(b) && std::equal(rgn_data(a), rgn_data(a) + n, rgn_data(b));
}

bool rgn_is_rect(RgnHandle rgn)
{
    // Five values are one band with one span: top, bottom, 2, left, right. An empty region counts
    // as a rectangle too.
    return EmptyRgn(rgn) || rgn_data_count(rgn) == 5;
}

Rgn_Walk rgn_walk(RgnHandle rgn)
{
    if (EmptyRgn(rgn))
        return Rgn_Walk{nullptr, nullptr};
    // The pointers lead into the region's block, so they hold only until it is resized, moved or
    // disposed of.
    const SInt16 *p = rgn_data(rgn);
    return Rgn_Walk{p, p + rgn_data_count(rgn)};
}

int rgn_band_count(RgnHandle rgn)
{
    if (EmptyRgn(rgn))
        return 0;
    int count = 0;
    const SInt16 *p = rgn_data(rgn), *end = p + rgn_data_count(rgn);
    for (; p < end; p += 3 + p[2])
        ++count;
    return count;
}

// Counts from the first band on each call, so use rgn_walk to visit them all. The region must not
// be null; an index out of range gives a band with no spans.
Region_Band rgn_band(RgnHandle rgn, int index)
{
    const SInt16 *p = rgn_data(rgn), *end = p + rgn_data_count(rgn);
    for (; p < end; p += 3 + p[2])
        if (index-- == 0)
            return Region_Band{p[0], p[1], p + 3, p[2]};
    return Region_Band{0, 0, nullptr, 0};
}

// --- Recording outlines (OpenRgn .. CloseRgn) ---
//
// The port's rgnSave block holds the region of the closed shapes framed so far (combined by
// xor), then the recorded line edges as (h1, v1, h2, v2) values.

namespace {

// Sits at the start of the recording block and owns the shapes region until CloseRgn disposes of
// it.
struct Rgn_Recording_Head {
    RgnHandle shapes;
};

} // namespace

void OpenRgn()
{
    GrafPtr port = qd.thePort;
    // A second OpenRgn during a recording does nothing, so recordings do not nest.
    if (!port || port->rgnSave)
        return;
    Handle h = NewHandleClear(sizeof(Rgn_Recording_Head));
    if (!h)
        return;
    RgnHandle shapes = NewRgn();
    if (!shapes) {
        DisposeHandle(h);
        return;
    }
    reinterpret_cast<Rgn_Recording_Head *>(*h)->shapes = shapes;
    // A non-null rgnSave is what marks a recording as open. It is set, and the pen hidden, only
    // after both allocations succeed, so a failed open leaves nothing for CloseRgn to undo.
    port->rgnSave = h;
    HidePen();
}

void rgn_record_edge(Point from, Point to)
{
    GrafPtr port = qd.thePort;
    if (!port || !port->rgnSave || from.v == to.v)
        return; // horizontal edges enclose nothing
    SInt16 edge[4] = {from.h, from.v, to.h, to.v};
    // Appending may move the block, which is why the handle is kept in the port and no pointer
    // into it.
    PtrAndHand(edge, port->rgnSave, sizeof edge);
}

void rgn_record_shape(RgnHandle shape)
{
    GrafPtr port = qd.thePort;
    if (!port || !port->rgnSave || !shape)
        return;
    RgnHandle acc = reinterpret_cast<Rgn_Recording_Head *>(*port->rgnSave)->shapes;
    // Xor makes a shape framed inside another cut a hole in it.
    XorRgn(acc, shape, acc);
}

void edges_to_region(const SInt16 *edges, int count, RgnHandle dst);

void CloseRgn(RgnHandle dst)
{
    GrafPtr port = qd.thePort;
    if (!port || !port->rgnSave)
        return;
    Handle h = port->rgnSave;
    // Recording ends here, before the edges are turned into a region, and ShowPen balances the
    // HidePen of OpenRgn.
    port->rgnSave = nullptr;
    ShowPen();
    RgnHandle shapes = reinterpret_cast<Rgn_Recording_Head *>(*h)->shapes;
    Size bytes = GetHandleSize(h) - Size(sizeof(Rgn_Recording_Head));
    // The edges are copied out because their block is disposed of before they are used.
    std::vector<SInt16> edges(size_t(bytes / 2));
    if (!edges.empty())
        std::memcpy(edges.data(), *h + sizeof(Rgn_Recording_Head), edges.size() * 2);
    DisposeHandle(h);
    // A null dst still ends the recording and frees its storage; the outline is just dropped.
    if (dst) {
        edges_to_region(edges.data(), int(edges.size() / 4), dst);
        XorRgn(dst, shapes, dst);
    }
    DisposeRgn(shapes);
}

// Fills the pixels whose centres are enclosed by an odd number of the edges.
void edges_to_region(const SInt16 *edges, int count, RgnHandle dst)
{
    // Without a sloping or vertical edge ymin stays above ymax, the row loop does not run and dst
    // becomes empty.
    int ymin = 1 << 20, ymax = -(1 << 20);
    for (int i = 0; i < count; ++i) {
        const SInt16 *e = edges + 4 * i;
        if (e[1] == e[3])
            continue;
        ymin = std::min({ymin, int(e[1]), int(e[3])});
        ymax = std::max({ymax, int(e[1]), int(e[3])});
    }
    Rgn_Builder builder;
    std::vector<int> xs;
    std::vector<SInt16> spans;
    for (int y = ymin; y < ymax; ++y) {
        xs.clear();
        for (int i = 0; i < count; ++i) {
            const SInt16 *e = edges + 4 * i;
            long h1 = e[0], v1 = e[1], h2 = e[2], v2 = e[3];
            if (v1 == v2)
                continue;
            // Turns the edge to run downwards, so that dv, and with it the divisor below, is
            // positive.
            if (v1 > v2) {
                std::swap(h1, h2);
                std::swap(v1, v2);
            }
            // The lower end is left out, so a corner shared by two edges going down is crossed
            // once, not twice.
            if (y < v1 || y >= v2)
                continue;
            // First pixel whose centre is at or right of the crossing at row centre y + 0.5:
            // ceil(x - 0.5) with x = h1 + (y + 0.5 - v1) * (h2 - h1) / (v2 - v1).
            long dv = v2 - v1;
            // Whole numbers keep this exact. Edge (0,0) to (10,4) at row 1 has dv = 4, num = 3 *
            // 10 - 4 = 26 and den = 8, so 3.25 rounds up to pixel 4; the true crossing is 3.75,
            // just past the centre of pixel 3.
            long num = 2 * h1 * dv + (2 * (y - v1) + 1) * (h2 - h1) - dv;
            long den = 2 * dv;
            long q = num / den;
            // Division truncates towards zero, which already rounds a negative quotient up, so
            // only positive ones are adjusted.
            if (num % den != 0 && num > 0)
                ++q;
            xs.push_back(int(q));
        }
        std::sort(xs.begin(), xs.end());
        spans.clear();
        // Sorted crossings pair up as entering and leaving, which is the odd-even rule. Pairs that
        // meet are joined: 2 5 5 9 gives one span, 2 .. 9.
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            int l = xs[k], r = xs[k + 1];
            if (r <= l)
                continue;
            if (!spans.empty() && l <= spans.back())
                spans.back() = clamp_coord(std::max(int(spans.back()), r));
            else {
                spans.push_back(clamp_coord(l));
                spans.push_back(clamp_coord(r));
            }
        }
        rgn_builder_add(builder, y, y + 1, spans.data(), int(spans.size()));
    }
    rgn_builder_finish(builder, dst);
}

// --- Stream form ---

namespace {

// High byte first, whatever the byte order of the machine.
void put16(std::vector<UInt8> &out, int v)
{
    out.push_back(UInt8((v >> 8) & 0xFF));
    out.push_back(UInt8(v & 0xFF));
}

int get16(const UInt8 *p)
{
    // The SInt16 conversion restores the sign: bytes FF FE read as -2.
    return SInt16(UInt16(p[0] << 8 | p[1]));
}

} // namespace

std::vector<UInt8> rgn_to_stream(RgnHandle rgn)
{
    std::vector<UInt8> out;
    if (!rgn || !*rgn)
        return out;
    Rect box = (**rgn).rgnBBox;
    // 10 is the byte length of the size word and box, and is final for a rectangle; longer streams
    // overwrite it at the end.
    put16(out, 10);
    put16(out, box.top);
    put16(out, box.left);
    put16(out, box.bottom);
    put16(out, box.right);
    if (rgn_is_rect(rgn))
        return out;
    std::vector<SInt16> data = load(rgn), above, change;
    auto emit = [&](int v, const std::vector<SInt16> &row) {
        merge_spans(above.data(), int(above.size()), row.data(), int(row.size()),
                    [](bool a, bool b) { return a != b; }, change);
        if (change.empty())
            return;
        put16(out, v);
        for (SInt16 x : change)
            put16(out, x);
        put16(out, 0x7FFF);
        above = row;
    };
    for (Band_Cursor c = cursor(data); !c.done(); c.next()) {
        emit(c.top(), std::vector<SInt16>(c.xs(), c.xs() + c.n()));
        // A gap before the next band (or the end) returns to nothing.
        Band_Cursor n = c;
        n.next();
        if (n.done() || n.top() > c.bottom())
            emit(c.bottom(), {});
    }
    put16(out, 0x7FFF);
    // A stream too long for this limit is given up and comes back empty, as for a null region.
    if (out.size() > 32767)
        return {};
    out[0] = UInt8(out.size() >> 8);
    out[1] = UInt8(out.size() & 0xFF);
    return out;
}

bool rgn_from_stream(const UInt8 *bytes, Size size, RgnHandle dst)
{
    if (!dst)
        return false;
    // Emptied first and filled only on success, so a failed read leaves an empty region.
    SetEmptyRgn(dst);
    if (!bytes || size < 10)
        return false;
    int declared = UInt16(bytes[0] << 8 | bytes[1]);
    if (declared < 10 || declared > size)
        return false;
    // Used for the rectangle form; for banded data, store works out the box from the bands.
    Rect box{SInt16(get16(bytes + 2)), SInt16(get16(bytes + 4)), SInt16(get16(bytes + 6)), SInt16(get16(bytes + 8))};
    if (declared == 10) {
        RectRgn(dst, &box);
        return true;
    }
    const UInt8 *p = bytes + 10, *end = bytes + declared;
    Rgn_Builder builder;
    std::vector<SInt16> row, line, next;
    int prev_v = -32768;
    bool have_row = false;
    for (;;) {
        if (end - p < 2)
            return false;
        int v = get16(p);
        p += 2;
        if (v == 0x7FFF)
            break;
        // Lines must go strictly downwards, as the builder requires; x values within a line must
        // likewise rise.
        if (have_row && v <= prev_v)
            return false;
        line.clear();
        for (;;) {
            if (end - p < 2)
                return false;
            int x = get16(p);
            p += 2;
            if (x == 0x7FFF)
                break;
            if (!line.empty() && x <= line.back())
                return false;
            line.push_back(SInt16(x));
        }
        if (line.size() % 2)
            return false;
        // The row built so far covers prev_v up to v, so it is added before this line's changes
        // are applied.
        if (have_row)
            rgn_builder_add(builder, prev_v, v, row.data(), int(row.size()));
        // Xor with the changes undoes the writer's step: row 0 10 with changes 10 20 becomes 0 20.
        merge_spans(row.data(), int(row.size()), line.data(), int(line.size()),
                    [](bool a, bool b) { return a != b; }, next);
        row.swap(next);
        prev_v = v;
        have_row = true;
    }
    if (!row.empty())
        return false; // the last line must return coverage to nothing
    rgn_builder_finish(builder, dst);
    return true;
}
