#include "gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "output_file.h"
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

class GifFileRecorder final : public GifRecorder {
public:
    GifFileRecorder(std::string path, double fps, OutputOptions output)
        : path_(std::move(path))
        , fps_(fps)
        , output_options_(std::move(output))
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
    bool write_image(const uint8_t* screen, const Rect& area, int delay, const Colours* own_colours);
    void abandon();
    bool fail(const std::string& reason, std::string& error);
    std::string giflib_reason(int code) const;

    std::string path_;
    double fps_;
    OutputOptions output_options_;
    OutputFile output_;
    GifFileType* gif_ = nullptr;
    int write_errno_ = 0;
    std::string failure_;
    bool finished_ = false;
    long frames_ = 0;
    long long shown_cs_ = 0;  // where the last frame ends
    Colours global_{};
    Colours previous_colours_{};
    uint8_t previous_[screen_bytes] = {};  // the decoder's canvas after the last frame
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
    if (!finished_)
        output_.abandon();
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
    std::FILE* stream = self->output_.stream();
    errno = stream ? 0 : EBADF;
    size_t written = stream ? std::fwrite(bytes, 1, static_cast<size_t>(count), stream) : 0;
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
    std::string reason;
    if (!output_.open(path_, output_options_, reason))
        return fail(reason, error);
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
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (bottom < 0)
        return Rect{ 0, 0, 1, 1 };  // nothing changed, but every frame needs an image
    return Rect{ left, top, right - left + 1, bottom - top + 1 };
}

bool GifFileRecorder::write_image(const uint8_t* screen, const Rect& area, int delay, const Colours* own_colours)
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
    if (own_colours) {
        local = GifMakeMapObject(256, *own_colours);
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

    // EGifPutLine takes a non-const row, so each row goes through a copy.
    GifPixelType row[screen_width];
    for (int y = 0; y < area.height; y++) {
        std::memcpy(row, screen + (area.top + y) * screen_width + area.left, static_cast<size_t>(area.width));
        if (EGifPutLine(gif_, row, area.width) != GIF_OK)
            return false;
    }
    return !write_errno_;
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
    bool own = !same_colours(colours, global_);
    if (!write_image(screen, area, delay, own ? &colours : nullptr))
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
    std::string reason;
    if (!output_.commit(reason))
        return fail(reason, error);
    finished_ = true;
    return true;
}

}  // namespace

std::unique_ptr<GifRecorder> GifRecorder::create(
    const std::string& path, double fps, std::string& error, const OutputOptions& output)
{
    auto recorder = std::make_unique<GifFileRecorder>(path, fps, output);
    if (!recorder->open(error))
        return nullptr;
    return recorder;
}

}  // namespace lagoon
