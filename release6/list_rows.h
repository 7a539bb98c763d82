// The row of a list input device bound to a variable, found through the device as a reference
// (drawing, object) the way the second configuration's row drawing finds it.
#pragma once

#include "store/interface/interface_records.h"
#include "store/model/drawing_model.h"
#include "store/model/reference.h"

// The pages of the object when it is a live list input device, else null.
Lid_Info *lid_pages_of_ref(Drawing_Handle drawing, SInt16 object);
// Its current page when 0 <= page < page count, else -1 (also for any other object).
SInt32 lid_current_page_of_ref(Drawing_Handle drawing, SInt16 object);
// The first row of the page bound to the variable; -1 when none (or no such page).
SInt16 lid_row_of_ref(Model_Index variable, Lid_Info *pages, SInt32 page);
// The row of the device's current page bound to the current model's entity copied to *out, all
// zero when none; true when a row was found.
bool copy_lid_row_of_ref(Drawing_Handle drawing, SInt16 object, SInt16 entity, Slider_Type *out);
