// Sections: state and helpers; pop-ups; the information text dialog; the navigation dialog; the
// action dialog's items; writing back; opening and the loop.
#include "interface/buttons/button_dialog.h"

#include "diagram/clipboard/undo_delete.h"
#include "diagram/frames/frame_contents.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/objects/object_table.h"
#include "dialogs/formats/object_format_dialog.h"
#include "dialogs/frame_pictures.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "interface/buttons/button_actions.h"
#include "interface/buttons/button_story_hooks.h"
#include "interface/buttons/location_pick.h"
#include "interface/posters/poster_media.h"
#include "shell/presentation/button_support.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/interface/button_password.h"
#include "store/interface/media_records.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "store/model/simulation_model.h"
#include "toolbox/lists/lists.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr SInt16 kRefusals = 2000; // 9 the text is too long
constexpr SInt16 kTexts = 2001;    // 42 the default title, 43/44 the pick button, 50/51 the sound button,
                                   // 73/74 the trace button
constexpr SInt16 kMessages = 1003; // 14/17 the movie button, 45/46 the contents button
constexpr SInt16 kDiagramTexts = 1002; // 16/17/56 the face button, 40 the contents button with a picture
constexpr SInt16 kNoneText = 117, kNoSectorText = 121; // of list 2001
constexpr SInt16 kButtonTexts = 2138; // 1/2 the value a converter is set to, 3/4 a sector added or removed
// What the password field shows while a password is kept: it stands for "unchanged".
const std::string kKeptPassword(8, '\xA5');

enum : SInt16 { kKindNavigate, kKindMenu, kKindMovie, kKindInformation, kKindTrace, kKindStory };
// The face of a button (options bits 0 to 2) and the bit of a face picture chosen in the dialog.
enum : SInt16 { kFaceTitle = 1, kFaceFile = 2, kFaceClipboard = 4 };
constexpr UInt16 kFaceBits = 0x7, kOptionFacePicture = 0x80;
constexpr SInt16 kKindItems[] = {kBtnNavigate, kBtnMenuCommand, kBtnMovie, kBtnInformation, kBtnTrace, kBtnStory};
constexpr SInt16 kKindBits[] = {kActNavigate, kActMenuCommand, kActMovie, kActInformation, kActTrace, kActStory};

// A media tab chosen in the dialog, given to the record only by OK.
struct Media_Choice {
    bool changed = false;
    Handle tab = nullptr; // owned while changed
};

struct Button_Dialog_State {
    Kit_Dialog kit;
    SInt16 object = -1;
    Button_Type work{}; // the scalar fields; its handles are the record's and not owned
    SInt16 kind = kKindInformation;
    SInt16 info_kind = 0;
    std::string info_text;
    Media_Choice sound, media;
    // The navigation dialog's password: kept, a new one, or cleared.
    bool password_changed = false;
    std::string password;
    SInt16 reset = 0;
    bool pick = false;
    bool story_pick = false; // the story dialog left for picking from the diagram
    bool forget_place = false; // the pick button forgot the place: it goes at OK
    // What the trace and story dialogs write into the record before OK, as it was at opening,
    // so that Cancel gives it back.
    SInt16 saved_options = 0;
    Handle saved_references = nullptr; // owned
    SInt16 saved_reference_count = 0;
    Handle saved_story = nullptr; // owned
    bool story_saved = false;     // the story can be given back
    // The face: its kind, the picture chosen or removed for it (the object's only by OK), the
    // fit flag, and whether the face buttons were used.
    SInt16 face = kFaceTitle, face_at_open = kFaceTitle;
    Media_Choice face_picture;
    bool fit = false, fit_at_open = false;
    bool face_used = false;
    bool reset_title_style = false;
    // What a navigation button controls: a converter or a sector, and which sector.
    bool controls_sector = false;
    Model_Index sector = ref_none();
};
Button_Dialog_State g;

DialogPtr dialog() { return g.kit.dialog; }
Button_Type *record() { return button_record(current_drawing_model(), g.object); }
bool checked(DialogPtr d, SInt16 item) { return get_item_control_value(d, item) != 0; }
void check(DialogPtr d, SInt16 item, bool on) { set_item_control_value(d, item, on ? 1 : 0); }
UInt16 options() { return UInt16(g.work.value_10); }
void set_option(UInt16 bit, bool on) { g.work.value_10 = SInt16(on ? options() | bit : options() & ~bit); }

std::string handle_string(Handle h, SInt32 length)
{
    if (!h || !*h || length <= 0)
        return {};
    return std::string(*h, size_t(std::min<Size>(length, GetHandleSize(h))));
}

// A C string handle of the text (null when empty or memory fails).
Handle text_handle(const std::string &text)
{
    if (text.empty())
        return nullptr;
    Handle h = NewHandleClear(Size(text.size() + 1));
    if (h)
        std::memcpy(*h, text.data(), text.size());
    return h;
}

Handle copy_of_handle(Handle h)
{
    if (!h || !*h)
        return nullptr;
    const Size size = GetHandleSize(h);
    Handle copy = NewHandle(size);
    if (copy && size > 0)
        std::memcpy(*copy, *h, size_t(size));
    return copy;
}

// The trace variables, the loop options and the story as they are at opening.
void keep_record_as_opened()
{
    const Button_Type *b = record();
    if (!b)
        return;
    g.saved_options = b->value_10;
    g.saved_reference_count = b->reference_count;
    Handle references = copy_of_handle(b->references);
    g.saved_references = references;
    b = record();
    Handle story = b->story;
    g.saved_story = story_copy_story(story);
    g.story_saved = !story || g.saved_story;
}

void drop_record_as_opened()
{
    if (g.saved_references)
        DisposeHandle(g.saved_references);
    g.saved_references = nullptr;
    if (g.saved_story && !story_dispose_story(g.saved_story))
        DisposeHandle(g.saved_story);
    g.saved_story = nullptr;
    g.story_saved = false;
}

// Cancel: what the trace and story dialogs wrote is given back as it was at opening.
void restore_record_as_opened()
{
    Button_Type *b = record();
    if (!b) {
        drop_record_as_opened();
        return;
    }
    b->value_10 = g.saved_options;
    Handle references = b->references;
    b->references = g.saved_references;
    b->reference_count = g.saved_reference_count;
    g.saved_references = nullptr;
    if (references)
        DisposeHandle(references);
    if (g.story_saved) {
        b = record();
        Handle now = b->story;
        if (now != g.saved_story) {
            b->story = nullptr;
            if (now && !story_dispose_story(now)) {
                record()->story = now; // nothing can free it here: it stays
            } else {
                record()->story = g.saved_story;
                g.saved_story = nullptr;
            }
        }
    }
    drop_record_as_opened();
}

void drop_choice(Media_Choice *c, SInt32 kind)
{
    if (c->changed && c->tab)
        dispose_media_tab(c->tab, kind);
    *c = Media_Choice{};
}

