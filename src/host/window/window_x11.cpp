// What the window asks the X server that SDL cannot tell.
#include "host/window/window_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace lagoon {

namespace {

// Xlib reports a request that failed to a handler, by default one that ends
// the program. Asking about a window that may be gone is done under this trap.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display)
        : display_(display)
    {
        XSync(display_, False);
        failed_ = false;
        old_ = XSetErrorHandler(on_error);
    }
    ~XErrorTrap() { XSetErrorHandler(old_); }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Whether a request made since the trap was set failed.
    bool failed()
    {
        XSync(display_, False);
        return failed_;
    }

private:
    static int on_error(Display*, XErrorEvent*)
    {
        failed_ = true;
        return 0;
    }

    Display* display_;
    int (*old_)(Display*, XErrorEvent*);
    static inline bool failed_ = false;
};

// A window of someone else's can be destroyed at any moment (the screensaver's
// owner is done with it), and every request on it then fails, the drawing
// first. From the start of the display to its end this handler takes Xlib's
// errors in place of the default one (which prints Xlib's report and ends the
// program): the first is kept, and in a foreign window the run ends on it
// with our own message and status. In a window of our own they are SDL's
// business; one that arrives as SDL lets go of a window already gone (the
// answer to a request sent to it) no longer ends a finished run with status 1.
class DisplayErrors {
public:
    // From the start of the display until it is let go of.
    static void take()
    {
        if (!taken_) {
            old_ = XSetErrorHandler(on_error);
            failed_ = false;
            code_ = 0;
        }
        taken_ = true;
    }
    static void give_back()
    {
        if (taken_)
            XSetErrorHandler(old_);
        taken_ = false;
    }

    // After the requests so far have reached the server: false with what
    // went wrong once one has failed.
    static bool fine(Display* display, std::string& error)
    {
        if (display)
            XSync(display, False);
        if (!failed_)
            return true;
        if (code_ == BadWindow || code_ == BadDrawable) {
            error = "the window to draw in is gone";
            return false;
        }
        char text[256] = "";
        if (display)
            XGetErrorText(display, code_, text, sizeof text);
        error
            = std::string("drawing in the window failed: X error ") + (text[0] ? text : std::to_string(code_).c_str());
        return false;
    }

private:
    static int on_error(Display*, XErrorEvent* event)
    {
        if (!failed_)
            code_ = event->error_code;
        failed_ = true;
        return 0;
    }

    static inline int (*old_)(Display*, XErrorEvent*) = nullptr;
    static inline bool taken_ = false;
    static inline bool failed_ = false;
    static inline int code_ = 0;
};

}  // namespace

void x11_take_errors()
{
    DisplayErrors::take();
}

void x11_give_back_errors()
{
    DisplayErrors::give_back();
}

bool x11_no_errors(Display* display, std::string& error)
{
    return DisplayErrors::fine(display, error);
}

Display* x11_display_of(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    return info.info.x11.display;
}

// Whether the X server lets clients draw with OpenGL on a GPU: through the
// direct rendering extensions (Mesa's drivers) or NVIDIA's own. Without them
// Mesa can only draw on the CPU.
bool x11_direct_rendering(Display* display)
{
    int opcode, event, error;
    for (const char* name : { "DRI3", "DRI2", "NV-GLX" })
        if (XQueryExtension(display, name, &opcode, &event, &error))
            return true;
    return false;
}

// Whether a window manager that carries out fullscreen requests is running
// (one that follows the EWMH and says it can).
bool x11_manages_fullscreen(Display* display)
{
    ::Window root = DefaultRootWindow(display);
    auto window_property = [display](::Window w, Atom name, ::Window& out) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        bool found = XGetWindowProperty(display, w, name, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data)
                == Success
            && type == XA_WINDOW && format == 32 && count == 1;
        if (found)
            out = *reinterpret_cast<::Window*>(data);
        if (data)
            XFree(data);
        return found;
    };
    XErrorTrap trap(display);
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    ::Window manager = 0, self = 0;
    // A manager that has gone leaves the property behind on the root: its own
    // window must name itself too.
    if (!window_property(root, check, manager) || !window_property(manager, check, self) || self != manager
        || trap.failed())
        return false;

    Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool can = false;
    if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after, &data)
            == Success
        && type == XA_ATOM && format == 32) {
        auto atoms = reinterpret_cast<Atom*>(data);
        can = std::find(atoms, atoms + count, fullscreen) != atoms + count;
    }
    if (data)
        XFree(data);
    return can && !trap.failed();
}

void x11_follow_window(SDL_Window* window, unsigned long id)
{
    Display* display = x11_display_of(window);
    if (!display)
        return;
    XErrorTrap trap(display);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, id, &attributes))
        XSelectInput(display, id, attributes.your_event_mask | StructureNotifyMask | ExposureMask);
    trap.failed();
}

bool x11_find_window(WindowTarget& target, std::string& error)
{
    if (target.root && target.id == 0) {
        const char* given = std::getenv("XSCREENSAVER_WINDOW");
        if (given && *given && !parse_window_id(given, target.id)) {
            error = std::string("XSCREENSAVER_WINDOW is not a window id: '") + given + "'";
            return false;
        }
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = std::getenv("DISPLAY");
        error = std::string("cannot open the X display ") + (name && *name ? name : "(DISPLAY is not set)");
        return false;
    }
    if (target.id == 0)
        target.id = DefaultRootWindow(display);
    bool exists;
    {
        XErrorTrap trap(display);
        XWindowAttributes attributes;
        exists = XGetWindowAttributes(display, target.id, &attributes) != 0;
        exists = !trap.failed() && exists;
    }
    std::string name = XDisplayString(display);
    XCloseDisplay(display);
    if (!exists) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", target.id);
        error = std::string("no window ") + id + " on the X display " + name;
        return false;
    }
    return true;
}

}  // namespace lagoon
