// The units dialogs on the population example (births = Population * birth_rate, deaths =
// Population / lifetime): the pop-up's first and last items, the report's verdicts, the unit
// editor's define and delete rules, and the user's own units kept through a restart.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/arrays_units/units_dialogs.h"
#include "engine/units/unit_algebra.h"
#include "engine/units/unit_menus.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/documents/open_document.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "store/containers/list.h"
#include "toolbox/lists/lists.h"
#include "toolbox/menus/menus.h"
#include "toolbox/events/keys.h"
#include "toolbox/testing/test_driver.h"

#include <gmock/gmock.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

class Units_Dialogs : public Shell_Session {
protected:
    std::string path;
    bool entered = false;

    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
        path = copy_example("population.qrm");
        open_example();
    }
    void open_example()
    {
        ASSERT_TRUE(start_with({path}));
        run_loop_until_idle();
        WindowPtr window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        enter_drawing_window(window);
        entered = true;
    }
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

    static void give_units(const char *entity, Unit_Handle unit)
    {
        (**entity_at(entity_named(entity))).units = reinterpret_cast<Handle>(unit);
    }
    static Unit_Handle unit_of_text(const char *text)
    {
        Unit_Handle u = new_unit_record(text, "");
        parse_unit_text(u);
        return intern_unit(u);
    }
    static std::string text(SInt16 item) { return dialog_string(kUnitStringList, item); }
};

