// The open document's windows and the views of a Book.
#include "shell/windows/document_windows.h"

#include "shell/windows/dialog_utilities.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/generic_window.h"
#include "shell/documents/open_document.h"
#include "shell/printing/page_grid.h"
#include "shell/palettes/run_palette.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/window_layer.h"
#include "shell/program/window_routing.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/text.h"

#include <cstring>

namespace {

// Opens, finds, names and closes the windows of a Book, and publishes these operations to other
// modules as service tables. A view type leads to a window through book_window_slot, which picks
// an entry in the Book's windows array; open_document_windows fills the model entry and
// close_document_windows empties the slots. document_window is the checked way to read a slot, and
// the view calls go through it. Titles come from the record itself or, failing that, from a
// numbered default text.
constexpr SInt16 kTitleList = 4096;
constexpr SInt16 kDocumentTitleItem = 1;
constexpr SInt16 kPlayNameItem = 12;
constexpr SInt16 kFileMessages = 2500;
constexpr SInt16 kCannotOpen = 23; // "The document \"%s\" cannot be opened."
constexpr SInt16 kMemoryMessages = 3000;
constexpr SInt16 kUntitled = 2;
constexpr SInt16 kModelViewType = 2;
constexpr int kWindowSlots = 5;

// The record's own title; empty when it has none.
std::string own_title(Book_Handle record)
{
    Handle title = record ? (*record)->title : nullptr;
    if (!title)
        return std::string();
    const Size size = GetHandleSize(title);
    const char *text = *title;
    // The title ends at its first zero byte or at the end of the handle, so text without a
    // terminator is not overrun.
    Size n = 0;
    while (n < size && text[n] != '\0')
        ++n;
    return std::string(text, size_t(n));
}

// The record's place in its parent's list, from 1 (1 for the Book itself).
SInt32 place_in_parent(Book_Handle record)
{
    // The record must not be null. It is looked up by identity, and one that its parent does not
    // list also answers 1.
    auto parent = reinterpret_cast<Book_Handle>((*record)->owner);
    List_Handle list = parent ? (*parent)->list : nullptr;
    for (SInt32 i = 0; list && i < list_cursor_count(list); ++i)
        if (list_cursor_nth(list, i) == static_cast<void *>(record))
            return i + 1;
    return 1;
}

std::string titled(Book_Handle record, SInt16 default_item)
{
    if (!record)
        return std::string();
    std::string own = own_title(record);
    if (!own.empty())
        return own;
    // An untitled third entry gets the default text with 3 filled in.
    return fill_placeholders(string_list_text(kTitleList, default_item), {std::to_string(place_in_parent(record))});
}

Model_Handle play_model(Book_Handle play)
{
    auto manuscript = play ? reinterpret_cast<Manuscript_Handle>((*play)->manuscript) : nullptr;
    return manuscript ? (*manuscript)->model : nullptr;
}

void tell_cannot_show()
{
    // A document with no file name yet is reported under the untitled text.
    std::string name = pstring_to_string(open_document().file.name);
    if (name.empty())
        name = string_list_text(kMemoryMessages, kUntitled);
    show_message_alert(kNoteAlert, fill_placeholders(string_list_text(kFileMessages, kCannotOpen), {name}).c_str());
}

// The Book whose windows a Play's view is in: the Play's owner, or the record itself for the Book.
Book_Handle book_of(Handle record)
{
    auto r = reinterpret_cast<Book_Handle>(record);
    if (!r)
        return nullptr;
    return (*r)->owner ? reinterpret_cast<Book_Handle>((*r)->owner) : r;
}

} // namespace

int book_window_slot(SInt16 view_type)
{
    // Types 2, 3 and 4 share slot 2, so the five slots serve seven view types: type 5 is in slot 3
    // and type 6 in slot 4. Callers must check for -1 before indexing.
    switch (view_type) {
    case 0: return 0;
    case 1: return 1;
    case 2:
    case 3:
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    default: return -1;
    }
}

// --- The document's windows ---

OSErr open_document_windows(Book_Handle book)
{
    // A missing Book, Play, model or drawing each passes null along, so they end in the same alert
    // and memFullErr as a window that could not be made.
    Model_Handle model = play_model(first_play(book));
    Drawing_Handle drawing = model ? model_current_drawing(model) : nullptr;
    Str255 title;
    // Copies the length byte and the characters: a name of 4 characters takes 5 bytes.
    std::memcpy(title, open_document().file.name, size_t(open_document().file.name[0]) + 1);
    if (title[0] == 0)
        string_to_pstring(string_list_text(kMemoryMessages, kUntitled), title);
    WindowPtr window = drawing ? create_drawing_window(kModelWindowKind, title, drawing, true) : nullptr;
    if (!window) {
        tell_cannot_show();
        return memFullErr;
    }
    (*book)->windows[book_window_slot(kModelViewType)] = window;
    // The window is already in its slot here, so document_window can find it while the menus are
    // rebuilt.
    rebuild_document_menu(reinterpret_cast<Handle>(book));
    rebuild_play_menu(reinterpret_cast<Handle>(book));
    show_and_select_window(window);
    show_control_palette();
    return noErr;
}

