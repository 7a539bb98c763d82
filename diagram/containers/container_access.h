// The few facts about containers that geometry needs: whether the model layer is in the
// expanded-containers mode, the container that holds an object, and whether a container is
// expanded (its compressed bit clear).
#pragma once

#include "toolbox/types.h"

constexpr SInt16 kCompressedBit = 0x1; // of flag_word: a compressed container

// The mode word of the current Run_Specs in view mode 0 (nonzero while containers are expanded),
// else 0.
SInt16 containers_expanded();
// The live container ('A' or 'S') recorded as holding the object, -1 when it lies outside
// containers or its recorded container is not one.
SInt16 container_of(SInt16 index);
bool is_expanded_container(SInt16 index); // a live container whose compressed bit is clear
