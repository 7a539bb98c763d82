// What the links ask of the tables and the definition dialogs.
#include "shell/links/link_hooks.h"

#include "engine/compiler/compiler.h"
#include "shell/documents/open_document.h"
#include "store/model/entity.h"

#include <cstring>

namespace {

// Passes the links' questions and deliveries to the tables and the definition dialogs through two
// shared records of function pointers. Both records start empty and are filled through the
// accessors. Table queries pass through link_table_exists and test their own hook, falling back to
// empty text, page 1 of 1, 0 columns or false. Definition deliveries prefer the dialogs; only an
// equation can do without them, by being compiled here.
Link_Table_Hooks g_tables;
Link_Definition_Hooks g_definitions;

} // namespace

Link_Table_Hooks &link_table_hooks() { return g_tables; }
Link_Definition_Hooks &link_definition_hooks() { return g_definitions; }

void reset_link_hooks()
{
    g_tables = Link_Table_Hooks{};
    g_definitions = Link_Definition_Hooks{};
}

bool link_table_exists(Handle table) { return table && g_tables.table_exists && g_tables.table_exists(table); }

std::string link_table_pad_name(Handle table)
{
    char name[256] = "";
    if (link_table_exists(table) && g_tables.pad_name)
        g_tables.pad_name(table, name, sizeof name);
    // Ends the text even if the hook filled all 256 bytes.
    name[sizeof name - 1] = 0;
    return name;
}

void link_table_page(Handle table, SInt16 *number, SInt16 *count)
{
    *number = 1;
    *count = 1;
    if (link_table_exists(table) && g_tables.page)
        g_tables.page(table, number, count);
}

SInt16 link_table_column_count(Handle table)
{
    // A negative count becomes 0, so callers can size column sets from it.
    SInt16 n = link_table_exists(table) && g_tables.column_count ? g_tables.column_count(table) : 0;
    return n > 0 ? n : 0;
}

bool link_table_column_chosen(Handle table, SInt16 column)
{
    return link_table_exists(table) && g_tables.column_chosen && g_tables.column_chosen(table, column);
}

bool link_table_shows_time(Handle table)
{
    return link_table_exists(table) && g_tables.shows_time && g_tables.shows_time(table);
}

std::string link_table_text(Handle table, const SET *columns)
{
    if (!link_table_exists(table) || !g_tables.table_text)
        return std::string();
    return g_tables.table_text(table, columns);
}

bool deliver_linked_equation(SInt16 variable, const char *text)
{
    if (!text)
        return false;
    // Once installed, the hook's answer is final: a refusal does not fall through to the compiler
    // below.
    if (g_definitions.set_equation_from_text)
        return g_definitions.set_equation_from_text(variable, text);
    // 2000 characters pass, 2001 are refused.
    if (!entity_index_valid(variable) || std::strlen(text) > kMaxLinkedEquation)
        return false;
    // Compiling comes first, so a refused text never marks the variable defined.
    if (!compile_equation(text, variable, nullptr, -1))
        return false;
    (*entity_at(variable))->defined = 1;
    if (document_is_open())
        set_document_change_state(2);
    return true;
}

bool set_graph_points_from_link(SInt16 variable, const char *text)
{
    if (!text)
        return false;
    // Both dialog hooks must be set before the dialog is chosen; the points then go to its list,
    // not to the variable.
    if (g_definitions.graph_dialog_shows && g_definitions.fill_graph_dialog_from_text &&
        g_definitions.graph_dialog_shows(variable))
        return g_definitions.fill_graph_dialog_from_text(text);
    return g_definitions.set_graph_points_from_text && g_definitions.set_graph_points_from_text(variable, text);
}
