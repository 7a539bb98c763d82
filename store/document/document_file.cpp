// Saving and opening document files.
#include "store/document/document_file.h"

#include "store/containers/container_streams.h"
#include "store/document/record_hooks.h"
#include "store/interface/interface_services.h"
#include "store/model/drawing_model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "store/stream/dependents.h"
#include "store/stream/stream_internal.h"
#include "toolbox/memory.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

Document_Run_Hooks g_run;
Document_Dde_Hooks g_dde;

void put_le(char *at, UInt64 value, int width)
{
    for (int i = 0; i < width; ++i)
        at[i] = char(UInt8(value >> (8 * i)));
}

UInt64 get_le(const char *at, int width)
{
    UInt64 v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | UInt8(at[i]);
    return v;
}

void raw_dde_write(Stream stream, void *body) { raw_write_proc(stream, body); }
void raw_dde_read(Stream stream, void *body, SInt32 version) { raw_read_proc(stream, body, version); }

Type_Descriptor *dde_descriptor()
{
    return make_type_descriptor("LIST", list_write_proc, list_read_proc, kLISTStreamVersion,
                                make_type_descriptor("Dde_Trans", g_dde.write ? g_dde.write : raw_dde_write,
                                                     g_dde.read ? g_dde.read : raw_dde_read,
                                                     g_dde.version ? g_dde.version : 256, nullptr));
}

// Everything one pass writes: the Book, then the DDE links.
void write_document(Stream stream, Book_Handle book, LIST *links)
{
    stream_set_user_value(stream, 0);
    stream_set_stored_size(stream, kBookStoredSize);
    stream_write_object(stream, write_book, "Book", book, kStoreHandle, false, kBookVersion);
    stream_write_with(stream, dde_descriptor(), links, kStorePointer);
}

// Text `item` of string list `list`, with "%s" (or, lacking one, the end) taking `detail`.
std::string message_text(SInt16 list, SInt16 item, const std::string &detail)
{
    Str255 s = {};
    store_string(s, list, item);
    std::string text(reinterpret_cast<const char *>(s + 1), s[0]);
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, detail);
    else if (!detail.empty())
        text += text.empty() ? detail : " " + detail;
    return text;
}

void tell(short alert, SInt16 list, SInt16 item, const std::string &detail)
{
    show_message_alert(alert, message_text(list, item, detail).c_str());
}

// A Drawing_Model builds its object grid while it is read, outside the stream's records: a
// refused document frees the grids of the drawings it read before the stream frees the blocks.
void free_read_drawing_grids(Stream stream)
{
    for (const Read_Entry &e : stream->read_map) {
        if (!e.object || e.storage != kStoreHandle || e.type == 0 || e.type >= stream->read_types.size() ||
            stream->read_types[e.type].name != "Drawing_Model")
            continue;
        auto drawing = static_cast<Drawing_Handle>(e.object);
        if (GetHandleSize(Handle(drawing)) >= Size(sizeof(Drawing_Model)) && (*drawing)->grid) {
            svc_dispose_object_grid((*drawing)->grid);
            (*drawing)->grid = nullptr;
        }
    }
}

void free_read_object(void *object, SInt32 storage, void *)
{
    if (storage == kStoreHandle)
        DisposeHandle(static_cast<Handle>(object));
    else if (storage == kStorePointer)
        DisposePtr(static_cast<Ptr>(object));
}

} // namespace

Document_Run_Hooks &document_run_hooks() { return g_run; }
void reset_document_run_hooks() { g_run = Document_Run_Hooks{}; }
Document_Dde_Hooks &document_dde_hooks() { return g_dde; }
void reset_document_dde_hooks() { g_dde = Document_Dde_Hooks{}; }

void build_document_header(Stream_Header *header, OSType document_type, const Saved_Run &run)
{
    init_stream_header(header, kDocumentSignature, document_type, kDocumentFormat, kProgramRelease, kProgramStage);
    std::memset(header->text, 0, sizeof header->text);
    // The caller text keeps the writing machine's (little-endian) order.
    put_le(header->text + 0, UInt32(SInt32(run.state)), 4);
    put_le(header->text + 4, UInt32(run.plotted_points), 4);
    UInt64 bits;
    std::memcpy(&bits, &run.sim_time, 8);
    put_le(header->text + 8, bits, 8);
}

