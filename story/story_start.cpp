#include "story/story_start.h"

#include "story/play/play_tables.h"

void start_story()
{
    install_play_runtime();
}
