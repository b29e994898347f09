// new: a whole scene made of any picture.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "assets/writers.h"
#include "files/paths.h"
#include "lagoon_scene/commands.h"
#include "lagoon_scene/outputs.h"
#include "lagoon_scene/scene_files.h"
#include "maker/scene_new.h"

namespace scene_tool {

namespace {

struct NewSettings {
    std::string sky_mask, night, sun, moon;
    bool dither = false, force = false;
};

const CommandSpec<NewSettings> new_spec{ "new", "PICTURE DIR", 2, 2,
    {
        file_option("--sky-mask", "MASK.png", &NewSettings::sky_mask),
        file_option("--night", "PICTURE", &NewSettings::night),
        file_option("--sun", "PNG", &NewSettings::sun),
        file_option("--moon", "PNG", &NewSettings::moon),
        switch_option("--dither", &NewSettings::dither),
        switch_option("--force", &NewSettings::force),
    } };

int run_new(const std::vector<std::string>& args)
{
    NewSettings settings;
    std::vector<std::string> paths;
    if (int status = parse_command_line(new_spec, args, settings, paths))
        return status;
    const std::string& picture_path = paths[0];
    const std::string& dir = paths[1];
    const bool force = settings.force;

    // Inputs first: nothing is made of a picture that cannot be read.
    Picture day, mask, night, sun, moon;
    NewSceneOptions options;
    options.dither = settings.dither;
    std::vector<std::string> inputs{ picture_path };
    struct Extra {
        const std::string& path;
        Picture& picture;
        const Picture** option;
    };
    const Extra extras[] = { { settings.sky_mask, mask, &options.sky_mask }, { settings.night, night, &options.night },
        { settings.sun, sun, &options.sun }, { settings.moon, moon, &options.moon } };
    if (!read_picture(picture_path, day))
        return exit_bad_file;
    for (const Extra& e : extras) {
        if (e.path.empty())
            continue;
        if (!read_picture(e.path, e.picture))
            return exit_bad_file;
        *e.option = &e.picture;
        inputs.push_back(e.path);
    }

    SceneFiles scene;
    std::string error;
    SceneInput culprit = SceneInput::picture;
    if (!make_scene(day, options, scene, error, &culprit)) {
        const std::string* names[]
            = { &picture_path, &settings.sky_mask, &settings.night, &settings.sun, &settings.moon };
        complain(*names[static_cast<int>(culprit)], error);
        return exit_bad_file;
    }

    // The directory: made if it is not there (and taken away again if the
    // scene cannot be written); one that holds a scene file needs --force.
    struct stat st;
    bool made = false;
    if (stat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT || mkdir(dir.c_str(), 0777) != 0) {
            // Made meanwhile by another writer: the commit tells which scene wins.
            bool made_meanwhile = errno == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            if (!made_meanwhile) {
                complain(dir, std::string("cannot make the directory: ") + std::strerror(errno));
                return exit_bad_file;
            }
        } else {
            made = true;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        complain(dir, "not a directory");
        return exit_bad_file;
    }
    std::vector<std::string> outputs;
    bool written = true;
    for (const char* name : lagoon::scene_file_names) {
        outputs.push_back(lagoon::in_dir(dir, name));
        if (!force && is_existing_file(outputs.back())) {
            complain(dir, std::string("already holds a scene (") + name + "): --force replaces it");
            written = false;
            break;
        }
    }
    if (written) {
        std::vector<Output> bytes{ bytes_output(outputs[0], scene.dia_col), bytes_output(outputs[1], scene.noit_col),
            bytes_output(outputs[2], scene.sol_zvf), bytes_output(outputs[3], scene.lua_zvf),
            bytes_output(outputs[4], scene.diaenoit_zvf) };
        Outputs files;
        files.on_taken([&dir](const std::string& path) {
            complain(dir,
                "already holds a scene (" + lagoon::base_name(path)
                    + "): --force replaces it; it was written meanwhile");
        });
        written = files.open(outputs, force, inputs) && files.commit(bytes);
    }
    if (!written) {
        if (made)
            rmdir(dir.c_str());
        return exit_bad_file;
    }
    print_warnings(dir, scene.warnings);
    std::printf("%s: a scene of %s; play it with: lagoon --scene %s\n", dir.c_str(), picture_path.c_str(), dir.c_str());
    return exit_ok;
}

}  // namespace

Command new_command()
{
    return { "new", synopsis(new_spec),
        "a whole scene in DIR made of any PNG or JPEG: cropped to 4:3 about its\n"
        "middle, 320 x 200, its sky found (or white in MASK) so that the sun and\n"
        "the moon cross it, a moonlit night (or the colours of the night\n"
        "PICTURE), the default sun and moon or those of the PNGs given\n",
        run_new };
}

}  // namespace scene_tool
