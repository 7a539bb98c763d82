#include "story/story_start.h"

#include "story/media/media_start.h"
#include "story/play/play_tables.h"

void start_story()
{
    start_media();
    install_play_runtime();
}