TEST_F(Units_Dialogs, TheFirstPopupItemRemovesTheUnitsAndTheLastOpensTheEditor)
{
    const SInt16 rate = entity_named("birth_rate");
    Unit_Handle units = find_unit_by_name("year");
    ASSERT_NE(units, nullptr);
    // A click opens the pop-up over its first item; a second click there chooses it.
    script_dialog_check([](DialogPtr d) {
        const Rect r = dialog_item_rect(d, kUnitsPopup);
        const Point at = window_point(d, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
        post_click(at);
        post_click(at);
    });
    script_dialog_check([](DialogPtr d) { EXPECT_TRUE(item_shown(d, kUnitsCheck)); });
    script_dialog_click(1);
    EXPECT_TRUE(choose_units_dialog(rate, nullptr, &units));
    EXPECT_EQ(units, nullptr) << "OK returns no units";

    // The last item: the editor, where a unit typed and confirmed becomes the choice.
    MenuHandle menu = GetMenu(kUnitsPopupMenu);
    const SInt16 last = CountMItems(menu);
    DisposeMenu(menu);
    script_dialog_text(kEditorName, "widget");
    script_dialog_click(1);
    script_dialog_click(1); // "Define these fields as a new unit?"
    EXPECT_TRUE(apply_units_choice((long(kUnitsPopupMenu) << 16) | last, &units));
    ASSERT_NE(units, nullptr);
    EXPECT_STREQ(unit_shown_text(units), "widget");
    EXPECT_TRUE(unit_is_user_defined(units));

    // A submenu item chooses the unit it names.
    build_unit_menus();
    MenuHandle own = GetMenuHandle(kUserUnitsMenu);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(CountMItems(own), 1);
    Unit_Handle chosen = nullptr;
    EXPECT_TRUE(apply_units_choice((long(kUserUnitsMenu) << 16) | 1, &chosen));
    EXPECT_EQ(chosen, units);
    remove_unit_menus();
    EXPECT_EQ(GetMenuHandle(kUserUnitsMenu), nullptr);
}

TEST_F(Units_Dialogs, TheReportJudgesTheCandidateUnitsAgainstTheEquation)
{
    give_units("Population", find_unit_by_name("person"));
    give_units("lifetime", find_unit_by_name("year"));
    Unit_Handle per_year = unit_of_text("person/year");
    const SInt16 deaths = entity_named("deaths");
    const SInt16 rate = entity_named("birth_rate");
    struct Case {
        SInt16 entity;
        Unit_Handle units;
        std::string expected_start;
    } cases[] = {
        {deaths, per_year, text(kUnitsAgree)},
        {deaths, find_unit_by_name("person"), "The units person do not agree"},
        {deaths, nullptr, "The equation gives the units "},
        {rate, nullptr, text(kUnitsNoneDerived)},
    };
    for (const Case &c : cases)
        EXPECT_THAT(units_verdict(c.entity, c.units), ::testing::StartsWith(c.expected_start)) << c.expected_start;
    (**entity_at(deaths)).defined = 0;
    EXPECT_EQ(units_verdict(deaths, per_year), text(kUnitsUndefined));
    (**entity_at(deaths)).defined = 1;

    // A report only: no Cancel, no check button, the verdict shown at once; the text being
    // edited is judged and the variable gets its own back.
    give_units("deaths", per_year);
    script_dialog_check([](DialogPtr d) {
        EXPECT_FALSE(item_shown(d, 2));
        EXPECT_FALSE(item_shown(d, kUnitsCheck));
        EXPECT_THAT(item_text(d, kUnitsVerdict), ::testing::StartsWith("The units person/year do not agree"));
        EXPECT_THAT(item_text(d, kUnitsEquation), ::testing::EndsWith("= Population * lifetime"));
        DrawDialog(d);
        expect_window_image(d, "choose_units_report");
    });
    script_dialog_click(1);
    EXPECT_TRUE(choose_units_dialog(deaths, "Population * lifetime", nullptr));
    EXPECT_STREQ(*(**entity_at(deaths)).equation, "Population / lifetime");
    EXPECT_EQ((**entity_at(deaths)).defined, 1);
    EXPECT_EQ(units_verdict(deaths, per_year), text(kUnitsAgree));
}

TEST_F(Units_Dialogs, TheEditorDefinesAndDeletesByItsRules)
{
    Unit_Handle result = nullptr;
    // A definition typed with blanks is stored without them; the name is the unit's alias.
    script_dialog_text(kEditorName, "flowrate");
    script_dialog_text(kEditorDefinition, "person / day");
    script_dialog_click(kEditorDefine);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(item_text(d, kEditorName), ""); });
    // A name that another unit has already: refused, nothing added.
    script_dialog_text(kEditorName, "day");
    script_dialog_text(kEditorDefinition, "zorp");
    script_dialog_click(kEditorDefine);
    script_dialog_click(1); // the message
    script_dialog_click(2);
    EXPECT_FALSE(unit_editor_dialog(&result));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, text(kUnitNameTaken));
    Unit_Handle flowrate = find_unit_by_shown_text("flowrate");
    ASSERT_NE(flowrate, nullptr);
    EXPECT_STREQ(unit_display_text(flowrate), "person/day");
    EXPECT_TRUE(unit_is_user_defined(flowrate));

    // A unit of the user's in use is not deleted and the user is told; unused, it goes.
    give_units("birth_rate", flowrate);
    EXPECT_FALSE(delete_library_unit(flowrate));
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].text, "Couldn't delete the unit \"flowrate\" because it is in use in the model.");
    EXPECT_EQ(find_unit_by_shown_text("flowrate"), flowrate);
    give_units("birth_rate", nullptr);
    EXPECT_TRUE(delete_library_unit(flowrate));
    EXPECT_EQ(find_unit_by_shown_text("flowrate"), nullptr);
    // A library unit in use goes silently nowhere.
    give_units("lifetime", find_unit_by_name("year"));
    EXPECT_FALSE(delete_library_unit(find_unit_by_name("year")));
    EXPECT_EQ(alerts.size(), 2u);
}

// The row of the unit editor's list that shows the unit of this shown text; -1 when none.
SInt16 editor_row_of(const char *shown)
{
    SInt16 row = -1, at = 0;
    if (LIST *list = collect_unit_list()) {
        for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list), ++at) {
            Unit_Handle unit = nullptr;
            list_get(&unit, p, list);
            if (std::strcmp(unit_shown_text(unit), shown) == 0)
                row = at;
        }
        list_dispose(list);
    }
    return row;
}

Point editor_cell_point(DialogPtr d, SInt16 row)
{
    Rect cell{};
    EXPECT_TRUE(LRect(&cell, Cell{row, 0}, unit_editor_list())) << "row " << row << " shows";
    return window_point(d, Point{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 20)});
}

