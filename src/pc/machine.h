// The emulated PC that the desktop and browser builds run on: the display
// memory window of mode 13h. The offset is formed in 16 bits and wraps, as a
// real-mode offset into segment A000h does, so every offset lands inside.
#ifndef LAGOON_PC_MACHINE_H
#define LAGOON_PC_MACHINE_H

#include <stdint.h>

extern uint8_t vga_window[65536];

inline void plotasm(int16_t x, int16_t y, uint8_t col)
{
    vga_window[static_cast<uint16_t>(static_cast<uint16_t>(y) * 320u + static_cast<uint16_t>(x))] = col;
}

inline int16_t point(int16_t x, int16_t y)
{
    return vga_window[static_cast<uint16_t>(static_cast<uint16_t>(y) * 320u + static_cast<uint16_t>(x))];
}

// The same store and load for loops that walk the screen row by row: line is
// the offset of the row (y * 320, formed once per row) and x the column; the
// sum wraps in 16 bits, as plotasm's.
inline void plot_at(uint16_t line, uint16_t x, uint8_t col)
{
    vga_window[static_cast<uint16_t>(line + x)] = col;
}

inline int16_t point_at(uint16_t line, uint16_t x)
{
    return vga_window[static_cast<uint16_t>(line + x)];
}

uint16_t near_offset(const void* p);

#endif
