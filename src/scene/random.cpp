#include "scene/random.h"

uint32_t random_state = 1;
