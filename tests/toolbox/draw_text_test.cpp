// Text in ports: the font table, metrics, drawing in fonts, faces and modes, and upward text,
// checked against stored images made once with QUOREL_UPDATE_GOLDEN=1.
#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/quickdraw.h"
#include "toolbox/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Makes a 32-bit offscreen world the current port for as long as the object lives. Calls such as
// TextFont, MoveTo and DrawString act on the current port, so a test declares its world before it
// sets or draws anything. Leaving the scope brings back the port and device that were current
// before.
struct Test_World {
    GWorldPtr world = nullptr;
    CGrafPtr saved_port = nullptr;
    GDHandle saved_device = nullptr;
    explicit Test_World(SInt16 width, SInt16 height)
    {
        // A Rect is top, left, bottom, right, so the height comes before the width:
        // Test_World(100, 50) gives {0, 0, 50, 100}.
        Rect r = {0, 0, height, width};
        GetGWorld(&saved_port, &saved_device);
        // EXPECT_EQ, not ASSERT_EQ: a fatal assertion returns from its function with a value-less
        // return that a constructor does not allow.
        EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
    }
    ~Test_World()
    {
        // The old port goes back first, so that the world is no longer the current port when it is
        // disposed.
        SetGWorld(saved_port, saved_device);
        DisposeGWorld(world);
    }
    // The row comes from v and the column from h, with no range check here, so callers stay inside
    // the world's size. The top byte is not a colour, and the tests mask it off.
    UInt32 pixel(int h, int v) const { return pixmap_row(*world->portPixMap, v)[h]; }
};

std::string fixture(const std::string &name) { return std::string(QUOREL_FIXTURES) + "/text/" + name; }

// Compares the port with its stored image, or stores it when asked to.
void expect_golden(GrafPtr port, const std::string &name)
{
    std::string path = fixture(name);
    const char *update = std::getenv("QUOREL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        // In this mode the stored image is overwritten and nothing is compared, so such a run
        // cannot show a difference.
        ASSERT_EQ(write_port_png(port, path), noErr) << path;
        return;
    }
    Png_Image want;
    ASSERT_EQ(read_png(path, &want), noErr) << "missing " << path << " (make it with QUOREL_UPDATE_GOLDEN=1)";
    Png_Image got = image_of_bits(&port->portBits, &port->portRect);
    // The sizes must agree before the loop, which uses one index for both pixel arrays. A failed
    // ASSERT leaves this function only; the calling test goes on.
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    int differing = 0, first = -1;
    for (size_t i = 0; i < got.pixels.size(); ++i)
        if (got.pixels[i] != want.pixels[i]) {
            if (first < 0)
                first = int(i);
            ++differing;
        }
    // The index of the first difference is turned back into a column and a row: in an image 420
    // wide, index 845 is (5, 2). The message is built only on failure, when first is no longer -1.
    EXPECT_EQ(differing, 0) << name << ": first difference at (" << first % got.width << ", "
                            << first / got.width << ")";
}

void pstr(const char *s, Str255 out) { string_to_pstring(s, out); }

// Counts the pixels in r that are not pure white. Bottom and right are exclusive: Rect{0, 30, 40,
// 120} covers columns 30 to 119.
int count_non_white(const Test_World &w, const Rect &r)
{
    int n = 0;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h)
            n += (w.pixel(h, v) & 0xFFFFFF) != 0xFFFFFF;
    return n;
}

