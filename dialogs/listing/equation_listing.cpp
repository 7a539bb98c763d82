/*
 * Lays out the rows of the equation listing and keeps them in a view handle: one Equation_View
 * header followed by Equation_Line records. rebuild_equation_view collects a layout in g_build,
 * where the list functions choose entities in one of three orders and pass them to
 * equation_line_text in build mode. measure_and_add_line turns a text into a row height, and
 * add_equation_line places the row under the previous one; both do nothing unless a build is
 * running. Only a complete build is copied into the handle, so a failed one leaves the old rows.
 * Rows hold positions and entity numbers, not text, so equation_listing_text has the wording made
 * again.
 */
#include "dialogs/listing/equation_listing.h"

#include "diagram/containers/containers.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/objects/object_table.h"
#include "dialogs/listing/entity_index.h"
#include "dialogs/listing/line_texts.h"
#include "dialogs/listing/name_index.h"
#include "engine/kernel/run_order.h"
#include "shell/printing/diagram_pages.h"
#include "shell/printing/print_jobs.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/generic_window.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "store/services/shell_services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/textedit/textedit.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace {

// In the order top, left, bottom, right: a page 730 high and 552 wide.
constexpr Rect kDefaultPage{0, 0, 730, 552};
constexpr SInt16 kListingTextSize = 12;
// The measuring rectangle reaches almost to the 16-bit limit, since only its width should matter
// for line breaks.
constexpr SInt16 kMeasureTop = 40, kMeasureBottom = 32766;

// What a rebuild is laying out; written into the view record when it is complete.
struct Build {
    // The record being rebuilt; it belongs to the Model, and a build resizes it but does not free
    // it.
    Handle view = nullptr;
    Equation_View header{};
    std::vector<Equation_Line> lines;
    SInt16 order = kOrderAlphabetical;
    // Exists only while build_lines runs; measure_and_add_line adds nothing when it is null.
    TEHandle te = nullptr;
    bool failed = false;
};

Build g_build;
Handle g_view = nullptr;  // the view of the current Model as last taken
bool g_listing_built = false;
bool g_compact = false;
// Set by the first compact request and cleared when rebuild_equation_view starts the extra pass it
// asks for.
bool g_compact_pending = false;
SInt16 g_compact_text_size = 10;
// Stops a rebuild from starting inside another, and opens the row-adding functions.
bool g_building = false;
GrafPort g_measure_port{};
bool g_measure_port_open = false;

// Null for a missing, emptied or too small handle. The result points into a relocatable block, so
// it holds only until that block moves or is resized.
Equation_View *header_of(Handle view)
{
    if (!view || !*view || GetHandleSize(view) < Size(sizeof(Equation_View)))
        return nullptr;
    return reinterpret_cast<Equation_View *>(*view);
}

// The stored count is limited by the handle's real size: a header claiming 10 rows in a block with
// room for 7 gives 7.
SInt32 stored_line_count(Handle view)
{
    const Equation_View *h = header_of(view);
    if (!h)
        return 0;
    const SInt32 room = SInt32((GetHandleSize(view) - Size(sizeof(Equation_View))) / Size(sizeof(Equation_Line)));
    return std::clamp<SInt32>(h->line_count, 0, room);
}

// Makes no check of its own; callers first make sure that stored_line_count is above zero.
Equation_Line *stored_lines(Handle view)
{
    return reinterpret_cast<Equation_Line *>(*view + sizeof(Equation_View));
}

// The drawing of the current Model comes first; the current drawing is used only when the Model
// has none.
Drawing_Handle listing_drawing()
{
    if (Drawing_Handle d = model_layer_drawing(current_parts().model))
        return d;
    return current_drawing_model();
}

Draw_Specs *listing_specs()
{
    Drawing_Handle d = listing_drawing();
    Draw_Specs_Handle s = d ? drawing_specs(d) : nullptr;
    return s ? *s : nullptr;
}

