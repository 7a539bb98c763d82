// The global preferences record and the settings file.
#include "shell/documents/settings_file.h"

#include "engine/units/units.h"
#include "shell/program/shell_utilities.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/files/profile.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr SInt16 kTimeLabels = 1006;
constexpr SInt16 kTimeLabel = 17;
constexpr SInt16 kFallbackFontNumber = 22;
constexpr SInt16 kStartupMessages = 1001;
constexpr SInt16 kSettingsNotSaved = 70;
// read_key compares the text with this before using the number, because sscanf would stop at the
// "#" and take 1 from it.
constexpr const char *kInfinityText = "1.#INF"; // what the settings file holds for +infinity
constexpr UInt32 kNumberTextSize = 17;          // doubles are read as at most 16 bytes of text

// The kind settles both the member's type and the values accepted. font_size is stored like int16
// but must be at least 1, positive_number must be finite and above 0, and pause also accepts the
// infinity text.
enum class Field_Kind { int16, uint16, font_size, number, positive_number, text, pause };

// One key of the file: its section, its name, the field it fills and how.
struct Pref_Key {
    // Section and key are where the value stands in the file. The offset finds the member in any
    // Global_Prefs, so one table serves whichever record is passed in.
    const char *section;
    const char *key;
    size_t offset;
    Field_Kind kind;
};

// The key is the member's own name turned into text, so renaming a member of Global_Prefs also
// changes the key, and a value saved under the old name is no longer found.
#define PREF(section, field, kind) {section, #field, offsetof(Global_Prefs, field), Field_Kind::kind}
// Reading and writing both walk this table, so a preference added here is loaded and saved with no
// other change. The kind must match the member's real type, since the access is by offset and
// cast.
const Pref_Key kKeys[] = {
    PREF("stock_flow prefs", cant_go_neg, int16),
    PREF("stock_flow prefs", biflow, int16),
    PREF("object prefs", retain_end_value, int16),
    PREF("object prefs", show_name, int16),
    PREF("printing prefs", print_orientation, int16),
    PREF("model prefs", var_name_font, int16),
    PREF("model prefs", var_name_size, font_size),
    PREF("model prefs", anim_stock, int16),
    PREF("model prefs", anim_flow, int16),
    PREF("model prefs", anim_conv, int16),
    PREF("model prefs", show_diagram_pages, int16),
    PREF("model prefs", link_map_model, int16),
    PREF("time specs prefs", starttime, number),
    PREF("time specs prefs", stoptime, number),
    PREF("time specs prefs", dt, positive_number),
    PREF("time specs prefs", intmethod, int16),
    PREF("time specs prefs", time_base, int16),
    PREF("time specs prefs", time_label, text),
    PREF("time specs prefs", pause_interval, pause),
    PREF("time specs prefs", dt_as_fraction, int16),
    PREF("text block prefs", tblock_font, int16),
    PREF("text block prefs", tblock_size, font_size),
    PREF("text block prefs", border, int16),
    PREF("text block prefs", style, int16),
    PREF("table_graph prefs", vertical, int16),
    PREF("table_graph prefs", report_options, uint16),
    PREF("table_graph prefs", every_dt, int16),
    PREF("table_graph prefs", print_interval, number),
    PREF("table_graph prefs", selected_prefs_item, int16),
};
#undef PREF
// This key tells whether the file holds settings at all: read_preferences takes a missing or zero
// value as a file still to be filled.
constexpr const char *kProbeSection = "model prefs";
constexpr const char *kProbeKey = "var_name_size";

// Only the endless pause is set at this point; the time label and the text block font are filled
// in by load_global_preference_defaults.
Global_Prefs g_prefs = [] {
    Global_Prefs p;
    p.pause_interval = std::numeric_limits<double>::infinity();
    return p;
}();
std::string g_settings_file;
bool g_failure_reported = false;

// Nothing checks T against the member, so callers choose it from k.kind.
template <typename T> T &field(Global_Prefs *prefs, const Pref_Key &k)
{
    return *reinterpret_cast<T *>(reinterpret_cast<char *>(prefs) + k.offset);
}
template <typename T> const T &field(const Global_Prefs &prefs, const Pref_Key &k)
{
    return *reinterpret_cast<const T *>(reinterpret_cast<const char *>(&prefs) + k.offset);
}

