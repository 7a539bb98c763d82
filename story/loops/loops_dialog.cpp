/*
 * Runs the modal dialog that edits the pages of a loop pad. The user chooses stocks, the first of
 * which becomes the start; the loops through it are listed, and the loop picked there is written
 * to the page. Everything in progress lives in the single state g: load_loop_page fills it from a
 * page, the list handlers change it, and apply_loops_dialog writes it back before the dialog
 * closes with OK or turns to another page. The lists hold no text of their own, since their draw
 * routines read the vectors in g, so a vector is changed before its list's rows are.
 */
#include "story/loops/loops_dialog.h"

#include "diagram/drawing/number_text.h"
#include "diagram/tools/tools.h"
#include "dialogs/arrays_units/element_chooser.h"
#include "dialogs/kit/code_icons.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/list_cells.h"
#include "dialogs/listing/entity_index.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_records.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "story/loops/loop_pages.h"
#include "story/loops/loop_search.h"
#include "toolbox/controls/controls.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/keys.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/lists/lists.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace {

// kScrollBar is taken off the width of a list item to leave room for the scroll bar, and added
// back wherever the whole list is redrawn or tested for a click.
constexpr SInt16 kRowHeight = 18, kScrollBar = 16;
constexpr SInt16 kPageStrings = 1006, kUntitledPage = 40, kNoNextPage = 5;
constexpr SInt16 kNextIcon = 10034, kPrevIcon = 10038;

// One row of the loop list. The number counts the listed loops and not the whole set, so it is the
// row plus 1.
struct Loop_Entry {
    SInt16 start;
    SInt16 number; // counted from 1
    LIST *loop;    // owned by the loop set
};

// The loop pointers in entries and chosen_loop are borrowed from loop_set and must be dropped
// before that set is freed. While chosen holds variables, start is normally one of them.
// page_loop_row is the row of the loop stored in the page and shown_row the row whose path is on
// show, -1 for none.
struct Loops_State {
    DialogPtr dialog = nullptr;
    Handle pad = nullptr;
    Handle page = nullptr; // null: a page still to be made after the current one
    Simulation_Handle model = nullptr;
    SInt16 start = -1;
    std::vector<SInt16> chosen;
    LIST *loop_set = nullptr;
    bool declined = false; // the user declined the search of a large component
    std::vector<Loop_Entry> entries;
    LIST *chosen_loop = nullptr;
    SInt16 page_loop_row = -1;
    SInt16 shown_row = -1;
    std::vector<SInt16> stocks;
    std::vector<SInt16> path;
    ListHandle loops = nullptr, path_list = nullptr, stock_list = nullptr, chosen_list = nullptr;
};
Loops_State g;

ControlHandle control(SInt16 item)
{
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box{};
    GetDItem(g.dialog, item, &type, &h, &box);
    return reinterpret_cast<ControlHandle>(h);
}

void set_value(SInt16 item, SInt16 value)
{
    if (ControlHandle c = control(item))
        SetCtlValue(c, value);
}

SInt16 value_of(SInt16 item)
{
    ControlHandle c = control(item);
    return c ? GetCtlValue(c) : SInt16(0);
}

void enable(SInt16 item, bool on) { enable_item_control(g.dialog, item, on); }

bool enabled(SInt16 item)
{
    // A highlight of 255 is the Control Manager's value for an inactive control.
    ControlHandle c = control(item);
    return c && (*c)->contrlHilite != 255;
}

// The rows are gathered before anything is done with them, so the caller may change the selection
// while going through the result. LGetSelect finds the next selected cell from c on, and LNextCell
// steps past it and ends the loop after the last row.
std::vector<SInt16> selected_rows(ListHandle list)
{
    std::vector<SInt16> rows;
    Cell c{0, 0};
    while (list && LGetSelect(true, &c, list)) {
        rows.push_back(c.v);
        if (!LNextCell(false, true, &c, list))
            break;
    }
    return rows;
}

SInt16 first_selected(ListHandle list)
{
    const std::vector<SInt16> rows = selected_rows(list);
    return rows.empty() ? SInt16(-1) : rows.front();
}

void deselect_all(ListHandle list)
{
    for (SInt16 row : selected_rows(list))
        LSetSelect(false, Cell{row, 0}, list);
}

// The bounds start at row 0, so the bottom is the number of rows.
SInt16 row_count(ListHandle list) { return list ? (*list)->dataBounds.bottom : SInt16(0); }