// The print page when the current Book's print record is valid, else the view's page.
Rect layout_page()
{
    Print_Setup_Handle setup = current_print_setup();
    if (setup && print_record_valid(setup))
        if (const Rect *page = print_page_rect(setup))
            return *page;
    return g_build.header.page_rect;
}

// The message is read before the build, while memory still serves the resource file.
void report_no_memory(const std::string &message)
{
    const std::string text = fill_placeholders(message, {std::to_string(int(memFullErr))});
    show_message_alert(741, text.c_str());
}

// --- The three orders ---

std::vector<SInt16> list_or_empty(const std::vector<SInt16> *list) { return list ? *list : std::vector<SInt16>{}; }

UInt8 kind_of(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e ? (*e)->kind : UInt8(0);
}

// A missing entity and an entity without a sector both give -1, so list_by_sector puts both with
// the unsectored ones.
SInt32 sector_of(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e ? (*e)->sector : -1;
}

// The heading code travels in the argument that otherwise carries an entity number.
void heading(SInt16 code_of_heading, SInt16 code, SInt16 level)
{
    equation_line_text(code_of_heading, kTextBuild, code, level);
}

// Goes through inflows, then outflows, and gives a heading only to a side that has flows. With
// own_text a flow gets one row of its own; otherwise add_entity_lines may skip it or spread it
// over its array elements.
void list_flows_under(SInt16 holder, SInt16 level, bool own_text, SInt32 sector, bool by_sector)
{
    for (int side = 0; side < 2; ++side) {
        const std::vector<SInt16> flows = links_of(holder, side == 0);
        if (flows.empty())
            continue;
        heading(side == 0 ? kHeadingInflows : kHeadingOutflows, kListedPlain, level);
        for (SInt16 flow : flows) {
            SInt16 code = kListedUnderStock;
            // Tells a flow of the holder's sector from a visitor: under a stock in sector 12, a
            // flow of sector 12 gets code 12 and a flow of sector 15 gets kListedReference.
            if (by_sector)
                code = sector_of(flow) == sector ? SInt16(sector) : SInt16(kListedReference);
            if (own_text)
                equation_line_text(flow, kTextBuild, code, 0);
            else
                add_entity_lines(flow, kTextBuild, code, 0);
        }
    }
}

void list_entity_group(SInt16 key)
{
    for (SInt16 e : list_or_empty(group_stock_list(key))) {
        // add_entity_lines would drop the member by itself, but without this test its flows would
        // still be listed.
        if (is_array_member(e))
            continue;
        add_entity_lines(e, kTextBuild, kListedPlain, 0);
        list_flows_under(e, entity_container_level(e), false, -1, false);
    }
    for (SInt16 flow : list_or_empty(group_flow_list(key))) {
        // Flows linked on either side were already listed under their stock or come under their
        // container, so only flows with no link at all remain.
        if (is_array_member(flow) || !links_of(flow, true).empty() || !links_of(flow, false).empty())
            continue;
        heading(kHeadingLoneFlow, kListedPlain, entity_container_level(flow));
        equation_line_text(flow, kTextBuild, kListedPlain, 0);
    }
    for (SInt16 e : list_or_empty(group_converter_list(key)))
        add_entity_lines(e, kTextBuild, kListedPlain, 0);
    for (SInt16 e : list_or_empty(group_gf_converter_list(key)))
        add_entity_lines(e, kTextBuild, kListedPlain, 0);
    // Containers are filed at top level only, so the recursion below goes one level deep and ends
    // here.
    if (key != kTopLevelGroup)
        return;
    for (SInt16 container : list_or_empty(group_container_list(key))) {
        equation_line_text(container, kTextBuild, kListedPlain, 0);
        list_flows_under(container, entity_container_level(container), true, -1, false);
        list_entity_group(container);
    }
}

void list_all_entities() { list_entity_group(kTopLevelGroup); }

bool outside_containers(SInt16 entity) { return entity_not_in_container(entity); }

