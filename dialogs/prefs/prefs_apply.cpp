// Applying the global preferences to the document.
#include "dialogs/prefs/prefs_apply.h"

#include "dialogs/kit/item_access.h"
#include "dialogs/run_settings/time_checks.h"
#include "shell/documents/open_document.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"

#include <cstring>

namespace {

constexpr SInt16 kRefusals = 2000, kDiscreteEulerOnly = 121;
constexpr UInt16 kLeftBit = 0x20, kCentreBit = 0x40, kRightBit = 0x80;

bool bit(UInt16 word, int n) { return (word >> n) & 1; }

// Bit 15 wins over bit 14: 0xC000 gives 2, 0x4000 gives 1, and neither bit gives 0.
SInt16 display_mode(UInt16 options) { return bit(options, 15) ? 2 : bit(options, 14) ? 1 : 0; }

// Null without a current Model; both_drawings tests for that before it calls a setter.
Drawing_Handle model_layer() { return current_parts().model ? model_layer_drawing(current_parts().model) : nullptr; }
Drawing_Handle process_layer() { return current_parts().model ? process_layer_drawing(current_parts().model) : nullptr; }

// Calls the setter for each of the Model's two layers that exists; a missing one is passed over
// without an error.
template <typename F> void both_drawings(F set)
{
    if (Drawing_Handle d = model_layer())
        set(d);
    if (Drawing_Handle d = process_layer())
        set(d);
}

// Writes the four values together, whereas the dialog's OK hands them over one at a time.
void apply_text_block_format(const Global_Prefs &p)
{
    both_drawings([&](Drawing_Handle d) {
        set_drawing_spec_66(d, p.tblock_font);
        set_drawing_spec_68(d, p.tblock_size);
        set_drawing_spec_70(d, p.border);
        set_drawing_spec_72(d, p.style);
    });
}

void apply_value_display_options(const Global_Prefs &p)
{
    both_drawings([&](Drawing_Handle d) {
        set_drawing_spec_62(d, p.retain_end_value);
        set_drawing_spec_64(d, p.show_name);
    });
}

// The option bits that the document keeps (bits 0 to 3, 10, 12, 13), the drawing's bits 8 and 9
// and the Model's run flag 5, each made equal to the preferences' bit (the setters named "clear"
// clear the bit when asked to); `only` limits it to bits.
void apply_option_bits(UInt16 options, UInt16 only)
{
    Handle play = current_parts().play;
    // Bits outside `only` are not touched, so the document keeps its own values there.
    auto wanted = [&](int n) { return (only >> n) & 1; };
    if (wanted(0))
        set_pref_opt_0(play, bit(options, 0));
    if (wanted(1))
        set_pref_opt_1_clear(play, !bit(options, 1));
    if (wanted(2))
        set_pref_opt_2_clear(play, !bit(options, 2));
    if (wanted(3))
        set_pref_opt_3_clear(play, !bit(options, 3));
    if (wanted(12))
        set_pref_opt_12_clear(play, !bit(options, 12));
    if (wanted(13))
        set_pref_opt_13_clear(play, !bit(options, 13));
    if (wanted(10))
        set_pref_opt_10(play, bit(options, 10));
    if (wanted(8))
        set_drawing_flag_8_clear(model_layer(), !bit(options, 8));
    if (wanted(9))
        set_drawing_flag_9_clear(model_layer(), !bit(options, 9));
    // Bit 11 belongs to the simulation model and is skipped when there is none.
    if (wanted(11) && current_simulation_model())
        set_run_flag_5(current_simulation_model(), bit(options, 11));
}

} // namespace

// Centre is tested first, so 0xC0 gives 1, while 0x80 alone gives -1. The left bit and no bit at
// all both give 0; a caller that must tell them apart has to test the bits itself.
SInt32 prefs_justification(UInt16 options)
{
    if (options & kCentreBit)
        return 1;
    if (options & kRightBit)
        return -1;
    return 0;
}

// Leaves exactly one of the three bits on, since the old ones are cleared first: 0x0421 with 1
// becomes 0x0401 and then 0x0441. A value other than 1 or -1 counts as left.
UInt16 with_prefs_justification(UInt16 options, SInt32 justification)
{
    options = UInt16(options & ~(kLeftBit | kCentreBit | kRightBit));
    return UInt16(options | (justification == 1 ? kCentreBit : justification == -1 ? kRightBit : kLeftBit));
}

