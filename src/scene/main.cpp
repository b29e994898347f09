#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "assets/assets.h"
#include "lagoon_version.h"
#include "scene/scene.h"
#include "video/video.h"

namespace {

const char banner[] = "Lagoon Project\n"
                      "\n"
                      "Lagoon " LAGOON_VERSION "\n"
                      "\n"
                      "Mande suas dúvidas, comentários ou doações para:\n"
                      "lagoon@example.org\n"
                      "\n";

// Standard input status: tells whether a key is waiting without reading it,
// so the key stays in the buffer for whatever runs next.
bool key_waiting()
{
    REGS r;
    r.h.ah = 0x0B;
    int86(0x21, &r, &r);
    return r.h.al != 0;
}

// A scene file that cannot be read ends the program before anything is shown:
// the screen goes back to text mode if it had left it.
int cannot_open(const char* name, bool graphics)
{
    int reason = errno;
    if (graphics)
        setmode(3);
    fputs("lagoon: cannot open ", stderr);
    fputs(name, stderr);
    fputs(": ", stderr);
    fputs(strerror(reason), stderr);
    fputs("\n", stderr);
    return 1;
}

}  // namespace

int lagoon_main()
{
    int16_t ps = -18;
    int16_t dia = 1;
    int16_t r = 0;
    int16_t b = 0;
    uint8_t p2[256][3];
    uint8_t sol[35][35] = {};
    uint8_t lua[32][32] = {};
    uint8_t solb[320][37];
    uint8_t buff[320][10] = {};
    ZVFh zvf;
    RippleTable ripples;
    // 16 KB: kept out of the stack, where the DOS build's linker counts it.
    static JitterTable jitter;

    if (!read_palette(scene_file_names[dia_col], Pal_Array))
        return cannot_open(scene_file_names[dia_col], false);
    if (!read_palette(scene_file_names[noit_col], p2))
        return cannot_open(scene_file_names[noit_col], false);
    setmode(0x13);
    setVGApalette(&Pal_Array[0][0]);
    if (!read_sprite(scene_file_names[sol_zvf], zvf, &sol[0][0], sun_size))
        return cannot_open(scene_file_names[sol_zvf], true);
    if (!read_sprite(scene_file_names[lua_zvf], zvf, &lua[0][0], moon_size))
        return cannot_open(scene_file_names[lua_zvf], true);
    if (!draw_background(scene_file_names[diaenoit_zvf], zvf))
        return cannot_open(scene_file_names[diaenoit_zvf], true);
    r = 3;
    make_ripple(ripples, r);
    make_jitter(jitter);
    save_horizon(buff, r);
    save_sky_band(solb);

    for (;;) {
        erase_sprite(ps, solb);
        ps += 3;
        if (ps > 174)
            fade_step(p2);
        if (ps > 336) {
            ps = -15;
            if (dia == 0)
                break;
            dia = 0;
        }
        if (dia)
            draw_sun(ps, sol);
        else
            draw_moon(ps, lua);
        restore_horizon(buff);
        reflect(b, ripples, jitter);
        if (key_waiting())
            break;
    }

    setmode(3);
    fputs(banner, stdout);
    return 0;
}
