// Document preferences, Script and current-part accessors, sector runs.
#include "store/model/prefs.h"

#include "store/containers/bitset.h"
#include "store/model/services.h"
#include "toolbox/memory.h"

#include <cmath>
#include <cstring>

namespace {

// The one set of current parts. Code elsewhere fills it through the reference current_parts()
// returns, while the getters below read single members. Any member may be null until it is set, so
// callers must allow for that.
Current_Parts g_parts;

// Sector sets start with room for this many ids and grow to take larger ones.
constexpr SInt32 kSectorSetSpan = 256;
constexpr SInt32 kMaxSectorId = 1 << 20;

// Gives a raw pointer into the preferences block, or null when the record has no preferences or
// the block is smaller than the struct. Every Play_Prefs accessor comes through here, so the size
// test keeps them all from reading past a short block. The pointer is for immediate use: it must
// not be kept, since a handle's block can move or be freed.
Play_Prefs *play_prefs(Handle record)
{
    Handle prefs = document_prefs(record);
    if (!prefs || GetHandleSize(prefs) < Size(sizeof(Play_Prefs)))
        return nullptr;
    return reinterpret_cast<Play_Prefs *>(*prefs);
}

// Same contract as play_prefs(), but with the larger struct as the minimum, so a block of only
// Play_Prefs size is refused rather than read past its end.
Book_Prefs *book_prefs(Handle record)
{
    Handle prefs = document_prefs(record);
    if (!prefs || GetHandleSize(prefs) < Size(sizeof(Book_Prefs)))
        return nullptr;
    return reinterpret_cast<Book_Prefs *>(*prefs);
}

bool flag(Handle record, UInt32 bit)
{
    Play_Prefs *p = play_prefs(record);
    return p && (p->flag_word & bit) != 0;
}

// Changes only the bits given in the mask and leaves the rest of the word alone. It takes a ready
// mask, unlike set_option(), which takes a bit number.
void set_flag(Handle record, UInt32 bit, bool on)
{
    if (Play_Prefs *p = play_prefs(record))
        p->flag_word = on ? (p->flag_word | bit) : (p->flag_word & ~bit);
}

bool option(Handle record, unsigned bit)
{
    Play_Prefs *p = play_prefs(record);
    return p && (p->option_word & (1u << bit)) != 0;
}

// "_clear" getters: true when the bit is clear (and also for a missing record, where the
// accessor answers false like every getter).
bool option_clear(Handle record, unsigned bit)
{
    Play_Prefs *p = play_prefs(record);
    return p && (p->option_word & (1u << bit)) == 0;
}

// The bit is a position from 0 to 15: 12 stands for the mask 0x1000. The arithmetic runs in a
// wider integer, so the result is cut back to the 16 bits of the field.
void set_option(Handle record, unsigned bit, bool on)
{
    if (Play_Prefs *p = play_prefs(record))
        p->option_word = UInt16(on ? (p->option_word | (1u << bit)) : (p->option_word & ~(1u << bit)));
}

// Counterpart of option_clear(): on means the bit becomes 0. For example,
// set_pref_opt_1_clear(record, true) clears bit 1, after which pref_opt_1_clear(record) answers
// true.
void set_option_clear(Handle record, unsigned bit, bool on) { set_option(record, bit, !on); }

// The sector id of a sector object, or -1.
SInt32 sector_id_of(Drawing_Handle drawing, SInt16 object_index)
{
    Object_Handle o = object_handle(drawing, object_index);
    // Only objects of kind 'g' have their sector_id read. Any other object, or an index without an
    // object, gives -1, which the three sector run functions below treat as nothing to do or as
    // false.
    if (!o || (*o)->kind != 'g')
        return -1;
    return (*o)->sector_id;
}

// The set is stored in the specs as a plain Ptr and cast back here. The result goes stale when
// add_sector_to_run() replaces the set, so fetch it anew for each use.
SET *sector_set(Sector_Specs_Handle specs) { return specs ? reinterpret_cast<SET *>((*specs)->sector_set) : nullptr; }

} // namespace

