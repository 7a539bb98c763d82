/*
 * Holds the single table that callers read and fill through one reference, with every entry null
 * at start.
 */
#include "shell/program/release_variants.h"

namespace {
Release_Variants g_variants;
}

Release_Variants &release_variants() { return g_variants; }

void reset_release_variants() { g_variants = Release_Variants{}; }

bool release6_configuration()
{
    // Only these five entries count: a table with just confirm_save set still answers false.
    return g_variants.format_scale_label || g_variants.draw_vertical_axis_label || g_variants.draw_pipe_vertex_handles ||
           g_variants.container_rect_is_free || g_variants.hand_off_print;
}