// Lists one sector in several passes over the same members, which keeps the name order within each
// pass: stock kinds, flows, converters, then containers. Entities inside a container are passed
// over and appear with that container in the last pass.
void list_sector_entities(const std::vector<SInt16> &members, SInt32 sector)
{
    for (SInt16 e : members) {
        const UInt8 k = kind_of(e);
        if ((k != 's' && k != 'l' && k != 'q' && k != 'z') || !outside_containers(e))
            continue;
        add_entity_lines(e, kTextBuild, kListedPlain, entity_container_level(e));
        list_flows_under(e, entity_container_level(e), false, sector_of(e), true);
    }
    for (SInt16 flow : members) {
        // This pass finds flows that no holder in their own sector would bring in. Unlinked flows
        // are left to the next pass.
        if (!is_flow_kind(kind_of(flow)) || !outside_containers(flow) || sector_of(flow) != sector)
            continue;
        const std::vector<SInt16> sources = links_of(flow, true), sinks = links_of(flow, false);
        if (sources.empty() && sinks.empty())
            continue;
        const SInt32 own = sector_of(flow);
        bool any_own = false;
        SInt32 code = -1;
        for (SInt16 s : sources) {
            any_own = any_own || sector_of(s) == own;
            // Remembers the first source that has a sector other than the flow's own; an
            // unsectored source leaves the code at -1, so the search goes on.
            if (code < 0 && sector_of(s) != own)
                code = sector_of(s);
        }
        SInt32 sink_code = -1;
        for (SInt16 s : sinks) {
            any_own = any_own || sector_of(s) == own;
            if (sink_code < 0 && sector_of(s) != own)
                sink_code = sector_of(s);
        }
        // One linked holder in the flow's own sector is enough, because the flow was or will be
        // listed under it.
        if (any_own)
            continue;
        bool from_source = false;
        for (SInt16 s : sources)
            from_source = from_source || sector_of(s) != own;
        // A source outranks a sink: a flow of sector 5 running from sector 8 to sector 9 gets code
        // 8, and with no source it gets code 9.
        add_entity_lines(flow, kTextBuild, SInt16(from_source ? code : sink_code), 0);
    }
    for (SInt16 flow : members) {
        if (!is_flow_kind(kind_of(flow)) || !outside_containers(flow) || !links_of(flow, true).empty() ||
            !links_of(flow, false).empty())
            continue;
        heading(kHeadingLoneFlow, kListedPlain, entity_container_level(flow));
        add_entity_lines(flow, kTextBuild, kListedPlain, 0);
    }
    for (SInt16 e : members) {
        Entity_Handle h = entity_at(e);
        if (h && is_converter_kind(kind_of(e)) && (*h)->gf_point_count == 0 && outside_containers(e))
            add_entity_lines(e, kTextBuild, kListedPlain, 0);
    }
    for (SInt16 e : members)
        if (kind_of(e) == 'c' && entity_has_gf(e) && outside_containers(e))
            add_entity_lines(e, kTextBuild, kListedPlain, 0);
    for (SInt16 container : members) {
        const UInt8 k = kind_of(container);
        if ((k != 'A' && k != 'S') || !outside_containers(container))
            continue;
        equation_line_text(container, kTextBuild, kListedPlain, entity_container_level(container));
        list_flows_under(container, entity_container_level(container), true, sector_of(container), true);
        // Brings in the container's contents whatever sector they carry, since the passes above
        // left them out.
        list_entity_group(container);
    }
}

