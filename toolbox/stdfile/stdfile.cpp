// The Open and Save dialogs over the file manager's paths.
#include "toolbox/stdfile/stdfile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "toolbox/backend/backend.h"
#include "toolbox/events/keys.h"
#include "toolbox/lists/lists.h"
#include "toolbox/quickdraw.h"
#include "toolbox/text.h"

namespace {

namespace fs = std::filesystem;

std::string g_folder;     // the last folder a dialog showed
bool g_pinned = false;    // the next dialog opens in g_folder whatever the document
std::string (*g_document_path)() = nullptr;
// Called once for each dialog, from sf_filter, at the first event that is not an update.
void (*g_watch)(DialogPtr) = nullptr;

constexpr SInt16 kMessageAlert = 741; // OK and the message ^0

struct Entry {
    std::string name; // UTF-8
    bool folder;
};

// One dialog's working state. It belongs to the caller of run_dialog, which can still read
// chose_new after the dialog has gone.
struct SF_State {
    DialogPtr dialog = nullptr;
    ListHandle list = nullptr;
    std::vector<Entry> entries;
    FileFilterProcPtr filter = nullptr;
    // Below zero, or with types null, the types do not narrow the list.
    SInt16 num_types = -1;
    SFTypeList types = nullptr;
    bool saving = false;
    bool offer_new = false;
    bool chose_new = false;
    bool watched = false;
    bool from_document = true; // starts in the document's folder (the media choosers do not)
};
// The way to the running dialog's state for sf_filter and list_item, whose signatures have no room
// for it. It is set just before the modal loop and cleared after it.
SF_State *g_state = nullptr;

// With the error_code a folder that cannot be examined answers false instead of throwing.
bool is_folder(const fs::path &p)
{
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

std::string home_folder()
{
    const char *home = std::getenv("HOME");
    // HOME counts only as an absolute path to an existing folder. The password entry comes next
    // and "/" last, so the answer is never empty.
    if (home && home[0] == '/' && is_folder(home))
        return home;
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir && is_folder(pw->pw_dir))
        return pw->pw_dir;
    return "/";
}

// The folder shown: the last one, or the home folder when there is none or it has gone.
std::string folder_now()
{
    // The fallback is stored: a folder that has gone is not tried again if it comes back.
    if (!is_folder(g_folder))
        g_folder = home_folder();
    return g_folder;
}

// The folder a dialog opens in: the one set for it, else the document's (for the dialogs that
// start there), else the last one.
void choose_start_folder(bool from_document)
{
    // The pin serves one dialog, also one that does not start from the document. If the pinned
    // folder does not exist, folder_now turns to the home folder.
    if (g_pinned) {
        g_pinned = false;
        return;
    }
    if (!from_document)
        return;
    const std::string document = g_document_path ? g_document_path() : std::string();
    if (document.empty())
        return;
    const fs::path folder = fs::path(document).parent_path();
    // When the document's folder has gone, the last folder stays.
    if (is_folder(folder))
        g_folder = folder.string();
}

// The file a typed name or path names: "/..." as it is, "~/..." from the home folder, anything
// else from the folder shown.
fs::path typed_target(const std::string &typed)
{
    // typed must not be empty, which run_dialog checks first. With the home folder /home/u, "~"
    // gives "/home/u/" and "~/a/../b" gives "/home/u/b".
    fs::path p;
    if (typed[0] == '/')
        p = typed;
    else if (typed == "~" || typed.rfind("~/", 0) == 0)
        p = fs::path(home_folder()) / typed.substr(typed.size() > 1 ? 2 : 1);
    else
        p = fs::path(folder_now()) / typed;
    return p.lexically_normal();
}

// --- Building the item list ---
Handle make_items(bool saving, bool offer_new, const std::string &prompt, const std::string &name)
{
    // Items are numbered from 1 in the order they are added, and other code finds them by number:
    // the list is 4 and the folder's name 5. Inserting or moving an item here breaks those uses.
    // Both prompt and name are already Mac Roman.
    Item_List_Data b;
    add_item_data(&b, Rect{200, 280, 220, 370}, ctrlItem | btnCtrl, saving ? "Save" : "Open");
    add_item_data(&b, Rect{170, 280, 190, 370}, ctrlItem | btnCtrl, "Cancel");
    add_item_data(&b, Rect{40, 280, 60, 370}, ctrlItem | btnCtrl, "Parent Folder");
    add_item_data(&b, kSFListRect, userItem | itemDisable, "");
    add_item_data(&b, Rect{12, 20, 30, 370}, statText | itemDisable, "");
    if (saving) {
        add_item_data(&b, Rect{256, 23, 272, 261}, editText, name);
        add_item_data(&b, Rect{232, 20, 250, 264}, statText | itemDisable, prompt);
    } else if (offer_new) {
        add_item_data(&b, Rect{140, 280, 160, 370}, ctrlItem | btnCtrl, "New");
    }
    return item_list_handle(b);
}

// Cut to 255 bytes, the most a Str255 holds, so that the size fits its length byte.
std::string mac_of(const std::string &utf8)
{
    std::string m = utf8_to_mac_roman(utf8);
    if (m.size() > 255)
        m.resize(255);
    return m;
}

// Judges a file by its name alone. A count of 0 with a types array refuses every file, which
// leaves only the folders in the list.
bool type_wanted(const SF_State &s, const fs::path &p)
{
    if (s.saving || s.num_types < 0 || !s.types)
        return true;
    OSType t = file_type_of_name(p.filename().string());
    for (int i = 0; i < s.num_types; i++)
        if (s.types[i] == t)
            return true;
    return false;
}

// Reads the folder into entries and rebuilds the list's rows in the same order, so that a row
// number is also an index into entries. sf_filter and run_dialog rely on that, so the two must
// change together.
void show_folder(SF_State &s)
{
    s.entries.clear();
    std::error_code ec;
    // An error in opening or stepping ends the walk, and the entries gathered so far are shown.
    for (fs::directory_iterator it(folder_now(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        // A failure here only makes the entry count as a file; the next increment sets ec afresh,
        // so the walk goes on.
        bool folder = it->is_directory(ec);
        if (!folder) {
            if (!type_wanted(s, it->path()))
                continue;
            if (s.filter) {
                FSSpec spec;
                // The filter answers true to hide a file. A file that gives no FSSpec is listed
                // without asking it.
                if (path_to_fsspec(it->path().string(), &spec) == noErr && s.filter(&spec))
                    continue;
            }
        }
        s.entries.push_back({name, folder});
    }
    // Folders come first. Names compare byte by byte, so "Zoo" stands before "apple".
    std::sort(s.entries.begin(), s.entries.end(), [](const Entry &a, const Entry &b) {
        if (a.folder != b.folder)
            return a.folder;
        return a.name < b.name;
    });
    // Drawing is off while the rows change; the LUpdate below shows the finished list.
    LDoDraw(false, s.list);
    // A count of 0 deletes all the rows.
    LDelRow(0, 0, s.list);
    // Rows are numbered in SInt16, which ends at 32767, so entries past the first 32000 are left
    // out of the list.
    LAddRow(SInt16(std::min<size_t>(s.entries.size(), 32000)), 0, s.list);
    for (size_t i = 0; i < s.entries.size() && i < 32000; i++) {
        std::string text = mac_of(s.entries[i].name) + (s.entries[i].folder ? "/" : "");
        LSetCell(text.data(), SInt16(text.size()), Cell{SInt16(i), 0}, s.list);
    }
    // When saving, no row is selected at first: a selected folder would make the Save button enter
    // it instead of using the typed name.
    if (!s.saving && !s.entries.empty())
        LSetSelect(true, Cell{0, 0}, s.list);
    LDoDraw(true, s.list);
    // The folder's name above the list.
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(s.dialog, 5, &type, &h, &box);
    fs::path here(folder_now());
    // The root has no file name, so its whole path "/" becomes the title.
    std::string title = mac_of(here.filename().empty() ? here.string() : here.filename().string());
    Str255 t;
    t[0] = UInt8(title.size());
    std::memcpy(t + 1, title.data(), title.size());
    SetIText(h, t);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(s.dialog);
    LUpdate(nullptr, s.list);
    SetPort(saved);
}

// The search starts at the top row and answers -1 when nothing is selected, so callers must test
// the row before they index entries.
int selected_row(SF_State &s)
{
    Cell c{0, 0};
    return LGetSelect(true, &c, s.list) ? c.v : -1;
}

// The path is not checked here; if the folder has vanished, show_folder lists the home folder
// through folder_now.
void enter_folder(SF_State &s, const std::string &path)
{
    g_folder = path;
    show_folder(s);
}

void set_name_field(DialogPtr d, const std::string &mac)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(d, sfItemNameField, &type, &h, &box);
    Str255 t;
    t[0] = UInt8(std::min<size_t>(mac.size(), 255));
    std::memcpy(t + 1, mac.data(), t[0]);
    SetIText(h, t);
    // The whole text is selected, so that typing replaces it.
    SelIText(d, sfItemNameField, 0, kTEMaxLength);
}

// Tells why a folder cannot take the file, then shows the dialog again.
void folder_alert(DialogPtr d, const fs::path &folder, const char *why)
{
    std::string folder_text = folder.string();
    // Trailing slashes go, but the root keeps its single one.
    while (folder_text.size() > 1 && folder_text.back() == '/')
        folder_text.pop_back();
    // 0xD2 and 0xD3 are the curly double quotes of Mac Roman, so the folder's name is converted
    // before it is joined to them.
    const std::string m = "The folder \xD2" + mac_of(folder_text) + "\xD3 " + why;
    Str255 p0;
    p0[0] = UInt8(std::min<size_t>(m.size(), 255));
    std::memcpy(p0 + 1, m.data(), p0[0]);
    ParamText(p0, nullptr, nullptr, nullptr);
    StopAlert(kMessageAlert, nullptr);
    SetPort(d);
    DrawDialog(d);
}

// A folder takes a new file when the user may write there and its owner left it writable (a
// folder made read-only stays so even for a user the system lets through).
bool folder_writable(const fs::path &folder)
{
    std::error_code ec;
    const fs::perms p = fs::status(folder, ec).permissions();
    if (ec || (p & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none)
        return false;
    // Making a file in a folder takes search permission as well as write permission.
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

constexpr const char *kFolderMissing = "does not exist.";
constexpr const char *kFolderUnwritable = "cannot be written to. Choose another folder.";

// The draw procedure of item 4, called when the dialog redraws its items.
void list_item(DialogPtr d, SInt16)
{
    if (g_state && g_state->list)
        LUpdate(nullptr, g_state->list);
}

// Sees each event before ModalDialog handles it. True ends that call with *item: the Open button
// for a double-click, or 0 for another click in the list, which sends run_dialog's loop round
// again. False leaves the event to the dialog.
Boolean sf_filter(DialogPtr d, EventRecord *e, SInt16 *item)
{
    SF_State &s = *g_state;
    // The flag is set before the call, so that the watcher is not called again for this dialog if
    // it brings in further events.
    if (g_watch && !s.watched && e->what != updateEvt) {
        s.watched = true;
        DrawDialog(d);
        g_watch(d);
    }
    if (e->what == mouseDown) {
        Point pt = e->where;
        GrafPtr saved;
        GetPort(&saved);
        SetPort(d);
        GlobalToLocal(&pt);
        // rView leaves out the scroll bar; without its width added, clicks on the bar would not
        // reach LClick.
        Rect with_bar = (*s.list)->rView;
        with_bar.right = SInt16(with_bar.right + kListScrollBarWidth);
        bool in_list = PtInRect(pt, &with_bar);
        // LClick changes the selection, so selected_row is asked only after it.
        bool dbl = in_list && LClick(pt, e->modifiers, s.list);
        SetPort(saved);
        if (in_list) {
            if (dbl) {
                *item = sfItemOpenButton;
                return true;
            }
            // Choosing a file in the Save dialog copies its name into the field.
            int row = selected_row(s);
            if (s.saving && row >= 0 && !s.entries[size_t(row)].folder)
                set_name_field(d, mac_of(s.entries[size_t(row)].name));
            *item = 0;
            return true;
        }
    }
    return false;
}

// Runs one dialog; answers the chosen file's path, or an empty string when cancelled.
std::string run_dialog(SF_State &s, const std::string &prompt, const std::string &default_name, bool *replacing)
{
    Rect bounds = standard_file_dialog_rect();
    Handle items = make_items(s.saving, s.offer_new, mac_of(prompt), default_name);
    s.dialog = NewDialog(nullptr, &bounds, reinterpret_cast<ConstStringPtr>("\0"), true, dBoxProc, in_front_of_all(),
                         false, 0, items);
    // Without a dialog nothing else holds the items, so they are released here. The caller sees
    // the same empty answer as for a cancel.
    if (!s.dialog) {
        DisposeHandle(items);
        return {};
    }
    SetPort(s.dialog);
    Rect view = kSFListRect;
    // The scroll bar lies outside the list's view, so its width is taken off the item's rectangle.
    view.right = SInt16(view.right - kListScrollBarWidth);
    Rect data{0, 0, 0, 1};
    s.list = LNew(&view, &data, Point{kSFRowHeight, SInt16(view.right - view.left)}, 0, s.dialog, false, false, false,
                  true);
    (*s.list)->selFlags = lOnlyOne;
    // A user item's handle is its draw procedure, put in once the dialog exists.
    SetDItem(s.dialog, 4, userItem | itemDisable, reinterpret_cast<Handle>(list_item), &kSFListRect);
    SetDialogCancelItem(s.dialog, sfItemCancelButton);
    // This must come before show_folder, which reads the folder through folder_now.
    choose_start_folder(s.from_document);
    show_folder(s);
    DrawDialog(s.dialog);
    g_state = &s;
    std::string answer;
    for (;;) {
        SInt16 item = 0;
        ModalDialog(sf_filter, &item);
        if (item == 0) {
            // A click in the list, or nothing at all from a back end that never waits.
            if (!backend_waits() && !raw_input_pending() && !queued_events_pending())
                break; // nothing more will come (headless)
            continue;
        }
        if (item == sfItemCancelButton)
            break;
        if (s.offer_new && item == sfItemNewButton) {
            s.chose_new = true;
            break;
        }
        if (item == sfItemParentButton) {
            // The parent of "/" is "/" again, so at the root the button only reads the folder
            // anew.
            fs::path up = fs::path(folder_now()).parent_path();
            if (!up.empty())
                enter_folder(s, up.string());
            continue;
        }
        if (item != sfItemOpenButton)
            continue;
        int row = selected_row(s);
        // Tested before the saving branch, so Save with a folder selected enters that folder and
        // leaves the typed name alone.
        if (row >= 0 && s.entries[size_t(row)].folder) {
            enter_folder(s, (fs::path(folder_now()) / s.entries[size_t(row)].name).string());
            continue;
        }
        if (!s.saving) {
            if (row < 0) {
                SysBeep(1);
                continue;
            }
            answer = (fs::path(folder_now()) / s.entries[size_t(row)].name).string();
            break;
        }
        // The field holds Mac Roman while paths are UTF-8.
        const std::string typed = mac_roman_to_utf8(dialog_item_text(s.dialog, sfItemNameField));
        if (typed.empty() || typed == "." || typed == "..") {
            SysBeep(1);
            continue;
        }
        const fs::path target = typed_target(typed);
        std::error_code ec;
        // A typed folder is entered, never taken as the file. "/tmp" or "Docs/" also puts the
        // default name back in the field; plain "Docs" stays there as typed.
        if (is_folder(target)) {
            fs::path folder = target;
            if (!folder.has_filename())
                folder = folder.parent_path(); // "/a/b/" names the folder "/a/b"
            enter_folder(s, folder.empty() ? target.string() : folder.string());
            if (typed.find('/') != std::string::npos || typed[0] == '~')
                set_name_field(s.dialog, default_name); // the path led to the folder: the name is asked again
            continue;
        }
        const fs::path folder = target.parent_path();
        // When /a/new does not exist, "/a/new/f" reports the folder "/a/new", while "/a/new/" has
        // no file name and is reported whole.
        if (!target.has_filename() || !is_folder(folder)) {
            folder_alert(s.dialog, target.has_filename() ? folder : target, kFolderMissing);
            continue;
        }
        if (!folder_writable(folder)) {
            folder_alert(s.dialog, folder, kFolderUnwritable);
            continue;
        }
        const std::string name = target.filename().string();
        if (fs::exists(target, ec)) {
            std::string q = "\xD2" + mac_of(name) + "\xD3 already exists. Do you want to replace it?";
            Str255 p0;
            p0[0] = UInt8(std::min<size_t>(q.size(), 255));
            std::memcpy(p0 + 1, q.data(), p0[0]);
            ParamText(p0, nullptr, nullptr, nullptr);
            // Any answer but item 1 returns to the dialog with the typed name kept; it is drawn
            // again because the alert lay over it.
            if (CautionAlert(912, nullptr) != 1) {
                SetPort(s.dialog);
                DrawDialog(s.dialog);
                continue;
            }
            *replacing = true;
        }
        g_folder = folder.string(); // the folder used is the file's
        answer = target.string();
        break;
    }
    // Cleared before the list is disposed, so that a late redraw of item 4 finds no state. The
    // list goes before the dialog it draws in.
    g_state = nullptr;
    LDispose(s.list);
    s.list = nullptr;
    DisposeDialog(s.dialog);
    s.dialog = nullptr;
    return answer;
}

// An empty path leaves the reply all zero, so sfGood is false after a cancel.
void fill_reply(const std::string &path, bool replacing, StandardFileReply *reply)
{
    std::memset(reply, 0, sizeof *reply);
    if (path.empty())
        return;
    OSErr err = path_to_fsspec(path, &reply->sfFile);
    // fnfErr counts as good, since a file saved for the first time does not exist yet.
    reply->sfGood = err == noErr || err == fnfErr;
    reply->sfReplacing = replacing;
    reply->sfType = file_type_of_name(fs::path(path).filename().string());
}

void old_reply(const StandardFileReply &r, SFReply *reply)
{
    std::memset(reply, 0, sizeof *reply);
    reply->good = r.sfGood;
    reply->copy = r.sfReplacing;
    reply->fType = r.sfType;
    reply->vRefNum = r.sfFile.vRefNum;
    reply->parID = r.sfFile.parID;
    // The old reply's name field holds 63 characters, so a longer name is cut.
    size_t n = std::min<size_t>(r.sfFile.name[0], 63);
    reply->fName[0] = UInt8(n);
    std::memcpy(reply->fName + 1, r.sfFile.name + 1, n);
}

} // namespace

void set_standard_file_document_source(std::string (*document_path)()) { g_document_path = document_path; }
// An empty path clears both the pin and the last folder: the next dialog starts at the document's
// folder if it uses one, else at home.
void set_standard_file_folder(const std::string &utf8_path)
{
    g_folder = utf8_path;
    g_pinned = !utf8_path.empty();
}
// This may change g_folder, as folder_now replaces a folder that has gone.
std::string standard_file_folder() { return folder_now(); }
void set_standard_file_watch(void (*watch)(DialogPtr)) { g_watch = watch; }

Rect standard_file_dialog_rect()
{
    Rect work = work_area_rect();
    SInt16 w = 390, h = 290;
    SInt16 left = SInt16(work.left + (work.right - work.left - w) / 2);
    // A third of the spare height goes above the dialog: in a work area 1000 high that starts at
    // 20, top is 20 + 710 / 3 = 256.
    SInt16 top = SInt16(work.top + (work.bottom - work.top - h) / 3);
    return Rect{top, left, SInt16(top + h), SInt16(left + w)};
}

namespace {

void get_file(FileFilterProcPtr filter, SInt16 numTypes, SFTypeList types, bool from_document, StandardFileReply *reply)
{
    SF_State s;
    s.filter = filter;
    s.num_types = numTypes;
    s.types = types;
    s.from_document = from_document;
    bool replacing = false;
    // Only the saving branch of run_dialog sets replacing, so the reply gets a plain false.
    fill_reply(run_dialog(s, "", "", &replacing), false, reply);
}

} // namespace

void StandardGetFile(FileFilterProcPtr filter, SInt16 numTypes, SFTypeList types, StandardFileReply *reply)
{
    if (reply)
        get_file(filter, numTypes, types, true, reply);
}

// After New the reply looks like a cancelled one, with sfGood false; only the returned true tells
// them apart.
bool standard_get_file_or_new(FileFilterProcPtr filter, SInt16 numTypes, SFTypeList types, StandardFileReply *reply)
{
    if (!reply)
        return false;
    SF_State s;
    s.filter = filter;
    s.num_types = numTypes;
    s.types = types;
    s.offer_new = true;
    bool replacing = false;
    fill_reply(run_dialog(s, "", "", &replacing), false, reply);
    return s.chose_new;
}

void StandardPutFile(ConstStringPtr prompt, ConstStringPtr defaultName, StandardFileReply *reply)
{
    if (!reply)
        return;
    SF_State s;
    s.saving = true;
    // A Pascal string keeps its length in byte 0 and its text from byte 1. A null pointer counts
    // as empty text.
    std::string p = prompt ? std::string(reinterpret_cast<const char *>(prompt + 1), prompt[0]) : "";
    std::string n = defaultName ? std::string(reinterpret_cast<const char *>(defaultName + 1), defaultName[0]) : "";
    bool replacing = false;
    // The prompt goes in as UTF-8 because run_dialog converts it back; the default name stays Mac
    // Roman, as the field takes it.
    std::string path = run_dialog(s, mac_roman_to_utf8(p), n, &replacing);
    fill_reply(path, replacing, reply);
}

// The point and the hook are ignored. Without a reply the dialog still runs and the choice is
// dropped.
void SFGetFile(Point, ConstStringPtr, FileFilterProcPtr filter, SInt16 numTypes, SFTypeList types, DlgHookProcPtr,
               SFReply *reply)
{
    // The media choosers go on where the last file was chosen.
    StandardFileReply r;
    get_file(filter, numTypes, types, false, &r);
    if (reply)
        old_reply(r, reply);
}

// Going through StandardPutFile, this one does start in the document's folder, unlike SFGetFile.
void SFPutFile(Point, ConstStringPtr prompt, ConstStringPtr origName, DlgHookProcPtr, SFReply *reply)
{
    StandardFileReply r;
    StandardPutFile(prompt, origName, &r);
    if (reply)
        old_reply(r, reply);
}
