// The splash window and the About box.
#include "shell/program/about_box.h"

#include "shell/program/app_main.h"
#include "shell/program/shell_utilities.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"

#include <cstring>

namespace {

// Shows the start-up picture window, runs the modal version dialog and builds and draws their
// version, memory and floating-point lines. The splash lives in g_splash from show_splash to
// close_splash. In the dialog, about_box_filter turns a mouse press into an item hit, which ends
// ModalDialog, and show_about_box then acts on that hit. The drawing procedures take their item's
// box, set the style through Item_Text and share version_baseline, so their lines sit at the same
// height within their items.
constexpr SInt16 kDialogTexts = 2001;
constexpr SInt16 kVersionShort = 34;  // "Version %d.%d"
constexpr SInt16 kVersionLong = 35;   // "Version %d.%d.%d"
constexpr SInt16 kMemoryKilobytes = 37;
constexpr SInt16 kMemoryMegabytes = 38;
constexpr SInt16 kFpuPresent = 39;
constexpr SInt16 kVersionLabel = 45;
constexpr SInt16 kVersionFromResource = 62; // "Version %s"
constexpr Size kMegabyte = 1048576;

// A null window means no splash is shown; the picture may be null while the window is up.
struct Splash {
    WindowPtr window = nullptr;
    PicHandle picture = nullptr;
};
Splash g_splash;

// Draws at the pen and leaves the pen after the text, so two calls in a row make one line.
void draw_pstring(const std::string &text)
{
    Str255 s;
    string_to_pstring(text, s);
    DrawString(s);
}

// Measures in the current port's font, face and size, so the style must be set before the call.
SInt16 text_width(const std::string &text)
{
    Str255 s;
    string_to_pstring(text, s);
    return StringWidth(s);
}

Rect item_rect(DialogPtr dialog, SInt16 item)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(dialog, item, &type, &h, &box);
    return box;
}

// The text of the About box's user items: italic in the dialog's port; the port, face, size
// and font are put back when it ends.
struct Item_Text {
    GrafPtr saved = nullptr;
    explicit Item_Text(DialogPtr dialog)
    {
        GetPort(&saved);
        SetPort(dialog);
        TextFace(italic);
        TextSize(12);
    }
    ~Item_Text()
    {
        // These resets act on the current port, so they come before the saved port returns. They
        // set plain face and the default size and font, not values read earlier.
        TextFace(normal);
        TextSize(0);
        TextFont(0);
        SetPort(saved);
    }
    Item_Text(const Item_Text &) = delete;
    Item_Text &operator=(const Item_Text &) = delete;
};

// The baseline of the version line, in 12-point italic: the item's bottom less the descent and 1.
SInt16 version_baseline(const Rect &box)
{
    FontInfo info;
    // Reads the current port at its current size. With a bottom of 100 and a descent of 3 the
    // baseline is 96.
    GetFontInfo(&info);
    return SInt16(box.bottom - info.descent - 1);
}

// Draws a line of 11-point italic text at an item's left edge on the version baseline.
void draw_small_line(DialogPtr dialog, SInt16 item, const std::string &text)
{
    const Rect box = item_rect(dialog, item);
    Item_Text style(dialog);
    // Taken while the size is still 12; after TextSize(11) the smaller descent could move the line
    // off the version's baseline.
    const SInt16 baseline = version_baseline(box);
    TextSize(11);
    MoveTo(box.left, baseline);
    draw_pstring(text);
}

} // namespace

// --- The splash ---

void show_splash()
{
    if (g_splash.window)
        return;
    GrafPtr saved;
    GetPort(&saved);
    PenState pen;
    GetPenState(&pen);
    Rect bounds{30, 10, 372, 520};
    const unsigned char empty[1] = {0};
    // Created invisible and behind the other windows; ShowWindow and SelectWindow below bring it
    // up in front.
    WindowPtr w = window_ptr(reinterpret_cast<WindowPeek>(
        NewCWindow(nullptr, &bounds, empty, false, dBoxProc, nullptr, true, 0)));
    if (!w) {
        SetPenState(&pen);
        SetPort(saved);
        return;
    }
    g_splash.window = w;
    g_splash.picture = GetPicture(kSplashPicture); // detached: ours to dispose of
    ShowWindow(w);
    SelectWindow(w);
    SetPort(w);
    Rect content = w->portRect;
    ClipRect(&content);
    EraseRect(&content);
    if (g_splash.picture) {
        Rect frame = (**g_splash.picture).picFrame;
        // Moves the frame to the window's corner and keeps its size, so the picture is drawn
        // unscaled.
        OffsetRect(&frame, SInt16(-frame.left), SInt16(-frame.top));
        DrawPicture(g_splash.picture, &frame);
    }
    // Drawn once, now: nothing is left for an update to do.
    ValidRect(&content);
    SetPenState(&pen);
    SetPort(saved);
}

void close_splash()
{
    WindowPtr w = g_splash.window;
    if (!w)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    // Drops mouse events still waiting, so that a click meant for the splash does not act on what
    // lies beneath it.
    FlushEvents(mDownMask | mUpMask, 0);
    if (g_splash.picture)
        KillPicture(g_splash.picture);
    DisposeWindow(w);
    // Start-up closes the splash after the first click and shutdown calls this again; the cleared
    // record makes the second call return at once.
    g_splash = Splash{};
    // If the splash was itself the current port it is gone now, so the window manager's port takes
    // its place.
    SetPort(saved == w ? window_manager_port() : saved);
}

WindowPtr splash_window() { return g_splash.window; }

// --- The About box ---

