#include "video/video.h"

uint8_t Pal_Array[256][3];
// The register blocks of the BIOS calls, kept for the whole run.
REGS regs;
SREGS inreg;

void setmode(int16_t mode)
{
    regs.h.ah = 0x00;
    regs.h.al = static_cast<uint8_t>(mode);
    int86(0x10, &regs, &regs);
}

// Set block of DAC registers. Only the offset of buffer travels: ES is the
// data segment, so buffer must be an array of the data segment.
void setVGApalette(uint8_t* buffer)
{
    regs.x.ax = 0x1012;
    segread(&inreg);
    inreg.es = inreg.ds;
    regs.x.bx = 0;
    regs.x.cx = 256;
    regs.x.dx = near_offset(buffer);
    int86x(0x10, &regs, &regs, &inreg);
}