Saved_Run header_saved_run(const Stream_Header *header)
{
    Saved_Run run;
    run.state = SInt16(SInt32(UInt32(get_le(header->text + 0, 4))));
    run.plotted_points = SInt32(UInt32(get_le(header->text + 4, 4)));
    UInt64 bits = get_le(header->text + 8, 8);
    std::memcpy(&run.sim_time, &bits, 8);
    return run;
}

SInt32 write_document_bytes(Book_Handle book, OSType document_type, Handle *bytes)
{
    *bytes = nullptr;
    if (!book)
        return kStreamParamError;
    install_document_tree_hooks();
    Saved_Run run;
    run.state = g_run.run_state ? g_run.run_state() : 0;
    if (run.state == 2) {
        run.plotted_points = g_run.plotted_points ? g_run.plotted_points() : 0;
        run.sim_time = g_run.sim_time ? g_run.sim_time() : 0;
    } else if (run.state != 0) {
        run.state = 0; // a run going on cannot be taken up again: the document opens stopped
    }
    Stream_Header header;
    build_document_header(&header, document_type, run);

    LIST *own_links = nullptr;
    LIST *links = g_dde.links ? g_dde.links() : nullptr;
    if (!links) {
        own_links = list_create(nullptr, 0, 4, kElementValue);
        links = own_links;
    }
    Stream counting = open_counting_stream(nullptr);
    write_document(counting, book, links);
    SInt32 err = stream_error(counting);
    Handle memory = nullptr;
    if (!err) {
        memory = NewHandle(stream_size(counting));
        if (!memory)
            err = kStreamNoObjectMemory;
    }
    if (!err) {
        // The measured size: the memory pass writes into it without growing it.
        Stream file = open_handle_stream(&memory, &header, true, counting);
        if (!file) {
            err = kStreamNoObjectMemory;
        } else {
            write_document(file, book, links);
            err = stream_error(file);
            if (!err && stream_position(file) != stream_size(counting))
                err = kStreamMismatch;
            if (!err)
                SetHandleSize(memory, stream_position(file));
            close_stream(file);
        }
    }
    close_stream(counting);
    release_window_records();
    if (own_links)
        list_dispose(own_links);
    if (err) {
        if (memory)
            DisposeHandle(memory);
        return err;
    }
    *bytes = memory;
    return 0;
}

bool save_document_safely(Book_Handle book, const FSSpec *document, OSType document_type)
{
    if (g_run.close_running_story)
        g_run.close_running_story();
    Handle bytes = nullptr;
    SInt32 err = write_document_bytes(book, document_type, &bytes);
    if (err) {
        tell(911, 2500, 4, stream_error_text(err));
        return false;
    }
    OSErr file_err = write_file_atomically(document, *bytes, long(GetHandleSize(bytes)));
    DisposeHandle(bytes);
    if (file_err != noErr) {
        char detail[32];
        std::snprintf(detail, sizeof detail, "(%d)", int(file_err));
        tell(911, 2500, 4, detail);
        return false;
    }
    return true;
}

