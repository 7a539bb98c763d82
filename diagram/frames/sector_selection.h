// Selecting groups of objects: the contents of a sector or of a container are selected as a group
// (without the direct-selection mark, so that they are deselected again after the move, copy or
// cut that wanted them), and an object can be selected directly and made the one whose name is
// edited in place. Everything works on the current drawing.
#pragma once

#include "toolbox/types.h"

// Selects every live member of the container as part of a group.
void select_container_members(SInt16 container);
// Deselects the members selected as part of a group; they are hidden again unless the container
// is open and the drawing's filter shows them.
void deselect_container_members(SInt16 container);
// For a sector that holds its contents: selects, as a group, every unselected object outside
// containers that belongs to it (containers as containers, with their members when those
// travel with them). The containers taken are added to the move lists.
void select_sector_contents(SInt16 sector);
// Deselects everything selected only as a group's member, sectors aside; an object the drawing's
// filter hides is hidden again.
void deselect_all_but_sectors();
// Selects an unselected object directly and, unless `activate` is false, makes it the object
// whose name or title is edited in place when its kind has one.
void select_and_edit_object(SInt16 index, bool activate = true);
