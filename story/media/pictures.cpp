/*
 * Makes picture records from PICT files, memory pictures and PNG or JPEG images, and draws them. A
 * record either owns a picture in memory or only describes a file, whose data is then loaded for
 * one draw and killed. The tab functions first test whether the rectangle shows, get the record
 * through tab_record, and pass it on to be drawn straight or through an off-screen world. The
 * shared reading flag keeps opening silent and free of conversion. Handle blocks can move when
 * memory is allocated, so record pointers are fetched again after such steps.
 */
#include "story/media/pictures.h"

#include "diagram/drawing/diagram_update.h"
#include "store/interface/interface_services.h"
#include "store/services/shell_services.h"
#include "story/media/media_strings.h"
#include "toolbox/files/files.h"
#include "toolbox/memory.h"
#include "toolbox/pictures/jpeg.h"
#include "toolbox/quickdraw.h"
#include "toolbox/textedit/textedit.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// --- Files ---

Picture_Data *record_of(Handle record)
{
    // Null, emptied and undersized handles all give null, so callers test one result. The pointer
    // holds only until the block moves; ask again after anything that allocates.
    return record && *record && GetHandleSize(record) >= Size(sizeof(Picture_Data))
               ? reinterpret_cast<Picture_Data *>(*record)
               : nullptr;
}

bool names_file(const File_Location *spec) { return spec && spec->name[0] != 0; }

std::string location_path(const File_Location *spec)
{
    std::string path;
    if (!names_file(spec) || full_path(spec->volume, spec->directory, spec->name, &path) != noErr)
        return std::string();
    return path;
}

std::string location_name(const File_Location *spec)
{
    return names_file(spec) ? std::string(reinterpret_cast<const char *>(spec->name + 1), spec->name[0]) : std::string();
}

// The modification date of a file in seconds; -1 when it cannot be read.
SInt32 file_date(const std::string &path)
{
    std::error_code error;
    const auto when = std::filesystem::last_write_time(path, error);
    if (error)
        return -1;
    // The clock's epoch depends on the library, so the number is good only for comparing with
    // another from this function. A file that vanished gives -1 and so differs from its earlier
    // date.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    return SInt32(seconds);
}

Media_Problem problem_of_open(OSErr err)
{
    return err == fnfErr || err == dirNFErr || err == bdNamErr ? Media_Problem::missing
           : err == paramErr                                    ? Media_Problem::not_a_file
                                                                : Media_Problem::unreadable;
}

// Up to `limit` bytes of a regular file from `offset`; false when it cannot be read or is longer.
bool read_file_bytes(const std::string &path, long offset, long limit, std::vector<UInt8> *bytes, long *length)
{
    bytes->clear();
    std::FILE *f = open_regular_file_stream(path, nullptr);
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    *length = size;
    ok = ok && size >= 0 && std::fseek(f, offset, SEEK_SET) == 0;
    // An offset at or past the end is a success with no bytes: at offset 512, a 500 byte file
    // gives 0 and a 2000 byte file gives 1488.
    const long wanted = size > offset ? size - offset : 0;
    if (ok && wanted > limit)
        ok = false;
    if (ok && wanted > 0) {
        bytes->resize(size_t(wanted));
        ok = std::fread(bytes->data(), 1, size_t(wanted), f) == size_t(wanted);
    }
    std::fclose(f);
    return ok;
}

UInt16 be16(const UInt8 *p) { return UInt16(p[0] << 8 | p[1]); }

// not_picture means the version marks are absent, so the file may still be an image; damaged means
// the marks were found but the frame is empty or inverted.
enum class Header { ok, not_picture, damaged };

