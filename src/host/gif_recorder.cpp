#include "gif_recorder.h"

#include <gif_lib.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc.h"

namespace lagoon {

namespace {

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

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// The LZW coder of GIF image data for 8-bit pixels, with the code widths and
// table resets of giflib's own coder. giflib looks strings up in a small hash
// table, which costs a millisecond a frame; a direct table of every string's
// extensions is several times faster. The result goes to giflib as
// ready-made data sub-blocks.
class LzwCoder {
public:
    // Codes the area of pixels (rows stride apart) as sub-blocks: a length
    // byte (1..255) and that many bytes, with no terminating empty block.
    void code(const uint8_t* pixels, int stride, const Rect& area, std::vector<uint8_t>& blocks)
    {
        blocks_ = &blocks;
        blocks.clear();
        block_at_ = 0;
        blocks.push_back(0);
        bits_ = 0;
        bit_count_ = 0;
        reset();
        put(clear_code);
        unsigned current = pixels[0];
        bool first = true;
        for (int y = 0; y < area.height; y++) {
            const uint8_t* row = pixels + y * stride;
            for (int x = 0; x < area.width; x++) {
                if (first) {
                    first = false;
                    continue;
                }
                unsigned pixel = row[x];
                unsigned key = current << 8 | pixel;
                if (unsigned longer = extension_[key]) {
                    current = longer;
                    continue;
                }
                put(current);
                if (next_code_ >= last_code) {
                    put(clear_code);
                    reset();
                } else {
                    extension_[key] = static_cast<uint16_t>(next_code_++);
                    keys_[key_count_++] = key;
                }
                current = pixel;
            }
        }
        put(current);
        put(end_code);
        if (bit_count_ > 0)
            put_byte(static_cast<uint8_t>(bits_));
        if (blocks[block_at_] == 0)
            blocks.pop_back();
    }

private:
    static constexpr unsigned clear_code = 256;
    static constexpr unsigned end_code = 257;
    static constexpr unsigned last_code = 4095;

    void reset()
    {
        for (unsigned i = 0; i < key_count_; i++)
            extension_[keys_[i]] = 0;
        key_count_ = 0;
        next_code_ = end_code + 1;
        width_ = 9;
    }

    void put(unsigned code)
    {
        bits_ |= static_cast<uint32_t>(code) << bit_count_;
        bit_count_ += width_;
        while (bit_count_ >= 8) {
            put_byte(static_cast<uint8_t>(bits_));
            bits_ >>= 8;
            bit_count_ -= 8;
        }
        if (next_code_ >= 1u << width_ && width_ < 12)
            width_++;
    }

    void put_byte(uint8_t byte)
    {
        std::vector<uint8_t>& blocks = *blocks_;
        if (blocks[block_at_] == 255) {
            block_at_ = blocks.size();
            blocks.push_back(0);
        }
        blocks.push_back(byte);
        blocks[block_at_]++;
    }

    uint16_t extension_[4096 * 256] = {};  // string code << 8 | pixel: the string's code, 0 if none yet
    uint32_t keys_[4096] = {};  // the entries of extension_ in use
    unsigned key_count_ = 0;
    unsigned next_code_ = 0;
    unsigned width_ = 9;
    uint32_t bits_ = 0;
    unsigned bit_count_ = 0;
    std::vector<uint8_t>* blocks_ = nullptr;
    size_t block_at_ = 0;
};

class GifFileRecorder final : public GifRecorder {
public:
    GifFileRecorder(std::string path, double fps)
        : path_(std::move(path))
        , fps_(fps)
    {
    }
    ~GifFileRecorder() override { abandon(); }

    bool open(std::string& error);
    bool add_frame(const uint8_t* screen, const uint8_t dac[256][3], std::string& error) override;
    bool finish(std::string& error) override;

private:
    static int write_bytes(GifFileType* gif, const GifByteType* bytes, int count);

    bool start(const Colours colours);
    Rect changed_area(const uint8_t* screen, const Colours colours) const;
    bool put_image(const Rect& area, const Colours colours, int delay);
    void abandon();
    bool fail(const std::string& reason, std::string& error);
    std::string giflib_reason(int code) const;

