// The preferences dialog.
//
// Sections: state and helpers; showing a page; storing a page; the time specs page's checks;
// clicks; the filter and the user items; opening and closing.
#include "dialogs/prefs/global_prefs_dialog.h"

#include "dialogs/definition/field_numbers.h"
#include "dialogs/formats/format_controls.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/number_fields.h"
#include "dialogs/prefs/lock_page.h"
#include "dialogs/prefs/prefs_apply.h"
#include "dialogs/run_settings/time_checks.h"
#include "shell/documents/settings_file.h"
#include "shell/palettes/run_palette.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/numbers.h"
#include "store/model/prefs.h"
#include "store/services/shell_services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/text.h"
#include "toolbox/windows/windows.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// --- State and helpers ---

constexpr SInt16 kRefusals = 2000, kDialogTexts = 2001, kTimeUnitNames = 1006;
constexpr SInt16 kPageWord = 86, kObjectsPageText = 90;
constexpr SInt16 kNotNumber = 14, kPauseBelowDt = 72, kPauseEmpty = 75, kPauseNotMultiple = 88,
                 kIntervalBelowDt = 115, kRunTimesChanged = 65, kDiscreteTimesOff = 55;
constexpr SInt16 kAskAlert = 912;
// Indexed by page number. Pages start at 1, so entry 0 is a filler, and prefs_page_ditl tests the
// range before it reads here.
constexpr SInt16 kPageDitls[] = {0, 160, 163, 162, 159, 157, 158, 164};
// The time unit radios by unit code 0 to 6, and the strings of list 1006 naming codes 1 to 6.
constexpr SInt16 kUnitRadios[] = {27, 28, 29, 15, 14, 13, 16};
constexpr SInt16 kUnitNames[] = {0, 32, 33, 18, 19, 20, 21};
// The position in this table is the border code, 0 to 4, that choose_block_border stores in the
// format state.
constexpr SInt16 kBlockBorderRadios[5] = {kBlocksNoBorder, kBlocksThin, kBlocksThick, kBlocksThickThin, kBlocksThinThin};
// Radio pairs of the tables page: the item meaning "clear", the item meaning "set", the bit.
struct Bit_Pair {
    SInt16 clear, set, bit;
};
// For example, item 13 sets bit 1 of report_options and item 14 clears it; show, click and store
// all walk this table.
constexpr Bit_Pair kTablePairs[] = {{10, 11, 0}, {14, 13, 1}, {22, 23, 2}, {26, 25, 3}, {28, 29, 12}};

// The state of the one open dialog. Pages are stored into work, pending and lock as the user
// leaves them, and nothing reaches the document or the stored preferences before OK. Fields the
// user changes by clicking (time_base, anim) wait here until their page is stored. The whole
// record is reset when the dialog opens and again when it closes.
struct Prefs_Dialog {
    DialogPtr dialog = nullptr;
    Global_Prefs work;
    SInt16 page = 0;           // the page shown
    Prefs_Pending pending;
    bool error = false;        // the last page store refused
    SInt16 time_base = 0;
    bool anim[3] = {false, false, false};
    Lock_Settings lock;        // the open document's, applied at OK
};
Prefs_Dialog g;

DialogPtr dialog() { return g.dialog; }
bool on(SInt16 item) { return get_item_control_value(dialog(), item) != 0; }
void set(SInt16 item, bool value) { set_item_control_value(dialog(), item, value ? 1 : 0); }
void flip(SInt16 item) { set(item, !on(item)); }
std::string text(SInt16 item) { return item_text(dialog(), item); }
void select_text(SInt16 item) { SelIText(dialog(), item, 0, 32767); }
bool bit(UInt16 word, int n) { return (word >> n) & 1; }
void set_bit(UInt16 *word, int n, bool value)
{
    *word = UInt16(value ? (*word | (1u << n)) : (*word & ~(1u << n)));
}

