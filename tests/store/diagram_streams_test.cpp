// Stream forms of diagram objects and of the interface and media records they carry.
#include "store/document/diagram_streams.h"

#include "diagram_records_fixture.h"
#include "store/stream/dependents.h"

#include <cmath>

namespace {

class DiagramStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_fail_after(-1);
        // The services are shared by the whole program, so they are reset before and after each
        // test; otherwise a lookup set here would stay in force for tests elsewhere. Several tests
        // expect an exact number of change marks, which holds only if the count starts from zero.
        reset_interface_stream_services();
        // With this lookup a name such as /media/step.wav counts as found although no such file is
        // on disk, while /gone/intro.mov and /elsewhere/gone.wav count as missing.
        interface_stream_services().lookup_media = media_under_media_dir;
    }
    void TearDown() override { reset_interface_stream_services(); }
};

} // namespace

// Each kind goes through the full circle: build, write, read, compare in depth, and where possible
// write again. A field that the writer and the reader both forget passes the byte comparison, so
// the comparison of the records is needed as well.
TEST_F(DiagramStreams, EveryKindOfObjectReadsBackDeepEqual)
{
    for (UInt8 kind : {'@', 'J', 'R', 'W', 'Z', 'G', 'L', 'N', 't', 'A', 'f', 'c', 'S'}) {
        SCOPED_TRACE(std::string(1, char(kind)));
        // The arena is declared before the round trip and so is destroyed after it. The original
        // outlives the stream that was written from it.
        Arena a;
        Object_Handle original = object_of(a, kind);
        if (!std::strchr("@JRWZGLNt", kind))
            (*original)->has_scroll_bar = 0; // objects without a per-kind record read with the field at 42 cleared
        Round_Trip trip([&](Stream s) { write_object(s, original); });
        Object_Handle back = read_object(trip.reader);
        EXPECT_EQ(stream_error(trip.reader), 0) << stream_error_text(stream_error(trip.reader));
        ASSERT_NE(back, nullptr);
        expect_objects_equal(original, back);
        // Every media name in the builder lies under /media/, so nothing is dropped on reading and
        // the document must not count as changed.
        EXPECT_EQ(document_change_marks(), 0);
        // What was read writes the same bytes again (once the index records travel, so that the
        // reference arrays come back whole).
        if (!index_records_travel())
            continue;
        std::vector<UInt8> again = written_bytes([&](Stream s) { write_object(s, back); });
        // The form of mismatch with two ends stops at the shorter range, so it cannot run past
        // either vector, and the distance from the start is the offset of the first difference.
        size_t differ = std::mismatch(again.begin(), again.end(), trip.bytes.begin(), trip.bytes.end()).first - again.begin();
        // The sizes are compared separately because a result that is merely a shorter beginning of
        // the original has no mismatch and would pass the next check.
        EXPECT_EQ(again.size(), trip.bytes.size());
        EXPECT_EQ(differ, again.size()) << "first difference at byte " << differ << ": "
                                        << (differ < again.size() ? int(again[differ]) : -1) << " against "
                                        << (differ < trip.bytes.size() ? int(trip.bytes[differ]) : -1);
    }
}

// Pins down the layout itself, which a round trip cannot do: a writer and reader that agree on a
// wrong order would still read back equal. The object has no parts, and its few numbers use a
// different value in each byte so that order and place can be read off.
TEST_F(DiagramStreams, ObjectFieldsAreWrittenInOrderBigEndianWithTheStoredSize)
{
    Arena a;
    auto h = reinterpret_cast<Object_Handle>(a.keep(NewHandleClear(Size(sizeof(diagram_struct)))));
    (*h)->kind = 'c';
    (*h)->location = Point{0x0102, 0x0304};
    (*h)->colour_index = 0x0506;
    (*h)->sector_id = 0x0A0B0C0D;
    (*h)->text_mode = 0x1122;
    Round_Trip trip([&](Stream s) { write_object(s, h); });
    // The body starts with the kind, the location and the colour; the 40 fields take 97 bytes.
    std::vector<UInt8> expected_start = {'c', 1, 2, 3, 4, 5, 6};
    // The search for seven distinctive bytes spares the test from knowing how long the object's
    // head in the stream is. All later offsets count from this point.
    auto start = std::search(trip.bytes.begin(), trip.bytes.end(), expected_start.begin(), expected_start.end());
    ASSERT_NE(start, trip.bytes.end());
    long body = long(start - trip.bytes.begin());
    // The sector id 0x0A0B0C0D takes the bytes 39 to 42, so checking the first and the last of
    // them settles both its place and its byte order.
    EXPECT_EQ(trip.bytes[size_t(body + 39)], 0x0A); // the sector id, field 21
    EXPECT_EQ(trip.bytes[size_t(body + 42)], 0x0D);
    EXPECT_EQ(trip.bytes[size_t(body + 95)], 0x11); // the text-block flag closes the 97 bytes
    EXPECT_EQ(trip.bytes[size_t(body + 96)], 0x22);
    // A lambda passed as a read procedure cannot capture anything, so the size it sees goes out
    // through a static.
    static Size seen;
    auto probe = [](Stream s, void *body, SInt32 version) {
        // The size is asked for while the object is open, and then the normal reader takes the
        // fields, so the object is still consumed as usual.
        seen = stream_object_size(s);
        read_diagram_struct(s, body, version);
    };
    // The same bytes are read directly with the probe in place of the usual procedure; the result
    // itself is not needed.
    stream_read_object(trip.reader, probe, "diagram_struct", nullptr, kStoreHandle, false);
    EXPECT_EQ(seen, kDiagramImageSize);
}

