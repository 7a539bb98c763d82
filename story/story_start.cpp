#include "story/story_start.h"

#include "story/media/media_start.h"

void start_story()
{
    start_media();
}
