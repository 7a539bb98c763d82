// The document lock as a user sets and meets it, in the running program on the population
// example: set on the preferences dialog's lock page, kept through saving and reopening, it lets
// no key, menu or click change the model layer; the layer keys leave the layer, which unlocks it.
#include "tests/interface/buttons/button_session.h"

#include "dialogs/prefs/global_prefs_dialog.h"
#include "dialogs/prefs/lock_page.h"
#include "shell/documents/open_document.h"
#include "shell/menus/menu_commands.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "story/play/document_lock.h"
#include "toolbox/events/keys.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"

#include <string>
#include <vector>

namespace {

class Locked_Document : public Button_Session {
protected:
    // Every object of the drawing shown: its kind and, for an entity, its name.
    static std::vector<std::string> objects()
    {
        std::vector<std::string> out;
        for (SInt16 i = 0; i < object_slot_end(); ++i) {
            if (!object_kind(i))
                continue;
            std::string line(1, char(object_kind(i)));
            const diagram_struct *o = object_record(i);
            if (o && entity_at(o->entity_index)) {
                const entity_struct *e = *entity_at(o->entity_index);
                if (e->name && *e->name)
                    line += " " + std::string(*e->name, size_t(e->name_length));
            }
            out.push_back(line);
        }
        return out;
    }
    // Whether a menu, or one of its items, can be chosen.
    static bool menu_on(SInt16 menu, SInt16 item = 0)
    {
        MenuHandle m = GetMenuHandle(menu);
        return m && ((*m)->enableFlags & 1) && (item == 0 || item_enabled(m, item));
    }
    void lock_in_the_preferences()
    {
        script_dialog_check([](DialogPtr) { EXPECT_TRUE(choose_prefs_page(kLockPage)); });
        script_dialog_click(kLockLocked);
        script_dialog_click(kPrefsOK);
        through_loop([] { post_menu_choice(kFileMenu, kPreferencesItem); });
        EXPECT_EQ(dialog_script_left(), 0u);
    }
    static Book_Prefs &book_prefs()
    {
        return **reinterpret_cast<Book_Prefs_Handle>(document_prefs(current_parts().book));
    }
};

TEST_F(Locked_Document, LockedInThePreferencesItReopensLockedAndRefusesEveryEdit)
{
    script_dialog_check([](DialogPtr) { EXPECT_TRUE(choose_prefs_page(kLockPage)); });
    script_dialog_click(kLockLocked);
    script_dialog_click(kLockLookOnly);
    script_dialog_click(kLockRowsFirst);
    script_dialog_click(kLockFirstSize + 2); // the third size, 781 x 503
    script_dialog_click(kPrefsOK);
    through_loop([] { post_menu_choice(kFileMenu, kPreferencesItem); });
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_TRUE(lock_forbids_any()) << "locked at once";
    EXPECT_EQ(document_change_state(), 2) << "a change to save";

    save_and_reopen();
    ASSERT_EQ(svc_view_mode(), 0);
    EXPECT_TRUE(pref_flag_12(current_parts().play));
    EXPECT_TRUE(lock_forbids_any()) << "locked after the reopen";
    EXPECT_EQ(book_prefs().permission_mask, 0u);
    EXPECT_TRUE(print_down_then_across(current_parts().book));
    EXPECT_FALSE(skip_startup_flag(current_parts().book));
    EXPECT_EQ(book_window_size_code(current_parts().book), 3);

    // What a user tries: open a stock, rename it, select all and clear, cut, paste, delete.
    const std::vector<std::string> before = objects();
    const SInt16 population = SInt16((*entity_at(entity_named("Population")))->object_index);
    const Rect face = object_rect_with_label(population);
    const Point stock = window_point(window, centre(face));
    bool opened = false;
    script_dialog_check([&](DialogPtr) { opened = true; });
    through_loop([&] { post_double_click(stock); });
    EXPECT_FALSE(opened) << "a double click opens no definition";
    clear_dialog_script();
    const Rect name = object_name_rect(population);
    through_loop([&] { post_click(window_point(window, centre(name))); });
    through_loop([] {
        post_typed_text("Renamed");
        post_key(13, shiftKey);
    });
    through_loop([] {
        post_key('a', cmdKey);
        post_menu_choice(kEditMenu, kClearItem);
        post_key('a', cmdKey);
        post_key('x', cmdKey);
        post_key('v', cmdKey);
        post_menu_choice(kEditMenu, kSelectAllItem);
        post_key_code(kForwardDeleteKeyCode);
    });
    EXPECT_EQ(objects(), before) << "the model layer is as it was";
    EXPECT_NE(document_change_state(), 2) << "nothing to save";

    // The layer key leaves the model layer, and leaving it unlocks the document.
    through_loop([] { post_key_code(kUpArrowKeyCode, cmdKey); });
    EXPECT_EQ(svc_view_mode(), 1);
    EXPECT_FALSE(pref_flag_12(current_parts().play));
    EXPECT_FALSE(lock_forbids_any());
    EXPECT_TRUE(menu_on(kEditMenu)) << "the menus the lock withheld come back";
    EXPECT_TRUE(menu_on(kFileMenu, kPreferencesItem));
}

// Locked while the process layer shows, the document reopens there with its menus, and the lock
// takes hold when the model layer comes.
TEST_F(Locked_Document, LockedInTheProcessLayerItHoldsOnlyOnceTheModelLayerShows)
{
    switch_layer(0);
    ASSERT_EQ(svc_view_mode(), 1);
    lock_in_the_preferences();
    EXPECT_FALSE(lock_forbids_any()) << "not in force outside the model layer";

    save_and_reopen();
    ASSERT_EQ(svc_view_mode(), 1);
    EXPECT_TRUE(pref_flag_12(current_parts().play));
    EXPECT_FALSE(lock_forbids_any());
    EXPECT_TRUE(menu_on(kEditMenu));
    EXPECT_TRUE(menu_on(kFileMenu, kPreferencesItem));

    switch_layer(1);
    ASSERT_EQ(svc_view_mode(), 0);
    EXPECT_TRUE(lock_forbids_any());
    EXPECT_FALSE(menu_on(kEditMenu));
    EXPECT_FALSE(menu_on(kFileMenu, kPreferencesItem));
}

} // namespace