// Checks the picture header that follows the file header; the frame on success.
Header check_header(const UInt8 *data, size_t size, Rect *frame)
{
    // Twelve bytes cover the size word, the four frame coordinates and the version 1 mark at
    // offset 10. Version 2 needs two more, tested on the next line. The size word itself is not
    // looked at.
    if (size < 12)
        return Header::not_picture;
    const bool v2 = size >= 14 && be16(data + 10) == 0x0011 && be16(data + 12) == 0x02FF;
    const bool v1 = be16(data + 10) == 0x1101;
    if (!v1 && !v2)
        return Header::not_picture;
    *frame = Rect{SInt16(be16(data + 2)), SInt16(be16(data + 4)), SInt16(be16(data + 6)), SInt16(be16(data + 8))};
    // Coordinates are signed and come as top, left, bottom, right: the words 0, 0, 0x0064, 0x00C8
    // give a frame 100 high and 200 wide, and 0xFFF6 would be -10.
    if (frame->bottom <= frame->top || frame->right <= frame->left)
        return Header::damaged;
    return Header::ok;
}

// Reads the header of a PICT file into a new record; null with what is wrong when it is none.
Handle read_picture_header(const std::string &path, Media_Problem *why)
{
    OSErr err = noErr;
    std::FILE *f = open_regular_file_stream(path, &err);
    if (!f) {
        *why = problem_of_open(err);
        return nullptr;
    }
    UInt8 start[16] = {}, head[14] = {};
    long size = -1;
    size_t got = 0;
    const size_t start_got = std::fread(start, 1, sizeof start, f);
    if (std::fseek(f, 0, SEEK_END) == 0 && (size = std::ftell(f)) > kPictFileHeader &&
        std::fseek(f, kPictFileHeader, SEEK_SET) == 0)
        got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // The reason starts as the kind of file and is replaced when something more exact is known. A
    // PNG shorter than 512 bytes thus still leaves as image, and open_picture_file goes on to
    // convert it.
    const bool image = bytes_are_png(start, start_got) || bytes_are_jpeg(start, start_got);
    *why = image ? Media_Problem::image : Media_Problem::other_kind;
    if (size <= kPictFileHeader)
        return nullptr;
    if (size - kPictFileHeader > kMaxPictureBytes) {
        *why = Media_Problem::too_large;
        return nullptr;
    }
    Rect frame{};
    const Header header = check_header(head, got, &frame);
    if (header != Header::ok) {
        if (header == Header::damaged)
            *why = Media_Problem::damaged;
        return nullptr;
    }
    Handle record = new_picture_data();
    if (!record) {
        *why = Media_Problem::too_large;
        return nullptr;
    }
    *why = Media_Problem::none;
    Picture_Data *p = record_of(record);
    p->frame = frame;
    // value_8 is the length without the file header, 10000 for a file of 10512 bytes. value_18 is
    // the date that picture_record_frame compares to notice a change. The picture itself is not
    // loaded.
    p->value_8 = SInt32(size - kPictFileHeader);
    p->value_18 = file_date(path);
    return record;
}

// The picture data of a PICT file, checked; null when it cannot be drawn.
PicHandle read_picture_file(const std::string &path)
{
    std::vector<UInt8> bytes;
    long length = 0;
    // The whole data is checked at each load, because the file may have changed since its header
    // went into the record. The caller must kill the result.
    if (!read_file_bytes(path, kPictFileHeader, kMaxPictureBytes, &bytes, &length) || bytes.empty())
        return nullptr;
    if (check_pict_bytes(bytes.data(), bytes.size()) != pict_ok)
        return nullptr;
    return pict_from_bytes(bytes.data(), bytes.size());
}

// --- Drawing ---

bool draw_loaded(PicHandle picture, const Rect *rect)
{
    // DrawPicture returns nothing, so its outcome is asked for at once, before another picture
    // call can replace it.
    DrawPicture(picture, rect);
    return last_picture_error() == pict_ok;
}

// A picture in memory wins over the file. With a null record a named file is still drawn; only the
// frame and the outcome in value_12 go unrecorded.
bool draw_record_here(Handle record, const File_Location *spec, const Rect *rect)
{
    Picture_Data *p = record_of(record);
    bool drawn = false;
    if (p && p->picture) {
        drawn = draw_loaded(reinterpret_cast<PicHandle>(p->picture), rect);
    } else if (names_file(spec)) {
        // Pictures of files are read at each draw and let go at once.
        if (PicHandle picture = read_picture_file(location_path(spec))) {
            if ((p = record_of(record)))
                p->frame = (**picture).picFrame;
            drawn = draw_loaded(picture, rect);
            KillPicture(picture);
        }
    }
    if ((p = record_of(record)))
        p->value_12 = drawn ? 1 : 0;
    return drawn;
}

