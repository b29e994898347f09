#include "gif_recorder.h"

#include <gif_lib.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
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
// table resets of giflib's own coder, so it writes the very bytes giflib
// would. giflib looks strings up in a small hash table; a direct table of
// every string's extensions codes a frame in about half the time. The result
// goes to giflib as ready-made data sub-blocks.
class LzwCoder {
public:
    // Codes width x height pixels, rows one after another, as sub-blocks: a
    // length byte (1..255) and that many bytes, with no terminating empty block.
    void code(const uint8_t* pixels, size_t count, std::vector<uint8_t>& blocks)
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
        for (size_t i = 1; i < count; i++) {
            unsigned pixel = pixels[i];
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

// One frame on its way to the file: what changed, and its coded pixels.
struct Image {
    Rect area;
    int delay = 0;
    bool own_colours = false;
    Colours colours;
    std::vector<uint8_t> pixels;  // the area's rows, one after another
    std::vector<uint8_t> blocks;  // the pixels coded as data sub-blocks
    bool coded = false;
};

// Codes images on threads of its own, so that recording costs the run little
// more than a copy of each frame's changed area. Without threads it codes on
// the caller's.
class CoderPool {
public:
    explicit CoderPool(unsigned threads)
    {
        try {
            for (unsigned i = 0; i < threads; i++)
                threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // as many as the system gave
        }
        if (threads_.empty())
            own_coder_ = std::make_unique<LzwCoder>();
    }

    ~CoderPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wanted_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    CoderPool(const CoderPool&) = delete;
    CoderPool& operator=(const CoderPool&) = delete;

    void submit(Image& image)
    {
        if (own_coder_) {
            own_coder_->code(image.pixels.data(), image.pixels.size(), image.blocks);
            image.coded = true;
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            image.coded = false;
            queue_.push_back(&image);
        }
        wanted_.notify_one();
    }

    bool coded(const Image& image)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return image.coded;
    }

    void wait(const Image& image)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return image.coded; });
    }

private:
    void work()
    {
        auto coder = std::make_unique<LzwCoder>();
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wanted_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            Image* image = queue_.front();
            queue_.pop_front();
            lock.unlock();
            coder->code(image->pixels.data(), image->pixels.size(), image->blocks);
            lock.lock();
            image->coded = true;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wanted_;  // an image to code, or the end
    std::condition_variable done_;  // an image coded
    std::deque<Image*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::unique_ptr<LzwCoder> own_coder_;
};

class GifFileRecorder final : public GifRecorder {
public:
    GifFileRecorder(std::string path, double fps)
        : path_(std::move(path))
        , fps_(fps)
    {
    }

    ~GifFileRecorder() override
    {
        pool_.reset();  // no thread may be coding an image that is about to go
        abandon();
    }

    bool open(std::string& error);
    bool add_frame(const uint8_t* screen, const uint8_t dac[256][3], std::string& error) override;
    bool finish(std::string& error) override;

private:
    static int write_bytes(GifFileType* gif, const GifByteType* bytes, int count);

    bool start(const Colours colours);
    Rect changed_area(const uint8_t* screen, const Colours colours) const;
    bool write_image(const Image& image);
    bool write_coded(bool all, std::string& error);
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
    std::unique_ptr<CoderPool> pool_;
    size_t most_in_flight_ = 1;
    std::deque<std::unique_ptr<Image>> in_flight_;  // in frame order, not yet written
    std::vector<std::unique_ptr<Image>> spare_;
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

    // Coding a frame takes about as long as the run takes to draw one: a few
    // threads keep up with it and leave a core to the run.
    unsigned cores = std::thread::hardware_concurrency();
    unsigned threads = cores > 1 ? std::min(cores - 1, 3u) : 0;
    pool_ = std::make_unique<CoderPool>(threads);
    most_in_flight_ = 2 * static_cast<size_t>(threads) + 2;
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
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (bottom < 0)
        return Rect{ 0, 0, 1, 1 };  // nothing changed, but every frame needs an image
    return Rect{ left, top, right - left + 1, bottom - top + 1 };
}

bool GifFileRecorder::write_image(const Image& image)
{
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = image.delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK)
        return false;

    ColorMapObject* local = nullptr;
    if (image.own_colours) {
        local = GifMakeMapObject(256, image.colours);
        if (!local)
            return false;
    } else if (gif_->Image.ColorMap) {
        // giflib forgets the last image's own table instead of freeing it.
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
    const Rect& area = image.area;
    int status = EGifPutImageDesc(gif_, area.left, area.top, area.width, area.height, false, local);
    GifFreeMapObject(local);
    if (status != GIF_OK)
        return false;

    const std::vector<uint8_t>& blocks = image.blocks;
    for (size_t at = 0; at < blocks.size(); at += blocks[at] + 1u) {
        int put = at == 0 ? EGifPutCode(gif_, 8, &blocks[at]) : EGifPutCodeNext(gif_, &blocks[at]);
        if (put != GIF_OK)
            return false;
    }
    return EGifPutCodeNext(gif_, nullptr) == GIF_OK && !write_errno_;
}

// Writes the coded images in frame order up to the first still being coded
// (all: waiting for each), and waits rather than let too many pile up.
bool GifFileRecorder::write_coded(bool all, std::string& error)
{
    while (!in_flight_.empty()) {
        Image& image = *in_flight_.front();
        if (all || in_flight_.size() > most_in_flight_)
            pool_->wait(image);
        else if (!pool_->coded(image))
            break;
        if (!write_image(image))
            return fail(giflib_reason(gif_->Error), error);
        spare_.push_back(std::move(in_flight_.front()));
        in_flight_.pop_front();
    }
    return true;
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

    std::unique_ptr<Image> image;
    if (spare_.empty()) {
        image = std::make_unique<Image>();
    } else {
        image = std::move(spare_.back());
        spare_.pop_back();
    }
    frames_++;
    long long ends = std::llround(100.0 * static_cast<double>(frames_) / fps_);
    image->delay = static_cast<int>(ends - shown_cs_);
    shown_cs_ = ends;
    image->area = area;
    image->own_colours = !same_colours(colours, global_);
    std::memcpy(image->colours, colours, sizeof image->colours);
    const size_t width = static_cast<size_t>(area.width);
    image->pixels.resize(width * static_cast<size_t>(area.height));
    for (int y = 0; y < area.height; y++)
        std::memcpy(&image->pixels[y * width], screen + (area.top + y) * screen_width + area.left, width);
    pool_->submit(*image);
    in_flight_.push_back(std::move(image));
    return write_coded(false, error);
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
    if (!write_coded(true, error))
        return false;

    int code = 0;
    int status = EGifCloseFile(gif_, &code);
    gif_ = nullptr;
    if (status != GIF_OK || write_errno_)  // giflib does not check the trailer's write
        return fail(giflib_reason(code), error);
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
