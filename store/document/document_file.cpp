// Saving and opening document files.
#include "store/document/document_file.h"

#include "store/containers/container_streams.h"
#include "store/document/diagram_streams.h"
#include "store/document/edition_sections.h"
#include "store/document/model_streams.h"
#include "store/document/pad_streams.h"
#include "store/document/record_hooks.h"
#include "store/interface/interface_services.h"
#include "store/model/drawing_model.h"
#include "store/model/sense_setup.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "store/stream/dependents.h"
#include "toolbox/files/files.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/region.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstring>
#include <unordered_set>
#include <string>
#include <vector>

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
    if (g_dde.stored_size > 0 && g_dde.native_size > 0)
        return value_list_descriptor("Dde_Trans", g_dde.write ? g_dde.write : raw_dde_write,
                                     g_dde.read ? g_dde.read : raw_dde_read, g_dde.version ? g_dde.version : 256,
                                     g_dde.stored_size, g_dde.native_size);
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

// Shows the text of a string list filled with the values.
void tell(short alert, SInt16 list, SInt16 item, std::initializer_list<std::string> values)
{
    Str255 s = {};
    store_string(s, list, item);
    std::string format(reinterpret_cast<const char *>(s + 1), s[0]);
    show_message_alert(alert, fill_placeholders(format, values).c_str());
}