void set_rows(ListHandle list, SInt16 rows)
{
    if (!list)
        return;
    // A count of 0 deletes every row, and the selection goes with them. The new rows are blank and
    // unselected; what they show comes from the vectors in g at drawing time.
    LDelRow(0, 0, list);
    if (rows > 0)
        LAddRow(rows, 0, list);
}

// Null for a row outside the entries. The pointer holds only until the entries change.
Loop_Entry *entry_of_row(SInt16 row) { return row >= 0 && row < SInt16(g.entries.size()) ? &g.entries[size_t(row)] : nullptr; }

bool chosen_has(SInt16 entity) { return std::find(g.chosen.begin(), g.chosen.end(), entity) != g.chosen.end(); }

// A stock already chosen, or an arrayed stock one of whose elements is chosen.
bool stock_taken(SInt16 stock)
{
    if (chosen_has(stock))
        return true;
    Entity_Handle e = model_entity_handle(g.model, stock);
    if (!e || (*e)->array_kind != kArrayedEntity)
        return false;
    // An element refers to its array by object_index: with element 15 of arrayed stock 12 chosen,
    // stock 12 counts as taken.
    for (SInt16 c : g.chosen) {
        Entity_Handle ce = model_entity_handle(g.model, c);
        if (ce && (*ce)->array_kind == kArrayElement && (*ce)->object_index == stock)
            return true;
    }
    return false;
}

// --- The list definitions ---

void with_list_port(ListHandle list, void (*draw)(Rect *, Cell, Boolean), Rect *cell_rect, Cell cell, Boolean selected)
{
    // The list may be drawn while another port is current, so its own port is set for the drawing
    // and the earlier one put back.
    GrafPtr saved;
    GetPort(&saved);
    if ((*list)->port)
        SetPort((*list)->port);
    draw(cell_rect, cell, selected);
    SetPort(saved);
}

void loop_row_draw(Rect *r, Cell cell, Boolean selected)
{
    EraseRect(r);
    const Loop_Entry *e = entry_of_row(cell.v);
    if (!e)
        return;
    if (const Bits16 *icon = entity_small_icon(e->start))
        draw_small_icon(icon, Rect{SInt16(r->top + 1), SInt16(r->left + kCellIconLeft), SInt16(r->top + 17), SInt16(r->left + 18)});
    char name[256] = {};
    svc_entity_display_name(e->start, name, Size(sizeof name));
    std::string text = name;
    // The name is shortened before the number is added, so the number stays readable: a cell 200
    // pixels wide leaves the name 150.
    fit_string_to_width(&text, SInt16((r->right - r->left) - 50));
    char number[16];
    std::snprintf(number, sizeof number, " (%d)", e->number);
    text += number;
    MoveTo(SInt16(r->left + kCellTextLeft), SInt16(r->bottom - 5));
    DrawText(text.data(), 0, SInt16(text.size()));
    if (selected)
        InvertRect(r);
}

void path_row_draw(Rect *r, Cell cell, Boolean selected)
{
    EraseRect(r);
    if (cell.v >= 0 && cell.v < SInt16(g.path.size()))
        draw_entity_list_cell(g.path[size_t(cell.v)], *r);
    if (selected)
        InvertRect(r);
}

void stock_row_draw(Rect *r, Cell cell, Boolean selected)
{
    EraseRect(r);
    if (cell.v < 0 || cell.v >= SInt16(g.stocks.size()))
        return;
    const SInt16 stock = g.stocks[size_t(cell.v)];
    draw_allow_list_cell(stock, *r);
    // Taken stocks are greyed instead of inverted, even when the list calls them selected.
    if (stock_taken(stock))
        fill_gray_rect(*r);
    else if (selected)
        InvertRect(r);
}

void chosen_row_draw(Rect *r, Cell cell, Boolean selected)
{
    EraseRect(r);
    if (cell.v >= 0 && cell.v < SInt16(g.chosen.size()))
        draw_entity_list_cell(g.chosen[size_t(cell.v)], *r);
    if (selected)
        InvertRect(r);
}

template <void (*Draw)(Rect *, Cell, Boolean)>
void list_def(SInt16 message, Boolean selected, Rect *cell_rect, Cell cell, SInt16, SInt16, ListHandle list)
{
    if (!cell_rect || !list)
        return;
    // Highlighting redraws the whole row instead of inverting what is there. The draw routines
    // erase first, so repeated messages give the same picture. Other messages need no work, as the
    // cells hold no data.
    if (message == lDrawMsg || message == lHiliteMsg)
        with_list_port(list, Draw, cell_rect, cell, selected);
}

