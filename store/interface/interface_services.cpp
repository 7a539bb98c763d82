/*
 * Routes requests from the record stream code to whichever subsystem has filled its entry in one
 * shared table, and uses a default when the entry is null. Beside that table it keeps what is
 * known of the document being read: its path, format number, two lookup flags and a count of
 * changes. All of this is plain global state without locking, so it describes one document at a
 * time.
 */
#include "store/interface/interface_services.h"

#include "store/document/record_hooks.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

long g_change_marks = 0;
UInt16 g_format = kCurrentDocumentFormat;
bool g_reading_media = false;
bool g_movie_lookup = true;

std::string g_media_document;
UInt32 g_open_serial = 0;

// The name is a length-prefixed string: with name[0] = 5 the path is the 5 bytes from name[1] on.
// The error_code overload turns a file system error into false instead of an exception.
bool default_lookup(SInt32, Media_Tab *tab)
{
    if (!media_names_file(tab))
        return false;
    const std::string path(reinterpret_cast<const char *>(tab->location.name + 1), tab->location.name[0]);
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error) && !error;
}

void default_mark() { ++g_change_marks; }

Interface_Stream_Services g_services{};

} // namespace

Interface_Stream_Services &interface_stream_services() { return g_services; }

// The media path, the open serial and the read context's release, stage and build are left as they
// were, so serials handed out before a reset do not come round again.
void reset_interface_stream_services()
{
    g_services = Interface_Stream_Services{};
    g_change_marks = 0;
    g_format = kCurrentDocumentFormat;
    g_reading_media = false;
    g_movie_lookup = true;
}

bool svc_lookup_media(SInt32 kind, Media_Tab *tab)
{
    return g_services.lookup_media ? g_services.lookup_media(kind, tab) : default_lookup(kind, tab);
}

void set_media_document_path(const char *path)
{
    // Null becomes the empty path, because a std::string cannot be assigned from null. A pointer
    // obtained earlier from media_document_path may be stale after this.
    g_media_document = path ? path : "";
    ++g_open_serial;
}

const char *media_document_path() { return g_media_document.c_str(); }
UInt32 media_open_serial() { return g_open_serial; }

void svc_close_media(SInt32 kind, Handle tab)
{
    if (g_services.close_media && tab)
        g_services.close_media(kind, tab);
}

void svc_mark_document_changed()
{
    if (g_services.mark_document_changed)
        g_services.mark_document_changed();
    else
        default_mark();
}

void svc_slider_defaults(Slider_Type *record)
{
    if (g_services.slider_defaults && record)
        g_services.slider_defaults(record);
}

void svc_check_object_movie_files(Drawing_Handle drawing, SInt16 object)
{
    if (g_services.check_object_movie_files)
        g_services.check_object_movie_files(drawing, object);
}

long document_change_marks() { return g_change_marks; }

void set_document_versions(UInt16 format, UInt16 release, UInt16 stage_build)
{
    g_format = format;
    Document_Read_Context &context = document_read_context();
    context.release = release;
    // A word of 0x2014 splits into stage 0x20 and build 0x14; document_versions joins them back
    // into 0x2014.
    context.stage = UInt8(stage_build >> 8);
    context.build = UInt8(stage_build);
}

Document_Versions document_versions()
{
    const Document_Read_Context &context = document_read_context();
    return {g_format, context.release, UInt16((context.stage << 8) | context.build)};
}

bool document_is_dev_build_up_to(int build)
{
    const Document_Read_Context &context = document_read_context();
    return context.release == 0x0400 && context.stage == 0x20 && int(context.build) <= build;
}

bool reading_media() { return g_reading_media; }
void set_reading_media(bool on) { g_reading_media = on; }
bool movie_lookup_on() { return g_movie_lookup; }
void set_movie_lookup_on(bool on) { g_movie_lookup = on; }