TEST_F(Units_Dialogs, TheEditorsListScrollsAndSelectsByTheMouseAndTheSelectedUnitIsDeleted)
{
    Unit_Handle result = nullptr;
    script_dialog_text(kEditorName, "zzwidget");
    script_dialog_click(kEditorDefine);
    // Presses on the scroll bar's page-down part bring the unit's row into view.
    script_dialog_check([](DialogPtr d) {
        ListHandle list = unit_editor_list();
        ASSERT_NE(list, nullptr);
        ASSERT_NE((**list).vScroll, nullptr);
        ASSERT_GE(editor_row_of("zzwidget"), (**list).visible.bottom) << "the new unit starts out of view";
        const Rect bar = (**(**list).vScroll).contrlRect;
        const Point page_down = window_point(d, Point{SInt16(bar.bottom - 20), SInt16((bar.left + bar.right) / 2)});
        for (int i = 0; i < 30; ++i) {
            post_mouse_down(page_down);
            post_mouse_up(page_down);
        }
    });
    // A click on the unit's row selects it.
    script_dialog_check([](DialogPtr d) {
        const SInt16 row = editor_row_of("zzwidget");
        ListHandle list = unit_editor_list();
        ASSERT_TRUE(row >= (**list).visible.top && row < (**list).visible.bottom) << "scrolled into view";
        const Point at = editor_cell_point(d, row);
        post_mouse_down(at);
        post_mouse_up(at);
    });
    script_dialog_check([](DialogPtr d) {
        Cell selected{0, 0};
        ASSERT_TRUE(LGetSelect(true, &selected, unit_editor_list()));
        EXPECT_EQ(selected.v, editor_row_of("zzwidget"));
        SInt16 type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(d, kEditorDelete, &type, &h, &box);
        ASSERT_NE(h, nullptr);
        EXPECT_NE((**reinterpret_cast<ControlHandle>(h)).contrlHilite, 255) << "Delete is live for the user's unit";
    });
    script_dialog_click(kEditorDelete);
    script_dialog_check([](DialogPtr) { EXPECT_EQ(editor_row_of("zzwidget"), -1); });
    script_dialog_click(2);
    unit_editor_dialog(&result);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(find_unit_by_shown_text("zzwidget"), nullptr);
}

// With a row selected, Down and Up move the selection a row at a time and keep it in view.
TEST_F(Units_Dialogs, TheArrowKeysMoveTheEditorsListSelection)
{
    Unit_Handle result = nullptr;
    static SInt16 last_shown = -1;
    script_dialog_check([](DialogPtr d) {
        ListHandle list = unit_editor_list();
        ASSERT_NE(list, nullptr);
        last_shown = SInt16((**list).visible.bottom - 1);
        const Point at = editor_cell_point(d, last_shown);
        post_mouse_down(at);
        post_mouse_up(at);
    });
    script_dialog_key_code(kDownArrowKeyCode);
    script_dialog_check([](DialogPtr) {
        Cell selected{0, 0};
        ListHandle list = unit_editor_list();
        ASSERT_TRUE(LGetSelect(true, &selected, list));
        EXPECT_EQ(selected.v, last_shown + 1) << "the next row";
        EXPECT_LT(selected.v, (**list).visible.bottom) << "scrolled into view";
    });
    script_dialog_key_code(kUpArrowKeyCode);
    script_dialog_key_code(kUpArrowKeyCode);
    script_dialog_check([](DialogPtr) {
        Cell selected{0, 0};
        ASSERT_TRUE(LGetSelect(true, &selected, unit_editor_list()));
        EXPECT_EQ(selected.v, last_shown - 1);
    });
    script_dialog_click(2);
    unit_editor_dialog(&result);
    EXPECT_EQ(dialog_script_left(), 0u);
}

TEST_F(Units_Dialogs, TheUsersOwnUnitsSurviveARestart)
{
    Unit_Handle result = nullptr;
    script_dialog_text(kEditorName, "widget");
    script_dialog_text(kEditorFurtherName, "gadget");
    script_dialog_click(kEditorDefine);
    script_dialog_click(1);
    EXPECT_TRUE(unit_editor_dialog(&result));
    std::ifstream in(folder / "settings.ini");
    const std::string settings((std::istreambuf_iterator<char>(in)), {});
    EXPECT_THAT(settings, ::testing::HasSubstr("widget####widget##%ALIAS%##gadget##%END%"));

    leave_drawing_window();
    entered = false;
    shut_down();
    shut = false;
    started = false;
    open_example();
    Unit_Handle widget = find_unit_by_name("widget");
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(unit_is_user_defined(widget));
}

} // namespace

