/*
 * Builds the text of one listing line, either a heading or a variable. While the listing is built,
 * equation_line_text takes an entity number or heading code and hands the finished text to
 * measure_and_add_line; in the other modes it takes a line index and reads entity, code and level
 * back from the stored line. Negative entities go to heading_text, the rest to variable_text,
 * which picks the stock, flow or plain form by the kind letter. Indent, boldness and the current
 * flow heading are kept in file-level variables, so flow lines depend on the heading whose text
 * was made last, and headings must be produced before the flows below them.
 */
#include "dialogs/listing/line_texts.h"

#include "diagram/objects/object_table.h"
#include "diagram/tools/tool_palettes.h"
#include "dialogs/listing/entity_index.h"
#include "dialogs/listing/equation_listing.h"
#include "dialogs/listing/name_index.h"
#include "dialogs/listing/number_text.h"
#include "engine/compiler/tokens.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/diagram_object.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/numbers.h"
#include "store/model/services.h"
#include "store/model/subscripts.h"
#include "toolbox/memory.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr SInt16 kListingWords = 2010;
constexpr SInt16 kDialogWords = 2001;
constexpr SInt16 kVariesWord = 7;     // of list 2001
// Applies to graph points in every mode but copy; longer graphs are cut here and end in "...".
constexpr SInt16 kMostShownPoints = 53;
const char *const kLineEnd = "\r\n";

// Words of the listing (list 2010, string n).
enum : SInt16 {
    // Some headings have two words: the plain one is used while building, the "Shown" one when the
    // stored line is read back.
    kWordFirstRunOrder = 3, kWordSecondRunOrder = 4, kWordGraph = 6, kWordDocument = 7, kWordInit = 8,
    kWordOvenOutflow = 9, kWordConveyorOutflow = 10, kWordQueueOutflow = 11, kWordQueueToOven = 12,
    kWordInflowsShown = 13, kWordOutflowsShown = 14, kWordLoneFlowShown = 15, kWordNoSector = 16,
    kWordCookTime = 42, kWordLeakFraction = 43, kWordCapacity = 44,
    kWordInflows = 60, kWordOutflows = 61, kWordLoneFlow = 62, kWordTransitTime = 63, kWordFillTime = 64,
    kWordLeakage = 65, kWordLeakShare = 66,
    kWordConverted = 75, kWordTimes = 76, kWordBeforeConversion = 77, kWordInSector = 78, kWordFrom = 79,
    kWordTo = 80, kWordInflowLimit = 81, kWordNow = 83, kWordBefore = 84, kWordTimesDt = 85, kWordNoFillTime = 86,
    kWordFirstLink = 87, kWordSecondLink = 88, kWordArrayInit = 89,
};

// Indent of the line made last. It starts as the level given or stored, and the variable branches
// overwrite it with their own.
SInt16 g_level = 0;
bool g_bold = false;
// 1 after an inflows heading, 2 after an outflows heading, 0 after a lone-flow heading. It is not
// reset per line, so it holds for all flows until the next of these headings.
int g_flow_heading_direction = 0;
// Changed only when a copy-mode call runs to its end; a call that returns early leaves the
// previous text here.
std::string g_copy_buffer;

std::string word(SInt16 item, SInt16 list = kListingWords)
{
    Str255 counted;
    store_string(counted, list, item);
    return pstring_to_string(counted);
}

// The text ends at the smallest of the stored length, the handle's size and the first zero byte. A
// 10-byte handle with length 6 and a zero at offset 4 gives 4 characters.
std::string handle_text(Handle h, SInt16 length)
{
    if (!h || !*h || length <= 0)
        return {};
    const Size held = GetHandleSize(h);
    return std::string(*h, strnlen(*h, std::size_t(std::min<Size>(held, length))));
}

std::string bare_name(SInt16 entity) { return entity_display_name(entity); }

// Array elements get their subscript list appended; bare_name leaves it off.
std::string name_of(SInt16 entity)
{
    std::string name = bare_name(entity);
    if (is_arrayed_entity(entity)) {
        char subscripts[256];
        subscripts[0] = '\0';
        format_subscript_list(subscripts, sizeof subscripts, entity_subscript_list(entity), 0);
        name += subscripts;
    }
    return name;
}

std::string equation_of(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e ? handle_text((*e)->equation, (*e)->equation_length) : std::string();
}

std::string documentation_of(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e ? handle_text((*e)->document, (*e)->document_length) : std::string();
}