TEST(FontTable, NumbersAndNamesTranslateBothWays)
{
    // Two numbers share a name here: applFont and geneva both answer Geneva, while the lookup
    // below gives geneva for it. An unknown number answers an empty name.
    struct Case {
        SInt16 number;
        const char *name;
    } cases[] = {
        {systemFont, "Chicago"}, {applFont, "Geneva"}, {newYork, "New York"}, {geneva, "Geneva"},
        {monaco, "Monaco"}, {times, "Times"}, {helvetica, "Helvetica"}, {courier, "Courier"},
        {999, ""},
    };
    for (const Case &c : cases) {
        Str255 name;
        GetFontName(c.number, name);
        EXPECT_EQ(pstring_to_string(name), c.name) << c.number;
    }
    struct Lookup {
        const char *name;
        SInt16 number;
    } lookups[] = {{"Times", times}, {"times", times}, {"COURIER", courier}, {"Geneva", geneva},
                   {"Chicago", systemFont}, {"No Such Font", 0}, {"", 0}};
    for (const Lookup &l : lookups) {
        Str255 name;
        pstr(l.name, name);
        // Starts at -1 so that a lookup that leaves the number untouched fails, even where the
        // expected answer is 0.
        SInt16 number = -1;
        GetFNum(name, &number);
        EXPECT_EQ(number, l.number) << l.name;
    }
    EXPECT_TRUE(RealFont(geneva, 12));
    EXPECT_FALSE(RealFont(999, 12));
    EXPECT_FALSE(RealFont(geneva, 0));
    ASSERT_GT(font_count(), 0);
    // Neighbours must be strictly ascending, so the same name listed twice fails as well as a
    // wrong order.
    for (int i = 1; i < font_count(); ++i) {
        Str255 a, b;
        GetFontName(font_number_at(i - 1), a);
        GetFontName(font_number_at(i), b);
        EXPECT_LT(IUCompString(a, b), 0) << "font list in name order";
    }
}

TEST(TextMetrics, WidthsAreWholeAdvancesOfTheFixedFiles)
{
    // The figures below depend on the installed font files, so the test stops here without them.
    ASSERT_TRUE(fonts_available()) << "fonts-dejavu-core under " << font_directory();
    Test_World w(100, 50);
    TextFont(geneva);
    TextSize(12);
    FontInfo info;
    GetFontInfo(&info);
    // DejaVu Sans: ascender 1901, descender 483, line gap 0 of 2048 units, rounded outward.
    EXPECT_EQ(info.ascent, 12);
    // 483 * 12 / 2048 is 2.83, which becomes 3. The ascent is 1901 * 12 / 2048, or 11.14, and
    // becomes 12 where plain rounding would give 11.
    EXPECT_EQ(info.descent, 3);
    EXPECT_EQ(info.leading, 0);
    EXPECT_GT(info.widMax, CharWidth('i'));

    Str255 s;
    pstr("Stock level", s);
    // Byte 0 holds the length, so the characters are 1 to s[0]. The sum equals the string's width
    // only if each advance is a whole number of pixels and no pair of letters is kerned.
    int sum = 0;
    for (int i = 1; i <= s[0]; ++i)
        sum += CharWidth(s[i]);
    EXPECT_EQ(StringWidth(s), sum);
    EXPECT_EQ(TextWidth(s + 1, 0, s[0]), sum);
    // The second argument is an offset and the third a count: offset 6 skips "Stock " and 5 bytes
    // take "level".
    EXPECT_EQ(TextWidth(s + 1, 6, 5), StringWidth((const unsigned char *)"\5level"));
    EXPECT_EQ(CharWidth('\r'), 0) << "control characters take no room";

    TextFace(bold);
    EXPECT_GT(StringWidth(s), sum) << "the bold file is wider";
    TextFace(italic);
    EXPECT_EQ(StringWidth(s), sum) << "italic keeps the plain widths";
    TextFace(normal);

    TextFont(monaco);
    EXPECT_EQ(CharWidth('i'), CharWidth('W'));
    TextFont(times);
    EXPECT_NE(CharWidth('i'), CharWidth('W'));

    TextSize(24);
    TextFont(geneva);
    // Advances are made whole at each size separately, so twice the size is not exactly twice the
    // width. One pixel is allowed for each of the 11 characters.
    EXPECT_NEAR(StringWidth(s), 2 * sum, s[0]);
    TextSize(0);
    EXPECT_EQ(StringWidth(s), sum) << "size 0 is 12 points";

    // Mac Roman bytes above 127 are their own characters (an ellipsis is not three dots).
    EXPECT_GT(CharWidth(0xC9), 0);
    EXPECT_GT(CharWidth(0xA5), 0);
}

TEST(TextDrawing, PenMovesByTheWidth)
{
    Test_World w(200, 40);
    TextFont(times);
    TextSize(14);
    MoveTo(10, 20);
    Str255 s;
    pstr("Flow", s);
    // Measured with the same font and size as the drawing; a change of either in between would
    // make the pen checks meaningless.
    SInt16 width = StringWidth(s);
    DrawString(s);
    Point pen;
    GetPen(&pen);
    EXPECT_EQ(pen.h, 10 + width);
    EXPECT_EQ(pen.v, 20);
    DrawChar('x');
    GetPen(&pen);
    EXPECT_EQ(pen.h, 10 + width + CharWidth('x'));
    // Upward text moves the pen by the same width, but towards smaller v, with h unchanged. It
    // starts from where the 'x' left the pen, which is why pen was read again.
    draw_string_upward(s);
    Point up;
    GetPen(&up);
    EXPECT_EQ(up.h, pen.h);
    EXPECT_EQ(up.v, pen.v - width);
}

