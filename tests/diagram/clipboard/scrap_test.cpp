// The diagram scrap record ('VK2S') and Edit Copy, Cut and Clear on the model layer: a small
// model copied to the clipboard is the golden block byte for byte (working handles aside) and
// reads back to the same block; blocks of every earlier version read with their defaults; a
// block whose counts or indices do not fit is refused whole; the copy's rules for clouds,
// connectors, containers and aliases; Cut that cannot build the record deletes nothing; Clear
// skips clouds and graph helpers.
#include "diagram/clipboard/copy_commands.h"
#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/containers/containers.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/clipboard/paste_placement.h"
#include "diagram/clipboard/scrap_record.h"
#include "diagram/clipboard/scrap_writer.h"
#include "diagram/frames/sectors.h"
#include "diagram/frames/sector_selection.h"
#include "diagram/editing/selection.h"
#include "diagram/clipboard/undo_delete.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/subscripts.h"
#include "tests/diagram/diagram_fixture.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<UInt8>;

// Copies one flavour off the scrap as plain bytes, so that tests can index and alter it without
// holding a Handle. The handle starts empty and GetScrap grows it to fit. An absent flavour and
// one of zero length both give an empty vector, so callers check the size before they index.
Bytes scrap_flavour(ResType type)
{
    Handle h = NewHandle(0);
    SInt32 offset = 0;
    Bytes out;
    if (GetScrap(h, type, &offset) > 0)
        out.assign(reinterpret_cast<UInt8 *>(*h), reinterpret_cast<UInt8 *>(*h) + GetHandleSize(h));
    DisposeHandle(h);
    return out;
}

// With a null handle GetScrap only reports the length, so nothing is copied. A negative result is
// an error such as a missing type. A flavour of zero length counts as present here, although
// scrap_flavour returns nothing for it.
bool has_flavour(ResType type)
{
    SInt32 offset = 0;
    return GetScrap(nullptr, type, &offset) >= 0;
}

// Writes the low byte first and keeps only the low 16 bits of the value: 1501 (0x05DD) becomes DD
// 05, and -1 becomes FF FF. The vector must already reach to at + 1, because nothing here grows
// it.
void put16(Bytes &b, size_t at, SInt32 v)
{
    b[at] = UInt8(v);
    b[at + 1] = UInt8(v >> 8);
}
// The two bytes are joined as an int and then narrowed, so FF FF comes back as -1 and not as
// 65535.
SInt16 get16(const Bytes &b, size_t at) { return SInt16(b[at] | (b[at + 1] << 8)); }

// The working handles of a block's records, which differ from run to run, as 0 or 1.
Bytes normalised(Bytes b)
{
    // The counts sit in the 30-byte header: entities at 4, objects at 10. They drive the walk over
    // the records below, so the block must have a whole header and records of the current sizes,
    // 146 and 394 bytes.
    const SInt16 m = get16(b, 4), n = get16(b, 10);
    // These two header words are zeroed outright, so the golden comparison says nothing about
    // them, not even whether they were set.
    for (size_t at : {size_t(6), size_t(12)})
        for (size_t k = 0; k < 4; ++k)
            b[at + k] = 0;
    // Folds a four-byte word to 1 if it holds anything and to 0 if it does not. The value of a
    // handle is lost but its presence is still compared, so a text that appears or vanishes still
    // breaks the match with the golden block.
    auto settle = [&b](size_t at) {
        const bool set = b[at] | b[at + 1] | b[at + 2] | b[at + 3];
        b[at] = set ? 1 : 0;
        b[at + 1] = b[at + 2] = b[at + 3] = 0;
    };
    // Offsets of the handle words inside an object record. The last one, 142, ends exactly at the
    // record's 146 bytes. A change in the record's layout has to be carried over to this list and
    // to the one for entities below.
    for (SInt16 i = 0; i < n; ++i)
        for (size_t off : {18, 28, 48, 60, 68, 94, 108, 112, 130, 138, 142})
            settle(30 + size_t(i) * 146 + off);
    for (SInt16 i = 0; i < m; ++i) {
        // Entity records start after the last object record. With the nine objects of the small
        // model the first lies at 30 + 9 * 146 = 1344 and the second at 1738.
        const size_t base = 30 + size_t(n) * 146 + size_t(i) * 394;
        for (size_t off : {4, 10, 16, 22, 28, 34, 40, 44, 66, 72, 166, 192, 200, 204, 280, 356, 360, 364, 378, 390})
            settle(base + off);
    }
    return b;
}

