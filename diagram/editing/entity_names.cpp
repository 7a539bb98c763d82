/*
 * Checks names typed for model variables and carries a rename through the model. A typed name is
 * first normalised in the caller's buffer and then tested rule by rule, the first broken rule
 * being the answer. A rename takes the entity out of the index, rewrites the dependents' equations
 * while the old name is still stored, then stores the new name, redraws and puts the entity back.
 * The scanner at the end is independent of both and leaves the meaning of a word to the caller's
 * lookup.
 */
#include "diagram/editing/entity_names.h"

#include "diagram/objects/object_table.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/lexer.h"
#include "store/model/array_elements.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "store/services/shell_services.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr SInt16 kNotRewrittenItem = 64; // of list 1002

bool is_line_break(char c) { return c == '\r' || c == '\n'; }

// A name character: what the equation lexer reads inside a name, and the line break of a name
// that spans several lines.
bool name_character(UInt8 c) { return c == '\r' || is_name_char(c); }

Model_Handle current_model_record()
{
    Simulation_Handle sim = current_simulation_model();
    return sim ? (**sim).model : nullptr;
}

// Whether a subscript set of the current model is named `name` (or, with elements, has an
// element of that name).
bool names_subscript_part(const char *name, bool elements)
{
    Sset_List_Handle list = Sset_List_Handle(model_sset_list(current_model_record()));
    if (!list)
        return false;
    for (SInt32 p = sset_list_first(list); p != sset_list_end(list); p = sset_list_next(list, p)) {
        Sset_Handle set = sset_at_position(list, p);
        if (!set)
            continue;
        Handle set_name = sset_name(set);
        if (set_name && names_equal(*set_name, name))
            return true;
        // Elements are searched by name only in labelled sets; the set's own name counts for every
        // set.
        if (elements && sset_is_labelled(set) && sset_element_index(set, name) >= 0)
            return true;
    }
    return false;
}

// The checks both rules share, on a normalised name.
Name_Refusal name_refusal(const std::string &name, SInt16 entity, bool refuse_elements, bool variables = true)
{
    // The order of the tests decides the answer when several rules are broken: a name that belongs
    // to another variable and is also a keyword is reported as other_variable.
    if (name.empty() || !is_name_start(UInt8(name[0])))
        return Name_Refusal::not_a_name;
    for (char c : name)
        if (!name_character(UInt8(c)))
            return Name_Refusal::not_a_name;
    if (name.size() > std::size_t(kMaxNameLength))
        return Name_Refusal::not_a_name;
    if (variables) {
        SInt16 other = find_entity_by_name(name.c_str());
        // Finding the entity itself is no clash, so a variable may keep its name. With entity -1
        // any variable found is a clash.
        if (other >= 0 && other != entity)
            return Name_Refusal::other_variable;
    }
    if (builtin_index(name.c_str()) >= 0 || keyword_index(name.c_str()) >= 0)
        return Name_Refusal::reserved;
    return names_subscript_part(name.c_str(), refuse_elements) ? Name_Refusal::subscript : Name_Refusal::none;
}

std::string normalised(const char *text, bool cut_line_breaks)
{
    std::string name = text;
    std::size_t start = name.find_first_not_of(' ');
    name.erase(0, start == std::string::npos ? name.size() : start);
    // Blanks and line breaks can alternate at the end, so cutting one may uncover the other. "Rate
    // \r " loses its blank, then the break, and the second pass cuts the blank left after "Rate".
    // When breaks are kept, the loop ends after its first pass.
    for (;;) {
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (!cut_line_breaks || name.empty() || !is_line_break(name.back()))
            break;
        while (!name.empty() && is_line_break(name.back()))
            name.pop_back();
    }
    // Done after the trimming, so that outer blanks vanish instead of turning into underscores.
    for (char &c : name)
        if (c == ' ')
            c = '_';
    return name;
}

