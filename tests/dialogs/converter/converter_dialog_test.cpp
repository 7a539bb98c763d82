// The converter definition dialog driven through the test driver on a real document (the
// population example) in the program's shell: OK, the error shown in place of the buttons, Cancel
// after a refused OK, the documentation page, a locked drawing, the summing converter, the
// built-in list, the key map and the paste limits, checked on the model and the saved file.
#include "tests/shell/shell_session.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/objects/object_table.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/kit/builtin_list.h"
#include "dialogs/kit/dialog_entries.h"
#include "engine/compiler/lexer.h"
#include "shell/documents/batch_run.h"
#include "shell/menus/menu_commands.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/subscripts.h"
#include "store/model/prefs.h"
#include "store/model/drawing_model.h"
#include "store/model/simulation_model.h"
#include "toolbox/events/keys.h"
#include "toolbox/lists/lists.h"
#include "toolbox/resources.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/windows/windows.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// A test queues dialog steps, then calls edit_converter_definition, which opens the dialog, plays
// the steps in order and returns 1 for OK or 0 for Cancel; the model, the alerts or the saved file
// are checked afterwards. The last test takes the event loop's way instead and opens the dialog
// with a double-click. What can be seen only while the dialog is up is checked in queued lambdas
// through visible() and field(). Every script must end with a step that closes the dialog.
class Converter_Dialog : public Shell_Session {
protected:
    WindowPtr window = nullptr;
    std::string path;
    bool entered = false;

    // An ASSERT that fails here returns at once, yet TearDown still runs. entered is set last so
    // that TearDown leaves the drawing window only if it was entered.
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
        path = copy_example("population.qrm");
        ASSERT_TRUE(start_with({path}));
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        enter_drawing_window(window);
        entered = true;
    }
    // A test that leaves the drawing window itself must clear entered, or it would be left twice.
    // Resetting the seams also drops a lock that a test has put in place.
    void TearDown() override
    {
        if (entered)
            leave_drawing_window();
        reset_dialog_entries();
        reset_definition_stack();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }

    // A missing equation reads as an empty string, but the entity itself is not checked, so the
    // index must be valid.
    std::string equation(SInt16 entity) { return (**entity_at(entity)).equation ? *(**entity_at(entity)).equation : ""; }
    SInt16 defined(SInt16 entity) { return (**entity_at(entity)).defined; }
    std::string saved_bytes()
    {
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a string. Each call saves the document over the file at path
        // before reading it.
        EXPECT_TRUE(save_document());
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Steps that look at the open dialog.
    static bool visible(DialogPtr d, SInt16 item)
    {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, item, &type, &h, &box);
        // Hiding a dialog item in the Toolbox moves its rectangle 16384 to the right instead of
        // setting a flag. An item at left 20 is at 16404 while hidden, so a limit of 8192 parts
        // the two cases.
        return box.left < 8192;
    }
    static std::string field(DialogPtr d, SInt16 item)
    {
        // TextEdit's text has no terminating zero, so its length has to come from teLength. An
        // item without an edit record gives an empty string.
        TEHandle te = dialog_item_edit_record(d, item);
        return te ? std::string(*(**te).hText, size_t((**te).teLength)) : std::string();
    }
};

TEST_F(Converter_Dialog, OkCompilesDefinesAndMarksTheDocumentChanged)
{
    const SInt16 rate = entity_named("birth_rate");
    ASSERT_GE(rate, 0);
    // Sets a known starting state, so that the 2 found after OK must come from the dialog.
    set_document_change_state(1);
    script_dialog_text(kConvEquation, "0.05");
    script_dialog_click(kConvOk);
    EXPECT_EQ(edit_converter_definition(rate, 0), 1);
    EXPECT_EQ(equation(rate), "0.05");
    EXPECT_NE(defined(rate), 0);
    EXPECT_EQ(document_change_state(), 2);
    // After closing, neither the converter dialog nor the definition stack may still count one as
    // open.
    EXPECT_EQ(open_converter_dialog(), nullptr);
    EXPECT_FALSE(definition_dialog_open());
}

