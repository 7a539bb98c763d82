// What a pressed button does: the 36 menu commands under their menu items, the condition gate and
// its message box, the password of a protected navigation button, the navigation reset, the
// sector run, the back history and the movie window; and the record kept through saving and reopening.
#include "tests/interface/buttons/button_session.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/tools/layer_switch.h"
#include "engine/kernel/step.h"
#include "interface/buttons/button_dialog.h"
#include "interface/buttons/location_pick.h"
#include "interface/buttons/nav_history.h"
#include "interface/posters/poster_editor.h"
#include "interface/posters/startup_show.h"
#include "store/interface/interface_records.h"
#include "shell/menus/menu_commands.h"
#include "shell/presentation/info_window.h"
#include "shell/printing/print_jobs.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "store/interface/button_password.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "story/media/media_tabs.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/movies/movie_writer.h"
#include "toolbox/resources.h"
#include "toolbox/stdfile/stdfile.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Log of issued commands in the order they arrive. It lives at file scope because the sink lambdas
// capture nothing and could not reach a member of the fixture.
std::vector<std::string> g_commands;

// An entry is the group, one space and the item number, so `record("Run", 3)` appends "Run 3". The
// expected strings in the tests are written in this form.
void record(const char *group, SInt16 item) { g_commands.push_back(std::string(group) + " " + std::to_string(item)); }

// Fixture that swaps the command sinks for recorders. A test presses a button or performs an item,
// then reads from the log which command came out and in what order.
class Button_Actions : public Button_Session {
protected:
    // The session is set up first, then the log is emptied and the sinks replaced. From here on a
    // command reaching a sink leaves an entry and does nothing else, so a test that needs a paused
    // or ended run must set that state itself.
    void SetUp() override
    {
        Button_Session::SetUp();
        g_commands.clear();
        Button_Command_Sink &sink = button_command_sink();
        sink.file = [](SInt16 item) { record("File", item); };
        sink.restore = [](SInt16 item) { record("Restore", item); };
        sink.run = [](SInt16 item) { record("Run", item); };
        sink.find = [] { g_commands.push_back("Find"); };
        sink.print_front_drawing = [] { g_commands.push_back("Print"); };
        sink.print_marked_items = [] { g_commands.push_back("Marked"); };
    }
    // Some tests write the run state directly. It goes back to stopped before the session is torn
    // down, so that neither the closing nor the next test meets a paused or running state.
    void TearDown() override
    {
        run_state().state = kRunStopped;
        Button_Session::TearDown();
    }
    // In a menu's enable flags bit 0 stands for the menu itself and the higher bits for its items,
    // so -1 enables the menu with all its items and 0 disables them together. A menu that is not
    // loaded is passed over without a failure.
    static void enable_all(SInt16 menu, bool on)
    {
        if (MenuHandle m = loaded_menu(menu))
            (*m)->enableFlags = on ? -1 : 0;
    }
    // Performs one item and returns what it issued, joined with ", ". The log is emptied first, so
    // the result belongs to this call alone: a stop followed by a restore reads "Run 3, Restore
    // 1", and an item that issues nothing gives "".
    static std::string performed(SInt16 item)
    {
        g_commands.clear();
        perform_menu_command(item);
        std::string out;
        for (const std::string &c : g_commands)
            out += (out.empty() ? "" : ", ") + c;
        return out;
    }
};

// --- The command performer ---

TEST_F(Button_Actions, EachItemIssuesItsCommandWhileItsMenuItemIsEnabled)
{
    // With the menus fully enabled, an empty result in the table below comes from the item itself
    // and not from a disabled menu item.
    for (SInt16 menu : {kFileMenu, kRestoreMenu, kRunMenu, kDiagramMenu})
        enable_all(menu, true);
    // Whether item 8 prints depends on the machine having a valid print record, so its expected
    // result is worked out here. Without one the item issues nothing and an alert is expected
    // after the loop.
    const std::string print = print_record_valid(current_print_setup()) ? "Print" : "";
    struct Case {
        SInt16 item;
        std::string commands;
        bool file_flag;
    };
    // Items 0 and 37 lie just outside the range of commands and must do nothing. Items 23 and 27
    // both come out as "Run 1", and 26 is empty here because the run is not paused. The last
    // column is true for the items that must raise the file-command flag: 1, 2, 6, 9 and 34.
    const Case cases[] = {
        {0, "", false},          {1, "File 3", true},     {2, "File 4", true},     {3, "File 6", false},
        {4, "File 7", false},    {5, "File 9", false},    {6, "File 10", true},    {7, "File 12", false},
        {8, print, false},       {9, "File 18", true},    {10, "", false},         {11, "Find", false},
        {12, "", false},         {13, "Restore 7", false}, {14, "Restore 3", false}, {15, "Restore 6", false},
        {16, "Restore 4", false}, {17, "Restore 5", false}, {18, "Restore 8", false}, {19, "Restore 9", false},
        {20, "Restore 10", false}, {21, "Restore 1", false}, {22, "", false},       {23, "Run 1", false},
        {24, "Run 2", false},    {25, "Run 3", false},    {26, "", false},         {27, "Run 1", false},
        {28, "", false},         {29, "Run 5", false},    {30, "Run 6", false},    {31, "Run 8", false},
        {32, "Run 9", false},    {33, "", false},         {34, "File 2", true},    {35, "File 8", false},
        {36, "Marked", false},   {37, "", false},
    };
    for (const Case &c : cases) {
        // The flag stays up once raised, so it is lowered before each item. Otherwise item 1 would
        // leave it set and item 3, which must not raise it, would fail.
        clear_button_file_command();
        EXPECT_EQ(performed(c.item), c.commands) << "item " << c.item;
        EXPECT_EQ(button_file_command_issued(), c.file_flag) << "the file-command flag after item " << c.item;
    }
    if (print.empty()) {
        EXPECT_FALSE(alerts.empty()) << "printing without a print record says so";
    }

    // Disabled items are not issued; item 36 tests no item.
    for (SInt16 menu : {kFileMenu, kRestoreMenu, kRunMenu, kDiagramMenu})
        enable_all(menu, false);
    // A sample from each group: 1, 3 and 34 issue File commands, 11 is Find, 13 and 21 restore, 23
    // and 27 run. Each of them gave a command in the table above, so silence here is the work of
    // the disabled menus.
    for (SInt16 item : {1, 3, 11, 13, 21, 23, 27, 34})
        EXPECT_EQ(performed(item), "") << "item " << item << " with its menu item disabled";
    EXPECT_EQ(performed(36), "Marked");
}