TEST(TextDrawing, XorTwiceRestoresAndClipIsHonoured)
{
    Test_World w(120, 40);
    Rect all = {0, 0, 40, 120};
    Rect left_part = {0, 0, 40, 30};
    // Blackens the first 30 columns, so the word begins on black and runs on over white, and the
    // xor has to work on both.
    PaintRect(&left_part);
    TextMode(srcXor);
    TextFont(geneva);
    TextSize(18);
    Str255 s;
    pstr("Wave", s);
    MoveTo(5, 28);
    DrawString(s);
    EXPECT_GT(count_non_white(w, Rect{0, 30, 40, 120}), 20);
    // DrawString moved the pen, so it must return to the same start or the second pass would not
    // cancel the first.
    MoveTo(5, 28);
    DrawString(s);
    EXPECT_EQ(count_non_white(w, all), 30 * 40) << "xor twice leaves the image as it was";

    EraseRect(&all);
    TextMode(srcOr);
    // The word is known to reach past column 30, since the first part counted its pixels there, so
    // the clip really has something to cut.
    ClipRect(&left_part);
    MoveTo(5, 28);
    DrawString(s);
    EXPECT_GT(count_non_white(w, Rect{0, 0, 40, 30}), 0);
    EXPECT_EQ(count_non_white(w, Rect{0, 30, 40, 120}), 0) << "nothing outside the clip";
}

TEST(TextDrawing, ForeColourAndBicMode)
{
    Test_World w(80, 30);
    RGBColor red = {0xFFFF, 0, 0};
    RGBForeColor(&red);
    TextSize(18);
    MoveTo(4, 22);
    DrawString((const unsigned char *)"\2AB");
    int red_pixels = 0;
    for (int v = 0; v < 30; ++v)
        for (int h = 0; h < 80; ++h) {
            UInt32 p = w.pixel(h, v);
            // Smoothed edges mix red with white: green and blue fall while red stays at 255. A
            // pixel with less red would mean that some darker colour was mixed in.
            EXPECT_EQ((p >> 16) & 0xFF, 0xFFu) << "only red is laid over white";
            red_pixels += (p & 0xFFFF) == 0;
        }
    EXPECT_GT(red_pixels, 20);

    // srcBic paints the back colour: one-bit text drawn over itself clears it to white.
    Rect all = {0, 0, 30, 80};
    EraseRect(&all);
    // With smoothing on, a half-covered pixel would be taken only part of the way back to white by
    // the second pass, and the count of 0 below would fail.
    set_text_antialiasing(false);
    MoveTo(4, 22);
    DrawString((const unsigned char *)"\2AB");
    EXPECT_GT(count_non_white(w, all), 20);
    TextMode(srcBic);
    MoveTo(4, 22);
    DrawString((const unsigned char *)"\2AB");
    EXPECT_EQ(count_non_white(w, all), 0);
    // Test_World restores only the port and the device, so this setting is put back by hand.
    set_text_antialiasing(true);
}

// Three fonts in plain, bold, italic and underlined faces, and the other faces once.
TEST(TextGolden, FontsAndFaces)
{
    ASSERT_TRUE(fonts_available());
    Test_World w(420, 200);
    const SInt16 fonts[] = {geneva, times, courier};
    const Style faces[] = {normal, bold, italic, underline};
    // The three rows have their baselines at 18, 40 and 62, and v leaves the loop at 84. The later
    // lines are placed from there, at 94, 124 and 154.
    int v = 18;
    for (SInt16 font : fonts) {
        int h = 4;
        TextFont(font);
        TextSize(12);
        for (Style face : faces) {
            TextFace(face);
            MoveTo(SInt16(h), SInt16(v));
            DrawString((const unsigned char *)"\12Stock 1,5");
            h += 100;
        }
        v += 22;
    }
    TextFont(geneva);
    TextSize(18);
    TextFace(bold | italic);
    MoveTo(4, SInt16(v + 10));
    DrawString((const unsigned char *)"\22Bold italic \xC9 \x8A\x8E\xA7");
    TextFace(outline);
    MoveTo(4, SInt16(v + 40));
    DrawString((const unsigned char *)"\7Outline");
    TextFace(shadow);
    // Moves relative to the pen, so the second word starts 10 pixels after the end of "Outline",
    // on the same baseline.
    Move(10, 0);
    DrawString((const unsigned char *)"\6Shadow");
    TextFace(normal);
    TextSize(9);
    MoveTo(4, SInt16(v + 70));
    DrawString((const unsigned char *)"\37Nine point labels: 0.25 (1/DT)");
    expect_golden(w.world, "fonts_and_faces.png");
}

