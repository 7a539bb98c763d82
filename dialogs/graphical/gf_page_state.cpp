/*
 * Holds the one record of page state that the page's modules share through gf_page(), with helpers
 * that read it to reach the dialog's items. The item helpers tolerate a closed dialog, giving an
 * empty box or text or doing nothing. Resetting keeps the record at the same address.
 */
#include "dialogs/graphical/gf_page_state.h"

#include "dialogs/definition/definition_strings.h"
#include "dialogs/graphical/gf_table.h"
#include "dialogs/kit/field_utilities.h"
#include "store/services/shell_services.h"
#include "toolbox/resources.h"

namespace {

Gf_Page g_page_state;

} // namespace

Gf_Page &gf_page() { return g_page_state; }

void reset_gf_page()
{
    // Goes first, because rebuilding the record nulls this pointer and the owned list would leak.
    if (g_page_state.tuple)
        dispose_subscript_list(g_page_state.tuple);
    g_page_state.~Gf_Page();
    new (&g_page_state) Gf_Page();
}

Rect gf_item_box(SInt16 item)
{
    SInt16 type;
    Handle h;
    Rect box{0, 0, 0, 0};
    if (g_page_state.dialog)
        GetDItem(g_page_state.dialog, item, &type, &h, &box);
    return box;
}

std::string gf_list_string(SInt16 list, SInt16 item)
{
    Str255 s;
    GetIndString(s, list, item);
    // Byte 0 of a Pascal string is its length, so the text starts at byte 1.
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

void gf_message(SInt16 item) { show_alert_text(gf_list_string(kDefinitionMessages, item)); }

std::string gf_number_text(double value)
{
    StringPtr s = format_gf_number(value);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

bool gf_table_linked()
{
    const Gf_Page &p = g_page_state;
    return shell_services().entity_has_dde_link && shell_services().entity_has_dde_link(p.shown_entity, 1);
}

void gf_select_focus_text()
{
    Gf_Page &p = g_page_state;
    if (!p.dialog)
        return;
    switch (p.focus) {
    case 4:
    case 6:
    case 8:
    case 9:
    case 16:
    case 18:
        SelIText(p.dialog, p.focus, 0, 32767);
        break;
    default:
        break;
    }
}

std::string gf_field(SInt16 item) { return g_page_state.dialog ? field_text(g_page_state.dialog, item) : std::string(); }

void gf_set_field(SInt16 item, const std::string &text)
{
    if (g_page_state.dialog)
        set_field_text(g_page_state.dialog, item, text);
}

void gf_respace_inputs()
{
    Gf_Page &p = g_page_state;
    // One point would make the divisor zero.
    if (p.count < 2)
        return;
    // From 0 to 10 with 5 points the spacing is 2.5, giving 0, 2.5, 5, 7.5, 10.
    p.input_spacing = (p.input_max - p.input_min) / (p.count - 1);
    p.inputs.resize(size_t(p.count));
    for (SInt16 i = 0; i < p.count; ++i)
        p.inputs[size_t(i)] = p.input_min + i * (p.input_max - p.input_min) / (p.count - 1);
    // Pins the last input to the exact maximum, which rounding could miss.
    p.inputs[size_t(p.count - 1)] = p.input_max;
}