// An older object: the 146-byte record as it stood, with its numbers big-endian and its handle
// slots holding stale addresses, then a null object for each part.
TEST_F(DiagramStreams, OldRawObjectClearsItsSlotsAndTakesItsNumbers)
{
    static UInt8 image[146];
    // Each byte that is not set below keeps 0xAB. A slot the reader forgot to clear would
    // therefore hold an address that is plainly not null and would fail the checks at the end.
    std::memset(image, 0xAB, sizeof image); // every slot and unnamed byte: stale
    image[0] = 'c';
    image[2] = 0x00, image[3] = 0x40, image[4] = 0x00, image[5] = 0x50; // location v 64, h 80
    image[22] = 0x00, image[23] = 0x07;                                // entity index 7
    image[16] = 0, image[17] = 0;                                      // no attachments
    image[26] = 0, image[27] = 0;                                      // no pipe points
    // The frame is four big-endian words, 10, 20, 30 and 40 for top, left, bottom and right. The
    // test looks at the last one, which is right only if the frame starts at byte 72.
    image[72] = 0, image[73] = 10, image[74] = 0, image[75] = 20, image[76] = 0, image[77] = 30, image[78] = 0,
    image[79] = 40;
    image[134] = 0, image[135] = 0;
    auto old_writer = [](Stream s, void *) {
        stream_write_bytes(s, image, sizeof image);
        // The ten null parts stand in the order in which the reader asks for them. Kind c has no
        // record of its own, so the reference array follows directly on the Pad.
        for (const char *name : {"int16_array", "Point_array", "movie_attach", "C_String", "Picture_Tab", "C_String",
                                 "Pad", "Model_Index_array", "Drawing_Model", "Dependents"})
            stream_write_object(s, raw_write_proc, name, nullptr, kStoreHandle, false, 256);
    };
    Arena a;
    // The writer ignores the body, but a null handle would be stored as a null object and the
    // writer would not run, so a dummy handle is passed.
    Handle dummy = a.keep(NewHandleClear(146));
    Round_Trip trip([&](Stream s) {
        // Version 256 makes the reader take the raw record instead of the 97 bytes of single
        // fields.
        stream_write_object(s, old_writer, "diagram_struct", dummy, kStoreHandle, false, 256);
    });
    Object_Handle back = read_object(trip.reader);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stream_error(trip.reader), 0);
    diagram_struct *d = *back;
    EXPECT_EQ(d->kind, 'c');
    EXPECT_EQ(d->location.v, 64);
    EXPECT_EQ(d->location.h, 80);
    EXPECT_EQ(d->entity_index, 7);
    EXPECT_EQ(d->frame.right, 40);
    // These are the eleven handle and pointer slots of the record, each of which held 0xABAB... in
    // the stored image.
    for (void *slot : {static_cast<void *>(d->attachments), static_cast<void *>(d->pipe_points),
                       static_cast<void *>(d->movies), d->name_or_members, static_cast<void *>(d->picture),
                       static_cast<void *>(d->text), static_cast<void *>(d->pad), static_cast<void *>(d->kind_record),
                       static_cast<void *>(d->references), static_cast<void *>(d->drawing),
                       static_cast<void *>(d->dependents)})
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(d->has_scroll_bar, 0); // no per-kind record: the field at 42 is cleared
}

// Objects of version 513 written field by field for cases that the current writer never makes.
namespace {

// One nested object to be written after the fields. A null write procedure stands for
// raw_write_proc, which is used here for the null objects.
struct Part {
    const char *name;
    Stream_Write_Proc write;
    Handle object;
    SInt32 version;
};

// Write procedures get just a stream and a body, so the fields and parts reach them through these
// globals. A test has to set both before it writes, since they keep the contents of the previous
// one.
UInt8 g_fields[146];
std::vector<Part> g_parts;

// Writes the bytes exactly as prepared, without any swapping, so whoever fills g_fields must store
// its numbers big-endian. The parts follow in the order of g_parts, which must be the order the
// reader expects.
void fields_then_parts(Stream s, void *)
{
    for (int i = 0; i < 97; ++i)
        stream_write_u8(s, g_fields[i]);
    for (const Part &p : g_parts)
        stream_write_object(s, p.write ? p.write : raw_write_proc, p.name, p.object, kStoreHandle, false, p.version);
}

// The 97 bytes of a version-513 object of the kind with the text-block flag (the last field).
void set_fields(UInt8 kind, SInt16 text_mode)
{
    // Clearing the whole array first keeps numbers of an earlier case, such as the frame of a
    // button, out of this one.
    std::memset(g_fields, 0, sizeof g_fields);
    g_fields[0] = kind;
    // The flag is split into its high and low byte, so 1 is stored as 0, 1 in the last two of the
    // 97 bytes.
    g_fields[95] = UInt8(UInt16(text_mode) >> 8);
    g_fields[96] = UInt8(text_mode);
}

std::vector<Part> parts_with(std::vector<Part> kind_parts)
{
    // These seven parts are common to the kinds tested here and are all null. What is given by the
    // caller goes behind them: first the record of the kind if there is one, then references,
    // drawing and dependents.
    std::vector<Part> parts = {{"int16_array", nullptr, nullptr, 256}, {"Point_array", nullptr, nullptr, 256},
                               {"movie_attach", nullptr, nullptr, 256}, {"C_String", nullptr, nullptr, 256},
                               {"Picture_Tab", nullptr, nullptr, 257}, {"C_String", nullptr, nullptr, 256},
                               {"Pad", nullptr, nullptr, 256}};
    parts.insert(parts.end(), kind_parts.begin(), kind_parts.end());
    return parts;
}

Object_Handle read_hand_built(Round_Trip *&trip, Arena &a, SInt32 version)
{
    Handle dummy = a.keep(NewHandleClear(146));
    // The round trip is handed back through the reference because the object read belongs to it.
    // The caller must delete it, and must do so after the last look at the object.
    trip = new Round_Trip([&](Stream s) {
        stream_write_object(s, fields_then_parts, "diagram_struct", dummy, kStoreHandle, false, version);
    });
    return read_object(trip->reader);
}

} // namespace

