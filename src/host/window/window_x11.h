// The window's questions to the X server, where there is one (LAGOON_X11):
// what SDL cannot tell about direct rendering, the window manager and
// windows that are not lagoon's own.
#ifndef LAGOON_HOST_WINDOW_X11_H
#define LAGOON_HOST_WINDOW_X11_H

#include <X11/Xlib.h>

#include <string>

#include "host/window/window.h"

struct SDL_Window;

namespace lagoon {

// The X display an SDL window is on, or nullptr (another video driver).
Display* x11_display_of(SDL_Window* window);

// Whether the X server lets clients draw with OpenGL on a GPU.
bool x11_direct_rendering(Display* display);

// Whether a window manager that carries out fullscreen requests is running.
bool x11_manages_fullscreen(Display* display);

// Asks the X server for a foreign window's resizes and exposures, which SDL
// does not ask for, so that they reach the window as its own window's do.
void x11_follow_window(SDL_Window* window, unsigned long id);

// Finds the window a screensaver draws into (target.root: XScreenSaver's,
// else the screen's root, unless target.id names one); false with error
// when there is no such window or no display.
bool x11_find_window(WindowTarget& target, std::string& error);

}  // namespace lagoon

#endif
