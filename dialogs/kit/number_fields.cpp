// Number fields with a lower bound.
#include "dialogs/kit/number_fields.h"

#include "dialogs/definition/field_numbers.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"

#include <cmath>
#include <cstdlib>
#include <string>

// *value is written only after the tests have passed, so a refusal leaves the caller's number as
// it was.
bool read_min_number_field(DialogPtr dialog, SInt16 item, double minimum, double *value, SInt16 empty,
                           SInt16 not_number, SInt16 below)
{
    const std::string text = item_text(dialog, item);
    const SInt16 code = check_number_text(text.c_str());
    const double number = code == 1 ? std::strtod(skip_blanks(text.c_str()), nullptr) : 0;
    if (code < 0) {
        reject_dialog_field(dialog, item, empty);
        return false;
    }
    // Code 0 is text that is no number. strtod turns an overflowing number into infinity, which is
    // refused here too, before the comparison with the minimum.
    if (code == 0 || !std::isfinite(number)) {
        reject_dialog_field(dialog, item, not_number);
        return false;
    }
    // The minimum itself is accepted.
    if (number < minimum) {
        reject_dialog_field(dialog, item, below);
        return false;
    }
    *value = number;
    return true;
}