// Item 21 gives "Restore 1" alone when nothing is paused. While paused it must put the stop, "Run
// 3", in front.
TEST_F(Button_Actions, WhilePausedRestoreAllStopsFirstAndResumeRuns)
{
    enable_all(kRunMenu, true);
    // The Restore menu is disabled on purpose: "Restore 1" still has to come out below, which
    // shows that the paused path does not look at the menu item.
    enable_all(kRestoreMenu, false);
    // Written directly, because the recording sink for Run does not change the state of a run.
    run_state().state = kRunPaused;
    // The joined text also checks the order: a restore issued before the stop would read "Restore
    // 1, Run 3" and fail.
    EXPECT_EQ(performed(21), "Run 3, Restore 1") << "issued without testing their items";
    EXPECT_EQ(performed(26), "Run 1");
    run_state().state = kRunRunning;
    EXPECT_EQ(performed(26), "") << "resume only while paused";
}

// The steps depend on one another: the ended flag makes item 27 refuse, item 21 clears the flag,
// and item 27 is then accepted. Changing their order changes what each one should give.
TEST_F(Button_Actions, RunningAgainAfterAnEndedRunIsRefusedWithTheMessage)
{
    enable_all(kRunMenu, true);
    enable_all(kRestoreMenu, true);
    Run_Specs *specs = current_run_specs();
    ASSERT_NE(specs, nullptr);
    // Marks the run as ended by hand, since no simulation is run in this test.
    specs->run_flags |= kRunEnded;
    alerts.clear();
    EXPECT_EQ(performed(27), "");
    ASSERT_EQ(alerts.size(), 1u);
    Str255 text;
    // The expected message is read from the program's own string list, so a reworded resource does
    // not break the test. It is a Pascal string: byte 0 holds the length and the characters begin
    // at byte 1.
    GetIndString(text, 1002, 55);
    EXPECT_EQ(alerts[0].id, kButtonAlert);
    EXPECT_EQ(alerts[0].text, std::string(reinterpret_cast<const char *>(text + 1), text[0]));
    EXPECT_EQ(performed(21), "Restore 1") << "restore all clears the ended run";
    // The specs are fetched again instead of through the earlier pointer, so the check reads the
    // record that is current after the restore.
    EXPECT_EQ(current_run_specs()->run_flags & kRunEnded, 0);
    EXPECT_EQ(performed(27), "Run 1");
}

// --- Pressing ---

TEST_F(Button_Actions, APressedMenuCommandButtonIssuesItsCommand)
{
    enable_all(kRunMenu, true);
    const SInt16 b = add_button(200, 600);
    // The action and the command are separate fields: `value_0` says that a press performs a menu
    // command, `command_14` says which one. Item 24 is "Run 2" in the table of commands.
    button(b).value_0 = kActMenuCommand;
    button(b).command_14 = 24; // Pause
    press(b);
    EXPECT_EQ(g_commands, std::vector<std::string>{"Run 2"});
}

