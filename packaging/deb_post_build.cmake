# Run by cpack once the packages are written (CPACK_POST_BUILD_SCRIPTS):
# deb_member_modes.py gives their ar members fixed modes.
if(NOT LAGOON_PYTHON)
  message(WARNING "no python3: the packages' members keep the modes of this umask (deb_member_modes.py)")
  return()
endif()
foreach(package ${CPACK_PACKAGE_FILES})
  execute_process(COMMAND "${LAGOON_PYTHON}" "${LAGOON_DEB_MODES}" "${package}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "deb_member_modes.py failed on ${package}")
  endif()
endforeach()
