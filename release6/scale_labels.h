// Graph scale numbers of the release-6 configuration: always two decimals, fixed between 0.01
// and 9999999.995, else with an exponent.
#pragma once

#include <string>

// Writes the label of a scale value; true when it wrote the special text "?" (not finite).
bool format_scale_label(double value, std::string *text);
