// The program's own files beside it: its directory, and the modules it loads
// on demand (the window, the video coder), so that a start that needs neither
// does not pay for their libraries.
#ifndef LAGOON_FILES_PROGRAM_FILES_H
#define LAGOON_FILES_PROGRAM_FILES_H

#include <string>

namespace lagoon {

// The directory of the running program's executable, symbolic links
// resolved, with a trailing slash; "" when it cannot be told.
std::string program_directory();

// Loads the module called name (such as "lagoon-video.so") from beside the
// program (the build tree) or from where it was installed relative to the
// program, and returns its symbol entry. The first outcome is kept: later
// calls give the same answer without looking again. On failure nullptr, with
// reason saying what is missing ("NAME is neither beside the program nor in
// DIR", the loader's own message, or that the module lacks entry).
void* module_entry(const char* name, const char* entry, std::string& reason);

}  // namespace lagoon

#endif