// The stock list never highlights a stock already chosen.
void stock_list_def(SInt16 message, Boolean selected, Rect *cell_rect, Cell cell, SInt16 a, SInt16 b, ListHandle list)
{
    // Only the highlight message is dropped; a draw message still goes on and paints the stock
    // grey.
    if (message == lHiliteMsg && cell.v >= 0 && cell.v < SInt16(g.stocks.size()) && stock_taken(g.stocks[size_t(cell.v)]))
        return;
    list_def<stock_row_draw>(message, selected, cell_rect, cell, a, b, list);
}

ListHandle make_list(SInt16 item, SInt16 definition, bool one_selection)
{
    // Reads g.dialog, and the definition has to be registered by then. The list starts with one
    // column and no rows, and its cells are as wide as the view without the scroll bar.
    Rect view = dialog_item_rect(g.dialog, item);
    view.right = SInt16(view.right - kScrollBar);
    const Rect bounds{0, 0, 0, 1};
    ListHandle list = LNew(&view, &bounds, Point{kRowHeight, SInt16(view.right - view.left)}, definition, g.dialog, true,
                           false, false, true);
    if (list)
        (*list)->selFlags = one_selection ? kOneCellSelection : kSeveralCellsSelection;
    return list;
}

void redraw(ListHandle list)
{
    if (!list)
        return;
    GrafPtr saved;
    GetPort(&saved);
    // InvalRect works on the current port, so the dialog is made current for it. The rows are
    // painted later, when the update reaches draw_list_item.
    SetPort(g.dialog);
    Rect r = (*list)->rView;
    r.right = SInt16(r.right + kScrollBar);
    InvalRect(&r);
    SetPort(saved);
}

// --- The working state ---

void fill_stock_list()
{
    g.stocks.clear();
    // The reset starts entity_index_next from the beginning; the walk ends at the first negative
    // index.
    dialog_list_reset();
    for (SInt16 e = entity_index_next(); e >= 0; e = entity_index_next())
        if (is_stock_kind(entity_kind(e)))
            g.stocks.push_back(e);
    set_rows(g.stock_list, SInt16(g.stocks.size()));
}

void set_every_variable_box(bool on, bool usable)
{
    set_value(kLoopsEveryVariable, on ? 1 : 0);
    enable(kLoopsEveryVariable, usable);
}

// Forgets the borrowed loop pointers but leaves the loop set and the rows of the lists alone.
void clear_entries()
{
    g.entries.clear();
    g.chosen_loop = nullptr;
    g.page_loop_row = -1;
    g.shown_row = -1;
}

// Null for a page still to be made. loops_equal then matches no loop, and no row is taken for the
// page's own.
LIST *page_loop() { return g.page ? loop_path(loop_of(g.page)) : nullptr; }

void list_loops_of_variable()
{
    // The entries go before the old set is freed below, so none of them points to a freed loop.
    clear_entries();
    set_rows(g.loops, 0);
    // A start of -1, left when nothing is chosen, ends here with an empty list.
    if (!model_entity_handle(g.model, g.start))
        return;
    dispose_loop_set(g.loop_set);
    g.loop_set = find_loops(g.model, g.start, &g.declined);
    SInt16 number = 0;
    for (SInt32 n = 0; n < loop_set_count(g.loop_set); ++n) {
        LIST *loop = loop_set_at(g.loop_set, n);
        // With several variables chosen, a loop is listed only if it passes through all of them.
        // For chosen 3 and 8, the loop 3-5 is skipped and 3-8-5 becomes number 1. A single chosen
        // variable needs no test, because it is the start and lies on every loop found.
        if (g.chosen.size() > 1) {
            bool all = true;
            for (SInt16 c : g.chosen) {
                bool in = false;
                for (SInt32 i = 0; i < loop_length(loop) && !in; ++i)
                    in = loop_element(loop, i).index == c;
                all = all && in;
            }
            if (!all)
                continue;
        }
        ++number;
        // Tested before the entry is added, so the size is the row the entry is about to take.
        if (loops_equal(loop, page_loop()))
            g.page_loop_row = SInt16(g.entries.size());
        g.entries.push_back(Loop_Entry{g.start, number, loop});
    }
    set_rows(g.loops, SInt16(g.entries.size()));
}

// Shows the loop of the row in the path list (its variables after the start); the loop shown.
LIST *show_loop_path(SInt16 row)
{
    g.path.clear();
    const Loop_Entry *e = entry_of_row(row);
    // The start is left out because the loop's own row names it. A loop of one element therefore
    // shows an empty path, as does row -1, which also answers null.
    if (e)
        for (SInt32 i = 1; i < loop_length(e->loop); ++i)
            g.path.push_back(loop_element(e->loop, i).index);
    set_rows(g.path_list, SInt16(g.path.size()));
    redraw(g.path_list);
    return e ? e->loop : nullptr;
}