void close_document_windows(Book_Handle book)
{
    if (!book)
        return;
    for (int i = 0; i < kWindowSlots; ++i) {
        // The slot is emptied before the window is disposed of, so nothing run by the disposal can
        // find the window through the Book.
        auto window = static_cast<WindowPtr>((*book)->windows[i]);
        (*book)->windows[i] = nullptr;
        if (is_window(window))
            dispose_drawing_window(window);
    }
    sort_window_layers();
}

// --- Views and their windows ---

SInt16 view_kind_of_drawing(SInt16 window_kind, Drawing_Handle drawing)
{
    switch (window_kind) {
    case kSceneWindowKind: return 0;
    case kPanelWindowKind: return 1;
    case kModelWindowKind: {
        const SInt16 kind = drawing_kind(drawing);
        // The owner is taken as a model only for these two drawing kinds; for others it is not
        // read as one, and the answer is kLayerModel.
        auto model = kind == kModelLayer || kind == kProcessLayer ? static_cast<Model_Handle>((*drawing)->owner) : nullptr;
        const SInt16 layer = model ? model_current_layer(model) : SInt16(kLayerModel);
        return layer == kLayerProcess || layer == kLayerEquation ? SInt16(layer) : SInt16(kLayerModel);
    }
    case kActSceneWindowKind: return 5;
    case kSequenceWindowKind: return 6;
    default: return -1;
    }
}

SInt16 view_kind_of_window(WindowPtr window)
{
    // The record check comes first because the drawing is read from the window afterwards.
    if (!drawing_window_record(window))
        return -1;
    return view_kind_of_drawing(GetWindowKind(window), drawing_window_model(window));
}

WindowPtr document_window(Book_Handle book, SInt16 view_type)
{
    const int slot = book_window_slot(view_type);
    if (!book || slot < 0)
        return nullptr;
    auto window = static_cast<WindowPtr>((*book)->windows[slot]);
    // A slot can still hold a window that has since been closed; callers then get null.
    return is_window(window) ? window : nullptr;
}

bool is_main_view_window(Book_Handle book, WindowPtr window)
{
    // document_window may answer null, so without the first test a null window would count as the
    // main view.
    return window && window == document_window(book, kModelViewType);
}

void show_view_window(Book_Handle book, SInt16 view_type)
{
    if (WindowPtr window = document_window(book, view_type))
        show_and_select_window(window);
}

WindowPtr document_first_window(Book_Handle book)
{
    // Types 3 and 4 are left out because they share the slot of type 2.
    for (SInt16 view_type : {0, 1, 2, 5, 6})
        if (WindowPtr window = document_window(book, view_type))
            return window;
    return nullptr;
}

Book_Handle first_play(Book_Handle book)
{
    List_Handle plays = book ? (*book)->list : nullptr;
    return plays && list_cursor_count(plays) > 0 ? static_cast<Book_Handle>(list_cursor_nth(plays, 0)) : nullptr;
}

void order_document_windows()
{
    WindowPtr window = current_drawing_window();
    // Leaves the order alone when the current drawing window is absent, hidden or already in
    // front.
    if (!window || !window_peek(window)->visible || front_document_window() == window)
        return;
    select_window_in_layer(window);
}

std::string document_title(Book_Handle record) { return titled(record, kDocumentTitleItem); }
std::string play_name(Book_Handle play) { return titled(play, kPlayNameItem); }

// --- The tables ---

void install_window_services()
{
    // These three calls reset shared view state, including the current drawing window, so
    // installation belongs before a document's windows are opened.
    set_view_mode_value(0);
    clear_current_drawing_window();
    reset_page_grid();
    // Works on a copy of the current table, so entries not set here keep their values when it is
    // installed again.
    Shell_Services s = shell_services();
    s.front_document_window = [] { return static_cast<Shell_Window>(front_document_window()); };
    s.select_window_in_layer = [](Shell_Window w) { select_window_in_layer(static_cast<WindowPtr>(w)); };
    s.order_document_windows = order_document_windows;
    s.deactivate_front_window = deactivate_front_window;
    s.drawing_window_model = [](Shell_Window w) -> void * { return drawing_window_model(static_cast<WindowPtr>(w)); };
    s.setup_page_grid = [](bool follow_page) { setup_page_grid(follow_page ? 1 : 0); };
    s.rebuild_document_menu = [](void *book) { rebuild_document_menu(static_cast<Handle>(book)); };
    s.flash_button = [](Shell_Dialog d, short item) { flash_button(static_cast<DialogPtr>(d), item); };
    s.make_item_static = [](Shell_Dialog d, short item) { make_item_static(static_cast<DialogPtr>(d), item); };
    s.make_item_editable = [](Shell_Dialog d, short item) { make_item_editable(static_cast<DialogPtr>(d), item); };
    install_shell_services(s);
    editing_services().view_mode = view_mode;
    Story_Services &story = story_services();
    // Filled only when empty, so a routine installed earlier stays in charge.
    if (!story.document_window)
        story.document_window = [](Handle book, SInt16 view_type) -> void * {
            // book_of lets the caller pass either a Play or the Book itself.
            return document_window(book_of(book), view_type);
        };
    if (!story.show_view_window)
        story.show_view_window = [](Handle play, SInt16 view_type) { show_view_window(book_of(play), view_type); };
}
