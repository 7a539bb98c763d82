#include "interface/posters/posters_start.h"

#include "engine/kernel/step.h"
#include "interface/posters/poster_firing.h"

void install_posters()
{
    step_services().update_entity_poster = update_entity_poster;
}
