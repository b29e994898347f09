#include "host/record/recorder.h"

#include "host/record/gif_recorder.h"
#include "host/record/video_recorder.h"

namespace lagoon {

namespace {

// Every format that can be recorded: a new one is a maker and a line here.
constexpr RecordFormat formats[] = {
    { ".gif", { 1, 1 }, create_gif_recorder },
    { ".mp4", { 5, 6 }, create_video_recorder },
    { ".webm", { 5, 6 }, create_video_recorder },
};

}  // namespace

const RecordFormat* record_format(const std::string& path)
{
    for (const RecordFormat& format : formats) {
        if (has_extension(path, format.extension))
            return &format;
    }
    // A name without an extension (a FIFO, /dev/stdout) gets the first format.
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return &formats[0];
    return nullptr;
}

std::string record_extensions()
{
    std::string list;
    const size_t count = sizeof formats / sizeof formats[0];
    for (size_t i = 0; i < count; i++) {
        if (i > 0)
            list += i + 1 == count ? " or " : ", ";
        list += formats[i].extension;
    }
    return list;
}

std::unique_ptr<Recorder> start_recording(const std::string& path, RecordOptions options, std::string& error)
{
    const RecordFormat* format = record_format(path);
    if (!format) {
        error = "cannot write " + path + ": a recording's name ends in " + record_extensions();
        return nullptr;
    }
    if (options.scale == RecordScale{})
        options.scale = format->default_scale;
    return format->make(path, options, error);
}

}  // namespace lagoon
