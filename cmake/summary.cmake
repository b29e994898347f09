# What this build tree makes and tests, and what it leaves out for want of a
# tool: each part says so with lagoon_built or lagoon_skipped where it decides,
# and lagoon_write_summary (at the end of the top CMakeLists.txt) writes the
# lot to configure-summary.txt, which `make test` prints after the tests.

function(lagoon_built what)
  set_property(GLOBAL APPEND PROPERTY LAGOON_BUILT "${what}")
endfunction()

# group: what is left out (one line of the summary); why: the missing tools
# and how to get them.
function(lagoon_skipped group why)
  message(STATUS "${group} off: ${why}")
  set_property(GLOBAL APPEND PROPERTY LAGOON_SKIPPED "${group}: ${why}")
endfunction()

function(lagoon_write_summary file)
  get_property(built GLOBAL PROPERTY LAGOON_BUILT)
  get_property(skipped GLOBAL PROPERTY LAGOON_SKIPPED)
  list(JOIN built ", " built)
  set(text "configured: ${built}\n")
  if(skipped)
    foreach(line IN LISTS skipped)
      string(APPEND text "skipped: ${line}\n")
    endforeach()
  else()
    string(APPEND text "skipped: nothing\n")
  endif()
  file(WRITE ${file} "${text}")
endfunction()
