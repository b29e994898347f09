// Records the frames of a run as an animated GIF (giflib).
#ifndef LAGOON_HOST_GIF_RECORDER_H
#define LAGOON_HOST_GIF_RECORDER_H

#include <cstdint>
#include <memory>
#include <string>

namespace lagoon {

class GifRecorder {
public:
    // Starts a recording that will become path; frames go to a temporary file
    // beside it until finish(). fps is the run's pace (frames per second),
    // which the frame delays add up to. On failure returns nullptr and says
    // why in error, naming the file.
    static std::unique_ptr<GifRecorder> create(const std::string& path, double fps, std::string& error);
    virtual ~GifRecorder() = default;  // unfinished: the temporary file is removed

    // One image: 64,000 palette indices and the DAC as 6-bit levels. Every
    // frame is kept; none is merged or dropped.
    virtual bool add_frame(const uint8_t* screen, const uint8_t dac[256][3], std::string& error) = 0;

    // Writes the end of the file and renames it to path.
    virtual bool finish(std::string& error) = 0;
};

}  // namespace lagoon

#endif