std::string printed(const char *format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Values below 1 get twelve significant digits instead of the six of "%g": 0.123456789 stays whole
// and does not become 0.123457.
std::string time_text(double value)
{
    if (value >= 1)
        return printed("%g", value);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", 12, value);
    return buffer;
}

// Positive infinity is shown as the infinity word, which check_pause recognises when the page is
// stored.
std::string pause_text(double pause)
{
    if (std::isinf(pause) && pause > 0)
        return infinity_text();
    if (pause == 1)
        return "1";
    return printed("%g", pause);
}

std::string interval_text(double interval) { return interval == 1 ? "1" : printed("%g", interval); }

// strtod answers 0 for text that holds no number, so check_pause judges the text with
// check_number_text before it uses the value.
double number_of(const std::string &s) { return std::strtod(skip_blanks(s.c_str()), nullptr); }

// Answers what the alert answers; the callers take false as a refusal and keep the page open.
bool ask(SInt16 alert, SInt16 message) { return show_message_alert(alert, dialog_string(kRefusals, message).c_str()); }

void redraw_item(SInt16 item)
{
    GrafPtr saved;
    GetPort(&saved);
    SetPort(dialog());
    invalidate_item(dialog(), item);
    SetPort(saved);
}

// Draws the sample at once by calling its user item procedure, which needs the dialog to be the
// current port.
void redraw_sample()
{
    GrafPtr saved;
    GetPort(&saved);
    SetPort(dialog());
    sample_box_proc(dialog(), kBlocksSample);
    SetPort(saved);
}

// --- Showing a page ---

void show_model_page()
{
    // The format state is shared with the text blocks page and the font and size popups. It is
    // reset first so that no face, border or justification from that page lingers here.
    Format_State &f = format_state();
    f = Format_State{};
    f.font = g.work.var_name_font;
    f.size = g.work.var_name_size;
    set_user_item_proc(dialog(), kModelFontBox, draw_font_popbox);
    set_user_item_proc(dialog(), kModelSizeBox, draw_size_popbox);
    set_user_item_proc(dialog(), kModelAnimStock, draw_anim_stock);
    set_user_item_proc(dialog(), kModelAnimFlow, draw_anim_flow);
    set_user_item_proc(dialog(), kModelAnimConv, draw_anim_conv);
    // The link map box and those for bits 8, 9 and 13 are inverted: checked means the value is 0.
    // store_model_page must invert the same ones.
    const UInt16 options = g.work.report_options;
    set(kModelPages, g.work.show_diagram_pages != 0);
    set(kModelLinkMap, g.work.link_map_model == 0);
    set(kModelBit8, !bit(options, 8));
    set(kModelBit9, !bit(options, 9));
    set(kModelBit11, bit(options, 11));
    set(kModelBit13, !bit(options, 13));
}

void show_objects_page()
{
    // The page's items are already in the dialog here, since show_page appends them before it
    // calls this.
    set_item_text(dialog(), kObjectsText, dialog_string(kDialogTexts, kObjectsPageText));
    set(kObjectsRetain, g.work.retain_end_value != 0);
    set(kObjectsHideName, g.work.show_name == 0);
    set(kObjectsBit10, bit(g.work.report_options, 10));
}

void show_flows_page()
{
    set(kFlowsNonNegative, g.work.cant_go_neg != 0);
    set(kFlowsUniflow, g.work.biflow == 0);
    set(kFlowsBiflow, g.work.biflow != 0);
    // Bits 14 and 15 hold one of three choices, and bit 15 wins: 0xC000 shows Display2, 0x4000
    // Display1 and 0 Display0.
    const UInt16 options = g.work.report_options;
    set(kFlowsDisplay2, bit(options, 15));
    set(kFlowsDisplay1, !bit(options, 15) && bit(options, 14));
    set(kFlowsDisplay0, !bit(options, 15) && !bit(options, 14));
}

void show_interval_field()
{
    // The check box decides, not work.every_dt, because a click changes only the box until the
    // page is stored.
    if (on(kTablesEveryDt)) {
        HideDItem(dialog(), kTablesInterval);
        return;
    }
    // The field is refilled from the working copy, so an interval typed but not yet stored is
    // replaced when the box is switched on and off again.
    set_item_text(dialog(), kTablesInterval, interval_text(g.work.print_interval));
    ShowDItem(dialog(), kTablesInterval);
    select_text(kTablesInterval);
}

void show_tables_page()
{
    set(kTablesVertical, g.work.vertical != 0);
    for (const Bit_Pair &p : kTablePairs) {
        const bool b = bit(g.work.report_options, p.bit);
        set(p.set, b);
        set(p.clear, !b);
    }
    set(kTablesEveryDt, g.work.every_dt != 0);
    // Must follow the setting of kTablesEveryDt, which it reads.
    show_interval_field();
}

void show_blocks_page()
{
    // Fill the shared state before the items are set up: the border radios take f.border, and
    // store_blocks_page later reads all five fields back from here.
    Format_State &f = format_state();
    f.font = g.work.tblock_font;
    f.size = g.work.tblock_size;
    f.face = g.work.style;
    f.border = g.work.border;
    f.justification = g.pending.justification;
    set_user_item_proc(dialog(), kBlocksFontBox, draw_font_popbox);
    set_user_item_proc(dialog(), kBlocksSizeBox, draw_size_popbox);
    install_line_style_items(dialog(), kBlocksFirstSample, kBlocksFirstSample + 1, kBlocksFirstSample + 2,
                             kBlocksFirstSample + 3);
    set_user_item_proc(dialog(), kBlocksSample, sample_box_proc);
    set_border_radios(dialog(), kBlockBorderRadios, f.border);
    // Outline and shadow have no visible box on this page, but their bits in f.face stay as they
    // came from work.style and are stored back with it.
    HideDItem(dialog(), kBlocksOutline);
    HideDItem(dialog(), kBlocksShadow);
    set_style_checks(dialog(), kBlocksBold, kBlocksItalic, kBlocksOutline, kBlocksShadow);
    set_justification_radios(dialog(), kBlocksLeft, kBlocksCentre, kBlocksRight);
}

void choose_unit(SInt16 code)
{
    // Setting all seven radios keeps exactly one on, for a code from 0 to 6.
    for (SInt16 c = 0; c < 7; ++c)
        set(kUnitRadios[c], c == code);
    // Kept outside the working copy until store_time_page has passed all its checks.
    g.time_base = code;
    // Code 0 is the unit the user names himself, so only then is the label field shown.
    if (code == 0) {
        ShowDItem(dialog(), kPrefsUnitLabel);
        select_text(kPrefsUnitLabel);
    } else {
        HideDItem(dialog(), kPrefsUnitLabel);
    }
}

void show_time_page()
{
    set_item_text(dialog(), kPrefsStart, time_text(g.work.starttime));
    set_item_text(dialog(), kPrefsStop, time_text(g.work.stoptime));
    show_dt_field(dialog(), false, kPrefsDt, kPrefsReciprocalLabel, g.work.dt);
    set(kPrefsReciprocal, false);
    // The step is first shown in plain form, then once more in the reciprocal form if the
    // preferences ask for it, with the check box kept in step.
    if (g.work.dt_as_fraction) {
        show_dt_field(dialog(), true, kPrefsDt, kPrefsReciprocalLabel, g.work.dt);
        set(kPrefsReciprocal, true);
    }
    // Gives the shared time checks the step shown as their starting value; store_time_page reads
    // the accepted step from the same place.
    time_check_state().last_dt = g.work.dt;
    // Starts at 1 because code 0 has no entry in the list of unit names.
    for (SInt16 code = 1; code < 7; ++code)
        set_item_title(dialog(), kUnitRadios[code], dialog_string(kTimeUnitNames, kUnitNames[code]));
    set_item_text(dialog(), kPrefsUnitLabel, g.work.time_label);
    // A stored code outside 0 to 6 would index past the radio table, so it falls back to 0.
    choose_unit(g.work.time_base >= 0 && g.work.time_base < 7 ? g.work.time_base : 0);
    set(kPrefsEuler, g.work.intmethod == kEuler);
    set(kPrefsRk2, g.work.intmethod == kRungeKutta2);
    set(kPrefsRk4, g.work.intmethod == kRungeKutta4);
    set_item_text(dialog(), kPrefsPause, pause_text(g.work.pause_interval));
    // Comes last because choose_unit selects the label field when the code is 0.
    select_text(kPrefsStart);
}

void show_page(SInt16 page)
{
    // Set before anything is drawn or stored: the popup box, the filter, handle_item and
    // store_page all go by g.page.
    g.page = page;
    // Written to the working copy only, so the next opening starts on this page if the dialog ends
    // with OK, but not after Cancel.
    g.work.selected_prefs_item = page;
    // The items must exist before the show functions below can set their values.
    append_ditl_items(dialog(), prefs_page_ditl(page), SInt16(-kPrefsPageAnchor));
    switch (page) {
    case kModelPage: show_model_page(); break;
    case kObjectsPage: show_objects_page(); break;
    case kStocksFlowsPage: show_flows_page(); break;
    case kTablesGraphsPage: show_tables_page(); break;
    case kTextBlocksPage: show_blocks_page(); break;
    case kTimeSpecsPage: show_time_page(); break;
    case kLockPage: show_lock_page(dialog(), g.lock); break;
    default: break;
    }
    // The popup box shows the name of g.page and has to be drawn again for the new page.
    redraw_item(kPrefsPagePopup);
}

// --- Storing a page ---

void store_model_page()
{
    // Font and size come from the shared format state, where the popups left them; the page has no
    // field of its own to read them from.
    g.work.var_name_font = format_state().font;
    g.work.var_name_size = format_state().size;
    g.work.anim_stock = g.anim[0];
    g.work.anim_flow = g.anim[1];
    g.work.anim_conv = g.anim[2];
    g.work.show_diagram_pages = on(kModelPages);
    // A checked box stores 0 and an unchecked one 1, the reverse of show_model_page.
    g.work.link_map_model = SInt16(1 - (on(kModelLinkMap) ? 1 : 0));
    set_bit(&g.work.report_options, 8, !on(kModelBit8));
    set_bit(&g.work.report_options, 9, !on(kModelBit9));
    set_bit(&g.work.report_options, 13, !on(kModelBit13));
    set_bit(&g.work.report_options, 11, on(kModelBit11));
}

void store_objects_page()
{
    g.work.retain_end_value = on(kObjectsRetain);
    // The box hides the name while the field shows it, hence the subtraction: checked stores 0.
    g.work.show_name = SInt16(1 - (on(kObjectsHideName) ? 1 : 0));
    set_bit(&g.work.report_options, 10, on(kObjectsBit10));
}

void store_flows_page()
{
    g.work.cant_go_neg = on(kFlowsNonNegative);
    g.work.biflow = on(kFlowsBiflow);
    // Bit 14 is set for Display1 alone, so a value of 0xC000 comes back as 0x8000 with Display2
    // still chosen.
    set_bit(&g.work.report_options, 14, !on(kFlowsDisplay2) && on(kFlowsDisplay1));
    set_bit(&g.work.report_options, 15, on(kFlowsDisplay2));
}

void store_tables_page()
{
    g.work.vertical = on(kTablesVertical);
    g.work.every_dt = on(kTablesEveryDt);
    for (const Bit_Pair &p : kTablePairs)
        set_bit(&g.work.report_options, p.bit, on(p.set));
    if (g.work.every_dt) {
        // The interval field is hidden while every step is printed, so its text is not read and a
        // fixed 1.0 is stored.
        g.work.print_interval = 1.0;
        return;
    }
    double interval = 0;
    // The lower limit is the step of the working copy, which includes a change made on the time
    // specs page earlier in this dialog.
    if (read_min_number_field(dialog(), kTablesInterval, g.work.dt, &interval))
        g.work.print_interval = interval;
    else
        g.error = true;
}

void store_blocks_page()
{
    const Format_State &f = format_state();
    g.work.tblock_font = f.font;
    g.work.tblock_size = f.size;
    g.work.border = SInt16(f.border);
    g.work.style = f.face;
    // The justification goes to two places: pending, for the changes applied at OK, and
    // report_options, where the preferences keep it.
    g.pending.justification = f.justification;
    g.work.report_options = with_prefs_justification(g.work.report_options, f.justification);
}

// --- The time specs page's checks ---

bool check_pause(double dt, double *pause)
{
    // Blanks at both ends are dropped first, so that the infinity word is also recognised with
    // spaces around it.
    std::string s = skip_blanks(text(kPrefsPause).c_str());
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    // Tested before the number check, and not held against the step: an infinite pause has no
    // multiple to test.
    if (is_infinity_text(s.c_str())) {
        *pause = plus_infinity();
        return true;
    }
    const SInt16 code = check_number_text(s.c_str());
    // strtod also accepts words such as "nan" and turns 1e999 into infinity, so the value must be
    // finite as well as pass the text check.
    if (code <= 0 || !std::isfinite(number_of(s))) {
        reject_time_field(dialog(), kPrefsPause, code < 0 ? kPauseEmpty : kNotNumber);
        return false;
    }
    const double value = number_of(s);
    // With a step of 0.25, a pause of 0.1 is refused as below the step and 0.6 as no multiple of
    // it, while 0.75 passes.
    if (value < dt || !is_near_multiple(value, dt)) {
        reject_dialog_field(dialog(), kPrefsPause, value < dt ? kPauseBelowDt : kPauseNotMultiple);
        return false;
    }
    *pause = value;
    return true;
}

// Every check of the page in order; the working copy changes only when all have passed.
void store_time_page()
{
    time_check_state().error_flag = 0;
    if (!check_dt_field(dialog(), kPrefsDt, kPrefsReciprocal, false)) {
        g.error = true;
        return;
    }
    // The step accepted by check_dt_field is taken from the shared state; the checks that follow
    // use it, not the old work.dt.
    const double dt = time_check_state().last_dt;
    // A local copy, so that a refusal further down leaves the working copy as it was.
    double interval = g.work.print_interval;
    // With an interval of 0.5 and a new step of 1, the user is asked; agreeing raises the interval
    // to 1, declining leaves the step selected for correction.
    if (!g.work.every_dt && dt > interval) {
        if (!ask(kAskAlert, kIntervalBelowDt)) {
            select_text(kPrefsDt);
            g.error = true;
            return;
        }
        interval = dt;
    }
    double from = 0, to = 0, pause = 0;
    // The pause is checked only after the time span has passed, so one refusal is shown at a time.
    if (!check_time_span(dialog(), kPrefsStart, kPrefsStop, dt, &from, &to, false) || !check_pause(dt, &pause)) {
        g.error = true;
        return;
    }
    const Global_Prefs &stored = global_prefs();
    bool reset = false, fit = false;
    // Compared with the stored preferences and not the working copy, so a change kept from an
    // earlier visit to this page is asked about again.
    if (from != stored.starttime || to != stored.stoptime || dt != stored.dt) {
        if (any_multi_run_page_in_use()) {
            if (!ask(kDeclineAlert, kRunTimesChanged)) {
                g.error = true;
                return;
            }
            reset = true;
        }
        // Asked only when the step itself differs; changed start or stop times alone do not lead
        // here.
        if (dt != stored.dt && !discrete_parameters_fit_dt(dt)) {
            if (!ask(kDeclineAlert, kDiscreteTimesOff)) {
                g.error = true;
                return;
            }
            fit = true;
        }
    }
    // Agreement is only noted here. An earlier one is kept when the page is stored again, and
    // apply_global_prefs_changes receives both flags at OK.
    g.pending.reset_runs = g.pending.reset_runs || reset;
    g.pending.fit_discrete = g.pending.fit_discrete || fit;
    g.work.print_interval = interval;
    // Euler is the fallback when neither Runge-Kutta radio is on.
    g.work.intmethod = on(kPrefsRk4) ? kRungeKutta4 : on(kPrefsRk2) ? kRungeKutta2 : kEuler;
    g.work.time_base = g.time_base;
    g.work.starttime = from;
    g.work.stoptime = to;
    g.work.dt = dt;
    g.work.pause_interval = pause;
    g.work.dt_as_fraction = on(kPrefsReciprocal);
    std::string label = text(kPrefsUnitLabel);
    // Leaves room for the terminator. Clearing the whole field before the copy then ends the text
    // and removes the rest of a longer old label.
    label.resize(std::min(label.size(), sizeof g.work.time_label - 1));
    std::memset(g.work.time_label, 0, sizeof g.work.time_label);
    std::memcpy(g.work.time_label, label.data(), label.size());
}

// The page shown stored into the working copy; false (the page stays) when a check refused.
bool store_page()
{
    // Cleared at each attempt, or one refusal would block the page even after the user has
    // corrected it.
    g.error = false;
    switch (g.page) {
    case kModelPage: store_model_page(); break;
    case kObjectsPage: store_objects_page(); break;
    case kStocksFlowsPage: store_flows_page(); break;
    case kTablesGraphsPage: store_tables_page(); break;
    case kTextBlocksPage: store_blocks_page(); break;
    case kTimeSpecsPage: store_time_page(); break;
    case kLockPage: store_lock_page(dialog(), &g.lock); break;
    default: break;
    }
    return !g.error;
}

// --- Clicks ---

void flip_reciprocal()
{
    if (!check_dt_field(dialog(), kPrefsDt, kPrefsReciprocal, true))
        return;
    SInt16 code = 0;
    // The step must be read before the box is flipped, because the box tells read_dt_field which
    // form the text is in. The same step is then shown in the other form.
    const double dt = read_dt_field(dialog(), kPrefsDt, kPrefsReciprocal, &code);
    if (code != 1)
        return;
    flip(kPrefsReciprocal);
    show_dt_field(dialog(), on(kPrefsReciprocal), kPrefsDt, kPrefsReciprocalLabel, dt);
    select_text(kPrefsDt);
}

void choose_block_border(SInt32 border)
{
    // Choosing the current border again changes nothing, so the radios are left alone.
    if (format_state().border == border)
        return;
    format_state().border = border;
    set_border_radios(dialog(), kBlockBorderRadios, border);
}

void handle_blocks_item(SInt16 hit)
{
    Format_State &f = format_state();
    // A border can be chosen by its radio or by clicking its line sample; both runs of items map
    // to codes 1 to 4, so the third sample gives 3.
    if (hit >= kBlocksThin && hit <= kBlocksThinThin)
        choose_block_border(hit - kBlocksThin + 1);
    else if (hit >= kBlocksFirstSample && hit <= kBlocksFirstSample + 3)
        choose_block_border(hit - kBlocksFirstSample + 1);
    else if (hit == kBlocksNoBorder)
        choose_block_border(0);
    else if (hit == kBlocksBold || hit == kBlocksItalic || hit == kBlocksOutline || hit == kBlocksShadow) {
        // The box and the face bit are both toggled, which keeps them in step only if they agreed
        // when the page was shown.
        flip(hit);
        const SInt16 value = hit == kBlocksBold ? bold : hit == kBlocksItalic ? italic : hit == kBlocksOutline ? outline : shadow;
        f.face = SInt16(f.face ^ value);
    } else if (hit >= kBlocksLeft && hit <= kBlocksRight) {
        // These are the toolbox's text justification values: 0 left, 1 centre and -1 right.
        f.justification = hit == kBlocksLeft ? 0 : hit == kBlocksCentre ? 1 : -1;
        set_justification_radios(dialog(), kBlocksLeft, kBlocksCentre, kBlocksRight);
    }
    redraw_sample();
}

void handle_item(SInt16 hit)
{
    // Item numbers are shared between pages: 13 and 14 are a radio pair on the tables page and
    // unit radios on the time specs page. The page must therefore be known before a hit means
    // anything.
    switch (g.page) {
    case kModelPage:
        if (hit >= kModelAnimStock && hit <= kModelAnimConv) {
            // The item's offset from kModelAnimStock is the index into g.anim, so the three items
            // must stay consecutive and in the order stock, flow, converter.
            g.anim[hit - kModelAnimStock] = !g.anim[hit - kModelAnimStock];
            redraw_item(hit);
        } else if (hit >= kModelPages && hit <= kModelBit13) {
            flip(hit);
        }
        break;
    case kObjectsPage:
        if (hit == kObjectsBit10 || hit == kObjectsRetain || hit == kObjectsHideName)
            flip(hit);
        break;
    case kStocksFlowsPage:
        if (hit == kFlowsNonNegative)
            flip(hit);
        else if (hit == kFlowsUniflow || hit == kFlowsBiflow) {
            set(kFlowsUniflow, hit == kFlowsUniflow);
            set(kFlowsBiflow, hit == kFlowsBiflow);
        } else if (hit >= kFlowsDisplay0 && hit <= kFlowsDisplay2) {
            // The three display items are taken as consecutive numbers, and the loop leaves only
            // the one clicked on.
            for (SInt16 item = kFlowsDisplay0; item <= kFlowsDisplay2; ++item)
                set(item, item == hit);
        }
        break;
    case kTablesGraphsPage:
        if (hit == kTablesVertical) {
            flip(hit);
        } else if (hit == kTablesEveryDt) {
            // Flip first: show_interval_field reads the box to decide between hiding and showing
            // the field.
            flip(hit);
            show_interval_field();
        } else {
            for (const Bit_Pair &p : kTablePairs)
                if (hit == p.set || hit == p.clear) {
                    set(p.set, hit == p.set);
                    set(p.clear, hit == p.clear);
                }
        }
        break;
    case kTextBlocksPage:
        handle_blocks_item(hit);
        break;
    case kTimeSpecsPage:
        // A click on the radio already on is ignored, so the label field is not selected again
        // under code 0.
        for (SInt16 code = 0; code < 7; ++code)
            if (hit == kUnitRadios[code] && !on(hit))
                choose_unit(code);
        if (hit >= kPrefsEuler && hit <= kPrefsRk4)
            for (SInt16 item = kPrefsEuler; item <= kPrefsRk4; ++item)
                set(item, item == hit);
        if (hit == kPrefsReciprocal)
            flip_reciprocal();
        break;
    case kLockPage:
        click_lock_page(dialog(), hit);
        break;
    default:
        break;
    }
}

void page_menu()
{
    MenuHandle menu = GetMenu(kPrefsPageMenu);
    if (!menu)
        return;
    // Menu item numbers are page numbers, which is why g.page serves here, in the pop-up call and
    // in the popup box's text.
    CheckItem(menu, g.page, true);
    // PopUpMenuSelect needs the menu in the menu list; hierMenu puts it there without a title in
    // the menu bar.
    InsertMenu(menu, hierMenu);
    const Rect box = dialog_item_rect(dialog(), kPrefsPagePopup);
    Point at{SInt16(box.top + 2), box.left};
    LocalToGlobal(&at);
    const Rect title = dialog_item_rect(dialog(), kPrefsPageTitle);
    InvertRect(&title);
    const long choice = PopUpMenuSelect(menu, at.v, at.h, g.page);
    InvertRect(&title);
    // Taken out of the menu list before it is disposed of, or the list would keep a dead handle.
    DeleteMenu(kPrefsPageMenu);
    DisposeMenu(menu);
    // The low word is the item and the high word the menu number. Choosing nothing gives a high
    // word of 0, so the test below fails and the page stays.
    const SInt16 chosen = SInt16(choice & 0xFFFF);
    if ((choice >> 16) == kPrefsPageMenu && prefs_page_ditl(chosen) != 0)
        choose_prefs_page(chosen);
}

bool in_item(DialogPtr d, SInt16 item, Point local)
{
    const Rect r = dialog_item_rect(d, item);
    return PtInRect(local, &r);
}

// --- Drawing the animation switches ---

void draw_anim_icon(DialogPtr d, SInt16 item, int which)
{
    const Rect r = dialog_item_rect(d, item);
    EraseRect(&r);
    // The outer frame is what shows that the switch is on.
    if (g.anim[which])
        FrameRect(&r);
    Rect icon = r;
    InsetRect(&icon, 15, 15);
    // Insetting by 15 on each side leaves nothing of a box 30 pixels wide or less; the icon then
    // fills the whole item.
    if (icon.right <= icon.left || icon.bottom <= icon.top)
        icon = r;
    if (which == 0) {
        FrameRect(&icon);
    } else if (which == 1) {
        // The flow is a line across the middle with an 8 by 8 oval centred on it.
        const SInt16 mid = SInt16((icon.top + icon.bottom) / 2);
        MoveTo(icon.left, mid);
        LineTo(icon.right, mid);
        Rect valve{SInt16(mid - 4), SInt16((icon.left + icon.right) / 2 - 4), SInt16(mid + 4),
                   SInt16((icon.left + icon.right) / 2 + 4)};
        FrameOval(&valve);
    } else {
        FrameOval(&icon);
    }
}

} // namespace