TEST_F(DiagramStreams, TextBlockTextOnlyFromNewerObjectsWithTheFlag)
{
    struct Case {
        SInt32 version;
        SInt16 flag;
        bool text;
    } cases[] = {{513, 1, true}, {513, 2, false}, {512, 1, false}};
    // The text is taken when the version is 513 and the flag is exactly 1. The other two cases
    // each break one of these conditions, so the reader must not look for a string there.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version * 10 + c.flag);
        Arena a;
        set_fields('t', c.flag);
        std::vector<Part> kind_parts;
        // The string is put in the stream for the one case in which the reader asks for it.
        // Elsewhere it would be an unexpected part and would disturb what follows.
        if (c.flag == 1 && c.version == 513)
            kind_parts.push_back({"C_String", c_string_write_proc, a.text("a\rb"), 256});
        kind_parts.push_back({"Model_Index_array", nullptr, nullptr, 256});
        kind_parts.push_back({"Drawing_Model", nullptr, nullptr, 512});
        kind_parts.push_back({"Dependents", nullptr, nullptr, 512});
        // The list holds a handle from this case's arena, which is gone at the end of the loop
        // body, so it has to be assigned afresh in each case.
        g_parts = parts_with(kind_parts);
        Round_Trip *trip = nullptr;
        Object_Handle back = read_hand_built(trip, a, c.version);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(stream_error(trip->reader), 0);
        if (c.text) {
            // The lone return in the stored text is read as a return and a line feed, so three
            // characters become four, and the low word of the link field has to count the new
            // length.
            EXPECT_EQ(str((*back)->kind_record), "a\r\nb");
            EXPECT_EQ((*back)->link_field & 0xFFFF, 4);
            EXPECT_EQ((*back)->text_mode, 1);
        } else {
            EXPECT_EQ((*back)->kind_record, nullptr);
            // The flag is cleared along with the missing text, also when it was stored as 2, so a
            // later writer does not promise a text that is not there.
            EXPECT_EQ((*back)->text_mode, 0);
        }
        delete trip;
    }
}

// The stream holds a reference array at the point where the slider record is due. The reader has
// to notice this, leave the array for its own turn and make a record with default values.
TEST_F(DiagramStreams, ValueDisplayWithoutItsRecordGetsTheDefaultOne)
{
    Arena a;
    set_fields('R', 0);
    // The list starts with the references, so nothing of the name Slider_Type is in the stream.
    g_parts = parts_with({{"Model_Index_array", nullptr, nullptr, 256},
                          {"Drawing_Model", nullptr, nullptr, 512},
                          {"Dependents", nullptr, nullptr, 512}});
    Round_Trip *trip = nullptr;
    Object_Handle back = read_hand_built(trip, a, 513);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stream_error(trip->reader), 0);
    EXPECT_TRUE(stream_skips_other_types(trip->reader)); // the setting is restored
    auto *r = rec<Slider_Type>((*back)->kind_record);
    ASSERT_NE(r, nullptr);
    // None of these numbers is in the stream, so they come from the reader alone. The record must
    // exist, because a display of this kind is compared and used through it.
    EXPECT_EQ(r->value_40, 2);
    EXPECT_EQ(r->value_42, 1);
    EXPECT_EQ(r->value_44, 2);
    EXPECT_EQ(r->value_46, -1);
    EXPECT_EQ(r->value_60, -1);
    EXPECT_EQ(r->variable.index, kNoIndex);
    delete trip; // frees the default record with what was read: a refused read must not leak it
}

TEST_F(DiagramStreams, SoundObjectStoresASoundTabInItsReferenceSlot)
{
    Arena a;
    Object_Handle z = object_of(a, 'Z');
    std::vector<UInt8> bytes = written_bytes([&](Stream s) { write_object(s, z); });
    // The bytes include zeros, so the string is built from both ends and not from a C string,
    // which would stop at the first zero. The type names stand in the stream as plain text and can
    // be searched for.
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("Sound_Tab"), std::string::npos);
    EXPECT_EQ(text.find("Model_Index_array"), std::string::npos);
}

// --- Buttons ---

