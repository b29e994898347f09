# The converter from any picture to a scene, the scene check and their colour
# code: portable and I/O-free, built the same for the desktop (tools/) and the
# browser (src/web/). No fused multiply-add, so every build rounds alike.
add_library(lagoon_scene_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/quantize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/default_sprites.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_new.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_check.cpp)
target_include_directories(lagoon_scene_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(lagoon_scene_core PRIVATE -ffp-contract=off)
target_link_libraries(lagoon_scene_core PUBLIC lagoon_writers)
