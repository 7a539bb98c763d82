/*
 * Stores document records in memory and reads them back, checking byte order, field offsets, short
 * bodies of older versions, replaced defaults and the sizes kept in object headers. A single
 * record goes through written, which gives its bytes, and then read_back, which uses them up and
 * gives a new record; old_record_bytes feeds the same readers a body built by hand. The layout
 * tests look for a known pattern first, because the object's tag stands before the body. The last
 * test writes several records to one stream and reads them in the same order with its own
 * procedures, which gather sizes in g_sizes.
 */
#include "document_fixture.h"

#include "store/document/model_streams.h"
#include "store/document/prefs_streams.h"
#include "store/interface/interface_records.h"
#include "store/interface/pad_records.h"
#include "store/model/sense_setup.h"

namespace {

// Writes one object through a measuring pass and a memory pass and answers the bytes.
Handle written(Stream_Write_Proc write, const char *type, void *object, SInt32 version)
{
    Handle bytes = NewHandle(0);
    // This pass only measures. The memory stream is opened with the counting stream as its last
    // argument, so both passes have to write the same object with the same type and version.
    Stream counting = open_counting_stream(nullptr);
    stream_write_object(counting, write, type, object, kStoreHandle, false, version);
    Stream w = open_handle_stream(&bytes, nullptr, true, counting);
    stream_write_object(w, write, type, object, kStoreHandle, false, version);
    EXPECT_EQ(stream_error(w), 0);
    // The writing stream was given the counting one, so it is closed first.
    close_stream(w);
    close_stream(counting);
    return bytes;
}

// Takes over bytes and disposes of them, so the caller can read them only once and must not touch
// them afterwards. The record returned belongs to the caller.
Handle read_back(Handle bytes, Stream_Read_Proc read, const char *type)
{
    Stream r = open_handle_stream(&bytes, nullptr, false, nullptr);
    auto h = static_cast<Handle>(stream_read_object(r, read, type, nullptr, kStoreHandle, false));
    EXPECT_EQ(stream_error(r), 0) << stream_error_text(stream_error(r));
    close_stream(r);
    DisposeHandle(bytes);
    return h;
}

// The bytes of a record as an older writer stored them.
Handle old_record_bytes(const char *type, SInt32 version, const std::string &body)
{
    // The write procedure is a plain function pointer, so its lambda cannot capture the body and
    // reaches it through this static. It is assigned separately because a static initialiser would
    // run only on the first call.
    static std::string data;
    data = body;
    // Stands in as the object being written and has the size of the body; the lambda ignores it
    // and writes from data.
    Handle h = NewHandle(Size(body.size()));
    std::memcpy(*h, body.data(), body.size());
    Handle bytes = written([](Stream s, void *) { stream_write_bytes(s, data.data(), Size(data.size())); }, type, h,
                           version);
    DisposeHandle(h);
    return bytes;
}

TEST_F(DocumentTest, PlayPrefsStoredBigEndianAtTheirOffsets)
{
    Built_Document d = build();
    Handle prefs = (*d.play)->prefs;
    Handle bytes = written(write_play_prefs, "Play_Prefs", prefs, kPlayPrefsVersion);
    // The body follows the object's tag: find the report interval 0.25 as a big-endian double.
    std::string all(*bytes, size_t(GetHandleSize(bytes)));
    // 0.25 is 2 to the power -2, so the exponent field is 1023 - 2 = 1021, or 0x3FD, and the
    // double begins 3F D0. The length 8 is needed because the literal contains zero bytes, at the
    // first of which the string would otherwise end.
    size_t at = all.find(std::string("\x3F\xD0\0\0\0\0\0\0", 8));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(all.substr(at + 28, 4), std::string("\0\0\x10\x08", 4)); // flag word: bits 3 and 12
    EXPECT_EQ(all.substr(at + 32, 2), "\x80\x01");                     // option word
    EXPECT_EQ(UInt8(all[at + 38]), 1);                                // tool colour 0
    EXPECT_EQ(all.substr(at + 72, 2), "\xFF\xB8");                     // table default -72
    // read_back disposes of bytes; the checks above worked on the copy in all.
    Handle back = read_back(bytes, read_play_prefs, "Play_Prefs");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::memcmp(*back, *prefs, sizeof(Play_Prefs)), 0);
    DisposeHandle(back);
}

