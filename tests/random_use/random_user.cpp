// The random user's actions and checks. Sections: scripts; the log; what the program offers now;
// dialogs; the saved form without its unmarked fields; the saved-file check; the actions; playing.
#include "tests/random_use/random_user.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "engine/sensitivity/sense_allow.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_records.h"
#include "shell/documents/open_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/tool_rules.h"
#include "shell/program/event_loop.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/modal.h"
#include "shell/windows/window_layer.h"
#include "store/document/document_file.h"
#include "store/document/document_form.h"
#include "store/document/entity_stream.h"
#include "store/document/font_map.h"
#include "store/document/document_tree.h"
#include "store/interface/pad_records.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/memory.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <unordered_set>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kLoopPasses = 400;        // passes of the event loop after an action, at most
constexpr int kDialogInputs = 40;       // inputs given to one dialog before it is closed firmly
constexpr int kCheckRunSteps = 40;      // loop passes of the saved file's run
constexpr int kCheckSeconds = 120;      // the saved-file check's time, at most

// --- Scripts ---

std::mt19937 seeded(std::uint32_t seed)
{
    std::seed_seq seq{seed, 0x51ed27u};
    return std::mt19937(seq);
}

} // namespace

Random_Script script_of_seed(std::uint32_t seed, int count)
{
    Random_Script s;
    s.start = int(seed % kStartDocumentCount);
    std::mt19937 rng = seeded(seed);
    for (int i = 0; i < count; ++i)
        s.actions.push_back(std::uint32_t(rng()));
    return s;
}

std::string script_text(const Random_Script &script)
{
    std::string out = std::to_string(script.start) + ":";
    for (size_t i = 0; i < script.actions.size(); ++i)
        out += (i ? "," : "") + std::to_string(script.actions[i]);
    return out;
}

bool parse_script(const std::string &text, Random_Script *script)
{
    if (text.rfind("seed ", 0) == 0) { // "seed N" or "seed N/count": the actions of a seed
        const unsigned long seed = std::strtoul(text.c_str() + 5, nullptr, 10);
        const size_t slash = text.find('/');
        const int count = slash == std::string::npos ? kSeedActions : std::atoi(text.c_str() + slash + 1);
        if (count <= 0)
            return false;
        *script = script_of_seed(std::uint32_t(seed), count);
        return true;
    }
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    Random_Script s;
    s.start = std::atoi(text.substr(0, colon).c_str());
    if (s.start < 0 || s.start >= kStartDocumentCount)
        return false;
    std::stringstream rest(text.substr(colon + 1));
    std::string item;
    while (std::getline(rest, item, ','))
        if (!item.empty())
            s.actions.push_back(std::uint32_t(std::strtoul(item.c_str(), nullptr, 10)));
    *script = s;
    return true;
}

// --- The log ---

void Random_Log::line(const std::string &text)
{
    if (!file)
        return;
    std::fputs((text + "\n").c_str(), file);
    std::fflush(file);
}