// The same button is pressed twice with only the satisfied byte of its condition changed between,
// so the difference in outcome is due to the condition.
TEST_F(Button_Actions, AnUnmetConditionGatesTheButtonAndShowsItsMessageBeside)
{
    enable_all(kRunMenu, true);
    const SInt16 b = add_button(200, 600);
    button(b).value_0 = kActMenuCommand;
    button(b).command_14 = 23;
    // A cleared record has its satisfied byte at 0, which is the unmet state the first press
    // needs.
    Handle condition = NewHandleClear(Size(sizeof(Condition)));
    ASSERT_NE(condition, nullptr);
    button(b).condition = condition;
    button(b).value_80 = kBelowButton;
    const char message[] = "Run the model first";
    Handle text = NewHandleClear(sizeof message);
    std::memcpy(*text, message, sizeof message);
    button(b).text_70 = text;
    // The length leaves out the closing zero byte: the array takes 20 bytes, the message 19.
    button(b).text_70_length = SInt16(sizeof message - 1);
    press(b);
    EXPECT_TRUE(g_commands.empty()) << "the condition is not met";
    const Rect r = object_rect_with_label(b);
    // Works out where the box should be from the button's rectangle with its label. `value_78` is
    // passed as the width and `value_76` as the height, 130 and 110 on a new button.
    const Rect box = condition_box_rect(r, button(b).value_78, button(b).value_76, kBelowButton);
    EXPECT_TRUE(button_message_showing());
    EXPECT_EQ(button_message_rect().top, box.top);
    // The rectangle reported as showing starts one pixel to the left of the computed box, while
    // its top is the same.
    EXPECT_EQ(button_message_rect().left, box.left - 1);
    // Erasing returns true here because a box was up. The box is gone before the second press, so
    // that press starts with a clear screen.
    EXPECT_TRUE(erase_button_message());
    EXPECT_FALSE(button_message_showing());

    // Stands in for a run that met the condition. The handle is dereferenced again here because a
    // relocatable block may have moved during the press.
    reinterpret_cast<Condition *>(*condition)->bytes_16[kConditionSatisfied] = 1;
    press(b);
    EXPECT_EQ(g_commands, std::vector<std::string>{"Run 1"}) << "met, the button acts";
}

// The play part's flag 12 serves as the witness. The button's strip option sets it when the
// navigation goes through, so a flag still false means that the press was stopped at the password.
TEST_F(Button_Actions, AProtectedButtonAsksAndGoesOnOnlyWithTheRightPassword)
{
    const SInt16 b = add_button(200, 600);
    button(b).value_0 = kActNavigate;
    // The options are combined as unsigned bits and cast back, since the field is a signed 16-bit
    // value.
    button(b).value_10 = SInt16(UInt16(button(b).value_10) | kOptionPassword | kOptionHideStrip);
    ASSERT_TRUE(make_button_password(&button(b), "open sesame"));
    Handle play = current_parts().play;
    ASSERT_NE(play, nullptr);
    // Cleared first, so that a true flag later can come only from the presses below.
    set_pref_flag_12(play, false);

    // One letter short of the password, so a comparison that accepted a matching beginning would
    // be caught. The text and the click are queued before the press because the dialog opens and
    // closes inside it.
    script_dialog_text(kPasswordEntryItem, "open sesam");
    script_dialog_click(kPasswordOK);
    press(b);
    EXPECT_FALSE(pref_flag_12(play)) << "a wrong password stops the navigation";
    script_dialog_click(kPasswordCancel);
    press(b);
    EXPECT_FALSE(pref_flag_12(play)) << "so does Cancel";
    script_dialog_text(kPasswordEntryItem, "open sesame");
    script_dialog_click(kPasswordOK);
    press(b);
    EXPECT_TRUE(pref_flag_12(play)) << "the right one lets it go on";
    // Nothing left in the queue shows that each of the three presses opened the dialog and used up
    // its steps.
    EXPECT_EQ(dialog_script_left(), 0u);
    // The stored text is the hash: a condition box never shows it.
    Handle condition = NewHandleClear(Size(sizeof(Condition)));
    // The cleared condition is unmet, which on a button without a password would bring up the
    // message box. Here the text field holds the password's hash, so the box must stay away.
    button(b).condition = condition;
    press(b);
    EXPECT_FALSE(button_message_showing());
}

// A reset of 2 has two effects, each watched by its own means: the entity's value goes back to the
// current slot, and the hook for clearing graphs and tables is called once.
TEST_F(Button_Actions, ResetTwoRestoresValuesAndClearsGraphsAndTables)
{
    // Static so that the captureless lambda can reach it, and set to 0 on entry because a static
    // keeps its count if the test is repeated in one process.
    static int cleared = 0;
    cleared = 0;
    pad_hooks().clear_graph_and_table_pages = [] { ++cleared; };
    const SInt16 entity = entity_named("Population");
    ASSERT_GE(entity, 0);
    // The slot is given 100 and the live value 555, so a restore shows as 555 turning into 100.
    // With equal numbers a reset that did nothing would pass.
    Entity_Handle e = entity_at(entity);
    (*e)->value_slots[kSlotCurrent] = 100;
    (*e)->value = 555;
    const SInt16 b = add_button(200, 600);
    button(b).value_0 = kActNavigate;
    set_button_navigation_reset(b, 2);
    press(b);
    EXPECT_EQ((*entity_at(entity))->value, 100);
    EXPECT_EQ(cleared, 1);
}