TEST_F(Converter_Dialog, AnErrorTakesThePlaceOfTheButtonsAndAClickOnItKeepsTheText)
{
    const SInt16 rate = entity_named("birth_rate");
    // The text ends after an operator, so it cannot compile, and OK leaves the dialog open with
    // the message.
    script_dialog_text(kConvEquation, "0.05 +");
    script_dialog_click(kConvOk);
    script_dialog_check([](DialogPtr d) {
        EXPECT_TRUE(visible(d, kConvError));
        for (SInt16 item : {kConvOk, kConvCancel, kConvPageToggle, kConvGraph, kConvPoster})
            EXPECT_FALSE(visible(d, item)) << "item " << item;
        TEHandle te = dialog_item_edit_record(d, kConvEquation);
        // The selection starts where the compiler found the error, which shows the user the faulty
        // place.
        EXPECT_EQ((**te).selStart, compiler_state().error_start);
        EXPECT_FALSE(dialog_item_text(d, kConvError).empty());
    });
    script_dialog_click(kConvError); // the first mouse-down after the error is swallowed
    script_dialog_check([](DialogPtr d) { EXPECT_TRUE(visible(d, kConvError)) << "the first click was taken"; });
    // The second click on the message accepts the text as it stands: the dialog closes with 1 and
    // the faulty equation is stored, but the converter is left undefined.
    script_dialog_click(kConvError);
    EXPECT_EQ(edit_converter_definition(rate, 0), 1);
    EXPECT_EQ(equation(rate), "0.05 +");
    EXPECT_EQ(defined(rate), 0);
}

TEST_F(Converter_Dialog, AClickOutsideTheMessageBringsTheButtonsBack)
{
    const SInt16 rate = entity_named("birth_rate");
    // An open parenthesis alone does not compile, so OK brings up the message.
    script_dialog_text(kConvEquation, "(");
    script_dialog_click(kConvOk);
    script_dialog_click(kConvEquation); // swallowed
    script_dialog_click(kConvEquation); // ends the message
    script_dialog_check([](DialogPtr d) {
        EXPECT_FALSE(visible(d, kConvError));
        EXPECT_TRUE(visible(d, kConvOk));
    });
    // Once the message is gone the dialog works as before: a good equation and OK define the
    // converter.
    script_dialog_text(kConvEquation, "0.02");
    script_dialog_click(kConvOk);
    EXPECT_EQ(edit_converter_definition(rate, 0), 1);
    EXPECT_EQ(equation(rate), "0.02");
    EXPECT_NE(defined(rate), 0);
}

TEST_F(Converter_Dialog, CancelAfterARefusedOkLeavesTheDocumentAsItWas)
{
    // Saved before the first dialog opens, so the comparison at the end covers both refused texts
    // together.
    const std::string before = saved_bytes();
    const SInt16 rate = entity_named("birth_rate");
    for (const char *text : {"0.05 +", "births"}) { // a syntax error; a name that is no input
        script_dialog_text(kConvEquation, text);
        script_dialog_click(kConvOk);
        script_dialog_key_code(kEscapeKeyCode); // ends the message, then cancels
        script_dialog_key_code(kEscapeKeyCode);
        // The refused OK has already tried the new text, so Cancel must bring back the old
        // equation and its defined state as well.
        EXPECT_EQ(edit_converter_definition(rate, 0), 0) << text;
        EXPECT_EQ(equation(rate), "0.03") << text;
        EXPECT_NE(defined(rate), 0) << text;
    }
    const std::string after = saved_bytes();
    // Finds where the files part, for the failure message alone. If one file is the start of the
    // other, first ends at the shorter one's length.
    size_t first = 0;
    while (first < after.size() && first < before.size() && after[first] == before[first])
        ++first;
    EXPECT_TRUE(after == before) << "the saved file differs from byte " << first << " of " << before.size();
}

