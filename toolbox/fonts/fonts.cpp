// The font table and the FreeType glyph cache.
#include "toolbox/fonts/fonts.h"

#include "toolbox/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// --- The table of fonts ---

enum Family { family_sans, family_serif, family_mono, family_count };

struct Font_Entry {
    SInt16 number;
    const char *name;
    Family family;
};

// Kept in name order: font_number_at lists them this way.
const Font_Entry font_table[] = {
    {systemFont, "Chicago", family_sans},
    {courier, "Courier", family_mono},
    {geneva, "Geneva", family_sans},
    {helvetica, "Helvetica", family_sans},
    {monaco, "Monaco", family_mono},
    {newYork, "New York", family_serif},
    {palatino, "Palatino", family_serif},
    {times, "Times", family_serif},
};

// applFont is turned into geneva before the search, so 1 and 3 give the same entry. Numbers that
// have an enum name but no row in the table, such as venice, give null, and the caller picks the
// fallback.
const Font_Entry *find_entry(SInt16 number)
{
    if (number == applFont)
        number = geneva;
    for (const Font_Entry &e : font_table)
        if (e.number == number)
            return &e;
    return nullptr;
}

// --- Font files ---

constexpr const char *font_dir = "/usr/share/fonts/truetype/dejavu/";

// Regular and bold of each family; italic is the same outline slanted, so that nothing depends
// on which optional font packages are installed.
const char *const font_files[family_count][2] = {
    {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
    {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"},
    {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"},
};

FT_Library ft_library = nullptr;
// Remembers a failed start of FreeType, so that library() tries it only once.
bool ft_failed = false;
FT_Face ft_faces[family_count][2] = {};
// Set on the first attempt whether or not the file opened, so a missing file is not looked for
// again with each new strike.
bool ft_face_tried[family_count][2] = {};

FT_Library library()
{
    if (!ft_library && !ft_failed && FT_Init_FreeType(&ft_library) != 0) {
        ft_library = nullptr;
        ft_failed = true;
    }
    return ft_library;
}

// The face of a family and weight, or the regular one, or Sans when that file is missing.
FT_Face open_face(Family family, int boldness)
{
    if (!ft_face_tried[family][boldness]) {
        ft_face_tried[family][boldness] = true;
        if (FT_Library lib = library()) {
            std::string path = std::string(font_dir) + font_files[family][boldness];
            FT_Face face = nullptr;
            if (FT_New_Face(lib, path.c_str(), 0, &face) == 0)
                ft_faces[family][boldness] = face;
        }
    }
    if (ft_faces[family][boldness])
        return ft_faces[family][boldness];
    // The fallback drops the weight first, then the family: with both serif files missing, bold
    // serif tries serif regular, then Sans regular. Each step moves towards (family_sans, 0), so
    // the recursion ends there, with null if that file is missing too.
    if (boldness)
        return open_face(family, 0);
    if (family != family_sans)
        return open_face(family_sans, 0);
    return nullptr;
}

// Turns font units into pixels, rounded to nearest or upwards. With 2048 units per em, 1229 units
// at size 12 are 7.2 pixels: 7 rounded to nearest, 8 rounded up. Negative values are negated
// before the division because C++ division truncates towards zero.
long scale_units(long units, int size, int units_per_em, bool round_up)
{
    long num = units * size;
    if (round_up)
        return num >= 0 ? (num + units_per_em - 1) / units_per_em : -((-num) / units_per_em);
    return num >= 0 ? (num + units_per_em / 2) / units_per_em : -((-num + units_per_em / 2) / units_per_em);
}

} // namespace

// --- Strikes ---

struct Font_Strike {
    // The cache is keyed by family, not by font number, so Geneva and Helvetica at one size and
    // style share a strike.
    Family family;
    bool bold;
    bool italic;
    SInt16 size;
    // Borrowed from ft_faces and shared by strikes of other sizes and slants; null when no font
    // file could be opened.
    FT_Face face;
    FontInfo info;
    bool rendered[256];
    Font_Glyph glyphs[256];
    // Owns the bytes that the mask pointers in glyphs refer to. Growing the vector moves only the
    // owners, so those pointers stay good.
    std::vector<std::unique_ptr<UInt8[]>> masks;
};

namespace {

std::vector<std::unique_ptr<Font_Strike>> strikes;
// Points into strikes, so it must be reset whenever that vector is cleared.
Font_Strike *last_strike = nullptr;
size_t mask_bytes = 0;                                   // held by every strike's glyphs
constexpr size_t kMaskBudget = size_t(64) * 1024 * 1024; // past it, a new strike starts afresh

UInt32 glyph_index(FT_Face face, UInt8 c)
{
    if (c < 0x20 || c == 0x7F)
        return 0;
    return FT_Get_Char_Index(face, mac_roman_to_unicode(c));
}

// Reads the unscaled advance and scales it here, so the result does not depend on the pixel size
// or slant last set on the shared face. Italic therefore has the advances of the upright face.
SInt16 advance_of(Font_Strike *s, UInt8 c)
{
    if (!s->face || c < 0x20 || c == 0x7F)
        return 0;
    FT_Fixed units = 0;
    if (FT_Get_Advance(s->face, glyph_index(s->face, c), FT_LOAD_NO_SCALE, &units) != 0)
        return 0;
    return SInt16(scale_units(long(units), s->size, s->face->units_per_EM, false));
}

void make_info(Font_Strike *s)
{
    s->info = {};
    if (!s->face) {
        // With no face the metrics are made up from the size, so layout still works: size 12 gives
        // ascent 9, descent 3 and widMax 12.
        s->info.ascent = SInt16(s->size * 3 / 4);
        s->info.descent = SInt16(s->size / 4);
        s->info.widMax = s->size;
        return;
    }
    int upem = s->face->units_per_EM;
    long ascent = scale_units(s->face->ascender, s->size, upem, true);
    // FreeType gives the descender as a negative number below the baseline; FontInfo wants it
    // positive.
    long descent = scale_units(-s->face->descender, s->size, upem, true);
    long height = scale_units(s->face->height, s->size, upem, false);
    s->info.ascent = SInt16(ascent);
    s->info.descent = SInt16(descent);
    // Ascent and descent round up while the height rounds to nearest, so the difference can be
    // negative: 12 and 3 against a height of 14 would give -1.
    s->info.leading = SInt16(std::max(0L, height - ascent - descent));
    SInt16 widest = 0;
    for (int c = 0x20; c < 256; ++c)
        widest = std::max(widest, advance_of(s, UInt8(c)));
    s->info.widMax = widest;
}

void render_glyph(Font_Strike *s, UInt8 c)
{
    Font_Glyph &g = s->glyphs[c];
    g = {};
    g.advance = advance_of(s, c);
    // Marked before the work starts: a glyph that fails or has no ink keeps its advance and a null
    // mask, and is not tried again.
    s->rendered[c] = true;
    if (!s->face || c <= 0x20 || c == 0x7F || c == 0xCA)
        return;
    FT_Face face = s->face;
    // Size and transform belong to the shared face, so both are set before each load; the identity
    // matrix undoes the slant left by an italic strike.
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(s->size)) != 0)
        return;
    // Matrix entries are 16.16 fixed point: 0.21875 becomes 14336, which moves a point 16 pixels
    // up by 3.5 to the right.
    FT_Matrix slant = {0x10000, s->italic ? FT_Fixed(kItalicShear * 0x10000) : 0, 0, 0x10000};
    FT_Set_Transform(face, &slant, nullptr);
    if (FT_Load_Glyph(face, glyph_index(face, c), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return;
    const FT_Bitmap &bm = face->glyph->bitmap;
    if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY)
        return;
    auto mask = std::make_unique<UInt8[]>(size_t(bm.width) * bm.rows);
    // Copied row by row because FreeType's rows may be padded (pitch), while the mask is packed at
    // exactly width bytes a row.
    for (unsigned y = 0; y < bm.rows; ++y)
        std::memcpy(mask.get() + size_t(y) * bm.width, bm.buffer + long(y) * bm.pitch, bm.width);
    g.left = SInt16(face->glyph->bitmap_left);
    // FreeType counts bitmap_top upwards from the baseline and Font_Glyph counts downwards, so 9
    // becomes -9.
    g.top = SInt16(-face->glyph->bitmap_top);
    g.width = UInt16(bm.width);
    g.height = UInt16(bm.rows);
    g.mask = mask.get();
    mask_bytes += size_t(bm.width) * bm.rows;
    s->masks.push_back(std::move(mask));
}

} // namespace

// Looks at the strike used last, then at the whole cache, and only then makes a new one. The
// pointer is good until a later call has to make a strike while the masks are over budget.
Font_Strike *find_strike(SInt16 number, Style style, SInt16 size)
{
    const Font_Entry *entry = find_entry(number);
    if (!entry)
        entry = find_entry(applFont);
    if (size <= 0)
        size = 12;
    size = std::min<SInt16>(size, 1024);
    bool is_bold = (style & bold) != 0;
    bool is_italic = (style & italic) != 0;
    Font_Strike *s = last_strike;
    if (s && s->family == entry->family && s->bold == is_bold && s->italic == is_italic && s->size == size)
        return s;
    for (auto &candidate : strikes) {
        s = candidate.get();
        if (s->family == entry->family && s->bold == is_bold && s->italic == is_italic && s->size == size)
            return last_strike = s;
    }
    if (mask_bytes > kMaskBudget) {
        // Strikes live only from one call to the next, so all of them may go.
        strikes.clear();
        mask_bytes = 0;
    }
    auto made = std::make_unique<Font_Strike>();
    s = made.get();
    s->family = entry->family;
    s->bold = is_bold;
    s->italic = is_italic;
    s->size = size;
    s->face = open_face(entry->family, is_bold ? 1 : 0);
    std::fill(std::begin(s->rendered), std::end(s->rendered), false);
    make_info(s);
    strikes.push_back(std::move(made));
    return last_strike = s;
}

// Renders on first use. The reference points into the strike and lasts only as long as it does.
const Font_Glyph &strike_glyph(Font_Strike *strike, UInt8 c)
{
    if (!strike->rendered[c])
        render_glyph(strike, c);
    return strike->glyphs[c];
}

FontInfo strike_info(Font_Strike *strike) { return strike->info; }

// --- Names and numbers ---

void GetFontName(SInt16 family, StringPtr name)
{
    const Font_Entry *e = find_entry(family);
    string_to_pstring(e ? e->name : "", name);
}

// The 0 for an unknown name is also systemFont's number, so the result alone cannot tell Chicago
// from no match.
void GetFNum(ConstStringPtr name, SInt16 *family)
{
    *family = 0;
    for (const Font_Entry &e : font_table) {
        Str255 entry_name;
        string_to_pstring(e.name, entry_name);
        if (EqualString(entry_name, name, false, true)) {
            *family = e.number;
            return;
        }
    }
}

// Stricter than find_strike: size 0 and unknown numbers are refused here, though find_strike would
// replace them.
Boolean RealFont(SInt16 family, SInt16 size)
{
    return find_entry(family) != nullptr && size > 0 && size <= 1024;
}

int font_count() { return int(std::size(font_table)); }

SInt16 font_number_at(int index)
{
    if (index < 0 || index >= font_count())
        return applFont;
    return font_table[index].number;
}

const char *font_directory() { return font_dir; }

bool fonts_available()
{
    // open_face falls back to another face, so its result must equal the slot for exactly this
    // family and weight; a substitute means the file is missing.
    for (int f = 0; f < family_count; ++f)
        for (int b = 0; b < 2; ++b)
            if (open_face(Family(f), b) != ft_faces[f][b] || !ft_faces[f][b])
                return false;
    return true;
}

std::string font_file_path(SInt16 family, Style face, bool *slanted)
{
    const Font_Entry *entry = find_entry(family);
    if (!entry)
        entry = find_entry(applFont);
    if (slanted)
        *slanted = (face & italic) != 0;
    // Builds the path from the table without opening it, so open_face's fallbacks for missing
    // files are not reflected here.
    return std::string(font_dir) + font_files[entry->family][(face & bold) ? 1 : 0];
}