void set_chosen_rows()
{
    set_rows(g.chosen_list, SInt16(g.chosen.size()));
    redraw(g.chosen_list);
    redraw(g.stock_list);
}

std::string number_text(SInt32 n)
{
    char s[16];
    // Padded on the right to three characters: 7 becomes "7" and two blanks.
    std::snprintf(s, sizeof s, "%-3d", int(n));
    return s;
}

void load_loop_page(Handle page)
{
    // Set before the loops are listed, since the search for the page's own row reads the loop from
    // g.page.
    g.page = page;
    clear_entries();
    g.declined = false;
    Loop *l = page ? &loop_of(page) : nullptr;
    const SInt16 options = l ? loop_options(*l) : SInt16(kLoopNoLetter);
    // A page without a live start or without a loop takes the other branch and opens with nothing
    // chosen, as does a page still to be made.
    if (l && entity_ref_valid(loop_start(*l)) && loop_path(*l)) {
        g.start = loop_start(*l).index;
        g.chosen.clear();
        LIST *members = loop_chosen(*l);
        for (SInt32 p = list_first(members); list_valid(p, members); p = list_next(p, members)) {
            SInt16 v = 0;
            list_get(&v, p, members);
            g.chosen.push_back(v);
        }
        set_chosen_rows();
        // The start and the chosen variables must be in place before this, and page_loop_row is
        // known only after it. When the stored loop is no longer found, that row is -1, the path
        // stays empty and no loop is chosen.
        list_loops_of_variable();
        g.chosen_loop = show_loop_path(g.page_loop_row);
        g.shown_row = g.page_loop_row;
        if (g.page_loop_row >= 0)
            LSetSelect(true, Cell{g.page_loop_row, 0}, g.loops);
        set_every_variable_box(options & kLoopEveryVariable, loop_length(loop_path(*l)) <= kLoopMostShownVariables);
    } else {
        g.start = -1;
        g.chosen.clear();
        set_chosen_rows();
        set_rows(g.loops, 0);
        show_loop_path(-1);
        set_every_variable_box(false, false);
    }
    redraw(g.loops);
    set_item_text(g.dialog, kLoopsTitle, page ? loop_page_title(page) : dialog_string(kPageStrings, kUntitledPage));
    // Selects the whole title, so typing replaces it.
    SelIText(g.dialog, kLoopsTitle, 0, 32767);
    set_value(kLoopsNoLetter, 0);
    set_value(kLoopsLetterR, 0);
    set_value(kLoopsLetterC, 0);
    // The no-letter bit wins over the two letters, and options with none of the three bits select
    // no letter as well.
    const SInt16 radio = !page || (options & kLoopNoLetter) ? kLoopsNoLetter
                         : options & kLoopLetterR           ? kLoopsLetterR
                         : options & kLoopLetterC           ? kLoopsLetterC
                                                            : kLoopsNoLetter;
    set_value(radio, 1);
    // c counts from 0, and a page still to be made stands one after the current one. With three
    // pages and the second current, the dialog shows 2, with 3 as next and 1 as previous. For a
    // new page after the third it shows 4, the no-next text and 3.
    const SInt32 c = pad_page_number(g.pad), d = pad_page_count(g.pad);
    const SInt32 extra = page ? 0 : 1;
    set_item_text(g.dialog, kLoopsPageNumber, number_text(c + 1 + extra));
    set_item_text(g.dialog, kLoopsNextNumber,
                  page && c + 1 < d ? number_text(c + 2) : dialog_string(kPageStrings, kNoNextPage));
    const SInt32 prev = c + extra;
    set_item_text(g.dialog, kLoopsPrevNumber, prev >= 1 ? number_text(prev) : std::string());
    invalidate_item(g.dialog, kLoopsPrevPage);
    invalidate_item(g.dialog, kLoopsNextPage);
}

// A page still to be made counts as the last.
bool on_last_page() { return !g.page || pad_page_number(g.pad) + 1 >= pad_page_count(g.pad); }

