/*
 * Finds the feedback loops through one variable and stores each as a LIST of references.
 * influence_links turns an entity's stored lists into outgoing links, and both passes of the
 * search follow those links. number_component marks the variables that share a component with the
 * start, then search_cycles walks the marked part and records a loop when a link returns to the
 * start. The passes share one Marks table, so the numbering has to finish before the cycle search
 * begins. find_loops runs them in that order with the size question between, and its result
 * belongs to the caller until dispose_loop_set frees it.
 */
#include "story/loops/loop_search.h"

#include "shell/program/shell_utilities.h"
#include "store/model/entity.h"
#include "store/services/shell_services.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr SInt16 kAskAlert = 912;
constexpr SInt16 kDiagramMessages = 1002, kTooManyVariables = 41;

// The number of variables is ignored: the alert has the same text for a component of 101 variables
// as for one of 5000.
bool default_ask(SInt32)
{
    return show_message_alert(kAskAlert, string_list_text(kDiagramMessages, kTooManyVariables).c_str());
}

Loop_Search_Ask g_ask = default_ask;

// The i16 entity indexes of an entity's list handle.
void append_indexes(std::vector<SInt16> &out, Handle h, SInt16 count)
{
    // A missing handle, an emptied one or a count of zero adds nothing, so an entity without links
    // needs no test by the caller.
    if (!h || !*h || count <= 0)
        return;
    // The count is cut to what the block really holds: a count of 5 on a handle of 6 bytes reads 3
    // indexes.
    const SInt32 room = SInt32(GetHandleSize(h) / Size(sizeof(SInt16)));
    const SInt32 n = std::min<SInt32>(count, room);
    for (SInt32 i = 0; i < n; ++i) {
        SInt16 v;
        std::memcpy(&v, *h + i * SInt32(sizeof(SInt16)), sizeof v);
        out.push_back(v);
    }
}

// The first index of the list, or -1 for an empty one. The add step of influence_links drops
// negative indexes, so a flow with nothing at one end simply has no link there.
SInt16 first_index(Handle h, SInt16 count)
{
    std::vector<SInt16> v;
    append_indexes(v, h, count);
    return v.empty() ? SInt16(-1) : v.front();
}

// Gives 0 when the index has no entity, so a kind can be tested without looking at the handle
// first.
UInt8 kind_of(Simulation_Handle model, SInt16 index)
{
    Entity_Handle e = model_entity_handle(model, index);
    return e ? (*e)->kind : UInt8(0);
}

// The search marks, one a slot: not visited, in the start's component, on the current path,
// outside the component. During the numbering pass a mark holds the visit number.
enum : SInt32 { kNotVisited = -1, kInComponent = 0, kOnPath = 1, kOutside = 0x7fff };

// One mark for each entity slot, all unvisited at the start. at() does not check its index, so it
// is used only for indexes already known to have an entity.
struct Marks {
    std::vector<SInt32> mark;
    explicit Marks(Simulation_Handle model) : mark(size_t(std::max<SInt32>(entity_slot_count(model), 0)), kNotVisited) {}
    SInt32 &at(SInt16 i) { return mark[size_t(i)]; }
};

