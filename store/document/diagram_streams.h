// Stream forms of the diagram objects and of the interface records they carry: sliders,
// graphical inputs, list inputs, logs, buttons and conditions, posters, stories, annotations,
// start-up pages and the media tabs.
#pragma once

#include "store/stream/stream.h"

struct Button_Type;
struct diagram_struct;

constexpr SInt32 kDiagramStructVersion = 513; // "diagram_struct"
constexpr SInt32 kSliderTypeVersion = 256; // "slider_type"
constexpr SInt32 kSliderTypeArrayVersion = 256; // "slider_type_array"
constexpr SInt32 kGfTypeVersion = 256; // "gf_type"
constexpr SInt32 kLidInfoArrayVersion = 256; // "lid_info_array"
constexpr SInt32 kLidInfoVersion = 256; // "lid_info"
constexpr SInt32 kLogCondnVersion = 256; // "Log_Condn"
constexpr SInt32 kLogPageVersion = 256; // "Log_Page"
constexpr SInt32 kButtonTypeVersion = 515; // "Button_Type"
constexpr SInt32 kConditionVersion = 256; // "Condition"
constexpr SInt32 kPosterInfoVersion = 512; // "Poster_Info"
constexpr SInt32 kPosterTabVersion = 512; // "Poster_Tab"
constexpr SInt32 kStoryListVersion = 256; // "Story_List"
constexpr SInt32 kStoryEntityHandleVersion = 256; // "Story_Entity_Handle"
constexpr SInt32 kStoryEntityVersion = 513; // "Story_Entity"
constexpr SInt32 kAnnotationInfoHandleVersion = 256; // "Annotation_Info_Handle"
constexpr SInt32 kStartupVersion = 256; // "Startup"
constexpr SInt32 kStartupPageVersion = 256; // "startup_page"
constexpr SInt32 kSoundTabVersion = 257; // "Sound_Tab"
constexpr SInt32 kMovieTabVersion = 257; // "Movie_Tab"
constexpr SInt32 kPictureTabVersion = 257; // "Picture_Tab"
constexpr SInt32 kPictureDataVersion = 256; // "Picture_Data"
constexpr SInt32 kMovieAttachVersion = 256; // "movie_attach"
constexpr SInt32 kMovieRateVersion = 256; // "Movie_Rate"

// --- Buttons in the older release's form ---
// Empty in this program. The older release's configuration fills it at start-up; every button of
// a document it writes then takes that release's form ("Button_Type" version 513): the story is
// one flat list of steps, its count at +84 and the steps after the references, each step
// ("Story_Entity" version 256) naming a variable with its note; no sector reference and no
// picture face. A stream writes one version of a record type, so the form holds for the whole
// document.
constexpr SInt32 kFlatButtonTypeVersion = 513;
constexpr SInt32 kFlatStoryEntityVersion = 256;
struct Flat_Story_Hooks {
    // The number of steps the button's story is written with (0 for none).
    SInt16 (*step_count)(const Button_Type *button);
    // Writes those steps as one "Story_Entity_Handle" (its null for none).
    void (*write_steps)(Stream stream, const Button_Type *button);
    // The outermost Flat_Buttons_Scope ends: what the writes kept for both passes goes.
    void (*write_ended)();
};
Flat_Story_Hooks &flat_story_hooks();
void reset_flat_story_hooks();
// While one lives, the buttons written take that form when the hooks are filled: the document
// writer holds one, so the clipboard and the undo of deletions keep the current form.
class Flat_Buttons_Scope {
public:
    Flat_Buttons_Scope();
    ~Flat_Buttons_Scope();
    Flat_Buttons_Scope(const Flat_Buttons_Scope &) = delete;
    Flat_Buttons_Scope &operator=(const Flat_Buttons_Scope &) = delete;

private:
    bool saved_;
};

