// The real PC under DOS: the display memory of mode 13h at segment A000h,
// reached through FS, which the start-up code loads once and the interrupt
// bridge keeps across every BIOS and DOS call. DS, ES and SS stay the
// program's own segment, as the compiler expects in the tiny model.
#ifndef LAGOON_DOS_MACHINE_H
#define LAGOON_DOS_MACHINE_H

#include <stdint.h>

// The row offset is y * 256 + y * 64: the low byte of y moved into the high
// byte of BX, y shifted left by 6, one addition; then x. All in 16 bits, so
// the offset wraps inside the segment as the hardware's does.
inline void plotasm(int16_t x, int16_t y, uint8_t col)
{
    uint16_t row = static_cast<uint16_t>(y);
    __asm__ volatile("xorw %%bx, %%bx\n\t"
                     "movb %b[row], %%bh\n\t"
                     "shlw $6, %w[row]\n\t"
                     "addw %w[row], %%bx\n\t"
                     "addw %w[x], %%bx\n\t"
                     "movb %b[col], %%fs:(%%bx)"
                     : [row] "+q"(row)
                     : [x] "rm"(x), [col] "qi"(col)
                     : "bx", "cc");
}

inline int16_t point(int16_t x, int16_t y)
{
    uint16_t row = static_cast<uint16_t>(y);
    uint16_t value;
    __asm__ volatile("xorw %%bx, %%bx\n\t"
                     "movb %b[row], %%bh\n\t"
                     "shlw $6, %w[row]\n\t"
                     "addw %w[row], %%bx\n\t"
                     "addw %w[x], %%bx\n\t"
                     "movzbw %%fs:(%%bx), %w[value]"
                     : [row] "+q"(row), [value] "=r"(value)
                     : [x] "rm"(x)
                     : "bx", "cc");
    return static_cast<int16_t>(value);
}

// The same store and load for loops that walk the screen row by row: line is
// the offset of the row (y * 320, formed once per row) and x the column, one
// instruction through FS at BX + DI. The sum wraps in 16 bits, as plotasm's.
inline void plot_at(uint16_t line, uint16_t x, uint8_t col)
{
    __asm__ volatile("movb %b[col], %%fs:(%[line],%[x])" : : [line] "b"(line), [x] "D"(x), [col] "qi"(col));
}

inline int16_t point_at(uint16_t line, uint16_t x)
{
    uint16_t value;
    __asm__ volatile("movzbw %%fs:(%[line],%[x]), %w[value]" : [value] "=r"(value) : [line] "b"(line), [x] "D"(x));
    return static_cast<int16_t>(value);
}

// In the tiny model a pointer is its offset in the one segment.
inline uint16_t near_offset(const void* p)
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

#endif