namespace {

// --- What the program offers now ---

// A small generator for the choices inside one action, from the action's value.
struct Chooser {
    std::mt19937 rng;
    explicit Chooser(std::uint32_t value) : rng(seeded(value)) {}
    int below(int n) { return n <= 0 ? 0 : int(rng() % std::uint32_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T> const T &pick(const std::vector<T> &v) { return v[size_t(below(int(v.size())))]; }
};

Book_Handle open_book() { return reinterpret_cast<Book_Handle>(open_document().book); }

// The front drawing window, null when the front document window is no drawing.
WindowPtr front_drawing()
{
    WindowPtr w = front_document_window();
    return w && drawing_window_model(w) ? w : nullptr;
}

struct Shown_Object {
    SInt16 index;
    UInt8 kind;
    Point at;   // global: its place
    Point name; // global: the middle of its name
};

// The objects of the front drawing whose place shows in its window.
std::vector<Shown_Object> shown_objects(WindowPtr w)
{
    std::vector<Shown_Object> out;
    if (!w)
        return out;
    enter_drawing_window(w);
    const Rect content = w->portRect;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const UInt8 kind = object_kind(i);
        if (!kind)
            continue;
        const Point local = model_to_window_point(object_location(i));
        if (!PtInRect(local, &content))
            continue;
        const Rect name = object_name_rect(i);
        const Point middle{SInt16((name.top + name.bottom) / 2), SInt16((name.left + name.right) / 2)};
        out.push_back(Shown_Object{i, kind, window_point(w, local), window_point(w, middle)});
    }
    leave_drawing_window();
    return out;
}

// A point of the window's content away from its edges (global).
Point content_point(WindowPtr w, Chooser &c)
{
    const Rect r = w->portRect;
    const SInt16 height = SInt16(std::max(1, r.bottom - r.top - 60)), width = SInt16(std::max(1, r.right - r.left - 40));
    return window_point(w, Point{SInt16(r.top + 40 + c.below(height)), SInt16(r.left + 20 + c.below(width))});
}

// The tools whose buttons show and are enabled in the front drawing window.
std::vector<SInt16> offered_tools()
{
    std::vector<SInt16> out;
    for (SInt16 t = 0; t < kToolCount; ++t)
        if ((tool_state(t) & 3) == 3 && !EmptyRect(&tool_button(t).rect))
            out.push_back(t);
    return out;
}

struct Menu_Item {
    SInt16 menu, item;
};

// The enabled items of the bar's menus, as the loop's menu adjustment left them. Quit ends the
// session and Close takes the document with it: both are actions of their own.
std::vector<Menu_Item> offered_menu_items()
{
    std::vector<Menu_Item> out;
    for (SInt16 id : kBarMenus) {
        MenuHandle m = loaded_menu(id);
        if (!m)
            continue;
        for (SInt16 i = 1; i <= CountMItems(m); ++i) {
            if (!item_enabled(m, i))
                continue;
            if (id == kFileMenu && (i == kQuitItem || i == kCloseItem))
                continue;
            if (id == kDiagramMenu && !diagram_item_offered(i))
                continue;
            out.push_back(Menu_Item{id, i});
        }
    }
    return out;
}

std::vector<WindowPtr> pad_windows()
{
    std::vector<WindowPtr> out;
    for (const Window_Info &w : list_windows())
        if (w.visible && pad_of_window(w.window))
            out.push_back(w.window);
    return out;
}

// --- Dialogs ---

// The answers of the dialogs one action opens come from its value; each dialog gets a few inputs
// and then OK or Cancel, firmly after kDialogInputs.
struct Dialog_State {
    Chooser chooser{0};
    DialogPtr dialog = nullptr;
    int inputs = 0;
    bool standard_file = false;               // the dialog answered is a file dialog
    DialogPtr standard_file_dialog = nullptr; // the file dialog last shown (its watch tells)
    int dialogs = 0;
    std::string last;
} g_dialog;

const char *const kFieldTexts[] = {"1", "0", "2.5", "10", "100", "0.25", "-1", "3", "50", "a", "x1", "Stock 2",
                                   "TIME", "a+1", "2*3", "", "1e3", "0.5", "7", "step(1,2)"};

Point item_centre(DialogPtr d, SInt16 item)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(d, item, &type, &h, &box);
    return window_point(d, Point{SInt16((box.top + box.bottom) / 2), SInt16((box.left + box.right) / 2)});
}

SInt16 item_count(DialogPtr d)
{
    SInt16 n = 0;
    SInt16 type;
    Handle h;
    Rect box;
    for (SInt16 i = 1; i < 200; ++i) {
        box = Rect{0, 0, 0, 0};
        type = -1;
        GetDItem(d, i, &type, &h, &box);
        if (type < 0)
            break;
        n = i;
    }
    return n;
}

void close_firmly(DialogPtr d, int step)
{
    const DialogPeek p = reinterpret_cast<DialogPeek>(d);
    switch (step % 4) {
    case 0: post_click(item_centre(d, p->cancelItem > 0 ? p->cancelItem : 2)); break;
    case 1: post_click(item_centre(d, p->aDefItem > 0 ? p->aDefItem : 1)); break;
    case 2: post_key_code(0x35); break; // Escape
    default: post_key('\r'); break;
    }
}

// Only a plain name is typed in the file dialogs, and no folder is entered: every file the
// session writes stays in its folder.
bool answer_standard_file(DialogPtr d)
{
    Chooser &c = g_dialog.chooser;
    if (g_dialog.inputs > 6 || c.chance(30)) {
        post_click(item_centre(d, c.chance(60) ? sfItemOpenButton : sfItemCancelButton));
        return true;
    }
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(d, sfItemNameField, &type, &h, &box);
    if ((type & 0x7F) == editText) {
        SelIText(d, sfItemNameField, 0, 32767);
        post_typed_text("r" + std::to_string(c.below(6)));
    } else {
        const SInt16 row = SInt16(c.below(4));
        post_click(window_point(d, Point{SInt16(kSFListRect.top + kSFRowHeight * row + kSFRowHeight / 2),
                                         SInt16(kSFListRect.left + 40)}));
    }
    return true;
}

bool answer_dialog(DialogPtr d)
{
    if (d != g_dialog.dialog) {
        g_dialog.dialog = d;
        g_dialog.inputs = 0;
        ++g_dialog.dialogs;
    }
    // A file dialog stays one for all its inputs, also after an alert it showed: typed into as a
    // dialog, its name field would take a field text and its buttons would leave the folder.
    g_dialog.standard_file = d == g_dialog.standard_file_dialog;
    const int input = g_dialog.inputs++;
    if (input > 4 * kDialogInputs)
        return false; // it cannot be closed: the session tells
    if (input >= kDialogInputs) {
        close_firmly(d, input);
        return true;
    }
    if (g_dialog.standard_file)
        return answer_standard_file(d);
    Chooser &c = g_dialog.chooser;
    const DialogPeek p = reinterpret_cast<DialogPeek>(d);
    if (input >= 6 || c.chance(25)) {
        const bool ok = c.chance(65);
        const SInt16 item = ok ? (p->aDefItem > 0 ? p->aDefItem : 1) : (p->cancelItem > 0 ? p->cancelItem : 2);
        post_click(item_centre(d, item));
        return true;
    }
    // A field edit or a control, one of those the dialog shows.
    std::vector<SInt16> fields, controls, users;
    const SInt16 n = item_count(d);
    for (SInt16 i = 1; i <= n; ++i) {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, i, &type, &h, &box);
        if (EmptyRect(&box) || box.left > 5000)
            continue;
        if (i == p->aDefItem || i == p->cancelItem)
            continue;
        const SInt16 t = SInt16(type & 0x7F);
        if (t == editText)
            fields.push_back(i);
        else if (t >= ctrlItem && t <= ctrlItem + resCtrl)
            controls.push_back(i);
        else if (t == userItem)
            users.push_back(i);
    }
    if (!fields.empty() && c.chance(60)) {
        const SInt16 field = c.pick(fields);
        SelIText(d, field, 0, 32767);
        post_typed_text(kFieldTexts[c.below(int(std::size(kFieldTexts)))]);
        return true;
    }
    if (!controls.empty() && c.chance(70)) {
        post_click(item_centre(d, c.pick(controls)));
        return true;
    }
    if (!users.empty()) {
        const SInt16 item = c.pick(users);
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, item, &type, &h, &box);
        post_click(window_point(d, Point{SInt16(box.top + c.below(std::max(1, box.bottom - box.top))),
                                         SInt16(box.left + c.below(std::max(1, box.right - box.left)))}));
        return true;
    }
    post_click(item_centre(d, p->aDefItem > 0 ? p->aDefItem : 1));
    return true;
}