// Sorts the entities into sectors first, walking the name index so that each member list is
// already in name order.
void list_by_sector()
{
    Draw_Specs *specs = listing_specs();
    const SInt32 highest = specs ? specs->sector_number : 0;
    std::map<SInt16, std::vector<SInt16>> members;
    std::vector<SInt16> unsectored;
    for (SInt16 e : sorted_entity_names().order) {
        const SInt32 sector = sector_of(e);
        if (sector == -1) {
            unsectored.push_back(e);
            continue;
        }
        // Object numbers are 16-bit, so the range is checked before the cast.
        const diagram_struct *g = sector >= 0 && sector <= 32767 ? object_record(SInt16(sector)) : nullptr;
        // Only a 'g' object whose serial lies between 1 and the drawing's highest sector number
        // counts as a sector; members of anything else are not collected.
        if (g && g->kind == 'g' && g->serial >= 1 && g->serial <= highest)
            members[SInt16(sector)].push_back(e);
    }
    if (!members.empty()) {
        // The map is ordered by object number, but the listing wants sectors by name. The sort
        // works on a handle, so the keys are copied out, sorted and copied back into a vector, and
        // the handle is freed before any row is made.
        Handle sectors = NewHandle(Size(members.size() * sizeof(SInt16)));
        if (!sectors) {
            // Marks the whole build as failed, which makes rebuild_equation_view keep the previous
            // rows.
            g_build.failed = true;
            return;
        }
        SInt16 n = 0;
        for (const auto &m : members)
            reinterpret_cast<SInt16 *>(*sectors)[n++] = m.first;
        sort_objects_by_name(sectors, n);
        std::vector<SInt16> order(reinterpret_cast<SInt16 *>(*sectors), reinterpret_cast<SInt16 *>(*sectors) + n);
        DisposeHandle(sectors);
        for (SInt16 sector : order) {
            heading(kHeadingSector, sector, 0);
            const diagram_struct *g = object_record(sector);
            if (g && g->name_or_members && documentation_shown()) {
                Handle doc = static_cast<Handle>(g->name_or_members);
                // A documentation handle that is empty or starts with a zero byte gets no row.
                if (*doc && GetHandleSize(doc) > 0 && **doc)
                    heading(kHeadingSectorDoc, sector, 0);
            }
            list_sector_entities(members[sector], sector);
        }
    }
    if (!unsectored.empty()) {
        heading(kHeadingNoSector, kListedPlain, 0);
        list_sector_entities(unsectored, -1);
    }
}

SInt32 order_length(Handle order) { return order && *order ? SInt32(GetHandleSize(order) / Size(sizeof(SInt16))) : 0; }

// Gives two lists under their own headings: the dependency order, then the run order. Both handles
// are freed here after reading.
void list_run_order()
{
    Handle dependency = nullptr;
    Handle run = sorted_run_order(&dependency);
    // Both lists are read only as far as they are filled: the dependency list holds the run's
    // entity count, the run list the length the engine keeps; the rest of each handle is zeros.
    const Run_Specs *specs = current_run_specs();
    // Without run specs the count is 0, which leaves the heading with no rows below it.
    const SInt32 dependency_count = std::min(order_length(dependency), specs ? specs->entity_count : 0);
    const SInt32 run_count = std::min(order_length(run), run_order_state().order_length);
    heading(kHeadingFirstRunOrder, kListedPlain, 0);
    for (SInt32 i = 0; i < dependency_count; ++i) {
        const SInt16 e = order_entry(dependency, i);
        const UInt8 k = kind_of(e);
        // A kind of 0 means the number has no entity. Arrayed entities are left out here, while
        // the second list keeps them.
        if (k && k != 'S' && k != 'g' && !is_arrayed_entity(e))
            equation_line_text(e, kTextBuild, kListedFirstRunOrder, 0);
    }
    heading(kHeadingSecondRunOrder, kListedPlain, 0);
    for (SInt32 i = 0; i < run_count; ++i) {
        const SInt16 e = order_entry(run, i);
        const UInt8 k = kind_of(e);
        if (k && k != 'S' && k != 'g')
            equation_line_text(e, kTextBuild, kListedSecondRunOrder, 0);
    }
    if (run)
        DisposeHandle(run);
    if (dependency)
        DisposeHandle(dependency);
}

void measure_font()
{
    FontInfo info{};
    GetFontInfo(&info);
    // One pixel is added to the font's own spacing: ascent 11, descent 3 and leading 1 give 16. It
    // reads the port's current font, so the font must be set first.
    g_build.header.line_height = info.ascent + info.descent + info.leading + 1;
}