namespace {

// The writer below takes no arguments of its own, so the raw record, the version and the steps are
// passed through these three globals. Each has to be set before a button is written.
UInt8 g_button[98];
SInt32 g_story_version;
Handle g_steps;

// The older button is a block of 98 bytes followed by its parts. Seven are null, then comes an
// inline index that refers to nothing, then a null array, and in version 513 the steps of the
// story stand directly at the end.
void old_button_writer(Stream s, void *)
{
    stream_write_bytes(s, g_button, 98);
    for (const char *name : {"Condition", "Play_Where", "Movie_Tab", "Sound_Tab", "C_String", "C_String", "C_String"})
        stream_write_object(s, raw_write_proc, name, nullptr, kStoreHandle, false, 256);
    Model_Index none = ref_none();
    stream_write_object(s, write_model_index, "Model_Index", &none, kStoreInline, false, kModelIndexVersion);
    stream_write_object(s, raw_write_proc, "Model_Index_array", nullptr, kStoreHandle, false, 256);
    // This must be the same version that is passed for the button itself; the two are set
    // separately, and a mismatch would leave the story out or put it where the reader does not
    // look.
    if (g_story_version == 513) {
        // The number of steps goes to the array writer through the user value of the stream, so it
        // has to be set first and must match the block in g_steps, which here holds one step.
        stream_set_user_value(s, 1);
        stream_set_stored_size(s, 16);
        stream_write_object(s, write_story_entity_handle, "Story_Entity_Handle", g_steps, kStoreHandle, false, 256);
    }
}

Handle read_old_button(Round_Trip *&trip, Arena &a, SInt32 version)
{
    Handle dummy = a.keep(NewHandleClear(98));
    // The trip goes back to the caller for the same reason as in read_hand_built: it owns the
    // button that was read.
    trip = new Round_Trip([&](Stream s) {
        stream_write_object(s, old_button_writer, "Button_Type", dummy, kStoreHandle, false, version);
    });
    return static_cast<Handle>(stream_read_object(trip->reader, read_button_type, "Button_Type", nullptr,
                                                  kStoreHandle, false));
}

} // namespace

TEST_F(DiagramStreams, ButtonOfVersion513TurnsItsStoryIntoAListOfOne)
{
    Arena a;
    std::memset(g_button, 0, sizeof g_button);
    // The count is a big-endian word, so its low byte lies at 85 and the word reads as 1.
    g_button[85] = 1; // the value at 84: one step
    g_story_version = 513;
    g_steps = a.keep(NewHandleClear(Size(sizeof(Story_Entity))));
    rec<Story_Entity>(g_steps)->value_12 = 9;
    rec<Story_Entity>(g_steps)->value_14 = 4;
    Round_Trip *trip = nullptr;
    Handle b = read_old_button(trip, a, 513);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(stream_error(trip->reader), 0) << stream_error_text(stream_error(trip->reader));
    auto *button = rec<Button_Type>(b);
    // The count moves from the button into the story: value_84 becomes 0 and step_count in the new
    // list becomes 1. If it stayed in both places, the button would no longer look like one of the
    // present layout.
    EXPECT_EQ(button->value_84, 0);
    EXPECT_EQ(button->place.index, kNoIndex); // no Draw_Index before version 515
    auto story = reinterpret_cast<List_Handle>(button->story);
    // The old steps end up three levels deep, in a cursor over a list with one Story_List, which
    // in turn holds the steps unchanged.
    ASSERT_EQ(list_cursor_count(story), 1);
    auto *list = rec<Story_List>(static_cast<Handle>(list_cursor_nth(story, 0)));
    EXPECT_EQ(list->step_count, 1);
    EXPECT_EQ(rec<Story_Entity>(list->steps)->value_12, 9);
    EXPECT_EQ(rec<Story_Entity>(list->steps)->value_14, 4);
    delete trip; // frees the story made from the old steps with what was read
}