// --- The saved form without its unmarked fields ---

// The open document's form, the fields the program keeps without a change mark held fixed
// (store/document/document_form.h), and with `across_reopen` also those that reading settles;
// "" when it does not save. With `records`, the records it holds.
std::string comparable_form(std::vector<Form_Record> *records = nullptr, bool across_reopen = false)
{
    return comparable_document_form(open_book(), records, across_reopen);
}

// --- The saved-file check ---

void settle()
{
    run_loop_until_idle(kLoopPasses);
}

// The size and modification time of each file of the folder.
std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> folder_files(const std::string &folder)
{
    std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> out;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec))
            out[entry.path().string()] = {entry.file_size(ec), entry.last_write_time(ec).time_since_epoch().count()};
    return out;
}


// The form of a document just opened once its windows are drawn (as before any save a user
// makes), the fields that reading settles held.
std::string settled_form(std::vector<Form_Record> *records)
{
    settle();
    return comparable_form(records, true);
}

int g_check_alerts = 0;

// Writes the two forms into the dump folder when one is named (QUOREL_RANDOM_DUMP).
void dump_forms(const std::string &stem, const std::string &was, const std::string &now)
{
    if (const char *dump = std::getenv("QUOREL_RANDOM_DUMP")) {
        std::ofstream(std::string(dump) + "/" + stem + "_was.bin", std::ios::binary) << was;
        std::ofstream(std::string(dump) + "/" + stem + "_now.bin", std::ios::binary) << now;
    }
}