SInt16 font_number_of(SInt16 family)
{
    Str255 name = {};
    GetFontName(family, name);
    if (name[0] == 0)
        return 0;
    SInt16 number = 0;
    GetFNum(name, &number);
    return number;
}

// The file's value as a number: text of at most 16 bytes, empty or not a number leaves false.
bool read_number(const char *section, const char *key, const char *path, double *value, bool *infinity_text)
{
    char text[kNumberTextSize] = {};
    GetPrivateProfileString(section, key, "", text, kNumberTextSize, path);
    // Set before the empty test, so the caller's flag is filled in on every path.
    if (infinity_text)
        *infinity_text = std::strcmp(text, kInfinityText) == 0;
    if (text[0] == '\0')
        return false;
    // Only the start of the text has to be a number: "0.25 x" gives 0.25.
    return std::sscanf(text, "%lg", value) == 1;
}

// Replaces one field when the file holds an acceptable value; otherwise the field keeps what the
// caller put there, so defaults must be loaded first.
void read_key(const Pref_Key &k, Global_Prefs *prefs, const char *path)
{
    switch (k.kind) {
    case Field_Kind::int16:
    case Field_Kind::font_size: {
        SInt16 &f = field<SInt16>(prefs, k);
        // The present value is the default, so a missing key changes nothing. A value out of range
        // is dropped, not wrapped: 40000 leaves an int16 field as it was.
        const int v = GetPrivateProfileInt(k.section, k.key, f, path);
        const int lowest = k.kind == Field_Kind::font_size ? 1 : -32768;
        if (v >= lowest && v <= 32767)
            f = SInt16(v);
        break;
    }
    case Field_Kind::uint16: {
        UInt16 &f = field<UInt16>(prefs, k);
        const int v = GetPrivateProfileInt(k.section, k.key, f, path);
        if (v >= 0 && v <= 0xFFFF)
            f = UInt16(v);
        break;
    }
    case Field_Kind::number:
    case Field_Kind::positive_number: {
        double v = 0;
        if (!read_number(k.section, k.key, path, &v, nullptr) || std::isnan(v))
            break;
        // For dt, "0", "-0.25" and "inf" all leave the old step in place.
        if (k.kind == Field_Kind::positive_number && !(v > 0 && std::isfinite(v)))
            break;
        field<double>(prefs, k) = v;
        break;
    }
    case Field_Kind::pause: {
        double v = 0;
        bool infinity = false;
        const bool number = read_number(k.section, k.key, path, &v, &infinity);
        // Tested before the number, because "1.#INF" also reads successfully as 1 and would become
        // a pause interval of 1.
        if (infinity)
            field<double>(prefs, k) = std::numeric_limits<double>::infinity();
        else if (number && !std::isnan(v))
            field<double>(prefs, k) = v;
        break;
    }
    case Field_Kind::text: {
        char *f = &field<char>(prefs, k);
        // The present label is copied out first because the field is both the default and the
        // destination of the call. The sizes are those of time_label, so this case suits only that
        // member.
        char text[sizeof prefs->time_label] = {};
        std::strncpy(text, f, sizeof text - 1);
        GetPrivateProfileString(k.section, k.key, text, f, UInt32(sizeof prefs->time_label), path);
        f[sizeof prefs->time_label - 1] = '\0';
        break;
    }
    }
}

std::string number_text(double v)
{
    // Only positive infinity has its own spelling.
    if (std::isinf(v) && v > 0)
        return std::string(kInfinityText) + "\n";
    char text[40];
    // Six significant digits keep the text short enough for the 16 bytes read_number takes:
    // -1.23457e-308 is 13 characters.
    std::snprintf(text, sizeof text, "%g\n", v);
    return text;
}

std::string key_text(const Pref_Key &k, const Global_Prefs &prefs)
{
    switch (k.kind) {
    case Field_Kind::int16:
    case Field_Kind::font_size:
        return std::to_string(field<SInt16>(prefs, k)) + "\n";
    case Field_Kind::uint16:
        return std::to_string(field<UInt16>(prefs, k)) + "\n";
    case Field_Kind::number:
    case Field_Kind::positive_number:
    case Field_Kind::pause:
        return number_text(field<double>(prefs, k));
    case Field_Kind::text:
        return std::string(&field<char>(prefs, k));
    }
    return std::string();
}

} // namespace

