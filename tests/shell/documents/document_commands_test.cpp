// The document commands through the program's own start-up and event loop, driven by the test
// driver: Save As with a typed name, every way of closing a document with and without unsaved
// changes, a save that fails, documents of other versions and brands, Revert, the menus after
// opening and closing, and an allocation that fails.
#include "tests/shell/shell_session.h"

#include "engine/compiler/compiler.h"
#include "engine/compiler/lexer.h"
#include "shell/program/event_dispatch.h"
#include "shell/program/event_loop.h"
#include "shell/program/memory_reserve.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/windows/window_layer.h"
#include "store/document/document_file.h"
#include "store/document/record_hooks.h"
#include "store/interface/interface_services.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/keys.h"
#include "toolbox/files/files.h"
#include "toolbox/files/profile.h"
#include "toolbox/memory.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The read is binary so that documents compare byte for byte. A file that cannot be opened gives
// an empty string rather than an error.
std::string contents(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An existing file is replaced whole. The stream is a temporary, so it is flushed and closed at
// the end of the statement, before the caller goes on to use the file.
void put(const fs::path &p, const std::string &bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// directory_iterator promises no order, so the names are sorted; the tests can then compare the
// result with a list written in alphabetical order. The listing does not go into subfolders.
std::vector<std::string> names_in(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The equation text of the variable named, as the open model holds it.
std::string equation_of(const char *name)
{
    const SInt16 e = find_entity_by_name(name);
    Entity_Handle h = e >= 0 ? entity_at(e) : nullptr;
    // The equation is itself a handle, hence the second double dereference. A variable that is not
    // found and one without an equation both give an empty string.
    return h && (*h)->equation ? std::string(*(*h)->equation) : std::string();
}

// An edit as the definition dialog makes it: the equation compiled anew, the document changed.
void change_birth_rate(const char *equation)
{
    const SInt16 e = find_entity_by_name("birth_rate");
    ASSERT_GE(e, 0);
    // A failed assertion here returns from this helper only: the document is then not marked
    // changed, and the calling test still runs on.
    ASSERT_EQ(compile_equation(equation, e, nullptr, 0), 1);
    mark_document_changed();
}

// The bytes the open document saves as.
std::string document_bytes()
{
    Handle bytes = nullptr;
    EXPECT_EQ(write_document_bytes(open_document().book, kModelDocumentType, &bytes), 0);
    // The length comes from the handle because a document is binary and may hold zero bytes. The
    // copy is made before the handle is disposed of, which is this function's duty once the writer
    // has filled it in.
    std::string out = bytes ? std::string(*bytes, size_t(GetHandleSize(bytes))) : std::string();
    if (bytes)
        DisposeHandle(bytes);
    return out;
}

class Document_Commands : public Shell_Session {
protected:
    // The full path of the example copied by start_on. Tests compare it with the open document's
    // path and read the file through it.
    std::string document;
    void SetUp() override
    {
        Shell_Session::SetUp();
        // The file dialogs work in the test's own folder, so a name typed without a path, such as
        // "grown", is saved where names_in looks for it.
        set_standard_file_folder(folder.string());
    }
    // The program is started with the copied document as its argument, as if the user had launched
    // it on that file. Alerts from start-up are dropped, so later counts cover only what the test
    // itself causes.
    void start_on(const char *name = "population.qrm")
    {
        document = copy_example(name);
        ASSERT_TRUE(start_with({document}));
        alerts.clear();
    }
    size_t shown(short id) const
    {
        return size_t(std::count_if(alerts.begin(), alerts.end(), [&](const Shown_Alert &a) { return a.id == id; }));
    }
    // The first alert with this id wins, even if a later one carries other text. With no such
    // alert the result is empty, so a search in it for some words fails as it should.
    std::string text_of(short id) const
    {
        for (const Shown_Alert &a : alerts)
            if (a.id == id)
                return a.text;
        return std::string();
    }
};

TEST_F(Document_Commands, SaveAsWithATypedNameReopensEqualAndSavesTheSameBytesAgain)
{
    start_on();
    change_birth_rate("0.04");
    // A temporary-looking file of the user's beside the new name stays as it is.
    put(folder / "grown.st$", "kept");
    // The answers are queued before the command is posted, because the dialog opens and is
    // answered inside run_loop_until_idle. The text has to come before the click that accepts it.
    script_dialog_text(sfItemNameField, "grown");
    script_dialog_click(sfItemOpenButton);
    post_menu_choice(kFileMenu, kSaveAsItem);
    run_loop_until_idle(50);

    const fs::path saved = folder / "grown.qrm";
    ASSERT_TRUE(fs::exists(saved)) << "the extension of a model is added to the name typed";
    EXPECT_EQ(open_document().path, saved.string());
    EXPECT_EQ(open_document().name, "grown.qrm");
    // State 1 is a document with nothing to save, as after opening or saving; state 2 is one with
    // unsaved changes.
    EXPECT_EQ(document_change_state(), 1);
    EXPECT_EQ(contents(folder / "grown.st$"), "kept");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"grown.qrm", "grown.st$", "population.qrm", "settings.ini"}))
        << "no temporary file is left";
    const std::string first = contents(saved);
    EXPECT_EQ(first, document_bytes()) << "the file holds what the document saves as";

    // Reopened, the document is the one saved; saved again, the bytes are the same.
    ASSERT_TRUE(close_model_document());
    ASSERT_EQ(open_document_file(saved.string()), 0);
    set_quit_flag(false); // as an Open inside the loop leaves it
    EXPECT_EQ(equation_of("birth_rate"), "0.04");
    EXPECT_EQ(document_bytes(), first);
    // Marking the document without editing it gives Save something to do while the content stays
    // equal, so a difference in the bytes below could come only from reading or writing.
    mark_document_changed();
    post_key('s', cmdKey);
    run_loop_until_idle(50);
    EXPECT_EQ(document_change_state(), 1);
    EXPECT_EQ(contents(saved), first);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"grown.qrm", "grown.st$", "population.qrm", "settings.ini"}));
}

