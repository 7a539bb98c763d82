// What the links to other programs ask of the subsystems above the shell: of the tables, a table
// page's pad name and page, its columns and its text; of the definition dialogs, setting a
// variable's equation or graphical-function points from a text that a partner sent. The tables and
// the dialogs fill these tables when they start; until then a table is never live and a variable's
// equation is set and compiled as if it had been typed, while graphical-function points wait for
// the dialogs.
#pragma once

#include "store/containers/bitset.h"
#include "toolbox/types.h"

#include <string>

// --- Tables ---
struct Link_Table_Hooks {
    bool (*table_exists)(Handle table);                     // a live table page of the document
    void (*pad_name)(Handle table, char *out, Size size);   // its pad's name (Mac Roman)
    void (*page)(Handle table, SInt16 *number, SInt16 *count); // its page, 1-based, of the pad's pages
    SInt16 (*column_count)(Handle table);                   // variable columns (time excluded)
    bool (*column_chosen)(Handle table, SInt16 column);     // 1-based
    bool (*shows_time)(Handle table);
    // The page as tab-separated text with carriage returns between rows (the table's text
    // output), of the columns in the set (-1 stands for the time column).
    std::string (*table_text)(Handle table, const SET *columns);
};
Link_Table_Hooks &link_table_hooks();

bool link_table_exists(Handle table); // false without the tables
std::string link_table_pad_name(Handle table);
void link_table_page(Handle table, SInt16 *number, SInt16 *count); // 1 of 1 without the tables
SInt16 link_table_column_count(Handle table);
bool link_table_column_chosen(Handle table, SInt16 column);
bool link_table_shows_time(Handle table);
std::string link_table_text(Handle table, const SET *columns); // empty without the tables

// --- Definitions ---
constexpr Size kMaxLinkedEquation = 2000; // characters a definition takes, as in its dialog

struct Link_Definition_Hooks {
    // Makes the text the variable's equation as if typed in its definition dialog (and shows it
    // there when that dialog is open); false when refused.
    bool (*set_equation_from_text)(SInt16 variable, const char *text);
    // Sets the variable's graphical-function points from the numbers of the text.
    bool (*set_graph_points_from_text)(SInt16 variable, const char *text);
    // The front window is the graphical-function dialog of the variable.
    bool (*graph_dialog_shows)(SInt16 variable);
    // Fills that dialog's point list from the text and redraws it.
    bool (*fill_graph_dialog_from_text)(const char *text);
};
Link_Definition_Hooks &link_definition_hooks();

// The variable's equation becomes the text. Without the dialogs: a live variable's equation is
// compiled from the text (at most kMaxLinkedEquation characters) and the document marked changed;
// a refused text leaves the variable as it was. False when nothing was set.
bool deliver_linked_equation(SInt16 variable, const char *text);
// The variable's graphical-function points from the text: the open dialog of that variable, else
// the variable itself. False without the dialogs.
bool set_graph_points_from_link(SInt16 variable, const char *text);

// Both tables back to empty (tests).
void reset_link_hooks();