// Sets up port, font and text record, runs the chosen order, then gives the port its font, face
// and size back.
void build_lines()
{
    Draw_Specs *specs = listing_specs();
    g_build.order = specs ? specs->equation_order : SInt16(kOrderAlphabetical);
    GrafPtr port = current_port();
    // Font calls and TextEdit need a current port. If there is none, a private one is opened once
    // and kept for later builds until equation_view_shutdown.
    if (!port) {
        if (!g_measure_port_open) {
            OpenPort(&g_measure_port);
            g_measure_port_open = true;
        }
        SetPort(&g_measure_port);
        port = &g_measure_port;
    }
    const SInt16 saved_font = port->txFont;
    const Style saved_face = port->txFace;
    const SInt16 saved_size = port->txSize;
    // Measured in the drawing's font, the one the view draws the lines in.
    TextFont(specs ? specs->name_font : SInt16(1));
    TextFace(normal);
    TextSize(kListingTextSize);
    measure_font();
    if (g_compact) {
        g_compact_text_size = 10;
        // Tries smaller sizes until a line is at most 12 high, the least row height of the compact
        // form. If 12 points give 16, 9 points 13 and 8 points 12, it stops at 8. The lower bound
        // of 1 ends the loop for fonts that stay tall.
        while (g_build.header.line_height > 12 && g_compact_text_size > 1) {
            --g_compact_text_size;
            TextSize(g_compact_text_size);
            measure_font();
        }
    }
    const Rect page = layout_page();
    Rect dest{kMeasureTop, 0, kMeasureBottom, page.right};
    g_build.te = TENew(&dest, &dest);
    if (!g_build.te) {
        g_build.failed = true;
    } else {
        const bool any_sector = specs && specs->sector_count > 0;
        switch (g_build.order) {
        case kOrderBySector:
            // Without sectors this order would have nothing to group by, so the listing falls back
            // to the alphabetical one.
            if (any_sector)
                list_by_sector();
            else
                list_all_entities();
            break;
        case kOrderAlphabetical:
            list_all_entities();
            break;
        case kOrderRunOrder:
            list_run_order();
            break;
        // An unknown order makes no rows; the build still succeeds and stores an empty listing.
        default:
            break;
        }
        TEDispose(g_build.te);
        g_build.te = nullptr;
    }
    TextFont(saved_font);
    TextFace(saved_face);
    TextSize(saved_size);
}

// Writes the finished build into the view record; false when it cannot grow.
bool commit_build()
{
    const Size size = Size(sizeof(Equation_View)) + Size(g_build.lines.size() * sizeof(Equation_Line));
    // The block is resized before anything is written, so a failure leaves the old header and rows
    // readable. Resizing can move the block, which is why the handle is dereferenced only
    // afterwards.
    SetHandleSize(g_build.view, size);
    if (MemError() != noErr || GetHandleSize(g_build.view) < size)
        return false;
    g_build.header.line_count = SInt32(g_build.lines.size());
    std::memcpy(*g_build.view, &g_build.header, sizeof(Equation_View));
    if (!g_build.lines.empty())
        std::memcpy(*g_build.view + sizeof(Equation_View), g_build.lines.data(),
                    g_build.lines.size() * sizeof(Equation_Line));
    return true;
}

} // namespace

// --- Creating and freeing ---

Handle new_equation_view()
{
    // The cleared block already describes an empty listing with no rows; only the page needs a
    // value.
    Handle view = NewHandleClear(Size(sizeof(Equation_View)));
    if (!view)
        return nullptr;
    Equation_View *h = header_of(view);
    h->page_rect = kDefaultPage;
    Print_Setup_Handle setup = current_print_setup();
    if (setup && print_record_valid(setup))
        if (const Rect *page = print_page_rect(setup))
            h->page_rect = *page;
    return view;
}

