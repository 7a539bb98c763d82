// Records the pictures of the resource file with the platform layer's own QuickDraw and picture
// recorder, and writes each in its stream form (the header big-endian, as a 'PICT' resource holds
// it): splash.pict (resource 19476, the start-up splash), about_press.pict (resource 10006,
// shown while the About box's picture is pressed) and gf_grid.pict (resource 25015, the grid of
// the graphical-function page).
//   make_pictures FOLDER [--png]   (--png also writes each as a PNG file beside it, to look at)
#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"
#include "toolbox/text.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const RGBColor kNavy{0x1C1C, 0x3A3A, 0x6A6A};
const RGBColor kPaper{0xFAFA, 0xFBFB, 0xFDFD};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kBlack{0, 0, 0};
const RGBColor kInk{0x2A2A, 0x2E2E, 0x3535};
const RGBColor kStock{0xD8D8, 0xE6E6, 0xF6F6};
const RGBColor kFlow{0x3B3B, 0x7A7A, 0xB0B0};
const RGBColor kConverter{0xF6F6, 0xE3E3, 0xC4C4};
const RGBColor kAccent{0xC0C0, 0x3030, 0x2828};
const RGBColor kGrey{0x7070, 0x7474, 0x7C7C};

void text_at(SInt16 h, SInt16 v, const char *utf8)
{
    Str255 s;
    string_to_pstring(utf8_to_mac_roman(utf8), s);
    MoveTo(h, v);
    DrawString(s);
}

void centred_text(SInt16 centre, SInt16 v, const char *utf8)
{
    Str255 s;
    string_to_pstring(utf8_to_mac_roman(utf8), s);
    MoveTo(SInt16(centre - StringWidth(s) / 2), v);
    DrawString(s);
}

void fill(const Rect &r, const RGBColor &c)
{
    RGBForeColor(&c);
    PaintRect(&r);
}

// A cloud: three overlapping ovals with their outline.
void cloud(SInt16 h, SInt16 v)
{
    const Rect parts[3] = {{SInt16(v - 10), SInt16(h - 18), SInt16(v + 8), SInt16(h)},
                           {SInt16(v - 14), SInt16(h - 8), SInt16(v + 6), SInt16(h + 12)},
                           {SInt16(v - 6), SInt16(h - 4), SInt16(v + 12), SInt16(h + 18)}};
    for (const Rect &r : parts) {
        RGBForeColor(&kWhite);
        PaintOval(&r);
        RGBForeColor(&kInk);
        FrameOval(&r);
    }
    for (const Rect &r : parts) {
        Rect inner = r;
        InsetRect(&inner, 1, 1);
        RGBForeColor(&kWhite);
        PaintOval(&inner);
    }
}

// A pipe from h1 to h2 at height v with its valve in the middle.
void pipe(SInt16 h1, SInt16 h2, SInt16 v)
{
    RGBForeColor(&kFlow);
    Rect band{SInt16(v - 4), h1, SInt16(v + 4), h2};
    PaintRect(&band);
    RGBForeColor(&kInk);
    MoveTo(h1, SInt16(v - 4));
    LineTo(h2, SInt16(v - 4));
    MoveTo(h1, SInt16(v + 4));
    LineTo(h2, SInt16(v + 4));
    // The arrow head at the end.
    PolyHandle head = OpenPoly();
    MoveTo(SInt16(h2 - 10), SInt16(v - 10));
    LineTo(h2, v);
    LineTo(SInt16(h2 - 10), SInt16(v + 10));
    LineTo(SInt16(h2 - 10), SInt16(v - 10));
    ClosePoly();
    RGBForeColor(&kFlow);
    PaintPoly(head);
    RGBForeColor(&kInk);
    FramePoly(head);
    KillPoly(head);
    // The valve.
    const SInt16 mid = SInt16((h1 + h2) / 2);
    Rect valve{SInt16(v - 11), SInt16(mid - 11), SInt16(v + 11), SInt16(mid + 11)};
    RGBForeColor(&kWhite);
    PaintOval(&valve);
    RGBForeColor(&kInk);
    FrameOval(&valve);
    MoveTo(mid, SInt16(v - 11));
    LineTo(mid, SInt16(v - 22));
    MoveTo(SInt16(mid - 6), SInt16(v - 22));
    LineTo(SInt16(mid + 6), SInt16(v - 22));
}

void stock(const Rect &box, const char *name, int level_percent)
{
    fill(box, kWhite);
    Rect level = box;
    level.top = SInt16(box.bottom - (box.bottom - box.top) * level_percent / 100);
    fill(level, kStock);
    RGBForeColor(&kInk);
    PenSize(2, 2);
    FrameRect(&box);
    PenNormal();
    TextFont(helvetica);
    TextSize(12);
    TextFace(bold);
    centred_text(SInt16((box.left + box.right) / 2), SInt16(box.bottom + 16), name);
    TextFace(normal);
}

void converter(SInt16 h, SInt16 v, const char *name)
{
    Rect r{SInt16(v - 12), SInt16(h - 12), SInt16(v + 12), SInt16(h + 12)};
    RGBForeColor(&kConverter);
    PaintOval(&r);
    RGBForeColor(&kInk);
    FrameOval(&r);
    TextFont(helvetica);
    TextSize(11);
    centred_text(h, SInt16(v - 18), name);
}

