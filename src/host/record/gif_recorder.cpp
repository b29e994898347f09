#include "host/record/gif_recorder.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <sched.h>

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

#include "files/output_file.h"
#include "pc/pc.h"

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

// The cores this process may run on (fewer than the machine's under taskset
// or a container's limit).
int usable_cores()
{
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
#endif
    return static_cast<int>(std::thread::hardware_concurrency());
}

std::string giflib_reason(int code)
{
    const char* text = GifErrorString(code);
    return text ? text : "GIF error " + std::to_string(code);
}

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

// A frame as it was given.
struct Picture {
    uint8_t screen[screen_bytes];
    Colours colours;
};

// One image to code: the frame, the one before it (what the decoder's canvas
// shows), and what the coder made of it.
struct Job {
    std::shared_ptr<const Picture> now, before;  // before: none for the first frame
    int delay = 0;
    bool own_colours = false;
    bool done = false;  // under the recorder's lock
    std::vector<GifByteType> bytes;
    std::string failure;  // giflib's reason when coding failed
};

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// Codes images on a giflib file of its own whose output goes to the job at
// hand: the graphic control extension, the image descriptor with its table and
// the LZW data, ready to be appended to the recording.
class Coder {
public:
    explicit Coder(RecordScale scale)
        : scale_(scale)
        , changed_(screen_bytes)
        , row_marks_(gap_reach + screen_width + gap_slack)
        , spread_(screen_width + gap_slack)
        , keep_(screen_width + gap_slack)
        , pixels_(screen_width)
        , row_(static_cast<size_t>(screen_width * scale.across))
    {
    }
    ~Coder()
    {
        if (gif_) {
            out_ = &scratch_;
            int ignored;
            EGifCloseFile(gif_, &ignored);
        }
    }
    Coder(const Coder&) = delete;
    Coder& operator=(const Coder&) = delete;

    void code(Job& job);

private:
    static int write_bytes(GifFileType* gif, const GifByteType* bytes, int count)
    {
        auto* self = static_cast<Coder*>(gif->UserData);
        self->out_->insert(self->out_->end(), bytes, bytes + count);
        return count;
    }

    bool open(std::string& failure);
    Rect changed_area(const Picture& now, const Picture& before, const bool recoloured[256]) const;
    bool put_image(const Job& job, const Rect& area, int transparent);

    RecordScale scale_;
    GifFileType* gif_ = nullptr;
    std::vector<GifByteType>* out_ = nullptr;
    std::vector<GifByteType> scratch_;
    std::vector<uint8_t> changed_;  // for each pixel of the area: 0xFF if it must be painted, else 0
    std::vector<uint8_t> row_marks_;  // one row of changed_, with the zeros close_short_gaps needs
    std::vector<uint8_t> spread_, keep_;  // close_short_gaps' scratch and result
    std::vector<uint8_t> pixels_;  // one row of the area as written, when it is scaled
    std::vector<GifPixelType> row_;  // that row scaled
};

bool Coder::open(std::string& failure)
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
Rect Coder::changed_area(const Picture& now, const Picture& before, const bool recoloured[256]) const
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

void Coder::code(Job& job)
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

bool Coder::put_image(const Job& job, const Rect& area, int transparent)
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

// How many frames each coder may have taken but not yet coded, each holding
// its pictures, and how many coded images not yet written, which are small:
// the run waits beyond either. A write that stalls for a moment then holds up
// neither the coders nor the run.
constexpr size_t frames_per_coder = 4;
constexpr size_t images_per_coder = 16;

// Frames are taken on the calling thread and coded on the coder threads; the
// coder that finishes the image next in line writes it, and any after it that
// are ready, so the run itself only copies each frame.
class GifFileRecorder final : public Recorder {
public:
    GifFileRecorder(std::string path, const RecordOptions& options, int coders)
        : path_(std::move(path))
        , options_(options)
        , coders_(coders)
    {
    }

    ~GifFileRecorder() override { abandon(); }