// Also serves as the test for a valid page: 0 means there is none with that number.
SInt16 prefs_page_ditl(SInt16 page) { return page >= 1 && page <= kLockPage ? kPageDitls[page] : SInt16(0); }
DialogPtr global_prefs_dialog_open() { return g.dialog; }
SInt16 global_prefs_page() { return g.dialog ? g.page : SInt16(0); }

bool choose_prefs_page(SInt16 page)
{
    if (!g.dialog || page == g.page || prefs_page_ditl(page) == 0)
        return false;
    // The old page is stored before its items go away, since its values are read from them; a
    // refusal keeps the page and its text.
    if (!store_page())
        return false;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(dialog());
    if (g.page == kModelPage || g.page == kTextBlocksPage) {
        // The popup boxes leave no trace behind them.
        for (SInt16 item : {SInt16(8), SInt16(9), SInt16(10)}) {
            // Done while the old page's items are still in the dialog, because the rectangles are
            // looked up by item number. The extra 5 pixels take in what is drawn just outside the
            // boxes.
            Rect r = dialog_item_rect(dialog(), item);
            InsetRect(&r, -5, -5);
            EraseRect(&r);
        }
    }
    // Uses the old g.page, which show_page overwrites, so the removal has to come first.
    remove_ditl_items(dialog(), prefs_page_ditl(g.page));
    Rect all = dialog()->portRect;
    InvalRect(&all);
    show_page(page);
    SetPort(saved);
    return true;
}

