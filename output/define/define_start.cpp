#include "output/define/define_start.h"

#include "dialogs/sensitivity/sensitivity_dialog.h"
#include "output/define/graph_define_dialog.h"
#include "output/define/range_specs_dialog.h"
#include "output/define/table_define_dialog.h"
#include "shell/program/neighbour_hooks.h"

void install_define_dialogs()
{
    settings_dialog_hooks().range_specs_dialog = range_specs_dialog;
    sense_pad_hooks().open_new_graph_page = open_new_graph_page;
    sense_pad_hooks().open_new_table_page = open_new_table_page;
}