// --- Creating and freeing ---

Play_Prefs_Handle new_play_prefs() { return reinterpret_cast<Play_Prefs_Handle>(NewHandleClear(sizeof(Play_Prefs))); }

// Apart from the size code all fields stay zero. A zero permission mask grants nothing, so once
// the document lock is in force document_lock_forbids() answers true for any non-zero bits.
Book_Prefs_Handle new_book_prefs()
{
    auto h = reinterpret_cast<Book_Prefs_Handle>(NewHandleClear(sizeof(Book_Prefs)));
    if (h)
        (*h)->window_size_code = 2; // the code any unknown one reads as
    return h;
}

Sector_Specs_Handle new_sector_specs()
{
    auto h = reinterpret_cast<Sector_Specs_Handle>(NewHandleClear(sizeof(Sector_Specs)));
    if (!h)
        return nullptr;
    SET *set = bitset_create(nullptr, 0, kSectorSetSpan, kSectorSetSpan);
    // Without its set the block is given back, so a caller gets either complete specs or null,
    // never specs that lack a set.
    if (!set) {
        DisposeHandle(Handle(h));
        return nullptr;
    }
    (*h)->sector_set = reinterpret_cast<Ptr>(set);
    return h;
}

void dispose_document_prefs(Handle prefs)
{
    if (prefs)
        DisposeHandle(prefs);
}

void dispose_sector_specs(Sector_Specs_Handle specs)
{
    if (!specs)
        return;
    // The set hangs on a pointer inside the specs, so it must go before the block that holds that
    // pointer.
    bitset_dispose(sector_set(specs));
    DisposeHandle(Handle(specs));
}

// The Script owns its three settings blocks, and they are freed before the Script because their
// handles are read from it. The Act is only a back-link and is left alone.
void dispose_script(Script_Handle script)
{
    if (!script)
        return;
    if ((*script)->run_specs)
        DisposeHandle(Handle((*script)->run_specs));
    dispose_sector_specs((*script)->sector_specs);
    if ((*script)->sense_setup)
        svc_dispose_sense_setup((*script)->sense_setup);
    // Without this, current_script() and the getters built on it would go on following a freed
    // handle.
    if (g_parts.script == script)
        g_parts.script = nullptr;
    DisposeHandle(Handle(script));
}

// --- Current parts ---

Current_Parts &current_parts() { return g_parts; }
Script_Handle current_script() { return g_parts.script; }
Model_Handle current_manuscript_model() { return g_parts.model; }
Handle script_act(Script_Handle script) { return script ? (*script)->act : nullptr; }
Sector_Specs_Handle script_sector_specs(Script_Handle script) { return script ? (*script)->sector_specs : nullptr; }
Sector_Specs_Handle current_sector_specs() { return script_sector_specs(g_parts.script); }
Handle current_sense_setup() { return g_parts.script ? (*g_parts.script)->sense_setup : nullptr; }

// --- Play_Prefs accessors ---

double report_interval(Handle record) { Play_Prefs *p = play_prefs(record); return p ? p->report_interval : 0; }
void set_report_interval(Handle record, double interval) { if (Play_Prefs *p = play_prefs(record)) p->report_interval = interval; }
double movie_seconds_per_time(Handle record) { Play_Prefs *p = play_prefs(record); return p ? p->movie_seconds_per_time : 0; }
double seconds_per_time(Handle record) { Play_Prefs *p = play_prefs(record); return p ? p->seconds_per_time : 0; }
void set_seconds_per_time(Handle record, double seconds) { if (Play_Prefs *p = play_prefs(record)) p->seconds_per_time = seconds; }
SInt16 pref_table_default(Handle record) { Play_Prefs *p = play_prefs(record); return p ? p->table_default : SInt16(0); }
void set_pref_table_default(Handle record, SInt16 value) { if (Play_Prefs *p = play_prefs(record)) p->table_default = value; }

