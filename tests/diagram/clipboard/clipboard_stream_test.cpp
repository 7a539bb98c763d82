// The clipboard stream of diagram pieces and the undo of deletions, through their own calls:
// interface objects copied from one document's process layer paste into another's at the paste
// placement, bound to nothing, and stay there through a save; a model-layer copy counts only its
// object records; a stream from a later program or a damaged one is refused; deleted flows, clouds
// and an arrayed converter come back by Undo with their links, and the document saved afterwards
// is the one saved before.
#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/clipboard/paste_command.h"
#include "diagram/containers/container_access.h"
#include "diagram/containers/containers.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/clipboard/paste_placement.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/clipboard/undo_delete.h"
#include "engine/compiler/compiler.h"
#include "shell/program/app_main.h"
#include "store/containers/list.h"
#include "store/document/diagram_streams.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/interface/interface_records.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/deletion.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/subscripts.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// An unprotected subscript set of `labels` labels named e0, e1, ...
Sset_Handle labelled_set(const char *name, int labels)
{
    // The set has to be unprotected before it is named and given labels. Inserting at the current
    // label count appends, so the labels stay in number order: with 3 labels they are e0, e1, e2.
    Sset_Handle set = new_sset();
    unprotect_sset(set);
    set_sset_name(set, new_text_handle(name));
    for (int i = 0; i < labels; ++i)
        insert_sset_label(set, sset_label_count(set), new_text_handle(("e" + std::to_string(i)).c_str()));
    return set;
}

// Fixture with two halves: helpers that build documents and choose the current layer, and helpers
// that drive the copy and paste calls directly, without the menu commands. Object numbers mean
// something only in the current drawing, so a test that works in two layers calls enter before it
// looks up an object of the other one.
class ClipboardStream : public DiagramTest {
protected:
    void SetUp() override
    {
        DiagramTest::SetUp();
        story_services().document_prefs = book_record_prefs;
        install_array_store_services(); // documents free their arrays
        // The clipboard, the private scrap, the paste placement and the undo record all live
        // outside the fixture object. Without these four calls a test would begin with what the
        // one before it left, such as a cascade offset already advanced.
        ZeroScrap();
        dispose_scrap();
        reset_paste_placement();
        clear_undo_delete();
        shell_extras().enable_menu_item = [](SInt16 menu, SInt16 item, bool on) {
            if (menu == 403 && item == 1)
                undo_item = on ? 1 : 0;
        };
        undo_item = -1;
    }
    void TearDown() override
    {
        // The undo record and the private scrap are dropped while the documents they were taken
        // from still exist.
        clear_undo_delete();
        dispose_scrap();
        for (Book_Handle b : books) {
            // The book about to be freed may hold the current simulation and drawing, since
            // new_document and enter make them so. The base fixture's own model is made current
            // first, so that nothing current points into freed parts.
            set_simulation_model(model_simulation(model));
            set_drawing_model(layer());
            dispose_book(b);
        }
        // Only a test that reads a document back fills this; for the others the result is still as
        // it was constructed.
        close_document(opened);
        DiagramTest::TearDown();
    }

    // A new document (Book, Play, Act, Model) whose model layer is made current.
    Model_Handle new_document()
    {
        // The tree is built from the top down, because each part takes its parent as an argument:
        // the play needs the book, the second act needs the play, and the manuscript ties the
        // model to the play. That act goes into the play's list and is also set as its current
        // act.
        Book_Handle book = new_book();
        Act_Handle book_act = new_act(Handle(book), true);
        (*book)->act = Handle(book_act);
        Book_Handle play = new_play(book);
        Act_Handle act = new_act(Handle(play), false);
        list_cursor_insert((*play)->list, Handle(act));
        (*play)->act = Handle(act);
        Model_Handle m = new_model();
        new_manuscript(play, m);
        // From here TearDown owns the book, and its place in the list is the number that save
        // takes: the first document made is 0, the second 1.
        books.push_back(book);
        enter(m, model_layer_drawing(m));
        return m;
    }
    // Simulation, drawing and current model are three separate settings and have to change
    // together. With only one changed, a helper that reads the current drawing and one that reads
    // the current simulation would work on different documents.
    void enter(Model_Handle m, Drawing_Handle d)
    {
        set_simulation_model(model_simulation(m));
        set_drawing_model(d);
        current_parts().model = m;
    }
    // Takes a document by its order of creation. The caller owns the handle and disposes it; it
    // stays null if the write sets nothing.
    Handle save(size_t book)
    {
        Handle bytes = nullptr;
        EXPECT_EQ(write_document_bytes(books[book], kModelDocumentType, &bytes), 0) << shell.last_text();
        return bytes;
    }
    // Copies the bytes out, so the result stays valid after the handle is changed or disposed. A
    // null handle gives an empty vector.
    static std::vector<UInt8> bytes_of(Handle h)
    {
        return h ? std::vector<UInt8>(reinterpret_cast<UInt8 *>(*h), reinterpret_cast<UInt8 *>(*h) + GetHandleSize(h))
                 : std::vector<UInt8>{};
    }
    // The header of the stream on the clipboard.
    static Stream_Header clipboard_header()
    {
        // Opening the stream for reading is what fills the header. It is opened on a handle of
        // this function's own, which holds a copy of the clipboard data, so the clipboard stays as
        // it was. The stream is closed before that handle goes.
        Stream_Header header{};
        Handle h = NewHandle(0);
        SInt32 offset = 0;
        EXPECT_GT(GetScrap(h, kScrapStream, &offset), 0);
        Stream s = open_handle_stream(&h, &header, false, nullptr);
        close_stream(s);
        DisposeHandle(h);
        return header;
    }
    static Rect clipboard_header_bounds()
    {
        const Stream_Header header = clipboard_header();
        return decode_scrap_caller_text(header.text).bounds;
    }
    // Copies the selection of the current drawing and puts it on the clipboard.
    void copy_current(Sset_List_Handle sets = nullptr)
    {
        // Same order as a real copy: open the stream, write the records, close it, then empty the
        // clipboard and offer the finished stream. Passing a set list makes the same list reach
        // both the opening and the record writing. A failed ASSERT here leaves only this helper,
        // and the calling test goes on.
        Stream s = copy_selection_stream(current_drawing_model(), current_simulation_model(), sets);
        ASSERT_NE(s, nullptr) << shell.last_text();
        write_copy_records(s, current_drawing_model(), sets);
        close_scrap_stream(s);
        ZeroScrap();
        put_private_scrap();
    }
    void paste_into(Drawing_Handle d)
    {
        // Opens the private scrap afresh each time, so one copy can be pasted again and again. It
        // demands that the stream opens; tests whose stream may be refused at opening call
        // open_scrap_stream or paste_selection themselves.
        Stream s = open_scrap_stream();
        ASSERT_NE(s, nullptr) << shell.last_text();
        paste_stream(d, s);
        close_scrap_stream(s);
    }
    // Entity number of an object in the current drawing. It does not suit an alias: there the same
    // field holds the number of the object it stands for, as the alias test below sets it.
    SInt16 ent(SInt16 object) { return rec(object).entity_index; }
    SInt16 count_kind(UInt8 kind)
    {
        SInt16 n = 0;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            n = SInt16(n + (object_kind(i) == kind));
        return n;
    }
    // Slots are walked upwards, so the numbers come out ascending. Tests take back() as the object
    // pasted last, which relies on a new object getting a higher slot than those of its kind
    // already there.
    std::vector<SInt16> of_kind(UInt8 kind)
    {
        std::vector<SInt16> out;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == kind)
                out.push_back(i);
        return out;
    }
    // Copies `count` numbers out of a handle, or gives an empty vector for a null one. The count
    // is kept in a separate field of the record, so the two must be passed as a pair that belongs
    // together.
    static std::vector<SInt16> shorts(Handle h, SInt16 count)
    {
        if (!h)
            return {};
        const SInt16 *v = reinterpret_cast<const SInt16 *>(*h);
        return std::vector<SInt16>(v, v + count);
    }

    // What the menu was last told about Undo: -1 not told since SetUp, 0 disabled, 1 enabled. It
    // is static so that the menu hook, a lambda without captures, can set it.
    static inline int undo_item = -1;
    std::vector<Book_Handle> books;
    Open_Result opened;
};