std::string media_name(Handle tab)
{
    if (!tab || !*tab || GetHandleSize(tab) < Size(sizeof(Media_Tab)))
        return {};
    const Media_Tab *m = reinterpret_cast<const Media_Tab *>(*tab);
    return std::string(reinterpret_cast<const char *>(m->location.name + 1), m->location.name[0]);
}
Handle current_sound() { return g.sound.changed ? g.sound.tab : record() ? record()->sound : nullptr; }
Handle current_media() { return g.media.changed ? g.media.tab : record() ? record()->media : nullptr; }
// The information of an information button, or of a navigation button shown after it goes, is a
// picture or a movie by its kind; a movie button's media is a movie.
SInt32 media_kind()
{
    return g.info_kind == 1 && (g.kind == kKindInformation || g.kind == kKindNavigate) ? kMediaPicture : kMediaMovie;
}

// A file of the kind chosen into a new tab; false on a cancel.
bool choose_into(Media_Choice *c, SInt32 kind)
{
    Handle tab = NewHandleClear(Size(sizeof(Media_Tab)));
    if (!tab)
        return false;
    if (!media_choose_file(tab, kind)) {
        DisposeHandle(tab);
        return false;
    }
    drop_choice(c, kind);
    c->changed = true;
    c->tab = tab;
    return true;
}

void remove_choice(Media_Choice *c, SInt32 kind)
{
    drop_choice(c, kind);
    c->changed = true;
}

// Another information kind: the media of the kind left is closed, a picture being no movie; OK
// then frees the record's. Leaving for the text kind drops it too, as a text keeps no media and
// a tab kept under it would be taken for a movie.
void change_info_kind(SInt16 kind)
{
    if (kind != g.info_kind && (g.media.changed ? g.media.tab != nullptr : current_media() != nullptr))
        remove_choice(&g.media, media_kind());
    g.info_kind = kind;
}

// --- Pop-ups ---

std::string menu_item_text(SInt16 menu_id, SInt16 item)
{
    MenuHandle menu = GetMenu(menu_id);
    if (!menu)
        return {};
    Str255 text;
    GetItem(menu, item, text);
    DisposeMenu(menu);
    return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
}

void draw_popup(DialogPtr d, SInt16 item, SInt16 menu_id, SInt16 choice, bool active)
{
    const Rect box = dialog_item_rect(d, item);
    draw_popup_box(box, !active);
    std::string text = menu_item_text(menu_id, choice);
    Str255 s;
    s[0] = UInt8(std::min<size_t>(text.size(), 255));
    std::memcpy(s + 1, text.data(), s[0]);
    MoveTo(SInt16(box.left + 6), SInt16(box.bottom - 5));
    DrawString(s);
}

// The menu under the box with a mark on the current choice; the new choice, or 0. The menu is
// the caller's.
SInt16 popup_menu_choice(DialogPtr d, SInt16 item, MenuHandle menu, SInt16 current)
{
    const SInt16 menu_id = (*menu)->menuID;
    CheckItem(menu, current, true);
    InsertMenu(menu, hierMenu);
    const Rect box = dialog_item_rect(d, item);
    Point at{SInt16(box.top + 2), box.left};
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    LocalToGlobal(&at);
    SetPort(saved);
    const long choice = PopUpMenuSelect(menu, at.v, at.h, current);
    DeleteMenu(menu_id);
    CheckItem(menu, current, false);
    const SInt16 chosen = SInt16(choice & 0xFFFF);
    return (choice >> 16) == menu_id && chosen > 0 && chosen != current ? chosen : SInt16(0);
}

SInt16 popup_choice(DialogPtr d, SInt16 item, SInt16 menu_id, SInt16 current)
{
    MenuHandle menu = GetMenu(menu_id);
    if (!menu)
        return 0;
    if (menu_id == kInfoKindMenu)
        EnableItem(menu, 3); // the program always plays movies: the movie kind is always offered
    const SInt16 chosen = popup_menu_choice(d, item, menu, current);
    DisposeMenu(menu);
    return chosen;
}

// --- Sectors a navigation button can add to or remove from the sector run ---

struct Sector_Row {
    Model_Index sector;
    std::string name;
};

// The model layer's sectors by name, a title's line breaks shown as underscores.
std::vector<Sector_Row> model_sectors()
{
    std::vector<Sector_Row> rows;
    Drawing_Handle layer = model_layer_drawing(current_parts().model);
    if (!layer || !push_drawing_model(layer))
        return rows;
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i) {
        if (object_kind(i) != 'g')
            continue;
        std::string name(frame_title_text(i));
        std::replace(name.begin(), name.end(), '\r', '_');
        std::replace(name.begin(), name.end(), '\n', '_');
        rows.push_back({make_ref(layer, i), name});
    }
    pop_drawing_model();
    std::stable_sort(rows.begin(), rows.end(), [](const Sector_Row &a, const Sector_Row &b) { return a.name < b.name; });
    return rows;
}

void append_item(MenuHandle menu, const std::string &text)
{
    Str255 s;
    s[0] = UInt8(std::min<size_t>(text.size(), 255));
    std::memcpy(s + 1, text.data(), s[0]);
    static const UInt8 placeholder[] = {1, 'x'};
    AppendMenu(menu, placeholder);
    SetItem(menu, CountMItems(menu), s); // the name as it stands, never read as metacharacters
}

std::string sector_name(const Model_Index &sector)
{
    for (const Sector_Row &row : model_sectors())
        if (row.sector.container == sector.container && row.sector.index == sector.index)
            return row.name;
    return dialog_string(kTexts, kNoneText);
}

void draw_outline_138(DialogPtr d, SInt16) { draw_default_button_outline(d, kBtnOK); }
void draw_outline_150(DialogPtr d, SInt16) { draw_default_button_outline(d, kNavOK); }
void draw_outline_148(DialogPtr d, SInt16) { draw_default_button_outline(d, kInfoOK); }
void draw_outline_trace(DialogPtr d, SInt16) { draw_default_button_outline(d, kTraceOK); }

void draw_menu_item_popbox(DialogPtr d, SInt16 item)
{
    draw_popup(d, item, kCommandMenu, std::max<SInt16>(g.work.command_14, 1), g.kind == kKindMenu);
}
void draw_info_type_popbox(DialogPtr d, SInt16 item)
{
    draw_popup(d, item, kInfoKindMenu, SInt16(g.info_kind + 1), g.kind == kKindInformation);
}
void draw_viz_effect_popbox(DialogPtr d, SInt16 item)
{
    draw_popup(d, item, kEffectMenu, SInt16(g.work.value_12 + 1), true);
}

void draw_text_box(DialogPtr d, SInt16 item, const std::string &text, bool active)
{
    const Rect box = dialog_item_rect(d, item);
    draw_popup_box(box, !active);
    Str255 s;
    s[0] = UInt8(std::min<size_t>(text.size(), 255));
    std::memcpy(s + 1, text.data(), s[0]);
    MoveTo(SInt16(box.left + 6), SInt16(box.bottom - 5));
    DrawString(s);
}
void draw_cntrl_kind_popbox(DialogPtr d, SInt16 item)
{
    if (item_shown(d, item))
        draw_popup(d, item, kControlsMenu, g.controls_sector ? 2 : 1, true);
}
void draw_cntrl_sector_popbox(DialogPtr d, SInt16 item)
{
    if (item_shown(d, item))
        draw_text_box(d, item, sector_name(g.sector), true);
}
void draw_message_type_popbox(DialogPtr d, SInt16 item)
{
    if (item_shown(d, item))
        draw_popup(d, item, kInfoKindMenu, SInt16(g.info_kind + 1), true);
}

