// The second configuration's trace and story variants in the running program on the population
// example: an option-click hides a traced object again, story notes ride on their objects while
// the story is told and keep their new places, hidden links are found through aliases, and a
// connector from a container leads a trace nowhere while it stands for a member. Each is tried
// with the configuration started and without it.
#include "tests/interface/buttons/button_session.h"

#include "diagram/containers/container_rules.h"
#include "diagram/editing/selection.h"
#include "diagram/tools/layer_switch.h"
#include "release6/release6_start.h"
#include "release6/story_variants.h"
#include "shell/program/release_variants.h"
#include "store/model/diagram_object.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "story/stories/story_drawing.h"
#include "story/stories/story_records.h"
#include "story/stories/story_telling.h"
#include "toolbox/memory.h"

#include <cstring>

namespace {

// Tries the trace and story rules on the population example, several of them by running the same
// steps first without the second configuration and then with it. The fixture looks up the layer
// and four objects once and keeps their indexes; the tests add connectors, buttons and containers
// of their own beside them. Results are read back from the object records, chiefly story_shown and
// kind_record, and from the trace functions. The passes of a test share one drawing, so a pass
// that hides objects or tells a story calls story_restore_drawing before the next begins.
class Release6_Story_Variants : public Button_Session {
protected:
    Drawing_Handle layer = nullptr;
    SInt16 population = -1, births = -1, deaths = -1, lifetime = -1;

    void SetUp() override
    {
        Button_Session::SetUp();
        layer = current_drawing_model();
        population = object_named("Population");
        births = object_named("births");
        deaths = object_named("deaths");
        lifetime = object_named("lifetime");
        // A fatal failure in SetUp keeps googletest from running the test body.
        ASSERT_GE(lifetime, 0);
    }
    void TearDown() override
    {
        // This runs after a failed assertion too, when a test may have stopped with objects hidden
        // and the configuration started.
        story_restore_drawing(layer);
        stop_release6();
        Button_Session::TearDown();
    }
    static SInt16 object_named(const char *name) { return (*entity_at(entity_named(name)))->object_index; }
    void start(bool release6)
    {
        // Both branches act, so a pass begins in the asked state whatever the last one left; that
        // is why the loops below need no stop of their own.
        if (release6)
            start_release6();
        else
            stop_release6();
    }
    // A click near the top left corner of the object, through the event loop (away from the pipes
    // that meet at a stock's centre).
    void click(SInt16 object, UInt16 modifiers)
    {
        const Rect r = object_rect_with_label(object);
        const Point at = window_point(window, Point{SInt16(r.top + 4), SInt16(r.left + 4)});
        // The event loop runs with the drawing window left, and it is entered again before the
        // caller reads any record. The entered flag must follow both changes.
        leave_drawing_window();
        entered = false;
        post_click(at, modifiers);
        run_loop_until_idle();
        enter_drawing_window(window);
        entered = true;
    }
    SInt16 add_object(UInt8 kind, Point where)
    {
        Object_Handle o = new_object_record(kind);
        (*o)->location = where;
        return add_drawing_object(layer, o);
    }
    // A straight connector 'a' from one object to another, attached to both.
    SInt16 connect(SInt16 from, SInt16 to)
    {
        const SInt16 c = add_object('a', object_record(from)->location);
        diagram_struct *r = object_record(c);
        // This is a plain pointer into the record, so every field is written through it before the
        // attach calls, and it is not used after them.
        r->source_index = from;
        r->entity_index = to;
        r->face = kNoIndex; // no container stands in for its source
        // These two take the coordinates of the far end, not an offset: for a target at h 360, v
        // 560 they hold 360 and 560.
        r->label_dh = object_record(to)->location.h;
        r->label_dv = object_record(to)->location.v;
        svc_attach_list_add(c, from);
        svc_attach_list_add(c, to);
        return c;
    }
    std::vector<SInt16> connectors_of(SInt16 object)
    {
        std::vector<SInt16> out;
        const diagram_struct *o = object_record(object);
        // An object without a record or without an attachment list gives an empty result. The list
        // is a handle to an array of object indexes, and other kinds of attachment are passed
        // over.
        for (SInt16 i = 0; o && o->attachments && i < o->attach_count; ++i) {
            const SInt16 a = reinterpret_cast<SInt16 *>(*o->attachments)[i];
            if (object_kind(a) == 'a' || object_kind(a) == 'i')
                out.push_back(a);
        }
        return out;
    }
};

} // namespace

