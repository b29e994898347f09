// Shared by the window headers' blend_row: byte i of bit_masks.of[v] is FFh
// where bit i of v is set and 00h where it is clear, so eight bits of a row
// become the mask of eight bytes in one look-up.
#ifndef LAGOON_BIT_MASKS_H
#define LAGOON_BIT_MASKS_H

#include <stdint.h>

struct BitMasks {
    uint8_t of[256][8];
};

constexpr BitMasks make_bit_masks()
{
    BitMasks masks{};
    for (int v = 0; v < 256; v++)
        for (int i = 0; i < 8; i++)
            masks.of[v][i] = (v >> i) & 1 ? 0xFF : 0x00;
    return masks;
}

inline constexpr BitMasks bit_masks = make_bit_masks();

#endif