// The rules that opening a document applies to what it read, applied to the open document, so
// that it compares with the document saved and opened again (each rule is the program's own
// routine): the preferences every opened document takes and its text blocks laid out again; the
// fonts renumbered through the font map; compiled equations that name a variable the table no
// longer holds dropped; each layer taken in as a drawing read is (its zoom made usable, its
// sectors counted, its objects' bounds worked out at full size); and the sensitivity set-up
// given its picture slot and brought within its limits. What reading works out without a routine of its own is held in the form instead
// (fields_settled_by_reading).
void settle_as_opening_does()
{
    hook_apply_preferences_to_document();
    hook_relayout_all_tblocks();
    if (auto play = reinterpret_cast<Book_Handle>(current_parts().play); play && *play && (*play)->font_map) {
        auto map = reinterpret_cast<Font_Map_Handle>((*play)->font_map);
        collect_font_map(map); // as a save does
        match_font_map(map);
        apply_font_map(map);
    }
    check_entity_table_tokens(nullptr, current_entity_table());
    for (Drawing_Handle d : {model_layer_drawing(current_parts().model), process_layer_drawing(current_parts().model)})
        svc_drawing_read(d); // its zoom made usable, its sectors counted, its objects' bounds worked out
    if (Sense_Setup_Handle setup = current_setup()) {
        if (!(*setup)->page_pictures)
            (*setup)->page_pictures = NewHandleClear(Size(sizeof(Handle)));
        if (document_run_hooks().repair_sense_setup)
            document_run_hooks().repair_sense_setup(Handle(setup));
    }
}

