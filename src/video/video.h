// The system's only way to the display: mode set, DAC upload, and single
// pixels of the 320 x 200 x 256 screen.
#ifndef LAGOON_VIDEO_VIDEO_H
#define LAGOON_VIDEO_VIDEO_H

#include <stdint.h>

// The platform's services and its display memory window (plotasm, point).
#include "platform.h"

extern uint8_t Pal_Array[256][3];

void setmode(int16_t mode);
void setVGApalette(uint8_t* buffer);

#endif