TEST_F(DocumentTest, ShortPlayPrefsReadWithTheMissingFieldsZero)
{
    // 40 bytes end just after the first two tool colours, at offsets 38 and 39, so the table
    // default at 72 and the later fields are not in the body.
    std::string body(40, '\0');
    body[0] = char(0x40); // report interval 2.0
    // The flag word takes offsets 28 to 31 with its highest byte first, so 0x08 in the last byte
    // reads as 8.
    body[31] = char(0x08); // flag bit 3
    Handle back = read_back(old_record_bytes("Play_Prefs", 256, body), read_play_prefs, "Play_Prefs");
    ASSERT_NE(back, nullptr);
    // The record has to have its full size although only 40 bytes were stored, or the checks below
    // would read past its end.
    ASSERT_GE(GetHandleSize(back), Size(sizeof(Play_Prefs)));
    const Play_Prefs *p = reinterpret_cast<Play_Prefs *>(*back);
    EXPECT_EQ(p->report_interval, 2.0);
    EXPECT_EQ(p->flag_word, 8u);
    EXPECT_EQ(p->table_default, 0);
    EXPECT_EQ(p->short_78, 0);
    EXPECT_EQ(p->graph_options, 0);
    DisposeHandle(back);
}

TEST_F(DocumentTest, BookPrefsOfVersion256HaveNothingFromOffset62)
{
    // Offsets 0 to 61 are present. Markers at 14 and 61 show that the body is read right up to its
    // last byte, bytes_30[31], since 30 + 31 = 61.
    std::string body(62, '\0');
    body[3] = 7;                  // word 0
    // The code is a 16-bit value at 12 and 13, so its low byte is the second one.
    body[13] = 4;                 // window-size code
    body[14] = 'a';
    body[61] = 'z';
    Handle back = read_back(old_record_bytes("Book_Prefs", 256, body), read_book_prefs, "Book_Prefs");
    ASSERT_NE(back, nullptr);
    const Book_Prefs *p = reinterpret_cast<Book_Prefs *>(*back);
    EXPECT_EQ(p->word_0, 7u);
    EXPECT_EQ(p->window_size_code, 4);
    EXPECT_EQ(p->bytes_14[0], 'a');
    EXPECT_EQ(p->bytes_30[31], 'z');
    EXPECT_EQ(p->word_62, 0);
    EXPECT_EQ(p->word_64, 0u);
    EXPECT_EQ(p->byte_100, 0);
    for (UInt8 b : p->bytes_134)
        EXPECT_EQ(b, 0);
    DisposeHandle(back);
}

TEST_F(DocumentTest, BookPrefsKeepOnlyTheSavedPartOfTheirReservedTails)
{
    Built_Document d = build();
    auto *bp = reinterpret_cast<Book_Prefs *>(*(*d.book)->prefs);
    bp->bytes_134[40] = 9; // beyond the 33 saved bytes
    // Together with the 134 that build puts at index 32, the 9 at index 40 stands on the other
    // side of the cut: the first has to come back and the second has to read as zero.
    Handle back = read_back(written(write_book_prefs, "Book_Prefs", (*d.book)->prefs, kBookPrefsVersion),
                            read_book_prefs, "Book_Prefs");
    ASSERT_NE(back, nullptr);
    const Book_Prefs *p = reinterpret_cast<Book_Prefs *>(*back);
    EXPECT_EQ(p->bytes_134[32], 134);
    EXPECT_EQ(p->bytes_134[40], 0);
    EXPECT_EQ(p->bytes_262[0], 62);
    EXPECT_EQ(p->word_62, -62);
    EXPECT_EQ(p->window_size_code, 5);
    DisposeHandle(back);
}