// Also resets the build and compact flags, even for a null view, so that the next view starts
// unbuilt and at normal size.
void dispose_equation_view(Handle view)
{
    if (view == g_view)
        g_view = nullptr;
    if (view)
        DisposeHandle(view);
    g_listing_built = false;
    g_compact = false;
    g_compact_pending = false;
}

void equation_view_init()
{
    // The value 1 is one of the two for which documentation_shown answers true.
    if (Draw_Specs *specs = current_draw_specs())
        specs->option_byte = 1;
}

void equation_view_shutdown()
{
    if (g_measure_port_open) {
        ClosePort(&g_measure_port);
        g_measure_port_open = false;
    }
}

// --- Building ---

void rebuild_equation_view()
{
    if (g_building)
        return;
    Model_Handle model = current_parts().model;
    Handle view = model_equation_view(model);
    if (!header_of(view))
        return;
    g_view = view;
    g_building = true;
    // Entity and object lookups work on the current drawing and simulation, so the Model's own are
    // made current. They are popped in reverse order, and only if the push succeeded.
    const bool drawing_pushed = push_drawing_model(model_layer_drawing(model));
    const bool model_pushed = push_simulation_model(model_simulation(model));
    // list_by_sector walks this index, so it must be up to date before any row is made.
    ensure_sorted_entity_names(false);
    const std::string no_memory = message_text(1002, 20, "");
    for (;;) {
        g_build = Build{};
        g_build.view = view;
        // Starts from the stored header so that fields such as the page rectangle survive; the
        // counters and positions then start afresh, with one page already counted.
        g_build.header = *header_of(view);
        g_build.header.line_count = 0;
        g_build.header.page_count = 1;
        g_build.header.selected_count = 0;
        g_build.header.current_top = 0;
        g_build.header.next_top = 0;
        try {
            build_lines();
        } catch (const std::bad_alloc &) {
            g_build.failed = true;
        }
        // A failed build is never committed, because the test stops before commit_build.
        if (g_build.failed || !commit_build()) {
            // The previous lines stay, none selected.
            report_no_memory(no_memory);
            const SInt32 n = stored_line_count(view);
            for (SInt32 i = 0; i < n; ++i)
                stored_lines(view)[i].selected = 0;
        }
        g_build = Build{};
        g_listing_built = true;
        // A compact request still pending means one more pass, now in the small size. Clearing the
        // flag lets that pass be the last unless a new request arrives.
        if (!(g_compact && g_compact_pending))
            break;
        g_listing_built = false;
        g_compact_pending = false;
    }
    if (model_pushed)
        pop_simulation_model();
    if (drawing_pushed)
        pop_drawing_model();
    g_building = false;
    if (printing_mode() == kNotPrinting && svc_view_mode() == 2)
        if (WindowPtr w = current_drawing_window()) {
            update_scroll_bars(w);
            GrafPtr saved;
            GetPort(&saved);
            // InvalRect works on the current port, so the window is made current for it and the
            // caller's port is put back.
            SetPort(w);
            const Rect content = drawing_content_rect(w);
            InvalRect(&content);
            SetPort(saved);
        }
}

bool listing_built() { return g_listing_built; }

void request_compact_listing()
{
    // Must be tested before g_compact is set: only the change from normal to compact calls for
    // another pass, and repeated requests do not.
    if (!g_compact)
        g_compact_pending = true;
    g_compact = true;
}

bool compact_listing() { return g_compact; }

// --- Reading ---

Handle current_equation_view()
{
    Handle view = model_equation_view(current_parts().model);
    return header_of(view) ? view : nullptr;
}

SInt32 equation_view_line_count() { return stored_line_count(current_equation_view()); }

SInt32 equation_view_line_height()
{
    const Equation_View *h = header_of(current_equation_view());
    return h ? h->line_height : 0;
}

SInt32 equation_view_page_count()
{
    const Equation_View *h = header_of(current_equation_view());
    return h ? h->page_count : 0;
}