TEST_F(Converter_Dialog, KeysGiveOkAndCancelAndReturnGoesToTheField)
{
    // Enter and Command-Return confirm, Escape and Command-period cancel. A case with a character
    // in ch is sent as that character, the others by key code.
    struct Case {
        UInt8 key_code;
        UInt8 ch;
        UInt16 modifiers;
        SInt16 result;
        const char *equation;
    } cases[] = {
        {kEnterKeyCode, 0, 0, 1, "7"},
        {kReturnKeyCode, 0, cmdKey, 1, "7"},
        {kEscapeKeyCode, 0, 0, 0, "0.03"},
        {0, '.', cmdKey, 0, "0.03"},
    };
    for (const Case &c : cases) {
        const SInt16 rate = entity_named("birth_rate");
        script_dialog_text(kConvEquation, "7");
        if (c.ch)
            script_dialog_key(c.ch, c.modifiers);
        else
            script_dialog_key_code(c.key_code, c.modifiers);
        EXPECT_EQ(edit_converter_definition(rate, 0), c.result) << int(c.key_code) << " " << c.ch;
        EXPECT_EQ(equation(rate), c.equation);
        // back to the example's value for the next case
        script_dialog_text(kConvEquation, "0.03");
        script_dialog_key_code(kEnterKeyCode);
        edit_converter_definition(rate, 0);
    }
    const SInt16 rate = entity_named("birth_rate");
    script_dialog_text(kConvEquation, "1");
    // Without Command, Return is text: it adds a carriage return to the field and leaves the
    // dialog open. The Escape that follows keeps "1\r" out of the model.
    script_dialog_key_code(kReturnKeyCode);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(field(d, kConvEquation), "1\r"); });
    script_dialog_key_code(kEscapeKeyCode);
    edit_converter_definition(rate, 0);
}

TEST_F(Converter_Dialog, TheDocumentationPageKeepsItsText)
{
    const SInt16 rate = entity_named("birth_rate");
    // The button switches between the two pages, so the second click below returns to the equation
    // page, where the inputs list shows again.
    script_dialog_click(kConvPageToggle);
    script_dialog_text(kConvDocumentation, "Births per person and year");
    script_dialog_click(kConvPageToggle);
    script_dialog_check([](DialogPtr d) { EXPECT_TRUE(visible(d, kConvInputsList)); });
    script_dialog_click(kConvOk);
    EXPECT_EQ(edit_converter_definition(rate, 0), 1);
    Entity_Handle e = entity_at(rate);
    ASSERT_NE((**e).document, nullptr);
    EXPECT_STREQ(*(**e).document, "Births per person and year");
    // Opened again on the documentation page, OK keeps it.
    script_dialog_click(kConvPageToggle);
    // Reads the text in a new dialog, which proves that it came back from the model.
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(field(d, kConvDocumentation), "Births per person and year"); });
    // This time OK is pressed with the documentation page still showing; the equation, out of
    // sight, must stay "0.03".
    script_dialog_click(kConvOk);
    edit_converter_definition(rate, 0);
    EXPECT_EQ((**entity_at(rate)).document_option, 1);
    EXPECT_EQ(equation(rate), "0.03");
}

TEST_F(Converter_Dialog, ALockedDrawingShowsOnlyTheDocumentation)
{
    const SInt16 rate = entity_named("birth_rate");
    // Replaces the program's own test for a locked drawing, so the document need not really be
    // locked. It has to be in place before the dialog opens.
    editing_seams().document_locked = [] { return true; };
    script_dialog_check([](DialogPtr d) {
        EXPECT_FALSE(visible(d, kConvEquation));
        EXPECT_FALSE(visible(d, kConvPageToggle));
        EXPECT_FALSE(visible(d, kConvPoster));
        EXPECT_TRUE(visible(d, kConvDocumentation));
    });
    script_dialog_text(kConvDocumentation, "read only");
    script_dialog_click(kConvOk);
    // OK still returns 1 under the lock: the documentation is stored while the equation stays as
    // it was.
    EXPECT_EQ(edit_converter_definition(rate, 0), 1);
    editing_seams().document_locked = nullptr;
    EXPECT_EQ(equation(rate), "0.03");
    EXPECT_STREQ(*(**entity_at(rate)).document, "read only");
}