// Tarjan's numbering from the start, with an explicit stack of frames. Every variable of the
// start's component is marked kInComponent, every other visited one kOutside.
void number_component(Simulation_Handle model, SInt16 start, Marks &marks)
{
    // One variable being worked on: next is the link to follow when control comes back to it, and
    // low is the smallest visit number reached so far from it or from the variables entered below
    // it.
    struct Frame {
        SInt16 node;
        std::vector<SInt16> links;
        size_t next;
        SInt32 low;
    };
    std::vector<Frame> frames;
    std::vector<SInt16> path; // the variables numbered and not yet given to a component
    SInt32 counter = 0;
    auto enter = [&](SInt16 x) {
        // The mark and the frame's low take the same number. A variable that finds no way back to
        // an earlier one therefore ends with low equal to its mark, which is how a component's
        // root is recognised.
        path.push_back(x);
        marks.at(x) = counter;
        frames.push_back(Frame{x, influence_links(model, x), 0, counter});
        ++counter;
    };
    // A visit that answers at once: a numbered (or finished) variable, or one with no entity.
    auto answer = [&](SInt16 y, SInt32 *value) {
        // The entity test comes before the mark is read, which keeps an index without an entity
        // out of the table. Its answer kOutside is large, so it does not lower low.
        if (!model_entity_handle(model, y)) {
            *value = kOutside;
            return true;
        }
        if (marks.at(y) >= 0) {
            *value = marks.at(y);
            return true;
        }
        return false;
    };
    SInt32 value = 0;
    // No mark is set yet, so this answers only when the start has no entity.
    if (answer(start, &value))
        return;
    enter(start);
    while (!frames.empty()) {
        // The reference dies when enter adds a frame, because the vector may move. Nothing reads f
        // after enter, and the loop takes the new back frame on its next round.
        Frame &f = frames.back();
        if (f.next < f.links.size()) {
            const SInt16 y = f.links[f.next++];
            if (answer(y, &value))
                f.low = std::min(f.low, value);
            else
                enter(y);
            continue;
        }
        // The node and its low are copied out before the frame that holds them is popped.
        const SInt16 x = f.node;
        const SInt32 low = f.low;
        frames.pop_back();
        // The start has number 0, so a root with low 0 is the start itself. With links 5 to 7, 7
        // to 5 and 7 to 9, the numbers are 0, 1 and 2. Variable 9 keeps low 2 and goes outside at
        // once; 7 gets low 0, is no root and waits on the path; 5 ends with low 0 and takes 7 and
        // itself into the component.
        if (low == marks.at(x)) {
            // The root of a component: its members leave the path.
            const SInt32 given = low == 0 ? kInComponent : kOutside;
            for (;;) {
                const SInt16 y = path.back();
                path.pop_back();
                marks.at(y) = given;
                if (y == x)
                    break;
            }
        }
        // What a finished variable could reach, the one that led to it can reach too, so its low
        // is passed up.
        if (!frames.empty())
            frames.back().low = std::min(frames.back().low, low);
    }
}

// Appends each variable at the end, so the references keep the order of the path, the start first.
// The caller owns the LIST.
LIST *new_loop(const std::vector<SInt16> &path, Simulation_Handle model)
{
    LIST *loop = list_create(nullptr, SInt32(path.size()), SInt32(sizeof(Model_Index)), kElementValue);
    if (!loop)
        return nullptr;
    for (SInt16 v : path) {
        const Model_Index ref = make_ref(model, v);
        list_insert(&ref, list_end(loop), loop);
    }
    return loop;
}

// Appends a loop to the set, making the set on the first loop; false when memory fails.
bool add_loop(LIST **set, LIST *loop)
{
    if (!*set) {
        *set = list_create(nullptr, kLoopSetCapacity, 4, kElementPointer);
        if (!*set)
            return false;
    }
    // The set is passed by address because making room may replace it; *set is read again for the
    // insertion.
    if (!list_reserve(set))
        return false;
    // The element stored is the address of the loop, not its content. From here the set owns the
    // loop, while after a false answer the caller still does.
    list_insert(&loop, list_end(*set), *set);
    return true;
}

// The elementary cycles through the start among the variables marked kInComponent, in the
// depth-first order of the links, with an explicit stack of frames.
LIST *search_cycles(Simulation_Handle model, SInt16 start, Marks &marks)
{
    struct Frame {
        SInt16 node;
        std::vector<SInt16> links;
        size_t next;
    };
    LIST *result = nullptr;
    std::vector<Frame> frames;
    std::vector<SInt16> path;
    auto enter = [&](SInt16 x) {
        marks.at(x) = kOnPath;
        path.push_back(x);
        frames.push_back(Frame{x, influence_links(model, x), 0});
    };
    // A link is followed into a component variable that is not on the path. A link back to the
    // start closes a loop made of the whole path, and other links are dropped. The start must have
    // an entity and be marked, or the first visit would close a loop with an empty path;
    // find_loops sees to both.
    auto visit = [&](SInt16 y) {
        if (model_entity_handle(model, y) && marks.at(y) == kInComponent) {
            enter(y);
        } else if (y == start) {
            LIST *loop = new_loop(path, model);
            if (loop && !add_loop(&result, loop))
                list_dispose(loop);
        }
    };
    visit(start);
    while (!frames.empty()) {
        Frame &f = frames.back();
        if (f.next < f.links.size()) {
            visit(f.links[f.next++]);
            continue;
        }
        // The variable is freed for other routes. With links 1 to 2, 2 to 3, 3 to 1, 1 to 3,
        // variable 3 lies on both loops 1-2-3 and 1-3, and the second would be missed if 3 stayed
        // marked.
        marks.at(f.node) = kInComponent;
        path.pop_back();
        frames.pop_back();
    }
    return result;
}

} // namespace

