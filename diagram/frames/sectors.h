// Sectors: the titled frames of the model layer that group the objects lying inside them. This
// module sets up a new sector (frame, number, id, title), decides which objects and entities
// belong to a sector and when that is recomputed, and draws a sector with its outline. Model
// variables belong to a sector through their entity's owning-sector field; every other object
// (and every alias) through its own sector word, with the carried bit while the sector holds its
// contents. Everything works on the current drawing; object indexes are slots of its table.
#pragma once

#include "toolbox/quickdraw/port.h"
#include "toolbox/types.h"

// Bits of the flag word of sectors and framed objects.
enum : SInt16 {
    kFrameOpen = 0x0001,         // contents visible; clear: the frame covers them
    kFrameHoldsContents = 0x0002,
    kFrameTitleBar = 0x0004,
    kFramePictureScaled = 0x0008,
    kFrameAnimate = 0x0010,
    kMemberCarried = 0x0020,     // on a member: carried by its sector
    kMemberLeftSector = 0x0200,  // on a member: cleared whenever it leaves a sector
    kFrameShowsText = 0x0400,
};

constexpr SInt16 kSectorWidth = 300, kSectorHeight = 150; // default frame, model units

// --- Creation ---
// Fills a freshly made 'g' object: frame, number (highest plus one), flags, id, title.
void new_sector(SInt16 sector);

// --- Membership ---
bool is_entity_member_kind(UInt8 kind); // kinds that show an entity, aliases aside
// Whether the sector encloses the object (by the rule of membership).
bool sector_encloses(SInt16 sector, SInt16 object);
SInt16 sector_containing_object(SInt16 object); // first enclosing sector by index, -1 none
void assign_sector_contents(SInt16 sector);
// Model layer only: the object joins every sector that encloses it; a sector given here (after it
// moved) has its contents updated instead.
void assign_object_to_sector(SInt16 object);
void assign_container_members_to_sector(SInt16 container, SInt16 sector);
void update_sector_contents(SInt16 sector);
void release_sector_contents(SInt16 sector);
void release_container_members(SInt16 container);
void release_loose_contents(SInt16 sector);
void drop_carried_outside(SInt16 sector);
void set_sector_holds_contents(SInt16 sector);
// The sector an object belongs to now: its entity's owning sector, or its own sector word.
SInt16 object_sector(SInt16 object);
// Calls `visit` for every shown member; containers are selected as containers instead.
void apply_to_sector_contents(SInt16 sector, void (*visit)(SInt16 object));

// --- Queries ---
SInt16 selected_sectors(SInt16 *first); // of the model layer; first -1 when none
// The first sector (not the object, not selected) whose rectangle with its title lies wholly
// inside the object's rectangle with its label, in the model layer's view; false when none.
bool find_sector_within(SInt16 object, SInt16 *sector);
bool any_entity_in_sector();
bool overlaps_other_sector(SInt16 sector, const Rect &model_rect);
// An object's rectangle in model units for resizing rules: flows their valve, containers their
// compressed box, a text block inset by 7, others with their label.
Rect member_model_rect(SInt16 object);

// --- Drawing ---
void draw_sector(SInt16 sector);
void draw_sector_border(SInt16 object);
void set_object_color(SInt16 object);
bool colour_drawing_on();

// Some variable of the model belongs to a sector, so that sectors can run on their own.
bool sector_run_possible();

// Fills the editing entries of the store that sectors answer.
void install_sectors();
