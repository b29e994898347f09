file(REMOVE_RECURSE
  "liblagoon_system.a"
)