// --- Copy and paste ---

TEST_F(ClipboardStream, ProcessLayerPiecesPasteIntoAnotherDocumentCascadingUnboundAndSaved)
{
    Model_Handle first = new_document();
    const SInt16 bound = add_entity('c', 300, 300, "rate");
    enter(first, process_layer_drawing(first));
    const SInt16 text = add('t', 200, 100);
    rec(text).frame = Rect{180, 60, 220, 140};
    const SInt16 button = add('N', 200, 300);
    const SInt16 display = add('R', 260, 300);
    rec(display).kind_record = NewHandleClear(Size(sizeof(Slider_Type)));
    const SInt16 slider = add('J', 320, 100);
    ASSERT_NE(rec(slider).kind_record, nullptr);
    // The slider is bound in the first document on purpose: the later check for a null container
    // would prove nothing if it had never been bound.
    reinterpret_cast<Slider_Type *>(*rec(slider).kind_record)->variable = make_ref(model_simulation(first), bound);
    const SInt16 frame = add('M', 320, 300);
    rec(frame).frame = Rect{300, 260, 340, 340};
    for (SInt16 o : {text, button, display, slider, frame}) {
        rec(o).story_shown = 1;
        select_object(o);
    }
    // Kept by value, because the pastes go into another document and the original can no longer be
    // looked up through the current drawing by then.
    const Point text_at = rec(text).location;
    copy_current();

    // The header is checked apart from the records, because a paste target can be judged from it
    // alone: it carries the copied bounds, the number of objects and the views that may take them.
    const Stream_Header header = clipboard_header();
    EXPECT_EQ(header.signature, FOUR_CC('V', 'K', 'Q', '2'));
    EXPECT_EQ(header.file_type, FOUR_CC('V', 'K', 'M', '2'));
    EXPECT_EQ(header.a, kClipboardStreamVersion);
    const Scrap_Caller_Text caller = decode_scrap_caller_text(header.text);
    EXPECT_EQ(caller.object_count, 5);
    EXPECT_EQ(caller.view_flags, UInt32(kPasteIntoScene | kPasteIntoPanel | kPasteIntoProcess | kPasteIntoModel |
                                        kPasteIntoKind5))
        << "text blocks and frames go everywhere but the equation view";
    const Rect copied = caller.bounds;

    // Another copy of the program reads the clipboard at resume and pastes into its document.
    dispose_scrap();
    // The copy in memory has just been dropped, so whatever is pasted below was rebuilt from the
    // clipboard bytes and cannot come from the first document's objects.
    read_private_scrap();
    ASSERT_TRUE(scrap_has_view_kinds(2));
    EXPECT_FALSE(scrap_has_view_kinds(4));
    Model_Handle second = new_document();
    Drawing_Handle target = process_layer_drawing(second);
    enter(second, target);
    // No click is noted, so each paste lands 50 further down and right than the last: the third is
    // 150 away from the original on both axes.
    for (int k = 1; k <= 3; ++k) {
        paste_into(target);
        std::vector<SInt16> texts = of_kind('t');
        ASSERT_EQ(texts.size(), size_t(k));
        EXPECT_EQ(rec(texts.back()).location.v, text_at.v + 50 * k) << "paste " << k;
        EXPECT_EQ(rec(texts.back()).location.h, text_at.h + 50 * k) << "paste " << k;
        // Nothing is deselected between pastes and each one adds its five objects to the
        // selection, so the third leaves 15 selected.
        EXPECT_EQ(selected_count(), 5 * k) << "the pasted objects are selected";
    }

    // After a click the copied bounds centre on it; a click near the top puts the top at -1.
    struct Case {
        Point click;
        SInt16 v, h; // where the text block lands
    } cases[] = {
        {{400, 500}, SInt16(text_at.v + 400 - (copied.top + copied.bottom) / 2),
         SInt16(text_at.h + 500 - (copied.left + copied.right) / 2)},
        {{5, 500}, SInt16(text_at.v - 1 - copied.top), SInt16(text_at.h + 500 - (copied.left + copied.right) / 2)},
    };
    // The expected move is the click less the centre of the copied bounds. If those ran from 180
    // to 340 down the page, a click at 400 would move all by 140. A click at 5 would put the top
    // at -75, so it is held at -1 instead, a move of -181. The horizontal rule is the same in both
    // cases.
    for (const Case &c : cases) {
        note_paste_point(c.click);
        paste_into(target);
        const SInt16 t = of_kind('t').back();
        EXPECT_EQ(rec(t).location.v, c.v) << "click at " << c.click.v;
        EXPECT_EQ(rec(t).location.h, c.h) << "click at " << c.click.v;
        EXPECT_FALSE(paste_point_set()) << "a paste uses the click up";
    }

    // The second document had no slider of its own, so every one found here came from a paste.
    for (SInt16 s : of_kind('J')) {
        const auto *device = reinterpret_cast<const Slider_Type *>(*rec(s).kind_record);
        EXPECT_EQ(device->variable.container, nullptr) << "a pasted slider is bound to nothing";
    }
    EXPECT_TRUE(shell.alerts.empty()) << shell.last_text();

    // Document 1 is the one pasted into. Saving it and reading it back shows that the pasted
    // records are complete enough for the file format, which looking at them in memory would not.
    Handle bytes = save(1);
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(read_document_bytes(bytes, &opened), 0) << shell.last_text();
    DisposeHandle(bytes);
    // Reading makes the reopened model current, but its process layer still has to be entered
    // before its objects can be counted.
    Model_Handle reopened = current_parts().model;
    enter(reopened, process_layer_drawing(reopened));
    // Five of each kind: three from the cascade and two from the clicks.
    for (UInt8 kind : {'t', 'N', 'R', 'J', 'M'})
        EXPECT_EQ(count_kind(kind), 5) << kind;
}

