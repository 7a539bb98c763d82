// Annotations on the curves of a graph page: a mark at one time point of a curve, with an
// optional label drawn beside it and a longer note. They are added by dropping the curve icon on
// the plot, moved, relabelled by dragging, edited in their dialog and deleted with the delete
// tool; the annotation legend lists them, appended to the page's documentation or printed after
// the graph.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

#include <string>

// Dialog 171; the longest label and note kept.
enum : SInt16 {
    kAnnotationDialog = 171,
    kAnnotationOutline = 3,
    kAnnotationShowLabel = 4,
    kAnnotationLabel = 7,
    kAnnotationNote = 8,
};
constexpr SInt16 kAnnotationLabelLimit = 70, kAnnotationNoteLimit = 5000, kAnnotationLegendLimit = 4999;

// --- The list of a curve ---
// A new annotation at point `point` of curve `curve` with the defaults (label shown 20 pixels
// above the point, no texts), after any others at that point; nothing when memory fails.
void add_annotation(Handle page, SInt16 curve, SInt16 point);
// The annotation mark under a local point: its curve and point; false when none is there.
bool annotation_at_point(Handle page, Point local, SInt16 *curve, SInt16 *point);
// The delete tool on a locked page: the first annotation of the mark under the point goes.
bool delete_annotation(Handle page, Point local);
// A press on a mark held down moves the annotation along the curve; a press on a label drags the
// label. True when the press was taken.
bool drag_annotation(Handle page, Point local, UInt32 click_time);

// --- Drawing ---
// The marks and labels of one curve, into the current port; nothing when the labels do not fit.
void draw_curve_annotations(Handle page, SInt16 curve);
// The mark centred on a window point in inverting mode (the time cursor's mark).
void xor_annotation_mark(Point at);

// --- The dialog ---
// Dialog 171 on the first annotation of curve `curve` at point `point`; true when it changed.
bool edit_annotation(Handle page, SInt16 curve, SInt16 point);
// The dialog's filter: Enter and Escape, the label's characters, the clipboard keys.
Boolean curve_annotation_dlog_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item);

// --- The legend ---
// Rewrites the page's documentation: its own notes, then the legend of every annotation. True
// when the documentation was rewritten (false without a pad object or annotations).
bool update_annotation_legend(Handle page);
// The legend in its documentation and print forms (lines end with CR LF, and CR when printed).
std::string annotation_legend_text(Handle page);
std::string annotation_print_text(Handle page);
// The extra print pages the legend needs after the graph (0 without annotations); the legend's
// height in *total_height when given.
SInt16 legend_page_count(Handle page, SInt32 *total_height);
// Prints the next lines of the legend into the rectangle; `first` starts at its top. True when
// its last line has been printed.
bool print_legend_page(Handle page, const Rect &rect, bool first);