// The dialog rule changes two things at once: trailing line breaks stay, and element names are not
// refused. The caller's text is overwritten even when the name is then refused.
Name_Refusal validate(char *text, SInt16 entity, bool dialog_rule, bool variables = true)
{
    if (!text)
        return Name_Refusal::not_a_name;
    std::string name = normalised(text, !dialog_rule);
    std::memcpy(text, name.c_str(), name.size() + 1); // never longer than the text
    return name_refusal(name, entity, !dialog_rule, variables);
}

std::string entity_display_name(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    std::string name = e && (**e).name ? std::string(*(**e).name) : std::string();
    for (char &c : name)
        if (c == '_' || is_line_break(c))
            c = ' ';
    return name;
}

// Objects drawn with a renamed entity's name besides its own: the source-less 'r' flow of the
// aggregate a flow fills, and the sources of an 'r' flow.
void inval_name_followers(SInt16 entity)
{
    const SInt16 r_flow = svc_sourceless_r_flow_of_sink(entity);
    if (r_flow >= 0)
        svc_inval_object(entity_diagram_object(r_flow));
    if (entity_kind(entity) == 'r')
        for (SInt16 i = 0; i < count_in_links(entity); ++i)
            svc_inval_object(entity_diagram_object(in_link_at(entity, i)));
}

} // namespace

void name_message_alert(SInt16 item, const std::string &text)
{
    Str255 format;
    store_string(format, 1002, item);
    char c_format[256];
    CopyPToCStr(format, c_format, sizeof c_format);
    std::string message = c_format;
    // The cut keeps a long name from crowding the message, which is itself limited to 255
    // characters below to fit a Pascal string.
    std::string shown = text.substr(0, 70);
    std::replace(shown.begin(), shown.end(), '\r', ' ');
    const std::size_t at = message.find("%s");
    if (at != std::string::npos)
        message.replace(at, 2, shown);
    Str255 out;
    CopyCToPStr(message.substr(0, 255).c_str(), out);
    show_message_alert(kNoteAlert, out);
}

bool validate_entity_name(char *text, SInt16 entity) { return validate(text, entity, false) == Name_Refusal::none; }
bool validate_new_entity_name(char *text, SInt16 entity) { return validate(text, entity, true) == Name_Refusal::none; }
Name_Refusal entity_name_refusal(char *text, SInt16 entity) { return validate(text, entity, false); }

Name_Refusal entity_name_refusal_apart_from_variables(char *text) { return validate(text, -1, false, false); }

void rename_entity(SInt16 object, const char *name)
{
    if (!name || !*name)
        return;
    SInt16 entity = entity_index_of_object(object);
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    // The entity leaves the index under its old name and returns at the end under the new one, so
    // this must come before the name is stored.
    svc_entity_index_remove(entity);
    // The numbers are copied out first, so the loop that rewrites equations doesn't depend on the
    // handle's block staying where it is.
    std::vector<SInt16> dependents;
    if ((**e).dependents)
        for (SInt16 i = 0; i < (**e).dependent_count; ++i)
            dependents.push_back(reinterpret_cast<SInt16 *>(*(**e).dependents)[i]);
    std::string new_name = name;
    for (char &c : new_name)
        if (is_line_break(c))
            c = '_';
    // Must run before the new name is stored, because the rewriting reads the old name from the
    // entity to know which words to replace. A dependent that can't be rewritten is reported and
    // the rename goes on.
    for (SInt16 d : dependents)
        if (d != entity && !rewrite_entity_references(d, entity, new_name.c_str()))
            name_message_alert(kNotRewrittenItem, entity_display_name(d));
    // Both the object given and the entity's own object are invalidated before and after the
    // change, as the old and the new name may cover different areas.
    svc_inval_object(object);
    SInt16 own = (**e).object_index;
    if (own != object)
        svc_inval_object(own);
    // The name is stored with its line breaks; only the equations get them as '_'.
    set_entity_name(e, name, SInt16(std::strlen(name)));
    svc_inval_object(object);
    if (own != object)
        svc_inval_object(own);
    inval_name_followers(entity);
    if (Run_Specs *specs = current_run_specs())
        specs->default_name_counter = highest_default_name_number();
    set_equation_view_current(false);
    svc_mark_entity_names_stale();
    svc_entity_index_add(entity);
    if (pad_services().refresh_graphs_of_entity)
        pad_services().refresh_graphs_of_entity(entity);
    if (pad_services().refresh_tables_of_entity)
        pad_services().refresh_tables_of_entity(entity);
}