// In a process of its own (a copy of this one), the saved file is opened through the real open
// path: the reopened document's form must be the form the document had at the save, once the
// rules that opening applies have run on it too (the preferences every opened document takes,
// its text blocks laid out again) and with the fields that reading works out held; that form, opened again, must save to the same bytes; and the model is run for a
// while: a run the program refuses tells the user why. The answer is the failure, "" for none.
std::string check_saved_file(const std::string &path)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return std::string();
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return std::string();
    }
    if (pid == 0) {
        close(pipe_ends[0]);
        auto answer = [&](const std::string &text) {
            if (!text.empty() && write(pipe_ends[1], text.data(), text.size()) < 0)
                _exit(4);
            _exit(text.empty() ? 0 : 3);
        };
        alarm(kCheckSeconds);
        set_modal_idle_hook(answer_dialog);
        settle_as_opening_does();
        std::vector<Form_Record> at_save_records;
        const std::string at_save = settled_form(&at_save_records);
        if (run_state().state != kRunStopped)
            stop_run_command();
        if (!close_model_document())
            answer("the document would not close before the check");
        set_quit_flag(false);
        if (open_document_file(path) != 0 || !document_is_open())
            answer("the saved file does not open again");
        set_quit_flag(false);
        std::vector<Form_Record> records;
        const std::string form = settled_form(&records);
        if (form.empty())
            answer("the reopened file does not save");
        if (form != at_save) {
            dump_forms("reopened", at_save, form);
            answer("the reopened document differs from the one saved (" +
                   form_difference(at_save, form, &at_save_records, &records) + ")");
        }
        const std::string again_path = path + ".again";
        std::ofstream(again_path, std::ios::binary) << form;
        if (!close_model_document())
            answer("the reopened document would not close");
        set_quit_flag(false);
        if (open_document_file(again_path) != 0 || !document_is_open())
            answer("the reopened file's saved form does not open");
        set_quit_flag(false);
        std::vector<Form_Record> again_records;
        const std::string again = settled_form(&again_records);
        std::remove(again_path.c_str());
        if (again != form) {
            dump_forms("again", form, again);
            answer("the reopened file's saved form saves other bytes (" +
                   form_difference(form, again, &records, &again_records) + ")");
        }
        g_check_alerts = 0;
        set_alert_watch([](short, ConstStringPtr) { ++g_check_alerts; });
        const int dialogs = g_dialog.dialogs;
        run_control().pacing_off = true;
        run_model();
        const bool started = run_state().state != kRunStopped;
        for (int i = 0; i < kCheckRunSteps && run_state().state != kRunStopped; ++i)
            event_loop_pass();
        if (run_state().state != kRunStopped)
            stop_run_command();
        if (!started && g_check_alerts == 0 && g_dialog.dialogs == dialogs)
            answer("the model neither runs nor says why");
        answer(std::string());
    }
    close(pipe_ends[1]);
    std::string failure;
    char buffer[512];
    ssize_t got;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        failure.append(buffer, size_t(got));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return "the saved file's check ended by signal " + std::to_string(WTERMSIG(status)) +
               (WTERMSIG(status) == SIGALRM ? " (it did not answer)" : "");
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && failure.empty())
        return "the saved file's check failed with status " + std::to_string(WEXITSTATUS(status));
    return failure;
}

// --- The actions ---

struct Session {
    std::string folder;
    std::string document;     // the file the document was opened from or last saved to
    std::string compared;     // the comparable form at the last open or save
    std::vector<Form_Record> compared_records; // the records it holds
    Random_Log *log = nullptr;
    int n = 0;                 // the action being played
    std::string failure;       // set by a check: the session ends
    bool saved = false;        // the action saved the document (a file of the folder was written)
    bool replaced = false;     // the action may have closed the document and opened one
    std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> files; // size and time, before the action
};

void do_menu(Session &s, Chooser &c, std::string *what)
{
    const std::vector<Menu_Item> items = offered_menu_items();
    if (items.empty()) {
        *what = "no menu item offered";
        return;
    }
    const Menu_Item m = c.pick(items);
    *what = "menu " + std::to_string(m.menu) + " item " + std::to_string(m.item);
    s.replaced = m.menu == kFileMenu && (m.item == kNewItem || m.item == kOpenItem || m.item == kCloseItem ||
                                         m.item == kRevertItem);
    post_menu_choice(m.menu, m.item);
    settle();
}

void do_tool_place(Session &, Chooser &c, std::string *what)
{
    WindowPtr w = front_drawing();
    const std::vector<SInt16> tools = offered_tools();
    if (!w || tools.empty()) {
        *what = "no tool offered";
        return;
    }
    const SInt16 tool = c.pick(tools);
    const Rect r = tool_button(tool).rect;
    post_click(window_point(w, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}));
    settle();
    const Point at = content_point(w, c);
    *what = "tool " + std::to_string(tool) + " at " + std::to_string(at.h) + "," + std::to_string(at.v);
    if (c.chance(30)) {
        const Point to{SInt16(at.v + c.below(80) - 40), SInt16(at.h + c.below(120) - 60)};
        post_drag(at, to, 4);
        *what += " dragged";
    } else {
        post_click(at);
    }
    settle();
    if (c.chance(50)) {
        post_typed_text(c.chance(50) ? "v" + std::to_string(c.below(20)) : "Total level");
        post_key('\r');
        settle();
    }
}