// A save cut short (the program killed while writing) leaves its scratch file beside the document:
// the next open of the document removes it, and so does the next save; a file of the user's that
// only shares the name stays (above).
TEST_F(Document_Commands, TheScratchFileOfASaveCutShortGoesAtTheNextOpenAndSave)
{
    // The start is spelled out here instead of using start_on, because the scratch file has to lie
    // beside the document before its first open.
    const std::string copy = copy_example("population.qrm");
    // The partial file is a true beginning of the document, as an interrupted write leaves it.
    // That is what sets it apart from the "kept" file of the test above, which must survive.
    const std::string partial = contents(copy).substr(0, 300);
    put(folder / "population.st$", partial);
    document = copy;
    ASSERT_TRUE(start_with({copy}));
    EXPECT_FALSE(fs::exists(folder / "population.st$")) << "opening removed it";

    put(folder / "population.st$", "");    // killed before a byte was written
    put(folder / "population.s$$", partial); // the form a save takes beside an old one
    // The edit is needed for the save to happen at all, since Save is offered only for a changed
    // document.
    change_birth_rate("0.04");
    post_key('s', cmdKey);
    run_loop_until_idle(50);
    EXPECT_EQ(document_change_state(), 1);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"population.qrm", "settings.ini"}));
    EXPECT_EQ(equation_of("birth_rate"), "0.04");
}

// --- Every way of closing, with and without unsaved changes ---

enum class Close_Path { close_command, quit_command, open_command, new_command, drop, frame_close, close_box };
// The value none stands for cases where no question is expected, so no click is queued for them.
enum class Answer { none, cancel, discard, save };

struct Close_Case {
    Close_Path path;
    bool changed;
    Answer answer;
    // Not owned: it points into the static list of names kept by close_cases, which has to outlive
    // the test run.
    const char *name;
};

class Close_Paths : public Document_Commands, public ::testing::WithParamInterface<Close_Case> {};

const char *const kOther = "epidemic.qrm";