bool rewrite_entity_references(SInt16 entity, SInt16 changing, const char *new_name)
{
    Entity_Handle e = entity_at(entity);
    Entity_Handle old = entity_at(changing);
    // With no equation or no old name there is nothing to replace, which counts as success.
    if (!e || !old || !new_name || !(**e).equation || !(**old).name)
        return true;
    std::string replacement = new_name;
    for (char &c : replacement)
        if (is_line_break(c))
            c = '_';
    // The words are compared with the old name as the lookup by name does: upper-cased, line
    // breaks read as '_'.
    Str255 wanted, word;
    upper_counted_name(*(**old).name, wanted);
    const std::string text = *(**e).equation;
    std::string result;
    std::size_t copied = 0, p = 0;
    bool changed = false;
    // `copied` marks how far the old text has gone into the result. Renaming Rate to Birth_Rate in
    // "Rate*2+Rates" replaces the first word and sets it to 4; Rates differs in length and stays,
    // and the tail is appended after the loop, giving "Birth_Rate*2+Rates".
    while (p < text.size()) {
        UInt8 c = UInt8(text[p]);
        if (c == '{') {
            // A brace that is never closed makes the rest of the equation a comment.
            std::size_t close = text.find('}', p);
            p = close == std::string::npos ? text.size() : close + 1;
            continue;
        }
        if (!is_name_start(c)) {
            ++p;
            continue;
        }
        std::size_t end = p;
        while (end < text.size() && text[end] != '\r' && is_name_char(UInt8(text[end])))
            ++end;
        // Comparing lengths first rules out longer words that merely begin with the name, and
        // ensures that the word fits the counted string it is upper-cased into.
        bool same = end - p == std::size_t(wanted[0]);
        if (same) {
            upper_counted_name(text.substr(p, end - p).c_str(), word);
            same = std::memcmp(word + 1, wanted + 1, wanted[0]) == 0;
        }
        if (same) {
            result.append(text, copied, p - copied);
            result += replacement;
            copied = end;
            changed = true;
        }
        // The scan moves on in the old text, so a new name that contains the old one is not
        // replaced again.
        p = end;
    }
    if (!changed)
        return true;
    result.append(text, copied, std::string::npos);
    // An overlong result is turned down before the equation is touched.
    return result.size() <= std::size_t(kMaxEquationLength) &&
           set_entity_equation(e, result.c_str(), SInt16(result.size()));
}

// --- Names in an equation's text ---

bool equation_names_entity(const char *text, SInt16 entity, SInt32 *position, Name_Lookup lookup)
{
    if (!text || !position || !lookup)
        return false;
    const UInt8 *t = reinterpret_cast<const UInt8 *>(text);
    // A start outside the text is pulled to its nearest end.
    SInt32 p = *position < 0 ? 0 : *position;
    const SInt32 length = SInt32(std::strlen(text));
    if (p > length)
        p = length;
    while (t[p]) {
        while (is_white_space(t[p]))
            ++p;
        if (t[p] == '{') {
            while (t[p] && t[p] != '}')
                ++p;
            if (t[p])
                ++p;
            continue;
        }
        if (!t[p])
            break;
        if (!is_name_start(t[p])) {
            ++p;
            continue;
        }
        const SInt32 start = p;
        while (t[p] && t[p] != '\r' && is_name_char(t[p]))
            ++p;
        const std::string word(text + start, size_t(p - start));
        if (lookup(word.c_str()) == entity) {
            *position = p;
            // The position past the word lets a caller go on from there. For A in "A + B*A"
            // successive calls leave it at 1, then at 7, and the third answers false.
            return true;
        }
    }
    *position = p;
    return false;
}
