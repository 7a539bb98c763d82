// PICT data forms shared by the recorder and the reader.
#include "toolbox/pictures/pict_format.h"

#include "toolbox/memory.h"

#include <algorithm>
#include <climits>
#include <cstring>

// Turns numbers, rows of pixels and regions into big-endian PICT bytes, and unpacks rows again.
// The put functions append to the caller's vector; region_to_pict builds on them, comparing
// neighbouring bands with xor_edges and letting put_line write the points that differ.
// region_from_bands works towards the port's side: it tidies loose spans into the 16-bit band data
// that follow a Region record. No state is kept between calls.
void put8(std::vector<UInt8> &out, unsigned v) { out.push_back(UInt8(v)); }

void put16(std::vector<UInt8> &out, unsigned v)
{
    out.push_back(UInt8(v >> 8));
    out.push_back(UInt8(v));
}

void put32(std::vector<UInt8> &out, UInt32 v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

void put_rect(std::vector<UInt8> &out, const Rect &r)
{
    put16(out, UInt16(r.top));
    put16(out, UInt16(r.left));
    put16(out, UInt16(r.bottom));
    put16(out, UInt16(r.right));
}

// --- PackBits ---

void pack_bits(const UInt8 *row, size_t count, std::vector<UInt8> &out)
{
    size_t i = 0;
    while (i < count) {
        // Bytes AA AA AA 01 02 come out as FE AA, then 01 01 02: a repeat of three, then a literal
        // of two.
        size_t run = 1;
        while (i + run < count && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 3) {
            out.push_back(UInt8(257 - run)); // -(run - 1)
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // A literal stretch up to the next run of three.
        size_t start = i, n = 0;
        // A stretch takes at least one byte, since a run of three at its start was handled above;
        // pairs stay literal.
        while (i < count && n < 128) {
            if (i + 2 < count && row[i] == row[i + 1] && row[i] == row[i + 2])
                break;
            ++i, ++n;
        }
        out.push_back(UInt8(n - 1));
        out.insert(out.end(), row + start, row + start + n);
    }
}

bool unpack_bits(const UInt8 *src, size_t src_size, UInt8 *dst, size_t dst_size, int unit)
{
    size_t in = 0, outpos = 0;
    while (in < src_size) {
        int n = SInt8(src[in++]);
        // -128 is a filler byte with no data after it.
        if (n == -128)
            continue;
        if (n >= 0) {
            size_t bytes = size_t(n + 1) * size_t(unit);
            if (in + bytes > src_size || outpos + bytes > dst_size)
                return false;
            std::memcpy(dst + outpos, src + in, bytes);
            in += bytes;
            outpos += bytes;
        } else {
            // With unit 2, FF 7C 00 gives n = -1, so the word 7C00 is written twice.
            size_t times = size_t(1 - n);
            if (in + size_t(unit) > src_size || outpos + times * size_t(unit) > dst_size)
                return false;
            for (size_t t = 0; t < times; ++t)
                for (int b = 0; b < unit; ++b)
                    dst[outpos++] = src[in + size_t(b)];
            in += size_t(unit);
        }
    }
    return outpos == dst_size;
}

// --- Regions ---

namespace {

// The symmetric difference of two sorted edge lists.
void xor_edges(const std::vector<int> &a, const std::vector<int> &b, std::vector<int> &out)
{
    // Both lists must be sorted. {0, 20} against {0, 10} leaves {10, 20}: a point in both lists
    // does not invert.
    out.clear();
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i] < b[j]))
            out.push_back(a[i++]);
        else if (i == a.size() || b[j] < a[i])
            out.push_back(b[j++]);
        else
            ++i, ++j;
    }
}

void put_line(std::vector<UInt8> &out, int v, const std::vector<int> &points)
{
    // A row where nothing changes gets no line at all.
    if (points.empty())
        return;
    put16(out, UInt16(v));
    for (int x : points)
        put16(out, UInt16(x));
    put16(out, 0x7FFF);
}

} // namespace

