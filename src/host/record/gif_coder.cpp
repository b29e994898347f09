#include "host/record/gif_coder.h"

#include <algorithm>
#include <cstring>

namespace lagoon::gif {

using Colours = GifColorType[256];

void to_colours(const uint8_t dac[256][3], Colours out)
{
    for (int i = 0; i < 256; i++) {
        out[i].Red = dac_to_8bit(dac[i][0]);
        out[i].Green = dac_to_8bit(dac[i][1]);
        out[i].Blue = dac_to_8bit(dac[i][2]);
    }
}

bool same_colour(const GifColorType& a, const GifColorType& b)
{
    return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

bool same_colours(const Colours a, const Colours b)
{
    for (int i = 0; i < 256; i++) {
        if (!same_colour(a[i], b[i]))
            return false;
    }
    return true;
}

std::string giflib_reason(int code)
{
    const char* text = GifErrorString(code);
    return text ? text : "GIF error " + std::to_string(code);
}

namespace {

// Eight pixels at a time, as 64-bit words: the coder's own passes over an
// image should cost little beside giflib's.
constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t high1 = 0x8080808080808080ULL;
constexpr uint64_t each_byte = 0x0101010101010101ULL;

uint64_t load8(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// 0xFF in each byte that is not zero, 0 in each byte that is.
uint64_t nonzero_bytes(uint64_t v)
{
    return (((((v & low7) + low7) | v) & high1) >> 7) * 0xFF;
}

// mark[x] = 0xFF where a and b differ, 0 where they are the same.
void mark_differences(const uint8_t* a, const uint8_t* b, uint8_t* mark, int n)
{
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        uint64_t m = nonzero_bytes(load8(a + x) ^ load8(b + x));
        std::memcpy(mark + x, &m, 8);
    }
    for (; x < n; x++)
        mark[x] = a[x] != b[x] ? 0xFF : 0;
}

// out[x] = a[x] where marked, t elsewhere.
void select_marked(const uint8_t* a, const uint8_t* mark, int n, uint8_t t, uint8_t* out)
{
    const uint64_t ts = t * each_byte;
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        uint64_t m = load8(mark + x);
        uint64_t v = (load8(a + x) & m) | (ts & ~m);
        std::memcpy(out + x, &v, 8);
    }
    for (; x < n; x++)
        out[x] = mark[x] ? a[x] : t;
}

// Unchanged pixels in runs shorter than this are written as their own
// indices: the strings they keep are ones the LZW coder has seen before, and
// the file comes out smaller than with every unchanged pixel transparent.
constexpr int min_transparent_run = 4;

// The marks of a row closed over those short runs: keep[x] = 0xFF where x is
// marked or lies in a run of unmarked pixels shorter than min_transparent_run
// with marked pixels on both sides. Each mark is spread over the pixels after
// it, as far as such a run reaches, and a pixel is kept where the spread
// covers it and as many pixels after it. mark needs gap_reach zero bytes
// before it and gap_slack after its n; spread and keep are scratch of
// n + gap_slack bytes.
constexpr int gap_reach = min_transparent_run - 1;
constexpr int gap_slack = gap_reach + 16;

void close_short_gaps(const uint8_t* mark, int n, uint8_t* spread, uint8_t* keep)
{
    for (int x = 0; x < n + gap_reach + 8; x += 8) {
        uint64_t v = 0;
        for (int k = 0; k <= gap_reach; k++)
            v |= load8(mark + x - k);
        std::memcpy(spread + x, &v, 8);
    }
    for (int x = 0; x < n; x += 8) {
        uint64_t v = ~uint64_t{ 0 };
        for (int k = 0; k <= gap_reach; k++)
            v &= load8(spread + x + k);
        std::memcpy(keep + x, &v, 8);
    }
}

}  // namespace

ImageCoder::ImageCoder(RecordScale scale)
    : scale_(scale)
    , changed_(screen_bytes)
    , row_marks_(gap_reach + screen_width + gap_slack)
    , spread_(screen_width + gap_slack)
    , keep_(screen_width + gap_slack)
    , pixels_(screen_width)
    , row_(static_cast<size_t>(screen_width * scale.across))
{
}

ImageCoder::~ImageCoder()
{
    if (gif_) {
        out_ = &scratch_;
        int ignored;
        EGifCloseFile(gif_, &ignored);
    }
}

int ImageCoder::write_bytes(GifFileType* gif, const GifByteType* bytes, int count)
{
    auto* self = static_cast<ImageCoder*>(gif->UserData);
    self->out_->insert(self->out_->end(), bytes, bytes + count);
    return count;
}

bool ImageCoder::open(std::string& failure)
{
    out_ = &scratch_;
    int code = 0;
    gif_ = EGifOpen(this, write_bytes, &code);
    if (!gif_) {
        failure = giflib_reason(code);
        return false;
    }
    // giflib codes an image only after a screen description with a table of
    // the image's depth; those bytes are the recording's business, not ours.
    Colours black{};
    ColorMapObject* map = GifMakeMapObject(256, black);
    int status = map ? EGifPutScreenDesc(gif_, screen_width * scale_.across, screen_height * scale_.down, 8, 0, map)
                     : GIF_ERROR;
    GifFreeMapObject(map);
    if (status != GIF_OK) {
        failure = giflib_reason(gif_->Error ? gif_->Error : E_GIF_ERR_NOT_ENOUGH_MEM);
        return false;
    }
    scratch_.clear();
    return true;
}

// The smallest rectangle holding every pixel whose index changed or whose
// index now shows another colour. Pixels outside it stay as the previous
// frame left them, by index and by colour alike.
Rect ImageCoder::changed_area(const Picture& now, const Picture& before, const bool recoloured[256]) const
{
    bool any_recoloured = std::find(recoloured, recoloured + 256, true) != recoloured + 256;
    int left = screen_width, right = -1, top = screen_height, bottom = -1;
    for (int y = 0; y < screen_height; y++) {
        const uint8_t* a = now.screen + y * screen_width;
        const uint8_t* b = before.screen + y * screen_width;
        if (!any_recoloured && std::memcmp(a, b, screen_width) == 0)
            continue;
        int first = 0;
        while (first < screen_width && a[first] == b[first] && !recoloured[a[first]])
            first++;
        if (first == screen_width)
            continue;
        int last = screen_width - 1;
        while (a[last] == b[last] && !recoloured[a[last]])
            last--;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (bottom < 0)
        return Rect{ 0, 0, 1, 1 };  // nothing changed, but every frame needs an image
    return Rect{ left, top, right - left + 1, bottom - top + 1 };
}

void ImageCoder::code(Job& job)
{
    if (!gif_ && !open(job.failure))
        return;
    out_ = &job.bytes;

    const Picture& now = *job.now;
    Rect area{ 0, 0, screen_width, screen_height };
    int transparent = NO_TRANSPARENT_COLOR;
    // The first image is whole and has no transparent index: its pixels are
    // not marked.
    if (job.before) {
        const Picture& before = *job.before;
        bool recoloured[256];
        for (int i = 0; i < 256; i++)
            recoloured[i] = !same_colour(now.colours[i], before.colours[i]);
        area = changed_area(now, before, recoloured);

        // Which pixels of the area must be painted, and the lowest index that
        // none of them uses: written for the others, it is the image's
        // transparent one, and the same whichever coder codes the image.
        // Pixels left alone count as indices 256 and up, which keeps the loop
        // free of branches.
        bool any_recoloured = std::find(recoloured, recoloured + 256, true) != recoloured + 256;
        bool used[512] = {};
        uint8_t* mark = changed_.data();
        for (int y = area.top; y < area.top + area.height; y++, mark += area.width) {
            const uint8_t* a = now.screen + y * screen_width + area.left;
            mark_differences(a, before.screen + y * screen_width + area.left, mark, area.width);
            if (any_recoloured) {
                for (int x = 0; x < area.width; x++)
                    mark[x] |= recoloured[a[x]] ? 0xFF : 0;
            }
            for (int x = 0; x < area.width; x++)
                used[a[x] + (mark[x] ? 0 : 256)] = true;
        }
        auto unused = std::find(used, used + 256, false);
        if (unused != used + 256)
            transparent = static_cast<int>(unused - used);
    }
    if (!put_image(job, area, transparent))
        job.failure = giflib_reason(gif_->Error);
}

bool ImageCoder::put_image(const Job& job, const Rect& area, int transparent)
{
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = job.delay;
    control.TransparentColor = transparent;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK)
        return false;

    ColorMapObject* local = nullptr;
    if (job.own_colours) {
        local = GifMakeMapObject(256, job.now->colours);
        if (!local) {
            gif_->Error = E_GIF_ERR_NOT_ENOUGH_MEM;
            return false;
        }
    } else if (gif_->Image.ColorMap) {
        // giflib forgets the last image's own table instead of freeing it.
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
    const int across = scale_.across, down = scale_.down;
    int status = EGifPutImageDesc(
        gif_, area.left * across, area.top * down, area.width * across, area.height * down, false, local);
    GifFreeMapObject(local);
    if (status != GIF_OK)
        return false;

    const uint8_t* mark = changed_.data();
    const auto t = static_cast<uint8_t>(transparent);
    for (int y = area.top; y < area.top + area.height; y++, mark += area.width) {
        const uint8_t* a = job.now->screen + y * screen_width + area.left;
        // giflib takes a row it may change, so it always gets a copy.
        uint8_t* out = across == 1 ? row_.data() : pixels_.data();
        if (transparent != NO_TRANSPARENT_COLOR) {
            uint8_t* marks = row_marks_.data() + gap_reach;
            std::memcpy(marks, mark, static_cast<size_t>(area.width));
            std::memset(marks + area.width, 0, gap_slack);
            close_short_gaps(marks, area.width, spread_.data(), keep_.data());
            select_marked(a, keep_.data(), area.width, t, out);
        } else {
            std::memcpy(out, a, static_cast<size_t>(area.width));
        }
        if (across != 1)
            scale_row(out, area.width, across, row_.data(), [](uint8_t index) { return index; });
        for (int k = 0; k < down; k++) {
            if (EGifPutLine(gif_, row_.data(), area.width * across) != GIF_OK)
                return false;
        }
    }
    return true;
}

}  // namespace lagoon::gif
