// Queue operations the other discrete stocks share.
#pragma once

#include "store/model/entity.h"
#include "toolbox/types.h"

void remove_departed(entity_struct *queue);
void drain_queue(entity_struct *queue, entity_struct *flow);