// Not while printing or recording a picture of the diagram (the diagram has no outline mode);
// the memory check is a limit on the pixels.
bool offscreen_allowed(const Rect *rect)
{
    const Diagram_Draw_State &state = diagram_draw_state();
    if (state.printing || state.recording || !rect)
        return false;
    // The limit is 16777216 pixels: 5000 by 3000 passes with 15000000, 5000 by 4000 is refused
    // with 20000000. Empty and inverted rectangles are refused too.
    const long width = rect->right - rect->left, height = rect->bottom - rect->top;
    return width > 0 && height > 0 && width * height <= kMaxOffscreenPixels;
}

// A world returned belongs to the caller even when drawn is false, and must be disposed of or
// given to copy_offscreen_to_port. Null means no world was made.
GWorldPtr draw_into_world(Handle record, const File_Location *spec, GrafPtr port, const Rect *rect, bool *drawn)
{
    *drawn = false;
    if (!offscreen_allowed(rect))
        return nullptr;
    // The world has its origin at 0, 0: left 100, top 50, right 300, bottom 150 becomes 0, 0, 200,
    // 100. The later copy moves the picture back to rect.
    Rect bounds = *rect;
    OffsetRect(&bounds, SInt16(-rect->left), SInt16(-rect->top));
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr)
        return nullptr;
    CGrafPtr saved_port;
    GDHandle saved_device;
    // Saved before the switch and restored after the draw; otherwise the caller's next drawing
    // would land in the world.
    GetGWorld(&saved_port, &saved_device);
    SetGWorld(world, nullptr);
    LockPixels(GetGWorldPixMap(world));
    // A picture need not paint its whole frame, so the rest gets a defined background.
    EraseRect(&bounds);
    *drawn = draw_record_here(record, spec, &bounds);
    UnlockPixels(GetGWorldPixMap(world));
    SetGWorld(saved_port, saved_device);
    if (port)
        SetPort(port);
    return world;
}

// The part of rect that shows in the port; false when it cannot be worked out.
bool visible_part(GrafPtr port, const Rect *rect, bool *visible)
{
    *visible = true;
    // While recording, the port's regions are not consulted, so a picture that is covered or
    // clipped in the window is still drawn.
    if (!port || !rect || diagram_draw_state().recording)
        return true;
    RgnHandle shown = NewRgn();
    if (!shown)
        return false;
    RectRgn(shown, rect);
    if (port->visRgn)
        SectRgn(shown, port->visRgn, shown);
    if (port->clipRgn)
        SectRgn(shown, port->clipRgn, shown);
    *visible = !EmptyRgn(shown);
    DisposeRgn(shown);
    return true;
}

// Opens a tab's record when it names a file but has none yet (as when a document is read).
Handle tab_record(Media_Tab *tab)
{
    if (!tab)
        return nullptr;
    if (!tab->data && media_names_file(tab)) {
        // The flag makes open_picture_file skip alerts and conversion, so a draw cannot interrupt
        // the user or write a file. The former value is put back because a document may be being
        // read already.
        const bool was = reading_media();
        set_reading_media(true);
        tab->data = open_picture_file(&tab->location, tab->alias);
        set_reading_media(was);
    }
    return tab->data;
}

} // namespace

// --- Records ---

Handle picture_record_of(PicHandle picture)
{
    if (!picture)
        return nullptr;
    // HandToHand puts a duplicate in the variable, so the caller keeps its picture and the record
    // owns the copy, which is disposed of when no record can be made.
    Handle copy = reinterpret_cast<Handle>(picture);
    if (HandToHand(&copy) != noErr || !copy)
        return nullptr;
    Handle record = new_picture_data();
    if (!record) {
        DisposeHandle(copy);
        return nullptr;
    }
    Picture_Data *p = record_of(record);
    p->frame = (**picture).picFrame;
    p->value_8 = SInt32(GetHandleSize(copy));
    p->picture = copy;
    return record;
}