// A connector: a thin red arc from one object towards another, ending in a small head.
void connector(SInt16 h1, SInt16 v1, SInt16 h2, SInt16 v2)
{
    RGBForeColor(&kAccent);
    MoveTo(h1, v1);
    LineTo(h2, v2);
    Rect head{SInt16(v2 - 3), SInt16(h2 - 3), SInt16(v2 + 3), SInt16(h2 + 3)};
    PaintOval(&head);
}

void draw_splash(const Rect &frame)
{
    fill(frame, kPaper);
    Rect band{0, 0, 124, frame.right};
    fill(band, kNavy);
    RGBForeColor(&kWhite);
    TextFont(helvetica);
    TextFace(bold);
    TextSize(48);
    text_at(36, 72, "Quorel");
    TextFace(normal);
    TextSize(20);
    text_at(236, 72, "8.0");
    TextSize(14);
    text_at(38, 104, "System dynamics modelling");

    // A stock with its inflow and outflow between two clouds, driven by two converters.
    cloud(52, 214);
    pipe(72, 190, 214);
    Rect box{184, 190, 244, 310};
    stock(box, "Population", 55);
    pipe(310, 428, 214);
    cloud(448, 214);
    converter(96, 160, "birth rate");
    converter(404, 160, "lifetime");
    connector(106, 168, 122, 196);
    connector(394, 168, 378, 196);
    connector(196, 188, 140, 200);
    connector(304, 188, 360, 200);

    RGBForeColor(&kGrey);
    TextFont(helvetica);
    TextSize(12);
    centred_text(SInt16(frame.right / 2), SInt16(frame.bottom - 20), "Click to begin");
    RGBForeColor(&kBlack);
}

// Shown while the About box's picture is held: the loop that the splash's model runs, drawn as
// its feedback.
void draw_about_press(const Rect &frame)
{
    fill(frame, kNavy);
    RGBForeColor(&kWhite);
    TextFont(helvetica);
    TextFace(bold);
    TextSize(15);
    centred_text(SInt16(frame.right / 2), 28, "Stocks, flows and feedback");
    TextFace(normal);
    // Two arcs that chase each other: the reinforcing loop of births.
    PenSize(3, 3);
    RGBForeColor(&kStock);
    Rect loop{48, 72, 148, 182};
    FrameArc(&loop, 20, 150);
    RGBForeColor(&kConverter);
    FrameArc(&loop, 200, 150);
    PenNormal();
    RGBForeColor(&kWhite);
    TextSize(28);
    centred_text(127, 108, "+");
    TextSize(11);
    centred_text(SInt16(frame.right / 2), SInt16(frame.bottom - 12), "More people, more births, more people");
    RGBForeColor(&kBlack);
}

// The graphical-function page's grid: 13 columns and 10 rows of 20 pixels, light lines on white,
// the middle lines a little darker.
void draw_gf_grid(const Rect &frame)
{
    fill(frame, kWhite);
    const RGBColor light{0xD8D8, 0xDCDC, 0xE4E4};
    const RGBColor mid{0xA8A8, 0xB0B0, 0xBCBC};
    for (SInt16 h = frame.left; h < frame.right; h = SInt16(h + 20)) {
        RGBForeColor(h - frame.left == 120 ? &mid : &light);
        MoveTo(h, frame.top);
        LineTo(h, SInt16(frame.bottom - 1));
    }
    for (SInt16 v = frame.top; v < frame.bottom; v = SInt16(v + 20)) {
        RGBForeColor(v - frame.top == 100 ? &mid : &light);
        MoveTo(frame.left, v);
        LineTo(SInt16(frame.right - 1), v);
    }
    RGBForeColor(&kBlack);
}

bool g_png = false;

bool record(const Rect &frame, void (*draw)(const Rect &), const std::string &path)
{
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &frame, nullptr, nullptr, 0) != noErr)
        return false;
    CGrafPtr saved_port;
    GDHandle saved_device;
    GetGWorld(&saved_port, &saved_device);
    SetGWorld(world, nullptr);
    PicHandle pic = OpenPicture(&frame);
    bool ok = pic != nullptr;
    if (pic) {
        draw(frame);
        ClosePicture();
        ok = check_picture(pic) == pict_ok;
        std::vector<UInt8> bytes = pict_to_bytes(pic);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        ok = ok && bool(out);
        if (g_png)
            ok = ok && write_picture_png(pic, path + ".png") == noErr;
        KillPicture(pic);
    }
    SetGWorld(saved_port, saved_device);
    DisposeGWorld(world);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--png")) {
        std::fprintf(stderr, "usage: make_pictures FOLDER [--png]\n");
        return 2;
    }
    g_png = argc == 3;
    const std::string folder = argv[1];
    const Rect splash{0, 0, 342, 510};
    const Rect press{0, 0, 171, 255};
    if (!record(splash, draw_splash, folder + "/splash.pict") ||
        !record(press, draw_about_press, folder + "/about_press.pict") ||
        !record(Rect{0, 0, 201, 241}, draw_gf_grid, folder + "/gf_grid.pict")) {
        std::fprintf(stderr, "make_pictures: a picture could not be written into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