    bool open(std::string& error);
    bool add_frame(const uint8_t* screen, const uint8_t dac[256][3], std::string& error) override;
    bool finish(std::string& error) override;

private:
    static int write_bytes(GifFileType* gif, const GifByteType* bytes, int count);

    bool start(const Colours colours);
    std::shared_ptr<Picture> spare_picture();
    void lead(int others);
    void work();
    void write_ready(std::unique_lock<std::mutex>& hold);
    void start_writeback(size_t bytes);
    void stop_coders();
    void abandon();
    bool fail(const std::string& reason, std::string& error);
    std::string write_reason(int code) const;

    std::string path_;
    RecordOptions options_;
    int coders_;
    OutputFile output_;
    FILE* file_ = nullptr;
    GifFileType* gif_ = nullptr;
    int write_errno_ = 0;  // by whoever writes: the caller before and after the coders
    off_t sent_ = 0, unsent_ = 0;  // bytes of the file on their way to disk, and after them
    std::string failure_;
    bool finished_ = false;
    long frames_ = 0;
    long long shown_cs_ = 0;  // where the last frame ends
    Colours global_{};
    std::mutex spares_lock_;
    std::vector<std::unique_ptr<Picture>> spares_;  // pictures no frame needs any more
    std::shared_ptr<const Picture> last_;
    size_t most_uncoded_ = 0, most_unwritten_ = 0;  // see frames_per_coder

    std::thread first_coder_;  // it starts the others and waits for them
    std::mutex lock_;
    std::condition_variable work_waiting_, written_;
    // Under lock_:
    std::deque<Job*> to_code_;
    std::deque<std::unique_ptr<Job>> in_order_;  // every frame taken and not yet written
    size_t uncoded_ = 0;  // frames of in_order_ not yet coded
    bool writing_ = false;  // a coder is writing the head of in_order_
    int awake_ = 0;  // coders not waiting for work
    bool stopping_ = false;
    std::string write_failure_;
};

bool GifFileRecorder::fail(const std::string& reason, std::string& error)
{
    abandon();
    failure_ = "cannot write " + path_ + ": " + reason;
    error = failure_;
    return false;
}

void GifFileRecorder::stop_coders()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        to_code_.clear();
    }
    work_waiting_.notify_all();
    if (first_coder_.joinable())
        first_coder_.join();
    in_order_.clear();
}

void GifFileRecorder::abandon()
{
    stop_coders();
    last_.reset();
    if (gif_) {
        int ignored;
        EGifCloseFile(gif_, &ignored);
        gif_ = nullptr;
    }
    file_ = nullptr;  // the output's own stream
    if (!finished_)
        output_.abandon();
}

std::string GifFileRecorder::write_reason(int code) const
{
    return write_errno_ ? std::strerror(write_errno_) : giflib_reason(code);
}

int GifFileRecorder::write_bytes(GifFileType* gif, const GifByteType* bytes, int count)
{
    auto* self = static_cast<GifFileRecorder*>(gif->UserData);
    errno = self->file_ ? 0 : EBADF;  // nothing is written once the output is gone
    size_t written = self->file_ ? std::fwrite(bytes, 1, static_cast<size_t>(count), self->file_) : 0;
    if (written != static_cast<size_t>(count) && !self->write_errno_)
        self->write_errno_ = errno ? errno : EIO;
    return static_cast<int>(written);
}

bool GifFileRecorder::open(std::string& error)
{
    std::string reason = record_options_problem(options_);
    if (!reason.empty())
        return fail(reason, error);
    if (!output_.open(path_, options_.output, reason))
        return fail(reason, error);
    file_ = output_.stream();
    int code = 0;
    gif_ = EGifOpen(this, write_bytes, &code);
    if (!gif_)
        return fail(giflib_reason(code), error);
    EGifSetGifVersion(gif_, true);

    int coders = coders_;
    if (coders <= 0) {
        // A coder for every core: the run keeps one busy only while it
        // lasts, and on few cores most of the coding comes after it.
        coders = std::clamp(usable_cores(), 1, 16);
    }
    most_uncoded_ = frames_per_coder * static_cast<size_t>(coders);
    most_unwritten_ = images_per_coder * static_cast<size_t>(coders);
    awake_ = 1;
    try {
        first_coder_ = std::thread([this, coders] { lead(coders - 1); });
    } catch (const std::system_error& e) {
        return fail(std::string("cannot start a coder thread: ") + e.what(), error);
    }
    return true;
}