// A button pasted into the model layer only shows information there; pasted into the process
// layer it keeps what it does. Either way it is bound to no variable and no place.
TEST_F(ClipboardStream, AButtonPastedIntoTheModelLayerOnlyShowsInformation)
{
    Model_Handle m = new_document();
    const SInt16 bound = add_entity('c', 300, 300, "rate");
    enter(m, process_layer_drawing(m));
    const SInt16 button = add('N', 200, 300);
    ASSERT_NE(rec(button).kind_record, nullptr);
    auto *b = reinterpret_cast<Button_Type *>(*rec(button).kind_record);
    b->value_0 = 0x1; // it goes to a place
    // Bound to a variable before the copy, so that the null container checked after each paste
    // shows the paste removed it.
    b->variable = make_ref(model_simulation(m), bound);
    rec(button).story_shown = 1;
    select_object(button);
    copy_current();
    struct Case {
        Drawing_Handle into;
        // The value_0 expected after the paste: replaced by 8 in the model layer, kept as 0x1 in
        // the process layer.
        SInt16 actions;
    } cases[] = {{model_layer_drawing(m), 8}, {process_layer_drawing(m), 0x1}};
    for (const Case &c : cases) {
        enter(m, c.into);
        // The copy is already in the scrap, so clearing the selection does not affect what is
        // pasted.
        deselect_all();
        paste_into(c.into);
        // In the process layer the original button is found as well, so the pasted one is taken
        // from the end of the list.
        const std::vector<SInt16> buttons = of_kind('N');
        ASSERT_FALSE(buttons.empty());
        const auto *pasted = reinterpret_cast<const Button_Type *>(*rec(buttons.back()).kind_record);
        EXPECT_EQ(pasted->value_0, c.actions) << (c.actions == 8 ? "into the model layer" : "into the process layer");
        EXPECT_EQ(pasted->variable.container, nullptr);
    }
}

TEST_F(ClipboardStream, APendingTargetWidensThePlacedBoundsAndTextFitsAnOpenContainer)
{
    Model_Handle m = new_document();
    const SInt16 text = add('t', 200, 100);
    rec(text).frame = Rect{180, 60, 220, 140};
    select_object(text);
    const Point text_at = rec(text).location;
    copy_current();
    const Rect copied = clipboard_header_bounds();
    // The target and the list of fitted objects are static so that the capture-free hooks below
    // can reach them. Static data outlasts one run of the test, hence the clearing.
    static Rect g_target;
    // The target reaches 200 further down and 400 further right than the copy, which moves the
    // centre by 100 and 200. Were the copied bounds 180 to 220, the target would be 180 to 420
    // with its centre at 300, and a click at 400 would move the text by 100 instead of 200.
    g_target = Rect{SInt16(copied.top), SInt16(copied.left), SInt16(copied.bottom + 200), SInt16(copied.right + 400)};
    static std::vector<SInt16> fitted;
    fitted.clear();
    clipboard_seams().pending_paste_target = [](Rect *target) {
        *target = g_target;
        // Returning true says that a target is pending, so the rectangle filled in above takes
        // part in the placement.
        return true;
    };
    clipboard_seams().fit_text_to_container = [](SInt16 object) { fitted.push_back(object); };

    deselect_all();
    note_paste_point(Point{400, 500});
    paste_into(model_layer_drawing(m));
    const SInt16 pasted = of_kind('t').back();
    // Guards the checks below: had the paste placed nothing, the last text block would still be
    // the original.
    ASSERT_NE(pasted, text);
    EXPECT_EQ(rec(pasted).location.v, text_at.v + 400 - (g_target.top + g_target.bottom) / 2)
        << "the click centres the copied bounds widened to the target";
    EXPECT_EQ(rec(pasted).location.h, text_at.h + 500 - (g_target.left + g_target.right) / 2);
    EXPECT_TRUE(fitted.empty()) << "containers closed: nothing to fit";

    // This document has no container at all, so the second paste shows that the open state of the
    // layer alone decides whether the fitting hook is called.
    expand_containers(true);
    paste_into(model_layer_drawing(m));
    EXPECT_EQ(fitted, std::vector<SInt16>{of_kind('t').back()}) << "with containers open the text block is fitted";
    expand_containers(false);
    // The hooks are not part of the fixture and would otherwise still be in place for the next
    // test.
    reset_clipboard_seams();
}

// With containers open, a pasted text block that lands wholly inside an open container joins it;
// one that lands outside every container stays loose.
TEST_F(ClipboardStream, ATextBlockPastedInsideAnOpenContainerJoinsIt)
{
    Model_Handle m = new_document();
    expand_containers(true);
    const SInt16 box = add_entity('S', 100, 300, "Pricing");
    rec(box).frame = Rect{60, 200, 300, 450};
    // Bit 0x1 of the flag word marks a container as closed, so clearing it opens the box. The
    // assertion after it makes sure the box really counts as open before anything is pasted.
    rec(box).flag_word = SInt16(rec(box).flag_word & ~0x1);
    ASSERT_TRUE(is_expanded_container(box));
    const SInt16 text = add('t', 150, 300);
    // The first paste moves this frame by 50 to 180..220 down and 310..390 across, which is within
    // the box's 60..300 and 200..450.
    rec(text).frame = Rect{130, 260, 170, 340};
    select_object(text);
    copy_current();
    deselect_all();

    paste_into(model_layer_drawing(m)); // 50 units down and right: still inside the frame
    const SInt16 inside = of_kind('t').back();
    ASSERT_NE(inside, text);
    // Membership is kept in two places, the number in the object and the list in the container,
    // and the test wants both to agree.
    EXPECT_EQ(rec(inside).container_index, box);
    const LIST *members = container_members(box);
    bool listed = false;
    for (SInt32 p = list_first(members); members && p != list_end(members); p = list_next(p, members))
        listed = listed || container_member_at(members, p) == inside;
    EXPECT_TRUE(listed) << "listed among its members";

    deselect_all();
    // This point lies below the box's bottom edge at 300 and right of its right edge at 450, so
    // the text block centred there has no container to join.
    note_paste_point(Point{600, 900});
    paste_into(model_layer_drawing(m));
    const SInt16 outside = of_kind('t').back();
    ASSERT_NE(outside, inside);
    EXPECT_EQ(rec(outside).container_index, -1) << "outside every container it stays loose";
    expand_containers(false);
}

