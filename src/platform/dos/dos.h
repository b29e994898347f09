// What the DOS platform's own files share: the interrupt bridge of start.S,
// and a few DOS services.
#ifndef LAGOON_PLATFORM_DOS_DOS_H
#define LAGOON_PLATFORM_DOS_DOS_H

#include <stdint.h>

#include "platform.h"

extern "C" {
int real_interrupt(int intno, REGS* in, REGS* out, SREGS* seg);
void break_handler();
extern volatile uint8_t break_pressed;
}

// int 21h with DS and ES left as they are; the result's carry flag is the
// DOS error indication, AX then holding the error code.
inline bool dos_call(REGS& r)
{
    real_interrupt(0x21, &r, &r, nullptr);
    return r.x.cflag == 0;
}

// The BIOS timer count at 0040:006Ch, about 18.2 ticks a second.
inline uint32_t bios_ticks()
{
    uint32_t ticks;
    __asm__ volatile("movw $0x40, %w0\n\t"
                     "movw %w0, %%gs\n\t"
                     "movl %%gs:0x6c, %0"
                     : "=r"(ticks));
    return ticks;
}

// Standard error then writes to handle 1, wherever standard output goes:
// COMMAND.COM can redirect only that one.
void send_errors_to_output();

#endif
