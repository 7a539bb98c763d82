// The dialog utilities on real dialogs: the standard keys, clusters of check boxes and radio
// buttons, text items switched between editable and static, and item lists appended and removed.
#include "tests/shell/shell_session.h"

#include "shell/windows/dialog_utilities.h"
#include "toolbox/events/keys.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/time.h"

namespace {

constexpr SInt16 kDialog = 30100; // OK, Cancel, title 3, radios 4 and 5, check box 6, edit 7, text 8
constexpr SInt16 kAppended = 30101;
constexpr SInt16 kLonger = 30102;

const SInt16 kMethods[] = {kRadioCluster, 4, 5, 0, 3};
const SInt16 kShowUnits[] = {kCheckBoxCluster, 6, 0, 8};
const Cluster_List kTable[] = {kMethods, kShowUnits, nullptr};

class Dialog_Utilities : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        dialog = GetNewDialog(kDialog, nullptr, in_front_of_all());
        ASSERT_NE(dialog, nullptr);
        set_radio_cluster_table(kTable);
    }
    void TearDown() override
    {
        reset_radio_cluster_table();
        DisposeDialog(dialog);
        Shell_Session::TearDown();
    }
    SInt16 type_of(SInt16 item)
    {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(dialog, item, &type, &h, &box);
        return type;
    }
    ControlHandle control(SInt16 item)
    {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(dialog, item, &type, &h, &box);
        return reinterpret_cast<ControlHandle>(h);
    }
    SInt16 edit_field() const { return SInt16(reinterpret_cast<DialogPeek>(dialog)->editField + 1); }
    DialogPtr dialog = nullptr;
};

EventRecord key_event(EventKind what, UInt8 ch, UInt8 key, UInt16 modifiers)
{
    EventRecord e{};
    e.what = what;
    e.message = (UInt32(key) << 8) | ch;
    e.modifiers = modifiers;
    return e;
}