TEST_F(DiagramStreams, OldButtonPlacementIsConverted)
{
    // code at 66, values at 62 and 64 -> new values at 66 and 80 (frame 100 wide, 40 high)
    struct Case {
        // The expected numbers fit the frame of 100 by 40. Code 1 gives 5 - 40 = -35, code 2 gives
        // 40 + 8 = 48, code 4 gives 100 + 8 = 108, and code 9, which is none of the four, gives
        // 100 + 15 = 115.
        SInt16 code, v62, v64, new66, new80;
    } cases[] = {{1, 5, 0, 0, -35}, {2, 0, 0, 0, 48}, {3, 0, 7, -22, 0}, {4, 0, 0, 108, 0}, {9, 0, 0, 115, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        Arena a;
        std::memset(g_button, 0, sizeof g_button);
        g_button[1] = 1; // the word at 0: a button with a command
        // Each value is cast to unsigned before the shift, so that the high byte comes out the
        // same for a negative number.
        g_button[62] = UInt8(UInt16(c.v62) >> 8), g_button[63] = UInt8(c.v62);
        g_button[64] = UInt8(UInt16(c.v64) >> 8), g_button[65] = UInt8(c.v64);
        g_button[66] = UInt8(UInt16(c.code) >> 8), g_button[67] = UInt8(c.code);
        // The global may still hold 513 from another test. Any other value keeps the story out of
        // the stream, as a version-256 button has none.
        g_story_version = 256;
        // A button object of version 513 holding a version-256 button record; its frame (field
        // 25, bytes 51 to 58 of the fields) is top 0, left 0, bottom 40, right 100.
        set_fields('N', 0);
        // Each side of the frame is a big-endian word. Bottom takes the bytes 55 and 56 and right
        // takes 57 and 58, so setting the second of each is enough for 40 and 100.
        g_fields[56] = 40;  // bottom
        g_fields[58] = 100; // right
        // The handle is static because the lambda below cannot capture, and it is assigned
        // separately so that each case gets one from its own arena.
        static Handle s_dummy;
        s_dummy = a.keep(NewHandleClear(98));
        // The button is wrapped in a whole object because its placement is worked out from the
        // object's frame, which the button record by itself does not hold.
        auto writer = [](Stream s, void *) {
            for (int i = 0; i < 97; ++i)
                stream_write_u8(s, g_fields[i]);
            for (const Part &p : parts_with({}))
                stream_write_object(s, raw_write_proc, p.name, nullptr, kStoreHandle, false, p.version);
            stream_write_object(s, old_button_writer, "Button_Type", s_dummy, kStoreHandle, false, 256);
            // No reference array comes between the button and the drawing, since an object of kind
            // N has none of its own.
            stream_write_object(s, raw_write_proc, "Drawing_Model", nullptr, kStoreHandle, false, 512);
            stream_write_object(s, raw_write_proc, "Dependents", nullptr, kStoreHandle, false, 512);
        };
        Handle holder = a.keep(NewHandleClear(146));
        Round_Trip trip([&](Stream s) {
            stream_write_object(s, writer, "diagram_struct", holder, kStoreHandle, false, 513);
        });
        Object_Handle back = read_object(trip.reader);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(stream_error(trip.reader), 0) << stream_error_text(stream_error(trip.reader));
        auto *r = rec<Button_Type>((*back)->kind_record);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->position_66, c.new66);
        EXPECT_EQ(r->value_80, c.new80);
    }
}

// --- Stories ---

