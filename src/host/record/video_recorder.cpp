// The video coder: the module that lagoon loads to record a video.
#include "host/record/video_recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "files/output_file.h"
#include "host/record/file_recorder.h"
#include "pc/pc.h"

namespace lagoon {

namespace {

std::string av_reason(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool failed(const std::string& why, std::string& reason)
{
    reason = why;
    return false;
}

// What each encoder is asked for: a picture of flat colours and hard edges,
// kept sharp, coded at a speed that keeps up with the run.
void tune(const AVCodec* codec, AVCodecContext* context, AVDictionary** options)
{
    const std::string name = codec->name;
    if (name == "libx264") {
        av_dict_set(options, "preset", "veryfast", 0);
        av_dict_set(options, "tune", "animation", 0);
        av_dict_set(options, "crf", "18", 0);
    } else if (name == "libvpx-vp9") {
        av_dict_set(options, "deadline", "realtime", 0);
        av_dict_set(options, "cpu-used", "8", 0);
        av_dict_set(options, "row-mt", "1", 0);
        av_dict_set(options, "crf", "24", 0);
        context->bit_rate = 0;
    } else if (name == "libvpx") {
        av_dict_set(options, "deadline", "realtime", 0);
        av_dict_set(options, "cpu-used", "8", 0);
        av_dict_set(options, "crf", "8", 0);
        context->bit_rate = 8000000;
    } else {
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = FF_QP2LAMBDA * 2;
    }
}

class VideoFrames final : public FrameCoder {
public:
    VideoFrames(const RecordOptions& options, const VideoContainer& container)
        : options_(options)
        , container_(container)
        , width_(screen_width * options.scale.across)
        , height_(screen_height * options.scale.down)
    {
    }
    ~VideoFrames() override { abandon(); }
    VideoFrames(const VideoFrames&) = delete;
    VideoFrames& operator=(const VideoFrames&) = delete;

    bool prepare(std::string& reason) override;
    bool open(OutputFile& output, std::string& reason) override;
    bool add(long frame, const uint8_t* screen, const uint8_t dac[256][3], std::string& reason) override;
    bool end(long frames, std::string& reason) override;

private:
    bool send(const AVFrame* frame, std::string& reason);
    static int write_packet(void* opaque, uint8_t* bytes, int count);
    static int64_t seek(void* opaque, int64_t offset, int whence);
    void abandon();

    RecordOptions options_;
    VideoContainer container_;
    int width_, height_;
    OutputFile* output_ = nullptr;
    const AVCodec* encoder_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* convert_ = nullptr;
    std::vector<Rgb8> rgb_;
};

void VideoFrames::abandon()
{
    sws_freeContext(convert_);
    convert_ = nullptr;
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
    avformat_free_context(format_);
    format_ = nullptr;
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

// FFmpeg writes through the output's descriptor, and seeks on it to complete
// an MP4's index.
int VideoFrames::write_packet(void* opaque, uint8_t* bytes, int count)
{
    auto* self = static_cast<VideoFrames*>(opaque);
    int left = count;
    while (left > 0) {
        ssize_t written = write(self->output_->descriptor(), bytes, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            self->note_write_failure(written < 0 ? errno : EIO);
            return AVERROR(self->write_errno());
        }
        bytes += written;
        left -= static_cast<int>(written);
    }
    return count;
}

int64_t VideoFrames::seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<VideoFrames*>(opaque);
    const int fd = self->output_->descriptor();
    if (whence == AVSEEK_SIZE) {
        struct stat info;
        return fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
    }
    off_t at = lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

bool VideoFrames::prepare(std::string& reason)
{
    av_log_set_level(AV_LOG_ERROR);
    std::string tried;
    for (const char* name : container_.encoders) {
        encoder_ = avcodec_find_encoder_by_name(name);
        if (encoder_)
            return true;
        tried += (tried.empty() ? "" : ", ") + std::string(name);
    }
    reason = "this FFmpeg has no encoder for " + std::string(container_.muxer) + " video (looked for " + tried + ")";
    return false;
}

bool VideoFrames::open(OutputFile& output, std::string& reason)
{
    output_ = &output;
    const VideoContainer& container = container_;
    const AVCodec* codec = encoder_;
    const std::string path = output.path();
    int status = avformat_alloc_output_context2(&format_, nullptr, container.muxer, path.c_str());
    if (status < 0)
        return failed(av_reason(status), reason);
    stream_ = avformat_new_stream(format_, nullptr);
    codec_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!stream_ || !codec_ || !frame_ || !packet_)
        return failed(av_reason(AVERROR(ENOMEM)), reason);

    const AVRational rate = av_d2q(options_.fps, 100000);
    codec_->width = width_;
    codec_->height = height_;
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    codec_->time_base = av_inv_q(rate);
    codec_->framerate = rate;
    // A screen pixel is 5:6 as wide as it is tall on a 4:3 monitor.
    av_reduce(&codec_->sample_aspect_ratio.num, &codec_->sample_aspect_ratio.den, 5L * options_.scale.down,
        6L * options_.scale.across, 1000);
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->colorspace = AVCOL_SPC_BT709;
    codec_->color_primaries = AVCOL_PRI_BT709;
    codec_->color_trc = AVCOL_TRC_IEC61966_2_1;
    // Each coder thread holds frames of its own: a few keep up with the run
    // without taking gigabytes at 3200 x 2400.
    codec_->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 6u));
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* codec_options = nullptr;
    tune(codec, codec_, &codec_options);
    status = avcodec_open2(codec_, codec, &codec_options);
    av_dict_free(&codec_options);
    if (status < 0)
        return failed(std::string(codec->name) + ": " + av_reason(status), reason);