// --- The filter and the user items ---

Boolean global_pref_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    // Events the standard filter handles end here; only other mouse clicks are looked at below.
    if (standard_dialog_filter(d, event, item))
        return true;
    if (event->what != mouseDown)
        return false;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    // The event carries a global point, while item rectangles are in the dialog's own coordinates.
    Point local = event->where;
    GlobalToLocal(&local);
    SetPort(saved);
    if (in_item(d, kPrefsPagePopup, local) || in_item(d, kPrefsPageTitle, local)) {
        // The page has already been changed, or kept, when this returns; the item reported only
        // ends this turn of ModalDialog.
        page_menu();
        *item = kPrefsPageTitle;
        return true;
    }
    // The popups are handled in the filter because they must track the mouse from the press
    // onward. The page is tested first, since other pages reuse the item numbers.
    if (g.page == kTextBlocksPage) {
        if (in_item(d, kBlocksFontBox, local) || in_item(d, kBlocksFontLabel, local)) {
            choose_font_popup(d, kBlocksFontLabel, kBlocksFontBox, kBlocksSizeBox);
            // Only the text blocks page has a sample to follow the new font or size; the model
            // page branch has none.
            redraw_sample();
            *item = kBlocksFontLabel;
            return true;
        }
        if (in_item(d, kBlocksSizeBox, local) || in_item(d, kBlocksSizeLabel, local)) {
            choose_size_popup(d, kBlocksSizeLabel, kBlocksSizeBox, kPrefsSizeMenu);
            redraw_sample();
            *item = kBlocksSizeLabel;
            return true;
        }
    } else if (g.page == kModelPage) {
        if (in_item(d, kModelFontBox, local) || in_item(d, kModelFontLabel, local)) {
            choose_font_popup(d, kModelFontLabel, kModelFontBox, kModelSizeBox);
            *item = kModelFontLabel;
            return true;
        }
        if (in_item(d, kModelSizeBox, local) || in_item(d, kModelSizeLabel, local)) {
            choose_size_popup(d, kModelSizeLabel, kModelSizeBox, kPrefsSizeMenu);
            *item = kModelSizeLabel;
            return true;
        }
    }
    return false;
}

