// The program's side of the window: loads the window module the first time a
// window is asked for, and calls through its table.
#include "files/program_files.h"
#include "host/window/window.h"
#include "host/window/window_module.h"

namespace lagoon {

namespace {

// The module's table, or nullptr with the reason.
const WindowModule* module(std::string& reason)
{
    using Entry = const WindowModule* (*)();
    auto entry = reinterpret_cast<Entry>(module_entry("lagoon-window.so", "lagoon_window_module", reason));
    if (!entry) {
        reason = "windows are not available: " + reason;
        return nullptr;
    }
    return entry();
}

}  // namespace

bool Window::find(WindowTarget& target, std::string& error)
{
    if (!target.foreign())
        return true;
    const WindowModule* windows = module(error);
    return windows && windows->find(target, error);
}

bool Window::start_display(const WindowTarget& target, std::string& error)
{
    const WindowModule* windows = module(error);
    return windows && windows->start_display(target, error);
}

void Window::stop_display()
{
    std::string ignored;
    if (const WindowModule* windows = module(ignored))
        windows->stop_display();
}

bool Window::show_message(bool error, const std::string& title, const std::string& text)
{
    std::string ignored;
    const WindowModule* windows = module(ignored);
    return windows && windows->show_message(error, title, text);
}

std::unique_ptr<Window> Window::open(const WindowTarget& target, std::string& error)
{
    const WindowModule* windows = module(error);
    return std::unique_ptr<Window>(windows ? windows->open(target, error) : nullptr);
}

}  // namespace lagoon