// A navigation button made as a user makes one: titled in its dialog, its place picked in the
// process layer after Set Log Place…, the dialog open again after the pick; pressed in the model
// layer, it goes to the process layer.
TEST_F(Button_Actions, ATitledNavigationButtonGoesToThePlacePickedForIt)
{
    const SInt16 b = add_button(200, 600);
    // These steps are only queued here. They are played when the double click below opens the
    // dialog, and the last one leaves the dialogs to start the pick.
    script_dialog_text(kBtnTitle, "To the process");
    script_dialog_click(kBtnNavigate);
    script_dialog_click(kBtnNavigation);
    script_dialog_click(kNavPickButton);
    double_click(b);
    ASSERT_EQ(dialog_script_left(), 0u);
    ASSERT_TRUE(location_pick_active());
    // View mode 0 is the model layer, where the button stands, and 1 is the process layer. The
    // checks further down use the same two numbers.
    ASSERT_EQ(svc_view_mode(), 0);

    switch_layer(0); // up to the process layer, the place wanted
    ASSERT_EQ(svc_view_mode(), 1);
    script_dialog_click(kBtnOK); // the dialog, open again after the pick
    const Rect port = window->portRect;
    // The click that picks the place lands 60 up and 80 in from the window's bottom right corner.
    // It is posted through the event loop, and the dialog's OK had to be queued before it because
    // the dialog reopens inside that loop.
    through_loop([&] { post_click(window_point(window, Point{SInt16(port.bottom - 60), SInt16(port.right - 80)})); });
    EXPECT_EQ(dialog_script_left(), 0u) << "the button's dialog opens again after the pick";
    EXPECT_FALSE(location_pick_active());
    EXPECT_EQ(svc_view_mode(), 0) << "back where the pick began";
    ASSERT_NE(button(b).text_44, nullptr);
    // The title is read by its stored length in `value_48`, not up to a zero byte.
    EXPECT_EQ(std::string(*button(b).text_44, size_t(button(b).value_48)), "To the process");
    EXPECT_EQ(button(b).value_0, kActNavigate);
    // This byte marks the place as picked. Without it a press on a place button goes nowhere.
    EXPECT_EQ(button(b).bytes_34[0], 1);

    object_record(b)->selection_state = 0; // a selected button is edited, not pressed
    press(b);
    EXPECT_EQ(svc_view_mode(), 1) << "the button goes to its place";
}

// A place picked for a button while a poster tab waits for one goes to the tab; the button is
// still marked picked and keeps the place it had.
TEST_F(Button_Actions, APickWhileAPosterTabWaitsGivesThePlaceToTheTab)
{
    const SInt16 b = add_button(200, 600);
    script_dialog_click(kBtnNavigate);
    script_dialog_click(kBtnNavigation);
    script_dialog_click(kNavPickButton);
    double_click(b);
    ASSERT_TRUE(location_pick_active());
    // The tab's request comes after the pick has begun and before the click that ends it, so both
    // are waiting when the place arrives.
    request_poster_edit(1, nullptr, 0, 0);
    script_dialog_click(kBtnOK);
    const Rect port = window->portRect;
    through_loop([&] { post_click(window_point(window, Point{SInt16(port.bottom - 60), SInt16(port.right - 80)})); });
    EXPECT_FALSE(location_pick_active());
    EXPECT_NE(requested_location(), nullptr) << "the tab has its place";
    // This button had no place before the pick, so "untouched" means still null, although the byte
    // checked next says picked.
    EXPECT_EQ(button(b).play_where, nullptr) << "the button's own place is untouched";
    EXPECT_EQ(button(b).bytes_34[0], 1);
    // The request outlives the button, so it is withdrawn here to keep a later pick in another
    // test from going to this tab.
    clear_poster_edit_request();
}

// While a pick waits for its place, the diagram shows the pick's cursor; a cursor that has gone
// (purged) ends the pick with the arrow and the menus back.
TEST_F(Button_Actions, APickShowsItsCursorOverTheDiagramAndEndsWhenTheCursorIsMissing)
{
    const SInt16 b = add_button(200, 600);
    script_dialog_click(kBtnNavigate);
    script_dialog_click(kBtnNavigation);
    script_dialog_click(kNavPickButton);
    double_click(b);
    ASSERT_TRUE(location_pick_active());
    const Cursor *shown = location_pick_cursor();
    ASSERT_NE(shown, nullptr);
    // Copied by value, because the block behind `shown` is emptied further down and the last
    // comparison still needs the image.
    const Cursor pick_cursor = *shown;
    // Gets back the handle that owns the cursor's bytes, since emptying it needs the handle and
    // not the pointer to its data.
    Handle pick = RecoverHandle(reinterpret_cast<Ptr>(const_cast<Cursor *>(shown)));
    ASSERT_NE(pick, nullptr);
    const Rect content = diagram_content_rect(reinterpret_cast<GrafPtr>(window));
    const Point inside = window_point(window, centre(content));
    through_loop([&] { post_mouse_move(inside); });
    EXPECT_EQ(std::memcmp(&current_cursor(), &pick_cursor, sizeof(Cursor)), 0) << "the pick's cursor over the diagram";
    EXPECT_TRUE(location_pick_active());

    // Emptying frees the block but leaves the handle valid with nothing in it, which is the state
    // a purge leaves behind.
    EmptyHandle(pick); // purged
    // The pointer moves six pixels on both axes, still near the middle of the diagram, so the loop
    // gets a new mouse position to choose a cursor for.
    through_loop([&] { post_mouse_move(Point{SInt16(inside.v + 6), SInt16(inside.h + 6)}); });
    EXPECT_FALSE(location_pick_active()) << "a missing cursor ends the pick";
    EXPECT_NE(std::memcmp(&current_cursor(), &pick_cursor, sizeof(Cursor)), 0) << "the tool's cursor again";
    MenuHandle diagram_menu = loaded_menu(404);
    ASSERT_NE(diagram_menu, nullptr);
    // Bit 0 of the flags is the menu's own enable bit, so this looks at the menu as a whole and
    // not at one of its items.
    EXPECT_TRUE((*diagram_menu)->enableFlags & 1) << "the menus are back";
}