// A name wider than its item loses characters from its start: the end of a path names the file.
void draw_name(DialogPtr d, SInt16 item, std::string text)
{
    const Rect r = dialog_item_rect(d, item);
    EraseRect(&r);
    const SInt16 width = SInt16(r.right - r.left);
    if (TextWidth(text.data(), 0, SInt16(std::min<size_t>(text.size(), 255))) > width) {
        static const std::string kEllipsis = "\xC9"; // Mac Roman ellipsis
        while (!text.empty() && TextWidth((kEllipsis + text).data(), 0, SInt16(std::min<size_t>(text.size() + 1, 255))) > width)
            text.erase(0, 1);
        text = kEllipsis + text;
    }
    Str255 s;
    s[0] = UInt8(std::min<size_t>(text.size(), 255));
    std::memcpy(s + 1, text.data(), s[0]);
    MoveTo(r.left, SInt16(r.bottom - 4));
    DrawString(s);
}
void draw_sound_name(DialogPtr d, SInt16 item) { draw_name(d, item, media_name(current_sound())); }

// The information's text in quotes (its first 64 characters), or its media file's name.
std::string info_name_text()
{
    if (g.info_kind == 0) {
        std::string first = g.info_text.substr(0, 64);
        for (char &c : first)
            if (c == '\r' || c == '\n')
                c = ' ';
        return first.empty() ? std::string() : "\"" + first + "\"";
    }
    return media_name(current_media());
}
// The contents button: edits the text, chooses a picture or movie file, or removes the one chosen.
std::string contents_title()
{
    if (g.info_kind == 0)
        return dialog_string(kMessages, 45);
    if (media_name(current_media()).empty())
        return dialog_string(kMessages, 46);
    return g.info_kind == 1 ? dialog_string(kDiagramTexts, 40) : dialog_string(kMessages, 14);
}
void contents_button();

void draw_message_file_name(DialogPtr d, SInt16 item)
{
    if (item_shown(d, item))
        draw_name(d, item, info_name_text());
}
void draw_movie_name(DialogPtr d, SInt16 item)
{
    draw_name(d, item, g.kind == kKindMovie ? media_name(current_media()) : std::string());
}
void draw_info_file_name(DialogPtr d, SInt16 item)
{
    draw_name(d, item, g.kind == kKindInformation ? info_name_text() : std::string());
}

// --- The information text dialog ---

Boolean info_dlog_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    if (event->what == updateEvt)
        return false;
    if (event->what == keyDown || event->what == autoKey) {
        if (const SInt16 key = kit_key_item(d, *event)) {
            *item = key;
            return true;
        }
    }
    return false; // every other key goes to the text, Return included
}

// --- The navigation dialog ---

Boolean nav_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    if (event->what == updateEvt)
        return false;
    return standard_dialog_filter(d, event, item);
}

void show_item(DialogPtr d, SInt16 item, bool on)
{
    if (on == item_shown(d, item))
        return;
    if (on)
        ShowDItem(d, item);
    else
        HideDItem(d, item);
}

void nav_controls_follow(DialogPtr d)
{
    const bool controls = checked(d, kNavControls);
    for (SInt16 item : {kNavControlsKind, kNavSetOne, kNavSetZero})
        show_item(d, item, controls);
    for (SInt16 item : {kNavChooseVariable, kNavVariableName})
        show_item(d, item, controls && !g.controls_sector);
    show_item(d, kNavSectorBox, controls && g.controls_sector);
    set_item_title(d, kNavSetOne, dialog_string(kButtonTexts, g.controls_sector ? 3 : 1));
    set_item_title(d, kNavSetZero, dialog_string(kButtonTexts, g.controls_sector ? 4 : 2));
    const bool password = checked(d, kNavPassword);
    show_item(d, kNavPasswordText, password);
    show_item(d, kNavPasswordLabel, password);
    const bool info = checked(d, kNavInfoAfter);
    for (SInt16 item : {kNavInfoKindBox, kNavInfoContents, kNavInfoName})
        show_item(d, item, info);
    set_item_title(d, kNavInfoContents, contents_title());
    for (SInt16 item : {kNavControlsKind, kNavSectorBox, kNavInfoKindBox, kNavInfoName})
        invalidate_item(d, item);
}

// The sector pop-up: none, then the model layer's sectors; with no sector one line that cannot be
// chosen.
void sector_popup(DialogPtr d)
{
    const std::vector<Sector_Row> rows = model_sectors();
    MenuHandle menu = NewMenu(kSectorMenu, reinterpret_cast<const UInt8 *>("\x07Sectors"));
    if (!menu)
        return;
    append_item(menu, dialog_string(kTexts, kNoneText));
    SInt16 current = 1;
    for (size_t i = 0; i < rows.size(); ++i) {
        append_item(menu, rows[i].name);
        if (rows[i].sector.container == g.sector.container && rows[i].sector.index == g.sector.index)
            current = SInt16(i + 2);
    }
    if (rows.empty()) {
        append_item(menu, dialog_string(kTexts, kNoSectorText));
        DisableItem(menu, 2);
    }
    const SInt16 chosen = popup_menu_choice(d, kNavSectorBox, menu, current);
    DisposeMenu(menu);
    if (chosen == 1)
        g.sector = ref_none();
    else if (chosen >= 2 && size_t(chosen - 2) < rows.size())
        g.sector = rows[size_t(chosen - 2)].sector;
    invalidate_item(d, kNavSectorBox);
}

// The radio of each navigation kind, by kind 1 to 5.
constexpr SInt16 kNavKindRadios[] = {kNavPlaceRadio, kNavBackRadio, kNavNextPageRadio, kNavPreviousPageRadio,
                                     kNavFirstSceneRadio};

void set_nav_kind_radios(DialogPtr d, SInt16 kind)
{
    for (SInt16 k = kNavPlace; k <= kNavFirstScene; ++k)
        check(d, kNavKindRadios[k - kNavPlace], kind == k);
}

// The kind whose radio is on; a go-to-place button when none is.
SInt16 checked_nav_kind(DialogPtr d)
{
    for (SInt16 k = kNavPlace; k <= kNavFirstScene; ++k)
        if (checked(d, kNavKindRadios[k - kNavPlace]))
            return k;
    return kNavPlace;
}

std::string variable_name(const Model_Index &v)
{
    if (v.index < 0 || !entity_at(v.index))
        return {};
    char name[256] = {};
    svc_entity_display_name(v.index, name, sizeof name);
    return name;
}