    std::string path_;
    std::string temp_path_;
    double fps_;
    FILE* file_ = nullptr;
    GifFileType* gif_ = nullptr;
    int write_errno_ = 0;
    std::string failure_;
    bool finished_ = false;
    long frames_ = 0;
    long long shown_cs_ = 0;  // where the last frame ends
    Colours global_{};
    Colours previous_colours_{};
    uint8_t previous_[screen_bytes] = {};  // the decoder's canvas after the last frame
    LzwCoder lzw_;
    std::vector<uint8_t> blocks_;
};

bool GifFileRecorder::fail(const std::string& reason, std::string& error)
{
    abandon();
    failure_ = "cannot write " + path_ + ": " + reason;
    error = failure_;
    return false;
}

void GifFileRecorder::abandon()
{
    if (gif_) {
        int ignored;
        EGifCloseFile(gif_, &ignored);
        gif_ = nullptr;
    }
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!finished_ && !temp_path_.empty()) {
        unlink(temp_path_.c_str());
        temp_path_.clear();
    }
}

std::string GifFileRecorder::giflib_reason(int code) const
{
    if (write_errno_)
        return std::strerror(write_errno_);
    const char* text = GifErrorString(code);
    return text ? text : "GIF error " + std::to_string(code);
}

int GifFileRecorder::write_bytes(GifFileType* gif, const GifByteType* bytes, int count)
{
    auto* self = static_cast<GifFileRecorder*>(gif->UserData);
    errno = 0;
    size_t written = std::fwrite(bytes, 1, static_cast<size_t>(count), self->file_);
    if (written != static_cast<size_t>(count) && !self->write_errno_)
        self->write_errno_ = errno ? errno : EIO;
    return static_cast<int>(written);
}

bool GifFileRecorder::open(std::string& error)
{
    if (!(fps_ >= 0.01) || !std::isfinite(fps_)) {
        char pace[64];
        std::snprintf(pace, sizeof pace, "%g", fps_);
        return fail(std::string("a pace of ") + pace + " frames per second cannot be recorded (at least 0.01)", error);
    }
    struct stat info;
    if (stat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return fail(std::strerror(EISDIR), error);

    static const char suffix[] = ".tmp";
    std::string pattern = path_ + ".XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), sizeof suffix - 1);
    if (fd < 0)
        return fail(std::strerror(errno), error);
    temp_path_ = name.data();

    // mkstemps makes the file private; the recording gets the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        int reason = errno;
        close(fd);
        return fail(std::strerror(reason), error);
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
        int reason = errno;
        close(fd);
        return fail(std::strerror(reason), error);
    }
    int code = 0;
    gif_ = EGifOpen(this, write_bytes, &code);
    if (!gif_)
        return fail(giflib_reason(code), error);
    EGifSetGifVersion(gif_, true);
    return true;
}

// The screen description with the first frame's colours, and the extension
// that makes the animation loop forever.
bool GifFileRecorder::start(const Colours colours)
{
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (!map)
        return false;
    int status = EGifPutScreenDesc(gif_, screen_width, screen_height, 8, 0, map);
    GifFreeMapObject(map);
    if (status != GIF_OK)
        return false;

    static const GifByteType netscape[] = "NETSCAPE2.0";
    static const GifByteType forever[] = { 1, 0, 0 };
    return EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK
        && EGifPutExtensionBlock(gif_, sizeof netscape - 1, netscape) == GIF_OK
        && EGifPutExtensionBlock(gif_, sizeof forever, forever) == GIF_OK && EGifPutExtensionTrailer(gif_) == GIF_OK;
}

// The smallest rectangle holding every pixel whose index changed or whose
// index now shows another colour. Pixels outside it stay as the previous
// frame left them, by index and by colour alike.
Rect GifFileRecorder::changed_area(const uint8_t* screen, const Colours colours) const
{
    bool recoloured[256];
    bool any_recoloured = false;
    for (int i = 0; i < 256; i++) {
        recoloured[i] = !same_colour(colours[i], previous_colours_[i]);
        any_recoloured = any_recoloured || recoloured[i];
    }

    int left = screen_width, right = -1, top = screen_height, bottom = -1;
    for (int y = 0; y < screen_height; y++) {
        const uint8_t* now = screen + y * screen_width;
        const uint8_t* before = previous_ + y * screen_width;
        if (!any_recoloured && std::memcmp(now, before, screen_width) == 0)
            continue;
        int first = 0;
        while (first < screen_width && now[first] == before[first] && !recoloured[now[first]])
            first++;
        if (first == screen_width)
            continue;
        int last = screen_width - 1;
        while (now[last] == before[last] && !recoloured[now[last]])
            last--;
        if (first < left)
            left = first;
        if (last > right)
            right = last;
        if (y < top)
            top = y;
        bottom = y;
    }
    if (bottom < 0)
        return Rect{ 0, 0, 1, 1 };  // nothing changed, but every frame needs an image
    return Rect{ left, top, right - left + 1, bottom - top + 1 };
}

bool GifFileRecorder::put_image(const Rect& area, const Colours colours, int delay)
{
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK)
        return false;

