// The PICT data forms that the recorder and the reader share: opcode numbers, PackBits, and
// regions in the PICT form (scan lines of inversion points) against our banded regions.
#pragma once

#include "toolbox/quickdraw/region.h"

#include <cstddef>
#include <vector>

// Opcodes of version 2 pictures (version 1 uses the same numbers below 0x100, one byte each).
enum : UInt16 {
    op_nop = 0x0000, op_clip = 0x0001, op_bk_pat = 0x0002, op_tx_font = 0x0003,
    op_tx_face = 0x0004, op_tx_mode = 0x0005, op_sp_extra = 0x0006, op_pn_size = 0x0007,
    op_pn_mode = 0x0008, op_pn_pat = 0x0009, op_fill_pat = 0x000A, op_ov_size = 0x000B,
    op_origin = 0x000C, op_tx_size = 0x000D, op_fg_color = 0x000E, op_bk_color = 0x000F,
    op_tx_ratio = 0x0010, op_version = 0x0011, op_bk_pix_pat = 0x0012, op_pn_pix_pat = 0x0013,
    op_fill_pix_pat = 0x0014, op_pn_loc_h_frac = 0x0015, op_ch_extra = 0x0016,
    op_rgb_fg_col = 0x001A, op_rgb_bk_col = 0x001B, op_hilite_mode = 0x001C,
    op_hilite_color = 0x001D, op_def_hilite = 0x001E, op_op_color = 0x001F,
    op_line = 0x0020, op_line_from = 0x0021, op_short_line = 0x0022, op_short_line_from = 0x0023,
    op_long_text = 0x0028, op_dh_text = 0x0029, op_dv_text = 0x002A, op_dhdv_text = 0x002B,
    op_font_name = 0x002C, op_line_justify = 0x002D, op_glyph_state = 0x002E,
    op_frame_rect = 0x0030, op_frame_same_rect = 0x0038,
    op_frame_rrect = 0x0040, op_frame_same_rrect = 0x0048,
    op_frame_oval = 0x0050, op_frame_same_oval = 0x0058,
    op_frame_arc = 0x0060, op_frame_same_arc = 0x0068,
    op_frame_poly = 0x0070, op_frame_same_poly = 0x0078,
    op_frame_rgn = 0x0080, op_frame_same_rgn = 0x0088,
    op_bits_rect = 0x0090, op_bits_rgn = 0x0091, op_pack_bits_rect = 0x0098,
    op_pack_bits_rgn = 0x0099, op_direct_bits_rect = 0x009A, op_direct_bits_rgn = 0x009B,
    op_short_comment = 0x00A0, op_long_comment = 0x00A1, op_end_pic = 0x00FF,
    op_header = 0x0C00,
};

// Big-endian output
void put8(std::vector<UInt8> &out, unsigned v);
void put16(std::vector<UInt8> &out, unsigned v);
void put32(std::vector<UInt8> &out, UInt32 v);
void put_rect(std::vector<UInt8> &out, const Rect &r);

// PackBits: one row in, its packed bytes appended (runs of 3 or more repeat, others literal).
void pack_bits(const UInt8 *row, size_t count, std::vector<UInt8> &out);
// Unpacks into exactly dst_size bytes from src_size bytes (unit 1 or 2 bytes per item); false
// when the data end early, overflow the row, or are not used up.
bool unpack_bits(const UInt8 *src, size_t src_size, UInt8 *dst, size_t dst_size, int unit);

// Regions in the PICT form: rgnSize (10 for a rectangle), bounding box, then for each scan line
// where the set changes its row number and the sorted points where it inverts, ended by 0x7FFF,
// and 0x7FFF after the last line. False when the region does not fit a 16-bit size.
bool region_to_pict(RgnHandle rgn, std::vector<UInt8> &out);

// Builds a banded region from rows of spans: each band's spans may touch or overlap and come in
// any order; empty bands and spans are dropped and equal neighbours merged. Bands must come in
// order of top and not overlap. False when memory is short.
struct Span_Band {
    int top, bottom;
    std::vector<int> xs; // left, right pairs
};
bool region_from_bands(const std::vector<Span_Band> &bands, RgnHandle dst);
