#include "scene/scene.h"
#include "video/video.h"

// Entry 255 is left out on purpose: it keeps its day colour all night.
void fade_step(const uint8_t p2[256][3])
{
    for (int16_t c = 0; c < 255; c++) {
        for (int k = 0; k < 3; k++) {
            if (p2[c][k] > Pal_Array[c][k])
                Pal_Array[c][k]++;
            if (p2[c][k] < Pal_Array[c][k])
                Pal_Array[c][k]--;
        }
    }
    setVGApalette(&Pal_Array[0][0]);
}
