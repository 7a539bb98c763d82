// Drawing the curves of a graph page from their plotted positions: connected segments on a time
// graph, one bar per curve on a bar graph, points and lines of pairs on a scatter graph. Each
// routine draws into the current port with the clip and pen the page drawing set, converting the
// stored positions to window pixels when the pad is embedded in a drawing.
#pragma once

#include "toolbox/quickdraw/port.h"

// --- Curves ---
// Curve n of a time or bar graph (nothing with fewer than two points).
void draw_curve(Handle page, SInt16 n);
// Every pair of a scatter graph, with markers and lines as the document's graph options say;
// sets and restores its own clip and pen.
void draw_scatter_curves(Handle page);
// The part of bar n between two plotted tops a (old) and b (new), in window coordinates: the
// band between them is filled or cleared so that the bar reaches from the zero line to b.
void draw_bar(Handle page, SInt16 n, SInt16 a, SInt16 b);

// --- Pieces ---
// The part of the segment inside the rectangle, drawn from its end nearer `from`; nothing (the
// pen stays) when none of it is inside.
void draw_clipped_segment(Point from, Point to, const Rect &r);
// A plus sign with arms one pixel long around (h, v).
void draw_plus_marker(SInt16 h, SInt16 v);

// --- Shared by the page drawing ---
// A stored position of the page's pad in window pixels.
Point graph_window_point(Handle page, Point p);
SInt16 graph_window_v(Handle page, SInt16 v);
// Clips the current port to the rectangle within the page's pad.
void clip_graph_rect(Handle page, const Rect &r);
// A picture is being recorded into the current port, and the program is not printing.
bool recording_graph_picture();
// Picture comments around each curve, so that a reader of the picture takes it as one polygon.
enum : SInt16 { kPolygonBeginComment = 160, kPolygonEndComment = 161 };
