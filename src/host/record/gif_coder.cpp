#include "host/record/gif_coder.h"

#include <algorithm>
#include <cstring>

namespace lagoon::gif {

using Colours = GifColorType[256];

void to_colours(const uint8_t dac[256][3], Colours out)
{
    for (int i = 0; i < 256; i++) {
        const Rgb8 c = dac_colour(dac[i]);
        out[i] = GifColorType{ c.r, c.g, c.b };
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

void GlobalTable::fix(const Colours first)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (int i = 0; i < 256; i++)
        add(key_of(first[i]));
}

void GlobalTable::add(ColourKey colour)
{
    if (entry_of_.emplace(colour, static_cast<int>(entries_.size())).second)
        entries_.push_back(colour);
}

bool GlobalTable::look_up(long frame, bool may_grow, const ColourKey* colours, int count, int* entries)
{
    std::unique_lock<std::mutex> hold(lock_);
    turn_taken_.wait(hold, [&] { return stopping_ || turn_ == frame; });
    if (stopping_)
        return false;
    int missing = 0;
    for (int k = 0; k < count; k++)
        missing += entry_of_.count(colours[k]) == 0;
    if (missing > 0 && may_grow && growing_ && entries_.size() + static_cast<size_t>(missing) <= 256) {
        for (int k = 0; k < count; k++)
            add(colours[k]);
    }
    for (int k = 0; k < count; k++) {
        auto found = entry_of_.find(colours[k]);
        entries[k] = found == entry_of_.end() ? -1 : found->second;
    }
    turn_++;
    hold.unlock();
    turn_taken_.notify_all();
    return true;
}

void GlobalTable::stop()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    turn_taken_.notify_all();
}

void GlobalTable::colours(Colours out)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = 0; i < 256; i++) {
        ColourKey c = i < entries_.size() ? entries_[i] : 0;
        out[i] = GifColorType{ static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
            static_cast<GifByteType>(c) };
    }
}