void set_pref_short_78(Handle record, double value)
{
    Play_Prefs *p = play_prefs(record);
    if (!p)
        return;
    // Out-of-range and non-finite values are kept to the 16-bit range instead of overflowing.
    double t = std::trunc(value);
    // NaN fails every comparison, so the negated test catches it along with values that are too
    // low, and the inner choice then separates the two. Thus NaN becomes 0, -40000 becomes -32768
    // and plus infinity becomes 32767 below, while -3.7 was already cut to -3.
    if (!(t >= -32768.0))
        t = std::isnan(value) ? 0 : -32768.0;
    if (t > 32767.0)
        t = 32767.0;
    p->short_78 = SInt16(t);
}

bool pref_flag_0(Handle record) { return flag(record, kPrefMovies); }
bool report_every_dt(Handle record) { return flag(record, kPrefReportEveryDt); }
void set_report_every_dt(Handle record, bool on) { set_flag(record, kPrefReportEveryDt, on); }
// Written out rather than as the negation of flag(), because that would answer true for a missing
// record, where this must answer false.
bool pref_flag_4_clear(Handle record) { Play_Prefs *p = play_prefs(record); return p && !(p->flag_word & kPrefNoProcessFrames); }
bool pref_flag_5(Handle record) { return flag(record, kPrefPostersOff); }
void set_pref_flag_5(Handle record, bool on) { set_flag(record, kPrefPostersOff, on); }
bool pref_flag_6(Handle record) { return flag(record, kPrefCompactPosters); }
bool pref_flag_7(Handle record) { return flag(record, kPrefFlag7); }
void set_pref_flag_7(Handle record, bool on) { set_flag(record, kPrefFlag7, on); }
bool pref_flag_9(Handle record) { return flag(record, kPrefPageNumbers); }
void set_pref_flag_9(Handle record, bool on) { set_flag(record, kPrefPageNumbers, on); }
bool pref_flag_11(Handle record) { return flag(record, kPrefPadsLocked); }
bool pref_flag_13(Handle record) { return flag(record, kPrefFlag13); }
bool pref_flag_12(Handle record) { return flag(record, kPrefDocumentLock); }
void set_pref_flag_12(Handle record, bool on) { set_flag(record, kPrefDocumentLock, on); }

// The tool strip shows while the document is edited; a locked presentation in the model layer
// hides it (bit 12 is the lock, under which the tools are not offered).
bool top_strip_hidden() { return pref_flag_12(g_parts.play) && svc_view_mode() == 0; }

bool pref_opt_0(Handle record) { return option(record, 0); }
void set_pref_opt_0(Handle record, bool on) { set_option(record, 0, on); }
bool pref_opt_1_clear(Handle record) { return option_clear(record, 1); }
void set_pref_opt_1_clear(Handle record, bool on) { set_option_clear(record, 1, on); }
bool pref_opt_2_clear(Handle record) { return option_clear(record, 2); }
void set_pref_opt_2_clear(Handle record, bool on) { set_option_clear(record, 2, on); }
bool pref_opt_3_clear(Handle record) { return option_clear(record, 3); }
void set_pref_opt_3_clear(Handle record, bool on) { set_option_clear(record, 3, on); }
bool pref_opt_4_clear(Handle record) { return option_clear(record, 4); }
bool pref_opt_10(Handle record) { return option(record, 10); }
void set_pref_opt_10(Handle record, bool on) { set_option(record, 10, on); }
bool pref_opt_12_clear(Handle record) { return option_clear(record, 12); }
void set_pref_opt_12_clear(Handle record, bool on) { set_option_clear(record, 12, on); }
bool pref_opt_13_clear(Handle record) { return option_clear(record, 13); }
void set_pref_opt_13_clear(Handle record, bool on) { set_option_clear(record, 13, on); }