// True when OK applied the settings; *pick when the pick button asked for a place.
bool navigation_dialog(bool *pick)
{
    *pick = false;
    Kit_Dialog kit;
    static const Kit_User_Item items[] = {
        {kNavOutline, draw_outline_150},          {kNavEffectBox, draw_viz_effect_popbox},
        {kNavControlsKind, draw_cntrl_kind_popbox}, {kNavSectorBox, draw_cntrl_sector_popbox},
        {kNavInfoKindBox, draw_message_type_popbox}, {kNavInfoName, draw_message_file_name},
    };
    // What Cancel gives back of the state this dialog shares with the action dialog.
    const bool controls_sector = g.controls_sector;
    const Model_Index sector = g.sector;
    const SInt16 info_kind = g.info_kind, info_size = g.work.value_68;
    const std::string info_text = g.info_text;
    DialogPtr d = open_kit_dialog(&kit, kNavigationDialog, items, std::size(items));
    if (!d)
        return false;
    Button_Type *b = record();
    const bool shown_button = g.work.value_50 != 0;
    const SInt16 kind_at_open = g.work.value_16 >= kNavPlace && g.work.value_16 <= kNavFirstScene ? g.work.value_16 : SInt16(kNavPlace);
    set_nav_kind_radios(d, kind_at_open);
    check(d, kNavTwoPhase, g.work.value_52 != 0);
    check(d, kNavArrowFace, (options() & 0x8) && (options() & kOptionArrowFace));
    enable_item_control(d, kNavArrowFace, shown_button && g.work.value_16 != kNavPlace);
    const bool place = b && b->play_where && !g.forget_place;
    set_item_title(d, kNavPickButton, dialog_string(kTexts, place ? 44 : 43));
    check(d, kNavRestart, g.reset == 1);
    check(d, kNavRestore, g.reset == 2);
    const bool view_zero = svc_view_mode() == 0;
    check(d, kNavControls, options() & (kOptionSetsVariable | kOptionSectorRun));
    enable_item_control(d, kNavControls, !view_zero);
    check(d, kNavSetOne, options() & kOptionValueOne);
    check(d, kNavSetZero, !(options() & kOptionValueOne));
    set_item_text(d, kNavVariableName, variable_name(g.work.variable));
    const bool has_password = (options() & kOptionPassword) && b && b->text_70 && b->text_70_length > 0;
    check(d, kNavPassword, options() & kOptionPassword);
    const std::string shown_password = g.password_changed ? g.password : has_password ? kKeptPassword : std::string();
    set_field_text(d, kNavPasswordText, shown_password);
    check(d, kNavInfoAfter, options() & kOptionInfoAfter);
    check(d, kNavHideStrip, options() & kOptionHideStrip);
    enable_item_control(d, kNavHideStrip, !view_zero);
    nav_controls_follow(d);
    ShowWindow(d);
    SelectWindow(d);

    SInt16 effect = SInt16(g.work.value_12 + 1);
    bool ok = false;
    for (;;) {
        SInt16 hit = 0;
        ModalDialog(nav_filter_proc, &hit);
        if (hit == 0 && no_dialog_input_will_come())
            hit = kNavCancel;
        if (hit == kNavCancel) {
            g.controls_sector = controls_sector;
            g.sector = sector;
            g.info_kind = info_kind;
            g.work.value_68 = info_size;
            g.info_text = info_text;
            break;
        }
        if (hit == kNavOK) {
            ok = true;
            break;
        }
        switch (hit) {
        case kNavControlsKind:
            if (!checked(d, kNavControls))
                break;
            if (const SInt16 chosen = popup_choice(d, kNavControlsKind, kControlsMenu, g.controls_sector ? 2 : 1)) {
                g.controls_sector = chosen == 2;
                nav_controls_follow(d);
            }
            break;
        case kNavSectorBox:
            if (checked(d, kNavControls) && g.controls_sector)
                sector_popup(d);
            break;
        case kNavInfoKindBox:
            if (!checked(d, kNavInfoAfter))
                break;
            if (const SInt16 chosen = popup_choice(d, kNavInfoKindBox, kInfoKindMenu, SInt16(g.info_kind + 1))) {
                change_info_kind(SInt16(chosen - 1));
                nav_controls_follow(d);
            }
            break;
        case kNavInfoContents:
            contents_button();
            nav_controls_follow(d);
            break;
        case kNavBackRadio:
        case kNavPlaceRadio:
            set_nav_kind_radios(d, hit == kNavBackRadio ? kNavBack : kNavPlace);
            enable_item_control(d, kNavArrowFace, shown_button && hit != kNavPlaceRadio);
            break;
        case kNavTwoPhase:
        case kNavArrowFace:
        case kNavInfoAfter:
        case kNavHideStrip:
        case kNavControls:
        case kNavPassword:
            check(d, hit, !checked(d, hit));
            if (hit == kNavPassword && checked(d, hit))
                SelIText(d, kNavPasswordText, 0, 32767);
            nav_controls_follow(d);
            break;
        case kNavRestart:
        case kNavRestore: {
            const bool on = !checked(d, hit);
            check(d, kNavRestart, false);
            check(d, kNavRestore, false);
            check(d, hit, on);
            break;
        }
        case kNavSetOne:
        case kNavSetZero:
            check(d, kNavSetOne, hit == kNavSetOne);
            check(d, kNavSetZero, hit == kNavSetZero);
            break;
        case kNavEffectBox:
            if (const SInt16 chosen = popup_choice(d, kNavEffectBox, kEffectMenu, effect)) {
                effect = chosen;
                g.work.value_12 = SInt16(effect - 1);
                invalidate_item(d, kNavEffectBox);
            }
            break;
        case kNavChooseVariable:
            // The converter a button sets comes from the link dialog of the input devices.
            if (hook_choose_button_converter(g.object)) {
                if (Button_Type *now = record())
                    g.work.variable = now->variable;
                set_item_text(d, kNavVariableName, variable_name(g.work.variable));
            } else if (!device_hooks().choose_button_converter) {
                SysBeep(1);
            }
            break;
        case kNavPickButton:
            if (record() && record()->play_where && !g.forget_place) {
                // The place is forgotten; it is freed at OK, so that Cancel keeps it.
                g.forget_place = true;
                set_item_title(d, kNavPickButton, dialog_string(kTexts, 43));
            } else {
                *pick = true;
                ok = true;
            }
            break;
        default: break;
        }
        if (*pick)
            break;
    }
    if (ok) {
        g.work.value_16 = checked_nav_kind(d);
        const bool arrow = checked(d, kNavArrowFace);
        set_option(0x8, arrow);
        set_option(kOptionArrowFace, arrow);
        set_option(kOptionHideStrip, checked(d, kNavHideStrip));
        const bool controls = checked(d, kNavControls);
        const bool sector_run = controls && g.controls_sector;
        set_option(kOptionSetsVariable, controls && !sector_run);
        set_option(kOptionSectorRun, sector_run);
        set_option(kOptionValueOne, controls && checked(d, kNavSetOne));
        g.work.place = sector_run ? g.sector : ref_none();
        if (!controls || sector_run)
            g.work.variable = ref_none();
        // The password: the field as shown means "kept"; anything else replaces it, and an empty
        // field clears it. Only its hash is ever stored.
        const bool asks = checked(d, kNavPassword);
        set_option(kOptionPassword, asks);
        const std::string typed = field_text(d, kNavPasswordText);
        if (asks && typed != shown_password) {
            g.password_changed = true;
            g.password = typed;
        } else if (!asks && (has_password || g.password_changed)) {
            g.password_changed = true;
            g.password.clear();
        }
        set_option(kOptionInfoAfter, checked(d, kNavInfoAfter));
        g.work.value_52 = checked(d, kNavTwoPhase) ? 1 : 0;
        g.reset = checked(d, kNavRestart) ? 1 : checked(d, kNavRestore) ? 2 : 0;
    }
    close_kit_dialog(&kit);
    return ok;
}

