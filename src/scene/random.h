// The scene's pseudo-random generator. It is fixed here rather than taken from
// the C library so that every build on every machine draws the same frames.
#ifndef LAGOON_SCENE_RANDOM_H
#define LAGOON_SCENE_RANDOM_H

#include <stdint.h>

extern uint32_t random_state;

// 0..32767
inline int16_t next_random()
{
    random_state = random_state * 1103515245u + 12345u;
    return static_cast<int16_t>((random_state >> 16) & 0x7FFF);
}

// A program starts with the state at 1; a host that plays several runs in one
// process starts each of them here.
inline void restart_random()
{
    random_state = 1;
}

#endif