void draw_global_prefs_popbox(DialogPtr d, SInt16 item)
{
    Rect r = dialog_item_rect(d, item);
    FrameRect(&r);
    InsetRect(&r, 1, 1);
    EraseRect(&r);
    // Undoes the inset used to erase the inside, so that the arrow, the shadow and the clipping
    // work from the full box.
    InsetRect(&r, -1, -1);
    draw_popup_arrow(r);
    draw_dimension_popup_shadow(r);
    MenuHandle menu = GetMenu(kPrefsPageMenu);
    if (!menu)
        return;
    Str255 name{};
    GetItem(menu, g.page, name);
    DisposeMenu(menu);
    RgnHandle clip = NewRgn();
    GetClip(clip);
    // A page name longer than the box is cut at its edge; the former clip region is put back after
    // the drawing.
    ClipRect(&r);
    FontInfo info{};
    GetFontInfo(&info);
    // The baseline leaves the descent and 2 pixels below it: with a bottom of 40 and a descent of
    // 3, the text stands at 35.
    MoveTo(SInt16(r.left + 12), SInt16(r.bottom - 2 - info.descent));
    DrawString(name);
    SetClip(clip);
    DisposeRgn(clip);
}

void draw_global_prefs_title(DialogPtr d, SInt16 item)
{
    const Rect r = dialog_item_rect(d, item);
    Str255 title;
    string_to_pstring(dialog_string(kDialogTexts, kPageWord), title);
    MoveTo(SInt16(r.left + 2), SInt16(r.bottom - 3));
    DrawString(title);
}

