
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/src/assets/palette.cpp" "src/CMakeFiles/lagoon_system.dir/assets/palette.cpp.o" "gcc" "src/CMakeFiles/lagoon_system.dir/assets/palette.cpp.o.d"
  "/work/main/src/assets/zvf.cpp" "src/CMakeFiles/lagoon_system.dir/assets/zvf.cpp.o" "gcc" "src/CMakeFiles/lagoon_system.dir/assets/zvf.cpp.o.d"
  "/work/main/src/host/pc.cpp" "src/CMakeFiles/lagoon_system.dir/host/pc.cpp.o" "gcc" "src/CMakeFiles/lagoon_system.dir/host/pc.cpp.o.d"
  "/work/main/src/scene/fade.cpp" "src/CMakeFiles/lagoon_system.dir/scene/fade.cpp.o" "gcc" "src/CMakeFiles/lagoon_system.dir/scene/fade.cpp.o.d"
  "/work/main/src/scene/main.cpp" "src/CMakeFiles/lagoon_system.dir/scene/main.cpp.o" "gcc" "src/CMakeFiles/lagoon_system.dir/scene/main.cpp.o.d"
  "/work/main/src/scene/random.cpp" "src/CMakeFiles/lagoon_system.dir/scene/random.cpp.o" "gcc" "src/CMakeFiles/lagoon_system.dir/scene/random.cpp.o.d"
  "/work/main/src/scene/sky.cpp" "src/CMakeFiles/lagoon_system.dir/scene/sky.cpp.o" "gcc" "src/CMakeFiles/lagoon_system.dir/scene/sky.cpp.o.d"
  "/work/main/src/scene/water.cpp" "src/CMakeFiles/lagoon_system.dir/scene/water.cpp.o" "gcc" "src/CMakeFiles/lagoon_system.dir/scene/water.cpp.o.d"
  "/work/main/src/video/video.cpp" "src/CMakeFiles/lagoon_system.dir/video/video.cpp.o" "gcc" "src/CMakeFiles/lagoon_system.dir/video/video.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