SInt16 pref_display_mode(Handle record)
{
    // Bit 15 is tested first, so it wins when both bits are set.
    if (option(record, 15))
        return 2;
    return option(record, 14) ? 1 : 0;
}

void set_pref_display_mode(Handle record, SInt16 mode)
{
    Play_Prefs *p = play_prefs(record);
    // An unchanged mode stops here, which spares the layer the rerouting and redrawing. A word
    // with both bits set already reads as 2, so asking for 2 leaves it as it is.
    if (!p || mode < 0 || mode > 2 || pref_display_mode(record) == mode)
        return;
    // Both mode bits are cleared before one is set, so the modes exclude each other: the word
    // 0xC005 becomes 0x4005 for mode 1 and 0x0005 for mode 0.
    UInt16 word = UInt16(p->option_word & ~((1u << 14) | (1u << 15)));
    if (mode == 2)
        word = UInt16(word | (1u << 15));
    else if (mode == 1)
        word = UInt16(word | (1u << 14));
    // Stored before the layer is looked up, so the new mode holds even when there is no drawing to
    // push and the function returns early.
    p->option_word = word;

    Drawing_Handle layer = model_layer_drawing(current_manuscript_model());
    // A successful push must be matched by the pop at the end. Any early exit added between the
    // two has to pop as well.
    if (!push_drawing_model(layer))
        return;
    for (SInt16 i = first_object_index(layer); i != object_index_end(layer); i = next_object_index(layer, i)) {
        UInt8 kind = (*object_handle(layer, i))->kind;
        if (kind == 'E' || kind == 'c' || kind == 'h')
            svc_reroute_attached_pipes(i, 0, 0);
    }
    // The converters' new radius changes their bounds and those of what hangs on them: the
    // document holds the bounds, so they change with the mode, not at the next edit that files them.
    svc_refit_all_bounds();
    svc_inval_diagram_window();
    pop_drawing_model();
}

// Slots 0 to 30 have a colour each, all higher ones share high_tool_colour, and a negative slot
// answers 1. A base number of 30 therefore reads the last array element, and 31 reads the shared
// colour.
SInt16 tool_color_index(Handle record, SInt16 tool)
{
    Play_Prefs *p = play_prefs(record);
    if (!p)
        return 1;
    SInt16 base = svc_base_tool_number(tool);
    if (base > 30 || base < 0)
        return base > 30 ? SInt16(p->high_tool_colour) : SInt16(1);
    return p->tool_colours[base];
}

void set_tool_color_index(Handle record, SInt16 tool, UInt8 colour)
{
    Play_Prefs *p = play_prefs(record);
    if (!p)
        return;
    // Must map the tool as tool_color_index() does, or a colour would be stored in one slot and
    // read from another. A negative base number stores nothing, which keeps the array index in
    // range.
    SInt16 base = svc_base_tool_number(tool);
    if (base > 30)
        p->high_tool_colour = colour;
    else if (base >= 0)
        p->tool_colours[base] = colour;
}

UInt8 graph_option_flags(Handle record) { Play_Prefs *p = play_prefs(record); return p ? p->graph_options : UInt8(20); }
void set_graph_option_flags(Handle record, UInt8 flags) { if (Play_Prefs *p = play_prefs(record)) p->graph_options = flags; }

// --- Book_Prefs accessors ---

SInt16 book_window_size_code(Handle book)
{
    Book_Prefs *b = book_prefs(book);
    if (!b || b->window_size_code < 1 || b->window_size_code > 10)
        return 2;
    return b->window_size_code;
}

void window_size_for_code(SInt16 code, SInt16 *width, SInt16 *height)
{
    static constexpr SInt16 kSizes[10][2] = {
        {505, 317}, {621, 383}, {781, 503}, {825, 599}, {1005, 671},
        {1261, 927}, {633, 455}, {793, 575}, {1017, 743}, {1273, 999},
    };
    // Codes start at 1 and rows at 0: code 5 takes row 4, 1005 by 671. A code outside 1 to 10
    // takes row 1, 621 by 383, matching the fallback of book_window_size_code().
    const SInt16 *size = kSizes[code >= 1 && code <= 10 ? code - 1 : 1];
    *width = size[0];
    *height = size[1];
}