TEST_F(Converter_Dialog, ASummingConverterIsBuiltFromItsList)
{
    // The kind 'E' set next makes birth_rate a summing converter; the dialog must be opened after
    // that change.
    const SInt16 rate = entity_named("birth_rate");
    (**entity_at(rate)).kind = 'E';
    // The rows: every variable but the converter, by name: births, deaths, lifetime, Population.
    for (SInt16 row : {SInt16(0), SInt16(3)}) {
        script_dialog_check([row](DialogPtr d) {
            SInt16 type;
            Handle h;
            Rect box;
            GetDItem(d, kConvInputsList, &type, &h, &box);
            // Aims at the middle of a row: 2 pixels of inset, rows 18 high, 9 for half a row. Row
            // 3 gives top + 2 + 54 + 9 = top + 65. A Point takes the vertical value first.
            const Point local{SInt16(box.top + 2 + 18 * row + 9), SInt16(box.left + 30)};
            post_click_in(d, local);
        });
    }
    script_dialog_key('x');         // swallowed
    // Both names are joined by " + " in the order of the clicks, the typed x is missing, and
    // nothing of the old "0.03" is left.
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(field(d, kConvEquation), "births + Population"); });
    // Backspace still works where letters are refused, and takes one character, not a whole name.
    script_dialog_key(kBackspaceCharCode);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(field(d, kConvEquation), "births + Populatio"); });
    script_dialog_key_code(kEscapeKeyCode);
    EXPECT_EQ(edit_converter_definition(rate, 0), 0);
}

// An arrayed input of a summing converter: the element chooser opens on "*" and the sum takes the
// whole array through the array sum built-in.
TEST_F(Converter_Dialog, ASummingConverterSumsAnArrayedInputWhole)
{
    const SInt16 rate = entity_named("birth_rate"), lifetime = entity_named("lifetime");
    Sset_Handle region = new_sset();
    unprotect_sset(region);
    set_sset_name(region, new_text_handle("region"));
    for (const char *label : {"north", "south"})
        insert_sset_label(region, sset_label_count(region), new_text_handle(label));
    append_sset(reinterpret_cast<Sset_List_Handle>(model_sset_list(current_parts().model)), region);
    Subscript_List list = new_subscript_list(current_parts().model, 1);
    ASSERT_TRUE(append_subscript_dimension(list, region));
    (**entity_at(lifetime)).array_kind = kArrayedEntity;
    (**entity_at(lifetime)).array_info = new_array_info(list);
    // The elements come last, after lifetime has been marked as arrayed and given its subscript
    // list.
    ASSERT_TRUE(build_array_elements(lifetime, list, false));
    (**entity_at(rate)).kind = 'E';
    // Empties the field, so that the final text holds nothing but what the click on the list adds.
    script_dialog_text(kConvEquation, "");
    script_dialog_check([](DialogPtr d) { // the rows: births, deaths, lifetime, Population
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, kConvInputsList, &type, &h, &box);
        // Row 2 is lifetime: its middle lies at top + 2 + 36 + 9 = top + 47. The click opens the
        // element chooser, and the next step is played there.
        post_click_in(d, Point{SInt16(box.top + 2 + 18 * 2 + 9), SInt16(box.left + 30)});
    });
    script_dialog_click(1); // the element chooser's OK, on the row it opened with
    std::string built;
    // The text is copied out while the dialog is open, since the field is gone once it closes.
    // Capturing by reference works here because the steps run before this function returns.
    script_dialog_check([&](DialogPtr d) { built = field(d, kConvEquation); });
    script_dialog_key_code(kEscapeKeyCode);
    edit_converter_definition(rate, 0);
    EXPECT_EQ(built, "ARRAYSUM(lifetime[*])");
}