TEST_F(ClipboardStream, ModelLayerCopyCountsOnlyObjectRecords)
{
    new_document();
    // A list of the test's own, separate from the model's set list. It is handed to the copy calls
    // and freed at the end of the test.
    Sset_List_Handle sets = new_sset_list();
    Subscript_List list = new_subscript_list(current_parts().model, 2);
    for (int n : {2, 3}) {
        Sset_Handle set = labelled_set(n == 2 ? "Two" : "Three", n);
        // Each set goes into the model's list and also becomes a dimension of the stock. Sizes 2
        // and 3 give 2 x 3 = 6 elements.
        append_sset(Sset_List_Handle(model_sset_list(current_parts().model)), set);
        append_subscript_dimension(list, set);
    }
    const SInt16 stock = add_entity('s', 200, 200, "Stock");
    const SInt16 e = ent(stock);
    (*entity_at(e))->array_kind = kArrayedEntity;
    (*entity_at(e))->array_info = new_array_info(list);
    // The elements are built from the subscript list, after the entity has been marked as arrayed
    // and given its array information.
    ASSERT_TRUE(build_array_elements(e, list, false));
    for_each_array_element(e, [](SInt16 element, void *) {
        (*entity_at(element))->poster = NewHandleClear(Size(sizeof(Poster_Info)));
        return true;
    }, nullptr);
    const SInt16 text = add('t', 200, 400);
    rec(text).frame = Rect{180, 360, 220, 440};
    for (SInt16 o : {stock, text}) {
        rec(o).story_shown = 1;
        select_object(o);
    }
    copy_current(sets);
    EXPECT_EQ(scrap_record_count(), 7) << "the text block and six posters";
    const Scrap_Caller_Text caller = decode_scrap_caller_text(clipboard_header().text);
    // The header counts the text block only. The six posters are records but not objects, and the
    // stock has no record at all: 1 + 6 = 7 records, 1 object.
    EXPECT_EQ(caller.object_count, 1);
    EXPECT_TRUE(caller.view_flags & kPasteIntoModel);
    Rect bounds{};
    EXPECT_TRUE(scrap_bounds(&bounds));

    dispose_scrap();
    read_private_scrap();
    Model_Handle second = new_document();
    (void)second;
    // The paste is measured against the count before it, so the check does not depend on what a
    // new document starts with.
    const SInt16 before = count_kind('t');
    paste_into(current_drawing_model());
    EXPECT_EQ(count_kind('t'), before + 1);
    EXPECT_EQ(count_kind('s'), 0) << "the model's own objects are not placed here";
    dispose_sset_list(sets);
}

TEST_F(ClipboardStream, LaterOrDamagedStreamsAreRefused)
{
    new_document();
    const SInt16 text = add('t', 100, 100);
    rec(text).story_shown = 1;
    select_object(text);
    copy_current();
    // An unspoiled copy of the clipboard stream. Each case spoils a fresh copy of these bytes, so
    // no damage carries over to the next.
    Handle good = NewHandle(0);
    SInt32 offset = 0;
    ASSERT_GT(GetScrap(good, kScrapStream, &offset), 0);

    struct Case {
        const char *what;
        void (*spoil)(std::vector<UInt8> &bytes);
        // Whether the private scrap is still there after the refusal. A stream of the wrong
        // version is refused but kept; a damaged one is dropped.
        bool scrap_kept;
    } cases[] = {
        {"a later stream version", [](std::vector<UInt8> &b) { b[0] = 0x09, b[1] = 0x20; }, true},
        {"a stream older than the clipboard's form", [](std::vector<UInt8> &b) { b[0] = 0x03, b[1] = 0x00; }, true},
        {"a cut stream", [](std::vector<UInt8> &b) { b.resize(b.size() - 20); }, false},
        {"a foreign signature", [](std::vector<UInt8> &b) { b[12] = 'X'; }, false},
    };
    for (const Case &c : cases) {
        std::vector<UInt8> bytes = bytes_of(good);
        c.spoil(bytes);
        ZeroScrap();
        PutScrap(SInt32(bytes.size()), kScrapStream, bytes.data());
        // Cleared before the clipboard is read, because the refusal may be reported while reading,
        // opening or pasting, and any of the three counts.
        shell.alerts.clear();
        read_private_scrap();
        const SInt16 before = count_kind('t');
        // A refused stream may fail to open or may open and fail while pasting. Both are accepted
        // here, which is why paste_into with its assertion is not used.
        if (Stream s = open_scrap_stream()) {
            paste_stream(current_drawing_model(), s);
            close_scrap_stream(s);
        }
        EXPECT_FALSE(shell.alerts.empty()) << c.what;
        EXPECT_EQ(count_kind('t'), before) << c.what << ": nothing is pasted";
        EXPECT_EQ(scrap_stream_size() > 0, c.scrap_kept) << c.what;
    }
    DisposeHandle(good);
}

// A stream another program could put on the clipboard: the copy's header naming `records`
// records, then whatever `write` writes (records of loose objects, written in copy mode).
std::vector<UInt8> hostile_stream(UInt16 records, const std::function<void(Stream)> &write)
{
    Handle bytes = NewHandle(0);
    Stream_Header header{};
    // Signature, file type and versions are those of a real copy, so such a stream gets past the
    // header checks and is judged by its records.
    init_stream_header(&header, FOUR_CC('V', 'K', 'Q', '2'), FOUR_CC('V', 'K', 'M', '2'), kClipboardStreamVersion,
                       program_version().version, program_version().stage);
    // `records` is only what the header claims. Nothing ties it to what `write` puts after it, so
    // a caller can make the two disagree.
    encode_scrap_caller_text(Scrap_Caller_Text{Rect{0, 0, 100, 100}, 0x3F, records}, header.text);
    Stream s = open_handle_stream(&bytes, &header, true, nullptr);
    stream_set_caller_flag(s, true);
    write(s);
    EXPECT_EQ(stream_error(s), 0);
    // The length is taken while the stream is still open, and only that many bytes of the handle
    // are returned.
    const long end = stream_position(s);
    close_stream(s);
    std::vector<UInt8> out(reinterpret_cast<UInt8 *>(*bytes), reinterpret_cast<UInt8 *>(*bytes) + end);
    DisposeHandle(bytes);
    return out;
}

Object_Handle loose_object(UInt8 kind)
{
    // The object is zeroed and belongs to no drawing, so no document frees it and the caller has
    // to.
    auto h = reinterpret_cast<Object_Handle>(NewHandleClear(Size(sizeof(diagram_struct))));
    (*h)->kind = kind;
    (*h)->story_shown = 1;
    return h;
}

void write_object(Stream s, Object_Handle object)
{
    stream_set_stored_size(s, kDiagramImageSize);
    stream_write_object(s, write_diagram_struct, "diagram_struct", object, kStoreHandle, false,
                        kDiagramStructVersion);
}

