#include "platform.h"

#include "dos/test_switches.h"
#include "platform/dos/dos.h"

volatile uint8_t break_pressed;

int int86(int intno, REGS* in, REGS* out)
{
    // Standard input status is the key test: a Ctrl+C or Ctrl+Break that DOS
    // took out of the buffer counts as the key.
    bool key_test = intno == 0x21 && in->h.ah == 0x0B;
    int result = real_interrupt(intno, in, out, nullptr);
    if (key_test) {
        if (break_pressed)
            out->h.al = 0xFF;
        test_switches_key_test(out);
        result = out->x.ax;
    }
    return result;
}

int int86x(int intno, REGS* in, REGS* out, SREGS* seg)
{
    return real_interrupt(intno, in, out, seg);
}

void segread(SREGS* seg)
{
    uint16_t es, cs, ss, ds;
    __asm__("movw %%es, %0\n\t"
            "movw %%cs, %1\n\t"
            "movw %%ss, %2\n\t"
            "movw %%ds, %3"
            : "=r"(es), "=r"(cs), "=r"(ss), "=r"(ds));
    seg->es = es;
    seg->cs = cs;
    seg->ss = ss;
    seg->ds = ds;
}