void do_drag(Session &, Chooser &c, std::string *what)
{
    WindowPtr w = front_drawing();
    const std::vector<Shown_Object> objects = shown_objects(w);
    if (objects.empty()) {
        *what = "no object to drag";
        return;
    }
    const Shown_Object &o = c.pick(objects);
    const Point to{SInt16(o.at.v + c.below(160) - 80), SInt16(o.at.h + c.below(200) - 100)};
    *what = std::string("drag object ") + std::to_string(o.index) + " '" + char(o.kind) + "'";
    post_drag(o.at, to, 2 + c.below(6), c.chance(20) ? shiftKey : 0);
    settle();
}

void do_rename(Session &, Chooser &c, std::string *what)
{
    WindowPtr w = front_drawing();
    const std::vector<Shown_Object> objects = shown_objects(w);
    if (objects.empty()) {
        *what = "no object to rename";
        return;
    }
    const Shown_Object &o = c.pick(objects);
    const char *const names[] = {"Births", "b", "Rate 2", "x", "Population", "TIME", "1a", "New name", "q"};
    const std::string name = names[c.below(int(std::size(names)))];
    *what = std::string("rename object ") + std::to_string(o.index) + " '" + char(o.kind) + "' to " + name;
    post_click(o.name);
    settle();
    post_typed_text(name);
    post_key(13, c.chance(50) ? shiftKey : 0);
    settle();
}

void do_select(Session &, Chooser &c, std::string *what)
{
    WindowPtr w = front_drawing();
    const std::vector<Shown_Object> objects = shown_objects(w);
    if (!w) {
        *what = "no drawing to select in";
        return;
    }
    if (objects.empty() || c.chance(20)) {
        const Point at = content_point(w, c);
        *what = "click empty place";
        post_click(at);
    } else {
        const Shown_Object &o = c.pick(objects);
        const bool shift = c.chance(30), twice = c.chance(25);
        *what = std::string(twice ? "double-click" : "click") + (shift ? " with shift" : "") + " object " +
                std::to_string(o.index) + " '" + char(o.kind) + "'";
        if (twice)
            post_double_click(o.at, shift ? shiftKey : 0);
        else
            post_click(o.at, shift ? shiftKey : 0);
    }
    settle();
}

void do_run(Session &, Chooser &c, std::string *what)
{
    const SInt16 state = run_state().state;
    SInt16 item = kRunItem;
    if (state == kRunRunning)
        item = c.chance(50) ? kPauseItem : kStopItem;
    else if (state == kRunPaused)
        item = c.chance(50) ? kRunItem : kStopItem;
    *what = "run menu item " + std::to_string(item);
    post_menu_choice(kRunMenu, item);
    settle();
    // Time passes: the run steps in the loop's idle passes.
    const int passes = c.below(60);
    for (int i = 0; i < passes && run_state().state == kRunRunning; ++i) {
        advance_ticks(2);
        event_loop_pass();
    }
    settle();
}

void do_time_passes(Session &, Chooser &c, std::string *what)
{
    const int passes = 5 + c.below(80);
    *what = "time passes (" + std::to_string(passes) + ")";
    for (int i = 0; i < passes; ++i) {
        advance_ticks(3);
        event_loop_pass();
    }
    settle();
}

void do_key(Session &, Chooser &c, std::string *what)
{
    const UInt8 keys[] = {0x1C, 0x1D, 0x1E, 0x1F, 0x08, '\r', 'a', '1', 0x09};
    const UInt8 key = keys[c.below(int(std::size(keys)))];
    const UInt16 modifiers = c.chance(30) ? shiftKey : c.chance(15) ? cmdKey : 0;
    *what = "key " + std::to_string(key) + " modifiers " + std::to_string(modifiers);
    if (modifiers == cmdKey && (key == 'a' || key == '1'))
        *what += " (command)";
    post_key(key, modifiers);
    settle();
}

void do_pad_click(Session &, Chooser &c, std::string *what)
{
    const std::vector<WindowPtr> pads = pad_windows();
    if (pads.empty()) {
        *what = "no pad on screen";
        return;
    }
    WindowPtr w = c.pick(pads);
    const Rect r = w->portRect;
    Point local{SInt16(r.top + c.below(std::max(1, r.bottom - r.top))), SInt16(r.left + c.below(std::max(1, r.right - r.left)))};
    if (c.chance(40))
        local = Point{SInt16(r.bottom - 8), SInt16(r.left + 8 + c.below(20))}; // the page corner
    *what = "click pad window at " + std::to_string(local.h) + "," + std::to_string(local.v);
    post_click(window_point(w, local), c.chance(20) ? shiftKey : 0);
    settle();
}