TEST_F(Converter_Dialog, TheBuiltinListAddsParenthesesAndRefusesStopWatchNames)
{
    const SInt16 rate = entity_named("birth_rate");
    // Rows count from 0 and are 15 pixels high, so row 5 is clicked at top + 82.
    auto click_name = [](SInt16 row) {
        script_dialog_check([row](DialogPtr d) {
            SInt16 type;
            Handle h;
            Rect box;
            GetDItem(d, kConvBuiltinList, &type, &h, &box);
            post_click_in(d, Point{SInt16(box.top + 15 * row + 7), SInt16(box.left + 20)});
        });
    };
    script_dialog_text(kConvEquation, "");
    click_name(0); // ABS
    // Choosing ABS leaves the caret between its parentheses, so the 2 lands inside them. The right
    // arrow then steps over the closing one, and ARCTAN follows after it.
    script_dialog_key('2');
    script_dialog_key_code(kRightArrowKeyCode);
    click_name(5); // BATCHAGE, a stop-watch name: nothing
    click_name(1); // ARCTAN
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(field(d, kConvEquation), "ABS(2)ARCTAN()"); });
    script_dialog_key_code(kEscapeKeyCode);
    EXPECT_EQ(edit_converter_definition(rate, 0), 0);
    struct Name {
        const char *name;
        const char *inserted;
        bool stop_watch;
    } names[] = {{"DT", "DT", false},         {"TIME", "TIME", false},  {"PAUSE", "PAUSE", false},
                 {"ABS", "ABS()", false},     {"BATCHAGE", "BATCHAGE()", true}, {"BATCHRATE", "BATCHRATE()", true},
                 {"GROWTHPERDT", "GROWTHPERDT()", false}};
    // DT, TIME and PAUSE go in bare, the others with parentheses. BATCHAGE and BATCHRATE get an
    // insertion text as well: refusing them rests on is_stop_watch_builtin alone, so a caller has
    // to ask both functions.
    for (const Name &n : names) {
        SInt16 back = 0;
        EXPECT_EQ(builtin_insertion(n.name, &back), n.inserted);
        EXPECT_EQ(is_stop_watch_builtin(n.name), n.stop_watch) << n.name;
    }
    int dimmed = 0;
    // GetIndString counts from 1, unlike the list rows clicked above.
    for (SInt16 row = 1; row <= 74; ++row) {
        Str255 s;
        GetIndString(s, 14200, row);
        // A Pascal string keeps its length in the first byte and its characters after it.
        dimmed += is_stop_watch_builtin(std::string(reinterpret_cast<const char *>(s + 1), s[0]));
    }
    // A stop-watch name added to or taken from these 74 strings changes this count.
    EXPECT_EQ(dimmed, 7);
}

TEST_F(Converter_Dialog, PastesAreLimitedAndAnEmptyClipboardIsRefused)
{
    const SInt16 rate = entity_named("birth_rate");
    // With nothing on the clipboard, the paste must raise an alert instead of doing nothing.
    ZeroScrap();
    script_dialog_key('v', cmdKey);
    script_dialog_key_code(kEscapeKeyCode);
    edit_converter_definition(rate, 0);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().text, "The clipboard holds no text.");

    // The field is filled with 2000 characters and the clipboard holds one, so the paste would
    // make 2001.
    const std::string full(2000, '1');
    script_dialog_check([&full](DialogPtr d) {
        ZeroScrap();
        PutScrap(1, FOUR_CC('T', 'E', 'X', 'T'), "1");
        SelIText(d, kConvEquation, 0, 32767);
        TEHandle te = dialog_item_edit_record(d, kConvEquation);
        TESetText(full.data(), long(full.size()), te);
        // The caret stands at the end with nothing selected. A selected character would be
        // replaced by the pasted one, and the length would stay at 2000.
        TESetSelect(2000, 2000, te);
    });
    script_dialog_key('v', cmdKey);
    script_dialog_key_code(kEscapeKeyCode);
    edit_converter_definition(rate, 0);
    // The earlier alert is still in the list, so the newest one is compared.
    EXPECT_EQ(alerts.back().text, "The pasted text would make the field too long.");
}