// One button is given one kind after another and the depth of the history is followed: 0 for a
// place not picked, 2 after two moves, 1 after going back, still 1 after the two page steps, and 0
// after the first Scene. Each count builds on the one before.
TEST_F(Button_Actions, NavigationKindsMoveTheBackHistory)
{
    clear_nav_history();
    const SInt16 b = add_button(200, 600);
    button(b).value_0 = kActNavigate;
    button(b).value_16 = kNavPlace;
    press(b);
    EXPECT_EQ(nav_history_count(), 0) << "a place never picked is not gone to";
    // The captured place is where the test already stands. Pressing twice therefore goes to the
    // same spot twice, and the history still grows by two: equal places are not merged.
    button(b).play_where = svc_play_where_capture(false);
    ASSERT_NE(button(b).play_where, nullptr);
    // The place alone is not enough; this mark has to be set as well before a press will go there.
    button(b).bytes_34[0] = 1; // picked
    press(b);
    press(b);
    EXPECT_EQ(nav_history_count(), 2) << "each move remembers the place left";
    button(b).value_16 = kNavBack;
    press(b);
    EXPECT_EQ(nav_history_count(), 1) << "back takes the newest and remembers nothing";
    button(b).value_16 = kNavNextPage;
    press(b);
    button(b).value_16 = kNavPreviousPage;
    press(b);
    EXPECT_EQ(nav_history_count(), 1) << "page steps leave the history alone";
    button(b).value_16 = kNavFirstScene;
    press(b);
    EXPECT_EQ(nav_history_count(), 0) << "the first Scene empties it";
}

// A place reached through an effect shows the movies the effect hid.
TEST_F(Button_Actions, APlaceReachedThroughAnEffectShowsItsMoviesAgain)
{
    // Static because the hook's lambda captures nothing. It keeps the calls in order, which the
    // check on the last one relies on.
    static std::vector<bool> synced;
    synced.clear();
    auto saved = story_hooks().sync_diagram_movies;
    story_hooks().sync_diagram_movies = [](bool show) { synced.push_back(show); };
    clear_nav_history();
    const SInt16 b = add_button(200, 600);
    button(b).value_0 = kActNavigate;
    button(b).value_16 = kNavPlace;
    button(b).value_12 = 1; // an effect
    button(b).play_where = svc_play_where_capture(false);
    ASSERT_NE(button(b).play_where, nullptr);
    button(b).bytes_34[0] = 1; // picked
    press(b);
    // The hook is put back right after the press, ahead of the checks, so a failed assertion below
    // cannot leave the recording lambda installed.
    story_hooks().sync_diagram_movies = saved;
    EXPECT_EQ(nav_history_count(), 1);
    ASSERT_FALSE(synced.empty());
    // Only the last call counts: earlier calls may hide the movies, but the final one has to show
    // them.
    EXPECT_TRUE(synced.back()) << "hidden for the effect, shown after it";
}

// Follows a sector into the run and out again with one button, and checks that the linked switch
// is told each time. The switch's active state is the opposite of being in the run.
TEST_F(Button_Actions, ASectorButtonAddsItsSectorToTheRunAndUpdatesItsSwitch)
{
    static std::vector<std::pair<Handle, bool>> switches;
    static Model_Index linked{};
    switches.clear();
    Drawing_Handle layer = current_drawing_model();
    const SInt16 sector = create_diagram_entity('g', Point{500, 700}, kNoIndex, false);
    ASSERT_GE(sector, 0);
    // Made after the sector and inside its frame, as the check on the converter's `sector` below
    // confirms. Points are given as vertical, then horizontal.
    const SInt16 converter = create_diagram_entity('c', Point{580, 850}, kNoIndex, false);
    ASSERT_GE(converter, 0);
    const SInt16 entity = entity_index_of_object(converter);
    Entity_Handle e = entity_at(entity);
    ASSERT_TRUE(set_entity_equation(e, "1", 1));
    // The equation was set directly on the entity, so it is compiled again here and the result is
    // stored as the entity's status.
    svc_set_entity_status_flag(entity, svc_recompile_entity(entity));
    ASSERT_EQ((*entity_at(entity))->sector, sector) << "the converter lies in the sector";
    const SInt16 lever = create_diagram_entity('W', Point{200, 900}, kNoIndex, false);
    ASSERT_GE(lever, 0);
    if (!object_record(lever)->kind_record) // the switch's own record, as the devices make it
        object_record(lever)->kind_record = NewHandleClear(Size(sizeof(Slider_Type)));
    ASSERT_NE(interface_object_record(layer, lever), nullptr);
    linked = make_ref(layer, lever);
    // Whatever object is asked about, the answer is the lever made above, which ties it to the
    // sector without the link being set up through the interface.
    story_services().linked_object_ref = [](Handle, SInt16) { return linked; };
    device_services().set_sector_switch_state = [](Handle record, bool, bool active) {
        switches.push_back({record, active});
    };

    const SInt16 b = add_button(200, 600);
    button(b).value_0 = kActNavigate;
    // `kOptionSectorRun` makes the press act on a sector, and `kOptionValueOne` chooses the
    // direction: set, the sector joins the run; clear, it leaves.
    button(b).value_10 = SInt16(UInt16(button(b).value_10) | kOptionSectorRun | kOptionValueOne);
    button(b).place = make_ref(layer, sector);
    press(b);
    Sector_Specs_Handle specs = current_sector_specs();
    EXPECT_TRUE(sector_in_run(specs, layer, sector));
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0].first, interface_object_record(layer, lever));
    EXPECT_FALSE(switches[0].second) << "the sector runs: its switch is not active";

    // Only the direction bit is dropped. The sector option and the reference to the sector stay,
    // so the second press undoes the first.
    button(b).value_10 = SInt16(UInt16(button(b).value_10) & ~kOptionValueOne);
    press(b);
    EXPECT_FALSE(sector_in_run(specs, layer, sector));
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_TRUE(switches[1].second);
    // Both services are taken away again because their lambdas and statics belong to this test.
    device_services().set_sector_switch_state = nullptr;
    story_services().linked_object_ref = nullptr;
}