void do_device_drag(Session &, Chooser &c, std::string *what)
{
    WindowPtr w = front_drawing();
    std::vector<Shown_Object> devices;
    for (const Shown_Object &o : shown_objects(w))
        if (std::strchr("@JRWLZN", o.kind))
            devices.push_back(o);
    if (devices.empty()) {
        *what = "no device shown";
        return;
    }
    const Shown_Object &o = c.pick(devices);
    *what = std::string("drag device ") + std::to_string(o.index) + " '" + char(o.kind) + "'";
    post_drag(o.at, Point{SInt16(o.at.v + c.below(20) - 10), SInt16(o.at.h + c.below(120) - 60)}, 5);
    settle();
}

void do_save(Session &s, Chooser &, std::string *what)
{
    *what = "save (command S)";
    post_key('s', cmdKey);
    settle();
}

void do_close_and_reopen(Session &s, Chooser &, std::string *what)
{
    *what = "close and reopen";
    s.replaced = true;
    post_menu_choice(kFileMenu, kCloseItem);
    settle();
    if (document_is_open())
        return; // the user cancelled
    set_quit_flag(false);
    if (s.document.empty())
        return; // never saved: the session goes on with a new model
    post_file_drop(s.document);
    settle();
    set_quit_flag(false);
}

// A graphed or tabled variable goes while a run is paused: its object is selected and cleared.
void do_delete_shown_variable(Session &, Chooser &c, std::string *what)
{
    WindowPtr w = front_drawing();
    std::vector<Shown_Object> variables;
    for (const Shown_Object &o : shown_objects(w))
        if (std::strchr("sfcbq", o.kind))
            variables.push_back(o);
    if (variables.empty()) {
        *what = "no variable to delete";
        return;
    }
    if (run_state().state == kRunStopped) {
        post_menu_choice(kRunMenu, kRunItem);
        settle();
        for (int i = 0; i < 10 && run_state().state == kRunRunning; ++i) {
            advance_ticks(2);
            event_loop_pass();
        }
    }
    if (run_state().state == kRunRunning) {
        post_menu_choice(kRunMenu, kPauseItem);
        settle();
    }
    const Shown_Object &o = c.pick(variables);
    *what = std::string("delete variable object ") + std::to_string(o.index) + " '" + char(o.kind) +
            "' while the run " + (run_state().state == kRunPaused ? "is paused" : "is stopped");
    post_click(o.at);
    settle();
    post_menu_choice(kEditMenu, kClearItem);
    settle();
}

using Action = void (*)(Session &, Chooser &, std::string *);
struct Weighted {
    int weight;
    Action action;
};
const Weighted kActions[] = {
    {22, do_menu}, {14, do_tool_place}, {8, do_drag}, {6, do_rename}, {10, do_select}, {8, do_run},
    {5, do_time_passes}, {5, do_key}, {5, do_pad_click}, {4, do_device_drag}, {5, do_save},
    {2, do_close_and_reopen}, {3, do_delete_shown_variable},
};

Action action_of(std::uint32_t value)
{
    int total = 0;
    for (const Weighted &a : kActions)
        total += a.weight;
    int at = int(value % std::uint32_t(total));
    for (const Weighted &a : kActions) {
        if (at < a.weight)
            return a.action;
        at -= a.weight;
    }
    return kActions[0].action;
}

// --- Checks ---

// The program answers: an input posted now is taken, no dialog stays up, a document is open.
std::string check_answers()
{
    post_mouse_move(Point{5, 5});
    run_loop_until_idle(kLoopPasses);
    for (const Window_Info &w : list_windows())
        if (w.visible && is_dialog(w.window) && w.kind == dialogKind)
            return "a dialog stays up after the action: \"" + w.title + "\"";
    return std::string();
}