// Edit > Cut, Copy and Paste act on the equation field's selection as its Command keys do; a
// summing converter's equation, built from its list, takes Copy only.
TEST_F(Converter_Dialog, TheEditMenuCutsCopiesAndPastesTheEquationText)
{
    const SInt16 rate = entity_named("birth_rate");
    // Being static, it can be called from the queued lambdas without being captured.
    static auto scrap_text = [] {
        Handle h = NewHandle(0);
        SInt32 offset = 0;
        // GetScrap resizes the empty handle to fit the text and returns its length, or a negative
        // error when there is none; both an error and zero give an empty string here.
        const SInt32 n = GetScrap(h, FOUR_CC('T', 'E', 'X', 'T'), &offset);
        std::string text = n > 0 ? std::string(*h, size_t(n)) : std::string();
        DisposeHandle(h);
        return text;
    };
    // The choice is posted from inside a step, so it arrives while the dialog is open.
    auto choose = [](SInt16 item) { script_dialog_check([item](DialogPtr) { post_menu_choice(kEditMenu, item); }); };
    ZeroScrap();
    script_dialog_text(kConvEquation, "0.25 * 2");
    // In "0.25 * 2" characters 0 to 4 are "0.25", and 4 to 8, cut later, are " * 2".
    script_dialog_check([](DialogPtr d) { SelIText(d, kConvEquation, 0, 4); });
    choose(kCopyItem);
    script_dialog_check([](DialogPtr) { EXPECT_EQ(scrap_text(), "0.25"); });
    script_dialog_check([](DialogPtr d) { SelIText(d, kConvEquation, 4, 8); });
    choose(kCutItem);
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(field(d, kConvEquation), "0.25");
        EXPECT_EQ(scrap_text(), " * 2");
        // Puts the caret before the text, so the paste gives " * 2" followed by "0.25", which
        // reads " * 20.25".
        SelIText(d, kConvEquation, 0, 0);
    });
    choose(kPasteItem);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(field(d, kConvEquation), " * 20.25"); });
    // Cuts the leading " * ", which leaves "20.25", a text that compiles and can be confirmed.
    script_dialog_check([](DialogPtr d) { SelIText(d, kConvEquation, 0, 3); });
    choose(kCutItem);
    script_dialog_click(kConvOk);
    EXPECT_EQ(edit_converter_definition(rate, 0), 1);
    EXPECT_EQ(equation(rate), "20.25");

    (**entity_at(rate)).kind = 'E';
    script_dialog_check([](DialogPtr d) {
        ZeroScrap();
        PutScrap(1, FOUR_CC('T', 'E', 'X', 'T'), "7");
        // All the text is selected, so a Paste or Cut that got through would visibly change the
        // field.
        SelIText(d, kConvEquation, 0, 32767);
    });
    choose(kPasteItem);
    choose(kCutItem);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(field(d, kConvEquation), "20.25") << "built from the list only"; });
    script_dialog_key_code(kEscapeKeyCode);
    EXPECT_EQ(edit_converter_definition(rate, 0), 0);
}

} // namespace