bool apply_loops_dialog()
{
    // Answers true so that the dialog can close or turn the page although nothing was written.
    if (g.declined)
        return true; // the search was declined: the page keeps its loop as it was
    if (!g.page) {
        // A pending page gets its record only now. When that fails, the dialog goes back to the
        // pad's current page and stays open.
        if (!insert_pad_page(g.pad) || !pad_current_page(g.pad)) {
            load_loop_page(pad_current_page(g.pad));
            return false;
        }
        g.page = pad_current_page(g.pad);
    }
    // Made before the record is touched, so a failure here leaves the page's old variables and
    // loop in place.
    LIST *chosen = list_create(nullptr, kLoopMemberCapacity, 2, kElementValue);
    if (!chosen)
        return false;
    for (SInt16 c : g.chosen) {
        if (!list_reserve(&chosen))
            break;
        list_insert(&c, list_end(chosen), chosen);
    }
    Loop &l = loop_of(g.page);
    l.pad = g.pad;
    loop_start(l) = g.start >= 0 ? make_ref(g.model, g.start) : make_ref(nullptr, kNoIndex);
    if (loop_chosen(l))
        list_dispose(loop_chosen(l));
    loop_chosen(l) = chosen;
    // The choices are now in the page and the working copy is emptied. After a true answer the
    // dialog has to close or load a page; it cannot go on editing from this state.
    g.chosen.clear();
    set_chosen_rows();
    // An unchanged loop keeps its LIST. With no loop chosen the comparison is false, so the page's
    // old loop is freed and null is stored.
    if (!loops_equal(loop_path(l), g.chosen_loop)) {
        if (loop_path(l))
            list_dispose(loop_path(l));
        // The chosen loop belongs to g.loop_set, which is freed with the dialog, so the page gets
        // its own copy, and only if the links still hold. This must come before clear_entries,
        // which forgets the choice.
        loop_path(l) = g.chosen_loop && loop_still_valid(g.chosen_loop) ? copy_loop(g.chosen_loop) : nullptr;
    }
    clear_entries();
    set_loop_page_title(g.page, item_text(g.dialog, kLoopsTitle));
    // A reference into a handle's block holds only while the block stays where it is, so the
    // record is looked up again after the title has been replaced.
    Loop &m = loop_of(g.page);
    SInt16 options = loop_options(m);
    // The chosen radio sets its bit and clears the other two, leaving the remaining bits alone.
    // Options 1 with the letter R become (1 | 2) & ~(1 | 4) = 2, and with the box checked 2 | 8 =
    // 10.
    if (value_of(kLoopsNoLetter))
        options = SInt16((options | kLoopNoLetter) & ~(kLoopLetterR | kLoopLetterC));
    else if (value_of(kLoopsLetterR))
        options = SInt16((options | kLoopLetterR) & ~(kLoopNoLetter | kLoopLetterC));
    else if (value_of(kLoopsLetterC))
        options = SInt16((options | kLoopLetterC) & ~(kLoopNoLetter | kLoopLetterR));
    options = value_of(kLoopsEveryVariable) ? SInt16(options | kLoopEveryVariable) : SInt16(options & ~kLoopEveryVariable);
    loop_options(m) = options;
    return true;
}

void add_loop_variables()
{
    for (SInt16 row : selected_rows(g.stock_list)) {
        if (row < 0 || row >= SInt16(g.stocks.size()))
            continue;
        SInt16 entity = g.stocks[size_t(row)];
        // Asked again for each row, because a stock added in an earlier round may have taken this
        // one.
        if (stock_taken(entity))
            continue;
        Entity_Handle e = model_entity_handle(g.model, entity);
        if (e && (*e)->array_kind == kArrayedEntity) {
            Handle picked = nullptr;
            SInt16 count = 0;
            // An array has no loops listed as a whole here: the user picks one element, which
            // stands for it. Without a pick the entity becomes -1 and the row is skipped. The
            // handle that comes back is freed here.
            choose_array_elements(entity, &picked, &count, 1, nullptr);
            entity = count > 0 && picked && *picked ? reinterpret_cast<SInt16 *>(*picked)[0] : SInt16(-1);
            if (picked)
                DisposeHandle(picked);
            if (entity < 0)
                continue;
        }
        // The first variable chosen becomes the start of the loops; later ones only narrow the
        // list.
        if (g.chosen.empty())
            g.start = entity;
        g.chosen.push_back(entity);
        LSetSelect(false, Cell{row, 0}, g.stock_list);
    }
    set_chosen_rows();
}

void remove_loop_variables()
{
    for (SInt16 row = first_selected(g.chosen_list); row >= 0 && row < SInt16(g.chosen.size());
         row = first_selected(g.chosen_list)) {
        const SInt16 gone = g.chosen[size_t(row)];
        LSetSelect(false, Cell{row, 0}, g.chosen_list);
        g.chosen.erase(g.chosen.begin() + row);
        set_rows(g.chosen_list, SInt16(g.chosen.size()));
        // When the start goes, the variable now first takes over: 4 and 9 without 4 leave start 9,
        // without 9 they leave 4. An empty choice gives -1.
        if (gone == g.start)
            g.start = g.chosen.empty() ? SInt16(-1) : g.chosen.front();
    }
    set_chosen_rows();
}

