file(REMOVE_RECURSE
  "libfm2_host.a"
)
