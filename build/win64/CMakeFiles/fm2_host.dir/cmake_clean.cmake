file(REMOVE_RECURSE
  "CMakeFiles/fm2_host.dir/host/host.cpp.obj"
  "CMakeFiles/fm2_host.dir/host/host.cpp.obj.d"
  "libfm2_host.a"
  "libfm2_host.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/fm2_host.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