// After the chosen variables change: both lists lose their selection and the loops are listed
// again; no loop is chosen.
void after_choice(bool relist)
{
    deselect_all(g.stock_list);
    deselect_all(g.chosen_list);
    // The Add, Remove and Replace buttons pass true; the double clicks pass false and keep the
    // entries already listed.
    if (relist) {
        list_loops_of_variable();
        redraw(g.loops);
    }
    // Row -1 empties the path list and answers null, so the choice is dropped in the same step.
    g.chosen_loop = show_loop_path(-1);
    set_every_variable_box(false, false);
}

void loop_list_clicked()
{
    const SInt16 row = first_selected(g.loops);
    // A click below the last row can leave nothing selected. The path and the choice are then
    // cleared.
    if (row < 0) {
        show_loop_path(-1);
        g.chosen_loop = nullptr;
        g.shown_row = -1;
        set_every_variable_box(false, false);
        return;
    }
    // A second click on the same loop, or one in the scroll bar, ends here and keeps what the user
    // has set in the every-variable box.
    if (row == g.shown_row)
        return;
    g.shown_row = row;
    g.chosen_loop = show_loop_path(row);
    // A loop of 11 variables turns the box off and disables it. One of up to 10 takes the setting
    // stored in the page, which is off for a page still to be made.
    if (loop_length(g.chosen_loop) > kLoopMostShownVariables)
        set_every_variable_box(false, false);
    else
        set_every_variable_box(g.page && (loop_options(loop_of(g.page)) & kLoopEveryVariable), true);
}

void enable_loop_buttons()
{
    // All three go off first and at most one comes back: Add for a selected stock, Remove for a
    // selected chosen variable, Replace when both lists have a selection.
    enable(kLoopsAdd, false);
    enable(kLoopsRemove, false);
    enable(kLoopsReplace, false);
    const bool stock = first_selected(g.stock_list) >= 0, chosen = first_selected(g.chosen_list) >= 0;
    if (stock)
        enable(stock && chosen ? kLoopsReplace : kLoopsAdd, true);
    else if (chosen)
        enable(kLoopsRemove, true);
}

void draw_page_icons(DialogPtr dialog, SInt16 item)
{
    const Rect r = dialog_item_rect(dialog, item);
    const bool next = item == kLoopsNextPage;
    draw_icon_by_code(r, next ? kNextIcon : kPrevIcon, 0);
    // Next on the last page means a new page, so it is grey only while there is also no start.
    // Previous is grey on the first page, but not for a pending page, which can always step back
    // to the current one.
    const bool grey = next ? on_last_page() && g.start < 0 : pad_page_number(g.pad) <= 0 && g.page;
    if (grey)
        fill_gray_rect(r);
}

void draw_outline(DialogPtr dialog, SInt16) { draw_default_button_outline(dialog, kLoopsOK); }

// The four lists with their dialog items.
std::array<std::pair<ListHandle, SInt16>, 4> lists_and_items()
{
    return {{{g.loops, kLoopList}, {g.path_list, kLoopPathList}, {g.stock_list, kLoopStockList}, {g.chosen_list, kLoopChosenList}}};
}

// A list's item draws the list's rows on every update of the dialog.
void draw_list_item(DialogPtr dialog, SInt16 item)
{
    for (const auto &[list, list_item] : lists_and_items())
        if (list && list_item == item)
            LUpdate(dialog->visRgn, list);
}

void draw_title_frame(DialogPtr dialog, SInt16 item)
{
    const Rect r = dialog_item_rect(dialog, item);
    FrameRect(&r);
}

// A click in one of the lists answers the list's item; a double click in the stock or chosen
// list is remembered for the item's handling.
bool g_double_click = false;