TEST_F(DiagramStreams, OldStoryStepNamesItsVariable)
{
    Arena a;
    static Handle s_steps;
    s_steps = a.keep(NewHandleClear(Size(sizeof(Story_Entity))));
    auto writer = [](Stream s, void *) {
        // The array starts with the number of its steps, and the steps follow as inline objects.
        stream_write_u32(s, 1);
        // A step of version 256: the inline Model_Index only, then no annotation.
        auto step = [](Stream t, void *) {
            Model_Index ref = make_ref(nullptr, 3);
            stream_write_object(t, write_model_index, "Model_Index", &ref, kStoreInline, false, kModelIndexVersion);
            stream_write_object(t, raw_write_proc, "Annotation_Info_Handle", nullptr, kStoreHandle, false, 256);
        };
        Story_Entity e{};
        stream_set_stored_size(s, 16);
        stream_write_object(s, step, "Story_Entity", &e, kStoreInline, false, 256);
    };
    Round_Trip trip([&](Stream s) {
        stream_write_object(s, writer, "Story_Entity_Handle", s_steps, kStoreHandle, false, 256);
    });
    Handle back = static_cast<Handle>(
        stream_read_object(trip.reader, read_story_entity_handle, "Story_Entity_Handle", nullptr, kStoreHandle, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stream_error(trip.reader), 0);
    auto *e = rec<Story_Entity>(back);
    // Neither word is in the old stream. The reader has to supply -1 and 0, and a plain cleared
    // record would fail the first of these checks.
    EXPECT_EQ(e->value_12, -1);
    EXPECT_EQ(e->value_14, 0);
    EXPECT_REF_EQ(e->place, make_ref(nullptr, 3));
    EXPECT_EQ(e->annotation, nullptr);
}

// The note has a text as well as a sound, yet it is dropped as a whole when the sound is missing.
// The step itself stays, and the document is marked as changed because it no longer matches the
// file.
TEST_F(DiagramStreams, StepWhoseSoundIsMissingLosesItsAnnotation)
{
    Arena a;
    Handle steps = a.keep(NewHandleClear(Size(sizeof(Story_Entity))));
    Annotation_Info *note;
    Handle annotation = a.record<Annotation_Info>(&note);
    note->kind = kAnnotationSound;
    note->text = a.text("listen");
    // This path lies outside /media/, so the lookup set in SetUp does not find it.
    note->media = media(a, "/elsewhere/gone.wav");
    rec<Story_Entity>(steps)->annotation = annotation;
    Round_Trip trip([&](Stream s) {
        // The array writer learns the number of steps from the user value, so this line must come
        // before the write.
        stream_set_user_value(s, 1);
        stream_write_object(s, write_story_entity_handle, "Story_Entity_Handle", steps, kStoreHandle, false, 256);
    });
    Handle back = static_cast<Handle>(
        stream_read_object(trip.reader, read_story_entity_handle, "Story_Entity_Handle", nullptr, kStoreHandle, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(rec<Story_Entity>(back)->annotation, nullptr);
    EXPECT_GE(document_change_marks(), 1);
}

// --- Media attachments ---

namespace {

// A Sound_Tab of version 257 as an older writer stored it, with the path given.
Handle read_sound_with_path(Round_Trip *&trip, Arena &a, const std::string &path, const char *short_name)
{
    static std::string s_path;
    static const char *s_short;
    // The arguments are copied into statics because the writer is a plain function pointer and
    // cannot capture them. They are overwritten at the next call, which is fine as the writing is
    // done before the function returns.
    s_path = path;
    s_short = short_name;
    Handle dummy = a.keep(NewHandleClear(278));
    auto writer = [](Stream s, void *) {
        // The file spec carries just the short name, so the full path that the test expects can
        // come only from the Pathname part at the end.
        File_Location loc{};
        set_name(loc.name, s_short);
        stream_write_u32(s, 0);
        write_file_spec(s, &loc);
        double value = 0;
        stream_write_big_endian(s, &value, 8);
        stream_write_u32(s, 0);
        stream_write_object(s, raw_write_proc, "AliasRecord", nullptr, kStoreHandle, false, 256);
        stream_write_object(s, c_string_write_proc, "Pathname", const_cast<char *>(s_path.c_str()), kStoreInline,
                            false, 256);
    };
    trip = new Round_Trip([&](Stream s) { stream_write_object(s, writer, "Sound_Tab", dummy, kStoreHandle, false, 257); });
    return static_cast<Handle>(stream_read_object(trip->reader, read_sound_tab, "Sound_Tab", nullptr, kStoreHandle, false));
}

} // namespace

TEST_F(DiagramStreams, SoundPathsAreMappedAndGetAnExtension)
{
    // The dot in dir.x belongs to a folder and must not be taken for an extension, so that path
    // still gets its .wav. Backslashes and colons are both turned into slashes. The first of the
    // long names has 7 + 245 = 252 characters and would need 256 with the extension.
    struct Case {
        std::string stored;
        std::string read;
    } cases[] = {
        {"/media/bell", "/media/bell.wav"},
        {"/media/bell.aif", "/media/bell.aif"},
        {"\\media\\dir.x\\bell", "/media/dir.x/bell.wav"},
        {":media:chime", "/media/chime.wav"},
        {"/media/" + std::string(245, 'n'), ""},  // no room for ".wav": names no file
        {"/media/" + std::string(300, 'n'), ""},  // longer than a name can be
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.substr(0, 20));
        Arena a;
        Round_Trip *trip = nullptr;
        Handle tab = read_sound_with_path(trip, a, c.stored, "bell");
        // Even a path that cannot be used leaves a tab behind, with an empty name and no stream
        // error. Dropping tabs without a file is tested separately through read_media_object.
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(stream_error(trip->reader), 0);
        EXPECT_EQ(name_of(rec<Media_Tab>(tab)->location.name), c.read);
        delete trip;
    }
}

TEST_F(DiagramStreams, DefaultLookupTakesOnlyRegularFiles)
{
    // A null lookup selects the built-in one, which looks at the disk, in place of the one from
    // SetUp.
    interface_stream_services().lookup_media = nullptr;
    File_Location loc = temp_location("sound");
    std::string path = location_string(loc) + ".wav";
    // An empty file is enough, as the lookup is concerned with what the path names and not with
    // its contents.
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct Case {
        // The kept case is a real file. The others name a device or nothing at all, and a device
        // must not be opened as a sound even though its path exists.
        std::string path;
        bool kept;
    } cases[] = {{path, true}, {"/dev/null.wav", false}, {"/dev/zero", false}, {path + ".missing.wav", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        Arena a;
        Handle tab = media(a, "x");
        set_name(rec<Media_Tab>(tab)->location.name, c.path.c_str());
        // The marks add up over the cases, so each case compares with the count before it. A
        // dropped tab adds exactly one and a kept tab none.
        long marks = document_change_marks();
        Round_Trip trip([&](Stream s) { write_media_object(s, tab, kMediaSound); });
        Handle back = read_media_object(trip.reader, kMediaSound);
        EXPECT_EQ(back != nullptr, c.kept);
        EXPECT_EQ(document_change_marks() - marks, c.kept ? 0 : 1);
    }
    std::remove(path.c_str());
}

TEST_F(DiagramStreams, PictureNamingAFileDropsItsEmbeddedDataAndAnEmptyOneIsDropped)
{
    Arena a;
    Handle named = embedded_picture(a);
    // The tab now has both a file name and embedded data. The name lies under /media/ and is
    // found, so it wins and the data is not brought back.
    set_name(rec<Media_Tab>(named)->location.name, "/media/p.pict");
    Handle empty = a.record<Media_Tab>();
    Round_Trip trip([&](Stream s) {
        write_media_object(s, named, kMediaPicture);
        write_media_object(s, empty, kMediaPicture);
    });
    // The two pictures are read in the order they were written. The second result is right only if
    // the first read took exactly its own bytes.
    Handle back = read_media_object(trip.reader, kMediaPicture);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(rec<Media_Tab>(back)->data, nullptr);
    EXPECT_EQ(read_media_object(trip.reader, kMediaPicture), nullptr);
    EXPECT_EQ(stream_error(trip.reader), 0);
    EXPECT_EQ(document_change_marks(), 1);
}

TEST_F(DiagramStreams, EmbeddedPictureHeadIsBigEndianInTheStream)
{
    Arena a;
    Handle tab = embedded_picture(a);
    // The writer gets the tab with its picture in machine order. The five words of size and frame
    // are turned round in the stream and the opcode word is left as it is.
    std::vector<UInt8> bytes = written_bytes([&](Stream s) { write_media_object(s, tab, kMediaPicture); });
    // size 12, frame 1, 2, 30, 40, then the opcode word as it stands in memory.
    std::vector<UInt8> pict = {0, 12, 0, 1, 0, 2, 0, 30, 0, 40, 0x01, 0x11};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), pict.begin(), pict.end()), bytes.end());
}

