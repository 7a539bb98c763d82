// The diagram scrap record: the program's private clipboard flavour 'VK2S' for pieces of a
// model-layer drawing. It carries the copied diagram objects as raw 146-byte records and the
// variables they show as raw 394-byte entity records (both little-endian), each followed in the
// flat block by its variable data: lists, points, texts, graphical functions and array setups.
// After the variable data an optional tagged block carries each entity record's units text;
// readers that go by the counts never see it.
//
// In memory the record keeps every record decoded (its handles null, the words of its handle
// fields as the block holds them) with private copies of its variable data. This module flattens
// a record into the block and reads a block back, accepting every earlier version and widening
// its records. Whatever comes from the clipboard is checked: a count that does not fit in the
// bytes left or passes its range, or a record index outside the record, refuses the block whole.
#pragma once

#include "diagram/objects/raw_object.h"
#include "store/document/entity_image.h"
#include "store/model/diagram_object.h"
#include "store/model/entity.h"
#include "store/stream/stream.h"
#include "toolbox/types.h"

#include <string>
#include <vector>

constexpr UInt16 kScrapRecordVersion = 1792;
constexpr Size kScrapHeaderSize = 30;
constexpr Size kScrapObjectSize = 146;
constexpr Size kScrapEntitySize = 394;
// Tag of the units block that follows the variable data ('UNIT', as its four bytes).
constexpr UInt8 kScrapUnitsTag[4] = {'U', 'N', 'I', 'T'};
// Limits of what a block may carry.
constexpr SInt16 kScrapNameMost = 255;
constexpr SInt16 kScrapEquationMost = 2000;
constexpr SInt16 kScrapDocumentMost = 5000;
constexpr SInt16 kScrapPointsMost = 1500;

// Display-mode bits of the header (+26).
enum : UInt16 { kScrapDisplayMode1 = 0x1, kScrapDisplayMode2 = 0x2 };
// The header's display bits for the current document's display mode.
UInt16 scrap_display_bits();

struct Scrap_Header {
    UInt16 version = kScrapRecordVersion; // +0
    UInt8 sector_flag = 0;                // +2: a sector record is present
    UInt8 pad = 0;                        // +3
    SInt16 entity_count = 0;              // +4: m
    UInt32 entity_word = 0;               // +6: the writer's working handle, not interpreted
    SInt16 object_count = 0;              // +10: n
    UInt32 object_word = 0;               // +12
    Rect bounds{0, 0, 0, 0};              // +16: model units, top and left at least 0
    SInt16 document_version = 0;          // +24: format version of the source document
    UInt16 display_bits = 0;              // +26: kScrapDisplayMode...
    UInt8 tail[2] = {0, 0};               // +28, +29
};

// One object record. In the scrap +12 holds the source object's index, +22, +34, +56, +58 and
// +80 name object or entity records (see the record's layout); the counts +16, +26, +80 (flows),
// +98 (kinds other than flows and connectors) and +56 (sectors) follow the vectors when the record
// is flattened.
struct Scrap_Object {
    diagram_struct record{};
    Raw_Handle_Words words;
    std::vector<SInt16> attachments; // object record indices
    std::vector<Point> pipe_points;
    std::vector<UInt8> block;        // the +94 block of kinds other than flows and connectors
    std::vector<Point> alt_points;   // flows: the alternate pipe points
    std::string title;               // sectors: the title of +60 when +56 names its length
};

// One entity record. Its four lists hold entity record indices; +64 the record index of the
// object that shows it; +76 the source entity's index while writing.
struct Scrap_Entity {
    entity_struct record{};
    UInt32 words[kEntityHandleFields] = {};
    std::string name;
    std::string equation;            // carried when the equation word (+10) is nonzero
    std::vector<SInt16> inputs, dependents, in_links, out_links;
    std::vector<double> gf_x, gf_y;
    std::string document;
    std::vector<SInt32> set_positions; // arrayed: per dimension, the position of its set in the
                                       // copied Subscript_Set_List, -1 for a set not copied
    Handle poster = nullptr;         // Poster_Info read from or to be written to the object stream
    std::string units;               // the units text, empty for none
};

struct Scrap_Record {
    Scrap_Header header;
    std::vector<Scrap_Object> objects;
    std::vector<Scrap_Entity> entities;

    Scrap_Record() = default;
    Scrap_Record(const Scrap_Record &) = delete;
    Scrap_Record &operator=(const Scrap_Record &) = delete;
    Scrap_Record(Scrap_Record &&) = default;
    Scrap_Record &operator=(Scrap_Record &&) = default;
    ~Scrap_Record(); // frees the posters read into it
};

// Kind sets of the record.
bool scrap_connector_kind(UInt8 kind); // a, i
bool scrap_flow_kind(UInt8 kind);      // b, f, k, m, o, r, u, x, y

// The size of the flat block of a record: the header, the records, their variable data (by the
// record's own formula, which counts every text's terminator) and the units block.
Size scrap_block_size(const Scrap_Record &record);
// Flattens the record into a new handle of scrap_block_size bytes (zero past the content). The
// record's counts are set from its vectors first, and its version to the current one, whose
// record sizes it writes. Null when memory runs out.
Handle flatten_scrap(Scrap_Record &record);

enum class Scrap_Read {
    read,
    too_short,   // under 30 bytes: ignored without a message
    bad_version, // not a version the reader accepts
    damaged,     // a count or index that does not fit: the whole block refused
    no_memory,
};
bool scrap_version_accepted(UInt16 version);
// Reads a flat block into *record (replaced). Posters are read from `stream` (may be null) for
// the entity records that have one. On anything but Scrap_Read::read *record is left empty.
Scrap_Read read_scrap_block(const UInt8 *block, Size length, Stream stream, Scrap_Record *record);
// read_scrap_block, then the hidden aliased objects of copied aliases settled against the current
// model: when it has a variable of the hidden object's name, the aliases get +24 = that variable
// (pasted as its aliases); otherwise the first alias becomes the real object of the carried
// variable ('h' becomes 'c', a flow a converter without its pipe), the other aliases show it, and
// the variable's links are emptied.
Scrap_Read read_scrap(const UInt8 *block, Size length, Stream stream, Scrap_Record *record);
// Tells the user why a block was refused: string 9 of list 2500 for a damaged one, nothing for a
// short one.
void report_scrap_refusal(Scrap_Read result);
