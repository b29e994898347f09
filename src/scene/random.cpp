#include "scene/random.h"

uint32_t random_state = random_first_state;

uint32_t random_skip(uint32_t state, uint32_t n)
{
    uint32_t mult = random_multiplier;  // one step of 2^k: x mult + plus
    uint32_t plus = random_increment;
    uint32_t total_mult = 1;  // the steps taken so far: x total_mult + total_plus
    uint32_t total_plus = 0;
    for (; n != 0; n >>= 1) {
        if (n & 1) {
            total_mult *= mult;
            total_plus = total_plus * mult + plus;
        }
        plus = (mult + 1) * plus;
        mult *= mult;
    }
    return state * total_mult + total_plus;
}

uint32_t random_steps_between(uint32_t from, uint32_t to)
{
    uint32_t mult = random_multiplier;
    uint32_t plus = random_increment;
    uint32_t steps = 0;
    for (uint32_t bit = 1; from != to; bit <<= 1) {
        if ((from ^ to) & bit) {
            from = from * mult + plus;
            steps |= bit;
        }
        plus = (mult + 1) * plus;
        mult *= mult;
    }
    return steps;
}