std::vector<SInt16> influence_links(Simulation_Handle model, SInt16 index)
{
    std::vector<SInt16> links;
    Entity_Handle e = model_entity_handle(model, index);
    if (!e)
        return links;
    const UInt8 kind = (*e)->kind;
    auto add = [&](SInt16 y, bool stocks_too) {
        // Stocks are refused as dependents and as outflows; only the two ends of a flow pass
        // stocks_too.
        if (y < 0 || (!stocks_too && is_stock_kind(kind_of(model, y))))
            return;
        // A link listed twice is followed once: the same loop is not found twice.
        if (std::find(links.begin(), links.end(), y) == links.end())
            links.push_back(y);
    };
    std::vector<SInt16> dependents;
    append_indexes(dependents, (*e)->dependents, (*e)->dependent_count);
    for (SInt16 y : dependents)
        add(y, false);
    // Stocks of kind 's' are left out here: their out_links are not followed.
    if (is_stock_kind(kind) && kind != 's') {
        std::vector<SInt16> outs;
        append_indexes(outs, (*e)->out_links, (*e)->out_link_count);
        for (SInt16 y : outs)
            add(y, false);
    }
    if (is_flow_kind(kind)) {
        add(first_index((*e)->in_links, (*e)->in_link_count), true);
        add(first_index((*e)->out_links, (*e)->out_link_count), true);
    }
    return links;
}

bool influences(Simulation_Handle model, SInt16 from, SInt16 to)
{
    const std::vector<SInt16> links = influence_links(model, from);
    return std::find(links.begin(), links.end(), to) != links.end();
}

std::vector<SInt16> loop_component(Simulation_Handle model, SInt16 start)
{
    std::vector<SInt16> members;
    if (!model_entity_handle(model, start))
        return members;
    Marks marks(model);
    number_component(model, start, marks);
    // The start goes in first and is skipped in the scan below, so it appears once.
    members.push_back(start);
    for (SInt16 i = first_entity_index(model); i >= 0 && i < entity_index_end(model); i = next_entity_index(model, i))
        if (i != start && marks.at(i) == kInComponent)
            members.push_back(i);
    return members;
}

LIST *find_loops(Simulation_Handle model, SInt16 start, bool *declined)
{
    if (declined)
        *declined = false;
    if (!model_entity_handle(model, start))
        return nullptr;
    Marks marks(model);
    number_component(model, start, marks);
    // The count includes the start. A component of 100 variables is searched without a question,
    // one of 101 asks, because the number of cycles can grow exponentially with the size of a
    // component.
    const SInt32 in_component = SInt32(std::count(marks.mark.begin(), marks.mark.end(), SInt32(kInComponent)));
    if (in_component > kLoopSearchAskAbove && !(g_ask ? g_ask : default_ask)(in_component)) {
        if (declined)
            *declined = true;
        return nullptr;
    }
    return search_cycles(model, start, marks);
}

void dispose_loop_set(LIST *loops)
{
    if (!loops)
        return;
    // The elements are addresses, so each loop is freed before the set that holds the only record
    // of them. Pointers taken from loop_set_at are dead afterwards.
    for (SInt32 p = list_first(loops); list_valid(p, loops); p = list_next(p, loops)) {
        LIST *loop = nullptr;
        list_get(&loop, p, loops);
        if (loop)
            list_dispose(loop);
    }
    list_dispose(loops);
}

LIST *loop_set_at(const LIST *loops, SInt32 n)
{
    const SInt32 p = list_nth(n, loops);
    if (!loops || n < 0 || !list_valid(p, loops))
        return nullptr;
    LIST *loop = nullptr;
    list_get(&loop, p, loops);
    return loop;
}