    ColorMapObject* local = nullptr;
    if (!same_colours(colours, global_)) {
        local = GifMakeMapObject(256, colours);
        if (!local)
            return false;
    } else if (gif_->Image.ColorMap) {
        // giflib forgets the last image's own table instead of freeing it.
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
    int status = EGifPutImageDesc(gif_, area.left, area.top, area.width, area.height, false, local);
    GifFreeMapObject(local);
    if (status != GIF_OK)
        return false;

    lzw_.code(previous_ + area.top * screen_width + area.left, screen_width, area, blocks_);
    for (size_t at = 0; at < blocks_.size(); at += blocks_[at] + 1u) {
        int put = at == 0 ? EGifPutCode(gif_, 8, &blocks_[at]) : EGifPutCodeNext(gif_, &blocks_[at]);
        if (put != GIF_OK)
            return false;
    }
    return EGifPutCodeNext(gif_, nullptr) == GIF_OK;
}

bool GifFileRecorder::add_frame(const uint8_t* screen, const uint8_t dac[256][3], std::string& error)
{
    if (!failure_.empty()) {
        error = failure_;
        return false;
    }
    if (finished_) {
        error = "cannot add a frame to " + path_ + ": the recording is finished";
        return false;
    }
    Colours colours;
    to_colours(dac, colours);

    Rect area{ 0, 0, screen_width, screen_height };
    if (frames_ == 0) {
        std::memcpy(global_, colours, sizeof global_);
        if (!start(colours) || write_errno_)
            return fail(giflib_reason(gif_->Error), error);
    } else {
        area = changed_area(screen, colours);
    }
    std::memcpy(previous_, screen, sizeof previous_);
    std::memcpy(previous_colours_, colours, sizeof previous_colours_);

    frames_++;
    long long ends = std::llround(100.0 * static_cast<double>(frames_) / fps_);
    int delay = static_cast<int>(ends - shown_cs_);
    shown_cs_ = ends;
    if (!put_image(area, colours, delay) || write_errno_)
        return fail(giflib_reason(gif_->Error), error);
    return true;
}

bool GifFileRecorder::finish(std::string& error)
{
    if (!failure_.empty()) {
        error = failure_;
        return false;
    }
    if (finished_)
        return true;
    if (frames_ == 0)
        return fail("no frames were recorded", error);

    int code = 0;
    int status = EGifCloseFile(gif_, &code);
    gif_ = nullptr;
    if (status != GIF_OK || write_errno_)  // giflib does not check the trailer's write
        return fail(giflib_reason(code), error);
    if (std::fflush(file_) != 0 || fsync(fileno(file_)) != 0)
        return fail(std::strerror(errno), error);
    int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0)
        return fail(std::strerror(errno), error);
    if (std::rename(temp_path_.c_str(), path_.c_str()) != 0)
        return fail(std::strerror(errno), error);
    finished_ = true;
    temp_path_.clear();
    return true;
}

}  // namespace

std::unique_ptr<GifRecorder> GifRecorder::create(const std::string& path, double fps, std::string& error)
{
    auto recorder = std::make_unique<GifFileRecorder>(path, fps);
    if (!recorder->open(error))
        return nullptr;
    return recorder;
}

}  // namespace lagoon