TEST_F(DocumentTest, FontMapHoldsEachFontOnce)
{
    Font_Map_Handle map = new_font_map();
    add_font_to_map(map, geneva);
    add_font_to_map(map, geneva);
    add_font_to_map(map, times);
    add_font_to_map(map, 999); // no such font: no name, no entry
    // Four calls give two entries, in the order in which the fonts were first added.
    ASSERT_EQ(font_map_count(map), 2);
    EXPECT_EQ(font_map_entry(map, 0)->saved_font, geneva);
    EXPECT_EQ(font_map_entry(map, 1)->saved_font, times);
    EXPECT_NE(title_of(font_map_entry(map, 0)->name), "");

    // Collected from the current Model's button, sector and text objects and the name fonts.
    Font_Map_Handle collected = new_font_map();
    // Three kinds carry times and 's' carries courier, and both name fonts are times as well. The
    // single entry expected below therefore shows two things at once: repeats are merged, and the
    // font of 's' is passed over.
    for (UInt8 kind : {UInt8('t'), UInt8('N'), UInt8('g'), UInt8('s')}) {
        Object_Handle o = new_object_record(kind);
        (*o)->font = kind == 's' ? courier : times; // a stock's font is not collected
        add_drawing_object(layer(), o);
    }
    (*drawing_specs(layer()))->name_font = times;
    (*drawing_specs(process_layer_drawing(model)))->name_font = times;
    collect_font_map(collected);
    ASSERT_EQ(font_map_count(collected), 1);
    EXPECT_EQ(font_map_entry(collected, 0)->saved_font, times);
    dispose_font_map(collected);
    dispose_font_map(map);
}