UInt32 book_prefs_flags(Handle book)
{
    Book_Prefs *b = book_prefs(book);
    return b ? b->flag_word : 0;
}

bool document_lock_in_force() { return pref_flag_12(g_parts.play) && svc_view_mode() == 0; }

bool document_lock_forbids(Handle book, UInt32 bits)
{
    Book_Prefs *b = book_prefs(book);
    if (!b || !document_lock_in_force())
        return false;
    // Every requested bit must be granted. With a mask of 5, asking for 4 is allowed, but asking
    // for 6 is forbidden because bit 1 is missing. Asking for no bits is never forbidden.
    return (b->permission_mask & bits) != bits;
}

bool document_lock_mask_equals(Handle book, UInt32 mask)
{
    Book_Prefs *b = book_prefs(book);
    return b && document_lock_in_force() && b->permission_mask == mask;
}

// --- Sector runs ---

bool sector_run_on(Sector_Specs_Handle specs) { return specs && (*specs)->sector_run_on != 0; }

void set_sector_run(Sector_Specs_Handle specs, bool on)
{
    if (!specs)
        return;
    (*specs)->sector_run_on = on ? 1 : 0;
    // The menu number combines both run kinds: 1 for neither, 2 for sensitivity only, 3 for sector
    // run only, 4 for both. It reads the current Script's specs, not the ones passed in, so
    // changing another Script's specs leaves the number as it was.
    int a = svc_sensitivity_run_on() ? 0 : 1;
    int b = sector_run_on(current_sector_specs()) ? 0 : 1;
    svc_retitle_run_menu(SInt16(4 - a - 2 * b));
}

bool sector_run_set_empty(Sector_Specs_Handle specs) { return bitset_is_empty(sector_set(specs)); }

void add_sector_to_run(Sector_Specs_Handle specs, Drawing_Handle drawing, SInt16 object_index)
{
    SInt32 id = sector_id_of(drawing, object_index);
    // The upper limit bounds the growth below: the largest accepted id, 1048575, needs a span of
    // exactly 1048576.
    if (!specs || id < 0 || id >= kMaxSectorId)
        return;
    SET *set = sector_set(specs);
    if (!set || id >= bitset_end(set)) {
        // Grow the set to take the id, keeping its members.
        SInt32 span = kSectorSetSpan;
        // Doubles until the id fits, since ids run from 0 to span - 1: id 600 takes the span from
        // 256 through 512 to 1024, and id 256 needs 512.
        while (span <= id)
            span *= 2;
        SET *bigger = bitset_create(nullptr, 0, span, span);
        // The old set is still in place here, so a failed allocation loses no members; the new
        // sector is simply not added.
        if (!bigger)
            return;
        for (SInt32 b = bitset_first(set); set && b != bitset_end(set); b = bitset_next(b, set))
            bitset_set(b, bigger);
        // The old set may go only after its members are copied, and the specs must take the new
        // pointer at once, since theirs now refers to freed memory.
        bitset_dispose(set);
        (*specs)->sector_set = reinterpret_cast<Ptr>(bigger);
        set = bigger;
    }
    bitset_set(id, set);
}

void remove_sector_from_run(Sector_Specs_Handle specs, Drawing_Handle drawing, SInt16 object_index)
{
    SInt32 id = sector_id_of(drawing, object_index);
    if (id >= 0)
        bitset_clear(id, sector_set(specs));
}

bool sector_in_run(Sector_Specs_Handle specs, Drawing_Handle drawing, SInt16 object_index)
{
    SInt32 id = sector_id_of(drawing, object_index);
    return id >= 0 && bitset_test(id, sector_set(specs));
}
