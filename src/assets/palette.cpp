/*
 * Loads a palette through open_scene_file, 768 bytes in file order.
 */
#include <stdio.h>

#include "assets/assets.h"
#include "platform.h"

bool read_palette(const char* name, uint8_t pal[256][3])
{
    FILE* f = open_scene_file(name);
    if (!f)
        return false;
    for (int i = 0; i < 256; i++)
        for (int k = 0; k < 3; k++)
            pal[i][k] = static_cast<uint8_t>(fgetc(f));  // EOF narrows to 255
    // Asked before fclose ends the stream; a short file does not count as an error.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}
