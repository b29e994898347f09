// What the window module (lagoon-window.so) gives the program: one table of
// the calls behind Window's static functions, from its one entry.
#ifndef LAGOON_HOST_WINDOW_WINDOW_MODULE_H
#define LAGOON_HOST_WINDOW_WINDOW_MODULE_H

#include <string>

#include "host/window/window.h"

namespace lagoon {

struct WindowModule {
    bool (*find)(WindowTarget& target, std::string& error);
    bool (*start_display)(const WindowTarget& target, std::string& error);
    void (*stop_display)();
    Window* (*open)(const WindowTarget& target, std::string& error);
    bool (*show_message)(bool error, const std::string& title, const std::string& text);
};

}  // namespace lagoon

// The module's entry: its table, the same on every call.
extern "C" const lagoon::WindowModule* lagoon_window_module();

#endif
