// Readers of the scene's two file formats: palettes (.col, 256 x red, green,
// blue DAC levels) and ZVF images (6-byte header, then the pixels row by row).
#ifndef LAGOON_ASSETS_ASSETS_H
#define LAGOON_ASSETS_ASSETS_H

#include <stdint.h>

// The five files of a scene, in the order the program reads them, for every
// build (src/CMakeLists.txt reads the list from here for the page and the
// packages; a test holds web/lagoon.js to it).
enum SceneFileIndex { dia_col, noit_col, sol_zvf, lua_zvf, diaenoit_zvf };
inline constexpr const char* scene_file_names[5] = { "dia.col", "noit.col", "sol.zvf", "lua.zvf", "diaenoit.zvf" };

struct ZVFh {
    uint8_t ID[2];
    int16_t x;  // width
    int16_t y;  // height
};

// Each reader returns false when the file cannot be opened or read; errno then
// tells why. Bytes missing at the end of a file read as 255.
bool read_palette(const char* name, uint8_t pal[256][3]);

// Fills rows 0..min(y, size)-1, columns 0..min(x, size)-1 of a size x size
// sprite; elements outside the image are not touched.
bool read_sprite(const char* name, ZVFh& zvf, uint8_t* sprite, int16_t size);

// Draws the image on the screen from the top-left corner while reading it.
bool draw_background(const char* name, ZVFh& zvf);

#endif
