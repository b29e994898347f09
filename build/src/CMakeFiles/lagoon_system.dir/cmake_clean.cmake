file(REMOVE_RECURSE
  "CMakeFiles/lagoon_system.dir/assets/palette.cpp.o"
  "CMakeFiles/lagoon_system.dir/assets/palette.cpp.o.d"
  "CMakeFiles/lagoon_system.dir/assets/zvf.cpp.o"
  "CMakeFiles/lagoon_system.dir/assets/zvf.cpp.o.d"
  "CMakeFiles/lagoon_system.dir/host/pc.cpp.o"
  "CMakeFiles/lagoon_system.dir/host/pc.cpp.o.d"
  "CMakeFiles/lagoon_system.dir/scene/fade.cpp.o"
  "CMakeFiles/lagoon_system.dir/scene/fade.cpp.o.d"
  "CMakeFiles/lagoon_system.dir/scene/main.cpp.o"
  "CMakeFiles/lagoon_system.dir/scene/main.cpp.o.d"
  "CMakeFiles/lagoon_system.dir/scene/random.cpp.o"
  "CMakeFiles/lagoon_system.dir/scene/random.cpp.o.d"
  "CMakeFiles/lagoon_system.dir/scene/sky.cpp.o"
  "CMakeFiles/lagoon_system.dir/scene/sky.cpp.o.d"
  "CMakeFiles/lagoon_system.dir/scene/water.cpp.o"
  "CMakeFiles/lagoon_system.dir/scene/water.cpp.o.d"
  "CMakeFiles/lagoon_system.dir/video/video.cpp.o"
  "CMakeFiles/lagoon_system.dir/video/video.cpp.o.d"
  "liblagoon_system.a"
  "liblagoon_system.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/lagoon_system.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