// Reads a whole fixture in binary mode, so no byte is translated. A file that cannot be opened
// gives an empty vector, which shows up as a failed comparison rather than an exception.
Bytes fixture(const char *name)
{
    std::ifstream in(std::string(QUOREL_FIXTURES) + "/scrap/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The size the record's own formula gives, from the counts of a flat block.
Size formula_size(const Scrap_Record &r)
{
    // Computes the size apart from the writer, so that the two can be checked against each other.
    // The fixed part is 30 bytes of header, 146 for an object and 394 for an entity; the loops add
    // what follows the records. The units block is left out, and callers add it themselves.
    Size n = 30 + 146 * Size(r.objects.size()) + 394 * Size(r.entities.size());
    for (const Scrap_Object &so : r.objects) {
        const diagram_struct &o = so.record;
        // An attachment is a two-byte index and a route point two two-byte coordinates. A flow
        // with one attachment and two points therefore adds 2 + 8 = 10 bytes before its alternate
        // route.
        n += 2 * o.attach_count + 4 * o.pipe_point_count;
        // What comes next depends on the kind. In a flow, face counts the alternate points, at 4
        // bytes each; a connector adds nothing; other kinds add the bytes of their text.
        if (scrap_flow_kind(o.kind))
            n += 4 * o.face;
        else if (!scrap_connector_kind(o.kind))
            n += o.text_length;
        // For kind 'g' a positive container_index is a byte count and not the index of a
        // container, so it is added to the size.
        if (o.kind == 'g' && o.container_index > 0)
            n += o.container_index;
    }
    for (const Scrap_Entity &se : r.entities) {
        const entity_struct &e = se.record;
        // The 3 stands for one terminating byte after each of name, equation and documentation.
        n += e.name_length + e.equation_length + e.document_length + 3;
        // The four lists hold two-byte entity indices. A graph point takes 16 bytes, a double for
        // x and one for y, so the three points of "rate" add 48.
        n += 2 * (e.input_count + e.dependent_count + e.in_link_count + e.out_link_count) + 16 * e.gf_point_count;
        // An arrayed entity that has its array word set adds 2 bytes and 4 for each set position.
        // "level", with one position, adds 6. The elements have another array_kind and add nothing
        // here.
        if (e.array_kind == kArrayedEntity && se.words[kEntityArrayWord])
            n += 2 + 4 * Size(se.set_positions.size());
    }
    return n;
}

class Scrap : public DiagramTest {
protected:
    // The scrap, the paste placement and the undo record live outside the fixture object, so what
    // one test leaves there would reach the next. They are emptied after the base class has set
    // up, and a flavour found later was put there by the test itself.
    void SetUp() override
    {
        DiagramTest::SetUp();
        install_array_store_services();
        ZeroScrap();
        dispose_scrap();
        reset_paste_placement();
        clear_undo_delete();
    }
    // Allocation failures are switched off here as well, in case a test ended while they were
    // still armed. The clipboard state goes before the base class tears down the model.
    void TearDown() override
    {
        clear_undo_delete();
        dispose_scrap();
        memory_fail_after(-1);
        DiagramTest::TearDown();
    }

    // Marks the object as selected and visible but leaves the selection count alone. A test that
    // chooses objects must set specs().selection_count to match before it calls a command.
    void choose(SInt16 o) { rec(o).selection_state = kSelectBit; rec(o).story_shown = 1; }
    void choose_container(SInt16 o) { rec(o).selection_state = kContainerChosen; rec(o).story_shown = 1; }

    // Flow object `f` with a route from cloud-or-stock to stock-or-cloud.
    SInt16 flow(SInt16 v, SInt16 h, const char *name)
    {
        // The route is level and reaches 60 units to each side. A flow at v 100, h 200 runs from h
        // 140 to h 260, the numbers that the cloud tests build on.
        SInt16 f = add_entity('f', v, h, name);
        set_points(f, {Point{v, SInt16(h - 60)}, Point{v, SInt16(h + 60)}});
        return f;
    }
    // Makes a cloud for one end of flow `f`: 0 is the start, 70 units to the left, and 1 the end,
    // 70 to the right, each 10 beyond the route. A cloud has no entity of its own; its
    // entity_index holds the flow's object index and its source_index the end.
    SInt16 cloud_at(SInt16 f, SInt16 end)
    {
        SInt16 c = add('d', rec(f).location.v, SInt16(rec(f).location.h + (end ? 70 : -70)));
        rec(c).entity_index = f;
        rec(c).source_index = end;
        attach_list_add(c, f);
        return c;
    }
    // Joins a flow to the stock it fills. It takes objects but links their entities, and writes
    // both directions: the stock among the flow's out-links and the flow among the stock's
    // in-links. A flow that drains a stock needs the opposite calls.
    void link(SInt16 f_object, SInt16 stock_object)
    {
        const SInt16 f = entity_of(f_object), s = entity_of(stock_object);
        add_out_link(f, s);
        add_in_link(s, f);
    }
    // Gives the object's entity a graph whose y is twice its x, so {0, 1, 2} must come back with
    // {0, 2, 4}. Were x and y swapped or the wrong half read, the values would differ.
    void give_gf(SInt16 object, std::initializer_list<double> xs)
    {
        entity_struct *e = *entity_at(entity_of(object));
        e->gf_point_count = SInt16(xs.size());
        e->gf_x = NewHandle(Size(xs.size() * 8));
        e->gf_y = NewHandle(Size(xs.size() * 8));
        size_t k = 0;
        for (double x : xs) {
            reinterpret_cast<double *>(*e->gf_x)[k] = x;
            reinterpret_cast<double *>(*e->gf_y)[k] = x * 2;
            ++k;
        }
    }
    // Builds a converter arrayed over a new set of two labels, which gives it two element
    // entities. The labels are inserted at the current count, so they keep the order north, south.
    // The set joins the model's list before a subscript list refers to it.
    SInt16 arrayed(SInt16 v, SInt16 h, const char *name)
    {
        Sset_Handle set = new_sset();
        unprotect_sset(set);
        set_sset_name(set, new_text_handle("Region"));
        for (const char *label : {"north", "south"})
            insert_sset_label(set, sset_label_count(set), new_text_handle(label));
        append_sset(Sset_List_Handle(model_sset_list(model)), set);
        const SInt16 o = add_entity('c', v, h, name);
        const SInt16 e = entity_of(o);
        (*entity_at(e))->array_kind = kArrayedEntity;
        Subscript_List list = new_subscript_list(model, 1);
        append_subscript_dimension(list, set);
        (*entity_at(e))->array_info = new_array_info(list);
        EXPECT_TRUE(build_array_elements(e, list, false));
        return o;
    }

    // The small model of the golden block, every piece selected.
    void small_model()
    {
        // The order of creation matters to the tests: the record lists these objects in the same
        // order, so stock is record 0, births 1, the cloud 2, rate 3, the connector 4, the alias
        // 5, the box 6, its member 7 and level 8.
        stock = add_entity('s', 100, 300, "Population");
        births = flow(100, 200, "births");
        source_cloud = cloud_at(births, 0);
        link(births, stock);
        rate = add_entity('c', 200, 200, "rate");
        set_entity_equation(entity_at(entity_of(rate)), "0.1", 3);
        give_gf(rate, {0, 1, 2});
        wire = connect(rate, births);
        alias = create_diagram_entity('c', Point{250, 300}, entity_of(rate), false);
        box = add_entity('S', 300, 100, "Box");
        rec(box).frame = Rect{280, 60, 400, 260};
        inner = add_entity('c', 320, 120, "inner");
        EXPECT_TRUE(container_add_member(inner, box));
        level = arrayed(100, 500, "level");
        for (SInt16 o : {stock, births, source_cloud, rate, alias, level})
            choose(o);
        // The box is chosen as a container, which is a different selection state from that of the
        // other six. The count of 7 leaves out the connector and the box's member, yet both must
        // travel, so the record has nine objects.
        choose_container(box);
        specs().selection_count = 7;
    }

    // Reads a block just as it is stored, without matching its names to the live model. A refused
    // block fails the test but does not stop it, and the record is still returned, so callers that
    // index it check the sizes where it matters.
    Scrap_Record read_back(const Bytes &block)
    {
        Scrap_Record r;
        EXPECT_EQ(read_scrap_block(block.data(), Size(block.size()), nullptr, &r), Scrap_Read::read);
        return r;
    }

    SInt16 stock = -1, births = -1, source_cloud = -1, rate = -1, wire = -1, alias = -1, box = -1, inner = -1,
           level = -1;
};

TEST_F(Scrap, SmallModelIsTheGoldenBlockAndReadsBackToIt)
{
    small_model();
    copy_selection();
    ASSERT_FALSE(copy_failed());
    const Bytes block = scrap_flavour(kScrapModel);
    ASSERT_GE(block.size(), size_t(30));
    // With this variable set the run rewrites the golden file from the block just made, and the
    // comparison that follows then holds by construction. The handles are folded before writing,
    // because their values would differ in the next run.
    if (std::getenv("QUOREL_UPDATE_GOLDEN")) {
        const Bytes n = normalised(block);
        std::ofstream(std::string(QUOREL_FIXTURES) + "/scrap/small_model.vk2s", std::ios::binary)
            .write(reinterpret_cast<const char *>(n.data()), std::streamsize(n.size()));
    }
    EXPECT_EQ(normalised(block), fixture("small_model.vk2s"));
    EXPECT_TRUE(has_flavour(kScrapStream));

    Scrap_Record r = read_back(block);
    EXPECT_EQ(r.header.version, 1792);
    // The container counts by its box with its name, not by its frame.
    EXPECT_GT(r.header.bounds.left, rec(box).frame.left);
    // The box's frame is top 280, left 60, bottom 400, right 260. Bounds taken from the frame
    // would reach left to 60 and down to 400, and both checks rule that out.
    EXPECT_LT(r.header.bounds.bottom, rec(box).frame.bottom);
    // The objects: stock, flow, its cloud, converter, the connector (not selected, both ends
    // are), the alias, the container followed by its member, the arrayed converter.
    std::string kinds;
    for (const Scrap_Object &so : r.objects)
        kinds += char(so.record.kind);
    EXPECT_EQ(kinds, "sfdcacScc");
    // Entities: each object's, the arrayed one followed by its two elements.
    ASSERT_EQ(r.entities.size(), size_t(8));
    // Of the eight, 0 to 2 are Population, births and rate, 3 and 4 belong to the container and
    // its member, 5 is level, and 6 and 7 are its elements. The cloud and the connector have no
    // entity, and the alias shares that of rate.
    EXPECT_EQ(r.entities[0].name, "Population");
    EXPECT_EQ(r.entities[2].equation, "0.1");
    EXPECT_EQ(r.entities[2].gf_x, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(r.entities[2].gf_y, (std::vector<double>{0, 2, 4}));
    EXPECT_EQ(r.entities[5].record.array_kind, kArrayedEntity);
    EXPECT_EQ(r.entities[5].set_positions, (std::vector<SInt32>{0}));
    EXPECT_EQ(r.entities[6].record.array_kind, kArrayElement);
    EXPECT_EQ(r.entities[6].record.object_index, 8);
    // References are record indices: the connector's ends, the cloud's flow, the alias's object,
    // the member's container, the flow's link to the stock.
    const diagram_struct &connector = r.objects[4].record;
    // A connector uses entity_index for the object it points to and source_index for the one it
    // starts from. The wire from rate to births therefore reads 1 and 3, which are object records
    // and not entity records.
    EXPECT_EQ(connector.entity_index, 1);
    EXPECT_EQ(connector.source_index, 3);
    EXPECT_EQ(r.objects[2].record.entity_index, 1);
    EXPECT_EQ(r.objects[5].record.entity_index, 3);
    EXPECT_EQ(r.objects[7].record.container_index, 6);
    EXPECT_EQ(r.objects[6].words.word[3], 0u) << "a container's member list is rebuilt from its members";
    // Links, unlike the references above, number entity records: births fills Population, so each
    // names the other, 0 and 1.
    EXPECT_EQ(r.entities[1].out_links, (std::vector<SInt16>{0}));
    EXPECT_EQ(r.entities[0].in_links, (std::vector<SInt16>{1}));

    // The size is the formula's plus the units block (tag, count, one length byte each).
    EXPECT_EQ(Size(block.size()), formula_size(r) + 6 + Size(r.entities.size()));
    // Flattened again, the record read is the block it came from.
    Handle again = flatten_scrap(r);
    ASSERT_TRUE(again);
    const Bytes second(reinterpret_cast<UInt8 *>(*again), reinterpret_cast<UInt8 *>(*again) + GetHandleSize(again));
    DisposeHandle(again);
    ASSERT_EQ(second.size(), block.size());
    // This comparison is on the raw bytes, working handles included, so the reader has to keep the
    // stored words as they were and not only what they stand for.
    for (size_t k = 0; k < block.size(); ++k)
        ASSERT_EQ(second[k], block[k]) << "byte " << k;
    // The live model is as it was: the cloud made for nothing, the paste state reset.
    EXPECT_EQ(paste_placement().paste_point.v, -1);
}

TEST_F(Scrap, UnitsTravelInTheirBlockAndAMalformedOneIsIgnored)
{
    Scrap_Record r;
    r.objects.resize(1);
    r.objects[0].record.kind = 'c';
    r.objects[0].record.entity_index = 0;
    // An index of 0 would name the first record as this object's container, so "no container" has
    // to be written as -1.
    r.objects[0].record.container_index = -1;
    r.entities.resize(1);
    r.entities[0].record.kind = 'c';
    r.entities[0].name = "rate";
    r.entities[0].units = "people/year";
    Handle flat = flatten_scrap(r);
    ASSERT_TRUE(flat);
    Bytes block(reinterpret_cast<UInt8 *>(*flat), reinterpret_cast<UInt8 *>(*flat) + GetHandleSize(flat));
    DisposeHandle(flat);
    EXPECT_EQ(read_back(block).entities[0].units, "people/year");
    // The units follow the variable data at once (the name and its terminator here).
    const size_t tag = 30 + 146 + 394 + 5;
    EXPECT_EQ(std::string(block.begin() + long(tag), block.begin() + long(tag) + 4), "UNIT");
    Bytes cut = block;
    // Past the four tag bytes and the two count bytes lies the length of the first unit text, 11
    // for "people/year". With 200 there the text would run beyond the block. Only the units are
    // lost; the records before them still read.
    cut[tag + 6] = 200; // a length past the end
    Scrap_Record read = read_back(cut);
    EXPECT_EQ(read.entities[0].units, "");
    EXPECT_EQ(read.entities[0].name, "rate");
}

// A hand-made block of an older version: one converter record and one entity record of the
// version's sizes, named "old".
Bytes old_block(UInt16 version, Size object_size, Size entity_size)
{
    // The block starts as zeros, so a count that is not set below means an empty list. The last 4
    // bytes hold the name and its terminator, the only variable data.
    Bytes b(30 + size_t(object_size + entity_size) + 4, 0);
    put16(b, 0, version);
    put16(b, 4, 1);
    put16(b, 10, 1);
    UInt8 *o = b.data() + 30;
    o[0] = 'c';
    o[11] = 1;
    // The object's entity_index: it belongs to entity record 0, which points back to object record
    // 0 through the field at 64.
    put16(b, 30 + 22, 0);
    put16(b, 30 + 56, -1);
    // The loop runs only for records of 146 bytes. A record of 136 ends here, and the test expects
    // the reader to supply zeros for the rest.
    for (size_t k = 136; k < size_t(object_size); ++k)
        o[k] = 0xEE; // widened records ignore what lies past 136
    const size_t e = 30 + size_t(object_size);
    b[e] = 'c';
    b[e + 1] = version <= 1025 ? 1 : 0; // arrayed in a record before arrays: cleared
    // The length of the name, which tells the reader to take the three letters placed after the
    // records.
    put16(b, e + 2, 3);
    put16(b, e + 64, 0);
    put16(b, e + 338, 0x40);
    // Fills the end of the entity record with something other than zero, so that a default can be
    // told from bytes that were simply carried over. The fill stops at 394, the size of the
    // current record, even where the old one is 468 bytes long.
    for (size_t k = 360; k < size_t(entity_size) && k < 394; ++k)
        b[e + k] = 0x55;
    const size_t data = 30 + size_t(object_size + entity_size);
    b[data] = 'o';
    b[data + 1] = 'l';
    b[data + 2] = 'd';
    b[data + 3] = 0;
    return b;
}

TEST_F(Scrap, OlderVersionsReadWithTheirDefaults)
{
    // The sizes are what the reader must step by for each version. The name is found only if both
    // are right: at 30 + 136 + 468 = 634 for version 513, but at 30 + 146 + 394 = 570 for 1536.
    struct Case {
        UInt16 version;
        Size object_size, entity_size;
        bool undefined_value; // +370 NaN code 20, +368 -1
    };
    for (const Case c : {Case{513, 136, 468, true}, Case{768, 136, 468, true}, Case{1024, 136, 364, true},
                         Case{1025, 146, 378, false}, Case{1026, 146, 382, false}, Case{1536, 146, 394, false}}) {
        SCOPED_TRACE(c.version);
        const Bytes b = old_block(c.version, c.object_size, c.entity_size);
        Scrap_Record r = read_back(b);
        ASSERT_EQ(r.entities.size(), size_t(1));
        EXPECT_EQ(r.entities[0].name, "old");
        EXPECT_EQ(r.objects[0].record.kind, 'c');
        if (c.object_size == 136) {
            EXPECT_EQ(r.objects[0].record.text_mode, 0) << "bytes +136 on are 0";
        }
        const entity_struct &e = r.entities[0].record;
        // Up to version 1024 these two fields must be set by the reader, even where the old record
        // is long enough to have bytes at their offsets. The check asks only for a NaN and does
        // not look at its code.
        if (c.undefined_value) {
            EXPECT_EQ(e.index, -1);
            EXPECT_TRUE(std::isnan(e.display_value));
        }
        if (c.version <= 1025) {
            EXPECT_EQ(e.array_kind, kPlainEntity);
            EXPECT_EQ(e.entity_options, 0);
            EXPECT_EQ(r.entities[0].words[kEntityArrayWord], 0u);
        }
        if (c.version <= 1026) {
            EXPECT_EQ(e.end_value, 0.0);
        }
        EXPECT_EQ(r.entities[0].words[kEntityUnitsWord], 0u);
    }
}

TEST_F(Scrap, ShortBlocksOtherVersionsAndBadCountsAreRefused)
{
    small_model();
    copy_selection();
    const Bytes good = scrap_flavour(kScrapModel);
    ASSERT_GT(good.size(), size_t(30));
    Scrap_Record r;
    // One byte less than the header. This has a result of its own, apart from a block that has its
    // header but is damaged further on.
    EXPECT_EQ(read_scrap_block(good.data(), 29, nullptr, &r), Scrap_Read::too_short);
    Bytes other = good;
    put16(other, 0, 1800);
    EXPECT_EQ(read_scrap_block(other.data(), Size(other.size()), nullptr, &r), Scrap_Read::bad_version);

    // Every cut that ends inside the records or their data is refused, never read past its end.
    const Scrap_Record whole = read_back(good);
    // For eight entities this stops 24 - 2 = 22 bytes short of the formula's size. The cuts must
    // not reach the units block, because a fault there does not refuse the whole block.
    const Size content = formula_size(whole) - 3 * Size(whole.entities.size()) + 2; // well inside
    // Steps of 7 land on odd offsets as well as even ones, so the cuts fall inside fields and not
    // only between them. The record must be empty after each refusal, with nothing left in it of
    // what was read before the cut.
    for (Size cut = 30; cut < content; cut += 7) {
        Bytes shorter(good.begin(), good.begin() + long(cut));
        EXPECT_EQ(read_scrap_block(shorter.data(), cut, nullptr, &r), Scrap_Read::damaged) << cut;
        EXPECT_TRUE(r.objects.empty());
    }

    const size_t n = size_t(get16(good, 10));
    const size_t entities = 30 + n * 146;
    struct Bad {
        const char *what;
        size_t at;
        SInt32 value;
    };
    // Each row breaks one 16-bit field, and the limits are passed by exactly one. Object record 1
    // is the flow births, which has a route, and entity record 2 is rate, which has an equation
    // and a graph. The index 99 lies beyond both the nine objects and the eight entities.
    const Bad bads[] = {
        {"object count past the block", 10, 0x7000},
        {"negative entity count", 4, -1},
        {"attachment count", 30 + 16, 0x4000},
        {"pipe points above 1500", 30 + 146 + 26, 1501},
        {"name above 255", entities + 2, 256},
        {"equation above 2000", entities + 2 * 394 + 8, 2001},
        {"graph points above 1500", entities + 2 * 394 + 38, 1501},
        {"documentation above 5000", entities + 190, 5001},
        {"entity of an object outside the record", 30 + 22, 99},
        {"object of an entity outside the record", entities + 64, 99},
    };
    for (const Bad &bad : bads) {
        SCOPED_TRACE(bad.what);
        // Starts from the good block each time, so a refusal is due to this row alone and not to
        // an earlier one.
        Bytes b = good;
        put16(b, bad.at, bad.value);
        EXPECT_EQ(read_scrap_block(b.data(), Size(b.size()), nullptr, &r), Scrap_Read::damaged);
    }
    // An in-link that names an entity record past m.
    {
        Bytes b = good;
        const Scrap_Record rr = read_back(good);
        // Walks to the first in-link of entity 0. The variable data of the objects comes first, in
        // record order, and then that of the entities; within entity 0 the name, the equation, the
        // inputs and the dependents stand before the in-links.
        size_t at = 30 + n * 146 + rr.entities.size() * 394;
        for (const Scrap_Object &so : rr.objects) {
            at += 2 * so.attachments.size() + 4 * so.pipe_points.size();
            at += scrap_flow_kind(so.record.kind) ? 4 * so.alt_points.size()
                                                   : scrap_connector_kind(so.record.kind) ? 0 : so.block.size();
        }
        // The equation takes its bytes and its terminator only when the entity has one; its word
        // in the record tells the two cases apart.
        at += rr.entities[0].name.size() + 1 + (rr.entities[0].words[kEntityEquationWord] ? rr.entities[0].equation.size() + 1 : 0);
        at += 2 * (rr.entities[0].inputs.size() + rr.entities[0].dependents.size());
        ASSERT_EQ(rr.entities[0].in_links.size(), size_t(1));
        // There are eight entity records, so 40 names none of them. Since the list's count is
        // still right, only a check of the indices themselves can refuse this block.
        put16(b, at, 40);
        EXPECT_EQ(read_scrap_block(b.data(), Size(b.size()), nullptr, &r), Scrap_Read::damaged);
    }
}

TEST_F(Scrap, AFlowCopiedWithoutItsStockTravelsWithACloud)
{
    const SInt16 s = add_entity('s', 100, 300, "Stock");
    const SInt16 f = flow(100, 200, "outflow");
    link(f, s);
    const SInt16 old_cloud = cloud_at(f, 0);
    // The flow fills the stock; copying only the flow, its end at the stock gets a cloud made
    // for the copy, its start the existing cloud, selected for the copy.
    choose(f);
    specs().selection_count = 1;
    // Taken before the copy, so that whatever is added to the object table from this slot on can
    // be looked for afterwards.
    const SInt16 slots = object_slot_end();
    copy_selection();
    Scrap_Record r = read_back(scrap_flavour(kScrapModel));
    std::string kinds;
    for (const Scrap_Object &so : r.objects)
        kinds += char(so.record.kind);
    // The flow is followed by its two clouds, the first at end 0 and the second at end 1. Only the
    // first is in the drawing; the stock is not there at all.
    EXPECT_EQ(kinds, "fdd");
    EXPECT_EQ(r.objects[1].record.source_index, 0);
    EXPECT_EQ(r.objects[2].record.source_index, 1);
    EXPECT_EQ(rec(old_cloud).selection_state, 0) << "the existing cloud is deselected again";
    EXPECT_EQ(rec(old_cloud).end_word, 0);
    for (SInt16 i = slots; i < object_slot_end(); ++i)
        EXPECT_FALSE(object_exists(i)) << "no new cloud stays in the drawing";
    // The cloud made for the copy was attached to the flow while the record was built. A count of
    // 1 shows that it was detached again and that the old cloud stayed.
    EXPECT_EQ(rec(f).attach_count, 1);
    EXPECT_EQ(r.entities[0].out_links.size(), size_t(0)) << "the stock did not travel";
}

TEST_F(Scrap, ASinkCloudIsMadeForTheCopyAndGoesAgain)
{
    const SInt16 s = add_entity('s', 100, 100, "Source");
    const SInt16 f = flow(100, 200, "drain");
    const SInt16 fe = entity_of(f), se = entity_of(s);
    // Here the stock is drained, so the links are written the other way round from what link()
    // does: the stock is the flow's in-link and the flow is the stock's out-link.
    add_in_link(fe, se);
    add_out_link(se, fe);
    choose(f);
    specs().selection_count = 1;
    // Counts objects that exist rather than slots, so a cloud left behind is noticed even if it
    // took a slot that was free before.
    const SInt16 live = [] {
        SInt16 n = 0;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            n += object_exists(i) ? 1 : 0;
        return n;
    }();
    copy_selection();
    Scrap_Record r = read_back(scrap_flavour(kScrapModel));
    // Neither the stock at its start nor anything at its end travels: a cloud at each end.
    ASSERT_EQ(r.objects.size(), size_t(3));
    EXPECT_EQ(r.objects[0].record.kind, 'f');
    EXPECT_EQ(r.objects[1].record.kind, 'd');
    EXPECT_EQ(r.objects[1].record.source_index, 0);
    EXPECT_EQ(r.objects[1].record.location.h, 140 - 8) << "8 units before the first point, to the left";
    EXPECT_EQ(r.objects[2].record.source_index, 1) << "at the flow's end";
    EXPECT_EQ(r.objects[2].record.location.h, 260 + 8) << "8 units beyond the last point, to the right";
    EXPECT_EQ(r.objects[2].record.end_word, 0) << "the copy's mark does not travel";
    EXPECT_EQ(r.objects[0].attachments, (std::vector<SInt16>{1, 2}));
    SInt16 now = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        now += object_exists(i) ? 1 : 0;
    EXPECT_EQ(now, live);
    EXPECT_EQ(rec(f).attach_count, 0);
}

TEST_F(Scrap, ConnectorsTravelOnlyWithBothEnds)
{
    const SInt16 a = add_entity('c', 100, 100, "a"), b = add_entity('c', 100, 300, "b"), c = add_entity('c', 300, 100, "c");
    const SInt16 ab = connect(a, b), ac = connect(a, c);
    choose(a);
    choose(b);
    specs().selection_count = 2;
    copy_selection();
    Scrap_Record r = read_back(scrap_flavour(kScrapModel));
    std::vector<SInt16> sources;
    // In a record this field carries the index of the live object it was made from, so the list
    // shows which objects travelled and in what order. The connector ab comes along though it was
    // not chosen; ac stays behind because c does.
    for (const Scrap_Object &so : r.objects)
        sources.push_back(so.record.selection_state);
    EXPECT_EQ(sources, (std::vector<SInt16>{a, b, ab}));
    (void)ac;
}

TEST_F(Scrap, ACopiedAliasCarriesItsHiddenObject)
{
    const SInt16 rate = add_entity('c', 100, 100, "growth");
    const SInt16 ghost = create_diagram_entity('c', Point{200, 200}, entity_of(rate), false);
    ASSERT_EQ(rec(ghost).alias_flag, 1);
    choose(ghost);
    specs().selection_count = 1;
    copy_selection();
    const Bytes block = scrap_flavour(kScrapModel);
    Scrap_Record raw = read_back(block);
    ASSERT_EQ(raw.objects.size(), size_t(2));
    EXPECT_EQ(raw.objects[1].record.story_shown, 0) << "the aliased object travels hidden";
    EXPECT_EQ(raw.objects[1].record.selection_state, rate);
    // In the record the alias's entity_index names the hidden object's record, 1, and not an
    // entity. The single entity record belongs to that hidden object.
    EXPECT_EQ(raw.objects[0].record.entity_index, 1);
    ASSERT_EQ(raw.entities.size(), size_t(1));
    EXPECT_EQ(raw.entities[0].name, "growth");

    // Into a model with a variable of that name: the alias shows it.
    Scrap_Record here;
    // Unlike read_scrap_block, read_scrap also settles the record against the live model. It finds
    // a variable called "growth" there, so the alias stays an alias and its partner is the live
    // entity.
    ASSERT_EQ(read_scrap(block.data(), Size(block.size()), nullptr, &here), Scrap_Read::read);
    EXPECT_EQ(here.objects[0].record.partner, entity_of(rate));
    EXPECT_EQ(here.objects[0].record.alias_flag, 1);
    // Without it: the alias becomes the real object of the variable it carries.
    set_entity_name(entity_at(entity_of(rate)), "other", 5);
    Scrap_Record there;
    ASSERT_EQ(read_scrap(block.data(), Size(block.size()), nullptr, &there), Scrap_Read::read);
    EXPECT_EQ(there.objects[0].record.alias_flag, 0);
    // With no variable of that name, entity_index turns into an index of an entity record, and the
    // entity's object_index turns to record 0, the former alias, in place of the hidden object.
    EXPECT_EQ(there.objects[0].record.entity_index, 0);
    EXPECT_EQ(there.entities[0].record.object_index, 0);
}

// A hidden object settled against the model gives its kind to its alias; whatever kind that is,
// the record then flattened reads back, so that a pasted piece can be copied and pasted again.
TEST_F(Scrap, ARecordSettledAgainstTheModelFlattensToABlockThatReads)
{
    // The kind decides how the indices are read. For a connector 'a' or a cloud 'd' they name
    // other object records or an end, while 'c' leaves source_index unused. The alias carries 7
    // there, beyond the two records, which does no harm until it takes on the hidden object's
    // kind.
    for (UInt8 hidden_kind : {UInt8('a'), UInt8('d'), UInt8('c')}) {
        Scrap_Record r;
        r.objects.resize(2);
        r.entities.resize(1);
        diagram_struct &hidden = r.objects[0].record;
        hidden.kind = hidden_kind;
        hidden.story_shown = 0;
        hidden.entity_index = 0;
        hidden.source_index = -1;
        hidden.container_index = -1;
        r.objects[0].attachments = {1};
        diagram_struct &alias = r.objects[1].record;
        alias.kind = 'c';
        alias.alias_flag = 1;
        alias.story_shown = 1;
        alias.entity_index = 0;
        alias.source_index = 7;   // no index while it is no connector
        alias.container_index = -1;
        r.entities[0].record.kind = 'c';
        r.entities[0].record.object_index = 0;
        // The model has no variable of this name, which leads read_scrap to turn the alias into
        // the real object.
        r.entities[0].name = "nowhere";
        Handle flat = flatten_scrap(r);
        ASSERT_NE(flat, nullptr);
        const Bytes block(reinterpret_cast<UInt8 *>(*flat), reinterpret_cast<UInt8 *>(*flat) + GetHandleSize(flat));
        DisposeHandle(flat);

        Scrap_Record settled;
        ASSERT_EQ(read_scrap(block.data(), Size(block.size()), nullptr, &settled), Scrap_Read::read) << hidden_kind;
        EXPECT_EQ(settled.objects[1].record.kind, hidden_kind) << "the alias became the real object";
        Handle again = flatten_scrap(settled);
        ASSERT_NE(again, nullptr);
        Scrap_Record reread;
        // Only the block's own rules are tested at this point, so the plain reader is used and
        // nothing is matched to the model a second time.
        EXPECT_EQ(read_scrap_block(reinterpret_cast<UInt8 *>(*again), GetHandleSize(again), nullptr, &reread),
                  Scrap_Read::read)
            << "kind " << hidden_kind << ": what the writer wrote must read";
        DisposeHandle(again);
    }
}

TEST_F(Scrap, ACutWhoseRecordFailsDeletesNothing)
{
    const SInt16 a = add_entity('c', 100, 100, "a");
    choose(a);
    specs().selection_count = 1;
    // Makes allocation fail from the first request on, so the record cannot be built. It is
    // switched off again right after the cut, before the checks run.
    memory_fail_after(0);
    cut_selection();
    memory_fail_after(-1);
    EXPECT_TRUE(copy_failed());
    EXPECT_TRUE(object_exists(a));
    // The failed cut leaves no model flavour either, so a later paste finds no incomplete block.
    EXPECT_FALSE(has_flavour(kScrapModel));
}

TEST_F(Scrap, ClearSkipsCloudsAndGraphHelpersAndUndoBringsThemBack)
{
    const SInt16 f = flow(100, 200, "gone");
    const SInt16 cloud = cloud_at(f, 1);
    const SInt16 helper = add_entity('h', 300, 300, nullptr);
    const SInt16 keep = add_entity('c', 100, 500, "kept");
    choose(cloud);
    choose(helper);
    specs().selection_count = 2;
    clear_selection();
    EXPECT_TRUE(object_exists(cloud));
    EXPECT_TRUE(object_exists(helper));
    EXPECT_EQ(rec(cloud).selection_state, 0) << "a cloud is deselected, not deleted";

    // The second round selects a flow and a converter, which Clear does delete. The count is set
    // again to match the new choice.
    choose(f);
    choose(keep);
    specs().selection_count = 2;
    clear_selection();
    EXPECT_FALSE(object_exists(f));
    EXPECT_FALSE(object_exists(keep));
    ASSERT_TRUE(undo_delete_available());
    undo_delete();
    SInt16 kept = 0;
    // Counts converters instead of asking for the old index, so the test does not depend on the
    // slot the object returns to. "kept" was the only one in the model, so exactly one is
    // expected.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_exists(i) && object_kind(i) == 'c')
            ++kept;
    EXPECT_EQ(kept, 1);
}

TEST_F(Scrap, TheProcessLayerPutsPictureAndStreamOnlyAndKeepsThePasteState)
{
    set_drawing_model(process_layer_drawing(model));
    const SInt16 t = add('t', 100, 100);
    rec(t).frame = Rect{80, 60, 120, 140};
    choose(t);
    specs().selection_count = 1;
    // A value that is not a default, so it can be seen to survive. A copy on the model layer
    // resets the paste state instead.
    paste_placement().paste_step = Point{3, 3};
    copy_selection();
    EXPECT_TRUE(has_flavour(kScrapStream));
    EXPECT_FALSE(has_flavour(kScrapModel));
    EXPECT_EQ(paste_placement().paste_step.v, 3);
    // Puts the model layer back before TearDown runs.
    set_drawing_model(model_layer_drawing(model));
}

TEST_F(Scrap, WithContainersOpenTheGeometryOnShowTravelsAndEachFlavourIsPreparedFor)
{
    const SInt16 c = add_entity('c', 100, 100, "shown");
    rec(c).alt_location = Point{140, 180};
    const SInt16 f = flow(300, 300, "moved");
    rec(f).alt_location = Point{320, 300};
    rec(f).face = 2;
    // In a flow the text handle holds the alternate route and face says how many points it has.
    // Two points of 4 bytes each are stored here, at v 320, where the ordinary route is at v 300.
    rec(f).text = NewHandle(2 * sizeof(Point));
    reinterpret_cast<Point *>(*rec(f).text)[0] = Point{320, 240};
    reinterpret_cast<Point *>(*rec(f).text)[1] = Point{320, 360};
    cloud_at(f, 0);
    cloud_at(f, 1);
    choose(c);
    choose(f);
    specs().selection_count = 2;
    expand_containers(true);
    // Static, because the lambda captures nothing and could not reach a local vector. It outlives
    // the test body, so it is emptied before use.
    static std::vector<bool> prepared;
    prepared.clear();
    copy_hooks().prepare_scrap = [](bool large) { prepared.push_back(large); };
    copy_selection();
    // The hook is shared by every copy, so it is taken out as soon as this one is done.
    copy_hooks().prepare_scrap = nullptr;
    expand_containers(false);
    Scrap_Record r = read_back(scrap_flavour(kScrapModel));
    ASSERT_GE(r.objects.size(), size_t(2));
    EXPECT_EQ(r.objects[0].record.location.v, 140) << "the place on show";
    EXPECT_EQ(r.objects[0].record.location.h, 180);
    EXPECT_EQ(r.objects[1].record.location.v, 320);
    ASSERT_EQ(r.objects[1].pipe_points.size(), size_t(2));
    EXPECT_EQ(r.objects[1].pipe_points[0].v, 320) << "the alternate route is the one on show";
    EXPECT_EQ(r.objects[1].alt_points[0].v, 320) << "and the alternate fields hold it too";
    // A choice before each flavour put (the picture only where a window records one), all small.
    EXPECT_EQ(prepared.size(), has_flavour(kScrapPicture) ? size_t(3) : size_t(2));
    EXPECT_TRUE(std::none_of(prepared.begin(), prepared.end(), [](bool large) { return large; }));
}

TEST_F(Scrap, ASectorHoldingItsContentsCopiesThemAndKeepsOnlyItselfSelected)
{
    const SInt16 sector = create_diagram_entity('g', Point{100, 100}, kNoIndex, false); // (100, 100, 250, 400)
    // At v 170, h 200 this stock lies within the sector's 100 to 250 by 100 to 400. The next one,
    // at v 500, h 600, lies outside.
    const SInt16 inside = add_entity('s', 170, 200, "inside");
    const SInt16 outside = add_entity('s', 500, 600, "outside");
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_exists(i))
            grid_move_object(i);
    set_sector_holds_contents(sector);
    // The bit is added to the word, so the other flags of the sector stay as they are.
    rec(sector).flag_word |= kFrameOpen;
    choose(sector);
    specs().selection_count = 1;
    copy_selection();
    Scrap_Record r = read_back(scrap_flavour(kScrapModel));
    std::vector<SInt16> sources;
    for (const Scrap_Object &so : r.objects)
        sources.push_back(so.record.selection_state); // +12: the source object's index
    EXPECT_EQ(sources, (std::vector<SInt16>{sector, inside}));
    EXPECT_EQ(r.header.sector_flag, 1);
    EXPECT_TRUE(object_selected(sector));
    EXPECT_FALSE(object_selected(inside)) << "selected for the copy only";
    EXPECT_FALSE(object_selected(outside));
}

TEST_F(Scrap, CopySetsTheCursorForTheSelection)
{
    const SInt16 a = add_entity('c', 100, 100, "a");
    choose(a);
    specs().selection_count = 1;
    CursHandle watch = GetCursor(watchCursor);
    ASSERT_NE(watch, nullptr);
    // Puts up the watch first. Without it the arrow might already be showing, and the last check
    // would pass even if the copy never touched the cursor.
    SetCursor(*watch);
    ASSERT_FALSE(cursor_is_arrow());
    copy_selection();
    EXPECT_TRUE(cursor_is_arrow()) << "no drawing window in front: the arrow";
}

TEST_F(Scrap, ClearRefreshesTheStatusOfTheContainerItEmptied)
{
    static std::vector<SInt16> refreshed;
    refreshed.clear();
    const auto kept_status = drawing_services().container_status_flags;
    const auto kept_fills = drawing_services().flow_fills_aggregate;
    // Replaces the shared service with one that notes the container it is asked about, in order
    // and with repeats. Both services changed in this test are kept first and put back at the end.
    drawing_services().container_status_flags = [](SInt16 c) {
        refreshed.push_back(c);
        return SInt16(1);
    };
    const SInt16 box = add_entity('S', 300, 100, "Box");
    rec(box).frame = Rect{280, 60, 400, 260};
    const SInt16 a = add_entity('c', 320, 120, "a"), b = add_entity('c', 340, 160, "b");
    ASSERT_TRUE(container_add_member(a, box));
    ASSERT_TRUE(container_add_member(b, box));
    const SInt16 loose = add_entity('c', 100, 500, "loose");
    // Two members and an object outside: each member that leaves refreshes the container, the
    // object outside does not.
    choose(a);
    choose(b);
    choose(loose);
    specs().selection_count = 3;
    clear_selection();
    EXPECT_EQ(refreshed, (std::vector<SInt16>{box, box}));
    // A member alone.
    refreshed.clear();
    const SInt16 c = add_entity('c', 360, 200, "c");
    ASSERT_TRUE(container_add_member(c, box));
    choose(c);
    specs().selection_count = 1;
    clear_selection();
    EXPECT_EQ(refreshed, std::vector<SInt16>{box});
    // A flow that fills an aggregate stock refreshes the stock's object.
    refreshed.clear();
    // Answers yes for any flow, so whether a refresh happens no longer hangs on the real test for
    // aggregates. The object refreshed must then come from the flow's link to the stock.
    drawing_services().flow_fills_aggregate = [](SInt16) { return true; };
    const SInt16 stock = add_entity('A', 100, 300, "Pool");
    const SInt16 f = flow(100, 200, "filling");
    link(f, stock);
    choose(f);
    specs().selection_count = 1;
    clear_selection();
    EXPECT_EQ(refreshed, std::vector<SInt16>{stock});
    drawing_services().container_status_flags = kept_status;
    drawing_services().flow_fills_aggregate = kept_fills;
}

TEST_F(Scrap, ClearInTheEquationViewTakesHiddenObjectsAndRebuildsTheListing)
{
    static int rebuilt = 0;
    static bool listing = false;
    rebuilt = 0;
    // The whole set of seams is kept as a copy and put back at the end, which undoes both
    // replacements at once.
    const Clipboard_Seams kept = clipboard_seams();
    clipboard_seams().equation_view_showing = [] { return listing; };
    clipboard_seams().rebuild_equation_view = [] { ++rebuilt; };
    const SInt16 hidden = add_entity('c', 100, 100, "hidden");
    rec(hidden).selection_state = kSelectBit;
    rec(hidden).story_shown = 0;
    specs().selection_count = 1;
    listing = false;
    clear_selection();
    EXPECT_TRUE(object_exists(hidden)) << "a hidden object is cleared only from the listing";
    EXPECT_EQ(rebuilt, 0);
    listing = true;
    // Nothing is selected again before this second call. That it now deletes the object shows that
    // the first call left the selection as it was, and a single deletion rebuilds the listing
    // once.
    clear_selection();
    EXPECT_FALSE(object_exists(hidden));
    EXPECT_EQ(rebuilt, 1);
    clipboard_seams() = kept;
}

} // namespace