PicHandle picture_record_picture(Handle record)
{
    Picture_Data *p = record_of(record);
    return p ? reinterpret_cast<PicHandle>(p->picture) : nullptr;
}

void dispose_picture_record(Handle record) { dispose_picture_data(record); }

Handle duplicate_picture_record(Handle record)
{
    if (!record_of(record))
        return nullptr;
    Handle copy = record;
    if (HandToHand(&copy) != noErr || !copy)
        return nullptr;
    Picture_Data *p = record_of(copy);
    // The copied record still points at the original's picture. It gets one of its own so that the
    // two records never share a handle; on failure the original is untouched.
    if (p->picture) {
        Handle picture = p->picture;
        if (HandToHand(&picture) != noErr || !picture) {
            DisposeHandle(copy);
            return nullptr;
        }
        record_of(copy)->picture = picture;
    }
    return copy;
}

// A PICT file is taken as it is (every PICT is drawn here, a lossless copy would only double
// it); an image file becomes a PICT beside itself, and its picture stays in the record since
// that file may not have been written.
Handle open_picture_file(File_Location *spec, Handle, Media_Problem *problem)
{
    Media_Problem ignored = Media_Problem::none;
    Media_Problem &why = problem ? *problem : ignored;
    why = Media_Problem::missing;
    if (!names_file(spec))
        return nullptr;
    std::string path = location_path(spec);
    const std::string name = location_name(spec);
    if (path.empty())
        return nullptr;
    const bool quiet = reading_media();
    Handle record = read_picture_header(path, &why);
    if (record || quiet)
        return record;
    // Conversion is tried only for a readable file of another kind; for the other problems it
    // could not help, so they are told at once.
    if (why != Media_Problem::other_kind && why != Media_Problem::image) {
        show_message_alert(kStopAlert, media_problem_message(kMediaPicture, why, name).c_str());
        return nullptr;
    }
    // Not a picture file: an image becomes one, beside it.
    PicHandle converted = nullptr;
    if (convert_image_to_pict(&path, &converted) != 1) {
        why = Media_Problem::other_kind;
        show_message_alert(kStopAlert, media_message(kNotPictureText, name).c_str());
        return nullptr;
    }
    why = Media_Problem::none;
    Str255 full;
    if (full_mac_path(path, full)) {
        std::memcpy(spec->name, full, size_t(full[0]) + 1);
        spec->directory = 0;
    } else {
        spec->name[0] = 0; // the picture stays in the tab without its file
    }
    // The record takes a copy, so the converted picture is killed here. Conversion has changed
    // path, so the date stored is that of the new PICT file.
    record = picture_record_of(converted);
    KillPicture(converted);
    if (Picture_Data *p = record_of(record))
        p->value_18 = file_date(path);
    show_message_alert(kNoteAlert, media_message(kConvertedPictureText, name).c_str());
    return record;
}

Rect picture_record_frame(Handle record, const File_Location *spec, Handle)
{
    Picture_Data *p = record_of(record);
    if (!p)
        return Rect{0, 0, 0, 0};
    // A picture in memory needs no file check. When the date differs but the header cannot be
    // read, as after the file was deleted, the last known frame stays in use.
    if (names_file(spec) && !p->picture) {
        const std::string path = location_path(spec);
        if (file_date(path) != p->value_18) {
            Media_Problem why;
            if (Handle fresh = read_picture_header(path, &why)) {
                const Picture_Data *f = record_of(fresh);
                p = record_of(record);
                p->frame = f->frame;
                p->value_8 = f->value_8;
                p->value_12 = f->value_12;
                p->value_18 = f->value_18;
                dispose_picture_data(fresh);
            }
        }
    }
    return record_of(record)->frame;
}

bool draw_picture_record(Handle record, const File_Location *spec, Handle, const Rect *rect)
{
    return rect && draw_record_here(record, spec, rect);
}