Boolean loop_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item)
{
    if (!event || dialog != g.dialog)
        return false;
    // Done for each event of the dialog, so the buttons and the greyed page icons follow the
    // selections without the handlers having to see to it.
    enable_loop_buttons();
    invalidate_item(dialog, kLoopsNextPage);
    invalidate_item(dialog, kLoopsPrevPage);
    if (event->what == keyDown) {
        const UInt8 ch = UInt8(event->message & charCodeMask);
        // Character 3 is the Enter key of the keypad and counts as Return.
        if (ch == '\r' || ch == 3) {
            flash_button(dialog, kLoopsOK);
            *item = kLoopsOK;
            return true;
        }
        // Escape and Command-period both cancel. Other keys answer false below and reach the title
        // field through ModalDialog.
        if (ch == 0x1b || (ch == '.' && (event->modifiers & cmdKey))) {
            flash_button(dialog, kLoopsCancel);
            *item = kLoopsCancel;
            return true;
        }
        return false;
    }
    if (event->what != mouseDown)
        return false;
    Point local = event->where;
    GrafPtr saved;
    GetPort(&saved);
    // GlobalToLocal converts by the current port, so the dialog has to be current first. Both ways
    // out of the code below restore the earlier port.
    SetPort(dialog);
    GlobalToLocal(&local);
    for (const auto &[list, list_item] : lists_and_items()) {
        if (!list)
            continue;
        // rView leaves out the scroll bar, so it is widened for clicks there to reach LClick too.
        Rect r = (*list)->rView;
        r.right = SInt16(r.right + kScrollBar);
        if (!PtInRect(local, &r))
            continue;
        // LClick follows the mouse until it is released, selecting or scrolling on the way, and
        // answers true for a double click. The selection is thus final when the item's handling
        // reads it.
        g_double_click = LClick(local, event->modifiers, list);
        SetPort(saved);
        *item = list_item;
        return true;
    }
    SetPort(saved);
    return false;
}

void dispose_state()
{
    for (ListHandle list : {g.loops, g.path_list, g.stock_list, g.chosen_list})
        if (list)
            LDispose(list);
    dispose_loop_set(g.loop_set);
    // Clearing g.dialog also lets loops_dialog open again, as it refuses while one is set.
    g = Loops_State{};
}

} // namespace

SInt16 loops_dialog_rows(SInt16 list_item) { return row_count(loops_dialog_list(list_item)); }

// Null while no dialog is open, since the handles in g are cleared when it closes.
ListHandle loops_dialog_list(SInt16 list_item)
{
    switch (list_item) {
    case kLoopList: return g.loops;
    case kLoopPathList: return g.path_list;
    case kLoopStockList: return g.stock_list;
    case kLoopChosenList: return g.chosen_list;
    default: return nullptr;
    }
}

SInt16 loops_dialog_row_entity(SInt16 list_item, SInt16 row)
{
    auto of = [row](const std::vector<SInt16> &v) { return row >= 0 && row < SInt16(v.size()) ? v[size_t(row)] : SInt16(-1); };
    switch (list_item) {
    // Each loop row answers the start its loop was found from, so the rows of one listing give the
    // same entity.
    case kLoopList: return entry_of_row(row) ? entry_of_row(row)->start : SInt16(-1);
    case kLoopPathList: return of(g.path);
    case kLoopStockList: return of(g.stocks);
    case kLoopChosenList: return of(g.chosen);
    default: return -1;
    }
}