// The name a message gives the document: its file's name, else the untitled name.
std::string name_for_messages(const char *display_name)
{
    if (display_name && *display_name)
        return display_name;
    Str255 s = {};
    store_string(s, 3000, 2);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

std::string spec_name(const FSSpec *spec)
{
    return spec ? std::string(reinterpret_cast<const char *>(spec->name + 1), spec->name[0]) : std::string();
}

// A scratch file of one of our saves that was cut short: empty (killed before any byte was
// written) or starting with a document's stream header.
bool left_by_a_save(const UInt8 *head, long size)
{
    if (size == 0)
        return true;
    if (size < 16)
        return false;
    const OSType signature = OSType(head[12]) << 24 | OSType(head[13]) << 16 | OSType(head[14]) << 8 | head[15];
    return signature == kDocumentSignature;
}

std::string version_text(UInt16 version) { return std::to_string(version >> 8); }

// The Scripts of the Book-level Act and of every Play's Acts.
std::vector<Script_Handle> document_scripts(Book_Handle book)
{
    std::vector<Script_Handle> scripts;
    auto add_act = [&](Handle act) {
        if (act && *act && (*reinterpret_cast<Act_Handle>(act))->script)
            scripts.push_back((*reinterpret_cast<Act_Handle>(act))->script);
    };
    add_act((*book)->act);
    List_Handle plays = (*book)->list;
    for (SInt32 i = 0; plays && i < list_cursor_count(plays); ++i) {
        auto play = static_cast<Book_Handle>(list_cursor_nth(plays, i));
        List_Handle acts = play && *play ? (*play)->list : nullptr;
        for (SInt32 k = 0; acts && k < list_cursor_count(acts); ++k)
            add_act(static_cast<Handle>(list_cursor_nth(acts, k)));
    }
    return scripts;
}

// What the two passes of a save share.
struct Save_Job {
    Book_Handle book;
    Stream_Header *header;
    LIST *links;
    Handle memory = nullptr;
    SInt32 err = 0;
};

// Measures the document with a counting stream, then writes it into a block of the measured size.
void write_both_passes(void *context)
{
    auto *job = static_cast<Save_Job *>(context);
    Stream counting = open_counting_stream(nullptr);
    write_document(counting, job->book, job->links);
    SInt32 err = stream_error(counting);
    Handle memory = nullptr;
    if (!err) {
        memory = NewHandle(stream_size(counting));
        if (!memory)
            err = kStreamNoObjectMemory;
    }
    if (!err) {
        // The measured size: the memory pass writes into it without growing it.
        Stream file = open_handle_stream(&memory, job->header, true, counting);
        if (!file) {
            err = kStreamNoObjectMemory;
        } else {
            write_document(file, job->book, job->links);
            err = stream_error(file);
            if (!err && stream_position(file) != stream_size(counting))
                err = kStreamMismatch;
            if (!err)
                SetHandleSize(memory, stream_position(file));
            close_stream(file);
        }
    }
    close_stream(counting);
    if (err && memory) {
        DisposeHandle(memory);
        memory = nullptr;
    }
    job->memory = memory;
    job->err = err;
}

// Frees an object read from a refused document once, unless it is in the set given (data) of
// records that others hold; each object freed joins the set. (A units record the library shared
// between entities is the object of more than one read.)
void free_read_object(void *object, SInt32 storage, void *data)
{
    if (data && !static_cast<std::unordered_set<void *> *>(data)->insert(object).second)
        return;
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
    // A paused sensitivity set has the varied definitions in the model: the document keeps the
    // original ones.
    Save_Job job{book, &header, links};
    const Flat_Buttons_Scope buttons_in_document_form;
    if (g_run.with_original_definitions)
        g_run.with_original_definitions(write_both_passes, &job);
    else
        write_both_passes(&job);
    release_window_records();
    if (own_links)
        list_dispose(own_links);
    if (job.err)
        return job.err;
    *bytes = job.memory;
    return 0;
}

SInt32 write_document_safely(Book_Handle book, const FSSpec *document, OSType document_type,
                             const std::function<bool(Size bytes)> &room)
{
    if (g_run.close_running_story)
        g_run.close_running_story();
    // No edition section is registered on this platform: none is kept in the file.
    drop_unregistered_sections(book);
    Handle bytes = nullptr;
    SInt32 err = write_document_bytes(book, document_type, &bytes);
    if (err)
        return err;
    if (room && !room(GetHandleSize(bytes))) {
        DisposeHandle(bytes);
        return kNoRoomForDocument;
    }
    remove_stale_scratch(document, left_by_a_save);
    OSErr file_err = write_file_atomically(document, *bytes, long(GetHandleSize(bytes)));
    DisposeHandle(bytes);
    return file_err;
}

bool save_document_safely(Book_Handle book, const FSSpec *document, OSType document_type)
{
    SInt32 err = write_document_safely(book, document, document_type);
    if (err)
        tell(911, 2500, 4, {name_for_messages(spec_name(document).c_str()), document_error_text(err)});
    return err == 0;
}

std::string document_error_text(SInt32 err)
{
    if (err > 0)
        return stream_error_text(err);
    switch (err) {
    case dskFulErr: return "the disk is full";
    case permErr:
    case wrPermErr:
    case afpAccessDenied: return "permission was refused";
    case vLckdErr: return "the disk is read-only";
    case fLckdErr: return "the file is locked";
    case fnfErr: return "the file does not exist";
    case dirNFErr: return "its folder does not exist";
    case bdNamErr: return "the name cannot be used";
    case memFullErr: return "there is not enough memory";
    default: return "error " + std::to_string(err);
    }
}

namespace {

// What a read of a document is for.
enum class Read_Purpose {
    open,          // the document opens: an older format asks the conversion question
    open_agreed,   // the same, the user having agreed to the conversion already
    check,         // read through once and freed again: nothing of it stays, nothing current moves
};

// The hooks that reach beyond the records read, emptied while a document is only checked: no
// call state is made for the engine, no media file is looked for (or asked about), and the open
// document is never marked by what the read repairs.
struct Check_Hooks_Aside {
    UInt32 (*restore_call_state)(const double *, long);
    bool (*lookup_media)(SInt32, Media_Tab *);
    void (*mark_document_changed)();
    Dependent_Links_Aside *links;
    Check_Hooks_Aside()
    {
        restore_call_state = record_stream_hooks().restore_call_state;
        lookup_media = interface_stream_services().lookup_media;
        mark_document_changed = interface_stream_services().mark_document_changed;
        record_stream_hooks().restore_call_state = nullptr;
        interface_stream_services().lookup_media = nullptr;
        interface_stream_services().mark_document_changed = nullptr;
        links = set_dependent_links_aside();
    }
    ~Check_Hooks_Aside()
    {
        take_dependent_links_back(links);
        record_stream_hooks().restore_call_state = restore_call_state;
        interface_stream_services().lookup_media = lookup_media;
        interface_stream_services().mark_document_changed = mark_document_changed;
    }
};

SInt32 read_document(Handle bytes, Open_Result *result, const std::string &name, Read_Purpose purpose)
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
        // A bad or foreign header: not a document this program can read.
        tell(741, 2500, 18, {name});
        close_stream(stream);
        return err;
    }
    UInt16 format = header.a;
    if (format < kOldestDocumentFormat) {
        tell(741, 2500, 18, {name});
        close_stream(stream);
        return kOpenRefusedTooOld;
    }
    if (format > kDocumentFormat) {
        tell(741, 1000, 38, {name, std::to_string(format >> 8), std::to_string((format >> 4) & 0xF)});
        close_stream(stream);
        return kOpenRefusedTooNew;
    }
    if (format < kDocumentFormat && purpose != Read_Purpose::open_agreed) {
        Str255 s = {};
        store_string(s, 1000, 37);
        std::string question = fill_placeholders(std::string(reinterpret_cast<const char *>(s + 1), s[0]),
                                                 {name, version_text(format), std::to_string(kDocumentFormat >> 8),
                                                  std::to_string((kDocumentFormat >> 4) & 0xF)});
        if (!show_message_alert(743, question.c_str())) {
            close_stream(stream);
            return kOpenDeclined;
        }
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
    // Both taken before either is set: the versions' release and stage live in the read context.
    Document_Versions saved_versions = document_versions();
    Document_Read_Context saved_context = document_read_context();
    set_document_versions(format, header.b, header.c);
    document_read_context().run_state = result->run.state;
    Current_Parts saved_parts = current_parts();
    Simulation_Handle saved_sim = current_simulation_model();
    Drawing_Handle saved_drawing = current_drawing_model();
    current_parts() = Current_Parts{};
    auto put_back_current = [&] {
        current_parts() = saved_parts;
        set_simulation_model(saved_sim);
        set_drawing_model(saved_drawing);
    };

    std::unique_ptr<Check_Hooks_Aside> aside;
    if (purpose == Read_Purpose::check)
        aside = std::make_unique<Check_Hooks_Aside>();
    stream_set_user_value(stream, 0);
    log_read_drawings();
    log_read_pad_regions();
    log_read_units();
    log_read_model_parts();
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
        if (!aside)
            dependents_reset_links();
        take_read_drawings(); // their grids were never made
        drop_read_model_parts();
        for (Handle region : take_read_pad_regions())
            DisposeRgn(reinterpret_cast<RgnHandle>(region));
        // The units library's own records stay; those it took from this document it gives back.
        std::unordered_set<void *> kept;
        std::vector<Adopted_Units> units = take_read_units();
        for (const Adopted_Units &a : units)
            if (a.added && record_stream_hooks().release_document_units)
                record_stream_hooks().release_document_units(a.units);
        for (const Adopted_Units &a : units)
            if (!a.added && std::none_of(units.begin(), units.end(),
                                         [&](const Adopted_Units &b) { return b.added && b.units == a.units; }))
                kept.insert(a.units);
        stream_for_each_read_object(stream, free_read_object, &kept);
        close_stream(stream);
        put_back_current();
        aside.reset();
        tell(741, 2500, 6, {name, err > 0 ? stream_error_text(err) : std::string("its records do not fit together")});
        return err;
    }
    close_stream(stream);
    take_read_pad_regions();     // the pads own them now
    take_read_units();           // and the entities their units
    keep_read_model_parts();     // and the models their views and indexes
    if (aside) {
        // Read whole: the document opens. It goes again as a closed document goes.
        take_read_drawings();
        if (links)
            list_dispose(links);
        dispose_book(book);
        put_back_current();
        aside.reset();
        result->book = nullptr; // the header's words stay for the caller
        return 0;
    }
    if (links) {
        if (g_dde.take_links)
            g_dde.take_links(links);
        else
            list_dispose(links);
    }
    // The derived tables of the document accepted: the drawings' object grids, and sensitivity
    // set-ups brought within their limits.
    std::vector<Drawing_Handle> drawings = take_read_drawings();
    for (Drawing_Handle drawing : drawings)
        build_drawing_grid(drawing);
    for (Script_Handle script : document_scripts(book)) {
        auto setup = reinterpret_cast<Sense_Setup_Handle>((*script)->sense_setup);
        if (!setup)
            continue;
        if (!(*setup)->page_pictures)
            (*setup)->page_pictures = NewHandleClear(Size(sizeof(Handle))); // no pictures: one empty slot
        if (g_run.repair_sense_setup)
            g_run.repair_sense_setup(Handle(setup));
    }
    finish_document_read(book);
    for (Drawing_Handle drawing : drawings)
        svc_drawing_read(drawing); // with the document's fonts in place
    for (Drawing_Handle drawing : drawings)
        for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing); i = next_object_index(drawing, i))
            if (Object_Handle o = drawing_object_handle(drawing, i); o && (*o)->movies)
                svc_check_object_movie_files(drawing, i);
    if (g_run.convert_old_story_steps)
        for (Drawing_Handle drawing : drawings)
            if (drawing && *drawing && drawing_kind(drawing) == kModelLayer && (*drawing)->owner)
                g_run.convert_old_story_steps(static_cast<Model_Handle>((*drawing)->owner));
    result->book = book;
    if (result->run.state == 2 && g_run.resume_saved_run)
        g_run.resume_saved_run(result->run.sim_time, result->run.plotted_points);
    return 0;
}