TEST_F(DocumentTest, FontMapRenumbersOnlyTheFontsItSaved)
{
    Font_Map_Handle map = new_font_map();
    add_font_to_map(map, geneva);
    add_font_to_map(map, times);
    // As read from another machine: Geneva was saved as 300, and a font not installed here as 301.
    font_map_entry(map, 0)->saved_font = 300;
    // 12 characters are copied into 16 cleared bytes, so the zeros that remain end the name.
    Handle missing = NewHandleClear(16);
    std::memcpy(*missing, "Nowhere Sans", 12);
    // The old name is freed before its slot is overwritten, since the handle would be lost
    // afterwards.
    DisposeHandle(font_map_entry(map, 1)->name);
    font_map_entry(map, 1)->name = missing;
    font_map_entry(map, 1)->saved_font = 301;
    // Matching goes by name: entry 0 still has Geneva's name, so 300 becomes geneva, while a name
    // that is not found keeps its saved number, 301.
    match_font_map(map);
    EXPECT_EQ(font_map_entry(map, 0)->current_font, geneva);
    EXPECT_EQ(font_map_entry(map, 1)->current_font, 301);

    // One font for each case: saved and matched, saved but not installed, and not in the map at
    // all. Only the first may change.
    SInt16 fonts[] = {300, 301, 5};
    std::vector<Object_Handle> objects;
    for (SInt16 f : fonts) {
        Object_Handle o = new_object_record('t');
        (*o)->font = f;
        add_drawing_object(layer(), o);
        objects.push_back(o);
    }
    (*drawing_specs(layer()))->name_font = 300;
    apply_font_map(map);
    EXPECT_EQ((*objects[0])->font, geneva);
    EXPECT_EQ((*objects[1])->font, 301);
    EXPECT_EQ((*objects[2])->font, 5);
    EXPECT_EQ((*drawing_specs(layer()))->name_font, geneva);
    dispose_font_map(map);

    // A null map is answered with a new empty one, which the caller has to dispose of.
    Font_Map_Handle empty = match_font_map(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(font_map_count(empty), 0);
    dispose_font_map(empty);
}

TEST_F(DocumentTest, FontMapRoundTrip)
{
    Font_Map_Handle map = new_font_map();
    add_font_to_map(map, geneva);
    add_font_to_map(map, courier);
    // Set apart from the saved font so that the two fields cannot be mistaken for each other.
    // Reading alone must keep 77, as no matching is done here.
    font_map_entry(map, 1)->current_font = 77;
    auto back = reinterpret_cast<Font_Map_Handle>(
        read_back(written(write_font_map, "Font_Map", map, kFontMapVersion), read_font_map, "Font_Map"));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(font_map_count(back), 2);
    EXPECT_EQ(font_map_entry(back, 1)->current_font, 77);
    EXPECT_EQ(font_map_entry(back, 1)->saved_font, courier);
    EXPECT_EQ(title_of(font_map_entry(back, 1)->name), title_of(font_map_entry(map, 1)->name));
    dispose_font_map(back);
    dispose_font_map(map);
}

TEST_F(DocumentTest, PrintRecordIntegersAreBigEndianAndComeBackInHostOrder)
{
    Print_Setup_Handle setup = new_print_setup();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ((*setup)->valid, 1);
    UInt8 *rec = reinterpret_cast<UInt8 *>(*(*setup)->print_record);
    // Each byte holds its own offset, so a swapped pair can be told from its values alone.
    for (Size i = 0; i < kTPrintSize; ++i)
        rec[i] = UInt8(i);
    Handle bytes = written(write_print_setup, "Print_Setup", setup, kPrintSetupVersion);
    std::string all(*bytes, size_t(GetHandleSize(bytes)));
    // A 16-bit field (offset 0) swapped, the bytes 30..31 (not a listed field) as they stand, the
    // 32-bit field at 70 as stored.
    std::string image;
    for (int i = 0; i < 120; ++i)
        image += char(i);
    // Bytes 0 to 3 hold two 16-bit fields, and on a little-endian host they are stored as 01 00 03
    // 02. The length is given because of the zero byte inside.
    size_t at = all.find(std::string("\x01\x00\x03\x02", 4));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(all.substr(at + 30, 2), image.substr(30, 2));
    EXPECT_EQ(all.substr(at + 70, 4), image.substr(70, 4));
    // A 16-bit field further on: offsets 82 and 83 hold 0x52 and 0x53 and are stored the other way
    // round.
    EXPECT_EQ(all.substr(at + 82, 2), "\x53\x52");
    auto back = reinterpret_cast<Print_Setup_Handle>(read_back(bytes, read_print_setup, "Print_Setup"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ((*back)->valid, 1);
    ASSERT_NE((*back)->print_record, nullptr);
    // Reading undoes the swaps, so the whole record matches the one in memory again.
    EXPECT_EQ(std::memcmp(*(*back)->print_record, *(*setup)->print_record, kTPrintSize), 0);
    dispose_print_setup(back);
    dispose_print_setup(setup);
}

TEST_F(DocumentTest, InvalidPrintRecordIsReplacedByADefault)
{
    // Static because the service is a plain function pointer and its lambda cannot capture a
    // local. It is zeroed separately, as a static keeps its count if the test is run again in the
    // same process.
    static int defaults;
    defaults = 0;
    print_driver_services().print_default = [](Handle record) {
        ++defaults;
        (*record)[0] = 9;
        return OSErr(noErr);
    };
    Built_Document d = build();
    auto print = reinterpret_cast<Print_Setup_Handle>((*d.play)->print_setup);
    (*print)->valid = 0;
    // The service is already installed when build makes the Play's print setup, so its calls are
    // dropped from the count here. From now on only the round trip is counted.
    defaults = 0;
    Book_Handle back = round_trip(d.book);
    ASSERT_NE(back, nullptr);
    auto play = reinterpret_cast<Book_Handle>(list_cursor_nth((*back)->list, 0));
    auto read_print = reinterpret_cast<Print_Setup_Handle>((*play)->print_setup);
    EXPECT_EQ((*read_print)->valid, 1);
    // build stores 0 at this offset (0 * 7), so a 9 can only come from the default service.
    EXPECT_EQ((**(*read_print)->print_record), 9);
    EXPECT_EQ(defaults, 1);
}

TEST_F(DocumentTest, PrinterDriverErrorsAreShownAndLeaveTheRecordInvalid)
{
    struct Case { OSErr default_err, validate_err; const char *text; };
    // Each case lets one of the two driver calls fail and the other succeed, so the alert has to
    // name the right call.
    for (Case c : {Case{-27, noErr, "Error in PrintDefault (-27)"}, Case{noErr, -4101, "Error in PrValidate (-4101)"}}) {
        // Statics again, for lambdas that cannot capture. They are assigned on every turn, since
        // an initialiser would run only once.
        static OSErr de, ve;
        de = c.default_err;
        ve = c.validate_err;
        print_driver_services().print_default = [](Handle) { return de; };
        print_driver_services().validate = [](Handle) { return ve; };
        // Without this the alert of the first case would also satisfy the check in the second.
        shell.alerts.clear();
        Print_Setup_Handle setup = new_print_setup();
        // A driver error does not stop the record from being made: the caller still gets a setup,
        // only marked as not valid, and has to dispose of it.
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ((*setup)->valid, 0);
        EXPECT_TRUE(shell.alerted(741));
        EXPECT_EQ(shell.last_text(), c.text);
        dispose_print_setup(setup);
    }
}

TEST_F(DocumentTest, SectorSpecsKeepTheirSet)
{
    Sector_Specs_Handle specs = new_sector_specs();
    (*specs)->sector_run_on = 1;
    (*specs)->byte_5 = 0x5A;
    bitset_set(3, reinterpret_cast<SET *>((*specs)->sector_set));
    bitset_set(250, reinterpret_cast<SET *>((*specs)->sector_set));
    auto back = reinterpret_cast<Sector_Specs_Handle>(
        read_back(written(write_sector_specs, "Sector_Specs", specs, kSectorSpecsVersion), read_sector_specs,
                  "Sector_Specs"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(sector_run_on(back));
    EXPECT_EQ((*back)->byte_5, 0x5A);
    const SET *set = reinterpret_cast<const SET *>((*back)->sector_set);
    EXPECT_TRUE(bitset_test(3, set));
    EXPECT_TRUE(bitset_test(250, set));
    // Bit 4 is next to a set bit, so a set that was shifted or filled would show here.
    EXPECT_FALSE(bitset_test(4, set));
    dispose_sector_specs(back);
    dispose_sector_specs(specs);
}

} // namespace

namespace {

// The sizes that the object headers record, as read procedures see them (stream_object_size).
std::vector<std::pair<std::string, Size>> g_sizes;

void note(Stream s, const char *type) { g_sizes.emplace_back(type, stream_object_size(s)); }
// Moves past the fixed fields of a record, so that the stream stands at the first object nested in
// it.
void skip(Stream s, Size count)
{
    std::vector<UInt8> bytes{};
    bytes.resize(size_t(count));
    stream_read_bytes(s, bytes.data(), count);
}
// Reads the next object of `type` only to note its recorded size (the stream skips its body).
void probe(Stream s, const char *type, SInt32 storage = kStoreHandle)
{
    // What is read is freed with the rest, through the stream's record of it.
    stream_read_object(s, [](Stream st, void *, SInt32) { note(st, "body"); }, type, nullptr, storage, false);
    // The lambda cannot capture type, so it notes the size under the name "body", which is
    // replaced here. If the read procedure did not run, the last entry already has its real name
    // and is left alone.
    if (!g_sizes.empty() && g_sizes.back().first == "body")
        g_sizes.back().first = type;
}

// Answers the first entry of that name, or -1 if there is none, which cannot pass for a real size.
// A type noted more than once has to be collected from g_sizes directly.
Size size_of(const char *type)
{
    for (const auto &[name, size] : g_sizes)
        if (name == type)
            return size;
    return -1;
}

TEST_F(DocumentTest, HeadersRecordTheStoredSizesOfStartupPadListAndSenseSetup)
{
    Built_Document d = build();
    (*d.book)->startup = NewHandleClear(Size(sizeof(Startup)));
    (*d.act1)->pad_list = NewHandleClear(Size(sizeof(Pad_List)));
    (*(*d.act1)->script)->sense_setup = Handle(new_sense_setup());
    // A list that the Model already has is kept, as overwriting the slot would lose its handle.
    if (!(*d.model)->pads)
        (*d.model)->pads = NewHandleClear(Size(sizeof(Pad_List)));
    ASSERT_NE((*d.book)->startup, nullptr);
    ASSERT_NE((*d.act1)->pad_list, nullptr);
    ASSERT_NE((*(*d.act1)->script)->sense_setup, nullptr);
    ASSERT_NE((*d.model)->pads, nullptr);
    Handle mem = NewHandle(0);
    Stream w = open_handle_stream(&mem, nullptr, true, nullptr);
    stream_set_caller_flag(w, true); // no owners
    stream_set_user_value(w, 1);     // the Model writes no Manuscript
    // Inner records first: a record written inside an earlier one is only referred to.
    stream_write_object(w, write_model, "Model", d.model, kStoreHandle, false, kModelVersion);
    // The Script comes before its Act so that its Sense_Setup is stored in full here; inside the
    // Act the Script is then only a reference.
    stream_write_object(w, write_script, "Script", (*d.act1)->script, kStoreHandle, false, kScriptVersion);
    stream_write_object(w, write_act, "Act", d.act1, kStoreHandle, false, kActVersion);
    stream_write_object(w, write_book, "Book", d.book, kStoreHandle, false, kBookVersion);
    ASSERT_EQ(stream_error(w), 0) << stream_error_text(stream_error(w));
    close_stream(w);
    release_window_records();

    // Global, because the read procedures below cannot capture. It is cleared so that a repeated
    // run does not find old sizes.
    g_sizes.clear();
    Stream r = open_handle_stream(&mem, nullptr, false, nullptr);
    // The probes have to follow the order in which the writer stores the nested objects. Leaving
    // one out would put each later probe on the wrong object.
    stream_read_object(r, [](Stream s, void *, SInt32) {
        skip(s, kModelStoredSize);
        probe(s, "Manuscript");
        probe(s, "Subscript_Set_List");
        probe(s, "Simulation_Model");
        probe(s, "Drawing_Model");
        probe(s, "Drawing_Model");
        probe(s, "Pad_List");
    }, "Model", nullptr, kStoreHandle, false);
    // Records are read in the order in which they were written: Model, Script, Act, Book.
    stream_read_object(r, [](Stream s, void *, SInt32) {
        skip(s, kScriptStoredSize);
        probe(s, "Act");
        probe(s, "Run_Specs");
        probe(s, "Sector_Specs");
        probe(s, "Sense_Setup");
    }, "Script", nullptr, kStoreHandle, false);
    stream_read_object(r, [](Stream s, void *, SInt32) {
        skip(s, kActStoredSize);
        probe(s, "Play");
        probe(s, "C_String");
        for (int i = 0; i < 4; ++i)
            probe(s, "List");
        probe(s, "Script");
        // This one is stored as a pointer block rather than a handle, which is why probe takes a
        // storage argument.
        probe(s, "LIST", kStorePointer);
        probe(s, "Pad_List");
    }, "Act", nullptr, kStoreHandle, false);
    stream_read_object(r, [](Stream s, void *, SInt32) {
        // Nothing after the Startup is probed, because its size is the last one wanted from the
        // Book.
        skip(s, kBookStoredSize);
        probe(s, "Book");
        probe(s, "C_String");
        probe(s, "Print_Setup");
        probe(s, "Startup");
    }, "Book", nullptr, kStoreHandle, false);
    EXPECT_EQ(stream_error(r), 0) << stream_error_text(stream_error(r));
    // The read procedures keep no links between records, so each block is freed on its own by its
    // kind of storage. This comes before the stream is closed, as the stream holds the list of
    // them.
    stream_for_each_read_object(r, [](void *o, SInt32 storage, void *) {
        if (storage == kStoreHandle)
            DisposeHandle(static_cast<Handle>(o));
        else
            DisposePtr(static_cast<Ptr>(o));
    }, nullptr);
    close_stream(r);
    DisposeHandle(mem);

    EXPECT_EQ(size_of("Startup"), 24);
    EXPECT_EQ(size_of("Sense_Setup"), 98);
    // The Act's Pad_List and the Model's.
    std::vector<Size> pad_lists;
    for (const auto &[name, size] : g_sizes)
        if (name == "Pad_List")
            pad_lists.push_back(size);
    // Comparing whole vectors checks the number of entries as well as the sizes: a Pad_List that
    // was never read would leave the vector too short.
    EXPECT_EQ(pad_lists, (std::vector<Size>{4, 4}));
}

} // namespace