TEST_F(Release6_Story_Variants, AnOptionClickHidesATracedStockAgainWithItsConnectors)
{
    for (bool release6 : {false, true}) {
        SCOPED_TRACE(release6 ? "release 6" : "release 8");
        start(release6);
        start_variable_trace(entity_named("deaths"));
        ASSERT_TRUE(story_reveal_entity(layer, deaths)); // the stock, through its pipe
        ASSERT_TRUE(story_reveal_entity(layer, deaths)); // lifetime with its connector
        ASSERT_TRUE(story_reveal_entity(layer, deaths));
        ASSERT_EQ(object_record(population)->story_shown, 1);
        // This connector is noted while it shows, because the second half hides it by itself and
        // must know that it was visible before.
        const SInt16 into_deaths = connector_between(layer, lifetime, layer, deaths);
        ASSERT_GE(into_deaths, 0);
        ASSERT_EQ(object_record(into_deaths)->story_shown, 1);

        // Without the configuration the same click leaves the stock showing, so the value stays 1.
        click(population, optionKey);
        EXPECT_EQ(object_record(population)->story_shown, release6 ? 0 : 1);
        if (release6) {
            for (SInt16 c : connectors_of(population))
                EXPECT_EQ(object_record(c)->story_shown, 0) << "connector " << c;
            EXPECT_TRUE(object_has_hidden_links(layer, deaths)) << "its flow leads to the stock again";
            EXPECT_EQ(object_record(deaths)->story_shown, 1);
            // A connector is hidden alone; a hidden object is left as it is.
            EXPECT_TRUE(untrace_object(layer, into_deaths));
            // Hiding the connector must leave both its ends, lifetime and deaths, on show.
            EXPECT_EQ(object_record(into_deaths)->story_shown, 0);
            EXPECT_EQ(object_record(lifetime)->story_shown, 1);
            EXPECT_EQ(object_record(deaths)->story_shown, 1);
            // The click has already hidden the stock, so the call has nothing to hide and answers
            // false.
            EXPECT_FALSE(untrace_object(layer, population));
        }
        story_restore_drawing(layer);
    }
}

TEST_F(Release6_Story_Variants, AStoryNoteMovedDuringTheStoryKeepsItsPlace)
{
    for (bool release6 : {false, true}) {
        SCOPED_TRACE(release6 ? "release 6" : "release 8");
        start(release6);
        const SInt16 b = add_button(520, release6 ? 160 : 40);
        List_Handle story = new_story();
        Handle page = static_cast<Handle>(list_cursor_current(story));
        Handle note = new_annotation();
        reinterpret_cast<Annotation_Info *>(*note)->kind = kAnnotationText;
        // Six bytes take the five letters and the closing zero, while text_length counts only the
        // letters.
        Handle text = NewHandle(6);
        std::memcpy(*text, "Dying", 6);
        reinterpret_cast<Annotation_Info *>(*note)->text = text;
        reinterpret_cast<Annotation_Info *>(*note)->text_length = 5;
        append_story_step(page, make_ref(layer, population), nullptr, 0);
        append_story_step(page, make_ref(layer, lifetime), note, 0);
        button(b).value_0 = kActStory;
        button(b).story = Handle(story);
        perform_button(b);
        ASSERT_TRUE(drawing_tells_story(layer));
        // The story stands at its first step, population, so the note of the second step is not
        // showing yet. The checks that follow are therefore about a record made ahead of the note.
        ASSERT_NE(story_telling_state().note_host, lifetime);
        Handle record = object_record(lifetime)->kind_record;
        // Without the configuration there is no record to move, so this pass restores the drawing
        // and ends here.
        if (!release6) {
            EXPECT_EQ(record, nullptr) << "no note record before the note shows";
            story_restore_drawing(layer);
            continue;
        }
        ASSERT_NE(record, nullptr);
        // In a note's record the place is held in position_66 across and value_80 down, and the
        // size in value_64 wide and value_62 high.
        auto *r = reinterpret_cast<Button_Type *>(*record);
        EXPECT_EQ(r->position_66, kNoteOffsetH);
        EXPECT_EQ(r->value_80, kNoteOffsetV);
        EXPECT_EQ(r->value_64, kNoteWidth);
        EXPECT_EQ(r->value_62, kNoteHeight);
        EXPECT_EQ(r->text_56, text) << "the record shows the note's own text";
        // The note is moved and made larger during the story.
        r->position_66 = 77;
        r->value_80 = 33;
        r->value_64 = 250;
        // Restoring ends the telling: the changed place and width go back into the note, and the
        // object loses its record. The pointer r must not be used after this call.
        story_restore_drawing(layer);
        EXPECT_EQ(object_record(lifetime)->kind_record, nullptr);
        EXPECT_TRUE(story_note_records().empty());
        // Steps count from 0, so lifetime, appended second, is entity 1. The values 77, 33 and 250
        // written to the record must now stand in the note, which still holds the same text
        // handle.
        const auto *a = reinterpret_cast<const Annotation_Info *>(*story_entity_annotation(story_entities(page), 1));
        EXPECT_EQ(a->where.h, 77);
        EXPECT_EQ(a->where.v, 33);
        EXPECT_EQ(a->value_6, 250);
        EXPECT_EQ(a->text, text);
    }
}

