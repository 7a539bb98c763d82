// The Print_Setup of a Book or Play: the 120-byte print record of the document's page setup and
// whether it has been set up and validated. Stream forms "Print_Setup" and "TPrint" (the print
// record with its 16-bit integer fields big-endian). The printer driver is reached through a seam
// that the shell fills; without one every print record is a valid blank default.
#pragma once

#include "store/stream/stream.h"

constexpr SInt32 kPrintSetupVersion = 256;
constexpr SInt32 kTPrintVersion = 256;
constexpr Size kTPrintSize = 120;

struct Print_Setup {
    SInt32 valid;        // +0: 1 when the print record is set up and validated
    Handle print_record; // +4: the 120-byte print record, host order
};
using Print_Setup_Handle = Print_Setup **;

// The printer driver: PrintDefault and PrValidate inside PrOpen/PrClose. Null entries succeed.
struct Print_Driver_Services {
    OSErr (*print_default)(Handle print_record);
    OSErr (*validate)(Handle print_record);
};
Print_Driver_Services &print_driver_services();
void reset_print_driver_services();
// Fills the seam with the platform's Printing Manager (each call inside PrOpen and PrClose).
void install_print_driver_services();

Print_Setup_Handle new_print_setup(); // with a new default print record
void dispose_print_setup(Print_Setup_Handle setup);
// Sets the valid flag and replaces the print record by a new default, validated one; on a driver
// error shows "Error in PrintDefault (%d)" or "Error in PrValidate (%d)" (alert 741) and clears
// the flag.
void new_print_record(Print_Setup_Handle setup);
// Reverses the byte order of the print record's 16-bit integer fields in place.
void swap_tprint(void *print_record);

void write_print_setup(Stream stream, void *body);
void read_print_setup(Stream stream, void *body, SInt32 version);
void write_tprint(Stream stream, void *body);
void read_tprint(Stream stream, void *body, SInt32 version);