TEST_P(Close_Paths, AskOnlyWithChangesAndDoWhatTheAnswerSays)
{
    const Close_Case c = GetParam();
    start_on();
    const std::string other = copy_example(kOther);
    // These bytes are the measure for every answer: Cancel and Don't Save must leave the file
    // equal to them, and Save must not.
    const std::string before = contents(document);
    if (c.changed)
        change_birth_rate("0.05");
    // Being static, the flag can be used by the lambda without a capture. It also outlives the
    // test, so it is reset for each case; otherwise only the first case to use the Open dialog
    // would click in it. Within a case it limits the watch to one double click, however often the
    // watch is called.
    static bool open_row_posted;
    open_row_posted = false;
    set_standard_file_watch([](DialogPtr d) {
        // The Open dialog lists epidemic.qrm first: a double click opens it.
        if (open_row_posted)
            return;
        open_row_posted = true;
        // Half a row below the top of the list is the middle of its first row, and 30 pixels from
        // the left lies within it. The first row is epidemic.qrm because it sorts before
        // population.qrm.
        post_double_click(window_point(d, Point{SInt16(kSFListRect.top + kSFRowHeight / 2), SInt16(kSFListRect.left + 30)}));
    });
    // The answer is queued before the closing action is posted, as the question is asked while the
    // loop runs.
    switch (c.answer) {
    case Answer::cancel: script_dialog_click(kSaveChangesCancel); break;
    case Answer::discard: script_dialog_click(kSaveChangesDiscard); break;
    case Answer::save: script_dialog_click(kSaveChangesSave); break;
    case Answer::none: break;
    }
    switch (c.path) {
    case Close_Path::close_command: post_key('w', cmdKey); break;
    case Close_Path::quit_command: post_key('q', cmdKey); break;
    case Close_Path::open_command: post_key('o', cmdKey); break;
    case Close_Path::new_command: post_key('n', cmdKey); break;
    case Close_Path::drop: post_file_drop(other); break;
    case Close_Path::frame_close: post_close_request(); break;
    case Close_Path::close_box: {
        // The close box of the model window, at the left of its title bar.
        const Rect frame = window_structure_rect(front_document_window());
        post_click(Point{SInt16(frame.top + 9), SInt16(frame.left + 13)});
        break;
    }
    }
    run_loop_until_idle(50);

    EXPECT_EQ(shown(kSaveChangesAlert), c.changed ? 1u : 0u) << "only a changed document asks";
    if (c.changed) {
        EXPECT_EQ(text_of(kSaveChangesAlert), "population.qrm");
    }
    const bool opens_other = c.path == Close_Path::open_command || c.path == Close_Path::drop;
    // Cancel must stop the whole action whichever way it began, so these checks are the same for
    // all paths and the case ends here.
    if (c.answer == Answer::cancel) {
        EXPECT_EQ(open_document().path, document) << "Cancel keeps the document";
        EXPECT_FALSE(quit_flag()) << "and the program";
        EXPECT_EQ(document_change_state(), 2);
        EXPECT_EQ(contents(document), before);
        return;
    }
    if (c.answer == Answer::save) {
        EXPECT_NE(contents(document), before) << "Save saves first";
        // By now the path may have opened another document, started a new one or ended the
        // program. The file is opened again so that the equation checked comes from the disk and
        // not from memory.
        ASSERT_EQ(open_document_file(document), 0);
        EXPECT_EQ(equation_of("birth_rate"), "0.05");
        return;
    }
    EXPECT_EQ(contents(document), before) << "Don't Save leaves the file as it was";
    if (c.path == Close_Path::new_command) {
        ASSERT_TRUE(document_is_open()) << "New starts a model in place of the one closed";
        EXPECT_TRUE(open_document().path.empty());
        EXPECT_EQ(open_document().name, untitled_name());
        // The index -1 means no such entity, so nothing of the closed model is left in the new
        // one.
        EXPECT_EQ(entity_named("birth_rate"), -1);
        EXPECT_FALSE(quit_flag()) << "and the program goes on";
    } else if (opens_other) {
        EXPECT_EQ(open_document().path, other);
        EXPECT_FALSE(quit_flag()) << "opening another document goes on";
    } else {
        // Here are the Close command, Quit, the frame's close request and the close box: with a
        // single document open they all come to the same end.
        EXPECT_FALSE(document_is_open());
        EXPECT_TRUE(quit_flag()) << "closing the one document ends the program";
    }
}