void draw_anim_stock(DialogPtr d, SInt16 item) { draw_anim_icon(d, item, 0); }
void draw_anim_flow(DialogPtr d, SInt16 item) { draw_anim_icon(d, item, 1); }
void draw_anim_conv(DialogPtr d, SInt16 item) { draw_anim_icon(d, item, 2); }

// --- Opening and closing ---

void init_global_prefs() { load_global_preference_defaults(); }

void global_prefs_dialog()
{
    // The state is a single record, so a second opening while the dialog is up must not reset it.
    if (g.dialog)
        return;
    g = Prefs_Dialog{};
    // All pages edit this copy, so Cancel has nothing to undo.
    g.work = global_prefs();
    begin_modal();
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = GetNewDialog(kPrefsDialog, nullptr, in_front_of_all());
    if (!d) {
        // Every way out after begin_modal has to pair it with end_modal; here g.dialog is still
        // null, so the dialog counts as closed.
        end_modal();
        return;
    }
    // Must be set before the page is shown, because the helpers reach the dialog through g.
    g.dialog = d;
    SetPort(d);
    set_user_item_proc(d, kPrefsOutline, draw_default_button_outline);
    set_user_item_proc(d, kPrefsPagePopup, draw_global_prefs_popbox);
    set_user_item_proc(d, kPrefsPageTitle, draw_global_prefs_title);
    g.pending = Prefs_Pending{};
    const Model_Handle model = current_parts().model;
    // An open model's drawing gives the justification; without a model it is decoded from the
    // preferences.
    g.pending.justification = model ? drawing_mode_3way(model_layer_drawing(model)) : prefs_justification(g.work.report_options);
    g.anim[0] = g.work.anim_stock != 0;
    g.anim[1] = g.work.anim_flow != 0;
    g.anim[2] = g.work.anim_conv != 0;
    g.lock = document_lock_settings();
    // A page number from an edited settings file that names no page opens the first.
    const SInt16 page = prefs_page_ditl(g.work.selected_prefs_item) ? g.work.selected_prefs_item : SInt16(kModelPage);
    show_page(page);
    ShowWindow(d);
    SelectWindow(d);
    for (;;) {
        SInt16 hit = 0;
        ModalDialog(global_pref_filter_proc, &hit);
        // With no input to come and nothing hit, the loop would turn for ever, so it is ended as a
        // Cancel.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kPrefsCancel;
        if (hit == kPrefsCancel)
            break;
        if (hit == kPrefsOK) {
            // A refused check keeps the dialog open on the same page. The other pages were stored
            // when the user left them.
            if (!store_page())
                continue;
            // Created before the changes and asked after them, so that it spans both apply calls.
            const Form_Watch form;
            // Applied while global_prefs() still holds the old preferences; the new ones replace
            // them only after the document has been dealt with.
            apply_global_prefs_changes(g.work, g.pending);
            apply_lock_settings(g.lock);
            form.mark_if_changed();
            global_prefs() = g.work;
            // Takes no argument, so the new preferences must already be in place.
            save_preferences();
            break;
        }
        handle_item(hit);
    }
    DisposeDialog(d);
    // Makes global_prefs_dialog_open answer null and global_prefs_page answer 0 again.
    g = Prefs_Dialog{};
    SetPort(saved);
    end_modal();
}

void install_global_prefs_dialog()
{
    // The shell reaches this dialog only through these hooks, so they must be installed before it
    // loads preferences or opens the dialog by them.
    Settings_Dialog_Hooks &h = settings_dialog_hooks();
    h.load_global_preferences = init_global_prefs;
    h.global_prefs_dialog = global_prefs_dialog;
    h.apply_preferences_to_document = apply_global_prefs_to_document;
}