// The whole file in a new handle (*bytes), or the refusal after telling the user.
SInt32 read_file_bytes(const FSSpec *file, const std::string &name, Handle *bytes)
{
    *bytes = nullptr;
    SInt16 ref = 0;
    OSErr e = file ? FSpOpenDF(file, fsRdPerm, &ref) : OSErr(paramErr);
    if (e != noErr) {
        tell(741, 2500, 6, {name, document_error_text(e)});
        return kOpenFileError;
    }
    remove_stale_scratch(file, left_by_a_save);
    long size = 0;
    e = GetEOF(ref, &size);
    if (e == noErr && (size < 0 || Size(size) > FreeMem())) {
        FSClose(ref);
        tell(911, 3000, 7, {});
        return kOpenNoMemory;
    }
    Handle h = e == noErr ? NewHandle(Size(size)) : nullptr;
    if (!h) {
        FSClose(ref);
        if (e == noErr)
            tell(911, 3000, 7, {});
        else
            tell(741, 2500, 6, {name, document_error_text(e)});
        return e == noErr ? SInt32(kOpenNoMemory) : SInt32(kOpenFileError);
    }
    long count = size;
    e = size > 0 ? FSRead(ref, &count, *h) : OSErr(noErr);
    FSClose(ref);
    if (e != noErr || count != size) {
        DisposeHandle(h);
        tell(741, 2500, 6, {name, document_error_text(e != noErr ? e : OSErr(eofErr))});
        return kOpenFileError;
    }
    *bytes = h;
    return 0;
}

} // namespace

