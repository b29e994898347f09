# Run at install time (see CMakeLists.txt): writes each man page of
# LAGOON_MAN_PAGES for the prefix being installed to, so that the paths it
# names (LAGOON_SCENE_DIR, LAGOON_DOC_DIR) are where the files are, and
# compresses it as Debian wants man pages (gzip -9, no name or date).
foreach(page ${LAGOON_MAN_PAGES})
  configure_file(${LAGOON_MAN_SOURCE_DIR}/${page} ${LAGOON_MAN_OUT}/${page} @ONLY)
  execute_process(COMMAND gzip -9 -n -c ${LAGOON_MAN_OUT}/${page}
    OUTPUT_FILE ${LAGOON_MAN_OUT}/${page}.gz RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${LAGOON_MAN_OUT}/${page}")
  endif()
endforeach()
