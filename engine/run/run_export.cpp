/*
 * Writes the values of a run as tab-separated text. export_run_data settles the path, checks the
 * disk space and the target, opens the file and writes the header; write_run_data_line then adds
 * one line per call and close_run_data ends the file. All three work on the one file the text
 * writer holds open. The header and the data lines both walk the run order, so the order must stay
 * the same from open to close for each value to stand under its name.
 */
#include "engine/run/run_export.h"

#include "engine/kernel/run_order.h"
#include "store/document/text_writer.h"
#include "store/model/entity.h"
#include "store/model/numbers.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/text.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

std::string list_text(SInt16 list, SInt16 item)
{
    Str255 text;
    store_string(text, list, item);
    return pstring_to_string(text);
}

void alert_text(short alert, SInt16 list, SInt16 item)
{
    Str255 text;
    store_string(text, list, item);
    show_message_alert(alert, text);
}

// True when writing `path` cannot destroy anything but an earlier run data file.
bool safe_target(const std::string &path, const std::string &document_path, const std::string &first_label)
{
    std::error_code error;
    // Compares the files themselves, so a link to the document or another spelling of its path is
    // refused too. The plain text comparison below still catches a document that is not on disk.
    if (!document_path.empty() && std::filesystem::exists(document_path, error) &&
        std::filesystem::equivalent(path, document_path, error))
        return false;
    if (path == document_path)
        return false;
    if (!std::filesystem::exists(path, error))
        return true;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    if (std::filesystem::file_size(path, error) == 0)
        return true;
    std::ifstream in(path, std::ios::binary);
    // Reads one character more than the label, for the tab after it: a label of 4 characters needs
    // 5 matching bytes. A shorter file fails on the count.
    std::string head(first_label.size() + 1, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    return in.gcount() == std::streamsize(head.size()) && head == first_label + "\t";
}

std::string display_name(const entity_struct *x)
{
    std::string name = x->name ? *x->name : "";
    // The conversion edits a C string in place, so it gets a writable, terminated copy and the
    // entity's own name stays as it is.
    std::vector<char> text(name.begin(), name.end());
    text.push_back('\0');
    breaks_and_underscores_to_spaces(text.data());
    return text.data();
}

std::string kind_label(UInt8 kind)
{
    if (is_stock_kind(kind))
        return list_text(6001, 2);
    if (is_flow_kind(kind))
        return list_text(6001, 4);
    if (is_converter_kind(kind))
        return list_text(6001, 6);
    // Other kinds get an empty label; the caller still writes their cell, which keeps the columns
    // in line.
    return "";
}

} // namespace

std::string run_data_file_name(const char *document_name)
{
    std::string name = document_name && *document_name ? document_name : list_text(3000, 2);
    // "model.abc" has 9 characters, so the search starts at 5, finds the dot there and leaves
    // "model". "report.html" is searched from 7, past its dot at 6, and stays whole.
    std::size_t from = name.size() > 4 ? name.size() - 4 : 0;
    std::size_t dot = name.find('.', from);
    if (dot != std::string::npos)
        name.erase(dot);
    return name + list_text(2500, 20);
}

bool export_run_data(const char *folder, const char *document_name)
{
    Simulation_Handle model = current_simulation_model();
    Run_Specs *specs = current_run_specs();
    if (!specs || !run_flag_6(model))
        return false;
    std::string file = run_data_file_name(document_name);
    std::string dir = folder ? folder : "";
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    Run_Order_State &order = run_order_state();
    // Estimates 16 bytes per cell, with one cell per entity and one for the time. From 0 to 10 at
    // 4 steps per unit with 5 entities this gives (40 + 3) * 6 * 16 = 4128 bytes.
    double bytes = ((specs->stop_time - specs->start_time) * specs->steps_per_unit + 3.0) *
                   double(order.order_length + 1) * 16;
    if (!shell_services().check_disk_space(dir.c_str(), file.c_str(), bytes))
        return false;
    std::string path = dir + file;
    std::string document_path = document_name && *document_name ? dir + document_name : std::string();
    std::string first_label = list_text(1006, 17);
    // The target is checked first, so a refused file is not opened at all.
    if (!safe_target(path, document_path, first_label) || !text_file_open(path.c_str())) {
        alert_text(kStopAlert, 2500, 21);
        return false;
    }
    // Without a run order the file stays open with no header, and write_run_data_line adds nothing
    // to it.
    if (!order.run_order)
        return true;
    char cell[512];
    // safe_target looks for exactly this label and tab when a later run meets the file.
    text_file_append((first_label + "\t").c_str());
    for (SInt32 p = 0; p < order.order_length; ++p) {
        std::snprintf(cell, sizeof cell, "%s \t", display_name(*entity_at(order_entry(order.run_order, p))).c_str());
        text_file_append(cell);
    }
    text_file_append("\r\n");
    static const SInt16 kTimeItems[] = {32, 33, 18, 19, 20, 21};
    // Base 0 takes the model's own label, read up to the field size in case no terminator fits.
    // Bases 1 to 6 index the table from 0, so base 3 takes item 18; other values fall back to the
    // label of the first line.
    std::string time_label = specs->time_base == 0 ? std::string(specs->time_label, strnlen(specs->time_label, kTimeLabelSize))
                             : specs->time_base >= 1 && specs->time_base <= 6 ? list_text(1006, kTimeItems[specs->time_base - 1])
                                                                              : list_text(1006, 17);
    text_file_append((time_label + "\t").c_str());
    for (SInt32 p = 0; p < order.order_length; ++p) {
        std::snprintf(cell, sizeof cell, "%s \t", kind_label((*entity_at(order_entry(order.run_order, p)))->kind).c_str());
        text_file_append(cell);
    }
    text_file_append("\r\n");
    // Times as "%g" writes them when that is exact, else with the digits that read back the same.
    char start[32], stop[32], dt[32];
    format_double_exact(specs->start_time, 6, start, sizeof start);
    format_double_exact(specs->stop_time, 6, stop, sizeof stop);
    format_double_exact(specs->dt, 6, dt, sizeof dt);
    std::snprintf(cell, sizeof cell, "%s \t %s \t %s", start, stop, dt);
    text_file_append(cell);
    text_file_append("\r\n");
    return true;
}

void write_run_data_line(double time)
{
    Run_Order_State &order = run_order_state();
    if (!order.run_order || !text_file_is_open())
        return;
    char cell[64], text[32];
    format_double_exact(time, 6, text, sizeof text);
    std::snprintf(cell, sizeof cell, "%s \t", text);
    text_file_append(cell);
    for (SInt32 p = 0; p < order.order_length; ++p) {
        Entity_Handle h = entity_at(order_entry(order.run_order, p));
        // A missing entity is written as 0, so the values after it keep their columns.
        double v = h ? (*h)->value : 0;
        std::snprintf(cell, sizeof cell, p + 1 < order.order_length ? "%.14g \t" : "%.14g", v);
        text_file_append(cell);
    }
    text_file_append("\r\n");
}

bool close_run_data()
{
    if (!text_file_is_open())
        return false;
    // The results of the appends are not looked at, so closing is where a failed write is
    // reported.
    if (!text_file_close()) {
        alert_text(kStopAlert, 2500, 21);
        return false;
    }
    return true;
}