TEST_F(Release6_Story_Variants, HiddenLinksAreFoundThroughAnAlias)
{
    // A converter, its alias, and a connector from the alias to lifetime.
    const SInt16 k = create_diagram_entity('c', Point{300, 500}, kNoIndex, false);
    ASSERT_GE(k, 0);
    const SInt16 alias = create_diagram_entity('c', Point{360, 560}, object_entity_index(layer, k), false);
    ASSERT_GE(alias, 0);
    ASSERT_TRUE(object_record(alias)->alias_flag);
    // The connector starts at the alias, so the converter k itself has no connector, and a search
    // that looks at k alone finds nothing.
    const SInt16 c = connect(alias, lifetime);
    for (bool release6 : {false, true}) {
        SCOPED_TRACE(release6 ? "release 6" : "release 8");
        start(release6);
        // The chain runs from k to its alias and then ends with -1. It is the same in both passes,
        // so the difference below lies in the search for hidden links.
        EXPECT_EQ(next_alias(layer, k), alias);
        EXPECT_EQ(next_alias(layer, alias), -1);
        story_hide_drawing(layer, kTraceIncoming);
        set_drawing_flag_2(layer, true);
        // Both k and lifetime are put on show while the connector is not, so the connector is the
        // hidden link. Once it shows too, the answer is false in either pass.
        set_object_shown(layer, k, true);
        set_object_shown(layer, lifetime, true);
        EXPECT_EQ(object_has_hidden_links(layer, k), release6);
        set_object_shown(layer, c, true);
        EXPECT_FALSE(object_has_hidden_links(layer, k)) << "the connector shows";
        story_restore_drawing(layer);
    }
}

TEST_F(Release6_Story_Variants, AConnectorFromAContainerStandingForAMemberLeadsNowhere)
{
    start_release6();
    Object_Handle s = new_object_record('S');
    (*s)->location = Point{200, 600};
    const SInt16 container = add_drawing_object(layer, s);
    const SInt16 from_container = connect(container, lifetime);
    // This connector leaves the same container as the one before; what sets it apart is the face
    // field written next, which connect had left at kNoIndex.
    const SInt16 from_member = connect(container, deaths);
    object_record(from_member)->face = container; // stands for a member inside it
    const SInt16 plain = connect(births, lifetime);
    // The last case passes lifetime, which is no connector at all, and must also give -1.
    const struct {
        SInt16 connector, target;
    } cases[] = {{from_container, lifetime}, {from_member, -1}, {plain, lifetime}, {lifetime, -1}};
    for (const auto &t : cases) {
        SCOPED_TRACE(testing::Message() << "connector " << t.connector);
        EXPECT_EQ(connector_trace_target(layer, t.connector), t.target);
        // The two functions must agree: a connector is traceable exactly when it has a target.
        EXPECT_EQ(is_traceable_connector(layer, t.connector), t.target >= 0);
    }
    stop_release6();
    EXPECT_TRUE(is_traceable_connector(layer, from_member)) << "this program follows it";
}

TEST_F(Release6_Story_Variants, AContainerKeepsOneStatusValue)
{
    // An index that names no entity, whether below zero or far past the table, gives -1.
    EXPECT_EQ(entity_status_word(-1), -1);
    EXPECT_EQ(entity_status_word(32000), -1);
    const SInt16 a = create_diagram_entity('A', Point{300, 700}, kNoIndex, false);
    ASSERT_GE(a, 0);
    // The call is made for what it leaves behind, and its result is dropped. The value is then
    // read by the container's entity index, which differs in meaning from the object index a.
    container_status_flags(a);
    EXPECT_EQ(entity_status_word(object_entity_index(layer, a)), kStatusNoInputs) << "a container without inputs";
}

TEST_F(Release6_Story_Variants, BackInTheModelLayerTheSelectionKeepsOneLevel)
{
    Object_Handle s = new_object_record('S');
    (*s)->location = Point{200, 600};
    const SInt16 container = add_drawing_object(layer, s);
    object_record(container)->story_shown = 1;
    for (bool release6 : {false, true}) {
        SCOPED_TRACE(release6 ? "release 6" : "release 8");
        start(release6);
        set_view_mode(2);
        ASSERT_TRUE(push_drawing_model(layer));
        select_container(container);
        // This adds to the selection instead of replacing it, hence the count of two.
        select_object(population);
        ASSERT_EQ(selected_count(), 2);
        // Popping drops the container and keeps population, so single_selection then has one
        // object to name.
        pop_drawing_model();
        set_view_mode(0);
        ASSERT_EQ(current_drawing_model(), layer);
        EXPECT_FALSE(object_selected(container)) << "containers leave the selection";
        EXPECT_TRUE(object_selected(population));
        EXPECT_EQ(single_selection(), population);
        // The next pass again expects exactly two selected objects, so it must start from none.
        deselect_all();
    }
}