Global_Prefs &global_prefs() { return g_prefs; }

void set_global_preference_defaults(Global_Prefs *prefs)
{
    *prefs = Global_Prefs{};
    prefs->pause_interval = std::numeric_limits<double>::infinity();
    const std::string label = string_list_text(kTimeLabels, kTimeLabel);
    // One byte is held back so that a long label still ends in a zero.
    std::strncpy(prefs->time_label, label.c_str(), sizeof prefs->time_label - 1);
    // The application font is tried first, then font 22, and number 1 is used when neither is
    // found.
    SInt16 font = font_number_of(applFont);
    if (font == 0)
        font = font_number_of(kFallbackFontNumber);
    prefs->tblock_font = font != 0 ? font : SInt16(1);
}

void load_global_preference_defaults() { set_global_preference_defaults(&g_prefs); }

void set_settings_file(const std::string &path)
{
    g_settings_file = path;
    // A new file gets its own failure alert, even if one was already shown for the previous file.
    g_failure_reported = false;
}

const std::string &settings_file()
{
    // The usual path is looked up on first need, unless set_settings_file has already given one.
    if (g_settings_file.empty())
        g_settings_file = settings_file_path();
    return g_settings_file;
}

bool read_preferences(Global_Prefs *prefs)
{
    const std::string &path = settings_file();
    if (path.empty())
        return false;
    // A file without settings is filled from the caller's values, which stay unchanged.
    if (GetPrivateProfileInt(kProbeSection, kProbeKey, 0, path.c_str()) == 0) {
        write_preferences(*prefs);
        return true;
    }
    for (const Pref_Key &k : kKeys)
        read_key(k, prefs, path.c_str());
    read_unit_prefs([&](const char *key, char *value, Size size) {
        return Size(GetPrivateProfileString(kUnitPrefsSection, key, "", value, UInt32(size), path.c_str()));
    });
    return true;
}

bool write_preferences(const Global_Prefs &prefs)
{
    const std::string &path = settings_file();
    if (path.empty())
        return false;
    // Stops at the first failure; keys already written stay in the file.
    for (const Pref_Key &k : kKeys)
        if (!WritePrivateProfileString(k.section, k.key, key_text(k, prefs).c_str(), path.c_str()))
            return false;
    bool written = true;
    write_unit_prefs([&](const char *key, const char *value) {
        // After one failure the remaining unit entries are skipped, so a later success cannot hide
        // it.
        if (written)
            written = WritePrivateProfileString(kUnitPrefsSection, key, value, path.c_str());
    });
    return written;
}

bool save_preferences()
{
    if (write_preferences(g_prefs))
        return true;
    // Repeated saves to the same unwritable file show the alert once; every call still answers
    // false.
    if (!g_failure_reported) {
        g_failure_reported = true;
        show_message_alert(kStopAlert, fill_placeholders(string_list_text(kStartupMessages, kSettingsNotSaved),
                                                         {utf8_to_mac_roman(settings_file())})
                                           .c_str());
    }
    return false;
}

void take_new_document_defaults(const Global_Prefs &prefs)
{
    Run_Defaults &d = run_defaults();
    d.start_time = prefs.starttime;
    d.stop_time = prefs.stoptime;
    d.dt = prefs.dt;
    d.pause_interval = prefs.pause_interval;
    // The cast keeps the bits: 0x8000 is stored as -32768.
    d.report_options = SInt16(prefs.report_options);
    d.dt_as_fraction = prefs.dt_as_fraction;
    d.time_base = prefs.time_base;
    // The length is limited by the smaller of the two arrays less one, so the cleared destination
    // keeps a closing zero.
    const std::size_t n = strnlen(prefs.time_label, std::min(sizeof prefs.time_label, sizeof d.time_label) - 1);
    std::memset(d.time_label, 0, sizeof d.time_label);
    std::memcpy(d.time_label, prefs.time_label, n);
    d.integration_method = prefs.intmethod;
    d.cant_go_neg = prefs.cant_go_neg;
    d.biflow = prefs.biflow;
}

void give_new_play_report_defaults(const Global_Prefs &prefs, Handle play)
{
    set_report_every_dt(play, prefs.every_dt != 0);
    // The interval is never shorter than one step: 0.1 with a dt of 0.25 becomes 0.25.
    set_report_interval(play, std::max(prefs.print_interval, prefs.dt));
}
