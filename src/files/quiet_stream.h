// Sends one of the standard streams nowhere while it lives: for a headless
// run's banner, or the readers' own warnings where a caller words its own.
#ifndef LAGOON_FILES_QUIET_STREAM_H
#define LAGOON_FILES_QUIET_STREAM_H

#include <cstdio>

namespace lagoon {

class QuietStream {
public:
    // stream is stdout or stderr; its descriptor is pointed at /dev/null.
    explicit QuietStream(std::FILE* stream);
    ~QuietStream();
    QuietStream(const QuietStream&) = delete;
    QuietStream& operator=(const QuietStream&) = delete;

private:
    std::FILE* stream_;
    int fd_;
    int saved_ = -1;
};

}  // namespace lagoon

#endif
