#include "store/document/diagram_streams.h"

// Placeholders until the records are written out field by field.
void write_diagram_struct(Stream stream, void *body) {}
void read_diagram_struct(Stream stream, void *body, SInt32 version) {}
void write_slider_type(Stream stream, void *body) {}
void read_slider_type(Stream stream, void *body, SInt32 version) {}
void write_slider_type_array(Stream stream, void *body) {}
void read_slider_type_array(Stream stream, void *body, SInt32 version) {}
void write_gf_type(Stream stream, void *body) {}
void read_gf_type(Stream stream, void *body, SInt32 version) {}
void write_lid_info_array(Stream stream, void *body) {}
void read_lid_info_array(Stream stream, void *body, SInt32 version) {}
void write_lid_info(Stream stream, void *body) {}
void read_lid_info(Stream stream, void *body, SInt32 version) {}
void write_log_condn(Stream stream, void *body) {}
void read_log_condn(Stream stream, void *body, SInt32 version) {}
void write_scene(Stream stream, void *body) {}
void read_scene(Stream stream, void *body, SInt32 version) {}
void write_button_type(Stream stream, void *body) {}
void read_button_type(Stream stream, void *body, SInt32 version) {}
void write_condition(Stream stream, void *body) {}
void write_poster_info(Stream stream, void *body) {}
void write_poster_tab(Stream stream, void *body) {}
void write_story_list(Stream stream, void *body) {}
void read_story_list(Stream stream, void *body, SInt32 version) {}
void write_story_entity_handle(Stream stream, void *body) {}
void read_story_entity_handle(Stream stream, void *body, SInt32 version) {}
void write_story_entity(Stream stream, void *body) {}
void read_story_entity(Stream stream, void *body, SInt32 version) {}
void write_annotation_info(Stream stream, void *body) {}
void read_annotation_info(Stream stream, void *body, SInt32 version) {}
void write_startup(Stream stream, void *body) {}
void read_startup(Stream stream, void *body, SInt32 version) {}
void write_startup_page(Stream stream, void *body) {}
void read_startup_page(Stream stream, void *body, SInt32 version) {}
void write_media_tab(Stream stream, void *body) {}
void read_sound_tab(Stream stream, void *body, SInt32 version) {}
void read_movie_tab(Stream stream, void *body, SInt32 version) {}
void write_picture_tab(Stream stream, void *body) {}
void read_picture_tab(Stream stream, void *body, SInt32 version) {}
void write_picture_data(Stream stream, void *body) {}
void read_picture_data(Stream stream, void *body, SInt32 version) {}
void write_movie_attach(Stream stream, void *body) {}
void read_movie_attach(Stream stream, void *body, SInt32 version) {}
void write_movie_rate(Stream stream, void *body) {}
void read_movie_rate(Stream stream, void *body, SInt32 version) {}