bool about_box_filter(DialogPtr dialog, EventRecord *event, SInt16 *item)
{
    // False leaves keys, updates and other events to ModalDialog.
    if (event->what != mouseDown)
        return false;
    const Rect box = item_rect(dialog, kAboutPictureItem);
    Point local = event->where;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(dialog);
    // The press is in screen coordinates and the item's box in the dialog's. GlobalToLocal
    // converts through the current port, which must therefore be the dialog.
    GlobalToLocal(&local);
    SetPort(saved);
    *item = PtInRect(local, &box) ? kAboutPictureItem : 1;
    // True ends ModalDialog with the item set above. A press anywhere off the picture answers 1,
    // the cancel item, and so closes the box.
    return true;
}

void show_about_box()
{
    GrafPtr saved;
    GetPort(&saved);
    begin_modal();
    DialogPtr dialog = GetNewDialog(kAboutDialog, nullptr, in_front_of_all());
    if (!dialog) {
        end_modal();
        SetPort(saved);
        return;
    }
    const Rect version_box = item_rect(dialog, kAboutVersionItem);
    // Installed before ShowWindow so that the first update can already draw the version; the item
    // keeps its own box.
    SetDItem(dialog, kAboutVersionItem, userItem, reinterpret_cast<Handle>(&draw_version), &version_box);
    SetDialogCancelItem(dialog, 1);
    ShowWindow(dialog);
    SetPort(dialog);
    SInt16 hit = 0;
    // Called once, not in a loop: the first hit either closes the box or leads to the pressed
    // picture.
    ModalDialog(about_box_filter, &hit);
    if (hit == kAboutPictureItem) {
        if (PicHandle pressed = GetPicture(kAboutPressPicture)) {
            const Rect box = item_rect(dialog, kAboutPictureItem);
            SetPort(dialog);
            EraseRect(&box);
            // Scaled to the item's box. The wait below runs at least once, even if the button is
            // already up.
            DrawPicture(pressed, &box);
            // Shown until the button is released.
            do
                shell_wait(Shell_Wait::about_press);
            while (StillDown());
            KillPicture(pressed);
        }
    }
    DisposeDialog(dialog);
    end_modal();
    SetPort(saved);
}

std::string version_text(ConstStringPtr short_version, UInt16 version)
{
    // The digits are read as plain binary: 0x0712 gives 7, 1 and 2, while a high byte of 0x10
    // gives 16.
    const long major = version >> 8, minor = (version >> 4) & 0xF, third = version & 0xF;
    // A string that is not null wins over the version word, even when it is empty.
    if (short_version)
        return fill_placeholders(string_list_text(kDialogTexts, kVersionFromResource),
                                 {pstring_to_string(short_version)});
    // A third digit of 0 is left out: 0x0710 uses the short form with 7 and 1.
    if (third != 0)
        return fill_placeholders(string_list_text(kDialogTexts, kVersionLong),
                                 {std::to_string(major), std::to_string(minor), std::to_string(third)});
    return fill_placeholders(string_list_text(kDialogTexts, kVersionShort), {std::to_string(major), std::to_string(minor)});
}

// Tenths are cut off, not rounded: 1572864 bytes give 1 and 5, and 2097151 bytes, one short of 2
// MB, give 1 and 9.
void memory_figures(Size free_bytes, long *whole, long *tenths)
{
    *whole = long(free_bytes / kMegabyte);
    *tenths = long((free_bytes % kMegabyte) * 10 / kMegabyte); // always 0 to 9
}

std::string memory_text(Size free_bytes)
{
    // Whole kilobytes, rounded down, so the largest figure here is 1023.
    if (free_bytes < kMegabyte)
        return fill_placeholders(string_list_text(kDialogTexts, kMemoryKilobytes), {std::to_string(free_bytes / 1024)});
    long whole, tenths;
    memory_figures(free_bytes, &whole, &tenths);
    return fill_placeholders(string_list_text(kDialogTexts, kMemoryMegabytes), {std::to_string(whole), std::to_string(tenths)});
}

void draw_version(DialogPtr dialog, SInt16 item)
{
    const SInt16 saved_file = CurResFile();
    // Resource searches now start at the program's own file; the file current before is put back
    // at the end.
    UseResFile(application_resource_file());
    const Program_Version &v = program_version();
    const std::string text = version_text(v.has_resource ? v.short_version : nullptr, v.version);
    const std::string label = string_list_text(kDialogTexts, kVersionLabel);
    const Rect box = item_rect(dialog, item);
    {
        // The inner block ends the style before the resource file is restored. The widths below
        // need this style, and the old colour must return while the dialog is still the port.
        Item_Text style(dialog);
        RGBColor previous;
        GetForeColor(&previous);
        const RGBColor blue{0, 0, 56797};
        RGBForeColor(&blue);
        // Half the room left over. In a box 300 wide with texts of 60 and 140 it is 50, and the
        // line starts 30 from the left edge, 20 left of centre. At 19 or less it starts at the
        // edge itself.
        const int spare = (box.right - box.left - text_width(label) - text_width(text)) / 2;
        MoveTo(SInt16(spare > 19 ? box.left + spare - 20 : box.left), version_baseline(box));
        draw_pstring(text);
        draw_pstring(label);
        RGBForeColor(&previous);
    }
    UseResFile(saved_file);
}

// Free memory is read afresh at each drawing, so the figure can change between updates.
void draw_memory(DialogPtr dialog, SInt16 item) { draw_small_line(dialog, item, memory_text(FreeMem())); }

void draw_fpu(DialogPtr dialog, SInt16 item)
{
    // Without the unit the item stays blank.
    if (program_features().fpu)
        draw_small_line(dialog, item, string_list_text(kDialogTexts, kFpuPresent));
}
