// The scene's pseudo-random generator. It is fixed here rather than taken from
// the C library so that every build on every machine draws the same frames.
#ifndef LAGOON_SCENE_RANDOM_H
#define LAGOON_SCENE_RANDOM_H

#include <stdint.h>

extern uint32_t random_state;

const uint32_t random_multiplier = 1103515245u;
const uint32_t random_increment = 12345u;

// One step of the generator, and the number 0..32767 drawn at that state; a
// loop that draws many keeps the state in a local and stores it back after.
inline uint32_t random_step(uint32_t state)
{
    return state * random_multiplier + random_increment;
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
const uint32_t random_first_state = 1;
inline void restart_random()
{
    random_state = random_first_state;
}

// The state after n steps from state, in one go: n steps of x a + c are one
// step of x A + C, and A and C for n come from those for the powers of two in
// n, squared up one bit at a time. All in 32 bits, as the single steps are.
uint32_t random_skip(uint32_t state, uint32_t n);

// How many steps lead from state from to state to (modulo 2^32: the
// generator visits every 32-bit state once before it comes back). The count
// is found one bit at a time from the bottom: steps of 2^k change bit k of
// the state and leave the bits below it alone.
uint32_t random_steps_between(uint32_t from, uint32_t to);

#endif
