#include <stdio.h>
#include <string.h>

#include "assets/assets.h"
#include "platform.h"
#include "video/video.h"

namespace {

const int16_t background_width = 320;
const int16_t background_height = 200;

struct Pixels {
    const char* name;
    FILE* f;
    bool ended;
};

int16_t read_le16(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

// The header is one 6-byte record; a header cut short makes an empty image.
void read_header(Pixels& in, ZVFh& zvf)
{
    uint8_t h[6];
    if (fread(h, 1, sizeof h, in.f) != sizeof h) {
        zvf.ID[0] = zvf.ID[1] = 0;
        zvf.x = zvf.y = 0;
        in.ended = true;
        return;
    }
    zvf.ID[0] = h[0];
    zvf.ID[1] = h[1];
    zvf.x = read_le16(h + 2);
    zvf.y = read_le16(h + 4);
}

// Pixels are read a row's worth at a time, at most this many at once.
const int16_t chunk_pixels = 320;

// The next count pixels (at most chunk_pixels) into out: as many as the file
// still has, then 255 for every byte missing at its end.
void next_pixels(Pixels& in, uint8_t* out, int16_t count)
{
    size_t want = static_cast<size_t>(count);
    size_t got = in.ended ? 0 : fread(out, 1, want, in.f);
    if (got < want) {
        in.ended = true;
        memset(out + got, 255, want - got);
    }
}

void skip(Pixels& in, long count)
{
    uint8_t scratch[256];
    while (count > 0 && !in.ended) {
        size_t want = count < static_cast<long>(sizeof scratch) ? static_cast<size_t>(count) : sizeof scratch;
        size_t got = fread(scratch, 1, want, in.f);
        if (got < want)
            in.ended = true;
        count -= static_cast<long>(got);
    }
}

void write_decimal(int16_t v, FILE* out)
{
    char digits[8];
    int n = 0;
    long u = v < 0 ? -static_cast<long>(v) : v;
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u > 0);
    if (v < 0)
        fputc('-', out);
    while (n > 0)
        fputc(digits[--n], out);
}

void warn_oversized(const char* name, const ZVFh& zvf, int16_t max_x, int16_t max_y)
{
    fputs("lagoon: warning: ", stderr);
    fputs(name, stderr);
    fputs(" is ", stderr);
    write_decimal(zvf.x, stderr);
    fputs(" x ", stderr);
    write_decimal(zvf.y, stderr);
    fputs(" pixels, more than ", stderr);
    write_decimal(max_x, stderr);
    fputs(" x ", stderr);
    write_decimal(max_y, stderr);
    fputs("; only that much of it is used\n", stderr);
}

// Reads the pixels of an image, handing those inside max_x x max_y to put and
// skipping the rest of each row, so that every row lands where it belongs.
// Nothing past the last row that fits is read.
template <typename Put> bool read_pixels(const char* name, ZVFh& zvf, int16_t max_x, int16_t max_y, Put put)
{
    Pixels in = { name, open_scene_file(name), false };
    if (!in.f)
        return false;
    read_header(in, zvf);
    if (zvf.x > 0 && zvf.y > 0) {
        if (zvf.x > max_x || zvf.y > max_y)
            warn_oversized(name, zvf, max_x, max_y);
        int16_t w = zvf.x < max_x ? zvf.x : max_x;
        int16_t h = zvf.y < max_y ? zvf.y : max_y;
        uint8_t chunk[chunk_pixels];
        for (int16_t i = 0; i < h; i++) {
            for (int16_t j = 0; j < w;) {
                int16_t n = w - j < chunk_pixels ? static_cast<int16_t>(w - j) : chunk_pixels;
                next_pixels(in, chunk, n);
                for (int16_t k = 0; k < n; k++, j++)
                    put(i, j, chunk[k]);
            }
            skip(in, static_cast<long>(zvf.x) - w);
        }
    }
    bool ok = !ferror(in.f);
    fclose(in.f);
    return ok;
}

}  // namespace

bool read_sprite(const char* name, ZVFh& zvf, uint8_t* sprite, int16_t size)
{
    return read_pixels(
        name, zvf, size, size, [sprite, size](int16_t i, int16_t j, uint8_t in) { sprite[i * size + j] = in; });
}

bool draw_background(const char* name, ZVFh& zvf)
{
    return read_pixels(
        name, zvf, background_width, background_height, [](int16_t y, int16_t x, uint8_t in) { plotasm(x, y, in); });
}