namespace {

TEST_F(Units_Dialogs, AnEmptyFurtherNameRemovesOnlyTheUsersUnusedFurtherNames)
{
    Unit_Handle result = nullptr;
    script_dialog_text(kEditorName, "widget");
    script_dialog_text(kEditorFurtherName, "gadget");
    script_dialog_click(kEditorDefine);
    script_dialog_text(kEditorName, "widget");
    script_dialog_text(kEditorFurtherName, "doohickey");
    script_dialog_click(kEditorDefine);
    script_dialog_click(2);
    unit_editor_dialog(&result);
    ASSERT_NE(find_unit_by_name("gadget"), nullptr);
    give_units("lifetime", find_unit_by_name("gadget"));
    // Defined again without a further name: "doohickey" goes, "gadget" is in use and stays, and
    // the library's own further names ("s" of second) are never touched.
    script_dialog_text(kEditorName, "widget");
    script_dialog_click(kEditorDefine);
    script_dialog_text(kEditorName, "second");
    script_dialog_click(kEditorDefine);
    script_dialog_click(2);
    unit_editor_dialog(&result);
    EXPECT_EQ(find_unit_by_name("doohickey"), nullptr);
    EXPECT_NE(find_unit_by_name("gadget"), nullptr);
    EXPECT_NE(find_unit_by_name("s"), nullptr);
    EXPECT_NE(find_unit_by_name("widget"), nullptr);
}

} // namespace

namespace {

std::vector<std::string> menu_items(SInt16 id)
{
    std::vector<std::string> out;
    MenuHandle m = GetMenuHandle(id);
    for (SInt16 i = 1; m && i <= CountMItems(m); ++i) {
        Str255 text{};
        GetItem(m, i, text);
        out.emplace_back(reinterpret_cast<const char *>(text + 1), text[0]);
    }
    return out;
}

std::string menu_title_of(SInt16 id)
{
    MenuHandle m = GetMenuHandle(id);
    return m ? std::string(reinterpret_cast<const char *>((*m)->menuData + 1), (*m)->menuData[0]) : "";
}

} // namespace

// The menus in the menu list: the five categories under their own menus, the units in use in
// the model, and the user's own units, built again when a unit is deleted while they are up.
TEST_F(Units_Dialogs, TheUnitMenusListTheCategoriesAndTheUnitsInUse)
{
    give_units("birth_rate", unit_of_text("1/year"));
    give_units("lifetime", find_unit_by_name("year"));
    Unit_Handle own = unit_of_text("widget");
    set_unit_user_defined(own, true);
    // Case is ignored in the order as the registry ignores it, accented capitals too (Mac Roman
    // E acute, capital then small).
    for (const char *text : {"\x83zz", "\x8e" "aa"})
        set_unit_user_defined(unit_of_text(text), true);
    build_unit_menus();
    const std::vector<SInt16> ids = unit_category_menus();
    ASSERT_EQ(ids.size(), 5u);
    std::map<std::string, SInt16> by_title;
    for (SInt16 id : ids) {
        by_title[menu_title_of(id)] = id;
        EXPECT_FALSE(menu_items(id).empty()) << menu_title_of(id);
    }
    EXPECT_THAT(by_title, ::testing::ElementsAre(::testing::Key("Length"), ::testing::Key("Mass"),
                                                 ::testing::Key("Money"), ::testing::Key("People"),
                                                 ::testing::Key("Time")));
    EXPECT_THAT(menu_items(by_title["Time"]), ::testing::Contains("second"));
    EXPECT_THAT(menu_items(by_title["People"]), ::testing::Contains("person"));
    EXPECT_THAT(menu_items(by_title["People"]), ::testing::Not(::testing::Contains("people"))) << "synonyms are not listed";
    EXPECT_THAT(menu_items(kUnitsInUseMenu), ::testing::ElementsAre("1/year", "year"));
    EXPECT_THAT(menu_items(kUserUnitsMenu), ::testing::ElementsAre("widget", "\x8e" "aa", "\x83zz"));

    // Deleted while the menus are up: no menu offers it any longer.
    EXPECT_TRUE(delete_library_unit(own));
    EXPECT_THAT(menu_items(kUserUnitsMenu), ::testing::ElementsAre("\x8e" "aa", "\x83zz"));
    EXPECT_EQ(menu_title_of(by_title["Time"]), "Time") << "the categories are built again with them";
    remove_unit_menus();
    for (SInt16 id : {by_title["Time"], SInt16(kUnitsInUseMenu), SInt16(kUserUnitsMenu)})
        EXPECT_EQ(GetMenuHandle(id), nullptr);
}