// --- The action dialog's items ---

void choose_kind(SInt16 kind)
{
    DialogPtr d = dialog();
    const SInt16 old = g.kind;
    const SInt32 old_media = media_kind();
    g.kind = kind;
    for (SInt16 k = 0; k < 6; ++k)
        check(d, kKindItems[k], k == kind);
    enable_item_control(d, kBtnNavigation, kind == kKindNavigate);
    enable_item_control(d, kBtnMovieFile, kind == kKindMovie);
    enable_item_control(d, kBtnInfoContents, kind == kKindInformation);
    enable_item_control(d, kBtnTraceSettings, kind == kKindTrace);
    enable_item_control(d, kBtnStorySettings, kind == kKindStory);
    // Leaving the movie or information kind closes its media, the record's included: OK frees it.
    if ((old == kKindMovie || old == kKindInformation) && old != kind &&
        (g.media.changed ? g.media.tab != nullptr : current_media() != nullptr))
        remove_choice(&g.media, old_media);
    // Leaving the menu-command kind gives a command's title back the default one.
    if (old == kKindMenu && kind != kKindMenu) {
        const std::string title = field_text(d, kBtnTitle);
        bool command_title = title == dialog_string(kTexts, 42);
        for (SInt16 k = 1; k <= kLastButtonCommand && !command_title; ++k)
            command_title = title == menu_item_text(kCommandMenu, k);
        if (command_title)
            set_field_text(d, kBtnTitle, dialog_string(kTexts, 42));
    }
    // The movie button offers to remove only a movie of the movie kind, not the information's media.
    const bool movie_chosen = kind == kKindMovie && !media_name(current_media()).empty();
    set_item_title(d, kBtnMovieFile, dialog_string(kMessages, movie_chosen ? 14 : 17));
    set_item_title(d, kBtnInfoContents, contents_title());
    for (SInt16 item : {kBtnCommandBox, kBtnInfoKindBox, kBtnInfoName, kBtnMovieName})
        invalidate_item(d, item);
}

Handle current_face()
{
    if (g.face_picture.changed)
        return g.face_picture.tab;
    const diagram_struct *o = object_record(g.object);
    return o ? o->picture : nullptr;
}
bool has_face() { return current_face() && picture_tab_has_content(current_face()); }

// A hidden button shows no title or face items; the face button is named by what it does.
void show_face_items()
{
    DialogPtr d = dialog();
    const bool shown = checked(d, kBtnShown);
    for (SInt16 item : {kBtnTitleLabel, kBtnTitle, kBtnFace, kBtnFaceClipboard, kBtnFaceFile, kBtnFaceTitle, kBtnFaceFit,
                        kBtnRemoveFace})
        show_item(d, item, shown);
    check(d, kBtnFaceClipboard, g.face == kFaceClipboard);
    check(d, kBtnFaceFile, g.face == kFaceFile);
    check(d, kBtnFaceTitle, g.face == kFaceTitle);
    check(d, kBtnFaceFit, g.fit);
    set_item_title(d, kBtnFace, dialog_string(kDiagramTexts, g.face == kFaceTitle ? 56 : has_face() ? 16 : 17));
    enable_item_control(d, kBtnFaceFit, has_face());
    enable_item_control(d, kBtnRemoveFace, has_face());
}

// The face button: the title's own format, or a picture read from a file or taken from the
// clipboard for the face.
void face_button()
{
    g.face_used = true;
    if (g.face == kFaceTitle) {
        if (object_format_dialog(g.object))
            set_option(kOptionOwnTitle, true);
    } else {
        Handle tab = nullptr;
        bool got = false;
        if (g.face == kFaceClipboard)
            got = new_picture_tab_from_scrap(&tab);
        else if ((tab = NewHandleClear(Size(sizeof(Media_Tab)))) != nullptr)
            got = media_choose_file(tab, kMediaPicture);
        if (got) {
            drop_choice(&g.face_picture, kMediaPicture);
            g.face_picture = Media_Choice{true, tab};
            set_option(kOptionFacePicture, true);
        } else if (tab) {
            DisposeHandle(tab);
        }
    }
    show_face_items();
}

void remove_face()
{
    remove_choice(&g.face_picture, kMediaPicture);
    g.face = kFaceTitle;
    g.fit = false;
    g.face_used = true;
    g.reset_title_style = true;
    set_option(kOptionFacePicture, false);
    show_face_items();
}

void label_trace_button()
{
    set_item_title(dialog(), kBtnTraceSettings, dialog_string(kTexts, story_button_has_traces(g.object) ? 74 : 73));
}

// The story dialog; true when it left for picking from the diagram, and the action dialog is to
// apply its settings and close.
bool story_button()
{
    g.story_pick = !story_story_dialog(g.object);
    return g.story_pick;
}

void sound_button()
{
    if (!media_name(current_sound()).empty())
        remove_choice(&g.sound, kMediaSound);
    else
        choose_into(&g.sound, kMediaSound);
    set_item_title(dialog(), kBtnSound, dialog_string(kTexts, media_name(current_sound()).empty() ? 50 : 51));
    invalidate_item(dialog(), kBtnSoundName);
}

void media_button()
{
    if (!media_name(current_media()).empty())
        remove_choice(&g.media, media_kind());
    else
        choose_into(&g.media, media_kind());
    choose_kind(g.kind);
}

void contents_button()
{
    if (g.info_kind == 0) {
        std::string text = g.info_text;
        SInt16 size = g.work.value_68;
        if (info_text_dialog(&text, &size)) {
            g.info_text = text;
            g.work.value_68 = size;
        }
    } else {
        media_button();
    }
    invalidate_item(dialog(), kBtnInfoName);
}

void command_popup()
{
    if (g.kind != kKindMenu)
        return;
    const SInt16 chosen = popup_choice(dialog(), kBtnCommandBox, kCommandMenu, std::max<SInt16>(g.work.command_14, 1));
    if (!chosen)
        return;
    const std::string title = field_text(dialog(), kBtnTitle);
    bool untouched = title == dialog_string(kTexts, 42) || title == menu_item_text(kCommandMenu, g.work.command_14);
    g.work.command_14 = chosen;
    if (untouched)
        set_field_text(dialog(), kBtnTitle, menu_item_text(kCommandMenu, chosen));
    invalidate_item(dialog(), kBtnCommandBox);
}

void info_kind_popup()
{
    if (g.kind != kKindInformation)
        return;
    const SInt16 chosen = popup_choice(dialog(), kBtnInfoKindBox, kInfoKindMenu, SInt16(g.info_kind + 1));
    if (!chosen)
        return;
    change_info_kind(SInt16(chosen - 1));
    choose_kind(g.kind);
}

// --- Writing back ---