// Crosses the seven paths with the four replies into 28 cases. The two names are joined, so Drop
// with ChangedCancel becomes "DropChangedCancel".
std::vector<Close_Case> close_cases()
{
    struct Path { Close_Path path; const char *name; };
    const Path paths[] = {{Close_Path::close_command, "Close"}, {Close_Path::quit_command, "Quit"},
                          {Close_Path::open_command, "Open"},   {Close_Path::new_command, "New"},
                          {Close_Path::drop, "Drop"},
                          {Close_Path::frame_close, "FrameClose"}, {Close_Path::close_box, "CloseBox"}};
    struct Reply { bool changed; Answer answer; const char *name; };
    const Reply replies[] = {{false, Answer::none, "Saved"},
                             {true, Answer::cancel, "ChangedCancel"},
                             {true, Answer::discard, "ChangedDontSave"},
                             {true, Answer::save, "ChangedSave"}};
    // The cases hold bare pointers to these strings and are used long after this function has
    // returned, so the strings live in static storage.
    static std::vector<std::string> names;
    std::vector<Close_Case> cases;
    // Room for all names is taken before the first c_str() is stored. If the vector grew, it would
    // move its strings, and pointers to short ones, which are kept inside the string object, would
    // dangle. The size is worked out from both tables, so a new row in either is allowed for.
    names.reserve(std::size(paths) * std::size(replies));
    for (const Path &p : paths)
        for (const Reply &r : replies) {
            names.push_back(std::string(p.name) + r.name);
            cases.push_back(Close_Case{p.path, r.changed, r.answer, names.back().c_str()});
        }
    return cases;
}

// The joined names become the last part of the test names. GoogleTest needs them unique and made
// of letters and digits, which a new path or reply name must respect.
INSTANTIATE_TEST_SUITE_P(EveryWay, Close_Paths, ::testing::ValuesIn(close_cases()),
                         [](const ::testing::TestParamInfo<Close_Case> &info) { return std::string(info.param.name); });

// --- New ---