TEST_F(Dialog_Utilities, TheStandardKeysAnswerTheirItemsAndFlashOnlyControls)
{
    struct Case {
        const char *what;
        EventRecord event;
        bool answered;
        SInt16 item;
    };
    const Case cases[] = {
        {"Enter", key_event(keyDown, kEnterCharCode, kEnterKeyCode, 0), true, 1},
        {"command-Return", key_event(keyDown, kReturnCharCode, kReturnKeyCode, cmdKey), true, 1},
        {"Escape", key_event(keyDown, kEscapeCharCode, kEscapeKeyCode, 0), true, 2},
        {"command-period", key_event(keyDown, '.', 0x2F, cmdKey), true, 2},
        {"plain Return", key_event(keyDown, kReturnCharCode, kReturnKeyCode, 0), false, 0},
        {"shift-Enter", key_event(keyDown, kEnterCharCode, kEnterKeyCode, shiftKey), false, 0},
        {"an auto-repeated Enter", key_event(autoKey, kEnterCharCode, kEnterKeyCode, 0), false, 0},
        {"command-shift-period", key_event(keyDown, '.', 0x2F, cmdKey | shiftKey), false, 0},
        {"a letter", key_event(keyDown, 'a', 0x00, 0), false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EventRecord e = c.event;
        SInt16 item = 0;
        const UInt32 before = TickCount();
        EXPECT_EQ(standard_dialog_filter(dialog, &e, &item), c.answered);
        EXPECT_EQ(item, c.item);
        EXPECT_EQ(TickCount() - before, c.answered ? 9u : 0u); // the button shows pressed for 9 ticks
    }

    // A dialog whose first two items are texts: the key still answers, without a flash.
    Item_List_Data list;
    add_item_data(&list, Rect{10, 10, 30, 100}, statText | itemDisable, "One");
    add_item_data(&list, Rect{40, 10, 60, 100}, statText | itemDisable, "Two");
    Rect bounds{100, 100, 200, 300};
    DialogPtr texts = NewDialog(nullptr, &bounds, nullptr, true, dBoxProc, in_front_of_all(), false, 0,
                                item_list_handle(list));
    ASSERT_NE(texts, nullptr);
    EventRecord escape = key_event(keyDown, kEscapeCharCode, kEscapeKeyCode, 0);
    SInt16 item = 0;
    const UInt32 before = TickCount();
    EXPECT_TRUE(standard_dialog_filter(texts, &escape, &item));
    EXPECT_EQ(item, 2);
    EXPECT_EQ(TickCount(), before);
    DisposeDialog(texts);
}

TEST_F(Dialog_Utilities, ClustersToggleAndKeepTheirValuesThroughDisabling)
{
    // A check box toggles; a radio group keeps exactly one on.
    EXPECT_TRUE(set_radio_cluster(dialog, 6));
    EXPECT_EQ(get_item_control_value(dialog, 6), 1);
    EXPECT_TRUE(set_radio_cluster(dialog, 6));
    EXPECT_EQ(get_item_control_value(dialog, 6), 0);
    EXPECT_TRUE(set_radio_cluster(dialog, 4));
    EXPECT_TRUE(set_radio_cluster(dialog, 5));
    EXPECT_EQ(get_item_control_value(dialog, 4), 0);
    EXPECT_EQ(get_item_control_value(dialog, 5), 1);
    EXPECT_EQ(radio_cluster_choice(dialog, kMethods), 5);
    EXPECT_FALSE(set_radio_cluster(dialog, 7)); // in no cluster
    SetCtlMax(control(5), 2);
    set_item_control_value(dialog, 5, 2);
    EXPECT_EQ(radio_cluster_choice(dialog, kMethods), -5); // mixed
    EXPECT_EQ(radio_cluster_choice(dialog, kShowUnits), 0); // not a radio group
    select_radio_in_cluster(dialog, kMethods, 4);
    EXPECT_EQ(radio_cluster_value(dialog, kMethods, true), 4);

    // Disabled, the group shows off and dimmed; enabled again it has its values back.
    disable_radio_cluster(dialog, kMethods);
    EXPECT_EQ(get_item_control_value(dialog, 4), 0);
    EXPECT_EQ((*control(4))->contrlHilite, 255);
    EXPECT_EQ((*control(5))->contrlHilite, 255);
    disable_radio_cluster(dialog, kMethods); // already disabled: nothing changes
    enable_radio_cluster(dialog, kMethods, true);
    EXPECT_EQ(get_item_control_value(dialog, 4), 1);
    EXPECT_EQ(get_item_control_value(dialog, 5), 0);
    EXPECT_EQ((*control(4))->contrlHilite, 0);
    radio_cluster_value(dialog, kMethods, false);
    EXPECT_EQ(radio_cluster_choice(dialog, kMethods), 0);

    // The cluster filter dims the title of a disabled cluster as the dialog updates.
    disable_radio_cluster(dialog, kMethods);
    InvalRect(&dialog->portRect);
    EventRecord update{};
    update.what = updateEvt;
    update.message = window_message(dialog);
    SInt16 item = -1;
    EXPECT_TRUE(cluster_filter_proc(dialog, &update, &item));
    EXPECT_EQ(item, 0);
    EventRecord enter = key_event(keyDown, kEnterCharCode, kEnterKeyCode, 0);
    EXPECT_TRUE(cluster_filter_proc(dialog, &enter, &item));
    EXPECT_EQ(item, 1);
}

TEST_F(Dialog_Utilities, TextItemsTurnStaticAndEditableKeepingTheirText)
{
    EXPECT_EQ(edit_field(), 7);
    make_item_static(dialog, 7);
    EXPECT_EQ(type_of(7), statText | itemDisable);
    EXPECT_EQ(edit_field(), 0);
    EXPECT_EQ(dialog_item_text(dialog, 7), "Population");
    make_item_editable(dialog, 7);
    EXPECT_EQ(type_of(7), editText);
    EXPECT_EQ(dialog_item_text(dialog, 7), "Population");
    SelIText(dialog, 7, 0, 32767);
    EXPECT_EQ(edit_field(), 7);
    // A disabled static text becomes editable too, with its text.
    make_item_editable(dialog, 8);
    EXPECT_EQ(type_of(8), editText);
    EXPECT_EQ(dialog_item_text(dialog, 8), "Appended items go below.");
    make_item_static(dialog, 6); // a check box is left alone
    EXPECT_EQ(type_of(6), ctrlItem | chkCtrl);
}

TEST_F(Dialog_Utilities, ItemListsAreAppendedAtTheirPlacesAndRemovedKeepingOne)
{
    const SInt16 count = CountDITL(dialog);
    // Methods that place to the right or below, or at an item that does not exist, add nothing.
    for (SInt16 method : {SInt16(1), SInt16(2), SInt16(-20)}) {
        append_ditl_items(dialog, kAppended, method);
        EXPECT_EQ(CountDITL(dialog), count) << "method " << method;
    }

    // Over the dialog, with a field already active: the field stays.
    append_ditl_items(dialog, kAppended, 0);
    EXPECT_EQ(CountDITL(dialog), count + 2);
    EXPECT_EQ(edit_field(), 7);
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(dialog, SInt16(count + 2), &type, &h, &box);
    EXPECT_EQ(box.left, 110);
    remove_ditl_items(dialog, kAppended);
    EXPECT_EQ(CountDITL(dialog), count);

    // At item 8's corner, with no field active: the appended field becomes the active one.
    make_item_static(dialog, 7);
    const Rect anchor = [&] {
        Rect r;
        GetDItem(dialog, 8, &type, &h, &r);
        return r;
    }();
    append_ditl_items(dialog, kAppended, -8);
    GetDItem(dialog, SInt16(count + 2), &type, &h, &box);
    EXPECT_EQ(box.top, anchor.top);
    EXPECT_EQ(box.left, anchor.left + 110);
    EXPECT_EQ(edit_field(), count + 2);
    make_item_editable(dialog, 7);
    // Removing the active field hands it to the last text field kept.
    remove_ditl_items(dialog, kAppended);
    EXPECT_EQ(CountDITL(dialog), count);
    EXPECT_EQ(edit_field(), 7);

    // A list longer than the dialog leaves its first item.
    remove_ditl_items(dialog, kLonger);
    EXPECT_EQ(CountDITL(dialog), 1);
    remove_ditl_items(dialog, kLonger);
    EXPECT_EQ(CountDITL(dialog), 1);
}

} // namespace
