/*
 * Keeps the single table of entries through which clicks and keys reach other modules, and works
 * out the two answers that need more than a plain call: the lock's verdict and a linked device's
 * partner.
 */
#include "diagram/editing/editing_seams.h"

#include "diagram/objects/object_table.h"
#include "store/model/prefs.h"
#include "store/model/services.h"

namespace {
Editing_Seams g_seams{};
}

Editing_Seams &editing_seams() { return g_seams; }
void reset_editing_seams() { g_seams = Editing_Seams{}; }

bool current_book_locked() { return document_lock_forbids(current_parts().book, kAllLockBits); }

bool seam_document_locked() { return g_seams.document_locked ? g_seams.document_locked() : current_book_locked(); }

SInt16 linked_partner(SInt16 object)
{
    const UInt8 kind = object_kind(object);
    if ((kind != 'J' && kind != 'W') || !device_services().linked_device_of)
        return kNoIndex;
    const SInt16 partner = device_services().linked_device_of(object);
    // A device linked to itself or to an object that no longer exists counts as unlinked.
    return partner != object && object_exists(partner) ? partner : kNoIndex;
}