// Copies the row out, so the caller keeps no pointer into the movable block. Any index outside the
// stored rows gives false and leaves out untouched.
bool equation_view_line(SInt32 index, Equation_Line *out)
{
    Handle view = current_equation_view();
    if (index < 0 || index >= stored_line_count(view))
        return false;
    *out = stored_lines(view)[index];
    return true;
}

Equation_View *equation_view_header() { return header_of(current_equation_view()); }

// Null when there are no rows. The pointer is good only until the block moves, and a rebuild
// resizes it.
Equation_Line *equation_view_lines()
{
    Handle view = current_equation_view();
    return stored_line_count(view) > 0 ? stored_lines(view) : nullptr;
}

SInt16 compact_text_size() { return g_compact_text_size; }

std::string equation_listing_text()
{
    Model_Handle model = current_parts().model;
    const bool drawing_pushed = push_drawing_model(model_layer_drawing(model));
    const bool model_pushed = push_simulation_model(model_simulation(model));
    std::string all;
    const SInt32 n = equation_view_line_count();
    for (SInt32 i = 0; i < n; ++i) {
        // In copy mode the first argument is the row index, not an entity number. Each row, the
        // last included, is followed by one newline.
        all += equation_line_text(i, kTextCopy, 0, 0);
        append_newlines(all, 1);
    }
    if (model_pushed)
        pop_simulation_model();
    if (drawing_pushed)
        pop_drawing_model();
    return all;
}

// --- Used while building ---

SInt16 listing_order()
{
    // During a build the order read at its start is used, so all rows of that build follow the
    // same one.
    if (g_building)
        return g_build.order;
    Draw_Specs *specs = listing_specs();
    return specs ? specs->equation_order : SInt16(kOrderAlphabetical);
}

bool documentation_shown()
{
    Draw_Specs *specs = listing_specs();
    return specs && (specs->option_byte == 1 || specs->option_byte == 3);
}

// Array members are skipped because their array brings them in. An array with separate equations
// gives one row per element; an array with a single equation gives one row, like a plain entity.
void add_entity_lines(SInt16 entity, SInt16 mode, SInt16 code, SInt16 level)
{
    if (!entity_index_valid(entity) || is_array_member(entity))
        return;
    if (is_arrayed_entity(entity) && !is_arrayed_single_equation(entity)) {
        // The callback captures nothing, so its values travel through the data pointer; args must
        // live until the iteration returns.
        struct Args {
            SInt16 mode, code, level;
        } args{mode, code, level};
        for_each_array_element(
            entity,
            [](SInt16 element, void *data) {
                const Args *a = static_cast<const Args *>(data);
                equation_line_text(element, a->mode, a->code, a->level);
                return true;
            },
            &args);
        return;
    }
    equation_line_text(entity, mode, code, level);
}

// Wraps the text at the width its row will have and derives the row height from the number of
// lines.
void measure_and_add_line(std::string text, SInt16 entity, SInt16 code, SInt16 level)
{
    if (!g_building || !g_build.te)
        return;
    // Run-order rows share one indent, whatever level the caller gave.
    if (g_build.order == kOrderRunOrder)
        level = 1;
    // Level 0 is indented by 7, level 1 by 30 and level 2 by 50.
    const SInt16 indent = SInt16(level == 0 ? 7 : 20 * level + 10);
    // A closing CR LF is cut off so that it cannot add to the measured height.
    if (text.size() >= 2 && text[text.size() - 2] == '\r' && text[text.size() - 1] == '\n')
        text.resize(text.size() - 2);
    const Rect page = layout_page();
    TERec &te = **g_build.te;
    // The indent narrows the text: on a page 552 wide, level 1 leaves 522, so deeper rows may wrap
    // sooner.
    te.destRect = Rect{kMeasureTop, SInt16(indent), kMeasureBottom, page.right};
    te.viewRect = te.destRect;
    TESetText(text.data(), long(std::min<std::size_t>(text.size(), std::size_t(kTEMaxLength))), g_build.te);
    // TESetText can move memory, so the record is reached through its handle again instead of
    // through te. Three lines of 16 make a row 48 high.
    SInt32 height = SInt32((**g_build.te).nLines) * g_build.header.line_height;
    Entity_Handle e = entity >= 0 ? entity_at(entity) : nullptr;
    // An entity with graph points gets at least three lines of height, except in the compact form.
    if (e && (*e)->gf_point_count > 0 && !g_compact && (**g_build.te).nLines < 3)
        height = 3 * g_build.header.line_height;
    add_equation_line(height, entity, code, level);
}