TEST(TextGolden, UpwardAxisLabels)
{
    Test_World w(120, 160);
    TextFont(geneva);
    TextSize(12);
    // The pen starts near the bottom of the 160-pixel port because upward text runs towards
    // smaller v.
    MoveTo(20, 150);
    // The length byte is octal: \14 is 12, the length of "Population A".
    draw_string_upward((const unsigned char *)"\14Population A");
    TextFont(times);
    TextSize(18);
    MoveTo(60, 150);
    draw_string_upward((const unsigned char *)"\2AB");
    // srcCopy paints the run's cell in the back colour, turned with the text.
    TextMode(srcCopy);
    TextSize(10);
    MoveTo(100, 150);
    draw_string_upward((const unsigned char *)"\4Copy");
    expect_golden(w.world, "upward_labels.png");
}

} // namespace

namespace {

// Text cut by the port's edge shows exactly the pixels that a wider port shows there, upright
// and upward, in the faces that grow the glyphs.
TEST(TextDrawing, TextAcrossThePortEdgeMatchesAWiderPort)
{
    const Style faces[] = {normal, shadow | underline, outline | italic};
    for (Style face : faces)
        for (bool up : {false, true}) {
            const unsigned char *s = (const unsigned char *)"\16Edge of a port";
            // Sets font, size and face on each call because each world is a new port with text
            // settings of its own.
            auto draw = [&](SInt16 h, SInt16 v) {
                TextFont(times);
                TextSize(20);
                TextFace(face);
                MoveTo(h, v);
                up ? draw_string_upward(s) : DrawString(s);
            };
            std::vector<UInt32> narrow, wide;
            {
                Test_World w(100, 100);
                // Upright text starts 60 pixels left of the port, so its beginning is cut. Upward
                // text starts 40 pixels below the top edge, so its end is cut.
                up ? draw(50, 40) : draw(-60, 40);
                for (int v = 0; v < 100; ++v)
                    for (int h = 0; h < 100; ++h)
                        narrow.push_back(w.pixel(h, v));
            }
            {
                Test_World w(200, 200);
                // The pen is moved by exactly 100 from the narrow case, along the direction of the
                // text. Column 0 there lies 60 pixels into the word, as column 100 does here (40 +
                // 60); upward, row 0 matches row 100.
                up ? draw(50, 140) : draw(40, 40);
                for (int v = 0; v < 100; ++v)
                    for (int h = 0; h < 100; ++h)
                        wide.push_back(up ? w.pixel(h, v + 100) : w.pixel(h + 100, v));
            }
            EXPECT_TRUE(narrow == wide) << "face " << int(face) << (up ? " upward" : "");
        }
}

TEST(TextDrawing, HugeTextCostsOnlyWhatShows)
{
    Test_World w(64, 64);
    TextSize(1024);
    unsigned char s[256];
    // 255 is the longest text a length byte can give.
    s[0] = 255;
    for (int i = 1; i <= 255; ++i)
        s[i] = UInt8('A' + i % 26);
    // The baseline lies far below the 64-pixel port, but letters of this size rise from 600 past
    // its top.
    MoveTo(-500, 600);
    DrawString(s);
    int inked = 0;
    for (int v = 0; v < 64; ++v)
        for (int h = 0; h < 64; ++h)
            inked += (w.pixel(h, v) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(inked, 0) << "a giant letter covers part of the port";
    Point pen;
    GetPen(&pen);
    // 255 letters at this size are much wider than 32767 pixels. The saturated sum, 32267, still
    // fits a 16-bit coordinate, where a wrapped width would leave the pen elsewhere.
    EXPECT_EQ(pen.h, -500 + 32767) << "a width past 32767 saturates";
}

} // namespace