// The face on the object: a hidden button keeps no picture; a shown one takes the picture chosen
// or removed in the dialog and the fit flag.
// The object's face picture freed; the object's record afresh.
diagram_struct *drop_object_picture()
{
    diagram_struct *o = object_record(g.object);
    if (Handle old = o ? o->picture : nullptr) {
        o->picture = nullptr;
        dispose_media_tab(old, kMediaPicture);
        o = object_record(g.object);
    }
    return o;
}

void write_face(bool shown, bool face_changed)
{
    diagram_struct *o = object_record(g.object);
    if (!o)
        return;
    if (!shown) {
        o = drop_object_picture();
        o->flag_word = SInt16(o->flag_word & ~kFramePictureScaled);
        return;
    }
    if (!face_changed)
        return;
    if (g.face_picture.changed) {
        // The old picture goes (with the title's style when the face was removed).
        if (g.reset_title_style && o->picture)
            reset_object_appearance(g.object);
        o = drop_object_picture();
        o->picture = g.face_picture.tab;
        g.face_picture = Media_Choice{};
    }
    o->flag_word = SInt16(g.fit ? (o->flag_word | kFramePictureScaled) : (o->flag_word & ~kFramePictureScaled));
    // A picture face shows its picture; the title face shows the title over a picture the object
    // keeps, and otherwise leaves the title's look as it is (the format dialog gives it its own).
    const bool picture = o->picture && picture_tab_has_content(o->picture);
    if (picture && g.face != kFaceTitle) {
        o->flag_word = SInt16(o->flag_word & ~kFrameShowsText);
        recentre_frame_picture(g.object);
    } else if (picture) {
        o->flag_word = SInt16(o->flag_word | kFrameShowsText);
    }
}

// The arrow face's frame: no title format of its own, the default size of a button at the
// frame's top-left.
void reset_to_arrow_frame()
{
    diagram_struct *o = object_record(g.object);
    if (!o)
        return;
    o->flag_word = SInt16(o->flag_word & ~kFrameShowsText);
    const Rect frame = object_frame_rect(g.object);
    const Point size = default_frame_size('N');
    if (frame.right - frame.left == size.h && frame.bottom - frame.top == size.v)
        return;
    inval_window_rect(object_bounds(g.object));
    set_object_frame_rect(g.object, Rect{frame.top, frame.left, SInt16(frame.top + size.v), SInt16(frame.left + size.h)});
}

void write_back()
{
    Button_Type *b = record();
    if (!b)
        return;
    // Scalars first; no handle is touched until every new block exists.
    const std::string typed = field_text(dialog(), kBtnTitle);
    std::string title = typed.substr(0, kButtonTitleLimit);
    Handle new_title = title.empty() ? nullptr : text_handle(title);
    if (!title.empty() && !new_title)
        return;
    Handle new_info = text_handle(g.info_text);
    b = record();
    const UInt16 old_options = UInt16(b->value_10);
    const SInt32 old_media_kind = button_media_is_picture(b) ? kMediaPicture : kMediaMovie;
    const bool was_story = (b->value_0 & kActStory) != 0;
    const bool was_navigation = (b->value_0 & kActNavigate) != 0;
    const bool had_arrow = (b->value_0 & kActNavigate) && (old_options & 0x8) && (old_options & kOptionArrowFace);
    UInt16 opts = UInt16((old_options & 0xFF00) | (old_options & 0x58));
    const bool face_changed = g.face != g.face_at_open || g.face_used || g.fit != g.fit_at_open;
    if (!face_changed)
        opts = UInt16(opts | (old_options & (kFaceBits | kOptionFacePicture))); // the face stays as it was
    else
        opts = UInt16(opts | UInt16(g.face) | (options() & (kOptionFacePicture | kOptionOwnTitle)) |
                      (g.face_used ? kOptionNewButton : 0));
    const bool shown = checked(dialog(), kBtnShown);
    const bool default_title = typed.empty() || typed.substr(0, kButtonTitleLimit) == dialog_string(kTexts, 42);
    if (shown && g.face == kFaceTitle && !default_title)
        opts = UInt16(opts | kOptionOwnTitle);
    const UInt16 nav_bits = kOptionArrowFace | kOptionSetsVariable | kOptionValueOne | kOptionInfoAfter |
                            kOptionPassword | kOptionSectorRun | kOptionHideStrip | 0x8;
    opts = UInt16((opts & ~nav_bits) | (options() & nav_bits));
    if (!shown)
        opts = UInt16((opts | kFaceTitle) & ~(kFaceFile | kFaceClipboard | 0x8));
    b->value_0 = kKindBits[g.kind];
    b->value_10 = SInt16(opts);
    b->value_50 = shown ? 1 : 0;
    b->value_82 = g.info_kind;
    if (new_title) {
        if (b->text_44)
            DisposeHandle(b->text_44);
        b->text_44 = new_title;
        b->value_48 = SInt16(title.size());
    }
    b->value_54 = checked(dialog(), kBtnClickSound) ? 1 : 0;
    if (g.kind == kKindMenu)
        b->command_14 = g.work.command_14;
    b->value_18 = checked(dialog(), kBtnRounded) ? kShapeRounded : kShapeRectangle;
    b->value_12 = g.work.value_12;
    b->value_16 = g.work.value_16;
    b->value_52 = g.work.value_52;
    b->value_68 = g.work.value_68;
    if (b->variable.index >= 0 && g.work.variable.index < 0) {
        // The button stops setting its converter: the link goes to the next button that sets it.
        relink_button_variable(g.object);
        b = record();
    }
    b->variable = g.work.variable;
    b->place = g.work.place;
    if (g.forget_place && b->play_where) {
        Handle old = b->play_where;
        b->play_where = nullptr;
        b->bytes_34[0] = 0;
        svc_play_where_dispose(old);
        b = record();
    }
    if (b->bytes_34[0] == 1 && b->value_16 != kNavPlace) {
        Handle old = b->play_where;
        b->play_where = nullptr;
        b->bytes_34[0] = 0;
        svc_play_where_dispose(old);
        b = record();
    }
    // Media: what was chosen or removed replaces the record's.
    if (g.sound.changed) {
        Handle old = b->sound;
        b->sound = g.sound.tab;
        g.sound = Media_Choice{};
        if (old)
            dispose_media_tab(old, kMediaSound);
        b = record();
    }
    const bool keeps_info = g.kind == kKindInformation || (g.kind == kKindNavigate && (opts & kOptionInfoAfter));
    if (g.media.changed || (g.kind != kKindMovie && !keeps_info && b->media)) {
        Handle old = b->media;
        b->media = g.media.changed ? g.media.tab : nullptr;
        g.media = Media_Choice{};
        if (old)
            dispose_media_tab(old, old_media_kind);
        b = record();
    }
    // The information text, unless the button shows no information.
    if (keeps_info) {
        if (b->text_56)
            DisposeHandle(b->text_56);
        b->text_56 = new_info;
        b->text_56_length = SInt16(g.info_text.size());
        new_info = nullptr;
    } else {
        if (b->text_56)
            DisposeHandle(b->text_56);
        b->text_56 = nullptr;
        b->text_56_length = 0;
        b->value_62 = 110;
        b->value_64 = 130;
        b->position_66 = 0;
        b->value_82 = 0;
    }
    if (new_info)
        DisposeHandle(new_info);
    if (g.kind != kKindTrace && b->references) {
        DisposeHandle(b->references);
        b = record();
        b->references = nullptr;
        b->reference_count = 0;
    }
    // A button that no longer tells a story keeps none, nor the place its story began at.
    if (g.kind != kKindStory && b->story) {
        Handle story = b->story;
        b->story = nullptr;
        if (!story_dispose_story(story)) {
            record()->story = story; // without the storytelling layer it cannot be freed here
        } else if (was_story && record()->play_where) {
            b = record();
            Handle place = b->play_where;
            b->play_where = nullptr;
            b->bytes_34[0] = 0;
            svc_play_where_dispose(place);
        }
        b = record();
    }
    if (g.password_changed)
        make_button_password(record(), g.password); // an empty entry clears it
    write_face(shown, face_changed);
    // A button that takes the arrow icon face gives up its picture and its title's own format,
    // and takes the icon's size; so does one that becomes a navigation button with the icon's
    // option and no face of its own. The picture-chosen bit goes with the picture it tells of.
    const bool navigates = g.kind == kKindNavigate;
    const bool takes_arrow = navigates && (opts & 0x8) && (opts & kOptionArrowFace) && !had_arrow;
    const bool becomes_arrow =
        navigates && !was_navigation && (opts & 0x8) && !(opts & (kOptionOwnTitle | kOptionFacePicture));
    if (takes_arrow) {
        if (diagram_struct *o = drop_object_picture())
            o->flag_word = SInt16(o->flag_word & ~kFramePictureScaled);
        b = record();
        b->value_10 = SInt16(UInt16(b->value_10) & ~(kFaceTitle | kFaceClipboard | kOptionFacePicture));
    }
    if (takes_arrow || becomes_arrow)
        reset_to_arrow_frame();
    if (g.kind == kKindNavigate)
        set_button_navigation_reset(g.object, g.reset);
    svc_inval_object(g.object);
}