// --- The record ---

TEST_F(Button_Actions, ANewButtonHasTheDefaultsAndAnInformationAction)
{
    const SInt16 b = add_button(200, 600);
    const Button_Type &r = button(b);
    EXPECT_EQ(r.value_0, kActInformation);
    EXPECT_EQ(r.value_10, 0x28);
    // Item 23 issues "Run 1", so a new button that is turned into a menu command starts the model
    // until another item is chosen.
    EXPECT_EQ(r.command_14, 23);
    EXPECT_EQ(r.value_16, kNavPlace);
    EXPECT_EQ(r.value_18, kShapeRectangle);
    EXPECT_EQ(r.value_50, 1);
    EXPECT_EQ(r.value_54, 1);
    EXPECT_EQ(r.value_62, 110);
    EXPECT_EQ(r.value_64, 130);
    EXPECT_EQ(r.position_66, 38);
    EXPECT_EQ(r.value_68, 12);
    EXPECT_EQ(r.value_76, 110);
    EXPECT_EQ(r.value_78, 130);
    ASSERT_NE(r.text_44, nullptr);
    EXPECT_EQ(std::string(*r.text_44, size_t(r.value_48)), "Button");
    EXPECT_EQ(r.variable.container, nullptr);
    EXPECT_EQ(r.place.container, nullptr);
    // When several action bits are set, one of them wins: navigation goes before a story and a
    // menu command, a movie before a trace. No bits give 0, which is no action.
    EXPECT_EQ(first_button_action(kActStory | kActMenuCommand | kActNavigate), kActNavigate);
    EXPECT_EQ(first_button_action(kActTrace | kActMovie), kActMovie);
    EXPECT_EQ(first_button_action(0), 0);
}

