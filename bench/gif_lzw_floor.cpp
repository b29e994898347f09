// What giflib's LZW coder alone costs for a recording: every image of a GIF
// is coded again, row by row through EGifPutLine into memory, with the code
// width its table gives, on one thread. No GIF recorder can take less CPU
// than this for the same images while giflib codes them, so it is the floor
// record_bench.py compares a recording with.
//
//     gif_lzw_floor FILE.gif [RUNS]
//
// prints the images, their pixels, and the median milliseconds of RUNS codings
// of all of them (and nanoseconds a pixel).
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int discard(GifFileType* gif, const GifByteType*, int count)
{
    auto* bytes = static_cast<long*>(gif->UserData);
    *bytes += count;
    return count;
}

// Codes every image once; returns the bytes giflib wrote, or -1.
long code_all(const GifFileType* in)
{
    long bytes = 0;
    int error = 0;
    GifFileType* out = EGifOpen(&bytes, discard, &error);
    if (!out)
        return -1;
    ColorMapObject* screen = GifMakeMapObject(256, nullptr);
    bool ok = screen && EGifPutScreenDesc(out, in->SWidth, in->SHeight, 8, 0, screen) == GIF_OK;
    std::vector<GifPixelType> row(static_cast<size_t>(in->SWidth));
    for (int i = 0; ok && i < in->ImageCount; i++) {
        const SavedImage& image = in->SavedImages[i];
        const GifImageDesc& desc = image.ImageDesc;
        ColorMapObject* own
            = desc.ColorMap ? GifMakeMapObject(desc.ColorMap->ColorCount, desc.ColorMap->Colors) : nullptr;
        ok = EGifPutImageDesc(out, desc.Left, desc.Top, desc.Width, desc.Height, false, own) == GIF_OK;
        GifFreeMapObject(own);
        for (int y = 0; ok && y < desc.Height; y++) {
            // giflib may change the row it is given: a copy each time, as a recorder gives it.
            std::copy_n(image.RasterBits + static_cast<size_t>(y) * desc.Width, desc.Width, row.begin());
            ok = EGifPutLine(out, row.data(), desc.Width) == GIF_OK;
        }
    }
    GifFreeMapObject(screen);
    if (EGifCloseFile(out, &error) != GIF_OK)
        ok = false;
    return ok ? bytes : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: gif_lzw_floor FILE.gif [RUNS]\n");
        return 2;
    }
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    int error = 0;
    GifFileType* in = DGifOpenFileName(argv[1], &error);
    if (!in || DGifSlurp(in) != GIF_OK) {
        std::fprintf(stderr, "gif_lzw_floor: %s: %s\n", argv[1], GifErrorString(in ? in->Error : error));
        return 1;
    }
    long long pixels = 0;
    for (int i = 0; i < in->ImageCount; i++)
        pixels += static_cast<long long>(in->SavedImages[i].ImageDesc.Width) * in->SavedImages[i].ImageDesc.Height;

    std::vector<double> ms;
    for (int r = 0; r < runs; r++) {
        auto start = std::chrono::steady_clock::now();
        if (code_all(in) < 0) {
            std::fprintf(stderr, "gif_lzw_floor: %s: giflib failed to code it again\n", argv[1]);
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("%d images, %lld pixels, %.1f ms, %.2f ns a pixel\n", in->ImageCount, pixels, median,
        median * 1e6 / static_cast<double>(pixels));
    DGifCloseFile(in, &error);
    return 0;
}