// A sector object's documentation text (kept as its name text); empty without one.
std::string sector_documentation(SInt16 sector)
{
    const diagram_struct *o = object_record(sector);
    // Only kind 'g' objects are read, because the same slot can hold something other than text for
    // other kinds.
    if (!o || o->kind != 'g' || !o->name_or_members)
        return {};
    Handle h = static_cast<Handle>(o->name_or_members);
    return *h ? std::string(*h, strnlen(*h, std::size_t(GetHandleSize(h)))) : std::string();
}

// A negative result means no sector; otherwise the value doubles as the object index that
// object_name_text takes.
SInt32 owning_sector(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e ? (*e)->sector : -1;
}

// "%g", with the infinity word for infinities.
std::string parameter_text(double x)
{
    if (classify_double(x) == kDoubleInfinite)
        return format_number_text(x);
    char text[64];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

// Unlike parameter_text, this has no special word for infinity and prints whatever "%g" gives.
std::string g_text(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

// A missing record reads as 0. The index is not checked; callers here pass 0 to 3.
double stock_param(SInt16 entity, int which)
{
    Entity_Handle e = entity_at(entity);
    return e ? (*e)->stock_params[which] : 0;
}

SInt16 container_level_of(SInt16 entity) { return entity_container_level(entity); }

// Starts on a new line and leaves two line ends after the text. Adds nothing when the option is
// off or the documentation is empty.
void append_documentation(SInt16 entity, std::string &text)
{
    if (!documentation_shown())
        return;
    const std::string doc = documentation_of(entity);
    if (doc.empty())
        return;
    text += kLineEnd + word(kWordDocument) + doc;
    append_newlines(text, 2);
}

// Writes the initial-value part of a stock. Kinds 'A' and 'S' go without the init word, and 'S'
// also without an equation. The entity must be valid, since its record is used unchecked.
void stock_init_text(SInt16 entity, std::string &text)
{
    Entity_Handle e = entity_at(entity);
    const UInt8 kind = (*e)->kind;
    if (kind != 'A' && kind != 'S')
        text += word(kWordInit);
    text += name_of(entity);
    const bool arrayed = is_arrayed_entity(entity);
    // In run order an arrayed stock shows a fixed word in place of its own equation.
    if (kind != 'S')
        text += " = " + (arrayed && listing_order() == kOrderRunOrder ? word(kWordArrayInit) : equation_of(entity));
    // Arrayed stocks stop here, so they get neither the time and capacity parameters nor the
    // closing line end.
    if (arrayed)
        return;
    if (kind == 'l') {
        text += word(kWordTransitTime);
        // When the outflow makes the time vary, a word stands in for the number in slot 0.
        text += primary_outflow_varies(entity) ? word(kVariesWord, kDialogWords) : g_text(stock_param(entity, 0));
        text += word(kWordInflowLimit) + parameter_text(stock_param(entity, 2));
        text += word(kWordCapacity) + parameter_text(stock_param(entity, 1));
    } else if (kind == 'z') {
        text += word(kWordCookTime);
        text += first_outflow_varies(entity) ? word(kVariesWord, kDialogWords) : g_text(stock_param(entity, 2));
        text += word(kWordCapacity) + parameter_text(stock_param(entity, 1));
        const double fill = stock_param(entity, 3);
        // A fill time of exactly 0 is shown as a word, not as a number.
        text += word(kWordFillTime) + (fill == 0 ? word(kWordNoFillTime) : parameter_text(fill));
    }
    text += kLineEnd;
}

std::string joined(const std::vector<SInt16> &flows, const char *between)
{
    std::string out;
    for (std::size_t i = 0; i < flows.size(); ++i) {
        if (i)
            out += between;
        out += name_of(flows[i]);
    }
    return out;
}

void stock_equation_text(SInt16 entity, SInt16 code, std::string &text)
{
    Entity_Handle e = entity_at(entity);
    const UInt8 kind = (*e)->kind;
    // First run order lists only the initial value and second run order only the balance equation;
    // other codes give both. Kinds 'A' and 'S' have no balance equation under any code.
    if (code == kListedFirstRunOrder || kind == 'A' || kind == 'S') {
        stock_init_text(entity, text);
    } else {
        const std::string n = name_of(entity);
        text += n + word(kWordNow) + n + word(kWordBefore);
        const std::vector<SInt16> in = links_of(entity, true), out = links_of(entity, false);
        if (!in.empty()) {
            // Inflows a and b with outflow c give " + (a + b - c", followed by the word for the
            // time step. Without inflows, outflows c and d give " + (- c - d". A stock with no
            // flows gets neither bracket nor time-step word.
            text += " + (" + joined(in, " + ");
            if (!out.empty())
                text += " - " + joined(out, " - ");
        } else if (!out.empty()) {
            text += " + (- " + joined(out, " - ");
        }
        if (!in.empty() || !out.empty())
            text += word(kWordTimesDt);
        text += kLineEnd;
        if (code != kListedSecondRunOrder)
            stock_init_text(entity, text);
    }
    // An 'S' container's object keeps no documentation text (its name slot holds its members),
    // so its line has none.
    if (documentation_shown() && kind != 'S') {
        const std::string doc = documentation_of(entity);
        if (!doc.empty()) {
            if (kind != 'A')
                text += kLineEnd;
            text += word(kWordDocument) + doc;
            append_newlines(text, 2);
        }
    }
    g_level = SInt16(container_level_of(entity) + 1);
}

// True for a constant equation or an array whose elements are all constant. Callers use it to
// shorten or drop lines in second run order.
bool constant_definition(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e && (is_constant_equation((*e)->tokens, (*e)->token_count) || array_all_constant(entity));
}

// Names only stocks whose sector differs from the given one. The from/to word is written once,
// before the first such stock, so nothing is added when there is none.
void append_other_sector_stocks(const std::vector<SInt16> &stocks, std::string &text, SInt32 sector, bool sources)
{
    bool first = true;
    for (SInt16 stock : stocks) {
        const SInt32 own = owning_sector(stock);
        if (!entity_index_valid(stock) || own == sector)
            continue;
        if (first)
            text += word(sources ? kWordFrom : kWordTo);
        first = false;
        text += bare_name(stock);
        text += own < 0 ? "(" + word(kWordNoSector) : word(kWordInSector) + object_name_text(SInt16(own));
        text += ")";
    }
}

// Writes what follows the flow's name. The special outflow kinds get a descriptive word, and their
// equation appears only where it defines something, such as a varying transit or cook time.
void flow_by_kind(SInt16 entity, SInt16 mode, SInt16 code, std::string &text)
{
    Entity_Handle e = entity_at(entity);
    const UInt8 kind = (*e)->kind;
    const std::vector<SInt16> sources = links_of(entity, true);
    // For a flow the in-links are its source stocks; only the first decides how the outflow is
    // described, and -1 means it has none.
    const SInt16 source = sources.empty() ? SInt16(-1) : sources[0];
    const SInt16 first_link = (*e)->option_entity_a, second_link = (*e)->option_entity_b;
    switch (kind) {
    case 'm':
        text += word(kWordConveyorOutflow);
        if (source >= 0 && primary_outflow_varies(source)) {
            text += word(kWordTransitTime);
            append_equation_and_points(entity, mode, text);
        }
        if (entity_index_valid(second_link))
            text += fill_placeholders(word(kWordSecondLink), {bare_name(second_link)});
        if (entity_index_valid(first_link))
            text += fill_placeholders(word(kWordFirstLink), {bare_name(first_link)});
        break;
    case 'o':
        text += word(kWordQueueOutflow);
        break;
    case 'u':
        text += word(kWordQueueToOven);
        break;
    case 'y':
        text += word(kWordOvenOutflow);
        if (source >= 0 && first_outflow_varies(source)) {
            text += word(kWordCookTime);
            append_equation_and_points(entity, mode, text);
        }
        if (entity_index_valid(first_link))
            text += fill_placeholders(word(kWordFirstLink), {bare_name(first_link)});
        break;
    case 'k': {
        text += word(kWordLeakage);
        // A constant leakage was no reason to drop the whole line, as it is for plain flows; in
        // second run order it keeps the leakage word but loses its fraction.
        if (code == kListedSecondRunOrder && constant_definition(entity))
            break;
        text += word(kWordLeakFraction);
        append_equation_and_points(entity, mode, text);
        if (code != kListedSecondRunOrder && source >= 0) {
            const double leak = (*entity_at(entity))->value_slots[kSlotNoLeak];
            // With a leak of 0.1 and 50 in the source's slot 0 this gives "5". When the transit
            // time varies there is no single number to multiply, so it gives "10%".
            const std::string share = primary_outflow_varies(source) ? g_text(leak * 100) + "%"
                                                                     : g_text(stock_param(source, 0) * leak);
            text += fill_placeholders(word(kWordLeakShare), {share});
        }
        break;
    }
    default:
        text += " = ";
        append_equation_and_points(entity, mode, text);
        break;
    }
}

void flow_equation_text(SInt16 entity, SInt16 mode, SInt16 code, std::string &text)
{
    Entity_Handle e = entity_at(entity);
    const SInt32 sector = owning_sector(entity);
    text += name_of(entity);
    const std::vector<SInt16> sources = links_of(entity, true), sinks = links_of(entity, false);
    // A reference shows only the flow's name and its home sector, without equation or
    // documentation.
    if (code == kListedReference) {
        text += sector < 0 ? "  (" + word(kWordNoSector) : word(kWordInSector) + object_name_text(SInt16(sector));
        text += ")";
    } else {
        const SInt16 conversion = (*e)->conversion_mode;
        bool by_kind = true;
        if (conversion == kConversionConstant || conversion == kConversionEntity) {
            by_kind = false;
            // A converted flow reads differently on each side. Under inflows it is the flow times
            // its factor; under outflows it is marked as before conversion and then written by
            // kind; under a lone-flow heading only a graph function is shown.
            if (g_flow_heading_direction == 1) {
                text += word(kWordConverted) + bare_name(entity) + word(kWordTimes);
                const double factor = (*entity_at(entity))->conversion_value;
                if (conversion == kConversionConstant)
                    text += g_text(factor) + kLineEnd;
                else if (std::isfinite(factor) && factor >= 0 && factor <= 32767)
                    text += bare_name(SInt16(factor));
                if (entity_has_gf(entity)) {
                    text += " = ";
                    append_equation_and_points(entity, mode, text);
                }
            } else if (g_flow_heading_direction == 2) {
                text += word(kWordBeforeConversion);
                by_kind = true;
            } else if (entity_has_gf(entity)) {
                text += " = ";
                append_equation_and_points(entity, mode, text);
            }
        }
        if (by_kind)
            flow_by_kind(entity, mode, code, text);
        append_documentation(entity, text);
    }
    SInt16 level = 3;
    // The code is either a sector index or -1, which also equals the sector of a flow outside any
    // sector. Code 4 with a flow of sector 7 therefore differs: the line moves to level 1 and
    // names the stocks outside sector 7.
    if ((code == kListedPlain || code >= 0) && sector != code) {
        level = 1;
        if (code != kListedReference) {
            append_other_sector_stocks(sources, text, sector, true);
            append_other_sector_stocks(sinks, text, sector, false);
        }
    }
    if (code == kListedSecondRunOrder || code == kListedFirstRunOrder)
        level = 1;
    // Comes last so that it overrides the levels chosen above for a flow without links.
    if (sources.empty() && sinks.empty())
        level = listing_order() == kOrderRunOrder ? 1 : 2;
    // A flow at level 3 inside a container of level 1 ends at level 4, which is 90 pixels of
    // indent.
    g_level = SInt16(level + container_level_of(entity));
}

// Besides returning the text, this sets the flow direction and boldness used afterwards. For
// sector headings the code is the sector's object index.
std::string heading_text(SInt16 heading, SInt16 code, bool measured)
{
    std::string text;
    switch (heading) {
    case kHeadingInflows:
        g_flow_heading_direction = 1;
        return word(measured ? kWordInflows : kWordInflowsShown);
    case kHeadingOutflows:
        g_flow_heading_direction = 2;
        return word(measured ? kWordOutflows : kWordOutflowsShown);
    case kHeadingLoneFlow:
        g_flow_heading_direction = 0;
        return word(measured ? kWordLoneFlow : kWordLoneFlowShown);
    case kHeadingSector:
        g_bold = true;
        return kLineEnd + object_name_text(code);
    case kHeadingNoSector:
        g_bold = true;
        return kLineEnd + word(kWordNoSector);
    case kHeadingSectorDoc: {
        const std::string doc = sector_documentation(code);
        // An empty result still reaches measure_and_add_line while building.
        if (doc.empty() || !documentation_shown())
            return {};
        text = word(kWordDocument) + kLineEnd + doc;
        append_newlines(text, 2);
        return text;
    }
    case kHeadingFirstRunOrder:
        return measured ? kLineEnd + word(kWordFirstRunOrder) : word(kWordFirstRunOrder);
    case kHeadingSecondRunOrder:
        return kLineEnd + word(kWordSecondRunOrder);
    default:
        return {};
    }
}

// The text of a variable's line; false when it gives no line.
bool variable_text(SInt16 entity, SInt16 mode, SInt16 code, std::string &text)
{
    Entity_Handle e = entity_at(entity);
    const UInt8 kind = (*e)->kind;
    switch (kind) {
    case 'A': case 'S': case 'l': case 'q': case 's': case 'z':
        stock_equation_text(entity, code, text);
        return true;
    case 'E': case 'c': case 'h':
        // Returning false gives no line at all: constants are left out of second run order.
        if (code == kListedSecondRunOrder && constant_definition(entity))
            return false;
        text += name_of(entity) + " = ";
        append_equation_and_points(entity, mode, text);
        append_documentation(entity, text);
        g_level = SInt16(container_level_of(entity) + 1);
        return true;
    case 'b': case 'f': case 'k': case 'm': case 'o': case 'r': case 'u': case 'x': case 'y':
        if (code == kListedSecondRunOrder && (kind == 'b' || kind == 'f' || kind == 'r' || kind == 'x') &&
            constant_definition(entity))
            return false;
        flow_equation_text(entity, mode, code, text);
        return true;
    // Other kinds show the bare name and equation only, without subscripts, graph points or
    // documentation.
    default:
        text += bare_name(entity) + " = " + equation_of(entity);
        g_level = SInt16(container_level_of(entity) + 3);
        return true;
    }
}

} // namespace

std::vector<SInt16> links_of(SInt16 entity, bool in)
{
    std::vector<SInt16> out;
    Entity_Handle e = entity_at(entity);
    if (!e)
        return out;
    Handle h = in ? (*e)->in_links : (*e)->out_links;
    SInt16 n = in ? (*e)->in_link_count : (*e)->out_link_count;
    if (!h || !*h || n <= 0)
        return out;
    // The count is cut to what the handle holds: a count of 5 with 6 bytes of links gives 3.
    n = SInt16(std::min<Size>(n, GetHandleSize(h) / Size(sizeof(SInt16))));
    for (SInt16 i = 0; i < n; ++i)
        out.push_back(reinterpret_cast<SInt16 *>(*h)[i]);
    return out;
}

void append_newlines(std::string &text, int n)
{
    for (int i = 0; i < n; ++i)
        text += kLineEnd;
}

void append_equation_and_points(SInt16 entity, SInt16 mode, std::string &text)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    SInt32 n = (*e)->gf_point_count;
    // Both arrays must cover each point. A count of 10 with 80 bytes of x and 64 of y leaves 8
    // points.
    if (n > 0 && (*e)->gf_x && (*e)->gf_y)
        n = std::min<SInt32>(n, SInt32(std::min(GetHandleSize((*e)->gf_x), GetHandleSize((*e)->gf_y)) / Size(sizeof(double))));
    else
        n = 0;
    if (n > 0)
        text += word(kWordGraph);
    text += equation_of(entity);
    if (n <= 0)
        return;
    // Closes the graph form around the equation; the points follow on the next line.
    text += ")";
    text += kLineEnd;
    const SInt32 k = mode == kTextCopy ? n : std::min<SInt32>(n, kMostShownPoints);
    for (SInt32 i = 0; i < k; ++i) {
        e = entity_at(entity);
        const double x = reinterpret_cast<double *>(*(*e)->gf_x)[i];
        const double y = reinterpret_cast<double *>(*(*e)->gf_y)[i];
        text += "(" + format_number_text(x) + ", " + format_number_text(y) + (i + 1 < k ? "), " : ")");
    }
    if (k < n)
        text += "...";
}