// Takes over world and disposes of it even when port or rect is null and nothing is copied. With
// steps above 0 both regions are changed in place, so pass regions that may be used up.
void copy_offscreen_to_port(GWorldPtr world, GrafPtr port, const Rect *rect, SInt16 steps, RgnHandle region_a,
                            RgnHandle region_b)
{
    if (!world)
        return;
    if (port && rect) {
        SetPort(port);
        const Rect source = world->portRect;
        if (steps > 0 && region_a && region_b) {
            RgnHandle band = NewRgn();
            // Each step shrinks region_b by 2 on every side and copies the ring left between the
            // regions. If both start as a 100 by 100 square, the first ring leaves 96 by 96 and
            // ten steps leave 60 by 60, which the copy after the loop fills. Without memory for
            // band that copy does everything.
            for (SInt16 i = 0; band && i < steps; ++i) {
                InsetRgn(region_b, 2, 2);
                DiffRgn(region_a, region_b, band);
                CopyBits(&world->portBits, &port->portBits, &source, rect, srcCopy, band);
                CopyRgn(region_b, region_a);
            }
            if (band)
                DisposeRgn(band);
            CopyBits(&world->portBits, &port->portBits, &source, rect, srcCopy, region_a);
        } else {
            // region_a masks only when steps is 0; a negative count, or a positive one lacking a
            // region, copies the whole rectangle.
            CopyBits(&world->portBits, &port->portBits, &source, rect, srcCopy, steps == 0 ? region_a : nullptr);
        }
    }
    DisposeGWorld(world);
}

bool draw_picture_record_offscreen(Handle record, const File_Location *spec, Handle, GrafPtr port, const Rect *rect,
                                   SInt16 steps, RgnHandle region_a, RgnHandle region_b)
{
    bool drawn = false;
    GWorldPtr world = draw_into_world(record, spec, port, rect, &drawn);
    if (!world)
        return false;
    // The world was erased but holds no complete picture, so it is dropped and the port keeps its
    // contents.
    if (!drawn) {
        DisposeGWorld(world);
        return false;
    }
    copy_offscreen_to_port(world, port, rect, steps, region_a, region_b);
    return true;
}

GWorldPtr picture_record_offscreen(Handle record, const File_Location *spec, Handle, GrafPtr port, const Rect *rect)
{
    bool drawn = false;
    GWorldPtr world = draw_into_world(record, spec, port, rect, &drawn);
    if (world && !drawn) {
        DisposeGWorld(world);
        return nullptr;
    }
    return world;
}

// --- Tabs ---

bool draw_tab_picture(Media_Tab *tab, GrafPtr port, const Rect *rect)
{
    if (!tab)
        return false;
    if (port)
        SetPort(port);
    bool visible = true;
    // This comes before tab_record, so a tab that does not show costs no file access.
    if (!visible_part(port, rect, &visible) || !visible)
        return true;
    Handle record = tab_record(tab);
    // record may be null here; the file named by the location is then still tried before the text
    // is drawn.
    if (draw_picture_record(record, &tab->location, tab->alias, rect))
        return true;
    if (rect) {
        const std::string text = media_message(kPictureFailedText, std::string());
        TETextBox(text.data(), long(text.size()), rect, teJustCenter);
    }
    return false;
}

bool draw_tab_picture_buffered(Media_Tab *tab, GrafPtr port, const Rect *rect)
{
    if (!tab)
        return false;
    bool visible = true;
    if (!visible_part(port, rect, &visible) || !visible)
        return true;
    Handle record = tab_record(tab);
    return draw_picture_record_offscreen(record, &tab->location, tab->alias, port, rect, 0, nullptr, nullptr);
}

bool draw_tab_picture_stepped(Handle tab, GrafPtr port, const Rect *rect, SInt16 steps, RgnHandle region_a,
                              RgnHandle region_b)
{
    if (!tab || GetHandleSize(tab) < Size(sizeof(Media_Tab)))
        return false;
    bool visible = true;
    if (!visible_part(port, rect, &visible) || !visible)
        return true;
    Media_Tab *m = reinterpret_cast<Media_Tab *>(*tab);
    Handle record = tab_record(m);
    // Opening the file may have moved the tab's block, so the pointer is fetched again. The
    // location is copied out because it must stay readable while the draw allocates memory.
    m = reinterpret_cast<Media_Tab *>(*tab);
    const File_Location spec = m->location;
    return draw_picture_record_offscreen(record, &spec, m->alias, port, rect, steps, region_a, region_b);
}

