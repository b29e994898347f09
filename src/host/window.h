// The desktop window (SDL2): shows the 320 x 200 frame at 4:3, sharp, and
// collects the keys that reach the program.
#ifndef LAGOON_HOST_WINDOW_H
#define LAGOON_HOST_WINDOW_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace lagoon {

class Window {
public:
    using Clock = std::chrono::steady_clock;

    // Starts SDL's video and opens the window titled "Lagoon", 960 x 720,
    // resizable. On failure returns nullptr and says why in error (a phrase
    // such as "cannot create the window: ..." with SDL's reason).
    static std::unique_ptr<Window> open(std::string& error);
    virtual ~Window() = default;  // closes the window and stops SDL's video

    // Shows a frame at once: 64,000 palette indices and the DAC as 6-bit
    // levels. Then handles the window events already waiting, so keys are
    // seen even by a run that never waits.
    virtual void present(const uint8_t* screen, const uint8_t dac[256][3]) = 0;

    // Handles window events until deadline, sleeping in between (a window
    // covered or resized meanwhile is redrawn with the last frame); returns
    // at once, after the events already waiting, when the deadline has passed.
    virtual void wait_until(Clock::time_point deadline) = 0;

    // True once a key that would reach a program's input was pressed or the
    // window was closed. It stays true: the key is never consumed.
    virtual bool key_waiting() const = 0;
};

}  // namespace lagoon

#endif