// The first coder starts the others, so that the run does not wait for
// them, and waits for them before it ends.
void GifFileRecorder::lead(int others)
{
    std::vector<std::thread> coders;
    try {
        for (int k = 0; k < others; k++) {
            coders.emplace_back([this] { work(); });
            std::lock_guard<std::mutex> hold(lock_);
            awake_++;
        }
    } catch (const std::system_error&) {
        // Fewer coders only take longer.
    }
    work();
    for (std::thread& t : coders)
        t.join();
}

void GifFileRecorder::work()
{
    // Each coder brings its share of the pictures the frames will be copied
    // into, their pages already in memory: the run's copies then cost no
    // page faults, and these cost the run nothing while it starts.
    for (size_t k = 0; k < frames_per_coder + 1; k++) {
        auto picture = std::make_unique<Picture>();  // zeroed, so every page is touched
        std::lock_guard<std::mutex> hold(spares_lock_);
        spares_.push_back(std::move(picture));
    }
    Coder coder(options_.scale);
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        if (to_code_.empty() && !stopping_) {
            awake_--;
            work_waiting_.wait(hold, [this] { return stopping_ || !to_code_.empty(); });
            awake_++;
        }
        if (stopping_)
            return;
        Job* job = to_code_.front();
        to_code_.pop_front();
        bool more = !to_code_.empty();
        hold.unlock();
        if (more)
            work_waiting_.notify_one();
        coder.code(*job);
        job->now.reset();  // the pictures go back to be used again
        job->before.reset();
        hold.lock();
        job->done = true;
        if (uncoded_-- == most_uncoded_)
            written_.notify_all();  // the run may be waiting for this
        if (!writing_)
            write_ready(hold);
    }
}

// Writes the coded images at the head of the line, in order, until one is not
// ready. The lock is held on entry and exit, not while writing.
void GifFileRecorder::write_ready(std::unique_lock<std::mutex>& hold)
{
    writing_ = true;
    while (!stopping_ && write_failure_.empty() && !in_order_.empty() && in_order_.front()->done) {
        std::unique_ptr<Job> job = std::move(in_order_.front());
        in_order_.pop_front();
        hold.unlock();
        std::string failure = job->failure;
        if (failure.empty()) {
            write_bytes(gif_, job->bytes.data(), static_cast<int>(job->bytes.size()));
            if (write_errno_)
                failure = std::strerror(write_errno_);
            else
                start_writeback(job->bytes.size());
        }
        job.reset();
        hold.lock();
        write_failure_ = failure;
    }
    writing_ = false;
    written_.notify_all();
}

// The file is synced to disk before it takes its name. Sending what is
// written on its way while the run goes on leaves that sync little to wait for.
void GifFileRecorder::start_writeback(size_t bytes)
{
#if defined(__linux__)
    constexpr off_t batch = 1 << 17;
    unsent_ += static_cast<off_t>(bytes);
    if (unsent_ < batch || std::fflush(file_) != 0)
        return;
    sync_file_range(output_.descriptor(), sent_, unsent_, SYNC_FILE_RANGE_WRITE);
    sent_ += unsent_;
    unsent_ = 0;
#else
    (void)bytes;
#endif
}

// The screen description with the first frame's colours, and the extension
// that makes the animation loop forever.
bool GifFileRecorder::start(const Colours colours)
{
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (!map)
        return false;
    int status
        = EGifPutScreenDesc(gif_, screen_width * options_.scale.across, screen_height * options_.scale.down, 8, 0, map);
    GifFreeMapObject(map);
    if (status != GIF_OK)
        return false;

    static const GifByteType netscape[] = "NETSCAPE2.0";
    static const GifByteType forever[] = { 1, 0, 0 };
    return EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK
        && EGifPutExtensionBlock(gif_, sizeof netscape - 1, netscape) == GIF_OK
        && EGifPutExtensionBlock(gif_, sizeof forever, forever) == GIF_OK && EGifPutExtensionTrailer(gif_) == GIF_OK;
}

