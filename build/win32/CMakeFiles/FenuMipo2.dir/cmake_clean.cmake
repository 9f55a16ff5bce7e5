file(REMOVE_RECURSE
  "FenuMipo2.auf"
  "FenuMipo2.pdb"
  "libFenuMipo2.dll.a"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/FenuMipo2.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