Boolean btn_filter_proc_nbd(DialogPtr d, EventRecord *event, SInt16 *item)
{
    if (d != dialog())
        return false;
    if (event->what == updateEvt)
        return false;
    return standard_dialog_filter(d, event, item);
}

} // namespace

// --- The information text dialog ---

bool info_text_dialog(std::string *text, SInt16 *size)
{
    Kit_Dialog kit;
    static const Kit_User_Item items[] = {{kInfoOutline, draw_outline_148}};
    begin_modal();
    DialogPtr d = open_kit_dialog(&kit, kInfoTextDialog, items, std::size(items));
    if (!d) {
        end_modal();
        return false;
    }
    set_field_text(d, kInfoText, *text);
    const SInt16 on = *size <= 11 ? kInfoSmall : *size < 16 ? kInfoMedium : kInfoLarge;
    for (SInt16 item : {kInfoSmall, kInfoMedium, kInfoLarge})
        check(d, item, item == on);
    ShowWindow(d);
    SelectWindow(d);
    bool ok = false;
    for (;;) {
        SInt16 hit = 0;
        ModalDialog(info_dlog_filter_proc, &hit);
        if (hit == 0 && no_dialog_input_will_come())
            hit = kInfoCancel;
        if (hit == kInfoCancel)
            break;
        if (hit == kInfoSmall || hit == kInfoMedium || hit == kInfoLarge) {
            for (SInt16 item : {kInfoSmall, kInfoMedium, kInfoLarge})
                check(d, item, item == hit);
            continue;
        }
        if (hit != kInfoOK)
            continue;
        const std::string typed = field_text(d, kInfoText);
        if (typed.size() > kInfoTextLimit) {
            show_alert_text(dialog_string(kRefusals, 9));
            continue;
        }
        *text = typed;
        *size = checked(d, kInfoSmall) ? 11 : checked(d, kInfoMedium) ? 13 : 16;
        ok = true;
        break;
    }
    close_kit_dialog(&kit);
    end_modal();
    return ok;
}

// --- Opening and the loop ---

