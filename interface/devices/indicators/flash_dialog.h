// The settings dialog of a flash indicator: the variable it shows (a pair of variable lists),
// the value range with the two thresholds on a 440-pixel bar, the zone being edited with its
// bounds and colour code, the alarm sound of the alarm code, the precision and unit of the value
// text, what the indicator shows, and the on/off switch it follows. The dialog edits a working
// copy of the indicator's record; OK writes it and the sound back, Cancel leaves the indicator
// as it was. The diagram opens it for a selected indicator.
#pragma once

#include "interface/devices/common/device_records.h"

#include <string>

enum : SInt16 {
    kFlashDialog = 1104,
    kZoneColourMenu = 1001,
    kFlashUnitMenu = 1203,
    kFlashPrecisionMenu = 1204,
    kFlashSwitchMenu = 1104, // filled with the drawing's variable switches when it pops up
};
constexpr double kFlashRangePixels = 440;

// Items by number.
enum : SInt16 {
    kFlashOK = 1,
    kFlashCancel = 2,
    kFlashAllowList = 3,
    kFlashSelectList = 4,
    kFlashAdd = 5,
    kFlashRemove = 6,
    kFlashLowZone = 7,
    kFlashMiddleZone = 8,
    kFlashChooseSound = 9,
    kFlashSoundLabel = 10,
    kFlashSoundTitle = 11,
    kFlashHighZone = 12,
    kFlashUnitTitle = 13,
    kFlashUnitBox = 14,
    kFlashPrecisionTitle = 15,
    kFlashPrecisionBox = 16,
    kFlashAllowFrame = 19,
    kFlashSelectFrame = 21,
    kFlashRangeBar = 22,
    kFlashMinimum = 23,
    kFlashMaximum = 24,
    kFlashColourHint = 26,
    kFlashColourTitle = 27,
    kFlashColourBox = 28,
    kFlashFocus = 29,
    kFlashZoneLow = 30,
    kFlashZoneHigh = 31,
    kFlashNoSound = 34,
    kFlashShowLamp = 35,
    kFlashShowMeter = 36,
    kFlashShowDigital = 37,
    kFlashShowName = 38,
    kFlashWhenStopped = 39,
    kFlashFollowSwitch = 40,
    kFlashSwitchBox = 41,
};

// Runs the dialog on the current drawing's flash indicator: true after OK, false after Cancel or
// for an object that is not one.
bool flash_dialog(SInt16 object);

// --- The arithmetic the dialog shows ---
// A number as the fields show it: "%.4g", or "%.2g" when that has an exponent.
std::string flash_number_text(double value);
// A new range: each threshold keeps its pixel on the 440-pixel bar.
void set_flash_range(double minimum, double maximum, Slider_Type *record);
// The pixel of a value on the bar, 0 for a value below the minimum.
SInt16 range_pixel(double value, double minimum, double maximum);
// The bounds of the zone the record edits: 2 low (minimum to lower threshold), 3 middle, 4 high.
double zone_low_bound(const Slider_Type &record);
double zone_high_bound(const Slider_Type &record);