// Both ways of applying the preferences call this at their end, so new drawings follow the record
// whether it came from the dialog or was applied to a document just read.
void take_new_drawing_defaults(const Global_Prefs &p)
{
    Draw_Defaults &d = draw_defaults();
    d.var_name_font = p.var_name_font;
    d.var_name_size = p.var_name_size;
    d.report_options = SInt16(p.report_options);
    d.anim_stock = UInt8(p.anim_stock);
    d.anim_flow = UInt8(p.anim_flow);
    d.anim_conv = UInt8(p.anim_conv);
    d.retain_end_value = p.retain_end_value;
    d.show_name = p.show_name;
    d.tblock_font = p.tblock_font;
    d.tblock_size = p.tblock_size;
    d.border = p.border;
    d.style = p.style;
}

// Compares the working copy with the record field by field and hands over what differs. The record
// must still hold the old values at the call: copied over beforehand, it would equal the working
// copy and these comparisons would find nothing to apply.
void apply_global_prefs_changes(const Global_Prefs &w, const Prefs_Pending &pending)
{
    const Global_Prefs &g = global_prefs();
    Handle play = current_parts().play;
    bool changed = false; // a value the document keeps
    // May be null; the run times and the integration method are then skipped.
    Run_Specs *specs = current_run_specs();
    Drawing_Handle model = model_layer();
    bool redraw = false;
    if (w.cant_go_neg != g.cant_go_neg) {
        set_cant_go_neg_default(w.cant_go_neg);
        changed = true;
    }
    if (w.biflow != g.biflow) {
        set_biflow_default(w.biflow);
        changed = true;
    }
    // Only the display mode of bits 14 and 15 is handed over here; the other option bits follow
    // near the end.
    if (w.report_options != g.report_options) {
        set_pref_display_mode(play, display_mode(w.report_options));
        changed = true;
    }
    if (w.var_name_font != g.var_name_font) {
        // Font changes only note that a redraw is due, so that svc_set_diagram_font runs once
        // after the last of them.
        set_drawing_font_face(model, w.var_name_font), redraw = true;
        changed = true;
    }
    if (w.var_name_size != g.var_name_size) {
        set_drawing_font_size(model, w.var_name_size), redraw = true;
        changed = true;
    }
    if (w.anim_stock != g.anim_stock) {
        set_drawing_spec_57(model, UInt8(w.anim_stock));
        changed = true;
    }
    if (w.anim_flow != g.anim_flow) {
        set_drawing_spec_58(model, UInt8(w.anim_flow));
        changed = true;
    }
    if (w.anim_conv != g.anim_conv) {
        set_drawing_spec_59(model, UInt8(w.anim_conv));
        changed = true;
    }
    if (w.show_diagram_pages != g.show_diagram_pages) {
        set_pref_flag_9(play, w.show_diagram_pages != 0), redraw = true;
        changed = true;
    }
    // Start, stop and DT passed the time page's checks together; they go in together.
    const bool times_changed = w.starttime != g.starttime || w.stoptime != g.stoptime || w.dt != g.dt;
    if (times_changed && specs) {
        set_run_times(w.starttime, w.stoptime, w.dt);
        changed = true;
    }
    // Comes after the new times are stored, and fits the discrete stocks to the same DT.
    if (pending.fit_discrete) {
        fit_discrete_parameters_to_dt(w.dt);
        changed = true;
    }
    if (pending.reset_runs) {
        reset_multi_run_pages();
        changed = true;
    }
    if (w.intmethod != g.intmethod && specs) {
        // The discrete mode goes with Euler alone: another method is refused with an alert, the
        // document's method stays, and the remaining values are still applied.
        if ((specs->run_flags & kRunCycleTime) && w.intmethod != kEuler)
            show_message_alert(kStopAlert, dialog_string(kRefusals, kDiscreteEulerOnly).c_str());
        else
            set_run_integration_method(UInt8(w.intmethod)), changed = true;
    }
    if (w.time_base != g.time_base) {
        set_run_time_base(w.time_base);
        changed = true;
    }
    // The comparison is bounded by the size of the field, so a label that fills it without a
    // terminator is not read past its end.
    if (std::strncmp(w.time_label, g.time_label, sizeof w.time_label) != 0) {
        set_run_time_label(w.time_label);
        changed = true;
    }
    // Two infinite pauses compare equal and leave the document alone; a NaN on either side counts
    // as a change.
    if (!(w.pause_interval == g.pause_interval)) {
        set_run_pause_interval(w.pause_interval);
        changed = true;
    }
    if (w.dt_as_fraction != g.dt_as_fraction) {
        set_run_dt_as_fraction(w.dt_as_fraction);
        changed = true;
    }
    const Pad_Services &pads = pad_services();
    // The hooks may be unset, so each is tested before its call. By now the new times are stored,
    // which the graphs are prepared for.
    if (times_changed && pads.any_user_curve_page && pads.any_user_curve_page() && pads.prepare_graphs_for_run)
        pads.prepare_graphs_for_run(1);
    // Each value alone, so that one changed leaves the others as the document's drawings keep them.
    const struct {
        SInt16 now, stored;
        void (*set)(Drawing_Handle, SInt16);
    } block_values[] = {{w.tblock_font, g.tblock_font, set_drawing_spec_66},
                        {w.tblock_size, g.tblock_size, set_drawing_spec_68},
                        {w.border, g.border, set_drawing_spec_70},
                        {w.style, g.style, set_drawing_spec_72}};
    for (const auto &v : block_values)
        if (v.now != v.stored) {
            both_drawings([&](Drawing_Handle d) { v.set(d, v.now); });
            changed = true;
        }
    // Compared with the drawing's own justification rather than with the record, because the
    // dialog's choice travels in `pending`.
    if (drawing_mode_3way(model) != pending.justification) {
        both_drawings([&](Drawing_Handle d) { set_drawing_mode_3way(d, SInt16(pending.justification)); });
        changed = true;
    }
    if (w.retain_end_value != g.retain_end_value) {
        both_drawings([&](Drawing_Handle d) { set_drawing_spec_62(d, w.retain_end_value); });
        changed = true;
    }
    if (w.show_name != g.show_name) {
        both_drawings([&](Drawing_Handle d) { set_drawing_spec_64(d, w.show_name); });
        changed = true;
    }
    if (w.vertical != g.vertical) {
        set_pref_table_default(play, w.vertical);
        changed = true;
    }
    if (w.every_dt != g.every_dt) {
        set_report_every_dt(play, w.every_dt != 0);
        changed = true;
    }
    if (w.print_interval != g.print_interval) {
        set_report_interval(play, w.print_interval);
        changed = true;
    }
    if (w.report_options != g.report_options) {
        // The exclusive or leaves the bits that differ: 0x000C against 0x0004 gives 0x0008, so bit
        // 3 alone is handed over.
        apply_option_bits(w.report_options, UInt16(w.report_options ^ g.report_options));
        changed = true;
    }
    if (redraw)
        svc_set_diagram_font();
    if (changed)
        mark_document_changed();
    // The defaults for new drawings and documents are taken even when nothing in the open document
    // changed.
    take_new_drawing_defaults(w);
    take_new_document_defaults(w);
}

// Applies the record without comparing, and does not itself mark the document changed.
void apply_global_prefs_to_document()
{
    const Global_Prefs &p = global_prefs();
    set_cant_go_neg_default(p.cant_go_neg);
    set_biflow_default(p.biflow);
    apply_text_block_format(p);
    // With none of the three bits set the drawings keep their justification; without this test
    // prefs_justification would answer 0 and turn them left.
    if (p.report_options & (kLeftBit | kCentreBit | kRightBit))
        both_drawings([&](Drawing_Handle d) { set_drawing_mode_3way(d, SInt16(prefs_justification(p.report_options))); });
    apply_value_display_options(p);
    Handle play = current_parts().play;
    set_pref_table_default(play, p.vertical);
    // The mask is 0x1C0C. Bits 0, 1, 8, 9 and 13 are left out, so the document just read keeps its
    // own values for them.
    apply_option_bits(p.report_options, UInt16((1u << 2) | (1u << 3) | (1u << 10) | (1u << 11) | (1u << 12)));
    take_new_drawing_defaults(p);
}
