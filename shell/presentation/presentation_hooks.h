// What the presentation services (the button info window, transitions, protected buttons, pad
// and report printing) ask of the subsystems above the shell: the diagram's fitted text and its
// drawing port, the buttons' transition routines and info pictures, the storytelling's Acts,
// history, movies and link maps, and the pads' pages, legends and report pages. Each subsystem
// fills its entries when it starts; until then an entry is null and its call does nothing and
// answers the neutral value.
#pragma once

#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/windows/windows.h"

struct Print_Table; // shell/printing/pad_printing.h

struct Presentation_Support_Hooks {
    // --- The diagram ---
    void (*draw_fitted_text)(const char *text, SInt32 length, Rect r, SInt16 justification, SInt16 font,
                             Style face, SInt16 size, SInt16 widen_limit, SInt16 mode);
    // The port the diagram draws into in place of the drawing window; null gives the window back.
    void (*set_diagram_port)(GrafPtr port);
    // Before a page is drawn off-screen for a transition: the pads' scroll bars and the controls
    // of list input devices and text blocks are made inactive, so that the world shows them so.
    void (*deactivate_view_controls)(WindowPtr window);
    // After the transition has shown the page: the same controls active again.
    void (*reactivate_view_controls)(WindowPtr window);

    // --- Buttons ---
    // Transition routine `effect` (1 to 31): without a world its preparation, else the reveal of
    // the world's pixels over rect; answers whether it ran.
    bool (*transition_effect)(SInt16 effect, GWorldPtr world, const Rect *rect);
    void (*draw_info_picture)(Handle picture_tab, const Rect *rect); // as posters draw it

    // --- Storytelling and movies ---
    // The page (Panel or Scene) before or after the current one for a view kind (3 Panels, 4 and
    // 5 Scenes, 6 the sequence); null when none.
    void *(*adjacent_act_page)(SInt16 view_kind, bool next);
    // The current page's position among the pages of a view mode (as above) and their count;
    // false for another mode.
    bool (*act_page_position)(SInt16 view_kind, SInt32 *index, SInt32 *count);
    bool (*act_goto_first_scene)(); // shows the first Scene of the current Act; false without one
    void (*clear_back_history)();  // the remembered places emptied and disposed
    void (*stop_movie)(Handle movie);           // stopped and released
    void (*show_movie_in_window)(Handle movie, WindowPtr window); // put into the window and started
    void (*movie_controllers_event)(WindowPtr window, Point local);
    // The Act's link map of an entity: its entry for the object removed, or added.
    void (*remove_entity_object_link)(SInt16 entity, SInt16 object);
    void (*add_entity_object_link)(SInt16 entity, SInt16 object);

    // --- Pads ---
    void (*draw_pad_page)(SInt16 kind, Handle page);           // a graph or loop page, at its place
    void (*draw_table_page)(const Print_Table *table);         // from its first column and row
    SInt16 (*graph_legend_page_count)(Handle page);
    bool (*print_graph_legend)(Handle page, const Rect *rect, bool first); // answers done
    PicHandle (*sense_page_picture)(SInt16 index); // the paged picture window's page; null none
    SInt16 (*sense_page_count)();
    // The pages of the pad of a 'D' object marked for the report: `add` once a page, in page
    // order, with kind 2 (graph) or 3 (table).
    void (*report_pages)(SInt16 object, void (*add)(SInt16 kind, SInt16 page, void *context), void *context);
    void (*report_page_title)(SInt16 object, SInt16 page, Str255 title); // empty for none
    Rect (*report_pad_rect)(SInt16 object);                   // the pad's rectangle at 100 %
    void (*draw_report_graph)(SInt16 object, SInt16 page, const Rect *pad); // the page in the rect
    void (*print_report_table)(SInt16 object, SInt16 page);   // through the pad's table printing
};
Presentation_Support_Hooks &presentation_support_hooks();
void reset_presentation_support_hooks();