// One record of a loose object of `kind` as the copy writes it.
std::vector<UInt8> one_record(UInt8 kind)
{
    Object_Handle o = loose_object(kind);
    std::vector<UInt8> bytes = hostile_stream(1, [o](Stream s) { write_object(s, o); });
    DisposeHandle(Handle(o));
    return bytes;
}

SInt16 used_slots()
{
    // Counts the slots that hold an object. The slot end would not do for a before and after
    // comparison, as slots below it can be empty.
    SInt16 n = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        n = SInt16(n + (object_handle(current_drawing_model(), i) != nullptr));
    return n;
}

// With QUOREL_SEED_DIR set, the streams of the test are saved there, as the seed corpus of the
// clipboard fuzz target:
//   QUOREL_SEED_DIR=tests/fuzz/corpus/clipboard build/bin/test_diagram --gtest_filter='ClipboardStream.AHostile*'
void save_seed(const std::string &name, const std::vector<UInt8> &bytes)
{
    // Without the variable nothing is written, so an ordinary run leaves no files. The folder must
    // exist already, since opening a file stream does not create one.
    const char *folder = std::getenv("QUOREL_SEED_DIR");
    if (!folder)
        return;
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Whatever another program offers, a paste takes only what it keeps: a record that names an
// object the paste already freed or placed, an empty record, or one that fails after its default
// slider record was made is refused as damaged, nothing of the copy is placed and nothing leaks.
TEST_F(ClipboardStream, AHostileStreamIsRefusedAsDamagedAndPastesNothing)
{
    new_document();
    const SInt16 text = add('t', 100, 100);
    // The handle itself is remembered, so the end of each case can show that the slot still holds
    // this very object and not a replacement.
    const Object_Handle placed_text = object_handle(current_drawing_model(), text);
    const Object_Handle graph = loose_object('G'); // no model-layer object: the paste frees it
    // The next object must share a text that really exists; with a null one the third case would
    // name nothing twice.
    if (!(*placed_text)->text)
        (*placed_text)->text = new_text_handle("Note");
    const Object_Handle sharing = loose_object('t');
    (*sharing)->text = (*placed_text)->text;

    // The value display's record, its kind byte found where a 'Q' and an 'X' record differ, cut
    // by its last byte: its slider record is missing (so a default is made), then it fails.
    std::vector<UInt8> cut_display = one_record('Q');
    {
        // Comparing two records that differ in kind alone finds the byte wherever the format puts
        // it, so the test holds no offset that a change of layout would make wrong.
        const std::vector<UInt8> other = one_record('X');
        ASSERT_EQ(other.size(), cut_display.size());
        std::vector<size_t> differ;
        for (size_t i = 0; i < other.size(); ++i)
            if (other[i] != cut_display[i])
                differ.push_back(i);
        ASSERT_EQ(differ.size(), 1u) << "the kind byte alone";
        cut_display[differ[0]] = 'R';
        cut_display.pop_back();
    }

    struct Case {
        const char *what;
        std::vector<UInt8> bytes;
    } cases[] = {
        {"an object the paste freed, named again",
         hostile_stream(2, [&](Stream s) { write_object(s, graph), write_object(s, graph); })},
        {"an object the paste placed, named again",
         hostile_stream(2, [&](Stream s) { write_object(s, placed_text), write_object(s, placed_text); })},
        {"a placed object, then one that names the first's text",
         hostile_stream(2, [&](Stream s) { write_object(s, placed_text), write_object(s, sharing); })},
        {"an empty record", hostile_stream(1, [](Stream s) {
             Handle empty = NewEmptyHandle();
             stream_write_object(s, write_diagram_struct, "diagram_struct", empty, kStoreHandle, false,
                                 kDiagramStructVersion);
             DisposeHandle(empty);
         })},
        {"a value display cut after its default slider record", cut_display},
    };
    // A whole copy of a text block and a value display, as seeds beside the damaged streams.
    const SInt16 display = add('R', 200, 200);
    // This copy serves as a seed only. Every case below empties the clipboard and puts its own
    // bytes there.
    for (SInt16 o : {text, display}) {
        rec(o).story_shown = 1;
        select_object(o);
    }
    copy_current();
    Handle whole = NewHandle(0);
    SInt32 offset = 0;
    ASSERT_GT(GetScrap(whole, kScrapStream, &offset), 0);
    save_seed("copy.qrls", bytes_of(whole));
    DisposeHandle(whole);
    deselect_all();
    // The files are named by position, hostile0.qrls to hostile4.qrls, so a case added in the
    // middle renames those after it.
    int seed = 0;
    for (const Case &c : cases)
        save_seed("hostile" + std::to_string(seed++) + ".qrls", c.bytes);

    for (const Case &c : cases) {
        ZeroScrap();
        PutScrap(SInt32(c.bytes.size()), kScrapStream, c.bytes.data());
        read_private_scrap();
        // Cleared after the clipboard was read, unlike in the test above, so the single alert
        // expected below is the one raised by the paste.
        shell.alerts.clear();
        const SInt16 before = used_slots();
        paste_into(current_drawing_model());
        // An object placed before the bad record must be taken out again. In the second case the
        // first record is a good text block, yet the count of used slots must not change.
        EXPECT_EQ(used_slots(), before) << c.what << ": the document is left as it was";
        EXPECT_EQ(shell.alerts.size(), 1u) << c.what << ": the copied data are damaged";
        EXPECT_EQ(scrap_stream_size(), 0) << c.what << ": the damaged copy is dropped";
        EXPECT_EQ(object_handle(current_drawing_model(), text), placed_text) << c.what;
    }
    // The paste works on objects it reads from the stream, so the originals that were written into
    // it are still the test's to free.
    DisposeHandle(Handle(graph));
    DisposeHandle(Handle(sharing)); // its text is the placed block's
}

// --- Undo of a deletion ---

TEST_F(ClipboardStream, UndoPutsDeletedFlowsAndCloudsBackAsTheyWere)
{
    new_document();
    const SInt16 first = add_entity('s', 200, 100, "First");
    const SInt16 second = add_entity('s', 200, 400, "Second");
    const SInt16 transfer = add_entity('f', 200, 250, "transfer");
    // The flow's ends lie 22 inside the centres of the two stocks: 100 + 22 = 122 and 400 - 22 =
    // 378.
    set_points(transfer, {{200, 122}, {200, 378}});
    const SInt16 ef = ent(first), es = ent(second), et = ent(transfer);
    // Every link is entered from both sides, stock to flow and flow to stock, and the flow is hung
    // from both stocks. Undo has to restore each of these, as the saved bytes are compared at the
    // end.
    add_out_link(ef, et);
    add_in_link(et, ef);
    add_out_link(et, es);
    add_in_link(es, et);
    svc_attach_list_add(transfer, first);
    svc_attach_list_add(transfer, second);
    const SInt16 drain = add_entity('f', 400, 250, "drain");
    set_points(drain, {{400, 150}, {400, 350}});
    const SInt16 source_cloud = make_end_cloud(drain, false);
    const SInt16 sink_cloud = make_end_cloud(drain, true);
    ASSERT_GE(source_cloud, 0);
    ASSERT_GE(sink_cloud, 0);
    // Taken after both clouds are made, so the list holds them and the undo must return them in
    // the same order.
    const std::vector<SInt16> drain_attached = shorts(rec(drain).attachments, rec(drain).attach_count);
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        cache_object_bounds(i); // as drawing leaves them
    Handle before = save(0);

    // A flow's clouds go with it.
    for (SInt16 o : {transfer, drain})
        ASSERT_TRUE(delete_diagram_object(o));
    EXPECT_FALSE(object_exists(source_cloud));
    EXPECT_FALSE(object_exists(sink_cloud));
    // The stocks were not deleted, so they must have let go of the flow themselves.
    EXPECT_EQ(count_out_links(ef), 0);
    EXPECT_EQ(count_in_links(es), 0);
    EXPECT_TRUE(undo_delete_available());
    EXPECT_EQ(undo_item, 1) << "Undo is enabled by a deletion";

    // Two separate deletions were made, and one undo takes back both: deletions gather in the
    // record until it is used or cleared.
    undo_delete();
    for (SInt16 o : {transfer, drain, source_cloud, sink_cloud})
        EXPECT_TRUE(object_exists(o)) << o;
    EXPECT_EQ(rec(transfer).kind, 'f');
    EXPECT_EQ(rec(source_cloud).kind, 'd');
    // The entity returns under its old number. Other records refer to it by that number, so a new
    // one would leave them pointing elsewhere.
    EXPECT_EQ(ent(transfer), et);
    EXPECT_EQ(out_link_at(ef, 0), et);
    EXPECT_EQ(in_link_at(es, 0), et);
    EXPECT_EQ(shorts(rec(drain).attachments, rec(drain).attach_count), drain_attached);
    EXPECT_FALSE(undo_delete_available());
    EXPECT_EQ(undo_item, 0) << "Undo is disabled once used";

    EXPECT_EQ(selected_count(), 4) << "what came back is selected";
    deselect_all(); // the selection is saved too, but it is no edit
    Handle after = save(0);
    // Comparing whole files also catches fields that none of the checks above looks at.
    EXPECT_EQ(bytes_of(before), bytes_of(after)) << "the document saved after the undo is the one saved before";
    DisposeHandle(before);
    DisposeHandle(after);
}

TEST_F(ClipboardStream, UndoRestoresAnArrayedConverterWithItsElements)
{
    new_document();
    Sset_Handle set = new_sset();
    unprotect_sset(set);
    set_sset_name(set, new_text_handle("Region"));
    for (int i = 0; i < 3; ++i)
        insert_sset_label(set, sset_label_count(set), new_text_handle(("r" + std::to_string(i)).c_str()));
    append_sset(Sset_List_Handle(model_sset_list(current_parts().model)), set);
    const SInt16 object = add_entity('c', 200, 200, "share");
    const SInt16 e = ent(object);
    (*entity_at(e))->array_kind = kArrayedEntity;
    Subscript_List list = new_subscript_list(current_parts().model, 1);
    append_subscript_dimension(list, set);
    (*entity_at(e))->array_info = new_array_info(list);
    // The sets learn of their user only here, after the dimension was appended and the array
    // information stored in the entity.
    attach_array_to_sets(e, list);
    ASSERT_TRUE(array_elements_ready(e));
    std::vector<SInt16> elements;
    // The callback takes no captures, so the vector travels through the untyped data argument.
    // Returning true carries the walk on to the next element.
    for_each_array_element(e, [](SInt16 element, void *data) {
        static_cast<std::vector<SInt16> *>(data)->push_back(element);
        return true;
    }, &elements);
    ASSERT_EQ(elements.size(), 3u);
    // The set counts the arrayed converter as one user, not each of its three elements.
    EXPECT_EQ(sset_user_count(set), 1);

    ASSERT_TRUE(delete_diagram_object(object));
    for (SInt16 element : elements)
        EXPECT_FALSE(entity_index_valid(element));
    EXPECT_EQ(sset_user_count(set), 0);

    undo_delete();
    ASSERT_TRUE(object_exists(object));
    EXPECT_EQ(ent(object), e);
    EXPECT_EQ(array_element_count(e), 3);
    // The elements must return under the very numbers they had before, as the converter itself
    // does, and be marked as elements again.
    for (SInt16 element : elements) {
        ASSERT_TRUE(entity_index_valid(element)) << element;
        EXPECT_EQ((*entity_at(element))->array_kind, kArrayElement);
    }
    EXPECT_EQ(sset_user_count(set), 1) << "the arrayed converter uses its set again";
    EXPECT_FALSE(undo_delete_available());
}

TEST_F(ClipboardStream, AnUndoWithoutRecordOrAfterClearingDoesNothing)
{
    new_document();
    const SInt16 c = add_entity('c', 100, 100, "gone");
    // Nothing has been deleted yet, so this call finds no record and must leave the converter
    // alone.
    undo_delete();
    EXPECT_TRUE(object_exists(c));
    ASSERT_TRUE(delete_diagram_object(c));
    clear_undo_delete();
    undo_delete();
    EXPECT_FALSE(object_exists(c)) << "a cleared record brings nothing back";
}

// Whichever went first, the stock or its connector, the stock reads its input again and the input
// lists the stock among its dependents, once.
TEST_F(ClipboardStream, UndoLinksARestoredStocksInputsBothWays)
{
    new_document();
    const SInt16 init = add_entity('c', 100, 100, "init");
    const SInt16 pool = add_entity('s', 100, 300, "Pool");
    const SInt16 wire = connect(init, pool);
    // The connector drawn above and the input link between the entities are separate things; the
    // undo has to restore both.
    link_entity_input(ent(pool), ent(init), true);
    // Both lists are looked up anew on every call, because deletion and undo replace the records
    // they are read from.
    auto inputs = [&] { return shorts((*entity_at(ent(pool)))->inputs, (*entity_at(ent(pool)))->input_count); };
    auto dependents = [&] {
        return shorts((*entity_at(ent(init)))->dependents, (*entity_at(ent(init)))->dependent_count);
    };
    // The second round starts from what the first undo left, so a link restored twice or not at
    // all in round one shows up in round two as well.
    for (bool stock_first : {false, true}) {
        for (SInt16 o : stock_first ? std::vector<SInt16>{pool, wire} : std::vector<SInt16>{wire, pool}) {
            // Deleting the first object may already have taken the second one along, in which case
            // it is passed over.
            if (object_exists(o)) {
                ASSERT_TRUE(delete_diagram_object(o)) << o;
            }
        }
        // `init` is never deleted itself, so this shows that the deletion cleans the list of the
        // entity left behind.
        EXPECT_TRUE(dependents().empty());
        // Set by hand so that the check after the undo can see it being cleared.
        set_equation_view_current(true);
        undo_delete();
        ASSERT_TRUE(object_exists(pool));
        ASSERT_TRUE(object_exists(wire));
        EXPECT_EQ(inputs(), std::vector<SInt16>{ent(init)}) << stock_first;
        EXPECT_EQ(dependents(), std::vector<SInt16>{ent(pool)}) << stock_first;
        EXPECT_FALSE(equation_view_current()) << "the equation view is laid out again";
    }
}

// A connector from a member of a container is drawn from the container too and hangs from it.
TEST_F(ClipboardStream, UndoHangsAConnectorFromTheContainerStandingInForItsSource)
{
    new_document();
    expand_containers(true);
    const SInt16 box = add_entity('S', 100, 300, "Pricing");
    rec(box).frame = Rect{60, 200, 300, 450};
    rec(box).flag_word = SInt16(rec(box).flag_word & ~0x1);
    const SInt16 price = add_entity('c', 150, 300, "price");
    ASSERT_TRUE(container_add_member(price, box));
    const SInt16 cost = add_entity('c', 150, 100, "cost");
    const SInt16 wire = connect(price, cost);
    // The connector keeps its real source, the member, but is drawn from the box. It therefore
    // hangs from an object that is not one of its ends, and the undo must not restore the two ends
    // only.
    rec(wire).face = box;
    svc_attach_list_add(wire, box);
    // Counts the entries instead of looking for one, so a connector attached twice is noticed too.
    auto hangs = [&] {
        const std::vector<SInt16> list = shorts(rec(box).attachments, rec(box).attach_count);
        return std::count(list.begin(), list.end(), wire);
    };
    attach_list_remove_all(wire, box); // as a connector's deletion lets go of the objects it hangs from
    ASSERT_TRUE(delete_diagram_object(wire));
    undo_delete();
    ASSERT_TRUE(object_exists(wire));
    EXPECT_EQ(hangs(), 1);
    expand_containers(false);
}

// An open aggregate deleted with its members (they go first) comes back closed, with its members
// listed again in their order and hidden, and the count of open containers follows.
TEST_F(ClipboardStream, UndoClosesARestoredContainerAndListsItsMembersAgain)
{
    new_document();
    expand_containers(true);
    const SInt16 box = add_entity('A', 100, 300, "Pool");
    rec(box).frame = Rect{60, 200, 300, 450};
    rec(box).flag_word = SInt16(rec(box).flag_word & ~0x1);
    const SInt16 inner = add_entity('s', 150, 260, "inner");
    const SInt16 share = add_entity('c', 200, 320, "share");
    // `share` joins before `inner`, while the list is expected to read inner, share after the
    // undo. The order of the members is thus not the order in which they joined.
    ASSERT_TRUE(container_add_member(share, box));
    ASSERT_TRUE(container_add_member(inner, box));
    auto members = [&] {
        std::vector<SInt16> out;
        const LIST *list = container_members(box);
        for (SInt32 p = list_first(list); list && p != list_end(list); p = list_next(p, list))
            out.push_back(container_member_at(list, p));
        return out;
    };
    // The loop runs over a copy of the member list made before the first deletion, so members
    // leaving the container do not disturb it.
    for (SInt16 m : members())
        ASSERT_TRUE(delete_diagram_object(m)) << m;
    ASSERT_TRUE(delete_diagram_object(box));
    undo_delete();
    ASSERT_TRUE(object_exists(box));
    // The box was open when it was deleted, so this bit was clear at that time and the undo must
    // have set it.
    EXPECT_NE(rec(box).flag_word & 0x1, 0) << "closed";
    EXPECT_EQ(members(), (std::vector<SInt16>{inner, share}));
    for (SInt16 m : {inner, share}) {
        // Each member carries its side of the membership too: the number of its container, the
        // mark that it is inside one, and not being shown while the container is closed.
        EXPECT_EQ(rec(m).container_index, box) << m;
        EXPECT_EQ(rec(m).in_container, 1) << m;
        EXPECT_EQ(rec(m).story_shown, 0) << m;
    }
    // The box was the only open container, so the count must come back to 0 although containers as
    // such are still switched on.
    EXPECT_EQ(current_run_specs()->expanded_container_count, 0);
    EXPECT_NE(rec(box).selection_state & kSelectedAsContainer, 0);
    expand_containers(false);
}

TEST_F(ClipboardStream, UndoRelinksAliasesConnectorsContainerMembersAndBoundDevices)
{
    Model_Handle m = new_document();
    expand_containers(true);
    const SInt16 box = add_entity('S', 100, 300, "Pricing");
    rec(box).frame = Rect{60, 200, 300, 450};
    rec(box).flag_word = SInt16(rec(box).flag_word & ~0x1); // open
    const SInt16 price = add_entity('c', 150, 300, "price");
    ASSERT_TRUE(container_add_member(price, box));
    const SInt16 cost = add_entity('c', 150, 100, "cost");
    const SInt16 wire = connect(cost, price);
    link_entity_input(ent(price), ent(cost), true);
    const SInt16 alias = add('c', 400, 100);
    rec(alias).alias_flag = 1;
    // An alias names the object it stands for, so this is the object number of cost and not its
    // entity number.
    rec(alias).entity_index = cost;
    svc_attach_list_add(alias, cost);
    // The lists are recorded once the connector and the alias both hang from their objects, so the
    // comparison after the undo covers every attachment made here.
    const std::vector<SInt16> cost_attached = shorts(rec(cost).attachments, rec(cost).attach_count);
    const std::vector<SInt16> price_attached = shorts(rec(price).attachments, rec(price).attach_count);
    auto members = [&] {
        std::vector<SInt16> out;
        const LIST *list = container_members(box);
        for (SInt32 p = list_first(list); list && p != list_end(list); p = list_next(p, list))
            out.push_back(container_member_at(list, p));
        return out;
    };
    ASSERT_EQ(members(), std::vector<SInt16>{price});
    auto inputs_of = [&](SInt16 object) {
        Entity_Handle e = entity_at(ent(object));
        return shorts((*e)->inputs, (*e)->input_count);
    };
    const SInt16 cost_entity = ent(cost);
    ASSERT_EQ(inputs_of(price), std::vector<SInt16>{cost_entity});

    // A slider of the process layer bound to cost.
    enter(m, process_layer_drawing(m));
    const SInt16 slider = add('J', 200, 200);
    reinterpret_cast<Slider_Type *>(*rec(slider).kind_record)->variable = make_ref(current_simulation_model(), cost_entity);
    // Static so that the hook, which has no captures, can add to it. Each pair is the entity and
    // the device object that the undo asks to have linked.
    static std::vector<std::pair<SInt16, SInt16>> links;
    links.clear();
    clipboard_seams().add_entity_object_link = [](Drawing_Handle, SInt16 entity, SInt16 object) {
        links.emplace_back(entity, object);
    };
    // A list input device of the same layer whose one row binds cost.
    const SInt16 list_device = add('L', 300, 200);
    ASSERT_NE(rec(list_device).kind_record, nullptr);
    // The record is read as a different type below, so its size is checked first.
    ASSERT_GE(GetHandleSize(rec(list_device).kind_record), Size(sizeof(Lid_Info)));
    Handle rows = NewHandleClear(Size(sizeof(Slider_Type)));
    reinterpret_cast<Slider_Type *>(*rows)->variable = make_ref(current_simulation_model(), cost_entity);
    {
        Lid_Info &page = *reinterpret_cast<Lid_Info *>(*rec(list_device).kind_record);
        // The device may have been given rows when it was added. They are freed before the test's
        // own take their place, and from then on the record owns the new handle.
        if (page.ranges)
            DisposeHandle(page.ranges);
        page.ranges = rows;
        // The count must match the handle, which holds exactly one Slider_Type.
        page.row_count = 1;
    }
    ASSERT_TRUE(delete_diagram_object(slider));
    ASSERT_TRUE(delete_diagram_object(list_device));
    // The devices were deleted in the process layer and the rest goes in the model layer, so the
    // single undo below has to bring back objects of two drawings.
    enter(m, model_layer_drawing(m));
    for (SInt16 o : {wire, alias, price})
        ASSERT_TRUE(delete_diagram_object(o)) << o;
    EXPECT_TRUE(members().empty());
    EXPECT_TRUE(inputs_of(cost).empty());

    undo_delete();
    for (SInt16 o : {wire, alias, price})
        EXPECT_TRUE(object_exists(o)) << o;
    EXPECT_EQ(shorts(rec(cost).attachments, rec(cost).attach_count), cost_attached)
        << "the alias and the connector hang from cost again";
    EXPECT_EQ(shorts(rec(price).attachments, rec(price).attach_count), price_attached);
    EXPECT_EQ(inputs_of(price), std::vector<SInt16>{ent(cost)}) << "price reads cost again";
    EXPECT_EQ(members(), std::vector<SInt16>{price}) << "price is a member of its box again";
    // The pairs are compared in order, slider first and list device second, which is the order in
    // which they were deleted.
    EXPECT_EQ(links, (std::vector<std::pair<SInt16, SInt16>>{{cost_entity, slider}, {cost_entity, list_device}}))
        << "the slider and the list device's row bind cost again";
    // The two device numbers belong to the process layer; looked up in the model layer they would
    // name other objects or none.
    enter(m, process_layer_drawing(m));
    EXPECT_TRUE(object_exists(slider));
    EXPECT_TRUE(object_exists(list_device));
    enter(m, model_layer_drawing(m));
    reset_clipboard_seams();
    expand_containers(false);
}

TEST_F(ClipboardStream, UndoOfAConnectorThroughAPortNamesTheTwinsBack)
{
    new_document();
    expand_containers(true);
    const SInt16 box = add_entity('S', 100, 300, "Pricing");
    rec(box).frame = Rect{60, 200, 300, 450};
    rec(box).flag_word = SInt16(rec(box).flag_word & ~0x1);
    const SInt16 price = add_entity('c', 150, 300, "price");
    ASSERT_TRUE(container_add_member(price, box));
    const SInt16 cost = add_entity('c', 150, 100, "cost");
    const SInt16 wire = connect(cost, price);
    // Leading the connector through the box's port gives a second connector for the inner part.
    // Each of the two names the other as its twin.
    const SInt16 inner = add_port_connectors('a', wire, box, cost);
    ASSERT_GE(inner, 0);
    ASSERT_EQ(rec(wire).twin, inner);
    ASSERT_EQ(rec(inner).twin, wire);

    // As the connector's deletion takes its twin: the twin lets go of it first.
    rec(inner).twin = kNoIndex;
    ASSERT_TRUE(delete_diagram_object(inner));
    ASSERT_TRUE(delete_diagram_object(wire));
    undo_delete();
    ASSERT_TRUE(object_exists(wire));
    ASSERT_TRUE(object_exists(inner));
    EXPECT_EQ(rec(wire).twin, inner);
    // The inner connector had lost its twin's number before it was deleted, so its own record
    // cannot supply it. The undo has to work it out from the outer one, which still named it.
    EXPECT_EQ(rec(inner).twin, wire);
    expand_containers(false);
}

} // namespace