TEST_F(DiagramStreams, DamagedMovieCountIsRefused)
{
    Arena a;
    Handle movies = movie_attachment(a);
    Round_Trip trip([&](Stream s) {
        // The announced size is that of a head of 56 bytes and two entries of 278, which makes
        // 612.
        stream_set_stored_size(s, 56 + 2 * 278);
        stream_write_object(s, write_movie_attach, "movie_attach", movies, kStoreHandle, false, 256);
    });
    // The count word at +30 of the head: make it claim 30000 entries.
    std::vector<UInt8> head = {0x02, 0xBD}; // value_0 = 701
    auto at = std::search(trip.bytes.begin(), trip.bytes.end(), head.begin(), head.end());
    ASSERT_NE(at, trip.bytes.end());
    // The bytes of the trip leave out the stream's own header while its memory block includes it,
    // so the header length is added before the block is patched. The patch must come before the
    // read below.
    size_t count_at = kStreamHeaderLength + size_t(at - trip.bytes.begin()) + 30;
    (*trip.mem)[count_at] = char(0x75);
    (*trip.mem)[count_at + 1] = char(0x30);
    Handle back = static_cast<Handle>(
        stream_read_object(trip.reader, read_movie_attach, "movie_attach", nullptr, kStoreHandle, false));
    // The count 0x7530 is 30000, which at 278 bytes an entry would need more than 8 million bytes
    // from an object of 612. The reader must refuse it before it allocates or reads entries by
    // that count.
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(stream_error(trip.reader), kStreamUnknownObject);
}

// --- Posters ---

TEST_F(DiagramStreams, PosterReadsBackWithItsTabsAtTheFirstIndex)
{
    Arena a;
    // The poster is written with its cursor at 2 and has an empty second collection, so the trip
    // covers a moved cursor and an empty list along with the two kinds of tab.
    Handle poster = poster_with_tabs(a);
    Round_Trip trip([&](Stream s) { write_poster_object(s, poster); });
    Handle back = read_poster_object(trip.reader);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stream_error(trip.reader), 0) << stream_error_text(stream_error(trip.reader));
    expect_poster_with_tabs(back);
}

// Skipping has to do three things: give no poster, raise no error, and leave the stream exactly
// behind the object, so that whatever follows can still be read.
TEST_F(DiagramStreams, OlderPosterIsSkippedWithoutAnError)
{
    Arena a;
    Handle poster = a.record<Poster_Info>();
    auto old_writer = [](Stream s, void *) {
        UInt8 bytes[24] = {1, 2, 3};
        stream_write_bytes(s, bytes, 24);
    };
    Round_Trip trip([&](Stream s) {
        stream_write_object(s, old_writer, "Poster_Info", poster, kStoreHandle, false, 256);
        // The marker after the object is what proves the position: it reads back as 0xCAFE only if
        // the 24 bytes were passed over completely.
        stream_write_u32(s, 0xCAFE);
    });
    EXPECT_EQ(read_poster_object(trip.reader), nullptr);
    EXPECT_EQ(stream_error(trip.reader), 0);
    // The status is what tells a skipped poster from one that was stored as null, since both give
    // a null result without an error.
    EXPECT_EQ(stream_status(trip.reader), kStatusSkipped);
    EXPECT_EQ(stream_read_u32(trip.reader), 0xCAFEu);
}

// --- Start-up show ---

