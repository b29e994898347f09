// The scene's pseudo-random generator. It is fixed here rather than taken from
// the C library so that every build on every machine draws the same frames.
#ifndef LAGOON_SCENE_RANDOM_H
#define LAGOON_SCENE_RANDOM_H

#include <stdint.h>

extern uint32_t random_state;

// One step of the generator, and the number 0..32767 drawn at that state; a
// loop that draws many keeps the state in a local and stores it back after.
inline uint32_t random_step(uint32_t state)
{
    return state * 1103515245u + 12345u;
}

inline int16_t random_value(uint32_t state)
{
    return static_cast<int16_t>((state >> 16) & 0x7FFF);
}

// 0..32767
inline int16_t next_random()
{
    random_state = random_step(random_state);
    return random_value(random_state);
}

// A program starts with the state at 1; a host that plays several runs in one
// process starts each of them here.
inline void restart_random()
{
    random_state = 1;
}

#endif