GWorldPtr tab_picture_offscreen(Media_Tab *tab, GrafPtr port, const Rect *rect)
{
    if (!tab)
        return nullptr;
    bool visible = true;
    if (!visible_part(port, rect, &visible) || !visible)
        return nullptr;
    Handle record = tab_record(tab);
    return picture_record_offscreen(record, &tab->location, tab->alias, port, rect);
}

// --- Images ---

PicHandle picture_of_image_bytes(const UInt8 *bytes, size_t size)
{
    OSErr err = noErr;
    if (bytes_are_png(bytes, size))
        return picture_from_png(bytes, size, 32767, 32767, &err);
    if (bytes_are_jpeg(bytes, size))
        return picture_from_jpeg(bytes, size, 32767, 32767, &err);
    return nullptr;
}

namespace {

// Writes a PICT file under a name no file has yet: the image's name with ".pct" in place of its
// extension, else "2.pct", "3.pct" ... in place of it. The path of the file made, or empty.
std::string write_free_pict_file(const std::string &image, PicHandle picture)
{
    const std::filesystem::path source(image);
    std::string base = image;
    // The extension includes its dot: photo.png gives photo, then photo.pct, photo2.pct and so on
    // to photo99.pct.
    if (source.has_extension())
        base.resize(image.size() - source.extension().string().size());
    const std::vector<UInt8> data = pict_to_bytes(picture);
    if (data.empty())
        return std::string();
    for (int n = 1; n <= 99; ++n) {
        const std::string name = base + (n == 1 ? std::string() : std::to_string(n)) + ".pct";
        FSSpec spec{};
        const OSErr made = path_to_fsspec(name, &spec);
        // fnfErr is let through, since a free name has no file yet.
        if (made != noErr && made != fnfErr)
            return std::string();
        const OSErr created = FSpCreate(&spec, FOUR_CC('?', '?', '?', '?'), FOUR_CC('P', 'I', 'C', 'T'), 0);
        if (created == dupFNErr)
            continue; // never an existing file
        SInt16 ref = 0;
        if (created != noErr || FSpOpenDF(&spec, fsWrPerm, &ref) != noErr) {
            if (created == noErr)
                FSpDelete(&spec);
            return std::string();
        }
        static const UInt8 header[kPictFileHeader] = {};
        long count = kPictFileHeader;
        bool whole = FSWrite(ref, &count, header) == noErr && count == kPictFileHeader;
        count = long(data.size());
        whole = whole && FSWrite(ref, &count, data.data()) == noErr && count == long(data.size());
        // FSClose stands first so that the file is closed even after a failed write. Its own error
        // counts as well, and the partial file is then deleted.
        whole = FSClose(ref) == noErr && whole;
        if (!whole) {
            FSpDelete(&spec);
            return std::string();
        }
        return name;
    }
    return std::string();
}

} // namespace

// Only a result of 1 changes path and hands back a picture, which the caller must then kill.
SInt16 convert_image_to_pict(std::string *path, PicHandle *picture)
{
    if (picture)
        *picture = nullptr;
    if (!path || path->empty())
        return -1;
    std::vector<UInt8> bytes;
    long length = 0;
    // The limit includes the file header, so a PICT with the largest allowed data is still
    // recognised and answered with 0.
    if (!read_file_bytes(*path, 0, kMaxPictureBytes + kPictFileHeader, &bytes, &length))
        return -1;
    Rect frame;
    if (bytes.size() > size_t(kPictFileHeader) &&
        check_header(bytes.data() + kPictFileHeader, bytes.size() - size_t(kPictFileHeader), &frame) == Header::ok)
        return 0;
    PicHandle made = picture_of_image_bytes(bytes.data(), bytes.size());
    if (!made)
        return -1;
    const std::string written = write_free_pict_file(*path, made);
    if (written.empty()) {
        KillPicture(made);
        return -1;
    }
    *path = written;
    if (picture)
        *picture = made;
    else
        KillPicture(made);
    return 1;
}
