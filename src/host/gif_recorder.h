// Records the frames of a run as an animated GIF (giflib).
#ifndef LAGOON_HOST_GIF_RECORDER_H
#define LAGOON_HOST_GIF_RECORDER_H

#include <cstdint>
#include <memory>
#include <string>

#include "output_file.h"

namespace lagoon {

// The file is a looping GIF of the 320 x 200 frame with one image per
// add_frame. Each image covers the area that changed since the previous
// frame (at least one pixel) and stays on screen under the next, so every
// frame decodes to exactly the indices and colours it was given. The global
// colour table is the first frame's; a frame whose colours differ from it
// carries its own table.
class GifRecorder {
public:
    // Starts a recording that will become path, written as OutputFile writes
    // (a temporary file beside it until finish(); a device or FIFO written
    // through; output says whether a read-only file may be replaced). fps is the run's pace
    // (frames per second, at least 0.01): frame k ends at round(100 k / fps)
    // centiseconds. On failure returns nullptr and says why in error, naming
    // the file.
    static std::unique_ptr<GifRecorder> create(
        const std::string& path, double fps, std::string& error, const OutputOptions& output = {});
    virtual ~GifRecorder() = default;  // unfinished: the temporary file is removed

    // One image: 64,000 palette indices and the DAC as 6-bit levels (higher
    // bits are ignored). Every frame is kept; none is merged or dropped.
    // After a failure the recording is lost: every later call fails too.
    virtual bool add_frame(const uint8_t* screen, const uint8_t dac[256][3], std::string& error) = 0;

    // Writes the end of the file and renames it to path. A recording without
    // frames is not a picture: it fails and leaves no file.
    virtual bool finish(std::string& error) = 0;
};

}  // namespace lagoon

#endif
