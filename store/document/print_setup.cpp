// Print_Setup records, their stream forms and the default print record.
#include "store/document/print_setup.h"

#include "store/document/document_tree.h"
#include "store/services/shell_services.h"
#include "store/stream/objects.h"
#include "toolbox/memory.h"
#include "toolbox/printing/printing.h"

#include <cstdio>
#include <cstring>

namespace {

// Zero-initialised, so both entries are null until install_print_driver_services runs. Callers
// test an entry before using it and count a null one as success.
Print_Driver_Services g_driver;

// Byte offsets of the print record's 16-bit integer fields.
constexpr int kTPrintShorts[] = {
    0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 32, 34, 36, 38, 40, 42, 44,
    46, 48, 50, 52, 54, 62, 64, 66, 78,
    82, 84, 86, 88, 90, 92, 94, 96, 98, 100, 102, 104, 106, 108, 110, 112, 114, 116, 118,
};

void driver_error(const char *what, OSErr err)
{
    char text[64];
    std::snprintf(text, sizeof text, "Error in %s (%d)", what, int(err));
    show_message_alert(741, text);
}

} // namespace

Print_Driver_Services &print_driver_services() { return g_driver; }
void reset_print_driver_services() { g_driver = Print_Driver_Services{}; }

void install_print_driver_services()
{
    // PrOpen is paired with PrClose even when opening fails. The print record is touched only
    // after a clean open.
    g_driver.print_default = [](Handle record) {
        PrOpen();
        OSErr err = PrError();
        if (err == noErr) {
            PrintDefault(reinterpret_cast<THPrint>(record));
            err = PrError();
        }
        // The error was taken before this call, so the caller learns how the open or the default
        // step went, not how the close went.
        PrClose();
        return err;
    };
    g_driver.validate = [](Handle record) {
        PrOpen();
        OSErr err = PrError();
        if (err == noErr) {
            PrValidate(reinterpret_cast<THPrint>(record));
            err = PrError();
        }
        PrClose();
        return err;
    };
}

// Swaps only the listed offsets. Bytes 30-31, 56-61, 68-77 and 80-81 are not in the table and stay
// as they are. A second call undoes the first, so the same function serves reading and writing.
void swap_tprint(void *print_record)
{
    auto *b = static_cast<UInt8 *>(print_record);
    for (int at : kTPrintShorts) {
        UInt8 t = b[at];
        b[at] = b[at + 1];
        b[at + 1] = t;
    }
}

void new_print_record(Print_Setup_Handle setup)
{
    if (!setup)
        return;
    (*setup)->valid = 1;
    if ((*setup)->print_record)
        DisposeHandle((*setup)->print_record);
    (*setup)->print_record = nullptr;
    // Allocation can move relocatable blocks, so the code goes through *setup again after this
    // call and keeps no pointer into the record across it.
    Handle record = NewHandleClear(kTPrintSize);
    if (!record) {
        (*setup)->valid = 0;
        return;
    }
    (*setup)->print_record = record;
    // Without a driver the zeroed record stands as the default. If the driver fails, the record
    // stays attached and only the valid flag is cleared.
    OSErr err = g_driver.print_default ? g_driver.print_default(record) : OSErr(noErr);
    if (err != noErr) {
        driver_error("PrintDefault", err);
        (*setup)->valid = 0;
        return;
    }
    err = g_driver.validate ? g_driver.validate(record) : OSErr(noErr);
    if (err != noErr) {
        driver_error("PrValidate", err);
        (*setup)->valid = 0;
    }
}

Print_Setup_Handle new_print_setup()
{
    // The cleared block matters: new_print_record disposes of any print_record it finds, so the
    // field must start as null.
    auto setup = reinterpret_cast<Print_Setup_Handle>(NewHandleClear(sizeof(Print_Setup)));
    if (setup)
        new_print_record(setup);
    return setup;
}

void dispose_print_setup(Print_Setup_Handle setup)
{
    if (!setup)
        return;
    if ((*setup)->print_record)
        DisposeHandle((*setup)->print_record);
    DisposeHandle(Handle(setup));
}

void write_tprint(Stream stream, void *body)
{
    // The swap is done on a copy, which leaves the live record in host order. A body shorter than
    // 120 bytes is padded with zeros.
    UInt8 b[kTPrintSize] = {};
    Size size = stream_body_size(stream);
    std::memcpy(b, body, size_t(size < kTPrintSize ? size : kTPrintSize));
    swap_tprint(b);
    stream_write_bytes(stream, b, kTPrintSize);
}

void read_tprint(Stream stream, void *body, SInt32)
{
    auto *b = static_cast<UInt8 *>(grow_record(stream, body, kTPrintSize));
    if (!b)
        return;
    Size available = stream_object_remaining(stream);
    // A record stored short is read only as far as it goes, so the read does not run into the next
    // object.
    stream_read_bytes(stream, b, available < kTPrintSize ? available : kTPrintSize);
    swap_tprint(b);
}

void write_print_setup(Stream stream, void *body)
{
    const auto *p = static_cast<const Print_Setup *>(body);
    stream_write_u32(stream, UInt32(p->valid));
    stream_write_u32(stream, 0); // the handle slot
    // Announces the 120 bytes that write_tprint produces whatever the size of the handle. It has
    // to come before the object is written.
    stream_set_stored_size(stream, kTPrintSize);
    stream_write_object(stream, write_tprint, "TPrint", p->print_record, kStoreHandle, false, kTPrintVersion);
}

void read_print_setup(Stream stream, void *body, SInt32)
{
    auto *p = static_cast<Print_Setup *>(grow_record(stream, body, Size(sizeof(Print_Setup))));
    if (!p)
        return;
    p->valid = SInt32(stream_read_u32(stream));
    stream_read_u32(stream);
    p->print_record = nullptr;
    auto record = static_cast<Handle>(stream_read_object(stream, read_tprint, "TPrint", nullptr, kStoreHandle, false));
    // After a stream error the record is attached as it came, so it stays reachable from its
    // owner. It is neither validated nor disposed of here.
    if (stream_error(stream)) {
        p->print_record = record;
        return;
    }
    // A missing or short record overrules the stored flag and sends control to the disposal below.
    // From here on, valid == 1 implies a record of at least 120 bytes.
    if (!record || GetHandleSize(record) < kTPrintSize)
        p->valid = 0;
    if (p->valid == 1) {
        p->print_record = record;
        // A record that the driver rejects is kept, with only the flag cleared.
        OSErr err = g_driver.validate ? g_driver.validate(record) : OSErr(noErr);
        if (err != noErr)
            p->valid = 0;
        return;
    }
    // A record without data, or not marked valid, is replaced by a fresh default once the whole
    // document is read (finish_document_read), so that a damaged document leaves nothing behind.
    if (record) {
        // The stream has to drop its note of the handle before the handle is freed, or it would be
        // left with a dangling one.
        stream_forget_object(stream, record);
        DisposeHandle(record);
    }
    p->valid = 0;
}