// Frames are copied into pictures used over and over: fresh memory for each
// would cost the run a page fault every 4 KB.
std::shared_ptr<Picture> GifFileRecorder::spare_picture()
{
    Picture* picture = nullptr;
    {
        std::lock_guard<std::mutex> hold(spares_lock_);
        if (!spares_.empty()) {
            picture = spares_.back().release();
            spares_.pop_back();
        }
    }
    if (!picture)
        picture = new Picture;
    // The last owner may be a coder thread; abandon() sees that every
    // picture is back before the recorder goes.
    return std::shared_ptr<Picture>(picture, [this](Picture* done) {
        std::lock_guard<std::mutex> hold(spares_lock_);
        spares_.emplace_back(done);
    });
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
    std::shared_ptr<Picture> picture = spare_picture();  // every byte is set below
    std::memcpy(picture->screen, screen, sizeof picture->screen);
    to_colours(dac, picture->colours);
    if (frames_ == 0) {
        std::memcpy(global_, picture->colours, sizeof global_);
        if (!start(global_) || write_errno_)
            return fail(write_reason(gif_->Error), error);
    }

    frames_++;
    long long ends = std::llround(100.0 * static_cast<double>(frames_) / options_.fps);
    auto job = std::make_unique<Job>();
    job->delay = static_cast<int>(ends - shown_cs_);
    shown_cs_ = ends;
    job->own_colours = !same_colours(picture->colours, global_);
    job->before = std::move(last_);
    job->now = picture;
    last_ = std::move(picture);
    std::string failure;
    bool wake = false;
    {
        std::unique_lock<std::mutex> hold(lock_);
        written_.wait(hold, [this] {
            return (uncoded_ < most_uncoded_ && in_order_.size() < most_unwritten_) || !write_failure_.empty();
        });
        failure = write_failure_;
        if (failure.empty()) {
            uncoded_++;
            to_code_.push_back(job.get());
            in_order_.push_back(std::move(job));
            // Waking a coder costs the run more than a frame's work: the run
            // wakes one only when none is awake, and coders wake each other
            // while work is waiting.
            wake = awake_ == 0;
        }
    }
    if (!failure.empty())
        return fail(failure, error);
    if (wake)
        work_waiting_.notify_one();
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
    std::string failure;
    {
        std::unique_lock<std::mutex> hold(lock_);
        written_.wait(hold, [this] { return (in_order_.empty() && !writing_) || !write_failure_.empty(); });
        failure = write_failure_;
    }
    if (!failure.empty())
        return fail(failure, error);
    stop_coders();

    int code = 0;
    int status = EGifCloseFile(gif_, &code);
    gif_ = nullptr;
    if (status != GIF_OK || write_errno_)  // giflib does not check the trailer's write
        return fail(write_reason(code), error);
    file_ = nullptr;
    std::string reason;
    if (!output_.commit(reason))
        return fail(reason, error);
    finished_ = true;
    last_.reset();
    return true;
}

}  // namespace

std::unique_ptr<Recorder> create_gif_recorder(
    const std::string& path, const RecordOptions& options, std::string& error, int coders)
{
    RecordOptions settled = options;
    if (settled.scale == RecordScale{})
        settled.scale = RecordScale{ 1, 1 };
    auto recorder = std::make_unique<GifFileRecorder>(path, settled, coders);
    if (!recorder->open(error))
        return nullptr;
    return recorder;
}

std::unique_ptr<Recorder> create_gif_recorder(const std::string& path, const RecordOptions& options, std::string& error)
{
    return create_gif_recorder(path, options, error, 0);
}

}  // namespace lagoon