SInt32 read_document_bytes(Handle bytes, Open_Result *result)
{
    *result = Open_Result{};
    if (!bytes)
        return kStreamParamError;
    install_document_tree_hooks();
    Stream_Header header{};
    Handle holder = bytes;
    Stream stream = open_handle_stream(&holder, &header, false, nullptr);
    if (!stream)
        return kOpenNoMemory;
    SInt32 err = stream_error(stream);
    if (err) {
        tell(741, 2500, 6, stream_error_text(err));
        close_stream(stream);
        return err;
    }
    UInt16 format = header.a;
    if (format < kOldestDocumentFormat) {
        tell(741, 2500, 18, "");
        close_stream(stream);
        return kOpenRefusedTooOld;
    }
    if (format > kDocumentFormat) {
        char version[16];
        std::snprintf(version, sizeof version, "%d.%d", format >> 8, (format >> 4) & 0xF);
        tell(741, 1000, 38, version);
        close_stream(stream);
        return kOpenRefusedTooNew;
    }
    if (format < kDocumentFormat && !show_message_alert(743, message_text(1000, 37, "").c_str())) {
        close_stream(stream);
        return kOpenDeclined;
    }
    result->format = format;
    result->release = header.b;
    result->stage = header.c;
    result->document_type = header.file_type;
    result->run = header_saved_run(&header);
    if (result->run.state != 2)
        result->run = Saved_Run{}; // only a pause can be taken up again

    // The read procedures see the file's words; the parts of the open document stay aside.
    Document_File_Words saved_words = document_file_words();
    document_file_words() = Document_File_Words{format, header.b, header.c};
    Document_Versions saved_versions = document_versions();
    set_document_versions(format, header.b, header.c);
    Document_Read_Context saved_context = document_read_context();
    document_read_context() = Document_Read_Context{header.b, UInt8(header.c >> 8), UInt8(header.c & 0xFF),
                                                    result->run.state};
    Current_Parts saved_parts = current_parts();
    Simulation_Handle saved_sim = current_simulation_model();
    Drawing_Handle saved_drawing = current_drawing_model();
    current_parts() = Current_Parts{};

    stream_set_user_value(stream, 0);
    auto book = static_cast<Book_Handle>(stream_read_object(stream, read_book, "Book", nullptr, kStoreHandle, false));
    LIST *links = nullptr;
    if (!stream_error(stream))
        links = static_cast<LIST *>(stream_read_with(stream, dde_descriptor(), kStorePointer));
    err = stream_error(stream);
    if (!err && !book)
        err = kStreamUnknownObject;
    if (!err && !document_tree_sound(book))
        err = kOpenDamaged;
    document_file_words() = saved_words;
    set_document_versions(saved_versions.format, saved_versions.release, saved_versions.stage_build);
    document_read_context() = saved_context;
    if (err) {
        // Everything read is freed once, by the stream's own record of it; nothing read stays current.
        dependents_reset_links();
        free_read_drawing_grids(stream);
        stream_for_each_read_object(stream, free_read_object, nullptr);
        close_stream(stream);
        current_parts() = saved_parts;
        set_simulation_model(saved_sim);
        set_drawing_model(saved_drawing);
        tell(741, 2500, 6, err > 0 ? stream_error_text(err) : "");
        return err;
    }
    close_stream(stream);
    if (links) {
        if (g_dde.take_links)
            g_dde.take_links(links);
        else
            list_dispose(links);
    }
    finish_document_read(book);
    result->book = book;
    if (result->run.state == 2 && g_run.resume_saved_run)
        g_run.resume_saved_run(result->run.sim_time, result->run.plotted_points);
    return 0;
}

SInt32 open_model_document(const FSSpec *file, Open_Result *result)
{
    *result = Open_Result{};
    SInt16 ref = 0;
    if (!file || FSpOpenDF(file, fsRdPerm, &ref) != noErr) {
        tell(741, 2500, 6, "");
        return kOpenFileError;
    }
    long size = 0;
    OSErr e = GetEOF(ref, &size);
    if (e == noErr && (size < 0 || Size(size) > FreeMem())) {
        FSClose(ref);
        tell(911, 3000, 7, "");
        return kOpenNoMemory;
    }
    Handle bytes = e == noErr ? NewHandle(Size(size)) : nullptr;
    if (!bytes) {
        FSClose(ref);
        if (e == noErr)
            tell(911, 3000, 7, "");
        else
            tell(741, 2500, 6, "");
        return e == noErr ? SInt32(kOpenNoMemory) : SInt32(kOpenFileError);
    }
    long count = size;
    e = size > 0 ? FSRead(ref, &count, *bytes) : OSErr(noErr);
    FSClose(ref);
    if (e != noErr || count != size) {
        DisposeHandle(bytes);
        tell(741, 2500, 6, "");
        return kOpenFileError;
    }
    SInt32 err = read_document_bytes(bytes, result);
    DisposeHandle(bytes);
    return err;
}