// File > New takes the new-document settings of the settings file as it stands at that moment.
TEST_F(Document_Commands, NewTakesTheSettingsFilesNewDocumentDefaults)
{
    start_on();
    const std::string ini = request().settings_file;
    // The settings are written while the program is already running, so values read once at
    // start-up would not pass the checks below.
    ASSERT_TRUE(WritePrivateProfileString("time specs prefs", "starttime", "2", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("time specs prefs", "stoptime", "40", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("time specs prefs", "dt", "0.5", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("time specs prefs", "intmethod", "2", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("time specs prefs", "time_label", "Weeks", ini.c_str()));
    do_menu_item(kFileMenu, kNewItem);
    ASSERT_TRUE(document_is_open());
    const Run_Specs *specs = current_run_specs();
    ASSERT_NE(specs, nullptr);
    EXPECT_EQ(specs->start_time, 2);
    EXPECT_EQ(specs->stop_time, 40);
    // Exact comparison is sound here, since 0.5 has an exact binary form.
    EXPECT_EQ(specs->dt, 0.5);
    EXPECT_EQ(specs->integration_method, 2);
    EXPECT_STREQ(specs->time_label, "Weeks");
    EXPECT_TRUE(drawing_window_active()) << "the new model's window is in front";
}

// Headless, a terminate signal has nobody to ask: the program ends and the file stays as it was.
TEST_F(Document_Commands, SigtermWithoutAScreenEndsWithoutAsking)
{
    start_on();
    const std::string before = contents(document);
    change_birth_rate("0.05");
    // raise runs the handler before it returns. Start-up must therefore have installed one, or the
    // signal would end the test process itself; the loop then acts on the request.
    std::raise(SIGTERM);
    run_loop_until_idle(20);
    EXPECT_TRUE(quit_flag());
    EXPECT_FALSE(document_is_open());
    EXPECT_EQ(shown(kSaveChangesAlert), 0u);
    EXPECT_EQ(contents(document), before);
}

// --- A save that fails ---

TEST_F(Document_Commands, AFailedSaveKeepsTheFileAndTheChangesAndNamesBoth)
{
    start_on();
    const std::string before = contents(document);
    change_birth_rate("0.06");
    // The limit of 100 bytes is less than the document needs, so the write breaks off part way, as
    // on a full disk. Setting it to -1 afterwards takes the limit away, which the second save
    // relies on.
    set_file_write_limit(100);
    post_key('s', cmdKey);
    run_loop_until_idle(50);
    set_file_write_limit(-1);
    EXPECT_EQ(contents(document), before) << "the old file is intact";
    EXPECT_EQ(document_change_state(), 2) << "the document is still changed";
    ASSERT_EQ(shown(915), 1u);
    EXPECT_NE(text_of(915).find("population.qrm"), std::string::npos) << text_of(915);
    EXPECT_NE(text_of(915).find("disk is full"), std::string::npos) << text_of(915);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"population.qrm", "settings.ini"})) << "no temporary file";
    // The next save works.
    post_key('s', cmdKey);
    run_loop_until_idle(50);
    EXPECT_EQ(document_change_state(), 1);
    EXPECT_NE(contents(document), before);
}

// Pads detached from a sequence can refuse a save: the file and the changes stay as they were.
TEST_F(Document_Commands, DetachedPadsThatRefuseStopTheSave)
{
    start_on();
    const std::string before = contents(document);
    change_birth_rate("0.06");
    // The refusal is switched on only around this save. The count at the end shows that the save
    // did reach the pads check, so the file is unchanged because of the refusal and not because
    // nothing was tried.
    hooks->pads_refuse = true;
    post_key('s', cmdKey);
    run_loop_until_idle(50);
    hooks->pads_refuse = false;
    EXPECT_EQ(contents(document), before);
    EXPECT_EQ(document_change_state(), 2);
    EXPECT_GE(hooks->count("check_detached_pads"), 1u);
}

// The queued steps are used up in order: button 2 answers the alert about the failed save, then
// the name and the click answer the Save dialog. The write limit has to last until that dialog
// shows; lifted earlier, the first save would succeed and no alert would come.
TEST_F(Document_Commands, AFailedSaveCanGoOnAsSaveAs)
{
    start_on();
    change_birth_rate("0.06");
    set_file_write_limit(100);
    script_dialog_click(2); // Save As…
    script_dialog_text(sfItemNameField, "elsewhere.qrm");
    script_dialog_click(sfItemOpenButton);
    // The disk has room again by the time the Save dialog shows.
    set_standard_file_watch([](DialogPtr) { set_file_write_limit(-1); });
    post_key('s', cmdKey);
    run_loop_until_idle(50);
    EXPECT_TRUE(fs::exists(folder / "elsewhere.qrm"));
    EXPECT_EQ(open_document().name, "elsewhere.qrm");
    EXPECT_EQ(document_change_state(), 1);
}

// --- Versions and brands ---

// A copy of the example whose header says another format number or document type.
std::string with_header(const fs::path &folder, const char *name, UInt16 format, const char *type = nullptr)
{
    std::string bytes = contents(fs::path(QUOREL_FIXTURES) / ".." / ".." / "examples" / "population.qrm");
    // The format number is the first two bytes of the file, high byte first, so 0x0700 is written
    // as 07 00.
    bytes[0] = char(format >> 8);
    bytes[1] = char(format);
    // The four characters of the document type are at offset 16. They are copied without a closing
    // zero, so the byte after them keeps its value.
    if (type)
        std::memcpy(&bytes[16], type, 4);
    const fs::path p = folder / name;
    put(p, bytes);
    return p.string();
}

// Each case is a fresh copy of the same example with only its header altered, so what differs in
// the outcome is due to the format number or the type alone. The same version 7 file is tried with
// both answers: button 2 leaves it closed, button 1 converts and opens it.
TEST_F(Document_Commands, OtherVersionsAreRefusedOrConvertedAndTheOtherBrandOpensUntitled)
{
    start_on();
    struct Case {
        UInt16 format;
        const char *type;
        SInt16 answer;      // to the conversion question; 0 none asked
        bool opens;
        short alert;
        const char *says;
    };
    const Case cases[] = {
        {0x04A0, nullptr, 0, false, 741, "is not a model document"},
        {0x0810, nullptr, 0, false, 741, "(8.1)"},
        {0x0700, nullptr, 2, false, 743, "version 7"},
        {0x0700, nullptr, 1, true, 743, "Convert it to version 8.0?"},
        {0x0800, "qrlm", 0, true, 741, "a related edition of this program"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + (c.type ? c.type : ""));
        const std::string path = with_header(folder, ("v" + std::to_string(n++) + ".qrm").c_str(), c.format, c.type);
        close_open_document();
        // The flag is cleared after the close so that the next open starts as it would inside a
        // running program.
        set_quit_flag(false);
        alerts.clear();
        // A click is queued only where a question is expected. One left over from another case
        // would answer the wrong dialog.
        if (c.answer)
            script_dialog_click(c.answer);
        const SInt32 err = open_document_file(path);
        EXPECT_EQ(err == 0, c.opens);
        ASSERT_EQ(shown(c.alert), 1u);
        EXPECT_NE(text_of(c.alert).find(c.says), std::string::npos) << text_of(c.alert);
        if (c.alert != 743) {
            EXPECT_NE(text_of(c.alert).find("v"), std::string::npos) << "the file is named";
        }
        if (c.opens) {
            // A converted or related document has no path and counts as changed: it is a new model
            // not yet saved, and it is not tied to the file it was read from.
            EXPECT_TRUE(open_document().path.empty()) << "opened untitled";
            EXPECT_EQ(open_document().name, "Untitled");
            EXPECT_EQ(document_change_state(), 2);
        } else {
            EXPECT_FALSE(document_is_open());
        }
    }
}

// --- Revert ---

TEST_F(Document_Commands, RevertGoesBackToTheFileUnlessTheFileHasGone)
{
    start_on();
    change_birth_rate("0.07");
    script_dialog_click(1); // Revert
    post_menu_choice(kFileMenu, kRevertItem);
    run_loop_until_idle(50);
    EXPECT_EQ(shown(615), 1u);
    // 0.03 is the equation in the example file, so the edit to 0.07 has been dropped and the model
    // read again from disk.
    EXPECT_EQ(equation_of("birth_rate"), "0.03");
    EXPECT_EQ(document_change_state(), 1);
    EXPECT_FALSE(quit_flag());

    change_birth_rate("0.07");
    // The file goes while the document is open and changed, so memory holds the only copy. Revert
    // must find this out before it gives up the model.
    fs::remove(document);
    script_dialog_click(1);
    post_menu_choice(kFileMenu, kRevertItem);
    run_loop_until_idle(50);
    EXPECT_NE(text_of(741).find("no longer exists"), std::string::npos) << text_of(741);
    EXPECT_EQ(equation_of("birth_rate"), "0.07") << "the document stays as it is";
    EXPECT_EQ(document_change_state(), 2);
}

// A request to end the program while an alert waits (the frame closed, or SIGTERM, which the
// back end turns into that request) ends the alert as Cancel, then asks the save question as any
// quit does.
TEST_F(Document_Commands, AQuitRequestDuringAnAlertCancelsItAndAsksTheSaveQuestion)
{
    start_on();
    change_birth_rate("0.07");
    const std::string before = contents(document);
    // The check runs while the Revert question is up and posts the close request from inside it.
    // No click is queued for that question; the discard that follows is meant for the save
    // question, which comes second.
    script_dialog_check([](DialogPtr) { post_close_request(); }); // while the Revert question waits
    script_dialog_click(kSaveChangesDiscard);
    post_menu_choice(kFileMenu, kRevertItem);
    run_loop_until_idle(50);
    EXPECT_EQ(shown(615), 1u);
    EXPECT_EQ(shown(kSaveChangesAlert), 1u) << "the quit asks about the unsaved change";
    EXPECT_TRUE(quit_flag());
    EXPECT_EQ(contents(document), before) << "neither reverted nor saved";
    // An empty script shows that both steps were used, so the Revert question did not take the
    // click meant for the save question.
    EXPECT_EQ(dialog_script_left(), 0u);
}

// The document is changed first, so treating the drop as an ordinary open would either ask about
// the changes or lose them. No alert and an equation still at 0.08 rule out both.
TEST_F(Document_Commands, DroppingTheOpenDocumentsOwnFileDoesNothing)
{
    start_on();
    change_birth_rate("0.08");
    post_file_drop(document);
    run_loop_until_idle(20);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(equation_of("birth_rate"), "0.08");
    EXPECT_EQ(document_change_state(), 2);
}

// Of one drop of several files, the first that opens as a document is opened and the rest are
// left; a file that is no document is passed over (after its note) for the next.
TEST_F(Document_Commands, ADropOfSeveralFilesOpensOnlyTheFirstThatOpens)
{
    start_on();
    const std::string epidemic = copy_example("epidemic.qrm");
    const std::string line = copy_example("production_line.qrm");
    const std::string text = (folder / "notes.txt").string();
    { std::ofstream(text) << "no model\n"; }
    // The document is unchanged, so no save question comes in between, and the alerts can be
    // counted over both drops: none after the first, one after the second.
    post_files_drop({epidemic, line, document});
    run_loop_until_idle(50);
    EXPECT_EQ(open_document().path, epidemic) << "the first opens";
    EXPECT_FALSE(quit_flag());
    EXPECT_EQ(alerts.size(), 0u) << "the others are not tried";

    post_files_drop({text, line, document});
    run_loop_until_idle(50);
    EXPECT_EQ(open_document().path, line) << "past the file that is no document, the next opens";
    EXPECT_EQ(alerts.size(), 1u) << "one note for the file that is no document";
}

// --- Menus after opening and closing ---

TEST_F(Document_Commands, MenusAfterOpeningAndClosingMatchTheDocument)
{
    // These are the items of the Restore menu that can be restored. They are set before the start,
    // since opening the document is what sets the menus; items 6 and 7 are then expected on, and
    // 3, 4 and 10 off.
    hooks->restorable = {6, 7};
    start_on();
    // Item 0 stands for the menu as a whole. The two flags are the expected state with a document
    // open and after it has been closed.
    struct Item { SInt16 menu, item; bool open, closed; };
    const Item items[] = {
        {kFileMenu, 0, true, true},
        {kFileMenu, kNewItem, true, true},         {kFileMenu, kOpenItem, true, true},
        {kFileMenu, kCloseItem, true, false},      {kFileMenu, kCloseWindowItem, true, false},
        {kFileMenu, kSaveItem, true, false},       {kFileMenu, kSaveAsItem, true, false},
        {kFileMenu, kExportTextItem, true, false}, {kFileMenu, kSavePictureItem, false, false},
        {kFileMenu, kRevertItem, false, false},    {kFileMenu, kPageSetupItem, true, false},
        {kFileMenu, kPrintItem, true, false},      {kFileMenu, 15, true, false},
        {kFileMenu, kPreferencesItem, true, false}, {kFileMenu, kQuitItem, true, true},
        {kEditMenu, 0, true, false},               {kEditMenu, kCutItem, false, false},
        {kRunMenu, 0, true, false},                {kRunMenu, kRunItem, true, false},
        {kRunMenu, kSectorRunItem, true, false},   {kRunMenu, kSensitivityItem, true, false},
        {kRunMenu, kTimeSpecsItem, true, true},    {kRunMenu, kRangeSpecsItem, true, true},
        {kRunMenu, kCheckUnitsItem, true, false},
        {kRestoreMenu, kRestoreAllItem, true, false}, {kRestoreMenu, 3, false, false},
        {kRestoreMenu, 4, false, false},           {kRestoreMenu, 6, true, false},
        {kRestoreMenu, 7, true, false},            {kRestoreMenu, 10, false, false},
        {kDiagramMenu, 0, true, false},            {kDiagramMenu, 5, false, false},
    };
    auto enabled = [](SInt16 menu, SInt16 item) {
        MenuHandle m = loaded_menu(menu);
        // Bit 0 of the flags enables the menu itself and bit n its item n. A menu that is not
        // loaded counts as disabled.
        return m && ((*m)->enableFlags & (1 << item)) != 0;
    };
    // Save is expected on here although nothing has changed yet; it is adjust_menus, tried at the
    // end, that ties it to unsaved changes.
    for (const Item &i : items)
        EXPECT_EQ(enabled(i.menu, i.item), i.open) << "open: menu " << i.menu << " item " << i.item;
    close_open_document();
    for (const Item &i : items)
        EXPECT_EQ(enabled(i.menu, i.item), i.closed) << "closed: menu " << i.menu << " item " << i.item;
    // The pass's adjustment: Save only with changes.
    set_quit_flag(false);
    ASSERT_EQ(open_document_file(document), 0);
    adjust_menus(false);
    EXPECT_FALSE(enabled(kFileMenu, kSaveItem));
    change_birth_rate("0.04");
    adjust_menus(false);
    EXPECT_TRUE(enabled(kFileMenu, kSaveItem));
}

// Closing a document puts back the release words that reading consults: whatever an earlier
// read of an older release left, the next document is read as this program's own.
TEST_F(Document_Commands, ClosingADocumentPutsTheProgramsReleaseWordsBack)
{
    start_on();
    // The release words are held in two places, the file words and the document versions, so both
    // are set to the older values and both are checked after the close.
    document_file_words() = Document_File_Words{0x0500, 0x0400, 0x200B};
    set_document_versions(0x0500, 0x0400, 0x200B);
    // Makes sure the older words do have an effect on reading; without this, the matching check at
    // the end could pass with nothing having been put back.
    ASSERT_TRUE(read_from_early_dev_build());
    post_menu_choice(kFileMenu, kCloseItem);
    run_loop_until_idle();
    ASSERT_FALSE(document_is_open());
    EXPECT_EQ(document_file_words().format, kDocumentFormat);
    EXPECT_EQ(document_file_words().release, kProgramRelease);
    EXPECT_EQ(document_file_words().stage, kProgramStage);
    const Document_Versions v = document_versions();
    EXPECT_EQ(v.format, kDocumentFormat);
    EXPECT_EQ(v.release, kProgramRelease);
    EXPECT_EQ(v.stage_build, kProgramStage);
    EXPECT_FALSE(read_from_early_dev_build());
}

// --- An allocation that fails ---

TEST_F(Document_Commands, AFailedAllocationWarnsOnceAndTheDocumentCanStillBeSaved)
{
    start_on();
    change_birth_rate("0.09");
    ASSERT_TRUE(has_low_memory_reserve());
    // With 0 the very next allocation fails, and so do those after it until -1 ends the failures.
    // The first failure gives up the reserve and warns; the second finds no reserve left and must
    // not warn again.
    memory_fail_after(0);
    Handle a = NewHandle(1000);
    Handle b = NewHandle(1000);
    memory_fail_after(-1);
    EXPECT_EQ(a, nullptr) << "the allocation fails";
    EXPECT_EQ(b, nullptr);
    EXPECT_FALSE(has_low_memory_reserve()) << "the reserve was given up";
    ASSERT_EQ(shown(kStopAlert), 1u) << "the user is warned once";
    EXPECT_NE(text_of(kStopAlert).find("Save your work"), std::string::npos) << text_of(kStopAlert);
    EXPECT_FALSE(quit_flag());
    EXPECT_TRUE(document_is_open());

    post_key('s', cmdKey);
    run_loop_until_idle(50);
    EXPECT_EQ(document_change_state(), 1) << "the document was saved";
    EXPECT_TRUE(has_low_memory_reserve()) << "and the reserve taken again";
    // With the reserve back, the warning is armed again, so a later shortage would be reported
    // anew.
    EXPECT_FALSE(grow_zone_warned());
}

TEST(Memory_Warnings, LowMemoryWarningShowsTheKilobytesLeftOnlyBelow128K)
{
    struct Case { UInt32 free_bytes; bool reserve; const char *shown; };
    // 127.5K is 130560 bytes and is shown as 127K, the fraction dropped. Exactly 128K, 131072
    // bytes, is already enough and says nothing. With 1000 bytes but no reserve there is no
    // message either: this warning is given only while the reserve is held.
    const Case cases[] = {
        {UInt32(127.5 * 1024), true, "Memory is low (127K remaining)."},
        {128 * 1024, true, ""},
        {1000, false, ""},
    };
    static std::string said;
    // Only the message alert is replaced in a copy of the current services, so the others keep
    // working. The reset at the end takes the replacement away again for the tests that follow.
    Shell_Services s = shell_services();
    s.show_message_alert = [](short, ConstStringPtr text) {
        // The text is a Pascal string: its first byte is the length, and the characters follow it.
        said.assign(reinterpret_cast<const char *>(text + 1), text[0]);
        return true;
    };
    install_shell_services(s);
    for (const Case &c : cases) {
        said.clear();
        if (c.reserve)
            take_low_memory_reserve();
        else
            free_low_memory_reserve();
        warn_if_memory_low(c.free_bytes);
        EXPECT_EQ(said, c.shown) << c.free_bytes;
    }
    free_low_memory_reserve();
    reset_shell_services();
}

TEST(Colour_Indexes, ClampKeepsColoursValidAndOffTheBackground)
{
    struct Case { SInt16 colour, fallback, background, count, expected; };
    // In order: an invalid colour gives the fallback 5; a colour equal to the background 3 gives
    // 1, and on background 1 gives 0; with colour 20 and fallback 30 both outside 16 colours the
    // result is 1, off background 0; a background of 20 is out of range and leaves 7 alone; with
    // two colours and background 0 only 1 remains.
    const Case cases[] = {
        {-1, 5, -1, 16, 5}, {3, 0, 3, 16, 1}, {1, 0, 1, 16, 0}, {20, 30, 0, 16, 1}, {7, 0, 20, 16, 7}, {0, 1, 0, 2, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(clamp_colour_index_for(c.colour, c.fallback, c.background, c.count), c.expected)
            << c.colour << " " << c.fallback << " " << c.background;
}

} // namespace