bool button_action_dialog(SInt16 object)
{
    Button_Type *b = button_record(current_drawing_model(), object);
    if (g.kit.dialog || !b || object_kind(object) != 'N')
        return false;
    const Form_Watch form;
    g = Button_Dialog_State{};
    g.object = object;
    g.work = *b;
    set_defined_object(object);
    end_location_pick();
    g.kind = kKindInformation;
    for (SInt16 k = 0; k < 6; ++k)
        if (first_button_action(b->value_0) == kKindBits[k])
            g.kind = k;
    g.info_kind = std::clamp<SInt16>(b->value_82, 0, 2);
    g.info_text = handle_string(b->text_56, b->text_56_length);
    g.reset = button_navigation_reset(object);
    g.controls_sector = (UInt16(b->value_10) & kOptionSectorRun) != 0;
    g.sector = g.controls_sector ? b->place : ref_none();
    g.work.place = b->place;
    if (const diagram_struct *o = object_record(object)) {
        const UInt16 face = UInt16(b->value_10) & kFaceBits;
        const bool picture = o->picture && picture_tab_has_content(o->picture);
        g.face = face & kFaceClipboard ? kFaceClipboard : face & kFaceFile ? kFaceFile : picture && !(face & kFaceTitle) ? kFaceFile : kFaceTitle;
        g.fit = (o->flag_word & kFramePictureScaled) != 0;
    }
    g.face_at_open = g.face;
    g.fit_at_open = g.fit;
    b = record();
    keep_record_as_opened();

    begin_modal();
    static const Kit_User_Item items[] = {
        {kBtnOutline, draw_outline_138},       {kBtnCommandBox, draw_menu_item_popbox},
        {kBtnInfoKindBox, draw_info_type_popbox}, {kBtnSoundName, draw_sound_name},
        {kBtnMovieName, draw_movie_name},      {kBtnInfoName, draw_info_file_name},
    };
    DialogPtr d = open_kit_dialog(&g.kit, kButtonDialog, items, std::size(items));
    if (!d) {
        end_modal();
        drop_record_as_opened();
        g = Button_Dialog_State{};
        return false;
    }
    b = record();
    check(d, kBtnShown, b->value_50 != 0);
    check(d, kBtnHidden, b->value_50 == 0);
    check(d, kBtnClickSound, b->value_54 != 0);
    set_field_text(d, kBtnTitle, handle_string(b->text_44, b->value_48));
    check(d, kBtnRounded, b->value_18 == kShapeRounded);
    check(d, kBtnRectangle, b->value_18 != kShapeRounded);
    set_item_title(d, kBtnSound, dialog_string(kTexts, media_name(current_sound()).empty() ? 50 : 51));
    const bool view_zero = svc_view_mode() == 0;
    enable_item_control(d, kBtnTrace, !view_zero);
    enable_item_control(d, kBtnStory, !view_zero);
    choose_kind(g.kind);
    label_trace_button();
    show_face_items();
    SelIText(d, kBtnTitle, 0, 32767);
    ShowWindow(d);
    SelectWindow(d);

    bool accepted = false;
    // Back from picking into a story: the story dialog goes on with it at once.
    if (hook_story_told_in_model_layer()) {
        enable_main_menus();
        choose_kind(kKindStory);
        accepted = story_button();
    }
    while (!accepted) {
        SInt16 hit = 0;
        ModalDialog(btn_filter_proc_nbd, &hit);
        if (hit == 0 && no_dialog_input_will_come())
            hit = kBtnCancel;
        if (hit == kBtnCancel)
            break;
        if (hit == kBtnOK) {
            accepted = true;
            break;
        }
        switch (hit) {
        case kBtnShown:
        case kBtnHidden:
            check(d, kBtnShown, hit == kBtnShown);
            check(d, kBtnHidden, hit == kBtnHidden);
            g.work.value_50 = hit == kBtnShown ? 1 : 0;
            show_face_items();
            break;
        case kBtnFace: face_button(); break;
        case kBtnFaceClipboard:
        case kBtnFaceFile:
        case kBtnFaceTitle:
            g.face = hit == kBtnFaceClipboard ? kFaceClipboard : hit == kBtnFaceFile ? kFaceFile : kFaceTitle;
            show_face_items();
            break;
        case kBtnFaceFit:
            g.fit = !g.fit;
            show_face_items();
            break;
        case kBtnRemoveFace: remove_face(); break;
        case kBtnClickSound: check(d, hit, !checked(d, hit)); break;
        case kBtnRounded:
        case kBtnRectangle:
            check(d, kBtnRounded, hit == kBtnRounded);
            check(d, kBtnRectangle, hit == kBtnRectangle);
            break;
        case kBtnNavigation:
            if (navigation_dialog(&g.pick) && g.pick)
                accepted = true;
            break;
        case kBtnSound: sound_button(); break;
        case kBtnMovieFile: media_button(); break;
        case kBtnInfoContents: contents_button(); break;
        case kBtnCommandBox:
        case kBtnCommandTitle: command_popup(); break;
        case kBtnInfoKindBox: info_kind_popup(); break;
        case kBtnTraceSettings:
            story_trace_dialog(g.object);
            label_trace_button();
            break;
        case kBtnStorySettings: accepted = story_button(); break;
        default:
            for (SInt16 k = 0; k < 6; ++k)
                if (hit == kKindItems[k])
                    choose_kind(k);
            break;
        }
        if (accepted)
            break;
    }
    if (accepted) {
        write_back();
        drop_record_as_opened();
        clear_undo_delete();
        if (g.pick)
            set_button_navigation_reset(object, g.reset);
    } else {
        restore_record_as_opened();
    }
    // A button that does not navigate sets no variable: its link goes to the next button that
    // sets it.
    if (b = record(); b && !(b->value_0 & kActNavigate) && b->variable.index >= 0) {
        relink_button_variable(object);
        b = record();
        b->variable = ref_none();
        b->value_10 = SInt16(UInt16(b->value_10) & ~(kOptionSetsVariable | kOptionValueOne));
    }
    form.mark_if_changed();
    drop_choice(&g.sound, kMediaSound);
    drop_choice(&g.media, media_kind());
    drop_choice(&g.face_picture, kMediaPicture);
    const bool pick = accepted && g.pick;
    const bool story_pick = accepted && g.story_pick;
    close_kit_dialog(&g.kit);
    end_modal();
    g = Button_Dialog_State{};
    if (pick)
        begin_location_pick();
    if (story_pick) {
        story_begin_story_picking();
        return false; // the story dialog asked to leave
    }
    return accepted;
}

// --- The trace variable choice ---

namespace {

struct Trace_Choice {
    ListHandle list = nullptr;
    EventRecord event{};
};
Trace_Choice g_trace;

void draw_trace_list(DialogPtr d, SInt16 item)
{
    if (!g_trace.list)
        return;
    Rect frame = dialog_item_rect(d, item);
    FrameRect(&frame);
    LUpdate(d->visRgn, g_trace.list);
}

Boolean btn_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    if (event->what == updateEvt)
        return false;
    if (event->what == mouseDown)
        g_trace.event = *event;
    if (event->what == autoKey)
        return true; // auto-repeat is not taken
    return standard_dialog_filter(d, event, item);
}

} // namespace

Model_Index trace_variable_dialog(SInt16 object)
{
    Button_Type *b = button_record(current_drawing_model(), object);
    if (!b || !b->references || b->reference_count <= 0)
        return ref_none();
    const SInt32 count = std::min<SInt32>(b->reference_count, SInt32(GetHandleSize(b->references) / Size(sizeof(Model_Index))));
    std::vector<Model_Index> rows;
    for (SInt32 k = 0; k < count; ++k) {
        const Model_Index m = reinterpret_cast<const Model_Index *>(*b->references)[k];
        if (m.container == current_simulation_model() && entity_at(m.index))
            rows.push_back(m);
    }
    if (rows.empty())
        return ref_none();
    Kit_Dialog kit;
    static const Kit_User_Item items[] = {{kTraceOutline, draw_outline_trace}, {kTraceList, draw_trace_list}};
    begin_modal();
    DialogPtr d = open_kit_dialog(&kit, kTraceVariableDialog, items, std::size(items));
    if (!d) {
        end_modal();
        return ref_none();
    }
    Rect view = dialog_item_rect(d, kTraceList);
    InsetRect(&view, 1, 1);
    view.right = SInt16(view.right - kListScrollBarWidth);
    const Rect bounds{0, 0, 0, 1};
    g_trace.list = LNew(&view, &bounds, Point{18, SInt16(view.right - view.left)}, 0, d, false, false, false, true);
    if (g_trace.list) {
        (*g_trace.list)->selFlags = kOneCellSelection;
        LAddRow(SInt16(rows.size()), 0, g_trace.list);
        for (size_t r = 0; r < rows.size(); ++r) {
            char name[256] = {};
            svc_entity_display_name(rows[r].index, name, sizeof name);
            LSetCell(name, SInt16(std::strlen(name)), Cell{SInt16(r), 0}, g_trace.list);
        }
        LDoDraw(true, g_trace.list);
    }
    ShowWindow(d);
    SelectWindow(d);
    Model_Index chosen = ref_none();
    for (;;) {
        SInt16 hit = 0;
        ModalDialog(btn_filter_proc, &hit);
        if (hit == 0 && no_dialog_input_will_come())
            hit = kTraceCancel;
        if (hit == kTraceCancel)
            break;
        bool take = hit == kTraceOK;
        if (hit == kTraceList && g_trace.list) {
            Point local = g_trace.event.where;
            GrafPtr saved;
            GetPort(&saved);
            SetPort(d);
            GlobalToLocal(&local);
            take = LClick(local, g_trace.event.modifiers, g_trace.list);
            SetPort(saved);
        }
        if (!take)
            continue;
        Cell cell{0, 0};
        if (g_trace.list && LGetSelect(true, &cell, g_trace.list) && cell.v < SInt16(rows.size())) {
            chosen = rows[size_t(cell.v)];
            break;
        }
        if (hit == kTraceOK)
            break; // nothing selected: none
    }
    if (g_trace.list)
        LDispose(g_trace.list);
    g_trace = Trace_Choice{};
    close_kit_dialog(&kit);
    end_modal();
    return chosen;
}