void after_action(Session &s)
{
    if (!document_is_open()) {
        // Close, Revert or Open may leave none; the session goes on with the last file, or with a
        // new model when the one closed had never been saved.
        set_quit_flag(false);
        if (!s.document.empty())
            post_file_drop(s.document);
        else
            post_menu_choice(kFileMenu, kNewItem);
        settle();
        set_quit_flag(false);
        if (!document_is_open()) {
            s.failure = "F " + std::to_string(s.n) + " closed no document is open and the last file does not open";
            return;
        }
        s.compared = comparable_form(&s.compared_records);
        return;
    }
    const std::string answer = check_answers();
    if (!answer.empty()) {
        s.failure = "F " + std::to_string(s.n) + " answer " + answer;
        return;
    }
    const std::string path = open_document().path;
    if (!path.empty()) {
        const auto now = folder_files(s.folder);
        const auto found = now.find(path);
        const auto before = s.files.find(path);
        s.saved = found != now.end() && (before == s.files.end() || before->second != found->second);
    }
    if (s.saved && document_change_state() != 2 && !path.empty()) {
        s.document = path;
        s.compared = comparable_form(&s.compared_records);
        const std::string problem = check_saved_file(path);
        if (!problem.empty()) {
            s.failure = "F " + std::to_string(s.n) + " saved " + problem;
            return;
        }
    }
    if ((s.replaced || (!path.empty() && path != s.document)) && document_change_state() != 2) {
        // A document just opened (another file, the same again, or a new model) is compared
        // with itself from now on.
        if (!path.empty())
            s.document = path;
        s.compared = comparable_form(&s.compared_records);
    }
    if (run_state().state != kRunStopped || document_change_state() == 2)
        return; // a run keeps its values in the document and marks it
    std::vector<Form_Record> records;
    const std::string now = comparable_form(&records);
    if (now != s.compared) {
        dump_forms("unmarked_" + std::to_string(s.n), s.compared, now);
        s.failure = "F " + std::to_string(s.n) +
                    " unmarked the saved form changed and the document is not marked changed (" +
                    form_difference(s.compared, now, &s.compared_records, &records) + ")";
    }
}

} // namespace

std::string play_random_script(const Random_Script &script, const std::string &folder, const std::string &document,
                               Random_Log &log)
{
    Session s;
    s.folder = folder;
    s.document = document;
    s.log = &log;
    set_standard_file_folder(folder);
    set_standard_file_watch([](DialogPtr d) { g_dialog.standard_file_dialog = d; });
    set_modal_idle_hook(answer_dialog);
    settle();
    if (script.start == kStartDocumentCount - 1) {
        g_dialog.chooser = Chooser(0);
        post_menu_choice(kFileMenu, kNewItem);
        settle();
        s.document.clear();
    }
    s.compared = comparable_form(&s.compared_records);
    for (size_t i = 0; i < script.actions.size(); ++i) {
        s.n = int(i) + 1;
        s.saved = false;
        s.replaced = false;
        s.files = folder_files(folder);
        const std::uint32_t value = script.actions[i];
        Chooser c(value);
        g_dialog.chooser = Chooser(value ^ 0x9e3779b9u);
        g_dialog.dialog = g_dialog.standard_file_dialog = nullptr;
        std::string what;
        const Action action = action_of(value >> 24 ^ value);
        // Logged before it is played, so that a crash names it.
        log.line("A " + std::to_string(s.n) + " " + std::to_string(value) + " ...");
        action(s, c, &what);
        log.line("A " + std::to_string(s.n) + " " + std::to_string(value) + " " + what);
        after_action(s);
        if (!s.failure.empty()) {
            log.line(s.failure);
            return s.failure.substr(0, s.failure.find(' ', 2 + std::to_string(s.n).size() + 1));
        }
    }
    if (run_state().state != kRunStopped)
        stop_run_command();
    settle();
    log.line("D " + std::to_string(script.actions.size()));
    set_modal_idle_hook(nullptr);
    set_standard_file_watch(nullptr);
    return std::string();
}
