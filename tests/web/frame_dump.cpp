// Plays a scene with the desktop runner, headless and unpaced, and writes
// every frame it shows: for each key test, the 64,000 palette indices and the
// 768 DAC levels (6-bit) as shown. The browser tests compare the page's
// frames with these. The banner and messages go to standard output and
// standard error as the lagoon command prints them.
//
//   web_frame_dump SCENE_DIR FRAMES_FILE [KEY_AT]
//
// KEY_AT: press a key at that pass (1 = the first), as the lagoon command's
// --key-at does. The exit status is the program's.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc.h"
#include "run.h"

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fputs("usage: web_frame_dump SCENE_DIR FRAMES_FILE [KEY_AT]\n", stderr);
        return 2;
    }
    int key_at = argc == 4 ? std::atoi(argv[3]) : 0;
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 2;
    }
    bool written = true;
    int status = lagoon::run_observed(
        argv[1],
        [&](int pass, const uint8_t* screen, const uint8_t dac[256][3]) {
            written = written && std::fwrite(screen, 1, lagoon::screen_bytes, out) == lagoon::screen_bytes
                && std::fwrite(dac, 1, 768, out) == 768;
            return key_at > 0 && pass >= key_at;
        },
        true);
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "web_frame_dump: cannot write %s\n", argv[2]);
        return 2;
    }
    return status;
}
