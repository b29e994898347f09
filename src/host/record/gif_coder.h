// The GIF coder: one frame made an image of the recording, apart from the
// threads that share the frames out. It finds the rectangle that changed,
// marks the pixels that must be painted (leaving short runs of unchanged
// ones painted, which codes smaller), picks the transparent index and feeds
// the rows, scaled, to giflib's LZW coder.
#ifndef LAGOON_HOST_GIF_CODER_H
#define LAGOON_HOST_GIF_CODER_H

#include <gif_lib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/record/recorder.h"
#include "pc/pc.h"

namespace lagoon::gif {

using Colours = GifColorType[256];

// The DAC's 6-bit levels as the 8-bit colours of a GIF table.
void to_colours(const uint8_t dac[256][3], Colours out);

bool same_colour(const GifColorType& a, const GifColorType& b);
bool same_colours(const Colours a, const Colours b);

// giflib's words for one of its error codes.
std::string giflib_reason(int code);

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
class ImageCoder {
public:
    explicit ImageCoder(RecordScale scale);
    ~ImageCoder();
    ImageCoder(const ImageCoder&) = delete;
    ImageCoder& operator=(const ImageCoder&) = delete;

    // Codes job's image into job.bytes, or says why not in job.failure.
    void code(Job& job);

private:
    static int write_bytes(GifFileType* gif, const GifByteType* bytes, int count);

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

}  // namespace lagoon::gif

#endif