namespace {

TEST_F(Converter_Dialog, TheEquationPageAndTheErrorPageLookAsBefore)
{
    const SInt16 rate = entity_named("birth_rate");
    // Remembers which palettes were showing, to check at the end that these same ones come back.
    std::vector<WindowPtr> palettes_before;
    for (const Window_Info &w : list_windows())
        if (w.visible && is_floating_window(w.window))
            palettes_before.push_back(w.window);
    ASSERT_FALSE(palettes_before.empty()); // the run palette shows with the document
    script_dialog_check([](DialogPtr d) {
        // The floating palettes are hidden while the dialog is up: none stands over it.
        for (const Window_Info &w : list_windows()) {
            // The list runs from front to back, so the loop ends at the dialog: windows behind it
            // do not matter.
            if (w.window == d)
                break;
            EXPECT_FALSE(w.visible && is_floating_window(w.window));
        }
        // Draws every item before the comparison, so the image does not depend on an update event
        // still waiting.
        DrawDialog(d);
        expect_window_image(d, "converter_dialog_equation");
    });
    script_dialog_text(kConvEquation, "0.05 * (");
    script_dialog_click(kConvOk);
    script_dialog_check([](DialogPtr d) {
        DrawDialog(d);
        expect_window_image(d, "converter_dialog_error");
    });
    // The first Escape ends the message and the second cancels the dialog.
    script_dialog_key_code(kEscapeKeyCode);
    script_dialog_key_code(kEscapeKeyCode);
    EXPECT_EQ(edit_converter_definition(rate, 0), 0);
    for (WindowPtr palette : palettes_before)
        EXPECT_TRUE(window_peek(palette)->visible) << "a palette stayed hidden after the dialog";
}

} // namespace

namespace {

// The program's own road: a double-click on the converter in the model window opens its dialog,
// the equation typed and confirmed with Enter is saved, and the saved document runs to the values
// the new equation gives.
TEST_F(Converter_Dialog, ADoubleClickedConverterDefinedWithEnterIsSavedAndRuns)
{
    // Looks for the drawing object of kind 'c' that stands for birth_rate, because a double-click
    // needs a place on the screen and the tests above needed just the entity.
    SInt16 object = kNoIndex;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'c' && object_to_entity_index(current_parts().model, i) == entity_named("birth_rate"))
            object = i;
    ASSERT_GE(object, 0);
    // Goes from model to window to screen coordinates, while the drawing window is still entered.
    const Point global = window_point(window, model_to_window_point(object_location(object)));
    const Rect frame = window->portRect;
    std::printf("birth_rate at %d,%d of a window %dx%d\n", global.h, global.v, frame.right, frame.bottom);
    // From here the event loop handles the window itself. Clearing entered keeps TearDown from
    // leaving it again.
    leave_drawing_window();
    entered = false;
    bool opened = false;
    // The steps are queued before the double-click is posted, because the dialog opens and plays
    // them inside run_loop_until_idle.
    script_dialog_check([&opened](DialogPtr d) { opened = open_converter_dialog() == d; });
    script_dialog_text(kConvEquation, "0.05");
    script_dialog_key_code(kEnterKeyCode);
    post_double_click(global);
    run_loop_until_idle();
    EXPECT_TRUE(opened) << "the double-click opened the converter's dialog";
    // A step left over would mean that the dialog never opened or closed too early.
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(document_change_state(), 2);
    ASSERT_TRUE(save_document());
    // The program is shut down before the headless run, so the result rests on the saved file and
    // not on the document in memory.
    shut_down();
    Batch_Report report;
    ASSERT_TRUE(run_document_headless(path, &report)) << report.error;
    ASSERT_FALSE(report.stocks.empty());
    // The same Euler run as the program's: 400 steps of 0.25 from 100, with the new rate 0.05 and
    // a lifetime of 60. The first step adds 0.25 * (5 - 1.667) and gives 100.833; with the old
    // 0.03 it would be 100.333, so an equation that was not saved shows clearly.
    double population = 100;
    for (int step = 0; step < 400; ++step)
        population += 0.25 * (population * 0.05 - population / 60);
    EXPECT_NEAR(report.stocks[0].value, population, 1e-6 * population);
}

} // namespace