namespace {

uint64_t load8(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// A pixel's mark: 0xFF when v (what tells its colours apart) is not 0, 0 when
// it is, computed rather than branched on: which pixels changed is not a
// pattern the processor can guess.
uint8_t mark_if_not_zero(uint32_t v)
{
    return static_cast<uint8_t>(0U - ((v | (0U - v)) >> 31));
}

// Where a pixel of this index and mark is counted: the index itself when it
// is marked, 256 above it when not.
unsigned slot(uint8_t index, uint8_t mark)
{
    return index | (static_cast<unsigned>(mark ^ 0xFF) << 1 & 0x100);
}

// The fewest bits (at least 2, as GIF's codes need) that number count entries.
int bits_for(int count)
{
    int bits = 2;
    while ((1 << bits) < count)
        bits++;
    return bits;
}

}  // namespace

ImageCoder::ImageCoder(RecordScale scale)
    : scale_(scale)
    , changed_(screen_bytes)
    , pixels_(screen_width)
    , row_(static_cast<size_t>(screen_width * scale.across))
{
}

ImageCoder::~ImageCoder()
{
    if (gif_) {
        out_ = &scratch_;
        gif_->SColorMap = screen_map_;
        int ignored;
        EGifCloseFile(gif_, &ignored);
    }
    for (ColorMapObject* map : depths_)
        GifFreeMapObject(map);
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
    // giflib codes an image only after a screen description with a table;
    // those bytes are the recording's business, not ours. It takes the
    // codes' first width from the screen's table when an image has none of
    // its own: a table of the right size is put in its place for each image.
    Colours black{};
    for (int bits = 1; bits <= 8; bits++) {
        depths_[bits] = GifMakeMapObject(1 << bits, black);
        if (!depths_[bits]) {
            failure = giflib_reason(E_GIF_ERR_NOT_ENOUGH_MEM);
            return false;
        }
    }
    int status = EGifPutScreenDesc(gif_, screen_width * scale_.across, screen_height * scale_.down, 8, 0, depths_[8]);
    if (status != GIF_OK) {
        failure = giflib_reason(gif_->Error ? gif_->Error : E_GIF_ERR_NOT_ENOUGH_MEM);
        return false;
    }
    screen_map_ = gif_->SColorMap;
    scratch_.clear();
    return true;
}

// Marks every pixel whose colour changed (changed_), notes the indices the
// marked pixels show (painted_), and returns the smallest rectangle that
// holds them. Pixels outside it show what the frame before left, which is
// their colour now. A pixel whose index changed to one of the same colour is
// unchanged.
Rect ImageCoder::mark_changes(const Picture& now, const Picture& before)
{
    ColourKey was[256], is[256];
    uint8_t recoloured[256];  // 0xFF where an index shows another colour than before
    bool any_recoloured = false;
    for (int i = 0; i < 256; i++) {
        is[i] = key_of(now.colours[i]);
        was[i] = key_of(before.colours[i]);
        recoloured[i] = is[i] != was[i] ? 0xFF : 0;
        any_recoloured = any_recoloured || recoloured[i];
    }
    // With the palette at rest and no two indices of one colour, a pixel
    // changed exactly where its index did: eight are compared at once.
    bool one_index_a_colour = !any_recoloured;
    if (one_index_a_colour) {
        ColourKey sorted[256];
        std::copy(is, is + 256, sorted);
        std::sort(sorted, sorted + 256);
        one_index_a_colour = std::adjacent_find(sorted, sorted + 256) == sorted + 256;
    }
    // painted_[index + 256] is where unmarked pixels land: every pixel is a
    // store, and none a branch.
    std::memset(painted_, 0, sizeof painted_);
    int left = screen_width, right = -1, top = screen_height, bottom = -1;
    for (int y = 0; y < screen_height; y++) {
        const uint8_t* a = now.screen + y * screen_width;
        const uint8_t* b = before.screen + y * screen_width;
        uint8_t* mark = changed_.data() + y * screen_width;
        uint8_t any = 0;
        // The marks are written in the pixels' order, byte by byte or as a
        // word of them in memory's order, so that the code is the same
        // whichever way round the machine keeps a word's bytes.
        for (int x = 0; x < screen_width; x += 8) {
            const uint64_t differ = load8(a + x) ^ load8(b + x);
            uint8_t some = 0;  // any mark of the eight
            if (differ == 0) {
                // Eight pixels of the same indices: changed only where an
                // index was given another colour, and with none, at a
                // word's cost.
                if (!any_recoloured) {
                    std::memset(mark + x, 0, 8);
                    continue;
                }
                for (int k = x; k < x + 8; k++) {
                    mark[k] = recoloured[a[k]];
                    some |= mark[k];
                }
            } else if (one_index_a_colour) {
                // 0xFF in each byte of the word whose index differs.
                constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
                const uint64_t high = (((differ & low7) + low7) | differ) & ~low7;
                const uint64_t marks = (high >> 7) * 0xFF;
                std::memcpy(mark + x, &marks, 8);
                some = 0xFF;
            } else {
                for (int k = x; k < x + 8; k++) {
                    mark[k] = mark_if_not_zero(is[a[k]] ^ was[b[k]]);
                    some |= mark[k];
                }
            }
            any |= some;
            for (int k = x; k < x + 8; k++)
                painted_[slot(a[k], mark[k])] = true;
        }
        if (!any)
            continue;
        int first = 0, last = screen_width - 1;
        while (!mark[first])
            first++;
        while (!mark[last])
            last--;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (bottom < 0) {
        // Nothing changed, but every frame needs an image: one transparent pixel.
        changed_[0] = 0;
        return Rect{ 0, 0, 1, 1 };
    }
    return Rect{ left, top, right - left + 1, bottom - top + 1 };
}

// The entries the painted pixels are written with: the global table's, when
// it has (or, growing, gives) all their colours, else the image's own table
// of just those colours. The transparent entry is one no painted pixel uses;
// when they use all 256 colours there is none, and every pixel of the area
// is painted.
bool ImageCoder::number(const Job& job, const Rect& area, GlobalTable& table, Numbering& numbering)
{
    const Picture& now = *job.now;
    // Which indices the painted pixels use: noted as they were marked, or,
    // for the first frame, all of them.
    bool* used = painted_;
    if (!job.before) {
        std::fill(used, used + 256, false);
        for (int i = 0; i < screen_bytes; i++)
            used[now.screen[i]] = true;
    }

    // The colours, each once, and which of them each used index shows.
    struct Entry {
        ColourKey colour;
        int index;
    };
    Entry found[256];
    int count = 0;
    for (int i = 0; i < 256; i++) {
        if (used[i])
            found[count++] = Entry{ key_of(now.colours[i]), i };
    }
    std::sort(found, found + count, [](const Entry& a, const Entry& b) {
        return a.colour < b.colour || (a.colour == b.colour && a.index < b.index);
    });
    ColourKey colours[256];
    int colour_of[256];
    int distinct = 0;
    for (int k = 0; k < count; k++) {
        if (distinct == 0 || colours[distinct - 1] != found[k].colour)
            colours[distinct++] = found[k].colour;
        colour_of[found[k].index] = distinct - 1;
    }
    const bool whole = distinct == 256 || !job.before;
    if (whole && job.before) {
        // No entry is free: the unchanged pixels are painted too (their
        // colours are among the 256). Which indices they show counts as
        // indices 256 and up.
        std::fill(used + 256, used + 512, false);
        for (int y = area.top; y < area.top + area.height; y++) {
            const uint8_t* a = now.screen + y * screen_width + area.left;
            const uint8_t* mark = changed_.data() + y * screen_width + area.left;
            for (int x = 0; x < area.width; x++)
                used[slot(a[x], mark[x])] = true;
        }
        for (int y = area.top; y < area.top + area.height; y++)
            std::memset(changed_.data() + y * screen_width + area.left, 0xFF, static_cast<size_t>(area.width));
        for (int i = 0; i < 256; i++) {
            if (!used[i] && used[i + 256])
                colour_of[i]
                    = static_cast<int>(std::lower_bound(colours, colours + distinct, key_of(now.colours[i])) - colours);
        }
    }

    int entries[256];
    if (!table.look_up(job.frame, job.frame == 0 || job.steady, colours, distinct, entries))
        return false;
    bool global = std::find(entries, entries + distinct, -1) == entries + distinct;
    numbering.own = !global;
    if (global) {
        bool taken[256] = {};
        int top = 0;
        for (int k = 0; k < distinct; k++) {
            taken[entries[k]] = true;
            top = std::max(top, entries[k]);
        }
        if (!whole)
            numbering.transparent = static_cast<int>(std::find(taken, taken + 256, false) - taken);
        for (int i = 0; i < 256; i++) {
            if (used[i] || (whole && used[i + 256]))
                numbering.entry[i] = static_cast<uint8_t>(entries[colour_of[i]]);
        }
        numbering.bits = bits_for(std::max(top, numbering.transparent) + 1);
    } else {
        for (int k = 0; k < distinct; k++)
            numbering.colours[k] = GifColorType{ static_cast<GifByteType>(colours[k] >> 16),
                static_cast<GifByteType>(colours[k] >> 8), static_cast<GifByteType>(colours[k]) };
        if (!whole)
            numbering.transparent = distinct;
        for (int i = 0; i < 256; i++) {
            if (used[i] || (whole && used[i + 256]))
                numbering.entry[i] = static_cast<uint8_t>(colour_of[i]);
        }
        numbering.bits = bits_for(distinct + (whole ? 0 : 1));
        for (int k = distinct; k < (1 << numbering.bits); k++)
            numbering.colours[k] = GifColorType{ 0, 0, 0 };
    }
    return true;
}

void ImageCoder::code(Job& job, GlobalTable& table)
{
    if (!gif_ && !open(job.failure))
        return;
    out_ = &job.bytes;

    Rect area{ 0, 0, screen_width, screen_height };
    if (job.before)
        area = mark_changes(*job.now, *job.before);
    else
        std::memset(changed_.data(), 0xFF, changed_.size());
    Numbering numbering;
    if (!number(job, area, table, numbering)) {
        job.failure = "the recording was stopped";
        return;
    }
    if (!put_image(job, area, numbering))
        job.failure = giflib_reason(gif_->Error);
}

bool ImageCoder::put_image(const Job& job, const Rect& area, const Numbering& numbering)
{
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = job.delay;
    control.TransparentColor = numbering.transparent;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK)
        return false;

    ColorMapObject* local = nullptr;
    if (numbering.own) {
        local = GifMakeMapObject(1 << numbering.bits, numbering.colours);
        if (!local) {
            gif_->Error = E_GIF_ERR_NOT_ENOUGH_MEM;
            return false;
        }
    } else if (gif_->Image.ColorMap) {
        // giflib forgets the last image's own table instead of freeing it.
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
    gif_->SColorMap = depths_[numbering.bits];
    const int across = scale_.across, down = scale_.down;
    int status = EGifPutImageDesc(
        gif_, area.left * across, area.top * down, area.width * across, area.height * down, false, local);
    GifFreeMapObject(local);
    if (status != GIF_OK)
        return false;

    const auto t = static_cast<uint8_t>(numbering.transparent);
    for (int y = area.top; y < area.top + area.height; y++) {
        const uint8_t* a = job.now->screen + y * screen_width + area.left;
        const uint8_t* mark = changed_.data() + y * screen_width + area.left;
        // giflib takes a row it may change, so it always gets a copy.
        uint8_t* out = across == 1 ? row_.data() : pixels_.data();
        for (int x = 0; x < area.width; x++)
            out[x] = static_cast<uint8_t>((numbering.entry[a[x]] & mark[x]) | (t & ~mark[x]));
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
