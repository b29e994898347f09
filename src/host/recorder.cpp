/*
 * Chooses the maker of a recording by the ending of its file name. One table serves the lookup,
 * the list of endings for messages and the default scales. start_recording looks the path up,
 * fills in a missing scale and hands over to the format's maker, which shares its error string.
 * The checks on scale and pace are separate calls that start_recording does not make.
 */
#include "recorder.h"

#include <cmath>
#include <cstdio>

#include "gif_recorder.h"
#include "video_recorder.h"

namespace lagoon {

namespace {

// Every format that can be recorded: a new one is a maker and a line here.
constexpr RecordFormat formats[] = {
    { ".gif", { 1, 1 }, create_gif_recorder },
    { ".mp4", { 5, 6 }, create_video_recorder },
    { ".webm", { 5, 6 }, create_video_recorder },
};

}  // namespace

bool valid_record_scale(const RecordScale& scale)
{
    if (scale.across == 1 && scale.down == 1)
        return true;
    // The division rounds down, so the products below must give both numbers back: 7 x 6 yields
    // step 1, but 7 is not 5.
    int step = scale.across / 5;
    return step >= 1 && step <= max_record_scale_step && scale.across == 5 * step && scale.down == 6 * step;
}

std::string record_options_problem(const RecordOptions& options)
{
    // Written as a negation so that NaN, for which >= is false, is refused too.
    if (!(options.fps >= 0.01) || !std::isfinite(options.fps)) {
        char pace[64];
        std::snprintf(pace, sizeof pace, "%g", options.fps);
        return std::string("a pace of ") + pace + " frames per second cannot be recorded (at least 0.01)";
    }
    if (!valid_record_scale(options.scale)) {
        return "a scale of " + std::to_string(options.scale.across) + " x " + std::to_string(options.scale.down)
            + " cannot be recorded (1 x 1, or 5 x 6 and its multiples)";
    }
    return "";
}

const RecordFormat* record_format(const std::string& path)
{
    for (const RecordFormat& format : formats) {
        if (has_extension(path, format.extension))
            return &format;
    }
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
    // A default-constructed scale stands for none given; options is a copy, so the caller's stays
    // unchanged.
    if (options.scale == RecordScale{})
        options.scale = format->default_scale;
    return format->make(path, options, error);
}

}  // namespace lagoon