// Fills the record, saves, closes and reopens the document, then compares field by field. The
// condition is treated apart: its comparison and entities survive, while what a run left in it
// does not.
TEST_F(Button_Actions, ASavedButtonReopensWithEveryFieldAndAStoredBelowConditionGates)
{
    enable_all(kRunMenu, true);
    const SInt16 b = add_button(200, 600);
    Button_Type &r = button(b);
    // The values differ from those of a new button, such as 90 where the default is 110 and 25
    // where it is 23. A field lost on the way would come back as its default and be noticed. The
    // -12 also checks that a sign survives.
    r.value_0 = kActMenuCommand;
    r.value_10 = 0x0468;
    r.value_12 = 7;
    r.command_14 = 25;
    r.value_16 = kNavBack;
    r.value_18 = kShapeRounded;
    r.value_52 = 1;
    r.value_54 = 0;
    r.value_62 = 90;
    r.value_64 = 140;
    r.position_66 = -12;
    r.value_68 = 16;
    r.value_76 = 80;
    r.value_78 = 150;
    r.value_80 = kBelowButton;
    r.value_82 = 0;
    ASSERT_GE(entity_named("Population"), 0);
    ASSERT_GE(entity_named("births"), 0);
    r.variable = make_ref(current_simulation_model(), entity_named("Population"));
    Handle condition = NewHandleClear(Size(sizeof(Condition)));
    auto *c = reinterpret_cast<Condition *>(*condition);
    c->left = make_ref(current_simulation_model(), entity_named("Population"));
    c->right = make_ref(current_simulation_model(), entity_named("births"));
    c->bytes_16[kConditionComparison] = 2;
    // Shown and satisfied are both set before saving so that the zeros read back below prove that
    // they were reset, not just that they were unset from the start.
    c->bytes_16[kConditionShown] = 1;
    c->bytes_16[kConditionSatisfied] = 1;
    button(b).condition = condition;
    // A copy, because the record goes away with the closed document. Its plain numbers stay
    // comparable; its handles belong to the old document and are not followed after the reopen.
    const Button_Type before = button(b);
    ASSERT_TRUE(save_document());
    leave_drawing_window();
    entered = false;
    set_document_change_state(1);
    close_open_document();
    ASSERT_EQ(open_document_file(path), noErr);
    run_loop_until_idle();
    // The window of the closed document is gone, so the fixture's pointer is replaced before the
    // drawing is entered again.
    window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    entered = true;

    // The button is looked up by its kind, since nothing promises that it keeps its old index
    // after reading.
    SInt16 found = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'N')
            found = i;
    ASSERT_GE(found, 0);
    const Button_Type &after = button(found);
    // This array and the next list the same fields in the same order. The number in a failure
    // message is the position in that list, so a field added to one must be added to the other at
    // the same place.
    const SInt16 fields_before[] = {before.value_0, before.value_10, before.value_12, before.command_14,
                                    before.value_16, before.value_18, before.value_48, before.value_50,
                                    before.value_52, before.value_54, before.value_62, before.value_64,
                                    before.position_66, before.value_68, before.value_76, before.value_78,
                                    before.value_80, before.value_82};
    const SInt16 fields_after[] = {after.value_0, after.value_10, after.value_12, after.command_14,
                                   after.value_16, after.value_18, after.value_48, after.value_50,
                                   after.value_52, after.value_54, after.value_62, after.value_64,
                                   after.position_66, after.value_68, after.value_76, after.value_78,
                                   after.value_80, after.value_82};
    for (size_t i = 0; i < std::size(fields_before); ++i)
        EXPECT_EQ(fields_after[i], fields_before[i]) << "field " << i;
    EXPECT_EQ(std::string(*after.text_44, size_t(after.value_48)), "Button");
    // Entities are compared through their names, looked up in the reopened model, and not with the
    // index they had before.
    EXPECT_EQ(after.variable.index, entity_named("Population"));
    ASSERT_NE(after.condition, nullptr);
    const Condition *read = reinterpret_cast<const Condition *>(*after.condition);
    EXPECT_EQ(read->bytes_16[kConditionComparison], 2) << "below stays below";
    EXPECT_EQ(read->bytes_16[kConditionSatisfied], 0) << "no run has met it yet";
    EXPECT_EQ(read->bytes_16[kConditionShown], 0);
    EXPECT_EQ(condition_var_b(after.condition).index, entity_named("births"));
    g_commands.clear();
    // The button holds command 25, which would log "Run 3". An empty log means that the condition,
    // read back as unsatisfied, held the press.
    press(found);
    EXPECT_TRUE(g_commands.empty()) << "the read condition gates the button";
}

// --- The message box ---

TEST(Condition_Box, EachSideOfTheButtonAndOthersBelow)
{
    // Rectangles are written top, left, bottom, right. The centre of this one is 130 across and
    // 110 down, the point the boxes are centred on.
    const Rect button{100, 100, 120, 160}; // 60 wide, 20 high
    struct Case {
        SInt16 side;
        Rect box;
    };
    // The box is 130 wide and 110 high and keeps 3 away from the button. Above: bottom 100 - 3 =
    // 97, top 97 - 110 = -13, and across 130 - 65 = 65 to 195. To the left: right 97, left -33,
    // and down 55 to 165. Negative edges are kept as they are, and the unknown sides 0 and 9 fall
    // back to below.
    const Case cases[] = {
        {kAboveButton, {-13, 65, 97, 195}},  {kBelowButton, {123, 65, 233, 195}},
        {kLeftOfButton, {55, -33, 165, 97}}, {kRightOfButton, {55, 163, 165, 293}},
        {0, {123, 65, 233, 195}},            {9, {123, 65, 233, 195}},
    };
    for (const Case &c : cases) {
        const Rect r = condition_box_rect(button, 130, 110, c.side);
        EXPECT_TRUE(r.top == c.box.top && r.left == c.box.left && r.bottom == c.box.bottom && r.right == c.box.right)
            << "side " << c.side << ": " << r.top << "," << r.left << "," << r.bottom << "," << r.right;
    }
}

} // namespace

namespace {

// Gives a button a text to show, with a length that leaves out the closing zero. The function
// returns nothing because the `ASSERT` inside it needs that, and a failure there ends this helper
// but not the test calling it.
void give_information(Button_Type &b)
{
    const char text[] = "Births add to the population.";
    Handle h = NewHandle(Size(sizeof text));
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, text, sizeof text);
    b.value_0 = kActInformation;
    b.text_56 = h;
    b.text_56_length = SInt16(sizeof text - 1);
}

} // namespace