SInt32 loop_set_count(const LIST *loops) { return list_count(loops); }

SInt32 loop_length(const LIST *loop) { return list_count(loop); }

Model_Index loop_element(const LIST *loop, SInt32 n)
{
    const SInt32 p = list_nth(n, loop);
    // The size test keeps list_get from filling a Model_Index out of elements of another size.
    if (!loop || n < 0 || !list_valid(p, loop) || list_payload_size(loop) != SInt32(sizeof(Model_Index)))
        return ref_none();
    Model_Index ref;
    list_get(&ref, p, loop);
    return ref;
}

bool loop_still_valid(const LIST *loop)
{
    const SInt32 n = loop_length(loop);
    if (n < 1 || list_payload_size(loop) != SInt32(sizeof(Model_Index)))
        return false;
    std::vector<Model_Index> refs;
    for (SInt32 p = list_first(loop); list_valid(p, loop); p = list_next(p, loop)) {
        Model_Index ref;
        list_get(&ref, p, loop);
        refs.push_back(ref);
    }
    for (size_t i = 0; i < refs.size(); ++i) {
        // The remainder joins the last element to the first: for 4, 7, 9 the pairs are 4-7, 7-9
        // and 9-4, and a loop of one element is checked against itself.
        const Model_Index from = refs[i], to = refs[(i + 1) % refs.size()];
        auto model = static_cast<Simulation_Handle>(from.container);
        if (!model || from.container != to.container || !model_entity_handle(model, from.index) ||
            !influences(model, from.index, to.index))
            return false;
    }
    return true;
}

bool loops_equal(const LIST *a, const LIST *b)
{
    const SInt32 n = loop_length(a);
    // Two empty loops do not count as equal. Positions are compared as they stand, so 4, 7, 9
    // differs from 7, 9, 4 although the circle is the same.
    if (!a || !b || n == 0 || n != loop_length(b))
        return false;
    for (SInt32 i = 0; i < n; ++i)
        if (loop_element(a, i).index != loop_element(b, i).index)
            return false;
    return true;
}

LIST *copy_loop(const LIST *loop)
{
    const SInt32 n = loop_length(loop);
    if (!loop || list_payload_size(loop) != SInt32(sizeof(Model_Index)))
        return nullptr;
    // An empty loop still gets room for one element. The references are copied by value, so the
    // copy outlives the set the loop came from.
    LIST *copy = list_create(nullptr, std::max<SInt32>(n, 1), SInt32(sizeof(Model_Index)), kElementValue);
    if (!copy)
        return nullptr;
    for (SInt32 i = 0; i < n; ++i) {
        const Model_Index ref = loop_element(loop, i);
        list_insert(&ref, list_end(copy), copy);
    }
    return copy;
}

std::vector<std::vector<SInt16>> loops_through_variable(Simulation_Handle model, SInt16 entity)
{
    std::vector<std::vector<SInt16>> out;
    // The declined flag is not asked for, so a refused search and a variable without loops give
    // the same empty result.
    LIST *set = find_loops(model, entity);
    for (SInt32 p = list_first(set); list_valid(p, set); p = list_next(p, set)) {
        LIST *loop = nullptr;
        list_get(&loop, p, set);
        std::vector<SInt16> indexes;
        for (SInt32 i = 0; i < loop_length(loop); ++i)
            indexes.push_back(loop_element(loop, i).index);
        out.push_back(std::move(indexes));
    }
    dispose_loop_set(set);
    return out;
}

std::vector<std::vector<SInt16>> loop_objects_through_variable(SInt16 entity)
{
    // The indexes are replaced in place, so loops and positions match those of
    // loops_through_variable for the current model.
    std::vector<std::vector<SInt16>> loops = loops_through_variable(current_simulation_model(), entity);
    for (std::vector<SInt16> &loop : loops)
        for (SInt16 &v : loop)
            v = entity_diagram_object(v);
    return loops;
}

void set_loop_search_ask(Loop_Search_Ask ask) { g_ask = ask ? ask : default_ask; }