// Outside build mode the code and level arguments are ignored in favour of the stored line's. An
// index outside the listing, an invalid entity or a variable without a line gives an empty string.
std::string equation_line_text(SInt32 first, SInt16 mode, SInt16 code, SInt16 level)
{
    SInt16 entity = SInt16(first);
    if (mode != kTextBuild) {
        Equation_Line line{};
        if (!equation_view_line(first, &line))
            return {};
        entity = line.entity;
        code = line.code;
        level = line.level;
    }
    g_bold = false;
    g_level = level;
    std::string text;
    if (entity < 0) {
        text = heading_text(entity, code, mode == kTextBuild);
    } else {
        if (!entity_index_valid(entity))
            return {};
        if (!variable_text(entity, mode, code, text))
            return {};
    }
    // Headings keep the level they were given, while variables use the one worked out with their
    // text.
    if (mode == kTextBuild)
        measure_and_add_line(text, entity, code, entity < 0 ? level : g_level);
    else if (mode == kTextCopy)
        g_copy_buffer = text;
    return text;
}

// Describes the line made by the latest equation_line_text call, so read it before asking for
// another line.
SInt16 last_line_level() { return g_level; }
bool last_line_bold() { return g_bold; }
const std::string &equation_text_buffer() { return g_copy_buffer; }
