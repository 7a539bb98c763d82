#include "output/define/define_start.h"

#include "dialogs/sensitivity/sensitivity_dialog.h"
#include "output/define/graph_define_dialog.h"
#include "output/define/variable_ranges_dialog.h"
#include "output/define/table_define_dialog.h"
#include "output/pads/pads.h"
#include "shell/program/neighbour_hooks.h"
#include "store/model/prefs.h"

namespace {

// The sensitivity dialog's "OK, then a graph (table)": a new page after the current one of the
// document's first pad of the kind, which is shown, and the page's define dialog.
void open_new_page(SInt16 kind, void (*edit)(Handle pad))
{
    Handle book = current_parts().book;
    const Pad_Page_Cursor cursor = first_pad_page(book, kind, false);
    Handle pad = pad_page_cursor_valid(book, cursor) ? pad_at_cursor(cursor) : nullptr;
    if (!pad)
        return;
    if (WindowPtr w = pad_own_window(pad); w && !pad_is_embedded(pad)) {
        ShowWindow(w);
        SelectWindow(w);
    }
    if (insert_pad_page(pad))
        edit(pad);
}

} // namespace

void install_define_dialogs()
{
    settings_dialog_hooks().variable_ranges_dialog = variable_ranges_dialog;
    sense_pad_hooks().open_new_graph_page = [] { open_new_page(kGraphPad, edit_graph_page); };
    sense_pad_hooks().open_new_table_page = [] { open_new_page(kTablePad, edit_table_page); };
    // A double click on a graph or table page, or a new pad placed, opens its define dialog.
    page_seams().edit_graph_page = edit_graph_page;
    page_seams().edit_table_page = edit_table_page;
}