bool region_to_pict(RgnHandle rgn, std::vector<UInt8> &out)
{
    size_t start = out.size();
    Rect box = (**rgn).rgnBBox;
    // 10 is already right for a rectangle; for other shapes it holds the place until the size is
    // known.
    put16(out, 10);
    put_rect(out, box);
    if (rgn_is_rect(rgn))
        return true;
    std::vector<int> prev, cur, points;
    int prev_bottom = 0;
    int bands = rgn_band_count(rgn);
    for (int i = 0; i < bands; ++i) {
        Region_Band b = rgn_band(rgn, i);
        cur.assign(b.xs, b.xs + b.n);
        // A gap follows the previous band, so its spans are closed at its own bottom. Touching
        // bands share one line holding just the differences.
        if (i > 0 && b.top != prev_bottom) {
            put_line(out, prev_bottom, prev);
            prev.clear();
        }
        xor_edges(prev, cur, points);
        put_line(out, b.top, points);
        prev.swap(cur);
        prev_bottom = b.bottom;
    }
    // Inverting the last band's points once more leaves no span open below it.
    put_line(out, prev_bottom, prev);
    put16(out, 0x7FFF);
    size_t size = out.size() - start;
    // On failure the vector is cut back, so the caller finds its earlier bytes unchanged.
    if (size > 0x7FFF) {
        out.resize(start);
        return false;
    }
    out[start] = UInt8(size >> 8);
    out[start + 1] = UInt8(size);
    return true;
}

bool region_from_bands(const std::vector<Span_Band> &bands, RgnHandle dst)
{
    std::vector<SInt16> data;
    std::vector<std::pair<int, int>> spans;
    std::vector<int> xs, last_xs;
    int last_bottom = 0;
    size_t last_start = 0;
    bool have_last = false;
    // The box starts inside out, so that the first band kept sets all four sides.
    Rect box = {SHRT_MAX, SHRT_MAX, SHRT_MIN, SHRT_MIN};
    for (const Span_Band &band : bands) {
        int top = std::clamp(band.top, -32767, 32767), bottom = std::clamp(band.bottom, -32767, 32767);
        if (bottom <= top)
            continue;
        spans.clear();
        for (size_t k = 0; k + 1 < band.xs.size(); k += 2) {
            int l = std::clamp(band.xs[k], -32767, 32767), r = std::clamp(band.xs[k + 1], -32767, 32767);
            if (l < r)
                spans.emplace_back(l, r);
        }
        std::sort(spans.begin(), spans.end());
        xs.clear();
        for (auto [l, r] : spans) {
            // xs.back() is the right edge of the last span, so touching spans join too: 0-10 and
            // 10-20 become 0-20.
            if (!xs.empty() && l <= xs.back())
                xs.back() = std::max(xs.back(), r);
            else
                xs.push_back(l), xs.push_back(r);
        }
        if (xs.empty())
            continue;
        // Only a band that starts exactly where the last one ended, with the same spans, can
        // extend it.
        if (have_last && top == last_bottom && xs == last_xs) {
            data[last_start + 1] = SInt16(bottom); // the same spans go on down
            last_bottom = bottom;
        } else {
            // dst has not been touched yet when overlapping bands are refused here.
            if (have_last && top < last_bottom)
                return false;
            last_start = data.size();
            data.push_back(SInt16(top));
            data.push_back(SInt16(bottom));
            data.push_back(SInt16(xs.size()));
            for (int x : xs)
                data.push_back(SInt16(x));
            last_xs = xs;
            last_bottom = bottom;
            have_last = true;
        }
        box.top = SInt16(std::min<int>(box.top, top));
        box.bottom = SInt16(std::max<int>(box.bottom, bottom));
        box.left = SInt16(std::min<int>(box.left, xs.front()));
        box.right = SInt16(std::max<int>(box.right, xs.back()));
    }
    if (data.empty()) {
        SetEmptyRgn(dst);
        return true;
    }
    Size size = Size(sizeof(Region)) + Size(data.size() * sizeof(SInt16));
    SetHandleSize(reinterpret_cast<Handle>(dst), size);
    if (MemError() != noErr)
        return false;
    (**dst).rgnSize = SInt32(size);
    (**dst).rgnBBox = box;
    // The address is taken after SetHandleSize, which may have moved the block.
    std::memcpy(reinterpret_cast<char *>(*dst) + sizeof(Region), data.data(), data.size() * sizeof(SInt16));
    return true;
}