// The information a button shows goes away when the user goes to a place, even one in the same
// layer, and when the user switches layer.
TEST_F(Button_Actions, GoingToAPlaceOrSwitchingLayerEndsTheButtonsInformationWindow)
{
    const SInt16 b = add_button(200, 600);
    give_information(button(b));
    // The place comes first and the layer switch second, because the switch leaves the layer that
    // the first pass relies on.
    for (const bool layer_switch : {false, true}) {
        show_info_window(b);
        run_loop_until_idle();
        ASSERT_EQ(info_window_button(), b);
        if (layer_switch) {
            layer_switch_action(kSwitchUp);
        } else {
            // Captures the spot the test is already at, so going there changes neither layer nor
            // view; the window has to close all the same. The capture stays the test's own after
            // the visit, and it is disposed of here.
            Handle here = svc_play_where_capture(false);
            ASSERT_NE(here, nullptr);
            svc_play_where_goto(here);
            svc_play_where_dispose(here);
        }
        run_loop_until_idle();
        // -1 means that no button has an information window open.
        EXPECT_EQ(info_window_button(), -1) << (layer_switch ? "layer switch" : "a place");
    }
}

namespace {

// --- The movie window ---

class Movie_Button : public Button_Actions {
protected:
    std::filesystem::path clip;

    // A movie button made in its dialog, its movie a 40 x 30 MPEG-4 file chosen in the Open dialog.
    SInt16 movie_button()
    {
        const std::filesystem::path clips = folder / "clips";
        std::filesystem::create_directories(clips);
        clip = clips / "clip.mp4";
        Movie_Spec spec;
        spec.width = 40;
        spec.height = 30;
        // 600 frames of one colour. The tests need a movie that is still running after their
        // clicks have gone through the loop; a very short one could end by itself and look like a
        // stop.
        spec.frame_colours.assign(600, 0x3070C0);
        // Expectations are used here and not assertions, because an assertion returns without a
        // value and this method returns the button's index.
        EXPECT_EQ(write_colour_movie(clip.string(), spec), noErr);
        // The Open dialog is pointed at a folder that holds just this clip, so its first row is
        // sure to be the movie.
        set_standard_file_folder(clips.string());
        const SInt16 b = add_button(200, 600);
        script_dialog_click(kBtnMovie);
        script_dialog_click(kBtnMovieFile);
        script_open_first_row();
        script_dialog_click(kBtnOK);
        double_click(b);
        EXPECT_EQ(dialog_script_left(), 0u);
        EXPECT_EQ(button(b).value_0, kActMovie);
        EXPECT_NE(button(b).media, nullptr) << "the Open dialog listed the MPEG-4 file";
        return b;
    }
};

// A movie chosen from an MPEG-4 file plays at its own size in the middle of its window; a click on
// the movie goes on playing it, a click beside it stops it and closes the window.
TEST_F(Movie_Button, AClickBesideAPlayingMovieStopsItAndAClickOnItDoesNot)
{
    const SInt16 b = movie_button();
    ASSERT_NE(button(b).media, nullptr);
    press(b);
    ASSERT_TRUE(button_movie_playing());
    // The movie's window is in front once it plays, and the clicks below are placed relative to
    // its own port.
    WindowPtr movie_window = FrontWindow();
    const Rect port = movie_window->portRect;
    const Point middle = centre(port);
    through_loop([&] { post_click(window_point(movie_window, middle)); });
    EXPECT_TRUE(button_movie_playing()) << "a click on the movie";
    // Five pixels in from the top left corner is inside the window but clear of the 40 by 30 movie
    // in its middle.
    through_loop([&] { post_click(window_point(movie_window, Point{SInt16(port.top + 5), SInt16(port.left + 5)})); });
    EXPECT_FALSE(button_movie_playing()) << "a click beside the movie";
}

// A start-up show, even one without pages, first closes the window of a movie a button plays.
TEST_F(Movie_Button, AStartupShowClosesAButtonsMovieWindow)
{
    const SInt16 b = movie_button();
    press(b);
    ASSERT_TRUE(button_movie_playing());
    // A cleared record is a show without pages, so nothing is played and the closing of the movie
    // is the one effect left to see.
    Handle empty = NewHandleClear(Size(sizeof(Startup)));
    play_startup_show(empty);
    EXPECT_FALSE(button_movie_playing());
    dispose_startup(empty);
}

// A movie file gone when its document is opened is told once, in the missing file dialog; the
// button kept with it then says nothing more when it is pressed.
TEST_F(Movie_Button, AMovieMissingAtTheOpenIsToldOnce)
{
    const SInt16 b = movie_button();
    ASSERT_NE(button(b).media, nullptr);
    save_and_close();
    // The file is removed after the save and before the reopen. The button therefore had a good
    // movie when it was stored, and the file is found missing during the opening.
    std::filesystem::remove(clip);

    std::vector<std::string> asked;
    // Queued ahead of the click, so the title is read while the dialog is still up.
    script_dialog_check([&](DialogPtr d) {
        Str255 title;
        GetWTitle(d, title);
        asked.emplace_back(reinterpret_cast<const char *>(title + 1), title[0]);
    });
    script_dialog_click(kKeepMissingOnce);
    alerts.clear();
    open_again();
    EXPECT_EQ(asked, std::vector<std::string>{"Missing file"});
    SInt16 kept = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'N')
            kept = i;
    ASSERT_GE(kept, 0);
    press(kept);
    // Pressed a second time to show that the silence lasts, not just that the first press was
    // quiet.
    press(kept);
    EXPECT_TRUE(alerts.empty()) << (alerts.empty() ? "" : alerts.front().text);
    EXPECT_FALSE(button_movie_playing());
}

} // namespace