TEST_F(DiagramStreams, StartupResetsItsShowAndKeepsAnEmbeddedPicturePage)
{
    Arena a;
    Handle show = startup_show(a);
    Round_Trip trip([&](Stream st) {
        stream_set_stored_size(st, kStartupImageSize);
        stream_write_object(st, write_startup, "Startup", show, kStoreHandle, false, kStartupVersion);
    });
    // Of the 32-bit count only its low half is byte-swapped: 23 45 then 01 00 as stored.
    std::vector<UInt8> count = {0x23, 0x45, 0x01, 0x00};
    // The number 0x12345 lies in little-endian memory as 45 23 01 00. Turning round the first two
    // bytes gives 23 45 01 00, and a full swap of all four would give 00 01 23 45.
    EXPECT_NE(std::search(trip.bytes.begin(), trip.bytes.end(), count.begin(), count.end()), trip.bytes.end());
    Handle back = static_cast<Handle>(stream_read_object(trip.reader, read_startup, "Startup", nullptr, kStoreHandle, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stream_error(trip.reader), 0);
    expect_startup_show(back);
    // One mark for the one movie that was dropped; resetting the state and the counts of the show
    // does not count as a change.
    EXPECT_EQ(document_change_marks(), 1);
}

// --- Hostile counts ---

TEST_F(DiagramStreams, CountsBeyondTheStreamAreRefused)
{
    // The three readers each begin with a 32-bit count and size a block by it, so all must check
    // that count against what the stream can hold.
    struct Case {
        const char *name;
        Stream_Read_Proc read;
    } cases[] = {{"lid_info_array", read_lid_info_array},
                 {"slider_type_array", read_slider_type_array},
                 {"Story_Entity_Handle", read_story_entity_handle}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        // The name is kept in a static because the write call inside the round trip and its
        // procedure share this pattern with the other tests; it is set anew for each case.
        static const char *s_name;
        s_name = c.name;
        Handle dummy = a.keep(NewHandleClear(8));
        // The object consists of nothing but its count, 2147483632. Multiplied by the size of an
        // entry this would overflow a 32-bit number, so the check has to come before the
        // multiplication is relied on.
        auto writer = [](Stream s, void *) { stream_write_u32(s, 0x7FFFFFF0); };
        Round_Trip trip([&](Stream s) { stream_write_object(s, writer, s_name, dummy, kStoreHandle, false, 256); });
        Handle back = static_cast<Handle>(stream_read_object(trip.reader, c.read, c.name, nullptr, kStoreHandle, false));
        EXPECT_EQ(back, nullptr);
        EXPECT_EQ(stream_error(trip.reader), kStreamUnknownObject);
    }
}

// --- Damaged objects ---

TEST_F(DiagramStreams, CutOrDamagedObjectsAreReadSafely)
{
    // The five kinds cover the records with the most nested parts: a button with its story, pages
    // with sliders, point arrays, a member list and a flow with points in its text slot.
    for (UInt8 kind : {'N', 'L', 'G', 'A', 'f'}) {
        SCOPED_TRACE(std::string(1, char(kind)));
        Arena a;
        Object_Handle original = object_of(a, kind);
        std::vector<UInt8> bytes = written_bytes([&](Stream s) { write_object(s, original); });
        // The result is not looked at, since many damaged bytes still give a readable object. The
        // test is that reading and freeing end without a crash, and tools that watch memory can
        // see more.
        auto read_from = [&](const std::vector<UInt8> &body) {
            // The written bytes come without the stream header, so a whole default one is put in
            // front; the damage is thus confined to the object.
            std::vector<UInt8> all = default_header_bytes();
            all.insert(all.end(), body.begin(), body.end());
            Handle mem = handle_with(all);
            Stream r = open_handle_stream(&mem, nullptr, false, nullptr);
            read_object(r);
            // Frees everything the reader had made up to the point where it stopped, including
            // parts of an object that was refused. It needs the open stream, so it comes before
            // the close, and the memory under the stream goes last.
            stream_for_each_read_object(r, free_read_object, nullptr);
            close_stream(r);
            DisposeHandle(mem);
        };
        // The lengths are 0, 7, 14 and so on, so the cuts fall inside fields, names and counts as
        // well as between them, and the empty object is included.
        for (size_t cut = 0; cut < bytes.size(); cut += 7)
            read_from(std::vector<UInt8>(bytes.begin(), bytes.begin() + long(cut)));
        // One byte at a time is set to 0xFF, every third one, always on a new copy so that damages
        // do not add up. In the high byte of a word this makes a count or length negative or very
        // large.
        for (size_t at = 0; at < bytes.size(); at += 3) {
            std::vector<UInt8> damaged = bytes;
            damaged[at] = 0xFF;
            read_from(damaged);
        }
    }
}

TEST_F(DiagramStreams, ButtonMediaIsAPictureWhenItShowsInformationOfThePictureKind)
{
    // actions (+0), options (+10), information kind (+82): an information picture, a navigation
    // that shows a picture after, the same without the option, a movie kind, and the object's own
    // flag word, which must not decide.
    struct Case {
        // In the last case the actions word is 0x2 and the object's flag word is 0x8. A reader
        // that took the 0x8 from the object instead of the button would expect a picture and fail.
        SInt16 actions, options, info_kind, object_flags;
        bool picture;
    } cases[] = {{0x8, 0, 1, 0, true},     {0x1, 0x1000, 1, 0, true}, {0x1, 0, 1, 0, false},
                 {0x8, 0, 2, 0, false},    {0x2, 0, 1, 0x8, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.actions * 1000 + c.info_kind * 10 + c.object_flags);
        Arena a;
        Object_Handle object = object_of(a, 'N');
        (*object)->flag_word = c.object_flags;
        auto *b = rec<Button_Type>((*object)->kind_record);
        b->value_0 = c.actions;
        b->value_10 = c.options;
        b->value_82 = c.info_kind;
        // The media is built to suit the expected kind. The writer and the reader choose the kind
        // from the button's words, so if one of them chose differently the tab would not come back
        // as it was.
        Handle media = c.picture ? embedded_picture(a) : media_of_movie(a);
        // The button is looked up again through its handles, as the new media was allocated after
        // the pointer above was taken.
        rec<Button_Type>((*object)->kind_record)->media = media;
        Round_Trip trip([&](Stream s) { write_object(s, object); });
        Object_Handle back = read_object(trip.reader);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(stream_error(trip.reader), 0) << stream_error_text(stream_error(trip.reader));
        auto *m = rec<Media_Tab>(rec<Button_Type>((*back)->kind_record)->media);
        ASSERT_NE(m, nullptr);
        if (c.picture) {
            EXPECT_NE(m->data, nullptr); // the embedded picture came back
        } else {
            EXPECT_EQ(name_of(m->location.name), "/media/button.mov");
        }
    }
}