// Places a row at current_top, moves it to the next page where needed, and carries the diagram's
// selection over to it.
void add_equation_line(SInt32 height, SInt16 entity, SInt16 code, SInt16 level)
{
    if (!g_building)
        return;
    Equation_View &v = g_build.header;
    const SInt32 least = g_compact ? 12 : 16;
    if (height < least)
        height = least;
    v.next_top = v.current_top + height;
    if (pref_flag_9(current_parts().play) || printing_mode() != kNotPrinting) {
        const Rect page = layout_page();
        const SInt32 bottom = page.bottom, top = page.top;
        // The last two lines of a page stay free. With a page bottom of 730 and lines of 16 the
        // limit is 698: a row at 680 of height 32 would end at 712, so it moves to 730, ends at
        // 762 and the page count becomes 2.
        if (v.next_top > v.page_count * bottom - 2 * v.line_height) {
            // A row as tall as the page or taller stays where it is, as moving it would not make
            // it fit. The second test keeps a row from being moved back up.
            if (height < bottom - top && v.current_top < v.page_count * bottom)
                v.current_top = v.page_count * bottom;
            v.next_top = v.current_top + height;
            ++v.page_count;
        }
    }
    Equation_Line line{};
    line.top = v.current_top;
    line.height = height;
    line.entity = entity;
    line.code = code;
    line.level = level;
    // A variable selected in the diagram is selected in the listing.
    if (entity >= 0) {
        const SInt16 object = entity_diagram_object(entity);
        diagram_struct *o = object_record(object);
        static const char kNoCarry[] = "aidntRMHNDPFBCGJ@LWZg";
        // strchr also finds the closing zero, so an object of kind 0 is excluded together with the
        // listed letters.
        if (o && !std::strchr(kNoCarry, o->kind)) {
            const bool container = o->kind == 'A' || o->kind == 'S';
            // Containers show their selection through the text-editing bit, other objects through
            // the selected bit.
            const bool selected = container ? (o->selection_state & kEditingText) != 0 : (o->selection_state & kSelected) != 0;
            if (selected) {
                line.selected = 1;
                ++v.selected_count;
                if (o->story_shown == 0)
                    o->selection_state = SInt16(o->selection_state & ~kSelected);
                Rect content{};
                Draw_Specs *specs = listing_specs();
                if (specs && diagram_window().content_rect && diagram_window().content_rect(&content)) {
                    // The scroll origin counts in units of two pixels, hence the doubling here and
                    // the halving below.
                    const SInt32 y = v.current_top - 2 * SInt32(specs->scroll_origin.v);
                    if (y > content.bottom - 18 || y < content.top - drawing_top_margin() - 1) {
                        // Brings the row to the middle of the window: for a top of 1000 and a
                        // content height of 400 the origin becomes 400, which puts the row at 1000
                        // - 800 = 200. The clamp keeps it within 16 bits and above the start.
                        const SInt32 scroll = (v.current_top - (content.bottom - content.top) / 2) / 2;
                        specs->scroll_origin.v = SInt16(std::clamp<SInt32>(scroll, 0, 32767));
                    }
                }
            }
        }
    }
    g_build.lines.push_back(line);
    // Advanced last, because the row's top and the scrolling above still need the old position.
    v.current_top = v.next_top;
    ++v.line_count;
}
