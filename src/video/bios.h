// Register blocks for BIOS and DOS services, and the calls that pass them.
// Every platform supplies int86, int86x and segread: the DOS build issues the
// real software interrupts, the other builds run an emulated PC.
#ifndef LAGOON_VIDEO_BIOS_H
#define LAGOON_VIDEO_BIOS_H

#include <stdint.h>

struct WORDREGS {
    uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};

struct BYTEREGS {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};

union REGS {
    WORDREGS x;
    BYTEREGS h;
};

struct SREGS {
    uint16_t es, cs, ss, ds;
};

int int86(int intno, REGS* in, REGS* out);
int int86x(int intno, REGS* in, REGS* out, SREGS* seg);
void segread(SREGS* seg);

#endif