// A paste stream cut anywhere inside its list of two subscript sets: the paste reads what it can,
// and what it read of the sets is freed (LeakSanitizer checks at the end of the test).
TEST_F(ClipboardStream, AStreamCutInsideItsSubscriptSetsLeaksNothing)
{
    new_document();
    Sset_List_Handle sets = new_sset_list();
    for (int n : {2, 3})
        append_sset(sets, labelled_set(n == 2 ? "Two" : "Three", n));
    const SInt16 text = add('t', 100, 100);
    rec(text).story_shown = 1;
    select_object(text);
    copy_current(sets);
    // The test's own sets are freed before the first cut, so a leaked set can only come from
    // reading a stream.
    dispose_sset_list(sets);
    Handle good = NewHandle(0);
    SInt32 offset = 0;
    ASSERT_GT(GetScrap(good, kScrapStream, &offset), 0);
    const std::vector<UInt8> whole = bytes_of(good);
    DisposeHandle(good);
    const std::string text_of(whole.begin(), whole.end());
    // "Two" is the name of the first set and e2 the last label of the second, as only the set of
    // three has it. Between them lies the list whose reading is to be cut short.
    const size_t first = text_of.find("Two"), last = text_of.rfind("e2");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    ASSERT_LT(first, last);
    // One stream for every length from the start of "Two" to just short of 8 bytes past the start
    // of the last e2, or to the end of the stream if that comes first. Each name, label and length
    // field in between is thus cut at every byte.
    for (size_t cut = first; cut < last + 8 && cut < whole.size(); ++cut) {
        const std::vector<UInt8> bytes(whole.begin(), whole.begin() + long(cut));
        ZeroScrap();
        PutScrap(SInt32(bytes.size()), kScrapStream, bytes.data());
        read_private_scrap();
        deselect_all();
        // The whole paste command is run, because a cut stream may be refused before it opens. No
        // outcome is checked for a single cut; only blocks left behind count.
        paste_selection();
    }
#if defined(__SANITIZE_ADDRESS__)
    // This form of the check reports leaks through its result and lets the program go on, so a
    // leak fails this test instead of ending the run.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "a cut stream left blocks behind";
#endif
}
