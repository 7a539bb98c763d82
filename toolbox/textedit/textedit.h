// TextEdit: editable text in one font, face and size, laid out in lines inside a destination
// rectangle (wrapped at words, or broken at returns only) and shown through a view rectangle of
// a port. An edit record holds the text, its line starts, the selection and the caret; keys,
// clicks, scrolling and the private TextEdit scrap change it. Drawing and measuring use the text
// calls of the record's port, so the layout matches what is drawn.
#pragma once

#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/types.h"

constexpr int kTEMaxLines = 16000; // a longer text keeps the rest in the last line
constexpr SInt16 kTEMaxLength = 32767;

// Justification
enum : SInt16 { teJustLeft = 0, teJustCenter = 1, teJustRight = -1, teForceLeft = -2 };
// Old names of the same values
enum : SInt16 { teFlushDefault = 0, teCenter = 1, teFlushRight = -1, teFlushLeft = -2 };

// Called again and again while the button is down in TEClick; false ends the click.
using TEClickLoopProcPtr = Boolean (*)();
// True when the character at offset is a word break (lines wrap after a break; double-clicks
// stop at one). Null: spaces, tabs and returns break, and words are letters, digits and '_', with a
// point or comma between two digits inside a number ("12.5", "3,000").
using WordBreakProcPtr = Boolean (*)(Ptr text, SInt16 offset);

using CharsHandle = Handle;

struct TERec {
    Rect destRect;       // lines are laid out in its width, from its top
    Rect viewRect;       // what is shown; drawing is clipped to it
    Rect selRect;        // the caret's rectangle, or the first line of a range
    SInt16 lineHeight;   // pixels from one line's top to the next
    SInt16 fontAscent;   // pixels from a line's top to its baseline
    Point selPoint;
    SInt16 selStart;     // selected range [selStart, selEnd); equal: the caret
    SInt16 selEnd;
    SInt16 active;       // nonzero: highlighted and blinking
    WordBreakProcPtr wordBreak;
    TEClickLoopProcPtr clickLoop;
    SInt32 clickTime;    // tick of the last click (for double-clicks)
    SInt16 clickLoc;     // offset of the last click
    SInt32 caretTime;    // tick when the caret last changed
    SInt16 caretState;   // nonzero: the caret is drawn now
    SInt16 just;
    SInt16 teLength;
    Handle hText;        // teLength Mac Roman bytes
    SInt16 crOnly;       // below 0: break at returns only; else wrap words
    Boolean wholeWords;  // wrapping never splits a word: one longer than the line runs past it
    SInt16 txFont;
    Style txFace;
    SInt16 txMode;
    SInt16 txSize;
    GrafPtr inPort;
    Boolean autoView;    // keep the selection in view after keys, clicks and pastes
    Boolean clickWords;  // the last click was a double-click: dragging extends by words
    SInt16 selAnchor;    // the end that stays while Shift and the arrows extend; -1 none
    SInt16 nLines;       // lines with text; a return at the end starts no counted line
    SInt16 lineStarts[kTEMaxLines + 1]; // lineStarts[nLines] == teLength
};
using TEPtr = TERec *;
using TEHandle = TERec **;

// Creating and freeing. The record takes the current port and its font, face and size; the
// line height and ascent come from the font's metrics.
TEHandle TENew(const Rect *destRect, const Rect *viewRect);
TEHandle TEStyleNew(const Rect *destRect, const Rect *viewRect); // one style for the whole text
void TEDispose(TEHandle te);

// Text
void TESetText(const void *text, long length, TEHandle te); // selection to the end; not drawn
CharsHandle TEGetText(TEHandle te);                          // the record's own handle
void TECalText(TEHandle te);                                 // lays out the lines again
void TESetJust(SInt16 just, TEHandle te);                    // not drawn until TEUpdate
void TESetWordBreak(WordBreakProcPtr proc, TEHandle te);
void TESetClickLoop(TEClickLoopProcPtr proc, TEHandle te);

// Drawing. TEUpdate draws the lines that meet the rectangle (local coordinates), clipped to
// the view, with the selection when active. TETextBox draws a text wrapped in a box after
// erasing it.
void TEUpdate(const Rect *rUpdate, TEHandle te);
void TETextBox(const void *text, long length, const Rect *box, SInt16 just);

// Activation and the caret
void TEActivate(TEHandle te);
void TEDeactivate(TEHandle te);
void TEIdle(TEHandle te); // blinks the caret every GetCaretTime() ticks

// Selection and editing
void TESetSelect(long selStart, long selEnd, TEHandle te);
// A click at pt (local): places the caret, extends the selection with extend, selects a word
// on a second click at the same place within GetDblTime() ticks, and follows the mouse while the
// button is down (StillDown, GetMouse), calling the click-loop procedure.
void TEClick(Point pt, Boolean extend, TEHandle te);
// A typed character: inserted in place of the selection; Backspace (8) and forward Delete (127)
// delete, the arrows (28 left, 29 right, 30 up, 31 down) move the caret, Home (1) and End (4)
// go to the start and end of the line.
void TEKey(SInt16 key, TEHandle te);
// TEKey with the event's modifiers: with Shift, the arrows, Home and End extend the selection
// from its anchor instead of moving the caret.
void te_key(SInt16 key, UInt16 modifiers, TEHandle te);
void TEDelete(TEHandle te);                              // the selection, not kept in the scrap
void TEInsert(const void *text, long length, TEHandle te); // before the selection, which moves along
void TECut(TEHandle te);
void TECopy(TEHandle te);
void TEPaste(TEHandle te);

// Scrolling
void TEScroll(SInt16 dh, SInt16 dv, TEHandle te);    // moves the text by (dh, dv) pixels
void TEPinScroll(SInt16 dh, SInt16 dv, TEHandle te); // the same, stopping at the text's ends
void TEAutoView(Boolean fAuto, TEHandle te);
void TESelView(TEHandle te); // scrolls the selection into view when automatic scrolling is on

// Geometry queries
SInt16 TEGetOffset(Point pt, TEHandle te);  // the offset nearest a point
Point TEGetPoint(SInt16 offset, TEHandle te); // the bottom-left of the character's cell
SInt32 TEGetHeight(SInt32 endLine, SInt32 startLine, TEHandle te); // lines counted from 1
SInt16 te_line_width(TEHandle te, SInt16 line); // pixels of a line (0 <= line < nLines)

// The TextEdit scrap. TEToScrap and TEFromScrap exchange it with the desk scrap through the
// procedures that the clipboard installs; without them they do nothing and answer noErr.
Handle TEScrapHandle();
long TEGetScrapLength();
void TESetScrapLength(long length);
OSErr TEFromScrap();
OSErr TEToScrap();
using TEScrapProc = OSErr (*)(Handle scrap);
void te_set_scrap_procs(TEScrapProc to_desk, TEScrapProc from_desk);

// The mouse as TEClick follows it: whether the button is still down, and where the mouse is in
// the current port's local coordinates. Null (the default) uses StillDown and GetMouse; tests
// script a drag with their own.
using TEStillDownProc = Boolean (*)();
using TEGetMouseProc = void (*)(Point *pt);
void te_set_mouse_source(TEStillDownProc still_down, TEGetMouseProc get_mouse);