// The 146-byte image of a diagram object, every field at its offset: big-endian as old model
// files hold it, little-endian as the clipboard's diagram record and the undo stream of deletions
// carry it. Handles travel as 32-bit working values: written from `handle_words` (the record's
// 11 handle fields in offset order) or, without it, from the record's own handles (nonzero for
// each that is set); reading gives them back in `handle_words` when asked and leaves every handle
// of the record null. Bytes the record has no field for (+1, +104) are left as they are.
enum class Image_Byte_Order { big_endian, little_endian };
constexpr int kDiagramHandleFields = 11;
void encode_diagram_image(const diagram_struct *d, UInt8 *image, Image_Byte_Order order, const UInt32 *handle_words);
void decode_diagram_image(const UInt8 *image, diagram_struct *d, Image_Byte_Order order, UInt32 *handle_words);

void write_diagram_struct(Stream stream, void *body);
void read_diagram_struct(Stream stream, void *body, SInt32 version);
void write_slider_type(Stream stream, void *body);
void read_slider_type(Stream stream, void *body, SInt32 version);
void write_slider_type_array(Stream stream, void *body);
void read_slider_type_array(Stream stream, void *body, SInt32 version);
void write_gf_type(Stream stream, void *body);
void read_gf_type(Stream stream, void *body, SInt32 version);
void write_lid_info_array(Stream stream, void *body);
void read_lid_info_array(Stream stream, void *body, SInt32 version);
void write_lid_info(Stream stream, void *body);
void read_lid_info(Stream stream, void *body, SInt32 version);
void write_log_condn(Stream stream, void *body);
void read_log_condn(Stream stream, void *body, SInt32 version);
void write_scene(Stream stream, void *body);
void read_scene(Stream stream, void *body, SInt32 version);
void write_button_type(Stream stream, void *body);
void read_button_type(Stream stream, void *body, SInt32 version);
void write_condition(Stream stream, void *body);
void read_condition(Stream stream, void *body, SInt32 version); // also "Condition_Type"
void write_poster_info(Stream stream, void *body);
void read_poster_info(Stream stream, void *body, SInt32 version);
void write_poster_tab(Stream stream, void *body);
void read_poster_tab(Stream stream, void *body, SInt32 version);
void write_story_list(Stream stream, void *body);
void read_story_list(Stream stream, void *body, SInt32 version);
void write_story_entity_handle(Stream stream, void *body);
void read_story_entity_handle(Stream stream, void *body, SInt32 version);
void write_story_entity(Stream stream, void *body);
void read_story_entity(Stream stream, void *body, SInt32 version);
void write_annotation_info(Stream stream, void *body);
void read_annotation_info(Stream stream, void *body, SInt32 version);
void write_startup(Stream stream, void *body);
void read_startup(Stream stream, void *body, SInt32 version);
void write_startup_page(Stream stream, void *body);
void read_startup_page(Stream stream, void *body, SInt32 version);
void write_media_tab(Stream stream, void *body);
void read_sound_tab(Stream stream, void *body, SInt32 version);
void read_movie_tab(Stream stream, void *body, SInt32 version);
void write_picture_tab(Stream stream, void *body);
void read_picture_tab(Stream stream, void *body, SInt32 version);
void write_picture_data(Stream stream, void *body);
void read_picture_data(Stream stream, void *body, SInt32 version);
void write_movie_attach(Stream stream, void *body);
void read_movie_attach(Stream stream, void *body, SInt32 version);
void write_movie_rate(Stream stream, void *body);
void read_movie_rate(Stream stream, void *body, SInt32 version);

// --- Objects for the owners of these records ---
// The record types above whose in-memory block is wider than their stored form are written
// through these calls (or with stream_set_stored_size before stream_write_object), so that object
// headers record the stored sizes.

// A media attachment ("Sound_Tab", "Movie_Tab", "Picture_Tab" by kind) as a handle object.
void write_media_object(Stream stream, Handle tab, SInt32 kind);
// Reads one; a sound or movie that names no file, or a picture that holds no picture, is
// dropped: closed through its kind's closer, freed, answered as null, and the document marked
// changed.
Handle read_media_object(Stream stream, SInt32 kind);
// Frees an attachment that the stream read (the stream forgets it and its parts): the drop above.
void drop_media(Stream stream, Handle tab, SInt32 kind);
// A variable's "Poster_Info". Reading answers null for posters older than the current form,
// which are skipped; it reads through the posters' read procedure once they have set it.
void write_poster_object(Stream stream, Handle poster);
Handle read_poster_object(Stream stream);