    status = avcodec_parameters_from_context(stream_->codecpar, codec_);
    if (status < 0)
        return failed(av_reason(status), reason);
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = rate;
    stream_->sample_aspect_ratio = codec_->sample_aspect_ratio;

    constexpr int io_size = 1 << 16;
    auto* io_buffer = static_cast<unsigned char*>(av_malloc(io_size));
    io_ = io_buffer ? avio_alloc_context(
              io_buffer, io_size, 1, this, nullptr, write_packet, output.writes_through() ? nullptr : seek)
                    : nullptr;
    if (!io_) {
        av_free(io_buffer);
        return failed(av_reason(AVERROR(ENOMEM)), reason);
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* mux_options = nullptr;
    if (std::strcmp(container.muxer, "mp4") == 0) {
        if (output.writes_through()) {
            av_dict_set(&mux_options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        } else {
            // Faststart: the index (moov) ahead of the frames (mdat), so that a
            // browser plays the file while it is still arriving. The muxer
            // moves it at the end, reading the file back by name: the
            // temporary file's, which is then renamed.
            av_freep(&format_->url);
            format_->url = av_strdup(output.temporary_path().c_str());
            if (!format_->url)
                return failed(av_reason(AVERROR(ENOMEM)), reason);
            av_dict_set(&mux_options, "movflags", "+faststart", 0);
        }
    }
    status = avformat_write_header(format_, &mux_options);
    av_dict_free(&mux_options);
    if (status < 0)
        return failed(av_reason(status), reason);

    frame_->format = codec_->pix_fmt;
    frame_->width = width_;
    frame_->height = height_;
    status = av_frame_get_buffer(frame_, 0);
    if (status < 0)
        return failed(av_reason(status), reason);

    // libswscale changes only the pixel format here; the picture is already
    // scaled, by whole copies.
    convert_ = sws_getContext(width_, height_, AV_PIX_FMT_RGB24, width_, height_, codec_->pix_fmt,
        SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!convert_)
        return failed("cannot convert RGB to " + std::string(av_get_pix_fmt_name(codec_->pix_fmt)), reason);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(convert_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    rgb_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    return true;
}

// Hands a frame (nullptr: the end) to the encoder and writes what comes out.
bool VideoFrames::send(const AVFrame* frame, std::string& reason)
{
    int status = avcodec_send_frame(codec_, frame);
    if (status < 0) {
        reason = std::string(codec_->codec->name) + ": " + av_reason(status);
        return false;
    }
    for (;;) {
        status = avcodec_receive_packet(codec_, packet_);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return true;
        if (status < 0) {
            reason = std::string(codec_->codec->name) + ": " + av_reason(status);
            return false;
        }
        av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        status = av_interleaved_write_frame(format_, packet_);
        if (status < 0) {
            reason = av_reason(status);
            return false;
        }
    }
}

bool VideoFrames::add(long frame, const uint8_t* screen, const uint8_t dac[256][3], std::string& reason)
{
    Rgb8 colours[256];
    dac_colours(dac, colours);
    const int down = options_.scale.down;
    for (int y = 0; y < screen_height; y++) {
        Rgb8* first = rgb_.data() + static_cast<size_t>(y * down) * static_cast<size_t>(width_);
        scale_row(screen + y * screen_width, screen_width, options_.scale.across, first,
            [&colours](uint8_t index) { return colours[index]; });
        for (int k = 1; k < down; k++)
            std::memcpy(first + static_cast<size_t>(k) * static_cast<size_t>(width_), first, sizeof(Rgb8) * width_);
    }

    int status = av_frame_make_writable(frame_);
    if (status < 0)
        return failed(av_reason(status), reason);
    const uint8_t* planes[1] = { &rgb_[0].r };
    const int strides[1] = { 3 * width_ };
    sws_scale(convert_, planes, strides, 0, height_, frame_->data, frame_->linesize);
    frame_->pts = frame;
    return send(frame_, reason);
}

bool VideoFrames::end(long frames, std::string& reason)
{
    (void)frames;
    if (!send(nullptr, reason))
        return false;
    int status = av_write_trailer(format_);
    if (status >= 0) {
        avio_flush(io_);
        status = io_->error;
    }
    if (status < 0)
        return failed(av_reason(status), reason);
    return true;
}

const VideoContainer containers[] = {
    { "mp4", { "libx264", "mpeg4" } },
    { "webm", { "libvpx-vp9", "libvpx" } },
};

}  // namespace

const VideoContainer* video_container(const std::string& path)
{
    if (has_extension(path, ".mp4"))
        return &containers[0];
    if (has_extension(path, ".webm"))
        return &containers[1];
    return nullptr;
}

std::unique_ptr<Recorder> record_video(
    const std::string& path, const RecordOptions& options, const VideoContainer& container, std::string& error)
{
    RecordOptions settled = options;
    if (settled.scale == RecordScale{})
        settled.scale = RecordScale{ 5, 6 };
    return start_file_recorder(path, settled, std::make_unique<VideoFrames>(settled, container), error);
}

}  // namespace lagoon

extern "C" lagoon::Recorder* lagoon_record_video(
    const char* path, const lagoon::RecordOptions* options, std::string* error)
{
    const lagoon::VideoContainer* container = lagoon::video_container(path);
    if (!container) {
        *error = std::string("cannot write ") + path + ": not a video file name";
        return nullptr;
    }
    return lagoon::record_video(path, *options, *container, *error).release();
}
