/*
 * Decodes a GIF by letting giflib read the whole file, then replaying its images in order on one
 * canvas. The canvas is kept twice, as indices and as colours, because images may have different
 * colour tables and an index alone does not fix a colour. Each frame is a copy of both, taken
 * after its image is drawn and before its disposal prepares the canvas for the next. decode_gif
 * checks the screen size before compose allocates anything by it.
 */
#include "gif_decode.h"

#include <gif_lib.h>

#include <cerrno>
#include <cstring>

namespace lagoon {

namespace {

// The loop count spans two blocks: the 11-byte application name, then a continuation block holding
// a 1 and the count, low byte first. Bytes 1, 5, 1 give 5 + 256 = 261. On false, loops is left as
// it was.
bool is_loop_extension(const ExtensionBlock* blocks, int count, int at, int& loops)
{
    static const char netscape[] = "NETSCAPE2.0";
    const ExtensionBlock& head = blocks[at];
    if (head.Function != APPLICATION_EXT_FUNC_CODE || head.ByteCount != 11 || std::memcmp(head.Bytes, netscape, 11) != 0
        || at + 1 >= count)
        return false;
    const ExtensionBlock& data = blocks[at + 1];
    if (data.Function != CONTINUE_EXT_FUNC_CODE || data.ByteCount < 3 || data.Bytes[0] != 1)
        return false;
    loops = data.Bytes[1] | data.Bytes[2] << 8;
    return true;
}

// A negative loops means not found yet, so the first count found wins, also across calls for later
// images.
void find_loop_count(const ExtensionBlock* blocks, int count, int& loops)
{
    for (int i = 0; i < count && loops < 0; i++)
        is_loop_extension(blocks, count, i, loops);
}

// Needs gif.width and gif.height already set and limited; at 4096 x 4096 the pixel products still
// fit an int. On failure the frames already added stay in gif for the caller to clear.
bool compose(GifFileType* file, DecodedGif& gif, std::string& reason)
{
    const int screen = gif.width * gif.height;
    const ColorMapObject* global = file->SColorMap;
    std::vector<uint8_t> indices(static_cast<size_t>(screen), static_cast<uint8_t>(file->SBackGroundColor));
    Rgb background{};
    // Without a global table, or with a background index past its end, the background colour stays
    // zero while the canvas still carries the index.
    if (global && file->SBackGroundColor < global->ColorCount) {
        const GifColorType& c = global->Colors[file->SBackGroundColor];
        background = Rgb{ c.Red, c.Green, c.Blue };
    }
    std::vector<Rgb> rgb(static_cast<size_t>(screen), background);

    for (int n = 0; n < file->ImageCount; n++) {
        const SavedImage& image = file->SavedImages[n];
        const GifImageDesc& desc = image.ImageDesc;
        DecodedFrame frame;
        frame.left = desc.Left;
        frame.top = desc.Top;
        frame.width = desc.Width;
        frame.height = desc.Height;
        // Every canvas write below relies on this check, since the offsets are not tested again.
        if (desc.Left < 0 || desc.Top < 0 || desc.Width <= 0 || desc.Height <= 0 || desc.Left + desc.Width > gif.width
            || desc.Top + desc.Height > gif.height) {
            reason = "image " + std::to_string(n + 1) + " lies outside the screen";
            return false;
        }
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : global;
        if (!map) {
            reason = "image " + std::to_string(n + 1) + " has no colour table";
            return false;
        }
        frame.local_palette = desc.ColorMap != nullptr;
        for (int i = 0; i < map->ColorCount && i < 256; i++)
            frame.palette[i] = Rgb{ map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue };

        GraphicsControlBlock control{};
        // Without a control block this value matches no pixel index, so the whole image is
        // painted.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        if (DGifSavedExtensionToGCB(file, n, &control) == GIF_OK) {
            frame.delay_cs = control.DelayTime;
            frame.disposal = control.DisposalMode;
            frame.transparent = control.TransparentColor;
        }
        find_loop_count(image.ExtensionBlocks, image.ExtensionBlockCount, gif.loop_count);

        std::vector<uint8_t> kept_indices;
        std::vector<Rgb> kept_rgb;
        // Must be copied before drawing, as the disposal brings back the canvas from before this
        // image.
        if (frame.disposal == DISPOSE_PREVIOUS) {
            kept_indices = indices;
            kept_rgb = rgb;
        }
        for (int y = 0; y < desc.Height; y++) {
            for (int x = 0; x < desc.Width; x++) {
                int index = image.RasterBits[y * desc.Width + x];
                // Tested before the range check, so a transparent index may lie beyond the colour
                // table.
                if (index == control.TransparentColor)
                    continue;
                if (index >= map->ColorCount) {
                    reason = "image " + std::to_string(n + 1) + " uses index " + std::to_string(index)
                        + " beyond its colour table";
                    return false;
                }
                // On a screen 320 wide, an image at left 10, top 5 puts its pixel x 2, y 1 at 6 *
                // 320 + 12 = 1932.
                size_t at = static_cast<size_t>((desc.Top + y) * gif.width + desc.Left + x);
                indices[at] = static_cast<uint8_t>(index);
                rgb[at] = frame.palette[index];
            }
        }
        frame.indices = indices;
        frame.rgb = rgb;

        // Clears this image's rectangle only; the rest of the canvas carries over to the next
        // frame.
        if (frame.disposal == DISPOSE_BACKGROUND) {
            for (int y = 0; y < desc.Height; y++) {
                for (int x = 0; x < desc.Width; x++) {
                    size_t at = static_cast<size_t>((desc.Top + y) * gif.width + desc.Left + x);
                    indices[at] = static_cast<uint8_t>(file->SBackGroundColor);
                    rgb[at] = background;
                }
            }
        } else if (frame.disposal == DISPOSE_PREVIOUS) {
            indices = std::move(kept_indices);
            rgb = std::move(kept_rgb);
        }
        gif.frames.push_back(std::move(frame));
    }
    // These blocks follow the last image, so they count only if no image carried a loop count.
    find_loop_count(file->ExtensionBlocks, file->ExtensionBlockCount, gif.loop_count);
    return true;
}

}  // namespace

bool decode_gif(const std::string& path, DecodedGif& gif, std::string& error)
{
    gif = DecodedGif{};
    int code = 0;
    // Cleared so that an old error is not reported as the reason for a failed open.
    errno = 0;
    GifFileType* file = DGifOpenFileName(path.c_str(), &code);
    if (!file) {
        const char* reason = code == D_GIF_ERR_OPEN_FAILED && errno ? std::strerror(errno) : GifErrorString(code);
        error = "cannot open " + path + ": " + (reason ? reason : "unknown GIF error");
        return false;
    }
    bool ok = DGifSlurp(file) == GIF_OK;
    std::string reason;
    if (!ok) {
        const char* text = GifErrorString(file->Error);
        reason = text ? text : "unknown GIF error";
    } else {
        gif.width = file->SWidth;
        gif.height = file->SHeight;
        if (gif.width <= 0 || gif.height <= 0 || gif.width > 4096 || gif.height > 4096) {
            reason = "a screen of " + std::to_string(gif.width) + " x " + std::to_string(gif.height)
                + " is not one of ours";
            ok = false;
        } else {
            ok = compose(file, gif, reason);
        }
    }
    int ignored;
    // Closing frees the images and the error field, so compose and the error text must be done
    // with file by now.
    DGifCloseFile(file, &ignored);
    if (!ok) {
        error = "cannot decode " + path + ": " + reason;
        gif = DecodedGif{};
    }
    return ok;
}

}  // namespace lagoon