void loops_dialog(Handle pad)
{
    Model_Handle model = current_parts().model;
    // The state is shared, so a second dialog cannot open inside the first. A pad of another kind
    // or a missing model is refused too.
    if (g.dialog || !pad || pad_kind(pad) != kLoopPad || !model)
        return;
    const Form_Watch form;
    begin_modal();
    // The answer is kept because a pop may follow only a push that was made. Both ways out below
    // use it.
    const bool simulation_pushed = push_simulation_model(model_simulation(model));
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = GetNewDialog(kLoopsDialog, nullptr, in_front_of_all());
    if (!d) {
        if (simulation_pushed)
            pop_simulation_model();
        end_modal();
        return;
    }
    // The dialog and the model have to be in g before the lists are made and filled, since the
    // helpers read them from there.
    g = Loops_State{};
    g.dialog = d;
    g.pad = pad;
    g.model = model_simulation(model);
    SetPort(d);
    // The definitions are registered before the lists that name them are created.
    register_list_definition(kLoopListDefinition, list_def<loop_row_draw>);
    register_list_definition(kLoopPathDefinition, list_def<path_row_draw>);
    register_list_definition(kLoopStockDefinition, stock_list_def);
    register_list_definition(kLoopChosenDefinition, list_def<chosen_row_draw>);
    g.loops = make_list(kLoopList, kLoopListDefinition, true);
    g.path_list = make_list(kLoopPathList, kLoopPathDefinition, true);
    g.stock_list = make_list(kLoopStockList, kLoopStockDefinition, false);
    g.chosen_list = make_list(kLoopChosenList, kLoopChosenDefinition, false);
    set_user_item_proc(d, kLoopsDefaultOutline, draw_outline);
    for (SInt16 list : {kLoopList, kLoopPathList, kLoopStockList, kLoopChosenList})
        set_user_item_proc(d, list, draw_list_item);
    for (SInt16 frame : {kLoopListTitle, kLoopPathTitle, kLoopStockTitle, kLoopChosenTitle})
        set_user_item_proc(d, frame, draw_title_frame);
    set_user_item_proc(d, kLoopsNextPage, draw_page_icons);
    set_user_item_proc(d, kLoopsPrevPage, draw_page_icons);
    HideDItem(d, kLoopsHidden);
    fill_stock_list();
    load_loop_page(pad_current_page(pad));
    ShowWindow(d);
    SelectWindow(d);
    SInt16 hit = 0;
    for (;;) {
        hit = 0;
        g_double_click = false;
        ModalDialog(loop_filter_proc, &hit);
        // With no more input to come, the dialog cancels itself instead of waiting for ever.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kLoopsCancel;
        if (hit == kLoopsOK) {
            // A failed apply keeps the dialog open.
            if (apply_loops_dialog())
                break;
            continue;
        }
        // Cancel drops only the changes since the page was loaded. Pages already written by
        // turning with the icons stay as they are.
        if (hit == kLoopsCancel)
            break;
        switch (hit) {
        case kLoopList: loop_list_clicked(); break;
        case kLoopStockList:
            if (g_double_click) {
                add_loop_variables();
                after_choice(false);
            }
            redraw(g.stock_list);
            break;
        case kLoopsAdd:
            if (!enabled(kLoopsAdd))
                break;
            add_loop_variables();
            after_choice(true);
            break;
        case kLoopChosenList:
            if (g_double_click) {
                remove_loop_variables();
                after_choice(false);
            }
            break;
        case kLoopsRemove:
            if (!enabled(kLoopsRemove))
                break;
            remove_loop_variables();
            after_choice(true);
            break;
        case kLoopsReplace:
            if (!enabled(kLoopsReplace))
                break;
            // Removing comes first because adding rebuilds the rows of the chosen list, which
            // would lose the selection that says what to remove. If the only chosen variable is
            // replaced, the new one becomes the start.
            remove_loop_variables();
            add_loop_variables();
            after_choice(true);
            break;
        case kLoopsNextPage:
            // On the last page a new one follows only when loops are listed.
            if (on_last_page() && g.entries.empty())
                break;
            svc_mark_changed();
            if (!track_icon_button_a(d, dialog_item_rect(d, kLoopsNextPage)) || !apply_loops_dialog())
                break;
            // Asked again after the apply, which may have turned a pending page into a real one.
            // The pad's own count then decides between another pending page and a step to the
            // next.
            if (on_last_page()) {
                load_loop_page(nullptr);
            } else {
                pad_next_page(pad);
                load_loop_page(pad_current_page(pad));
            }
            break;
        case kLoopsPrevPage:
            if (pad_page_number(pad) <= 0 && g.page)
                break;
            if (!track_icon_button_b(d, dialog_item_rect(d, kLoopsPrevPage)) || !apply_loops_dialog())
                break;
            // Normally the apply has made a pending page real, and the step goes back from it.
            // After a declined search g.page is still null, and the pad's current page is already
            // the previous one.
            if (g.page)
                pad_prev_page(pad);
            load_loop_page(pad_current_page(pad));
            break;
        case kLoopsNoLetter:
        case kLoopsLetterR:
        case kLoopsLetterC:
            for (SInt16 radio : {kLoopsNoLetter, kLoopsLetterR, kLoopsLetterC})
                set_value(radio, radio == hit ? 1 : 0);
            break;
        case kLoopsEveryVariable:
            if (enabled(kLoopsEveryVariable))
                set_value(kLoopsEveryVariable, value_of(kLoopsEveryVariable) ? 0 : 1);
            break;
        default: break;
        }
    }
    // Hidden first, so nothing is drawn from the lists while they are taken apart.
    HideWindow(d);
    // The lists go while the dialog and their definitions still exist. The local d carries the
    // dialog on, because g no longer knows it.
    dispose_state();
    for (SInt16 def : {kLoopListDefinition, kLoopPathDefinition, kLoopStockDefinition, kLoopChosenDefinition})
        register_list_definition(def, nullptr);
    DisposeDialog(d);
    if (simulation_pushed)
        pop_simulation_model();
    form.mark_if_changed();
    // The dialog's port is gone by now, so the caller's is put back.
    SetPort(saved);
    end_modal();
    // Done after Cancel as well, since turning pages may already have changed the pad or its
    // current page.
    inval_pad(pad, false);
}
