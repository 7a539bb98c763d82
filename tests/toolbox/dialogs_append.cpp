// Item lists appended to a dialog by each method: where the items land and how the dialog grows.
#include <gtest/gtest.h>

#include <string>

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/testing/test_driver.h"

namespace {

class AppendItems : public ::testing::Test {
protected:
    void SetUp() override { start_test_session(); }
    void TearDown() override { end_test_session(); }
};

// A dialog of 300 x 200 with a button, a label and a user item (the anchor of method -3).
DialogPtr base_dialog()
{
    Item_List_Data b;
    add_item_data(&b, Rect{160, 220, 180, 290}, ctrlItem | btnCtrl, "OK");
    add_item_data(&b, Rect{20, 20, 40, 200}, statText | itemDisable, "Settings");
    add_item_data(&b, Rect{60, 40, 100, 140}, userItem | itemDisable, "");
    Rect bounds{100, 100, 300, 400};
    return NewDialog(nullptr, &bounds, reinterpret_cast<ConstStringPtr>("\0"), true, dBoxProc, in_front_of_all(),
                     false, 0, item_list_handle(b));
}

std::string text_of(const Rect &r)
{
    return std::to_string(r.top) + " " + std::to_string(r.left) + " " + std::to_string(r.bottom) + " " +
           std::to_string(r.right);
}

Rect item_box(DialogPtr d, SInt16 item)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(d, item, &type, &h, &box);
    return box;
}

} // namespace

TEST_F(AppendItems, EachMethodPlacesTheItemsAndGrowsTheDialogToHoldThem)
{
    // The appended list: a button and an edit field.
    Item_List_Data more;
    add_item_data(&more, Rect{5, 10, 25, 80}, ctrlItem | btnCtrl, "More");
    add_item_data(&more, Rect{40, 10, 56, 120}, editText, "12");
    Handle ditl = item_list_handle(more);
    ASSERT_NE(ditl, nullptr);

    struct Case {
        SInt16 method;
        bool hide_anchor;
        const char *button, *field; // top left bottom right
        SInt16 width, height;       // the dialog's afterwards
    } cases[] = {
        {overlayDITL, false, "5 10 25 80", "40 10 56 120", 300, 200},
        {appendDITLRight, false, "5 310 25 380", "40 310 56 420", 420, 200},
        {appendDITLBottom, false, "205 10 225 80", "240 10 256 120", 300, 256},
        {-3, false, "65 50 85 120", "100 50 116 160", 300, 200},
        {-2, false, "25 30 45 100", "60 30 76 140", 300, 200},
        {-1, false, "165 230 185 300", "200 230 216 340", 340, 216},
        {-3, true, "65 50 85 120", "100 50 116 160", 300, 200}, // a hidden anchor keeps its place
        {-9, false, "5 10 25 80", "40 10 56 120", 300, 200},    // no item 9: as overlay
    };
    for (const Case &c : cases) {
        DialogPtr d = base_dialog();
        ASSERT_NE(d, nullptr);
        if (c.hide_anchor)
            HideDItem(d, 3);
        AppendDITL(d, ditl, c.method);
        std::string label = "method " + std::to_string(c.method) + (c.hide_anchor ? " (hidden anchor)" : "");
        ASSERT_EQ(CountDITL(d), 5) << label;
        EXPECT_EQ(text_of(item_box(d, 4)), c.button) << label;
        EXPECT_EQ(text_of(item_box(d, 5)), c.field) << label;
        EXPECT_EQ(d->portRect.right - d->portRect.left, c.width) << label;
        EXPECT_EQ(d->portRect.bottom - d->portRect.top, c.height) << label;
        // The button's control and the field's text record stand where their items do.
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, 4, &type, &h, &box);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(text_of((*reinterpret_cast<ControlHandle>(h))->contrlRect), c.button) << label;
        SelIText(d, 5, 0, 0);
        TEHandle te = reinterpret_cast<DialogPeek>(d)->textH;
        ASSERT_NE(te, nullptr) << label;
        EXPECT_EQ(text_of((*te)->viewRect), c.field) << label;
        // Removed again, the dialog has its own items only.
        ShortenDITL(d, 2);
        EXPECT_EQ(CountDITL(d), 3) << label;
        DisposeDialog(d);
    }
    // The caller's item list is left as it was.
    EXPECT_EQ(GetHandleSize(ditl), Size(more.bytes.size() + 2));
    DisposeHandle(ditl);
}

TEST_F(AppendItems, DamagedItemListsAppendNothing)
{
    DialogPtr d = base_dialog();
    ASSERT_NE(d, nullptr);
    Item_List_Data more;
    add_item_data(&more, Rect{5, 10, 25, 80}, ctrlItem | btnCtrl, "More");
    Handle ditl = item_list_handle(more);
    (*ditl)[1] = 3; // claims four items
    AppendDITL(d, ditl, appendDITLBottom);
    EXPECT_EQ(CountDITL(d), 3);
    EXPECT_EQ(d->portRect.bottom - d->portRect.top, 200);
    AppendDITL(d, nullptr, overlayDITL);
    EXPECT_EQ(CountDITL(d), 3);
    DisposeHandle(ditl);
    DisposeDialog(d);
}
