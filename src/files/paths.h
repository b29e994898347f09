// Taking a path apart and putting one together, as every program of the tree
// spells its messages: by text, without asking the file system.
#ifndef LAGOON_FILES_PATHS_H
#define LAGOON_FILES_PATHS_H

#include <string>

namespace lagoon {

// The directory part of path: "." for a bare name, "/" for a name in the root.
inline std::string directory_of(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The last component of path (all of it when it has no slash).
inline std::string base_name(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// name in dir, with one slash between them.
inline std::string in_dir(const std::string& dir, const std::string& name)
{
    return dir + (!dir.empty() && dir.back() == '/' ? "" : "/") + name;
}

// Whether path ends in extension (lower case, with its dot), in any case.
inline bool has_extension(const std::string& path, const char* extension)
{
    size_t n = std::char_traits<char>::length(extension);
    if (path.size() < n)
        return false;
    for (size_t i = 0; i < n; i++) {
        char c = path[path.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != extension[i])
            return false;
    }
    return true;
}

}  // namespace lagoon

#endif
