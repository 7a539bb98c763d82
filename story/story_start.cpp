#include "story/story_start.h"

void start_story()
{
}
