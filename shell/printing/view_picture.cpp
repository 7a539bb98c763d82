// Save as Picture.
#include "shell/printing/view_picture.h"

#include "shell/printing/diagram_pages.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/printing/print_jobs.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/window_layer.h"
#include "store/model/drawing_model.h"
#include "store/services/shell_services.h"
#include "toolbox/files/files.h"
#include "toolbox/quickdraw.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

// Records the front drawing window's view as a picture, turns it into PICT or PNG bytes and writes
// them to a file the user names. save_view_as_picture runs the whole path: the name and file spec
// are settled in a loop before anything is recorded, so a cancel costs nothing. It then owns the
// picture that view_picture returns until picture_file_bytes has copied it into a byte buffer.
// Errors after the dialog travel in one code and end in one alert.
constexpr SInt16 kDocumentMessages = 1001; // 'STR#'
constexpr SInt16 kNotAPictureText = 8;
constexpr SInt16 kPictureIncompleteText = 16;
constexpr SInt16 kCannotWriteText = 23;
constexpr SInt16 kManyObjects = 10; // above this the cursor is set again after recording
constexpr OSType kPictType = FOUR_CC('P', 'I', 'C', 'T');
constexpr OSType kUnknownType = FOUR_CC('?', '?', '?', '?');

struct Picture_Texts {
    SInt16 prompt, name; // items of list 1001; 0 none
};

// A mode without a case gets item 0 twice, which the caller turns into an empty prompt and name.
Picture_Texts texts_for_view(SInt16 mode)
{
    switch (mode) {
    case 0: return {21, 22};
    case 1: return {10, 11};
    case 3: return {45, 46};
    case 4: return {47, 48};
    case 5: return {49, 50};
    default: return {0, 0};
    }
}

bool ends_with_png(const std::string &name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    // Case does not matter: "Plot.PNG" passes. The unsigned char parameter keeps tolower defined
    // for bytes above 127.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".png";
}

void show_document_message(SInt16 item, const std::string &value = std::string())
{
    std::string text = string_list_text(kDocumentMessages, item);
    if (!value.empty())
        text = fill_placeholders(text, {value});
    show_message_alert(kNoteAlert, text.c_str());
}

// What the window's draw message draws into its content, recorded.
PicHandle record_draw_message(WindowPtr window)
{
    const Rect content = drawing_content_rect(window);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(window);
    // OpenPicture records what is drawn in the current port, so the window must be the port from
    // here to ClosePicture.
    PicHandle picture = OpenPicture(&content);
    if (picture) {
        hook_draw_diagram_update(window);
        ClosePicture();
    }
    SetPort(saved);
    return picture;
}

// The file's bytes: a PICT file, or a PNG image of the picture.
OSErr picture_file_bytes(PicHandle picture, bool png, std::vector<UInt8> *bytes)
{
    if (png) {
        const Rect frame = (**picture).picFrame;
        // An empty frame still asks for an image of at least 1 by 1.
        return picture_png_bytes(picture, std::max(1, frame.right - frame.left), std::max(1, frame.bottom - frame.top), bytes);
    }
    std::vector<UInt8> pict = pict_to_bytes(picture);
    // No bytes counts as a lack of memory, so the caller writes no file holding only the header.
    if (pict.empty())
        return memFullErr;
    bytes->assign(size_t(kPictFileHeader), 0);
    bytes->insert(bytes->end(), pict.begin(), pict.end());
    return noErr;
}

} // namespace

PicHandle view_picture(WindowPtr window)
{
    if (!window || !drawing_window_record(window))
        return nullptr;
    // From here each path must reach leave_drawing_window, so the steps below fall through instead
    // of returning early.
    enter_drawing_window(window);
    PicHandle picture = nullptr;
    if (print_view_hooks().make_diagram_picture)
        picture = print_view_hooks().make_diagram_picture(true);
    // Taken both when no diagram hook is installed and when the hook gives no picture.
    if (!picture)
        picture = record_draw_message(window);
    const Draw_Specs *specs = current_draw_specs();
    if (specs && specs->object_count > kManyObjects)
        hook_adjust_diagram_cursor(false);
    leave_drawing_window();
    return picture;
}

void save_view_as_picture()
{
    WindowPtr window = front_document_window();
    const SInt16 mode = view_mode_of_window(window);
    if (!drawing_window_record(window) || mode < 0 || mode == 2)
        return;
    const Picture_Texts texts = texts_for_view(mode);
    Str255 prompt, name;
    string_to_pstring(texts.prompt ? string_list_text(kDocumentMessages, texts.prompt) : std::string(), prompt);
    string_to_pstring(texts.name ? string_list_text(kDocumentMessages, texts.name) : std::string(), name);
    FSSpec spec{};
    bool png = false;
    for (;;) {
        SFReply reply{};
        SFPutFile(Point{50, 50}, prompt, name, nullptr, &reply);
        if (!reply.good)
            return;
        const std::string chosen = pstring_to_string(reply.fName);
        png = ends_with_png(chosen);
        const OSType type = file_type_of_name(chosen);
        // The ".png" ending wins over whatever type the name is given. A name of unknown type is
        // let through and written as PICT.
        if (png || type == kPictType || type == kUnknownType) {
            const OSErr err = FSMakeFSSpec(reply.vRefNum, reply.parID, reply.fName, &spec);
            // fnfErr is the normal answer for a new file: the spec is filled in all the same and
            // can be written to.
            if (err != noErr && err != fnfErr) {
                show_document_message(kCannotWriteText, std::to_string(err));
                return;
            }
            break;
        }
        show_document_message(kNotAPictureText);
        string_to_pstring(chosen, name); // the dialog comes back with the name refused
    }
    PicHandle picture = view_picture(window);
    std::vector<UInt8> bytes;
    // A missing picture becomes memFullErr, so it skips the write and reaches the same alert as a
    // failed write.
    OSErr err = picture ? picture_file_bytes(picture, png, &bytes) : OSErr(memFullErr);
    // The bytes no longer depend on the picture, so its memory is given back before the write.
    if (picture)
        KillPicture(picture);
    if (err == noErr)
        err = write_file_atomically(&spec, bytes.data(), long(bytes.size()));
    if (err != noErr)
        show_document_message(kPictureIncompleteText);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(window);
    // InvalRect works on the current port, hence the SetPort around it. The whole window is
    // redrawn after a failure too.
    InvalRect(&window->portRect);
    SetPort(saved);
}
