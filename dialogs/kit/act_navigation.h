// Whether the current Act has a previous or next sequence page or Scene, so that navigation
// arrows can be drawn live or dimmed. Without a current Act all four are false.
#pragma once

bool has_previous_sequence();
bool has_next_sequence();
bool has_previous_scene();
bool has_next_scene();