SInt32 read_document_bytes(Handle bytes, Open_Result *result, const char *display_name)
{
    return read_document(bytes, result, name_for_messages(display_name), Read_Purpose::open);
}

SInt32 open_model_document(const FSSpec *file, Open_Result *result, bool conversion_agreed)
{
    *result = Open_Result{};
    const std::string name = name_for_messages(spec_name(file).c_str());
    // The media the document names are looked up beside it.
    std::string document_path;
    if (!file || fsspec_to_path(file, &document_path) != noErr)
        document_path.clear();
    set_media_document_path(document_path.c_str());
    Handle bytes = nullptr;
    SInt32 err = read_file_bytes(file, name, &bytes);
    if (err)
        return err;
    err = read_document(bytes, result, name, conversion_agreed ? Read_Purpose::open_agreed : Read_Purpose::open);
    DisposeHandle(bytes);
    return err;
}

SInt32 check_document_file(const FSSpec *file, bool *conversion_agreed)
{
    if (conversion_agreed)
        *conversion_agreed = false;
    const std::string name = name_for_messages(spec_name(file).c_str());
    Handle bytes = nullptr;
    SInt32 err = read_file_bytes(file, name, &bytes);
    if (err)
        return err;
    Open_Result checked;
    err = read_document(bytes, &checked, name, Read_Purpose::check);
    DisposeHandle(bytes);
    if (!err && conversion_agreed)
        *conversion_agreed = checked.format < kDocumentFormat;
    return err;
}

void reset_document_file_words()
{
    document_file_words() = Document_File_Words{kDocumentFormat, kProgramRelease, kProgramStage};
    document_read_context() = Document_Read_Context{};
    set_document_versions(kDocumentFormat, kProgramRelease, kProgramStage);
}
