// From the start-up code to the scene: Ctrl+C and Ctrl+Break become keys, the
// test switches (test_switches.h) have their say, then the program runs.
#include <stdint.h>

#include "dos/test_switches.h"
#include "platform/dos/dos.h"
#include "scene/scene.h"

namespace {

void install_break_handler()
{
    REGS r;
    r.x.ax = 0x2523;
    r.x.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&break_handler));
    dos_call(r);
}

}  // namespace

// tail: the command tail of the PSP, a length byte and the text.
extern "C" int dos_main(const uint8_t* tail)
{
    int early = test_switches_begin(tail);
    if (early >= 0)
        return early;
    install_break_handler();
    int status = lagoon_main();
    test_switches_end();
    return status;
}
