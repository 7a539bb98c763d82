// The colour picker: a modal dialog drawn by the layer in which the user edits one colour, as red,
// green and blue (0 to 255 on screen) or as hue (degrees), saturation and value (percent), the two
// kept in step, beside swatches of the colour it started from and the new one. Its items have fixed
// numbers, so that scripts can answer it like any dialog.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/quickdraw/color.h"

// Items of the picker
enum : SInt16 {
    kPickerOK = 1,
    kPickerCancel = 2,
    kPickerPrompt = 3,
    kPickerOldSwatch = 4, // a click puts the starting colour back
    kPickerNewSwatch = 5,
    kPickerRed = 6, // edit fields: red, green and blue 0 to 255
    kPickerGreen = 7,
    kPickerBlue = 8,
    kPickerHue = 9,         // 0 to 359 degrees: 0 red, 120 green, 240 blue
    kPickerSaturation = 10, // 0 to 100 percent
    kPickerValue = 11,      // 0 to 100 percent
    kPickerItemCount = 22,  // 12 to 22 are labels
};

// Shows the picker with its top-left corner at 'where' (global; (0, 0) centres it, and it is kept
// on the desktop), the prompt above, and inColor as the old and the new colour. OK answers true
// with the new colour in *outColor (a channel that was never changed keeps its exact 16-bit
// value); Cancel, Escape or input that ends answer false and leave *outColor as it was.
Boolean GetColor(Point where, ConstStringPtr prompt, const RGBColor *inColor, RGBColor *outColor);
